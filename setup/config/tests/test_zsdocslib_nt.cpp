// The documentation and library first dialogs on the real Win32 back end:
// the forms open from their resource files as the first dialog, and the
// clicks a person makes become the action and its sections.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/base.h"
#include "platform/uidriver.h"
#include "platform/winuser.h"
#include "setup/config/zswizard.h"
#include "setup/tests/cd_support.h"
#include "setup/zsfirst.h"
#include "setup/zsmsgbox.h"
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

class DocsLibNt : public CdTest {
 protected:
  void start_windows() {
    SetEnvironmentVariableA("ZELSETUP_DIRECTORY", catalogue_dir().c_str());
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", "1");
    win_clock_set_virtual(1, 1000);
    win_ui_reset();
    NtStoreInstance(nullptr, nullptr, SW_SHOWNORMAL);
    _uif_set_backend(NtBackend());
    NtInstallFrameworkLinks();
    ASSERT_EQ(uif_widgets_register(), 1);
    zs_first_test_reset();
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_join_wizard();
    zs_wizard_hooks()->ask_path = count_path;
    s_next = 0;
    s_idle_turns = 0;
    s_path_runs = 0;
  }
  void TearDown() override {
    zs_box_test_record(nullptr);
    zs_box_test_answer(-1);
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_first_test_reset();
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", nullptr);
    CdTest::TearDown();
  }
  // Runs the first dialog with the steps; the error text of the run.
  std::string run() {
    win_ui_set_idle_hook(run_step, nullptr);
    char name[] = "zel";
    char* argv[] = {name, nullptr};
    int answer = -1;
    const std::string err = uif_stderr_of([&] { answer = ui_init(1, argv); });
    win_ui_set_idle_hook(nullptr, nullptr);
    EXPECT_EQ(answer, 1) << err;
    EXPECT_EQ(s_next, s_steps.size()) << err;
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
  s_steps = {
      [] { return click("Select all"); },
      [] { return click("OK"); },
  };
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
  s_steps = {[] { return click("OK"); }};
  run();
  EXPECT_STREQ(zs_get_homedialog(), "phmain");
  SetupState* s = zs_get_state();
  ASSERT_NE(s->actions, nullptr);
  ASSERT_EQ(XAR_COUNT(&s->actions), 1);
  EXPECT_EQ(s->actions[0].type, 62);
  EXPECT_EQ(s_path_runs, 1);
}

}  // namespace
