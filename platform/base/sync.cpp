// Mutexes: thread ownership with a count inside the process; across
// processes a lock file per name under the platform root, held with flock.
#include "platform/sync.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "handles.h"

namespace {

constexpr DWORD kMaxRecursion = 0x7FFFFFFF;
constexpr auto kLongestPoll = std::chrono::milliseconds(10);  // between flock attempts
constexpr auto kOwnerCheck = std::chrono::milliseconds(50);   // has the owning thread ended?

pid_t current_tid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool thread_ended(pid_t tid) {
  return syscall(SYS_tgkill, getpid(), tid, 0) != 0 && errno == ESRCH;
}

// One mutex of this process; every handle of a name shares it.
//
// The lock file holds, while an owner has it, the owner's pid: an owner that
// releases blanks it, so a taker that finds a pid there took the lock from a
// process that died holding it (abandoned). Every process with the mutex
// open also holds a shared record lock (an open-file-description lock,
// independent of flock) on the file's first byte, so that "does any process
// have this mutex open" is a test for an exclusive record lock.
struct MutexObject : WinObject {
  MutexObject() : WinObject(WinObjectKind::mutex) {}
  ~MutexObject() override {
    if (fd >= 0) close(fd);  // releases the flock and the record lock
  }
  int fd = -1;  // the lock file; -1 for a mutex without a name
  std::mutex lock;
  std::condition_variable released;
  pid_t owner = 0;  // owning thread, 0 when free
  DWORD count = 0;
};

std::mutex g_names_lock;
std::map<std::string, std::weak_ptr<MutexObject>> g_names;  // by lock file path

// Record locks on the first byte of the lock file.
bool record_lock(int fd, short type, bool wait) {
  struct flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  int rc = 0;
  do {
    rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// The lock file's path for `name`, or 0 with the error. The directories are
// made when the lock file is opened, and only if they are missing.
DWORD lock_path(const char* name, std::string* out) {
  if (*name == '\0' || strchr(name, '/') != nullptr || strchr(name, '\\') != nullptr) {
    return ERROR_INVALID_NAME;
  }
  if (strlen(name) > WIN_MUTEX_NAME_MAX) return ERROR_FILENAME_EXCED_RANGE;
  const char* root = win_platform_root();
  if (root == nullptr) return ERROR_PATH_NOT_FOUND;
  *out = std::string(root) + "/mutex/" + name + ".lock";
  return 0;
}

// Makes the root and its mutex directory; 0 or the error.
DWORD make_lock_dir() {
  const char* root = win_platform_root();
  if (root == nullptr || !win_platform_root_make()) return ERROR_PATH_NOT_FOUND;
  const std::string dir = std::string(root) + "/mutex";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return win_error_of_errno(errno);
  if (!win_check_private(dir.c_str(), "lock directory", false)) return ERROR_ACCESS_DENIED;
  return 0;
}

// Opens the lock file and takes the open reference. `existed` tells whether
// some process had the mutex open already. 0 or the error.
// Wipes the owner's mark of a holder that died with the mutex, when there is
// one; a clean file is left untouched so that opening costs no write.
bool wipe_stale_mark(int fd) {
  char text[17] = {};  // one owner's mark and a terminator
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  if (got <= 0 || strspn(text, " \n") == static_cast<size_t>(got)) return true;
  return ftruncate(fd, 0) == 0;
}

DWORD open_lock_file(const std::string& path, bool create, int* fd_out, bool* existed) {
  const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
  // The root and the lock directory must be this user's alone before a lock
  // file in them is trusted.
  const DWORD made = make_lock_dir();
  if (made != 0) return made;
  int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) return win_error_of_errno(errno);
  // An exclusive record lock that succeeds means nobody has it open; it is
  // then turned (atomically) into the shared reference.
  *existed = !record_lock(fd, F_WRLCK, false);
  if (*existed && errno != EAGAIN && errno != EACCES) {
    const DWORD error = win_error_of_errno(errno);
    close(fd);
    return error;
  }
  // Nobody has it open: a mutex whose last holder died with it went with
  // that holder's handles, so its owner's mark is wiped and the new one is
  // not taken as abandoned.
  if (!*existed && !wipe_stale_mark(fd)) {
    const DWORD error = win_error_of_errno(errno);
    close(fd);
    return error;
  }
  if (!record_lock(fd, F_RDLCK, *existed)) {
    const DWORD error = win_error_of_errno(errno);
    close(fd);
    return error;
  }
  *fd_out = fd;
  return 0;
}

HANDLE handle_for(std::shared_ptr<MutexObject> object) {
  return win_handle_insert(-1, false, std::move(object));
}

// The open mutex of `path` in this process, or a new object; NULL with the
// last error set.
std::shared_ptr<MutexObject> named_object(const char* name, bool create, bool* existed) {
  std::string path;
  DWORD error = lock_path(name, &path);
  if (error != 0) {
    SetLastError(error);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_names_lock);
  const auto found = g_names.find(path);
  if (found != g_names.end()) {
    if (auto object = found->second.lock()) {
      *existed = true;
      return object;
    }
  }
  int fd = -1;
  if ((error = open_lock_file(path, create, &fd, existed)) != 0) {
    SetLastError(error);
    return nullptr;
  }
  if (!create && !*existed) {
    close(fd);  // a leftover file: nobody has this mutex open
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto object = std::make_shared<MutexObject>();
  object->fd = fd;
  g_names[path] = object;
  return object;
}

// The owner's mark: a record of fixed size at the start of the lock file,
// the owner's pid while held, all blanks once released (or an empty file
// never held). Rewritten in place, never synced: it only has to outlive the
// owner's process, not the machine.
constexpr size_t kMarkSize = 16;

// Marks the lock file as held by this process; says whether it was marked
// by an owner that never released it.
bool mark_held(int fd) {
  char text[kMarkSize + 1] = {};
  const ssize_t got = pread(fd, text, kMarkSize, 0);
  const bool abandoned = got > 0 && strspn(text, " \n") != static_cast<size_t>(got);
  const int width = static_cast<int>(kMarkSize - 1);
  snprintf(text, sizeof text, "%*ld\n", width, static_cast<long>(getpid()));
  if (pwrite(fd, text, kMarkSize, 0) != static_cast<ssize_t>(kMarkSize)) {
    // Without the mark an owner that dies is not reported as abandoned; the
    // lock itself still holds.
  }
  return abandoned;
}

// Clears the owner's mark before the lock is let go.
void clear_mark(int fd) {
  char blanks[kMarkSize];
  memset(blanks, ' ', sizeof blanks);
  blanks[kMarkSize - 1] = '\n';
  if (pwrite(fd, blanks, kMarkSize, 0) != static_cast<ssize_t>(kMarkSize)) {
    // The mark stays: the next owner reads the mutex as abandoned.
  }
}

// One attempt to take the mutex for `me`; caller holds `object.lock`.
// WAIT_OBJECT_0, WAIT_ABANDONED_0, WAIT_TIMEOUT (not now) or WAIT_FAILED.
DWORD try_take_locked(MutexObject& object, pid_t me) {
  if (object.owner == me) {
    if (object.count == kMaxRecursion) {
      SetLastError(ERROR_NOT_OWNER);
      return WAIT_FAILED;
    }
    object.count++;
    return WAIT_OBJECT_0;
  }
  if (object.owner != 0) {
    if (!thread_ended(object.owner)) return WAIT_TIMEOUT;
    object.owner = me;  // its thread ended owning it; the flock is still ours
    object.count = 1;
    return WAIT_ABANDONED_0;
  }
  bool abandoned = false;
  if (object.fd >= 0) {
    int rc = 0;
    do {
      rc = flock(object.fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      if (errno == EWOULDBLOCK) return WAIT_TIMEOUT;
      win_fail_from_errno();
      return WAIT_FAILED;
    }
    abandoned = mark_held(object.fd);
  }
  object.owner = me;
  object.count = 1;
  return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
}

DWORD take(MutexObject& object, DWORD milliseconds) {
  using Clock = std::chrono::steady_clock;
  const pid_t me = current_tid();
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(milliseconds == INFINITE ? 0 : milliseconds);
  auto pause = std::chrono::milliseconds(1);
  std::unique_lock<std::mutex> guard(object.lock);
  while (true) {
    const DWORD result = try_take_locked(object, me);
    if (result != WAIT_TIMEOUT) return result;
    const auto now = Clock::now();
    if (milliseconds != INFINITE && now >= deadline) return WAIT_TIMEOUT;
    auto step = object.owner != 0 ? kOwnerCheck : pause;  // a thread of ours, or another process
    if (milliseconds != INFINITE) {
      step = std::min(step, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                std::chrono::milliseconds(1));
    }
    if (object.owner != 0) {
      object.released.wait_for(guard, step);
    } else {
      guard.unlock();
      std::this_thread::sleep_for(step);
      guard.lock();
      pause = std::min(pause * 2, std::chrono::milliseconds(kLongestPoll));
    }
  }
}

std::shared_ptr<MutexObject> mutex_of(HANDLE handle) {
  return std::static_pointer_cast<MutexObject>(win_handle_object(handle, WinObjectKind::mutex));
}

}  // namespace

HANDLE CreateMutexA(SECURITY_ATTRIBUTES* security, BOOL initial_owner, const char* name) {
  (void)security;
  std::shared_ptr<MutexObject> object;
  bool existed = false;
  if (name == nullptr || *name == '\0') {
    object = std::make_shared<MutexObject>();
  } else if ((object = named_object(name, true, &existed)) == nullptr) {
    return nullptr;
  }
  if (initial_owner && !existed) {
    std::lock_guard<std::mutex> guard(object->lock);
    // A process that just made the file may still have lost the race for
    // its lock; the mutex is then another's and is not owned.
    const DWORD result = try_take_locked(*object, current_tid());
    if (result == WAIT_TIMEOUT) existed = true;
    if (result == WAIT_FAILED) return nullptr;
  }
  HANDLE handle = handle_for(std::move(object));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return handle;
}

HANDLE OpenMutexA(DWORD access, BOOL inherit, const char* name) {
  (void)access;
  (void)inherit;
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  bool existed = false;
  auto object = named_object(name, false, &existed);
  if (object == nullptr) return nullptr;
  return handle_for(std::move(object));
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = mutex_of(mutex);
  if (object == nullptr) return 0;
  std::lock_guard<std::mutex> guard(object->lock);
  if (object->owner != current_tid()) {
    SetLastError(ERROR_NOT_OWNER);
    return 0;
  }
  if (--object->count == 0) {
    object->owner = 0;
    if (object->fd >= 0) {
      clear_mark(object->fd);
      flock(object->fd, LOCK_UN);
    }
    object->released.notify_all();
  }
  return 1;
}

DWORD win_mutex_wait(HANDLE handle, DWORD milliseconds) {
  auto object = mutex_of(handle);
  if (object == nullptr) return WAIT_FAILED;
  return take(*object, milliseconds);
}

bool win_is_mutex_handle(HANDLE handle) {
  WinHandleEntry entry;
  return win_handle_lookup(handle, &entry) && entry.object != nullptr &&
         entry.object->kind == WinObjectKind::mutex;
}
