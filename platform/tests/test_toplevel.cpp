// Published top-level windows: look-ups by class and title, show commands,
// records of ended processes, and the wait for input idle.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/toplevel.h"
#include "standin_support.h"
#include "temp_root.h"

namespace {

// Publishes window records and checks how this process and forked ones find, show, remove and wait
// on them. The records are files in "<root>/windows", so tests can also count, damage or rename
// them directly. Children from fork_child stand for other programs; their pids stay in children_
// until a test reaps them or TearDown kills them. Where parent and child must take turns, Gate
// pipes set the order: the child reports that it has published, the parent acts, then closing a
// pipe lets the child check the result.
class TopLevelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Only a child not yet reaped is still ours to kill: a reaped one's pid
    // may already be another process's.
    for (pid_t pid : children_) {
      // With WNOHANG, waitpid answers 0 only for a child that still runs. The child's pid means
      // this very call has reaped it, and -1 means it is no longer ours, so both skip the kill.
      if (waitpid(pid, nullptr, WNOHANG) != 0) continue;
      kill(pid, SIGKILL);
      // Waits for the killed child to be gone before the members, root_ among them, are destroyed.
      waitpid(pid, nullptr, 0);
    }
    // Runs even after a failed ASSERT has left the test early, so an injected fault does not reach
    // the next test.
    win_fault_reset();
  }

  // Forks a child that runs `body` and exits with its answer.
  pid_t fork_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    // _exit skips the exit handlers and stdio buffers copied from the parent, so the child neither
    // continues the test run nor prints pending output a second time.
    if (pid == 0) _exit(body());
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that gives back a pid. A failed fork returns -1 and is not stored; kill(-1) would reach far
    // beyond this test.
    EXPECT_GT(pid, 0);
    if (pid > 0) children_.push_back(pid);
    return pid;
  }

  // The names in "<root>/windows" that do not begin with '.'.
  std::vector<std::string> record_names() const {
    std::vector<std::string> names;
    // With an error code a missing directory yields an empty loop instead of an exception.
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(root_.root() + "/windows", ignored)) {
      const std::string name = entry.path().filename().string();
      // Leaves out ".lock" and other dot files, so that the counts in the tests are counts of
      // records.
      if (name[0] != '.') names.push_back(name);
    }
    return names;
  }

  TempPlatformRoot root_;
  std::vector<pid_t> children_;
};

// A pipe whose write end the parent keeps: the child reads until it closes.
struct Gate {
  // -1 marks an end that is already closed. The destructor skips it, since a second close could
  // hit a descriptor number that has been given out again.
  int fds[2] = {-1, -1};
  Gate() { EXPECT_EQ(pipe(fds), 0); }
  ~Gate() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  // A copy would close the same two descriptors once more.
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  // The child must drop its inherited write end first. While it held one itself, its read in
  // wait_closed would never see the end of the pipe.
  void open_in_child() {
    close(fds[1]);
    fds[1] = -1;
  }
  void wait_closed() const {
    char byte = 0;
    // Bytes are discarded; the loop ends when read answers 0, which needs every write end closed,
    // or on an error.
    while (read(fds[0], &byte, 1) > 0) {
    }
  }
  void release() {
    close(fds[1]);
    fds[1] = -1;
  }
};

TEST_F(TopLevelTest, FindsByClassIgnoringCaseAndExactTitle) {
  HWND main_window = win_publish_window("AfxFrameOrView40", "Netscape", 1);
  HWND hidden = win_publish_window("NetscapeHiddenFrame", "Netscape's Hidden Frame", 0);
  ASSERT_NE(main_window, nullptr);
  ASSERT_NE(hidden, nullptr);
  EXPECT_NE(main_window, hidden);

  struct Case {
    const char* class_name;
    const char* title;
    HWND expected;
  };
  // A null pointer leaves that field out of the match, while "" is compared like any other text:
  // {nullptr, nullptr} finds the window published first, {"", nullptr} finds none. Both given
  // fields must fit the same record, and "Afx" shows that a prefix is not enough.
  const Case cases[] = {
      {"AfxFrameOrView40", "Netscape", main_window},
      {"afxframeorview40", nullptr, main_window},
      {nullptr, "Netscape's Hidden Frame", hidden},
      {"NETSCAPEHIDDENFRAME", nullptr, hidden},
      {nullptr, nullptr, main_window},
      {nullptr, "netscape", nullptr},
      {"NetscapeHiddenFrame", "Netscape", nullptr},
      {"Afx", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindWindowA(c.class_name, c.title), c.expected)
        << (c.class_name ? c.class_name : "NULL") << " / " << (c.title ? c.title : "NULL");
  }
  EXPECT_TRUE(IsWindow(main_window));
  EXPECT_TRUE(IsWindowVisible(main_window));
  EXPECT_FALSE(IsWindowVisible(hidden));
  DWORD owner = 0;
  EXPECT_EQ(GetWindowThreadProcessId(hidden, &owner), GetCurrentProcessId());
  EXPECT_EQ(owner, GetCurrentProcessId());

  ASSERT_TRUE(win_unpublish_window(main_window));
  EXPECT_FALSE(IsWindow(main_window));
  // With the first record gone, the same open look-up moves on to the hidden window, so visibility
  // plays no part in it.
  EXPECT_EQ(FindWindowA(nullptr, nullptr), hidden);
  EXPECT_FALSE(win_unpublish_window(main_window));
}

TEST_F(TopLevelTest, ShowWindowAnswersThePreviousVisibilityAndRecordsTheCommand) {
  HWND window = win_publish_window("AfxFrameOrView40", "Netscape", 1);
  ASSERT_NE(window, nullptr);
  int count = -1;
  // Before any command the answer is -1, and count is overwritten with 0 rather than left at its
  // starting -1.
  EXPECT_EQ(win_window_last_show(window, &count), -1);
  EXPECT_EQ(count, 0);

  struct Step {
    int command;
    BOOL was_visible;
  };
  // Each was_visible follows from the row before it. The first SW_HIDE answers 1 and hides the
  // window, the second answers 0, and so does SW_SHOWNOACTIVATE, which makes it visible again. A
  // minimized window counts as visible.
  const Step steps[] = {
      {SW_SHOWMINIMIZED, 1},   {SW_HIDE, 1},    {SW_HIDE, 0},
      {SW_SHOWNOACTIVATE, 0},  {SW_RESTORE, 1}, {SW_MINIMIZE, 1},
      {SW_SHOWMINNOACTIVE, 1},
  };
  int done = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(ShowWindow(window, s.command) != 0, s.was_visible != 0) << "command " << s.command;
    done++;
    EXPECT_EQ(win_window_last_show(window, &count), s.command);
    // Commands are counted even when they change nothing, as the repeated SW_HIDE does; the last
    // row brings the count to 7.
    EXPECT_EQ(count, done);
    EXPECT_EQ(IsWindowVisible(window) != 0, s.command != SW_HIDE) << "command " << s.command;
  }
  // The record keeps its class and title through the rewrites.
  EXPECT_EQ(FindWindowA("AfxFrameOrView40", "Netscape"), window);
}

TEST_F(TopLevelTest, HandlesOfNoWindowAreRefusedEverywhere) {
  HWND published = win_publish_window("Kept", "Kept", 1);
  ASSERT_NE(published, nullptr);
  HWND removed = win_publish_window("Gone", "Gone", 1);
  ASSERT_TRUE(win_unpublish_window(removed));
  // A record that is no longer of the written form (cut short).
  HWND damaged = win_publish_window("Damaged", "Damaged", 1);
  ASSERT_NE(damaged, nullptr);
  bool cut = false;
  // The test does not know which file belongs to the handle, so it finds the record by its first
  // line and cuts it off in the middle of the title field.
  for (const std::string& name : record_names()) {
    const std::string path = root_.root() + "/windows/" + name;
    if (standin_read_lines(path).at(0) == "class=Damaged") {
      std::ofstream(path, std::ios::trunc) << "class=Damaged\ntit";
      cut = true;
    }
  }
  ASSERT_TRUE(cut);

  // Covers null, small numbers, all bits set, a handle that was valid until its window was
  // removed, and one whose record can no longer be read.
  const HWND bad[] = {nullptr,
                      reinterpret_cast<HWND>(1),
                      reinterpret_cast<HWND>(0xFFF),
                      reinterpret_cast<HWND>(~uintptr_t{0}),
                      removed,
                      damaged};
  for (HWND window : bad) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    // Starting from 7 shows that the refused call itself stores 0; the same holds for owner below.
    int count = 7;
    EXPECT_EQ(win_window_last_show(window, &count), -1);
    EXPECT_EQ(count, 0);
    DWORD owner = 7;
    EXPECT_EQ(GetWindowThreadProcessId(window, &owner), 0u);
    EXPECT_EQ(owner, 0u);
  }
  EXPECT_EQ(FindWindowA("Damaged", nullptr), nullptr);
  EXPECT_EQ(FindWindowA(nullptr, nullptr), published);
  EXPECT_FALSE(win_unpublish_window(nullptr));
}

TEST_F(TopLevelTest, PublishRefusesBadTextsAndLeavesNothingWhenTheWriteFails) {
  struct Case {
    const char* class_name;
    const char* title;
  };
  // A record holds one field to a line, as the cut record in the test above shows, so a line break
  // inside a text would spill into the next field.
  const Case cases[] = {{nullptr, "t"}, {"a\nb", "t"}, {"c", "two\nlines"}, {"c", "cr\r"}};
  for (const Case& c : cases) EXPECT_EQ(win_publish_window(c.class_name, c.title, 1), nullptr);

  win_fault_set(WinFaultKind::write, 1);
  EXPECT_EQ(win_publish_window("AfxFrameOrView40", "Netscape", 1), nullptr);
  win_fault_reset();
  EXPECT_TRUE(record_names().empty());
  // This second listing includes the dot files that record_names leaves out, where a temporary
  // file could hide.
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(root_.root() + "/windows", ignored)) {
    EXPECT_EQ(entry.path().filename().string(), ".lock");  // no temporary file left
  }

  // A NULL title is an empty one.
  HWND untitled = win_publish_window("Plain", nullptr, 0);
  ASSERT_NE(untitled, nullptr);
  EXPECT_EQ(FindWindowA("plain", ""), untitled);
}

TEST_F(TopLevelTest, WindowsOfAnotherProcessCanBeFoundAndShown) {
  // The child sends a byte on ready once its window exists, then blocks on gate until the parent
  // has issued its commands. Without the two steps either side could look too early.
  Gate gate;
  Gate ready;
  const pid_t child = fork_child([&] {
    gate.open_in_child();
    HWND window = win_publish_window("NetscapeHiddenFrame", "Netscape's Hidden Frame", 0);
    if (window == nullptr || write(ready.fds[1], "1", 1) != 1) return 2;
    gate.wait_closed();
    int count = 0;
    // The parent sends SW_SHOWMINIMIZED and then SW_HIDE, so the owner must see SW_HIDE as the
    // last of 2 commands. Exit code 1 means it saw something else, 2 that it never got as far as
    // waiting.
    return win_window_last_show(window, &count) == SW_HIDE && count == 2 ? 0 : 1;
  });
  char byte = 0;
  ASSERT_EQ(read(ready.fds[0], &byte, 1), 1);

  HWND window = FindWindowA("netscapehiddenframe", nullptr);
  ASSERT_NE(window, nullptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  EXPECT_EQ(owner, static_cast<DWORD>(child));
  // The answers are the earlier visibility, not success: the window was published hidden, and this
  // command makes it visible for the next one to report.
  EXPECT_FALSE(ShowWindow(window, SW_SHOWMINIMIZED));
  EXPECT_TRUE(ShowWindow(window, SW_HIDE));
  // The owner alone removes its windows.
  EXPECT_FALSE(win_unpublish_window(window));

  gate.release();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  children_.clear();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(TopLevelTest, RecordsOfAnEndedProcessAreIgnoredAndRemoved) {
  HWND mine = win_publish_window("AfxFrameOrView40", "Mine", 1);
  ASSERT_NE(mine, nullptr);
  const pid_t child = fork_child([] {
    const bool ok = win_publish_window("AfxFrameOrView40", "Netscape", 1) != nullptr &&
                    win_publish_window("NetscapeHiddenFrame", "Hidden", 0) != nullptr &&
                    win_set_input_idle();
    return ok ? 0 : 1;
  });
  // Once the child has ended it is a zombie until reaped: ended all the same.
  ASSERT_TRUE(standin_wait_gone(child));
  EXPECT_EQ(record_names().size(), 4u);  // two windows, the idle mark and ours

  // The look-ups themselves do the cleaning: four records exist before them and only our own
  // after.
  EXPECT_EQ(FindWindowA(nullptr, "Netscape"), nullptr);
  EXPECT_EQ(FindWindowA("NetscapeHiddenFrame", nullptr), nullptr);
  EXPECT_EQ(FindWindowA("afxframeorview40", nullptr), mine);
  const std::vector<std::string> left = record_names();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(std::to_string(getpid()) + ".", 0), 0u) << left[0];

  // The child is reaped only now, so its records were dropped while its pid still existed as a
  // zombie.
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  children_.clear();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(TopLevelTest, RecordsLeftUnderAPidThatAnotherProcessNowHasAreStale) {
  // What a killed process left (a window and its idle mark), put under the
  // pid of a live process that published nothing, as when pids come round
  // again or after a reboot.
  const pid_t ended = fork_child([] {
    const bool ok = win_publish_window("AfxFrameOrView40", "Netscape", 1) != nullptr &&
                    win_set_input_idle();
    return ok ? 0 : 1;
  });
  ASSERT_TRUE(standin_wait_gone(ended));
  // The first child has not been reaped, so its pid is still taken and this one is sure to get
  // another.
  const pid_t live = fork_child([] {
    pause();
    return 0;
  });
  const std::string dir = root_.root() + "/windows/";
  const std::string from = std::to_string(ended) + ".";
  for (const std::string& name : record_names()) {
    ASSERT_EQ(name.rfind(from, 0), 0u) << name;
    // Only the pid in front changes, say "4711.x" to "4800.x"; the content stays as the ended
    // process wrote it. Checking that the pid is alive is therefore not enough to accept a record.
    std::filesystem::rename(dir + name,
                            dir + std::to_string(live) + "." + name.substr(from.size()));
  }
  ASSERT_EQ(record_names().size(), 2u);

  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, 0, static_cast<DWORD>(live));
  ASSERT_NE(process, nullptr);
  // The renamed idle mark must not count for the live process, so the wait runs its full 200 ms.
  EXPECT_EQ(WaitForInputIdle(process, 200), WAIT_TIMEOUT);
  EXPECT_EQ(FindWindowA("AfxFrameOrView40", nullptr), nullptr);
  EXPECT_TRUE(record_names().empty());
  CloseHandle(process);
}

TEST_F(TopLevelTest, WaitForInputIdleOutcomes) {
  struct Case {
    const char* name;
    std::function<int()> body;
    DWORD timeout;
    DWORD expected;
  };
  // The limits of 10000 ms lie far above the 100 and 50 ms delays, so those two cases end by the
  // mark or by the child's exit and not by the clock.
  const Case cases[] = {
      {"ready after a while",
       [] {
         usleep(100 * 1000);
         win_set_input_idle();
         pause();
         return 0;
       },
       10000, 0},
      {"never ready",
       [] {
         pause();
         return 0;
       },
       200, WAIT_TIMEOUT},
      {"ends first",
       [] {
         usleep(50 * 1000);
         return 0;
       },
       10000, WAIT_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork_child(c.body);
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, 0, static_cast<DWORD>(child));
    ASSERT_NE(process, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForInputIdle(process, c.timeout), c.expected);
    const auto waited = std::chrono::steady_clock::now() - start;
    if (c.expected == WAIT_TIMEOUT) {
      EXPECT_GE(waited, std::chrono::milliseconds(c.timeout));
    }
    CloseHandle(process);
  }

  // Handles that are no process.
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  // The pipe end is a valid handle of the wrong kind, unlike the null one on the next line.
  EXPECT_EQ(WaitForInputIdle(read_end, 100), WAIT_FAILED);
  EXPECT_EQ(WaitForInputIdle(nullptr, 100), WAIT_FAILED);
  CloseHandle(read_end);
  CloseHandle(write_end);
}

TEST_F(TopLevelTest, LookUpsWithoutAWindowsDirectoryFindNothing) {
  // Nothing was published under this root: nothing is found and nothing made.
  EXPECT_EQ(FindWindowA(nullptr, nullptr), nullptr);
  EXPECT_FALSE(std::filesystem::exists(root_.root() + "/windows"));
}

}  // namespace
