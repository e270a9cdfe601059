// The remote batch server step: the form filled from the existing
// rbm_startup.bat and the flagship start-up scripts of the load point, its
// OK checks with their messages, and the console page, which the step does
// not have.
#include "setup/config/zsrbmdlg.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/diag.h"
#include "foundation/print.h"
#include "foundation/xarray.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zscmdtype.h"
#include "setup/config/zsdlgutil.h"
#include "setup/zsfile.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zsqueue.h"
#include "setup/zsstate.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"

namespace {

constexpr const char* kDlg = "rbmcfg";
constexpr const char* kScript = "rbm_startup";

enum {
  kMsgNoDir = 401,
  kMsgDirCannotMake = 402,
  kMsgNoStart = 1601,
  kMsgNumEmpty = 1602,
  kMsgTimeoutEmpty = 1604,
  kMsgRpcEmpty = 1606,
};

const char* loadpoint() {
  SetupState* s = zs_get_state();
  return s->actions != nullptr && XAR_COUNT(&s->actions) > 0 ? s->actions[0].loadpoint : "";
}

std::string narrow(const ZelWchar* text) {
  char out[ZS_PATH_SIZE];
  zs_strip_newline(text, out);
  return out;
}

// The value of the field's leading decimal digits, capped so that a long
// run of digits cannot wrap; 0 when there are none.
int leading_number(const char* text) {
  long long v = 0;
  for (const char* p = text; isdigit(static_cast<unsigned char>(*p)); p++) {
    v = v * 10 + (*p - '0');
    if (v > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(v);
}

void put_text(const char* name, const std::string& text) { zs_dlg_put_text(kDlg, name, text.c_str()); }

std::string default_rundir() { return std::string(loadpoint()) + "\\rbm_rundir"; }

// The flagship start-up scripts of the load point's bin directory.
std::vector<std::string> start_commands() {
  ZsName* names = nullptr;
  zs_find_cmds_bytype(loadpoint(), &names, 800);
  std::vector<std::string> out;
  for (int32_t i = 0; names != nullptr && i < XAR_COUNT(&names); i++) out.emplace_back(names[i]);
  if (names != nullptr) XAR_FREE(&names);
  return out;
}

std::string script_value(const char* name, const std::string& fallback) {
  char out[ZS_PATH_SIZE] = "";
  zs_get_cmdvar(loadpoint(), kScript, name, out);
  return out[0] != '\0' ? out : fallback;
}

// One number field's check: 0 stored, else the message number.
int number_field(const char* name, int empty_msg, int* out) {
  char text[ZS_PATH_SIZE];
  if (!zs_dlg_read_field(kDlg, name, text)) return empty_msg + 1;
  if (text[0] == '\0') return empty_msg;
  const int v = leading_number(text);
  if (v <= 0) return empty_msg + 1;
  *out = v;
  return 0;
}

// The run directory's check: 0 stored, else the message number. The
// default is made by the script writer; another is made now unless it is
// there already (an existing directory of the user's is taken).
int rundir_field(RbmInfo* rbm) {
  char dir[ZS_PATH_SIZE];
  if (!zs_dlg_read_field(kDlg, "rbmrundir", dir)) return kMsgDirCannotMake;
  if (dir[0] == '\0') return kMsgNoDir;
  if (dir != default_rundir() && !zs_access(dir, 0) && !zs_make_dir(dir)) return kMsgDirCannotMake;
  zs_copy_text(rbm->rundir, ZS_PATH_SIZE, dir);
  return 0;
}

void ok_cb(void*, intptr_t, uifCallbackInfo*) {
  RbmInfo* rbm = &zs_get_state()->rbm;
  const ZelWchar* chosen = nullptr;
  // The server cannot run without a start command.
  if (uif_option_menu_get_selection(kDlg, "zelvancmd", nullptr, &chosen) != 0 || chosen == nullptr ||
      chosen[0] == 0) {
    return zs_dlg_error_box_title(kMsgNoStart);
  }
  char cmdfile[ZS_PATH_SIZE];
  if (!zs_get_cmdfile(loadpoint(), narrow(chosen).c_str(), cmdfile)) return zs_dlg_error_box_title(kMsgNoStart);
  zs_copy_text(rbm->cmdfile, ZS_PATH_SIZE, cmdfile);
  int refused = number_field("numzelv", kMsgNumEmpty, &rbm->numzelv);
  if (refused == 0) refused = number_field("timeout", kMsgTimeoutEmpty, &rbm->timeout);
  if (refused == 0) refused = number_field("rpcnum", kMsgRpcEmpty, &rbm->rpcnum);
  if (refused == 0) refused = rundir_field(rbm);
  if (refused != 0) return zs_dlg_error_box_title(refused);
  zs_add_action(55, 0);
  process_dialogs();
}

}  // namespace

int zs_proc_rbmcfg() {
  if (!zs_is_gui()) {
    zel_printf("\n\nERROR:  text based install of Remote Toolpath Computation Server \nnot supported for beta.\n\n");
    zel_exit(0);
  }
  zs_create_or_raise_dialog(kDlg, kDlg);
  uif_set_callback(kDlg, "ok", ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kDlg, "cancel", zs_go_home_cb, nullptr, 0, nullptr, 0);
  uif_set_active(kDlg, "pshelp", 0);
  uif_set_comp_visible(kDlg, "pshelp", 0);
  const std::string current = script_value("ZELRB_ZELV_START", "");
  const std::vector<std::string> commands = start_commands();
  std::vector<std::u16string> texts;
  int sel = 0;
  for (size_t i = 0; i < commands.size(); i++) {
    texts.emplace_back(commands[i].begin(), commands[i].end());
    char path[ZS_PATH_SIZE];
    if (zs_get_cmdfile(loadpoint(), commands[i].c_str(), path) && current == path) sel = static_cast<int>(i);
  }
  std::vector<const ZelWchar*> pointers;
  for (auto& t : texts) pointers.push_back(t.c_str());
  uif_option_menu_set_entries(kDlg, "zelvancmd", static_cast<int32_t>(pointers.size()), sel, pointers.data(),
                              nullptr, 0);
  put_text("numzelv", script_value("ZELRB_NUM_BATCHZELVS", "1"));
  put_text("timeout", script_value("ZELRB_HK_TIMEOUT", "60"));
  put_text("rpcnum", script_value("ZELRB_RPCNUM", "399927"));
  put_text("rbmrundir", script_value("ZELRB_RUNDIR", default_rundir()));
  return 1;
}
