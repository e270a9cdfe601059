// The message-module protocol's client side: stubs, the local module's
// operations, the process-wide message-module state, shutdown and names.
#include "ipc/mmclient.h"

#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include "files/exec.h"
#include "files/fatal.h"
#include "files/hostname.h"
#include "files/portmap.h"
#include "files/rpcdisp.h"
#include "foundation/diag.h"
#include "foundation/strlist.h"
#include "ipc/commlayer.h"
#include "ipc/peerdb.h"
#include "ipc/rpctable.h"
#include "ipc/session.h"
#include "ipc/sessmsg.h"
#include "ipc/sessstack.h"
#include "ipc/transport.h"
#include "platform/base.h"
#include "platform/process.h"

namespace {

// Talks to the message module over RPC for this process and keeps the state that goes with it:
// addresses, mode and client handles. A queue operation checks mm_in_use, takes the cached client
// from get_msg_module_channel, fills an MmRequest and goes through a stub to call_stub, which
// blocks until an answer or the time-out. The answer sits in the stub's static response, so it has
// to be used before the same stub runs again. mm_set_mm_address must come before the first
// operation, because the client is built from that address once and kept until mm_reset.
// comm_layer_shutdown takes the layer down in a fixed order.
int32_t g_mode = MM_MODE_MODULE;
PeerChannelAddress g_mm_address = {};
PeerChannelAddress g_own_address = {};
PeerChannelAddress g_probe_address = {};
bool g_probe_set = false;
int g_check_previous = 0;
CLIENT* g_local_client = nullptr;   // to this process's message module
CLIENT* g_offered_client = nullptr;  // mm_connect_local's
int32_t g_offered_program = 0;
int32_t g_offered_version = 0;
int32_t g_call_timeout = MM_CALL_TIMEOUT_DEFAULT;
int32_t g_probe_pause_ms = 1000;

MmResponse* call_stub(const char* name, u_long procedure, MmRequest* request, CLIENT* client,
                      MmResponse* response) {
  // XDR decoding allocates memory where it finds a null pointer and writes through one that is
  // set, so leftovers of the previous answer must be cleared before the call.
  memset(response, 0, sizeof *response);
  if (client == nullptr || request == nullptr) return nullptr;
  timeval timeout = {g_call_timeout, 0};
  if (clnt_call(client, procedure, mm_request_proc(), reinterpret_cast<char*>(request),
                mm_response_proc(), reinterpret_cast<char*>(response), timeout) != RPC_SUCCESS) {
    zel_log_disabled(0, 0, name, "%s", clnt_sperror(client, ""));
    // A failed call may have decoded part of an answer; clearing it leaves no half-filled response
    // behind.
    memset(response, 0, sizeof *response);
    return nullptr;
  }
  return response;
}

void free_response(MmResponse* response) {
  // Releases what the decoding allocated inside the response; the struct itself is a stub's static
  // and stays.
  xdr_free(mm_response_proc(), reinterpret_cast<char*>(response));
}

// The computer name whole: look-ups are never made with a cut name.
bool computer_name(char* buffer, int size) { return zel_get_computer_name(buffer, size) != 0; }

int getnext(MmResponse* response, int32_t expected_type, SessionMessage* out) {
  if (response == nullptr || response->type != expected_type) {
    // An answer of another type, such as an error, is released here and reported as -1, just like
    // a failed call.
    if (response != nullptr) free_response(response);
    return -1;
  }
  // Id 0 stands for an empty queue: the result is 0 and out keeps its old contents.
  if (response->body.queued.id == 0) return 0;
  *out = response->body.queued.message;
  // The message is copied out first, because xdr_free works on the very response it is read from.
  free_response(response);
  return 1;
}

}  // namespace

// ---- Stubs ----

#define ZEL_MM_STUB(stub, procedure)                                        \
  MmResponse* stub(MmRequest* request, CLIENT* client) {                    \
    static MmResponse response;                                             \
    return call_stub(#stub, procedure, request, client, &response);         \
  }
// The static response lets the returned pointer outlive the stub, but a second call of the same
// stub overwrites the first answer. Different stubs have separate responses, so their answers can
// be held side by side.
ZEL_MM_STUB(mm_message_1, MM_PROC_MESSAGE)
ZEL_MM_STUB(mm_are_you_alive_1, MM_PROC_ARE_YOU_ALIVE)
ZEL_MM_STUB(mm_get_next_1, MM_PROC_GET_NEXT)
ZEL_MM_STUB(mm_get_next_session_1, MM_PROC_GET_NEXT_SESSION)
ZEL_MM_STUB(mm_peek_requests_1, MM_PROC_PEEK_REQUESTS)
ZEL_MM_STUB(mm_delete_1, MM_PROC_DELETE)
ZEL_MM_STUB(mm_initialize_1, MM_PROC_INITIALIZE)
ZEL_MM_STUB(mm_shutdown_1, MM_PROC_SHUTDOWN)
ZEL_MM_STUB(mm_get_version_1, MM_PROC_GET_VERSION)
#undef ZEL_MM_STUB

int32_t mm_set_call_timeout(int32_t seconds) {
  const int32_t old = g_call_timeout;
  // Zero or a negative value restores the default, so a call is never made with an empty time-out.
  // The old value is returned for the caller to put back.
  g_call_timeout = seconds > 0 ? seconds : MM_CALL_TIMEOUT_DEFAULT;
  return old;
}

int32_t mm_get_call_timeout() { return g_call_timeout; }

int32_t mm_set_probe_pause_ms(int32_t milliseconds) {
  const int32_t old = g_probe_pause_ms;
  // Unlike the call time-out, 0 is accepted here and makes are_you_alive retry without a pause; a
  // negative value gives 1000.
  g_probe_pause_ms = milliseconds >= 0 ? milliseconds : 1000;
  return old;
}

// ---- The local message module ----

int get_msg_module_channel(CLIENT** out) {
  if (g_local_client == nullptr) {
    char name[PM_HOST_NAME_BYTES + 1];
    if (computer_name(name, sizeof name)) {
      // Only program and version come from g_mm_address; the host is this computer's own name. A
      // failed attempt leaves the pointer null, so the next call tries again.
      g_local_client = rpc_client_create(name, g_mm_address.program, g_mm_address.version);
    }
  }
  if (out != nullptr) *out = g_local_client;
  if (g_local_client == nullptr) {
    zel_log_disabled(0, 0, "get_msg_module_channel", "unable to connect to the message module\n");
    return -1;
  }
  return 0;
}

int pcm_getnext_any_session_msg(SessionMessage* out) {
  // Without a module there is no queue to ask, which reads as an empty one rather than as an
  // error. This comes before the check of out.
  if (!mm_in_use()) return 0;
  CLIENT* client = nullptr;
  if (out == nullptr || get_msg_module_channel(&client) != 0) return -1;
  MmRequest request = {};
  request.type = SM_TYPE_GET_NEXT;
  return getnext(mm_get_next_1(&request, client), SM_TYPE_GET_NEXT, out);
}

int pcm_getnext_sess_msg(const Session_Id* session, SessionMessage* out) {
  if (!mm_in_use()) return 0;
  CLIENT* client = nullptr;
  if (out == nullptr || session == nullptr || get_msg_module_channel(&client) != 0) return -1;
  MmRequest request = {};
  request.type = SM_TYPE_GET_NEXT_SESSION;
  request.body.session = *session;
  return getnext(mm_get_next_session_1(&request, client), SM_TYPE_GET_NEXT_SESSION, out);
}

int pcm_getnext_current_sess_msg(SessionMessage* out) {
  if (out == nullptr) return -1;
  Session_Id current = {};
  // With no current session there can be no message for it, so the result is 0 and no call is
  // made.
  if (!get_current_session_id(&current)) return 0;
  return pcm_getnext_sess_msg(&current, out);
}

int pcm_get_all_request_messages(RequestList** out) {
  if (!mm_in_use()) return 0;
  CLIENT* client = nullptr;
  if (out == nullptr || get_msg_module_channel(&client) != 0) return -1;
  MmRequest request = {};
  request.type = SM_TYPE_PEEK_REQUESTS;
  MmResponse* response = mm_peek_requests_1(&request, client);
  if (response == nullptr || response->type != SM_TYPE_PEEK_REQUESTS) {
    if (response != nullptr) free_response(response);
    return -1;
  }
  // For an empty list *out is not written, so a caller that tests the pointer must set it to null
  // first, as mm_count_queued does.
  if (response->body.requests.count == 0) return 0;
  *out = &response->body.requests;
  // The list lies in the static response of mm_peek_requests_1. The caller releases its contents
  // with xdr_free, and the next peek overwrites it.
  return 1;
}

int delete_queued_request(int32_t queue_id) {
  // With no module in use there is nothing to delete, and that counts as success.
  if (!mm_in_use()) return 1;
  CLIENT* client = nullptr;
  if (get_msg_module_channel(&client) != 0) return 0;
  MmRequest request = {};
  request.type = SM_TYPE_DELETE;
  request.body.queue_id = queue_id;
  const MmResponse* response = mm_delete_1(&request, client);
  return response != nullptr && response->type == SM_TYPE_DELETE ? 1 : 0;
}

int mm_count_queued() {
  // While a session is on the stack the answer is 0 without asking the module.
  if (!session_stack_is_empty()) return 0;
  RequestList* list = nullptr;
  const int result = pcm_get_all_request_messages(&list);
  if (list != nullptr) xdr_free(reinterpret_cast<xdrproc_t>(xdr_request_list), reinterpret_cast<char*>(list));
  // The result is that of the peek, not the length of the list: three queued requests give 1, none
  // gives 0, a failure -1.
  return result;
}

int send_shutdown() {
  // No module means nothing to stop, so this is a success and shutdown can call it in any mode.
  if (!mm_in_use()) return 1;
  CLIENT* client = nullptr;
  if (get_msg_module_channel(&client) != 0) return 0;
  if (client == nullptr) {
    zel_log_disabled(0, 0, "send_shutdown", "channel is invalid");
    return 0;
  }
  MmRequest request = {};
  request.type = SM_TYPE_SHUTDOWN;
  request.body.flag = 0;
  MmResponse* response = mm_shutdown_1(&request, client);
  if (response == nullptr) {
    zel_log_disabled(0, 0, "send_shutdown", "RPC to message module failed");
    return 0;
  }
  if (response->type != SM_TYPE_SHUTDOWN) {
    zel_log_disabled(0, 0, "send_shutdown", "Unexpected response type %s",
                     sm_type_name(response->type));
    free_response(response);
    return 0;
  }
  free_response(response);
  return 1;
}

int are_you_alive(PeerChannelAddress address) {
  CLIENT* client = rpc_client_for_address(address.host, address.program, address.version);
  if (client == nullptr) {
    // A module that is just starting may not be reachable yet, so one more attempt follows after
    // the pause. This blocks the caller.
    Sleep(static_cast<DWORD>(g_probe_pause_ms));
    client = rpc_client_for_address(address.host, address.program, address.version);
  }
  if (client == nullptr) {
    zel_log_disabled(0, 0, "are_you_alive", "client_create warning");
    // -2 sets a failed portmapper look-up apart from other connection failures, which give -1.
    return rpc_createerr.cf_stat == RPC_PMAPFAILURE ? -2 : -1;
  }
  MmRequest request = {};
  request.type = SM_TYPE_ARE_YOU_ALIVE;
  MmResponse* response = mm_are_you_alive_1(&request, client);
  // The client can go before the answer is read, since the decoded response belongs to the stub
  // and not to the client.
  destroy_client(client);
  if (response == nullptr) {
    zel_log_disabled(0, 0, "are_you_alive", "clnt_call warning");
    return -1;
  }
  if (response->type == SM_TYPE_ERROR) {
    fprintf(stderr, "Error response to are_you_alive (error = %d)\n", response->body.error);
    return 0;
  }
  // Any nonzero number becomes 1, so callers see 1 for alive and 0 for not alive; negative results
  // mean that no answer was obtained.
  const int alive = response->body.number != 0 ? 1 : 0;
  free_response(response);
  return alive;
}

int commsg_is_alive() {
  // Contacts nothing and gives the same -2 whatever the module's state.
  fprintf(stderr, "commsg_is_alive: obsolete function \n");
  return -2;
}

CLIENT* mm_connect_local() {
  // This handle is separate from g_local_client and uses the program and version given to
  // mm_set_local. A failure is not remembered, so a later call tries again.
  if (g_offered_client == nullptr) {
    char name[PM_HOST_NAME_BYTES + 1];
    if (computer_name(name, sizeof name)) {
      g_offered_client = rpc_client_create(name, g_offered_program, g_offered_version);
    }
    if (g_offered_client == nullptr) fprintf(stderr, "UNABLE TO CONNECT TO THE COMM MESSAGE MODULE\n");
  }
  return g_offered_client;
}

int mm_set_local(int32_t program, int32_t version) {
  g_offered_program = program;
  g_offered_version = version;
  // The old handle is bound to the previous program and version; unless it is dropped,
  // mm_connect_local would go on returning it.
  destroy_client(g_offered_client);
  g_offered_client = nullptr;
  return mm_connect_local() != nullptr ? 1 : 0;
}

// ---- State ----

int mm_set_mm_address(int, const PeerChannelAddress* address) {
  if (address == nullptr) return 0;
  g_mm_address = *address;
  return 1;
}

int mm_get_mm_address(PeerChannelAddress* out) {
  if (out == nullptr) return 0;
  *out = g_mm_address;
  return 1;
}

int mm_set_own_address(int, const PeerChannelAddress* address) {
  if (address == nullptr) return 0;
  g_own_address = *address;
  return 1;
}

int mm_get_own_address(PeerChannelAddress* out) {
  if (out == nullptr) return 0;
  *out = g_own_address;
  return 1;
}

int mm_set_probe_address(const PeerChannelAddress* address) {
  if (address == nullptr) return 0;
  g_probe_address = *address;
  g_probe_set = true;
  return 1;
}

int mm_get_probe_address(PeerChannelAddress* out) {
  if (out == nullptr) return 0;
  // Until an address is set, and again after mm_reset, the default is built from this host with
  // the fixed probe program and version.
  if (g_probe_set) {
    *out = g_probe_address;
    return 1;
  }
  *out = {};
  out->kind = CHANNEL_INTERNET;
  out->program = MM_PROBE_PROGRAM;
  out->version = MM_PROBE_VERSION;
  const uint32_t host = zel_get_own_host_addr();
  // The host field is an array of bytes, so the four bytes are copied in memory order, the order
  // in which channel_address_string prints them.
  memcpy(out->host, &host, 4);
  return 1;
}

void mm_set_check_previous(int value) { g_check_previous = value; }
int mm_get_check_previous() { return g_check_previous; }
void mm_set_mode(int32_t mode) { g_mode = mode; }
int32_t mm_get_mode() { return g_mode; }
// The two module modes alone count as in use. In any other mode the queue operations return before
// a client is created.
int mm_in_use() { return g_mode == MM_MODE_MODULE || g_mode == MM_MODE_MODULE_ADOPT ? 1 : 0; }

int mm_set_parent_link(int32_t port) {
  RpcTableEntry* entry = get_rpc_table_entry16(0);
  const char* host = pm_get_local_host_name();
  entry->parent_link_kind = 2;
  // A missing host name is stored as empty text. The bounded copy keeps a long name within
  // RPC_TEXT_SIZE.
  if (zel_strcpy_bounded(host != nullptr ? host : "", RPC_TEXT_SIZE, entry->parent_host_name) != 0) {
    return 0;
  }
  entry->parent_port = port;
  return 1;
}

int mm_get_parent_port(int32_t* out) {
  if (out == nullptr) return 0;
  *out = get_rpc_table_entry16(0)->parent_port;
  return 1;
}

int mm_reset() {
  g_mm_address = {};
  g_own_address = {};
  g_probe_address = {};
  // Dropping the handle makes the next get_msg_module_channel connect with the address set by
  // then. The offered client, the call time-out and the probe pause are left as they are.
  destroy_client(g_local_client);
  g_local_client = nullptr;
  g_mode = MM_MODE_MODULE;
  g_probe_set = false;
  return 1;
}

// ---- Server programs ----

namespace {

// Does nothing with a request; it is there because registering a transient program requires a
// dispatch routine.
void mm_null_dispatch(svc_req*, SVCXPRT*) {}

int mm_wait_server_process() { return zel_fatal_exit(); }

}  // namespace

int mm_start_server_process(const char* path, int32_t program, int) {
  if (path == nullptr || path[0] == '\0') return 0;
  // The number must be settled before the launch, as the new process receives it on its command
  // line. Registering on a fresh TCP transport yields a free one, and 0 means that none was
  // obtained.
  if (program == RPC_TRANSIENT_ASK) {
    SVCXPRT* transport = zel_svctcp_create(RPC_ANYSOCK, 0, 0);
    if (transport == nullptr) return 0;
    program = register_transient_rpc(transport, 1, mm_null_dispatch, IPPROTO_TCP);
    if (program == 0) return 0;
  }
  // The path is quoted so that one with spaces stays a single argument. After it come the program,
  // version 1 and this process's id.
  if (!zel_start_background_process("\"%s\" %d %d %d", path, program, 1,
                                    static_cast<int>(GetCurrentProcessId()))) {
    return 0;
  }
  return mm_wait_server_process();
}

// ---- Shutdown ----

void comm_layer_shutdown() {
  // Without an initialized layer there is nothing to take down, and the steps below are skipped.
  if (!comm_layer_initialized()) return;
  if (g_own_address.kind == CHANNEL_INTERNET) {
    // Versions are withdrawn from the own one down to 0, so version 3 unregisters 3, 2, 1 and 0.
    // This has to precede mm_reset, which clears g_own_address.
    for (int32_t version = g_own_address.version; version >= 0; --version) {
      zel_svc_unregister(static_cast<u_long>(g_own_address.program), static_cast<u_long>(version));
    }
  }
  // Needs the mode and the client that mm_reset discards, so it comes first. Its result is
  // ignored: an unreachable module does not hold up the rest.
  send_shutdown();
  reset_all_peers();
  mm_reset();
  comm_layer_reset();
  // Pops until the stack reports empty; the null argument means that the entries are not wanted.
  while (session_stack_pop(nullptr)) {
  }
  // Comes last because the steps above may still use sockets, the shutdown call among them.
  zel_socket_cleanup();
}

// ---- Names ----

const char* mm_status_name(int status) {
  // The status is the index, so the order of the names must follow the values of the COM_SES
  // constants.
  static const char* const kNames[] = {"SUCCESS",           "COM_SES_APPL_ERR",   "COM_SES_PROTO_ERR",
                                       "COM_SES_TRANSP_ERR", "COM_SES_ADDR_ERR",  "COM_SES_PROC_ERR",
                                       "COM_SES_TIMEOUT_ERR", "COM_SES_UNKNOWN_ERR"};
  if (status >= 0 && status <= COM_SES_UNKNOWN_ERR) return kNames[status];
  // Shared by calls with an invalid status: the next such call overwrites the text, so two results
  // cannot be used in one print.
  static char buffer[40];
  snprintf(buffer, sizeof buffer, "Invalid status %d", status);
  return buffer;
}

const char* sm_reason_name(int32_t reason) {
  static const char* const kNames[] = {"SM_REASON_NULL",     "SM_REJECT_DEADLOCK", "SM_ABORT_ERROR",
                                       "SM_ABORT_NO_PROC",   "SM_ABORT_PROC_DIED", "SM_ABORT_USER_REQ",
                                       "SM_CANCEL_PROTO",    "SM_REJECT_PROTO"};
  // The bound is the last constant, so a reason added after it needs both a new name in the table
  // and a new bound here.
  if (reason >= 0 && reason <= SM_REJECT_PROTO) return kNames[reason];
  static char buffer[40];
  snprintf(buffer, sizeof buffer, "Invalid reason %d", reason);
  return buffer;
}

const char* inet_addr_string(int a, int b, int c, int d) {
  // The returned text is overwritten by the next call; copy it if it must last.
  static char buffer[48];
  snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", a, b, c, d);
  return buffer;
}

const char* channel_address_string(PeerChannelAddress address) {
  switch (address.kind) {
    case CHANNEL_UNINITIALIZED:
      return "UNINITIALIZED";
    case CHANNEL_INTERNET: {
      static char buffer[80];
      // Read as unsigned bytes, so a value of 200 prints as 200 and not as -56. The text is the
      // host, a colon, then program and version parted by a dot.
      const auto* bytes = reinterpret_cast<const unsigned char*>(address.host);
      snprintf(buffer, sizeof buffer, "%d.%d.%d.%d:%d.%d", bytes[0], bytes[1], bytes[2], bytes[3],
               address.program, address.version);
      return buffer;
    }
    case CHANNEL_ANONPIPES:
      return "ANONPIPES";
    default:
      return "UNKNOWN TYPE";
  }
}
