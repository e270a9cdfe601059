// The user interface's start and the wizard's first dialogs: the kind of
// installation, the install type, the custom software, the configuration
// menu and the stand-alone or module choice, with the pattern every dialog
// follows (create or raise, enter the event loop once, go back home) and
// the collected-messages dialog.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "setup/zstxt.h"
#include "uif/uifsrc/uif.h"

// Makes `window` the current dialog; raises it and answers 0 when it was
// made before, else creates it from `resource` maximised in the main frame
// and answers 1.
int zs_create_or_raise_dialog(const char* window, const char* resource);
// The first call makes `dialog` the home dialog and enters the event loop;
// later calls answer 1 at once.
int zs_start_event_loop(const char* dialog);
// The console twin: the first page given becomes the home page.
int zs_txt_set_home(ZsTxtAction page);
void zs_set_curdialog(const char* name);
const char* zs_get_curdialog();
const char* zs_get_homedialog();

// Empties the installation state and goes back to the first dialog; 1.
int zs_go_home();
void zs_go_home_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
// Asks (message 107) before going back to the first dialog.
void zs_confirm_home_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
int zs_confirm_home();
int zs_check_admin_user();

// 1 when the screen is at least 1024 by 768 pixels.
int zs_is_bigscreen();
// The first dialog of the CD's product (after the framework started): 1
// when one was shown, 0 when the product has none (message 105 printed).
int zs_show_first_dialog();

int dualmain();
int basemain();
int stdinst1();
int cfg1();
int custinst();
int zs_after_mainchoice();
int zs_std_next();
int zs_cfg_next();
int zs_custom_next();
const char* zs_get_cfgform();
// 1 with the row's title when the custom table offers the action type:
// some architecture of the CD lies within the type's limits.
int zs_custom_row_offered(int type, ZelWchar* title, ZelWchar* header);
// The custom dialog's OK with the chosen titles; 0 and an error box (250)
// when none is chosen.
int zs_custinst_accept(const ZelWchar* const* titles, int count);

// The end-of-run messages in the dialog "zsmsgs", or on at once when there
// are none; 1.
int zs_show_msgs();

// For tests: forgets the created dialogs, the home dialog and the loop.
void zs_first_test_reset();
