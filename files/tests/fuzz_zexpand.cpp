// libFuzzer target of the .Z expander. Each input is expanded three ways:
// as a file that may start with plain bytes (prefix copy, then the stream),
// as a stream through the read-function form, and, compressed by our own
// compressor first, back to itself, which must give the input unchanged.
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "files/pfa.h"
#include "files/zformat.h"

namespace {

// An open record on a stream that collects what is written to it.
struct Sink {
  ZelFile rec;
  std::string data;
  Sink() {
    cookie_io_functions_t io{};
    io.write = [](void* self, const char* bytes, size_t n) -> ssize_t {
      static_cast<Sink*>(self)->data.append(bytes, n);
      return static_cast<ssize_t>(n);
    };
    pfa_init_zel_file(&rec);
    rec.stream = fopencookie(this, "w", io);
    rec.open = 1;
  }
  ~Sink() { fclose(static_cast<FILE*>(rec.stream)); }
  const std::string& contents() {
    fflush(static_cast<FILE*>(rec.stream));
    return data;
  }
};

// An open record reading the bytes from memory.
struct Source {
  ZelFile rec;
  explicit Source(const uint8_t* data, size_t size) {
    pfa_init_zel_file(&rec);
    rec.stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    rec.open = rec.stream != nullptr ? 1 : 0;
  }
  ~Source() {
    if (rec.stream != nullptr) fclose(static_cast<FILE*>(rec.stream));
  }
};

const uint8_t* g_in = nullptr;
size_t g_in_size = 0;
size_t g_in_at = 0;
int read_memory(void* buffer, int count, ZelFile*) {
  const size_t n = std::min(static_cast<size_t>(count), g_in_size - g_in_at);
  memcpy(buffer, g_in + g_in_at, n);
  g_in_at += n;
  return static_cast<int>(n);
}

std::string g_packed;
int collect(const void* bytes, int count, ZelFile*) {
  g_packed.append(static_cast<const char*>(bytes), static_cast<size_t>(count));
  return count;
}

void expand_as_file(const uint8_t* data, size_t size) {
  if (size == 0) return;
  Source source(data, size);
  if (source.rec.stream == nullptr) return;
  Sink sink;
  pfa_z_expand_stream(&source.rec, &sink.rec);
}

void expand_as_stream(const uint8_t* data, size_t size) {
  if (size == 0) return;
  // A header in front is skipped; the byte after it (or the first byte)
  // is the flags byte.
  const bool header = size >= 3 && data[0] == PFA_Z_MAGIC_0 && data[1] == PFA_Z_MAGIC_1;
  const size_t flags_at = header ? 2 : 0;
  g_in = data + flags_at + 1;
  g_in_size = size - flags_at - 1;
  g_in_at = 0;
  Sink sink;
  pfa_z_expand(nullptr, &sink.rec, -1, read_memory, data[flags_at]);
}

void round_trip(const uint8_t* data, size_t size) {
  g_packed.clear();
  PfaZState* state = nullptr;
  // Uneven pieces, so that a compression spread over calls is tried too.
  size_t at = 0;
  do {
    const size_t piece = std::min(size - at, static_cast<size_t>(1 + (at * 7) % 97));
    if (!pfa_z_compress_bytes(nullptr, &state, data + at, static_cast<int>(piece), collect)) {
      __builtin_trap();
    }
    at += piece;
  } while (at < size);
  if (!pfa_z_compress_end(nullptr, &state, collect)) __builtin_trap();
  const std::string packed = g_packed;
  g_in = reinterpret_cast<const uint8_t*>(packed.data()) + PFA_Z_HEADER_SIZE;
  g_in_size = packed.size() - PFA_Z_HEADER_SIZE;
  g_in_at = 0;
  Sink sink;
  if (!pfa_z_expand(nullptr, &sink.rec, -1, read_memory, static_cast<unsigned char>(packed[2]))) {
    __builtin_trap();
  }
  const std::string& out = sink.contents();
  if (out.size() != size || (size > 0 && memcmp(out.data(), data, size) != 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Corrupt inputs print their message; the run is easier to read without.
  if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  expand_as_file(data, size);
  expand_as_stream(data, size);
  round_trip(data, size);
  return 0;
}
