// Session-id order and weights, the time helpers, the retry waits with
// their caps and the abort cache's expiry, on an injected clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ipc/sessorder.h"

namespace {

ZelTimeval g_fake_now = {1000, 0};
std::vector<uint64_t> g_sleeps;

int fake_clock(ZelTimeval* out) {
  *out = g_fake_now;
  return 0;
}

void fake_sleep(uint64_t usec) {
  g_sleeps.push_back(usec);
  // The sum is formed in 64 bits and carried into the seconds, so the fake clock moves on by
  // exactly the time asked for: 600000 plus 500000 microseconds gives one second and 100000.
  const int64_t total = int64_t{g_fake_now.tv_usec} + static_cast<int64_t>(usec);
  g_fake_now.tv_sec += static_cast<int32_t>(total / 1000000);
  g_fake_now.tv_usec = static_cast<int32_t>(total % 1000000);
}

class SessionOrder : public testing::Test {
 protected:
  SessionOrder() {
    g_fake_now = {1000, 0};
    g_sleeps.clear();
    // Clock and sleeper are replaced before the state is reset, so nothing in these tests waits
    // for real time. The destructor takes both hooks out again because they are process-wide.
    set_session_clock(fake_clock);
    set_session_sleeper(fake_sleep);
    session_order_reset();
  }
  ~SessionOrder() override {
    session_order_reset();
    set_session_clock(nullptr);
    set_session_sleeper(nullptr);
  }
};

TEST(SessionIdWeight, FollowsTheSignedTerms) {
  struct Case {
    Session_Id id;
    int32_t weight;
  };
  // The weight is (third word mod 100) * 100000 + (pid mod 1000) * 100 + (counter mod 100), plus
  // the milliseconds of the last word mod 100, times 10000000. For 123456 microseconds that is 123
  // ms, so 23. The last row has the largest terms and gives 999,999,999, which still fits 32 bits.
  const Case cases[] = {
      {{1, 1, 1, 0}, 100000 + 100 + 1},
      {{123, 4567, 89, 0}, 89 * 100000 + 567 * 100 + 23},
      // The microseconds count their milliseconds mod 100.
      {{0, 0, 0, 123456}, 23 * 10000000},
      {{0, 0, 0, 4294967295u}, (4294967295u % 1000000u / 1000u % 100u) * 10000000},
      // Negative words keep the sign of the remainder.
      {{-1, -1234, -250, 0}, -50 * 100000 + -234 * 100 + -1},
      {{99, 999, 99, 99999}, 99 * 100000 + 999 * 100 + 99 + 99 * 10000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session_id_weight(&c.id), c.weight) << c.id.counter << " " << c.id.pid;
  }
}

TEST(CompareSessionIds, OrdersByWeightAndCompatibilityCounter) {
  struct Case {
    Session_Id a;
    Session_Id b;
    int expected;
  };
  const Session_Id low = {1, 100, 1, 0};
  const Session_Id high = {2, 100, 1, 0};
  // Same weight, other words differ: 1 -> counter 1 vs 101 have equal mod 100.
  const Session_Id tie_a = {1, 100, 1, 0};
  const Session_Id tie_b = {101, 100, 1, 0};
  const Session_Id compat = {-1, 5, 7, 9};
  // Only identical ids give 0. Different ids of equal weight give 1 whichever comes first, so 1
  // does not prove a greater weight. A counter of -1 ranks above an ordinary id whatever the
  // weights.
  const Case cases[] = {
      {low, low, 0},        {low, high, -1},      {high, low, 1},      {tie_a, tie_b, 1},
      {tie_b, tie_a, 1},    {compat, high, 1},    {high, compat, -1},  {compat, compat, 0},
      {compat, {-1, 5, 7, 8}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_session_ids(&c.a, &c.b), c.expected)
        << c.a.counter << " vs " << c.b.counter;
  }
}

TEST(SessionResultNames, NamesKnownAndFlagsOthers) {
  EXPECT_STREQ(sr_name(SR_ACCEPTED), "SR_ACCEPTED");
  EXPECT_STREQ(sr_name(SR_NOT_ALIVE), "SR_NOT_ALIVE");
  // An unknown code still yields text, with the number in it.
  EXPECT_STREQ(sr_name(5), "Invalid type 5");
  EXPECT_STREQ(sr_name(-3), "Invalid type -3");
}

TEST(TimevalArithmetic, CarriesBorrowsAndClamps) {
  struct Case {
    ZelTimeval a;
    ZelTimeval b;
    ZelTimeval sum;
    ZelTimeval difference;
    int later;
  };
  // In the first row 600000 + 500000 carries into the seconds, giving 8.1. In the second, 100000 -
  // 500000 borrows a second, giving 2.6. A difference that would be negative becomes zero, and
  // equal times are not later than each other.
  const Case cases[] = {
      {{5, 600000}, {2, 500000}, {8, 100000}, {3, 100000}, 1},
      {{5, 100000}, {2, 500000}, {7, 600000}, {2, 600000}, 1},
      {{2, 500000}, {5, 100000}, {7, 600000}, {0, 0}, 0},
      {{3, 0}, {3, 0}, {6, 0}, {0, 0}, 0},
      {{3, 1}, {3, 0}, {6, 1}, {0, 1}, 1},
      // Sums past the 32-bit seconds stay at the top instead of wrapping.
      {{INT32_MAX, 999999}, {1, 1}, {INT32_MAX, 0}, {INT32_MAX - 1, 999998}, 1},
  };
  for (const Case& c : cases) {
    ZelTimeval sum = {};
    ZelTimeval difference = {};
    timeval_add(&c.a, &c.b, &sum);
    timeval_sub(&c.a, &c.b, &difference);
    EXPECT_EQ(sum.tv_sec, c.sum.tv_sec) << c.a.tv_sec << "." << c.a.tv_usec;
    EXPECT_EQ(sum.tv_usec, c.sum.tv_usec) << c.a.tv_sec << "." << c.a.tv_usec;
    EXPECT_EQ(difference.tv_sec, c.difference.tv_sec) << c.a.tv_sec << "." << c.a.tv_usec;
    EXPECT_EQ(difference.tv_usec, c.difference.tv_usec) << c.a.tv_sec << "." << c.a.tv_usec;
    EXPECT_EQ(timeval_later(&c.a, &c.b), c.later);
  }
}

TEST(TimeoutMicroseconds, DoNotWrapAbove4294Seconds) {
  struct Case {
    int64_t seconds;
    uint64_t usec;
  };
  // 4295 seconds is the first whole number whose microseconds exceed 4,294,967,295, the largest
  // 32-bit value. Negative seconds count as 0.
  const Case cases[] = {{0, 0},           {-5, 0},
                        {1, 1000000},     {4294, 4294000000u},
                        {4295, 4295000000u}, {200000, 200000000000u}};
  for (const Case& c : cases) EXPECT_EQ(seconds_to_usec(c.seconds), c.usec) << c.seconds;
}

TEST_F(SessionOrder, DeadlinesFollowTheClock) {
  ZelTimeval deadline = {};
  deadline_from_now(2, 500000, &deadline);
  EXPECT_EQ(deadline.tv_sec, 1002);
  EXPECT_EQ(deadline.tv_usec, 500000);
  EXPECT_EQ(deadline_passed(&deadline), 0);
  // The clock is set exactly to the deadline and then one microsecond past it, to fix on which
  // side equality falls.
  g_fake_now = deadline;
  EXPECT_EQ(deadline_passed(&deadline), 0) << "a deadline equal to now has not passed";
  g_fake_now.tv_usec += 1;
  EXPECT_EQ(deadline_passed(&deadline), 1);
}

TEST_F(SessionOrder, SleepAndJitterUseTheClockAndSleeper) {
  g_fake_now.tv_usec = 123456;
  // The jitter is the clock's microseconds mod 1000, so 123456 gives 456.
  EXPECT_EQ(usec_jitter(), 456u);
  sleep_usec(2500);
  ASSERT_EQ(g_sleeps.size(), 1u);
  EXPECT_EQ(g_sleeps[0], 2500u);
}

// The retries of one request: the back-off doubles and the waits stop once
// they would pass the smaller of the limit and 10 s.
TEST_F(SessionOrder, RetryWaitsStopAtTheirCap) {
  struct Case {
    uint64_t limit_usec;
    uint64_t start_spent;
    size_t waits;
  };
  // Back-off 80 ms with jitter 0: 80+160+320 = 560 ms, +640 = 1200 ms.
  // Past 10 s: 80..5120 ms sum to 10.16 s, so six waits (5.04 s) fit.
  const Case cases[] = {
      {1000000, 0, 3},
      {0, 0, 0},
      {60000000, 0, 6},
      {seconds_to_usec(200000), 0, 6},
      {1000000, 950000, 0},
      {1000000, 900000, 1},
  };
  for (const Case& c : cases) {
    g_sleeps.clear();
    g_fake_now = {1000, 0};
    uint64_t backoff = 80000;
    uint64_t spent = c.start_spent;
    // Back-off and time spent belong to the caller and are updated by each successful wait; a
    // return of 0 ends the retries.
    while (wait_for_retry(c.limit_usec, &backoff, &spent)) {
      g_fake_now.tv_usec = 0;  // keep the jitter at 0
      // Stops the loop if the waits never reach their cap, since with a fake sleeper it would
      // otherwise spin without end.
      ASSERT_LE(g_sleeps.size(), 20u);
    }
    EXPECT_EQ(g_sleeps.size(), c.waits) << c.limit_usec;
    for (size_t i = 0; i < g_sleeps.size(); ++i) EXPECT_EQ(g_sleeps[i], uint64_t{80000} << i);
    const uint64_t cap = c.limit_usec < SESSION_RETRY_CAP_USEC ? c.limit_usec
                                                               : SESSION_RETRY_CAP_USEC;
    uint64_t slept = c.start_spent;
    for (uint64_t s : g_sleeps) slept += s;
    // The time spent before the first wait counts against the cap as well.
    EXPECT_LE(slept, cap);
  }
}

TEST_F(SessionOrder, AbortCacheFindsKeepsOnceAndExpires) {
  const Session_Id first = {1, 10, 20, 30};
  const Session_Id second = {2, 10, 20, 30};
  const Session_Id unknown = {3, 10, 20, 30};
  int32_t reason = -1;
  EXPECT_EQ(find_in_abort_cache(&first, &reason), 0);
  // A miss sets the reason to 0 and does not leave the caller's old value.
  EXPECT_EQ(reason, 0);

  add_to_abort_cache(&first, SM_ABORT_USER_REQ);
  // The first reason stands: the look-up below still finds the user's request, not this error.
  add_to_abort_cache(&first, SM_ABORT_ERROR);  // already present: kept as it was
  EXPECT_EQ(abort_cache_size(), 1);
  g_fake_now.tv_sec += 10;
  add_to_abort_cache(&second, SM_ABORT_PROC_DIED);
  EXPECT_EQ(find_in_abort_cache(&first, &reason), 1);
  EXPECT_EQ(reason, SM_ABORT_USER_REQ);

  // The first entry's hour has passed, the second's not yet.
  g_fake_now.tv_sec += ABORT_CACHE_LIFE_SECONDS - 5;
  // Old entries are dropped during a look-up, so even a search for an id that is not in the cache
  // cleans it.
  EXPECT_EQ(find_in_abort_cache(&unknown, &reason), 0);
  EXPECT_EQ(abort_cache_size(), 1) << "the expired entry is released by the walk";
  EXPECT_EQ(find_in_abort_cache(&first, &reason), 0);
  EXPECT_EQ(find_in_abort_cache(&second, &reason), 1);
  EXPECT_EQ(reason, SM_ABORT_PROC_DIED);

  // An entry added after the tail was released still links in.
  add_to_abort_cache(&unknown, SM_ABORT_NO_PROC);
  EXPECT_EQ(abort_cache_size(), 2);
  g_fake_now.tv_sec += ABORT_CACHE_LIFE_SECONDS + 1;
  EXPECT_EQ(find_in_abort_cache(&first, &reason), 0);
  EXPECT_EQ(abort_cache_size(), 0);
  // With the old entry gone the same id can be added again, now with a new reason, and the emptied
  // list must accept it.
  add_to_abort_cache(&first, SM_ABORT_ERROR);
  EXPECT_EQ(find_in_abort_cache(&first, &reason), 1);
  EXPECT_EQ(reason, SM_ABORT_ERROR);
}

TEST_F(SessionOrder, RequestNumbersAndAbandonedProds) {
  EXPECT_EQ(current_request_id(), 0);
  // The number is raised before it is returned, so the first request is 1 and the current id is
  // the one last handed out.
  EXPECT_EQ(next_request_id(), 1);
  EXPECT_EQ(next_request_id(), 2);
  EXPECT_EQ(current_request_id(), 2);
  set_accepted_request_id(7);
  EXPECT_EQ(accepted_request_id(), 7);
  EXPECT_EQ(take_abandoned_prod(), 0);
  count_abandoned_prod();
  count_abandoned_prod();
  // Each call takes one off the count of two; at zero it returns 0 and does not go below.
  EXPECT_EQ(take_abandoned_prod(), 1);
  EXPECT_EQ(take_abandoned_prod(), 1);
  EXPECT_EQ(take_abandoned_prod(), 0);
}

}  // namespace
