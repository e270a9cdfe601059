// Entry and start-up: command lines through the setup's main, and the
// small services (digits test, directory normaliser, trace lines, bin
// paths, hidden commands, host name).
#include "setup/zsmain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/coreinit.h"
#include "foundation/tests/death_support.h"
#include "platform/base.h"
#include "setup/tests/setup_support.h"
#include "setup/zspriv.h"
#include "setup/zsstate.h"
#include "setup/zstables.h"

namespace {

// What a child that ran main leaves: printed at its exit, after what main
// printed.
void report_state() {
  // Registered with atexit, so it reports whichever way main ends the process. Printing the state
  // here is how it gets back to the parent, which can't read the child's variables.
  char mode[256];
  zs_get_startmode(mode);
  const char* lang = win_getenv("LANG");
  const char* dir = win_getenv("zelsetup_directory");
  fprintf(stdout, "[LANG=%s DIR=%s MODE=%s ROOT=%s]\n", lang != nullptr ? lang : "(unset)",
          dir != nullptr ? dir : "(unset)", mode, zs_get_cdroot());
  fflush(stdout);
}

// The child's part: main with the words, its output on standard error.
void run_main(std::vector<std::string> words, const char* preset_dir) {
  // A death test compares only the child's standard error, so the lines main prints on standard
  // output must be sent there before it starts.
  stdout_to_stderr();
  if (preset_dir != nullptr) SetEnvironmentVariableA("zelsetup_directory", preset_dir);
  // This must come before zel_main, which is expected to end the process itself; a handler
  // registered after the call would never run. Exit handlers run in reverse order, so this one
  // also follows those that main registers.
  atexit(report_state);
  // The pointers lead into the strings of words, which is taken by value and so stays writable and
  // alive during the call. The closing null is left out of the count: {"zel", "D:\\"} gives an
  // argc of 2.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  zel_main(static_cast<int>(argv.size() - 1), argv.data());
}

// Gives each test a drive D: laid out like the CD and an environment without the variables the
// start-up sets or reads. The death tests run main in child processes, while the other tests call
// the services directly in this one.
class ZsMain : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    SetEnvironmentVariableA("zelsetup_directory", nullptr);
    SetEnvironmentVariableA("LANG", nullptr);
    SetEnvironmentVariableA("ZELSETUP_PRODNAME", nullptr);
    SetEnvironmentVariableA("COLUMNS", nullptr);
    // The CD: drive D:, with the setup's catalogue under kvx_inst.
    std::filesystem::create_directories(c("cd/kvx_inst"));
    std::filesystem::copy(std::string(ZEL_BUILD_DATA_DIR) + "/text", c("cd/kvx_inst/text"),
                          std::filesystem::copy_options::recursive);
    // An existing path that is not a directory: the command-line and normaliser tests both expect
    // it to be refused.
    write_native(c("cd/file.txt"), "not a directory");
    SetEnvironmentVariableA("ZEL_DRIVE_D", c("cd").c_str());
    win_platform_reset();
  }
  // Environment variables belong to the whole test process, so a drive or directory left set would
  // reach the tests that follow.
  void TearDown() override {
    SetEnvironmentVariableA("ZEL_DRIVE_D", nullptr);
    SetEnvironmentVariableA("zelsetup_directory", nullptr);
    SetEnvironmentVariableA("LANG", nullptr);
    SetupTest::TearDown();
  }
};

TEST_F(ZsMain, CommandLines) {
  const std::string long_word(300, 'w');
  // A first word that fits its field, and its setup directory that is
  // longer: the environment takes the whole value.
  const std::string near_limit = "D:\\" + std::string(250, 'n');
  // near_limit has 3 + 250 = 253 characters, and the nine of "\\kvx_inst" bring this to 262. The
  // pair therefore lies on either side of 256, and a directory built in a 256-character buffer
  // would come out cut.
  const std::string near_dir = near_limit + "\\kvx_inst";
  struct Case {
    std::vector<std::string> words;  // after the program name
    const char* preset_dir;          // zelsetup_directory before the start, or nullptr
    int status;
    std::string printed;  // what main printed
    const char* lang;
    const char* dir;
    const char* mode;
    const char* root;
  };
  // The expected wording is taken from the catalogue, so editing a message text does not break the
  // rows below.
  const std::string usage = msg(111) + "\n";
  const std::string no_cd = msg(103) + "\n";
  // DIR is the first word with kvx_inst appended, unless the variable was preset, in which case
  // the preset stays. The first row, for example, must print the no-CD message and then
  // [LANG=german DIR=D:\kvx_inst MODE= ROOT=D:\]. ROOT stays empty where the first word is no
  // directory, where it stands alone and where a word is too long.
  const Case cases[] = {
      {{"D:\\", "install", "-lang", "german"}, nullptr, 255, no_cd, "german", "D:\\kvx_inst", "", "D:\\"},
      {{"D:", "install"}, nullptr, 255, no_cd, "(unset)", "D:\\kvx_inst", "", "D:\\"},
      {{"D:\\", "install", "-lang", "C", "-appmgr"}, nullptr, 255, no_cd, "C", "D:\\kvx_inst", "appmgr", "D:\\"},
      {{"D:\\", "install", "-appmgr", "-x"}, nullptr, 255, no_cd, "(unset)", "D:\\kvx_inst", "", "D:\\"},
      {{"D:\\", "install", "-lang"}, nullptr, 255, no_cd, "(unset)", "D:\\kvx_inst", "", "D:\\"},
      {{"D:\\", "install", "-verify"}, nullptr, 255, no_cd, "(unset)", "D:\\kvx_inst", "", "D:\\"},
      {{"D:\\", "install", "-x", "-lang", "french"}, nullptr, 255, no_cd, "french", "D:\\kvx_inst", "", "D:\\"},
      {{"D:\\", "-verify"}, nullptr, 255, usage, "(unset)", "D:\\kvx_inst", "", "D:\\"},
      {{"D:\\", "Install"}, nullptr, 255, usage, "(unset)", "D:\\kvx_inst", "", "D:\\"},
      {{"D:\\cd", "install"}, nullptr, 255, usage, "(unset)", "D:\\cd\\kvx_inst", "", ""},
      {{"D:\\file.txt", "install"}, nullptr, 255, usage, "(unset)", "D:\\file.txt\\kvx_inst", "", ""},
      {{"D:\\"}, nullptr, 255, usage, "(unset)", "D:\\kvx_inst", "", ""},
      {{}, "D:\\kvx_inst", 255, usage, "(unset)", "D:\\kvx_inst", "", ""},
      {{"D:\\kvx_inst\\text", "install"}, "D:\\kvx_inst", 255, no_cd, "(unset)", "D:\\kvx_inst", "",
       "D:\\kvx_inst\\text"},
      // Over-long words: refused, and never copied into a field.
      {{"D:\\", "install", "-lang", long_word}, nullptr, 255, usage, "(unset)", "D:\\kvx_inst", "", ""},
      {{"D:\\", "install", "-appmgr", long_word}, nullptr, 255, usage, "(unset)", "D:\\kvx_inst", "", ""},
      {{long_word, "install"}, "D:\\kvx_inst", 255, usage, "(unset)", "D:\\kvx_inst", "", ""},
      {{near_limit, "install"}, "D:\\kvx_inst", 255, usage, "(unset)", "D:\\kvx_inst", "", ""},
      {{near_limit, "install"}, nullptr, 255, usage, "(unset)", near_dir.c_str(), "", ""},
      // Utility mode knows its product from the load point; with no user
      // interface yet the start ends there.
      {{"D:\\", "utility"}, nullptr, 255, "", "(unset)", "D:\\kvx_inst", "", "D:\\"},
      {{"D:\\", "utility", "-text"}, nullptr, 255, msg(110, "-text") + "\n", "(unset)", "D:\\kvx_inst", "", "D:\\"},
      {{"D:\\", "utility", "-lang"}, nullptr, 255, "", "(unset)", "D:\\kvx_inst", "", "D:\\"},
  };
  for (const Case& k : cases) {
    // Each word is cut to 20 characters, which keeps the 300-character ones from flooding a
    // failure report.
    std::string shown = "words:";
    for (const std::string& w : k.words) shown += " " + w.substr(0, 20);
    SCOPED_TRACE(shown);
    std::vector<std::string> words = {"zel"};
    words.insert(words.end(), k.words.begin(), k.words.end());
    const std::string expected = k.printed + "[LANG=" + k.lang + " DIR=" + k.dir + " MODE=" +
                                 k.mode + " ROOT=" + k.root + "]\n";
    // Each case gets its own child, so the environment and state one start leaves cannot colour
    // the next. Eq compares the whole output, so one unexpected extra line from main fails the
    // case.
    EXPECT_EXIT(run_main(words, k.preset_dir), ::testing::ExitedWithCode(k.status), ::testing::Eq(expected));
  }
}

TEST_F(ZsMain, VerifyPrintsTheVersion) {
  const std::string expected = std::string("zelsetup.exe ") + zel_get_version_string() + "\n";
  EXPECT_EXIT(run_main({"zel", "-verify"}, nullptr),
      ::testing::ExitedWithCode(0), ::testing::StartsWith(expected + "[LANG="));
}

TEST_F(ZsMain, UtilityModeNamesTheProductByTheLoadPoint) {
  struct Case {
    const char* tree;  // a directory made under the load point, or nullptr
    const char* forced;
    const char* product;
    const char* title;
  };
  // An empty load point gives the default product, a pdm directory under it selects zelpdm, and a
  // forced name wins over the directory found.
  const Case cases[] = {
      {nullptr, nullptr, "zelvantel", "Zel/VANTEL"},
      {"pdm", nullptr, "zelpdm", "Zel/PDM"},
      {"pdm", "zeltinta", "zeltinta", "Zel/TINTA"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.product);
    // The tree of the previous case has to go first, or its pdm directory would still decide the
    // product.
    std::filesystem::remove_all(c("lp"));
    std::filesystem::create_directories(c("lp"));
    if (k.tree != nullptr) std::filesystem::create_directories(c("lp/") + k.tree);
    // A null value removes the variable, so the cases without a forced name really run without
    // one.
    SetEnvironmentVariableA("ZELSETUP_PRODNAME", k.forced);
    zs_init_state();
    zs_set_cdroot("C:\\lp");
    zs_set_utility_mode(1);
    EXPECT_EQ(zs_select_product(), 1);
    EXPECT_STREQ(zs_get_prodname(), k.product);
    EXPECT_STREQ(zs_get_prodtitle(), k.title);
  }
  // A forced name that matches no product does not fall back to the load point: the selection
  // returns 0 and prints message 105 with the name.
  SetEnvironmentVariableA("ZELSETUP_PRODNAME", "nosuchproduct");
  testing::internal::CaptureStdout();
  EXPECT_EQ(zs_select_product(), 0);
  EXPECT_EQ(captured(), msg(105, "nosuchproduct") + "\n");
  SetEnvironmentVariableA("ZELSETUP_PRODNAME", nullptr);
  zs_set_utility_mode(0);
}

TEST_F(ZsMain, BasicLibraryRetitlesItsRows) {
  zs_set_cdroot("C:\\");
  zs_set_utility_mode(1);
  SetEnvironmentVariableA("ZELSETUP_PRODNAME", "qxbasiclib");
  ASSERT_EQ(zs_select_product(), 1);
  general_init();
  SetEnvironmentVariableA("ZELSETUP_PRODNAME", nullptr);
  zs_set_utility_mode(0);
  EXPECT_STREQ(zs_get_prodtitle(), "QX/Library");
  EXPECT_EQ(zs_get_actrow(17)->title, 547);
  EXPECT_EQ(zs_get_actrow(18)->title, 548);
  EXPECT_EQ(zs_get_actrow(43)->title, 1189);
  EXPECT_STREQ(zs_get_machname(), "i486_win95");
  // zs_get_actrow hands out the table's own row, so the new titles would outlast this test; the
  // ordinary numbers are written back for the tests that follow.
  zs_get_actrow(17)->title = 524;
  zs_get_actrow(18)->title = 525;
  zs_get_actrow(43)->title = 1181;
}

TEST_F(ZsMain, DigitsTest) {
  struct Case {
    const char* text;
    int minus;
    int result;
  };
  // The flag admits a minus at any position, as "1-2" shows, and the empty string passes too. A
  // result of 1 therefore means only that no other character was found, not that the text converts
  // to a number.
  const Case cases[] = {{"", 0, 1},    {"123", 0, 1}, {"-5", 1, 1}, {"-5", 0, 0},
                        {"1-2", 1, 1}, {"12a", 1, 0}, {" 1", 0, 0}, {"+1", 1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.text) + " minus " + std::to_string(k.minus));
    EXPECT_EQ(zs_is_number(k.text, k.minus), k.result);
  }
}

TEST_F(ZsMain, DirectoriesAreNormalised) {
  std::filesystem::create_directories(c("apps/sub"));
  struct Case {
    const char* in;
    int result;
    const char* out;
  };
  // A drive root keeps or gains its backslash, while other directories lose a trailing one. The
  // ".." is resolved, and letter case stays as typed even though the directory on disk is "apps".
  // A path that is missing or names a file gives 0 and is left as it was.
  const Case cases[] = {
      {"D:", 1, "D:\\"},
      {"D:\\", 1, "D:\\"},
      {"C:\\apps\\", 1, "C:\\apps"},
      {"C:\\apps\\sub\\..", 1, "C:\\apps"},
      {"C:\\APPS\\sub", 1, "C:\\APPS\\sub"},
      {"C:\\missing", 0, "C:\\missing"},
      {"D:\\file.txt", 0, "D:\\file.txt"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.in);
    // The normaliser rewrites its argument in place, so it needs a writable buffer and not the
    // literal from the table.
    char path[256];
    snprintf(path, sizeof path, "%s", k.in);
    EXPECT_EQ(zs_norm_dirpath(path), k.result);
    EXPECT_STREQ(path, k.out);
  }
}

TEST_F(ZsMain, TraceLinesOnlyWithTheDebugVariable) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(zs_trace("INFO:  quiet\n"), 1);
  EXPECT_EQ(captured(), "");
  // Even level 0 turns the lines on: what counts is that the variable is there, not its value.
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "0");
  testing::internal::CaptureStdout();
  EXPECT_EQ(zs_trace("INFO:  loud\n"), 1);
  EXPECT_EQ(captured(), "ZELSETUP INFO:  loud\n");
  const std::string huge(2000, 'h');
  testing::internal::CaptureStdout();
  zs_trace(huge.c_str());
  // The 511 characters include the nine of the "ZELSETUP " prefix, so 502 of the 2000 remain.
  EXPECT_EQ(captured().size(), 511u);  // bounded by the line buffer
}

TEST_F(ZsMain, BinPathsAndPlatformAnswers) {
  char out[256];
  EXPECT_EQ(zs_get_bindir("C:\\kvx", out), 1);
  EXPECT_STREQ(out, "C:\\kvx\\bin\\");
  EXPECT_EQ(zs_get_cmdfile("C:\\kvx", "zelv", out), 1);
  EXPECT_STREQ(out, "C:\\kvx\\bin\\zelv.bat");
  EXPECT_STREQ(zs_get_binname(), "bin");
  zs_get_cmdext(out);
  EXPECT_STREQ(out, "bat");
  EXPECT_EQ(zs_get_pdmexe(out), 1);
  EXPECT_STREQ(out, "pdm.exe");
  EXPECT_EQ(zs_link_supported(), 0);
  EXPECT_EQ(zs_platform_path_ok("C:\\x", nullptr), 1);
  EXPECT_EQ(zs_auxcmds_done("C:\\x"), 1);
  EXPECT_EQ(zs_post_copy_file("C:\\x", nullptr), 1);
  EXPECT_EQ(zs_is_gui(), 1);
  char host[64];
  // The loop below reads host up to its terminator, so a failed call must stop the test here.
  ASSERT_NE(zs_get_hostname(host, sizeof host), 0);
  for (const char* p = host; *p != '\0'; p++) EXPECT_FALSE(*p >= 'A' && *p <= 'Z') << host;
}

TEST_F(ZsMain, HiddenCommandsGiveTheirExitCode) {
  char windows[1024];
  ASSERT_TRUE(win_from_native_path(ZEL_TEST_CHILD, windows, sizeof windows));
  // The quotes keep a program path with spaces together as one word, apart from the arguments.
  EXPECT_EQ(zs_exec_hidden((std::string("\"") + windows + "\" exit 7").c_str()), 7);
  EXPECT_EQ(zs_exec_hidden((std::string("\"") + windows + "\" exit 0").c_str()), 0);
  // A program that cannot be started gives -1, which a caller can tell from the exit codes above.
  EXPECT_EQ(zs_exec_hidden("C:\\no\\such\\program.exe"), -1);
}

}  // namespace

namespace {

// Every message the start-up core shows is in the built catalogue, fits a
// 256-character buffer whole and carries its arguments.
TEST_F(ZsMain, CatalogueHoldsTheMessagesWithTheirArguments) {
  struct Case {
    int number;
    std::string text;  // with the arguments below
    const char* must_hold;
  };
  // The texts are formatted as the table is built. Message 10052, for instance, takes 1 and 7 and
  // must contain "1 to 7", which also checks the order of its arguments.
  const Case with_args[] = {
      {105, msg(105, "zelfoo"), "zelfoo"},
      {109, msg(109, "-x"), "-x"},
      {110, msg(110, "-text"), "-text"},
      {204, msg(204, "administrator"), "administrator"},
      {416, msg(416, "C:\\d\\moldlib"), "C:\\d\\moldlib"},
      {417, msg(417, "C:\\d\\moldlib"), "C:\\d\\moldlib"},
      {601, msg(601, "pdmcli"), "pdmcli"},
      {10001, msg(10001, "1 2"), "[1 2]"},
      {10002, msg(10002, "3"), "[3]"},
      {10011, msg(10011, u"copying"), "copying"},
      {10052, msg(10052, 1, 7), "1 to 7"},
  };
  for (const Case& k : with_args) {
    SCOPED_TRACE(k.number);
    EXPECT_NE(k.text.find(k.must_hold), std::string::npos) << k.text;
  }
  // Every title and kind the action table names.
  for (int type = 0; type < 70; type++) {
    const ActionTypeRow* row = zs_get_actrow(type);
    // Not every number below 70 needs a row; the gaps are passed over.
    if (row == nullptr) continue;
    // Zeroed first, so a translation that reports success but writes nothing is caught by the
    // check on the first character.
    ZelWchar text[256] = {};
    EXPECT_EQ(message_translate(text, 256, row->title), 0) << type;
    EXPECT_NE(text[0], 0) << type;
    EXPECT_EQ(message_translate(text, 256, row->kind), 0) << type;
  }
  // These are only looked up and checked for being non-empty; no arguments are passed.
  for (int number : {103, 108, 111, 404, 405, 471, 503, 547, 548, 1189, 10003, 10004, 10005,
                     10006, 10008, 10009, 10010, 10015, 10016, 10017, 10018, 10019, 10020, 10021,
                     10022, 10023, 10050, 10051, 10053, 10054, 151, 153, 160, 203, 551, 611,
                     809}) {
    SCOPED_TRACE(number);
    ZelWchar text[256] = {};
    EXPECT_EQ(message_translate(text, 256, number), 0);
    EXPECT_NE(text[0], 0);
  }
}

}  // namespace

namespace {

// The setup's file covers its numbers up to the dialog help rows, and no
// other message file of the catalogue claims any of them.
TEST_F(ZsMain, SetupMessagesHaveTheirRangeToThemselves) {
  mstg_load_index_once();
  bool found = false;
  for (int32_t i = 0; i < mstg_index_count(); i++) {
    const MstgFileDesc* d = mstg_index_at(i);
    ASSERT_NE(d, nullptr);
    const bool is_setup = d->first == 100 && d->last == 21999;
    found = found || is_setup;
    if (!is_setup) {
      SCOPED_TRACE(std::to_string(d->first) + "-" + std::to_string(d->last));
      // The other file must lie wholly on one side. A range of 50 to 150 would fail, since it ends
      // above 99 and starts below 22000.
      EXPECT_TRUE(d->last < 100 || d->first > 21999);
    }
  }
  // Without this an empty index would pass, because the loop would have nothing to check.
  EXPECT_TRUE(found);
  ZelWchar text[256] = {};
  EXPECT_EQ(message_translate(text, 256, 377), 0);  // the messages that were there stay
}

}  // namespace

namespace {

// Without a first word nothing names the setup's directory, so the core
// start-up cannot find the catalogue: it says so and ends with its status.
TEST_F(ZsMain, NoSetupDirectoryStopsTheCoreStart) {
  // SetUp removed zelsetup_directory and no preset is given. With the preset, the same bare
  // command gets as far as the usage text and status 255 in the table of command lines.
  EXPECT_EXIT(run_main({"zel"}, nullptr), ::testing::ExitedWithCode(4),
              ::testing::StartsWith("system directory not found"));
}

}  // namespace
