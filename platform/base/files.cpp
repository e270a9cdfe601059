// Files through the path boundary: the run-time library's name and descriptor
// calls, the Win32 file-handle, whole-file, directory, search, volume and
// security calls, and the fault injection that tests use to fail a write.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "handles.h"
#include "nameindex.h"
#include "platform/mapping.h"

namespace {

constexpr size_t kNativeMax = 4096;
constexpr DWORD kErrorDirectory = 267;  // ERROR_DIRECTORY: not a directory

// ---- Fault injection ----

constexpr int kFaultKinds = 3;

struct FaultState {
  std::mutex lock;
  bool env_read = false;
  int remaining[kFaultKinds] = {};  // calls until the failing one; 0 = off
  // ZEL_FAULT_COUNT: the native file that learns this process's counts.
  std::string count_file;
  long calls[kFaultKinds] = {};  // calls of each kind, counted while count_file is set
};

const char* const kFaultNames[kFaultKinds] = {"write", "rename", "create"};

FaultState& faults() {
  static FaultState state;
  return state;
}

// True while nothing is armed and ZEL_FAULT has been read: the common case
// costs one load.
std::atomic<bool> g_faults_quiet{false};

void update_quiet_locked(const FaultState& state) {
  bool quiet = state.env_read && state.count_file.empty();
  for (int remaining : state.remaining) quiet = quiet && remaining == 0;
  g_faults_quiet.store(quiet, std::memory_order_relaxed);
}

// Appends one line to the count file in a single write (O_APPEND), so that
// the lines of several processes never mix; not itself counted or failed.
void append_count_line(const std::string& file, const std::string& line) {
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t written = write(fd, line.data(), line.size());
  (void)written;  // a lost count line shows as a missing process in the file
  close(fd);
}

// "<pid> <program> ", the program's name without its directory (in either form).
std::string count_line_head() {
  const char* name = program_invocation_name;
  for (const char* at = name; *at != '\0'; at++) {
    if (*at == '/' || *at == '\\') name = at + 1;
  }
  return std::to_string(getpid()) + " " + name + " ";
}

// At exit: "<pid> <program> counts write:W,rename:R,create:C".
void report_fault_counts() {
  FaultState& state = faults();
  std::string file, line;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.count_file.empty()) return;
    file = state.count_file;
    line = count_line_head() + "counts";
    for (int kind = 0; kind < kFaultKinds; kind++) {
      line += std::string(kind == 0 ? " " : ",") + kFaultNames[kind] + ":" +
              std::to_string(state.calls[kind]);
    }
  }
  append_count_line(file, line + "\n");
}

// ZEL_FAULT_COUNT names a file to which the process appends its counts of
// each kind at exit and a line for each fault that fired.
void read_count_variable_locked(FaultState* state) {
  const char* file = win_getenv("ZEL_FAULT_COUNT");
  state->count_file = file != nullptr ? file : "";
  static bool registered = false;
  if (!state->count_file.empty() && !registered) registered = atexit(report_fault_counts) == 0;
}

// "write:3,rename:1" into the counters.
void read_fault_variable_locked(FaultState* state) {
  state->env_read = true;
  read_count_variable_locked(state);
  const char* value = win_getenv("ZEL_FAULT");
  if (value == nullptr) return;
  std::string text = value;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const size_t colon = item.find(':');
    if (colon != std::string::npos) {
      const std::string name = item.substr(0, colon);
      const int nth = atoi(item.c_str() + colon + 1);
      for (int kind = 0; kind < kFaultKinds; kind++) {
        if (name == kFaultNames[kind]) state->remaining[kind] = nth > 0 ? nth : 0;
      }
    }
    at = end + 1;
  }
}

// Counts one call of `kind`; true when it is the one that must fail.
bool fault_hits(WinFaultKind kind) {
  if (g_faults_quiet.load(std::memory_order_relaxed)) return false;
  FaultState& state = faults();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.env_read) read_fault_variable_locked(&state);
  int& remaining = state.remaining[static_cast<int>(kind)];
  const bool hit = remaining > 0 && --remaining == 0;
  update_quiet_locked(state);
  if (state.count_file.empty()) return hit;
  const long nth = ++state.calls[static_cast<int>(kind)];
  if (hit) {
    append_count_line(state.count_file, count_line_head() + "fired " +
                                            kFaultNames[static_cast<int>(kind)] + ":" +
                                            std::to_string(nth) + "\n");
  }
  return hit;
}

// The errno of an injected fault.
int fault_errno(WinFaultKind kind) { return kind == WinFaultKind::rename ? EIO : ENOSPC; }

bool fault_fails(WinFaultKind kind) {
  if (!fault_hits(kind)) return false;
  errno = fault_errno(kind);
  return true;
}

// ---- Names ----

// The native path of a Windows-form name; false with errno ENOENT when the
// name has no native form (unmapped drive, another computer, too long).
bool native_name(const char* name, char* out) {
  if (name == nullptr || win_to_native_path(name, out, kNativeMax) == 0) {
    errno = name == nullptr ? EINVAL : ENOENT;
    return false;
  }
  return true;
}

// A native path without its trailing '/' (kept by the path layer for names
// that end in '\'), except for "/" itself.
void trim_trailing_slash(char* native) {
  size_t length = strlen(native);
  while (length > 1 && native[length - 1] == '/') native[--length] = '\0';
}

// Permission bits as this layer creates them: never group- or world-writable.
mode_t safe_mode(mode_t mode) { return mode & 0755; }

// ---- The name index in step with this layer's own changes ----
// Each change made here is told to the index of its directory, so that the
// process's own writes do not make it read the directory again; a change
// that failed makes the index forget the directory.

bool same_directory(const char* a, const char* b) {
  const char* slash_a = strrchr(a, '/');
  const char* slash_b = strrchr(b, '/');
  if (slash_a == nullptr || slash_b == nullptr) return slash_a == slash_b;
  return slash_a - a == slash_b - b && strncmp(a, b, static_cast<size_t>(slash_a - a)) == 0;
}

// Hands back `result` (0 or -1 with errno) after telling the index.
int noted(const char* path, bool present, int result) {
  const int error_number = errno;
  if (result == 0) {
    win_name_index_after_change(path, present);
  } else {
    win_name_index_forget(path);
  }
  errno = error_number;
  return result;
}

int noted_mkdir(const char* native, mode_t mode) {
  win_name_index_before_change(native);
  const int result = mkdir(native, mode);
  return noted(native, true, result);
}

int noted_rmdir(const char* native) {
  win_name_index_before_change(native);
  const int result = rmdir(native);
  return noted(native, false, result);
}

int noted_unlink(const char* native) {
  win_name_index_before_change(native);
  const int result = unlink(native);
  return noted(native, false, result);
}

void before_rename(const char* from, const char* to) {
  win_name_index_before_change(from);
  if (!same_directory(from, to)) win_name_index_before_change(to);
}

// Hands back `result` of a rename from `from` to `to` after telling the index.
int noted_rename_result(const char* from, const char* to, int result) {
  if (result != 0) {
    const int error_number = errno;
    win_name_index_forget(from);
    win_name_index_forget(to);
    errno = error_number;
    return result;
  }
  if (strcmp(from, to) == 0) return result;
  const int error_number = errno;
  win_name_index_after_change(from, false);
  win_name_index_after_change(to, true);
  errno = error_number;
  return result;
}

int noted_rename(const char* from, const char* to) {
  before_rename(from, to);
  const int result = rename(from, to);
  return noted_rename_result(from, to, result);
}

// ---- Descriptors ----

// Cuts an opened regular file to nothing: through the descriptor when it may
// write, else by name (a truncation asked with read access only). A file
// with a view or mapping is refused (EBUSY): its pages would lose their file.
int truncate_opened(int fd, const char* native, bool writing) {
  if (win_file_mapped_beyond(fd, 0)) {
    errno = EBUSY;
    return -1;
  }
  return writing ? ftruncate(fd, 0) : truncate(native, 0);
}

// Opens an existing file. Opening a read-only file (no owner-write bit) for
// writing or truncation is refused with EACCES whoever asks, as Win32
// refuses it; the file is cut only after that test. A directory is no file
// to open (EACCES, as the run-time library answers), also for reading.
int open_existing(const char* native, int flags) {
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  const bool truncating = (flags & O_TRUNC) != 0;
  const int fd = open(native, flags & ~(O_CREAT | O_TRUNC));
  if (fd < 0) {
    if (errno == EISDIR) errno = EACCES;
    return fd;
  }
  struct stat info;
  int error_number = 0;
  if (fstat(fd, &info) != 0) {
    error_number = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error_number = EACCES;
  } else if (!writing && !truncating) {
    return fd;
  } else if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
    error_number = EACCES;
  } else if (truncating && S_ISREG(info.st_mode) && truncate_opened(fd, native, writing) != 0) {
    error_number = errno;
  }
  if (error_number == 0) return fd;
  close(fd);
  errno = error_number;
  return -1;
}

// Opens `native`. With O_CREAT, a call that makes the file counts as a
// create (and may be failed by injection); opening an existing file does not.
int open_counted(const char* native, int flags, mode_t permissions, bool* existed) {
  if (existed != nullptr) *existed = false;
  if ((flags & O_CREAT) == 0) return open_existing(native, flags);
  for (;;) {
    if ((flags & O_EXCL) == 0) {
      const int fd = open_existing(native, flags);
      if (fd >= 0 || errno != ENOENT) {
        if (fd >= 0 && existed != nullptr) *existed = true;
        return fd;
      }
    }
    if (fault_fails(WinFaultKind::create)) return noted(native, true, -1);
    win_name_index_before_change(native);
    const int fd = open(native, flags | O_EXCL, permissions);
    noted(native, true, fd >= 0 ? 0 : -1);
    if (fd >= 0 || errno != EEXIST || (flags & O_EXCL) != 0) return fd;
    // A link to nothing is no file to open nor one to make through it.
    struct stat info;
    if (lstat(native, &info) == 0 && S_ISLNK(info.st_mode) && stat(native, &info) != 0) {
      errno = ENOENT;
      return -1;
    }
    // Made by someone else between the two opens: open it as existing.
  }
}

// Writes all of `buffer` (a short write is continued); the count written
// before a failure, with errno set, or -1 when nothing was written.
int64_t write_all(int fd, const void* buffer, size_t size) {
  const char* at = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t wrote = write(fd, at + done, size - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    done += static_cast<size_t>(wrote);
  }
  return static_cast<int64_t>(done);
}

int64_t read_retrying(int fd, void* buffer, size_t size) {
  for (;;) {
    const ssize_t got = read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// ---- Streams: stdio over a descriptor, each buffer flush counted ----

ssize_t stream_read(void* cookie, char* buffer, size_t size) {
  return read_retrying(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer, size);
}

ssize_t stream_write(void* cookie, const char* buffer, size_t size) {
  if (fault_fails(WinFaultKind::write)) return 0;  // stdio sees the error and errno
  const int64_t wrote =
      write_all(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer, size);
  return wrote < 0 ? 0 : static_cast<ssize_t>(wrote);
}

int stream_seek(void* cookie, off64_t* offset, int whence) {
  const off64_t at = lseek64(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int stream_close(void* cookie) {
  return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

const cookie_io_functions_t kStreamFunctions = {stream_read, stream_write, stream_seek,
                                                stream_close};

// A stream that can only read a regular file is the C library's own file
// stream: no write can reach the fault injection, and large reads go
// straight into the caller's buffer instead of through 8 KB copies. Reads
// of a regular file are not interrupted by signals, so the retry on EINTR
// of the streams above is not needed; anything else (a FIFO, a device)
// keeps them.
bool plain_read_stream(int fd, const char* stdio_mode) {
  if (strcmp(stdio_mode, "r") != 0) return false;
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// The open() flags and the stdio mode of an fopen mode; false when invalid.
bool parse_stream_mode(const char* mode, int* flags, char* stdio_mode) {
  if (mode == nullptr) return false;
  bool plus = false;
  bool exclusive = false;
  for (const char* at = mode + 1; *at != '\0'; at++) {
    if (*at == '+') {
      plus = true;
    } else if (*at == 'x') {
      exclusive = true;
    } else if (*at != 'b' && *at != 't' && *at != 'e' && *at != 'c' && *at != 'N') {
      return false;
    }
  }
  switch (mode[0]) {
    case 'r':
      *flags = plus ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | (exclusive ? O_EXCL : 0);
      break;
    case 'a':
      *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  stdio_mode[0] = mode[0];
  stdio_mode[1] = plus ? '+' : '\0';
  stdio_mode[2] = '\0';
  return true;
}

}  // namespace

// ---- Fault injection ----

void win_fault_set(WinFaultKind kind, int nth) {
  FaultState& state = faults();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.env_read) read_fault_variable_locked(&state);
  state.remaining[static_cast<int>(kind)] = nth > 0 ? nth : 0;
  update_quiet_locked(state);
}

void win_fault_reset() {
  FaultState& state = faults();
  std::lock_guard<std::mutex> guard(state.lock);
  state.env_read = false;
  for (int& remaining : state.remaining) remaining = 0;
  update_quiet_locked(state);
}

// Counts one call of `kind` made outside this file (the registry store's
// writes go through SQLite, not through win_write); true when it must fail.
bool win_fault_take(WinFaultKind kind) { return fault_fails(kind); }

bool win_sync_directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0 || errno == EINVAL;  // some file systems sync nothing
  const int saved = errno;
  close(fd);
  errno = saved;
  return synced;
}

int win_sync_parent_directory(const char* name) {
  char native[kNativeMax];
  if (!native_name(name, native)) return -1;
  trim_trailing_slash(native);
  return win_sync_directory_of(native) ? 0 : -1;
}

// ---- The run-time library's calls ----

FILE* win_fopen(const char* name, const char* mode) {
  int flags = 0;
  char stdio_mode[3];
  if (!parse_stream_mode(mode, &flags, stdio_mode)) {
    errno = EINVAL;
    return nullptr;
  }
  char native[kNativeMax];
  if (!native_name(name, native)) return nullptr;
  const int fd = open_counted(native, flags | O_CLOEXEC, 0644, nullptr);
  if (fd < 0) return nullptr;
  FILE* stream = plain_read_stream(fd, stdio_mode) ? fdopen(fd, stdio_mode) : nullptr;
  if (stream == nullptr) {
    stream = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), stdio_mode,
                         kStreamFunctions);
    // fileno() of the stream answers its descriptor, as for any file stream;
    // every read and write still goes through the functions above.
    if (stream != nullptr) stream->_fileno = fd;
  }
  if (stream == nullptr) {
    const int error_number = errno;
    close(fd);
    errno = error_number;
    return nullptr;
  }
  return stream;
}

int win_open(const char* name, int flags, int pmode) {
  char native[kNativeMax];
  if (!native_name(name, native)) return -1;
  flags &= ~(_O_TEXT | _O_BINARY);
  const mode_t permissions = safe_mode(static_cast<mode_t>(pmode)) | S_IRUSR;
  return open_counted(native, flags | O_CLOEXEC, permissions, nullptr);
}

int64_t win_read(int fd, void* buffer, size_t size) { return read_retrying(fd, buffer, size); }

int64_t win_write(int fd, const void* buffer, size_t size) {
  if (fault_fails(WinFaultKind::write)) return -1;
  return write_all(fd, buffer, size);
}

int64_t win_lseek(int fd, int64_t offset, int whence) {
  return lseek64(fd, static_cast<off64_t>(offset), whence);
}

int win_close(int fd) { return close(fd); }

int win_stat(const char* name, struct stat* out) {
  char native[kNativeMax];
  if (!native_name(name, native)) return -1;
  return stat(native, out);
}

int win_access(const char* name, int mode) {
  char native[kNativeMax];
  if (!native_name(name, native)) return -1;
  int native_mode = F_OK;
  if ((mode & 2) != 0) native_mode |= W_OK;
  if ((mode & 4) != 0) native_mode |= R_OK;
  if (access(native, native_mode) != 0) return -1;
  // Read-only is the owner's missing write bit, also for a privileged user.
  struct stat info;
  if ((mode & 2) != 0 && (stat(native, &info) != 0 || (info.st_mode & S_IWUSR) == 0)) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

int win_chmod(const char* name, int mode) {
  char native[kNativeMax];
  if (!native_name(name, native)) return -1;
  struct stat info;
  if (stat(native, &info) != 0) return -1;
  mode_t bits = info.st_mode & 07777;
  bits = (mode & _S_IWRITE) != 0 ? (bits | S_IWUSR) : (bits & ~static_cast<mode_t>(0222));
  return chmod(native, bits);
}

int win_copy_exec_bits(const char* from, const char* to) {
  char source[kNativeMax], target[kNativeMax];
  if (!native_name(from, source) || !native_name(to, target)) return -1;
  struct stat have, made;
  if (stat(source, &have) != 0 || stat(target, &made) != 0) return -1;
  const mode_t exec = have.st_mode & 0111;
  const mode_t bits = (made.st_mode & 07777 & ~static_cast<mode_t>(0111)) | exec;
  return bits == (made.st_mode & 07777) ? 0 : chmod(target, bits);
}

int win_mkdir(const char* name) {
  char native[kNativeMax];
  if (!native_name(name, native)) return -1;
  trim_trailing_slash(native);
  if (fault_fails(WinFaultKind::create)) return noted(native, true, -1);
  return noted_mkdir(native, 0755);
}

int win_rmdir(const char* name) {
  char native[kNativeMax];
  if (!native_name(name, native)) return -1;
  trim_trailing_slash(native);
  return noted_rmdir(native);
}

namespace {

// rename that refuses an existing target (EEXIST), counted for injection;
// the caller tells the name index.
int rename_no_replace_untold(const char* from, const char* to) {
  if (fault_fails(WinFaultKind::rename)) return -1;
  struct stat info;
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: check, then rename.
  if (lstat(to, &info) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
}

// The same, telling the index. A name that differs only in case finds the
// file itself: nothing to do.
int rename_no_replace(const char* from, const char* to) {
  if (strcmp(from, to) == 0) {
    if (fault_fails(WinFaultKind::rename)) return -1;
    struct stat info;
    return lstat(from, &info);
  }
  before_rename(from, to);
  const int result = rename_no_replace_untold(from, to);
  return noted_rename_result(from, to, result);
}

}  // namespace

int win_rename(const char* from, const char* to) {
  char native_from[kNativeMax];
  char native_to[kNativeMax];
  if (!native_name(from, native_from) || !native_name(to, native_to)) return -1;
  trim_trailing_slash(native_from);
  trim_trailing_slash(native_to);
  return rename_no_replace(native_from, native_to);
}

int win_utime(const char* name, int64_t access_time, int64_t modification_time) {
  char native[kNativeMax];
  if (!native_name(name, native)) return -1;
  struct timespec times[2] = {};
  times[0].tv_sec = static_cast<time_t>(access_time);
  times[1].tv_sec = static_cast<time_t>(modification_time);
  return utimensat(AT_FDCWD, native, times, 0);
}

// ---- Win32: handles and file contents ----

namespace {

uint64_t join_words(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// The Win32 failure of the call just made on `native`: a missing file whose
// directory is missing too is a missing path, as Win32 tells them apart.
void fail_on_path(const char* native) {
  const int error_number = errno;
  DWORD error = win_error_of_errno(error_number);
  if (error_number == ENOENT) {
    std::string parent = native;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    parent.erase(parent.find_last_of('/') + 1);
    struct stat info;
    if (!parent.empty() && (stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
      error = ERROR_PATH_NOT_FOUND;
    }
  }
  win_set_failure(error, error_number);
}

// The native name of a Win32 call's argument; false with ERROR_PATH_NOT_FOUND
// (or ERROR_INVALID_PARAMETER for NULL).
bool native_for_win32(const char* name, char* out) {
  if (native_name(name, out)) return true;
  if (name == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
  } else {
    win_set_failure(ERROR_PATH_NOT_FOUND, ENOENT);
  }
  return false;
}

// Win32 refuses names that hold a wildcard or a character no file name
// may hold, and a file name that ends in a separator: ERROR_INVALID_NAME,
// before anything is touched. A NULL name is left to the caller's check.
bool valid_win32_name(const char* name, bool file) {
  if (name == nullptr) return true;
  const size_t length = strlen(name);
  const bool bad = strpbrk(name, "*?<>|\"") != nullptr ||
                   (file && length > 0 && (name[length - 1] == '\\' || name[length - 1] == '/'));
  if (bad) win_set_failure(ERROR_INVALID_NAME, EINVAL);
  return !bad;
}

// CreateFileA of a device name: NUL the null device, CON standard input
// (read access) or output; the other devices are not there.
int open_device(WinDevice device, DWORD access) {
  if (device == WinDevice::nul) {
    return open("/dev/null", ((access & GENERIC_WRITE) != 0 ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  }
  if (device == WinDevice::con) {
    return fcntl((access & GENERIC_WRITE) != 0 ? 1 : 0, F_DUPFD_CLOEXEC, 0);
  }
  errno = ENOENT;
  return -1;
}

// The descriptor behind a handle of `kind`; -1 with ERROR_INVALID_HANDLE.
int fd_of_kind(HANDLE handle, WinObjectKind kind) {
  WinHandleEntry entry;
  if (!win_handle_find(handle, &entry)) return -1;
  if (entry.fd < 0 || entry.object == nullptr || entry.object->kind != kind) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return -1;
  }
  return entry.fd;
}

// The descriptor and entry of a file or pipe handle; -1 with
// ERROR_INVALID_HANDLE for any other.
int io_fd(HANDLE handle, WinHandleEntry* entry) {
  if (!win_handle_find(handle, entry)) return -1;
  if (entry->fd < 0 || entry->object == nullptr ||
      (entry->object->kind != WinObjectKind::file && entry->object->kind != WinObjectKind::pipe)) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return -1;
  }
  return entry->fd;
}

// The descriptor for a read or a write of `size` bytes at `buffer`, its
// arguments checked and nothing done yet; -1 with the failure set.
int transfer_fd(HANDLE handle, const void* buffer, DWORD size, DWORD* done, void* overlapped,
                WinHandleEntry* entry) {
  if (done != nullptr) *done = 0;
  const int fd = io_fd(handle, entry);
  if (fd < 0) return -1;
  if (overlapped != nullptr || (buffer == nullptr && size > 0)) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return -1;
  }
  return fd;
}

// open() flags for a creation disposition; false when it is unknown.
bool disposition_flags(DWORD disposition, int* flags) {
  switch (disposition) {
    case CREATE_NEW:
      *flags = O_CREAT | O_EXCL;
      return true;
    case CREATE_ALWAYS:
      *flags = O_CREAT | O_TRUNC;
      return true;
    case OPEN_EXISTING:
      *flags = 0;
      return true;
    case OPEN_ALWAYS:
      *flags = O_CREAT;
      return true;
    case TRUNCATE_EXISTING:
      *flags = O_TRUNC;
      return true;
    default:
      return false;
  }
}

int access_flags(DWORD access) {
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  if (read && write) return O_RDWR;
  return write ? O_WRONLY : O_RDONLY;
}

}  // namespace

HANDLE CreateFileA(const char* name, DWORD access, DWORD /*share*/, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE /*template_file*/) {
  int open_flags = 0;
  if (name == nullptr || !disposition_flags(disposition, &open_flags)) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return INVALID_HANDLE_VALUE;
  }
  if (!valid_win32_name(name, true)) return INVALID_HANDLE_VALUE;
  const bool inherit = security != nullptr && security->bInheritHandle != 0;
  const WinDevice device = win_device_of(name);
  if (device != WinDevice::none) {
    int fd = open_device(device, access);
    if (fd >= 0 && inherit) fcntl(fd, F_SETFD, 0);
    if (fd < 0) {
      win_set_failure(device == WinDevice::other ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED, errno);
      return INVALID_HANDLE_VALUE;
    }
    SetLastError(0);
    return win_handle_insert(fd, true, std::make_shared<WinObject>(WinObjectKind::file));
  }
  char native[kNativeMax];
  if (!native_for_win32(name, native)) return INVALID_HANDLE_VALUE;
  open_flags |= access_flags(access) | (inherit ? 0 : O_CLOEXEC);
  const mode_t permissions = (flags & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
  bool existed = false;
  const int fd = open_counted(native, open_flags, permissions, &existed);
  if (fd < 0) {
    if (errno == EBUSY) {
      win_set_failure(ERROR_USER_MAPPED_FILE, EBUSY);  // a view would lose its file
    } else {
      fail_on_path(native);
    }
    return INVALID_HANDLE_VALUE;
  }
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {  // a directory is no file handle
    close(fd);
    win_set_failure(ERROR_ACCESS_DENIED, EACCES);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = win_handle_insert(fd, true, std::make_shared<WinObject>(WinObjectKind::file));
  const bool reports_existing = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  SetLastError(reports_existing && existed ? ERROR_ALREADY_EXISTS : 0);
  return handle;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD size, DWORD* done, void* overlapped) {
  WinHandleEntry entry;
  const int fd = transfer_fd(handle, buffer, size, done, overlapped, &entry);
  if (fd < 0) return 0;
  const int64_t got = read_retrying(fd, buffer, size);
  if (got < 0) {
    win_fail_from_errno();
    return 0;
  }
  if (got == 0 && size > 0 && entry.object->kind == WinObjectKind::pipe) {
    win_set_failure(ERROR_BROKEN_PIPE, EPIPE);  // every writer is gone
    return 0;
  }
  if (done != nullptr) *done = static_cast<DWORD>(got);
  return 1;
}

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD size, DWORD* done, void* overlapped) {
  WinHandleEntry entry;
  const int fd = transfer_fd(handle, buffer, size, done, overlapped, &entry);
  if (fd < 0) return 0;
  const bool pipe = entry.object->kind == WinObjectKind::pipe;
  if (!pipe && fault_fails(WinFaultKind::write)) {
    win_fail_from_errno();
    return 0;
  }
  int64_t wrote = 0;
  if (pipe) {
    // A reader that is gone must not end the process: SIGPIPE is held back
    // for this write and a pending one taken away again.
    sigset_t pipe_signal;
    sigset_t before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    wrote = write_all(fd, buffer, size);
    const int error_number = errno;
    if (wrote < static_cast<int64_t>(size) && error_number == EPIPE) {
      const timespec none = {0, 0};
      sigtimedwait(&pipe_signal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error_number;
  } else {
    wrote = write_all(fd, buffer, size);
  }
  if (wrote < static_cast<int64_t>(size)) {
    if (wrote > 0 && done != nullptr) *done = static_cast<DWORD>(wrote);
    win_fail_from_errno();
    return 0;
  }
  if (done != nullptr) *done = static_cast<DWORD>(wrote);
  return 1;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
  const int fd = fd_of_kind(file, WinObjectKind::file);
  if (fd < 0) return INVALID_SET_FILE_POINTER;
  if (method > FILE_END) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return INVALID_SET_FILE_POINTER;
  }
  const int64_t move = distance_high != nullptr
                           ? static_cast<int64_t>(join_words(static_cast<DWORD>(*distance_high),
                                                             static_cast<DWORD>(distance)))
                           : distance;
  int64_t from = 0;
  if (method == FILE_CURRENT) {
    from = lseek64(fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat info;
    from = fstat(fd, &info) == 0 ? info.st_size : -1;
  }
  if (from < 0) {
    win_fail_from_errno();
    return INVALID_SET_FILE_POINTER;
  }
  if (move < -from) {  // the position stays where it was
    win_set_failure(ERROR_NEGATIVE_SEEK, EINVAL);
    return INVALID_SET_FILE_POINTER;
  }
  const off64_t position = lseek64(fd, static_cast<off64_t>(from + move), SEEK_SET);
  if (position < 0) {
    win_fail_from_errno();
    return INVALID_SET_FILE_POINTER;
  }
  const uint64_t value = static_cast<uint64_t>(position);
  if (distance_high != nullptr) *distance_high = static_cast<LONG>(value >> 32);
  SetLastError(0);
  return static_cast<DWORD>(value);
}

BOOL SetEndOfFile(HANDLE file) {
  const int fd = fd_of_kind(file, WinObjectKind::file);
  if (fd < 0) return 0;
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
    win_set_failure(ERROR_ACCESS_DENIED, EACCES);
    return 0;
  }
  const off64_t position = lseek64(fd, 0, SEEK_CUR);
  if (position < 0) {
    win_fail_from_errno();
    return 0;
  }
  // Cutting under a view would leave pages without file behind them.
  if (win_file_mapped_beyond(fd, static_cast<uint64_t>(position))) {
    win_set_failure(ERROR_USER_MAPPED_FILE, EACCES);
    return 0;
  }
  if (ftruncate64(fd, position) != 0) {
    win_fail_from_errno();
    return 0;
  }
  return 1;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
  const int fd = fd_of_kind(file, WinObjectKind::file);
  struct stat info;
  if (fd < 0) return INVALID_FILE_SIZE;
  if (fstat(fd, &info) != 0) {
    win_fail_from_errno();
    return INVALID_FILE_SIZE;
  }
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (high != nullptr) *high = static_cast<DWORD>(size >> 32);
  SetLastError(0);
  return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE file) {
  WinHandleEntry entry;
  const int fd = io_fd(file, &entry);
  if (fd < 0) return 0;
  if (entry.object->kind == WinObjectKind::pipe) return 1;  // pipes hold nothing back
  if (fsync(fd) != 0 && errno != EINVAL) {
    win_fail_from_errno();
    return 0;
  }
  return 1;
}

intptr_t _get_osfhandle(int fd) {
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return -1;
  }
  HANDLE handle = win_handle_value_of_fd(fd);
  WinHandleEntry entry;
  // A handle that owns the descriptor is the live one; a borrowed entry may
  // be left from an earlier descriptor of the same number and is renewed.
  if (win_handle_lookup(handle, &entry) && entry.owns_fd) return reinterpret_cast<intptr_t>(handle);
  struct stat info;
  const bool pipe_like =
      fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
  win_handle_insert(
      fd, false,
      std::make_shared<WinObject>(pipe_like ? WinObjectKind::pipe : WinObjectKind::file));
  return reinterpret_cast<intptr_t>(handle);
}

int _open_osfhandle(intptr_t handle, int /*flags*/) {
  HANDLE value = reinterpret_cast<HANDLE>(handle);
  const int fd = win_handle_io_fd(value);
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  win_handle_set_owns_fd(value, false);
  return fd;
}

// ---- Win32: whole files and directories ----

namespace {

// Files are copied in chunks of this size, each one write for injection.
constexpr size_t kCopyChunk = size_t{1} << 20;

// Is the file or directory read-only (no owner-write bit)?
bool read_only(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

// Copies the rest of `from` into `to` by chunks, each counted as a write:
// copy_file_range, else sendfile, else read and write. false with errno.
// `expected` is the source's size when known (0 otherwise): once that much
// is copied the end is taken as reached without a call to find it, and is
// counted as the write that would have found it.
bool copy_contents(int from, int to, uint64_t expected) {
  enum class Way { range, send, plain } way = Way::range;
  std::vector<char> buffer;
  uint64_t copied = 0;
  for (;;) {
    if (fault_fails(WinFaultKind::write)) return false;
    if (expected > 0 && copied >= expected) return true;
    const size_t ask = expected > copied && expected - copied < kCopyChunk
                           ? static_cast<size_t>(expected - copied)
                           : kCopyChunk;
    ssize_t done = -1;
    if (way == Way::range) {
      done = copy_file_range(from, nullptr, to, nullptr, ask, 0);
      if (done < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                       errno == EOPNOTSUPP || errno == EBADF)) {
        way = Way::send;
      }
    }
    if (way == Way::send && done < 0) {
      done = sendfile(to, from, nullptr, ask);
      if (done < 0 && (errno == EINVAL || errno == ENOSYS)) way = Way::plain;
    }
    if (way == Way::plain && done < 0) {
      if (buffer.empty()) buffer.resize(kCopyChunk);
      done = read_retrying(from, buffer.data(), ask);
      if (done > 0 && write_all(to, buffer.data(), static_cast<size_t>(done)) != done) return false;
    }
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) return true;
    copied += static_cast<uint64_t>(done);
  }
}

// Characters of temporary names from a generator seeded once from the
// kernel: the names need to be unlikely, not secret, as O_EXCL settles who
// made the file.
void temp_name_chars(char* out, int count) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mutex lock;
  static uint64_t s_state = 0;
  const std::lock_guard<std::mutex> guard(lock);
  if (s_state == 0) {
    if (getrandom(&s_state, sizeof s_state, 0) != static_cast<ssize_t>(sizeof s_state)) {
      s_state = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^
                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&s_state));
    }
    s_state |= 1;
  }
  for (int i = 0; i < count; i++) {
    s_state ^= s_state << 13;  // xorshift64
    s_state ^= s_state >> 7;
    s_state ^= s_state << 17;
    out[i] = kChars[(s_state >> 32) % (sizeof kChars - 1)];
  }
}

constexpr int kTempBesideChars = 6;
constexpr int kTempBesideTries = 100;
constexpr size_t kNameMax = 255;  // bytes in one component

// The name of a temporary beside `target`: ".<name>.XXXXXX", the name cut
// short so that the temporary of a long name is still a valid component.
std::string temp_pattern_beside(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const size_t cut = slash == std::string::npos ? 0 : slash + 1;
  const size_t room = kNameMax - 2 - kTempBesideChars;  // the dots and the characters
  return target.substr(0, cut) + "." + target.substr(cut, room) + "." +
         std::string(kTempBesideChars, 'X');
}

// Makes a fresh file beside `target` (".<name>.XXXXXX") with the mode
// `mode`; its descriptor and native name, or -1 with errno.
int make_temp_beside(const std::string& target, mode_t mode, std::string* temp) {
  std::string name = temp_pattern_beside(target);
  if (name.size() >= kNativeMax) {
    errno = ENAMETOOLONG;
    return -1;
  }
  for (int attempt = 0; attempt < kTempBesideTries; attempt++) {
    temp_name_chars(name.data() + name.size() - kTempBesideChars, kTempBesideChars);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      *temp = std::move(name);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// What a copy needs of its source: the open descriptor, its record and the
// mode the copy gets.
struct CopyLook {
  int source;
  const struct stat* info;
  mode_t mode;
};

// Fills the new file `target` from the source and gives it the source's
// mode and modification time; false with errno.
bool fill_copy(const CopyLook& look, int target) {
  const struct timespec times[2] = {{0, UTIME_NOW}, look.info->st_mtim};
  const uint64_t expected =
      S_ISREG(look.info->st_mode) ? static_cast<uint64_t>(look.info->st_size) : 0;
  if (!copy_contents(look.source, target, expected)) return false;
  // The mode given at creation stands unless the umask took bits away; a
  // look at it is cheaper than a change of it.
  struct stat made;
  if (fstat(target, &made) != 0 || (made.st_mode & 07777) != look.mode) {
    if (fchmod(target, look.mode) != 0) return false;
  }
  return futimens(target, times) == 0;
}

// Sets the Win32 failure of errno `error_number` and answers false.
bool fail_with(int error_number) {
  errno = error_number;
  win_fail_from_errno();
  return false;
}

// The copy through a temporary file beside the target, renamed into place
// when complete. The Win32 error is set on failure. `replacing` says an
// existing file is replaced: the copy is then on disk before the rename and
// the rename after it, so a system crash leaves the old file or the new one,
// never an empty name where the old file was. A new name risks no old data,
// so fresh trees copy without a sync per file.
bool copy_named(const CopyLook& look, const char* to, bool fail_if_exists, bool replacing) {
  std::string temp;
  const int target = make_temp_beside(to, look.mode, &temp);
  if (target < 0) {
    fail_on_path(to);
    return false;
  }
  bool done = fill_copy(look, target) && (!replacing || fsync(target) == 0 || errno == EINVAL);
  int error_number = errno;
  if (close(target) != 0 && done) {
    done = false;
    error_number = errno;
  }
  if (done) {
    if (fail_if_exists) {
      done = rename_no_replace_untold(temp.c_str(), to) == 0;
    } else {
      done = !fault_fails(WinFaultKind::rename) && rename(temp.c_str(), to) == 0;
    }
    error_number = errno;
  }
  if (done) {
    if (replacing) win_sync_directory_of(to);  // the new name stands whatever this says
    return true;
  }
  unlink(temp.c_str());
  return fail_with(error_number);
}

enum class Outcome { done, failed, unsupported };

// Gives the unnamed file open as `fd` the name `to`: by the descriptor
// itself where the kernel allows it this process, else through the
// descriptor's entry under /proc. EEXIST when the name is taken.
int link_unnamed(int fd, const char* to) {
  static std::atomic<bool> s_by_descriptor{true};
  const bool tried = s_by_descriptor.load(std::memory_order_relaxed);
  if (tried) {
    if (linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0) return 0;
    if (errno != EPERM && errno != EINVAL && errno != ENOENT) return -1;
  }
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int linked = linkat(AT_FDCWD, path, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
  // Refused by descriptor but linked through /proc: the kernel wants the
  // capability this process lacks, so later links go through /proc at once.
  if (tried && linked == 0) s_by_descriptor.store(false, std::memory_order_relaxed);
  return linked;
}

// Links the unnamed file `fd` under a fresh temporary name beside `to` and
// renames that over `to`: the replacement of a target that exists.
bool link_replacing(int fd, const char* to) {
  std::string temp = temp_pattern_beside(to);
  for (int attempt = 0; attempt < kTempBesideTries; attempt++) {
    temp_name_chars(temp.data() + temp.size() - kTempBesideChars, kTempBesideChars);
    if (link_unnamed(fd, temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (rename(temp.c_str(), to) == 0) return true;
    const int error_number = errno;
    unlink(temp.c_str());
    errno = error_number;
    return false;
  }
  errno = EEXIST;
  return false;
}

// The copy into an unnamed file in the target's directory (O_TMPFILE) that
// gets its name when complete: a new target costs one entry made, where a
// temporary name costs three changes of the directory. unsupported (nothing
// done, nothing counted) when the file system makes no unnamed files or
// they cannot be linked.
Outcome copy_unnamed(const CopyLook& look, const char* to, bool fail_if_exists) {
  const char* slash = strrchr(to, '/');
  if (slash == nullptr) return Outcome::unsupported;
  const std::string dir = slash == to ? std::string("/") : std::string(to, slash);
  const int target = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, look.mode);
  if (target < 0) return Outcome::unsupported;
  if (!fill_copy(look, target)) {
    const int error_number = errno;
    close(target);
    fail_with(error_number);
    return Outcome::failed;
  }
  if (fault_fails(WinFaultKind::rename)) {
    const int error_number = errno;
    close(target);
    fail_with(error_number);
    return Outcome::failed;
  }
  bool linked = link_unnamed(target, to) == 0;
  int error_number = errno;
  if (!linked && error_number == EEXIST && !fail_if_exists) {
    // Made meanwhile by someone else: replaced durably, as copy_named does.
    linked = (fsync(target) == 0 || errno == EINVAL) && link_replacing(target, to);
    if (linked) win_sync_directory_of(to);
    error_number = errno;
  }
  if (!linked && error_number != EEXIST) {
    // No way to name it here: the caller copies through a named temporary.
    close(target);
    return Outcome::unsupported;
  }
  if (close(target) != 0 && linked) {
    error_number = errno;
    unlink(to);
    linked = false;
  }
  if (linked) return Outcome::done;
  fail_with(error_number);
  return Outcome::failed;
}

// Copies `from` to `to` (native names) through a temporary file beside the
// target that is renamed into place. The Win32 error is set on failure.
// `to_missing` says the caller's translation found no entry `to`.
// `opened` is the source already open (this function closes it), or -1.
bool copy_file(const char* from, const char* to, bool fail_if_exists, bool to_missing = false,
               int opened = -1) {
  const int source = opened >= 0 ? opened : open(from, O_RDONLY | O_CLOEXEC);
  if (source < 0) {
    fail_on_path(from);
    return false;
  }
  const std::unique_ptr<int, void (*)(int*)> source_owner(new int(source), [](int* fd) {
    close(*fd);
    delete fd;
  });
  struct stat info;
  if (fstat(source, &info) != 0) {
    win_fail_from_errno();
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    win_set_failure(ERROR_ACCESS_DENIED, EISDIR);
    return false;
  }
  struct stat existing;
  bool absent = to_missing;
  if (!to_missing && lstat(to, &existing) != 0) {
    absent = errno == ENOENT;
  } else if (!to_missing) {
    if (fail_if_exists) {
      win_set_failure(ERROR_FILE_EXISTS, EEXIST);
      return false;
    }
    if (S_ISDIR(existing.st_mode) || read_only(existing)) {
      win_set_failure(ERROR_ACCESS_DENIED, EACCES);
      return false;
    }
  }
  // The copy keeps the source's mode bits (never group- or world-writable),
  // given at its creation and set again on the descriptor whatever the
  // umask took away, and its modification time; both before it gets its
  // name, so the target never shows without them.
  const mode_t mode = safe_mode(info.st_mode & 07777);
  const CopyLook look = {source, &info, mode};
  win_name_index_before_change(to);
  bool done = false;
  bool unnamed_tried = false;
  if (absent) {
    const Outcome outcome = copy_unnamed(look, to, fail_if_exists);
    unnamed_tried = outcome != Outcome::unsupported;
    done = outcome == Outcome::done;
    if (!unnamed_tried && lseek(source, 0, SEEK_SET) != 0) {
      win_name_index_forget(to);
      win_fail_from_errno();
      return false;
    }
  }
  if (!unnamed_tried) done = copy_named(look, to, fail_if_exists, !absent);
  if (!done) {
    win_name_index_forget(to);
    return false;  // the failure is set
  }
  win_name_index_after_change(to, true);
  return true;
}

}  // namespace

BOOL DeleteFileA(const char* name) {
  if (!valid_win32_name(name, true)) return 0;
  char native[kNativeMax];
  if (!native_for_win32(name, native)) return 0;
  struct stat info;
  if (lstat(native, &info) != 0) {
    fail_on_path(native);
    return 0;
  }
  // Win32 deletes neither directories nor read-only files.
  if (S_ISDIR(info.st_mode) || (!S_ISLNK(info.st_mode) && read_only(info))) {
    win_set_failure(ERROR_ACCESS_DENIED, EACCES);
    return 0;
  }
  if (noted_unlink(native) != 0) {
    fail_on_path(native);
    return 0;
  }
  return 1;
}

BOOL MoveFileA(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED);
}

BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
  char native_from[kNativeMax];
  char native_to[kNativeMax];
  if (!valid_win32_name(from, false) || !valid_win32_name(to, false)) return 0;
  if (!native_for_win32(from, native_from) || !native_for_win32(to, native_to)) return 0;
  trim_trailing_slash(native_from);
  trim_trailing_slash(native_to);
  struct stat source;
  if (lstat(native_from, &source) != 0) {
    fail_on_path(native_from);
    return 0;
  }
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat target;
  const bool target_exists = lstat(native_to, &target) == 0;
  const bool same =
      target_exists && target.st_dev == source.st_dev && target.st_ino == source.st_ino;
  if (target_exists && !same &&
      (!replace || S_ISDIR(target.st_mode) || S_ISDIR(source.st_mode) ||
       (!S_ISLNK(target.st_mode) && read_only(target)))) {
    // Only a file replaces a file, and never a read-only one (as the copy
    // across devices refuses it too); a directory is never replaced.
    win_set_failure(replace ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS,
                    replace ? EACCES : EEXIST);
    return 0;
  }
  const int moved = replace
                        ? (fault_fails(WinFaultKind::rename) ? -1 : noted_rename(native_from, native_to))
                        : rename_no_replace(native_from, native_to);
  if (moved == 0) return 1;
  if (errno == EEXIST) {
    win_set_failure(ERROR_ALREADY_EXISTS, EEXIST);
    return 0;
  }
  if (errno != EXDEV) {
    fail_on_path(native_to);
    return 0;
  }
  // Across devices only a file moves, as a copy and a delete.
  if ((flags & MOVEFILE_COPY_ALLOWED) == 0 || S_ISDIR(source.st_mode)) {
    win_set_failure(ERROR_NOT_SAME_DEVICE, EXDEV);
    return 0;
  }
  if (!copy_file(native_from, native_to, !replace)) return 0;
  if (noted_unlink(native_from) != 0) {
    win_fail_from_errno();
    return 0;
  }
  return 1;
}

namespace {

// The process's umask, read without changing it.
mode_t current_umask() {
  FILE* status = fopen("/proc/self/status", "r");
  mode_t mask = 022;
  if (status == nullptr) return mask;
  char line[256];
  while (fgets(line, sizeof line, status) != nullptr) {
    unsigned value = 0;
    if (sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value);
      break;
    }
  }
  fclose(status);
  return mask;
}

}  // namespace

BOOL win_create_replacement_file(const char* target, char* temp, size_t size) {
  char full[kNativeMax];
  char* file_part = nullptr;
  const DWORD length = target != nullptr ? GetFullPathNameA(target, sizeof full, full, &file_part) : 0;
  if (length == 0 || length >= sizeof full || file_part == nullptr) {
    win_set_failure(ERROR_INVALID_NAME, EINVAL);
    return 0;
  }
  char native_target[kNativeMax];
  if (!native_for_win32(full, native_target)) return 0;
  *file_part = '\0';  // the directory, with its trailing separator
  if (fault_fails(WinFaultKind::create)) {  // a creation like any other
    win_fail_from_errno();
    return 0;
  }
  if (!win_create_temp_file(full, ".", ".tmp", temp, size)) return 0;
  char native_temp[kNativeMax];
  struct stat info;
  // As everywhere here, nothing group- or world-writable comes of it.
  const mode_t mode = stat(native_target, &info) == 0
                          ? (info.st_mode & 0755) | (info.st_mode & S_IWUSR)
                          : (0644 & ~current_umask());
  if (!native_for_win32(temp, native_temp) || chmod(native_temp, mode) != 0) {
    win_fail_from_errno();
    if (native_for_win32(temp, native_temp)) unlink(native_temp);
    return 0;
  }
  return 1;
}

namespace {

// Is the directory that holds native path `to` writable (its owner-write
// bit, links followed)? From the look the translation of `to` just made at
// it, else from a stat; true when it cannot be examined (the copy then
// fails on its own).
bool target_dir_writable(const char* to) {
  std::string dir = to;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const size_t slash = dir.find_last_of('/');
  dir = slash == std::string::npos || slash == 0 ? "/" : dir.substr(0, slash);
  unsigned mode = 0;
  if (!win_name_index_looked_mode(dir, &mode)) {
    struct stat info;
    if (stat(dir.c_str(), &info) != 0) return true;
    mode = info.st_mode;
  }
  return (mode & S_IWUSR) != 0;
}

BOOL copy_file_by_name(const char* from, const char* to, BOOL fail_if_exists,
                       bool dir_must_be_writable) {
  if (!valid_win32_name(from, true) || !valid_win32_name(to, true)) return 0;
  char native_from[kNativeMax];
  char native_to[kNativeMax];
  // A source that opens under its name as written needs no translation:
  // the translation answers that very name for it.
  int source = -1;
  if (from != nullptr && win_native_path_as_written(from, native_from, kNativeMax) != 0) {
    source = open(native_from, O_RDONLY | O_CLOEXEC);
  }
  if (source < 0 && !native_for_win32(from, native_from)) return 0;
  struct stat target;
  int known = 0;
  if (to == nullptr || win_to_native_path_known(to, native_to, kNativeMax, &target, &known) == 0) {
    if (source >= 0) close(source);
    native_for_win32(to, native_to);  // sets the failure
    return 0;
  }
  if (dir_must_be_writable && !target_dir_writable(native_to)) {
    if (source >= 0) close(source);
    win_set_failure(ERROR_WRITE_PROTECT, EACCES);
    return 0;
  }
  return copy_file(native_from, native_to, fail_if_exists != 0, known == -1, source) ? 1 : 0;
}

}  // namespace

BOOL CopyFileA(const char* from, const char* to, BOOL fail_if_exists) {
  return copy_file_by_name(from, to, fail_if_exists, false);
}

BOOL win_copy_file_to_writable_dir(const char* from, const char* to, BOOL fail_if_exists) {
  return copy_file_by_name(from, to, fail_if_exists, true);
}

BOOL CreateDirectoryA(const char* name, SECURITY_ATTRIBUTES* /*security*/) {
  if (!valid_win32_name(name, false)) return 0;
  char native[kNativeMax];
  if (!native_for_win32(name, native)) return 0;
  trim_trailing_slash(native);
  if (fault_fails(WinFaultKind::create)) {
    win_fail_from_errno();
    return 0;
  }
  if (noted_mkdir(native, 0755) != 0) {
    if (errno == EEXIST) {
      win_set_failure(ERROR_ALREADY_EXISTS, EEXIST);
    } else if (errno == ENOENT || errno == ENOTDIR) {
      win_set_failure(ERROR_PATH_NOT_FOUND, errno);
    } else {
      win_fail_from_errno();
    }
    return 0;
  }
  return 1;
}

BOOL RemoveDirectoryA(const char* name) {
  char native[kNativeMax];
  if (!native_for_win32(name, native)) return 0;
  trim_trailing_slash(native);
  struct stat info;
  if (lstat(native, &info) != 0) {
    fail_on_path(native);
    return 0;
  }
  // A link to a directory goes as a link; what it points to stays.
  struct stat target;
  if (S_ISLNK(info.st_mode) && stat(native, &target) == 0 && S_ISDIR(target.st_mode)) {
    if (noted_unlink(native) != 0) {
      fail_on_path(native);
      return 0;
    }
    return 1;
  }
  if (!S_ISDIR(info.st_mode)) {
    win_set_failure(kErrorDirectory, ENOTDIR);
    return 0;
  }
  if (read_only(info)) {  // as a read-only file, a read-only directory stays
    win_set_failure(ERROR_ACCESS_DENIED, EACCES);
    return 0;
  }
  // Windows holds current directories open: they cannot be removed.
  if (win_is_a_current_directory(info)) {
    win_set_failure(ERROR_SHARING_VIOLATION, EBUSY);
    return 0;
  }
  if (noted_rmdir(native) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) {
      win_set_failure(ERROR_DIR_NOT_EMPTY, ENOTEMPTY);
    } else {
      win_fail_from_errno();
    }
    return 0;
  }
  return 1;
}

BOOL SetFileAttributesA(const char* name, DWORD attributes) {
  char native[kNativeMax];
  if (!native_for_win32(name, native)) return 0;
  trim_trailing_slash(native);
  struct stat info;
  if (stat(native, &info) != 0) {
    fail_on_path(native);
    return 0;
  }
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
    const char* slash = strrchr(native, '/');
    const char* last = slash != nullptr ? slash + 1 : native;
    if (last[0] != '.') {  // only a leading dot hides a name here
      win_set_failure(ERROR_ACCESS_DENIED, EACCES);
      return 0;
    }
  }
  mode_t bits = info.st_mode & 07777;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    bits &= ~static_cast<mode_t>(0222);
  } else {
    bits |= S_IWUSR;
  }
  if (chmod(native, bits) != 0) {
    win_fail_from_errno();
    return 0;
  }
  return 1;
}

int win_unlink(const char* name) {
  char native[kNativeMax];
  if (!native_name(name, native)) return -1;
  struct stat info;
  if (lstat(native, &info) == 0 && !S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode) &&
      read_only(info)) {
    errno = EACCES;  // the run-time library keeps read-only files too
    return -1;
  }
  return noted_unlink(native);
}

// ---- Win32: searches ----

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A search pattern as Windows reads it: '*' before a '.' stops at the
// name's last dot, '?' before a '.' or the end may stand for nothing, and a
// '.' before '*', '?' or the end also matches the end of a name (so "*.*"
// takes every name and "*." those without a dot).
enum class Wild { literal, star, dos_star, dos_qm, dos_dot };
struct PatternToken {
  Wild kind;
  char c;
};

std::vector<PatternToken> tokens_of(const std::string& pattern) {
  std::vector<PatternToken> tokens;
  for (size_t i = 0; i < pattern.size(); i++) {
    const char c = pattern[i];
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    Wild kind = Wild::literal;
    if (c == '?') {
      kind = Wild::dos_qm;
    } else if (c == '*') {
      kind = next == '.' ? Wild::dos_star : Wild::star;
    } else if (c == '.' && (next == '?' || next == '*' || next == '\0')) {
      kind = Wild::dos_dot;
    }
    tokens.push_back({kind, lower_ascii(c)});
  }
  return tokens;
}

bool match_from(const std::vector<PatternToken>& tokens, size_t at, const std::string& name,
                size_t pos) {
  if (at == tokens.size()) return pos == name.size();
  const PatternToken& token = tokens[at];
  switch (token.kind) {
    case Wild::star:
      for (size_t end = pos; end <= name.size(); end++) {
        if (match_from(tokens, at + 1, name, end)) return true;
      }
      return false;
    case Wild::dos_star: {
      const size_t last_dot = name.find_last_of('.');
      const size_t limit =
          last_dot != std::string::npos && last_dot >= pos ? last_dot : name.size();
      for (size_t end = pos; end <= limit; end++) {
        if (match_from(tokens, at + 1, name, end)) return true;
      }
      return false;
    }
    case Wild::dos_qm:
      if (pos == name.size() || name[pos] == '.') {
        size_t after = at;
        while (after < tokens.size() && tokens[after].kind == Wild::dos_qm) after++;
        return match_from(tokens, after, name, pos);
      }
      return match_from(tokens, at + 1, name, pos + 1);
    case Wild::dos_dot:
      if (pos == name.size()) return match_from(tokens, at + 1, name, pos);
      return name[pos] == '.' && match_from(tokens, at + 1, name, pos + 1);
    case Wild::literal:
      return pos < name.size() && lower_ascii(name[pos]) == token.c &&
             match_from(tokens, at + 1, name, pos + 1);
  }
  return false;
}

// A search, with the matching names taken when it started.
struct FindObject : WinObject {
  FindObject() : WinObject(WinObjectKind::find) {}
  std::string dir;  // native, with a trailing '/'
  std::vector<std::string> names;
  size_t next = 0;
};

DWORD attributes_of(const std::string& name, const struct stat& info) {
  // As GetFileAttributesA: a file (or a link to nothing) is ARCHIVE, a
  // device or pipe only NORMAL when nothing else is set.
  DWORD attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
    attributes |= FILE_ATTRIBUTE_ARCHIVE;
  }
  if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FILETIME filetime_of(const struct timespec& time) {
  return win_filetime_of_unix(static_cast<int64_t>(time.tv_sec));
}

// Fills `out` for the next name of the search; false at the end.
bool next_found(FindObject* search, WIN32_FIND_DATAA* out) {
  while (search->next < search->names.size()) {
    const std::string& name = search->names[search->next++];
    struct stat info;
    const std::string path = search->dir + name;
    if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) continue;  // gone
    memset(out, 0, sizeof *out);
    out->dwFileAttributes = attributes_of(name, info);
    out->ftCreationTime = filetime_of(info.st_ctim);
    out->ftLastAccessTime = filetime_of(info.st_atim);
    out->ftLastWriteTime = filetime_of(info.st_mtim);
    const uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(size);
    snprintf(out->cFileName, sizeof out->cFileName, "%s", name.c_str());
    return true;
  }
  return false;
}

// The directory part of a search pattern in Windows form and its last
// component: "C:\a\*.txt" gives "C:\a\" and "*.txt"; "*.c" gives "" and
// "*.c"; "D:x*" gives "D:" and "x*".
void split_pattern(const char* pattern, std::string* dir, std::string* last) {
  const std::string text = pattern;
  size_t cut = text.find_last_of("\\/");
  if (cut == std::string::npos && text.size() >= 2 && text[1] == ':') cut = 1;
  if (cut == std::string::npos) {
    dir->clear();
    *last = text;
  } else {
    *dir = text.substr(0, cut + 1);
    *last = text.substr(cut + 1);
  }
}

// Is the Windows-form directory a drive's root ("X:\")? Its search shows
// neither "." nor "..", as on Windows.
bool is_drive_root(const std::string& dir) {
  char full[kNativeMax];
  const DWORD length =
      GetFullPathNameA(dir.empty() ? "." : dir.c_str(), sizeof full, full, nullptr);
  return length == 3 && full[1] == ':';
}

}  // namespace

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* out) {
  if (pattern == nullptr || out == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return INVALID_HANDLE_VALUE;
  }
  std::string dir;
  std::string last;
  split_pattern(pattern, &dir, &last);
  char native[kNativeMax];
  if (!native_for_win32(dir.empty() ? "." : dir.c_str(), native)) return INVALID_HANDLE_VALUE;
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(native), closedir);
  if (listing == nullptr) {
    win_set_failure(ERROR_PATH_NOT_FOUND, errno);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<FindObject>();
  search->dir = native;
  if (search->dir.back() != '/') search->dir += '/';
  const bool root = is_drive_root(dir);
  std::vector<std::string> others;
  const std::vector<PatternToken> tokens = tokens_of(last);
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    const bool dots = name == "." || name == "..";
    if (name.size() >= MAX_PATH || (dots && root) || last.empty() ||
        !match_from(tokens, 0, name, 0)) {
      continue;
    }
    (dots ? search->names : others).push_back(name);
  }
  if (search->names.size() == 2 && search->names[0] == "..")
    std::swap(search->names[0], search->names[1]);
  search->names.insert(search->names.end(), others.begin(), others.end());
  if (!next_found(search.get(), out)) {
    win_set_failure(ERROR_FILE_NOT_FOUND, ENOENT);
    return INVALID_HANDLE_VALUE;
  }
  return win_handle_insert(-1, false, std::move(search));
}

BOOL win_list_dir_names(const char* dir, void (*add)(const char* name, void* data), void* data,
                        uint64_t* version) {
  if (add == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  char native[kNativeMax];
  if (!native_for_win32(dir == nullptr || dir[0] == '\0' ? "." : dir, native)) return 0;
  trim_trailing_slash(native);
  std::vector<std::string> names;
  uint64_t listed = 0;
  if (!win_name_index_list(native, &names, &listed)) {
    win_set_failure(ERROR_PATH_NOT_FOUND, errno);
    return 0;
  }
  for (const std::string& name : names) {
    if (name.size() < MAX_PATH) add(name.c_str(), data);
  }
  if (version != nullptr) *version = listed;
  return 1;
}

BOOL win_dir_names_version(const char* dir, uint64_t* version) {
  char native[kNativeMax];
  if (version == nullptr ||
      !native_for_win32(dir == nullptr || dir[0] == '\0' ? "." : dir, native)) {
    if (version == nullptr) win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  trim_trailing_slash(native);
  if (!win_name_index_version(native, version)) {
    win_set_failure(ERROR_PATH_NOT_FOUND, errno);
    return 0;
  }
  return 1;
}

BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* out) {
  const std::shared_ptr<WinObject> object = win_handle_object(search, WinObjectKind::find);
  if (object == nullptr) return 0;
  if (out == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  if (!next_found(static_cast<FindObject*>(object.get()), out)) {
    win_set_failure(ERROR_NO_MORE_FILES, ENOENT);
    return 0;
  }
  return 1;
}

BOOL FindClose(HANDLE search) {
  if (win_handle_object(search, WinObjectKind::find) == nullptr) return 0;
  WinHandleEntry entry;
  win_handle_remove(search, &entry);
  return 1;
}

namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr int64_t kFiletimeEpochOffset = 116444736000000000LL;
constexpr int64_t kFiletimeUnitsPerSecond = 10000000;

}  // namespace

FILETIME win_filetime_of_unix(int64_t seconds) {
  const uint64_t units =
      static_cast<uint64_t>(seconds * kFiletimeUnitsPerSecond + kFiletimeEpochOffset);
  return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

int64_t win_unix_of_filetime(const FILETIME& time) {
  const int64_t units = static_cast<int64_t>(join_words(time.dwHighDateTime, time.dwLowDateTime));
  return (units - kFiletimeEpochOffset) / kFiletimeUnitsPerSecond;
}

// ---- Win32: volumes ----

namespace {

constexpr DWORD kBytesPerSector = 512;
constexpr DWORD kSectorsPerCluster = 8;
constexpr DWORD kMaxComponent = 255;

// The drive letter of a volume root ("X:\", "X:", NULL for the current
// drive); 0 with ERROR_PATH_NOT_FOUND for anything else or an unmapped drive.
char drive_of_root(const char* root, char* native) {
  char letter = 0;
  if (root == nullptr) {
    letter = static_cast<char>('A' + win_getdrive() - 1);
  } else if (((root[0] >= 'A' && root[0] <= 'Z') || (root[0] >= 'a' && root[0] <= 'z')) &&
             root[1] == ':') {
    letter = static_cast<char>(root[0] & ~0x20);
  }
  if (letter == 0 || win_drive_root(letter, native, kNativeMax) == 0) {
    win_set_failure(ERROR_PATH_NOT_FOUND, ENOENT);
    return 0;
  }
  return letter;
}

// The drive letter of a Windows-form name, the current drive's for a name
// without one; 0 for a name on another computer.
char drive_letter_of(const char* name) {
  char full[kNativeMax];
  const DWORD n = GetFullPathNameA(name, sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full || full[1] != ':') return 0;
  return static_cast<char>(full[0] & ~0x20);
}

bool volume_of(const char* native, struct statvfs* out) {
  if (statvfs(native, out) != 0) {
    win_fail_from_errno();
    if (errno == ENOENT) SetLastError(ERROR_PATH_NOT_FOUND);  // a volume's directory
    return false;
  }
  return true;
}

// Copies `text` into a caller's buffer of `size` bytes (NULL: nothing asked).
bool copy_to_buffer(const char* text, char* out, DWORD size) {
  if (out == nullptr) return true;
  if (strlen(text) + 1 > size) {
    win_set_failure(ERROR_INSUFFICIENT_BUFFER, ERANGE);
    return false;
  }
  snprintf(out, size, "%s", text);
  return true;
}

}  // namespace

DWORD win_clamp_dword(uint64_t value) {
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(value);
}

BOOL GetDiskFreeSpaceA(const char* root, DWORD* sectors_per_cluster, DWORD* bytes_per_sector,
                       DWORD* free_clusters, DWORD* total_clusters) {
  char native[kNativeMax];
  struct statvfs volume;
  const char letter = drive_of_root(root, native);
  uint64_t free_bytes = 0;
  uint64_t total_bytes = 0;
  if (letter == 0) return 0;
  if (!win_drive_space(letter, &total_bytes, &free_bytes)) {
    if (!volume_of(native, &volume)) return 0;
    const uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    free_bytes = static_cast<uint64_t>(volume.f_bavail) * unit;
    total_bytes = static_cast<uint64_t>(volume.f_blocks) * unit;
  }
  const uint64_t cluster = uint64_t{kBytesPerSector} * kSectorsPerCluster;
  if (sectors_per_cluster != nullptr) *sectors_per_cluster = kSectorsPerCluster;
  if (bytes_per_sector != nullptr) *bytes_per_sector = kBytesPerSector;
  if (free_clusters != nullptr) *free_clusters = win_clamp_dword(free_bytes / cluster);
  if (total_clusters != nullptr) *total_clusters = win_clamp_dword(total_bytes / cluster);
  return 1;
}

BOOL GetDiskFreeSpaceExA(const char* directory, uint64_t* free_to_caller, uint64_t* total,
                         uint64_t* free_total) {
  char native[kNativeMax];
  struct statvfs volume;
  if (!native_for_win32(directory != nullptr ? directory : ".", native) ||
      !volume_of(native, &volume)) {
    return 0;
  }
  uint64_t sized_total = 0;
  uint64_t sized_free = 0;
  if (win_drive_space(drive_letter_of(directory != nullptr ? directory : "."), &sized_total,
                      &sized_free)) {
    if (free_to_caller != nullptr) *free_to_caller = sized_free;
    if (total != nullptr) *total = sized_total;
    if (free_total != nullptr) *free_total = sized_free;
    return 1;
  }
  const uint64_t unit = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
  if (free_to_caller != nullptr) *free_to_caller = static_cast<uint64_t>(volume.f_bavail) * unit;
  if (total != nullptr) *total = static_cast<uint64_t>(volume.f_blocks) * unit;
  if (free_total != nullptr) *free_total = static_cast<uint64_t>(volume.f_bfree) * unit;
  return 1;
}

BOOL GetVolumeInformationA(const char* root, char* volume_name, DWORD volume_name_size,
                           DWORD* serial, DWORD* max_component, DWORD* flags, char* fs_name,
                           DWORD fs_name_size) {
  char native[kNativeMax];
  struct statvfs volume;
  const char letter = drive_of_root(root, native);
  if (letter == 0 || !volume_of(native, &volume)) return 0;
  const char name[2] = {letter, '\0'};
  const char* fs = win_drive_fs_name(letter);
  if (!copy_to_buffer(name, volume_name, volume_name_size) ||
      !copy_to_buffer(fs != nullptr ? fs : "NTFS", fs_name, fs_name_size)) {
    return 0;
  }
  const uint64_t id = static_cast<uint64_t>(volume.f_fsid);
  if (serial != nullptr) *serial = static_cast<DWORD>(id ^ (id >> 32));
  if (max_component != nullptr) *max_component = kMaxComponent;
  if (flags != nullptr) *flags = 0;
  return 1;
}

// ---- Win32: owners and groups ----
// Callers hand in byte buffers of their own; records are read and written
// through memcpy so that such a buffer need not be aligned.

namespace {

constexpr BYTE kSidRevision = 1;
constexpr DWORD kErrorUnknownRevision = 1305;
constexpr DWORD kErrorInvalidOwner = 1307;
constexpr DWORD kErrorInvalidPrimaryGroup = 1308;
constexpr DWORD kErrorInvalidSid = 1337;
constexpr DWORD kErrorInvalidSecurityDescr = 1338;

template <typename Record>
Record load(const void* from) {
  Record record;
  memcpy(&record, from, sizeof record);
  return record;
}

template <typename Record>
void store(void* to, const Record& record) {
  memcpy(to, &record, sizeof record);
}

SID make_sid(SID_NAME_USE kind, uint32_t id) {
  SID sid = {};
  sid.revision = kSidRevision;
  sid.kind = static_cast<BYTE>(kind);
  sid.id = id;
  return sid;
}

// The computer name as the domain of every account.
std::string computer_name() {
  char name[256];
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) != 0 ? std::string(name, size) : std::string();
}

bool is_this_computer(const char* system) {
  if (system == nullptr || system[0] == '\0') return true;
  while (*system == '\\') system++;
  const std::string self = computer_name();
  return strcasecmp(system, self.c_str()) == 0;
}

// Hands a name out as the account calls do: `size` holds the buffer size on
// entry and the length on success, or the size needed (with terminator).
bool give_name(const std::string& text, char* out, DWORD* size) {
  if (size == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return false;
  }
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (out == nullptr || *size < needed) {
    *size = needed;
    win_set_failure(ERROR_INSUFFICIENT_BUFFER, ERANGE);
    return false;
  }
  memcpy(out, text.c_str(), needed);
  *size = needed - 1;
  return true;
}

// The account name of a user or group id; false when it has none.
bool account_name(const SID& sid, std::string* name) {
  std::vector<char> buffer(16384);
  if (sid.kind == SidTypeUser) {
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(sid.id, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
      return false;
    }
    *name = found->pw_name;
    return true;
  }
  struct group entry;
  struct group* found = nullptr;
  if (getgrgid_r(sid.id, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return false;
  }
  *name = found->gr_name;
  return true;
}

// The identifier of a user name, else of a group name.
bool account_sid(const char* name, SID* sid) {
  std::vector<char> buffer(16384);
  struct passwd user;
  struct passwd* user_found = nullptr;
  if (getpwnam_r(name, &user, buffer.data(), buffer.size(), &user_found) == 0 &&
      user_found != nullptr) {
    *sid = make_sid(SidTypeUser, user_found->pw_uid);
    return true;
  }
  struct group group;
  struct group* group_found = nullptr;
  if (getgrnam_r(name, &group, buffer.data(), buffer.size(), &group_found) == 0 &&
      group_found != nullptr) {
    *sid = make_sid(SidTypeGroup, group_found->gr_gid);
    return true;
  }
  return false;
}

// The identifier inside a descriptor, by address only.
PSID sid_in(SECURITY_DESCRIPTOR* descriptor, size_t offset) {
  return reinterpret_cast<PSID>(reinterpret_cast<char*>(descriptor) + offset);
}

bool valid_descriptor(const SECURITY_DESCRIPTOR* descriptor) {
  if (descriptor == nullptr ||
      load<SECURITY_DESCRIPTOR>(descriptor).revision != SECURITY_DESCRIPTOR_REVISION) {
    win_set_failure(kErrorInvalidSecurityDescr, EINVAL);
    return false;
  }
  return true;
}

// The owner or the group of a descriptor: the identifier, where it sits, and
// the word that says whether it is there.
struct DescriptorPart {
  SID SECURITY_DESCRIPTOR::*sid;
  size_t offset;
  BOOL SECURITY_DESCRIPTOR::*present;
};
constexpr DescriptorPart kOwnerPart = {&SECURITY_DESCRIPTOR::owner,
                                       offsetof(SECURITY_DESCRIPTOR, owner),
                                       &SECURITY_DESCRIPTOR::has_owner};
constexpr DescriptorPart kGroupPart = {&SECURITY_DESCRIPTOR::group,
                                       offsetof(SECURITY_DESCRIPTOR, group),
                                       &SECURITY_DESCRIPTOR::has_group};

// The part's identifier by its address inside the descriptor, or NULL when
// it has none.
BOOL get_descriptor_sid(SECURITY_DESCRIPTOR* descriptor, const DescriptorPart& part, PSID* out,
                        BOOL* defaulted) {
  if (!valid_descriptor(descriptor) || out == nullptr) return 0;
  const SECURITY_DESCRIPTOR record = load<SECURITY_DESCRIPTOR>(descriptor);
  *out = record.*part.present != 0 ? sid_in(descriptor, part.offset) : nullptr;
  if (defaulted != nullptr) *defaulted = 0;
  return 1;
}

// A copy of `sid` as the part's identifier; NULL removes it.
BOOL set_descriptor_sid(SECURITY_DESCRIPTOR* descriptor, const DescriptorPart& part, PSID sid) {
  if (!valid_descriptor(descriptor)) return 0;
  SECURITY_DESCRIPTOR record = load<SECURITY_DESCRIPTOR>(descriptor);
  record.*part.present = sid != nullptr ? 1 : 0;
  record.*part.sid = sid != nullptr ? load<SID>(sid) : SID{};
  store(descriptor, record);
  return 1;
}

}  // namespace

BOOL GetFileSecurityA(const char* name, DWORD information, SECURITY_DESCRIPTOR* descriptor,
                      DWORD size, DWORD* needed) {
  char native[kNativeMax];
  if (!native_for_win32(name, native)) return 0;
  struct stat info;
  if (stat(native, &info) != 0) {
    fail_on_path(native);
    return 0;
  }
  if (needed != nullptr) *needed = sizeof(SECURITY_DESCRIPTOR);
  if (descriptor == nullptr || size < sizeof(SECURITY_DESCRIPTOR)) {
    win_set_failure(ERROR_INSUFFICIENT_BUFFER, ERANGE);
    return 0;
  }
  SECURITY_DESCRIPTOR record = {};
  record.revision = SECURITY_DESCRIPTOR_REVISION;
  if ((information & OWNER_SECURITY_INFORMATION) != 0) {
    record.owner = make_sid(SidTypeUser, info.st_uid);
    record.has_owner = 1;
  }
  if ((information & GROUP_SECURITY_INFORMATION) != 0) {
    record.group = make_sid(SidTypeGroup, info.st_gid);
    record.has_group = 1;
  }
  store(descriptor, record);
  return 1;
}

BOOL GetSecurityDescriptorOwner(SECURITY_DESCRIPTOR* descriptor, PSID* owner, BOOL* defaulted) {
  return get_descriptor_sid(descriptor, kOwnerPart, owner, defaulted);
}

BOOL GetSecurityDescriptorGroup(SECURITY_DESCRIPTOR* descriptor, PSID* group, BOOL* defaulted) {
  return get_descriptor_sid(descriptor, kGroupPart, group, defaulted);
}

BOOL LookupAccountSidA(const char* system, PSID sid, char* name, DWORD* name_size, char* domain,
                       DWORD* domain_size, SID_NAME_USE* use) {
  if (sid == nullptr) {
    win_set_failure(kErrorInvalidSid, EINVAL);
    return 0;
  }
  const SID record = load<SID>(sid);
  std::string account;
  if (record.revision != kSidRevision ||
      (record.kind != SidTypeUser && record.kind != SidTypeGroup)) {
    win_set_failure(kErrorInvalidSid, EINVAL);
    return 0;
  }
  if (!is_this_computer(system) || !account_name(record, &account)) {
    win_set_failure(ERROR_NONE_MAPPED, ENOENT);
    return 0;
  }
  // Both sizes are answered even when the first buffer is too small.
  const bool name_given = give_name(account, name, name_size);
  const bool domain_given = give_name(computer_name(), domain, domain_size);
  if (!name_given || !domain_given) {
    win_set_failure(ERROR_INSUFFICIENT_BUFFER, ERANGE);
    return 0;
  }
  if (use != nullptr) *use = static_cast<SID_NAME_USE>(record.kind);
  return 1;
}

BOOL LookupAccountNameA(const char* system, const char* name, PSID sid, DWORD* sid_size,
                        char* domain, DWORD* domain_size, SID_NAME_USE* use) {
  if (name == nullptr || sid_size == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  // "COMPUTER\account" names an account of this computer.
  const char* backslash = strrchr(name, '\\');
  std::string account = backslash != nullptr ? backslash + 1 : name;
  const std::string qualifier = backslash != nullptr ? std::string(name, backslash) : "";
  SID found = {};
  if (!is_this_computer(system) || (!qualifier.empty() && !is_this_computer(qualifier.c_str())) ||
      !account_sid(account.c_str(), &found)) {
    win_set_failure(ERROR_NONE_MAPPED, ENOENT);
    return 0;
  }
  const bool sid_fits = sid != nullptr && *sid_size >= sizeof(SID);
  *sid_size = sizeof(SID);
  const bool domain_given = give_name(computer_name(), domain, domain_size);
  if (!sid_fits || !domain_given) {
    win_set_failure(ERROR_INSUFFICIENT_BUFFER, ERANGE);
    return 0;
  }
  store(sid, found);
  if (use != nullptr) *use = static_cast<SID_NAME_USE>(found.kind);
  return 1;
}

BOOL InitializeSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor, DWORD revision) {
  if (descriptor == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  if (revision != SECURITY_DESCRIPTOR_REVISION) {
    win_set_failure(kErrorUnknownRevision, EINVAL);
    return 0;
  }
  SECURITY_DESCRIPTOR record = {};
  record.revision = revision;
  store(descriptor, record);
  return 1;
}

BOOL SetSecurityDescriptorOwner(SECURITY_DESCRIPTOR* descriptor, PSID owner, BOOL /*defaulted*/) {
  return set_descriptor_sid(descriptor, kOwnerPart, owner);
}

BOOL SetSecurityDescriptorGroup(SECURITY_DESCRIPTOR* descriptor, PSID group, BOOL /*defaulted*/) {
  return set_descriptor_sid(descriptor, kGroupPart, group);
}

namespace {

// The group a descriptor's group identifier stands for. A name that is both
// a user and a group (a user's private group) is looked up as the user
// first, so a user identifier there means the group of that same name, or
// else the user's primary group.
bool group_of_sid(const SID& sid, gid_t* out) {
  if (sid.kind == SidTypeGroup) {
    *out = sid.id;
    return true;
  }
  if (sid.kind != SidTypeUser) return false;
  const struct passwd* user = getpwuid(sid.id);
  if (user == nullptr) return false;
  const struct group* same_name = getgrnam(user->pw_name);
  *out = same_name != nullptr ? same_name->gr_gid : user->pw_gid;
  return true;
}

}  // namespace

BOOL SetFileSecurityA(const char* name, DWORD information, SECURITY_DESCRIPTOR* descriptor) {
  if (!valid_descriptor(descriptor)) return 0;
  char native[kNativeMax];
  if (!native_for_win32(name, native)) return 0;
  const SECURITY_DESCRIPTOR record = load<SECURITY_DESCRIPTOR>(descriptor);
  uid_t owner = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
  if ((information & OWNER_SECURITY_INFORMATION) != 0 && record.has_owner != 0) {
    if (record.owner.kind != SidTypeUser) {
      win_set_failure(kErrorInvalidOwner, EINVAL);
      return 0;
    }
    owner = record.owner.id;
  }
  if ((information & GROUP_SECURITY_INFORMATION) != 0 && record.has_group != 0) {
    if (!group_of_sid(record.group, &group)) {
      win_set_failure(kErrorInvalidPrimaryGroup, EINVAL);
      return 0;
    }
  }
  if (chown(native, owner, group) != 0) {
    fail_on_path(native);
    return 0;
  }
  return 1;
}

bool win_replace_file_text(const std::string& path, const std::string& text, unsigned mode) {
  std::string pattern = temp_pattern_beside(path);
  win_name_index_before_change(path);
  const int fd = fault_fails(WinFaultKind::create) ? -1 : mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    win_name_index_forget(path);
    win_fail_from_errno();
    return false;
  }
  win_name_index_after_change(pattern, true);
  fchmod(fd, static_cast<mode_t>(mode));
  // On disk before the rename, and the rename itself after it: a system
  // crash leaves the old file or the new one, never an empty new name.
  bool done = text.empty() ||
              win_write(fd, text.data(), text.size()) == static_cast<int64_t>(text.size());
  done = done && fsync(fd) == 0;
  if (!done) win_fail_from_errno();
  const bool closed = close(fd) == 0;
  if (done && !closed) win_fail_from_errno();
  done = done && closed;
  if (done && (fault_fails(WinFaultKind::rename) || noted_rename(pattern.c_str(), path.c_str()) != 0)) {
    win_fail_from_errno();
    done = false;
  }
  if (!done) {
    unlink(pattern.c_str());
    win_name_index_forget(path);
    return false;
  }
  win_sync_directory_of(path);  // the new name is in place whatever this says
  return true;
}
