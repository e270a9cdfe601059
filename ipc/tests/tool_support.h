// A test product for the RPC tools: every procedure's data is a counted
// run of bytes (opaque on the wire); the service echoes the request's
// bytes in its reply, and function 6 first sleeps for a minute (a server
// that hangs in its service).
#pragma once
#include <rpc/rpc.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>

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
constexpr int32_t SLOW_FUNCTION = 4;  // answers after a second
constexpr int32_t EXIT_FUNCTION = 9;  // asks the server's loop to end the process

// Function 7 calls its caller back (reverse function 8) with the request's
// bytes and answers what came back.
constexpr int32_t CALL_BACK_FUNCTION = 7;
constexpr int32_t REVERSE_FUNCTION = 8;
inline int g_reverse_calls = 0;
inline int32_t g_nested_program = 0;  // a server the reverse service calls again
inline int g_nested_ok = 0;

inline void* echo_service(void* request) {
  static ToolReply reply;
  ++g_echo_calls;
  auto* in = static_cast<ToolRequest*>(request);
  if (in->function == HANG_FUNCTION) sleep(60);
  if (in->function == SLOW_FUNCTION) sleep(1);
  if (in->function == EXIT_FUNCTION) rpc_request_exit(1);
  if (in->function == static_cast<uint32_t>(CALL_BACK_FUNCTION)) {
    static ToolReverseRequest back;
    static ToolReverseReply answer;
    back = {};
    back.simple_func_num = REVERSE_FUNCTION;
    back.data = in->data;
    answer = {};
    const int ok = call_client(1, REVERSE_FUNCTION, &back, &answer, 1);
    reply = {};
    reply.status = ok ? 0 : 2;
    reply.data = answer.data;
    return &reply;
  }
  reply = {};
  reply.status = 0;
  reply.data = static_cast<ToolRequest*>(request)->data;  // sent before the request is freed
  return &reply;
}

inline RpcServiceRow g_echo_rows[10] = {};
inline RpcServiceRow g_reverse_rows[10] = {};

// A client's service of reverse calls: echoes the bytes, and first calls
// g_nested_program's echo once when one is set.
inline void* reverse_service(void* request) {
  static ToolReverseReply reply;
  ++g_reverse_calls;
  auto* in = static_cast<ToolReverseRequest*>(request);
  if (g_nested_program != 0) {
    static EchoData data;
    static ToolRequest again;
    static ToolReply answer;
    data = {3, const_cast<char*>("abc")};
    again = {};
    again.simple_func_num = 5;
    again.data = &data;
    answer = {};
    g_nested_ok = call_server(1, g_nested_program, 5, &again, &answer, 1);
  }
  reply = {};
  reply.data = in->data;
  return &reply;
}

inline const intptr_t* reverse_product_values();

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

// The same product for a client whose reverse calls reverse_service serves.
inline const intptr_t* reverse_product_values() {
  static intptr_t values[10];
  memcpy(values, echo_product_values(), sizeof values);
  for (RpcServiceRow& row : g_reverse_rows) row.words[0] = reinterpret_cast<intptr_t>(reverse_service);
  values[RPC_APP_SERVICE_TABLE] = reinterpret_cast<intptr_t>(g_reverse_rows);
  return values;
}
