// Tests of the stream-shaped pipe calls: item counts, the empty-request and
// no-stream answers, the read failure report, peeking, waiting, and seek
// and tell on a file.
#include "files/pipes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/diag.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/tests/temp_root.h"

namespace {

// A pipe made by nt_pipe_create, both ends closed at the end.
struct PipePair {
  // INVALID_HANDLE_VALUE marks an end as closed or never opened.
  HANDLE ends[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
  PipePair() { EXPECT_EQ(nt_pipe_create(ends), 0); }
  ~PipePair() {
    close_read();
    close_write();
  }
  void close_read() { close_end(0); }
  void close_write() { close_end(1); }
  // Marks the end after closing it, so a test may close one early and the destructor will not
  // close the same handle twice.
  void close_end(int i) {
    if (ends[i] != INVALID_HANDLE_VALUE) CloseHandle(ends[i]);
    ends[i] = INVALID_HANDLE_VALUE;
  }
  HANDLE in() const { return ends[0]; }
  HANDLE out() const { return ends[1]; }
};

const HANDLE kNone = INVALID_HANDLE_VALUE;

TEST(NtPipe, CreateMakesInheritableEnds) {
  PipePair pipe;
  for (HANDLE end : pipe.ends) {
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(end, &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

TEST(NtPipe, CreateTellsTheHandlesWhenDebugging) {
  // The debug level is shared by the whole process, so it is saved here and put back after the
  // capture.
  const int32_t old_level = zel_get_debug_level();
  zel_set_debug_level(1);
  testing::internal::CaptureStdout();
  HANDLE ends[2];
  ASSERT_EQ(nt_pipe_create(ends), 0);
  // Output still buffered in stdout would be missing from the captured text.
  fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  zel_set_debug_level(old_level);
  char expected[64];
  snprintf(expected, sizeof expected, "Handles are %d and %d\n",
           static_cast<int>(reinterpret_cast<intptr_t>(ends[0])),
           static_cast<int>(reinterpret_cast<intptr_t>(ends[1])));
  EXPECT_EQ(printed, expected);
  CloseHandle(ends[0]);
  CloseHandle(ends[1]);
}

TEST(NtPipe, ReadAnswersWholeItems) {
  PipePair pipe;
  ASSERT_EQ(nt_pipe_write("0123456789", 1, 10, pipe.out()), 10);
  char buffer[16] = {};
  // The request is for 16 bytes but 10 are there, and 10 / 4 gives 2 whole items. The odd 2 bytes
  // are taken from the pipe too: they are in the buffer, and the next read starts at "abcdefgh".
  EXPECT_EQ(nt_pipe_read(buffer, 4, 4, pipe.in()), 2);  // 10 bytes are 2 items of 4
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  ASSERT_EQ(nt_pipe_write("abcdefgh", 4, 2, pipe.out()), 2);
  int32_t bytes = -5;
  // The request is for 2 * 8 = 16 bytes and 8 arrive. The answer is 8, not the 4 items that the
  // division in nt_pipe_read would give.
  EXPECT_EQ(nt_pipe_read_1(buffer, 2, 8, pipe.in(), &bytes), 8);
  EXPECT_EQ(bytes, 8);
  EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
  ASSERT_EQ(nt_pipe_write_1("xyz", 1, 3, pipe.out(), &bytes), 3);
  EXPECT_EQ(bytes, 3);
}

TEST(NtPipe, EmptyRequestsAndNoStream) {
  PipePair pipe;
  char buffer[8] = {};
  int32_t bytes = 9;
  struct Case {
    const char* what;
    int got;
    int expected;
  };
  // All the calls run in order while the array is built, before the first check. None of them may
  // put a byte into the pipe, or the peek at the end would not answer 0. An empty write answers -1
  // from nt_pipe_write but 0 from nt_pipe_write_1.
  const Case cases[] = {
      {"read size 0", nt_pipe_read(buffer, 0, 4, pipe.in()), 0},
      {"read count 0", nt_pipe_read(buffer, 1, 0, pipe.in()), 0},
      {"read_1 count 0", nt_pipe_read_1(buffer, 1, 0, pipe.in(), &bytes), 0},
      {"write count 0", nt_pipe_write("a", 1, 0, pipe.out()), -1},
      {"write size 0", nt_pipe_write("a", 0, 1, pipe.out()), -1},
      {"write_1 count 0", nt_pipe_write_1("a", 1, 0, pipe.out(), &bytes), 0},
      {"read no stream", nt_pipe_read(buffer, 1, 4, kNone), -1},
      {"read_1 no stream", nt_pipe_read_1(buffer, 1, 4, kNone, &bytes), -1},
      {"write no stream", nt_pipe_write("a", 1, 1, kNone), -1},
      {"write_1 no stream", nt_pipe_write_1("a", 1, 1, kNone, &bytes), -1},
      {"read NULL buffer", nt_pipe_read(nullptr, 1, 4, pipe.in()), -1},
      {"read_1 NULL buffer", nt_pipe_read_1(nullptr, 1, 4, pipe.in(), &bytes), -1},
      {"write NULL data", nt_pipe_write(nullptr, 1, 1, pipe.out()), -1},
      {"write_1 NULL data", nt_pipe_write_1(nullptr, 1, 1, pipe.out(), &bytes), -1},
      {"flush no stream", nt_pipe_flush(kNone), 0},
      {"flush pipe", nt_pipe_flush(pipe.out()), 0},
      {"seek no stream", nt_pipe_seek(kNone, 0, 0), -1},
      {"tell no stream", static_cast<int>(nt_pipe_tell(kNone)), -1},
      {"tell pipe", static_cast<int>(nt_pipe_tell(pipe.in())), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_EQ(bytes, 0);  // every _1 call clears the count first
  // The table's cast to int would hide a wrong value: where long has 64 bits, a low word of all
  // ones is 4294967295, which also becomes -1 as an int.
  EXPECT_EQ(nt_pipe_tell(pipe.in()), -1L);  // not a low word of all ones
  EXPECT_EQ(nt_pipe_peek(pipe.in()), 0);  // nothing was written
}

TEST(NtPipe, FailedReadIsReported) {
  PipePair pipe;
  // With no writer and no data left, a read fails at once with Windows error 109,
  // ERROR_BROKEN_PIPE, instead of waiting.
  pipe.close_write();
  char buffer[8];
  int32_t bytes = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(nt_pipe_read_1(buffer, 1, sizeof buffer, pipe.in(), &bytes), -1);
  // The message carries no newline at its end, and the comparison is exact.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error in nt_pipe_read_1, returned 109");
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(nt_pipe_read(buffer, 1, sizeof buffer, pipe.in()), -1);
}

TEST(NtPipe, WriteToAPipeWithoutReaderFails) {
  PipePair pipe;
  pipe.close_read();
  int32_t bytes = 0;
  EXPECT_EQ(nt_pipe_write("abc", 1, 3, pipe.out()), -1);
  EXPECT_EQ(nt_pipe_write_1("abc", 1, 3, pipe.out(), &bytes), -1);
}

TEST(NtPipe, PeekAndWait) {
  PipePair pipe;
  EXPECT_EQ(nt_pipe_peek(pipe.in()), 0);
  // An empty pipe with its writer still open makes the wait run out and answer 0.
  EXPECT_EQ(nt_wait_handle(pipe.in(), 20), 0);
  ASSERT_EQ(nt_pipe_write("q", 1, 1, pipe.out()), 1);
  EXPECT_EQ(nt_pipe_peek(pipe.in()), 1);
  EXPECT_EQ(nt_pipe_peek(pipe.in()), 1);  // looking takes nothing
  // Like the peek, the wait leaves the byte in place; the read below still gets it.
  EXPECT_EQ(nt_wait_handle(pipe.in(), 20), 1);
  char c = 0;
  ASSERT_EQ(nt_pipe_read(&c, 1, 1, pipe.in()), 1);
  EXPECT_EQ(c, 'q');
  EXPECT_EQ(nt_pipe_peek(pipe.in()), 0);
  pipe.close_write();
  // A peek of 0 thus means either an empty pipe or a failed look, so it cannot be used to detect
  // that the writer has gone.
  EXPECT_EQ(nt_pipe_peek(pipe.in()), 0);  // the look fails: no writer left
  EXPECT_EQ(nt_pipe_peek(kNone), 0);
  EXPECT_EQ(nt_wait_handle(kNone, 0), 0);
}

TEST(NtPipe, SeekAndTellOnAFile) {
  TempPlatformRoot root;
  HANDLE file = CreateFileA("C:\\seek.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_EQ(nt_pipe_write("0123456789", 1, 10, file), 10);
  EXPECT_EQ(nt_pipe_tell(file), 10);
  struct Case {
    long offset;
    int origin;
    long position;
  };
  // The cases build on each other, so their order matters. From the start, 3 gives 3; from the
  // current position, 3 + 2 = 5; from the end, 10 - 4 = 6. The unknown origin 3 and the move to 6
  // - 100, before the start, both leave the position at 6.
  const Case cases[] = {{3, 0, 3}, {2, 1, 5}, {-4, 2, 6}, {1, 3, 6}, {-100, 1, 6}};
  for (const Case& c : cases) {
    // The answer is 0 even for the two seeks that move nothing, so only nt_pipe_tell shows where
    // the file stands.
    EXPECT_EQ(nt_pipe_seek(file, c.offset, c.origin), 0) << c.offset << " " << c.origin;
    EXPECT_EQ(nt_pipe_tell(file), c.position) << c.offset << " " << c.origin;
  }
  char buffer[4] = {};
  // Reading goes on from position 6, where 2 items of 2 bytes are exactly the last four digits.
  EXPECT_EQ(nt_pipe_read(buffer, 2, 2, file), 2);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  CloseHandle(file);
}

}  // namespace
