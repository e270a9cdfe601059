// The back end's record of one window made for a component: kind, ids,
// windows, geometry, hooks and per-class words. Pointers and handles are
// pointer-sized; the field order stays as the classes expect it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/toplevel.h"
#include "platform/winuser.h"
#include "uif/uifsrc/uif.h"

// Kinds of record.
constexpr int32_t NT_KIND_MAIN_FRAME = 0;
constexpr int32_t NT_KIND_WINDOW = 1;
constexpr int32_t NT_KIND_MESSAGE_LIST = 2;
constexpr int32_t NT_KIND_MENU_BAR = 3;
constexpr int32_t NT_KIND_CASCADE = 4;
constexpr int32_t NT_KIND_MENU_ITEM = 5;

constexpr int NT_CLASS_WORDS = 23;

struct NtWidget;
using NtGeometryHook = int (*)(NtWidget* widget);
using NtLayoutHookFn = int (*)(NtWidget* widget, int32_t x, int32_t y, int32_t width,
                               int32_t height);
using NtDestroyHook = int (*)(NtWidget* widget);

struct NtWidget {
  int32_t kind;
  int32_t id;
  int32_t mdi_child;
  uifComponent* component;
  std::vector<NtWidget*>* managed_children;
  int32_t managed;
  uint32_t attach_flags;
  int32_t busy;
  int32_t show_suppressed;
  int32_t skip_placement;
  int32_t tool_button;
  uint32_t creation_time;
  int32_t sensitive;
  int32_t show_state;
  int32_t x, y, width, height;
  int32_t client_x, client_y, client_width, client_height;
  NtGeometryHook geometry_hook;
  NtLayoutHookFn layout_hook;
  NtDestroyHook destroy_hook;
  HWND window;
  void* control;  // HWND of the control; HMENU for menu bars and cascades
  int32_t control_height, control_width;
  HWND label;
  int32_t label_height, label_width;
  int32_t label_position;
  intptr_t class_words[NT_CLASS_WORDS];
};

// Class words used across classes.
constexpr int NT_CW_TAB_ORDER = 11;  // std::vector<intptr_t>*
constexpr int NT_CW_FOCUS_INDEX = 12;
constexpr int NT_CW_ITEM_CHECKED = 17;  // a menu item's check mark, kept while it is hidden
constexpr int NT_CW_BLOCK = 14;  // class words 14-16 are getmem blocks, released with the record

// Control ids count down from NT_FIRST_ID; below NT_ID_FLOOR (above the MDI
// child ids and the standard buttons) they start again at the top, skipping
// ids of live records. Never 0 or less.
constexpr int32_t NT_FIRST_ID = 30000;
constexpr int32_t NT_ID_FLOOR = 1000;

// A new record with the next id, or none when memory or ids are short.
NtWidget* NtNewWidget(int32_t kind, uifComponent* component);
// Releases the record, its lists and blocks; its id may be given out again
// once the counter comes round.
void NtFreeWidget(NtWidget* widget);
// Reads the window's rectangle and client rectangle into the record: a
// child's relative to its parent's client area, a top-level one's on the
// screen. 1.
int NtGetGeometry(NtWidget* widget);
// Records alive (tests).
int32_t NtLiveWidgetCount();
