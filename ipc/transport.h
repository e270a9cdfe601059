// Moving packets between peers: the client factory, the three transfer
// operations of both protocol generations over RPC and pipes, and the two
// dispatchers that receive packets on this process's own services.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>

#include "ipc/packet.h"

// A TCP client to the IPv4 address in the first four of `address_bytes`
// (network order), port from the port map; NULL on failure.
CLIENT* rpc_client_for_address(const char* address_bytes, int32_t program, int32_t version);

// The head of every old-protocol call record: who calls and where the
// separate reply goes. Bit 0 of `reserved` asks for the reply inside the
// answer.
constexpr int32_t TOOL_HOST_CHARS = 256;
struct ToolCallHeader {
  char host[TOOL_HOST_CHARS + 1];
  uint32_t callback_program;
  uint32_t callback_version;
  uint32_t callback_word;
  uint32_t reserved;
};

// The head of every old-protocol answer record: the status (or no-data
// flag) and the procedure number.
struct ToolAnswerHead {
  int32_t first_word;
  int32_t simple_func_num;
};
// A status word asking the caller to repeat its call.
constexpr int32_t TOOL_ANSWER_RETRY = 3;
// How often an old-protocol send repeats a call its server asked to repeat
// before it fails with TRANSP_STATUS_RPCERR.
constexpr int32_t TRANSPORT_RETRY_LIMIT = 10;

// Reads one packet into the record: from the own service sockets in the
// channel (comm type 1) or the peer's pipes (comm type 2).
void receive_data(Session_transp_data* record, TransportStatus* status);
// Sends the record's header and data to the peer in the channel and takes
// its answer.
void send_data(Session_transp_data* record, TransportStatus* status);
// Answers the packet received last: over RPC on the call's transport
// (which is out of the poll set until then), over pipes as a packet.
void send_ack(Session_transp_data* record, TransportStatus* status);

// Dispatchers of the own session-protocol service and of the old protocol.
void peer_dispatch_sunrpc_VER_2_0(svc_req* request, SVCXPRT* transport);
void peer_dispatch_v1_common(svc_req* request, SVCXPRT* transport, int is_server);
void peer_dispatch_v1_server(svc_req* request, SVCXPRT* transport);
void peer_dispatch_v1_client(svc_req* request, SVCXPRT* transport);

// The time-out of old-protocol calls; answers the previous one.
timeval transport_set_call_timeout(timeval timeout);
timeval transport_call_timeout();
// The time-outs of session-protocol calls: requests and separate replies.
void transport_set_send_timeouts(timeval request, timeval reply);

// Destroys a call transport kept for an answer that will never be sent.
void transport_drop_pending(Session_transp_data* record);

// Makes a kind-1 address of `program` on a named host (version 2); 0 when
// the name does not resolve.
int make_inet_channel_address_by_name(PeerChannelAddress* out, int32_t program, const char* host);
