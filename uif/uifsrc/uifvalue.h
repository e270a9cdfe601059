// The calls an application uses most: values and catalogue messages put
// into components, values read back, toggles, sensitivity, and the items
// of lists and option menus.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "uif/uifsrc/uif.h"

// The class data of InputPanel, Prompt and DisplayPanel (made by their class).
struct uifPanelData {
  int32_t data_type;    // 0 not set, 1 integer, 2 floating point, 3 string
  char* output_format;  // narrow printf format, or none
  ZelWchar* text;       // current text, owned
  intptr_t word;
  double float_value;
  int32_t int_value;
};

constexpr int32_t UIF_PANEL_UNSET = 0;
constexpr int32_t UIF_PANEL_INTEGER = 1;
constexpr int32_t UIF_PANEL_FLOAT = 2;
constexpr int32_t UIF_PANEL_STRING = 3;
constexpr int32_t UIF_ATTR_ICON_TITLE = 112;

int message_translate(ZelWchar* buffer, int size, int tag, ...);

// The value word: a wide text, an integer, or the address of a double for
// a floating-point panel.
int uif_set_value(const char* device, const char* component, intptr_t value);
int uif_get_value(const char* device, const char* component, intptr_t* out);
int uif_panel_get_value(const char* device, const char* component, intptr_t* out);
int uif_panel_set_value(const char* device, const char* component, intptr_t value);
int32_t uif_panel_data_type(const char* device, const char* component);
void _uif_panel_set_data_type(uifComponent* component, int32_t type);
const ZelWchar* _uif_item_text(const char* device, const char* component, int32_t position);

int uif_message_put(const char* device, const char* component, const uifAttribute* options,
                    int32_t count, int tag, va_list arguments);
int uif_message_show(const char* device, const char* component, const uifAttribute* options,
                     int32_t count, int tag, ...);
int uif_device_message_put(const char* device, int tag, ...);
int uif_client_icon_title_message(const char* client, int tag, ...);

int uif_toggle_set_state(const char* device, const char* component, int32_t state);
int uif_toggle_get_state(const char* device, const char* component);
int uif_set_active(const char* device, const char* component, int flag);
int uif_is_active(const char* device, const char* component);
int uif_component_exists(const char* device, const char* component);

int uif_list_set_entries(const char* device, const char* component, int32_t count,
                         const void* entries, const uifAttribute* options, int32_t option_count);
int uif_list_append_entries(const char* device, const char* component, int32_t count,
                            const void* entries, const uifAttribute* options, int32_t option_count);
int uif_option_menu_set_entries(const char* device, const char* component, int32_t count,
                                int32_t selected, const void* entries, const uifAttribute* options,
                                int32_t option_count);
// The selection record a List answers for Value and takes in modify:
// count, names (an xarray of wide strings) and positions from 0 (an xarray
// of int32).
struct uifListSelection {
  int32_t count;
  ZelWchar** names;
  int32_t* positions;
};
// The count, with `out` pointing at the positions the class reports; -1.
int32_t uif_list_get_selections(const char* device, const char* component, const int32_t** out);
// The count, with `out` pointing at copies of the names (kept until the
// next call; none for an entry without text); -1.
int32_t uif_list_get_selected_items(const char* device, const char* component,
                                    ZelWchar* const** out);
int uif_list_set_selections(const char* device, const char* component, const ZelWchar* const* texts,
                            int32_t count);
int _uif_text_first_line(const ZelWchar* text, const ZelWchar** out);
int _uif_send_flag_42(const char* device, const char* component);

// Releases the answers kept between calls (tests).
void _uif_value_reset();
