// Tests of the pointer quicksort: results against std::sort, the stable
// insertion sort of small ranges, and the pivot rule.
#include "foundation/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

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
