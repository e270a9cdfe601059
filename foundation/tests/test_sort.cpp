// Tests of sorting and merging: the pointer quicksort (results against
// std::sort, the stable insertion sort of small ranges, the pivot rule), the
// element, stable, double, point and chunked sorts, ORDER_ARRAY, the merges
// with their flags, the searches, the moves and the topological sort (also
// against coreutils' tsort).
#include "foundation/sort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/clump.h"
#include "foundation/getmem.h"
#include "foundation/harray.h"
#include "foundation/tests/death_support.h"
#include "foundation/xarray.h"

namespace {

struct Record {
  int32_t key;
  int32_t id;
};

int s_compares = 0;
int s_self_compares = 0;

int compare_records(const void* a, const void* b) {
  s_compares++;
  if (a == b) s_self_compares++;
  const int32_t ka = static_cast<const Record*>(a)->key;
  const int32_t kb = static_cast<const Record*>(b)->key;
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

std::vector<void*> pointers_to(std::vector<Record>& records) {
  std::vector<void*> pointers;
  for (Record& r : records) pointers.push_back(&r);
  return pointers;
}

std::vector<Record> records_of(const std::vector<int32_t>& keys) {
  std::vector<Record> records;
  for (size_t i = 0; i < keys.size(); i++) records.push_back({keys[i], static_cast<int32_t>(i)});
  return records;
}

std::vector<int32_t> keys_of(const std::vector<void*>& pointers) {
  std::vector<int32_t> keys;
  for (void* p : pointers) keys.push_back(static_cast<Record*>(p)->key);
  return keys;
}

// Sorts keys through pointers; checks the result is std::sort's, that every
// pointer is still there once, and that no compare met the same pointer twice.
void expect_sorts_like_std(const std::vector<int32_t>& keys) {
  std::vector<Record> records = records_of(keys);
  std::vector<void*> pointers = pointers_to(records);
  s_self_compares = 0;
  sort_ptr_array(static_cast<int32_t>(pointers.size()), compare_records, pointers.data());
  std::vector<int32_t> expected = keys;
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(keys_of(pointers), expected);
  std::vector<void*> seen = pointers;
  std::sort(seen.begin(), seen.end());
  ASSERT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(s_self_compares, 0);
}

}  // namespace

TEST(Sort, SortsSmallAndEmptyArrays) {
  sort_ptr_array(0, compare_records, nullptr);
  const std::vector<std::vector<int32_t>> cases = {
      {5}, {2, 1}, {3, 1, 2}, {1, 2, 3, 4}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
  };
  for (const auto& keys : cases) {
    SCOPED_TRACE(keys.size());
    expect_sorts_like_std(keys);
  }
}

TEST(Sort, NineElementsAreInsertionSortedAndKeepEqualsInOrder) {
  std::vector<Record> records = records_of({3, 1, 3, 2, 1, 3, 2, 1, 2});
  std::vector<void*> pointers = pointers_to(records);
  sort_ptr_array(9, compare_records, pointers.data());
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {1, 1}, {1, 4}, {1, 7}, {2, 3}, {2, 6}, {2, 8}, {3, 0}, {3, 2}, {3, 5}};
  std::vector<std::pair<int32_t, int32_t>> got;
  for (void* p : pointers) got.push_back({static_cast<Record*>(p)->key, static_cast<Record*>(p)->id});
  EXPECT_EQ(got, expected);
}

TEST(Sort, AlreadySortedNineElementsTakeEightCompares) {
  // Insertion sort of a sorted range compares each element once with its
  // left neighbour; a partition would compare more.
  std::vector<Record> records = records_of({1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::vector<void*> pointers = pointers_to(records);
  s_compares = 0;
  sort_ptr_array(9, compare_records, pointers.data());
  EXPECT_EQ(s_compares, 8);
}

TEST(Sort, PivotIsNeverComparedWithItself) {
  // Equal keys everywhere: every scan ends at the pivot pointer itself.
  std::vector<Record> records = records_of(std::vector<int32_t>(50, 4));
  std::vector<void*> pointers = pointers_to(records);
  s_self_compares = 0;
  s_compares = 0;
  sort_ptr_array(50, compare_records, pointers.data());
  EXPECT_GT(s_compares, 0);
  EXPECT_EQ(s_self_compares, 0);
}

TEST(Sort, PatternsAndRandomArraysMatchStdSort) {
  std::mt19937 random(12345);
  for (int32_t n : {10, 11, 17, 64, 100, 257, 1000, 4096}) {
    SCOPED_TRACE(n);
    std::vector<int32_t> ascending(n), descending(n), equal(n, 7), organ(n), few(n), wide(n);
    for (int32_t i = 0; i < n; i++) {
      ascending[i] = i;
      descending[i] = n - i;
      organ[i] = std::min(i, n - i);
      few[i] = static_cast<int32_t>(random() % 3);
      wide[i] = static_cast<int32_t>(random());
    }
    for (const auto* keys : {&ascending, &descending, &equal, &organ, &few, &wide}) {
      expect_sorts_like_std(*keys);
    }
  }
}

TEST(Sort, ManyRandomSizes) {
  std::mt19937 random(777);
  for (int32_t n = 0; n < 300; n++) {
    std::vector<int32_t> keys(n);
    for (int32_t& k : keys) k = static_cast<int32_t>(random() % (n + 1));
    SCOPED_TRACE(n);
    expect_sorts_like_std(keys);
  }
}

// ---- Element sorts, exact order of equal elements ----

namespace {

// Ids of the records in their current order.
std::vector<int32_t> ids_of(const std::vector<Record>& records) {
  std::vector<int32_t> ids;
  for (const Record& r : records) ids.push_back(r.id);
  return ids;
}

std::vector<int32_t> ids_of_pointers(const std::vector<void*>& pointers) {
  std::vector<int32_t> ids;
  for (void* p : pointers) ids.push_back(static_cast<Record*>(p)->id);
  return ids;
}

std::vector<int32_t> iota_ids(int32_t n, bool reversed) {
  std::vector<int32_t> ids(n);
  std::iota(ids.begin(), ids.end(), 0);
  if (reversed) std::reverse(ids.begin(), ids.end());
  return ids;
}

}  // namespace

TEST(Sort, EqualKeysNineStayAndTenArePartitioned) {
  // Nine equal elements are insertion-sorted and keep their order. Ten take
  // one partition step: with all keys equal every scan stops at once, so the
  // step swaps the two ends inwards and reverses the array; both halves are
  // then short and stay as they are. The stable sort keeps the input order.
  struct Case {
    const char* name;
    int32_t n;
    void (*sort)(std::vector<Record>&);
    bool reversed;
  };
  const Case cases[] = {
      {"pointers 9", 9,
       [](std::vector<Record>& r) {
         std::vector<void*> p = pointers_to(r);
         sort_ptr_array(9, compare_records, p.data());
         std::vector<Record> sorted;
         for (void* x : p) sorted.push_back(*static_cast<Record*>(x));
         r = sorted;
       },
       false},
      {"pointers 10", 10,
       [](std::vector<Record>& r) {
         std::vector<void*> p = pointers_to(r);
         sort_ptr_array(10, compare_records, p.data());
         std::vector<Record> sorted;
         for (void* x : p) sorted.push_back(*static_cast<Record*>(x));
         r = sorted;
       },
       true},
      {"elements 9", 9,
       [](std::vector<Record>& r) {
         sort_elem_array(9, compare_records, r.data(), sizeof(Record));
       },
       false},
      {"elements 10", 10,
       [](std::vector<Record>& r) {
         sort_elem_array(10, compare_records, r.data(), sizeof(Record));
       },
       true},
      {"elements 13 (heap pointers)", 13,
       [](std::vector<Record>& r) {
         sort_elem_array(13, compare_records, r.data(), sizeof(Record));
       },
       true},
      {"stable 10", 10,
       [](std::vector<Record>& r) {
         sort_elem_array_stable(10, compare_records, r.data(), sizeof(Record));
       },
       false},
      {"stable 13", 13,
       [](std::vector<Record>& r) {
         sort_elem_array_stable(13, compare_records, r.data(), sizeof(Record));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Record> records = records_of(std::vector<int32_t>(c.n, 5));
    c.sort(records);
    EXPECT_EQ(ids_of(records), iota_ids(c.n, c.reversed));
  }
}

TEST(Sort, ThirteenEqualKeysSplitIntoTwoInsertionRanges) {
  // 13 equal keys: the ends swap inwards up to the pivot at 6, which swaps
  // with itself; the halves 0-5 and 7-12 are insertion-sorted as they lie.
  std::vector<Record> records = records_of(std::vector<int32_t>(13, 1));
  std::vector<void*> pointers = pointers_to(records);
  sort_ptr_array(13, compare_records, pointers.data());
  EXPECT_EQ(ids_of_pointers(pointers), iota_ids(13, true));
}

TEST(Sort, ElementArraysOfManySizesMatchStdSort) {
  std::mt19937 random(99);
  for (int32_t n : {0, 1, 2, 12, 13, 100, 5000}) {
    SCOPED_TRACE(n);
    std::vector<Record> records(n);
    for (int32_t i = 0; i < n; i++) records[i] = {static_cast<int32_t>(random() % 50), i};
    sort_elem_array(n, compare_records, records.data(), sizeof(Record));
    std::vector<int32_t> keys, ids;
    for (const Record& r : records) {
      keys.push_back(r.key);
      ids.push_back(r.id);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, iota_ids(n, false));  // every element is still there once
  }
}

TEST(Sort, LargeElementsMoveThroughAHeapBuffer) {
  // Elements above 512 bytes are held aside in a getmem buffer.
  struct Big {
    int32_t key;
    char fill[700];
  };
  std::vector<Big> bigs(40);
  for (int32_t i = 0; i < 40; i++) {
    bigs[i].key = (i * 17) % 40;
    memset(bigs[i].fill, 'a' + bigs[i].key % 26, sizeof bigs[i].fill);
  }
  sort_elem_array(
      40,
      [](const void* a, const void* b) {
        return static_cast<const Big*>(a)->key - static_cast<const Big*>(b)->key;
      },
      bigs.data(), sizeof(Big));
  for (int32_t i = 0; i < 40; i++) {
    ASSERT_EQ(bigs[i].key, i);
    EXPECT_EQ(bigs[i].fill[0], 'a' + i % 26);
    EXPECT_EQ(bigs[i].fill[699], 'a' + i % 26);
  }
}

// ---- Stable sorts ----

TEST(Sort, StableSortsKeepEqualElementsInInputOrder) {
  std::mt19937 random(4242);
  for (int32_t n : {2, 9, 10, 12, 13, 31, 200, 3000, 5000}) {
    SCOPED_TRACE(n);
    std::vector<Record> records(n);
    for (int32_t i = 0; i < n; i++) records[i] = {static_cast<int32_t>(random() % 4), i};
    std::vector<Record> expected = records;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Record& a, const Record& b) { return a.key < b.key; });
    sort_elem_array_stable(n, compare_records, records.data(), sizeof(Record));
    EXPECT_EQ(ids_of(records), ids_of(expected));
  }
}

TEST(Sort, StableIntsCompareByValue) {
  // By tens only: 13 and 17 are equal and keep their input order.
  const auto by_tens = [](int32_t a, int32_t b) { return a / 10 - b / 10; };
  struct Case {
    std::vector<int32_t> input;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {{}, {}},
      {{17}, {17}},
      {{17, 13, 5, 11, 2}, {5, 2, 17, 13, 11}},
      {{39, 31, 35, 21, 29, 25, 11, 19, 15, 1, 9, 5},
       {1, 9, 5, 11, 19, 15, 21, 29, 25, 39, 31, 35}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> values = c.input;
    EXPECT_EQ(sort_ints_stable(static_cast<int32_t>(values.size()), by_tens, values.data()), 0);
    EXPECT_EQ(values, c.expected);
  }
  std::mt19937 random(5);
  std::vector<int32_t> values(1000);
  for (int32_t& v : values) v = static_cast<int32_t>(random() % 300);
  std::vector<int32_t> expected = values;
  std::stable_sort(expected.begin(), expected.end(),
                   [](int32_t a, int32_t b) { return a / 10 < b / 10; });
  sort_ints_stable(1000, by_tens, values.data());
  EXPECT_EQ(values, expected);
}

TEST(SortDeathTest, StableCompareWithoutACompareIsFatal) {
  struct Case {
    const char* name;
    void (*run)();
  };
  const Case cases[] = {
      {"no compare",
       [] {
         Record r[2] = {{1, 0}, {2, 1}};
         sort_elem_array_stable(2, nullptr, r, sizeof(Record));
       }},
      {"no int compare",
       [] {
         int32_t v[2] = {2, 1};
         sort_ints_stable(2, nullptr, v);
       }},
      // A compare that runs a stable sort itself: the inner sort ends by
      // removing its compare, so the outer sort's next compare finds none.
      {"nested stable sort",
       [] {
         Record r[3] = {{3, 0}, {2, 1}, {1, 2}};
         sort_elem_array_stable(
             3,
             [](const void* a, const void* b) {
               Record inner[2] = {{2, 0}, {1, 1}};
               sort_elem_array_stable(2, compare_records, inner, sizeof(Record));
               return compare_records(a, b);
             },
             r, sizeof(Record));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_fatal("", c.run);
  }
}

// ---- Doubles and points ----

TEST(Sort, DoublesAscendOnTheStackAndOnTheHeap) {
  std::mt19937 random(11);
  for (int32_t n : {0, 1, 2, 32, 33, 1000}) {
    SCOPED_TRACE(n);
    std::vector<double> values(n);
    for (double& v : values) v = static_cast<double>(random() % 100) / 7.0 - 5.0;
    std::vector<double> expected = values;
    std::sort(expected.begin(), expected.end());
    sort_doubles(n, values.data());
    EXPECT_EQ(values, expected);
  }
}

TEST(Sort, PointCompareWithTolerance) {
  struct Case {
    double a[3];
    double b[3];
    double tolerance;
    int expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 0.0, 0},
      {{1, 0, 0}, {2, 0, 0}, 0.1, -1},
      {{2, 0, 0}, {1, 0, 0}, 0.1, 1},
      {{1.0, 5, 0}, {1.05, 2, 0}, 0.1, 1},  // x within: y decides
      {{1.0, 2, 0}, {1.05, 5, 0}, 0.1, -1},
      {{1, 2, 3}, {1.05, 2.05, 3.05}, 0.1, 0},  // all within
      {{1, 2, 3}, {1, 2, 3.2}, 0.1, -1},        // z decides
      {{1, 2, 3}, {1.5, 2, 3}, 0.5, 0},         // exactly the tolerance is within
  };
  for (const Case& c : cases) {
    EXPECT_EQ(point_compare_tol(c.a, c.b, c.tolerance), c.expected)
        << c.a[0] << "," << c.a[1] << "," << c.a[2] << " vs " << c.b[0] << "," << c.b[1] << ","
        << c.b[2];
  }
}

TEST(Sort, PointsSortInPlaceOrThroughPointers) {
  // (1.0, 5) and (1.05, 2) have equal x within 0.1, so y orders them.
  const double input[4][3] = {{1.0, 5, 0}, {0.5, 9, 0}, {1.05, 2, 0}, {3, 0, 0}};
  const double expected[4][3] = {{0.5, 9, 0}, {1.05, 2, 0}, {1.0, 5, 0}, {3, 0, 0}};
  double points[4][3];
  memcpy(points, input, sizeof points);
  sort_points_tol(4, &points[0][0], nullptr, 0.1);
  EXPECT_EQ(memcmp(points, expected, sizeof points), 0);

  memcpy(points, input, sizeof points);
  void* pointers[4];
  sort_points_tol(4, &points[0][0], pointers, 0.1);
  EXPECT_EQ(memcmp(points, input, sizeof points), 0);  // the points stay in place
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(memcmp(pointers[i], expected[i], SORT_POINT_SIZE), 0) << i;
  }
}

// ---- ORDER_ARRAY ----

TEST(OrderArray, PermutesAlongCyclesAndResetsThePointers) {
  struct Case {
    std::vector<int32_t> from;  // pointer i addresses position from[i]
  };
  const Case cases[] = {
      {{}},
      {{0}},
      {{2, 0, 1}},           // one cycle of three
      {{0, 1, 2, 3}},        // identity
      {{1, 0, 3, 2}},        // two swaps
      {{4, 3, 0, 1, 2, 5}},  // cycles of three and two, and a fixed point
      {{5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(c.from.size());
    std::vector<int32_t> elements(n);
    for (int32_t i = 0; i < n; i++) elements[i] = 100 + i;
    std::vector<void*> pointers(n);
    for (int32_t i = 0; i < n; i++) pointers[i] = &elements[c.from[i]];
    testing::internal::CaptureStdout();
    ORDER_ARRAY(n, elements.data(), pointers.data(), sizeof(int32_t));
    EXPECT_EQ(captured(), "");
    for (int32_t i = 0; i < n; i++) {
      EXPECT_EQ(elements[i], 100 + c.from[i]) << i;
      EXPECT_EQ(pointers[i], &elements[i]) << i;
    }
  }
}

TEST(OrderArray, RandomPermutationsOfLargeAndSmallElements) {
  std::mt19937 random(8);
  for (int32_t elem_size : {1, 4, 24, 513, 1000}) {
    for (int32_t n : {2, 50, 5000}) {
      if (static_cast<int64_t>(elem_size) * n > 2000000) continue;
      SCOPED_TRACE(std::to_string(elem_size) + " x " + std::to_string(n));
      std::vector<unsigned char> block(static_cast<size_t>(elem_size) * n);
      for (int32_t i = 0; i < n; i++) {
        memset(&block[static_cast<size_t>(i) * elem_size], 0, elem_size);
        memcpy(&block[static_cast<size_t>(i) * elem_size], &i, std::min<int32_t>(elem_size, 4));
        block[static_cast<size_t>(i) * elem_size + elem_size - 1] ^= static_cast<unsigned char>(i);
      }
      const std::vector<unsigned char> original = block;
      std::vector<int32_t> from(n);
      std::iota(from.begin(), from.end(), 0);
      std::shuffle(from.begin(), from.end(), random);
      std::vector<void*> pointers(n);
      for (int32_t i = 0; i < n; i++)
        pointers[i] = &block[static_cast<size_t>(from[i]) * elem_size];
      ORDER_ARRAY(n, block.data(), pointers.data(), elem_size);
      for (int32_t i = 0; i < n; i++) {
        ASSERT_EQ(memcmp(&block[static_cast<size_t>(i) * elem_size],
                         &original[static_cast<size_t>(from[i]) * elem_size], elem_size),
                  0)
            << i;
        ASSERT_EQ(pointers[i], &block[static_cast<size_t>(i) * elem_size]);
      }
    }
  }
}

TEST(OrderArray, InvalidInputOrDataChangesNothing) {
  // A bad pointer anywhere, even late in a cycle, is found before the first
  // move; so is a pointer that repeats another, which would lose an element.
  struct Case {
    const char* name;
    int32_t count;
    int32_t elem_size;
    int32_t bad_index;    // which pointer is spoiled, -1 for none
    intptr_t bad_offset;  // byte offset from the block's start
    const char* message;
  };
  constexpr int32_t N = 6;
  const Case cases[] = {
      {"negative count", -1, 4, -1, 0, "ORDER_ARRAY:  invalid input\n"},
      {"element size 0", N, 0, -1, 0, "ORDER_ARRAY:  invalid input\n"},
      {"negative element size", N, -4, -1, 0, "ORDER_ARRAY:  invalid input\n"},
      {"inside an element", N, 4, 4, 6, "ORDER_ARRAY:  invalid data\n"},
      {"just past the block", N, 4, 5, 4 * N, "ORDER_ARRAY:  invalid data\n"},
      {"before the block", N, 4, 3, -4, "ORDER_ARRAY:  invalid data\n"},
      {"NULL", N, 4, 2, INTPTR_MIN, "ORDER_ARRAY:  invalid data\n"},
      {"repeated element", N, 4, 5, 4 * 1, "ORDER_ARRAY:  invalid data\n"},
      {"first pointer", N, 4, 0, 1, "ORDER_ARRAY:  invalid data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t elements[N + 2] = {10, 11, 12, 13, 14, 15, 16, 17};
    // A single cycle through every position: 0 <- 1 <- 2 ... <- 5 <- 0.
    void* pointers[N];
    for (int32_t i = 0; i < N; i++) pointers[i] = &elements[(i + 1) % N];
    if (c.bad_index >= 0) {
      pointers[c.bad_index] =
          c.bad_offset == INTPTR_MIN
              ? nullptr
              : reinterpret_cast<void*>(reinterpret_cast<intptr_t>(elements) + c.bad_offset);
    }
    int32_t elements_before[N + 2];
    void* pointers_before[N];
    memcpy(elements_before, elements, sizeof elements);
    memcpy(pointers_before, pointers, sizeof pointers);
    testing::internal::CaptureStdout();
    ORDER_ARRAY(c.count, elements, pointers, c.elem_size);
    EXPECT_EQ(captured(), c.message);
    EXPECT_EQ(memcmp(elements, elements_before, sizeof elements), 0);
    EXPECT_EQ(memcmp(pointers, pointers_before, sizeof pointers), 0);
  }
}

TEST(OrderArray, RepeatedPointerInALargeArrayIsFound) {
  // Above the stack bitmap's reach the marks come from getmem.
  constexpr int32_t N = 10000;
  std::vector<int32_t> elements(N);
  std::iota(elements.begin(), elements.end(), 0);
  std::vector<void*> pointers(N);
  for (int32_t i = 0; i < N; i++) pointers[i] = &elements[N - 1 - i];
  pointers[N - 1] = &elements[17];
  const std::vector<int32_t> before = elements;
  testing::internal::CaptureStdout();
  ORDER_ARRAY(N, elements.data(), pointers.data(), sizeof(int32_t));
  EXPECT_EQ(captured(), "ORDER_ARRAY:  invalid data\n");
  EXPECT_EQ(elements, before);
}

TEST(OrderArray, InvalidElementSizeOfASortIsReported) {
  int32_t values[3] = {3, 2, 1};
  testing::internal::CaptureStdout();
  sort_elem_array(3, compare_records, values, 0);
  EXPECT_EQ(captured(), "ORDER_ARRAY:  invalid input\n");
  EXPECT_EQ(values[0], 3);
}

// ---- Chunked arrays ----

namespace {

Harray int_harray(const std::vector<int32_t>& values, int32_t reloc = 10) {
  Harray h = harray_new(sizeof(int32_t), reloc);
  if (!values.empty()) harray_append(h, static_cast<int32_t>(values.size()), values.data());
  return h;
}

std::vector<int32_t> harray_ints(Harray h) {
  std::vector<int32_t> values;
  const int32_t n = harray_count(h);
  for (int32_t i = 0; i < n; i++) {
    values.push_back(*static_cast<int32_t*>(harray_elem(h, i, nullptr, nullptr)));
  }
  return values;
}

int32_t chunks_of(Harray h) { return XAR_COUNT(&h); }

int compare_ints_at(const void* a, const void* b) {
  const int32_t x = *static_cast<const int32_t*>(a);
  const int32_t y = *static_cast<const int32_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

TEST(SortHarray, SortsElementsAcrossChunkBorders) {
  const int32_t capacity = XAR_MAX_BYTES / static_cast<int32_t>(sizeof(int32_t));
  std::mt19937 random(21);
  for (int32_t n : {0, 1, 9, 1000, capacity + 1, 2 * capacity + 500}) {
    SCOPED_TRACE(n);
    std::vector<int32_t> values(n);
    for (int32_t& v : values) v = static_cast<int32_t>(random() % 100000) - 50000;
    Harray h = int_harray(values);
    sort_harray(h, compare_ints_at, sizeof(int32_t));
    std::sort(values.begin(), values.end());
    EXPECT_EQ(harray_ints(h), values);
    harray_free(&h);
  }
}

TEST(SortHarray, LargeRecordsInManyChunks) {
  // 600-byte records: 2047 to a chunk, moved through a heap buffer.
  struct Big {
    int32_t key;
    int32_t id;
    char fill[592];
  };
  static_assert(sizeof(Big) == 600);
  const int32_t n = 5000;
  Harray h = harray_new(sizeof(Big), 4);
  std::mt19937 random(3);
  for (int32_t i = 0; i < n; i++) {
    Big b{};
    b.key = static_cast<int32_t>(random() % 700);
    b.id = i;
    memset(b.fill, b.id % 251, sizeof b.fill);
    harray_append(h, 1, &b);
  }
  ASSERT_EQ(chunks_of(h), 3);
  sort_harray(
      h,
      [](const void* a, const void* b) {
        return static_cast<const Big*>(a)->key - static_cast<const Big*>(b)->key;
      },
      sizeof(Big));
  std::set<int32_t> ids;
  int32_t last_key = -1;
  for (int32_t i = 0; i < n; i++) {
    const Big* b = static_cast<Big*>(harray_elem(h, i, nullptr, nullptr));
    ASSERT_GE(b->key, last_key);
    last_key = b->key;
    ASSERT_EQ(b->fill[0], static_cast<char>(b->id % 251));
    ASSERT_EQ(b->fill[591], static_cast<char>(b->id % 251));
    ids.insert(b->id);
  }
  EXPECT_EQ(static_cast<int32_t>(ids.size()), n);
  harray_free(&h);
}

TEST(SortHarray, PointerHarraysSortInOneOrManyChunks) {
  const int32_t capacity = XAR_MAX_BYTES / static_cast<int32_t>(sizeof(void*));
  std::mt19937 random(77);
  for (int32_t n : {0, 10, capacity + 10}) {
    SCOPED_TRACE(n);
    std::vector<int32_t> values(n);
    for (int32_t& v : values) v = static_cast<int32_t>(random() % 1000);
    Harray h = harray_new(sizeof(void*), 4);
    for (int32_t& v : values) {
      int32_t* p = &v;
      harray_append(h, 1, &p);
    }
    EXPECT_EQ(chunks_of(h), n > capacity ? 2 : 1);
    sort_harray_ptrs(h, compare_ints_at);
    std::vector<int32_t> sorted;
    for (int32_t i = 0; i < n; i++) {
      sorted.push_back(**static_cast<int32_t**>(harray_elem(h, i, nullptr, nullptr)));
    }
    std::vector<int32_t> expected = values;  // the values themselves did not move
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    harray_free(&h);
  }
}

TEST(SortHarray, PointerHarrayOfTenEqualKeysIsPartitionedLikeAnArray) {
  std::vector<Record> records = records_of(std::vector<int32_t>(10, 5));
  Harray h = harray_new(sizeof(void*), 4);
  for (Record& r : records) {
    Record* p = &r;
    harray_append(h, 1, &p);
  }
  sort_harray_ptrs(h, compare_records);
  std::vector<void*> pointers;
  for (int32_t i = 0; i < 10; i++)
    pointers.push_back(*static_cast<void**>(harray_elem(h, i, nullptr, nullptr)));
  EXPECT_EQ(ids_of_pointers(pointers), iota_ids(10, true));
  harray_free(&h);
}

TEST(SortHarray, BinarySearchAcrossChunks) {
  const int32_t capacity = XAR_MAX_BYTES / static_cast<int32_t>(sizeof(int32_t));
  // Even values 0, 2, 4 ... over two full chunks and part of a third.
  const int32_t n = 2 * capacity + 100;
  std::vector<int32_t> values(n);
  for (int32_t i = 0; i < n; i++) values[i] = 2 * i;
  Harray h = int_harray(values);
  ASSERT_EQ(chunks_of(h), 3);
  const auto key_compare = [](void* key, const void* element) {
    return compare_ints_at(key, element);
  };
  struct Case {
    int32_t key;
    int32_t index, chunk, position;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {-2, -1, -1, -1},
      {1, -1, -1, -1},
      {2 * 5, 5, 0, 5},
      {2 * (capacity - 1), capacity - 1, 0, capacity - 1},
      {2 * capacity, capacity, 1, 0},  // first element of chunk 1
      {2 * (capacity + 7), capacity + 7, 1, 7},
      {2 * (2 * capacity), 2 * capacity, 2, 0},
      {2 * (n - 1), n - 1, 2, 99},
      {2 * n, -1, -1, -1},
      {2 * capacity + 1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    int32_t key = c.key;
    int32_t chunk = 7, position = 7;
    EXPECT_EQ(harray_bsearch(key_compare, &key, h, sizeof(int32_t), &chunk, &position), c.index);
    EXPECT_EQ(chunk, c.chunk);
    EXPECT_EQ(position, c.position);
  }
  harray_free(&h);

  // One chunk: a plain binary search of it.
  Harray small = int_harray({1, 3, 5, 7});
  int32_t key = 5;
  int32_t chunk = -5;
  EXPECT_EQ(harray_bsearch(key_compare, &key, small, sizeof(int32_t), &chunk, nullptr), 2);
  EXPECT_EQ(chunk, 0);
  key = 4;
  EXPECT_EQ(harray_bsearch(key_compare, &key, small, sizeof(int32_t), nullptr, nullptr), -1);
  harray_free(&small);
}

// ---- Merges ----

namespace {

int merge_compare(const void* a, const void* b, void* user_data) {
  if (user_data != nullptr) (*static_cast<int*>(user_data))++;
  return compare_ints_at(a, b);
}

// One output element: its value, whether it came from a, and its flag.
struct Out {
  int32_t value;
  char from;  // 'a' or 'b'
  int32_t flag;
  bool operator==(const Out&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Out& o) {
  return os << "{" << o.value << "," << o.from << "," << o.flag << "}";
}

struct MergeCase {
  std::vector<int32_t> a, b;
  std::vector<Out> expected;
};

const std::vector<MergeCase>& merge_cases() {
  static const std::vector<MergeCase> cases = {
      {{1, 3}, {3, 4}, {{1, 'a', -1}, {3, 'a', 0}, {4, 'b', 1}}},
      {{}, {}, {}},
      {{1, 2}, {}, {{1, 'a', -1}, {2, 'a', -1}}},
      {{}, {5}, {{5, 'b', 1}}},
      {{1, 1, 2}, {1}, {{1, 'a', 0}, {1, 'a', -1}, {2, 'a', -1}}},
      {{2, 4, 6},
       {1, 3, 5, 7},
       {{1, 'b', 1},
        {2, 'a', -1},
        {3, 'b', 1},
        {4, 'a', -1},
        {5, 'b', 1},
        {6, 'a', -1},
        {7, 'b', 1}}},
      {{1, 2, 3}, {1, 2, 3}, {{1, 'a', 0}, {2, 'a', 0}, {3, 'a', 0}}},
  };
  return cases;
}

char origin(const void* element, const std::vector<int32_t>& a) {
  const int32_t* p = static_cast<const int32_t*>(element);
  return !a.empty() && p >= a.data() && p < a.data() + a.size() ? 'a' : 'b';
}

int32_t* int_xarray(const std::vector<int32_t>& values, int32_t reloc = 3) {
  auto* x = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), reloc));
  if (!values.empty()) XAR_APPEND(&x, static_cast<int32_t>(values.size()), values.data());
  return x;
}

}  // namespace

TEST(Merge, ArraysRecordWhereEachElementCameFrom) {
  for (const MergeCase& c : merge_cases()) {
    std::vector<int32_t> a = c.a, b = c.b;
    std::vector<const void*> addresses(a.size() + b.size() + 1);
    std::vector<int32_t> flags(addresses.size());
    int32_t count = -1;
    const int32_t merged =
        merge_sorted_arrays(sizeof(int32_t), a.data(), static_cast<int32_t>(a.size()), b.data(),
                            static_cast<int32_t>(b.size()), merge_compare, nullptr,
                            addresses.data(), flags.data(), &count);
    EXPECT_EQ(merged, count);
    std::vector<Out> got;
    for (int32_t k = 0; k < merged; k++) {
      got.push_back(
          {*static_cast<const int32_t*>(addresses[k]), origin(addresses[k], a), flags[k]});
    }
    EXPECT_EQ(got, c.expected);
    // Without flags or a count the addresses are the same.
    std::vector<const void*> again(addresses.size());
    EXPECT_EQ(merge_sorted_arrays(sizeof(int32_t), a.data(), static_cast<int32_t>(a.size()),
                                  b.data(), static_cast<int32_t>(b.size()), merge_compare, nullptr,
                                  again.data(), nullptr, nullptr),
              merged);
    EXPECT_TRUE(std::equal(again.begin(), again.begin() + merged, addresses.begin()));
  }
}

TEST(Merge, CompareGetsTheUserData) {
  int32_t a[] = {1, 3};
  int32_t b[] = {3, 4};
  const void* addresses[4];
  int compares = 0;
  merge_sorted_arrays(sizeof(int32_t), a, 2, b, 2, merge_compare, &compares, addresses, nullptr,
                      nullptr);
  EXPECT_EQ(compares, 2);  // 1 vs 3, 3 vs 3; then only b is left
}

TEST(Merge, XarraysAndTheirCopies) {
  for (const MergeCase& c : merge_cases()) {
    for (bool null_empty : {false, true}) {
      // Empty inputs given as NULL or as empty xarrays.
      int32_t* a = c.a.empty() && null_empty ? nullptr : int_xarray(c.a, 3);
      int32_t* b = c.b.empty() && null_empty ? nullptr : int_xarray(c.b, 7);
      const std::vector<int32_t> a_values(a, a + XAR_COUNT(&a));
      // An existing output with more elements than the merge: cut to the count.
      void** addresses = static_cast<void**>(xar_alloc(20, sizeof(void*), 2));
      int32_t* flags = nullptr;
      const int32_t merged = merge_sorted_xarrays(a, b, merge_compare, nullptr, &addresses, &flags);
      ASSERT_EQ(merged, static_cast<int32_t>(c.expected.size()));
      EXPECT_EQ(XAR_COUNT(&addresses), merged);
      EXPECT_EQ(XAR_COUNT(&flags), merged);
      std::vector<Out> got;
      for (int32_t k = 0; k < merged; k++) {
        const int32_t* p = static_cast<const int32_t*>(addresses[k]);
        const bool from_a = a != nullptr && p >= a && p < a + XAR_COUNT(&a);
        got.push_back({*p, from_a ? 'a' : 'b', flags[k]});
      }
      EXPECT_EQ(got, c.expected);
      int32_t elem_size = 0;
      if (addresses != nullptr) {
        XAR_PARAMS(&addresses, &elem_size, nullptr, nullptr, nullptr);
        EXPECT_EQ(elem_size, static_cast<int32_t>(sizeof(void*)));
      }
      XAR_PARAMS(&flags, &elem_size, nullptr, nullptr, nullptr);
      EXPECT_EQ(elem_size, static_cast<int32_t>(sizeof(int32_t)));

      int32_t* copy = nullptr;
      int32_t* copy_flags = nullptr;
      merge_sorted_xarrays_copy(a, b, merge_compare, nullptr, &copy, &copy_flags);
      ASSERT_NE(copy, nullptr);
      std::vector<int32_t> copied(copy, copy + XAR_COUNT(&copy));
      std::vector<int32_t> expected_values, expected_flags;
      for (const Out& o : c.expected) {
        expected_values.push_back(o.value);
        expected_flags.push_back(o.flag);
      }
      EXPECT_EQ(copied, expected_values);
      EXPECT_EQ(std::vector<int32_t>(copy_flags, copy_flags + XAR_COUNT(&copy_flags)),
                expected_flags);
      XAR_PARAMS(&copy, &elem_size, nullptr, nullptr, nullptr);
      EXPECT_EQ(elem_size, static_cast<int32_t>(sizeof(int32_t)));
      EXPECT_EQ(std::vector<int32_t>(a, a + XAR_COUNT(&a)), a_values);  // inputs untouched
      XAR_FREE(&copy);
      XAR_FREE(&copy_flags);
      XAR_FREE(&addresses);
      XAR_FREE(&flags);
      XAR_FREE(&a);
      XAR_FREE(&b);
    }
  }
}

TEST(Merge, XarrayCopyOfTwoNullInputsIsEmpty) {
  int32_t* copy = nullptr;
  merge_sorted_xarrays_copy(nullptr, nullptr, merge_compare, nullptr, &copy, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(XAR_COUNT(&copy), 0);
  int32_t elem_size = 0;
  XAR_PARAMS(&copy, &elem_size, nullptr, nullptr, nullptr);
  EXPECT_EQ(elem_size, 4);
  XAR_FREE(&copy);
}

TEST(Merge, HarraysAndTheirCopies) {
  for (const MergeCase& c : merge_cases()) {
    Harray a = int_harray(c.a);
    Harray b = c.b.empty() ? nullptr : int_harray(c.b);
    Harray addresses = nullptr;
    Harray flags = nullptr;
    const int32_t merged = merge_sorted_harrays(a, b, merge_compare, nullptr, &addresses, &flags);
    ASSERT_EQ(merged, static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(harray_count(addresses), merged);
    EXPECT_EQ(harray_count(flags), merged);
    std::vector<Out> got;
    for (int32_t k = 0; k < merged; k++) {
      const int32_t* p = *static_cast<int32_t**>(harray_elem(addresses, k, nullptr, nullptr));
      const int32_t flag = *static_cast<int32_t*>(harray_elem(flags, k, nullptr, nullptr));
      bool from_a = false;
      for (int32_t i = 0; i < harray_count(a); i++) {
        from_a = from_a || harray_elem(a, i, nullptr, nullptr) == p;
      }
      got.push_back({*p, from_a ? 'a' : 'b', flag});
    }
    EXPECT_EQ(got, c.expected);

    Harray copy = nullptr;
    Harray copy_flags = nullptr;
    merge_sorted_harrays_copy(a, b, merge_compare, nullptr, &copy, &copy_flags);
    std::vector<int32_t> expected_values, expected_flags;
    for (const Out& o : c.expected) {
      expected_values.push_back(o.value);
      expected_flags.push_back(o.flag);
    }
    EXPECT_EQ(harray_ints(copy), expected_values);
    EXPECT_EQ(harray_ints(copy_flags), expected_flags);
    harray_free(&copy);
    harray_free(&copy_flags);
    harray_free(&addresses);
    harray_free(&flags);
    harray_free(&a);
    if (b != nullptr) harray_free(&b);
  }
}

TEST(Merge, LargeHarraysSpanSeveralChunks) {
  // 2 x 200000 ints: the inputs have two chunks each, the addresses three.
  const int32_t n = 200000;
  std::vector<int32_t> evens(n), odds(n);
  for (int32_t i = 0; i < n; i++) {
    evens[i] = 2 * i;
    odds[i] = 2 * i + 1;
  }
  Harray a = int_harray(evens);
  Harray b = int_harray(odds);
  Harray addresses = nullptr;
  Harray flags = nullptr;
  ASSERT_EQ(merge_sorted_harrays(a, b, merge_compare, nullptr, &addresses, &flags), 2 * n);
  EXPECT_EQ(chunks_of(addresses), 3);
  for (int32_t k = 0; k < 2 * n; k += 997) {
    ASSERT_EQ(**static_cast<int32_t**>(harray_elem(addresses, k, nullptr, nullptr)), k);
    ASSERT_EQ(*static_cast<int32_t*>(harray_elem(flags, k, nullptr, nullptr)), k % 2 ? 1 : -1);
  }
  Harray copy = nullptr;
  merge_sorted_harrays_copy(a, b, merge_compare, nullptr, &copy, nullptr);
  std::vector<int32_t> expected(2 * n);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(harray_ints(copy), expected);
  harray_free(&copy);
  harray_free(&addresses);
  harray_free(&flags);
  harray_free(&a);
  harray_free(&b);
}

TEST(MergeDeathTest, UnequalElementSizesAreFatal) {
  struct Case {
    const char* message;
    void (*run)();
  };
  const Case cases[] = {
      {"merge_sorted_xarrays:  unequal size 4 != 8.\n",
       [] {
         void* a = xar_alloc(0, 4, 2);
         void* b = xar_alloc(0, 8, 2);
         void* out = nullptr;
         merge_sorted_xarrays(a, b, merge_compare, nullptr, &out, nullptr);
       }},
      {"merge_sorted_xarrays:  unequal size 8 != 4.\n",
       [] {
         void* a = xar_alloc(0, 8, 2);
         void* b = xar_alloc(0, 4, 2);
         void* out = nullptr;
         merge_sorted_xarrays_copy(a, b, merge_compare, nullptr, &out, nullptr);
       }},
      {"merge_sorted_harrays:  unequal size 4 != 16.\n",
       [] {
         Harray a = harray_new(4, 2);
         Harray b = harray_new(16, 2);
         Harray out = nullptr;
         merge_sorted_harrays(a, b, merge_compare, nullptr, &out, nullptr);
       }},
      {"merge_sorted_harrays:  unequal size 16 != 4.\n",
       [] {
         Harray a = harray_new(16, 2);
         Harray b = harray_new(4, 2);
         Harray out = nullptr;
         merge_sorted_harrays_copy(a, b, merge_compare, nullptr, &out, nullptr);
       }},
  };
  for (const Case& c : cases) expect_fatal(c.message, c.run);
}

TEST(Merge, DoublesWithinTheToleranceAreSkipped) {
  struct Case {
    const char* name;
    std::vector<double> target;
    bool null_target;
    std::vector<double> values;
    double tolerance;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"example", {1.0, 2.0}, false, {1.05, 1.5, 3.0}, 0.1, {1.0, 1.5, 2.0, 3.0}},
      {"NULL target", {}, true, {1.0, 1.01, 2.0}, 0.1, {1.0, 1.01, 2.0}},
      {"empty target", {}, false, {4.0}, 0.1, {4.0}},
      {"no values", {1.0}, false, {}, 0.1, {1.0}},
      {"all below in one insertion", {5.0}, false, {1.0, 2.0, 4.95}, 0.1, {1.0, 2.0, 5.0}},
      {"all above", {1.0}, false, {1.05, 2.0, 3.0}, 0.1, {1.0, 2.0, 3.0}},
      {"all within", {1.0, 2.0}, false, {0.95, 1.0, 2.05}, 0.1, {1.0, 2.0}},
      {"between each",
       {1.0, 3.0, 5.0},
       false,
       {0.0, 2.0, 4.0, 6.0},
       0.5,
       {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0}},
      {"zero tolerance", {1.0, 2.0}, false, {1.0, 1.0, 2.0, 2.5}, 0.0, {1.0, 2.0, 2.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double* target = nullptr;
    if (!c.null_target) {
      target = static_cast<double*>(xar_alloc(0, sizeof(double), 4));
      if (!c.target.empty())
        XAR_APPEND(&target, static_cast<int32_t>(c.target.size()), c.target.data());
    }
    const int32_t n = merge_doubles_tol(&target, c.values.data(),
                                        static_cast<int32_t>(c.values.size()), c.tolerance);
    EXPECT_EQ(n, static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(std::vector<double>(target, target + XAR_COUNT(&target)), c.expected);
    XAR_FREE(&target);
  }
}

// ---- Searches and moves ----

TEST(Search, IntervalOfADouble) {
  const double bounds[] = {0, 1, 2, 3, 4};
  struct Case {
    double value;
    int32_t expected;
  };
  const Case cases[] = {{2.5, 2},  {-5, 0}, {10, 3},  {0, 0}, {0.5, 0}, {1, 1},
                        {1.99, 1}, {3, 3},  {3.5, 3}, {4, 3}, {-0.0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(interval_search_doubles(5, bounds, c.value), c.expected) << c.value;
  }
  const double two[] = {1, 2};
  EXPECT_EQ(interval_search_doubles(2, two, 0), 0);
  EXPECT_EQ(interval_search_doubles(2, two, 5), 0);
  // A long array: every interval is found.
  std::vector<double> many(1000);
  for (int32_t i = 0; i < 1000; i++) many[i] = i * 0.5;
  for (int32_t i = 0; i < 999; i++) {
    ASSERT_EQ(interval_search_doubles(1000, many.data(), i * 0.5 + 0.25), i);
  }
}

TEST(Moves, ReverseAndRotate) {
  struct Case {
    const char* name;
    std::vector<int32_t> input;
    int32_t k;
    int expected_result;
    std::vector<int32_t> expected;
  };
  const Case rotations[] = {
      {"by two", {1, 2, 3, 4, 5}, 2, 1, {3, 4, 5, 1, 2}},
      {"by zero", {1, 2, 3}, 0, 1, {1, 2, 3}},
      {"by count - 1", {1, 2, 3}, 2, 1, {3, 1, 2}},
      {"k equal to the count", {1, 2, 3}, 3, 0, {1, 2, 3}},
      {"k above the count", {1, 2, 3}, 4, 0, {1, 2, 3}},
      {"negative k", {1, 2, 3}, -1, 0, {1, 2, 3}},
  };
  for (const Case& c : rotations) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> values = c.input;
    EXPECT_EQ(
        array_rotate(values.data(), sizeof(int32_t), c.k, static_cast<int32_t>(values.size())),
        c.expected_result);
    EXPECT_EQ(values, c.expected);
  }
  EXPECT_EQ(array_rotate(nullptr, 4, 1, 3), 0);

  // Past 400 bytes the saved elements go to a getmem buffer.
  std::vector<int32_t> big(1000);
  std::iota(big.begin(), big.end(), 0);
  ASSERT_EQ(array_rotate(big.data(), sizeof(int32_t), 300, 1000), 1);
  for (int32_t i = 0; i < 1000; i++) ASSERT_EQ(big[i], (i + 300) % 1000);

  const std::vector<std::vector<int32_t>> reversals = {{}, {1}, {1, 2}, {1, 2, 3}, {1, 2, 3, 4}};
  for (const auto& input : reversals) {
    std::vector<int32_t> values = input;
    EXPECT_EQ(array_reverse(values.data(), static_cast<int32_t>(values.size()), sizeof(int32_t)),
              1);
    EXPECT_EQ(values, std::vector<int32_t>(input.rbegin(), input.rend()));
  }
  // Elements wider than the swap buffer.
  std::vector<char> wide(3 * 1500);
  for (size_t i = 0; i < wide.size(); i++) wide[i] = static_cast<char>(i / 1500 + 'a');
  array_reverse(wide.data(), 3, 1500);
  EXPECT_EQ(wide[0], 'c');
  EXPECT_EQ(wide[1499], 'c');
  EXPECT_EQ(wide[1500], 'b');
  EXPECT_EQ(wide[4499], 'a');
}

TEST(Moves, SwapsOfAreasPairsAndWords) {
  for (int32_t length : {0, 1, 999, 1000, 1001, 2500}) {
    SCOPED_TRACE(length);
    std::vector<unsigned char> a(length), b(length);
    for (int32_t i = 0; i < length; i++) {
      a[i] = static_cast<unsigned char>(i % 251);
      b[i] = static_cast<unsigned char>(255 - i % 253);
    }
    const auto a0 = a, b0 = b;
    mem_swap(a.data(), b.data(), length);
    EXPECT_EQ(a, b0);
    EXPECT_EQ(b, a0);
  }
  int32_t p[2] = {1, 2}, q[2] = {3, 4};
  swap_pair(p, q);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[1], 4);
  EXPECT_EQ(q[0], 1);
  EXPECT_EQ(q[1], 2);
  int32_t x = 5, y = 6;
  swap_ints(&x, &y);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 5);
}

// ---- Pointer xarrays of getmem blocks ----

namespace {

int32_t heap_blocks() {
  int32_t blocks = 0;
  getmem_counters(&blocks, nullptr, nullptr, nullptr);
  return blocks;
}

// An array of heap blocks; the blocks and the array itself are larger than
// any clump object, so each is counted as a heap block.
void** block_array(int32_t n) {
  constexpr int32_t ROOM = CLUMP_DEFAULT_SIZE / static_cast<int32_t>(sizeof(void*)) + 1;
  void** array = static_cast<void**>(xar_alloc(ROOM, sizeof(void*), 4));
  XAR_RESIZE(&array, n);
  for (int32_t i = 0; i < n; i++) array[i] = getmem(CLUMP_DEFAULT_SIZE + 8);
  return array;
}

}  // namespace

TEST(PtrXarray, ReleaseAllAndTruncate) {
  const int32_t start = heap_blocks();
  void** array = block_array(5);
  EXPECT_EQ(heap_blocks(), start + 6);  // five blocks and the array
  xar_ptr_truncate(&array, 2);
  EXPECT_EQ(XAR_COUNT(&array), 2);
  EXPECT_EQ(heap_blocks(), start + 3);
  xar_ptr_truncate(&array, 2);  // nothing beyond 2
  EXPECT_EQ(heap_blocks(), start + 3);
  xar_ptr_release_all(&array);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(heap_blocks(), start);
  xar_ptr_release_all(&array);  // a NULL xarray has nothing to release
  EXPECT_EQ(array, nullptr);
}

TEST(PtrXarrayDeathTest, TruncateOfNullOrNegativeIsFatal) {
  struct Case {
    const char* name;
    void (*run)();
  };
  const Case cases[] = {
      {"NULL xarray",
       [] {
         void** array = nullptr;
         xar_ptr_truncate(&array, 0);
       }},
      {"NULL handle address", [] { xar_ptr_truncate(nullptr, 0); }},
      {"negative n",
       [] {
         void** array = block_array(1);
         xar_ptr_truncate(&array, -1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_fatal("", c.run);
  }
}

// ---- Topological sort ----

namespace {

// Nodes are ints 0..n-1; an edge (u, v) means u must come before v.
struct Graph {
  int32_t n;
  std::vector<std::pair<int32_t, int32_t>> edges;
  bool has(int32_t u, int32_t v) const {
    return std::find(edges.begin(), edges.end(), std::make_pair(u, v)) != edges.end();
  }
};

int graph_precedence(const void* a, const void* b, void* user_data) {
  const Graph* g = static_cast<const Graph*>(user_data);
  const int32_t u = *static_cast<const int32_t*>(a);
  const int32_t v = *static_cast<const int32_t*>(b);
  if (g->has(u, v)) return -1;
  if (g->has(v, u)) return 1;
  return 0;
}

bool respects(const Graph& g, const std::vector<int32_t>& order) {
  std::map<int32_t, size_t> position;
  for (size_t i = 0; i < order.size(); i++) position[order[i]] = i;
  for (const auto& [u, v] : g.edges) {
    if (position.at(u) >= position.at(v)) return false;
  }
  return true;
}

// Only one order fits when every neighbouring pair of it is an edge.
bool order_is_unique(const Graph& g, const std::vector<int32_t>& order) {
  for (size_t i = 0; i + 1 < order.size(); i++) {
    if (!g.has(order[i], order[i + 1])) return false;
  }
  return true;
}

// coreutils' tsort on the edges: its order, and whether it found a loop.
bool run_tsort(const Graph& g, std::vector<int32_t>* order, bool* loop) {
  char path[] = "/tmp/test_sort_tsort_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  std::string text;
  for (const auto& [u, v] : g.edges)
    text += "n" + std::to_string(u) + " n" + std::to_string(v) + "\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) {
    unlink(path);
    return false;
  }
  const std::string command = std::string("/usr/bin/tsort ") + path + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    unlink(path);
    return false;
  }
  char line[64];
  order->clear();
  while (fgets(line, sizeof line, pipe) != nullptr) order->push_back(atoi(line + 1));
  const int status = pclose(pipe);
  unlink(path);
  *loop = status != 0;
  return true;
}

std::vector<int32_t> topo_sorted(const Graph& g, const std::vector<int32_t>& elements,
                                 int* result) {
  std::vector<int32_t> values = elements;
  *result = sort_topological(values.data(), static_cast<int32_t>(values.size()), sizeof(int32_t),
                             graph_precedence, const_cast<Graph*>(&g));
  return values;
}

}  // namespace

TEST(Topological, PassesPlaceNodesInElementOrder) {
  // Within a pass a node freed by one placed earlier in the same pass is
  // placed at once; one freed by a later node waits for the next pass.
  struct Case {
    const char* name;
    Graph graph;
    std::vector<int32_t> elements;
    int result;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"unrelated", {3, {}}, {2, 0, 1}, 0, {2, 0, 1}},
      {"freed later in the pass", {4, {{0, 1}}}, {3, 0, 1, 2}, 0, {3, 0, 1, 2}},
      {"freed by a later node", {4, {{0, 1}}}, {3, 1, 0, 2}, 0, {3, 0, 2, 1}},
      {"chain backwards", {3, {{0, 1}, {1, 2}}}, {2, 1, 0}, 0, {0, 1, 2}},
      {"three-cycle", {3, {{0, 1}, {1, 2}, {2, 0}}}, {0, 1, 2}, 1, {0, 1, 2}},
      {"cycle behind a free node", {4, {{1, 2}, {2, 3}, {3, 1}}}, {0, 3, 2, 1}, 1, {0, 3, 2, 1}},
      {"one element", {1, {}}, {0}, 0, {0}},
      {"no elements", {0, {}}, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int result = -1;
    EXPECT_EQ(topo_sorted(c.graph, c.elements, &result), c.expected);
    EXPECT_EQ(result, c.result);
  }
}

TEST(Topological, AgreesWithCoreutilsTsort) {
  if (access("/usr/bin/tsort", X_OK) != 0) GTEST_SKIP() << "tsort is not installed";
  std::vector<Graph> graphs = {
      {5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},                          // chain: unique
      {4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},                          // diamond
      {6, {{5, 4}, {4, 3}, {3, 2}, {2, 1}, {1, 0}, {5, 0}, {4, 1}}},  // unique, extra edges
      {4, {{0, 1}, {1, 2}, {2, 3}, {3, 1}}},                          // loop
  };
  // Random acyclic graphs: edges only from a lower to a higher rank, the
  // ranks given shuffled labels; every node in at least one edge so that
  // tsort lists it. Every third graph keeps all neighbouring ranks linked,
  // which makes its order unique.
  std::mt19937 random(2024);
  for (int g = 0; g < 30; g++) {
    const int32_t n = 3 + static_cast<int32_t>(random() % 10);
    std::vector<int32_t> label(n);
    std::iota(label.begin(), label.end(), 0);
    std::shuffle(label.begin(), label.end(), random);
    Graph graph{n, {}};
    std::vector<bool> linked(n, false);
    for (int32_t u = 0; u < n; u++) {
      for (int32_t v = u + 1; v < n; v++) {
        if ((g % 3 == 0 && v == u + 1) || random() % 3 == 0) {
          graph.edges.push_back({label[u], label[v]});
          linked[u] = linked[v] = true;
        }
      }
    }
    for (int32_t u = 0; u < n; u++) {
      if (linked[u]) continue;
      graph.edges.push_back(u < n - 1 ? std::make_pair(label[u], label[n - 1])
                                      : std::make_pair(label[0], label[u]));
    }
    graphs.push_back(graph);
  }
  int unique_seen = 0;
  for (size_t gi = 0; gi < graphs.size(); gi++) {
    const Graph& g = graphs[gi];
    SCOPED_TRACE(gi);
    std::vector<int32_t> theirs;
    bool loop = false;
    ASSERT_TRUE(run_tsort(g, &theirs, &loop));
    std::vector<int32_t> elements(g.n);
    std::iota(elements.begin(), elements.end(), 0);
    int result = -1;
    const std::vector<int32_t> ours = topo_sorted(g, elements, &result);
    EXPECT_EQ(result, loop ? 1 : 0);
    if (loop) {
      EXPECT_EQ(ours, elements);
      continue;
    }
    EXPECT_TRUE(respects(g, ours));
    EXPECT_TRUE(respects(g, theirs));
    if (order_is_unique(g, ours)) {
      unique_seen++;
      EXPECT_EQ(ours, theirs);
    }
  }
  EXPECT_GT(unique_seen, 2);
}
