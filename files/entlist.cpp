// Directory entry lists and name patterns: pattern tests of entries, list
// filters and splits, numbered-version names, the removal of old versions,
// and file wrappers that report their opens and closes to named hooks.
#include "files/entlist.h"

#include <cstring>
#include <vector>

#include "files/dirtests.h"
#include "files/fnames.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "files/vqd.h"
#include "files/widefile.h"
#include "foundation/hook.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/remotefs.h"
#include "platform/base.h"
#include "platform/files.h"

namespace {

constexpr int32_t UNITS = ZEL_ENTLIST_NAME_UNITS;
constexpr int32_t MAX_CHARS = UNITS - 1;
// A multibyte form takes up to four bytes per wide unit.
constexpr size_t MB_BYTES = 4 * static_cast<size_t>(UNITS) + 1;
// Fresh names tried when the temporary name of a purge is taken.
constexpr int TEMP_NAME_ATTEMPTS = 100;

const ZelWchar EMPTY[] = {0};

// Functions kept under the hook registry's general pointer type are called
// as what they are.
template <typename F>
F hook_as(ZelHookFunc function) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(function));
}

bool is_dot_entry(const ZelWchar* name) {
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

// A copy of at most MAX_CHARS units; false (and nothing useful) when longer.
bool copy_bounded(ZelWchar* out, const ZelWchar* text) {
  if (zel_wstrlen(text) > MAX_CHARS) return false;
  zel_wstrcpy(out, text);
  return true;
}

bool lower_copy(ZelWchar* out, const ZelWchar* text) {
  if (!copy_bounded(out, text)) return false;
  zel_wstr_tolower(out, out);
  return true;
}

// Appends `suffix` to `text` (UNITS); false when the result would not fit.
bool append_bounded(ZelWchar* text, const ZelWchar* suffix) {
  if (zel_wstrlen(text) + zel_wstrlen(suffix) > MAX_CHARS) return false;
  zel_wstrcat(text, suffix);
  return true;
}

// name '.' version within the name limit.
bool with_version(const ZelWchar* name, int version, ZelWchar* out) {
  ZelWchar work[UNITS];
  if (!copy_bounded(work, name)) return false;
  const ZelWchar dot[] = {u'.', 0};
  if (!append_bounded(work, dot) || !append_bounded(work, zel_itows_static(version))) return false;
  zel_wstrcpy(out, work);
  return true;
}

// The wide name of an entry.
void entry_name(const ZelDirent* entry, ZelWchar* out) {
  if (entry == nullptr) {
    out[0] = 0;
    return;
  }
  zel_dirent_name_ws(out, entry);
}

// Directory, device and entry name form an existing directory of fewer than
// 256 characters (the builder leaves longer names empty).
bool names_directory(const ZelWchar* device, const ZelWchar* dir, const ZelWchar* name) {
  if (name[0] == 0 || is_dot_entry(name)) return false;
  ZelWchar full[UNITS];
  zel_build_full_name_ws(EMPTY, device != nullptr ? device : EMPTY, dir != nullptr ? dir : EMPTY,
                         name, 0, full);
  return full[0] != 0 && zel_is_directory_ws(full) != 0;
}

bool entry_is_directory(const ZelDirent* entry, const ZelWchar* device, const ZelWchar* dir) {
  ZelWchar name[UNITS];
  entry_name(entry, name);
  return names_directory(device, dir, name);
}

// Glob match of the name, as given and then with both lower-cased.
bool glob_either_case(const ZelWchar* pattern, const ZelWchar* name, int dot_flag) {
  if (zel_wglob_match(pattern, name, dot_flag) != 0) return true;
  ZelWchar lower_pattern[UNITS];
  ZelWchar lower_name[UNITS];
  return lower_copy(lower_pattern, pattern) && lower_copy(lower_name, name) &&
         zel_wglob_match(lower_pattern, lower_name, dot_flag) != 0;
}

// True when `name` ends in '.' and the decimal `version`.
bool ends_in_version(const ZelWchar* name, int version) {
  ZelWchar suffix[16] = {u'.', 0};
  zel_wstrcat(suffix, zel_itows_static(version));
  const int32_t length = zel_wstrlen(name);
  const int32_t suffix_length = zel_wstrlen(suffix);
  return length >= suffix_length && zel_wstrcmp(name + length - suffix_length, suffix) == 0;
}

// The version of an entry name and the name without it (UNITS).
int split_entry_version(const ZelWchar* name, ZelWchar* base) {
  int version = 0;
  zel_split_version_ws(name, &version, base);
  return version;
}

// --- Records named by wide names ---

bool to_mb(const ZelWchar* text, char* out) {
  if (text == nullptr || zel_wstrlen(text) > MAX_CHARS) return false;
  wstostr(out, text);
  return true;
}

// A stack record named by name (and type, when not empty).
bool record_of(const ZelWchar* name, const ZelWchar* type, ZelFile* rec) {
  char mb[MB_BYTES];
  pfa_init_zel_file(rec);
  if (!to_mb(name, mb) || pfa_set_full_name(rec, mb) != PFA_E_NO_ERROR) return false;
  if (type == nullptr || type[0] == 0) return true;
  return to_mb(type, mb) && pfa_set_ext(rec, mb) == PFA_E_NO_ERROR;
}

// The operating-system name (without host) of rec with the given version.
bool os_name_of(const ZelFile* rec, int version, char* out) {
  ZelFile copy = *rec;
  copy.version = static_cast<int16_t>(version);
  return pfa_get_os_name_parts(&copy, PFA_PARTS_LOCAL, out) == PFA_E_NO_ERROR;
}

// The directory part of a Windows-form name, with its separator.
void dir_part(const char* name, char* out, size_t size) {
  const char* cut = strrchr(name, '\\');
  if (cut == nullptr) cut = strrchr(name, ':');
  const size_t length = cut != nullptr ? static_cast<size_t>(cut - name) + 1 : 0;
  snprintf(out, size, "%.*s", static_cast<int>(length), name);
}

// Moves `from` to a name of its own directory that nothing has: "tmp<pid>",
// or a fresh variant of it when that is taken (never over another file).
bool move_aside(const char* from, char* temp, size_t size) {
  char dir[ZEL_PATH_SIZE];
  dir_part(from, dir, sizeof dir);
  const unsigned long pid = GetCurrentProcessId();
  for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; attempt++) {
    const int written = attempt == 0 ? snprintf(temp, size, "%stmp%lu", dir, pid)
                                     : snprintf(temp, size, "%stmp%lu_%d", dir, pid, attempt);
    if (written <= 0 || static_cast<size_t>(written) >= size) return false;
    if (MoveFileA(from, temp)) return true;
    // Any other failure would fail under every name.
    if (GetFileAttributesA(temp) == INVALID_FILE_ATTRIBUTES) return false;
  }
  return false;
}

int highest_of(const int32_t* versions, int count) {
  int highest = versions[0];
  for (int i = 1; i < count; i++) {
    if (versions[i] > highest) highest = versions[i];
  }
  return highest;
}

// Deletes the listed versions other than `keep`; false at the first failure.
bool delete_versions_except(ZelFile* rec, const int32_t* versions, int count, int keep) {
  const int16_t recorded = rec->version;
  bool all = true;
  for (int i = 0; i < count && all; i++) {
    if (versions[i] == keep) continue;
    rec->version = static_cast<int16_t>(versions[i]);
    all = pfa_delete_file(rec, 0) == PFA_E_NO_ERROR;
  }
  rec->version = recorded;
  return all;
}

// --- Static result lists ---

int32_t* s_dir_indexes = nullptr;
ZelDirent** s_split_files = nullptr;
ZelDirent** s_split_dirs = nullptr;
ZelWchar s_version_name[UNITS];
ZelWchar s_next_full_name[UNITS];

void empty_list(ZelDirent*** list) {
  if (*list == nullptr) {
    *list = static_cast<ZelDirent**>(xar_alloc(0, sizeof(ZelDirent*), ZEL_ENTLIST_SPLIT_GROWTH));
  } else {
    XAR_RESIZE(list, 0);
  }
}

}  // namespace

// --- Pattern tests ---

int zel_subdir_matches_pattern(const ZelWchar* dir, const ZelWchar* name,
                               const ZelWchar* pattern) {
  if (name == nullptr || pattern == nullptr || is_dot_entry(name)) return 0;
  if (!names_directory(EMPTY, dir, name)) return 0;
  return glob_either_case(pattern, name, 1) ? 1 : 0;
}

int zel_name_matches_pattern(const ZelWchar* /*dir*/, const ZelWchar* name,
                             const ZelWchar* pattern, int version) {
  if (name == nullptr || pattern == nullptr || is_dot_entry(name)) return 0;
  if (pattern[0] == u'*' && pattern[1] == 0) return 1;
  if (zel_wstrlen(name) > MAX_CHARS) return 0;
  if (version != -1 && version != 0 && zel_wstrchr(name, u'.') != nullptr &&
      !ends_in_version(name, version)) {
    return 0;
  }
  ZelWchar base[UNITS];
  split_entry_version(name, base);
  ZelWchar bare[UNITS];
  zel_cut_ext_ws(base, bare);
  if (zel_wname_has_bad_char(bare)) return 0;
  zel_wstr_tolower(base, base);
  return glob_either_case(pattern, base, 0) ? 1 : 0;
}

int zel_dir_entry_matches(const ZelWchar* dir, const ZelWchar* name, const ZelWchar* patterns,
                          int version) {
  if (name == nullptr || is_dot_entry(name)) return 0;
  if (names_directory(EMPTY, dir, name)) return 1;
  if (patterns == nullptr) return 0;
  const ZelWchar* start = patterns;
  for (;;) {
    const ZelWchar* comma = zel_wstrchr(start, u',');
    const int32_t length = comma != nullptr ? static_cast<int32_t>(comma - start)
                                            : zel_wstrlen(start);
    if (length <= MAX_CHARS) {
      ZelWchar one[UNITS];
      memcpy(one, start, static_cast<size_t>(length) * sizeof(ZelWchar));
      one[length] = 0;
      if (zel_name_matches_pattern(dir, name, one, version)) return 1;
    }
    if (comma == nullptr) return 0;
    start = comma + 1;
  }
}

int zel_match_star_pattern(const ZelWchar* text, const ZelWchar* pattern) {
  if (text == nullptr || pattern == nullptr) return 0;
  const ZelWchar* star = zel_wstrchr(pattern, u'*');
  if (star == nullptr) return zel_wstrcmp(text, pattern) == 0 ? 1 : 0;
  // The first piece starts the text.
  const int32_t first = static_cast<int32_t>(star - pattern);
  if (zel_wstrncmp(text, pattern, first) != 0 || zel_wstrlen(text) < first) return 0;
  const ZelWchar* at = text + first;
  const ZelWchar* piece = star + 1;
  for (;;) {
    const ZelWchar* next = zel_wstrchr(piece, u'*');
    if (next == nullptr) break;
    // A middle piece: its leftmost occurrence from here on.
    const int32_t length = static_cast<int32_t>(next - piece);
    if (length > 0) {
      for (;; at++) {
        if (*at == 0) return 0;
        if (zel_wstrncmp(at, piece, length) == 0) break;
      }
      at += length;
    }
    piece = next + 1;
  }
  // The last piece (empty behind a trailing star) ends the text.
  const int32_t rest = zel_wstrlen(at);
  const int32_t length = zel_wstrlen(piece);
  if (length > rest) return 0;
  return zel_wstrcmp(at + rest - length, piece) == 0 ? 1 : 0;
}

// --- Lists ---

int zel_dir_list_find_dirs(ZelDirent* const* list, int count, int first, const ZelWchar* device,
                           const ZelWchar* dir, int32_t** indexes) {
  xar_alloc_or_resize(&s_dir_indexes, count > 0 ? count + 1 : 1, sizeof(int32_t),
                      ZEL_ENTLIST_INDEX_GROWTH);
  int found = 0;
  for (int i = first < 0 ? 0 : first; list != nullptr && i < count; i++) {
    if (entry_is_directory(list[i], device, dir)) s_dir_indexes[found++] = i;
  }
  if (indexes != nullptr) *indexes = s_dir_indexes;
  return found;
}

int zel_dir_list_drop_dirs(ZelDirent** list, int count, int first, const ZelWchar* device,
                           const ZelWchar* dir) {
  if (count <= 0 || list == nullptr) return count;
  int kept = first < 0 ? 0 : (first < count ? first : count);
  for (int i = kept; i < count; i++) {
    if (!entry_is_directory(list[i], device, dir)) list[kept++] = list[i];
  }
  for (int i = kept; i < count; i++) list[i] = nullptr;
  return kept;
}

void zel_dir_list_split_dirs(ZelDirent* const* list, int count, int first,
                             const ZelWchar* device, const ZelWchar* dir, ZelDirent*** files,
                             int* file_count, ZelDirent*** dirs, int* dir_count) {
  empty_list(&s_split_files);
  empty_list(&s_split_dirs);
  for (int i = first < 0 ? 0 : first; list != nullptr && i < count; i++) {
    ZelDirent* entry = list[i];
    ZelDirent*** target = entry_is_directory(entry, device, dir) ? &s_split_dirs : &s_split_files;
    XAR_APPEND(target, 1, &entry);
  }
  if (files != nullptr) *files = s_split_files;
  if (file_count != nullptr) *file_count = XAR_COUNT(&s_split_files);
  if (dirs != nullptr) *dirs = s_split_dirs;
  if (dir_count != nullptr) *dir_count = XAR_COUNT(&s_split_dirs);
}

int zel_dir_list_filter_versions(ZelDirent** list, int version, int count) {
  if (version < 0 || count <= 0 || list == nullptr) return count;
  std::vector<int32_t> dropped;
  ZelWchar name[UNITS];
  ZelWchar base[UNITS];
  if (version > 0) {
    for (int i = 0; i < count; i++) {
      entry_name(list[i], name);
      if (split_entry_version(name, base) != version) dropped.push_back(i);
    }
  } else {
    ZelWchar current[UNITS] = {0};
    int current_version = 0;
    int current_index = -1;
    for (int i = 0; i < count; i++) {
      entry_name(list[i], name);
      const int v = split_entry_version(name, base);
      if (current_index >= 0 && zel_wstrcmp(base, current) == 0) {
        if (v < current_version) {
          dropped.push_back(i);
          continue;
        }
        dropped.push_back(current_index);
      }
      zel_wstrcpy(current, base);
      current_version = v;
      current_index = i;
    }
  }
  return zel_list_remove_indexes(list, count, dropped.data(), static_cast<int>(dropped.size()));
}

int zel_list_remove_indexes(ZelDirent** list, int count, const int32_t* indexes,
                            int index_count) {
  if (list == nullptr || count <= 0) return count;
  std::vector<bool> drop(static_cast<size_t>(count), false);
  for (int i = 0; indexes != nullptr && i < index_count; i++) {
    if (indexes[i] >= 0 && indexes[i] < count) drop[static_cast<size_t>(indexes[i])] = true;
  }
  int kept = 0;
  for (int i = 0; i < count; i++) {
    if (!drop[static_cast<size_t>(i)]) list[kept++] = list[i];
  }
  for (int i = kept; i < count; i++) list[i] = nullptr;
  return kept;
}

int zel_wstr_order(const ZelWchar* a, const ZelWchar* b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  for (;; a++, b++) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

// --- Names and versions ---

int32_t zel_version_suffix_start(const ZelWchar* name) {
  if (name == nullptr) return 0;
  const int32_t length = zel_wstrlen(name);
  int32_t at = length;
  while (at > 0 && name[at - 1] >= u'0' && name[at - 1] <= u'9') at--;
  // At least one digit behind a dot that is not the start of a file part.
  if (at == length || at < 2 || name[at - 1] != u'.' || name[at - 2] == u'\\') return length;
  return at - 1;
}

int zel_next_version_name(ZelWchar* name) {
  if (name == nullptr || zel_wstrlen(name) > MAX_CHARS) return 0;
  ZelWchar base[UNITS];
  zel_wstrcpy(base, name);
  base[zel_version_suffix_start(base)] = 0;
  ZelWchar next[UNITS];
  if (!with_version(base, zel_get_highest_version(base) + 1, next)) return 0;
  zel_wstrcpy(name, next);
  return 1;
}

const ZelWchar* zel_highest_version_name(const ZelWchar* name, const ZelWchar* type) {
  s_version_name[0] = 0;
  if (name == nullptr) return s_version_name;
  ZelWchar lower[UNITS];
  if (!copy_bounded(lower, zel_lower_full_name_ws(name, type))) return s_version_name;
  const int highest = zel_get_highest_version(lower);
  if (!with_version(lower, highest > 0 ? highest : 1, s_version_name)) s_version_name[0] = 0;
  return s_version_name;
}

const ZelWchar* zel_next_version_full_name(const ZelWchar* name, const ZelWchar* type) {
  s_next_full_name[0] = 0;
  if (name == nullptr) return s_next_full_name;
  if (zel_is_remote_name(name)) return name;
  ZelFile rec;
  if (!record_of(name, type, &rec)) return s_next_full_name;
  if (rec.host[0] != '\0') return name;
  int version = 0;
  if (pfa_find_version(&rec, PFA_VMODE_NEW, &version) != PFA_E_NO_ERROR) return s_next_full_name;
  char mb[ZEL_PATH_SIZE];
  if (!os_name_of(&rec, version, mb)) return s_next_full_name;
  strtows(s_next_full_name, mb);
  return s_next_full_name;
}

int zel_versioned_name(const ZelWchar* name, int version, ZelWchar* out) {
  if (out == nullptr) return 0;
  if (name == nullptr || !with_version(name, version > 0 ? version : 1, out)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

void zel_lower_name_and_type(const ZelWchar* path, ZelWchar* out) {
  if (out == nullptr) return;
  out[0] = 0;
  if (path == nullptr) return;
  ZelWchar dir[UNITS];
  ZelWchar base[UNITS];
  ZelWchar ext[UNITS];
  zel_split_path_ws(path, dir, base, ext);
  zel_wstr_tolower(base, base);
  zel_wstr_tolower(ext, ext);
  ZelWchar work[UNITS];
  if (!copy_bounded(work, dir) || !append_bounded(work, base) || !append_bounded(work, ext)) return;
  zel_wstrcpy(out, work);
}

int zel_read_wide_line(ZelFile* file, ZelWchar** list) {
  if (list == nullptr) return PFA_E_INVALID_INPUT;
  // A terminator left by an earlier line is where this one goes.
  const int32_t count = *list != nullptr ? XAR_COUNT(list) : 0;
  if (count > 0 && (*list)[count - 1] == 0) XAR_SHRINK(list, 1);
  bool any = false;
  int status;
  for (;;) {
    char piece[ZEL_ENTLIST_LINE_PIECE + 1];
    int length = 0;
    status = pfa_fgets(file, sizeof piece, &length, piece);
    if (status != PFA_E_NO_ERROR) break;
    any = true;
    const bool line_end = length > 0 && piece[length - 1] == '\n';
    if (line_end) piece[length - 1] = '\0';
    ZelWchar wide[ZEL_ENTLIST_LINE_PIECE + 1];
    strtows(wide, piece);
    const int32_t units = zel_wstrlen(wide);
    if (units > 0) xar_alloc_or_append(list, units, sizeof(ZelWchar), UNITS, wide);
    if (line_end) break;
  }
  const ZelWchar terminator = 0;
  xar_alloc_or_append(list, 1, sizeof(ZelWchar), UNITS, &terminator);
  if (status == PFA_E_QUIT && any) return PFA_E_NO_ERROR;
  return status;
}

int zel_obj_type_of_record(const ZelPathRecord* rec) {
  if (rec == nullptr) return -1;
  ZelWchar first[4] = {0};
  for (int i = 0; i < 3 && rec->name[i] != 0; i++) first[i] = rec->name[i];
  return zel_ext_to_obj_type_ws(first);
}

int zel_delete_all_versions(const ZelWchar* name, const ZelWchar* type) {
  ZelFile rec;
  if (!record_of(name, type, &rec)) return 0;
  return pfa_delete_file(&rec, 3) == PFA_E_NO_ERROR ? 1 : 0;
}

int zel_purge_old_versions(const ZelWchar* name, const ZelWchar* type) {
  ZelFile rec;
  if (!record_of(name, type, &rec)) return 0;
  int32_t* versions = nullptr;
  const int count = pfa_get_versions(&rec, &versions);
  if (count < 0 || versions == nullptr) {
    if (versions != nullptr) XAR_FREE(&versions);
    return 0;
  }
  int result = 1;
  if (count > 1) {
    const int highest = highest_of(versions, count);
    char keep[ZEL_PATH_SIZE];
    char temp[ZEL_PATH_SIZE];
    // The newest version waits under a name of its own while the others go,
    // so that no deletion can reach it; should it not come back, it stays
    // there rather than being lost.
    if (!os_name_of(&rec, highest, keep) || !move_aside(keep, temp, sizeof temp)) {
      result = 0;
    } else {
      if (!delete_versions_except(&rec, versions, count, highest)) result = 0;
      if (!MoveFileA(temp, keep)) result = 0;
    }
  }
  XAR_FREE(&versions);
  return result;
}

// --- File wrappers ---

int zel_file_open(const char* name, FILE** stream, const char* mode) {
  if (stream != nullptr) *stream = nullptr;
  if (name == nullptr || mode == nullptr) return ZEL_FILE_CANT_OPEN;
  FILE* opened = win_fopen(name, mode);
  if (opened == nullptr) return ZEL_FILE_CANT_OPEN;
  if (stream == nullptr) {
    // Nobody could close it: the open was only a test.
    fclose(opened);
    return ZEL_FILE_OK;
  }
  *stream = opened;
  if (zel_is_bound(ZEL_ADD_TEMP_FILE_HOOK)) {
    hook_as<ZelAddTempFileHook>(zel_call(ZEL_ADD_TEMP_FILE_HOOK))(name, opened);
  }
  return ZEL_FILE_OK;
}

int zel_file_close(FILE** stream) {
  if (stream == nullptr || *stream == nullptr) return ZEL_FILE_NO_STREAM;
  FILE* closing = *stream;
  *stream = nullptr;
  // The hook gets the stream's value only, to find its own record of it; the
  // value goes through a volatile so that no use of the closed stream is
  // seen where there is none.
  volatile uintptr_t closed_stream = reinterpret_cast<uintptr_t>(closing);
  // A failed close may have lost buffered data: that is a failure.
  const int closed = fclose(closing);
  if (zel_is_bound(ZEL_REMOVE_TEMP_FILE_HOOK)) {
    hook_as<ZelRemoveTempFileHook>(zel_call(ZEL_REMOVE_TEMP_FILE_HOOK))(
        reinterpret_cast<FILE*>(closed_stream));
  }
  return closed == 0 ? ZEL_FILE_OK : ZEL_FILE_FAILED;
}

int zel_file_read(FILE* stream, void* buffer, size_t count, size_t* got) {
  if (stream == nullptr) return ZEL_FILE_NO_STREAM;
  const size_t n = buffer != nullptr ? fread(buffer, 1, count, stream) : 0;
  if (got != nullptr) *got = n;
  return n < count && ferror(stream) ? ZEL_FILE_FAILED : ZEL_FILE_OK;
}

int zel_file_write(FILE* stream, const void* buffer, size_t count, size_t* put) {
  if (stream == nullptr) return ZEL_FILE_NO_STREAM;
  const size_t n = buffer != nullptr ? fwrite(buffer, 1, count, stream) : 0;
  if (put != nullptr) *put = n;
  return n < count ? ZEL_FILE_FAILED : ZEL_FILE_OK;
}

int zel_file_seek(FILE* stream, long offset, int origin) {
  if (stream == nullptr) return ZEL_FILE_NO_STREAM;
  return fseek(stream, offset, origin) != 0 ? ZEL_FILE_FAILED : ZEL_FILE_OK;
}

int zel_file_tell(FILE* stream, long* position) {
  if (stream == nullptr) return ZEL_FILE_NO_STREAM;
  const long at = ftell(stream);
  if (at == -1 || position == nullptr) return ZEL_FILE_FAILED;
  *position = at;
  return ZEL_FILE_OK;
}
