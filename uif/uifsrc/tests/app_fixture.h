// Fixture of the application-file tests: the resource fixture with the
// application's name set, its system, defaults, commands and macros files
// written into the search directories, and helpers to read what they set.
#pragma once
#include <string>

#include "uif/uifsrc/tests/res_fixture.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifsysfile.h"

inline const char* app_fixture_name() { return "app"; }

class AppFileTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    uifSeams seams = *_uif_seams();
    seams.app_name = &app_fixture_name;
    _uif_set_seams(&seams);
    _uif_system_values_reset();
  }
  void TearDown() override {
    _uif_system_values_reset();
    _uif_set_seams(nullptr);
    ResTest::TearDown();
  }
  // The value stored for an attribute of a class (or 43) and its level; -1 none.
  static int32_t default_level(int32_t class_id, int32_t id, intptr_t* value = nullptr) {
    uifDefaultEntry* entries = _uif_defaults_of(class_id);
    int32_t n = entries != nullptr ? XAR_COUNT(&entries) : 0;
    for (int32_t i = 0; i < n; i++) {
      if (entries[i].id != id) continue;
      if (value != nullptr) *value = entries[i].value;
      return entries[i].level;
    }
    return -1;
  }
  static std::string default_text(int32_t class_id, int32_t id) {
    intptr_t value = 0;
    if (default_level(class_id, id, &value) < 0 || value == 0) return "(none)";
    return narrow_of(reinterpret_cast<const ZelWchar*>(value));
  }
  static std::string system_value(const char* name) {
    const ZelWchar* value = nullptr;
    if (!_uif_get_system_value(name, &value) || value == nullptr) return "(none)";
    return narrow_of(value);
  }
};
