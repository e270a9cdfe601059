// Tests of ZelSubproc records: threads started and ended, processes waited
// for and killed, opening running processes, and the operations that end
// the program here.
#include "files/subproc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "files/fatal.h"
#include "foundation/diag.h"
#include "foundation/tests/death_support.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// A process record for the test child run with `arguments`.
ZelSubproc* start_child(const std::vector<std::string>& arguments) {
  // The null application name in CreateProcessA makes the first token of this line the program, so
  // ZEL_TEST_CHILD has to be appended before the arguments. Each piece is quoted on its own, which
  // keeps an argument with blanks in one piece.
  std::string line;
  win_append_quoted_argument(&line, ZEL_TEST_CHILD);
  for (const std::string& argument : arguments) win_append_quoted_argument(&line, argument.c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // On failure the test is marked failed and null is returned, so callers that use the record's
  // fields check it with ASSERT_NE first.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &startup, &info)) {
    ADD_FAILURE() << "cannot start the child";
    return nullptr;
  }
  // The thread handle is not needed for waiting or killing. Closing it leaves the child running;
  // the process handle goes into the record.
  CloseHandle(info.hThread);
  return zel_subproc_new(ZEL_SUBPROC_PROCESS, static_cast<int32_t>(info.dwProcessId), info.hProcess);
}

// Written by the started thread and read by the test, hence atomic.
std::atomic<int> g_ran{0};

// The int behind `argument` is a local of the test, so the test has to wait for the thread before
// that local goes out of scope.
void count_run(void* argument) { g_ran += *static_cast<int*>(argument); }
void exit_with_argument(void* argument) { zel_thread_exit(*static_cast<int32_t*>(argument)); }
// Blocks until a byte arrives or the write end is closed. The test does neither while the thread
// runs, so only a kill ends it.
void read_pipe(void* argument) {
  char c;
  DWORD got = 0;
  ReadFile(static_cast<HANDLE>(argument), &c, 1, &got, nullptr);
}

// Waits for a record just killed: it ended with -1 and runs no more; then
// it is freed.
void expect_killed(ZelSubproc** rec) {
  // Starts at a value other than -1, so the -1 below has to come from the wait.
  int32_t code = 0;
  EXPECT_EQ(zel_wait_for_subproc(1, rec, &code), 0);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(zel_subproc_running(*rec), 0);
  zel_subproc_free(rec);
}

TEST(Subproc, PidOfNullIsTheCurrentProcess) {
  EXPECT_EQ(zel_subproc_pid(nullptr), zel_getpid());
  EXPECT_EQ(zel_getpid(), static_cast<int32_t>(GetCurrentProcessId()));
  // The id is made up and the handle null: the pid query answers the stored id without needing a
  // live thread.
  ZelSubproc* rec = zel_subproc_new(ZEL_SUBPROC_THREAD, 1234, nullptr);
  EXPECT_EQ(zel_subproc_pid(rec), 1234);
  zel_subproc_free(&rec);
  EXPECT_EQ(rec, nullptr);
}

TEST(Subproc, ThreadsRunAndEnd) {
  g_ran = 0;
  int add = 3;
  ZelSubproc* counting = zel_subproc_start(ZEL_SUBPROC_THREAD, count_run, &add);
  ASSERT_NE(counting, nullptr);
  EXPECT_EQ(counting->kind, ZEL_SUBPROC_THREAD);
  EXPECT_NE(counting->id, 0);
  // 99 shows that the wait stores a code: a thread whose function simply returns ends with 0.
  int32_t code = 99;
  EXPECT_EQ(zel_wait_for_subproc(1, &counting, &code), 0);
  EXPECT_EQ(code, 0);
  // Read after the wait, so the thread's addition is done: 0 + 3 = 3.
  EXPECT_EQ(g_ran, 3);
  EXPECT_EQ(zel_subproc_running(counting), 0);

  int32_t wanted = 17;
  ZelSubproc* exiting = zel_subproc_start(ZEL_SUBPROC_THREAD, exit_with_argument, &wanted);
  ASSERT_NE(exiting, nullptr);
  EXPECT_EQ(zel_wait_for_subproc(1, &exiting, &code), 0);
  EXPECT_EQ(code, 17);
  zel_subproc_free(&counting);
  zel_subproc_free(&exiting);
}

// The pipe ends are closed only after the killed thread has been waited for. Closing the write end
// sooner would let ReadFile return, and the thread could end by itself instead of by the kill.
TEST(Subproc, KillABlockedThread) {
  HANDLE read_end, write_end;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  ZelSubproc* thread = zel_subproc_start(ZEL_SUBPROC_THREAD, read_pipe, read_end);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(zel_subproc_active(thread), 1);
  EXPECT_NE(zel_kill_subproc(thread), 0);
  expect_killed(&thread);
  CloseHandle(read_end);
  CloseHandle(write_end);
}

// Ending a process through zel_terminate_subproc gives the same code, -1, as zel_kill_subproc
// gives for a thread.
TEST(Subproc, KillAProcess) {
  ZelSubproc* child = start_child({"sleep", "10000"});
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(zel_subproc_running(child), 1);
  EXPECT_NE(zel_terminate_subproc(child), 0);
  expect_killed(&child);
}

// Zero is the answer for nothing killed; the other tests expect a nonzero answer from a successful
// kill.
TEST(Subproc, KillOfAnotherKindAnswersZero) {
  ZelSubproc* odd = zel_subproc_new(3, 1, nullptr);
  EXPECT_EQ(zel_kill_subproc(odd), 0);
  EXPECT_EQ(zel_kill_subproc(nullptr), 0);
  zel_subproc_free(&odd);
}

// Index 0 sleeps through the whole test, while indexes 1 and 2 exit with 4 and 5. An ended process
// stays signalled, so the same records can be waited for again and again.
TEST(Subproc, WaitAnswersTheLowestEndedIndex) {
  ZelSubproc* records[3] = {start_child({"sleep", "10000"}), start_child({"exit", "4"}),
                            start_child({"exit", "5"})};
  int32_t code = 0;
  EXPECT_GE(zel_wait_for_subproc(3, records, &code), 1);  // one of the two quick ones
  // Which quick child ends first is a race. Waiting for each of them alone removes it, so the
  // answers below are fixed.
  zel_wait_for_subproc(1, &records[1], &code);
  zel_wait_for_subproc(1, &records[2], &code);
  // Both quick ones have ended: the lower index is answered.
  EXPECT_EQ(zel_wait_for_subproc(2, &records[1], &code), 0);
  // Index 0 counts from the pointer passed, so here it means records[1], whose child exits with 4.
  // The next wait passes the whole array and gets 1 for the same child.
  EXPECT_EQ(code, 4);
  EXPECT_EQ(zel_wait_for_subproc(3, records, &code), 1);
  EXPECT_EQ(code, 4);
  // The sleeper has to be killed before its record is freed, since freeing does not end the
  // process.
  zel_kill_subproc(records[0]);
  for (ZelSubproc*& rec : records) zel_subproc_free(&rec);
}

// Two different refusals: 1001 and -1 are turned down as a count, while 65 is one more than the 64
// handles WaitForMultipleObjects accepts, and 0 is too few for it.
TEST(Subproc, WaitRefusesCountsItCannotWaitFor) {
  // Errors have to be printed for the message to reach the captured stderr; printing is switched
  // off again after the loop.
  zel_set_error_print(1);
  struct Case {
    int count;
    const char* message;
  };
  const Case cases[] = {
      {1001, "too many processes."},
      {-1, "too many processes."},
      {65, "WaitForMultipleObjects () failed."},
      {0, "WaitForMultipleObjects () failed."},
  };
  // As long as the largest count, so that 1001 stays inside the array. Every slot gets the same
  // child, which is why one kill and one free are enough at the end.
  std::vector<ZelSubproc*> records(1001, nullptr);
  ZelSubproc* child = start_child({"sleep", "10000"});
  for (ZelSubproc*& rec : records) rec = child;  // a child that would not end in time
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    // 55 shows that a refused wait leaves the caller's code untouched.
    int32_t code = 55;
    EXPECT_EQ(zel_wait_for_subproc(c.count, records.data(), &code), -1) << c.count;
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("zel_wait_for_subproc"), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    EXPECT_EQ(code, 55);
  }
  zel_set_error_print(0);
  zel_kill_subproc(child);
  zel_subproc_free(&child);
}

TEST(Subproc, OpenAndAlive) {
  EXPECT_EQ(zel_process_alive(zel_getpid()), 1);
  EXPECT_EQ(zel_process_alive(0x7ffffff0), 0);
  EXPECT_EQ(zel_subproc_open(0x7ffffff0), nullptr);
  ZelSubproc* child = start_child({"sleep", "10000"});
  ASSERT_NE(child, nullptr);
  // Copied because freeing `child` sets the pointer to null, and the pid is needed afterwards.
  const int32_t pid = child->id;
  ZelSubproc* opened = zel_subproc_open(pid);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->kind, ZEL_SUBPROC_PROCESS);
  EXPECT_EQ(opened->id, pid);
  zel_subproc_free(&child);  // freeing a record leaves its process running
  EXPECT_EQ(zel_process_alive(pid), 1);
  // The second record still controls the process after the first one is gone.
  EXPECT_NE(zel_kill_subproc(opened), 0);
  int32_t code = 0;
  EXPECT_EQ(zel_wait_for_subproc(1, &opened, &code), 0);
  zel_subproc_free(&opened);
  EXPECT_EQ(zel_subproc_noop(), 0);
}

TEST(SubprocDeathTest, OperationsNotAvailableHereEndTheProgram) {
  // In this style the test program is started again for each death statement, so each one runs in
  // a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  expect_fatal("", [] { zel_subproc_start(ZEL_SUBPROC_PROCESS, count_run, nullptr); });
  expect_fatal("", [] { zel_wait_for_wakeup(); });
  expect_fatal("", [] { zel_send_wakeup(nullptr, 1); });
  expect_fatal("", [] {
    // Built by hand around a made-up handle value: asking whether such a record runs ends the
    // program instead of giving an answer.
    ZelSubproc bogus = {ZEL_SUBPROC_PROCESS, 1, reinterpret_cast<HANDLE>(uintptr_t{0x7ffff0})};
    zel_subproc_running(&bogus);
  });
}

}  // namespace
