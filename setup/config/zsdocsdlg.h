// The documentation products' first dialog and volume step (dialog type 9),
// each with its console page.
#pragma once

#include "uif/uifsrc/uif.h"

// "ugmain" for the user guide, "phmain" for the help.
const char* zs_docmain_name();
// "uginfo" for the user guide, "phinfo" for the help.
const char* zs_docinfo_name();

// The first dialog (or its console page): OK adds the documentation action
// and starts the path loop.
int zs_proc_docmain();
void zs_docmain_ok_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_txt_docmain();

// The volume step (or its console page): the chosen volumes become the
// documentation action's sections, then the next queued dialog runs.
int zs_proc_docinfo();
void zs_docinfo_ok_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_docinfo_cancel_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_txt_docinfo();
