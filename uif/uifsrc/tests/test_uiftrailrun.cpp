// Record and replay end to end: one process, started by the framework's
// start-up, runs a script of user actions while recording; a fresh process
// replays that trail given with -uiftrail; both callback logs and the
// action lines of both trails must be equal. ("print" is run by the macro
// that its shortcut key starts.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tests/run_program.h"
#include "platform/tests/temp_root.h"

namespace {

int run(const std::vector<std::string>& args, const std::string& level,
        const std::string& suppressions) {
  setenv("UIF_DEBUG_LEVEL", level.c_str(), 1);
  // The start-up's hidden command and macro cascades keep handles of the
  // fake back end to the end of the process; nothing else may leak.
  setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
  const int code = run_program(args, nullptr, nullptr, "/dev/null");
  unsetenv("UIF_DEBUG_LEVEL");
  unsetenv("LSAN_OPTIONS");
  return code;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The action and value lines of a trail.
std::vector<std::string> actions_of(const std::string& path) {
  std::vector<std::string> lines;
  std::stringstream s(read_all(path));
  std::string line;
  while (std::getline(s, line)) {
    if (!line.empty() && (line[0] == '#' || line[0] == ' ')) lines.push_back(line);
  }
  return lines;
}

TEST(TrailRun, ReplayRepeatsTheRecordedSession) {
  for (const char* level : {"0", "2"}) {
    SCOPED_TRACE(std::string("level ") + level);
    TempPlatformRoot root;
    std::string c = root.drive_c();
    std::string suppressions = c + "/lsan.supp";
    std::ofstream(suppressions) << "leak:_uif_attach_hidden_cascades\n";
    ASSERT_EQ(run({ZEL_TRAIL_APP, c + "/record.log"}, level, suppressions), 0);
    ASSERT_EQ(run({ZEL_TRAIL_APP, c + "/replay.log", "-uiftrail", "trails\\app_trl"}, level,
                  suppressions),
              0);
    std::string recorded = read_all(c + "/record.log");
    EXPECT_NE(recorded.find("go 1 name=Alice \"A\" \\ B"), std::string::npos) << recorded;
    for (const char* touched : {"flag 1", "two 1", "pick 3", "choice 5", "bar 1", "draw 260",
                                "open 1", "save 1", "print 1", "ok 1"}) {
      EXPECT_NE(recorded.find(touched), std::string::npos) << touched;
    }
    EXPECT_EQ(read_all(c + "/replay.log"), recorded);
    std::vector<std::string> first = actions_of(c + "/trails/app_trl.txt.1");
    EXPECT_GE(first.size(), 20u);
    EXPECT_EQ(actions_of(c + "/trails/app_trl.txt.2"), first);
  }
}

}  // namespace
