// What the end-to-end tests share: running zelsetup (or its driven build) in
// a platform root with a CD on D: and standard input closed, the tree a run
// left as a map of every file's mode and hash, the install records in the
// registry, and the catalogue's texts of the result messages.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "setup/cdgen/cdgen.h"

inline std::string e2e_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of `text` that start with `prefix`, in order.
inline std::vector<std::string> e2e_lines_with(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

// The search path as the shell gave it: the platform keeps the process's
// own in Windows form once it has started, which no shell reads.
inline const std::string& e2e_shell_path() {
  static const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
  return path;
}

// Puts `cd` on D: of the platform root `root`.
inline void e2e_put_cd(const std::string& root, const std::string& cd) {
  std::ofstream(root + "/drives") << "D=" << cd << ";CDFS\n";
}

// Runs `program` in the platform root `root`, from the native directory
// `dir`, with the words after it, the echo on and standard input closed;
// answers its exit status, with its standard error in `err` and, when `out`
// is given, its standard output (the setup's trace) there. In the sanitized
// build a sanitizer's report, a leak at exit included, fails the run (-1).
inline int e2e_run_in(const std::string& dir, const std::string& root, const std::string& program,
                      const std::string& words, std::string* err, const std::string& env = "",
                      std::string* out = nullptr) {
  const std::string log = root + "/run.log", trace = root + "/run.out";
  const std::string command = "cd '" + dir + "' && /usr/bin/env PATH='" + e2e_shell_path() +
                              "' ZEL_PLATFORM_ROOT='" + root +
                              "' ASAN_OPTIONS=detect_leaks=1 ZEL_UI_ECHO=1 ZEL_UI_TEST=1"
                              " ZEL_UI_VIEW=off " + env + " '" + program +
                              "' 'D:\\' install -lang C " + words + " <&- 2>'" + log + "' >'" +
                              (out != nullptr ? trace : std::string("/dev/null")) + "'";
  const int status = std::system(command.c_str());
  *err = e2e_read_file(log);
  if (out != nullptr) *out = e2e_read_file(trace);
  if (err->find("runtime error") != std::string::npos ||
      err->find("Sanitizer") != std::string::npos)
    return -1;
  return status;
}

// The same from the platform root itself.
inline int e2e_run(const std::string& root, const std::string& program, const std::string& words,
                   std::string* err, const std::string& env = "", std::string* out = nullptr) {
  return e2e_run_in(root, root, program, words, err, env, out);
}

inline std::string e2e_trail_words(const std::string& dir, const std::string& trail) {
  return "-uiftrail '" + dir + "/" + trail + ".trail'";
}

// Every file and directory below `dir` (relative names) with its permission
// bits (unless `modes` is false) and, for a file, the hash of its contents;
// the trails a run records (zelsetup_trl.txt.N) are left out.
inline std::map<std::string, std::string> e2e_tree(const std::string& dir, bool modes = true) {
  std::map<std::string, std::string> out;
  if (!std::filesystem::is_directory(dir)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string rel = std::filesystem::relative(e.path(), dir).string();
    if (rel.rfind("zelsetup_trl.txt.", 0) == 0) continue;
    struct stat st{};
    if (lstat(e.path().c_str(), &st) != 0) continue;
    char mode[16];
    snprintf(mode, sizeof mode, "%04o ", modes ? static_cast<unsigned>(st.st_mode & 07777) : 0u);
    const std::string what =
        S_ISREG(st.st_mode) ? std::to_string(cdgen_hash(e2e_read_file(e.path()))) : "dir";
    out[rel] = mode + what;
  }
  return out;
}

// The value `name` under HKEY_LOCAL_MACHINE\Software\KVX\ZELSETUP of this
// process's platform root as text (a DWORD in decimal); "" when missing.
inline std::string e2e_install_record(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\KVX\\ZELSETUP", 0, KEY_READ, &key) != 0)
    return "";
  BYTE data[512] = {};
  DWORD type = 0, size = sizeof data - 1;
  const LONG error = RegQueryValueExA(key, name, nullptr, &type, data, &size);
  RegCloseKey(key);
  if (error != 0) return "";
  if (type == REG_DWORD && size == 4) {
    DWORD value = 0;
    std::memcpy(&value, data, 4);
    return std::to_string(value);
  }
  return reinterpret_cast<const char*>(data);
}

// The catalogue's text of message `number` (its source's comment) in the
// message source `source`.
inline std::string e2e_catalogue_text(const std::string& source, int number) {
  std::istringstream in(e2e_read_file(source));
  const std::string wanted = " " + std::to_string(number) + " /*\"";
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(wanted);
    if (line.rfind("#define ", 0) != 0 || at == std::string::npos) continue;
    const size_t from = at + wanted.size(), to = line.rfind("\"*/");
    return to != std::string::npos && to > from ? line.substr(from, to - from) : "";
  }
  return "";
}

// The text with its "%0s" replaced by `word`.
inline std::string e2e_with_word(std::string text, const std::string& word) {
  const size_t at = text.find("%0s");
  return at == std::string::npos ? text : text.replace(at, 3, word);
}
