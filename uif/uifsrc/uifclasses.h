// The core side of the component classes: their class data records, the
// graphics event record, the pixmap image and the records the back end
// fills for lists and option buttons; the class registrations and the event
// entries the back end calls.
#pragma once
#include <cstdint>
#include <cstdio>

#include "uif/uifsrc/uif.h"

// Attribute codes of the classes.
constexpr int32_t UIF_ATTR_ORIENTATION = 2;
constexpr int32_t UIF_ATTR_VISIBLE_ITEMS = 29;
constexpr int32_t UIF_ATTR_ATTACH_LEFT_FORM = 31;
constexpr int32_t UIF_ATTR_ATTACH_RIGHT_FORM = 32;
constexpr int32_t UIF_ATTR_ATTACH_TOP_FORM = 33;
constexpr int32_t UIF_ATTR_ATTACH_BOTTOM_FORM = 34;
constexpr int32_t UIF_ATTR_ROWS = 36;
constexpr int32_t UIF_ATTR_COLUMNS = 37;
constexpr int32_t UIF_ATTR_ACTIVATE = 84;
constexpr int32_t UIF_ATTR_SCROLL_VALUE = 96;
constexpr int32_t UIF_ATTR_SCROLL_MIN = 97;
constexpr int32_t UIF_ATTR_SCROLL_MAX = 98;
constexpr int32_t UIF_ATTR_SCROLL_INCREMENT = 99;
constexpr int32_t UIF_ATTR_SCROLL_PAGE = 100;
constexpr int32_t UIF_ATTR_SCROLL_ACTION = 101;
constexpr int32_t UIF_ATTR_CANCEL_BUTTON = 131;
constexpr int32_t UIF_ATTR_LABEL_ABOVE = 136;
constexpr int32_t UIF_ATTR_LABEL_TO_LEFT = 137;
constexpr int32_t UIF_ATTR_LABEL_TO_RIGHT = 138;
constexpr int32_t UIF_ATTR_LABEL_BELOW = 139;
constexpr int32_t UIF_ATTR_NO_LABEL = 140;
constexpr int32_t UIF_ATTR_ACTION = 144;
constexpr int32_t UIF_ATTR_IMAGE = 145;
constexpr int32_t UIF_ATTR_SCREEN_SIZE = 258;
constexpr int32_t UIF_ATTR_X_POSITION = 263;
constexpr int32_t UIF_ATTR_Y_POSITION = 264;
constexpr int32_t UIF_ATTR_GAUGE_POSITION = 296;
constexpr int32_t UIF_ATTR_OPTION_LABEL_TEXT = 297;
constexpr int32_t UIF_ATTR_NO_EFFECT = 4100;
constexpr int32_t UIF_ATTR_ASPECT_RATIO = 4105;
constexpr int32_t UIF_ATTR_RAISE = 4107;
constexpr int32_t UIF_ATTR_USE_MENU_BAR = 4110;
constexpr int32_t UIF_ATTR_SHELL_WINDOW = 4117;
constexpr int32_t UIF_ATTR_TYPED_VALUE = 4122;
constexpr int32_t UIF_ATTR_SCROLL_PLAYBACK = 4126;
constexpr int32_t UIF_ATTR_SET_ON = 4127;
constexpr int32_t UIF_ATTR_LIST_LABELS = 10248;
constexpr int32_t UIF_OPT_GFRAME_POPUP = 10497;
constexpr int32_t UIF_OPT_MOTION_TRAIL = 10496;
constexpr int32_t UIF_OPT_ITEM_CELL = 10246;
constexpr int32_t UIF_OPT_WORK_GAUGE = 10256;
constexpr int32_t UIF_OPT_WORK_CANCEL = 10257;
constexpr int32_t UIF_OPT_WORK_COLUMNS = 10258;

// Graphics event kinds and mask bits.
constexpr int32_t UIF_GEV_EXPOSE = 1;
constexpr int32_t UIF_GEV_RESIZE = 2;
constexpr int32_t UIF_GEV_ACTIVATE = 4;
constexpr int32_t UIF_GEV_TEXT_MASK = 512;
constexpr int32_t UIF_GEV_CANCEL_MASK = 1024;

// Call data of graphics events (reasons 260 and 261).
struct uifGraphicsEvent {
  int32_t kind;
  int32_t button;
  int16_t key_code;
  float x;
  float y;
  int32_t modifiers;
  float width;
  float height;
  int32_t text_code;
  ZelWchar* answer_text;  // owned, set through uif_gframe_set_ext_text
  ZelWchar* played_text;  // set by trail playback
};

struct uifClientData {
  uifComponent* component;
  ZelWchar* image;
  ZelWchar* icon_title;
  ZelWchar* title;
  char* menu_bar;
  int32_t shown;
};

struct uifGaugeData {
  int32_t position;
  int32_t rows;
  int32_t columns;
  int32_t orientation;  // 1 vertical, 2 horizontal
};

struct uifGraphicsData {
  uifComponent* component;
  intptr_t window;
  intptr_t word;
  int32_t width;
  int32_t height;
  void* owned;
  int32_t event_mask;
  int32_t motion_trail;
};

struct uifPopupData {
  int32_t keep_on_close;
};

struct uifScrollbarData {
  int32_t value;
  int32_t action;
  int32_t minimum;
  int32_t maximum;
  int32_t increment;
  int32_t page_increment;
};

struct uifToolCommand {
  ZelWchar* name;
  ZelWchar* path;
  uifComponent* target;
};

struct uifToolItem {
  uifComponent* button;
  intptr_t off_value;
  intptr_t on_value;
  uifToolCommand* command;
};

struct uifToolBarData {
  uifToolCommand** commands;  // xarray of the Command children's records
  uifToolItem* items;         // xarray
  int32_t dock_side;          // 31 left, 32 right, 33 top, 34 bottom
  int32_t bound;
  int32_t managed;
};

struct uifListData {
  uifComponent* component;
  int32_t count;
  int32_t managed;
  ZelWchar** names;   // xarray of owned texts
  ZelWchar** labels;  // xarray of owned texts, native path form
  void* extra;        // xarray, created empty
  void* widget;       // set by the back end
  int32_t label_position;
  ZelWchar* label;
  int32_t visible_items;
  int32_t columns;
  int32_t policy;
  intptr_t user_font;
  intptr_t label_font;
};

struct uifOptionData {
  int32_t visible_items;
  int32_t columns;
  int32_t count;
  int32_t selected;
  int32_t committed;
  ZelWchar** labels;
  ZelWchar** names;
  ZelWchar* mnemonics;
};

// An OptionButton's selection: in modify, and behind its Value answer.
struct uifOptionSelection {
  int32_t index;
  ZelWchar* name;
};

// Pixmap image read from an X bitmap file: one byte per pixel.
struct NtPixmapImage {
  int32_t width;
  int32_t height;
  int32_t row_length;
  int32_t rows;
  uint8_t* pixels;
};

struct NtColorSpec {
  int32_t red;
  int32_t green;
  int32_t blue;
};

struct NtPixmapPoint {
  int16_t x;
  int16_t y;
};

// The class operation's own answer (0 when the component has none), where
// a call answers by it.
int _uif_class_modify_answer(uifComponent* component, uifAttribute* attributes, int32_t count);
int _uif_class_inquire_answer(uifComponent* component, uifAttribute* attributes, int32_t count);

// Installs the core-side operations of every class built here; called by
// the class registry before it fills its rows.
void _uif_core_classes_install();

// Event entries the back end calls.
int _uif_scrollbar_event(uifComponent* component, int32_t action, int32_t value);
int _uif_panel_value_event(uifComponent* component, int32_t reason, const ZelWchar* text);
int _uif_graphics_input_event(uifComponent* component, int32_t kind, int32_t button,
                              int32_t key_code, float x, float y, int32_t modifiers);
int _uif_graphics_resize_event(uifComponent* component, int32_t width, int32_t height);
int _uif_graphics_expose_event(uifComponent* component, intptr_t window);
int _uif_graphics_activate_event(uifComponent* component);
int _uif_activate_client(void* any, uifComponent* client);
void _uif_client_activate_cb(void* component, intptr_t ignored, uifCallbackInfo* info);
void _uif_client_stack_note_window(uifComponent* component);

// The client stack (Client devices in the order of their first showing)
// and the focus client.
void _uif_client_stack_init();
uifComponent* const* _uif_client_stack(int32_t* count);
int _uif_set_focus_client(uifComponent* client);
uifComponent* _uif_get_focus_client();
void uif_dump_client_stack();
const ZelWchar* _uif_client_title(uifComponent* client);
const ZelWchar* _uif_client_icon_title(uifComponent* client);
intptr_t _uif_client_bitmap(uifComponent* client);
intptr_t _uif_client_font(uifComponent* client, int32_t attribute);

// Pixmaps: from the cache, else read from "<name>.bmp" along the resource
// search path. Images wider or higher than this are refused.
constexpr int32_t UIF_PIXMAP_MAX_SIDE = 4096;
intptr_t _uif_get_pixmap(void* parent_handle, const ZelWchar* name);
// Reads an X bitmap text into an image: 1, or 0 when the text is refused
// (no size, a size above the limit, fewer byte values than the size needs).
int _uif_read_pixmap_image(FILE* stream, NtPixmapImage* image);
void _uif_free_pixmap_image(NtPixmapImage* image);
void _uif_pixmap_cache_reset();

// List and OptionButton entry points.
int _uif_list_select_event(uifComponent* component, void* selection);
int _uif_list_activate_event(uifComponent* component, void* selection);
int _uif_list_entry_texts(uifComponent* component, int32_t index, const ZelWchar** name,
                          const ZelWchar** label);
int _uif_list_select_names(uifComponent* component, const ZelWchar* const* names, int32_t count);
int32_t _uif_list_find_letter(ZelWchar* const* names, int32_t current, ZelWchar character);
int32_t _uif_option_find_mnemonic(ZelWchar character, const uifOptionData* data, int32_t offset);

// Forgets the client stack, the focus client and the pixmap cache (tests).
void _uif_classes_state_reset();
