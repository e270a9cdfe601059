/*
 * Tests four memory debugging aids: a loop mode that compares repeated passes of one operation, a
 * mode that numbers blocks and carries a list of unreleased ones to the next run, a mode that
 * keeps released blocks to detect writes into them, and usage statistics. Small helper programs
 * allocate and leak in a fixed order, so the tests can predict indices, serials and message text
 * exactly. Loop state, filter, callback, debugging level and the statistics baseline outlive a
 * single call, so fixtures and tests must put them back. Output is compared as text, captured from
 * standard output or read back from a temporary stream.
 */
#include "foundation/memdebug.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/clump.h"
#include "foundation/getmem.h"
#include "foundation/harray.h"
#include "foundation/xarray.h"
#include "foundation/tests/death_support.h"

namespace {

// The loop state, read through suspend and resume.
int loop_state() {
  // Suspend returns the state it puts aside and resume the state it brings back, so the pair reads
  // the state without changing it. They must stay paired, since the loop counts as inactive in
  // between.
  const int state = debug_memory_loop_suspend();
  EXPECT_EQ(debug_memory_loop_resume(), state);
  return state;
}

// Gives the live record, not a copy: reads through the pointer see later changes, so a test that
// needs a value from before must save it.
DebugMemRecord* heap_record() {
  DebugMemRecord* record = nullptr;
  heap_debug_record(&record);
  return record;
}

// Lower-case digits without a 0x prefix, to match how the messages print addresses.
std::string hex(const void* pointer) {
  char text[32];
  // A 64-bit address takes at most 16 digits and a terminator, so 32 bytes are enough.
  snprintf(text, sizeof text, "%lx",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

// The line the checking pass prints for heap blocks and clump objects alike; for the latter,
// `size` is the object size and not that of the clump.
std::string not_released_line(int32_t size, const void* pointer) {
  return "debug_memory_not_released: " + std::to_string(size) + " bytes at " + hex(pointer) +
         " won't get released.\n";
}

// Heap sizes that no clump type serves, even with automatic clumps.
constexpr int32_t KEPT_SIZE = 3016;
// Must differ from KEPT_SIZE, because the size filter test tells the two blocks of an operation
// apart by size.
constexpr int32_t TEMP_SIZE = 3024;

// One repetition of an operation under test: a working block that is given
// back and, when `leak` is set, a block that is not.
void operation(std::vector<void*>* leaks, bool leak) {
  // The order fixes the indices: without a size filter the working block comes first in a pass and
  // gets 0, the kept one gets 1.
  void* work = getmem(TEMP_SIZE);
  if (leak) leaks->push_back(getmem(KEPT_SIZE));
  rlsmem(work);
}

// Emptying the vector keeps a later call, such as the one in TearDown, from releasing the same
// pointers again.
void release_all(std::vector<void*>* blocks) {
  for (void* block : *blocks) rlsmem(block);
  blocks->clear();
}

// Each test ends with the loop cancelled and its filter cleared.
class MemLoopTest : public testing::Test {
 protected:
  // The loop is cancelled first, so the leaked blocks are released with the hooks already off.
  void TearDown() override {
    debug_memory_loop_cancel();
    debug_memory_loop_size_filter(-1);
    set_debug_memory_callback(nullptr);
    release_all(&leaks_);
  }
  // Blocks that a test leaves allocated on purpose while passes are running; TearDown gives them
  // back.
  std::vector<void*> leaks_;
};

TEST_F(MemLoopTest, PassesAdvanceThroughTheStatesAndCancelStopsThem) {
  EXPECT_EQ(memory_debugging_available(), 1);
  EXPECT_EQ(loop_state(), MEMLOOP_OFF);
  EXPECT_EQ(debug_memory_loop_active(), 0);
  // Passes one to three walk through the states; four and five show that the step after checking
  // leads back to recording and not to off.
  const int expected[] = {MEMLOOP_RECORDING, MEMLOOP_COMPARING, MEMLOOP_CHECKING,
                          MEMLOOP_RECORDING, MEMLOOP_COMPARING};
  for (int state : expected) {
    debug_memory_loop_next();
    // The operation allocates the same number of blocks in each pass; a difference between two
    // passes would cancel the loop.
    operation(&leaks_, false);
    EXPECT_EQ(loop_state(), state);
    EXPECT_EQ(debug_memory_loop_active(), 1);
    EXPECT_EQ(heap_record()->active, 1);
  }
  // Suspending stops the hooks until the state comes back.
  EXPECT_EQ(debug_memory_loop_suspend(), MEMLOOP_COMPARING);
  EXPECT_EQ(debug_memory_loop_active(), 0);
  const int32_t count = heap_record()->count;
  void* unseen = getmem(TEMP_SIZE);
  EXPECT_EQ(heap_record()->count, count);
  // Index -1 marks a block that has no entry in the record.
  EXPECT_EQ(getmem_loop_index(unseen), -1);
  EXPECT_EQ(debug_memory_loop_resume(), MEMLOOP_COMPARING);
  // Released with the loop active again, so the release path meets a block with index -1 during a
  // pass.
  rlsmem(unseen);

  debug_memory_loop_cancel();
  EXPECT_EQ(loop_state(), MEMLOOP_OFF);
  EXPECT_EQ(heap_record()->active, 0);
  // Cancelling drops the array of recorded pointers too, not just the active flag.
  EXPECT_EQ(heap_record()->recorded, nullptr);
}

TEST_F(MemLoopTest, HooksChangeNothingWhileTheLoopIsOff) {
  void* block = getmem(TEMP_SIZE);
  // A copy of the struct, since the calls below get a pointer to the live record and could change
  // it.
  const DebugMemRecord before = *heap_record();
  // The hooks are called directly with a real record and block, so it is the loop state alone that
  // makes them do nothing.
  debug_memory_loop_alloc(heap_record(), block);
  debug_memory_loop_release(heap_record(), block);
  debug_memory_loop_forget(heap_record());
  EXPECT_EQ(getmem_loop_index(block), -1);
  EXPECT_EQ(heap_record()->count, before.count);
  EXPECT_EQ(heap_record()->recorded, before.recorded);
  rlsmem(block);
}

TEST_F(MemLoopTest, RecordingPassIndexesEveryBlockAndForgetsReleasedOnes) {
  debug_memory_loop_next();
  void* a = getmem(TEMP_SIZE);
  void* b = getmem(KEPT_SIZE);
  void* c = relocmem(a, TEMP_SIZE + 8);  // a resize counts as a new allocation
  EXPECT_EQ(getmem_loop_index(b), 1);
  EXPECT_EQ(getmem_loop_index(c), 2);
  DebugMemRecord* record = heap_record();
  // Three allocations: `a` at 0, `b` at 1 and the resized block at 2. The count does not go down
  // when a block is released.
  EXPECT_EQ(record->count, 3);
  ASSERT_EQ(harray_count(record->recorded), 3);
  // The array holds block pointers, so harray_elem yields the address of a slot that must be read
  // once more. Each call reads the slot afresh.
  auto entry = [&](int32_t i) {
    return *static_cast<void**>(harray_elem(record->recorded, i, nullptr, nullptr));
  };
  EXPECT_EQ(entry(0), nullptr);  // the old pointer of the resize
  EXPECT_EQ(entry(1), b);
  EXPECT_EQ(entry(2), c);
  rlsmem(c);
  // A release empties the slot but leaves it in place, so the indices of other blocks do not
  // shift.
  EXPECT_EQ(entry(2), nullptr);
  // Handed to the fixture, so that `b` is released after the loop has been cancelled.
  leaks_.push_back(b);
}

// The first pass records each pointer under its index and releases empty the slots. In the third
// pass an allocation whose index still has a pointer from the first is reported as it is made.
// Here slot 0, the working block, is empty and slot 1 is not, so one line is expected.
TEST_F(MemLoopTest, CheckingPassReportsTheAllocationWhoseTwinWasKept) {
  std::vector<std::pair<DebugMemRecord*, void*>> calls;
  // The callback captures nothing, so it reaches the local vector through a static pointer, which
  // is set anew on each run.
  static std::vector<std::pair<DebugMemRecord*, void*>>* s_calls;
  s_calls = &calls;
  set_debug_memory_callback([](DebugMemRecord* record, void* pointer) {
    s_calls->emplace_back(record, pointer);
  });
  debug_memory_loop_next();
  operation(&leaks_, true);
  debug_memory_loop_next();
  operation(&leaks_, true);
  debug_memory_loop_next();
  // Capturing starts after the step into the checking pass, so the text holds what the operation
  // itself causes.
  testing::internal::CaptureStdout();
  operation(&leaks_, true);
  const std::string out = captured();
  // One leak per pass. The assertion stops the test before leaks_[2] is read from a shorter
  // vector.
  ASSERT_EQ(leaks_.size(), 3u);
  // The message names the new allocation, twin of the one kept in pass 1.
  EXPECT_EQ(out, not_released_line(KEPT_SIZE, leaks_[2]));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, heap_record());
  EXPECT_EQ(calls[0].second, leaks_[2]);

  // Back to recording: a clean operation is reported no more.
  debug_memory_loop_next();
  EXPECT_EQ(loop_state(), MEMLOOP_RECORDING);
  // Recording is already under way, so each turn runs the operation first and then steps on. Two
  // turns end in the checking pass, which the capture below needs.
  for (int pass = 0; pass < 2; ++pass) {
    operation(&leaks_, false);
    debug_memory_loop_next();
  }
  testing::internal::CaptureStdout();
  operation(&leaks_, false);
  EXPECT_EQ(captured(), "");
}

TEST_F(MemLoopTest, PassesOfDifferentCountsCancelTheLoop) {
  debug_memory_loop_next();
  operation(&leaks_, true);  // two allocations
  debug_memory_loop_next();
  operation(&leaks_, false);  // one
  testing::internal::CaptureStdout();
  // The counts 2 and 1 are compared on the step out of the comparing pass, so the message comes
  // from this call and not from the operation before it.
  debug_memory_loop_next();
  EXPECT_EQ(captured(),
            "Two previous loops had different numbers of memory allocations.\n"
            "Cancelling memory loop handling.  Try again.\n");
  EXPECT_EQ(loop_state(), MEMLOOP_OFF);
  EXPECT_EQ(heap_record()->active, 0);
  EXPECT_EQ(heap_record()->recorded, nullptr);
}

TEST_F(MemLoopTest, TooManyAllocationsInTheCheckingPassCancelTheLoop) {
  for (int pass = 0; pass < 2; ++pass) {
    debug_memory_loop_next();
    operation(&leaks_, false);
  }
  debug_memory_loop_next();
  testing::internal::CaptureStdout();
  // The earlier passes made one allocation each, so the second one here has no slot to be checked
  // against. The loop is cancelled at that allocation, without waiting for the next step.
  operation(&leaks_, true);
  EXPECT_EQ(captured(), "debug_memory_loop_alloc: too many allocations. Cancelling memory loop.\n");
  EXPECT_EQ(loop_state(), MEMLOOP_OFF);
}

TEST_F(MemLoopTest, SizeFilterWatchesOneSize) {
  debug_memory_loop_size_filter(KEPT_SIZE);
  debug_memory_loop_next();
  operation(&leaks_, true);
  EXPECT_EQ(heap_record()->count, 1);
  // Unfiltered, the kept block would have index 1; with the working block ignored it gets 0.
  EXPECT_EQ(getmem_loop_index(leaks_[0]), 0);
  // A mismatch of the other sizes goes unseen.
  debug_memory_loop_next();
  operation(&leaks_, true);
  // Without the filter the passes would count 2 and 3 allocations and cancel the loop. Filtered,
  // both count 1 and the loop goes on to checking.
  void* extra = getmem(TEMP_SIZE);
  debug_memory_loop_next();
  EXPECT_EQ(loop_state(), MEMLOOP_CHECKING);
  rlsmem(extra);
}

// Clump objects are followed through their type's record; dropping all
// clumps of a type forgets its recorded objects.
class ClumpLoopTest : public MemLoopTest {
 protected:
  // Each test gets a type of its own with objects of 40 bytes; a negative number means that
  // registration failed.
  void SetUp() override {
    type_ = register_user_clump("memloop", 40);
    ASSERT_GE(type_, 0);
  }
  // The base class goes first, so the loop is off before the type and its record are given up.
  void TearDown() override {
    MemLoopTest::TearDown();
    unregister_clump_type(type_);
  }
  // The records form an array indexed by clump type. It is fetched on each call, so no pointer
  // into it is held across other calls.
  DebugMemRecord* record() const {
    DebugMemRecord* records = nullptr;
    int types = 0;
    clump_debug_records(&records, &types);
    return &records[type_];
  }
  // The header lies directly in front of the object, so one step back from the object pointer
  // reaches it.
  static int32_t loop_index(void* object) {
    return (static_cast<ClumpObjectHeader*>(object) - 1)->loop_index;
  }
  int type_ = -1;
};

TEST_F(ClumpLoopTest, ObjectsAreRecordedAndKeptOnesReported) {
  // The clump itself is a heap allocation: made before the passes, it does
  // not upset the heap record's counts.
  std::vector<void*> kept = {getmem_clump(type_)};
  debug_memory_loop_next();
  // Index 0 in the type's own record, although the heap record is counting its blocks separately.
  void* a = getmem_clump(type_);
  kept.push_back(getmem_clump(type_));
  rlsmem(a);
  EXPECT_EQ(record()->count, 2);
  EXPECT_EQ(loop_index(kept[1]), 1);
  debug_memory_loop_next();
  // Released at once and not after the second allocation as in the first pass. That makes no
  // difference, as passes are matched by the order of allocations alone.
  rlsmem(getmem_clump(type_));
  kept.push_back(getmem_clump(type_));
  debug_memory_loop_next();
  testing::internal::CaptureStdout();
  rlsmem(getmem_clump(type_));
  kept.push_back(getmem_clump(type_));
  // kept[0] was made before the passes and then one object was added per pass, so kept[3] belongs
  // to the checking pass and is the twin of kept[1].
  EXPECT_EQ(captured(), not_released_line(40, kept[3]));
  for (void* object : kept) rlsmem(object);
}

TEST_F(ClumpLoopTest, DroppingAllClumpsForgetsTheRecordedObjects) {
  for (int pass = 0; pass < 2; ++pass) {
    debug_memory_loop_next();
    // The pointers can be dropped, since rlsmem_all_clumps releases the objects by type.
    getmem_clump(type_);
    getmem_clump(type_);
    rlsmem_all_clumps(type_);
  }
  // The slots remain but must hold null. A pointer left here would make the checking pass below
  // report its twin as a leak.
  for (int32_t i = 0; i < harray_count(record()->recorded); ++i)
    EXPECT_EQ(*static_cast<void**>(harray_elem(record()->recorded, i, nullptr, nullptr)), nullptr);
  debug_memory_loop_next();
  testing::internal::CaptureStdout();
  getmem_clump(type_);
  getmem_clump(type_);
  EXPECT_EQ(captured(), "");
  rlsmem_all_clumps(type_);
}

// Tests that write files run in a fresh directory of their own.
class InTempDir : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/memdebug.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_dir_ = std::filesystem::current_path();
    // The list file is opened by a relative name, so changing the current directory is what keeps
    // the runs of different tests apart.
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Brings the level back to 0 even when a test stopped halfway. The old directory is restored
    // before the temporary one is deleted, so the process does not stand in a removed directory.
    memdebug_close();
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // A missing file also reads as an empty string, so a test that expects an empty list checks
  // files() as well.
  static std::string read(const char* name) {
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path dir_;
  std::filesystem::path old_dir_;
};

// A program that leaks two of its four blocks; `changed` alters the size of
// its second block.
std::vector<void*> leaky_program(bool changed = false) {
  std::vector<void*> leaks;
  // Serials follow the order of allocation: `a` 0, first leak 1, `c` 2, second leak 3. The sizes
  // all differ, so each line of a list or report points to one block.
  void* a = getmem(3001);
  leaks.push_back(getmem(changed ? 3005 : 3003));
  void* c = getmem(3007);
  leaks.push_back(getmem(3009));
  rlsmem(c);
  rlsmem(a);
  return leaks;
}

TEST_F(InTempDir, SerialsOfUnreleasedBlocksReportTheirAllocationsInTheNextRun) {
  // First run: numbering only, then the list of what is still allocated.
  EXPECT_EQ(memdebug_open(), 0);
  // Without a list the level is 1: blocks get serials but none is reported.
  EXPECT_EQ(memdebug_level(), 1);
  std::vector<void*> first = leaky_program();
  EXPECT_EQ(getmem_loop_index(first[0]), 1);
  EXPECT_EQ(getmem_loop_index(first[1]), 3);
  // Must come before the blocks in `first` are released, as the list holds what is allocated at
  // this moment.
  memdebug_write_unreleased();
  memdebug_close();
  EXPECT_EQ(memdebug_level(), 0);
  // Each line is a serial and a size. Serials 0 and 2 are missing because `a` and `c` were
  // released.
  EXPECT_EQ(read(MEMDEBUG_FILE), "1 3003\n3 3009\n");
  EXPECT_EQ(files(), std::vector<std::string>{MEMDEBUG_FILE});
  release_all(&first);

  // Second, identical run: each listed allocation is reported as it happens.
  EXPECT_EQ(memdebug_open(), 2);
  // A list from an earlier run raises the level to 2, where serials are also matched against the
  // list.
  EXPECT_EQ(memdebug_level(), 2);
  static std::vector<void*>* s_named;
  std::vector<void*> named;
  s_named = &named;
  set_debug_memory_callback([](DebugMemRecord*, void* pointer) { s_named->push_back(pointer); });
  testing::internal::CaptureStdout();
  std::vector<void*> second = leaky_program();
  const std::string out = captured();
  // The TearDown of this fixture does not clear the callback, so it is done here, before the
  // vector it writes to goes away.
  set_debug_memory_callback(nullptr);
  EXPECT_EQ(out, "memdebug_alloc: 3003 bytes at " + hex(second[0]) + " won't get released.\n" +
                     "memdebug_alloc: 3009 bytes at " + hex(second[1]) + " won't get released.\n");
  EXPECT_EQ(named, second);
  memdebug_close();
  release_all(&second);

  // A run whose listed block changed size warns that the list no longer fits.
  memdebug_open();
  testing::internal::CaptureStdout();
  // Serial 1 now has 3005 bytes where the list says 3003. The block is still reported, the warning
  // follows, and serial 3 is matched as before.
  std::vector<void*> third = leaky_program(true);
  const std::string warned = captured();
  EXPECT_EQ(warned,
            "memdebug_alloc: 3005 bytes at " + hex(third[0]) + " won't get released.\n" +
                "memdebug_alloc WARNING:  sizes have changed. Memory loop is NOT VALID!!!\n" +
                "memdebug_alloc: 3009 bytes at " + hex(third[1]) + " won't get released.\n");
  // The list is used up.
  EXPECT_EQ(memdebug_next_target(), EOF);
  memdebug_close();
  release_all(&third);
}

// A block that grows after a later one was made takes a new serial but keeps
// its place in the chain: both leaks are still reported in the next run.
std::vector<void*> growing_program() {
  std::vector<void*> leaks;
  leaks.push_back(getmem(3001));
  leaks.push_back(getmem(3003));
  // The first block had serial 0 and now takes 2, while the 3003 block keeps 1.
  leaks[0] = relocmem(leaks[0], 3011);
  return leaks;
}

TEST_F(InTempDir, AResizedBlockIsListedInTheOrderOfItsSerial) {
  memdebug_open();
  std::vector<void*> first = growing_program();
  memdebug_write_unreleased();
  memdebug_close();
  // Ordered by serial, although the 3011 block comes first in the chain. The next run meets
  // serials in rising order, so an entry out of order could not be matched in its turn.
  EXPECT_EQ(read(MEMDEBUG_FILE), "1 3003\n2 3011\n");
  release_all(&first);

  memdebug_open();
  testing::internal::CaptureStdout();
  std::vector<void*> second = growing_program();
  const std::string out = captured();
  // second[1] is reported when it is made, second[0] not until its resize, and then with its new
  // address and size.
  EXPECT_EQ(out, "memdebug_alloc: 3003 bytes at " + hex(second[1]) + " won't get released.\n" +
                     "memdebug_alloc: 3011 bytes at " + hex(second[0]) + " won't get released.\n");
  memdebug_close();
  release_all(&second);
}

TEST_F(InTempDir, WritingTheListReplacesTheOldOneWhole) {
  {
    // A list written by hand stands in for an earlier run that left three blocks.
    std::ofstream old(MEMDEBUG_FILE);
    old << "7 100\n8 200\n9 300\n";
  }
  memdebug_open();
  EXPECT_EQ(memdebug_level(), 2);
  memdebug_close();
  memdebug_open();
  memdebug_close();
  // Level 0 numbers nothing: the new list is empty.
  void* unnumbered = getmem(3001);
  EXPECT_EQ(getmem_loop_index(unnumbered), -1);
  memdebug_write_unreleased();
  // The block is still allocated but has no serial, so it is not listed, and the three old lines
  // are gone and not added to.
  EXPECT_EQ(read(MEMDEBUG_FILE), "");
  // The list is the single file left, so writing it leaves no helper file behind.
  EXPECT_EQ(files(), std::vector<std::string>{MEMDEBUG_FILE});
  rlsmem(unnumbered);
}

// ---- Keep-released mode ----

class KeepReleasedTest : public testing::Test {
 protected:
  // The mode reaches beyond one test, so TearDown has to switch it off again.
  void SetUp() override { keep_released_on(); }
  void TearDown() override { keep_released_off(); }
};

TEST_F(KeepReleasedTest, CleanKeptBlocksPassTheCheck) {
  void* small = getmem(64);
  void* large = getmem(5000);
  void* moved = getmem(40);
  moved = relocmem(moved, 400);  // the old block is kept too
  rlsmem(small);
  rlsmem(large);
  testing::internal::CaptureStdout();
  // Checks one kept block by its index and prints nothing if it is intact.
  check_released_block(0);
  EXPECT_EQ(captured(), "");
  testing::internal::CaptureStdout();
  // The three are the old 40-byte block of the resize, `small` and `large`; the 400-byte block is
  // still in use and does not count.
  EXPECT_EQ(check_released_blocks(), 3);
  // Bytes are summed by the full size a block takes in the heap, which is more than the 40, 64 and
  // 5000 requested.
  const int32_t bytes = getmem_block_size(40) + getmem_block_size(64) + getmem_block_size(5000);
  EXPECT_EQ(captured(), "No overwrite for 3 blocks and " + std::to_string(bytes) + " bytes.\n");

  // Switching the mode on again gives the kept blocks back.
  keep_released_on();
  testing::internal::CaptureStdout();
  EXPECT_EQ(check_released_blocks(), 0);
  EXPECT_EQ(captured(), "No overwrite for 0 blocks and 0 bytes.\n");
  rlsmem(moved);
  // TearDown calls this once more, so switching off a mode that is already off has to be harmless.
  keep_released_off();
  EXPECT_EQ(keep_released_mode(), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(check_released_blocks(), 0);
  // Pairs with the CaptureStdout above; what is printed while the mode is off is not compared.
  captured();
}

TEST(KeepReleasedDeath, AWriteIntoAKeptBlockIsFatal) {
  expect_fatal("Released memory block 1 has been overwritten.\n", [] {
    keep_released_on();
    void* first = getmem(64);
    auto* second = static_cast<unsigned char*>(getmem(64));
    // Kept blocks are numbered from 0 in the order of their release, which makes `second` block 1.
    rlsmem(first);
    rlsmem(second);
    second[10] = 0;  // the kept block still belongs to the process
    check_released_blocks();
  });
  expect_fatal("Released memory block 0 has been overwritten.\n", [] {
    keep_released_on();
    auto* block = static_cast<unsigned char*>(getmem(5000));
    rlsmem(block);
    // Far from the start of the block, so a check that looked at its first bytes alone would miss
    // the write.
    block[4000] = 1;
    check_released_block(0);
  });
}

// ---- Usage statistics ----

std::string report(int (*print)(FILE*)) {
  // The printers write to a FILE, so a temporary one collects the text. It must be read before
  // fclose, which deletes it. The printer's return value is dropped; callers judge by the text.
  FILE* stream = tmpfile();
  EXPECT_NE(stream, nullptr);
  print(stream);
  std::string text = stream_contents(stream);
  fclose(stream);
  return text;
}

std::string blanks(size_t n) { return std::string(n, ' '); }

// The report of statistics that did not change.
std::string empty_increment() {
  const std::string pad = blanks(11);
  // Rows appear for changed sizes only, which leaves headings and zero totals. The text is
  // compared whole, so a change of wording or spacing in the printer has to be repeated here.
  return " *** MEMORY USAGE INCREMENT REPORT *** \n"
         "\n ************* Memory usage statistics ******** \n"
         "\n ** Getmem (!xarray & !clump) memory blocks **\n"
         "|  SIZE     |   COUNT   |   BYTES   |\n"
         " 0 objects of 0 sizes tracked.\n"
         " ** Subcategory total - 0 bytes; Overhead - 0 bytes. **\n"
         " **   0 bytes of getmem overhead are caused by xarrays\n"
         " **   0 bytes of getmem overhead are caused by clumps\n"
         "\n ** Xarray memory usage\n"
         "| OBJ_SIZE  | N_ARRAYS  |DATA_BYTES | OBJinARR  |\n"
         " 0 xarrays of 0 object sizes tracked.\n"
         " Total memory used by valid data in xarrays: 0 bytes\n"
         " Additional memory reserved for xarray expansions: 0 bytes\n"
         " 0 expandable arrays are empty\n"
         " Overhead imposed by xarrays - 0 bytes\n"
         "\n ** Clump memory usage\n"
         "| OBJ_SIZE  | N_OBJECT  |DATA_BYTES |\n"
         " 0 objects in clumps of 0 object sizes tracked.\n"
         " Total useful memory in clumps 0 bytes\n"
         " Total clump overhead is 0 bytes\n"
         "\n ** Memory usage summary: \n" +
         pad + " useful = 0 + 0 + 0 = 0\n" + pad + " overhead = 0 + 0 + 0 + 0 = 0\n" + pad +
         " total = 0 + 0 = 0\n"
         "\n ********************************************** \n";
}

// The lines of `text` from the one that starts with `first` up to the one
// that starts with `last`, both included.
std::string lines_between(const std::string& text, const std::string& first,
                          const std::string& last) {
  // When a marker is missing, the result names it, so the failed comparison shows what was not
  // found.
  const size_t from = text.find(first);
  if (from == std::string::npos) return "(no " + first + ")";
  // The search starts at `from`, so an earlier match of `last` is ignored, and passing the same
  // marker twice yields a single line.
  const size_t to = text.find(last, from);
  if (to == std::string::npos) return "(no " + last + ")";
  return text.substr(from, text.find('\n', to) + 1 - from);
}

TEST(MemStats, IncrementReportShowsTheBlocksOfALeakingProgram) {
  // Run for its side effect: it collects the baseline, so the next increment report shows just
  // what was allocated after this point.
  report(print_mem_increment_report);
  void* ten = getmem(10);
  void* twenty = getmem(20);
  const std::string grown = report(print_mem_increment_report);
  // Overhead is the full block size less the bytes asked for, added up over both blocks.
  const int32_t overhead = getmem_block_size(10) - 10 + getmem_block_size(20) - 20;
  EXPECT_EQ(lines_between(grown, "|  SIZE", " ** Subcategory"),
            "|  SIZE     |   COUNT   |   BYTES   |\n"
            "|        20 |         1 |        20 |\n"
            "|        10 |         1 |        10 |\n"
            " 2 objects of 2 sizes tracked.\n"
            " ** Subcategory total - 30 bytes; Overhead - " +
                std::to_string(overhead) + " bytes. **\n");
  EXPECT_NE(grown.find(blanks(11) + " total = 30 + " + std::to_string(overhead) + " = " +
                       std::to_string(30 + overhead) + "\n"),
            std::string::npos)
      << grown;

  // Nothing changed since: no rows, every total 0.
  EXPECT_EQ(report(print_mem_increment_report), empty_increment());

  // The full statistics of the last collection hold the blocks as well.
  const std::string full = report(print_mem_stats_report);
  // rfind with position 0 can match at the very start only, so this tests for a prefix.
  EXPECT_EQ(full.rfind(" *** MEMORY USAGE STATISTICS REPORT *** \n", 0), 0u);
  EXPECT_NE(full.find("|        20 |"), std::string::npos);

  // Releasing them shows up negated.
  rlsmem(ten);
  rlsmem(twenty);
  const std::string shrunk = report(print_mem_increment_report);
  EXPECT_NE(shrunk.find("|        20 |        -1 |       -20 |\n"
                        "|        10 |        -1 |       -10 |\n"),
            std::string::npos)
      << shrunk;
}

TEST(MemStats, XarraysAndClumpsHaveTheirOwnTables) {
  // Made and freed before the baseline, so anything the first array sets up does not appear as
  // growth.
  void* warm = xar_alloc(0, 4, 1);  // the first array reads the environment
  XAR_FREE(&warm);
  const int type = register_user_clump("memstats", 40);
  ASSERT_GE(type, 0);
  report(print_mem_increment_report);
  void* three = xar_alloc(3, 12, 4);
  void* empty = xar_alloc(0, 20, 4);
  void* objects[] = {getmem_clump(type), getmem_clump(type)};
  const std::string text = report(print_mem_increment_report);

  // The data is rounded up to 8-byte words and 2 words are added: 36 bytes give (36 + 7) / 8 = 5
  // words, plus 2 is 7, or 56 bytes. The empty array is sized as if for one element: (20 + 7) / 8
  // + 2 = 5 words, or 40 bytes.
  const int32_t three_size = 8 * ((3 * 12 + 7) / 8 + 2);
  const int32_t empty_size = 8 * ((20 + 7) / 8 + 2);
  const int32_t three_capacity = xar_capacity(three);
  const int32_t empty_capacity = xar_capacity(empty);
  // Room for elements not yet in use: capacity beyond the 3 elements of one array and the whole
  // capacity of the other.
  const int32_t reserve = (three_capacity - 3) * 12 + empty_capacity * 20;
  // What is left once the full capacity is taken off, so 36 data bytes, the reserve and this
  // overhead add up to 56 + 40 = 96.
  const int32_t xar_overhead = three_size - three_capacity * 12 + empty_size - empty_capacity * 20;
  EXPECT_EQ(lines_between(text, "| OBJ_SIZE  | N_ARRAYS", " Overhead imposed"),
            "| OBJ_SIZE  | N_ARRAYS  |DATA_BYTES | OBJinARR  |\n"
            "|        20 |         1 |         0|          0 |\n"
            "|        12 |         1 |        36|          3 |\n"
            " 2 xarrays of 2 object sizes tracked.\n"
            " Total memory used by valid data in xarrays: 36 bytes\n"
            " Additional memory reserved for xarray expansions: " +
                std::to_string(reserve) +
                " bytes\n"
                " 1 expandable arrays are empty\n"
                " Overhead imposed by xarrays - " +
                std::to_string(xar_overhead) + " bytes\n");
  // Both objects share one clump, so the heap sees three blocks and not four.
  const int32_t block_overhead = 3 * GETMEM_BLOCK_OVERHEAD;  // two arrays and the clump
  EXPECT_NE(text.find(" **   " + std::to_string(2 * GETMEM_BLOCK_OVERHEAD) +
                      " bytes of getmem overhead are caused by xarrays\n"
                      " **   " + std::to_string(GETMEM_BLOCK_OVERHEAD) +
                      " bytes of getmem overhead are caused by clumps\n"),
            std::string::npos)
      << text;
  // One clump less the 2 * 40 bytes its objects use.
  const int32_t clump_overhead = get_clump_size() - 80;
  EXPECT_EQ(lines_between(text, "| OBJ_SIZE  | N_OBJECT", " Total clump overhead"),
            "| OBJ_SIZE  | N_OBJECT  |DATA_BYTES |\n"
            "|        40 |         2 |        80 |\n"
            " 2 objects in clumps of 1 object sizes tracked.\n"
            " Total useful memory in clumps 80 bytes\n"
            " Total clump overhead is " +
                std::to_string(clump_overhead) + " bytes\n");
  // Useful and overhead together are the bytes the blocks took.
  const int32_t useful = 36 + 80;
  const int32_t overhead = block_overhead + reserve + xar_overhead + clump_overhead;
  EXPECT_EQ(useful + overhead, three_size + empty_size + get_clump_size() + block_overhead);
  EXPECT_NE(text.find(blanks(11) + " total = " + std::to_string(useful) + " + " +
                      std::to_string(overhead) + " = " + std::to_string(useful + overhead)),
            std::string::npos)
      << text;

  // Giving the clump back reduces the clump overhead.
  for (void* object : objects) rlsmem(object);
  XAR_FREE(&three);
  XAR_FREE(&empty);
  const std::string back = report(print_mem_increment_report);
  // Each increment report becomes the baseline of the next, so the returned clump shows as a
  // negative overhead, followed by an extra line that explains the sign.
  EXPECT_NE(back.find(" Total clump overhead is -" + std::to_string(clump_overhead) +
                      " bytes\n      A negative value of clump overhead indicates overhead "
                      "reduction\n"),
            std::string::npos)
      << back;
  unregister_clump_type(type);
}

TEST(MemStats, CurrentReportAddsUpToTheHeapTotal) {
  std::vector<void*> blocks = leaky_program();
  const std::string text = report(print_current_mem_stats);
  int32_t total = 0;
  // Only the third counter is wanted; null is passed for the others.
  getmem_counters(nullptr, nullptr, &total, nullptr);
  EXPECT_EQ(text.rfind(" *** MEMORY USAGE STATISTICS REPORT *** \n", 0), 0u);
  EXPECT_NE(text.find("|      3009 |"), std::string::npos);
  const std::string line = lines_between(text, blanks(11) + " total", blanks(11) + " total");
  // The text after the last blank is the sum of useful and overhead bytes, which must equal the
  // heap's own total.
  EXPECT_EQ(line.substr(line.rfind(' ') + 1), std::to_string(total) + "\n") << line;
  release_all(&blocks);
}

TEST(MemStats, SizesBeyondTheTableCountAsOther) {
  auto stats = std::make_unique<MemStats>();
  ASSERT_EQ(collect_mem_stats(stats.get()), 0);
  // Slot 0 gathers the blocks whose size found no slot. Other tests may have left some, so the
  // check below is relative to this count.
  const int32_t other = stats->plain.counts[0];
  auto known = [&](int32_t size) {
    // Starts at 1, because slot 0 stands for no particular size.
    for (int32_t i = 1; i < stats->plain.used; ++i)
      if (stats->plain.sizes[i] == size) return true;
    return false;
  };
  // Fill every free slot with a new size, then one size more.
  std::vector<void*> blocks;
  int32_t size = 3001;
  int32_t last_size = 0;
  // Counts down to 0 inclusive, so with 2 free slots it makes 3 blocks. Sizes already in the table
  // are skipped, as they would share a slot and not fill a new one.
  for (int32_t free_slots = MEM_STAT_SLOTS - stats->plain.used; free_slots >= 0; ++size) {
    if (known(size)) continue;
    blocks.push_back(getmem(size));
    last_size = size;
    --free_slots;
  }
  ASSERT_EQ(collect_mem_stats(stats.get()), 0);
  EXPECT_EQ(stats->plain.used, MEM_STAT_SLOTS);
  EXPECT_EQ(stats->plain.counts[0], other + 1);
  // The block made last is the one that misses out; it is counted in slot 0.
  EXPECT_FALSE(known(last_size));
  release_all(&blocks);
}

TEST(MemStats, CorruptionGivesNoReport) {
  auto* array = static_cast<char*>(xar_alloc(2, 8, 2));
  XarrayHeader* header = xar_header(array);
  const uint16_t magic = header->magic;
  // A wrong magic number makes the array look corrupt, so the collection fails. All three calls
  // print the message and no report text.
  header->magic = 0;
  auto stats = std::make_unique<MemStats>();
  testing::internal::CaptureStdout();
  EXPECT_EQ(collect_mem_stats(stats.get()), 1);
  EXPECT_EQ(print_mem_increment_report(nullptr), -1);
  print_current_mem_stats(nullptr);
  EXPECT_EQ(captured(),
            " Memory corruption detected.\n Memory corruption detected.\n"
            " Memory corruption detected.\n");
  // Put back before the array is freed, and so that later tests do not find the heap corrupt.
  header->magic = magic;
  XAR_FREE(&array);
}

TEST(MemStats, SortMovesCompanionsAlong) {
  int32_t sizes[] = {10, 40, 20, 40, 30};
  int32_t counts[] = {1, 2, 3, 4, 5};
  int32_t bytes[] = {10, 80, 60, 160, 150};
  // Sorts by falling size and moves counts and bytes along. Equal sizes keep their order: of the
  // two 40s, the one with count 2 stays ahead of the one with 4.
  EXPECT_EQ(sort_stat_table(5, sizes, counts, bytes), 0);
  EXPECT_EQ(std::vector<int32_t>(sizes, sizes + 5), (std::vector<int32_t>{40, 40, 30, 20, 10}));
  EXPECT_EQ(std::vector<int32_t>(counts, counts + 5), (std::vector<int32_t>{2, 4, 5, 3, 1}));
  EXPECT_EQ(std::vector<int32_t>(bytes, bytes + 5), (std::vector<int32_t>{80, 160, 150, 60, 10}));
  int32_t alone[] = {1, 3, 2};
  // Null companions are allowed; the sizes are then sorted alone.
  sort_stat_table(3, alone, nullptr, nullptr);
  EXPECT_EQ(std::vector<int32_t>(alone, alone + 3), (std::vector<int32_t>{3, 2, 1}));
}

TEST(MemStats, DifferenceMergesBothTablesBySize) {
  auto newer = std::make_unique<MemStats>();
  auto older = std::make_unique<MemStats>();
  auto out = std::make_unique<MemStats>();
  // Rows go in from slot 1, as slot 0 is reserved for other sizes and is set separately below.
  auto fill = [](MemStatTable* table, std::vector<std::array<int32_t, 3>> rows) {
    table->used = 1;
    for (const auto& row : rows) {
      table->sizes[table->used] = row[0];
      table->counts[table->used] = row[1];
      table->bytes[table->used] = row[2];
      table->used += 1;
    }
  };
  // Rows are given by falling size, the order sort_stat_table produces.
  fill(&newer->plain, {{30, 1, 30}, {20, 2, 40}, {10, 1, 10}});
  fill(&older->plain, {{20, 2, 40}, {10, 3, 30}, {5, 1, 5}});
  newer->plain.counts[0] = 4;
  newer->plain.bytes[0] = 4000;
  older->plain.counts[0] = 1;
  older->plain.bytes[0] = 1000;
  newer->heap_overhead = 100;
  older->heap_overhead = 130;
  EXPECT_EQ(diff_mem_stats(newer.get(), older.get(), out.get()), 0);
  const MemStatTable& table = out->plain;
  ASSERT_EQ(table.used, 4);  // size 20 did not change
  EXPECT_EQ(table.counts[0], 3);
  EXPECT_EQ(table.bytes[0], 3000);
  // Size 30 is in the newer table alone and keeps its 1; size 10 gives 1 - 3 = -2 blocks and 10 -
  // 30 = -20 bytes; size 5 is in the older table alone and is negated.
  const int32_t expected[][3] = {{30, 1, 30}, {10, -2, -20}, {5, -1, -5}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table.sizes[i + 1], expected[i][0]) << i;
    EXPECT_EQ(table.counts[i + 1], expected[i][1]) << i;
    EXPECT_EQ(table.bytes[i + 1], expected[i][2]) << i;
  }
  EXPECT_EQ(out->heap_overhead, -30);
  // With no rows the xarray table still counts its slot 0, while the clump table starts from 0.
  EXPECT_EQ(out->xarrays.used, 1);
  EXPECT_EQ(out->clumps.used, 0);
}

}  // namespace
