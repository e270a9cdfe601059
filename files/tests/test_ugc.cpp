// Tests of the model-file line-end repair: the header check, the CR LF
// conversion (also across the copy's block boundary), the conversion of a
// file and of a directory with its messages, the space check and the size
// texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "files/pfa.h"
#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/tests/pfa_support.h"
#include "files/ugc.h"
#include "platform/files.h"
#include "platform/tests/temp_root.h"

namespace fs = std::filesystem;

namespace {

// The two headers differ only in their line end. CR LF marks a file that needs repair and LF alone
// a correct one; the release is the ninth word, V17.
const std::string HEADER_CRLF = "#UGC 3 1 2 3 4 5 6 V17 rest\r\n";
const std::string HEADER_LF = "#UGC 3 1 2 3 4 5 6 V17 rest\n";

class Ugc : public PfaDiskTest {
 protected:
  void SetUp() override {
    PfaDiskTest::SetUp();
    fs::create_directories(native("m"));
  }

  // Names are relative to rel and include those in subdirectories. A set is used because the
  // directory iterator gives no fixed order.
  std::set<std::string> listing(const std::string& rel) const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(native(rel))) {
      names.insert(fs::relative(entry.path(), native(rel)).string());
    }
    return names;
  }
  // Runs the conversion and returns what it printed.
  static std::string convert(ZelFile* item, int check_only, int subdirs) {
    // The messages go to stderr, so the capture has to start before the conversion and is
    // collected straight after it.
    testing::internal::CaptureStderr();
    zel_ugc_convert(item, check_only, subdirs);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(Ugc, HeaderCheck) {
  struct Case {
    std::string content;
    int result;
    const char* release;
  };
  // The first line alone decides: the second case has CR LF in its body and still gives 0. A long
  // release is cut to four characters, so LONGER becomes LONG, and a header with too few words
  // gives an empty release.
  const Case cases[] = {
      {HEADER_CRLF + "body\r\n", 1, "V17"},
      {HEADER_LF + "body\r\n", 0, "V17"},
      {"#UGC 3 1 2 3 4 5 6 LONGER\r\n", 1, "LONG"},
      {"#UGC short\r\n", 1, ""},
      {"not a model\r\n", 0, ""},
  };
  for (const Case& c : cases) {
    write("m/h.prt", c.content);
    ZelFile rec = named("C:\\m\\h.prt");
    ASSERT_EQ(pfa_fopen(&rec, 0, "rb"), PFA_E_NO_ERROR);
    int status = -1;
    // The "?" must be replaced even where the release comes out empty.
    char release[ZEL_UGC_RELEASE_SIZE] = "?";
    EXPECT_EQ(zel_ugc_check_header(&rec, &status, release), c.result) << c.content;
    EXPECT_EQ(status, PFA_E_NO_ERROR);
    EXPECT_STREQ(release, c.release) << c.content;
    int64_t position = -1;
    EXPECT_EQ(pfa_ftell(&rec, &position), PFA_E_NO_ERROR);
    // The check reads from the file and must put the position back, so that a caller can go on
    // from the first byte.
    EXPECT_EQ(position, 0) << "rewound";
    pfa_close(&rec);
  }
  write("m/empty.prt", "");
  ZelFile rec = named("C:\\m\\empty.prt");
  ASSERT_EQ(pfa_fopen(&rec, 0, "rb"), PFA_E_NO_ERROR);
  int status = -1;
  char release[ZEL_UGC_RELEASE_SIZE] = "?";
  // An empty file gives 0 just as a correct one does; only the status, PFA_E_QUIT, tells them
  // apart.
  EXPECT_EQ(zel_ugc_check_header(&rec, &status, release), 0);
  EXPECT_EQ(status, PFA_E_QUIT);
  EXPECT_STREQ(release, "");
  pfa_close(&rec);
}

TEST_F(Ugc, RepairDropsCrBeforeLfOnly) {
  const std::string block(ZEL_UGC_BLOCK_SIZE, 'x');
  // The header is one byte shorter than the text before the boundary.
  const std::string pad(ZEL_UGC_BLOCK_SIZE - HEADER_CRLF.size() - 1, 'p');
  struct Case {
    const char* what;
    std::string body;  // after the header line
    std::string expected;
  };
  // The header is 29 bytes and pad is the block size less 30, so the CR after pad is the last byte
  // of the first block and whatever follows it starts the next. Whether to drop that CR is known
  // only after the next read, or at the end of the file. Of two CRs before an LF, only the second
  // goes.
  const Case cases[] = {
      {"lone and doubled CRs", "a\r\r\nb\r", "a\r\nb\r"},
      {"CR LF across the block boundary", pad + "\r\nafter", pad + "\nafter"},
      {"CR at the boundary, no LF", pad + "\rafter", pad + "\rafter"},
      {"CR ending the file at the boundary", pad + "\r", pad + "\r"},
      {"CR LF in a later block", block + "\r\n", block + "\n"},
  };
  for (const Case& c : cases) {
    write("m/a.prt", HEADER_CRLF + c.body);
    // Every round must start with a.prt alone, because the repaired copy is expected to become
    // version 2.
    fs::remove(native("m/a.prt.2"));
    ZelFile src = named("C:\\m\\a.prt");
    // Source and target have the same name; the repair writes a new version beside the source and
    // puts its number into dst.
    ZelFile dst = named("C:\\m\\a.prt");
    int status = -1;
    char release[ZEL_UGC_RELEASE_SIZE] = "";
    EXPECT_EQ(zel_ugc_repair_file(&src, &dst, &status, release), 1) << c.what;
    EXPECT_EQ(status, PFA_E_NO_ERROR) << c.what;
    EXPECT_STREQ(release, "V17");
    EXPECT_EQ(dst.version, 2) << "a new version";
    EXPECT_EQ(read("m/a.prt.2"), HEADER_LF + c.expected) << c.what;
    EXPECT_EQ(read("m/a.prt"), HEADER_CRLF + c.body) << "the source stays";
  }
}

TEST_F(Ugc, RepairOfCorrectOrMissingFileMakesNothing) {
  // The body has a CR LF, but the header ends in LF alone, so the file counts as correct and is
  // not copied.
  write("m/ok.prt", HEADER_LF + "a\r\n");
  int status = -1;
  char release[ZEL_UGC_RELEASE_SIZE] = "";
  EXPECT_EQ(zel_ugc_repair_names("C:\\m\\ok.prt", "C:\\m\\ok.prt", &status, release), 0);
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(release, "V17");
  // A missing file also returns 0, so a caller has to look at the status to tell it from a correct
  // file. The release pointer may be null.
  EXPECT_EQ(zel_ugc_repair_names("C:\\m\\none.prt", "C:\\m\\none.prt", &status, nullptr), 0);
  EXPECT_NE(status, 0);
  EXPECT_EQ(listing("m"), (std::set<std::string>{"ok.prt"}));
}

TEST_F(Ugc, FailedWriteIsNoRepairAndKeepsTheOldFile) {
  write("m/a.prt", HEADER_CRLF + std::string(100000, 'z'));
  ZelFile item = named("C:\\m\\a.prt");
  // The fault is set only after the source file has been written, so it strikes a write made by
  // the conversion.
  win_fault_set(WinFaultKind::write, 1);
  const std::string out = convert(&item, 0, 0);
  win_fault_reset();
  EXPECT_NE(out.find("...conversion failed\n"), std::string::npos) << out;
  EXPECT_EQ(read("m/a.prt"), HEADER_CRLF + std::string(100000, 'z'));
  // No cut-off new version is left to be taken for the newest one.
  EXPECT_EQ(listing("m"), (std::set<std::string>{"a.prt"}));
}

TEST_F(Ugc, ConvertMessages) {
  struct Case {
    const char* what;
    std::string content;
    int check_only;
    std::string expected;
    std::set<std::string> after;
  };
  // After a conversion only a.prt.2 is left: zel_ugc_convert removes the old version, whereas
  // zel_ugc_repair_file keeps its source. A check-only run reports the same fault but changes
  // nothing on disk.
  const Case cases[] = {
      {"correct", HEADER_LF, 0,
       "a.prt: Zel/VANTEL Release V17 file.\n"
       "  File format is correct and does not need to be corrected.\n",
       {"a.prt"}},
      {"needs repair, check only", HEADER_CRLF, 1,
       "a.prt: Zel/VANTEL Release V17 file. Invalid file format detected.\n"
       "  File needs to be corrected to allow retrieval into Zel/VANTEL.\n"
       "  Temporary additional disk space may be needed to correct file.\n",
       {"a.prt"}},
      {"needs repair", HEADER_CRLF, 0,
       "a.prt: Zel/VANTEL Release V17 file.\n"
       "  Invalid file format detected. File is being converted.....\n"
       "  ...File has been converted to a.prt.2\n",
       {"a.prt.2"}},
      {"not a model", "plain\r\n", 0, "a.prt: Not a recognized Zel/Vantel file\n", {"a.prt"}},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case, so that the listing shows only what this case left behind.
    fs::remove_all(native("m"));
    fs::create_directories(native("m"));
    write("m/a.prt", c.content);
    ZelFile item = named("C:\\m\\a.prt");
    EXPECT_EQ(convert(&item, c.check_only, 0), c.expected) << c.what;
    EXPECT_EQ(listing("m"), c.after) << c.what;
  }
  EXPECT_EQ(read("m/a.prt"), "plain\r\n");
}

TEST_F(Ugc, ConvertDirectoryWithAndWithoutSubdirectories) {
  fs::create_directories(native("m/sub"));
  write("m/a.prt", HEADER_CRLF);
  write("m/sub/b.prt", HEADER_CRLF);
  ZelFile dir = named("C:\\m\\");
  // The closing backslash makes the name a directory. If it were taken for a file, the conversion
  // would follow the single-file path.
  ASSERT_EQ(dir.obj_type, PFA_OBJ_DIRECTORY);
  const std::string flat = convert(&dir, 0, 0);
  EXPECT_EQ(listing("m"), (std::set<std::string>{"a.prt.2", "sub", "sub/b.prt"})) << flat;
  // The second run meets a.prt.2 again, finds it correct and makes no third version, so converting
  // the same directory twice does no harm.
  const std::string deep = convert(&dir, 0, 1);
  EXPECT_EQ(listing("m"), (std::set<std::string>{"a.prt.2", "sub", "sub/b.prt.2"})) << deep;
  EXPECT_NE(deep.find("a.prt.2: Zel/VANTEL Release V17 file.\n  File format is correct"),
            std::string::npos)
      << deep;
  ZelFile missing = named("\\\\elsewhere\\c$\\m\\");
  EXPECT_EQ(convert(&missing, 0, 0), "Could not open directory.\n");
}

// An entry whose full name no record holds is reported; the entries after
// it are still converted.
TEST_F(Ugc, ConvertDirectoryPassesOverAnEntryItCannotRead) {
  fs::create_directories(native("m"));
  // The name has 2 + 252 = 254 characters, which fits the usual limit of 255 for one name on disk,
  // but not a record once the directory is added.
  const std::string long_name = "0 " + std::string(252, 'x');
  write("m/" + long_name, HEADER_CRLF);
  write("m/a.prt", HEADER_CRLF);
  ZelFile dir = named("C:\\m\\");
  const std::string said = convert(&dir, 0, 0);
  EXPECT_NE(said.find("an entry whose full name is too long was not read.\n"), std::string::npos)
      << said;
  // The entry that could not be read stays as it was, while a.prt has been replaced by its
  // converted version.
  EXPECT_EQ(listing("m"), (std::set<std::string>{long_name, "a.prt.2"})) << said;
}

TEST_F(Ugc, SpaceCheck) {
  write("m/a.prt", std::string(3000, 'a'));
  ZelFile rec = named("C:\\m\\a.prt");
  // Starting from -1 shows that the call sets the amount, here 0 because there is enough room.
  int64_t needed = -1;
  EXPECT_EQ(zel_ugc_space_check(&rec, &needed), 1);
  EXPECT_EQ(needed, 0);
  ZelFile missing = named("C:\\m\\none.prt");
  // The result is 0 with nothing needed, so this is not a lack of space; the missing write
  // permission below gives the same pair of values.
  EXPECT_EQ(zel_ugc_space_check(&missing, &needed), 0);
  EXPECT_EQ(needed, 0);
  // The file can still be read, but a new version beside it needs write permission on the
  // directory.
  fs::permissions(native("m"), fs::perms::owner_read | fs::perms::owner_exec);
  ZelFile item = named("C:\\m\\a.prt");
  EXPECT_EQ(zel_ugc_space_check(&item, &needed), 0);
  EXPECT_EQ(needed, 0);
  EXPECT_EQ(convert(&item, 0, 0), "a.prt: no write permission to convert file.\n");
  // Write permission is given back so that the directory's contents can be removed afterwards.
  fs::permissions(native("m"), fs::perms::owner_all);
}

TEST_F(Ugc, FormatSize) {
  struct Case {
    uint64_t bytes;
    const char* text;
  };
  // The unit changes at each power of 1024 and the number is rounded down: 1048575 / 1024 is just
  // under 1024 and gives 1023 Kbytes, and one byte more gives 1 Mbytes.
  const Case cases[] = {
      {0, "0 bytes"},
      {1023, "1023 bytes"},
      {1024, "1 Kbytes"},
      {1048575, "1023 Kbytes"},
      {1048576, "1 Mbytes"},
      {3ull << 30, "3 Gbytes"},
      {(5ull << 30) + 1, "5 Gbytes"},
  };
  for (const Case& c : cases) EXPECT_STREQ(zel_format_size(c.bytes), c.text) << c.bytes;
}

}  // namespace
