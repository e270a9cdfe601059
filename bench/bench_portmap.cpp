// The registry port map against the real portmapper: one registration, its
// look-up and its removal per iteration, through WIN32_portmap_set/getport/
// unset in a temporary platform root and through pmap_set/pmap_getport/
// pmap_unset on rpcbind. rpcbind runs in a private network namespace: the
// program starts itself again inside one (tests/portmap_netns.sh) when it is
// not there yet. Prints the time ratio at the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <rpc/pmap_clnt.h>
#include <rpc/rpc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"
#include "files/portmap.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {

constexpr const char* kInsideFlag = "ZEL_BENCH_PORTMAP_INSIDE";
constexpr int32_t kProgram = 0x20000201;
constexpr uint16_t kPort = 5100;

// A private platform root for the registry, made once for the whole run.
struct BenchRoot : BenchPlatformRoot {
  BenchRoot() {
    win_platform_reset();
    win_registry_reset();
    // The store and the port-map key are made before any timing.
    WIN32_portmap_set(kProgram, 2, PM_PROTOCOL_TCP, kPort);
    WIN32_portmap_unset(kProgram, 2);
  }
};

void BM_registry_portmap(benchmark::State& state) {
  for (auto _ : state) {
    if (WIN32_portmap_set(kProgram, 1, PM_PROTOCOL_TCP, kPort) != 1 ||
        WIN32_portmap_getport(kProgram, 1, PM_PROTOCOL_TCP) != kPort ||
        WIN32_portmap_unset(kProgram, 1) != 1) {
      state.SkipWithError("registry port map failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_rpcbind_pmap(benchmark::State& state) {
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (auto _ : state) {
    if (!pmap_set(kProgram, 1, IPPROTO_TCP, kPort) ||
        pmap_getport(&local, kProgram, 1, IPPROTO_TCP) != kPort || !pmap_unset(kProgram, 1)) {
      state.SkipWithError("rpcbind did not take the mapping");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

bool namespaces_permitted() {
  // The platform keeps this process's PATH in its Windows form.
  return system("PATH=/usr/sbin:/usr/bin:/sbin:/bin unshare -rnmpf --kill-child true >/dev/null 2>&1") == 0;
}

// Starts this program again inside a namespace with rpcbind; returns only
// when that could not be done.
void reenter_with_rpcbind(int argc, char** argv) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return;
  self[length] = '\0';
  std::vector<char*> args = {const_cast<char*>(ZEL_PORTMAP_NETNS), const_cast<char*>("--rpcbind"),
                             const_cast<char*>("--shim"), const_cast<char*>(ZEL_PORTMAP_SHIM),
                             const_cast<char*>("--"), self};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  setenv(kInsideFlag, "1", 1);
  execv(args[0], args.data());
  unsetenv(kInsideFlag);
}

}  // namespace

int main(int argc, char** argv) {
  const bool inside = getenv(kInsideFlag) != nullptr;
  if (!inside && namespaces_permitted()) reenter_with_rpcbind(argc, argv);
  BenchRoot root;
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_registry_portmap", BM_registry_portmap)->UseRealTime()->MinTime(2.0);
  if (inside) {
    benchmark::RegisterBenchmark("BM_rpcbind_pmap", BM_rpcbind_pmap)->UseRealTime()->MinTime(2.0);
  } else {
    std::printf("rpcbind side skipped: user and network namespaces are not permitted here\n");
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratio, registry port map / rpcbind (set + get + unset; below 1 is faster):\n");
  print_ratio(reporter, "BM_registry_portmap/min_time:2.000/real_time",
              "BM_rpcbind_pmap/min_time:2.000/real_time");
  benchmark::Shutdown();
  return 0;
}
