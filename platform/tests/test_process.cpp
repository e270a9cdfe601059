// Tests of processes, pipes, threads and waits: command-line quoting, what a
// started child receives (arguments, handles, environment, directory), exit
// codes, handle inheritance, the program search, and waits.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/handles.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace {

// Reads a pipe's read end until every writer is gone.
std::string read_all(HANDLE pipe) {
  std::string out;
  // The loop ends on a read of zero bytes or on a failed read alike, so an error looks the same as
  // the end of the data. The caller must first close its own copy of the write end, or the last
  // read blocks for good.
  char buffer[512];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  return out;
}

std::string child_command(const std::vector<std::string>& arguments) {
  std::string line;
  // The child's path goes first because a command line's first argument names the program. Nothing
  // here adds blanks, so the quoting function has to part the arguments itself.
  win_append_quoted_argument(&line, ZEL_TEST_CHILD);
  for (const std::string& argument : arguments) win_append_quoted_argument(&line, argument.c_str());
  return line;
}

// When the start fails, `error` holds the reason while `out` stays empty and `code` stays
// STILL_ACTIVE. When it succeeds, `error` is 0.
struct RunResult {
  BOOL started = 0;
  DWORD error = 0;
  std::string out;
  DWORD code = STILL_ACTIVE;
};

// The defaults run the program named by the command line, with handle inheritance on and with the
// caller's environment and directory.
struct RunOptions {
  const char* application = nullptr;
  std::string input;
  BOOL inherit = 1;
  void* environment = nullptr;
  const char* directory = nullptr;
};

// Starts `command_line` with its standard output (and error) on a pipe and
// its input from `input`, then collects its output and exit code.
RunResult run(std::string command_line, const RunOptions& options = {}) {
  RunResult result;
  // The 1 makes both ends of each pipe inheritable; the parent's own ends are taken back out just
  // below.
  SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, 1};
  HANDLE out_read, out_write, in_read, in_write;
  EXPECT_TRUE(CreatePipe(&out_read, &out_write, &inheritable, 0));
  EXPECT_TRUE(CreatePipe(&in_read, &in_write, &inheritable, 0));
  // The child must not get the parent's ends. If it held a copy of `in_write`, its own input would
  // never come to an end.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = out_write;
  PROCESS_INFORMATION info = {};
  // `command_line` was taken by value, so there is a writable buffer to pass, as CreateProcessA
  // asks for.
  result.started = CreateProcessA(options.application, command_line.data(), nullptr, nullptr,
                                  options.inherit, 0, options.environment, options.directory,
                                  &startup, &info);
  // The error is read before the CloseHandle calls, since a later call may replace it.
  result.error = result.started ? 0 : GetLastError();
  // The parent's copies of the child's ends go now. An open `out_write` here would keep read_all
  // waiting after the child has ended.
  CloseHandle(out_write);
  CloseHandle(in_read);
  DWORD done = 0;
  // All the input is written before any output is read, so it should stay small: a child blocked
  // on a full output pipe would stop reading, and both sides would wait. After a failed start this
  // pipe has no reader, and the result of the write is ignored.
  if (!options.input.empty()) {
    WriteFile(in_write, options.input.data(), static_cast<DWORD>(options.input.size()), &done, nullptr);
  }
  // This gives the child the end of its input; one that reads until then would otherwise never
  // finish.
  CloseHandle(in_write);
  if (result.started) {
    // The output is drained before the wait because a child with more output than the pipe holds
    // cannot exit until someone reads it.
    result.out = read_all(out_read);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &result.code));
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  CloseHandle(out_read);
  return result;
}

// Starts the child with no pipes and with inheritance off, and does not wait for it. The caller
// owns both returned handles and passes them to close_info. A failed start is recorded as a test
// failure, but the function still returns.
PROCESS_INFORMATION start_child(const std::vector<std::string>& arguments, DWORD flags = 0) {
  std::string line = child_command(arguments);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, 0, flags, nullptr, nullptr,
                             &startup, &info));
  return info;
}

// Closing the handles does not end the process, so tests with a long sleeper terminate it first.
void close_info(const PROCESS_INFORMATION& info) {
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
}

TEST(CommandLine, SplitsByWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> arguments;
  };
  // Backslashes count only before a quote. In `a\\\"b` three of them give one backslash and a
  // literal quote; in `a\\\\"b c"` four give two backslashes and the quote opens a quoted part, so
  // `b c` stays together. A doubled quote inside quotes gives one quote. In the `C:\Program
  // Files\x\" y` row the last quote is literal, so the quoted part never closes and takes in `y`.
  const Case cases[] = {
      {"", {}},
      {"  a \t b  ", {"a", "b"}},
      {R"("abc" d e)", {"abc", "d", "e"}},
      {R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
      {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
      {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
      {R"("" x)", {"", "x"}},
      {R"("a""b" c)", {R"(a"b)", "c"}},
      {R"("C:\Program Files\x\" y)", {R"(C:\Program Files\x" y)"}},
      {R"(a&b|c %PATH%)", {"a&b|c", "%PATH%"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win_split_command_line(c.line), c.arguments) << c.line;
  }
}

TEST(CommandLine, QuotedArgumentsRoundTrip) {
  // The hard cases are backslashes that meet a quote. `C:\dir with blank\` needs quotes for its
  // blanks, and its last backslash would then escape the closing quote unless it is doubled.
  const std::vector<std::string> arguments = {
      "plain",  "with blank", "", "tab\there", R"(quote"inside)", R"("")",
      R"(trail\)", R"(trail\\)", R"(C:\dir with blank\)", R"(back\\"slash)", "a&b", "x|y",
      "%VAR%",  "^caret",     "<in>", R"(\\host\share)",
  };
  // All arguments share one line, so a badly quoted one also shifts its neighbours and shows up in
  // the comparison.
  std::string line;
  for (const std::string& argument : arguments) win_append_quoted_argument(&line, argument.c_str());
  EXPECT_EQ(win_split_command_line(line.c_str()), arguments) << line;
}

// GoogleTest builds a new fixture object for each test, so every test has a `root_` of its own.
class ProcessTest : public ::testing::Test {
 protected:
  TempPlatformRoot root_;
};

TEST_F(ProcessTest, ArgumentsArriveUnchanged) {
  const std::vector<std::string> arguments = {
      "a b", R"(say "hi")", R"(C:\dir\)", "x&y", "p|q", "%PATH%", "", R"(\\"\)", "tab\tin"};
  // The first word picks what the child does and is not echoed, so `expected` is built from
  // `arguments` alone.
  std::vector<std::string> command = {"args"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const RunResult result = run(child_command(command));
  ASSERT_TRUE(result.started) << result.error;
  std::string expected;
  // An empty argument appears as an empty line, so one lost on the way would change the output.
  for (const std::string& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.code, 0u);
}

TEST_F(ProcessTest, ExitCodes) {
  // 255 is the largest value that an ordinary POSIX exit status can carry.
  for (DWORD code : {0u, 1u, 42u, 255u}) {
    const RunResult result = run(child_command({"exit", std::to_string(code)}));
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.code, code);
  }
}

TEST_F(ProcessTest, SignalledChildGives128PlusSignal) {
  PROCESS_INFORMATION info = start_child({"sleep", "10000"});
  DWORD code = 0;
  // Asking about a running process succeeds and answers STILL_ACTIVE, so success of the call does
  // not mean that the child has ended.
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  ASSERT_EQ(kill(static_cast<pid_t>(info.dwProcessId), SIGTERM), 0);
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  // SIGTERM is 15, so the expected code is 143.
  EXPECT_EQ(code, 128u + SIGTERM);
  close_info(info);
}

TEST_F(ProcessTest, TerminateProcessSetsTheCode) {
  PROCESS_INFORMATION info = start_child({"sleep", "10000"});
  ASSERT_TRUE(TerminateProcess(info.hProcess, 7));
  EXPECT_EQ(WaitForSingleObject(info.hThread, 10000), WAIT_OBJECT_0);  // the thread handle too
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(TerminateProcess(info.hProcess, 8));  // already ended
  // The refused second call must leave the first code in place: 7, not 8.
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 7u);
  close_info(info);
}

TEST_F(ProcessTest, StandardHandles) {
  RunOptions options;
  options.input = "line one\nline two\n";
  RunResult result = run(child_command({"echo"}), options);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.out, options.input);
  // This text comes through the child's error handle, which run() points at the same pipe as its
  // output.
  result = run(child_command({"err", "to error"}));
  EXPECT_EQ(result.out, "to error\n");
}

TEST_F(ProcessTest, StandardHandlesMayBeSwapped) {
  // The child's output handle is our descriptor 0 and its input another:
  // moving one into place must not overwrite the other.
  SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, 1};
  HANDLE out_read, out_write;
  ASSERT_TRUE(CreatePipe(&out_read, &out_write, &inheritable, 0));
  // Descriptor 0 belongs to the whole test process, so it is saved here and put back right after
  // the start.
  const int saved_stdin = dup(0);
  ASSERT_GE(saved_stdin, 0);
  // Descriptor 0 becomes a second write end of the pipe, beside `out_write`. Both must be closed
  // before read_all can see the end.
  ASSERT_EQ(dup2(win_handle_io_fd(out_write), 0), 0);
  STARTUPINFOA startup = {};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = win_handle_value_of_fd(0);
  startup.hStdError = nullptr;
  std::string line = child_command({"args", "swapped"});
  PROCESS_INFORMATION info = {};
  // The result is only stored here. ASSERT_TRUE returns from the test on failure, and doing so now
  // would leave the pipe as standard input for the tests that follow.
  const BOOL started =
      CreateProcessA(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &startup, &info);
  // Restoring standard input also drops the extra write end held by descriptor 0.
  dup2(saved_stdin, 0);
  close(saved_stdin);
  CloseHandle(out_write);
  ASSERT_TRUE(started);
  EXPECT_EQ(read_all(out_read), "swapped\n");
  WaitForSingleObject(info.hProcess, 10000);
  close_info(info);
  CloseHandle(out_read);
}

TEST_F(ProcessTest, InheritanceOnAndOff) {
  for (BOOL inherit : {1, 0}) {
    SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, 1};
    HANDLE side_read, side_write;
    ASSERT_TRUE(CreatePipe(&side_read, &side_write, &inheritable, 0));
    SetHandleInformation(side_read, HANDLE_FLAG_INHERIT, 0);
    char value[32];
    // The handle travels as a decimal number in the arguments. The child can use it only if it was
    // inherited and has the same value there.
    snprintf(value, sizeof value, "%zu", reinterpret_cast<uintptr_t>(side_write));
    RunOptions options;
    options.inherit = inherit;
    // With inheritance off the child still gets its standard handles through run(); only the side
    // pipe must be missing.
    const RunResult result = run(child_command({"write-handle", value, "through"}), options);
    // The parent's write end has to go before read_all, which would otherwise wait for it.
    CloseHandle(side_write);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(read_all(side_read), inherit ? "through" : "") << inherit;
    // 3 is the code expected from a child that cannot write to the handle it was told to use.
    EXPECT_EQ(result.code, inherit ? 0u : 3u);
    CloseHandle(side_read);
  }
}

TEST_F(ProcessTest, HandleNotInheritableStaysBehind) {
  HANDLE side_read, side_write;
  ASSERT_TRUE(CreatePipe(&side_read, &side_write, nullptr, 0));
  // Starting from 1 makes sure that the 0 checked below was written by the call.
  DWORD flags = 1;
  ASSERT_TRUE(GetHandleInformation(side_write, &flags));
  EXPECT_EQ(flags, 0u);
  char value[32];
  snprintf(value, sizeof value, "%zu", reinterpret_cast<uintptr_t>(side_write));
  // run() leaves inheritance on by default, so it is the handle's own flag that keeps it from the
  // child.
  const RunResult result = run(child_command({"write-handle", value, "x"}));
  EXPECT_EQ(result.code, 3u);
  CloseHandle(side_write);
  DWORD got = 0;
  char buffer[8];
  // Nothing was written and no writer is left, so the read fails instead of waiting.
  EXPECT_FALSE(ReadFile(side_read, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  CloseHandle(side_read);
}

TEST_F(ProcessTest, EnvironmentBlockWithNativePath) {
  // A block is a row of NUL-terminated entries closed by an empty one. The NULs are added as
  // characters because a string made from a plain literal would stop at the first.
  const std::string block_text = std::string("ZEL_ONE=first") + '\0' + "Path=Z:\\usr\\bin;Z:\\bin" +
                                 '\0' + "HOME=C:\\home" + '\0' + '\0';
  std::filesystem::create_directories(root_.drive_c() + "/home");
  RunOptions options;
  options.environment = const_cast<char*>(block_text.data());
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {{"ZEL_ONE", "first"}, {"PATH", "/usr/bin:/bin"}, {"HOME", root_.drive_c() + "/home"},
                        {"ZEL_ABSENT", ""}};
  for (const Case& c : cases) {
    const RunResult result = run(child_command({"env", c.name}), options);
    ASSERT_TRUE(result.started);
    // An absent variable prints nothing at all, while one that is set but empty prints a bare
    // newline, as the next test expects.
    EXPECT_EQ(result.out, c.value.empty() ? "" : c.value + "\n") << c.name;
  }
}

TEST_F(ProcessTest, HomeArrivesUnderItsUpperCaseName) {
  std::filesystem::create_directories(root_.drive_c() + "/home");
  struct Case {
    const char* entry;
    std::string value;
  };
  // A drive path is converted, a path already in native form passes unchanged, and an empty value
  // arrives as set but empty.
  const Case cases[] = {{"Home=C:\\home", root_.drive_c() + "/home"}, {"Home=/srv/me", "/srv/me"},
                        {"home=", ""}};
  for (const Case& c : cases) {
    // The first NUL ends the entry and the second ends the block.
    std::string block = std::string(c.entry) + '\0' + '\0';
    RunOptions options;
    options.environment = block.data();
    const RunResult result = run(child_command({"env", "HOME"}), options);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.out, c.value + "\n") << c.entry;
  }
}

TEST_F(ProcessTest, CallersEnvironmentByDefault) {
  ASSERT_TRUE(SetEnvironmentVariableA("ZEL_PROC_VAR", "from parent"));
  const RunResult result = run(child_command({"env", "ZEL_PROC_VAR"}));
  EXPECT_EQ(result.out, "from parent\n");
  // A null value removes the variable, so later tests do not inherit it.
  SetEnvironmentVariableA("ZEL_PROC_VAR", nullptr);
}

TEST_F(ProcessTest, CurrentDirectory) {
  std::filesystem::create_directories(root_.drive_c() + "/work dir");
  RunOptions options;
  options.directory = "C:\\work dir";
  RunResult result = run(child_command({"cwd"}), options);
  ASSERT_TRUE(result.started);
  // The expected path is made canonical so that a symbolic link on the way to the test root does
  // not cause a mismatch.
  EXPECT_EQ(result.out, std::filesystem::canonical(root_.drive_c() + "/work dir").string() + "\n");
  options.directory = "C:\\missing";
  // A missing directory must fail the start itself and be reported to the caller, not appear as an
  // exit code of the child.
  result = run(child_command({"cwd"}), options);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.error, ERROR_DIRECTORY);
}

// A program directory on PATH holding copies of the child under other names.
class ProgramSearchTest : public ProcessTest {
 protected:
  void SetUp() override {
    bin_ = root_.drive_c() + "/tools";
    std::filesystem::create_directories(bin_);
    // The three names cover a file without extension, one with .exe, and one with mixed case and
    // .com.
    for (const char* name : {"kid", "tool.exe", "Mixed.com"}) {
      std::filesystem::copy_file(ZEL_TEST_CHILD, bin_ + "/" + name);
    }
    const char* old = win_getenv("PATH");
    old_path_ = old != nullptr ? old : "";
    // The search has to get past a directory that does not exist and then accept an entry written
    // in quotes. The old PATH stays at the end.
    SetEnvironmentVariableA("PATH", ("C:\\nowhere;\"C:\\tools\";" + old_path_).c_str());
  }
  // TearDown also runs after a failed assertion, so a changed PATH does not reach later tests.
  void TearDown() override { SetEnvironmentVariableA("PATH", old_path_.c_str()); }
  std::string bin_;
  std::string old_path_;
};

TEST_F(ProgramSearchTest, FindsNamesAlongPath) {
  struct Case {
    const char* line;
    bool found;
  };
  // `kid.exe` must find the file `kid`, `tool` must find `tool.exe`, `TOOL` must find it in spite
  // of its case, and `mixed` must find `Mixed.com`.
  const Case cases[] = {
      {"kid args found", true},       {"kid.exe args found", true}, {"tool args found", true},
      {"tool.exe args found", true},  {"TOOL args found", true},    {"mixed args found", true},
      {"C:\\tools\\kid args found", true}, {"nothing-such args found", false},
  };
  for (const Case& c : cases) {
    const RunResult result = run(c.line);
    EXPECT_EQ(result.started != 0, c.found) << c.line;
    if (c.found) {
      EXPECT_EQ(result.out, "found\n") << c.line;
    } else {
      EXPECT_EQ(result.error, ERROR_FILE_NOT_FOUND) << c.line;
    }
  }
}

// A bare name is never looked for in the current directory (here C:\):
// a program planted there under a name that the system starts is not run.
TEST_F(ProgramSearchTest, CurrentDirectoryIsNotSearched) {
  std::filesystem::copy_file(ZEL_TEST_CHILD, root_.drive_c() + "/xdg-open-planted.exe");
  {
    // A "kid" in the current directory that cannot run: PATH's must win.
    std::ofstream decoy(root_.drive_c() + "/kid.exe");
    decoy << "not a program\n";
  }
  // The decoy is made executable so that picking it would end in a start error and not be passed
  // over for its permissions.
  chmod((root_.drive_c() + "/kid.exe").c_str(), 0755);
  struct Case {
    const char* line;
    bool started;
    const char* out;
  };
  const Case cases[] = {
      {"xdg-open-planted args url", false, ""},
      {"kid args from-path", true, "from-path\n"},
      // A name with a directory part runs from there.
      {".\\xdg-open-planted args here", true, "here\n"},
      {"C:\\xdg-open-planted.exe args there", true, "there\n"},
  };
  for (const Case& c : cases) {
    RunResult result = run(c.line);
    EXPECT_EQ(result.started != 0, c.started) << c.line;
    // A failed start leaves the output empty, which is why the first case expects an empty string.
    EXPECT_EQ(result.out, c.out) << c.line;
    if (!c.started) {
      EXPECT_EQ(result.error, ERROR_FILE_NOT_FOUND) << c.line;
    }
  }
}

TEST_F(ProgramSearchTest, OwnDirectoryBeforePath) {
  // The test program's own directory holds the child: a bare name finds it
  // there although PATH does not name that directory.
  const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::filesystem::path child = ZEL_TEST_CHILD;
  if (child.parent_path() != own) GTEST_SKIP() << "the child is not beside the test program";
  // PATH now names only a missing directory, so a hit can come only from the program's own
  // directory. TearDown puts the old value back.
  SetEnvironmentVariableA("PATH", "C:\\nowhere");
  RunResult result = run(child.filename().string() + " args own");
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.out, "own\n");
  // An application name is used as the program; the command line gives the arguments.
  RunOptions options;
  // With an application name the first word of the command line, `anything`, is just the child's
  // argument zero and is not searched for.
  options.application = "C:\\tools\\kid";
  result = run("anything args given", options);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.out, "given\n");
}

TEST_F(ProgramSearchTest, ProgramsThatCannotRun) {
  {
    std::ofstream garbage(bin_ + "/garbage.exe");
    garbage << "not a program\n";
  }
  // This file may be executed but holds no program, so the refusal comes from its content:
  // ERROR_BAD_EXE_FORMAT.
  chmod((bin_ + "/garbage.exe").c_str(), 0755);
  {
    std::ofstream plain(bin_ + "/plain.exe");
    plain << "#!/bin/sh\n";
  }
  // Without an execute bit the refusal comes from the permissions instead: ERROR_ACCESS_DENIED.
  chmod((bin_ + "/plain.exe").c_str(), 0644);
  struct Case {
    const char* line;
    DWORD error;
  };
  const Case cases[] = {{"garbage", ERROR_BAD_EXE_FORMAT}, {"plain", ERROR_ACCESS_DENIED}};
  for (const Case& c : cases) {
    const RunResult result = run(c.line);
    EXPECT_FALSE(result.started) << c.line;
    EXPECT_EQ(result.error, c.error) << c.line;
  }
}

TEST_F(ProgramSearchTest, BatchFilesRunThroughComspec) {
  {
    std::ofstream batch(bin_ + "/job.bat");
    batch << "@echo off\r\necho job %1 %2\r\n";
  }
  std::filesystem::copy_file(ZEL_TEST_CHILD, bin_ + "/shell.exe");
  // Restores COMSPEC on every way out of the test, including the returns hidden in ASSERT_TRUE and
  // GTEST_SKIP. `had` tells an unset variable from an empty one, since an unset one is restored by
  // removing it.
  struct ComspecRestore {
    std::string old;
    bool had = false;
    ComspecRestore() {
      const char* value = win_getenv("COMSPEC");
      had = value != nullptr;
      old = had ? value : "";
    }
    ~ComspecRestore() { SetEnvironmentVariableA("COMSPEC", had ? old.c_str() : nullptr); }
  } restore;
  // The stand-in interpreter prints what it was given.
  SetEnvironmentVariableA("COMSPEC", "C:\\tools\\shell.exe");
  // The bare name must reach the interpreter as the full path found along PATH, `one two` must
  // stay one argument, and `x&y` must not be cut at the `&`.
  RunResult result = run("job.bat \"one two\" x&y");
  ASSERT_TRUE(result.started) << result.error;
  EXPECT_EQ(result.out, "C:\\tools\\job.bat\none two\nx&y\n");
  SetEnvironmentVariableA("COMSPEC", "C:\\tools\\missing.exe");
  // The batch file itself exists here; the error is about the missing interpreter.
  result = run("job.bat");
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.error, ERROR_FILE_NOT_FOUND);

  SetEnvironmentVariableA("COMSPEC", ZEL_ZELCMD);
  result = run("job.bat first second");
  if (result.out.empty()) GTEST_SKIP() << "the interpreter runs no batch files yet";
  // Dropping carriage returns lets the comparison accept either kind of line ending.
  std::erase(result.out, '\r');
  EXPECT_EQ(result.out, "job first second\n");
}

TEST_F(ProcessTest, DetachedChildHasItsOwnSession) {
  PROCESS_INFORMATION info = start_child({"sleep", "3000"}, DETACHED_PROCESS);
  const pid_t pid = static_cast<pid_t>(info.dwProcessId);
  // A session's id is the process id of its leader, so equality means that the child leads a new
  // session.
  EXPECT_EQ(getsid(pid), pid);
  TerminateProcess(info.hProcess, 1);
  WaitForSingleObject(info.hProcess, 10000);
  close_info(info);
  info = start_child({"sleep", "3000"});
  // Without the flag the child stays in the session of the test process.
  EXPECT_EQ(getsid(static_cast<pid_t>(info.dwProcessId)), getsid(0));
  TerminateProcess(info.hProcess, 1);
  WaitForSingleObject(info.hProcess, 10000);
  close_info(info);
}

TEST_F(ProcessTest, OpenProcessSharesTheChildsState) {
  PROCESS_INFORMATION info = start_child({"exit", "9"});
  // The child may have ended by now or may still be running; in both cases the new handle must
  // become signalled and give the same code as the original.
  HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, 0, info.dwProcessId);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(GetProcessId(opened), info.dwProcessId);
  EXPECT_EQ(WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(opened, &code));
  EXPECT_EQ(code, 9u);
  ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 9u);
  CloseHandle(opened);
  close_info(info);
  // This id, 2147483632, lies far above the largest process id that Linux hands out, so no process
  // can have it.
  EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, 0, 0x7ffffff0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// ---- Pipes and handles ----

TEST(Pipes, PeekShowsBytesWithoutTakingThem) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  // The counts start at 9 so that a call that leaves them untouched cannot pass for one that
  // reports 0.
  DWORD done = 0, available = 9, got = 9;
  // With no buffer the call only asks how much is waiting. An empty pipe that still has a writer
  // is a success with 0 bytes.
  ASSERT_TRUE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(available, 0u);
  ASSERT_TRUE(WriteFile(write_end, "hello", 5, &done, nullptr));
  char buffer[16] = {};
  // Only 3 bytes are copied, but `available` counts everything in the pipe, so it is 5.
  ASSERT_TRUE(PeekNamedPipe(read_end, buffer, 3, &got, &available, nullptr));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(available, 5u);
  EXPECT_EQ(std::string(buffer, 3), "hel");
  // Getting the whole word shows that the peek removed nothing.
  ASSERT_TRUE(ReadFile(read_end, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "hello");
  CloseHandle(write_end);
  // The pipe is empty as before, but with its last writer gone the same question now fails.
  EXPECT_FALSE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  CloseHandle(read_end);
}

TEST(Pipes, WriteWithoutReaderFailsAndTheProcessLives) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  CloseHandle(read_end);
  DWORD done = 0;
  // On POSIX such a write raises SIGPIPE, which by default ends the process. It has to come back
  // as an ordinary error instead.
  EXPECT_FALSE(WriteFile(write_end, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
  CloseHandle(write_end);
}

TEST(Handles, DuplicateSharesTheObject) {
  HANDLE read_end, write_end, copy;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  // The last number before the options asks for an inheritable copy, and DUPLICATE_CLOSE_SOURCE
  // closes `write_end` as part of the call.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), write_end, GetCurrentProcess(), &copy, 0, 1,
                              DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
  EXPECT_NE(copy, write_end);
  DWORD flags = 0, done = 0;
  ASSERT_TRUE(GetHandleInformation(copy, &flags));
  EXPECT_EQ(flags, HANDLE_FLAG_INHERIT);
  ASSERT_TRUE(SetHandleInformation(copy, HANDLE_FLAG_INHERIT, 0));
  ASSERT_TRUE(GetHandleInformation(copy, &flags));
  EXPECT_EQ(flags, 0u);
  EXPECT_FALSE(CloseHandle(write_end));  // closed as the source
  ASSERT_TRUE(WriteFile(copy, "ab", 2, &done, nullptr));
  // With the source already closed, `copy` is the last writer, so closing it lets read_all finish.
  CloseHandle(copy);
  EXPECT_EQ(read_all(read_end), "ab");
  CloseHandle(read_end);
  // `read_end` was closed just above, so it is no longer a valid source.
  EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), read_end, GetCurrentProcess(), &copy, 0, 0, 0));
}

TEST_F(ProcessTest, SetStdHandleGivesTheChildsDefault) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  // start_child names no standard handles, so the child falls back on the parent's. The pipe is
  // not inheritable and inheritance is off, yet this handle must still arrive.
  ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, write_end));
  PROCESS_INFORMATION info = start_child({"args", "by default"});
  // Standard output is put back before `write_end` is closed, so that the process is never left
  // with a closed handle as its output.
  ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, win_handle_value_of_fd(1)));
  CloseHandle(write_end);
  EXPECT_EQ(read_all(read_end), "by default\n");
  WaitForSingleObject(info.hProcess, 10000);
  close_info(info);
  CloseHandle(read_end);
  EXPECT_FALSE(SetStdHandle(12345, nullptr));
}

// ---- Threads and waits ----

DWORD return_code(void* argument) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(argument)); }

// Frames between the thread's start and ExitThread must unwind too.
void inner_exit(std::string* held) {
  // The string belongs to the caller's frame, so ending the thread here has to unwind through two
  // functions.
  held->append(" held");
  ExitThread(77);
}

// Points to a flag outside the object, because the object itself is gone once its destructor has
// run.
struct Guarded {
  std::atomic<bool>* unwound;
  ~Guarded() { unwound->store(true); }
};

std::atomic<bool> g_unwound{false};

DWORD exit_from_depth(void*) {
  Guarded guard{&g_unwound};
  std::string held = "a string";
  inner_exit(&held);
  // Not reached. Were ExitThread to return, the thread's code would be 1 and not the 77 that the
  // test expects.
  return 1;
}

// Stays in ReadFile until a byte arrives or the writers are gone, and returns 5 in both cases
// because the result of the read is not looked at.
DWORD block_on_pipe(void* argument) {
  char c;
  DWORD got = 0;
  ReadFile(static_cast<HANDLE>(argument), &c, 1, &got, nullptr);
  return 5;
}

TEST(Threads, ExitCodes) {
  DWORD id = 0;
  // The number 12 travels inside the pointer argument, and return_code turns it back into the exit
  // code.
  HANDLE thread = CreateThread(nullptr, 0, return_code, reinterpret_cast<void*>(uintptr_t{12}), 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 12u);
  CloseHandle(thread);

  // The flag is global, so it is cleared first; a value left from a repeated run would hide a
  // missing unwind.
  g_unwound = false;
  thread = CreateThread(nullptr, 0, exit_from_depth, nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 77u);
  EXPECT_TRUE(g_unwound);
  CloseHandle(thread);
}

TEST(Threads, TerminateABlockedThread) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  HANDLE thread = CreateThread(nullptr, 0, block_on_pipe, read_end, 0, nullptr);
  // The wait gives the thread 50 ms to reach its read, and the timeout shows that it has not
  // ended. `write_end` stays open so that the read really blocks.
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  ASSERT_TRUE(TerminateThread(thread, 33));
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 33u);
  // Unlike TerminateProcess, which fails on an ended process, this call is expected to succeed on
  // an ended thread.
  EXPECT_TRUE(TerminateThread(thread, 34));  // already ended
  CloseHandle(thread);
  CloseHandle(read_end);
  CloseHandle(write_end);
}

// A thread told to end while it cannot yet act on it, which then makes a
// wait that fails on its second handle: it must end at its next blocking
// call, never inside the wait's clean-up that closes the descriptors it
// copied (acting on the end there would end the whole process).
struct LateKill {
  // The flags fix the order of events: the thread sets `holding` once it cannot be cancelled, the
  // test sets `killed` after asking it to end, and the thread sets `returned` when the wait has
  // come back.
  std::atomic<bool> holding{false};
  std::atomic<bool> killed{false};
  std::atomic<bool> returned{false};
  HANDLE pipe = nullptr;  // an empty pipe's read end: reading it blocks
};

DWORD wait_after_kill(void* argument) {
  auto* late = static_cast<LateKill*>(argument);
  // While cancellation is disabled, a request is kept pending and not acted on.
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  late->holding = true;
  while (!late->killed) sched_yield();
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
  // The valid handle comes first so that the wait has already taken it in when it meets the bad
  // one and has to clean up.
  const HANDLE handles[] = {late->pipe, reinterpret_cast<HANDLE>(uintptr_t{0x7ffff0})};
  WaitForMultipleObjects(2, handles, 0, 0);
  // Reached only if the wait returned normally, with the request to end still pending.
  late->returned = true;
  char c;
  DWORD got = 0;
  ReadFile(late->pipe, &c, 1, &got, nullptr);  // the thread ends here
  return 1;
}

TEST(Threads, TerminatedThreadLeavesAFailedWaitWhole) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  LateKill late;
  late.pipe = read_end;
  HANDLE thread = CreateThread(nullptr, 0, wait_after_kill, &late, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  while (!late.holding) sched_yield();
  // The thread is now spinning with cancellation off, so the request cannot take effect yet.
  ASSERT_TRUE(TerminateThread(thread, 33));
  // Set only after the request was made, so it is already pending when the thread enables
  // cancellation again.
  late.killed = true;
  // `late` lives on this stack and the thread uses it, so the test must not go on to its end
  // before the thread has.
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 33u);
  EXPECT_TRUE(late.returned);
  CloseHandle(thread);
  CloseHandle(read_end);
  CloseHandle(write_end);
}

TEST_F(ProcessTest, WaitsOnSeveralHandles) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  PROCESS_INFORMATION slow = start_child({"sleep", "5000"});
  PROCESS_INFORMATION quick = start_child({"sleep", "50"});
  HANDLE thread = CreateThread(nullptr, 0, block_on_pipe, read_end, 0, nullptr);
  // The order matters: `quick` is at index 2, which is the answer expected below.
  const HANDLE handles[] = {slow.hProcess, read_end, quick.hProcess, thread};

  // A zero timeout only polls. Both children are still asleep, the pipe is empty and the thread is
  // blocked on it.
  EXPECT_EQ(WaitForMultipleObjects(4, handles, 0, 0), WAIT_TIMEOUT);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForMultipleObjects(4, handles, 0, 10000), WAIT_OBJECT_0 + 2);
  // The slow child sleeps for 5 seconds, so returning in under 4 shows that the quick one ended
  // the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
  // The pipe is signalled by a byte waiting; the thread then takes it and ends.
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(write_end, "z", 1, &done, nullptr));
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  const HANDLE ended[] = {quick.hProcess, thread};
  // A wait for all handles answers WAIT_OBJECT_0 without an index. The quick child was already
  // waited for, but an ended process stays signalled.
  EXPECT_EQ(WaitForMultipleObjects(2, ended, 1, 10000), WAIT_OBJECT_0);
  const HANDLE with_slow[] = {quick.hProcess, slow.hProcess};
  // One ended process is not enough for a wait on all, so the slow child holds it until the
  // timeout.
  EXPECT_EQ(WaitForMultipleObjects(2, with_slow, 1, 100), WAIT_TIMEOUT);
  CloseHandle(write_end);
  EXPECT_EQ(WaitForSingleObject(read_end, 1000), WAIT_OBJECT_0);  // writers gone
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(uintptr_t{0x7ffff0}), 0), WAIT_FAILED);

  TerminateProcess(slow.hProcess, 1);
  // The same two handles that timed out above now complete, since the slow child has ended as
  // well.
  EXPECT_EQ(WaitForMultipleObjects(2, with_slow, 1, 10000), WAIT_OBJECT_0);
  close_info(slow);
  close_info(quick);
  CloseHandle(thread);
  CloseHandle(read_end);
}

}  // namespace

// ---- WinExec ----

TEST_F(ProcessTest, WinExecAnswersTheWindows31Codes) {
  const std::string c = root_.drive_c();
  std::filesystem::create_directories(c + "/bin");
  std::filesystem::copy_file(ZEL_TEST_CHILD, c + "/bin/prog");  // found as prog.exe
  std::ofstream(c + "/bin/plain.exe") << "not a program\n";
  // The literal is split because a hex escape takes in every hex digit after it, and the E of ELF
  // would become part of it.
  std::ofstream(c + "/bin/garbage.exe") << "\x7f" "ELF but not really";
  // The execute bits are given to this file only; `plain.exe` stays without them.
  std::filesystem::permissions(c + "/bin/garbage.exe", std::filesystem::perms::owner_all);
  struct Case {
    const char* line;
    UINT code;
  };
  // 2 means that the file was not found and 3 that the path was not, which includes a drive with
  // no mapping. A file without permission to run and one that is no program both answer 11,
  // although CreateProcessA reports these two cases with different errors.
  const Case cases[] = {
      {"C:\\bin\\missing.exe", 2},
      {"missing-everywhere.exe a b", 2},
      {"C:\\nodir\\prog.exe", 3},
      {"Q:\\unmapped\\prog.exe", 3},
      {"C:\\bin\\plain.exe", 11},    // not executable
      {"C:\\bin\\garbage.exe", 11},  // executable, but no program
  };
  for (const Case& k : cases) EXPECT_EQ(WinExec(k.line, SW_SHOWNORMAL), k.code) << k.line;
  // WinExec reports success by any value above 31.
  EXPECT_GT(WinExec("C:\\bin\\prog.exe exit 0", SW_SHOWNORMAL), 31u);
}

TEST_F(ProcessTest, WinExecStartDetachedOutlivesItsStarter) {
  // The name holds a blank, so the path also depends on the quoting below.
  const std::string mark = root_.root() + "/started later";
  std::string line;
  win_append_quoted_argument(&line, ZEL_TEST_CHILD);
  win_append_quoted_argument(&line, "touch-later");
  win_append_quoted_argument(&line, "300");
  win_append_quoted_argument(&line, mark.c_str());
  const pid_t starter = fork();
  ASSERT_GE(starter, 0);
  // The forked copy leaves through _exit so that it does not run the test program's exit handlers
  // or flush output buffers copied from the parent. Its exit status carries the result of WinExec.
  if (starter == 0) _exit(WinExec(line.c_str(), SW_SHOWNORMAL) > 31 ? 0 : 1);
  int status = 0;
  // Once this returns, the starter has ended and been reaped, so what follows happens without it.
  ASSERT_EQ(waitpid(starter, &status, 0), starter);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(mark));  // the starter ended first
  // Polls every 50 ms, for about 5 seconds at most.
  for (int i = 0; i < 100 && !std::filesystem::exists(mark); ++i) usleep(50 * 1000);
  std::ifstream in(mark);
  int session = 0, parent = 0;
  ASSERT_TRUE(in >> session >> parent) << "the started program never finished";
  EXPECT_NE(session, static_cast<int>(getsid(0)));  // a session of its own
  // The starter is gone, so the program must report some other process as its parent.
  EXPECT_NE(parent, static_cast<int>(starter));
}
