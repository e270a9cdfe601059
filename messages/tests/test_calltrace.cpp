// Tests of the call-trace log: line format and depth, the deepest level, the
// name stack and its check of returns, opening and closing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/diag.h"
#include "foundation/memdebug.h"
#include "messages/calltrace.h"
#include "platform/tests/temp_root.h"

namespace {

// The log's Windows name; log_text() reads the same file back through its native path, "trace.log"
// below the private root's drive C:.
constexpr char kLog[] = "C:\\trace.log";
// The complete standard output of one reported mismatch. The tests compare it whole, so a second
// report or an extra line would fail them.
constexpr char kMismatch[] =
    "llog_return:  function name does not match stack\n"
    "dbg_err_crash() -- continuing from serious error (ORDER_DEBUG).\n";

// A private root with the log forgotten before and after each test.
class CallTraceTest : public ::testing::Test {
 protected:
  void SetUp() override { llog_reset(); }
  void TearDown() override { llog_reset(); }

  // Flushes first, because the log is usually still open and its last lines may not have reached
  // the file yet. Reading does not close the log, so a test may go on tracing afterwards.
  std::string log_text() {
    llog_flush();
    std::ifstream in(root_.drive_c() + "/trace.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Built before SetUp() and destroyed after TearDown(), so the log is reset while the directory
  // that holds its file still exists.
  TempPlatformRoot root_;
};

// dbg_err_crash reports only with its switch on; it continues at debug level 0.
class CrashReports {
 public:
  // Saves the switch before turning it on, and starts the capture last. Google Test allows one
  // capture of standard output at a time, so two of these objects must not overlap; the tests put
  // them in separate blocks.
  CrashReports() : saved_(get_dbg_err_switch()) {
    set_dbg_err_switch(1);
    dbg_set_crash_mode(0);
    testing::internal::CaptureStdout();
  }
  // Ends the capture itself if take() was not called, for instance after a failed assertion.
  // Otherwise the next capture in the process would abort. The switch and the crash mode are
  // restored in either case.
  ~CrashReports() {
    if (!taken_) testing::internal::GetCapturedStdout();
    set_dbg_err_switch(saved_);
    dbg_set_crash_mode(-1);
  }
  // Call it at most once per object: it ends the capture, and taken_ tells the destructor not to
  // end it again.
  std::string take() {
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  int saved_;
  bool taken_ = false;
};

TEST_F(CallTraceTest, NestedCallsIndentByDepth) {
  ASSERT_EQ(llog_open(kLog), 1);
  CrashReports reports;
  EXPECT_EQ(llog_enter("A"), 1);
  llog_enter("B");
  llog_enter("C");
  // The text stands one level deeper than the C line, since three calls are open: three marks
  // before "inside", two before "C". %ws takes a UTF-16 string.
  EXPECT_EQ(llog_print("inside %d %ws", 3, u"wide"), 1);
  EXPECT_EQ(llog_return("C", "-> %s", "c"), 1);
  llog_return("B", "-> %d", 2);
  // An empty format still leaves the blank after the name, hence the expected "A " at the end.
  llog_return("A", "");
  EXPECT_EQ(reports.take(), "");
  EXPECT_EQ(log_text(),
            "llog:|A\n"
            "llog:|...|B\n"
            "llog:|...|...|C\n"
            "llog:|...|...|...|inside 3 wide\n"
            "llog:|...|...|C -> c\n"
            "llog:|...|B -> 2\n"
            "llog:|A \n");
}

TEST_F(CallTraceTest, DeepestLevelOneStillCountsDepth) {
  ASSERT_EQ(llog_open(kLog), 1);
  // With a limit of 1, lines at depth 0 and 1 are written. A is entered at 0 and B at 1, while
  // text inside B belongs to depth 2 and is dropped; text inside A is at 1 and appears.
  ASSERT_EQ(llog_set_max_depth(1), 1);
  EXPECT_EQ(llog_get_max_depth(), 1);
  CrashReports reports;
  llog_enter("A");
  llog_enter("B");
  llog_enter("C");  // depth 2: not written, not pushed
  llog_print("hidden");
  llog_return("C", "hidden");
  llog_print("hidden in B");
  llog_return("B", "ok");
  llog_print("in A");
  llog_return("A", "ok");
  EXPECT_EQ(reports.take(), "");
  EXPECT_EQ(log_text(),
            "llog:|A\n"
            "llog:|...|B\n"
            "llog:|...|B ok\n"
            "llog:|...|in A\n"
            "llog:|A ok\n");
}

TEST_F(CallTraceTest, MaxDepthBelowCurrentDepthIsRefused) {
  llog_enter("A");
  llog_enter("B");
  llog_enter("C");
  // Three open entries make the depth 3, counted although no log is open. A limit of 2 is refused
  // and leaves the old one in force; 3, equal to the depth, is accepted.
  EXPECT_EQ(llog_set_max_depth(2), 0);
  EXPECT_EQ(llog_get_max_depth(), LLOG_DEFAULT_MAX_DEPTH);
  EXPECT_EQ(llog_set_max_depth(3), 1);
  EXPECT_EQ(llog_get_max_depth(), 3);
}

TEST_F(CallTraceTest, EntryBeyondFullStackIsWrittenAndItsReturnReported) {
  ASSERT_EQ(llog_open(kLog), 1);
  // Makes LLOG_STACK_MAX + 1 entries, "f0" up to the name held in last. The final one finds the
  // stack full, so it is written but not pushed.
  for (int i = 0; i <= LLOG_STACK_MAX; i++) llog_enter(("f" + std::to_string(i)).c_str());
  const std::string last = "f" + std::to_string(LLOG_STACK_MAX);
  std::string marks;
  for (int i = 0; i < LLOG_STACK_MAX; i++) marks += "...|";
  {
    CrashReports reports;
    // The top of the stack is the name before last, so the comparison fails and is reported once.
    llog_return(last.c_str(), "back");
    EXPECT_EQ(reports.take(), kMismatch);
  }
  const std::string text = log_text();
  EXPECT_NE(text.find("llog:|" + marks + last + "\n"), std::string::npos);
  EXPECT_NE(text.find("llog:|" + marks + last + " back\n"), std::string::npos);
  // The mismatched return popped the name below it.
  char top[16];
  ASSERT_EQ(llog_stack_pop(top, sizeof top), 1);
  // The stack held names up to LLOG_STACK_MAX - 1; the mismatched return took that one, which
  // leaves LLOG_STACK_MAX - 2 on top.
  EXPECT_STREQ(top, ("f" + std::to_string(LLOG_STACK_MAX - 2)).c_str());
}

TEST_F(CallTraceTest, MismatchedReturnIsReportedAndStillWritten) {
  ASSERT_EQ(llog_open(kLog), 1);
  llog_enter("A");
  {
    CrashReports reports;
    // Pops A although the names differ and brings the depth back to 0, so the next return meets an
    // empty stack.
    llog_return("B", "x");
    EXPECT_EQ(reports.take(), kMismatch);
  }
  {
    CrashReports reports;
    llog_return("A", "empty stack");  // depth -1, nothing on the stack
    EXPECT_EQ(reports.take(), kMismatch);
  }
  EXPECT_EQ(log_text(), "llog:|A\nllog:|B x\nllog:|A empty stack\n");
}

// A NULL name is written as empty text, in entry and return lines alike.
TEST_F(CallTraceTest, NullNamesAreEmptyText) {
  ASSERT_EQ(llog_open(kLog), 1);
  llog_enter(nullptr);
  {
    CrashReports reports;
    llog_return(nullptr, "x");  // nothing was pushed for the NULL name
    EXPECT_EQ(reports.take(), kMismatch);
  }
  EXPECT_EQ(log_text(), "llog:|\nllog:| x\n");
}

TEST_F(CallTraceTest, MismatchIsSilentWithTheSwitchOff) {
  ASSERT_EQ(llog_open(kLog), 1);
  const int saved = get_dbg_err_switch();
  set_dbg_err_switch(0);
  testing::internal::CaptureStdout();
  llog_enter("A");
  llog_return("B", "x");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  set_dbg_err_switch(saved);
}

TEST_F(CallTraceTest, ClosedLogOnlyMovesTheDepth) {
  ASSERT_EQ(llog_open(kLog), 1);
  llog_enter("A");
  EXPECT_EQ(llog_close(), 1);
  EXPECT_EQ(llog_is_open(), 0);
  CrashReports reports;
  llog_enter("B");
  llog_print("nothing");
  llog_enter("C");
  // A, B and C are open, so a limit of 2 lies below the depth and is refused.
  EXPECT_EQ(llog_set_max_depth(2), 0);  // depth 3 survives the close
  llog_return("C", "nothing");
  llog_return("B", "nothing");
  // B and C were entered with the log closed and never pushed; their returns must not be checked
  // against A, which would give a mismatch.
  EXPECT_EQ(reports.take(), "");
  EXPECT_EQ(log_text(), "llog:|A\n");
  // The stack survives too: A is still on it.
  char top[8];
  ASSERT_EQ(llog_stack_pop(top, sizeof top), 1);
  EXPECT_STREQ(top, "A");
}

TEST_F(CallTraceTest, ReopenResetsDepthAndStackAndAppends) {
  ASSERT_EQ(llog_open(kLog), 1);
  llog_enter("A");
  llog_enter("B");
  llog_close();
  ASSERT_EQ(llog_open(kLog), 1);
  EXPECT_EQ(llog_stack_pop(nullptr, 0), 0);
  // A limit below the current depth is refused, so accepting 0 proves that the depth is 0 again
  // and not the 2 left by A and B.
  EXPECT_EQ(llog_set_max_depth(0), 1);
  EXPECT_EQ(llog_set_max_depth(LLOG_DEFAULT_MAX_DEPTH), 1);
  llog_enter("C");
  EXPECT_EQ(log_text(), "llog:|A\nllog:|...|B\nllog:|C\n");
}

TEST_F(CallTraceTest, OpenRefusesASecondOpenAndAMissingDirectory) {
  EXPECT_EQ(llog_is_open(), 0);
  EXPECT_STREQ(llog_file_name(), "");
  EXPECT_EQ(llog_open("C:\\missing\\trace.log"), 0);
  EXPECT_EQ(llog_is_open(), 0);
  ASSERT_EQ(llog_open(kLog), 1);
  EXPECT_EQ(llog_is_open(), 1);
  EXPECT_STREQ(llog_file_name(), kLog);
  EXPECT_EQ(llog_open("C:\\other.log"), 0);
  EXPECT_STREQ(llog_file_name(), kLog);
}

TEST_F(CallTraceTest, FileNameKeepsItsFirst255Characters) {
  // 3 + 200 + 1 + 100 = 304 characters, which is longer than the stored name, while each component
  // stays short enough for the file system.
  const std::string name = "C:\\" + std::string(200, 'd') + "\\" + std::string(100, 'n');
  std::filesystem::create_directories(root_.drive_c() + "/" + std::string(200, 'd'));
  ASSERT_EQ(llog_open(name.c_str()), 1);
  EXPECT_EQ(std::string(llog_file_name()), name.substr(0, LLOG_NAME_SIZE - 1));
}

TEST_F(CallTraceTest, LongTextIsWrittenWhole) {
  ASSERT_EQ(llog_open(kLog), 1);
  const std::string long_text(1500, 'x');
  llog_print("%s", long_text.c_str());
  EXPECT_EQ(log_text(), "llog:|" + long_text + "\n");
}

TEST_F(CallTraceTest, StackPushPopAndClear) {
  EXPECT_EQ(llog_stack_push(nullptr), 0);
  EXPECT_EQ(llog_stack_push(""), 0);
  EXPECT_EQ(llog_stack_pop(nullptr, 0), 0);
  ASSERT_EQ(llog_stack_push("function_name"), 1);
  ASSERT_EQ(llog_stack_push("second"), 1);
  // Room for four characters and the terminator: "second" comes back as "seco".
  char small[5] = "????";
  EXPECT_EQ(llog_stack_pop(small, sizeof small), 1);
  EXPECT_STREQ(small, "seco");
  // A size of 1 holds just the terminator, yet the pop succeeds and removes "function_name"; the
  // next pop finds the stack empty.
  EXPECT_EQ(llog_stack_pop(small, 1), 1);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(llog_stack_pop(small, sizeof small), 0);

  for (int i = 0; i < LLOG_STACK_MAX; i++) ASSERT_EQ(llog_stack_push("f"), 1);
  EXPECT_EQ(llog_stack_push("one too many"), 0);
  llog_stack_clear();
  EXPECT_EQ(llog_stack_pop(nullptr, 0), 0);
  EXPECT_EQ(llog_stack_push("again"), 1);
}

}  // namespace
