// The small application end to end: started through WinMain on the real
// back end and driven through its menus, shortcut keys and tool buttons, it
// must give the callback log that the same script gives over the core's
// fake back end, and its windows must show what the framework built.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tests/temp_root.h"

extern char** environ;

namespace {

// Runs the program with its standard error in `err_path`; its exit code.
int run(const std::vector<std::string>& args, const std::string& err_path) {
  setenv("ZEL_UI_TEST", "1", 1);
  setenv("UIF_DEBUG_LEVEL", "2", 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  unsetenv("ZEL_UI_TEST");
  unsetenv("UIF_DEBUG_LEVEL");
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text, bool probes) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) {
    if ((line.rfind("# ", 0) == 0) == probes) out.push_back(line);
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The lines the real run wrote between the marker of one step and the next.
std::vector<std::string> after_step(const std::string& log, const std::string& step) {
  std::vector<std::string> out;
  std::stringstream s(log);
  std::string line;
  bool in = false;
  while (std::getline(s, line)) {
    if (line.rfind("# step ", 0) == 0) {
      if (in) break;
      in = line == "# step " + step;
      continue;
    }
    if (in) out.push_back(line);
  }
  return out;
}

// The probe line that starts with `prefix`, or "".
std::string probe(const std::string& log, const std::string& prefix) {
  for (const std::string& line : lines_of(log, true))
    if (line.rfind(prefix, 0) == 0) return line;
  return "";
}

class NtAppTest : public testing::Test {
 protected:
  // Runs the program in a fresh platform root; its log and standard error.
  void start(const char* program, std::vector<std::string> words, std::string* log,
             std::string* err) {
    TempPlatformRoot root;
    std::string c = root.drive_c();
    words.insert(words.begin(), {program, c + "/app.log"});
    EXPECT_EQ(run(words, c + "/app.err"), 0) << read_all(c + "/app.err");
    *log = read_all(c + "/app.log");
    *err = read_all(c + "/app.err");
  }
};

TEST_F(NtAppTest, RealAndFakeBackEndsGiveTheSameCallbacks) {
  std::string real, err, fake, fake_err;
  start(NT_APP, {}, &real, &err);
  start(NT_APP_FAKE, {}, &fake, &fake_err);
  ASSERT_FALSE(lines_of(fake, false).empty()) << fake_err;
  // The loop ended at the frame's WM_CLOSE and the program exited 0.
  EXPECT_EQ(lines_of(real, false).back(), "end");
  EXPECT_EQ(joined(lines_of(real, false)), joined(lines_of(fake, false))) << real << err;
}

TEST_F(NtAppTest, MenusShortcutKeysAndToolButtons) {
  std::string log, err;
  start(NT_APP, {}, &log, &err);
  using Lines = std::vector<std::string>;
  // The menu item runs its command; the help text shown on the way is
  // cleared from the status line afterwards.
  EXPECT_EQ(lines_of(joined(after_step(log, "menu File/Open")), false),
            std::vector<std::string>{"commands/open 1"})
      << log;
  EXPECT_EQ(probe(log, "# status on Open"), "# status on Open \"Open a file\"") << log;
  std::string status = probe(log, "# status after Open \"");
  ASSERT_GT(status.size(), 22u) << log;
  EXPECT_EQ(status.find_first_not_of(' ', 21), status.size() - 1) << status;
  // The commands file's keys through the accelerator table; Ins is no key.
  EXPECT_EQ(after_step(log, "Ctrl+S"), Lines{"commands/save 1"});
  EXPECT_EQ(after_step(log, "Ctrl+Shift+S"), Lines{"commands/saveas 1"});
  EXPECT_EQ(after_step(log, "F5"), Lines{"commands/refresh 1"});
  EXPECT_EQ(after_step(log, "Del"), Lines{"commands/delete 1"});
  EXPECT_EQ(after_step(log, "Ins"), Lines{});
  EXPECT_NE(err.find("UIF WARNING: Unknown keycode <INS> in shortcut"), std::string::npos) << err;
  // A tool button stands for its command; a menu item starts the macro.
  EXPECT_EQ(after_step(log, "tool Save"), Lines{"commands/save 1"});
  EXPECT_EQ(after_step(log, "menu File/Run"), (Lines{"commands/open 1", "commands/print 1"}));
  // Under a blocking popup an accelerator is reported and ignored.
  EXPECT_EQ(after_step(log, "Ctrl+S under it"), Lines{});
  EXPECT_EQ(count_of(err, "Accelerator pressed - msg = %X111"), 6u) << err;
  EXPECT_EQ(after_step(log, "F5 again"), Lines{"commands/refresh 1"});
  // Command items show their shortcut keys.
  EXPECT_NE(probe(log, "# after open bar &File[&Open\tCTRL+O|&Save\tCTRL+S|Save &As\tCTRL+SHIFT+S|"
                       "&Refresh\tF5|&Delete\tDEL|&Insert\tINS|R&un]"),
            "")
      << log;
}

// The bar's Window and Help menus as "&Window[...]" and "&Help[...]".
std::string submenu(const std::string& bar, const std::string& title) {
  size_t at = bar.find("|" + title);
  if (at == std::string::npos) return "";
  at++;
  int depth = 0;
  for (size_t i = at; i < bar.size(); i++) {
    if (bar[i] == '[') depth++;
    if (bar[i] == ']' && --depth == 0) return bar.substr(at, i + 1 - at);
  }
  return "";
}

TEST_F(NtAppTest, WindowAndHelpMenusWithZeroThreeAndTwelveClients) {
  std::string log, err;
  start(NT_APP, {}, &log, &err);
  auto window_menu = [&](const char* when) {
    return submenu(probe(log, std::string("# ") + when + " bar"), "&Window");
  };
  // No Client: the cascade and its three commands greyed, no separators;
  // opening the greyed cascade only warns.
  EXPECT_EQ(window_menu("0 clients"), "&Window~[&Cascade~|&Tile~|&Arrange Icons~]") << log;
  EXPECT_NE(err.find("NtCascade_CB: Selected menu Window is inactive"), std::string::npos);
  EXPECT_NE(log.find("# menu &Window/&Cascade refused"), std::string::npos);
  // Three: numbered entries with the title and a blank, the focus Client checked.
  EXPECT_EQ(window_menu("3 clients"),
            "&Window[&Cascade|&Tile|&Arrange Icons|-|1 Doc 1 |2 Doc 2 |3 Doc 3 *]");
  // Cascade and Tile from the menu: staggered windows, then side by side
  // across the whole MDI area.
  std::stringstream cascaded(probe(log, "# cascaded").substr(11));
  std::stringstream tiled(probe(log, "# tiled").substr(8));
  auto rects = [](std::stringstream& s, int* w, int* h) {
    std::vector<std::vector<int>> out;
    std::string word;
    while (s >> word && word != "in") {
      std::vector<int> r;
      std::stringstream parts(word);
      for (std::string v; std::getline(parts, v, ',');) r.push_back(std::stoi(v));
      out.push_back(r);
    }
    char comma = 0;
    s >> *w >> comma >> *h;
    return out;
  };
  int w = 0, h = 0;
  std::vector<std::vector<int>> c = rects(cascaded, &w, &h);
  ASSERT_EQ(c.size(), 3u) << log;
  EXPECT_EQ(c[0][0], 0);
  EXPECT_EQ(c[0][1], 0);
  int step = c[1][0] - c[0][0];
  EXPECT_GT(step, 0);
  EXPECT_EQ(c[1][1] - c[0][1], step);
  EXPECT_EQ(c[2][0] - c[1][0], step);
  EXPECT_EQ(c[2][1] - c[1][1], step);
  std::vector<std::vector<int>> t = rects(tiled, &w, &h);
  ASSERT_EQ(t.size(), 3u) << log;
  EXPECT_EQ(t[0][0], 0);
  EXPECT_EQ(t[2][2], w);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(t[i][1], 0) << i;
    EXPECT_EQ(t[i][3], h) << i;
    if (i > 0) {
      EXPECT_EQ(t[i][0], t[i - 1][2]) << i;
    }
  }
  // Twelve: nine entries and "More Windows..."; choosing an entry checks it.
  EXPECT_EQ(window_menu("12 clients"),
            "&Window[&Cascade|&Tile|&Arrange Icons|-|1 Doc 1 |2 Doc 2 |3 Doc 3 |4 Doc 4 |"
            "5 Doc 5 |6 Doc 6 |7 Doc 7 |8 Doc 8 |9 Doc 9 |&More Windows...]");
  EXPECT_EQ(after_step(log, "chose 2")[0], "# active doc2");
  EXPECT_NE(window_menu("chose 2").find("|2 Doc 2 *|"), std::string::npos);
  // The More Windows list holds all twelve; choosing the eleventh there.
  EXPECT_EQ(probe(log, "# list "),
            "# list 12 Doc 1|Doc 2|Doc 3|Doc 4|Doc 5|Doc 6|Doc 7|Doc 8|Doc 9|Doc 10|Doc 11|Doc 12");
  EXPECT_EQ(after_step(log, "chose 11")[0], "# active doc11");
  // Closing Clients hides the surplus entries; new Clients reuse them,
  // the focus Client's check mark too.
  EXPECT_EQ(window_menu("2 clients"), "&Window[&Cascade|&Tile|&Arrange Icons|-|1 Doc 1 |2 Doc 2 *]");
  EXPECT_EQ(window_menu("4 clients"),
            "&Window[&Cascade|&Tile|&Arrange Icons|-|1 Doc 1 |2 Doc 2 |3 Doc 3 |4 Doc 4 *]");
  // The Help menu: the standard entries and the application's one, once.
  EXPECT_EQ(submenu(probe(log, "# start bar"), "&Help"),
            "&Help[&Contents|&Search for Help on ...|&How To Use Help|-|&About APP ...|&Printing ...]")
      << log;
}

TEST_F(NtAppTest, AccelDisabledShowsNoShortcutText) {
  std::string log, err;
  start(NT_APP, {"noaccel"}, &log, &err);
  EXPECT_NE(probe(log, "# after open bar &File[&Open|&Save|Save &As|&Refresh|&Delete|&Insert|R&un]"),
            "")
      << log;
  EXPECT_EQ(lines_of(joined(after_step(log, "menu File/Open")), false),
            std::vector<std::string>{"commands/open 1"})
      << log;
}

}  // namespace
