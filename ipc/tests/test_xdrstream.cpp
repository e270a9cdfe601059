// The packet-pipe and socket streams over a real pipe and a socketpair:
// the ring's edges, the 8192-byte batches, and a peer that goes away
// mid-value (the read fails at once, a write never raises SIGPIPE).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "files/pipes.h"
#include "foundation/getmem.h"
#include "ipc/xdrext.h"
#include "ipc/xdrstream.h"
#include "platform/base.h"

namespace {

// Owns both ends of a pipe. The close methods null the handle they close, so a test can drop one
// end early and the destructor will not close it a second time.
struct Pipe {
  Pipe() { EXPECT_EQ(nt_pipe_create(ends), 0); }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (ends[0] != nullptr) CloseHandle(ends[0]);
    ends[0] = nullptr;
  }
  void close_write() {
    if (ends[1] != nullptr) CloseHandle(ends[1]);
    ends[1] = nullptr;
  }
  HANDLE ends[2] = {};
};

struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SocketPair() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  int fds[2] = {-1, -1};
};

// Writes straight to the pipe, past any XDR stream, so a test decides exactly which bytes the
// reader meets. A failed ASSERT here leaves only this helper; the calling test goes on.
void raw_write(HANDLE pipe, const void* data, size_t n) {
  int32_t wrote = 0;
  ASSERT_EQ(nt_pipe_write_1(data, 1, n, pipe, &wrote), static_cast<int>(n));
}

// Drains the socket rather than peeking, so each call counts only what arrived since the last one.
// MSG_DONTWAIT turns an empty socket into 0 instead of a wait.
size_t pending(int fd) {
  char buffer[20000];
  const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace

TEST(PacketRing, RepairsBrokenFieldsAndKeepsItsBounds) {
  PacketRing* ring = pkt_ring_init(nullptr);
  char data[300] = {};
  struct Case {
    int32_t count;
    int32_t start;
    int32_t fixed_count;
    int32_t fixed_start;
  };
  // Each row gives the broken count and start, then the repaired pair. In the last, 10 bytes from
  // 200 would run to 210, past the 208-byte ring, so the count is cut to 8. A take that had to
  // repair returns 0 even there, where 8 bytes would cover the 4 asked for.
  const Case broken[] = {{-1, 0, 0, 0}, {0, 208, 0, 0}, {3, -4, 3, 0}, {10, 200, 8, 200}};
  for (const Case& c : broken) {
    ring->count = c.count;
    ring->start = c.start;
    EXPECT_EQ(pkt_ring_take(ring, data, 4), 0);
    EXPECT_EQ(ring->count, c.fixed_count);
    EXPECT_EQ(ring->start, c.fixed_start);
  }
  // The last broken case left count 8 and start 200, so the ring is emptied by hand before the
  // normal checks.
  ring->count = 0;
  ring->start = 0;
  EXPECT_EQ(pkt_ring_take(ring, data, 4), 0) << "an empty ring gives nothing";
  EXPECT_EQ(pkt_ring_put(ring, data, 300), PKT_RING_SIZE) << "a put stops at the end";
  EXPECT_EQ(pkt_ring_put(ring, data, 1), 0);
  // Taking all 208 bytes brings the start to the ring's end, where it must go back to 0; 208
  // itself is out of range, as the second broken case shows.
  EXPECT_EQ(pkt_ring_take(ring, data, 208), 208);
  EXPECT_EQ(ring->start, 0);
  pkt_ring_free(ring);
}

TEST(PacketPipeStream, WritesNothingUntilFlushed) {
  Pipe pipe;
  XDR out;
  ASSERT_EQ(xdrpkt_create(&out, pipe.ends[1], XDR_ENCODE), 1);
  char ten[10] = "abcdefghi";
  ASSERT_TRUE(xdr_opaque(&out, ten, 10));  // 12 bytes with padding
  // The 12 bytes fit in the ring, so the encode succeeds without touching the pipe.
  EXPECT_EQ(nt_pipe_peek(pipe.ends[0]), 0);
  EXPECT_EQ(xdrpkt_flush(&out), 1);
  EXPECT_EQ(nt_pipe_peek(pipe.ends[0]), 1);
  xdrpkt_release(&out);
}

TEST(PacketPipeStream, ALongAcrossTheRingsEnd) {
  Pipe pipe;
  // 210 bytes are two more than the ring holds. The long at offset 206 therefore has two bytes in
  // the first fill and two in the next, and the decoder must refill in the middle of it.
  char bytes[210];
  memset(bytes, 'q', 206);
  const uint32_t word = htonl(0xCAFEF00Du);
  memcpy(bytes + 206, &word, 4);
  raw_write(pipe.ends[1], bytes, sizeof bytes);
  XDR in;
  ASSERT_EQ(xdrpkt_create(&in, pipe.ends[0], XDR_DECODE), 1);
  char head[206];
  ASSERT_TRUE(XDR_GETBYTES(&in, head, 206));
  EXPECT_EQ(xdrpkt_has_data(&in), 1);  // two bytes of the long wait in the tail
  uint32_t value = 0;
  ASSERT_TRUE(xdr_u_int32_t(&in, &value));
  EXPECT_EQ(value, 0xCAFEF00Du);
  EXPECT_EQ(xdrpkt_has_data(&in), 0);
  xdrpkt_release(&in);
}

TEST(PacketPipeStream, RoutinesRoundTripAndLargeValues) {
  Pipe pipe;
  XDR out;
  XDR in;
  xdrpkt_create(&out, pipe.ends[1], XDR_ENCODE);
  xdrpkt_create(&in, pipe.ends[0], XDR_DECODE);
  // One thread writes everything before it reads, so the whole encoding has to fit in the pipe's
  // own buffer. A much longer text could block in the encode.
  std::string text(500, 'x');
  char* cell = text.data();
  int32_t negative = -2;
  ASSERT_TRUE(xdr_int32_t(&out, &negative));
  ASSERT_TRUE(xdr_cstring(&out, &cell));  // over 2000 bytes: several ring flushes
  ASSERT_EQ(xdrpkt_flush(&out), 1);
  int32_t back_number = 0;
  // Starts null so that the decoder allocates the text; the test then owns it and releases it with
  // rlsmem.
  char* back = nullptr;
  ASSERT_TRUE(xdr_int32_t(&in, &back_number));
  EXPECT_EQ(back_number, -2) << "a negative value keeps its sign through the long slot";
  ASSERT_TRUE(xdr_cstring(&in, &back));
  EXPECT_EQ(std::string(back), text);
  rlsmem(back);
  xdrpkt_release(&out);
  xdrpkt_release(&in);
}

TEST(PacketPipeStream, WriterGoneMidValueFailsAtOnce) {
  Pipe pipe;
  raw_write(pipe.ends[1], "\0\0", 2);
  // With the write end still open, the reader would wait for the other two bytes of the integer.
  // Closing it turns the wait into an end of data.
  pipe.close_write();
  XDR in;
  xdrpkt_create(&in, pipe.ends[0], XDR_DECODE);
  int32_t value = 0;
  EXPECT_FALSE(xdr_int32_t(&in, &value));
  xdrpkt_release(&in);
  // A reader gone: the flush fails, the process lives on.
  Pipe other;
  other.close_read();
  XDR out;
  xdrpkt_create(&out, other.ends[1], XDR_ENCODE);
  int32_t one = 1;
  // The four bytes only reach the ring, so the encode succeeds although nobody can read; the loss
  // shows at the flush.
  ASSERT_TRUE(xdr_int32_t(&out, &one));
  EXPECT_EQ(xdrpkt_flush(&out), 0);
  xdrpkt_release(&out);
}

TEST(SocketStream, SendsInBatchesOf8192) {
  struct Case {
    u_int bytes;
    size_t sent_at_once;
    int32_t left;
  };
  // A full batch leaves during the put and the remainder waits: 8193 bytes send 8192 and keep 1,
  // while 100 send nothing.
  const Case cases[] = {{8192, 8192, 0}, {8193, 8192, 1}, {100, 0, 100}};
  for (const Case& c : cases) {
    SocketPair pair;
    XDR out;
    ASSERT_EQ(xdrsock_create(&out, pair.fds[0], XDR_ENCODE), 1);
    std::vector<char> data(c.bytes, 'b');
    ASSERT_TRUE(XDR_PUTBYTES(&out, data.data(), c.bytes));
    EXPECT_EQ(pending(pair.fds[1]), c.sent_at_once) << c.bytes;
    EXPECT_EQ(static_cast<XdrSockBuffer*>(out.x_private)->count, c.left) << c.bytes;
    EXPECT_EQ(xdrsock_flush(&out), 1);
    // The earlier call to pending removed the first batch, so this one sees only what the flush
    // sent.
    EXPECT_EQ(pending(pair.fds[1]), static_cast<size_t>(c.left)) << c.bytes;
    xdrsock_destroy(&out);
  }
}

TEST(SocketStream, RoundTripAndAPeerGone) {
  SocketPair pair;
  XDR out;
  XDR in;
  xdrsock_create(&out, pair.fds[0], XDR_ENCODE);
  xdrsock_create(&in, pair.fds[1], XDR_DECODE);
  ZelWchar wide[] = {'h', 'i', 0};
  ZelWchar* cell = wide;
  double value = 2.5;
  ASSERT_TRUE(xdr_wstring(&out, &cell));
  ASSERT_TRUE(xdr_double_ordered(&out, &value));
  xdrsock_destroy(&out);  // flushes
  ZelWchar* back = nullptr;
  double back_value = 0;
  ASSERT_TRUE(xdr_wstring(&in, &back));
  ASSERT_TRUE(xdr_double_ordered(&in, &back_value));
  EXPECT_EQ(std::u16string(back), u"hi");
  EXPECT_EQ(back_value, 2.5);
  rlsmem(back);

  // Half a value, then the writer goes: the read fails at once.
  ASSERT_EQ(send(pair.fds[0], "\0\0", 2, 0), 2);
  close(pair.fds[0]);
  // The descriptor is already closed; -1 keeps the destructor from closing that number again,
  // which may by then belong to something else.
  pair.fds[0] = -1;
  int32_t half = 0;
  EXPECT_FALSE(xdr_int32_t(&in, &half));
  xdrsock_destroy(&in);

  // Writing to a vanished reader fails without SIGPIPE ending us.
  SocketPair gone;
  close(gone.fds[1]);
  gone.fds[1] = -1;
  // The default action would end the test process, so getting past the write proves that no
  // SIGPIPE was raised.
  signal(SIGPIPE, SIG_DFL);
  XDR lost;
  xdrsock_create(&lost, gone.fds[0], XDR_ENCODE);
  // A whole batch forces a send inside the put; a shorter one would only be buffered and would
  // succeed.
  std::vector<char> batch(XDRSOCK_BUFFER_SIZE, 'z');
  EXPECT_FALSE(XDR_PUTBYTES(&lost, batch.data(), XDRSOCK_BUFFER_SIZE));
  EXPECT_EQ(static_cast<XdrSockBuffer*>(lost.x_private)->count, 0) << "the waiting count is as before";
  xdrsock_destroy(&lost);
}

TEST(SocketStream, AHugeWideTextFromAPeerIsRefusedBeforeAllocating) {
  SocketPair pair;
  // Two words of 0x7FFFFFFF are followed by a single further word, so the announced size is far
  // beyond what the peer sent.
  const uint32_t hostile[] = {htonl(0x7FFFFFFFu), htonl(0x7FFFFFFFu), htonl(0x61616161u)};
  ASSERT_EQ(send(pair.fds[0], hostile, sizeof hostile, 0), static_cast<ssize_t>(sizeof hostile));
  XDR in;
  xdrsock_create(&in, pair.fds[1], XDR_DECODE);
  int32_t blocks_before = 0;
  int32_t bytes = 0;
  int32_t total = 0;
  int32_t peak = 0;
  getmem_counters(&blocks_before, &bytes, &total, &peak);
  ZelWchar* back = nullptr;
  EXPECT_FALSE(xdr_wstring(&in, &back));
  EXPECT_EQ(back, nullptr);
  int32_t blocks_after = 0;
  getmem_counters(&blocks_after, &bytes, &total, &peak);
  // An equal block count shows that the refused decode left nothing allocated.
  EXPECT_EQ(blocks_after, blocks_before);
  xdrsock_destroy(&in);
}
