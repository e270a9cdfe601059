// The first dialogs on the real Win32 back end: the framework started as
// the program starts it, and a standard installation clicked through the
// install-kind and install-type dialogs from the loop's idle turns.
#include <gtest/gtest.h>

#include <string>

#include "foundation/xarray.h"
#include "setup/tests/nt_steps.h"
#include "setup/tests/setup_support.h"
#include "setup/zsfirst.h"
#include "setup/zshooks.h"
#include "setup/zstables.h"
#include "setup/zswizhooks.h"

namespace {

using namespace nt_steps;

int s_path_runs = 0;
SetupAction s_chosen = {};
int s_demos = 0;
int count_path() { return ++s_path_runs; }

class ZsFirstNt : public SetupTest {
 protected:
  void TearDown() override {
    stop_framework();
    SetupTest::TearDown();
  }
};

TEST_F(ZsFirstNt, StandardInstallThroughTheFirstDialogs) {
  start_framework(catalogue_dir());
  char title[256];
  ASSERT_TRUE(zs_prodname_to_title("zelvantel", title));
  zs_set_prodname("zelvantel");
  zs_set_prodtitle(title);
  zs_wizard_hooks()->ask_path = count_path;
  set_steps({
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
  });
  int answer = -1;
  const std::string err = play_ui_init(&answer);
  EXPECT_EQ(answer, 1) << err;
  EXPECT_TRUE(all_steps_ran()) << err;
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
