// The layer's start-up: sockets, the message module, the own service
// channel; and its initialised and active flags.
#include "ipc/commlayer.h"

#include <netinet/in.h>

#include <cstring>

#include "files/hostname.h"
#include "files/rpcdisp.h"
#include "files/winreg.h"
#include "foundation/diag.h"
#include "ipc/mmclient.h"
#include "ipc/peerdb.h"
#include "ipc/rpctable.h"
#include "ipc/session.h"
#include "ipc/transport.h"

namespace {

// Brings the layer up in a fixed order: sockets, the message module when one is in use, an own
// address, the service transport, and last the two flags. The own address links the steps: a first
// start stores one that asks for a transient program number, and opening the channel puts the
// granted number in its place. The active flag can go off while the layer stays initialised.
int g_initialized = 0;
int g_active = 0;
SVCXPRT* g_in_channel = nullptr;

void trace(const char* text) { zel_log_disabled(0, 0, "open_in_channel", "%s", text); }

void close_in_channel() {
  if (g_in_channel == nullptr) return;
  SVC_DESTROY(g_in_channel);
  g_in_channel = nullptr;
}

bool start_message_module(int launch_flag) {
  PeerChannelAddress address = {};
  mm_get_mm_address(&address);
  if (address.kind == CHANNEL_UNINITIALIZED) {
    make_inet_channel_address(&address, RPC_TRANSIENT_ASK, nullptr);
    mm_set_mm_address(0, &address);
  }
  char path[PEER_PATH_BYTES] = {};
  // The second source is asked only when the first returns null, and it must both succeed and
  // leave a non-empty path.
  if (get_comm_msg_exe_env(0, path) == nullptr &&
      (!zel_read_comm_msg_path(1, path) || path[0] == '\0')) {
    return false;
  }
  if (!launch_msg_module(path, launch_flag)) {
    set_comm_active(0);
    return false;
  }
  return true;
}

}  // namespace

int comm_layer_initialized() { return g_initialized; }

void set_comm_layer_initialized(int flag) { g_initialized = flag; }

// The active flag keeps its value here; the next full start sets it to 0 before anything else.
int comm_layer_reset() {
  g_initialized = 0;
  close_in_channel();
  return 1;
}

int set_comm_active(int flag) {
  const int old = g_active;
  g_active = flag;
  return old;
}

int comm_active() { return g_active; }

void make_inet_channel_address(PeerChannelAddress* out, int32_t program, const char* host) {
  *out = {};
  out->kind = CHANNEL_INTERNET;
  out->program = program;
  out->version = 2;
  if (host != nullptr) {
    // `out` has been cleared by now, so `host` must not point into it. Four of the eight host
    // bytes are filled; the rest stay 0.
    memcpy(out->host, host, 4);
  } else {
    const int32_t own = own_host_address();
    memcpy(out->host, &own, 4);
  }
}

SVCXPRT* comm_in_channel() { return g_in_channel; }

int open_in_channel() {
  PeerChannelAddress own = {};
  mm_get_own_address(&own);
  // The old channel goes first, so after any failure below comm_in_channel() gives null. Each
  // failing path destroys the new transport itself, because g_in_channel takes it over only once
  // it is registered.
  close_in_channel();
  SVCXPRT* transport = zel_svctcp_create(RPC_ANYSOCK, 0, 0);
  if (transport == nullptr) return 0;
  if (own.program == RPC_TRANSIENT_ASK) {
    const int32_t program =
        register_transient_rpc(transport, own.version, peer_dispatch_sunrpc_VER_2_0, IPPROTO_TCP);
    if (program == 0) {
      trace("register_transient_rpc failed \n");
      SVC_DESTROY(transport);
      return 0;
    }
    // The granted number must be stored, since the engine copies the own address into its message
    // headers as the place to reach this process.
    own.program = program;
    if (!mm_set_own_address(0, &own)) {
      trace("register_cback_service_address failed \n");
      SVC_DESTROY(transport);
      return 0;
    }
  } else if (!zel_svc_register(transport, static_cast<u_long>(own.program),
                               static_cast<u_long>(own.version), peer_dispatch_sunrpc_VER_2_0,
                               IPPROTO_TCP)) {
    trace("svc_register failed \n");
    SVC_DESTROY(transport);
    return 0;
  }
  g_in_channel = transport;
  return 1;
}

int comm_layer_initialize(int launch_flag) {
  if (g_initialized) {
    // An engine failure switched the layer off; asking again starts it.
    set_comm_active(1);
    return 1;
  }
  set_comm_active(0);
  zel_socket_startup();
  clear_decoded_sender();
  if (mm_in_use() && !start_message_module(launch_flag)) return 0;
  PeerChannelAddress own = {};
  mm_get_own_address(&own);
  // This must come before open_in_channel(), which reads the stored address again and chooses
  // transient or fixed registration by its program number.
  if (own.kind == CHANNEL_UNINITIALIZED) {
    make_inet_channel_address(&own, RPC_TRANSIENT_ASK, nullptr);
    mm_set_own_address(0, &own);
  }
  if (!open_in_channel()) return 0;
  set_comm_active(1);
  g_initialized = 1;
  return 1;
}

int comm_layer_init() { return comm_layer_initialize(0); }
