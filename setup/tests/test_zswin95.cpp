// autoexec.bat's path line, the environment batch file and its runner
// (through the built interpreter), the product's ctl3d32.dll and ini values.
#include "setup/zswin95.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmdquote.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "foundation/xarray.h"
#include "setup/tests/setup_support.h"
#include "setup/zsboxhook.h"
#include "setup/zspriv.h"

namespace {

// Runs the Windows 95 set-up steps against files in a test drive C: and checks the files, return
// values and message boxes they leave. Tests write input through native paths, call the code with
// Windows paths, and read the native files back. The winbootdir variable decides whether the code
// finds a boot directory, so tests clear it to act as Windows NT. A derived fixture further down
// adds a registry with a chosen user id for the installation counters. Variables and the box
// recorder are process-wide, so they must be put back after each test.
class ZsWin95 : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    std::filesystem::create_directories(c("WINDOWS/system"));
    SetEnvironmentVariableA("winbootdir", "C:\\WINDOWS");
    // The recorder is given the address of boxes_, which is why TearDown detaches it before the
    // fixture goes away.
    zs_box_test_record(&boxes_);
    zs_box_test_answer(-1);
  }
  void TearDown() override {
    zs_box_test_record(nullptr);
    zs_box_test_answer(-1);
    SetEnvironmentVariableA("winbootdir", nullptr);
    // COMSPEC is cleared here as well as in the runner test, since a failed ASSERT leaves that
    // test before its own clean-up.
    SetEnvironmentVariableA("COMSPEC", nullptr);
    SetupTest::TearDown();
  }
  std::vector<ZsShownBox> boxes_;
};

TEST_F(ZsWin95, PathLineTakesWholeEntries) {
  // The result is 1 when the entry was added, 0 when it was already there, and -1 when it cannot
  // be added. Entries match without regard to case or a closing backslash, but only as a whole:
  // C:\ZEL\BIN2 does not count as C:\ZEL\BIN. An entry with blanks or operators is quoted and its
  // percent sign doubled, so d%e is written d%%e and must be recognised again in that form.
  struct Case {
    const char* name;
    const char* before;
    const char* dir;
    int result;
    const char* after;
  } cases[] = {
      {"no path line", "@echo off\nREM x\n", "C:\\ZEL\\BIN", 1,
       "@echo off\nREM x\nSET PATH=%PATH%;C:\\ZEL\\BIN\n"},
      {"present, other case and closing backslash", "set path=c:\\dos;c:\\zel\\bin\n",
       "C:\\ZEL\\BIN\\", 0, "set path=c:\\dos;c:\\zel\\bin\n"},
      {"entry with its own backslash", "SET PATH=C:\\ZEL\\BIN\\;C:\\DOS\n", "c:\\zel\\bin", 0,
       "SET PATH=C:\\ZEL\\BIN\\;C:\\DOS\n"},
      {"a longer entry is another directory", "SET PATH=C:\\ZEL\\BIN2\n", "C:\\ZEL\\BIN", 1,
       "SET PATH=C:\\ZEL\\BIN2;C:\\ZEL\\BIN\n"},
      {"a shorter one too", "SET PATH=C:\\ZEL\\BI\n", "C:\\ZEL\\BIN", 1,
       "SET PATH=C:\\ZEL\\BI;C:\\ZEL\\BIN\n"},
      {"CR LF lines stay", "REM a\r\nSET PATH=C:\\DOS\r\n", "C:\\ZEL\\BIN", 1,
       "REM a\r\nSET PATH=C:\\DOS;C:\\ZEL\\BIN\r\n"},
      {"CR LF, new line", "REM a\r\n", "C:\\ZEL\\BIN", 1, "REM a\r\nSET PATH=%PATH%;C:\\ZEL\\BIN\r\n"},
      {"operators and percent quoted", "SET PATH=C:\\DOS\n", "C:\\a b&c|d%e'f\\bin", 1,
       "SET PATH=C:\\DOS;\"C:\\a b&c|d%%e'f\\bin\"\n"},
      {"quoted entry found again", "SET PATH=C:\\DOS;\"C:\\a b&c|d%%e'f\\bin\"\n",
       "C:\\A B&C|D%E'F\\BIN", 0, "SET PATH=C:\\DOS;\"C:\\a b&c|d%%e'f\\bin\"\n"},
      {"another variable's line is no path line", "SET PATHEXT=.COM;.EXE\nset path=c:\\dos\n",
       "C:\\ZEL\\BIN", 1, "SET PATHEXT=.COM;.EXE\nset path=c:\\dos;C:\\ZEL\\BIN\n"},
      {"a ';' cannot be one entry", "SET PATH=C:\\DOS\n", "C:\\a;b\\bin", -1, "SET PATH=C:\\DOS\n"},
  };
  for (const Case& t : cases) {
    write_native(c("autoexec.bat"), t.before);
    // The stale text proves that an existing backup is overwritten, also in the cases where the
    // start-up file itself stays as it was.
    write_native(c("autoexec.bat.orig"), "stale");
    EXPECT_EQ(win95_autoexec_addpath(t.dir), t.result) << t.name;
    EXPECT_EQ(read_native(c("autoexec.bat")), t.after) << t.name;
    // The backup is made on every call.
    EXPECT_EQ(read_native(c("autoexec.bat.orig")), t.before) << t.name;
  }
}

TEST_F(ZsWin95, TwoDirectoriesShareThePathLine) {
  write_native(c("autoexec.bat"), "SET PATH=C:\\DOS\n");
  EXPECT_EQ(win95_autoexec_addpath("C:\\one\\bin"), 1);
  EXPECT_EQ(win95_autoexec_addpath("C:\\two\\bin"), 1);
  // The first directory now stands in the middle of the line, so the search has to look at more
  // than the last entry.
  EXPECT_EQ(win95_autoexec_addpath("C:\\one\\bin"), 0);
  EXPECT_EQ(read_native(c("autoexec.bat")), "SET PATH=C:\\DOS;C:\\one\\bin;C:\\two\\bin\n");
}

TEST_F(ZsWin95, NoStartUpFile) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(win95_autoexec_addpath("C:\\zel\\bin"), -1);  // winbootdir set, no file
  SetEnvironmentVariableA("winbootdir", nullptr);
  // The file exists from here on, so the next -1 can come only from the missing winbootdir.
  write_native(c("autoexec.bat"), "SET PATH=C:\\DOS\n");
  EXPECT_EQ(win95_autoexec_addpath("C:\\zel\\bin"), -1);  // Windows NT
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ERROR:  win95_autoexec_addpath():  can't find autoexec.bat\n"), std::string::npos);
  EXPECT_EQ(read_native(c("autoexec.bat")), "SET PATH=C:\\DOS\n");
  char path[256];
  // The buffer starts uninitialised, so the empty string checked next must have been written by
  // the failing call.
  EXPECT_EQ(zs_find_autoexec(path), 0);
  EXPECT_STREQ(path, "");
}

// Every write, rename and create of one run failing in turn: the start-up
// file is wholly old or wholly new, no temporary is left, and a failure is
// reported as -1.
TEST_F(ZsWin95, FaultsLeaveTheStartUpFileWhole) {
  const std::string before = "REM a\nSET PATH=C:\\DOS\nREM b\n";
  const std::string after = "REM a\nSET PATH=C:\\DOS;C:\\zel\\bin\nREM b\n";
  for (const char* kind : {"write", "rename", "create"}) {
    // Each round makes a later operation of the kind fail: write:1 stops the first write, write:2
    // the second. Once nth is beyond the operations the call performs, nothing fails, the result
    // is 1 and the loop goes on to the next kind.
    for (int nth = 1; nth <= 20; nth++) {
      SCOPED_TRACE(std::string(kind) + ":" + std::to_string(nth));
      // Without this, a backup from the previous round would still be present and the rounds would
      // not start alike.
      std::filesystem::remove(c("autoexec.bat.orig"));
      write_native(c("autoexec.bat"), before);
      SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str());
      win_fault_reset();
      // Failing rounds may print errors, so the output is captured and dropped.
      testing::internal::CaptureStdout();
      const int result = win95_autoexec_addpath("C:\\zel\\bin");
      testing::internal::GetCapturedStdout();
      // The fault is withdrawn before the checks, so that it belongs to the one call under test.
      SetEnvironmentVariableA("ZEL_FAULT", nullptr);
      win_fault_reset();
      const std::string now = read_native(c("autoexec.bat"));
      // Success must go with the new text and -1 with the old text; any other result fails,
      // whatever the file holds.
      EXPECT_TRUE(result == 1 ? now == after : result == -1 && now == before) << result << now;
      for (const std::string& name : names_in(root_.drive_c())) {
        EXPECT_TRUE(name == "autoexec.bat" || name == "autoexec.bat.orig" || name == "WINDOWS") << name;
      }
      if (result == 1) break;
    }
  }
}

TEST_F(ZsWin95, SetLinesReadBackLiterally) {
  SetEnvironmentVariableA("ZT_ROOT", "C:\\sys");
  // References to set variables are expanded first, so %ZT_ROOT%\more becomes C:\sys\more. A
  // percent sign that remains is doubled, because a batch file reads %% as one. Operators need no
  // escape inside the quotes, while a value with a quote or a line break cannot be held in one
  // quoted set line and is refused.
  struct Case {
    const char* name;
    const char* value;
    const char* line;  // nullptr: left out
  } cases[] = {
      {"A", "plain", "set \"A=plain\""},
      {"A", "50% & more | x > y ) , z", "set \"A=50%% & more | x > y ) , z\""},
      {"A", "%ZT_ROOT%\\more", "set \"A=C:\\sys\\more\""},
      {"A", "say \"hi\"", nullptr},
      {"A", "two\nlines", nullptr},
      {"=C:", "C:\\", "set \"=C:=C:\\\""},
      {"B%C", "x", "set \"B%%C=x\""},
  };
  for (const Case& t : cases) {
    std::string line;
    EXPECT_EQ(zs_envbat_setline(t.name, t.value, &line), t.line != nullptr) << t.value;
    if (t.line != nullptr) {
      EXPECT_EQ(line, t.line) << t.value;
    }
  }
  std::string line;
  // The limits are tested apart: a name of 128 characters is refused, and for the name A a value
  // of 3967 characters is the longest accepted.
  EXPECT_EQ(zs_envbat_setline(std::string(128, 'N').c_str(), "x", &line), 0);
  EXPECT_EQ(zs_envbat_setline("A", std::string(3968, 'v').c_str(), &line), 0);
  EXPECT_EQ(zs_envbat_setline("A", std::string(3967, 'v').c_str(), &line), 1);
}

TEST_F(ZsWin95, BatchFileRepeatsTheEnvironment) {
  SetEnvironmentVariableA("ZT_ONE", "1 & 2");
  ASSERT_EQ(zs_write_envbat("echo done", "C:\\env.bat"), 1);
  const std::string text = read_native(c("env.bat"));
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(text.rfind("@echo off\r\n", 0), 0u);
  // The line ends on both sides prove that the setting fills a line of its own.
  EXPECT_NE(text.find("\r\nset \"ZT_ONE=1 & 2\"\r\n"), std::string::npos);
  // The last 11 characters are CR, LF and the 9 of "echo done": the command comes last and gets no
  // line end after it.
  EXPECT_EQ(text.substr(text.size() - 11), "\r\necho done");
  SetEnvironmentVariableA("ZT_ONE", nullptr);
}

// Values that would end the set line or start commands of their own reach
// a program started by the batch file exactly; the exit code comes back.
TEST_F(ZsWin95, RunnerGivesTheWholeEnvironment) {
  char comspec[1024];
  ASSERT_TRUE(win_from_native_path(ZEL_ZELCMD, comspec, sizeof comspec));
  // The runner takes its interpreter from COMSPEC, so the built one must be named here before the
  // first run.
  SetEnvironmentVariableA("COMSPEC", comspec);
  char child[1024];
  ASSERT_TRUE(win_from_native_path(ZEL_TEST_CHILD, child, sizeof child));
  // A reference to a variable that is not set stays as written.
  const std::string value = "C:\\a b&echo INJECTED>C:\\hit.txt|x%ZT_UNSET%)y,z'";
  zs_putenv("ZT_PI_VALUE", value.c_str());
  std::string command;
  // The child's path is appended as a quoted word because it may hold characters special to the
  // interpreter, while the redirection is added raw so that it takes effect.
  bat_append_word(&command, child, false);
  command += " env ZT_PI_VALUE > C:\\seen.txt";
  EXPECT_EQ(zs_run_envbat(command.c_str()), 0);
  EXPECT_EQ(read_native(c("seen.txt")), value + "\n");
  EXPECT_FALSE(std::filesystem::exists(c("hit.txt")));
  EXPECT_EQ(zs_run_envbat("exit /b 3"), 3);
  // A temporary directory whose name holds blanks, operators and '%'.
  std::filesystem::create_directories(c("my tmp&x%y(1)"));
  // The batch file is placed in the TMP directory, so its own path now needs correct quoting
  // before the interpreter can open it.
  SetEnvironmentVariableA("TMP", "C:\\my tmp&x%y(1)");
  EXPECT_EQ(zs_run_envbat("exit /b 4"), 4);
  EXPECT_TRUE(std::filesystem::exists(c("my tmp&x%y(1)/KVXWIN95.bat")));
  SetEnvironmentVariableA("TMP", nullptr);
  SetEnvironmentVariableA("COMSPEC", nullptr);
  // With COMSPEC gone the result is -1, not the 3 that the same command gave before.
  EXPECT_EQ(zs_run_envbat("exit /b 3"), -1);
  zs_putenv("ZT_PI_VALUE", "");
}

TEST_F(ZsWin95, Ctl3dReplacedOnlyWithABackup) {
  // The question comes before the backup: in the "backup fails" case the user says yes, the backup
  // cannot be written, and the old library stays with a warning. With no library installed there
  // is nothing to lose, so the new one is copied without a question or a backup. The answer -1
  // marks the cases where no question is expected.
  struct Case {
    const char* name;
    bool installed;
    bool backup_blocked;  // the backup's file cannot be made
    bool product;
    int answer;
    const char* after;  // the installed library afterwards ("" none)
    bool warned;        // message 477
    bool asked;         // message 478
  } cases[] = {
      {"replaced after yes", true, false, true, 1, "new", false, true},
      {"kept after no", true, false, true, 0, "old", false, true},
      {"backup fails", true, true, true, 1, "old", true, true},
      {"none installed", false, false, true, -1, "new", false, false},
      {"no product library", false, false, false, -1, "", true, false},
  };
  zs_add_action(53, 0);
  // The product's library is looked up from this action's load point and architecture, giving
  // C:\glidex\i486_win95\system_dll\ctl3d32.dll.
  SetupAction* action = &zs_get_state()->actions[0];
  snprintf(action->loadpoint, sizeof action->loadpoint, "C:\\glidex");
  zs_split_list("i486_win95", &action->archs);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    std::filesystem::permissions(c("WINDOWS/system"), std::filesystem::perms::owner_all);
    // Both directories are removed so that no library or backup of an earlier case can satisfy a
    // check.
    std::filesystem::remove_all(c("WINDOWS/system"));
    std::filesystem::remove_all(c("glidex"));
    std::filesystem::create_directories(c("WINDOWS/system"));
    if (t.installed) write_native(c("WINDOWS/system/ctl3d32.dll"), "old");
    if (t.product) write_native(c("glidex/i486_win95/system_dll/ctl3d32.dll"), "new");
    boxes_.clear();
    zs_box_test_answer(t.answer);
    // Only the first write fails, and that has to be the backup's; were the library written first,
    // "old" would not survive.
    if (t.backup_blocked) win_fault_set(WinFaultKind::write, 1);
    // The return value is 1 in each of these cases, even when nothing was replaced, so the outcome
    // is judged by the files and the boxes.
    EXPECT_EQ(zs_replace_ctl3d(), 1);
    win_fault_reset();
    const bool exists = std::filesystem::exists(c("WINDOWS/system/ctl3d32.dll"));
    EXPECT_EQ(exists ? read_native(c("WINDOWS/system/ctl3d32.dll")) : "", t.after);
    if (t.installed && t.answer == 1 && !t.backup_blocked) {
      EXPECT_EQ(read_native(c("WINDOWS/system/ctl3d32_dll.bak")), "old");
    }
    bool warned = false, asked = false;
    for (const ZsShownBox& box : boxes_) {
      // The text is compared too, which fixes the order of the paths in message 477: the installed
      // library first, then the product's.
      warned |= box.title == 165 && box.text == msg(477, "C:\\WINDOWS\\system\\ctl3d32.dll",
                                                      "C:\\glidex\\i486_win95\\system_dll\\ctl3d32.dll");
      asked |= box.title == 167 && box.kind == ZS_BOX_YESNO_WARNING;
    }
    EXPECT_EQ(warned, t.warned);
    EXPECT_EQ(asked, t.asked);
  }
  std::filesystem::permissions(c("WINDOWS/system"), std::filesystem::perms::owner_all);
}

TEST_F(ZsWin95, Ctl3dNeedsTheBootDirectoryAndTheArchitecture) {
  zs_add_action(53, 0);
  SetupAction* action = &zs_get_state()->actions[0];
  snprintf(action->loadpoint, sizeof action->loadpoint, "C:\\glidex");
  write_native(c("glidex/i486_win95/system_dll/ctl3d32.dll"), "new");
  // The product file exists, but under i486_win95, so an action for alpha_nt alone must not
  // install it.
  zs_split_list("alpha_nt", &action->archs);
  EXPECT_EQ(zs_replace_ctl3d(), 1);  // another machine's architecture
  EXPECT_FALSE(std::filesystem::exists(c("WINDOWS/system/ctl3d32.dll")));
  zs_split_list("i486_win95", &action->archs);
  SetEnvironmentVariableA("winbootdir", nullptr);
  EXPECT_EQ(zs_replace_ctl3d(), 1);  // NT: no system directory to name
  // This is where the copy would land if an unset boot directory were treated as an empty prefix.
  EXPECT_FALSE(std::filesystem::exists(c("system/ctl3d32.dll")));
  EXPECT_TRUE(boxes_.empty());
  // The closing backslash is deliberate: the path must still resolve to WINDOWS\system.
  SetEnvironmentVariableA("winbootdir", "C:\\WINDOWS\\");
  EXPECT_EQ(zs_replace_ctl3d(), 1);
  EXPECT_EQ(read_native(c("WINDOWS/system/ctl3d32.dll")), "new");
}

TEST_F(ZsWin95, IniValuesMatchTheWholeName) {
  // Blanks around the name are skipped and its case ignored, but a blank after the equals sign
  // belongs to the value: " lang = ja" gives " ja". The line is split at the first equals sign, so
  // LANG=a=b gives "a=b".
  struct Case {
    const char* line;
    int found;
    const char* value;
  } cases[] = {
      {"LANG=ja", 1, "ja"},
      {" lang = ja", 1, " ja"},
      {"ZELOBJ_LANG_DLL=zelja.dll", 0, ""},
      {"LANGUAGE=x", 0, ""},
      {"LANG", 0, ""},
      {"=ja", 0, ""},
      {"LANG=a=b", 1, "a=b"},
  };
  for (const Case& t : cases) {
    // The junk text shows that a line that does not match empties the buffer and does not merely
    // leave it alone.
    char value[256] = "junk";
    EXPECT_EQ(zs_match_inivalue(t.line, "LANG", value), t.found) << t.line;
    EXPECT_STREQ(value, t.value) << t.line;
  }
  // The longer name stands first and must be passed over; of the two LANG lines the earlier one
  // wins, and the section header plays no part.
  write_native(c("zelobj.ini"), "[x]\r\nZELOBJ_LANG_DLL=zelja.dll\r\nLANG=japanese\r\nLANG=second\r\n");
  char value[256];
  EXPECT_EQ(zs_read_inivalue("C:\\zelobj.ini", "LANG", value), 1);
  EXPECT_STREQ(value, "japanese");
  EXPECT_EQ(zs_read_inivalue("C:\\zelobj.ini", "OTHER", value), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(zs_read_inivalue("C:\\missing.ini", "LANG", value), 0);
}

}  // namespace

namespace {

// Gives each test an empty registry and a fixed user id on top of the Windows 95 set-up. The id is
// set after the reset and withdrawn before the next one, so neither values nor rights carry over.
class ZsRegister : public ZsWin95 {
 protected:
  void SetUp() override {
    ZsWin95::SetUp();
    win_registry_reset();
    win_registry_set_test_uid(5001);
  }
  void TearDown() override {
    win_registry_set_test_uid(-1);
    win_registry_reset();
    ZsWin95::TearDown();
  }
  static std::string reg(const char* value) {
    char text[256];
    // A missing value reads as "(none)", which keeps it apart from one that is present but empty.
    return zs_reg_get("ZELSETUP", value, text) ? text : "(none)";
  }
  static std::vector<std::string> endmsgs() {
    std::vector<std::string> out;
    EndMessages* list = zs_get_endmsgs();
    // The line array may be null when there are no messages, so it is tested before XAR_COUNT
    // looks at it.
    for (int32_t i = 0; list->lines != nullptr && i < XAR_COUNT(&list->lines); i++) {
      out.push_back(narrow(list->lines[i]));
    }
    return out;
  }
};

// The bin directory goes into the path line (813), or cannot (814, as on
// NT), and each kind of installation is counted; updates of the PDM
// products leave the path line alone.
TEST_F(ZsRegister, PathLineAndCounter) {
  // The rows build on each other, since neither the registry nor autoexec.bat is reset between
  // them. The first adds C:\zel\bin and counts 1, the second finds the entry and counts 2, and the
  // third has no boot directory, gives 814 and still counts 3. Changing the order therefore
  // changes the expected counts and messages.
  struct Case {
    int type;
    int update;
    bool boot;
    int message;  // 0: none
    const char* counter;
    const char* count;
  } cases[] = {
      {0, 0, true, 813, "num_installs", "1"},
      {0, 0, true, 0, "num_installs", "2"},  // already in the path
      {0, 0, false, 814, "num_installs", "3"},
      {45, 1, true, 0, "num_pdm_installs", "(none)"},
      {12, 1, true, 0, "num_pdm_installs", "1"},
      {45, 0, false, 814, "num_pdm_installs", "2"},
      {53, 0, true, 0, "num_zelglidex_installs", "1"},  // the same load point
      {17, 0, true, 0, "num_junks", "(none)"},
  };
  write_native(c("autoexec.bat"), "SET PATH=C:\\DOS\n");
  for (const Case& t : cases) {
    SCOPED_TRACE(t.type);
    SetEnvironmentVariableA("winbootdir", t.boot ? "C:\\WINDOWS" : nullptr);
    // The list is started anew for each row because it is compared as a whole, and an earlier
    // row's message would break the match.
    zs_start_endmsgs();
    SetupAction action = {};
    action.type = t.type;
    action.update = t.update;
    snprintf(action.loadpoint, sizeof action.loadpoint, "C:\\zel");
    testing::internal::CaptureStdout();
    EXPECT_EQ(zs_register_install(&action, nullptr), 1);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> expected =
        t.message == 0 ? std::vector<std::string>{} : std::vector<std::string>{msg(t.message, "C:\\zel\\bin")};
    EXPECT_EQ(endmsgs(), expected);
    EXPECT_EQ(reg(t.counter), t.count);
  }
  // After all rows the directory stands in the path line just once.
  EXPECT_EQ(read_native(c("autoexec.bat")), "SET PATH=C:\\DOS;C:\\zel\\bin\n");
  EXPECT_EQ(reg("install1"), "C:\\zel");
}

// A counter that cannot be written is reported with the value's name.
TEST_F(ZsRegister, UnwritableCounterIsReported) {
  ASSERT_EQ(zs_reg_set("ZELSETUP", "num_installs", "1"), 1);
  // The values belong to user 5001, so under this id they can be read but not changed.
  win_registry_set_test_uid(5002);  // no right to write
  testing::internal::CaptureStdout();
  // One installation is on record, so the next value is install2, the name the error must carry.
  // The call returns 1 in spite of the failed write.
  EXPECT_EQ(zs_count_install(0, "C:\\zel"), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ERROR:  zs_count_install() - can't write the registry value install2\n"),
            std::string::npos)
      << out;
  win_registry_set_test_uid(5001);
  EXPECT_EQ(reg("num_installs"), "1");
}

}  // namespace
