// The trail in the framework's start-up: the minimal application records
// into the system file's trail directory, and "-uiftrail" replays a trail
// through the application's own commands and shortcut keys.
#include <clocale>
#include <fstream>
#include <sstream>

#include "uif/uifsrc/tests/start_fixture.h"
#include "uif/uifsrc/uifplay.h"
#include "uif/uifsrc/uiftrail.h"

namespace {

// Each test goes through a whole start-up of the minimal application, with the seams of the trail
// code installed in place of the defaults that StartTest sets up.
class TrailStartTest : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    // Recording and playback state belongs to the process, so it is cleared here and again in
    // TearDown; otherwise a trail left open by one test would carry on into the next.
    _uif_trail_recording_reset();
    _uif_trail_playback_reset();
    uifStartSeams seams = _uif_trail_start_seams();
    _uif_set_start_seams(&seams);
    // The header's last locale line is compared with "LANG = C (usascii)" in locale_lines(), so
    // the variable must be set before the start-up writes the header.
    SetEnvironmentVariableA("LANG", "C");
  }
  void TearDown() override {
    _uif_trail_recording_reset();
    _uif_trail_playback_reset();
    _uif_set_trail_mode(0);
    SetEnvironmentVariableA("LANG", nullptr);
    StartTest::TearDown();
  }
  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Called with a null locale, setlocale only reports the current one, so the expected header
  // follows whatever locale the test process runs under.
  static std::string locale_lines() {
    std::string lines;
    const char* names[] = {"LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"};
    int categories[] = {LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};
    for (int i = 0; i < 5; i++) {
      lines += std::string("! ") + names[i] + " = " + std::setlocale(categories[i], nullptr) + "\n";
    }
    return lines + "! LANG = C (usascii)\n";
  }
};

TEST_F(TrailStartTest, StartRecordsIntoTheTrailDirectory) {
  std::string err;
  ASSERT_EQ(start_app(&err), 0) << err;
  std::string path = root_.drive_c() + "/trails/app_trl.txt.1";
  ASSERT_TRUE(std::filesystem::exists(path));
  // rfind with start position 0 can match at the very beginning only, which makes this a prefix
  // check; what follows the header is left open.
  EXPECT_EQ(read(path).rfind("! Trail file version No. 4 1 app\n! App\n" + locale_lines(), 0), 0u)
      << read(path);
  uif_set_callback("commands", "save", record_cb, nullptr, 0, nullptr, 0);
  _uif_dispatch_by_name("commands", "save", UIF_REASON_ACTIVATE, nullptr);
  EXPECT_NE(read(path).find("! Shortcut Key \"CTRL+S\" \"save\"\n# shortcut \"CTRL+S\"  \n"),
            std::string::npos)
      << read(path);
}

TEST_F(TrailStartTest, UiftrailOptionReplaysThroughShortcutKeys) {
  // The trail carries this process's own locale lines, so the locale warning checked below must
  // stay away. "Ctrl+O" is spelled in mixed case on purpose: the new trail has it as "CTRL+O".
  write("cur", "replay.txt",
        "! Trail file version No. 4 1 app\n! App\n" + locale_lines() +
            "# shortcut \"CTRL+S\"  \n# shortcut \"Ctrl+O\"  \n");
  write_app();
  std::string err;
  ASSERT_EQ(start({"-uifdirname", "C:\\user", "-uiftrail", "cur\\replay"}, nullptr, &err), 0)
      << err;
  EXPECT_EQ(err.find("Trail file produced under locale"), std::string::npos) << err;
  // Playback is open but no step has run yet, which leaves time to attach the callbacks before the
  // loop below plays the actions.
  EXPECT_EQ(_uif_get_trail_mode(), 1);
  uif_set_callback("commands", "save", record_cb, nullptr, 0, nullptr, 0);
  uif_set_callback("commands", "open", record_cb, nullptr, 0, nullptr, 0);
  seen().clear();
  uif_oos_crash_policy(2, nullptr);
  err = uif_stderr_of([] {
    // Playback turns the mode off at the end of the trail; the bound of 10 stops the test from
    // hanging if it does not.
    for (int i = 0; i < 10 && _uif_get_trail_mode(); i++) _uif_trail_play_step();
  });
  EXPECT_EQ(seen(), (std::vector<std::string>{"save:1", "open:1"})) << err;
  // The replayed run wrote its own trail with the same actions.
  std::string written = read(root_.drive_c() + "/trails/app_trl.txt.1");
  EXPECT_NE(written.find("# shortcut \"CTRL+S\"  \n"), std::string::npos) << written;
  EXPECT_NE(written.find("# shortcut \"CTRL+O\"  \n"), std::string::npos) << written;
}

}  // namespace
