// Sorting against the C and C++ run-time: sort_elem_array and sort_ptr_array
// against std::sort and qsort on a million ints and 16-byte records, all
// from the same shuffled input. Prints the time ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "foundation/sort.h"

namespace {

constexpr int32_t kCount = 1000000;

struct Record16 {
  int32_t key;
  int32_t id;
  int64_t payload;
};
static_assert(sizeof(Record16) == 16);

const std::vector<int32_t>& input_ints() {
  static const std::vector<int32_t> values = [] {
    std::mt19937 random(20240601);
    std::vector<int32_t> v(kCount);
    for (int32_t& x : v) x = static_cast<int32_t>(random());
    return v;
  }();
  return values;
}

const std::vector<Record16>& input_records() {
  static const std::vector<Record16> records = [] {
    const std::vector<int32_t>& keys = input_ints();
    std::vector<Record16> r(kCount);
    for (int32_t i = 0; i < kCount; i++) r[i] = {keys[i], i, static_cast<int64_t>(i) * 3};
    return r;
  }();
  return records;
}

// Three-way compares for our sorts and qsort.
int compare_int(const void* a, const void* b) {
  const int32_t x = *static_cast<const int32_t*>(a);
  const int32_t y = *static_cast<const int32_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}
int compare_record(const void* a, const void* b) {
  const int32_t x = static_cast<const Record16*>(a)->key;
  const int32_t y = static_cast<const Record16*>(b)->key;
  return x < y ? -1 : x > y ? 1 : 0;
}
// qsort over an array of pointers gets the addresses of two slots.
int compare_record_slots(const void* a, const void* b) {
  return compare_record(*static_cast<void* const*>(a), *static_cast<void* const*>(b));
}

// Every iteration sorts a fresh copy of the input; the copy is not timed.
template <typename T, typename Sort>
void run_sort(benchmark::State& state, const std::vector<T>& input, Sort sort) {
  std::vector<T> work(input.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(input.begin(), input.end(), work.begin());
    state.ResumeTiming();
    sort(work);
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// Pointers to the records in input order, and a shuffled copy of the records
// they point at; the pointers are sorted, the records stay.
std::vector<void*> record_pointers(std::vector<Record16>& records) {
  std::vector<void*> pointers(records.size());
  for (size_t i = 0; i < records.size(); i++) pointers[i] = &records[i];
  return pointers;
}

void BM_sort_elem_array_int(benchmark::State& state) {
  run_sort(state, input_ints(), [](std::vector<int32_t>& v) {
    sort_elem_array(kCount, compare_int, v.data(), sizeof(int32_t));
  });
}
void BM_std_sort_int(benchmark::State& state) {
  run_sort(state, input_ints(), [](std::vector<int32_t>& v) { std::sort(v.begin(), v.end()); });
}
void BM_qsort_int(benchmark::State& state) {
  run_sort(state, input_ints(), [](std::vector<int32_t>& v) {
    qsort(v.data(), v.size(), sizeof(int32_t), compare_int);
  });
}

void BM_sort_elem_array_rec16(benchmark::State& state) {
  run_sort(state, input_records(), [](std::vector<Record16>& v) {
    sort_elem_array(kCount, compare_record, v.data(), sizeof(Record16));
  });
}
void BM_std_sort_rec16(benchmark::State& state) {
  run_sort(state, input_records(), [](std::vector<Record16>& v) {
    std::sort(v.begin(), v.end(),
              [](const Record16& a, const Record16& b) { return a.key < b.key; });
  });
}
void BM_qsort_rec16(benchmark::State& state) {
  run_sort(state, input_records(), [](std::vector<Record16>& v) {
    qsort(v.data(), v.size(), sizeof(Record16), compare_record);
  });
}

void BM_sort_ptr_array_rec16(benchmark::State& state) {
  std::vector<Record16> records = input_records();
  run_sort(state, record_pointers(records),
           [](std::vector<void*>& p) { sort_ptr_array(kCount, compare_record, p.data()); });
}
void BM_std_sort_ptr_rec16(benchmark::State& state) {
  std::vector<Record16> records = input_records();
  run_sort(state, record_pointers(records), [](std::vector<void*>& p) {
    std::sort(p.begin(), p.end(), [](const void* a, const void* b) {
      return static_cast<const Record16*>(a)->key < static_cast<const Record16*>(b)->key;
    });
  });
}
void BM_qsort_ptr_rec16(benchmark::State& state) {
  std::vector<Record16> records = input_records();
  run_sort(state, record_pointers(records), [](std::vector<void*>& p) {
    qsort(p.data(), p.size(), sizeof(void*), compare_record_slots);
  });
}

BENCHMARK(BM_sort_elem_array_int)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_std_sort_int)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_qsort_int)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_elem_array_rec16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_std_sort_rec16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_qsort_rec16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_ptr_array_rec16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_std_sort_ptr_rec16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_qsort_ptr_rec16)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / run-time library (below 1 is faster):\n");
  print_ratio(reporter, "BM_sort_elem_array_int", "BM_std_sort_int");
  print_ratio(reporter, "BM_sort_elem_array_int", "BM_qsort_int");
  print_ratio(reporter, "BM_sort_elem_array_rec16", "BM_std_sort_rec16");
  print_ratio(reporter, "BM_sort_elem_array_rec16", "BM_qsort_rec16");
  print_ratio(reporter, "BM_sort_ptr_array_rec16", "BM_std_sort_ptr_rec16");
  print_ratio(reporter, "BM_sort_ptr_array_rec16", "BM_qsort_ptr_rec16");
  benchmark::Shutdown();
  return 0;
}
