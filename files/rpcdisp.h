// The ONC RPC library's service registration and client creation with its
// portmapper steps routed through the dispatchers of files/portmap.h, so
// that a machine without a portmapper uses the registry port map instead.
#pragma once
#include <rpc/rpc.h>
#include <sys/select.h>

using ZelRpcDispatch = void (*)(svc_req* request, SVCXPRT* transport);
using ZelRpcRoutine = char* (*)(char* arguments);

// Records the dispatch routine of `program`/`version` on `transport`; a
// non-zero `protocol` also maps the pair to the transport's port through
// pm_set_mapping, whose result is answered (TRUE with protocol 0).
bool_t zel_svc_register(SVCXPRT* transport, u_long program, u_long version,
                        ZelRpcDispatch dispatch, int protocol);
// Removes the dispatch routine of a pair registered here and its mapping;
// nothing for a pair that is not registered.
void zel_svc_unregister(u_long program, u_long version);
// Serves `procedure` of `program`/`version` over one shared UDP transport
// with `routine` (arguments decoded by `in`, the result encoded by `out`);
// the pair's old mapping is removed first. 0 on success, -1 on failure.
int zel_registerrpc(int program, int version, int procedure, ZelRpcRoutine routine,
                    xdrproc_t in, xdrproc_t out);
// Clients: a server address with port 0 asks pm_get_mapped_port and takes
// the answer into `address`; creation fails (NULL, rpc_createerr set) when
// no port is mapped. A TCP client asked to make its own socket
// (RPC_ANYSOCK) binds a reserved local port first (silently skipped where
// the process may not bind one) and, when that connect fails, tries once
// more without; the client closes its socket when destroyed.
CLIENT* zel_clnttcp_create(sockaddr_in* address, u_long program, u_long version, int* socket,
                           u_int send_size, u_int receive_size);
// A TCP service transport (SIGPIPE ignored) whose connections read in
// blocking mode, so that records of any number of fragments are taken;
// serve them through zel_svc_serve_ready, whose guard bounds every read.
SVCXPRT* zel_svctcp_create(int socket, u_int send_size, u_int receive_size);
// Serves the ready descriptors of the library's service set one at a time,
// each under a guard of `guard_ms`: a connection still being read when the
// guard runs out (a peer that sent half a record and stopped) is shut for
// reading, so the library's read ends and the connection is dropped
// instead of holding the process. The number of descriptors served.
constexpr int ZEL_SVC_GUARD_MS = 500;
int zel_svc_serve_ready(const fd_set* ready, int max_fd, int guard_ms);
CLIENT* zel_clntudp_create(sockaddr_in* address, u_long program, u_long version, timeval wait,
                           int* socket);
