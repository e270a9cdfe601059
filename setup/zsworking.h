// The setup's working dialogs over the framework's: progress texts with a
// percentage and Cancel, each shown update taking about 1.5 s.
#pragma once
#include "foundation/wtext.h"
#include "uif/uifsrc/uif.h"

// Working-dialog options.
constexpr int32_t ZS_WD_OPT_GAUGE = 10256;
constexpr int32_t ZS_WD_OPT_CANCEL = 10257;
constexpr int32_t ZS_WD_OPT_COLUMNS = 10258;

int zs_wd_init(const char* name, const uifAttribute* options, int count);
// 1 when the update was shown or skipped (only_if_larger and no larger
// percentage), 0 when the user cancelled: the dialog is closed then.
int zs_wd_update(const char* name, const ZelWchar* text, int only_if_larger, int percent);
int zs_wd_remove(const char* name);

// For tests: the nth shown update from now on answers as if Cancel had
// been pressed (0 switches it off). Nothing else sets it.
void zs_wd_test_cancel_at(int nth);
// For tests: 1 while a dialog made by zs_wd_init is open; its options.
int zs_wd_test_is_open();
int zs_wd_test_has_cancel();
