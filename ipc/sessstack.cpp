// The session stack of the communication engine: a fixed array of entries.
#include "ipc/sessstack.h"

namespace {

// Keeps the calls in progress as an array whose first g_depth entries are live. Push and pop copy
// whole entries, so callers keep no link to the array except through session_stack_top. The depth
// is checked before each access to the top.
SessionStackEntry g_stack[SESSION_STACK_SIZE];
int32_t g_depth = 0;

}  // namespace

int session_stack_push(const SessionStackEntry* entry) {
  if (entry == nullptr || g_depth >= SESSION_STACK_SIZE) return 0;  // full: refused
  g_stack[g_depth++] = *entry;
  return 1;
}

int session_stack_pop(SessionStackEntry* entry) {
  if (g_depth == 0) return 0;
  --g_depth;
  if (entry != nullptr) *entry = g_stack[g_depth];
  return 1;
}

int session_stack_is_empty() { return g_depth == 0 ? 1 : 0; }

int32_t session_stack_depth() { return g_depth; }

// The pointer leads into the array itself, so a pop followed by a push overwrites what it shows.
const SessionStackEntry* session_stack_top() { return g_depth > 0 ? &g_stack[g_depth - 1] : nullptr; }

void session_stack_set_abort_reason(int32_t reason) {
  if (g_depth > 0) g_stack[g_depth - 1].abort_reason = reason;
}

int peer_on_session_stack(PeerHandle peer) {
  for (int32_t i = 0; i < g_depth; ++i) {
    // Both index and unique must match, so a handle sharing just the index does not count.
    if (g_stack[i].peer.index == peer.index && g_stack[i].peer.unique == peer.unique) return 1;
  }
  return 0;
}

const char* callback_state_name(int32_t state) {
  static const char* const kNames[] = {"CALLBACK_NOOP", "CALLBACK_WAITING_FOR_REQUEST",
                                       "CALLBACK_WAITING_FOR_CALLBACK", "CALLBACK_SEND_CALLBACK",
                                       "CALLBACK_SEND_REPLY"};
  return state >= 0 && state <= CALLBACK_SEND_REPLY ? kNames[state] : "INVALID_STATE";
}
