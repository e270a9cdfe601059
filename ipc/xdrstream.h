// The layer's two XDR streams: one over an anonymous pipe, buffered in a
// small ring, and one over a TCP socket, sending in batches of 8192 bytes.
// They add no framing: values follow one another as the routines put them.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>

#include "platform/base.h"

constexpr int32_t PKT_RING_SIZE = 208;
constexpr int32_t XDRSOCK_BUFFER_SIZE = 8192;

// The buffer of a packet-pipe stream (from getmem, owned by the stream).
struct PacketRing {
  unsigned char* buf;  // PKT_RING_SIZE bytes
  int32_t count;       // buffered bytes
  int32_t start;       // offset of the first buffered byte
  HANDLE handle;
};

// The private block of a socket stream.
struct XdrSockBuffer {
  int socket;
  int32_t count;  // bytes waiting to be sent
  char data[XDRSOCK_BUFFER_SIZE];
};

int xdrpkt_create(XDR* xdrs, HANDLE pipe, xdr_op operation);
int xdrpkt_has_data(XDR* xdrs);
int xdrpkt_flush(XDR* xdrs);
// Ends a packet-pipe stream: releases its ring (the pipe stays open).
void xdrpkt_release(XDR* xdrs);

PacketRing* pkt_ring_init(HANDLE pipe);
void pkt_ring_free(PacketRing* ring);
int32_t pkt_ring_take(PacketRing* ring, void* destination, int32_t n);
int32_t pkt_ring_put(PacketRing* ring, const void* source, int32_t n);
int32_t pkt_ring_fill(PacketRing* ring, int32_t want);
int32_t pkt_ring_flush(PacketRing* ring, int32_t want);

int xdrsock_create(XDR* xdrs, int socket, xdr_op operation);
int xdrsock_flush(XDR* xdrs);
void xdrsock_destroy(XDR* xdrs);
