// What the benchmarks that race a system program share: a private platform
// root made before any timing, and the program run to its end as a shell
// would run it.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/run_program.h"

// A fresh /tmp/zelbench.XXXXXX named by ZEL_PLATFORM_ROOT, with drive C:
// made under it and the working directory; removed at the end. The caller
// resets the platform once its environment is set. Exits when it cannot.
struct BenchPlatformRoot {
  std::string root;
  std::string drive_c;
  BenchPlatformRoot() {
    char pattern[] = "/tmp/zelbench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    root = pattern;
    drive_c = root + "/drive_c";
    std::filesystem::create_directories(drive_c);
    setenv("ZEL_PLATFORM_ROOT", root.c_str(), 1);
    if (chdir(drive_c.c_str()) != 0) std::exit(1);
  }
  ~BenchPlatformRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  BenchPlatformRoot(const BenchPlatformRoot&) = delete;
  BenchPlatformRoot& operator=(const BenchPlatformRoot&) = delete;
};
