// The UI framework's shared records and codes: components, attributes,
// widget records, component classes, callbacks and the table call data.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

// Name spaces of the component database.
constexpr int32_t UIF_SPACE_TEMPLATES = 0;
constexpr int32_t UIF_SPACE_LIVE = 1;
constexpr int32_t UIF_SPACE_HIDDEN = 2;
constexpr int32_t UIF_SPACE_COUNT = 3;

// Class identifiers.
constexpr int32_t UIF_CLASS_UNKNOWN = 0;
constexpr int32_t UIF_SEPARATOR = 14;
constexpr int32_t UIF_SASH = 15;
constexpr int32_t UIF_LABEL = 16;
constexpr int32_t UIF_PUSH_BUTTON = 17;
constexpr int32_t UIF_TOGGLE_BUTTON = 18;
constexpr int32_t UIF_CHECK_BUTTON = 19;
constexpr int32_t UIF_RADIO_BUTTON = 20;
constexpr int32_t UIF_CASCADE_BUTTON = 21;
constexpr int32_t UIF_OPTION_BUTTON = 22;
constexpr int32_t UIF_POPUP_BUTTON = 23;
constexpr int32_t UIF_INPUT_PANEL = 24;
constexpr int32_t UIF_INPUT_TABLE = 25;
constexpr int32_t UIF_LIST = 26;
constexpr int32_t UIF_PROMPT = 27;
constexpr int32_t UIF_MESSAGE = 28;
constexpr int32_t UIF_ERROR = 29;
constexpr int32_t UIF_INFO = 30;
constexpr int32_t UIF_QUESTION = 31;
constexpr int32_t UIF_WARNING = 32;
constexpr int32_t UIF_WORKING = 33;
constexpr int32_t UIF_MENU = 34;
constexpr int32_t UIF_MENU_BAR = 35;
constexpr int32_t UIF_TOOL_BAR = 36;
constexpr int32_t UIF_LAYOUT = 37;
constexpr int32_t UIF_MAIN = 38;
constexpr int32_t UIF_DIALOG = 39;
constexpr int32_t UIF_POPUP = 40;
constexpr int32_t UIF_CLIENT = 41;
constexpr int32_t UIF_TEXT_AREA = 42;
constexpr int32_t UIF_GLOBAL_DEFAULTS = 43;  // key of the global defaults, never a component
constexpr int32_t UIF_POPUP_DEFER = 44;
constexpr int32_t UIF_DISPLAY_PANEL = 45;
constexpr int32_t UIF_GRAPHICS = 46;
constexpr int32_t UIF_SCROLLBAR = 47;
constexpr int32_t UIF_COMMAND = 48;
constexpr int32_t UIF_NOTIFY = 49;
constexpr int32_t UIF_PIXMAP = 50;
constexpr int32_t UIF_GAUGE = 51;
constexpr int32_t UIF_GRAPH = 52;
constexpr int32_t UIF_TREE = 53;

// Attribute identifiers the core itself reads or sends.
constexpr int32_t UIF_INHERIT_BIT = 0x8000;
constexpr int32_t UIF_ATTR_LABEL = 1;
constexpr int32_t UIF_ATTR_SET_STATE = 13;
constexpr int32_t UIF_ATTR_OPTION_SELECTION = 43;
constexpr int32_t UIF_ATTR_ENTRY_TEXT = 62;
constexpr int32_t UIF_ATTR_PREFERRED_WIDTH = 65;
constexpr int32_t UIF_ATTR_PREFERRED_HEIGHT = 66;
constexpr int32_t UIF_ATTR_SHOWN_IN_WINDOW = 68;
constexpr int32_t UIF_ATTR_HELP_TEXT = 69;
constexpr int32_t UIF_ATTR_DATA_TYPE = 78;
constexpr int32_t UIF_ATTR_DEFAULT_FONT = 80;
constexpr int32_t UIF_ATTR_LABEL_FONT = 81;
constexpr int32_t UIF_ATTR_MENU_FONT = 82;
constexpr int32_t UIF_ATTR_USER_FONT = 83;
constexpr int32_t UIF_ATTR_BLOCKING = 30;
constexpr int32_t UIF_ATTR_PARTNER_WINDOW = 262;
constexpr int32_t UIF_ATTR_DEFAULT_COLOR = 288;
constexpr int32_t UIF_ATTR_WINDOW_COLOR = 294;
constexpr int32_t UIF_ATTR_FILE_DATA_COLUMNS = 4118;
constexpr int32_t UIF_ATTR_ALIAS = 4121;
constexpr int32_t UIF_ATTR_FILE_DATA = 12288;
constexpr int32_t UIF_ATTR_FILE_DATA_LABEL = 12289;
constexpr int32_t UIF_ATTR_KEEP_ON_CLOSE = 10496;

// Codes of the call options that travel beside attributes.
constexpr int32_t UIF_OPT_RESET_STD_CALLBACKS = 4099;
constexpr int32_t UIF_OPT_CALLBACK_REASON = 10240;
constexpr int32_t UIF_OPT_APPEND_ITEMS = 10241;
constexpr int32_t UIF_OPT_SELECTED_ENTRY = 10242;
constexpr int32_t UIF_OPT_FILE_ACCESS_MODE = 10243;
constexpr int32_t UIF_OPT_SELECT_POLICY = 10244;
constexpr int32_t UIF_OPT_MESSAGE_TO_LABEL = 10247;
constexpr int32_t UIF_OPT_TRAIL_NAME = 10249;
constexpr int32_t UIF_OPT_WINDOW_EVENT_OPTIONS = 10250;
constexpr int32_t UIF_OPT_INIT_CALLBACK = 10251;
constexpr int32_t UIF_OPT_NO_TRAIL = 10252;
constexpr int32_t UIF_OPT_MAX_LENGTH = 10253;
constexpr int32_t UIF_OPT_STATE_FUNCTION = 10254;
constexpr int32_t UIF_OPT_ACTIVE_FUNCTION = 10255;
constexpr int32_t UIF_OPT_LOG_SCROLL_DRAG = 10259;
constexpr int32_t UIF_OPT_FILE_DATA_TITLE = 12290;
constexpr int32_t UIF_OPT_OUTPUT_FORMAT = 12291;
constexpr int32_t UIF_OPT_APP_FUNCTION = 12292;
constexpr int32_t UIF_OPT_KEEP_ON_CLOSE = 10496;

// Callback reasons.
constexpr int32_t UIF_REASON_ACTIVATE = 1;
constexpr int32_t UIF_REASON_SELECT = 3;
constexpr int32_t UIF_REASON_MODIFY = 4;
constexpr int32_t UIF_REASON_OPTION = 5;
constexpr int32_t UIF_REASON_CR = 6;
constexpr int32_t UIF_REASON_EDIT = 8;
constexpr int32_t UIF_REASON_NAVIGATE = 9;
constexpr int32_t UIF_REASON_BEGIN_EDIT = 10;
constexpr int32_t UIF_REASON_PRESS = 256;
constexpr int32_t UIF_REASON_RELEASE = 257;
constexpr int32_t UIF_REASON_RADIO_ON = 258;
constexpr int32_t UIF_REASON_NOTIFY = 259;
constexpr int32_t UIF_REASON_GRAPHICS_INPUT = 260;
constexpr int32_t UIF_REASON_GRAPHICS_TEXT = 261;

// Visibility of a component.
constexpr int32_t UIF_NOT_SHOWN = 0;
constexpr int32_t UIF_SHOWN = 1;
constexpr int32_t UIF_DEFAULT_AREA = 2;

// One attribute, and one call option of the same shape. An inquire's value
// word holds the address of one intptr_t that the class fills.
struct uifAttribute {
  int32_t id;
  intptr_t value;
  intptr_t extra;
};

struct uifComponent;

// The six operations of a class. The handle is the back end's record of the
// component's window (an NtWidget), opaque to the core.
using uifCreateOp = void* (*)(void* parent_handle, const char* name, uifComponent* component,
                              uifAttribute* attributes, int32_t count);
using uifModifyOp = int (*)(uifComponent* component, void* handle, uifAttribute* attributes,
                            int32_t count);
using uifInquireOp = uifModifyOp;
using uifManageOp = int (*)(void* handle, uifComponent* component);
using uifUnmanageOp = uifManageOp;
using uifDestroyOp = uifManageOp;

// What a live component copies from its class when it is instantiated.
struct uifWidgetRecord {
  void* handle;
  uifCreateOp create;
  uifModifyOp modify;
  uifInquireOp inquire;
  uifManageOp manage;
  uifUnmanageOp unmanage;
  uifDestroyOp destroy;
  void* focus_handle;
};

// One entry of the class registry. The record keeps unmanage before manage.
struct uifComponentClass {
  char* name;
  ZelWchar* wide_name;
  int32_t id;
  int32_t widget;             // flag A: a single control
  int32_t references_entity;  // flag B
  int32_t entity_file;        // flag C
  uifCreateOp create;
  uifModifyOp modify;
  uifInquireOp inquire;
  uifUnmanageOp unmanage;
  uifManageOp manage;
  uifDestroyOp destroy;
};

// What an application callback receives beside its user data and client value.
struct uifCallbackInfo {
  uifComponent* component;
  int32_t reason;
  void* call_data;
};

using uifCallbackFunc = void (*)(void* user_data, intptr_t client_value, uifCallbackInfo* info);

// One node of a component's callback chain.
struct uifCallbackNode {
  int32_t reason;
  uifCallbackFunc function;
  void* user_data;
  intptr_t client_value;
  uifCallbackNode* next;
  int32_t kind;        // 1 the application's, 0 the framework's own
  int32_t event_mask;  // reason 260 only
};

// Table call data: a cell position {column, row} counted from 1, a cell
// index {row, column} counted from 0, and the navigation record.
struct uifCellPos {
  int32_t column;
  int32_t row;
};
struct uifCellIndex {
  int32_t row;
  int32_t column;
};
struct uifNavigateData {
  int32_t row;
  int32_t column;
  int32_t kind;  // 1 the user moved the current cell, 2 the program did
};

// One component, template or live; allocated zero-filled.
struct uifComponent {
  char* name;
  int32_t class_id;
  uifAttribute* attributes;  // xarray, owned
  uifComponent** children;   // xarray of pointers, or none
  uifWidgetRecord* widget;   // owned
  char* template_name;       // owned
  uifComponent* parent;
  uifComponent* device;
  uifCallbackNode* callbacks;  // owned chain
  int32_t sensitive;
  int32_t visibility;
  void* class_data;  // owned by the class
  ZelWchar* help_text;
  char* trail_name;  // owned
  uifComponent* default_button;
  uifComponent* focus_component;
  int32_t shown_in_window;
  int32_t framework_made;
  int32_t path_form_value;
  int32_t path_form_label;
  uifComponent* command;
  int32_t written_class;
  int32_t window_colors[2];  // foreground, background colour identifiers; -1 unset
  int32_t input_colors[2];
  char* alias;  // owned
};
