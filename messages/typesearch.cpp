// Search by object type along an order of components rebuilt from switches,
// the split of remote names and the resolution of version suffixes.
#include "messages/typesearch.h"

#include <cstdio>
#include <cstring>

#include "files/fnames.h"
#include "files/pfa.h"
#include "files/vqd.h"
#include "files/widefile.h"
#include "foundation/diag.h"
#include "foundation/hook.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/remotefs.h"
#include "messages/search.h"

namespace {

// Functions kept under a general pointer type are called as what they are.
template <typename F, typename G>
F function_as(G function) {
  // A call is defined only through the type the function really has, so F must match the bound
  // function's signature exactly.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(function));
}

constexpr int32_t UNITS = 256;
constexpr int32_t MB_BYTES = 4 * UNITS;
constexpr int32_t PART_UNITS = ZEL_REMOTE_PARSE_MAX + 1;
constexpr int32_t ORDER_BYTES = 512;

// The switches, in the order they are listed.
struct TypeSearchOrder {
  // Set whenever a switch takes a new value; zel_search_by_type_ext rebuilds the order text only
  // then.
  int32_t changed;
  int32_t pdm;
  int32_t temp_override;
  int32_t baseline;
  int32_t early_project;
  // When set, ZEL_PROJECT_DIR comes before CURRENT_DIR and only if early_project is on; when
  // clear, it comes after the train entries whatever early_project holds.
  int32_t project_before_current;
  int32_t current_dir;
  int32_t usr_object;
  int32_t format;
  int32_t train;
  int32_t def_search;
  int32_t library;
};

constexpr TypeSearchOrder ORDER_AT_START = {1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
// With project_before_current at 1 and early_project at 0 neither project entry is written, so
// this builds to "USR_OBJECT_DIR," alone.
constexpr TypeSearchOrder ORDER_RESTRICTED = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0};

TypeSearchOrder s_order = ORDER_AT_START;
TypeSearchOrder s_saved = ORDER_AT_START;
bool s_restricted = false;
char s_order_text[ORDER_BYTES];

// parse_file returns pointers into these four buffers, so its next call overwrites the parts an
// earlier one gave out.
ZelWchar s_pf_dir[PART_UNITS];
ZelWchar s_pf_name[PART_UNITS];
ZelWchar s_pf_type[PART_UNITS];
ZelWchar s_pf_version[PART_UNITS];

// The function bound to "search_remote_obj_n_pom_list": object type, name,
// found name, out flag; non-zero when found.
using RemoteObjHook = int (*)(int32_t type, const ZelWchar* name, ZelWchar* out, int* flag);
// The function bound to "pdmlinks_search", called as zel_perform_search.
using PdmLinksHook = int (*)(const ZelWchar* name, const ZelWchar* ext, const char* list,
                             ZelWchar* out);
bool s_remote_obj_fetched = false;
RemoteObjHook s_remote_obj = nullptr;

// The unit count includes the terminator, so 109 copies at most 108 characters and drops the rest.
// A null text gives an empty string, which parse_file uses for parts that were not split off.
void wcopy(ZelWchar* out, const ZelWchar* text, int32_t units) {
  int32_t i = 0;
  if (text != nullptr)
    for (; i < units - 1 && text[i] != 0; i++) out[i] = text[i];
  out[i] = 0;
}

int set_switch(int32_t* field, int on) {
  const int before = *field;
  if (before != on) {
    *field = on;
    s_order.changed = 1;
  }
  return before;
}

// Each entry brings its own comma, so any combination joins up. snprintf would cut an entry at the
// end of the buffer, but all of them together need little over 200 of the 512 bytes.
void append_entry(const char* entry) {
  const size_t length = strlen(s_order_text);
  snprintf(s_order_text + length, sizeof s_order_text - length, "%s", entry);
}

// A version suffix: '-' or digits after the last dot of the file part.
bool version_suffix(const ZelWchar* name, int32_t* dot, int* number) {
  const int32_t length = zel_wstrlen(name);
  int32_t i = length - 1;
  // Stopping at a backslash keeps a dot in a directory name from passing for a suffix.
  for (; i >= 0 && name[i] != u'.' && name[i] != u'\\'; i--) {
  }
  if (i < 0 || name[i] != u'.') return false;
  const ZelWchar* rest = name + i + 1;
  const ZelWchar* digits = rest[0] == u'-' ? rest + 1 : rest;
  // "part.prt.3" gives dot 8 and number 3, "part.prt.-2" gives -2. A trailing dot or a lone minus
  // has no digits, and "prt" in "part.prt" fails the digit test, so an extension is not cut off.
  if (digits[0] == 0) return false;
  for (const ZelWchar* c = digits; *c != 0; c++)
    if (*c < u'0' || *c > u'9') return false;
  *dot = i;
  *number = zel_wtoi(rest);
  return true;
}

// out = base ".N"; false when it does not fit.
bool append_version(ZelWchar* out, int version) {
  ZelWchar suffix[16];
  zel_wsprintf(suffix, "%c%d", '.', version);
  if (zel_wstrlen(out) + zel_wstrlen(suffix) >= UNITS) return false;
  zel_wstrcat(out, suffix);
  return true;
}

// The dotted extension of an object type, lower-cased or as the table
// spells it; false for an unknown type.
bool type_extension(int32_t type, bool lower, ZelWchar* out) {
  const char* ext = zel_obj_type_to_ext(type);
  if (ext[0] == '\0') return false;
  char dotted[8];
  snprintf(dotted, sizeof dotted, ".%s", ext);
  strtows(out, dotted);
  if (lower) zel_wstr_tolower(out, out);
  return true;
}

RemoteObjHook remote_obj_hook() {
  // The flag is kept apart from the pointer so that a missing binding is remembered too; a hook
  // bound after the first query is not seen until zel_search_order_reset.
  if (!s_remote_obj_fetched) {
    s_remote_obj_fetched = true;
    if (zel_is_bound("search_remote_obj_n_pom_list")) {
      s_remote_obj = function_as<RemoteObjHook>(zel_call("search_remote_obj_n_pom_list"));
    }
  }
  return s_remote_obj;
}

// The instance's full name for a generic file found at `found`.
bool instance_name(const ZelWchar* name, const ZelWchar* found, bool remote, ZelWchar* out) {
  // Instance and generic come from the name asked for; directory, type and version come from the
  // file that was found. The local result keeps out untouched on failure.
  ZelWchar dir[UNITS], instance[UNITS], generic[UNITS], type[UNITS], version[UNITS];
  if (parse_fam_filename(name, dir, instance, generic, type, version) != 0) return false;
  ZelWchar fam[UNITS];
  zel_make_fam_name(instance, generic, fam);
  ZelWchar result[UNITS] = {0};
  if (remote) {
    ZelWchar *found_dir, *found_name, *found_type, *found_version;
    if (parse_file(found, &found_dir, &found_name, &found_type, &found_version) != 0) return false;
    const int number = found_version != nullptr ? zel_wtoi(found_version) : 0;
    if (zel_compose_remote_name(found_dir, fam, found_type, number, result) != 0) return false;
  } else {
    ZelWchar found_dir[UNITS], unused[UNITS], found_type[UNITS], found_version[UNITS];
    if (parse_fam_filename(found, found_dir, unused, unused, found_type, found_version) != 0) {
      return false;
    }
    zel_build_file_name_ws(nullptr, nullptr, found_dir, fam, found_type, zel_wtoi(found_version),
                           result);
  }
  if (result[0] == 0) return false;
  wcopy(out, result, UNITS);
  return true;
}

}  // namespace

// --- Names and versions ---

int parse_file(const ZelWchar* name, ZelWchar** dir, ZelWchar** name_out, ZelWchar** type,
               ZelWchar** version) {
  // Nulled before the checks, so a caller that gets 11 holds no pointer from an earlier call.
  ZelWchar** outs[] = {dir, name_out, type, version};
  for (ZelWchar** out : outs)
    if (out != nullptr) *out = nullptr;
  if (name == nullptr || !zel_is_remote_name(name) || zel_wstrlen(name) > ZEL_REMOTE_PARSE_MAX) {
    if (zel_get_debug_level() != 0) zel_printf("parse_file: Filename too long\n");
    return 11;
  }
  // For "fs||box.prt.3" bar is 2: the copy with limit 3 takes "fs", and the name after both bars
  // starts at index 4.
  const int32_t bar = static_cast<int32_t>(zel_wstrchr(name, u'|') - name);
  s_pf_dir[0] = s_pf_name[0] = s_pf_type[0] = s_pf_version[0] = 0;
  wcopy(s_pf_dir, name, bar + 1);

  // The file system's own name of the file, after the two bars.
  char rest[MB_BYTES];
  wstostr(rest, name + bar + 2);
  ZelFile rec;
  pfa_init_zel_file(&rec);
  if (pfa_parse_name(&rec, rest) != PFA_E_NO_ERROR) return 11;
  // A name too long for the record's name field is kept in its path; only
  // a path that holds a separator is a directory.
  const bool long_name = rec.name[0] == '\0' && rec.path[0] != '\0' && !strchr(rec.path, '/');
  if (rec.device[0] != '\0' || (rec.path[0] != '\0' && !long_name)) return 11;
  strtows(s_pf_name, long_name ? rec.path : rec.name);
  strtows(s_pf_type, rec.extension);
  if (rec.version != 0) zel_wsprintf(s_pf_version, "%d", static_cast<int>(rec.version));
  // With neither an object type nor an extension in the record, the wide splitter gets a try; if
  // it fails, the parts taken from the record stand.
  if (rec.obj_type == PFA_OBJ_NONE && s_pf_type[0] == 0) {
    ZelWchar *split_name, *split_type, *split_version;
    ZelWchar wide_rest[PART_UNITS];
    wcopy(wide_rest, name + bar + 2, PART_UNITS);
    if (parse_file_ws(wide_rest, nullptr, &split_name, &split_type, &split_version) == 0) {
      wcopy(s_pf_name, split_name, PART_UNITS);
      wcopy(s_pf_type, split_type, PART_UNITS);
      wcopy(s_pf_version, split_version, PART_UNITS);
    }
  }
  if (dir != nullptr && s_pf_dir[0] != 0) *dir = s_pf_dir;
  if (name_out != nullptr && s_pf_name[0] != 0) *name_out = s_pf_name;
  if (type != nullptr && s_pf_type[0] != 0) *type = s_pf_type;
  if (version != nullptr && s_pf_version[0] != 0) *version = s_pf_version;
  return 0;
}

int zel_resolve_version_ws(const ZelWchar* name, ZelWchar* out, int newest) {
  if (name == nullptr || name[0] == 0 || out == nullptr) return -1;
  if (zel_wstrlen(name) >= UNITS) return -1;
  wcopy(out, name, UNITS);
  int32_t dot = 0;
  int number = 0;
  if (version_suffix(out, &dot, &number)) out[dot] = 0;

  // A name without a suffix leaves number at 0 and so takes the same path as ".0". With newest
  // set, a number given in the name is ignored.
  if (newest || number == 0) {
    const int highest = zel_get_highest_version(out);
    if (highest <= 0 || !append_version(out, highest)) return -1;
    return highest;
  }
  if (number > 0) {
    // Version 1 also counts as present when only the file without a suffix exists: "part.prt.1"
    // falls back to "part.prt", though out still gets ".1".
    if (zel_access_ws(name, 0) != 0 && (number != 1 || zel_access_ws(out, 0) != 0)) return -1;
    return append_version(out, number) ? number : -1;
  }
  int16_t* versions = nullptr;
  const int count = zel_get_all_versions(out, &versions);
  // With five versions and ".-2" position is 3, so versions[2] is taken, two before the last.
  // ".-5" gives position 0, which is past the start of the list and ends in -1.
  const int position = count + number;  // k versions back from the newest
  const int version = position > 0 ? versions[position - 1] : -1;
  if (versions != nullptr) XAR_FREE(&versions);
  if (version < 0 || !append_version(out, version)) return -1;
  return version;
}

int zel_version_exists(const ZelWchar* name) {
  ZelWchar out[UNITS];
  return zel_resolve_version_ws(name, out, 0);
}

// --- The order ---

int zel_search_order_pdm() { return s_order.pdm; }
int zel_search_order_set_pdm(int on) { return set_switch(&s_order.pdm, on); }
int zel_search_order_set_library(int on) { return set_switch(&s_order.library, on); }
int zel_search_order_set_temp_override(int on) { return set_switch(&s_order.temp_override, on); }
int zel_search_order_set_usr_object(int on) { return set_switch(&s_order.usr_object, on); }
int zel_search_order_set_format(int on) { return set_switch(&s_order.format, on); }
int zel_search_order_set_train(int on) { return set_switch(&s_order.train, on); }
int zel_search_order_set_def_search(int on) { return set_switch(&s_order.def_search, on); }
int zel_search_order_set_project(int on) { return set_switch(&s_order.early_project, on); }
int zel_search_order_set_baseline(int on) { return set_switch(&s_order.baseline, on); }

int zel_set_library_catalogue() {
  SearchComponent* comp = zel_search_component_find(u"ZEL_LIBRARY_DIR");
  if (comp == nullptr) return 0;
  comp->type = SEARCH_LIBRARY_CATALOGUE;
  zel_search_order_set_library(1);
  return 1;
}

void zel_search_order_restrict() {
  // A second save would replace the order to return to with the restricted one.
  if (s_restricted) return;
  s_saved = s_order;
  s_order = ORDER_RESTRICTED;
  s_restricted = true;
}

void zel_search_order_unrestrict() {
  if (!s_restricted) return;
  // Switches set while restricted are dropped here, because the whole saved structure is copied
  // back.
  s_order = s_saved;
  s_order.changed = 1;  // the order text is still the restricted one
  s_restricted = false;
}

int zel_search_order_is_restricted() { return s_restricted ? 1 : 0; }

// The entries keep the sequence below whatever order the switches were set in. The result is the
// shared s_order_text, so the next build changes the text a caller still holds.
const char* zel_search_order_build() {
  s_order_text[0] = '\0';
  const TypeSearchOrder& o = s_order;
  if (o.pdm) append_entry("PDM_WORKSPACE,");
  if (o.temp_override) append_entry("TEMP_OVERRIDE_DIR,");
  if (o.baseline) append_entry("ZEL_PROJ_BASELINE,");
  if (o.early_project && o.project_before_current) append_entry("ZEL_PROJECT_DIR,");
  if (o.current_dir) append_entry("CURRENT_DIR,");
  if (o.usr_object) append_entry("USR_OBJECT_DIR,");
  if (o.format) append_entry("ZEL_FORMAT_DIR,SYS_FORMAT_DIR,");
  if (o.train) append_entry("TRAIL_EXECUTION_DIR,TRAIN_FILE_PATH,SYS_TRAIN_DIR,");
  if (!o.project_before_current) append_entry("ZEL_PROJECT_DIR,");
  if (o.def_search) append_entry("ZEL_DEF_SEARCH,");
  if (o.library) append_entry("ZEL_LIBRARY_DIR,");
  s_order.changed = 0;
  return s_order_text;
}

// The emptied text is rebuilt at the next search by type because ORDER_AT_START has its changed
// mark set. Clearing the hook fields makes the binding be looked up again.
void zel_search_order_reset() {
  s_order = ORDER_AT_START;
  s_saved = ORDER_AT_START;
  s_restricted = false;
  s_order_text[0] = '\0';
  s_remote_obj_fetched = false;
  s_remote_obj = nullptr;
}

// --- Search by type ---

int zel_search_by_type_ext(int32_t type, const ZelWchar* name, ZelWchar* out) {
  ZelWchar ext[8];
  if (!type_extension(type, true, ext)) return 0;
  if (s_order.changed) zel_search_order_build();
  if (zel_perform_search(name, ext, s_order_text, out)) return 1;
  // A ZEL_OBJ_FRM name that is not found gets a second pass with the ZEL_OBJ_SEC extension along
  // the same order.
  if (type == ZEL_OBJ_FRM && type_extension(ZEL_OBJ_SEC, true, ext)) {
    return zel_perform_search(name, ext, s_order_text, out);
  }
  return 0;
}

int zel_search_by_type(int32_t type, const ZelWchar* name, ZelWchar* out, int* hook_found) {
  if (out == nullptr || name == nullptr) return 0;
  // Emptied before name is read, so name and out must be separate buffers.
  out[0] = 0;
  int hook = 0;
  const int format_before = s_order.format;
  if (type == ZEL_OBJ_FRM) zel_search_order_set_format(1);

  // A family instance of an assembly or part is found through its generic.
  ZelWchar search_name[UNITS];
  bool generic = false;
  bool ok = true;
  if (type == ZEL_OBJ_ASM || type == ZEL_OBJ_PRT) {
    // The search runs on the generic's name, and the flag below tells that a hit must be renamed
    // to the instance. If no generic name can be had, the searches are skipped, but control still
    // reaches the end, where the format switch is restored.
    ok = zel_fam_generic_name(name, search_name) == 0 && search_name[0] != 0;
    generic = ok && zel_wstrcmp(search_name, name) != 0;
  } else {
    wcopy(search_name, name, UNITS);
  }

  int found = 0;
  ZelWchar ext[8], lower_ext[8];
  if (ok && type_extension(type, false, ext) && type_extension(type, true, lower_ext)) {
    bool remote = zel_is_remote_name(search_name) != 0;
    if (zel_remote_fs_count() > 0 && s_order.pdm) {
      found = zel_perform_search(search_name, ext, "PDM_WORKSPACE", out);
      if (found && zel_is_remote_name(out)) remote = true;
    }
    // Remote names pass over the hook, the current directory and pdmlinks_search; the search along
    // the order is what remains for them.
    if (!found && !remote) {
      if (RemoteObjHook ask = remote_obj_hook()) {
        int flag = 0;
        found = ask(type, search_name, out, &flag) != 0 ? 1 : 0;
        hook = found && flag ? 1 : 0;
      }
    }
    if (!found && !remote) found = zel_perform_search(search_name, lower_ext, "CURRENT_DIR", out);
    if (!found && !remote && zel_remote_fs_count() == 0 && zel_is_bound("pdmlinks_search")) {
      auto links = function_as<PdmLinksHook>(zel_call("pdmlinks_search"));
      found = links(search_name, lower_ext, "CURRENT_DIR", out) != 0 ? 1 : 0;
    }
    if (!found) {
      // The current directory was searched above.
      const int current_before = set_switch(&s_order.current_dir, 0);
      found = zel_search_by_type_ext(type, search_name, out);
      set_switch(&s_order.current_dir, current_before);
    }
    // The current directory is back in the order by now if it was switched on, so this pass covers
    // it with the ZEL_OBJ_SEC extension, which the pass inside zel_search_by_type_ext could not.
    if (!found && type == ZEL_OBJ_FRM) found = zel_search_by_type_ext(ZEL_OBJ_SEC, name, out);
    if (found && generic) {
      ZelWchar full[UNITS];
      // The hit is the generic's file; when no instance name can be built from it, the search
      // counts as failed.
      found = instance_name(name, out, zel_is_remote_name(out) != 0, full) ? 1 : 0;
      if (found) wcopy(out, full, UNITS);
    }
  }
  if (type == ZEL_OBJ_FRM) set_switch(&s_order.format, format_before);
  if (!found) out[0] = 0;
  if (hook_found != nullptr) *hook_found = hook;
  return found;
}
