// What the standard controls share: their registration as classes of the
// layer, notifying the parent, painting with the brush the parent gives, and
// a per-window state record. Internal to platform/ui.
#pragma once
#include <map>
#include <memory>

#include "platform/winctl.h"
#include "platform/wingdi.h"

// Registers the layer's control classes once (ui_class_find calls it).
void ui_controls_register();

// Sends WM_COMMAND (MAKEWPARAM(id, code), hwnd) to the control's parent;
// answers whether the control is still alive afterwards.
bool ui_ctl_notify(HWND hwnd, WORD code);
// WM_PAINT of a control: asks the parent for its brush with `ctlcolor`
// (WM_CTLCOLOR*) and fills the client area with it, then draws the
// control's look over it when `look` is given (the client rectangle passed).
using UiCtlLook = void (*)(HWND hwnd, HDC dc, const RECT& client);
void ui_ctl_paint(HWND hwnd, UINT ctlcolor, UiCtlLook look = nullptr);
// The brush a parent answers to `ctlcolor` for the control on `dc`, or the
// default of that kind when it answers none.
HBRUSH ui_ctl_brush(HWND hwnd, HWND parent, UINT ctlcolor, HDC dc);
// The height of a line of the system font.
int ui_ctl_line_height();
// The width of `bytes` of text in the system font.
int ui_ctl_text_width(const char* text, int bytes);

// Each control kind keeps its state by window; the record lives from
// WM_NCCREATE to WM_NCDESTROY.
template <typename State>
struct UiCtlStates {
  std::map<HWND, std::unique_ptr<State>> map;
  State* find(HWND hwnd) {
    auto it = map.find(hwnd);
    return it == map.end() ? nullptr : it->second.get();
  }
  State* make(HWND hwnd) {
    auto& slot = map[hwnd];
    slot = std::make_unique<State>();
    return slot.get();
  }
  void drop(HWND hwnd) { map.erase(hwnd); }
};

// The rows of a list box (its own or a combo box's drop list) over the
// brush already filled (listbox.cpp).
void ui_listbox_look(HWND hwnd, HDC dc, const RECT& client);

// A press on a window's own scroll bar, at a screen point (scrollbar.cpp).
void ui_scroll_nc_press(HWND hwnd, bool vertical_bar, POINT screen);

// The class procedures.
LRESULT ui_button_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ui_edit_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ui_static_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ui_listbox_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ui_combobox_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ui_combolbox_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ui_mdiclient_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ui_scrollbar_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
