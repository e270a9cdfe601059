// libFuzzer target of the CD index reader: the input is a whole
// kvx_inst/kvx.inf on a CD mapped as D:, read for its product type and
// its sections; each line is also parsed alone. The product name and media
// kind must stay within their fields, every entry must hold its texts, and
// lines with fewer than 21 fields must make no entry.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/xarray.h"
#include "platform/paths.h"
#include "setup/zscdidx.h"
#include "setup/zsstate.h"

namespace {

std::string& cd_root() {
  static std::string root = [] {
    char pattern[] = "/tmp/zelfuzzcd.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) abort();
    static std::string dir;
    dir = made;
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    std::filesystem::create_directories(dir + "/cd/kvx_inst");
    setenv("ZEL_PLATFORM_ROOT", dir.c_str(), 1);
    setenv("ZEL_DRIVE_D", (dir + "/cd;CDFS").c_str(), 1);
    win_platform_reset();
    zs_init_state();
    return dir;
  }();
  return root;
}

int commas(const std::string& line) {
  int n = 0;
  for (char c : line) n += c == ',';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string& root = cd_root();
  {
    std::ofstream out(root + "/cd/kvx_inst/kvx.inf", std::ios::binary | std::ios::trunc);
    out << text;
  }
  zs_set_cdroot("D:\\");
  zs_set_cdcnv(1);
  char name[ZS_PATH_SIZE] = "";
  zs_read_product_type(zs_get_cdinf_path(), name);
  if (strnlen(name, ZS_PATH_SIZE) >= ZS_PATH_SIZE) abort();
  if (strnlen(zs_get_cdinfo()->media, ZS_PATH_SIZE) >= ZS_PATH_SIZE) abort();
  if (zs_read_cdindex() != 1) abort();
  CdSection* sections = zs_get_cdsections();
  const int32_t n = XAR_COUNT(&sections);
  for (int32_t i = 0; i < n; i++) {
    CdIndexEntry* entries = sections[i].entries;
    const int32_t m = XAR_COUNT(&entries);
    for (int32_t j = 0; j < m; j++) {
      const CdIndexEntry& e = entries[j];
      if (e.name == nullptr || e.dest == nullptr || e.rest == nullptr || e.col14 == nullptr) abort();
    }
    (void)zs_get_sectsize_fromidx(sections[i].name, 4096);
  }
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    if (line.find('\0') == std::string::npos) {
      CdIndexEntry e = {};
      const int ok = zs_parse_cdidx_line(line.c_str(), &e);
      if (ok != (commas(line) >= 20 ? 1 : 0)) abort();
    }
    pos = end + 1;
  }
  return 0;
}
