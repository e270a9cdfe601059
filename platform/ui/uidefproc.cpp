// DefWindowProc and the calls around window procedures: the default answers
// to messages, the non-client hit-test, the caption's boxes, sending and
// calling procedures, and windows from points.
#include <algorithm>
#include <cstring>

#include "gdi.h"
#include "uictl.h"
#include "uimenu.h"
#include "uiwindow.h"

namespace {

// The caption box a button went down on, which acts when it comes up there.
struct CaptionBoxes {
  // Kept as a handle, not a UiWindow pointer, so it can still be compared after the window is
  // gone. Null while no box is held down.
  HWND window = nullptr;
  // The hit code of that box: HTCLOSE, HTMINBUTTON or HTMAXBUTTON.
  LRESULT code = 0;
};

CaptionBoxes& boxes() {
  static CaptionBoxes b;
  return b;
}

// Walks up the parent chain from w; a window counts as within itself, and a null w is within
// nothing.
bool within(const UiWindow* w, const UiWindow* ancestor) {
  for (; w != nullptr; w = w->parent) {
    if (w == ancestor) return true;
  }
  return false;
}

}  // namespace

void ui_defproc_reset() { boxes() = CaptionBoxes(); }

// Names the part of the window under a screen point. The tests run from the inside out: client
// area, scroll bars, menu bar, caption, then the frame, so each later test may assume the earlier
// parts are ruled out.
LRESULT ui_window_hit_code(UiWindow* w, POINT pt) {
  const RECT r = ui_window_screen_rect(w);
  if (!PtInRect(&r, pt)) return HTNOWHERE;
  const RECT c = ui_window_client_screen(w);
  if (PtInRect(&c, pt)) return HTCLIENT;
  if (w->style & WS_VSCROLL) {
    // The bars lie just outside the client rectangle. The square where both bars meet belongs to
    // neither strip and falls through to the tests below.
    const RECT bar = {c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    if (PtInRect(&bar, pt)) return HTVSCROLL;
  }
  if (w->style & WS_HSCROLL) {
    const RECT bar = {c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    if (PtInRect(&bar, pt)) return HTHSCROLL;
  }
  const RECT widths =
      ui_window_nonclient(w->style & ~(WS_VSCROLL | WS_HSCROLL), w->ex_style, false);
  // The left width is used for all four sides, as the bare frame thickness; the caption is then
  // laid out from the top of this inner rectangle.
  const RECT inner = {r.left + widths.left, r.top + widths.left, r.right - widths.left,
                      r.bottom - widths.left};
  if (w->menu != nullptr && !(w->style & WS_CHILD)) {
    // The menu bar is the strip of menu height that ends where the client area begins.
    const RECT bar = {inner.left, c.top - GetSystemMetrics(SM_CYMENU), inner.right, c.top};
    if (PtInRect(&bar, pt)) return HTMENU;
  }
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    const RECT caption = {inner.left, inner.top, inner.right,
                          inner.top + GetSystemMetrics(SM_CYCAPTION)};
    if (PtInRect(&caption, pt)) {
      const int box = GetSystemMetrics(SM_CXSIZE);
      if (w->style & WS_SYSMENU) {
        // Boxes are measured from the right edge and each test has only a lower bound, so their
        // order matters. With a box width of 18 and a caption spanning 3 to 303, close starts at x
        // 285, maximize at 267 and minimize at 249; the system menu takes 3 to 20.
        if (pt.x >= caption.right - box) return HTCLOSE;
        if (pt.x < caption.left + box) return HTSYSMENU;
        if ((w->style & WS_MAXIMIZEBOX) && pt.x >= caption.right - 2 * box) return HTMAXBUTTON;
        if ((w->style & WS_MINIMIZEBOX) && pt.x >= caption.right - 3 * box) return HTMINBUTTON;
      }
      return HTCAPTION;
    }
  }
  // Only a sizing frame has separate edges and corners; on other windows whatever is left is plain
  // border.
  if (!(w->style & WS_THICKFRAME)) return HTBORDER;
  const bool left = pt.x < inner.left;
  const bool right = pt.x >= inner.right;
  const bool top = pt.y < inner.top;
  const bool bottom = pt.y >= inner.bottom;
  // A corner is where two edges overlap, so it is no larger than the frame is thick.
  if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  return HTBORDER;
}

namespace {

LRESULT copy_text(const UiWindow* w, WPARAM size, LPARAM buffer_word) {
  auto* buffer = reinterpret_cast<char*>(buffer_word);
  if (buffer == nullptr || size == 0) return 0;
  // size includes the terminator: "Hello" with size 4 copies "Hel" and answers 3.
  const size_t length = std::min(w->text.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, w->text.data(), length);
  buffer[length] = '\0';
  return static_cast<LRESULT>(length);
}

LRESULT sys_command(UiWindow* w, WPARAM command, LPARAM lparam) {
  // The low four bits of a system command are not part of its number, so 0xF063 is handled as
  // 0xF060.
  switch (command & 0xFFF0) {
    case SC_CLOSE:
      // Sent as a message, not destroyed here, so the window's own procedure can refuse to close.
      ui_send(w, WM_CLOSE, 0, 0);
      return 0;
    case SC_MINIMIZE:
      ui_show(w, SW_MINIMIZE);
      return 0;
    case SC_MAXIMIZE:
      ui_show(w, SW_SHOWMAXIMIZED);
      return 0;
    case SC_RESTORE:
      ui_show(w, SW_RESTORE);
      return 0;
    case SC_KEYMENU:  // lparam: the mnemonic typed with Alt, or 0
      ui_menu_start_keyboard(w, static_cast<char>(lparam));
      return 0;
    case SC_MOUSEMENU:
      // lparam carries the screen point of the press, packed as x and y words.
      ui_menu_start_mouse(w, {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return 0;
    default:
      (void)lparam;
      return 0;
  }
}

// Caption boxes act when the button comes up over the box it went down on.
LRESULT nc_button(UiWindow* w, UINT message, WPARAM code, LPARAM lparam) {
  CaptionBoxes& state = boxes();
  if (message == WM_NCLBUTTONDOWN && code == HTMENU) {
    // The menu is opened through the top window's procedure, so that procedure can see or stop the
    // command.
    return ui_send(ui_window_top(w), WM_SYSCOMMAND, SC_MOUSEMENU, lparam);
  }
  if (message == WM_NCLBUTTONDOWN && (code == HTVSCROLL || code == HTHSCROLL)) {
    ui_scroll_nc_press(w->hwnd, code == HTVSCROLL, {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    return 0;
  }
  if (message == WM_NCLBUTTONDOWN) {
    const bool box = code == HTCLOSE || code == HTMINBUTTON || code == HTMAXBUTTON;
    // A press on any other part clears the record, so an earlier press cannot be completed by a
    // later release.
    state.window = box ? w->hwnd : nullptr;
    state.code = box ? static_cast<LRESULT>(code) : 0;
    return 0;
  }
  // Both the window and the box must match: pressing close and letting go over minimize does
  // nothing.
  const bool same = state.window == w->hwnd && state.code == static_cast<LRESULT>(code);
  // Cleared before the command is sent, because the command can destroy the window or run further
  // messages that come back here.
  state.window = nullptr;
  state.code = 0;
  if (!same) return 0;
  if (code == HTCLOSE) return ui_send(w, WM_SYSCOMMAND, SC_CLOSE, lparam);
  if (code == HTMINBUTTON) return ui_send(w, WM_SYSCOMMAND, SC_MINIMIZE, lparam);
  // Only three codes are ever recorded, so a match that reaches this line is the maximize box,
  // which restores a window already maximized.
  return ui_send(w, WM_SYSCOMMAND, w->maximized ? SC_RESTORE : SC_MAXIMIZE, lparam);
}

// Alt pressed and released alone, F10, or Alt with a mnemonic open the
// menu bar.
bool menu_key(UiWindow* w, UINT message, WPARAM key) {
  // Remembers between messages that Alt is down and no other key has followed. Alt down then Alt
  // up opens the menu; Alt down, F down, Alt up does not, because the F clears it.
  static bool alt_alone = false;
  if (message == WM_SYSKEYUP) {
    const bool open = key == VK_MENU && alt_alone;
    // Cleared before sending, since opening the menu may bring in more key messages.
    alt_alone = false;
    if (open) ui_send(ui_window_top(w), WM_SYSCOMMAND, SC_KEYMENU, 0);
    return open;
  }
  if (key == VK_MENU) {
    alt_alone = message == WM_SYSKEYDOWN;
    return false;
  }
  alt_alone = false;
  if (key == VK_F10) {
    ui_send(ui_window_top(w), WM_SYSCOMMAND, SC_KEYMENU, 0);
    return true;
  }
  const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
  if (message != WM_SYSKEYDOWN || !letter) return false;
  UiWindow* top = ui_window_top(w);
  // Without a menu the key counts as not handled.
  if (top->menu == nullptr) return false;
  // Virtual key codes of letters are the capitals, so the mnemonic is passed in lower case: 'F'
  // becomes 'f'. Digits go through unchanged.
  const LPARAM c = (key >= 'A' && key <= 'Z') ? static_cast<LPARAM>(key - 'A' + 'a') : static_cast<LPARAM>(key);
  ui_send(top, WM_SYSCOMMAND, SC_KEYMENU, c);
  return true;
}

// WM_SETCURSOR: the parent decides first (TRUE ends it there); then the
// class cursor in the client area, the sizing arrow on a left or right
// border, the arrow elsewhere. Answers FALSE so that a child asking its
// parent can still set its own.
LRESULT set_cursor(UiWindow* w, WPARAM wparam, LPARAM lparam) {
  // The parent's default handling asks its own parent in turn, so the question climbs to the
  // outermost window and the answers come back down.
  if ((w->style & WS_CHILD) && w->parent != nullptr && !w->parent->dead &&
      ui_send(w->parent, WM_SETCURSOR, wparam, lparam) != 0) {
    return 1;
  }
  // The parent's handler may have destroyed this window while it was asked.
  if (w->dead) return 0;
  // Read as signed, because HTERROR is negative and would not compare equal as an unsigned word.
  const auto hit = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lparam)));
  if (hit == HTCLIENT) {
    // A class without a cursor leaves the current one alone, so the window can set its own.
    if (w->cls->cursor != nullptr) SetCursor(w->cls->cursor);
  } else if (hit == HTLEFT || hit == HTRIGHT) {
    SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
  } else if (hit != HTERROR) {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  }
  return 0;
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  UiWindow* w = ui_window_peek(hwnd);
  if (w == nullptr || w->dead) return 0;
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      if (cs != nullptr && cs->lpszName != nullptr) {
        w->text = cs->lpszName;
        ui_publish_update(w);
      }
      // Nonzero lets the creation go on; 0 would refuse the window.
      return 1;
    }
    case WM_SETTEXT:
      w->text = lparam == 0 ? "" : reinterpret_cast<const char*>(lparam);
      ui_publish_update(w);
      return 1;
    case WM_GETTEXT:
      return copy_text(w, wparam, lparam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_NCHITTEST:
      return ui_window_hit_code(w, {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
      return nc_button(w, message, wparam, lparam);
    case WM_SYSCOMMAND:
      return sys_command(w, wparam, lparam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      // The menu keys go first; F4 is neither a letter nor a digit, so Alt+F4 comes through to the
      // test below.
      if (menu_key(w, message, wparam)) return 0;
      if (message != WM_SYSKEYDOWN) return 0;
      // Bit 29 of lparam says that Alt was held when the key went down.
      if (wparam == VK_F4 && (lparam & (LPARAM{1} << 29))) {
        UiWindow* top = ui_window_top(w);
        // Posted, so the window closes from the message loop and not inside this key's handling. A
        // child passes it to its top window, whose class can forbid closing.
        if (!(top->cls->style & CS_NOCLOSE)) PostMessageA(top->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      // BeginPaint erases the background (WM_ERASEBKGND) and validates.
      PAINTSTRUCT ps;
      // When painting cannot begin, the area is validated by hand; left invalid, it would keep
      // producing WM_PAINT.
      if (BeginPaint(hwnd, &ps) != nullptr) EndPaint(hwnd, &ps);
      else ValidateRect(hwnd, nullptr);
      return 0;
    }
    case WM_ERASEBKGND:
      return ui_gdi_erase_background(w, reinterpret_cast<HDC>(wparam)) ? 1 : 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && !w->minimized) {
        UiWindow* focus = ui_focus_window();
        // Focus already on the window or one of its descendants is kept, so activating does not
        // pull it away from a child control.
        if (focus == nullptr || !within(focus, w)) SetFocus(hwnd);
      }
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_NCACTIVATE:
      return 1;
    case WM_NCPAINT:
      return 0;  // the compositor draws every frame from the window's state
    case WM_SETCURSOR:
      return set_cursor(w, wparam, lparam);
    case WM_SETREDRAW:
      // Drawing off hides the window from painting without a show message
      // (IsWindowVisible answers 0 meanwhile); on again makes it paintable.
      if ((wparam != 0) != w->visible) {
        w->visible = wparam != 0;
        ui_publish_update(w);
      }
      return 0;
    case WM_CANCELMODE:
      // Releases the capture only when this window holds it; another window's capture stays.
      if (ui_capture_window() == w) ReleaseCapture();
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return proc == nullptr ? 0 : proc(hwnd, message, wparam, lparam);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  UiWindow* w = ui_window_from_handle(hwnd);
  return w == nullptr ? 0 : ui_send(w, message, wparam, lparam);
}

// Takes the first visible top window in list order that holds the point, then goes down one child
// level at a time while the point is inside the client area. Hidden and disabled children are
// passed over, so a point on a disabled button answers its parent.
HWND WindowFromPoint(POINT point) {
  for (UiWindow* top : ui_top_windows()) {
    if (!ui_window_is_visible(top)) continue;
    const RECT r = ui_window_screen_rect(top);
    if (!PtInRect(&r, point)) continue;
    UiWindow* w = top;
    for (bool deeper = true; deeper;) {
      deeper = false;
      const RECT c = ui_window_client_screen(w);
      // On the frame, caption or scroll bars no child can be hit, so the window found so far is
      // the answer.
      if (!PtInRect(&c, point)) break;
      for (UiWindow* child : w->children) {
        const RECT cr = ui_window_screen_rect(child);
        if (child->visible && child->enabled && PtInRect(&cr, point)) {
          w = child;
          deeper = true;
          break;
        }
      }
    }
    return w->hwnd;
  }
  return nullptr;
}

// The point is in the parent's client coordinates, and only direct children are tried, hidden and
// disabled ones included. Outside the client area the answer is null; inside it but on no child,
// the parent itself.
HWND ChildWindowFromPoint(HWND parent_handle, POINT point) {
  UiWindow* parent = ui_window_from_handle(parent_handle);
  if (parent == nullptr) return nullptr;
  const RECT box = RECT{0, 0, ui_window_client_size(parent).cx, ui_window_client_size(parent).cy};
  if (!PtInRect(&box, point)) return nullptr;
  const RECT origin_rect = ui_window_client_screen(parent);
  const POINT origin = {origin_rect.left, origin_rect.top};
  // Child rectangles are compared on the screen: with the client origin at (100, 50), the point
  // (10, 20) becomes (110, 70).
  const POINT screen = {point.x + origin.x, point.y + origin.y};
  for (UiWindow* child : parent->children) {
    const RECT cr = ui_window_screen_rect(child);
    if (PtInRect(&cr, screen)) return child->hwnd;
  }
  return parent_handle;
}
