// End to end under Xvfb: the demo program runs on a real X server; xdotool
// clicks its push button, types into its edit and chooses an item of its
// "&File" menu, the demo's output shows all three, and the X server's screen equals the demo's own PNG pixel for
// pixel. Every wait is bounded and waits on an event (an output line, the
// demo's idle mark); without Xvfb the test is skipped with the reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/toplevel.h"
#include "platform/winctl.h"
#include "ui_support.h"

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

// A child process whose output (when asked) comes through a pipe.
struct Child {
  pid_t pid = 0;
  int out = -1;
  std::string buffered;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  // The next line of output, or false after `ms` milliseconds.
  bool line(std::string* got, int ms = 10000) {
    for (;;) {
      const size_t nl = buffered.find('\n');
      if (nl != std::string::npos) {
        *got = buffered.substr(0, nl);
        buffered.erase(0, nl + 1);
        return true;
      }
      pollfd p = {out, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0) return false;
      char chunk[256];
      const ssize_t n = read(out, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffered.append(chunk, static_cast<size_t>(n));
    }
  }
};

bool spawn(Child* c, std::vector<std::string> args, const std::vector<std::string>& env,
           int keep_fd = -1, bool errors_too = false) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  if (errors_too) posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, keep_fd);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = env;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = args[0];
  if (program.find('/') == std::string::npos) {
    for (const char* dir : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
      if (access((dir + args[0]).c_str(), X_OK) == 0) {
        program = dir + args[0];
        break;
      }
    }
  }
  const int rc = posix_spawn(&c->pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  c->out = pipe_fds[0];
  if (rc != 0) {
    c->pid = 0;
  }
  return rc == 0;
}

// The environment without the test's own clock and view settings.
std::vector<std::string> desktop_env(const std::string& display) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; e++) {
    if (strncmp(*e, "ZEL_UI_TEST=", 12) == 0 || strncmp(*e, "ZEL_UI_VIEW=", 12) == 0 ||
        strncmp(*e, "DISPLAY=", 8) == 0 || strncmp(*e, "PATH=", 5) == 0) {
      continue;
    }
    out.emplace_back(*e);
  }
  out.push_back("DISPLAY=" + display);
  // The platform keeps PATH in its Windows form: the tools get a native one.
  out.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  return out;
}

int run(const std::vector<std::string>& args, const std::string& display) {
  Child c;
  if (!spawn(&c, args, desktop_env(display))) return -1;
  int status = 0;
  waitpid(c.pid, &status, 0);
  c.pid = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint32_t> read_png(const std::string& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return out;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    out.push_back((uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
  }
  return out;
}

class XviewTest : public UiTest {};

TEST_F(XviewTest, DemoUnderXvfbTakesClicksAndTypingAndShowsItsPicture) {
  // Xvfb on a free display, which it names through -displayfd.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Child xvfb;
  const std::vector<std::string> xargs = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                                          "0", "1024x768x24", "-nolisten", "tcp"};
  const bool started = spawn(&xvfb, xargs, desktop_env(""), fds[1]);
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    GTEST_SKIP() << "Xvfb cannot start (is the xvfb package installed?)";
  }
  Child display_pipe;
  display_pipe.out = fds[0];
  std::string number;
  if (!display_pipe.line(&number, 15000) || number.empty()) {
    GTEST_SKIP() << "Xvfb started but named no display";
  }
  const std::string display = ":" + number;

  const std::string picture = root_.root() + "/demo.png";
  Child demo;
  ASSERT_TRUE(spawn(&demo, {ZEL_UI_DEMO, picture}, desktop_env(display), -1, true));
  const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, 0, static_cast<DWORD>(demo.pid));
  ASSERT_NE(process, nullptr);
  ASSERT_EQ(WaitForInputIdle(process, 15000), 0u);
  CloseHandle(process);

  // Where the demo's controls are on the screen: the same frame, with a
  // menu bar, here.
  HWND frame = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400}, "Demo");
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&File");
  ASSERT_TRUE(SetMenu(frame, bar));
  POINT origin = {0, 0};
  ClientToScreen(frame, &origin);
  auto click = [&](int x, int y) {
    return run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
               display);
  };
  std::string got;
  ASSERT_EQ(click(origin.x + 20 + 50, origin.y + 20 + 15), 0);  // the push button
  ASSERT_TRUE(demo.line(&got));
  EXPECT_EQ(got, "command 1");
  ASSERT_EQ(click(origin.x + 20 + 50, origin.y + 70 + 12), 0);  // into the edit
  ASSERT_EQ(run({"xdotool", "type", "abc"}, display), 0);
  for (const char* want : {"text a", "text ab", "text abc"}) {
    ASSERT_TRUE(demo.line(&got));
    EXPECT_EQ(got, want);
  }
  // "&File" on the bar, then its first item, "&Save picture".
  const int row = GetSystemMetrics(SM_CYMENU);
  ASSERT_EQ(click(origin.x + 5, origin.y - row / 2), 0);
  ASSERT_EQ(click(origin.x + 10, origin.y + 1 + row / 2), 0);
  ASSERT_TRUE(demo.line(&got));
  EXPECT_EQ(got, "command 101");
  ASSERT_TRUE(demo.line(&got));
  ASSERT_EQ(got, "saved");

  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = read_png(picture, &width, &height);
  ASSERT_EQ(width, 1024);
  ASSERT_EQ(height, 768);
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);
  XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, 1024, 768, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  int differ = 0;
  for (int y = 0; y < height; y++) {
    for (int px = 0; px < width; px++) {
      const uint32_t shown = static_cast<uint32_t>(XGetPixel(image, px, y)) & 0xFFFFFF;
      differ += shown != pixels[static_cast<size_t>(y) * width + px];
    }
  }
  EXPECT_EQ(differ, 0);
  XDestroyImage(image);
  XCloseDisplay(x);

  // The server goes away: the demo says so and ends.
  kill(xvfb.pid, SIGTERM);
  waitpid(xvfb.pid, nullptr, 0);
  xvfb.pid = 0;
  std::string rest;
  while (demo.line(&got)) rest += got + "\n";
  int status = 0;
  waitpid(demo.pid, &status, 0);
  demo.pid = 0;
  EXPECT_NE(rest.find("the connection to the X display was lost"), std::string::npos) << rest;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(XviewTest, DisplayThatWillNotOpenGivesOneWarningAndRunsHeadless) {
  // No server listens on this display: the demo warns once, runs without a
  // view, and (with no timer and no input) ends as a headless program does.
  Child demo;
  ASSERT_TRUE(spawn(&demo, {ZEL_UI_DEMO, root_.root() + "/none.png"}, desktop_env(":9997"), -1, true));
  std::string all, line;
  while (demo.line(&line)) all += line + "\n";
  int status = 0;
  waitpid(demo.pid, &status, 0);
  demo.pid = 0;
  const std::string warning = "the X display :9997 does not open; running without a view";
  ASSERT_NE(all.find(warning), std::string::npos) << all;
  EXPECT_EQ(all.find(warning), all.rfind(warning)) << all;
  EXPECT_NE(all.find("nothing can arrive"), std::string::npos) << all;
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
