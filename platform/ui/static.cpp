// The Static control: text, a black rectangle or an icon. It lets clicks
// through to the window below it.
#include "uictl.h"

LRESULT ui_static_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case STM_SETICON: {
      // The icon is only drawn (the painting module's work); the old one is
      // answered so the owner can free it.
      static std::map<HWND, LRESULT>* icons = new std::map<HWND, LRESULT>;
      const LRESULT old = (*icons)[hwnd];
      (*icons)[hwnd] = static_cast<LRESULT>(wparam);
      InvalidateRect(hwnd, nullptr, 1);
      return old;
    }
    case WM_PAINT:
      ui_ctl_paint(hwnd, WM_CTLCOLORSTATIC);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT: {
      const LRESULT done = DefWindowProcA(hwnd, message, wparam, lparam);
      InvalidateRect(hwnd, nullptr, 1);
      return done;
    }
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}
