// A private platform root for one test: a fresh temporary directory named by
// ZEL_PLATFORM_ROOT, with drive C: made under it and the working directory
// set there, so that tests never touch the user's files and can run in
// parallel. Everything is removed and the previous state put back at the end.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base.h"
#include "platform/paths.h"

class TempPlatformRoot {
 public:
  TempPlatformRoot() {
    char pattern[] = "/tmp/zelroot.XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    root_ = made != nullptr ? made : "/tmp";
    const char* old_root = getenv("ZEL_PLATFORM_ROOT");
    had_root_ = old_root != nullptr;
    if (had_root_) old_root_ = old_root;
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    std::filesystem::create_directories(root_ + "/drive_c");
    setenv("ZEL_PLATFORM_ROOT", root_.c_str(), 1);
    EXPECT_EQ(chdir((root_ + "/drive_c").c_str()), 0);
    win_platform_reset();
  }
  ~TempPlatformRoot() {
    if (chdir(old_cwd_.c_str()) != 0) {
      // The old directory is gone; the root below is removed all the same.
    }
    if (had_root_) {
      setenv("ZEL_PLATFORM_ROOT", old_root_.c_str(), 1);
    } else {
      unsetenv("ZEL_PLATFORM_ROOT");
    }
    win_platform_reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempPlatformRoot(const TempPlatformRoot&) = delete;
  TempPlatformRoot& operator=(const TempPlatformRoot&) = delete;

  // The native root and the native directory of drive C:.
  const std::string& root() const { return root_; }
  std::string drive_c() const { return root_ + "/drive_c"; }

 private:
  std::string root_;
  std::string old_root_;
  bool had_root_ = false;
  std::string old_cwd_;
};
