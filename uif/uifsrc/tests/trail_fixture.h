// Fixture of the trail tests: the window fixture with the Scrollbar,
// Graphics, CascadeButton and ToggleButton doubles, a trail directory in the
// private root named by the system file's "trail_dir", and helpers that
// record into it, read the trail back and write trails to replay.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "uif/uifsrc/tests/window_fixture.h"
#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifplay.h"
#include "uif/uifsrc/uifplayval.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/uifsrc/uiftrailfmt.h"
#include "uif/uifsrc/uiftrailin.h"
#include "uif/uifsrc/uiftrailv1.h"

inline const char* trail_dir_value(const char* name) {
  return std::string(name) == "trail_dir" ? "C:\\trails" : nullptr;
}

// A button press on the double activates the component, as the back end
// runs the activate callbacks of a button whose activate attribute is set.
inline int trail_double_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  int answer = double_modify(c, handle, a, n);
  for (int32_t i = 0; i < n; i++) {
    if (a[i].id == 84 && a[i].value == 1 &&
        (c->class_id == UIF_PUSH_BUTTON || c->class_id == UIF_CASCADE_BUTTON)) {
      _uif_dispatch_event(c, UIF_REASON_ACTIVATE, nullptr);
    }
  }
  return answer;
}

class TrailTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ops_.modify = &trail_double_modify;
    for (int32_t id : kExtra) _uif_set_core_class_ops(id, &ops_);
    for (int32_t id : {UIF_PUSH_BUTTON, UIF_CHECK_BUTTON, UIF_RADIO_BUTTON, UIF_OPTION_BUTTON,
                       UIF_INPUT_PANEL, UIF_PROMPT, UIF_LIST, UIF_POPUP, UIF_CLIENT}) {
      _uif_set_core_class_ops(id, &ops_);
    }
    _uif_trail_recording_reset();
    _uif_trail_playback_reset();
    uifTrailLinks links{};
    links.system_value = &trail_dir_value;
    _uif_trail_set_links(&links);
    std::filesystem::create_directories(trails());
    uif_set_level("2");
  }
  void TearDown() override {
    _uif_trail_recording_reset();
    _uif_trail_playback_reset();
    _uif_trail_set_links(nullptr);
    _uif_set_class_seams(nullptr);
    _uif_set_trail_mode(0);
    for (int32_t id : kExtra) _uif_set_core_class_ops(id, nullptr);
    WindowTest::TearDown();
  }
  std::string trails() { return root_.drive_c() + "/trails"; }
  // Starts recording for application "app" (version 4 unless given).
  void record(int32_t version = 4, int32_t drags = 0) {
    uif_set_trail_file_name("app");
    ASSERT_EQ(_uif_trail_start_recording("app", version, 2, "App Title", drags), 1);
  }
  // The text of the newest trail written.
  std::string trail_text(int version = 0) {
    std::string best;
    int best_version = 0;
    for (const auto& entry : std::filesystem::directory_iterator(trails())) {
      std::string name = entry.path().filename().string();
      if (name.rfind("app_trl.txt.", 0) != 0) continue;
      int v = std::stoi(name.substr(12));
      if ((version == 0 && v > best_version) || v == version) {
        best_version = v;
        best = entry.path().string();
      }
    }
    std::ifstream in(best, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The lines after the header and locale lines.
  std::vector<std::string> body(int skip = 2) {
    std::vector<std::string> lines;
    std::stringstream s(trail_text());
    std::string line;
    int n = 0;
    while (std::getline(s, line)) {
      if (n++ >= skip) lines.push_back(line);
    }
    return lines;
  }
  // A trail to replay, under drive C's "cur" directory; its native path.
  std::string trail_file(const std::string& name, const std::string& text) {
    return write("cur", name, text);
  }
  static constexpr int32_t kExtra[] = {UIF_SCROLLBAR, UIF_GRAPHICS, UIF_CASCADE_BUTTON,
                                       UIF_TOGGLE_BUTTON, UIF_MENU, UIF_NOTIFY};
};

// A header for application "app" of the version given.
inline std::string trail_header(int version, const std::string& app = "app") {
  return "! Trail file version No. " + std::to_string(version) + " 2 " + app + "\n! App Title\n";
}
