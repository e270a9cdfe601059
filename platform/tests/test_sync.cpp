// Tests of mutexes: ownership and nesting, exclusion between threads and
// between processes, time-outs, abandoned mutexes, names, and waits on
// several handles.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/sync.h"
#include "platform/tests/temp_root.h"
#include "platform/tests/writer_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the steady clock, so a change of the system time cannot upset the bounds. The cast drops
// fractions: 99.8 ms counts as 99.
long long elapsed_ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Runs `work` on a thread of its own and waits for it.
template <typename Work>
void on_other_thread(Work work) {
  // Ownership belongs to a thread, so whether a mutex is held must be asked from another one: the
  // owner's own wait would just nest. The join lets `work` capture locals by reference, and means
  // the thread has ended on return, so a mutex it still owns is abandoned by then.
  std::thread thread(work);
  thread.join();
}

class MutexTest : public ::testing::Test {
 protected:
  TempPlatformRoot root_;
};

TEST_F(MutexTest, OwnerNestsAndReleasesLevelByLevel) {
  // The 1 asks for ownership at creation, which is the first level. The wait below makes it two,
  // the two releases bring it to zero, and the third release has nothing left to give back.
  HANDLE mutex = CreateMutexA(nullptr, 1, "nest");
  ASSERT_NE(mutex, nullptr);
  // Tells a new mutex (0) from an existing one, since both return a handle. It has to be read
  // before another call can change the last error.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(std::filesystem::exists(root_.root() + "/mutex/nest.lock"));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  on_other_thread(
      [&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT); });  // one level left
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  on_other_thread([&] {
    EXPECT_FALSE(ReleaseMutex(mutex));  // not this thread's
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
  });
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(MutexTest, ThreadsExcludeEachOtherThroughAnyHandleOfTheName) {
  HANDLE first = CreateMutexA(nullptr, 0, "shared");
  HANDLE second = CreateMutexA(nullptr, 0, "shared");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_EQ(WaitForSingleObject(first, INFINITE), WAIT_OBJECT_0);
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    const auto start = Clock::now();
    // The main thread owns the mutex through `first`, so this times out even though `second` is a
    // different handle.
    EXPECT_EQ(WaitForSingleObject(second, 100), WAIT_TIMEOUT);
    EXPECT_GE(elapsed_ms(start), 90);
    EXPECT_EQ(WaitForSingleObject(second, INFINITE), WAIT_OBJECT_0);
    taken = true;
    EXPECT_TRUE(ReleaseMutex(second));
  });
  // Longer than the waiter's 100 ms time-out, so its second wait has normally begun before the
  // release below.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(taken.load());
  EXPECT_TRUE(ReleaseMutex(first));
  waiter.join();
  EXPECT_TRUE(taken.load());
  CloseHandle(first);
  CloseHandle(second);
}

TEST_F(MutexTest, ProcessesExcludeEachOther) {
  WriterProcess holder({"mutex", "KVX_PORTMAP_MUTEX", "400"});
  // Blocks until the holder reports that it has the mutex. Without this the create below could
  // come first and own it.
  ASSERT_EQ(holder.read_line(), "locked");
  HANDLE mutex = CreateMutexA(nullptr, 1, "KVX_PORTMAP_MUTEX");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // and so not owned
  EXPECT_FALSE(ReleaseMutex(mutex));
  const auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(mutex, 100), WAIT_TIMEOUT);
  EXPECT_GE(elapsed_ms(start), 90);
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(holder.wait(), 0u);  // it released before it ended
  // The clock started after the holder had already locked, so part of its 400 has passed by then;
  // 250 leaves room for that.
  EXPECT_GE(elapsed_ms(start), 250);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(MutexTest, OwnersThatEndWithoutReleasingAbandonIt) {
  // Opened before the holder starts and kept open past its end, so the mutex and its abandoned
  // state outlive the process.
  HANDLE mutex = CreateMutexA(nullptr, 0, "abandoned");
  {
    WriterProcess holder({"mutex", "abandoned", "0", "keep"});
    ASSERT_EQ(holder.read_line(), "locked");
    EXPECT_EQ(holder.wait(), 0u);
  }
  EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED_0);  // owned now, all the same
  EXPECT_TRUE(ReleaseMutex(mutex));
  // The abandoned result is reported once: after a proper release the next wait is an ordinary
  // success.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // released properly this time
  EXPECT_TRUE(ReleaseMutex(mutex));

  // The same within one process: this thread takes the mutex and ends without releasing it.
  on_other_thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });
  EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

// A holder that dies while no other process has the mutex open takes the
// mutex with it: the next one made under the name is a fresh one.
TEST_F(MutexTest, MutexOfADeadHolderThatNobodyHeldOpenIsNew) {
  {
    WriterProcess holder({"mutex", "gone", "0", "keep"});
    ASSERT_EQ(holder.read_line(), "locked");
    EXPECT_EQ(holder.wait(), 0u);
  }
  HANDLE mutex = CreateMutexA(nullptr, 0, "gone");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  // An ordinary success rather than WAIT_ABANDONED_0 shows that no state of the dead holder was
  // carried over.
  EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(MutexTest, OpenFindsOnlyMutexesSomeoneHoldsOpen) {
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, 0, "late"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  {
    WriterProcess holder({"mutex", "late", "300"});
    ASSERT_EQ(holder.read_line(), "locked");
    HANDLE opened = OpenMutexA(SYNCHRONIZE, 0, "late");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
    // Must be closed before the holder ends, or this handle would keep the mutex open and the
    // later OpenMutexA would find it.
    CloseHandle(opened);
    EXPECT_EQ(holder.wait(), 0u);
  }
  // The lock file is left behind, but nobody has the mutex open.
  EXPECT_TRUE(std::filesystem::exists(root_.root() + "/mutex/late.lock"));
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, 0, "late"), nullptr);
  HANDLE made = CreateMutexA(nullptr, 0, "late");
  // The leftover lock file does not count as an existing mutex, so this one is reported as new.
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE opened = OpenMutexA(SYNCHRONIZE, 0, "late");
  EXPECT_NE(opened, nullptr);
  CloseHandle(opened);
  CloseHandle(made);
}

TEST_F(MutexTest, NamesAreCheckedAndUnnamedMutexesAreDistinct) {
  struct Case {
    std::string name;
    DWORD error;
  };
  // The last name is one character over the limit and gets an error of its own, apart from the
  // names with a slash or backslash.
  const Case cases[] = {
      {"a/b", ERROR_INVALID_NAME},
      {"Global\\name", ERROR_INVALID_NAME},
      {std::string(WIN_MUTEX_NAME_MAX + 1, 'n'), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateMutexA(nullptr, 0, c.name.c_str()), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  HANDLE first = CreateMutexA(nullptr, 1, nullptr);
  HANDLE second = CreateMutexA(nullptr, 0, "");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // This thread owns `first` from its creation. If null and the empty name led to one shared
  // mutex, the second wait would time out as well.
  on_other_thread([&] {
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  });
  // Case matters in names, as on Windows.
  HANDLE upper = CreateMutexA(nullptr, 1, "Case");
  // Were case ignored, this would open the mutex above and report ERROR_ALREADY_EXISTS, and the
  // other thread's wait would time out.
  HANDLE lower = CreateMutexA(nullptr, 0, "case");
  EXPECT_EQ(GetLastError(), 0u);
  on_other_thread([&] { EXPECT_EQ(WaitForSingleObject(lower, 0), WAIT_OBJECT_0); });
  EXPECT_FALSE(ReleaseMutex(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  for (HANDLE handle : {first, second, upper, lower}) CloseHandle(handle);
}

TEST_F(MutexTest, WaitsOnSeveralHandlesTakeMutexesToo) {
  HANDLE held = CreateMutexA(nullptr, 0, "held");
  HANDLE free_mutex = CreateMutexA(nullptr, 0, "free");
  // A thread that returns at once. The handle of an ended thread stays signaled, so in the waits
  // for all below it is never what holds them up.
  HANDLE ended = CreateThread(
      nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(ended, 5000), WAIT_OBJECT_0);
  std::atomic<bool> release{false};
  std::atomic<bool> holding{false};
  // `held` needs an owner other than the main thread, whose own waits on it would otherwise
  // succeed by nesting.
  std::thread owner([&] {
    EXPECT_EQ(WaitForSingleObject(held, 0), WAIT_OBJECT_0);
    // Set after the mutex is taken; the main thread polls it so that its waits cannot get in
    // first.
    holding = true;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ReleaseMutex(held));
  });
  while (!holding.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const HANDLE any[] = {held, free_mutex};
  // `held` at index 0 is taken, so the wait is met by index 1 and returns WAIT_OBJECT_0 + 1. It
  // also takes `free_mutex`, hence the release.
  EXPECT_EQ(WaitForMultipleObjects(2, any, 0, 50), WAIT_OBJECT_0 + 1);
  EXPECT_TRUE(ReleaseMutex(free_mutex));

  // All at once: nothing is kept while one of them cannot be had.
  const HANDLE all[] = {free_mutex, ended, held};
  EXPECT_EQ(WaitForMultipleObjects(3, all, 1, 50), WAIT_TIMEOUT);
  // Checked from another thread, because here a `free_mutex` wrongly kept by the failed wait would
  // simply nest and go unnoticed.
  on_other_thread([&] {
    EXPECT_EQ(WaitForSingleObject(free_mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(free_mutex));
  });
  release = true;
  // The owner sees the flag at its next 5 ms poll and lets go, which completes the set. Success
  // takes both mutexes, so both are released below; the thread handle needs no release.
  EXPECT_EQ(WaitForMultipleObjects(3, all, 1, 5000), WAIT_OBJECT_0);
  owner.join();
  EXPECT_TRUE(ReleaseMutex(free_mutex));
  EXPECT_TRUE(ReleaseMutex(held));
  for (HANDLE handle : {held, free_mutex, ended}) CloseHandle(handle);
}

}  // namespace
