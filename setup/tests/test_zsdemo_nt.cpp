// The demo selection, the summary and the result on the real Win32 back
// end: the demos CD opens with the selection as the first dialog, and
// "Select all" then OK make one action with every section, as the Win32
// table reports its selected rows; the summary's OK performs and the
// result's OK goes back home.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/config/zswizard.h"
#include "setup/tests/cd_support.h"
#include "setup/tests/nt_steps.h"
#include "setup/zssummary.h"
#include "setup/config/zsperform.h"
#include "setup/zsfirst.h"
#include "setup/zsmsgbox.h"
#include "setup/zsqueue.h"
#include "setup/zshooks.h"
#include "setup/zswizhooks.h"

namespace {

using namespace nt_steps;

int s_path_runs = 0;
bool s_status_shown = false;
int count_path() { return ++s_path_runs; }

class ZsDemoNt : public CdTest {
 protected:
  void start_windows() {
    start_framework(catalogue_dir());
    s_path_runs = 0;
  }
  void TearDown() override {
    *zs_wizard_hooks() = ZsWizardHooks{};
    stop_framework();
    CdTest::TearDown();
  }
};

TEST_F(ZsDemoNt, SelectAllThenOkTakesEverySection) {
  make_cd(demo_cd());
  ASSERT_EQ(open_cd(), 1);
  start_windows();
  zs_wizard_hooks()->ask_path = count_path;
  set_steps({
      [] { return click("Select all"); },
      [] { return click("OK"); },
  });
  int answer = -1;
  const std::string err = play_ui_init(&answer);
  EXPECT_EQ(answer, 1) << err;
  if (getenv("ZS_DUMP") != nullptr) fprintf(stderr, "%s\n%s\n", err.c_str(), win_driver_dump(nullptr).c_str());
  EXPECT_TRUE(all_steps_ran()) << err;
  EXPECT_STREQ(zs_get_homedialog(), "demomain");
  EXPECT_EQ(panel_text("demomain", "formname"), msg(201, "Zel/DEMO"));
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

// The summary as the first window, its OK performs a configuration, the
// result shows its status, and its OK goes back to the summary (home).
TEST_F(ZsDemoNt, SummaryPerformsAndTheResultGoesHome) {
  make_cd(demo_cd());
  ASSERT_EQ(open_cd(), 1);
  start_windows();
  zs_join_wizard();
  std::filesystem::create_directories(lp_dir());
  zs_add_action(17, 0);
  zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, "C:\\lp");
  set_steps({
      [] { return window_titled("Summary") && click("OK"); },
      [] {
        if (!window_titled("Result")) return false;
        s_status_shown = panel_text("result", "title") == zs_get_shown_result()->title;
        return click("OK");
      },
  });
  const std::string err = play_from("actsum", [] { zs_show_actsum(); });
  EXPECT_TRUE(all_steps_ran()) << err;
  EXPECT_EQ(zs_get_perform_result(), 1);
  EXPECT_EQ(zs_get_shown_result()->title.empty(), false);
  EXPECT_TRUE(s_status_shown) << "the status text in the result's field";
  // Home again: the state is emptied and the summary is the current dialog.
  EXPECT_EQ(zs_get_state()->actions == nullptr || XAR_COUNT(&zs_get_state()->actions) == 0, true);
  EXPECT_STREQ(zs_get_curdialog(), "actsum");
}

// The command-file directory typed into the Win32 field is checked and
// stored by OK, and the queue goes on (here to the work, as a lone client
// set-up has no summary).
TEST_F(ZsDemoNt, CommandFileDirectoryFromTheField) {
  make_cd(demo_cd());
  ASSERT_EQ(open_cd(), 1);
  zs_set_prodname("zelvantel");
  zs_set_prodtitle("Zel/VANTEL");
  start_windows();
  zs_join_wizard();
  zs_wizard_hooks()->perform = count_path;
  std::filesystem::create_directories(c("lp/bin"));
  std::filesystem::create_directories(c("cmds"));
  zs_add_action(11, 0);
  SetupAction* a = &zs_get_state()->actions[0];
  zs_copy_text(a->loadpoint, ZS_PATH_SIZE, "C:\\lp");
  int seven = 7;
  xar_alloc_or_append(&a->dialogs, 1, sizeof seven, 4, &seven);
  zs_set_dialog_pos(0, -1);
  std::vector<ZsShownBox> boxes;
  zs_box_test_record(&boxes);
  set_steps({
      [] {
        if (!window_titled("Command Files")) return false;
        uifComponent* f = _uif_find_component("cliset", "path", UIF_SPACE_LIVE);
        SetWindowTextA(static_cast<HWND>(static_cast<NtWidget*>(f->widget->handle)->control), "C:\\cmds");
        return click("OK");
      },
  });
  const std::string err = play_from("cliset", [] { process_dialogs(); });
  EXPECT_TRUE(all_steps_ran()) << err;
  zs_box_test_record(nullptr);
  for (const ZsShownBox& b : boxes) ADD_FAILURE() << "box " << b.title << ": " << b.text;
  EXPECT_STREQ(zs_get_state()->actions[0].cmddir, "C:\\cmds");
  EXPECT_EQ(s_path_runs, 1) << "the queue went on to the work";
}

}  // namespace
