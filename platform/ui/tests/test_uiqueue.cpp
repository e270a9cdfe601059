// The message queue: one FIFO for posts and input, WM_CHAR after its key,
// WM_QUIT, WM_PAINT and WM_TIMER made when read, filters, key state, timers
// on the virtual clock and the idle policy.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "ui_support.h"

namespace {

using UiQueueTest = UiTest;

// Takes every queued message without dispatching it; paints are validated
// and left out.
std::vector<MSG> drain(HWND filter = nullptr, UINT first = 0, UINT last = 0) {
  std::vector<MSG> out;
  MSG msg;
  while (PeekMessageA(&msg, filter, first, last, PM_REMOVE)) {
    if (msg.message == WM_PAINT) {
      ValidateRect(msg.hwnd, nullptr);
      continue;
    }
    out.push_back(msg);
    if (msg.message == WM_QUIT) break;
  }
  return out;
}

std::vector<UINT> codes(const std::vector<MSG>& msgs) {
  std::vector<UINT> out;
  for (const MSG& m : msgs) out.push_back(m.message);
  return out;
}

TEST_F(UiQueueTest, PostsAndInputShareOneQueueAndQuitComesLast) {
  const HWND w = top();
  SetFocus(w);
  drain();  // paint and activation leftovers
  ValidateRect(w, nullptr);
  PostMessageA(w, WM_USER + 1, 0, 0);
  win_ui_inject_key('A', 1, 'a');
  PostMessageA(w, WM_USER + 2, 0, 0);
  PostQuitMessage(3);
  PostMessageA(w, WM_USER + 3, 0, 0);
  const std::vector<MSG> got = drain();
  EXPECT_EQ(codes(got),
            (std::vector<UINT>{WM_USER + 1, WM_KEYDOWN, WM_USER + 2, WM_USER + 3, WM_QUIT}));
  EXPECT_EQ(got.back().wParam, 3u);
}

TEST_F(UiQueueTest, TranslateMessagePutsTheCharacterNext) {
  const HWND w = top();
  SetFocus(w);
  drain();
  ValidateRect(w, nullptr);
  struct Case {
    bool injected;
    char character;  // what the key down carries when injected
    BYTE key;
    bool shift;
    WPARAM expected;  // 0: no WM_CHAR
  };
  const Case cases[] = {
      {true, 'q', 'Q', false, 'q'},       {true, '%', '5', true, '%'}, {false, 0, 'Q', false, 'q'},
      {false, 0, VK_RETURN, false, '\r'}, {false, 0, VK_F5, false, 0},
  };
  for (const Case& c : cases) {
    if (c.shift) win_ui_inject_key(VK_SHIFT, 1, 0);
    if (c.injected) {
      win_ui_inject_key(c.key, 1, c.character);
    } else {
      PostMessageA(w, WM_KEYDOWN, c.key, 1);
    }
    PostMessageA(w, WM_USER, 0, 0);
    MSG msg;
    if (c.shift) {
      ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
      EXPECT_EQ(msg.wParam, VK_SHIFT);
    }
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    ASSERT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    TranslateMessage(&msg);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    if (c.expected != 0) {
      EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR)) << int(c.key);
      EXPECT_EQ(msg.wParam, c.expected);
      ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    }
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    if (c.shift) win_ui_inject_key(VK_SHIFT, 0, 0);
    drain();
  }
}

TEST_F(UiQueueTest, KeyStateIsThatOfTheMessageInHand) {
  const HWND w = top();
  SetFocus(w);
  drain();
  ValidateRect(w, nullptr);
  // Shift+Tab as four queued events: while each is in hand, Shift is as it
  // was then, whatever was injected after.
  win_ui_inject_key(VK_SHIFT, 1, 0);
  win_ui_inject_key(VK_TAB, 1, '\t');
  win_ui_inject_key(VK_TAB, 0, 0);
  win_ui_inject_key(VK_SHIFT, 0, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  struct Step {
    WPARAM key;
    UINT message;
    bool shift_down;
    bool tab_down;
  };
  const Step steps[] = {{VK_SHIFT, WM_KEYDOWN, true, false},
                        {VK_TAB, WM_KEYDOWN, true, true},
                        {VK_TAB, WM_KEYUP, true, false},
                        {VK_SHIFT, WM_KEYUP, false, false}};
  for (const Step& s : steps) {
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, s.key);
    EXPECT_EQ(msg.message, s.message);
    EXPECT_EQ(GetKeyState(VK_SHIFT) < 0, s.shift_down);
    EXPECT_EQ(GetKeyState(VK_TAB) < 0, s.tab_down);
  }
}

// Keys typed behind a queued click go to the window that has the focus when
// each is taken (the click may move it there); keys with no click ahead go
// where the focus was when they were typed. Keys behind a click whose
// window went reach the active window as system keys.
TEST_F(UiQueueTest, KeysBehindAClickGoWhereTheFocusIsWhenTaken) {
  const HWND w = top(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200});
  const HWND a = child(w, {0, 0, 50, 50}, 1);
  const HWND b = child(w, {60, 0, 110, 50}, 2);
  struct Case {
    const char* what;
    bool click_first;  // a click on b queued ahead of the key
    bool destroy_b;    // b goes before the key is taken
    UINT message;
    HWND to;
  };
  const Case cases[] = {{"no click ahead", false, false, WM_KEYDOWN, a},
                        {"behind a click", true, false, WM_KEYDOWN, b},
                        {"behind a click, b gone", true, true, WM_SYSKEYDOWN, w}};
  for (const Case& c : cases) {
    SetFocus(a);
    drain();
    if (c.click_first) {
      ASSERT_TRUE(win_ui_inject_click(b, 5, 5));
    }
    ASSERT_TRUE(win_ui_inject_key('X', 1, 'x'));
    // What a click handler does, before the key is taken.
    SetFocus(b);
    if (c.destroy_b) DestroyWindow(b);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) << c.what;
    EXPECT_EQ(msg.message, c.message) << c.what;
    EXPECT_EQ(msg.hwnd, c.to) << c.what;
    win_ui_inject_key('X', 0, 0);
  }
}

TEST_F(UiQueueTest, PaintComesForVisibleWindowsParentsFirstAndHiddenRegionsAreKept) {
  const HWND a = top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100}, "a");
  const HWND a1 = child(a, {0, 0, 10, 10});
  const HWND hidden = top(WS_POPUP, {0, 0, 100, 100}, "hidden");
  drain();
  InvalidateRect(a1, nullptr, 1);
  InvalidateRect(a, nullptr, 1);
  InvalidateRect(hidden, nullptr, 1);
  PostMessageA(a, WM_USER, 0, 0);
  std::vector<std::pair<HWND, UINT>> seen;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    seen.push_back({msg.hwnd, msg.message});
    DispatchMessageA(&msg);  // DefWindowProc validates
  }
  const std::vector<std::pair<HWND, UINT>> expected = {{a, WM_USER}, {a, WM_PAINT}, {a1, WM_PAINT}};
  EXPECT_EQ(seen, expected);
  RECT r;
  EXPECT_TRUE(GetUpdateRect(hidden, &r, 0));
  ShowWindow(hidden, SW_SHOWNA);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, hidden);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
}

TEST_F(UiQueueTest, APaintHandlerThatNeverPaintsIsNotAskedAgainButOneThatInvalidatesIs) {
  const HWND w = top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  drain();
  struct Case {
    bool validate;    // the handler validates (as BeginPaint would)
    bool invalidate;  // and then invalidates a part again
    bool again;       // another WM_PAINT follows
  };
  const Case cases[] = {{false, false, false}, {true, false, false}, {true, true, true}};
  for (const Case& c : cases) {
    ui_reaction() = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* answer) {
      if (message != WM_PAINT) return false;
      if (c.validate) ValidateRect(hwnd, nullptr);
      const RECT part = {0, 0, 5, 5};
      if (c.invalidate) InvalidateRect(hwnd, &part, 0);
      *answer = 0;
      return true;
    };
    InvalidateRect(w, nullptr, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    DispatchMessageA(&msg);
    ui_reaction() = nullptr;
    const bool again = PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE) != 0;
    EXPECT_EQ(again, c.again) << c.validate << c.invalidate;
    ValidateRect(w, nullptr);
  }
}

TEST_F(UiQueueTest, RedrawOffHoldsPaintsBack) {
  const HWND w = top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  drain();
  SendMessageA(w, WM_SETREDRAW, 0, 0);
  InvalidateRect(w, nullptr, 1);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  EXPECT_FALSE(IsWindowVisible(w));
  SendMessageA(w, WM_SETREDRAW, 1, 0);
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(UiQueueTest, UpdateRegionsAddAndSubtract) {
  const HWND w = top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  drain();
  ValidateRect(w, nullptr);
  RECT r;
  EXPECT_FALSE(GetUpdateRect(w, &r, 0));
  const RECT a = {10, 10, 20, 20};
  const RECT b = {50, 60, 70, 80};
  InvalidateRect(w, &a, 0);
  InvalidateRect(w, &b, 0);
  ASSERT_TRUE(GetUpdateRect(w, &r, 0));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 80);
  ValidateRect(w, &a);
  ASSERT_TRUE(GetUpdateRect(w, &r, 0));
  EXPECT_EQ(r.left, 50);
  // Outside the client area there is nothing to invalidate.
  const RECT outside = {200, 200, 300, 300};
  ValidateRect(w, nullptr);
  InvalidateRect(w, &outside, 0);
  EXPECT_FALSE(GetUpdateRect(w, &r, 0));
}

TEST_F(UiQueueTest, FiltersAndNoRemove) {
  const HWND a = top(WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, "a");
  const HWND b = top(WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, "b");
  const HWND a1 = child(a, {0, 0, 5, 5});
  drain();
  ValidateRect(a, nullptr);
  ValidateRect(b, nullptr);
  ValidateRect(a1, nullptr);
  PostMessageA(b, WM_USER + 1, 0, 0);
  PostMessageA(a1, WM_USER + 2, 0, 0);
  PostMessageA(a, WM_USER + 3, 0, 0);
  PostMessageA(nullptr, WM_USER + 4, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));  // a child counts as the window's
  EXPECT_EQ(codes(drain(a, WM_USER + 3, WM_USER + 3)), std::vector<UINT>{WM_USER + 3});
  EXPECT_EQ(codes(drain(reinterpret_cast<HWND>(-1))), std::vector<UINT>{WM_USER + 4});
  EXPECT_EQ(codes(drain()), (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  // PM_NOREMOVE leaves a due timer and the clock as they are.
  SetTimer(a, 1, 10, nullptr);
  win_clock_advance(10);
  const DWORD before = GetTickCount();
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  }
  EXPECT_EQ(GetTickCount(), before);
  EXPECT_EQ(codes(drain()), std::vector<UINT>{WM_TIMER});
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(GetTickCount(), before);
}

// Timer procedures that note their firing and, when told, kill themselves.
struct Fired {
  UINT_PTR id;
  DWORD time;
};
std::vector<Fired> g_fired;
bool g_kill_in_proc = false;
void note_timer(HWND hwnd, UINT, UINT_PTR id, DWORD time) {
  g_fired.push_back({id, time});
  if (g_kill_in_proc) KillTimer(hwnd, id);
}

// Runs a GetMessage loop until the idle hook finds nothing but a quit to give.
int g_idle_calls = 0;
void quit_when_idle(void*) {
  g_idle_calls++;
  PostQuitMessage(0);
}
int g_quit_after_idles = 0;
void quit_after_some_idles(void*) {
  if (++g_idle_calls >= g_quit_after_idles) PostQuitMessage(0);
}

void run_loop() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
}

TEST_F(UiQueueTest, TimersKilledInTheirProcedureFireOnceEachInOrderAcrossTheWrap) {
  const DWORD starts[] = {1000, 0xFFFFFFF0u};
  for (const DWORD start : starts) {
    win_clock_set_virtual(1, start);
    const HWND w = top(WS_POPUP, {0, 0, 10, 10});
    g_fired.clear();
    g_kill_in_proc = true;
    g_idle_calls = 0;
    g_quit_after_idles = 3;
    // The 20 ms timer is set first: due order, not the order of setting.
    SetTimer(w, 20, 20, note_timer);
    SetTimer(w, 10, 10, note_timer);
    win_ui_set_idle_hook(quit_after_some_idles, nullptr);
    run_loop();
    ASSERT_EQ(g_fired.size(), 2u) << start;
    EXPECT_EQ(g_fired[0].id, 10u);
    EXPECT_EQ(g_fired[0].time, static_cast<DWORD>(start + 10));
    EXPECT_EQ(g_fired[1].id, 20u);
    EXPECT_EQ(g_fired[1].time, static_cast<DWORD>(start + 20));
    EXPECT_EQ(static_cast<DWORD>(GetTickCount() - start), 20u);  // no test sleeps for real
    DestroyWindow(w);
    win_ui_set_idle_hook(nullptr, nullptr);
  }
}

TEST_F(UiQueueTest, ATimerRepeatsWithOneMessageEachTimeHoweverLate) {
  const HWND w = top(WS_POPUP, {0, 0, 10, 10});
  const UINT_PTR id = reinterpret_cast<UINT_PTR>(&g_fired);  // a pointer-sized id
  ASSERT_EQ(SetTimer(w, id, 10, nullptr), id);
  std::vector<MSG> got;
  for (int i = 0; i < 3; i++) {
    win_clock_advance(10);
    for (const MSG& m : drain()) got.push_back(m);
  }
  ASSERT_EQ(got.size(), 3u);
  for (const MSG& m : got) {
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, id);
  }
  win_clock_advance(1000);  // long overdue: still one
  EXPECT_EQ(drain().size(), 1u);
  EXPECT_TRUE(KillTimer(w, id));
  EXPECT_FALSE(KillTimer(w, id));
  win_clock_advance(1000);
  EXPECT_TRUE(drain().empty());
  // A thread timer gets a fresh id; a posted WM_TIMER naming a procedure
  // that is no live timer's calls nothing.
  const UINT_PTR thread_timer = SetTimer(nullptr, 0, 10, note_timer);
  EXPECT_NE(thread_timer, 0u);
  g_fired.clear();
  g_kill_in_proc = false;
  PostMessageA(nullptr, WM_TIMER, 99, reinterpret_cast<LPARAM>(note_timer));
  for (const MSG& m : drain()) DispatchMessageA(&m);
  EXPECT_TRUE(g_fired.empty());
  KillTimer(nullptr, thread_timer);
}

TEST_F(UiQueueTest, TheIdleHookRunsBeforeTheClockMoves) {
  const HWND w = top(WS_POPUP, {0, 0, 10, 10});
  SetTimer(w, 1, 500, nullptr);
  g_idle_calls = 0;
  win_ui_set_idle_hook(quit_when_idle, nullptr);
  const DWORD before = GetTickCount();
  run_loop();
  EXPECT_EQ(g_idle_calls, 1);
  EXPECT_EQ(GetTickCount(), before);  // the hook's quit came first
}

TEST_F(UiQueueTest, TheFirstWaitMarksTheProcessReadyForInput) {
  const std::string mark =
      std::string(win_platform_root()) + "/windows/" + std::to_string(getpid()) + ".idle";
  EXPECT_NE(access(mark.c_str(), F_OK), 0);
  win_ui_set_idle_hook(quit_when_idle, nullptr);
  run_loop();
  EXPECT_EQ(access(mark.c_str(), F_OK), 0);
}

using UiQueueDeathTest = UiTest;

TEST_F(UiQueueDeathTest, GetMessageWithNothingToComeEndsWithAClearMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MSG msg;
        GetMessageA(&msg, nullptr, 0, 0);
      },
      ::testing::ExitedWithCode(1), "the message queue is empty and nothing can arrive");
  // An idle hook that brings nothing is no way out either.
  EXPECT_EXIT(
      {
        win_ui_set_idle_hook([](void*) {}, nullptr);
        MSG msg;
        GetMessageA(&msg, nullptr, 0, 0);
      },
      ::testing::ExitedWithCode(1), "nothing can arrive");
}

}  // namespace
