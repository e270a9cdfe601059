// The message-module protocol's records and their XDR routines: channel
// addresses, session ids and messages, queued messages, requests and
// responses of the message module's procedures.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>

#include "ipc/commrec.h"

// Procedures of the message module.
constexpr u_long MM_PROC_MESSAGE = 1;
constexpr u_long MM_PROC_ARE_YOU_ALIVE = 2;
constexpr u_long MM_PROC_GET_NEXT = 3;
constexpr u_long MM_PROC_GET_NEXT_SESSION = 4;
constexpr u_long MM_PROC_PEEK_REQUESTS = 5;
constexpr u_long MM_PROC_DELETE = 6;
constexpr u_long MM_PROC_INITIALIZE = 7;
constexpr u_long MM_PROC_SHUTDOWN = 8;
constexpr u_long MM_PROC_GET_VERSION = 9;

// Request and response types.
constexpr int32_t SM_TYPE_NULL = 0;
constexpr int32_t SM_TYPE_MESSAGE = 1;
constexpr int32_t SM_TYPE_ARE_YOU_ALIVE = 2;
constexpr int32_t SM_TYPE_GET_NEXT = 3;
constexpr int32_t SM_TYPE_GET_NEXT_SESSION = 4;
constexpr int32_t SM_TYPE_PEEK_REQUESTS = 5;
constexpr int32_t SM_TYPE_DELETE = 6;
constexpr int32_t SM_TYPE_INITIALIZE = 7;
constexpr int32_t SM_TYPE_ERROR = 8;
constexpr int32_t SM_TYPE_SHUTDOWN = 9;
constexpr int32_t SM_TYPE_VERSION = 10;

// Error codes of a type-8 response.
constexpr int32_t MM_ERR_BAD_REQUEST = 1;  // a request type the procedure does not take
constexpr int32_t MM_ERR_QUEUE_FULL = 2;
constexpr int32_t MM_ERR_NOT_LOCAL = 3;    // a local-only procedure asked from elsewhere
// The comm version the layer sends and the module answers.
constexpr int32_t MM_COMM_VERSION = 1;

struct MmInitRequest {
  int32_t register_parent;
  int32_t start_time;
  int32_t comm_version;
};

struct MmRequest {
  int32_t type;
  union {
    SessionMessage message;  // 1
    Session_Id session;      // 4
    int32_t queue_id;        // 6
    MmInitRequest init;      // 7
    bool_t flag;             // 9
  } body;
};

// A queued message: its queue id (0: none) and the message.
struct QueuedMessage {
  int32_t id;
  SessionMessage message;
};

// The queued requests: their count and an xarray of QueuedMessage.
struct RequestList {
  int32_t count;
  QueuedMessage* list;
};

struct MmResponse {
  int32_t type;
  union {
    int32_t number;         // 1, 2: the incarnation; 7: the INITIALIZE answer
    QueuedMessage queued;   // 3, 4
    RequestList requests;   // 5
    int32_t error;          // 8
    int32_t version;        // 10
  } body;
};

bool_t xdr_PeerChannelAddress(XDR* xdrs, PeerChannelAddress* address);
bool_t xdr_inet_channel(XDR* xdrs, PeerChannelAddress* address);
bool_t xdr_address_pair(XDR* xdrs, PeerChannelAddress* pair);
bool_t xdr_Session_Id(XDR* xdrs, Session_Id* session);
bool_t xdr_SessionMessage(XDR* xdrs, SessionMessage* message);
bool_t xdr_optional_session_msg(XDR* xdrs, QueuedMessage* queued);
bool_t xdr_request_list(XDR* xdrs, RequestList* list);
bool_t xdr_mm_init_request(XDR* xdrs, MmInitRequest* request);
bool_t xdr_mm_request(XDR* xdrs, MmRequest* request);
bool_t xdr_mm_response(XDR* xdrs, MmResponse* response);

// The two routines in the library's routine type, for clnt_call,
// svc_getargs and xdr_free, which call them with (stream, pointer).
xdrproc_t mm_request_proc();
xdrproc_t mm_response_proc();
