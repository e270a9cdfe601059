// The small application end to end: started through WinMain on the real
// back end and driven through its menus, shortcut keys and tool buttons, it
// must give the callback log that the same script gives over the core's
// fake back end, and its windows must show what the framework built.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "nt_picture.h"
#include "platform/tests/run_program.h"
#include "platform/tests/temp_root.h"

namespace {

// Runs the program with its standard error in `err_path`; its exit code.
int run(const std::vector<std::string>& args, const std::string& err_path) {
  setenv("ZEL_UI_TEST", "1", 1);
  setenv("UIF_DEBUG_LEVEL", "2", 1);
  const int code = run_program(args, nullptr, nullptr, err_path.c_str());
  unsetenv("ZEL_UI_TEST");
  unsetenv("UIF_DEBUG_LEVEL");
  return code;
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
             std::string* err, std::vector<Picture>* pictures = nullptr,
             const std::function<void(const std::string&)>& prepare = nullptr) {
    TempPlatformRoot root;
    std::string c = root.drive_c();
    if (prepare) prepare(c);
    std::vector<std::string> names = {"client.png", "ask.png"};
    if (!words.empty() && words[0] == "values") names = {"values.png"};
    words.insert(words.begin(), {program, c + "/app.log"});
    EXPECT_EQ(run(words, c + "/app.err"), 0) << read_all(c + "/app.err");
    *log = read_all(c + "/app.log");
    *err = read_all(c + "/app.err");
    for (size_t i = 0; pictures != nullptr && i < names.size(); i++) {
      pictures->emplace_back();
      EXPECT_TRUE(read_png(c + "/" + names[i], &pictures->back())) << names[i];
    }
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
  // The macro runs a line a loop turn: a message the first line posts is
  // taken before the second runs.
  EXPECT_EQ(after_step(log, "menu File/Run"),
            (Lines{"commands/open 1", "# drained", "commands/print 1"}));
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

struct Box {
  long left, top, right, bottom;
};

// "# name l,t,r,b ..." probe lines as rectangles.
std::vector<Box> rects_of(const std::string& line) {
  std::vector<Box> out;
  std::stringstream s(line);
  std::string word;
  while (s >> word) {
    std::vector<long> v;
    std::stringstream parts(word);
    for (std::string n; std::getline(parts, n, ',');) {
      if (n.empty() || n.find_first_not_of("-0123456789") != std::string::npos) break;
      v.push_back(std::stol(n));
    }
    if (v.size() == 4) out.push_back(Box{v[0], v[1], v[2], v[3]});
  }
  return out;
}

int brightness(const Picture& p, long x, long y) {
  const uint8_t* px = p.at(static_cast<int>(x), static_cast<int>(y));
  return (px[0] + px[1] + px[2]) / 3;
}

// The darkest pixel inside a rectangle shrunk by `inset`.
int darkest(const Picture& p, const Box& r, int inset) {
  int least = 255;
  for (long y = r.top + inset; y < r.bottom - inset; y++)
    for (long x = r.left + inset; x < r.right - inset; x++) least = std::min(least, brightness(p, x, y));
  return least;
}

// What the forms run must show: callbacks, focus, the popups, the
// working dialog, and its two pictures.
void check_forms(const std::string& log, const std::vector<Picture>& pictures) {
  using Lines = std::vector<std::string>;
  // Clicks on buttons, a toggle and a radio button; the disabled one does nothing.
  EXPECT_EQ(after_step(log, "press"), Lines{"panel/press 1"}) << log;
  EXPECT_EQ(after_step(log, "toggle"), Lines{"panel/toggle 1 state 1"});
  EXPECT_EQ(after_step(log, "two"), Lines{"panel/two 1 state 1"});
  EXPECT_EQ(after_step(log, "off"), Lines{});
  // TAB moves the focus on to the next control.
  EXPECT_EQ(after_step(log, "tabbed"), Lines{"# focus \"Toggle\""});
  // The scroll arrow steps by one; dragging the thumb past the end stops at
  // the top of the range.
  Lines arrow = lines_of(joined(after_step(log, "arrow")), false);
  EXPECT_EQ(arrow, Lines{"panel/bar 1 value 1"}) << log;
  Lines drag = after_step(log, "drag");
  ASSERT_FALSE(drag.empty());
  EXPECT_EQ(drag.back(), "panel/bar 1 value 99");
  // The frame's close box only asks Main; the program goes on.
  EXPECT_EQ(after_step(log, "system close"), Lines{"app/app 1"});
  // A blocking popup: the frame is disabled, a click on the Client below
  // does nothing, Enter presses OK.
  EXPECT_NE(log.find("# frame enabled no"), std::string::npos);
  EXPECT_EQ(after_step(log, "click frame"), Lines{});
  EXPECT_EQ(after_step(log, "enter"), Lines{"ask/ok 1"});
  EXPECT_EQ(after_step(log, "go"), Lines{"note/go 1"});
  // The working dialog notices the Cancel click made on its third turn.
  EXPECT_NE(log.find("# working stopped after 3"), std::string::npos) << log;
  EXPECT_EQ(lines_of(log, false).back(), "end");

  ASSERT_EQ(pictures.size(), 2u);
  const Picture& client = pictures[0];
  const Picture& ask = pictures[1];
  ASSERT_GT(client.width, 0);
  ASSERT_GT(ask.width, 0);
  // The gauge at 30 %: black over about 30 % of its inside.
  std::vector<Box> gauge = rects_of(probe(log, "# gauge"));
  ASSERT_EQ(gauge.size(), 1u) << log;
  long mid = (gauge[0].top + gauge[0].bottom) / 2;
  int black = 0, inside = 0;
  for (long x = gauge[0].left + 1; x < gauge[0].right - 1; x++, inside++)
    if (brightness(client, x, mid) < 60) black++;
  EXPECT_NEAR(static_cast<double>(black) / inside, 0.30, 0.04);
  // The enabled button's text is black, the disabled one's grey.
  std::vector<Box> press = rects_of(probe(log, "# press"));
  std::vector<Box> off = rects_of(probe(log, "# off"));
  ASSERT_EQ(press.size(), 1u);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_LT(darkest(client, press[0], 4), 60);
  int grey = darkest(client, off[0], 4);
  EXPECT_GE(grey, 100);
  EXPECT_LT(grey, 200);
  // The frame's message list shows its lines.
  std::vector<Box> messages = rects_of(probe(log, "# messages"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_LT(darkest(client, messages[0], 2), 60);
  // The popup centred over the frame, its OK and Cancel in a row inside it,
  // each showing its text.
  std::vector<Box> places = rects_of(probe(log, "# ask "));
  std::vector<Box> buttons = rects_of(probe(log, "# ask buttons"));
  ASSERT_EQ(places.size(), 2u) << log;
  ASSERT_EQ(buttons.size(), 2u) << log;
  const Box& popup = places[0];
  const Box& frame = places[1];
  EXPECT_LE(std::abs((popup.left + popup.right) - (frame.left + frame.right)), 2);
  EXPECT_LE(std::abs((popup.top + popup.bottom) - (frame.top + frame.bottom)), 2);
  EXPECT_LT(buttons[0].right, buttons[1].left);
  for (const Box& b : buttons) {
    EXPECT_GE(b.left, popup.left);
    EXPECT_LE(b.right, popup.right);
    EXPECT_GE(b.top, popup.top);
    EXPECT_LE(b.bottom, popup.bottom);
    EXPECT_LT(darkest(ask, b, 4), 60);
  }
}

TEST_F(NtAppTest, ClientAndPopupsThroughTheDriver) {
  std::string log, err;
  std::vector<Picture> pictures;
  start(NT_APP, {"forms"}, &log, &err, &pictures);
  check_forms(log, pictures);
}

TEST_F(NtAppTest, ValuesListsAndDrawingThroughTheCalls) {
  std::string log, err;
  std::vector<Picture> pictures;
  // A message catalogue in the application's system directory.
  auto catalogue = [](const std::string& c) {
    std::string sys = c + "/inst";
    std::filesystem::create_directories(sys + "/src");
    std::ofstream(sys + "/src/app.msg") << "/*MESSAGE_INCLUDE 100 199*/\n/*MESSAGE_START*/\n"
                                        << "#define M_NOTE 101 /*\"Ratio, please\"*/\n"
                                        << "/*MESSAGE_END*/\n";
    ASSERT_EQ(run({ZEL_MSGC, "--index", sys + "/text/mstg.ndx", "--messages",
                   sys + "/text/usascii/messages", sys + "/src/app.msg"},
                  c + "/msgc.err"),
              0)
        << read_all(c + "/msgc.err");
  };
  start(NT_APP, {"values"}, &log, &err, &pictures, catalogue);
  // A catalogue message put into the Prompt's label leaves its value.
  EXPECT_NE(log.find("# message 0 label \"Ratio, please\" value \"2.500000\""), std::string::npos)
      << log << err;
  // Values set and read back: an integer, a float shown without a format
  // as "%lf" does, a choice by position.
  EXPECT_NE(log.find("# count 42\n"), std::string::npos) << log;
  EXPECT_NE(log.find("# ratio 2.500000 shown \"2.500000\""), std::string::npos);
  EXPECT_NE(log.find("# choice 1 green"), std::string::npos);
  // "12a" typed into the integer panel is no integer.
  EXPECT_NE(log.find("# typed \"12a\" answers -1"), std::string::npos);
  // Entries from a file come as name and label pairs; a click selects.
  EXPECT_NE(log.find("# list 2\n"), std::string::npos);
  EXPECT_NE(log.find("vals/pick 3"), std::string::npos) << log;
  EXPECT_NE(log.find("# selections 1 1\n"), std::string::npos);
  // Lines typed into the text area, and the lines marked changed.
  EXPECT_NE(log.find("# notes \"one|two\" changed 0-1"), std::string::npos);
  // The graphics area's expose drew its pixmap.
  EXPECT_NE(log.find("# drew "), std::string::npos);
  EXPECT_NE(log.find("# choice shows \"green\""), std::string::npos);

  ASSERT_EQ(pictures.size(), 1u);
  const Picture& p = pictures[0];
  ASSERT_GT(p.width, 0);
  std::string list_line = probe(log, "# list rect");
  std::vector<Box> list = rects_of(list_line);
  ASSERT_EQ(list.size(), 1u) << log;
  int item = std::stoi(list_line.substr(list_line.rfind(' ') + 1));
  // The selected second entry highlighted, the first not.
  const uint8_t* first = p.at(static_cast<int>(list[0].left) + 3, static_cast<int>(list[0].top) + item / 2 + 1);
  const uint8_t* second = p.at(static_cast<int>(list[0].left) + 3, static_cast<int>(list[0].top) + item + item / 2 + 1);
  EXPECT_GT(first[0] + first[1] + first[2], 600);
  EXPECT_LT(second[0] + second[1], 100);
  EXPECT_GT(second[2], 100) << "the highlight colour";
  // The text area's lines and the option button's choice are drawn.
  std::vector<Box> notes = rects_of(probe(log, "# notes rect"));
  std::vector<Box> choice = rects_of(probe(log, "# choice rect"));
  ASSERT_EQ(notes.size(), 1u);
  ASSERT_EQ(choice.size(), 1u);
  EXPECT_LT(darkest(p, Box{notes[0].left + 2, notes[0].top + 2, notes[0].left + 40,
                           notes[0].top + 30}, 0), 60);
  EXPECT_LT(darkest(p, Box{choice[0].left + 2, choice[0].top + 2, choice[0].left + 40,
                           choice[0].bottom - 2}, 0), 60);
  // The pixmap's black block at (10, 10, 50, 30) of the graphics window.
  std::vector<Box> draw = rects_of(probe(log, "# draw rect"));
  ASSERT_EQ(draw.size(), 1u);
  EXPECT_LT(brightness(p, draw[0].left + 20, draw[0].top + 15), 40);
  EXPECT_GT(brightness(p, draw[0].left + 100, draw[0].top + 100), 60);
}

// A program started with its own environment; its pid, or -1.
pid_t spawn_with(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 int keep_fd, const std::string& err_path) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!err_path.empty())
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  (void)keep_fd;
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The environment of a desktop program: this one's without the test
// switches, with DISPLAY and a native PATH.
std::vector<std::string> desktop_env(const std::string& display) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; e++) {
    std::string v = *e;
    if (v.rfind("ZEL_UI_TEST=", 0) == 0 || v.rfind("DISPLAY=", 0) == 0 || v.rfind("PATH=", 0) == 0)
      continue;
    out.push_back(v);
  }
  out.push_back("DISPLAY=" + display);
  out.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  out.push_back("UIF_DEBUG_LEVEL=2");
  return out;
}

int wait_exit(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; i++) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// The same run on a real X server (Xvfb) with the X11 view and the real
// clock: a click given to the X server reaches the framework, and the run
// shows what it shows headless. Skipped when Xvfb is missing.
TEST_F(NtAppTest, FormsOnAnXServer) {
  if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<std::string> env = desktop_env("");
  pid_t xvfb = -1;
  {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&xvfb, argv[0], &actions, nullptr, argv.data(), environ) != 0) xvfb = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  close(fds[1]);
  if (xvfb < 0) {
    close(fds[0]);
    GTEST_SKIP() << "Xvfb cannot start";
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, 15000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    GTEST_SKIP() << "Xvfb named no display";
  }
  TempPlatformRoot root;
  std::string dir = root.drive_c();
  std::vector<std::string> app_env = desktop_env(":" + number);
  app_env.push_back("NT_APP_X_CLICK=1");
  app_env.push_back("ZEL_PLATFORM_ROOT=" + root.root());
  pid_t app = spawn_with({NT_APP, dir + "/app.log", "forms"}, app_env, -1, dir + "/app.err");
  ASSERT_GT(app, 0);
  // The click where the application says Press is on the screen.
  std::string where;
  for (int i = 0; i < 300 && where.empty(); i++) {
    std::string log = read_all(dir + "/app.log");
    size_t at = log.find("# click Press at ");
    if (at != std::string::npos && log.find('\n', at) != std::string::npos)
      where = log.substr(at + 17, log.find('\n', at) - at - 17);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(where.empty()) << read_all(dir + "/app.err");
  std::string x = where.substr(0, where.find(','));
  std::string y = where.substr(where.find(',') + 1);
  pid_t tool = spawn_with({"/usr/bin/xdotool", "mousemove", x, y, "click", "1"},
                          desktop_env(":" + number), -1, "");
  EXPECT_EQ(wait_exit(tool, 15), 0);
  EXPECT_EQ(wait_exit(app, 60), 0) << read_all(dir + "/app.err");
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  std::string log = read_all(dir + "/app.log");
  EXPECT_EQ(after_step(log, "x click"),
            (std::vector<std::string>{"# click Press at " + where, "panel/press 1"}))
      << log;
  std::vector<Picture> pictures;
  for (const char* name : {"client.png", "ask.png"}) {
    pictures.emplace_back();
    EXPECT_TRUE(read_png(dir + "/" + name, &pictures.back())) << name;
  }
  check_forms(log, pictures);
}

}  // namespace
