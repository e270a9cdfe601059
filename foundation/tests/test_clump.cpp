#include "foundation/clump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "foundation/tests/death_support.h"

namespace {

int32_t live_blocks() {
  int32_t blocks = 0;
  getmem_counters(&blocks, nullptr, nullptr, nullptr);
  return blocks;
}

int32_t expected_per_clump(int32_t size) {
  return (get_clump_size() - CLUMP_HEAD_SIZE) / (round8(size) + 8);
}

ClumpObjectHeader* header_of(void* object) { return static_cast<ClumpObjectHeader*>(object) - 1; }


// Sets memory-setting variables for one test and reads the settings again
// with all of them removed afterwards.
class SettingsTest : public testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : {"CLUMP_SIZE", "CLUMP_MODE_OFF", "AUTO_CLUMPS_ON", "IGNORE_XAR_EXT",
                             "IGNORE_XAR_RELOC_CNT", "FORCE_MEM_REALLOCATION"})
      SetEnvironmentVariableA(name, nullptr);
    read_memory_settings();
  }
  void set(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }
};

// A user type registered for one test and dropped with all its clumps after.
class UserTypeTest : public testing::Test {
 protected:
  void register_type(const char* name, int32_t size) {
    type_ = register_user_clump(name, size);
    ASSERT_GE(type_, 0);
  }
  void TearDown() override {
    if (type_ >= 0) unregister_clump_type(type_);
  }
  const ClumpType& entry() const { return *clump_type_entry(type_); }
  int type_ = -1;
};

TEST_F(UserTypeTest, ObjectsPerClumpAndASecondClumpAtTheLimit) {
  register_type("test380", 380);
  const int32_t per_clump = expected_per_clump(380);
  EXPECT_EQ(entry().objects_per_clump, per_clump);
  EXPECT_EQ(entry().object_size, 380);  // user types keep their size
  EXPECT_EQ(entry().kind, CLUMP_KIND_USER);

  const int32_t blocks = live_blocks();
  std::vector<void*> objects;
  // One object of each clump stays free, so a clump serves per_clump - 1.
  for (int32_t i = 0; i < per_clump - 1; ++i) objects.push_back(getmem_clump(type_));
  Clump* first = entry().first_clump;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->objects_in_use, per_clump - 1);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(live_blocks(), blocks + 1);

  objects.push_back(getmem_clump(type_));
  Clump* second = entry().first_clump;
  EXPECT_NE(second, first);  // the new clump is the head
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(first->prev, second);
  EXPECT_EQ(second->objects_in_use, 1);
  EXPECT_EQ(live_blocks(), blocks + 2);

  for (void* object : objects) EXPECT_EQ(rlsmem(object), 0);
  EXPECT_EQ(entry().first_clump, nullptr);
  EXPECT_EQ(live_blocks(), blocks);
}

TEST_F(UserTypeTest, ObjectsAreZeroedMarkedAndFoundByType) {
  register_type("marks", 52);
  auto* keep = static_cast<unsigned char*>(getmem_clump(type_));
  auto* plain = static_cast<unsigned char*>(getmem_clump(type_));
  auto* flagged = static_cast<unsigned char*>(getmem_clump_flagged(type_, 1));
  for (int i = 0; i < round8(52); ++i) {
    ASSERT_EQ(plain[i], 0);
    ASSERT_EQ(flagged[i], 0);
  }
  EXPECT_EQ(header_of(plain)->marker, CLUMP_MARK_IN_USE);
  EXPECT_EQ(header_of(flagged)->marker, CLUMP_MARK_IN_USE_XAR);
  EXPECT_EQ(header_of(plain)->next_free, -1);
  EXPECT_EQ(header_of(plain)->loop_index, -1);
  EXPECT_EQ(clump_type_of(plain), type_);
  int zero = 1;
  EXPECT_EQ(is_clump_object(flagged, 0, &zero), 1);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(is_clump_block(entry().first_clump, get_clump_size()), 1);
  EXPECT_EQ(is_clump_block(keep, 52), 0);

  // A released object reads 0xFF and carries the free marker.
  memset(plain, 0x5A, 52);
  EXPECT_EQ(rlsmem_clump(plain), 1);
  for (int i = 0; i < round8(52); ++i) ASSERT_EQ(plain[i], 0xFF) << i;
  EXPECT_EQ(header_of(plain)->marker, CLUMP_MARK_FREE);
  EXPECT_EQ(clump_type_of(plain), -1);
  EXPECT_EQ(is_clump_object(plain, 0, nullptr), 0);
  // The released slot is the next one handed out.
  EXPECT_EQ(getmem_clump(type_), plain);
  rlsmem(plain);
  rlsmem(flagged);
  rlsmem(keep);
}

TEST_F(UserTypeTest, LastReleaseGivesTheClumpBack) {
  register_type("last", 64);
  const int32_t blocks = live_blocks();
  void* object = getmem_clump(type_);
  EXPECT_EQ(live_blocks(), blocks + 1);
  rlsmem(object);
  EXPECT_EQ(entry().first_clump, nullptr);
  EXPECT_EQ(live_blocks(), blocks);
  object = getmem_clump(type_);
  EXPECT_NE(entry().first_clump, nullptr);
  EXPECT_EQ(live_blocks(), blocks + 1);
  rlsmem(object);
}

TEST_F(UserTypeTest, ReleaseAllClumpsAndUnregister) {
  register_type("dropped", 380);
  const int32_t blocks = live_blocks();
  for (int32_t i = 0; i < expected_per_clump(380) + 10; ++i) getmem_clump(type_);
  EXPECT_EQ(live_blocks(), blocks + 2);
  EXPECT_EQ(rlsmem_all_clumps(type_), 1);
  EXPECT_EQ(entry().first_clump, nullptr);
  EXPECT_EQ(live_blocks(), blocks);

  EXPECT_EQ(unregister_clump_type(type_), 1);
  EXPECT_EQ(entry().kind, CLUMP_KIND_FREE);
  EXPECT_EQ(getmem_clump(type_), nullptr);
  EXPECT_EQ(rlsmem_all_clumps(type_), 0);
  EXPECT_EQ(unregister_clump_type(type_), 0);
  // The free slot is used again.
  const int again = register_user_clump("again", 24);
  EXPECT_EQ(again, type_);
  unregister_clump_type(again);
  type_ = -1;

  EXPECT_EQ(getmem_clump(-1), nullptr);
  EXPECT_EQ(getmem_clump(CLUMP_MAX_TYPES), nullptr);
  EXPECT_EQ(rlsmem_all_clumps(-1), 0);
}

TEST_F(UserTypeTest, RelocmemMovesAClumpObject) {
  register_type("moved", 48);
  void* keep = getmem_clump(type_);
  auto* object = static_cast<unsigned char*>(getmem_clump_flagged(type_, 1));
  for (int i = 0; i < 48; ++i) object[i] = static_cast<unsigned char>(i + 1);
  auto* moved = static_cast<unsigned char*>(relocmem(object, 100));
  ASSERT_NE(moved, nullptr);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(moved[i], i + 1);
  for (int i = 48; i < 100; ++i) EXPECT_EQ(moved[i], 0);
  EXPECT_EQ(header_of(object)->marker, CLUMP_MARK_FREE);
  int flag = 0;
  EXPECT_EQ(mem_block_info(moved, nullptr, nullptr, nullptr, nullptr, nullptr, &flag), 1);
  EXPECT_EQ(flag, 1);  // the object's xarray flag goes with it
  EXPECT_EQ(relocmem_clump(moved, 10), nullptr);  // no clump object
  rlsmem(moved);
  rlsmem(keep);
}

TEST_F(UserTypeTest, RelocmemToZeroReleasesTheObject) {
  register_type("to_zero", 48);
  void* keep = getmem_clump(type_);
  void* object = getmem_clump(type_);
  const int32_t blocks = live_blocks();
  EXPECT_EQ(relocmem(object, 0), nullptr);
  EXPECT_EQ(header_of(object)->marker, CLUMP_MARK_FREE);
  EXPECT_EQ(entry().first_clump->objects_in_use, 1);
  EXPECT_EQ(live_blocks(), blocks);
  rlsmem(keep);
}

TEST_F(UserTypeTest, RelocationOfAReleasedObjectIsAChainFault) {
  register_type("released", 48);
  void* keep = getmem_clump(type_);
  void* object = getmem_clump(type_);
  memset(keep, 0x5A, 48);  // the neighbour's data lies where a heap block has links
  rlsmem(object);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        relocmem(object, 100);
      },
      testing::ExitedWithCode(2), std::string("^manage_memory:  memory chain is corrupt\n") + kFatal);
  rlsmem(keep);
}

TEST_F(UserTypeTest, UserTypeRelocationIsFatalAtADebugLevel) {
  register_type("no_reloc", 48);
  void* object = getmem_clump(type_);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        zel_set_debug_level(1);
        relocmem(object, 100);
      },
      testing::ExitedWithCode(2),
      std::string("relocmem_clump: Cannot reallocate a user registered clump!\n.*") + kFatal);
  rlsmem(object);
}

TEST_F(UserTypeTest, DoubleReleaseStopsAtTheDetection) {
  register_type("twice", 40);
  void* keep = getmem_clump(type_);  // keeps the clump alive
  void* object = getmem_clump(type_);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        rlsmem(object);
        rlsmem(object);
      },
      testing::ExitedWithCode(2),
      std::string("^rlsmem_clump:  release of already released object\n") + kFatal);
  // With the dbg_err_crash switch on, its report comes first.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        set_dbg_err_switch(1);
        dbg_set_crash_mode(0);
        rlsmem(object);
        rlsmem(object);
      },
      testing::ExitedWithCode(2),
      std::string("^rlsmem_clump:   release of already released object\n"
                  "dbg_err_crash\\(\\) -- continuing from serious error \\(ORDER_DEBUG\\)\\.\n"
                  "rlsmem_clump:  release of already released object\n") +
          kFatal);
  rlsmem(object);
  rlsmem(keep);
}

// The last object of its clump takes the clump's memory with it: the second
// release must still end at the detection, not in memory given back.
TEST_F(UserTypeTest, DoubleReleaseOfTheLastObjectStopsAtTheDetection) {
  register_type("last", 40);
  struct Case {
    const char* what;
    bool through_all;  // the clump went with rlsmem_all_clumps
  } cases[] = {{"last object released", false}, {"whole type released", true}};
  for (const Case& c : cases) {
    void* object = getmem_clump(type_);
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          if (c.through_all) rlsmem_all_clumps(type_);
          else rlsmem(object);
          rlsmem(object);
        },
        testing::ExitedWithCode(2),
        std::string("^rlsmem_clump:  release of already released object\n") + kFatal)
        << c.what;
    rlsmem(object);
  }
}

TEST_F(UserTypeTest, ChainCheckCountsClumpBytes) {
  register_type("counted", 312);
  int32_t bytes0 = 0, overhead0 = 0;
  EXPECT_EQ(checkmem_chain_clump(&bytes0, &overhead0), 1);
  void* a = getmem_clump(type_);
  void* b = getmem_clump(type_);
  void* c = getmem_clump(type_);
  int32_t bytes1 = 0, overhead1 = 0;
  checkmem_chain_clump(&bytes1, &overhead1);
  EXPECT_EQ(bytes1 - bytes0, 3 * round8(312));
  EXPECT_EQ(overhead1 - overhead0, get_clump_size() - 3 * round8(312));

  int32_t count = 0, useful = 0, overhead = 0;
  int32_t sizes[1024], objects[1024], sums[1024];
  EXPECT_EQ(collect_clump_stats(&count, sizes, objects, sums, &useful, &overhead), 0);
  int row = -1;
  for (int i = 0; i < count; ++i)
    if (sizes[i] == 312) row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(objects[row], 3);
  EXPECT_EQ(sums[row], 3 * 312);

  // The whole chain check still passes with the clump in it, and the unused
  // part of the clumps counts as system size, not application size.
  int32_t blocks = 0, user = 0, total = 0;
  getmem_counters(&blocks, &user, &total, nullptr);
  int32_t clump_overhead = 0;
  checkmem_chain_clump(nullptr, &clump_overhead);
  ASSERT_GT(clump_overhead, 0);
  testing::internal::CaptureStdout();
  checkmem_chain();
  const std::string out = captured();
  EXPECT_NE(out.find("checks OK"), std::string::npos);
  char expected[300];
  snprintf(expected, sizeof(expected),
           " The chain of %d areas checks OK. \n"
           "              Total application size %d \n"
           "              Total system size %d \n",
           blocks, user - clump_overhead, total);
  EXPECT_EQ(out, expected);
  rlsmem(a);
  rlsmem(b);
  rlsmem(c);
}

TEST_F(UserTypeTest, ChainCheckReportsDamagedObjects) {
  register_type("damaged", 56);
  void* a = getmem_clump(type_);
  void* b = getmem_clump(type_);
  const int16_t saved = header_of(b)->marker;
  header_of(b)->marker = 1;
  const int16_t saved_free = entry().first_clump->first_free;
  set_dbg_err_switch(1);
  dbg_set_crash_mode(0);
  testing::internal::CaptureStdout();
  checkmem_chain_clump(nullptr, nullptr);
  entry().first_clump->first_free = -4;
  checkmem_chain_clump(nullptr, nullptr);
  const std::string out = captured();
  set_dbg_err_switch(0);
  dbg_set_crash_mode(-1);
  entry().first_clump->first_free = saved_free;
  header_of(b)->marker = saved;
  EXPECT_NE(out.find("checkmem_chain_clump():   object corruption"), std::string::npos) << out;
  EXPECT_NE(out.find("checkmem_chain_clump():   block corruption"), std::string::npos) << out;
  rlsmem(a);
  rlsmem(b);
}

TEST_F(UserTypeTest, ChainCheckCountsTheFreeList) {
  register_type("free_list", 56);
  void* a = getmem_clump(type_);
  void* b = getmem_clump(type_);
  Clump* clump = entry().first_clump;
  const int32_t per_clump = entry().objects_per_clump;
  struct Case {
    const char* name;
    void (*damage)(Clump*);
    int32_t reported;  // objects per clump - steps - objects in use - 1
  };
  const Case cases[] = {
      {"first free beyond the object area", [](Clump* c) { c->first_free = 32767; },
       per_clump - 3},
      {"free list cut after its first object",
       [](Clump* c) {
         reinterpret_cast<ClumpObjectHeader*>(reinterpret_cast<char*>(c) + CLUMP_HEAD_SIZE +
                                              8 * c->first_free)
             ->next_free = -1;
       },
       per_clump - 3},
      {"one object too many in use", [](Clump* c) { c->objects_in_use += 1; }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> saved(reinterpret_cast<char*>(clump),
                            reinterpret_cast<char*>(clump) + get_clump_size());
    c.damage(clump);
    set_dbg_err_switch(1);
    dbg_set_crash_mode(0);
    testing::internal::CaptureStdout();
    checkmem_chain_clump(nullptr, nullptr);
    const std::string out = captured();
    set_dbg_err_switch(0);
    dbg_set_crash_mode(-1);
    memcpy(clump, saved.data(), saved.size());
    char line[120];
    snprintf(line, sizeof(line), "checkmem_chain_clump():   Count is wrong for id = %d (%d).\n",
             type_, c.reported);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find("corruption"), std::string::npos) << out;
  }
  rlsmem(a);
  rlsmem(b);
}

TEST_F(UserTypeTest, PrintClumpReport) {
  register_type("report_type", 200);
  void* objects[3];
  for (void*& object : objects) object = getmem_clump(type_);
  const int32_t per_clump = expected_per_clump(200);
  char row[200];
  snprintf(row, sizeof(row), "%-25s %4d %10s %9d %10d %12d\n", "report_type", 200, "Active    ",
           per_clump, 1, 3 * 100 / per_clump);
  testing::internal::CaptureStdout();
  const int types = print_clump_report();
  const std::string out = captured();
  const std::string head =
      "Registered Name           size Active     Per Clump Num Clumps Percent Full\n"
      "------------------------- ---- ---------- --------- ---------- ------------\n\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_NE(out.find(row), std::string::npos) << out;
  EXPECT_GT(types, type_);
  for (void* object : objects) rlsmem(object);
}

TEST(Clump, StandardTypesShareAnEntryAndJoinNames) {
  const int a = register_std_clump("A", 20);
  ASSERT_GE(a, 0);
  EXPECT_EQ(clump_type_entry(a)->object_size, 24);
  EXPECT_EQ(clump_type_entry(a)->kind, CLUMP_KIND_STANDARD);
  EXPECT_EQ(register_std_clump("B", 17), a);
  EXPECT_STREQ(clump_type_entry(a)->name, "A + B");
  for (int32_t size : {17, 20, 24}) EXPECT_EQ(find_clump_type(size), a) << size;
  EXPECT_EQ(find_clump_type(16), -1);
  EXPECT_EQ(find_clump_type(25), -1);

  // getmem now serves this size from the clump.
  const int32_t blocks = live_blocks();
  void* object = getmem(22);
  EXPECT_EQ(clump_type_of(object), a);
  EXPECT_EQ(live_blocks(), blocks + 1);  // the clump itself
  void* heap = getmem_or_null(22);
  EXPECT_EQ(clump_type_of(heap), -1);
  rlsmem(heap);
  rlsmem(object);
  EXPECT_EQ(live_blocks(), blocks);

  EXPECT_EQ(unregister_clump_type(a), 1);
  EXPECT_EQ(find_clump_type(24), -1);
}

TEST(Clump, JoinedNamesStayWithinThirtyCharacters) {
  const int t = register_std_clump("abcdefghijklmnopqrstuvwxyz", 1112);
  ASSERT_GE(t, 0);
  EXPECT_EQ(register_std_clump("B", 1112), t);
  EXPECT_STREQ(clump_type_entry(t)->name, "abcdefghijklmnopqrstuvwxyz + B");
  EXPECT_EQ(register_std_clump("C", 1112), t);
  EXPECT_STREQ(clump_type_entry(t)->name, "abcdefghijklmnopqrstuvwxyz + B");
  unregister_clump_type(t);

  const int u = register_user_clump("0123456789012345678901234567890123456789", 1112);
  EXPECT_STREQ(clump_type_entry(u)->name, "0123456789012345678901234567890");
  const int v = register_std_clump("x", 1112);
  EXPECT_NE(v, u);  // a user type is never shared
  EXPECT_EQ(find_clump_type(1112), v);
  EXPECT_STREQ(clump_type_entry(v)->name, "x");
  unregister_clump_type(u);
  unregister_clump_type(v);
}

TEST(Clump, IndexFindsTypesRegisteredInAnyOrder) {
  const int32_t sizes[] = {1800, 1208, 1504, 1224, 1216, 1496};
  std::vector<int> types;
  for (int32_t size : sizes) types.push_back(register_std_clump("order", size));
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(find_clump_type(sizes[i]), types[i]);
  EXPECT_EQ(find_clump_type(1200), -1);
  EXPECT_EQ(find_clump_type(2000), -1);
  for (int t : types) unregister_clump_type(t);
}

TEST(Clump, TooLargeObjectsAndAFullTableGetNoType) {
  EXPECT_EQ(register_user_clump("huge", get_clump_size()), -1);
  EXPECT_EQ(register_user_clump("half", (get_clump_size() - CLUMP_HEAD_SIZE) / 2), -1);
  EXPECT_EQ(find_clump_type(get_clump_size() + 1), -1);

  std::vector<int> types;
  int type = 0;
  while ((type = register_user_clump("filler", 8)) >= 0) types.push_back(type);
  EXPECT_LE(types.size(), static_cast<size_t>(CLUMP_MAX_TYPES));
  EXPECT_EQ(register_std_clump("more", 1440), -1);
  for (int t : types) unregister_clump_type(t);
}

TEST(ClumpDeath, SizesBelowOneEndTheProgram) {
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        find_clump_type(-1);
      },
      testing::ExitedWithCode(2), kFatal);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        register_user_clump("zero", 0);
      },
      testing::ExitedWithCode(2), kFatal);
}

TEST_F(SettingsTest, ClumpsOffFindNoType) {
  const int t = register_std_clump("off", 1448);
  ASSERT_EQ(find_clump_type(1448), t);
  set("CLUMP_MODE_OFF", "TRUE");
  read_memory_settings();
  for (int32_t size : {-1, 0, 1, 1448, 5000}) EXPECT_EQ(find_clump_type(size), -1) << size;
  void* heap = getmem(1448);
  EXPECT_EQ(clump_type_of(heap), -1);
  rlsmem(heap);
  set("CLUMP_MODE_OFF", "true");  // only "TRUE" counts
  read_memory_settings();
  EXPECT_EQ(find_clump_type(1448), t);
  unregister_clump_type(t);
}

TEST_F(SettingsTest, AutomaticClumps) {
  set("AUTO_CLUMPS_ON", "yes");
  read_memory_settings();
  EXPECT_EQ(find_clump_type(1960), -1);
  set("AUTO_CLUMPS_ON", "TRUE");
  read_memory_settings();
  const int t = find_clump_type(1960);
  ASSERT_GE(t, 0);
  EXPECT_STREQ(clump_type_entry(t)->name, "");
  EXPECT_EQ(clump_type_entry(t)->kind, CLUMP_KIND_STANDARD);
  EXPECT_EQ(find_clump_type(1955), t);
  EXPECT_EQ(find_clump_type(2056), -1);  // above 2048: no automatic type
  unregister_clump_type(t);
}

TEST_F(SettingsTest, SwitchesAndDebugSettingsReport) {
  testing::internal::CaptureStdout();
  print_memory_debug_settings();
  read_memory_settings();
  EXPECT_EQ(captured(), "");  // nothing differs from the defaults

  set("FORCE_MEM_REALLOCATION", "TRUE");
  set("IGNORE_XAR_EXT", "TRUE");
  set("IGNORE_XAR_RELOC_CNT", "TRUE");
  set("AUTO_CLUMPS_ON", "TRUE");
  read_memory_settings();
  EXPECT_EQ(get_always_move(), 1);
  EXPECT_EQ(get_xar_ignore_ext(), 1);
  EXPECT_EQ(get_xar_ignore_reloc_cnt(), 1);
  testing::internal::CaptureStdout();
  print_memory_debug_settings();
  EXPECT_EQ(captured(),
            "************** Memory debug settings ************\n"
            "Standard mem clumps are enabled.\n"
            "Automatic clumps are enabled.\n"
            "Xarrays will have no extensions.\n"
            "Xarrays will have no reloc adjustment feature.\n"
            "Reallocations will always move memory.\n"
            "************** End Memory debug settings ********\n");
  set("FORCE_MEM_REALLOCATION", "1");
  read_memory_settings();
  EXPECT_EQ(get_always_move(), 0);
}

TEST_F(SettingsTest, ClumpSizeValues) {
  struct Case {
    const char* value;
    int32_t size;
  };
  const Case cases[] = {
      {"32768", 32768},
      {"1024", 1024},
      {"65536", 65536},
      {"abc", CLUMP_DEFAULT_SIZE},
      {"12x", CLUMP_DEFAULT_SIZE},
      {"", CLUMP_DEFAULT_SIZE},
      {" 4096", CLUMP_DEFAULT_SIZE},
      {"-4096", CLUMP_DEFAULT_SIZE},
      {"0", CLUMP_DEFAULT_SIZE},
      {"40", CLUMP_DEFAULT_SIZE},    // fewer than two of the smallest objects
      {"9999999999", CLUMP_DEFAULT_SIZE},
      {"300000", CLUMP_DEFAULT_SIZE},  // object positions beyond 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    set("CLUMP_SIZE", c.value);
    testing::internal::CaptureStdout();
    read_memory_settings();
    EXPECT_EQ(captured(), "");
    EXPECT_EQ(get_clump_size(), c.size);
  }
  SetEnvironmentVariableA("CLUMP_SIZE", nullptr);
  read_memory_settings();
  EXPECT_EQ(get_clump_size(), CLUMP_DEFAULT_SIZE);
}

TEST_F(SettingsTest, ClumpSizeChangesObjectsPerClump) {
  const int t = register_user_clump("resized", 380);
  ASSERT_GE(t, 0);
  set("CLUMP_SIZE", "8192");
  read_memory_settings();
  ASSERT_EQ(get_clump_size(), 8192);
  EXPECT_EQ(clump_type_entry(t)->objects_per_clump, (8192 - CLUMP_HEAD_SIZE) / (round8(380) + 8));
  std::vector<void*> objects;
  for (int32_t i = 0; i < clump_type_entry(t)->objects_per_clump; ++i)
    objects.push_back(getmem_clump(t));
  EXPECT_EQ(is_clump_block(clump_type_entry(t)->first_clump, 8192), 1);
  EXPECT_NE(clump_type_entry(t)->first_clump->next, nullptr);

  // While clumps of the old size exist the size stays.
  SetEnvironmentVariableA("CLUMP_SIZE", nullptr);
  read_memory_settings();
  EXPECT_EQ(get_clump_size(), 8192);
  testing::internal::CaptureStdout();
  checkmem_chain();
  EXPECT_NE(captured().find("checks OK"), std::string::npos);
  for (void* object : objects) rlsmem(object);

  // A size too small for a registered type is refused.
  set("CLUMP_SIZE", "512");
  read_memory_settings();
  EXPECT_EQ(get_clump_size(), CLUMP_DEFAULT_SIZE);
  EXPECT_EQ(clump_type_entry(t)->objects_per_clump, expected_per_clump(380));
  unregister_clump_type(t);
}

}  // namespace
