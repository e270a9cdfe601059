// The service registry's twelve slots, its refusals and the peer-exit
// service.
#include <gtest/gtest.h>

#include "ipc/peerdb.h"
#include "ipc/sessstack.h"
#include "ipc/svcreg.h"

namespace {

// The cases drive a process-wide registry keyed by program and version, where one pair holds up to
// three generators: request filter, reply filter and service function. A generator maps a
// procedure number to the function for it, or to null. Registering returns 1 when the entry is
// stored and 0 when it is refused, and lookups return null for an unknown pair. Because the table
// outlives a single test, the fixture empties it before and after each one.
xdrproc_t xdr_int_generator(int32_t) { return reinterpret_cast<xdrproc_t>(xdr_int); }
xdrproc_t xdr_long_generator(int32_t) { return reinterpret_cast<xdrproc_t>(xdr_long); }
int noop_service(void**, DataFreeClosure, void**, DataFreeClosure**) { return 1; }
CommServiceFn noop_generator(int32_t) { return noop_service; }
CommServiceFn other_generator(int32_t) { return nullptr; }

class ServiceRegistry : public testing::Test {
 protected:
  ServiceRegistry() { service_registry_reset(); }
  ~ServiceRegistry() override { service_registry_reset(); }
};

// The version varies with i % 3, so the pairs differ in both halves of the key; i = 11 registers
// program 111 with version 2.
TEST_F(ServiceRegistry, TwelvePairsFitAndTheThirteenthFails) {
  for (int32_t i = 0; i < SERVICE_SLOTS; ++i) {
    EXPECT_EQ(register_req_xdr_generator(100 + i, i % 3, xdr_int_generator), 1) << i;
  }
  // Program 200 would need a thirteenth slot, so all three kinds are refused and the lookup that
  // follows must find no half-made entry.
  EXPECT_EQ(register_req_xdr_generator(200, 0, xdr_int_generator), 0);
  EXPECT_EQ(register_reply_xdr_generator(200, 0, xdr_int_generator), 0);
  EXPECT_EQ(register_service_fcn_generator(200, 0, noop_generator), 0);
  EXPECT_EQ(req_xdr_generator(200, 0), nullptr);
  // The existing pairs still take their other kinds.
  EXPECT_EQ(register_reply_xdr_generator(111, 11 % 3, xdr_long_generator), 1);
  EXPECT_EQ(reply_xdr_generator(111, 2), xdr_long_generator);
  EXPECT_EQ(req_xdr_generator(111, 2), xdr_int_generator);
}

TEST_F(ServiceRegistry, KeepsTheFirstGeneratorOfEachKind) {
  EXPECT_EQ(register_req_xdr_generator(5, 1, xdr_int_generator), 1);
  // The refused call must leave the stored generator alone; the lookups below check that the first
  // of each kind is still there.
  EXPECT_EQ(register_req_xdr_generator(5, 1, xdr_long_generator), 0);
  EXPECT_EQ(register_reply_xdr_generator(5, 1, xdr_long_generator), 1);
  EXPECT_EQ(register_reply_xdr_generator(5, 1, xdr_int_generator), 0);
  EXPECT_EQ(register_service_fcn_generator(5, 1, noop_generator), 1);
  EXPECT_EQ(register_service_fcn_generator(5, 1, other_generator), 0);
  EXPECT_EQ(req_xdr_generator(5, 1), xdr_int_generator);
  EXPECT_EQ(reply_xdr_generator(5, 1), xdr_long_generator);
  EXPECT_EQ(service_fcn_generator(5, 1), noop_generator);
  // Program and version must both match.
  EXPECT_EQ(req_xdr_generator(5, 2), nullptr);
  EXPECT_EQ(req_xdr_generator(6, 1), nullptr);
  EXPECT_EQ(service_fcn_generator(6, 1), nullptr);
}

TEST_F(ServiceRegistry, PeerExitServiceAnswersOnlyProcedureThree) {
  ASSERT_EQ(register_peer_exit_service(), 1);
  EXPECT_EQ(register_peer_exit_service(), 0) << "a second registration keeps the first";
  const XdrGeneratorFn request = req_xdr_generator(PEER_EXIT_PROGRAM, PEER_EXIT_VERSION);
  const XdrGeneratorFn reply = reply_xdr_generator(PEER_EXIT_PROGRAM, PEER_EXIT_VERSION);
  const ServiceGeneratorFn service = service_fcn_generator(PEER_EXIT_PROGRAM, PEER_EXIT_VERSION);
  ASSERT_NE(request, nullptr);
  ASSERT_NE(reply, nullptr);
  ASSERT_NE(service, nullptr);
  // A null generator result means the procedure is not offered; the values surround 3 and include
  // a negative one.
  for (int32_t function : {0, 1, 2, 4, -3}) {
    EXPECT_EQ(request(function), nullptr) << function;
    EXPECT_EQ(reply(function), nullptr) << function;
    EXPECT_EQ(service(function), nullptr) << function;
  }
  for (const XdrGeneratorFn generator : {request, reply}) {
    ASSERT_NE(generator(3), nullptr);
    char buffer[8];
    XDR xdrs;
    xdrmem_create(&xdrs, buffer, sizeof buffer, XDR_ENCODE);
    // The cell stays null, so the filter has to succeed without looking at any data behind it.
    void* cell = nullptr;
    EXPECT_TRUE(reinterpret_cast<bool_t (*)(XDR*, void**)>(generator(3))(&xdrs, &cell));
    EXPECT_EQ(xdr_getpos(&xdrs), 0u) << "procedure 3 transfers nothing";
    xdr_destroy(&xdrs);
  }
  ASSERT_NE(service(3), nullptr);
  // Without a caller on the session stack the exit has nobody to forget.
  while (session_stack_pop(nullptr)) {
  }
  // The stack was just emptied, so the service finds no calling peer and returns 0.
  void* data = nullptr;
  DataFreeClosure* reply_free = nullptr;
  EXPECT_EQ(service(3)(&data, DataFreeClosure{}, &data, &reply_free), 0);
  EXPECT_EQ(pdm_tell_pdmserver_exit(), 0);
}

TEST_F(ServiceRegistry, CompatRequestFunctionIsKept) {
  EXPECT_EQ(get_compat_request_fcn(), nullptr);
  // A lambda without captures converts to a plain function pointer, which is the form the registry
  // keeps.
  set_compat_request_fcn([](int) { return 1; });
  ASSERT_NE(get_compat_request_fcn(), nullptr);
  EXPECT_EQ(get_compat_request_fcn()(0), 1);
}

}  // namespace
