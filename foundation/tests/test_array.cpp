// Tests of the counted-array primitives (opening and closing gaps, and the
// checks that end the program before anything is moved), the binary
// searches, integer sets and xarrays, and the dispatch tables.
#include "foundation/array.h"
#include "foundation/tests/death_support.h"
#include "foundation/xarray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using ::testing::ExitedWithCode;
using ::testing::StartsWith;
using Ints = std::vector<int32_t>;

namespace {

// A block with room for growth; the count covers the first `count` values.
struct Block {
  int32_t values[12] = {1, 2, 3, 4, 5};
  int32_t count = 5;
  std::vector<int32_t> used() const { return std::vector<int32_t>(values, values + count); }
};

// An integer xarray holding the values (NULL for none when `null_if_empty`).
int32_t* intxar(const Ints& values, bool null_if_empty = false) {
  if (values.empty() && null_if_empty) return nullptr;
  int32_t* x = nullptr;
  array_to_xar(values.data(), static_cast<int32_t>(values.size()), 4, 2, &x);
  return x;
}

Ints contents(const int32_t* x) { return Ints(x, x + XAR_COUNT(&x)); }

int key_compare(const void* key, const void* element) {
  return int_compare(*static_cast<const int32_t*>(key), *static_cast<const int32_t*>(element));
}

}  // namespace

TEST(Array, InsertOpensRoomAndFillsIt) {
  const int32_t source[] = {8, 9, 10};
  struct Case {
    int32_t index, n;
    const int32_t* source;
    std::vector<int32_t> result;
  };
  const Case cases[] = {
      {0, 2, source, {8, 9, 1, 2, 3, 4, 5}},
      {2, 3, source, {1, 2, 8, 9, 10, 3, 4, 5}},
      {5, 1, source, {1, 2, 3, 4, 5, 8}},
      {1, 2, nullptr, {1, 0, 0, 2, 3, 4, 5}},
      {3, 0, source, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Block b;
    b.values[7] = 77;  // room holding old bytes: a NULL source must zero it
    void* at = array_insert(b.values, 4, &b.count, c.index, c.n, c.source);
    EXPECT_EQ(at, &b.values[c.index]);
    EXPECT_EQ(b.used(), c.result);
  }
}

TEST(Array, InsertFromElementsBeforeTheIndex) {
  struct Case {
    int32_t from, index, n;
    std::vector<int32_t> result;
  };
  const Case cases[] = {
      {0, 3, 2, {1, 2, 3, 1, 2, 4, 5}},
      // The source runs into the room: its tail is read where it was.
      {2, 3, 2, {1, 2, 3, 3, 4, 4, 5}},
      {0, 2, 4, {1, 2, 1, 2, 3, 4, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    Block b;
    array_insert(b.values, 4, &b.count, c.index, c.n, &b.values[c.from]);
    EXPECT_EQ(b.used(), c.result);
  }
}

TEST(Array, DeleteIntoElementsBeforeTheIndex) {
  // The copy target overlaps the elements copied out; the closing move then
  // overwrites the part of it inside the array.
  Block b;
  array_delete(b.values, 4, &b.count, 2, 2, &b.values[1]);
  EXPECT_EQ(b.used(), std::vector<int32_t>({1, 3, 5}));
}

TEST(Array, DeleteClosesTheGapAndCopiesOut) {
  struct Case {
    int32_t index, n;
    bool copy;
    std::vector<int32_t> result, copied;
  };
  const Case cases[] = {
      {0, 2, true, {3, 4, 5}, {1, 2}},
      {1, 3, true, {1, 5}, {2, 3, 4}},
      {3, 2, false, {1, 2, 3}, {}},
      {0, 5, true, {}, {1, 2, 3, 4, 5}},
      {2, 0, true, {1, 2, 3, 4, 5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Block b;
    int32_t target[5] = {};
    void* at = array_delete(b.values, 4, &b.count, c.index, c.n, c.copy ? target : nullptr);
    EXPECT_EQ(at, &b.values[c.index]);
    EXPECT_EQ(b.used(), c.result);
    EXPECT_EQ(std::vector<int32_t>(target, target + c.copied.size()), c.copied);
  }
}

TEST(Array, DeleteAtTheEndOfNothingChangesNothing) {
  Block b;
  EXPECT_EQ(array_delete(b.values, 4, &b.count, 5, 0, nullptr), &b.values[5]);
  EXPECT_EQ(b.used(), std::vector<int32_t>({1, 2, 3, 4, 5}));
}

TEST(ArrayDeathTest, BadRequestsEndTheProgramWithOneLine) {
  struct Case {
    const char* message;
    void (*run)();
  };
  const Case cases[] = {
      {"array_insert: negative count \n",
       [] {
         Block b;
         b.count = -1;
         array_insert(b.values, 4, &b.count, 0, 1, nullptr);
       }},
      {"array_insert: index outside the array \n",
       [] {
         Block b;
         array_insert(b.values, 4, &b.count, 6, 1, nullptr);
       }},
      {"array_insert: index outside the array \n",
       [] {
         Block b;
         array_insert(b.values, 4, &b.count, -1, 1, nullptr);
       }},
      {"array_insert: negative number of elements \n",
       [] {
         Block b;
         array_insert(b.values, 4, &b.count, 0, -1, nullptr);
       }},
      {"array_insert: source inside the elements that move \n",
       [] {
         Block b;
         array_insert(b.values, 4, &b.count, 1, 2, &b.values[3]);
       }},
      {"array_insert: source inside the elements that move \n",
       [] {  // the room at the end of the grown array
         Block b;
         array_insert(b.values, 4, &b.count, 1, 2, &b.values[6]);
       }},
      {"array_delete: negative count \n",
       [] {
         Block b;
         b.count = -1;
         array_delete(b.values, 4, &b.count, 0, 0, nullptr);
       }},
      {"array_delete: index outside the array \n",
       [] {
         Block b;
         array_delete(b.values, 4, &b.count, 6, 0, nullptr);
       }},
      {"array_delete: negative number of elements \n",
       [] {
         Block b;
         array_delete(b.values, 4, &b.count, 0, -2, nullptr);
       }},
      {"array_delete: range beyond the count \n",
       [] {
         Block b;
         array_delete(b.values, 4, &b.count, 3, 3, nullptr);
       }},
      {"array_delete: target inside the elements that move \n",
       [] {
         Block b;
         array_delete(b.values, 4, &b.count, 1, 1, &b.values[4]);
       }},
  };
  for (const Case& c : cases) expect_fatal(c.message, c.run);
}

// ---- Binary searches ----

namespace {

int32_t s_compares = 0;

int counted_compare(const void* key, const void* element) {
  s_compares++;
  return key_compare(key, element);
}

int user_compare(void* user_data, const void* element) {
  return key_compare(user_data, element);
}

}  // namespace

TEST(Bsearch, InsertionIndexesOverEveryForm) {
  int32_t values[] = {10, 20, 30};
  void* pointers[] = {&values[0], &values[1], &values[2]};
  struct Case {
    int32_t key;
    int found;
    int32_t index;
  };
  const Case cases[] = {
      {5, 0, 0},  {10, 1, 0}, {15, 0, 1}, {20, 1, 1},
      {25, 0, 2}, {30, 1, 2}, {35, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    int32_t index = -7;
    EXPECT_EQ(bsearch_ptrs(3, key_compare, &c.key, pointers, &index), c.found);
    EXPECT_EQ(index, c.index);
    index = -7;
    EXPECT_EQ(bsearch_elems(3, key_compare, 4, &c.key, values, &index), c.found);
    EXPECT_EQ(index, c.index);
    const int32_t found_index = c.found ? c.index : -1;
    EXPECT_EQ(bsearch_ptrs_index(3, key_compare, &c.key, pointers), found_index);
    EXPECT_EQ(bsearch_elems_index(3, key_compare, 4, &c.key, values), found_index);
    int32_t key = c.key;
    EXPECT_EQ(bsearch_user(3, user_compare, &key, values, 4), found_index);
    EXPECT_EQ(intarray_bsearch(3, values, c.key), found_index);
    // A NULL out index is allowed.
    EXPECT_EQ(bsearch_ptrs(3, key_compare, &c.key, pointers, nullptr), c.found);
  }
}

TEST(Bsearch, EmptyOrNegativeCountComparesNothing) {
  for (int32_t count : {0, -1, -5}) {
    SCOPED_TRACE(count);
    const int32_t key = 1;
    int32_t index = -7;
    s_compares = 0;
    EXPECT_EQ(bsearch_elems(count, counted_compare, 4, &key, nullptr, &index), 0);
    EXPECT_EQ(index, 0);
    index = -7;
    EXPECT_EQ(bsearch_ptrs(count, counted_compare, &key, nullptr, &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(bsearch_elems_index(count, counted_compare, 4, &key, nullptr), -1);
    EXPECT_EQ(bsearch_ptrs_index(count, counted_compare, &key, nullptr), -1);
    EXPECT_EQ(s_compares, 0);
    EXPECT_EQ(intarray_bsearch(count, nullptr, 1), -1);
  }
}

TEST(Bsearch, EqualElementsGiveTheFirstOneMet) {
  // The first middle is index 2 of 5, then the halving goes on from it.
  const int32_t values[] = {1, 2, 2, 2, 3};
  const int32_t two = 2;
  EXPECT_EQ(bsearch_elems_index(5, key_compare, 4, &two, values), 2);
  // Middles 3 then 5: the run of 1s is met at its end, the run of 2s at its
  // second element.
  const int32_t runs[] = {1, 1, 1, 1, 2, 2, 3, 4};
  for (const int32_t key : {1, 2}) {
    const int32_t expected = key == 1 ? 3 : 5;
    EXPECT_EQ(bsearch_elems_index(8, key_compare, 4, &key, runs), expected);
    EXPECT_EQ(intarray_bsearch(8, runs, key), expected);
  }
}

TEST(Bsearch, WideElementsAndLongArrays) {
  // 16-byte elements keyed by their first word; every key and every gap.
  struct Wide {
    int32_t key, a, b, c;
  };
  std::vector<Wide> wide;
  for (int32_t i = 0; i < 101; i++) wide.push_back({i * 2, 0, 0, 0});
  for (int32_t key = -1; key <= 202; key++) {
    int32_t index = -7;
    const int found = bsearch_elems(101, key_compare, 16, &key, wide.data(), &index);
    ASSERT_EQ(found, key >= 0 && key <= 200 && key % 2 == 0) << key;
    ASSERT_EQ(index, key < 0 ? 0 : (key + 1) / 2) << key;
  }
}

// ---- Integer sets ----

TEST(IntList, AddRemoveAndHas) {
  int32_t* list = nullptr;
  EXPECT_EQ(intlist_has(list, 7), 0);
  EXPECT_EQ(intlist_remove(&list, 7), 0);
  EXPECT_EQ(list, nullptr);
  // The first add creates the list: count 0, element size 4, reloc count 2.
  EXPECT_EQ(intlist_add(&list, 7), 0);
  ASSERT_NE(list, nullptr);
  int32_t elem_size = 0, reloc = 0;
  XAR_PARAMS(&list, &elem_size, &reloc, nullptr, nullptr);
  EXPECT_EQ(elem_size, 4);
  EXPECT_EQ(reloc, 2);
  EXPECT_EQ(contents(list), Ints({7}));
  EXPECT_EQ(intlist_add(&list, 7), 1);
  EXPECT_EQ(contents(list), Ints({7}));

  struct Step {
    char op;  // '+' add, '-' remove
    int32_t value;
    int result;
    Ints after;
  };
  const Step steps[] = {
      {'+', 3, 0, {3, 7}},          {'+', 9, 0, {3, 7, 9}},
      {'+', -4, 0, {-4, 3, 7, 9}},  {'+', 5, 0, {-4, 3, 5, 7, 9}},
      {'+', 5, 1, {-4, 3, 5, 7, 9}}, {'-', 6, 0, {-4, 3, 5, 7, 9}},
      {'-', -4, 1, {3, 5, 7, 9}},   {'-', 9, 1, {3, 5, 7}},
      {'-', 5, 1, {3, 7}},          {'+', INT32_MIN, 0, {INT32_MIN, 3, 7}},
      {'+', INT32_MAX, 0, {INT32_MIN, 3, 7, INT32_MAX}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(1, s.op) + std::to_string(s.value));
    EXPECT_EQ(s.op == '+' ? intlist_add(&list, s.value) : intlist_remove(&list, s.value),
              s.result);
    EXPECT_EQ(contents(list), s.after);
    for (int32_t v : s.after) EXPECT_EQ(intlist_has(list, v), 1);
    EXPECT_EQ(intlist_has(list, 6), 0);
  }
  XAR_FREE(&list);
}

TEST(IntList, Intersect) {
  struct Case {
    Ints a, b, result;
  };
  const Case cases[] = {
      {{1, 3, 5}, {3, 4, 5}, {3, 5}},
      {{1, 2, 3}, {4, 5}, {}},
      {{}, {1, 2}, {}},
      {{-5, 0, 8, 9}, {-5, 9}, {-5, 9}},
      {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " & " + testing::PrintToString(c.b));
    int32_t* a = intxar(c.a, true);
    int32_t* b = intxar(c.b, true);
    // Created when NULL, resized when present (here larger than the result).
    int32_t* created = nullptr;
    intlist_intersect(a, b, &created);
    EXPECT_EQ(contents(created), c.result);
    int32_t* resized = intxar({7, 7, 7, 7, 7});
    intlist_intersect(a, b, &resized);
    EXPECT_EQ(contents(resized), c.result);
    XAR_FREE(&created);
    XAR_FREE(&resized);
    XAR_FREE(&a);
    XAR_FREE(&b);
  }
}

TEST(IntList, IntersectIntoAnInput) {
  int32_t* a = intxar({1, 2, 4, 6});
  int32_t* b = intxar({2, 3, 6});
  intlist_intersect(a, b, &a);
  EXPECT_EQ(contents(a), Ints({2, 6}));
  XAR_FREE(&a);
  XAR_FREE(&b);
}

TEST(IntList, SubtractAndItsTwoResults) {
  struct Case {
    Ints a, b, after;
    int32_t result;  // new count of a, or b's count when b runs out first
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 5}, {2, 4}, {1, 3, 5}, 2},  // b ran out: its count
      {{1, 2, 3}, {2, 3, 9}, {1}, 1},           // a ran out: a's new count
      {{1, 2}, {1, 2}, {}, 0},                  // both together: a's count
      {{1, 3}, {}, {1, 3}, 0},                  // nothing of b examined
      {{}, {1, 2}, {}, 0},
      {{5, 6, 7}, {1, 2, 3}, {5, 6, 7}, 3},     // b ran out, nothing removed
      {{1, 2, 3}, {7, 8}, {1, 2, 3}, 3},        // a ran out, nothing removed
      {{-3, 0, 4, 8, 12}, {-3, 1, 8, 20}, {0, 4, 12}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " - " + testing::PrintToString(c.b));
    int32_t* a = intxar(c.a, true);
    int32_t* b = intxar(c.b, true);
    EXPECT_EQ(intlist_subtract(&a, b), c.result);
    EXPECT_EQ(a == nullptr ? Ints() : contents(a), c.after);
    XAR_FREE(&a);
    XAR_FREE(&b);
  }
}

TEST(IntList, Normalize) {
  struct Case {
    Ints in, out;
  };
  const Case cases[] = {
      {{3, -1, 3, -5, -1}, {-5, 3}},
      {{-1}, {}},
      {{-1, -1, 5}, {5}},
      {{-3, -1, -1}, {-3}},
      {{9, 8, 7, 8, 9}, {7, 8, 9}},
      {{4}, {4}},
      {{}, {}},
      {{-2, -2, -1, 0, 0}, {-2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    int32_t* x = intxar(c.in);
    EXPECT_EQ(intlist_normalize(&x), static_cast<int32_t>(c.out.size()));
    EXPECT_EQ(contents(x), c.out);
    XAR_FREE(&x);
  }
  int32_t* none = nullptr;
  EXPECT_EQ(intlist_normalize(&none), 0);
  EXPECT_EQ(intlist_normalize(nullptr), 0);
}

TEST(IntArray, ShellSortAndXarraySort) {
  const Ints inputs[] = {
      {}, {1}, {2, 1}, {5, 4, 3, 2, 1}, {3, -1, 3, -5, -1},
      {INT32_MAX, INT32_MIN, 0, -1, 1}, {7, 7, 7}, {10, 1, 9, 2, 8, 3, 7, 4, 6, 5, 0},
  };
  for (const Ints& in : inputs) {
    SCOPED_TRACE(testing::PrintToString(in));
    Ints sorted = in;
    std::sort(sorted.begin(), sorted.end());
    Ints plain = in;
    shell_sort_ints(plain.data(), static_cast<int32_t>(plain.size()));
    EXPECT_EQ(plain, sorted);
    int32_t* x = intxar(in);
    intxar_sort(x);
    EXPECT_EQ(contents(x), sorted);
    XAR_FREE(&x);
  }
  intxar_sort(nullptr);  // a NULL xarray is empty
}

TEST(IntArray, FindHasFillAndContainsAll) {
  int32_t* x = intxar({4, 8, 4, 15});
  struct Case {
    int32_t value, index;
  };
  for (const Case& c : {Case{4, 0}, Case{8, 1}, Case{15, 3}, Case{16, -1}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(intxar_find(c.value, x), c.index);
    EXPECT_EQ(intxar_has(c.value, x), c.index >= 0);
    EXPECT_EQ(intarray_find(x, c.value, 4), c.index);
    EXPECT_EQ(intarray_has(x, c.value, 4), c.index >= 0);
  }
  EXPECT_EQ(intarray_find(x, 15, 3), -1);  // only the first count elements
  EXPECT_EQ(intxar_find(4, nullptr), -1);

  struct Contains {
    Ints a, b;
    int result;
  };
  const Contains contains[] = {
      {{4, 8}, {8, 4, 15}, 1},
      {{4, 9}, {8, 4, 15}, 0},
      {{}, {}, 1},
      {{1, 1, 1}, {1, 2}, 0},  // b must be at least as long as a
      {{1, 1}, {1, 2}, 1},
  };
  for (const Contains& c : contains) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " in " + testing::PrintToString(c.b));
    int32_t* a = intxar(c.a, true);
    int32_t* b = intxar(c.b, true);
    EXPECT_EQ(intxar_contains_all(a, b), c.result);
    XAR_FREE(&a);
    XAR_FREE(&b);
  }

  EXPECT_EQ(intxar_fill(x, -3), 4);
  EXPECT_EQ(contents(x), Ints({-3, -3, -3, -3}));
  EXPECT_EQ(intxar_fill(nullptr, 1), 0);
  XAR_FREE(&x);
}

TEST(IntArray, CompareXarrays) {
  struct Case {
    Ints a, b;
    int32_t result;
  };
  const Case cases[] = {
      {{1, 2}, {1, 2, 3}, 1},  // count b - count a
      {{1, 2, 3, 4}, {9}, -3},
      {{1, 5, 9}, {1, 2, 9}, -3},  // b[i] - a[i]
      {{1, 5}, {1, 7}, 2},
      {{1, 5}, {1, 5}, 0},
      {{}, {}, 0},
      // Far apart: the difference saturates, keeping its sign.
      {{INT32_MIN}, {INT32_MAX}, INT32_MAX},
      {{INT32_MAX}, {INT32_MIN}, INT32_MIN},
      {{INT32_MAX}, {-1}, INT32_MIN},
      {{-1}, {INT32_MAX}, INT32_MAX},
      {{INT32_MAX}, {0}, -INT32_MAX},  // still representable: exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
    int32_t* a = intxar(c.a, true);
    int32_t* b = intxar(c.b, true);
    EXPECT_EQ(intxar_compare(a, b), c.result);
    XAR_FREE(&a);
    XAR_FREE(&b);
  }
}

TEST(IntArray, IsPrefix) {
  const int32_t b[] = {1, 2, 3};
  const int32_t a_ok[] = {1, 2};
  const int32_t a_bad[] = {1, 3};
  struct Case {
    const int32_t* a;
    int32_t count_a, count_b;
    int result;
  };
  const Case cases[] = {
      {a_ok, 2, 3, 1}, {a_ok, 0, 3, 1}, {a_bad, 2, 3, 0},
      {b, 3, 3, 0},  // equal arrays: not a proper prefix
      {a_ok, 2, 2, 0}, {a_ok, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count_a << "/" << c.count_b);
    EXPECT_EQ(intarray_is_prefix(c.a, c.count_a, b, c.count_b), c.result);
  }
}

TEST(IntArray, IntCompares) {
  struct Case {
    int32_t a, b;
    int result;
  };
  const Case cases[] = {
      {1, 1, 0},          {2, 1, 1},          {1, 2, -1},
      {INT32_MAX, INT32_MIN, 1}, {INT32_MIN, INT32_MAX, -1}, {INT32_MIN, INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(int_compare(c.a, c.b), c.result);
    EXPECT_EQ(int_compare_ptr(&c.a, &c.b), c.result);
  }
}

// ---- Dispatch tables and callback records ----

namespace {

intptr_t one() { return 1; }
intptr_t two() { return 2; }

intptr_t sum_words(void* user_data, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  return *static_cast<intptr_t*>(user_data) + a + 2 * b + 3 * c + 4 * d + 5 * e;
}

}  // namespace

TEST(Dispatch, FindSkipsDisabledPairsAndStopsAtTheEnd) {
  const DispatchPair table[] = {
      {10, one}, {20, dispatch_noop}, {30, two}, {10, two}, {0, nullptr}, {40, one},
  };
  struct Case {
    int32_t key;
    ZelDispatchFunc result;
  };
  const Case cases[] = {
      {10, one},      // the first pair with the key
      {20, nullptr},  // present but disabled
      {30, two},
      {40, nullptr},  // behind the terminating pair
      {0, nullptr},   // the terminator's key is not a pair
      {99, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(dispatch_table_find(table, c.key), c.result);
  }
  EXPECT_EQ(dispatch_table_find(nullptr, 10), nullptr);
  EXPECT_EQ(dispatch_noop(), 0);
}

TEST(Dispatch, CopyHoldsThePairsAndTheTerminator) {
  const DispatchPair table[] = {{1, one}, {2, two}, {3, nullptr}, {4, one}};
  DispatchPair* copy = dispatch_table_copy(table);
  ASSERT_NE(copy, nullptr);
  int32_t elem_size = 0, count = 0;
  XAR_PARAMS(&copy, &elem_size, nullptr, &count, nullptr);
  EXPECT_EQ(elem_size, static_cast<int32_t>(sizeof(DispatchPair)));
  ASSERT_EQ(count, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(copy[i].key, table[i].key);
    EXPECT_EQ(copy[i].function, table[i].function);
  }
  EXPECT_EQ(dispatch_table_find(copy, 2), two);
  XAR_FREE(&copy);

  const DispatchPair empty[] = {{0, nullptr}};
  copy = dispatch_table_copy(empty);
  EXPECT_EQ(XAR_COUNT(&copy), 1);
  XAR_FREE(&copy);
  EXPECT_EQ(dispatch_table_copy(nullptr), nullptr);
}

TEST(Dispatch, CallbackRecordPassesUserDataAndWords) {
  intptr_t base = 1000;
  CallbackRecord record = {sum_words, &base, {1, 2, 3, 4, 5}};
  EXPECT_EQ(callback_record_call(&record), 1000 + 1 + 4 + 9 + 16 + 25);
  record.function = nullptr;
  EXPECT_EQ(callback_record_call(&record), 0);
  EXPECT_EQ(callback_record_call(nullptr), 0);
}
