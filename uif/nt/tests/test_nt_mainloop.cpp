// The main loop: a macro step and the drain after it, trail playback
// around Graphics windows awaiting their first paint, WM_QUIT met in the
// drain or the trail branch, a timeout firing later, the trail flushed at
// the end; accelerators reaching their menu item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wingdi.h"
#include "uif/nt/ntloop.h"
#include "uif/nt/tests/nt_fixture.h"

namespace {

// One ordered record shared by the window procedure, the step hooks and the timeout callbacks. The
// tests mostly compare it whole, so an extra, missing or misplaced entry fails them.
std::vector<std::string> g_log;
int g_macro_steps = 0;
int g_trail_steps = 0;
int g_flushes = 0;
// Runs inside each macro or trail step, which lets a test queue input or quit messages at that
// exact point. Unlike the captureless lambdas in the links, it can capture a window handle.
std::function<void()> g_on_step;

LRESULT probe_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  // BeginPaint validates the update region; without it Windows would keep producing WM_PAINT for
  // this window and the drains would not settle.
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    g_log.push_back("paint");
    return 0;
  }
  if (m == WM_LBUTTONDOWN) g_log.push_back("click");
  if (m == WM_CHAR) g_log.push_back("char");
  return DefWindowProc(hwnd, m, wp, lp);
}

class NtLoopTest : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    g_log.clear();
    g_macro_steps = g_trail_steps = g_flushes = 0;
    // Drops the previous test's closure along with the window handle it may have captured.
    g_on_step = nullptr;
    WNDCLASSA wc{};
    wc.lpfnWndProc = probe_proc;
    wc.lpszClassName = "NtProbe";
    RegisterClassA(&wc);
  }
  // Clears the whole log, not just this window's entries, so call it before anything worth
  // checking is recorded.
  HWND probe(bool visible = true) {
    HWND w = CreateWindowExA(0, "NtProbe", "probe", WS_POPUP | (visible ? WS_VISIBLE : 0), 10, 10,
                             60, 40, nullptr, nullptr, nullptr, nullptr);
    win_driver_pump();
    g_log.clear();  // its first paint
    return w;
  }
  // Replaces the whole set of links. A macro_steps of 0 or a false trail leaves those hooks null,
  // while the flush counter is installed either way.
  static void install(int macro_steps, bool trail) {
    NtLoopLinks links{};
    if (macro_steps > 0) {
      // Static so that the captureless lambdas can reach it; the assignment below restarts the
      // count on every call.
      static int remaining;
      remaining = macro_steps;
      links.macro_step_pending = [] { return remaining > 0 ? 1 : 0; };
      links.macro_run_step = [] {
        // Counted down before the hook runs, so during the last step macro_step_pending already
        // answers 0.
        --remaining;
        ++g_macro_steps;
        if (g_on_step) g_on_step();
      };
    }
    if (trail) {
      links.trail_play_step = [] {
        ++g_trail_steps;
        if (g_on_step) g_on_step();
      };
    }
    links.trail_flush_pending = [] { ++g_flushes; };
    NtSetLoopLinks(&links);
  }
};

TEST_F(NtLoopTest, MacroStepDropsQueuedInputAndKeepsPaints) {
  HWND w = probe();
  install(1, false);
  // Both the click and the invalidation are made inside the step, so they are waiting when the
  // drain after it begins. Only the paint may reach the log.
  g_on_step = [w] {
    POINT p{20, 20};
    win_ui_inject_click(w, p.x, p.y);
    InvalidateRect(w, nullptr, 1);
  };
  run_loop({});
  EXPECT_EQ(g_macro_steps, 1);
  EXPECT_EQ(g_log, std::vector<std::string>{"paint"});
  EXPECT_EQ(g_flushes, 1);
}

TEST_F(NtLoopTest, MoreThanAThousandDrainedMessagesAreReported) {
  HWND w = probe();
  // The two sides of the limit: 1000 messages must pass without the report, 1001 must produce it
  // with that exact count.
  for (int n : {1000, 1001}) {
    install(1, false);
    static int posts;
    posts = n;
    g_on_step = [w] {
      for (int i = 0; i < posts; ++i) PostMessage(w, WM_USER + 50, 0, 0);
    };
    std::string err = uif_stderr_of([&] { run_loop({}); });
    bool reported = err.find("Processed " + std::to_string(n) +
                             " events after doing macro event.") != std::string::npos;
    EXPECT_EQ(reported, n > 1000) << err;
  }
}

TEST_F(NtLoopTest, QuitMetByTheDrainEndsTheLoopThoughMacrosRemain) {
  // So many steps that a count of 1 can only mean the quit message ended the loop, not that the
  // macros ran out.
  install(1000000, false);
  g_on_step = [] { PostQuitMessage(3); };
  run_loop({});
  EXPECT_EQ(g_macro_steps, 1);
  EXPECT_EQ(g_flushes, 1);
}

TEST_F(NtLoopTest, TrailKeepsInputQueuedUntilPlaybackEnds) {
  HWND w = probe();
  // Pending windows that never paint: one hidden, one destroyed.
  HWND hidden = probe(false);
  HWND gone = probe();
  NtAddPendingPaint(hidden);
  NtAddPendingPaint(gone);
  // Destroyed after being registered, so the pending list holds a dead handle that can never
  // paint; playback must still go on.
  DestroyWindow(gone);
  install(0, true);
  _uif_set_trail_mode(1);
  // The click is injected in step 1 but trail mode lasts until step 3, so the log must read step,
  // step, step, click: held back, yet not lost.
  g_on_step = [w] {
    if (g_trail_steps == 1) win_ui_inject_click(w, 5, 5);
    if (g_trail_steps == 3) _uif_set_trail_mode(0);
    g_log.push_back("step");
  };
  run_loop({});
  // The test takes out the handles it registered, so they do not stay pending for later tests.
  NtRemovePendingPaint(hidden);
  NtRemovePendingPaint(gone);
  EXPECT_EQ(g_trail_steps, 3);
  EXPECT_EQ(g_log, (std::vector<std::string>{"step", "step", "step", "click"}));
}

TEST_F(NtLoopTest, TrailBranchPaintsPendingWindowsAndEndsAtQuit) {
  HWND w = probe();
  NtAddPendingPaint(w);
  install(0, true);
  _uif_set_trail_mode(1);
  // Step 1 leads to a paint but no click. Step 2 invalidates and clicks again, then posts the
  // quit, so the log ends at its "step" with neither showing.
  g_on_step = [w] {
    g_log.push_back("step");
    InvalidateRect(w, nullptr, 1);
    win_ui_inject_click(w, 5, 5);  // dropped while the window awaits its paint
    if (g_trail_steps == 2) PostQuitMessage(0);
  };
  run_loop({});
  NtRemovePendingPaint(w);
  EXPECT_EQ(g_trail_steps, 2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"step", "paint", "step"}));
  EXPECT_EQ(g_flushes, 1);
}

TEST_F(NtLoopTest, TimeoutFiresLaterFromTheLoop) {
  HWND w = probe();
  NtSetTimerWindow(w);
  // Static because the timeout callback captures nothing.
  static uint64_t fired_at;
  fired_at = 0;
  // Read before the timeout is added, so the measured difference cannot come out shorter than the
  // real wait.
  uint64_t start = win_clock_now();
  ASSERT_EQ(NtAddTimeout(
                [](intptr_t data) {
                  fired_at = win_clock_now();
                  g_log.push_back("timeout " + std::to_string(data));
                },
                7, 250),
            1);
  // Idle turns bring nothing: the clock moves on to the timer, whose
  // callback ends the loop.
  win_ui_set_idle_hook([](void*) { g_log.push_back("idle"); }, nullptr);
  g_on_step = [] { PostQuitMessage(0); };
  // Due 50 after the timeout under test, so that one has fired before this one posts the quit
  // message.
  NtAddTimeout([](intptr_t) { g_on_step(); }, 0, 300);
  NtMainLoop();
  // Unhooked before the ASSERT below, which leaves the function at once when it fails and would
  // skip the clean-up.
  win_ui_set_idle_hook(nullptr, nullptr);
  NtSetTimerWindow(nullptr);
  ASSERT_GE(g_log.size(), 2u);
  EXPECT_EQ(g_log[0], "idle");
  EXPECT_EQ(g_log[1], "timeout 7");
  EXPECT_GE(fired_at - start, 250u);
  EXPECT_EQ(NtPendingTimeouts(), 0);
}

TEST_F(NtLoopTest, AcceleratorReachesItsMenuItemUnlessABlockingPopupIsUp) {
  // The main frame with one menu item, and a command of the same id whose
  // shortcut is F5.
  uifComponent* main = component(nullptr, "main", UIF_MAIN);
  NtWidget* mw = record(main, NT_KIND_MAIN_FRAME);
  mw->window = CreateWindowExA(0, "UifFrameClass", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               400, 300, nullptr, nullptr, nullptr, nullptr);
  NtSetMainWidget(mw);
  static uifComponent* commands;
  commands = component(nullptr, "commands", UIF_LAYOUT);
  uifComponent* save = component(commands, "save", UIF_COMMAND);
  uifComponent* bare = component(commands, "bare", UIF_COMMAND);
  NtWidget* sw = record(save);
  sw->window = mw->window;
  record(bare)->window = mw->window;
  uifComponent* item = component(main, "item", UIF_PUSH_BUTTON);
  NtWidget* iw = record(item, NT_KIND_MENU_ITEM);
  iw->window = mw->window;
  // The accelerator sends only a command id, so sharing the command's id is what leads the key
  // press to this item's handler.
  iw->id = sw->id;
  handle(iw, 4, [](NtWidget*, intptr_t, NtEventData*) -> int32_t {
    g_log.push_back("item");
    return 1;
  }, 0);
  NtLoopLinks links{};
  links.commands_device = [] { return commands; };
  links.command_shortcut = [](uifComponent* c, const char** key, int32_t* shift, int32_t* ctrl,
                              int32_t* alt) {
    // Returning 0 leaves the outputs unset and gives "bare" no shortcut, which the build must
    // report by name.
    if (std::string(c->name) != "save") return 0;
    *key = "F5";
    *shift = *ctrl = *alt = 0;
    return 1;
  };
  NtSetLoopLinks(&links);
  uif_set_level("2");
  std::string err = uif_stderr_of([] { EXPECT_EQ(NtBuildAcceleratorTable(), 1); });
  EXPECT_NE(err.find("No shortcut sequence, component bare"), std::string::npos) << err;
  ASSERT_NE(NtGetAcceleratorTable(), nullptr);
  SetFocus(mw->window);

  // A blocking popup up: reported and ignored.
  uifComponent* pop = form("pop", UIF_POPUP);
  NtPushBlockingPopup(NtRecordOf(pop)->window);
  // Focus goes back to the frame after the popup is made, so that the key is delivered where the
  // accelerators apply.
  SetFocus(mw->window);
  err = uif_stderr_of([&] { run_loop({[] { win_driver_key(VK_F5); }}); });
  EXPECT_TRUE(g_log.empty());
  char expect[128];
  // The doubled percent signs make the expected text contain a literal %X. The high word 1 marks
  // an accelerator, so an id of 5 would print as wParam = %X10005.
  std::snprintf(expect, sizeof expect,
                "Accelerator pressed - msg = %%X111, wParam = %%X%x, lParam = %%X0",
                static_cast<unsigned>(MAKEWPARAM(static_cast<WORD>(sw->id), 1)));
  EXPECT_NE(err.find(expect), std::string::npos) << err;
  EXPECT_EQ(NtRemoveBlockingPopup(NtRecordOf(pop)->window), 1);
  // The loop's end destroyed the table: build it again.
  EXPECT_EQ(NtGetAcceleratorTable(), nullptr);
  // Takes off the handler left by the first build before building again, so that one F5 press
  // gives one "item".
  NtRemoveCallback(sw, 46, NtAccelerator_CB, reinterpret_cast<intptr_t>(save));
  NtBuildAcceleratorTable();

  SetFocus(mw->window);
  // F6 has no shortcut here and must add nothing to the log.
  run_loop({[] { win_driver_key(VK_F5); }, [] { win_driver_key(VK_F6); }});
  EXPECT_EQ(g_log, std::vector<std::string>{"item"});
  NtRemoveCallback(sw, 46, NtAccelerator_CB, reinterpret_cast<intptr_t>(save));
}

}  // namespace

namespace {

TEST_F(NtLoopTest, UpdateAllWindowsPaintsTheFrameTreeAndItsOwnedWindows) {
  uifComponent* main = component(nullptr, "main", UIF_MAIN);
  NtWidget* mw = record(main, NT_KIND_MAIN_FRAME);
  mw->window = CreateWindowExA(0, "UifFrameClass", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               400, 300, nullptr, nullptr, nullptr, nullptr);
  NtSetMainWidget(mw);
  HWND inside = CreateWindowExA(0, "NtProbe", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, mw->window,
                                nullptr, nullptr, nullptr);
  // With WS_POPUP the frame becomes the owner, not the parent, so this window and its child are
  // not among the frame's children and must be reached separately.
  HWND owned = CreateWindowExA(0, "NtProbe", "", WS_POPUP | WS_VISIBLE, 10, 10, 80, 80, mw->window,
                               nullptr, nullptr, nullptr);
  HWND owned_child = CreateWindowExA(0, "NtProbe", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, owned,
                                     nullptr, nullptr, nullptr);
  HWND stranger = probe();
  win_driver_pump();
  // Log entries do not name their window: three paints now and one after the pump together show
  // that the unowned probe was the one left out.
  for (HWND w : {inside, owned, owned_child, stranger}) InvalidateRect(w, nullptr, 1);
  g_log.clear();
  EXPECT_EQ(NtUpdateAllWindows(), 1);
  EXPECT_EQ(g_log, std::vector<std::string>(3, "paint"));
  g_log.clear();
  win_driver_pump();
  EXPECT_EQ(g_log, std::vector<std::string>{"paint"});  // the stranger, only now
}

}  // namespace
