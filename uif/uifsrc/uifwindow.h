// Window creation and closing: client windows, blocking and non-blocking
// popups, tool bars, the standard dialogs and prompt, hiding for re-use,
// and the popups and menus that buttons open by themselves.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

int uif_create_client(const char* device, const char* template_name, const uifAttribute* options,
                      int32_t count);
int uif_create_blocking_popup(const char* device, const char* template_name,
                              const uifAttribute* options, int32_t count);
int uif_create_popup(const char* device, const char* template_name, const uifAttribute* options,
                     int32_t count);
int uif_add_toolbar(const char* device, const char* template_name);
int Dialog(const char* device, int type);
int uif_prompt_dialog(const char* device, const uifAttribute* options, int32_t count, int type,
                      intptr_t value);
int uif_panel_set_data_type(const char* device, const char* component, int32_t type);
int uif_remove_window(const char* device);
int uif_close_window(const char* device);
int _uif_close_window(uifComponent* device);
int _uif_hide_window(const char* device);
int _uif_open_reference(uifComponent* component);
int _uif_set_menu_reference(const char* cascade, const char* menu);
const char* _uif_menu_reference(const char* cascade);
const uifAttribute* _uif_get_client_options();

// Forgets the menu references and client options (tests start over with it).
void _uif_window_reset();
