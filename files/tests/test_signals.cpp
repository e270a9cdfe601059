// Tests of the signal emulation: sets, handler records installed, raised
// and restored, masks, sending to a started process, the debug stacks.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "files/fatal.h"
#include "files/signals.h"
#include "foundation/tests/signal_support.h"
#include "platform/process.h"

namespace {

// Reads the installed handler without replacing it, which std::signal cannot do. If the query
// fails, the expectation reports it and the zeroed record gives a null handler.
ZelSigFunction current_handler(int signal_number) {
  ZelSigHandler out = {};
  EXPECT_EQ(zel_sig_os_query(signal_number, &out), ZEL_SIGSTEP_DONE);
  return out.handler;
}

TEST(SignalSets, Operations) {
  // Starts with bits set, so that the emptying has something to clear.
  ZelSigSet set = 0x55;
  EXPECT_EQ(zel_sigemptyset(&set), 1);
  EXPECT_EQ(set, 0u);
  EXPECT_EQ(zel_sigisempty(&set), 1);
  struct Case {
    int32_t signal_number;
    ZelSigSet bit;
  };
  // The bit is the signal number modulo 32, and numbers outside 0 to 31 wrap around instead of
  // being refused: 33 lands on bit 1 (value 2), and -1 on bit 31, the same bit as signal 31.
  const Case cases[] = {{0, 1u}, {2, 4u}, {31, 0x80000000u}, {33, 2u}, {-1, 0x80000000u}};
  for (const Case& c : cases) {
    ZelSigSet one = 0;
    EXPECT_EQ(zel_sigaddset(c.signal_number, &one), 1);
    EXPECT_EQ(one, c.bit) << c.signal_number;
    EXPECT_EQ(zel_sigismember(c.signal_number, &one), 1);
    EXPECT_EQ(zel_sigisempty(&one), 0);
    EXPECT_EQ(zel_sigdelset(c.signal_number, &one), 1);
    EXPECT_EQ(one, 0u);
    EXPECT_EQ(zel_sigismember(c.signal_number, &one), 0);
  }
  EXPECT_EQ(zel_sigfillset(&set), 1);
  EXPECT_EQ(set, 0xffffffffu);
  ZelSigSet copy = 0;
  EXPECT_EQ(zel_sigset_copy(&set, &copy), 1);
  EXPECT_EQ(copy, set);
  // Each set operation answers 0 for a null pointer, and the copy does so for either side.
  for (int result : {zel_sigemptyset(nullptr), zel_sigfillset(nullptr), zel_sigaddset(1, nullptr),
                     zel_sigdelset(1, nullptr), zel_sigismember(1, nullptr),
                     zel_sigisempty(nullptr), zel_sigset_copy(nullptr, &copy),
                     zel_sigset_copy(&set, nullptr), zel_sigset_print(nullptr)}) {
    EXPECT_EQ(result, 0);
  }
  // Printing goes to stderr as plain hex, with no line end after it.
  ZelSigSet printed = 0x2a;
  testing::internal::CaptureStderr();
  EXPECT_EQ(zel_sigset_print(&printed), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "0x2a");
}

TEST(SignalHandlers, FillAndClear) {
  const ZelSigSet handler_mask = 6;
  const ZelSigSet install_mask = 8;
  ZelSigHandler record;
  // Fills the record with junk first, so a field that zel_sig_handler_fill leaves alone would show
  // up below.
  memset(&record, 0x7f, sizeof record);
  EXPECT_EQ(zel_sig_handler_fill(&record, SIGUSR1, catch_signal, &handler_mask, &install_mask, 5,
                                 "user one"),
            1);
  EXPECT_EQ(record.signal, SIGUSR1);
  EXPECT_EQ(record.handler, catch_signal);
  EXPECT_EQ(record.handler_mask, handler_mask);
  EXPECT_EQ(record.install_mask, install_mask);
  EXPECT_EQ(record.flags, 5);
  EXPECT_STREQ(record.name, "user one");
  // Clearing also empties the name and both masks; a null record is refused with 0, as it is when
  // filling.
  EXPECT_EQ(zel_sig_handler_clear(&record), 1);
  EXPECT_EQ(record.handler, nullptr);
  EXPECT_EQ(record.handler_mask, 0u);
  EXPECT_EQ(record.install_mask, 0u);
  EXPECT_EQ(record.flags, 0);
  EXPECT_STREQ(record.name, "");
  EXPECT_EQ(zel_sig_handler_clear(nullptr), 0);
  EXPECT_EQ(zel_sig_handler_fill(nullptr, 1, nullptr, nullptr, nullptr, 0, nullptr), 0);

  // Names of unsupported signals are marked; a long name is cut for it.
  const std::string name26(26, 'n');
  // All characters differ, so the comparison shows exactly where the name was cut.
  const std::string name30 = "abcdefghijklmnopqrstuvwxyz0123";
  const std::string long_name = "a name far longer than the record has room for";
  struct Case {
    int32_t signal_number;
    const char* name;
    std::string expected;
  };
  // The marker has 11 letters and must survive whole, so the name gives way. 26 characters plus
  // the marker make 37 and fit; 30 would make 41, so the name is cut to its first 27, up to the
  // digit 0, giving 38. For a supported signal the name may use all of the record but the
  // terminator.
  const Case cases[] = {
      {ZEL_SIG_UNSUPPORTED, "ABC", "ABCUNSUPPORTED"},
      {ZEL_SIG_UNSUPPORTED, nullptr, "UNSUPPORTED"},
      {ZEL_SIG_UNSUPPORTED, name26.c_str(), name26 + "UNSUPPORTED"},
      {ZEL_SIG_UNSUPPORTED, name30.c_str(), name30.substr(0, 27) + "UNSUPPORTED"},
      {SIGUSR1, "ABC", "ABC"},
      {SIGUSR1, long_name.c_str(), long_name.substr(0, ZEL_SIG_NAME_SIZE - 1)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(zel_sig_handler_fill(&record, c.signal_number, nullptr, nullptr, nullptr, 0, c.name),
              1);
    EXPECT_EQ(record.name, c.expected);
  }
}

// Installing returns what was there; raising runs the new handler; restoring
// the previous record puts the old one back.
TEST(SignalHandlers, InstallRaiseRestore) {
  SavedHandler saved(SIGUSR1);
  // Puts a known handler in place first, so the record of the previous one has a definite value to
  // be compared with.
  std::signal(SIGUSR1, other_handler);
  const ZelSigSet install_mask = 1u << 3;
  ZelSigHandler record;
  zel_sig_handler_fill(&record, SIGUSR1, catch_signal, nullptr, &install_mask, 0, "usr1");
  ZelSigHandler previous;
  // Junk here proves that the install call writes the previous record, including the install mask
  // of 0.
  memset(&previous, 0x7f, sizeof previous);
  EXPECT_EQ(INSTALL_SIGNAL_HANDLER(&record, &previous), 1);
  EXPECT_EQ(previous.signal, SIGUSR1);
  EXPECT_EQ(previous.handler, other_handler);
  EXPECT_EQ(previous.install_mask, 0u);  // no process mask here to keep
  EXPECT_EQ(current_handler(SIGUSR1), catch_signal);

  // The signal is handled before the raise returns, so the value set by the handler can be checked
  // straight away. It is reset first so that an earlier test cannot satisfy the check.
  s_caught = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(zel_sig_raise(SIGUSR1), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "RAISING SIGNAL : Signal number : 10\nRaised Signal number : 10\n");
  EXPECT_EQ(s_caught, SIGUSR1);

  // The record filled by the install call is all that restoring needs, so a caller has to keep it
  // until then.
  EXPECT_EQ(zel_sig_handler_restore(&previous), 1);
  EXPECT_EQ(current_handler(SIGUSR1), other_handler);
  EXPECT_EQ(zel_sig_handler_restore(nullptr), 0);
  EXPECT_EQ(INSTALL_SIGNAL_HANDLER(nullptr, nullptr), 0);
}

TEST(SignalHandlers, UnsupportedAndRefused) {
  ZelSigHandler record;
  zel_sig_handler_fill(&record, ZEL_SIG_UNSUPPORTED, catch_signal, nullptr, nullptr, 0, nullptr);
  ZelSigHandler previous = {};
  // Any value other than the unsupported marker will do; it shows that the call overwrites the
  // field.
  previous.signal = 3;
  // Installing for an unsupported signal counts as success but changes no handler. The previous
  // record is marked unsupported too, so passing it to the restore call later is also harmless.
  EXPECT_EQ(INSTALL_SIGNAL_HANDLER(&record, &previous), 1);
  EXPECT_EQ(previous.signal, ZEL_SIG_UNSUPPORTED);
  EXPECT_EQ(zel_sig_handler_restore(&record), 1);

  // The system does not let a program catch SIGKILL, which makes it a dependable way to have both
  // install and restore refused.
  zel_sig_handler_fill(&record, SIGKILL, catch_signal, nullptr, nullptr, 0, nullptr);
  struct Case {
    bool install;
    const char* message;
  };
  const Case cases[] = {{true, "INSTALL_SIGNAL_HANDLER : Failed in Install: "},
                        {false, "INSTALL_SIGNAL_HANDLER : Failed in Restore: "}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        c.install ? INSTALL_SIGNAL_HANDLER(&record, &previous) : zel_sig_handler_restore(&record),
        0);
    const std::string text = testing::internal::GetCapturedStderr();
    // Only the start is compared; the text that follows the colon is left open.
    EXPECT_EQ(text.substr(0, strlen(c.message)), c.message);
  }
}

TEST(SignalHandlers, CatchHelpers) {
  SavedHandler interrupt(SIGINT);
  SavedHandler terminate(SIGTERM);
  // Success is 0 here, while INSTALL_SIGNAL_HANDLER answers 1 for it.
  EXPECT_EQ(zel_sig_catch(SIGUSR2, catch_signal), 0);
  EXPECT_EQ(current_handler(SIGUSR2), catch_signal);
  // SIGUSR2 has no SavedHandler in this test, so it is set back by hand.
  std::signal(SIGUSR2, SIG_DFL);
  // One call covers both SIGINT and SIGTERM, hence the two saved handlers above.
  EXPECT_EQ(zel_sig_catch_interrupts(catch_signal), 0);
  EXPECT_EQ(current_handler(SIGINT), catch_signal);
  EXPECT_EQ(current_handler(SIGTERM), catch_signal);
  // An unsupported signal installs nothing, so the saved handler is none.
  EXPECT_EQ(zel_sig_catch_unsupported(catch_signal), nullptr);
  // Had the first call installed anything, this one would answer catch_signal.
  EXPECT_EQ(zel_sig_catch_unsupported(other_handler), nullptr);
}

TEST(SignalMasks, NotSupportedCountsAsDone) {
  ZelSigSet mask = 0xff;
  ZelSigSet previous = 0xff;
  // With neither a new mask nor a place for the old one there is nothing to do, and that counts as
  // an error.
  EXPECT_EQ(zel_sigmask_swap(nullptr, nullptr), 0);
  // The mask is accepted but not stored: the previous mask reads as 0, and so does the current one
  // when it is fetched below.
  EXPECT_EQ(zel_sigmask_swap(&mask, &previous), 1);
  EXPECT_EQ(previous, 0u);
  EXPECT_EQ(zel_sigmask_swap(&mask, nullptr), 1);
  EXPECT_EQ(zel_sigmask_get(&mask), 1);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(zel_sigmask_set(&mask), 1);
  EXPECT_EQ(zel_sigmask_get(nullptr), 0);
  EXPECT_EQ(zel_sigmask_set(nullptr), 0);
}

TEST(SignalRaise, Answers) {
  struct Case {
    int32_t signal_number;
    int expected;
    std::string output;
  };
  // An unsupported signal is refused before anything is printed. 1000 is no valid signal number,
  // but that shows only when the raise fails, so the announcement comes first and the error line
  // after it.
  const Case cases[] = {
      {ZEL_SIG_UNSUPPORTED, 0, ""},
      {1000, 0, "RAISING SIGNAL : Signal number : 1000\nAPPLICATION ERROR\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(zel_sig_raise(c.signal_number), c.expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.output);
  }
}

// With the emulation started, the fatal exit's trap raises its signal
// through zel_sig_raise.
TEST(SignalRaise, FatalTrapRaisesThroughTheEmulation) {
  // Runs in a child process because the signal kills it. SIGSEGV is set to its default action so
  // that no handler can swallow it, and init is called twice to show that repeating it still
  // succeeds. The anchored pattern allows no output besides the announcement.
  EXPECT_EXIT(
      {
        EXPECT_EQ(zel_sig_init(), 1);
        EXPECT_EQ(zel_sig_init(), 1);
        zel_sig_catch(SIGSEGV, SIG_DFL);
        zel_set_fatal_trap(1);
        zel_fatal_exit();
      },
      testing::KilledBySignal(SIGSEGV), "^RAISING SIGNAL : Signal number : 11\n$");
}

// A started program that sleeps, as a subprocess record.
ZelSubproc* start_sleeper() {
  std::string line;
  win_append_quoted_argument(&line, ZEL_TEST_CHILD);
  win_append_quoted_argument(&line, "sleep");
  win_append_quoted_argument(&line, "30000");
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // CreateProcessA takes a writable command line, so the string's own buffer is passed and not
  // c_str().
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &startup,
                      &info)) {
    return nullptr;
  }
  // The thread handle is not needed and is closed at once; the process handle stays open, since
  // the record and the waits in the test use it.
  CloseHandle(info.hThread);
  return zel_subproc_new(ZEL_SUBPROC_PROCESS, static_cast<int32_t>(info.dwProcessId),
                         info.hProcess);
}

// Only the terminate signal can be sent; anything else is reported as not
// sent and leaves the process running.
TEST(SignalSend, OnlyTerminateIsSent) {
  ZelSubproc* process = start_sleeper();
  ASSERT_NE(process, nullptr);
  struct Case {
    int32_t signal_number;
    int expected;
    std::string output;
  };
  const Case cases[] = {
      {ZEL_SIG_INTERRUPT, 0, "SENDING SIGNAL : Signal number : 2\nOPERATION NOT SUPPORTED\n"},
      {SIGUSR1, 0, "SENDING SIGNAL : Signal number : 10\nOPERATION NOT SUPPORTED\n"},
      {ZEL_SIG_UNSUPPORTED, 0, "SENDING SIGNAL : Signal number : -1\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(zel_sig_send(process, c.signal_number), c.expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.output);
    // A timeout after 50 ms means that the process is still running, so the refused signal did not
    // end it.
    EXPECT_EQ(WaitForSingleObject(process->handle, 50), WAIT_TIMEOUT) << c.signal_number;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(zel_sig_send(process, ZEL_SIG_TERMINATE), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SENDING SIGNAL : Signal number : 15\nSENT SIGNAL\n");
  // Ending a process takes a moment, so the test waits up to 20 seconds; the wait returns as soon
  // as the process is gone.
  EXPECT_EQ(WaitForSingleObject(process->handle, 20000), WAIT_OBJECT_0);
  zel_subproc_free(&process);

  testing::internal::CaptureStderr();
  // A null process is refused after the announcement is printed, so both lines appear.
  EXPECT_EQ(zel_sig_send(nullptr, ZEL_SIG_TERMINATE), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SENDING SIGNAL : Signal number : 15\nBAD ARGS\n");
}

// A record with no handler or masks. The tests use `flags` as a label to tell which record a pop
// gives back.
ZelSigHandler stack_record(int32_t signal_number, int32_t flags) {
  ZelSigHandler record;
  zel_sig_handler_fill(&record, signal_number, nullptr, nullptr, nullptr, flags, nullptr);
  return record;
}

TEST(SignalStacks, PushPopAndLimits) {
  constexpr int32_t SIGNAL = 40;  // a stack no other test uses
  EXPECT_EQ(zel_sig_stack_top(SIGNAL), 0);
  testing::internal::CaptureStderr();
  ZelSigHandler out = {};
  EXPECT_EQ(zel_sig_pop(SIGNAL, &out), ZEL_SIG_STACK_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "EXHAUSTED DEBUG SIGNAL HANDLER STACK\n");
  // Labels each record with its position, which the pops further down rely on.
  for (int32_t i = 0; i < MAX_SIGSTACK_SIZE; i++) {
    const ZelSigHandler record = stack_record(SIGNAL, i);
    ASSERT_EQ(zel_sig_push(&record), 0) << i;
  }
  // The top is an index, not a count: a full stack answers one less than its size. An empty stack
  // and one with a single record both answer 0.
  EXPECT_EQ(zel_sig_stack_top(SIGNAL), MAX_SIGSTACK_SIZE - 1);
  // The label 99 matches no position, so it would be noticed if the refused push had stored the
  // record after all.
  const ZelSigHandler extra = stack_record(SIGNAL, 99);
  testing::internal::CaptureStderr();
  EXPECT_EQ(zel_sig_push(&extra), ZEL_SIG_STACK_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "EXCEEDED DEBUG SIGNAL HANDLER STACK\nINCREASE THE VALUE OF MAX_SIGSTACK_SIZE \n");

  // Each pop gives back the copy below the one it drops.
  for (int32_t i = MAX_SIGSTACK_SIZE - 2; i >= 0; i--) {
    // With positions 0, 1 and 2 filled, for example, the first pop drops 2 and gives back 1, and
    // the next drops 1 and gives back 0.
    ASSERT_EQ(zel_sig_pop(SIGNAL, &out), 0);
    EXPECT_EQ(out.flags, i);
    EXPECT_EQ(zel_sig_stack_top(SIGNAL), i);
  }
  testing::internal::CaptureStderr();
  // One record is left, but there is none below it to give back, so the pop fails just as on an
  // empty stack.
  EXPECT_EQ(zel_sig_pop(SIGNAL, &out), ZEL_SIG_STACK_FAILED);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "EXHAUSTED DEBUG SIGNAL HANDLER STACK\n");
  EXPECT_EQ(zel_sig_stack_top(SIGNAL), 0);

  // Signals without a stack are refused.
  const ZelSigHandler unsupported = stack_record(ZEL_SIG_UNSUPPORTED, 0);
  EXPECT_EQ(zel_sig_push(&unsupported), ZEL_SIG_STACK_FAILED);
  EXPECT_EQ(zel_sig_push(nullptr), ZEL_SIG_STACK_FAILED);
  EXPECT_EQ(zel_sig_pop(ZEL_SIG_STACK_SIGNALS, &out), ZEL_SIG_STACK_FAILED);
  // Asking for the top of a signal without a stack answers 0 and not a failure code, so the answer
  // looks the same as for an empty stack.
  EXPECT_EQ(zel_sig_stack_top(-5), 0);
}

}  // namespace
