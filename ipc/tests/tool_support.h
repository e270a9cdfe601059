// A test product for the RPC tools: every procedure's data is a counted
// run of bytes (opaque on the wire); the service echoes the request's
// bytes in its reply, and function 6 first sleeps for a minute (a server
// that hangs in its service).
#pragma once
#include <rpc/rpc.h>

#include <unistd.h>

#include <cstdint>

#include "ipc/rpctable.h"
#include "ipc/rpctools.h"

struct EchoData {
  u_int length;
  char* bytes;
};

constexpr u_int ECHO_MAX_BYTES = 4u * 1024u * 1024u;
constexpr int32_t ECHO_FUNCTION = 5;

// An answer without data (an acknowledgement) writes no bytes.
inline bool_t xdr_echo_data(XDR* xdrs, void* data, int32_t) {
  EchoData none = {};
  auto* echo = data != nullptr ? static_cast<EchoData*>(data) : &none;
  if (data == nullptr && xdrs->x_op != XDR_ENCODE) return xdrs->x_op == XDR_FREE;
  return xdr_bytes(xdrs, &echo->bytes, &echo->length, ECHO_MAX_BYTES);
}

inline int g_echo_calls = 0;
constexpr int32_t HANG_FUNCTION = 6;

inline void* echo_service(void* request) {
  static ToolReply reply;
  ++g_echo_calls;
  if (static_cast<ToolRequest*>(request)->function == HANG_FUNCTION) sleep(60);
  reply = {};
  reply.status = 0;
  reply.data = static_cast<ToolRequest*>(request)->data;  // sent before the request is freed
  return &reply;
}

inline RpcServiceRow g_echo_rows[8] = {};

// The ten application values of the test product.
inline const intptr_t* echo_product_values() {
  static intptr_t values[10];
  for (RpcServiceRow& row : g_echo_rows) row.words[0] = reinterpret_cast<intptr_t>(echo_service);
  const auto routine = reinterpret_cast<intptr_t>(xdr_echo_data);
  values[RPC_APP_SERVICE_TABLE] = reinterpret_cast<intptr_t>(g_echo_rows);
  values[RPC_APP_S2C_IN] = values[RPC_APP_S2C_OUT] = values[RPC_APP_C2S_IN] = values[RPC_APP_C2S_OUT] = routine;
  values[RPC_APP_REPLY_SIZE] = values[RPC_APP_REQUEST_SIZE] = values[RPC_APP_S2C_SIZE] = sizeof(EchoData);
  return values;
}
