// The framework's smaller public calls: timeouts, queries about the event
// being dispatched and the window in front, Scrollbar and Gauge settings,
// raising a client, help texts, selection policies, item counts, showing
// components inside their window, graphics frames and pixmap drawing.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"
#include "uif/uifsrc/uifclasses.h"

using uifTimeoutFunc = int (*)(void* user_data);
int uif_add_timeout(uifTimeoutFunc function, void* user_data, int32_t interval, int32_t busy);

uifComponent* uif_get_dispatch_component(const char** device, const char** component);
const char* _uif_current_popup_name();
const char* uif_get_focus_client_name();
const char* _uif_current_window_name();
int32_t uif_get_trail_sub_version();
void uif_print_version();
int uif_set_debug_menus(int32_t value);
int uif_trail_is_playing();

int uif_scrollbar_get_reason(const char* device, const char* component, int32_t* action);
int uif_scrollbar_get_position(const char* device, const char* component, int32_t* value);
int uif_scrollbar_set_position(const char* device, const char* component, int32_t value);
int uif_scrollbar_set_params(const char* device, const char* component, int32_t minimum,
                             int32_t maximum, int32_t increment, int32_t page_increment,
                             int32_t value);
int uif_gauge_set_position(const char* device, const char* component, int32_t percent);

int uif_raise(const char* window);
// The selected choice of an OptionButton: its position and text (-1 and
// none when there is none); 0, or 4.
int uif_option_menu_get_selection(const char* device, const char* component, int32_t* position,
                                  const ZelWchar** text);
int uif_set_help_text(const char* device, const char* component, const ZelWchar* text);
int uif_set_selection_policy(const char* device, const char* component, int32_t policy);
int32_t uif_get_item_count(const char* device, const char* component, const uifAttribute* options,
                           int32_t count);
int uif_set_wind_comp_visible(const char* device, const char* component, int32_t visible);
int uif_set_comp_visible(const char* device, const char* component, int32_t visible);
// Sets attribute 4100, which has no effect of its own, through the modify.
int uif_send_flag_4100(const char* device, const char* component);
// The back end's hook that takes a short name: always 4.
int uif_named_hook(const char* name);

// Graphics frames: windows holding one Graphics area, named by that area.
intptr_t uif_gframe_create(int32_t x, int32_t y, int32_t width, int32_t height,
                           uifComponent** frame, const uifAttribute* options, int32_t count);
int uif_gframe_delete(uifComponent* frame);
int uif_gframe_title(uifComponent* frame, const ZelWchar* title);
int uif_gframe_icon_title(uifComponent* frame, const ZelWchar* title);
int uif_gframe_set_callback(uifComponent* frame, int32_t mask, uifCallbackFunc function,
                            void* user_data, intptr_t client_value, const uifAttribute* options,
                            int32_t count);
int uif_gframe_set_ext_callback(uifComponent* frame, uifCallbackFunc function, void* user_data,
                                intptr_t client_value, const int32_t* codes, int32_t code_count);
int uif_gframe_send_ext(int32_t code, int32_t value);
int32_t uif_gframe_event_type(const uifCallbackInfo* info);
int uif_gframe_input_data(const uifCallbackInfo* info, int32_t* button, int32_t* modifiers,
                          int32_t* key_code, int32_t* x, int32_t* y, int32_t* width,
                          int32_t* height);
int uif_gframe_ext_code(const uifCallbackInfo* info, int32_t* code);
int uif_gframe_set_ext_text(const uifCallbackInfo* info, const ZelWchar* text);
int uif_gframe_played_ext_text(const uifCallbackInfo* info, const ZelWchar** text);
intptr_t uif_gframe_get_shell(uifComponent* frame);
intptr_t uif_pixmap_get_window_ptr(const char* device, const char* component);
int uif_pixmap_get_sizes(const char* device, const char* component, int32_t* width,
                         int32_t* height);

// Pixmap drawing through the back end's primitives.
int32_t uif_pixmap_init_colors(int32_t count, const NtColorSpec* colors);
void* uif_pixmap_create(int32_t width, int32_t height);
void uif_pixmap_free(void* pixmap);
int32_t uif_pixmap_set_color(int32_t index);
int32_t uif_pixmap_get_grey();
int32_t uif_pixmap_set_mode(int32_t mode);
int32_t uif_pixmap_get_mode();
int uif_pixmap_fill_rect(void* pixmap, int32_t x, int32_t y, int32_t width, int32_t height);
int uif_pixmap_set_points(void* pixmap, int32_t count, const NtPixmapPoint* points);
int uif_pixmap_draw_line(intptr_t window, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int uif_pixmap_copy_to_window(void* pixmap, int32_t x, int32_t y, int32_t width, int32_t height,
                              intptr_t window, int32_t to_x, int32_t to_y);
int uif_pixmap_clear_window(void* pixmap);

// Working dialogs: a stack of progress windows with an optional Cancel.
int uif_working_dialog_create(const char* name, const uifAttribute* options, int32_t count);
int uif_check_working(const char* name, const ZelWchar* text, int32_t percent);
int uif_end_working(const char* name);

// Forgets frames, the drawing state, help copies and working dialogs (tests).
void _uif_api2_reset();
void _uif_work_reset();
void _uif_gframe_reset();
