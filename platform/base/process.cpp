// Processes, anonymous pipes, threads and waits: CreateProcessA over
// posix_spawn, pipes over pipe2, process handles over pidfds, thread handles
// over an eventfd signalled when the thread ends, waits over poll.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "handles.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/sync.h"

extern char** environ;

namespace {

constexpr DWORD ERROR_NOT_ENOUGH_MEMORY_CODE = 8;
constexpr DWORD ERROR_GEN_FAILURE_CODE = 31;

// ---- Descriptors ----

// Holds off a thread's cancellation for its lifetime. Destructors that make
// a call which is a cancellation point use it: a cancellation acted on
// inside a destructor cannot unwind and would end the whole process.
struct CancelHold {
  int old_state = 0;
  CancelHold() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_state); }
  CancelHold(const CancelHold&) = delete;
  CancelHold& operator=(const CancelHold&) = delete;
  ~CancelHold() { pthread_setcancelstate(old_state, nullptr); }
};

// Closes a descriptor it holds when it goes.
struct FdOwner {
  int fd = -1;
  FdOwner() = default;
  explicit FdOwner(int value) : fd(value) {}
  FdOwner(const FdOwner&) = delete;
  FdOwner& operator=(const FdOwner&) = delete;
  ~FdOwner() {
    if (fd < 0) return;
    const CancelHold hold;
    close(fd);
  }
  int release() {
    const int value = fd;
    fd = -1;
    return value;
  }
};

int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool fd_inheritable(int fd) {
  const int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && (flags & FD_CLOEXEC) == 0;
}

bool set_inheritable(int fd, bool inheritable) {
  const int flags = fcntl(fd, F_GETFD);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFD, inheritable ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC) == 0;
}

bool wants_inherit(const SECURITY_ATTRIBUTES* security) {
  return security != nullptr && security->bInheritHandle != 0;
}

// ---- Process objects ----

// A process handle's object: the pid, and once it has been reaped (or
// terminated) its exit code. Every handle on one process shares it.
struct ProcessObject : WinObject {
  ProcessObject(pid_t process_id, bool our_child)
      : WinObject(WinObjectKind::process), pid(process_id), child(our_child) {}
  ~ProcessObject() override;
  const pid_t pid;
  const bool child;  // started by us, so its status can be read
  std::mutex lock;
  bool ended = false;
  DWORD exit_code = STILL_ACTIVE;
  bool terminated = false;  // TerminateProcess set the code to report
  DWORD terminate_code = 0;
};

std::mutex g_children_lock;
std::map<pid_t, std::weak_ptr<ProcessObject>> g_children;
std::vector<pid_t> g_unreaped;  // children whose last handle closed while they ran

DWORD code_of_status(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128 + static_cast<DWORD>(WTERMSIG(status));
  return ERROR_GEN_FAILURE_CODE;
}

// Reaps children left running by closed handles, as far as they have ended.
void reap_orphans_locked() {
  auto keep = g_unreaped.begin();
  for (pid_t pid : g_unreaped) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) *keep++ = pid;
  }
  g_unreaped.erase(keep, g_unreaped.end());
}

ProcessObject::~ProcessObject() {
  if (!child) return;
  const CancelHold hold;  // waitpid is a cancellation point
  std::lock_guard<std::mutex> guard(g_children_lock);
  const auto found = g_children.find(pid);
  if (found != g_children.end() && found->second.expired()) g_children.erase(found);
  int status = 0;
  if (!ended && waitpid(pid, &status, WNOHANG) == 0) g_unreaped.push_back(pid);
}

// Reads the process's state; with `pidfd` readable it has ended and its
// status is collected. Caller holds `object.lock`.
void update_process_locked(ProcessObject& object, int pidfd) {
  if (object.ended) return;
  struct pollfd probe = {pidfd, POLLIN, 0};
  if (poll(&probe, 1, 0) <= 0 || (probe.revents & (POLLIN | POLLHUP)) == 0) return;
  DWORD code = 0;  // a process not ours ended: its status cannot be read
  if (object.child) {
    int status = 0;
    pid_t got = 0;
    do {
      got = waitpid(object.pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return;  // exiting but not yet waitable
    if (got == object.pid) code = code_of_status(status);
  }
  object.ended = true;
  object.exit_code = object.terminated ? object.terminate_code : code;
}

// ---- Thread objects ----

// A thread handle's object: an eventfd made readable when the thread ends,
// and its exit code. The pthread stays joinable while the object lives so
// that TerminateThread can always name it.
struct ThreadObject : WinObject {
  ThreadObject() : WinObject(WinObjectKind::thread) {}
  ~ThreadObject() override {
    if (started) pthread_detach(thread);
    int old_state = 0;  // close is a cancellation point, and this is a destructor
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_state);
    if (event_fd >= 0) close(event_fd);
    pthread_setcancelstate(old_state, nullptr);
  }
  int event_fd = -1;  // kept by the object; handles own duplicates
  pthread_t thread{};
  bool started = false;
  std::atomic<bool> ended{false};
  std::atomic<DWORD> exit_code{STILL_ACTIVE};
  std::atomic<pid_t> tid{0};
  LPTHREAD_START_ROUTINE start = nullptr;
  void* argument = nullptr;
};

// Thrown by ExitThread and caught by the thread's wrapper, so the thread's
// frames unwind and its end is recorded.
struct ThreadExitUnwind {
  DWORD code;
};

thread_local ThreadObject* t_current_thread = nullptr;

// Records the end of the thread however it ends: return, ExitThread or
// cancellation (whose forced unwinding runs this destructor too).
struct ThreadEndGuard {
  ThreadObject* object;
  DWORD code = 0;
  bool set = false;  // false: cancelled, TerminateThread stored the code
  ~ThreadEndGuard() {
    // A cancellation acted on inside this destructor would end the process;
    // from here on the thread only records its end.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    if (set || object->exit_code.load() == STILL_ACTIVE) object->exit_code.store(set ? code : 0);
    object->ended.store(true);
    const uint64_t one = 1;
    const ssize_t written = write(object->event_fd, &one, sizeof one);
    (void)written;
  }
};

void run_thread(ThreadObject* object) {
  ThreadEndGuard guard{object};
  try {
    guard.code = object->start(object->argument);
  } catch (const ThreadExitUnwind& exit_request) {
    guard.code = exit_request.code;
  }
  guard.set = true;
}

void* thread_main(void* raw) {
  // The thread holds its object until it has recorded its end.
  std::unique_ptr<std::shared_ptr<ThreadObject>> holder(static_cast<std::shared_ptr<ThreadObject>*>(raw));
  ThreadObject* object = holder->get();
  t_current_thread = object;
  object->tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
  run_thread(object);
  t_current_thread = nullptr;
  return nullptr;
}

// ---- Standard handles ----

std::mutex g_std_lock;
HANDLE g_std_handles[3] = {nullptr, nullptr, nullptr};

int std_index(DWORD which) {
  if (which == STD_INPUT_HANDLE) return 0;
  if (which == STD_OUTPUT_HANDLE) return 1;
  if (which == STD_ERROR_HANDLE) return 2;
  return -1;
}

// The standard handle a child gets by default: one set by SetStdHandle,
// else the caller's descriptor itself.
HANDLE default_std_handle(int index) {
  std::lock_guard<std::mutex> guard(g_std_lock);
  if (g_std_handles[index] != nullptr) return g_std_handles[index];
  return win_handle_value_of_fd(index);
}

// ---- Command lines ----

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool needs_quotes(const char* argument) {
  if (argument[0] == '\0') return true;
  return strpbrk(argument, " \t\n\v\"&|<>^") != nullptr;
}

// ---- Program search ----

bool ends_with_nocase(const std::string& text, const char* suffix) {
  const size_t length = strlen(suffix);
  return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

bool has_directory(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

std::string native_of(const std::string& windows_name) {
  std::vector<char> buffer(4096);
  if (!win_to_native_path(windows_name.c_str(), buffer.data(), buffer.size())) return std::string();
  return buffer.data();
}

std::string windows_of(const std::string& native_name) {
  std::vector<char> buffer(native_name.size() + 16);
  if (!win_from_native_path(native_name.c_str(), buffer.data(), buffer.size())) return native_name;
  return buffer.data();
}

// The spellings of `name` to try: as given, then with ".exe"/".com" dropped
// when it has one of them, else added.
std::vector<std::string> name_variants(const std::string& name) {
  std::vector<std::string> out{name};
  if (ends_with_nocase(name, ".exe") || ends_with_nocase(name, ".com")) {
    out.push_back(name.substr(0, name.size() - 4));
  } else {
    out.push_back(name + ".exe");
    out.push_back(name + ".com");
  }
  return out;
}

// The native path of the first variant of `windows_name` that is a regular
// file, or empty.
std::string find_variant(const std::string& windows_name) {
  for (const std::string& variant : name_variants(windows_name)) {
    const std::string native = native_of(variant);
    struct stat info;
    if (!native.empty() && stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return native;
  }
  return std::string();
}

std::vector<std::string> split_path_list(const char* list) {
  std::vector<std::string> out;
  if (list == nullptr) return out;
  std::string entry;
  for (const char* at = list;; ++at) {
    if (*at == ';' || *at == '\0') {
      if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
      if (!entry.empty()) out.push_back(entry);
      entry.clear();
      if (*at == '\0') break;
    } else {
      entry += *at;
    }
  }
  return out;
}

// The directory of this process's own program, in Windows form with a
// trailing '\'; empty when it cannot be read.
std::string own_program_directory() {
  char native[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", native, sizeof native - 1);
  if (length <= 0) return std::string();
  native[length] = '\0';
  std::string directory(native);
  const size_t slash = directory.rfind('/');
  if (slash == std::string::npos) return std::string();
  directory.resize(slash + 1);
  std::string windows = windows_of(directory);
  if (windows.empty() || (windows.back() != '\\' && windows.back() != '/')) windows += '\\';
  return windows;
}

// Finds the program `name` (Windows form) as Windows does in its safe search
// mode: a name with a directory as it stands, else in this program's own
// directory, then along PATH; never in the current directory, where anyone
// who can write it could plant a program of that name.
std::string find_program(const std::string& name) {
  if (name.empty()) return std::string();
  if (has_directory(name)) return find_variant(name);
  std::string found;
  const std::string own = own_program_directory();
  if (!own.empty()) found = find_variant(own + name);
  if (!found.empty()) return found;
  for (const std::string& entry : split_path_list(win_getenv("PATH"))) {
    const char last = entry.back();
    found = find_variant(last == '\\' || last == '/' ? entry + name : entry + "\\" + name);
    if (!found.empty()) return found;
  }
  return std::string();
}

// ---- Environment of a child ----

bool name_is(const char* entry, const char* name) {
  const size_t length = strlen(name);
  return strncasecmp(entry, name, length) == 0 && entry[length] == '=';
}

bool looks_windows(const char* value) {
  return (value[0] != '\0' && value[1] == ':') || value[0] == '\\';
}

// One entry of the child's environment: PATH and HOME in native form and
// under the upper-case names native programs look for.
std::string child_entry(const char* entry) {
  if (name_is(entry, "PATH")) {
    std::string native;
    if (win_native_path_list(entry + 5, &native)) return "PATH=" + native;
  } else if (name_is(entry, "HOME")) {
    if (looks_windows(entry + 5)) {
      const std::string native = native_of(entry + 5);
      if (!native.empty()) return "HOME=" + native;
    }
    return std::string("HOME=") + (entry + 5);  // "Home=/x" is still the home
  }
  return entry;
}

std::vector<std::string> child_environment(const void* block) {
  std::vector<std::string> out;
  if (block != nullptr) {
    for (const char* at = static_cast<const char*>(block); *at != '\0'; at += strlen(at) + 1) {
      out.push_back(child_entry(at));
    }
  } else {
    win_getenv("PATH");  // the environment's first use puts PATH in Windows form
    for (char** at = environ; *at != nullptr; ++at) out.push_back(child_entry(*at));
  }
  return out;
}

std::vector<char*> pointers_of(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// ---- Spawning ----

DWORD error_of_spawn(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case ENOEXEC:
    case ELIBBAD:
    case EISDIR:
      return ERROR_BAD_EXE_FORMAT;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case E2BIG:
      return ERROR_NOT_ENOUGH_MEMORY_CODE;
    default:
      return win_error_of_errno(error_number);
  }
}

// Holds the attribute and action records of one spawn.
struct SpawnRecords {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnRecords() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  SpawnRecords(const SpawnRecords&) = delete;
  SpawnRecords& operator=(const SpawnRecords&) = delete;
  ~SpawnRecords() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// The descriptor a standard handle stands for, or -1 (then the child gets
// /dev/null there).
int std_source_fd(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return -1;
  WinHandleEntry entry;
  if (!win_handle_find(handle, &entry)) return -1;
  return entry.fd;
}

// Signals start reset in the child: SIGPIPE ignored here is a default
// there, and no signal is blocked.
void reset_signals(posix_spawnattr_t* attributes, short* flags) {
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attributes, &none);
  *flags |= POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
}

void fill_info(PROCESS_INFORMATION* info, pid_t pid, int pidfd, int thread_fd, bool inheritable) {
  auto object = std::make_shared<ProcessObject>(pid, true);
  {
    std::lock_guard<std::mutex> guard(g_children_lock);
    g_children[pid] = object;
  }
  set_inheritable(pidfd, inheritable);
  info->hProcess = win_handle_insert(pidfd, true, object);
  info->hThread = win_handle_insert(thread_fd, true, object);
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
}

// The program, its arguments and how to start it, from CreateProcessA's
// arguments; false with the last error set.
bool build_command(const char* application, const char* command_line, std::string* program,
                   std::vector<std::string>* arguments) {
  *arguments = win_split_command_line(command_line != nullptr ? command_line : application);
  const std::string name = application != nullptr ? std::string(application)
                           : arguments->empty()  ? std::string()
                                                 : (*arguments)[0];
  if (arguments->empty()) arguments->push_back(name);
  *program = find_program(name);
  if (program->empty()) {
    win_set_failure(ERROR_FILE_NOT_FOUND, ENOENT);
    return false;
  }
  if (ends_with_nocase(*program, ".bat") || ends_with_nocase(*program, ".cmd")) {
    const char* comspec = win_getenv("COMSPEC");
    const std::string interpreter = comspec != nullptr ? find_program(comspec) : std::string();
    if (interpreter.empty()) {
      win_set_failure(ERROR_FILE_NOT_FOUND, ENOENT);
      return false;
    }
    std::vector<std::string> through{comspec, "/c", windows_of(*program)};
    through.insert(through.end(), arguments->begin() + 1, arguments->end());
    *arguments = std::move(through);
    *program = interpreter;
  }
  return true;
}

}  // namespace

void win_ignore_sigpipe() {
  static const bool s_done = [] {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
    return true;
  }();
  (void)s_done;
}

// ---- Pipes ----

BOOL CreatePipe(HANDLE* read_end, HANDLE* write_end, SECURITY_ATTRIBUTES* security, DWORD size) {
  win_ignore_sigpipe();
  if (read_end == nullptr || write_end == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  int fds[2];
  if (pipe2(fds, wants_inherit(security) ? 0 : O_CLOEXEC) != 0) {
    win_fail_from_errno();
    return 0;
  }
  if (size > 0) fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(std::min<DWORD>(size, INT_MAX)));
  auto object = std::make_shared<WinObject>(WinObjectKind::pipe);
  *read_end = win_handle_insert(fds[0], true, object);
  *write_end = win_handle_insert(fds[1], true, object);
  return 1;
}

BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD size, DWORD* read, DWORD* available,
                   DWORD* left) {
  win_ignore_sigpipe();
  const int fd = win_handle_io_fd(pipe);
  if (fd < 0) return 0;
  int waiting = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0) {
    win_fail_from_errno();
    return 0;
  }
  if (waiting == 0) {
    struct pollfd probe = {fd, POLLIN, 0};
    if (poll(&probe, 1, 0) > 0 && (probe.revents & POLLHUP) != 0) {
      win_set_failure(ERROR_BROKEN_PIPE, EPIPE);
      return 0;
    }
  }
  DWORD copied = 0;
  if (buffer != nullptr && size > 0 && waiting > 0) {
    const size_t wanted = std::min<size_t>(size, static_cast<size_t>(waiting));
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)) {
      const ssize_t got = recv(fd, buffer, wanted, MSG_PEEK | MSG_DONTWAIT);
      copied = got > 0 ? static_cast<DWORD>(got) : 0;
    } else {
      // A pipe cannot be peeked; tee copies its bytes into a second pipe
      // without taking them from the first.
      int copy[2];
      if (pipe2(copy, O_CLOEXEC) == 0) {
        const ssize_t got = tee(fd, copy[1], wanted, SPLICE_F_NONBLOCK);
        if (got > 0) {
          const ssize_t taken = ::read(copy[0], buffer, static_cast<size_t>(got));
          copied = taken > 0 ? static_cast<DWORD>(taken) : 0;
        }
        close(copy[0]);
        close(copy[1]);
      }
    }
  }
  if (read != nullptr) *read = copied;
  if (available != nullptr) *available = static_cast<DWORD>(waiting);
  if (left != nullptr) *left = 0;
  return 1;
}

// ---- Handles ----

BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags) {
  if ((mask & HANDLE_FLAG_INHERIT) == 0) return 1;
  return win_handle_set_inheritable(handle, (flags & HANDLE_FLAG_INHERIT) != 0) ? 1 : 0;
}

BOOL GetHandleInformation(HANDLE handle, DWORD* flags) {
  WinHandleEntry entry;
  if (!win_handle_find(handle, &entry)) return 0;
  if (flags != nullptr) *flags = entry.fd >= 0 && fd_inheritable(entry.fd) ? HANDLE_FLAG_INHERIT : 0;
  return 1;
}

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options) {
  (void)access;  // the copy has the source's rights
  if (source_process != GetCurrentProcess() || target_process != GetCurrentProcess() ||
      target == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  if (source == GetCurrentProcess()) {  // a real handle on ourselves
    *target = OpenProcess(PROCESS_ALL_ACCESS, inherit, static_cast<DWORD>(getpid()));
    return *target != nullptr ? 1 : 0;
  }
  WinHandleEntry entry;
  if (!win_handle_find(source, &entry)) return 0;
  if (entry.fd < 0) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return 0;
  }
  const int copy = fcntl(entry.fd, inherit ? F_DUPFD : F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    win_fail_from_errno();
    return 0;
  }
  *target = win_handle_insert(copy, true, entry.object);
  if ((options & DUPLICATE_CLOSE_SOURCE) != 0) CloseHandle(source);
  return 1;
}

HANDLE GetStdHandle(DWORD which) {
  const int index = std_index(which);
  if (index < 0) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return INVALID_HANDLE_VALUE;
  }
  return default_std_handle(index);
}

BOOL SetStdHandle(DWORD which, HANDLE handle) {
  const int index = std_index(which);
  if (index < 0) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return 0;
  }
  std::lock_guard<std::mutex> guard(g_std_lock);
  g_std_handles[index] = handle;
  return 1;
}

// ---- Command lines ----

std::vector<std::string> win_split_command_line(const char* command_line) {
  std::vector<std::string> out;
  if (command_line == nullptr) return out;
  const char* at = command_line;
  while (true) {
    while (is_blank(*at)) ++at;
    if (*at == '\0') break;
    std::string argument;
    bool quoted = false;
    while (*at != '\0' && (quoted || !is_blank(*at))) {
      if (*at == '\\') {
        size_t count = 0;
        while (*at == '\\') ++count, ++at;
        if (*at == '"') {
          argument.append(count / 2, '\\');
          if (count % 2 == 1) argument += '"', ++at;  // an escaped quote
        } else {
          argument.append(count, '\\');
        }
      } else if (*at == '"') {
        if (quoted && at[1] == '"') {
          argument += '"';
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
      } else {
        argument += *at++;
      }
    }
    out.push_back(std::move(argument));
  }
  return out;
}

void win_append_quoted_argument(std::string* command_line, const char* argument) {
  if (command_line == nullptr || argument == nullptr) return;
  if (!command_line->empty()) *command_line += ' ';
  if (!needs_quotes(argument)) {
    *command_line += argument;
    return;
  }
  *command_line += '"';
  for (const char* at = argument;; ++at) {
    size_t count = 0;
    while (*at == '\\') ++count, ++at;
    if (*at == '\0') {
      command_line->append(count * 2, '\\');  // doubled before the closing quote
      break;
    }
    if (*at == '"') {
      command_line->append(count * 2 + 1, '\\');
    } else {
      command_line->append(count, '\\');
    }
    *command_line += *at;
  }
  *command_line += '"';
}

// ---- Processes ----

BOOL CreateProcessA(const char* application, char* command_line,
                    SECURITY_ATTRIBUTES* process_security, SECURITY_ATTRIBUTES* thread_security,
                    BOOL inherit, DWORD flags, void* environment, const char* directory,
                    STARTUPINFOA* startup, PROCESS_INFORMATION* info) {
  win_ignore_sigpipe();
  if ((application == nullptr && command_line == nullptr) || info == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(g_children_lock);
    reap_orphans_locked();
  }
  std::string program;
  std::vector<std::string> arguments;
  if (!build_command(application, command_line, &program, &arguments)) return 0;
  std::string native_directory;
  if (directory != nullptr && directory[0] != '\0') {
    native_directory = native_of(directory);
    struct stat info_dir;
    if (native_directory.empty() || stat(native_directory.c_str(), &info_dir) != 0 ||
        !S_ISDIR(info_dir.st_mode)) {
      win_set_failure(ERROR_DIRECTORY, ENOTDIR);
      return 0;
    }
  }

  SpawnRecords records;
  // Copies of the standard sources above 2, close-on-exec, so that moving
  // one into place cannot overwrite another still to be moved.
  HANDLE sources[3];
  const bool own_std = startup != nullptr && (startup->dwFlags & STARTF_USESTDHANDLES) != 0;
  sources[0] = own_std ? startup->hStdInput : default_std_handle(0);
  sources[1] = own_std ? startup->hStdOutput : default_std_handle(1);
  sources[2] = own_std ? startup->hStdError : default_std_handle(2);
  FdOwner copies[3];
  for (int i = 0; i < 3; ++i) {
    const int fd = std_source_fd(sources[i]);
    if (fd >= 0) copies[i].fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copies[i].fd >= 0) {
      posix_spawn_file_actions_adddup2(&records.actions, copies[i].fd, i);
    } else {
      posix_spawn_file_actions_addopen(&records.actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
  if (!inherit) posix_spawn_file_actions_addclosefrom_np(&records.actions, 3);
  if (!native_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&records.actions, native_directory.c_str());
  }
  short spawn_flags = 0;
  reset_signals(&records.attributes, &spawn_flags);
  if ((flags & (DETACHED_PROCESS | CREATE_NEW_CONSOLE)) != 0) spawn_flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&records.attributes, spawn_flags);

  std::vector<char*> argv = pointers_of(arguments);
  std::vector<std::string> environment_texts = child_environment(environment);
  std::vector<char*> envp = pointers_of(environment_texts);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &records.actions, &records.attributes,
                                 argv.data(), envp.data());
  if (failed != 0) {
    win_set_failure(error_of_spawn(failed), failed);
    return 0;
  }
  FdOwner pidfd(open_pidfd(pid));
  FdOwner thread_fd(pidfd.fd >= 0 ? fcntl(pidfd.fd, F_DUPFD_CLOEXEC, 0) : -1);
  if (pidfd.fd < 0 || thread_fd.fd < 0) {
    const int error_number = errno;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    win_set_failure(win_error_of_errno(error_number), error_number);
    return 0;
  }
  (void)thread_security;
  fill_info(info, pid, pidfd.release(), thread_fd.release(), wants_inherit(process_security));
  return 1;
}

namespace {

constexpr UINT WINEXEC_NO_RESOURCES = 0;
constexpr UINT WINEXEC_FILE_NOT_FOUND = 2;
constexpr UINT WINEXEC_PATH_NOT_FOUND = 3;
constexpr UINT WINEXEC_BAD_FORMAT = 11;

// A program that was not found: 3 when the directory it names is missing,
// else 2.
UINT winexec_not_found(const char* command_line) {
  const std::vector<std::string> words = win_split_command_line(command_line);
  if (words.empty()) return WINEXEC_FILE_NOT_FOUND;
  const size_t cut = words[0].find_last_of("\\/");
  if (cut == std::string::npos) return WINEXEC_FILE_NOT_FOUND;
  const std::string directory = cut == 0 ? words[0].substr(0, 1) : words[0].substr(0, cut);
  const DWORD attributes = GetFileAttributesA(directory.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return WINEXEC_FILE_NOT_FOUND;
  }
  return WINEXEC_PATH_NOT_FOUND;
}

}  // namespace

UINT WinExec(const char* command_line, UINT show) {
  if (command_line == nullptr) return WINEXEC_FILE_NOT_FOUND;
  std::string line(command_line);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION info = {};
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, 0, DETACHED_PROCESS, nullptr, nullptr,
                     &startup, &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return WINEXEC_STARTED;
  }
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return winexec_not_found(command_line);
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_ACCESS_DENIED:
      return WINEXEC_BAD_FORMAT;
    default:
      return WINEXEC_NO_RESOURCES;
  }
}

namespace {

// The process a handle stands for, with its entry (which keeps it alive and
// holds its process descriptor); NULL with the failure set for a handle of
// anything else.
ProcessObject* process_entry(HANDLE process, WinHandleEntry* entry) {
  if (!win_handle_find(process, entry)) return nullptr;
  auto* object = dynamic_cast<ProcessObject*>(entry->object.get());
  if (object == nullptr || entry->fd < 0) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return nullptr;
  }
  return object;
}

}  // namespace

BOOL GetExitCodeProcess(HANDLE process, DWORD* code) {
  if (process == GetCurrentProcess()) {
    if (code != nullptr) *code = STILL_ACTIVE;
    return 1;
  }
  WinHandleEntry entry;
  ProcessObject* object = process_entry(process, &entry);
  if (object == nullptr) return 0;
  std::lock_guard<std::mutex> guard(object->lock);
  update_process_locked(*object, entry.fd);
  if (code != nullptr) *code = object->ended ? object->exit_code : STILL_ACTIVE;
  return 1;
}

BOOL TerminateProcess(HANDLE process, UINT code) {
  if (process == GetCurrentProcess()) ExitProcess(code);
  WinHandleEntry entry;
  ProcessObject* object = process_entry(process, &entry);
  if (object == nullptr) return 0;
  std::lock_guard<std::mutex> guard(object->lock);
  update_process_locked(*object, entry.fd);
  if (object->ended) {
    win_set_failure(ERROR_ACCESS_DENIED, ESRCH);  // as Windows answers for an ended process
    return 0;
  }
  if (syscall(SYS_pidfd_send_signal, entry.fd, SIGKILL, nullptr, 0) != 0) {
    win_fail_from_errno();
    return 0;
  }
  object->terminated = true;
  object->terminate_code = code;
  return 1;
}

HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid) {
  (void)access;
  std::shared_ptr<ProcessObject> object;
  {
    std::lock_guard<std::mutex> guard(g_children_lock);
    const auto found = g_children.find(static_cast<pid_t>(pid));
    if (found != g_children.end()) object = found->second.lock();
  }
  const int pidfd = pid == 0 ? -1 : open_pidfd(static_cast<pid_t>(pid));
  if (pidfd < 0) {
    win_set_failure(ERROR_INVALID_PARAMETER, errno);
    return nullptr;
  }
  if (object == nullptr) object = std::make_shared<ProcessObject>(static_cast<pid_t>(pid), false);
  set_inheritable(pidfd, inherit != 0);
  return win_handle_insert(pidfd, true, object);
}

DWORD GetProcessId(HANDLE process) {
  if (process == GetCurrentProcess()) return static_cast<DWORD>(getpid());
  WinHandleEntry entry;
  if (!win_handle_find(process, &entry)) return 0;
  auto* object = dynamic_cast<ProcessObject*>(entry.object.get());
  if (object == nullptr) {
    win_set_failure(ERROR_INVALID_HANDLE, EBADF);
    return 0;
  }
  return static_cast<DWORD>(object->pid);
}

void ExitProcess(UINT code) {
  fflush(nullptr);
  _exit(static_cast<int>(code));
}

// ---- Threads ----

HANDLE CreateThread(SECURITY_ATTRIBUTES* security, size_t stack_size,
                    LPTHREAD_START_ROUTINE start, void* argument, DWORD flags, DWORD* thread_id) {
  (void)security;
  if (start == nullptr || (flags & CREATE_SUSPENDED) != 0) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  object->event_fd = eventfd(0, EFD_CLOEXEC);
  FdOwner handle_fd(object->event_fd >= 0 ? fcntl(object->event_fd, F_DUPFD_CLOEXEC, 0) : -1);
  if (handle_fd.fd < 0) {
    win_fail_from_errno();
    return nullptr;
  }
  object->start = start;
  object->argument = argument;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  size_t default_size = 0;
  pthread_attr_getstacksize(&attributes, &default_size);
  if (stack_size > default_size) pthread_attr_setstacksize(&attributes, stack_size);
  auto* holder = new std::shared_ptr<ThreadObject>(object);
  const int failed = pthread_create(&object->thread, &attributes, thread_main, holder);
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    delete holder;
    win_set_failure(win_error_of_errno(failed), failed);
    return nullptr;
  }
  object->started = true;
  while (object->tid.load() == 0 && !object->ended.load()) sched_yield();
  if (thread_id != nullptr) *thread_id = static_cast<DWORD>(object->tid.load());
  return win_handle_insert(handle_fd.release(), true, object);
}

void ExitThread(DWORD code) {
  if (t_current_thread != nullptr) throw ThreadExitUnwind{code};
  pthread_exit(nullptr);  // a thread this layer did not start has no code to keep
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* code) {
  WinHandleEntry entry;
  if (!win_handle_find(thread, &entry)) return 0;
  if (auto* object = dynamic_cast<ThreadObject*>(entry.object.get())) {
    if (code != nullptr) *code = object->ended.load() ? object->exit_code.load() : STILL_ACTIVE;
    return 1;
  }
  if (dynamic_cast<ProcessObject*>(entry.object.get()) != nullptr) {
    return GetExitCodeProcess(thread, code);  // a process's main thread
  }
  win_set_failure(ERROR_INVALID_HANDLE, EBADF);
  return 0;
}

BOOL TerminateThread(HANDLE thread, DWORD code) {
  auto object = std::dynamic_pointer_cast<ThreadObject>(win_handle_object(thread, WinObjectKind::thread));
  if (object == nullptr) return 0;
  if (object->ended.load()) return 1;
  if (pthread_equal(object->thread, pthread_self())) ExitThread(code);
  object->exit_code.store(code);  // the end guard keeps it when the thread unwinds
  const int failed = pthread_cancel(object->thread);
  if (failed != 0) {
    win_set_failure(win_error_of_errno(failed), failed);
    return 0;
  }
  return 1;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

// ---- Waits ----

namespace {

// Polls copies of the handles' descriptors (so a handle closed meanwhile
// cannot turn the wait into one on a stranger's descriptor).
struct WaitSet {
  std::vector<FdOwner> fds;
  std::vector<bool> done;
};

bool prepare_wait(DWORD count, const HANDLE* handles, WaitSet* set) {
  set->fds = std::vector<FdOwner>(count);
  set->done.assign(count, false);
  for (DWORD i = 0; i < count; ++i) {
    WinHandleEntry entry;
    if (!win_handle_find(handles[i], &entry)) return false;
    if (entry.fd < 0 || (set->fds[i].fd = fcntl(entry.fd, F_DUPFD_CLOEXEC, 0)) < 0) {
      win_set_failure(ERROR_INVALID_HANDLE, EBADF);
      return false;
    }
  }
  return true;
}

int poll_timeout(DWORD milliseconds, std::chrono::steady_clock::time_point deadline) {
  if (milliseconds == INFINITE) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, INT_MAX));
}

// Waits that include a mutex. A mutex has no descriptor to poll: the
// mutexes are tried and the other handles polled in rounds, with short
// pauses between them. Waiting for all takes the mutexes only once every
// other handle is signalled, and gives back those of a round that did not
// get them all.
DWORD wait_with_mutexes(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
  if (count == 1) return win_mutex_wait(handles[0], milliseconds);
  std::vector<bool> is_mutex(count);
  std::vector<FdOwner> fds(count);
  for (DWORD i = 0; i < count; ++i) {
    is_mutex[i] = win_is_mutex_handle(handles[i]);
    if (is_mutex[i]) continue;
    WinHandleEntry entry;
    if (!win_handle_find(handles[i], &entry)) return WAIT_FAILED;
    if (entry.fd < 0 || (fds[i].fd = fcntl(entry.fd, F_DUPFD_CLOEXEC, 0)) < 0) {
      win_set_failure(ERROR_INVALID_HANDLE, EBADF);
      return WAIT_FAILED;
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds == INFINITE ? 0 : milliseconds);
  int pause = 1;
  while (true) {
    std::vector<bool> ready(count, false);
    bool others_ready = true;
    for (DWORD i = 0; i < count; ++i) {
      if (is_mutex[i]) continue;
      struct pollfd probe = {fds[i].fd, POLLIN, 0};
      if (poll(&probe, 1, 0) > 0) {
        if ((probe.revents & POLLNVAL) != 0) {
          win_set_failure(ERROR_INVALID_HANDLE, EBADF);
          return WAIT_FAILED;
        }
        ready[i] = true;
      }
      others_ready = others_ready && ready[i];
    }
    if (!wait_all) {
      for (DWORD i = 0; i < count; ++i) {
        if (!is_mutex[i]) {
          if (ready[i]) return WAIT_OBJECT_0 + i;
          continue;
        }
        const DWORD got = win_mutex_wait(handles[i], 0);
        if (got == WAIT_OBJECT_0) return WAIT_OBJECT_0 + i;
        if (got == WAIT_ABANDONED_0) return WAIT_ABANDONED_0 + i;
        if (got == WAIT_FAILED) return WAIT_FAILED;
      }
    } else if (others_ready) {
      std::vector<DWORD> taken;
      bool abandoned = false;
      bool all = true;
      for (DWORD i = 0; i < count && all; ++i) {
        if (!is_mutex[i]) continue;
        const DWORD got = win_mutex_wait(handles[i], 0);
        if (got == WAIT_FAILED) {
          for (DWORD k : taken) ReleaseMutex(handles[k]);
          return WAIT_FAILED;
        }
        all = got != WAIT_TIMEOUT;
        if (all) taken.push_back(i);
        abandoned = abandoned || got == WAIT_ABANDONED_0;
      }
      if (all) return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
      for (DWORD k : taken) ReleaseMutex(handles[k]);
    }
    const int left = poll_timeout(milliseconds, deadline);
    if (left == 0) return WAIT_TIMEOUT;
    const int step = left < 0 ? pause : std::min(pause, left);
    poll(nullptr, 0, step);
    pause = std::min(pause * 2, 10);
  }
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                             DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    win_set_failure(ERROR_INVALID_PARAMETER, EINVAL);
    return WAIT_FAILED;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (win_is_mutex_handle(handles[i])) return wait_with_mutexes(count, handles, wait_all, milliseconds);
  }
  WaitSet set;
  if (!prepare_wait(count, handles, &set)) return WAIT_FAILED;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds == INFINITE ? 0 : milliseconds);
  while (true) {
    std::vector<struct pollfd> polled;
    std::vector<DWORD> index_of;
    for (DWORD i = 0; i < count; ++i) {
      if (set.done[i]) continue;
      polled.push_back({set.fds[i].fd, POLLIN, 0});
      index_of.push_back(i);
    }
    const int ready = poll(polled.data(), polled.size(), poll_timeout(milliseconds, deadline));
    if (ready < 0 && errno != EINTR) {
      win_fail_from_errno();
      return WAIT_FAILED;
    }
    for (size_t k = 0; ready > 0 && k < polled.size(); ++k) {
      if ((polled[k].revents & POLLNVAL) != 0) {
        win_set_failure(ERROR_INVALID_HANDLE, EBADF);
        return WAIT_FAILED;
      }
      if (polled[k].revents != 0) {
        if (!wait_all) return WAIT_OBJECT_0 + index_of[k];
        set.done[index_of[k]] = true;
      }
    }
    if (wait_all && std::all_of(set.done.begin(), set.done.end(), [](bool d) { return d; })) {
      return WAIT_OBJECT_0;
    }
    if (ready == 0 && poll_timeout(milliseconds, deadline) == 0) return WAIT_TIMEOUT;
  }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, 0, milliseconds);
}
