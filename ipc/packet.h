// Packets between peers: the header every packet carries, the packet with
// its payload routines from the service registry, the transport record the
// engine fills for one transfer, and the old protocol's type mapping.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>

#include "ipc/commrec.h"

// Data kinds of a packet.
constexpr int32_t DATA_KIND_QUESTION = 0;
constexpr int32_t DATA_KIND_ACK_REPLY = 1;
constexpr int32_t DATA_KIND_ACK = 2;
constexpr int32_t DATA_KIND_REPLY = 3;
constexpr int32_t DATA_KIND_ACK_ABORTED = 4;
// Set on decoding only: the packet belongs to another session.
constexpr int32_t DATA_KIND_SKIPPED = 5;
// The largest may_return_callback value a packet may carry.
constexpr int32_t MAY_RETURN_LAST = 3;

struct session_transmit_data {
  int32_t comm_version;  // every sender writes 1
  int32_t reserved;
  int32_t type;
  int32_t function;
  int32_t version;
  int32_t data_kind;
  int32_t request_id;  // kept by the engine, never on the wire
  int32_t may_return_callback;
  PeerChannelAddress sender_request_address;
  PeerChannelAddress sender_mm_address;
  Session_Id session;
};

// Each cell holds a pointer to its record; the registry's routines are
// called with the cell and allocate the record when decoding.
using XdrCellProc = bool_t (*)(XDR* xdrs, void** cell);

struct comm17_packet {
  session_transmit_data header;
  void** reply_data;
  void** request_data;
};

// Transport statuses.
constexpr int32_t TRANSP_STATUS_OK = 0;
constexpr int32_t TRANSP_STATUS_SYSERR = 1;
constexpr int32_t TRANSP_STATUS_RPCERR = 2;
constexpr int32_t TRANSP_STATUS_SVCERR = 3;
constexpr int32_t TRANSP_STATUS_PIPE = 4;
constexpr int32_t TRANSP_STATUS_INTERNAL = 5;

struct TransportStatus {
  int32_t status;
  int32_t system_error;
  rpc_err rpc_error;
};

struct Session_transp_data {
  session_transmit_data header;
  session_transmit_data answer_header;
  void** reply_data;
  void** request_data;
  intptr_t unused[3];
  int32_t comm_version;  // 0 or 1
  int32_t comm_type;     // 1 or 2
  CommChannel channel;
  PeerChannelAddress out_request_address;
  int32_t reply_pending;
  PeerHandle expected_peer;
};

bool_t xdr_session_transmit_data(XDR* xdrs, session_transmit_data* header);
// Refuses a header whose data kind or answer form no sender can mean; skips
// the payload of another session's packet (data kind 5).
bool_t xdr_comm17_packet(XDR* xdrs, comm17_packet* packet);
// The routine in the library's type, for clnt_call and svc_getargs.
xdrproc_t comm17_packet_proc();

// The registry type of an old-protocol call a process of `product`
// receives; the product a type is sent to.
int32_t registry_type_of_call(int32_t product, int is_server, int is_function_1);
int32_t product_of_type(int32_t type);
