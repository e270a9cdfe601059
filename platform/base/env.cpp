// The environment as Windows has it: names match regardless of case, the
// store is the process environment itself, so that children inherit it, and
// PATH is held in Windows form.
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/paths.h"

namespace {

// Does the entry "NAME=value" carry `name`, ignoring case?
bool entry_has_name(const char* entry, const char* name, size_t length) {
  return strncasecmp(entry, name, length) == 0 && entry[length] == '=';
}

// The value of `name`: the entry spelled exactly as asked, else the first
// that matches regardless of case (an inherited environment may hold several).
const char* find_value(const char* name) {
  const size_t length = strlen(name);
  const char* found = nullptr;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
    if (!entry_has_name(*entry, name, length)) continue;
    if (strncmp(*entry, name, length) == 0) return *entry + length + 1;
    if (found == nullptr) found = *entry + length + 1;
  }
  return found;
}

// Removes every spelling of `name`.
void remove_all_spellings(const char* name) {
  const size_t length = strlen(name);
  std::vector<std::string> spellings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
    if (entry_has_name(*entry, name, length)) spellings.emplace_back(*entry, length);
  }
  for (const std::string& spelling : spellings) unsetenv(spelling.c_str());
}

bool valid_name(const char* name) {
  return name != nullptr && name[0] != '\0' && strchr(name, '=') == nullptr;
}

// Sets `name` as given (NULL value: removes it). False when the C library refuses.
bool set_variable(const char* name, const char* value) {
  remove_all_spellings(name);
  return value == nullptr || setenv(name, value, 1) == 0;
}

// Native PATH entry to Windows form: absolute through the drive table, an
// empty one (the working directory) as ".", a relative one as written.
std::string windows_path_entry(const std::string& entry) {
  if (entry.empty()) return ".";
  std::string out;
  if (entry[0] == '/') {
    std::vector<char> buffer(entry.size() + 8);  // "Z:" and a separator more at most
    if (win_from_native_path(entry.c_str(), buffer.data(), buffer.size())) return buffer.data();
  }
  for (char c : entry) out += c == '/' ? '\\' : c;
  return out;
}

// HOME, where the system looks for the user's home directory, names a
// native directory on this platform; it is seen in Windows form too, so
// that "/home/me" means Z:\home\me whatever the current drive is.
void convert_home(const char* found) {
  if (found == nullptr || found[0] != '/') return;
  const std::string windows = windows_path_entry(found);
  set_variable("HOME", windows.c_str());
}

// The interpreter beside the running program, in Windows form; empty when
// there is none.
std::string interpreter_beside_program() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return std::string();
  std::string path(self, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  path = path.substr(0, slash + 1) + "zelcmd";
  if (access(path.c_str(), X_OK) != 0) return std::string();
  std::vector<char> buffer(path.size() + 8);
  if (!win_from_native_path(path.c_str(), buffer.data(), buffer.size())) return std::string();
  return buffer.data();
}

// What a Windows machine always has: its directory, and the interpreter.
void set_machine_defaults() {
  if (find_value("windir") == nullptr) set_variable("windir", "C:\\WINDOWS");
  if (find_value("COMSPEC") == nullptr) {
    const std::string interpreter = interpreter_beside_program();
    if (!interpreter.empty()) set_variable("COMSPEC", interpreter.c_str());
  }
}

// The first use of the environment turns the inherited native PATH
// ("/usr/bin:/bin") into Windows form ("Z:\usr\bin;Z:\bin"). A value that is
// already in that form (inherited from a process of this system) stays.
void convert_path_once() {
  static bool s_done = false;
  if (s_done) return;
  s_done = true;  // before the drive table is read, which reads the environment
  convert_home(find_value("HOME"));
  set_machine_defaults();
  const char* found = find_value("PATH");
  if (found == nullptr || found[0] == '\0' || strpbrk(found, ";\\") != nullptr) return;
  const std::string native = found;
  std::string windows;
  size_t at = 0;
  while (true) {
    const size_t colon = native.find(':', at);
    const size_t end = colon == std::string::npos ? native.size() : colon;
    if (at > 0) windows += ';';
    windows += windows_path_entry(native.substr(at, end - at));
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  set_variable("PATH", windows.c_str());
}


// Windows PATH entry to native form: an absolute name (drive, rooted, UNC)
// through the drive table; a relative one stays relative to the working
// directory of whoever searches it. Surrounding quotes are dropped. False
// for an entry that names no native directory.
bool native_path_entry(std::string entry, std::string* out) {
  if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') {
    entry = entry.substr(1, entry.size() - 2);
  }
  if (entry.empty()) return false;
  const bool absolute = entry[0] == '\\' || entry[0] == '/' || (entry.size() >= 2 && entry[1] == ':');
  if (!absolute) {
    for (char& c : entry) c = c == '\\' ? '/' : c;
    *out = entry;
    return true;
  }
  std::vector<char> buffer(4096);
  while (!win_to_native_path(entry.c_str(), buffer.data(), buffer.size())) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 4);
  }
  *out = buffer.data();
  return true;
}

}  // namespace

DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size) {
  convert_path_once();
  const char* value = name != nullptr ? find_value(name) : nullptr;
  if (value == nullptr) {
    // Unset, as against empty: the caller tells them apart by the error.
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  SetLastError(0);
  const size_t length = strlen(value);
  if (buffer == nullptr || length + 1 > size) return static_cast<DWORD>(length + 1);
  memcpy(buffer, value, length + 1);
  return static_cast<DWORD>(length);
}

BOOL SetEnvironmentVariableA(const char* name, const char* value) {
  convert_path_once();
  if (!valid_name(name) || !set_variable(name, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return 1;
}

const char* win_getenv(const char* name) {
  convert_path_once();
  if (name == nullptr) return nullptr;
  return find_value(name);
}

int win_putenv(const char* assignment) {
  convert_path_once();
  const char* equals = assignment != nullptr ? strchr(assignment, '=') : nullptr;
  if (equals == nullptr || equals == assignment) return -1;
  const std::string name(assignment, static_cast<size_t>(equals - assignment));
  const char* value = equals + 1;
  return set_variable(name.c_str(), value[0] != '\0' ? value : nullptr) ? 0 : -1;
}

BOOL win_native_path_list(const char* windows_list, std::string* out) {
  if (windows_list == nullptr || out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  out->clear();
  const std::string list = windows_list;
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find(';', at);
    if (end == std::string::npos) end = list.size();
    std::string native;
    if (native_path_entry(list.substr(at, end - at), &native)) {
      if (!out->empty()) *out += ':';
      *out += native;
    }
    at = end + 1;
  }
  return 1;
}

DWORD ExpandEnvironmentStringsA(const char* source, char* buffer, DWORD size) {
  if (source == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  convert_path_once();
  std::string out;
  const char* at = source;
  while (*at != '\0') {
    const char* close = *at == '%' ? strchr(at + 1, '%') : nullptr;
    if (close == nullptr) {
      out += *at++;
      continue;
    }
    const std::string name(at + 1, static_cast<size_t>(close - at - 1));
    const char* value = name.empty() ? nullptr : find_value(name.c_str());
    if (value == nullptr) {
      // Not a variable: the text stays, and the closing '%' may open the next.
      out.append(at, static_cast<size_t>(close - at));
      at = close;
      continue;
    }
    out += value;
    at = close + 1;
  }
  const DWORD needed = static_cast<DWORD>(out.size() + 1);
  if (buffer != nullptr && needed <= size) memcpy(buffer, out.c_str(), needed);
  return needed;
}
