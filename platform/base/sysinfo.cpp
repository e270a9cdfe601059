// System names, time and process identity: the computer name, the UTC system
// time, the tick count and sleeping on a real or virtual clock, the process
// id and the last-error word.
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <atomic>
#include <mutex>

#include "platform/base.h"

BOOL GetComputerNameA(char* buffer, DWORD* size) {
  if (size == nullptr) return 0;
  char host[HOST_NAME_MAX + 1];
  if (gethostname(host, sizeof host) != 0) return 0;
  host[sizeof host - 1] = '\0';  // a cut host name need not be terminated
  const size_t length = strcspn(host, ".");
  if (buffer == nullptr || length + 1 > *size) {
    *size = static_cast<DWORD>(length + 1);
    return 0;
  }
  memcpy(buffer, host, length);
  buffer[length] = '\0';
  *size = static_cast<DWORD>(length);
  return 1;
}

void GetSystemTime(SYSTEMTIME* out) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc;
  gmtime_r(&now.tv_sec, &utc);
  out->wYear = static_cast<WORD>(utc.tm_year + 1900);
  out->wMonth = static_cast<WORD>(utc.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(utc.tm_wday);
  out->wDay = static_cast<WORD>(utc.tm_mday);
  out->wHour = static_cast<WORD>(utc.tm_hour);
  out->wMinute = static_cast<WORD>(utc.tm_min);
  out->wSecond = static_cast<WORD>(utc.tm_sec);
  out->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

namespace {

// The virtual clock: on when `virtual_on`, its value in `virtual_now`.
// ZEL_UI_TEST is read once, at the first use of the clock.
struct VirtualClock {
  std::atomic<bool> decided{false};
  std::atomic<bool> on{false};
  std::atomic<uint64_t> now{0};
  std::mutex lock;
};

VirtualClock& virtual_clock() {
  static VirtualClock clock;
  if (!clock.decided.load()) {
    const std::lock_guard<std::mutex> hold(clock.lock);
    if (!clock.decided.load()) {
      const char* test = win_getenv("ZEL_UI_TEST");
      if (test != nullptr && strcmp(test, "1") == 0) clock.on = true;
      clock.decided = true;
    }
  }
  return clock;
}

uint64_t real_now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace

void win_clock_set_virtual(BOOL on, DWORD start) {
  VirtualClock& clock = virtual_clock();
  clock.now = start;
  clock.on = on != 0;
}

BOOL win_clock_is_virtual() { return virtual_clock().on.load() ? 1 : 0; }

uint64_t win_clock_now() {
  VirtualClock& clock = virtual_clock();
  return clock.on.load() ? clock.now.load() : real_now();
}

void win_clock_advance(uint64_t milliseconds) {
  VirtualClock& clock = virtual_clock();
  if (clock.on.load()) clock.now += milliseconds;
}

DWORD GetTickCount() {
  return static_cast<DWORD>(win_clock_now());  // wraps at 2^32, as on Windows
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// An absolute deadline on the monotonic clock, so that a signal that breaks
// the wait off does not shorten or stretch the sleep when it is resumed.
void win_sleep_real(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000u);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000u) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

void Sleep(DWORD milliseconds) {
  if (win_clock_is_virtual()) {
    win_clock_advance(milliseconds);
    return;
  }
  win_sleep_real(milliseconds);
}

namespace {
thread_local DWORD t_last_error = 0;
}

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }
