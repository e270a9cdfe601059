// The first dialogs on the real Win32 back end: the framework started as
// the program starts it, and a standard installation clicked through the
// install-kind and install-type dialogs from the loop's idle turns.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/base.h"
#include "platform/uidriver.h"
#include "platform/winuser.h"
#include "setup/tests/setup_support.h"
#include "setup/zsfirst.h"
#include "setup/zshooks.h"
#include "setup/zstables.h"
#include "setup/zswizhooks.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntbackend.h"
#include "uif/nt/ntlinks.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/widgets/uifwidgets.h"

namespace {

std::vector<std::function<bool()>> s_steps;  // each answers whether it could run yet
size_t s_next = 0;
int s_idle_turns = 0;
int s_path_runs = 0;
SetupAction s_chosen = {};
int s_demos = 0;
int count_path() { return ++s_path_runs; }

// One step a turn, once its window is there; the loop ends after the last
// step or when a step waits too long.
void run_step(void*) {
  if (++s_idle_turns > 500 || s_next >= s_steps.size()) {
    PostQuitMessage(0);
    return;
  }
  if (s_steps[s_next]()) {
    s_next++;
  } else if (getenv("ZS_DUMP") != nullptr) {
    fprintf(stderr, "step %zu waits:\n%s\n", s_next, win_driver_dump(nullptr).c_str());
  }
}

HWND button(const char* text) { return win_driver_find(nullptr, "Button", text); }

bool click(const char* text) {
  HWND b = button(text);
  if (b == nullptr || !IsWindowVisible(b)) return false;
  win_driver_click(b, 3, 3);
  return true;
}

class ZsFirstNt : public SetupTest {};

TEST_F(ZsFirstNt, StandardInstallThroughTheFirstDialogs) {
  SetEnvironmentVariableA("ZELSETUP_DIRECTORY", catalogue_dir().c_str());
  SetEnvironmentVariableA("ZELSETUP_USERPRIV", "1");
  win_clock_set_virtual(1, 1000);
  win_ui_reset();
  NtStoreInstance(nullptr, nullptr, SW_SHOWNORMAL);
  _uif_set_backend(NtBackend());
  NtInstallFrameworkLinks();
  ASSERT_EQ(uif_widgets_register(), 1);
  char title[256];
  ASSERT_TRUE(zs_prodname_to_title("zelvantel", title));
  zs_set_prodname("zelvantel");
  zs_set_prodtitle(title);
  zs_wizard_hooks()->ask_path = count_path;
  s_steps = {
      [] { return click("OK"); },  // basemain: the standard installation
      [] { return click("Update of an installed release"); },
      [] { return click("Yes"); },
      [] { return click("OK"); },
      [] {
        // What the install-type dialog chose, before its Cancel goes home.
        SetupState* s = zs_get_state();
        s_chosen =
            s->actions != nullptr && XAR_COUNT(&s->actions) == 1 ? s->actions[0] : SetupAction{};
        s_demos = s->demos;
        return click("Cancel");
      },
  };
  win_ui_set_idle_hook(run_step, nullptr);
  char name[] = "zel";
  char* argv[] = {name, nullptr};
  int answer = -1;
  const std::string err = uif_stderr_of([&] { answer = ui_init(1, argv); });
  win_ui_set_idle_hook(nullptr, nullptr);
  EXPECT_EQ(answer, 1) << err;
  EXPECT_EQ(s_next, s_steps.size()) << err;
  EXPECT_STREQ(zs_get_homedialog(), "basemain");
  EXPECT_EQ(s_chosen.type, 0);
  EXPECT_EQ(s_chosen.update, 1);
  EXPECT_EQ(s_demos, 1);
  EXPECT_EQ(s_path_runs, 1);
  // Cancel went home: no action left, the first dialog current again.
  EXPECT_STREQ(zs_get_curdialog(), "basemain");
  SetupState* s = zs_get_state();
  EXPECT_EQ(s->actions != nullptr ? XAR_COUNT(&s->actions) : 0, 0);
}

}  // namespace
