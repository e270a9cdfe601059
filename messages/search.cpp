// Search components: the process-wide store of named places, path lists,
// the search of one component or a list of them, and the opens along them.
#include "messages/search.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "files/fnames.h"
#include "files/pathforms.h"
#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "files/vqd.h"
#include "files/widefile.h"
#include "foundation/bucket.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/hook.h"
#include "foundation/print.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/catalogue.h"
#include "messages/remotefs.h"
#include "messages/typesearch.h"

namespace {

// Functions kept under a general pointer type are called as what they are.
template <typename F, typename G>
F function_as(G function) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(function));
}

constexpr int32_t TRACE_LEVEL = 1958;
constexpr int32_t UNITS = ZEL_SEARCH_PATH_UNITS;
// A multibyte form takes up to four bytes per wide unit.
constexpr int32_t MB_BYTES = 4 * UNITS;
constexpr int32_t LIST_GROWTH = 4;

// The function bound to "find_file_fam_name": component directory, generic
// file name (name and type), found full name of the generic file (256
// units); non-zero when found.
using FamNameHook = int (*)(const ZelWchar* dir, const ZelWchar* generic, ZelWchar* found);
// The function bound to "proj_search_baseline": file name, found full name.
using BaselineHook = int (*)(const ZelWchar* name, ZelWchar* found);

// Created by store() on first use and released by zel_search_store_reset.
BucketTable* s_store = nullptr;
// The last answer of zel_search_collect_dirs. The pointers lead into the components' own memory;
// no path is copied.
const ZelWchar** s_collected = nullptr;  // xarray of pointers, NULL-terminated
// Set at the first family-instance search, so that the hook is looked up once; a missing hook is
// remembered too, until zel_search_store_reset.
bool s_fam_hook_fetched = false;
FamNameHook s_fam_hook = nullptr;

// The level must equal TRACE_LEVEL exactly; a higher debug level does not switch the traces on.
bool trace_on() { return zel_get_debug_level() == TRACE_LEVEL; }

// Copies at most units - 1 characters and the terminator.
void wcopy(ZelWchar* out, const ZelWchar* text, int32_t units) {
  int32_t i = 0;
  if (text != nullptr)
    for (; i < units - 1 && text[i] != 0; i++) out[i] = text[i];
  out[i] = 0;
}

bool wempty(const ZelWchar* text) { return text == nullptr || text[0] == 0; }

// The multibyte form of a name of at most 255 characters.
bool to_mb(const ZelWchar* text, char* out) {
  // The output is emptied first, so a refused text leaves an empty string and not old contents.
  // The buffer needs MB_BYTES bytes.
  out[0] = '\0';
  if (text == nullptr || zel_wstrlen(text) >= UNITS) return false;
  wstostr(out, text);
  return true;
}

// The wide form of a multibyte text of at most 255 bytes.
bool to_wide(const char* text, ZelWchar* out) {
  // Emptied before the length test, so a caller that ignores the answer, as the trace in
  // open_in_place does, still has a terminated text.
  out[0] = 0;
  if (text == nullptr || strlen(text) >= static_cast<size_t>(UNITS)) return false;
  strtows(out, text);
  return true;
}

// Since the table is made on demand, a lookup before the first set simply finds nothing, and the
// store can be used again after a reset.
BucketTable* store() {
  if (s_store == nullptr) {
    // The entry's data is a pointer to the component, so that the addresses
    // handed out stay put when a bucket's entries move.
    s_store =
        bucket_table_create(static_cast<int32_t>(sizeof(SearchComponent*)), ZEL_SEARCH_BUCKETS,
                            BUCKET_KEY_WSTRING, nullptr, ZEL_SEARCH_NAME_MAX + 1, 0);
  }
  return s_store;
}

SearchComponent* load_slot(void* slot) {
  SearchComponent* comp;
  memcpy(&comp, slot, sizeof comp);
  return comp;
}

SearchComponent* find_component(const ZelWchar* name) {
  if (wempty(name)) return nullptr;
  void* slot = bucket_table_lookup(store(), name, BUCKET_KEY_WSTRING, BUCKET_FIND);
  return slot != nullptr ? load_slot(slot) : nullptr;
}

// A NULL pointer in the slot is taken as the sign of an entry just added. It then gets a zeroed
// component of type SEARCH_NONE, which finds nothing until its caller sets it.
SearchComponent* find_or_add(const ZelWchar* name) {
  if (wempty(name)) return nullptr;
  void* slot = bucket_table_lookup(store(), name, BUCKET_KEY_WSTRING, BUCKET_FIND_OR_ADD);
  if (slot == nullptr) return nullptr;
  SearchComponent* comp = load_slot(slot);
  if (comp == nullptr) {
    comp = static_cast<SearchComponent*>(getmem(static_cast<int32_t>(sizeof(SearchComponent))));
    memset(comp, 0, sizeof *comp);
    comp->type = SEARCH_NONE;
    // The new pointer has to go back into the table's slot, or the next lookup would see NULL and
    // make a second component.
    memcpy(slot, &comp, sizeof comp);
  }
  return comp;
}

SearchComponent* find_component_mb(const char* name) {
  ZelWchar wide[UNITS];
  return to_wide(name, wide) ? find_component(wide) : nullptr;
}

// The process may change its directory between calls, so the stored value is read anew before each
// use and is no more than a buffer.
void refresh_current(SearchComponent* comp) {
  if (comp->type == SEARCH_CURRENT_DIR) zel_getcwd_ws(comp->value, UNITS);
}

void append_match(SearchPath** list, int32_t* count, const ZelWchar* name) {
  SearchPath entry;
  // The append copies a whole SearchPath, so the name goes through a full-size local first; a
  // shorter caller's buffer would be read past its end.
  wcopy(entry, name, UNITS);
  xar_alloc_or_append(list, 1, static_cast<int32_t>(sizeof(SearchPath)), LIST_GROWTH, entry);
  (*count)++;
}

// --- Path lists ---

// The separator of a path string: ';', else ',', else a blank, else none.
ZelWchar path_separator(const ZelWchar* paths) {
  // One separator is chosen for the whole string and the others stay part of the pieces: "C:\a
  // b;D:\c" splits at the semicolon and keeps the blank, while "C:\a b" alone splits at the blank.
  for (ZelWchar sep : {u';', u',', u' '})
    if (zel_wstrchr(paths, sep) != nullptr) return sep;
  return 0;
}

void append_one_path(const ZelWchar* piece, SearchPathList* list) {
  SearchPath canonical;
  // A piece that does not resolve to a directory is dropped without a report. What is stored is
  // the resolved form, which zel_search_component_has_path relies on when it compares texts.
  if (zel_resolve_dir_path(piece, canonical) != 1) return;
  xar_alloc_or_append(&list->paths, 1, static_cast<int32_t>(sizeof(SearchPath)), LIST_GROWTH,
                      canonical);
  list->count++;
}

// --- Searching one directory ---

void search_dir_plain(const ZelWchar* dir, const ZelWchar* name, SearchPath** list,
                      int32_t* count) {
  ZelWchar full[UNITS];
  zel_build_full_name_ws(nullptr, nullptr, dir, name, 0, full);
  if (full[0] == 0) return;
  ZelWchar resolved[UNITS];
  // Version 0 is passed in, and the answer is the version found, negative when there is none to
  // use. The name with that version is left in resolved.
  const int version = zel_resolve_version_ws(full, resolved, 0);
  if (version < 0) return;
  if (version == 1) {
    // Version 1 may sit on disk without its suffix or in another case.
    ZelWchar found[UNITS];
    if (zel_find_file_ws(resolved, found) != 1) return;
    append_match(list, count, found);
    return;
  }
  // For other versions the resolved name is taken as it stands, with no second look at the disk.
  append_match(list, count, resolved);
}

// Reads the directory entry by entry and adds those the pattern matches. A directory that cannot
// be named or opened adds nothing and is not reported.
void search_dir_pattern(const ZelWchar* dir, const ZelWchar* pattern, int first_only,
                        SearchPath** list, int32_t* count) {
  char dir_mb[MB_BYTES + 2];
  // A pattern longer than any entry name matches none (and would not fit
  // its upper-cased copy).
  if (zel_wstrlen(pattern) >= UNITS || !to_mb(dir, dir_mb)) return;
  const size_t length = strlen(dir_mb);
  // Size 2 is the backslash and its terminator, for which dir_mb has two bytes beyond MB_BYTES.
  if (length == 0 || dir_mb[length - 1] != '\\') snprintf(dir_mb + length, 2, "\\");
  ZelFile rec;
  pfa_init_zel_file(&rec);
  if (pfa_set_full_name(&rec, dir_mb) != PFA_E_NO_ERROR) return;
  pfa_set_obj_type(&rec, PFA_OBJ_DIRECTORY);
  if (pfa_open_dir(&rec) != PFA_E_NO_ERROR) return;

  ZelWchar upper[UNITS];
  zel_wstr_toupper(pattern, upper);
  for (const char* entry = pfa_next_dir_name(&rec); entry != nullptr;
       entry = pfa_next_dir_name(&rec)) {
    ZelWchar wide[UNITS];
    if (!to_wide(entry, wide)) continue;
    // The pattern counts as written or in upper case, so "*.prt" also takes an entry "A.PRT".
    if (!zel_wglob_match(pattern, wide, 0) && !zel_wglob_match(upper, wide, 0)) continue;
    ZelWchar full[UNITS];
    zel_build_full_name_ws(nullptr, nullptr, dir, wide, 0, full);
    if (full[0] == 0) continue;
    append_match(list, count, full);
    // Leaves the loop rather than the function, so that the directory is still closed below.
    if (first_only) break;
  }
  pfa_close(&rec);
}

void search_dir(const ZelWchar* dir, const ZelWchar* name, int first_only, SearchPath** list,
                int32_t* count) {
  // The remote test comes before the pattern test, so a pattern too is handed to the remote search
  // unchanged. The directory only chooses this branch: zel_remote_fs_search asks the first
  // registered file system, whichever one dir names.
  if (zel_is_remote_name(dir)) {
    ZelWchar found[UNITS];
    if (zel_remote_fs_search(name, found)) append_match(list, count, found);
    return;
  }
  if (zel_wglob_is_pattern(name)) {
    search_dir_pattern(dir, name, first_only, list, count);
  } else {
    search_dir_plain(dir, name, list, count);
  }
}

void search_path_list(const SearchPathList* paths, const ZelWchar* name, int first_only,
                      SearchPath** list, int32_t* count) {
  // A list that was cleared or not yet filled has count -1 and falls out here.
  if (paths->paths == nullptr || paths->count <= 0) return;
  const auto* entries = static_cast<const SearchPath*>(paths->paths);
  for (int32_t i = 0; i < paths->count; i++) {
    SearchPath canonical;
    if (zel_resolve_dir_path(entries[i], canonical) != 1) continue;  // gone since
    const int32_t before = *count;
    search_dir(canonical, name, first_only, list, count);
    // The comparison with the earlier count tells whether this directory gave a hit. Without
    // first_only the matches of all directories are gathered in list order.
    if (first_only && *count > before) return;
  }
}

void search_baseline(const ZelWchar* name, SearchPath** list, int32_t* count) {
  // Without the hook the component finds nothing and reports nothing. The hook is fetched on each
  // search here, unlike the family hook, which is kept.
  if (!zel_is_bound("proj_search_baseline")) return;
  auto hook = function_as<BaselineHook>(zel_call("proj_search_baseline"));
  ZelWchar found[UNITS] = {0};
  if (hook(name, found) != 0) append_match(list, count, found);
}

void search_catalogue(const ZelWchar* dir, const ZelWchar* name, SearchPath** list,
                      int32_t* count) {
  char dir_mb[MB_BYTES + 2];
  ZelWchar lower[UNITS];
  char name_mb[MB_BYTES];
  // Tested before the lower-casing because lower holds only UNITS units.
  if (zel_wstrlen(name) >= UNITS) return;  // no catalogue record holds it
  zel_wstr_tolower(name, lower);
  if (!to_mb(dir, dir_mb) || !to_mb(lower, name_mb)) return;
  const size_t length = strlen(dir_mb);
  if (length == 0 || dir_mb[length - 1] != '\\') snprintf(dir_mb + length, 2, "\\");
  ZelFile dir_rec;
  ZelFile file_rec;
  pfa_init_zel_file(&dir_rec);
  pfa_init_zel_file(&file_rec);
  if (pfa_set_full_name(&dir_rec, dir_mb) != PFA_E_NO_ERROR) return;
  pfa_set_obj_type(&dir_rec, PFA_OBJ_DIRECTORY);
  if (pfa_set_full_name(&file_rec, name_mb) != PFA_E_NO_ERROR) return;
  // The hit lies below the catalogue's directory, on its host and device.
  memcpy(file_rec.host, dir_rec.host, sizeof file_rec.host);
  memcpy(file_rec.device, dir_rec.device, sizeof file_rec.device);
  int found = 0;
  // An error and a plain miss are treated alike: neither adds a match.
  if (zel_catalogue_lookup(&dir_rec, &file_rec, &found) != 0 || !found) return;
  char full_mb[ZEL_PATH_SIZE];
  ZelWchar full[UNITS];
  if (pfa_get_os_name(&file_rec, full_mb) != PFA_E_NO_ERROR || !to_wide(full_mb, full)) return;
  append_match(list, count, full);
}

// The directories a component names, appended to an xarray of pointers.
void append_component_dirs(SearchComponent* comp, const ZelWchar*** dirs) {
  constexpr int32_t elem = static_cast<int32_t>(sizeof(const ZelWchar*));
  refresh_current(comp);
  if (comp->type == SEARCH_PATH_LIST) {
    const SearchPathList* paths = comp->path_list;
    if (paths == nullptr || paths->paths == nullptr || paths->count < 0) return;
    auto* entries = static_cast<SearchPath*>(paths->paths);
    for (int32_t i = 0; i < paths->count; i++) {
      const ZelWchar* dir = entries[i];
      // The address of the entry is stored, not its text, so it holds only until the component's
      // path list is changed or cleared.
      xar_alloc_or_append(dirs, 1, elem, LIST_GROWTH, &dir);
    }
    return;
  }
  // Any other type gives its value, even an empty one, so users of the collected array have to
  // skip empty directories. A family component is not expanded into the components it lists.
  const ZelWchar* dir = comp->value;
  xar_alloc_or_append(dirs, 1, elem, LIST_GROWTH, &dir);
}

// Family-instance names of assemblies and parts found through their generic
// file by the hook "find_file_fam_name" in the component's directories.
void search_family_instance(SearchComponent* comp, const ZelWchar* name, SearchPath** list,
                            int32_t* count) {
  if (!s_fam_hook_fetched) {
    s_fam_hook_fetched = true;
    if (zel_is_bound("find_file_fam_name")) {
      s_fam_hook = function_as<FamNameHook>(zel_call("find_file_fam_name"));
    }
  }
  if (s_fam_hook == nullptr) return;
  ZelWchar dir[UNITS], instance[UNITS], generic[UNITS], type[UNITS], version[UNITS];
  if (parse_fam_filename(name, dir, instance, generic, type, version) != 0) return;
  const int obj_type = zel_ext_to_obj_type_ws(type);
  // The name must have an instance part and be of object type 1 or 2; anything else is left to the
  // ordinary search.
  if (instance[0] == 0 || (obj_type != 1 && obj_type != 2)) return;
  ZelWchar generic_file[UNITS];
  // The hook is asked for the generic file, so the instance is left out and the version is 0.
  zel_build_file_name_ws(nullptr, nullptr, nullptr, generic, type, 0, generic_file);

  const ZelWchar** dirs = nullptr;
  append_component_dirs(comp, &dirs);
  const int32_t n = dirs != nullptr ? XAR_COUNT(&dirs) : 0;
  for (int32_t i = 0; i < n; i++) {
    ZelWchar found[UNITS] = {0};
    if (wempty(dirs[i]) || s_fam_hook(dirs[i], generic_file, found) == 0) continue;
    ZelWchar found_dir[UNITS], unused[UNITS], found_type[UNITS], found_version[UNITS];
    // Only the directory, type and version of the found file matter here; its instance and generic
    // parts both go into the same throwaway buffer.
    if (parse_fam_filename(found, found_dir, unused, unused, found_type, found_version) != 0) {
      continue;
    }
    ZelWchar fam[UNITS], full[UNITS];
    // The match combines the instance and generic names asked for with the directory, type and
    // highest version of the generic file found. Each directory that has the generic file adds one
    // match, since this search takes no first_only.
    zel_make_fam_name(instance, generic, fam);
    zel_build_file_name_ws(nullptr, nullptr, found_dir, fam, found_type,
                           zel_get_highest_version(found), full);
    if (full[0] != 0) append_match(list, count, full);
  }
  if (dirs != nullptr) XAR_FREE(&dirs);
}

// Searches each listed component in order into one result list.
SearchPath* family_matches(const char* names, const ZelWchar* file, int32_t* count,
                           int first_only) {
  *count = 0;
  SearchPath* list = nullptr;
  if (names == nullptr) return nullptr;
  const size_t length = strlen(names);
  // The list is split by writing terminators over its commas, so the work is done on a copy and
  // the caller's text stays whole.
  char* copy = static_cast<char*>(getmem(static_cast<int32_t>(length + 1)));
  memcpy(copy, names, length + 1);
  char* rest = copy;
  while (rest != nullptr) {
    char* comma = strchr(rest, ',');
    if (comma != nullptr) *comma = '\0';
    ZelWchar name[UNITS];
    // Empty pieces, as in "A,,B", are skipped. Blanks are not trimmed: "A, B" looks for a
    // component named " B".
    if (rest[0] != '\0' && to_wide(rest, name)) {
      int32_t found = 0;
      // A listed component may itself be a family, in which case this call leads back into
      // family_matches.
      SearchPath* matches = zel_search_component_matches(name, file, &found, first_only);
      if (matches != nullptr) {
        for (int32_t i = 0; i < found; i++) append_match(&list, count, matches[i]);
        XAR_FREE(&matches);
      }
      SearchComponent* comp = find_component(name);
      // Runs after the ordinary search and even when that found something, so an ordinary match of
      // the same component stays ahead in the list.
      if (comp != nullptr) search_family_instance(comp, file, &list, count);
      // A break, not a return, because the copy still has to be released.
      if (first_only && *count > 0) break;
    }
    rest = comma != nullptr ? comma + 1 : nullptr;
  }
  rlsmem(copy);
  return list;
}

// The extension may be NULL, but otherwise must begin with a dot, because the searches take ext +
// 1 as the bare type. An empty extension is therefore refused.
bool arguments_valid(const ZelWchar* name, const ZelWchar* ext, const char* list,
                     const ZelWchar* out) {
  return !wempty(name) && (ext == nullptr || ext[0] == u'.') && list != nullptr &&
         list[0] != '\0' && out != nullptr;
}

// The parts of a name: a remote one through parse_file, any other through
// the family-name parser (a family instance keeps its generic part).
struct NameParts {
  // Each part is empty when the name lacks it. The type is kept without its dot: "prt", not
  // ".prt".
  ZelWchar dir[UNITS];
  ZelWchar name[UNITS];
  ZelWchar type[UNITS];
  ZelWchar version[UNITS];
  bool remote;
};

bool split_name(const ZelWchar* path, NameParts* parts) {
  parts->remote = zel_is_remote_name(path) != 0;
  if (parts->remote) {
    ZelWchar *dir, *name, *type, *version;
    if (parse_file(path, &dir, &name, &type, &version) != 0) return false;
    // Copied out, so that the parts do not depend on the memory parse_file points into.
    wcopy(parts->dir, dir, UNITS);
    wcopy(parts->name, name, UNITS);
    wcopy(parts->type, type, UNITS);
    wcopy(parts->version, version, UNITS);
    return true;
  }
  ZelWchar instance[UNITS], generic[UNITS];
  if (parse_fam_filename(path, parts->dir, instance, generic, parts->type, parts->version) != 0) {
    return false;
  }
  if (instance[0] == 0) {
    wcopy(parts->name, generic, UNITS);
  } else {
    // The instance and generic names are joined again, so parts->name is the full family name and
    // searches look for the instance rather than its generic.
    zel_make_fam_name(instance, generic, parts->name);
  }
  return true;
}

// The name with the type, and the version when there is a type.
void search_name_of(const NameParts& parts, ZelWchar* out) {
  // Room for three parts of 255 units, two dots and the terminator, 768 units in all. The final
  // copy cuts the result to 255.
  ZelWchar text[3 * UNITS + 2];
  if (parts.type[0] == 0) {
    // A version without a type is left out: name "a" and version "3" give "a", while with type
    // "prt" they give "a.prt.3".
    wcopy(text, parts.name, UNITS);
  } else if (parts.version[0] == 0) {
    zel_wsprintf(text, "%ws%c%ws", parts.name, '.', parts.type);
  } else {
    zel_wsprintf(text, "%ws%c%ws%c%ws", parts.name, '.', parts.type, '.', parts.version);
  }
  wcopy(out, text, UNITS);
}

// A type that differs from the wanted extension (without its dot).
bool type_mismatch(const NameParts& parts, const ZelWchar* ext) {
  // A name without a type cannot mismatch. The comparison ignores case, so "PRT" agrees with
  // ".prt".
  return ext != nullptr && parts.type[0] != 0 && zel_wstricmp(parts.type, ext + 1) != 0;
}

bool open_in_place(ZelFile* file, const char* mode, int version) {
  const bool write = mode[0] == 'w';
  // Writing and version 0 ask for the highest version. Otherwise the version in the record counts:
  // pfa_search_fopen has put a positive one there, and a negative one leaves what the record
  // already held.
  const int vmode = write || version == 0 ? PFA_VMODE_HIGHEST : PFA_VMODE_RECORDED;
  if (trace_on()) {
    char os_name[ZEL_PATH_SIZE] = "";
    pfa_get_os_name(file, os_name);
    ZelWchar wide[UNITS];
    to_wide(os_name, wide);
    zel_printf(write ? "pfa_search_fopen 1 : opening %ws\n" : "pfa_search_fopen 2 : opening %ws\n",
               wide);
  }
  return pfa_fopen(file, vmode, mode) == PFA_E_NO_ERROR;
}

}  // namespace

// --- The store ---

int zel_search_component_set(const ZelWchar* name, const ZelWchar* value, int32_t type,
                             SearchPathList* list) {
  // A value cut to fit would name another directory: it is refused whole.
  const bool fits = value == nullptr || zel_wstrlen(value) < UNITS;
  // A refused value leaves the store as it was: no entry is added, and an existing component keeps
  // its old value.
  SearchComponent* comp = fits ? find_or_add(name) : nullptr;
  if (comp != nullptr) {
    comp->type = type;
    wcopy(comp->value, value, UNITS);
    // The list is kept by address, not copied, so it has to stay alive while the component uses
    // it.
    comp->path_list = list;
  }
  if (trace_on()) {
    zel_printf("zel_search_component_set:\n");
    zel_printf(comp != nullptr ? "  %ws set to %ws\n" : "  %ws NOT set to %ws\n",
               name != nullptr ? name : u"", value != nullptr ? value : u"");
  }
  return comp != nullptr ? 1 : 0;
}

int zel_search_component_set_dir(const ZelWchar* name, const ZelWchar* value) {
  return zel_search_component_set(name, value, SEARCH_DIR, nullptr);
}

// The answer points into the component, so a later set changes the text behind it. NULL can mean
// an unknown name or an empty value, and a component set through zel_search_component_set_paths
// has an empty value.
const ZelWchar* zel_search_component_value(const ZelWchar* name) {
  SearchComponent* comp = find_component(name);
  if (comp == nullptr) return nullptr;
  refresh_current(comp);
  return comp->value[0] != 0 ? comp->value : nullptr;
}

// Unlike zel_search_component_value, this does not refresh a current-directory component, so its
// value may be out of date.
SearchComponent* zel_search_component_find(const ZelWchar* name) { return find_component(name); }

void zel_search_component_set_paths(const char* name,
                                    const char (*entries)[ZEL_SEARCH_PATH_UNITS]) {
  ZelWchar wide_name[UNITS];
  if (entries == nullptr || !to_wide(name, wide_name)) return;
  auto* list = static_cast<SearchPathList*>(getmem(static_cast<int32_t>(sizeof(SearchPathList))));
  list->paths = nullptr;
  // Count -1 marks a list without an array; the first append allocates one and sets the count to
  // 0.
  list->count = -1;
  if (!zel_search_component_set(wide_name, u"", SEARCH_PATH_LIST, list)) {
    // The store did not take the list, so nothing else holds it.
    rlsmem(list);
    return;
  }
  // An empty string ends the entries. Each one goes through the splitter of
  // zel_search_path_list_append, so an entry with a separator in it can add several directories.
  for (int32_t i = 0; entries[i][0] != '\0'; i++) {
    char entry[ZEL_SEARCH_PATH_UNITS];
    snprintf(entry, sizeof entry, "%s", entries[i]);
    ZelWchar wide[UNITS];
    if (to_wide(entry, wide)) zel_search_path_list_append(wide, list);
  }
}

void zel_search_component_add_paths(const char* name, const ZelWchar* paths) {
  SearchComponent* comp = find_component_mb(name);
  if (comp == nullptr || comp->type != SEARCH_PATH_LIST || comp->path_list == nullptr) return;
  zel_search_path_list_append(paths, comp->path_list);
}

void zel_search_path_list_append(const ZelWchar* paths, SearchPathList* list) {
  if (list == nullptr) return;
  // Done before the NULL test, so appending NULL still turns a cleared list into an empty one with
  // count 0.
  if (list->count == -1) {
    list->paths = xar_alloc(0, static_cast<int32_t>(sizeof(SearchPath)), LIST_GROWTH);
    list->count = 0;
  }
  if (paths == nullptr) return;
  const ZelWchar sep = path_separator(paths);
  const ZelWchar* start = paths;
  // Each round takes the piece up to the next separator or the end. "C:\a;;D:\b" gives "C:\a", an
  // empty piece that is skipped, and "D:\b".
  for (;;) {
    const ZelWchar* end = start;
    while (*end != 0 && (sep == 0 || *end != sep)) end++;
    const int32_t length = static_cast<int32_t>(end - start);
    // A piece too long for an entry is dropped whole, since a cut one would name another
    // directory.
    if (length > 0 && length < UNITS) {
      SearchPath piece;
      // The limit of length + 1 units makes wcopy stop at the separator, which is not a
      // terminator.
      wcopy(piece, start, length + 1);
      append_one_path(piece, list);
    }
    if (*end == 0) break;
    start = end + 1;
  }
}

// Negative answers are -4 for an unknown name, -3 for another type, -2 for no list and -1 for a
// list without an array. In the first three cases out is left untouched. The array handed out
// belongs to the component and is not a copy.
int32_t zel_search_component_paths(const char* name, SearchPath** out) {
  SearchComponent* comp = find_component_mb(name);
  if (comp == nullptr) return -4;
  if (comp->type != SEARCH_PATH_LIST) return -3;
  if (comp->path_list == nullptr) return -2;
  if (out != nullptr) *out = static_cast<SearchPath*>(comp->path_list->paths);
  return comp->path_list->count;
}

int zel_search_component_has_path(const char* name, const ZelWchar* path) {
  SearchComponent* comp = find_component_mb(name);
  if (comp == nullptr || comp->type != SEARCH_PATH_LIST || comp->path_list == nullptr) return 0;
  if (wempty(path)) return 0;
  SearchPath canonical;
  // The entries were resolved when they were added, so the path must be resolved in the same way
  // before the texts can be compared.
  if (zel_resolve_dir_path(path, canonical) != 1) return 0;
  const SearchPathList* list = comp->path_list;
  if (list->paths == nullptr) return 0;
  const auto* entries = static_cast<const SearchPath*>(list->paths);
  for (int32_t i = 0; i < list->count; i++)
    if (zel_wstrcmp(entries[i], canonical) == 0) return 1;
  return 0;
}

// Refuses a component that is not already a path list, because in a family component the same
// field holds text. The list is kept by address and not copied.
int zel_search_component_set_list(const char* name, SearchPathList* list) {
  SearchComponent* comp = find_component_mb(name);
  if (comp == nullptr || comp->type != SEARCH_PATH_LIST) return 0;
  comp->path_list = list;
  return 1;
}

int zel_search_component_clear_paths(const char* name) {
  SearchComponent* comp = find_component_mb(name);
  if (comp == nullptr || comp->type != SEARCH_PATH_LIST) return 0;
  if (comp->path_list != nullptr) {
    if (comp->path_list->paths != nullptr) XAR_FREE(&comp->path_list->paths);
    // The list itself stays in place with count -1, so a later append can fill it again.
    comp->path_list->count = -1;
  }
  return 1;
}

// --- Searches ---

SearchPath* zel_search_component_matches(const ZelWchar* name, const ZelWchar* file, int32_t* count,
                                         int first_only) {
  int32_t found = 0;
  SearchPath* list = nullptr;
  SearchComponent* comp = find_component(name);
  // Set before the early returns, so the caller reads 0 for an unknown component or an empty file
  // name.
  if (count != nullptr) *count = 0;
  if (comp == nullptr || wempty(file)) return nullptr;
  // Nothing to search without a value or a list. Two types are exempt: the current directory,
  // whose value is filled in below, and the workspace search, which uses neither field.
  if (comp->value[0] == 0 && comp->path_list == nullptr && comp->type != SEARCH_CURRENT_DIR &&
      comp->type != SEARCH_PDM_WORKSPACE) {
    return nullptr;
  }
  switch (comp->type) {
    case SEARCH_DIR:
      search_dir(comp->value, file, first_only, &list, &found);
      break;
    case SEARCH_NONE:
      break;
    case SEARCH_FAMILY: {
      // The path-list field of a family component holds its names.
      const char* names = reinterpret_cast<const char*>(comp->path_list);
      // The family search builds the whole result itself, so its list is taken over rather than
      // appended to.
      if (names != nullptr) list = family_matches(names, file, &found, first_only);
      break;
    }
    case SEARCH_CURRENT_DIR:
      refresh_current(comp);
      search_dir(comp->value, file, first_only, &list, &found);
      break;
    case SEARCH_PATH_LIST:
      if (comp->path_list != nullptr) {
        search_path_list(comp->path_list, file, first_only, &list, &found);
      }
      break;
    case SEARCH_PROJ_BASELINE:
      search_baseline(file, &list, &found);
      break;
    case SEARCH_LIBRARY_CATALOGUE:
      search_catalogue(comp->value, file, &list, &found);
      break;
    case SEARCH_PDM_WORKSPACE: {
      ZelWchar remote[UNITS];
      if (zel_remote_fs_search(file, remote)) append_match(&list, &found, remote);
      break;
    }
    default:
      zel_printf("zel_search_component_matches: bad component flag.\n");
      break;
  }
  if (found > 0 && trace_on()) {
    zel_printf("zel_search_component_matches:\n");
    zel_printf("  FOUND %ws\n  IN %ws\n", list[0], name);
  }
  if (count != nullptr) *count = found;
  // An answer that is not NULL thus has at least one match, and callers may read the first entry
  // without looking at the count. The caller releases the list with XAR_FREE.
  if (found == 0 && list != nullptr) XAR_FREE(&list);
  return list;
}

// Answers 1 with the full name in out, cut to 255 characters, or 0. A name with a directory is
// settled by itself and the component list is not searched; a bare name is completed with the
// extension and searched through the list, where the first match wins.
int zel_perform_search(const ZelWchar* name, const ZelWchar* ext, const char* list, ZelWchar* out) {
  if (!arguments_valid(name, ext, list, out)) {
    if (zel_get_debug_level() != 0) zel_printf("ZEL_PERFORM_SEARCH: invalid input arguments\n");
    return 0;
  }
  NameParts parts;
  if (!split_name(name, &parts)) return 0;

  if (parts.dir[0] != 0) {
    // An explicit version or a remote name is taken as given, with no check that the file exists.
    if (parts.version[0] != 0 || parts.remote) {
      wcopy(out, name, UNITS);
      return 1;
    }
    ZelWchar full[2 * UNITS];
    wcopy(full, name, UNITS);
    // The limit counts what full already holds, so the name and extension together stay within 255
    // characters: "C:\a\b" with ".prt" becomes "C:\a\b.prt".
    if (parts.type[0] == 0 && ext != nullptr)
      zel_wstrncat(full, ext, UNITS - 1 - zel_wstrlen(full));
    ZelWchar resolved[UNITS];
    if (zel_resolve_version_ws(full, resolved, 0) < 0) return 0;
    wcopy(out, resolved, UNITS);
    return 1;
  }

  if (type_mismatch(parts, ext) && zel_get_debug_level() != 0) {
    zel_printf("ZEL_PERFORM_SEARCH: extension mismatch.\n");
    return 0;
  }
  // The type is stored without the dot, since search_name_of puts one in front of it.
  if (parts.type[0] == 0 && ext != nullptr) wcopy(parts.type, ext + 1, UNITS);
  ZelWchar search_name[UNITS];
  search_name_of(parts, search_name);
  if (trace_on()) {
    zel_printf("zel_perform_search:  searching for %ws\n", search_name);
    zel_printf("    in %s\n\n", list);
  }
  int32_t count = 0;
  SearchPath* matches = family_matches(list, search_name, &count, 1);
  if (matches == nullptr) return 0;
  wcopy(out, matches[0], UNITS);
  XAR_FREE(&matches);
  return 1;
}

// Tests for the name as it stands in each component's directory, without looking for a highest
// version. A name that has a directory is answered without a look at the disk.
int zel_perform_search_no_ver(const ZelWchar* name, const ZelWchar* ext, const char* list,
                              ZelWchar* out) {
  if (!arguments_valid(name, ext, list, out)) {
    dbg_info_msg("ZEL_PERFORM_SEARCH_NO_VER", "invalid input arguments\n");
    return 0;
  }
  NameParts parts;
  if (!split_name(name, &parts)) return 0;
  if (parts.dir[0] != 0) {
    wcopy(out, name, UNITS);
    if (parts.type[0] == 0 && ext != nullptr) zel_wstrncat(out, ext, UNITS - 1 - zel_wstrlen(out));
    return 1;
  }
  if (type_mismatch(parts, ext) && zel_get_debug_level() != 0) {
    dbg_info_msg("ZEL_PERFORM_SEARCH_NO_VER", "extension mismatch.\n");
    return 0;
  }
  if (trace_on()) {
    zel_printf("zel_perform_search_no_ver:  searching for %ws\n", name);
    zel_printf("    in %s\n\n", list);
  }
  const size_t length = strlen(list);
  char* copy = static_cast<char*>(getmem(static_cast<int32_t>(length + 1)));
  memcpy(copy, list, length + 1);
  int result = 0;
  for (char* rest = copy; rest != nullptr && !result;) {
    char* comma = strchr(rest, ',');
    if (comma != nullptr) *comma = '\0';
    ZelWchar comp_name[UNITS];
    if (rest[0] != '\0' && to_wide(rest, comp_name)) {
      ZelWchar dir[UNITS];
      const ZelWchar* value = zel_search_component_value(comp_name);
      if (value != nullptr) {
        wcopy(dir, value, UNITS);
      } else {
        // A component that is unknown or has no value stands for the current directory here,
        // whereas zel_perform_search finds nothing in an unknown one.
        zel_getcwd_ws(dir, UNITS);
      }
      ZelWchar full[UNITS];
      char full_mb[MB_BYTES];
      zel_build_full_name_ws(nullptr, nullptr, dir, name, 0, full);
      ZelFile rec;
      pfa_init_zel_file(&rec);
      // The tests build on one another: the full name must exist and fit before it can go into the
      // record, and the record must be set before the file is tested.
      if (full[0] != 0 && to_mb(full, full_mb) &&
          pfa_set_full_name(&rec, full_mb) == PFA_E_NO_ERROR && pfa_access(&rec, 0) == 1) {
        wcopy(out, full, UNITS);
        result = 1;
      }
    }
    rest = comma != nullptr ? comma + 1 : nullptr;
  }
  rlsmem(copy);
  return result;
}

// Answers 0 when the file is open and 1 otherwise, the reverse of the searches above.
int pfa_search_fopen(ZelFile* file, const ZelWchar* list, const char* mode, int version) {
  if (!pfa_is_valid(file) || mode == nullptr) return 1;
  char os_name[ZEL_PATH_SIZE] = "";
  pfa_get_os_name(file, os_name);
  // A backslash means that the record has its own directory; the file is then opened there and the
  // list is ignored.
  if (strchr(os_name, '\\') != nullptr) {
    if (version > 0) pfa_set_version(file, version);
    return open_in_place(file, mode, version) ? 0 : 1;
  }
  char list_mb[MB_BYTES];
  if (!to_mb(list, list_mb)) return 1;
  const ZelWchar** dirs = zel_search_collect_dirs(list_mb);
  if (dirs == nullptr) return 1;
  // Set once is enough, since the loop replaces only the host, device and path of the record.
  if (version > 0) pfa_set_version(file, version);
  for (int32_t i = 0; dirs[i] != nullptr; i++) {
    char dir_mb[MB_BYTES + 2];
    // Skipping empty directories here is what allows the last character to be read at length - 1
    // below.
    if (wempty(dirs[i]) || !to_mb(dirs[i], dir_mb)) continue;
    const size_t length = strlen(dir_mb);
    if (dir_mb[length - 1] != '\\') snprintf(dir_mb + length, 2, "\\");
    ZelFile work;
    pfa_init_zel_file(&work);
    if (pfa_set_full_name(&work, dir_mb) != PFA_E_NO_ERROR) continue;
    // The directory goes into the caller's own record, while its file name stays. After success
    // the record tells where the file was opened; after failure it keeps the last directory tried.
    memcpy(file->host, work.host, sizeof file->host);
    memcpy(file->device, work.device, sizeof file->device);
    memcpy(file->path, work.path, sizeof file->path);
    if (open_in_place(file, mode, version)) return 0;
  }
  return 1;
}

// The array is shared by all calls and released by the next one, so callers must not free it. It
// follows the order of the list; unknown and empty names are skipped, and NULL means that no
// directory was collected.
const ZelWchar** zel_search_collect_dirs(const char* list) {
  if (s_collected != nullptr) XAR_FREE(&s_collected);
  if (list == nullptr) return nullptr;
  const size_t length = strlen(list);
  char* copy = static_cast<char*>(getmem(static_cast<int32_t>(length + 1)));
  memcpy(copy, list, length + 1);
  for (char* rest = copy; rest != nullptr;) {
    char* comma = strchr(rest, ',');
    if (comma != nullptr) *comma = '\0';
    SearchComponent* comp = rest[0] != '\0' ? find_component_mb(rest) : nullptr;
    if (comp != nullptr) append_component_dirs(comp, &s_collected);
    rest = comma != nullptr ? comma + 1 : nullptr;
  }
  rlsmem(copy);
  if (s_collected == nullptr) return nullptr;
  if (XAR_COUNT(&s_collected) == 0) {
    XAR_FREE(&s_collected);
    return nullptr;
  }
  // The closing NULL lets callers walk the array without knowing its length.
  const ZelWchar* end = nullptr;
  XAR_APPEND(&s_collected, 1, &end);
  return s_collected;
}

void zel_search_store_reset() {
  if (s_store != nullptr) {
    bucket_table_rewind(s_store);
    // The table holds only pointers, so the components are released one by one while it can still
    // be walked. Addresses from zel_search_component_find and zel_search_component_value are
    // invalid afterwards.
    for (void* slot = bucket_table_next(s_store); slot != nullptr;
         slot = bucket_table_next(s_store)) {
      SearchComponent* comp = load_slot(slot);
      if (comp != nullptr) rlsmem(comp);
    }
    bucket_table_free(s_store);
    s_store = nullptr;
  }
  // The collected pointers may lead into components just released, so the array must go with them.
  if (s_collected != nullptr) XAR_FREE(&s_collected);
  s_fam_hook_fetched = false;
  s_fam_hook = nullptr;
}
