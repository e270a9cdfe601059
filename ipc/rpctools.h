// The RPC tools' calls: the call records and their generic marshalling
// through each product's own routines, the service wrappers, the call
// time-out, call_server and call_client, the two set-up operations, the
// request wait and the servers' main loop.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>

#include "ipc/svcreg.h"
#include "ipc/transport.h"

struct ToolRequest {
  ToolCallHeader header;
  int32_t simple_func_num;
  uint32_t function;
  void* data;
};

struct ToolReverseRequest {
  ToolCallHeader header;
  int32_t simple_func_num;
  void* data;
};

struct ToolReply {
  int32_t status;
  int32_t simple_func_num;
  void* data;
};

struct ToolReverseReply {
  int32_t no_data;
  int32_t simple_func_num;
  void* data;
};

// A product's own routine: the stream, the procedure data and the function.
using ToolXdrFn = bool_t (*)(XDR* xdrs, void* data, int32_t function);
// A row's service function: the request record in, the reply record out.
using ToolServiceFn = void* (*)(void* request);

// Indexes of the application values.
constexpr int RPC_APP_SERVICE_TABLE = 0;
constexpr int RPC_APP_S2C_IN = 2;
constexpr int RPC_APP_S2C_OUT = 3;
constexpr int RPC_APP_C2S_IN = 4;
constexpr int RPC_APP_C2S_OUT = 5;
constexpr int RPC_APP_REPLY_SIZE = 7;
constexpr int RPC_APP_REQUEST_SIZE = 8;
constexpr int RPC_APP_S2C_SIZE = 9;

// Tool result codes beside 1 (success).
constexpr int32_t RPC_TOOL_LAYER_DOWN = 101;
constexpr int32_t RPC_TOOL_NO_SERVER = 102;
constexpr int32_t RPC_TOOL_PROTOCOL = 103;
constexpr int32_t RPC_TOOL_CANCELLED = 104;
constexpr int32_t RPC_TOOL_SETUP_FAILED = 105;
constexpr int32_t RPC_TOOL_BUSY = 106;
constexpr int32_t RPC_TOOL_INTERNAL = 107;

int xdr_simple_func_num(XDR* xdrs, int32_t* number);
int xdr_tool_call_header(XDR* xdrs, ToolCallHeader* header);
// Each takes the cell of its record; an unknown product fails the routine.
bool_t xdr_client_to_server_in16(XDR* xdrs, void** cell);
bool_t xdr_client_to_server_out16(XDR* xdrs, void** cell);
bool_t xdr_server_to_client_in16(XDR* xdrs, void** cell);
bool_t xdr_server_to_client_out16(XDR* xdrs, void** cell);
xdrproc_t xdr_client_to_server_in16top(int32_t function);
xdrproc_t xdr_client_to_server_out16top(int32_t function);
xdrproc_t xdr_server_to_client_in16top(int32_t function);
xdrproc_t xdr_server_to_client_out16top(int32_t function);
int xdr_int_nointr(XDR* xdrs, int* value);

// The call time-out: RPC_TIMEOUT (a positive decimal number of seconds, at
// most 1000000) replaces 2000 s on first use and then holds.
timeval get_rpc_timeout();
int32_t set_rpc_timeout(int32_t seconds);
// Forgets what was read (tests).
void rpc_timeout_reset();

int32_t get_rpc_tool_status();
void set_rpc_tool_status(int32_t code);
int32_t get_call_client_status();
void set_call_client_status(int32_t code);

int call_server(int32_t product, int32_t program, int32_t function, ToolRequest* request, ToolReply* reply,
                int allocate);
int call_client(int32_t product, int32_t function, ToolReverseRequest* request, ToolReverseReply* reply,
                int allocate);
// Makes a reverse call even without a caller at hand; each wait is bounded
// by the call time-out. 1 or 0.
int prod_client(int32_t product, int32_t function, ToolReverseRequest* request, ToolReverseReply* reply,
                int allocate);
// Performs the call prod_client left pending; call_client's result.
int make_reversed_call();
// Tells the peer that this process ends, then forgets it.
int send_peer_exit(PeerHandle peer);
void set_reverse_call_target(PeerHandle peer, int32_t product);
int get_reverse_call_target(PeerHandle* out, int32_t product);
void set_prod_client_active(int flag);
int get_prod_client_active();

int setup_serverside_rpc(int32_t product, const intptr_t* values, int32_t program, int32_t comm_kind);
int setup_clientside_rpc(int32_t product, const intptr_t* values);

// Waits up to the wait time for requests and serves one; 0 inside a
// session, else 1.
int comm_serve_requests(int32_t wait_seconds, int32_t wait_usec, int32_t service_seconds, int32_t service_usec);
void rpc_tools_service_loop();
void rpc_request_exit(int flag);
int rpc_exit_requested();
