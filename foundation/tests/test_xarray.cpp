// Tests of the expandable arrays: growth and capacities, relocation count,
// the fatal checks, shrinking, insertion and removal, combining, copying,
// and sources that lie inside the array being grown.
#include "foundation/xarray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/memdebug.h"
#include "platform/base.h"
#include "foundation/tests/death_support.h"

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Builds the array one append at a time from an empty one, so longer lists have already relocated
// by the time the caller gets them. The append takes the address of the local pointer because a
// move replaces it; the value returned is the final block, which the caller must free.
int32_t* int_array(std::initializer_list<int32_t> values, int32_t reloc = 4) {
  auto* a = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), reloc));
  for (int32_t v : values) XAR_APPEND(&a, 1, &v);
  return a;
}

// An array whose trailer magic is gone.
int32_t* broken_array() {
  // Clearing the trailer magic makes later checked operations refuse the array, XAR_FREE included.
  // The result therefore suits only runs that are expected to end the process, unless the caller
  // puts the magic back first.
  int32_t* a = int_array({1});
  xar_trailer(a)->magic = 0;
  return a;
}

// Copies the elements out so that a whole array can be compared in one expectation. The count is
// read through the checked macro, so a damaged array stops here; an empty array gives an empty
// vector.
std::vector<int32_t> contents(int32_t* a) {
  return std::vector<int32_t>(a, a + XAR_COUNT(&a));
}

// For a heap array this field doubles as a relocation counter: a new array has -1 and each move
// subtracts one, so -3 means two moves.
int16_t zone_of(void* a) { return xar_trailer(a)->zone; }

// The capacity after each relocation while one element at a time is appended.
std::vector<int32_t> capacities_while_appending(int32_t elem_size, int32_t reloc,
                                                int relocations) {
  // The array is held as char* because the element size is known only at run time. Counts passed
  // to the macros are still in elements, so appending 1 reads elem_size bytes from the buffer.
  char* a = static_cast<char*>(xar_alloc(0, elem_size, reloc));
  std::vector<int32_t> seen;
  std::vector<char> element(elem_size, 7);
  int32_t capacity = xar_capacity(a);
  // A relocation is recognised by a changed capacity, so appends that fit in the present block add
  // nothing to the list. The loop ends only after the requested number of changes, however many
  // appends that takes.
  while (static_cast<int>(seen.size()) < relocations) {
    XAR_APPEND(&a, 1, element.data());
    if (xar_capacity(a) != capacity) {
      capacity = xar_capacity(a);
      seen.push_back(capacity);
    }
  }
  XAR_FREE(&a);
  return seen;
}

}  // namespace

// ---- Allocation and growth ----

TEST(Xarray, CapacitiesGrowWithTheRelocationCount) {
  // Each row gives the request, the capacity of the still empty array, the reloc count the header
  // really keeps, and the capacities after successive moves. The steps widen as moves add up: 2 to
  // 12 adds 10, 12 to 26 adds 14, 26 to 42 adds 16. Any change to the growth rule must reproduce
  // these lists exactly.
  struct Case {
    int32_t elem_size, reloc, first_capacity, reloc_kept;
    std::vector<int32_t> capacities;
  };
  const Case cases[] = {
      {4, 10, 2, 10, {12, 26, 42, 62, 86, 112, 142, 178, 218}},
      // An empty array of small elements asked with reloc 1 takes 2.
      {8, 1, 1, 2, {3, 5, 8, 12, 16, 21, 27, 34, 42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elem_size);
    void* a = xar_alloc(0, c.elem_size, c.reloc);
    // The count starts at -1 so that the 0 expected below can only come from the call itself.
    int32_t elem_size = 0, reloc = 0, count = -1, largest = 0;
    XAR_PARAMS(&a, &elem_size, &reloc, &count, &largest);
    EXPECT_EQ(elem_size, c.elem_size);
    EXPECT_EQ(reloc, c.reloc_kept);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(largest, XAR_MAX_BYTES / c.elem_size);
    EXPECT_EQ(xar_capacity(a), c.first_capacity);
    XAR_FREE(&a);
    EXPECT_EQ(a, nullptr);
    // The length of the expected list also sets how many relocations are driven, so a row can be
    // made longer without touching this code.
    EXPECT_EQ(capacities_while_appending(c.elem_size, c.reloc,
                                         static_cast<int>(c.capacities.size())),
              c.capacities);
  }
}

TEST(Xarray, HeapZoneCountsRelocationsDown) {
  int32_t* a = static_cast<int32_t*>(xar_alloc(0, 4, 10));
  EXPECT_EQ(zone_of(a), -1);
  // Elements 0 and 1 fit in the initial capacity of 2 and leave the zone at -1. Element 2 forces
  // the first move, to capacity 12, and the zone drops to -2, where it stays for the appends that
  // fit.
  const int32_t expected[] = {-1, -1, -2, -2, -2};  // capacity 2, then 12
  for (int32_t i = 0; i < 5; i++) {
    XAR_APPEND(&a, 1, &i);
    EXPECT_EQ(zone_of(a), expected[i]) << i;
  }
  while (XAR_COUNT(&a) < 13) XAR_EXTEND(&a, 1);
  // The thirteenth element no longer fits in capacity 12, so a second move has taken place and the
  // zone is one lower again.
  EXPECT_EQ(zone_of(a), -3);
  XAR_FREE(&a);
}

// An empty array still owns a block with some room, so the pointer stays the same while growth
// fits in it. New elements are handed out as zeros, and extending by 0 returns NULL without
// changing the count.
TEST(Xarray, NewArrayIsEmptyAndFirstExtendNeedsNoMove) {
  int32_t* a = static_cast<int32_t*>(xar_alloc(0, 4, 10));
  int32_t* before = a;
  EXPECT_EQ(XAR_COUNT(&a), 0);
  EXPECT_EQ(XAR_LAST(&a), nullptr);
  EXPECT_EQ(XAR_EXTEND(&a, 1), before);
  EXPECT_EQ(a, before);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(XAR_LAST(&a), before);
  EXPECT_EQ(XAR_EXTEND(&a, 0), nullptr);
  EXPECT_EQ(XAR_COUNT(&a), 1);
  XAR_FREE(&a);
}

// Pins the block layout: header, elements rounded up to whole 8-byte units, then the trailer in
// the last 8 bytes. Code that finds the trailer from the header depends on these offsets, so a
// changed field width has to be matched here.
TEST(Xarray, LayoutAroundTheElements) {
  int32_t* a = static_cast<int32_t*>(xar_alloc(3, 4, 5));
  const XarrayHeader* header = xar_header(a);
  EXPECT_EQ(reinterpret_cast<const char*>(header) + sizeof(XarrayHeader),
            reinterpret_cast<const char*>(a));
  EXPECT_EQ(header->magic, XAR_HEADER_MAGIC);
  // One 32-bit pattern carries two numbers: the low 19 bits hold the block length in 8-byte units,
  // and the bits above them hold the reloc count.
  const int32_t units = static_cast<int32_t>(header->units_reloc & 0x7FFFF);
  // Three ints take 12 bytes, and (12 + 7) / 8 gives 2 units. Two more units for header and
  // trailer make 4, so the block is 32 bytes long and the trailer starts at byte 24.
  EXPECT_EQ(units, (3 * 4 + 7) / 8 + 2);
  EXPECT_EQ(static_cast<int32_t>(header->units_reloc >> 19), 5);
  const XarrayTrailer* trailer = xar_trailer(a);
  EXPECT_EQ(reinterpret_cast<const char*>(trailer),
            reinterpret_cast<const char*>(header) + units * 8 - 8);
  EXPECT_EQ(trailer->magic, XAR_TRAILER_MAGIC);
  EXPECT_EQ(trailer->count, 3);
  // A heap block that carries the xarray flag, as the chain check expects.
  int32_t size = 0, overhead = 0, loop = 0;
  int flag = 0;
  void* prev = nullptr;
  void* next = nullptr;
  // The allocator is asked about the header address, not the element address, because the header
  // is where the heap block begins.
  ASSERT_EQ(mem_block_info(xar_header(a), &prev, &next, &size, &overhead, &loop, &flag), 1);
  EXPECT_EQ(size, units * 8);
  EXPECT_EQ(flag, 1);
  int32_t elem_size = 0, count = 0, capacity = 0;
  // Works from the raw block rather than from an array pointer and returns 1 when the block is a
  // sound array.
  EXPECT_EQ(xar_block_params(xar_header(a), &elem_size, &count, &capacity), 1);
  EXPECT_EQ(elem_size, 4);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(capacity, 4);  // 12 bytes round up to 16
  XAR_FREE(&a);
}

// With no elements and no reloc count there is nothing to reserve, now or later, so the result is
// NULL. The block counter is compared before and after to show that nothing stayed allocated
// behind that NULL.
TEST(Xarray, CountAndRelocBothZeroGiveNoArray) {
  int32_t blocks_before = 0, blocks_after = 0;
  getmem_counters(&blocks_before, nullptr, nullptr, nullptr);
  EXPECT_EQ(XAR_ALLOC(-1, 0, 16, 0), nullptr);
  getmem_counters(&blocks_after, nullptr, nullptr, nullptr);
  EXPECT_EQ(blocks_after, blocks_before);
}

// The first argument picks the storage: -1 is the heap, while 0 names a zone, and no zone has been
// set up here. Unlike an invalid request, this failure prints a message and returns NULL, so the
// caller must check the result.
TEST(Xarray, ZoneArrayWithoutZoneIsOutOfMemory) {
  testing::internal::CaptureStdout();
  void* a = XAR_ALLOC(0, 1, 4, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(a, nullptr);
  EXPECT_THAT(out, HasSubstr("XAR_ALLOC:  out of memory\n"));
}

TEST(Xarray, LargestCountIsAllowedAndGrowingPastItIsRefused) {
  const int32_t elem_size = 4096;
  const int32_t largest = XAR_MAX_BYTES / elem_size;
  char* a = static_cast<char*>(xar_alloc(largest, elem_size, 1));
  ASSERT_NE(a, nullptr);
  // Writing the very last byte shows that the full size is usable, and the same byte serves below
  // to show that the refused growth left the data alone.
  a[largest * elem_size - 1] = 5;
  testing::internal::CaptureStdout();
  // One element more would pass XAR_MAX_BYTES. Growth is refused with a message and a NULL result
  // while the array keeps its block, count and contents, so it can still be used and freed.
  void* room = XAR_EXTEND(&a, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(room, nullptr);
  EXPECT_THAT(out, StartsWith(" XAR_PRE_RELOC:  too big array\n"));
  EXPECT_EQ(XAR_COUNT(&a), largest);
  EXPECT_EQ(a[largest * elem_size - 1], 5);
  XAR_FREE(&a);
}

TEST(Xarray, DebugXarGivesEmptyArraysNoRoom) {
  // The switch is read once per process: each case runs in a fresh child.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The threadsafe style starts the test program anew for each child, so a value of the switch
  // read earlier in this process is not inherited. The former style is put back at the end because
  // the flag is global to the test program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the switch set, an empty array starts at capacity 0, so the very first append has to move
  // it and the zone goes from -1 to -2. The results go to stderr because that is the stream
  // EXPECT_EXIT matches.
  EXPECT_EXIT(
      {
        SetEnvironmentVariableA("DEBUG_XAR", "0");  // any value counts
        int32_t* a = static_cast<int32_t*>(xar_alloc(0, 4, 10));
        const int32_t capacity = xar_capacity(a);
        int32_t v = 9;
        XAR_APPEND(&a, 1, &v);
        fprintf(stderr, "capacity %d zone %d value %d\n", capacity, zone_of(a), a[0]);
        exit(0);
      },
      ExitedWithCode(0), "capacity 0 zone -2 value 9");
  // The variable is set only after the first allocation has read it, so the second array is also
  // given the normal capacity of 2.
  EXPECT_EXIT(
      {
        SetEnvironmentVariableA("DEBUG_XAR", nullptr);
        void* a = xar_alloc(0, 4, 10);
        SetEnvironmentVariableA("DEBUG_XAR", "1");
        void* b = xar_alloc(0, 4, 10);
        fprintf(stderr, "capacities %d %d\n", xar_capacity(a), xar_capacity(b));
        exit(0);
      },
      ExitedWithCode(0), "capacities 2 2");
  GTEST_FLAG_SET(death_test_style, style);
}

// ---- Fatal checks ----

TEST(XarrayDeathTest, FatalChecksNameTheOperation) {
  struct Case {
    const char* message;
    // A plain function pointer, so the lambdas below cannot capture anything; whatever they need
    // must be created inside them or have static storage.
    void (*run)();
  };
  // Static so that the captureless lambdas can take its address. It stands for a valid pointer to
  // a NULL array, which is a different case from passing nullptr as the address.
  static int32_t* s_null = nullptr;
  // Each message starts with the name of the operation that was called, even where several share
  // the same check. Element size 65536 is refused as an invalid request, being one more than 16
  // bits can hold, whereas a product beyond XAR_MAX_BYTES is reported as too big.
  const Case cases[] = {
      {"XAR_ALLOC:  invalid request\n", [] { xar_alloc(-1, 4, 1); }},
      {"XAR_ALLOC:  invalid request\n", [] { xar_alloc(1, 0, 1); }},
      {"XAR_ALLOC:  invalid request\n", [] { xar_alloc(1, 4, 0); }},
      {"XAR_ALLOC:  invalid request\n", [] { xar_alloc(1, 65536, 1); }},
      {"XAR_ALLOC:  too big array\n", [] { xar_alloc(XAR_MAX_BYTES / 16 + 1, 16, 1); }},
      {"XAR_SHRINK:  invalid request\n",
       [] {
         int32_t* a = int_array({1, 2, 3, 4, 5});
         // One more than the five elements present; dropping all of them is allowed and leaves an
         // empty array.
         XAR_SHRINK(&a, 6);
       }},
      {"XAR_SHRINK:  invalid request\n",
       [] {
         int32_t* a = int_array({1});
         XAR_SHRINK(&a, -1);
       }},
      {"XAR_SHRINK:  invalid array\n", [] { XAR_SHRINK(&s_null, 0); }},
      {"XAR_RESIZE:  invalid array\n", [] { XAR_RESIZE(&s_null, 3); }},
      {"XAR_EXTEND:  invalid array\n", [] { XAR_EXTEND(&s_null, 1); }},
      {"XAR_EXTEND:  invalid request\n",
       [] {
         int32_t* a = int_array({1});
         XAR_EXTEND(&a, -1);
       }},
      {"XAR_APPEND:  invalid array\n", [] { XAR_APPEND(nullptr, 1, nullptr); }},
      {"XAR_COUNT:  invalid array\n",
       [] {
         int32_t* a = int_array({1});
         xar_trailer(a)->magic = 0;
         XAR_COUNT(&a);
       }},
      {"XAR_PARAMS:  invalid array\n",
       [] {
         int32_t* a = int_array({1});
         // The header is damaged here and the trailer in the case before, since either magic alone
         // must be enough to reject the array.
         xar_header(a)->magic = 0;
         XAR_PARAMS(&a, nullptr, nullptr, nullptr, nullptr);
       }},
      {"XAR_FREE:  invalid array\n",
       [] {
         int32_t* a = int_array({1});
         xar_header(a)->magic = 0;
         XAR_FREE(&a);
       }},
      {"XAR_REPLICATE:  invalid request\n",
       [] {
         int32_t* a = int_array({1, 2});
         // The source index must name an existing element, so with two elements index 2 is already
         // out of range.
         XAR_REPLICATE(&a, 2, 0);
       }},
      {"XAR_REPLICATE:  invalid request\n",
       [] {
         int32_t* a = int_array({1, 2});
         // The target index may equal the count, which means appending, so 3 is the first value
         // refused for two elements.
         XAR_REPLICATE(&a, 0, 3);
       }},
      {"xar_insert:  invalid array\n", [] { xar_insert(&s_null, 0, 1, nullptr); }},
      {"xar_swap:  invalid array\n", [] { xar_swap(nullptr, 0, 0); }},
      // Operations that read an existing array check it under their own name.
      {"xar_concat:  invalid array\n",
       [] {
         int32_t* a = broken_array();
         int32_t* b = int_array({2});
         xar_concat(&a, &b);
       }},
      {"xar_concat:  invalid array\n",
       [] {
         // Here the target is sound and the source is broken: both arguments are checked, and the
         // message names the combining call in either case.
         int32_t* a = int_array({1});
         int32_t* b = broken_array();
         xar_concat(&a, &b);
       }},
      {"xar_inject:  invalid array\n",
       [] {
         int32_t* a = broken_array();
         xar_inject(&a, int_array({2}), 0);
       }},
      {"xar_inject:  invalid array\n",
       [] {
         int32_t* a = int_array({1});
         xar_inject(&a, broken_array(), 0);
       }},
      {"xar_clone:  invalid array\n",
       [] {
         int32_t* a = broken_array();
         xar_clone(&a, nullptr);
       }},
      {"xar_clone_elems:  invalid array\n",
       [] {
         int32_t* a = broken_array();
         int32_t* out = nullptr;
         xar_clone_elems(&a, 4, 1, &out);
       }},
      {"xar_alloc_or_resize:  invalid array\n",
       [] {
         int32_t* a = broken_array();
         xar_alloc_or_resize(&a, 3, 4, 1);
       }},
      {"xar_alloc_or_extend:  invalid array\n",
       [] {
         int32_t* a = broken_array();
         xar_alloc_or_extend(&a, 1, 4, 1);
       }},
      {"xar_alloc_or_append:  invalid array\n",
       [] {
         int32_t* a = broken_array();
         xar_alloc_or_append(&a, 1, 4, 1, nullptr);
       }},
  };
  for (const Case& c : cases) expect_fatal(c.message, c.run);
}

TEST(XarrayDeathTest, MismatchedElementSizesEndTheProgram) {
  struct Case {
    const char* what;
    void (*run)();
    // The report explains the mismatch but appears only with the debugging switches on; the
    // program ends with code 2 in both modes.
    const char* report;  // printed when the debugging reports are on
  };
  const Case cases[] = {
      {"concat",
       [] {
         int32_t* a = int_array({1});
         void* b = xar_alloc(1, 8, 1);
         xar_concat(&a, &b);
       },
       "xar_concat:  different object size numbers 4 - 8 !!!"},
      {"inject",
       [] {
         int32_t* a = int_array({1});
         xar_inject(&a, xar_alloc(1, 8, 1), 0);
       },
       "xar_inject:  different object size numbers 4 - 8 !!!"},
      {"inject after index 0 of an empty target",
       [] {
         // Index 0 into a NULL target is accepted and makes a copy of the source. Any later index
         // has no element to follow, so 1 ends the program.
         int32_t* a = nullptr;
         xar_inject(&a, int_array({1}), 1);
       },
       "xar_inject:  attempt to insert after index 1 in empty xarray."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With the switches off, the fatal line must be the first output. Stdout is sent to stderr
    // before the call because the matcher sees only stderr.
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          c.run();
        },
        ExitedWithCode(2), StartsWith(FATAL_LINE));
    // With the switches on, the specific report comes first and the fatal line follows it on a
    // line of its own.
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          set_dbg_err_switch(1);
          zel_set_debug_level(1);
          c.run();
        },
        ExitedWithCode(2),
        ::testing::AllOf(StartsWith(c.report), HasSubstr("\n" + FATAL_LINE)));
  }
}

// ---- Shrinking and resizing ----

TEST(Xarray, ShrinkZeroesTheDroppedElements) {
  int32_t* a = int_array({1, 2, 3, 4, 5});
  // The result points at the last element that remains: five less two leaves three, hence index 2.
  // When nothing remains there is no such element, and the result is NULL, as below.
  EXPECT_EQ(XAR_SHRINK(&a, 2), &a[2]);
  EXPECT_EQ(XAR_COUNT(&a), 3);
  // Indices 3 and 4 are past the count but still inside the block, because shrinking keeps the
  // capacity; that is what makes these reads valid.
  EXPECT_EQ(a[3], 0);
  EXPECT_EQ(a[4], 0);
  const int32_t capacity = xar_capacity(a);
  EXPECT_EQ(XAR_SHRINK(&a, 3), nullptr);
  EXPECT_EQ(XAR_COUNT(&a), 0);
  EXPECT_EQ(xar_capacity(a), capacity);  // the capacity never shrinks
  EXPECT_EQ(a[0], 0);
  // Extending again hands out zeros, not the old values.
  EXPECT_EQ(*static_cast<int32_t*>(XAR_EXTEND(&a, 1)), 0);
  XAR_FREE(&a);
}

TEST(Xarray, ResizeShrinksOrExtends) {
  int32_t* a = nullptr;
  // A NULL array already has size 0, so this request is met without allocating. Any larger size
  // would be fatal, because a NULL array carries no element size to allocate with.
  XAR_RESIZE(&a, 0);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(XAR_COUNT(&a), 0);
  EXPECT_EQ(XAR_LAST(&a), nullptr);
  XAR_FREE(&a);  // a NULL array: nothing
  a = int_array({1, 2, 3});
  XAR_RESIZE(&a, 20);
  ASSERT_EQ(XAR_COUNT(&a), 20);
  EXPECT_EQ(a[2], 3);
  EXPECT_EQ(a[19], 0);
  XAR_RESIZE(&a, 1);
  EXPECT_EQ(contents(a), std::vector<int32_t>({1}));
  XAR_RESIZE(&a, 1);
  EXPECT_EQ(XAR_COUNT(&a), 1);
  XAR_FREE(&a);
}

// ---- Replication, insertion and removal ----

TEST(Xarray, ReplicateInsertsACopy) {
  const int32_t A = 10, B = 20;
  struct Case {
    // Both indices refer to the array before the copy is inserted. In 1 to 0, opening the gap
    // shifts B from index 1 to 2, so the copy has to follow it there to give B, A, B.
    int32_t from, to;
    std::vector<int32_t> result;
  };
  const Case cases[] = {
      {0, 0, {A, A, B}}, {0, 2, {A, B, A}}, {1, 0, {B, A, B}},
      {1, 1, {A, B, B}}, {0, 1, {A, A, B}}, {1, 2, {A, B, B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    for (int32_t reloc : {4, 1}) {
      // Full capacity (xar_alloc(2, 4, 1)) makes the copy cross a relocation.
      int32_t* a = static_cast<int32_t*>(xar_alloc(2, 4, reloc));
      a[0] = A;
      a[1] = B;
      XAR_REPLICATE(&a, c.from, c.to);
      EXPECT_EQ(contents(a), c.result);
      XAR_FREE(&a);
    }
  }
}

TEST(Xarray, InsertOpensRoomAtTheIndex) {
  const int32_t two[] = {8, 9};
  struct Case {
    int32_t index, n;
    const int32_t* source;
    std::vector<int32_t> result;
  };
  // Index 3 equals the count and so appends. A NULL source leaves the opened elements at zero, and
  // a count of 0 changes nothing, though the address of the index is still returned.
  const Case cases[] = {
      {0, 2, two, {8, 9, 1, 2, 3}},
      {1, 2, two, {1, 8, 9, 2, 3}},
      {3, 2, two, {1, 2, 3, 8, 9}},
      {1, 2, nullptr, {1, 0, 0, 2, 3}},
      {2, 0, two, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    int32_t* a = int_array({1, 2, 3}, 1);
    int32_t* at = static_cast<int32_t*>(xar_insert(&a, c.index, c.n, c.source));
    // The right side is evaluated after the insertion, so the returned address must lie in the
    // block the array occupies now, not in the one it may have left.
    EXPECT_EQ(at, &a[c.index]);
    EXPECT_EQ(contents(a), c.result);
    XAR_FREE(&a);
  }
}

TEST(Xarray, RemoveAndDeleteCloseTheGap) {
  int32_t* a = int_array({1, 2, 3, 4, 5});
  // Like shrinking, removal returns the address of the last remaining element and zeroes the
  // places freed at the end. Removing 2 elements at index 1 leaves 1, 4, 5, so the result is index
  // 2.
  EXPECT_EQ(xar_remove(&a, 1, 2), &a[2]);
  EXPECT_EQ(contents(a), std::vector<int32_t>({1, 4, 5}));
  EXPECT_EQ(a[3], 0);
  EXPECT_EQ(a[4], 0);
  int32_t buffer[2] = {0, 0};
  // Deletion differs from removal in handing the dropped elements to the caller; the buffer must
  // have room for all of them, and it is also the return value.
  EXPECT_EQ(xar_delete(&a, 1, 2, buffer), buffer);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[1], 5);
  EXPECT_EQ(contents(a), std::vector<int32_t>({1}));
  XAR_FREE(&a);
}

TEST(Xarray, DeleteOfABadRangeChangesNothing) {
  int32_t* a = int_array({1, 2, 3});
  int32_t buffer[4] = {};
  // In order: a negative index, a negative count, a range that ends at 4 in an array of 3, and an
  // index past the end, which is refused even for no elements.
  const int32_t bad[][2] = {{-1, 1}, {0, -1}, {2, 2}, {4, 0}};
  for (const auto& r : bad) {
    EXPECT_EQ(xar_delete(&a, r[0], r[1], buffer), nullptr) << r[0] << "," << r[1];
  }
  EXPECT_EQ(xar_delete(&a, 0, 1, nullptr), nullptr);  // no buffer to take the element
  EXPECT_EQ(contents(a), std::vector<int32_t>({1, 2, 3}));
  EXPECT_EQ(xar_delete(&a, 3, 0, nullptr), nullptr);  // nothing to copy
  XAR_FREE(&a);
}

TEST(Xarray, SwapAndReverse) {
  int32_t* a = int_array({1, 2, 3, 4, 5});
  // Swapping and reversing take the array itself rather than its address, since neither can move
  // it.
  xar_swap(a, 0, 4);
  EXPECT_EQ(contents(a), std::vector<int32_t>({5, 2, 3, 4, 1}));
  xar_swap(a, 2, 2);
  xar_swap(a, 0, 5);  // out of range: nothing happens
  xar_swap(a, -1, 0);
  EXPECT_EQ(contents(a), std::vector<int32_t>({5, 2, 3, 4, 1}));
  xar_reverse(a);
  EXPECT_EQ(contents(a), std::vector<int32_t>({1, 4, 3, 2, 5}));
  XAR_FREE(&a);
  struct Case {
    std::vector<int32_t> in, out;
  };
  // Covers no element, one, and even lengths; the five elements above cover an odd length, where
  // the middle one stays in place.
  const Case cases[] = {{{}, {}}, {{7}, {7}}, {{1, 2}, {2, 1}}, {{1, 2, 3, 4}, {4, 3, 2, 1}}};
  for (const Case& c : cases) {
    int32_t* b = static_cast<int32_t*>(xar_alloc(0, 4, 2));
    for (int32_t v : c.in) XAR_APPEND(&b, 1, &v);
    xar_reverse(b);
    EXPECT_EQ(contents(b), c.out);
    XAR_FREE(&b);
  }
}

// ---- Sources inside the array ----

// Appending an array's own elements across a relocation: the source is the
// old block, which the move frees.
TEST(Xarray, AppendOfOwnElementsAcrossARelocation) {
  for (int32_t n : {2, 12, 200}) {  // 200 ints take the heap copy
    SCOPED_TRACE(n);
    // The counts are even on purpose: storage comes in 8-byte units, so an odd number of ints
    // would leave one spare place and the array would not be full.
    int32_t* a = static_cast<int32_t*>(xar_alloc(n, 4, 1));
    for (int32_t i = 0; i < n; i++) a[i] = i + 1;
    ASSERT_EQ(xar_capacity(a), n);  // full: the append must move the array
    const int32_t count = XAR_COUNT(&a);
    // The source argument keeps the old address while &a receives the new one. The elements must
    // therefore be saved or copied before the old block is released.
    XAR_APPEND(&a, count, a);
    ASSERT_EQ(XAR_COUNT(&a), 2 * count);
    for (int32_t i = 0; i < count; i++) {
      ASSERT_EQ(a[i], a[i + count]) << i;
      ASSERT_EQ(a[i], i + 1);
    }
    XAR_FREE(&a);
  }
}

TEST(Xarray, AppendOfOwnElementsIsReported) {
  int32_t* a = int_array({1, 2, 3, 4});
  zel_set_debug_level(1);
  testing::internal::CaptureStdout();
  // With the debug level raised, a source inside the array draws a warning on stdout, yet the
  // append is still carried out correctly.
  XAR_APPEND(&a, 2, &a[1]);
  const std::string out = testing::internal::GetCapturedStdout();
  zel_set_debug_level(0);
  EXPECT_THAT(out, HasSubstr("XAR_APPEND:  : don't ask for trouble. Use xar_replicate"));
  EXPECT_EQ(contents(a), std::vector<int32_t>({1, 2, 3, 4, 2, 3}));
  XAR_FREE(&a);
}

TEST(Xarray, InsertOfOwnElementsAcrossARelocation) {
  struct Case {
    int32_t index, from, n;
    std::vector<int32_t> result;
  };
  // In the second row the source 3, 4 lies behind the index. Opening two places at 1 turns the
  // array into 1, 2, 3, 2, 3, 4, so reading the old indices 2 and 3 afterwards would give 3, 2
  // instead of 3, 4.
  const Case cases[] = {
      {3, 0, 2, {1, 2, 3, 1, 2, 4}},  // a source before the index
      {1, 2, 2, {1, 3, 4, 2, 3, 4}},  // a source among the elements that move
      {0, 0, 4, {1, 2, 3, 4, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    int32_t* a = static_cast<int32_t*>(xar_alloc(4, 4, 1));
    for (int32_t i = 0; i < 4; i++) a[i] = i + 1;
    xar_insert(&a, c.index, c.n, &a[c.from]);
    EXPECT_EQ(contents(a), c.result);
    XAR_FREE(&a);
  }
}

TEST(Xarray, InsertOfOwnElementsIsReported) {
  int32_t* a = int_array({1, 2, 3, 4});
  // This warning is governed by the error print switch and goes to stderr, unlike the one for
  // appending, which needs the debug level and goes to stdout.
  zel_set_error_print(1);
  testing::internal::CaptureStderr();
  xar_insert(&a, 2, 1, &a[0]);
  const std::string err = testing::internal::GetCapturedStderr();
  zel_set_error_print(0);
  EXPECT_THAT(err, HasSubstr("xar_insert"));
  EXPECT_THAT(err, HasSubstr("xarray may be relocated."));
  EXPECT_EQ(contents(a), std::vector<int32_t>({1, 2, 1, 3, 4}));
  XAR_FREE(&a);
}

TEST(Xarray, CombiningAnArrayWithItself) {
  int32_t* a = static_cast<int32_t*>(xar_alloc(3, 4, 1));
  for (int32_t i = 0; i < 3; i++) a[i] = i + 1;
  xar_concat(&a, &a);
  EXPECT_EQ(contents(a), std::vector<int32_t>({1, 2, 3, 1, 2, 3}));
  // Index 1 means after the first element. All six old elements are inserted there, followed by
  // the five that were shifted, which makes twelve.
  xar_inject(&a, a, 1);
  EXPECT_EQ(contents(a), std::vector<int32_t>({1, 1, 2, 3, 1, 2, 3, 2, 3, 1, 2, 3}));
  XAR_FREE(&a);
  int32_t* b = static_cast<int32_t*>(xar_alloc(2, 4, 1));
  b[0] = 5;
  b[1] = 6;
  // The repeated value lies in an array that is already full, so its address goes stale with the
  // move; each of the three copies must still be 6.
  xar_append_repeated(&b, 3, &b[1]);
  EXPECT_EQ(contents(b), std::vector<int32_t>({5, 6, 6, 6, 6}));
  XAR_FREE(&b);
}

// ---- Combining and copying ----

TEST(Xarray, ConcatAndInject) {
  int32_t* target = nullptr;
  int32_t* source = int_array({1, 2});
  xar_concat(&target, &source);  // an empty target becomes a copy
  ASSERT_NE(target, nullptr);
  EXPECT_NE(target, source);
  EXPECT_EQ(contents(target), std::vector<int32_t>({1, 2}));
  xar_concat(&target, &source);
  EXPECT_EQ(contents(target), std::vector<int32_t>({1, 2, 1, 2}));
  int32_t* empty = static_cast<int32_t*>(xar_alloc(0, 4, 2));
  int32_t* none = nullptr;
  // An empty source and a NULL source are both accepted and leave the target as it was.
  xar_concat(&target, &empty);
  xar_concat(&target, &none);
  EXPECT_EQ(contents(target), std::vector<int32_t>({1, 2, 1, 2}));
  xar_inject(&target, source, 1);
  EXPECT_EQ(contents(target), std::vector<int32_t>({1, 1, 2, 2, 1, 2}));
  xar_inject(&target, source, 6);
  EXPECT_EQ(contents(target), std::vector<int32_t>({1, 1, 2, 2, 1, 2, 1, 2}));
  int32_t* injected = nullptr;
  xar_inject(&injected, source, 0);
  EXPECT_EQ(contents(injected), std::vector<int32_t>({1, 2}));
  for (int32_t** p : {&target, &source, &empty, &injected}) XAR_FREE(p);
}

TEST(Xarray, CloneCopiesEverything) {
  int32_t* source = static_cast<int32_t*>(xar_alloc(1, 4, 7));
  source[0] = 3;
  int32_t v = 4;
  XAR_APPEND(&source, 1, &v);
  // A non-NULL start value makes it visible that the call stores the copy's address here, and
  // later that it stores NULL for a NULL source.
  int32_t* out = reinterpret_cast<int32_t*>(1);
  int32_t* copy = static_cast<int32_t*>(xar_clone(&source, &out));
  EXPECT_EQ(copy, out);
  EXPECT_NE(copy, source);
  int32_t elem_size, reloc, count;
  XAR_PARAMS(&copy, &elem_size, &reloc, &count, nullptr);
  EXPECT_EQ(elem_size, 4);
  EXPECT_EQ(reloc, 7);
  EXPECT_EQ(contents(copy), std::vector<int32_t>({3, 4}));
  EXPECT_EQ(zone_of(copy), -1);
  copy[0] = 99;
  EXPECT_EQ(source[0], 3);
  int32_t* null_source = nullptr;
  EXPECT_EQ(xar_clone(&null_source, &out), nullptr);
  EXPECT_EQ(out, nullptr);
  XAR_FREE(&copy);
  XAR_FREE(&source);
}

TEST(Xarray, CopiesFromPlainArraysAndOtherElementSizes) {
  const int32_t plain[] = {4, 5, 6};
  int32_t* a = nullptr;
  array_to_xar(plain, 3, 4, 2, &a);
  EXPECT_EQ(contents(a), std::vector<int32_t>({4, 5, 6}));
  // The source's count with another element size: bytes of the source,
  // never more than the source holds.
  uint16_t* halves = nullptr;
  // Three elements of 2 bytes take the first 6 bytes of the source. On a little-endian machine the
  // int 4 splits into 4 and 0, and the low half of 5 comes third.
  xar_clone_elems(&a, 2, 2, &halves);
  ASSERT_EQ(XAR_COUNT(&halves), 3);
  EXPECT_EQ(halves[0], 4);
  EXPECT_EQ(halves[1], 0);
  EXPECT_EQ(halves[2], 5);
  int64_t* wide = nullptr;
  // Three elements of 8 bytes need 24, but the source's elements give only 12. The ints 4 and 5
  // fill the first, 6 the low half of the second, and the rest is zero.
  xar_clone_elems(&a, 8, 2, &wide);
  ASSERT_EQ(XAR_COUNT(&wide), 3);
  EXPECT_EQ(wide[0], (int64_t{5} << 32) | 4);
  EXPECT_EQ(wide[1], 6);
  EXPECT_EQ(wide[2], 0);
  XAR_FREE(&a);
  XAR_FREE(&halves);
  XAR_FREE(&wide);
}

TEST(Xarray, AllocOrGrowWrappers) {
  int32_t* a = nullptr;
  xar_alloc_or_resize(&a, 3, 4, 2);
  EXPECT_EQ(XAR_COUNT(&a), 3);
  xar_alloc_or_resize(&a, 5, 4, 2);
  EXPECT_EQ(XAR_COUNT(&a), 5);
  XAR_FREE(&a);
  // The array was freed and is NULL again, so this call allocates. The macro takes a by reference,
  // so the comparison sees the pointer as the call has just set it.
  EXPECT_EQ(xar_alloc_or_extend(&a, 2, 4, 2), a);
  EXPECT_EQ(XAR_COUNT(&a), 2);
  void* room = xar_alloc_or_extend(&a, 1, 4, 2);  // full: this one moves
  EXPECT_EQ(room, &a[2]);
  XAR_FREE(&a);
  const int32_t values[] = {7, 8};
  xar_alloc_or_append(&a, 2, 4, 2, values);
  xar_alloc_or_append(&a, 1, 4, 2, values);
  EXPECT_EQ(contents(a), std::vector<int32_t>({7, 8, 7}));
  // A different element size is reported (when the switch is on) and ignored.
  xar_alloc_or_extend(&a, 1, 8, 2);
  EXPECT_EQ(XAR_COUNT(&a), 4);
  XAR_FREE(&a);
}

TEST(Xarray, NotValid) {
  int32_t* good = int_array({1});
  int32_t* bad_head = int_array({1});
  int32_t* bad_tail = int_array({1});
  int32_t* null_array = nullptr;
  xar_header(bad_head)->magic = 0x1234;
  xar_trailer(bad_tail)->magic = 0x1234;
  // The two functions answer in opposite senses: here 1 means unusable, while xar_block_params
  // returns 0 for a block it rejects. NULL counts as unusable in both.
  EXPECT_EQ(xar_not_valid(nullptr), 1);
  EXPECT_EQ(xar_not_valid(&null_array), 1);
  EXPECT_EQ(xar_not_valid(&good), 0);
  EXPECT_EQ(xar_not_valid(&bad_head), 1);
  EXPECT_EQ(xar_not_valid(&bad_tail), 1);
  EXPECT_EQ(xar_block_params(xar_header(bad_tail), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(xar_block_params(nullptr, nullptr, nullptr, nullptr), 0);
  // The magics must be restored before freeing, because XAR_FREE treats a damaged array as fatal.
  xar_header(bad_head)->magic = XAR_HEADER_MAGIC;
  xar_trailer(bad_tail)->magic = XAR_TRAILER_MAGIC;
  for (int32_t** p : {&good, &bad_head, &bad_tail}) XAR_FREE(p);
}

// ---- Switches ----

TEST(Xarray, IgnoredExtensionMakesTheRelocCountOne) {
  set_xar_ignore_ext(1);
  void* a = xar_alloc(0, 4, 50);
  // The switch is turned off before the parameters are read, which shows that the reloc count of 1
  // was stored in the array at allocation and is not worked out on reading.
  set_xar_ignore_ext(0);
  int32_t reloc = 0;
  XAR_PARAMS(&a, nullptr, &reloc, nullptr, nullptr);
  EXPECT_EQ(reloc, 1);
  XAR_FREE(&a);
  zel_set_debug_level(1);
  testing::internal::CaptureStdout();
  set_xar_ignore_ext(1);
  set_xar_ignore_reloc_cnt(1);
  EXPECT_EQ(get_xar_ignore_ext(), 1);
  EXPECT_EQ(get_xar_ignore_reloc_cnt(), 1);
  set_xar_ignore_ext(0);
  set_xar_ignore_reloc_cnt(0);
  const std::string out = testing::internal::GetCapturedStdout();
  zel_set_debug_level(0);
  EXPECT_EQ(out,
            "Xarray extension size is now ignored.\nXarray reloc count is now ignored.\n"
            "Xarray extension size is now valid.\nXarray reloc count is now valid.\n");
}

// With both switches on an array grows by one element per relocation, so
// its relocation count can reach the bottom of the trailer's 16 bits; it must
// not wrap into a zone number. The trailer is set near the bottom by hand.
TEST(Xarray, RelocationCountStopsAtTheBottomOfItsBits) {
  int32_t* a = static_cast<int32_t*>(xar_alloc(2, 4, 1));
  // Two elements fill the capacity of 2, so the first append already relocates and takes the count
  // down its last step. The loop condition ends as soon as the zone changes.
  xar_trailer(a)->zone = INT16_MIN + 1;
  for (int32_t i = 0; zone_of(a) == INT16_MIN + 1; i++) XAR_APPEND(&a, 1, &i);
  EXPECT_EQ(zone_of(a), INT16_MIN);
  // That many relocations grow the array to its largest count at once.
  EXPECT_EQ(xar_capacity(a), XAR_MAX_BYTES / 4);
  // Resizing to the largest count shows that the capacity reported above is really usable.
  XAR_RESIZE(&a, XAR_MAX_BYTES / 4);
  set_xar_ignore_reloc_cnt(1);
  int32_t* b = static_cast<int32_t*>(xar_alloc(2, 4, 1));
  // This array starts at the very bottom. The appends relocate it again, so the zone must stay put
  // rather than wrap to a positive value, which would read as a zone number.
  xar_trailer(b)->zone = INT16_MIN;
  for (int32_t i = 0; i < 3; i++) XAR_APPEND(&b, 1, &i);
  set_xar_ignore_reloc_cnt(0);
  EXPECT_EQ(zone_of(b), INT16_MIN);
  EXPECT_EQ(contents(b), std::vector<int32_t>({0, 0, 0, 1, 2}));
  XAR_FREE(&a);
  XAR_FREE(&b);
}

// A random run of the operations that change an array, against a vector: the
// contents must agree after every step, relocations included, and sources
// taken from the array itself must read the elements as they were.
TEST(Xarray, RandomRunAgreesWithAVector) {
  int32_t* a = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), 3));
  std::vector<int32_t> model;
  uint32_t seed = 777;
  // A fixed seed makes every run identical, so a failing step can be repeated. The low 8 bits are
  // dropped because they vary least in this kind of generator. The argument must not be 0, hence
  // the count checks and the added constants at the calls.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % n);
  };
  for (int step = 0; step < 4000; ++step) {
    const int32_t count = static_cast<int32_t>(model.size());
    // An operation whose condition does not hold, such as removing from an empty array, does
    // nothing in that step; the comparison at the end still runs.
    const int op = next(7);
    if (op == 0) {  // append fresh values
      const int32_t n = next(6);
      std::vector<int32_t> values(static_cast<size_t>(n));
      for (auto& v : values) v = next(1000000);
      XAR_APPEND(&a, n, values.data());
      model.insert(model.end(), values.begin(), values.end());
    } else if (op == 1 && count > 0) {  // append a piece of the array itself
      const int32_t from = next(static_cast<uint32_t>(count));
      // The length is at least 1 and at most count - from, so the piece always ends inside the
      // array.
      const int32_t n = 1 + next(static_cast<uint32_t>(count - from));
      XAR_APPEND(&a, n, a + from);
      // The piece is copied first because a vector may not be given a range of its own elements to
      // insert. The array under test gets no such help and has to cope with the overlap itself.
      std::vector<int32_t> piece(model.begin() + from, model.begin() + from + n);
      model.insert(model.end(), piece.begin(), piece.end());
    } else if (op == 2) {  // insert, from outside or from the array itself
      const int32_t at = next(static_cast<uint32_t>(count + 1));
      const int32_t n = 1 + next(4);
      if (count >= n && next(2) == 0) {
        const int32_t from = next(static_cast<uint32_t>(count - n + 1));
        std::vector<int32_t> piece(model.begin() + from, model.begin() + from + n);
        xar_insert(&a, at, n, a + from);
        model.insert(model.begin() + at, piece.begin(), piece.end());
      } else {
        xar_insert(&a, at, n, nullptr);
        model.insert(model.begin() + at, static_cast<size_t>(n), 0);
      }
    } else if (op == 3 && count > 0) {  // remove a range
      const int32_t at = next(static_cast<uint32_t>(count));
      const int32_t n = 1 + next(static_cast<uint32_t>(count - at));
      xar_remove(&a, at, n);
      model.erase(model.begin() + at, model.begin() + at + n);
    } else if (op == 4) {  // resize either way
      // Sizes run from 0 to count + 7, so the array both shrinks, sometimes to nothing, and grows
      // with zeros.
      const int32_t size = next(static_cast<uint32_t>(count + 8));
      XAR_RESIZE(&a, size);
      model.resize(static_cast<size_t>(size), 0);
    } else if (op == 5 && count > 0) {  // replicate one element
      const int32_t from = next(static_cast<uint32_t>(count));
      // The target may equal the count, which appends; the source must be an existing element.
      const int32_t to = next(static_cast<uint32_t>(count + 1));
      const int32_t value = model[static_cast<size_t>(from)];
      XAR_REPLICATE(&a, from, to);
      model.insert(model.begin() + to, value);
    } else if (op == 6 && count > 1) {  // swap two elements
      const int32_t i = next(static_cast<uint32_t>(count));
      const int32_t j = next(static_cast<uint32_t>(count));
      xar_swap(a, i, j);
      std::swap(model[static_cast<size_t>(i)], model[static_cast<size_t>(j)]);
    }
    // Comparing after each step names the operation that first caused a difference, instead of one
    // noticed many steps later.
    ASSERT_EQ(contents(a), model) << "after step " << step << ", operation " << op;
    ASSERT_GE(xar_capacity(a), XAR_COUNT(&a));
  }
  XAR_FREE(&a);
}
