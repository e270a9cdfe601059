// Fixture of the component-class tests: the classes registered with their
// own core-side operations over the fake back end, resource files written
// into the search directories, and every module's state emptied.
#pragma once
#include <string>
#include <vector>

#include "uif/uifsrc/tests/window_fixture.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifclpriv.h"
#include "uif/uifsrc/uifclseam.h"

class ClassesTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    reset();
    seen().clear();
    fake_log_clear();
  }
  void TearDown() override {
    for (const std::string& name : devices_) {
      for (int32_t space : {UIF_SPACE_LIVE, UIF_SPACE_HIDDEN}) {
        uifComponent* d = _uif_db_find(space, name.c_str());
        if (d != nullptr) _uif_destroy_device(d, space);
      }
    }
    reset();
    ResTest::TearDown();
  }
  static void reset() {
    _uif_set_trail_mode(0);
    _uif_dispatch_reset();
    _uif_device_reset();
    _uif_window_reset();
    _uif_text_reset();
    _uif_value_reset();
    _uif_set_seams(nullptr);
    _uif_set_class_seams(nullptr);
    _uif_client_state_reset();
    _uif_pixmap_cache_reset();
    _uif_api2_reset();
    _uif_gframe_reset();
    _uif_work_reset();
    fake_classes_reset();
  }
  // A popup or client from a resource written to the system directory,
  // shown as the end of a dispatch would show it.
  int open(const char* name, const std::string& text, int32_t class_id = UIF_POPUP) {
    write("sys", std::string(name) + ".res", text);
    devices_.push_back(name);
    int answer = class_id == UIF_CLIENT ? uif_create_client(name, name, nullptr, 0)
                                        : uif_create_popup(name, name, nullptr, 0);
    _uif_process_create_list();
    return answer;
  }
  void made(const std::string& name) { devices_.push_back(name); }
  uifComponent* comp(const char* device, const char* name) {
    return _uif_find_component(device, name, UIF_SPACE_LIVE);
  }
  bool logged(const std::string& line) {
    for (const std::string& l : fake_log()) {
      if (l == line) return true;
    }
    return false;
  }
  int log_count(const std::string& line) {
    int n = 0;
    for (const std::string& l : fake_log()) n += l == line;
    return n;
  }
  std::vector<std::string> devices_;
};
