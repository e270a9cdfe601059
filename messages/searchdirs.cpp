// The installation's named directories as directory components, programs
// found along PATH, the search path file that fills ZEL_DEF_SEARCH and the
// full default set of components.
#include "messages/searchdirs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/coreinit.h"
#include "files/pathforms.h"
#include "files/pfa.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "files/widefile.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "messages/restext.h"
#include "messages/search.h"
#include "messages/typesearch.h"
#include "platform/base.h"

namespace {

// PATH searches answer these besides 0.
constexpr int FIND_NOT_IN_PATH = 4;
// Covers a missing PATH, a missing or unusable name and a failed record. The install directory
// search and the search path file reader answer it too, for every failure of theirs.
constexpr int FIND_BAD_INPUT = 100;
// The search path file is read in lines of at most this many characters.
constexpr int SEARCH_FILE_LINE = 256;

// Shared by all callers of zel_lang_text_dir: each call overwrites it, so a caller that needs the
// name for longer passes its own buffer.
char s_lang_text_dir[2 * ZEL_SEARCHDIR_SIZE] = "";

// The formatted relative path under the system directory.
std::string format_rel(const char* format, const char* a, const char* b = nullptr) {
  char text[2 * ZEL_SEARCHDIR_SIZE];
  // A format with a single %s ignores the extra argument, and the empty string keeps a null b from
  // ever reaching a %s. Text beyond 511 characters is cut.
  snprintf(text, sizeof text, format, a, b != nullptr ? b : "");
  return text;
}

// component = system directory joined with the relative path.
void set_sysdir_component(const ZelWchar* name, const std::string& rel) {
  ZelWchar dir[ZEL_PATHFORM_SIZE];
  zel_sysdir_path(rel.c_str(), dir);
  zel_search_component_set_dir(name, dir);
}

// component = the narrow text as it is.
void set_plain_component(const ZelWchar* name, const std::string& value) {
  // One unit for each narrow byte plus the terminator, so the conversion fits as long as it gives
  // no more units than there were bytes.
  std::vector<ZelWchar> wide(value.size() + 1);
  strtows(wide.data(), value.c_str());
  // The terminator goes into the last unit a component may hold, so a longer value is cut to
  // ZEL_SEARCH_PATH_UNITS - 1 units.
  if (wide.size() > static_cast<size_t>(ZEL_SEARCH_PATH_UNITS)) wide[ZEL_SEARCH_PATH_UNITS - 1] = 0;
  zel_search_component_set_dir(name, wide.data());
}

bool non_empty(const char* text) { return text != nullptr && text[0] != 0; }

// The lower-cased directory name of this build's machine type.
std::string machine_dir_name() {
  std::string name = zel_get_machine_name(zel_get_machine_type());
  // Only A to Z change, whatever the locale, because the result becomes part of a path.
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

std::string narrow(const ZelWchar* text) {
  if (text == nullptr) return std::string();
  // Room for four bytes for each unit plus the terminator: 10 units get 41 bytes. A null text has
  // already given an empty string.
  std::vector<char> mb(4 * static_cast<size_t>(zel_wstrlen(text)) + 1);
  wstostr(mb.data(), text);
  return mb.data();
}

// An allocated record, freed when the owner goes.
struct RecordOwner {
  // Stays null when the allocation fails, so users of the owner test it before the first pfa call.
  ZelFile* rec = nullptr;
  RecordOwner() { pfa_alloc_zel_file(&rec); }
  ~RecordOwner() {
    if (rec != nullptr) pfa_free_zel_file(&rec);
  }
  // A copy would hold the same record, and the two destructors would free it twice.
  RecordOwner(const RecordOwner&) = delete;
  RecordOwner& operator=(const RecordOwner&) = delete;
};

// The record becomes the directory `dir` with the given name and type; 1 when
// such a file exists.
int try_in_dir(ZelFile* rec, const std::string& dir, const char* name, const char* ext) {
  std::string text = dir;
  // Empty entries, as between two semicolons in PATH, are refused. The limit leaves room for one
  // added separator and the terminator: the longest accepted text has ZEL_PATH_SIZE - 2
  // characters, so with both it fills ZEL_PATH_SIZE exactly.
  if (text.empty() || text.size() >= static_cast<size_t>(ZEL_PATH_SIZE) - 1) return 0;
  // The closing separator marks the whole text as a directory. Without it the last part of
  // "C:\bin" could be taken for a file name, which the name set below would then replace.
  if (text.back() != '\\' && text.back() != '/') text += '\\';
  if (pfa_set_full_name(rec, text.c_str()) != PFA_E_NO_ERROR) return 0;
  // A plain file from here on, so that the name does not go into the path.
  pfa_set_obj_type(rec, PFA_OBJ_NONE);
  if (pfa_set_name(rec, name) != PFA_E_NO_ERROR || pfa_set_ext(rec, ext) != PFA_E_NO_ERROR) {
    return 0;
  }
  return pfa_access(rec, 0);
}

// Gives 1 on success, unlike the pfa calls, whose success is PFA_E_NO_ERROR. A null out only
// checks that the name can be formed; otherwise out must hold ZEL_SEARCHDIR_SIZE bytes, and a
// longer name is cut.
int put_os_name(const ZelFile* rec, char* out) {
  char name[ZEL_PATH_SIZE] = "";
  if (pfa_get_os_name(rec, name) != PFA_E_NO_ERROR) return 0;
  if (out != nullptr) snprintf(out, ZEL_SEARCHDIR_SIZE, "%s", name);
  return 1;
}

// The name "search.zel" in the record when it names only a directory.
void default_search_file_name(ZelFile* rec) {
  // A record that names a file is left as it is; "C:\cfg\" goes on to become search.zel in that
  // directory.
  if (rec->name[0] != 0 && rec->obj_type != PFA_OBJ_DIRECTORY) return;
  pfa_set_obj_type(rec, PFA_OBJ_NONE);
  pfa_set_name(rec, "search");
  pfa_set_ext(rec, "zel");
}

// A new path list that has never been filled.
SearchPathList* new_path_list() {
  auto* list = static_cast<SearchPathList*>(getmem(sizeof(SearchPathList)));
  if (list != nullptr) {
    list->paths = nullptr;
    // The count -1 tells a list that was never filled from one that was filled and holds 0 paths.
    list->count = -1;
  }
  return list;
}

}  // namespace

// --- Language directories ---

void zel_set_text_dir_components(const char* /*unused*/, const char* lang, int on) {
  const std::string mach = machine_dir_name();
  // The language components come on top of the usascii ones, which are set whatever the language.
  // A component skipped here is not cleared, so this function leaves any earlier value alone.
  if (non_empty(lang) && on != 0) {
    // An empty machine name would give a path such as "//text/german", so the machine components
    // are left out then.
    if (!mach.empty()) {
      set_sysdir_component(u"MACHINE_LANG_TEXT_DIR", format_rel("/%s/text/%s", mach.c_str(), lang));
    }
    if (zel_get_lang_text_permission()) {
      set_sysdir_component(u"ZEL_LANG_TEXT_DIR", format_rel("/text/%s", lang));
    }
  }
  set_sysdir_component(u"ZEL_TEXT_DIR", "/text/usascii");
  if (!mach.empty()) {
    set_sysdir_component(u"MACHINE_TEXT_DIR", format_rel("/%s/text/usascii", mach.c_str()));
  }
}

void zel_set_menu_dir_components(const char* app_dir, const char* lang, int on) {
  if (non_empty(lang) && zel_get_lang_menu_permission() && on != 0) {
    // The application's own directory is used as it is given.
    if (non_empty(app_dir)) {
      // With "C:\app" and "german" the value is "C:\app/text/german/menus"; it does not pass
      // through zel_sysdir_path as the system components do.
      set_plain_component(u"APP_LANG_MENU_DIR", format_rel("%s/text/%s/menus", app_dir, lang));
    }
    set_sysdir_component(u"ZEL_LANG_MENU_DIR", format_rel("/text/%s/menus", lang));
  }
  if (non_empty(app_dir)) {
    set_plain_component(u"APP_MENU_DIR", format_rel("%s/text/usascii/menus", app_dir));
  }
  set_sysdir_component(u"ZEL_MENU_DIR", "/text/usascii/menus");
}

void zel_set_help_dir_components(const char* /*unused*/, const char* lang, int on) {
  if (zel_get_lang_help_permission() && non_empty(lang) && on != 0) {
    set_sysdir_component(u"ZEL_LANG_HELP_DIR", format_rel("/fullhelp/%s", lang));
  }
  set_sysdir_component(u"ZEL_HELP_DIR", "/fullhelp/usascii");
}

// --- Other named directories ---

void zel_set_obj_dir_component() {
  const std::string mach = machine_dir_name();
  if (!mach.empty()) set_sysdir_component(u"ZEL_OBJ_DIR", format_rel("/%s/obj", mach.c_str()));
}

int zel_set_temp_override_dir(const ZelWchar* dir) {
  // Null and "" both mean no override. The component and the switch are set from this one value,
  // so they agree: a directory turns the entry on, an empty text turns it off.
  const ZelWchar* value = dir != nullptr ? dir : u"";
  zel_search_component_set_dir(u"TEMP_OVERRIDE_DIR", value);
  const int on = value[0] != 0 ? 1 : 0;
  zel_search_order_set_temp_override(on);
  return on;
}

void zel_clear_usr_object_dir() { zel_search_component_set_dir(u"USR_OBJECT_DIR", u""); }

const ZelWchar* zel_get_plot_config_dir() { return zel_search_component_value(u"ZEL_PLOT_CONFIG_DIR"); }

void zel_set_symbol_dir(const ZelWchar* dir) {
  zel_search_component_set_dir(u"ZEL_SYMBOL_DIR", dir != nullptr ? dir : u"");
}

void zel_set_dtl_setup_dir(const ZelWchar* dir) {
  zel_search_component_set_dir(u"ZEL_DTL_SETUP_DIR", dir != nullptr ? dir : u"");
}

void zel_set_spool_dir(const ZelWchar* dir) {
  zel_search_component_set_dir(u"ZEL_SPOOL_DIR", dir != nullptr ? dir : u"");
}

const char* zel_lang_text_dir(char* out) {
  const std::string sysdir = narrow(zel_get_system_directory());
  const char* lang = zel_lang_name(zel_get_lang_code());
  snprintf(s_lang_text_dir, sizeof s_lang_text_dir, "%s%ctext%c%s", sysdir.c_str(), '\\', '\\',
           lang != nullptr ? lang : "");
  if (out != nullptr) {
    // The output holds ZEL_SEARCHDIR_SIZE bytes; a longer name is cut.
    const size_t n = strnlen(s_lang_text_dir, ZEL_SEARCHDIR_SIZE - 1);
    memcpy(out, s_lang_text_dir, n);
    out[n] = 0;
  }
  return s_lang_text_dir;
}

// --- Programs along PATH ---

int zel_find_in_path(const char* name, char* out) {
  const char* path_value = win_getenv("PATH");
  if (path_value == nullptr || name == nullptr) return FIND_BAD_INPUT;
  // The copy also keeps the list valid while the loop below cuts it into entries.
  const std::string path_list = path_value;  // the variable may change below
  RecordOwner file;
  if (file.rec == nullptr || pfa_set_full_name(file.rec, name) != PFA_E_NO_ERROR) {
    return FIND_BAD_INPUT;
  }
  // A directory record carries a type of its own: look at the text too.
  const char* file_part = name + strlen(name);
  while (file_part > name && strchr("\\/:", file_part[-1]) == nullptr) file_part--;
  // Refuses a name without a file part: "C:\tools\" leaves nothing after the last separator, while
  // "C:\tools\a.exe" leaves "a.exe".
  if (file_part[0] == 0 || (file.rec->name[0] == 0 && file.rec->extension[0] == 0)) {
    return FIND_BAD_INPUT;
  }
  // The name is first tried as given, so a full path to an existing file is answered without
  // looking at PATH.
  if (pfa_access(file.rec, 0) && put_os_name(file.rec, out)) return 0;

  // Only name and extension are carried on; a directory in the given name is dropped, so
  // "sub\a.exe" is looked for as "a.exe" in each entry.
  const std::string base = file.rec->name;
  const std::string ext = file.rec->extension;
  RecordOwner dir;
  if (dir.rec == nullptr) return FIND_NOT_IN_PATH;
  size_t start = 0;
  // For "a;b" (size 3) start runs 0, 2, 4: entries "a" and "b", then the loop ends. An empty list
  // gives one empty entry, which try_in_dir refuses. Entries are tried in order and the first hit
  // wins.
  while (start <= path_list.size()) {
    size_t end = path_list.find(';', start);
    if (end == std::string::npos) end = path_list.size();
    const std::string entry = path_list.substr(start, end - start);
    if (try_in_dir(dir.rec, entry, base.c_str(), ext.c_str()) && put_os_name(dir.rec, out)) return 0;
    start = end + 1;
  }
  return FIND_NOT_IN_PATH;
}

int zel_find_install_dir(const char* name, char* out) {
  char found[ZEL_SEARCHDIR_SIZE] = "";
  // Both failure codes of the PATH search become 100 here.
  if (zel_find_in_path(name, found) != 0) return FIND_BAD_INPUT;
  RecordOwner file;
  RecordOwner parent;
  if (file.rec == nullptr || parent.rec == nullptr ||
      pfa_set_full_name(file.rec, found) != PFA_E_NO_ERROR) {
    return FIND_BAD_INPUT;
  }
  // Emptying name and extension leaves the program's directory, which must be typed as a directory
  // before its parent is asked for. "C:\zel\bin\a.exe" becomes "C:\zel\bin", and the parent is
  // "C:\zel".
  pfa_set_name(file.rec, "");
  pfa_set_ext(file.rec, "");
  if (pfa_set_obj_type(file.rec, PFA_OBJ_DIRECTORY) != PFA_E_NO_ERROR ||
      pfa_get_parent_dir(file.rec, parent.rec) != PFA_E_NO_ERROR || !put_os_name(parent.rec, out)) {
    return FIND_BAD_INPUT;
  }
  return 0;
}

// --- The search path file ---

int zel_read_search_path_file(const ZelWchar* name) {
  if (name == nullptr || zel_wstrlen(name) >= ZEL_PATH_SIZE) return FIND_BAD_INPUT;
  RecordOwner file;
  if (file.rec == nullptr || pfa_set_full_name(file.rec, narrow(name).c_str()) != PFA_E_NO_ERROR) {
    return FIND_BAD_INPUT;
  }
  // Must come before the open, since a name that gives only a directory cannot be opened as a
  // file.
  default_search_file_name(file.rec);
  if (pfa_fopen(file.rec, PFA_VMODE_HIGHEST, "r") != PFA_E_NO_ERROR) return FIND_BAD_INPUT;
  char line[SEARCH_FILE_LINE + 1];
  int length = 0;
  std::vector<ZelWchar> wide(sizeof line);
  // Any status other than success ends the loop, so the end of the file and a read error both lead
  // to the close and a result of 0.
  while (pfa_fgets(file.rec, sizeof line, &length, line) == PFA_E_NO_ERROR) {
    if (line[0] == 0) continue;
    size_t n = strlen(line);
    // The newline goes first, because the carriage return of a "\r\n" ending is last only after
    // that.
    if (n > 0 && line[n - 1] == '\n') line[--n] = 0;
    // A line ended the Windows way reads as text mode would give it.
    if (n > 0 && line[n - 1] == '\r') line[--n] = 0;
    strtows(wide.data(), line);
    zel_search_component_add_paths("ZEL_DEF_SEARCH", wide.data());
  }
  pfa_close(file.rec);
  return 0;
}

int zel_opt_search_path_file(void* /*unused*/, const ZelWchar* name) {
  // The entry is switched on before the file is read and stays on if that fails: a bad file costs
  // a warning, and the option still returns 0.
  zel_search_order_set_def_search(1);
  if (zel_read_search_path_file(name) != 0) zel_printf("WARNING: Invalid search path file.\n");
  return 0;
}

int zel_opt_search_path(void* /*unused*/, const ZelWchar* dir) {
  zel_search_order_set_def_search(1);
  // A directory already in the list is not added again; lines of the search path file are added
  // without this test.
  if (!zel_search_component_has_path("ZEL_DEF_SEARCH", dir)) {
    zel_search_component_add_paths("ZEL_DEF_SEARCH", dir);
  }
  return 0;
}

// --- The default set ---

void zel_search_defaults() {
  ZelWchar cwd[ZEL_PATHFORM_SIZE];
  // Read once, so the symbol, spool and note directories all start from the same directory.
  zel_getcwd_ws(cwd, ZEL_PATHFORM_SIZE);

  zel_search_component_set_dir(u"ZEL_DIRECTORY", zel_get_system_directory());
  struct RelativeDir {
    const ZelWchar* name;
    const char* rel;
  };
  static const RelativeDir SYSTEM_DIRS[] = {
      {u"SYS_TRAIN_DIR", "/train"},
      {u"SYS_FORMAT_DIR", "/formats"},
      {u"SYS_MAT_DIR", "/material"},
      {u"SYS_MFG_CMDSYN_DIR", "/mfg_cmdsyn"},
      {u"SYS_TEXT_DIR", "/text"},
      {u"ZEL_SURFACE_FINISH_DIR", "/symbols/surffins"},
  };
  for (const RelativeDir& dir : SYSTEM_DIRS) set_sysdir_component(dir.name, dir.rel);
  zel_search_component_set_dir(u"ZEL_SYMBOL_DIR", cwd);
  zel_search_component_set_dir(u"ZEL_SPOOL_DIR", cwd);
  zel_search_component_set_dir(u"ZEL_NOTE_DIR", cwd);
  static const RelativeDir SYMBOL_DIRS[] = {
      {u"ZEL_TARGET_DIR", "/symbols/targets"},
      {u"ZEL_REPORT_DIR", "/symbols/report"},
      {u"ZEL_COORD_DIM_SYM_DIR", "/symbols/coord_dim"},
      {u"ZEL_CADAM_SYM_DIR", "/symbols/cadam_symb"},
      {u"SYS_CROSSHATCH_DIR", "/text/crosshatch"},
      {u"SYS_MENU_DIR", "/text/usascii"},
  };
  for (const RelativeDir& dir : SYMBOL_DIRS) set_sysdir_component(dir.name, dir.rel);
  zel_search_component_set_dir(u"USR_HOME_DIR", zel_get_user_home_dir());
  // Components that are not one fixed directory get an empty text and a kind that says how they
  // are searched.
  zel_search_component_set(u"CURRENT_DIR", u"", SEARCH_CURRENT_DIR, nullptr);
  zel_search_component_set(u"ZEL_PROJECT_DIR", u"", SEARCH_PATH_LIST, nullptr);
  zel_search_component_set(u"ZEL_PROJ_BASELINE", u"", SEARCH_PROJ_BASELINE, nullptr);
  set_sysdir_component(u"SYS_PLOT_CONFIG_DIR", "/text/plot_config");
  zel_search_component_set(u"PDM_WORKSPACE", u"", SEARCH_PDM_WORKSPACE, nullptr);
  // Each call hands over a new, unfilled list, so search paths belong after the defaults are set.
  // The project directory above has the same kind but starts without a list.
  zel_search_component_set(u"ZEL_DEF_SEARCH", u"", SEARCH_PATH_LIST, new_path_list());
  zel_search_component_set(u"ZEL_TEXTURE_LIBRARY", u"", SEARCH_PATH_LIST, new_path_list());
}
