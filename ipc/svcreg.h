// The service registry: per (program, version) the generators of the
// request and reply XDR routines and of the service functions; the
// compatibility request function and the built-in peer-exit service.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>

constexpr int32_t SERVICE_SLOTS = 12;
constexpr int32_t PEER_EXIT_PROGRAM = 1000;
constexpr int32_t PEER_EXIT_VERSION = 0;
constexpr int32_t PEER_EXIT_FUNCTION = 3;

// Frees data on behalf of whoever made it: called with its own address.
struct DataFreeClosure {
  void (*free_fn)(DataFreeClosure* self, void* data);
  void* context;
};

// A service function: request cell, the request's free closure, reply cell
// and the cell that receives the reply's free closure.
using CommServiceFn = int (*)(void** request, DataFreeClosure request_free, void** reply,
                              DataFreeClosure** reply_free);
using XdrGeneratorFn = xdrproc_t (*)(int32_t function);
using ServiceGeneratorFn = CommServiceFn (*)(int32_t function);
using CompatRequestFn = int (*)(int);

// 1, or 0 when that kind is set for the pair already or no slot is free.
int register_req_xdr_generator(int32_t program, int32_t version, XdrGeneratorFn generator);
int register_reply_xdr_generator(int32_t program, int32_t version, XdrGeneratorFn generator);
int register_service_fcn_generator(int32_t program, int32_t version,
                                   ServiceGeneratorFn generator);
XdrGeneratorFn req_xdr_generator(int32_t program, int32_t version);
XdrGeneratorFn reply_xdr_generator(int32_t program, int32_t version);
ServiceGeneratorFn service_fcn_generator(int32_t program, int32_t version);

void set_compat_request_fcn(CompatRequestFn function);
CompatRequestFn get_compat_request_fcn();

// Registers program 1000 version 0: procedure 3 tells that the caller exits;
// its request and reply transfer nothing.
int register_peer_exit_service();
xdrproc_t peer_exit_req_xdr(int32_t function);
xdrproc_t peer_exit_reply_xdr(int32_t function);
CommServiceFn peer_exit_service_generator(int32_t function);
// Invalidates the last caller; 1, or 0 when there is none.
int pdm_tell_pdmserver_exit();

// Empties the registry (tests).
void service_registry_reset();
