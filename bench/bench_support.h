// What the benchmarks that race a system program share: a private platform
// root made before any timing, the program run to its end as a shell would
// run it, sizes set through the environment and generated text.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tests/run_program.h"

// The positive number in the environment variable `name`, else `fallback`.
inline int env_number(const char* name, int fallback) {
  const char* value = getenv(name);
  return value != nullptr && atoi(value) > 0 ? atoi(value) : fallback;
}

// `size` characters of words and line ends, the same for the same seed.
inline std::string text_of(uint32_t seed, size_t size) {
  static const char* words[] = {"load", "point", "section", "member", "index", "copy", "\n"};
  std::string out;
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    out += words[(x >> 16) % 7];
    out += ' ';
  }
  out.resize(size);
  return out;
}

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

// The shell's way of installing a CD: `cp -r` of its kvxsh* directories
// into `out`, then each .Z member (CD-relative names) stripped of its
// "#Zel/" header lines and expanded over its copy by `compress -dc`.
// Nullptr when done, else what failed.
inline const char* bench_copy_and_uncompress(const std::string& cd,
                                             const std::vector<std::string>& members,
                                             const std::string& out) {
  std::filesystem::create_directories(out);
  std::vector<std::string> args = {"/bin/cp", "-r"};
  for (const auto& e : std::filesystem::directory_iterator(cd)) {
    if (e.path().filename().string().rfind("kvxsh", 0) == 0) args.push_back(e.path().string());
  }
  args.push_back(out);
  if (run_program(args) != 0) return "cp failed";
  for (const std::string& m : members) {
    const std::string path = out + "/" + m;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    size_t at = 0;
    while (bytes.compare(at, 5, "#Zel/") == 0) at = bytes.find('\n', at) + 1;
    const std::string member = path + ".Z";
    std::ofstream(member, std::ios::binary) << bytes.substr(at);
    const bool expanded = run_program({"/usr/bin/compress", "-dc"}, member.c_str(), path.c_str()) == 0;
    std::filesystem::remove(member);
    if (!expanded) return "uncompress failed";
  }
  return nullptr;
}
