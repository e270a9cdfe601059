// Fixture of the application-file tests: the window fixture with the
// application's name set and the modules of commands, macros and shortcut
// keys emptied, plus a minimal application (resources, system, defaults,
// commands and macros files) written into the search directories.
#pragma once
#include <string>

#include "foundation/xarray.h"
#include "uif/uifsrc/tests/window_fixture.h"
#include "uif/uifsrc/uifcommand.h"
#include "uif/uifsrc/uifmacro.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uifshortkey.h"
#include "uif/uifsrc/uifsysfile.h"

inline const char* app_fixture_name() { return "app"; }

// The minimal application: its main window with a menu bar (Window and
// Help cascades, a File menu of command items with mnemonics), a popup, a
// tool bar, and its system, defaults, commands and macros files.
struct AppFiles {
  static constexpr const char* kRes =
      "Main Title \"App\"\n"
      "bar Bar MenuBar appbar\n";
  static constexpr const char* kBar =
      "MenuBar\n"
      "file &File CascadeButton filemenu\n"
      "Window &Window CascadeButton\n"
      "Help &Help CascadeButton\n";
  static constexpr const char* kFileMenu =
      "Menu\n"
      "open &Open\n"
      "save &Save\n"
      "bold &Bold\n"
      "print &Print\n"
      "run &Run\n";
  static constexpr const char* kTools =
      "ToolBar\n"
      "save Save\n"
      "print Print\n";
  static constexpr const char* kAsk =
      "Popup Title \"Ask\"\n"
      "text Question Message\n";
  static constexpr const char* kSys =
      "%translations\n"
      "\"Cascade all windows\" \"All windows cascaded\"\n"
      "%endtranslations\n"
      "%system_values\n"
      "trail_dir C:\\trails\n"
      "help_application_name apphelp\n"
      "%end_system_values\n";
  static constexpr const char* kDef =
      "DefaultFont System\n"
      "ConflictAccel Ctrl+P\n";
  static constexpr const char* kCmd =
      "open HelpText \"Open a file\" ShortCut Ctrl+O\n"
      "save HelpText \"Save the file\" ShortCut CTRL+S\n"
      "saveas\n"
      "SaveAll\n"
      "bold Toggle HelpText \"Bold text\"\n"
      "print Defer ShortCut Ctrl+P\n"
      "HelpAbout Defer\n"
      "HelpFocus\n";
  static constexpr const char* kMac =
      "! the macros of the application\n"
      "Macro run\n"
      "HelpText \"Open and print\"\n"
      "ShortCut Alt+Shift+R\n"
      "open; print\n"
      "End Macro\n";
};

class AppFileTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    reset_app_modules();
    for (int32_t id : {UIF_SEPARATOR, UIF_CASCADE_BUTTON, UIF_MENU_BAR}) {
      if (_uif_class_create(id) == nullptr) _uif_set_core_class_ops(id, &ops_);
    }
  }
  void TearDown() override {
    for (const char* name : {"commands", "macros"}) {
      uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, name);
      if (d != nullptr) _uif_destroy_device(d, UIF_SPACE_LIVE);
    }
    reset_app_modules();
    WindowTest::TearDown();
  }
  void reset_app_modules() {
    _uif_commands_reset();
    _uif_macros_reset();
    _uif_shortcut_keys_reset();
    _uif_accelerators_reset();
    _uif_system_values_reset();
    fake_script_reset();
    uifSeams seams{};
    seams.app_name = &app_fixture_name;
    _uif_set_seams(&seams);
  }
  // The whole minimal application in the user directory.
  void write_app() {
    std::filesystem::create_directories(root_.drive_c() + "/trails");
    write("user", "app.res", AppFiles::kRes);
    write("user", "appbar.res", AppFiles::kBar);
    write("user", "filemenu.res", AppFiles::kFileMenu);
    write("user", "tools.res", AppFiles::kTools);
    write("user", "ask.res", AppFiles::kAsk);
    write("user", "app.sys", AppFiles::kSys);
    write("user", "app.def", AppFiles::kDef);
    write("user", "app.cmd", AppFiles::kCmd);
    write("user", "app.mac", AppFiles::kMac);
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
  static std::string label_of(uifComponent* c) {
    intptr_t label = 0;
    if (c == nullptr || !_uif_get_attribute(c, UIF_ATTR_LABEL, &label) || label == 0) return "";
    return narrow_of(reinterpret_cast<const ZelWchar*>(label));
  }
};
