// A private platform root for a fuzz target: a temporary directory with
// drive C: made under it, named by ZEL_PLATFORM_ROOT and removed at exit,
// plus the small helpers the targets share.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"

inline std::string& fuzz_root() {
  static std::string root;
  return root;
}

// Ends the run as a finding, naming what went wrong.
[[noreturn]] inline void fuzz_fail_hard(const char* target, const char* why) {
  fprintf(stderr, "%s: %s\n", target, why);
  __builtin_trap();
}

inline bool fuzz_write_file(const std::string& path, const std::string& text) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = fwrite(text.data(), 1, text.size(), out) == text.size();
  return fclose(out) == 0 && written;
}

// Makes the root (once per process) and answers its path.
inline const std::string& fuzz_make_root(const char* target) {
  if (!fuzz_root().empty()) return fuzz_root();
  char pattern[] = "/tmp/zelfuzz.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) fuzz_fail_hard(target, "no temporary root");
  fuzz_root() = made;
  std::filesystem::create_directories(fuzz_root() + "/drive_c");
  setenv("ZEL_PLATFORM_ROOT", fuzz_root().c_str(), 1);
  win_platform_reset();
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(fuzz_root(), ignored);
  });
  return fuzz_root();
}
