// The handle table: values derived from descriptors, adoption of inherited
// descriptors, shared objects of duplicated handles, and CloseHandle.
#include "platform/base/handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/files.h"

namespace {

uintptr_t value(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

// F_GETFD only reads the descriptor's flags and fails when the number is not open, so the check
// does not disturb whatever is behind the descriptor.
bool is_open(int fd) { return fcntl(fd, F_GETFD) >= 0; }

TEST(HandleTable, ValuesComeFromDescriptorNumbers) {
  // The handle is (fd + 1) * 4, so descriptor 0 gives 4 instead of a null handle, 5 gives 24 and
  // 1000 gives 4004.
  struct Case {
    int fd;
    uintptr_t handle;
  } cases[] = {{0, 4}, {1, 8}, {2, 12}, {5, 24}, {1000, 4004}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fd);
    EXPECT_EQ(value(win_handle_value_of_fd(c.fd)), c.handle);
    EXPECT_EQ(win_fd_of_handle_value(reinterpret_cast<HANDLE>(c.handle)), c.fd);
  }
  // Undoing the formula on 0 would give descriptor -1, and 3 and 6 are no multiples of four. 1 <<
  // 30 is a multiple of four but must be refused all the same, so descriptor handles have a
  // ceiling.
  for (uintptr_t outside : {uintptr_t{0}, uintptr_t{3}, uintptr_t{6}, uintptr_t{1} << 30,
                            value(INVALID_HANDLE_VALUE)}) {
    EXPECT_EQ(win_fd_of_handle_value(reinterpret_cast<HANDLE>(outside)), -1) << outside;
  }
}

TEST(HandleTable, InheritedDescriptorsAreAdoptedByKind) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  struct Case {
    int fd;
    WinObjectKind kind;
  } cases[] = {
      {ends[0], WinObjectKind::pipe}, {ends[1], WinObjectKind::pipe}, {file, WinObjectKind::file}};
  // The order inside the loop matters: win_handle_find enters the handle in the table, so the
  // lookup that must fail comes before it and the one that must succeed comes after.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fd);
    HANDLE handle = win_handle_value_of_fd(c.fd);
    WinHandleEntry entry;
    // Looking without adopting finds nothing yet.
    EXPECT_FALSE(win_handle_lookup(handle, &entry));
    ASSERT_TRUE(win_handle_find(handle, &entry));
    EXPECT_EQ(entry.fd, c.fd);
    EXPECT_TRUE(entry.owns_fd);
    ASSERT_NE(entry.object, nullptr);
    EXPECT_EQ(entry.object->kind, c.kind);
    EXPECT_EQ(win_handle_io_fd(handle), c.fd);
    EXPECT_TRUE(win_handle_lookup(handle, &entry));
    // Closing an adopted handle closes its descriptor.
    EXPECT_EQ(CloseHandle(handle), 1);
    EXPECT_FALSE(is_open(c.fd));
  }
  // A value whose descriptor is closed stands for nothing.
  WinHandleEntry entry;
  // The loop has closed file, so its value is well formed but no open descriptor is left to adopt.
  // The value 3 at the end differs: it maps to no descriptor at all.
  SetLastError(0);
  EXPECT_FALSE(win_handle_find(win_handle_value_of_fd(file), &entry));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CloseHandle(win_handle_value_of_fd(file)), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CloseHandle(reinterpret_cast<HANDLE>(uintptr_t{3})), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(HandleTable, DuplicatesShareTheObjectUntilTheLastCloses) {
  const int first = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Duplicating a failed open fails as well, so the one assertion below covers both descriptors.
  const int second = fcntl(first, F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(second, 0);
  auto object = std::make_shared<WinObject>(WinObjectKind::other);
  std::weak_ptr<WinObject> watch = object;
  HANDLE a = win_handle_insert(first, true, object);
  HANDLE b = win_handle_insert(second, true, object);
  // From here on only the table may hold the object; a reference kept by the test would stop watch
  // from expiring at the last close.
  object.reset();
  EXPECT_NE(a, b);
  EXPECT_EQ(win_handle_object(a, WinObjectKind::other), win_handle_object(b, WinObjectKind::other));
  // Another kind, or a file call on this kind, is refused.
  EXPECT_EQ(win_handle_object(a, WinObjectKind::process), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The descriptor is open, yet the answer is -1: the kind of the object decides whether file
  // calls may use it.
  EXPECT_EQ(win_handle_io_fd(a), -1);
  EXPECT_EQ(CloseHandle(a), 1);
  EXPECT_FALSE(is_open(first));
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(CloseHandle(b), 1);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(CloseHandle(b), 0);
}

TEST(HandleTable, HandlesWithoutDescriptorTakeValuesAboveThem) {
  HANDLE a = win_handle_insert(-1, false, std::make_shared<WinObject>(WinObjectKind::find));
  HANDLE b = win_handle_insert(-1, false, std::make_shared<WinObject>(WinObjectKind::find));
  EXPECT_NE(a, b);
  EXPECT_EQ(win_fd_of_handle_value(a), -1);
  EXPECT_EQ(win_fd_of_handle_value(b), -1);
  EXPECT_NE(win_handle_object(a, WinObjectKind::find), nullptr);
  // Inheritance lives in the descriptor's close-on-exec flag, so a handle without a descriptor has
  // nothing to change and the call reports false.
  EXPECT_EQ(win_handle_set_inheritable(a, true), false);
  EXPECT_EQ(CloseHandle(a), 1);
  EXPECT_EQ(CloseHandle(b), 1);
}

TEST(HandleTable, BorrowedDescriptorsStayOpenAndInheritanceIsTheCloseOnExecFlag) {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // With false the table borrows fd, so the close further down forgets the handle and leaves the
  // descriptor to the test.
  HANDLE handle = win_handle_insert(fd, false, std::make_shared<WinObject>(WinObjectKind::file));
  EXPECT_TRUE(win_handle_set_inheritable(handle, true));
  EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(win_handle_set_inheritable(handle, false));
  EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(CloseHandle(handle), 1);
  EXPECT_TRUE(is_open(fd));
  // Owning it again: closing the handle closes the descriptor.
  handle = win_handle_insert(fd, false, std::make_shared<WinObject>(WinObjectKind::file));
  // Ownership can change after the insertion; what counts is its state when the handle is closed.
  EXPECT_TRUE(win_handle_set_owns_fd(handle, true));
  EXPECT_EQ(CloseHandle(handle), 1);
  EXPECT_FALSE(is_open(fd));
}

TEST(HandleTable, ErrnoValuesBecomeWin32Errors) {
  struct Case {
    int error_number;
    DWORD error;
  } cases[] = {
      {0, 0},
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_FILE_EXISTS},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENOSPC, 112},  // ERROR_DISK_FULL
      {EPIPE, ERROR_NO_DATA},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {EXDEV, ERROR_NOT_SAME_DEVICE},
      {EBADF, ERROR_INVALID_HANDLE},
      {EIO, 31},  // ERROR_GEN_FAILURE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_number);
    EXPECT_EQ(win_error_of_errno(c.error_number), c.error);
    // win_fail_from_errno takes its input from errno, so this must come directly before it. The
    // call must also leave errno as it was, so that a caller can read either error.
    errno = c.error_number;
    win_fail_from_errno();
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(errno, c.error_number);
  }
}

}  // namespace
