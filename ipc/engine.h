// The communication engine: one outgoing call, or the service of one
// incoming call, carried through a session with a peer as a table-driven
// state machine over the transports and the message modules.
#pragma once
#include <cstdint>

#include "ipc/commrec.h"
#include "ipc/packet.h"
#include "ipc/svcreg.h"

// Input tokens.
enum CommToken : int32_t {
  EPSILON_TRANSITION = 0,
  CALL_SOMEBODY = 1,
  SERVICE_A_CALL = 2,
  TIMED_OUT = 3,
  RPC_SAME_SID = 4,
  CALLBACK_ARRIVED = 5,
  RPC_REPLY_ARRIVED = 6,
  WAIT_FOR_CALLBACK = 7,
  RPC_FAILURE = 8,
  SESSION_ACCEPTED = 9,
  SESSION_REJECTED = 10,
  SESSION_CANCELLED = 11,
  ABANDON_SESSION = 12,
  NO_INPUT = 13,
  CALLBACK_TIMEOUT = 14,
  COMPAT_SESSION = 15,
  INVALID_TOKEN = 16,
};

// States.
enum CommState : int32_t {
  IN_APPN = 0,
  WAIT_INCOMING_REQ = 1,
  WAITING_CALLBACK = 2,
  GOT_RPC_REPLY = 3,
  NEGOTIATE_SESSION = 4,
};

struct CommEngineState {
  int32_t token;
  int32_t type;
  PeerHandle peer;
  int32_t session_seconds;
  int32_t function;
  int32_t version;
  void** request_data;
  void** reply_data;
  timeval call_timeout;
  int32_t no_callback;
  int32_t p_error;
  timeval service_timeout;
  uint64_t deadline_usec;
  Session_transp_data transport;
  int32_t request_program;
  PeerHandle caller;
  int32_t request_function;
  int32_t request_version;
  void* request_cell;
  void* out_data;
  DataFreeClosure* out_data_free;
  PeerHandle session_peer;
  int32_t session_flag;
  int32_t state;
};

// Runs one outgoing call; the run's p_error in `status` (8 when the layer
// is not active, 9 when it went inactive during the call).
void comm_call_with_callback(PeerHandle peer, int32_t type, int32_t function, int32_t version, void** request,
                             void** reply, int32_t seconds, int32_t usec, int32_t* status);
void comm_call_no_callback(PeerHandle peer, int32_t type, int32_t function, int32_t version, void** request,
                           void** reply, int32_t seconds, int32_t usec, int32_t* status);
// Serves at most one incoming call.
void comm_service_a_call(int32_t seconds, int32_t usec);

int engine(CommEngineState* state);
int wait_for_input(CommEngineState* state);
int change_state(CommEngineState* state);
int check_input_from_peers(CommEngineState* state);
void comm_free_in_data(DataFreeClosure* closure, void* data);

// Silent polls while waiting for a callback before the peer is checked.
int32_t engine_set_liveness_polls(int32_t polls);

const char* comm_token_name(int32_t token);
const char* comm_state_name(int32_t state);
const char* com_ses_name(int32_t status);
const char* transp_status_name(int32_t status);
const char* comm_spell_peer(PeerHandle peer);
const char* comm_spell_stack_entry(int32_t index);
const char* comm_spell_stack();
