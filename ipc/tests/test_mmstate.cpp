// The layer's state without a network: names for traces, the answers of a
// process without a message module, session ids and the session stack, the
// RPC table's bounds and the transient range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ipc/mmclient.h"
#include "ipc/peerdb.h"
#include "ipc/rpctable.h"
#include "ipc/session.h"
#include "ipc/sessmsg.h"
#include "ipc/sessstack.h"

// The table is filled before the loop compares, so each returned pointer must stay valid and
// unchanged through the calls after it. If the formatted texts shared one buffer, "Invalid status
// 8" would already be overwritten by the time its row is checked.
TEST(MmNames, StatusesReasonsAndAddresses) {
  struct Case {
    const char* got;
    const char* want;
  };
  PeerChannelAddress inet = {};
  inet.kind = CHANNEL_INTERNET;
  inet.program = 1073741825;
  inet.version = 2;
  // Three of these bytes are above 127, so the text must be built from unsigned values: 192 read
  // as a signed char would print as -64.
  const unsigned char host[] = {192, 168, 0, 250};
  memcpy(inet.host, host, 4);
  PeerChannelAddress pipes = {};
  pipes.kind = CHANNEL_ANONPIPES;
  PeerChannelAddress odd = {};
  odd.kind = 7;
  const Case cases[] = {
      {mm_status_name(0), "SUCCESS"},
      {mm_status_name(7), "COM_SES_UNKNOWN_ERR"},
      {mm_status_name(8), "Invalid status 8"},
      {sm_reason_name(6), "SM_CANCEL_PROTO"},
      {sm_reason_name(-1), "Invalid reason -1"},
      {sm_type_name(8), "SM_TYPE_ERROR"},
      {sm_type_name(10), "Invalid type 10"},
      {sm_msg_type_name(5), "SM_MSG_ABORT"},
      {callback_state_name(9), "INVALID_STATE"},
      {inet_addr_string(10, 0, 0, 1), "10.0.0.1"},
      {channel_address_string(inet), "192.168.0.250:1073741825.2"},
      {channel_address_string(PeerChannelAddress{}), "UNINITIALIZED"},
      {channel_address_string(pipes), "ANONPIPES"},
      {channel_address_string(odd), "UNKNOWN TYPE"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(MmState, WithoutAModuleNothingIsAsked) {
  // The reset has to come before the mode is set, because a reset also puts the mode back to
  // MM_MODE_MODULE, as the check after the second reset shows.
  mm_reset();
  mm_set_mode(MM_MODE_NONE);
  EXPECT_EQ(mm_in_use(), 0);
  SessionMessage message = {};
  RequestList* list = nullptr;
  const Session_Id session = {1, 2, 3, 4};
  EXPECT_EQ(pcm_getnext_any_session_msg(&message), 0);
  EXPECT_EQ(pcm_getnext_sess_msg(&session, &message), 0);
  EXPECT_EQ(pcm_get_all_request_messages(&list), 0);
  // Unlike the fetching calls above, which answer 0 for nothing found, deleting and shutting down
  // answer 1 here: with no module there is nothing to do, and that counts as success.
  EXPECT_EQ(delete_queued_request(4), 1);
  EXPECT_EQ(send_shutdown(), 1);
  EXPECT_EQ(mm_count_queued(), 0);
  mm_reset();
  EXPECT_EQ(mm_get_mode(), MM_MODE_MODULE);
  // The probing address defaults to the well-known program.
  PeerChannelAddress probe = {};
  ASSERT_EQ(mm_get_probe_address(&probe), 1);
  EXPECT_EQ(probe.program, MM_PROBE_PROGRAM);
  EXPECT_EQ(probe.version, MM_PROBE_VERSION);
  EXPECT_EQ(probe.kind, CHANNEL_INTERNET);
  // An address of another kind is not initialised: its first word answers.
  PeerChannelAddress none = {};
  none.reserved = 0;
  EXPECT_EQ(session_initialize(none, 0), 0);
  none.reserved = 5;
  EXPECT_EQ(session_initialize(none, 0), 5);
}

TEST(MmState, ParentLinkInTableEntryZero) {
  // The link is written into entry 0 of the shared RPC table, and mm_get_parent_port reads the
  // same port back. The test does not restore the entry afterwards.
  ASSERT_EQ(mm_set_parent_link(6010), 1);
  const RpcTableEntry* entry = get_rpc_table_entry16(0);
  EXPECT_EQ(entry->parent_link_kind, 2);
  EXPECT_EQ(entry->parent_port, 6010);
  int32_t port = 0;
  ASSERT_EQ(mm_get_parent_port(&port), 1);
  EXPECT_EQ(port, 6010);
  EXPECT_EQ(commsg_is_alive(), -2);
}

TEST(SessionIds, CounterCurrentIdAndAbortedFlag) {
  // The reset restarts the counter, without which the first id would not be sure to carry 1.
  session_reset();
  Session_Id first = {};
  ASSERT_EQ(new_session_id(&first), 1);
  EXPECT_EQ(first.counter, 1);
  EXPECT_EQ(new_session_id(nullptr), 0);
  Session_Id current = {};
  // Making an id does not make it current; that takes the separate set_current_session_id call
  // below.
  EXPECT_EQ(get_current_session_id(&current), 0);
  EXPECT_EQ(in_session(), 0);
  set_current_session_id(first.counter, first.pid, first.host, first.usec);
  set_session_aborted(1);
  ASSERT_EQ(get_current_session_id(&current), 1);
  EXPECT_EQ(memcmp(&current, &first, sizeof current), 0);
  EXPECT_EQ(session_aborted(), 1);
  clear_current_session_id();
  EXPECT_EQ(session_aborted(), 0) << "clearing the id clears the flag";
  // A counter of -1 marks an id that does not count as valid.
  const Session_Id compat = {-1, 0, 0, 0};
  EXPECT_EQ(session_id_valid(&compat), 0);
}

TEST(SessionStack, HoldsAHundredAndRefusesMore) {
  // The stack outlives a single test, so whatever is left on it is popped first. A null target
  // discards the entry, and the 0 returned on an empty stack ends the loop.
  while (session_stack_pop(nullptr)) {
  }
  SessionStackEntry entry = {};
  for (int i = 0; i < SESSION_STACK_SIZE; ++i) {
    // Each peer gets a distinct pair, so index 5 goes with 1005. The lookups below rely on this:
    // {5, 1005} is found deep in the stack, while {5, 1006} is not, since both fields have to
    // match.
    entry.peer = {i, 1000 + i};
    ASSERT_EQ(session_stack_push(&entry), 1);
  }
  EXPECT_EQ(session_stack_push(&entry), 0);
  EXPECT_EQ(peer_on_session_stack(PeerHandle{5, 1005}), 1);
  EXPECT_EQ(peer_on_session_stack(PeerHandle{5, 1006}), 0);
  // The reason is stored in the top entry, which is why the next pop hands it back. Popping before
  // this call would lose the entry meant to receive it.
  session_stack_set_abort_reason(SM_ABORT_ERROR);
  PeerHandle last = {};
  ASSERT_EQ(get_handle_to_last_caller(&last), 1);
  EXPECT_EQ(last.index, SESSION_STACK_SIZE - 1);
  SessionStackEntry top = {};
  ASSERT_EQ(session_stack_pop(&top), 1);
  EXPECT_EQ(top.abort_reason, SM_ABORT_ERROR);
  while (session_stack_pop(nullptr)) {
  }
  EXPECT_EQ(session_stack_is_empty(), 1);
  EXPECT_EQ(get_handle_to_last_caller(&last), 0);
}

TEST(RpcTable, BoundsAndTheTransientRange) {
  // The last valid index is 20, so the table has 21 entries, and a negative index must be refused
  // as well as one past the end.
  EXPECT_NE(get_rpc_table_entry16(20), nullptr);
  EXPECT_EQ(get_rpc_table_entry16(21), nullptr);
  EXPECT_EQ(get_rpc_table_entry16(-1), nullptr);
  struct Case {
    int32_t number;
    int32_t next;
  };
  const Case cases[] = {
      {0, RPC_TRANSIENT_FIRST},
      {RPC_TRANSIENT_FIRST, RPC_TRANSIENT_FIRST + 1},
      {RPC_TRANSIENT_LAST, RPC_TRANSIENT_FIRST},  // wraps within the range
      {0x60000000, RPC_TRANSIENT_FIRST},
      {0x60000001, RPC_TRANSIENT_FIRST},
  };
  // A number inside the range moves up by one; the last one, and numbers outside such as 0, give
  // the first. The result therefore never leaves the transient range for these inputs.
  for (const Case& c : cases) EXPECT_EQ(rpc_next_transient(c.number), c.next) << c.number;
  EXPECT_EQ(register_transient_rpc(nullptr, 1, nullptr, 6), 0);
}
