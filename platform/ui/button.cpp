// The Button control: push, default push, check box and radio button. The
// marks change only when the owner sets them.
#include "uictl.h"

namespace {

struct Button {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;   // drawn pressed
  bool tracking = false; // the mouse is held on it
  bool space = false;    // Space is held on it
  bool focus = false;
};

UiCtlStates<Button>& states() {
  static auto* s = new UiCtlStates<Button>;
  return *s;
}

DWORD kind(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool inside(HWND hwnd, LPARAM lparam) {
  RECT r;
  GetClientRect(hwnd, &r);
  return PtInRect(&r, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}) != 0;
}

void set_pushed(HWND hwnd, Button* b, bool pushed) {
  if (b->pushed == pushed) return;
  b->pushed = pushed;
  InvalidateRect(hwnd, nullptr, 1);
}

void press(HWND hwnd, Button* b) {
  SetFocus(hwnd);
  b = states().find(hwnd);  // the focus change may have destroyed it
  if (b == nullptr) return;
  SetCapture(hwnd);
  b->tracking = true;
  set_pushed(hwnd, b, true);
}

LRESULT release(HWND hwnd, Button* b, LPARAM lparam) {
  if (!b->tracking) return 0;
  b->tracking = false;
  const bool click = inside(hwnd, lparam);
  set_pushed(hwnd, b, false);
  if (GetCapture() == hwnd) ReleaseCapture();
  if (click) ui_ctl_notify(hwnd, BN_CLICKED);
  return 0;
}

}  // namespace

LRESULT ui_button_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) states().make(hwnd);
  Button* b = states().find(hwnd);
  if (b == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_NCDESTROY:
      states().drop(hwnd);
      return DefWindowProcA(hwnd, message, wparam, lparam);
    case WM_LBUTTONDBLCLK:
      if (kind(hwnd) == BS_RADIOBUTTON || kind(hwnd) == BS_AUTORADIOBUTTON) {
        ui_ctl_notify(hwnd, BN_DBLCLK);
        return 0;
      }
      press(hwnd, b);  // a quick second click on a push button clicks again
      return 0;
    case WM_LBUTTONDOWN:
      press(hwnd, b);
      return 0;
    case WM_MOUSEMOVE:
      if (b->tracking) set_pushed(hwnd, b, inside(hwnd, lparam));
      return 0;
    case WM_LBUTTONUP:
      return release(hwnd, b, lparam);
    case WM_CAPTURECHANGED:
      if (b->tracking) {
        b->tracking = false;
        set_pushed(hwnd, b, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_SPACE && !b->tracking) {
        b->space = true;
        set_pushed(hwnd, b, true);
      }
      return 0;
    case WM_KEYUP:
      if (wparam == VK_SPACE && b->space) {
        b->space = false;
        set_pushed(hwnd, b, false);
        ui_ctl_notify(hwnd, BN_CLICKED);
      }
      return 0;
    case WM_CHAR:
      return 0;
    case WM_SETFOCUS:
      b->focus = true;
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_KILLFOCUS:
      b->focus = false;
      b->space = false;
      set_pushed(hwnd, b, b->tracking && b->pushed);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case BM_GETCHECK:
      return static_cast<LRESULT>(b->check);
    case BM_SETCHECK:
      if (b->check != wparam) {
        b->check = wparam;
        InvalidateRect(hwnd, nullptr, 1);
      }
      return 0;
    case BM_GETSTATE:
      return static_cast<LRESULT>(b->check) | (b->pushed ? BST_PUSHED : 0) |
             (b->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
      set_pushed(hwnd, b, wparam != 0);
      return 0;
    case BM_SETSTYLE:
      SetWindowLongA(hwnd, GWL_STYLE,
                     static_cast<LONG>((static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) &
                                        ~BS_TYPEMASK) |
                                       (static_cast<DWORD>(wparam) & BS_TYPEMASK)));
      if (lparam != 0) InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case BM_CLICK:
      ui_ctl_notify(hwnd, BN_CLICKED);
      return 0;
    case WM_PAINT:
      ui_ctl_paint(hwnd, WM_CTLCOLORBTN);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills with the parent's brush
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}
