// Tests of the error reporter, dbg_err_crash and its companions, the debug
// level, the exit functions, the debug log and the toolkit error names.
#include "foundation/diag.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "files/fatal.h"
#include "foundation/memdebug.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "foundation/tests/death_support.h"

using ::testing::Eq;
using ::testing::ExitedWithCode;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

const std::string CONTINUING =
    "dbg_err_crash() -- continuing from serious error (ORDER_DEBUG).\n";
const std::string CRASHING = "dbg_err_crash() -- crashing out in ORDER_DEBUG ONLY.\n";

std::string file_contents(const std::string& path) {
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr) return "<missing>";
  std::string text = stream_contents(file);
  fclose(file);
  return text;
}

// What the error callback received.
struct CallbackCall {
  std::string text;
  intptr_t words[9];
  char last;
};
std::vector<CallbackCall> s_callback_calls;
void record_callback(const char* text, intptr_t w1, intptr_t w2, intptr_t w3, intptr_t w4,
                     intptr_t w5, intptr_t w6, intptr_t w7, intptr_t w8, intptr_t w9, char w10) {
  s_callback_calls.push_back({text, {w1, w2, w3, w4, w5, w6, w7, w8, w9}, w10});
}

std::vector<int> s_raises;
int record_raise(int signal_number) {
  s_raises.push_back(signal_number);
  return 0;
}

// Every test starts from the defaults.
class Diag : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    zel_set_error_print(0);
    zel_set_error_exit(0);
    zel_set_fatal_callback(nullptr);
    zel_set_error_file("");
    zel_set_debug_level(0);
    set_dbg_err_switch(0);
    dbg_set_crash_mode(-1);
    zel_set_error_callback(nullptr);
    zel_set_fatal_trap(0);
    zel_set_fatal_raise_hook(nullptr);  // the default raise
    s_callback_calls.clear();
    s_raises.clear();
  }
};

}  // namespace

// ---- Reporter ----

TEST_F(Diag, DefaultsAreSilent) {
  CaptureStdout();
  CaptureStderr();
  zel_report_fatal("fn", "bad %d", 1);
  zel_report_level_error("fn", 'E', "bad");
  zel_report_info("fn", "note");
  dbg_err_crash("fn", "serious %d", 2);
  dbg_err_msg("fn", "msg");
  dbg_info_msg("fn", "info");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(Diag, FramesOfTheThreeKinds) {
  zel_set_error_print(1);
  struct Case {
    void (*report)();
    const char* expected;
  };
  const Case cases[] = {
      {[] { zel_report_fatal("alloc", "value %d", 7); },
       "\n*** FATAL ERROR in alloc : ***\n\tvalue 7\n"},
      // The level character fills the frame first, the function name second.
      {[] { zel_report_level_error("parse", 'W', "line %s", "3"); },
       "\n*** W-LEVEL ERROR in parse : ***\n\tline 3\n"},
      {[] { zel_report_info("init", "ready"); }, "\n*** INFO MESSAGE from init : ***\n\tready\n"},
  };
  for (const Case& c : cases) {
    CaptureStderr();
    c.report();
    EXPECT_EQ(GetCapturedStderr(), c.expected);
  }
}

TEST_F(Diag, ErrorFileIsTruncatedFirstThenAppended) {
  const std::string path =
      ::testing::TempDir() + "zel_diag_errors_" + std::to_string(getpid()) + ".txt";
  FILE* old = fopen(path.c_str(), "w");
  ASSERT_NE(old, nullptr);
  fputs("left from an earlier run\n", old);
  fclose(old);

  zel_set_error_print(1);
  zel_set_error_file(path.c_str());
  CaptureStderr();
  zel_report_info("first", "one");
  zel_report_level_error("second", 'E', "two %d", 2);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(file_contents(path),
            "\n*** INFO MESSAGE from first : ***\n\tone\n"
            "\n*** E-LEVEL ERROR in second : ***\n\ttwo 2\n");
  remove(path.c_str());
}

TEST_F(Diag, UnopenableErrorFileMeansStandardError) {
  zel_set_error_print(1);
  zel_set_error_file("/nonexistent-directory-of-zel/errors.txt");
  CaptureStderr();
  zel_report_info("fn", "here");
  EXPECT_EQ(GetCapturedStderr(), "\n*** INFO MESSAGE from fn : ***\n\there\n");
}

TEST_F(Diag, MessageIsCutToTheBuffer) {
  zel_set_error_print(1);
  const std::string long_text(1500, 'x');
  CaptureStderr();
  zel_report_info("fn", "%s", long_text.c_str());
  EXPECT_EQ(GetCapturedStderr(),
            "\n*** INFO MESSAGE from fn : ***\n\t" + std::string(999, 'x') + "\n");
}

namespace {
std::vector<std::string> s_fatal_callback_names;
int32_t callback_refusing(const char* function) {
  s_fatal_callback_names.push_back(function);
  return 0;
}
int32_t callback_agreeing(const char*) { return 1; }

void fatal_report_with_exit(int print, int32_t (*callback)(const char*)) {
  stdout_to_stderr();
  zel_set_error_print(print);
  zel_set_error_exit(1);
  zel_set_fatal_callback(callback);
  zel_report_fatal("fn", "bad %d", 1);
}
}  // namespace

TEST_F(Diag, FatalReportEndsTheProgramWithTheExitSwitch) {
  EXPECT_EXIT(fatal_report_with_exit(1, nullptr), ExitedWithCode(2),
              Eq("\n*** FATAL ERROR in fn : ***\n\tbad 1\n" + FATAL_LINE));
  EXPECT_EXIT(fatal_report_with_exit(0, nullptr), ExitedWithCode(2), Eq(FATAL_LINE));
  EXPECT_EXIT(fatal_report_with_exit(0, callback_agreeing), ExitedWithCode(2), Eq(FATAL_LINE));
}

TEST_F(Diag, FatalCallbackOrKindCanKeepTheProgramRunning) {
  zel_set_error_exit(1);
  zel_set_fatal_callback(callback_refusing);
  s_fatal_callback_names.clear();
  zel_report_fatal("the_caller", "bad");
  ASSERT_EQ(s_fatal_callback_names.size(), 1u);
  EXPECT_EQ(s_fatal_callback_names[0], "the_caller");

  zel_set_fatal_callback(nullptr);
  zel_report_level_error("fn", 'E', "not fatal");  // only kind 2 ends the program
  zel_report_info("fn", "not fatal");
  SUCCEED();
}

TEST_F(Diag, ErrFprintfWritesToStandardErrorForNull) {
  CaptureStderr();
  EXPECT_EQ(zel_err_fprintf(nullptr, "%s-%d", "a", 1), 3);
  EXPECT_EQ(zel_err_fprintf(nullptr, "%s", std::string(1200, 'y').c_str()), 999);
  EXPECT_EQ(GetCapturedStderr(), "a-1" + std::string(999, 'y'));
}

TEST_F(Diag, PrintIntXarray) {
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  zel_print_int_xarray(out, "L: ", nullptr);

  int32_t* ints = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 4));
  zel_print_int_xarray(out, "L: ", ints);
  const int32_t values[] = {1, -2, 3};
  XAR_APPEND(&ints, 3, values);
  zel_print_int_xarray(out, "L: ", ints);

  int64_t* wide = static_cast<int64_t*>(xar_alloc(1, sizeof(int64_t), 4));
  zel_print_int_xarray(out, "L: ", wide);
  alignas(8) unsigned char not_an_array[64] = {};
  zel_print_int_xarray(out, "L: ", not_an_array + 8);

  zel_print_int_list(out, "P ", values, 2);
  EXPECT_EQ(stream_contents(out),
            "L: <NULL>\nL: []\nL: [1, -2, 3]\nL: <INVALID>\nL: <INVALID>\nP [1, -2]\n");
  fclose(out);
  XAR_FREE(&ints);
  XAR_FREE(&wide);
}

TEST_F(Diag, ToolkitErrorNames) {
  struct Case {
    int code;
    const char* name;
  };
  const Case cases[] = {
      {0, "ZEL_TK_NO_ERROR"},       {-1, "ZEL_TK_GENERAL_ERROR"},
      {-10, "ZEL_TK_OUT_OF_MEMORY"}, {-16, "ZEL_TK_INVALID_FILE"},
      {-17, "ZEL_TK_CANT_WRITE"},   {-28, "ZEL_TK_MSG_NOT_FOUND"},
      {-33, "ZEL_TK_CANT_ACCESS"},  {-34, " "},
      {1, " "},
  };
  for (const Case& c : cases) EXPECT_STREQ(zel_tk_error_name(c.code), c.name) << c.code;
}

// ---- Diagnostics ----

TEST_F(Diag, DbgErrCrashContinuesWhenDecidedAtLevelZero) {
  set_dbg_err_switch(1);
  EXPECT_EQ(get_dbg_err_switch(), 1);
  zel_set_error_callback(record_callback);
  CaptureStdout();
  dbg_err_crash("fn", "serious %d", 3);
  dbg_err_crash("fn", nullptr);
  dbg_err_crash(nullptr, "unseen");
  // The mode was decided at the first call and stays.
  zel_set_debug_level(5);
  dbg_err_crash("fn", "again");
  EXPECT_EQ(GetCapturedStdout(), "fn:  serious 3\n" + CONTINUING + "fn:  \n" + CONTINUING +
                                     CONTINUING + "fn:  again\n" + CONTINUING);
  ASSERT_EQ(s_callback_calls.size(), 4u);
  EXPECT_EQ(s_callback_calls[0].text, "dummy message");
  EXPECT_STREQ(reinterpret_cast<const char*>(s_callback_calls[0].words[0]),
               "dbg_err_crash() - continuing from serious error (ORDER_DEBUG).");
}

TEST_F(Diag, DbgErrCrashCutsItsMessage) {
  set_dbg_err_switch(1);
  CaptureStdout();
  dbg_err_crash("fn", "%s", std::string(700, 'z').c_str());
  EXPECT_EQ(GetCapturedStdout(), "fn:  " + std::string(499, 'z') + "\n" + CONTINUING);
}

namespace {
void crash_at_nonzero_level() {
  stdout_to_stderr();
  set_dbg_err_switch(1);
  zel_set_debug_level(5);
  dbg_err_crash("fn", "boom %d", 9);
}
}  // namespace

TEST_F(Diag, DbgErrCrashCrashesOutWhenDecidedAtNonzeroLevel) {
  EXPECT_EXIT(crash_at_nonzero_level(), ExitedWithCode(2),
              Eq("fn:  boom 9\n" + CRASHING + FATAL_LINE));
}

TEST_F(Diag, DbgErrCrashStaysInCrashMode) {
  // Trap mode lets the fatal exit return, so the second call can be seen.
  zel_set_fatal_raise_hook(record_raise);
  zel_set_fatal_trap(1);
  set_dbg_err_switch(1);
  zel_set_debug_level(5);
  CaptureStdout();
  dbg_err_crash("fn", "first");
  zel_set_debug_level(0);
  dbg_err_crash("fn", "second");
  EXPECT_EQ(GetCapturedStdout(), "fn:  first\n" + CRASHING + "fn:  second\n" + CRASHING);
  EXPECT_EQ(s_raises, (std::vector<int>{11, 11}));
}

TEST_F(Diag, PresetCrashModeWins) {
  set_dbg_err_switch(1);
  zel_set_debug_level(5);
  dbg_set_crash_mode(0);
  CaptureStdout();
  dbg_err_crash("fn", "kept going");
  EXPECT_EQ(GetCapturedStdout(), "fn:  kept going\n" + CONTINUING);
}

TEST_F(Diag, DbgErrMsgAndInfoMsgConditions) {
  struct Case {
    int debug_switch;
    int32_t level;
    const char* name;
    const char* format;
    const char* err_msg;
    const char* info_msg;
  };
  const Case cases[] = {
      {0, 1, "f", "m %d", "", "f:  m 7 (INFO MESSAGE)\n"},  // info ignores the switch
      {1, 0, "f", "m %d", "", ""},
      {1, 1, "f", "m %d", "f:  m 7 (ORDER_DEBUG)\n", "f:  m 7 (INFO MESSAGE)\n"},
      {1, -1, "f", nullptr, "f:   (ORDER_DEBUG)\n", "f:   (INFO MESSAGE)\n"},
      {1, 1, nullptr, "m %d", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.debug_switch << " " << c.level);
    set_dbg_err_switch(c.debug_switch);
    zel_set_debug_level(c.level);
    CaptureStdout();
    dbg_err_msg(c.name, c.format, 7);
    EXPECT_EQ(GetCapturedStdout(), c.err_msg);
    CaptureStdout();
    dbg_info_msg(c.name, c.format, 7);
    EXPECT_EQ(GetCapturedStdout(), c.info_msg);
  }
}

TEST_F(Diag, PrintPair) {
  CaptureStdout();
  dbg_print_pair("key", "value");
  EXPECT_EQ(GetCapturedStdout(), "key:  value\n");
}

TEST_F(Diag, ErrorBreakPassesItsTextAsText) {
  set_dbg_err_switch(1);
  zel_set_error_callback(record_callback);
  CaptureStdout();
  error_break("100%s%n done");  // no trap: it returns
  EXPECT_EQ(GetCapturedStdout(), "error_break:  100%s%n done\n" + CONTINUING);
  ASSERT_EQ(s_callback_calls.size(), 2u);
  EXPECT_EQ(s_callback_calls[0].text, "100%s%n done");
  EXPECT_EQ(s_callback_calls[1].text, "dummy message");
}

TEST_F(Diag, ErrorCallbackGetsTheWordsAndACharacter) {
  zel_call_error_callback("nobody listens", 1, 2);  // no callback: nothing happens
  zel_set_error_callback(record_callback);
  zel_call_error_callback("text", 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x141);
  ASSERT_EQ(s_callback_calls.size(), 1u);
  const CallbackCall& call = s_callback_calls[0];
  EXPECT_EQ(call.text, "text");
  for (int i = 0; i < 9; i++) EXPECT_EQ(call.words[i], i + 1);
  EXPECT_EQ(call.last, 'A');  // narrowed to its low byte
}

// ---- Debug level ----

TEST_F(Diag, DebugLevelQueries) {
  EXPECT_EQ(zel_get_debug_level(), 0);
  EXPECT_EQ(zel_debug_off(), 1);
  struct Case {
    int32_t level;
    int no_waits;
  };
  const Case cases[] = {{9029, 1}, {9129, 1}, {9229, 1}, {9329, 1},
                        {9030, 0}, {9429, 0}, {0, 0},    {-1, 0}};
  for (const Case& c : cases) {
    zel_set_debug_level(c.level);
    EXPECT_EQ(zel_get_debug_level(), c.level);
    EXPECT_EQ(zel_debug_no_waits(), c.no_waits) << c.level;
    EXPECT_EQ(zel_debug_level_is(c.level), 1);
    EXPECT_EQ(zel_debug_level_is(c.level + 1), 0);
    EXPECT_EQ(zel_debug_off(), c.level == 0 ? 1 : 0);
  }
}

TEST_F(Diag, SetDiagnosticsTurnsEverythingOnAndOff) {
  CaptureStdout();  // the xarray switch announces itself
  zel_set_diagnostics(5);
  EXPECT_EQ(zel_get_debug_level(), -1);
  EXPECT_EQ(zel_get_fatal_trap(), 5);
  EXPECT_NE(get_xar_ignore_ext(), 0);
  // Print and exit switches on: a fatal report is printed and takes the fatal
  // exit, which in trap mode raises the signal.
  zel_set_fatal_raise_hook(record_raise);
  CaptureStderr();
  zel_report_fatal("fn", "bad");
  EXPECT_EQ(GetCapturedStderr(), "\n*** FATAL ERROR in fn : ***\n\tbad\n");
  EXPECT_EQ(s_raises, std::vector<int>{11});

  zel_set_diagnostics(0);
  GetCapturedStdout();
  EXPECT_EQ(zel_get_debug_level(), 0);
  EXPECT_EQ(zel_get_fatal_trap(), 0);
  EXPECT_EQ(get_xar_ignore_ext(), 0);
  CaptureStderr();
  zel_report_fatal("fn", "bad");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(s_raises, std::vector<int>{11});
}

// ---- Exit functions ----

namespace {
void exit_a(int code) { printf("A %d\n", code); }
void exit_b(int code) { printf("B %d\n", code); }
void exit_c(int code) { printf("C %d\n", code); }
void exit_d(int code) { printf("D %d\n", code); }

void run_twice() {
  stdout_to_stderr();
  add_exit_func(exit_a);
  add_exit_func(exit_b);
  run_exit_funcs(5);
  run_exit_funcs(6);
  printf("done\n");
  exit(0);
}

void remove_then_run() {
  stdout_to_stderr();
  printf("%d ", remove_exit_func(exit_a));  // no list yet
  printf("%d ", add_exit_func(exit_a));
  add_exit_func(exit_b);
  add_exit_func(exit_c);
  add_exit_func(exit_b);
  printf("%d ", remove_exit_func(exit_b));  // the front one, added last
  printf("%d\n", remove_exit_func(exit_d));
  run_exit_funcs(1);
  exit(0);
}

// An exit function that changes the list while the functions run: the run
// covers the functions listed when it started, each once.
int s_adder_runs = 0;
void exit_adder(int code) {
  printf("adder %d\n", code);
  if (++s_adder_runs < 3) add_exit_func(exit_b);
}
void exit_remover(int code) {
  printf("remover %d\n", code);
  remove_exit_func(exit_a);
}

void change_list_while_running() {
  stdout_to_stderr();
  add_exit_func(exit_a);
  add_exit_func(exit_remover);
  add_exit_func(exit_adder);
  run_exit_funcs(4);
  exit(0);
}

void kvx_returning(int code) { printf("kvx %d\n", code); }
void kvx_other(int code) { printf("other kvx %d\n", code); }

void replace_kvx_exit_func(int32_t level) {
  stdout_to_stderr();
  zel_set_error_print(1);
  zel_set_debug_level(level);
  set_kvx_exit_func(kvx_other);
  set_kvx_exit_func(kvx_returning);
  zel_exit(3);
}
}  // namespace

TEST_F(Diag, ExitFunctionsRunOnceMostRecentFirst) {
  EXPECT_EXIT(run_twice(), ExitedWithCode(0), Eq("B 5\nA 5\ndone\n"));
}

TEST_F(Diag, RemoveExitFuncTakesTheFrontmostMatch) {
  EXPECT_EXIT(remove_then_run(), ExitedWithCode(0), Eq("0 1 1 0\nC 1\nB 1\nA 1\n"));
}

TEST_F(Diag, ExitFunctionsChangingTheListRunTheListedOnesOnce) {
  EXPECT_EXIT(change_list_while_running(), ExitedWithCode(0),
              Eq("adder 4\nremover 4\nA 4\n"));
}

TEST_F(Diag, ZelExitGoesThroughTheLastKvxExitFunc) {
  EXPECT_EXIT(replace_kvx_exit_func(0), ExitedWithCode(3), Eq("kvx 3\n"));
  EXPECT_EXIT(replace_kvx_exit_func(1), ExitedWithCode(3),
              Eq("\n*** INFO MESSAGE from set_kvx_exit_func : ***\n\tkvx_exit_func already set!\n"
                 "kvx 3\n"));
  EXPECT_EXIT(zel_exit(4), ExitedWithCode(4), Eq(""));
}

// ---- Debug log ----

namespace {

std::string computer_name() {
  char name[64] = "";
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) name[0] = '\0';
  return name;
}

// The log line as it must be for the time fields it carries.
void expect_log_line(const std::string& line, time_t before, time_t after,
                     const std::string& tail) {
  int seconds = 0, milliseconds = 0;
  ASSERT_EQ(sscanf(line.c_str(), "%d %d", &seconds, &milliseconds), 2) << line;
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  EXPECT_GE(milliseconds, 0);
  EXPECT_LT(milliseconds, 1000);
  char head[128];
  snprintf(head, sizeof head, "%-9d %6d > %s - %d < ", seconds, milliseconds,
           computer_name().c_str(), static_cast<int>(GetCurrentProcessId()));
  EXPECT_EQ(line, head + tail);
}

void log_before_status_update() {
  zel_log_message(0, 0, "caller", "unseen");
  zel_log_print(stderr, "caller", "printed %d", 1);
  exit(0);
}

}  // namespace

TEST_F(Diag, LogBeforeStatusUpdate) {
  // A fresh process, where the logging table does not exist yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(log_before_status_update(), ExitedWithCode(0),
              "^DEBUG UTILITY NOT INITIALIZED: first call zel_log_status_update\\(\\)\n"
              "DEBUG UTILITY NOT INITIALIZED:first call zel_log_status_update\\(\\)\n"
              "[0-9]+ +[0-9]+ > .* - [0-9]+ < caller: printed 1\n$");
}

TEST_F(Diag, LogStatusBlock) {
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  CaptureStdout();
  EXPECT_EQ(zel_log_status_update(2, 1, 0, out, "the caller", "the data"), 1);
  EXPECT_EQ(GetCapturedStdout(), "LOGGING STAT\n");
  EXPECT_EQ(stream_contents(out),
            "\nAction     : 2\nApp Module : 1\nDbg Level  : 0\nCaller     : the caller\n"
            "Data       : the data\n\n");
  fclose(out);

  // A block longer than its buffer is cut, the final newline kept.
  out = tmpfile();
  CaptureStdout();
  zel_log_status_update(0, 1, 0, out, std::string(200, 'c').c_str(), "d");
  GetCapturedStdout();
  const std::string block = stream_contents(out);
  EXPECT_EQ(block.size(), 128u);
  EXPECT_EQ(block.back(), '\n');
  fclose(out);
}

TEST_F(Diag, LogLevelRules) {
  struct Step {
    int action;
    int level;
    int stream;  // index into the three streams
  };
  struct Case {
    std::vector<Step> steps;
    int message_level;
    int expected_stream;  // -1: nothing written
  };
  const Case cases[] = {
      {{{2, 2, 2}}, 1, -1},               // below the lowest enabled level
      {{{2, 2, 2}}, 2, 2},
      {{{2, 0, 0}, {2, 2, 2}}, 1, 0},     // to the lowest enabled level's stream
      {{{2, 1, 1}}, 2, 1},
      {{{2, 1, 1}}, 0, -1},
      {{}, 2, -1},                        // nothing enabled
      {{{2, 0, 0}, {2, 1, 1}, {4, 0, 0}}, 1, 1},  // 4 disables one level
      {{{2, 0, 0}, {1, 0, 2}}, 0, 2},     // 1 changes the stream only
      {{{1, 0, 1}}, 0, -1},               // ... and enables nothing
      {{{3, 1, 1}}, 0, 1},                // 3 enables all three
      {{{3, 1, 1}, {5, 0, 0}}, 2, -1},    // 5 disables all three
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(number);
    FILE* streams[3] = {tmpfile(), tmpfile(), tmpfile()};
    FILE* sink = tmpfile();
    CaptureStdout();
    zel_log_status_update(5, 2, 0, sink, "reset", "");
    for (const Step& s : c.steps) zel_log_status_update(s.action, 2, s.level, streams[s.stream], "t", "");
    GetCapturedStdout();
    const std::string marker = "test: case " + std::to_string(number) + "\n";
    EXPECT_EQ(zel_log_message(2, c.message_level, "test", "case %d", number), 1);
    for (int i = 0; i < 3; i++) {
      const bool written = stream_contents(streams[i]).find(marker) != std::string::npos;
      EXPECT_EQ(written, i == c.expected_stream) << "stream " << i;
      fclose(streams[i]);
    }
    fclose(sink);
    number++;
  }
}

TEST_F(Diag, LogMessageOfAModuleWithoutRecordsWritesNothing) {
  FILE* sink = tmpfile();
  CaptureStdout();
  zel_log_status_update(3, 0, 0, sink, "table", "");  // the table exists
  GetCapturedStdout();
  CaptureStderr();
  EXPECT_EQ(zel_log_message(3, 2, "test", "unseen"), 1);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(stream_contents(sink).find("unseen"), std::string::npos);
  fclose(sink);
}

TEST_F(Diag, LogLineFormat) {
  FILE* out = tmpfile();
  CaptureStdout();
  zel_log_status_update(2, 0, 0, out, "c", "d");
  GetCapturedStdout();
  const long status_end = ftell(out);

  const time_t before = time(nullptr);
  EXPECT_EQ(zel_log_message(0, 0, "caller", "value %d", 42), 1);
  const time_t after = time(nullptr);
  expect_log_line(stream_contents(out).substr(static_cast<size_t>(status_end)), before, after,
                  "caller: value 42\n");

  FILE* own = tmpfile();
  EXPECT_EQ(zel_log_print(own, "printer", "%s", "text"), 1);
  expect_log_line(stream_contents(own), before, time(nullptr), "printer: text\n");
  fclose(own);
  fclose(out);
}

TEST_F(Diag, LogLinesAreCut) {
  FILE* out = tmpfile();
  CaptureStdout();
  zel_log_status_update(0, 0, 0, out, "c", "d");
  GetCapturedStdout();
  // The message is cut to 255 characters ...
  FILE* own = tmpfile();
  zel_log_print(own, "c", "%s", std::string(300, 'm').c_str());
  std::string line = stream_contents(own);
  EXPECT_NE(line.find("c: " + std::string(255, 'm') + "\n"), std::string::npos);
  fclose(own);
  // ... and the whole line to 383, its newline kept.
  own = tmpfile();
  zel_log_print(own, std::string(500, 'k').c_str(), "m");
  line = stream_contents(own);
  EXPECT_EQ(line.size(), 383u);
  EXPECT_EQ(line.back(), '\n');
  fclose(own);
  fclose(out);
}

TEST_F(Diag, LogDisabledAndQuery) {
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(zel_log_disabled(0, 0, "c", "text %d", 1), 1);
  EXPECT_EQ(zel_log_query(), 0);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(GetCapturedStdout(), "");
}
