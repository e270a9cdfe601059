// The RPC table, TCP client creation by host name, transient program
// registration and the local port look-up.
#include "ipc/rpctable.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

#include "files/hostname.h"
#include "files/portmap.h"
#include "files/rpcdisp.h"
#include "foundation/diag.h"
#include "foundation/strlist.h"
#include "foundation/strutil.h"
#include "platform/process.h"

namespace {

// Keeps the process-wide array of product entries and finds free program numbers in the transient
// range. A registration starts one past the number found last time, asks the local port map
// whether a version of the candidate is taken, and registers every version or none before it moves
// on. Client creation resolves a host name to an IPv4 address and leaves the port to the port map.
// The table and the remembered number are plain globals without a lock.
RpcTableEntry g_table[RPC_TABLE_ENTRIES];
int32_t g_last_transient = 0;  // the number found last time

bool in_transient_range(int32_t number) {
  return number >= RPC_TRANSIENT_FIRST && number <= RPC_TRANSIENT_LAST;
}

sockaddr_in own_address() {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = zel_get_own_host_addr();
  return address;
}

// Registers every version of one candidate; on a refusal the versions
// already registered go again, from the highest down. The refused version
// itself is left alone: its mapping may be another program's.
bool register_candidate(SVCXPRT* transport, int32_t candidate, int32_t highest,
                        RpcDispatch dispatch, int32_t protocol) {
  const sockaddr_in local = own_address();
  // All versions are looked up before the first is registered, so a candidate with one taken
  // version is passed over with nothing to undo.
  for (int32_t version = 1; version <= highest; ++version) {
    if (pm_get_mapped_port(&local, candidate, version, protocol) != 0) return false;
  }
  for (int32_t version = 1; version <= highest; ++version) {
    if (!zel_svc_register(transport, static_cast<u_long>(candidate), static_cast<u_long>(version),
                          dispatch, protocol)) {
      for (int32_t back = version - 1; back >= 1; --back) {
        zel_svc_unregister(static_cast<u_long>(candidate), static_cast<u_long>(back));
      }
      return false;
    }
  }
  return true;
}

}  // namespace

RpcTableEntry* get_rpc_table_entry16(int32_t index) {
  if (index < 0 || index >= RPC_TABLE_ENTRIES) {
    dbg_err_msg("get_rpc_table_entry16", "get_rpc_table_entry16: type index too large %d\n", index);
    return nullptr;
  }
  return &g_table[index];
}

CLIENT* rpc_client_create(const char* host, int32_t program, int32_t version) {
  if (host == nullptr || host[0] == '\0') return nullptr;
  hostent* entry = zel_gethostbyname(host);
  // The name is tried as given first; a failed look-up is repeated in lower case, provided the
  // bounded copy into the buffer returns 0.
  if (entry == nullptr) {
    char lower[1024];
    if (zel_strcpy_bounded(host, sizeof lower, lower) == 0) {
      zel_str_tolower(lower, lower);
      entry = zel_gethostbyname(lower);
    }
  }
  // The copy below takes four bytes as an IPv4 address, which is why any other address family is
  // refused here.
  if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list[0] == nullptr) {
    dbg_err_msg("rpc_client_create", "can't get host by name %s\n", host);
    return nullptr;
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  memcpy(&address.sin_addr, entry->h_addr_list[0], sizeof address.sin_addr);
  int socket = RPC_ANYSOCK;
  return zel_clnttcp_create(&address, static_cast<u_long>(program), static_cast<u_long>(version),
                            &socket, 0, 0);
}

void destroy_client(CLIENT* client) {
  if (client != nullptr) clnt_destroy(client);
}

int32_t rpc_next_transient(int32_t number) {
  // The range wraps: its last number and a number outside it both lead to RPC_TRANSIENT_FIRST.
  if (!in_transient_range(number) || number == RPC_TRANSIENT_LAST) return RPC_TRANSIENT_FIRST;
  return number + 1;
}

int32_t register_transient_rpc(SVCXPRT* transport, int32_t highest, RpcDispatch dispatch,
                               int32_t protocol) {
  if (transport == nullptr || highest < 1) return 0;
  win_ignore_sigpipe();
  int32_t candidate =
      in_transient_range(g_last_transient) ? rpc_next_transient(g_last_transient) : RPC_TRANSIENT_FIRST;
  for (int32_t tries = 0; tries < RPC_TRANSIENT_MAX_TRIES; ++tries) {
    if (register_candidate(transport, candidate, highest, dispatch, protocol)) {
      // Remembered so that the next search starts after this number instead of asking the port map
      // about numbers this process has just taken.
      g_last_transient = candidate;
      return candidate;
    }
    candidate = rpc_next_transient(candidate);
  }
  zel_log_disabled(0, 0, "register_transient_rpc", "no free transient number\n");
  return 0;
}

int32_t rpc_get_local_port(int32_t program, int32_t version) {
  const sockaddr_in local = own_address();
  return pm_get_mapped_port(&local, program, version, PM_PROTOCOL_TCP);
}

void rpc_table_reset() {
  memset(g_table, 0, sizeof g_table);
  g_last_transient = 0;
}
