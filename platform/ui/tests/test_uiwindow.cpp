// Windows: creation and destruction messages, window words, geometry per
// style, the tree, focus and capture, and records destroyed from inside.
#include <cstring>

#include "ui_support.h"
#include "uihandles.h"

namespace {

using UiWindowTest = UiTest;

// Holds what a window could see of itself while handling WM_CREATE. The -1 starting values differ
// from the expected 77 and 0, so a handler that never ran is noticed.
struct Created {
  void* params = nullptr;
  LONG_PTR id_in_create = -1;
  LONG_PTR extra_in_create = -1;
};

TEST_F(UiWindowTest, CreationSendsItsMessagesInOrderWithTheWordsSet) {
  const HWND parent = top();
  ASSERT_NE(parent, nullptr);
  ui_log().clear();
  Created seen;
  int marker = 0;
  // The reaction merely looks: returning false lets the message take its normal course, so the
  // order checked below is not disturbed.
  ui_reaction() = [&](HWND hwnd, UINT message, WPARAM, LPARAM lparam, LRESULT*) {
    if (message == WM_CREATE) {
      seen.params = reinterpret_cast<const CREATESTRUCTA*>(lparam)->lpCreateParams;
      seen.id_in_create = GetWindowLongPtrA(hwnd, GWLP_ID);
      seen.extra_in_create = GetWindowLongPtrA(hwnd, 4);
    }
    return false;
  };
  // For a WS_CHILD window the menu argument carries the child id, here 77, and the last argument
  // reaches WM_CREATE as lpCreateParams.
  const HWND c = CreateWindowExA(0, kClass, "kid", WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, parent,
                                 reinterpret_cast<HMENU>(intptr_t{77}), nullptr, &marker);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(seen.params, &marker);
  EXPECT_EQ(seen.id_in_create, 77);
  EXPECT_EQ(seen.extra_in_create, 0);

  std::vector<UINT> to_child;
  std::vector<Logged> to_parent;
  for (const Logged& l : ui_log()) {
    if (l.hwnd == c) to_child.push_back(l.message);
    if (l.hwnd == parent) to_parent.push_back(l);
  }
  // Creation reports the size before the position. MoveWindow on an existing window does it the
  // other way round, WM_MOVE and then WM_SIZE.
  const std::vector<UINT> expected = {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW};
  EXPECT_EQ(to_child, expected);
  ASSERT_EQ(to_parent.size(), 1u);
  EXPECT_EQ(to_parent[0].message, WM_PARENTNOTIFY);
  // The low word names the event and the high word the child's id, so a parent can tell which
  // child was made without asking for it.
  EXPECT_EQ(to_parent[0].wparam, MAKEWPARAM(WM_CREATE, 77));
  EXPECT_EQ(to_parent[0].lparam, reinterpret_cast<LPARAM>(c));
  for (const Logged& l : ui_log()) {
    if (l.hwnd == c && l.message == WM_SIZE) {
      // The child has no border, so its client size equals the 50 by 40 asked for, and its
      // position is counted from the parent's client corner.
      EXPECT_EQ(l.lparam, MAKELPARAM(50, 40));
    }
    if (l.hwnd == c && l.message == WM_MOVE) {
      EXPECT_EQ(l.lparam, MAKELPARAM(5, 6));
    }
  }
  char text[16];
  EXPECT_EQ(GetWindowTextA(c, text, sizeof text), 3);
  EXPECT_STREQ(text, "kid");
}

// The two creation messages refuse in different ways, WM_CREATE with -1 and WM_NCCREATE with 0.
// Either way the half-made window is taken down through the normal destruction messages and its
// handle is given back.
TEST_F(UiWindowTest, ARefusedCreationGivesNullAndLeavesNothing) {
  struct Case {
    UINT message;
    LRESULT answer;
    std::vector<UINT> seen;
  };
  // Even a window refused at WM_NCCREATE gets WM_DESTROY, so a procedure must cope with being
  // destroyed without having seen WM_CREATE.
  const Case cases[] = {
      {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
      {WM_NCCREATE, 0, {WM_NCCREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const Case& c : cases) {
    ui_log().clear();
    ui_reaction() = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT* answer) {
      if (message != c.message) return false;
      *answer = c.answer;
      return true;
    };
    // The live handle count is taken before the attempt and compared after it, which catches a
    // record left behind although the caller got null.
    const size_t live = ui_handle_live(UiKind::window);
    EXPECT_EQ(top(), nullptr);
    EXPECT_EQ(ui_messages(), c.seen);
    EXPECT_EQ(ui_handle_live(UiKind::window), live);
  }
}

// An owned window is finished completely before its owner hears anything. Inside the tree
// WM_DESTROY goes a, b, b1 and WM_NCDESTROY comes back b1, b, a, so children still exist at
// WM_DESTROY and are gone by WM_NCDESTROY.
TEST_F(UiWindowTest, DestroyGoesOwnedFirstThenTopDownThenBottomUp) {
  const HWND a = top();
  const HWND owned = top(WS_POPUP | WS_CAPTION | WS_VISIBLE, {10, 10, 60, 60}, "owned", a);
  const HWND b = child(a, {0, 0, 50, 50}, 1);
  const HWND b1 = child(b, {0, 0, 10, 10}, 2);
  // Focus, capture and a timer are placed on windows below the one destroyed, so cleaning up just
  // the top of the tree would leave one of them pointing at a dead window.
  SetFocus(b1);
  SetCapture(b);
  SetTimer(b1, 5, 100, nullptr);
  ui_log().clear();
  ASSERT_TRUE(DestroyWindow(a));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Logged& l : ui_log()) {
    // Losing focus and capture may log messages as well; they are left out because this list is
    // about the two destruction messages alone.
    if (l.message == WM_DESTROY || l.message == WM_NCDESTROY) order.push_back({l.hwnd, l.message});
  }
  const std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY}, {owned, WM_NCDESTROY}, {a, WM_DESTROY},   {b, WM_DESTROY},
      {b1, WM_DESTROY},    {b1, WM_NCDESTROY},    {b, WM_NCDESTROY}, {a, WM_NCDESTROY},
  };
  EXPECT_EQ(order, expected);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  for (const HWND gone : {a, owned, b, b1}) {
    // The error is cleared for each handle, so the 1400, the invalid window handle error, must
    // come from the call made here.
    SetLastError(0);
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(GetWindowLongPtrA(gone, GWL_STYLE), 0);
    EXPECT_EQ(GetLastError(), 1400u);
  }
  // The timer went with its window: nothing is left to wait for.
  MSG msg;
  // This moves the clock far past the timer's 100 ms, so a timer that outlived b1 would now be
  // due.
  win_clock_advance(1000);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(UiWindowTest, AWindowDestroyedInsideItsOwnMessagesIsNotTouchedAgain) {
  // Each row destroys the window while it handles one of its messages; the
  // calls that sent them must stop cleanly (ASan shows any use after free).
  const UINT messages[] = {WM_CREATE,   WM_SIZE,        WM_MOVE,  WM_SHOWWINDOW, WM_SETFOCUS,
                           WM_ACTIVATE, WM_LBUTTONDOWN, WM_PAINT, WM_TIMER,      WM_SYSCOMMAND};
  for (const UINT target : messages) {
    // Returning false after DestroyWindow is deliberate: the default handling goes on with a
    // handle that has just died, which is the situation to survive.
    ui_reaction() = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
      if (message == target) DestroyWindow(hwnd);
      return false;
    };
    const HWND w = top(WS_OVERLAPPEDWINDOW, {0, 0, 100, 100});
    // Size and move messages are sent during creation too, so those rows end here, as does the
    // WM_CREATE row. The other targets must come through creation alive.
    if (w == nullptr) {
      // Gone while it was being made: CreateWindowEx answers NULL.
      EXPECT_TRUE(target == WM_CREATE || target == WM_SIZE || target == WM_MOVE) << target;
      ui_reaction() = nullptr;
      continue;
    }
    ShowWindow(w, SW_SHOW);
    // Each step provokes a different message, and the guard skips the remaining steps once the
    // target has struck. Click, paint and timer are delivered by pump(), after the clock has made
    // the 10 ms timer due.
    if (IsWindow(w)) SetFocus(w);
    if (IsWindow(w)) MoveWindow(w, 5, 5, 120, 120, 1);
    if (IsWindow(w)) win_ui_inject_click(w, 3, 3);
    if (IsWindow(w)) SetTimer(w, 1, 10, nullptr);
    if (IsWindow(w)) win_clock_advance(10);
    pump();
    if (IsWindow(w)) SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // This also proves that the target message really arrived; a row whose message was never sent
    // would leave the window alive and fail.
    EXPECT_FALSE(IsWindow(w)) << "message " << target;
    ui_reaction() = nullptr;
    // The classes are registered again because the next row creates its window after a full reset.
    win_ui_reset();
    register_class(kClass, CS_OWNDC);
    register_class(kDoubleClass, CS_DBLCLKS);
  }
}

// The parent hears of the child while CreateWindowExA is still running. If it destroys the child
// then, the creation must answer null instead of handing out a dead handle.
TEST_F(UiWindowTest, ANotifiedParentDestroyingItsChildStopsTheChildsCreation) {
  const HWND parent = top();
  ui_reaction() = [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT*) {
    // WM_PARENTNOTIFY reports other events too, such as a child's destruction, so the low word is
    // checked before the window named in lparam is destroyed.
    if (hwnd == parent && message == WM_PARENTNOTIFY && LOWORD(wparam) == WM_CREATE) {
      DestroyWindow(reinterpret_cast<HWND>(lparam));
    }
    return false;
  };
  EXPECT_EQ(child(parent, {0, 0, 10, 10}, 3), nullptr);
  EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
}

TEST_F(UiWindowTest, WindowWordsAndExtraBytes) {
  const HWND w = top();
  struct Case {
    int index;
    bool ok;
  };
  // cbWndExtra 8: two 4-byte words, each holding a pointer.
  const Case cases[] = {{0, true}, {4, true}, {8, false}, {2, false}, {-3, false}, {100, false}};
  for (const Case& c : cases) {
    SetLastError(0);
    // The value needs more than 32 bits, so storing it in 4 bytes would show. Adding the index
    // gives each row its own value: index 4 stores 0x123456789AC0.
    const auto value = static_cast<LONG_PTR>(0x123456789ABCLL + c.index);
    SetWindowLongPtrA(w, c.index, value);
    const LONG_PTR read = GetWindowLongPtrA(w, c.index);
    if (c.ok) {
      EXPECT_EQ(read, value) << c.index;
      EXPECT_EQ(GetLastError(), 0u);
    } else {
      EXPECT_EQ(read, 0) << c.index;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX) << c.index;
    }
  }
  int data = 0;
  // Setting a word returns its previous content, which is 0 in a new window.
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&data)), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&data));
  EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & static_cast<LONG>(WS_VISIBLE));
  // Visibility is read from the style itself: this new style lacks WS_VISIBLE, so writing it hides
  // the window without a ShowWindow call.
  SetWindowLongA(w, GWL_STYLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
  EXPECT_FALSE(IsWindowVisible(w));
}

// A subclass that counts, then hands on to the procedure it replaced.
WNDPROC g_replaced = nullptr;
int g_subclass_calls = 0;
// It depends on g_replaced being set before the first message arrives. The test fills it from the
// very call that installs this procedure, so nothing may be sent to the window in between.
LRESULT counting_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  g_subclass_calls++;
  return CallWindowProcA(g_replaced, hwnd, message, wparam, lparam);
}

TEST_F(UiWindowTest, SubclassingThroughTheWindowProcedureWord) {
  const HWND w = top();
  g_subclass_calls = 0;
  g_replaced = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting_proc)));
  EXPECT_EQ(g_replaced, ui_logging_proc);
  ui_log().clear();
  SendMessageA(w, WM_USER + 1, 2, 3);
  // One count here and one entry in the log below show that the message passed through the
  // subclass and reached the old procedure exactly once.
  EXPECT_EQ(g_subclass_calls, 1);
  EXPECT_EQ(ui_messages(), std::vector<UINT>{WM_USER + 1});
}

// The same table of edges is checked from three sides: client size, client origin on the screen,
// and AdjustWindowRect, which works from client to window. All must agree for a style.
TEST_F(UiWindowTest, GeometryFollowsTheStyleFromTheMetrics) {
  const int frame = GetSystemMetrics(SM_CXFRAME);
  const int dialog = GetSystemMetrics(SM_CXDLGFRAME);
  const int border = GetSystemMetrics(SM_CXBORDER);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  const int menu = GetSystemMetrics(SM_CYMENU);
  const int vscroll = GetSystemMetrics(SM_CXVSCROLL);
  const int hscroll = GetSystemMetrics(SM_CYHSCROLL);
  struct Case {
    DWORD style;
    bool with_menu;
    int left, top, right, bottom;  // non-client widths
  };
  // With a frame of 4 and a caption of 19, WS_OVERLAPPEDWINDOW takes 4 on the left and 23 at the
  // top, so a 300 by 200 window has a client area of 292 by 173. A menu bar of 19 more leaves 154
  // in height.
  const Case cases[] = {
      {WS_POPUP, false, 0, 0, 0, 0},
      {WS_POPUP | WS_BORDER, false, border, border, border, border},
      {WS_POPUP | WS_DLGFRAME, false, dialog, dialog, dialog, dialog},
      {WS_OVERLAPPED | WS_CAPTION, false, border, border + caption, border, border},
      {WS_OVERLAPPEDWINDOW, false, frame, frame + caption, frame, frame},
      {WS_OVERLAPPEDWINDOW, true, frame, frame + caption + menu, frame, frame},
      {WS_POPUP | WS_VSCROLL | WS_HSCROLL, false, 0, 0, vscroll, hscroll},
  };
  for (const Case& c : cases) {
    const HWND w = top(c.style, {10, 20, 310, 220});
    ASSERT_NE(w, nullptr);
    // No menu has been created for this handle value; setting it is enough to make the menu bar
    // count in the geometry.
    if (c.with_menu) win_ui_set_menu_bar(w, reinterpret_cast<HMENU>(uintptr_t{0x5000}));
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 300 - c.left - c.right) << std::hex << c.style;
    EXPECT_EQ(client.bottom, 200 - c.top - c.bottom) << std::hex << c.style;
    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, 10 + c.left);
    EXPECT_EQ(origin.y, 20 + c.top);
    RECT adjusted = {0, 0, 100, 100};
    // AdjustWindowRect leaves scroll bars out of account, so their bits are removed and that row
    // expects no growth. The edges move outwards, hence the negated values: -4 and -23 for a plain
    // overlapped window.
    AdjustWindowRect(&adjusted, c.style & ~(WS_VSCROLL | WS_HSCROLL), c.with_menu);
    EXPECT_EQ(adjusted.left, -c.left);
    EXPECT_EQ(adjusted.top, c.with_menu || !(c.style & WS_VSCROLL) ? -c.top : 0);
    DestroyWindow(w);
  }
  // A scroll bar shown and hidden again moves the client edge and back.
  const HWND w = top(WS_POPUP | WS_VISIBLE, {0, 0, 200, 100});
  ShowScrollBar(w, SB_VERT, 1);
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 200 - vscroll);
  ShowScrollBar(w, SB_VERT, 0);
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, 200);
}

TEST_F(UiWindowTest, MovesAndSizesReportSigned16BitPositions) {
  const HWND parent = top(WS_POPUP | WS_VISIBLE, {0, 0, 400, 400});
  const HWND c = child(parent, {10, 10, 60, 60});
  ui_log().clear();
  // A child may lie left of its parent's edge. The -5 travels in the low word as 0xFFFB; LOWORD
  // reads that as 65531, while GET_X_LPARAM extends the sign.
  MoveWindow(c, -5, 7, 30, 20, 1);
  std::vector<Logged> got;
  for (const Logged& l : ui_log()) {
    if (l.hwnd == c && (l.message == WM_MOVE || l.message == WM_SIZE)) got.push_back(l);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_MOVE));
  EXPECT_EQ(LOWORD(got[0].lparam), 0xFFFB);
  EXPECT_EQ(GET_X_LPARAM(got[0].lparam), -5);
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(got[1].lparam, MAKELPARAM(30, 20));
  RECT r;
  // The parent sits at the screen's corner without a border, so the child's screen and parent
  // coordinates coincide: the bottom is 7 + 20 = 27.
  GetWindowRect(c, &r);
  EXPECT_EQ(r.left, -5);
  EXPECT_EQ(r.bottom, 27);
  // The same place again: nothing is sent.
  ui_log().clear();
  MoveWindow(c, -5, 7, 30, 20, 1);
  EXPECT_TRUE(ui_messages({WM_MOVE, WM_SIZE}).empty());
}

TEST_F(UiWindowTest, FocusPairsNameEachOtherAndADisabledWindowIsRefused) {
  const HWND w = top();
  const HWND a = child(w, {0, 0, 10, 10}, 1);
  const HWND b = child(w, {20, 0, 30, 10}, 2);
  SetFocus(a);
  ui_log().clear();
  // SetFocus returns the window that had the focus before. The loser hears first and is told who
  // gains it; the gainer is then told who lost it.
  EXPECT_EQ(SetFocus(b), a);
  ASSERT_EQ(ui_log().size(), 2u);
  EXPECT_EQ(ui_log()[0].hwnd, a);
  EXPECT_EQ(ui_log()[0].message, static_cast<UINT>(WM_KILLFOCUS));
  EXPECT_EQ(ui_log()[0].wparam, reinterpret_cast<WPARAM>(b));
  EXPECT_EQ(ui_log()[1].hwnd, b);
  EXPECT_EQ(ui_log()[1].message, static_cast<UINT>(WM_SETFOCUS));
  EXPECT_EQ(ui_log()[1].wparam, reinterpret_cast<WPARAM>(a));

  EnableWindow(a, 0);
  ui_log().clear();
  // A refusal returns null, which must not be read as "nobody had the focus": b keeps it and no
  // message is sent.
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_TRUE(ui_log().empty());
  // Disabling the focus window takes the focus away.
  EnableWindow(b, 0);
  EXPECT_EQ(GetFocus(), nullptr);
}

// New windows are placed on top of their siblings, so the order starts as b, a. This holds for
// top-level windows and for children alike.
TEST_F(UiWindowTest, ZOrderAndTheTree) {
  const HWND a = top(WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, "a");
  const HWND b = top(WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, "b");
  EXPECT_EQ(GetTopWindow(nullptr), b);
  BringWindowToTop(a);
  EXPECT_EQ(GetTopWindow(nullptr), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  // An owned window stays above its owner when the owner comes up.
  const HWND popup = top(WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, "p", b);
  // The popup is already on top. Raising its owner b must slide b in directly below it, giving p,
  // b, a, instead of covering it.
  BringWindowToTop(b);
  EXPECT_EQ(GetTopWindow(nullptr), popup);
  EXPECT_EQ(GetWindow(popup, GW_HWNDNEXT), b);
  // For an owned popup GetParent answers the owner, although the popup is no child of b.
  EXPECT_EQ(GetParent(popup), b);
  const HWND c1 = child(a, {0, 0, 5, 5}, 1);
  const HWND c2 = child(a, {0, 0, 5, 5}, 2);
  EXPECT_EQ(GetWindow(a, GW_CHILD), c2);
  EXPECT_TRUE(IsChild(a, c1));
  EXPECT_FALSE(IsChild(b, c1));
  // The position and size zeros are ignored because of the two flags; this call changes the order
  // alone and makes c1 the first child.
  SetWindowPos(c2, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(a, GW_CHILD), c1);
  std::vector<HWND> seen;
  EnumChildWindows(
      a,
      [](HWND hwnd, LPARAM data) {
        // The list travels through the LPARAM, and the callback must return nonzero or the
        // enumeration stops after the first child.
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
        return BOOL{1};
      },
      reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{c1, c2}));
}

TEST_F(UiWindowTest, ClassesAreFoundIgnoringCaseAndKeepTheirWords) {
  char name[64];
  const HWND w = CreateWindowExA(0, "zellogclass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  // The window was made with a lower-case name, yet the class answers in the spelling it was
  // registered with.
  EXPECT_EQ(GetClassNameA(w, name, sizeof name), static_cast<int>(strlen(kClass)));
  EXPECT_STREQ(name, kClass);
  // A buffer of 4 holds three characters and the terminator. The name is cut to fit, and the count
  // returned leaves the terminator out.
  EXPECT_EQ(GetClassNameA(w, name, 4), 3);
  EXPECT_STREQ(name, "Zel");
  EXPECT_EQ(GetClassLongA(w, GCL_STYLE), CS_OWNDC | CS_HREDRAW | CS_VREDRAW);
  // A class background may be a system colour index plus one in place of a brush; the word is
  // handed back just as it was registered.
  EXPECT_EQ(GetClassLongPtrA(w, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
  WNDCLASSA again = {};
  again.lpfnWndProc = ui_logging_proc;
  again.lpszClassName = "ZELLOGCLASS";
  SetLastError(0);
  // Names differing in case alone are the same class, so this second registration is a duplicate
  // and is refused.
  EXPECT_EQ(RegisterClassA(&again), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  // A class cannot be removed while a window of it exists. The same call succeeds at the end,
  // after w has been destroyed.
  EXPECT_FALSE(UnregisterClassA(kClass, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  SetLastError(0);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA(kClass, nullptr));
}

TEST_F(UiWindowTest, CloseBoxAndAltF4GiveScClose) {
  const HWND w = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
  RECT r;
  GetWindowRect(w, &r);
  const int frame = GetSystemMetrics(SM_CXFRAME);
  // The aim is half a button in from the inner edge of the right frame, and half a caption below
  // the top frame: 100 + 4 + 9 = 113 for y.
  const int x = r.right - frame - GetSystemMetrics(SM_CXSIZE) / 2;
  const int y = r.top + frame + GetSystemMetrics(SM_CYCAPTION) / 2;
  int closes = 0;
  ui_reaction() = [&](HWND, UINT message, WPARAM wparam, LPARAM, LRESULT*) {
    // The low four bits of a system command are reserved for the system, so they are masked off
    // before comparing.
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) {
      closes++;
      return true;  // kept open
    }
    return false;
  };
  win_ui_inject_button(0, 1, x, y);
  win_ui_inject_button(0, 0, x, y);
  pump();
  EXPECT_EQ(closes, 1);
  // Pressed on the box, released elsewhere: no close.
  win_ui_inject_button(0, 1, x, y);
  // The release is at x = 150 on the same height, still on the caption but far from the box, which
  // has to cancel the close.
  win_ui_inject_button(0, 0, r.left + 50, y);
  pump();
  EXPECT_EQ(closes, 1);
  const HWND c = child(w, {0, 0, 20, 20});
  // The focus is on a child, so Alt+F4 has to find its way from there up to a system close
  // command. Alt stays down until F4 has been released.
  SetFocus(c);
  win_ui_inject_key(VK_MENU, 1, 0);
  win_ui_inject_key(VK_F4, 1, 0);
  win_ui_inject_key(VK_F4, 0, 0);
  win_ui_inject_key(VK_MENU, 0, 0);
  pump();
  EXPECT_EQ(closes, 2);
  // Without the reaction, SC_CLOSE closes the window.
  ui_reaction() = nullptr;
  SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(UiWindowTest, MinimizeMaximizeAndRestoreTellTheirSizes) {
  const HWND w = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 250, 150});
  ui_log().clear();
  ShowWindow(w, SW_SHOWMAXIMIZED);
  RECT client;
  GetClientRect(w, &client);
  const int frame = GetSystemMetrics(SM_CXFRAME);
  EXPECT_EQ(client.right, GetSystemMetrics(SM_CXSCREEN));
  // The caption is the one part that costs client height: 768 - 19 = 749. The full width is kept,
  // so the sizing frame takes nothing from the visible screen.
  EXPECT_EQ(client.bottom, GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYCAPTION));
  (void)frame;
  EXPECT_TRUE(IsZoomed(w));
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  // A single restore from the minimised state goes straight back to the normal rectangle, although
  // the window was maximised before it was minimised.
  ShowWindow(w, SW_RESTORE);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right, 250);
  std::vector<WPARAM> kinds;
  for (const Logged& l : ui_log()) {
    if (l.message == WM_SIZE) kinds.push_back(l.wparam);
  }
  // Each change of state sends exactly one WM_SIZE, with the kind in wparam; a second one for the
  // same step would fail this comparison.
  EXPECT_EQ(kinds, (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_MINIMIZED, SIZE_RESTORED}));
}

// SetWindowPos keeps a window maximised at the size it was given; maximising
// it again makes it fill the screen and tells it so, and the restore
// rectangle stays the one from before the first maximise.
TEST_F(UiWindowTest, MaximisingAMaximisedWindowPlacesItAgain) {
  const HWND w = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 250, 150});
  ShowWindow(w, SW_SHOWMAXIMIZED);
  RECT full;
  GetWindowRect(w, &full);
  // Null is no insertion target here, since SWP_NOZORDER makes the call ignore it.
  SetWindowPos(w, nullptr, 10, 10, 70, 40, SWP_NOZORDER);
  EXPECT_TRUE(IsZoomed(w));
  ui_log().clear();
  ShowWindow(w, SW_SHOWMAXIMIZED);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_TRUE(EqualRect(&r, &full));
  int sizes = 0;
  // The comparison counts as 0 or 1, so this adds up the WM_SIZE messages of the maximised kind.
  // One is expected even though the window was already maximised.
  for (const Logged& l : ui_log()) sizes += l.message == WM_SIZE && l.wparam == SIZE_MAXIMIZED;
  EXPECT_EQ(sizes, 1);
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  // The edges are the original 50 and 250, not the 10 and 80 given by SetWindowPos while the
  // window was maximised.
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right, 250);
}

}  // namespace

namespace {

TEST_F(UiWindowTest, ExtremeCoordinatesSaturateInsteadOfOverflowing) {
  const HWND w = top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  const HWND c = child(w, {10, 10, 20, 20});
  struct Case {
    int x, y, width, height;
  };
  // The first row overflows when the size is added to the position, the second gives negative
  // sizes that could turn the rectangle inside out, and the third has positions that do not fit
  // the 16 bits of a message word.
  const Case cases[] = {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                        {INT32_MIN + 1, INT32_MIN + 1, -5, -5},
                        {-70000, 70000, 100000, 1}};
  for (const Case& k : cases) {
    MoveWindow(c, k.x, k.y, k.width, k.height, 1);
    RECT r;
    GetWindowRect(c, &r);
    EXPECT_LE(r.left, r.right);
    EXPECT_LE(r.top, r.bottom);
    // No result is checked for the round trip; the conversions and the injected clicks have to get
    // through these values without overflowing.
    POINT pt = {INT32_MAX, INT32_MIN};
    ClientToScreen(c, &pt);
    ScreenToClient(c, &pt);
    win_ui_inject_button(0, 1, k.x, k.y);
    win_ui_inject_button(0, 0, k.x, k.y);
    pump();
  }
  RECT r = {INT32_MAX - 1, INT32_MIN + 1, INT32_MAX, INT32_MIN + 2};
  // The right edge is already at INT32_MAX, so adding 10 leaves it there. The top is INT32_MIN +
  // 1, and taking 10 away stops at INT32_MIN. Left and bottom stop at the same limits.
  OffsetRect(&r, 10, -10);
  EXPECT_EQ(r.right, INT32_MAX);
  EXPECT_EQ(r.top, INT32_MIN);
  // From those limits, left is INT32_MAX - INT32_MAX = 0, top cannot go lower, and bottom is
  // INT32_MIN + INT32_MAX = -1.
  InflateRect(&r, INT32_MAX, INT32_MAX);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, INT32_MIN);
  EXPECT_EQ(r.bottom, -1);
}

}  // namespace

namespace {

TEST_F(UiWindowTest, AWindowMadeTheChildOfTheWindowItOwnsIsDestroyedCleanly) {
  // a owns b; a then becomes b's child. Destroying a destroys what it owns
  // first, b, and with b a itself: nothing may be read through b afterwards.
  const HWND a = top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100}, "a");
  const HWND b = top(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, "b", a);
  // SetParent returns the former parent, which is null because a was a top-level window.
  ASSERT_EQ(SetParent(a, b), nullptr);
  EXPECT_TRUE(IsChild(b, a));
  // The call still reports success, although a itself was destroyed on the way, as a child of b.
  EXPECT_TRUE(DestroyWindow(a));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(IsWindow(b));
}

TEST_F(UiWindowTest, OwnersNeverFormACycle) {
  const HWND a = top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100}, "a");
  const HWND b = top(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, "b", a);
  const HWND c = top(WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, "c", b);
  // Here a owns b and b owns c, so making c the owner of a would close a ring. The request has to
  // be dropped, which shows as a still having no owner.
  SetWindowLongPtrA(a, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(c));
  EXPECT_EQ(GetParent(a), nullptr);
  BringWindowToTop(a);  // raising walks the owned windows: it must end
  // Raising a brings the whole chain with it, each owned window above its owner, so c ends on top.
  EXPECT_EQ(GetTopWindow(nullptr), c);
  EXPECT_TRUE(DestroyWindow(a));
  // Ownership is followed all the way down: c goes although it belongs to b and not directly to a.
  EXPECT_FALSE(IsWindow(c));
}

}  // namespace
