// Tests of the directory tests, directories made with their parent's
// protection, the search lists and the error log "msgerror.txt".
#include "files/dirtests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/pfa.h"
#include "files/tests/wide_support.h"
#include "platform/files.h"
#include "platform/tests/temp_root.h"

namespace {

namespace fs = std::filesystem;
using std::string;
using std::u16string;

// The root_ member is built before SetUp and destroyed after TearDown, so the refresh finds the
// temporary drive and the log is closed while that drive still exists. After the refresh, relative
// names such as "sub" resolve under its C:\.
class DirtestsDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    pfa_refresh_current_dir(nullptr);
    fs::create_directories(at("sub/inner"));
    std::ofstream(at("file.txt")) << "file";
  }
  // The log stream outlives the call that opened it, so without this close a later test would keep
  // writing to the file of an earlier one.
  void TearDown() override { zel_close_error_log(); }
  fs::path at(const string& name) const { return fs::path(root_.drive_c()) / name; }
  string content(const string& name) const { return file_text(at(name)); }
  mode_t mode_of(const string& name) const {
    struct stat info {};
    stat(at(name).c_str(), &info);
    return info.st_mode & 07777;
  }
  TempPlatformRoot root_;
};

TEST_F(DirtestsDisk, DirectoryTests) {
  struct Case {
    const char* path;
    int directory;
    const char* after;  // the path once its trailing backslash is gone
    // 1 is a directory, 2 a plain file, -1 a name with nothing behind it, the empty one included.
    int kind;
  };
  const Case cases[] = {
      {"C:\\", 1, "C:", 1},
      {"C:\\sub\\", 1, "C:\\sub", 1},
      {"C:\\sub\\inner", 1, "C:\\sub\\inner", 1},
      {"sub", 1, "sub", 1},
      {"C:\\file.txt", 0, "C:\\file.txt", 2},
      {"C:\\missing", 0, "C:\\missing", -1},
      {"", 0, "", -1},
  };
  for (const Case& c : cases) {
    char path[256];
    // zel_is_directory cuts the trailing backslash in the caller's own buffer, so it needs a
    // writable copy and not the literal. The wide calls take a const string and get a fresh
    // conversion each time.
    snprintf(path, sizeof path, "%s", c.path);
    EXPECT_EQ(zel_is_directory(path), c.directory) << c.path;
    EXPECT_STREQ(path, c.after);
    EXPECT_EQ(zel_is_directory_ws(W(c.path).c_str()), c.directory) << c.path;
    EXPECT_EQ(zel_file_kind_ws(W(c.path).c_str()), c.kind) << c.path;
  }
  EXPECT_EQ(zel_is_directory(nullptr), 0);
  EXPECT_EQ(zel_is_directory_ws(nullptr), 0);
}

TEST_F(DirtestsDisk, DirectoryUnderADirectory) {
  EXPECT_EQ(zel_is_directory_in_ws(u"C:\\", u"sub"), 1);
  EXPECT_EQ(zel_is_directory_in_ws(u"C:\\sub\\", u"inner"), 1);
  EXPECT_EQ(zel_is_directory_in_ws(u"C:\\sub", u"inner"), 1);
  EXPECT_EQ(zel_is_directory_in_ws(u"C:\\", u"file.txt"), 0);
  EXPECT_EQ(zel_is_directory_in_ws(u"C:\\sub", u"none"), 0);
}

TEST_F(DirtestsDisk, MakeDirectory) {
  struct Case {
    const char* path;
    int made;
    const char* native;  // what exists afterwards, NULL for nothing new
  };
  // The cases share one disk and their order matters: "C:\sub\new" is made by the first case, so
  // its second appearance gives 0 because the directory is already there.
  const Case cases[] = {
      {"C:\\sub\\new", 1, "sub/new"},
      {"C:\\sub\\slash\\", 1, "sub/slash"},
      {"rel", 1, "rel"},       // under the current directory
      {"\\top", 1, "top"},     // under the root of the current drive
      {"C:\\drive", 1, "drive"},  // a bare drive is its root
      {"C:\\sub\\new", 0, nullptr},
      {"C:\\gone\\x", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zel_make_dir_ws(W(c.path).c_str(), 0), c.made) << c.path;
    if (c.native != nullptr) {
      EXPECT_TRUE(fs::is_directory(at(c.native))) << c.path;
    }
  }
  // A missing parent is not made along the way: the failed C:\gone\x leaves no C:\gone behind.
  EXPECT_FALSE(fs::exists(at("gone")));
  // The new directory takes its parent's mode.
  EXPECT_EQ(mode_of("sub/new") & 0200, 0200);
}

TEST_F(DirtestsDisk, ReadOnlyParent) {
  ASSERT_EQ(win_chmod("C:\\sub", _S_IREAD), 0);
  const mode_t read_only = mode_of("sub");
  // The write bits of owner, group and others must all be off, or the comparisons with read_only
  // below would prove nothing.
  ASSERT_EQ(read_only & 0222, 0u);
  // Without force the parent's mode is left alone, whatever the result.
  const int made = zel_make_dir_ws(u"C:\\sub\\plain", 0);
  // A privileged user may create entries in a read-only directory, so either result is accepted as
  // long as it agrees with the disk.
  EXPECT_EQ(made == 1, fs::is_directory(at("sub/plain")));
  EXPECT_EQ(mode_of("sub"), read_only);
  // With force it is writable only while the directory is made.
  EXPECT_EQ(zel_make_dir_ws(u"C:\\sub\\forced", 1), 1);
  EXPECT_TRUE(fs::is_directory(at("sub/forced")));
  EXPECT_EQ(mode_of("sub"), read_only);
  // Also when the creation fails.
  win_fault_set(WinFaultKind::create, 1);
  EXPECT_EQ(zel_make_dir_ws(u"C:\\sub\\failed", 1), 0);
  win_fault_reset();
  EXPECT_FALSE(fs::exists(at("sub/failed")));
  EXPECT_EQ(mode_of("sub"), read_only);
  // Removing entries needs write permission on their directory, so sub gets it back before the
  // test ends.
  win_chmod("C:\\sub", _S_IREAD | _S_IWRITE);
}

TEST_F(DirtestsDisk, SearchListsOfAKind) {
  fs::create_directories(at("one"));
  fs::create_directories(at("two"));
  std::ofstream(at("two/found.dat")) << "two";
  std::ofstream(at("one/both.dat")) << "one";
  std::ofstream(at("two/both.dat")) << "two";
  // Kinds 0 and ZEL_SEARCH_KINDS + 1 lie just outside the range and are refused with 0.
  EXPECT_EQ(zel_add_search_dir(0, u"C:\\one"), 0);
  EXPECT_EQ(zel_add_search_dir(ZEL_SEARCH_KINDS + 1, u"C:\\one"), 0);
  EXPECT_EQ(zel_add_search_dir(2, u"C:\\one"), 1);
  EXPECT_EQ(zel_add_search_dir(2, u"C:\\two\\"), 1);
  ZelWchar result[ZEL_SEARCH_DIR_UNITS];
  EXPECT_EQ(zel_search_kind_dirs(u"found.dat", 2, result), 1);
  EXPECT_EQ(N(result), "C:\\two\\found.dat");
  // Both directories hold both.dat; the one added first wins.
  EXPECT_EQ(zel_search_kind_dirs(u"both.dat", 2, result), 1);
  EXPECT_EQ(N(result), "C:\\one\\both.dat");
  // Without a result buffer the call just tells whether the file is found.
  EXPECT_EQ(zel_search_kind_dirs(u"found.dat", 2, nullptr), 1);
  EXPECT_EQ(zel_search_kind_dirs(u"none.dat", 2, result), 0);
  // Kind 6 never gets a directory here.
  EXPECT_EQ(zel_search_kind_dirs(u"found.dat", 6, result), 0);
  EXPECT_EQ(zel_search_kind_dirs(u"found.dat", 9, result), 0);

  // A name that opens directly is not looked for along the list.
  std::ofstream(at("both.dat")) << "direct";
  EXPECT_EQ(read_stream(zel_open_with_search(u"both.dat", 2, 1)), "direct");
  EXPECT_EQ(read_stream(zel_open_with_search(u"found.dat", 2, 1)), "two");
  // The last argument decides whether a failure is logged. With 0 the lookup fails silently, so no
  // msgerror.txt appears.
  EXPECT_EQ(zel_open_with_search(u"found.dat", 6, 0), nullptr);
  EXPECT_FALSE(fs::exists(at("msgerror.txt")));
}

TEST_F(DirtestsDisk, FailedLookupsAreLogged) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(zel_open_with_search(u"lost.dat", 4, 1), nullptr);
  // Read while the log is still open: text left in a stream buffer would be missing here.
  const string first = content("msgerror.txt");
  EXPECT_EQ(zel_open_with_search(u"gone.res", 4, 1), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Could not find file lost.dat\nCould not find file gone.res\n");
  // Each entry is complete on disk once its lookup returns.
  EXPECT_EQ(first, "\nFile Not Found:\nCould not find file lost.dat\n");
  EXPECT_EQ(content("msgerror.txt"),
            "\nFile Not Found:\nCould not find file lost.dat\n"
            "\nFile Not Found:\nCould not find file gone.res\n");
  // Still 1 after two entries: this is a flag, not a count.
  EXPECT_EQ(zel_errors_logged(), 1);
}

TEST_F(DirtestsDisk, TheLogStaysOpenUntilClosed) {
  EXPECT_EQ(zel_log_msgerror(u"one "), 1);
  EXPECT_EQ(zel_log_msgerror(u"two\n"), 1);
  // Opened in the current directory of its first write.
  fs::create_directories(at("elsewhere"));
  ZelFile dir;
  pfa_init_zel_file(&dir);
  ASSERT_EQ(pfa_set_full_name(&dir, "C:\\elsewhere\\"), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_change_dir(&dir), PFA_E_NO_ERROR);
  // Changing the directory does not move an open log, so this line joins the first two in
  // C:\msgerror.txt. After the close, the next write opens a new log in C:\elsewhere.
  EXPECT_EQ(zel_log_msgerror(u"three\n"), 1);
  zel_close_error_log();
  EXPECT_EQ(content("msgerror.txt"), "one two\nthree\n");
  EXPECT_EQ(zel_log_msgerror(u"four\n"), 1);
  zel_close_error_log();
  EXPECT_EQ(content("elsewhere/msgerror.txt"), "four\n");
  // Closing with no log open is allowed.
  zel_close_error_log();
}

// A fresh process: nothing logged yet, and the failed open reported once.
TEST(DirtestsLog, AFailedOpenIsReportedOnce) {
  // In this style the child runs the test program afresh, so it does not inherit the logged flag
  // or an open log from tests that ran earlier in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A directory named msgerror.txt makes the open fail. Both writes return 0, the message is
  // printed once, and the flag is set although nothing reached the disk. The child exits with 0 if
  // all of this holds.
  EXPECT_EXIT(
      {
        TempPlatformRoot root;
        pfa_refresh_current_dir(nullptr);
        fs::create_directories(root.drive_c() + "/msgerror.txt");
        const int before = zel_errors_logged();
        testing::internal::CaptureStdout();
        const int first = zel_log_msgerror(u"a");
        const int second = zel_log_msgerror(u"b");
        const string out = testing::internal::GetCapturedStdout();
        const bool ok = before == 0 && first == 0 && second == 0 && zel_errors_logged() == 1 &&
                        out == "Can not open file to log errors!\n";
        fprintf(stderr, "%s", ok ? "reported once" : out.c_str());
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "reported once");
}

}  // namespace
