// The peer table without any network: handles, the full table and its
// collection, the accessors' refusals of stale handles.
#include <gtest/gtest.h>

#include <cstring>

#include "ipc/peerdb.h"
#include "ipc/sessstack.h"

namespace {

// Addresses built here differ only in their program number, so that number alone tells one test
// peer from another.
PeerChannelAddress address_of(int32_t program) {
  PeerChannelAddress address = {};
  address.kind = CHANNEL_INTERNET;
  address.program = program;
  address.version = 2;
  address.host[0] = 127;
  address.host[3] = 1;
  return address;
}

class PeerTable : public testing::Test {
 protected:
  // The peer table and session stack outlive a fixture object, so both are emptied before and
  // after a test; leftover peers would change which index the next add takes.
  PeerTable() { reset(); }
  ~PeerTable() override { reset(); }
  static void reset() {
    reset_all_peers();
    // A null argument discards the popped entry. The loop ends when the pop returns 0 on an empty
    // stack.
    while (session_stack_pop(nullptr)) {
    }
  }
  // A peer reached directly: alive without a message module to ask.
  static PeerHandle direct(int32_t program) {
    const PeerChannelAddress address = address_of(program);
    PeerHandle handle = {};
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A failed add is reported and the handle is returned anyway.
    EXPECT_EQ(add_peer("direct", COMM_TYPE_RPC, COMM_VERSION_SESSION, 0, program, &address, PEER_DIRECT, &handle), 1);
    return handle;
  }
};

}  // namespace

TEST_F(PeerTable, StaleHandlesFailEveryAccessor) {
  const PeerHandle first = direct(1);
  ASSERT_EQ(invalidate_peer(first), 1);
  // Fill the table so that the freed entry is taken again.
  PeerHandle reused = {-1, -1};
  // The freed index need not be the next one handed out, so peers are added until it comes round.
  // The table is empty here, so PEER_TABLE_SIZE adds are enough to reach it.
  for (int i = 0; i < PEER_TABLE_SIZE && reused.index != first.index; ++i) reused = direct(100 + i);
  ASSERT_EQ(reused.index, first.index);
  // The index is shared by both handles; only the unique number tells the old holder from the new
  // one.
  EXPECT_NE(reused.unique, first.unique);
  int32_t word = 0;
  int32_t other = 0;
  PeerChannelAddress address = address_of(5);
  CommChannel channel = {};
  EXPECT_EQ(get_peer_comm_type(first, &word), 0);
  EXPECT_EQ(get_peer_type(first, &word), 0);
  EXPECT_EQ(set_peer_type(first, 2), 0);
  EXPECT_EQ(set_peer_compat_info(first, 1, 2), 0);
  EXPECT_EQ(get_peer_compat_info(first, &word, &other), 0);
  EXPECT_EQ(set_peer_out_request_address(first, &address), 0);
  EXPECT_EQ(get_peer_out_channel(first, &channel), 0);
  EXPECT_EQ(set_peer_mm_address(first, &address), 0);
  EXPECT_EQ(get_peer_incarnation_number(first, &word), 0);
  EXPECT_EQ(invalidate_peer(first), 0);
  EXPECT_EQ(verify_peer(first, 1), 0);
  EXPECT_EQ(peer_handle_valid(first.index, first.unique), 0);
  // The new entry is untouched by all of that.
  EXPECT_EQ(get_peer_type(reused, &word), 1);
  // The refused setters named this same index, so a write that went by index alone would have
  // landed in this entry.
  EXPECT_EQ(word, PEER_DIRECT);
}

TEST_F(PeerTable, HandlesFromBeforeAResetStayStale) {
  const PeerHandle before = direct(3);
  // The reset empties the table but must not restart the unique numbers. The next peer takes the
  // same index, and with a repeated unique number the old handle would become valid again.
  ASSERT_EQ(reset_all_peers(), 1);
  const PeerHandle after = direct(3);
  ASSERT_EQ(after.index, before.index);
  EXPECT_EQ(peer_handle_valid(before.index, before.unique), 0);
  EXPECT_EQ(peer_handle_valid(after.index, after.unique), 1);
}

TEST_F(PeerTable, TheHundredAndFirstPeer) {
  PeerHandle handles[PEER_TABLE_SIZE];
  for (int i = 0; i < PEER_TABLE_SIZE; ++i) {
    handles[i] = direct(200 + i);
    SessionStackEntry entry = {};
    entry.peer = handles[i];
    // Being on the session stack is what protects a peer from collection, so all the entries are
    // pushed.
    ASSERT_EQ(session_stack_push(&entry), 1);
  }
  // Every peer alive and on the stack: nothing can be collected.
  PeerHandle extra = {};
  const PeerChannelAddress address = address_of(999);
  EXPECT_EQ(add_peer("extra", COMM_TYPE_RPC, COMM_VERSION_SESSION, 0, 999, &address, PEER_DIRECT, &extra), 0);
  // A refused add also overwrites the caller's handle with index -1, so the zeroed handle cannot
  // be mistaken for entry 0.
  EXPECT_EQ(extra.index, -1);
  SessionStackEntry top = {};
  // The pop yields the peer pushed last. The table is still full, but this one peer may now be
  // collected.
  ASSERT_EQ(session_stack_pop(&top), 1);
  // One off the stack: it makes room.
  ASSERT_EQ(add_peer("extra", COMM_TYPE_RPC, COMM_VERSION_SESSION, 0, 999, &address, PEER_DIRECT, &extra), 1);
  EXPECT_EQ(extra.index, top.peer.index);
  // Collection ends the old peer: its entry has a new owner, and the handle popped above no longer
  // passes.
  EXPECT_EQ(peer_handle_valid(top.peer.index, top.peer.unique), 0);
}

TEST_F(PeerTable, OutRequestAddressIsForcedToInternetAndLookups) {
  const PeerHandle peer = direct(7);
  PeerChannelAddress request = address_of(0x40000009);
  request.kind = CHANNEL_UNINITIALIZED;
  ASSERT_EQ(set_peer_out_request_address(peer, &request), 1);
  PeerChannelAddress stored = {};
  ASSERT_EQ(get_peer_out_request_address(peer, &stored), 1);
  EXPECT_EQ(stored.kind, CHANNEL_INTERNET);
  PeerHandle found = {};
  EXPECT_EQ(get_peer_by_req_address(&stored, &found), 1);
  EXPECT_EQ(found.unique, peer.unique);
  const PeerChannelAddress mm = address_of(7);
  // This address equals the one direct(7) registered, so the search by module address must lead to
  // the same peer.
  EXPECT_EQ(get_peer_by_mm_address(&mm, &found), 1) << "no module client: found without asking";
  EXPECT_EQ(find_async_peer(&found), 0);
  EXPECT_EQ(set_peer_type(peer, PEER_ASYNC), 1);
  EXPECT_EQ(find_async_peer(&found), 1);
  // The walk starts at -1, before the first index. Passing the found index back continues after
  // it, and 0 means that no further peer exists.
  EXPECT_EQ(next_peer(-1, 0, &found), 1);
  EXPECT_EQ(found.index, peer.index);
  EXPECT_EQ(next_peer(peer.index, 0, &found), 0);
  // Addresses compare by their first four words and four host bytes.
  PeerChannelAddress a = address_of(1);
  PeerChannelAddress b = a;
  // Host byte 5 lies beyond the four that are compared, so the addresses stay equal; byte 3 is the
  // last one that counts.
  b.host[5] = 9;
  EXPECT_EQ(peer_addresses_equal(&a, &b), 1);
  b.host[3] = 2;
  EXPECT_EQ(peer_addresses_equal(&a, &b), 0);
}
