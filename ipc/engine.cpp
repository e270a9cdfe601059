// The communication engine: the run, the input wait per state, the
// transitions, sending a request, serving a request and reading peers.
#include "ipc/engine.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "ipc/commlayer.h"
#include "ipc/inputpoll.h"
#include "ipc/mmclient.h"
#include "ipc/peerdb.h"
#include "ipc/session.h"
#include "ipc/sessnego.h"
#include "ipc/sessorder.h"
#include "ipc/sessstack.h"
#include "ipc/transport.h"

namespace {

// Runs remote calls as a state machine. An entry function fills a CommEngineState with a start
// token, then engine() alternates between a wait, which turns input into a token, and a
// transition, which turns the token into the next state, until the state is IN_APPN again. An
// outgoing call negotiates a session, sends its request and then has its reply at once or waits
// for it, serving requests that arrive meanwhile. Nested runs share one session stack, so pushes
// and pops must balance. p_error carries the outcome, and a 0 from engine() makes the entry
// functions switch the whole layer off.
int32_t g_no_input_count = 0;
int32_t g_liveness_polls = 100;
constexpr int32_t kPeerPollMs = 1000;

void trace(const char* where, const char* text) { zel_log_disabled(0, 0, where, "%s", text); }

// Gives the time in the same unit as span_usec(), so that the two can be added to form
// deadline_usec.
uint64_t now_usec() {
  timeval now = {};
  gettimeofday(&now, nullptr);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_usec);
}

// Turns a timeout into microseconds: {5, 500000} gives 5500000. Negative seconds give 0 and a
// negative microsecond part counts as 0, so the unsigned sum cannot wrap into a huge deadline.
uint64_t span_usec(timeval span) {
  if (span.tv_sec < 0) return 0;
  return static_cast<uint64_t>(span.tv_sec) * 1000000u + static_cast<uint64_t>(span.tv_usec > 0 ? span.tv_usec : 0);
}

bool stack_empty() { return session_stack_is_empty() != 0; }

void pop() { session_stack_pop(nullptr); }

// A refused push fails the run before anything is sent or served: the
// later pops would take outer entries and replies would go astray.
bool push(CommEngineState* state, const SessionStackEntry& entry) {
  if (session_stack_push(&entry)) return true;
  trace("engine", "session stack full\n");
  state->p_error = 8;
  return false;
}

// The ends of a transition shared by the states: control goes back to the
// application, or the state does not expect the token (p_error 8).
int back_to_application(CommEngineState* state) {
  state->state = IN_APPN;
  return 1;
}

int unexpected_token(CommEngineState* state) {
  state->p_error = 8;
  return 0;
}

// Both fields must match, because an index can be used again by a later peer that has another
// unique number.
bool same_peer(PeerHandle a, PeerHandle b) { return a.index == b.index && a.unique == b.unique; }

// The caller is the peer that replies go to; session_peer is the one whose liveness is watched,
// and liveness_watch() does so only while session_flag is set.
void set_accepted(CommEngineState* state, const SessionInput& input) {
  state->caller = input.peer;
  state->session_peer = input.peer;
  state->session_flag = 1;
}

// The message module's answer in a state that waits; false when the result
// cannot be classified.
bool classify_message(CommEngineState* state, int status, int32_t result, const SessionInput& input,
                      bool incoming) {
  // A failed exchange with the message module still returns true: the token leads the run back to
  // the application with p_error 4. Only a result outside the known set returns false, which ends
  // engine() with 0 and so makes the layer inactive.
  if (status != COM_SES_SUCCESS) {
    state->token = INVALID_TOKEN;
    state->p_error = 4;
    return true;
  }
  switch (result) {
    case SESS_INPUT_NONE:
      state->token = TIMED_OUT;
      state->p_error = 0;
      return true;
    case SESS_INPUT_ACCEPTED:
      // Only the wait for an incoming request can yield COMPAT_SESSION, since poll_for_messages()
      // is the one transition that handles it.
      if (incoming && input.compat) {
        state->token = COMPAT_SESSION;
        state->request_program = 0;
      } else {
        state->token = SESSION_ACCEPTED;
      }
      state->p_error = 0;
      set_accepted(state, input);
      return true;
    case SESS_INPUT_CANCELLED:
      state->token = SESSION_CANCELLED;
      state->p_error = 5;
      return true;
    case SESS_INPUT_ABORTED:
      state->token = ABANDON_SESSION;
      state->p_error = 6;
      return true;
    default:
      state->token = INVALID_TOKEN;
      state->p_error = 4;
      return false;
  }
}

// Reads the peers and fits the outcome to service_loop(), which has no case for TIMED_OUT: a
// passed deadline becomes CALLBACK_TIMEOUT and a failed read becomes ABANDON_SESSION.
void check_peers(CommEngineState* state) {
  state->token = NO_INPUT;
  if (!check_input_from_peers(state)) {
    state->token = ABANDON_SESSION;
    return;
  }
  state->p_error = 0;
  if (state->token == TIMED_OUT) state->token = CALLBACK_TIMEOUT;
}

bool wait_callback_input(CommEngineState* state) {
  bool checked = false;
  // With a call outstanding the peers are read first, so a reply or nested request wins over
  // session messages. With an empty stack the message module is asked first and the peers only if
  // it has nothing. `checked` keeps one pass from polling the peers twice, which could cost two
  // full poll intervals.
  if (!stack_empty()) {
    checked = true;
    check_peers(state);
    if (state->token != NO_INPUT) return true;
  }
  SessionInput input = {};
  int32_t result = SESS_INPUT_NONE;
  // The wait of 0 seconds only looks at what is there; the pause between passes comes from the
  // poll in check_input_from_peers().
  const int status = get_input_message(0, &input, &result);
  if (status != COM_SES_SUCCESS) {
    state->token = INVALID_TOKEN;
    state->p_error = 4;
    return true;
  }
  if (result == SESS_INPUT_NONE) {
    if (!checked) check_peers(state);
    return true;
  }
  if (result == SESS_INPUT_ACCEPTED || result == SESS_INPUT_CANCELLED || result == SESS_INPUT_ABORTED) {
    return classify_message(state, status, result, input, false);
  }
  state->p_error = 4;
  return false;
}

// ---- Sending a request ----

// A full stack could not take the entry of this call: fail before
// anything is sent or served.
bool stack_has_room(CommEngineState* state) {
  // The entry is pushed only after the request has gone out, or after it has been acknowledged, so
  // room must be known beforehand. At a depth of SESSION_STACK_SIZE - 1 one more call still fits.
  if (session_stack_depth() < SESSION_STACK_SIZE) return true;
  trace("engine", "session stack full\n");
  state->p_error = 8;
  state->state = IN_APPN;
  return false;
}

void send_request(CommEngineState* state) {
  if (!stack_has_room(state)) return;
  // The state is set for the good case; each failing path below puts IN_APPN back, which ends the
  // loop in engine().
  state->state = GOT_RPC_REPLY;
  Session_transp_data* record = &state->transport;
  *record = {};
  record->header.type = state->type;
  record->header.function = state->function;
  record->header.version = state->version;
  record->header.data_kind = DATA_KIND_QUESTION;
  record->header.may_return_callback = state->no_callback ? 2 : 0;
  mm_get_own_address(&record->header.sender_request_address);
  mm_get_mm_address(&record->header.sender_mm_address);
  record->reply_data = state->reply_data;
  record->request_data = state->request_data;
  record->expected_peer = {-1, -1};
  if (!get_peer_comm_version(state->peer, &record->comm_version)) trace("send_request", "get_peer_comm_version failed");
  if (!get_peer_comm_type(state->peer, &record->comm_type)) trace("send_request", "get_peer_comm_type failed");
  if (!get_peer_out_channel(state->peer, &record->channel)) trace("send_request", "get_peer_out_channel failed");
  if (!get_peer_out_request_address(state->peer, &record->out_request_address)) {
    trace("send_request", "get_peer_out_request_address failed");
  }
  if (!get_current_session_id(&record->header.session)) {
    // Nothing can be sent without a session: the call fails, the process
    // goes on.
    state->p_error = 8;
    state->state = IN_APPN;
    return;
  }
  record->header.request_id = next_request_id();
  TransportStatus status = {};
  send_data(record, &status);
  if (status.status == TRANSP_STATUS_OK) {
    state->p_error = 0;
    // With the session version the peer's answer comes in answer_header, with the old version in
    // the record's own header. The next line copies the kind over, because wait_for_input() looks
    // only at header.data_kind to tell a finished call from one whose reply comes later.
    const bool reply_now = record->comm_version == COMM_VERSION_SESSION
                               ? record->answer_header.data_kind == DATA_KIND_ACK_REPLY
                               : record->header.data_kind == DATA_KIND_ACK_REPLY;
    if (record->comm_version == COMM_VERSION_SESSION) record->header.data_kind = record->answer_header.data_kind;
    SessionStackEntry entry = {};
    entry.prod = state->type;
    entry.peer = state->peer;
    get_current_session_id(&entry.session);
    entry.request_id = record->header.request_id;
    entry.request_func = state->function;
    // CALLBACK_NOOP marks a call that waits for nothing more; got_rpc_reply() pops its entry in
    // the next step. Otherwise the entry stays on the stack through WAITING_CALLBACK until the
    // reply arrives or the wait is given up.
    entry.callback_state = reply_now || state->no_callback ? CALLBACK_NOOP : CALLBACK_WAITING_FOR_CALLBACK;
    if (!push(state, entry)) state->state = IN_APPN;
    return;
  }
  state->p_error = 4;
  // An old-version peer that failed at the RPC level is invalidated as a whole. In all other cases
  // the session is aborted, and the reason is handed to the stack so that an enclosing call learns
  // of it.
  if (record->comm_version == COMM_VERSION_OLD && status.status == TRANSP_STATUS_RPCERR) {
    invalidate_peer(state->peer);
  } else {
    abort_this_session(state->peer, SM_ABORT_ERROR);
  }
  session_stack_set_abort_reason(SM_ABORT_ERROR);
  state->state = IN_APPN;
}

// ---- Serving a request ----

struct FreeContext {
  int32_t type;
  int32_t version;
  int32_t function;
  int32_t data_kind;
};

void free_context(DataFreeClosure* closure, void* data) { comm_free_in_data(closure, data); }

// Answers the packet just received: the same header and channel, with only the data kind changed
// and no data attached. The transport record must therefore still be that of the packet being
// acknowledged.
bool acknowledge(CommEngineState* state, int32_t data_kind) {
  Session_transp_data ack = {};
  ack.header = state->transport.header;
  ack.header.data_kind = data_kind;
  ack.comm_version = state->transport.comm_version;
  ack.comm_type = state->transport.comm_type;
  ack.channel = state->transport.channel;
  TransportStatus status = {};
  send_ack(&ack, &status);
  return status.status == TRANSP_STATUS_OK;
}

// Sends the result in one of two ways. CALLBACK_SEND_CALLBACK sends it as a message of its own on
// the caller's out channel; other states put it into the acknowledgement that the caller is still
// waiting for. Function and request id come from the stack entry, so the caller can match the
// reply to its request.
bool send_reply(CommEngineState* state, const SessionStackEntry& entry, bool aborted, void** out_cell) {
  const Session_transp_data& received = state->transport;
  Session_transp_data reply = {};
  reply.header.type = state->request_program;
  reply.header.function = entry.request_func;
  reply.header.version = state->request_version;
  reply.header.request_id = entry.request_id;
  mm_get_mm_address(&reply.header.sender_mm_address);
  mm_get_own_address(&reply.header.sender_request_address);
  reply.reply_data = out_cell;
  reply.comm_version = received.comm_version;
  reply.comm_type = received.comm_type;
  reply.channel = received.channel;
  reply.out_request_address = received.header.sender_request_address;
  reply.expected_peer = {-1, -1};
  if (!get_current_session_id(&reply.header.session)) return false;
  TransportStatus status = {};
  if (entry.callback_state == CALLBACK_SEND_CALLBACK) {
    // The service function has run since the request arrived and the peer may have been freed
    // meanwhile, so the handle is tested before its channel is fetched.
    if (!peer_handle_valid(state->caller.index, state->caller.unique)) return false;
    reply.header.data_kind = DATA_KIND_REPLY;
    get_peer_out_channel(state->caller, &reply.channel);
    send_data(&reply, &status);
  } else {
    reply.header.data_kind = aborted ? DATA_KIND_ACK_ABORTED : DATA_KIND_ACK_REPLY;
    get_peer_out_ack_channel(state->caller, &reply.channel);
    send_ack(&reply, &status);
  }
  if (status.status == TRANSP_STATUS_OK) return true;
  // RPC_CANTRECV means that the message went out but no answer could be read. For a reply sent as
  // its own message this counts as sent.
  return entry.callback_state == CALLBACK_SEND_CALLBACK && status.status == TRANSP_STATUS_RPCERR &&
         status.rpc_error.re_status == RPC_CANTRECV;
}

// Acknowledges the request if its sender expects that, pushes an entry, runs the service function,
// pops the entry and replies. It then either returns to the application or resumes the outer call
// that was waiting. A return of 0 stops the engine; a failed acknowledgement or reply is an
// ordinary outcome and returns 1.
int serve_request(CommEngineState* state) {
  if (!stack_has_room(state)) {
    // The packet has been received but nobody will serve it, so what is pending on the transport
    // is dropped here.
    transport_drop_pending(&state->transport);
    return 0;
  }
  const session_transmit_data& header = state->transport.header;
  SessionStackEntry entry = {};
  entry.prod = state->request_program;
  entry.peer = state->caller;
  get_current_session_id(&entry.session);
  entry.request_id = header.request_id;
  entry.request_func = header.function;
  // The sender's wish decides the answer. 0 acknowledges now and sends the reply later as a
  // message; 2, which send_request() uses for calls without callback, also acknowledges before the
  // service runs; 1 sends no early acknowledgement because the reply itself is one; 3 sends
  // neither.
  switch (header.may_return_callback) {
    case 0:
      entry.callback_state = CALLBACK_SEND_CALLBACK;
      [[fallthrough]];
    case 2:
      if (!acknowledge(state, DATA_KIND_ACK)) {
        // The request is given up before its entry was pushed, so there is nothing to pop. A
        // process that was waiting for a reply of its own goes on waiting; otherwise the run ends
        // with p_error 4.
        if (stack_empty()) {
          state->p_error = 4;
          state->state = IN_APPN;
        } else {
          state->state = WAITING_CALLBACK;
        }
        return 1;
      }
      break;
    case 1:
      entry.callback_state = CALLBACK_SEND_REPLY;
      break;
    case 3:
      entry.callback_state = CALLBACK_NOOP;
      break;
    default:
      state->p_error = 8;
      return 0;
  }
  // The entry must be on the stack while the service function runs: a call made from inside it
  // runs a nested engine(), which clears the current session id when it finds the stack empty.
  if (!push(state, entry)) return 0;
  // The request can be freed long after this state has moved on, so what its decoding depended on
  // is copied to the heap. comm_free_in_data() releases the copy.
  auto* context = static_cast<FreeContext*>(getmem(sizeof(FreeContext)));
  *context = {state->request_program, state->request_version, state->request_function, header.data_kind};
  const DataFreeClosure request_free = {free_context, context};
  void* out = nullptr;
  DataFreeClosure* out_free = nullptr;
  const ServiceGeneratorFn generator = service_fcn_generator(state->request_program, state->request_version);
  const CommServiceFn service = generator != nullptr ? generator(state->request_function) : nullptr;
  if (service != nullptr) {
    service(&state->request_cell, request_free, &out, &out_free);
  } else {
    trace("serve_request", "no service function\n");
    comm_free_in_data(const_cast<DataFreeClosure*>(&request_free), state->request_cell);
  }
  // From here on the request belongs to whoever holds the closure; the state must not reach it
  // again.
  state->request_cell = nullptr;
  // Popping into the same variable brings back the entry as it now stands, with the abort reason
  // used below.
  session_stack_pop(&entry);
  bool aborted = session_aborted() != 0;
  if (aborted && peer_has_msg_module(state->caller.index)) {
    abort_comm_session(state->caller, &entry.session, entry.abort_reason);
  }
  bool sent = true;
  // An aborted request gets an answer only with CALLBACK_SEND_REPLY, whose sender is still blocked
  // on the acknowledgement; send_reply() then marks it DATA_KIND_ACK_ABORTED.
  if (entry.callback_state != CALLBACK_NOOP && (!aborted || entry.callback_state == CALLBACK_SEND_REPLY)) {
    sent = send_reply(state, entry, aborted, &out);
    // A reply that could not be delivered is treated as an abort from here on, except for an
    // old-version callback, where the peer is invalidated instead and an outer call goes on
    // waiting.
    if (!sent && !aborted) {
      if (entry.callback_state == CALLBACK_SEND_CALLBACK && state->transport.comm_version == COMM_VERSION_OLD) {
        invalidate_peer(state->caller);
      } else {
        abort_this_session(state->caller, SM_ABORT_ERROR);
        aborted = true;
        entry.abort_reason = SM_ABORT_ERROR;
      }
    }
    if (out_free != nullptr) out_free->free_fn(out_free, out);
  }
  if (stack_empty()) {
    if (!sent) state->p_error = 4;
    state->state = IN_APPN;
    return 1;
  }
  SessionStackEntry outer = {};
  // The outer entry is taken off to learn its peer. Suppose this process called X and served Y
  // while waiting: the stack held X, Y, so Y was popped above and X is popped here. After an abort
  // X stays off and its module is told too, unless X and Y are the same peer. Otherwise X is
  // pushed back into the slot just freed.
  session_stack_pop(&outer);
  if (aborted) {
    if (!same_peer(outer.peer, state->caller) && peer_has_msg_module(outer.peer.index)) {
      abort_comm_session(outer.peer, &outer.session, entry.abort_reason);
    }
    session_stack_set_abort_reason(entry.abort_reason);
    state->p_error = 4;
    state->state = IN_APPN;
    return 1;
  }
  // Serving had made the caller the session peer; the expected sender and the liveness watch must
  // go back to the peer whose reply is outstanding.
  state->session_peer = outer.peer;
  session_stack_push(&outer);
  state->state = WAITING_CALLBACK;
  return 1;
}

// Runs after each poll without usable input. Without a session there is nobody to wait for and the
// run ends with p_error 0. Otherwise every g_liveness_polls-th call verifies the peer: with 100
// polls of 1000 ms that is about every 100 seconds of silence. A dead peer is invalidated, its
// entry popped and p_error set to 2.
void liveness_watch(CommEngineState* state) {
  if (!state->session_flag) {
    state->state = IN_APPN;
    state->p_error = 0;
    return;
  }
  ++g_no_input_count;
  if (g_no_input_count % g_liveness_polls != 0) return;
  if (state->session_peer.index == -1 || verify_peer(state->session_peer, 0)) return;
  invalidate_peer(state->session_peer);
  g_no_input_count = 0;
  fprintf(stderr, "giving up- peer appn and/or msg module is not alive\n");
  if (!stack_empty()) pop();
  state->p_error = 2;
  state->state = IN_APPN;
}

// ---- Transitions per state ----

int app_to_com(CommEngineState* state) {
  switch (state->token) {
    case INVALID_TOKEN:
      if (!stack_empty()) pop();
      return 1;
    case CALL_SOMEBODY:
      // The deadline is fixed before negotiation starts, so the time spent on negotiating counts
      // against the call's timeout.
      state->deadline_usec = now_usec() + span_usec(state->call_timeout);
      state->state = NEGOTIATE_SESSION;
      return 1;
    case SERVICE_A_CALL: {
      // Waiting for a call is refused while a call or a served request is still on the stack.
      if (!stack_empty()) return unexpected_token(state);
      state->deadline_usec = now_usec() + span_usec(state->service_timeout);
      // Modes 2 and 3 take the session of the first packet; mode 1 waits
      // for a session request on the message module.
      const int32_t mode = mm_get_mode();
      // Without a message module no session is negotiated, so this id only fills the place until
      // adoption replaces it with that of the first valid packet.
      if (mode == MM_MODE_NONE) set_current_session_id(1, 1, 1, 1);
      if (mode == MM_MODE_NONE || mode == MM_MODE_MODULE_ADOPT) {
        set_session_adopting(1);
        state->state = WAITING_CALLBACK;
      } else {
        state->state = WAIT_INCOMING_REQ;
      }
      return 1;
    }
    default:
      return unexpected_token(state);
  }
}

int poll_for_messages(CommEngineState* state) {
  switch (state->token) {
    case SERVICE_A_CALL:
    case TIMED_OUT:
    case INVALID_TOKEN:
      return back_to_application(state);
    case SESSION_ACCEPTED:
      // Acceptance only opens the session; the request itself is then read from the peers by the
      // next state.
      state->state = WAITING_CALLBACK;
      return 1;
    case SESSION_CANCELLED:
      state->state = stack_empty() ? IN_APPN : WAITING_CALLBACK;
      return 1;
    case ABANDON_SESSION:
      if (!stack_empty()) set_session_aborted(1);
      return back_to_application(state);
    case NO_INPUT:
      return 1;
    case COMPAT_SESSION: {
      SessionStackEntry entry = {};
      entry.prod = state->request_program;
      entry.peer = state->caller;
      entry.callback_state = CALLBACK_NOOP;
      // The entry keeps the stack non-empty while the registered function runs, so calls made
      // inside it count as nested. It is popped whatever the function returns.
      if (!push(state, entry)) return 0;
      state->state = IN_APPN;
      const CompatRequestFn function = get_compat_request_fcn();
      // Without a registered function the request counts as served with
      // a zero result.
      if (function == nullptr || function(0) == 0) trace("poll_for_messages", "compatibility request failed\n");
      pop();
      return 1;
    }
    default:
      return unexpected_token(state);
  }
}

int service_loop(CommEngineState* state) {
  switch (state->token) {
    case RPC_SAME_SID:
      return serve_request(state);
    case CALLBACK_ARRIVED:
      g_no_input_count = 0;
      // The reply is already decoded at this point, so a failed acknowledgement is only traced and
      // the call still succeeds. The pop removes the entry that send_request() pushed.
      if (!acknowledge(state, DATA_KIND_ACK)) trace("service_loop", "send_ack failed");
      pop();
      state->p_error = 0;
      return back_to_application(state);
    case SESSION_ACCEPTED:
      return 1;
    case SESSION_CANCELLED:
      if (stack_empty()) {
        state->p_error = 5;
        state->state = IN_APPN;
      }
      return 1;
    case ABANDON_SESSION:
    case CALLBACK_TIMEOUT:
      // Giving up on an outstanding call aborts its session and passes the reason to the stack.
      // With an empty stack this is a wait for a call that nobody made, and only p_error 4 is left
      // to report.
      if (!stack_empty()) {
        SessionStackEntry top = {};
        session_stack_pop(&top);
        abort_this_session(top.peer, SM_ABORT_ERROR);
        session_stack_set_abort_reason(SM_ABORT_ERROR);
      }
      state->p_error = 4;
      return back_to_application(state);
    case NO_INPUT:
      liveness_watch(state);
      return 1;
    case INVALID_TOKEN:
      return back_to_application(state);
    default:
      return unexpected_token(state);
  }
}

int got_rpc_reply(CommEngineState* state) {
  switch (state->token) {
    case RPC_REPLY_ARRIVED:
    case RPC_FAILURE:
      pop();
      return back_to_application(state);
    case WAIT_FOR_CALLBACK:
      state->state = WAITING_CALLBACK;
      return 1;
    case INVALID_TOKEN:
      return back_to_application(state);
    default:
      return unexpected_token(state);
  }
}

int negotiate_step(CommEngineState* state) {
  switch (state->token) {
    case INVALID_TOKEN:
    case SESSION_REJECTED:
      return back_to_application(state);
    case SESSION_ACCEPTED:
      send_request(state);
      // p_error 8 ends the engine with 0 and so makes the layer inactive; a transport failure,
      // p_error 4, fails just this call.
      return state->p_error == 8 ? 0 : 1;
    default:
      state->p_error = 8;
      state->state = IN_APPN;
      return 0;
  }
}

void run_call(PeerHandle peer, int32_t type, int32_t function, int32_t version, void** request, void** reply,
              int32_t seconds, int32_t usec, int32_t* status, int32_t no_callback) {
  // The incoming value matters: if *status was 0 and the layer is inactive after the run, the
  // caller gets 9 in place of p_error. With any other value on entry it gets p_error itself.
  const int32_t on_entry = *status;
  if (!comm_active()) {
    *status = 8;
    return;
  }
  CommEngineState state = {};
  state.token = CALL_SOMEBODY;
  state.peer = peer;
  state.type = type;
  state.function = function;
  state.version = version;
  state.request_data = request;
  state.reply_data = reply;
  state.session_seconds = seconds;
  state.call_timeout = {seconds, usec};
  state.no_callback = no_callback;
  state.session_peer = {-1, -1};
  state.caller = {-1, -1};
  state.state = IN_APPN;
  if (!engine(&state)) set_comm_active(0);
  *status = on_entry == 0 && !comm_active() ? 9 : state.p_error;
}

}  // namespace

// ---- Entries ----

void comm_call_with_callback(PeerHandle peer, int32_t type, int32_t function, int32_t version, void** request,
                             void** reply, int32_t seconds, int32_t usec, int32_t* status) {
  run_call(peer, type, function, version, request, reply, seconds, usec, status, 0);
}

void comm_call_no_callback(PeerHandle peer, int32_t type, int32_t function, int32_t version, void** request,
                           void** reply, int32_t seconds, int32_t usec, int32_t* status) {
  run_call(peer, type, function, version, request, reply, seconds, usec, status, 1);
}

void comm_service_a_call(int32_t seconds, int32_t usec) {
  if (!comm_active()) return;
  CommEngineState state = {};
  state.token = SERVICE_A_CALL;
  state.service_timeout = {seconds, usec};
  state.session_peer = {-1, -1};
  state.caller = {-1, -1};
  state.state = IN_APPN;
  if (!engine(&state)) set_comm_active(0);
}

int engine(CommEngineState* state) {
  // This first transition consumes the start token and picks the first waiting state; if it leaves
  // IN_APPN in place, the loop is skipped.
  change_state(state);
  while (state->state != IN_APPN) {
    if (!wait_for_input(state)) return 0;
    if (state->p_error == 1) return 1;
    if (!change_state(state)) return 0;
  }
  // A served call that took no packet adopts nothing later.
  set_session_adopting(0);
  // Only the outermost run forgets the session id. A nested run ends with entries still on the
  // stack, and the enclosing call needs the id for its reply.
  if (stack_empty()) clear_current_session_id();
  return 1;
}

int wait_for_input(CommEngineState* state) {
  switch (state->state) {
    case WAIT_INCOMING_REQ: {
      SessionInput input = {};
      int32_t result = SESS_INPUT_NONE;
      // The message module is given whole seconds only; the full timeout, microseconds included,
      // is in deadline_usec, which the peer polls test later.
      const int status = get_input_message(static_cast<int32_t>(state->service_timeout.tv_sec), &input, &result);
      return classify_message(state, status, result, input, true) ? 1 : 0;
    }
    case WAITING_CALLBACK:
      return wait_callback_input(state) ? 1 : 0;
    case GOT_RPC_REPLY:
      if (state->p_error == 4) {
        state->token = RPC_FAILURE;
      } else if (state->transport.header.data_kind == DATA_KIND_ACK_REPLY || state->no_callback) {
        state->token = RPC_REPLY_ARRIVED;
      } else {
        state->token = WAIT_FOR_CALLBACK;
      }
      return 1;
    case NEGOTIATE_SESSION:
      // Success makes the called peer the session peer, so the wait for its reply can check that
      // it is alive. On refusal negotiate_session() supplies p_error itself.
      if (negotiate_session(state->type, state->peer, state->session_seconds, &state->p_error)) {
        state->token = SESSION_ACCEPTED;
        state->session_peer = state->peer;
        state->session_flag = 1;
      } else {
        state->token = SESSION_REJECTED;
      }
      return 1;
    default:
      state->p_error = 8;
      return 0;
  }
}

int change_state(CommEngineState* state) {
  zel_log_disabled(0, 0, "change_state", "state %s token %s\n", comm_state_name(state->state),
                   comm_token_name(state->token));
  switch (state->state) {
    case IN_APPN:
      return app_to_com(state);
    case WAIT_INCOMING_REQ:
      return poll_for_messages(state);
    case WAITING_CALLBACK:
      return service_loop(state);
    case GOT_RPC_REPLY:
      return got_rpc_reply(state);
    case NEGOTIATE_SESSION:
      return negotiate_step(state);
    default:
      state->p_error = 8;
      return 0;
  }
}

// Polls the peers once, receives at most one packet and turns it into a token. A return of 0 means
// failure, with p_error 8 or 4; silence, a skipped packet or a passed deadline still returns 1.
int check_input_from_peers(CommEngineState* state) {
  int32_t count = 0;
  CommInputEntry* list = nullptr;
  get_all_peer_inputs(&count, &list);
  int32_t chosen = -1;
  if (count > 0 && comm_test_for_input(count, kPeerPollMs, list, &chosen) != 0) {
    state->p_error = 8;
    return 0;
  }
  if (count <= 0) {
    // Nothing to watch: wait out the poll so that a caller's loop does not
    // spin.
    sleep_usec(static_cast<uint64_t>(kPeerPollMs) * 1000);
  }
  if (chosen < 0) {
    // The deadline is tested only when no input was ready, so a packet that is already there is
    // taken even if time has run out, and a timeout of 0 still gets one poll.
    state->token = now_usec() >= state->deadline_usec ? TIMED_OUT : NO_INPUT;
    return 1;
  }
  const CommInputEntry input = list[chosen];
  Session_transp_data* record = &state->transport;
  state->request_cell = nullptr;
  record->request_data = &state->request_cell;
  record->reply_data = state->reply_data;
  // receive_data() must start with this at 0, since a non-zero value afterwards is read below as a
  // packet that needs handling.
  record->reply_pending = 0;
  // The decoder learns here which peer the bytes come from. The mark is global, so each path
  // clears it again before leaving.
  set_decoded_sender(input.peer.index, input.peer.unique);
  if (input.kind == COMM_INPUT_SOCKET) {
    record->comm_type = COMM_TYPE_RPC;
    FD_ZERO(&record->channel.sockets);
    FD_SET(static_cast<int>(input.handle), &record->channel.sockets);
    // A socket does not tell by itself who sent the packet, so the session peer is expected; a
    // pipe belongs to one peer, which is named directly.
    record->expected_peer = state->session_peer;
  } else {
    record->comm_type = COMM_TYPE_PIPES;
    if (!get_peer_out_channel(input.peer, &record->channel)) {
      clear_decoded_sender();
      state->p_error = 8;
      return 0;
    }
    get_peer_comm_version(input.peer, &record->comm_version);
    record->expected_peer = input.peer;
  }
  TransportStatus status = {};
  receive_data(record, &status);
  clear_decoded_sender();
  if (status.status != TRANSP_STATUS_OK) {
    state->p_error = 4;
    return 0;
  }
  const session_transmit_data& header = record->header;
  if (!record->reply_pending || header.data_kind == DATA_KIND_SKIPPED) {
    state->token = NO_INPUT;
    return 1;
  }
  // The first packet with a valid id gives this process its session, and the flag goes off at once
  // so that later packets cannot replace it. A packet with an invalid id is dropped and adoption
  // stays on for the next one.
  if (session_adopting()) {
    // A packet whose session id no process can have made is not taken up.
    if (!session_id_valid(&header.session)) {
      state->token = NO_INPUT;
      transport_drop_pending(record);
      return 1;
    }
    set_current_session_id(header.session.counter, header.session.pid, header.session.host, header.session.usec);
    set_session_adopting(0);
  }
  if (header.data_kind == DATA_KIND_QUESTION) {
    state->token = RPC_SAME_SID;
    state->request_program = header.type;
    PeerHandle caller = input.peer;
    // Input without a peer of its own is matched by the addresses in the header: by the sender's
    // message module if it names one, else by its request address.
    if (caller.index < 0) {
      const bool by_request = header.sender_mm_address.kind == CHANNEL_UNINITIALIZED;
      const int found = by_request ? get_peer_by_req_address(&header.sender_request_address, &caller)
                                   : get_peer_by_mm_address(&header.sender_mm_address, &caller);
      if (!found) trace("check_input_from_peers", "caller not found");
    }
    state->caller = caller;
    state->session_peer = caller;
    state->session_flag = 1;
    state->request_function = header.function;
    state->request_version = header.version;
    state->out_data_free = nullptr;
    // These two settings prepare the answer: send_reply() fetches the acknowledgement channel from
    // the peer table, not from the packet.
    if (!set_peer_out_request_address(caller, &header.sender_request_address)) {
      trace("check_input_from_peers", "set_peer_out_request_address failed");
    }
    if (!set_peer_out_ack_channel(caller, &record->channel)) {
      trace("check_input_from_peers", "set_peer_out_ack_channel failed");
    }
    return 1;
  }
  if (header.data_kind == DATA_KIND_REPLY) {
    state->token = CALLBACK_ARRIVED;
    return 1;
  }
  state->p_error = 8;
  return 0;
}

// Frees decoded data by rebuilding a packet with the same type, version, function and kind and
// letting xdr_free() walk it. The packet holds pointers to cells, hence the local `cell`; a
// question hangs on the request side, other kinds on the reply side. The context is released even
// when `data` is null, and clearing it makes a second call on the same closure do nothing.
void comm_free_in_data(DataFreeClosure* closure, void* data) {
  if (closure == nullptr) return;
  auto* context = static_cast<FreeContext*>(closure->context);
  if (data != nullptr && context != nullptr) {
    comm17_packet packet = {};
    packet.header.type = context->type;
    packet.header.version = context->version;
    packet.header.function = context->function;
    packet.header.data_kind = context->data_kind;
    void* cell = data;
    if (context->data_kind == DATA_KIND_QUESTION) {
      packet.request_data = &cell;
    } else {
      packet.reply_data = &cell;
    }
    xdr_free(comm17_packet_proc(), reinterpret_cast<char*>(&packet));
  }
  if (context != nullptr) rlsmem(context);
  closure->context = nullptr;
}

int32_t engine_set_liveness_polls(int32_t polls) {
  const int32_t old = g_liveness_polls;
  // At least 1, because the count is used as a divisor in liveness_watch(); 0 or a negative number
  // thus verifies the peer after every silent poll.
  g_liveness_polls = polls > 0 ? polls : 1;
  return old;
}

// ---- Names ----

const char* comm_token_name(int32_t token) {
  // The names stand in the order of the token values, with INVALID_TOKEN last as the upper bound;
  // a new token needs its name at the same position.
  static const char* const kNames[] = {"EPSILON_TRANSITION", "CALL_SOMEBODY",     "SERVICE_A_CALL",
                                       "TIMED_OUT",          "RPC_SAME_SID",      "CALLBACK_ARRIVED",
                                       "RPC_REPLY_ARRIVED",  "WAIT_FOR_CALLBACK", "RPC_FAILURE",
                                       "SESSION_ACCEPTED",   "SESSION_REJECTED",  "SESSION_CANCELLED",
                                       "ABANDON_SESSION",    "NO_INPUT",          "CALLBACK_TIMEOUT",
                                       "COMPAT_SESSION",     "INVALID_TOKEN"};
  return token >= 0 && token <= INVALID_TOKEN ? kNames[token] : "INVALID_TOKEN";
}

const char* comm_state_name(int32_t state) {
  static const char* const kNames[] = {"IN_APPN", "WAIT_INCOMING_REQ", "WAITING_CALLBACK", "GOT_RPC_REPLY",
                                       "NEGOTIATE_SESSION"};
  return state >= 0 && state <= NEGOTIATE_SESSION ? kNames[state] : "INVALID_STATE";
}

const char* com_ses_name(int32_t status) {
  // Indexed by the COM_SES values 0 to 7: 6 gives COM_SES_TIMEOUT_ERR, 8 gives "UNDEFINED!".
  static const char* const kNames[] = {"COM_SES_SUCCESS",    "COM_SES_APPL_ERR", "COM_SES_PROTO_ERR",
                                       "COM_SES_TRANSP_ERR", "COM_SES_ADDR_ERR", "COM_SES_PROC_ERR",
                                       "COM_SES_TIMEOUT_ERR", "COM_SES_UNKNOWN_ERR"};
  return status >= 0 && status <= COM_SES_UNKNOWN_ERR ? kNames[status] : "UNDEFINED!";
}

const char* transp_status_name(int32_t status) {
  switch (status) {
    case TRANSP_STATUS_OK:
      return "TRANSP_STATUS_OK";
    case TRANSP_STATUS_SYSERR:
      return "TRANSP_STATUS_SYSERR";
    case TRANSP_STATUS_RPCERR:
      return "TRANSP_STATUS_RPCERR";
    case TRANSP_STATUS_SVCERR:
      return "TRANSP_STATUS_SVCERR";
    case TRANSP_STATUS_INTERNAL:
      return "TRANSP_STATUS_INTERNAL";
    default:
      return "UNDEFINED";
  }
}

const char* comm_spell_peer(PeerHandle) { return "??"; }

// Index 0 is the oldest entry. The text lies in a static buffer that the next call overwrites.
const char* comm_spell_stack_entry(int32_t index) {
  static char buffer[500];
  const int32_t depth = session_stack_depth();
  if (index < 0 || index >= depth) return "";
  // Entries are read from the top down by popping a copy of the stack.
  SessionStackEntry entries[SESSION_STACK_SIZE];
  int32_t n = 0;
  while (n < depth && session_stack_pop(&entries[n])) ++n;
  // Pushing from the last popped to the first restores the old order; the stack is really emptied
  // in between.
  for (int32_t i = n - 1; i >= 0; --i) session_stack_push(&entries[i]);
  // entries[0] was the top: with a depth of 3, index 2 reads entries[0] and index 0 reads
  // entries[2].
  const SessionStackEntry& e = entries[depth - 1 - index];
  const int written = snprintf(buffer, sizeof buffer,
                               "%d: %s prod: %d peer: %s cb state: %s request_id: %d request_func: %d abort_reason: %s\n",
                               index, "IN_APPN", e.prod, comm_spell_peer(e.peer), callback_state_name(e.callback_state),
                               e.request_id, e.request_func, sm_reason_name(e.abort_reason));
  if (written < 0 || written >= static_cast<int>(sizeof buffer)) {
    return "**** comm_spell_stack_entry: overflow (data corrupted by diagnostic routine)\n";
  }
  return buffer;
}

const char* comm_spell_stack() {
  static char buffer[SESSION_STACK_SIZE * 200];
  if (stack_empty()) return "session: empty stack\n";
  snprintf(buffer, sizeof buffer, "--------------------\n");
  // Lists from the newest entry to the oldest. Each piece is appended within the space left, so a
  // text that is too long is cut off and stays terminated.
  for (int32_t i = session_stack_depth() - 1; i >= 0; --i) {
    const size_t used = strlen(buffer);
    snprintf(buffer + used, sizeof buffer - used, "%s", comm_spell_stack_entry(i));
  }
  return buffer;
}
