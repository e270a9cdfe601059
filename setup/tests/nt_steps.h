// The setup's dialogs on the real Win32 back end: the framework started as
// the program starts it, and a person's steps played one per idle turn of
// the message loop, each waiting until its window is there.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base.h"
#include "platform/files.h"
#include "platform/uidriver.h"
#include "platform/winuser.h"
#include "setup/zsfirst.h"
#include "setup/zshooks.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntbackend.h"
#include "uif/nt/ntlinks.h"
#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifstart.h"
#include "uif/widgets/uifwidgets.h"

namespace nt_steps {

// A step answers whether it could run yet; it is tried again next turn.
using Step = std::function<bool()>;

struct Run {
  std::vector<Step> steps;
  size_t next = 0;
  int idle_turns = 0;
};

inline Run& run_state() {
  static Run run;
  return run;
}

inline void set_steps(std::vector<Step> steps) {
  run_state() = Run{};
  run_state().steps = std::move(steps);
}

inline bool all_steps_ran() { return run_state().next == run_state().steps.size(); }

// One step a turn; the loop ends after the last step or when a step waits
// too long. ZS_DUMP=1 shows the window tree each turn a step waits.
inline void run_step(void*) {
  Run& r = run_state();
  if (++r.idle_turns > 500 || r.next >= r.steps.size()) {
    PostQuitMessage(0);
    return;
  }
  if (r.steps[r.next]()) {
    r.next++;
  } else if (getenv("ZS_DUMP") != nullptr) {
    fprintf(stderr, "step %zu waits:\n%s\n", r.next, win_driver_dump(nullptr).c_str());
  }
}

inline bool click(const char* text) {
  HWND b = win_driver_find(nullptr, "Button", text);
  if (b == nullptr || !IsWindowVisible(b)) return false;
  win_driver_click(b, 3, 3);
  return true;
}

inline bool window_titled(const char* title) {
  HWND w = win_driver_find(nullptr, nullptr, title);
  return w != nullptr && IsWindowVisible(w);
}

// The text a field shows in its Win32 edit control.
inline std::string panel_text(const char* device, const char* name) {
  uifComponent* c = _uif_find_component(device, name, UIF_SPACE_LIVE);
  if (c == nullptr || c->widget == nullptr || c->widget->handle == nullptr) return "?";
  auto* w = static_cast<NtWidget*>(c->widget->handle);
  char text[512] = "";
  GetWindowTextA(static_cast<HWND>(w->control), text, sizeof text);
  return text;
}

// The framework on the Win32 back end, as the program starts it, with the
// setup's messages from `catalogue` and the user's privileges granted.
inline void start_framework(const std::string& catalogue) {
  SetEnvironmentVariableA("ZELSETUP_DIRECTORY", catalogue.c_str());
  SetEnvironmentVariableA("ZELSETUP_USERPRIV", "1");
  win_clock_set_virtual(1, 1000);
  win_ui_reset();
  NtStoreInstance(nullptr, nullptr, SW_SHOWNORMAL);
  _uif_set_backend(NtBackend());
  NtInstallFrameworkLinks();
  EXPECT_EQ(uif_widgets_register(), 1);
  zs_first_test_reset();
  set_steps({});
}

inline void stop_framework() {
  zs_first_test_reset();
  SetEnvironmentVariableA("ZELSETUP_USERPRIV", nullptr);
}

// The program's start (ui_init) with the steps as idle work: its answer in
// *answer, and what it wrote to standard error.
inline std::string play_ui_init(int* answer) {
  win_ui_set_idle_hook(run_step, nullptr);
  char name[] = "zel";
  char* argv[] = {name, nullptr};
  const std::string err = uif_stderr_of([&] { *answer = ui_init(1, argv); });
  win_ui_set_idle_hook(nullptr, nullptr);
  return err;
}

inline void no_app_work() {}

// The application started, then `show` opening a later dialog and the
// event loop from `home`, with the steps as idle work; standard error.
inline std::string play_from(const char* home, const std::function<void()>& show) {
  win_ui_set_idle_hook(run_step, nullptr);
  char name[] = "zel";
  char* argv[] = {name, nullptr};
  const std::string err = uif_stderr_of([&] {
    testing::internal::CaptureStdout();
    int count = 1;
    CreateDirectoryA("C:\\", nullptr);
    // The main frame, inside which the dialogs open, shows only while an
    // application function is set, as the program sets one.
    uifAttribute options[] = {{UIF_OPT_NO_TRAIL, 0, 0},
                              {UIF_OPT_APP_FUNCTION, reinterpret_cast<intptr_t>(&no_app_work), 0}};
    EXPECT_EQ(uif_init_application(&count, argv, "zelsetup", "Zel/SETUP", 2, options, 2), 0);
    show();
    zs_start_event_loop(home);
    testing::internal::GetCapturedStdout();
  });
  win_ui_set_idle_hook(nullptr, nullptr);
  return err;
}

}  // namespace nt_steps
