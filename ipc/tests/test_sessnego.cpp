// Session negotiation without message modules: the peer table's refusal of
// forged senders, the early answers of a session request and the input
// wait's long time-outs.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ipc/mmclient.h"
#include "ipc/peerdb.h"
#include "ipc/session.h"
#include "ipc/sessnego.h"
#include "ipc/sessorder.h"
#include "ipc/sessstack.h"

namespace {

uint64_t g_sleeps = 0;
// Returning at once lets a wait of 5000 seconds finish immediately, and the number of calls is the
// length of the wait in polls.
void count_sleep(uint64_t) { ++g_sleeps; }

PeerChannelAddress request_address(int32_t program) {
  PeerChannelAddress address = {};
  address.kind = CHANNEL_INTERNET;
  address.program = program;
  address.version = 1;
  address.host[0] = 127;
  address.host[3] = 1;
  return address;
}

class Negotiation : public testing::Test {
 protected:
  Negotiation() { reset(); }
  ~Negotiation() override {
    reset();
    // The sleeper is a process-wide hook, so the counting one must not outlive the test that
    // installed it.
    set_session_sleeper(nullptr);
  }
  static void reset() {
    reset_all_peers();
    while (session_stack_pop(nullptr)) {
    }
    clear_current_session_id();
    session_order_reset();
    // Without a message module the peers can be judged from the table alone, with no message sent.
    mm_set_mode(MM_MODE_NONE);
    g_sleeps = 0;
  }
};

// Every received packet may add its sender: a table full of peers that
// cannot be reclaimed (pipe peers) refuses the next one instead of ending
// the process.
TEST_F(Negotiation, FullPeerTableRefusesTheNextSender) {
  const PeerChannelAddress no_module = {};
  PeerHandle first = {-1, -1};
  for (int32_t i = 0; i < PEER_TABLE_SIZE; ++i) {
    const PeerChannelAddress from = request_address(0x40000000 + i);
    // The program differs in each round, so every call adds a peer instead of updating a known
    // one. The first handle is kept for the search in the full table.
    const PeerHandle peer =
        sn_add_or_update_peer(&from, &no_module, PEER_OLD_CALLER, COMM_TYPE_PIPES, 0);
    ASSERT_GE(peer.index, 0) << i;
    if (i == 0) first = peer;
  }
  const PeerChannelAddress extra = request_address(0x40000000 + PEER_TABLE_SIZE);
  EXPECT_EQ(sn_add_or_update_peer(&extra, &no_module, PEER_OLD_CALLER, COMM_TYPE_PIPES, 0).index,
            -1);
  // A known sender is still found by its request address.
  const PeerChannelAddress again = request_address(0x40000000);
  const PeerHandle found =
      sn_add_or_update_peer(&again, &no_module, PEER_OLD_CALLER, COMM_TYPE_PIPES, 0);
  EXPECT_EQ(found.index, first.index);
  // An unchanged unique number shows that the entry was found and reused, not dropped and made
  // anew. The search therefore has to come before the attempt to take an entry.
  EXPECT_EQ(found.unique, first.unique);
}

TEST_F(Negotiation, EarlyAnswersOfASessionRequest) {
  const PeerChannelAddress no_module = {};
  const PeerChannelAddress from = request_address(0x40000100);
  const PeerHandle old_peer =
      sn_add_or_update_peer(&from, &no_module, PEER_OLD_CALLER, COMM_TYPE_RPC, 0);
  ASSERT_GE(old_peer.index, 0);
  struct Case {
    const char* name;
    PeerHandle peer;
    bool aborted_session;
    int status;
    int32_t result;
    int negotiated;
    int32_t p_error;
  };
  // The stale handle has a valid index and a wrong unique number, and is refused just like no peer
  // at all. A peer without a module is accepted with no exchange. The aborted session uses that
  // same peer, so the abort must be looked at before the peer is accepted.
  const Case cases[] = {
      {"no peer", {-1, -1}, false, COM_SES_ADDR_ERR, SR_REJECTED, 0, 2},
      {"stale handle", {old_peer.index, old_peer.unique + 1}, false, COM_SES_ADDR_ERR,
       SR_REJECTED, 0, 2},
      {"peer without a module", old_peer, false, COM_SES_SUCCESS, SR_ACCEPTED, 1, 0},
      {"aborted session", old_peer, true, COM_SES_SUCCESS, SR_ABORTED, 0, 6},
  };
  for (const Case& c : cases) {
    // An accepted request leaves a current session behind, as in_session shows, so the state is
    // cleared before each call and the abort is set up afresh.
    clear_current_session_id();
    if (c.aborted_session) {
      set_current_session_id(4, 5, 6, 7);
      set_session_aborted(1);
    }
    int32_t result = -1;
    EXPECT_EQ(initiate_session(c.peer, 5, &result), c.status) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    if (c.result == SR_ACCEPTED) {
      EXPECT_EQ(in_session(), 1) << c.name;
    }
    clear_current_session_id();
    if (c.aborted_session) {
      set_current_session_id(4, 5, 6, 7);
      set_session_aborted(1);
    }
    int32_t p_error = -1;
    // negotiate_session folds status and result into one answer and an error number: 2 for an
    // unusable peer, 6 for an aborted session, 0 for success.
    EXPECT_EQ(negotiate_session(0, c.peer, 5, &p_error), c.negotiated) << c.name;
    EXPECT_EQ(p_error, c.p_error) << c.name;
  }
  const Session_Id session = {1, 2, 3, 4};
  EXPECT_EQ(cancel_comm_session({-1, -1}, &session, 1), COM_SES_ADDR_ERR);
  EXPECT_EQ(abort_comm_session({-1, -1}, &session, SM_ABORT_ERROR), COM_SES_ADDR_ERR);
  // A peer without a module cannot take session messages.
  EXPECT_EQ(abort_comm_session(old_peer, &session, SM_ABORT_ERROR), COM_SES_PROTO_ERR);
}

TEST_F(Negotiation, AbortThisSessionRecordsTheAbort) {
  abort_this_session({-1, -1}, SM_ABORT_USER_REQ);
  EXPECT_EQ(abort_cache_size(), 0) << "nothing without a current session";
  set_current_session_id(8, 9, 10, 11);
  // The peer handle is invalid, yet the abort is still marked and cached, since the local record
  // does not depend on reaching the peer.
  abort_this_session({-1, -1}, SM_ABORT_USER_REQ);
  EXPECT_EQ(session_aborted(), 1);
  const Session_Id current = {8, 9, 10, 11};
  int32_t reason = 0;
  EXPECT_EQ(find_in_abort_cache(&current, &reason), 1);
  EXPECT_EQ(reason, SM_ABORT_USER_REQ);
}

// The wait's limit is counted in 64 bits: 5000 s are 50000 polls of 100 ms,
// not the 7050 a wrapped 32-bit count would give.
TEST_F(Negotiation, InputWaitCountsLongTimeOutsWithoutWrapping) {
  set_session_sleeper(count_sleep);
  struct Case {
    int32_t seconds;
    uint64_t sleeps;
  };
  // For 5000 s the limit is 5,000,000,000 microseconds. Less 2^32 that would be 705,032,704, which
  // is where the 7050 polls come from.
  const Case cases[] = {{0, 0}, {1, 10}, {5000, 50000}};
  for (const Case& c : cases) {
    g_sleeps = 0;
    SessionInput input = {};
    int32_t result = -1;
    EXPECT_EQ(get_input_message(c.seconds, &input, &result), COM_SES_SUCCESS);
    // Running out of time is not an error: the status is success, and only the result says that no
    // input came.
    EXPECT_EQ(result, SESS_INPUT_NONE);
    EXPECT_EQ(g_sleeps, c.sleeps) << c.seconds;
  }
}

}  // namespace

namespace {

// A loopback listener on a free port.
struct Listener {
  int fd = -1;
  int32_t port = 0;
  // Port 0 lets the system choose a free port, and getsockname then tells which. If a step fails,
  // port stays 0, which the test checks before going on.
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd, 2) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0) {
      port = ntohs(at.sin_port);
    }
  }
  ~Listener() { close(fd); }
  // The bytes one connection sent, or -1 when none came within 200 ms.
  int received(char* buffer, int size) const {
    pollfd ready = {fd, POLLIN, 0};
    // A connection completes in the listen backlog before it is accepted, so one thread can first
    // prod the peer and then look for what it sent.
    if (poll(&ready, 1, 200) != 1) return -1;
    const int conn = accept(fd, nullptr, nullptr);
    int total = 0;
    // Reading goes on until the sender closes or the buffer is full, so bytes that arrive in
    // pieces are still counted together. The sender must have closed its end, or the read would
    // block.
    for (int n; (n = static_cast<int>(read(conn, buffer + total, size - total))) > 0;) total += n;
    close(conn);
    return total;
  }
};

TEST_F(Negotiation, ProdWakesACompatibilityPeerOnItsPort) {
  Listener listener;
  ASSERT_GT(listener.port, 0);
  struct Case {
    const char* name;
    int32_t flag;
    bool port_open;
    int status;
    int sent;
    bool peer_kept;
  };
  // With flag 0 the peer has only just been woken, so nothing is sent and the flag becomes 1. With
  // flag 1 four bytes go to the port. If that connection fails, the status is a protocol error and
  // the peer is removed from the table.
  const Case cases[] = {
      {"first call after waking", 0, true, COM_SES_SUCCESS, -1, true},
      {"prodded", 1, true, COM_SES_SUCCESS, 4, true},
      {"nobody listening", 1, false, COM_SES_PROTO_ERR, -1, false},
  };
  for (const Case& c : cases) {
    const PeerChannelAddress no_module = {};
    PeerHandle peer = {-1, -1};
    ASSERT_TRUE(add_peer("ASYNC_COMPAT", COMM_TYPE_RPC, COMM_VERSION_OLD, 0, 0, &no_module,
                         PEER_ASYNC, &peer));
    PeerChannelAddress out = request_address(0x40000200);
    ASSERT_TRUE(set_peer_out_request_address(peer, &out));
    // This second listener is there to obtain a port number that is then closed, so that
    // connecting to it fails.
    Listener closed;
    const int32_t port = c.port_open ? listener.port : closed.port;
    if (!c.port_open) {
      close(closed.fd);
      // A fresh, unbound socket takes the place of the closed descriptor, so the destructor has
      // one of its own to close.
      closed.fd = socket(AF_INET, SOCK_STREAM, 0);
    }
    ASSERT_TRUE(set_peer_compat_info(peer, c.flag, port));
    EXPECT_EQ(prod_peer(peer), c.status) << c.name;
    // The buffer starts with ones so that the zeros checked below must have come from the
    // connection.
    char bytes[16] = {1, 1, 1, 1};
    if (c.port_open) {
      EXPECT_EQ(listener.received(bytes, sizeof bytes), c.sent) << c.name;
    }
    if (c.sent == 4) {
      EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0) << "one XDR int of 0";
    }
    int32_t flag = -1;
    int32_t kept_port = 0;
    // Reading the compatibility info fails for a removed peer, so its return value tells whether
    // the entry survived.
    EXPECT_EQ(get_peer_compat_info(peer, &flag, &kept_port) != 0, c.peer_kept) << c.name;
    if (c.peer_kept) {
      EXPECT_EQ(flag, 1) << c.name;
    }
    invalidate_peer(peer);
  }
}

}  // namespace
