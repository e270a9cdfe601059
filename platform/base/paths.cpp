// The path boundary: the platform root, the drive table, the current drive
// with a current directory per drive, and Windows-form names to native paths.
#include "platform/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "handles.h"
#include "nameindex.h"
#include "platform/files.h"
#include "platform/sync.h"

namespace {

using Parts = std::vector<std::string>;

struct Drive {
  bool mapped = false;
  std::string root;  // native directory, no trailing '/' (but "/" itself)
  std::string fs;
  bool sized = false;  // test settings: the volume's bytes below
  uint64_t total = 0;
  uint64_t free = 0;
  Parts root_parts;  // the root's components, for prefix matching
  Parts real_parts;  // the same after resolving links, when they differ
};

using DriveTable = std::array<Drive, WIN_DRIVE_COUNT>;

// What Windows keeps for a machine and a process, read on first use.
struct PathState {
  bool root_loaded = false;
  bool root_known = false;
  std::string root;
  bool drives_loaded = false;
  DriveTable drives;
  int current = 0;  // 1..26; 0 until read from the working directory
  // Per drive: the current directory below the drive, "\" or "\dir\sub".
  std::string dirs[WIN_DRIVE_COUNT];
};

PathState& state() {
  static PathState s;
  return s;
}

// Guards the first reading of the root and the drive table, which threads
// may reach together (the registry's first use from several threads). It is
// recursive because reading the environment can come back here.
std::recursive_mutex& first_use_lock() {
  static std::recursive_mutex lock;
  return lock;
}

constexpr int kTempTries = 100;
constexpr int kTempRandomChars = 6;
constexpr int kDriveZ = 'Z' - 'A';

bool fail(DWORD error) {
  SetLastError(error);
  return false;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

int drive_index(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

DWORD error_of_errno(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    case ENOSPC:
      return 112;  // ERROR_DISK_FULL
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// Splits `text` at '/' into components, resolving "." and ".." lexically;
// ".." at the top stays at the top.
Parts native_parts(std::string_view text) {
  Parts parts;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('/', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(at, end - at);
    // Win32 drops the trailing dots and blanks of a component ("foo." and
    // "foo " name foo); "." and ".." keep their meaning.
    if (part != "." && part != "..") {
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
    }
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    at = end + 1;
  }
  return parts;
}

bool copy_out(const std::string& text, char* out, size_t size) {
  if (out == nullptr || text.size() + 1 > size) return fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// ---- The platform root

std::string home_directory() {
  const char* home = win_getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  // The environment shows HOME in Windows form; under Z: that is the native
  // path with its separators turned.
  if (home != nullptr && (home[0] == 'Z' || home[0] == 'z') && home[1] == ':' && home[2] == '\\') {
    std::string native = home + 2;
    for (char& c : native) c = c == '\\' ? '/' : c;
    return native;
  }
  long length = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(length > 0 ? static_cast<size_t>(length) : 16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "";
}

// An absolute native path written plainly: no "." or "..", no doubled or
// trailing '/'.
std::string plain_native(std::string_view path) {
  std::string out;
  for (const std::string& part : native_parts(path)) out += "/" + part;
  return out.empty() ? "/" : out;
}

// The root named by the environment; empty when no home is known.
std::string read_root() {
  const char* named = win_getenv("ZEL_PLATFORM_ROOT");
  if (named != nullptr && named[0] != '\0') {
    std::string root = named;
    if (root[0] != '/') {  // relative to where the process started
      char cwd[PATH_MAX];
      if (getcwd(cwd, sizeof cwd) == nullptr) return "";
      root = std::string(cwd) + "/" + root;
    }
    return plain_native(root);
  }
  const char* data_home = win_getenv("XDG_DATA_HOME");
  if (data_home != nullptr && data_home[0] == '/') {  // relative values do not count
    return plain_native(std::string(data_home) + "/zel");
  }
  const std::string home = home_directory();
  if (home.empty()) return "";
  return plain_native(home + "/.local/share/zel");
}

void load_root() {
  const std::lock_guard<std::recursive_mutex> guard(first_use_lock());
  PathState& s = state();
  if (s.root_loaded) return;
  // Reading the environment may come back here (its first use converts
  // PATH through the drive table), so the value is assigned only once.
  std::string root = read_root();
  if (s.root_loaded) return;
  s.root = std::move(root);
  s.root_known = !s.root.empty();
  s.root_loaded = true;
}

bool make_directories(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? true : fail(ERROR_ACCESS_DENIED);
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !make_directories(path.substr(0, slash))) {
    return false;
  }
  win_name_index_before_change(path);
  if (mkdir(path.c_str(), 0700) != 0) {
    const int error_number = errno;
    win_name_index_forget(path);
    if (error_number != EEXIST) return fail(error_of_errno(error_number));
    return true;
  }
  win_name_index_after_change(path, true);
  return true;
}

// ---- The drive table

// A decimal count of bytes; false for anything else.
bool byte_count(std::string_view text, uint64_t* out) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
  }
  *out = value;
  return true;
}

// Fills `drive` from a value "/native/dir", "/native/dir;FS" or
// "/native/dir;FS;TOTAL;FREE" (the volume's sizes in bytes, for tests);
// false for a value that names no absolute directory.
bool set_drive(Drive* drive, std::string_view value) {
  std::string_view dir = value;
  std::string_view fs;
  uint64_t total = 0;
  uint64_t free = 0;
  bool sized = false;
  const size_t last = value.rfind(';');
  if (last != std::string_view::npos && last > 0) {
    const size_t middle = value.rfind(';', last - 1);
    if (middle != std::string_view::npos && middle > 0) {
      const size_t first = value.rfind(';', middle - 1);
      if (first != std::string_view::npos &&
          byte_count(value.substr(middle + 1, last - middle - 1), &total) &&
          byte_count(value.substr(last + 1), &free) && free <= total) {
        sized = true;
        dir = value.substr(0, first);
        fs = value.substr(first + 1, middle - first - 1);
      }
    }
  }
  if (!sized && last != std::string_view::npos) {
    dir = value.substr(0, last);
    fs = value.substr(last + 1);
  }
  if (dir.empty() || dir[0] != '/') return false;
  drive->mapped = true;
  drive->root = plain_native(dir);
  drive->fs = fs.empty() ? "NTFS" : std::string(fs);
  drive->sized = sized;
  drive->total = total;
  drive->free = free;
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Lines "D=/native/dir[;FS]" of "<root>/drives"; other lines are passed over.
void read_drives_file(const std::string& root, DriveTable* table) {
  FILE* file = fopen((root + "/drives").c_str(), "re");
  if (file == nullptr) return;
  char line[4096];
  while (fgets(line, sizeof line, file) != nullptr) {
    const std::string_view text = trimmed(line);
    if (text.size() < 2 || text[1] != '=') continue;
    const int index = drive_index(text[0]);
    if (index < 0 || index == kDriveZ) continue;
    Drive drive;
    if (set_drive(&drive, trimmed(text.substr(2)))) (*table)[static_cast<size_t>(index)] = drive;
  }
  fclose(file);
}

void fill_prefix_parts(Drive* drive) {
  drive->root_parts = native_parts(drive->root);
  char real[PATH_MAX];
  if (realpath(drive->root.c_str(), real) != nullptr) {
    Parts parts = native_parts(real);
    if (parts != drive->root_parts) drive->real_parts = std::move(parts);
  }
}

DriveTable read_drive_table() {
  DriveTable table;
  load_root();
  const PathState& s = state();
  if (s.root_known) {
    set_drive(&table[2], s.root + "/drive_c");
    read_drives_file(s.root, &table);
  }
  for (int index = 0; index < WIN_DRIVE_COUNT; index++) {
    if (index == kDriveZ) continue;
    char name[] = "ZEL_DRIVE_?";
    name[sizeof name - 2] = static_cast<char>('A' + index);
    const char* value = win_getenv(name);
    Drive drive;
    if (value != nullptr && set_drive(&drive, trimmed(value))) {
      table[static_cast<size_t>(index)] = drive;
    }
  }
  set_drive(&table[kDriveZ], "/");  // Z: is always the native root
  for (Drive& drive : table) {
    if (drive.mapped) fill_prefix_parts(&drive);
  }
  return table;
}

const DriveTable& drives() {
  const std::lock_guard<std::recursive_mutex> guard(first_use_lock());
  PathState& s = state();
  if (!s.drives_loaded) {
    DriveTable table = read_drive_table();
    if (!s.drives_loaded) {  // not filled meanwhile by a nested first use
      s.drives = std::move(table);
      s.drives_loaded = true;
    }
  }
  return s.drives;
}

const Drive* mapped_drive(int index) {
  if (index < 0 || index >= WIN_DRIVE_COUNT) return nullptr;
  const Drive& drive = drives()[static_cast<size_t>(index)];
  return drive.mapped ? &drive : nullptr;
}

// ---- Windows-form names

// An absolute Windows-form name: its root ("C:" or "\\host\share") and
// components, with a flag for a trailing separator.
struct WinPath {
  std::string prefix;
  bool unc = false;
  Parts parts;
  bool trailing = false;
};

// Adds the components of `text` (separated by '\' or '/') to `path`; "."
// is dropped and ".." removes one component, never climbing above the root.
void add_parts(WinPath* path, std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && !is_sep(text[end])) end++;
    std::string_view part = text.substr(at, end - at);
    // Win32 drops the trailing dots and blanks of a component ("foo." and
    // "foo " name foo); "." and ".." keep their meaning.
    if (part != "." && part != "..") {
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
    }
    if (part == "..") {
      if (!path->parts.empty()) path->parts.pop_back();
    } else if (!part.empty() && part != ".") {
      path->parts.emplace_back(part);
    }
    at = end + 1;
  }
}

std::string format(const WinPath& path) {
  std::string text = path.prefix;
  if (!path.unc) text += '\\';
  for (size_t i = 0; i < path.parts.size(); i++) {
    if (path.unc || i > 0) text += '\\';
    text += path.parts[i];
  }
  if (path.trailing && (!path.parts.empty() || path.unc)) text += '\\';
  return text;
}

void ensure_current();

// The current directory of drive `index` (0..25) as components.
void add_current_dir(WinPath* path, int index) {
  ensure_current();
  add_parts(path, state().dirs[index]);
}

// Resolves `name` to its absolute Windows form.
bool resolve(const char* name, WinPath* path) {
  if (name == nullptr) return fail(ERROR_INVALID_PARAMETER);
  const std::string_view text = name;
  if (text.empty()) return fail(ERROR_INVALID_NAME);
  path->trailing = is_sep(text.back());
  if (text.size() >= 2 && is_sep(text[0]) && is_sep(text[1])) {
    // UNC: "\\host\share" is the root that ".." never climbs above.
    size_t at = 2;
    size_t end = at;
    while (end < text.size() && !is_sep(text[end])) end++;
    if (end == at) return fail(ERROR_INVALID_NAME);
    const std::string_view host = text.substr(at, end - at);
    at = end + 1;
    end = at;
    while (end < text.size() && !is_sep(text[end])) end++;
    path->unc = true;
    path->prefix = "\\\\" + std::string(host);
    if (at < text.size()) {
      path->prefix += '\\';
      path->prefix += text.substr(at, end - at);
      if (end < text.size()) add_parts(path, text.substr(end + 1));
    }
    return true;
  }
  if (text.size() >= 2 && text[1] == ':' && drive_index(text[0]) >= 0) {
    const int index = drive_index(text[0]);
    if (text.size() > 2 && is_sep(text[2])) {
      path->prefix = std::string(1, text[0]);  // the letter as written, as Win32 keeps it
    } else {
      path->prefix = std::string(1, static_cast<char>('A' + index));
      add_current_dir(path, index);  // drive-relative
    }
    path->prefix += ':';
    add_parts(path, text.substr(2));
    return true;
  }
  if (text[0] == '/') {  // a native absolute path: below Z:
    path->prefix = "Z:";
    add_parts(path, text);
    return true;
  }
  ensure_current();
  const int current = state().current - 1;
  path->prefix = std::string(1, static_cast<char>('A' + current)) + ":";
  if (text[0] != '\\') add_current_dir(path, current);  // relative, else rooted
  add_parts(path, text);
  return true;
}

// Is `host` a name of this computer?
bool is_this_computer(std::string_view host) {
  char computer[256];
  DWORD size = sizeof computer;
  if (GetComputerNameA(computer, &size) && ascii_iequal(host, computer)) return true;
  char full[256];
  if (gethostname(full, sizeof full) == 0) {
    full[sizeof full - 1] = '\0';
    if (ascii_iequal(host, full)) return true;
  }
  return ascii_iequal(host, "localhost");
}

// Turns "\\<this computer>\c$\x" into "C:\x"; false for any other UNC name.
bool unc_to_drive(WinPath* path) {
  if (!path->unc) return true;
  const std::string_view prefix = std::string_view(path->prefix).substr(2);
  const size_t slash = prefix.find('\\');
  if (slash == std::string_view::npos) return fail(ERROR_PATH_NOT_FOUND);
  const std::string_view host = prefix.substr(0, slash);
  const std::string_view share = prefix.substr(slash + 1);
  if (share.size() != 2 || share[1] != '$' || drive_index(share[0]) < 0 ||
      !is_this_computer(host)) {
    return fail(ERROR_PATH_NOT_FOUND);
  }
  path->prefix = std::string(1, static_cast<char>('A' + drive_index(share[0]))) + ":";
  path->unc = false;
  return true;
}

// The quick answers of the translation: a name whose every component exists
// as written needs no walk (one lstat, whose record is handed to `info` when
// the name has no trailing separator); a name whose parent exists needs the
// case-blind index of that parent for its last component only.
bool exact_path_exists(const std::string& root, const WinPath& path, std::string* native,
                       struct stat* info, int* known) {
  if (path.parts.empty()) return false;
  std::string parent = root;
  for (size_t i = 0; i + 1 < path.parts.size(); i++) parent += "/" + path.parts[i];
  const std::string& leaf = path.parts.back();
  std::string out = parent + "/" + leaf;
  // In a directory this process is filling, its index answers first: a new
  // name then costs no look of its own.
  std::string found;
  const bool wants_info = info != nullptr && !path.trailing;
  const WinIndexAnswer first = win_name_index_find_in_changing(parent, leaf, wants_info, &found);
  if (first == WinIndexAnswer::no_dir && path.parts.size() > 1) return false;
  if (first == WinIndexAnswer::found || first == WinIndexAnswer::none) {
    if (first == WinIndexAnswer::found) out = parent + "/" + found;
    if (first == WinIndexAnswer::none && known != nullptr) *known = -1;
    if (path.trailing) out += '/';
    *native = std::move(out);
    return true;
  }
  struct stat found_info;
  if (first == WinIndexAnswer::exact && (info == nullptr || path.trailing)) {
    // Nothing to hand back: the name is as written.
  } else if (lstat(out.c_str(), &found_info) != 0) {
    if (errno != ENOENT) return false;
    const WinIndexAnswer answer = win_name_index_find(parent, leaf, &found);
    if (answer == WinIndexAnswer::no_dir && path.parts.size() > 1) return false;
    if (answer == WinIndexAnswer::found) {
      out = parent + "/" + found;
    } else if (answer == WinIndexAnswer::none && known != nullptr) {
      *known = -1;
    }
  } else if (info != nullptr && known != nullptr && !path.trailing) {
    *info = found_info;
    *known = 1;
  }
  if (path.trailing) out += '/';
  *native = std::move(out);
  return true;
}

// The native path of a resolved drive-form name.
bool native_of(const WinPath& path, std::string* native, struct stat* info = nullptr,
               int* known = nullptr) {
  win_name_index_begin_translation();
  const Drive* drive = mapped_drive(drive_index(path.prefix[0]));
  if (drive == nullptr) return fail(ERROR_PATH_NOT_FOUND);
  std::string out = drive->root == "/" ? "" : drive->root;
  if (exact_path_exists(out, path, native, info, known)) return true;
  bool missing = false;  // below a missing component nothing exists
  for (const std::string& part : path.parts) {
    const std::string exact = out + "/" + part;
    struct stat part_info;
    if (missing || lstat(exact.c_str(), &part_info) == 0) {
      out = exact;
      continue;
    }
    std::string found;
    if (errno != ENOENT || win_name_index_find(out, part, &found) != WinIndexAnswer::found) {
      missing = true;
      out = exact;
    } else {
      out += "/" + found;
    }
  }
  if (out.empty()) out.assign(1, '/');
  if (path.trailing && !path.parts.empty()) out += '/';
  *native = std::move(out);
  return true;
}

bool native_from_name(const char* name, std::string* native, struct stat* info = nullptr,
                      int* known = nullptr) {
  if (known != nullptr) *known = 0;
  // A device name has no file behind it: the callers that open devices
  // (CreateFileA) look before they translate.
  if (win_device_of(name) != WinDevice::none) return fail(ERROR_FILE_NOT_FOUND);
  WinPath path;
  return resolve(name, &path) && unc_to_drive(&path) && native_of(path, native, info, known);
}

// The Windows form of an absolute native path.
bool windows_of_native(const char* native, std::string* out) {
  if (native == nullptr || native[0] != '/') return fail(ERROR_INVALID_PARAMETER);
  const Parts parts = native_parts(native);
  const DriveTable& table = drives();
  int best = kDriveZ;  // "/" is always Z:
  size_t best_length = 0;
  auto matches = [&parts](const Parts& root) {
    if (root.empty() || root.size() > parts.size()) return false;
    for (size_t i = 0; i < root.size(); i++) {
      if (root[i] != parts[i]) return false;
    }
    return true;
  };
  for (int index = 0; index < WIN_DRIVE_COUNT; index++) {
    const Drive& drive = table[static_cast<size_t>(index)];
    if (!drive.mapped) continue;
    for (const Parts* root : {&drive.root_parts, &drive.real_parts}) {
      if (root->size() > best_length && matches(*root)) {
        best = index;
        best_length = root->size();
      }
    }
  }
  WinPath path;
  path.prefix = std::string(1, static_cast<char>('A' + best)) + ":";
  path.parts.assign(parts.begin() + static_cast<long>(best_length), parts.end());
  const size_t length = strlen(native);
  path.trailing = length > 1 && native[length - 1] == '/';
  *out = format(path);
  return true;
}

// ---- Current drive and directories

std::string dir_of_parts(const WinPath& path) {
  std::string dir;
  for (const std::string& part : path.parts) dir += "\\" + part;
  return dir.empty() ? "\\" : dir;
}

// Reads the current drive and its directory from the working directory.
void ensure_current() {
  PathState& s = state();
  if (s.current != 0) return;
  for (std::string& dir : s.dirs) dir.assign(1, '\\');
  char cwd[PATH_MAX];
  std::string windows;
  if (getcwd(cwd, sizeof cwd) != nullptr && windows_of_native(cwd, &windows)) {
    WinPath path;
    add_parts(&path, std::string_view(windows).substr(2));
    const int index = drive_index(windows[0]);
    s.dirs[index] = dir_of_parts(path);
    s.current = index + 1;
    return;
  }
  s.current = mapped_drive(2) != nullptr ? 3 : kDriveZ + 1;  // C:, else Z:
}

bool change_native_dir(const std::string& native) {
  struct stat info;
  if (stat(native.c_str(), &info) != 0) {
    return fail(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
  }
  if (!S_ISDIR(info.st_mode)) return fail(ERROR_PATH_NOT_FOUND);
  if (chdir(native.c_str()) != 0) {
    return fail(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
  }
  return true;
}

// ---- Temporary files

std::string temp_directory_name() {
  for (const char* variable : {"TMP", "TEMP"}) {
    const char* value = win_getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  load_root();
  const PathState& s = state();
  if (!s.root_known) return "";
  const std::string native = s.root + "/tmp";
  make_directories(native);  // a missing directory shows when it is used
  std::string windows;
  return windows_of_native(native.c_str(), &windows) ? windows : "";
}

// The temporary directory, absolute, with a trailing '\'.
bool temp_directory(const char* dir, std::string* out) {
  const std::string name = dir != nullptr && dir[0] != '\0' ? dir : temp_directory_name();
  if (name.empty()) return fail(ERROR_PATH_NOT_FOUND);
  WinPath path;
  if (!resolve(name.c_str(), &path)) return false;
  path.trailing = true;
  *out = format(path);
  if (out->back() != '\\') *out += '\\';
  return true;
}

// Runs of name characters that tests have queued for the next names.
std::vector<std::string>& queued_name_chars() {
  static std::vector<std::string> s_queued;
  return s_queued;
}

void random_name_chars(char* out, int count) {
  std::vector<std::string>& queued = queued_name_chars();
  if (!queued.empty()) {
    const std::string run = queued.front();
    queued.erase(queued.begin());
    for (int i = 0; i < count; i++) out[i] = i < static_cast<int>(run.size()) ? run[i] : 'x';
    return;
  }
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kCharCount = sizeof kChars - 1;
  constexpr unsigned kLimit = 256 - 256 % kCharCount;  // no bias toward the first characters
  static unsigned s_fallback = static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(getpid());
  int made = 0;
  while (made < count) {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
      for (unsigned char& byte : bytes) {
        s_fallback = s_fallback * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(s_fallback >> 16);
      }
    }
    for (unsigned char byte : bytes) {
      if (made < count && byte < kLimit) out[made++] = kChars[byte % kCharCount];
    }
  }
}


// The last component of a name, stripped as a device name is matched: its
// type (from the first '.'), a ':' after it, trailing blanks.
std::string device_base(std::string_view text) {
  const size_t slash = text.find_last_of("\\/");
  if (slash != std::string_view::npos) {
    text.remove_prefix(slash + 1);
  } else if (text.size() >= 2 && text[1] == ':') {
    text.remove_prefix(2);
  }
  const size_t stop = text.find_first_of(".:");
  if (stop != std::string_view::npos) text = text.substr(0, stop);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string upper;
  for (char c : text) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

}  // namespace

const char* win_platform_root() {
  load_root();
  const PathState& s = state();
  return s.root_known ? s.root.c_str() : nullptr;
}

BOOL win_platform_root_make() {
  const char* root = win_platform_root();
  if (root == nullptr) return fail(ERROR_PATH_NOT_FOUND);
  if (!make_directories(root)) return 0;
  // Another user's root, or one others may write, would let them read and
  // plant the machine's state: refused, as ssh refuses such a key file.
  return win_check_private(root, "platform root", true);
}

BOOL win_check_private(const char* path, const char* what, bool follow_links) {
  struct stat info;
  if ((follow_links ? stat(path, &info) : lstat(path, &info)) != 0) {
    return fail(error_of_errno(errno));
  }
  const uid_t user = geteuid();
  char problem[128] = "";
  if (S_ISLNK(info.st_mode)) {
    snprintf(problem, sizeof problem, "it is a symbolic link");
  } else if (info.st_uid != user) {
    snprintf(problem, sizeof problem, "it is owned by uid %u, not by this user (uid %u)",
             static_cast<unsigned>(info.st_uid), static_cast<unsigned>(user));
  } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    snprintf(problem, sizeof problem, "it is writable by %s (mode %04o)",
             (info.st_mode & S_IWOTH) != 0 ? "others" : "its group",
             static_cast<unsigned>(info.st_mode & 07777));
  }
  if (problem[0] == '\0') return 1;
  fprintf(stderr, "Refusing the %s %s: %s.\n", what, path, problem);
  return fail(ERROR_ACCESS_DENIED);
}

void win_platform_reset() {
  state() = PathState();
  win_name_index_reset();
}

BOOL win_drive_root(char letter, char* out, size_t size) {
  const Drive* drive = mapped_drive(drive_index(letter));
  if (drive == nullptr) return fail(ERROR_PATH_NOT_FOUND);
  return copy_out(drive->root, out, size) ? 1 : 0;
}

const char* win_drive_fs_name(char letter) {
  const Drive* drive = mapped_drive(drive_index(letter));
  if (drive == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  return drive->fs.c_str();
}

BOOL win_drive_space(char letter, uint64_t* total, uint64_t* free) {
  const Drive* drive = mapped_drive(drive_index(letter));
  if (drive == nullptr || !drive->sized) return 0;
  if (total != nullptr) *total = drive->total;
  if (free != nullptr) *free = drive->free;
  return 1;
}

DWORD GetLogicalDriveStringsA(DWORD size, char* buffer) {
  std::string list;
  for (int index = 0; index < WIN_DRIVE_COUNT; index++) {
    if (mapped_drive(index) == nullptr) continue;
    list += static_cast<char>('A' + index);
    list += ":\\";
    list += '\0';
  }
  const DWORD length = static_cast<DWORD>(list.size());
  // Too small: the size the list needs with its closing terminator.
  if (buffer == nullptr || size < length + 1) return length + 1;
  memcpy(buffer, list.data(), list.size());
  buffer[length] = '\0';
  return length;
}

int win_getdrive() {
  ensure_current();
  return state().current;
}

int win_chdrive(int drive) {
  if (mapped_drive(drive - 1) == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  ensure_current();
  PathState& s = state();
  WinPath path;
  path.prefix = std::string(1, static_cast<char>('A' + drive - 1)) + ":";
  add_parts(&path, s.dirs[drive - 1]);
  std::string native;
  if (!native_of(path, &native) || !change_native_dir(native)) {
    // The drive's directory is gone: its root, as Windows falls back to.
    path.parts.clear();
    if (!native_of(path, &native) || !change_native_dir(native)) return -1;
    s.dirs[drive - 1].assign(1, '\\');
  }
  s.current = drive;
  return 0;
}

BOOL win_is_a_current_directory(const struct stat& info) {
  struct stat current;
  if (stat(".", &current) == 0 && current.st_dev == info.st_dev && current.st_ino == info.st_ino) {
    return 1;
  }
  ensure_current();
  const PathState& s = state();
  for (int index = 0; index < 26; index++) {
    if (s.dirs[index].empty() || s.dirs[index] == "\\" || mapped_drive(index) == nullptr) continue;
    WinPath path;
    path.prefix = std::string(1, static_cast<char>('A' + index)) + ":";
    add_parts(&path, s.dirs[index]);
    std::string native;
    if (native_of(path, &native) && stat(native.c_str(), &current) == 0 &&
        current.st_dev == info.st_dev && current.st_ino == info.st_ino) {
      return 1;
    }
  }
  return 0;
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
  ensure_current();
  const PathState& s = state();
  const std::string text =
      std::string(1, static_cast<char>('A' + s.current - 1)) + ":" + s.dirs[s.current - 1];
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

BOOL SetCurrentDirectoryA(const char* path_name) {
  // Read the starting directory before the working directory changes.
  ensure_current();
  WinPath path;
  if (!resolve(path_name, &path)) return 0;
  if (!unc_to_drive(&path)) return 0;
  std::string native;
  if (!native_of(path, &native) || !change_native_dir(native)) return 0;
  PathState& s = state();
  const int index = drive_index(path.prefix[0]);
  s.dirs[index] = dir_of_parts(path);
  s.current = index + 1;
  return 1;
}

WinDevice win_device_of(const char* name) {
  if (name == nullptr) return WinDevice::none;
  const std::string base = device_base(name);
  if (base == "NUL") return WinDevice::nul;
  if (base == "CON") return WinDevice::con;
  if (base == "PRN" || base == "AUX") return WinDevice::other;
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
      base[3] >= '1' && base[3] <= '9') {
    return WinDevice::other;
  }
  return WinDevice::none;
}

std::string win_device_text(const char* name) {
  return win_device_of(name) == WinDevice::none ? std::string() : device_base(name);
}

DWORD GetFullPathNameA(const char* name, DWORD size, char* buffer, char** file_part) {
  WinPath path;
  if (name != nullptr && strlen(name) >= MAX_PATH) return fail(ERROR_FILENAME_EXCED_RANGE);
  const WinDevice device = win_device_of(name);
  if (device != WinDevice::none) {
    path.prefix = "\\\\.";
    path.unc = true;
    path.parts.emplace_back(win_device_text(name));
  } else if (!resolve(name, &path)) {
    return 0;
  }
  const std::string text = format(path);
  // The ANSI call answers no more than MAX_PATH characters.
  if (text.size() >= MAX_PATH) return fail(ERROR_FILENAME_EXCED_RANGE);
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  memcpy(buffer, text.c_str(), text.size() + 1);
  if (file_part != nullptr) {
    const size_t slash = text.find_last_of('\\');
    *file_part = slash + 1 < text.size() ? buffer + slash + 1 : nullptr;
  }
  return static_cast<DWORD>(text.size());
}

BOOL win_to_native_path(const char* name, char* out, size_t size) {
  std::string native;
  if (!native_from_name(name, &native)) return 0;
  return copy_out(native, out, size) ? 1 : 0;
}

BOOL win_native_path_as_written(const char* name, char* out, size_t size) {
  WinPath path;
  if (!resolve(name, &path) || !unc_to_drive(&path)) return 0;
  const Drive* drive = mapped_drive(drive_index(path.prefix[0]));
  if (drive == nullptr) return fail(ERROR_PATH_NOT_FOUND);
  std::string native = drive->root == "/" ? "" : drive->root;
  for (const std::string& part : path.parts) native += "/" + part;
  if (native.empty()) native.assign(1, '/');
  if (path.trailing && !path.parts.empty()) native += '/';
  return copy_out(native, out, size) ? 1 : 0;
}

BOOL win_to_native_path_known(const char* name, char* out, size_t size, struct stat* info,
                              int* known) {
  std::string native;
  if (!native_from_name(name, &native, info, known)) return 0;
  return copy_out(native, out, size) ? 1 : 0;
}

BOOL win_from_native_path(const char* native, char* out, size_t size) {
  std::string windows;
  if (!windows_of_native(native, &windows)) return 0;
  return copy_out(windows, out, size) ? 1 : 0;
}

DWORD GetFileAttributesA(const char* name) {
  if (name != nullptr && strpbrk(name, "*?<>|\"") != nullptr) {
    fail(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string native;
  struct stat info;
  int known = 0;
  if (!native_from_name(name, &native, &info, &known)) return INVALID_FILE_ATTRIBUTES;
  // One lstat answers everything but a link, whose target a stat then reads;
  // the translation's own lstat serves when it made one.
  const bool listed = known == 1 || (known == 0 && lstat(native.c_str(), &info) == 0);
  if (known == -1) errno = ENOENT;
  const bool is_link = listed && S_ISLNK(info.st_mode);
  if (!listed || (is_link && stat(native.c_str(), &info) != 0)) {
    // A link that points nowhere is still an entry of its directory (it can
    // be listed and deleted): it shows as a file that is a reparse point.
    if (is_link) return FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;
    DWORD error = error_of_errno(errno);
    if (errno == ENOENT) {  // a missing directory on the way is a missing path
      std::string parent = native;
      while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
      parent.erase(parent.find_last_of('/') + 1);
      struct stat parent_info;
      if (stat(parent.c_str(), &parent_info) != 0 || !S_ISDIR(parent_info.st_mode)) {
        error = ERROR_PATH_NOT_FOUND;
      }
    }
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  // Regular files carry the archive mark, as files written on Windows do;
  // names that begin with '.' are hidden; anything that is neither file nor
  // directory (a device, a pipe) is only NORMAL when nothing else is set.
  DWORD attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes = FILE_ATTRIBUTE_DIRECTORY;
  } else if (S_ISREG(info.st_mode)) {
    attributes = FILE_ATTRIBUTE_ARCHIVE;
  }
  if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  std::string last = native;
  while (last.size() > 1 && last.back() == '/') last.pop_back();
  last.erase(0, last.find_last_of('/') + 1);
  if (last.size() > 1 && last[0] == '.' && last != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (is_link) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL win_create_temp_file(const char* dir, const char* prefix, const char* suffix, char* out,
                          size_t size) {
  if (prefix == nullptr) prefix = "";
  if (suffix == nullptr) suffix = "";
  std::string windows_dir;
  if (!temp_directory(dir, &windows_dir)) return 0;
  std::string native_dir;
  if (!native_from_name(windows_dir.c_str(), &native_dir)) return 0;
  struct stat info;
  if (stat(native_dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return fail(ERROR_PATH_NOT_FOUND);
  }
  if (native_dir.back() != '/') native_dir += '/';
  const size_t name_length = strlen(prefix) + kTempRandomChars + strlen(suffix);
  if (out == nullptr || windows_dir.size() + name_length + 1 > size) {
    return fail(ERROR_INSUFFICIENT_BUFFER);  // checked before anything is made
  }
  for (int attempt = 0; attempt < kTempTries; attempt++) {
    char chars[kTempRandomChars];
    random_name_chars(chars, kTempRandomChars);
    const std::string name = std::string(prefix) + std::string(chars, kTempRandomChars) + suffix;
    const std::string native = native_dir + name;
    win_name_index_before_change(native);
    const int fd = win_fault_take(WinFaultKind::create)
                       ? -1
                       : open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error_number = errno;
      win_name_index_forget(native);
      if (error_number == EEXIST) continue;  // taken: fresh characters
      return fail(error_of_errno(error_number));
    }
    win_name_index_after_change(native, true);
    // The mode is exact whatever the umask.
    const bool mode_set = fchmod(fd, 0600) == 0;
    close(fd);
    if (!mode_set) {
      unlink(native.c_str());
      win_name_index_forget(native);
      return fail(ERROR_ACCESS_DENIED);
    }
    const std::string windows = windows_dir + name;
    memcpy(out, windows.c_str(), windows.size() + 1);
    return 1;
  }
  return fail(ERROR_FILE_EXISTS);
}

void win_queue_temp_name_chars(const char* run) {
  if (run != nullptr) queued_name_chars().emplace_back(run);
}

DWORD GetTempPathA(DWORD size, char* buffer) {
  std::string dir;
  if (!temp_directory(nullptr, &dir)) return 0;
  if (buffer == nullptr || dir.size() + 1 > size) return static_cast<DWORD>(dir.size() + 1);
  memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<DWORD>(dir.size());
}
