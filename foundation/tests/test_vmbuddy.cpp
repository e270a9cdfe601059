// Tests of the buddy allocator: set-up, split and merge, overflow, chains,
// mark and sweep, and saved segment images checked on loading.
#include "foundation/vmbuddy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/fatal.h"
#include "foundation/getmem.h"
#include "foundation/tests/death_support.h"

using ::testing::EndsWith;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

constexpr uint32_t segment_size(uint32_t units) {
  return static_cast<uint32_t>(VM_SEGMENT_HEADER_SIZE) + units * VM_UNIT_SIZE;
}

VmBlockHeader* block_at(VmSegmentHeader* segment, uint32_t unit) {
  return reinterpret_cast<VmBlockHeader*>(reinterpret_cast<char*>(segment) +
                                          VM_SEGMENT_HEADER_SIZE + unit * VM_UNIT_SIZE);
}
VmBlockHeader* header_of(void* data) {
  return reinterpret_cast<VmBlockHeader*>(static_cast<char*>(data) - VM_BLOCK_HEADER_SIZE);
}
uint32_t unit_of(VmSegmentHeader* segment, void* data) {
  return static_cast<uint32_t>((reinterpret_cast<char*>(header_of(data)) -
                                reinterpret_cast<char*>(block_at(segment, 0))) /
                               VM_UNIT_SIZE);
}

using Blocks = std::vector<std::pair<uint32_t, int>>;  // (unit, order)

// Every free block of a segment by its lists, lists in order.
Blocks free_blocks(VmSegmentHeader* segment) {
  Blocks blocks;
  for (int order = 0; order < VM_MAX_ORDERS; ++order) {
    for (uint32_t unit = segment->free_heads[order]; unit != VM_NO_UNIT;
         unit = block_at(segment, unit)->next) {
      blocks.emplace_back(unit, order);
    }
  }
  return blocks;
}

std::string take_stderr() { return testing::internal::GetCapturedStderr(); }

std::string stats_lines(uint32_t allocated, uint32_t free_bytes, uint32_t blocks,
                        uint32_t free_count) {
  return "Bytes allocated: " + std::to_string(allocated) + ",  Bytes free: " +
         std::to_string(free_bytes) + "\nBlocks allocated: " + std::to_string(blocks) +
         ",  Blocks free: " + std::to_string(free_count) + "\n\n";
}

int g_overflow_calls = 0;
void count_overflow() { ++g_overflow_calls; }
std::vector<uint32_t> g_watched;
void watch(uint32_t free_bytes) { g_watched.push_back(free_bytes); }
int ignore_raise(int) { return 0; }

// Segments in memory of the test's own; they leave the allocator's list and
// are freed at the end of each test.
class VmBuddy : public testing::Test {
 protected:
  std::vector<void*> memory_;

  void* raw(uint32_t size) {
    const size_t rounded = (size + 15u) & ~size_t{15};
    void* memory = aligned_alloc(16, rounded);
    memset(memory, 0, rounded);
    memory_.push_back(memory);
    return memory;
  }
  VmSegmentHeader* make(uint32_t units) {
    void* memory = raw(segment_size(units));
    vm_init_segment(memory, segment_size(units));
    return static_cast<VmSegmentHeader*>(memory);
  }
  // A copy at another address, as an image loaded from a file would be.
  VmSegmentHeader* copy_of(VmSegmentHeader* segment) {
    void* memory = raw(segment->size);
    memcpy(memory, segment, segment->size);
    return static_cast<VmSegmentHeader*>(memory);
  }
  void TearDown() override {
    for (void* memory : memory_) {
      vm_remove_segment(static_cast<VmSegmentHeader*>(memory));
      free(memory);
    }
    vm_set_free_watcher(nullptr);
    vm_set_overflow_hook(nullptr);
    g_overflow_calls = 0;
    g_watched.clear();
  }
};

#define EXPECT_VM_PROBLEM(statement, check)                                              \
  EXPECT_EXIT(                                                                           \
      {                                                                                  \
        stdout_to_stderr();                                                              \
        statement;                                                                       \
      },                                                                                 \
      ExitedWithCode(2),                                                                 \
      ::testing::AllOf(StartsWith("Memory problem at line " #check "\n"), EndsWith(FATAL_LINE)))

}  // namespace

TEST(VmLog2, CeilAndFloor) {
  struct Case {
    uint64_t n;
    int ceil, floor;
  };
  const Case cases[] = {{0, 0, -1}, {1, 0, 0},   {2, 1, 1},   {3, 2, 1},
                        {16, 4, 4}, {17, 5, 4},  {1u << 31, 31, 31},
                        {(1ull << 31) + 16, 32, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(ceil_log2(c.n), c.ceil);
    EXPECT_EQ(floor_log2(c.n), c.floor);
  }
}

TEST_F(VmBuddy, SetUpCutsTheUnitsLargestFirst) {
  struct Case {
    uint32_t units;
    Blocks blocks;
    uint32_t orders;
  };
  const Case cases[] = {
      {1, {{0, 0}}, 1},
      {12, {{8, 2}, {0, 3}}, 4},
      {13, {{12, 0}, {8, 2}, {0, 3}}, 4},
      {64, {{0, 6}}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    VmSegmentHeader* s = make(c.units);
    EXPECT_EQ(free_blocks(s), c.blocks);
    EXPECT_EQ(s->orders_in_use, c.orders);
    EXPECT_EQ(s->unit_count, c.units);
    EXPECT_EQ(s->size, segment_size(c.units));
    EXPECT_EQ(s->status, VM_STATUS_READY);
    EXPECT_EQ(s->flags, 0u);
    EXPECT_EQ(s->machine, 29u);
    EXPECT_EQ(s->system, 4u);
    EXPECT_EQ(s->self, reinterpret_cast<uintptr_t>(s));
    EXPECT_EQ(s->free_bytes, c.units * VM_UNIT_SIZE);
    EXPECT_EQ(s->allocated_bytes, 0u);
    EXPECT_EQ(s->free_blocks, c.blocks.size());
    for (uint32_t word : s->user) EXPECT_EQ(word, 0u);
    for (int order = static_cast<int>(c.orders); order < VM_MAX_ORDERS; ++order) {
      EXPECT_EQ(s->free_heads[order], VM_NO_UNIT);
    }
  }
}

TEST_F(VmBuddy, SegmentBelowTheMinimumIsRefused) {
  void* memory = raw(VM_MIN_SEGMENT_SIZE);
  EXPECT_VM_PROBLEM(vm_init_segment(memory, VM_MIN_SEGMENT_SIZE - 1), 684);
}

TEST_F(VmBuddy, RequestSizesPickTheirOrders) {
  struct Case {
    size_t size;
    int order;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}, {48, 2}, {49, 3}, {112, 3}, {113, 4}};
  VmSegmentHeader* s = make(64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    void* p = vm_alloc_block(s, c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(header_of(p)->order, c.order);
    EXPECT_EQ(header_of(p)->magic, VM_MAGIC_ALLOCATED);
    EXPECT_EQ(header_of(p)->prev, c.size);
    EXPECT_EQ(vm_block_size(p), (static_cast<size_t>(VM_UNIT_SIZE) << c.order) - 16);
    vm_free_block(s, p);
    EXPECT_EQ(free_blocks(s), (Blocks{{0, 6}}));
  }
}

TEST_F(VmBuddy, SplitAndMergeWithStatistics) {
  testing::internal::CaptureStderr();
  VmSegmentHeader* s = make(16);
  EXPECT_EQ(take_stderr(), stats_lines(0, 256, 0, 1));

  void* p = vm_alloc_block(s, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(unit_of(s, p), 0u);
  // The upper half of each level goes onto its list.
  EXPECT_EQ(free_blocks(s), (Blocks{{2, 1}, {4, 2}, {8, 3}}));
  testing::internal::CaptureStderr();
  vm_print_stats();
  EXPECT_EQ(take_stderr(), stats_lines(32, 224, 1, 3));

  vm_free_block(s, p);
  EXPECT_EQ(free_blocks(s), (Blocks{{0, 4}}));
  testing::internal::CaptureStderr();
  vm_print_stats();
  EXPECT_EQ(take_stderr(), stats_lines(0, 256, 0, 1));
  EXPECT_EQ(vm_total_bytes(), segment_size(16));
}

TEST_F(VmBuddy, BuddiesOfOrderZeroMergeWhenBothAreBack) {
  VmSegmentHeader* s = make(2);
  void* a = vm_alloc_block(s, 0);
  void* b = vm_alloc_block(s, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(vm_alloc_block(s, 0), nullptr);
  vm_free_block(s, a);
  EXPECT_EQ(free_blocks(s), (Blocks{{0, 0}}));
  vm_free_block(s, b);
  EXPECT_EQ(free_blocks(s), (Blocks{{0, 1}}));
  EXPECT_EQ(s->allocated_blocks, 0u);
  EXPECT_EQ(s->free_blocks, 1u);
}

TEST_F(VmBuddy, ReusedBlockComesBackZeroed) {
  VmSegmentHeader* s = make(16);
  auto* p = static_cast<unsigned char*>(vm_alloc_block(s, 100));
  memset(p, 0xAB, vm_block_size(p));
  vm_free_block(s, p);
  auto* q = static_cast<unsigned char*>(vm_alloc_block(s, 100));
  ASSERT_EQ(q, p);
  for (size_t i = 0; i < vm_block_size(q); ++i) ASSERT_EQ(q[i], 0) << i;
}

TEST_F(VmBuddy, OrderTwentyEightEndsTheProgram) {
  VmSegmentHeader* s = make(1);
  EXPECT_VM_PROBLEM(vm_alloc_block(s, size_t{1} << 31), 593);
}

TEST_F(VmBuddy, ExhaustedSegmentGivesNullOrOverflowsToTheHeapOnce) {
  VmSegmentHeader* s = make(1);
  ASSERT_NE(vm_alloc_block(s, 0), nullptr);
  EXPECT_EQ(vm_alloc_block(s, 0), nullptr);
  EXPECT_EQ(s->status, VM_STATUS_READY);

  s->flags |= VM_SEG_OVERFLOW;
  vm_set_overflow_hook(count_overflow);
  void* big = vm_alloc_block(s, 100);
  void* other = vm_alloc_block(s, 5);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(g_overflow_calls, 1);
  EXPECT_EQ(s->status, VM_STATUS_READY | VM_STATUS_OVERFLOWED);
  EXPECT_EQ(header_of(big)->magic, VM_MAGIC_LARGE);
  EXPECT_EQ(header_of(big)->flags, VM_BLOCK_LARGE);
  EXPECT_EQ(vm_block_size(big), 100u);
  EXPECT_EQ(vm_block_size(other), 5u);
  memset(big, 1, 100);
  vm_free_block(s, big);
  vm_free_block(s, other);
  EXPECT_EQ(s->allocated_blocks, 1u);
}

TEST_F(VmBuddy, BlocksOfALaterSegmentGoBackToTheirOwnSegment) {
  for (uint32_t flags : {0u, VM_SEG_OVERFLOW, VM_SEG_FROM_FILE}) {
    SCOPED_TRACE(flags);
    VmSegmentHeader* first = make(1);
    VmSegmentHeader* second = make(16);
    first->flags |= flags;
    vm_append_segment(first, second);
    EXPECT_EQ(second->flags, VM_SEG_APPENDED);
    void* a = vm_alloc_block(first, 0);
    void* b = vm_alloc_block(first, 100);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(header_of(b)->segment_index, 1);
    EXPECT_EQ(second->allocated_blocks, 1u);
    vm_free_block(first, b);
    EXPECT_EQ(free_blocks(second), (Blocks{{0, 4}}));
    EXPECT_EQ(second->free_bytes, 256u);
    EXPECT_EQ(first->free_bytes, 0u);
    EXPECT_EQ(first->allocated_blocks, 1u);
    vm_free_block(first, a);
    EXPECT_EQ(free_blocks(first), (Blocks{{0, 0}}));
  }
}

TEST_F(VmBuddy, BadPointersOnlyPrint) {
  VmSegmentHeader* s = make(2);
  void* a = vm_alloc_block(s, 0);
  void* b = vm_alloc_block(s, 0);
  alignas(16) VmBlockHeader fake[2] = {};
  fake[0].flags = VM_BLOCK_LARGE;
  fake[0].magic = VM_MAGIC_ALLOCATED;

  testing::internal::CaptureStderr();
  vm_free_block(s, &fake[1]);
  EXPECT_EQ(take_stderr(), "vm: bad alloc pointer\n");
  fake[0] = VmBlockHeader{};
  testing::internal::CaptureStderr();
  vm_free_block(s, &fake[1]);
  EXPECT_EQ(take_stderr(), "vm: bad vm pointer\n");

  // Given back twice: once a free block, once a header inside a merged block.
  vm_free_block(s, b);
  testing::internal::CaptureStderr();
  vm_free_block(s, b);
  EXPECT_EQ(take_stderr(), "vm: bad vm pointer\n");
  vm_free_block(s, a);
  testing::internal::CaptureStderr();
  vm_free_block(s, b);
  EXPECT_EQ(take_stderr(), "vm: bad vm pointer\n");
  EXPECT_EQ(free_blocks(s), (Blocks{{0, 1}}));
  EXPECT_EQ(s->allocated_blocks, 0u);
}

TEST_F(VmBuddy, FreeChecksTheBlockAgainstItsSegment) {
  VmSegmentHeader* first = make(1);
  VmSegmentHeader* second = make(16);
  vm_append_segment(first, second);
  vm_alloc_block(first, 0);
  void* later = vm_alloc_block(first, 0);
  // Index 1 counted from a segment that has no next one.
  EXPECT_VM_PROBLEM(vm_free_block(second, later), 419);

  // A header that is not on a unit boundary.
  auto* p = static_cast<char*>(vm_alloc_block(second, 40));
  auto* skewed = reinterpret_cast<VmBlockHeader*>(p + 8);
  *skewed = *header_of(p);
  skewed->segment_index = 0;
  EXPECT_VM_PROBLEM(vm_free_block(second, skewed + 1), 426);
}

TEST_F(VmBuddy, FreeListInsertChecksTheOldHead) {
  VmSegmentHeader* s = make(16);
  void* p = vm_alloc_block(s, 1);
  void* q = vm_alloc_block(s, 1);  // unit 2: the list of order 1 is empty again
  vm_free_block(s, q);
  block_at(s, 2)->flags = 0;  // the head of order 1 no longer looks free
  EXPECT_VM_PROBLEM(vm_free_block(s, p), 280);
}

TEST_F(VmBuddy, FreeSpaceWatcherFiresAboutEveryPercent) {
  VmSegmentHeader* s = make(4096);  // 65536 bytes of units: one call per 1024 free bytes
  vm_set_free_watcher(watch);
  std::vector<void*> blocks;
  for (int i = 0; i < 64; ++i) blocks.push_back(vm_alloc_block(s, 16));  // 32 bytes each
  // The first block, then the first one below 63 x 1024 free bytes; 62 x 1024
  // is reached but not crossed.
  EXPECT_EQ(g_watched, (std::vector<uint32_t>{65504, 64480}));
  g_watched.clear();
  for (void* b : blocks) vm_free_block(s, b);
  EXPECT_EQ(g_watched, (std::vector<uint32_t>{64512, 65536}));
}

TEST_F(VmBuddy, SweepGivesBackUnmarkedBlocksAndMarksHoldOnePass) {
  VmSegmentHeader* s = make(64);
  void* a = vm_alloc_block(s, 16);
  void* b = vm_alloc_block(s, 16);
  set_rlsmem_keep_ptrs(1);
  void* kept = vm_alloc_block(s, 16);
  set_rlsmem_keep_ptrs(0);
  void* d = vm_alloc_block(s, 100);
  EXPECT_EQ(vm_mark_block(a), 1);
  EXPECT_EQ(vm_mark_block(kept), 0);
  EXPECT_EQ(header_of(kept)->flags, VM_BLOCK_KEPT);

  EXPECT_EQ(vm_sweep(s), 1);
  EXPECT_EQ(s->allocated_blocks, 2u);
  EXPECT_EQ(header_of(b)->magic, VM_MAGIC_FREE);
  EXPECT_EQ(header_of(d)->magic, VM_MAGIC_FREE);
  EXPECT_EQ(header_of(a)->magic, VM_MAGIC_ALLOCATED);
  EXPECT_EQ(header_of(a)->flags, 0);  // the mark is spent

  vm_sweep(s);  // not marked again: it goes
  EXPECT_EQ(s->allocated_blocks, 1u);
  EXPECT_EQ(header_of(kept)->magic, VM_MAGIC_ALLOCATED);
  EXPECT_EQ(s->free_bytes, 64u * VM_UNIT_SIZE - 32);

  vm_free_block(s, kept);
  EXPECT_EQ(free_blocks(s), (Blocks{{0, 6}}));
}

TEST_F(VmBuddy, SweepStepsOverHeadersLeftInsideMergedBlocks) {
  for (size_t size : {size_t{0}, size_t{16}, size_t{100}}) {
    SCOPED_TRACE(size);
    VmSegmentHeader* s = make(64);
    void* low = vm_alloc_block(s, size);
    void* high = vm_alloc_block(s, size);
    void* far = vm_alloc_block(s, 200);
    vm_free_block(s, high);
    EXPECT_EQ(vm_mark_block(far), 1);
    // The low block merges with its free buddy; the walk then meets the
    // buddy's header inside the merged block.
    vm_sweep(s);
    EXPECT_EQ(s->allocated_blocks, 1u);
    vm_sweep(s);
    EXPECT_EQ(free_blocks(s), (Blocks{{0, 6}}));
    EXPECT_EQ(s->allocated_blocks, 0u);
    (void)low;
  }
}

TEST_F(VmBuddy, ImageSavedAndLoadedBack) {
  VmSegmentHeader* s = make(256);
  auto* text = static_cast<char*>(vm_alloc_block(s, 40));
  snprintf(text, 40, "kept across the file");
  void* other = vm_alloc_block(s, 300);
  const uint32_t text_unit = unit_of(s, text);
  const uint32_t other_unit = unit_of(s, other);

  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(fwrite(s, 1, s->size, file), s->size);
  rewind(file);
  auto* loaded = static_cast<VmSegmentHeader*>(raw(segment_size(256)));
  ASSERT_EQ(fread(loaded, 1, segment_size(256), file), segment_size(256));
  fclose(file);
  loaded->status = 0;

  EXPECT_EQ(vm_check_vm_file(loaded, segment_size(256)), VM_FILE_ACCEPTED);
  EXPECT_EQ(loaded->status, VM_STATUS_READY);
  EXPECT_EQ(loaded->flags, VM_SEG_FROM_FILE);
  EXPECT_EQ(loaded->self, reinterpret_cast<uintptr_t>(loaded));
  EXPECT_EQ(loaded->next_in_chain, 0u);
  EXPECT_EQ(vm_total_bytes(), 2 * segment_size(256));
  auto* loaded_text = reinterpret_cast<char*>(block_at(loaded, text_unit) + 1);
  EXPECT_STREQ(loaded_text, "kept across the file");

  vm_free_block(loaded, block_at(loaded, other_unit) + 1);
  vm_free_block(loaded, loaded_text);
  EXPECT_EQ(free_blocks(loaded), (Blocks{{0, 8}}));
  EXPECT_NE(vm_alloc_block(loaded, 4000), nullptr);
  EXPECT_EQ(s->allocated_blocks, 2u);  // the original is untouched
}

// A segment saved from the second place of a chain holds blocks of chain
// index 1; loaded, it heads its own chain and its blocks are freed there.
TEST_F(VmBuddy, ImageOfALaterSegmentFreesItsBlocksWhenLoaded) {
  VmSegmentHeader* first = make(1);
  VmSegmentHeader* second = make(16);
  vm_append_segment(first, second);
  ASSERT_NE(vm_alloc_block(first, 0), nullptr);
  void* block = vm_alloc_block(first, 100);
  ASSERT_EQ(header_of(block)->segment_index, 1);
  const uint32_t unit = unit_of(second, block);

  auto* loaded = static_cast<VmSegmentHeader*>(raw(second->size));
  memcpy(loaded, second, second->size);
  loaded->status = 0;
  loaded->flags = 0;
  ASSERT_EQ(vm_check_vm_file(loaded, loaded->size), VM_FILE_ACCEPTED);
  EXPECT_EQ(block_at(loaded, unit)->segment_index, 0);
  vm_free_block(loaded, block_at(loaded, unit) + 1);
  EXPECT_EQ(free_blocks(loaded), (Blocks{{0, 4}}));
  EXPECT_EQ(second->allocated_blocks, 1u);  // the saved segment is untouched
}

TEST_F(VmBuddy, ImageOfAnotherVersionIsSetUpAfreshAndSaysSo) {
  VmSegmentHeader* s = make(64);
  vm_alloc_block(s, 100);
  VmSegmentHeader* image = copy_of(s);
  char own[VM_VERSION_SIZE];
  memcpy(own, s->version, sizeof own);
  memcpy(image->version, "another build", 14);

  testing::internal::CaptureStderr();
  const int result = vm_check_vm_file(image, image->size);
  const std::string printed = take_stderr();
  EXPECT_EQ(result, VM_FILE_RESET);
  EXPECT_THAT(printed, StartsWith("Illegal ZEL/V version\n"));
  EXPECT_EQ(free_blocks(image), (Blocks{{0, 6}}));
  EXPECT_EQ(image->allocated_blocks, 0u);
  EXPECT_EQ(memcmp(image->version, own, sizeof own), 0);
  // Listed once, beside the original.
  vm_print_stats();
  EXPECT_EQ(vm_total_bytes(), 2 * segment_size(64));
}

TEST_F(VmBuddy, ImageOfAnotherSizeSystemOrMachineEndsTheProgram) {
  VmSegmentHeader* s = make(64);
  struct Case {
    const char* reason;
    void (*spoil)(VmSegmentHeader*);
    uint32_t expected_size_delta;
  };
  const Case cases[] = {
      {"Illegal segment size", [](VmSegmentHeader*) {}, 16},
      {"Illegal segment size", [](VmSegmentHeader* h) { h->size += 16; }, 0},
      {"Illegal operating sistem", [](VmSegmentHeader* h) { h->system = 2; }, 0},
      {"Illegal machine", [](VmSegmentHeader* h) { h->machine = 30; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    VmSegmentHeader* image = copy_of(s);
    c.spoil(image);
    const uint32_t expected = segment_size(64) + c.expected_size_delta;
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          vm_check_vm_file(image, expected);
        },
        ExitedWithCode(2),
        StartsWith(std::string("VM-File must be recreated (") + c.reason + ")\n" + FATAL_LINE));
  }
}

TEST_F(VmBuddy, CorruptImageIsRefusedBeforeItsListsAreUsed) {
  // Free blocks of orders 1, 2 and 4 at units 2, 4 and 16; order 3 taken.
  VmSegmentHeader* s = make(32);
  vm_alloc_block(s, 1);
  vm_alloc_block(s, 100);
  ASSERT_EQ(free_blocks(s), (Blocks{{2, 1}, {4, 2}, {16, 4}}));
  struct Case {
    const char* what;
    const char* reason;
    void (*spoil)(VmSegmentHeader*);
  };
  const Case cases[] = {
      {"head far outside", "Illegal free list",
       [](VmSegmentHeader* h) { h->free_heads[1] = 0x00100000; }},
      {"head of an order not in use", "Illegal free list",
       [](VmSegmentHeader* h) { h->free_heads[7] = 0; }},
      {"head at a taken block", "Illegal free list",
       [](VmSegmentHeader* h) { h->free_heads[2] = 8; }},
      {"next link outside", "Illegal free list",
       [](VmSegmentHeader* h) { block_at(h, 16)->next = 40; }},
      {"list that loops", "Illegal free list",
       [](VmSegmentHeader* h) { block_at(h, 4)->next = 4; }},
      {"free block on no list", "Illegal free list",
       [](VmSegmentHeader* h) { h->free_heads[4] = VM_NO_UNIT; }},
      {"order beyond the orders", "Illegal block",
       [](VmSegmentHeader* h) { block_at(h, 16)->order = 40; }},
      {"block past the end", "Illegal block",
       [](VmSegmentHeader* h) { block_at(h, 16)->order = 5; }},
      {"unknown magic", "Illegal block",
       [](VmSegmentHeader* h) { block_at(h, 8)->magic = 0x1234; }},
      {"unit count", "Illegal unit count", [](VmSegmentHeader* h) { h->unit_count += 1000; }},
      {"orders in use", "Illegal unit count", [](VmSegmentHeader* h) { h->orders_in_use = 28; }},
      {"free bytes", "Illegal block counts", [](VmSegmentHeader* h) { h->free_bytes += 16; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VmSegmentHeader* image = copy_of(s);
    c.spoil(image);
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          vm_check_vm_file(image, image->size);
        },
        ExitedWithCode(2),
        StartsWith(std::string("VM-File must be recreated (") + c.reason + ")\n" + FATAL_LINE));
  }
}

TEST_F(VmBuddy, RefusedImageIsAnsweredWhenTheFatalExitReturns) {
  VmSegmentHeader* s = make(32);
  VmSegmentHeader* image = copy_of(s);
  image->free_heads[5] = 0x7FFFFFFF;
  const ZelFatalRaiseHook previous = zel_set_fatal_raise_hook(ignore_raise);
  zel_set_fatal_trap(1);
  testing::internal::CaptureStderr();
  const int result = vm_check_vm_file(image, image->size);
  const std::string printed = take_stderr();
  zel_set_fatal_trap(0);
  zel_set_fatal_raise_hook(previous);
  EXPECT_EQ(result, VM_FILE_REFUSED);
  EXPECT_EQ(printed, "VM-File must be recreated (Illegal free list)\n");
  EXPECT_EQ(image->flags, 0u);
  vm_print_stats();
  EXPECT_EQ(vm_total_bytes(), segment_size(32));  // not listed
}
