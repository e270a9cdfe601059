// Tests of the typed channels over pipe pairs and of the name-service
// requests that carry a child's pipe handles through the environment.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "files/typedchan.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/tests/debug_level.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// Keeps the child variable of the name service as it was.
class ChildVariable {
 public:
  // Each test that declares one starts with no registration, whatever environment the test process
  // was started with.
  ChildVariable() {
    const char* value = win_getenv(NSVC_CHILD_VARIABLE);
    // An unset variable and an empty one both leave saved_ empty, so had_ is what tells the
    // destructor which of the two to restore.
    had_ = value != nullptr;
    // The value is copied before the variable is removed, so the saved text does not depend on the
    // pointer that win_getenv returned.
    if (had_) saved_ = value;
    SetEnvironmentVariableA(NSVC_CHILD_VARIABLE, nullptr);
  }
  ~ChildVariable() {
    // A null value makes SetEnvironmentVariableA delete the variable, which is not the same as
    // leaving it there with an empty text.
    SetEnvironmentVariableA(NSVC_CHILD_VARIABLE, had_ ? saved_.c_str() : nullptr);
  }
  // A copy would restore the variable a second time, at the end of its own scope, and could undo
  // what a test had set in between.
  ChildVariable(const ChildVariable&) = delete;
  ChildVariable& operator=(const ChildVariable&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

// A pair split into its two sides; whatever is still open is closed at the end.
struct Pair {
  NtPipePair* pair = nullptr;
  // The two sides also record what is left to close. The destructor closes a handle only while the
  // side it belongs to still names it, so a test that hands handles to a channel, or closes them
  // itself, must clear them here.
  NtChannelSide parent = {};
  NtChannelSide child = {};

  Pair() {
    const int32_t kind = NT_CHAN_KIND_PIPE;
    // Starting from -1 shows that the call fills in the code on success too.
    NtChannelStatus status = {-1, -1};
    pair = nt_chan_pair_create(&kind, &status);
    // GoogleTest's fatal assertions cannot be used in a constructor, so a failure is only recorded
    // here; tests that need the pair check pair.pair with ASSERT_NE.
    EXPECT_NE(pair, nullptr);
    EXPECT_EQ(status.code, NT_CHAN_NO_ERROR);
    if (pair != nullptr) {
      EXPECT_EQ(nt_chan_pair_split(pair, &parent, &child, &status), 0);
    }
  }
  ~Pair() {
    if (pair == nullptr) return;
    // The loop runs over the pair's own four handles and compares each with the parent's ends
    // (pipe1_write, pipe2_read) and the child's ends (pipe1_read, pipe2_write). Every side record
    // names all four handles, so closing whatever the records name would close each handle twice.
    for (HANDLE handle :
         {pair->pipe1_read, pair->pipe1_write, pair->pipe2_read, pair->pipe2_write}) {
      if (handle == parent.pipe1_write || handle == parent.pipe2_read ||
          handle == child.pipe1_read || handle == child.pipe2_write) {
        CloseHandle(handle);
      }
    }
    NtChannelStatus status;
    // The record goes last, because the loop above still reads the handles from it.
    nt_chan_pair_free(&pair, 0, nullptr, &status);
  }
  // Two copies would close the same handles and free the same record.
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
};

// A pair whose two sides are open as channels both ways; the channels own
// the handles from then on, and are closed at the end.
struct OpenChannels {
  // As a member it is built before the constructor body opens the channels, and destroyed after
  // the destructor body has closed them.
  Pair pair;
  NtPipeChannel* parent = nullptr;
  NtPipeChannel* child = nullptr;

  OpenChannels() {
    // Both channels stay null in this case, which the tests catch with their own ASSERT_NE checks.
    if (pair.pair == nullptr) return;
    NtChannelStatus status;
    parent = nt_chan_open(&pair.parent, 0, 0, NT_CHAN_MODE_BOTH, &status);
    child = nt_chan_open(&pair.child, 0, 0, NT_CHAN_MODE_BOTH, &status);
    // The side is cleared only when its open succeeded. After a failed open the handles still
    // belong to the side, and ~Pair closes them.
    if (parent != nullptr) pair.parent = NtChannelSide{};
    if (child != nullptr) pair.child = NtChannelSide{};
  }
  ~OpenChannels() {
    NtChannelStatus status;
    // The handles are closed through the channels here; ~Pair runs afterwards and finds the sides
    // cleared, so nothing is closed twice.
    if (parent != nullptr) nt_chan_close(&parent, 0, &status);
    if (child != nullptr) nt_chan_close(&child, 0, &status);
  }
  OpenChannels(const OpenChannels&) = delete;
  OpenChannels& operator=(const OpenChannels&) = delete;
};

// Makes a single read of at most size bytes and returns what arrived, without waiting for the full
// size. With "down" in the pipe and a size of 16, count becomes 4 and the text is cut to those 4
// characters.
std::string read_text(NtPipeChannel* channel, int32_t size) {
  std::string text(static_cast<size_t>(size), '\0');
  int32_t count = 0;
  NtChannelStatus status;
  EXPECT_EQ(nt_chan_read(channel, text.data(), size, &count, &status), NT_CHAN_NO_ERROR);
  // A failed read sets count to -1; cast to size_t that would be a huge length, so anything not
  // above zero gives an empty text.
  text.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return text;
}

// Expects the whole text to go out in one call, so a partial write counts as a failure and is not
// continued.
void write_text(NtPipeChannel* channel, const std::string& text) {
  int32_t count = 0;
  NtChannelStatus status;
  EXPECT_EQ(nt_chan_write(channel, text.data(), static_cast<int32_t>(text.size()), &count, &status),
            NT_CHAN_NO_ERROR);
  EXPECT_EQ(count, static_cast<int32_t>(text.size()));
}

// Only kind 0 can be made. Kinds 1, 3 and 6 are known but not implemented, while 7 and -1 lie just
// outside the known range and are invalid.
TEST(TypedChannel, PairCreationByKind) {
  struct Case {
    int32_t kind;
    int32_t code;
  };
  const Case cases[] = {{0, NT_CHAN_NO_ERROR},         {1, NT_CHAN_NOT_IMPLEMENTED},
                        {3, NT_CHAN_NOT_IMPLEMENTED},  {6, NT_CHAN_NOT_IMPLEMENTED},
                        {7, NT_CHAN_INVALID_ARGUMENT}, {-1, NT_CHAN_INVALID_ARGUMENT}};
  for (const Case& c : cases) {
    // Set afresh for each kind, so that a code left over from the case before cannot satisfy the
    // check.
    NtChannelStatus status = {-1, -1};
    NtPipePair* pair = nt_chan_pair_create(&c.kind, &status);
    EXPECT_EQ(status.code, c.code) << c.kind;
    // The pointer and the code must agree: a pair is returned exactly when the code is
    // NT_CHAN_NO_ERROR.
    EXPECT_EQ(pair != nullptr, c.code == NT_CHAN_NO_ERROR) << c.kind;
    if (pair == nullptr) continue;
    EXPECT_EQ(pair->kind, 0);
    // Both pipes are made for a child to inherit.
    for (HANDLE handle :
         {pair->pipe1_read, pair->pipe1_write, pair->pipe2_read, pair->pipe2_write}) {
      DWORD flags = 0;
      EXPECT_TRUE(GetHandleInformation(handle, &flags));
      EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
      // No Pair object looks after this record, so the handles are closed by hand while the record
      // still names them.
      CloseHandle(handle);
    }
    // A value other than zero shows that the free call really writes the 0 expected below.
    int32_t word = 7;
    EXPECT_EQ(nt_chan_pair_free(&pair, 0, &word, &status), NT_CHAN_NO_ERROR);
    EXPECT_EQ(pair, nullptr);
    EXPECT_EQ(word, 0);
  }
  NtChannelStatus status = {-1, -1};
  // A missing kind is reported through the status like a bad one; the pointer is not followed.
  EXPECT_EQ(nt_chan_pair_create(nullptr, &status), nullptr);
  EXPECT_EQ(status.code, NT_CHAN_INVALID_ARGUMENT);
}

// Every operation answers "not implemented" for the other known kinds and
// "invalid" for unknown kinds and missing records.
TEST(TypedChannel, OtherKindsAndMissingRecords) {
  struct Case {
    int32_t kind;
    int32_t code;
  };
  const Case cases[] = {
      {2, NT_CHAN_NOT_IMPLEMENTED}, {5, NT_CHAN_NOT_IMPLEMENTED}, {9, NT_CHAN_INVALID_ARGUMENT}};
  for (const Case& c : cases) {
    NtChannelStatus status = {-1, -1};
    // Null handles are enough, since the expected code depends on the kind alone.
    NtChannelSide side = {c.kind, NT_CHAN_SIDE_PARENT, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(nt_chan_open(&side, 0, 0, NT_CHAN_MODE_BOTH, &status), nullptr);
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(nt_chan_side_close(&side, &status), c.code);
    EXPECT_EQ(nt_chan_side_private(&side, &status), c.code);
    // This record lives on the stack, so the close further down must refuse it by its kind before
    // it tries to release anything.
    NtPipeChannel channel = {c.kind, 0, NT_CHAN_MODE_BOTH, nullptr, nullptr};
    char byte = 0;
    // The 5 must be overwritten: a refused read reports -1 bytes, which cannot be taken for an
    // empty read.
    int32_t count = 5;
    EXPECT_EQ(nt_chan_read(&channel, &byte, 1, &count, &status), c.code);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(nt_chan_write(&channel, &byte, 1, &count, &status), c.code);
    // Peek returns 0 both for an empty pipe and for a refusal; only the status code tells the two
    // apart.
    EXPECT_EQ(nt_chan_peek(&channel, &status), 0);
    EXPECT_EQ(status.code, c.code);
    NtPipeChannel* pointer = &channel;
    EXPECT_EQ(nt_chan_close(&pointer, 0, &status), c.code);
    // A refused close leaves the caller's pointer alone, whereas a successful one sets it to null.
    EXPECT_EQ(pointer, &channel);
    NtPipePair pair = {c.kind, nullptr, nullptr, nullptr, nullptr};
    NtChannelSide parent;
    NtChannelSide child;
    EXPECT_EQ(nt_chan_pair_split(&pair, &parent, &child, &status), c.code);
  }
  NtChannelStatus status = {-1, -1};
  EXPECT_EQ(nt_chan_open(nullptr, 0, 0, 0, &status), nullptr);
  EXPECT_EQ(status.code, NT_CHAN_INVALID_ARGUMENT);
  EXPECT_EQ(nt_chan_side_close(nullptr, &status), NT_CHAN_INVALID_ARGUMENT);
  EXPECT_EQ(nt_chan_close(nullptr, 0, &status), NT_CHAN_INVALID_ARGUMENT);
  EXPECT_EQ(nt_chan_pair_free(nullptr, 0, nullptr, &status), NT_CHAN_INVALID_ARGUMENT);
  EXPECT_EQ(nt_chan_pair_split(nullptr, nullptr, nullptr, &status), NT_CHAN_INVALID_ARGUMENT);
  Pair pair;
  // The pair itself is valid here, so the refusal comes from the missing child record alone.
  EXPECT_EQ(nt_chan_pair_split(pair.pair, &pair.parent, nullptr, &status),
            NT_CHAN_INVALID_ARGUMENT);
}

// Both side records receive all four handles. What differs is the side field, and that field
// decides which two ends an open, a close or a duplication works on.
TEST(TypedChannel, SplitGivesEachSideItsEnds) {
  Pair pair;
  ASSERT_NE(pair.pair, nullptr);
  for (const NtChannelSide* side : {&pair.parent, &pair.child}) {
    EXPECT_EQ(side->kind, 0);
    EXPECT_EQ(side->pipe1_read, pair.pair->pipe1_read);
    EXPECT_EQ(side->pipe1_write, pair.pair->pipe1_write);
    EXPECT_EQ(side->pipe2_read, pair.pair->pipe2_read);
    EXPECT_EQ(side->pipe2_write, pair.pair->pipe2_write);
  }
  EXPECT_EQ(pair.parent.side, NT_CHAN_SIDE_PARENT);
  EXPECT_EQ(pair.child.side, NT_CHAN_SIDE_CHILD);
}

// Pipe 1 carries the parent's writes to the child, pipe 2 the way back.
TEST(TypedChannel, BothWaysThroughOpenChannels) {
  Pair pair;
  ASSERT_NE(pair.pair, nullptr);
  NtChannelStatus status;
  // The parent is opened with option 1 and the child with option 0, both of them accepted values,
  // and the option must turn up in the channel record.
  NtPipeChannel* parent = nt_chan_open(&pair.parent, 1, 0, NT_CHAN_MODE_BOTH, &status);
  NtPipeChannel* child = nt_chan_open(&pair.child, 0, 0, NT_CHAN_MODE_BOTH, &status);
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(parent->option, 1);
  EXPECT_EQ(parent->mode, NT_CHAN_MODE_BOTH);
  // The ends cross over: the parent's write_handle and the child's read_handle belong to pipe 1,
  // the child's write_handle and the parent's read_handle to pipe 2.
  EXPECT_EQ(parent->read_handle, pair.pair->pipe2_read);
  EXPECT_EQ(parent->write_handle, pair.pair->pipe1_write);
  EXPECT_EQ(child->read_handle, pair.pair->pipe1_read);
  EXPECT_EQ(child->write_handle, pair.pair->pipe2_write);

  // On an empty pipe peek gives 0 together with NT_CHAN_NO_ERROR, so it neither waits nor fails.
  EXPECT_EQ(nt_chan_peek(child, &status), 0);
  EXPECT_EQ(status.code, NT_CHAN_NO_ERROR);
  write_text(parent, "down");
  EXPECT_EQ(nt_chan_peek(child, &status), 1);
  // The read asks for 16 bytes and must return with the 4 that are there; waiting for a full
  // buffer would hang the test.
  EXPECT_EQ(read_text(child, 16), "down");
  write_text(child, "up");
  EXPECT_EQ(read_text(parent, 16), "up");

  // The channels own their handles now.
  pair.parent = pair.child = NtChannelSide{};
  // The refused close leaves the channel open and the pointer set, which is why the next call can
  // still close it.
  EXPECT_EQ(nt_chan_close(&parent, 1, &status), NT_CHAN_NOT_IMPLEMENTED);
  EXPECT_EQ(nt_chan_close(&parent, 0, &status), NT_CHAN_NO_ERROR);
  EXPECT_EQ(parent, nullptr);
  EXPECT_EQ(nt_chan_close(&child, 0, &status), NT_CHAN_NO_ERROR);
}

// A read-only end closes the side's writing end; the partner then sees the
// pipe broken, and the channel refuses writes.
TEST(TypedChannel, ReadModeClosesTheWritingEnd) {
  Pair pair;
  ASSERT_NE(pair.pair, nullptr);
  NtChannelStatus status;
  NtPipeChannel* child = nt_chan_open(&pair.child, 0, 0, NT_CHAN_MODE_READ, &status);
  ASSERT_NE(child, nullptr);
  // The open also clears the closed handle in the side record, so ~Pair does not close it again.
  EXPECT_EQ(pair.child.pipe2_write, nullptr);
  EXPECT_EQ(child->write_handle, nullptr);
  EXPECT_EQ(child->read_handle, pair.pair->pipe1_read);
  char byte = 'x';
  int32_t count = 0;
  // The channel has no write handle in this mode, so the refusal is an invalid argument and not an
  // error from the system.
  EXPECT_EQ(nt_chan_write(child, &byte, 1, &count, &status), NT_CHAN_INVALID_ARGUMENT);
  EXPECT_EQ(count, -1);

  NtPipeChannel* parent = nt_chan_open(&pair.parent, 0, 0, NT_CHAN_MODE_READ, &status);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(pair.parent.pipe1_write, nullptr);
  // The child's read-mode open closed the one writing handle of pipe 2. With no writer left,
  // Windows fails the read with ERROR_BROKEN_PIPE instead of waiting for data.
  EXPECT_EQ(nt_chan_read(parent, &byte, 1, &count, &status), NT_CHAN_SYSTEM_ERROR);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(status.system_error, static_cast<int32_t>(ERROR_BROKEN_PIPE));
  EXPECT_EQ(nt_chan_status_error(&status), static_cast<int32_t>(ERROR_BROKEN_PIPE));

  // The same side is opened a second time, now for writing. Its pipe1_read still names the handle
  // that the child channel reads from, and this open closes it.
  NtPipeChannel* writer = nt_chan_open(&pair.child, 0, 0, NT_CHAN_MODE_WRITE, &status);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->read_handle, nullptr);
  EXPECT_EQ(pair.child.pipe1_read, nullptr);  // closed: the read channel's handle too
  // Peeking needs a read handle, so a write-only channel gives 0 with an invalid argument, unlike
  // the 0 for an empty pipe.
  EXPECT_EQ(nt_chan_peek(writer, &status), 0);
  EXPECT_EQ(status.code, NT_CHAN_INVALID_ARGUMENT);
  rlsmem_and_null(&writer);
  // The write-mode open above already closed this handle. Without the null, nt_chan_close would be
  // given a closed handle, whose value the system may have reused.
  child->read_handle = nullptr;
  nt_chan_close(&child, 0, &status);
  nt_chan_close(&parent, 0, &status);
  // The parent side still names pipe2_read, which closing the parent channel has just closed;
  // clearing the records keeps ~Pair from closing it again.
  pair.parent = pair.child = NtChannelSide{};
}

// Each case spoils one argument of a call that would otherwise work. Options 2 and -1 lie on both
// sides of the accepted 0 and 1; flag 1 is known but not implemented, while flag 2 is invalid.
TEST(TypedChannel, OpenArguments) {
  struct Case {
    int32_t option, flag, mode, side;
    int32_t code;
  };
  const Case cases[] = {
      {2, 0, 0, 0, NT_CHAN_INVALID_ARGUMENT}, {-1, 0, 0, 0, NT_CHAN_INVALID_ARGUMENT},
      {0, 1, 0, 0, NT_CHAN_NOT_IMPLEMENTED},  {0, 2, 0, 0, NT_CHAN_INVALID_ARGUMENT},
      {0, 0, 3, 0, NT_CHAN_INVALID_ARGUMENT}, {0, 0, -1, 0, NT_CHAN_INVALID_ARGUMENT},
      {0, 0, 0, 2, NT_CHAN_INVALID_ARGUMENT},
  };
  Pair pair;
  ASSERT_NE(pair.pair, nullptr);
  for (const Case& c : cases) {
    // The test works on a copy, so pair.parent keeps the original handles for the comparison below
    // and for ~Pair.
    NtChannelSide side = pair.parent;
    side.side = c.side;
    NtChannelStatus status = {-1, -1};
    EXPECT_EQ(nt_chan_open(&side, c.option, c.flag, c.mode, &status), nullptr);
    EXPECT_EQ(status.code, c.code) << c.option << " " << c.flag << " " << c.mode;
    // Nothing was closed.
    EXPECT_EQ(side.pipe1_write, pair.parent.pipe1_write);
    EXPECT_EQ(side.pipe2_read, pair.parent.pipe2_read);
  }
}

// Making a side private replaces its own two ends with duplicates that a child process does not
// inherit. A child that inherited the parent's pipe1_write would hold the writing end of pipe 1
// itself and would never see that pipe break.
TEST(TypedChannel, SideCloseAndPrivateHandles) {
  Pair pair;
  ASSERT_NE(pair.pair, nullptr);
  NtChannelStatus status;
  // The old values are kept because nt_chan_side_private writes the new handles into the same
  // record.
  const HANDLE read_before = pair.parent.pipe2_read;
  const HANDLE write_before = pair.parent.pipe1_write;
  ASSERT_EQ(nt_chan_side_private(&pair.parent, &status), NT_CHAN_NO_ERROR);
  EXPECT_NE(pair.parent.pipe2_read, read_before);
  EXPECT_NE(pair.parent.pipe1_write, write_before);
  // The child's ends stay as they were.
  EXPECT_EQ(pair.parent.pipe1_read, pair.pair->pipe1_read);
  EXPECT_EQ(pair.parent.pipe2_write, pair.pair->pipe2_write);
  for (HANDLE handle : {pair.parent.pipe2_read, pair.parent.pipe1_write}) {
    // The inherit bit is set beforehand, so the check below passes only if GetHandleInformation
    // really reports it as clear.
    DWORD flags = HANDLE_FLAG_INHERIT;
    EXPECT_TRUE(GetHandleInformation(handle, &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
  }
  // The duplicates are the same pipes.
  NtPipeChannel* parent = nt_chan_open(&pair.parent, 0, 0, NT_CHAN_MODE_BOTH, &status);
  NtPipeChannel* child = nt_chan_open(&pair.child, 0, 0, NT_CHAN_MODE_BOTH, &status);
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(child, nullptr);
  // A message sent through the duplicated write end arrives at the child's original read end, so
  // both refer to the same pipe.
  write_text(parent, "private");
  EXPECT_EQ(read_text(child, 16), "private");
  rlsmem_and_null(&child);  // the side record still names its handles

  EXPECT_EQ(nt_chan_side_close(&pair.child, &status), NT_CHAN_NO_ERROR);
  EXPECT_EQ(pair.child.pipe1_read, nullptr);
  EXPECT_EQ(pair.child.pipe2_write, nullptr);
  EXPECT_NE(pair.child.pipe1_write, nullptr);  // not the child's own
  int32_t count = 0;
  char byte;
  // Closing the child's side removed the last writer of pipe 2, so this read fails at once; with a
  // writer still open it would wait.
  EXPECT_EQ(nt_chan_read(parent, &byte, 1, &count, &status), NT_CHAN_SYSTEM_ERROR);
  nt_chan_close(&parent, 0, &status);
  pair.parent = NtChannelSide{};
}

TEST(TypedChannel, SelectWaitsForReadyChannels) {
  OpenChannels open;
  ASSERT_NE(open.pair.pair, nullptr);
  ASSERT_NE(open.parent, nullptr);
  ASSERT_NE(open.child, nullptr);
  // These are short names only; the OpenChannels object still owns both channels and closes them.
  NtPipeChannel* parent = open.parent;
  NtPipeChannel* child = open.child;
  NtChannelStatus status;
  NtPipeChannel* reads[] = {child, parent};
  // The value 7 is neither answer, so the 0 and 1 expected below must both have been written by
  // the call.
  int32_t read_flags[] = {7, 7};
  // This is 20000 microseconds, or 20 ms. When it runs out with nothing ready, the call still
  // succeeds and every flag is 0.
  const timeval short_wait = {0, 20000};
  EXPECT_EQ(nt_chan_select(2, reads, read_flags, 0, nullptr, nullptr, 0, nullptr, nullptr,
                           &short_wait, &status),
            NT_CHAN_NO_ERROR);
  EXPECT_EQ(read_flags[0], 0);
  EXPECT_EQ(read_flags[1], 0);

  // What the child writes arrives at the parent, the second entry of reads, so the flags become 0
  // and 1. The byte is already there, so the call returns without needing a time-out.
  write_text(child, "x");
  EXPECT_EQ(nt_chan_select(2, reads, read_flags, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                           &status),
            NT_CHAN_NO_ERROR);
  EXPECT_EQ(read_flags[0], 0);
  EXPECT_EQ(read_flags[1], 1);

  NtPipeChannel* writes[] = {parent};
  int32_t write_flags[] = {0};
  // Nothing has been written to pipe 1 in this test, so its writing end has room and is reported
  // ready.
  EXPECT_EQ(nt_chan_select(0, nullptr, nullptr, 1, writes, write_flags, 0, nullptr, nullptr,
                           nullptr, &status),
            NT_CHAN_NO_ERROR);
  EXPECT_EQ(write_flags[0], 1);

  struct Bad {
    int32_t reads, writes, excepts;
    int32_t code;
  };
  // The cases are no channel at all, a negative count beside a valid one, and a request to watch
  // for exceptions. The last passes the child, which has nothing to read, with no time-out, so it
  // must be refused before any waiting begins.
  const Bad bad[] = {{0, 0, 0, NT_CHAN_INVALID_ARGUMENT},
                     {-1, 1, 0, NT_CHAN_INVALID_ARGUMENT},
                     {1, 0, 1, NT_CHAN_NOT_IMPLEMENTED}};
  for (const Bad& b : bad) {
    EXPECT_EQ(nt_chan_select(b.reads, reads, read_flags, b.writes, writes, write_flags, b.excepts,
                             reads, nullptr, nullptr, &status),
              b.code);
  }
  NtPipeChannel* missing[] = {nullptr};
  EXPECT_EQ(nt_chan_select(1, missing, read_flags, 0, nullptr, nullptr, 0, nullptr, nullptr,
                           nullptr, &status),
            NT_CHAN_INVALID_ARGUMENT);
  // A record built by hand that borrows the parent's write handle. It is never closed, so the
  // handle stays with the parent channel.
  NtPipeChannel write_only = {0, 0, NT_CHAN_MODE_WRITE, nullptr, parent->write_handle};
  NtPipeChannel* no_reader[] = {&write_only};
  EXPECT_EQ(nt_chan_select(1, no_reader, read_flags, 0, nullptr, nullptr, 0, nullptr, nullptr,
                           nullptr, &status),
            NT_CHAN_INVALID_ARGUMENT);
}

// A time-out too long to count in milliseconds still waits for the data;
// it must not come back at once as if it had been a short one.
TEST(TypedChannel, SelectWithAHugeTimeOutWaits) {
  OpenChannels open;
  ASSERT_NE(open.pair.pair, nullptr);
  ASSERT_NE(open.parent, nullptr);
  ASSERT_NE(open.child, nullptr);
  NtPipeChannel* parent = open.parent;
  NtPipeChannel* child = open.child;
  NtChannelStatus status;
  // With a 64-bit time_t, 2^61 seconds times 1000 is 125 times 2^64, which wraps to exactly 0
  // milliseconds and would look like no wait at all. The other two put the largest long in the
  // seconds and in the microseconds.
  const timeval timeouts[] = {{static_cast<time_t>(1) << 61, 0}, {LONG_MAX, 0}, {0, LONG_MAX}};
  for (const timeval& timeout : timeouts) {
    // The 50 ms delay lets the select begin on an empty pipe. A time-out that had wrapped to a
    // short one would return before the write and leave the flag at 0.
    std::thread writer([parent] {
      Sleep(50);
      write_text(parent, "x");
    });
    NtPipeChannel* reads[] = {child};
    int32_t flags[] = {7};
    EXPECT_EQ(nt_chan_select(1, reads, flags, 0, nullptr, nullptr, 0, nullptr, nullptr, &timeout,
                             &status),
              NT_CHAN_NO_ERROR);
    // A std::thread that is destroyed before it is joined ends the program. Joining here also
    // makes sure the byte is in the pipe before the read below.
    writer.join();
    EXPECT_EQ(flags[0], 1) << timeout.tv_sec << " " << timeout.tv_usec;
    // Taking the byte out leaves the pipe empty for the next time-out; left in, it would make the
    // next select return at once.
    EXPECT_EQ(read_text(child, 4), "x");
  }
}

TEST(TypedChannel, ReportStatusOnlyWithADebugLevel) {
  const NtChannelStatus system = {NT_CHAN_SYSTEM_ERROR, 109};
  testing::internal::CaptureStderr();
  nt_chan_report_status(&system);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // The level is raised only after the silent call above, so that call ran at the level the test
  // started with.
  DebugLevel level(1);
  struct Case {
    NtChannelStatus status;
    std::string starts;
  };
  // A code outside the known ones, such as 9, is printed by its number instead of being looked up
  // among the messages.
  const Case cases[] = {
      {{NT_CHAN_NO_ERROR, 0}, "Error: No error.\n"},
      {{NT_CHAN_NO_MEMORY, 0}, "Error: Out of memory.\n"},
      {{NT_CHAN_INVALID_ARGUMENT, 0}, "Error: Invalid argument.\n"},
      {{9, 0}, "Error status 9 out of range.\n"},
      {{NT_CHAN_SYSTEM_ERROR, 109}, "Error: System error.\nCode = 109\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    nt_chan_report_status(&c.status);
    const std::string text = testing::internal::GetCapturedStderr();
    if (c.status.code == NT_CHAN_SYSTEM_ERROR) {
      // Only the beginning is fixed for a system error; for the other codes the whole output must
      // match.
      EXPECT_EQ(text.substr(0, c.starts.size()), c.starts);
      EXPECT_GT(text.size(), c.starts.size());  // and the error-print line
      // The report leaves the status's system error behind as the thread's last error.
      EXPECT_EQ(GetLastError(), 109u);
    } else {
      EXPECT_EQ(text, c.starts);
    }
  }
  EXPECT_EQ(nt_chan_status_error(&system), 109);
  // The system error counts only under NT_CHAN_SYSTEM_ERROR. Here 109 is still in the record, yet
  // the result is 0.
  const NtChannelStatus none = {NT_CHAN_NO_ERROR, 109};
  EXPECT_EQ(nt_chan_status_error(&none), 0);
}

// ---- Name service ----

constexpr char VERSION[] = "G-01-07";

// Builds a request from fixed values and returns "refused" when the builder says no. The size told
// to the builder may be smaller than the real buffer, so the limits can be tried without
// overrunning it.
std::string build(int32_t request, const char* name = "tester", int32_t size = 500) {
  char buffer[600];
  // With the buffer full of '#', the text ends properly only if the builder writes its own
  // terminator.
  memset(buffer, '#', sizeof buffer);
  if (!nsvc_build_request(VERSION, "V2", 42, name, request, "PPchild", buffer, size))
    return "refused";
  return buffer;
}

TEST(NameService, RequestText) {
  // The whole text is compared because nsvc_query finds its fields by these keywords; the layout
  // is a contract between the two functions.
  EXPECT_EQ(build(NSVC_REQUEST),
            "Query_version G-01-07 qv_END\n"
            "Caller_info_section\n"
            "\tMy_version: V2 cv_END\n"
            "\tMy_id: 42 ci_END\n"
            "\tMy_name: tester cn_END\n"
            "cis_END\n"
            "Request:\n"
            "\tRequest_address_of_PPchild PPchild\n"
            "r_END");
  EXPECT_NE(build(NSVC_REGISTER).find("\tRegister_address_of_PPchild PPchild\nr_END"),
            std::string::npos);
  EXPECT_EQ(build(2), "refused");
  EXPECT_EQ(build(-1), "refused");
  // The room asked for: the variable parts plus the fixed overhead.
  const int32_t needed =
      static_cast<int32_t>(strlen("Request_address_of_PPchild") + strlen(VERSION) +
                           strlen("tester") + strlen("V2") + strlen("PPchild")) +
      NSVC_REQUEST_OVERHEAD;
  // The variable parts are 26 + 7 + 6 + 2 + 7 = 48 characters, so the limit is 48 plus the
  // overhead. One byte less is refused and the exact size is accepted. The caller's id is not in
  // the sum, so the overhead has to cover it.
  EXPECT_EQ(build(NSVC_REQUEST, "tester", needed - 1), "refused");
  EXPECT_NE(build(NSVC_REQUEST, "tester", needed), "refused");
  // The spawn's register request does not fit 100 bytes.
  char small[100];
  // The variable parts alone take 27 + 7 + 20 + 7 + 7 = 68 characters, and the fixed overhead
  // carries the total past 100.
  EXPECT_EQ(nsvc_build_request(VERSION, VERSION, 1234, "Nt_zel_process_spawn", NSVC_REGISTER,
                               "PPchild", small, sizeof small),
            0);
}

// The handles are plain numbers, since the name service only carries their values and these tests
// neither open nor close them. The two ends that are not the child's stay null.
NtChannelSide child_side(uintptr_t read_value, uintptr_t write_value) {
  NtChannelSide side = {};
  side.side = NT_CHAN_SIDE_CHILD;
  side.pipe1_read = reinterpret_cast<HANDLE>(read_value);
  side.pipe2_write = reinterpret_cast<HANDLE>(write_value);
  return side;
}

TEST(NameService, RegisterThenRequestGivesTheSameHandles) {
  ChildVariable variable;
  NtChannelSide registered = child_side(0x1c, 0xab0);
  int32_t status = -1;
  EXPECT_EQ(nsvc_query(0, build(NSVC_REGISTER).c_str(), &registered, sizeof registered, &status),
            NSVC_OK);
  EXPECT_EQ(status, NSVC_OK);
  ASSERT_NE(win_getenv(NSVC_CHILD_VARIABLE), nullptr);
  // Each handle is written as eight lower-case hex digits with leading zeros, pipe1_read before
  // pipe2_write: 0x1c gives 0000001c and 0xab0 gives 00000ab0.
  EXPECT_STREQ(win_getenv(NSVC_CHILD_VARIABLE), "0000001c_00000ab0");

  NtChannelSide answer;
  // The pattern makes fields that the answer leaves alone recognisable: only kind, side and the
  // child's two ends may change, and the other two handles must still hold it.
  memset(&answer, 0x5a, sizeof answer);
  const NtChannelSide untouched = answer;
  EXPECT_EQ(nsvc_query(0, build(NSVC_REQUEST).c_str(), &answer, NSVC_CHILD_ANSWER_SIZE, &status),
            NSVC_OK);
  EXPECT_EQ(answer.kind, 0);
  EXPECT_EQ(answer.side, NT_CHAN_SIDE_CHILD);
  EXPECT_EQ(answer.pipe1_read, registered.pipe1_read);
  EXPECT_EQ(answer.pipe2_write, registered.pipe2_write);
  EXPECT_EQ(answer.pipe1_write, untouched.pipe1_write);
  EXPECT_EQ(answer.pipe2_read, untouched.pipe2_read);

  // A second registration replaces the first.
  NtChannelSide second = child_side(0x20, 0x24);
  // The status pointer may be null; the return value carries the same result.
  EXPECT_EQ(nsvc_query(0, build(NSVC_REGISTER).c_str(), &second, sizeof second, nullptr), NSVC_OK);
  EXPECT_EQ(nsvc_query(0, build(NSVC_REQUEST).c_str(), &answer, sizeof answer, nullptr), NSVC_OK);
  EXPECT_EQ(answer.pipe1_read, second.pipe1_read);
}

TEST(NameService, QueriesThatFail) {
  ChildVariable variable;
  NtChannelSide parent_side = child_side(4, 8);
  // Only a child's side can be registered. The refusal must also leave the variable unset, which
  // is checked below.
  parent_side.side = NT_CHAN_SIDE_PARENT;
  NtChannelSide answer = {};
  int32_t status = -1;
  // Without a registration there is nothing to answer.
  EXPECT_EQ(nsvc_query(0, build(NSVC_REQUEST).c_str(), &answer, sizeof answer, &status),
            NSVC_FAILURE);
  EXPECT_EQ(status, NSVC_FAILURE);
  EXPECT_EQ(nsvc_query(0, build(NSVC_REGISTER).c_str(), &parent_side, sizeof parent_side, nullptr),
            NSVC_FAILURE);
  EXPECT_EQ(win_getenv(NSVC_CHILD_VARIABLE), nullptr);

  NtChannelSide child = child_side(4, 8);
  ASSERT_EQ(nsvc_query(0, build(NSVC_REGISTER).c_str(), &child, sizeof child, nullptr), NSVC_OK);
  // A registration exists by now, so the one missing byte in the answer size is the only reason to
  // fail.
  EXPECT_EQ(
      nsvc_query(0, build(NSVC_REQUEST).c_str(), &answer, NSVC_CHILD_ANSWER_SIZE - 1, nullptr),
      NSVC_FAILURE);
  // The request is the same good one; a first argument other than 0 gives the authentication
  // result, in the status as well.
  EXPECT_EQ(nsvc_query(1, build(NSVC_REQUEST).c_str(), &answer, sizeof answer, &status),
            NSVC_AUTHENTICATION);
  EXPECT_EQ(status, NSVC_AUTHENTICATION);
  EXPECT_EQ(nsvc_query(0, nullptr, &answer, sizeof answer, nullptr), NSVC_FAILURE);
  EXPECT_EQ(nsvc_query(0, "", &answer, sizeof answer, nullptr), NSVC_FAILURE);

  // A text that lacks any of the keywords, or names an unknown request.
  const std::string good = build(NSVC_REQUEST);
  // The intact text must work first, otherwise the failures below would not show that the removed
  // keyword caused them.
  ASSERT_EQ(nsvc_query(0, good.c_str(), &answer, sizeof answer, nullptr), NSVC_OK);
  const char* removed[] = {"Query_version", "qv_END",   "Caller_info_section",
                           "My_version:",   "cv_END",   "My_id:",
                           "ci_END",        "My_name:", "cn_END",
                           "cis_END",       "Request:", "r_END"};
  for (const char* keyword : removed) {
    std::string text = good;
    // Each keyword occurs just once in the text, so the erase takes out that one field mark and
    // nothing else.
    text.erase(text.find(keyword), strlen(keyword));
    EXPECT_EQ(nsvc_query(0, text.c_str(), &answer, sizeof answer, nullptr), NSVC_FAILURE)
        << keyword;
  }
  std::string unknown = good;
  // The layout stays complete here and only the name of the request is unknown, so this fails for
  // another reason than the texts above.
  unknown.replace(unknown.find("Request_address"), strlen("Request_address"), "Lookup_address");
  EXPECT_EQ(nsvc_query(0, unknown.c_str(), &answer, sizeof answer, nullptr), NSVC_FAILURE);

  // The request is good and the variable is set, but its text is not a pair of handle values, so
  // the query must fail instead of answering.
  SetEnvironmentVariableA(NSVC_CHILD_VARIABLE, "not handles");
  EXPECT_EQ(nsvc_query(0, good.c_str(), &answer, sizeof answer, nullptr), NSVC_FAILURE);
}

// A caller field left empty (a request built with an empty name) is a
// field like any other.
TEST(NameService, EmptyCallerFieldIsAccepted) {
  ChildVariable variable;
  NtChannelSide child = child_side(0x40, 0x44);
  const std::string text = build(NSVC_REGISTER, "");
  // The empty name leaves two blanks between the keywords. The check makes sure the text really
  // has such a field before it is sent.
  ASSERT_NE(text.find("My_name:  cn_END"), std::string::npos) << text;
  EXPECT_EQ(nsvc_query(0, text.c_str(), &child, sizeof child, nullptr), NSVC_OK);
  EXPECT_STREQ(win_getenv(NSVC_CHILD_VARIABLE), "00000040_00000044");
}

// Values may sit on their own lines; the request keyword after blank space.
TEST(NameService, LooseLayoutIsAccepted) {
  ChildVariable variable;
  NtChannelSide child = child_side(0x30, 0x34);
  // The text has a version of several words, an id with no blank before its end mark, and no
  // separate PPchild after the request keyword, which the builder would have written.
  const char* text =
      "Query_version anything at all qv_END Caller_info_section My_version:\n\t1\n cv_END "
      "My_id:7ci_END My_name: x cn_END cis_END Request: \n\t Register_address_of_PPchild r_END";
  EXPECT_EQ(nsvc_query(0, text, &child, sizeof child, nullptr), NSVC_OK);
  EXPECT_STREQ(win_getenv(NSVC_CHILD_VARIABLE), "00000030_00000034");
}

}  // namespace
