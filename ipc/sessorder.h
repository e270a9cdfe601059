// Session-id order, the layer's time arithmetic, the abort cache, request
// numbering and the waits between session requests.
#pragma once
#include <cstdint>

#include "foundation/ptime.h"
#include "ipc/commrec.h"

// Session request results.
constexpr int32_t SR_ACCEPTED = 0;
constexpr int32_t SR_REJECTED = 1;
constexpr int32_t SR_ABORTED = 2;
constexpr int32_t SR_TIMEOUT = 3;
constexpr int32_t SR_NOT_ALIVE = 4;

// Abort-cache entries live this long.
constexpr int32_t ABORT_CACHE_LIFE_SECONDS = 3600;
// The retries of one session request never wait longer than this.
constexpr uint64_t SESSION_RETRY_CAP_USEC = 10000000;

// The name of a result; "Invalid type N" for others.
const char* sr_name(int32_t result);

int32_t session_id_weight(const Session_Id* id);
// -1, 0, 1; a counter of -1 ranks above every other id, ties go to a.
int compare_session_ids(const Session_Id* a, const Session_Id* b);

// The clock and the sleeper behind every helper here; NULL restores the
// time of day and Sleep (tests inject their own).
using SessionClockFn = int (*)(ZelTimeval* out);
using SessionSleepFn = void (*)(uint64_t usec);
void set_session_clock(SessionClockFn clock);
void set_session_sleeper(SessionSleepFn sleeper);
void session_now(ZelTimeval* out);

void deadline_from_now(int32_t seconds, int32_t usec, ZelTimeval* out);
void timeval_add(const ZelTimeval* a, const ZelTimeval* b, ZelTimeval* out);
int deadline_passed(const ZelTimeval* time);
int timeval_later(const ZelTimeval* a, const ZelTimeval* b);
void timeval_sub(const ZelTimeval* a, const ZelTimeval* b, ZelTimeval* out);
// A time-out in seconds as microseconds, in 64 bits so that long time-outs
// do not wrap; negative seconds count as 0.
uint64_t seconds_to_usec(int64_t seconds);

// Sleeps usec / 1000 milliseconds.
void sleep_usec(uint64_t usec);
// The current microseconds mod 1000.
uint32_t usec_jitter();
// Sleeps back-off plus jitter and doubles back-off: 1; 0 (no sleep) when the
// wait would take the spent time beyond min(limit, 10 s).
int wait_for_retry(uint64_t limit_usec, uint64_t* backoff_usec, uint64_t* spent_usec);

void add_to_abort_cache(const Session_Id* id, int32_t reason);
int find_in_abort_cache(const Session_Id* id, int32_t* reason);
// Releases every entry.
void clear_abort_cache();
int abort_cache_size();

int32_t next_request_id();
int32_t current_request_id();
void set_accepted_request_id(int32_t n);
int32_t accepted_request_id();
void count_abandoned_prod();
int take_abandoned_prod();
// Restarts the numbering and the prod count and empties the cache (tests).
void session_order_reset();
