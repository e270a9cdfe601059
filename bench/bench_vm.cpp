// The buddy allocator against the C run-time: vm_alloc_block/vm_free_block
// and malloc/free (and calloc/free, since buddy blocks come zeroed) on one
// mixed workload of sizes and lifetimes. Prints the time ratios at the end.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/vmbuddy.h"

namespace {

constexpr uint32_t kSegmentSize = 256u << 20;
constexpr int kOps = 8192;

// One step of the workload: the slot is freed when it holds a block, else
// it gets a block of the size.
struct Op {
  uint32_t slot;
  uint32_t size;
};

// Mostly small blocks, some of a few kilobytes, a few large ones, in slots
// picked at random so that lifetimes mix.
std::vector<Op> make_workload(uint32_t slots) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<uint32_t> slot(0, slots - 1);
  std::uniform_int_distribution<uint32_t> kind(0, 99);
  std::vector<Op> ops(kOps);
  for (Op& op : ops) {
    op.slot = slot(random);
    const uint32_t k = kind(random);
    const uint32_t limit = k < 80 ? 256 : k < 97 ? 4096 : 65536;
    op.size = std::uniform_int_distribution<uint32_t>(1, limit)(random);
  }
  return ops;
}

VmSegmentHeader* segment() {
  static VmSegmentHeader* s = [] {
    void* memory = aligned_alloc(16, kSegmentSize);
    vm_init_segment(memory, kSegmentSize);
    return static_cast<VmSegmentHeader*>(memory);
  }();
  return s;
}

template <typename Alloc, typename Free>
void run_workload(benchmark::State& state, Alloc alloc, Free release) {
  const uint32_t slots = static_cast<uint32_t>(state.range(0));
  const std::vector<Op> ops = make_workload(slots);
  std::vector<void*> live(slots, nullptr);
  for (auto _ : state) {
    for (const Op& op : ops) {
      void*& p = live[op.slot];
      if (p != nullptr) {
        release(p);
        p = nullptr;
      } else {
        p = alloc(op.size);
        benchmark::DoNotOptimize(p);
      }
    }
  }
  for (void* p : live) {
    if (p != nullptr) release(p);
  }
  state.SetItemsProcessed(state.iterations() * kOps);
}

void BM_vm_mixed(benchmark::State& state) {
  VmSegmentHeader* s = segment();
  run_workload(
      state, [s](uint32_t size) { return vm_alloc_block(s, size); },
      [s](void* p) { vm_free_block(s, p); });
}

void BM_malloc_mixed(benchmark::State& state) {
  run_workload(state, [](uint32_t size) { return malloc(size); }, [](void* p) { free(p); });
}

void BM_calloc_mixed(benchmark::State& state) {
  run_workload(state, [](uint32_t size) { return calloc(1, size); }, [](void* p) { free(p); });
}

BENCHMARK(BM_vm_mixed)->Arg(64)->Arg(4096);
BENCHMARK(BM_malloc_mixed)->Arg(64)->Arg(4096);
BENCHMARK(BM_calloc_mixed)->Arg(64)->Arg(4096);

}  // namespace

int main(int argc, char** argv) {
  // Fixed thresholds, so that the order of the runs does not decide who
  // pays for fresh pages (as in the memory benchmark).
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  segment();  // set up (and its statistics printed) before any timing
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, buddy allocator / run-time library (below 1 is faster):\n");
  for (const char* slots : {"64", "4096"}) {
    const std::string s = slots;
    print_ratio(reporter, "BM_vm_mixed/" + s, "BM_malloc_mixed/" + s);
    print_ratio(reporter, "BM_vm_mixed/" + s, "BM_calloc_mixed/" + s, "(blocks come zeroed)");
  }
  benchmark::Shutdown();
  return 0;
}
