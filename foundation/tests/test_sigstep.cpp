// Tests of the platform steps of the signal emulation: handlers installed,
// read back and raised, the masks that do not exist here, and sending.
#include <gtest/gtest.h>

#include <csignal>

#include "files/ntstub.h"
#include "files/subproc.h"
#include "foundation/sigstep.h"
#include "foundation/tests/signal_support.h"

namespace {

ZelSigHandler record_for(int32_t signal_number, ZelSigFunction handler) {
  ZelSigHandler record = {};
  record.signal = signal_number;
  record.handler = handler;
  return record;
}

TEST(SigStep, InstallQueryAndRaise) {
  SavedHandler saved(SIGUSR1);
  std::signal(SIGUSR1, other_handler);
  const ZelSigHandler record = record_for(SIGUSR1, catch_signal);
  ZelSigHandler previous = record_for(99, nullptr);
  EXPECT_EQ(zel_sig_os_install(&record, &previous), ZEL_SIGSTEP_DONE);
  EXPECT_EQ(previous.signal, SIGUSR1);
  EXPECT_EQ(previous.handler, other_handler);

  // Reading the handler leaves it in place.
  ZelSigHandler current = {};
  EXPECT_EQ(zel_sig_os_query(SIGUSR1, &current), ZEL_SIGSTEP_DONE);
  EXPECT_EQ(current.signal, SIGUSR1);
  EXPECT_EQ(current.handler, catch_signal);
  EXPECT_EQ(zel_sig_os_query(SIGUSR1, &current), ZEL_SIGSTEP_DONE);
  EXPECT_EQ(current.handler, catch_signal);

  s_caught = 0;
  EXPECT_EQ(zel_sig_os_raise(SIGUSR1), ZEL_SIGSTEP_DONE);
  EXPECT_EQ(s_caught, SIGUSR1);
  EXPECT_EQ(zel_sig_os_install(&previous, nullptr), ZEL_SIGSTEP_DONE);
  EXPECT_EQ(std::signal(SIGUSR1, SIG_DFL), other_handler);
}

// The alarm has a slot of its own: installing answers its old handler and
// reading leaves the new one in place.
TEST(SigStep, AlarmHandlerIsReadWithoutBeingReplaced) {
  const NtSignalHandler saved = nt_alarm_handler();
  const ZelSigHandler first = record_for(NT_SIGALRM, other_handler);
  ASSERT_EQ(zel_sig_os_install(&first, nullptr), ZEL_SIGSTEP_DONE);
  const ZelSigHandler second = record_for(NT_SIGALRM, catch_signal);
  ZelSigHandler previous = {};
  ASSERT_EQ(zel_sig_os_install(&second, &previous), ZEL_SIGSTEP_DONE);
  EXPECT_EQ(previous.handler, other_handler);
  ZelSigHandler current = {};
  ASSERT_EQ(zel_sig_os_query(NT_SIGALRM, &current), ZEL_SIGSTEP_DONE);
  EXPECT_EQ(current.handler, catch_signal);
  EXPECT_EQ(nt_alarm_handler(), catch_signal);
  nt_signal(NT_SIGALRM, saved);
}

TEST(SigStep, UnsupportedSignalTouchesNoHandler) {
  SavedHandler saved(SIGUSR2);
  std::signal(SIGUSR2, other_handler);
  const ZelSigHandler record = record_for(ZEL_SIG_UNSUPPORTED, catch_signal);
  ZelSigHandler previous = record_for(SIGUSR2, other_handler);
  EXPECT_EQ(zel_sig_os_install(&record, &previous), ZEL_SIGSTEP_NOT_SUPPORTED);
  EXPECT_EQ(previous.signal, ZEL_SIG_UNSUPPORTED);
  EXPECT_EQ(previous.handler, other_handler);
  EXPECT_EQ(zel_sig_os_install(&record, nullptr), ZEL_SIGSTEP_NOT_SUPPORTED);
  ZelSigHandler current = record_for(SIGUSR2, nullptr);
  EXPECT_EQ(zel_sig_os_query(ZEL_SIG_UNSUPPORTED, &current), ZEL_SIGSTEP_NOT_SUPPORTED);
  EXPECT_EQ(current.signal, ZEL_SIG_UNSUPPORTED);
  EXPECT_EQ(zel_sig_os_raise(ZEL_SIG_UNSUPPORTED), ZEL_SIGSTEP_NOT_SUPPORTED);
  EXPECT_EQ(std::signal(SIGUSR2, SIG_DFL), other_handler);
}

TEST(SigStep, RefusedAndBadArguments) {
  const ZelSigHandler kill_record = record_for(SIGKILL, catch_signal);
  ZelSigHandler out = {};
  struct Case {
    const char* what;
    int result;
    int expected;
  };
  const Case cases[] = {
      {"install NULL", zel_sig_os_install(nullptr, &out), ZEL_SIGSTEP_BAD_ARGS},
      {"install SIGKILL", zel_sig_os_install(&kill_record, &out), ZEL_SIGSTEP_SYSTEM_ERROR},
      {"query NULL", zel_sig_os_query(SIGUSR1, nullptr), ZEL_SIGSTEP_BAD_ARGS},
      {"query SIGKILL", zel_sig_os_query(SIGKILL, &out), ZEL_SIGSTEP_SYSTEM_ERROR},
      {"raise 1000", zel_sig_os_raise(1000), ZEL_SIGSTEP_APPLICATION_ERROR},
      {"setmask", zel_sig_os_setmask(nullptr), ZEL_SIGSTEP_NOT_SUPPORTED},
      {"getmask", zel_sig_os_getmask(nullptr), ZEL_SIGSTEP_NOT_SUPPORTED},
      {"unsupported", zel_sig_os_unsupported(), ZEL_SIGSTEP_NOT_SUPPORTED},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

// Only the terminate signal (and -1) reaches a subprocess; a record the
// system cannot end answers a system error.
TEST(SigStep, SendEndsOnlyForTerminate) {
  EXPECT_EQ(zel_sig_os_send(nullptr, ZEL_SIG_TERMINATE), ZEL_SIGSTEP_BAD_ARGS);
  ZelSubproc odd = {3, 0, nullptr};
  struct Case {
    int32_t signal_number;
    int expected;
  };
  const Case cases[] = {{ZEL_SIG_INTERRUPT, ZEL_SIGSTEP_NOT_SUPPORTED},
                        {SIGUSR1, ZEL_SIGSTEP_NOT_SUPPORTED},
                        {ZEL_SIG_TERMINATE, ZEL_SIGSTEP_SYSTEM_ERROR},
                        {ZEL_SIG_UNSUPPORTED, ZEL_SIGSTEP_SYSTEM_ERROR}};
  for (const Case& c : cases)
    EXPECT_EQ(zel_sig_os_send(&odd, c.signal_number), c.expected) << c.signal_number;
}

}  // namespace
