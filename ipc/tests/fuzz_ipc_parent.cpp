// libFuzzer target of the parent-connection text: any bytes, cut at the
// first NUL, are parsed into the table; nothing may crash or write past a
// field, and a parsed slot is one of the six.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ipc/rpcservers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  rpc_table_reset();
  rpc_servers_reset();
  const int result = set_parent_connection(0, text.c_str());
  const RpcTableEntry* entry = get_rpc_table_entry16(0);
  if (result == 1) {
    if (get_parent_zeldev_index() < 0 || get_parent_zeldev_index() >= RPC_ASYNC_SLOTS) abort();
    if (strnlen(entry->parent_host, RPC_TEXT_SIZE) >= RPC_TEXT_SIZE) abort();
    if (strnlen(entry->parent_data, RPC_TEXT_SIZE) >= RPC_TEXT_SIZE) abort();
  } else if (entry->async_mode != 0) {
    abort();  // a refused text changes nothing
  }
  return 0;
}
