// The ComboBox control as a drop-down list: a selection field, and a
// separate top-level "ComboLBox" window holding the items that drops below
// it. The drop list asks the combo for its brush (WM_CTLCOLORLISTBOX) before
// it paints, so the owner may resize it then, and keeps the size it is given.
#include <algorithm>
#include <cstring>
#include <string>

#include "textdraw.h"
#include "uictl.h"
#include "uilook.h"
#include "uiwindow.h"

namespace {

// State kept for one combo window. The item strings live in the drop list window, while `current`
// is the combo's own record of the chosen item, -1 for none, so each insert, delete or reset must
// adjust it. A pointer to this struct may go stale whenever owner code runs, which is why methods
// look it up again after a notification.
struct Combo {
  HWND list = nullptr;
  int current = -1;
  int dropped_height = 0;  // the window height asked at creation
  bool dropped = false;
  bool sizing = false;  // putting the window back to its closed height
};

// Allocated once and not deleted, so the table can still be used by window messages that arrive
// while static objects are being destroyed at exit. The same holds for owners().
UiCtlStates<Combo>& states() {
  static auto* s = new UiCtlStates<Combo>;
  return *s;
}

// The combo a drop list belongs to, by list.
std::map<HWND, HWND>& owners() {
  static auto* m = new std::map<HWND, HWND>;
  return *m;
}

int item_height() { return ui_ctl_line_height(); }
int field_height() { return ui_ctl_line_height() + 2; }
int closed_height() { return field_height() + 2 * GetSystemMetrics(SM_CYBORDER); }

// Forwards a message to the drop list. Without a list, before creation has made one or after
// WM_DESTROY, the answer is CB_ERR, so callers test for a negative result before using it.
LRESULT to_list(const Combo* c, UINT message, WPARAM wparam, LPARAM lparam) {
  return c->list != nullptr ? SendMessageA(c->list, message, wparam, lparam) : CB_ERR;
}

int count_of(const Combo* c) { return static_cast<int>(to_list(c, LB_GETCOUNT, 0, 0)); }

// Closes the drop list: CBN_CLOSEUP; false when the combo is gone after it.
bool close_up(HWND hwnd, Combo* c) {
  if (!c->dropped) return true;
  // Cleared before anything else because ReleaseCapture below sends WM_CAPTURECHANGED, whose
  // handler calls close_up again. With the flag already false that inner call returns at once, and
  // CBN_CLOSEUP is sent a single time.
  c->dropped = false;
  if (c->list != nullptr) {
    SetWindowPos(c->list, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  return ui_ctl_notify(hwnd, CBN_CLOSEUP);
}

// Opens the list in three steps: place it while hidden, tell the owner, then show it. The last
// SetWindowPos neither moves nor sizes, so a change the owner makes in CBN_DROPDOWN survives.
void drop(HWND hwnd, Combo* c) {
  if (c->dropped || c->list == nullptr) return;
  RECT r;
  GetWindowRect(hwnd, &r);
  // The dropped height counts the field too, so the list gets what is left below it. With 120
  // asked and a closed field of 20, the list is 100 high. When too little is left, it still gets
  // one item and its borders.
  const int height = std::max(item_height() + 2 * GetSystemMetrics(SM_CYBORDER),
                              c->dropped_height - static_cast<int>(r.bottom - r.top));
  SetWindowPos(c->list, HWND_TOP, r.left, r.bottom, r.right - r.left, height, SWP_NOACTIVATE);
  if (!ui_ctl_notify(hwnd, CBN_DROPDOWN)) return;
  // The owner's handler may have changed or destroyed things, so the state is fetched afresh
  // before it is written to.
  c = states().find(hwnd);
  if (c == nullptr || c->list == nullptr) return;
  c->dropped = true;
  SendMessageA(c->list, LB_SETCURSEL, static_cast<WPARAM>(c->current), 0);
  // Shown where it stands: the owner may have moved it in CBN_DROPDOWN.
  SetWindowPos(c->list, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // With the capture, clicks over the list or elsewhere reach the combo, and button_down can
  // decide whether to choose or close.
  SetCapture(hwnd);
}

// The user chose item `index`: CBN_SELCHANGE when it differs, then the list
// closes.
void pick(HWND hwnd, Combo* c, int index) {
  const bool change = index != c->current;
  // Stored before CBN_SELCHANGE, so an owner that asks CB_GETCURSEL in its handler gets the new
  // item. A false answer from the notification means the combo is gone, and nothing of it may be
  // touched.
  c->current = index;
  InvalidateRect(hwnd, nullptr, 1);
  if (change && !ui_ctl_notify(hwnd, CBN_SELCHANGE)) return;
  c = states().find(hwnd);
  if (c != nullptr) close_up(hwnd, c);
}

// The item of the drop list under a screen point, or -1.
int list_item_at(const Combo* c, POINT screen) {
  RECT r;
  if (c->list == nullptr || !GetWindowRect(c->list, &r) || !PtInRect(&r, screen)) return -1;
  POINT p = screen;
  ScreenToClient(c->list, &p);
  // At least 1, since the next line divides by it.
  const int h = std::max(1, static_cast<int>(SendMessageA(c->list, LB_GETITEMHEIGHT, 0, 0)));
  // The rows scrolled off the top are added to the row under the point: with top index 5, items 16
  // high and y at 40, the result is 5 + 2 = 7. A point on the top border can have a negative y and
  // counts as the first visible row.
  const int i = static_cast<int>(SendMessageA(c->list, LB_GETTOPINDEX, 0, 0)) + std::max(0, static_cast<int>(p.y)) / h;
  return i < count_of(c) ? i : -1;
}

LRESULT button_down(HWND hwnd, Combo* c, LPARAM lparam) {
  // The coordinates are relative to the combo even when the click falls on the list, because of
  // the capture. The signed macros keep points left of or above the combo negative, and screen
  // coordinates make them comparable with the list's rectangle.
  POINT screen = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ClientToScreen(hwnd, &screen);
  if (!c->dropped) {
    SetFocus(hwnd);
    // SetFocus sends focus messages, and the owner hears of them through CBN_SETFOCUS, so the
    // state may be gone by now.
    c = states().find(hwnd);
    if (c != nullptr) drop(hwnd, c);
    return 0;
  }
  RECT list;
  if (c->list != nullptr && GetWindowRect(c->list, &list) && PtInRect(&list, screen)) {
    const int i = list_item_at(c, screen);
    // A click inside the list but below its last item gives -1 and leaves the list open.
    if (i >= 0) pick(hwnd, c, i);
    return 0;
  }
  close_up(hwnd, c);  // on the field or outside: closed, nothing chosen
  return 0;
}

LRESULT key_down(HWND hwnd, Combo* c, WPARAM key) {
  const int n = count_of(c);
  switch (key) {
    case VK_F4:
      if (c->dropped) {
        close_up(hwnd, c);
      } else {
        drop(hwnd, c);
      }
      return 0;
    case VK_ESCAPE:
      close_up(hwnd, c);
      return 0;
    case VK_RETURN:
      if (c->dropped) {
        // The arrow keys move `current` along with the list's selection, so Return after them
        // normally finds the two equal and pick closes the list without a second CBN_SELCHANGE.
        const int i = static_cast<int>(SendMessageA(c->list, LB_GETCURSEL, 0, 0));
        if (i >= 0) {
          pick(hwnd, c, i);
        } else {
          close_up(hwnd, c);
        }
      }
      return 0;
    case VK_UP:
    case VK_DOWN: {
      if (n == 0) return 0;
      // The ends hold instead of wrapping. With 3 items and item 2 chosen, Down gives 3, cut to 2,
      // so nothing changes and no notification is sent. From no choice (-1), both Up and Down land
      // on item 0.
      const int i = std::clamp(c->current + (key == VK_DOWN ? 1 : -1), 0, n - 1);
      if (c->dropped) {
        SendMessageA(c->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      }
      if (i != c->current) {
        c->current = i;
        InvalidateRect(hwnd, nullptr, 1);
        ui_ctl_notify(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    default:
      return 0;
  }
}

LRESULT create(HWND hwnd, Combo* c, LPARAM lparam) {
  const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
  // Must be read before the window is shrunk below, as this is the height the owner meant for
  // field and list together.
  c->dropped_height = cs != nullptr ? cs->cy : 0;
  UiWindow* w = ui_window_peek(hwnd);
  UiWindow* top = w != nullptr ? ui_window_top(w) : nullptr;
  const DWORD bar = (static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & WS_VSCROLL);
  // The list starts hidden at a placeholder size; drop() gives it its real place. It is owned by
  // the combo's top-level window rather than being a child, so the combo's client area does not
  // cut it. LBS_NOINTEGRALHEIGHT keeps the height from being rounded to whole items.
  c->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "",
                            WS_POPUP | WS_BORDER | bar | LBS_NOINTEGRALHEIGHT, 0, 0, 10, 10,
                            top != nullptr ? top->hwnd : nullptr, nullptr, nullptr, nullptr);
  // Answering -1 to WM_CREATE makes the creation of the combo itself fail.
  if (c->list == nullptr) return -1;
  owners()[c->list] = hwnd;
  // The window stands closed: the selection field and its border.
  RECT r;
  GetWindowRect(hwnd, &r);
  // This resize sends WM_SIZE back to the combo. The height then equals closed_height(), so that
  // handler returns early and `dropped_height` keeps the value from creation.
  SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, closed_height(),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

LRESULT get_text(const Combo* c, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (out == nullptr || size == 0) return 0;
  out[0] = '\0';
  if (c->current < 0) return 0;
  const auto length = to_list(c, LB_GETTEXTLEN, static_cast<WPARAM>(c->current), 0);
  if (length < 0) return 0;
  // LB_GETTEXT writes a terminating zero after the text, hence the extra byte. The whole item is
  // fetched first because that message takes no buffer size; the cut to the caller's size follows.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  to_list(c, LB_GETTEXT, static_cast<WPARAM>(c->current), reinterpret_cast<LPARAM>(text.data()));
  // `size` counts the terminator: "Hello" into a buffer of 4 copies 3 characters, "Hel", and
  // returns 3.
  const size_t n = std::min(static_cast<size_t>(length), static_cast<size_t>(size) - 1);
  memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}


// The field: the chosen item's text, highlighted while focused, and the
// arrow button at the right with a black triangle pointing down (sunken
// while the list is down).
void combo_look(HWND hwnd, HDC dc, const RECT& r) {
  const Combo* c = states().find(hwnd);
  if (c == nullptr) return;
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  // In a control narrower than the arrow, the button is held to the left edge and takes the whole
  // width.
  const RECT button = {std::max(r.left, r.right - arrow), r.top, r.right, r.bottom};
  ui_look_fill(dc, button, COLOR_BTNFACE);
  if (c->dropped) {
    ui_look_frame(dc, button, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
  } else {
    ui_look_raised(dc, button);
  }
  // While dropped, the mark shifts one pixel right and down to look pressed.
  const int cx = (button.left + button.right) / 2 + (c->dropped ? 1 : 0);
  const int cy = (button.top + button.bottom) / 2 - 1 + (c->dropped ? 1 : 0);
  const int ink = IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  // Four rows, each one pixel shorter at both ends, 7, 5, 3 and 1 wide, form the triangle.
  for (int i = 0; i < 4; i++) ui_look_fill(dc, {cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1}, ink);
  if (c->current < 0) return;
  const LRESULT length = to_list(c, LB_GETTEXTLEN, static_cast<WPARAM>(c->current), 0);
  if (length <= 0) return;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const LRESULT got = to_list(c, LB_GETTEXT, static_cast<WPARAM>(c->current),
                              reinterpret_cast<LPARAM>(text.data()));
  if (got <= 0) return;
  RECT field = {r.left + 1, r.top + 1, button.left - 1, r.bottom - 1};
  RECT inside = {field.left + 2, field.top, field.right, field.bottom};
  const UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(hwnd)) {
    ui_draw_text_disabled(dc, text.data(), static_cast<int>(got), &inside, format);
  } else if (GetFocus() == hwnd && !c->dropped) {
    ui_look_fill(dc, field, COLOR_HIGHLIGHT);
    const COLORREF old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    DrawTextA(dc, text.data(), static_cast<int>(got), &inside, format);
    SetTextColor(dc, old);
    ui_look_focus(dc, field);
  } else {
    DrawTextA(dc, text.data(), static_cast<int>(got), &inside, format);
  }
  SetBkMode(dc, old_mode);
}

LRESULT messages(HWND hwnd, Combo* c, UINT message, WPARAM wparam, LPARAM lparam) {
  // Callers may pass -1 as a 32-bit value, which arrives as 4294967295 in a 64-bit WPARAM. Going
  // through int32_t turns it back into -1.
  const auto index = static_cast<intptr_t>(static_cast<int32_t>(wparam));
  switch (message) {
    case WM_CREATE:
      return create(hwnd, c, lparam);
    case WM_DESTROY:
      if (GetCapture() == hwnd) ReleaseCapture();
      if (c->list != nullptr) {
        // The map entry and the pointer are cleared before DestroyWindow, so messages sent during
        // the list's destruction find neither a combo to ask nor a list to forward to.
        owners().erase(c->list);
        HWND list = c->list;
        c->list = nullptr;
        DestroyWindow(list);
      }
      return 0;
    case CB_ADDSTRING:
      return to_list(c, LB_ADDSTRING, 0, lparam);
    case CB_INSERTSTRING: {
      const LRESULT at = to_list(c, LB_INSERTSTRING, wparam, lparam);
      // Keeps the same item chosen as it moves down: with 2 chosen, an insert at 1 makes it 3. No
      // choice (-1) is below every valid position and stays as it is.
      if (at >= 0 && c->current >= at) c->current++;
      return at;
    }
    case CB_DELETESTRING: {
      const LRESULT left = to_list(c, LB_DELETESTRING, wparam, 0);
      if (left >= 0) {
        // Deleting the chosen item leaves no choice. Deleting one above it shifts the index, so 3
        // becomes 2 when item 1 goes. No CBN_SELCHANGE is sent for either.
        if (c->current == index) c->current = -1;
        if (c->current > index) c->current--;
        InvalidateRect(hwnd, nullptr, 1);
      }
      return left;
    }
    case CB_RESETCONTENT:
      to_list(c, LB_RESETCONTENT, 0, 0);
      c->current = -1;
      InvalidateRect(hwnd, nullptr, 1);
      return CB_OKAY;
    case CB_GETCOUNT:
      return count_of(c);
    case CB_GETLBTEXT:
      return to_list(c, LB_GETTEXT, wparam, lparam);
    case CB_GETLBTEXTLEN:
      return to_list(c, LB_GETTEXTLEN, wparam, 0);
    case CB_GETITEMDATA:
      return to_list(c, LB_GETITEMDATA, wparam, 0);
    case CB_SETITEMDATA:
      return to_list(c, LB_SETITEMDATA, wparam, lparam);
    case CB_GETCURSEL:
      return c->current;
    case CB_SETCURSEL:
      InvalidateRect(hwnd, nullptr, 1);
      if (index < 0 || index >= count_of(c)) {
        c->current = -1;  // past the end: no choice, and an error
        to_list(c, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return CB_ERR;
      }
      c->current = static_cast<int>(index);
      to_list(c, LB_SETCURSEL, wparam, 0);
      return index;
    case CB_GETITEMHEIGHT:
      // A negative index asks for the selection field; other values ask for the items, which share
      // one height.
      return index < 0 ? field_height() : to_list(c, LB_GETITEMHEIGHT, 0, 0);
    case CB_SHOWDROPDOWN:
      if (wparam != 0) {
        drop(hwnd, c);
      } else {
        close_up(hwnd, c);
      }
      return 1;
    case CB_GETDROPPEDSTATE:
      return c->dropped ? 1 : 0;
    case CB_GETDROPPEDCONTROLRECT: {
      RECT* out = reinterpret_cast<RECT*>(lparam);
      if (out == nullptr) return CB_ERR;
      GetWindowRect(hwnd, out);
      out->bottom = out->top + c->dropped_height;
      return CB_OKAY;
    }
    case WM_SIZE: {
      // A height the owner gives is the dropped one; the window stays closed.
      RECT r;
      GetWindowRect(hwnd, &r);
      const int height = static_cast<int>(r.bottom - r.top);
      if (c->sizing || height == closed_height()) return 0;
      c->dropped_height = height;
      // Guards against the WM_SIZE that the SetWindowPos below sends while still inside this
      // handler; the closed height must not be stored as the dropped one. The state is looked up
      // again afterwards before the flag is cleared.
      c->sizing = true;
      SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, closed_height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if ((c = states().find(hwnd)) != nullptr) c->sizing = false;
      return 0;
    }
    case WM_GETTEXT:
      return get_text(c, wparam, lparam);
    case WM_GETTEXTLENGTH:
      return c->current < 0 ? 0 : to_list(c, LB_GETTEXTLEN, static_cast<WPARAM>(c->current), 0);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return button_down(hwnd, c, lparam);
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      // Swallowed, so that releasing the button after the click that opened the list does nothing.
      return 0;
    case WM_KEYDOWN:
      return key_down(hwnd, c, wparam);
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, 1);
      ui_ctl_notify(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, 1);
      // Closing comes first, so the owner hears CBN_CLOSEUP before CBN_KILLFOCUS. False means the
      // combo did not outlive the first of them.
      if (!close_up(hwnd, c)) return 0;
      ui_ctl_notify(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the mouse, so the list closes with the choice unchanged. When close_up
      // released the capture itself, `dropped` is already false.
      if (c->dropped && reinterpret_cast<HWND>(lparam) != hwnd) close_up(hwnd, c);
      return 0;
    case WM_CTLCOLORLISTBOX: {  // from the drop list: the parent answers
      HWND parent = GetParent(hwnd);
      return parent != nullptr ? SendMessageA(parent, message, wparam, lparam) : 0;
    }
    case WM_PAINT:
      ui_ctl_paint(hwnd, WM_CTLCOLOREDIT, combo_look);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace

LRESULT ui_combobox_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The state lives from WM_NCCREATE to WM_NCDESTROY. Messages outside that span, such as the
  // WM_GETMINMAXINFO that can precede creation, find no state and get the default handling.
  if (message == WM_NCCREATE) states().make(hwnd);
  Combo* c = states().find(hwnd);
  if (c == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    states().drop(hwnd);
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  return messages(hwnd, c, message, wparam, lparam);
}

// The drop list keeps its items as a list box does; painting asks the combo
// for the brush, and the mouse is the combo's (it holds the capture).
LRESULT ui_combolbox_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc == nullptr) return 0;
      auto it = owners().find(hwnd);
      HWND combo = it != owners().end() ? it->second : nullptr;
      HBRUSH brush = ui_ctl_brush(hwnd, combo, WM_CTLCOLORLISTBOX, dc);
      // Asking for the brush runs owner code, which may destroy this list. Its DC must not be
      // drawn on then.
      if (ui_window_peek(hwnd) == nullptr) return 0;
      RECT r;
      GetClientRect(hwnd, &r);  // as it stands now: the owner may have resized it
      FillRect(dc, &r, brush);
      ui_listbox_look(hwnd, dc, r);
      ui_look_frame(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      // Clicking the list must not activate it: the combo would lose the focus, and WM_KILLFOCUS
      // would close the list before an item could be chosen.
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return 0;
    default:
      return ui_listbox_proc(hwnd, message, wparam, lparam);
  }
}
