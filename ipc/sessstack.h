// The session stack: one entry per call in progress in this process,
// outgoing or served.
#pragma once
#include <cstdint>

#include "ipc/commrec.h"

constexpr int32_t SESSION_STACK_SIZE = 100;

// Callback states of an entry.
constexpr int32_t CALLBACK_NOOP = 0;
constexpr int32_t CALLBACK_WAITING_FOR_REQUEST = 1;
constexpr int32_t CALLBACK_WAITING_FOR_CALLBACK = 2;
constexpr int32_t CALLBACK_SEND_CALLBACK = 3;
constexpr int32_t CALLBACK_SEND_REPLY = 4;

struct SessionStackEntry {
  int32_t state;
  int32_t prod;
  PeerHandle peer;
  int32_t callback_state;
  Session_Id session;
  int32_t request_id;
  int32_t request_func;
  int32_t abort_reason;
};

int session_stack_push(const SessionStackEntry* entry);
// Pops the top entry into `entry` (may be NULL); 0 when empty.
int session_stack_pop(SessionStackEntry* entry);
int session_stack_is_empty();
int32_t session_stack_depth();
// The top entry, or NULL when empty.
const SessionStackEntry* session_stack_top();
void session_stack_set_abort_reason(int32_t reason);
int peer_on_session_stack(PeerHandle peer);

const char* callback_state_name(int32_t state);
