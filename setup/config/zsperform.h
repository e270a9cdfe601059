// The perform step: update directories opened, the CD sections copied,
// permissions and the per-action system step, the configure step of every
// action, the result with the post-install script, and the Program Manager
// items.
#pragma once
#include <string>
#include <vector>

#include "foundation/wtext.h"
#include "setup/zsstate.h"

int zs_perform();
int zs_open_update_dirs();
int zs_set_perms();
// 1 only when the configure step of every action answered 1 (each runs).
int zs_configure_all();
int zs_configure_action(const SetupAction* action);
int zs_cfg_servlist(const SetupAction* action);
// The perform result of the last run (1 or 0).
int zs_get_perform_result();

// The result text into `text` (256 wide characters); runs the post-install
// script and adds its failure to the end-of-run messages.
int zs_result_text(int result, ZelWchar* text);
// The post-install script of the first action's load point: 1 when it ran
// and ended with 0, or there is none; 0 (message 957 added) otherwise.
int zs_run_postinst();
// Shows the result: its text, then the end-of-run messages.
int zs_show_result();
// What the last zs_show_result showed, for tests.
struct ZsShownResult {
  std::string title;
  std::vector<std::string> messages;
};
const ZsShownResult* zs_get_shown_result();

// A tree's permissions with the working dialog "Set Perms" shown; 1.
int zs_recur_chmod_working(const char* path, int mode);

// Configure steps of other modules that the table calls (zsdocs.h,
// zsole.h, zsappmenu.h). The product step is in zscfgproduct.h.
int zs_cfg_docs(const SetupAction* action);
int zs_cfg_ole(const SetupAction* action);
int zs_cfg_appmgr(const SetupAction* action);
// The position of the current action in the actions' loop (-1 before the
// first); the configure loop moves it too.
void zs_set_action_pos(int index);
int zs_get_action_pos();
// 1 when the current action's type is the product's main type or 63.
int zs_is_main_action();
