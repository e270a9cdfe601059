// The demo selection and the command-file directory step on the framework
// without windows: the sections' sizes, OK with nothing and with chosen
// rows, the action type by CD, the command-file directory's checks and the
// GLIDEX product's library step, and both console pages with piped input.
#include "setup/zsdemo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "setup/zspriv.h"
#include "setup/config/zswizard.h"
#include "setup/tests/dialog_support.h"
#include "setup/zsqueue.h"

namespace {

// The path loop's start, the queue's end (the summary, or the work when a
// lone client set-up skips it), and the way home.
int g_path = 0, g_summary = 0, g_home = 0;
int on_path() {
  g_path++;
  return 1;
}
int on_summary() {
  g_summary++;
  return 1;
}
int on_home() {
  g_home++;
  return 1;
}

constexpr uint32_t kOwner = 5001;
constexpr uint32_t kPlainUser = 5002;

class DemoTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_path = g_summary = g_home = 0;
    zs_join_wizard();
    ZsWizardHooks* hooks = zs_wizard_hooks();
    hooks->ask_path = on_path;
    hooks->show_actsum = on_summary;
    hooks->go_home = on_home;
    hooks->perform = on_summary;
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", nullptr);
    win_registry_reset();
    win_registry_set_test_uid(kOwner);
    zs_registry_test();  // the store is made by, and its machine hive owned by, kOwner
  }
  void TearDown() override {
    win_registry_set_test_uid(-1);
    win_registry_reset();
    DialogTest::TearDown();
  }
  std::vector<std::string> sections_of_first() {
    std::vector<std::string> out;
    SetupAction* a = &zs_get_state()->actions[0];
    for (int32_t i = 0; i < XAR_COUNT(&a->sections); i++) out.emplace_back(a->sections[i]);
    return out;
  }
  void select(const char* device, const char* table, std::vector<int32_t> wanted) {
    std::vector<uifCellIndex> cells;
    for (int32_t r : wanted) cells.push_back(uifCellIndex{r, -1});
    uif_table_set_selections(device, table, cells.data(), static_cast<int32_t>(cells.size()));
  }
  // The demo selection as the first dialog: it enters the event loop,
  // which the framework without windows leaves at once (saying that no
  // application was started).
  std::string show_demo() {
    std::string err = diagnostics(uif_stderr_of([] { EXPECT_EQ(zs_demomain(), 1); }));
    const std::string loop = "Error initializing application\n";
    const size_t at = err.find(loop);
    if (at != std::string::npos) err.erase(at, loop.size());
    return err;
  }
};

// One row per CD section in index order: 0, 1048575 and 1048576 bytes
// give 1, 1 and 2 megabytes.
TEST_F(DemoTest, SectionsAndTheirSizes) {
  open_cd(demo_cd());
  EXPECT_EQ(show_demo(), "");
  ASSERT_TRUE(live("demomain"));
  EXPECT_EQ(rows("demomain", "tab"),
            (std::vector<std::string>{"Empty Demo|1", "Small Demo|1", "Large Demo|2"}));
  EXPECT_EQ(field("demomain", "formname"), msg(201, "Zel/DEMO"));
  EXPECT_FALSE(shown("demomain", "zshelp"));
  EXPECT_FALSE(sensitive("demomain", "zshelp"));
  EXPECT_EQ(zs_demo_section_mb("Large Demo"), 2);
  EXPECT_STREQ(zs_get_homedialog(), "demomain");
}

// OK with nothing selected: message 1000 in an error box, no action, and
// the dialog stays.
TEST_F(DemoTest, OkWithNothingSelected) {
  open_cd(demo_cd());
  show_demo();
  uif_stderr_of([this] { press("demomain", "ok"); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 151);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_ERROR);
  EXPECT_EQ(boxes_[0].text, msg(1000));
  EXPECT_EQ(action_count(), 0);
  EXPECT_TRUE(live("demomain"));
  EXPECT_EQ(g_path, 0);
}

// The chosen rows become the sections of one action, in the order chosen,
// of type 14 on the demos CD and 15 on the training CD; the path loop
// starts. "selall" chooses every row.
TEST_F(DemoTest, OkTakesTheChosenSections) {
  struct Case {
    const char* product;
    std::vector<int32_t> rows;
    bool all;
    int type;
    std::vector<std::string> sections;
  };
  const Case cases[] = {
      {"zelv_demos", {2, 0}, false, 14, {"Large Demo", "Empty Demo"}},
      {"zelv_train", {1}, false, 15, {"Small Demo"}},
      {"zelv_demos", {}, true, 14, {"Empty Demo", "Small Demo", "Large Demo"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.product);
    zs_init_state();
    CdGenDesc d = demo_cd();
    d.product = k.product;
    open_cd(d);
    g_path = 0;
    show_demo();
    if (k.all) {
      uif_stderr_of([this] { press("demomain", "selall"); });
    } else {
      select("demomain", "tab", k.rows);
    }
    uif_stderr_of([this] { press("demomain", "ok"); });
    ASSERT_EQ(action_count(), 1);
    EXPECT_EQ(zs_get_state()->actions[0].type, k.type);
    EXPECT_EQ(zs_get_state()->actions[0].update, 0);
    EXPECT_EQ(sections_of_first(), k.sections);
    EXPECT_EQ(g_path, 1);
    EXPECT_TRUE(boxes_.empty());
  }
}

class ClisetTest : public DemoTest {
 protected:
  // The configuration action of "cs" at its load point, its queue holding
  // the command-file step only, walked from the start.
  std::string start(const char* product) {
    zs_set_prodname(product);
    char title[ZS_PATH_SIZE] = "";
    zs_prodname_to_title(product, title);
    zs_set_prodtitle(title);
    std::filesystem::create_directories(root_.drive_c() + "/lp/bin");
    SetupAction* a = add(11, 0, "C:\\lp");
    int seven = 7;
    xar_alloc_or_append(&a->dialogs, 1, sizeof seven, 4, &seven);
    zs_set_dialog_pos(0, -1);
    return diagnostics(uif_stderr_of([] { EXPECT_EQ(process_dialogs(), 1); }));
  }
  void set_path(const char* text) {
    ZsWideLine wide = {};
    strtows(wide, text);
    uif_set_value("cliset", "path", reinterpret_cast<intptr_t>(wide));
  }
  const SetupAction* first() { return &zs_get_state()->actions[0]; }
};

// The dialog's checks: an empty field (401), a directory that is not there
// (408), the load point's own bin directory (412); a good one is stored
// and the queue goes on to the summary.
TEST_F(ClisetTest, DirectoryIsCheckedThenStored) {
  EXPECT_EQ(start("zelvantel"), "");
  ASSERT_TRUE(live("cliset"));
  EXPECT_EQ(field("cliset", "bindir"), "C:\\lp\\bin");
  EXPECT_FALSE(shown("cliset", "pshelp"));
  EXPECT_EQ(field("cliset", "title0"), msg(650, "Zel/VANTEL"));
  EXPECT_EQ(field("cliset", "path"), "/bin");  // an administrator's default
  std::filesystem::create_directories(root_.drive_c() + "/cmds");
  struct Case {
    const char* path;
    int message;
  };
  const Case cases[] = {{"", 401}, {"C:\\missing", 408}, {"C:\\lp\\bin", 412}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    boxes_.clear();
    set_path(k.path);
    uif_stderr_of([this] { press("cliset", "ok"); });
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, ZS_BOX_ERROR);
    EXPECT_EQ(boxes_[0].text, msg(k.message));
    EXPECT_STREQ(first()->cmddir, "");
    EXPECT_EQ(g_summary, 0);
  }
  boxes_.clear();
  set_path("C:\\cmds");
  uif_stderr_of([this] { press("cliset", "ok"); });
  EXPECT_TRUE(boxes_.empty());
  EXPECT_STREQ(first()->cmddir, "C:\\cmds");
  EXPECT_EQ(g_summary, 1);
}

// A user without administrator rights starts from an empty field.
TEST_F(ClisetTest, NonAdministratorStartsEmpty) {
  win_registry_set_test_uid(kPlainUser);
  start("zelvantel");
  EXPECT_EQ(field("cliset", "path"), "");
}

// For the GLIDEX product the step offers the library replacement instead
// and goes on at once.
TEST_F(ClisetTest, GlidexReplacesTheLibraryInstead) {
  start("zelglidex");
  EXPECT_FALSE(live("cliset"));
  EXPECT_EQ(g_summary, 1);
}

// The console page: a refused answer is printed and asked again; the good
// one is stored and continue goes on. A non-administrator's default is
// empty.
TEST_F(ClisetTest, ConsolePage) {
  zs_test_set_console(1);
  win_registry_set_test_uid(kPlainUser);
  std::filesystem::create_directories(root_.drive_c() + "/cmds");
  std::string out;
  {
    PipedInput input(root_.root() + "/input.txt", "C:\\missing\nC:\\cmds\n1\n");
    out = uif_stdout_of([this] { start("zelvantel"); });
  }
  EXPECT_FALSE(live("cliset"));
  EXPECT_STREQ(first()->cmddir, "C:\\cmds");
  EXPECT_EQ(g_summary, 1);
  EXPECT_NE(out.find(msg(5700)), std::string::npos) << out;
  EXPECT_NE(out.find(msg(650, "Zel/VANTEL") + "\nC:\\lp\\bin\n"), std::string::npos) << out;
  EXPECT_NE(out.find(msg(5702) + "\n[] ?: "), std::string::npos) << out;
  EXPECT_NE(out.find(msg(408) + "\n"), std::string::npos) << out;
}

// The demo selection's console page: the sections with their sizes, the
// chosen ones (in answer order) on the new action, then the path loop.
TEST_F(DemoTest, ConsolePage) {
  zs_test_set_console(1);
  open_cd(demo_cd());
  std::string out;
  {
    PipedInput input(root_.root() + "/input.txt", "3 1\n1\n");
    out = uif_stdout_of([] { EXPECT_EQ(zs_demomain(), 1); });
  }
  EXPECT_FALSE(live("demomain"));
  ASSERT_EQ(action_count(), 1);
  EXPECT_EQ(zs_get_state()->actions[0].type, 14);
  EXPECT_EQ(sections_of_first(), (std::vector<std::string>{"Large Demo", "Empty Demo"}));
  EXPECT_EQ(g_path, 1);
  EXPECT_NE(out.find(msg(6350) + "  Zel/DEMO"), std::string::npos) << out;
  char line[128];
  snprintf(line, sizeof line, "%-50s %-8d", "Large Demo", 2);
  EXPECT_NE(out.find(line), std::string::npos) << out;
  EXPECT_NE(out.find(msg(6351)), std::string::npos) << out;
}

}  // namespace
