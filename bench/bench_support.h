// What the benchmarks that race a system program share: a private platform
// root made before any timing, and the program run to its end as a shell
// would run it.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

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

// Runs a program to its end, with standard input and output on the files
// `in` and `out` where they are given; its exit code, or -1 when it could
// not run or did not exit.
inline int run_program(const std::vector<std::string>& args, const char* in = nullptr,
                       const char* out = nullptr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in != nullptr) posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
  if (out != nullptr) {
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
