// Tests of the fatal exit: the fixed line, the exit functions, the exit code
// and trap mode.
#include "files/fatal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/diag.h"
#include "foundation/tests/death_support.h"

using ::testing::Eq;
using ::testing::ExitedWithCode;

namespace {

void print_exit(int code) { printf("exit function %d\n", code); }
void print_other_exit(int code) { printf("other exit function %d\n", code); }

// Enters the fatal exit again from inside an exit function, to test that the second entry ends the
// process instead of looping.
void exit_function_that_fails(int code) {
  printf("failing exit function %d\n", code);
  zel_fatal_exit();
}

// _exit does not flush stdio, so the line must be flushed first or it would be lost. Adding 40
// turns the fatal code 2 into 42, which shows that this function ended the process.
void kvx_exit_adding_40(int code) {
  printf("kvx_exit_func %d\n", code);
  fflush(stdout);
  _exit(code + 40);
}

void kvx_exit_returning(int code) { printf("kvx_exit_func %d returns\n", code); }

// Starts at -1, which is no signal number, so a recorded 11 proves that the hook was called.
int s_raised = -1;
int record_raise(int signal_number) {
  s_raised = signal_number;
  return 0;
}

}  // namespace

// A death test matches only standard error, so the child process first sends its standard output
// there. The functions run in reverse order of adding: the one added last prints first.
TEST(FatalExit, PrintsTheLineRunsExitFunctionsOnceAndEndsWithTwo) {
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        add_exit_func(print_exit);
        add_exit_func(print_other_exit);
        zel_fatal_exit();
      },
      ExitedWithCode(2),
      Eq(FATAL_LINE + "other exit function 2\nexit function 2\n"));
}

// The fixed line appears twice, once for each entry, but the failing function's line appears only
// once: it is not called again.
TEST(FatalExit, ExitFunctionThatFailsAgainStillEndsWithTwo) {
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        add_exit_func(exit_function_that_fails);
        zel_fatal_exit();
      },
      ExitedWithCode(2),
      Eq(FATAL_LINE + "failing exit function 2\n" + FATAL_LINE));
}

// The added exit functions run before the installed one, which gets the code 2 and decides the
// final exit code.
TEST(FatalExit, EndsThroughTheInstalledExitFunction) {
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        add_exit_func(print_exit);
        set_kvx_exit_func(kvx_exit_adding_40);
        zel_fatal_exit();
      },
      ExitedWithCode(42), Eq(FATAL_LINE + "exit function 2\nkvx_exit_func 2\n"));
}

TEST(FatalExit, EndsWithTwoWhenTheInstalledExitFunctionReturns) {
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        set_kvx_exit_func(kvx_exit_returning);
        zel_fatal_exit();
      },
      ExitedWithCode(2), Eq(FATAL_LINE + "kvx_exit_func 2 returns\n"));
}

// With the recording hook in place the raise does not kill the process, so the call comes back
// with 0 and prints no fatal line.
TEST(FatalExit, TrapModeRaisesSignalElevenAndReturns) {
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        add_exit_func(print_exit);
        zel_set_fatal_raise_hook(record_raise);
        zel_set_fatal_trap(1);
        const int result = zel_fatal_exit();
        printf("returned %d, raised %d\n", result, s_raised);
        // Out of trap mode the exit functions run: they had not run before.
        zel_set_fatal_trap(0);
        zel_fatal_exit();
      },
      ExitedWithCode(2), Eq("returned 0, raised 11\n" + FATAL_LINE + "exit function 2\n"));
}

TEST(FatalExit, TrapModeDiesOfTheSignalByDefault) {
  EXPECT_EXIT(
      {
        signal(SIGSEGV, SIG_DFL);  // a sanitizer's handler would turn it into an exit
        zel_set_fatal_trap(1);
        zel_fatal_exit();
      },
      ::testing::KilledBySignal(SIGSEGV), Eq(""));
}

// Death tests run their statements in a child process, so the trap flags set there do not reach
// this one and the flag is still 0.
TEST(FatalExit, TrapFlagAndRaiseHookSetters) {
  EXPECT_EQ(zel_get_fatal_trap(), 0);
  zel_set_fatal_trap(7);
  EXPECT_EQ(zel_get_fatal_trap(), 7);
  zel_set_fatal_trap(0);

  // The setter returns the hook it replaces, so each call also reveals what the call before it had
  // installed.
  const ZelFatalRaiseHook original = zel_set_fatal_raise_hook(record_raise);
  EXPECT_NE(original, nullptr);
  EXPECT_EQ(zel_set_fatal_raise_hook(nullptr), record_raise);
  // NULL puts the default back.
  EXPECT_EQ(zel_set_fatal_raise_hook(original), original);
}
