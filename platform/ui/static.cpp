// The Static control: text, a black rectangle or an icon. It lets clicks
// through to the window below it.
#include "uictl.h"
#include "uilook.h"

namespace {

std::map<HWND, LRESULT>& icons() {
  static auto* map = new std::map<HWND, LRESULT>;
  return *map;
}

void static_look(HWND hwnd, HDC dc, const RECT& r) {
  const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  switch (style & SS_TYPEMASK) {
    case SS_BLACKRECT:
      ui_look_fill(dc, r, COLOR_WINDOWFRAME);
      return;
    case SS_ICON: {
      auto it = icons().find(hwnd);
      if (it != icons().end() && it->second != 0) {
        DrawIcon(dc, 0, 0, reinterpret_cast<HICON>(it->second));
      }
      return;
    }
    case SS_CENTER:
      ui_look_text(hwnd, dc, r, DT_CENTER, COLOR_WINDOWTEXT);
      return;
    case SS_RIGHT:
      ui_look_text(hwnd, dc, r, DT_RIGHT, COLOR_WINDOWTEXT);
      return;
    case SS_SIMPLE:
      ui_look_text(hwnd, dc, r, DT_LEFT | DT_SINGLELINE, COLOR_WINDOWTEXT);
      return;
    default:
      ui_look_text(hwnd, dc, r, DT_LEFT, COLOR_WINDOWTEXT);
      return;
  }
}

}  // namespace

LRESULT ui_static_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_NCDESTROY:
      icons().erase(hwnd);
      return DefWindowProcA(hwnd, message, wparam, lparam);
    case STM_SETICON: {
      // The icon is only drawn (the painting module's work); the old one is
      // answered so the owner can free it.
      const LRESULT old = icons()[hwnd];
      icons()[hwnd] = static_cast<LRESULT>(wparam);
      InvalidateRect(hwnd, nullptr, 1);
      return old;
    }
    case WM_PAINT:
      ui_ctl_paint(hwnd, WM_CTLCOLORSTATIC, static_look);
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
