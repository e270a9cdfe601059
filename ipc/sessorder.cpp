// Session-id order, time arithmetic, the abort cache and request numbering.
#include "ipc/sessorder.h"

#include <cstdio>
#include <new>

#include "foundation/diag.h"
#include "platform/base.h"

namespace {

// Ranks session ids, does the time arithmetic behind deadlines and retries, remembers aborted
// sessions and numbers requests. The current time comes from session_now, so an injected clock
// governs deadlines, cache expiry and retry jitter alike. The abort cache is a linked list in
// insertion order, and lookups do its housekeeping because no timer removes old entries. The state
// is plain file-level data without a lock, so calls that touch it must not overlap across threads.
constexpr int64_t kUsecPerSec = 1000000;

struct AbortCacheEntry {
  AbortCacheEntry* next;
  Session_Id id;
  int32_t reason;
  ZelTimeval expiry;
};

AbortCacheEntry* g_cache_head = nullptr;
AbortCacheEntry* g_cache_tail = nullptr;
SessionClockFn g_clock = nullptr;
SessionSleepFn g_sleeper = nullptr;
int32_t g_request_counter = 0;
int32_t g_accepted_request = 0;
int32_t g_abandoned_prods = 0;

// Seconds past the 32-bit range stay at its ends rather than overflow.
int32_t clamp_seconds(int64_t seconds) {
  if (seconds > INT32_MAX) return INT32_MAX;
  if (seconds < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(seconds);
}


}  // namespace

const char* sr_name(int32_t result) {
  static const char* const kNames[] = {"SR_ACCEPTED", "SR_REJECTED", "SR_ABORTED", "SR_TIMEOUT",
                                       "SR_NOT_ALIVE"};
  if (result >= 0 && result <= SR_NOT_ALIVE) return kNames[result];
  // The text for an unknown result is valid until the same thread asks for another unknown one.
  thread_local char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Invalid type %d", static_cast<int>(result));
  return buffer;
}

// Packs two digits of milliseconds, two of host, three of pid and two of counter into one decimal
// number. Host 305, pid 4321, counter 7 and usec 123456 give 230000000 + 500000 + 32100 + 7 =
// 230532107. With non-negative fields the largest sum is 999999999, which fits 32 bits.
int32_t session_id_weight(const Session_Id* id) {
  const int32_t usec_term = static_cast<int32_t>(id->usec % 1000000u / 1000u % 100u);
  return (id->host % 100) * 100000 + (id->pid % 1000) * 100 + (id->counter % 100) +
         usec_term * 10000000;
}

int compare_session_ids(const Session_Id* a, const Session_Id* b) {
  // Equality compares the full fields because the weight drops digits. Different ids of equal
  // weight therefore give 1, and 0 means the same session, which the abort cache relies on.
  if (a->counter == b->counter && a->pid == b->pid && a->host == b->host && a->usec == b->usec) {
    return 0;
  }
  if (a->counter == -1) return 1;
  if (b->counter == -1) return -1;
  return session_id_weight(b) > session_id_weight(a) ? -1 : 1;
}

void set_session_clock(SessionClockFn clock) { g_clock = clock; }
void set_session_sleeper(SessionSleepFn sleeper) { g_sleeper = sleeper; }

void session_now(ZelTimeval* out) {
  *out = {};
  if (g_clock != nullptr) {
    g_clock(out);
  } else {
    zel_gettimeofday(out);
  }
}

void deadline_from_now(int32_t seconds, int32_t usec, ZelTimeval* out) {
  ZelTimeval now = {};
  session_now(&now);
  const ZelTimeval span = {seconds, usec};
  timeval_add(&now, &span, out);
}

void timeval_add(const ZelTimeval* a, const ZelTimeval* b, ZelTimeval* out) {
  // Adding in 64 bits keeps the carry exact: 5.7 s + 1.6 s gives 1300000 usec, so 7 s and 300000
  // usec.
  const int64_t usec = int64_t{a->tv_usec} + b->tv_usec;
  const int64_t seconds = int64_t{a->tv_sec} + b->tv_sec + usec / kUsecPerSec;
  out->tv_sec = clamp_seconds(seconds);
  out->tv_usec = static_cast<int32_t>(usec % kUsecPerSec);
}

int deadline_passed(const ZelTimeval* time) {
  ZelTimeval now = {};
  session_now(&now);
  // The comparison is strict, so a deadline equal to the current time has not passed yet.
  return timeval_later(&now, time);
}

int timeval_later(const ZelTimeval* a, const ZelTimeval* b) {
  if (a->tv_sec != b->tv_sec) return a->tv_sec > b->tv_sec ? 1 : 0;
  return a->tv_usec > b->tv_usec ? 1 : 0;
}

void timeval_sub(const ZelTimeval* a, const ZelTimeval* b, ZelTimeval* out) {
  // A difference that would be zero or negative is reported as zero.
  if (!timeval_later(a, b)) {
    *out = {};
    return;
  }
  int64_t seconds = int64_t{a->tv_sec} - b->tv_sec;
  int64_t usec = int64_t{a->tv_usec} - b->tv_usec;
  // Borrows one second: 5.2 s - 3.7 s starts as 2 s and -500000 usec and ends as 1 s and 500000
  // usec.
  if (usec < 0) {
    usec += kUsecPerSec;
    --seconds;
  }
  out->tv_sec = clamp_seconds(seconds);
  out->tv_usec = static_cast<int32_t>(usec);
}

uint64_t seconds_to_usec(int64_t seconds) {
  if (seconds <= 0) return 0;
  // Capping the seconds first keeps the product within the signed 64-bit range.
  constexpr int64_t kMaxSeconds = INT64_MAX / kUsecPerSec;
  return static_cast<uint64_t>(seconds > kMaxSeconds ? kMaxSeconds : seconds) * kUsecPerSec;
}

void sleep_usec(uint64_t usec) {
  if (g_sleeper != nullptr) {
    g_sleeper(usec);
    return;
  }
  const uint64_t ms = usec / 1000;
  Sleep(static_cast<DWORD>(ms > UINT32_MAX ? UINT32_MAX : ms));
}

uint32_t usec_jitter() {
  ZelTimeval now = {};
  session_now(&now);
  return static_cast<uint32_t>(now.tv_usec < 0 ? 0 : now.tv_usec) % 1000u;
}

int wait_for_retry(uint64_t limit_usec, uint64_t* backoff_usec, uint64_t* spent_usec) {
  const uint64_t cap = limit_usec < SESSION_RETRY_CAP_USEC ? limit_usec : SESSION_RETRY_CAP_USEC;
  const uint64_t wait = *backoff_usec + usec_jitter();
  *spent_usec += wait;
  // The spent time already includes the refused wait here. With a limit of 30 s the cap is 10 s,
  // so 9.5 s spent plus a 1 s wait ends the retries without sleeping.
  if (*spent_usec > cap) return 0;
  sleep_usec(wait);
  *backoff_usec *= 2;
  return 1;
}

void add_to_abort_cache(const Session_Id* id, int32_t reason) {
  int32_t known = 0;
  // The first reason recorded for a session stays. A miss also walks the whole list, which
  // releases every expired entry before a new one is added.
  if (find_in_abort_cache(id, &known)) return;
  auto* entry = new (std::nothrow) AbortCacheEntry{};
  if (entry == nullptr) {
    dbg_err_crash("add_to_abort_cache", "out of memory; session %d not recorded",
                  static_cast<int>(id->counter));
    return;
  }
  entry->id = *id;
  entry->reason = reason;
  deadline_from_now(ABORT_CACHE_LIFE_SECONDS, 0, &entry->expiry);
  if (g_cache_tail == nullptr) {
    g_cache_head = entry;
  } else {
    g_cache_tail->next = entry;
  }
  g_cache_tail = entry;
}

int find_in_abort_cache(const Session_Id* id, int32_t* reason) {
  if (reason != nullptr) *reason = 0;
  AbortCacheEntry* previous = nullptr;
  AbortCacheEntry* entry = g_cache_head;
  while (entry != nullptr) {
    if (compare_session_ids(&entry->id, id) == 0) {
      if (reason != nullptr) *reason = entry->reason;
      return 1;
    }
    AbortCacheEntry* next = entry->next;
    if (deadline_passed(&entry->expiry)) {
      // Expired entries met on the way are released.
      if (previous == nullptr) {
        g_cache_head = next;
      } else {
        previous->next = next;
      }
      // The tail must step back with the removed entry, or the next append would write through a
      // freed pointer. It becomes null when the list empties.
      if (g_cache_tail == entry) g_cache_tail = previous;
      delete entry;
    } else {
      previous = entry;
    }
    entry = next;
  }
  return 0;
}

void clear_abort_cache() {
  while (g_cache_head != nullptr) {
    AbortCacheEntry* next = g_cache_head->next;
    delete g_cache_head;
    g_cache_head = next;
  }
  g_cache_tail = nullptr;
}

int abort_cache_size() {
  int count = 0;
  for (const AbortCacheEntry* entry = g_cache_head; entry != nullptr; entry = entry->next) ++count;
  return count;
}

int32_t next_request_id() {
  // Numbers run from 1 and wrap back to 1, so 0 means that no request has been numbered since the
  // start or a reset.
  g_request_counter = g_request_counter == INT32_MAX ? 1 : g_request_counter + 1;
  return g_request_counter;
}
int32_t current_request_id() { return g_request_counter; }
void set_accepted_request_id(int32_t n) { g_accepted_request = n; }
int32_t accepted_request_id() { return g_accepted_request; }
void count_abandoned_prod() { ++g_abandoned_prods; }

int take_abandoned_prod() {
  if (g_abandoned_prods <= 0) return 0;
  --g_abandoned_prods;
  return 1;
}

// The injected clock and sleeper stay in place.
void session_order_reset() {
  g_request_counter = 0;
  g_accepted_request = 0;
  g_abandoned_prods = 0;
  clear_abort_cache();
}
