// Tests of wide-name file access: splitting, the five case variants and
// the unsuffixed version 1 when files are looked for, lower-case names when
// files are made, descriptors, access modes, deletes, times, the current
// directory and the small name tests.
#include "files/widefile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "files/tests/wide_support.h"
#include "platform/files.h"
#include "platform/tests/temp_root.h"

namespace {

namespace fs = std::filesystem;
using std::string;
using std::u16string;
using std::vector;

class WidefileDisk : public ::testing::Test {
 protected:
  void SetUp() override { pfa_refresh_current_dir(nullptr); }
  // A file of drive C: (relative to its root) holding `text`.
  void make(const string& name, const string& text = "") {
    const fs::path path = fs::path(root_.drive_c()) / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  string content(const string& name) { return file_text(fs::path(root_.drive_c()) / name); }
  vector<string> names() { return sorted_names(root_.drive_c()); }
  void make_read_only(const string& name) {
    fs::permissions(fs::path(root_.drive_c()) / name, fs::perms::owner_write | fs::perms::group_write |
                                                          fs::perms::others_write,
                    fs::perm_options::remove);
  }
  TempPlatformRoot root_;
};

TEST(WidefileSplit, FilePartsOfAPath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* type;
    const char* version;
  };
  const Case cases[] = {
      {"c:\\dir\\part.prt.3", "c:\\dir\\", "part", "prt", "3"},
      {"part.prt", "", "part", "prt", ""},
      {"dir\\noext", "dir\\", "noext", "", ""},
      // A leading dot with no other dot: the whole file part is the name.
      {".profile", "", ".profile", "", ""},
      {"d\\.a.b", "d\\", ".a", "b", ""},
      // Everything after the second dot is the version text.
      {"a.b.c.d", "", "a", "b", "c.d"},
      {"a.", "", "a", "", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    ZelWchar dir[ZEL_WIDE_NAME_UNITS], name[ZEL_WIDE_NAME_UNITS], type[ZEL_WIDE_NAME_UNITS],
        version[ZEL_WIDE_NAME_UNITS];
    EXPECT_EQ(zel_split_file_ws(W(c.path).c_str(), dir, name, type, version), 1);
    EXPECT_EQ(N(dir), c.dir) << c.path;
    EXPECT_EQ(N(name), c.name) << c.path;
    EXPECT_EQ(N(type), c.type) << c.path;
    EXPECT_EQ(N(version), c.version) << c.path;
  }
  ZelWchar type[ZEL_WIDE_NAME_UNITS];
  zel_split_file_ws(u"x.prt.2", nullptr, nullptr, type, nullptr);
  EXPECT_EQ(N(type), "prt");
}

TEST(WidefileSplit, LowerFileKeepsTheDirectory) {
  ZelWchar out[ZEL_WIDE_NAME_UNITS];
  zel_lower_file_ws(u"C:\\Dir\\Part.PRT.3", out);
  EXPECT_EQ(N(out), "C:\\Dir\\part.prt.3");
  zel_lower_file_ws(u"NoDir.TXT", out);
  EXPECT_EQ(N(out), "nodir.txt");
}

TEST(WidefileSplit, RootedNames) {
  struct Case {
    const char* path;
    int rooted;
  };
  const Case cases[] = {{"\\a", 1}, {"C:\\a", 1}, {"  \\a", 1}, {"C:a", 0},
                        {"a\\b", 0}, {"", 0},     {"  a", 0}};
  for (const Case& c : cases) EXPECT_EQ(zel_is_rooted_ws(W(c.path).c_str()), c.rooted) << c.path;
  EXPECT_EQ(zel_is_rooted_ws(nullptr), 0);
}

// Existing files are found under the five case variants in their order
// (exact spellings first), and a version-1 name also without its suffix.
TEST(WidefileFind, FileUnderCaseVariants) {
  struct Case {
    vector<string> stored;
    const char* asked;
    const char* found;  // NULL: not found
  };
  const Case cases[] = {
      {{"PART.PRT.2"}, "part.prt.2", "PART.PRT.2"},  // the third variant
      {{"part.PRT"}, "Part.prt", "part.PRT"},        // name lower, type upper
      {{"PART.prt"}, "part.PRT", "PART.prt"},        // name upper, type lower
      {{"part.prt", "PART.PRT"}, "Part.Prt", "part.prt"},
      {{"PART.PRT", "part.prt"}, "PART.PRT", "PART.PRT"},
      // No variant spells it: the name is still found regardless of case.
      {{"Mixed.Prt"}, "mixed.prt", "mixed.prt"},
      {{"sub\\deep.TXT"}, "sub\\deep.txt", "sub\\deep.TXT"},
      {{"a.prt"}, "a.prt.1", "a.prt"},
      {{"A.PRT"}, "a.prt.1", "A.PRT"},
      {{"a.prt"}, "a.prt.2", nullptr},
      {{}, "none.prt", nullptr},
  };
  for (const Case& c : cases) {
    TempPlatformRoot own;
    pfa_refresh_current_dir(nullptr);
    for (const string& name : c.stored) {
      string native = name;
      std::replace(native.begin(), native.end(), '\\', '/');
      const fs::path path = fs::path(own.drive_c()) / native;
      fs::create_directories(path.parent_path());
      std::ofstream(path) << name;
    }
    ZelWchar found[ZEL_WIDE_NAME_UNITS] = {};
    const int result = zel_find_file_ws(W(c.asked).c_str(), found);
    if (c.found == nullptr) {
      EXPECT_EQ(result, 0) << c.asked;
      continue;
    }
    ASSERT_EQ(result, 1) << c.asked;
    EXPECT_EQ(N(found), c.found) << c.asked;
    // The name found opens the file that was meant.
    // Each file holds its stored name: the one spelled as found, or the
    // only one when the name was found regardless of case.
    string expected = c.stored.front();
    for (const string& stored : c.stored) {
      if (stored == c.found) expected = stored;
    }
    FILE* stream = zel_fopen_ws(W(c.asked).c_str(), "r");
    ASSERT_NE(stream, nullptr) << c.asked;
    EXPECT_EQ(read_stream(stream), expected) << c.asked;
  }
  EXPECT_EQ(zel_find_file_ws(nullptr, nullptr), 0);
}

TEST_F(WidefileDisk, TryFileNameTakesTheGivenParts) {
  make("sub/v.dat");
  ZelWchar found[ZEL_WIDE_NAME_UNITS];
  EXPECT_EQ(zel_try_file_name_ws(u"sub\\", u"v", u"dat", u"1", found), 1);
  EXPECT_EQ(N(found), "sub\\v.dat");
  EXPECT_EQ(zel_try_file_name_ws(u"sub\\", u"v", u"dat", u"", nullptr), 1);
  EXPECT_EQ(zel_try_file_name_ws(u"sub\\", u"v", u"dat", u"2", found), 0);
  EXPECT_EQ(zel_try_file_name_ws(u"", u"v", u"dat", u"", found), 0);
}

TEST_F(WidefileDisk, WritesUseTheLowerCaseName) {
  FILE* stream = zel_fopen_ws(u"Part.PRT", "w");
  ASSERT_NE(stream, nullptr);
  fputs("new", stream);
  fclose(stream);
  EXPECT_EQ(names(), vector<string>{"part.prt"});

  // "rb" composes the lower-case name too instead of searching; only "r"
  // searches, and finds the exact spelling first.
  make("DATA.TXT", "upper");
  make("data.txt", "lower");
  EXPECT_EQ(read_stream(zel_fopen_ws(u"DATA.TXT", "rb")), "lower");
  EXPECT_EQ(read_stream(zel_fopen_ws(u"DATA.TXT", "r")), "upper");

  stream = zel_fopen_ws(u"Ver.Txt.2", "a");
  ASSERT_NE(stream, nullptr);
  fclose(stream);
  EXPECT_TRUE(fs::exists(fs::path(root_.drive_c()) / "ver.txt.2"));
  EXPECT_EQ(zel_fopen_ws(u"missing.txt", "r"), nullptr);
  EXPECT_EQ(zel_fopen_ws(nullptr, "r"), nullptr);
  EXPECT_EQ(zel_fopen_ws(u"x.txt", nullptr), nullptr);
}

// A version after an empty type keeps both dots when the name is composed.
TEST_F(WidefileDisk, AVersionAfterAnEmptyType) {
  FILE* stream = zel_fopen_ws(u"Gap..3", "w");
  ASSERT_NE(stream, nullptr);
  fclose(stream);
  EXPECT_EQ(names(), vector<string>{"gap..3"});
  make("x..2", "two");
  make("x", "plain");
  EXPECT_EQ(read_stream(zel_fopen_ws(u"X..2", "r")), "two");
}

// Names beyond the 255-character limit are refused, never cut into the name
// of another file that is then read, overwritten or deleted.
TEST_F(WidefileDisk, OverlongNamesTouchNoOtherFile) {
  const string kept(255, 'a');
  make(kept, "kept");
  const u16string asked = W(kept + "XYZZY");
  const ZelWchar* name = asked.c_str();
  ZelWchar found[ZEL_WIDE_NAME_UNITS];
  struct Case {
    const char* call;
    bool refused;
  };
  const Case cases[] = {
      {"fopen r", zel_fopen_ws(name, "r") == nullptr},
      {"fopen w", zel_fopen_ws(name, "w") == nullptr},
      {"open", zel_open_ws(name, O_WRONLY | O_TRUNC, 0) == -1},
      {"find", zel_find_file_ws(name, found) == 0},
      {"access", zel_access_ws(name, 4) == -1},
      {"delete", zel_delete_file_ws(name) == 0},
      {"delete highest", zel_delete_highest_version_ws(name) == -1},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.refused) << c.call;
  EXPECT_EQ(content(kept), "kept");
}

TEST_F(WidefileDisk, VersionOneWithoutItsSuffix) {
  make("only.prt", "one");
  EXPECT_EQ(zel_access_ws(u"only.prt.1", 0), 0);
  EXPECT_EQ(zel_access_ws(u"only.prt.1", 4), 0);
  EXPECT_EQ(zel_exists_ws(u"only.prt.1"), 1);
  EXPECT_EQ(read_stream(zel_fopen_ws(u"only.prt.1", "r")), "one");
  EXPECT_EQ(zel_exists_ws(u"only.prt.2"), 0);
}

TEST_F(WidefileDisk, DescriptorsFindOrMakeTheFile) {
  make("IN.DAT", "abc");
  int fd = zel_open_ws(u"in.dat", O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  char buffer[8] = {};
  EXPECT_EQ(win_read(fd, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "abc");
  win_close(fd);

  fd = zel_open_ws(u"Out.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(win_write(fd, "xy", 2), 2);
  win_close(fd);
  EXPECT_EQ(content("out.dat"), "xy");
  EXPECT_EQ(zel_open_ws(u"missing.dat", O_RDONLY, 0), -1);
}

TEST_F(WidefileDisk, AccessModes) {
  make("rw.txt");
  make("ro.txt");
  make_read_only("ro.txt");
  struct Case {
    const char* name;
    int mode;
    int result;
  };
  const Case cases[] = {
      {"rw.txt", 0, 0}, {"rw.txt", 2, 0},  {"rw.txt", 4, 0},   {"rw.txt", 6, 0},
      {"RW.TXT", 0, 0}, {"ro.txt", 0, 0},  {"ro.txt", 4, 0},   {"ro.txt", 2, -1},
      {"ro.txt", 6, -1}, {"no.txt", 0, -1}, {"no.txt", 4, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zel_access_ws(W(c.name).c_str(), c.mode), c.result) << c.name << " " << c.mode;
  }
  EXPECT_EQ(zel_can_write_ws(u"rw.txt"), 1);
  EXPECT_EQ(zel_can_write_ws(u"ro.txt"), 0);
  EXPECT_EQ(zel_can_write_ws(u""), 1);
  EXPECT_EQ(zel_can_write_ws(nullptr), 1);
}

TEST_F(WidefileDisk, DeleteUsesTheLowerCaseName) {
  make("x.txt");
  make("X.TXT");
  EXPECT_NE(zel_delete_file_ws(u"X.TXT"), 0);
  EXPECT_EQ(names(), vector<string>{"X.TXT"});
  EXPECT_EQ(zel_remove_ws(u"gone.txt"), 0);
  make("y.txt");
  EXPECT_NE(zel_remove_ws(u"y.txt"), 0);
  EXPECT_EQ(names(), vector<string>{"X.TXT"});
}

TEST_F(WidefileDisk, DeleteHighestVersion) {
  make("a.prt.1");
  make("a.prt.2");
  make("b.prt");
  make("c.prt.4");
  EXPECT_EQ(zel_delete_highest_version_ws(u"A.prt"), 0);
  EXPECT_FALSE(fs::exists(fs::path(root_.drive_c()) / "a.prt.2"));
  EXPECT_TRUE(fs::exists(fs::path(root_.drive_c()) / "a.prt.1"));
  // The unsuffixed file is version 1.
  EXPECT_EQ(zel_delete_highest_version_ws(u"b.prt"), 0);
  EXPECT_FALSE(fs::exists(fs::path(root_.drive_c()) / "b.prt"));
  // A name with its version is deleted as named.
  EXPECT_EQ(zel_delete_highest_version_ws(u"c.prt.3"), -1);
  EXPECT_EQ(zel_delete_highest_version_ws(u"c.prt.4"), 0);
  EXPECT_EQ(zel_delete_highest_version_ws(u"none.prt"), -1);
  EXPECT_EQ(names(), vector<string>{"a.prt.1"});
}

TEST_F(WidefileDisk, ModificationAndChangeTimes) {
  make("t.txt");
  ASSERT_EQ(win_utime("t.txt", 1000000, 2000000), 0);
  int64_t time = 0;
  EXPECT_EQ(zel_file_mtime_ws(u"t.txt", &time), 1);
  EXPECT_EQ(time, 2000000);
  EXPECT_EQ(zel_file_mtime_ws(u"t.txt", nullptr), 1);
  EXPECT_EQ(zel_file_ctime_ws(u"t.txt", &time), 1);
  EXPECT_GT(time, 2000000);
  time = 7;
  EXPECT_EQ(zel_file_mtime_ws(u"none.txt", &time), 0);
  EXPECT_EQ(zel_file_ctime_ws(u"none.txt", &time), 0);
  EXPECT_EQ(time, 7);
}

TEST_F(WidefileDisk, CurrentDirectory) {
  fs::create_directories(fs::path(root_.drive_c()) / "work");
  ZelWchar cwd[ZEL_WIDE_NAME_UNITS];
  zel_getcwd_ws(cwd, ZEL_WIDE_NAME_UNITS);
  EXPECT_EQ(N(cwd), "C:\\");
  EXPECT_EQ(zel_chdir_ws(u"C:\\work"), 1);
  zel_getcwd_ws(cwd, ZEL_WIDE_NAME_UNITS);
  EXPECT_EQ(N(cwd), "C:\\work\\");
  char narrow[256];
  ASSERT_NE(zel_getcwd(narrow), nullptr);
  EXPECT_STREQ(narrow, "C:\\work");
  // Relative names now lie in the new directory.
  FILE* stream = zel_fopen_ws(u"here.txt", "w");
  ASSERT_NE(stream, nullptr);
  fclose(stream);
  EXPECT_TRUE(fs::exists(fs::path(root_.drive_c()) / "work" / "here.txt"));
  EXPECT_EQ(zel_chdir_ws(u"C:\\missing"), 0);
  EXPECT_EQ(zel_chdir_ws(u""), 0);
  zel_getcwd_ws(cwd, ZEL_WIDE_NAME_UNITS);
  EXPECT_EQ(N(cwd), "C:\\work\\");
}

TEST_F(WidefileDisk, OperatingSystemNames) {
  make("there.txt");
  ZelWchar out[ZEL_WIDE_NAME_UNITS];
  EXPECT_EQ(zel_os_name_ws(u"there.txt", out), 1);
  EXPECT_EQ(N(out), "there.txt");
  EXPECT_EQ(zel_os_name_ws(u"", out), 1);
  EXPECT_EQ(N(out), "");
  EXPECT_EQ(zel_os_name_ws(u"sub/gone.txt", out), 0);
  EXPECT_EQ(N(out), "sub\\gone.txt");
}

}  // namespace
