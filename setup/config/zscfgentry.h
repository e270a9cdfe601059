// The configuration-entry step (the per-product entry form and the entry
// list page) and the PDM client command step, with their console pages.
// They change only the installation state; the scripts come after the copy.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "setup/zsstate.h"
#include "uif/uifsrc/uif.h"

// Dialog types 5 and 14: makes the first entry, or shows the collected
// messages when entries exist already.
int zs_cfgentry_step();
// The form of the CD's product ("cmdcfg" and its product variants).
const char* zs_cfgform_name();
int zs_cfgform_activate(const char* form);
int zs_cfgform_fill(const char* form);
// 1 when every check passes and the form is stored into the current entry;
// 0 after an error box, with the entry as it was.
int zs_cfgform_read(const char* form);
// 1 when the current entry's command names pass the checks; else 0 with
// the message in `message` (256 wide characters).
int zs_txt_check_cmds(ZelWchar* message);
// The entry list page "cfgsum".
int zs_show_cfgsum();

// Dialog type 15: the PDM client's entry "pdmcli".
int zs_proc_pdmccmd();
void zs_pdmccmd_ok(void* user_data, intptr_t client_value, uifCallbackInfo* info);
int zs_pdmccmd_done();

// The entry the form shows (tests).
ConfigEntry* zs_cfgentry_current();
