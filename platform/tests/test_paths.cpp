// Tests of the path boundary: the platform root, the drive table, current
// directories per drive, full names, native translation with its
// case-insensitive fallback, attributes and temporary files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/base.h"
#include "platform/files.h"
#include "platform/mapping.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/tests/temp_root.h"

namespace fs = std::filesystem;

namespace {

// A result as large as the buffer is the size needed, not a length, so it counts as failure. The
// "<failed>" text can't be a real path, so a failing call shows up in the comparison instead of
// leaving an unset buffer to be read.
std::string full_name(const char* name) {
  char buffer[1024];
  const DWORD length = GetFullPathNameA(name, sizeof buffer, buffer, nullptr);
  return length > 0 && length < sizeof buffer ? buffer : "<failed>";
}

std::string native_of(const std::string& name) {
  char buffer[1024];
  return win_to_native_path(name.c_str(), buffer, sizeof buffer) ? buffer : "<failed>";
}

// The reverse of native_of(): a native path in, the drive-letter name out.
std::string windows_of(const std::string& native) {
  char buffer[1024];
  return win_from_native_path(native.c_str(), buffer, sizeof buffer) ? buffer : "<failed>";
}

std::string drive_root(char letter) {
  char buffer[1024];
  return win_drive_root(letter, buffer, sizeof buffer) ? buffer : "<unmapped>";
}

// The directory as the Win32 side reports it. Tests pair it with native_cwd() to show that both
// views move together.
std::string current_dir() {
  char buffer[1024];
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  return length > 0 && length < sizeof buffer ? buffer : "<failed>";
}

// Asks the system for the real working directory of the process, past the platform layer's own
// records.
std::string native_cwd() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "<failed>";
}

std::string computer_name() {
  char buffer[256];
  DWORD size = sizeof buffer;
  return GetComputerNameA(buffer, &size) ? buffer : "";
}

// The stream closes on return, so the text is in the file before the next call looks at it. An
// existing file is emptied first.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// Puts a variable's value back at the end of the test.
class ScopedVariable {
 public:
  // The value is copied because a later setenv() may overwrite or move what getenv() points at.
  // Only the pointer to the name is kept, so the name must outlive the object, as a literal does.
  explicit ScopedVariable(const char* name) : name_(name) {
    const char* value = getenv(name);
    had_ = value != nullptr;
    if (had_) value_ = value;
  }
  // A variable that was unset is removed again, not set to an empty string; `had_` keeps the two
  // cases apart.
  ~ScopedVariable() {
    if (had_) {
      setenv(name_, value_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would put the value back a second time, at the end of its own life.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string value_;
};

// A root with drive D: at <root>/d (holding "sub") through the drives file.
class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_.root() + "/d/sub");
    fs::create_directories(root_.drive_c() + "/work");
    // The part after the semicolon is the file system name reported for the drive. The file has to
    // be written before the reset, since the drive table is not read again until then.
    write_file(root_.root() + "/drives", "D=" + root_.root() + "/d;CDFS\n");
    win_platform_reset();
  }
  TempPlatformRoot root_;
};

}  // namespace

TEST(PlatformRoot, ComesFromTheEnvironmentAndIsMadeOnlyOnRequest) {
  TempPlatformRoot root;
  EXPECT_STREQ(win_platform_root(), root.root().c_str());

  // Declared after the root, so both variables are put back before the temporary root is
  // destroyed.
  const ScopedVariable home("HOME");
  const ScopedVariable data_home("XDG_DATA_HOME");
  // The explicit root has to be gone before the fallbacks can be seen: first XDG_DATA_HOME, then
  // HOME with .local/share below it.
  unsetenv("ZEL_PLATFORM_ROOT");
  setenv("XDG_DATA_HOME", (root.root() + "/xdg").c_str(), 1);
  win_platform_reset();
  EXPECT_EQ(std::string(win_platform_root()), root.root() + "/xdg/zel");
  EXPECT_FALSE(fs::exists(root.root() + "/xdg"));  // nothing made until asked
  EXPECT_EQ(drive_root('C'), root.root() + "/xdg/zel/drive_c");  // mapped though missing
  // Making the root also makes its missing parent, here the xdg directory.
  EXPECT_EQ(win_platform_root_make(), 1);
  EXPECT_TRUE(fs::is_directory(root.root() + "/xdg/zel"));

  unsetenv("XDG_DATA_HOME");
  setenv("HOME", (root.root() + "/home").c_str(), 1);
  win_platform_reset();
  EXPECT_EQ(std::string(win_platform_root()), root.root() + "/home/.local/share/zel");
}

// A directory at `path` made by another user: as root through setpriv (the
// user nobody), else an existing directory that another user owns. Empty
// with the reason in `why` when neither can be had.
std::string foreign_directory(const std::string& path, std::string* why) {
  if (geteuid() == 0) {
    const std::string parent = fs::path(path).parent_path();
    struct stat info;
    // The comma operator stores the reason first and then returns the empty string; the other
    // failing returns do the same.
    if (stat(parent.c_str(), &info) != 0) return *why = "no parent", "";
    chmod(parent.c_str(), 0777);  // only for the other user's mkdir
    const std::string command =
        "setpriv --reuid=65534 --regid=65534 --clear-groups mkdir -m 0755 '" + path + "' 2>/dev/null";
    const int status = system(command.c_str());
    // The mask drops the file type bits, so a mode of 040755 is put back as 0755. This comes
    // before the status is looked at, so the parent gets its mode back whether or not the command
    // worked.
    chmod(parent.c_str(), info.st_mode & 07777);
    if (status == 0) return path;
    // No setpriv: the owner given as root can do, to the same effect.
    if (mkdir(path.c_str(), 0755) == 0 && chown(path.c_str(), 65534, 65534) == 0) return path;
    return *why = "neither setpriv nor chown made a directory of another user", "";
  }
  struct stat info;
  // The owner is checked because "/" may belong to the current user, for example inside a user
  // namespace.
  if (stat("/", &info) == 0 && info.st_uid != geteuid()) return "/";
  return *why = "no directory of another user and no way to make one", "";
}

// A root, a registry store or a lock directory that another user owns or
// that others may write is refused with a line that names it.
TEST_F(Paths, RootsStoresAndLockDirectoriesOthersControlAreRefused) {
  const std::string base = root_.root();
  struct Case {
    const char* what;
    std::string root;          // the platform root to use
    std::string refused_path;  // named in the message
  };
  std::string why;
  // Made before the table because the last case depends on it. When it is empty that case is left
  // out and the others still run.
  const std::string foreign = foreign_directory(base + "/foreign", &why);
  std::vector<Case> cases = {
      {"group-writable root", base + "/group", base + "/group"},
      {"world-writable root", base + "/world", base + "/world"},
      {"sticky world-writable root", base + "/sticky", base + "/sticky"},
      {"world-writable store", base + "/store", base + "/store/registry.db"},
      {"group-writable lock directory", base + "/locks", base + "/locks/mutex"},
  };
  if (!foreign.empty()) cases.push_back({"root of another user", foreign, foreign});
  fs::create_directories(base + "/group");
  // chmod() sets the exact bits; a mode given at creation would be cut down by the umask.
  chmod((base + "/group").c_str(), 0775);
  fs::create_directories(base + "/world");
  // 0757 gives write access to others but not to the group, so this case does not lean on the
  // group check.
  chmod((base + "/world").c_str(), 0757);
  fs::create_directories(base + "/sticky");
  // The sticky bit stops users from removing each other's files but still lets anyone add some, so
  // it does not excuse the directory.
  chmod((base + "/sticky").c_str(), 01777);
  fs::create_directories(base + "/store");
  // The root itself is private here, so that only the file inside it can be the cause of a
  // refusal. The lock directory case is built the same way.
  chmod((base + "/store").c_str(), 0700);
  write_file(base + "/store/registry.db", "");
  chmod((base + "/store/registry.db").c_str(), 0666);
  fs::create_directories(base + "/locks/mutex");
  chmod((base + "/locks").c_str(), 0700);
  chmod((base + "/locks/mutex").c_str(), 0770);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The variable takes effect with the reset that follows, so the two belong together and in
    // this order.
    setenv("ZEL_PLATFORM_ROOT", c.root.c_str(), 1);
    win_platform_reset();
    // True when the root itself is refused; otherwise only one thing inside an accepted root is.
    const bool whole_root = c.refused_path == c.root;
    // Capturing starts before the first call that may complain, and goes on through the registry
    // and mutex calls, since the line may come from any of the three.
    testing::internal::CaptureStderr();
    if (whole_root) {
      EXPECT_EQ(win_platform_root_make(), 0);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    } else {
      EXPECT_EQ(win_platform_root_make(), 1);
    }
    // A refused root takes both the store and the locks with it. A refused registry.db leaves
    // mutexes working, and a refused mutex directory leaves the registry working.
    const bool store_refused = whole_root || c.refused_path.ends_with("registry.db");
    const bool locks_refused = whole_root || c.refused_path.ends_with("mutex");
    HKEY key = nullptr;
    const LONG created = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zel", 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                         nullptr);
    // Comparing two truth values checks both directions: the refused store must fail and the
    // unaffected one must open.
    EXPECT_EQ(created != ERROR_SUCCESS, store_refused) << created;
    if (created == ERROR_SUCCESS) RegCloseKey(key);
    HANDLE mutex = CreateMutexA(nullptr, 0, "zel_refusal_test");
    EXPECT_EQ(mutex == nullptr, locks_refused);
    if (mutex != nullptr) CloseHandle(mutex);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Refusing the "), std::string::npos) << said;
    // The text after the path ties the message to this exact path, not to a longer one that begins
    // with it.
    EXPECT_NE(said.find(c.refused_path + ": it is "), std::string::npos) << said;
  }
  // Back to the fixture's own root, so nothing later runs on a refused one.
  setenv("ZEL_PLATFORM_ROOT", base.c_str(), 1);
  win_platform_reset();
  // Skipped only at the end, so the cases that need no other user have been checked by then.
  if (foreign.empty()) GTEST_SKIP() << why;
}

TEST_F(Paths, DrivesComeFromTheTableFileAndVariables) {
  // The lines cover a comment, a lower-case letter, a root whose trailing slash is dropped, a
  // drive without a file system name, which reads as NTFS, and an entry for Z:, which is ignored.
  write_file(root_.root() + "/drives",
             "# comment\nd=" + root_.root() + "/d;CDFS\nE=" + root_.root() + "/e/\nZ=/nowhere\n");
  win_platform_reset();
  struct Case {
    char letter;
    std::string root;
    const char* fs_name;  // NULL: unmapped
  };
  const Case cases[] = {
      {'C', root_.drive_c(), "NTFS"},
      {'c', root_.drive_c(), "NTFS"},
      {'Z', "/", "NTFS"},  // never from the file
      {'D', root_.root() + "/d", "CDFS"},
      {'E', root_.root() + "/e", "NTFS"},
      {'Q', "<unmapped>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(drive_root(c.letter), c.root);
    if (c.fs_name == nullptr) {
      EXPECT_EQ(win_drive_fs_name(c.letter), nullptr);
    } else {
      EXPECT_STREQ(win_drive_fs_name(c.letter), c.fs_name);
    }
  }
  // A root that does not fit is a failure, not a shortened path.
  char small[4];
  EXPECT_EQ(win_drive_root('C', small, sizeof small), 0);

  // The variable wins over the file, and only after the table is read again.
  ASSERT_EQ(SetEnvironmentVariableA("ZEL_DRIVE_D", (root_.root() + "/other").c_str()), 1);
  // The table still holds the root from the file, because nothing has been read again yet.
  EXPECT_EQ(drive_root('D'), root_.root() + "/d");
  win_platform_reset();
  EXPECT_EQ(drive_root('D'), root_.root() + "/other");
  // The variable names only a root, so the CDFS given in the file does not carry over and the
  // default applies.
  EXPECT_STREQ(win_drive_fs_name('D'), "NTFS");
}

TEST_F(Paths, NativeNamesFallBackToAnyCase) {
  const std::string c = root_.drive_c();
  fs::create_directories(c + "/Docs");
  write_file(c + "/Docs/ReadMe.TXT", "x");
  // Two names that differ only in case. "abc" is matched exactly, while "Abc" fits neither and
  // takes "ABC", since upper-case letters come before lower-case ones in byte order.
  fs::create_directories(c + "/abc");
  fs::create_directories(c + "/ABC");
  struct Case {
    const char* name;
    std::string native;
  };
  const Case cases[] = {
      {"C:\\Docs\\ReadMe.TXT", c + "/Docs/ReadMe.TXT"},
      {"C:\\docs\\readme.txt", c + "/Docs/ReadMe.TXT"},  // file and directory
      {"c:/DOCS/new.txt", c + "/Docs/new.txt"},          // a missing last part as written
      {"C:\\nodir\\Docs\\x", c + "/nodir/Docs/x"},       // nothing below a missing part
      {"C:\\abc", c + "/abc"},                           // the exact name first
      {"C:\\Abc", c + "/ABC"},                           // else the first in byte order
      {"C:\\", c},
      {"C:\\work\\", c + "/work/"},
      {"Z:\\usr\\bin", "/usr/bin"},
      {"/usr/bin", "/usr/bin"},
      {"Z:\\", "/"},
      {"D:\\sub\\f", root_.root() + "/d/sub/f"},
      {"Q:\\x", "<failed>"},  // unmapped
      {"\\\\otherhost.invalid\\c$\\x", "<failed>"},
  };
  // Each part is matched in turn: for C:\docs\readme.txt, "docs" finds Docs, and "readme.txt" is
  // then looked for inside it. Once a part is missing, the rest is appended as written.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(native_of(k.name), k.native);
  }
  const std::string me = computer_name();
  ASSERT_FALSE(me.empty());
  // A share name of this computer made of a drive letter and "$" leads to that drive, with the
  // same fallback to any case. Another share or another host has no native path.
  EXPECT_EQ(native_of("\\\\" + me + "\\c$\\Docs\\readme.txt"), c + "/Docs/ReadMe.TXT");
  EXPECT_EQ(native_of("\\\\" + me + "\\share\\x"), "<failed>");

  char small[8];
  EXPECT_EQ(win_to_native_path("C:\\Docs", small, sizeof small), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(Paths, NativePathsReadUnderTheLongestDriveRoot) {
  const std::string c = root_.drive_c();
  // E: lies inside the root of C:, so both roots match a path below it. The directory is not
  // created, which shows that the translation goes by the text of the path.
  ASSERT_EQ(SetEnvironmentVariableA("ZEL_DRIVE_E", (c + "/cd").c_str()), 1);
  win_platform_reset();
  struct Case {
    std::string native;
    const char* windows;
  };
  const Case cases[] = {
      {"/", "Z:\\"},
      {"/usr/bin", "Z:\\usr\\bin"},
      {"/usr/bin/", "Z:\\usr\\bin\\"},
      {"//usr/./lib/../bin", "Z:\\usr\\bin"},
      {c, "C:\\"},
      {c + "/", "C:\\"},
      {c + "/a/b", "C:\\a\\b"},
      {c + "/cd", "E:\\"},  // a drive inside another: the longer root
      {c + "/cd/x", "E:\\x"},
      {c + "/cdx", "C:\\cdx"},  // roots match whole components only
      {root_.root() + "/d/sub", "D:\\sub"},
      {"relative/path", "<failed>"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.native);
    EXPECT_EQ(windows_of(k.native), k.windows);
  }
  // The text "drive_c2" begins with the root of C: but is a different component, so the path falls
  // to the drive that holds the platform root. The expected name is computed because the root's
  // location varies.
  EXPECT_EQ(windows_of(c + "2/x"), windows_of(root_.root()) + "\\drive_c2\\x");
}

TEST_F(Paths, EachDriveKeepsItsCurrentDirectory) {
  // Drives are numbered from A: as 1, so C: is 3 and D: is 4.
  EXPECT_EQ(win_getdrive(), 3);
  EXPECT_EQ(current_dir(), "C:\\");

  ASSERT_EQ(SetCurrentDirectoryA("C:\\work"), 1);
  EXPECT_EQ(current_dir(), "C:\\work");
  EXPECT_EQ(native_cwd(), root_.drive_c() + "/work");

  ASSERT_EQ(SetCurrentDirectoryA("D:\\sub"), 1);  // changes the drive too
  EXPECT_EQ(win_getdrive(), 4);
  EXPECT_EQ(current_dir(), "D:\\sub");
  EXPECT_EQ(native_cwd(), root_.root() + "/d/sub");
  // A name with a drive but no leading backslash is completed from that drive's own directory,
  // even while another drive is current.
  EXPECT_EQ(full_name("C:x"), "C:\\work\\x");  // C: kept its directory

  // Changing the drive by number goes back to the directory the drive remembers, and the native
  // directory follows.
  ASSERT_EQ(win_chdrive(3), 0);
  EXPECT_EQ(current_dir(), "C:\\work");
  EXPECT_EQ(native_cwd(), root_.drive_c() + "/work");
  EXPECT_EQ(full_name("D:y"), "D:\\sub\\y");

  ASSERT_EQ(SetCurrentDirectoryA(".."), 1);
  EXPECT_EQ(current_dir(), "C:\\");
  ASSERT_EQ(SetCurrentDirectoryA("WORK"), 1);  // found regardless of case, kept as given
  EXPECT_EQ(current_dir(), "C:\\WORK");
  // The Win32 side keeps the spelling it was given, while the native side shows the name really on
  // disk.
  EXPECT_EQ(native_cwd(), root_.drive_c() + "/work");
}

TEST_F(Paths, FailedChangesLeaveTheDirectoryAlone) {
  ASSERT_EQ(SetCurrentDirectoryA("C:\\work"), 1);
  write_file(root_.drive_c() + "/file.txt", "x");
  struct Case {
    const char* name;
    DWORD error;
  };
  const Case cases[] = {
      {"C:\\missing", ERROR_PATH_NOT_FOUND},
      {"C:\\file.txt", ERROR_PATH_NOT_FOUND},  // not a directory
      {"Q:\\", ERROR_PATH_NOT_FOUND},          // unmapped drive
      {"\\\\otherhost.invalid\\c$\\", ERROR_PATH_NOT_FOUND},
      {"", ERROR_INVALID_NAME},
      {nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "NULL");
    // Cleared each time so that an error left by the case before can't pass for this one's.
    SetLastError(0);
    EXPECT_EQ(SetCurrentDirectoryA(c.name), 0);
    EXPECT_EQ(GetLastError(), c.error);
    // Both views are checked, since a change that fails halfway could move one without the other.
    EXPECT_EQ(current_dir(), "C:\\work");
    EXPECT_EQ(native_cwd(), root_.drive_c() + "/work");
  }
  EXPECT_EQ(win_chdrive(17), -1);  // Q: is not mapped
  // Valid numbers run from 1 to 26; 0 and 27 are the first ones outside on either side.
  EXPECT_EQ(win_chdrive(0), -1);
  EXPECT_EQ(win_chdrive(27), -1);
  EXPECT_EQ(win_getdrive(), 3);

  // A drive whose directory went away is entered at its root.
  fs::create_directories(root_.root() + "/d/gone");
  ASSERT_EQ(SetCurrentDirectoryA("D:\\gone"), 1);
  // C: is entered before the removal, so D: merely remembers the directory when it disappears.
  ASSERT_EQ(SetCurrentDirectoryA("C:\\work"), 1);
  fs::remove(root_.root() + "/d/gone");
  ASSERT_EQ(win_chdrive(4), 0);
  EXPECT_EQ(current_dir(), "D:\\");
}

TEST(CurrentDrive, StartsFromTheWorkingDirectory) {
  TempPlatformRoot root;
  fs::create_directories(root.drive_c() + "/a/b");
  ASSERT_EQ(chdir((root.drive_c() + "/a/b").c_str()), 0);
  // The reset makes the layer take its drive and directory from the working directory again, so
  // chdir() has to come first.
  win_platform_reset();
  EXPECT_EQ(win_getdrive(), 3);
  EXPECT_EQ(current_dir(), "C:\\a\\b");

  ASSERT_EQ(chdir(root.root().c_str()), 0);  // outside every drive but Z:
  win_platform_reset();
  // Number 26 is Z:, whose root is "/", so any absolute native path has at least this drive.
  EXPECT_EQ(win_getdrive(), 26);
  EXPECT_EQ(current_dir(), windows_of(root.root()));
  EXPECT_EQ(current_dir().substr(0, 3), "Z:\\");
}

// The starting directory is C:'s current one even when the first thing the
// process does is to change to another drive.
TEST(CurrentDrive, FirstChangeKeepsTheStartingDirectory) {
  TempPlatformRoot root;
  fs::create_directories(root.drive_c() + "/start");
  fs::create_directories(root.root() + "/d/sub");
  ASSERT_EQ(setenv("ZEL_DRIVE_D", (root.root() + "/d").c_str(), 1), 0);
  ASSERT_EQ(chdir((root.drive_c() + "/start").c_str()), 0);
  win_platform_reset();
  // This has to be the first call after the reset. Asking for the drive or directory beforehand
  // could record the starting directory and hide what is tested here.
  ASSERT_EQ(SetCurrentDirectoryA("D:\\sub"), 1);
  EXPECT_EQ(current_dir(), "D:\\sub");
  // C: was never entered by name, yet it must hold the start directory rather than its root.
  EXPECT_EQ(full_name("C:x"), "C:\\start\\x");
  ASSERT_EQ(win_chdrive(3), 0);
  EXPECT_EQ(current_dir(), "C:\\start");
  EXPECT_EQ(native_cwd(), root.drive_c() + "/start");
}

TEST_F(Paths, FullNamesFollowWin32Rules) {
  // Visiting D: and then C: gives both a remembered directory, with C: current. E: is left
  // unvisited for the case that falls back to the root.
  ASSERT_EQ(SetCurrentDirectoryA("D:\\sub"), 1);
  ASSERT_EQ(SetCurrentDirectoryA("C:\\work"), 1);
  struct Case {
    const char* name;
    const char* full;
    const char* file_part;  // NULL when the name ends with a separator
  };
  const Case cases[] = {
      {"file", "C:\\work\\file", "file"},
      {".", "C:\\work", "work"},
      {"..\\x", "C:\\x", "x"},
      {"..\\..\\..\\x", "C:\\x", "x"},  // never above the root
      {"\\top\\y", "C:\\top\\y", "y"},  // rooted on the current drive
      {"C:", "C:\\work", "work"},
      {"C:sub\\f.txt", "C:\\work\\sub\\f.txt", "f.txt"},
      {"D:rel", "D:\\sub\\rel", "rel"},
      {"E:rel", "E:\\rel", "rel"},  // a drive never visited: its root
      {"c:\\A\\.\\B\\..\\C", "c:\\A\\C", "C"},
      {"C:/a/b/", "C:\\a\\b\\", nullptr},
      {"C:\\a\\\\b", "C:\\a\\b", "b"},
      {"C:\\", "C:\\", nullptr},
      {"C:\\..", "C:\\", nullptr},
      {"/usr/bin", "Z:\\usr\\bin", "bin"},  // a native absolute path
      {"\\\\host\\share\\a\\..\\..\\b", "\\\\host\\share\\b", "b"},
      {"//host/share/dir/", "\\\\host\\share\\dir\\", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[256];
    // Starts as a valid pointer, so a null afterwards must have been stored by the call.
    char* file_part = buffer;
    const DWORD length = GetFullPathNameA(c.name, sizeof buffer, buffer, &file_part);
    EXPECT_STREQ(buffer, c.full);
    // The length leaves out the terminator: "C:\x" gives 4.
    EXPECT_EQ(length, strlen(c.full));
    if (c.file_part == nullptr) {
      EXPECT_EQ(file_part, nullptr);
    } else {
      ASSERT_NE(file_part, nullptr);
      EXPECT_STREQ(file_part, c.file_part);
    }
  }
}

TEST_F(Paths, FullNameSizesAreWin32Sizes) {
  ASSERT_EQ(SetCurrentDirectoryA("C:\\work"), 1);
  const char* expected = "C:\\work\\name";  // 12 characters
  struct Case {
    DWORD size;
    DWORD result;
    const char* buffer;  // afterwards; "#" when untouched
  };
  // Size 13 holds the 12 characters and the terminator, and the result is 12. Size 12 is one
  // short, so the result is 13, the size needed, and the buffer is not touched.
  const Case cases[] = {{64, 12, expected}, {13, 12, expected}, {12, 13, "#"}, {0, 13, "#"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[64] = "#";
    EXPECT_EQ(GetFullPathNameA("name", c.size, buffer, nullptr), c.result);
    EXPECT_STREQ(buffer, c.buffer);
  }
  char buffer[64] = "#";
  EXPECT_EQ(GetCurrentDirectoryA(7, buffer), 8u);  // "C:\work" needs 8 with the terminator
  EXPECT_STREQ(buffer, "#");
  // Size 0 with no buffer is the way to ask how much room is needed.
  EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), 8u);
  EXPECT_EQ(GetCurrentDirectoryA(8, buffer), 7u);
  EXPECT_STREQ(buffer, "C:\\work");
  // Zero means failure, unlike a size needed, which is never zero, and the last error tells an
  // empty name from a null one.
  EXPECT_EQ(GetFullPathNameA("", 64, nullptr, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_EQ(GetFullPathNameA(nullptr, 64, nullptr, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Paths, AttributesTellKindAndWriteAccess) {
  const std::string c = root_.drive_c();
  write_file(c + "/work/plain.txt", "x");
  write_file(c + "/work/locked.txt", "x");
  write_file(c + "/work/.hidden", "x");
  std::filesystem::create_directories(c + "/work/.cache");
  // Mode 0444 has no write bit for anyone, which is what the read-only attribute is expected to
  // reflect.
  ASSERT_EQ(chmod((c + "/work/locked.txt").c_str(), 0444), 0);
  struct Case {
    const char* name;
    DWORD attributes;
    DWORD error;  // for INVALID_FILE_ATTRIBUTES
  };
  // A leading dot means hidden, but "." itself does not count. A missing last part gives file not
  // found; a missing directory, an unmapped drive or a plain file followed by a backslash gives
  // path not found.
  const Case cases[] = {
      {"C:\\work", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"C:\\WORK\\", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"C:\\work\\plain.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"c:\\Work\\Plain.TXT", FILE_ATTRIBUTE_ARCHIVE, 0},
      {"C:\\work\\locked.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0},
      {"C:\\work\\.hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 0},
      {"C:\\work\\.cache\\", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, 0},
      {"C:\\work\\.", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"C:\\work\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {"C:\\nodir\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"C:\\work\\plain.txt\\", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
      {"Q:\\x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA(k.name), k.attributes);
    if (k.attributes == INVALID_FILE_ATTRIBUTES) {
      EXPECT_EQ(GetLastError(), k.error);
    }
  }
}

TEST_F(Paths, TemporaryFilesAreNewAndPrivate) {
  const std::string c = root_.drive_c();
  std::set<std::string> names;
  constexpr int kFiles = 200;
  for (int i = 0; i < kFiles; i++) {
    char out[256];
    ASSERT_EQ(win_create_temp_file("C:\\work", "zt", ".tmp", out, sizeof out), 1);
    const std::string name = out;
    // Searching backwards from position 0 can match only there, so this tests that the name starts
    // with the directory and prefix.
    ASSERT_EQ(name.rfind("C:\\work\\zt", 0), 0u) << name;
    // Six generated characters stand between prefix and suffix: 10 + 6 + 4 makes 20 here.
    ASSERT_EQ(name.size(), strlen("C:\\work\\zt") + 6 + strlen(".tmp")) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    const std::string native = native_of(name);
    struct stat info;
    ASSERT_EQ(stat(native.c_str(), &info), 0) << native;
    // Only the owner may read or write the file, and it is empty from the start.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    if (i == 0) write_file(native, "kept");  // a later name must not reuse this one
    names.insert(name);
  }
  // The set drops duplicates, so the count reaches 200 only if every name differs.
  EXPECT_EQ(names.size(), static_cast<size_t>(kFiles));
  size_t on_disk = 0;
  for (const auto& entry : fs::directory_iterator(c + "/work")) {
    (void)entry;
    on_disk++;
  }
  // Counting the directory itself shows that each name has its own file and that nothing extra was
  // left behind.
  EXPECT_EQ(on_disk, static_cast<size_t>(kFiles));
  size_t kept = 0;
  for (const std::string& name : names) {
    std::ifstream in(native_of(name));
    std::string text;
    std::getline(in, text);
    if (text == "kept") kept++;
  }
  // Just the first file was written to. A count of 0 would mean that a later call had emptied or
  // replaced it.
  EXPECT_EQ(kept, 1u);
}

// A name that already exists is passed over for fresh characters, and the
// file under it is left as it was.
TEST_F(Paths, TemporaryFilesPassOverTakenNames) {
  fs::create_directories(root_.drive_c() + "/work");
  write_file(root_.drive_c() + "/work/zttaken1.tmp", "someone else's");
  // Queued characters are used for the next names in order: "taken1" runs into the file above, and
  // "fresh1" serves the second try.
  win_queue_temp_name_chars("taken1");
  win_queue_temp_name_chars("fresh1");
  char out[256];
  ASSERT_EQ(win_create_temp_file("C:\\work", "zt", ".tmp", out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\work\\ztfresh1.tmp");
  std::ifstream in(root_.drive_c() + "/work/zttaken1.tmp");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "someone else's");
}

TEST_F(Paths, TemporaryFilesRefuseWhatTheyCannotMake) {
  char out[256];
  EXPECT_EQ(win_create_temp_file("C:\\missing", "zt", ".tmp", out, sizeof out), 0);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(win_create_temp_file("Q:\\", "zt", ".tmp", out, sizeof out), 0);
  // The full name would take 8 + 12 characters and a terminator, 21 bytes against 16.
  char small[16];  // "C:\work\" and 12 characters do not fit with the terminator
  EXPECT_EQ(win_create_temp_file("C:\\work", "zt", ".tmp", small, sizeof small), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A creation failing (a full disk): so does the temporary file and the
  // replacement file made through it.
  win_fault_set(WinFaultKind::create, 1);
  EXPECT_EQ(win_create_temp_file("C:\\work", "zt", ".tmp", out, sizeof out), 0);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  // Armed again so that the replacement file meets a failure of its own.
  win_fault_set(WinFaultKind::create, 1);
  EXPECT_EQ(win_create_replacement_file("C:\\work\\target.txt", out, sizeof out), 0);
  // Cleared before the test ends, so that a fault left over can't hit a later creation.
  win_fault_reset();
  EXPECT_TRUE(fs::is_empty(root_.drive_c() + "/work"));  // nothing made
}

TEST_F(Paths, TemporaryDirectoryComesFromTmpTempOrTheRoot) {
  // The expected path ends with a backslash, as in every case below, so a file name can be
  // appended directly.
  const std::string in_root = windows_of(root_.root() + "/tmp") + "\\";
  fs::create_directories(root_.drive_c() + "/t1");
  fs::create_directories(root_.drive_c() + "/t2");
  struct Case {
    const char* tmp;
    const char* temp;
    std::string path;
  };
  const Case cases[] = {
      {nullptr, nullptr, in_root},
      {"C:\\t1", "C:\\t2", "C:\\t1\\"},
      {nullptr, "C:\\t2\\", "C:\\t2\\"},
      {"/usr/tmp", nullptr, "Z:\\usr\\tmp\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A null value removes the variable, so each case starts without what the one before had set.
    // TMP is preferred when both are set.
    SetEnvironmentVariableA("TMP", c.tmp);
    SetEnvironmentVariableA("TEMP", c.temp);
    char buffer[512] = "#";
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    EXPECT_EQ(std::string(buffer), c.path);
    EXPECT_EQ(length, c.path.size());
    // A size equal to the length leaves no room for the terminator: "C:\t1\" has 6 characters, so
    // size 6 must answer 7.
    EXPECT_EQ(GetTempPathA(static_cast<DWORD>(c.path.size()), buffer), c.path.size() + 1);
  }
  EXPECT_TRUE(fs::is_directory(root_.root() + "/tmp"));  // made when it was named

  SetEnvironmentVariableA("TMP", "C:\\t2");
  SetEnvironmentVariableA("TEMP", nullptr);
  char out[256];
  // A null directory stands for the temporary directory, now C:\t2. With prefix and suffix empty,
  // the file name is the six generated characters alone.
  ASSERT_EQ(win_create_temp_file(nullptr, "", "", out, sizeof out), 1);
  EXPECT_EQ(std::string(out).rfind("C:\\t2\\", 0), 0u) << out;
  EXPECT_EQ(strlen(out), strlen("C:\\t2\\") + 6);
  EXPECT_TRUE(fs::exists(native_of(out)));
}
