// ONC RPC service registration and client creation over the library, with
// every portmapper step sent through the dispatchers of the portmap module.
#include "files/rpcdisp.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "files/portmap.h"
#include "foundation/xarray.h"
#include "platform/process.h"

namespace {

constexpr int32_t kListGrowth = 8;  // rows added at a time

// A program and version whose dispatch routine was recorded here.
struct ServedPair {
  u_long program;
  u_long version;
};
ServedPair* g_served = nullptr;

// A procedure served through zel_registerrpc.
struct SimpleProcedure {
  u_long program;
  u_long version;
  u_long procedure;
  ZelRpcRoutine routine;
  xdrproc_t in;
  xdrproc_t out;
};
SimpleProcedure* g_simple = nullptr;
SVCXPRT* g_simple_transport = nullptr;

// The library's codec of no data, declared without its arguments.
xdrproc_t void_codec() {
  return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void));
}

int served_index(u_long program, u_long version) {
  const int32_t count = g_served != nullptr ? XAR_COUNT(&g_served) : 0;
  for (int32_t i = 0; i < count; ++i) {
    if (g_served[i].program == program && g_served[i].version == version) return i;
  }
  return -1;
}

const SimpleProcedure* find_simple(u_long program, u_long version, u_long procedure) {
  const int32_t count = g_simple != nullptr ? XAR_COUNT(&g_simple) : 0;
  for (int32_t i = 0; i < count; ++i) {
    const SimpleProcedure& entry = g_simple[i];
    if (entry.program == program && entry.version == version && entry.procedure == procedure) {
      return &entry;
    }
  }
  return nullptr;
}

// The dispatch routine behind zel_registerrpc: decodes the arguments into
// a buffer of the largest datagram, calls the routine and sends its result.
void simple_dispatch(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc == NULLPROC) {
    svc_sendreply(transport, void_codec(), nullptr);
    return;
  }
  const SimpleProcedure* entry = find_simple(request->rq_prog, request->rq_vers, request->rq_proc);
  if (entry == nullptr) {
    svcerr_noproc(transport);
    return;
  }
  alignas(std::max_align_t) char arguments[UDPMSGSIZE];
  memset(arguments, 0, sizeof arguments);
  if (!svc_getargs(transport, entry->in, arguments)) {
    svcerr_decode(transport);
    return;
  }
  char* result = entry->routine(arguments);
  // A routine that answers NULL for a non-void result has nothing to send.
  if (result != nullptr || entry->out == void_codec()) {
    if (!svc_sendreply(transport, entry->out, result)) svcerr_systemerr(transport);
  }
  svc_freeargs(transport, entry->in, arguments);
}

// The port of a server address with port 0, from the dispatchers; false
// (with the library's creation status set) when none is mapped.
bool fill_server_port(sockaddr_in* address, u_long program, u_long version, int protocol) {
  if (address->sin_port != 0) return true;
  rpc_createerr.cf_stat = RPC_PROGNOTREGISTERED;  // a look-up in the port map says no more
  const uint16_t port = pm_get_mapped_port(address, static_cast<int32_t>(program),
                                           static_cast<int32_t>(version), protocol);
  if (port == 0) return false;
  address->sin_port = htons(port);
  return true;
}

// A TCP socket connected to the server, from a reserved local port when
// `reserved`; -1 (errno set) when it cannot be made or connected. A
// process without the right to reserved ports skips them silently.
int connected_socket(const sockaddr_in* address, bool reserved) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s < 0) {
    fprintf(stderr, "clnttcp_create: socket() failed, error = %d\n", errno);
    return -1;
  }
  if (reserved) {
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    if (bindresvport(s, &local) != 0) {
      const int error = errno;
      if (error != EACCES && error != EPERM) {
        fprintf(stderr, "clnttcp_create: bindresvport failed, error = %d\n", error);
      }
      close(s);
      errno = error;
      return -1;
    }
  }
  int r;
  do {
    r = connect(s, reinterpret_cast<const sockaddr*>(address), sizeof *address);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int error = errno;
    close(s);
    errno = error;
    return -1;
  }
  return s;
}

// The descriptor being served under the guard, for its alarm.
volatile sig_atomic_t g_guarded_fd = -1;

void guard_alarm(int) {
  const int fd = g_guarded_fd;
  if (fd >= 0) shutdown(fd, SHUT_RD);  // the library's next read sees the end
}

void set_guard(int milliseconds) {
  itimerval timer = {};
  timer.it_value.tv_sec = milliseconds / 1000;
  timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

int zel_svc_serve_ready(const fd_set* ready, int max_fd, int guard_ms) {
  static bool installed = false;
  if (!installed) {
    struct sigaction action = {};
    action.sa_handler = guard_alarm;
    sigemptyset(&action.sa_mask);
    installed = sigaction(SIGALRM, &action, nullptr) == 0;
  }
  int served = 0;
  for (int fd = 0; fd <= max_fd && fd < FD_SETSIZE; ++fd) {
    if (!FD_ISSET(fd, ready)) continue;
    fd_set one;
    FD_ZERO(&one);
    FD_SET(fd, &one);
    g_guarded_fd = fd;
    set_guard(guard_ms);
    svc_getreqset(&one);
    set_guard(0);
    g_guarded_fd = -1;
    ++served;
  }
  return served;
}

bool_t zel_svc_register(SVCXPRT* transport, u_long program, u_long version,
                        ZelRpcDispatch dispatch, int protocol) {
  // Protocol 0: the library only records the routine.
  if (transport == nullptr || !svc_register(transport, program, version, dispatch, 0)) return FALSE;
  if (served_index(program, version) < 0) {
    const ServedPair pair = {program, version};
    xar_alloc_or_append(&g_served, 1, sizeof pair, kListGrowth, &pair);
  }
  if (protocol == 0) return TRUE;
  return pm_set_mapping(static_cast<int32_t>(program), static_cast<int32_t>(version), protocol,
                        transport->xp_port)
             ? TRUE
             : FALSE;
}

void zel_svc_unregister(u_long program, u_long version) {
  const int index = served_index(program, version);
  if (index < 0) return;
  xar_remove(&g_served, index, 1);
  svc_unregister(program, version);
  pm_unset_mapping(static_cast<int32_t>(program), static_cast<int32_t>(version));
}

int zel_registerrpc(int program, int version, int procedure, ZelRpcRoutine routine, xdrproc_t in,
                    xdrproc_t out) {
  if (procedure == NULLPROC || routine == nullptr || in == nullptr || out == nullptr) return -1;
  const auto prog = static_cast<u_long>(program);
  const auto vers = static_cast<u_long>(version);
  const auto proc = static_cast<u_long>(procedure);
  if (find_simple(prog, vers, proc) != nullptr) return -1;
  if (g_simple_transport == nullptr) {
    g_simple_transport = svcudp_create(RPC_ANYSOCK);
    if (g_simple_transport == nullptr) return -1;
  }
  pm_unset_mapping(program, version);
  if (!zel_svc_register(g_simple_transport, prog, vers, simple_dispatch, IPPROTO_UDP)) return -1;
  const SimpleProcedure entry = {prog, vers, proc, routine, in, out};
  xar_alloc_or_append(&g_simple, 1, sizeof entry, kListGrowth, &entry);
  return 0;
}

CLIENT* zel_clnttcp_create(sockaddr_in* address, u_long program, u_long version, int* socket,
                           u_int send_size, u_int receive_size) {
  if (address == nullptr || !fill_server_port(address, program, version, IPPROTO_TCP)) return nullptr;
  win_ignore_sigpipe();
  if (socket != nullptr && *socket != RPC_ANYSOCK) {
    return clnttcp_create(address, program, version, socket, send_size, receive_size);
  }
  int own = connected_socket(address, true);
  if (own < 0) own = connected_socket(address, false);
  if (own < 0) {
    rpc_createerr.cf_stat = RPC_SYSTEMERROR;
    rpc_createerr.cf_error.re_errno = errno;
    return nullptr;
  }
  CLIENT* client = clnttcp_create(address, program, version, &own, send_size, receive_size);
  if (client == nullptr) {
    close(own);
    return nullptr;
  }
  clnt_control(client, CLSET_FD_CLOSE, nullptr);
  if (socket != nullptr) *socket = own;
  return client;
}

SVCXPRT* zel_svctcp_create(int socket, u_int send_size, u_int receive_size) {
  // The library's record limit is left unset: setting it switches every
  // connection to its non-blocking reader, which takes a record of one
  // fragment only. Connections stay blocking, and a half-sent record is
  // ended by the guard of zel_svc_serve_ready.
  win_ignore_sigpipe();
  return svctcp_create(socket, send_size, receive_size);
}

CLIENT* zel_clntudp_create(sockaddr_in* address, u_long program, u_long version, timeval wait,
                           int* socket) {
  if (address == nullptr || !fill_server_port(address, program, version, IPPROTO_UDP)) return nullptr;
  return clntudp_create(address, program, version, wait, socket);
}
