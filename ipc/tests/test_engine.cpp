// Engine runs that end before anything travels: a full session stack, a
// service asked for while a call is in progress, a layer that is not
// active; and the names of tokens, states and statuses.
#include <gtest/gtest.h>

#include <string>

#include "ipc/commlayer.h"
#include "ipc/engine.h"
#include "ipc/peerdb.h"
#include "ipc/session.h"
#include "ipc/sessstack.h"

namespace {

class EngineRuns : public testing::Test {
 protected:
  EngineRuns() { reset(); }
  ~EngineRuns() override { reset(); }
  static void reset() {
    while (session_stack_pop(nullptr)) {
    }
    reset_all_peers();
    clear_current_session_id();
    set_comm_active(0);
  }
};

TEST_F(EngineRuns, EndWithoutSending) {
  PeerChannelAddress none = {};
  PeerHandle peer = {-1, -1};
  ASSERT_EQ(add_peer("callee", COMM_TYPE_RPC, COMM_VERSION_SESSION, 0, 0, &none, PEER_DIRECT, &peer), 1);
  struct Case {
    const char* name;
    int fill;  // entries pushed before the run
    int active;
    int32_t status;
    int32_t depth_after;
  };
  const Case cases[] = {
      {"layer not active", 0, 0, 8, 0},
      {"full stack: nothing is sent, the layer goes inactive", SESSION_STACK_SIZE, 1, 9, SESSION_STACK_SIZE},
      {"a transport failure of an unreachable peer", 0, 1, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (session_stack_pop(nullptr)) {
    }
    for (int i = 0; i < c.fill; ++i) {
      SessionStackEntry entry = {};
      entry.peer = {-1, -1};
      ASSERT_EQ(session_stack_push(&entry), 1);
    }
    set_comm_active(c.active);
    void* request = nullptr;
    void* reply = nullptr;
    int32_t status = 0;
    comm_call_with_callback(peer, 42, 9, 1, &request, &reply, 5, 0, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(session_stack_depth(), c.depth_after);
  }
}

TEST_F(EngineRuns, ServiceDuringACallFails) {
  SessionStackEntry entry = {};
  entry.peer = {-1, -1};
  ASSERT_EQ(session_stack_push(&entry), 1);
  set_comm_active(1);
  // The refused start returns at once: no wait, the call's entry and the
  // layer untouched.
  comm_service_a_call(5, 0);
  EXPECT_EQ(comm_active(), 1);
  EXPECT_EQ(session_stack_depth(), 1);
  EXPECT_FALSE(in_session());
}

TEST(EngineNames, Tables) {
  EXPECT_STREQ(comm_token_name(CALL_SOMEBODY), "CALL_SOMEBODY");
  EXPECT_STREQ(comm_token_name(INVALID_TOKEN), "INVALID_TOKEN");
  EXPECT_STREQ(comm_state_name(NEGOTIATE_SESSION), "NEGOTIATE_SESSION");
  EXPECT_STREQ(comm_state_name(9), "INVALID_STATE");
  EXPECT_STREQ(com_ses_name(0), "COM_SES_SUCCESS");
  EXPECT_STREQ(com_ses_name(8), "UNDEFINED!");
  const std::pair<int32_t, const char*> transports[] = {{0, "TRANSP_STATUS_OK"}, {3, "TRANSP_STATUS_SVCERR"},
                                                        {4, "UNDEFINED"}, {5, "TRANSP_STATUS_INTERNAL"},
                                                        {6, "UNDEFINED"}};
  for (const auto& [status, name] : transports) EXPECT_STREQ(transp_status_name(status), name);
  EXPECT_STREQ(comm_spell_stack(), "session: empty stack\n");
}

}  // namespace
