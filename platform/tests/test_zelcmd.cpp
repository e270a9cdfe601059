// Tests of zelcmd, the command interpreter: batch files with labels, goto,
// if, set and call; quoting that keeps arguments whole; operators,
// variables, redirections, file commands and detached starts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tests/temp_root.h"

namespace {

// The build hands over native paths, while COMSPEC, PATH and the command lines in these tests need
// the Windows form of them.
std::string windows_form(const std::string& native) {
  char out[1024];
  EXPECT_TRUE(win_from_native_path(native.c_str(), out, sizeof out)) << native;
  return out;
}

// Reads until ReadFile fails or gives nothing, which happens once each write end of the pipe is
// closed. The caller has to close its own write end first or this would wait for ever.
std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

// The preset code cannot be mistaken for a real one: exit codes arrive here as eight bits, so they
// are at most 255. A line that failed to start therefore fails the check of its code as well.
struct Outcome {
  DWORD code = 12345;
  std::string out;
  std::string err;
};

// Starts `line` (a whole command line) and collects its output and code.
Outcome run_line(const std::string& line) {
  Outcome run;
  HANDLE out_read, out_write, err_read, err_write;
  EXPECT_NE(CreatePipe(&out_read, &out_write, nullptr, 0), 0);
  EXPECT_NE(CreatePipe(&err_read, &err_write, nullptr, 0), 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION info{};
  // CreateProcessA may change the command line it is given, so it gets a writable copy with its
  // own terminating zero.
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  BOOL started = CreateProcessA(nullptr, text.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                                &startup, &info);
  EXPECT_NE(started, 0) << line;
  // The child has its own write ends. Closing ours leaves the pipes to end when the child, and
  // whatever it started with the same outputs, is done; this has to come before the reading.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (started != 0) {
    run.out = read_all(out_read);
    run.err = read_all(err_read);
    WaitForSingleObject(info.hProcess, INFINITE);
    GetExitCodeProcess(info.hProcess, &run.code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  CloseHandle(out_read);
  CloseHandle(err_read);
  return run;
}

// Runs the interpreter under test on a fresh drive C. The tests write batch files there, start
// them through zelcmd or run_line, and compare the output, the error text and the exit code to the
// letter.
class ZelcmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* comspec = win_getenv("COMSPEC");
    // Whether COMSPEC was there is remembered apart from its value, since an absent variable must
    // be removed again in TearDown and not left behind empty.
    had_comspec_ = comspec != nullptr;
    old_comspec_ = had_comspec_ ? comspec : "";
    const char* path = win_getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    zelcmd_ = windows_form(ZEL_ZELCMD);
    child_ = windows_form(ZEL_TEST_CHILD);
    // A batch file started as a program is run by whatever COMSPEC names, so this makes run_line
    // on a .bat file test the same interpreter as zelcmd does.
    SetEnvironmentVariableA("COMSPEC", zelcmd_.c_str());
    std::string child_dir = windows_form(std::filesystem::path(ZEL_TEST_CHILD).parent_path());
    // With the child's directory first on PATH, command texts and batch files can call
    // zel_test_child by its bare name.
    SetEnvironmentVariableA("PATH", (child_dir + ";" + old_path_).c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA("COMSPEC", had_comspec_ ? old_comspec_.c_str() : nullptr);
    SetEnvironmentVariableA("PATH", old_path_.c_str());
  }
  // zelcmd with `arguments` as the rest of its command line.
  Outcome zelcmd(const std::string& arguments) {
    std::string line;
    // The interpreter's path is quoted here, but the arguments are appended exactly as given. Each
    // test thus controls the quoting that the interpreter gets to read, and has to supply it
    // itself.
    win_append_quoted_argument(&line, zelcmd_.c_str());
    return run_line(line + " " + arguments);
  }
  void write(const std::string& relative, const std::string& text) {
    // Paths are relative to the root of drive C and use forward slashes; missing directories are
    // made on the way. The stream is a temporary, so the file is closed before the interpreter is
    // started.
    std::filesystem::path path = root_.drive_c() + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read(const std::string& relative) {
    std::ifstream in(root_.drive_c() + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool exists(const std::string& relative) {
    return std::filesystem::exists(root_.drive_c() + "/" + relative);
  }
  // Looks up to 100 times with 50 ms between, so it gives up after about five seconds. For files
  // made by a process that nobody waits for.
  bool appears(const std::string& relative) {
    for (int i = 0; i < 100; i++) {
      if (exists(relative)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  TempPlatformRoot root_;
  std::string zelcmd_, child_;
  std::string old_comspec_, old_path_;
  bool had_comspec_ = false;
};

// Main.bat gets one argument, "one", so %2 is empty in the last echo. Greeting is set in one
// spelling and read in another, and goto Skip finds :skip, because neither variable names nor
// labels depend on case. The errorlevel lines test for "at least": with level 4, the check for 4
// holds and the check for 5 does not.
const char* const kMainBat =
    "@echo off\r\n"
    "rem a comment & echo not run\r\n"
    "set Greeting=hello world\r\n"
    "if exist sub.bat echo sub exists\r\n"
    "if not exist nothing.txt echo no nothing\r\n"
    "if [%1]==[one] echo first is one\r\n"
    "if /i [%1]==[ONE] echo first is ONE ignoring case\r\n"
    "if [%1]==[ONE] echo not shown\r\n"
    "call sub.bat \"two words\" x\r\n"
    "echo back at %errorlevel%\r\n"
    "if errorlevel 4 echo at least 4\r\n"
    "if errorlevel 5 echo not shown\r\n"
    "if not errorlevel 5 echo below 5\r\n"
    "goto Skip\r\n"
    "echo not shown\r\n"
    ":skip\r\n"
    "echo %GREETING% after the label, %2.\r\n"
    "goto :eof\r\n"
    "echo not shown\r\n";

// Works in the caller's environment, so the exclamation mark it appends to Greeting shows in
// main.bat's last line. Its exit /b 4 leaves this file alone and hands 4 back to the caller. The
// lines end in a bare line feed, unlike those of main.bat, and must be read just the same.
const char* const kSubBat =
    "@echo sub got [%1] [%2] [%3] from %0\n"
    "@set Greeting=%Greeting%!\n"
    "@exit /b 4\n"
    "@echo not shown\n";

const char* const kMainOut =
    "sub exists\n"
    "no nothing\n"
    "first is one\n"
    "first is ONE ignoring case\n"
    "sub got [\"two words\"] [x] [] from sub.bat\n"
    "back at 4\n"
    "at least 4\n"
    "below 5\n"
    "hello world! after the label, .\n";

TEST_F(ZelcmdTest, BatchFileWithLabelsGotoIfSetAndCall) {
  write("main.bat", kMainBat);
  write("sub.bat", kSubBat);
  Outcome run = zelcmd("/c main.bat one");
  EXPECT_EQ(run.out, kMainOut);
  EXPECT_EQ(run.err, "");
  // The level that sub.bat left: echo, if, goto and set do not reset it afterwards, so it becomes
  // the exit code of the whole run.
  EXPECT_EQ(run.code, 4u);
  // Started as a program, a batch file runs through COMSPEC.
  // A program is never looked for in the current directory: name it there.
  run = run_line(".\\main.bat one");
  EXPECT_EQ(run.out, kMainOut);
  EXPECT_EQ(run.code, 4u);
}

// A line with many redirections is read once: the time grows with the
// line, not with its square. The last redirection of a handle wins.
TEST_F(ZelcmdTest, ManyRedirectionsOnOneLineAreParsedOnce) {
  std::string line = "@echo many";
  // Makes a line of some 40,000 characters: 8000 times the five of " >nul". Reading the rest of
  // the line again for each redirection would mean going over it thousands of times.
  for (int i = 0; i < 8000; i++) line += " >nul";
  line += " >out.txt\r\n";
  write("many.bat", line);
  const auto start = std::chrono::steady_clock::now();
  Outcome run = zelcmd("/c many.bat");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.code, 0u) << run.err;
  // echo keeps the blanks that stood between the redirections.
  std::string out = read("out.txt");
  // Strips the blanks left over from the redirections together with the line end, so that the word
  // itself can be compared. It has to be in out.txt, as the final redirection overrides the 8000
  // before it.
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r')) {
    out.pop_back();
  }
  EXPECT_EQ(out, "many") << run.err;
  EXPECT_LT(took, std::chrono::milliseconds(1500));
}

TEST_F(ZelcmdTest, BatchFilesInADirectoryWithBlanks) {
  write("my dir/sub.bat", "@echo off\necho [%1]\n");
  // The first sub.bat is run with call and comes back. The second is named without call, so
  // control passes to it for good and the echo after it must not run.
  write("my dir/chain.bat",
        "@echo off\ncall \"C:\\my dir\\sub.bat\" \"a b\"\n\"C:\\my dir\\sub.bat\" c\necho not "
        "shown\n");
  // %1 keeps the quotes that the argument was written with, which is why they show up in the
  // output. Without any argument, as in the last check, it is replaced by nothing.
  EXPECT_EQ(run_line("\"C:\\my dir\\sub.bat\" \"x y\"").out, "[\"x y\"]\n");
  EXPECT_EQ(zelcmd("/c \"C:\\my dir\\chain.bat\"").out, "[\"a b\"]\n[c]\n");
  EXPECT_EQ(zelcmd("/c \"C:\\my dir\\sub.bat\"").out, "[]\n");
}

// A batch file as a setup writes them: a usage check on "%~1", a program
// under a quoted "%VAR%\..." path with blanks, "%%", "%*", set, goto, call.
const char* const kSetupBat =
    "@echo off\r\n"
    "if \"%~1\"==\"\" goto usage\r\n"
    "set \"KVX_DIR=C:\\Program Files\\Kvx Tools\"\r\n"
    "\"%KVX_DIR%\\bin\\x.exe\" args \"%1\" \"%~2\" 100%% \"%%KVX_DIR%%\" %*\r\n"
    "call \"%KVX_DIR%\\bin\\helper.bat\" \"%KVX_DIR%\" %3\r\n"
    "echo helper left %errorlevel%\r\n"
    "goto :eof\r\n"
    ":usage\r\n"
    "echo usage: setup TARGET [OPTION [TEXT]]\r\n"
    "exit /b 2\r\n";

// %~1 drops the quotes around the argument and %2 keeps them. The 3 given to exit /b is shown by
// the caller as %errorlevel% and, as nothing changes it later, is also the exit code of the setup
// file.
const char* const kHelperBat =
    "@echo helper got [%~1] [%2] from %0\r\n"
    "@exit /b 3\r\n";

TEST_F(ZelcmdTest, SetupBatchFileWithQuotedVariablesAndArguments) {
  std::string bin = root_.drive_c() + "/Program Files/Kvx Tools/bin";
  std::filesystem::create_directories(bin);
  // The child under another name, so that the quoted "%KVX_DIR%\bin\x.exe" has a real program with
  // blanks in its path to find.
  std::filesystem::copy_file(ZEL_TEST_CHILD, bin + "/x.exe");
  write("Program Files/Kvx Tools/bin/helper.bat", kHelperBat);
  write("setup.bat", kSetupBat);
  const char* const helper = "C:\\Program Files\\Kvx Tools\\bin\\helper.bat";
  // In the third case x.exe prints seven lines: "%1" gives a b, "%~2" gives 50%, 100%% gives 100%,
  // "%%KVX_DIR%%" gives the literal %KVX_DIR%, and %* gives the three arguments again. The helper
  // then shows the third argument still in its quotes. An empty first argument leads to the usage
  // text just as none does, while an empty second one is kept and prints an empty line.
  struct Case {
    std::vector<std::string> args;
    std::string out;
    DWORD code;
  } cases[] = {
      {{}, "usage: setup TARGET [OPTION [TEXT]]\n", 2},
      {{""}, "usage: setup TARGET [OPTION [TEXT]]\n", 2},
      // Argument texts are never replaced again and make no operators.
      {{"a b", "50%", "%KVX_DIR% & echo injected"},
       "a b\n50%\n100%\n%KVX_DIR%\na b\n50%\n%KVX_DIR% & echo injected\n"
       "helper got [C:\\Program Files\\Kvx Tools] [\"%KVX_DIR% & echo injected\"] from " +
           std::string(helper) + "\nhelper left 3\n",
       3},
      {{"t", "", "x"},
       "t\n\n100%\n%KVX_DIR%\nt\n\nx\nhelper got [C:\\Program Files\\Kvx Tools] [x] from " +
           std::string(helper) + "\nhelper left 3\n",
       3},
  };
  for (const Case& c : cases) {
    std::string arguments = "/c setup.bat";
    // The same file named as a program, with its directory, since programs are not searched for in
    // the current one.
    std::string program = ".\\setup.bat";
    for (const std::string& arg : c.args) {
      win_append_quoted_argument(&arguments, arg.c_str());
      win_append_quoted_argument(&program, arg.c_str());
    }
    Outcome run = zelcmd(arguments);
    EXPECT_EQ(run.out, c.out) << arguments;
    EXPECT_EQ(run.err, "") << arguments;
    EXPECT_EQ(run.code, c.code) << arguments;
    // Started as a program, through COMSPEC: the same.
    run = run_line(program);
    EXPECT_EQ(run.out, c.out) << program;
    EXPECT_EQ(run.code, c.code) << program;
  }
}

// A batch file started as a program gets its arguments already split: an
// argument that is an operator token stays one argument, never a second
// command, a redirection or a pipe.
TEST_F(ZelcmdTest, BatchFileArgumentsThatAreOperatorTokensStayText) {
  // %* passes on what the batch file received, and the child prints each argument on a line of its
  // own. An argument taken for an operator would change that list or leave a file behind.
  write("show.bat", "@zel_test_child args %*\r\n");
  // There so that a "<" read as a redirection would find its file and succeed, which the missing
  // argument would then give away.
  write("in.txt", "from the file\n");
  const std::vector<std::vector<std::string>> cases = {
      {"&", "echo", "injected"}, {"&&", "mkdir", "made"}, {"||", "echo", "x"},
      {"|", "zel_test_child", "echo"}, {">", "out.txt"}, {">>", "out.txt"},
      {"2>", "out.txt"}, {"2>&1"}, {"<", "in.txt"}, {"newline\n"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string program = ".\\show.bat";
    std::string separate = "/c show.bat";
    std::string expected;
    for (const std::string& arg : args) {
      win_append_quoted_argument(&program, arg.c_str());
      win_append_quoted_argument(&separate, arg.c_str());
      expected += arg + "\n";
    }
    for (const std::string& line : {program, separate}) {
      // The program line is complete and runs as it is. The other holds just the interpreter's
      // arguments, so zelcmd puts the interpreter in front.
      Outcome run = line == program ? run_line(line) : zelcmd(line);
      EXPECT_EQ(run.out, expected) << line;
      EXPECT_EQ(run.err, "") << line;
      EXPECT_EQ(run.code, 0u) << line;
    }
    // The files that ">", ">>" or "2>" and the mkdir after "&&" would have made, had their tokens
    // been carried out.
    EXPECT_FALSE(exists("out.txt"));
    EXPECT_FALSE(exists("made"));
  }
}

// The words of "if" are keywords only where the line itself writes them: a
// quoted text or an argument that reads "errorlevel", "exist", "not", "/i"
// or "==" is compared as text.
TEST_F(ZelcmdTest, IfKeywordsNeverComeFromArguments) {
  // %1 is compared in quotes and %2 without, so both ways of writing a text are covered. With "/i"
  // as the second argument the last line reads "if /i /i==B": the first /i is the keyword from the
  // file, the second a text that differs from B.
  write("ifs.bat",
        "@echo off\r\n"
        "if \"%~1\"==\"\" echo none\r\n"
        "if not \"%~1\"==\"\" echo one [%1]\r\n"
        "if /i %2==B echo two is b\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"errorlevel", "b"}, "one [errorlevel]\ntwo is b\n"},
      {{"exist", "exist"}, "one [exist]\n"},
      {{"not", "errorlevel"}, "one [not]\n"},
      {{"/i", "not"}, "one [/i]\n"},
      {{"==", "/i"}, "one [\"==\"]\n"},  // "=" is quoted when the command line is made
      {{"", "b"}, "none\ntwo is b\n"},
  };
  for (const Case& c : cases) {
    std::string arguments = "/c ifs.bat";
    for (const std::string& arg : c.args) win_append_quoted_argument(&arguments, arg.c_str());
    Outcome run = zelcmd(arguments);
    EXPECT_EQ(run.out, c.out) << arguments;
    EXPECT_EQ(run.err, "") << arguments;
    EXPECT_EQ(run.code, 0u) << arguments;
  }
}

TEST_F(ZelcmdTest, EchoOnShowsEachLine) {
  write("loud.bat", "echo hi\n@echo quiet\n");
  // A shown line is preceded by an empty line and the prompt with the current directory, here
  // C:\>. The @ hides the command of its own line but not what it prints.
  EXPECT_EQ(zelcmd("/c loud.bat").out, "\nC:\\>echo hi\nhi\nquiet\n");
}

// Arguments with blanks, quotes, operators and '%' arrive whole and
// unchanged, both as separate words after /c and inside one command text
// (where each '%' is written "%%").
TEST_F(ZelcmdTest, QuotedArgumentsArriveUnchanged) {
  std::vector<std::string> awkward = {"two words", "say \"hi\"", "a&b",  "x | y", "100%",
                                      "%PATH%",    "trail\\",    "<in>", ""};
  std::string expected;
  for (const std::string& text : awkward) expected += text + "\n";
  // As separate words, single percent signs are already plain text: %PATH% must arrive as written
  // although PATH has a value.
  std::string separate = "/c zel_test_child args";
  for (const std::string& text : awkward) win_append_quoted_argument(&separate, text.c_str());
  Outcome run = zelcmd(separate);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.code, 0u);
  // The same as one command text, with the quoting this interpreter reads.
  const char* text =
      R"(zel_test_child args "two words" "say \"hi\"" "a&b" "x | y" "100%%" "%%PATH%%" "trail\\" "<in>" "")";
  // An /e: option in front of /c must be accepted without disturbing the command that follows.
  std::string whole = "/e:8196 /c";
  win_append_quoted_argument(&whole, text);
  run = zelcmd(whole);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.code, 0u);
}

TEST_F(ZelcmdTest, OperatorsVariablesAndExitCodes) {
  // Set in the test's own process, from where the interpreter inherits them. The name is in mixed
  // case here and is read in upper and lower case below.
  SetEnvironmentVariableA("Zel_Test_Var", "v a l");
  // A value holding an operator: put into a command it must stay text, and unquoted it must also
  // stay one argument in spite of its blanks.
  SetEnvironmentVariableA("ZEL_TEST_AMP", "x & echo injected");
  // The exit code is the last level set, and echo does not set one: "exit 3 || echo after failure"
  // prints its text and still ends with 3. %errorlevel% is filled in before the line runs, so
  // after "exit 2 &" it shows the old 0, whereas "if errorlevel 2" looks at the level when its
  // turn comes and sees the 2. A variable that is not set leaves its name standing with the
  // percent signs.
  struct Case {
    const char* text;
    const char* out;
    DWORD code;
  } cases[] = {
      {"echo a& echo b", "a\nb\n", 0},
      {"zel_test_child exit 3 && echo not shown", "", 3},
      {"zel_test_child exit 3 || echo after failure", "after failure\n", 3},
      {"zel_test_child exit 0 && echo after success", "after success\n", 0},
      // The whole line is replaced before it runs.
      {"zel_test_child exit 2 & echo level %errorlevel%", "level 0\n", 2},
      {"zel_test_child exit 2 & if errorlevel 2 echo two", "two\n", 2},
      {"exit 5", "", 5},
      {"exit /b 6 & echo not shown", "", 6},
      {"echo %ZEL_TEST_VAR%.", "v a l.\n", 0},
      {"zel_test_child args %zel_test_var%", "v a l\n", 0},
      // Replaced inside quotes too; the value stays one word of plain text.
      {"zel_test_child args \"%ZEL_TEST_VAR%\\dir\"", "v a l\\dir\n", 0},
      {"zel_test_child args %ZEL_TEST_AMP%", "x & echo injected\n", 0},
      {"zel_test_child args \"[%ZEL_TEST_AMP%]\" \"%ZEL_TEST_AMP%\"",
       "[x & echo injected]\nx & echo injected\n", 0},
      {"echo %ZEL_NOT_SET_ZZ%", "%ZEL_NOT_SET_ZZ%\n", 0},
      {"zel_test_child args \"%ZEL_NOT_SET_ZZ%\"", "%ZEL_NOT_SET_ZZ%\n", 0},
      // "%%" is one literal '%' on a command line, inside quotes or not.
      {"echo 100%% done", "100% done\n", 0},
      {"zel_test_child args \"%%ZEL_TEST_VAR%%\" %%ZEL_TEST_VAR%% 50%", "%ZEL_TEST_VAR%\n"
       "%ZEL_TEST_VAR%\n50%\n", 0},
      {"if \"%ZEL_TEST_VAR%\"==\"v a l\" echo replaced in quotes", "replaced in quotes\n", 0},
      {"set ZEL_Q=1& set ZEL_Q", "ZEL_Q=1\n", 0},
      {"if \"a b\"==\"a b\" echo same", "same\n", 0},
      {"if a==b echo not shown", "", 0},
      {"echo.", "\n", 0},
      {"echo", "ECHO is on.\n", 0},
  };
  for (const Case& c : cases) {
    std::string arguments = "/c";
    // The text goes in as one quoted argument after /c, with its inner quotes escaped, so it is
    // the interpreter that splits it at the operators.
    win_append_quoted_argument(&arguments, c.text);
    Outcome run = zelcmd(arguments);
    EXPECT_EQ(run.out, c.out) << c.text;
    EXPECT_EQ(run.code, c.code) << c.text;
  }
  // TearDown restores COMSPEC and PATH alone, so a test has to remove the other variables it sets.
  SetEnvironmentVariableA("Zel_Test_Var", nullptr);
  SetEnvironmentVariableA("ZEL_TEST_AMP", nullptr);
}

TEST_F(ZelcmdTest, FailuresAreReported) {
  // The exit level 9009 of a missing program leaves the process as its
  // lowest eight bits.
  constexpr DWORD kNotFound = 9009 & 0xFF;
  struct Case {
    const char* text;
    const char* err;
    DWORD code;
  } cases[] = {
      {"no_such_command_zz a",
       "'no_such_command_zz' is not recognized as an internal or external command,\n"
       "operable program or batch file.\n",
       kNotFound},
      {"echo a | zel_test_child echo", "Pipes between commands are not supported.\n", 1},
      {"cd C:\\missing", "The system cannot find the path specified.\n", 1},
      {"if exist", "The syntax of the command is incorrect.\n", 1},
      {"call missing.bat",
       "'missing.bat' is not recognized as an internal or external command,\n"
       "operable program or batch file.\n",
       kNotFound},
  };
  for (const Case& c : cases) {
    std::string arguments = "/c";
    win_append_quoted_argument(&arguments, c.text);
    Outcome run = zelcmd(arguments);
    EXPECT_EQ(run.err, c.err) << c.text;
    EXPECT_EQ(run.code, c.code) << c.text;
  }
  // Inside the interpreter the level keeps its full value, so the comparison with 9009 holds
  // there; the cut to eight bits comes when the process ends. The message is sent to nul, and the
  // text after & runs in spite of the failure.
  EXPECT_EQ(zelcmd("/c \"no_such_command_zz 2> nul & if errorlevel 9009 echo level 9009\"").out,
            "level 9009\n");
  write("jump.bat", "@echo off\ngoto nowhere\necho not shown\n");
  Outcome run = zelcmd("/c jump.bat");
  EXPECT_EQ(run.out, "");
  // A goto without its label ends the batch file, so the echo after it is not reached and the
  // level is 1.
  EXPECT_EQ(run.err, "The system cannot find the batch label specified - nowhere\n");
  EXPECT_EQ(run.code, 1u);
}

TEST_F(ZelcmdTest, Redirections) {
  // Three targets in one line: a new file, the same file appended to, and nul for output that must
  // not appear. The child's err command writes to the error output, which "2>" catches.
  Outcome run = zelcmd(
      "/c \"echo one>out.txt& echo two>>out.txt& zel_test_child args hidden > nul & "
      "zel_test_child err oops 2>err.txt\"");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read("out.txt"), "one\ntwo\n");
  EXPECT_EQ(read("err.txt"), "oops\n");
  EXPECT_EQ(zelcmd("/c \"zel_test_child echo < out.txt\"").out, "one\ntwo\n");
  EXPECT_EQ(zelcmd("/c \"zel_test_child err both 2>&1\"").out, "both\n");
  // Inside quotes '>' is text.
  EXPECT_EQ(zelcmd("/c \"zel_test_child args \\\"a>b\\\"\"").out, "a>b\n");
  // The file that would have been made if the '>' between the escaped quotes had been taken as a
  // redirection.
  EXPECT_FALSE(exists("b\""));
  // A value behind '>' only names the target: it never makes "2>&1" or ">>".
  SetEnvironmentVariableA("ZEL_TARGET_FD", "&2");
  SetEnvironmentVariableA("ZEL_TARGET_APPEND", ">appended.txt");
  // Given some content first so that the two readings differ: plain ">" replaces it and leaves
  // "new", while an append would leave "old" and "new".
  write(">appended.txt", "old\n");
  run = zelcmd("/c \"echo to a file>%ZEL_TARGET_FD%& echo new>%ZEL_TARGET_APPEND%\"");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read("&2"), "to a file\n");
  EXPECT_EQ(read(">appended.txt"), "new\n");
  // The file that would exist if '>' and the '>' at the start of the value had been joined to
  // ">>".
  EXPECT_FALSE(exists("appended.txt"));
  SetEnvironmentVariableA("ZEL_TARGET_FD", nullptr);
  SetEnvironmentVariableA("ZEL_TARGET_APPEND", nullptr);
}

TEST_F(ZelcmdTest, FileCommands) {
  write("src/a.txt", "A");
  write("src/b.txt", "B");
  write("src/c.dat", "C");
  // The && chain runs in one interpreter, so the cd holds for what follows and the targets deep\er
  // and renamed.dat are found below out. A leading backslash starts at the root of the drive
  // instead. The *.txt takes a.txt and b.txt but not c.dat, hence the count of 2.
  Outcome run = zelcmd(
      "/c \"mkdir out\\deep\\er && cd out && copy C:\\src\\*.txt deep\\er && copy "
      "C:\\src\\c.dat renamed.dat && md \\made\\here\"");
  EXPECT_EQ(run.out, "        2 file(s) copied.\n        1 file(s) copied.\n");
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(read("out/deep/er/a.txt"), "A");
  EXPECT_EQ(read("out/deep/er/b.txt"), "B");
  EXPECT_EQ(read("out/renamed.dat"), "C");
  EXPECT_TRUE(std::filesystem::is_directory(root_.drive_c() + "/made/here"));

  // The pattern removes the files and leaves their directory. The if runs after the del, so it
  // sees the result.
  run = zelcmd("/c \"del out\\deep\\er\\*.txt & if not exist out\\deep\\er\\a.txt echo gone\"");
  EXPECT_EQ(run.out, "gone\n");
  EXPECT_FALSE(exists("out/deep/er/b.txt"));
  EXPECT_TRUE(exists("out/deep/er"));

  run = zelcmd("/c mkdir out");
  EXPECT_EQ(run.err, "A subdirectory or file out already exists.\n");
  EXPECT_EQ(run.code, 1u);
  // A name that matches nothing is said, and the error level stays as it was.
  run = zelcmd("/c \"del nothing.here\"");
  EXPECT_EQ(run.err, "Could Not Find nothing.here\n");
  EXPECT_EQ(run.code, 0u);
}

// Constructs of batch files, each run as "zelcmd /c case.bat a b": what it
// prints and the exit code.
TEST_F(ZelcmdTest, BatchConstructsAsCmdReadsThem) {
  // Files the scripts below work on. B.log is written before a.log, while the "for" over d\*.log
  // is expected to list them by name. Shift.bat stands in a directory that one case puts on PATH,
  // where the built-in shift has to win over it.
  write("show.txt", "line one\nline two\n");
  write("d/b.log", "");
  write("d/a.log", "");
  write("d/c.txt", "");
  write("bin/shift.bat", "@echo shadowing batch file ran\n");
  // The name is used for the trace and to pick out the case with its own message. The cases share
  // one drive, and each overwrites case.bat. A code of 9009 marks a construct that the interpreter
  // refuses by name; the output expected there shows that the script stops at that line.
  struct Case {
    const char* name;
    const char* script;
    const char* out;
    DWORD code;
  } const cases[] = {
      {"caret", "@echo off\necho a^&b ^> c^|d ^^ \"q^&\"\n", "a&b > c|d ^ \"q^&\"\n", 0},
      {"caret only in own text", "@echo off\nset V=x^^y\necho %V% %1^&\n", "x^y a&\n", 0},
      {"setlocal",
       "@echo off\nset ZT_L=outer\nsetlocal\nset ZT_L=inner\nset ZT_NEW=1\necho %ZT_L%\nendlocal\necho %ZT_L% [%ZT_NEW%]\n"
       "call :keeps\necho %ZT_L%\ngoto :eof\n:keeps\nsetlocal\nset ZT_L=lost\ngoto :eof\n",
       "inner\nouter []\nouter\n", 0},
      {"if compares as written",
       "@echo off\nif \"a\"==a echo wrong\nif \"%1\"==\"a\" echo quoted\nif /i \"A\"==\"a\" echo nocase\n"
       "if not \"a\"==a echo differ\nif [%2]==[b] echo brackets\n",
       "quoted\nnocase\ndiffer\nbrackets\n", 0},
      {"echo forms", "@echo off\necho.\necho(paren\necho:colon\n", "\nparen\ncolon\n", 0},
      {"shift", "@echo off\necho %1\nshift\necho %1 %0\n", "a\nb a\n", 0},
      {"lone percent stays", "@echo off\necho 100% sure\n", "100% sure\n", 0},
      {"cd", "@echo off\ncd \\\necho %CD%\n", "C:\\\n", 0},
      {"type", "@type show.txt\n", "line one\nline two\n", 0},
      {"if defined", "@echo off\nset ZT_DEF=1\nif defined zt_def echo yes\nif not defined ZT_NONE echo no\n",
       "yes\nno\n", 0},
      {"call label",
       "@echo off\ncall :sub x \"y z\"\necho back %errorlevel%\ngoto :eof\n:sub\necho in %0 [%1] [%2]\nexit /b 3\n",
       "in :sub [x] [\"y z\"]\nback 3\n", 3},
      {"label goto eof", "@echo off\ncall :f\necho after\nexit /b 0\n:f\necho f\ngoto :eof\necho never\n",
       "f\nafter\n", 0},
      {"builtin before path", "@echo off\nset PATH=C:\\bin;%PATH%\nshift\necho ok\n", "ok\n", 0},
      {"del keeps level", "@echo off\ncall :three\ndel nothing.here\necho %errorlevel%\ngoto :eof\n:three\nexit /b 3\n",
       "3\n", 3},
      {"arguments keep their quotes",
       "@echo off\ncall :q x \"y z\" \"\"\ngoto :eof\n:q\necho [%1] [%2] [%~2] [%3] [%~3] [%*]\n",
       "[x] [\"y z\"] [y z] [\"\"] [] [x \"y z\" \"\"]\n", 0},
      {"name parts",
       "@echo off\necho %~nx0 %~n0 %~x0 %~d0 %~dp0 %~f1 %~dpn1\ncd d\ncall :l\ngoto :eof\n:l\necho %~f0 %~nx0 still\n",
       "case.bat case .bat C: C:\\ C:\\a C:\\a\nC:\\case.bat case.bat still\n", 0},
      {"for over words", "@echo off\nfor %%v in (a, b;c \"d e\") do echo [%%v] [%%~v]\n",
       "[a] [a]\n[b] [b]\n[c] [c]\n[\"d e\"] [d e]\n", 0},
      {"for over files", "@echo off\nfor %%f in (d\\*.log) do echo %%f %%~nxf %%~xf\n",
       "d\\a.log a.log .log\nd\\b.log b.log .log\n", 0},
      {"for list from a variable splits, never reads operators",
       "@echo off\nset L=x y\nfor %%v in (%L%) do echo %%v\nset L=1) do echo injected ^& (\n"
       "for %%v in (%L%) do echo [%%v]\n",
       "x\ny\n[1)]\n[do]\n[echo]\n[injected]\n[&]\n[(]\n", 0},
      {"for body takes the rest of the line",
       "@echo off\nfor %%v in (1 2 3) do if %%v==2 echo two & echo after %%v\n", "two \nafter 2\n", 0},
      {"for with a block over lines",
       "@echo off\nfor %%v in (1 2) do (\n  echo in %%v\n  call :sub %%v\n)\ngoto :eof\n:sub\necho sub %1\n",
       "in 1\nsub 1\nin 2\nsub 2\n", 0},
      {"if with blocks and else",
       "@echo off\nif exist show.txt (\n  echo yes\n  echo still\n) else (\n  echo no\n)\n"
       "if exist none.txt (echo yes) else echo no & echo also\n"
       "if 1==1 (echo a) & echo b\nif 1==2 (echo a) else (echo c)&echo d\n",
       "yes\nstill\nno \nalso\na\nb\nc\nd\n", 0},
      {"a block is replaced at once",
       "@echo off\nset V=1\n(\n  set V=2\n  echo %V%\n)\necho %V%\n", "1\n2\n", 0},
      {"a block redirected", "@echo off\n(echo one\necho two) > blk.txt\ntype blk.txt\n", "one\ntwo\n", 0},
      {"goto leaves a block", "@echo off\n(\n  goto skip\n  echo no\n)\n:skip\necho yes\n", "yes\n", 0},
      {"set /a in a batch file",
       "@echo off\nset N=0\n:again\nset /a N+=1\nif %N%==3 goto done\ngoto again\n:done\n"
       "set /a \"M=(N<<2)|1\", K=M%%5\necho %N% %M% %K%\n",
       "3 13 3\n", 0},
      {"an open block at the end", "@echo off\n(\necho inside\n", "", 1},
      {"unsupported for /f", "@echo off\necho before\nfor /f %%v in (x) do echo %%v\necho never\n", "before\n", 9009},
      {"unsupported set /p", "@echo off\nset /p X=\necho never\n", "", 9009},
      {"endless recursion", "@call case.bat\n", "", 1},
  };
  // In the "set /a" case N counts to 3, then M is (3<<2)|1 = 13 and K is 13 modulo 5 = 3, with the
  // modulo sign doubled because the line stands in a batch file. In "a block is replaced at once"
  // the echo inside still prints 1, as the whole block had its variables filled in before the set
  // ran. In "for over words" blanks, commas and semicolons all separate, and %%~v drops the quotes
  // that %%v keeps.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("case.bat", c.script);
    Outcome run = zelcmd("/c case.bat a b");
    EXPECT_EQ(run.out, c.out);
    // A process's exit code carries its low 8 bits here (9009 arrives as 49).
    EXPECT_EQ(run.code, c.code & 0xFF);
    if (c.code == 9009) {
      EXPECT_NE(run.err.find("does not support"), std::string::npos) << run.err;
    }
    // The file calls itself without end, so the interpreter has to stop it by a bound of its own,
    // with a message and level 1.
    if (std::string(c.name) == "endless recursion") {
      EXPECT_NE(run.err.find("recursion"), std::string::npos) << run.err.substr(0, 200);
    }
  }
}

TEST_F(ZelcmdTest, StartDoesNotWait) {
  // The started interpreter sleeps, then makes a directory; the first one
  // has ended long before.
  std::string inner = "\"" + child_ + " sleep 500 && mkdir started\"";
  // The empty quoted word is the window title, which start takes from a first argument in quotes.
  // Without it the quoted path of the interpreter would be taken for the title.
  std::string arguments = "/c start \"\" ";
  win_append_quoted_argument(&arguments, zelcmd_.c_str());
  // The started interpreter must not hold the outputs of the first one. run_line reads them until
  // they are closed everywhere, so it would otherwise wait for the sleeper and the time check
  // below would fail.
  arguments += " /c " + inner + " > nul 2> nul";
  auto begin = std::chrono::steady_clock::now();
  Outcome run = zelcmd(arguments);
  // The bound is below the 500 ms that the child sleeps, so a start that waited could not meet it.
  // It also makes sure that the next check looks before the directory is due.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(400));
  EXPECT_EQ(run.code, 0u);
  EXPECT_FALSE(exists("started"));
  EXPECT_TRUE(appears("started"));
}

TEST_F(ZelcmdTest, CommandsFromStandardInputWithoutC) {
  // The block spans several lines, so the interpreter has to read on to the closing parenthesis
  // before it runs anything of it. Each complete command is run before the next is replaced, which
  // is why the if already sees ZEL_IN as 2.
  write("input.txt",
        "echo first\nset ZEL_IN=2\nif %ZEL_IN%==2 (\n  echo in a block\n) else (\n  echo not shown\n)\n"
        "echo second %ZEL_IN%\nexit 7\necho not shown\n");
  std::string line;
  win_append_quoted_argument(&line, zelcmd_.c_str());
  // Standard input comes from the file through the interpreter's own "<".
  std::string outer = "/c";
  // The inner command line contains quotes of its own and is quoted again as one text. The exit 7
  // ends the inner interpreter, and the outer one passes the code on.
  win_append_quoted_argument(&outer, (line + " < input.txt").c_str());
  Outcome run = zelcmd(outer);
  EXPECT_EQ(run.out, "first\nin a block\nsecond 2\n");
  EXPECT_EQ(run.code, 7u);
}

// "set /a" on a command line shows its value (no line end); in a batch file
// it only sets. 32-bit values wrap; errors are named and set level 1.
TEST_F(ZelcmdTest, SetArithmetic) {
  SetEnvironmentVariableA("ZT_X", "5");
  SetEnvironmentVariableA("ZT_TEXT", "abc");
  // Some values traced: 0x10+010 is 16 plus octal 8, so 24; 7/2 and -7/2 both drop the fraction,
  // giving 3 and -3; 2147483647+1 wraps to the lowest 32-bit value. A variable that is unset or
  // holds no number counts as 0, so zt_x+ZT_TEXT+ZT_UNSET is 5. Assignments group from the right:
  // ZT_X+=3 makes 8, ZT_Y takes it, and the part after the comma gives 16. 08 fails because a
  // leading 0 means octal.
  struct Case {
    const char* expression;
    const char* out;
    const char* err;
  } const cases[] = {
      {"1+2*3", "7", ""},
      {"(1+2)*3", "9", ""},
      {"7/2", "3", ""},
      {"-7/2", "-3", ""},
      {"7%2", "1", ""},
      {"1<<4", "16", ""},
      {"-16>>2", "-4", ""},
      {"0x10+010", "24", ""},
      {"6&3", "2", ""},
      {"6|3", "7", ""},
      {"6^3", "5", ""},
      {"~0", "-1", ""},
      {"!5", "0", ""},
      {"!0", "1", ""},
      {"2147483647+1", "-2147483648", ""},
      {"0xFFFFFFFF", "-1", ""},
      {"ZT_X*2", "10", ""},
      {"zt_x+ZT_TEXT+ZT_UNSET", "5", ""},
      {"ZT_Y=ZT_X+=3, ZT_Y*2", "16", ""},
      {"1/0", "", "Divide by zero error.\n"},
      {"5%0", "", "Divide by zero error.\n"},
      {"1+", "", "Missing operand.\n"},
      {"(1+2", "", "Unbalanced parenthesis.\n"},
      {"1+2)", "", "Unbalanced parenthesis.\n"},
      {"1 2", "", "Missing operator.\n"},
      {"08", "", "Invalid number.  Numeric constants are either decimal (17), hexadecimal (0x11), or octal (021).\n"},
      {"2147483648", "", "Invalid number.  Numbers are limited to 32-bits of precision.\n"},
  };
  // Nesting far deeper than any script writes is refused, never a crash.
  const std::string deep_parens = std::string(5000, '(') + "1" + std::string(5000, ')');
  std::string deep_assign;
  for (int i = 0; i < 5000; i++) deep_assign += "ZT_D=";
  deep_assign += "1";
  for (const Case& c : cases) {
    std::string arguments = "/c set /a";
    // Quoted where it needs to be, so that <<, &, | and ^ reach the arithmetic and are not read as
    // operators of the command line.
    win_append_quoted_argument(&arguments, c.expression);
    Outcome run = zelcmd(arguments);
    EXPECT_EQ(run.out, c.out) << c.expression;
    EXPECT_EQ(run.err, c.err) << c.expression;
    // The expected code follows from the expected message: an expression that names an error ends
    // with 1, the others with 0.
    EXPECT_EQ(run.code, c.err[0] == '\0' ? 0u : 1u) << c.expression;
  }
  // Three ways to nest: parentheses, assignments that each wait for the one to their right, and a
  // row of minus signs. All three must meet the same bound.
  for (const std::string& deep : {deep_parens, deep_assign, std::string(5000, '-') + "1"}) {
    std::string arguments = "/c set /a";
    win_append_quoted_argument(&arguments, deep.c_str());
    Outcome run = zelcmd(arguments);
    EXPECT_EQ(run.err, "The expression is too complex.\n");
    EXPECT_EQ(run.code, 1u);
  }
  // So are blocks and conditions nested past the interpreter's bound.
  write("deep.bat", "@echo off\n" + std::string(5000, '(') + "echo x" + std::string(5000, ')') + "\n");
  Outcome run = zelcmd("/c deep.bat");
  EXPECT_EQ(run.err, "The syntax of the command is incorrect.\n");
  std::string ifs = "@echo off\n";
  // An if takes the rest of its line as its command, so 5000 of them in a row nest as deep as the
  // parentheses above.
  for (int i = 0; i < 5000; i++) ifs += "if 1==1 ";
  write("deep_if.bat", ifs + "echo x\n");
  run = zelcmd("/c deep_if.bat");
  EXPECT_EQ(run.err, "The syntax of the command is incorrect.\n");
  SetEnvironmentVariableA("ZT_X", nullptr);
  SetEnvironmentVariableA("ZT_TEXT", nullptr);
}

}  // namespace

// "command", the interpreter that Windows 95 scripts start, is this one.
TEST_F(ZelcmdTest, CommandIsThisInterpreter) {
  for (const char* name : {"command", "COMMAND.COM"}) {
    // With /wait the exit code of the started interpreter comes back through the first one, unlike
    // a plain start, which does not wait for it. The /e: option that old scripts pass is accepted
    // here too.
    Outcome run = zelcmd(std::string("/c start /wait ") + name + " /e:4096 /c \"exit 6\"");
    EXPECT_EQ(run.code, 6u) << name;
    run = zelcmd(std::string("/c ") + name + " /e:4096 /c \"echo inner\"");
    EXPECT_EQ(run.out, "inner\n") << name;
  }
}
