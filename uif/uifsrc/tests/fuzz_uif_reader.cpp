// libFuzzer target of the resource file reader. Each input is one resource
// file, the only file of the one directory the search components name, so
// that a file naming itself (directly or through a layout line) reaches the
// guard against reading a file inside itself. Inputs of odd length are found
// through the current directory (their command attributes are left out),
// others through the system resources. Diagnostics print at level 2, which
// never stops; everything an input made is freed before the next one.
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/wtext.h"
#include "messages/search.h"
#include "platform/base.h"
#include "platform/paths.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifread.h"

namespace {

std::string g_root;
std::string g_file;

void finish() {
  _uif_templates_free_all();
  _uif_defaults_reset();
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

[[noreturn]] void fail_hard(const char* why) {
  fprintf(stderr, "fuzz_uif_reader: %s\n", why);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
  char pattern[] = "/tmp/zeluiffuzz.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) fail_hard("no temporary root");
  g_root = made;
  std::error_code error;
  std::filesystem::create_directories(g_root + "/drive_c/res", error);
  if (error) fail_hard("no resource directory");
  g_file = g_root + "/drive_c/res/fz.res";
  setenv("ZEL_PLATFORM_ROOT", g_root.c_str(), 1);
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    const char name[] = {'Z', 'E', 'L', '_', 'D', 'R', 'I', 'V', 'E', '_', letter, 0};
    unsetenv(name);
  }
  win_platform_reset();
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  setenv("UIF_DEBUG_LEVEL", "2", 1);
  _uif_diag_reset_level();
  _uif_register_classes();
  _uif_defaults_init();
  atexit(finish);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* out = fopen(g_file.c_str(), "wb");
  if (out == nullptr) fail_hard("cannot write the input");
  if (size > 0 && fwrite(data, 1, size, out) != size) fail_hard("short write");
  fclose(out);
  zel_search_store_reset();
  zel_search_component_set_dir((size % 2) != 0 ? u"CURRENT_DIR" : u"UIF_SYSTEM_RESOURCE",
                               u"C:\\res\\");
  uifComponent* t = _uif_res_load("fz");
  if (t != nullptr && _uif_db_find(UIF_SPACE_TEMPLATES, "fz") != t) fail_hard("not registered");
  _uif_templates_free_all();
  _uif_set_system_file_name(nullptr);
  _uif_set_defaults_file_name(nullptr);
  if (_uif_db_find(UIF_SPACE_TEMPLATES, "fz") != nullptr) fail_hard("a template stayed");
  return 0;
}
