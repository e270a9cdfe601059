// Tests of the computer name, the system time, the tick count, sleeping and
// the process id.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/base.h"

namespace {
std::string host_name_to_first_dot() {
  char host[HOST_NAME_MAX + 1] = "";
  gethostname(host, sizeof host);
  host[HOST_NAME_MAX] = '\0';
  return std::string(host, strcspn(host, "."));
}
}  // namespace

TEST(ComputerName, HostNameUpToTheFirstDot) {
  const std::string expected = host_name_to_first_dot();
  char buffer[256] = "";
  DWORD size = sizeof buffer;
  ASSERT_EQ(GetComputerNameA(buffer, &size), 1);
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(size, expected.size());
}

TEST(ComputerName, BufferSizeResults) {
  const DWORD length = static_cast<DWORD>(host_name_to_first_dot().size());
  ASSERT_GT(length, 0u);
  char buffer[256] = "#";
  DWORD size = length;  // no room for the terminator
  EXPECT_EQ(GetComputerNameA(buffer, &size), 0);
  EXPECT_EQ(size, length + 1);
  EXPECT_STREQ(buffer, "#");

  size = 0;
  EXPECT_EQ(GetComputerNameA(buffer, &size), 0);
  EXPECT_EQ(size, length + 1);

  size = length + 1;  // exactly what it asked for
  EXPECT_EQ(GetComputerNameA(buffer, &size), 1);
  EXPECT_EQ(size, length);
  EXPECT_EQ(strlen(buffer), length);
}

TEST(SystemTime, IsTheCurrentUtcTime) {
  const time_t before = time(nullptr);
  SYSTEMTIME now;
  GetSystemTime(&now);
  const time_t after = time(nullptr);

  EXPECT_GE(now.wMonth, 1);
  EXPECT_LE(now.wMonth, 12);
  EXPECT_LE(now.wDayOfWeek, 6);
  EXPECT_LT(now.wMilliseconds, 1000);
  tm fields = {};
  fields.tm_year = now.wYear - 1900;
  fields.tm_mon = now.wMonth - 1;
  fields.tm_mday = now.wDay;
  fields.tm_hour = now.wHour;
  fields.tm_min = now.wMinute;
  fields.tm_sec = now.wSecond;
  const time_t seconds = timegm(&fields);
  // time() reads a coarse clock that can lag the precise one by a tick, so
  // near a second boundary the precise reading may already be one second on.
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after + 1);
  EXPECT_EQ(fields.tm_wday, now.wDayOfWeek);
}

TEST(TickCount, AdvancesInMilliseconds) {
  const DWORD first = GetTickCount();
  usleep(30 * 1000);
  const DWORD elapsed = GetTickCount() - first;  // wrapping subtraction
  EXPECT_GE(elapsed, 25u);
  EXPECT_LT(elapsed, 5000u);
}

TEST(ProcessId, IsThisProcess) { EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid())); }

namespace {
int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - since)
      .count();
}
void ignore_alarm(int) {}
}  // namespace

TEST(SleepTest, WaitsAtLeastTheMilliseconds) {
  struct Case {
    DWORD ms;
  };
  for (const Case c : {Case{0}, Case{1}, Case{40}}) {
    SCOPED_TRACE(c.ms);
    const auto start = std::chrono::steady_clock::now();
    Sleep(c.ms);
    const int64_t took = elapsed_ms(start);
    EXPECT_GE(took, static_cast<int64_t>(c.ms));
    EXPECT_LT(took, static_cast<int64_t>(c.ms) + 500);
  }
}

// A signal that arrives while sleeping must not cut the sleep short.
TEST(SleepTest, ASignalDoesNotShortenIt) {
  struct sigaction action = {};
  action.sa_handler = ignore_alarm;  // no SA_RESTART: the wait is broken off
  struct sigaction previous;
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  itimerval timer = {};
  timer.it_value.tv_usec = 20 * 1000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

  const auto start = std::chrono::steady_clock::now();
  Sleep(80);
  const int64_t took = elapsed_ms(start);

  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(took, 80);
  EXPECT_LT(took, 600);
}

// The virtual clock moves only when Sleep moves it, and wraps as the tick
// count does; a real wait stays real.
TEST(VirtualClock, SleepMovesItWithoutWaiting) {
  win_clock_set_virtual(1, 0xFFFFFFF0u);
  EXPECT_TRUE(win_clock_is_virtual());
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  const auto start = std::chrono::steady_clock::now();
  Sleep(20);
  EXPECT_LT(elapsed_ms(start), 15);
  EXPECT_EQ(GetTickCount(), 4u);
  EXPECT_EQ(win_clock_now(), 0x100000004ull);
  win_sleep_real(30);
  EXPECT_GE(elapsed_ms(start), 30);
  EXPECT_EQ(GetTickCount(), 4u);
  win_clock_set_virtual(0, 0);
  EXPECT_FALSE(win_clock_is_virtual());
  win_clock_advance(1000000);  // nothing on the real clock
  const DWORD real = GetTickCount();
  EXPECT_LT(static_cast<DWORD>(GetTickCount() - real), 1000u);
}

TEST(VirtualClockDeathTest, ZelUiTestTurnsItOnAtTheFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("ZEL_UI_TEST", "1", 1);
        const DWORD before = GetTickCount();
        Sleep(5000);
        exit(GetTickCount() - before == 5000 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
