// On-line help in the user-guide program: the availability test, the
// application name and daemon flag, requests reaching the user-guide
// stand-in over its channel, the partner replaced (and the old one ended,
// killed when it must be) once it has ended or replied, menu requests and
// their limits, text requests shown through a temporary file, and what the
// stand-in records.
#include "messages/zelguide.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/coreinit.h"
#include "foundation/tests/debug_level.h"
#include "foundation/trailvers.h"
#include "messages/htmlhelp.h"
#include "platform/base.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/run_program.h"
#include "platform/tests/standin_support.h"
#include "platform/tests/temp_root.h"

namespace {

// Used by SetUp and restart_module. The "stubborn" case expects its second send to last at least
// this long, so a larger value makes that test, and the ending of any partner that ignores its
// channel, slower.
constexpr uint32_t TEST_GRACE_MS = 300;

// The variables these tests set, put back as they were at the end.
const char* const GUIDE_VARIABLES[] = {"ZELUSERGUIDE", "ZEL_DOCS", "ZEL_DIRECTORY",     "KVX_DOCS",
                                       "KVX_HELP",     "TMP",      "ZEL_USERGUIDE_MODE"};

std::string windows_form(const std::string& native) {
  char out[4096];
  EXPECT_TRUE(win_from_native_path(native.c_str(), out, sizeof out)) << native;
  return out;
}

std::string native_form(const std::string& windows) {
  char out[4096];
  EXPECT_TRUE(win_to_native_path(windows.c_str(), out, sizeof out)) << windows;
  return out;
}

// An empty field between two tabs is kept, but a tab at the end adds none: "a\t\tb" gives "a", ""
// and "b", while "a\t" gives only "a". An empty line gives no fields.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// A record line "<pid>\t<rest>".
struct Record {
  // Tells the partner processes apart: a request belongs to a start when both records carry the
  // same pid.
  pid_t pid;
  std::string rest;
};

// The count is only handed to the wait. The result holds whatever lines came back, so callers
// assert its size before they index it.
std::vector<Record> read_records(const std::string& name, size_t count) {
  std::vector<Record> records;
  for (const std::string& line : standin_wait_lines(standin_record_path(name), count)) {
    // Only the first tab separates. "12\t-start_mode\thelp" gives pid 12 and the rest
    // "-start_mode\thelp", which arguments_of splits further. Without a tab the whole line is
    // taken as the pid and the rest is empty.
    const size_t tab = line.find('\t');
    records.push_back({static_cast<pid_t>(std::stol(line.substr(0, tab))),
                       tab == std::string::npos ? "" : line.substr(tab + 1)});
  }
  return records;
}

// The default count of 0 asks for no particular number of lines, which suits checks that nothing
// was started. Tests that need a record to have arrived pass the number they expect.
std::vector<Record> starts(size_t count = 0) { return read_records("userguide/starts.log", count); }
std::vector<Record> requests(size_t count) { return read_records("userguide/requests.log", count); }
std::vector<Record> texts(size_t count = 0) { return read_records("userguide/texts.log", count); }

std::vector<std::string> arguments_of(const Record& start) { return split_tabs(start.rest); }

// True when `pid`, a child of this process, has ended and was waited for:
// not even a zombie of it is left.
bool reaped(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves an ended child waitable, so the check does not reap it itself, and WNOHANG
  // keeps it from blocking on a running one. A running child and a zombie both make waitid return
  // 0; only a pid that is no longer a child gives ECHILD.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == -1 &&
         errno == ECHILD;
}

// Linux keeps one directory entry per thread of the process here, the main thread included, so a
// single-threaded process gives 1.
size_t thread_count() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    count++;
  }
  return count;
}

// One line of a text request.
using Line = ZelWchar[ZELGUIDE_LINE_SIZE];
// Zeros fill the rest of the field, so no text of an earlier use remains. Text of exactly
// ZELGUIDE_LINE_SIZE units leaves no terminating zero, and longer text is cut. The array parameter
// is really a pointer, so the bound has to come from the constant.
void set_line(Line line, const std::u16string& text) {
  for (size_t i = 0; i < ZELGUIDE_LINE_SIZE; i++) line[i] = i < text.size() ? text[i] : 0;
}

// Gives each test a usable user guide in a temporary root, with the module at its start, and puts
// the process-wide settings back afterwards. Tests that need another environment change it first
// and then reset what the module remembers.
class ZelGuide : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each value is copied before its variable is cleared. Clearing them all keeps settings of the
    // machine, such as a browser help or another TMP, from changing the results.
    for (const char* name : GUIDE_VARIABLES) {
      const char* value = win_getenv(name);
      saved_env_.emplace_back(name,
                              value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      SetEnvironmentVariableA(name, nullptr);
    }
    saved_run_mode_ = zel_get_run_mode();
    zel_set_run_mode(0);
    // The availability test needs both of these. The KVX variables stay unset, because a usable
    // browser help would make the user guide unavailable.
    SetEnvironmentVariableA("ZELUSERGUIDE", windows_form(ZEL_USERGUIDE).c_str());
    SetEnvironmentVariableA("ZEL_DOCS", windows_form(root_.root()).c_str());
    // The resets follow the environment changes, so no answer remembered from an earlier test is
    // used with the new values. The grace time comes after the reset, in the same order as in
    // restart_module.
    html_help_reset_state();
    zelguide_reset_state();
    zelguide_set_partner_grace(TEST_GRACE_MS);
  }
  void TearDown() override {
    // The reset ends the partner the module still holds. The loop then goes through every recorded
    // start, to catch partners the module no longer knows, for example after a test stopped
    // halfway. The log can still be read because root_ is destroyed only after TearDown.
    zelguide_reset_state();
    for (const Record& start : starts()) standin_kill(start.pid);
    html_help_reset_state();
    zel_set_run_mode(saved_run_mode_);
    for (const auto& [name, value] : saved_env_) {
      SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
    }
  }

  // Puts the module back to its start with the test's grace time.
  static void restart_module() {
    // Environment changes made by the test stay in force, so a test can set variables, call this
    // and have the module look at them afresh.
    zelguide_reset_state();
    zelguide_set_partner_grace(TEST_GRACE_MS);
  }

  TempPlatformRoot root_;
  int32_t saved_run_mode_ = 0;
  // An empty optional stands for a variable that was not set, so TearDown removes it again instead
  // of leaving it set to an empty string.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// --- Settings ---

TEST_F(ZelGuide, AppNameIsSetOnceAndDefaultsToTheApplicationName) {
  EXPECT_EQ(std::string(zelguide_get_app_name()), std::string(zel_get_application_name()));
  // A null name is refused without using up the single setting: "first" is still accepted
  // afterwards.
  EXPECT_EQ(zelguide_set_app_name(nullptr), 0);
  EXPECT_EQ(zelguide_set_app_name("first"), 1);
  EXPECT_EQ(zelguide_set_app_name("second"), 0);
  EXPECT_STREQ(zelguide_get_app_name(), "first");
}

TEST_F(ZelGuide, DaemonFlagIsFixedByItsFirstSettingOrReading) {
  using Call = int (*)();
  // Lambdas without captures convert to plain function pointers, so the setters fit the same table
  // as the getter and the clearing call.
  const Call set_0 = [] { return zelguide_daemon(0); };
  const Call set_1 = [] { return zelguide_daemon(1); };
  const Call set_5 = [] { return zelguide_daemon(5); };
  const Call get = zelguide_daemon_get;
  const Call clear = zelguide_daemon_clear;
  struct Step {
    Call call;
    int answer;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The call that fixes the flag answers -1; a later, ignored one answers the value that stands.
  // After set_1, for example, set_0 answers 1 and the flag stays 1. Clearing also counts as a
  // setting, so set_1 after it answers 0.
  const Case cases[] = {
      {"set then ignored", {{set_1, -1}, {get, 1}, {set_0, 1}, {get, 1}}},
      {"nonzero gives 1", {{set_5, -1}, {get, 1}}},
      {"set to 0", {{set_0, -1}, {set_1, 0}, {get, 0}}},
      {"reading fixes an unset flag", {{get, 0}, {set_1, 0}, {get, 0}}},
      {"clear after set", {{set_1, -1}, {clear, 0}, {get, 0}, {set_1, 0}, {get, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an unset flag; otherwise its first call would be answered with the value
    // left by the case before.
    restart_module();
    for (size_t i = 0; i < c.steps.size(); i++) {
      EXPECT_EQ(c.steps[i].call(), c.steps[i].answer) << "step " << i;
    }
  }
}

TEST_F(ZelGuide, IgnoredDaemonChangeIsReportedOnlyAtADebugLevel) {
  // This call fixes the flag, so both later calls are ignored changes. The exact comparison at the
  // end shows that only the one made at debug level 1 printed something.
  zelguide_daemon(1);
  testing::internal::CaptureStdout();
  {
    const DebugLevel quiet(0);
    zelguide_daemon(0);
  }
  {
    const DebugLevel debug(1);
    zelguide_daemon(0);
  }
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "zelguide_daemon change ignored after initialization\n");
}

TEST_F(ZelGuide, AvailableNeedsTheProgramAndDocumentationAndNoBrowserHelp) {
  const std::string missing = windows_form(root_.root() + "/nothing/zeluserguide");
  const std::string docs = windows_form(root_.root());
  struct Case {
    const char* name;
    std::optional<std::string> program;
    bool docs;
    bool browser_help;
    int answer;
  };
  // Each refused case departs from the first in one respect. The missing program has a well-formed
  // path with no file behind it, and the last case has everything the user guide needs but is
  // refused because browser help is usable too.
  const Case cases[] = {
      {"program and documentation", windows_form(ZEL_USERGUIDE), true, false, 1},
      {"no ZELUSERGUIDE", std::nullopt, true, false, 0},
      {"no ZEL_DOCS", windows_form(ZEL_USERGUIDE), false, false, 0},
      {"program missing", missing, true, false, 0},
      {"browser help usable", windows_form(ZEL_USERGUIDE), true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnvironmentVariableA("ZELUSERGUIDE", c.program ? c.program->c_str() : nullptr);
    SetEnvironmentVariableA("ZEL_DOCS", c.docs ? docs.c_str() : nullptr);
    SetEnvironmentVariableA("KVX_DOCS", c.browser_help ? docs.c_str() : nullptr);
    SetEnvironmentVariableA("KVX_HELP",
                            c.browser_help ? windows_form(ZEL_BROWSER).c_str() : nullptr);
    // Both modules are reset, since the answer depends on the browser help as well and
    // zelguide_available keeps its first answer. Without this the later cases would see the result
    // of the first.
    html_help_reset_state();
    restart_module();
    EXPECT_EQ(zelguide_available(), c.answer);
  }
}

TEST_F(ZelGuide, AvailabilityIsTestedOnceUntilWantedIsSetAgain) {
  EXPECT_EQ(zelguide_available(), 1);
  SetEnvironmentVariableA("ZELUSERGUIDE", nullptr);
  EXPECT_EQ(zelguide_available(), 1);  // a change is not noticed
  // Setting wanted, even to the value it already has, drops the remembered answer, so the next
  // call looks at the environment again.
  zelguide_set_wanted(1);
  EXPECT_EQ(zelguide_available(), 0);

  SetEnvironmentVariableA("ZELUSERGUIDE", windows_form(ZEL_USERGUIDE).c_str());
  zelguide_set_wanted(1);
  EXPECT_EQ(zelguide_available(), 1);
  // Not wanted any more: the earlier positive answer does not stay.
  zelguide_set_wanted(0);
  EXPECT_EQ(zelguide_available(), 0);
  // Sending is refused too, although the program was found earlier in this test, and no partner is
  // started for it.
  EXPECT_EQ(zelguide_send_msg("!app!help!"), 0);
  EXPECT_TRUE(starts().empty());
}

// --- Requests over the channel ---

TEST_F(ZelGuide, FirstMessageStartsThePartnerAndLaterOnesReuseIt) {
  // The first send relies on this call, because it is the availability test that makes the program
  // known to the module.
  ASSERT_EQ(zelguide_available(), 1);
  EXPECT_EQ(zelguide_send_msg("!app!search!"), 1);
  testing::internal::CaptureStderr();
  {
    const DebugLevel debug(ZELGUIDE_TRACE_LEVEL);
    EXPECT_EQ(zelguide_send_msg("!app!help!"), 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Zelguide Msg : !app!help!\n");

  // Waiting for both requests comes first; the start log is read after that, when a second partner
  // would have had to start to answer the second message.
  const std::vector<Record> got = requests(2);
  ASSERT_EQ(got.size(), 2u);
  const std::vector<Record> started = starts();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(arguments_of(started[0]), (std::vector<std::string>{"-start_mode", "help"}));
  EXPECT_EQ(got[0].pid, started[0].pid);
  EXPECT_EQ(got[0].rest, "!app!search!");
  EXPECT_EQ(got[1].pid, started[0].pid);
  EXPECT_EQ(got[1].rest, "!app!help!");
}

TEST_F(ZelGuide, EveryRequestIsRecordedAsOneLine) {
  // Control characters would split a record or shift its fields.
  struct Case {
    const char* message;
    const char* recorded;
  };
  // A control character is recorded as \x and two hexadecimal digits, so a newline becomes \x0A. A
  // backslash is left as it is, which keeps paths readable.
  const Case cases[] = {
      {"!app!line\nbreak!", "!app!line\\x0Abreak!"},
      {"!app!tab\there!", "!app!tab\\x09here!"},
      {"!app!return\r!", "!app!return\\x0D!"},
      {"!app!C:\\kvx\\doc\\!", "!app!C:\\kvx\\doc\\!"},
  };
  ASSERT_EQ(zelguide_available(), 1);
  for (const Case& c : cases) EXPECT_EQ(zelguide_send_msg(c.message), 1) << c.recorded;
  const std::vector<Record> got = requests(std::size(cases));
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].rest, cases[i].recorded);
  // Counts the raw lines once all requests have arrived. A newline written unescaped would have
  // split its record and made this more than the four messages sent.
  EXPECT_EQ(standin_read_lines(standin_record_path("userguide/requests.log")).size(),
            std::size(cases));
}

TEST_F(ZelGuide, ProgramAndTextFileUnderNamesWithBlanksStayOneArgumentEach) {
  const std::filesystem::path directory = std::filesystem::path(root_.root()) / "user guide & co";
  const std::filesystem::path temp = directory / "temp files";
  std::filesystem::create_directories(temp);
  std::filesystem::create_symlink(ZEL_USERGUIDE, directory / "zeluserguide");
  SetEnvironmentVariableA("ZELUSERGUIDE", windows_form(directory / "zeluserguide").c_str());
  SetEnvironmentVariableA("TMP", windows_form(temp).c_str());
  ASSERT_EQ(zelguide_available(), 1);

  ASSERT_EQ(zelguide_send_msg("!app!help!"), 1);
  const std::vector<Record> got = requests(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rest, "!app!help!");

  Line lines[1];
  set_line(lines[0], u"shown");
  ASSERT_EQ(zelguide_show_text(lines, 1), 1);
  const std::vector<Record> started = starts();
  // The text request runs the program a second time instead of using the partner that took the
  // help message, hence two starts.
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(arguments_of(started[0]), (std::vector<std::string>{"-start_mode", "help"}));
  const std::vector<std::string> arguments = arguments_of(started[1]);
  // The six are -app, the name, -start_mode, tmptext, -text and the file. A file path split at its
  // blanks would raise the number.
  ASSERT_EQ(arguments.size(), 6u);
  EXPECT_EQ(std::filesystem::path(native_form(arguments[5])).parent_path(), temp);
  const std::vector<Record> shown = texts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rest, "shown");
}

TEST_F(ZelGuide, PartnerThatIgnoresItsChannelEndsWithItsParent) {
  // A parent that dies without ending its partner (a crashed program) must
  // not leave the partner running.
  ASSERT_EQ(thread_count(), 1u) << "the parent is forked, which needs a single thread";
  SetEnvironmentVariableA("ZEL_USERGUIDE_MODE", "stubborn");
  ASSERT_EQ(zelguide_available(), 1);
  // Empties the stdio buffers before the fork, so that the child does not inherit pending output
  // and print it a second time.
  fflush(nullptr);
  const pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    // Dies once the partner has connected and read the request.
    const bool sent = zelguide_send_msg("!app!help!") == 1;
    // _exit skips the exit handlers and static destructors, so the child dies without an orderly
    // end of its partner. Status 0 means that the message was sent and its record was seen.
    _exit(sent && standin_wait_lines(standin_record_path("userguide/requests.log"), 1).size() == 1
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(parent, &status, 0), parent);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::vector<Record> got = requests(1);
  ASSERT_EQ(got.size(), 1u);
  // The partner is a grandchild of this process, so reaped cannot be used and the test waits for
  // the pid to disappear. In "stubborn" mode the closing of the channel does not end it, so its
  // end must come from the death of its parent.
  EXPECT_TRUE(standin_wait_gone(got[0].pid));
}

TEST_F(ZelGuide, MessageWithoutProgramIsNotSent) {
  // Without the availability test no program is known.
  EXPECT_EQ(zelguide_send_msg("!app!help!"), 0);
  EXPECT_EQ(zelguide_send_msg(nullptr), 0);
  EXPECT_TRUE(starts().empty());
}

TEST_F(ZelGuide, PartnerThatEndedOrRepliedIsEndedAndReplaced) {
  struct Case {
    const char* mode;
    bool exits;   // ends by itself after the first message
    bool killed;  // ignores the closed channel: killed after the grace time
  };
  const Case cases[] = {
      {"reply", false, false},
      {"exit", true, false},
      {"stubborn", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetEnvironmentVariableA("ZEL_USERGUIDE_MODE", c.mode);
    restart_module();
    ASSERT_EQ(zelguide_available(), 1);
    const size_t before_starts = starts().size();
    // The logs grow over the cases, so each case counts from what is already there. With two
    // requests per case, the second case starts at 2 and waits for 3 and then 4.
    const size_t before = standin_read_lines(standin_record_path("userguide/requests.log")).size();

    ASSERT_EQ(zelguide_send_msg("first"), 1);
    std::vector<Record> got = requests(before + 1);
    ASSERT_EQ(got.size(), before + 1);
    const pid_t old_pid = got.back().pid;
    // The partner must be gone before the second message, or the case would test a running partner
    // instead of an ended one.
    if (c.exits) {
      ASSERT_TRUE(standin_wait_gone(old_pid));
    }

    const auto sent_at = std::chrono::steady_clock::now();
    ASSERT_EQ(zelguide_send_msg("second"), 1);
    const auto took = std::chrono::steady_clock::now() - sent_at;
    EXPECT_TRUE(reaped(old_pid));  // not even a zombie is left
    // Only the lower bound is checked: the partner must be given its full grace time before it is
    // killed. An upper bound would depend on the load of the machine.
    if (c.killed) {
      EXPECT_GE(took, std::chrono::milliseconds(TEST_GRACE_MS));
    }

    got = requests(before + 2);
    ASSERT_EQ(got.size(), before + 2);
    EXPECT_NE(got.back().pid, old_pid);
    EXPECT_EQ(got.back().rest, "second");
    EXPECT_EQ(starts().size(), before_starts + 2);

    // Putting the module back ends the new partner the same way.
    const pid_t new_pid = got.back().pid;
    restart_module();
    EXPECT_TRUE(reaped(new_pid));
  }
}

TEST_F(ZelGuide, StartDaemonStartsThePartnerAheadOfUse) {
  // Starting with an unset flag fixes it at 0, so the setting that follows is ignored and answers
  // 0 instead of -1.
  EXPECT_EQ(zelguide_start_daemon(), 0);  // unset counts as 0 and stays 0
  EXPECT_EQ(zelguide_daemon(1), 0);

  restart_module();
  zelguide_daemon(1);
  // With a nonzero run mode the start is refused and the flag, set to 1 just before, is cleared as
  // well.
  zel_set_run_mode(1);
  EXPECT_EQ(zelguide_start_daemon(), 0);
  EXPECT_EQ(zelguide_daemon_get(), 0);
  zel_set_run_mode(0);

  restart_module();
  zelguide_daemon(1);
  // No availability test is made by hand here: the start finds the program itself, and the message
  // sent below relies on that.
  EXPECT_EQ(zelguide_start_daemon(), 1);
  // Waits for the start record, since no request has been sent yet whose arrival would show that
  // the partner is running.
  const std::vector<Record> started = starts(1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(arguments_of(started[0]), (std::vector<std::string>{"-start_mode", "help"}));
  ASSERT_EQ(zelguide_send_msg("!app!help!"), 1);
  const std::vector<Record> got = requests(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pid, started[0].pid);
  EXPECT_EQ(starts().size(), 1u);
}

TEST_F(ZelGuide, StartDaemonThatCannotStartClearsTheFlagAndSaysSo) {
  // Readable, so the availability test passes, but it cannot run.
  const std::string program = root_.root() + "/notaprogram";
  std::ofstream(program) << "text\n";
  // Without any execute bit the file can be read but not run, so the failure comes from the start
  // and not from the availability test.
  chmod(program.c_str(), 0644);
  SetEnvironmentVariableA("ZELUSERGUIDE", windows_form(program).c_str());
  zelguide_daemon(1);
  testing::internal::CaptureStdout();
  {
    const DebugLevel debug(1);
    EXPECT_EQ(zelguide_start_daemon(), 0);
  }
  fflush(stdout);
  EXPECT_NE(
      testing::internal::GetCapturedStdout().find("Error Initializing Zel/Userguide as daemon\n"),
      std::string::npos);
  // The failed start leaves the flag at 0 and a later message is refused, so callers see the same
  // answers as without a daemon.
  EXPECT_EQ(zelguide_daemon_get(), 0);
  EXPECT_EQ(zelguide_send_msg("!app!help!"), 0);
}

// --- Menu requests ---

TEST_F(ZelGuide, MenuRequestsComposeTheirMessages) {
  ASSERT_EQ(zelguide_set_app_name("app"), 1);
  struct Case {
    std::u16string request;
    const char* message;
  };
  // The request is split at its first "&" and the main part goes first: "A@B&C@D" becomes "C@D"
  // and then "A@B". An empty alternative becomes "@", one without a pick gets a trailing "@", and
  // fields after a second "@" are dropped. A later "&" belongs to the pick, as in "Pick & more".
  const Case cases[] = {
      {u"A@B&C@D", "!app!C@D!A@B!"},
      {u"&C@D", "!app!C@D!@!"},
      {u"A&C@D", "!app!C@D!A@!"},
      {u"A@B@X&C@D@E", "!app!C@D!A@B!"},
      {u"Alt menu@Alt pick&Main menu@Pick & more", "!app!Main menu@Pick & more!Alt menu@Alt pick!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(zelguide_show_menu_pick(c.request.c_str()), 1);
  }
  const std::vector<Record> got = requests(std::size(cases));
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].rest, cases[i].message);
}

TEST_F(ZelGuide, InvalidOrLongMenuRequestsSendNothing) {
  ASSERT_EQ(zelguide_set_app_name("app"), 1);
  // With "app" the request may hold 248 characters: 248 + 3 + 4 stays
  // below 256.
  std::u16string longest = u"A@B&C@";
  // "A@B&C@" has 6 characters, so 242 more make 248. The message built from it is "!app!C@" (7),
  // the 242 and "!A@B!" (5), together 254. One more character in the request is refused.
  longest.append(248 - 6, u'x');
  const std::u16string too_long = longest + u"x";
  // In order: no "&", no "@" in the main part, an empty main menu, an empty main pick, an empty
  // request, and one of 249 characters. The main part must be complete, whereas the alternative
  // may be empty.
  const std::u16string refused[] = {u"A@BC@D", u"A@B&C", u"A@B&@D", u"A@B&C@", u"", too_long};
  for (const std::u16string& request : refused) {
    SCOPED_TRACE(std::string(request.begin(), request.end()));
    EXPECT_EQ(zelguide_show_menu_pick(request.c_str()), 0);
  }
  EXPECT_EQ(zelguide_show_menu_pick(nullptr), 0);
  EXPECT_TRUE(starts().empty());

  ASSERT_EQ(zelguide_show_menu_pick(longest.c_str()), 1);
  const std::vector<Record> got = requests(1);
  ASSERT_EQ(got.size(), 1u);
  std::string message = "!app!C@";
  message.append(248 - 6, 'x').append("!A@B!");
  EXPECT_EQ(got[0].rest, message);
  EXPECT_EQ(got[0].rest.size(), 254u);
}

TEST_F(ZelGuide, MenuRequestNeedsTheUserGuide) {
  // No reset is needed after this change, because nothing has asked for availability since SetUp.
  SetEnvironmentVariableA("ZEL_DOCS", nullptr);
  EXPECT_EQ(zelguide_show_menu_pick(u"A@B&C@D"), 0);
  EXPECT_TRUE(starts().empty());
}

// --- Text requests ---

TEST_F(ZelGuide, ShowTextHandsTheLinesToTheProgramInAFreshFile) {
  // The quotes, "&" and "|" would be changed or would split the argument if the name were not
  // quoted on its way to the program. The comparison below expects it back unchanged.
  const std::string app = "my \"help\" & | app";
  ASSERT_EQ(zelguide_set_app_name(app.c_str()), 1);
  Line lines[3];
  set_line(lines[0], u"first line");
  set_line(lines[1], u"  second,  with blanks");
  // A line that fills its field has no terminating zero, so the module must stop at the field size
  // and not run on into the memory after it.
  set_line(lines[2], std::u16string(ZELGUIDE_LINE_SIZE, u'y'));  // fills its field
  ASSERT_EQ(zelguide_show_text(lines, 3), 1);
  ASSERT_EQ(zelguide_show_text(lines, 1), 1);

  const std::vector<Record> started = starts();
  ASSERT_EQ(started.size(), 2u);
  std::vector<std::string> files;
  for (const Record& start : started) {
    const std::vector<std::string> arguments = arguments_of(start);
    ASSERT_EQ(arguments.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.begin() + 5),
              (std::vector<std::string>{"-app", app, "-start_mode", "tmptext", "-text"}));
    files.push_back(arguments[5]);
  }
  EXPECT_NE(files[0], files[1]);
  for (const std::string& file : files) {
    const std::filesystem::path native = native_form(file);
    // TMP was cleared by the fixture, so the files go to the tmp directory of the temporary root.
    // They still exist after the program has run, as the check below shows.
    EXPECT_EQ(native.parent_path(), std::filesystem::path(root_.root()) / "tmp");
    EXPECT_TRUE(std::filesystem::exists(native));
  }

  const std::vector<Record> got = texts();
  ASSERT_EQ(got.size(), 4u);
  const std::string expected[] = {"first line", "  second,  with blanks",
                                  std::string(ZELGUIDE_LINE_SIZE, 'y'), "first line"};
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].rest, expected[i]);
    // The first call wrote three lines, so records 0 to 2 belong to the first process and record 3
    // to the second.
    EXPECT_EQ(got[i].pid, started[i < 3 ? 0 : 1].pid);
  }
}

TEST_F(ZelGuide, ShowTextWritesTheFileThatWasCreated) {
  // A name with capitals: the lines must go to that very file, not to a
  // lower-cased twin.
  win_queue_temp_name_chars("UPPERC");
  Line lines[1];
  set_line(lines[0], u"only line");
  ASSERT_EQ(zelguide_show_text(lines, 1), 1);
  const std::vector<Record> started = starts();
  ASSERT_EQ(started.size(), 1u);
  const std::vector<std::string> arguments = arguments_of(started[0]);
  ASSERT_EQ(arguments.size(), 6u);
  const std::filesystem::path native = native_form(arguments[5]);
  EXPECT_EQ(native.filename(), "UPPERC.tmp");
  std::ifstream in(native);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The zeros that pad the field do not reach the file: each line is its text and one newline.
  EXPECT_EQ(content, "only line\n");
  EXPECT_FALSE(std::filesystem::exists(native.parent_path() / "upperc.tmp"));
}

TEST_F(ZelGuide, ShowTextThatCannotWriteItsFileRunsNothingAndLeavesNothing) {
  Line lines[2];
  set_line(lines[0], u"first");
  set_line(lines[1], u"second");
  win_fault_set(WinFaultKind::write, 1);  // a full disk
  EXPECT_EQ(zelguide_show_text(lines, 2), 0);
  // The fault is lifted before the checks, so it cannot disturb other file work in this test or a
  // later one.
  win_fault_reset();
  EXPECT_TRUE(starts().empty());
  // Either the directory was never made or it is empty; a half-written text file must not stay
  // behind.
  EXPECT_TRUE(!std::filesystem::exists(root_.root() + "/tmp") ||
              std::filesystem::is_empty(root_.root() + "/tmp"));
}

TEST_F(ZelGuide, StandInRecordsEveryLineOfATextWhole) {
  const std::string file = root_.root() + "/lines.txt";
  std::ofstream(file, std::ios::binary) << std::string(5000, 'x') << "\ncrlf\r\ntab\tin\n\nlast";
  ASSERT_EQ(run_program({ZEL_USERGUIDE, "-text", windows_form(file)}), 0);
  const std::vector<Record> got = texts();
  std::vector<std::string> lines;
  for (const Record& record : got) lines.push_back(record.rest);
  EXPECT_EQ(lines,
            (std::vector<std::string>{std::string(5000, 'x'), "crlf", "tab\\x09in", "", "last"}));
}

TEST_F(ZelGuide, ShowTextRunsNothingWithoutUserGuideOrLines) {
  Line lines[1];
  set_line(lines[0], u"line");
  EXPECT_EQ(zelguide_show_text(nullptr, 1), 0);
  EXPECT_EQ(zelguide_show_text(lines, -1), 0);
  SetEnvironmentVariableA("ZELUSERGUIDE", nullptr);
  // Drops any availability answer remembered by the calls above; without it the removal of
  // ZELUSERGUIDE could go unnoticed.
  zelguide_set_wanted(1);
  EXPECT_EQ(zelguide_show_text(lines, 1), 0);
  EXPECT_TRUE(starts().empty());
  EXPECT_TRUE(!std::filesystem::exists(root_.root() + "/tmp") ||
              std::filesystem::is_empty(root_.root() + "/tmp"));
}

}  // namespace
