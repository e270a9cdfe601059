// Memory core against the C and C++ run-time: getmem/rlsmem against
// malloc/free, and XAR_APPEND one element at a time against
// std::vector::push_back. Prints the time ratios at the end.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"

namespace {

// A batch of live allocations, so that the chain and the heap hold several
// blocks at once, as they do in the program.
constexpr int kBatch = 64;

void BM_getmem_rlsmem(benchmark::State& state) {
  const int32_t size = static_cast<int32_t>(state.range(0));
  void* blocks[kBatch];
  for (auto _ : state) {
    for (auto& b : blocks) b = getmem(size);
    benchmark::DoNotOptimize(blocks);
    for (auto& b : blocks) rlsmem(b);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_malloc_free(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  void* blocks[kBatch];
  for (auto _ : state) {
    for (auto& b : blocks) b = malloc(size);
    benchmark::DoNotOptimize(blocks);
    for (auto& b : blocks) free(b);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// getmem hands out zeroed memory, so calloc is the closer peer.
void BM_calloc_free(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  void* blocks[kBatch];
  for (auto _ : state) {
    for (auto& b : blocks) b = calloc(1, size);
    benchmark::DoNotOptimize(blocks);
    for (auto& b : blocks) free(b);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_xar_append(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    int32_t* array = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 10));
    for (int32_t i = 0; i < n; ++i) XAR_APPEND(&array, 1, &i);
    benchmark::DoNotOptimize(array);
    XAR_FREE(&array);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_vector_push_back(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < n; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// A single xarray holds at most XAR_MAX_BYTES of elements: 307196 int32s.
// Past that the system chains arrays; the million-element case appends to
// as many full arrays as it needs, which is how a caller reaches that count.
void BM_xar_append_chunked(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int32_t per_array = XAR_MAX_BYTES / static_cast<int32_t>(sizeof(int32_t));
  std::vector<int32_t*> arrays;
  for (auto _ : state) {
    int32_t* array = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 10));
    for (int32_t i = 0; i < n; ++i) {
      if (XAR_COUNT(&array) == per_array) {
        arrays.push_back(array);
        array = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 10));
      }
      XAR_APPEND(&array, 1, &i);
    }
    arrays.push_back(array);
    benchmark::DoNotOptimize(arrays.data());
    for (auto& a : arrays) XAR_FREE(&a);
    arrays.clear();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_getmem_rlsmem)->RangeMultiplier(2)->Range(8, 4096);
BENCHMARK(BM_malloc_free)->RangeMultiplier(2)->Range(8, 4096);
BENCHMARK(BM_calloc_free)->RangeMultiplier(2)->Range(8, 4096);
BENCHMARK(BM_xar_append)->Arg(100000);
BENCHMARK(BM_xar_append_chunked)->Arg(1000000);
BENCHMARK(BM_vector_push_back)->Arg(100000)->Arg(1000000);


}  // namespace

int main(int argc, char** argv) {
  // glibc raises its mmap threshold after the first large free, so which
  // benchmark runs first would decide who pays for fresh pages. Fix the
  // thresholds so that both sides reuse heap memory alike.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / run-time library (below 1 is faster):\n");
  for (int size = 8; size <= 4096; size *= 2) {
    const std::string s = std::to_string(size);
    print_ratio(reporter, "BM_getmem_rlsmem/" + s, "BM_malloc_free/" + s);
    print_ratio(reporter, "BM_getmem_rlsmem/" + s, "BM_calloc_free/" + s);
  }
  print_ratio(reporter, "BM_xar_append/100000", "BM_vector_push_back/100000");
  print_ratio(reporter, "BM_xar_append_chunked/1000000", "BM_vector_push_back/1000000");
  benchmark::Shutdown();
  return 0;
}
