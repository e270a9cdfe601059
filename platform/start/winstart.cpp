// The command line of a Windows program: the WinMain word rules, the
// joining of argv that they read back, and the program's own path in
// Windows form.
#include "platform/winstart.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// "/a/./b//c/../d" as "/a/b/d": the names only, no link is followed.
std::string normalised(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

bool executable_file(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// A bare name as the shell found it: along PATH (kept in Windows form by
// the environment functions, so turned back into native form here).
std::string along_path(const char* name) {
  std::string native_list;
  if (!win_native_path_list(win_getenv("PATH"), &native_list)) return std::string();
  size_t at = 0;
  while (at <= native_list.size()) {
    size_t end = native_list.find(':', at);
    if (end == std::string::npos) end = native_list.size();
    // An empty entry is the current directory.
    std::string candidate = end > at ? native_list.substr(at, end - at) : std::string(1, '.');
    candidate.append(1, '/').append(name);
    if (executable_file(candidate)) return candidate;
    at = end + 1;
  }
  return std::string();
}

std::string working_directory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The native absolute path of the running program, from argv[0].
std::string native_program_path(const char* argv0) {
  std::string path = argv0 != nullptr ? argv0 : "";
  if (!path.empty() && path.find('/') == std::string::npos) path = along_path(argv0);
  if (path.empty()) {
    // No usable argv[0]: the kernel's name of the image (links resolved).
    std::vector<char> buffer(4096);
    const ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (got <= 0) return std::string();
    path.assign(buffer.data(), static_cast<size_t>(got));
  }
  if (path[0] != '/') {
    const std::string cwd = working_directory();
    if (cwd.empty()) return std::string();
    path = cwd + "/" + path;
  }
  return normalised(path);
}

}  // namespace

int win_start_split(char* line, char** words, int capacity) {
  if (line == nullptr || words == nullptr) return 0;
  int count = 0;
  char* at = line;
  while (*at != '\0' && count < capacity) {
    char* start = at;
    if (*at == '"') {
      start = ++at;
      while (*at != '\0' && *at != '"') ++at;
    } else {
      while (*at != '\0' && !is_blank(*at)) ++at;
    }
    words[count++] = start;
    if (*at != '\0') *at++ = '\0';
    while (is_blank(*at)) ++at;
  }
  return count;
}

BOOL win_start_append_word(std::string* line, const char* word, std::string* why) {
  if (line == nullptr || word == nullptr) return 0;
  const bool blank = strpbrk(word, " \t") != nullptr;
  const bool quote = strchr(word, '"') != nullptr;
  const char* reason = nullptr;
  if (word[0] == '"') {
    reason = "it begins with a double quote";
  } else if (blank && quote) {
    reason = "it holds a double quote and a blank";
  }
  if (reason != nullptr) {
    if (why != nullptr) *why = reason;
    return 0;
  }
  if (!line->empty()) *line += ' ';
  if (word[0] == '\0' || blank) {
    *line += '"';
    *line += word;
    *line += '"';
  } else {
    *line += word;
  }
  return 1;
}

BOOL win_start_join(const char* program, int argc, const char* const* argv, std::string* line,
                    std::string* error) {
  if (program == nullptr || line == nullptr) return 0;
  line->clear();
  std::string why;
  if (!win_start_append_word(line, program, &why)) {
    if (error != nullptr) *error = std::string("the program's path \"") + program + "\" cannot be passed on: " + why;
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (!win_start_append_word(line, argv[i], &why)) {
      if (error != nullptr) {
        *error = "argument " + std::to_string(i) + " \"" + argv[i] + "\" cannot be passed on: " + why;
      }
      return 0;
    }
  }
  return 1;
}

BOOL win_start_program_path(const char* argv0, char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  const std::string native = native_program_path(argv0);
  if (native.empty()) return 0;
  return win_from_native_path(native.c_str(), out, size);
}
