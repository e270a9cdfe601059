// Tests of the pointer arrays (release, delete, copy, free, resize, compact
// and deduplicate through caller functions) and the compare helpers.
#include "foundation/ptrarray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/tests/death_support.h"
#include "foundation/xarray.h"

using ::testing::HasSubstr;

namespace {

using Ptrs = std::vector<void*>;

// Objects larger than any clump, so that each is one counted heap block.
constexpr int32_t OBJECT_SIZE = 70000;

int32_t live_blocks() {
  int32_t blocks = 0;
  getmem_counters(&blocks, nullptr, nullptr, nullptr);
  return blocks;
}

void* new_object(int32_t tag) {
  auto* object = static_cast<int32_t*>(getmem(OBJECT_SIZE));
  *object = tag;
  return object;
}

int32_t tag_of(const void* object) { return *static_cast<const int32_t*>(object); }

void** ptr_xar(const Ptrs& elements) {
  void** x = nullptr;
  array_to_xar(elements.data(), static_cast<int32_t>(elements.size()), XAR_PTR_ELEM_SIZE, 4,
               &x);
  return x;
}

Ptrs contents(void** x) { return Ptrs(x, x + XAR_COUNT(&x)); }

// What the recording release and clean-up functions were handed.
struct Call {
  void* variable;
  void* value;
};
std::vector<Call> s_releases;
Ptrs s_cleanups;

int record_release(void* variable) {
  s_releases.push_back({variable, *static_cast<void**>(variable)});
  return 1;
}

int printing_release(void*) {
  printf("released\n");
  return 1;
}

void record_cleanup(void* object) { s_cleanups.push_back(object); }

int32_t s_allocate_argument = -1;
int32_t s_next_tag = 0;

void* allocate_object(intptr_t zero) {
  s_allocate_argument = static_cast<int32_t>(zero);
  return new_object(s_next_tag++);
}

void* copy_object(const void* object) { return new_object(tag_of(object) + 1000); }

int compare_tags(const void* a, const void* b) {
  const int32_t x = tag_of(a), y = tag_of(b);
  return (x > y) - (x < y);
}

class PtrArray : public ::testing::Test {
 protected:
  void SetUp() override {
    s_releases.clear();
    s_cleanups.clear();
  }
  void TearDown() override { set_rlsmem_keep_ptrs(0); }
};

}  // namespace

TEST_F(PtrArray, ReleaseEachHandsOverCopiesThenEmpties) {
  int a = 1, b = 2;
  void** x = ptr_xar({&a, nullptr, &b});
  xar_ptr_release_each(&x, record_release);
  ASSERT_EQ(s_releases.size(), 2u);
  EXPECT_EQ(s_releases[0].value, &a);
  EXPECT_EQ(s_releases[1].value, &b);
  // Never the cells themselves.
  for (const Call& c : s_releases) {
    EXPECT_FALSE(c.variable >= static_cast<void*>(x) && c.variable < static_cast<void*>(x + 3));
  }
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(XAR_COUNT(&x), 0);
  XAR_FREE(&x);

  // Keep-pointers mode keeps the count and the cells.
  set_rlsmem_keep_ptrs(1);
  x = ptr_xar({&a, nullptr, &b});
  xar_ptr_release_each(&x, record_release);
  EXPECT_EQ(contents(x), Ptrs({&a, nullptr, &b}));
  set_rlsmem_keep_ptrs(0);
  XAR_FREE(&x);

  void** none = nullptr;
  xar_ptr_release_each(&none, record_release);
  EXPECT_EQ(none, nullptr);
}

TEST_F(PtrArray, ClearMemAndFreeMemReleaseEveryObject) {
  const int32_t before = live_blocks();
  void** x = ptr_xar({new_object(1), nullptr, new_object(2), new_object(3)});
  void** y = ptr_xar({new_object(4), new_object(5)});
  EXPECT_EQ(live_blocks(), before + 5 + 2);  // the objects and, at most, the arrays
  xar_ptr_clear_mem(&x);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(XAR_COUNT(&x), 0);
  EXPECT_EQ(live_blocks(), before + 2 + 2);
  xar_ptr_free_mem(&y);
  EXPECT_EQ(y, nullptr);
  xar_ptr_free_mem(&x);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(live_blocks(), before);
  xar_ptr_free_mem(&x);  // NULL: nothing
}

TEST_F(PtrArray, ReleaseFreeUsesTheGivenFunction) {
  int a = 1;
  void** x = ptr_xar({nullptr, &a});
  xar_ptr_release_free(&x, record_release);
  EXPECT_EQ(x, nullptr);
  ASSERT_EQ(s_releases.size(), 1u);
  EXPECT_EQ(s_releases[0].value, &a);
}

TEST_F(PtrArray, DeleteReleasesTheRangeAndClosesIt) {
  int a = 1, b = 2, c = 3, d = 4;
  struct Case {
    int32_t index, n;
    Ptrs released, after;
  };
  const Case cases[] = {
      {1, 2, {&b}, {&a, &d}},  // the NULL at 2 is skipped
      {0, 4, {&a, &b, &d}, {}},
      {4, 0, {}, {&a, &b, nullptr, &d}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.index << ", " << t.n);
    s_releases.clear();
    void** x = ptr_xar({&a, &b, nullptr, &d});
    xar_ptr_delete_with(&x, t.index, t.n, record_release);
    Ptrs released;
    for (const Call& call : s_releases) released.push_back(call.value);
    EXPECT_EQ(released, t.released);
    EXPECT_EQ(contents(x), t.after);
    XAR_FREE(&x);
  }
  (void)c;

  const int32_t before = live_blocks();
  void** x = ptr_xar({new_object(1), new_object(2), new_object(3)});
  void* last = x[2];
  xar_ptr_delete_mem(&x, 0, 2);
  EXPECT_EQ(contents(x), Ptrs({last}));
  xar_ptr_free_mem(&x);
  EXPECT_EQ(live_blocks(), before);
}

TEST(PtrArrayDeathTest, DeleteOutsideTheArrayReleasesNothing) {
  // The release would print first: the report must be the first line.
  struct Case {
    int32_t index, n;
    const char* message;
  };
  static const Case cases[] = {
      {2, 3, "array_delete: range beyond the count \n"},
      {-1, 1, "array_delete: index outside the array \n"},
      {0, -1, "array_delete: negative number of elements \n"},
  };
  static int32_t which = 0;
  for (which = 0; which < 3; which++) {
    expect_fatal(cases[which].message, [] {
      int a = 1;
      void** x = ptr_xar({&a, &a, &a});
      xar_ptr_delete_with(&x, cases[which].index, cases[which].n, printing_release);
    });
  }
}

TEST_F(PtrArray, CopyWithCopiesEveryObject) {
  const int32_t before = live_blocks();
  void** x = ptr_xar({new_object(1), nullptr, new_object(2)});
  void** copy = xar_ptr_copy_with(x, copy_object);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(XAR_COUNT(&copy), 3);
  EXPECT_EQ(copy[1], nullptr);
  EXPECT_EQ(tag_of(copy[0]), 1001);
  EXPECT_EQ(tag_of(copy[2]), 1002);
  EXPECT_EQ(tag_of(x[0]), 1);  // the source keeps its own objects
  int32_t elem_size = 0, reloc = 0;
  XAR_PARAMS(&copy, &elem_size, &reloc, nullptr, nullptr);
  EXPECT_EQ(elem_size, XAR_PTR_ELEM_SIZE);
  EXPECT_EQ(reloc, 4);
  xar_ptr_free_mem(&copy);
  xar_ptr_free_mem(&x);
  EXPECT_EQ(live_blocks(), before);
  EXPECT_EQ(xar_ptr_copy_with(nullptr, copy_object), nullptr);
}

TEST_F(PtrArray, CopyObjectsDuplicatesTheBytes) {
  struct Pair {
    int32_t a, b;
  };
  Pair p = {1, 2}, q = {3, 4};
  void** x = ptr_xar({&p, &q});
  void** copy = xar_ptr_copy_objects(x, sizeof(Pair));
  ASSERT_EQ(XAR_COUNT(&copy), 2);
  for (int i = 0; i < 2; i++) {
    EXPECT_NE(copy[i], x[i]);
    EXPECT_EQ(memcmp(copy[i], x[i], sizeof(Pair)), 0);
  }
  xar_ptr_free_mem(&copy);
  XAR_FREE(&x);
}

TEST_F(PtrArray, FreeOffspringsAndFree) {
  int a = 1, b = 2;
  void** x = ptr_xar({&a, nullptr, &b});
  xar_ptr_free_offsprings(&x, record_cleanup);
  EXPECT_EQ(s_cleanups, Ptrs({&a, &b}));
  EXPECT_EQ(contents(x), Ptrs({&a, nullptr, &b}));  // the array is left alone
  xar_ptr_free(&x, nullptr);  // no clean-up: the elements are not touched
  EXPECT_EQ(x, nullptr);

  s_cleanups.clear();
  const int32_t before = live_blocks();
  void* first = new_object(1);
  void* second = new_object(2);
  x = ptr_xar({first, nullptr, second});
  xar_ptr_free(&x, record_cleanup);
  EXPECT_EQ(x, nullptr);
  EXPECT_EQ(s_cleanups, Ptrs({first, second}));
  EXPECT_EQ(live_blocks(), before);
}

TEST_F(PtrArray, NullHandleAddressesAreReported) {
  struct Case {
    const char* name;
    void (*run)();
  };
  const Case cases[] = {
      {"xar_ptr_free_offsprings", [] { xar_ptr_free_offsprings(nullptr, record_cleanup); }},
      {"xar_ptr_free", [] { xar_ptr_free(nullptr, record_cleanup); }},
      {"xar_ptr_alloc_or_resize",
       [] { xar_ptr_alloc_or_resize(nullptr, 3, 4, allocate_object, record_cleanup); }},
  };
  zel_set_error_print(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    c.run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr(std::string("FATAL ERROR in ") + c.name + " "));
    EXPECT_THAT(err, HasSubstr("bad parameter: p_xar"));
  }
  zel_set_error_print(0);
  EXPECT_TRUE(s_cleanups.empty());
}

TEST_F(PtrArray, AllocOrResizeReleasesOnlyTheDroppedElements) {
  const int32_t before = live_blocks();
  void** x = nullptr;
  s_next_tag = 10;
  xar_ptr_alloc_or_resize(&x, 3, 5, allocate_object, record_cleanup);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(s_allocate_argument, 0);
  ASSERT_EQ(XAR_COUNT(&x), 3);
  int32_t elem_size = 0, reloc = 0;
  XAR_PARAMS(&x, &elem_size, &reloc, nullptr, nullptr);
  EXPECT_EQ(elem_size, XAR_PTR_ELEM_SIZE);
  EXPECT_EQ(reloc, 5);
  for (int32_t i = 0; i < 3; i++) EXPECT_EQ(tag_of(x[i]), 10 + i);
  EXPECT_TRUE(s_cleanups.empty());

  // Shrinking cleans up and releases the dropped ones; the kept ones stay
  // in use, untouched.
  void* kept = x[0];
  const Ptrs dropped = {x[1], x[2]};
  xar_ptr_alloc_or_resize(&x, 1, 5, allocate_object, record_cleanup);
  EXPECT_EQ(s_cleanups, dropped);
  EXPECT_EQ(contents(x), Ptrs({kept}));
  EXPECT_EQ(tag_of(kept), 10);
  EXPECT_EQ(live_blocks(), before + 2);  // the array and the kept object

  // Growing without an allocate function adds NULL elements.
  s_cleanups.clear();
  xar_ptr_alloc_or_resize(&x, 3, 5, nullptr, record_cleanup);
  EXPECT_EQ(contents(x), Ptrs({kept, nullptr, nullptr}));
  EXPECT_TRUE(s_cleanups.empty());
  // Dropping NULL elements calls nothing; no clean-up function still releases.
  xar_ptr_alloc_or_resize(&x, 2, 5, nullptr, record_cleanup);
  EXPECT_TRUE(s_cleanups.empty());
  xar_ptr_alloc_or_resize(&x, 0, 5, nullptr, nullptr);
  EXPECT_EQ(XAR_COUNT(&x), 0);
  XAR_FREE(&x);
  EXPECT_EQ(live_blocks(), before);
}

TEST_F(PtrArray, FreeAndNullWith) {
  void* none = nullptr;
  free_and_null_with(&none, record_cleanup);
  EXPECT_TRUE(s_cleanups.empty());
  const int32_t before = live_blocks();
  void* object = new_object(1);
  void* variable = object;
  free_and_null_with(&variable, record_cleanup);
  EXPECT_EQ(variable, nullptr);
  EXPECT_EQ(s_cleanups, Ptrs({object}));
  variable = new_object(2);
  free_and_null_with(&variable, nullptr);
  EXPECT_EQ(variable, nullptr);
  EXPECT_EQ(live_blocks(), before);
}

TEST_F(PtrArray, CompactRemovesNullsInOrder) {
  int a = 1, b = 2, c = 3;
  struct Case {
    Ptrs in, out;
  };
  const Case cases[] = {
      {{&a, nullptr, &b, nullptr}, {&a, &b}},
      {{&a, &b, &c}, {&a, &b, &c}},
      {{nullptr, nullptr}, {}},
      {{nullptr, &c, nullptr, &a, &b}, {&c, &a, &b}},
      {{}, {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.in.size());
    void** x = ptr_xar(t.in);
    EXPECT_EQ(xar_ptr_compact(&x), static_cast<int32_t>(t.out.size()));
    EXPECT_EQ(contents(x), t.out);
    XAR_FREE(&x);
  }
}

TEST_F(PtrArray, SortUniqueKeepsOneOfEachValue) {
  int32_t objects[] = {2, 1, 2, 3, 3, 3, 1};  // tags, compared by value
  void* A = &objects[1];
  void* B = &objects[0];
  struct Case {
    Ptrs in;
    std::vector<int32_t> tags;
  };
  const Case cases[] = {
      {{B, A, B}, {1, 2}},
      {{A}, {1}},
      {{}, {}},
      {{&objects[0], &objects[1], &objects[2], &objects[3], &objects[4], &objects[5],
        &objects[6]},
       {1, 2, 3}},
      {{&objects[3], &objects[1]}, {1, 3}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.in.size());
    void** x = ptr_xar(t.in);
    EXPECT_EQ(xar_ptr_sort_unique(&x, compare_tags), static_cast<int32_t>(t.tags.size()));
    std::vector<int32_t> tags;
    for (void* p : contents(x)) tags.push_back(tag_of(p));
    EXPECT_EQ(tags, t.tags);
    XAR_FREE(&x);
  }
  // [B, A, B] leaves exactly the pointers A and B.
  void** x = ptr_xar({B, A, B});
  xar_ptr_sort_unique(&x, compare_tags);
  EXPECT_EQ(contents(x), Ptrs({A, B}));
  XAR_FREE(&x);
}

// ---- Compare helpers ----

TEST(CompareHelpers, CompareIntsNeverOverflows) {
  struct Case {
    int32_t a, b;
    int sign;
  };
  const Case cases[] = {
      {1, 2, -1}, {2, 1, 1}, {5, 5, 0},
      {INT32_MIN, INT32_MAX, -1}, {INT32_MAX, INT32_MIN, 1}, {INT32_MIN, 1, -1},
      {INT32_MAX, -1, 1}, {INT32_MIN, INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    const int r = compare_ints(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
}

TEST(CompareHelpers, BsearchDoublesWithTolerance) {
  const double values[] = {1.0, 2.0, 3.0};
  struct Case {
    double key, tolerance;
    int found;
    int32_t index;
  };
  const Case cases[] = {
      {2.0, 0, 1, 1},
      {2.0 + 5e-10, 0, 1, 1},  // closer than 1e-9 counts even with tolerance 0
      {2.0 - 5e-10, 1e-12, 1, 1},
      {2.0 + 2e-9, 0, 0, 2},
      {2.05, 0.1, 1, 1},
      {2.95, 0.1, 1, 2},
      {0.5, 0, 0, 0},
      {3.5, 0.1, 0, 3},
      {1.5, 0.6, 1, 1},  // within reach of 1 and 2: the middle is met first
      {1.5, 0.5, 0, 1},  // exactly the tolerance apart: not equal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " tol " << c.tolerance);
    int32_t index = -7;
    EXPECT_EQ(bsearch_doubles_tol(values, 3, c.key, c.tolerance, &index), c.found);
    EXPECT_EQ(index, c.index);
  }
  int32_t index = -7;
  EXPECT_EQ(bsearch_doubles_tol(values, 0, 1.0, 0, &index), 0);
  EXPECT_EQ(index, 0);

  // The compare uses the last search's tolerance.
  bsearch_doubles_tol(values, 3, 1.0, 0.5, &index);
  const double a = 1.0, near = 1.4, far = 1.6;
  EXPECT_EQ(compare_doubles_tol(&a, &near), 0);
  EXPECT_EQ(compare_doubles_tol(&a, &far), -1);
  EXPECT_EQ(compare_doubles_tol(&far, &a), 1);
  bsearch_doubles_tol(values, 3, 1.0, 0, &index);
  EXPECT_EQ(compare_doubles_tol(&a, &near), -1);
}

TEST(CompareHelpers, CompareDoubles1e9) {
  struct Case {
    double a, b;
    int result;
  };
  const Case cases[] = {
      {1.0, 1.0, 0}, {1.0, 1.0 + 5e-10, 0}, {1.0 + 5e-10, 1.0, 0},
      {1.0, 1.000001, -1}, {2.0, 1.0, 1}, {-1.0, -2.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    EXPECT_EQ(compare_doubles_1e9(c.a, c.b), c.result);
  }
}
