/*
 * Exercises the block allocator from outside, through its public calls, and from inside, by
 * reading and overwriting the head and tail words around a user pointer. The usual pattern is to
 * take a snapshot of the counters, act, and compare the differences, because other blocks may
 * already be in the chain. Chain, counters and mode switches belong to the whole process, so a
 * test that turns a mode on or damages a link has to put it back before it ends. Runs that are
 * expected to end the program happen in a death-test child, which leaves the chain of the parent
 * whole.
 */
#include "foundation/getmem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/clump.h"
#include "foundation/diag.h"
#include "foundation/memdebug.h"
#include "foundation/trap.h"
#include "foundation/xarray.h"
#include "foundation/tests/death_support.h"

namespace {

// The fields are signed because the tests subtract snapshots, and a shrinking resize gives a
// negative difference.
struct Counters {
  int32_t blocks, user, total, peak;
};
Counters counters() {
  Counters c{};
  getmem_counters(&c.blocks, &c.user, &c.total, &c.peak);
  return c;
}
// Blocks, user bytes and total bytes are back where they were.
void expect_same_counts(const Counters& after, const Counters& before) {
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.user, before.user);
  EXPECT_EQ(after.total, before.total);
}

// The user pointer lies GETMEM_HEAD_SIZE bytes past the head, so going back by that amount reaches
// the block's own record.
GetmemBlock* head_of(void* p) {
  return reinterpret_cast<GetmemBlock*>(static_cast<char*>(p) - GETMEM_HEAD_SIZE);
}
// The tail follows the user bytes after rounding: with 10 user bytes it starts at p + 16. The size
// comes from the head, so the head must still be readable.
GetmemTail* tail_of(void* p) {
  return reinterpret_cast<GetmemTail*>(static_cast<char*>(p) + round8(head_of(p)->user_size));
}
// The result 1 is expected because mem_block_info() gives 0 for a block whose links are damaged.
// Outputs that are not wanted are passed as null.
void* prev_of(void* p) {
  void* prev = nullptr;
  EXPECT_EQ(mem_block_info(p, &prev, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  return prev;
}
void* next_of(void* p) {
  void* next = nullptr;
  EXPECT_EQ(mem_block_info(p, nullptr, &next, nullptr, nullptr, nullptr, nullptr), 1);
  return next;
}


// A vm store over malloc that remembers what it hands out, can refuse, and
// keeps a copy of the last block given back.
struct StoreLog {
  // Block sizes by address. The release callback receives only a pointer, so the length to copy
  // has to be remembered here.
  std::map<void*, size_t> sizes;
  // Filled just before free(), which lets a test look at what the allocator wrote into a block
  // that no longer exists.
  std::vector<unsigned char> last_released;
  // While true, both store_alloc() and store_resize() return null; release and the private calls
  // go on working.
  bool refuse = false;
  int private_allocs = 0;
  int private_releases = 0;
};
// The store is a table of plain function pointers with no context argument, so its state has to be
// global.
StoreLog g_store;

int store_on() { return 1; }
void* store_alloc(size_t bytes) {
  if (g_store.refuse) return nullptr;
  void* block = malloc(bytes);
  g_store.sizes[block] = bytes;
  return block;
}
// A refusal comes before the erase, so the old block stays recorded and valid. Otherwise the old
// address is forgotten first, since realloc() may give back a different one.
void* store_resize(void* block, size_t bytes) {
  if (g_store.refuse) return nullptr;
  g_store.sizes.erase(block);
  void* moved = realloc(block, bytes);
  g_store.sizes[moved] = bytes;
  return moved;
}
// The bytes are copied before free(), as they may not be read afterwards. A block that is not in
// the map is freed without a copy.
void store_release(void* block) {
  auto it = g_store.sizes.find(block);
  if (it != g_store.sizes.end()) {
    auto* bytes = static_cast<unsigned char*>(block);
    g_store.last_released.assign(bytes, bytes + it->second);
    g_store.sizes.erase(it);
  }
  free(block);
}
// Private blocks are counted but not entered in sizes, so they never show up in last_released.
void* store_private_alloc(size_t bytes) {
  ++g_store.private_allocs;
  return calloc(1, bytes);
}
void store_private_release(void* block) {
  ++g_store.private_releases;
  free(block);
}
const MemVmStore kStore = {store_on,  store_alloc, store_resize, store_release,
                           store_private_alloc, store_private_release};

// Runs a test with the allocator on top of kStore. Setup and teardown use the same pair of steps:
// choose the store, then initialise the memory manager.
class VmStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fresh log clears a refusal, a count or a saved copy left by an earlier test before the
    // allocator can call the store.
    g_store = StoreLog{};
    set_mem_vm_store(&kStore);
    init_memory_manager();
    ASSERT_EQ(get_mem_vm_mode(), 1);
    trap_stack_get();  // made now, while the store still gives memory
  }
  void TearDown() override {
    // Puts the plain mode back; OrVmWithoutVmModeIsGetmem expects mode 0 and would fail if the
    // store stayed installed.
    set_mem_vm_store(nullptr);
    init_memory_manager();
  }
};

TEST(Getmem, ZeroSizeAndNullChangeNothing) {
  const Counters before = counters();
  EXPECT_EQ(getmem(0), nullptr);
  EXPECT_EQ(getmem_or_null(0), nullptr);
  EXPECT_EQ(rlsmem(nullptr), 0);
  expect_same_counts(counters(), before);
}

TEST(Getmem, CountersZeroingAndOverheadPerSize) {
  // The sizes cover the rounding of small requests as well as large blocks; 10 bytes, for example,
  // occupy 16.
  for (int32_t size : {1, 7, 8, 10, 100, 3976, 3992, 70000}) {
    SCOPED_TRACE(size);
    const Counters before = counters();
    auto* p = static_cast<unsigned char*>(getmem(size));
    ASSERT_NE(p, nullptr);
    const Counters during = counters();
    EXPECT_EQ(during.blocks, before.blocks + 1);
    EXPECT_EQ(during.user, before.user + size);
    EXPECT_EQ(during.total, before.total + getmem_block_size(size));
    // The loop runs to the rounded size, so the padding must be zero too: for 10 user bytes it
    // reads p[0] to p[15].
    for (int32_t i = 0; i < round8(size); ++i) ASSERT_EQ(p[i], 0) << i;

    int32_t user_size = 0, overhead = 0, loop = 0;
    int flag = 1;
    EXPECT_EQ(mem_block_info(p, nullptr, nullptr, &user_size, &overhead, &loop, &flag), 1);
    EXPECT_EQ(user_size, size);
    // Overhead is all of the block that the caller did not ask for, so it includes the padding as
    // well as head and tail.
    EXPECT_EQ(overhead, getmem_block_size(size) - size);
    EXPECT_EQ(loop, -1);
    EXPECT_EQ(flag, 0);

    EXPECT_EQ(rlsmem(p), 0);
    expect_same_counts(counters(), before);
  }
}

TEST(Getmem, OneByteBlock) {
  const Counters before = counters();
  void* p = getmem(1);
  int32_t overhead = 0;
  mem_block_info(p, nullptr, nullptr, nullptr, &overhead, nullptr, nullptr);
  EXPECT_EQ(counters().total - before.total, getmem_block_size(1));
  EXPECT_EQ(overhead, getmem_block_size(1) - 1);
  rlsmem(p);
}

TEST(Getmem, XarrayFlagIsRecorded) {
  void* p = getmem_flagged(40, 1);
  int flag = 0;
  mem_block_info(p, nullptr, nullptr, nullptr, nullptr, nullptr, &flag);
  EXPECT_EQ(flag, 1);
  // With the flag set and no loop index, this tail word is all ones. Storing index 5 afterwards
  // must leave the flag readable as 1, and -1 stands for no index.
  EXPECT_EQ(tail_of(p)->loop_flag, 0xFFFFFFFFu);
  getmem_set_loop_index(p, 5);
  EXPECT_EQ(getmem_loop_index(p), 5);
  flag = 0;
  mem_block_info(p, nullptr, nullptr, nullptr, nullptr, nullptr, &flag);
  EXPECT_EQ(flag, 1);
  getmem_set_loop_index(p, -1);
  EXPECT_EQ(getmem_loop_index(p), -1);
  rlsmem(p);
}

TEST(Getmem, ChainInAllocationOrderAndUnlink) {
  void* a = getmem(16);
  void* b = getmem(24);
  void* c = getmem(32);
  EXPECT_EQ(next_of(a), b);
  EXPECT_EQ(prev_of(b), a);
  EXPECT_EQ(next_of(b), c);
  EXPECT_EQ(prev_of(c), b);
  EXPECT_EQ(next_of(c), nullptr);  // the last block
  rlsmem(b);
  // Releasing the middle block must join its neighbours in both directions, which is why next and
  // prev are checked separately.
  EXPECT_EQ(next_of(a), c);
  EXPECT_EQ(prev_of(c), a);
  rlsmem(c);
  EXPECT_EQ(next_of(a), nullptr);
  rlsmem(a);
  // Walking from the first block reaches no released block.
  for (void* p = first_mem_block(); p != nullptr; p = next_of(p)) {
    ASSERT_NE(p, a);
    ASSERT_NE(p, b);
  }
}

struct ResizeCase {
  const char* name;
  bool always_move;
  bool keep_released;
};

// Runs the resize tests once for each way a block can be handled: resized normally, moved by
// force, or with the old block kept.
class RelocTest : public testing::TestWithParam<ResizeCase> {
 protected:
  void SetUp() override {
    if (GetParam().always_move) set_always_move(1);
    if (GetParam().keep_released) {
      keep_released_on();
      // Two kept blocks grow the kept list, so that it stays out of the counts.
      rlsmem(getmem(8));
      rlsmem(getmem(8));
    }
  }
  // Both switches are turned off whichever case ran, so no mode leaks into later tests.
  void TearDown() override {
    set_always_move(0);
    keep_released_off();
  }
};

TEST_P(RelocTest, GrowKeepsContentsPlaceAndZeroesTheRest) {
  void* before = getmem(8);
  auto* p = static_cast<unsigned char*>(getmem(10));
  void* after = getmem(8);
  for (int i = 0; i < 10; ++i) p[i] = static_cast<unsigned char>(i + 1);
  const Counters c0 = counters();

  auto* q = static_cast<unsigned char*>(relocmem(p, 30));
  ASSERT_NE(q, nullptr);
  // In the plain mode the block may stay or move, so nothing is claimed about its address there.
  // The other two modes must give a new one.
  if (GetParam().always_move || GetParam().keep_released) {
    EXPECT_NE(q, p);
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(q[i], i + 1);
  // Growing from 10 to 30 bytes must leave indexes 10 to 31 zero: the old padding, the new user
  // bytes and the new padding.
  for (int i = 10; i < round8(30); ++i) EXPECT_EQ(q[i], 0) << i;
  // A moved block must take over the chain position of the old one, so all four links between it
  // and its neighbours are compared.
  EXPECT_EQ(prev_of(q), before);
  EXPECT_EQ(next_of(q), after);
  EXPECT_EQ(prev_of(after), q);
  EXPECT_EQ(next_of(before), q);
  const Counters c1 = counters();
  EXPECT_EQ(c1.blocks, c0.blocks);
  EXPECT_EQ(c1.user - c0.user, 20);
  EXPECT_EQ(c1.total - c0.total, getmem_block_size(30) - getmem_block_size(10));

  // Shrinking keeps the head of the data and a clean padding.
  q[20] = 0x55;
  // At size 5 the padding is bytes 5 to 7, which until now held the data values 6, 7 and 8. The
  // resize has to clear them, or the dump with argument 1 below would report the block as bad.
  q = static_cast<unsigned char*>(relocmem(q, 5));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(q[i], i + 1);
  EXPECT_EQ(dump_mem_block(q, 0), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(dump_mem_block(q, 1), 0);
  captured();
  // c0 was taken while the block had 10 user bytes, so a size of 5 gives 5 - 10 = -5.
  EXPECT_EQ(counters().user - c0.user, -5);

  rlsmem(q);
  rlsmem(before);
  rlsmem(after);
}

TEST_P(RelocTest, LastBlockMovesRepeatedlyWithAChainThatChecks) {
  // The kept list grows while blocks move: the chain must stay whole.
  auto* p = static_cast<unsigned char*>(getmem(8));
  p[0] = 0x77;
  // Makes 40 resizes, from 16 up to 328 bytes in steps of 8. The links and the first byte are
  // checked after each one, so a failure points to the resize that caused it.
  for (int32_t size = 16; size < 16 + 40 * 8; size += 8) {
    p = static_cast<unsigned char*>(relocmem(p, size));
    ASSERT_EQ(check_mem_block(p, nullptr), 0);
    ASSERT_EQ(p[0], 0x77);
  }
  testing::internal::CaptureStdout();
  checkmem_chain();
  EXPECT_NE(captured().find("checks OK"), std::string::npos);
  rlsmem(p);
}

INSTANTIATE_TEST_SUITE_P(Modes, RelocTest,
                         testing::Values(ResizeCase{"in_place", false, false},
                                         ResizeCase{"always_move", true, false},
                                         ResizeCase{"keep_released", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Getmem, KeepReleasedFillsTheWholeBlock) {
  keep_released_on();
  for (int32_t size : {100, 3992, 9000}) {
    SCOPED_TRACE(size);
    auto* p = static_cast<unsigned char*>(getmem(size));
    memset(p, 0x11, static_cast<size_t>(size));
    // The head address is worked out before the release, because the fill is expected to cover the
    // head and tail as well as the user bytes.
    auto* block = reinterpret_cast<unsigned char*>(head_of(p));
    rlsmem(p);
    // The block is kept, so its bytes are still ours to read.
    for (int32_t i = 0; i < getmem_block_size(size); ++i) ASSERT_EQ(block[i], 0xFF) << i;
  }
  keep_released_off();
}

TEST(Getmem, KeepReleasedResizeFillsTheOldBlock) {
  keep_released_on();
  auto* p = static_cast<unsigned char*>(getmem(40));
  memset(p, 0x22, 40);
  auto* old_block = reinterpret_cast<unsigned char*>(head_of(p));
  auto* q = static_cast<unsigned char*>(relocmem(p, 200));
  ASSERT_NE(q, p);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(q[i], 0x22);
  // The old block is read while keeping is still switched on; only then are its bytes known to be
  // retained.
  for (int32_t i = 0; i < getmem_block_size(40); ++i) ASSERT_EQ(old_block[i], 0xFF) << i;
  keep_released_off();
  rlsmem(q);
}

TEST(Getmem, AlwaysMoveSwitchAndItsNotice) {
  // The setter returns the previous setting, hence 0 on the first call and 1 on the call that
  // turns it off.
  EXPECT_EQ(set_always_move(1), 0);
  EXPECT_EQ(get_always_move(), 1);
  EXPECT_EQ(set_always_move(0), 1);
  // The notices are expected at debug level 1. The level goes back to 0 before the comparison, so
  // a failed check cannot leave it raised.
  zel_set_debug_level(1);
  testing::internal::CaptureStdout();
  set_always_move(1);
  set_always_move(0);
  const std::string out = captured();
  zel_set_debug_level(0);
  EXPECT_EQ(out, "Relocation will always move memory.\nRelocation will not always memory.\n");
}

TEST_F(VmStoreTest, ReleasedBlockFillByBlockSize) {
  struct Case {
    int32_t size;
    bool whole;
  };
  // Below 4000 bytes of block the whole block is filled, else its two ends.
  const int32_t largest_whole = 4000 - GETMEM_BLOCK_OVERHEAD - 8;  // block size 3992
  const int32_t smallest_ends = 4000 - GETMEM_BLOCK_OVERHEAD;      // block size 4000
  for (const Case& c : {Case{largest_whole, true}, Case{smallest_ends, false}, Case{100, true},
                        Case{20000, false}}) {
    SCOPED_TRACE(c.size);
    // Ties the flag in the table to the real block size, so a change in overhead shows up here and
    // not as a puzzling byte mismatch.
    ASSERT_EQ(getmem_block_size(c.size) < 4000, c.whole);
    auto* p = static_cast<unsigned char*>(getmem(c.size));
    memset(p, 0x11, static_cast<size_t>(c.size));
    rlsmem(p);
    const std::vector<unsigned char>& bytes = g_store.last_released;
    ASSERT_EQ(bytes.size(), static_cast<size_t>(getmem_block_size(c.size)));
    const int32_t n = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < n; ++i) {
      // For a block of 4000 bytes, indexes 0 to 999 and 3000 to 3999 must be 0xFF, while 1000 to
      // 2999 still hold the 0x11 written by the test.
      const bool filled = c.whole || i < 1000 || i >= n - 1000;
      ASSERT_EQ(bytes[i], filled ? 0xFF : 0x11) << i;
    }
  }
}

TEST_F(VmStoreTest, RefusedStoreGivesNullFromGetmemOrNull) {
  const Counters before = counters();
  // The refusal is lifted before the checks. A failed request must leave neither a block nor any
  // bytes in the counters.
  g_store.refuse = true;
  EXPECT_EQ(getmem_or_null(64), nullptr);
  g_store.refuse = false;
  EXPECT_EQ(counters().blocks, before.blocks);
  EXPECT_EQ(counters().total, before.total);
}

TEST_F(VmStoreTest, ExhaustedStoreEndsTheProgram) {
  // Unlike getmem_or_null(), getmem() does not return when the store refuses and no trap is set.
  // Death tests match against stderr, so the child first sends its stdout there.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        g_store.refuse = true;
        getmem(64);
      },
      testing::ExitedWithCode(2),
      std::string(" Serious error - out of virtual memory\\. Starting recovery attempt\\.\n") +
          kFatal);
}

TEST_F(VmStoreTest, ExhaustedStoreOnResizeEndsTheProgram) {
  void* p = getmem(64);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        g_store.refuse = true;
        relocmem(p, 4096);
      },
      testing::ExitedWithCode(2), "out of virtual memory.*Serious internal error");
  // The refusal was set only in the child, so the block is still valid here and can be released
  // normally.
  rlsmem(p);
}

TEST_F(VmStoreTest, ExhaustedStoreRaisesTheMemoryTrap) {
  jmp_buf context;
  volatile bool resumed = false;
  testing::internal::CaptureStdout();
  // setjmp() returns 0 the first time. When the store refuses, the trap jumps back here with a
  // nonzero value and the else branch runs, so getmem() never returns to its caller.
  if (setjmp(context) == 0) {
    trap_push(context, TRAP_MEMORY);
    g_store.refuse = true;
    getmem(64);
  } else {
    resumed = true;
  }
  // Memory is given again before the trap is popped and the captured output is fetched, on both
  // paths.
  g_store.refuse = false;
  trap_pop();
  captured();
  EXPECT_TRUE(resumed);
}

// In this mode getmem_or_vm() goes to the private calls of the store, so the block is outside the
// chain and the block count does not move.
TEST_F(VmStoreTest, PrivateBlocksInVmMode) {
  const Counters before = counters();
  void* p = getmem_or_vm(48);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(g_store.private_allocs, 1);
  EXPECT_EQ(counters().blocks, before.blocks);
  EXPECT_EQ(rlsmem_or_vm(p), 0);
  EXPECT_EQ(g_store.private_releases, 1);
}

// Without a store the same pair of calls makes an ordinary chained block, so the count rises by
// one and falls again.
TEST(Getmem, OrVmWithoutVmModeIsGetmem) {
  EXPECT_EQ(get_mem_vm_mode(), 0);
  const Counters before = counters();
  void* p = getmem_or_vm(48);
  EXPECT_EQ(counters().blocks, before.blocks + 1);
  EXPECT_EQ(rlsmem_or_vm(p), 0);
  EXPECT_EQ(counters().blocks, before.blocks);
}

// rlsmem_and_null() takes the address of the pointer variable. It returns 1 after a release and 0
// when that address itself is null.
TEST(Getmem, RlsmemAndNullAndKeepPointers) {
  EXPECT_EQ(rlsmem_and_null(nullptr), 0);

  const Counters before = counters();
  void* p = getmem(32);
  EXPECT_EQ(rlsmem_and_null(&p), 1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(counters().blocks, before.blocks);

  EXPECT_EQ(set_rlsmem_keep_ptrs(1), 0);
  EXPECT_EQ(get_rlsmem_keep_ptrs(), 1);
  p = getmem(32);
  void* const kept = p;
  EXPECT_EQ(rlsmem_and_null(&p), 1);
  EXPECT_EQ(p, kept);  // released, but the variable is left alone
  EXPECT_EQ(counters().blocks, before.blocks);

  int dummy = 0;
  void* variable = &dummy;
  // While pointers are kept, the assignment is skipped. With the switch off the variable is
  // overwritten, and a null address is accepted without a store; the result is 0 in these three
  // calls.
  EXPECT_EQ(store_unless_keep_ptrs(&variable, nullptr), 0);
  EXPECT_EQ(variable, &dummy);
  EXPECT_EQ(set_rlsmem_keep_ptrs(0), 1);
  EXPECT_EQ(store_unless_keep_ptrs(&variable, nullptr), 0);
  EXPECT_EQ(variable, nullptr);
  EXPECT_EQ(store_unless_keep_ptrs(nullptr, &dummy), 0);
}

TEST(Getmem, PeakStaysAfterRelease) {
  void* big = getmem(1 << 20);
  const Counters high = counters();
  // The peak may come from an earlier test, so it can be above the current total and equality is
  // not required.
  EXPECT_GE(high.peak, high.total);
  rlsmem(big);
  const Counters low = counters();
  EXPECT_EQ(low.peak, high.peak);
  EXPECT_LT(low.total, low.peak);
}

TEST(Getmem, CheckMemBlockCodes) {
  EXPECT_EQ(check_mem_block(nullptr, nullptr), -1);
  void* a = getmem(8);
  void* b = getmem(8);
  void* c = getmem(8);
  GetmemBlock* head = nullptr;
  EXPECT_EQ(check_mem_block(b, &head), 0);
  EXPECT_EQ(head, head_of(b));

  // The first block may have been made before this test, so it is looked up and not taken to be a.
  GetmemBlock* first = head_of(first_mem_block());
  // One kind of damage: the link word to overwrite, the wrong value for it, the block to check and
  // the code expected.
  struct Case {
    const char* name;
    GetmemBlock** word;
    GetmemBlock* value;
    void* checked;
    int code;
  };
  // Codes 1 and 2 mean that a null or non-null link disagrees with being first or last. Codes 3
  // and 4 mean that the neighbour does not point back: with b's prev set to c, c's next is null
  // and not b, which gives 3.
  const Case cases[] = {
      {"prev NULL while another block is first", &head_of(b)->prev, nullptr, b, 1},
      {"first block with a prev word", &first->prev, head_of(b), first_mem_block(), 1},
      {"prev block does not point back", &head_of(b)->prev, head_of(c), b, 3},
      {"next NULL while not last", &tail_of(b)->next, nullptr, b, 2},
      {"last block with a next word", &tail_of(c)->next, head_of(a), c, 2},
      {"next block does not point back", &tail_of(b)->next, head_of(a), b, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The link is put back after each case, because the next case and the releases at the end need
    // a whole chain.
    GetmemBlock* saved = *k.word;
    *k.word = k.value;
    EXPECT_EQ(check_mem_block(k.checked, nullptr), k.code);
    EXPECT_EQ(mem_block_info(k.checked, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    *k.word = saved;
    EXPECT_EQ(check_mem_block(k.checked, nullptr), 0);
  }
  rlsmem(a);
  rlsmem(b);
  rlsmem(c);
}

TEST(Getmem, HeapBlockIsNeverTakenForAClumpObject) {
  static_assert(GETMEM_HEAP_MARK != CLUMP_MARK_IN_USE && GETMEM_HEAP_MARK != CLUMP_MARK_IN_USE_XAR &&
                GETMEM_HEAP_MARK != CLUMP_MARK_FREE);
  // Prev words whose bytes hold the clump markers, and all ones.
  const uintptr_t patterns[] = {0x3039303930393039u, 0x303B303B303B303Bu, 0x303D303D303D303Du,
                                ~uintptr_t{0}};
  for (int32_t size : {1, 8, 24, 100}) {
    void* p = getmem(size);
    int16_t word = 0;
    // The mark sits in the two bytes just below the user pointer; memcpy() reads them without an
    // alignment or aliasing problem.
    memcpy(&word, static_cast<char*>(p) - 2, sizeof(word));
    EXPECT_EQ(static_cast<uint16_t>(word), GETMEM_HEAP_MARK);
    GetmemBlock* saved = head_of(p)->prev;
    for (uintptr_t pattern : patterns) {
      // Whatever the prev word holds, the mark must stay unchanged, so the two may not overlap.
      head_of(p)->prev = reinterpret_cast<GetmemBlock*>(pattern);
      memcpy(&word, static_cast<char*>(p) - 2, sizeof(word));
      EXPECT_EQ(static_cast<uint16_t>(word), GETMEM_HEAP_MARK);
      // Starts at 1 so that the check for 0 proves that is_clump_object() wrote the output.
      int zero = 1;
      EXPECT_EQ(is_clump_object(p, 0, &zero), 0);
      EXPECT_EQ(zero, 0);
      EXPECT_EQ(clump_type_of(p), -1);
    }
    // The true link has to return before rlsmem(), which ends the program on a corrupt chain.
    head_of(p)->prev = saved;
    EXPECT_EQ(rlsmem(p), 0);
  }
}

TEST(Getmem, CheckmemChainReportsTheWholeChain) {
  void* p = getmem(100);
  void* x = xar_alloc(3, 8, 4);
  // Taken after both allocations, since the report must describe the chain as it stands during the
  // walk.
  const Counters c = counters();
  int32_t clump_bytes = 0, clump_overhead = 0;
  checkmem_chain_clump(&clump_bytes, &clump_overhead);
  testing::internal::CaptureStdout();
  EXPECT_EQ(checkmem_chain(), 0);
  const std::string out = captured();
  char expected[300];
  // The application size leaves out the bytes that clumps use for themselves, so clump_overhead is
  // subtracted from the user bytes; the system size is the plain total.
  snprintf(expected, sizeof(expected),
           " The chain of %d areas checks OK. \n"
           "              Total application size %d \n"
           "              Total system size %d \n",
           c.blocks, c.user - clump_overhead, c.total);
  EXPECT_EQ(out, expected);
  XAR_FREE(&x);
  rlsmem(p);
}

TEST(GetmemDeath, CheckmemChainStopsAtADamagedBlock) {
  void* a = getmem(8);
  void* b = getmem(8);
  void* c = getmem(8);
  // The link is broken in the child only, so the parent can still release all three blocks.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        head_of(b)->prev = nullptr;
        checkmem_chain();
      },
      testing::ExitedWithCode(2), std::string(" Invalid block found\n Memory block : .*") + kFatal);
  rlsmem(a);
  rlsmem(b);
  rlsmem(c);
}

// The flag makes the chain walk examine the contents as an expandable array, so sound links alone
// are not enough to pass.
TEST(GetmemDeath, CheckmemChainStopsAtAnInvalidXarray) {
  void* p = getmem_flagged(64, 1);  // flagged, but zeros are no array
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        checkmem_chain();
      },
      testing::ExitedWithCode(2),
      std::string("Found a memory block containing invalid expandable array\\.\n.*") + kFatal);
  rlsmem(p);
}

TEST(GetmemDeath, ReleaseOfADamagedBlock) {
  void* a = getmem(8);
  void* b = getmem(8);
  // The damage is in the neighbour: a no longer points forward to b, and releasing b has to notice
  // this before unlinking. The second run breaks b's own link and goes through relocmem(), whose
  // message carries the name manage_memory.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        tail_of(a)->next = nullptr;
        rlsmem(b);
      },
      testing::ExitedWithCode(2), std::string("rlsmem:  memory chain is corrupt\n") + kFatal);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        head_of(b)->prev = nullptr;
        relocmem(b, 100);
      },
      testing::ExitedWithCode(2), std::string("manage_memory:  memory chain is corrupt\n") + kFatal);
  rlsmem(b);
  rlsmem(a);
}

TEST(Getmem, DumpMemBlock) {
  void* before = getmem(8);  // so that p is never the first block
  auto* p = static_cast<unsigned char*>(getmem(10));
  GetmemBlock* head = head_of(p);
  auto num = [](const void* q) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(q)); };
  const char* pad = "               ";
  char expected[1000];
  // With 10 user bytes the tail is expected at p + 16. The block is the last one, so its next area
  // prints as 0, and an unused loop index prints as -1.
  snprintf(expected, sizeof(expected),
           " Memory block : User pointer - %lu           looks good \n"
           " %s Header starts at     %lu \n"
           " %s Number of user bytes %u \n"
           " %s Tail starts at       %lu \n"
           " %s Previous memory area %lu \n"
           " %s Next memory area     %lu \n"
           " %s Memory loop index    %d \n"
           " %s Xarray usage flag    %d \n",
           num(p), pad, num(head), pad, 10u, pad, num(p + 16), pad, num(head->prev), pad, 0ul,
           pad, -1, pad, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(dump_mem_block(p, 1), 0);
  EXPECT_EQ(captured(), expected);

  // A byte written between the data and the tail.
  p[12] = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(dump_mem_block(p, 0), 0);
  EXPECT_EQ(dump_mem_block(p, 1), 1);
  captured();
  p[12] = 0;

  GetmemBlock* saved = head->prev;
  // A null prev in a block that is not first is a broken link, which both forms of the call must
  // report.
  head->prev = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(dump_mem_block(p, 0), 1);
  EXPECT_EQ(dump_mem_block(p, 1), 1);
  EXPECT_NE(captured().find("          LOOKS BAD \n"), std::string::npos);
  head->prev = saved;
  EXPECT_EQ(dump_mem_block(nullptr, 0), -1);
  rlsmem(p);
  rlsmem(before);
}

TEST(Getmem, PrintMemCounters) {
  const Counters c = counters();
  char expected[200];
  // Overhead is derived as total minus user bytes, and the return value must equal the length of
  // the printed line.
  snprintf(expected, sizeof(expected), "%d blocks;  Size: %d; Overhead: %d; Peak system size: %d.\n",
           c.blocks, c.user, c.total - c.user, c.peak);
  testing::internal::CaptureStdout();
  const int printed = print_mem_counters();
  EXPECT_EQ(captured(), expected);
  EXPECT_EQ(printed, static_cast<int>(strlen(expected)));
}

TEST(Getmem, ZelMemsetAndMemmove) {
  std::vector<unsigned char> bytes(200000, 0);
  // 150000 bytes take two full steps of 65535 and a rest of 18930. Starting at index 1, the last
  // byte written is 150000, so its neighbours 0 and 150001 must stay zero.
  zel_memset(bytes.data() + 1, 150000, 0xAB);  // more than one 65535-byte step
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0xAB);
  EXPECT_EQ(bytes[150000], 0xAB);
  EXPECT_EQ(bytes[150001], 0);
  // Zero and negative lengths must write nothing; otherwise bytes[0] would become 1.
  zel_memset(bytes.data(), 0, 1);
  zel_memset(bytes.data(), -5, 1);
  EXPECT_EQ(bytes[0], 0);

  char text[] = "abcdefgh";
  // The ranges overlap with the target above the source, so a plain forward copy would repeat
  // "ab". The second move has the target below the source and covers the other direction.
  EXPECT_EQ(zel_memmove(text + 2, text, 5), text + 2);
  EXPECT_STREQ(text, "ababcdeh");
  zel_memmove(text, text + 1, 4);
  EXPECT_STREQ(text, "babccdeh");
}

TEST(GetmemDeath, MemFatalError) {
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        mem_fatal_error("some_function", "some message");
      },
      testing::ExitedWithCode(2), std::string("^some_function:  some message\n") + kFatal);
}

TEST(Getmem, MemErrorBreakReturnsWithoutATrap) {
  testing::internal::CaptureStdout();
  // With no trap set the message is printed and control comes back, unlike mem_fatal_error(),
  // which exits with code 2.
  mem_error_break("XAR_ALLOC", "out of memory");
  EXPECT_EQ(captured(), "XAR_ALLOC:  out of memory\n");
}

TEST(GetmemDeath, ResetMemChainForgetsWithoutFreeing) {
  // Runs in a child because forgetting the chain would lose the blocks of the whole process. The
  // exit code carries the result back.
  EXPECT_EXIT(
      {
        void* p = getmem(8);
        reset_mem_chain();
        std::exit(first_mem_block() == nullptr && p != nullptr ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

// A random run of allocations, resizes and releases against a model: the
// counters, the chain order and every block's contents must agree with it
// after each step, and the chain check must pass.
TEST(Getmem, RandomRunAgreesWithAModel) {
  struct Live {
    unsigned char* p;
    int32_t size;
    // Ranges from 1 to 254, so it differs from the zeros of fresh memory and from the 0xFF written
    // on release.
    unsigned char fill;
  };
  std::vector<Live> live;  // in chain order: new blocks go to the end
  const Counters start = counters();
  // A fixed seed gives the same sequence in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    // The low 8 bits are dropped because the low bits of such a generator repeat after short
    // periods.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  auto random_size = [&]() {
    // About one request in four may be up to 9000 bytes and the others stay within 200, which
    // mixes small blocks with ones beyond the 4000-byte fill limit.
    return static_cast<int32_t>(next(4) == 0 ? 1 + next(9000) : 1 + next(200));
  };
  for (int step = 0; step < 3000; ++step) {
    // With nothing live the only possible step is an allocation; this also keeps next() from
    // dividing by zero when an index is picked.
    const uint32_t op = live.empty() ? 0 : next(3);
    if (op == 0) {
      Live b{nullptr, random_size(), static_cast<unsigned char>(1 + next(254))};
      b.p = static_cast<unsigned char*>(getmem(b.size));
      ASSERT_NE(b.p, nullptr);
      for (int32_t i = 0; i < b.size; ++i) ASSERT_EQ(b.p[i], 0) << "fresh memory is zero";
      memset(b.p, b.fill, static_cast<size_t>(b.size));
      live.push_back(b);
    } else if (op == 1) {
      Live& b = live[next(static_cast<uint32_t>(live.size()))];
      const int32_t size = random_size();
      b.p = static_cast<unsigned char*>(relocmem(b.p, size));
      for (int32_t i = 0; i < size; ++i) {
        // b.size is still the old size here: kept bytes hold the fill, and bytes gained by growing
        // must be zero. It is updated only after this check.
        ASSERT_EQ(b.p[i], i < b.size ? b.fill : 0) << "resize keeps and zeroes";
      }
      memset(b.p, b.fill, static_cast<size_t>(size));
      b.size = size;
    } else {
      const size_t k = next(static_cast<uint32_t>(live.size()));
      for (int32_t i = 0; i < live[k].size; ++i) ASSERT_EQ(live[k].p[i], live[k].fill);
      rlsmem(live[k].p);
      // erase() keeps the order of the rest, as unlinking does in the chain. Resized blocks keep
      // their place, so the vector needs no change for them.
      live.erase(live.begin() + static_cast<ptrdiff_t>(k));
    }
    // The totals and the whole chain are compared on every hundredth step, beginning with step 0;
    // contents are checked as blocks are resized or released.
    if (step % 100 == 0) {
      int32_t user = 0, total = 0;
      for (const Live& b : live) {
        user += b.size;
        total += getmem_block_size(b.size);
      }
      const Counters now = counters();
      ASSERT_EQ(now.blocks - start.blocks, static_cast<int32_t>(live.size()));
      ASSERT_EQ(now.user - start.user, user);
      ASSERT_EQ(now.total - start.total, total);
      // The live blocks appear in the chain in the order of their allocation.
      for (size_t i = 1; i < live.size(); ++i) {
        // The walk starts at the previous live block and may pass others on the way. Reaching the
        // end of the chain leaves p null, which shows that the order is wrong.
        void* p = live[i - 1].p;
        while (p != nullptr && p != live[i].p) p = next_of(p);
        ASSERT_EQ(p, live[i].p) << "chain order";
      }
      testing::internal::CaptureStdout();
      EXPECT_EQ(checkmem_chain(), 0);
      EXPECT_NE(captured().find("checks OK"), std::string::npos);
    }
  }
  for (const Live& b : live) rlsmem(b.p);
  EXPECT_EQ(counters().blocks, start.blocks);
}
