// The peers' client factory: a TCP client to an address's host bytes.
#include "ipc/transport.h"

#include <netinet/in.h>

#include <cstring>

#include "files/rpcdisp.h"

CLIENT* rpc_client_for_address(const char* address_bytes, int32_t program, int32_t version) {
  if (address_bytes == nullptr) return nullptr;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  memcpy(&address.sin_addr.s_addr, address_bytes, 4);
  int socket = RPC_ANYSOCK;
  return zel_clnttcp_create(&address, static_cast<u_long>(program), static_cast<u_long>(version),
                            &socket, 0, 0);
}
