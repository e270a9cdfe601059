// The communication layer's XDR against the ONC RPC library's: 4 MB of
// integers through our socket stream and through the library's record
// stream over a socketpair (a thread drains the other end), and strings of
// 1000 characters decoded by xdr_cstring and by the library's xdr_string.
// Prints the time ratios at the end.
#include <benchmark/benchmark.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/getmem.h"
#include "ipc/xdrext.h"
#include "ipc/xdrstream.h"

namespace {

constexpr int kWords = 1 << 20;  // 4 MB of integers per iteration

// A socketpair whose reading end a thread empties until it closes.
struct Drained {
  Drained() {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) abort();
    reader = std::thread([this] {
      char buffer[1 << 16];
      while (recv(fds[1], buffer, sizeof buffer, 0) > 0) {
      }
    });
  }
  ~Drained() {
    shutdown(fds[0], SHUT_WR);
    reader.join();
    close(fds[0]);
    close(fds[1]);
  }
  int fds[2];
  std::thread reader;
};

void BM_ours_socket_stream(benchmark::State& state) {
  Drained pair;
  for (auto _ : state) {
    XDR xdrs;
    xdrsock_create(&xdrs, pair.fds[0], XDR_ENCODE);
    for (int32_t i = 0; i < kWords; ++i) {
      int32_t v = i;
      if (!xdr_int32_t(&xdrs, &v)) abort();
    }
    xdrsock_destroy(&xdrs);
  }
  state.SetBytesProcessed(state.iterations() * kWords * 4);
}

int write_socket(void* handle, void* data, int length) {
  const int fd = *static_cast<int*>(handle);
  return static_cast<int>(send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL));
}

void BM_tirpc_record_stream(benchmark::State& state) {
  Drained pair;
  for (auto _ : state) {
    XDR xdrs;
    xdrrec_create(&xdrs, 8192, 8192, reinterpret_cast<char*>(&pair.fds[0]), nullptr, write_socket);
    xdrs.x_op = XDR_ENCODE;
    for (int32_t i = 0; i < kWords; ++i) {
      int32_t v = i;
      if (!xdr_int32_t(&xdrs, &v)) abort();
    }
    xdrrec_endofrecord(&xdrs, TRUE);
    xdr_destroy(&xdrs);
  }
  state.SetBytesProcessed(state.iterations() * kWords * 4);
}

// One encoded string of 1000 characters, as xdr_cstring puts it.
const std::vector<char>& cstring_wire() {
  static const std::vector<char> wire = [] {
    std::string text(1000, 'k');
    char* cell = text.data();
    std::vector<char> out(8192);
    XDR xdrs;
    xdrmem_create(&xdrs, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
    if (!xdr_cstring(&xdrs, &cell)) abort();
    out.resize(xdr_getpos(&xdrs));
    return out;
  }();
  return wire;
}

// The same text as the library's xdr_string puts it.
const std::vector<char>& string_wire() {
  static const std::vector<char> wire = [] {
    std::string text(1000, 'k');
    char* cell = text.data();
    std::vector<char> out(8192);
    XDR xdrs;
    xdrmem_create(&xdrs, out.data(), static_cast<u_int>(out.size()), XDR_ENCODE);
    if (!xdr_string(&xdrs, &cell, 100000)) abort();
    out.resize(xdr_getpos(&xdrs));
    return out;
  }();
  return wire;
}

void BM_ours_cstring_decode(benchmark::State& state) {
  std::vector<char> wire = cstring_wire();
  for (auto _ : state) {
    XDR xdrs;
    xdrmem_create(&xdrs, wire.data(), static_cast<u_int>(wire.size()), XDR_DECODE);
    char* text = nullptr;
    if (!xdr_cstring(&xdrs, &text)) abort();
    benchmark::DoNotOptimize(text);
    rlsmem(text);
  }
}

void BM_tirpc_string_decode(benchmark::State& state) {
  std::vector<char> wire = string_wire();
  for (auto _ : state) {
    XDR xdrs;
    xdrmem_create(&xdrs, wire.data(), static_cast<u_int>(wire.size()), XDR_DECODE);
    char* text = nullptr;
    if (!xdr_string(&xdrs, &text, 100000)) abort();
    benchmark::DoNotOptimize(text);
    free(text);
  }
}

BENCHMARK(BM_ours_socket_stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tirpc_record_stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ours_cstring_decode);
BENCHMARK(BM_tirpc_string_decode);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / the ONC RPC library's (below 1 is faster):\n");
  print_ratio(reporter, "BM_ours_socket_stream", "BM_tirpc_record_stream", "4 MB of integers to a socket");
  print_ratio(reporter, "BM_ours_cstring_decode", "BM_tirpc_string_decode",
              "1000 characters (ours: one XDR integer per character)");
  benchmark::Shutdown();
  return 0;
}
