// Help requests to the user-guide program and the help button's action.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// The sending's result, or 0 when help does not go to the user guide or
// the request would not fit in 256 bytes.
int _uif_help_topic(const ZelWchar* topic);
int _uif_help_command(const char* name);
// The help button of a device: user data is the device's HelpKey text.
// Without a key, or when the request fails, the popup "hlperr" opens.
void _uif_help_button_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
