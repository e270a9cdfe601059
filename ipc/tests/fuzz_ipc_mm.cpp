// libFuzzer target of the message-module records: the first byte picks a
// request or a response, the rest is decoded; what decodes is encoded again
// and freed. A failed decode is freed as the stubs' callers do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ipc/mmxdr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool response = (data[0] & 1) != 0;
  std::vector<char> buffer(data + 1, data + size);
  buffer.push_back(0);
  XDR xdrs;
  xdrmem_create(&xdrs, buffer.data(), static_cast<u_int>(size - 1), XDR_DECODE);
  MmRequest request = {};
  MmResponse answer = {};
  const bool decoded = response ? xdr_mm_response(&xdrs, &answer) : xdr_mm_request(&xdrs, &request);
  if (decoded) {
    std::vector<char> out(1 << 20);
    XDR encoder;
    xdrmem_create(&encoder, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
    const bool again = response ? xdr_mm_response(&encoder, &answer) : xdr_mm_request(&encoder, &request);
    if (!again) abort();
  }
  if (response) {
    xdr_free(mm_response_proc(), reinterpret_cast<char*>(&answer));
    if (answer.type == SM_TYPE_PEEK_REQUESTS && answer.body.requests.list != nullptr) abort();
  } else {
    xdr_free(mm_request_proc(), reinterpret_cast<char*>(&request));
  }
  return 0;
}
