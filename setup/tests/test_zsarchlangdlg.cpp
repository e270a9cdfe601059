// The architecture and language dialog and its console page on the
// flagship CD: what is offered and preselected, the OK's lists, no
// architecture, the Japanese warning, and the page with piped input.
#include "setup/zsarchlangdlg.h"

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/tests/cd_support.h"
#include "setup/tests/zs_dialog_fixture.h"
#include "setup/zsarchlang.h"
#include "setup/zssummary.h"

namespace {

std::vector<std::string> g_steps;
int step_path() {
  g_steps.push_back("path " + std::to_string(zs_get_path_action()));
  return 1;
}
int step_help() {
  g_steps.push_back("help " + std::to_string(zs_get_path_action()));
  return zs_proc_help_next();
}
int step_summary() {
  g_steps.push_back("summary");
  return 1;
}

std::vector<std::string> names(ZsName* list) {
  std::vector<std::string> out;
  for (int32_t i = 0; list != nullptr && i < XAR_COUNT(&list); i++) out.push_back(list[i]);
  return out;
}

class ArchLangDialog : public ZsDialogTest {
 protected:
  void SetUp() override {
    ZsDialogTest::SetUp();
    ZsWizardHooks* h = zs_wizard_hooks();
    h->ask_path = step_path;
    h->proc_help = step_help;
    h->show_actsum = step_summary;
    g_steps.clear();
    made("archlang");
    zs_test_set_freespace(1, uint64_t{1} << 40);
  }
  void TearDown() override {
    zs_test_set_freespace(0, 0);
    ZsDialogTest::TearDown();
  }
  // The loop over the actions, at the first one's architecture step.
  void start(const std::vector<int>& types, const char* machine = "i486_nt") {
    zs_set_machname(machine);
    for (int t : types) zs_add_action(t, 0);
    zs_first_action_path();
    ASSERT_EQ(zs_show_archlang(), 1);
    _uif_process_create_list();
  }
  SetupAction* action(int i) { return &zs_get_state()->actions[i]; }
};

// The tables show what the CD carries for the action, with the
// preselections selected; a type that asks for no languages leaves that
// table empty and insensitive.
TEST_F(ArchLangDialog, OffersAndPreselections) {
  open_cd(flagship_cd());
  struct Case {
    int type;
    const char* machine;
    std::vector<std::string> archs;
    std::vector<int32_t> selected;
    std::vector<std::string> langs;
    bool langs_active;
  };
  const std::string nt = "i486_nt|" + std::string(zs_get_archtitle("i486_nt"));
  const std::string w95 = "i486_win95|" + std::string(zs_get_archtitle("i486_win95"));
  const Case cases[] = {
      {0, "i486_nt", {w95, nt}, {1}, {"Japanese"}, true},
      {0, "i486_win95", {w95, nt}, {0}, {"Japanese"}, true},
      {13, "hp8k", {"hp700|" + std::string(zs_get_archtitle("hp700"))}, {}, {"Japanese"}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + " " + k.machine);
    zs_init_state();
    open_cd(flagship_cd());
    start({k.type}, k.machine);
    EXPECT_EQ(rows_of("archlang", "arch"), k.archs);
    EXPECT_EQ(selected_rows("archlang", "arch"), k.selected);
    const ActionTypeRow* row = zs_get_actrow(k.type);
    if (row->ask_langs) {
      EXPECT_EQ(rows_of("archlang", "lang"), k.langs);
    } else {
      EXPECT_TRUE(rows_of("archlang", "lang").empty());
    }
    EXPECT_TRUE(selected_rows("archlang", "lang").empty());
    EXPECT_EQ(active("archlang", "lang"), row->ask_langs != 0);
    EXPECT_EQ(active("archlang", "header"), row->ask_langs != 0);
    EXPECT_FALSE(shown("archlang", "pshelp"));
    EXPECT_FALSE(active("archlang", "pshelp"));
  }
}

// OK takes the selected rows; without this machine's architecture the
// setup's own section goes to every action; the loop goes on past the
// action to the help step of the main action and the next action.
TEST_F(ArchLangDialog, OkTakesTheSelectedRows) {
  open_cd(flagship_cd());
  start({0, 55});
  select_rows("archlang", "arch", {0});
  select_rows("archlang", "lang", {});
  g_steps.clear();
  press("archlang", "ok");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(names(action(0)->archs), std::vector<std::string>{"i486_win95"});
  EXPECT_TRUE(names(action(0)->langs).empty());
  for (int i : {0, 1}) {
    const std::vector<std::string> sections = names(action(i)->sections);
    EXPECT_EQ(std::count(sections.begin(), sections.end(), "i486_ntinstall"), 1) << i;
  }
  EXPECT_EQ(g_steps, (std::vector<std::string>{"help 0", "path 1"}));
  // The dialog is raised for the next action and rebuilt: the earlier
  // choice is the preselection when the action comes again.
  ASSERT_EQ(zs_show_archlang(), 1);
}

// Nothing selected (the table answers -1): message 413 and the dialog
// stays; type 62 takes an empty selection with "usascii" first.
TEST_F(ArchLangDialog, NoArchitectureChosen) {
  open_cd(flagship_cd());
  start({0});
  select_rows("archlang", "arch", {});
  g_steps.clear();
  press("archlang", "ok");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, msg(413));
  EXPECT_TRUE(g_steps.empty());
  EXPECT_NE(_uif_db_find(UIF_SPACE_LIVE, "archlang"), nullptr);
  EXPECT_TRUE(names(action(0)->archs).empty());
}

TEST_F(ArchLangDialog, HtmlActionTakesNoArchitecture) {
  open_cd(flagship_cd());
  start({62});
  select_rows("archlang", "arch", {});
  press("archlang", "ok");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(names(action(0)->langs), std::vector<std::string>{"usascii"});
  EXPECT_TRUE(names(action(0)->sections).empty());
}

// Windows 95 with Japanese: the warning 418; No keeps the dialog and the
// choices, Yes goes on.
TEST_F(ArchLangDialog, JapaneseOnWindows95) {
  open_cd(flagship_cd());
  start({0});
  select_rows("archlang", "arch", {0, 1});
  select_rows("archlang", "lang", {0});
  zs_box_test_answer(0);
  g_steps.clear();
  press("archlang", "ok");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 165);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_YESNO_WARNING);
  EXPECT_EQ(boxes_[0].text, msg(418));
  EXPECT_TRUE(g_steps.empty());
  EXPECT_EQ(names(action(0)->archs), (std::vector<std::string>{"i486_win95", "i486_nt"}));
  zs_box_test_answer(1);
  press("archlang", "ok");
  EXPECT_EQ(g_steps, (std::vector<std::string>{"help 0", "summary"}));
}

// The console page: the architectures as a menu with the machine's as the
// default, the language question, and the lists it leaves.
TEST_F(ArchLangDialog, ConsolePage) {
  open_cd(flagship_cd());
  zs_test_set_console(1);
  zs_set_machname("i486_nt");
  zs_add_action(0, 0);
  zs_first_action_path();
  g_steps.clear();
  PipedInput input(c_path("answers.txt"), "1 2\n1\n1\n1\n");
  testing::internal::CaptureStdout();
  zs_show_archlang();
  fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(msg(5350)), std::string::npos) << out;
  EXPECT_NE(out.find(msg(5351)), std::string::npos) << out;
  EXPECT_NE(out.find(msg(5352)), std::string::npos) << out;
  char heading[256];
  snprintf(heading, sizeof heading, "%-15s %-45s", msg(5353).c_str(), msg(5354).c_str());
  EXPECT_NE(out.find(heading), std::string::npos) << out;
  EXPECT_EQ(names(action(0)->archs), (std::vector<std::string>{"i486_win95", "i486_nt"}));
  EXPECT_EQ(names(action(0)->langs), std::vector<std::string>{"Japanese"});
  // The page adds no section of its own; the loop goes on to the help step.
  ASSERT_FALSE(g_steps.empty());
  EXPECT_EQ(g_steps[0], "help 0");
}

}  // namespace
