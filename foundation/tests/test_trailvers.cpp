// Tests of the small services: trail-version queries and their check, run
// mode, wide-string checks and replacement, the Unicode table lookup, the
// fixed lists, the mapped-segment block marks and the bit scan.
#include "foundation/trailvers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/memdebug.h"

namespace {

// Every test starts with no trail replayed and the check off.
class TrailTest : public ::testing::Test {
 protected:
  void TearDown() override {
    trl_set_input_version(0);
    trl_set_version_check(0);
  }
};

}  // namespace

// ---- Trail version ----

TEST_F(TrailTest, Queries) {
  struct Case {
    int32_t version;
    int32_t less_than;
    int is_less;
    int32_t low, high;
    int ge_lt;
  };
  const Case cases[] = {
      // No trail replayed: never older than anything, and counts as 0.
      {0, 5, 0, 0, 5, 1},
      {0, -3, 0, 1, 5, 0},
      {0, 0, 0, -1, 0, 0},
      {3, 4, 1, 3, 4, 1},
      {3, 3, 0, 0, 3, 0},
      {3, 2, 0, 4, 9, 0},
      {-2, -1, 1, -2, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    trl_set_input_version(c.version);
    EXPECT_EQ(trl_input_version(), c.version);
    EXPECT_EQ(trl_version_set(), c.version != 0 ? 1 : 0);
    EXPECT_EQ(trl_vers_is_less(c.less_than), c.is_less);
    EXPECT_EQ(trl_vers_ge_lt(c.low, c.high), c.ge_lt);
  }
  EXPECT_EQ(trl_breakpoint(), 0);
}

TEST(TrailRange, IntInRange) {
  struct Case {
    int32_t low, high, value;
    int result;
  };
  for (const Case c : {Case{0, 5, 0, 1}, Case{0, 5, 4, 1}, Case{0, 5, 5, 0}, Case{0, 5, -1, 0},
                       Case{3, 3, 3, 0}, Case{5, 0, 2, 0}}) {
    EXPECT_EQ(int_in_range(c.low, c.high, c.value), c.result)
        << c.low << " " << c.high << " " << c.value;
  }
}

TEST_F(TrailTest, CheckFlagReportsEachQuery) {
  EXPECT_EQ(trl_set_version_check(1), 0);
  EXPECT_EQ(trl_set_version_check(1), 1);
  const int saved_switch = get_dbg_err_switch();
  set_dbg_err_switch(1);
  dbg_set_crash_mode(0);  // report and go on
  trl_set_input_version(7);
  struct Case {
    const char* name;
    int (*query)();
    int answer;
  };
  const Case cases[] = {
      {"trl_input_version", [] { return static_cast<int>(trl_input_version()); }, 7},
      {"trl_vers_is_less", [] { return trl_vers_is_less(8); }, 1},
      {"trl_vers_ge_lt", [] { return trl_vers_ge_lt(7, 8); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    const int answer = c.query();
    fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, c.answer);  // the answer is given all the same
    EXPECT_EQ(printed.rfind(std::string(c.name) +
                                ":  caller should not be checking trail version\n",
                            0),
              0u)
        << printed;
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(trl_version_set(), 1);  // not one of the checked queries
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  set_dbg_err_switch(saved_switch);
  dbg_set_crash_mode(-1);
}

// ---- Run mode ----

TEST(RunMode, SetAndGet) {
  EXPECT_EQ(zel_get_run_mode(), 0);
  zel_set_run_mode(1);
  EXPECT_EQ(zel_get_run_mode(), 1);
  zel_set_run_mode(0);
  EXPECT_EQ(zel_get_run_mode(), 0);
}

// ---- Wide strings ----

TEST(WideStrings, IsInt) {
  struct Case {
    const char16_t* text;
    int result;
  };
  const Case cases[] = {{u"", 1},    {u"-", 1},   {u"-42", 1}, {u"007", 1},  {u"4a", 0},
                        {u"+4", 0},  {u"4-", 0},  {u" 4", 0},  {u"--4", 0},  {u"1.5", 0},
                        {nullptr, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(zel_wstr_is_int(c.text), c.result);
  }
}

TEST(WideStrings, Replace) {
  ZelWchar* text = nullptr;
  ZelWchar* first = zel_wstr_replace(&text, u"abc");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(text, first);
  EXPECT_EQ(std::u16string(text), u"abc");

  int32_t blocks_before = 0, bytes = 0, total = 0, peak = 0;
  getmem_counters(&blocks_before, &bytes, &total, &peak);
  ZelWchar* second = zel_wstr_replace(&text, u"longer text");
  EXPECT_EQ(text, second);
  EXPECT_EQ(std::u16string(text), u"longer text");
  int32_t blocks_after = 0;
  getmem_counters(&blocks_after, &bytes, &total, &peak);
  EXPECT_EQ(blocks_after, blocks_before);  // the old copy was released

  // The new text may be the old string itself.
  EXPECT_NE(zel_wstr_replace(&text, text), nullptr);
  EXPECT_EQ(std::u16string(text), u"longer text");

  EXPECT_EQ(zel_wstr_replace(&text, nullptr), nullptr);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(zel_wstr_replace(nullptr, u"x"), nullptr);
}

// ---- Unicode table ----

TEST(UnicodeTable, LookupWithAndWithoutATable) {
  EXPECT_EQ(unicode_table_get(0x41), 0);  // nothing loaded
  std::vector<uint16_t> table(ZEL_UNICODE_TABLE_ENTRIES);
  for (int32_t i = 0; i < ZEL_UNICODE_TABLE_ENTRIES; ++i) {
    table[i] = static_cast<uint16_t>(0xFFFF - i);
  }
  unicode_table_set(table.data());
  struct Case {
    uint16_t code, entry;
  };
  for (const Case c : {Case{0, 0xFFFF}, Case{0x41, 0xFFBE}, Case{0xFFFF, 0}}) {
    EXPECT_EQ(unicode_table_get(c.code), c.entry) << c.code;
  }
  unicode_table_set(nullptr);
  EXPECT_EQ(unicode_table_get(0x41), 0);
}

// ---- Fixed lists ----

TEST(FixedLists, AreEmpty) {
  for (const int32_t value : {0, 1, -1, 42}) {
    EXPECT_EQ(intlist_a_has(value), 0);
    EXPECT_EQ(intlist_b_has(value), 0);
  }
}

// ---- Mapped-segment block marks ----

TEST(PmmMarks, HeadAndTail) {
  EXPECT_EQ(pmm_header_size(), PMM_HEADER_SIZE);
  for (const int32_t size : {0, 5, 16}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> bytes(64, 0xEE);
    // An odd offset: the words need not be aligned.
    unsigned char* user = bytes.data() + 1 + PMM_HEADER_SIZE;
    pmm_mark_block(user, size);
    uint32_t word = 0;
    memcpy(&word, user - PMM_HEADER_SIZE, sizeof word);
    EXPECT_EQ(word, static_cast<uint32_t>(size));
    memcpy(&word, user - sizeof word, sizeof word);
    EXPECT_EQ(word, PMM_HEAD_MARK);
    memcpy(&word, user + size, sizeof word);
    EXPECT_EQ(word, PMM_TAIL_MARK);
    uint16_t half = 0;
    memcpy(&half, user + size + sizeof word, sizeof half);
    EXPECT_EQ(half, PMM_TAIL_VALUE);
    // Nothing outside the head, the user bytes and the trailer changes.
    EXPECT_EQ(bytes[0], 0xEE);
    for (int32_t i = 0; i < size; ++i) EXPECT_EQ(user[i], 0xEE);
    EXPECT_EQ(user[size + PMM_TRAILER_SIZE], 0xEE);
  }
}

// ---- Bits ----

TEST(LowestBit, Positions) {
  struct Case {
    uint32_t value;
    int32_t position;
  };
  for (const Case c : {Case{12, 3}, Case{0, 0}, Case{0x80000000u, 32}, Case{1, 1},
                       Case{0xFFFFFFFFu, 1}, Case{0x00010000u, 17}}) {
    EXPECT_EQ(lowest_bit(c.value), c.position) << c.value;
  }
}
