// End to end through the real program: zelsetup replays the kept sample
// trail in a fresh platform root with the sample CD on D: and standard input
// closed, and the driven build records the same session again from its steps
// file, so a kept trail that no longer matches the dialogs is caught.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "temp_root.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of `text` that start with `prefix`, in order.
std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

class E2eInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(root_.root() + "/drives") << "D=" << ZEL_SAMPLE_CD << ";CDFS\n";
  }
  // Runs `program` with the words after it, standard input closed and the
  // echo on; answers its exit status, its standard error in `err`.
  int run(const std::string& program, const std::string& words, std::string* err,
          const std::string& env = "") {
    const std::string log = root_.root() + "/run.log";
    const std::string command = "env ZEL_UI_ECHO=1 ZEL_UI_TEST=1 ZEL_UI_VIEW=off " + env + " '" +
                                program + "' 'D:\\' install -lang C " + words + " <&- 2>'" + log +
                                "' >/dev/null";
    const int status = std::system(command.c_str());
    *err = read_file(log);
    return status;
  }
  TempPlatformRoot root_;
};

TEST_F(E2eInstall, TheSampleTrailWalksTheDialogsItHolds) {
  std::string err;
  run(ZEL_SETUP_PROGRAM, std::string("-uiftrail '") + ZEL_TRAILS_DIR + "/sample_install.trail'",
      &err);
  // Each dialog the trail reaches is shown, in order.
  const std::vector<std::string> windows = lines_with(err, "zel-ui: window ");
  const std::vector<std::string> wanted = {"zel-ui: window \"Setup\"",
                                           "zel-ui: window \"Standard installation\"",
                                           "zel-ui: window \"Directory\""};
  size_t at = 0;
  for (const std::string& w : windows) {
    if (at < wanted.size() && w == wanted[at]) at++;
  }
  EXPECT_EQ(at, wanted.size()) << err;
  // The replay recorded nothing: the start-up's NoTrail holds without -uiflog.
  EXPECT_FALSE(std::filesystem::exists(root_.root() + "/drive_c/zelsetup_trl.txt.1"));
}

TEST_F(E2eInstall, TheStepsFileRecordsTheKeptTrail) {
  std::string err;
  run(ZEL_SETUP_DRIVEN, "-uiflog", &err,
      std::string("ZEL_E2E_STEPS='") + ZEL_TRAILS_DIR + "/sample_install.steps'");
  EXPECT_EQ(err.find("cannot be played"), std::string::npos) << err;
  const std::string made = read_file(root_.root() + "/drive_c/zelsetup_trl.txt.1");
  const std::string kept = read_file(std::string(ZEL_TRAILS_DIR) + "/sample_install.trail");
  ASSERT_FALSE(made.empty()) << err;
  // The actions (comments may change with a dialog's texts):
  // tools/record_trails.sh records the kept trail again.
  EXPECT_EQ(lines_with(made, "#"), lines_with(kept, "#"))
      << "the dialogs changed: run tools/record_trails.sh";
  EXPECT_FALSE(lines_with(kept, "#").empty());
}

}  // namespace
