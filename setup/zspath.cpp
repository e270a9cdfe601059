// The path step: the dialog "path" (drive choice, a directory tree that
// unfolds on demand, the directory field, earlier installations and the
// command-file option), the list "dbpaths", the load-point rules by action
// type and the console page.
#include "setup/zspath.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/print.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "setup/zsarchlang.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zspriv.h"
#include "setup/zstables.h"
#include "setup/zstxt.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uiftreeapi.h"

namespace {

// Gets a load point from the user, checks it and stores it in the current action before the next
// step starts. zs_ask_path opens the dialog or the console page, and both lead through
// zs_check_path and accept_path to zs_path_done. In the dialog the tree, the drive menu and the
// list of earlier installations just write the directory field, and the OK callback reads that
// field and not the tree. The action record from zs_get_path_action_rec steers the rules and
// defaults, while s_lastpath carries an accepted path over to later actions.
constexpr const char* kDialog = "path";
constexpr const char* kTree = "dirtree";
constexpr const char* kDbDialog = "dbpaths";
constexpr const char* kRegKey = "ZELSETUP";
constexpr int32_t RELOC = 4;

constexpr int kMsgNoDir = 401;
constexpr int kMsgCannotMake = 402;
constexpr int kMsgNotWritable = 405;
constexpr int kMsgWantsNew = 407;
constexpr int kMsgWantsExisting = 408;
constexpr int kMsgNotCanonical = 409;
constexpr int kMsgChoosePath = 410;
constexpr int kMsgLinkIsBin = 412;
constexpr int kMsgChooseProductPath = 414;
constexpr int kMsgNoPrevInstalls = 415;
constexpr int kMsgNoLongNames = 466;
constexpr int kMsgLinkNotWritable = 467;
constexpr int kMsgNotAppmgrDir = 490;
constexpr int kMsgNoVluxData = 811;
constexpr int kTitleInstalls = 161;
constexpr int kTxtTitle = 5300;

// Attribute numbers of the tree widget. In an inquiry the attribute's value is the address that
// receives the answer; kTreeNewRoot is instead a setting passed when a root node is added.
constexpr int32_t kTreeNumChildren = 324;
constexpr int32_t kTreeChildren = 325;
constexpr int32_t kTreeExpanded = 327;
constexpr int32_t kTreeNewRoot = 323;
constexpr int32_t kTreeRootNode = 344;

char s_lastpath[ZS_PATH_SIZE] = "";
char s_strv_parent[ZS_PATH_SIZE] = "";
// Tells "not looked up yet" from "looked up and nothing found", since an empty parent is a valid
// remembered answer.
bool s_strv_known = false;

bool in_list(int type, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// May be null when no action is current; callers test for that before using the record.
SetupAction* current_action() { return zs_get_path_action_rec(); }

// A null message lets a caller ask for the verdict without the text.
void say(ZelWchar* message, int number, const char* a = "") {
  if (message != nullptr) zs_msgtext(message, number, a);
}

void errbox(int number) {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, number);
  zs_errbox(text);
}

void append_name(ZsName** list, const char* text) {
  // The name is cleared first because the whole fixed-size element is appended, not just its text.
  ZsName name = {};
  zs_copy_text(name, sizeof name, text);
  xar_alloc_or_append(list, 1, sizeof(ZsName), RELOC, name);
}

bool list_has(ZsName* const* list, const char* text) {
  const int32_t n = *list == nullptr ? 0 : XAR_COUNT(list);
  for (int32_t i = 0; i < n; i++) {
    if (strcmp((*list)[i], text) == 0) return true;
  }
  return false;
}

// ---- Directory tests ----

bool is_dir(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would pass
  // as a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True for files as well as directories.
bool exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// The mode bits of a directory, -1 when they cannot be read.
int mode_of(const char* path) {
  struct stat info;
  return win_stat(path, &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Whether the directory takes mode 0755; the directory keeps the mode it
// had either way (a write-protected one stays so).
bool takes_write_mode(const char* dir) {
  // The old mode must be read before the trial change. For example, 0555 & 0222 is 0, so the
  // directory is set back to 0555; 0755 & 0222 is 0200, so it is left as it is. With an unreadable
  // mode (-1) nothing is set back.
  const int before = mode_of(dir);
  const bool ok = zs_chmod(dir, 0755) == 1;
  // Making a directory writable adds the owner's write bit; one that had no
  // write bit at all loses it again, one that had one keeps what it had.
  if (before >= 0 && (before & 0222) == 0) zs_chmod(dir, 0555);
  return ok;
}

// The directories from the path up that do not exist yet, deepest first.
std::vector<std::string> missing_dirs(const char* path) {
  std::vector<std::string> missing;
  std::string dir = path;
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  // With "C:\new\sub" where neither directory exists, the list becomes "C:\new\sub", "C:\new"; the
  // next cut leaves "C:" and the walk stops. It also stops at the first parent that exists.
  while (!dir.empty() && !exists(dir.c_str())) {
    missing.push_back(dir);
    const size_t cut = dir.find_last_of("\\/");
    if (cut == std::string::npos) break;
    dir.erase(cut);
    if (!dir.empty() && dir.back() == ':') break;  // the drive's root
  }
  return missing;
}

// Removes the directories the test made, deepest first; only empty ones
// go, so nothing that was there before can be lost.
void remove_made(const std::vector<std::string>& made) {
  // The order matters: a parent can be removed only after the child made inside it has gone.
  for (const std::string& dir : made) {
    if (is_dir(dir.c_str())) win_rmdir(dir.c_str());
  }
}

// A new directory: made to test the place, canonicalised, and every
// directory the test made removed again.
int check_new_path(char* path, ZelWchar* message) {
  // The list has to be taken before zs_make_dir, since afterwards the directories exist and none
  // would be found missing.
  const std::vector<std::string> made = missing_dirs(path);
  if (!zs_make_dir(path)) {
    // A failed attempt may still have made some of the parents, so these are cleared away too.
    remove_made(made);
    say(message, kMsgCannotMake);
    return 0;
  }
  // The path is normalised while the directory is there, and the removal follows whatever the
  // outcome. Success therefore means that the place can be made, not that the directory exists on
  // return.
  const int canonical = zs_norm_dirpath(path);
  remove_made(made);
  if (!canonical) {
    say(message, kMsgNotCanonical);
    return 0;
  }
  return 1;
}

int check_appmgr_dir(const char* dir) {
  ZsWizardHooks* hooks = zs_wizard_hooks();
  // Without a hook the directory is accepted.
  return hooks->check_appmgr_dir != nullptr ? hooks->check_appmgr_dir(dir) : 1;
}

int check_existing_path(char* path, int type, ZelWchar* message) {
  // An action that wants a new directory refuses an existing one, except type 59, which takes one
  // that is writable and passes the hook. This branch does not normalise the path.
  if (zs_wants_new_dir()) {
    if (type != 59) {
      say(message, kMsgWantsNew);
      return 0;
    }
    if (!takes_write_mode(path)) {
      say(message, kMsgNotWritable);
      return 0;
    }
    if (!check_appmgr_dir(path)) {
      say(message, kMsgNotAppmgrDir);
      return 0;
    }
    return 1;
  }
  // Normalising comes before the content check, so zs_check_instdir and the caller both see the
  // normalised form.
  if (!zs_norm_dirpath(path)) {
    say(message, kMsgNotCanonical);
    return 0;
  }
  if (!zs_check_instdir(path, type, message)) return 0;
  // These types are accepted without the write test; other types must also pass takes_write_mode.
  if (in_list(type, {11, 17, 18, 20, 21, 43, 44, 47, 49, 54, 55, 57, 60, 61, 63, 64})) return 1;
  if (!takes_write_mode(path)) {
    say(message, kMsgNotWritable);
    return 0;
  }
  return 1;
}

// ---- Defaults ----

const char* env(const char* name) {
  const char* value = win_getenv(name);
  // A variable that is set but empty counts as not set.
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Type 11 names the product in a single line and leaves the second empty. Other types get the
// general request first and the title from their table row second, if there is a row.
void title_texts(ZelWchar* first, ZelWchar* second) {
  const SetupAction* a = current_action();
  const ActionTypeRow* row = zs_get_path_row();
  first[0] = 0;
  second[0] = 0;
  if (a != nullptr && a->type == 11) {
    zs_msgtext(first, kMsgChooseProductPath, zs_get_prodtitle());
    return;
  }
  zs_msgtext(first, kMsgChoosePath);
  if (row != nullptr) zs_msgtext(second, row->title);
}

// The link option needs a row with bincmds and a platform that supports links, and two products
// are excluded by name.
bool link_offered() {
  const ActionTypeRow* row = zs_get_path_row();
  if (row == nullptr || !row->bincmds || !zs_link_supported()) return false;
  return strcmp(zs_get_prodname(), "zelstrv") != 0 && strcmp(zs_get_prodname(), "zelpdmtoolkit") != 0;
}

bool is_admin() {
  char text[ZS_PATH_SIZE];
  // The call needs a text buffer, but its message is not used here.
  return zs_lacks_admin(text) == 0;
}

// Stores an accepted load point and goes on, or asks for the command-file
// directory first.
void accept_path(const char* path) {
  SetupAction* a = current_action();
  if (a == nullptr) return;
  // The path is kept twice: in the action itself, and as the default for later actions that have
  // no load point. Going on to the next step is left to the caller.
  zs_copy_text(a->loadpoint, ZS_PATH_SIZE, path);
  zs_set_lastpath(path);
}

std::string wide_value(const char* device, const char* component) {
  // The field's value is the address of its wide text; a word still zero after the call reads as
  // an empty field.
  intptr_t word = 0;
  uif_get_value(device, component, &word);
  if (word == 0) return "";
  char text[4 * ZS_PATH_SIZE];
  wstostr(text, reinterpret_cast<const ZelWchar*>(word));
  return text;
}

void set_wide(const char* device, const char* component, const ZelWchar* text) {
  uif_set_value(device, component, reinterpret_cast<intptr_t>(text));
}

void set_text(const char* device, const char* component, const char* text) {
  ZelWchar wide[ZS_PATH_SIZE];
  strtows(wide, text);
  set_wide(device, component, wide);
}

// Creates the dialog or raises it when it is there already: 1 when made.
void hide_help(const char* device) {
  uif_set_active(device, "pshelp", 0);
  uif_set_comp_visible(device, "pshelp", 0);
}

// ---- Tree helpers ----

std::string child_path(const char* parent, const char* name) {
  std::string path = parent;
  // A root already ends in a separator: "C:\" and "x" give "C:\x", while "C:\a" and "x" give
  // "C:\a\x".
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + name;
}

// The subdirectories of a directory in name order; false when it cannot
// be opened.
bool subdirs(const char* dir, std::vector<std::string>* names) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(child_path(dir, "*").c_str(), &found);
  // Finding no entry is not a failure: an empty drive root has no "." or ".." and answers
  // ERROR_FILE_NOT_FOUND. Other errors mean that the directory could not be read.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const char* name = found.cFileName;
    // These two name the directory itself and its parent, and as nodes they would let the tree
    // unfold without end.
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names->emplace_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // The order in which the search returns names depends on the file system, so they are sorted,
  // ignoring case.
  std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
    return zel_stricmp(a.c_str(), b.c_str()) < 0;
  });
  return true;
}

bool node_count(const char* node, const char* device, const char* tree, intptr_t* count) {
  uifAttribute ask{kTreeNumChildren, reinterpret_cast<intptr_t>(count), 0};
  return uif_tree_node_inquire(device, tree, node, &ask, 1) == 0;
}

// The first selected node of the tree, or "" with the trace line.
std::string first_selected(const char* device, const char* tree, const char* failure) {
  char** names = nullptr;
  int32_t count = 0;
  // A failed inquiry is traced, while an empty selection is silent; both answer "", on which the
  // callbacks do nothing.
  if (uif_tree_get_selections(device, tree, &names, &count) != 0) {
    zs_trace(failure);
    return "";
  }
  return count > 0 && names != nullptr && names[0] != nullptr ? names[0] : "";
}

const char* device_of(uifCallbackInfo* info) {
  // An event without a component or device is taken to come from the path dialog.
  if (info != nullptr && info->component != nullptr && info->component->device != nullptr) {
    return info->component->device->name;
  }
  return kDialog;
}

void fill_drives(const char* device) {
  ZsDriveName* drives = nullptr;
  int index = 0;
  tree_init(&drives, &index);
  const int32_t n = drives == nullptr ? 0 : XAR_COUNT(&drives);
  std::vector<const ZelWchar*> entries;
  // The entries point into the drive array, so the array is freed only at the end of the function.
  for (int32_t i = 0; i < n; i++) entries.push_back(drives[i]);
  uif_option_menu_set_entries(device, "drive", n, index, entries.data(), nullptr, 0);
  if (n > 0) {
    char root[4 * 256];
    wstostr(root, drives[index]);
    // The root's node name is the drive text itself, which lets tree_expand_dir use a node name
    // directly as a directory path.
    if (uif_tree_node_add(device, kTree, root, drives[index], nullptr, nullptr, nullptr, 0) != 0) {
      zs_trace("zs_ask_path:  uif_tree_node_add failed\n");
    } else {
      tree_expand_dir(root, device, kTree);
    }
  }
  tree_free_drives(&drives);
}

void show_dialog() {
  const int made = zs_create_or_raise_dialog(kDialog, kDialog);
  // The callbacks are set on each showing, whether the dialog was just made or raised.
  uif_set_callback(kDialog, "ok", zs_path_ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kDialog, "cancel", zs_confirm_home_cb, nullptr, 0, nullptr, 0);
  hide_help(kDialog);
  uif_set_callback(kDialog, "selexist", zs_show_dbpaths, nullptr, 0, nullptr, 0);
  uif_set_callback(kDialog, "expand", tree_expand_branch_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kDialog, "collapse", tree_collapse_branch_cb, nullptr, 0, nullptr, 0);
  const uifAttribute activate{UIF_OPT_CALLBACK_REASON, UIF_REASON_ACTIVATE, 0};
  uif_set_callback(kDialog, kTree, tree_activate_cb, nullptr, 0, &activate, 1);
  uif_set_callback(kDialog, "drive", set_drive_cb, nullptr, 0, nullptr, 0);
  // The tree keeps what was unfolded for earlier actions.
  if (made) fill_drives(kDialog);
  uif_set_comp_visible(kDialog, "sellab", 1);
  uif_set_comp_visible(kDialog, "selexist", 1);
  ZsName* prev = nullptr;
  // The button is active only when at least one earlier installation passes the check. The list is
  // allocated even when it stays empty, so it is freed in both cases.
  uif_set_active(kDialog, "selexist", zs_get_prev_installs(&prev, current_action()));
  if (prev != nullptr) XAR_FREE(&prev);
  ZelWchar first[ZS_PATH_SIZE], second[ZS_PATH_SIZE];
  title_texts(first, second);
  set_wide(kDialog, "title0", first);
  set_wide(kDialog, "title1", second);
  char path[ZS_PATH_SIZE];
  // This must follow fill_drives, because unfolding the root writes the drive into the same
  // directory field.
  zs_get_default_path(path, 1);
  set_text(kDialog, "dirtree_dir", path);
  const bool offered = link_offered();
  for (const char* part : {"link", "linklab", "linkpath"}) uif_set_comp_visible(kDialog, part, offered ? 1 : 0);
  const SetupAction* a = current_action();
  // The link starts switched on when the action already has a command directory or the user is an
  // administrator.
  const bool on = offered && a != nullptr && (a->cmddir[0] != '\0' || is_admin());
  uif_toggle_set_state(kDialog, "link", on ? 1 : 0);
  // Called by hand after the state is set, so that the link field and its label match the toggle
  // from the start.
  zs_link_toggle_cb(nullptr, 0, nullptr);
  uif_set_callback(kDialog, "link", zs_link_toggle_cb, nullptr, 0, nullptr, 0);
}

// Drops the result of zs_path_done, giving the console navigation a plain function without
// arguments or result.
void txt_done() { zs_path_done(); }
void txt_back() { zs_confirm_home(); }

// The registry entries "<item>1" to "<item>n" that pass the check for the
// type, each once.
void read_installs(const char* item, int type, ZsName** list) {
  char counter[ZS_PATH_SIZE + 8];
  // For the item "install" the count is read from "num_installs" and the entries from "install1",
  // "install2" and so on.
  snprintf(counter, sizeof counter, "num_%ss", item);
  char value[ZS_PATH_SIZE];
  // A count that is missing, empty or not a number means no installations.
  if (!zs_reg_get(kRegKey, counter, value) || value[0] == '\0' || !zs_is_number(value, 0)) return;
  const long n = strtol(value, nullptr, 10);
  // The upper limit keeps a damaged count from causing an endless run of registry reads.
  for (long i = 1; i <= n && i <= 100000; i++) {
    char name[ZS_PATH_SIZE + 16];
    snprintf(name, sizeof name, "%s%ld", item, i);
    char entry[ZS_PATH_SIZE];
    // A gap in the numbering is passed over and does not end the search.
    if (!zs_reg_get(kRegKey, name, entry) || entry[0] == '\0') continue;
    ZelWchar message[ZS_PATH_SIZE];
    // The reason for a refusal is dropped; an entry that does not suit the type is just not
    // offered.
    if (!zs_check_instdir(entry, type, message)) continue;
    if (!list_has(list, entry)) append_name(list, entry);
  }
}

}  // namespace

// ---- Type rules ----

int zs_type_wants_new_dir(int type, int update) {
  // These types want a new directory whether or not the action is an update. The second list
  // applies to first installations only: type 0 gives 1 without update and 0 with it.
  if (in_list(type, {2, 4, 5, 6, 7, 8, 14, 15, 23, 58, 59})) return 1;
  return !update && in_list(type, {0, 12, 13, 19, 22, 26, 45, 46, 50, 53}) ? 1 : 0;
}

int zs_type_needs_existing_dir(int type, int update) {
  // The counterpart of zs_type_wants_new_dir: type 0 with update gives 1 here. A type for which
  // both functions answer 0, such as 43, may name either an existing or a new directory.
  if (in_list(type, {11, 17, 18, 20, 21, 52, 54, 55, 57, 60, 61, 63, 64})) return 1;
  return update && in_list(type, {0, 12, 13, 19, 22, 26, 45, 50, 53}) ? 1 : 0;
}

int zs_wants_new_dir() {
  const SetupAction* a = current_action();
  return a != nullptr ? zs_type_wants_new_dir(a->type, a->update) : 0;
}

int zs_needs_existing_dir() {
  const SetupAction* a = current_action();
  return a != nullptr ? zs_type_needs_existing_dir(a->type, a->update) : 0;
}

// ---- Checks ----

int zs_check_path(char* path, ZelWchar* message) {
  // The message is emptied first, so a refusal for a null path or a missing action leaves it
  // empty. The path buffer must be writable, because the checks below can replace its text by the
  // normalised form.
  if (message != nullptr) message[0] = 0;
  const SetupAction* a = current_action();
  if (path == nullptr || a == nullptr) return 0;
  if (!zs_platform_path_ok(path, message)) return 0;
  if (exists(path)) return check_existing_path(path, a->type, message);
  if (zs_needs_existing_dir()) {
    say(message, kMsgWantsExisting);
    return 0;
  }
  return check_new_path(path, message);
}

int zs_check_linkpath(char* path, const char* loadpoint, ZelWchar* message) {
  if (message != nullptr) message[0] = 0;
  if (path == nullptr) return 0;
  if (!zs_platform_path_ok(path, message)) return 0;
  // Unlike a load point, the link directory is not made on trial; it has to exist already.
  if (!exists(path)) {
    say(message, kMsgWantsExisting);
    return 0;
  }
  if (!zs_norm_dirpath(path)) {
    say(message, kMsgNotCanonical);
    return 0;
  }
  if (!zs_access(path, 2)) {
    say(message, kMsgLinkNotWritable);
    return 0;
  }
  char bin[ZS_PATH_SIZE];
  // The comparison is skipped when there is no load point or no bin directory can be found for it.
  if (loadpoint != nullptr && zs_get_bindir(loadpoint, bin)) {
    size_t n = strlen(bin);
    // A closing backslash would make "C:\zel\bin\" differ from "C:\zel\bin", and the bin directory
    // would pass as a link directory. Case is ignored because Windows file names do not depend on
    // it.
    if (n > 0 && bin[n - 1] == '\\') bin[n - 1] = '\0';
    if (zel_stricmp(bin, path) == 0) {
      say(message, kMsgLinkIsBin);
      return 0;
    }
  }
  return 1;
}

// ---- Earlier installations ----

void zs_get_install_item(char* out) {
  if (strcmp(zs_get_prodname(), "zelpdm") == 0) {
    zs_copy_text(out, ZS_PATH_SIZE, "pdm_install");
    return;
  }
  // The installations are counted under the main action type's item; a
  // product whose main action is not counted keeps the plain prefix.
  const int main_type = zs_get_prodnum();
  if (in_list(main_type, {0, 50, 53})) {
    zs_get_itemname(main_type, out);
  } else {
    zs_copy_text(out, ZS_PATH_SIZE, "install");
  }
}

int zs_get_prev_installs(ZsName** list, const SetupAction* action) {
  // On return the list exists even when the answer is 0, unless list itself was null. The caller
  // frees it with XAR_FREE; a list passed in again is emptied and reused.
  if (list == nullptr) return 0;
  if (*list == nullptr) {
    *list = static_cast<ZsName*>(xar_alloc(0, sizeof(ZsName), RELOC));
  } else {
    XAR_RESIZE(list, 0);
  }
  if (action == nullptr) return 0;
  const int t = action->type;
  const bool pdm = strcmp(zs_get_prodname(), "zelpdm") == 0;
  bool wanted;
  // Some types look for installations only when they update, others in either case: outside
  // zelpdm, type 50 without update finds nothing, while type 11 reads the registry regardless.
  if (!pdm) {
    wanted = (action->update && in_list(t, {50, 53, 0, 19, 22, 26})) ||
             in_list(t, {11, 49, 47, 54, 55, 60, 63});
  } else {
    wanted = (action->update && in_list(t, {12, 13, 45})) || in_list(t, {11, 49, 47, 52});
  }
  if (wanted) {
    char item[ZS_PATH_SIZE];
    zs_get_install_item(item);
    read_installs(item, t, list);
  }
  return XAR_COUNT(list) > 0 ? 1 : 0;
}

// ---- Defaults ----

void zs_set_lastpath(const char* path) { zs_copy_text(s_lastpath, ZS_PATH_SIZE, path != nullptr ? path : ""); }
const char* zs_get_lastpath() { return s_lastpath; }

const char* zs_get_strv_home_parent() {
  if (!s_strv_known) {
    // Set before the lookup, so that a missing or unusable variable is remembered too and not read
    // again until zs_path_reset.
    s_strv_known = true;
    s_strv_parent[0] = '\0';
    const char* home = env("STRV_HOME");
    if (home != nullptr) {
      std::string dir = home;
      while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
      const size_t cut = dir.find_last_of("\\/");
      if (cut != std::string::npos) {
        // A parent that is a root keeps its separator: "C:\strv" gives "C:\", while "C:\a\strv"
        // gives "C:\a". Plain "C:" would mean the current directory on that drive.
        dir.erase(cut == 0 || dir[cut - 1] == ':' ? cut + 1 : cut);
        zs_copy_text(s_strv_parent, ZS_PATH_SIZE, dir.c_str());
      }
    }
  }
  return s_strv_parent;
}

void zs_path_reset() {
  s_lastpath[0] = '\0';
  s_strv_parent[0] = '\0';
  s_strv_known = false;
}

// The action's own load point comes first, then the CD root in utility mode, then the last
// accepted path, each tried only while the result is empty. With no current action the result
// stays empty.
void zs_get_default_path(char* out, int warn) {
  out[0] = '\0';
  const SetupAction* a = current_action();
  if (a == nullptr) return;
  zs_copy_text(out, ZS_PATH_SIZE, a->loadpoint);
  if (out[0] == '\0' && zs_is_utility_mode()) zs_copy_text(out, ZS_PATH_SIZE, zs_get_cdroot());
  if (out[0] == '\0') zs_copy_text(out, ZS_PATH_SIZE, s_lastpath);
  // For these types the environment variable replaces whatever was found above, even the action's
  // own load point.
  if (in_list(a->type, {17, 18, 43})) {
    const char* lib = env("ZEL_LIBRARY_DIRECTORY");
    if (lib != nullptr) zs_copy_text(out, ZS_PATH_SIZE, lib);
  }
  if (in_list(a->type, {20, 21})) {
    const char* data = env("VLUX_DATA");
    if (data != nullptr) {
      zs_copy_text(out, ZS_PATH_SIZE, data);
    } else if (warn) {
      // The dialog asks for this warning; the console page passes 0 and simply shows the default
      // it has.
      errbox(kMsgNoVluxData);
    }
  }
  // Type 38 lies between the two ranges and is left out. The parent directory is a last resort,
  // used when nothing above gave a path.
  const bool strv_type = (a->type >= 26 && a->type <= 37) || (a->type >= 39 && a->type <= 42);
  if (strv_type && out[0] == '\0') zs_copy_text(out, ZS_PATH_SIZE, zs_get_strv_home_parent());
}

// ---- The step ----

int zs_ask_path() {
  if (current_action() == nullptr) return 0;
  if (!zs_is_gui()) {
    zs_txt_path();
    return 1;
  }
  // The dialog is only put up here; the answer comes later through zs_path_ok_cb, so 1 does not
  // mean that a path was chosen.
  show_dialog();
  return 1;
}

int zs_path_done() { return zs_ask_archlang(); }

void zs_link_toggle_cb(void*, intptr_t, uifCallbackInfo*) {
  const SetupAction* a = current_action();
  // The state is read from the toggle and the arguments are ignored, which is what lets
  // show_dialog call this with nulls.
  if (uif_toggle_get_state(kDialog, "link") == 1) {
    char dir[ZS_PATH_SIZE] = "";
    // The field is filled afresh each time the link is switched on, so text typed before it was
    // switched off is lost.
    if (a != nullptr) zs_copy_text(dir, ZS_PATH_SIZE, a->cmddir);
    if (dir[0] == '\0' && is_admin()) zs_copy_text(dir, ZS_PATH_SIZE, "/bin");
    set_text(kDialog, "linkpath", dir);
    uif_set_active(kDialog, "linklab", 1);
    uif_set_active(kDialog, "linkpath", 1);
  } else {
    set_text(kDialog, "linkpath", "");
    uif_set_active(kDialog, "linklab", 0);
    uif_set_active(kDialog, "linkpath", 0);
  }
}

void zs_path_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  SetupAction* a = current_action();
  if (a == nullptr) return;
  char path[ZS_PATH_SIZE];
  const std::string typed = wide_value(kDialog, "dirtree_dir");
  // A path that cannot be copied into the fixed buffer is reported like an empty field. The error
  // boxes keep the dialog open, so each refusal returns without storing the path.
  if (typed.empty() || !zs_copy_text(path, ZS_PATH_SIZE, typed.c_str())) {
    errbox(kMsgNoDir);
    return;
  }
  ZelWchar message[ZS_PATH_SIZE];
  if (!zs_check_path(path, message)) {
    zs_errbox(message);
    return;
  }
  ZsWizardHooks* hooks = zs_wizard_hooks();
  // The long-name test belongs to an optional hook; without one the path goes through.
  if (hooks->vol_longnames_ok != nullptr && !hooks->vol_longnames_ok(path)) {
    errbox(kMsgNoLongNames);
    return;
  }
  // Stored before the link is looked at, since zs_check_linkpath needs the load point to find its
  // bin directory. If the link is refused, the load point stays set until the next OK replaces it.
  accept_path(path);
  if (uif_toggle_get_state(kDialog, "link") != 1) {
    zs_path_done();
    return;
  }
  char link[ZS_PATH_SIZE];
  const std::string linked = wide_value(kDialog, "linkpath");
  if (linked.empty() || !zs_copy_text(link, ZS_PATH_SIZE, linked.c_str())) {
    errbox(kMsgNoDir);
    return;
  }
  if (!zs_check_linkpath(link, a->loadpoint, message)) {
    zs_errbox(message);
    return;
  }
  zs_copy_text(a->cmddir, ZS_PATH_SIZE, link);
  zs_path_done();
}

void zs_show_dbpaths(void*, intptr_t, uifCallbackInfo*) {
  ZsName* list = nullptr;
  if (!zs_get_prev_installs(&list, current_action())) {
    // The list was allocated even though it holds nothing.
    if (list != nullptr) XAR_FREE(&list);
    ZelWchar text[ZS_PATH_SIZE];
    zs_msgtext(text, kMsgNoPrevInstalls);
    zs_msgbox(kTitleInstalls, ZS_BOX_MESSAGE, text, zs_noop_cb, nullptr);
    return;
  }
  uif_create_blocking_popup(kDbDialog, kDbDialog, nullptr, 0);
  uif_set_callback(kDbDialog, "ok", zs_dbpaths_ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kDbDialog, "cancel", zs_noop_cb, nullptr, 0, nullptr, 0);
  hide_help(kDbDialog);
  uif_set_selection_policy(kDbDialog, "tab", 0);
  const int32_t n = XAR_COUNT(&list);
  // The outer vector gets its full size at once and each text is sized before its address is
  // taken, so the pointers stay valid until the table call below.
  std::vector<std::vector<ZelWchar>> texts(static_cast<size_t>(n));
  std::vector<ZelWchar*> pointers;
  for (int32_t i = 0; i < n; i++) {
    texts[static_cast<size_t>(i)].resize(ZS_PATH_SIZE * 2);
    strtows(texts[static_cast<size_t>(i)].data(), list[i]);
    pointers.push_back(texts[static_cast<size_t>(i)].data());
  }
  uif_set_text_items(kDbDialog, "tab", n, pointers.data(), nullptr, 0);
  // The table was given the wide copies, so the narrow list is no longer needed.
  XAR_FREE(&list);
}

void zs_dbpaths_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  uifCellIndex* cells = nullptr;
  // An empty selection answers -1.
  if (uif_table_get_selected_cells(kDbDialog, "tab", &cells) != 1 || cells == nullptr) return;
  ZelWchar* value = nullptr;
  if (uif_table_query_value(kDbDialog, "tab", cells[0].row, 0, &value) != 0 || value == nullptr) return;
  // Only fills the directory field; the path is checked when OK is pressed in the path dialog.
  set_wide(kDialog, "dirtree_dir", value);
}

// ---- Console page ----

void zs_txt_path() {
  SetupAction* a = current_action();
  if (a == nullptr) return;
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtTitle);
  zs_txt_title(text, 1, 1);
  ZelWchar first[ZS_PATH_SIZE], second[ZS_PATH_SIZE];
  title_texts(first, second);
  // Room for both texts, the line break and the ending zero.
  ZelWchar prompt[2 * ZS_PATH_SIZE + 2];
  zel_wstrcpy(prompt, first);
  if (a->type != 11) {
    const ZelWchar newline[] = {'\n', 0};
    zel_wstrcat(prompt, newline);
    zel_wstrcat(prompt, second);
  }
  char def[ZS_PATH_SIZE];
  zs_get_default_path(def, 0);
  char path[ZS_PATH_SIZE];
  ZelWchar message[ZS_PATH_SIZE];
  // Repeats until a path is accepted, printing the reason after each refusal and offering the same
  // default again.
  for (;;) {
    zs_txt_getstr(prompt, 1, def, path);
    if (zs_check_path(path, message)) break;
    zel_printf("%ws\n", message);
  }
  accept_path(path);
  zs_txt_navigate(txt_done, zs_txt_path, txt_back, "path", 0);
}

// ---- Directory tree ----

int tree_init(ZsDriveName** drives, int* index) {
  // The array is made or emptied before the drives are read, so on a later failure the caller
  // still has an empty list to free and index 0.
  if (drives == nullptr) return 0;
  if (*drives == nullptr) {
    *drives = static_cast<ZsDriveName*>(xar_alloc(0, sizeof(ZsDriveName), RELOC));
  } else {
    XAR_RESIZE(drives, 0);
  }
  if (index != nullptr) *index = 0;
  char buffer[256];
  const DWORD length = GetLogicalDriveStringsA(sizeof buffer, buffer);
  // A result as large as the buffer or larger is the size that would be needed, and the buffer
  // then holds no usable list.
  if (length == 0 || length >= sizeof buffer) {
    zs_trace("tree_init:  can't get list of drives from GetLogicalDriveStrings\n");
    return 0;
  }
  bool chosen = false;
  // The buffer holds strings one after another, with an empty one at the end. For "C:\" the step
  // is 3 + 1 characters, to the start of the next drive.
  for (const char* p = buffer; *p != '\0'; p += strlen(p) + 1) {
    ZsDriveName name = {};
    strtows(name, p);
    xar_alloc_or_append(drives, 1, sizeof(ZsDriveName), RELOC, name);
    // Clearing bit 0x20 makes an ASCII letter upper case: 'c' is 0x63 and becomes 0x43, 'C'.
    const char letter = static_cast<char>(*p & ~0x20);
    // The first drive from C on is preselected, passing over A and B. If there is none, the index
    // stays at the first entry.
    if (!chosen && letter >= 'C' && index != nullptr) {
      *index = XAR_COUNT(drives) - 1;
      chosen = true;
    }
  }
  return 1;
}

void tree_free_drives(ZsDriveName** drives) {
  if (drives != nullptr && *drives != nullptr) XAR_FREE(drives);
}

void tree_print_drives(ZsDriveName* drives) {
  const int32_t n = drives == nullptr ? 0 : XAR_COUNT(&drives);
  zel_printf("Count is %d\n", n);
  for (int32_t i = 0; i < n; i++) zel_printf("%d %ws\n", i, drives[i]);
}

int tree_set_dir_value(const char* path, const char* device, const char* tree) {
  char field[ZS_PATH_SIZE];
  // The field is named after the tree: "dirtree" gives "dirtree_dir", the field that zs_path_ok_cb
  // reads.
  snprintf(field, sizeof field, "%s_dir", tree);
  set_text(device, field, path);
  return 1;
}

int tree_expand_dir(const char* node, const char* device, const char* tree) {
  // Done before anything can fail, so a directory that cannot be opened still appears in the
  // field.
  tree_set_dir_value(node, device, tree);
  intptr_t count = 0;
  char line[ZS_PATH_SIZE + 64];
  if (!node_count(node, device, tree, &count)) {
    snprintf(line, sizeof line, "uif_tree_node_inquire failed for %s\n", node);
    zs_trace(line);
    return 0;
  }
  // A filled node is not read again. tree_collapse_dir deletes the children, so the next unfolding
  // after it takes the names from the disk afresh.
  if (count >= 1) return 1;  // filled before
  std::vector<std::string> names;
  if (!subdirs(node, &names)) {
    snprintf(line, sizeof line, "Failed to open directory %s, check permissions.\n", node);
    zs_trace(line);
    return 0;
  }
  for (const std::string& name : names) {
    const std::string path = child_path(node, name.c_str());
    ZelWchar label[ZS_PATH_SIZE];
    // A path too long for the setup's buffers could not be used as a load point, so it gets no
    // node.
    if (path.size() >= ZS_PATH_SIZE || name.size() >= ZS_PATH_SIZE) continue;
    strtows(label, name.c_str());
    // The node's name is the full path and its label the last part, so a selected node can be used
    // as a directory at once. A failed node is traced and the others are still added.
    if (uif_tree_node_add(device, tree, path.c_str(), label, node, nullptr, nullptr, 0) != 0) {
      snprintf(line, sizeof line, "uif_tree_node_add failed to add %s\n", path.c_str());
      zs_trace(line);
    }
  }
  if (uif_tree_node_expand(device, tree, node, 0) != 0) {
    zs_trace("uif_tree_node_expand failed\n");
    return 0;
  }
  return 1;
}

int tree_collapse_dir(const char* node, const char* device, const char* tree) {
  tree_set_dir_value(node, device, tree);
  intptr_t count = 0;
  intptr_t children = 0;
  uifAttribute ask[] = {{kTreeNumChildren, reinterpret_cast<intptr_t>(&count), 0},
                        {kTreeChildren, reinterpret_cast<intptr_t>(&children), 0}};
  if (uif_tree_node_inquire(device, tree, node, ask, 2) != 0) {
    zs_trace("uif_tree_node_inquire failed\n");
    return 0;
  }
  // The names are copied first: the answer goes with the next inquire.
  std::vector<std::string> names;
  const auto* list = reinterpret_cast<char* const*>(children);
  // Both the count and a null entry end the walk, and a missing list gives no names.
  for (intptr_t i = 0; list != nullptr && i < count && list[i] != nullptr; i++) names.emplace_back(list[i]);
  int result = 1;
  if (uif_tree_node_collapse(device, tree, node) != 0) {
    zs_trace("uif_tree_node_collapse failed\n");
    // A failed collapse does not stop the deletions below, since children left behind would keep
    // tree_expand_dir from reading the directory again. The result is 0 if any of the calls
    // failed.
    result = 0;
  }
  for (const std::string& name : names) {
    if (uif_tree_node_delete(device, tree, name.c_str()) != 0) {
      zs_trace("uif_tree_node_delete failed\n");
      result = 0;
    }
  }
  return result;
}

void tree_expand_branch_cb(void*, intptr_t, uifCallbackInfo* info) {
  const char* device = device_of(info);
  const std::string node =
      first_selected(device, kTree, "tree_expand_branch_cb:  uif_tree_get_selections failed\n");
  if (!node.empty()) tree_expand_dir(node.c_str(), device, kTree);
}

void tree_collapse_branch_cb(void*, intptr_t, uifCallbackInfo* info) {
  const char* device = device_of(info);
  const std::string node =
      first_selected(device, kTree, "tree_collapse_branch_cb:  uif_tree_get_selections failed\n");
  if (!node.empty()) tree_collapse_dir(node.c_str(), device, kTree);
}

void tree_activate_cb(void*, intptr_t, uifCallbackInfo* info) {
  const char* device = device_of(info);
  const std::string node = first_selected(device, kTree, "uif_tree_get_selections failed\n");
  if (node.empty()) return;
  intptr_t expanded = 0;
  uifAttribute ask{kTreeExpanded, reinterpret_cast<intptr_t>(&expanded), 0};
  if (uif_tree_node_inquire(device, kTree, node.c_str(), &ask, 1) != 0) {
    zs_trace("uif_tree_node_inquire failed\n");
    return;
  }
  // Activating a node switches its state. A directory without subdirectories has nothing to
  // unfold, and tree_expand_dir then searches it again.
  if (expanded) {
    tree_collapse_dir(node.c_str(), device, kTree);
  } else {
    tree_expand_dir(node.c_str(), device, kTree);
  }
}

void set_drive_cb(void*, intptr_t, uifCallbackInfo* info) {
  const char* device = device_of(info);
  const ZelWchar* chosen = nullptr;
  // Without a readable choice the tree stays on its present drive.
  if (uif_option_menu_get_selection(device, "drive", nullptr, &chosen) != 0 || chosen == nullptr) return;
  char drive[4 * 256];
  wstostr(drive, chosen);
  tree_set_drive(drive, device, kTree);
}

int tree_set_drive(const char* drive, const char* device, const char* tree) {
  intptr_t root_word = 0;
  uifAttribute ask{kTreeRootNode, reinterpret_cast<intptr_t>(&root_word), 0};
  std::string root;
  if (uif_tree_inquire(device, tree, &ask, 1) == 0 && root_word != 0) {
    // Copied at once, because the name is still needed for the collapse and delete calls below.
    root = reinterpret_cast<const char*>(root_word);
  }
  // Choosing the drive already shown keeps the unfolded branches; the comparison ignores case, so
  // "c:\" equals "C:\".
  if (!root.empty() && zel_stricmp(root.c_str(), drive) == 0) return 1;
  if (!root.empty()) {
    // Failures in removing the old root are traced but do not keep the new drive from being added.
    if (uif_tree_node_collapse(device, tree, root.c_str()) != 0) {
      zs_trace("set_drive_cb:  uif_tree_node_collapse failed\n");
    }
    if (uif_tree_node_delete(device, tree, root.c_str()) != 0) {
      zs_trace("set_drive_cb:  uif_tree_node_delete failed\n");
    }
  }
  ZelWchar label[256];
  strtows(label, drive);
  uifAttribute attributes[] = {{kTreeNewRoot, 1, 0}};
  if (uif_tree_node_add(device, tree, drive, label, nullptr, nullptr, attributes, 1) != 0) {
    zs_trace("set_drive_cb:  uif_tree_node_add failed\n");
    return 0;
  }
  // Also puts the new drive into the directory field, and its result becomes the answer of this
  // call.
  return tree_expand_dir(drive, device, tree);
}
