// Tests of the lock manager: immediate grants, holds, releases, the
// reservations of the queue and the limits of the fixed-size segment.
#include "files/lockmgr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "files/subproc.h"
#include "foundation/diag.h"

namespace {

ZellmRequest request(const char* name, int exclusive) {
  ZellmRequest r{};
  r.exclusive = exclusive;
  std::strncpy(r.name, name, ZELLM_NAME_SIZE - 1);
  return r;
}

class Zellm : public testing::Test {
 protected:
  void SetUp() override {
    zelshm_init("zellm");
    segment_pointer = zellm_startup(1, nullptr, &killer);
    ASSERT_NE(segment_pointer, 0u);
  }
  void TearDown() override { zelshm_reset(); }

  ZellmSegment* segment() { return static_cast<ZellmSegment*>(zelshm_get_ptr(segment_pointer)); }

  // Puts a waiting entry of another (living) process at the end of the queue.
  void queue_other(const ZellmRequest& r) {
    ZellmSegment* seg = segment();
    const ZelShmPtr copy = zelshm_getmem(sizeof(ZellmRequest));
    std::memcpy(zelshm_get_ptr(copy), &r, sizeof r);
    seg->queue[seg->queue_count++] = ZellmQueueEntry{static_cast<int32_t>(getppid()), 1, copy};
  }

  std::string names() {
    std::string out;
    for (int i = 0; i < zellm_lock_count(); ++i) out += std::string(zellm_lock_at(i)->name) + " ";
    return out;
  }

  ZelShmPtr segment_pointer = 0;
  int32_t killer = 0;
};

TEST_F(Zellm, StartupWithoutKillerAnswersTheOwnId) { EXPECT_EQ(killer, zel_getpid()); }

TEST_F(Zellm, SharedAndExclusiveRequestsOnFreeLocksAreGrantedAtOnce) {
  const ZellmRequest both[] = {request("beta", 0), request("alpha", 1)};
  EXPECT_EQ(zellm_lock(2, both), 1);
  EXPECT_EQ(names(), "alpha beta ");
  const ZellmLock* beta = zellm_lock_at(1);
  EXPECT_EQ(beta->mode, 0);
  ASSERT_EQ(beta->holder_count, 1);
  EXPECT_EQ(beta->holders[0], zel_getpid());
  EXPECT_EQ(zellm_i_hold("beta"), 1);
  EXPECT_EQ(zellm_i_hold("alpha"), 2);
  EXPECT_EQ(zellm_i_hold("gamma"), 0);
  EXPECT_EQ(zellm_holds(zel_getpid() + 1, "alpha"), 0);
  EXPECT_EQ(zellm_queue_count(), 0);
}

TEST_F(Zellm, ReleasingTheLastHolderRemovesTheRecord) {
  const ZellmRequest shared = request("m", 0);
  ASSERT_EQ(zellm_lock(1, &shared), 1);
  ASSERT_EQ(zellm_lock(1, &shared), 1);  // a second shared hold of the same process
  EXPECT_EQ(zellm_lock_at(0)->holder_count, 2);
  zellm_release("m");
  EXPECT_EQ(zellm_lock_at(0)->holder_count, 1);
  zellm_release("m");
  EXPECT_EQ(zellm_lock_count(), 0);
}

// The mended release_all: every hold of the caller goes, not only locks with
// an empty name.
TEST_F(Zellm, ReleaseAllDropsEveryHoldOfTheCaller) {
  const ZellmRequest r[] = {request("a", 0), request("b", 1), request("c", 0)};
  ASSERT_EQ(zellm_lock(3, r), 1);
  ASSERT_EQ(zellm_lock(1, &r[0]), 1);
  zellm_release_all();
  EXPECT_EQ(zellm_lock_count(), 0);
}

TEST_F(Zellm, AWaitingExclusiveRequestIsNotOvertakenBySharedOnes) {
  const ZellmRequest shared = request("x", 0);
  ASSERT_EQ(zellm_lock(1, &shared), 1);
  queue_other(request("x", 1));  // waits: the lock is shared
  queue_other(request("x", 0));  // would fit the shared lock, but the reservation stands first
  EXPECT_EQ(zellm_process_queue(), 0);
  EXPECT_EQ(zellm_queue_count(), 2);
  EXPECT_EQ(zellm_lock_at(0)->holder_count, 1);
}

TEST_F(Zellm, ASharedRequestOnAnExclusiveLockWaitsAndReservesNothing) {
  const ZellmRequest exclusive = request("y", 1);
  ASSERT_EQ(zellm_lock(1, &exclusive), 1);
  queue_other(request("y", 0));
  EXPECT_EQ(zellm_process_queue(), 0);
  EXPECT_EQ(zellm_queue_count(), 1);
}

TEST_F(Zellm, EntriesOfDeadProcessesLeaveTheQueue) {
  const ZellmRequest exclusive = request("d", 1);
  ASSERT_EQ(zellm_lock(1, &exclusive), 1);
  queue_other(request("d", 1));
  segment()->queue[0].pid = 0x7ffffff0;  // no such process
  EXPECT_EQ(zellm_process_queue(), 0);
  EXPECT_EQ(zellm_queue_count(), 0);
}

// The segment's fixed room is refused, never overrun.
TEST_F(Zellm, AFullQueueAndAFullHolderListAreRefused) {
  for (int i = 0; i < ZELLM_QUEUE_SIZE; ++i) queue_other(request("q", 1));
  const ZellmRequest shared = request("q", 0);
  EXPECT_EQ(zellm_lock(1, &shared), 0);
  EXPECT_EQ(zellm_queue_count(), ZELLM_QUEUE_SIZE);
}

TEST_F(Zellm, ASeventeenthHoldIsNotGranted) {
  const ZellmRequest shared = request("h", 0);
  for (int i = 0; i < ZELLM_HOLDERS; ++i) ASSERT_EQ(zellm_lock(1, &shared), 1);
  EXPECT_EXIT(zellm_lock(1, &shared), testing::ExitedWithCode(2), "");
}

TEST(ZellmAttach, AnUnresolvedSegmentIsRefused) {
  zelshm_init("zellm");
  EXPECT_EQ(zellm_initialize(0), 0);
  zelshm_reset();
}

}  // namespace
