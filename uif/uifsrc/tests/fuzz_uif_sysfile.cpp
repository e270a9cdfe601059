// libFuzzer target of the system and defaults file reader. The first byte
// of an input chooses the file (even: the system file, odd: the defaults
// file); the rest is the file, the only one of the directory that the
// search components name. Diagnostics print at level 2, which never stops;
// the defaults, translations and system values are freed after each input.
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/wtext.h"
#include "messages/search.h"
#include "platform/tests/fuzz_root.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifsysfile.h"

namespace {

constexpr const char* kTarget = "fuzz_uif_sysfile";
std::string g_dir;

const char* app_name() { return "fz"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
  const std::string& root = fuzz_make_root(kTarget);
  g_dir = root + "/drive_c/res";
  std::filesystem::create_directories(g_dir);
  std::filesystem::create_directories(root + "/drive_c/trails");
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  setenv("UIF_DEBUG_LEVEL", "2", 1);
  _uif_diag_reset_level();
  _uif_register_classes();
  uifSeams seams{};
  seams.app_name = &app_name;
  _uif_set_seams(&seams);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool system = (data[0] % 2) == 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::error_code ignored;
  std::filesystem::remove(g_dir + "/fz.sys", ignored);
  std::filesystem::remove(g_dir + "/fz.def", ignored);
  if (!fuzz_write_file(g_dir + (system ? "/fz.sys" : "/fz.def"), text)) {
    fuzz_fail_hard(kTarget, "cannot write the input");
  }
  zel_search_store_reset();
  zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", u"C:\\res\\");
  _uif_colors_init();
  _uif_defaults_init();
  int read = system ? _uif_read_system_file() : _uif_read_defaults_file();
  if (read != 1) fuzz_fail_hard(kTarget, "the file was not read");
  const ZelWchar* value = nullptr;
  if (!_uif_get_system_value("trail_dir", &value)) fuzz_fail_hard(kTarget, "no trail_dir row");
  _uif_system_values_reset();
  _uif_defaults_reset();
  return 0;
}
