// Published top-level windows: one small text record per window under
// "<root>/windows", so that processes without a window system can find each
// other's windows, show or hide them and wait for their owners to be ready.
//
// A record is rewritten whole through a temporary file that is renamed into
// place, so a reader never sees half of one; changes take a lock file in the
// same directory so that two updates of one record do not lose a count and
// an update never brings back a record its owner removed.
//
// Records name their owner by pid and also carry the owner's identity (the
// boot and the process's start time), because pids come round again: a
// record left by a process that was killed, or by one of an earlier boot,
// must never pass for a window of whatever process has that pid now.
#include "platform/toplevel.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "handles.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE_CODE = 1400;
constexpr char kWindowsDir[] = "/windows";
constexpr char kLockName[] = ".lock";
constexpr char kIdleSuffix[] = "idle";
// A handle is (pid << kSerialBits) | serial, serial 1..kSerialMax, so it is
// never 0 and names its record without a table.
constexpr unsigned kSerialBits = 12;
constexpr unsigned kSerialMax = (1u << kSerialBits) - 1;
constexpr uintptr_t kPidMax = 0x3FFFFFFF;
constexpr DWORD kIdlePollMs = 10;
constexpr size_t kTextMax = 1024;  // class and title

struct WindowRecord {
  std::string class_name;
  std::string title;
  bool visible = false;
  int last_show = -1;
  int show_count = 0;
  std::string owner;  // the owner's identity (process_identity)
};

struct WindowId {
  pid_t pid = 0;
  unsigned serial = 0;
};

// The serials this process has published under. A forked child starts
// afresh (its pid differs), and so does a process whose pid an ended one had.
struct Serials {
  pid_t pid = 0;
  unsigned next = 0;
  bool used[kSerialMax + 1] = {};
};
std::mutex g_serials_lock;
Serials g_serials;
const WinWindowHook* g_hook = nullptr;

bool hook_owns(HWND window) { return g_hook != nullptr && g_hook->owns(window); }

// ---- Names ----

// "<root>/windows", or "" when no root is known.
std::string windows_dir() {
  const char* root = win_platform_root();
  return root == nullptr ? std::string() : std::string(root) + kWindowsDir;
}

std::string record_path(const std::string& dir, WindowId id) {
  char name[64];
  snprintf(name, sizeof name, "/%d.%u", static_cast<int>(id.pid), id.serial);
  return dir + name;
}

std::string idle_path(const std::string& dir, pid_t pid) {
  char name[64];
  snprintf(name, sizeof name, "/%d.%s", static_cast<int>(pid), kIdleSuffix);
  return dir + name;
}

HWND handle_of(WindowId id) {
  const uintptr_t value = (static_cast<uintptr_t>(id.pid) << kSerialBits) | id.serial;
  return reinterpret_cast<HWND>(value);
}

// The pid and serial a handle stands for; false for a value no publish can
// have made.
bool decode(HWND window, WindowId* id) {
  const auto value = reinterpret_cast<uintptr_t>(window);
  const uintptr_t pid = value >> kSerialBits;
  const auto serial = static_cast<unsigned>(value & kSerialMax);
  if (pid == 0 || pid > kPidMax || serial == 0) return false;
  id->pid = static_cast<pid_t>(pid);
  id->serial = serial;
  return true;
}

// A whole decimal number of digits only, within `max`.
bool parse_number(const char* text, size_t length, unsigned long max, unsigned long* out) {
  if (length == 0 || length > 10) return false;
  unsigned long value = 0;
  for (size_t i = 0; i < length; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<unsigned long>(text[i] - '0');
  }
  if (value > max) return false;
  *out = value;
  return true;
}

enum class EntryKind { none, window, idle };

// What a directory entry is: "<pid>.<serial>", "<pid>.idle" or anything
// else (the lock, temporary files).
EntryKind entry_kind(const char* name, WindowId* id) {
  const char* dot = strchr(name, '.');
  unsigned long pid = 0;
  if (dot == nullptr || !parse_number(name, static_cast<size_t>(dot - name), kPidMax, &pid) ||
      pid == 0) {
    return EntryKind::none;
  }
  id->pid = static_cast<pid_t>(pid);
  if (strcmp(dot + 1, kIdleSuffix) == 0) return EntryKind::idle;
  unsigned long serial = 0;
  if (!parse_number(dot + 1, strlen(dot + 1), kSerialMax, &serial) || serial == 0) {
    return EntryKind::none;
  }
  id->serial = static_cast<unsigned>(serial);
  return EntryKind::window;
}

// ---- Processes ----

// The kernel's id of this boot, read once ("" when it cannot be read).
const std::string& boot_id() {
  static const std::string id = [] {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string text;
    std::getline(in, text);
    return text;
  }();
  return id;
}

// Who has `pid` now: "<boot id>/<start time>", and whether it has ended (a
// zombie has). An empty identity means no process has the pid.
struct Identity {
  std::string stamp;
  bool ended = true;
};

Identity process_identity(pid_t pid) {
  Identity identity;
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::ifstream stat(path);
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold blanks; the fields behind it begin
  // with the state (field 3), and the start time is field 22.
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size()) return identity;
  std::istringstream fields(text.substr(paren + 2));
  std::string state;
  std::string field;
  fields >> state;
  for (int number = 4; number <= 22; number++) {
    if (!(fields >> field)) return identity;
  }
  identity.stamp = boot_id() + "/" + field;
  identity.ended = state == "Z";
  return identity;
}

// The identity of the calling process, which a forked child works out anew.
std::string my_identity() {
  static pid_t known_pid = 0;
  static std::string known;
  static std::mutex lock;
  const std::lock_guard<std::mutex> hold(lock);
  if (known_pid != getpid()) {
    known_pid = getpid();
    known = process_identity(known_pid).stamp;
  }
  return known;
}

// ---- Records ----

// Holds the directory's lock file (flock) while it lives; a holder that dies
// releases it with its descriptors.
struct DirLock {
  int fd = -1;
  explicit DirLock(const std::string& dir) {
    const std::string path = dir + "/" + kLockName;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;
  ~DirLock() {
    if (fd >= 0) close(fd);
  }
};

bool has_line_break(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

std::string record_text(const WindowRecord& record) {
  char numbers[96];
  snprintf(numbers, sizeof numbers, "visible=%d\nshow=%d\ncount=%d\n", record.visible ? 1 : 0,
           record.last_show, record.show_count);
  std::string text = "class=";
  text += record.class_name;
  text += "\ntitle=";
  text += record.title;
  text += "\n";
  text += numbers;
  text += "owner=";
  text += record.owner;
  text += "\n";
  return text;
}

bool parse_int_field(const std::string& value, int* out) {
  if (value.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long number = strtol(value.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || number < -1 || number > 0x7FFFFFFF) return false;
  *out = static_cast<int>(number);
  return true;
}

// Reads a record; false when it is missing or not of the written form.
bool read_record(const std::string& path, WindowRecord* record) {
  std::ifstream in(path);
  if (!in) return false;
  static const char* const kKeys[] = {"class=", "title=", "visible=", "show=", "count=", "owner="};
  constexpr size_t kFields = sizeof kKeys / sizeof kKeys[0];
  std::string values[kFields];
  for (size_t i = 0; i < kFields; i++) {
    std::string line;
    if (!std::getline(in, line)) return false;
    const size_t key_length = strlen(kKeys[i]);
    if (line.compare(0, key_length, kKeys[i]) != 0) return false;
    values[i] = line.substr(key_length);
  }
  int visible = 0;
  if (!parse_int_field(values[2], &visible) || (visible != 0 && visible != 1)) return false;
  if (!parse_int_field(values[3], &record->last_show)) return false;
  if (!parse_int_field(values[4], &record->show_count) || record->show_count < 0) return false;
  if (values[5].empty()) return false;
  record->class_name = values[0];
  record->title = values[1];
  record->visible = visible == 1;
  record->owner = values[5];
  return true;
}


// The identity an idle mark holds ("" when there is none).
std::string read_idle_mark(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// Removes the records under `pid` that its present owner did not write: all
// of them once the process has ended, else those left by an earlier process
// of the same pid (its window records and its idle mark). Under the
// directory's lock, so that a record the owner is writing at this moment is
// judged only once it is whole. Damaged records of a live owner are left.
void remove_stale_records(const std::string& dir, pid_t pid) {
  const DirLock lock(dir);
  const Identity owner = process_identity(pid);
  const bool all = owner.ended;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    WindowId id;
    const EntryKind kind = entry_kind(entry->d_name, &id);
    if (kind == EntryKind::none || id.pid != pid) continue;
    const std::string path = dir + "/" + entry->d_name;
    bool stale = all;
    if (!stale && kind == EntryKind::idle) stale = read_idle_mark(path) != owner.stamp;
    WindowRecord record;
    if (!stale && kind == EntryKind::window && read_record(path, &record)) {
      stale = record.owner != owner.stamp;
    }
    if (stale) names.push_back(path);
  }
  closedir(listing);
  for (const std::string& path : names) unlink(path.c_str());
}

// A record read under `pid` belongs to its present owner; a stale one is
// removed on the way.
bool owned_now(const std::string& dir, pid_t pid, const WindowRecord& record) {
  const Identity owner = process_identity(pid);
  if (!owner.ended && record.owner == owner.stamp) return true;
  remove_stale_records(dir, pid);
  return false;
}

// The record of a window of a live process; a record of an ended one is
// removed. false (with the last error set) when there is none.
bool live_record(HWND window, std::string* path, WindowRecord* record) {
  WindowId id;
  const std::string dir = windows_dir();
  if (dir.empty() || !decode(window, &id)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE_CODE);
    return false;
  }
  *path = record_path(dir, id);
  if (!read_record(*path, record)) {
    if (process_identity(id.pid).ended) remove_stale_records(dir, id.pid);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE_CODE);
    return false;
  }
  if (!owned_now(dir, id.pid, *record)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE_CODE);
    return false;
  }
  return true;
}

// Every window record in the directory, ordered by pid and serial.
std::vector<WindowId> listed_windows(const std::string& dir) {
  std::vector<WindowId> ids;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return ids;
  while (const dirent* entry = readdir(listing)) {
    WindowId id;
    if (entry_kind(entry->d_name, &id) == EntryKind::window) ids.push_back(id);
  }
  closedir(listing);
  std::sort(ids.begin(), ids.end(), [](const WindowId& a, const WindowId& b) {
    return a.pid != b.pid ? a.pid < b.pid : a.serial < b.serial;
  });
  return ids;
}

// A free serial of this process (0 when all are taken). Caller holds the
// directory lock and g_serials_lock. On the first publish of a process,
// window records under its pid are left by an ended process of the same
// pid, and go.
unsigned take_serial(const std::string& dir) {
  const pid_t me = getpid();
  if (g_serials.pid != me) {
    g_serials = Serials();
    g_serials.pid = me;
    for (const WindowId& id : listed_windows(dir)) {
      if (id.pid == me) unlink(record_path(dir, id).c_str());
    }
  }
  for (unsigned tries = 0; tries < kSerialMax; tries++) {
    const unsigned serial = g_serials.next++ % kSerialMax + 1;
    if (!g_serials.used[serial]) {
      g_serials.used[serial] = true;
      return serial;
    }
  }
  return 0;
}

bool valid_text(const char* text) {
  return text != nullptr && strlen(text) <= kTextMax && !has_line_break(text);
}

}  // namespace

void win_set_window_hook(const WinWindowHook* hook) { g_hook = hook; }

HWND FindWindowA(const char* class_name, const char* title) {
  if (g_hook != nullptr) {
    if (HWND ours = g_hook->find(class_name, title)) return ours;
  }
  const std::string dir = windows_dir();
  if (dir.empty()) return nullptr;
  pid_t ended = 0;
  for (const WindowId& id : listed_windows(dir)) {
    if (id.pid == ended) continue;
    if (hook_owns(handle_of(id))) continue;  // the hook answered for it
    WindowRecord record;
    if (!read_record(record_path(dir, id), &record)) {
      if (process_identity(id.pid).ended) {
        ended = id.pid;
        remove_stale_records(dir, id.pid);
      }
      continue;
    }
    if (!owned_now(dir, id.pid, record)) continue;
    if (class_name != nullptr && strcasecmp(record.class_name.c_str(), class_name) != 0) continue;
    if (title != nullptr && record.title != title) continue;
    return handle_of(id);
  }
  return nullptr;
}

BOOL ShowWindow(HWND window, int command) {
  if (hook_owns(window)) return g_hook->show(window, command);
  std::string path;
  WindowRecord record;
  if (!live_record(window, &path, &record)) return 0;
  const std::string owner = record.owner;
  const DirLock lock(windows_dir());
  // Removed while the lock was awaited, or replaced by a later owner's.
  if (!read_record(path, &record) || record.owner != owner) return 0;
  const bool was_visible = record.visible;
  record.visible = command != SW_HIDE;
  record.last_show = command;
  if (record.show_count < 0x7FFFFFFF) record.show_count++;
  win_replace_file_text(path, record_text(record), 0644);
  return was_visible ? 1 : 0;
}

BOOL IsWindowVisible(HWND window) {
  if (hook_owns(window)) return g_hook->visible(window);
  std::string path;
  WindowRecord record;
  return live_record(window, &path, &record) && record.visible ? 1 : 0;
}

BOOL IsWindow(HWND window) {
  if (hook_owns(window)) return 1;
  std::string path;
  WindowRecord record;
  return live_record(window, &path, &record) ? 1 : 0;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id) {
  if (hook_owns(window)) {
    if (process_id != nullptr) *process_id = static_cast<DWORD>(getpid());
    return static_cast<DWORD>(getpid());
  }
  std::string path;
  WindowRecord record;
  WindowId id;
  const bool found = live_record(window, &path, &record) && decode(window, &id);
  if (process_id != nullptr) *process_id = found ? static_cast<DWORD>(id.pid) : 0;
  // The owner's main thread: on Linux its id is the process id.
  return found ? static_cast<DWORD>(id.pid) : 0;
}

DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds) {
  const auto pid = static_cast<pid_t>(GetProcessId(process));
  const std::string dir = windows_dir();
  if (pid <= 0 || dir.empty()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // The mark must be this process's: one left under the same pid by an
  // earlier process says nothing about it.
  const Identity waited_for = process_identity(pid);
  const std::string mark = idle_path(dir, pid);
  const auto start = std::chrono::steady_clock::now();
  while (!waited_for.stamp.empty()) {
    if (read_idle_mark(mark) == waited_for.stamp) return 0;
    const Identity now = process_identity(pid);
    if (now.ended || now.stamp != waited_for.stamp) {
      if (read_idle_mark(mark) == waited_for.stamp) return 0;  // said so just before it ended
      break;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    if (milliseconds != INFINITE && elapsed >= static_cast<long long>(milliseconds)) {
      return WAIT_TIMEOUT;
    }
    DWORD pause = kIdlePollMs;
    if (milliseconds != INFINITE) {
      pause = std::min<DWORD>(pause, milliseconds - static_cast<DWORD>(elapsed));
    }
    win_sleep_real(pause);  // a wait on another process stays real
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HWND win_publish_window(const char* class_name, const char* title, BOOL visible) {
  if (title == nullptr) title = "";
  if (!valid_text(class_name) || !valid_text(title)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string dir = windows_dir();
  if (dir.empty() || !win_platform_root_make() ||
      (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)) {
    win_fail_from_errno();
    return nullptr;
  }
  WindowRecord record;
  record.class_name = class_name;
  record.title = title;
  record.visible = visible != 0;
  record.owner = my_identity();
  if (record.owner.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);  // /proc does not show this process
    return nullptr;
  }
  const DirLock lock(dir);
  const std::lock_guard<std::mutex> guard(g_serials_lock);
  const unsigned serial = take_serial(dir);
  if (serial == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);  // every serial of this process is taken
    return nullptr;
  }
  const WindowId id = {getpid(), serial};
  if (!win_replace_file_text(record_path(dir, id), record_text(record), 0644)) {
    g_serials.used[serial] = false;
    return nullptr;
  }
  return handle_of(id);
}

BOOL win_unpublish_window(HWND window) {
  WindowId id;
  const std::string dir = windows_dir();
  if (dir.empty() || !decode(window, &id) || id.pid != getpid()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE_CODE);
    return 0;
  }
  const DirLock lock(dir);
  {
    const std::lock_guard<std::mutex> guard(g_serials_lock);
    if (g_serials.pid == getpid()) g_serials.used[id.serial] = false;
  }
  if (unlink(record_path(dir, id).c_str()) != 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE_CODE);
    return 0;
  }
  return 1;
}

BOOL win_set_input_idle() {
  const std::string dir = windows_dir();
  if (dir.empty() || !win_platform_root_make() ||
      (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)) {
    win_fail_from_errno();
    return 0;
  }
  const std::string owner = my_identity();
  if (owner.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DirLock lock(dir);
  return win_replace_file_text(idle_path(dir, getpid()), owner + "\n", 0644) ? 1 : 0;
}

int win_window_last_show(HWND window, int* count) {
  std::string path;
  WindowRecord record;
  const bool found = live_record(window, &path, &record);
  if (count != nullptr) *count = found ? record.show_count : 0;
  return found ? record.last_show : -1;
}

BOOL win_publish_set_state(HWND window, const char* title, BOOL visible) {
  WindowId id;
  const std::string dir = windows_dir();
  if (dir.empty() || !decode(window, &id) || id.pid != getpid() ||
      (title != nullptr && !valid_text(title))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string path = record_path(dir, id);
  const DirLock lock(dir);
  WindowRecord record;
  if (!read_record(path, &record) || record.owner != my_identity()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE_CODE);
    return 0;
  }
  if (title != nullptr) record.title = title;
  record.visible = visible != 0;
  return win_replace_file_text(path, record_text(record), 0644) ? 1 : 0;
}

BOOL EnumWindows(BOOL (*callback)(HWND window, intptr_t data), intptr_t data) {
  if (callback == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (g_hook != nullptr && !g_hook->enumerate(callback, data)) return 0;
  const std::string dir = windows_dir();
  if (dir.empty()) return 1;
  for (const WindowId& id : listed_windows(dir)) {
    if (hook_owns(handle_of(id))) continue;  // listed by the hook
    WindowRecord record;
    if (!read_record(record_path(dir, id), &record) || !owned_now(dir, id.pid, record)) continue;
    if (!callback(handle_of(id), data)) return 0;
  }
  return 1;
}
