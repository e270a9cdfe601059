// Tests of string lists written to and read back from files.
#include "foundation/strlistio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/ptrarray.h"
#include "foundation/strlist.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/tests/temp_root.h"

namespace {

class StrlistIo : public ::testing::Test {
 protected:
  std::string contents(const std::string& leaf) const {
    std::ifstream in(root_.drive_c() + "/" + leaf, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void put(const std::string& leaf, const std::string& text) const {
    std::ofstream(root_.drive_c() + "/" + leaf, std::ios::binary) << text;
  }
  static PF_File_Ptr open(const char* name, int32_t access, int32_t kind = PFU_Text) {
    PF_File_Ptr s = nullptr;
    EXPECT_EQ(pfu_fopen(name, access, kind, 512, &s), PFU_SUCCESS) << name;
    return s;
  }
  TempPlatformRoot root_;
};

TEST_F(StrlistIo, MultibyteListsRoundTripThroughAFile) {
  char** list = nullptr;
  for (const char* text : {"alpha", "", "gamma delta"}) zel_strlist_insert(&list, -1, text);
  PF_File_Ptr s = open("C:\\list.txt", PFU_WRITE_TRUNCATE);
  EXPECT_EQ(zel_strlist_write(s, list), PFU_SUCCESS);
  EXPECT_EQ(pfu_fclose(&s), PFU_SUCCESS);
  EXPECT_EQ(contents("list.txt"), "alpha\r\n\r\ngamma delta\r\n");

  s = open("C:\\list.txt", PFU_READ);
  char** back = zel_strlist_read(s);
  pfu_fclose(&s);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(XAR_COUNT(&back), 3);
  for (int32_t i = 0; i < 3; i++) EXPECT_STREQ(back[i], list[i]);
  xar_ptr_free_mem(&back);
  xar_ptr_free_mem(&list);
}

TEST_F(StrlistIo, WideListsRoundTripThroughAFile) {
  ZelWchar** list = nullptr;
  for (const ZelWchar* text : {u"one", u"two words"}) zel_wstrlist_insert(&list, -1, text);
  PF_File_Ptr s = open("C:\\wide.txt", PFU_WRITE_TRUNCATE);
  EXPECT_EQ(zel_wstrlist_write(s, list), PFU_SUCCESS);
  EXPECT_EQ(pfu_fclose(&s), PFU_SUCCESS);
  EXPECT_EQ(contents("wide.txt"), "one\r\ntwo words\r\n");

  s = open("C:\\wide.txt", PFU_READ);
  ZelWchar** back = zel_wstrlist_read(s);
  pfu_fclose(&s);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(XAR_COUNT(&back), 2);
  EXPECT_EQ(zel_wstrcmp(back[0], u"one"), 0);
  EXPECT_EQ(zel_wstrcmp(back[1], u"two words"), 0);
  xar_ptr_free_mem(&back);
  xar_ptr_free_mem(&list);
}

TEST_F(StrlistIo, ALastLineWithoutNewlineIsKept) {
  put("last.txt", "a\nb\nend");
  put("trailing.txt", "a\n");
  put("empty.txt", "");
  struct Case {
    const char* name;
    int32_t count;
    const char* last;
  };
  const Case cases[] = {{"C:\\last.txt", 3, "end"}, {"C:\\trailing.txt", 1, "a"},
                        {"C:\\empty.txt", 0, nullptr}};
  for (const Case& c : cases) {
    PF_File_Ptr s = open(c.name, PFU_READ);
    char** list = zel_strlist_read(s);
    pfu_fseek(s, 0, 0);
    ZelWchar** wide = zel_wstrlist_read(s);
    pfu_fclose(&s);
    ASSERT_NE(list, nullptr) << c.name;
    ASSERT_NE(wide, nullptr) << c.name;
    ASSERT_EQ(XAR_COUNT(&list), c.count) << c.name;
    ASSERT_EQ(XAR_COUNT(&wide), c.count) << c.name;
    if (c.last != nullptr) {
      EXPECT_STREQ(list[c.count - 1], c.last);
      char converted[16];
      zel_wstostr_bounded(wide[c.count - 1], sizeof converted, converted);
      EXPECT_STREQ(converted, c.last);
    }
    xar_ptr_free_mem(&list);
    xar_ptr_free_mem(&wide);
  }
}

TEST_F(StrlistIo, ReadFailuresGiveNoList) {
  // A line longer than the line buffer, and a stream that cannot be read.
  put("long.txt", "short\n" + std::string(ZEL_STRLIST_LINE_BYTES, 'x') + "\n");
  put("fits.txt", std::string(ZEL_STRLIST_LINE_BYTES - 2, 'x') + "\n");
  PF_File_Ptr s = open("C:\\long.txt", PFU_READ);
  EXPECT_EQ(zel_strlist_read(s), nullptr);
  pfu_fclose(&s);
  s = open("C:\\fits.txt", PFU_READ);
  char** list = zel_strlist_read(s);
  pfu_fclose(&s);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(strlen(list[0]), static_cast<size_t>(ZEL_STRLIST_LINE_BYTES - 2));
  xar_ptr_free_mem(&list);
  s = open("C:\\long.txt", PFU_WRITE);
  EXPECT_EQ(zel_strlist_read(s), nullptr);
  EXPECT_EQ(zel_wstrlist_read(s), nullptr);
  pfu_fclose(&s);
}

TEST_F(StrlistIo, WriteFailuresAreReturned) {
  char** list = nullptr;
  zel_strlist_insert(&list, -1, "x");
  ZelWchar** wide = nullptr;
  zel_wstrlist_insert(&wide, -1, u"x");
  PF_File_Ptr s = open("C:\\ro.txt", PFU_READ);
  EXPECT_EQ(zel_strlist_write(s, list), PFU_TRAP);
  EXPECT_EQ(zel_wstrlist_write(s, wide), PFU_TRAP);
  pfu_fclose(&s);
  // A full disk at the flush of the close.
  s = open("C:\\full.txt", PFU_WRITE_TRUNCATE);
  EXPECT_EQ(zel_strlist_write(s, list), PFU_SUCCESS);
  win_fault_set(WinFaultKind::write, 1);
  EXPECT_EQ(pfu_fclose(&s), PFU_DISK_FULL);
  win_fault_reset();
  // An empty list writes nothing.
  s = open("C:\\none.txt", PFU_WRITE_TRUNCATE);
  EXPECT_EQ(zel_strlist_write(s, nullptr), PFU_SUCCESS);
  pfu_fclose(&s);
  EXPECT_EQ(contents("none.txt"), "");
  xar_ptr_free_mem(&list);
  xar_ptr_free_mem(&wide);
}

}  // namespace
