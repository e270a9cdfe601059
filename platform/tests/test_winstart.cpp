// Tests of the start of a Windows program: the WinMain word rules and the
// join that they read back, the refusals, the program's path in Windows
// form, the exception frame, and a WinMain program run end to end.
#include "platform/winstart.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/tests/run_program.h"
#include "platform/tests/temp_root.h"

namespace {

// Checks the steps from a program's arguments to its exit status. split and join wrap the two word
// functions so that the output of one can be fed to the other. The win_call_guarded tests pass it
// small bodies that fault, throw or return, and those that may end the process run in a death-test
// child. The last fixture runs a real WinMain program from a directory with a blank in its name
// and reads back its output files.
std::vector<std::string> split(std::string text, int capacity = 64) {
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  std::vector<char*> words(static_cast<size_t>(capacity) + 1, nullptr);
  // Works on a writable copy of the text. The words are copied into strings before that buffer is
  // destroyed.
  const int count = win_start_split(line.data(), words.data(), capacity);
  return std::vector<std::string>(words.begin(), words.begin() + count);
}

std::string join(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    // A refused word is reported as a failure, but the remaining words are still appended.
    EXPECT_TRUE(win_start_append_word(&line, word.c_str(), nullptr)) << word;
  }
  return line;
}

std::vector<std::string> many_words(int count) {
  std::vector<std::string> out;
  // Every third word holds a blank and so needs quotes: "word 0", "w1", "w2", "word 3".
  for (int i = 0; i < count; ++i) out.push_back(i % 3 == 0 ? "word " + std::to_string(i) : "w" + std::to_string(i));
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  // A file that is missing or empty gives an empty string.
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(WinStartWords, SplitFollowsTheWinMainRules) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"a b", {"a", "b"}},
      {"a \t  b\t", {"a", "b"}},
      {"\"D:\\My CD\\SETUP.EXE\" -appmgr", {"D:\\My CD\\SETUP.EXE", "-appmgr"}},
      {"a\"b c", {"a\"b", "c"}},           // a quote inside a plain word is part of it
      {"\"\" x", {"", "x"}},               // an empty quoted word
      {"\"open to the end", {"open to the end"}},
      {"\"ab\"cd", {"ab", "cd"}},          // the closing quote ends the word
      {"C:\\dir\\ \"x\\\" y\"", {"C:\\dir\\", "x\\", "y\""}},  // backslashes are plain
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.words) << c.line;
}

TEST(WinStartWords, SplitStopsAtTheCapacity) {
  EXPECT_EQ(split("a b c d", 2), (std::vector<std::string>{"a", "b"}));
  // A quoted word with a blank counts as one word, so the first 50 of the 60 come back whole.
  EXPECT_EQ(split(join(many_words(60)), 50), std::vector<std::string>(many_words(50)));
}

TEST(WinStartWords, JoinedWordsReadBackExactly) {
  const std::vector<std::vector<std::string>> cases = {
      {"plain", "-lang", "german"},
      {"with blank", "two  blanks", " leading", "trailing "},
      {"tab\there", "\t"},
      {"", "between", ""},
      {"in\"ner", "x\"", "a\"b\"c"},
      {"D:\\My CD\\", "C:\\dir\\", "\\\\host\\share"},
      {"new\nline", "*?<>|&^%"},
      many_words(60),
  };
  for (const auto& words : cases) {
    const std::string line = join(words);
    // A word such as in"ner survives because it has no blank: it is written without quotes, and a
    // quote inside a plain word is read as it stands.
    EXPECT_EQ(split(line), words) << line;
  }
  EXPECT_EQ(join({"a", "b c", ""}), "a \"b c\" \"\"");  // quotes only where needed
}

TEST(WinStartWords, WordsTheRulesCannotCarryAreRefused) {
  struct Case {
    const char* word;
    const char* reason;
  };
  // The rules have no escape for a quote. One at the start would open a quoted word, and a word
  // with a blank must be quoted, where its own quote would close it too early.
  const Case cases[] = {
      {"\"lead", "it begins with a double quote"},
      {"\"", "it begins with a double quote"},
      {"a \"b\"", "it holds a double quote and a blank"},
      {"x\t\"", "it holds a double quote and a blank"},
  };
  for (const Case& c : cases) {
    std::string line = "kept";
    std::string why;
    EXPECT_FALSE(win_start_append_word(&line, c.word, &why)) << c.word;
    EXPECT_EQ(why, c.reason);
    EXPECT_EQ(line, "kept");  // nothing half-appended
  }
  const char* argv[] = {"prog", "fine", "bad \"one\""};
  std::string line;
  std::string error;
  EXPECT_FALSE(win_start_join("C:\\prog", 3, argv, &line, &error));
  // Arguments are numbered as in argv, with the program at 0, so the refused one is number 2.
  EXPECT_EQ(error, "argument 2 \"bad \"one\"\" cannot be passed on: it holds a double quote and a blank");
  EXPECT_FALSE(win_start_join("C:\\a \"b\\prog", 1, argv, &line, &error));
  EXPECT_NE(error.find("the program's path"), std::string::npos) << error;
  EXPECT_TRUE(win_start_join("C:\\My Dir\\prog", 2, argv, &line, &error));
  // The count of 2 leaves the bad argument out. The first word is the path passed in, not argv[0],
  // and is quoted because of its blank.
  EXPECT_EQ(line, "\"C:\\My Dir\\prog\" fine");
}

class WinStartPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cd_ = root_.root() + "/cd";
    std::filesystem::create_directories(cd_ + "/My CD/sub");
    // Set before win_platform_reset, so that the drive is already in the environment when the
    // platform starts afresh.
    setenv("ZEL_DRIVE_D", (cd_ + ";CDFS").c_str(), 1);
    win_platform_reset();
    std::ofstream(cd_ + "/zelboot") << "#!/bin/sh\n";
    // The last look-up in the test goes by a bare name, as a shell does, and a shell takes only
    // files that may be executed.
    std::filesystem::permissions(cd_ + "/zelboot", std::filesystem::perms::owner_all);
  }
  std::string path_of(const char* argv0) {
    char out[1024];
    return win_start_program_path(argv0, out, sizeof out) ? out : "(none)";
  }
  TempPlatformRoot root_;
  std::string cd_;
};

TEST_F(WinStartPathTest, ProgramPathInWindowsForm) {
  EXPECT_EQ(path_of((cd_ + "/zelboot").c_str()), "D:\\zelboot");
  // No such file exists, and neither does the directory "x" in the next check, so the path is
  // converted without the file having to be there.
  EXPECT_EQ(path_of((cd_ + "/My CD/zelboot").c_str()), "D:\\My CD\\zelboot");
  EXPECT_EQ(path_of((root_.drive_c() + "/x/../prog").c_str()), "C:\\prog");
  ASSERT_EQ(chdir((cd_ + "/My CD/sub").c_str()), 0);
  // The working directory is "My CD/sub", so one ".." leads to "My CD" and the two in the next
  // check to the root of the drive.
  EXPECT_EQ(path_of("./../zelboot"), "D:\\My CD\\zelboot");  // against the working directory
  EXPECT_EQ(path_of("../../zelboot"), "D:\\zelboot");
  ASSERT_TRUE(SetEnvironmentVariableA("PATH", "C:\\nowhere;D:\\"));
  EXPECT_EQ(path_of("zelboot"), "D:\\zelboot");  // a bare name as the shell found it
  char small[4];
  // "D:\zelboot" needs 11 bytes with its terminator; 4 must give a refusal and not a shortened
  // path.
  EXPECT_FALSE(win_start_program_path((cd_ + "/zelboot").c_str(), small, sizeof small));
}

// ---- The exception frame ----

namespace {

// The outer volatile keeps the compiler from assuming that the pointer is null, the inner one
// keeps the store from being dropped.
volatile int* volatile g_nowhere = nullptr;

// Without these attributes a sanitizer build would report the null store itself before the
// processor could fault on it.
__attribute__((noinline, no_sanitize("address", "undefined"))) void write_null(void*) {
  *g_nowhere = 1;
}

// Volatile, so the compiler cannot work out the division in advance; the volatile result below
// keeps it from being removed as unused.
volatile int g_zero = 0;
__attribute__((noinline, no_sanitize("undefined"))) void divide_by_zero(void*) {
  volatile int result = 7 / g_zero;
  (void)result;
}

void throw_runtime(void*) { throw std::runtime_error("thrown"); }
void throw_int(void*) { throw 42; }
void set_flag(void* flag) { *static_cast<int*>(flag) = 1; }

// The stop value is g_zero - 1, that is -1, which a depth rising from 0 does not meet, but the
// compiler cannot tell because g_zero is volatile. Adding pad[0] after the call prevents a tail
// call from reusing the frame, and each level takes at least 1024 bytes of stack.
__attribute__((noinline, no_sanitize("address", "undefined"))) int recurse(int depth) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(depth);
  return depth == g_zero - 1 ? pad[0] : recurse(depth + 1) + pad[0];
}
void overflow_stack(void*) { (void)recurse(0); }

// The inner call catches the fault and stores its code, so this body returns normally and the
// outer call answers 0.
void nested(void* inner_code) {
  *static_cast<DWORD*>(inner_code) = win_call_guarded(write_null, nullptr);
}

// Sends the signal without any bad memory access, which lets the tests tell a raised signal from a
// real fault.
void raise_segv(void*) { raise(SIGSEGV); }

}  // namespace

TEST(WinCallGuarded, FaultsAndExceptionsComeBackAsCodes) {
  struct Case {
    const char* name;
    void (*body)(void*);
    DWORD code;
  };
  const Case cases[] = {
      {"access violation", write_null, EXCEPTION_ACCESS_VIOLATION},
      {"integer division by zero", divide_by_zero, EXCEPTION_INT_DIVIDE_BY_ZERO},
      {"C++ exception", throw_runtime, EXCEPTION_CPP},
      {"thrown int", throw_int, EXCEPTION_CPP},
  };
  // The second round would fail if catching a fault left the signal blocked or the frame still in
  // place.
  for (int round = 0; round < 2; ++round) {  // the frame works again after a fault
    for (const Case& c : cases) EXPECT_EQ(win_call_guarded(c.body, nullptr), c.code) << c.name;
  }
  int flag = 0;
  EXPECT_EQ(win_call_guarded(set_flag, &flag), 0u);
  EXPECT_EQ(flag, 1);
  DWORD inner = 0;
  EXPECT_EQ(win_call_guarded(nested, &inner), 0u);  // the innermost frame catches
  EXPECT_EQ(inner, EXCEPTION_ACCESS_VIOLATION);
}

TEST(WinCallGuarded, EachThreadHasItsOwnFrame) {
  // 1 is neither success nor one of the expected codes, so a thread that stores nothing is
  // noticed.
  DWORD codes[2] = {1, 1};
  std::thread faulting([&] { codes[0] = win_call_guarded(write_null, nullptr); });
  std::thread dividing([&] { codes[1] = win_call_guarded(divide_by_zero, nullptr); });
  faulting.join();
  dividing.join();
  EXPECT_EQ(codes[0], EXCEPTION_ACCESS_VIOLATION);
  EXPECT_EQ(codes[1], EXCEPTION_INT_DIVIDE_BY_ZERO);
}

// A handler cannot run on a stack that is used up, so it needs an alternate one. That setting
// belongs to a single thread, which is why the overflow is repeated in a new thread. The child
// exits with 0 only if both calls report it.
TEST(WinCallGuardedDeathTest, StackOverflowIsReportedFromTheAlternateStack) {
  EXPECT_EXIT(
      {
        const DWORD code = win_call_guarded(overflow_stack, nullptr);
        DWORD in_thread = 0;
        std::thread([&] { in_thread = win_call_guarded(overflow_stack, nullptr); }).join();
        _exit(code == EXCEPTION_STACK_OVERFLOW && in_thread == EXCEPTION_STACK_OVERFLOW ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// In all three cases reaching _exit(0) is the failure: the signal has to end the process or reach
// the earlier handler. The third case first completes a guarded call, so that the later fault
// shows what disposition that call leaves behind.
TEST(WinCallGuardedDeathTest, RaisedSignalsKeepTheirMeaning) {
  // Default action: the process ends by the signal, not by a code.
  EXPECT_EXIT(
      {
        signal(SIGSEGV, SIG_DFL);  // a sanitizer's handler would turn it into an exit
        win_call_guarded(raise_segv, nullptr);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  // A handler set before the frame gets the raised signal.
  EXPECT_EXIT(
      {
        signal(SIGSEGV, [](int) { _exit(42); });
        win_call_guarded(raise_segv, nullptr);
        _exit(0);
      },
      ::testing::ExitedWithCode(42), "");
  // A fault outside every frame meets the old disposition.
  EXPECT_EXIT(
      {
        signal(SIGSEGV, SIG_DFL);
        int flag = 0;
        win_call_guarded(set_flag, &flag);
        write_null(nullptr);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

// ---- A WinMain program, end to end ----

class WinMainProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = root_.root() + "/cd/My CD";
    std::filesystem::create_directories(dir);
    // No win_platform_reset is needed here: the setting is meant for the program started by run,
    // which inherits the environment.
    setenv("ZEL_DRIVE_D", (root_.root() + "/cd").c_str(), 1);
    program_ = dir + "/winmain";
    std::filesystem::copy_file(ZEL_TEST_WINMAIN, program_);
  }
  // Puts the program's path in front as argv[0] and returns the exit status. Each run replaces
  // out_text_ and err_text_, so check them before the next one.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), program_);
    out_ = root_.root() + "/out.txt";
    const std::string err = root_.root() + "/err.txt";
    const int status = run_program(args, nullptr, out_.c_str(), err.c_str());
    out_text_ = read_file(out_);
    err_text_ = read_file(err);
    return status;
  }
  TempPlatformRoot root_;
  std::string program_, out_, out_text_, err_text_;
};

TEST_F(WinMainProgramTest, CommandLineAndExitCodes) {
  // The program's atoi starts after "exit " and stops at the blank behind the 7. The other two
  // arguments only test the quoting of a blank and of an empty word.
  EXPECT_EQ(run({"exit", "7", "two words", ""}), 7);
  EXPECT_EQ(out_text_,
            "whole=[\"D:\\My CD\\winmain\" exit 7 \"two words\" \"\"]\n"
            "words=[exit 7 \"two words\" \"\"]\nshow=1 instance=1 previous=0\n");
  // With no words none of the program's commands match, and it ends with 0.
  EXPECT_EQ(run({}), 0);
  EXPECT_NE(out_text_.find("words=[]\n"), std::string::npos) << out_text_;
}

TEST_F(WinMainProgramTest, RefusedArgumentIsNamedAndNothingRuns) {
  EXPECT_EQ(run({"ok", "\"quoted start"}), WIN_START_REFUSED);
  // The program prints its command line before doing anything else, so empty output proves this.
  EXPECT_EQ(out_text_, "");  // WinMain never ran
  EXPECT_NE(err_text_.find("argument 2 \"\"quoted start\" cannot be passed on"), std::string::npos)
      << err_text_;
}

TEST_F(WinMainProgramTest, ExceptionsEndTheProgramWithTheirCode) {
  struct Case {
    const char* word;
    const char* code;
  };
  // An exit status keeps only 8 bits and cannot carry these codes. Both cases therefore end with
  // WIN_START_EXCEPTION, and the code itself is looked for in the error output.
  const Case cases[] = {{"fault", "0xC0000005"}, {"throw", "0xE06D7363"}};
  for (const Case& c : cases) {
    EXPECT_EQ(run({c.word}), WIN_START_EXCEPTION) << c.word;
    EXPECT_NE(err_text_.find(std::string("ended by exception ") + c.code), std::string::npos) << err_text_;
  }
}
