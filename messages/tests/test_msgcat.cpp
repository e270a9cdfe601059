// The message catalogue: the directories and components it sets up, the
// index, lookups with lazy loading, the probe, the search hook and the
// diagnostics.
#include "messages/msgcat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files/coreinit.h"
#include "files/pfa.h"
#include "files/pfaopen.h"
#include "files/tests/wide_support.h"
#include "foundation/getmem.h"
#include "foundation/hook.h"
#include "foundation/wtext.h"
#include "messages/msgfile.h"
#include "messages/restext.h"
#include "messages/search.h"
#include "messages/tests/mstg_support.h"
#include "messages/tests/search_fixture.h"

namespace {

std::u16string W(const std::string& text) { return std::u16string(text.begin(), text.end()); }


// A text message file of the given range and "#define" lines.
std::string text_file(int first, int last, const std::string& defines) {
  return "/*MESSAGE_INCLUDE " + std::to_string(first) + " " + std::to_string(last) +
         "*/\n/*MESSAGE_START*/\n" + defines + "/*MESSAGE_END*/\n";
}

const std::string FILE_A = text_file(100, 199,
                                     "#define A1 100 /*\"first of a\"*/\n"
                                     "#define A2 150 /*middle of a*/\n"
                                     "#define A3 199 /*last of a*/\n");
const std::string FILE_B = text_file(200, 250, "#define B1 200 /*first of b*/\n");

constexpr const char* MESSAGES = "zel/text/usascii/messages/";
constexpr const char* INDEX = "zel/text/mstg.ndx";

// What the search hook is asked and what it answers.
bool s_hook_on = false;
std::string s_hook_wanted;
std::string s_hook_native;

FILE* test_search_hook(const ZelWchar* os_name, ZelWchar* opened) {
  if (!s_hook_on) return nullptr;
  s_hook_wanted = N(os_name);
  FILE* stream = fopen(s_hook_native.c_str(), "rb");
  if (stream != nullptr) {
    const std::u16string name = u"C:\\elsewhere\\h.msg";
    std::copy(name.begin(), name.end(), opened);
    opened[name.size()] = 0;
  }
  return stream;
}

class MsgCat : public SearchFixture {
 protected:
  void SetUp() override {
    SearchFixture::SetUp();
    mstg_reset();
    saved_lang_ = zel_get_lang_code();
    zel_set_lang_code(ZEL_LANG_ENGLISH);
    saved_mode_ = get_text_translation_mode();
    Initialize_Toolkit_File_Man("zel", "C:\\zel");
    dir(MESSAGES);
  }
  void TearDown() override {
    s_hook_on = false;
    mstg_reset();
    set_text_translation_mode(saved_mode_);
    zel_set_lang_code(saved_lang_);
    SearchFixture::TearDown();
  }

  static void init() {
    MstgDirEntry* dirs = mstg_build_message_dirs();
    mstg_init(dirs);
    rlsmem(dirs);
  }
  // Sets up the catalogue and loads the index holding `lines`.
  void load(const std::string& lines) {
    file(INDEX, lines);
    init();
    mstg_load_index();
  }
  static std::string text(int32_t number) { return N(mstg_find_text(number)); }
  static std::vector<std::string> paths(const char* component) {
    SearchPath* list = nullptr;
    const int32_t count = zel_search_component_paths(component, &list);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; i++) out.push_back(N(list[i]));
    return out;
  }
  static std::string value(const char* component) {
    return N(zel_search_component_value(W(component).c_str()));
  }

  int32_t saved_lang_ = 0;
  int saved_mode_ = 0;
};

TEST_F(MsgCat, MessageDirectoriesInOrder) {
  struct Case {
    int32_t lang;
    std::string name;
  } cases[] = {{ZEL_LANG_ENGLISH, "usascii"}, {ZEL_LANG_GERMAN, "german"}};
  for (const Case& c : cases) {
    zel_set_lang_code(c.lang);
    MstgDirEntry* dirs = mstg_build_message_dirs();
    EXPECT_EQ(std::string(dirs[0]), "C:\\") << c.name;
    EXPECT_EQ(std::string(dirs[1]), "C:\\zel\\i486_win95\\text\\" + c.name + "\\messages");
    EXPECT_EQ(std::string(dirs[2]), "C:\\zel\\text\\" + c.name + "\\messages");
    EXPECT_EQ(std::string(dirs[3]), "C:\\zel\\i486_win95\\text\\usascii\\messages");
    EXPECT_EQ(std::string(dirs[4]), "C:\\zel\\text\\usascii\\messages");
    EXPECT_EQ(std::string(dirs[5]), "");
    rlsmem(dirs);
  }
}

// Only directories that exist are listed; the current directory comes first
// in both lists and nowhere else.
TEST_F(MsgCat, InitSetsTheComponents) {
  dir("zel/i486_win95/text");
  init();
  EXPECT_EQ(paths("MESSAGE_PATHS"),
            (std::vector<std::string>{"C:\\", "C:\\zel\\text\\usascii\\messages\\",
                                      "C:\\zel\\text\\usascii\\messages\\"}));
  EXPECT_EQ(paths("MESSAGE_INDEX_PATHS"),
            (std::vector<std::string>{"C:\\", "C:\\zel\\i486_win95\\text\\",
                                      "C:\\zel\\text\\"}));
  EXPECT_EQ(value("SYS_TEXT_DIR"), "C:\\zel\\text");
  EXPECT_EQ(value("MSTG_CWD"), "C:\\");
  EXPECT_EQ(value("ZEL_TEXT_DIR"), "C:\\zel\\text\\usascii");
  EXPECT_EQ(value("ZEL_MENU_DIR"), "C:\\zel\\text\\usascii\\menus");
  EXPECT_EQ(value("ZEL_HELP_DIR"), "C:\\zel\\fullhelp\\usascii");
  EXPECT_EQ(value("ZEL_LANG_TEXT_DIR"), "(null)");

  // Another language: its directories first, and its language components.
  dir("zel/text/german/messages");
  zel_set_lang_code(ZEL_LANG_GERMAN);
  init();
  EXPECT_EQ(paths("MESSAGE_PATHS"),
            (std::vector<std::string>{"C:\\", "C:\\zel\\text\\german\\messages\\",
                                      "C:\\zel\\text\\usascii\\messages\\"}));
  EXPECT_EQ(value("ZEL_LANG_TEXT_DIR"), "C:\\zel\\text\\german");
  EXPECT_EQ(value("ZEL_LANG_HELP_DIR"), "C:\\zel\\fullhelp\\german");

  // MSTG_CWD follows the current directory when refreshed.
  dir("work");
  ZelFile work;
  pfa_init_zel_file(&work);
  ASSERT_EQ(pfa_set_full_name(&work, "C:\\work\\"), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_change_dir(&work), PFA_E_NO_ERROR);
  mstg_record_cwd();
  EXPECT_EQ(value("MSTG_CWD"), "C:\\work\\");
}

TEST_F(MsgCat, LookupThroughTheIndex) {
  file(std::string(MESSAGES) + "a.msg", FILE_A);
  file(std::string(MESSAGES) + "b.msg", FILE_B);
  load("b.msg 200 250\n\na.msg 100 199\n");
  ASSERT_EQ(mstg_index_count(), 2);
  EXPECT_EQ(mstg_index_at(0)->first, 100);  // kept sorted by range
  EXPECT_EQ(mstg_index_at(1)->first, 200);
  EXPECT_EQ(mstg_index_at(0)->state, MSTG_STATE_DECLARED);
  EXPECT_EQ(mstg_index_at(0)->text, nullptr);  // loaded at the first lookup only

  EXPECT_EQ(text(100), "first of a");
  EXPECT_EQ(text(150), "middle of a");
  EXPECT_EQ(text(199), "last of a");
  EXPECT_EQ(text(100 | (1 << 24)), "first of a");  // only 24 bits count
  EXPECT_EQ(text(static_cast<int32_t>(0xFF0000C8u)), "first of b");
  EXPECT_EQ(mstg_index_at(0)->name, nullptr);  // released after the load
  EXPECT_EQ(mstg_index_at(0)->state, MSTG_STATE_TEXT);
  EXPECT_EQ(text(120), "(null)");  // in the range, not in the file
  EXPECT_EQ(text(99), "(null)");
  EXPECT_EQ(text(251), "(null)");
  EXPECT_EQ(diagnostics([] { EXPECT_EQ(mstg_get_text(16777316 + 20), nullptr); }),
            "MSTG: message tag 120 not found\n");
  // The file last used is forgotten with the index that owned it.
  mstg_reset();
  EXPECT_EQ(text(100), "(null)");
  file(std::string(MESSAGES) + "c.msg", text_file(100, 199, "#define C 100 /*from c*/\n"));
  load("c.msg 100 199\n");
  EXPECT_EQ(text(100), "from c");
  EXPECT_EQ(text(150), "(null)");
}

// A line with a bare file name takes the range of the file's own header.
TEST_F(MsgCat, BareFileNamesTakeTheHeaderRange) {
  file(std::string(MESSAGES) + "a.msg", FILE_A);
  const std::string printed = diagnostics([this] { load("a.msg\nmissing.msg\n"); });
  EXPECT_EQ(printed, "MSTG: Unable to validate message file missing.msg\n");
  ASSERT_EQ(mstg_index_count(), 1);
  EXPECT_EQ(mstg_index_at(0)->first, 100);
  EXPECT_EQ(mstg_index_at(0)->last, 199);
  EXPECT_EQ(mstg_index_at(0)->state, MSTG_STATE_TEXT);
  EXPECT_EQ(text(150), "middle of a");

  // A name longer than a scan item is cut there, and names no file.
  mstg_reset();
  const std::string long_name(600, 'x');
  EXPECT_EQ(diagnostics([&] { load(long_name + " 300 399\n"); }),
            "MSTG: Unable to validate message file " + long_name.substr(0, 511) + "\n");
  EXPECT_EQ(mstg_index_count(), 0);
}

TEST_F(MsgCat, MalformedAndOverlappingRangesAreRefused) {
  file(std::string(MESSAGES) + "a.msg", FILE_A);
  file(std::string(MESSAGES) + "b.msg", text_file(150, 250, "#define B 220 /*b*/\n"));
  const std::string printed = diagnostics([this] {
    load("a.msg 100 199\nb.msg 150 250\nzero.msg 0 10\nback.msg 20 10\nhigh.msg 300 16777216\n"
         "b.msg 5\nok.msg 16777215 16777215\n");
  });
  EXPECT_EQ(printed,
            "MSTG: overlapping or malformed message file: b.msg\n"
            "MSTG: overlapping or malformed message file: zero.msg\n"
            "MSTG: overlapping or malformed message file: back.msg\n"
            "MSTG: overlapping or malformed message file: high.msg\n"
            "MSTG: invalid message file declaration: b.msg 5\n");
  ASSERT_EQ(mstg_index_count(), 2);
  EXPECT_EQ(N(mstg_index_at(1)->name), "ok.msg");
  EXPECT_EQ(text(150), "middle of a");  // the earlier declaration wins
  EXPECT_EQ(text(220), "(null)");

  // Ranges that touch but do not overlap are both kept.
  mstg_reset();
  EXPECT_EQ(mstg_add_file(10, 20, u"x", MSTG_STATE_DECLARED), 1);
  EXPECT_EQ(mstg_add_file(21, 30, u"y", MSTG_STATE_DECLARED), 1);
  EXPECT_EQ(mstg_add_file(1, 9, u"z", MSTG_STATE_DECLARED), 1);
  EXPECT_EQ(mstg_add_file(5, 12, u"w", MSTG_STATE_DECLARED), 0);
  EXPECT_EQ(mstg_add_file(30, 31, u"v", MSTG_STATE_DECLARED), 0);
  EXPECT_EQ(mstg_index_count(), 3);
}

// A declared range that disagrees with the file's header makes the file
// invalid; a file that fails to load is dropped and never tried again.
TEST_F(MsgCat, FailedFilesAreNeverRetried) {
  file(std::string(MESSAGES) + "a.msg", FILE_A);
  file(std::string(MESSAGES) + "bad.msg", "no message file\n");
  load("a.msg 100 150\nbad.msg 200 299\ngone.msg 300 399\n");
  ASSERT_EQ(mstg_index_count(), 3);
  struct Case {
    int32_t number;
    std::string printed;
  } cases[] = {
      {120,
       "MSTG: Message range for file a.msg declared wrongly: 100-150 vs 100-199\n"
       "MSTG: Failed to load message file a.msg\n"
       "MSTG: message tag 120 not found\n"},
      {100, "MSTG: message tag 100 not found\n"},
      {200,
       "MSTG: Unable to validate message file bad.msg\n"
       "MSTG: Failed to load message file bad.msg\n"
       "MSTG: message tag 200 not found\n"},
      {201, "MSTG: message tag 201 not found\n"},
      {300,
       "MSTG: Failed to load message file gone.msg\n"
       "MSTG: message tag 300 not found\n"},
      {300, "MSTG: message tag 300 not found\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(diagnostics([&c] { EXPECT_EQ(mstg_get_text(c.number), nullptr); }), c.printed)
        << c.number;
  }
  EXPECT_EQ(mstg_index_count(), 0);
}

TEST_F(MsgCat, IndexStates) {
  struct Case {
    const char* what;
    bool init;
    bool index;
    std::string printed;
  } cases[] = {
      {"before init", false, true, "MSTG: Message system has not been initialized yet\n"},
      {"no index", true, false, "MSTG: cannot read message config file mstg.ndx\n"},
  };
  for (const Case& c : cases) {
    mstg_reset();
    remove(INDEX);
    file(std::string(MESSAGES) + "a.msg", FILE_A);
    if (c.index) file(INDEX, "a.msg 100 199\n");
    if (c.init) init();
    EXPECT_EQ(diagnostics([] { mstg_load_index(); }), c.printed) << c.what;
    EXPECT_EQ(mstg_index_count(), 0);
    EXPECT_EQ(text(100), "(null)");
    // Silent at verbosity 0, and loaded only once.
    testing::internal::CaptureStderr();
    EXPECT_EQ(mstg_get_text(100), nullptr);
    mstg_load_index();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(diagnostics([] { mstg_load_index(); }), "MSTG: database re-initialised\n");
  }
  // Before init no message file opens either.
  mstg_reset();
  mstg_add_file(100, 199, u"a.msg", MSTG_STATE_DECLARED);
  EXPECT_EQ(diagnostics([] { mstg_find_text(100); }),
            "MSTG: Message system has not been initialized yet\n"
            "MSTG: Failed to load message file a.msg\n");
}

TEST_F(MsgCat, TheFirstLookupLoadsTheIndexOnce) {
  file(std::string(MESSAGES) + "a.msg", FILE_A);
  file(INDEX, "a.msg 100 199\n");
  init();
  const std::string printed = diagnostics([] {
    mstg_load_index_once();
    mstg_load_index_once();
  });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(mstg_index_count(), 1);
  EXPECT_EQ(text(100), "first of a");
}

// The index and the message files are looked for in the listed directories
// only: a current directory set later is not searched.
TEST_F(MsgCat, OnlyListedDirectoriesAreSearched) {
  file("work/mstg.ndx", "a.msg 100 199\n");
  file("work/a.msg", FILE_A);
  file(std::string(MESSAGES) + "b.msg", FILE_B);
  file(INDEX, "b.msg 200 250\na.msg 100 199\n");
  init();
  ZelFile work;
  pfa_init_zel_file(&work);
  ASSERT_EQ(pfa_set_full_name(&work, "C:\\work\\"), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_change_dir(&work), PFA_E_NO_ERROR);
  mstg_load_index();
  EXPECT_EQ(mstg_index_count(), 2);
  EXPECT_EQ(text(200), "first of b");
  EXPECT_EQ(text(100), "(null)");

  // The directory current at the start is listed first.
  mstg_reset();
  zel_search_store_reset();
  Initialize_Toolkit_File_Man("zel", "C:\\zel");
  init();
  mstg_load_index();
  EXPECT_EQ(mstg_index_count(), 1);
  EXPECT_EQ(text(100), "first of a");
}

TEST_F(MsgCat, SearchHookFindsWhatTheListsDoNot) {
  static bool bound = false;
  if (!bound) {
    ZelHookFunc hook;
    MstgSearchHookFunc typed = test_search_hook;
    memcpy(&hook, &typed, sizeof hook);
    zel_rebind(MSTG_SEARCH_HOOK, hook, nullptr);
    bound = true;
  }
  file("elsewhere/h.msg", text_file(300, 399, "#define H 300 /*from the hook*/\n"));
  s_hook_native = root_.drive_c() + "/elsewhere/h.msg";
  load("h.msg 300 399\n");
  s_hook_on = true;
  EXPECT_EQ(text(300), "from the hook");
  EXPECT_EQ(s_hook_wanted, "h.msg");

  ZelFile* rec = nullptr;
  ASSERT_EQ(pfa_alloc_zel_file(&rec), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_set_full_name(rec, "h.msg"), PFA_E_NO_ERROR);
  ASSERT_EQ(mstg_open_file(rec), 0);
  EXPECT_TRUE(pfa_is_open(rec));
  char os_name[ZEL_PATH_SIZE] = "";
  pfa_get_os_name(rec, os_name);
  EXPECT_EQ(std::string(os_name), "C:\\elsewhere\\h.msg");
  pfa_close(rec);
  // Nothing opened by the hook: not found.
  s_hook_native = root_.drive_c() + "/elsewhere/none.msg";
  ASSERT_EQ(pfa_set_full_name(rec, "none.msg"), PFA_E_NO_ERROR);
  EXPECT_NE(mstg_open_file(rec), 0);
  EXPECT_FALSE(pfa_is_open(rec));
  EXPECT_EQ(s_hook_wanted, "none.msg");
  pfa_free_zel_file(&rec);
}

TEST_F(MsgCat, HashStart) {
  struct Case {
    int32_t tag, size, start;
  } cases[] = {
      {110, 10, 0}, {550, 100, 50}, {1000, 752, 643}, {40000, 100, 28},  // the product wraps
      {0, 7, 0},    {16777215, 6, 5}, {5, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mstg_hash_start(c.tag, c.size), c.start) << c.tag << "/" << c.size;
  }
  for (int32_t tag = 1; tag < 0x1000000; tag += 4099) {
    const int32_t start = mstg_hash_start(tag, 13);
    EXPECT_GE(start, 0);
    EXPECT_LT(start, 13);
  }
}

TEST_F(MsgCat, HashInsertAndFind) {
  MstgHashEntry table[3];
  for (MstgHashEntry& slot : table) slot = {-1, 0};
  const int32_t start = mstg_hash_start(7, 3);
  EXPECT_EQ(mstg_hash_insert(table, 3, 7, 10), 1);
  EXPECT_EQ(table[start].number, 7);
  EXPECT_EQ(mstg_hash_find(table, 3, 7), start);
  EXPECT_EQ(mstg_hash_insert(table, 3, 7, 20), 0);  // the first entry stays
  EXPECT_EQ(table[start].offset, 10);
  // Numbers that start at the same slot go on to the next ones, wrapping.
  int32_t same[2];
  int32_t found = 0;
  for (int32_t n = 8; found < 2; n++) {
    if (mstg_hash_start(n, 3) == start) same[found++] = n;
  }
  EXPECT_EQ(mstg_hash_insert(table, 3, same[0], 30), 1);
  EXPECT_EQ(mstg_hash_find(table, 3, same[0]), (start + 1) % 3);
  EXPECT_EQ(mstg_hash_find(table, 3, same[1]), -1);  // an empty slot ends the probe
  EXPECT_EQ(mstg_hash_insert(table, 3, same[1], 40), 1);
  EXPECT_EQ(mstg_hash_find(table, 3, same[1]), (start + 2) % 3);
  // Full: an absent number is not found and cannot be entered.
  EXPECT_EQ(mstg_hash_find(table, 3, 1000), -1);
  EXPECT_EQ(mstg_hash_insert(table, 3, 1000, 50), -1);
  EXPECT_EQ(mstg_hash_find(nullptr, 0, 7), -1);
}

TEST_F(MsgCat, DiagnosticsEndTheProgramAboveVerbosityOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  mstg_set_verbosity(2);
  EXPECT_EXIT(mstg_get_text(16777216 + 5), ::testing::ExitedWithCode(2),
              "MSTG: message tag 5 not found\n");
  mstg_set_verbosity(0);
  // A text that ends in a newline gets no second one; long texts print whole.
  const std::string long_name(3000, 'n');
  const std::string printed = diagnostics([&long_name] {
    mstg_diag("one\n");
    mstg_diag("%s", long_name.c_str());
  });
  EXPECT_EQ(printed, "MSTG: one\nMSTG: " + long_name + "\n");
  EXPECT_EQ(mstg_get_verbosity(), 0);
  testing::internal::CaptureStderr();
  mstg_diag("quiet");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

// The hash start against the formula in plain signed arithmetic.
namespace {
// ((tag * (tag + 2 * size) * 2) / size) mod size, products wrapping at 32
// bits, division and remainder of the signed value, brought into range.
int32_t plain_start(int32_t tag, int32_t size) {
  const uint32_t t = static_cast<uint32_t>(tag);
  const int32_t dividend = static_cast<int32_t>(t * (t + 2u * static_cast<uint32_t>(size)) * 2u);
  int32_t start = (dividend / size) % size;
  return start < 0 ? start + size : start;
}
}  // namespace

TEST(MsgCatHashStart, MatchesThePlainFormula) {
  struct Case { int32_t tag, size, start; } cases[] = {
      {110, 10, 0}, {550, 100, 50}, {1000, 752, 643}, {40000, 100, 28}};
  for (const Case& c : cases) {
    EXPECT_EQ(plain_start(c.tag, c.size), c.start);
    EXPECT_EQ(mstg_hash_start(c.tag, c.size), c.start) << c.tag << "/" << c.size;
  }
  std::mt19937_64 random(7);
  int64_t negative = 0;
  int64_t mismatches = 0;
  const int32_t edges[] = {1, 2, 3, 7, 64, 100, 752, 13335, 65536, 0x7FFFFFFE, 0x7FFFFFFF};
  for (int64_t i = 0; i < 2'000'000; i++) {
    const uint64_t bits = random();
    const int32_t tag = static_cast<int32_t>(bits);
    int32_t size;
    switch ((bits >> 32) & 3) {
      case 0: size = edges[(bits >> 34) % (sizeof edges / sizeof edges[0])]; break;
      case 1: size = 1 + static_cast<int32_t>((bits >> 34) % 20000); break;     // table sizes
      default: size = 1 + static_cast<int32_t>((bits >> 33) % 0x7FFFFFFF); break;  // any
    }
    const uint32_t t = static_cast<uint32_t>(tag);
    if (static_cast<int32_t>(t * (t + 2u * static_cast<uint32_t>(size)) * 2u) < 0) negative++;
    if (mstg_hash_start(tag, size) != plain_start(tag, size)) {
      if (++mismatches < 10) ADD_FAILURE() << tag << "/" << size;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(negative, 500'000);  // the sample holds many negative products
  // Every 24-bit number for the sizes a text file of 1 to 3000 messages gets.
  for (int32_t count = 1; count <= 3000; count += 37) {
    const int32_t size = count * 4 / 3 + 2;
    for (int32_t tag = 0; tag <= 0xFFFFFF; tag += 997) {
      ASSERT_EQ(mstg_hash_start(tag, size), plain_start(tag, size)) << tag << "/" << size;
    }
  }
}
