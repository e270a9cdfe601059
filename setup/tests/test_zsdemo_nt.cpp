// The demo selection on the real Win32 back end: the demos CD opens with
// it as the first dialog, and "Select all" then OK make one action with
// every section, as the Win32 table reports its selected rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/base.h"
#include "platform/uidriver.h"
#include "platform/winuser.h"
#include "setup/tests/cd_support.h"
#include "setup/zsfirst.h"
#include "setup/zshooks.h"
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
int count_path() { return ++s_path_runs; }

// One step a turn, once its window is there; the loop ends after the last
// step or when a step waits too long.
void run_step(void*) {
  if (++s_idle_turns > 500 || s_next >= s_steps.size()) {
    PostQuitMessage(0);
    return;
  }
  if (s_steps[s_next]()) s_next++;
}

bool click(const char* text) {
  HWND b = win_driver_find(nullptr, "Button", text);
  if (b == nullptr || !IsWindowVisible(b)) return false;
  win_driver_click(b, 3, 3);
  return true;
}

class ZsDemoNt : public CdTest {};

TEST_F(ZsDemoNt, SelectAllThenOkTakesEverySection) {
  make_cd(demo_cd());
  ASSERT_EQ(open_cd(), 1);
  SetEnvironmentVariableA("ZELSETUP_DIRECTORY", catalogue_dir().c_str());
  win_clock_set_virtual(1, 1000);
  win_ui_reset();
  NtStoreInstance(nullptr, nullptr, SW_SHOWNORMAL);
  _uif_set_backend(NtBackend());
  NtInstallFrameworkLinks();
  ASSERT_EQ(uif_widgets_register(), 1);
  zs_first_test_reset();
  zs_wizard_hooks()->ask_path = count_path;
  s_steps = {
      [] { return click("Select all"); },
      [] { return click("OK"); },
  };
  win_ui_set_idle_hook(run_step, nullptr);
  char name[] = "zel";
  char* argv[] = {name, nullptr};
  int answer = -1;
  const std::string err = uif_stderr_of([&] { answer = ui_init(1, argv); });
  win_ui_set_idle_hook(nullptr, nullptr);
  *zs_wizard_hooks() = ZsWizardHooks{};
  EXPECT_EQ(answer, 1) << err;
  if (getenv("ZS_DUMP") != nullptr) fprintf(stderr, "%s\n%s\n", err.c_str(), win_driver_dump(nullptr).c_str());
  EXPECT_EQ(s_next, s_steps.size()) << err;
  EXPECT_STREQ(zs_get_homedialog(), "demomain");
  SetupState* s = zs_get_state();
  ASSERT_NE(s->actions, nullptr);
  ASSERT_EQ(XAR_COUNT(&s->actions), 1);
  EXPECT_EQ(s->actions[0].type, 14);
  std::vector<std::string> sections;
  for (int32_t i = 0; i < XAR_COUNT(&s->actions[0].sections); i++) {
    sections.emplace_back(s->actions[0].sections[i]);
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"Empty Demo", "Small Demo", "Large Demo"}));
  EXPECT_EQ(s_path_runs, 1);
}

}  // namespace
