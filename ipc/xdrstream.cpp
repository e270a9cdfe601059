// The packet-pipe and TCP socket XDR streams and their operation tables.
#include "ipc/xdrstream.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "files/pipes.h"
#include "foundation/getmem.h"
#include "platform/process.h"

namespace {

// ---- The ring ----

// A ring whose fields break the invariant is repaired; the operation then
// does nothing.
bool ring_repaired(PacketRing* ring) {
  // The ring does not wrap: its live bytes are one run from start to start + count, which must end
  // within PKT_RING_SIZE. The sum is checked last because it relies on both fields having been
  // corrected.
  bool broken = false;
  if (ring->count < 0) {
    ring->count = 0;
    broken = true;
  }
  if (ring->start < 0 || ring->start >= PKT_RING_SIZE) {
    ring->start = 0;
    broken = true;
  }
  if (ring->start + ring->count > PKT_RING_SIZE) {
    ring->count = PKT_RING_SIZE - ring->start;
    broken = true;
  }
  return broken;
}

PacketRing* ring_of(XDR* xdrs) { return static_cast<PacketRing*>(xdrs->x_private); }

// Reads until n bytes were taken; false on a pipe error or the pipe's end.
bool ring_get(XDR* xdrs, char* destination, u_int n) {
  PacketRing* ring = ring_of(xdrs);
  // The ring is null once xdrpkt_release has run, so later reads on the stream fail here.
  if (ring == nullptr) return false;
  u_int got = 0;
  while (got < n) {
    // Buffered bytes go first, and the pipe is read only for what is missing. With 4 bytes
    // buffered and 10 wanted, 4 are taken and 6 asked for; what the pipe delivers beyond that
    // stays for the next read.
    const int32_t taken = pkt_ring_take(ring, destination + got, static_cast<int32_t>(n - got));
    got += static_cast<u_int>(taken);
    if (got == n) break;
    const u_int missing = n - got;
    // One fill cannot bring in more than the ring holds, so a longer read takes several rounds.
    const int32_t want = missing > static_cast<u_int>(PKT_RING_SIZE) ? PKT_RING_SIZE
                                                                    : static_cast<int32_t>(missing);
    // Zero must fail as well as an error, because a fill without progress would repeat this loop
    // for ever.
    if (pkt_ring_fill(ring, want) <= 0) return false;
  }
  return true;
}

// Puts n bytes, flushing whenever the ring is full; false on a pipe error.
bool ring_put(XDR* xdrs, const char* source, u_int n) {
  PacketRing* ring = ring_of(xdrs);
  if (ring == nullptr) return false;
  u_int put = 0;
  while (put < n) {
    // Bytes stay in the ring until it is full or xdrpkt_flush is called, so a successful put does
    // not mean that they have reached the pipe.
    put += static_cast<u_int>(pkt_ring_put(ring, source + put, static_cast<int32_t>(n - put)));
    if (put == n) break;
    const u_int left = n - put;
    const int32_t want = left > static_cast<u_int>(PKT_RING_SIZE) ? PKT_RING_SIZE
                                                                 : static_cast<int32_t>(left);
    // A flush frees space at the front, but puts append at the tail. After a partial write the
    // next put may find no room, and the loop flushes again until the ring is empty and starts
    // over.
    if (pkt_ring_flush(ring, want) <= 0) return false;
  }
  return true;
}

bool_t xdrpkt_getlong(XDR* xdrs, long* value) {
  uint32_t word = 0;
  if (!ring_get(xdrs, reinterpret_cast<char*>(&word), 4)) return FALSE;
  *value = static_cast<int32_t>(ntohl(word));  // sign-extended into the 64-bit slot
  return TRUE;
}

bool_t xdrpkt_putlong(XDR* xdrs, const long* value) {
  // Only the low 32 bits of the long travel, since an XDR integer is four bytes.
  const uint32_t word = htonl(static_cast<uint32_t>(*value));
  return ring_put(xdrs, reinterpret_cast<const char*>(&word), 4) ? TRUE : FALSE;
}

bool_t xdrpkt_getbytes(XDR* xdrs, char* destination, u_int n) {
  return ring_get(xdrs, destination, n) ? TRUE : FALSE;
}

bool_t xdrpkt_putbytes(XDR* xdrs, const char* source, u_int n) {
  return ring_put(xdrs, source, n) ? TRUE : FALSE;
}

// These streams cannot be repositioned: the position reads as 0 and setting one fails.
u_int stream_getpos(XDR*) { return 0; }
bool_t stream_setpos(XDR*, u_int) { return FALSE; }
// No inline buffer: routines with a fast path take the slow path.
int32_t* stream_inline(XDR*, u_int) { return nullptr; }
// XDR_DESTROY neither sends nor frees anything on a pipe stream; xdrpkt_flush and xdrpkt_release
// do that.
void xdrpkt_destroy(XDR*) {}
bool_t stream_control(XDR*, int, void*) { return FALSE; }

// The table's address also identifies the stream's kind. The public functions compare x_ops with
// it before they treat x_private as a ring.
const XDR::xdr_ops kPacketPipeOps = {
    xdrpkt_getlong, xdrpkt_putlong, xdrpkt_getbytes, xdrpkt_putbytes,
    stream_getpos,  stream_setpos,  stream_inline,   xdrpkt_destroy,
    stream_control,
};

// ---- The socket stream ----

XdrSockBuffer* sock_of(XDR* xdrs) { return static_cast<XdrSockBuffer*>(xdrs->x_private); }

// Receives exactly n bytes; a closed connection or an error fails.
bool sock_recv_all(int socket, char* destination, u_int n) {
  // recv may return less than asked, so it is repeated until the n bytes are there. An interrupted
  // call is repeated too; a result of 0 means that the peer has closed the connection.
  u_int got = 0;
  while (got < n) {
    const ssize_t r = recv(socket, destination + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<u_int>(r);
  }
  return true;
}

// Success only when the whole batch left in one send; never SIGPIPE.
bool sock_send_all(int socket, const char* data, int32_t n) {
  ssize_t sent;
  do {
    sent = send(socket, data, static_cast<size_t>(n), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == n;
}

bool xdrsock_write(XDR* xdrs, const char* bytes, u_int n) {
  XdrSockBuffer* buffer = sock_of(xdrs);
  if (buffer == nullptr) return false;
  while (n > 0) {
    // The count stays below the buffer size between calls, so there is room for at least one byte.
    const u_int room = static_cast<u_int>(XDRSOCK_BUFFER_SIZE - buffer->count);
    // Strictly less, so that a full batch is sent at once: with 100 bytes of room, 99 bytes are
    // stored, while 100 fill the buffer and leave.
    if (n < room) {
      memcpy(buffer->data + buffer->count, bytes, n);
      buffer->count += static_cast<int32_t>(n);
      return true;
    }
    const int32_t before = buffer->count;
    memcpy(buffer->data + buffer->count, bytes, room);
    buffer->count = XDRSOCK_BUFFER_SIZE;
    if (!sock_send_all(buffer->socket, buffer->data, XDRSOCK_BUFFER_SIZE)) {
      // Takes the bytes appended in this round out again, leaving those that were buffered before
      // it.
      buffer->count = before;
      return false;
    }
    buffer->count = 0;
    bytes += room;
    n -= room;
  }
  return true;
}

bool_t xdrsock_getlong(XDR* xdrs, long* value) {
  XdrSockBuffer* buffer = sock_of(xdrs);
  uint32_t word = 0;
  // Reads go straight to the socket; the buffer holds outgoing bytes only.
  if (buffer == nullptr || !sock_recv_all(buffer->socket, reinterpret_cast<char*>(&word), 4)) {
    return FALSE;
  }
  *value = static_cast<int32_t>(ntohl(word));
  return TRUE;
}

bool_t xdrsock_putlong(XDR* xdrs, const long* value) {
  const uint32_t word = htonl(static_cast<uint32_t>(*value));
  XdrSockBuffer* buffer = sock_of(xdrs);
  // The common case: the word fits below a full batch.
  if (buffer != nullptr && buffer->count + 4 < XDRSOCK_BUFFER_SIZE) {
    memcpy(buffer->data + buffer->count, &word, 4);
    buffer->count += 4;
    return TRUE;
  }
  // A word that would exactly fill the buffer also comes here, since that batch has to be sent.
  return xdrsock_write(xdrs, reinterpret_cast<const char*>(&word), 4) ? TRUE : FALSE;
}

bool_t xdrsock_getbytes(XDR* xdrs, char* destination, u_int n) {
  XdrSockBuffer* buffer = sock_of(xdrs);
  return buffer != nullptr && sock_recv_all(buffer->socket, destination, n) ? TRUE : FALSE;
}

bool_t xdrsock_putbytes(XDR* xdrs, const char* source, u_int n) {
  return xdrsock_write(xdrs, source, n) ? TRUE : FALSE;
}

// Unlike the pipe stream, XDR_DESTROY here sends the remaining bytes and frees the buffer.
void xdrsock_destroy_op(XDR* xdrs) { xdrsock_destroy(xdrs); }

const XDR::xdr_ops kSocketOps = {
    xdrsock_getlong, xdrsock_putlong, xdrsock_getbytes,   xdrsock_putbytes,
    stream_getpos,   stream_setpos,   stream_inline,      xdrsock_destroy_op,
    stream_control,
};

void fill_record(XDR* xdrs, xdr_op operation, const XDR::xdr_ops* table, void* private_block) {
  xdrs->x_op = operation;
  xdrs->x_ops = table;
  xdrs->x_public = nullptr;
  xdrs->x_private = private_block;
  xdrs->x_base = nullptr;
  xdrs->x_handy = 0;
}

}  // namespace

// ---- Ring operations ----

PacketRing* pkt_ring_init(HANDLE pipe) {
  auto* ring = static_cast<PacketRing*>(getmem(sizeof(PacketRing)));
  ring->buf = static_cast<unsigned char*>(getmem(PKT_RING_SIZE));
  ring->handle = pipe;
  return ring;
}

void pkt_ring_free(PacketRing* ring) {
  if (ring == nullptr) return;
  // The fields are cleared before the memory goes. The pipe handle is forgotten, not closed, so
  // closing it remains with its owner.
  unsigned char* buf = ring->buf;
  ring->buf = nullptr;
  ring->count = 0;
  ring->start = 0;
  ring->handle = nullptr;
  if (buf != nullptr) rlsmem(buf);
  rlsmem(ring);
}

int32_t pkt_ring_take(PacketRing* ring, void* destination, int32_t n) {
  if (ring_repaired(ring) || n <= 0) return 0;
  // Hands out what is buffered and does not read the pipe, so the answer may be less than n.
  if (n > ring->count) n = ring->count;
  memcpy(destination, ring->buf + ring->start, static_cast<size_t>(n));
  ring->start += n;
  ring->count -= n;
  // An emptied ring refills from its beginning.
  if (ring->start >= PKT_RING_SIZE || ring->count == 0) ring->start = 0;
  return n;
}

int32_t pkt_ring_put(PacketRing* ring, const void* source, int32_t n) {
  if (ring_repaired(ring) || n <= 0) return 0;
  // Only the space behind the live bytes counts; the part before start becomes usable again when
  // the ring empties.
  const int32_t room = PKT_RING_SIZE - ring->start - ring->count;
  if (n > room) n = room;
  memcpy(ring->buf + ring->start + ring->count, source, static_cast<size_t>(n));
  ring->count += n;
  return n;
}

int32_t pkt_ring_fill(PacketRing* ring, int32_t want) {
  if (ring_repaired(ring)) return 0;
  int32_t total = 0;
  while (want > 0) {
    const int32_t tail = PKT_RING_SIZE - ring->start - ring->count;
    if (tail <= 0) break;
    int32_t got = 0;
    // The read offers the whole tail, not just want bytes, so more may arrive than was asked for.
    // want is the minimum that ends the loop, and the answer can exceed it.
    const int r = nt_pipe_read_1(ring->buf + ring->start + ring->count, 1,
                                 static_cast<size_t>(tail), ring->handle, &got);
    // The pipe's end is an error too: nothing more will come.
    if (r < 0 || got <= 0) return -1;
    ring->count += got;
    total += got;
    want -= got;
  }
  return total;
}

int32_t pkt_ring_flush(PacketRing* ring, int32_t want) {
  if (ring_repaired(ring) || ring->count == 0) return 0;
  int32_t total = 0;
  // Each write offers all live bytes, so want is a minimum here too.
  while (ring->count > 0 && total < want) {
    int32_t wrote = 0;
    const int r = nt_pipe_write_1(ring->buf + ring->start, 1, static_cast<size_t>(ring->count),
                                  ring->handle, &wrote);
    // The bytes not yet written stay in the ring, with start already past those that were.
    if (r < 0 || wrote <= 0) return -1;
    ring->start += wrote;
    ring->count -= wrote;
    total += wrote;
  }
  if (ring->count == 0 || ring->start >= PKT_RING_SIZE) ring->start = 0;
  return total;
}

// ---- Packet-pipe stream ----

int xdrpkt_create(XDR* xdrs, HANDLE pipe, xdr_op operation) {
  if (xdrs == nullptr) return 0;
  win_ignore_sigpipe();
  fill_record(xdrs, operation, &kPacketPipeOps, pkt_ring_init(pipe));
  return 1;
}

int xdrpkt_has_data(XDR* xdrs) {
  if (xdrs == nullptr || xdrs->x_ops != &kPacketPipeOps) return 0;
  const PacketRing* ring = ring_of(xdrs);
  // Bytes read ahead lie in the ring, where a look at the pipe itself would not show them.
  return ring != nullptr && ring->count > 0 ? 1 : 0;
}

int xdrpkt_flush(XDR* xdrs) {
  if (xdrs == nullptr || xdrs->x_ops != &kPacketPipeOps || ring_of(xdrs) == nullptr) return 0;
  PacketRing* ring = ring_of(xdrs);
  while (ring->count > 0) {
    // Zero is not an error here: it can mean that the ring's fields were just repaired, and the
    // loop then tests the count again.
    if (pkt_ring_flush(ring, ring->count) < 0) return 0;
  }
  return 1;
}

void xdrpkt_release(XDR* xdrs) {
  if (xdrs == nullptr || xdrs->x_ops != &kPacketPipeOps) return;
  // Unsent bytes are dropped, so a writer must call xdrpkt_flush first. With x_private null a
  // second release does nothing.
  pkt_ring_free(ring_of(xdrs));
  xdrs->x_private = nullptr;
}

// ---- Socket stream ----

int xdrsock_create(XDR* xdrs, int socket, xdr_op operation) {
  if (xdrs == nullptr) return 0;
  auto* buffer = static_cast<XdrSockBuffer*>(getmem(sizeof(XdrSockBuffer)));
  buffer->socket = socket;
  fill_record(xdrs, operation, &kSocketOps, buffer);
  return 1;
}

int xdrsock_flush(XDR* xdrs) {
  if (xdrs == nullptr || xdrs->x_ops != &kSocketOps || sock_of(xdrs) == nullptr) return 0;
  XdrSockBuffer* buffer = sock_of(xdrs);
  if (buffer->count == 0) return 1;
  // On failure the count is kept, so the bytes remain in the buffer.
  if (!sock_send_all(buffer->socket, buffer->data, buffer->count)) return 0;
  buffer->count = 0;
  return 1;
}

void xdrsock_destroy(XDR* xdrs) {
  if (xdrs == nullptr || xdrs->x_ops != &kSocketOps || sock_of(xdrs) == nullptr) return;
  // The result is dropped, so a caller that must know whether the last bytes left calls
  // xdrsock_flush beforehand. The socket itself stays open.
  xdrsock_flush(xdrs);
  rlsmem(xdrs->x_private);
  xdrs->x_private = nullptr;
}
