// The dialogs at the two ends of the perform step: the summary of the
// chosen actions ("actsum") whose OK starts the final space check, and the
// result ("result") with its status text and the run's collected messages,
// whose OK goes back to the first dialog.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "uif/uifsrc/uif.h"

// The summary's dialog, filled with one row per action and the total; 1.
// The summary's own rules (the skip of a lone client set-up) come first in
// zs_show_actsum, which calls this in graphical mode.
int zs_show_actsum_dlg();
void zs_actsum_ok_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);

// The result's dialog with the result text `title` and the end-of-run
// messages: 1 when it was shown, 0 when there are no windows to show it in
// (console mode, or no back end), so that the caller prints the result.
int zs_show_result_dlg(const ZelWchar* title);
void zs_result_ok_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
// Back to the first dialog after the result; 1.
int zs_result_done();
