// libFuzzer target of the layer's XDR routines. The first byte of an input
// picks the routine (low four bits) and the stream (next two bits): memory,
// the packet-pipe stream over a pipe, or the socket stream over a
// socketpair; the rest is the wire data. Whatever decodes is encoded again
// and freed; nothing may crash, hang or stay allocated.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/pipes.h"
#include "ipc/xdrext.h"
#include "ipc/xdrstream.h"
#include "platform/base.h"

namespace {

constexpr size_t kPipeLimit = 1900;  // below the pipe's capacity: written before reading

bool_t int_element(XDR* xdrs, void* element) { return xdr_int(xdrs, static_cast<int*>(element)); }

// Runs routine `which` on a value in `xdrs`'s operation; 1 when it succeeded.
struct Values {
  char* text = nullptr;
  ZelWchar* wide = nullptr;
  ZelFile* file = nullptr;
  void* array = nullptr;
  u_int count = 0;
  int* xarray = nullptr;
  int** pointers = nullptr;
  double number = 0;
  int32_t flag = 0;
};

int run(XDR* xdrs, int which, Values* v) {
  switch (which) {
    case 0: return xdr_cstring(xdrs, &v->text);
    case 1: return xdr_wstring(xdrs, &v->wide);
    case 2: return xdr_wstring_chunked(xdrs, &v->wide);
    case 3: return xdr_zel_file(xdrs, &v->file);
    case 4: return xdr_array_kvx_u(xdrs, &v->array, &v->count, sizeof(int), int_element);
    case 5: return xdr_xarray_vec(xdrs, &v->xarray, sizeof(int), int_element, -1);
    case 6: return xdr_xarray_ptrs(xdrs, &v->pointers, sizeof(int), int_element, -1);
    case 7: return xdr_xarray(xdrs, &v->xarray, sizeof(int), int_element, -1);
    case 8: return xdr_double_ordered(xdrs, &v->number);
    default: return xdr_long_bool(xdrs, &v->flag);
  }
}

void release(int which, Values* v) {
  XDR xdrs;
  char none[4];
  xdrmem_create(&xdrs, none, 0, XDR_FREE);
  run(&xdrs, which, v);
}

void reencode(int which, Values* v) {
  std::vector<char> buffer(1 << 20);
  XDR xdrs;
  xdrmem_create(&xdrs, buffer.data(), static_cast<u_int>(buffer.size()), XDR_ENCODE);
  if (!run(&xdrs, which, v)) abort();  // what decoded must encode
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int which = data[0] & 0x0F;
  const int stream = (data[0] >> 4) & 0x03;
  const uint8_t* wire = data + 1;
  const size_t length = size - 1;
  Values values;
  int decoded = 0;
  if (stream == 1) {
    if (length > kPipeLimit) return 0;
    HANDLE ends[2] = {};
    if (nt_pipe_create(ends) != 0) return 0;
    int32_t wrote = 0;
    if (length > 0) nt_pipe_write_1(wire, 1, length, ends[1], &wrote);
    CloseHandle(ends[1]);
    XDR xdrs;
    xdrpkt_create(&xdrs, ends[0], XDR_DECODE);
    decoded = run(&xdrs, which, &values);
    xdrpkt_release(&xdrs);
    CloseHandle(ends[0]);
  } else if (stream == 2) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    if (length > 0 && send(fds[0], wire, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) abort();
    shutdown(fds[0], SHUT_WR);
    XDR xdrs;
    xdrsock_create(&xdrs, fds[1], XDR_DECODE);
    decoded = run(&xdrs, which, &values);
    xdrsock_destroy(&xdrs);
    close(fds[0]);
    close(fds[1]);
  } else {
    std::vector<char> buffer(wire, wire + length);
    buffer.push_back(0);
    XDR xdrs;
    xdrmem_create(&xdrs, buffer.data(), static_cast<u_int>(length), XDR_DECODE);
    decoded = run(&xdrs, which, &values);
  }
  if (decoded) {
    reencode(which, &values);
    release(which, &values);
  } else if (values.text != nullptr || values.wide != nullptr || values.file != nullptr ||
             values.array != nullptr || values.xarray != nullptr || values.pointers != nullptr) {
    abort();  // a failed decode must leave nothing behind
  }
  return 0;
}
