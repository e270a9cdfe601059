// Helpers of the XDR tests: wire bytes written by hand as 32-bit words and
// runs of a routine over a memory stream.
#pragma once
#include <rpc/rpc.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Words in network order.
inline Bytes words(std::initializer_list<uint32_t> values) {
  Bytes out;
  for (uint32_t v : values) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each byte of a text as one XDR char (a 32-bit integer).
inline Bytes chars(const char* text, size_t count) {
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    const Bytes one = words({static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])))});
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

// Opaque bytes padded with zeros to a multiple of 4.
inline Bytes opaque(const std::string& text) {
  Bytes out(text.begin(), text.end());
  while (out.size() % 4 != 0) out.push_back(0);
  return out;
}

// Encodes with `routine`; the bytes, with `ok` telling whether it succeeded.
template <class Routine>
Bytes encode_with(Routine routine, bool* ok, size_t room = 1 << 20) {
  std::vector<char> buffer(room);
  XDR xdrs;
  xdrmem_create(&xdrs, buffer.data(), static_cast<u_int>(room), XDR_ENCODE);
  *ok = routine(&xdrs) != 0;
  const u_int length = xdr_getpos(&xdrs);
  xdr_destroy(&xdrs);
  return Bytes(buffer.begin(), buffer.begin() + length);
}

// Decodes `bytes` with `routine`; whether it succeeded, and how many bytes
// it read in `used` when given.
template <class Routine>
bool decode_with(const Bytes& bytes, Routine routine, u_int* used = nullptr) {
  std::vector<char> buffer(bytes.begin(), bytes.end());
  buffer.push_back(0);  // never an empty buffer
  XDR xdrs;
  xdrmem_create(&xdrs, buffer.data(), static_cast<u_int>(bytes.size()), XDR_DECODE);
  const bool ok = routine(&xdrs) != 0;
  if (used != nullptr) *used = xdr_getpos(&xdrs);
  xdr_destroy(&xdrs);
  return ok;
}

template <class Routine>
bool free_with(Routine routine) {
  XDR xdrs;
  char none[4];
  xdrmem_create(&xdrs, none, 0, XDR_FREE);
  const bool ok = routine(&xdrs) != 0;
  xdr_destroy(&xdrs);
  return ok;
}
