// A registered test type of the old protocol: a request record that starts
// with the call header and a reply record that starts with the answer
// head, each carrying one int value; served as product 0 (calls under
// type 10, replies under type 0).
#pragma once
#include <rpc/rpc.h>

#include "ipc/svcreg.h"
#include "ipc/transport.h"

// Lets the transport allocate, convert and free a small request and reply of the old protocol.
// Once register_old_test_types has run, a generator found by type hands out the routine for a data
// cell; that routine manages the record through xdr_reference, and the body routine beneath it
// converts the fields in wire order.
constexpr int32_t OLD_TEST_SERVER_TYPE = 10;
constexpr int32_t OLD_TEST_CLIENT_TYPE = 0;

struct OldTestRequest {
  ToolCallHeader call;
  int32_t simple_func_num;
  int32_t value;
};

struct OldTestReply {
  ToolAnswerHead head;
  int32_t value;
};

inline bool_t xdr_old_test_request_body(XDR* xdrs, OldTestRequest* request) {
  // The host text lies inside the record, so xdr_string must not run here: it would free memory
  // that was never allocated on its own. xdr_reference releases the whole record afterwards.
  if (xdrs->x_op == XDR_FREE) return TRUE;
  // Because the pointer is not null, decoding writes in place: up to TOOL_HOST_CHARS characters
  // and a terminating NUL.
  char* host = request->call.host;
  return xdr_string(xdrs, &host, TOOL_HOST_CHARS) &&
         xdr_u_int32_t(xdrs, &request->call.callback_program) &&
         xdr_u_int32_t(xdrs, &request->call.callback_version) &&
         xdr_u_int32_t(xdrs, &request->call.callback_word) &&
         xdr_u_int32_t(xdrs, &request->call.reserved) && xdr_int32_t(xdrs, &request->simple_func_num) &&
         xdr_int32_t(xdrs, &request->value);
}

inline bool_t xdr_old_test_reply_body(XDR* xdrs, OldTestReply* reply) {
  if (xdrs->x_op == XDR_FREE) return TRUE;
  return xdr_int32_t(xdrs, &reply->head.first_word) &&
         xdr_int32_t(xdrs, &reply->head.simple_func_num) && xdr_int32_t(xdrs, &reply->value);
}

// Decoding into a null cell allocates a zeroed record; freeing releases it and nulls the cell.
inline bool_t xdr_old_test_request(XDR* xdrs, void** cell) {
  return xdr_reference(xdrs, reinterpret_cast<char**>(cell), sizeof(OldTestRequest),
                       reinterpret_cast<xdrproc_t>(xdr_old_test_request_body));
}

inline bool_t xdr_old_test_reply(XDR* xdrs, void** cell) {
  return xdr_reference(xdrs, reinterpret_cast<char**>(cell), sizeof(OldTestReply),
                       reinterpret_cast<xdrproc_t>(xdr_old_test_reply_body));
}

// The function number is ignored, so each function shares one record layout.
inline xdrproc_t old_test_request_generator(int32_t) {
  return reinterpret_cast<xdrproc_t>(xdr_old_test_request);
}
inline xdrproc_t old_test_reply_generator(int32_t) {
  return reinterpret_cast<xdrproc_t>(xdr_old_test_reply);
}

inline void register_old_test_types() {
  // Both records go under both types, so a lookup under 10 or 0 finds either one.
  for (const int32_t type : {OLD_TEST_SERVER_TYPE, OLD_TEST_CLIENT_TYPE}) {
    register_req_xdr_generator(type, 0, old_test_request_generator);
    register_reply_xdr_generator(type, 0, old_test_reply_generator);
  }
}
