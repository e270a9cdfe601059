// Detecting ready inputs among sockets and pipes and choosing one fairly.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "ipc/inputpoll.h"
#include "ipc/sessorder.h"
#include "platform/base.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// Checks input detection on real descriptors and input choice on hand-set ready flags. The two
// fixtures own their sockets and pipe handles: a test makes some of them readable, builds the
// entry list and passes it to comm_detect_input or comm_test_for_input. The choice test needs no
// descriptors; a fake clock drives it, and its cases depend on the order of the calls.
struct SocketPairs {
  std::vector<int> near_ends;
  std::vector<int> far_ends;
  explicit SocketPairs(int n) {
    for (int i = 0; i < n; ++i) {
      int fds[2] = {-1, -1};
      // A failed socketpair leaves the vectors short, which is why tests compare near_ends.size()
      // with the number they asked for before indexing.
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) break;
      near_ends.push_back(fds[0]);
      far_ends.push_back(fds[1]);
    }
  }
  ~SocketPairs() {
    for (int fd : near_ends) close(fd);
    for (int fd : far_ends) close(fd);
  }
  void send_on(size_t i) const { ASSERT_EQ(write(far_ends[i], "x", 1), 1); }
  // Entry i watches the socket that send_on(i) makes readable, so list positions and pair numbers
  // agree.
  std::vector<CommInputEntry> entries() const {
    std::vector<CommInputEntry> list;
    for (int fd : near_ends) list.push_back({COMM_INPUT_SOCKET, fd, 0, {-1, -1}});
    return list;
  }
};

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() { CreatePipe(&read, &write, nullptr, 0); }
  ~Pipe() {
    if (read != nullptr) CloseHandle(read);
    if (write != nullptr) CloseHandle(write);
  }
  void put(const char* bytes, DWORD n) const {
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(write, bytes, n, &done, nullptr));
  }
  // The entry borrows the read handle, so the Pipe must outlive the list that holds it.
  CommInputEntry entry(int32_t peer_index) const {
    return {COMM_INPUT_PIPE, reinterpret_cast<intptr_t>(read), 0, {peer_index, 1}};
  }
};

// The time fake_clock reports; a test sets it before each call that depends on the second.
ZelTimeval g_now = {0, 0};
int fake_clock(ZelTimeval* out) {
  *out = g_now;
  return 0;
}

TEST(InputDetection, RefusesAnEmptyOrMissingList) {
  CommInputEntry entry = {COMM_INPUT_SOCKET, 0, 0, {-1, -1}};
  // Starting from 7 shows that the refusal itself writes -1 into the output.
  int32_t first = 7;
  EXPECT_EQ(comm_detect_input(0, 0, &entry, &first), -1);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(comm_detect_input(1, 0, nullptr, &first), -1);
  int32_t chosen = 5;
  // The same empty list is reported as 1 here, since 0 from this call means that the time-out
  // passed without input.
  EXPECT_EQ(comm_test_for_input(0, 0, &entry, &chosen), 1);
  EXPECT_EQ(chosen, -1);
}

TEST(InputDetection, SocketsOnlyWaitTheFullTimeOut) {
  SocketPairs pairs(3);
  ASSERT_EQ(pairs.near_ends.size(), 3u);
  std::vector<CommInputEntry> list = pairs.entries();
  const DWORD before = GetTickCount();
  int32_t chosen = 9;
  EXPECT_EQ(comm_test_for_input(3, 150, list.data(), &chosen), 0);
  // The bound is 10 ms below the requested 150 to leave room for the coarse tick count.
  EXPECT_GE(GetTickCount() - before, 140u);
  EXPECT_EQ(chosen, -1);
}

// Far more sockets than a 64-slot set holds: the last one is still seen.
TEST(InputDetection, WatchesEveryOneOfSeventySockets) {
  SocketPairs pairs(70);
  ASSERT_EQ(pairs.near_ends.size(), 70u);
  pairs.send_on(69);
  std::vector<CommInputEntry> list = pairs.entries();
  int32_t first = -1;
  // The result is the number of ready inputs, while first receives the list position: one ready
  // socket, at index 69.
  EXPECT_EQ(comm_detect_input(70, 0, list.data(), &first), 1);
  EXPECT_EQ(first, 69);
  EXPECT_EQ(list[69].ready, 1);
  EXPECT_EQ(list[0].ready, 0);
}

TEST(InputDetection, PipesAndSocketsTogether) {
  struct Case {
    bool socket_data;
    bool pipe_data;
    bool close_writer;
    // The expected result counts a pipe once however many entries name it: with socket and pipe
    // data three entries are marked ready, but the result is 2.
    int expected;
  };
  const Case cases[] = {
      {false, false, false, 0},
      {true, false, false, 1},
      // Both entries on the one pipe are marked by one peek.
      {false, true, false, 1},
      {true, true, false, 2},
      // A broken pipe with nothing else ready fails the detection.
      {false, false, true, -1},
      {true, false, true, 1},
  };
  for (const Case& c : cases) {
    SocketPairs pairs(1);
    Pipe pipe;
    ASSERT_NE(pipe.read, nullptr);
    if (c.socket_data) pairs.send_on(0);
    if (c.pipe_data) pipe.put("abc", 3);
    if (c.close_writer) {
      CloseHandle(pipe.write);
      // Clearing the handle keeps the destructor from closing it a second time.
      pipe.write = nullptr;
    }
    std::vector<CommInputEntry> list = pairs.entries();
    list.push_back(pipe.entry(-1));
    list.push_back(pipe.entry(-1));
    int32_t first = -1;
    EXPECT_EQ(comm_detect_input(3, 20, list.data(), &first), c.expected)
        << c.socket_data << c.pipe_data << c.close_writer;
    if (c.pipe_data) {
      EXPECT_EQ(list[1].ready, 1);
      EXPECT_EQ(list[2].ready, 1);
    }
    // Holds in the broken-pipe cases too: a ready socket is still marked when the writer is gone.
    EXPECT_EQ(list[0].ready, c.socket_data ? 1 : 0);
  }
}

TEST(InputChoice, AlternatesFromTheCurrentSecond) {
  set_session_clock(fake_clock);
  // The table assumes that the first choice goes downwards, so any direction left by earlier
  // choices has to be cleared.
  comm_input_reset();
  std::vector<CommInputEntry> list(5, CommInputEntry{COMM_INPUT_SOCKET, 0, 0, {-1, -1}});
  list[1].ready = 1;
  list[3].ready = 1;
  struct Case {
    int32_t second;
    int32_t chosen;
  };
  // The direction flips before each choice: -1 first, then +1, ...
  const Case cases[] = {
      {2, 1},   // start 2 down: 1
      {2, 3},   // start 2 up: 3
      {0, 3},   // start 0 down: nothing, then from 4 down: 3
      {4, 1},   // start 4 up: nothing, then from 0 up: 1
      {13, 3},  // 13 mod 5 = 3, down
      {13, 3},  // up from 3
  };
  // The cases must run in this order because the direction carries over between calls: second 2
  // gives 1 in the first row and 3 in the next.
  for (const Case& c : cases) {
    g_now = {c.second, 0};
    EXPECT_EQ(comm_choose_input(5, list.data()), c.chosen) << c.second;
  }
  for (CommInputEntry& entry : list) entry.ready = 0;
  EXPECT_EQ(comm_choose_input(5, list.data()), -1);
  // The clock setting outlasts this test, so the fake is taken out before other tests run in the
  // same process.
  set_session_clock(nullptr);
}

}  // namespace
