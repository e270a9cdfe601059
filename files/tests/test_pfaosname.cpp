// Tests of names built from file records and of the directory arithmetic:
// operating-system and neutral names, part masks, parent marks, parents,
// relative paths, prepending and combining, and the local-host test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "files/hostname.h"
#include "files/pfa.h"
#include "foundation/wtext.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace {

// The values of one record, given field by field, so that a table row can describe a record
// without the parser. The tables fill it by position, which makes the order of the members matter.
struct Fields {
  const char* host;
  const char* device;
  const char* path;
  const char* name;
  const char* ext;
  int16_t obj_type;
  int16_t version;
};

// The record is initialised before the fields are filled, because that gives it the magic number
// without which the calls answer PFA_E_NOT_VALID. Paths are stored with '/' as the separator and
// "^" as the mark for a parent.
ZelFile make(const Fields& f) {
  ZelFile rec;
  pfa_init_zel_file(&rec);
  snprintf(rec.host, sizeof rec.host, "%s", f.host);
  snprintf(rec.device, sizeof rec.device, "%s", f.device);
  snprintf(rec.path, sizeof rec.path, "%s", f.path);
  snprintf(rec.name, sizeof rec.name, "%s", f.name);
  snprintf(rec.extension, sizeof rec.extension, "%s", f.ext);
  rec.obj_type = f.obj_type;
  rec.version = f.version;
  return rec;
}

// A directory has its whole location in path; its name is empty and its extension field holds
// "DIR".
ZelFile dir_rec(const char* device, const char* path) {
  return make({"", device, path, "", "DIR", PFA_OBJ_DIRECTORY, 0});
}

// The output starts as "?", so a call that succeeded without writing would not pass for an empty
// name.
std::string os_name(const ZelFile& rec) {
  char out[ZEL_PATH_SIZE] = "?";
  EXPECT_EQ(pfa_get_os_name(&rec, out), PFA_E_NO_ERROR);
  return out;
}

std::string neutral_name(const ZelFile& rec) {
  char out[ZEL_PATH_SIZE] = "?";
  EXPECT_EQ(pfa_get_neutral_name(&rec, out), PFA_E_NO_ERROR);
  return out;
}

// As os_name, for the parts chosen by the bits of mask; PartMasks shows what each combination
// gives.
std::string parts(const ZelFile& rec, int mask) {
  char out[ZEL_PATH_SIZE] = "?";
  EXPECT_EQ(pfa_get_os_name_parts(&rec, mask, out), PFA_E_NO_ERROR);
  return out;
}

const std::string LONG40(40, 'L');  // too long for the name field

// Tests whose results depend on the current directory: a private root with
// C:\top\sub made and current, and the current-directory record refreshed.
class PfaArithmeticInCwd : public ::testing::Test {
 protected:
  // The order matters: the directory must exist beneath the new root before it can be made
  // current, and the stored record changes only when it is refreshed. The last check makes sure
  // that the tests start from /top/sub/.
  void SetUp() override {
    root_ = std::make_unique<TempPlatformRoot>();
    std::filesystem::create_directories(root_->drive_c() + "/top/sub");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\top\\sub"));
    ASSERT_EQ(pfa_refresh_current_dir(nullptr), PFA_E_NO_ERROR);
    const ZelFile* current = pfa_get_current_dir();
    ASSERT_NE(current, nullptr);
    ASSERT_STREQ(current->path, "/top/sub/");
  }
  // The record follows the working directory put back with the old root.
  void TearDown() override {
    root_.reset();
    pfa_refresh_current_dir(nullptr);
  }
  // Held by pointer so that TearDown can destroy the root first and refresh the record after that.
  std::unique_ptr<TempPlatformRoot> root_;
};

}  // namespace

TEST(PfaOsName, OperatingSystemAndNeutralNames) {
  struct Case {
    Fields fields;
    const char* os;
    const char* neutral;
  };
  // There is no '/' after the 40 letters, so the last component is the name of a file and not a
  // directory.
  const std::string long_path = "/a/" + LONG40;
  // Names of type 2 are written in lower case, F.PRT as f.prt, while an untyped ReadMe.TxT keeps
  // its case. A parent mark cancels the component before it: in a/^/^/b/ the first mark removes a,
  // and the second has nothing left to remove and is written as "..". An empty directory path
  // becomes ".\".
  const Case cases[] = {
      {{"h", "c", "/a/", "F", "PRT", 2, 3}, "\\\\h\\c$\\a\\f.prt.3", "/////h///c/a/f.prt.3"},
      {{"", "C", "/x/y/", "", "DIR", PFA_OBJ_DIRECTORY, 0}, "C:\\x\\y\\", "///C/x/y/"},
      {{"", "C", "/", "", "DIR", PFA_OBJ_DIRECTORY, 0}, "C:\\", "///C/"},
      {{"", "", "", "", "DIR", PFA_OBJ_DIRECTORY, 0}, ".\\", "./"},
      {{"", "", "/a/", "ReadMe", "TxT", PFA_OBJ_NONE, 0}, "\\a\\ReadMe.TxT", "/a/ReadMe.TxT"},
      {{"", "", "/a/", "Part", "Prt", 2, 0}, "\\a\\part.prt", "/a/part.prt"},
      {{"", "", "", "Part", "PRT", 2, 12}, "part.prt.12", "part.prt.12"},
      {{"", "", "", "f", "", PFA_OBJ_NONE, 2}, "f.2", "f.2"},
      {{"", "", "a/^/^/b/", "", "DIR", PFA_OBJ_DIRECTORY, 0}, "..\\b\\", "../b/"},
      {{"", "", "/a/b/^/c/", "x", "", PFA_OBJ_NONE, 0}, "\\a\\c\\x", "/a/c/x"},
      {{"", "", "^/^/a/", "", "DIR", PFA_OBJ_DIRECTORY, 0}, "..\\..\\a\\", "../../a/"},
      {{"", "D", long_path.c_str(), "", "", PFA_OBJ_NONE, 0}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.path);
    const ZelFile rec = make(c.fields);
    // A null marks the row with the long name, whose expected texts are put together here from
    // LONG40.
    if (c.os == nullptr) {
      // A long name kept at the end of the path is written as the name.
      EXPECT_EQ(os_name(rec), "D:\\a\\" + LONG40);
      EXPECT_EQ(neutral_name(rec), "///D/a/" + LONG40);
      continue;
    }
    EXPECT_EQ(os_name(rec), c.os);
    EXPECT_EQ(neutral_name(rec), c.neutral);
  }
}

TEST(PfaOsName, UnclassifiedKeepsCaseButHasNoNeutralName) {
  // Type 2 would turn this into mixed.prt; an unclassified record is written as it stands. The
  // neutral form is refused altogether, with the code for an invalid record.
  const ZelFile rec = make({"", "", "/a/", "MiXed", "Prt", PFA_OBJ_UNCLASSIFIED, 0});
  EXPECT_EQ(os_name(rec), "\\a\\MiXed.Prt");
  char out[ZEL_PATH_SIZE] = "unchanged";
  EXPECT_EQ(pfa_get_neutral_name(&rec, out), PFA_E_NOT_VALID);
}

TEST(PfaOsName, NeutralNameOfHostOrDeviceWithoutPathMarksTheGap) {
  // The "|" tells a missing path from the root. Written as ///c/f.prt, the name would mean a file
  // in the root of c, which is another place than f.prt in the current directory of that drive.
  EXPECT_EQ(neutral_name(make({"", "c", "", "f", "prt", 2, 0})), "///c|f.prt");
  EXPECT_EQ(neutral_name(make({"h", "", "", "", "DIR", PFA_OBJ_DIRECTORY, 0})), "/////h|./");
}

TEST(PfaOsName, InvalidRecordOrOutputAnswers11) {
  ZelFile dead = make({"", "", "/a/", "f", "", PFA_OBJ_NONE, 0});
  // Clearing the magic number turns a well-filled record into an invalid one. It must be refused
  // with the same code as a null record or a null output.
  dead.magic = 0;
  const ZelFile live = make({"", "", "/a/", "f", "", PFA_OBJ_NONE, 0});
  char out[ZEL_PATH_SIZE];
  EXPECT_EQ(pfa_get_os_name(nullptr, out), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_os_name(&dead, out), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_os_name(&live, nullptr), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_os_name_parts(&dead, PFA_PARTS_LOCAL, out), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_os_name_parts(&live, PFA_PARTS_LOCAL, nullptr), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_neutral_name(&dead, out), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_os_dir(&dead, out), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_host(&dead, out), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_device(&live, nullptr), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_ext(nullptr, out), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_name(&dead, out), PFA_E_NOT_VALID);
  ZelFileWideParts wide;
  EXPECT_EQ(pfa_get_wparts(&dead, &wide), PFA_E_NOT_VALID);
  EXPECT_EQ(pfa_get_wparts(&live, nullptr), PFA_E_NOT_VALID);
}

TEST(PfaOsName, NamesPastTheBufferAreRefusedWith4) {
  // 127 parent marks: 254 characters of path, 381 when written as "..\".
  std::string marks;
  for (int i = 0; i < 127; i++) marks += "^/";
  const ZelFile climbing = make({"", "", marks.c_str(), "", "DIR", PFA_OBJ_DIRECTORY, 0});
  char out[ZEL_PATH_SIZE];
  // The buffer is filled first, so that the empty string found after the refusal must have been
  // stored by the call. A caller that ignores the status then finds no half-written name.
  memset(out, 'x', sizeof out);
  EXPECT_EQ(pfa_get_os_dir(&climbing, out), PFA_E_INVALID_NAME);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(pfa_get_os_name(&climbing, out), PFA_E_INVALID_NAME);
  EXPECT_EQ(pfa_get_neutral_name(&climbing, out), PFA_E_INVALID_NAME);

  // A full path field behind a host and a device passes 255 characters.
  const std::string path = "/" + std::string(240, 'p') + "/";
  const std::string host(31, 'h');
  const std::string device(31, 'd');
  // The path has 242 characters. Host and device add two backslashes, 31 letters, a backslash, 31
  // letters and a "$", which is 66 more, so the name passes 255 even before the file part.
  const ZelFile full = make({host.c_str(), device.c_str(), path.c_str(), "name", "txt", -6, 7});
  EXPECT_EQ(pfa_get_os_name(&full, out), PFA_E_INVALID_NAME);
  EXPECT_EQ(pfa_get_neutral_name(&full, out), PFA_E_INVALID_NAME);
  EXPECT_EQ(pfa_get_os_name_parts(&full, PFA_PARTS_LOCAL, out), PFA_E_INVALID_NAME);
  // Without host and device the same record fits.
  EXPECT_EQ(pfa_get_os_name_parts(&full, 60, out), PFA_E_NO_ERROR);
  // The length is 242 + 10 = 252, which is within 255. A device of 31 letters with its colon would
  // take it to 284.
  EXPECT_EQ(strlen(out), path.size() + strlen("name.txt.7"));
}

TEST(PfaOsName, PartMasks) {
  const ZelFile file = make({"h", "c", "/a/b/", "F", "PRT", 2, 3});
  const ZelFile dir = make({"", "C", "/x/y/", "", "DIR", PFA_OBJ_DIRECTORY, 0});
  const std::string long_path = "/a/" + LONG40;
  const ZelFile long_file = make({"", "D", long_path.c_str(), "", "txt", PFA_OBJ_NONE, 2});
  struct Case {
    const ZelFile* rec;
    int mask;
    std::string expected;
  };
  // Going from 62 to 60 drops the device, to 56 the directory and to 24 the version; the odd mask
  // 7 brings in the host. A device without its directory is followed by ".\". For a directory
  // record the last component, y, serves as the file part, and a long name at the end of the path
  // counts as the name, so mask 6 stops before it.
  const Case cases[] = {
      {&file, 62, "c:\\a\\b\\f.prt.3"},
      {&file, 60, "\\a\\b\\f.prt.3"},
      {&file, 56, "f.prt.3"},
      {&file, 24, "f.prt"},
      {&file, 7, "\\\\h\\c$\\a\\b\\"},
      {&file, 6, "c:\\a\\b\\"},
      {&file, 2, "c:.\\"},
      {&dir, 62, "C:\\x\\y\\"},
      {&dir, 60, "\\x\\y\\"},
      {&dir, 56, "y"},
      {&dir, 24, "y"},
      {&dir, 7, "C:\\x\\y\\"},
      {&dir, 6, "C:\\x\\y\\"},
      {&dir, 2, "C:.\\"},
      {&long_file, 62, "D:\\a\\" + LONG40 + ".txt.2"},
      {&long_file, 56, LONG40 + ".txt.2"},
      {&long_file, 24, LONG40 + ".txt"},
      {&long_file, 6, "D:\\a\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(parts(*c.rec, c.mask), c.expected);
  }
  // A file with an empty name and a short last component has no file part.
  EXPECT_EQ(parts(make({"", "", "/a/b/", "", "", PFA_OBJ_NONE, 0}), 56), "");
}

TEST(PfaOsName, FieldGetters) {
  // The long name is stored in path, with the name field empty. pfa_get_name must fetch it from
  // there, and pfa_get_os_dir must leave it out.
  const std::string long_path = "/a/" + LONG40;
  const ZelFile file = make({"host", "dev", "/a/", "Name", "ext", PFA_OBJ_NONE, 0});
  const ZelFile long_file = make({"", "", long_path.c_str(), "", "", PFA_OBJ_NONE, 0});
  const ZelFile dir = dir_rec("C", "/x/y/");
  char out[ZEL_PATH_SIZE];
  ASSERT_EQ(pfa_get_host(&file, out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out, "host");
  ASSERT_EQ(pfa_get_device(&file, out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out, "dev");
  ASSERT_EQ(pfa_get_ext(&file, out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out, "ext");
  ASSERT_EQ(pfa_get_name(&file, out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out, "Name");
  ASSERT_EQ(pfa_get_name(&long_file, out), PFA_E_NO_ERROR);
  EXPECT_EQ(std::string(out), LONG40);
  ASSERT_EQ(pfa_get_name(&dir, out), PFA_E_NO_ERROR);
  // For a directory the name is empty here, although pfa_get_dir_name gives its last component.
  EXPECT_STREQ(out, "");
  ASSERT_EQ(pfa_get_os_dir(&long_file, out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out, "\\a\\");
  ASSERT_EQ(pfa_get_os_dir(&file, out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out, "\\a\\");
  // The path is nothing but a long name, so no directory is left over and the result is empty.
  const ZelFile only_long = make({"", "", LONG40.c_str(), "", "", PFA_OBJ_NONE, 0});
  ASSERT_EQ(pfa_get_os_dir(&only_long, out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out, "");
}

TEST(PfaOsName, WideParts) {
  ZelFile rec = make({"h", "C", "/a/^/b/", "file", "prt", 2, 4});
  ZelFileWideParts wide;
  // The structure is filled with a pattern first, so that a part left unwritten or without its end
  // would show in the comparisons.
  memset(&wide, 0xAB, sizeof wide);
  ASSERT_EQ(pfa_get_wparts(&rec, &wide), PFA_E_NO_ERROR);
  char text[ZEL_PATH_SIZE * 4];
  EXPECT_STREQ(wstostr(text, wide.host), "h");
  EXPECT_STREQ(wstostr(text, wide.device), "C");
  // The stored /a/^/b/ is resolved, a being cancelled by the mark, and is then written with
  // backslashes.
  EXPECT_STREQ(wstostr(text, wide.directory), "\\b\\");
  EXPECT_STREQ(wstostr(text, wide.name), "file");
  EXPECT_STREQ(wstostr(text, wide.extension), "prt");
  EXPECT_EQ(wide.version, 4);

  // A share name that does not fit the 20 wide units of the device part.
  snprintf(rec.device, sizeof rec.device, "%s", std::string(25, 's').c_str());
  // 25 letters are refused rather than cut to fit, since a shortened share name would lead
  // somewhere else.
  EXPECT_EQ(pfa_get_wparts(&rec, &wide), PFA_E_INVALID_NAME);
}

TEST(PfaOsName, DirNameIsTheFilePartOfADirectory) {
  const ZelFile dir = dir_rec("C", "/x/y/");
  const char* name = pfa_get_dir_name(&dir);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "y");
  const ZelFile file = make({"", "", "/x/", "f", "", PFA_OBJ_NONE, 0});
  // A null answer stands for "no directory" here; the function has no status to return.
  EXPECT_EQ(pfa_get_dir_name(&file), nullptr);
  EXPECT_EQ(pfa_get_dir_name(nullptr), nullptr);
}

TEST(PfaDirArithmetic, AppendSubdir) {
  struct Case {
    const char* host;
    const char* device;
    const char* path;
    const char* expected;
  };
  // An empty path behind a host or a device counts as the root, so the result starts with '/'.
  // With neither of them it stays relative, as sub/. A missing '/' at the end of the path is added
  // before the new part.
  const Case cases[] = {
      {"", "C", "", "/sub/"},
      {"h", "", "", "/sub/"},
      {"", "", "", "sub/"},
      {"", "", "/a", "/a/sub/"},
      {"", "", "/a/", "/a/sub/"},
      {"", "", "rel/", "rel/sub/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ZelFile dir = make({c.host, c.device, c.path, "", "DIR", PFA_OBJ_DIRECTORY, 0});
    // The output starts as unclassified, so the directory type checked below must have been set by
    // the call.
    ZelFile out = make({"", "", "", "", "", PFA_OBJ_UNCLASSIFIED, 0});
    ASSERT_EQ(pfa_append_subdir(&dir, "sub", &out), PFA_E_NO_ERROR);
    EXPECT_STREQ(out.path, c.expected);
    EXPECT_STREQ(out.device, c.device);
    EXPECT_EQ(out.obj_type, PFA_OBJ_DIRECTORY);
  }
  // In place.
  ZelFile dir = dir_rec("C", "/a/");
  // The same record is input and output here, so the call must not clear its output before it has
  // read the input.
  ASSERT_EQ(pfa_append_subdir(&dir, "b", &dir), PFA_E_NO_ERROR);
  EXPECT_STREQ(dir.path, "/a/b/");
}

TEST(PfaDirArithmetic, AppendSubdirRefusals) {
  const ZelFile file = make({"", "", "/a/", "f", "", PFA_OBJ_NONE, 0});
  ZelFile out = dir_rec("", "");
  EXPECT_EQ(pfa_append_subdir(&file, "sub", &out), PFA_E_NOT_VALID);
  ZelFile dead = dir_rec("", "/a/");
  // The output record must be valid too: one that was never initialised, imitated here by clearing
  // the magic number, is refused.
  dead.magic = 0;
  const ZelFile dir = dir_rec("", "/a/");
  EXPECT_EQ(pfa_append_subdir(&dir, "sub", &dead), PFA_E_NOT_VALID);

  // 250 characters of path: a sub name that would end at 256 is refused,
  // one that ends at 255 fits.
  const std::string path = "/" + std::string(248, 'p') + "/";
  ZelFile deep = dir_rec("", path.c_str());
  // A copy taken before the refused call shows that an update in place leaves the path alone when
  // the result does not fit.
  ZelFile before = deep;
  EXPECT_EQ(pfa_append_subdir(&deep, "abcde", &deep), PFA_E_INVALID_NAME);
  EXPECT_STREQ(deep.path, before.path);
  ASSERT_EQ(pfa_append_subdir(&deep, "abcd", &out), PFA_E_NO_ERROR);
  EXPECT_EQ(strlen(out.path), 255u);
}

TEST(PfaDirArithmetic, ParentOfAbsoluteNames) {
  ZelFile out = dir_rec("", "");
  EXPECT_EQ(pfa_get_parent_dir(&out, nullptr), PFA_E_NOT_VALID);
  const ZelFile root = dir_rec("C", "/");
  // The root has its own code, so a caller climbing upwards can tell the end of the climb from an
  // error.
  EXPECT_EQ(pfa_get_parent_dir(&root, &out), PFA_E_ROOT_DIR);

  const ZelFile a = dir_rec("C", "/a/");
  ASSERT_EQ(pfa_get_parent_dir(&a, &out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out.path, "/");
  EXPECT_STREQ(out.device, "C");

  const ZelFile deep = dir_rec("C", "/a/b/c/");
  ASSERT_EQ(pfa_get_parent_dir(&deep, &out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out.path, "/a/b/");

  // The parent of a file is the directory that holds it, so the path stays and only the file
  // fields are emptied. The extension becomes empty as well, unlike that of pfa_get_dir_of_file,
  // which puts "DIR" there.
  const ZelFile file = make({"", "C", "/a/", "b", "txt", PFA_OBJ_NONE, 2});
  ASSERT_EQ(pfa_get_parent_dir(&file, &out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out.path, "/a/");
  EXPECT_STREQ(out.name, "");
  EXPECT_STREQ(out.extension, "");
  EXPECT_EQ(out.obj_type, PFA_OBJ_DIRECTORY);
  EXPECT_EQ(out.version, 0);

  // The long name of a file is its name: its parent drops it from the path.
  const std::string long_path = "/a/" + LONG40;
  const ZelFile long_file = make({"", "", long_path.c_str(), "", "", PFA_OBJ_NONE, 0});
  ASSERT_EQ(pfa_get_parent_dir(&long_file, &out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out.path, "/a/");

  // In place.
  ZelFile self = dir_rec("C", "/x/y/");
  // Input and output may be one record; the path is shortened where it stands.
  ASSERT_EQ(pfa_get_parent_dir(&self, &self), PFA_E_NO_ERROR);
  EXPECT_STREQ(self.path, "/x/");
}

TEST_F(PfaArithmeticInCwd, ParentOfRelativeNamesGoesThroughTheCurrentDirectory) {
  ZelFile out = dir_rec("", "");
  struct Case {
    Fields fields;
    int status;
    const char* path;
  };
  // The relative path is put behind /top/sub/ before its last component is dropped. So ^/x/
  // becomes /top/x/ with the parent /top/, while ^/^/ leads to the root itself, which has no
  // parent. A file without a path lies in the current directory, and that is its parent.
  const Case cases[] = {
      // An empty directory path stands for the current directory.
      {{"", "", "", "", "DIR", PFA_OBJ_DIRECTORY, 0}, PFA_E_NO_ERROR, "/top/"},
      {{"", "", "x/y/", "", "DIR", PFA_OBJ_DIRECTORY, 0}, PFA_E_NO_ERROR, "/top/sub/x/"},
      {{"", "", "^/x/", "", "DIR", PFA_OBJ_DIRECTORY, 0}, PFA_E_NO_ERROR, "/top/"},
      {{"", "", "^/^/", "", "DIR", PFA_OBJ_DIRECTORY, 0}, PFA_E_ROOT_DIR, nullptr},
      {{"", "", "", "f", "txt", PFA_OBJ_NONE, 0}, PFA_E_NO_ERROR, "/top/sub/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.path);
    const ZelFile rec = make(c.fields);
    // The output is shared by the rows; where the status is PFA_E_ROOT_DIR its path is not looked
    // at.
    ASSERT_EQ(pfa_get_parent_dir(&rec, &out), c.status);
    if (c.path != nullptr) {
      EXPECT_STREQ(out.path, c.path);
      EXPECT_EQ(out.obj_type, PFA_OBJ_DIRECTORY);
    }
  }
}

TEST_F(PfaArithmeticInCwd, ParentOfARelativePathThatCannotBePlacedStaysRelative) {
  // A current directory of 200 characters: a relative path of 60 cannot be
  // put behind it, so its parent is taken from the relative path itself.
  const std::string deep = std::string(99, 'd') + "/" + std::string(99, 'e');
  std::filesystem::create_directories(root_->drive_c() + "/" + deep);
  std::string windows = "C:\\" + deep;
  windows[3 + 99] = '\\';
  ASSERT_TRUE(SetCurrentDirectoryA(windows.c_str()));
  ASSERT_EQ(pfa_refresh_current_dir(nullptr), PFA_E_NO_ERROR);

  // With its separators the current directory takes 201 characters. This path has 63 and the next
  // one 61, so joined they would need 264 and 262, more than the 255 that a path can hold.
  const std::string two = "x/" + std::string(60, 'r') + "/";
  const std::string one = std::string(60, 'r') + "/";
  ZelFile out = dir_rec("", "");
  ZelFile rec = dir_rec("", two.c_str());
  ASSERT_EQ(pfa_get_parent_dir(&rec, &out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out.path, "x/");
  rec = dir_rec("", one.c_str());
  ASSERT_EQ(pfa_get_parent_dir(&rec, &out), PFA_E_NO_ERROR);
  // Without the last component nothing remains, and the empty path stands for the current
  // directory.
  EXPECT_STREQ(out.path, "");
  EXPECT_EQ(out.obj_type, PFA_OBJ_DIRECTORY);
}

TEST_F(PfaArithmeticInCwd, RelativeDir) {
  ZelFile out = dir_rec("", "");
  // The current directory matters even for these absolute paths, because a record without a device
  // is taken to lie on the current drive.
  ZelFile base = dir_rec("", "/a/");
  const ZelFile dir = dir_rec("", "/a/b/c/");
  ASSERT_EQ(pfa_get_relative_dir(&base, &dir, &out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out.path, "b/c/");
  // The result is relative to the base, so it must not carry a host or a device of its own.
  EXPECT_STREQ(out.host, "");
  EXPECT_STREQ(out.device, "");
  EXPECT_EQ(out.obj_type, PFA_OBJ_DIRECTORY);

  ZelFile other = dir_rec("", "/x/");
  EXPECT_EQ(pfa_get_relative_dir(&other, &dir, &out), PFA_E_ERROR);

  // A base without its trailing '/' gets one, in the caller's record too.
  ZelFile bare = dir_rec("", "/a");
  ASSERT_EQ(pfa_get_relative_dir(&bare, &dir, &out), PFA_E_NO_ERROR);
  EXPECT_STREQ(bare.path, "/a/");
  EXPECT_STREQ(out.path, "b/c/");

  // The comparison of paths is case-sensitive.
  ZelFile upper = dir_rec("", "/A/");
  // Hosts and devices are compared without regard to case, but /A/ and /a/ are different
  // directories.
  EXPECT_EQ(pfa_get_relative_dir(&upper, &dir, &out), PFA_E_ERROR);

  const ZelFile file = make({"", "", "/a/b/", "f", "", PFA_OBJ_NONE, 0});
  EXPECT_EQ(pfa_get_relative_dir(&base, &file, &out), PFA_E_NOT_VALID);
}

TEST_F(PfaArithmeticInCwd, RelativeDirComparesHostsAndDevices) {
  const ZelFile* current = pfa_get_current_dir();
  ASSERT_NE(current, nullptr);
  char own[64] = "";
  ASSERT_NE(zel_get_computer_name(own, sizeof own), 0);
  // The computer name goes into the host field of a record. It has to fit there with its
  // terminator, or make() would cut it and the comparison would fail.
  ASSERT_LT(strlen(own), static_cast<size_t>(ZEL_HOST_SIZE));
  struct Case {
    const char* base_host;
    const char* base_device;
    const char* dir_host;
    const char* dir_device;
    int status;
  };
  // An empty device stands for the current drive and an empty host for this machine, so each
  // matches its written form in either order. The row that sets D against an empty device depends
  // on the current drive, so its status is worked out when the test runs.
  const Case cases[] = {
      {"", "c", "", "C", PFA_E_NO_ERROR},
      {"", "", "", current->device, PFA_E_NO_ERROR},
      {"", current->device, "", "", PFA_E_NO_ERROR},
      {"", "D", "", "C", PFA_E_ERROR},
      {"", "D", "", "", current->device[0] == 'D' ? PFA_E_NO_ERROR : PFA_E_ERROR},
      {"", "", own, "", PFA_E_NO_ERROR},
      {"HOSTX", "", "hostx", "", PFA_E_NO_ERROR},
      {"", "", "no-such-host-here", "", PFA_E_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base_host) + "|" + c.base_device + "|" + c.dir_host + "|" +
                 c.dir_device);
    // The base is not const, because the call may add a missing '/' to it.
    ZelFile base = make({c.base_host, c.base_device, "/a/", "", "DIR", PFA_OBJ_DIRECTORY, 0});
    const ZelFile dir = make({c.dir_host, c.dir_device, "/a/b/", "", "DIR", PFA_OBJ_DIRECTORY, 0});
    ZelFile out = dir_rec("", "");
    EXPECT_EQ(pfa_get_relative_dir(&base, &dir, &out), c.status);
    if (c.status == PFA_E_NO_ERROR) {
      EXPECT_STREQ(out.path, "b/");
    }
  }
}

TEST(PfaDirArithmetic, PrependPath) {
  struct Case {
    const char* base;
    const char* rel;
    int status;
    const char* expected;
  };
  const std::string long_rel = "x/" + LONG40;
  const std::string long_expected = "/top/x/" + LONG40;
  // The base has 252 characters, and the five of abcd/ would make 257, past the limit of 255.
  const std::string full_base = "/" + std::string(250, 'b') + "/";
  // Each mark at the front of rel removes one component of the base. Marks that climb past the
  // root of an absolute base are dropped, so /a/ with ^/^/^/x/ gives /x/. With a relative base
  // they are kept, since the place above it is unknown: a/ with ^/^/x/ gives ^/x/. An absolute rel
  // and an empty base are refused.
  const Case cases[] = {
      {"/top/", "^/x/", PFA_E_NO_ERROR, "/x/"},
      {"/top/", "x/", PFA_E_NO_ERROR, "/top/x/"},
      {"/top", "x/", PFA_E_NO_ERROR, "/top/x/"},
      {"/top/", "", PFA_E_NO_ERROR, "/top/"},
      {"/a/b/", "^/", PFA_E_NO_ERROR, "/a/"},
      {"/a/", "^/", PFA_E_NO_ERROR, "/"},
      {"/a/", "^/^/^/x/", PFA_E_NO_ERROR, "/x/"},
      {"a/", "^/^/x/", PFA_E_NO_ERROR, "^/x/"},
      {"a/b/", "^/c/^/d/", PFA_E_NO_ERROR, "a/d/"},
      // A mark at the start ends the resolution; the rest stays as written.
      {"^/a/", "^/x/", PFA_E_NO_ERROR, "^/a/^/x/"},
      {"/top/", long_rel.c_str(), PFA_E_NO_ERROR, long_expected.c_str()},
      {"/top/", "/abs/", PFA_E_ROOT_DIR, nullptr},
      {"", "x/", PFA_E_INVALID_NAME, nullptr},
      {full_base.c_str(), "abcd/", PFA_E_INVALID_NAME, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.rel);
    const ZelFile base = dir_rec("", c.base);
    ZelFile rel = dir_rec("", c.rel);
    EXPECT_EQ(pfa_prepend_path(&base, &rel), c.status);
    // rel is changed in place, so a refused call must leave it exactly as it was given.
    EXPECT_STREQ(rel.path, c.expected != nullptr ? c.expected : c.rel);
  }
}

TEST(PfaDirArithmetic, CombineDirs) {
  const ZelFile base = make({"h", "C", "/top/", "", "DIR", PFA_OBJ_DIRECTORY, 0});
  const ZelFile rel = dir_rec("D", "sub/^/x/");
  ZelFile out = dir_rec("", "");
  // Host and device come from the base, and the D of the relative record is ignored. The sub in
  // sub/^/x/ is cancelled by its mark, which leaves /top/x/. The relative record itself stays
  // unresolved, as checked below.
  ASSERT_EQ(pfa_combine_dirs(&base, &rel, &out), PFA_E_NO_ERROR);
  EXPECT_STREQ(out.host, "h");
  EXPECT_STREQ(out.device, "C");
  EXPECT_STREQ(out.path, "/top/x/");
  EXPECT_STREQ(rel.path, "sub/^/x/");

  const ZelFile absolute = dir_rec("", "/abs/");
  EXPECT_EQ(pfa_combine_dirs(&base, &absolute, &out), PFA_E_ROOT_DIR);
  const ZelFile file = make({"", "", "sub/", "f", "", PFA_OBJ_NONE, 0});
  EXPECT_EQ(pfa_combine_dirs(&base, &file, &out), PFA_E_NOT_VALID);

  // The base may be the output.
  ZelFile self = dir_rec("C", "/top/");
  const ZelFile sub = dir_rec("", "sub/");
  // With base and output the same, the device C has to survive the call along with the joined
  // path.
  ASSERT_EQ(pfa_combine_dirs(&self, &sub, &self), PFA_E_NO_ERROR);
  EXPECT_STREQ(self.path, "/top/sub/");
  EXPECT_STREQ(self.device, "C");
}

TEST(PfaDirArithmetic, DirOfFile) {
  struct Case {
    Fields fields;
    const char* path;
  };
  const std::string long_path = "/a/" + LONG40;
  // A directory record is its own answer, as the last row shows, where pfa_get_parent_dir would go
  // one level up. The long name counts as a file name and is dropped from the path.
  const Case cases[] = {
      {{"", "C", "/a/", "b", "prt", 2, 3}, "/a/"},
      {{"", "", "/a/", "b", "txt", PFA_OBJ_NONE, 0}, "/a/"},
      {{"", "", long_path.c_str(), "", "txt", PFA_OBJ_NONE, 0}, "/a/"},
      {{"", "C", "/x/y/", "", "DIR", PFA_OBJ_DIRECTORY, 0}, "/x/y/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.path);
    const ZelFile file = make(c.fields);
    // The directory comes back as a new record that the caller must free with pfa_free_zel_file.
    ZelFile* dir = pfa_get_dir_of_file(&file);
    ASSERT_NE(dir, nullptr);
    EXPECT_STREQ(dir->path, c.path);
    EXPECT_STREQ(dir->device, c.fields.device);
    EXPECT_STREQ(dir->name, "");
    EXPECT_STREQ(dir->extension, "DIR");
    EXPECT_EQ(dir->obj_type, PFA_OBJ_DIRECTORY);
    EXPECT_EQ(dir->version, 0);
    EXPECT_EQ(pfa_free_zel_file(&dir), PFA_E_NO_ERROR);
  }
  ZelFile dead = make({"", "", "/a/", "b", "", PFA_OBJ_NONE, 0});
  dead.magic = 0;
  EXPECT_EQ(pfa_get_dir_of_file(&dead), nullptr);
  EXPECT_EQ(pfa_get_dir_of_file(nullptr), nullptr);
}

TEST(PfaLocalHost, NamesOfThisMachine) {
  // A null record answers -1, which a caller testing only for non-zero would take for "local".
  EXPECT_EQ(pfa_is_local_host(nullptr), -1);
  // An empty host means this machine, without any comparison of names.
  ZelFile rec = make({"", "C", "/", "", "DIR", PFA_OBJ_DIRECTORY, 0});
  EXPECT_EQ(pfa_is_local_host(&rec), 1);

  char own[ZEL_HOST_SIZE] = "";
  ASSERT_NE(zel_get_computer_name(own, sizeof own), 0);
  // Any case of the computer name.
  for (char* c = own; *c != '\0'; c++) {
    // Raises the ASCII letters in place. The host is compared without regard to case, so the
    // changed name must still count as local.
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
  snprintf(rec.host, sizeof rec.host, "%s", own);
  EXPECT_EQ(pfa_is_local_host(&rec), 1);

  // The ending .invalid is reserved and belongs to no real host, so the answer cannot depend on
  // the network of the machine.
  snprintf(rec.host, sizeof rec.host, "%s", "no-such-host.invalid");
  EXPECT_EQ(pfa_is_local_host(&rec), 0);
}

TEST(PfaOsName, NamesOfParsedRecordsParseBackToTheSameRecord) {
  TempPlatformRoot root;
  struct Case {
    const char* text;
    const char* os;
    const char* neutral;
  };
  // The rows cover a version, lower-casing of a typed name, a share, a directory, a surplus parent
  // mark and a drive without a root. In C:\Dir\File.PRT only the file part is lowered; the
  // directory keeps its case.
  const Case cases[] = {
      {"C:\\dir\\sub\\file.prt.3", "C:\\dir\\sub\\file.prt.3", "///C/dir/sub/file.prt.3"},
      {"C:\\Dir\\File.PRT", "C:\\Dir\\file.prt", "///C/Dir/file.prt"},
      {"\\\\h\\d$\\dir\\Notes.Txt", "\\\\h\\d$\\dir\\Notes.Txt", "/////h///d/dir/Notes.Txt"},
      {"C:\\x\\y\\", "C:\\x\\y\\", "///C/x/y/"},
      {"a\\..\\..\\b\\", "..\\b\\", "../b/"},
      {"C:dir\\file.prt", "C:dir\\file.prt", "///C|dir/file.prt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZelFile rec;
    pfa_init_zel_file(&rec);
    ASSERT_EQ(pfa_set_full_name(&rec, c.text), PFA_E_NO_ERROR);
    EXPECT_EQ(os_name(rec), c.os);
    // The neutral name is the one parsed again, which shows that it loses nothing: the second
    // record must give the same two names as the first. For C:dir\file.prt this depends on the
    // "|", which keeps dir from becoming a directory of the root.
    const std::string neutral = neutral_name(rec);
    EXPECT_EQ(neutral, c.neutral);
    ZelFile again;
    pfa_init_zel_file(&again);
    ASSERT_EQ(pfa_set_full_name(&again, neutral.c_str()), PFA_E_NO_ERROR);
    EXPECT_EQ(os_name(again), c.os);
    EXPECT_EQ(neutral_name(again), c.neutral);
  }
}
