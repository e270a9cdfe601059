// MDI: the "MDIClient" window that holds a frame's child windows (ids from
// the first one given, activation, maximising, cascade, tile and icon
// arrangement by the rules below), DefFrameProc and DefMDIChildProc. A
// maximised child's system menu and buttons stay out of the frame's menu
// bar, so the bar's item positions never shift.
#include <algorithm>
#include <vector>

#include "uictl.h"
#include "uiwindow.h"

namespace {

// The fixed part of a child's style, used unless the client has MDIS_ALLCHILDSTYLES.
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU |
                              WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The state of one client window. The child at position k of `children` has the id `first` + k;
// create_child and forget_child keep this true, and DefFrameProcA relies on it to turn a command
// id into a child.
struct Client {
  UINT first = 0;
  HMENU window_menu = nullptr;
  std::vector<HWND> children;  // in the order of their ids
  HWND active = nullptr;
  bool redraw = true;
  // Noted at creation because ShowScrollBar later changes these bits in the window style.
  DWORD bars = 0;  // WS_HSCROLL/WS_VSCROLL asked at creation
};

UiCtlStates<Client>& states() {
  static auto* s = new UiCtlStates<Client>;
  return *s;
}

// The step between cascaded windows: a caption and a frame.
int step() { return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME); }

// Always stores the parent in `*client`, but answers null when that parent is missing or has no
// client state, which is how DefMDIChildProcA tells that MDI handling does not apply.
Client* client_of_child(HWND child, HWND* client) {
  *client = GetParent(child);
  return *client != nullptr ? states().find(*client) : nullptr;
}

// Asked after calls that run message handlers, since a handler may have destroyed the window.
bool alive(HWND hwnd) { return ui_window_peek(hwnd) != nullptr; }

// Shows the client's bars while a child reaches outside its area.
void update_bars(HWND hwnd, Client* c) {
  if (c->bars == 0) return;
  RECT area;
  GetClientRect(hwnd, &area);
  bool wide = false;
  bool tall = false;
  for (HWND child : c->children) {
    // A maximised child fills the client area and a hidden one cannot be seen, so neither calls
    // for bars.
    if (!IsWindowVisible(child) || IsZoomed(child)) continue;
    RECT r;
    GetWindowRect(child, &r);
    // Window rectangles are in screen coordinates, so they are mapped to the client before
    // comparing. In an area 800 wide, a child from 700 to 900 asks for the horizontal bar.
    POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, hwnd, p, 2);
    wide = wide || p[0].x < 0 || p[1].x > area.right;
    tall = tall || p[0].y < 0 || p[1].y > area.bottom;
  }
  if (c->bars & WS_HSCROLL) ShowScrollBar(hwnd, SB_HORZ, wide ? 1 : 0);
  if (c->bars & WS_VSCROLL) ShowScrollBar(hwnd, SB_VERT, tall ? 1 : 0);
}

// Activation: NCACTIVATE off to the old child, WM_MDIACTIVATE to both,
// NCACTIVATE on to the new one, then the focus.
void activate(HWND hwnd, Client* c, HWND child) {
  // The test for the active child also ends recursion: the focus and activation messages sent
  // below can lead DefMDIChildProcA back here for the same child. A null `child` is accepted and
  // leaves no child active.
  if (child == c->active || (child != nullptr && !IsChild(hwnd, child))) return;
  const HWND old = c->active;
  const bool was_max = old != nullptr && IsZoomed(old);
  // Set before any message goes out, so nested calls see the new child as active. After this line
  // `c` is not used, because handlers may destroy the client; callers look the state up again.
  c->active = child;
  if (old != nullptr && alive(old)) {
    SendMessageA(old, WM_NCACTIVATE, 0, 0);
    SendMessageA(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  }
  if (child == nullptr || !alive(child)) return;
  // Raises the child in the z-order, which next_child and forget_child read to choose a successor.
  SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // The maximised state passes from the old child to the new one, so switching away from a
  // maximised child shows the next one maximised too.
  if (was_max && old != nullptr && alive(old)) {
    ShowWindow(old, SW_RESTORE);
    ShowWindow(child, SW_MAXIMIZE);
  }
  SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  if (!alive(child)) return;
  SendMessageA(child, WM_NCACTIVATE, 1, 0);
  if (alive(child)) SetFocus(child);
}

HWND create_child(HWND hwnd, Client* c, const MDICREATESTRUCTA* mc) {
  if (mc == nullptr) return nullptr;
  const DWORD all = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & MDIS_ALLCHILDSTYLES;
  // With MDIS_ALLCHILDSTYLES the caller's style is taken whole, with WS_CHILD added. Otherwise
  // only the listed bits are taken from it, and the child is made visible whether asked or not.
  DWORD style = all ? (mc->style | WS_CHILD)
                    : kChildStyle | (mc->style & (WS_MINIMIZE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL |
                                                  WS_VISIBLE | WS_DISABLED | WS_CLIPCHILDREN));
  if (!all) style |= WS_VISIBLE;
  RECT area;
  GetClientRect(hwnd, &area);
  const int k = static_cast<int>(c->children.size());
  // Each new child starts one step further right and down, and the offset wraps just past half the
  // height: with a step of 24 and a height of 400, child 8 starts at 192 and child 9 at 216 % 201
  // = 15.
  const int cascade = (k * step()) % std::max(1, static_cast<int>(area.bottom) / 2 + 1);
  const int x = mc->x == CW_USEDEFAULT ? cascade : mc->x;
  const int y = mc->y == CW_USEDEFAULT ? cascade : mc->y;
  const int cx = mc->cx == CW_USEDEFAULT ? static_cast<int>(area.right) * 3 / 4 : mc->cx;
  const int cy = mc->cy == CW_USEDEFAULT ? static_cast<int>(area.bottom) * 3 / 4 : mc->cy;
  // The id matches the place the child takes at the end of `children` below.
  const UINT id = c->first + static_cast<UINT>(k);
  // A child also opens maximised when the active one is. WS_MAXIMIZE is held back from the
  // creation and applied with ShowWindow, once the child is in the list.
  const bool maximize = (style & WS_MAXIMIZE) != 0 || (c->active != nullptr && IsZoomed(c->active));
  // The last argument makes `mc` reach the child as lpCreateParams in its WM_CREATE.
  HWND child = CreateWindowExA(WS_EX_MDICHILD, mc->szClass, mc->szTitle, style & ~WS_MAXIMIZE, x, y, cx, cy,
                               hwnd, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), mc->hOwner,
                               const_cast<MDICREATESTRUCTA*>(mc));
  if (child == nullptr) return nullptr;
  // Creating, showing and activating all run handlers that may destroy the client, so the state is
  // looked up again after each of them.
  c = states().find(hwnd);
  if (c == nullptr) return child;
  c->children.push_back(child);
  if (maximize) ShowWindow(child, SW_MAXIMIZE);
  c = states().find(hwnd);
  if (c != nullptr && alive(child)) activate(hwnd, c, child);
  c = states().find(hwnd);
  if (c != nullptr) update_bars(hwnd, c);
  return child;
}

// A destroyed child's id goes to the child with the last id.
void forget_child(HWND hwnd, Client* c, HWND child) {
  auto it = std::find(c->children.begin(), c->children.end(), child);
  if (it == c->children.end()) return;
  const size_t at = static_cast<size_t>(it - c->children.begin());
  // Filling the gap with the last child keeps the ids unbroken while changing only one of them: of
  // 100 to 103, removing 101 gives its id to the former 103. The order of `children` is therefore
  // not always the order of creation.
  if (at + 1 < c->children.size()) {
    HWND last = c->children.back();
    SetWindowLongPtrA(last, GWLP_ID, static_cast<LONG_PTR>(c->first + at));
    c->children[at] = last;
    c->children.pop_back();
  } else {
    c->children.pop_back();
  }
  if (c->active == child) {
    // Cleared first, so that activate() sends no deactivation messages to the destroyed window.
    c->active = nullptr;
    // The next child in the z-order takes over.
    for (HWND w = GetWindow(hwnd, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
      // Only windows listed as children qualify, as the client may hold other windows too. The
      // loop must end after activate(), which may have made `c` invalid.
      if (w != child && std::find(c->children.begin(), c->children.end(), w) != c->children.end()) {
        activate(hwnd, c, w);
        break;
      }
    }
  }
  c = states().find(hwnd);
  if (c != nullptr) update_bars(hwnd, c);
}

// Visible children that are minimised, or those that are not, in the order of `children`. The list
// is a copy, so handlers run while windows are being moved cannot upset the caller's loop.
std::vector<HWND> arranged(const Client* c, bool minimized) {
  std::vector<HWND> out;
  for (HWND w : c->children) {
    if (IsWindowVisible(w) && (IsIconic(w) != 0) == minimized) out.push_back(w);
  }
  return out;
}

// Cascade: the k-th child at (k x step, k x step), all of one size that
// leaves the last one inside the client area (at least the minimum size).
void cascade(HWND hwnd, Client* c) {
  std::vector<HWND> list = arranged(c, false);
  RECT area;
  GetClientRect(hwnd, &area);
  const int n = static_cast<int>(list.size());
  const int s = step();
  // With 3 children, a step of 24 and a width of 800, each is 752 wide and the last ends at 48 +
  // 752 = 800.
  const int cx = std::max(GetSystemMetrics(SM_CXMIN), static_cast<int>(area.right) - s * (n - 1));
  const int cy = std::max(GetSystemMetrics(SM_CYMIN), static_cast<int>(area.bottom) - s * (n - 1));
  for (int k = 0; k < n; k++) {
    // A maximised child is restored first, so that the place and size set next apply to its normal
    // state. Each one is raised in turn, which leaves the last on top.
    if (IsZoomed(list[static_cast<size_t>(k)])) ShowWindow(list[static_cast<size_t>(k)], SW_RESTORE);
    SetWindowPos(list[static_cast<size_t>(k)], HWND_TOP, k * s, k * s, cx, cy, SWP_NOACTIVATE);
  }
}

// Tile: MDITILE_HORIZONTAL stacks the children in rows of the full width,
// otherwise they stand in columns of the full height; the last takes what
// the division leaves.
void tile(HWND hwnd, Client* c, WPARAM how) {
  std::vector<HWND> list = arranged(c, false);
  // Without this test the division by `n` below would be by zero.
  if (list.empty()) return;
  RECT area;
  GetClientRect(hwnd, &area);
  const int n = static_cast<int>(list.size());
  const bool rows = (how & MDITILE_HORIZONTAL) != 0;
  const int total = rows ? area.bottom : area.right;
  const int each = total / n;
  for (int k = 0; k < n; k++) {
    HWND w = list[static_cast<size_t>(k)];
    if (IsZoomed(w)) ShowWindow(w, SW_RESTORE);
    const int start = k * each;
    // Rounding leftovers go to the last child: 1000 pixels among 3 give 333, 333 and 334.
    const int length = k == n - 1 ? total - start : each;
    if (rows) {
      SetWindowPos(w, nullptr, 0, start, area.right, length, SWP_NOACTIVATE | SWP_NOZORDER);
    } else {
      SetWindowPos(w, nullptr, start, 0, length, area.bottom, SWP_NOACTIVATE | SWP_NOZORDER);
    }
  }
}

// Icons: minimised children in a row along the bottom, one icon spacing
// apart, wrapping upwards when the row is full.
void arrange_icons(HWND hwnd, Client* c) {
  RECT area;
  GetClientRect(hwnd, &area);
  const int sx = GetSystemMetrics(SM_CXICONSPACING);
  const int sy = GetSystemMetrics(SM_CYICONSPACING);
  // At least one icon stands in each row, however narrow the client, so the divisions below cannot
  // be by zero. A width of 800 with a spacing of 75 gives 10.
  const int per_row = std::max(1, static_cast<int>(area.right) / std::max(1, sx));
  std::vector<HWND> list = arranged(c, true);
  for (size_t k = 0; k < list.size(); k++) {
    const int col = static_cast<int>(k) % per_row;
    const int row = static_cast<int>(k) / per_row;
    // Row 0 is the bottom one: with 10 to a row, icon 12 goes to column 2 of the second row up.
    // The zero sizes are ignored because of SWP_NOSIZE.
    SetWindowPos(list[k], nullptr, col * sx, area.bottom - (row + 1) * sy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

HWND next_child(HWND hwnd, const Client* c, HWND from, bool previous) {
  std::vector<HWND> order;
  // Siblings are walked from the top of the z-order down, and windows that are not listed children
  // are passed over.
  for (HWND w = GetWindow(hwnd, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (std::find(c->children.begin(), c->children.end(), w) != c->children.end()) order.push_back(w);
  }
  // With fewer than two children there is nowhere to go, and the null answer makes WM_MDINEXT do
  // nothing.
  if (order.size() < 2) return nullptr;
  auto it = std::find(order.begin(), order.end(), from);
  if (it == order.end()) return order.front();
  // The z-order has the active child first: "next" is the one below it.
  if (previous) return order.back();
  // The child below `from`, or the topmost one when `from` is at the bottom.
  return it + 1 == order.end() ? order.front() : *(it + 1);
}

LRESULT messages(HWND hwnd, Client* c, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      // The creation parameter of the client is expected to be a CLIENTCREATESTRUCT; when it is
      // null, ids start at 0.
      const auto* ccs = cs != nullptr ? static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams) : nullptr;
      if (ccs != nullptr) {
        c->first = ccs->idFirstChild;
        c->window_menu = ccs->hWindowMenu;
      }
      // Must be read before both bars are hidden, because hiding clears the style bits.
      c->bars = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & (WS_HSCROLL | WS_VSCROLL);
      if (c->bars != 0) ShowScrollBar(hwnd, SB_BOTH, 0);  // shown only while needed
      return 0;
    }
    case WM_MDICREATE:
      return reinterpret_cast<LRESULT>(create_child(hwnd, c, reinterpret_cast<const MDICREATESTRUCTA*>(lparam)));
    case WM_MDIDESTROY: {
      HWND child = reinterpret_cast<HWND>(wparam);
      // Handles that are not children of this client are ignored, so this message cannot destroy
      // other windows.
      if (std::find(c->children.begin(), c->children.end(), child) == c->children.end()) return 0;
      DestroyWindow(child);  // WM_PARENTNOTIFY-free: the client forgets it below
      // Destroying the child runs its handlers, which may take the client down too. In
      // forget_child the dead handle serves only for comparing.
      c = states().find(hwnd);
      if (c != nullptr) forget_child(hwnd, c, child);
      return 0;
    }
    case WM_MDIACTIVATE:
      activate(hwnd, c, reinterpret_cast<HWND>(wparam));
      return 0;
    case WM_MDIGETACTIVE:
      // The maximised flag is written only if the caller gave a place for it.
      if (lparam != 0) *reinterpret_cast<BOOL*>(lparam) = c->active != nullptr && IsZoomed(c->active) ? 1 : 0;
      return reinterpret_cast<LRESULT>(c->active);
    case WM_MDINEXT: {
      HWND from = wparam != 0 ? reinterpret_cast<HWND>(wparam) : c->active;
      HWND to = next_child(hwnd, c, from, lparam != 0);
      if (to != nullptr) {
        activate(hwnd, c, to);
        c = states().find(hwnd);
        // The one left goes to the bottom, so that "next" walks them all.
        if (c != nullptr && lparam == 0 && from != nullptr && alive(from)) {
          // With A, B, C from the top, "next" gives B, C, A and a further one C, A, B. "Previous"
          // brings the bottom child up instead and needs no such move.
          SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
      }
      return 0;
    }
    case WM_MDIMAXIMIZE:
      ShowWindow(reinterpret_cast<HWND>(wparam), SW_MAXIMIZE);
      return 0;
    case WM_MDIRESTORE:
      ShowWindow(reinterpret_cast<HWND>(wparam), SW_RESTORE);
      return 0;
    case WM_MDISETMENU: {
      HWND frame = GetParent(hwnd);
      const HMENU old = frame != nullptr ? GetMenu(frame) : nullptr;
      // The old menu has been read by now, as it is the answer. A zero in either parameter leaves
      // the menu it stands for unchanged.
      if (wparam != 0 && frame != nullptr) SetMenu(frame, reinterpret_cast<HMENU>(wparam));
      if (lparam != 0) c->window_menu = reinterpret_cast<HMENU>(lparam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU: {
      HWND frame = GetParent(hwnd);
      return reinterpret_cast<LRESULT>(frame != nullptr ? GetMenu(frame) : nullptr);
    }
    case WM_SETREDRAW:
      c->redraw = wparam != 0;
      if (c->redraw) InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_MDICASCADE:
      cascade(hwnd, c);
      // Moving the children runs their handlers, so the state is looked up again before the bars
      // are adjusted to the new places.
      if ((c = states().find(hwnd)) != nullptr) update_bars(hwnd, c);
      return 1;
    case WM_MDITILE:
      tile(hwnd, c, wparam);
      if ((c = states().find(hwnd)) != nullptr) update_bars(hwnd, c);
      return 1;
    case WM_MDIICONARRANGE:
      arrange_icons(hwnd, c);
      return 0;
    case WM_SIZE:
      if (c->active != nullptr && IsZoomed(c->active)) {
        ShowWindow(c->active, SW_MAXIMIZE);  // stays filling the client area
      }
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace

LRESULT ui_mdiclient_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The state lives from WM_NCCREATE to WM_NCDESTROY. Without it the window gets plain default
  // handling, and the other functions here treat it as no MDI client.
  if (message == WM_NCCREATE) states().make(hwnd);
  Client* c = states().find(hwnd);
  if (c == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    states().drop(hwnd);
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  return messages(hwnd, c, message, wparam, lparam);
}

LRESULT DefFrameProcA(HWND frame, HWND client, UINT message, WPARAM wparam, LPARAM lparam) {
  Client* c = client != nullptr ? states().find(client) : nullptr;
  switch (message) {
    case WM_COMMAND:
      if (c != nullptr && lparam == 0) {  // a child's id: that child comes forward
        const UINT id = LOWORD(wparam);
        // Comparing with `first` before subtracting keeps the unsigned difference from wrapping.
        // With first = 100 and 3 children, 102 picks the third child, and 103 goes on to the
        // default handling.
        if (id >= c->first && id - c->first < c->children.size()) {
          activate(client, c, c->children[id - c->first]);
          return 0;
        }
      }
      return DefWindowProcA(frame, message, wparam, lparam);
    case WM_SIZE:
      if (c != nullptr) {
        // The client is sized to the whole client area of the frame. A frame with toolbars or the
        // like must place the client itself and not pass WM_SIZE on.
        MoveWindow(client, 0, 0, LOWORD(static_cast<uintptr_t>(lparam)), HIWORD(static_cast<uintptr_t>(lparam)), 1);
      }
      return 0;
    case WM_SETFOCUS:
      // Focus given to the frame is handed on, so the keyboard returns to the active child when
      // there is one.
      if (c != nullptr) SetFocus(c->active != nullptr ? c->active : client);
      return 0;
    default:
      return DefWindowProcA(frame, message, wparam, lparam);
  }
}

LRESULT DefMDIChildProcA(HWND child, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND client = nullptr;
  Client* c = child != nullptr ? client_of_child(child, &client) : nullptr;
  switch (message) {
    case WM_SYSCOMMAND:
      if (c == nullptr) break;
      // The system uses the low four bits of the command for itself, so they are masked off before
      // comparing.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          // Closing goes by way of WM_CLOSE, so a child can refuse by handling that message. If it
          // passes it on, the WM_CLOSE case below asks the client to destroy it.
          SendMessageA(child, WM_CLOSE, 0, 0);
          return 0;
        case SC_MAXIMIZE:
          SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(child), 0);
          return 0;
        case SC_RESTORE:
          SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(child), 0);
          return 0;
        case SC_NEXTWINDOW:
          // A zero wparam makes the client start from its active child.
          SendMessageA(client, WM_MDINEXT, 0, 0);
          return 0;
        case SC_PREVWINDOW:
          SendMessageA(client, WM_MDINEXT, 0, 1);
          return 0;
        default:
          break;
      }
      break;
    case WM_CLOSE:
      if (c == nullptr) break;
      SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
      return 0;
    case WM_CHILDACTIVATE:
    case WM_MOUSEACTIVATE:
      // A click or a child activation brings this child forward; for the child already active,
      // activate() returns at once.
      if (c != nullptr) activate(client, c, child);
      return message == WM_MOUSEACTIVATE ? MA_ACTIVATE : 0;
    case WM_SETFOCUS:
      // Focus that reaches a child by another way, such as a direct SetFocus, also makes it the
      // active one.
      if (c != nullptr && c->active != child) activate(client, c, child);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(child, message, wparam, lparam);
}

// Answers 1 when the key was used up, so the caller's message loop should not dispatch it further.
// Only Control with F4 or F6 counts, and only while a child is active.
BOOL TranslateMDISysAccel(HWND client, MSG* msg) {
  Client* c = client != nullptr ? states().find(client) : nullptr;
  if (c == nullptr || msg == nullptr || c->active == nullptr) return 0;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
  if (GetKeyState(VK_CONTROL) >= 0) return 0;
  if (msg->wParam == VK_F4) {
    // Sent as a system command, so the key takes the same path as the child's own close command
    // and the child can still refuse.
    SendMessageA(c->active, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 1;
  }
  if (msg->wParam == VK_F6) {
    SendMessageA(client, WM_MDINEXT, 0, GetKeyState(VK_SHIFT) < 0 ? 1 : 0);
    return 1;
  }
  return 0;
}
