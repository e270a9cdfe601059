// File mappings, views, page protection and the file handles they are made
// from.
#include "platform/mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/handles.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace {

// Sizes and offsets in these tests are multiples of this value, so they hold on systems with other
// page sizes and stay aligned for views.
const size_t kPage = win_page_size();

// A file that cannot be opened reads as an empty string, so a caller that must tell a missing file
// from an empty one needs a separate check.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the text has reached the file
// before a test opens or maps it. Existing content is replaced.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class MappingTest : public ::testing::Test {
 protected:
  // The share mode is 0, yet OpensNeverCutAMappedFile expects another open of the same file to
  // succeed while the first handle is held. The tests therefore count on no sharing refusal.
  HANDLE open(const char* name, DWORD access, DWORD disposition) {
    return CreateFileA(name, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // OPEN_ALWAYS creates a missing file, so tests that use this start with an empty file and let
  // the mapping give it its size.
  HANDLE open_rw(const char* name) {
    return open(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  }
  // The host path lets a test prepare and check a file with plain library calls, independent of
  // the handle calls under test.
  std::string native(const char* file) const { return root_.drive_c() + "/" + file; }

  // gtest builds a new fixture object for each test, so each test gets a root constructed for it
  // alone.
  TempPlatformRoot root_;
};

TEST_F(MappingTest, SharedViewWritesReachTheFileAndGrowIt) {
  HANDLE file = open_rw("C:\\map.dat");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The file is still empty here, so asking for two pages must grow it at once, before a view
  // exists. SEC_COMMIT beside the protection must not be taken for an unknown protection.
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE | SEC_COMMIT, 0,
                                      static_cast<DWORD>(2 * kPage), nullptr);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(std::filesystem::file_size(native("map.dat")), 2 * kPage);
  // The mapping keeps the file: the file handle may go first.
  EXPECT_EQ(CloseHandle(file), 1);
  // A byte count of 0 maps everything from the offset to the end of the mapping, here both pages.
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // The write goes to the second page, which exists only because the mapping grew the file. The
  // flush accepts an address inside the view, while the unmap gets its base.
  memcpy(view + kPage, "mapped", 6);
  EXPECT_EQ(FlushViewOfFile(view + kPage, 6), 1);
  EXPECT_EQ(UnmapViewOfFile(view), 1);
  EXPECT_EQ(CloseHandle(mapping), 1);
  EXPECT_EQ(read_file(native("map.dat")).substr(kPage, 6), "mapped");
}

TEST_F(MappingTest, CopyOnWriteViewKeepsItsWritesPrivate) {
  write_file(native("cow.dat"), std::string(kPage, 'a'));
  // Read access is enough for PAGE_WRITECOPY, because writes to such a view never reach the file.
  HANDLE file = open("C:\\cow.dat", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  auto* copy = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 0));
  auto* plain = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(plain, nullptr);
  // Both views come from the same mapping, so the unchanged 'a' in plain shows that this write
  // went to a private page. The file is read at the end for the same reason.
  copy[0] = 'b';
  EXPECT_EQ(plain[0], 'a');
  EXPECT_EQ(UnmapViewOfFile(copy), 1);
  EXPECT_EQ(UnmapViewOfFile(plain), 1);
  EXPECT_EQ(CloseHandle(mapping), 1);
  EXPECT_EQ(CloseHandle(file), 1);
  EXPECT_EQ(read_file(native("cow.dat")), std::string(kPage, 'a'));
}

TEST_F(MappingTest, OffsetViewShowsTheFileFromThere) {
  write_file(native("off.dat"), std::string(kPage, 'a') + std::string(kPage, 'b'));
  HANDLE file = open("C:\\off.dat", GENERIC_READ, OPEN_EXISTING);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // The offset skips the page of 'a'. With a count of 0 the view takes the one page that is left,
  // so all of it must be 'b'.
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0,
                                                static_cast<DWORD>(kPage), 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, kPage), std::string(kPage, 'b'));
  EXPECT_EQ(UnmapViewOfFile(view), 1);
  EXPECT_EQ(CloseHandle(mapping), 1);
  EXPECT_EQ(CloseHandle(file), 1);
}

TEST_F(MappingTest, AnonymousMappingIsSharedBetweenViews) {
  // INVALID_HANDLE_VALUE asks for memory without a file behind it. The size must then be given, as
  // there is no file length to take it from.
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(kPage), nullptr);
  ASSERT_NE(mapping, nullptr);
  auto* one = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* two = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // Two addresses over the same memory: a write through one view must be seen through the other
  // without a flush.
  EXPECT_NE(one, two);
  one[10] = 'x';
  EXPECT_EQ(two[10], 'x');
  EXPECT_EQ(UnmapViewOfFile(one), 1);
  EXPECT_EQ(UnmapViewOfFile(two), 1);
  EXPECT_EQ(CloseHandle(mapping), 1);
}

TEST_F(MappingTest, ViewGoesToAWishedAddressOnlyWhenItIsFree) {
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(kPage), nullptr);
  ASSERT_NE(mapping, nullptr);
  // Mapping and unmapping once yields an address that is aligned, large enough and free again,
  // which makes it a fair wish for the next call.
  void* free_base = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  ASSERT_NE(free_base, nullptr);
  ASSERT_EQ(UnmapViewOfFile(free_base), 1);

  auto* view = static_cast<char*>(MapViewOfFileEx(mapping, FILE_MAP_WRITE, 0, 0, 0, free_base));
  ASSERT_EQ(view, free_base);
  view[0] = 'k';
  // Taken pages are never replaced; an unaligned address is no address.
  struct Case {
    void* base;
  } cases[] = {{free_base}, {view + 1}};
  for (const Case& c : cases) {
    // Clearing the error keeps the first case's ERROR_INVALID_ADDRESS from passing for the second
    // one's.
    SetLastError(0);
    EXPECT_EQ(MapViewOfFileEx(mapping, FILE_MAP_WRITE, 0, 0, 0, c.base), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  }
  // Had a refused call mapped fresh pages over the view, the address would still be readable but
  // the 'k' would be lost or belong to another mapping.
  EXPECT_EQ(view[0], 'k');
  EXPECT_EQ(UnmapViewOfFile(view), 1);
  EXPECT_EQ(CloseHandle(mapping), 1);
}

TEST_F(MappingTest, RefusedMappingsAndViewsSayWhy) {
  write_file(native("ro.dat"), std::string(kPage, 'r'));
  write_file(native("empty.dat"), "");
  HANDLE read_only = open("C:\\ro.dat", GENERIC_READ, OPEN_EXISTING);
  HANDLE empty = open("C:\\empty.dat", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(read_only, INVALID_HANDLE_VALUE);
  ASSERT_NE(empty, INVALID_HANDLE_VALUE);
  // The address of this variable serves as a handle value that the table never gave out.
  int not_a_handle = 0;
  struct MappingCase {
    const char* what;
    HANDLE file;
    DWORD protect;
    // Size 0 means the length of the file. An empty file then has nothing to map and gives
    // ERROR_FILE_INVALID, while a mapping without a file has no length to fall back on and gives
    // ERROR_INVALID_PARAMETER.
    DWORD size;
    const char* name;
    DWORD error;
    int error_number;
  } mappings[] = {
      {"read-write over a read-only handle", read_only, PAGE_READWRITE, 0, nullptr,
       ERROR_ACCESS_DENIED, EACCES},
      {"read-only beyond the file", read_only, PAGE_READONLY, static_cast<DWORD>(2 * kPage),
       nullptr, ERROR_FILE_INVALID, EINVAL},
      {"whole empty file", empty, PAGE_READWRITE, 0, nullptr, ERROR_FILE_INVALID, EINVAL},
      {"unknown protection", read_only, 0x40, 0, nullptr, ERROR_INVALID_PARAMETER, EINVAL},
      {"named", read_only, PAGE_READONLY, 0, "Name", ERROR_NOT_SUPPORTED, ENOSYS},
      {"anonymous of no size", INVALID_HANDLE_VALUE, PAGE_READWRITE, 0, nullptr,
       ERROR_INVALID_PARAMETER, EINVAL},
      {"not a handle", &not_a_handle, PAGE_READONLY, 0, nullptr, ERROR_INVALID_HANDLE, EBADF},
  };
  for (const MappingCase& c : mappings) {
    SCOPED_TRACE(c.what);
    // Both error channels are checked: each refusal must set the Win32 error and the matching
    // errno, and a value left by the previous case must not stand in for the latter.
    errno = 0;
    EXPECT_EQ(CreateFileMappingA(c.file, nullptr, c.protect, 0, c.size, c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(errno, c.error_number);
  }

  HANDLE mapping = CreateFileMappingA(read_only, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // The mapping is one page long. Offset 1 breaks the alignment, two pages from offset 0 reach
  // past the end, and an offset of one page is aligned but leaves no bytes to show. The file
  // handle is refused because a view needs a mapping object.
  struct ViewCase {
    const char* what;
    HANDLE mapping;
    DWORD access;
    DWORD offset;
    size_t bytes;
    DWORD error;
  } views[] = {
      {"write view of a read-only mapping", mapping, FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
      {"unaligned offset", mapping, FILE_MAP_READ, 1, 0, ERROR_MAPPED_ALIGNMENT},
      {"beyond the mapping", mapping, FILE_MAP_READ, 0, 2 * kPage, ERROR_INVALID_PARAMETER},
      {"offset at the end", mapping, FILE_MAP_READ, static_cast<DWORD>(kPage), 0,
       ERROR_INVALID_PARAMETER},
      {"no access", mapping, 0, 0, 0, ERROR_INVALID_PARAMETER},
      {"a file handle", read_only, FILE_MAP_READ, 0, 0, ERROR_INVALID_HANDLE},
  };
  for (const ViewCase& c : views) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MapViewOfFile(c.mapping, c.access, 0, c.offset, c.bytes), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(CloseHandle(mapping), 1);
  EXPECT_EQ(CloseHandle(read_only), 1);
  EXPECT_EQ(CloseHandle(empty), 1);
  // The handle was closed two lines above, so a second close must find nothing and say so.
  EXPECT_EQ(CloseHandle(read_only), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Gives each test one anonymous mapping of two pages with a shared view and a copy-on-write view
// over it. Two pages let a test change one and check that the other stays as it was, and the two
// views show which writes are private.
class ProtectTest : public MappingTest {
 protected:
  void SetUp() override {
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  static_cast<DWORD>(2 * kPage), nullptr);
    ASSERT_NE(mapping_, nullptr);
    shared_ = static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0));
    copy_ = static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_COPY, 0, 0, 0));
    ASSERT_NE(shared_, nullptr);
    ASSERT_NE(copy_, nullptr);
  }
  // Unmapping must succeed whatever the test did to the protection, and also after a refused
  // unmap, so this doubles as a check that both views are still known by their base.
  void TearDown() override {
    EXPECT_EQ(UnmapViewOfFile(shared_), 1);
    EXPECT_EQ(UnmapViewOfFile(copy_), 1);
    EXPECT_EQ(CloseHandle(mapping_), 1);
  }
  HANDLE mapping_ = nullptr;
  char* shared_ = nullptr;
  char* copy_ = nullptr;
};

TEST_F(ProtectTest, ProtectionChangesWholePagesAndReportsThePrevious) {
  DWORD old = 0;
  // One byte of the second page protects that page only.
  ASSERT_EQ(VirtualProtect(shared_ + kPage + 5, 1, PAGE_READONLY, &old), 1);
  EXPECT_EQ(old, PAGE_READWRITE);
  // The first page must still take writes; if the protection had spread to it, this line would
  // crash the test.
  shared_[0] = 'w';
  // The write runs in a child process, so the crash does not end the test. The memory is shared
  // with that child, so the zero checked next shows that the write never landed.
  EXPECT_DEATH(shared_[kPage] = 'w', "");
  EXPECT_EQ(shared_[kPage], '\0');
  // The range now holds a read-write page and a read-only page. The value reported is that of the
  // first page, hence PAGE_READWRITE.
  ASSERT_EQ(VirtualProtect(shared_, 2 * kPage, PAGE_NOACCESS, &old), 1);
  EXPECT_EQ(old, PAGE_READWRITE);
  EXPECT_DEATH(
      {
        volatile char seen = shared_[0];
        (void)seen;
      },
      "");
  ASSERT_EQ(VirtualProtect(shared_ + kPage, kPage, PAGE_READWRITE, &old), 1);
  EXPECT_EQ(old, PAGE_NOACCESS);
  // The copy view has not written to this page yet, so it still shows the shared one and must see
  // the new value.
  shared_[kPage] = 'v';
  EXPECT_EQ(copy_[kPage], 'v');

  // A copy-on-write view reports PAGE_WRITECOPY as its writable state, not PAGE_READWRITE, and
  // takes the same value to become writable again.
  ASSERT_EQ(VirtualProtect(copy_, kPage, PAGE_READONLY, &old), 1);
  EXPECT_EQ(old, PAGE_WRITECOPY);
  ASSERT_EQ(VirtualProtect(copy_, kPage, PAGE_WRITECOPY, &old), 1);
  copy_[1] = 'c';
  // The first shared page has had no access since the call over both pages, so it must be opened
  // again before it can be read. Byte 1 is the one to check: byte 0 holds the earlier 'w', and
  // only the private copy wrote to byte 1.
  ASSERT_EQ(VirtualProtect(shared_, kPage, PAGE_READWRITE, &old), 1);
  EXPECT_EQ(old, PAGE_NOACCESS);
  EXPECT_EQ(shared_[1], '\0');
}

TEST_F(ProtectTest, RefusedProtectionChanges) {
  DWORD old = 0;
  int outside = 0;
  // The range beyond the view starts at the second page and is one page and one byte long, so it
  // ends a single byte past the view. That is enough to refuse all of it.
  struct Case {
    const char* what;
    void* address;
    size_t size;
    DWORD protect;
    DWORD* old;
    DWORD error;
  } cases[] = {
      {"copy on write of a shared view", shared_, kPage, PAGE_WRITECOPY, &old,
       ERROR_INVALID_PARAMETER},
      {"unknown protection", shared_, kPage, 0x40, &old, ERROR_INVALID_PARAMETER},
      {"no size", shared_, 0, PAGE_READONLY, &old, ERROR_INVALID_PARAMETER},
      {"no place for the old value", shared_, kPage, PAGE_READONLY, nullptr,
       ERROR_INVALID_PARAMETER},
      {"beyond the view", shared_ + kPage, kPage + 1, PAGE_READONLY, &old, ERROR_INVALID_ADDRESS},
      {"not in a view", &outside, 1, PAGE_READONLY, &old, ERROR_INVALID_ADDRESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(VirtualProtect(c.address, c.size, c.protect, c.old), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  shared_[0] = 'w';  // nothing was changed
  // Only the exact base of a view unmaps it. TearDown unmaps shared_ afterwards and would fail if
  // this call had removed the view.
  EXPECT_EQ(UnmapViewOfFile(shared_ + 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_EQ(FlushViewOfFile(&outside, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST_F(MappingTest, FileEndMovesButNeverCutsUnderAView) {
  HANDLE file = open_rw("C:\\end.dat");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(2 * kPage), nullptr);
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  // From here the view alone must keep the file from being cut, as no mapping handle is left.
  EXPECT_EQ(CloseHandle(mapping), 1);
  // SetEndOfFile works at the current file pointer, so each call needs a move first. A cut to one
  // page would take the second page from under the view.
  EXPECT_EQ(SetFilePointer(file, static_cast<LONG>(kPage), nullptr, FILE_BEGIN), kPage);
  EXPECT_EQ(SetEndOfFile(file), 0);
  EXPECT_EQ(GetLastError(), ERROR_USER_MAPPED_FILE);
  EXPECT_EQ(std::filesystem::file_size(native("end.dat")), 2 * kPage);
  // Growing is fine while mapped.
  EXPECT_EQ(SetFilePointer(file, static_cast<LONG>(3 * kPage), nullptr, FILE_BEGIN), 3 * kPage);
  EXPECT_EQ(SetEndOfFile(file), 1);
  // This removes the last thing that held the file. The same cut to one page that was refused
  // above must now succeed, from three pages down.
  EXPECT_EQ(UnmapViewOfFile(view), 1);
  EXPECT_EQ(SetFilePointer(file, static_cast<LONG>(kPage), nullptr, FILE_BEGIN), kPage);
  EXPECT_EQ(SetEndOfFile(file), 1);
  EXPECT_EQ(std::filesystem::file_size(native("end.dat")), kPage);
  EXPECT_EQ(CloseHandle(file), 1);
}

// Opens that would cut a mapped file to nothing are refused: the view's pages
// would lose the file behind them. The size is checked before the view is
// read, so a cut file fails the test instead of ending it.
TEST_F(MappingTest, OpensNeverCutAMappedFile) {
  const std::string path = native("mapped.dat");
  write_file(path, std::string(kPage, 'm'));
  HANDLE file = open("C:\\mapped.dat", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  // The text in how selects the call to make; access and disposition count only for the cases that
  // start with "handle ".
  struct Case {
    const char* how;
    DWORD access;  // CreateFileA
    DWORD disposition;
  } cases[] = {
      {"handle create-always", GENERIC_WRITE, CREATE_ALWAYS},
      {"handle truncate-existing", GENERIC_READ | GENERIC_WRITE, TRUNCATE_EXISTING},
      {"fopen w", 0, 0},
      {"open wronly-trunc", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string how = c.how;
    errno = 0;
    SetLastError(0);
    // rfind with position 0 can only match at the start, so this tests for the prefix.
    if (how.rfind("handle ", 0) == 0) {
      HANDLE again = open("C:\\mapped.dat", c.access, c.disposition);
      EXPECT_EQ(again, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), ERROR_USER_MAPPED_FILE);
      // An open that wrongly succeeds is closed again, so that the failed case leaves no handle
      // behind.
      if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    } else if (how == "fopen w") {
      FILE* stream = win_fopen("C:\\mapped.dat", "w");
      EXPECT_EQ(stream, nullptr);
      if (stream != nullptr) fclose(stream);
    } else {
      const int fd = win_open("C:\\mapped.dat", O_WRONLY | O_TRUNC, 0);
      EXPECT_EQ(fd, -1);
      if (fd >= 0) win_close(fd);
    }
    // All the ways in report EBUSY, the handle calls too, in addition to their Win32 error.
    EXPECT_EQ(errno, EBUSY);
    ASSERT_EQ(std::filesystem::file_size(path), kPage);
  }
  EXPECT_EQ(view[kPage - 1], 'm');
  EXPECT_EQ(UnmapViewOfFile(view), 1);
  EXPECT_EQ(CloseHandle(mapping), 1);
  // With the mapping gone the file may be cut again.
  HANDLE cut = open("C:\\mapped.dat", GENERIC_WRITE, TRUNCATE_EXISTING);
  // The first handle is still open here: a plain handle does not stop a cut, only a mapping or a
  // view does.
  ASSERT_NE(cut, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(CloseHandle(cut), 1);
  EXPECT_EQ(CloseHandle(file), 1);
}

TEST_F(MappingTest, FilePointerMovesFromEachOrigin) {
  write_file(native("seek.dat"), std::string(100, 's'));
  HANDLE file = open("C:\\seek.dat", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The file has 100 bytes. The pointer goes to 10, then 10 + 5 = 15, then 100 - 20 = 80, and the
  // refused move would end at 80 - 81 = -1.
  EXPECT_EQ(SetFilePointer(file, 10, nullptr, FILE_BEGIN), 10u);
  EXPECT_EQ(SetFilePointer(file, 5, nullptr, FILE_CURRENT), 15u);
  EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_END), 80u);
  // Before the start: refused, the position stays.
  EXPECT_EQ(SetFilePointer(file, -81, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // A high half of 1 with a low half of 0 is position 4294967296, far past the end of the file,
  // which is allowed. The result is the low half, 0.
  LONG high = 1;
  EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_BEGIN), 0u);
  // The refused move left an error behind, so success must clear it. A valid low half can equal
  // INVALID_SET_FILE_POINTER, and only the error tells the two apart.
  EXPECT_EQ(GetLastError(), 0u);
  LONG here = 0;
  EXPECT_EQ(SetFilePointer(file, 0, &here, FILE_CURRENT), 0u);
  // The high half comes back through the pointer, which shows that the full 64-bit position was
  // kept between the calls.
  EXPECT_EQ(here, 1);
  high = 0;
  // 7 is none of the three origins.
  EXPECT_EQ(SetFilePointer(file, 0, &high, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CloseHandle(file), 1);
}

TEST_F(MappingTest, CreateFileDispositions) {
  write_file(native("there.dat"), "old");
  // The cases run in order over one directory. CREATE_ALWAYS comes last because it empties
  // there.dat, which the cases before it expect to hold "old".
  struct Case {
    const char* name;
    DWORD disposition;
    bool opens;
    DWORD error;
    const char* content_after;
  } cases[] = {
      {"C:\\there.dat", CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {"C:\\there.dat", OPEN_EXISTING, true, 0, "old"},
      {"C:\\there.dat", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {"C:\\THERE.DAT", OPEN_EXISTING, true, 0, "old"},
      {"C:\\missing.dat", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"C:\\missing.dat", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"C:\\new.dat", CREATE_NEW, true, 0, ""},
      {"C:\\there.dat", 9, false, ERROR_INVALID_PARAMETER, "old"},
      {"C:\\there.dat", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.disposition));
    HANDLE file = open(c.name, GENERIC_READ | GENERIC_WRITE, c.disposition);
    // The error is checked on success too: OPEN_ALWAYS and CREATE_ALWAYS report
    // ERROR_ALREADY_EXISTS for a file that was there, other successes 0. It is read before
    // CloseHandle or another call can change it.
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(CloseHandle(file), 1);
    }
    // No content is given where no file should exist. Otherwise the name goes through the
    // translation, since its case may differ from the name on disk.
    if (c.content_after != nullptr) {
      char path[4096];
      ASSERT_EQ(win_to_native_path(c.name, path, sizeof path), 1);
      EXPECT_EQ(read_file(path), c.content_after);
    }
  }
}

TEST_F(MappingTest, MappingHandlesOwnADescriptorOfTheirOwn) {
  HANDLE file = open_rw("C:\\own.dat");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  struct Case {
    HANDLE source;
    bool file_backed;
  } cases[] = {{file, true}, {INVALID_HANDLE_VALUE, false}};
  // The first mapping also grows own.dat to one page; the second has no file but must own a
  // descriptor as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_backed);
    HANDLE mapping = CreateFileMappingA(c.source, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(kPage), nullptr);
    ASSERT_NE(mapping, nullptr);
    const int fd = win_fd_of_handle_value(mapping);
    ASSERT_GE(fd, 0);
    struct stat by_mapping;
    struct stat by_name;
    ASSERT_EQ(fstat(fd, &by_mapping), 0);
    ASSERT_EQ(stat(native("own.dat").c_str(), &by_name), 0);
    // An equal inode number means that the mapping's descriptor refers to own.dat. The mapping
    // without a file must refer to something else.
    EXPECT_EQ(by_mapping.st_ino == by_name.st_ino, c.file_backed);
    // The number must differ from the file handle's even when both refer to the same file, because
    // closing the mapping closes its descriptor and must not take the file's with it.
    EXPECT_NE(fd, win_fd_of_handle_value(file));
    // Not a file: file calls refuse it.
    EXPECT_EQ(GetFileSize(mapping, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseHandle(mapping), 1);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  }
  EXPECT_EQ(CloseHandle(file), 1);
}

TEST_F(MappingTest, DescriptorHandleBelongsToTheDescriptor) {
  errno = 0;
  EXPECT_EQ(_get_osfhandle(-1), -1);
  EXPECT_EQ(errno, EBADF);
  const int fd = ::open(native("fd.dat").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  const intptr_t handle = _get_osfhandle(fd);
  ASSERT_NE(handle, -1);
  // Asking again gives the same handle and not a second entry for the same descriptor.
  EXPECT_EQ(_get_osfhandle(fd), handle);
  HANDLE mapping = CreateFileMappingA(reinterpret_cast<HANDLE>(handle), nullptr, PAGE_READWRITE,
                                      0, static_cast<DWORD>(kPage), nullptr);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(CloseHandle(mapping), 1);
  // Forgetting the handle leaves the descriptor open.
  EXPECT_EQ(CloseHandle(reinterpret_cast<HANDLE>(handle)), 1);
  // Unlike an inherited descriptor adopted by its handle, this one is only borrowed, so the write
  // still works after the handle is closed.
  EXPECT_EQ(write(fd, "x", 1), 1);
  close(fd);
  errno = 0;
  // The number gave a valid handle before, but the descriptor behind it is closed now, so the call
  // must check again and refuse.
  EXPECT_EQ(_get_osfhandle(fd), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
