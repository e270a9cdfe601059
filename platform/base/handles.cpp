// The handle table: values derived from descriptors, shared objects for
// duplicated handles, adoption of inherited descriptors, and CloseHandle.
#include "handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>

namespace {

// Descriptor values are multiples of 4 from 4 up, as Windows hands out
// handles; handles without a descriptor start high above them.
constexpr uintptr_t FD_HANDLE_STEP = 4;
// The limit splits the value space: descriptor values stay below 2^30 and plain values start at
// it, so the two ranges cannot collide.
constexpr uintptr_t FD_HANDLE_LIMIT = uintptr_t{1} << 30;

// Guards both the table and the plain-value counter. It is not recursive, so functions that build
// on win_handle_find call it without holding the lock.
std::mutex g_lock;
std::map<uintptr_t, WinHandleEntry> g_entries;
uintptr_t g_next_plain = FD_HANDLE_LIMIT;

uintptr_t value_of(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

// The entry under `value`, adopting an inherited descriptor; NULL if none.
WinHandleEntry* find_locked(uintptr_t value) {
  // The caller must hold g_lock, and the returned pointer may be used only while it stays held,
  // since another thread could erase the entry afterwards.
  const auto found = g_entries.find(value);
  if (found != g_entries.end()) return &found->second;
  const int fd = win_fd_of_handle_value(reinterpret_cast<HANDLE>(value));
  struct stat info;
  // fstat doubles as the test that the descriptor is open; a value outside the descriptor range
  // gives -1 and stops before it.
  if (fd < 0 || fstat(fd, &info) != 0) return nullptr;
  const bool pipe_like = S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
  WinHandleEntry entry;
  entry.fd = fd;
  // An adopted descriptor belongs to its handle from here on, so CloseHandle closes it unless
  // win_handle_set_owns_fd says otherwise.
  entry.owns_fd = true;
  entry.object = std::make_shared<WinObject>(pipe_like ? WinObjectKind::pipe : WinObjectKind::file);
  return &g_entries.emplace(value, std::move(entry)).first->second;
}

}  // namespace

// Several errno values share one Win32 code, so the mapping cannot be reversed; that is why
// failures record both numbers.
DWORD win_error_of_errno(int error_number) {
  switch (error_number) {
    case 0:
      return 0;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return 5;  // ERROR_ACCESS_DENIED
    case ENOMEM:
      return 8;  // ERROR_NOT_ENOUGH_MEMORY
    case ENOENT:
      return 2;  // ERROR_FILE_NOT_FOUND
    case ENOTDIR:
      return 3;  // ERROR_PATH_NOT_FOUND
    case EEXIST:
      return 80;  // ERROR_FILE_EXISTS
    case EMFILE:
    case ENFILE:
      return 4;  // ERROR_TOO_MANY_OPEN_FILES
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return 112;  // ERROR_DISK_FULL
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return 123;  // ERROR_INVALID_NAME
    case EPIPE:
      return 232;  // ERROR_NO_DATA: the reading end is gone
    case ENOTEMPTY:
      return 145;  // ERROR_DIR_NOT_EMPTY
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case EBUSY:
      return 32;  // ERROR_SHARING_VIOLATION
    default:
      // An errno without a case of its own still yields a nonzero code, so a failure never reads
      // as success.
      return 31;  // ERROR_GEN_FAILURE
  }
}

void win_set_failure(DWORD error, int error_number) {
  SetLastError(error);
  errno = error_number;
}

void win_fail_from_errno() {
  // errno is saved before any other call can overwrite it.
  const int error_number = errno;
  win_set_failure(win_error_of_errno(error_number), error_number);
}

HANDLE win_handle_value_of_fd(int fd) {
  // Adding 1 keeps descriptor 0 from becoming the null handle: 0 gives 4, and 5 gives 24.
  return reinterpret_cast<HANDLE>((static_cast<uintptr_t>(fd) + 1) * FD_HANDLE_STEP);
}

int win_fd_of_handle_value(HANDLE handle) {
  const uintptr_t value = value_of(handle);
  // Null, unaligned values such as 6, and INVALID_HANDLE_VALUE all fail here. A value that passes
  // is only well formed; whether its descriptor is open is not checked.
  if (value < FD_HANDLE_STEP || value >= FD_HANDLE_LIMIT || value % FD_HANDLE_STEP != 0) return -1;
  return static_cast<int>(value / FD_HANDLE_STEP - 1);
}

HANDLE win_handle_insert(int fd, bool owns_fd, std::shared_ptr<WinObject> object) {
  std::lock_guard<std::mutex> guard(g_lock);
  uintptr_t value = 0;
  if (fd >= 0) {
    value = value_of(win_handle_value_of_fd(fd));
  } else {
    value = g_next_plain;
    g_next_plain += FD_HANDLE_STEP;
  }
  WinHandleEntry entry;
  entry.fd = fd;
  entry.owns_fd = owns_fd;
  entry.object = std::move(object);
  // Replacing an entry can drop the last reference to its old object while g_lock is held, so a
  // WinObject destructor must not call back into this table.
  g_entries[value] = std::move(entry);
  return reinterpret_cast<HANDLE>(value);
}

// The copied entry keeps the object alive after the handle closes, but not the descriptor: its
// number is good only while the handle stays open.
bool win_handle_find(HANDLE handle, WinHandleEntry* out) {
  std::lock_guard<std::mutex> guard(g_lock);
  const WinHandleEntry* entry = find_locked(value_of(handle));
  if (entry == nullptr) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return false;
  }
  *out = *entry;
  return true;
}

std::shared_ptr<WinObject> win_handle_object(HANDLE handle, WinObjectKind kind) {
  WinHandleEntry entry;
  if (!win_handle_find(handle, &entry)) return nullptr;
  if (entry.object == nullptr || entry.object->kind != kind) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return nullptr;
  }
  return entry.object;
}

int win_handle_io_fd(HANDLE handle) {
  WinHandleEntry entry;
  if (!win_handle_find(handle, &entry)) return -1;
  // Mappings and other kinds may have a descriptor too, so the kind is checked as well as the
  // number.
  if (entry.fd < 0 || entry.object == nullptr ||
      (entry.object->kind != WinObjectKind::file && entry.object->kind != WinObjectKind::pipe)) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return -1;
  }
  return entry.fd;
}

bool win_handle_lookup(HANDLE handle, WinHandleEntry* out) {
  std::lock_guard<std::mutex> guard(g_lock);
  const auto found = g_entries.find(value_of(handle));
  if (found == g_entries.end()) return false;
  *out = found->second;
  return true;
}

bool win_handle_set_owns_fd(HANDLE handle, bool owns_fd) {
  std::lock_guard<std::mutex> guard(g_lock);
  WinHandleEntry* entry = find_locked(value_of(handle));
  if (entry == nullptr) return false;
  entry->owns_fd = owns_fd;
  return true;
}

bool win_handle_remove(HANDLE handle, WinHandleEntry* out) {
  std::lock_guard<std::mutex> guard(g_lock);
  // A descriptor not yet adopted is not found here, which is why CloseHandle has a second attempt.
  const auto found = g_entries.find(value_of(handle));
  if (found == g_entries.end()) return false;
  *out = std::move(found->second);
  g_entries.erase(found);
  return true;
}

bool win_handle_set_inheritable(HANDLE handle, bool inheritable) {
  WinHandleEntry entry;
  if (!win_handle_find(handle, &entry)) return false;
  if (entry.fd < 0) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return false;
  }
  // The current flags are read first so that only the close-on-exec bit changes.
  const int flags = fcntl(entry.fd, F_GETFD);
  if (flags < 0 ||
      fcntl(entry.fd, F_SETFD, inheritable ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC) < 0) {
    win_fail_from_errno();
    return false;
  }
  return true;
}

BOOL CloseHandle(HANDLE handle) {
  WinHandleEntry entry;
  // An inherited descriptor is adopted first, so that closing it works too.
  if (win_handle_remove(handle, &entry) ||
      (win_handle_find(handle, &entry) && win_handle_remove(handle, &entry))) {
    // The entry is already out of the table. Closing first would let another thread reuse the
    // number and have its new entry removed instead.
    if (entry.owns_fd && entry.fd >= 0) close(entry.fd);
    return 1;  // the object goes with its last handle
  }
  // win_handle_remove reports no error itself, so the failure is set here for both ways of getting
  // here.
  win_set_failure(ERROR_INVALID_HANDLE, EBADF);
  return 0;
}
