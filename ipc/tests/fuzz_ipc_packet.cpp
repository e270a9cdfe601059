// libFuzzer target of packet decoding with a registered test type. The
// first byte's low bit puts the process inside a session (the id of the
// next 16 bytes) or outside one; the rest is the packet. Whatever decodes
// is encoded again and freed; nothing may crash or stay allocated.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ipc/packet.h"
#include "ipc/session.h"
#include "ipc/tests/packet_support.h"

namespace {

bool g_registered = false;

void reencode(comm17_packet* packet) {
  std::vector<char> buffer(1 << 16);
  XDR xdrs;
  xdrmem_create(&xdrs, buffer.data(), static_cast<u_int>(buffer.size()), XDR_ENCODE);
  if (packet->header.data_kind != DATA_KIND_SKIPPED) xdr_comm17_packet(&xdrs, packet);
  xdr_destroy(&xdrs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_registered) {
    register_test_packet_type();
    g_registered = true;
  }
  if (size < 1) return 0;
  const bool in_session = (data[0] & 1) != 0;
  ++data;
  --size;
  clear_current_session_id();
  if (in_session) {
    if (size < 16) return 0;
    int32_t words[4];
    std::memcpy(words, data, sizeof words);
    set_current_session_id(words[0] > 0 ? words[0] : 1, words[1], words[2],
                           static_cast<uint32_t>(words[3]));
    data += 16;
    size -= 16;
  }
  std::vector<char> buffer(data, data + size);
  buffer.push_back(0);
  void* request = nullptr;
  void* reply = nullptr;
  comm17_packet packet = {{}, &reply, &request};
  XDR xdrs;
  xdrmem_create(&xdrs, buffer.data(), static_cast<u_int>(size), XDR_DECODE);
  if (xdr_comm17_packet(&xdrs, &packet)) reencode(&packet);
  xdr_destroy(&xdrs);
  XDR freeing;
  char none[4];
  xdrmem_create(&freeing, none, 0, XDR_FREE);
  xdr_comm17_packet(&freeing, &packet);
  xdr_destroy(&freeing);
  clear_current_session_id();
  return 0;
}
