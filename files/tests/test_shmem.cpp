// Tests of the shared-memory emulation (resources, lock modes, shared
// segments and pointers) and of the vm store with vm mode off and on.
#include "files/shmem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/tests/death_support.h"

using ::testing::ExitedWithCode;

namespace {

// What the framed reporter prints for a report of `function`.
std::string report(const std::string& function, const std::string& message) {
  // The tests compare the whole printed text with this string, so one extra line or a second
  // report makes them fail too.
  return "\n*** FATAL ERROR in " + function + " : ***\n\t" + message + "\n";
}

char* segment_bytes(const ZelShmEntry* e) { return reinterpret_cast<char*>(e->segment); }

// Gives every test a freshly named, empty table and releases its segments and locks afterwards.
// Tests can therefore rely on the first allocation landing in entry 1.
class ZelShm : public testing::Test {
 protected:
  void SetUp() override { zelshm_init("zel shared"); }
  void TearDown() override {
    zelshm_reset();
    zel_set_error_print(0);
  }
  // Runs `run` with reports printed, and answers what was printed.
  template <typename F>
  std::string reports_of(F run) {
    // Printing is on just while `run` executes. The capture must start before `run` and be
    // collected before printing goes off again, and an empty answer means that nothing was
    // reported.
    zel_set_error_print(1);
    testing::internal::CaptureStderr();
    run();
    std::string printed = testing::internal::GetCapturedStderr();
    zel_set_error_print(0);
    return printed;
  }
};

// The overflow callback takes no arguments and so cannot carry a counter of its own; the count
// lives in this global.
int g_overflows = 0;
void count_overflow() { ++g_overflows; }

}  // namespace

TEST_F(ZelShm, InitStoresTheNameUnlessItIsTooLong) {
  EXPECT_STREQ(zelshm_name(), "zel shared");
  // One less than the buffer size is the limit, because the terminator needs the last byte.
  const std::string longest(ZELSHM_NAME_SIZE - 1, 'n');
  EXPECT_EQ(reports_of([&] { zelshm_init(longest.c_str()); }), "");
  EXPECT_EQ(zelshm_name(), longest);
  // One character more leaves no room for the terminator. The name is then not cut to fit: a
  // report is printed and the stored name becomes empty.
  const std::string too_long(ZELSHM_NAME_SIZE, 'n');
  EXPECT_EQ(reports_of([&] { zelshm_init(too_long.c_str()); }), report("WSTRCOPY_X", "OVERFLOW."));
  EXPECT_STREQ(zelshm_name(), "");
}

TEST_F(ZelShm, EntriesServeAsSemaphoresAndSegments) {
  // Asking for the semaphore side leaves the entry without memory: the segment id stays -1 and the
  // segment pointer null until the segment side is requested below.
  ZelShmEntry* semaphore = zelshm_get_ipc_chan(3, ZELSHM_CHAN_SEMAPHORE, 1);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_EQ(semaphore->segment_id, -1);
  EXPECT_EQ(semaphore->segment, nullptr);
  ZelShmEntry* segment = zelshm_get_ipc_chan(3, ZELSHM_CHAN_SEGMENT, 0);
  EXPECT_EQ(segment, semaphore);  // one entry serves both
  ASSERT_NE(segment->segment, nullptr);
  EXPECT_EQ(segment->segment_id, 3);
  EXPECT_EQ(segment->segment->size, ZELSHM_SEGMENT_SIZE);
  // Asking again for the same entry must hand back the segment it already has, or pointers into
  // that segment would lose their target.
  EXPECT_EQ(zelshm_get_ipc_chan(3, ZELSHM_CHAN_SEGMENT, 1)->segment, segment->segment);
  EXPECT_EQ(zelshm_get_ipc_chan(0, ZELSHM_CHAN_SEGMENT, 1), nullptr);

  // Starts as a valid entry, so the null checked below can only come from the refused call.
  ZelShmEntry* answer = semaphore;
  EXPECT_EQ(reports_of([&] { answer = zelshm_get_ipc_chan(3, 7, 1); }),
            report("zelshm_get_ipc_chan", "unknown type 7."));
  EXPECT_EQ(answer, nullptr);
}

TEST_F(ZelShm, SharedPointersNameEntryAndOffset) {
  // A shared pointer is a number, not an address: the entry number sits in the top 8 bits and the
  // offset into that entry's segment in the bits under ZELSHM_OFFSET_MASK. 0x01000150, for
  // example, is offset 0x150 in entry 1. Both blocks fit in one segment, so both carry entry 1.
  const ZelShmPtr a = zelshm_getmem(100);
  const ZelShmPtr b = zelshm_getmem(100);
  EXPECT_EQ(a >> 24, 1u);
  EXPECT_EQ(b >> 24, 1u);
  const ZelShmEntry* e = zelshm_get_ipc_chan(1, ZELSHM_CHAN_SEGMENT, 0);
  // The real address is the start of the segment plus the offset, with the entry bits masked off
  // first.
  auto* pa = static_cast<unsigned char*>(zelshm_get_ptr(a));
  ASSERT_EQ(pa, reinterpret_cast<unsigned char*>(segment_bytes(e) + (a & ZELSHM_OFFSET_MASK)));
  // New blocks arrive zeroed. This has to be checked before the memset below overwrites the bytes.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(pa[i], 0);
  memset(pa, 0x5A, 100);
  EXPECT_NE(zelshm_get_ptr(b), nullptr);
  EXPECT_NE(a, b);
  // Zero is the null shared pointer: it turns into a null address, and no report is expected for
  // it.
  EXPECT_EQ(zelshm_get_ptr(0), nullptr);

  zelshm_free(a);
  zelshm_free(b);
  EXPECT_EQ(e->segment->allocated_blocks, 0u);
  // Counting in whole units shows that the space of the block headers came back as well, not just
  // the requested bytes.
  EXPECT_EQ(e->segment->free_bytes, e->segment->unit_count * VM_UNIT_SIZE);
}

TEST_F(ZelShm, FullSegmentSpillsIntoTheNextEntry) {
  // The largest block of an empty segment: half of it.
  const int32_t largest = (ZELSHM_SEGMENT_SIZE / 2) - VM_BLOCK_HEADER_SIZE;
  // With its header this request takes exactly half of the segment size. The segment's own header
  // also lies inside that size, so a second half no longer fits in entry 1 and the search moves on
  // to entry 2.
  const ZelShmPtr first = zelshm_getmem(largest);
  const ZelShmPtr second = zelshm_getmem(largest);
  EXPECT_EQ(first >> 24, 1u);
  EXPECT_EQ(second >> 24, 2u);
  EXPECT_EQ(zelshm_getmem(100) >> 24, 1u);  // smaller blocks still fit the first
}

TEST_F(ZelShm, RequestNoSegmentCanHoldIsOutOfMemoryAtOnce) {
  // Starts as non-zero, so the 0 checked below is known to be the answer of the failed call.
  ZelShmPtr pointer = 1;
  // Half a segment without room set aside for the block header is just over the largest possible
  // block. A new segment would not help, so the request must fail without walking through the
  // table and filling it with segments.
  EXPECT_EQ(reports_of([&] { pointer = zelshm_getmem(ZELSHM_SEGMENT_SIZE / 2); }),
            report("zelshm_getmem", "out of memory."));
  EXPECT_EQ(pointer, 0u);
  vm_print_stats();
  EXPECT_EQ(vm_total_bytes(), 0u);  // no segment was made for it
  // Resource 0 must still be free, which shows that the failed request left no lock behind. The
  // second output may be null when the caller does not want it.
  int32_t mode = -1;
  zelshm_get_lock_status(0, &mode, nullptr);
  EXPECT_EQ(mode, ZELSHM_LOCK_FREE);
}

TEST_F(ZelShm, BadSharedPointersAreReported) {
  // Gives entry 1 a segment, so that the bad pointers into entry 1 below are refused for their
  // offset and not because the entry is empty.
  const ZelShmPtr good = zelshm_getmem(10);
  void* address = &address;
  // The value splits into entry 1 and offset 0x100000. The report prints it in hex without the
  // leading zero.
  EXPECT_EQ(reports_of([&] { address = zelshm_get_ptr(0x01100000); }),
            report("zelshm_get_ptr", "bad shmptr = 1100000"));
  EXPECT_EQ(address, nullptr);
  // Here the entry part is 0, so the small offset 0x150 does not help: a non-zero pointer still
  // needs a valid entry.
  EXPECT_EQ(reports_of([&] { address = zelshm_get_ptr(0x00000150); }),
            report("zelshm_get_ptr", "bad shmptr = 150"));
  EXPECT_EQ(address, nullptr);
  // Entry 5 has no segment at this point. Reports from zelshm_free carry the name zelshm_getmem,
  // so the expected text does too.
  EXPECT_EQ(reports_of([] { zelshm_free(0x05000010); }),
            report("zelshm_getmem", "shmptr = 5000010"));
  EXPECT_EQ(reports_of([] { zelshm_free(0x01100000); }),
            report("zelshm_getmem", "shmptr = 1100000"));
  // The refused calls must not have released the one good block.
  EXPECT_EQ(zelshm_get_ipc_chan(1, ZELSHM_CHAN_SEGMENT, 0)->segment->allocated_blocks, 1u);
  zelshm_free(good);
}

TEST_F(ZelShm, FreeReportsOffsetsThatNameNoBlock) {
  const ZelShmPtr good = zelshm_getmem(10);
  // Keeps the entry bits of a valid pointer and clears the offset, so each pointer built from it
  // reaches a real segment and has just its offset wrong.
  const ZelShmPtr base = good & ~ZELSHM_OFFSET_MASK;
  // Blocks start right behind the segment header, which makes this the offset of the first block's
  // header.
  const uint32_t first_unit = VM_SEGMENT_HEADER_SIZE;
  const uint32_t offsets[] = {
      0,                                       // the segment's own start
      1,                                       // a header before the segment
      first_unit,                              // the first block's header, not its data
      first_unit + VM_BLOCK_HEADER_SIZE + 4,   // inside a unit
      (good & ZELSHM_OFFSET_MASK) + 1,         // a byte into a block's data
  };
  for (uint32_t offset : offsets) {
    SCOPED_TRACE(offset);
    const ZelShmPtr bad = base + offset;
    char text[32];
    // Formatted as the report does it: lower-case hex, no prefix and no padding.
    snprintf(text, sizeof text, "shmptr = %x", bad);
    EXPECT_EQ(reports_of([&] { zelshm_free(bad); }), report("zelshm_getmem", text));
  }
  const ZelShmEntry* e = zelshm_get_ipc_chan(1, ZELSHM_CHAN_SEGMENT, 0);
  // The count is unchanged after all the bad offsets, and the proper free below still works, so
  // the refused calls neither released the block nor damaged its header.
  EXPECT_EQ(e->segment->allocated_blocks, 1u);
  zelshm_free(good);
  EXPECT_EQ(e->segment->allocated_blocks, 0u);
}

TEST_F(ZelShm, LockModesAreRecorded) {
  const std::string refused = report("zelshm_gen_lock_op",
                                     "conversion of shared lock into exclusive is not implemented.");
  struct Step {
    // `result` is what the lock call answers and `after` the mode recorded once it returns. The
    // steps share one resource, so each one starts from the mode that the step before it left.
    int mode, result, after;
    std::string printed;
  };
  // Locks are recorded, not counted: after two shared requests a single free makes the resource
  // free. Going from shared to exclusive is refused and keeps the shared mode, so a caller has to
  // free first. The opposite way, exclusive to shared, works directly.
  const Step steps[] = {
      {ZELSHM_LOCK_SHARED, 1, ZELSHM_LOCK_SHARED, ""},
      {ZELSHM_LOCK_SHARED, 1, ZELSHM_LOCK_SHARED, ""},
      {ZELSHM_LOCK_EXCLUSIVE, 0, ZELSHM_LOCK_SHARED, refused},
      {ZELSHM_LOCK_FREE, 1, ZELSHM_LOCK_FREE, ""},
      {ZELSHM_LOCK_EXCLUSIVE, 1, ZELSHM_LOCK_EXCLUSIVE, ""},
      {ZELSHM_LOCK_SHARED, 1, ZELSHM_LOCK_SHARED, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mode);
    int result = -1;
    EXPECT_EQ(reports_of([&] { result = zelshm_gen_lock_op(254, s.mode, 99); }), s.printed);
    EXPECT_EQ(result, s.result);
    int32_t mode = -1, second = -1;
    EXPECT_EQ(zelshm_get_lock_status(254, &mode, &second), 1);
    EXPECT_EQ(mode, s.after);
    // The second output is 0 in every step, even while the lock is held, so it says nothing about
    // the number of holders.
    EXPECT_EQ(second, 0);
  }
  // Resource 254 uses the last entry; the others stay free.
  EXPECT_EQ(zelshm_get_ipc_chan(255, ZELSHM_CHAN_SEMAPHORE, 1)->lock_mode, ZELSHM_LOCK_SHARED);
  int32_t mode = -1;
  zelshm_get_lock_status(0, &mode, nullptr);
  EXPECT_EQ(mode, ZELSHM_LOCK_FREE);
}

TEST_F(ZelShm, ResourcesOutsideTheTableAreReported) {
  // These are the nearest numbers on either side of the valid range 0 to 254. With the shift by
  // one they would fall on entries 256 and 0.
  for (int resource : {255, -1}) {
    SCOPED_TRACE(resource);
    const std::string text = "illegal resource # " + std::to_string(resource) + ".";
    int result = -1;
    EXPECT_EQ(reports_of([&] { result = zelshm_gen_lock_op(resource, 1, 0); }),
              report("zelshm_gen_lock_op", text));
    EXPECT_EQ(result, 0);
    // Both outputs start at -1 to show that a refused query still writes them. They become 0, so a
    // caller that ignores the result does not read leftover values.
    int32_t mode = -1, second = -1;
    EXPECT_EQ(reports_of([&] { result = zelshm_get_lock_status(resource, &mode, &second); }),
              report("zelshm_get_lock_status", text));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(second, 0);
  }
}

TEST_F(ZelShm, ResetReleasesSegmentsAndLocks) {
  // Sets up three kinds of state in different entries: a segment made by an allocation (entry 1),
  // one requested directly (entry 9) and a lock (resource 3, entry 4).
  zelshm_getmem(100);
  zelshm_get_ipc_chan(9, ZELSHM_CHAN_SEGMENT, 1);
  zelshm_gen_lock_op(3, ZELSHM_LOCK_EXCLUSIVE, 0);
  zelshm_reset();
  // The allocator no longer counts the released segments (nor reads them).
  vm_print_stats();
  EXPECT_EQ(vm_total_bytes(), 0u);
  // Looks at entry 9 through its semaphore side, because a request for the segment side could
  // create the very segment whose absence is checked.
  ZelShmEntry* e = zelshm_get_ipc_chan(9, ZELSHM_CHAN_SEMAPHORE, 1);
  EXPECT_EQ(e->segment, nullptr);
  EXPECT_EQ(e->segment_id, -1);
  int32_t mode = -1;
  zelshm_get_lock_status(3, &mode, nullptr);
  EXPECT_EQ(mode, ZELSHM_LOCK_FREE);
  // The search for room starts over at entry 1.
  EXPECT_EQ(zelshm_getmem(100) >> 24, 1u);
}

TEST(VmStore, WithVmModeOffItIsTheRunTimeHeap) {
  // Holds only while nothing in this process has switched vm mode on, which is why the vm mode
  // tests below do their work in child processes.
  ASSERT_EQ(vm_is_enabled(), 0);
  auto* p = static_cast<char*>(vm_getmem(10));
  memcpy(p, "abcdefghi", 10);
  // Ten bytes were copied, nine letters and the terminator, so the text can be compared as a
  // string after the block grows.
  p = static_cast<char*>(vm_relocmem(p, 100000));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abcdefghi");
  // Shrinking to 5 bytes cuts off the terminator, so the bytes are compared with memcmp; a string
  // comparison would read past the block.
  p = static_cast<char*>(vm_relocmem(p, 5));
  EXPECT_EQ(memcmp(p, "abcde", 5), 0);
  vmFree(p);
  void* q = vm_getmem_private(30);
  EXPECT_EQ(vm_mark(q), 0);
  vmFree(q);
  // Becoming a child has no effect while vm mode is off, so the process still does not count as
  // one.
  vm_become_child();
  EXPECT_EQ(vm_is_child(), 0);
}

// Vm mode stays on once switched on, so each of these runs in a child
// process of its own; a failed expectation there gives a non-zero exit
// (the child's own failure lines are not shown).
class VmMode : public testing::Test {
 protected:
  // The order matters: the segment is initialised before it becomes current, and vm mode is on
  // before the memory manager and the locks are set up. The memory is not freed here, as the child
  // process exits with it.
  static VmSegmentHeader* switch_on() {
    void* memory = aligned_alloc(16, ZELSHM_SEGMENT_SIZE);
    vm_init_segment(memory, ZELSHM_SEGMENT_SIZE);
    auto* segment = static_cast<VmSegmentHeader*>(memory);
    vm_set_segment(segment);
    vm_enable();
    init_memory_manager();
    vm_init_locks();
    return segment;
  }
  // The start itself does not count as inside, since the segment header lies there; the end is
  // exclusive. `size` is measured from the start of the header.
  static bool inside(const VmSegmentHeader* segment, const void* p) {
    const char* base = reinterpret_cast<const char*>(segment);
    return static_cast<const char*>(p) > base && static_cast<const char*>(p) < base + segment->size;
  }
};

// Variadic, because commas in a test body would otherwise split it into several macro arguments.
// _exit does not flush the stdio buffers, hence the fflush before it, and HasFailure becomes the
// exit code because the parent cannot see the child's expectations.
#define IN_VM_MODE(...)                                                        \
  EXPECT_EXIT(                                                                  \
      {                                                                         \
        stdout_to_stderr();                                                     \
        __VA_ARGS__;                                                            \
        fflush(stdout);                                                         \
        if (::testing::Test::HasFailure()) fprintf(stderr, "failed in vm mode\n"); \
        _exit(::testing::Test::HasFailure() ? 1 : 0);                           \
      },                                                                        \
      ExitedWithCode(0), "")

// The block count is taken after switch_on, so blocks made during setup do not matter. getmem puts
// its own head in front of the data, so the store knows the block by the address GETMEM_HEAD_SIZE
// bytes before the pointer handed out.
TEST_F(VmMode, GetmemAndRlsmemGoThroughTheSegment) {
  // The 21 bytes copied are 20 characters and the terminator. Growing from 5000 to 20000 bytes
  // leaves the count at one above the start, which shows that the old block is released when the
  // data moves.
  IN_VM_MODE({
    VmSegmentHeader* segment = switch_on();
    EXPECT_EQ(vm_is_enabled(), 1);
    EXPECT_EQ(get_mem_vm_mode(), 1);
    const uint32_t blocks = segment->allocated_blocks;
    auto* p = static_cast<char*>(getmem(5000));
    EXPECT_TRUE(inside(segment, p));
    EXPECT_EQ(segment->allocated_blocks, blocks + 1);
    EXPECT_EQ(vm_is_segment_block(reinterpret_cast<char*>(p) - GETMEM_HEAD_SIZE), 1);
    memcpy(p, "through the vm store", 21);
    p = static_cast<char*>(relocmem(p, 20000));
    EXPECT_TRUE(inside(segment, p));
    EXPECT_STREQ(p, "through the vm store");
    EXPECT_EQ(segment->allocated_blocks, blocks + 1);
    rlsmem(p);
    EXPECT_EQ(segment->allocated_blocks, blocks);

    void* text = getmem_or_vm(100);  // a private block, off the segment
    EXPECT_FALSE(inside(segment, text));
    EXPECT_EQ(vm_is_segment_block(text), 0);
    rlsmem_or_vm(text);
  });
}

// A request for 100 bytes yields a block of 112. Asking for 60 keeps it, as 112 is under twice 60;
// asking for 112 fits exactly. For 40 the block is more than twice too large (112 against 80), so
// the data moves to a block of 48 and the old one is freed.
TEST_F(VmMode, RelocmemKeepsABlockThatIsNotTwiceTooLarge) {
  IN_VM_MODE({
    VmSegmentHeader* segment = switch_on();
    auto* p = static_cast<char*>(vm_getmem(100));
    EXPECT_TRUE(inside(segment, p));
    EXPECT_EQ(vm_block_size(p), 112u);
    memcpy(p, "0123456789", 10);
    EXPECT_EQ(vm_relocmem(p, 60), p);
    EXPECT_EQ(vm_relocmem(p, 112), p);
    auto* q = static_cast<char*>(vm_relocmem(p, 40));
    EXPECT_NE(q, p);
    EXPECT_EQ(vm_block_size(q), 48u);
    EXPECT_EQ(memcmp(q, "0123456789", 10), 0);
    EXPECT_EQ(segment->allocated_blocks, 1u);
    auto* r = static_cast<char*>(vm_relocmem(q, 1000));
    EXPECT_EQ(memcmp(r, "0123456789", 10), 0);
    vmFree(r);
    EXPECT_EQ(segment->allocated_blocks, 0u);
  });
}

// The answer depends on the mode now and on the mode in which the block was made. An ordinary
// block answers 0 while keep-pointers mode is off and 1 once it is on; a block made in that mode
// answers 0.
TEST_F(VmMode, MarksNeedKeepPointersMode) {
  IN_VM_MODE({
    switch_on();
    void* p = vm_getmem(10);
    EXPECT_EQ(vm_mark(p), 0);
    set_rlsmem_keep_ptrs(1);
    EXPECT_EQ(vm_mark(p), 1);
    void* kept = vm_getmem(10);  // made in keep-pointers mode
    EXPECT_EQ(vm_mark(kept), 0);
    set_rlsmem_keep_ptrs(0);
  });
}

// Two blocks are taken from the segment before the switch. Afterwards the memory manager's block
// list is empty, and new blocks come from outside the segment. Freeing an older block prints a
// line and leaves it allocated, so the count stays at two above the start.
TEST_F(VmMode, ChildTakesPrivateBlocksAndKeepsWhatItFrees) {
  IN_VM_MODE({
    VmSegmentHeader* segment = switch_on();
    const uint32_t blocks = segment->allocated_blocks;
    void* before = vm_getmem(10);
    getmem(5000);
    vm_become_child();
    EXPECT_EQ(vm_is_child(), 1);
    EXPECT_EQ(first_mem_block(), nullptr);
    void* mine = vm_getmem(10);
    EXPECT_FALSE(inside(segment, mine));
    EXPECT_EQ(vm_is_segment_block(mine), 0);
    testing::internal::CaptureStdout();
    vmFree(before);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "child calls vmFree\n");
    EXPECT_EQ(segment->allocated_blocks, blocks + 2);
  });
}

TEST(VmSettings, CurrentSegmentSlotsCallbacksAndVersion) {
  // Without a current segment there are no user slots, so even slot 0 gives null.
  EXPECT_EQ(vm_set_current_segment(nullptr, 0), nullptr);
  EXPECT_EQ(vm_segment_slot(0), nullptr);

  // Kept small on purpose: the 8000 byte request further down must be larger than the whole
  // segment.
  void* memory = aligned_alloc(16, 4096);
  vm_init_segment(memory, 4096);
  auto* segment = static_cast<VmSegmentHeader*>(memory);
  EXPECT_EQ(vm_set_current_segment(segment, 0), segment);
  EXPECT_EQ(segment->flags, 0u);
  EXPECT_EQ(vm_segment_slot(0), &segment->user[0]);
  EXPECT_EQ(vm_segment_slot(31), &segment->user[31]);
  // Slots run from 0 to 31. Numbers just outside on either side give null and not an address
  // beyond the array.
  EXPECT_EQ(vm_segment_slot(32), nullptr);
  EXPECT_EQ(vm_segment_slot(-1), nullptr);
  *vm_segment_slot(5) = 77;
  EXPECT_EQ(segment->user[5], 77u);

  // The second argument decides the flag: 0 left `flags` empty above, 1 sets VM_SEG_OVERFLOW.
  vm_set_current_segment(segment, 1);
  EXPECT_EQ(segment->flags, VM_SEG_OVERFLOW);
  vm_set_overflow_callback(count_overflow);
  // The request cannot fit into 4096 bytes. With the overflow flag set it is served from outside
  // the segment, and the callback runs once.
  void* large = vm_alloc_block(segment, 8000);
  EXPECT_EQ(vm_is_segment_block(large), 0);
  EXPECT_EQ(g_overflows, 1);
  // A block from outside is still released through the same call, with the segment it was
  // requested from.
  vm_free_block(segment, large);

  EXPECT_EQ(vm_set_free_callback(nullptr), 4096u);

  // Saves the version bytes that the first initialisation stamped into the header, so the
  // process-wide setting can be put back below.
  char own[VM_VERSION_SIZE];
  memcpy(own, segment->version, sizeof own);
  vm_set_version("test build 9");
  vm_init_segment(memory, 4096);
  // The literal holds 12 characters, three written zeros and its own terminator, 16 bytes in all,
  // so the padding after the text is compared as well.
  EXPECT_EQ(memcmp(segment->version, "test build 9\0\0\0", VM_VERSION_SIZE), 0);
  // The saved bytes need not end in a zero, so the string is built with an explicit length before
  // c_str() adds one.
  vm_set_version(std::string(own, sizeof own).c_str());
  // The allocator must let go of the segment, both as a known segment and as the current one,
  // before its memory is freed.
  vm_remove_segment(segment);
  vm_set_current_segment(nullptr, 0);
  free(memory);
}
