// The demo selection, the summary and the result on the real Win32 back
// end: the demos CD opens with the selection as the first dialog, and
// "Select all" then OK make one action with every section, as the Win32
// table reports its selected rows; the summary's OK performs and the
// result's OK goes back home.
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
#include "setup/zssummary.h"
#include "setup/config/zsperform.h"
#include "setup/zsfirst.h"
#include "setup/zsmsgbox.h"
#include "setup/zsqueue.h"
#include "setup/zshooks.h"
#include "setup/zswizhooks.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntbackend.h"
#include "uif/nt/ntlinks.h"
#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/uifsrc/uifstart.h"
#include "uif/widgets/uifwidgets.h"

namespace {

std::vector<std::function<bool()>> s_steps;  // each answers whether it could run yet
size_t s_next = 0;
int s_idle_turns = 0;
int s_path_runs = 0;
bool s_status_shown = false;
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

class ZsDemoNt : public CdTest {
 protected:
  // The framework on the Win32 back end, as the program starts it.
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
    s_next = 0;
    s_idle_turns = 0;
    s_path_runs = 0;
  }
  void TearDown() override {
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_first_test_reset();
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", nullptr);
    CdTest::TearDown();
  }
};

void no_app_work() {}

// The text a field shows in its Win32 edit control.
std::string panel_text(const char* device, const char* name) {
  uifComponent* c = _uif_find_component(device, name, UIF_SPACE_LIVE);
  if (c == nullptr || c->widget == nullptr || c->widget->handle == nullptr) return "?";
  auto* w = static_cast<NtWidget*>(c->widget->handle);
  char text[512] = "";
  GetWindowTextA(static_cast<HWND>(w->control), text, sizeof text);
  return text;
}

bool window_titled(const char* title) {
  HWND w = win_driver_find(nullptr, nullptr, title);
  return w != nullptr && IsWindowVisible(w);
}

TEST_F(ZsDemoNt, SelectAllThenOkTakesEverySection) {
  make_cd(demo_cd());
  ASSERT_EQ(open_cd(), 1);
  start_windows();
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
  EXPECT_EQ(answer, 1) << err;
  if (getenv("ZS_DUMP") != nullptr) fprintf(stderr, "%s\n%s\n", err.c_str(), win_driver_dump(nullptr).c_str());
  EXPECT_EQ(s_next, s_steps.size()) << err;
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
  s_steps = {
      [] { return window_titled("Summary") && click("OK"); },
      [] {
        if (!window_titled("Result")) return false;
        s_status_shown = panel_text("result", "title") == zs_get_shown_result()->title;
        return click("OK");
      },
  };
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
    zs_show_actsum();
    zs_start_event_loop("actsum");
    testing::internal::GetCapturedStdout();
  });
  win_ui_set_idle_hook(nullptr, nullptr);
  EXPECT_EQ(s_next, s_steps.size()) << err;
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
  s_steps = {
      [] {
        if (!window_titled("Command Files")) return false;
        uifComponent* f = _uif_find_component("cliset", "path", UIF_SPACE_LIVE);
        SetWindowTextA(static_cast<HWND>(static_cast<NtWidget*>(f->widget->handle)->control), "C:\\cmds");
        return click("OK");
      },
  };
  win_ui_set_idle_hook(run_step, nullptr);
  char name[] = "zel";
  char* argv[] = {name, nullptr};
  const std::string err = uif_stderr_of([&] {
    testing::internal::CaptureStdout();
    int count = 1;
    CreateDirectoryA("C:\\", nullptr);
    uifAttribute options[] = {{UIF_OPT_NO_TRAIL, 0, 0},
                              {UIF_OPT_APP_FUNCTION, reinterpret_cast<intptr_t>(&no_app_work), 0}};
    EXPECT_EQ(uif_init_application(&count, argv, "zelsetup", "Zel/SETUP", 2, options, 2), 0);
    process_dialogs();
    zs_start_event_loop("cliset");
    testing::internal::GetCapturedStdout();
  });
  win_ui_set_idle_hook(nullptr, nullptr);
  EXPECT_EQ(s_next, s_steps.size()) << err;
  zs_box_test_record(nullptr);
  for (const ZsShownBox& b : boxes) ADD_FAILURE() << "box " << b.title << ": " << b.text;
  EXPECT_STREQ(zs_get_state()->actions[0].cmddir, "C:\\cmds");
  EXPECT_EQ(s_path_runs, 1) << "the queue went on to the work";
}

}  // namespace
