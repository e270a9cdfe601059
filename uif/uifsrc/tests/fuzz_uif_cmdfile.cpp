// libFuzzer target of the commands, macros and shortcut-key readers. The
// first byte of an input chooses the reader (0 commands, 1 macros, 2
// shortcut keys); the rest is the file. Macros and shortcut keys are read
// over a commands device of the fixture's commands; every macro defined
// is then run to its end, as the event loop would. Diagnostics print at
// level 2, which never stops; everything is destroyed after each input.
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
#include "uif/uifsrc/uifcommand.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifmacro.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifshortcut.h"
#include "uif/uifsrc/uifshortkey.h"

namespace {

constexpr const char* kTarget = "fuzz_uif_cmdfile";
constexpr int32_t kMaxSteps = 200;
std::string g_dir;
std::string g_app = "fz";

const char* app_name() { return g_app.c_str(); }

void destroy(const char* name) {
  uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, name);
  if (d != nullptr) _uif_destroy_device(d, UIF_SPACE_LIVE);
}

void run_macros() {
  uifComponent* device = _uif_get_macros_device();
  uifComponent** children = nullptr;
  int32_t n = device != nullptr ? _uif_get_children(device, &children) : 0;
  for (int32_t i = 0; i < n; i++) {
    if (!_uif_macro_call(children[i]->name)) continue;
    int32_t steps = 0;
    while (_uif_macro_step_pending() && steps++ < kMaxSteps) _uif_macro_run_step();
    if (_uif_macro_depth() != 0) fuzz_fail_hard(kTarget, "a macro run did not end");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
  const std::string& root = fuzz_make_root(kTarget);
  g_dir = root + "/drive_c/res";
  std::filesystem::create_directories(g_dir);
  if (!fuzz_write_file(g_dir + "/base.cmd", "open\nprint ShortCut Ctrl+P\nsave Toggle\n")) {
    fuzz_fail_hard(kTarget, "cannot write the commands");
  }
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  setenv("UIF_DEBUG_LEVEL", "2", 1);
  _uif_diag_reset_level();
  _uif_register_classes();
  _uif_defaults_init();
  uifSeams seams{};
  seams.app_name = &app_name;
  _uif_set_seams(&seams);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int mode = data[0] % 3;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  static const char* const kFiles[] = {"/fz.cmd", "/fz.mac", "/keys.res"};
  if (!fuzz_write_file(g_dir + kFiles[mode], text)) fuzz_fail_hard(kTarget, "cannot write");
  zel_search_store_reset();
  zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", u"C:\\res\\");
  g_app = mode == 0 ? "fz" : "base";
  if (!_uif_load_commands()) fuzz_fail_hard(kTarget, "no commands device");
  if (mode == 1) {
    g_app = "fz";
    _uif_load_macros();
    run_macros();
  } else if (mode == 2) {
    _uif_read_shortcut_file("keys");
  }
  destroy("macros");
  destroy("commands");
  _uif_commands_reset();
  _uif_macros_reset();
  _uif_shortcut_keys_reset();
  _uif_accelerators_reset();
  _uif_templates_free_all();
  if (_uif_db_find(UIF_SPACE_TEMPLATES, "commands") != nullptr) {
    fuzz_fail_hard(kTarget, "the commands template stayed");
  }
  return 0;
}
