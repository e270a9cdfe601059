// Published windows: a second process finds and hides our frame, waits for
// our loop to be ready for input; a failed publish leaves the window working.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "run_program.h"
#include "ui_support.h"

namespace {

using UiPublishTest = UiTest;

constexpr const char* kTitle = "Zel frame";

// Blocks until the peer exits, so our message loop does not run meanwhile. In these tests 0 means
// done, 3 that no such window was found and 2 that the wait for idle ran out.
int peer(const std::vector<std::string>& args) {
  std::vector<std::string> all = {ZEL_UI_PEER};
  all.insert(all.end(), args.begin(), args.end());
  return run_program(all);
}

// Table handles have their low 12 bits zero, so any bit set there marks a handle that was
// published.
bool published_form(HWND hwnd) { return (reinterpret_cast<uintptr_t>(hwnd) & 0xFFF) != 0; }

void quit_when_idle(void*) { PostQuitMessage(0); }

// The hook posts WM_QUIT when the loop goes idle, and GetMessageA then returns 0. Whatever was
// waiting is therefore handled before this returns.
void run_until_idle() {
  win_ui_set_idle_hook(quit_when_idle, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
}

TEST_F(UiPublishTest, ASecondProcessFindsAndHidesOurFrame) {
  const HWND frame = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200}, kTitle);
  const HWND plain = top(WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, "no caption");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(published_form(frame));
  EXPECT_FALSE(published_form(plain));
  // The class name is deliberately not in its registered spelling: class names match without
  // regard to case.
  EXPECT_EQ(FindWindowA("zellogclass", kTitle), frame);  // our own, through the hook
  EXPECT_EQ(peer({"find", kClass, "no caption"}), 3);

  // A title set later is what the other process finds.
  SetWindowTextA(frame, "Renamed");
  EXPECT_EQ(peer({"find", kClass, kTitle}), 3);
  SetWindowTextA(frame, kTitle);

  ui_log().clear();
  ASSERT_EQ(peer({"hide", kClass, kTitle}), 0);
  EXPECT_TRUE(IsWindowVisible(frame));  // not before the next idle
  // The peer's hide is a request that our own loop carries out, so the window changes state in
  // here.
  run_until_idle();
  EXPECT_FALSE(IsWindowVisible(frame));
  bool told = false;
  // WM_SHOWWINDOW with a wParam of 0 announces hiding: the window procedure hears of the peer's
  // hide as it would of a local one.
  for (const Logged& l : ui_log()) {
    told = told || (l.hwnd == frame && l.message == WM_SHOWWINDOW && l.wparam == 0);
  }
  EXPECT_TRUE(told);
  // Shown again here: the other process sees it.
  ShowWindow(frame, SW_SHOW);
  EXPECT_EQ(peer({"hide", kClass, kTitle}), 0);
  DestroyWindow(frame);
  EXPECT_EQ(peer({"find", kClass, kTitle}), 3);
}

TEST_F(UiPublishTest, WaitForInputIdleReturnsOnceOurLoopWaits) {
  const HWND frame = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200}, kTitle);
  ASSERT_NE(frame, nullptr);
  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(peer({"idle", pid, "50"}), 2);  // no loop has waited yet

  // The peer waits while our loop runs; the idle hook waits for the peer.
  std::vector<std::string> args = {ZEL_UI_PEER, "idle", pid, "10000"};
  // The pointers lead into the strings of args, so args must stay unchanged until the spawn. The
  // list has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // Spawned directly because peer() would wait for the exit, and the loop the child is waiting for
  // would never start.
  ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  // Static because the hook is a lambda without captures. The starting -1 does not count as a
  // normal exit, so a waitpid that fails also fails the test.
  static int status;
  static pid_t waited_for;
  waited_for = child;
  status = -1;
  win_ui_set_idle_hook(
      [](void*) {
        // Blocks the loop until the peer has exited, so our process must already count as idle
        // when the hook is called. Otherwise the peer would sit out its limit and not answer 0.
        waitpid(waited_for, &status, 0);
        PostQuitMessage(0);
      },
      nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(UiPublishTest, AnotherProgramsLoopWakesForOurShowCommand) {
  // The owner runs on the real clock: its loop waits on its only timer (10 s)
  // and must be woken by our hide, not by the timer.
  std::vector<std::string> args = {ZEL_UI_OWNER, "Owner frame"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; e++) {
    // The 12 characters compared include the equals sign, so a variable whose name merely starts
    // the same way is kept. Without this one the owner runs on the real clock.
    if (strncmp(*e, "ZEL_UI_TEST=", 12) != 0) env_text.emplace_back(*e);
  }
  std::vector<char*> env;
  // Pointers are taken in a second pass, after env_text has stopped growing: growth can move the
  // strings and leave earlier pointers dangling.
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), env.data()), 0);
  const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, 0, static_cast<DWORD>(child));
  ASSERT_NE(process, nullptr);
  // Must come before the search: once the owner's loop waits for input, its frame has been made
  // and can be found.
  EXPECT_EQ(WaitForInputIdle(process, 10000), 0u);
  const HWND frame = FindWindowA("zelownerframe", "Owner frame");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(IsWindowVisible(frame));
  DWORD owner_pid = 0;
  GetWindowThreadProcessId(frame, &owner_pid);
  EXPECT_EQ(owner_pid, static_cast<DWORD>(child));
  // EnumWindows: ours first, then the other program's.
  const HWND ours = top(WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, "ours");
  std::vector<HWND> seen;
  // The callback cannot capture, so the vector's address travels in the data argument. Returning 1
  // keeps the enumeration going.
  EnumWindows(
      [](HWND hwnd, intptr_t data) {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
        return BOOL{1};
      },
      reinterpret_cast<intptr_t>(&seen));
  // An exact count, so a window left over from elsewhere would fail the test too.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], ours);
  EXPECT_EQ(seen[1], frame);
  // ShowWindow answers whether the window was visible before, hence true for a hide that works.
  EXPECT_TRUE(ShowWindow(frame, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(frame));
  int status = -1;
  // Returns when the owner has exited, so the search below cannot meet a frame that is still
  // closing.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  CloseHandle(process);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A null title matches any title, so this looks for the class alone.
  EXPECT_EQ(FindWindowA("ZelOwnerFrame", nullptr), nullptr);  // gone with its owner
}

TEST_F(UiPublishTest, AFailedPublishLeavesTheWindowWorking) {
  // The fault is in force just while the window is created. It is cleared before the checks, since
  // the peer inherits our environment and would otherwise run with the fault as well.
  setenv("ZEL_FAULT", "write:1", 1);
  win_fault_reset();
  const HWND frame = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 300, 200}, kTitle);
  unsetenv("ZEL_FAULT");
  win_fault_reset();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(published_form(frame));
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_TRUE(IsWindowVisible(frame));
  // The window is still found within its own process, while the peer below answers 3 because no
  // record of it was published.
  EXPECT_EQ(FindWindowA(kClass, kTitle), frame);
  EXPECT_EQ(peer({"find", kClass, kTitle}), 3);
  ui_log().clear();
  EXPECT_FALSE(ShowWindow(frame, SW_HIDE) == 0);
  EXPECT_FALSE(IsWindowVisible(frame));
  EXPECT_EQ(SendMessageA(frame, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(strlen(kTitle)));
  EXPECT_TRUE(DestroyWindow(frame));
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(UiPublishTest, ZelUiWinverSetsTheVersionAndABadOneIsReported) {
  const std::string out = root_.root() + "/version.out";
  const std::string err = root_.root() + "/version.err";
  struct Case {
    const char* value;
    bool set;
  };
  const Case cases[] = {{"3.51", true}, {"4.0", true}, {"3.5.1", false}, {"", false}};
  for (const Case& c : cases) {
    setenv("ZEL_UI_WINVER", c.value, 1);
    // The variable reaches the peer through the inherited environment. Exit code 0 is required for
    // the bad values too: they are reported on stderr but do not stop the program.
    ASSERT_EQ(run_program({ZEL_UI_PEER, "version"}, nullptr, out.c_str(), err.c_str()), 0);
    if (c.set) {
      EXPECT_EQ(file_text(out), std::string(c.value) + "\n");
      EXPECT_EQ(file_text(err), "");
    } else {
      EXPECT_NE(file_text(err).find("ZEL_UI_WINVER: \"" + std::string(c.value) + "\""),
                std::string::npos)
          << file_text(err);
    }
  }
  unsetenv("ZEL_UI_WINVER");
}

TEST_F(UiPublishTest, EnumWindowsListsOursInZOrder) {
  const HWND a = top(WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, "a");
  const HWND b = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 10, 10}, "b");
  std::vector<HWND> seen;
  EnumWindows(
      [](HWND hwnd, intptr_t data) {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
        return BOOL{1};
      },
      reinterpret_cast<intptr_t>(&seen));
  ASSERT_GE(seen.size(), 2u);
  // b was created last and so stands on top. It has a caption and is therefore published as well,
  // which is how it could turn up twice; a has none.
  EXPECT_EQ(seen[0], b);
  EXPECT_EQ(seen[1], a);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), b), 1);  // its record is not listed again
}

}  // namespace
