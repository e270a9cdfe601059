// Tests of the Unicode code map: its private-use block, the lines of the code
// tables, where the tables are found, and the installed tables against the C
// library's EUC-JP converter.
#include "messages/unicode.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/pfa.h"
#include "files/tests/wide_support.h"
#include "foundation/getmem.h"
#include "foundation/tests/debug_level.h"
#include "foundation/trailvers.h"
#include "platform/base.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace {

namespace fs = std::filesystem;

// The repository's installation data, beside the sources.
fs::path repository_data() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "data"; }

class UnicodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_lang_ = zel_set_lang_code(ZEL_LANG_JAPANESE);
    const char* value = win_getenv("ZEL_DIRECTORY");
    had_dir_ = value != nullptr;
    if (had_dir_) old_dir_ = value;
    SetEnvironmentVariableA("ZEL_DIRECTORY", nullptr);
    pfa_refresh_current_dir(nullptr);
    unicode_table_reset();
  }
  void TearDown() override {
    unicode_table_reset();
    SetEnvironmentVariableA("ZEL_DIRECTORY", had_dir_ ? old_dir_.c_str() : nullptr);
    zel_set_lang_code(old_lang_);
  }

  void write(const fs::path& path, const std::string& text) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Makes the map from whatever tables are found, its messages captured.
  std::string load() const {
    testing::internal::CaptureStdout();
    ZelWchar unused = 0;
    unicode_to_local_codes(0, &unused, &unused);
    return testing::internal::GetCapturedStdout();
  }
  // One unit through the map: the packed code, or -1 when it stops there.
  static int convert(ZelWchar u) {
    ZelWchar out = 0;
    return unicode_to_local_codes(1, &u, &out) == 1 ? out : -1;
  }
  // The installation: a copy of the repository's data on drive D:, away
  // from the current drive.
  void install() {
    const fs::path drive_d = root_.root() + "/drive_d";
    fs::create_directories(drive_d / "inst");
    fs::copy(repository_data(), drive_d / "inst", fs::copy_options::recursive);
    setenv("ZEL_DRIVE_D", drive_d.c_str(), 1);
    win_platform_reset();
    pfa_refresh_current_dir(nullptr);
    SetEnvironmentVariableA("ZEL_DIRECTORY", "D:\\inst");
  }

  TempPlatformRoot root_;
  int32_t old_lang_ = 0;
  bool had_dir_ = false;
  std::string old_dir_;
};

TEST(UnicodePrivateOffset, TheUserDefinedBlockOnly) {
  struct Case {
    uint16_t code;
    ZelWchar expected;
  };
  const Case cases[] = {
      {0xF040, 0xF000}, {0xF0FC, 0xF0BC}, {0xF8FC, 0xF8BC}, {0xF540, 0xF500},
      {0xF03F, 0},      {0xF0FD, 0},      {0xEF40, 0},      {0xF940, 0},
      {0x0041, 0},      {0xA1A1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(unicode_private_offset(c.code), c.expected) << c.code;
}

TEST(UnicodeTableInit, FillsThePrivateBlockOnly) {
  uint16_t* map = unicode_table_init();
  ASSERT_NE(map, nullptr);
  int filled = 0;
  for (int32_t u = 0; u < ZEL_UNICODE_TABLE_ENTRIES; u++) {
    const int code = u + 0x40;
    const bool private_block = code <= 0xFFFF && unicode_private_offset(static_cast<uint16_t>(code)) != 0;
    EXPECT_EQ(map[u], private_block ? code : 0) << u;
    if (private_block) filled++;
  }
  EXPECT_EQ(filled, 9 * (0xFC - 0x40 + 1));
  rlsmem(map);
}

TEST_F(UnicodeTest, MissingTablesAreReportedAndSkipped) {
  EXPECT_EQ(load(),
            "jis0201.txt : can not open this file\n"
            "jis0208.txt : can not open this file\n"
            "jis0212.txt : can not open this file\n");
  // The map exists all the same: the private block converts, the rest stops.
  EXPECT_EQ(convert(0xF000), 0xF040);
  EXPECT_EQ(convert(u'A'), -1);
  // It is made once: no second round of messages.
  EXPECT_EQ(load(), "");
}

TEST_F(UnicodeTest, TableLinesBecomePackedCodes) {
  load();
  struct Case {
    const char* table;  // its row in the file list
    const char* line;
    ZelWchar unicode;
    int expected;  // map entry afterwards; -1: the line is a problem
  };
  const Case cases[] = {
      {"jis0201", "0x41\t0x0041\n", u'A', 0x41},
      {"jis0201", "0xB1 0xFF71", 0xFF71, 0xB1},  // half-width katakana, code set 2
      {"jis0208", "0x8140\t0x2121\t0x3000\n", 0x3000, 0xA1A1},
      {"jis0208", "0x889F 0x3021 0x4E9C # a trailing note", 0x4E9C, 0xB0A1},
      {"jis0212", "0x222F\t0x02D8\n", 0x02D8, 0xA22F},  // code set 3: bit 15 alone
      {"jis0201", "0x41", 0, -1},
      {"jis0201", "", 0, -1},
      {"jis0201", "junk", 0, -1},
      {"jis0201", "0x41 0x10000", 0, -1},  // past the map
      {"jis0201", "0x41 -1", 0, -1},
      {"jis0212", "0x12345 0x00C0", 0x00C0, -1},  // a local code beyond 16 bits
  };
  int count = 0;
  const UnicodeTableFile* files = unicode_table_files(&count);
  for (const Case& c : cases) {
    const UnicodeTableFile* file = nullptr;
    for (int i = 0; i < count; i++) {
      if (std::string(files[i].name) == c.table) file = &files[i];
    }
    ASSERT_NE(file, nullptr);
    const int added = unicode_table_add_line(file->name, file->format, file->unicode_column,
                                             file->local_column, file->sjis_column, c.line);
    EXPECT_EQ(added, c.expected >= 0 ? 1 : 0) << c.line;
    if (c.unicode != 0) {
      EXPECT_EQ(unicode_table_get(c.unicode), c.expected < 0 ? 0 : c.expected) << c.line;
    }
  }
}

TEST_F(UnicodeTest, ConversionStopsAtTheFirstUnmappedUnit) {
  write(root_.drive_c() + "/jis0201.txt", "# test table\n0x41 0x0041\n0x42 0x0042\n");
  load();
  const std::u16string text = u"AB\u20ACA";
  ZelWchar out[8] = {};
  EXPECT_EQ(unicode_to_local_codes(static_cast<int>(text.size()), text.c_str(), out), 2);
  EXPECT_EQ(out[0], 0x41);
  EXPECT_EQ(out[1], 0x42);
  const ZelWchar nul_and_last[] = {0, 0xFFFF};  // a zero unit converts; U+FFFF has no code
  EXPECT_EQ(unicode_to_local_codes(2, nul_and_last, out), 1);
  EXPECT_EQ(out[0], 0);
}

TEST_F(UnicodeTest, TraceMessagesAtTheirDebugLevel) {
  write(root_.drive_c() + "/jis0201.txt", "0x41 0x0041\nbad line\n0x42 0x0042\n");
  write(root_.drive_c() + "/jis0208.txt", "0x8140 0x2121 0x0041\n");
  DebugLevel level(UNICODE_DEBUG_LEVEL);
  const std::string output = load();
  EXPECT_NE(output.find("UNICODE -- reading "), std::string::npos) << output;
  EXPECT_NE(output.find("jis0201.txt file\n       (readed 2 codes, some problem with 1 ones)\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("UNICODE -- for unicode 0x41 value 0x41 overwrites by 0xa1a1\n"
                        "       (readed 1 codes)\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("jis0212.txt : can not open this file\n"), std::string::npos) << output;
  testing::internal::CaptureStdout();
  const ZelWchar euro = 0x20AC;
  ZelWchar out = 0;
  EXPECT_EQ(unicode_to_local_codes(1, &euro, &out), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "UNICODE -- unknow symbol 0x20ac\n");
}

TEST_F(UnicodeTest, TablesInTheCurrentDirectoryComeFirst) {
  install();
  write(root_.drive_c() + "/jis0201.txt", "0x41 0x2603\n");
  EXPECT_EQ(load(), "");
  EXPECT_EQ(convert(0x2603), 0x41);
  EXPECT_EQ(convert(u'A'), -1);        // the installation's one-byte table was not read
  EXPECT_EQ(convert(0x3000), 0xA1A1);  // the installation's JIS X 0208 table was
}

// The packed code of the EUC-JP bytes, or -1 for a form the packed codes do
// not hold (the C1 controls).
int packed_euc(const unsigned char* b, size_t n) {
  if (n == 1) return b[0] < 0x80 ? b[0] : -1;
  if (n == 2 && b[0] == 0x8E) return b[1] | 0x80;
  if (n == 2) return ((b[0] << 8) | b[1]) | 0x8080;
  if (n == 3 && b[0] == 0x8F) return ((b[1] << 8) | (b[2] & 0x7F)) | 0x8000;
  return -1;
}

TEST_F(UnicodeTest, InstalledTablesAgreeWithTheCLibraryConverter) {
  install();
  ASSERT_EQ(load(), "");
  iconv_t cd = iconv_open("EUC-JP", "UTF-16LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int compared = 0;
  for (int u = 1; u < 0xFFFF; u++) {
    if (u >= 0xD800 && u < 0xE000) continue;  // surrogates are not characters
    if (u + 0x40 <= 0xFFFF && unicode_private_offset(static_cast<uint16_t>(u + 0x40)) != 0) {
      EXPECT_EQ(convert(static_cast<ZelWchar>(u)), u + 0x40);
      continue;
    }
    char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    unsigned char bytes[8];
    char* in_p = in;
    char* out_p = reinterpret_cast<char*>(bytes);
    size_t in_left = sizeof in;
    size_t out_left = sizeof bytes;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool converts = iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<size_t>(-1);
    const int expected = converts ? packed_euc(bytes, sizeof bytes - out_left) : -1;
    EXPECT_EQ(convert(static_cast<ZelWchar>(u)), expected) << std::hex << "U+" << u;
    if (expected >= 0) compared++;
  }
  iconv_close(cd);
  // ASCII, half-width katakana, JIS X 0208 and JIS X 0212 all took part.
  EXPECT_GT(compared, 13000);
}

}  // namespace
