// Tests of memory zones (and arrays made in them), pools, block lists, the
// structure-array helpers with their callbacks, and compact copies.
#include "foundation/zone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/tests/death_support.h"
#include "foundation/trap.h"
#include "foundation/xarray.h"

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;

namespace {

int32_t heap_blocks() {
  int32_t blocks = 0;
  getmem_counters(&blocks, nullptr, nullptr, nullptr);
  return blocks;
}

char* at(void* p) { return static_cast<char*>(p); }

// ---- error_break inside a region of the memory trap ----

jmp_buf s_region;
int s_zone = -1;
int32_t s_size = 0;

// Runs `action` in a region of the memory trap: true when it raised.
bool raises_memory_trap(void (*action)()) {
  if (setjmp(s_region) != 0) {
    trap_pop();
    return true;
  }
  trap_push(s_region, TRAP_MEMORY);
  action();
  trap_pop();
  return false;
}

// Reports of zel_report_fatal go to standard error while its print switch is on.
class ReportsOn : public ::testing::Test {
 protected:
  void SetUp() override { zel_set_error_print(1); }
  void TearDown() override { zel_set_error_print(0); }
  static std::string fatal(const std::string& function, const std::string& message) {
    return "*** FATAL ERROR in " + function + " : ***\n\t" + message + "\n";
  }
};

}  // namespace

// ---- Memory zones ----

TEST(Zone, BlockSizeBelowOneMeansTheDefault) {
  struct Case {
    int32_t asked;
    int32_t block_size;
  } cases[] = {{0, ZONE_DEFAULT_BLOCK_SIZE}, {-5, ZONE_DEFAULT_BLOCK_SIZE}, {1, 1}, {1000, 1000}};
  for (const Case& c : cases) {
    const int zone = create_zone(c.asked);
    EXPECT_EQ(zone_block_size(zone), c.block_size) << c.asked;
    free_zone(zone);
  }
}

TEST(Zone, PiecesAreRoundedToEightBytes) {
  struct Case {
    int32_t size;
    int32_t taken;
  } cases[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {100, 104}};
  for (const Case& c : cases) {
    const int zone = create_zone(0);
    char* first = at(zone_getmem(zone, c.size));
    char* second = at(zone_getmem(zone, 1));
    EXPECT_EQ(second - first, c.taken) << c.size;
    free_zone(zone);
  }
}

// The threshold of a default zone is 65435 / 20 x 19 = 62149: once the
// first block is used beyond it, the search starts at the next block, so a
// small piece no longer goes into the first block's remaining room.
TEST(Zone, FirstBlockUsedBeyondTheThresholdIsNotSearchedAgain) {
  const int32_t threshold = ZONE_DEFAULT_BLOCK_SIZE / 20 * 19;
  ASSERT_EQ(threshold, 62149);
  struct Case {
    int32_t used;  // a multiple of 8
    bool next_in_same_block;
  } cases[] = {
      {62144, true},   // at most the threshold
      {62152, false},  // beyond it
      {62160, false},  // beyond it, though not beyond 65435 x 19 / 20 = 62163
  };
  for (const Case& c : cases) {
    const int zone = create_zone(0);
    // The block that a piece opens is only checked by the next piece.
    char* first = at(zone_getmem(zone, 8));
    zone_getmem(zone, c.used - 8);
    char* next = at(zone_getmem(zone, 8));
    EXPECT_EQ(next == first + c.used, c.next_in_same_block) << c.used;
    EXPECT_EQ(reset_zone(zone), c.next_in_same_block ? 1 : 2) << c.used;
    free_zone(zone);
  }
}

TEST(Zone, SearchTakesTheFirstBlockWithRoom) {
  const int zone = create_zone(1000);
  char* b0 = at(zone_getmem(zone, 600));
  char* b1 = at(zone_getmem(zone, 600));  // no room left in block 0
  EXPECT_EQ(zone_getmem(zone, 400), b0 + 600);  // block 0 fits exactly
  EXPECT_EQ(zone_getmem(zone, 8), b1 + 600);
  char* whole = at(zone_getmem(zone, 1000));  // a whole block: a new one
  EXPECT_TRUE(whole != b0 && whole != b1);
  EXPECT_EQ(reset_zone(zone), 3);
  free_zone(zone);
}

// Only the used count of the block where the search starts moves the start
// on, and a block newly opened for a piece never does, however full.
TEST(Zone, SearchStartMovesOnlyWithItsOwnBlock) {
  const int zone = create_zone(1000);  // threshold 950
  char* b0 = at(zone_getmem(zone, 960));     // a new block used beyond the threshold
  EXPECT_EQ(zone_getmem(zone, 40), b0 + 960);  // still searched; now block 1 starts
  char* b1 = at(zone_getmem(zone, 904));
  char* b2 = at(zone_getmem(zone, 200));
  EXPECT_EQ(zone_getmem(zone, 752), b2 + 200);  // block 2 passes the threshold, block 1 not
  EXPECT_EQ(zone_getmem(zone, 96), b1 + 904);   // so the search still starts at block 1
  EXPECT_EQ(reset_zone(zone), 3);
  free_zone(zone);
}

TEST(Zone, ResetZeroesEveryBlockAndStartsAtTheFirst) {
  const int zone = create_zone(256);
  char* b0 = at(zone_getmem(zone, 200));
  char* b1 = at(zone_getmem(zone, 200));
  memset(b0, 0x5A, 200);
  memset(b1, 0x5A, 200);
  EXPECT_EQ(reset_zone(zone), 2);
  EXPECT_EQ(std::vector<char>(b0, b0 + 256), std::vector<char>(256, 0));
  EXPECT_EQ(std::vector<char>(b1, b1 + 256), std::vector<char>(256, 0));
  EXPECT_EQ(zone_getmem(zone, 8), b0);
  free_zone(zone);
}

TEST(Zone, FreeReleasesTheBlocksAndTheRecordIsReused) {
  free_zone(create_zone(1));  // the zone table itself stays
  const int32_t before = heap_blocks();
  const int zone = create_zone(4096);
  zone_getmem(zone, 4000);
  zone_getmem(zone, 4000);
  EXPECT_GT(heap_blocks(), before);
  free_zone(zone);
  EXPECT_EQ(heap_blocks(), before);
  const int again = create_zone(4096);
  EXPECT_EQ(again, zone);
  free_zone(again);
}

TEST(Zone, MisuseRaisesTheMemoryTrap) {
  const int live = create_zone(100);
  const int freed = create_zone(100);
  free_zone(freed);
  struct Case {
    const char* what;
    int zone;
    int32_t size;
  } cases[] = {
      {"negative index", -1, 8},
      {"index past the table", 1000, 8},
      {"freed zone", freed, 8},
      {"piece larger than a block", live, 101},
      {"piece larger than a block once rounded", live, 97},
  };
  for (const Case& c : cases) {
    s_zone = c.zone;
    s_size = c.size;
    EXPECT_TRUE(raises_memory_trap([] { zone_getmem(s_zone, s_size); })) << c.what;
  }
  s_zone = live;
  EXPECT_FALSE(raises_memory_trap([] { zone_getmem(s_zone, 96); }));
  s_zone = freed;
  EXPECT_TRUE(raises_memory_trap([] { reset_zone(s_zone); }));
  EXPECT_TRUE(raises_memory_trap([] { zone_block_size(s_zone); }));
  EXPECT_TRUE(raises_memory_trap([] { free_zone(s_zone); }));
  free_zone(live);
}

TEST(Zone, MisuseOutsideATrapReturnsNothing) {
  const int zone = create_zone(100);
  EXPECT_EQ(zone_getmem(zone, 200), nullptr);
  free_zone(zone);
  EXPECT_EQ(zone_getmem(zone, 8), nullptr);
  EXPECT_EQ(zone_block_size(zone), 0);
  EXPECT_EQ(reset_zone(zone), 0);
}

TEST(Zone, NoZoneTableYetIsMisuse) {
  // The table is process state: look at it in a fresh process.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        s_zone = 0;
        s_size = 8;
        const bool raised = raises_memory_trap([] { zone_getmem(s_zone, s_size); });
        fprintf(stderr, "raised %d\n", raised ? 1 : 0);
        exit(0);
      },
      ::testing::ExitedWithCode(0), "raised 1");
  GTEST_FLAG_SET(death_test_style, style);
}

// ---- Arrays in a zone ----

TEST(ZoneArray, LivesInItsZoneAndGrowsByThePlainStep) {
  const int zone = create_zone(0);
  int64_t* a = static_cast<int64_t*>(XAR_ALLOC(zone, 0, sizeof(int64_t), 3));
  ASSERT_NE(a, nullptr);
  const int32_t before = heap_blocks();
  EXPECT_EQ(xar_trailer(a)->zone, zone);
  std::vector<int32_t> capacities;
  for (int64_t v = 0; v < 10; v++) {
    XAR_APPEND(&a, 1, &v);
    if (capacities.empty() || capacities.back() != xar_capacity(a)) {
      capacities.push_back(xar_capacity(a));
    }
  }
  // The growth does not speed up with relocations: every step is 3 elements
  // (a heap array would go 1, 4, 8, ...).
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 4, 7, 10}));
  EXPECT_EQ(xar_trailer(a)->zone, zone);
  for (int64_t v = 0; v < 10; v++) EXPECT_EQ(a[v], v);
  EXPECT_EQ(heap_blocks(), before);  // every copy came from the zone's one block
  XAR_FREE(&a);
  EXPECT_EQ(a, nullptr);
  free_zone(zone);
}

TEST(ZoneArray, FreeLeavesTheMemoryInTheZone) {
  const int zone = create_zone(512);
  int64_t* a = static_cast<int64_t*>(XAR_ALLOC(zone, 4, sizeof(int64_t), 1));
  int64_t* kept = a;
  a[3] = 77;
  XAR_FREE(&a);
  EXPECT_EQ(kept[3], 77);  // still zone memory, released only with the zone
  free_zone(zone);
}

// ---- Pools ----

TEST(Pool, RequestsLargerThanAChunkAreBigBlocksThatResetReleases) {
  Pool* pool = pool_new(1000);
  pool_getmem(pool, 10);
  const int32_t with_chunk = heap_blocks();
  char* big = at(pool_getmem(pool, 1001));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(heap_blocks(), with_chunk + 1);
  memset(big, 1, 1001);
  EXPECT_EQ(XAR_COUNT(&pool->big_blocks), 1);
  EXPECT_EQ(pool_reset(pool), 1);
  EXPECT_EQ(heap_blocks(), with_chunk);
  EXPECT_EQ(XAR_COUNT(&pool->big_blocks), 0);
  pool_free(pool);
}

TEST(Pool, ChunksAreSearchedFromTheNewest) {
  Pool* pool = pool_new(100);
  char* c0 = at(pool_getmem(pool, 40));
  char* c1 = at(pool_getmem(pool, 64));  // 40 + 64 does not fit in chunk 0
  EXPECT_NE(c1, c0 + 40);
  EXPECT_EQ(pool_getmem(pool, 40), c0 + 40);  // chunk 1 is full for it, chunk 0 is not
  EXPECT_EQ(pool_getmem(pool, 24), c1 + 64);  // the newest chunk is tried first
  EXPECT_EQ(pool_getmem(pool, 1), c1 + 88);   // rounded to 8
  EXPECT_EQ(pool->last_chunk, 1);
  pool_free(pool);
}

TEST(Pool, ResetZeroesTheUsedPartsAndStartsAgain) {
  Pool* pool = pool_new(64);
  char* first = at(pool_getmem(pool, 60));
  char* second = at(pool_getmem(pool, 60));
  memset(first, 7, 60);
  memset(second, 7, 60);
  EXPECT_EQ(pool_reset(pool), 2);
  EXPECT_EQ(pool_getmem(pool, 64), second);  // the newest chunk is free again
  EXPECT_EQ(std::vector<char>(first, first + 64), std::vector<char>(64, 0));
  EXPECT_EQ(std::vector<char>(second, second + 64), std::vector<char>(64, 0));
  pool_free(pool);
}

TEST(Pool, ChunkSizeThatIsNoMultipleOfEightIsResetInsideItsChunks) {
  Pool* pool = pool_new(1001);
  char* piece = at(pool_getmem(pool, 1001));  // rounds to 1008 in a 1001-byte chunk
  memset(piece, 3, 1001);
  EXPECT_EQ(pool_reset(pool), 1);
  EXPECT_EQ(piece[1000], 0);
  pool_free(pool);
}

TEST(Pool, FreeReleasesEverything) {
  const int32_t before = heap_blocks();
  Pool* pool = pool_new(2000);
  for (int i = 0; i < 5; i++) pool_getmem(pool, 1500);
  pool_getmem(pool, 5000);
  pool_free(pool);
  EXPECT_EQ(heap_blocks(), before);
}

// ---- Block lists ----

TEST(BlockList, ReserveMustFitInTheLastBlock) {
  struct Case {
    int32_t size;
    int32_t reserve;
    bool new_block;
  } cases[] = {
      {100, 0, false},  // exactly the 100 bytes left
      {100, 50, true},  // the reserve does not fit
      {50, 50, false},
      {101, 0, true},
  };
  for (const Case& c : cases) {
    BlockListEntry* list = nullptr;
    char* first = at(block_getmem(&list, 900, 1000, 0));
    char* piece = at(block_getmem(&list, c.size, 1000, c.reserve));
    EXPECT_EQ(XAR_COUNT(&list), c.new_block ? 2 : 1) << c.size << "+" << c.reserve;
    EXPECT_EQ(piece == first + 900, !c.new_block);
    EXPECT_EQ(list[XAR_COUNT(&list) - 1].used, c.new_block ? c.size : 900 + c.size);
    block_free(&list);
    EXPECT_EQ(list, nullptr);
  }
}

TEST(BlockList, PiecesAreNotRounded) {
  BlockListEntry* list = nullptr;
  char* a = at(block_getmem(&list, 3, 0, 0));
  EXPECT_EQ(block_getmem(&list, 5, 0, 0), a + 3);
  block_free(&list);
}

TEST(BlockList, RequestLargerThanABlockIsRefusedAtDebugLevelZero) {
  struct Case {
    int32_t size;
    int32_t block_size;
    int32_t reserve;
    bool refused;
  } cases[] = {
      {ZONE_DEFAULT_BLOCK_SIZE, 0, 0, false},
      {ZONE_DEFAULT_BLOCK_SIZE + 1, 0, 0, true},
      {60, 100, 40, false},
      {60, 100, 41, true},
  };
  for (const Case& c : cases) {
    BlockListEntry* list = nullptr;
    CaptureStdout();
    void* piece = block_getmem(&list, c.size, c.block_size, c.reserve);
    const std::string out = captured();
    EXPECT_EQ(piece == nullptr, c.refused) << c.size;
    EXPECT_EQ(out, c.refused ? "block_getmem: requested size larger than block!\n" : "");
    block_free(&list);
  }
}

TEST(BlockList, MisuseIsFatalAtOtherDebugLevels) {
  expect_fatal("block_getmem: requested size larger than block!\n", [] {
    zel_set_debug_level(1);
    BlockListEntry* list = nullptr;
    block_getmem(&list, 200, 100, 0);
  });
  expect_fatal("block_truncate: requested size larger than block!\n", [] {
    zel_set_debug_level(1);
    BlockListEntry* list = nullptr;
    block_getmem(&list, 10, 100, 0);
    block_truncate(&list, 11);
  });
}

TEST(BlockList, TruncateGivesTheLastBytesBack) {
  BlockListEntry* list = nullptr;
  block_truncate(&list, 5);  // no list: nothing
  char* a = at(block_getmem(&list, 10, 100, 0));
  block_truncate(&list, 4);
  EXPECT_EQ(block_getmem(&list, 1, 100, 0), a + 6);
  CaptureStdout();
  block_truncate(&list, 8);
  EXPECT_EQ(captured(), "block_truncate: requested size larger than block!\n");
  EXPECT_EQ(list[0].used, 7);
  block_free(&list);
}

TEST(BlockList, FreeReleasesEveryBlock) {
  const int32_t before = heap_blocks();
  BlockListEntry* list = nullptr;
  for (int i = 0; i < 4; i++) block_getmem(&list, 3000, 4000, 0);
  EXPECT_EQ(XAR_COUNT(&list), 4);
  block_free(&list);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(heap_blocks(), before);
}

// ---- Structures and arrays of structures ----

namespace {

// An element that owns a text of its own.
struct Named {
  char* name;
  int32_t id;
};

int s_frees = 0;
int s_copies = 0;

char* own_text(const char* text) {
  char* copy = static_cast<char*>(getmem(static_cast<int32_t>(strlen(text)) + 1));
  memcpy(copy, text, strlen(text) + 1);
  return copy;
}

void free_named(void* element) {
  Named* named = static_cast<Named*>(element);
  rlsmem_and_null(&named->name);
  s_frees++;
}

void copy_named(const void* source, void* target) {
  const Named* from = static_cast<const Named*>(source);
  Named* to = static_cast<Named*>(target);
  to->name = own_text(from->name);
  to->id = from->id;
  s_copies++;
}

Named* named_array(std::initializer_list<const char*> names) {
  Named* a = static_cast<Named*>(xar_alloc(0, sizeof(Named), 4));
  int32_t id = 0;
  for (const char* name : names) {
    Named n = {own_text(name), id++};
    XAR_APPEND(&a, 1, &n);
  }
  return a;
}

std::vector<std::string> names_of(Named* a) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < XAR_COUNT(&a); i++) names.push_back(a[i].name);
  return names;
}

class StructArray : public ReportsOn {
 protected:
  void SetUp() override {
    ReportsOn::SetUp();
    s_frees = 0;
    s_copies = 0;
  }
};

}  // namespace

TEST_F(StructArray, CopyFreesTheOldTargetAndCopiesEveryElement) {
  Named* source = named_array({"alpha", "beta", "gamma"});
  Named* target = named_array({"old1", "old2"});
  void* result = xar_str_copy(&source, &target, free_named, copy_named);
  EXPECT_EQ(result, target);
  EXPECT_EQ(s_frees, 2);
  EXPECT_EQ(s_copies, 3);
  EXPECT_EQ(names_of(target), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_NE(target[0].name, source[0].name);  // deep copies
  EXPECT_EQ(target[2].id, 2);
  xar_str_free(&source, free_named);
  xar_str_free(&target, free_named);
  EXPECT_EQ(s_frees, 2 + 6);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(target, nullptr);
}

TEST_F(StructArray, CopyIntoNoArrayMakesOne) {
  Named* source = named_array({"one"});
  Named* target = nullptr;
  ASSERT_NE(xar_str_copy(&source, &target, free_named, copy_named), nullptr);
  EXPECT_EQ(names_of(target), (std::vector<std::string>{"one"}));
  EXPECT_EQ(s_frees, 0);
  int32_t elem_size = 0, reloc = 0;
  XAR_PARAMS(&target, &elem_size, &reloc, nullptr, nullptr);
  EXPECT_EQ(elem_size, static_cast<int32_t>(sizeof(Named)));
  EXPECT_EQ(reloc, 4);
  xar_str_free(&source, free_named);
  xar_str_free(&target, free_named);
}

TEST_F(StructArray, CopyRefusesBadParameters) {
  Named* source = named_array({"x"});
  Named* alias = source;
  Named* none = nullptr;
  Named* target = nullptr;
  struct Case {
    void* from;
    void* to;
    bool reported;
  } cases[] = {
      {nullptr, &target, true},
      {&source, nullptr, true},
      {&source, &source, true},
      {&source, &alias, true},   // both hold the same array
      {&none, &target, false},   // nothing to copy
  };
  for (const Case& c : cases) {
    CaptureStderr();
    EXPECT_EQ(xar_str_copy(c.from, c.to, free_named, copy_named), nullptr);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(err.find(fatal("xar_str_copy", "bad parameters")) != std::string::npos,
              c.reported);
  }
  EXPECT_EQ(s_copies, 0);
  EXPECT_EQ(target, nullptr);
  xar_str_free(&source, free_named);
}

// A target of another element size is left alone, and nothing is copied into
// elements too small for the source's.
TEST_F(StructArray, CopyIntoATargetOfAnotherSizeCopiesNothing) {
  Named* source = named_array({"big", "bigger"});
  int32_t* target = static_cast<int32_t*>(xar_alloc(1, sizeof(int32_t), 1));
  CaptureStderr();
  EXPECT_EQ(xar_str_copy(&source, &target, free_named, copy_named), nullptr);
  EXPECT_THAT(GetCapturedStderr(),
              HasSubstr(fatal("xar_str_alloc_or_resize",
                              "inconsistent size: old (4) != request (" +
                                  std::to_string(sizeof(Named)) + ") - SERIOUS ERROR.")));
  EXPECT_EQ(s_copies, 0);
  EXPECT_EQ(XAR_COUNT(&target), 1);
  XAR_FREE(&target);
  xar_str_free(&source, free_named);
}

TEST_F(StructArray, AllocOrResizeFreesEveryExistingElement) {
  Named* a = named_array({"a", "b", "c"});
  xar_str_alloc_or_resize(&a, 1, sizeof(Named), 4, free_named);
  EXPECT_EQ(s_frees, 3);
  EXPECT_EQ(XAR_COUNT(&a), 1);
  EXPECT_EQ(a[0].name, nullptr);  // freed by the callback
  CaptureStderr();
  xar_str_alloc_or_resize(nullptr, 1, sizeof(Named), 4, free_named);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(fatal("xar_str_alloc_or_resize", "bad parameter: xar")));
  XAR_FREE(&a);
}

TEST_F(StructArray, DeleteFreesTheElementsItRemoves) {
  Named* a = named_array({"a", "b", "c", "d"});
  xar_str_delete(&a, 1, 2, free_named);
  EXPECT_EQ(s_frees, 2);
  EXPECT_EQ(names_of(a), (std::vector<std::string>{"a", "d"}));
  struct Case {
    int32_t index, n;
  } bad[] = {{1, 2}, {2, 1}, {-1, 1}, {0, -1}};
  for (const Case& c : bad) {
    CaptureStderr();
    xar_str_delete(&a, c.index, c.n, free_named);
    EXPECT_THAT(GetCapturedStderr(),
                HasSubstr(fatal("xar_str_delete", "bad parameters: idx or n_elems")))
        << c.index << "," << c.n;
  }
  EXPECT_EQ(s_frees, 2);
  EXPECT_EQ(names_of(a), (std::vector<std::string>{"a", "d"}));
  xar_str_free(&a, free_named);
}

TEST_F(StructArray, FreeOfNoArrayDoesNothing) {
  Named* none = nullptr;
  xar_str_free(&none, free_named);
  EXPECT_EQ(s_frees, 0);
  CaptureStderr();
  xar_str_free(nullptr, free_named);
  xar_str_delete(nullptr, 0, 0, free_named);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(fatal("xar_str_free", "bad parameter: xar")));
  EXPECT_THAT(err, HasSubstr(fatal("xar_str_delete", "bad parameter: xar")));
}

TEST_F(StructArray, CopyFromAPlainArray) {
  Named plain[2] = {{const_cast<char*>("p"), 5}, {const_cast<char*>("q"), 6}};
  Named* target = named_array({"old"});
  EXPECT_EQ(array_to_xar_str_copy(plain, &target, 2, sizeof(Named), 3, free_named, copy_named),
            target);
  EXPECT_EQ(s_frees, 1);
  EXPECT_EQ(names_of(target), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(target[1].id, 6);
  // No plain array and no count: the target stays as it is.
  Named* kept = target;
  EXPECT_EQ(array_to_xar_str_copy(nullptr, &target, 0, sizeof(Named), 3, free_named, copy_named),
            kept);
  EXPECT_EQ(names_of(target), (std::vector<std::string>{"p", "q"}));
  xar_str_free(&target, free_named);
}

TEST_F(StructArray, CopyFromAPlainArrayRefusesBadParameters) {
  Named plain[1] = {{const_cast<char*>("p"), 5}};
  Named* target = named_array({"t"});
  struct Case {
    const char* what;
    const void* array;
    void* to;
    int32_t count, elem_size, reloc;
  } cases[] = {
      {"no target address", plain, nullptr, 1, sizeof(Named), 1},
      {"the target's own array", target, &target, 1, sizeof(Named), 1},
      {"count without array", nullptr, &target, 1, sizeof(Named), 1},
      {"negative count", plain, &target, -1, sizeof(Named), 1},
      {"element size 0", plain, &target, 1, 0, 1},
      {"negative reloc", plain, &target, 1, sizeof(Named), -1},
  };
  for (const Case& c : cases) {
    CaptureStderr();
    EXPECT_EQ(array_to_xar_str_copy(c.array, c.to, c.count, c.elem_size, c.reloc, free_named,
                                    copy_named),
              nullptr)
        << c.what;
    EXPECT_THAT(GetCapturedStderr(), HasSubstr(fatal("array_to_xar_str_copy", "bad parameters")))
        << c.what;
  }
  EXPECT_EQ(s_frees + s_copies, 0);
  xar_str_free(&target, free_named);
}

TEST_F(StructArray, AllocOrCopyOneStructure) {
  const Named from = {nullptr, 42};
  Named* made = static_cast<Named*>(str_alloc_or_copy(&from, nullptr, sizeof(Named)));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->id, 42);
  Named into = {nullptr, 0};
  EXPECT_EQ(str_alloc_or_copy(&from, &into, sizeof(Named)), &into);
  EXPECT_EQ(into.id, 42);
  struct Case {
    const void* from;
    void* to;
    int32_t size;
    const char* message;
  } bad[] = {
      {&from, nullptr, STR_ALLOC_MAX_SIZE + 1, "too big structure"},
      {made, made, sizeof(Named), "bad parametres: p_str_from or p_str_to"},
  };
  for (const Case& c : bad) {
    CaptureStderr();
    EXPECT_EQ(str_alloc_or_copy(c.from, c.to, c.size), nullptr);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr(fatal("str_alloc_or_copy", c.message)));
  }
  rlsmem(made);
}

// ---- Compact copies ----

namespace {

class CompactCopy : public ReportsOn {};

int32_t* ints(int32_t count, int32_t reloc) {
  int32_t* a = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), reloc));
  for (int32_t v = 1; v <= count; v++) XAR_APPEND(&a, 1, &v);
  return a;
}

}  // namespace

TEST_F(CompactCopy, Sizes) {
  EXPECT_EQ(pmm_xar_header_size(), static_cast<int32_t>(sizeof(XarrayHeader)));
  struct Case {
    int32_t count, reloc;
  } cases[] = {{0, 4}, {1, 4}, {3, 12}, {4, 1}, {5, 12}};
  for (const Case& c : cases) {
    int32_t* a = ints(c.count, c.reloc);
    const int32_t elements = round8(c.count * static_cast<int32_t>(sizeof(int32_t)));
    EXPECT_EQ(pmm_xar_sizeof_compact_copy(&a),
              elements + static_cast<int32_t>(sizeof(XarrayHeader) + sizeof(XarrayTrailer)))
        << c.count;
    EXPECT_EQ(pmm_xar_body_size(&a), xar_capacity(a) * static_cast<int32_t>(sizeof(int32_t)))
        << c.count;
    XAR_FREE(&a);
  }
}

// The copy holds the header and the used elements and reads as a whole
// array of its own, whether or not the source had room to spare.
TEST_F(CompactCopy, IsAWholeArray) {
  struct Case {
    int32_t count, reloc;
  } cases[] = {{3, 20}, {4, 1}, {1, 4}, {0, 4}};
  for (const Case& c : cases) {
    int32_t* a = ints(c.count, c.reloc);
    const int32_t size = pmm_xar_sizeof_compact_copy(&a);
    std::vector<uint64_t> buffer(size / 8 + 1, ~0ull);
    ASSERT_EQ(pmm_xar_compact_copy(&a, buffer.data(), size), size) << c.count;
    int32_t* copy = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(buffer.data()) +
                                               sizeof(XarrayHeader));
    EXPECT_EQ(xar_not_valid(&copy), 0) << c.count;
    EXPECT_EQ(XAR_COUNT(&copy), c.count);
    EXPECT_EQ(std::vector<int32_t>(copy, copy + c.count), std::vector<int32_t>(a, a + c.count));
    EXPECT_EQ(reinterpret_cast<char*>(xar_trailer(copy)) + sizeof(XarrayTrailer),
              reinterpret_cast<char*>(buffer.data()) + size);
    EXPECT_EQ(xar_trailer(copy)->zone, xar_trailer(a)->zone);
    EXPECT_EQ(buffer.back(), ~0ull);  // nothing written past the copy
    XAR_FREE(&a);
  }
}

TEST_F(CompactCopy, Refusals) {
  int32_t* a = ints(3, 4);
  const int32_t size = pmm_xar_sizeof_compact_copy(&a);
  std::vector<char> buffer(size);
  CaptureStderr();
  EXPECT_EQ(pmm_xar_compact_copy(&a, buffer.data(), size - 1), 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(fatal("pmm_xar_compact_copy", "buffer too small")));

  const int zone = create_zone(0);
  int32_t* z = static_cast<int32_t*>(XAR_ALLOC(zone, 3, sizeof(int32_t), 1));
  CaptureStderr();
  EXPECT_EQ(pmm_xar_compact_copy(&z, buffer.data(), size), 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(fatal("pmm_xar_compact_copy", "can't copy from zone")));
  pmm_xar_clear_zone(&z);
  EXPECT_EQ(xar_trailer(z)->zone, -1);
  EXPECT_EQ(pmm_xar_compact_copy(&z, buffer.data(), size), size);
  free_zone(zone);

  int32_t* none = nullptr;
  int32_t* broken = ints(1, 4);
  xar_header(broken)->magic = 0;
  for (void* handle : {static_cast<void*>(&none), static_cast<void*>(&broken)}) {
    CaptureStderr();
    EXPECT_EQ(pmm_xar_sizeof_compact_copy(handle), 0);
    EXPECT_EQ(pmm_xar_body_size(handle), 0);
    EXPECT_EQ(pmm_xar_compact_copy(handle, buffer.data(), size), 0);
    const std::string err = GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr(fatal("pmm_xar_sizeof_compact_copy", "Bad xar")));
    EXPECT_THAT(err, HasSubstr(fatal("pmm_xar_body_size", "Bad xar")));
    EXPECT_THAT(err, HasSubstr(fatal("pmm_xar_compact_copy", "Bad xar")));
  }
  xar_header(broken)->magic = XAR_HEADER_MAGIC;
  XAR_FREE(&broken);
  XAR_FREE(&a);
}
