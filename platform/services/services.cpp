// The Service Control Manager: service records kept in the registry, their
// programs started detached and followed through pid and pid start time.
#include "platform/services.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../base/handles.h"
#include "../net/interfaces.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sync.h"

// An open manager or service handle.
struct WinServiceHandle {
  // Tells the two kinds of handle apart: live_with_right answers ERROR_INVALID_HANDLE when a
  // manager handle arrives where a service is expected, or the reverse.
  bool manager;
  // The rights asked for at opening, stored as given. A later call succeeds only when the exact
  // bits it needs are present here.
  DWORD access;
  std::string name;  // the service's name; empty for the manager
};

namespace {

constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
// A volatile subkey of the record holds what lasts only until the machine
// starts again: the pid of the running program, its start time, and the
// stop mark of a service the machine provides.
constexpr char kRuntimeKey[] = "Runtime";
constexpr char kValueType[] = "Type";
constexpr char kValueStart[] = "Start";
constexpr char kValueErrorControl[] = "ErrorControl";
constexpr char kValueImagePath[] = "ImagePath";
constexpr char kValueObjectName[] = "ObjectName";
constexpr char kValueDisplayName[] = "DisplayName";
constexpr char kValueProvided[] = "MachineProvided";
constexpr char kValuePid[] = "ProcessId";
constexpr char kValuePidStart[] = "ProcessStart";
constexpr char kValueStopped[] = "Stopped";
constexpr char kLocalSystem[] = "LocalSystem";
constexpr char kDatabaseName[] = "ServicesActive";
// The name is what makes the lock common to several processes: each ScmLock creates or opens the
// mutex of this name, so programs built with different names would no longer exclude each other.
constexpr char kLockName[] = "ZelServiceControlManager";
// A stop keeps the lock while it waits for the program to end, up to about
// WIN_SERVICE_STOP_WAIT_MS plus kKillWaitMs. This wait has to stay longer than that sum, or calls
// queued behind a slow stop fail with ERROR_SERVICE_DATABASE_LOCKED.
constexpr DWORD kLockWaitMs = 60000;
constexpr DWORD kKillWaitMs = 5000;
// The longest name accepted, in bytes without the NUL; 256 itself still passes name_ok. It also
// sizes the buffer for child keys in delete_tree.
constexpr size_t kNameMax = 256;

// Guards g_handles and the fields of the handles in it. It is held only for a lookup, a copy or an
// insert and erase, not during registry or process work.
std::mutex g_handles_lock;
// Every open handle, and the owner of its memory until CloseServiceHandle takes it out and deletes
// it.
std::set<WinServiceHandle*> g_handles;
// -1 asks the real interfaces, 0 pretends there is no network and 1 pretends there is one.
std::atomic<int> g_test_network{-1};

// ---- Handles ----

SC_HANDLE new_handle(bool manager, DWORD access, const std::string& name) {
  auto* handle = new WinServiceHandle{manager, access, name};
  std::lock_guard<std::mutex> guard(g_handles_lock);
  g_handles.insert(handle);
  return handle;
}

// True when `handle` is a live manager (or service) handle that holds
// `right`; false with the last error set otherwise. The caller holds
// g_handles_lock.
bool live_with_right(SC_HANDLE handle, bool manager, DWORD right) {
  // The lookup must come before the first dereference: a null, closed or foreign pointer is
  // refused by its address alone, without reading memory behind it.
  if (g_handles.count(handle) == 0 || handle->manager != manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // All bits of `right` must be present. With access 0x14, a right of 0x10 passes, while 0x30
  // gives 0x10 after the mask and is denied. A right of 0 asks only for a live handle of the
  // proper kind.
  if ((handle->access & right) != right) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

// The service handle's name when `handle` is a live service handle that
// holds `right`; false with the last error set otherwise.
bool service_of(SC_HANDLE handle, DWORD right, std::string* name) {
  // The name is copied out under the lock, so the caller can work on after another thread closes
  // the handle.
  std::lock_guard<std::mutex> guard(g_handles_lock);
  if (!live_with_right(handle, false, right)) return false;
  *name = handle->name;
  return true;
}

bool manager_of(SC_HANDLE handle, DWORD right) {
  std::lock_guard<std::mutex> guard(g_handles_lock);
  return live_with_right(handle, true, right);
}

// A service name is one plain key name.
bool name_ok(const char* name) {
  if (name == nullptr || name[0] == '\0' || strlen(name) > kNameMax) return false;
  // A separator would make record_path point at a deeper key, for example the Runtime subkey of
  // some other service, instead of one record directly below the services key.
  return strpbrk(name, "\\/") == nullptr;
}

std::string record_path(const std::string& name) { return std::string(kServicesKey) + "\\" + name; }
std::string runtime_path(const std::string& name) { return record_path(name) + "\\" + kRuntimeKey; }

// ---- Registry values ----

// Closes a key when the owner goes out of scope.
struct KeyOwner {
  // Filled by passing its address to the registry calls; null means there is nothing to close.
  // Code that closes the key early must set this back to null, or the destructor closes it a
  // second time.
  HKEY key = nullptr;
  KeyOwner() = default;
  KeyOwner(const KeyOwner&) = delete;
  KeyOwner& operator=(const KeyOwner&) = delete;
  ~KeyOwner() {
    if (key != nullptr) RegCloseKey(key);
  }
};

// Leaves `out` untouched unless the value exists, is a REG_DWORD and is exactly four bytes long,
// so a caller's preset default survives a failure.
bool read_dword(HKEY key, const char* value, DWORD* out) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof data) {
    return false;
  }
  *out = data;
  return true;
}

bool read_text(HKEY key, const char* value, std::string* out) {
  DWORD type = 0;
  DWORD size = 0;
  // The first call has no buffer and only fetches the type and size; the second one reads the
  // data. A REG_EXPAND_SZ text is returned with its variable references as they are stored.
  if (RegQueryValueExA(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // The additional zero byte ends the text even when the value was stored without its NUL.
  std::vector<char> data(size + 1, '\0');
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  *out = data.data();  // stops at the value's own NUL
  return true;
}

LONG set_dword(HKEY key, const char* value, DWORD data) {
  return RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                        sizeof data);
}

// The stored size counts the terminating NUL, so "abc" takes four bytes and "" takes one.
LONG set_text(HKEY key, const char* value, DWORD type, const char* text) {
  return RegSetValueExA(key, value, 0, type, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(strlen(text) + 1));
}

// Deletes `path` below HKEY_LOCAL_MACHINE with everything below it.
LONG delete_tree(const std::string& path) {
  // A key with subkeys cannot be deleted, so the children go first. Each turn asks for index 0
  // again because deleting a child moves the next one into its place; counting upwards would skip
  // every second child. An error part of the way leaves the children already removed gone.
  for (;;) {
    KeyOwner key;
    LONG error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key.key);
    if (error != ERROR_SUCCESS) return error;
    char child[kNameMax + 2];
    DWORD size = sizeof child;
    error = RegEnumKeyExA(key.key, 0, child, &size, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_NO_MORE_ITEMS) break;
    if (error != ERROR_SUCCESS) return error;
    error = delete_tree(path + "\\" + child);
    if (error != ERROR_SUCCESS) return error;
  }
  // Reached only through the break, which has also ended the scope of `key`, so the key is closed
  // before it is deleted.
  return RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

// ---- Records ----

struct ServiceRecord {
  DWORD type = 0;
  DWORD start = 0;
  // A whole command line, possibly with arguments of its own; start_program appends the caller's
  // arguments to it.
  std::string image;
  // Such a service has no process to follow: its state comes from the stop mark and the network
  // instead of a pid.
  bool provided = false;
};

struct ServiceRuntime {
  DWORD pid = 0;
  uint64_t pid_start = 0;
  bool stopped = false;
};

// A key below the services key is a service when it holds a type.
DWORD load_record(const std::string& name, ServiceRecord* record) {
  KeyOwner key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, record_path(name).c_str(), 0, KEY_QUERY_VALUE, &key.key) !=
          ERROR_SUCCESS ||
      !read_dword(key.key, kValueType, &record->type)) {
    return ERROR_SERVICE_DOES_NOT_EXIST;
  }
  // Only the type is required. A missing start type counts as demand start, and a missing image
  // loads as empty, so the record can still be queried and only starting it fails, with
  // ERROR_FILE_NOT_FOUND.
  if (!read_dword(key.key, kValueStart, &record->start)) record->start = SERVICE_DEMAND_START;
  if (!read_text(key.key, kValueImagePath, &record->image)) record->image.clear();
  DWORD provided = 0;
  record->provided = read_dword(key.key, kValueProvided, &provided) && provided != 0;
  return ERROR_SUCCESS;
}

// A missing Runtime key is normal, as after a restart of the machine, and gives pid 0 and no stop
// mark. A program service then reads as stopped, while a provided one runs again as soon as there
// is a network.
ServiceRuntime load_runtime(const std::string& name) {
  ServiceRuntime runtime;
  KeyOwner key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, runtime_path(name).c_str(), 0, KEY_QUERY_VALUE,
                    &key.key) != ERROR_SUCCESS) {
    return runtime;
  }
  DWORD stopped = 0;
  runtime.stopped = read_dword(key.key, kValueStopped, &stopped) && stopped != 0;
  uint64_t start = 0;
  DWORD size = sizeof start;
  DWORD type = 0;
  // The pid is accepted only together with a start time of the right type and size. Without it a
  // reused pid could not be told from the service's own program, so the pid is dropped to 0, which
  // program_alive takes as nothing running.
  if (read_dword(key.key, kValuePid, &runtime.pid) &&
      RegQueryValueExA(key.key, kValuePidStart, nullptr, &type, reinterpret_cast<BYTE*>(&start),
                       &size) == ERROR_SUCCESS &&
      type == REG_BINARY && size == sizeof start) {
    runtime.pid_start = start;
  } else {
    runtime.pid = 0;
  }
  return runtime;
}

// Creates the Runtime key when it is missing and opens it otherwise. Being volatile matters for
// correctness: start times count from boot, so a pair kept across a restart could match an
// unrelated process.
LONG store_runtime(const std::string& name, const ServiceRuntime& runtime) {
  KeyOwner key;
  LONG error = RegCreateKeyExA(HKEY_LOCAL_MACHINE, runtime_path(name).c_str(), 0, nullptr,
                               REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key.key, nullptr);
  if (error != ERROR_SUCCESS) return error;
  if ((error = set_dword(key.key, kValueStopped, runtime.stopped ? 1 : 0)) != ERROR_SUCCESS) {
    return error;
  }
  if ((error = set_dword(key.key, kValuePid, runtime.pid)) != ERROR_SUCCESS) return error;
  // Written last. Status queries read without the machine-wide lock, and one that arrives between
  // the two writes finds the new pid beside an old or missing start time, which reads as stopped
  // rather than as another program running.
  return RegSetValueExA(key.key, kValuePidStart, 0, REG_BINARY,
                        reinterpret_cast<const BYTE*>(&runtime.pid_start), sizeof runtime.pid_start);
}

// ---- Processes ----

// The start time (clock ticks after boot) and state letter of `pid`, from
// /proc/<pid>/stat; false when there is no such process.
bool process_identity(DWORD pid, uint64_t* start, char* state) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%u/stat", static_cast<unsigned>(pid));
  FILE* file = fopen(path, "re");
  if (file == nullptr) return false;
  char text[1024];
  const size_t got = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[got] = '\0';
  // The command name may hold blanks and ')': the fields follow the last ')'.
  const char* rest = strrchr(text, ')');
  if (rest == nullptr) return false;
  rest++;
  // Behind it: state (field 3) ... starttime (field 22).
  int field = 3;
  const char* cursor = rest;
  // Each turn skips blanks, looks at one field and runs to the next blank. For "7 (a) b) S 1 ..."
  // the last ')' is the one behind b, so S is field 3 and 1 is field 4. `state` is set before
  // field 22 is reached, so both results count only when the function returns true.
  while (*cursor != '\0') {
    while (*cursor == ' ') cursor++;
    if (*cursor == '\0') break;
    if (field == 3) *state = *cursor;
    if (field == 22) {
      *start = strtoull(cursor, nullptr, 10);
      return true;
    }
    while (*cursor != '\0' && *cursor != ' ') cursor++;
    field++;
  }
  return false;
}

// True while the program recorded for the service runs: the pid exists, was
// started at the recorded time (not a later process under a reused pid) and
// has not ended.
bool program_alive(const ServiceRuntime& runtime) {
  if (runtime.pid == 0) return false;
  uint64_t start = 0;
  char state = '?';
  if (!process_identity(runtime.pid, &start, &state)) return false;
  // An ended process that its parent has not yet collected keeps its /proc entry and start time,
  // so the state letter has to be checked as well; otherwise it would be reported as running.
  return start == runtime.pid_start && state != 'Z' && state != 'X';
}

// Networking for the services the machine provides: a non-loopback
// interface that is up.
bool machine_has_network() {
  const int forced = g_test_network.load();
  if (forced >= 0) return forced != 0;
  DIR* directory = opendir("/sys/class/net");
  if (directory == nullptr) return false;
  bool up = false;
  // The first interface that qualifies ends the search. One whose flags cannot be read is passed
  // over, and one whose operstate cannot be read leaves `state` empty and so does not count.
  while (!up) {
    const dirent* entry = readdir(directory);
    if (entry == nullptr) break;
    if (entry->d_name[0] == '.') continue;
    unsigned flags = 0;
    if (!read_interface_flags(entry->d_name, &flags)) continue;
    if ((flags & kIffLoopback) != 0 || (flags & kIffUp) == 0) continue;
    char path[512];
    snprintf(path, sizeof path, "/sys/class/net/%s/operstate", entry->d_name);
    char state[32] = "";
    FILE* file = fopen(path, "re");
    if (file != nullptr) {
      if (fgets(state, sizeof state, file) == nullptr) state[0] = '\0';
      fclose(file);
    }
    // Only the prefix is compared because fgets keeps the line end: the file gives "up\n".
    // "unknown" is accepted because some drivers do not report an operational state; the interface
    // flag has already been seen as up by then.
    up = strncmp(state, "up", 2) == 0 || strncmp(state, "unknown", 7) == 0;
  }
  closedir(directory);
  return up;
}

// No state is stored; it is worked out at each query. A program that ends by itself therefore
// shows as stopped without any write to its record. The result is either running or stopped, with
// no pending states in between.
DWORD current_state(const ServiceRecord& record, const ServiceRuntime& runtime) {
  if (record.provided) {
    return !runtime.stopped && machine_has_network() ? SERVICE_RUNNING : SERVICE_STOPPED;
  }
  return program_alive(runtime) ? SERVICE_RUNNING : SERVICE_STOPPED;
}

void fill_status(const ServiceRecord& record, DWORD state, SERVICE_STATUS* status) {
  if (status == nullptr) return;
  *status = SERVICE_STATUS{};
  status->dwServiceType = record.type;
  status->dwCurrentState = state;
  status->dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
}

// Waits up to `milliseconds` for the process behind `pidfd` to end.
bool wait_pidfd(int pidfd, DWORD milliseconds) {
  struct pollfd probe = {pidfd, POLLIN, 0};
  int got = 0;
  do {
    // A pidfd becomes readable when its process ends. An interruption by a signal repeats the wait
    // with the full time, and a timeout or any other error counts as not ended.
    got = poll(&probe, 1, static_cast<int>(milliseconds));
  } while (got < 0 && errno == EINTR);
  return got > 0;
}

// SIGTERM, a bounded wait, then SIGKILL. The pidfd pins the process, and
// its start time is checked after it was opened, so that no other process
// under a reused pid is signalled.
DWORD stop_program(const ServiceRuntime& runtime) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(runtime.pid), 0));
  if (pidfd < 0) {
    // Only a process that no longer exists is gone; any other failure leaves
    // a program running that this stop has not ended.
    return errno == ESRCH ? ERROR_SUCCESS : win_error_of_errno(errno);
  }
  DWORD result = ERROR_SUCCESS;
  // When the recorded program is already gone, or the pid now belongs to another process, nothing
  // is signalled and the stop succeeds.
  if (program_alive(runtime)) {
    syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
    if (!wait_pidfd(pidfd, WIN_SERVICE_STOP_WAIT_MS)) {
      syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
      if (!wait_pidfd(pidfd, kKillWaitMs)) result = ERROR_SERVICE_REQUEST_TIMEOUT;
    }
  }
  close(pidfd);
  return result;
}

// Starts the program of `record` detached, with the standard handles on
// the null device so that it holds none of the caller's terminal or pipes.
DWORD start_program(const std::string& name, const ServiceRecord& record, DWORD argc,
                    const char** argv) {
  if (record.image.empty()) return ERROR_FILE_NOT_FOUND;
  // The image goes in unchanged, as it is already a command line; only the arguments added here
  // are quoted, and null entries are passed over.
  std::string command = record.image;
  for (DWORD i = 0; i < argc; ++i) {
    if (argv != nullptr && argv[i] != nullptr) win_append_quoted_argument(&command, argv[i]);
  }
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  const HANDLE null_handle =
      null_fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(null_fd)) : INVALID_HANDLE_VALUE;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = null_handle;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, 0,
                                      DETACHED_PROCESS, nullptr, nullptr, &startup, &info);
  // Read at once, because the clean-up calls below may overwrite the last error. The value has
  // meaning only when `started` is false.
  const DWORD start_error = GetLastError();
  if (null_fd >= 0) {
    CloseHandle(null_handle);  // forgets the borrowed descriptor only
    close(null_fd);
  }
  if (!started) return start_error;
  ServiceRuntime runtime;
  runtime.pid = info.dwProcessId;
  char state = '?';
  DWORD result = ERROR_SUCCESS;
  // The start time has to be read and stored before the start counts as successful: without the
  // pair, later calls could neither see nor stop the program. The fresh `runtime` also clears any
  // earlier stop mark.
  if (!process_identity(runtime.pid, &runtime.pid_start, &state)) {
    result = ERROR_SERVICE_REQUEST_TIMEOUT;
  } else {
    const LONG error = store_runtime(name, runtime);
    if (error != ERROR_SUCCESS) result = static_cast<DWORD>(error);
  }
  if (result != ERROR_SUCCESS) TerminateProcess(info.hProcess, 1);  // never leave one untracked
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return result;
}

// The machine-wide lock around start, stop and delete.
class ScmLock {
 public:
  // The mutex is created without ownership and then waited for, which behaves the same whether it
  // is new or already exists. An abandoned mutex means its holder ended without releasing it;
  // ownership still passes to this waiter, so it counts as held. Callers must check held() before
  // they touch a record.
  ScmLock() : mutex_(CreateMutexA(nullptr, 0, kLockName)) {
    if (mutex_ == nullptr) return;
    const DWORD got = WaitForSingleObject(mutex_, kLockWaitMs);
    held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED_0;
  }
  ~ScmLock() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  ScmLock(const ScmLock&) = delete;
  ScmLock& operator=(const ScmLock&) = delete;
  bool held() const { return held_; }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

BOOL fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Null, an empty text and backslashes alone all mean the local machine. Leading backslashes are
// dropped before the comparison, which ignores case, so "\\HOST" and "host" both match a computer
// named HOST.
bool is_this_machine(const char* machine) {
  if (machine == nullptr) return true;
  while (*machine == '\\') machine++;
  if (*machine == '\0') return true;
  char name[256];
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) && strcasecmp(name, machine) == 0;
}

// The caller must hold ScmLock, since the record is read, acted on and written back here. The
// runtime is changed only after the program has ended: if stop_program fails, the pid stays
// recorded and a later stop can try again.
DWORD stop_service(const std::string& name, SERVICE_STATUS* status) {
  ServiceRecord record;
  DWORD error = load_record(name, &record);
  if (error != ERROR_SUCCESS) return error;
  ServiceRuntime runtime = load_runtime(name);
  if (current_state(record, runtime) != SERVICE_RUNNING) return ERROR_SERVICE_NOT_ACTIVE;
  if (record.provided) {
    runtime.stopped = true;
  } else {
    if ((error = stop_program(runtime)) != ERROR_SUCCESS) return error;
    runtime.pid = 0;
    runtime.pid_start = 0;
  }
  const LONG stored = store_runtime(name, runtime);
  if (stored != ERROR_SUCCESS) return static_cast<DWORD>(stored);
  fill_status(record, SERVICE_STOPPED, status);
  return ERROR_SUCCESS;
}

}  // namespace

SC_HANDLE OpenSCManagerA(const char* machine, const char* database, DWORD access) {
  if (!is_this_machine(machine)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (database != nullptr && strcasecmp(database, kDatabaseName) != 0) {
    SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
    return nullptr;
  }
  return new_handle(true, access, std::string());
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* name, DWORD access) {
  if (!manager_of(manager, 0)) return nullptr;
  if (!name_ok(name)) {
    // A malformed name cannot belong to any record, so it is reported as a service that does not
    // exist; only a null pointer is a parameter error.
    SetLastError(name == nullptr ? ERROR_INVALID_PARAMETER : ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  ServiceRecord record;
  const DWORD error = load_record(name, &record);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return nullptr;
  }
  // The handle keeps the name, not the record. Later calls load the record again and answer
  // ERROR_SERVICE_DOES_NOT_EXIST once the service has been deleted.
  return new_handle(false, access, name);
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* name, const char* display, DWORD access,
                         DWORD service_type, DWORD start_type, DWORD error_control,
                         const char* binary_path, const char* load_order_group, DWORD* tag_id,
                         const char* dependencies, const char* start_name, const char* password) {
  (void)load_order_group;
  (void)dependencies;
  (void)password;
  if (!manager_of(manager, SC_MANAGER_CREATE_SERVICE)) return nullptr;
  if (!name_ok(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  // The type is compared as a whole value, so driver types and a type with additional flag bits
  // are both refused.
  const bool type_ok =
      service_type == SERVICE_WIN32_OWN_PROCESS || service_type == SERVICE_WIN32_SHARE_PROCESS;
  if (binary_path == nullptr || binary_path[0] == '\0' || !type_ok ||
      start_type > SERVICE_DISABLED || error_control > 3) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const ScmLock lock;
  if (!lock.held()) {
    SetLastError(ERROR_SERVICE_DATABASE_LOCKED);
    return nullptr;
  }
  KeyOwner key;
  DWORD disposition = 0;
  // One call both tests for the name and claims it. The disposition tells a new key from an
  // existing one, whose values are left as they are.
  LONG error = RegCreateKeyExA(HKEY_LOCAL_MACHINE, record_path(name).c_str(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key.key,
                               &disposition);
  if (error != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(error));
    return nullptr;
  }
  if (disposition != REG_CREATED_NEW_KEY) {
    SetLastError(ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  const char* shown = display != nullptr && display[0] != '\0' ? display : name;
  const char* account = start_name != nullptr && start_name[0] != '\0' ? start_name : kLocalSystem;
  // The chain stops at the first write that fails, and `error` keeps that failure for the caller
  // while the half-made record is removed.
  if ((error = set_dword(key.key, kValueType, service_type)) != ERROR_SUCCESS ||
      (error = set_dword(key.key, kValueStart, start_type)) != ERROR_SUCCESS ||
      (error = set_dword(key.key, kValueErrorControl, error_control)) != ERROR_SUCCESS ||
      (error = set_text(key.key, kValueImagePath, REG_EXPAND_SZ, binary_path)) != ERROR_SUCCESS ||
      (error = set_text(key.key, kValueObjectName, REG_SZ, account)) != ERROR_SUCCESS ||
      (error = set_text(key.key, kValueDisplayName, REG_SZ, shown)) != ERROR_SUCCESS) {
    RegCloseKey(key.key);
    key.key = nullptr;
    delete_tree(record_path(name));  // no half-made record stays
    SetLastError(static_cast<DWORD>(error));
    return nullptr;
  }
  if (tag_id != nullptr) *tag_id = 0;
  return new_handle(false, access, name);
}

BOOL StartServiceA(SC_HANDLE service, DWORD argc, const char** argv) {
  std::string name;
  if (!service_of(service, SERVICE_START, &name)) return 0;
  // Held from reading the state to storing the new one, so that two simultaneous starts cannot
  // both find the service stopped and launch it twice.
  const ScmLock lock;
  if (!lock.held()) return fail(ERROR_SERVICE_DATABASE_LOCKED);
  ServiceRecord record;
  DWORD error = load_record(name, &record);
  if (error != ERROR_SUCCESS) return fail(error);
  if (record.start == SERVICE_DISABLED) return fail(ERROR_SERVICE_DISABLED);
  ServiceRuntime runtime = load_runtime(name);
  if (current_state(record, runtime) == SERVICE_RUNNING) {
    return fail(ERROR_SERVICE_ALREADY_RUNNING);
  }
  if (record.provided) {
    // A provided service reads as stopped either because of its mark or because there is no
    // network. In the second case clearing the mark would change nothing that a query reports, so
    // the start fails instead.
    if (!machine_has_network()) return fail(ERROR_SERVICE_DEPENDENCY_FAIL);
    runtime.stopped = false;
    const LONG stored = store_runtime(name, runtime);
    return stored == ERROR_SUCCESS ? 1 : fail(static_cast<DWORD>(stored));
  }
  error = start_program(name, record, argc, argv);
  return error == ERROR_SUCCESS ? 1 : fail(error);
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
  std::string name;
  if (control == SERVICE_CONTROL_STOP) {
    if (!service_of(service, SERVICE_STOP, &name)) return 0;
    const ScmLock lock;
    if (!lock.held()) return fail(ERROR_SERVICE_DATABASE_LOCKED);
    const DWORD error = stop_service(name, status);
    return error == ERROR_SUCCESS ? 1 : fail(error);
  }
  if (control == SERVICE_CONTROL_INTERROGATE) {
    if (!service_of(service, SERVICE_INTERROGATE, &name)) return 0;
    ServiceRecord record;
    const DWORD error = load_record(name, &record);
    if (error != ERROR_SUCCESS) return fail(error);
    const DWORD state = current_state(record, load_runtime(name));
    // Interrogating a stopped service is an error, whereas QueryServiceStatus reports the same
    // service as stopped and succeeds.
    if (state != SERVICE_RUNNING) return fail(ERROR_SERVICE_NOT_ACTIVE);
    fill_status(record, state, status);
    return 1;
  }
  // The handle is checked first, so a bad handle is reported as such even when the control code is
  // unknown too.
  if (!service_of(service, 0, &name)) return 0;
  return fail(ERROR_INVALID_SERVICE_CONTROL);
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  std::string name;
  if (!service_of(service, SERVICE_QUERY_STATUS, &name)) return 0;
  if (status == nullptr) return fail(ERROR_INVALID_PARAMETER);
  ServiceRecord record;
  const DWORD error = load_record(name, &record);
  if (error != ERROR_SUCCESS) return fail(error);
  fill_status(record, current_state(record, load_runtime(name)), status);
  return 1;
}

BOOL DeleteService(SC_HANDLE service) {
  std::string name;
  if (!service_of(service, SERVICE_DELETE, &name)) return 0;
  const ScmLock lock;
  if (!lock.held()) return fail(ERROR_SERVICE_DATABASE_LOCKED);
  ServiceRecord record;
  const DWORD error = load_record(name, &record);
  if (error != ERROR_SUCCESS) return fail(error);
  // The Runtime subkey goes together with the record. Open handles to the service stay in
  // g_handles and still have to be closed.
  const LONG deleted = delete_tree(record_path(name));
  return deleted == ERROR_SUCCESS ? 1 : fail(static_cast<DWORD>(deleted));
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  {
    std::lock_guard<std::mutex> guard(g_handles_lock);
    // Erasing under the lock decides who frees the handle: when two threads close the same one,
    // only the thread whose erase removed it goes on to the delete.
    if (g_handles.erase(handle) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
  }
  delete handle;
  return 1;
}

BOOL win_service_record_provided(const char* name) {
  if (!name_ok(name)) return fail(ERROR_INVALID_NAME);
  KeyOwner key;
  DWORD disposition = 0;
  LONG error = RegCreateKeyExA(HKEY_LOCAL_MACHINE, record_path(name).c_str(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key.key,
                               &disposition);
  if (error != ERROR_SUCCESS) return fail(static_cast<DWORD>(error));
  if (disposition != REG_CREATED_NEW_KEY) return 1;  // kept as it is
  // The image stays empty because there is no program to run. The MachineProvided value at the end
  // of the chain is what makes start, stop and status work with the stop mark and the network.
  if ((error = set_dword(key.key, kValueType, SERVICE_WIN32_SHARE_PROCESS)) != ERROR_SUCCESS ||
      (error = set_dword(key.key, kValueStart, SERVICE_AUTO_START)) != ERROR_SUCCESS ||
      (error = set_dword(key.key, kValueErrorControl, SERVICE_ERROR_NORMAL)) != ERROR_SUCCESS ||
      (error = set_text(key.key, kValueImagePath, REG_EXPAND_SZ, "")) != ERROR_SUCCESS ||
      (error = set_text(key.key, kValueObjectName, REG_SZ, kLocalSystem)) != ERROR_SUCCESS ||
      (error = set_text(key.key, kValueDisplayName, REG_SZ, name)) != ERROR_SUCCESS ||
      (error = set_dword(key.key, kValueProvided, 1)) != ERROR_SUCCESS) {
    return fail(static_cast<DWORD>(error));
  }
  return 1;
}

// Reduces any input to the three values in use: -5 becomes -1, 0 stays 0 and 7 becomes 1.
void win_services_set_test_network(int up) { g_test_network.store(up < 0 ? -1 : (up != 0)); }
