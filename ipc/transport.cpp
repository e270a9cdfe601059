// The transports of both protocol generations over RPC and pipes, and the
// dispatchers that receive packets on this process's own services.
#include "ipc/transport.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "files/hostname.h"
#include "files/pipes.h"
#include "files/rpcdisp.h"
#include "foundation/diag.h"
#include "ipc/mmclient.h"
#include "ipc/peerdb.h"
#include "ipc/sessnego.h"
#include "ipc/session.h"
#include "ipc/sessorder.h"
#include "ipc/svcreg.h"
#include "ipc/xdrstream.h"

namespace {

// An old-protocol procedure number carries a product and one of these function numbers. Function 0
// is answered at once with an empty reply, 1 delivers a reply that was promised earlier, and 3 is
// a request whose sender over pipes does not wait for an answer.
constexpr int32_t kFunctionNull = 0;
constexpr int32_t kFunctionReply = 1;
constexpr int32_t kFunctionNoWait = 3;

// The record that the running receive fills. A service dispatcher gets just the request and the
// transport from the RPC library, so receive_rpc leaves the record here for the length of one
// serve. Outside a serve it is null, and a dispatcher that finds null for a real call shuts the
// layer down.
Session_transp_data* g_current = nullptr;
TransportStatus g_status = {};
// Each pair is seconds and microseconds. The first serves the old protocol's calls, the other two
// the session protocol's: by default a question may wait 100000 seconds for its answer, while a
// reply waits 150.
timeval g_call_timeout = {2000, 0};
timeval g_request_timeout = {100000, 10};
timeval g_reply_timeout = {150, 10};

// The text goes through "%s", so a percent sign in it is printed and not read as a format.
void trace(const char* where, const char* text) { zel_log_disabled(0, 0, where, "%s", text); }

// Clears the whole status first, so no RPC error of an earlier failure survives beside the new
// value.
void set_status(TransportStatus* status, int32_t value) {
  *status = {};
  status->status = value;
}

// The order matters: set_status wipes the structure, so the client's error must be fetched after
// it or it would be lost.
void set_rpc_error(TransportStatus* status, CLIENT* client) {
  set_status(status, TRANSP_STATUS_RPCERR);
  clnt_geterr(client, &status->rpc_error);
}

// The step through void (*)() keeps compilers from warning about a direct cast between unlike
// function types.
template <class Function>
xdrproc_t as_proc(Function function) {
  return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(function));
}

// Stands for an empty body: it reads and writes no bytes and succeeds, which makes it fit for
// answers without data.
bool_t xdr_nothing(XDR*, void*) { return TRUE; }

// Looks up in two steps, first the generator for type and version, then that generator's routine
// for the function. The result is null when there is no generator, and callers have to allow for
// that; run_cell treats a null routine as a failure.
xdrproc_t payload_routine(int32_t type, int32_t version, int32_t function, bool request) {
  const XdrGeneratorFn generator =
      request ? req_xdr_generator(type, version) : reply_xdr_generator(type, version);
  return generator != nullptr ? generator(function) : nullptr;
}

// Runs a registered routine on its data cell (the routines take the cell).
bool run_cell(xdrproc_t routine, XDR* xdrs, void** cell) {
  // A missing routine or cell counts as a failed transfer, so the pipe functions report it in the
  // same way as a broken pipe.
  if (routine == nullptr || cell == nullptr) return false;
  return reinterpret_cast<XdrCellProc>(routine)(xdrs, cell) != 0;
}

// Releases what a failed decode of a packet left in its cells.
void free_failed(comm17_packet* packet) {
  // The packet's cell pointers are the record's own, so this works on the data the record's owner
  // would otherwise see half decoded.
  xdr_free(comm17_packet_proc(), reinterpret_cast<char*>(packet));
}

// Builds the wire packet from the record. The header is a copy, stamped with the session version,
// but the two data cells are borrowed: an answer decoded into the packet lands directly in the
// record's cells. Acknowledgements pass false, since they carry no request data back.
comm17_packet packet_from(Session_transp_data* record, bool with_request) {
  comm17_packet packet = {};
  packet.header = record->header;
  packet.header.comm_version = COMM_VERSION_SESSION;
  packet.header.reserved = 0;
  packet.reply_data = record->reply_data;
  packet.request_data = with_request ? record->request_data : nullptr;
  return packet;
}

// A call transport is kept out of the poll set while its answer is
// pending: libtirpc destroys a dead connection's transport inside a later
// serve, and the kept pointer must not outlive it.
void hold_transport(SVCXPRT* transport) { xprt_unregister(transport); }

// Ends the hold begun by hold_transport. After a good answer the connection returns to the poll
// set and can bring further calls; after a failed one it is destroyed. A held transport that
// reached neither this nor transport_drop_pending would stay unpolled.
void answered(SVCXPRT* transport, bool ok) {
  if (ok) {
    xprt_register(transport);
  } else {
    SVC_DESTROY(transport);
  }
}

// Reports a failure that takes the whole communication layer down with it. The old-protocol
// functions use it for broken pipes and missing handles; the session protocol's send functions
// report the same troubles without shutting the layer down.
void fail_layer(const char* where, const char* text) {
  trace(where, text);
  comm_layer_shutdown();
  dbg_err_crash(where, "%s", text);
}

// Refuses a call that this process will not take up: the sender learns of
// it from its failed call, and the receive reports nothing.
void refuse_call(SVCXPRT* transport, xdrproc_t routine, void* arguments, bool auth) {
  if (auth) {
    svcerr_auth(transport, AUTH_REJECTEDCRED);
  } else {
    svcerr_systemerr(transport);
  }
  // A null routine means the arguments were not decoded yet, so there is nothing to free.
  // Otherwise the cells filled by svc_getargs are released here, after the error answer has gone
  // out.
  if (routine != nullptr) svc_freeargs(transport, routine, static_cast<char*>(arguments));
}

// ---- Session protocol over RPC ----

void send_data_sunrpc_VER_2_0(Session_transp_data* record, TransportStatus* status) {
  // The client must have been put into the channel beforehand; this function does not create one.
  CLIENT* client = record->channel.client;
  if (client == nullptr) {
    set_status(status, TRANSP_STATUS_INTERNAL);
    dbg_err_crash("send_data_sunrpc_VER_2_0", "could not obtain a client handle!");
    return;
  }
  comm17_packet packet = packet_from(record, true);
  // A reply just has to be acknowledged by its receiver, while a question waits until the other
  // side has an answer, hence the two separate limits.
  const timeval timeout =
      record->header.data_kind == DATA_KIND_REPLY ? g_reply_timeout : g_request_timeout;
  // One packet serves as argument and result. It is encoded before the answer is decoded over it,
  // so after a successful call its header is the answer's and the reply data sits in the record's
  // cell.
  const enum clnt_stat result =
      clnt_call(client, static_cast<rpcproc_t>(record->header.function), comm17_packet_proc(),
                reinterpret_cast<char*>(&packet), comm17_packet_proc(),
                reinterpret_cast<char*>(&packet), timeout);
  if (result != RPC_SUCCESS) {
    zel_log_disabled(0, 0, "send_data_sunrpc_VER_2_0", "clnt_call failed: %s",
                     clnt_sperror(client, "send_data"));
    set_rpc_error(status, client);
  }
  record->answer_header = packet.header;
}

// Answers the call that peer_dispatch_sunrpc_VER_2_0 left held in the record. It works once per
// received call, because the transport is taken out of the record before anything is sent.
void send_ack_sunrpc_VER_2_0(Session_transp_data* record, TransportStatus* status) {
  SVCXPRT* transport = record->channel.transport;
  if (transport == nullptr) {
    set_status(status, TRANSP_STATUS_INTERNAL);
    dbg_err_crash("send_ack_sunrpc_VER_2_0", "could not obtain a SVCXPRT handle!");
    return;
  }
  // Cleared before answering, because answered may destroy the transport; a later
  // transport_drop_pending then finds null and does not destroy it a second time.
  record->channel.transport = nullptr;
  // An aborted call has no packet to return. The caller sees its RPC fail with a system error, but
  // the connection itself is sound and goes back to the poll set.
  if (record->header.data_kind == DATA_KIND_ACK_ABORTED) {
    svcerr_systemerr(transport);
    answered(transport, true);
    return;
  }
  comm17_packet packet = packet_from(record, false);
  if (!svc_sendreply(transport, comm17_packet_proc(), reinterpret_cast<char*>(&packet))) {
    set_status(status, TRANSP_STATUS_SVCERR);
    trace("send_ack_sunrpc_VER_2_0", "svc_sendreply failed");
    svcerr_systemerr(transport);
    answered(transport, false);
    return;
  }
  answered(transport, true);
}

// Serves the ready sockets once and lets the dispatchers fill the record. Whether a call arrived
// is told by reply_pending afterwards, not by the status. Receives must not be nested: an inner
// one would leave g_current null for the rest of the outer serve.
void receive_rpc(Session_transp_data* record, TransportStatus* status) {
  g_status = {};
  // The serve works on a copy, so the record's own socket set is unchanged for the next receive.
  fd_set sockets = record->channel.sockets;
  // Reset before serving, since the dispatchers refuse a call while it is set. The first accepted
  // call sets it, and further calls in the same serve are turned away.
  record->reply_pending = 0;
  g_current = record;
  zel_svc_serve_ready(&sockets, FD_SETSIZE - 1, ZEL_SVC_GUARD_MS);
  g_current = nullptr;
  *status = g_status;
}

// ---- Session protocol over pipes ----

namespace {

// Writes a packet into the pipe and pushes it through; what failed, or
// NULL.
const char* write_pipe_packet(PipeChannel* pipes, comm17_packet* packet) {
  // Three stages in a fixed order: encode into the stream, empty the stream's buffer, then flush
  // the pipe. The success values differ: the first two return nonzero when all went well,
  // nt_pipe_flush returns zero.
  if (!xdr_comm17_packet(&pipes->out, packet)) return "xdr_comm17_packet failed \n";
  if (!xdrpkt_flush(&pipes->out)) return "force_write_buffer failed \n";
  if (nt_pipe_flush(pipes->write) != 0) return "flush_pipe failed \n";
  return nullptr;
}

void pipe_packet_failed(TransportStatus* status, const char* where, const char* failure) {
  set_status(status, TRANSP_STATUS_PIPE);
  dbg_err_crash(where, "%s", failure);
}

}  // namespace

// Sends a packet and reads the answer from the other pipe in the same call, so no dispatcher takes
// part. The exchange is strictly one packet out and one packet in; an answer left unread would be
// taken for the answer to the next packet.
void send_data_pipes_VER_2_0(Session_transp_data* record, TransportStatus* status) {
  PipeChannel* pipes = &record->channel.pipes;
  comm17_packet packet = packet_from(record, true);
  const char* failure = write_pipe_packet(pipes, &packet);
  if (failure == nullptr) {
    // The request has been written, and the answer must not be decoded into its cell, so that cell
    // is withheld for the read.
    packet.request_data = nullptr;
    if (!xdr_comm17_packet(&pipes->in, &packet)) {
      free_failed(&packet);
      failure = "xdr_comm17_packet 2  failed \n";
    }
  }
  if (failure != nullptr) return pipe_packet_failed(status, "send_data_pipes_VER_2_0", failure);
  record->answer_header = packet.header;
}

// Writes the answer and reads nothing back; the peer's send_data_pipes_VER_2_0 is the one waiting
// for it.
void send_ack_pipes_VER_2_0(Session_transp_data* record, TransportStatus* status) {
  comm17_packet packet = packet_from(record, false);
  const char* failure = write_pipe_packet(&record->channel.pipes, &packet);
  if (failure != nullptr) pipe_packet_failed(status, "send_ack_pipes_VER_2_0", failure);
}

// Stores the sender's second address for the expected peer, the first time a question comes from
// it. Trouble here is logged and does not fail the receive.
void note_pipe_sender(Session_transp_data* record) {
  const PeerHandle peer = record->expected_peer;
  if (peer.index < 0) return;
  int32_t initialised = 0;
  if (!get_peer_mm_addr_initialized(peer, &initialised)) {
    trace("receive_data_pipes_VER_2_0", "get_peer_mm_address failed");
    return;
  }
  if (initialised) return;
  // The address goes in before the mark. If storing it fails, the mark stays unset and the next
  // question tries again.
  if (!set_peer_mm_address(peer, &record->header.sender_mm_address)) {
    trace("receive_data_pipes_VER_2_0", "set_peer_mm_address failed");
  } else if (!set_peer_mm_addr_initialized(peer, 1)) {
    trace("receive_data_pipes_VER_2_0", "set_peer_mm_addr_initialized failed");
  }
}

// Blocks on the pipe for one packet and decodes its data into the record's cells. The record's
// header is replaced after the whole packet has been read, so a failed read leaves the earlier
// header in place.
void receive_data_pipes_VER_2_0(Session_transp_data* record, TransportStatus* status) {
  comm17_packet packet = {};
  packet.header.data_kind = -1;
  packet.reply_data = record->reply_data;
  packet.request_data = record->request_data;
  if (!xdr_comm17_packet(&record->channel.pipes.in, &packet)) {
    free_failed(&packet);
    set_status(status, TRANSP_STATUS_PIPE);
    trace("receive_data_pipes_VER_2_0", "xdr_comm17_packet failed");
    dbg_err_crash("receive_data_pipes_VER_2_0", "receive_data_VER_2_0");
    return;
  }
  record->header = packet.header;
  record->reply_pending = 1;
  if (packet.header.data_kind == DATA_KIND_QUESTION) note_pipe_sender(record);
}

// ---- Old protocol ----

int32_t product_of_procedure(int32_t procedure) { return (procedure >> 16) & 0xFF; }
// Takes off what product_of_procedure found. Procedure 131077 is 0x20005: the product is 2, and
// 131077 - 131072 leaves function 5. Bits above the product's eight stay in the result, so such a
// number does not pass for a small function.
int32_t function_of_procedure(int32_t procedure) {
  return procedure - (product_of_procedure(procedure) << 16);
}

// Types 10 to 12 call a server, which answers a status word (1: the reply
// follows separately; 3: call again); types 0 to 2 call a client back,
// which answers a no-data flag.
bool calls_a_server(int32_t type) { return type >= 10 && type <= 12; }

// The reverse of the split above: a type of product 2 with function 5 gives 131072 + 5 = 131077.
int32_t procedure_of(int32_t type, int32_t function) {
  return (product_of_type(type) << 16) + function;
}

// The data kind an answer gives the transfer.
int32_t answer_kind(const void* answer, bool to_server) {
  // No answer record means no promise of a later reply, so the exchange counts as finished.
  if (answer == nullptr) return DATA_KIND_ACK_REPLY;
  // The first word means different things by direction. From a server just 1 says that the reply
  // comes later; from a client any nonzero word says that no data came with the answer. Both
  // become DATA_KIND_ACK.
  const int32_t word = static_cast<const ToolAnswerHead*>(answer)->first_word;
  if (to_server) return word == 1 ? DATA_KIND_ACK : DATA_KIND_ACK_REPLY;
  return word != 0 ? DATA_KIND_ACK : DATA_KIND_ACK_REPLY;
}

void free_failed_cell(xdrproc_t routine, void** cell) {
  if (routine != nullptr && cell != nullptr) xdr_free(routine, reinterpret_cast<char*>(cell));
}

// Yields null for a missing cell as well as for an empty one, so callers have one test to make.
const ToolCallHeader* call_header_of(void** request_cell) {
  return request_cell != nullptr ? static_cast<const ToolCallHeader*>(*request_cell) : nullptr;
}

// Calls the peer and repeats the call while a server answers with the retry word. On success the
// record's data_kind changes from question to the kind of answer received, which tells the caller
// whether to expect a separate reply.
void send_old_request(Session_transp_data* record, TransportStatus* status, CLIENT* client) {
  const int32_t type = record->header.type;
  const bool to_server = calls_a_server(type);
  const int32_t function = record->header.function;
  const xdrproc_t request = payload_routine(type, record->header.version, function, true);
  const xdrproc_t reply = payload_routine(type, record->header.version, function, false);
  const auto procedure = static_cast<rpcproc_t>(procedure_of(type, function));
  for (int32_t attempt = 0;; ++attempt) {
    const enum clnt_stat result =
        clnt_call(client, procedure, request, reinterpret_cast<char*>(record->request_data), reply,
                  reinterpret_cast<char*>(record->reply_data), g_call_timeout);
    if (result != RPC_SUCCESS) {
      zel_log_disabled(0, 0, "send_data_sunrpc_VER_1", "clnt_call failed sending data: %s",
                       clnt_sperror(client, "send_data"));
      set_rpc_error(status, client);
      return;
    }
    const void* answer = record->reply_data != nullptr ? *record->reply_data : nullptr;
    // The retry word is honoured from servers alone; a client's first word is a flag, and the same
    // number there must not start a loop.
    const bool retry = to_server && answer != nullptr &&
                       static_cast<const ToolAnswerHead*>(answer)->first_word == TOOL_ANSWER_RETRY;
    if (!retry) {
      record->header.data_kind = answer_kind(answer, to_server);
      return;
    }
    trace("send_data_sunrpc_VER_1", "server requested retry");
    count_abandoned_prod();
    // The limit counts calls, not repeats: with a limit of 3, attempts 0, 1 and 2 are made, and a
    // third retry answer ends the loop. Giving up is reported as an RPC timeout although each call
    // was answered.
    if (attempt + 1 >= TRANSPORT_RETRY_LIMIT) {
      set_status(status, TRANSP_STATUS_RPCERR);
      status->rpc_error.re_status = RPC_TIMEDOUT;
      return;
    }
    // The refused answer is released before the next call decodes into the same cell, since XDR
    // allocates anew just for null pointers and would otherwise reuse the old record.
    if (reply != nullptr) xdr_free(reply, reinterpret_cast<char*>(record->reply_data));
  }
}

// Delivers a reply that was promised earlier. The roles turn round here: this process calls the
// service at the address the request came with, passes the reply as the argument and expects an
// empty answer.
void send_old_reply(Session_transp_data* record, TransportStatus* status) {
  const PeerChannelAddress* to = &record->out_request_address;
  CLIENT* client = rpc_client_for_address(to->host, to->program, to->version);
  if (client == nullptr) {
    trace("send_data_sunrpc_VER_1", "Couldn't create temporary client");
    set_status(status, TRANSP_STATUS_RPCERR);
    return;
  }
  const int32_t product = product_of_type(record->header.type);
  const xdrproc_t reply =
      payload_routine(record->header.type, record->header.version, record->header.function, false);
  // Function 1 marks the call as a reply; product 2 gives 131073. The original function is not
  // sent, but it still selects the routine that encodes the data.
  const auto procedure = static_cast<rpcproc_t>((product << 16) + 1);
  if (clnt_call(client, procedure, reply, reinterpret_cast<char*>(record->reply_data),
                as_proc(xdr_nothing), nullptr, g_call_timeout) != RPC_SUCCESS) {
    zel_log_disabled(0, 0, "send_data_sunrpc_VER_1", "clnt_call failed sending reply: %s",
                     clnt_sperror(client, "send_data"));
    set_rpc_error(status, client);
  }
  // The client lives for this one call, so it is destroyed after success and failure alike, and
  // after its error has been read.
  clnt_destroy(client);
}

// Carries questions and replies; acknowledgements go through send_ack, so any other data kind is
// an internal error that closes the layer. A question needs the record's client, while a reply
// makes its own.
void send_data_sunrpc_VER_1(Session_transp_data* record, TransportStatus* status) {
  CLIENT* client = record->channel.client;
  if (record->header.data_kind == DATA_KIND_QUESTION) {
    if (client == nullptr) {
      set_status(status, TRANSP_STATUS_INTERNAL);
      fail_layer("send_data_sunrpc_VER_1", "Client handle not set");
      return;
    }
    send_old_request(record, status, client);
  } else if (record->header.data_kind == DATA_KIND_REPLY) {
    send_old_reply(record, status);
  } else {
    set_status(status, TRANSP_STATUS_INTERNAL);
    fail_layer("send_data_sunrpc_VER_1", "unknown data_kind");
  }
}

// The answer record of an old-protocol acknowledgement: the reply record
// with its first word set, or a static answer without data.
void* old_answer(Session_transp_data* record) {
  // One static record is shared by all answers without data. The returned pointer holds until the
  // next such answer, so it must be encoded before old_answer is called again.
  static struct {
    ToolAnswerHead head;
    void* data;
  } empty;
  void* answer = record->reply_data != nullptr ? *record->reply_data : nullptr;
  if (answer == nullptr) {
    empty = {};
    answer = &empty;
  }
  auto* head = static_cast<ToolAnswerHead*>(answer);
  // The caller is told to wait for a separate reply when the answer is a bare acknowledgement and
  // may_return_callback is 0. With a nonzero may_return_callback the first word stays 0, even for
  // DATA_KIND_ACK.
  const bool later = record->header.data_kind == DATA_KIND_ACK && record->header.may_return_callback == 0;
  head->first_word = later ? 1 : 0;
  // Names the product with function 0: product 2 gives 131072.
  if (later) head->simple_func_num = product_of_type(record->header.type) << 16;
  return answer;
}

void send_ack_sunrpc_VER_1(Session_transp_data* record, TransportStatus* status) {
  SVCXPRT* transport = record->channel.transport;
  if (transport == nullptr) {
    set_status(status, TRANSP_STATUS_INTERNAL);
    fail_layer("send_ack_sunrpc_VER_1", "Provided transp is NULL");
    return;
  }
  record->channel.transport = nullptr;
  bool ok = false;
  // A delivered reply is itself the end of an exchange, so it gets an empty answer and no answer
  // record is built.
  if (record->header.function == kFunctionReply) {
    ok = svc_sendreply(transport, as_proc(xdr_nothing), nullptr) != 0;
  } else {
    void* answer = old_answer(record);
    const xdrproc_t reply = payload_routine(record->header.type, record->header.version,
                                            record->header.function, false);
    // The routine takes a cell, hence the address of the local pointer and not the pointer itself.
    ok = reply != nullptr && svc_sendreply(transport, reply, reinterpret_cast<char*>(&answer));
  }
  if (!ok) {
    // The caller is gone or the answer cannot be written: this call fails
    // alone; the layer stays up for the next caller.
    set_status(status, TRANSP_STATUS_SVCERR);
    trace("send_ack_sunrpc_VER_1", "svc_sendreply failed");
    svcerr_systemerr(transport);
  }
  answered(transport, ok);
}

void fail_pipe(TransportStatus* status, const char* where, const char* text) {
  set_status(status, TRANSP_STATUS_PIPE);
  fail_layer(where, text);
}

bool write_flush(PipeChannel* pipes) {
  return xdrpkt_flush(&pipes->out) && nt_pipe_flush(pipes->write) == 0;
}

void send_data_pipes_VER_1(Session_transp_data* record, TransportStatus* status) {
  PipeChannel* pipes = &record->channel.pipes;
  const int32_t type = record->header.type;
  const int32_t version = record->header.version;
  const int32_t function = record->header.function;
  const int32_t product = product_of_type(type);
  if (record->header.data_kind == DATA_KIND_QUESTION) {
    int procedure = procedure_of(type, function);
    // The procedure number goes first, because the pipe has no RPC header and the receiver needs
    // it to choose the routine for the data behind it.
    if (!xdr_int(&pipes->out, &procedure)) return fail_pipe(status, "send_data_pipes_VER_1", "xdr_int_nointr failed");
    if (!run_cell(payload_routine(type, version, function, true), &pipes->out, record->request_data))
      return fail_pipe(status, "send_data_pipes_VER_1", "xdr data write failed");
    if (!xdrpkt_flush(&pipes->out)) return fail_pipe(status, "send_data_pipes_VER_1", "force_write_buffer failed \n");
    // Nobody answers function 3, so reading would block. The function returns once the stream
    // buffer is written, and data_kind remains a question. With product 2 the number is 131075,
    // which reduces to 3.
    if (procedure == kFunctionNoWait || function_of_procedure(procedure) == kFunctionNoWait) return;
    if (nt_pipe_flush(pipes->write) != 0) return fail_pipe(status, "send_data_pipes_VER_1", "flush_pipe failed");
    const xdrproc_t reply = payload_routine(type, version, function, false);
    if (!run_cell(reply, &pipes->in, record->reply_data)) {
      free_failed_cell(reply, record->reply_data);
      return fail_pipe(status, "send_data_pipes_VER_1", "Failed to read reply");
    }
    const void* answer = record->reply_data != nullptr ? *record->reply_data : nullptr;
    record->header.data_kind = answer_kind(answer, calls_a_server(type));
  } else if (record->header.data_kind == DATA_KIND_REPLY) {
    // As over RPC, a reply travels as function 1. The other side's send_ack_pipes_VER_1 writes
    // nothing for it, so no answer is read here.
    int procedure = (product << 16) + 1;
    if (!xdr_int(&pipes->out, &procedure)) return fail_pipe(status, "send_data_pipes_VER_1", "xdr_int_nointr failed");
    if (!run_cell(payload_routine(type, version, function, false), &pipes->out, record->reply_data))
      return fail_pipe(status, "send_data_pipes_VER_1", "xdr reply write failed");
    if (!write_flush(pipes)) return fail_pipe(status, "send_data_pipes_VER_1", "flush_pipe failed");
  } else {
    fail_pipe(status, "send_data_pipes_VER_1", "unknown data_kind");
  }
}

void send_ack_pipes_VER_1(Session_transp_data* record, TransportStatus* status) {
  // The sender of a reply does not read an answer; bytes written here would be taken for the start
  // of its next message.
  if (record->header.function == kFunctionReply) return;
  PipeChannel* pipes = &record->channel.pipes;
  void* answer = old_answer(record);
  const xdrproc_t reply = payload_routine(record->header.type, record->header.version,
                                          record->header.function, false);
  if (!run_cell(reply, &pipes->out, &answer)) return fail_pipe(status, "send_ack_pipes_VER_1", "xdr write failed");
  if (!write_flush(pipes)) fail_pipe(status, "send_ack_pipes_VER_1", "flush_pipe failed");
}

// Reads one old-protocol message and rebuilds the header that this format lacks. The procedure
// number yields the type and the function, and these choose both the decoding routine and the cell
// for the data.
void receive_data_pipes_VER_1(Session_transp_data* record, TransportStatus* status) {
  PipeChannel* pipes = &record->channel.pipes;
  int procedure = 0;
  if (!xdr_int(&pipes->in, &procedure)) return fail_pipe(status, "receive_data_pipes_VER_1", "xdr_int_nointr failed");
  const int32_t product = product_of_procedure(procedure);
  const int32_t function = function_of_procedure(procedure);
  session_transmit_data* header = &record->header;
  header->type = registry_type_of_call(product, 0, function == kFunctionReply);
  header->function = function;
  header->version = 0;
  const bool reply = function == kFunctionReply;
  header->data_kind = reply ? DATA_KIND_REPLY : DATA_KIND_QUESTION;
  header->may_return_callback = reply ? 3 : 0;
  void** cell = reply ? record->reply_data : record->request_data;
  // A reply is decoded with the routine for replies into the reply cell, a question with the one
  // for requests into the request cell. Version 0 stands for the old protocol in the lookup.
  const xdrproc_t routine = payload_routine(header->type, 0, function, !reply);
  if (!run_cell(routine, &pipes->in, cell)) {
    free_failed_cell(routine, cell);
    return fail_pipe(status, "receive_data_pipes_VER_1", "xdr read failed");
  }
  record->reply_pending = 1;
  // The message names no addresses, so both are marked unset; otherwise those of an earlier packet
  // would remain in the header.
  header->sender_request_address.kind = CHANNEL_UNINITIALIZED;
  header->sender_mm_address.kind = CHANNEL_UNINITIALIZED;
  get_current_session_id(&header->session);
  const ToolCallHeader* call = reply ? nullptr : call_header_of(record->request_data);
  // Bit 0 of the call header's reserved word raises may_return_callback from 0 to 1, which later
  // keeps old_answer from announcing a separate reply.
  if (call != nullptr && (call->reserved & 1) != 0) header->may_return_callback = 1;
}

// ---- Dispatch by generation and type ----

bool known_type(Session_transp_data* record, const char* where) {
  if (record->comm_type == COMM_TYPE_RPC || record->comm_type == COMM_TYPE_PIPES) return true;
  zel_log_disabled(0, 0, where, "unknown value of comm_type %d \n", record->comm_type);
  comm_layer_shutdown();
  dbg_err_crash(where, "unknown comm_type");
  return false;
}

// Guards the public operations: past this check, each version and type leads to exactly one
// transport function. A failed check closes the layer and leaves an internal error in the status.
bool known_version(Session_transp_data* record, TransportStatus* status, const char* where) {
  if (record->comm_version == COMM_VERSION_OLD || record->comm_version == COMM_VERSION_SESSION) {
    if (known_type(record, where)) return true;
  } else {
    zel_log_disabled(0, 0, where, "unknown value of comm_version %d \n", record->comm_version);
    comm_layer_shutdown();
    dbg_err_crash(where, "unknown comm_version");
  }
  set_status(status, TRANSP_STATUS_INTERNAL);
  return false;
}

// Decides whether an old-protocol call may come in now. On false the call has already been
// answered with an authentication error, so the dispatcher just returns. When expecting is set,
// the caller must still compare the sender with expected_address.
bool old_request_is_expected(Session_transp_data* record, PeerChannelAddress* expected_address,
                             bool* expecting, SVCXPRT* transport) {
  *expecting = false;
  if (record->expected_peer.index < 0) return true;
  int32_t version = 0;
  if (!get_peer_comm_version(record->expected_peer, &version)) {
    trace("peer_dispatch_v1_common", "'expected' peer is invalid");
    // A peer that can no longer be looked up is forgotten, and the call is then treated as if
    // nobody in particular were awaited.
    record->expected_peer = {-1, -1};
    return true;
  }
  if (version != COMM_VERSION_OLD) {
    trace("peer_dispatch_v1_common",
          "Rejecting version 1 input while expecting input from version 2 peer");
    svcerr_auth(transport, AUTH_REJECTEDCRED);
    return false;
  }
  *expecting = get_peer_out_request_address(record->expected_peer, expected_address) != 0;
  return true;
}

}  // namespace

// ---- Public operations ----

void receive_data(Session_transp_data* record, TransportStatus* status) {
  *status = {};
  if (!known_version(record, status, "receive_data")) return;
  // Over RPC the version does not choose the path: the dispatcher that the call reaches writes the
  // version into the record.
  if (record->comm_type == COMM_TYPE_RPC) {
    receive_rpc(record, status);
  } else if (record->comm_version == COMM_VERSION_OLD) {
    receive_data_pipes_VER_1(record, status);
  } else {
    receive_data_pipes_VER_2_0(record, status);
  }
}

void send_data(Session_transp_data* record, TransportStatus* status) {
  *status = {};
  if (!known_version(record, status, "send_data")) return;
  const bool rpc = record->comm_type == COMM_TYPE_RPC;
  if (record->comm_version == COMM_VERSION_OLD) {
    rpc ? send_data_sunrpc_VER_1(record, status) : send_data_pipes_VER_1(record, status);
  } else {
    rpc ? send_data_sunrpc_VER_2_0(record, status) : send_data_pipes_VER_2_0(record, status);
  }
}

void send_ack(Session_transp_data* record, TransportStatus* status) {
  *status = {};
  if (!known_version(record, status, "send_ack")) return;
  const bool rpc = record->comm_type == COMM_TYPE_RPC;
  if (record->comm_version == COMM_VERSION_OLD) {
    rpc ? send_ack_sunrpc_VER_1(record, status) : send_ack_pipes_VER_1(record, status);
  } else {
    rpc ? send_ack_sunrpc_VER_2_0(record, status) : send_ack_pipes_VER_2_0(record, status);
  }
}

// Gives up a received call without answering it. The held transport is outside the poll set, so it
// has to be destroyed here; the caller loses its connection.
void transport_drop_pending(Session_transp_data* record) {
  if (record == nullptr || record->comm_type != COMM_TYPE_RPC) return;
  SVCXPRT* transport = record->channel.transport;
  record->channel.transport = nullptr;
  if (transport != nullptr) SVC_DESTROY(transport);
}

// Takes a session-protocol call into the waiting record. An accepted call is not answered here:
// its transport is held in the record until send_ack or transport_drop_pending. Each earlier way
// out answers the call on the spot.
void peer_dispatch_sunrpc_VER_2_0(svc_req* request, SVCXPRT* transport) {
  // Answered before the record is looked at, so an empty probe succeeds even when no receive is
  // waiting.
  if (request->rq_proc == NULLPROC) {
    svc_sendreply(transport, as_proc(xdr_nothing), nullptr);
    return;
  }
  Session_transp_data* record = g_current;
  if (record == nullptr) {
    trace("peer_dispatch_sunrpc_VER_2_0", "NULL Session_transp_data \n");
    svcerr_systemerr(transport);
    comm_layer_shutdown();
    dbg_err_crash("peer_dispatch_sunrpc_VER_2_0", "NULL Session_transp_data");
    return;
  }
  comm17_packet packet = {};
  packet.header.data_kind = -1;
  // Decoding goes straight into the record's cells, so each refusal after svc_getargs passes the
  // packet on to have its data freed.
  packet.reply_data = record->reply_data;
  packet.request_data = record->request_data;
  if (record->reply_pending) {
    // One packet per receive: a second call on the same connection waits
    // for none and is refused.
    refuse_call(transport, nullptr, nullptr, false);
    return;
  }
  if (!svc_getargs(transport, comm17_packet_proc(), reinterpret_cast<char*>(&packet))) {
    trace("peer_dispatch_sunrpc_VER_2_0", "svc_getargs failed\n");
    refuse_call(transport, comm17_packet_proc(), &packet, false);
    return;
  }
  const int32_t kind = packet.header.data_kind;
  // Answer kinds travel in the result of a call, not as a call of their own.
  if (kind == DATA_KIND_ACK_REPLY || kind == DATA_KIND_ACK || kind == DATA_KIND_ACK_ABORTED) {
    trace("peer_dispatch_sunrpc_VER_2_0", "a call carrying an answer's data kind\n");
    refuse_call(transport, comm17_packet_proc(), &packet, false);
    return;
  }
  // In this mode the caller is entered as a peer before its packet is accepted. If that fails the
  // call is refused, with the record's header unchanged.
  if (kind != DATA_KIND_SKIPPED && mm_get_mode() == MM_MODE_NONE) {
    const PeerHandle peer =
        sn_add_or_update_peer(&packet.header.sender_request_address,
                              &packet.header.sender_mm_address, PEER_PRODUCT0_MM, COMM_TYPE_RPC,
                              COMM_VERSION_SESSION);
    if (peer.index < 0) {
      refuse_call(transport, comm17_packet_proc(), &packet, false);
      return;
    }
  }
  record->header = packet.header;
  record->comm_version = COMM_VERSION_SESSION;
  // The header is taken over but nothing is left pending: the call ends at once with a system
  // error, and its transport stays in the poll set.
  if (kind == DATA_KIND_SKIPPED) {
    record->reply_pending = 0;
    svcerr_systemerr(transport);
    return;
  }
  record->reply_pending = 1;
  record->channel.transport = transport;
  hold_transport(transport);
}

// Takes an old-protocol call into the waiting record, in the same held state as a session call.
// The server and client entry points differ in is_server alone, which affects the type looked up
// for the product.
void peer_dispatch_v1_common(svc_req* request, SVCXPRT* transport, int is_server) {
  const auto procedure = static_cast<int32_t>(request->rq_proc);
  const int32_t product = product_of_procedure(procedure);
  const int32_t function = function_of_procedure(procedure);
  const int32_t type = registry_type_of_call(product, is_server, function == kFunctionReply);
  // The test is on the function part, so procedure 0 of any product is answered as an empty probe:
  // 131072 just as well as 0.
  if (function == kFunctionNull) {
    svc_sendreply(transport, as_proc(xdr_nothing), nullptr);
    return;
  }
  Session_transp_data* record = g_current;
  if (record == nullptr) {
    trace("peer_dispatch_v1_common", "NULL Session_transp_data \n");
    svcerr_systemerr(transport);
    comm_layer_shutdown();
    dbg_err_crash("peer_dispatch_v1_common", "NULL Session_transp_data");
    return;
  }
  if (record->reply_pending) {
    refuse_call(transport, nullptr, nullptr, false);
    return;
  }
  PeerChannelAddress expected = {};
  bool expecting = false;
  if (!old_request_is_expected(record, &expected, &expecting, transport)) return;
  const bool reply = function == kFunctionReply;
  const xdrproc_t routine = payload_routine(type, 0, function, !reply);
  void** cell = reply ? record->reply_data : record->request_data;
  if (routine == nullptr || cell == nullptr) {
    trace("peer_dispatch_v1_common", "no routine for the call\n");
    svcerr_noproc(transport);
    return;
  }
  if (!svc_getargs(transport, routine, reinterpret_cast<char*>(cell))) {
    trace("peer_dispatch_v1_common", "svc_getargs failed");
    refuse_call(transport, routine, cell, false);
    return;
  }
  // The new header is built in a copy and stored at the end, so a refusal on the way leaves the
  // record's header as it was.
  session_transmit_data header = record->header;
  header.type = type;
  header.function = function;
  header.version = 0;
  header.data_kind = reply ? DATA_KIND_REPLY : DATA_KIND_QUESTION;
  header.may_return_callback = reply ? 3 : 0;
  if (!reply) {
    // The old call header brings no session, so the call joins the current one, or starts a new
    // one when there is none or its id cannot be read.
    if (!in_session() || !get_current_session_id(&header.session)) {
      new_session_id(&header.session);
      trace("peer_dispatch_v1_common", "establishing new session");
    }
    const ToolCallHeader* call = call_header_of(cell);
    PeerChannelAddress sender = {};
    // The sender's address is made from the program and host the call itself states, because
    // replies go to that service and not back over this connection. Without a usable address the
    // call is refused with an authentication error.
    if (call == nullptr ||
        !make_inet_channel_address_by_name(&sender, static_cast<int32_t>(call->callback_program),
                                           call->host)) {
      zel_log_disabled(0, 0, "peer_dispatch_v1_common", "make_suncrpc_add_byname failed (host %s)",
                       call != nullptr ? call->host : "");
      refuse_call(transport, routine, cell, true);
      return;
    }
    // Replaces the version 2 that make_inet_channel_address_by_name fills in. It must be set
    // before the comparison with the expected address.
    sender.version = static_cast<int32_t>(call->callback_version);
    if (expecting && !peer_addresses_equal(&expected, &sender)) {
      refuse_call(transport, routine, cell, true);
      return;
    }
    header.sender_request_address = sender;
    header.sender_mm_address.kind = CHANNEL_UNINITIALIZED;
    const PeerHandle peer = sn_add_or_update_peer(&sender, &header.sender_mm_address,
                                                  PEER_OLD_CALLER, COMM_TYPE_RPC, COMM_VERSION_OLD);
    if (peer.index < 0) {
      refuse_call(transport, routine, cell, false);
      return;
    }
    if ((call->reserved & 1) != 0) header.may_return_callback = 1;
  }
  record->header = header;
  record->reply_pending = 1;
  record->comm_version = COMM_VERSION_OLD;
  record->channel.transport = transport;
  hold_transport(transport);
}

void peer_dispatch_v1_server(svc_req* request, SVCXPRT* transport) {
  peer_dispatch_v1_common(request, transport, 1);
}

void peer_dispatch_v1_client(svc_req* request, SVCXPRT* transport) {
  peer_dispatch_v1_common(request, transport, 0);
}

// Returns the previous limit, so a caller can change it for a while and put it back. It covers the
// old protocol's RPC calls; the session protocol's limits are set by transport_set_send_timeouts.
timeval transport_set_call_timeout(timeval timeout) {
  const timeval old = g_call_timeout;
  g_call_timeout = timeout;
  return old;
}

timeval transport_call_timeout() { return g_call_timeout; }

void transport_set_send_timeouts(timeval request, timeval reply) {
  g_request_timeout = request;
  g_reply_timeout = reply;
}

// Returns 1 with the address filled in, or 0 with out untouched when the host is null, empty,
// unknown or not IPv4. Of several addresses the first is taken.
int make_inet_channel_address_by_name(PeerChannelAddress* out, int32_t program, const char* host) {
  if (out == nullptr || host == nullptr || host[0] == '\0') return 0;
  const hostent* entry = zel_gethostbyname(host);
  if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list == nullptr ||
      entry->h_addr_list[0] == nullptr) {
    return 0;
  }
  *out = {};
  out->kind = CHANNEL_INTERNET;
  out->program = program;
  out->version = 2;
  // The four bytes are kept in network order, as rpc_client_for_address copies them back
  // unchanged.
  memcpy(out->host, entry->h_addr_list[0], 4);
  return 1;
}

// Makes a TCP client from the four address bytes, which must already be in network order. The
// caller owns the result and ends it with clnt_destroy, as send_old_reply does; null means that no
// client could be made.
CLIENT* rpc_client_for_address(const char* address_bytes, int32_t program, int32_t version) {
  if (address_bytes == nullptr) return nullptr;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  memcpy(&address.sin_addr.s_addr, address_bytes, 4);
  // RPC_ANYSOCK leaves the opening of a socket to the client's creation.
  int socket = RPC_ANYSOCK;
  return zel_clnttcp_create(&address, static_cast<u_long>(program), static_cast<u_long>(version),
                            &socket, 0, 0);
}
