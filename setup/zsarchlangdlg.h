// The architecture and language step's dialog "archlang" and its console
// page; what is offered and the OK's rules live with the path loop.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// The dialog in GUI mode, else the console page. 1.
int zs_show_archlang();
void zs_txt_archlang();
void zs_archlang_ok_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
