// Fixture of the start-up and menu tests: the application fixture with
// every module that start-up fills emptied, the real Client class, and a
// helper that starts the minimal application through the fake back end.
#pragma once
#include <string>
#include <vector>

#include "uif/uifsrc/tests/app_fixture.h"
#include "files/coreinit.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifclpriv.h"
#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifhelpmenu.h"
#include "uif/uifsrc/uifmenu.h"
#include "uif/uifsrc/uifstart.h"

class StartTest : public AppFileTest {
 protected:
  void SetUp() override {
    AppFileTest::SetUp();
    reset_start();
    // The installation's directory: the file services look for it under
    // the application's name.
    std::filesystem::create_directories(root_.drive_c() + "/inst");
    SetEnvironmentVariableA("APP_DIRECTORY", "C:\\inst");
    zel_set_system_directory("C:\\inst");
    _uif_menu_classes_install();
    _uif_set_core_class_ops(UIF_CLIENT, _uif_client_class_ops());
  }
  void TearDown() override {
    uifComponent* main = _uif_db_find(UIF_SPACE_LIVE, "app");
    if (main != nullptr) _uif_destroy_device(main, UIF_SPACE_LIVE);
    reset_start();
    _uif_set_core_class_ops(UIF_CLIENT, nullptr);
    for (int32_t id : {UIF_CASCADE_BUTTON, UIF_MENU_BAR, UIF_MENU}) {
      _uif_set_core_class_ops(id, nullptr);
    }
    AppFileTest::TearDown();
  }
  void reset_start() {
    _uif_start_reset();
    _uif_menus_reset();
    _uif_help_menus_reset();
    _uif_client_state_reset();
    _uif_set_start_seams(nullptr);
    _uif_set_class_seams(nullptr);
    SetEnvironmentVariableA("UIF_USER_DIR", nullptr);
    SetEnvironmentVariableA("UIF_TRAIL_VERSION", nullptr);
  }
  // Starts the application with these words after the program's name;
  // the words left afterwards go to `left`.
  int start(std::vector<std::string> words, std::vector<std::string>* left = nullptr,
            std::string* err = nullptr) {
    words.insert(words.begin(), "app");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    int answer = -1;
    std::string printed = uif_stderr_of([&] {
      answer = uif_init_application(&argc, argv.data(), "app", "App", 1, nullptr, 0);
    });
    if (err != nullptr) *err = printed;
    if (left != nullptr) {
      left->clear();
      for (int i = 1; i < argc; i++) left->push_back(argv[i]);
    }
    return answer;
  }
  // The whole application, found through -uifdirname.
  int start_app(std::string* err = nullptr) {
    write_app();
    return start({"-uifdirname", "C:\\user"}, nullptr, err);
  }
};
