// A base fixture for the tests of file records on disk: a private platform
// root whose drive C: is current, no injected faults, no directory cache and
// the home directory looked up afresh; with helpers for files below drive C:,
// records named by their full names and a second file system as drive D:.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/pfa.h"
#include "files/pfalist.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

class PfaDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win_fault_reset();
    pfa_set_dir_cache(0);
    pfa_reset_home_dir();
    pfa_refresh_current_dir(nullptr);
  }
  void TearDown() override { win_fault_reset(); }

  // The host path of `rel` below drive C:.
  std::string native(const std::string& rel) const { return root_.drive_c() + "/" + rel; }
  void write(const std::string& rel, const std::string& content) const {
    std::ofstream(native(rel), std::ios::binary) << content;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(native(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static ZelFile named(const std::string& text) {
    ZelFile rec;
    pfa_init_zel_file(&rec);
    EXPECT_EQ(pfa_set_full_name(&rec, text.c_str()), PFA_E_NO_ERROR) << text;
    return rec;
  }

  TempPlatformRoot root_;
};

// Everything below `dir` made writable again, so that read-only directories
// a test left do not stop its removal.
inline void make_tree_writable(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(dir, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
}

// Drive D: on a second file system, so that renames between the drives fail
// as between devices: the new directory named by `prefix`, or "" when there
// is no such file system here.
inline std::string make_second_device(const std::string& prefix) {
  std::string pattern = "/dev/shm/" + prefix + ".XXXXXX";
  if (!std::filesystem::is_directory("/dev/shm") || mkdtemp(pattern.data()) == nullptr) return "";
  setenv("ZEL_DRIVE_D", pattern.c_str(), 1);
  win_platform_reset();
  return pattern;
}

inline void remove_second_device(const std::string& dir) {
  if (dir.empty()) return;
  make_tree_writable(dir);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}
