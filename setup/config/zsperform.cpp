// The perform step and its result: the configure dispatcher (one table of
// action types), the whole run's result, the post-install script with its
// path one quoted word, and the result's messages.
#include "setup/config/zsperform.h"

#include <cstdio>
#include <cstring>

#include "foundation/xarray.h"
#include "platform/cmdquote.h"
#include "setup/config/zscfgproduct.h"
#include "setup/config/zshelpcfg.h"
#include "setup/config/zslibcmp.h"
#include "setup/config/zspdmfile.h"
#include "setup/config/zsrbm.h"
#include "setup/config/zsservlist.h"
#include "setup/config/zsupdate.h"
#include "setup/config/zsutilcmd.h"
#include "setup/config/zswpub.h"
#include "setup/zsactsumdlg.h"
#include "setup/zsboxhook.h"
#include "setup/zscdcopy.h"
#include "setup/zsfile.h"
#include "setup/zsmain.h"
#include "setup/zsperm.h"
#include "setup/zsportmap.h"
#include "setup/zspriv.h"
#include "setup/zsprogman.h"
#include "setup/zstables.h"
#include "setup/zsuif.h"
#include "setup/zswdhook.h"
#include "setup/zswin95.h"

namespace {

// Runs an installation's perform pass and reports how it ended. zs_perform drives the rest in a
// fixed order: update directories are opened, the CD sections copied, permissions set, the actions
// configured and the result shown. These steps walk the action list of the shared setup state by
// index. The outcome is kept in s_result, since zs_perform itself answers 1 either way. Messages
// gather in the end-of-run list, which zs_show_result reads only after the post-install script has
// had its chance to add one.
int s_result = 0;
ZsShownResult s_shown;

int count_actions() { return XAR_COUNT(&zs_get_state()->actions); }
SetupAction* action_at(int i) { return &zs_get_state()->actions[i]; }

bool is_one_of(int type, std::initializer_list<int> types) {
  for (int t : types) {
    if (t == type) return true;
  }
  return false;
}

// The load point, or the library directory below it for the library types.
bool action_dir(const SetupAction* a, char* out) {
  const char* sub = a->type == 20 ? "graphic-library/" : a->type == 21 ? "primitives/"
                    : a->type == 64 ? "vlux-library/" : nullptr;
  if (sub == nullptr) return zs_copy_text(out, ZS_PATH_SIZE, a->loadpoint) != 0;
  return zs_join_path(a->loadpoint, sub, out) != 0;
}

void add_message(int number, const char* arg = "") {
  ZsWideLine text = {};
  zs_msgtext(text, number, arg);
  zs_add_endmsg(text);
}

// The comparison is exact and case-sensitive, so "Japanese" would not match "japanese".
bool has_language(const SetupAction* a, const char* lang) {
  for (int32_t i = 0; i < XAR_COUNT(&a->langs); i++) {
    if (strcmp(a->langs[i], lang) == 0) return true;
  }
  return false;
}

// Applies the modes in layers, a later call overriding an earlier one on the same tree: a demo
// from a tarfile is first set to 0555 and then to 0755. Library types get 0755 on their own
// subdirectory only. The answer is that of the install registration, which zs_set_perms does not
// look at.
int set_perms_of(const SetupAction* a) {
  const char* media = zs_get_cdinfo()->media;
  const char* title = zs_get_prodtitle();
  char dir[ZS_PATH_SIZE];
  if (strcmp(media, "tarfile") == 0 && !is_one_of(a->type, {20, 64, 21})) {
    zs_recur_chmod_working(a->loadpoint, 0555);
  }
  if (strcmp(title, "Zel/LIBRARY") == 0) {
    const std::string sub = std::string(zs_get_prodname()) + "/";
    if (zs_join_path(a->loadpoint, sub.c_str(), dir)) zs_recur_chmod_working(dir, 0555);
  }
  if (strcmp(title, "Zel/DEMO") == 0 || strcmp(title, "Zel/VANTEL Training Files") == 0) {
    zs_recur_chmod_working(a->loadpoint, 0755);
  }
  if (is_one_of(a->type, {20, 64, 21}) && action_dir(a, dir)) zs_recur_chmod_working(dir, 0755);
  return zs_register_install(a, zs_get_actrow(a->type));
}

// KVX_PI_ARCHLIST, KVX_PI_LOADPOINT and KVX_PI_ACTION for the script.
void set_postinst_env() {
  // Architectures and load point come from the first action alone, the types from the whole list:
  // types 0 and 63 give "0 63 ", with a blank after the last one too. The list must not be empty,
  // which zs_run_postinst checks before it calls.
  const SetupAction* first = action_at(0);
  std::string archs, types;
  for (int32_t i = 0; i < XAR_COUNT(&first->archs); i++) archs += std::string(first->archs[i]) + " ";
  for (int i = 0; i < count_actions(); i++) types += std::to_string(action_at(i)->type) + " ";
  zs_putenv("KVX_PI_ARCHLIST", archs.c_str());
  zs_putenv("KVX_PI_LOADPOINT", first->loadpoint);
  zs_putenv("KVX_PI_ACTION", types.c_str());
}

// Copies at most ZS_PATH_SIZE - 1 characters into a zeroed line, so the text is terminated even
// when the source is longer. The output buffer leaves four bytes for each wide character.
std::string narrow(const ZelWchar* text) {
  std::vector<char> out(4 * ZS_PATH_SIZE + 4);
  ZelWchar line[ZS_PATH_SIZE] = {};
  for (int i = 0; i < ZS_PATH_SIZE - 1 && text[i] != 0; i++) line[i] = text[i];
  wstostr(out.data(), line);
  return out.data();
}

}  // namespace

int zs_recur_chmod_working(const char* path, int mode) {
  // A path that does not exist counts as done, and leaving before zs_wd_init keeps the dialog's
  // opening and removal paired.
  if (!zs_access(path, 0)) return 1;
  const uifAttribute options[] = {{ZS_WD_OPT_CANCEL, 0, 0}, {ZS_WD_OPT_GAUGE, 0, 0},
                                  {ZS_WD_OPT_COLUMNS, 25, 0}};
  zs_wd_init("Set Perms", options, 3);
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, 551);
  // A dialog that cannot be shown is only traced; the permissions are changed all the same.
  if (!zs_wd_update("Set Perms", text, 0, 0)) {
    zs_trace("ERROR:  zs_recur_chmod_working() - clock not up\n");
  }
  zs_recur_chmod(path, mode, zs_get_uid(), zs_get_gid());
  zs_wd_remove("Set Perms");
  return 1;
}

int zs_open_update_dirs() {
  for (int i = 0; i < count_actions(); i++) {
    const SetupAction* a = action_at(i);
    char dir[ZS_PATH_SIZE];
    // Web publishing's load point is the web server's document root, the
    // user's own tree: its step opens only the architecture tree it copied.
    if (is_one_of(a->type, {16, 62, 18, 61}) || !a->update || !action_dir(a, dir)) continue;
    zs_recur_chmod_working(dir, 0755);
  }
  return 1;
}

// The two parts have separate conditions: modes and registration need at least one section, while
// the utility commands depend only on bincmds in the type's table row. An action without sections
// can therefore still get its commands.
int zs_set_perms() {
  for (int i = 0; i < count_actions(); i++) {
    const SetupAction* a = action_at(i);
    if (is_one_of(a->type, {16, 62, 57, 18})) continue;
    if (XAR_COUNT(&a->sections) > 0) set_perms_of(a);
    const ActionTypeRow* row = zs_get_actrow(a->type);
    if (row != nullptr && row->bincmds) zs_make_utilcmds(a);
  }
  return 1;
}

int zs_cfg_servlist(const SetupAction* action) {
  return zs_write_servlist(action->loadpoint, zs_get_servlist_file());
}

namespace {

// The configure step of the action's type.
int configure_step(const SetupAction* a) {
  const int t = a->type;
  if (is_one_of(t, {0, 12, 13, 19, 22, 26, 45, 50, 52})) return zs_cfg_product(a);
  switch (t) {
    case 53: {
      const int product = zs_cfg_product(a);
      return zs_replace_ctl3d() && product;
    }
    case 11: {
      int done = zs_cfg_clisetup(a);
      if (strcmp(zs_get_prodname(), "zelpdm") == 0) done = zs_cfg_servlist(a) && done;
      return done;
    }
    case 16:
    case 62: return zs_cfg_docs(a);
    case 17: zs_chmod(a->loadpoint, 0755); return 1;
    case 18: return zs_cfg_libcomp(a);
    case 43: return zs_cfg_libctg(a);
    case 47: return zs_cfg_rmportmap(a);
    case 49: return zs_cfg_portmap(a);
    case 54: return zs_cfg_ole(a);
    case 55: return zs_cfg_rbm(a);
    case 60: return zs_cfg_appmgr(a);
    case 61: return zs_cfg_wpub(a);
    // The test reads the position set by zs_set_action_pos, not the action passed in, so the
    // position must already stand on this action. A product outside the main type table writes
    // nothing and still answers 1.
    case 63: return zs_is_main_action() ? zs_write_helpcfg(a->loadpoint) : 1;
    // A type without a step of its own counts as configured.
    default: return 1;
  }
}

}  // namespace

// An update's restore and new scripts, then the step of its type; every
// part runs, and the answer is 1 only when each answered 1.
int zs_configure_action(const SetupAction* a) {
  int updated = 1;
  if (a->update) {
    updated = restore_saved_files(a->type, a->loadpoint);
    // The call stands left of && so that it runs even after a failed restore: a restore of 0 and
    // new scripts of 1 leave 0. Swapping the operands would skip the call.
    updated = zs_mk_newcmds(a) && updated;
  }
  return configure_step(a) && updated;
}

// One failed action sets the answer to 0 but does not stop the loop. An empty list answers 1.
int zs_configure_all() {
  int all = 1;
  for (int i = 0; i < count_actions(); i++) {
    zs_set_action_pos(i);
    if (!zs_configure_action(action_at(i))) all = 0;
  }
  return all;
}

int zs_get_perform_result() { return s_result; }

int zs_run_postinst() {
  if (count_actions() == 0) return 1;
  char path[ZS_PATH_SIZE];
  // A path that cannot be built is treated like a missing script, not as a failure.
  if (!zs_join_path(action_at(0)->loadpoint, "install/nt/post_inst.bat", path)) return 1;
  if (!zs_access(path, 1)) return 1;  // no script: nothing to run
  set_postinst_env();
  std::string command;
  bat_append_word(&command, path, false);
  if (zs_run_envbat(command.c_str()) == 0) return 1;
  add_message(957, path);
  return 0;
}

int zs_result_text(int result, ZelWchar* text) {
  bool install = false, other = false;
  for (int i = 0; i < count_actions(); i++) {
    const ActionTypeRow* row = zs_get_actrow(action_at(i)->type);
    if (row == nullptr) continue;
    if (row->kind == 501) install = true;
    if (row->kind == 502) other = true;
  }
  // Rows of kind 501 and 502 together give 951, 501 alone gives 952, and everything else,
  // including no known row at all, gives 953.
  const int kind = install && other ? 951 : install ? 952 : 953;
  ZelWchar status[ZS_PATH_SIZE];
  zs_msgtext(status, result ? 954 : 955);
  text[0] = 0;
  message_translate(text, ZS_PATH_SIZE, kind, status);
  // The text is complete by now, so a failing script shows up as message 957 and not in the title.
  // Each call of this function runs the script again.
  zs_run_postinst();
  return 1;
}

int zs_show_result() {
  ZelWchar title[ZS_PATH_SIZE];
  // This must come before the message list is read, because the script it runs may add to that
  // list.
  zs_result_text(s_result, title);
  s_shown = ZsShownResult{};
  s_shown.title = narrow(title);
  EndMessages* list = zs_get_endmsgs();
  for (int32_t i = 0; list->lines != nullptr && i < XAR_COUNT(&list->lines); i++) {
    s_shown.messages.push_back(narrow(list->lines[i]));
  }
  // In graphical mode the result dialog shows it; otherwise the console.
  if (zs_show_result_dlg(title)) return 1;
  ZelWchar form[ZS_PATH_SIZE];
  zs_msgtext(form, 950);
  printf("%s\n%s\n", narrow(form).c_str(), s_shown.title.c_str());
  if (!s_shown.messages.empty()) {
    ZelWchar heading[ZS_PATH_SIZE];
    zs_msgtext(heading, 5600);
    printf("%s\n", narrow(heading).c_str());
    for (const std::string& line : s_shown.messages) printf("%s\n", line.c_str());
  }
  fflush(stdout);
  return 1;
}

const ZsShownResult* zs_get_shown_result() { return &s_shown; }

int zs_perform() {
  // The end-of-run list was emptied when this pass started; what the
  // reading of an existing installation added stays first.
  zs_open_update_dirs();
  // A failed copy skips permissions and configuration, but the result is still shown, with 0
  // stored first because zs_show_result reads it.
  if (!zs_cdload()) {
    zs_update_copy_failed();
    s_result = 0;
    zs_show_result();
    return 1;
  }
  zs_set_perms();
  s_result = zs_configure_all();
  // The first action alone decides about the extra messages and the Program Manager items; it is
  // null when there are no actions.
  const SetupAction* first = count_actions() > 0 ? action_at(0) : nullptr;
  if (s_result == 1 && first != nullptr && first->type == 62 && has_language(first, "japanese")) {
    add_message(491);
  }
  if (s_result == 1 && first != nullptr && first->type == 0) {
    for (int m = 480; m <= 489; m++) add_message(m);
  }
  zs_show_result();
  if (s_result == 1 && first != nullptr && (first->type == 50 || first->type == 57)) {
    zs_add_progman_items(first->type);
  }
  return 1;
}
