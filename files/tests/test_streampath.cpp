// Tests of the stream layer's paths and file operations: the neutral form,
// splitting and joining, trees, moves, copies, search and replace, listings,
// file information and access checks, walks, checksums and names.
#include "files/streampath.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "foundation/diag.h"
#include "foundation/ptrarray.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/tests/temp_root.h"

namespace {

// Each call works in place on the result of the one before, so the order of the calls matters.
// Bar, slash and backslash are all taken as separators on input, whichever form is asked for.
TEST(StreamPath, SeparatorForms) {
  char a[] = "a/b\\c|d";
  pfu_convert_separators(a, PFU_FORM_SLASH, 0);
  EXPECT_STREQ(a, "a/b/c/d");
  pfu_convert_separators(a, PFU_FORM_BACKSLASH, 0);
  EXPECT_STREQ(a, "a\\b\\c\\d");
  // 7 is not a usable form code, so the text must stay in the backslash form that the previous
  // call left.
  pfu_convert_separators(a, 7, 0);
  EXPECT_STREQ(a, "a\\b\\c\\d");
  char b[] = "a|b/c";
  // Unlike the conversion above, pfu_os_path touches bars only. In "a|b/c" the bar becomes a
  // backslash and the slash survives.
  pfu_os_path(b, PFU_FORM_BACKSLASH);
  EXPECT_STREQ(b, "a\\b/c");
}

// Result 1 means the whole path was converted, 0 that a blank or tab ended the work early. What
// came before the blank is already changed by then: "c:\my dir\x" comes back as "c:|my dir\x",
// half in each form. A trailing separator is dropped unless it is the root's own.
TEST(StreamPath, NeutralForm) {
  struct Case {
    const char* in;
    int result;
    const char* out;
  };
  const Case cases[] = {
      {"c:\\x/y\\", 1, "c:|x|y"},
      {"c:\\my dir\\x", 0, "c:|my dir\\x"},  // stops at the blank
      {"a\tb/c", 0, "a\tb/c"},
      {"c:\\", 1, "c:|"},  // a root keeps its bar
      {"/", 1, "|"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    // The conversion writes into its argument, and the table holds string literals, so each case
    // gets a writable copy.
    char path[PFU_PATH_SIZE];
    snprintf(path, sizeof path, "%s", c.in);
    EXPECT_EQ(pfu_neutral_path(path), c.result) << c.in;
    EXPECT_STREQ(path, c.out) << c.in;
  }
}

// Two empty outcomes differ here: a path that ends in a separator has an empty last component,
// while an empty path has none and gives null. Callers must test for null before using the result.
TEST(StreamPath, LastComponent) {
  char a[] = "c:|x\\y/z.txt", b[] = "plain", c[] = "dir|", d[] = "";
  EXPECT_STREQ(pfu_last_component(a), "z.txt");
  EXPECT_STREQ(pfu_last_component(b), "plain");
  EXPECT_STREQ(pfu_last_component(c), "");
  EXPECT_EQ(pfu_last_component(d), nullptr);
}

// A root has no parent, so the split reports that with its own status and sets only the leaf. One
// level below the root, the separator stays with the directory ("c:|x" gives "c:|" and "x"),
// because "c:" alone would not name the root. Deeper down it is dropped, and the separators that
// remain are not converted.
TEST(StreamPath, Split) {
  struct Case {
    const char* path;
    int result;
    const char* directory;
    const char* leaf;
  };
  const Case cases[] = {
      {"c:|", PFU_ROOT_NO_PARENT, "-", ""}, {"|", PFU_ROOT_NO_PARENT, "-", ""},
      {"c:|x", 1, "c:|", "x"},             {"|x", 1, "|", "x"},
      {"x", 1, "", "x"},                   {"a|b\\c", 1, "a|b", "c"},
      {"a/b/", 1, "a/b", ""},
  };
  for (const Case& c : cases) {
    // The "-" marks outputs that were never written: for "c:|" the directory must still hold it
    // afterwards, while the leaf must have become empty.
    char directory[PFU_PATH_SIZE] = "-", leaf[PFU_PATH_SIZE] = "-";
    EXPECT_EQ(pfu_split_path(c.path, directory, leaf), c.result) << c.path;
    EXPECT_STREQ(directory, c.directory) << c.path;
    EXPECT_STREQ(leaf, c.leaf) << c.path;
  }
}

// Exactly one bar ends up between two non-empty parts: a separator at the end of the first part is
// turned into a bar, a missing one is added. An empty part adds nothing, so "a|" with "" stays
// "a|". Two parts of 200 characters need 401 with the bar, which does not fit, and the output is
// then emptied, not cut short.
TEST(StreamPath, Join) {
  struct Case {
    std::string first, second;
    int result;
    std::string out;
  };
  const std::string two_hundred(200, 'a');
  const Case cases[] = {
      {"a|", "b", 1, "a|b"},  {"a\\", "b", 1, "a|b"}, {"a", "b", 1, "a|b"},
      {"", "b", 1, "b"},      {"a|", "", 1, "a|"},    {two_hundred, two_hundred, 0, ""},
  };
  for (const Case& c : cases) {
    char out[PFU_PATH_SIZE] = "-";
    EXPECT_EQ(pfu_cat_path(c.first.c_str(), c.second.c_str(), out), c.result) << c.first;
    EXPECT_EQ(out, c.out) << c.first;
  }
}

TEST(StreamPath, AbsoluteAndParent) {
  struct Absolute {
    const char* path;
    int result;
  };
  // A drive letter alone makes a path absolute here: "d:x" counts although no separator follows
  // the colon.
  const Absolute absolutes[] = {{"c:\\x", 1}, {"/x", 1}, {"d:x", 1}, {"x", 0}, {"x\\y", 0}};
  for (const Absolute& a : absolutes) {
    char path[PFU_PATH_SIZE];
    snprintf(path, sizeof path, "%s", a.path);
    EXPECT_EQ(pfu_abs_path(path), a.result) << a.path;
  }

  struct Parent {
    const char* child;
    const char* parent;
    int result;
    const char* rest;
  };
  // The comparison goes by whole components, so "a|bc" is not below "a|b" although the text begins
  // with it. The form of the separators and a trailing one on the parent make no difference, but
  // letter case does. A path counts as its own parent with an empty rest, and an empty parent
  // holds everything. On result 0 the rest is not written, which the "-" shows.
  const Parent parents[] = {
      {"a|bc", "a|b", 0, "-"},     {"a|b|c", "a|b", 1, "c"},   {"a\\b\\c", "a/b/", 1, "c"},
      {"a|b", "a|b", 1, ""},       {"a|b", "", 1, "a|b"},      {"a", "a|b", 0, "-"},
      {"A|b|c", "a|b", 0, "-"},
  };
  for (const Parent& p : parents) {
    char rest[PFU_PATH_SIZE] = "-";
    EXPECT_EQ(pfu_is_parent_path(p.child, p.parent, rest), p.result) << p.child << " " << p.parent;
    EXPECT_STREQ(rest, p.rest) << p.child << " " << p.parent;
  }
  // The rest may be null when the caller wants only the answer. An empty or null child is below
  // nothing.
  EXPECT_EQ(pfu_is_parent_path("", "a", nullptr), 0);
  EXPECT_EQ(pfu_is_parent_path(nullptr, "a", nullptr), 0);
}

// The helpers reach the files through the C++ library and not through the stream layer, so a
// mistake in the layer cannot hide itself by being wrong in the same way twice. googletest builds
// a new fixture, and with it a new root, for each test.
class StreamFiles : public ::testing::Test {
 protected:
  // Maps a name to the host path behind drive C, so native("a/b") is the file that the layer calls
  // C:\a\b. Names passed to the helpers therefore use slashes.
  std::string native(const std::string& leaf) const { return root_.drive_c() + "/" + leaf; }
  // A file that cannot be opened reads as empty text, so an expected "" does not prove that the
  // file exists. Tests that care about that call exists() as well.
  std::string contents(const std::string& leaf) const {
    std::ifstream in(native(leaf), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Creates the parent directories first and replaces any old contents. The stream is a temporary
  // that closes at the end of the statement, so the bytes are in the file when put() returns.
  void put(const std::string& leaf, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(native(leaf)).parent_path());
    std::ofstream(native(leaf), std::ios::binary) << text;
  }
  bool exists(const std::string& leaf) const { return std::filesystem::exists(native(leaf)); }
  // Reads the mode bits instead of trying to write, so the answer does not depend on the rights of
  // the account that runs the tests.
  bool owner_writable(const std::string& leaf) const {
    return (std::filesystem::status(native(leaf)).permissions() &
            std::filesystem::perms::owner_write) != std::filesystem::perms::none;
  }
  // Returns a set because the order in which a directory delivers its names is not part of what is
  // tested. The names are copied into strings before the array and its texts are freed.
  static std::set<std::string> listing(const char* directory, const char* pattern) {
    char** names = nullptr;
    EXPECT_EQ(pfu_dir_list(directory, pattern, &names), PFU_SUCCESS) << directory;
    std::set<std::string> found;
    for (int32_t i = 0; i < XAR_COUNT(&names); i++) found.insert(names[i]);
    xar_ptr_free_mem(&names);
    return found;
  }
  TempPlatformRoot root_;
};

TEST_F(StreamFiles, CurrentDirectoryAndFullPaths) {
  std::filesystem::create_directories(native("work"));
  char path[PFU_PATH_SIZE];
  EXPECT_EQ(pfu_getcwd(path), PFU_SUCCESS);
  EXPECT_STREQ(path, "C:|");
  EXPECT_EQ(pfu_chdir("C:/work"), PFU_SUCCESS);
  EXPECT_EQ(pfu_getcwd(path), PFU_SUCCESS);
  EXPECT_STREQ(path, "C:|work");
  // The full path is worked out from the text and the current directory: C:|work has no "a" below
  // it, and the call still succeeds.
  EXPECT_EQ(pfu_full_path("a\\b.txt", path), PFU_SUCCESS);
  EXPECT_STREQ(path, "C:|work|a|b.txt");
  // A path with a drive ignores the current directory. It still comes back in the neutral form and
  // without its trailing separator.
  EXPECT_EQ(pfu_full_path("D:/x/", path), PFU_SUCCESS);
  EXPECT_STREQ(path, "D:|x");
  char directory[PFU_PATH_SIZE], leaf[PFU_PATH_SIZE];
  // A bare name gets the current directory as its directory part here, where pfu_split_path gives
  // an empty one ("x" gives "" and "x").
  EXPECT_EQ(pfu_dir_part("name.txt", directory, leaf), PFU_SUCCESS);
  EXPECT_STREQ(directory, "C:|work");
  EXPECT_STREQ(leaf, "name.txt");
  EXPECT_EQ(pfu_chdir("C:\\missing"), PFU_NOT_EXIST);
  // Goes back to the root, where the test found the current directory at its start.
  EXPECT_EQ(pfu_chdir("C:\\"), PFU_SUCCESS);
}

TEST_F(StreamFiles, MakeDirectories) {
  // The second argument allows missing parents to be made. With 0 the missing C:\a makes the call
  // fail; with 1 the next call builds all three levels.
  EXPECT_EQ(pfu_make_dirs("C:\\a\\b\\c", 0, 0), PFU_NOT_EXIST);
  EXPECT_EQ(pfu_make_dirs("C:\\a\\b\\c", 1, 1), PFU_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(native("a/b/c")));
  EXPECT_EQ(pfu_make_dirs("C:|a|b", 0, 0), PFU_SUCCESS);  // already there
  EXPECT_EQ(pfu_make_dirs("rel/d", 1, 0), PFU_SUCCESS);   // below the current directory
  EXPECT_TRUE(std::filesystem::is_directory(native("rel/d")));
  put("file.txt", "x");
  EXPECT_EQ(pfu_make_dirs("C:\\file.txt", 1, 0), PFU_NOT_DIRECTORY);
  // pfu_mkdir reports a directory that is already there, while pfu_make_dirs above counts it as
  // success.
  EXPECT_EQ(pfu_mkdir("C:\\a"), PFU_EXISTS);
}

TEST_F(StreamFiles, RemoveTreeTakesEverythingBelow) {
  put("t/x.txt", "1");
  put("t/s/y.txt", "2");
  put("t/s/deep/z.txt", "3");
  EXPECT_EQ(pfu_rmdir("C:\\t"), PFU_TRAP);  // not empty: no status of its own
  EXPECT_EQ(pfu_remove_tree("C:\\t", 1, 1), PFU_SUCCESS);
  EXPECT_FALSE(exists("t"));
  EXPECT_EQ(pfu_remove_tree("C:\\t", 1, 0), PFU_SUCCESS);  // missing counts as removed
  EXPECT_EQ(pfu_remove_entry("C:\\nothing.txt", 0), PFU_SUCCESS);
  // The removals disagree on a missing file: pfu_remove_entry and pfu_remove_tree take it as done,
  // pfu_remove_file reports it. A caller that must know whether something was there needs the last
  // one.
  EXPECT_EQ(pfu_remove_file("C:\\nothing.txt"), PFU_NOT_EXIST);
}

// Adding or removing a name needs write permission on the directory that holds it, not on the
// entry itself. With the last argument set to 1 the call grants that permission for the change and
// takes it away again. Both a removal and a creation are tried, since each has to restore the
// mode.
TEST_F(StreamFiles, CheckedChangesGiveAndRestoreTheParentsWriteBit) {
  put("locked/f.txt", "x");
  ASSERT_EQ(win_chmod("C:\\locked", _S_IREAD), 0);
  ASSERT_FALSE(owner_writable("locked"));
  EXPECT_EQ(pfu_remove_entry("C:\\locked\\f.txt", 1), PFU_SUCCESS);
  EXPECT_FALSE(exists("locked/f.txt"));
  EXPECT_FALSE(owner_writable("locked"));  // put back as it was
  EXPECT_EQ(pfu_make_dirs("C:\\locked\\sub", 0, 1), PFU_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(native("locked/sub")));
  EXPECT_FALSE(owner_writable("locked"));
}

// pfu_need_access gives PFU_NO_CHANGE when the file already allows what is asked, and PFU_SUCCESS
// when it had to change the mode. In the second case the old mode is in saved, and the caller
// hands it to pfu_restore_access when done.
TEST_F(StreamFiles, AccessChecksAreReal) {
  put("w.txt", "x");
  put("r.txt", "x");
  ASSERT_EQ(win_chmod("C:\\r.txt", _S_IREAD), 0);
  uint32_t saved = 0;
  EXPECT_EQ(pfu_need_access("C:\\w.txt", PFU_PERM_READ | PFU_PERM_WRITE, &saved), PFU_NO_CHANGE);
  EXPECT_EQ(pfu_is_writable("C:\\r.txt"), 0);
  EXPECT_EQ(pfu_is_readable("C:\\r.txt"), 1);
  EXPECT_EQ(pfu_need_access("C:\\r.txt", PFU_PERM_WRITE, &saved), PFU_SUCCESS);
  // 0200 is the owner's write bit. It must be clear in the saved mode, since that is the mode from
  // before the change; a value read afterwards would restore nothing.
  EXPECT_EQ(saved & 0200, 0u);
  EXPECT_EQ(pfu_is_writable("C:\\r.txt"), 1);
  pfu_restore_access("C:\\r.txt", PFU_SUCCESS, saved);
  EXPECT_EQ(pfu_is_writable("C:\\r.txt"), 0);
  EXPECT_EQ(pfu_need_access("C:\\none.txt", PFU_PERM_READ, &saved), PFU_NOT_EXIST);
  // Here PFU_NO_CHANGE comes back for a file that lacks the permission, whereas pfu_need_access
  // uses the same code when the permission is present. The two results must not be read alike.
  EXPECT_EQ(pfu_check_access("C:\\r.txt", PFU_PERM_WRITE), PFU_NO_CHANGE);
}

TEST_F(StreamFiles, FileInformation) {
  put("info.txt", "12345");
  std::filesystem::create_directories(native("d"));
  PfuFileInfo info;
  ASSERT_EQ(pfu_stat("C:|info.txt", &info), PFU_SUCCESS);
  EXPECT_EQ(info.is_dir, 0);
  EXPECT_EQ(info.size, 5);
  EXPECT_EQ(info.can_read, 1);
  EXPECT_EQ(info.can_write, 1);
  EXPECT_EQ(info.can_execute, 0);
  // The owner's three permission bits start at bit 6 of the mode (0700 shifted right by 6 is 7),
  // the group's at 3 and the others' at 0.
  EXPECT_EQ(info.perm_shift, 6);  // the test made it
  EXPECT_EQ(pfu_is_dir("C:\\d"), 1);
  EXPECT_EQ(pfu_is_executable("C:\\d"), 1);
  EXPECT_EQ(pfu_is_dir("C:\\info.txt"), 0);
  EXPECT_EQ(pfu_is_link("C:\\info.txt"), 0);
  // The information pointer may be null, which turns the call into a plain test of whether the
  // path exists.
  EXPECT_EQ(pfu_stat("C:\\none", nullptr), PFU_NOT_EXIST);
  EXPECT_EQ(pfu_stat("C:\\info.txt", nullptr), PFU_SUCCESS);
  int32_t size = 0;
  EXPECT_EQ(pfu_file_size("C:\\info.txt", &size), PFU_SUCCESS);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(pfu_set_times("C:\\info.txt", 1000000000), PFU_SUCCESS);
  ASSERT_EQ(pfu_stat("C:\\info.txt", &info), PFU_SUCCESS);
  EXPECT_EQ(info.mtime, 1000000000);
  EXPECT_EQ(pfu_set_times("C:\\none", 5), PFU_NOT_EXIST);
  uint32_t perms = 0;
  ASSERT_EQ(pfu_get_perms("C:\\info.txt", &perms), PFU_SUCCESS);
  // 0600 covers the owner's read and write bits; the check passes when at least one of them is
  // set.
  EXPECT_NE(perms & 0600, 0u);
  // The first argument is the default for directories, the second for files. Different values are
  // used so that a mix-up of the two would show.
  pfu_set_default_perms(0700, 0600);
  EXPECT_EQ(pfu_get_dir_default_perms(), 0700u);
  EXPECT_EQ(pfu_get_file_default_perms(), 0600u);
}

TEST_F(StreamFiles, MoveReplacesTargetsButNeverTheSource) {
  put("src.txt", "source");
  put("target/old/inner.txt", "old");
  EXPECT_EQ(pfu_move("C:\\src.txt", "C:\\target", 0, 0), PFU_SUCCESS);
  EXPECT_FALSE(exists("src.txt"));
  EXPECT_EQ(contents("target"), "source");  // the directory tree went first
  put("b.txt", "bee");
  EXPECT_EQ(pfu_move("C:\\b.txt", "C:\\target", 0, 1), PFU_SUCCESS);
  EXPECT_EQ(contents("target"), "bee");
  // The source is looked up before the target is cleared. In the other order a mistyped source
  // name would cost the caller the target as well.
  EXPECT_EQ(pfu_move("C:\\none.txt", "C:\\target", 0, 0), PFU_NOT_EXIST);
  EXPECT_EQ(contents("target"), "bee");

  // A target that is the source, or holds it, is not cleared.
  EXPECT_EQ(pfu_move("C:\\target", "C:/TARGET", 0, 0), PFU_INVALID_ARG);
  put("outer/inner/keep.txt", "keep");
  EXPECT_EQ(pfu_move("C:\\outer\\inner", "C:\\outer", 0, 0), PFU_INVALID_ARG);
  EXPECT_EQ(contents("target"), "bee");
  EXPECT_EQ(contents("outer/inner/keep.txt"), "keep");
  EXPECT_EQ(pfu_rename("C:\\outer\\inner", "C:\\moved", 0), PFU_SUCCESS);
  EXPECT_EQ(contents("moved/keep.txt"), "keep");
}

TEST_F(StreamFiles, CopyFile) {
  std::string data;
  // The bytes run from 0 to 250 and include NUL, line feed and carriage return, so text handling
  // would show. The period 251 shares no factor with a block size that is a power of two, so a
  // block lost or repeated would shift the pattern.
  for (int i = 0; i < 2000; i++) data += static_cast<char>(i % 251);
  put("c.bin", data);
  EXPECT_EQ(pfu_copy_file("C:\\c.bin", "C:\\copy.bin", 0), PFU_SUCCESS);
  EXPECT_EQ(contents("copy.bin"), data);
  put("short.bin", "xy");
  // Two bytes replace two thousand: old bytes would remain behind "xy" if the target were only
  // overwritten from its start.
  EXPECT_EQ(pfu_copy_file("C:\\short.bin", "C:\\copy.bin", 1), PFU_SUCCESS);
  EXPECT_EQ(contents("copy.bin"), "xy");
  EXPECT_EQ(pfu_copy_file("C:\\none", "C:\\copy.bin", 0), PFU_NOT_EXIST);
  std::filesystem::create_directories(native("dir"));
  // A directory is refused at either end, and the checked form does not change that.
  EXPECT_EQ(pfu_copy_file("C:\\dir", "C:\\copy.bin", 1), PFU_INVALID_ARG);
  EXPECT_EQ(pfu_copy_file("C:\\c.bin", "C:\\dir", 1), PFU_INVALID_ARG);
  // Onto itself (under another spelling): refused, nothing truncated.
  EXPECT_EQ(pfu_copy_file("C:\\c.bin", "C:/C.BIN", 0), PFU_FILE_BUSY);
  EXPECT_EQ(contents("c.bin"), data);
  // A read-only target is made writable by the checked copy only.
  ASSERT_EQ(win_chmod("C:\\copy.bin", _S_IREAD), 0);
  EXPECT_EQ(pfu_copy_file("C:\\c.bin", "C:\\copy.bin", 0), PFU_ACCESS_DENIED);
  EXPECT_EQ(pfu_copy_file("C:\\c.bin", "C:\\copy.bin", 1), PFU_SUCCESS);
  EXPECT_EQ(contents("copy.bin"), data);
  EXPECT_FALSE(owner_writable("copy.bin"));  // and it stays read-only
}

TEST_F(StreamFiles, ReplaceStringAcrossReadsAndNulBytes) {
  // Occurrences at the very start, straddling the 511-byte reads, and after
  // NUL bytes; the pattern is searched as bytes.
  std::string data = "OLDx";
  data += std::string(505, 'a');  // the next "OLD" covers bytes 509-511
  data += "OLD";
  // The length is given because the text holds NUL bytes; without it the string would end before
  // its first character.
  data += std::string("\0\0OLD\0", 6);
  data += std::string(600, 'b');
  data += "OL";  // a tail that never completes
  std::string expected = data;
  // Stepping over the four inserted bytes keeps the search off its own replacements. Three
  // occurrences grow by one byte each, so 1120 bytes become 1123.
  for (size_t at = expected.find("OLD"); at != std::string::npos; at = expected.find("OLD", at)) {
    expected.replace(at, 3, "new!");
    at += 4;
  }
  put("in.bin", data);
  EXPECT_EQ(pfu_replace_string("OLD", "new!", "C:\\in.bin", "C:\\out.bin"), PFU_SUCCESS);
  EXPECT_EQ(contents("out.bin"), expected);
  // An empty pattern matches nowhere, and the result is a plain copy.
  EXPECT_EQ(pfu_replace_string("", "x", "C:\\in.bin", "C:\\same.bin"), PFU_SUCCESS);
  EXPECT_EQ(contents("same.bin"), data);
  // 512 bytes is one more than a read of 511 can hold, so such a pattern is refused.
  const std::string too_long(512, 'o');
  EXPECT_EQ(pfu_replace_string(too_long.c_str(), "x", "C:\\in.bin", "C:\\out.bin"), PFU_TRAP);
  EXPECT_EQ(pfu_replace_string("OLD", "x", "C:\\in.bin", "C:\\in.bin"), PFU_FILE_BUSY);
  EXPECT_EQ(contents("in.bin"), data);
}

// A copy or a replacement that fails part-way (a full disk at its second
// write, or at the final rename) leaves the target as it was: the old
// bytes, or no file at all, and no half-written file beside it.
TEST_F(StreamFiles, FailedCopiesLeaveTheTargetAsItWas) {
  const std::string data(2000, 'd');
  put("src.bin", data);
  struct Case {
    const char* what;
    WinFaultKind fault;
    bool replace;
    bool old_target;
    int result;
  };
  const Case cases[] = {
      {"copy onto a file", WinFaultKind::write, false, true, PFU_DISK_FULL},
      {"copy to a new name", WinFaultKind::write, false, false, PFU_DISK_FULL},
      {"replace onto a file", WinFaultKind::write, true, true, PFU_DISK_FULL},
      {"replace to a new name", WinFaultKind::write, true, false, PFU_DISK_FULL},
      {"copy with a failing rename", WinFaultKind::rename, false, true, PFU_IO_ERROR},
  };
  for (const Case& c : cases) {
    // Starts each row with an empty directory, so that a file left by one row cannot be taken for
    // a leftover of the next.
    std::filesystem::remove_all(native("out"));
    std::filesystem::create_directories(native("out"));
    if (c.old_target) put("out/t.bin", "old bytes");
    // For a write the second call fails: one piece has been written by then, which is the state
    // that could leave half a file. For a rename the first call fails, when the new file is
    // already complete.
    win_fault_set(c.fault, c.fault == WinFaultKind::write ? 2 : 1);
    const int result = c.replace ? pfu_replace_string("x", "y", "C:\\src.bin", "C:\\out\\t.bin")
                                 : pfu_copy_file("C:\\src.bin", "C:\\out\\t.bin", 0);
    // The fault must be off before the checks, which use the layer themselves.
    win_fault_reset();
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(listing("C:\\out", nullptr),
              c.old_target ? std::set<std::string>{"t.bin"} : std::set<std::string>{})
        << c.what;
    if (c.old_target) {
      EXPECT_EQ(contents("out/t.bin"), "old bytes") << c.what;
    }
  }
  // Without a fault the same copy lands whole.
  EXPECT_EQ(pfu_copy_file("C:\\src.bin", "C:\\out\\t.bin", 0), PFU_SUCCESS);
  EXPECT_EQ(contents("out/t.bin"), data);
  EXPECT_EQ(listing("C:\\out", nullptr), std::set<std::string>{"t.bin"});
}

// A copy written beside its target and renamed into place still ends with
// the mode a file written in place would have.
TEST_F(StreamFiles, CopiesKeepTheModesAFileWrittenInPlaceWouldHave) {
  put("src.bin", "abc");
  // The mask belongs to the whole process, so the old one is kept and put back at the end. With
  // 022 a new file asked for as 0666 comes out as 0644.
  const mode_t saved_mask = umask(022);
  EXPECT_EQ(pfu_copy_file("C:\\src.bin", "C:\\new.bin", 0), PFU_SUCCESS);
  struct stat info;
  ASSERT_EQ(stat(native("new.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  put("kept.bin", "old");
  // 0640 is not what the mask would give a new file, so it can only survive if the copy takes the
  // mode over from the old target.
  ASSERT_EQ(chmod(native("kept.bin").c_str(), 0640), 0);
  EXPECT_EQ(pfu_copy_file("C:\\src.bin", "C:\\kept.bin", 0), PFU_SUCCESS);
  ASSERT_EQ(stat(native("kept.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(contents("kept.bin"), "abc");
  umask(saved_mask);
}

TEST_F(StreamFiles, ListingsAndSearches) {
  std::filesystem::create_directories(native("empty"));
  EXPECT_TRUE(listing("C:\\empty", nullptr).empty());
  put("l/a.txt", "");
  put("l/b.txt", "");
  put("l/c.dat", "");
  std::filesystem::create_directories(native("l/sub"));
  EXPECT_EQ(listing("C:\\l", nullptr), (std::set<std::string>{"a.txt", "b.txt", "c.dat", "sub"}));
  EXPECT_EQ(listing("C:/l/", "*.txt"), (std::set<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(listing("C:\\l", ""), (std::set<std::string>{"a.txt", "b.txt", "c.dat", "sub"}));
  // Starts from a value that is neither null nor a real array, so the null seen below must have
  // been stored by the failing call.
  char** names = reinterpret_cast<char**>(1);
  EXPECT_EQ(pfu_dir_list("C:\\missing", nullptr, &names), PFU_NOT_EXIST);
  EXPECT_EQ(names, nullptr);

  PfuDirFind* find = nullptr;
  ASSERT_EQ(pfu_dir_open("C:\\l", &find), PFU_SUCCESS);
  char name[MAX_PATH];
  // The search remembers its place between calls while the pattern is passed anew each time. The
  // second call goes on behind c.dat and reaches the end.
  EXPECT_EQ(pfu_dir_next_match(find, "?.dat", name), PFU_SUCCESS);
  EXPECT_STREQ(name, "c.dat");
  EXPECT_EQ(pfu_dir_next_match(find, "?.dat", name), PFU_EOF);
  EXPECT_EQ(pfu_dir_close(&find), PFU_SUCCESS);
  EXPECT_EQ(find, nullptr);
}

// A drive root has no "." and ".." entries, so a search in an empty one finds nothing at all,
// where an empty subdirectory still finds those two. Both must list as success without names.
TEST_F(StreamFiles, AnEmptyDriveRootListsAsEmpty) {
  EXPECT_TRUE(listing("C:\\", nullptr).empty());
}

// The walk hands its user pointer through unchanged; here it is the set that collects the paths. A
// slash is added to directories so that the expected sets can tell them from files. Returning 1
// lets the walk go on.
int count_entry(void* user, const char* path, const PfuFileInfo* info, uint32_t perms) {
  (void)perms;
  auto* seen = static_cast<std::set<std::string>*>(user);
  seen->insert(std::string(path) + (info->is_dir ? "/" : ""));
  return 1;
}

TEST_F(StreamFiles, WalkVisitsEveryEntry) {
  put("w/a.txt", "");
  put("w/s/b.txt", "");
  std::set<std::string> seen;
  EXPECT_EQ(pfu_walk("C:\\w", count_entry, &seen), PFU_SUCCESS);
  // The start path is reported as the caller wrote it, and the names below are joined to it with
  // bars. That is why one path can hold both kinds of separator.
  EXPECT_EQ(seen, (std::set<std::string>{"C:\\w/", "C:\\w|a.txt", "C:\\w|s/", "C:\\w|s|b.txt"}));
  EXPECT_EQ(pfu_walk("C:\\none", count_entry, &seen), PFU_NOT_EXIST);

  // Directories the walk had to open up are read-only again afterwards.
  ASSERT_EQ(win_chmod("C:\\w\\s", _S_IREAD), 0);
  ASSERT_EQ(win_chmod("C:\\w", _S_IREAD), 0);
  // Emptied so that the count of four belongs to the second walk alone.
  seen.clear();
  EXPECT_EQ(pfu_walk("C:\\w", count_entry, &seen), PFU_SUCCESS);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_FALSE(owner_writable("w"));
  EXPECT_FALSE(owner_writable("w/s"));
  ASSERT_EQ(win_chmod("C:\\w\\s", _S_IREAD | _S_IWRITE), 0);
  ASSERT_EQ(win_chmod("C:\\w", _S_IREAD | _S_IWRITE), 0);
}

// Links below a tree are removed or visited as links; what they point to
// outside stays whole and unvisited.
TEST_F(StreamFiles, LinksAreNeverEntered) {
  put("outside/keep.txt", "k");
  put("t/x.txt", "1");
  std::filesystem::create_directory_symlink(native("outside"), native("t/link"));
  EXPECT_EQ(pfu_is_link("C:\\t\\link"), 1);
  EXPECT_EQ(pfu_is_link("C:\\t\\x.txt"), 0);
  std::set<std::string> seen;
  EXPECT_EQ(pfu_walk("C:\\t", count_entry, &seen), PFU_SUCCESS);
  EXPECT_EQ(seen.count("C:\\t|link|keep.txt"), 0u);
  EXPECT_EQ(pfu_remove_tree("C:\\t", 1, 1), PFU_SUCCESS);
  EXPECT_FALSE(exists("t"));
  EXPECT_EQ(contents("outside/keep.txt"), "k");

  // The link itself named as the tree, or as the target a move clears.
  std::filesystem::create_directory_symlink(native("outside"), native("top"));
  EXPECT_EQ(pfu_remove_tree("C:\\top", 1, 0), PFU_SUCCESS);
  // is_symlink looks at the link itself. The directory it pointed to still exists and would say
  // nothing about the link.
  EXPECT_FALSE(std::filesystem::is_symlink(native("top")));
  std::filesystem::create_directory_symlink(native("outside"), native("top"));
  put("moved.txt", "m");
  EXPECT_EQ(pfu_move("C:\\moved.txt", "C:\\top", 0, 1), PFU_SUCCESS);
  EXPECT_EQ(contents("top"), "m");
  EXPECT_EQ(contents("outside/keep.txt"), "k");
}

TEST_F(StreamFiles, Checksums) {
  put("three.bin", std::string("\x01\x02\x03", 3));
  uint32_t value = 0;
  EXPECT_EQ(pfu_checksum_file("C:\\three.bin", &value), PFU_SUCCESS);
  // The number of bytes modulo 65536 fills the upper 16 bits, their sum modulo 256 the next 8 and
  // their exclusive or the lowest 8. For 1, 2 and 3 that is 3, 6 and 0, together 0x00030600.
  EXPECT_EQ(value, 3u * 65536 + 6u * 256 + 0u);
  put("wrap.bin", std::string(65537, '\xff'));
  EXPECT_EQ(pfu_checksum_file("C:\\wrap.bin", &value), PFU_SUCCESS);
  // count 65537 mod 65536, sum 65537 * 255 mod 256, xor of an odd number of 0xff
  EXPECT_EQ(value, 1u * 65536 + ((65537u * 255u) & 0xFF) * 256 + 0xFF);
}

TEST(StreamNames, ComputerAndUser) {
  char buffer[256];
  EXPECT_EQ(pfu_get_computer_name(buffer, sizeof buffer), 1);
  EXPECT_GT(strlen(buffer), 0u);
  EXPECT_EQ(pfu_get_user_name(buffer, sizeof buffer), 1);
  EXPECT_GT(strlen(buffer), 0u);
  // Too small for the name, and for the stand-in text too.
  char small[2] = "x";
  EXPECT_EQ(pfu_get_user_name(small, sizeof small), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(pfu_get_computer_name(small, 0), 0);
}

}  // namespace
