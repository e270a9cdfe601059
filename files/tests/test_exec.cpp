// Tests of command execution: arguments that arrive unchanged on every
// road (waited along PATH, detached, through the interpreter), exit codes,
// limits, bad formats, hooks, and the small file checks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "files/exec.h"
#include "foundation/diag.h"
#include "platform/base.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace {

// The text is built in a fixed 1024-byte buffer. A failed conversion is recorded as a test failure
// that names the native path, but the test carries on.
std::string windows_form(const std::string& native) {
  char out[1024];
  EXPECT_TRUE(win_from_native_path(native.c_str(), out, sizeof out)) << native;
  return out;
}

// Runs `call` with standard output going into a pipe, then reads the pipe
// until every process that holds it (also detached ones) has ended.
std::string output_of(const std::function<void()>& call) {
  int fds[2];
  // O_CLOEXEC keeps the pipe's own descriptors out of started programs. dup2 below clears that
  // flag on its copy, so descriptor 1 is the end a child inherits.
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // Text still buffered from before the redirection must go to the real standard output, or it
  // would turn up in the captured text.
  fflush(stdout);
  int saved = dup(1);
  dup2(fds[1], 1);
  // After this, descriptor 1 is the test's only write end, and restoring it below drops that too.
  // With one left open here, the read loop would never see end of file and would hang.
  close(fds[1]);
  // Nothing is read until `call` returns, so a waited child must not write more than the pipe can
  // hold, or both sides would block.
  call();
  // What the test process itself printed, such as a trace line, has to enter the pipe before
  // descriptor 1 is put back.
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  close(fds[0]);
  return text;
}

// Builds the output expected from the child's "args" command: one argument per line, with an empty
// argument as a blank line. The texts "a", "" and "b" give "a\n\nb\n".
std::string lines_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

int pre_calls = 0;
int post_calls = 0;
// Counts the post hooks that find both counters level. The order pre, post, pre, post gives 2,
// while pre, pre, post, post gives only 1, so comparing this with `pre_calls` shows nested or
// missing calls.
int post_after_pre = 0;
void count_pre() { pre_calls++; }
void count_post() {
  post_calls++;
  if (pre_calls == post_calls) post_after_pre++;
}

class ExecTest : public ::testing::Test {
 protected:
  // Saves the environment before changing it, then points COMSPEC at the test interpreter and
  // installs the counting hooks. `root_` is a member, so the temporary root already exists when
  // this runs.
  void SetUp() override {
    const char* comspec = win_getenv("COMSPEC");
    old_comspec_ = comspec != nullptr ? comspec : "";
    // Kept apart from the saved text because an unset variable and an empty one would both be
    // saved as "". TearDown uses it to decide between restoring and removing.
    had_comspec_ = comspec != nullptr;
    const char* path = win_getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    child_ = windows_form(ZEL_TEST_CHILD);
    SetEnvironmentVariableA("COMSPEC", windows_form(ZEL_ZELCMD).c_str());
    std::string child_dir = windows_form(std::filesystem::path(ZEL_TEST_CHILD).parent_path());
    // The child's directory goes in front so that the bare name "zel_test_child" is found there
    // first. The earlier PATH stays behind it.
    SetEnvironmentVariableA("PATH", (child_dir + ";" + old_path_).c_str());
    // The counters are globals shared by the tests, so each test has to start them from zero.
    pre_calls = post_calls = post_after_pre = 0;
    zel_set_pre_exec_hook(count_pre);
    zel_set_post_exec_hook(count_post);
  }
  // Puts the do-nothing hooks back and restores both variables, because they belong to the process
  // and would otherwise carry over into the next test.
  void TearDown() override {
    zel_set_pre_exec_hook(zel_exec_hook_none);
    zel_set_post_exec_hook(zel_exec_hook_none);
    SetEnvironmentVariableA("COMSPEC", had_comspec_ ? old_comspec_.c_str() : nullptr);
    SetEnvironmentVariableA("PATH", old_path_.c_str());
  }
  // Waits up to five seconds for `native` to exist.
  static bool appears(const std::string& native) {
    // Polls because a detached command gives the test no completion to wait for. It returns at the
    // first look that finds the path.
    for (int i = 0; i < 100; i++) {
      if (std::filesystem::exists(native)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  TempPlatformRoot root_;
  std::string child_;
  std::string old_comspec_, old_path_;
  bool had_comspec_ = false;
};

// Texts that a shell or a blank-split would take apart.
const char* const kAwkward[] = {
    "two words", "say \"hi\"",           "a&b",  "x | y", "100%",       "%PATH%",
    "trail\\",   "C:\\dir with blank\\", "<in>", "",      "%%\"%PATH%\"", "%1 %~2 %*"};

// Sends the same twelve texts down five roads and expects the child to print them back one per
// line. The format has thirteen conversions: the program, then one for each text.
TEST_F(ExecTest, FormattedArgumentsArriveUnchangedOnEveryRoad) {
  std::vector<std::string> expected(std::begin(kAwkward), std::end(kAwkward));
  const char* format = "%s args %s %s %s %s %s %s %s %s %s %s %s %s";
  // Every road has to return nonzero for a start that worked. A call that reports success as 0 is
  // adapted in its table entry.
  auto run = [&](const std::function<int(const char* program)>& start) {
    return output_of([&] { EXPECT_NE(start(child_.c_str()), 0); });
  };
// A variadic call cannot take an array as separate arguments, so the elements are spelled out. The
// list, `kAwkward` and the conversions in `format` must be changed together.
#define AWKWARD                                                                              \
  kAwkward[0], kAwkward[1], kAwkward[2], kAwkward[3], kAwkward[4], kAwkward[5], kAwkward[6], \
      kAwkward[7], kAwkward[8], kAwkward[9], kAwkward[10], kAwkward[11]
  struct Road {
    const char* name;
    std::function<int(const char*)> start;
  } roads[] = {
      {"waited along PATH",
       [&](const char*) {
         // Starts at a value the call is not expected to store, so that finding 0 afterwards
         // proves the exit code was written.
         int code = -5;
         int result = zel_system_call(&code, 1, format, "zel_test_child", AWKWARD);
         EXPECT_EQ(code, 0);
         return result == 0 ? 1 : 0;
       }},
      {"waited through the interpreter",
       [&](const char* program) { return zel_exec_command_new(1, format, program, AWKWARD); }},
      {"detached through the interpreter",
       [&](const char* program) { return zel_exec_background_shell(format, program, AWKWARD); }},
      {"detached directly",
       [&](const char* program) { return zel_start_background_process(format, program, AWKWARD); }},
      {"mode 2",
       [&](const char* program) { return zel_exec_command(2, format, program, AWKWARD); }},
  };
#undef AWKWARD
  // The detached roads return before the child has printed. The comparison still sees the whole
  // text because `output_of` reads until the child has closed the pipe.
  for (const Road& road : roads) {
    EXPECT_EQ(run(road.start), lines_of(expected)) << road.name;
  }
}

// The directory name holds both blanks and "&", so a path that lost its quoting would be cut at a
// blank or split at the operator.
TEST_F(ExecTest, ProgramPathWithBlanksRuns) {
  std::filesystem::create_directories(root_.drive_c() + "/Program Files & more");
  std::string copy = root_.drive_c() + "/Program Files & more/child";
  std::filesystem::copy_file(ZEL_TEST_CHILD, copy);
  std::string program = windows_form(copy);
  // The two calls report success differently: zel_exec_command in mode 1 returns the child's exit
  // code, here 0, while zel_exec_command_new returns 1.
  EXPECT_EQ(output_of([&] { EXPECT_EQ(zel_exec_command(1, "%s args ok", program.c_str()), 0); }),
            "ok\n");
  EXPECT_EQ(
      output_of([&] {
        // Literal text that touches a conversion belongs to the same word: the directory and
        // "\child" join into one program path, although the blanks come from the conversion and
        // the rest from the format.
        EXPECT_EQ(
            zel_exec_command_new(1, "%s\\child args %s", "C:\\Program Files & more", "one arg"), 1);
      }),
      "one arg\n");
  // Quotes the format itself writes around a conversion group as usual.
  EXPECT_EQ(output_of([&] {
              EXPECT_EQ(zel_exec_command(1, "\"%s\\child\" args \"%s\"", "C:\\Program Files & more",
                                         "say \"hi\""),
                        0);
            }),
            "say \"hi\"\n");
}

// A batch file gets the formatted texts as its arguments, unchanged, both
// started as a program (through COMSPEC) and run by the interpreter.
TEST_F(ExecTest, BatchFileArgumentsArriveUnchanged) {
  std::filesystem::create_directories(root_.drive_c() + "/dir with blank");
  // The "@" stops the interpreter from echoing the line into the captured output. The line passes
  // the first argument as received, the second with its outer quotes stripped and written anew,
  // and then the whole list. Binary mode keeps the "\r\n" exactly as written.
  std::ofstream(root_.drive_c() + "/dir with blank/show.bat", std::ios::binary)
      << "@zel_test_child args %1 \"%~2\" %*\r\n";
  const char* batch = "C:\\dir with blank\\show.bat";
  // If this text were interpreted, the variable would be replaced and "echo injected" would run as
  // a second command. Either one would change the output.
  const char* first = "%PATH% & echo injected";
  const char* second = "50% \"q\"";
  // Four lines from two arguments: "%1" and "%~2" print each once, and "%*" prints both again.
  std::string expected = lines_of({first, second, first, second});
  struct Road {
    const char* name;
    // Nonzero has to mean success here too. The direct road returns an exit code, so its entry
    // adds 1: an exit code of 0 becomes 1, and a failed start's -1 becomes 0 and fails the check.
    std::function<int()> start;
  } roads[] = {
      {"waited directly", [&] { return zel_exec_command(1, "%s %s %s", batch, first, second) + 1; }},
      {"waited through the interpreter",
       [&] { return zel_exec_command_new(1, "%s %s %s", batch, first, second); }},
      {"detached through the interpreter",
       [&] { return zel_exec_background_shell("%s %s %s", batch, first, second); }},
      {"detached directly",
       [&] { return zel_start_background_process("%s %s %s", batch, first, second); }},
  };
  for (const Road& road : roads) {
    EXPECT_EQ(output_of([&] { EXPECT_NE(road.start(), 0) << road.name; }), expected) << road.name;
  }
}

// The format's own "%%NAME%%" is command text, replaced by the interpreter
// and handed as written to a program started directly; a conversion's text
// is never replaced.
TEST_F(ExecTest, FormatTextVariablesOnlyThroughTheInterpreter) {
  // The value holds a blank, so the quotes in the format are needed to keep the replaced text in
  // one argument.
  SetEnvironmentVariableA("ZEL_EXEC_DIR", "C:\\kvx dir");
  // Formatting turns "%%" into "%", so the command text holds "%ZEL_EXEC_DIR%\bin". The last
  // conversion brings in the same variable reference as an argument, which puts both cases on one
  // command line.
  const char* format = "%s args \"%%ZEL_EXEC_DIR%%\\bin\" %s";
  EXPECT_EQ(output_of([&] {
              EXPECT_EQ(zel_exec_command_new(1, format, child_.c_str(), "%ZEL_EXEC_DIR%"), 1);
            }),
            "C:\\kvx dir\\bin\n%ZEL_EXEC_DIR%\n");
  EXPECT_EQ(output_of([&] {
              EXPECT_EQ(zel_exec_command(1, format, child_.c_str(), "%ZEL_EXEC_DIR%"), 0);
            }),
            "%ZEL_EXEC_DIR%\\bin\n%ZEL_EXEC_DIR%\n");
  // The fixture restores only COMSPEC and PATH, so the test removes its own variable.
  SetEnvironmentVariableA("ZEL_EXEC_DIR", nullptr);
}

TEST_F(ExecTest, FormatTextKeepsItsOwnQuotingAndOperators) {
  // The format's own quotes group words; its "&&" stays an operator for the
  // interpreter, while an argument holding "&&" is only text.
  std::string marker = root_.drive_c() + "/made";
  // The two blanks in "a  b" must survive inside the quotes. The format's "&&" runs mkdir after
  // the child has ended with 0, whereas the "&&" in the argument must come out as a printed line.
  EXPECT_EQ(output_of([&] {
              EXPECT_EQ(zel_exec_command_new(1, "%s args \"a  b\" %s && mkdir made", child_.c_str(),
                                             "&& mkdir other"),
                        1);
            }),
            "a  b\n&& mkdir other\n");
  // The relative name "made" is looked for in the root of drive C, which is where the command is
  // expected to run.
  EXPECT_TRUE(std::filesystem::is_directory(marker));
  EXPECT_FALSE(std::filesystem::exists(root_.drive_c() + "/other"));
}

// The calls hand back the exit code in different ways. zel_system_call returns 0 and stores the
// code, zel_exec_command returns the code itself, zel_run_command_line does both, and
// zel_run_process returns 1 for a start and stores the code.
TEST_F(ExecTest, ExitCodes) {
  int code = -5;
  EXPECT_EQ(zel_system_call(&code, 1, "%s exit 7", child_.c_str()), 0);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(zel_exec_command(1, "%s exit %d", child_.c_str(), 3), 3);
  EXPECT_EQ(zel_run_command_line("zel_test_child exit 4", 1, &code), 4);
  EXPECT_EQ(code, 4);
  // Waited through the interpreter: its exit level is the program's code.
  EXPECT_EQ(zel_run_process((child_ + " exit 5").c_str(), 1, 1, 0, &code), 1);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(zel_exec_command_ex(1, 1, 0, 0, &code, "%s exit 6", child_.c_str()), 1);
  EXPECT_EQ(code, 6);
  // A program that is not there.
  EXPECT_EQ(zel_exec_command(1, "no_such_program_zz"), -1);
  EXPECT_EQ(zel_system_call(&code, 1, "no_such_program_zz"), EXEC_SYSTEM_FAILED);
  EXPECT_EQ(code, -1);
  // This failure leaves 0 in `code`, the same as a successful exit, so a caller has to look at the
  // result. The two calls tested around it store -1 instead.
  EXPECT_EQ(zel_run_process("no_such_program_zz", 1, 0, 0, &code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(zel_run_command_line("", 1, &code), -1);
  EXPECT_EQ(code, -1);
  // Failed starts are included: whatever ran the pre hook must have run the post hook as well.
  EXPECT_EQ(pre_calls, post_calls);
}

TEST_F(ExecTest, DclComRunsTheLineUnformattedAndTracesAtItsLevel) {
  // The percent signs would be conversions in a format, but here they must reach the child as
  // written. The double blank between a and b separates words and makes no empty argument.
  std::string line = child_ + " args 100% %d a  b";
  EXPECT_EQ(output_of([&] { EXPECT_EQ(Dcl_com(line.c_str()), 0); }), "100%\n%d\na\nb\n");
  zel_set_debug_level(EXEC_DCL_TRACE_LEVEL);
  // The trace is printed by the test process and the "x" by the child, both into one pipe. The
  // expected order holds only if the trace leaves the buffer before the child writes.
  std::string traced = output_of([&] { Dcl_com((child_ + " args x").c_str()); });
  // The debug level is global and the fixture does not restore it.
  zel_set_debug_level(0);
  EXPECT_EQ(traced, "Dcl_com:  " + child_ + " args x\nx\n");
}

// A waited command runs with every word it was given, or not at all.
TEST_F(ExecTest, WaitedCommandRunsWholeOrNotAtAll) {
  std::string line = child_ + " args";
  std::vector<std::string> expected;
  // With the program and "args", 38 words make a line of 40 words, and every one has to arrive.
  for (int i = 1; i <= 38; i++) {
    line += " w" + std::to_string(i);
    expected.push_back("w" + std::to_string(i));
  }
  EXPECT_EQ(output_of([&] { EXPECT_EQ(Dcl_com(line.c_str()), 0); }), lines_of(expected));
  // Words whose text passes the word buffer: refused, nothing started.
  std::string huge = child_ + " args";
  // Thirty words of 100 letters, each with a leading blank, add 3030 characters. The remainder
  // keeps the letters within a to z: i = 26 starts again at 'a'.
  for (int i = 0; i < 30; i++) huge += " " + std::string(100, 'a' + i % 26);
  int code = 0;
  // The child would print its arguments if it ran at all, so empty output shows that not even a
  // shortened command was started.
  EXPECT_EQ(output_of([&] { EXPECT_EQ(zel_run_command_line(huge.c_str(), 1, &code), -1); }), "");
  EXPECT_EQ(code, -1);
}

TEST_F(ExecTest, VersionCheckSplitsAtEveryBlank) {
  // Each single blank is a separator here, so the two blanks enclose an empty argument and give a
  // blank line. Dcl_com drops that argument from the same kind of text.
  std::string line = child_ + " args a  b";
  // The function takes a writable character buffer, so the test passes the data of a string it
  // owns rather than a constant.
  std::string got = output_of([&] { EXPECT_EQ(zel_spawn_for_version_check(line.data()), 0); });
  EXPECT_EQ(got, "a\n\nb\n");
  EXPECT_EQ(pre_calls, 1);
  EXPECT_EQ(post_calls, 1);

  // The result tells only whether the program was started. An exit code of 3 still gives 0 and
  // shows up solely as a message on standard error, while a failed start gives -1.
  struct Case {
    std::string line;
    int result;
    const char* message;
  } cases[] = {
      {child_ + " exit 3", 0,
       "zel_spawn_for_version_check() : SPAWNED PROCESS DID NOT EXIT NORMALLY\n"},
      {child_ + " exit 0", 0, ""},
      {"C:\\no\\such\\program", -1,
       "zel_spawn_for_version_check() : SPAWN FAILED: No such file or directory\n"},
      // No PATH search: a bare name is looked for here only.
      {"zel_test_child exit 0", -1,
       "zel_spawn_for_version_check() : SPAWN FAILED: No such file or directory\n"},
  };
  // The reference is not const because data() must give a writable pointer.
  for (Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(zel_spawn_for_version_check(c.line.data()), c.result) << c.line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.line;
  }
}

TEST_F(ExecTest, SystemCallLengthLimit) {
  // The limits count the formatted text: program, " args " and the filler.
  const char* format = "%s args %s";
  // What the command takes up before the filler. If the program path had 40 characters, this would
  // be 46, and a filler of the limit minus 46 would land exactly on the limit. The filler has no
  // blanks that could call for quoting.
  size_t fixed = child_.size() + strlen(" args ");
  std::string fits(EXEC_SYSTEM_COMMAND_MAX - fixed, 'x');
  int code = -5;
  EXPECT_EQ(output_of([&] {
              EXPECT_EQ(zel_system_call(&code, 1, format, child_.c_str(), fits.c_str()), 0);
            }),
            fits + "\n");
  EXPECT_EQ(code, 0);
  std::string over = fits + "x";
  // The call that fitted has already run the hook, so the count restarts to cover only the refused
  // calls.
  pre_calls = 0;
  EXPECT_EQ(zel_system_call(&code, 1, format, child_.c_str(), over.c_str()), EXEC_SYSTEM_FAILED);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(zel_system_call_win95(&code, 0, format, child_.c_str(), over.c_str()),
            EXEC_SYSTEM_FAILED);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(pre_calls, 0);  // nothing was started

  // These calls have their own limit. The filler brings the formatted text to one character more
  // than EXEC_COMMAND_MAX.
  std::string short_over(EXEC_COMMAND_MAX + 1 - fixed, 'y');
  EXPECT_EQ(zel_exec_command(1, format, child_.c_str(), short_over.c_str()), -1);
  // A refusal is 0 from this call and -1 from the calls on either side of it, since 0 is how it
  // reports that nothing was started.
  EXPECT_EQ(zel_exec_background_shell(format, child_.c_str(), short_over.c_str()), 0);
  EXPECT_EQ(zel_exec_command_new(1, format, child_.c_str(), short_over.c_str()), -1);
  EXPECT_EQ(pre_calls, 0);
  // Dropping one character brings the text to exactly EXEC_COMMAND_MAX, which must still run.
  std::string short_fits = short_over.substr(1);
  EXPECT_EQ(output_of([&] {
              EXPECT_EQ(zel_exec_command(1, format, child_.c_str(), short_fits.c_str()), 0);
            }),
            short_fits + "\n");
}

TEST_F(ExecTest, ArgumentTextNeverSplitsIntoWords) {
  // A conversion that holds a whole command line stays one word: the
  // program "child args x" does not exist.
  std::string whole = child_ + " args x";
  EXPECT_EQ(zel_exec_command(1, "%s", whole.c_str()), -1);
  // The same text does run when it is given as a command line, so the refusal above comes from
  // passing it through a conversion.
  EXPECT_EQ(output_of([&] { EXPECT_EQ(Dcl_com(whole.c_str()), 0); }), "x\n");
}

TEST_F(ExecTest, BadFormatsStartNothing) {
  int code = 0;
  // The calls are made while this table is being filled, so they have all returned before the loop
  // compares anything. The hook count after the loop therefore covers the whole table.
  struct Case {
    const char* name;
    int result;
    int expected;
  } cases[] = {
      {"zel_exec_command", zel_exec_command(1, "%q"), -1},
      {"zel_system_call", zel_system_call(&code, 1, "%*d", 3, 4), EXEC_SYSTEM_FAILED},
      {"zel_exec_background_shell", zel_exec_background_shell("%p", nullptr), 0},
      {"zel_start_background_process", zel_start_background_process("%hd", 1), 0},
      {"zel_exec_command_new", zel_exec_command_new(1, "%lld", 1LL), -1},
      {"zel_exec_command_ex", zel_exec_command_ex(1, 0, 0, 0, &code, "%q"), -1},
      {"zel_exec_command null", zel_exec_command(1, nullptr), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  EXPECT_EQ(pre_calls, 0);
}

TEST_F(ExecTest, DetachedStartsDoNotWait) {
  std::string marker = root_.drive_c() + "/ran";
  auto begin = std::chrono::steady_clock::now();
  // The child sleeps for 600 milliseconds, so a call that waited could not return within the 400
  // allowed below. The "&&" holds mkdir back until that sleep is over, which makes the directory a
  // sign that the detached line ran to its end.
  EXPECT_NE(zel_exec_background_shell("%s sleep 600 && mkdir ran", child_.c_str()), 0);
  auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_LT(took, std::chrono::milliseconds(400));
  EXPECT_FALSE(std::filesystem::exists(marker));  // the interpreter still sleeps
  EXPECT_TRUE(appears(marker));

  // Three starts share one limit of 1000 milliseconds. Each child sleeps for 2000, so waiting for
  // even one of them would exceed it.
  begin = std::chrono::steady_clock::now();
  EXPECT_NE(zel_exec_command(2, "%s sleep 2000", child_.c_str()), 0);
  EXPECT_NE(zel_start_background_process("%s sleep 2000", child_.c_str()), 0);
  int code = -5;
  EXPECT_EQ(zel_run_process((child_ + " sleep 2000").c_str(), 0, 1, 0, &code), 1);
  EXPECT_EQ(code, 1);  // the started flag
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
}

TEST_F(ExecTest, BackgroundProcessRunsInTmp) {
  // The blank in the directory name checks that TMP is used whole as the working directory.
  std::filesystem::create_directories(root_.drive_c() + "/scratch dir");
  std::string tmp = windows_form(root_.drive_c() + "/scratch dir");
  SetEnvironmentVariableA("TMP", tmp.c_str());
  std::string got =
      output_of([&] { EXPECT_NE(zel_start_background_process("%s cwd", child_.c_str()), 0); });
  // TMP is set in Windows form, but the child reports its working directory as a native path, so
  // the expected text is built from the native root.
  EXPECT_EQ(got, root_.drive_c() + "/scratch dir\n");
  SetEnvironmentVariableA("TMP", nullptr);
}

TEST_F(ExecTest, WithoutComspecInterpreterStartsFailAndHooksPair) {
  // Takes away the interpreter, so that each start that needs it fails. TearDown puts the variable
  // back.
  SetEnvironmentVariableA("COMSPEC", nullptr);
  int code = -5;
  EXPECT_EQ(zel_exec_command(2, "%s exit 0", child_.c_str()), 0);
  EXPECT_EQ(zel_exec_background_shell("%s exit 0", child_.c_str()), 0);
  EXPECT_EQ(zel_exec_command_new(1, "%s exit 0", child_.c_str()), 0);
  EXPECT_EQ(zel_run_process_ex((child_ + " exit 0").c_str(), 0, 1, 0, 0, &code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run_win95((child_ + " exit 0").c_str()), 0);
  // A start that did not happen is a failure, not a success.
  EXPECT_EQ(zel_system_call(&code, 2, "%s exit 0", child_.c_str()), EXEC_SYSTEM_FAILED);
  EXPECT_EQ(code, -1);
  testing::internal::CaptureStderr();
  // Unlike zel_system_call above, this call leaves 0 in `code` when the start fails. The line on
  // standard error is written before the attempt, so it appears even though nothing runs.
  EXPECT_EQ(zel_system_call_win95(&code, 0, "%s exit 0", child_.c_str()), EXEC_SYSTEM_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "going to call run_win95 with " + child_ + " exit 0\n");
  EXPECT_EQ(code, 0);
  // Without this check the comparison below would also hold if no hook had run at all, as 0 equals
  // 0.
  EXPECT_GT(pre_calls, 0);
  EXPECT_EQ(post_after_pre, pre_calls);  // each post hook right after its pre hook
  // Direct starts still work.
  EXPECT_EQ(zel_exec_command(1, "%s exit 0", child_.c_str()), 0);
}

TEST_F(ExecTest, SystemCallWin95RunsThroughTheInterpreter) {
  int code = -5;
  testing::internal::CaptureStderr();
  std::string out = output_of(
      [&] { EXPECT_EQ(zel_system_call_win95(&code, 7, "%s args %s", child_.c_str(), "a b"), 0); });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "a b\n");
  // The message shows the line after formatting, so the argument with a blank already carries its
  // quotes.
  EXPECT_EQ(err, "going to call run_win95 with " + child_ + " args \"a b\"\n");
  // The child ends with 0, so this 1 is not its exit code. It matches the failed start without
  // COMSPEC, which leaves 0 here.
  EXPECT_EQ(code, 1);
}

TEST_F(ExecTest, AccessAndPlainFileChecks) {
  std::filesystem::create_directories(root_.drive_c() + "/folder");
  std::filesystem::create_directories(root_.drive_c() + "/dotted.dir");
  FILE* file = win_fopen("C:\\plain.txt", "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  file = win_fopen("C:\\locked.txt", "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  // Takes away write permission, so that the modes asking for writing (2 and 6) fail on this file
  // while reading (4) succeeds.
  ASSERT_EQ(win_chmod("C:\\locked.txt", _S_IREAD), 0);
  struct AccessCase {
    const char* path;
    int mode;
    int expected;
  } access_cases[] = {
      {"C:\\plain.txt", 0, 1},  {"C:\\plain.txt", 2, 1},  {"C:\\locked.txt", 4, 1},
      {"C:\\locked.txt", 2, 0}, {"C:\\locked.txt", 6, 0}, {"C:\\folder", 0, 1},
      {"C:\\missing", 0, 0},
  };
  for (const AccessCase& c : access_cases) {
    EXPECT_EQ(zel_access_ok(c.path, c.mode), c.expected) << c.path << " " << c.mode;
  }
  // Stricter than the access check: a directory exists for mode 0 but is not a plain file, even
  // when its name looks as if it had an extension. A name without an extension can match a file
  // that has one, as "C:\plain" finds plain.txt.
  struct FindCase {
    const char* name;
    int expected;
  } find_cases[] = {
      {"C:\\plain.txt", 1},  {"C:\\plain", 1},  // ".*" added
      {"C:\\dotted.dir", 0}, {"C:\\folder", 0}, {"C:\\missing", 0},
  };
  for (const FindCase& c : find_cases) EXPECT_EQ(zel_find_plain_file(c.name), c.expected) << c.name;
  // One character longer than the longest name accepted, which must give the ordinary "not found"
  // result.
  std::string too_long(EXEC_FIND_NAME_MAX + 1, 'a');
  EXPECT_EQ(zel_find_plain_file(too_long.c_str()), 0);
}

}  // namespace
