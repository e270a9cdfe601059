// libFuzzer target of the start-up script readers: the variable parser, the
// marker reader and the simulation link reader, under a private platform
// root made at start and removed at exit. The input's first line is the
// variable name, the rest a script. Every answer must be bounded, a found
// value must come from a line that sets the name, and a code must be one
// of the table's.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base.h"
#include "platform/files.h"
#include "setup/config/zscmdbody.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zscmdtype.h"

namespace {

std::string g_root;

void finish() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

void check_bounded(const char* text) {
  if (strnlen(text, ZS_PATH_SIZE) >= ZS_PATH_SIZE) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zelfuzz.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) abort();
  g_root = made;
  setenv("ZEL_PLATFORM_ROOT", g_root.c_str(), 1);
  std::filesystem::create_directories(g_root + "/drive_c/f/install/nt");
  if (chdir((g_root + "/drive_c").c_str()) != 0) abort();
  win_platform_reset();
  atexit(finish);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\n');
  std::string name = input.substr(0, std::min<size_t>(cut, 64));
  std::string script = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());

  // Each line of the script on its own.
  size_t from = 0;
  while (from <= script.size()) {
    size_t end = script.find('\n', from);
    std::string line = script.substr(from, end == std::string::npos ? end : end - from + 1);
    line = line.substr(0, strnlen(line.c_str(), line.size()));
    char out[ZS_PATH_SIZE];
    int found = zs_parse_setvar(line.c_str(), name.c_str(), out);
    if (found != 0 && found != 1) abort();
    if (found) {
      check_bounded(out);
      if (line.find("set " + name + "=") == std::string::npos &&
          line.find("set \"" + name + "=") == std::string::npos) {
        abort();
      }
    }
    char lp[ZS_PATH_SIZE], file[ZS_PATH_SIZE];
    if (zs_parse_van_line(line.c_str(), lp, file) != 1) abort();
    check_bounded(lp);
    check_bounded(file);
    if (end == std::string::npos) break;
    from = end + 1;
  }

  // The whole script through the file readers.
  FILE* f = win_fopen("C:\\f\\install\\nt\\zel_van_command.bat", "wb");
  if (f == nullptr) abort();
  fwrite(script.data(), 1, script.size(), f);
  fclose(f);
  int code = -1;
  int found = zs_read_cmdtype(name.c_str(), "C:\\f\\install\\nt\\zel_van_command.bat", &code);
  if (found != 0 && found != 1) abort();
  static const int kCodes[] = {800, 802, 803, 804, 806, 807, 809, 811, 812};
  if (std::find(std::begin(kCodes), std::end(kCodes), code) == std::end(kCodes)) abort();
  char lp[ZS_PATH_SIZE], file[ZS_PATH_SIZE];
  int read = zs_read_van_command("C:\\f", lp, file);
  if (read != 0 && read != 1) abort();
  check_bounded(lp);
  check_bounded(file);
  return 0;
}
