// The documentation and library first dialogs on the real Win32 back end:
// the forms open from their resource files as the first dialog, and the
// clicks a person makes become the action and its sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/config/zswizard.h"
#include "setup/tests/cd_support.h"
#include "setup/tests/nt_steps.h"
#include "setup/zsfirst.h"
#include "setup/zsmsgbox.h"
#include "setup/zswizhooks.h"

namespace {

using namespace nt_steps;

int s_path_runs = 0;
int count_path() { return ++s_path_runs; }

class DocsLibNt : public CdTest {
 protected:
  void start_windows() {
    start_framework(catalogue_dir());
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_join_wizard();
    zs_wizard_hooks()->ask_path = count_path;
    s_path_runs = 0;
  }
  void TearDown() override {
    zs_box_test_record(nullptr);
    zs_box_test_answer(-1);
    *zs_wizard_hooks() = ZsWizardHooks{};
    stop_framework();
    CdTest::TearDown();
  }
  // Runs the first dialog with the steps; the error text of the run.
  std::string run() {
    int answer = -1;
    const std::string err = play_ui_init(&answer);
    EXPECT_EQ(answer, 1) << err;
    EXPECT_TRUE(all_steps_ran()) << err;
    return err;
  }
  std::vector<std::string> sections() {
    std::vector<std::string> out;
    SetupState* s = zs_get_state();
    if (s->actions == nullptr || XAR_COUNT(&s->actions) == 0) return out;
    for (int32_t i = 0; s->actions[0].sections != nullptr && i < XAR_COUNT(&s->actions[0].sections); i++)
      out.emplace_back(s->actions[0].sections[i]);
    return out;
  }
};

// "Select all" and OK on the library dialog, the Japanese menus taken.
TEST_F(DocsLibNt, LibraryVariantsFromTheTable) {
  CdGenDesc d;
  d.product = "objlib";
  d.lib_indexes = {1};
  d.sections = {{"mandatory", {cd_file(1, "lib/catalog.txt", "catalog.txt", 0644, "bolt\n")}}};
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  start_windows();
  std::vector<ZsShownBox> boxes;
  zs_box_test_record(&boxes);
  zs_box_test_answer(1);
  set_steps({
      [] { return click("Select all"); },
      [] { return click("OK"); },
  });
  run();
  EXPECT_STREQ(zs_get_homedialog(), "libmain");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, msg(458));
  SetupState* s = zs_get_state();
  ASSERT_NE(s->actions, nullptr);
  EXPECT_EQ(s->actions[0].type, 17);
  EXPECT_EQ(sections(), (std::vector<std::string>{"mandatory", "ansi", "iso-ansi", "iso", "JIS-japanese menus"}));
  EXPECT_EQ(s_path_runs, 1);
}

// OK on the help's first dialog adds its action and starts the path loop.
TEST_F(DocsLibNt, HelpFirstDialog) {
  CdGenDesc d;
  d.product = "kvxhelp";
  d.sections = {{"Help", {cd_file(1, "help/index.htm", "help/index.htm", 0644, "<html></html>\n")}}};
  make_cd(d);
  ASSERT_EQ(open_cd(), 1);
  start_windows();
  set_steps({[] { return click("OK"); }});
  run();
  EXPECT_STREQ(zs_get_homedialog(), "phmain");
  SetupState* s = zs_get_state();
  ASSERT_NE(s->actions, nullptr);
  ASSERT_EQ(XAR_COUNT(&s->actions), 1);
  EXPECT_EQ(s->actions[0].type, 62);
  EXPECT_EQ(s_path_runs, 1);
}

}  // namespace
