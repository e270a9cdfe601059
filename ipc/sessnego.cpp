// Session negotiation: session messages between message modules and the
// request loop that opens a session with a peer.
#include "ipc/sessnego.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "files/portmap.h"
#include "foundation/diag.h"
#include "ipc/mmclient.h"
#include "ipc/mmxdr.h"
#include "ipc/peerdb.h"
#include "ipc/session.h"
#include "ipc/sessorder.h"
#include "ipc/sessstack.h"
#include "ipc/transport.h"
#include "ipc/xdrstream.h"

namespace {

// Opens, accepts, cancels and aborts sessions by exchanging session messages through the message
// modules of both sides. A caller enters through negotiate_session and initiate_session, which
// sends a numbered request and polls get_session_message until an answer, a time-out or a dead
// peer ends the wait. A server polls in get_input_message, which takes a request from anyone while
// no session is current and otherwise works for the current session. Both sides rely on the
// current session id, the request numbers and the abort cache, which are kept outside these
// functions.
constexpr uint64_t kFirstPollUsec = 8000;
constexpr uint64_t kFirstIntervalUsec = 16000;
constexpr uint64_t kMaxIntervalUsec = 100000;
constexpr uint64_t kFirstBackoffUsec = 80000;
constexpr uint64_t kInputPollUsec = 100000;

// Set by check_portmapper together with g_down_host, this machine's own host bytes. While it is
// set, initiate_session answers SR_NOT_ALIVE for peers with a message module on other hosts
// without sending anything.
int g_portmapper_down = 0;
char g_down_host[CHANNEL_HOST_BYTES] = {};

void trace(const char* where, const char* text) { zel_log_disabled(0, 0, where, "%s", text); }

// xdr_free runs the list's own routine in free mode, which releases what decoding allocated but
// not the RequestList object itself.
void release_requests(RequestList* list) {
  if (list != nullptr) {
    xdr_free(reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_request_list)),
             reinterpret_cast<char*>(list));
  }
}

// True means only that some response came back. An SM_TYPE_ERROR response also counts, so callers
// must still look at its type.
bool send_with_client(CLIENT* client, const SessionMessage* message, MmResponse** response) {
  MmRequest request = {};
  request.type = SM_TYPE_MESSAGE;
  request.body.message = *message;
  *response = mm_message_1(&request, client);
  return *response != nullptr;
}

// The number is stored only while the known one is 0. A different number later is traced and the
// stored one stays.
void note_incarnation(PeerHandle peer, int32_t number) {
  int32_t known = 0;
  if (!get_peer_incarnation_number(peer, &known)) return;
  if (known == 0) {
    set_peer_incarnation_number(peer, number);
  } else if (known != number) {
    trace("note_incarnation", "incarnation number changed\n");
  }
}

// Accepts a queued request of this very session.
void accept_request(const SessionMessage* message, PeerHandle* accepted_peer) {
  *accepted_peer = sn_add_or_update_peer(&message->appl_address, &message->mm_address, 1,
                                         COMM_TYPE_RPC, -1);
  // The requester is told at once instead of waiting for its time-out. The caller sees the
  // negative index and does not count the request as accepted.
  if (accepted_peer->index < 0) {
    reply_session_message(message, SM_MSG_REJECT, SM_REJECT_PROTO);
    return;
  }
  reply_session_message(message, SM_MSG_ACCEPT, SM_REASON_NULL);
  // A later CANCEL is matched against this number in get_session_message, so it must be the number
  // of the request just accepted.
  set_accepted_request_id(message->request_number);
  note_incarnation(*accepted_peer, message->incarnation);
}

}  // namespace

// Returns 0 on success and 1 on a null argument, the reverse of the functions here that answer 1
// for success. The request number and the reason stay 0 until the caller fills them in.
int create_session_message(const Session_Id* session, int32_t type, SessionMessage* out) {
  if (out == nullptr || session == nullptr) return 1;
  *out = {};
  out->msg_type = type;
  out->session = *session;
  mm_get_own_address(&out->appl_address);
  mm_get_mm_address(&out->mm_address);
  out->incarnation = peerdb_incarnation();
  return 0;
}

int send_session_request(PeerHandle peer, const SessionMessage* message) {
  if (!peer_has_msg_module(peer.index)) return COM_SES_PROTO_ERR;
  CommChannel channel = {};
  PeerChannelAddress address = {};
  if (!get_peer_mm_channel(peer, &channel) || !get_peer_mm_address(peer, &address)) {
    return COM_SES_ADDR_ERR;
  }
  // The client is opened on first use and stored in the peer's channel, so later messages to the
  // same peer reuse it.
  if (channel.client == nullptr) {
    channel.client = rpc_client_for_address(address.host, address.program, address.version);
    if (channel.client == nullptr) {
      invalidate_peer(peer);
      return COM_SES_PROC_ERR;
    }
    set_peer_mm_channel(peer, &channel);
  }
  MmResponse* response = nullptr;
  if (!send_with_client(channel.client, message, &response)) {
    // The error is kept inside the client handle, so it has to be read before clnt_destroy.
    rpc_err error = {};
    clnt_geterr(channel.client, &error);
    clnt_destroy(channel.client);
    channel.client = nullptr;
    set_peer_mm_channel(peer, &channel);
    invalidate_peer(peer);
    return error.re_status == RPC_TIMEDOUT ? COM_SES_TIMEOUT_ERR : COM_SES_TRANSP_ERR;
  }
  if (response->type == SM_TYPE_MESSAGE) {
    // The module answers with the incarnation of the process it speaks for. A 0 means that process
    // is gone, so the peer is invalidated although the transport itself worked.
    note_incarnation(peer, response->body.number);
    if (response->body.number == 0) {
      invalidate_peer(peer);
      return COM_SES_PROC_ERR;
    }
    return COM_SES_SUCCESS;
  }
  return response->type == SM_TYPE_ERROR ? COM_SES_APPL_ERR : COM_SES_UNKNOWN_ERR;
}

int reply_session_message(const SessionMessage* request, int32_t type, int32_t reason) {
  SessionMessage reply = {};
  create_session_message(&request->session, type, &reply);
  reply.request_number = request->request_number;
  reply.reason = reason;
  PeerHandle peer = {-1, -1};
  CommChannel channel = {};
  // A client made for a known peer is stored in its channel and stays open. One made for an
  // address without a peer entry serves this reply only and is destroyed at the end.
  const bool found = get_peer_by_mm_address(&request->mm_address, &peer) != 0;
  if (found && !get_peer_mm_channel(peer, &channel)) return COM_SES_TRANSP_ERR;
  CLIENT* client = channel.client;
  const bool made = client == nullptr;
  if (made) {
    const PeerChannelAddress& to = request->mm_address;
    client = rpc_client_for_address(to.host, to.program, to.version);
    if (client == nullptr) return COM_SES_TRANSP_ERR;
    if (found) {
      channel.client = client;
      set_peer_mm_channel(peer, &channel);
    }
  }
  MmResponse* response = nullptr;
  const bool answered = send_with_client(client, &reply, &response);
  int status = COM_SES_SUCCESS;
  if (!answered) {
    status = COM_SES_TRANSP_ERR;
  } else if (response->type == SM_TYPE_ERROR) {
    status = COM_SES_PROTO_ERR;
  } else if (response->body.number == 0) {
    status = COM_SES_PROC_ERR;
  }
  if (made && !found) clnt_destroy(client);
  return status;
}

// Uses a client of its own, because the address need not belong to a peer entry yet. On a 0 return
// the caller's version is left untouched.
int request_peer_comm_version(const PeerChannelAddress* address, int32_t* version) {
  CLIENT* client = rpc_client_for_address(address->host, address->program, address->version);
  if (client == nullptr) return 0;
  MmRequest request = {};
  request.type = SM_TYPE_VERSION;
  const MmResponse* response = mm_get_version_1(&request, client);
  int ok = 0;
  if (response != nullptr && response->type == SM_TYPE_VERSION) {
    *version = response->body.version;
    ok = 1;
  }
  clnt_destroy(client);
  return ok;
}

PeerHandle sn_add_or_update_peer(const PeerChannelAddress* appl_address,
                                 const PeerChannelAddress* mm_address, int32_t peer_type,
                                 int32_t comm_type, int32_t comm_version) {
  PeerHandle peer = {-1, -1};
  // A peer without a message module address can only be recognised by its request address; any
  // other is looked up by its module address.
  const bool by_request = mm_address->kind == CHANNEL_UNINITIALIZED;
  const int found = by_request ? get_peer_by_req_address(appl_address, &peer)
                               : get_peer_by_mm_address(mm_address, &peer);
  if (!found) {
    int32_t version = comm_version;
    // A version of -1 asks the peer's module for it. If that fails and dbg_err_crash returns, the
    // peer is entered with version 1.
    if (version == -1 && !request_peer_comm_version(mm_address, &version)) {
      dbg_err_crash("sn_add_or_update_peer", "request_peer_comm_version failed");
      version = 1;
    }
    if (!add_peer("Comm Peer", comm_type, version, 0, 0, mm_address, peer_type, &peer)) {
      trace("sn_add_or_update_peer", "peer table full\n");
      return {-1, -1};
    }
  }
  // A peer found by its request address already has that address. In the other cases it is stored,
  // since a known module may now name a different request address.
  if (!(found && by_request) && !set_peer_out_request_address(peer, appl_address)) {
    trace("sn_add_or_update_peer", "set_peer_out_request_address failed\n");
    return {-1, -1};
  }
  return peer;
}

int get_session_message(const Session_Id* session, const PeerChannelAddress* peer_mm_address,
                        int existing, int* retry, PeerChannelAddress* reply_address,
                        int32_t* type) {
  *type = SM_MSG_NULL;
  // Turns false once a request of another session is left in the queue. Older requests found after
  // it in the same pass are then left there too instead of being rejected.
  bool may_reject = true;
  bool accepted = false;
  PeerHandle accepted_peer = {-1, -1};
  RequestList* list = nullptr;
  // Each pass has two parts: first the queued requests of all sessions are sorted out, then at
  // most one message addressed to this session is fetched. An accept made in the first part can
  // still be overturned by a CANCEL or ABORT in the second.
  if (pcm_get_all_request_messages(&list) < 0) return COM_SES_TRANSP_ERR;
  const int32_t count = list != nullptr ? list->count : 0;
  for (int32_t i = 0; i < count; ++i) {
    const QueuedMessage& queued = list->list[i];
    const SessionMessage& message = queued.message;
    const int c = compare_session_ids(session, &message.session);
    bool remove = false;
    // Two processes calling each other could wait forever, so the id order decides. While a
    // session is being opened (existing is 0), a request whose id compares lower than ours is
    // refused and a higher one stays queued. Inside an existing session, requests of other
    // sessions are refused whichever way they compare, except those with counter -1.
    if (c > 0 || (existing && c != 0 && message.session.counter != -1)) {
      if (may_reject) {
        reply_session_message(&message, SM_MSG_REJECT, SM_REJECT_DEADLOCK);
        remove = true;
      }
    } else if (c == 0) {
      if (existing) {
        accept_request(&message, &accepted_peer);
        accepted = accepted_peer.index >= 0;
      } else {
        trace("get_session_message", "request of the session being opened\n");
      }
      remove = true;
    } else if (message.session.counter == -1) {
      remove = take_abandoned_prod() != 0;
    } else {
      int32_t reason = 0;
      // A session already known as aborted gets its stored reason back, so its caller stops
      // waiting and the request does not linger in the queue.
      if (find_in_abort_cache(&message.session, &reason)) {
        reply_session_message(&message, SM_MSG_ABORT, reason);
        remove = true;
      } else {
        // The very peer being called is itself waiting with a request that stays queued here.
        // Clearing retry makes await_answer treat a REJECT as final instead of sending the request
        // again.
        if (peer_mm_address != nullptr && retry != nullptr &&
            peer_addresses_equal(&message.mm_address, peer_mm_address)) {
          *retry = 0;
        }
        may_reject = false;
      }
    }
    // A module that died or timed out is a transport failure, not the end
    // of this process.
    if (remove && !delete_queued_request(queued.id)) {
      release_requests(list);
      return COM_SES_TRANSP_ERR;
    }
  }
  release_requests(list);

  SessionMessage next = {};
  const int got = pcm_getnext_sess_msg(session, &next);
  if (got < 0) return COM_SES_TRANSP_ERR;
  if (got > 0) {
    *type = next.msg_type;
    switch (next.msg_type) {
      case SM_MSG_ACCEPT:
        // Each retry sends a new number, so an answer to an earlier request does not match. It is
        // turned into SM_MSG_NULL and the wait goes on.
        if (next.request_number == current_request_id()) {
          if (reply_address != nullptr) *reply_address = next.appl_address;
        } else {
          *type = SM_MSG_NULL;
        }
        break;
      case SM_MSG_REJECT:
        if (next.request_number != current_request_id()) *type = SM_MSG_NULL;
        break;
      case SM_MSG_CANCEL:
        // A stale cancel is dropped; a current one overrides this pass's accept.
        if (next.request_number != accepted_request_id()) {
          *type = SM_MSG_NULL;
        } else if (accepted) {
          *type = SM_MSG_NULL;
          accepted = false;
        }
        break;
      case SM_MSG_ABORT:
        add_to_abort_cache(&next.session, next.reason);
        // The request was accepted earlier in this same pass, so its sender believes the session
        // is open and has to be told about the abort. The type stays SM_MSG_ABORT for the caller.
        if (accepted && compare_session_ids(&next.session, session) == 0) {
          abort_comm_session(accepted_peer, session, next.reason);
          accepted = false;
        }
        break;
      default:
        trace("get_session_message", "unexpected message type\n");
        break;
    }
  }
  // The accept is reported only when the second part brought nothing that takes precedence.
  if (*type == SM_MSG_NULL && accepted) *type = SM_MSG_REQUEST;
  return COM_SES_SUCCESS;
}

int process_session_message(const Session_Id* session, int* keep, int32_t* result) {
  *keep = 1;
  *result = SESS_INPUT_NONE;
  int retry = 1;
  int32_t type = 0;
  // No module address is passed, so retry cannot change here; the argument existing is 1 because
  // the session is already current. An ACCEPT or REJECT leaves keep at 1 and polling continues.
  const int status = get_session_message(session, nullptr, 1, &retry, nullptr, &type);
  if (status != COM_SES_SUCCESS) return status;
  if (type == SM_MSG_REQUEST) *result = SESS_INPUT_ACCEPTED;
  if (type == SM_MSG_CANCEL) *result = SESS_INPUT_CANCELLED;
  if (type == SM_MSG_ABORT) *result = SESS_INPUT_ABORTED;
  if (*result != SESS_INPUT_NONE) *keep = 0;
  return COM_SES_SUCCESS;
}

int process_any_message(int* keep, SessionInput* input, int32_t* result) {
  *keep = 1;
  *result = SESS_INPUT_NONE;
  SessionMessage message = {};
  const int got = pcm_getnext_any_session_msg(&message);
  if (got < 0) return COM_SES_TRANSP_ERR;
  if (got == 0) return COM_SES_SUCCESS;
  // The abort is remembered even though no session is current, because the request it belongs to
  // may still be read later and must then be refused.
  if (message.msg_type == SM_MSG_ABORT) add_to_abort_cache(&message.session, message.reason);
  if (message.msg_type != SM_MSG_REQUEST) return COM_SES_SUCCESS;

  *input = {};
  bool accept_due = false;
  if (message.session.counter == -1) {
    // The id's second word is 0 when the request came with a prod.
    input->compat = message.session.pid == 0 ? 1 : 0;
    // The caller of this prod has given up, so the request is consumed without opening a session
    // and keep stays 1.
    if (input->compat && take_abandoned_prod()) return COM_SES_SUCCESS;
    // A counter of -1 is no valid session id, so the server makes one of its own.
    new_session_id(&input->session);
    input->peer = {-1, -1};
    // Compatible callers share the entry find_async_peer returns; one is added only when there is
    // none yet. Without compat the peer stays {-1, -1}.
    if (input->compat && !find_async_peer(&input->peer) &&
        !add_peer("ASYNC_COMPAT", COMM_TYPE_RPC, COMM_VERSION_OLD, 0, 0, &message.mm_address,
                  PEER_ASYNC, &input->peer)) {
      return COM_SES_PROC_ERR;
    }
  } else {
    input->session = message.session;
    input->peer = sn_add_or_update_peer(&message.appl_address, &message.mm_address, 1,
                                        COMM_TYPE_RPC, -1);
    if (input->peer.index < 0) {
      return reply_session_message(&message, SM_MSG_REJECT, SM_REJECT_PROTO);
    }
    note_incarnation(input->peer, message.incarnation);
    accept_due = true;
  }
  int32_t reason = 0;
  // Checked before the ACCEPT goes out, so that an aborted session is never opened. The lookup
  // uses the id from the message, not the one made above for counter -1.
  if (find_in_abort_cache(&message.session, &reason)) {
    reply_session_message(&message, SM_MSG_ABORT, reason);
    return COM_SES_SUCCESS;
  }
  if (accept_due) {
    // If the ACCEPT cannot be delivered, the function leaves before the session becomes current,
    // so the server does not get stuck in a session its caller knows nothing of. Requests with
    // counter -1 get no such reply.
    const int status = reply_session_message(&message, SM_MSG_ACCEPT, SM_REASON_NULL);
    if (status != COM_SES_SUCCESS) return status;
  }
  set_accepted_request_id(message.request_number);
  input->appl_address = message.appl_address;
  input->mm_address = message.mm_address;
  set_current_session_id(input->session.counter, input->session.pid, input->session.host,
                         input->session.usec);
  *result = SESS_INPUT_ACCEPTED;
  *keep = 0;
  return COM_SES_SUCCESS;
}

int get_input_message(int32_t seconds, SessionInput* input, int32_t* result) {
  const uint64_t limit = seconds_to_usec(seconds);
  uint64_t elapsed = 0;
  int keep = 1;
  *result = SESS_INPUT_NONE;
  while (keep) {
    // Read again on each pass, because the choice between the two functions depends on whether a
    // session is current at that moment.
    Session_Id current = {};
    const int status = get_current_session_id(&current)
                           ? process_session_message(&current, &keep, result)
                           : process_any_message(&keep, input, result);
    if (status != COM_SES_SUCCESS) return status;
    if (!keep) break;
    // Time is counted in poll steps, not by the clock, so work done inside a pass is not included.
    // With a limit of 1000000 us there are eleven polls and ten sleeps: the tenth reaches 1000000,
    // which is not above the limit, and the eleventh ends the loop. A limit of 0 polls once
    // without sleeping.
    elapsed += kInputPollUsec;
    if (elapsed > limit) {
      *result = SESS_INPUT_NONE;
      break;
    }
    sleep_usec(kInputPollUsec);
  }
  return COM_SES_SUCCESS;
}

int fake_session_request() {
  if (!mm_in_use()) return 0;
  CLIENT* client = nullptr;
  if (get_msg_module_channel(&client) != 0 || client == nullptr) return 0;
  // Counter -1 marks a request without a real session, and the nonzero second word keeps
  // process_any_message from treating it as compat. The server that reads it gets a fresh session
  // id and the peer {-1, -1}.
  const Session_Id compat = {-1, 1, 0, 0};
  SessionMessage message = {};
  create_session_message(&compat, SM_MSG_REQUEST, &message);
  message.request_number = next_request_id();
  MmResponse* response = nullptr;
  return send_with_client(client, &message, &response) && response->type == SM_TYPE_MESSAGE
             ? 1
             : 0;
}

int cancel_comm_session(PeerHandle peer, const Session_Id* session, int32_t request_number) {
  if (peer.index == -1 || !peer_handle_valid(peer.index, peer.unique)) return COM_SES_ADDR_ERR;
  SessionMessage message = {};
  create_session_message(session, SM_MSG_CANCEL, &message);
  // The receiver compares this number with the request it accepted last and drops the cancel when
  // they differ.
  message.request_number = request_number;
  message.reason = SM_CANCEL_PROTO;
  return send_session_request(peer, &message);
}

int abort_comm_session(PeerHandle peer, const Session_Id* session, int32_t reason) {
  if (peer.index == -1) return COM_SES_ADDR_ERR;
  SessionMessage message = {};
  create_session_message(session, SM_MSG_ABORT, &message);
  message.reason = reason;
  return send_session_request(peer, &message);
}

void abort_this_session(PeerHandle peer, int32_t reason) {
  Session_Id current = {};
  if (!get_current_session_id(&current)) {
    trace("abort_this_session", "no current session\n");
    return;
  }
  // The local side is marked before the peer is told, so the session counts as aborted here even
  // if the message cannot be sent. From then on initiate_session answers SR_ABORTED while this
  // session is current.
  add_to_abort_cache(&current, reason);
  set_session_aborted(1);
  if (peer_has_msg_module(peer.index) &&
      abort_comm_session(peer, &current, reason) != COM_SES_SUCCESS) {
    trace("abort_this_session", "abort_comm_session failed\n");
  }
}

int check_portmapper() {
  if (pm_is_portmapper_port_busy() && pm_is_portmapper_a_portmapper()) {
    g_portmapper_down = 0;
    return 1;
  }
  g_portmapper_down = 1;
  PeerChannelAddress own_mm = {};
  mm_get_mm_address(&own_mm);
  // The port mapper tested is this machine's own, so its host bytes are the ones kept for the
  // comparison in initiate_session.
  std::memcpy(g_down_host, own_mm.host, sizeof g_down_host);
  return 0;
}

int portmapper_down() { return g_portmapper_down; }

int prod_peer(PeerHandle peer) {
  int32_t flag = 0;
  int32_t port = 0;
  if (!get_peer_compat_info(peer, &flag, &port)) return COM_SES_UNKNOWN_ERR;
  // The first call to a woken peer needs no prod: it is waiting already.
  if (flag == 0) return set_peer_compat_info(peer, 1, port) ? COM_SES_SUCCESS : COM_SES_UNKNOWN_ERR;
  PeerChannelAddress address = {};
  if (!get_peer_out_request_address(peer, &address)) return COM_SES_ADDR_ERR;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return COM_SES_PROTO_ERR;
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  // The address bytes are already in network order and are copied as they are, while the port
  // comes from the peer's compat data and needs htons.
  std::memcpy(&to.sin_addr, address.host, 4);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    invalidate_peer(peer);
    return COM_SES_PROTO_ERR;
  }
  XDR xdrs;
  int status = COM_SES_SUCCESS;
  if (!xdrsock_create(&xdrs, fd, XDR_ENCODE)) {
    invalidate_peer(peer);
    close(fd);
    return COM_SES_PROTO_ERR;
  }
  // The prod is a single XDR integer 0, four zero bytes on the wire. The connection carries
  // nothing else and is closed right after the flush.
  int zero = 0;
  if (!xdr_int(&xdrs, &zero)) {
    invalidate_peer(peer);
    status = COM_SES_PROTO_ERR;
  }
  if (!xdrsock_flush(&xdrs)) trace("prod_peer", "flush failed\n");
  xdrsock_destroy(&xdrs);
  close(fd);
  return status;
}

namespace {

// The waiting of one request after it was sent: ACCEPT, REJECT, ABORT,
// the time-out or the callee found gone. Answers a nonzero status or 0.
int await_answer(PeerHandle peer, const Session_Id* session, const PeerChannelAddress* mm_address,
                 uint64_t limit, uint64_t* spent, int32_t request_number, int32_t* result,
                 bool* retrying) {
  // The sleeps grow to keep a long wait cheap: 8000 us before the first poll, then 16000, 32000,
  // 64000, and 100000 from there on, because doubling 64000 would pass the cap.
  sleep_usec(kFirstPollUsec);
  uint64_t interval = kFirstIntervalUsec;
  uint64_t since_check = kFirstPollUsec;
  int retry = 1;
  for (;;) {
    PeerChannelAddress reply_address = {};
    int32_t type = 0;
    const int status =
        get_session_message(session, mm_address, 0, &retry, &reply_address, &type);
    if (status != COM_SES_SUCCESS) return status;
    if (type == SM_MSG_NULL) *retrying = retry != 0;
    if (type == SM_MSG_ACCEPT) {
      *result = SR_ACCEPTED;
      // The ACCEPT names the address where the serving process takes its calls, so it replaces the
      // one stored for the peer.
      if (!set_peer_out_request_address(peer, &reply_address)) {
        trace("initiate_session", "set_peer_out_request_address failed\n");
      }
      // The session becomes current only now; a refused or timed-out request leaves the current id
      // as it was.
      set_current_session_id(session->counter, session->pid, session->host, session->usec);
      *retrying = false;
      return COM_SES_SUCCESS;
    }
    if (type == SM_MSG_REJECT) {
      *result = SR_REJECTED;
      *retrying = retry != 0;
      return COM_SES_SUCCESS;
    }
    if (type == SM_MSG_ABORT) {
      *result = SR_ABORTED;
      *retrying = false;
      return COM_SES_SUCCESS;
    }
    *spent += interval;
    // The caller owns spent and carries it over from one request to the next, so the limit bounds
    // the whole negotiation and not each attempt.
    if (*spent > limit) {
      // The request may still be queued at the peer, which could accept it after this side has
      // stopped listening.
      cancel_comm_session(peer, session, request_number);
      *result = check_portmapper() ? SR_TIMEOUT : SR_NOT_ALIVE;
      *retrying = false;
      return COM_SES_SUCCESS;
    }
    sleep_usec(interval);
    since_check += interval;
    interval = interval * 2 > kMaxIntervalUsec ? kMaxIntervalUsec : interval * 2;
    // A peer that dies while holding the request would send no answer, so it is probed from time
    // to time instead of waiting for the full limit.
    if (since_check > SESSION_ALIVE_CHECK_USEC) {
      since_check = 0;
      if (!verify_peer(peer, 0)) {
        *result = SR_NOT_ALIVE;
        *retrying = false;
        return COM_SES_SUCCESS;
      }
    }
  }
}

}  // namespace

// The return value tells whether the exchange itself worked, and only with COM_SES_SUCCESS does
// result hold the outcome. Callers must test both, since a refusal also returns COM_SES_SUCCESS.
int initiate_session(PeerHandle peer, int32_t seconds, int32_t* result) {
  *result = SR_REJECTED;
  if (peer.index == -1 || !peer_handle_valid(peer.index, peer.unique)) return COM_SES_ADDR_ERR;
  Session_Id session = {};
  // A call made inside a session reuses its id. A process further up the chain then sees its own
  // id in the request and accepts it instead of refusing it as a deadlock.
  if (in_session()) {
    get_current_session_id(&session);
    if (session_aborted()) {
      *result = SR_ABORTED;
      return COM_SES_SUCCESS;
    }
  } else {
    new_session_id(&session);
  }
  // Without a message module there is nobody to negotiate with, so the session is simply declared
  // open. An asynchronous peer is prodded first, unless it is already on the session stack.
  if (!peer_has_msg_module(peer.index)) {
    int32_t peer_type = 0;
    if (get_peer_type(peer, &peer_type) && peer_type == PEER_ASYNC && !peer_on_session_stack(peer)) {
      const int status = prod_peer(peer);
      if (status != COM_SES_SUCCESS) return status;
    }
    set_current_session_id(session.counter, session.pid, session.host, session.usec);
    *result = SR_ACCEPTED;
    return COM_SES_SUCCESS;
  }
  PeerChannelAddress mm_address = {};
  if (!get_peer_mm_address(peer, &mm_address)) return COM_SES_ADDR_ERR;
  if (g_portmapper_down && std::memcmp(mm_address.host, g_down_host, 4) != 0) {
    *result = SR_NOT_ALIVE;
    return COM_SES_SUCCESS;
  }
  const uint64_t limit = seconds_to_usec(seconds);
  uint64_t spent = 0;
  uint64_t backoff = kFirstBackoffUsec;
  bool retrying = true;
  int status = COM_SES_SUCCESS;
  while (retrying) {
    SessionMessage message = {};
    create_session_message(&session, SM_MSG_REQUEST, &message);
    // A fresh number for each attempt lets late answers to an earlier one be told apart.
    const int32_t request_number = next_request_id();
    message.request_number = request_number;
    status = send_session_request(peer, &message);
    if (status == COM_SES_TIMEOUT_ERR) {
      cancel_comm_session(peer, &session, request_number);
      return status;
    }
    if (status != COM_SES_SUCCESS) return status;
    status = await_answer(peer, &session, &mm_address, limit, &spent, request_number, result,
                          &retrying);
    if (status != COM_SES_SUCCESS) return status;
    // After a REJECT the request is sent again once the back-off, starting at 80000 us, has
    // passed. When wait_for_retry finds no time left, the last refusal stands.
    if (retrying && !wait_for_retry(limit, &backoff, &spent)) {
      *result = SR_REJECTED;
      retrying = false;
    }
  }
  return status;
}

int negotiate_session(int32_t, PeerHandle peer, int32_t seconds, int32_t* p_error) {
  // A peer on the session stack already takes part in the session, so nothing is sent.
  if (peer_on_session_stack(peer)) {
    *p_error = 0;
    return 1;
  }
  int32_t result = SR_REJECTED;
  const int status = initiate_session(peer, seconds, &result);
  if (status == COM_SES_SUCCESS && result == SR_ACCEPTED) {
    *p_error = 0;
    return 1;
  }
  if (status != COM_SES_SUCCESS) {
    // No answer came: the peer or its module is gone (or did not answer in
    // time), which is no busy refusal.
    *p_error = status == COM_SES_TIMEOUT_ERR ? 7 : 2;
    return 0;
  }
  // The outcome becomes the caller's error code. When an answer fails to come in time,
  // await_answer checks the port mapper: if it responds, SR_TIMEOUT gives 7, and if not,
  // SR_NOT_ALIVE gives 2. A lasting refusal gives 1 and an aborted session 6.
  switch (result) {
    case SR_ACCEPTED:
    case SR_NOT_ALIVE:
      *p_error = 2;
      break;
    case SR_REJECTED:
      *p_error = 1;
      break;
    case SR_ABORTED:
      *p_error = 6;
      break;
    case SR_TIMEOUT:
      *p_error = 7;
      break;
    default:
      *p_error = 8;
      break;
  }
  return 0;
}
