// Injected input: hit-testing by z-order, visibility, HTTRANSPARENT and the
// enabled state; modal blocking; capture; double clicks; click activation.
#include <functional>

#include "ui_support.h"

namespace {

class UiInputTest : public UiTest {
 protected:
  // Injects a press at a screen point and answers the queued message (an
  // empty one when nothing was queued).
  static MSG press(int x, int y, int button = 0) {
    win_ui_inject_button(button, 1, x, y);
    MSG msg = {};
    MSG taken;
    while (PeekMessageA(&taken, nullptr, 0, 0, PM_REMOVE)) {
      if (taken.message == WM_PAINT) {
        ValidateRect(taken.hwnd, nullptr);
        continue;
      }
      if (msg.message == 0) msg = taken;
    }
    win_ui_inject_button(button, 0, x, y);
    while (PeekMessageA(&taken, nullptr, 0, 0, PM_REMOVE)) {
      if (taken.message == WM_PAINT) ValidateRect(taken.hwnd, nullptr);
    }
    return msg;
  }
};

TEST_F(UiInputTest, PressesReachTheWindowHitTestingFinds) {
  const HWND below = top(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200}, "below");
  const HWND above = top(WS_POPUP | WS_VISIBLE, {100, 100, 300, 300}, "above");
  const HWND hidden = top(WS_POPUP, {0, 0, 400, 400}, "hidden");
  const HWND see_through = child(above, {0, 0, 50, 50}, 1);
  const HWND under = child(above, {0, 0, 80, 80}, 2);
  SetWindowPos(under, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  const HWND disabled = child(below, {10, 10, 40, 40}, 3);
  EnableWindow(disabled, 0);
  ui_reaction() = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* answer) {
    if (hwnd != see_through || message != WM_NCHITTEST) return false;
    *answer = HTTRANSPARENT;
    return true;
  };
  struct Case {
    int x, y;
    HWND expected;
    int client_x, client_y;
  };
  const Case cases[] = {
      {140, 140, under, 40, 40},  // through the see-through child
      {190, 190, above, 90, 90},   {50, 50, below, 50, 50},
      {20, 20, below, 20, 20},  // the disabled child's press goes to its parent
      {250, 250, above, 150, 150}, {350, 350, nullptr, 0, 0},  // only the hidden window is there
  };
  (void)hidden;
  for (const Case& c : cases) {
    const MSG msg = press(c.x, c.y);
    EXPECT_EQ(msg.hwnd, c.expected) << c.x << "," << c.y;
    if (c.expected == nullptr) {
      EXPECT_EQ(msg.message, 0u);
      continue;
    }
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(GET_X_LPARAM(msg.lParam), c.client_x);
    EXPECT_EQ(GET_Y_LPARAM(msg.lParam), c.client_y);
    EXPECT_EQ(msg.wParam & MK_LBUTTON, MK_LBUTTON);
  }
}

TEST_F(UiInputTest, AWindowDestroyedByItsHitTestIsNotTouchedAgain) {
  // The child, its parent, or the parent from the child's hit-test goes.
  for (int row = 0; row < 3; row++) {
    const HWND parent = top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100}, "parent");
    const HWND kid = child(parent, {0, 0, 50, 50});
    ui_reaction() = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
      if (message != WM_NCHITTEST) return false;
      if (row == 0 && hwnd == kid) DestroyWindow(kid);
      if (row == 1 && hwnd == parent) DestroyWindow(parent);
      if (row == 2 && hwnd == kid) DestroyWindow(parent);
      return false;
    };
    const MSG msg = press(10, 10);
    ui_reaction() = nullptr;
    EXPECT_EQ(msg.message, 0u) << row;
    DestroyWindow(parent);
  }
}

TEST_F(UiInputTest, AModalPopupBlocksItsOwnerWithACountedBeep) {
  const HWND owner = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 400}, "owner");
  const HWND other = top(WS_POPUP | WS_VISIBLE, {500, 0, 600, 100}, "other");
  const HWND popup = top(WS_POPUP | WS_CAPTION | WS_VISIBLE, {50, 50, 150, 150}, "popup", owner);
  EnableWindow(owner, 0);
  SetActiveWindow(other);
  const int beeps = win_ui_beep_count();
  ui_log().clear();
  const MSG msg = press(300, 300);
  EXPECT_EQ(msg.message, 0u);  // dropped
  EXPECT_EQ(win_ui_beep_count(), beeps + 1);
  EXPECT_EQ(GetActiveWindow(), popup);
  for (const Logged& l : ui_log()) EXPECT_NE(l.message, static_cast<UINT>(WM_LBUTTONDOWN));
  // The popup itself takes presses.
  EXPECT_EQ(press(100, 100).hwnd, popup);
  EXPECT_EQ(win_ui_beep_count(), beeps + 1);
  // A disabled sibling of the popup (owned by the same window) brings it up
  // too.
  const HWND sibling = top(WS_POPUP | WS_CAPTION | WS_VISIBLE, {200, 200, 300, 300}, "s", owner);
  EnableWindow(sibling, 0);
  SetActiveWindow(other);
  EXPECT_EQ(press(250, 250).message, 0u);
  EXPECT_EQ(win_ui_beep_count(), beeps + 2);
  EXPECT_EQ(GetActiveWindow(), popup);
}

TEST_F(UiInputTest, CaptureGetsEverythingInClientCoordinates) {
  const HWND w = top(WS_POPUP | WS_VISIBLE, {100, 100, 200, 200});
  const HWND other = top(WS_POPUP | WS_VISIBLE, {300, 300, 400, 400}, "other");
  SetCapture(w);
  struct Case {
    int x, y;
    WORD low, high;
  };
  const Case cases[] = {{95, 100, 0xFFFB, 0}, {350, 350, 250, 250}, {100, 90, 0, 0xFFF6}};
  for (const Case& c : cases) {
    const MSG msg = press(c.x, c.y);
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(LOWORD(msg.lParam), c.low);
    EXPECT_EQ(HIWORD(msg.lParam), c.high);
  }
  ReleaseCapture();
  EXPECT_EQ(press(350, 350).hwnd, other);
}

TEST_F(UiInputTest, DoubleClicksOnlyForTheirClassWithinTimeAndDistance) {
  const HWND plain = top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100}, "plain");
  const HWND doubles =
      top(WS_POPUP | WS_VISIBLE, {200, 0, 300, 100}, "doubles", nullptr, kDoubleClass);
  const int half = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
  const UINT late = GetDoubleClickTime() + 1;
  struct Case {
    HWND window;
    int dx;
    UINT pause;
    UINT second;
  };
  const Case cases[] = {
      {doubles, 0, 0, WM_LBUTTONDBLCLK},
      {doubles, half, GetDoubleClickTime(), WM_LBUTTONDBLCLK},
      {doubles, half + 1, 0, WM_LBUTTONDOWN},
      {doubles, 0, late, WM_LBUTTONDOWN},
      {plain, 0, 0, WM_LBUTTONDOWN},
  };
  for (const Case& c : cases) {
    RECT r;
    GetWindowRect(c.window, &r);
    const int x = r.left + 50;
    EXPECT_EQ(press(x, 50).message, static_cast<UINT>(WM_LBUTTONDOWN));
    win_clock_advance(c.pause);
    EXPECT_EQ(press(x + c.dx, 50).message, c.second) << c.dx << " " << c.pause;
    win_clock_advance(2000);  // apart from the next case
  }
  // A third quick press after a double click is a plain one again.
  press(250, 50);
  EXPECT_EQ(press(250, 50).message, static_cast<UINT>(WM_LBUTTONDBLCLK));
  EXPECT_EQ(press(250, 50).message, static_cast<UINT>(WM_LBUTTONDOWN));
}

TEST_F(UiInputTest, APressActivatesItsTopLevelWindow) {
  const HWND a = top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100}, "a");
  const HWND b = top(WS_POPUP | WS_VISIBLE, {200, 0, 300, 100}, "b");
  const HWND a1 = child(a, {10, 10, 50, 50});
  EXPECT_EQ(GetActiveWindow(), b);
  ui_log().clear();
  EXPECT_EQ(press(20, 20).hwnd, a1);
  EXPECT_EQ(GetActiveWindow(), a);
  std::vector<UINT> to_a;
  for (const Logged& l : ui_log()) {
    if (l.hwnd == a && (l.message == WM_ACTIVATE || l.message == WM_NCACTIVATE)) {
      to_a.push_back(l.message);
      if (l.message == WM_ACTIVATE) {
        EXPECT_EQ(LOWORD(l.wparam), WA_CLICKACTIVE);
      }
    }
  }
  EXPECT_EQ(to_a, (std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE}));
  EXPECT_EQ(GetTopWindow(nullptr), a);
  // On a palette display the window is asked to realise its palette first.
  win_ui_set_palette_display(1);
  ui_log().clear();
  press(250, 50);
  std::vector<UINT> to_b;
  for (const Logged& l : ui_log()) {
    if (l.hwnd == b && l.message != WM_NCHITTEST && l.message != WM_MOUSEACTIVATE &&
        l.message != WM_SETCURSOR) {
      to_b.push_back(l.message);
    }
  }
  ASSERT_GE(to_b.size(), 3u);
  EXPECT_EQ(std::vector<UINT>(to_b.begin(), to_b.begin() + 3),
            (std::vector<UINT>{WM_QUERYNEWPALETTE, WM_NCACTIVATE, WM_ACTIVATE}));
}

}  // namespace

namespace {

// Registers a logging class with a class cursor (NULL for none).
void register_cursor_class(const char* name, const char* cursor) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ui_logging_proc;
  wc.hCursor = cursor != nullptr ? LoadCursorA(nullptr, cursor) : nullptr;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = name;
  ASSERT_NE(RegisterClassA(&wc), 0);
}

}  // namespace

// The mouse over a window sets its class cursor through WM_SETCURSOR: a
// child without one keeps its parent's, a parent that answers TRUE decides
// for its children, a border shows the sizing arrow, and nothing changes
// while a window holds the capture.
TEST_F(UiInputTest, TheWindowUnderTheMouseSetsItsClassCursor) {
  register_cursor_class("ZelWaitTop", IDC_WAIT);
  register_cursor_class("ZelPlainChild", nullptr);
  register_cursor_class("ZelSizeChild", IDC_SIZEWE);
  const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  const HCURSOR size = LoadCursorA(nullptr, IDC_SIZEWE);
  const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  const HWND t = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400}, "Top", nullptr, "ZelWaitTop");
  const HWND plain = child(t, {10, 10, 110, 60}, 1, WS_CHILD | WS_VISIBLE, "ZelPlainChild");
  const HWND sized = child(t, {10, 100, 110, 160}, 2, WS_CHILD | WS_VISIBLE, "ZelSizeChild");
  POINT p = {20, 20}, s = {20, 110};
  ClientToScreen(t, &p);
  ClientToScreen(t, &s);
  auto move_to = [&](POINT at) {
    SetCursor(nullptr);
    win_ui_inject_mouse_move(at.x, at.y);
    pump();
    return GetCursor();
  };
  EXPECT_EQ(move_to(p), wait);  // the parent's
  EXPECT_EQ(move_to(s), size);  // the child's own, after its parent's
  ui_log().clear();
  move_to(s);
  const std::vector<UINT> order = ui_messages({WM_SETCURSOR, WM_MOUSEMOVE});
  EXPECT_EQ(order, (std::vector<UINT>{WM_SETCURSOR, WM_SETCURSOR, WM_MOUSEMOVE}));
  for (const Logged& l : ui_log()) {
    if (l.message != WM_SETCURSOR) continue;
    EXPECT_EQ(l.hwnd, sized);  // the window under the mouse, which asks its parent
    break;
  }
  RECT frame;
  GetWindowRect(t, &frame);
  EXPECT_EQ(move_to({frame.right - 2, (frame.top + frame.bottom) / 2}), size);  // the right border
  EXPECT_EQ(move_to({(frame.left + frame.right) / 2, frame.top + 5}), arrow);    // the caption
  ui_reaction() = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* answer) {
    if (hwnd != t || message != WM_SETCURSOR) return false;
    SetCursor(arrow);
    *answer = 1;
    return true;
  };
  EXPECT_EQ(move_to(s), arrow);
  ui_reaction() = nullptr;
  SetCapture(plain);
  EXPECT_EQ(move_to(s), nullptr);
  ReleaseCapture();
}

// A framed window is told to paint its frame when it is shown and when its
// size or frame changes; a window without a frame is not.
TEST_F(UiInputTest, FramedWindowsGetNcPaintWhenShownOrResized) {
  const HWND framed = top(WS_OVERLAPPEDWINDOW, {100, 100, 300, 300});
  const HWND bare = top(WS_POPUP, {300, 100, 400, 200}, "bare");
  auto ncpaints = [&](HWND w) {
    int n = 0;
    for (const Logged& l : ui_log()) n += l.hwnd == w && l.message == WM_NCPAINT ? 1 : 0;
    return n;
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    int framed, bare;
  } const cases[] = {
      {"shown", [&] { ShowWindow(framed, SW_SHOW); ShowWindow(bare, SW_SHOW); }, 1, 0},
      {"shown again", [&] { ShowWindow(framed, SW_SHOW); }, 0, 0},
      {"moved only", [&] { SetWindowPos(framed, nullptr, 120, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, 0, 0},
      {"resized", [&] { SetWindowPos(framed, nullptr, 0, 0, 250, 250, SWP_NOMOVE | SWP_NOZORDER); }, 1, 0},
      {"frame changed",
       [&] { SetWindowPos(framed, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED); }, 1, 0},
      {"no redraw",
       [&] { SetWindowPos(framed, nullptr, 0, 0, 260, 260, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_log().clear();
    c.act();
    EXPECT_EQ(ncpaints(framed), c.framed);
    EXPECT_EQ(ncpaints(bare), c.bare);
  }
}
