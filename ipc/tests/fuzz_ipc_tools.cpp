// libFuzzer target of the tools' inputs from outside: the first byte picks
// one of the four generic routines (decoding, with the echo product set up
// as product 1; whatever decodes is encoded again and freed; a failed
// decode leaves nothing) or the parent-connection text (cut at the first
// NUL; a parsed slot is one of the six and no field runs past its size).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ipc/rpcservers.h"
#include "ipc/rpctools.h"
#include "ipc/tests/tool_support.h"

namespace {

using Routine = bool_t (*)(XDR*, void**);
constexpr Routine kRoutines[] = {xdr_client_to_server_in16, xdr_client_to_server_out16, xdr_server_to_client_in16,
                                 xdr_server_to_client_out16};

void set_up_product() {
  RpcTableEntry* entry = get_rpc_table_entry16(1);
  memcpy(entry->app_values, echo_product_values(), sizeof entry->app_values);
  entry->marker = RPC_TABLE_MARKER;
}

void run_routine(Routine routine, const uint8_t* data, size_t size) {
  std::vector<char> bytes(data, data + size);
  XDR xdrs;
  xdrmem_create(&xdrs, bytes.data(), static_cast<u_int>(bytes.size()), XDR_DECODE);
  void* cell = nullptr;
  if (!routine(&xdrs, &cell)) {
    if (cell != nullptr) abort();  // a failed decode must leave nothing behind
    return;
  }
  std::vector<char> out(size * 2 + 64);
  XDR encoder;
  xdrmem_create(&encoder, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
  routine(&encoder, &cell);
  xdr_free(reinterpret_cast<xdrproc_t>(routine), reinterpret_cast<char*>(&cell));
}

void run_parent(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  rpc_servers_reset();
  RpcTableEntry* entry = get_rpc_table_entry16(0);
  *entry = {};
  const int result = set_parent_connection(0, text.c_str());
  if (result == 1) {
    if (get_parent_zeldev_index() < 0 || get_parent_zeldev_index() >= RPC_ASYNC_SLOTS) abort();
    if (strnlen(entry->parent_host, RPC_TEXT_SIZE) >= RPC_TEXT_SIZE) abort();
    if (strnlen(entry->parent_data, RPC_TEXT_SIZE) >= RPC_TEXT_SIZE) abort();
  } else if (entry->async_mode != 0) {
    abort();  // a refused text changes nothing
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up_product(), true);
  (void)ready;
  if (size < 1) return 0;
  const int which = data[0] % 5;
  if (which < 4) {
    run_routine(kRoutines[which], data + 1, size - 1);
  } else {
    run_parent(data + 1, size - 1);
  }
  return 0;
}
