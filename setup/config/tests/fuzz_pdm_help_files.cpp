// libFuzzer target of the readers of pdmpath.txt, pdmservers.txt and
// kvx_help.txt, under a private platform root made at start and removed
// at exit. The input is written as each file in turn and read back: every
// value kept must be bounded, one word, and come from the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/xarray.h"
#include "platform/base.h"
#include "platform/files.h"
#include "setup/config/zshelpcfg.h"
#include "setup/config/zspdmfile.h"
#include "setup/config/zsservlist.h"
#include "setup/zsmain.h"
#include "setup/zsstate.h"

namespace {

std::string g_root;
std::string g_etc;

void finish() {
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
}

void put(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                              static_cast<std::streamsize>(size));
}

// A kept value: terminated in its field, non-empty, no blank or line end,
// and found in the input. The line reader stops a line's text at a NUL
// byte and goes on with the next line, so inputs holding one are only
// checked for the rest.
void check_word(const char* text, const std::string& input) {
  const size_t length = strnlen(text, ZS_PATH_SIZE);
  if (length == 0 || length >= ZS_PATH_SIZE) abort();
  if (strpbrk(text, " \t\r\n") != nullptr) abort();
  if (input.find('\0') == std::string::npos && input.find(text) == std::string::npos) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/zelfuzz.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) abort();
  g_root = made;
  setenv("ZEL_PLATFORM_ROOT", g_root.c_str(), 1);
  std::filesystem::create_directories(g_root + "/drive_c/f/text");
  if (chdir((g_root + "/drive_c").c_str()) != 0) abort();
  win_platform_reset();
  char host[ZS_PATH_SIZE] = "";
  zs_get_hostname(host, sizeof host);
  for (char* p = host; *p != '\0'; p++) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  g_etc = g_root + "/drive_c/f/etc/" + host;
  std::filesystem::create_directories(g_etc);
  zs_init_state();
  atexit(finish);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  SetupState* state = zs_get_state();

  put(g_root + "/drive_c/f/text/pdmpath.txt", data, size);
  zs_read_pdmpath("C:\\f");
  for (int32_t i = 0; state->db.paths != nullptr && i < XAR_COUNT(&state->db.paths); i++) {
    check_word(state->db.paths[i], input);
  }

  put(g_etc + "/pdmservers.txt", data, size);
  zs_read_servlist("C:\\f", "pdmservers.txt");
  for (int32_t i = 0; state->servlist != nullptr && i < XAR_COUNT(&state->servlist); i++) {
    check_word(state->servlist[i].name, input);
    const char* name = state->servlist[i].name;
    for (size_t k = strlen(name); k < sizeof state->servlist[i].name; k++) {
      if (name[k] != '\0') abort();  // rows compare as raw bytes
    }
  }

  put(g_root + "/drive_c/f/text/kvx_help.txt", data, size);
  zs_read_helpcfg("C:\\f");
  for (int32_t i = 0; state->helppaths != nullptr && i < XAR_COUNT(&state->helppaths); i++) {
    check_word(state->helppaths[i], input);
    if (strchr(state->helppaths[i], '~') != nullptr) abort();
  }
  if (state->helpbrowser[0] != '\0') check_word(state->helpbrowser, input);
  return 0;
}
