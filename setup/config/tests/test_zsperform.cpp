// The perform step: the whole run's result, the result text, the
// post-install script run through the built interpreter from a load point
// with blanks and operators, a copy that fails, and the end-of-run list.
#include "setup/config/zsperform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/cmdquote.h"
#include "setup/tests/cd_support.h"
#include "setup/zsboxhook.h"
#include "setup/zsperm.h"
#include "setup/zspriv.h"
#include "setup/zstables.h"

#include <signal.h>
#include <unistd.h>

#include "platform/process.h"

namespace {

class ZsPerform : public CdTest {
 protected:
  void SetUp() override {
    CdTest::SetUp();
    char comspec[1024];
    ASSERT_TRUE(win_from_native_path(ZEL_ZELCMD, comspec, sizeof comspec));
    SetEnvironmentVariableA("COMSPEC", comspec);
    zs_box_test_record(&boxes_);
  }
  void TearDown() override {
    zs_box_test_record(nullptr);
    SetEnvironmentVariableA("COMSPEC", nullptr);
    SetEnvironmentVariableA("ZT_RC", nullptr);
    CdTest::TearDown();
  }
  SetupAction* action(int type, const char* loadpoint) {
    zs_add_action(type, 0);
    SetupState* state = zs_get_state();
    SetupAction* a = &state->actions[XAR_COUNT(&state->actions) - 1];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, loadpoint);
    return a;
  }
  // A post-install script that records the three variables and how often
  // it ran, and ends with %ZT_RC%.
  void put_postinst(const std::string& native_lp) {
    char child[1024];
    ASSERT_TRUE(win_from_native_path(ZEL_TEST_CHILD, child, sizeof child));
    std::string run;
    bat_append_word(&run, child, false);
    std::string text = "@echo off\r\n";
    for (const char* name : {"KVX_PI_ARCHLIST", "KVX_PI_LOADPOINT", "KVX_PI_ACTION"}) {
      text += run + " env " + name + " >> C:\\pi.txt\r\n";
    }
    text += "echo ran>> C:\\runs.txt\r\nexit /b %ZT_RC%\r\n";
    write_native(native_lp + "/install/nt/post_inst.bat", text);
  }
  std::string result_title(int result) const {
    ZelWchar status[256];
    zs_msgtext(status, result ? 954 : 955);
    return msg(952, status);
  }
  std::vector<ZsShownBox> boxes_;
};

// Every step runs; the run succeeds only when each one did.
TEST_F(ZsPerform, WholeResultOfTheConfigureSteps) {
  struct Case {
    std::vector<int> types;
    int result;
  } cases[] = {
      {{47, 17}, 0},  // a failing step before a good last one
      {{17, 47}, 0},
      {{17, 2, 56}, 1},
      {{54}, 0},  // a step this setup does not have never counts as done
  };
  for (const Case& t : cases) {
    zs_reset_state();
    for (int type : t.types) action(type, "C:\\lp");
    std::filesystem::create_directories(c("lp"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(zs_configure_all(), t.result) << t.types[0];
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(ZsPerform, ResultTextByKindAndStatus) {
  struct Case {
    std::vector<int> types;
    int result;
    int kind;
  } cases[] = {
      {{50, 11}, 1, 951}, {{11}, 1, 953}, {{50}, 0, 952}, {{2, 17}, 1, 952},
  };
  for (const Case& t : cases) {
    zs_reset_state();
    for (int type : t.types) action(type, "C:\\none");
    ZelWchar text[256];
    zs_result_text(t.result, text);
    ZelWchar status[256];
    zs_msgtext(status, t.result ? 954 : 955);
    EXPECT_EQ(narrow(text), msg(t.kind, status)) << t.types[0];
  }
}

TEST_F(ZsPerform, PostInstallScriptGetsItsVariables) {
  const std::string lp = "C:\\lp b&c%e'f)g,h";
  const std::string native = c("lp b&c%e'f)g,h");
  put_postinst(native);
  SetupAction* a = action(2, lp.c_str());
  zs_split_list("i486_nt alpha_nt", &a->archs);
  action(17, "C:\\other");
  EXPECT_EQ(zs_run_postinst(), 1);
  EXPECT_EQ(read_native(c("pi.txt")), "i486_nt alpha_nt \n" + lp + "\n2 17 \n");
  EXPECT_EQ(read_native(c("runs.txt")), "ran\n");
  EXPECT_TRUE(endmsgs().empty());
  SetEnvironmentVariableA("ZT_RC", "1");
  EXPECT_EQ(zs_run_postinst(), 0);
  EXPECT_EQ(endmsgs(), std::vector<std::string>{msg(957, (lp + "\\install\\nt\\post_inst.bat").c_str())});
  // A load point without the script: nothing runs, nothing is said.
  zs_reset_state();
  action(2, "C:\\none");
  EXPECT_EQ(zs_run_postinst(), 1);
  EXPECT_TRUE(endmsgs().empty());
}

// A run over a CD: what an earlier step of this pass added stays first;
// the copy, permissions and configure steps succeed; the script runs once.
TEST_F(ZsPerform, RunKeepsTheMessagesOfThisPass) {
  make_cd(flagship_cd(1));
  ASSERT_EQ(open_cd(), 1);
  add_action(all_sections());
  action(17, "C:\\lp");
  put_postinst(lp_dir());
  ZelWchar note[256];
  strtows(note, "read back from the old installation");
  zs_add_endmsg(note);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_perform(), 1);
  testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(zs_get_perform_result(), 1);
  const ZsShownResult* shown = zs_get_shown_result();
  EXPECT_EQ(shown->title, result_title(1));
  ASSERT_FALSE(shown->messages.empty());
  EXPECT_EQ(shown->messages[0], "read back from the old installation");
  EXPECT_EQ(read_native(c("runs.txt")), "ran\n");
  EXPECT_NE(out.find(shown->title), std::string::npos);
}

// A copy that fails: no configure step, the failure status with the copy's
// message, and the post-install script still runs.
TEST_F(ZsPerform, FailedCopyShowsTheFailure) {
  CdGenDesc d = flagship_cd(1);
  d.sections[0].files[1].missing = true;
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  add_action({"Install"});
  action(17, "C:\\lp");
  put_postinst(lp_dir());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_perform(), 1);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(zs_get_perform_result(), 0);
  const ZsShownResult* shown = zs_get_shown_result();
  EXPECT_EQ(shown->title, result_title(0));
  ASSERT_FALSE(shown->messages.empty());
  EXPECT_EQ(read_native(c("runs.txt")), "ran\n");
}

// A tarfile CD leaves the load point read-only (library types excepted);
// a file CD leaves each file's own mode.
TEST_F(ZsPerform, PermissionsByMediaAndType) {
  struct Case {
    const char* media;
    int type;
    bool writable;
  } cases[] = {{"tarfile", 2, false}, {"tarfile", 20, true}, {"file", 2, true}};
  for (const Case& t : cases) {
    SCOPED_TRACE(std::string(t.media) + " " + std::to_string(t.type));
    zs_reset_state();
    if (std::filesystem::exists(lp_dir())) zs_recur_chmod("C:\\lp", 0755, -1, -1);
    std::filesystem::remove_all(lp_dir());
    write_native(lp_dir() + "/sub/extra.txt", "x");
    CdGenDesc d = flagship_cd(1);
    d.media = t.media;
    make_cd(d);
    ASSERT_EQ(open_cd(), 1);
    add_action({"Demos"}, t.type);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(zs_perform(), 1);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ((mode_of(lp_dir() + "/sub/extra.txt") & 0200) != 0, t.writable);
    EXPECT_EQ((mode_of(lp_dir() + "/sub") & 0200) != 0, t.writable);
  }
  zs_recur_chmod("C:\\lp", 0755, -1, -1);
}

// An update opens its read-only tree before anything is copied.
TEST_F(ZsPerform, UpdateOpensItsTree) {
  write_native(lp_dir() + "/sub/old.txt", "x");
  ASSERT_EQ(zs_recur_chmod("C:\\lp", 0555, -1, -1), 0);
  zs_add_action(2, 1);
  zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, "C:\\lp");
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_open_update_dirs(), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(mode_of(lp_dir() + "/sub/old.txt") & 0200, 0);
  EXPECT_NE(mode_of(lp_dir() + "/sub") & 0200, 0);
}

// A web publishing action of a custom run carries the update flag, but its
// load point is the web server's document root: the user's files there
// keep their modes.
TEST_F(ZsPerform, TheWebRootIsNotOpenedForAnUpdate) {
  write_native(lp_dir() + "/sub/page.htm", "x");
  ASSERT_EQ(zs_recur_chmod("C:\\lp", 0555, -1, -1), 0);
  zs_add_action(61, 1);
  zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, "C:\\lp");
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_open_update_dirs(), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(mode_of(lp_dir() + "/sub/page.htm") & 0200, 0);
  zs_recur_chmod("C:\\lp", 0755, -1, -1);
}

// The flagship's standard installation: the path line message (814 on
// NT), then the ten closing notes in order, after the configure steps'.
TEST_F(ZsPerform, FlagshipRunEndsWithTheClosingNotes) {
  make_cd(flagship_cd(1));
  ASSERT_EQ(open_cd(), 1);
  add_action(all_sections(), 0);
  ConfigEntry* entry = static_cast<ConfigEntry*>(getmem(sizeof(ConfigEntry)));
  snprintf(entry->name, sizeof entry->name, "zelv");
  snprintf(entry->cmd, sizeof entry->cmd, "zelv");
  zs_get_state()->configs = entry;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_perform(), 1);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(zs_get_perform_result(), 1);
  const ZsShownResult* shown = zs_get_shown_result();
  EXPECT_EQ(shown->title, result_title(1));
  std::vector<std::string> expected = {msg(814, "C:\\lp\\bin")};
  for (int m = 480; m <= 489; m++) expected.push_back(msg(m));
  EXPECT_EQ(shown->messages, expected);
  EXPECT_TRUE(std::filesystem::exists(lp_dir() + "/bin/zelv.bat"));
  char text[256];
  EXPECT_EQ(zs_reg_get("ZELSETUP", "num_installs", text), 1);
  EXPECT_STREQ(text, "1");
}

// The entry-level product: after a good run Program Manager holds the
// group with one item per entry.
TEST_F(ZsPerform, EntryLevelRunAddsTheItems) {
  std::string line;
  win_append_quoted_argument(&line, ZEL_PROGMAN);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &startup, &info));
  const std::string log = root_.root() + "/progman/progman.log";
  for (int i = 0; i < 1000 && read_native(log).find("ready\n") == std::string::npos; i++) usleep(10000);
  make_cd(entry_level_cd());
  ASSERT_EQ(open_cd(), 1);
  add_action(all_sections(), 50);
  for (const char* cmd : {"zelmn", "zelmn2"}) {
    ConfigEntry* entry = static_cast<ConfigEntry*>(getmem(sizeof(ConfigEntry)));
    snprintf(entry->name, sizeof entry->name, "%s", cmd);
    snprintf(entry->cmd, sizeof entry->cmd, "%s", cmd);
    entry->next = zs_get_state()->configs;
    zs_get_state()->configs = entry;
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_perform(), 1);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(zs_get_perform_result(), 1);
  EXPECT_EQ(names_in(root_.root() + "/progman/groups/VO%2FZeverur"),
            (std::vector<std::string>{"zelmn.item", "zelmn2.item"}));
  kill(static_cast<pid_t>(info.dwProcessId), SIGTERM);
  WaitForSingleObject(info.hProcess, 5000);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
}

}  // namespace
