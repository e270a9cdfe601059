// A registered test type for packet payloads: a record holding a counted
// int array that travels through xdr_array_kvx.
#pragma once
#include <rpc/rpc.h>

#include "ipc/svcreg.h"
#include "ipc/xdrext.h"

constexpr int32_t TEST_PACKET_TYPE = 42;
constexpr int32_t TEST_PACKET_VERSION = 1;
constexpr int32_t TEST_PACKET_FUNCTION = 9;

struct TestPayload {
  u_int count;
  void* values;  // int32_t[count]
};

inline bool_t test_int_element(XDR* xdrs, void* element) {
  return xdr_int32_t(xdrs, static_cast<int32_t*>(element));
}

inline bool_t xdr_test_payload_body(XDR* xdrs, TestPayload* payload) {
  return xdr_array_kvx(xdrs, &payload->values, &payload->count, sizeof(int32_t), xdr_u_int,
                       test_int_element);
}

// Called with the data cell: allocates the record when decoding.
inline bool_t xdr_test_payload(XDR* xdrs, void** cell) {
  return xdr_reference(xdrs, reinterpret_cast<char**>(cell), sizeof(TestPayload),
                       reinterpret_cast<xdrproc_t>(xdr_test_payload_body));
}

// Function 9 has a payload; every other function of the type has none.
inline xdrproc_t test_payload_generator(int32_t function) {
  return function == TEST_PACKET_FUNCTION ? reinterpret_cast<xdrproc_t>(xdr_test_payload)
                                          : nullptr;
}

inline void register_test_packet_type() {
  register_req_xdr_generator(TEST_PACKET_TYPE, TEST_PACKET_VERSION, test_payload_generator);
  register_reply_xdr_generator(TEST_PACKET_TYPE, TEST_PACKET_VERSION, test_payload_generator);
}
