// A private platform root for one test: a fresh temporary directory named by
// ZEL_PLATFORM_ROOT, with drive C: made under it and the working directory
// set there, so that tests never touch the user's files and can run in
// parallel. Variables that would lead outside it (TMP, TEMP, ZEL_DRIVE_<x>)
// are cleared. Everything is removed and the previous state put back at the end;
// a process that exits inside the test (a death-test child that made its own
// root) removes its roots on the way out.
#pragma once
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/base.h"
#include "platform/paths.h"

// The roots that this process made and has not yet removed.
inline std::vector<std::pair<pid_t, std::string>>& temp_platform_roots() {
  static std::vector<std::pair<pid_t, std::string>> roots;
  return roots;
}

// At exit: only the roots of this very process, never those of the parent
// that a forked child shares.
inline void remove_temp_platform_roots() {
  for (const auto& [pid, root] : temp_platform_roots()) {
    std::error_code ignored;
    if (pid == getpid()) std::filesystem::remove_all(root, ignored);
  }
}

class TempPlatformRoot {
 public:
  TempPlatformRoot() {
    char pattern[] = "/tmp/zelroot.XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    made_ = made != nullptr;
    root_ = made_ ? made : "/tmp";
    if (made_) {
      // The list is made before the handler is registered, so that it is
      // still there when the handler runs.
      temp_platform_roots().emplace_back(getpid(), root_);
      static const bool registered = atexit(remove_temp_platform_roots) == 0;
      (void)registered;
    }
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    set_aside("ZEL_PLATFORM_ROOT");
    set_aside("TMP");
    set_aside("TEMP");
    for (char letter = 'A'; letter <= 'Z'; letter++) {
      set_aside(std::string("ZEL_DRIVE_") + letter);
    }
    std::filesystem::create_directories(root_ + "/drive_c");
    setenv("ZEL_PLATFORM_ROOT", root_.c_str(), 1);
    EXPECT_EQ(chdir((root_ + "/drive_c").c_str()), 0);
    win_platform_reset();
  }
  ~TempPlatformRoot() {
    if (chdir(old_cwd_.c_str()) != 0) {
      // The old directory is gone; the root below is removed all the same.
    }
    for (const std::string& name : names_) remove_spellings(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    win_platform_reset();
    if (!made_) return;  // never remove what this fixture did not make
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    auto& roots = temp_platform_roots();
    for (auto it = roots.begin(); it != roots.end(); ++it) {
      if (it->second == root_) {
        roots.erase(it);
        break;
      }
    }
  }
  TempPlatformRoot(const TempPlatformRoot&) = delete;
  TempPlatformRoot& operator=(const TempPlatformRoot&) = delete;

  // The native root and the native directory of drive C:.
  const std::string& root() const { return root_; }
  std::string drive_c() const { return root_ + "/drive_c"; }

 private:
  // Every spelling of `name` in the process environment (names match
  // regardless of case), as name and value.
  static std::vector<std::pair<std::string, std::string>> spellings(const std::string& name) {
    std::vector<std::pair<std::string, std::string>> found;
    for (char** entry = environ; *entry != nullptr; entry++) {
      if (strncasecmp(*entry, name.c_str(), name.size()) == 0 && (*entry)[name.size()] == '=') {
        found.emplace_back(std::string(*entry, name.size()), *entry + name.size() + 1);
      }
    }
    return found;
  }
  static void remove_spellings(const std::string& name) {
    for (const auto& spelling : spellings(name)) unsetenv(spelling.first.c_str());
  }
  // Keeps the variable's spellings for the end and removes them.
  void set_aside(const std::string& name) {
    names_.push_back(name);
    for (auto& spelling : spellings(name)) saved_.push_back(std::move(spelling));
    remove_spellings(name);
  }

  bool made_ = false;
  std::string root_;
  std::string old_cwd_;
  std::vector<std::string> names_;
  std::vector<std::pair<std::string, std::string>> saved_;
};
