// The ListBox control: items with data, single or extended selection with a
// caret and an anchor, integral height and a vertical bar shown only while
// the items overflow. LBS_EXTENDEDSEL is read at each event, so the owner
// may change it at run time; the selection messages answer on every list.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "textdraw.h"
#include "uictl.h"
#include "uilook.h"

namespace {

// The `selected` flag is counted in ListBox::selected, so it is changed through select(), and an
// item is deselected before it is erased.
struct Item {
  std::string text;
  LPARAM data = 0;
  bool selected = false;
};

// The state of one list window. `caret` and `anchor` are item indices, or -1 for none; `top` is
// the index of the first row drawn. Insertions and deletions must move the caret and the anchor
// along with their items.
struct ListBox {
  std::vector<Item> items;
  size_t selected = 0;  // items with `selected` set
  int caret = -1;
  int anchor = -1;
  int top = 0;
  int item_height = 0;
  // Kept apart from the window style, because ShowScrollBar changes the WS_VSCROLL bit as the bar
  // comes and goes.
  bool wants_bar = false;  // created with WS_VSCROLL
  bool sizing = false;     // cutting the height to whole items
  // Holds from button down until button up or loss of the capture; mouse moves change the
  // selection only in that time.
  bool mouse = false;
};

// The table is allocated on first use and not deleted at exit, so it outlives the static
// destructors.
UiCtlStates<ListBox>& states() {
  static auto* s = new UiCtlStates<ListBox>;
  return *s;
}

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
bool extended(HWND hwnd) { return (style_of(hwnd) & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0; }
bool notifies(HWND hwnd) { return (style_of(hwnd) & LBS_NOTIFY) != 0; }
int count_of(const ListBox* l) { return static_cast<int>(l->items.size()); }
bool valid(const ListBox* l, intptr_t i) { return i >= 0 && i < count_of(l); }

// Setting a flag to the value it already has returns early, otherwise the count would drift from
// the flags. The index must be valid; callers check or clamp it first.
void select(ListBox* l, int i, bool on) {
  Item& item = l->items[static_cast<size_t>(i)];
  if (item.selected == on) return;
  item.selected = on;
  if (on) {
    l->selected++;
  } else {
    l->selected--;
  }
}

void clear_selection(ListBox* l) {
  if (l->selected == 0) return;
  for (int i = 0; i < count_of(l); i++) select(l, i, false);
}

// Whole rows that fit, and at least 1 even in a tiny window: 100 pixels with items of 16 give 6.
// The item height must not be zero here; ui_listbox_proc fills it in before dispatching.
int visible_rows(HWND hwnd, const ListBox* l) {
  RECT r;
  GetClientRect(hwnd, &r);
  return std::max(1, static_cast<int>(r.bottom - r.top) / l->item_height);
}

// Shows the vertical bar while the items do not fit, hides it otherwise.
void update_bar(HWND hwnd, ListBox* l) {
  if (!l->wants_bar) return;
  const bool need = count_of(l) > visible_rows(hwnd, l);
  const bool shown = (style_of(hwnd) & WS_VSCROLL) != 0;
  // The style bit tells whether the bar is up now, so the call is made only on a change.
  if (need != shown) ShowScrollBar(hwnd, SB_VERT, need ? 1 : 0);
  if (need) {
    // The range ends at the last top index that still fills the window: 10 items in 6 rows give 0
    // to 4.
    SetScrollRange(hwnd, SB_VERT, 0, count_of(l) - visible_rows(hwnd, l), 0);
    SetScrollPos(hwnd, SB_VERT, l->top, 1);
  }
}

// Without LBS_NOINTEGRALHEIGHT the window is cut to whole items.
void cut_height(HWND hwnd, ListBox* l) {
  // SetWindowPos below sends WM_SIZE back to this window, whose handler calls cut_height again;
  // `sizing` ends that inner call at once.
  if ((style_of(hwnd) & LBS_NOINTEGRALHEIGHT) || l->sizing) return;
  RECT client;
  GetClientRect(hwnd, &client);
  const int extra = static_cast<int>(client.bottom) % l->item_height;
  // A window lower than one item is left alone, as cutting the remainder would leave it no client
  // height. Otherwise a client height of 100 with items of 16 loses 4 pixels and becomes 96.
  if (extra == 0 || client.bottom < l->item_height) return;
  RECT w;
  GetWindowRect(hwnd, &w);
  l->sizing = true;
  SetWindowPos(hwnd, nullptr, 0, 0, w.right - w.left, w.bottom - w.top - extra,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  l->sizing = false;
}

// Scrolls by the least that shows item `i`: with 6 rows and top 0, item 8 moves top to 3, so rows
// 3 to 8 show. A `top` already right for `i` stays.
void ensure_visible(HWND hwnd, ListBox* l, int i) {
  const int rows = visible_rows(hwnd, l);
  if (i < l->top) l->top = i;
  if (i >= l->top + rows) l->top = i - rows + 1;
  l->top = std::max(0, l->top);
  update_bar(hwnd, l);
}

// A negative `at` means sorted placement under LBS_SORT and appending otherwise. Answers the index
// used, or LB_ERR when `at` lies beyond the end.
int insert(HWND hwnd, ListBox* l, intptr_t at, const char* text) {
  Item item;
  item.text = text != nullptr ? text : "";
  int index;
  if (at < 0 && (style_of(hwnd) & LBS_SORT)) {
    // The binary search relies on the items already being in this case-blind order. Taking the
    // upper bound puts a new item after those equal to it, so equal texts keep their order of
    // arrival.
    auto it = std::upper_bound(l->items.begin(), l->items.end(), item, [](const Item& a, const Item& b) {
      return strcasecmp(a.text.c_str(), b.text.c_str()) < 0;
    });
    index = static_cast<int>(it - l->items.begin());
  } else if (at < 0 || at > count_of(l)) {
    if (at > count_of(l)) return static_cast<int>(LB_ERR);
    index = count_of(l);
  } else {
    index = static_cast<int>(at);
  }
  l->items.insert(l->items.begin() + index, std::move(item));
  // Items from `index` on have moved down one place: with the caret on 2, an insertion at 2 makes
  // it 3. A caret or anchor of -1 stays -1, since `index` is never negative.
  if (l->caret >= index) l->caret++;
  if (l->anchor >= index) l->anchor++;
  update_bar(hwnd, l);
  InvalidateRect(hwnd, nullptr, 1);
  return index;
}

// Moves the caret without touching the selection or the anchor. An index of -1 takes the caret
// away and does not scroll.
void set_caret(HWND hwnd, ListBox* l, int i) {
  l->caret = i;
  if (i >= 0) ensure_visible(hwnd, l, i);
  InvalidateRect(hwnd, nullptr, 1);
}

// A user's choice of item `i` with the modifiers given; answers whether the
// selection changed.
bool choose(HWND hwnd, ListBox* l, int i, bool shift, bool control) {
  // The flags are copied and compared at the end because the branches clear and set again: a click
  // on the one item already selected passes through both steps and still counts as no change.
  std::vector<bool> before(l->items.size());
  for (size_t k = 0; k < l->items.size(); k++) before[k] = l->items[k].selected;
  if (!extended(hwnd)) {
    clear_selection(l);
    select(l, i, true);
    l->anchor = i;
  } else if (shift && l->anchor >= 0) {
    // The anchor stays put, so a range can grow, shrink or flip around it: with anchor 3, Shift on
    // 6 selects 3 to 6 and then Shift on 1 selects 1 to 3. With Control the earlier selection is
    // kept as well.
    if (!control) clear_selection(l);
    const int low = std::min(l->anchor, i);
    const int high = std::max(l->anchor, i);
    for (int k = low; k <= high; k++) select(l, k, true);
  } else if (control) {
    // Control alone toggles this one item and makes it the anchor of the next Shift range, even
    // when it was just switched off.
    select(l, i, !l->items[static_cast<size_t>(i)].selected);
    l->anchor = i;
  } else {
    clear_selection(l);
    select(l, i, true);
    l->anchor = i;
  }
  set_caret(hwnd, l, i);
  for (size_t k = 0; k < l->items.size(); k++) {
    if (before[k] != l->items[k].selected) return true;
  }
  return false;
}

// The row under the mouse: with top 3 and items of 16, y = 40 gives 3 + 2 = 5. A position below
// the last item answers the last item, and an empty list answers -1, which user_choice rejects.
int index_at(HWND hwnd, const ListBox* l, LPARAM lparam) {
  RECT r;
  GetClientRect(hwnd, &r);
  int y = GET_Y_LPARAM(lparam);
  // During a captured drag y may be negative or past the bottom; it is held to the nearest edge
  // row. The inner max keeps the upper bound from falling below 0 when the window has no height.
  y = std::clamp(y, 0, std::max(0, static_cast<int>(r.bottom) - 1));
  const int i = l->top + y / l->item_height;
  return std::min(i, count_of(l) - 1);
}

// Mouse and keyboard choices both end here, and LBN_SELCHANGE is sent from nowhere else, so
// selection messages from the owner do not notify it. The notification comes last because its
// handler may destroy the list.
void user_choice(HWND hwnd, ListBox* l, int i, bool shift, bool control) {
  if (!valid(l, i)) return;
  if (choose(hwnd, l, i, shift, control) && notifies(hwnd)) ui_ctl_notify(hwnd, LBN_SELCHANGE);
}

LRESULT mouse_down(HWND hwnd, ListBox* l, UINT message, WPARAM wparam, LPARAM lparam) {
  SetFocus(hwnd);
  // Moving the focus runs notification handlers that may destroy this window, so the state is
  // looked up again before use.
  l = states().find(hwnd);
  if (l == nullptr || l->items.empty()) return 0;
  const int i = index_at(hwnd, l, lparam);
  SetCapture(hwnd);
  l->mouse = true;
  user_choice(hwnd, l, i, (wparam & MK_SHIFT) != 0, (wparam & MK_CONTROL) != 0);
  // The first notification may have destroyed the list, so `l` is not used here; the table is
  // asked instead. A double click thus reports its selection change before LBN_DBLCLK.
  if (message == WM_LBUTTONDBLCLK && states().find(hwnd) != nullptr && notifies(hwnd)) {
    ui_ctl_notify(hwnd, LBN_DBLCLK);
  }
  return 0;
}

LRESULT key_down(HWND hwnd, ListBox* l, WPARAM key) {
  if (l->items.empty()) return 0;
  const int rows = visible_rows(hwnd, l);
  // Without a caret the keys count from item 0, so Down goes to item 1.
  const int at = std::max(0, l->caret);
  int to;
  switch (key) {
    case VK_UP: to = at - 1; break;
    case VK_DOWN: to = at + 1; break;
    // A page is one row less than the window shows, which keeps a row in common: with 6 rows, Page
    // Down from 0 goes to 5.
    case VK_PRIOR: to = at - rows + 1; break;
    case VK_NEXT: to = at + rows - 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count_of(l) - 1; break;
    default: return 0;
  }
  to = std::clamp(to, 0, count_of(l) - 1);
  // GetKeyState is negative while the key is down. Control is passed as false, so keys replace the
  // selection or stretch it from the anchor, but do not toggle.
  user_choice(hwnd, l, to, GetKeyState(VK_SHIFT) < 0, false);
  return 0;
}

// A zero buffer asks for the length alone. The copy takes one byte more than the answer, for the
// terminating null.
LRESULT get_text(const ListBox* l, WPARAM index, LPARAM buffer) {
  if (!valid(l, static_cast<intptr_t>(index))) return LB_ERR;
  const std::string& t = l->items[index].text;
  if (buffer != 0) {
    memcpy(reinterpret_cast<char*>(buffer), t.c_str(), t.size() + 1);  // Win32: the caller sizes it
  }
  return static_cast<LRESULT>(t.size());
}

LRESULT messages(HWND hwnd, ListBox* l, UINT message, WPARAM wparam, LPARAM lparam) {
  // Going through 32 bits keeps the sign: an index of -1 that arrives as 0xFFFFFFFF in a 64-bit
  // WPARAM becomes -1 again and fails valid().
  const auto index = static_cast<intptr_t>(static_cast<int32_t>(wparam));
  switch (message) {
    case WM_CREATE:
      l->item_height = ui_ctl_line_height();
      // The style must be read before the bar is hidden, since hiding clears the bit, and the item
      // height must be set before cut_height divides by it.
      l->wants_bar = (style_of(hwnd) & WS_VSCROLL) != 0;
      if (l->wants_bar) ShowScrollBar(hwnd, SB_VERT, 0);
      cut_height(hwnd, l);
      return 0;
    case WM_SIZE:
      cut_height(hwnd, l);
      // Grown taller, the list scrolls back so no rows stand empty below
      // its last item (a combo's list is made small and grown when shown).
      l->top = std::max(0, std::min(l->top, count_of(l) - visible_rows(hwnd, l)));
      update_bar(hwnd, l);
      return 0;
    case LB_ADDSTRING:
      return insert(hwnd, l, -1, reinterpret_cast<const char*>(lparam));
    case LB_INSERTSTRING:
      // A negative index becomes the item count rather than -1, so the string is appended even
      // under LBS_SORT.
      return insert(hwnd, l, index < 0 ? count_of(l) : index, reinterpret_cast<const char*>(lparam));
    case LB_DELETESTRING: {
      if (!valid(l, index)) return LB_ERR;
      select(l, static_cast<int>(index), false);
      l->items.erase(l->items.begin() + index);
      // A caret after the deleted item follows its item up, 4 becoming 3 when item 2 goes. A caret
      // on the deleted item stays for the next one, unless that was the last; then it steps back,
      // reaching -1 in an emptied list.
      if (l->caret > index || l->caret >= count_of(l)) l->caret--;
      if (l->anchor > index || l->anchor >= count_of(l)) l->anchor--;
      l->top = std::max(0, std::min(l->top, count_of(l) - visible_rows(hwnd, l)));
      update_bar(hwnd, l);
      InvalidateRect(hwnd, nullptr, 1);
      return count_of(l);
    }
    case LB_RESETCONTENT:
      l->items.clear();
      l->selected = 0;
      l->caret = l->anchor = -1;
      l->top = 0;
      update_bar(hwnd, l);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case LB_GETCOUNT:
      return count_of(l);
    case LB_GETTEXT:
      return get_text(l, wparam, lparam);
    case LB_GETTEXTLEN:
      return valid(l, index) ? static_cast<LRESULT>(l->items[wparam].text.size()) : LB_ERR;
    case LB_GETITEMDATA:
      return valid(l, index) ? l->items[wparam].data : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(l, index)) return LB_ERR;
      l->items[wparam].data = lparam;
      return 0;
    case LB_SETCURSEL:
      // Clearing comes before the index test, so -1 removes the selection and still answers
      // LB_ERR. The caret and the anchor keep their places then.
      clear_selection(l);
      InvalidateRect(hwnd, nullptr, 1);
      if (!valid(l, index)) return LB_ERR;
      select(l, static_cast<int>(index), true);
      l->anchor = static_cast<int>(index);
      set_caret(hwnd, l, static_cast<int>(index));
      return index;
    case LB_GETCURSEL:
      // With extended selection the answer is the caret, whether or not its item is selected;
      // otherwise the first selected item is sought.
      if (extended(hwnd)) return l->caret;
      for (int i = 0; i < count_of(l) && l->selected > 0; i++) {
        if (l->items[static_cast<size_t>(i)].selected) return i;
      }
      return LB_ERR;
    case LB_SETSEL: {
      // Here the index travels in lparam and the on/off state in wparam. An index of -1 applies
      // the state to all items and leaves the caret and the anchor alone.
      const auto at = static_cast<intptr_t>(static_cast<int32_t>(lparam));
      InvalidateRect(hwnd, nullptr, 1);
      if (at == -1) {
        for (int i = 0; i < count_of(l); i++) select(l, i, wparam != 0);
        return 0;
      }
      if (!valid(l, at)) return LB_ERR;
      // Keeps a single-selection list at one selected item when another is switched on.
      if (!extended(hwnd) && wparam != 0) clear_selection(l);
      select(l, static_cast<int>(at), wparam != 0);
      l->caret = static_cast<int>(at);
      l->anchor = static_cast<int>(at);
      return 0;
    }
    case LB_SELITEMRANGE: {
      if (l->items.empty()) return 0;
      // The ends come as two 16-bit words in either order and are held to the list: in a list of
      // 5, the range 3 to 9 covers items 3 and 4.
      const int first = std::clamp<int>(LOWORD(static_cast<uintptr_t>(lparam)), 0, count_of(l) - 1);
      const int last = std::clamp<int>(HIWORD(static_cast<uintptr_t>(lparam)), 0, count_of(l) - 1);
      for (int i = std::min(first, last); i <= std::max(first, last); i++) select(l, i, wparam != 0);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    }
    case LB_GETSEL:
      return valid(l, index) ? (l->items[wparam].selected ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
      return static_cast<LRESULT>(l->selected);
    case LB_GETSELITEMS: {
      int* out = reinterpret_cast<int*>(lparam);
      if (out == nullptr) return LB_ERR;
      int n = 0;
      // Writes at most `wparam` indices in ascending order, and stops early once as many as the
      // selection holds are written.
      for (int i = 0; i < count_of(l) && static_cast<size_t>(n) < wparam; i++) {
        if (static_cast<size_t>(n) == l->selected) break;
        if (l->items[static_cast<size_t>(i)].selected) out[n++] = i;
      }
      return n;
    }
    case LB_GETCARETINDEX:
      return l->caret;
    case LB_SETCARETINDEX:
      if (!valid(l, index)) return LB_ERR;
      set_caret(hwnd, l, static_cast<int>(index));
      return 0;
    case LB_GETANCHORINDEX:
      return l->anchor;
    case LB_SETANCHORINDEX:
      if (!valid(l, index)) return LB_ERR;
      l->anchor = static_cast<int>(index);
      return 0;
    case LB_GETTOPINDEX:
      return l->top;
    case LB_SETTOPINDEX:
      if (!valid(l, index)) return LB_ERR;
      l->top = static_cast<int>(index);
      update_bar(hwnd, l);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case LB_GETITEMHEIGHT:
      return l->item_height;
    case LB_SETITEMHEIGHT:
      if (LOWORD(static_cast<uintptr_t>(lparam)) == 0 || LOWORD(static_cast<uintptr_t>(lparam)) > 255) {
        return LB_ERR;
      }
      l->item_height = LOWORD(static_cast<uintptr_t>(lparam));
      // The height is cut before the bar is updated, because both the number of rows and the
      // scroll range follow from it.
      cut_height(hwnd, l);
      update_bar(hwnd, l);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return mouse_down(hwnd, l, message, wparam, lparam);
    case WM_MOUSEMOVE:
      if (l->mouse && !l->items.empty()) {
        // With extended selection a drag acts like Shift and stretches the range from the anchor;
        // otherwise the selection simply moves with the mouse.
        user_choice(hwnd, l, index_at(hwnd, l, lparam), extended(hwnd), false);
      }
      return 0;
    case WM_LBUTTONUP:
      if (l->mouse && GetCapture() == hwnd) ReleaseCapture();
      l->mouse = false;
      return 0;
    case WM_CAPTURECHANGED:
      l->mouse = false;
      return 0;
    case WM_KEYDOWN:
      return key_down(hwnd, l, wparam);
    case WM_VSCROLL: {
      const int rows = visible_rows(hwnd, l);
      int top = l->top;
      switch (LOWORD(wparam)) {
        case SB_LINEUP: top--; break;
        case SB_LINEDOWN: top++; break;
        case SB_PAGEUP: top -= rows; break;
        case SB_PAGEDOWN: top += rows; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = HIWORD(wparam); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = count_of(l); break;
        default: return 0;
      }
      // Requests past either end are held here: with 10 items and 6 rows, SB_BOTTOM asks for 10
      // and gets 4. A list that fits entirely stays at 0.
      l->top = std::max(0, std::min(top, count_of(l) - rows));
      update_bar(hwnd, l);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    }
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, 1);
      if (notifies(hwnd)) ui_ctl_notify(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, 1);
      if (notifies(hwnd)) ui_ctl_notify(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_PAINT:
      ui_ctl_paint(hwnd, WM_CTLCOLORLISTBOX, ui_listbox_look);
      return 0;
    case WM_ERASEBKGND:
      // Answering 1 reports the erasing as done, so DefWindowProcA does not clear the window
      // before each paint.
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}


// Rows from the top item down, each a line of text 2 pixels in; selected
// rows in the highlight colours; the caret's row framed by the focus
// rectangle while the list has the focus.
}  // namespace

void ui_listbox_look(HWND hwnd, HDC dc, const RECT& client) {
  const ListBox* l = states().find(hwnd);
  // A height of 0 would put all rows at the same y, and the bottom test below would not end the
  // loop.
  if (l == nullptr || l->item_height <= 0) return;
  const bool enabled = IsWindowEnabled(hwnd) != 0;
  const bool focused = GetFocus() == hwnd;
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  for (int i = std::max(0, l->top); i < count_of(l); i++) {
    const int y = (i - l->top) * l->item_height;
    // A row that starts above the bottom edge is drawn even if only part of it fits.
    if (y >= client.bottom) break;
    const Item& item = l->items[static_cast<size_t>(i)];
    RECT row = {client.left, y, client.right, y + l->item_height};
    RECT text = {row.left + 2, row.top, row.right, row.bottom};
    const UINT format = DT_LEFT | DT_SINGLELINE | DT_NOPREFIX;
    // A disabled list draws its texts without the highlight, selected or not.
    if (!enabled) {
      ui_draw_text_disabled(dc, item.text.data(), static_cast<int>(item.text.size()), &text,
                            format);
    } else if (item.selected) {
      ui_look_fill(dc, row, COLOR_HIGHLIGHT);
      // The old colour is put back after the row, since the next one may be unselected and is
      // drawn with the DC's own colour.
      const COLORREF old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      DrawTextA(dc, item.text.data(), static_cast<int>(item.text.size()), &text, format);
      SetTextColor(dc, old);
    } else {
      DrawTextA(dc, item.text.data(), static_cast<int>(item.text.size()), &text, format);
    }
    if (focused && i == l->caret) ui_look_focus(dc, row);
  }
  SetBkMode(dc, old_mode);
}

LRESULT ui_listbox_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The state exists from WM_NCCREATE to WM_NCDESTROY; messages outside that span get the default
  // handling. It is dropped before the default call, and `l` is not used after that.
  if (message == WM_NCCREATE) states().make(hwnd);
  ListBox* l = states().find(hwnd);
  if (l == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    states().drop(hwnd);
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  if (l->item_height <= 0) l->item_height = ui_ctl_line_height();
  return messages(hwnd, l, message, wparam, lparam);
}
