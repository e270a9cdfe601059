// Program Manager groups and items against the zelprogman stand-in
// (running, absent, slower than the time-out), the quoted commands, and the
// dialog help texts.
#include "setup/zsprogman.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde.h"
#include "platform/process.h"
#include "platform/tests/standin_support.h"
#include "setup/tests/setup_support.h"
#include "setup/zsboxhook.h"
#include "setup/zsstate.h"

namespace {

class ZsProgman : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    win_dde_set_connect_timeout(3000);
  }
  void TearDown() override {
    for (const PROCESS_INFORMATION& info : started_) {
      // A wait of zero only polls, so a process that has already ended is not killed again. Both
      // handles are closed in either case.
      if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) {
        standin_kill(static_cast<pid_t>(info.dwProcessId));
      }
      CloseHandle(info.hProcess);
      CloseHandle(info.hThread);
    }
    // A null value deletes the variable; left in place, it would be inherited by the process the
    // next test starts.
    SetEnvironmentVariableA("ZEL_PROGMAN_MODE", nullptr);
    SetEnvironmentVariableA("ZEL_PROGMAN_DELAY_MS", nullptr);
    SetupTest::TearDown();
  }
  // Starts the stand-in and waits until its service is registered.
  void start_progman(const char* mode = "") {
    // Has to come before CreateProcessA, because the child gets its copy of the environment when
    // it is created.
    SetEnvironmentVariableA("ZEL_PROGMAN_MODE", mode);
    std::string line;
    // With no application name passed, CreateProcessA takes the program from the command line, so
    // a path with blanks must be quoted. The call also needs a writable buffer, hence line.data().
    win_append_quoted_argument(&line, ZEL_PROGMAN);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                               &startup, &info));
    // Recorded before the wait, so that TearDown also ends a process that never reports in.
    started_.push_back(info);
    const std::string log = standin_record_path("progman/progman.log");
    // In "no_dde" mode the wait is for the "start" line, which only shows that the process runs;
    // in the other modes it is for "ready".
    const std::string wanted = std::string(mode) == "no_dde" ? "start\t" : "ready";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool up = false;
    while (!up && std::chrono::steady_clock::now() < until) {
      for (const std::string& line : standin_read_lines(log)) up |= line.rfind(wanted, 0) == 0;
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(up);
  }
  // The commands recorded so far (start and exit lines left out).
  static std::vector<std::string> commands() {
    std::vector<std::string> out;
    for (const std::string& line : standin_read_lines(standin_record_path("progman/progman.log"))) {
      if (line.rfind("start\t", 0) != 0 && line.rfind("exit\t", 0) != 0 && line != "ready") {
        out.push_back(line);
      }
    }
    return out;
  }
  // The slash of the group name VO/Zeverur cannot stand in a directory name, so it appears
  // percent-encoded as %2F.
  static std::string group_dir() { return standin_record_path("progman/groups/VO%2FZeverur"); }
  // Writes the load point to actions[0] whatever was added, so it needs a state without actions; a
  // second use in one test must follow zs_init_state.
  void first_action(int type, const char* loadpoint) {
    zs_add_action(type, 0);
    snprintf(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, "%s", loadpoint);
  }
  // Follows the links by their address up to the null one, so the first entry and later ones are
  // appended alike. The list keeps the order of the calls, which is the order in which the AddItem
  // commands are expected.
  static void add_entry(const char* cmd) {
    ConfigEntry* entry = static_cast<ConfigEntry*>(getmem(sizeof(ConfigEntry)));
    snprintf(entry->name, sizeof entry->name, "%s", cmd);
    snprintf(entry->cmd, sizeof entry->cmd, "%s", cmd);
    ConfigEntry** at = &zs_get_state()->configs;
    while (*at != nullptr) at = &(*at)->next;
    *at = entry;
  }
  std::vector<PROCESS_INFORMATION> started_;
};

// Blanks, commas, parentheses and the characters & | % pass unchanged inside the quotes. An
// argument holding a quote or a line break makes zs_progman_command return 0.
TEST_F(ZsProgman, CommandsQuoteEveryArgument) {
  struct Case {
    const char* op;
    std::vector<const char*> args;
    const char* text;  // nullptr: refused
  } cases[] = {
      {"CreateGroup", {"VO/Zeverur"}, "[CreateGroup(\"VO/Zeverur\")]"},
      {"AddItem", {"C:\\a b,c)d\\bin\\zelv", "zelv", "C:\\a b,c)d\\install\\nt\\qx.ico"},
       "[AddItem(\"C:\\a b,c)d\\bin\\zelv\",\"zelv\",\"C:\\a b,c)d\\install\\nt\\qx.ico\")]"},
      {"DeleteItem", {"a&b|c%d"}, "[DeleteItem(\"a&b|c%d\")]"},
      {"AddItem", {"C:\\say \"x\"", "n", "i"}, nullptr},
      {"CreateGroup", {"two\nlines"}, nullptr},
  };
  for (const Case& t : cases) {
    std::string text;
    EXPECT_EQ(zs_progman_command(t.op, t.args.data(), static_cast<int>(t.args.size()), &text),
              t.text != nullptr)
        << t.op;
    // The text is new for each case, so a refused command must leave it empty and not half built.
    EXPECT_EQ(text, t.text != nullptr ? t.text : "") << t.op;
  }
}

TEST_F(ZsProgman, EntryLevelItemsOnePerEntry) {
  start_progman();
  // Blanks, commas, parentheses and quotes in the load point would split or end an argument if the
  // command did not quote it.
  const std::string lp = "C:\\VO (50%) & co, 'x'";
  first_action(50, lp.c_str());
  add_entry("zelmn");
  add_entry("zelmn_b");
  EXPECT_EQ(zs_add_progman_items(50), 1);
  const std::string icon = lp + "\\install\\nt\\qx.ico";
  const std::vector<std::string> expected = {
      "CreateGroup\tVO/Zeverur", "ShowGroup\tVO/Zeverur\t1",
      "AddItem\t" + lp + "\\bin\\zelmn\tzelmn\t" + icon,
      "AddItem\t" + lp + "\\bin\\zelmn_b\tzelmn_b\t" + icon};
  EXPECT_EQ(commands(), expected);
  EXPECT_EQ(names_in(group_dir()), (std::vector<std::string>{"zelmn.item", "zelmn_b.item"}));
  EXPECT_EQ(read_native(group_dir() + "/zelmn.item"),
            "command=" + lp + "\\bin\\zelmn\nname=zelmn\nicon=" + icon + "\n");
}

TEST_F(ZsProgman, GroupWithoutEntriesAndTheCourseItem) {
  start_progman();
  first_action(50, "C:\\mn");
  // Type 50 makes one item per configuration entry, so without entries the group is created but
  // stays empty, and the call still succeeds.
  EXPECT_EQ(zs_add_progman_items(50), 1);
  EXPECT_TRUE(std::filesystem::is_directory(group_dir()));
  EXPECT_TRUE(names_in(group_dir()).empty());
  // Empties the action list, so that first_action writes to the new type 57 action. That type
  // needs no entries: its one item is built from the load point alone.
  zs_init_state();
  first_action(57, "C:\\cbt");
  EXPECT_EQ(zs_add_progman_items(57), 1);
  EXPECT_EQ(names_in(group_dir()), std::vector<std::string>{"QX%2FCBT.item"});
  // Only the last command is compared, because the log still holds those of the first run.
  EXPECT_EQ(commands().back(), "AddItem\tC:\\cbt\\qx_cbt\\cbt.bat\tQX/CBT\tC:\\cbt\\install\\nt\\qx.ico");
}

// A load point that makes the command longer than 127 characters is sent
// whole; one holding a quote sends nothing and stops the items.
TEST_F(ZsProgman, LongCommandsWholeQuotesRefused) {
  start_progman();
  // The load point has 3 + 200 = 203 characters and occurs twice in the AddItem command, once for
  // the program and once for the icon, which makes more than 406.
  const std::string lp = "C:\\" + std::string(200, 'L');
  first_action(50, lp.c_str());
  add_entry("zelmn");
  EXPECT_EQ(zs_add_progman_items(50), 1);
  EXPECT_EQ(commands().back(), "AddItem\t" + lp + "\\bin\\zelmn\tzelmn\t" + lp + "\\install\\nt\\qx.ico");
  const size_t before = commands().size();
  // The single calls need an open DDE session, so the test brackets them with zs_dde_init and
  // zs_dde_uninit, which it does not do around zs_add_progman_items.
  EXPECT_EQ(zs_dde_init(), 1);
  EXPECT_EQ(zs_progman_add_item("C:\\a\"b", "x", "y"), 0);
  EXPECT_EQ(zs_progman_create_group("G\"H"), 0);
  EXPECT_EQ(zs_progman_show_group("G\"H", 1), 0);
  zs_dde_uninit();
  // An unchanged count shows that the three calls were refused before anything was sent.
  EXPECT_EQ(commands().size(), before);
}

TEST_F(ZsProgman, AbsentOrSlowProgramManager) {
  first_action(50, "C:\\mn");
  add_entry("zelmn");
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(zs_add_progman_items(50), 0);  // nothing serves PROGMAN
  start_progman("no_dde");
  EXPECT_EQ(zs_add_progman_items(50), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
  standin_kill(static_cast<pid_t>(started_.back().dwProcessId));
  // A delay of 1500 ms is longer than the 1000 ms a command is given, so the connection succeeds
  // and the first command then times out.
  SetEnvironmentVariableA("ZEL_PROGMAN_DELAY_MS", "1500");
  start_progman("slow");
  begin = std::chrono::steady_clock::now();
  EXPECT_EQ(zs_add_progman_items(50), 0);
  // The first command timed out after 1000 ms; nothing else was sent.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1500));
  // 1000 + 700 = 1700 ms after the start, a command delayed by 1500 ms has had time to reach the
  // log, and so would a second one sent right behind it.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(commands(), std::vector<std::string>{"CreateGroup\tVO/Zeverur"});
}

TEST_F(ZsProgman, RefusedCommandFails) {
  start_progman();
  EXPECT_EQ(zs_dde_init(), 1);
  EXPECT_EQ(zs_progman_show_group("nothing", 1), 0);  // no such group
  EXPECT_EQ(zs_progman_exec("[CreateGroup(\"a\""), 0);
  EXPECT_EQ(zs_progman_create_group("a"), 1);
  EXPECT_EQ(zs_progman_delete_group("a"), 1);
  zs_dde_uninit();
  const std::vector<std::string> expected = {"ShowGroup\tnothing\t1\tREFUSED", "bad\t[CreateGroup(\"a\"",
                                             "CreateGroup\ta", "DeleteGroup\ta"};
  EXPECT_EQ(commands(), expected);
}

TEST_F(ZsProgman, HelpTextsFromTheCatalogue) {
  const ZelWchar* text = nullptr;
  ASSERT_EQ(zs_help_text("result", &text), 1);
  EXPECT_EQ(narrow(text), msg(18601) + "\n" + msg(18602) + "\n");
  const ZelWchar* again = nullptr;
  ASSERT_EQ(zs_help_text("result", &again), 1);
  EXPECT_EQ(again, text);  // built once
  EXPECT_EQ(zs_help_text("nosuch", &text), 0);
  std::vector<ZsShownBox> boxes;
  zs_box_test_record(&boxes);
  zs_set_prodname("zelpdm");
  testing::internal::CaptureStdout();
  EXPECT_EQ(zs_showhelp(), 1);
  zs_set_prodname("zelvantel");
  zs_set_help_dialog("path");
  EXPECT_EQ(zs_showhelp(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  // The recorder holds a pointer to the local vector, so it is detached before that goes out of
  // scope.
  zs_box_test_record(nullptr);
  // Two calls of zs_showhelp give only one box, with text 1001; texts 18001 and 18002 are looked
  // for on standard output instead.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, msg(1001));
  EXPECT_NE(out.find(msg(18001) + "\n" + msg(18002) + "\n"), std::string::npos);
}

}  // namespace
