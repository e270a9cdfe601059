// libFuzzer target of the trail readers (versions 1 to 4). The first byte
// of an input picks the header's version; the rest is the trail, replayed
// with policy 2 into a small form of the framework's own classes on the
// fake back end under a private platform root. Playback must end, never crash, and leave the form usable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/tests/fuzz_root.h"
#include "uif/uifsrc/tests/fake_backend.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifplay.h"
#include "uif/uifsrc/uifsysfile.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/uifsrc/uifwindow.h"
#include "messages/search.h"

namespace {

const char kForm[] =
    "Popup Title \"Form\"\n"
    "name \"Name\" InputPanel\n"
    "notes Notes TextArea PlaceBelow name\n"
    "pick Pick List items ( a b c ) PlaceBelow notes\n"
    "choice Choice OptionButton PlaceBelow pick\n"
    "flag Flag CheckButton PlaceBelow choice\n"
    "one One RadioButton PlaceBelow flag\n"
    "bar Bar Scrollbar PlaceBelow one\n"
    "draw Draw Graphics PlaceBelow bar\n"
    "go Go PushButton PlaceBelow draw\n"
    "ok OK PushButton PlaceBelow go\n"
    "cancel Cancel PushButton PlaceBelow go\n";

void note(void*, intptr_t, uifCallbackInfo*) {}

void make_form() {
  if (_uif_db_find(UIF_SPACE_LIVE, "form") != nullptr) return;
  if (uif_create_popup("form", "form", nullptr, 0) != 0) fuzz_fail_hard("fuzz_uif_trail", "no form");
  _uif_process_create_list();
  for (const char* c : {"go", "flag", "one", "pick", "choice", "bar", "draw", "name"}) {
    uif_set_callback("form", c, &note, nullptr, 0, nullptr, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = fuzz_make_root("fuzz_uif_trail");
  std::filesystem::create_directories(root + "/drive_c/sys");
  if (!fuzz_write_file(root + "/drive_c/sys/form.res", kForm)) {
    fuzz_fail_hard("fuzz_uif_trail", "cannot write the form");
  }
  setenv("UIF_DEBUG_LEVEL", "1", 1);
  _uif_diag_reset_level();
  fake_backend_install();
  _uif_register_classes();
  _uif_defaults_init();
  zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", u"C:\\sys\\");
  // The framework's own classes on the fake back end.
  _uif_core_classes_install();
  for (const char16_t* line : {u"DefaultFont System", u"LabelFont System", u"MenuFont System",
                               u"UserFont System"}) {
    _uif_defaults_line(line);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  make_form();
  int version = 1 + data[0] % 4;
  std::string text = "! Trail file version No. " + std::to_string(version) + " 2 app\n! T\n";
  text.append(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!fuzz_write_file(fuzz_root() + "/drive_c/t.txt", text)) {
    fuzz_fail_hard("fuzz_uif_trail", "cannot write the trail");
  }
  uif_oos_crash_policy(2, nullptr);
  if (_uif_trail_open("C:\\t.txt", "app", 4) == 0) {
    _uif_trail_check_locale();
    _uif_trail_check_lang();
    int steps = 0;
    while (_uif_get_trail_mode()) {
      _uif_trail_play_step();
      // Every step reads at least one line, so the trail ends.
      if (++steps > 1 << 20) fuzz_fail_hard("fuzz_uif_trail", "playback does not end");
    }
  }
  if (_uif_trail_action_line() != -1 && _uif_get_trail_mode()) {
    fuzz_fail_hard("fuzz_uif_trail", "trail left open");
  }
  _uif_trail_playback_reset();
  _uif_set_trail_mode(0);
  _uif_run_deferred_work();
  return 0;
}
