// Scroll bars: the ScrollBar control and the range and position of a
// window's own bars. A bar sends WM_HSCROLL/WM_VSCROLL with the request as
// asked (no clamping: the owner moves the thumb), repeats while held on the
// layer's clock, and ends each action with SB_ENDSCROLL.
#include <algorithm>
#include <map>

#include "uictl.h"
#include "uilook.h"
#include "uiwindow.h"

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelay = 400;  // ms before a held arrow repeats
constexpr UINT kRepeatDelay = 50;

struct Bar {
  int minimum = 0;
  int maximum = 100;
  int position = 0;
};

enum class Part { none, line_less, line_more, page_less, page_more, thumb };

struct Control {
  Bar bar;
  Part held = Part::none;
  bool inside = false;  // the mouse is over the part held
  int drag_offset = 0;  // mouse to thumb start, along the bar
  int track = 0;        // the position a drag shows
};

// The bars of windows (SB_HORZ, SB_VERT), by window.
std::map<HWND, Bar[2]>& window_bars() {
  static auto* m = new std::map<HWND, Bar[2]>;
  return *m;
}

UiCtlStates<Control>& states() {
  static auto* s = new UiCtlStates<Control>;
  return *s;
}

bool vertical(HWND hwnd) {
  return (static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & SBS_VERT) != 0;
}

Bar* bar_of(HWND hwnd, int which) {
  if (ui_window_from_handle(hwnd) == nullptr) return nullptr;
  if (which == SB_CTL) {
    Control* c = states().find(hwnd);
    if (c == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return c == nullptr ? nullptr : &c->bar;
  }
  if (which != SB_HORZ && which != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &window_bars()[hwnd][which];
}

// Lengths along the bar: the arrow, the thumb and the whole.
struct Layout {
  int length;
  int arrow;
  int thumb;
  int thumb_start;  // along the bar
};

Layout layout_of(HWND hwnd, const Bar& bar, int position) {
  RECT r;
  GetClientRect(hwnd, &r);
  Layout l;
  const bool v = vertical(hwnd);
  l.length = v ? r.bottom : r.right;
  l.arrow = std::min(GetSystemMetrics(v ? SM_CYVSCROLL : SM_CXHSCROLL), l.length / 2);
  l.thumb = GetSystemMetrics(v ? SM_CYVTHUMB : SM_CXHTHUMB);
  const int trough = std::max(0, l.length - 2 * l.arrow - l.thumb);
  const int64_t span = static_cast<int64_t>(bar.maximum) - bar.minimum;
  const int64_t at = std::clamp<int64_t>(static_cast<int64_t>(position) - bar.minimum, 0, span);
  l.thumb_start = l.arrow + (span > 0 ? static_cast<int>(at * trough / span) : 0);
  return l;
}

// A box of the bar from positions along it, full width across.
RECT along_box(bool v, const RECT& r, int from, int to) {
  return v ? RECT{r.left, from, r.right, to} : RECT{from, r.top, to, r.bottom};
}

// An arrow button: raised (flat and shifted while held) with a black
// triangle pointing away from the thumb's side.
void arrow_look(HDC dc, const RECT& box, bool v, bool less, bool held, bool enabled) {
  ui_look_fill(dc, box, COLOR_BTNFACE);
  if (held) {
    ui_look_frame(dc, box, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
  } else {
    ui_look_raised(dc, box);
  }
  const int shift = held ? 1 : 0;
  const int cx = (box.left + box.right) / 2 + shift, cy = (box.top + box.bottom) / 2 + shift;
  const int ink = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  for (int i = 0; i < 4; i++) {
    const int row = less ? i - 2 : 1 - i;  // the tip first for the "less" arrow
    RECT line = v ? RECT{cx - i, cy + row, cx + i + 1, cy + row + 1}
                  : RECT{cx + row, cy - i, cx + row + 1, cy + i + 1};
    ui_look_fill(dc, line, ink);
  }
}

// Two arrows at the ends, the trough on the brush already filled (darkened
// where a page press is held), and the thumb as a raised face.
void scrollbar_look(HWND hwnd, HDC dc, const RECT& r) {
  const Control* c = states().find(hwnd);
  if (c == nullptr) return;
  const bool v = vertical(hwnd);
  const bool enabled = IsWindowEnabled(hwnd) != 0;
  const int shown = c->held == Part::thumb ? c->track : c->bar.position;
  const Layout l = layout_of(hwnd, c->bar, shown);
  arrow_look(dc, along_box(v, r, 0, l.arrow), v, true, c->held == Part::line_less && c->inside,
             enabled);
  arrow_look(dc, along_box(v, r, l.length - l.arrow, l.length), v, false,
             c->held == Part::line_more && c->inside, enabled);
  if (c->inside && c->held == Part::page_less) {
    ui_look_fill(dc, along_box(v, r, l.arrow, l.thumb_start), COLOR_3DDKSHADOW);
  }
  if (c->inside && c->held == Part::page_more) {
    ui_look_fill(dc, along_box(v, r, l.thumb_start + l.thumb, l.length - l.arrow),
                 COLOR_3DDKSHADOW);
  }
  if (!enabled || c->bar.maximum <= c->bar.minimum) return;  // no thumb without a range
  if (l.length - 2 * l.arrow < l.thumb) return;                // no room for one
  const RECT thumb = along_box(v, r, l.thumb_start, l.thumb_start + l.thumb);
  ui_look_fill(dc, thumb, COLOR_BTNFACE);
  ui_look_raised(dc, thumb);
}

int along(HWND hwnd, LPARAM lparam) {
  return vertical(hwnd) ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam);
}

Part part_at(HWND hwnd, const Control* c, int at) {
  const Layout l = layout_of(hwnd, c->bar, c->bar.position);
  if (at < 0 || at >= l.length) return Part::none;
  if (at < l.arrow) return Part::line_less;
  if (at >= l.length - l.arrow) return Part::line_more;
  if (at < l.thumb_start) return Part::page_less;
  if (at < l.thumb_start + l.thumb) return Part::thumb;
  return Part::page_more;
}

// Sends the request to the owner; false when the bar is gone afterwards.
bool send(HWND hwnd, WORD code, int position) {
  HWND parent = GetParent(hwnd);
  if (parent == nullptr) return IsWindow(hwnd) != 0;
  SendMessageA(parent, vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(code, static_cast<WORD>(position)), reinterpret_cast<LPARAM>(hwnd));
  return states().find(hwnd) != nullptr;
}

WORD code_of(Part part) {
  switch (part) {
    case Part::line_less: return SB_LINEUP;
    case Part::line_more: return SB_LINEDOWN;
    case Part::page_less: return SB_PAGEUP;
    default: return SB_PAGEDOWN;
  }
}

int position_for(HWND hwnd, const Control* c, int thumb_start) {
  const Layout l = layout_of(hwnd, c->bar, c->bar.position);
  const int trough = std::max(1, l.length - 2 * l.arrow - l.thumb);
  const int64_t span = static_cast<int64_t>(c->bar.maximum) - c->bar.minimum;
  const int64_t offset = std::clamp(thumb_start - l.arrow, 0, trough);
  return static_cast<int>(c->bar.minimum + offset * span / trough);
}

LRESULT button_down(HWND hwnd, Control* c, LPARAM lparam) {
  const int at = along(hwnd, lparam);
  const Part part = part_at(hwnd, c, at);
  if (part == Part::none) return 0;
  SetCapture(hwnd);
  c->held = part;
  c->inside = true;
  if (part == Part::thumb) {
    const Layout l = layout_of(hwnd, c->bar, c->bar.position);
    c->drag_offset = at - l.thumb_start;
    c->track = c->bar.position;
    return 0;
  }
  SetTimer(hwnd, kRepeatTimer, kFirstDelay, nullptr);
  send(hwnd, code_of(part), 0);
  return 0;
}

LRESULT mouse_move(HWND hwnd, Control* c, LPARAM lparam) {
  if (c->held == Part::none) return 0;
  const int at = along(hwnd, lparam);
  if (c->held == Part::thumb) {
    const int position = position_for(hwnd, c, at - c->drag_offset);
    if (position == c->track) return 0;
    c->track = position;
    send(hwnd, SB_THUMBTRACK, position);  // the 16-bit position in the high word
    return 0;
  }
  c->inside = part_at(hwnd, c, at) == c->held;
  return 0;
}

LRESULT button_up(HWND hwnd, Control* c) {
  if (c->held == Part::none) return 0;
  const Part held = c->held;
  c->held = Part::none;
  KillTimer(hwnd, kRepeatTimer);
  if (GetCapture() == hwnd) ReleaseCapture();
  if (held == Part::thumb && !send(hwnd, SB_THUMBPOSITION, c->track)) return 0;
  send(hwnd, SB_ENDSCROLL, 0);
  return 0;
}

LRESULT control_messages(HWND hwnd, Control* c, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return button_down(hwnd, c, lparam);
    case WM_MOUSEMOVE:
      return mouse_move(hwnd, c, lparam);
    case WM_LBUTTONUP:
      return button_up(hwnd, c);
    case WM_CAPTURECHANGED:
      if (c->held != Part::none && reinterpret_cast<HWND>(lparam) != hwnd) {
        c->held = Part::none;
        KillTimer(hwnd, kRepeatTimer);
      }
      return 0;
    case WM_TIMER:
      if (wparam != kRepeatTimer || c->held == Part::none || c->held == Part::thumb) return 0;
      SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
      if (c->inside) send(hwnd, code_of(c->held), 0);
      return 0;
    case SBM_SETPOS:
      return SetScrollPos(hwnd, SB_CTL, static_cast<int>(wparam), lparam != 0);
    case SBM_GETPOS:
      return GetScrollPos(hwnd, SB_CTL);
    case SBM_SETRANGE:
      SetScrollRange(hwnd, SB_CTL, static_cast<int>(wparam), static_cast<int>(lparam), 0);
      return 0;
    case SBM_GETRANGE:
      if (wparam != 0) *reinterpret_cast<int*>(wparam) = c->bar.minimum;
      if (lparam != 0) *reinterpret_cast<int*>(lparam) = c->bar.maximum;
      return 0;
    case WM_PAINT:
      ui_ctl_paint(hwnd, WM_CTLCOLORSCROLLBAR, scrollbar_look);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace

LRESULT ui_scrollbar_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) states().make(hwnd);
  Control* c = states().find(hwnd);
  if (c == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    states().drop(hwnd);
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  return control_messages(hwnd, c, message, wparam, lparam);
}

int SetScrollPos(HWND hwnd, int which, int position, BOOL redraw) {
  Bar* bar = bar_of(hwnd, which);
  if (bar == nullptr) return 0;
  const int old = bar->position;
  bar->position = std::clamp(position, bar->minimum, std::max(bar->minimum, bar->maximum));
  if (redraw && which == SB_CTL && old != bar->position) InvalidateRect(hwnd, nullptr, 1);
  return old;
}

int GetScrollPos(HWND hwnd, int which) {
  const Bar* bar = bar_of(hwnd, which);
  return bar == nullptr ? 0 : bar->position;
}

BOOL SetScrollRange(HWND hwnd, int which, int minimum, int maximum, BOOL redraw) {
  Bar* bar = bar_of(hwnd, which);
  if (bar == nullptr) return 0;
  if (static_cast<int64_t>(maximum) - minimum > 0x7FFF'FFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bar->minimum = minimum;
  bar->maximum = maximum;
  bar->position = std::clamp(bar->position, minimum, std::max(minimum, maximum));
  if (redraw && which == SB_CTL) InvalidateRect(hwnd, nullptr, 1);
  return 1;
}

BOOL GetScrollRange(HWND hwnd, int which, int* minimum, int* maximum) {
  const Bar* bar = bar_of(hwnd, which);
  if (bar == nullptr) return 0;
  if (minimum != nullptr) *minimum = bar->minimum;
  if (maximum != nullptr) *maximum = bar->maximum;
  return 1;
}

// A press on a window's own bar (WM_NCLBUTTONDOWN with HTVSCROLL or
// HTHSCROLL): the request goes to the window itself, with no control, and
// the action ends at once with SB_ENDSCROLL.
void ui_scroll_nc_press(HWND hwnd, bool vertical_bar, POINT screen) {
  UiWindow* w = ui_window_peek(hwnd);
  if (w == nullptr) return;
  const RECT client = ui_window_client_screen(w);
  const Bar bar = window_bars()[hwnd][vertical_bar ? SB_VERT : SB_HORZ];
  const int length = vertical_bar ? client.bottom - client.top : client.right - client.left;
  const int at = vertical_bar ? screen.y - client.top : screen.x - client.left;
  const int arrow = std::min(GetSystemMetrics(vertical_bar ? SM_CYVSCROLL : SM_CXHSCROLL), length / 2);
  const int thumb = GetSystemMetrics(vertical_bar ? SM_CYVTHUMB : SM_CXHTHUMB);
  const int trough = std::max(0, length - 2 * arrow - thumb);
  const int64_t span = static_cast<int64_t>(bar.maximum) - bar.minimum;
  const int64_t offset = std::clamp<int64_t>(static_cast<int64_t>(bar.position) - bar.minimum, 0, span);
  const int thumb_start = arrow + (span > 0 ? static_cast<int>(offset * trough / span) : 0);
  WORD code;
  if (at < arrow) {
    code = SB_LINEUP;
  } else if (at >= length - arrow) {
    code = SB_LINEDOWN;
  } else if (at < thumb_start) {
    code = SB_PAGEUP;
  } else if (at >= thumb_start + thumb) {
    code = SB_PAGEDOWN;
  } else {
    return;  // the thumb of a window's bar is not dragged here
  }
  const UINT message = vertical_bar ? WM_VSCROLL : WM_HSCROLL;
  ui_send(w, message, MAKEWPARAM(code, 0), 0);
  if ((w = ui_window_peek(hwnd)) != nullptr) ui_send(w, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}
