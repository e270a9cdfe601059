// Tests of the name rules every file call shares: trailing dots and blanks,
// reserved device names, characters no name may hold, the limits of
// GetFullPathNameA and the current directory that cannot be removed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/tests/temp_root.h"

namespace {

// Passes awkward names to the file calls and checks both the answer and what reaches the disk. The
// fixture offers two views of drive C: write_file and full go through the Win32 calls, while
// native and exists look at the host directory behind the drive, where a name shows up exactly as
// it was stored. Relative names depend on the current directory, so tests that use them set it
// first.
class Win32Names : public ::testing::Test {
 protected:
  std::string native(const std::string& file) const { return root_.drive_c() + "/" + file; }
  bool exists(const std::string& file) const { return std::filesystem::exists(native(file)); }
  // Answers false when the open or the write fails, and closes the handle in both outcomes of the
  // write. The terminating zero is not written.
  static bool write_file(const char* name, const char* text) {
    HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    const BOOL ok = WriteFile(file, text, static_cast<DWORD>(strlen(text)), &done, nullptr);
    CloseHandle(file);
    return ok != 0;
  }
  static std::string full(const char* name) {
    char buffer[MAX_PATH + 8] = "";
    // "<failed>" cannot be mistaken for a path, because '<' and '>' may not occur in a name.
    return GetFullPathNameA(name, sizeof buffer, buffer, nullptr) != 0 ? buffer : "<failed>";
  }

  TempPlatformRoot root_;
};

}  // namespace

TEST_F(Win32Names, TrailingDotsAndBlanksAreDropped) {
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  struct Case {
    const char* name;
    const char* full;
  } const cases[] = {
      {"foo.", "C:\\foo"},         {"foo...", "C:\\foo"},      {"ex.txt ", "C:\\ex.txt"},
      {"ex.txt. .", "C:\\ex.txt"}, {"dir. \\a.", "C:\\dir\\a"}, {".", "C:\\"},
      {"a\\..", "C:\\"},           {"a\\.\\b", "C:\\a\\b"},
  };
  // Stripping works on each part of the path, not just the last: "dir. \a." becomes "dir\a". The
  // parts "." and ".." keep their meaning instead of being stripped to nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(full(c.name), c.full);
  }
  // Every call reaches the file under its name without the dots and blanks.
  ASSERT_TRUE(write_file("ex.txt ", "x"));
  EXPECT_TRUE(exists("ex.txt"));
  // The host file system would keep "ex.txt " as a file of its own, so this proves that the blank
  // went before the file was made.
  EXPECT_FALSE(exists("ex.txt "));
  EXPECT_NE(GetFileAttributesA("ex.txt."), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(CopyFileA("ex.txt..", "copy. ", 0));
  EXPECT_TRUE(exists("copy"));
  ASSERT_TRUE(MoveFileA("copy .", "moved."));
  EXPECT_TRUE(exists("moved"));
  EXPECT_TRUE(DeleteFileA("moved "));
  EXPECT_FALSE(exists("moved"));
  ASSERT_TRUE(CreateDirectoryA("newdir.", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(native("newdir")));
  // base + "." + an empty type is the base file.
  const std::string base = "ex.txt";
  // The joined name is "ex.txt.", which must lead to the "ex.txt" written above.
  EXPECT_NE(GetFileAttributesA((base + "." + "").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32Names, DeviceNamesAreDevicesNeverFiles) {
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  struct Case {
    const char* name;
    const char* full;
    bool opens;
  } const cases[] = {
      {"NUL", "\\\\.\\NUL", true},         {"nul", "\\\\.\\NUL", true},
      {"nul.txt", "\\\\.\\NUL", true},     {"sub\\Nul.log", "\\\\.\\NUL", true},
      {"C:\\x\\NUL ", "\\\\.\\NUL", true}, {"con", "\\\\.\\CON", true},
      {"PRN", "\\\\.\\PRN", false},        {"aux.dat", "\\\\.\\AUX", false},
      {"com1", "\\\\.\\COM1", false},      {"LPT9.txt", "\\\\.\\LPT9", false},
  };
  // The directory, the extension and the trailing blank all fall away: "sub\Nul.log" is the device
  // although no directory "sub" exists. Devices marked false are still recognised in full paths,
  // but opening them reports a missing file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(full(c.name), c.full);
    HANDLE file = CreateFileA(c.name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
  }
  // NUL: writes succeed, reads end at once; nothing appears on the disk.
  HANDLE nul = CreateFileA("nul", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  // Starting from 99 shows that the write stores its count; the 3 it leaves then shows that the
  // read stores its 0.
  DWORD done = 99;
  EXPECT_TRUE(WriteFile(nul, "abc", 3, &done, nullptr));
  EXPECT_EQ(done, 3u);
  char buffer[4];
  EXPECT_TRUE(ReadFile(nul, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(done, 0u);
  CloseHandle(nul);
  for (const char* name : {"COM1", "lpt1.txt", "aux"}) {
    EXPECT_EQ(CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  }
  EXPECT_FALSE(CreateDirectoryA("con", nullptr));
  // One look at the whole drive covers every call above: none of the device names has left a file
  // or directory.
  EXPECT_TRUE(std::filesystem::is_empty(root_.drive_c()));
  // Names that only begin like a device are files.
  for (const char* name : {"nuls", "com0", "com10", "console"}) {
    // "com0" and "com10" differ from "com1" only in their digits, while "nuls" and "console" run
    // on without the dot that would start an extension.
    EXPECT_EQ(win_device_of(name), WinDevice::none) << name;
  }
}

TEST_F(Win32Names, InvalidCharactersFailWithInvalidName) {
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  ASSERT_TRUE(write_file("real.txt", "x"));
  ASSERT_TRUE(CreateDirectoryA("realdir", nullptr));
  // The last entry has its bad character in a directory part, and must give the same error as one
  // in the file name.
  const char* const names[] = {"a*b", "a?b", "a<b", "a>b", "a|b", "a\"b", "dir*\\x"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // Clears the code left by the previous name, so the first check below sees one set by this
    // CreateFileA.
    SetLastError(0);
    EXPECT_EQ(CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(CreateDirectoryA(name, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // The source exists, so only the target name can be the cause of the failure. The move must
    // leave "real.txt" in place, because the copy and the following rounds need it.
    EXPECT_FALSE(MoveFileA("real.txt", name));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(CopyFileA("real.txt", name, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(DeleteFileA(name));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
  // A file name that ends in a separator.
  EXPECT_EQ(CreateFileA("new.txt\\", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_FALSE(DeleteFileA("real.txt\\"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_TRUE(exists("real.txt"));
  EXPECT_FALSE(exists("new.txt"));
  EXPECT_NE(GetFileAttributesA("realdir\\"), INVALID_FILE_ATTRIBUTES);  // a directory may end in one
  // Wildcards stay wildcards in a search.
  WIN32_FIND_DATAA data;
  // Here '*' stands for "al" and '?' for "x", which finds "real.txt"; "realdir" has no ".t?t" part
  // and does not match.
  HANDLE search = FindFirstFileA("re*.t?t", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "real.txt");
  FindClose(search);
}

TEST_F(Win32Names, FullPathLimitsAndForms) {
  ASSERT_TRUE(CreateDirectoryA("C:\\work", nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\work"));
  const std::string long_name(300, 'a');
  // MAX_PATH is 260 and counts the terminator, and "C:\work\" takes 8 characters. That leaves 251
  // for the name and makes a path of 259; one_more brings it to 260 and must fail.
  const std::string fits(MAX_PATH - 1 - strlen("C:\\work\\"), 'b');
  const std::string one_more = fits + "b";
  struct Case {
    std::string name;
    std::string full;  // empty: fails with `error`
    DWORD error;
  } const cases[] = {
      {"C:", "C:\\work", 0},
      {"foo.", "C:\\work\\foo", 0},
      {"\\\\server\\share\\..", "\\\\server\\share", 0},
      {"\\\\server\\share\\a\\..\\..\\b", "\\\\server\\share\\b", 0},
      {"", "", ERROR_INVALID_NAME},
      {long_name, "", ERROR_FILENAME_EXCED_RANGE},
      {fits, "C:\\work\\" + fits, 0},
      {one_more, "", ERROR_FILENAME_EXCED_RANGE},
  };
  // "C:" alone means the current directory of that drive, not its root. In the server paths the
  // share acts as the root, so ".." cannot climb above "\\server\share".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    // Larger than any path in the table, so a failure comes from the path limit and not from lack
    // of room.
    char buffer[1024] = "";
    SetLastError(0);
    const DWORD length = GetFullPathNameA(c.name.c_str(), sizeof buffer, buffer, nullptr);
    if (c.full.empty()) {
      EXPECT_EQ(length, 0u);
      EXPECT_EQ(GetLastError(), c.error);
    } else {
      EXPECT_EQ(std::string(buffer), c.full);
      EXPECT_EQ(length, c.full.size());
    }
  }
}

TEST_F(Win32Names, CurrentDirectoryCannotBeRemoved) {
  ASSERT_TRUE(CreateDirectoryA("C:\\busy", nullptr));
  ASSERT_TRUE(CreateDirectoryA("C:\\idle", nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\busy"));
  // The same directory as an absolute path, as a relative one, and in other letter case with a
  // separator at the end.
  for (const char* name : {"C:\\busy", ".", "C:\\BUSY\\"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(RemoveDirectoryA(name));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  EXPECT_TRUE(std::filesystem::is_directory(native("busy")));
  EXPECT_TRUE(RemoveDirectoryA("C:\\idle"));
  // The current directory of a drive that is not the current drive.
  ASSERT_TRUE(CreateDirectoryA("Z:\\tmp\\", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(SetCurrentDirectoryA("Z:\\tmp"));
  // Drive C: keeps its own current directory while Z: is the current drive, so "busy" is still in
  // use.
  EXPECT_FALSE(RemoveDirectoryA("C:\\busy"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // Moving the current directory of C: itself is what releases "busy".
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  EXPECT_TRUE(RemoveDirectoryA("C:\\busy"));
}
