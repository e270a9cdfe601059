// The wizard's first dialogs on the framework with the fake back end,
// reading the installed forms and the catalogue: the first dialog of each
// product, the home dialog, the small screen, utility and appmgr modes, the
// custom table and its OK, and the console pages with piped input.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "platform/registry.h"
#include "platform/winuser.h"
#include "setup/tests/setup_support.h"
#include "setup/zscdidx.h"
#include "setup/zsfirst.h"
#include "setup/zsmsgbox.h"
#include "setup/zspriv.h"
#include "setup/zsqueue.h"
#include "setup/zstables.h"
#include "setup/zsutil.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/tests/class_fixture.h"
#include "uif/uifsrc/uifclpriv.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/widgets/tests/fake_table.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uifwidgets.h"

namespace {

int s_path_runs = 0;
int count_path() { return ++s_path_runs; }

// The framework with the installed forms, the widgets and the catalogue.
class ZsFirst : public ClassesTest {
 protected:
  void SetUp() override {
    ClassesTest::SetUp();
    ASSERT_EQ(uif_widgets_register(), 1);
    fake_table_install();
    _uif_set_core_class_ops(UIF_CLIENT, _uif_client_class_ops());
    start_setup_catalogue();
    std::string dir = catalogue_dir() + "\\text\\usascii\\resource\\";
    std::u16string wide(dir.begin(), dir.end());
    zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", wide.c_str());
    zel_search_component_set_dir(u"UIF_USER_RESOURCE", u"C:\\user\\");
    SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", "1");
    SetEnvironmentVariableA("KVX_WWW_DIR", nullptr);
    zs_test_set_console(0);
    zs_box_test_record(&boxes_);
    zs_box_test_answer(-1);
    zs_box_test_set_counter(0);
    zs_first_test_reset();
    zs_init_state();
    zs_init_choices();
    zs_set_utility_mode(0);
    zs_set_startmode("");
    win_ui_set_screen(1024, 768);
    saved_ = *zs_wizard_hooks();
    // The path step ends each walk here: these tests look at what the first
    // dialogs chose, not at the later steps.
    zs_wizard_hooks()->ask_path = count_path;
    s_path_runs = 0;
  }
  void TearDown() override {
    *zs_wizard_hooks() = saved_;
    for (const char* d : kWindows) made(d);
    zs_box_test_record(nullptr);
    zs_first_test_reset();
    zs_test_set_console(0);
    win_ui_settings_reset();
    ClassesTest::TearDown();
  }
  void product(const char* name) {
    char title[256];
    ASSERT_TRUE(zs_prodname_to_title(name, title)) << name;
    zs_set_prodname(name);
    zs_set_prodtitle(title);
  }
  uifComponent* live(const char* device) { return _uif_db_find(UIF_SPACE_LIVE, device); }
  bool active(const char* d, const char* c) { return uif_is_active(d, c) == 1; }
  bool shown(const char* d, const char* c) {
    uifComponent* k = comp(d, c);
    return k != nullptr && k->shown_in_window;
  }
  int press(const char* device, const char* name) {
    int answer = _uif_dispatch_by_name(device, name, UIF_REASON_ACTIVATE, nullptr);
    _uif_run_deferred_work();
    return answer;
  }
  // Forgets every window and the dialog pattern's memory, as a new run.
  void new_run() {
    for (const char* d : kWindows) {
      uifComponent* w = live(d);
      if (w != nullptr) uif_stderr_of([&] { _uif_destroy_device(w, UIF_SPACE_LIVE); });
    }
    zs_first_test_reset();
    zs_init_state();
    zs_init_choices();
    boxes_.clear();
  }
  // The sample CD on D: with its index read.
  void sample_cd() {
    setenv("ZEL_DRIVE_D", (std::string(ZEL_SAMPLE_CD) + ";CDFS").c_str(), 1);
    win_platform_reset();
    pfa_refresh_current_dir(nullptr);
    zs_set_cdroot("D:\\");
    char name[ZS_PATH_SIZE] = "", media[ZS_PATH_SIZE] = "";
    ASSERT_TRUE(zs_read_cd_description(name, media));
    product(name);
    zs_read_cdindex();
  }
  int action_count() {
    SetupState* s = zs_get_state();
    return s->actions != nullptr ? XAR_COUNT(&s->actions) : 0;
  }
  static constexpr const char* kWindows[] = {
      "smallwin", "basemain", "dualmain", "stdinst1", "custinst", "cfg1",  "mncfg1",
      "pdmcfg1",  "gldcfg1",  "tintacfg", "vluxcfg",  "strvcfg",  "zsmsgs"};
  std::vector<ZsShownBox> boxes_;
  ZsWizardHooks saved_;
};

int s_docs_runs = 0;
int s_libs_runs = 0;
int docs_first() { return ++s_docs_runs; }
int libs_first() { return ++s_libs_runs; }

TEST_F(ZsFirst, FormsRead) {
  product("zelvantel");
  for (const char* form : {"smallwin", "basemain", "dualmain", "stdinst1", "custinst", "cfg1",
                           "mncfg1", "pdmcfg1", "gldcfg1", "tintacfg", "vluxcfg", "strvcfg"}) {
    SCOPED_TRACE(form);
    std::string err = uif_stderr_of([&] { EXPECT_EQ(zs_create_or_raise_dialog(form, form), 1); });
    _uif_process_create_list();
    EXPECT_NE(live(form), nullptr);
    EXPECT_EQ(err, "") << err;
  }
}

// Each product opens its own first dialog; the first one shown becomes
// the home dialog. Products without a first dialog of their own here
// (a refused product, or one whose dialog is missing) say so and fail.
TEST_F(ZsFirst, FirstDialogByProduct) {
  struct Case {
    const char* product;
    bool with_hooks;
    int answer;
    const char* home;
    int standalone;
    int docs, libs;
    bool refused;
  };
  const Case cases[] = {
      {"zelvantel", false, 1, "basemain", 1, 0, 0, false},
      {"zelminel", false, 1, "basemain", 1, 0, 0, false},
      {"zelpdm", false, 1, "basemain", 1, 0, 0, false},
      {"zelpdmtoolkit", false, 1, "basemain", 0, 0, 0, false},
      {"zeltinta", false, 1, "basemain", 1, 0, 0, false},
      {"zelstrv", false, 1, "basemain", 1, 0, 0, false},
      {"zelglidex", false, 1, "basemain", 1, 0, 0, false},
      {"zelvlux", false, 1, "dualmain", 1, 0, 0, false},
      {"zeluserguide", true, 1, "", 0, 1, 0, false},
      {"kvxhelp", true, 1, "", 0, 1, 0, false},
      {"moldlib", true, 1, "", 0, 0, 1, false},
      {"moldlib", false, 0, "", 0, 0, 0, true},
      {"kvxhelp", false, 0, "", 0, 0, 0, true},
      {"zeldraw", true, 0, "", -1, 0, 0, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.product);
    new_run();
    product(k.product);
    zs_set_standalone(-1);
    s_docs_runs = s_libs_runs = 0;
    zs_wizard_hooks()->docs_first = k.with_hooks ? docs_first : nullptr;
    zs_wizard_hooks()->libs_first = k.with_hooks ? libs_first : nullptr;
    int answer = -1;
    std::string out =
        uif_stdout_of([&] { uif_stderr_of([&] { answer = zs_show_first_dialog(); }); });
    EXPECT_EQ(answer, k.answer);
    EXPECT_STREQ(zs_get_homedialog(), k.home);
    if (k.home[0] != '\0') {
      EXPECT_STREQ(zs_get_curdialog(), k.home);
      EXPECT_NE(live(k.home), nullptr);
    }
    EXPECT_EQ(zs_is_standalone(), k.standalone);
    EXPECT_EQ(s_docs_runs, k.docs);
    EXPECT_EQ(s_libs_runs, k.libs);
    EXPECT_EQ(out.find(msg(105, k.product)) != std::string::npos, k.refused) << out;
  }
}

TEST_F(ZsFirst, SmallScreenShowsOnlySmallwinWhoseOkEnds) {
  product("zelvantel");
  win_ui_set_screen(800, 600);
  EXPECT_EQ(zs_is_bigscreen(), 0);
  uif_stderr_of([] { EXPECT_EQ(zs_show_first_dialog(), 1); });
  EXPECT_STREQ(zs_get_homedialog(), "smallwin");
  EXPECT_EQ(live("basemain"), nullptr);
  EXPECT_EXIT(press("smallwin", "ok"), ::testing::ExitedWithCode(0), "");
  win_ui_set_screen(1024, 767);
  EXPECT_EQ(zs_is_bigscreen(), 0);
  win_ui_set_screen(1280, 1024);
  EXPECT_EQ(zs_is_bigscreen(), 1);
}

// The designer's CD opens dualmain, which stays home when basemain follows;
// the buttons set the stand-alone flag and basemain's Cancel goes home.
TEST_F(ZsFirst, DualmainIsHomeOfTheDesigner) {
  product("zelvlux");
  uif_stderr_of([] { zs_show_first_dialog(); });
  ASSERT_STREQ(zs_get_homedialog(), "dualmain");
  EXPECT_FALSE(shown("dualmain", "standalone_strv"));
  EXPECT_TRUE(shown("dualmain", "module_vlux"));
  EXPECT_EQ(uif_toggle_get_state("dualmain", "standalone_vlux"), 1);
  uif_toggle_set_state("dualmain", "module_vlux", 1);
  _uif_run_deferred_work();
  EXPECT_EQ(zs_is_standalone(), 0);
  uif_toggle_set_state("dualmain", "standalone_vlux", 1);
  _uif_run_deferred_work();
  EXPECT_EQ(zs_is_standalone(), 1);
  uif_stderr_of([&] { press("dualmain", "ok"); });
  EXPECT_STREQ(zs_get_curdialog(), "basemain");
  EXPECT_STREQ(zs_get_homedialog(), "dualmain");
  EXPECT_TRUE(shown("basemain", "config")) << "the designer offers configuration";
  zs_add_action(19, 0);
  uif_stderr_of([&] { press("basemain", "cancel"); });
  EXPECT_STREQ(zs_get_curdialog(), "dualmain");
  EXPECT_EQ(action_count(), 0);
}

TEST_F(ZsFirst, UtilityModeOpensConfig) {
  product("zelvantel");
  zs_set_utility_mode(1);
  uif_stderr_of([] { zs_show_first_dialog(); });
  EXPECT_STREQ(zs_get_mainchoice(), "config");
  EXPECT_EQ(uif_toggle_get_state("basemain", "config"), 1);
  EXPECT_FALSE(active("basemain", "standard"));
  EXPECT_FALSE(active("basemain", "custom"));
  EXPECT_TRUE(shown("basemain", "config"));
  EXPECT_FALSE(shown("basemain", "pshelp"));
  uif_stderr_of([&] { press("basemain", "ok"); });
  EXPECT_STREQ(zs_get_curdialog(), "cfg1");
}

// The standard path adds the product's main action once: the way back
// empties the actions, so a second pass still ends with one.
TEST_F(ZsFirst, StandardPathAddsTheMainActionOnce) {
  product("zelvantel");
  uif_stderr_of([] { zs_show_first_dialog(); });
  EXPECT_EQ(uif_toggle_get_state("basemain", "standard"), 1);
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    uif_stderr_of([&] { press("basemain", "ok"); });
    ASSERT_STREQ(zs_get_curdialog(), "stdinst1");
    // The second pass shows the install type chosen before.
    EXPECT_EQ(uif_toggle_get_state("stdinst1", pass == 0 ? "full" : "update"), 1);
    EXPECT_EQ(uif_toggle_get_state("stdinst1", "no_demo"), 1);
    uif_toggle_set_state("stdinst1", "update", 1);
    uif_toggle_set_state("stdinst1", "yes_demo", 1);
    uif_stderr_of([&] { press("stdinst1", "ok"); });
    ASSERT_EQ(action_count(), 1);
    EXPECT_EQ(zs_get_state()->actions[0].type, 0);
    EXPECT_EQ(zs_get_state()->actions[0].update, 1);
    EXPECT_EQ(zs_get_state()->demos, 1);
    uif_stderr_of([&] { press("stdinst1", "cancel"); });
    EXPECT_STREQ(zs_get_curdialog(), "basemain");
    EXPECT_EQ(action_count(), 0);
  }
}

TEST_F(ZsFirst, StrvAndToolkitHaveNoDemoChoice) {
  for (const char* name : {"zelstrv", "zelpdmtoolkit", "zelvantel"}) {
    SCOPED_TRACE(name);
    new_run();
    product(name);
    uif_stderr_of([] { stdinst1(); });
    const bool offered = std::string(name) == "zelvantel";
    for (const char* c : {"title_demo", "yes_demo", "no_demo", "sep3"})
      EXPECT_EQ(active("stdinst1", c), offered) << c;
  }
}

TEST_F(ZsFirst, ConfigFormsAndAppmgrMode) {
  struct Case {
    const char* product;
    const char* form;
  };
  const Case forms[] = {{"zelminel", "mncfg1"},   {"zelpdm", "pdmcfg1"},  {"zelglidex", "gldcfg1"},
                        {"zeltinta", "tintacfg"}, {"zelvlux", "vluxcfg"}, {"zelstrv", "strvcfg"},
                        {"zelvantel", "cfg1"}};
  for (const Case& k : forms) {
    product(k.product);
    EXPECT_STREQ(zs_get_cfgform(), k.form) << k.product;
  }
  product("zelvantel");
  zs_set_startmode("appmgr");
  uif_stderr_of([] { cfg1(); });
  EXPECT_EQ(uif_toggle_get_state("cfg1", "instappmgr"), 1);
  for (const char* c : {"cs", "cstxt1", "libctg", "libtxt1", "cfghelp", "instportmapper",
                        "rmportmapper", "instole", "instrbm"}) {
    EXPECT_FALSE(active("cfg1", c)) << c;
  }
  EXPECT_TRUE(active("cfg1", "instappmgr"));
  uif_stderr_of([&] { press("cfg1", "ok"); });
  ASSERT_EQ(action_count(), 1);
  EXPECT_EQ(zs_get_state()->actions[0].type, 60);
  EXPECT_STREQ(zs_get_cfgchoice(), "instappmgr");
  EXPECT_EQ(s_path_runs, 1);
  // Without a start mode the flagship product offers its catalogue and OLE
  // but not the client scripts; each keyword adds its own action type.
  zs_set_startmode("");
  uif_stderr_of([] { cfg1(); });
  EXPECT_TRUE(active("cfg1", "libctg"));
  EXPECT_TRUE(active("cfg1", "instole"));
  EXPECT_FALSE(active("cfg1", "cs"));
  EXPECT_FALSE(active("cfg1", "instportmapper"));
  const std::pair<const char*, int> types[] = {
      {"srv", 52},          {"cs", 11},      {"libctg", 43},  {"instportmapper", 49},
      {"rmportmapper", 47}, {"instole", 54}, {"instrbm", 55}, {"instappmgr", 60},
      {"cfghelp", 63}};
  for (const auto& [keyword, type] : types) {
    zs_reset_state();
    zs_set_cfgchoice(keyword);
    uif_stderr_of([] { zs_cfg_next(); });
    ASSERT_EQ(action_count(), 1) << keyword;
    EXPECT_EQ(zs_get_state()->actions[0].type, type) << keyword;
  }
}

// The entry-level product's custom table lists only the types whose
// architecture limits meet the CD's (the sample CD has two Intel
// architectures); OK with nothing chosen keeps the dialog and adds nothing.
TEST_F(ZsFirst, CustomTableAndItsOk) {
  sample_cd();
  uif_stderr_of([] { custinst(); });
  std::vector<int> offered;
  const int32_t rows = uif_table_get_num_rows("custinst", "swtab");
  for (int32_t r = 0; r < rows; r++) {
    ZelWchar* text = nullptr;
    ASSERT_EQ(uif_table_query_value("custinst", "swtab", r, 0, &text), 0);
    const ActionTypeRow* row = zs_actrow_by_title(text);
    ASSERT_NE(row, nullptr);
    offered.push_back(row->type);
  }
  EXPECT_EQ(offered, (std::vector<int>{20, 2, 56, 4, 6, 61, 59}));
  for (int type : {5, 58, 8, 7}) {
    EXPECT_EQ(zs_custom_row_offered(type, nullptr, nullptr), 0) << type;
  }
  // Nothing selected (the table answers -1): an error box, no action.
  uif_stderr_of([&] { press("custinst", "ok"); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_ERROR);
  EXPECT_EQ(boxes_[0].text, msg(250));
  EXPECT_EQ(action_count(), 0);
  EXPECT_STREQ(zs_get_curdialog(), "custinst");
  // Rows 2 and 1 (56, then 2) become actions in selection order, updates.
  const uifCellIndex cells[] = {{2, -1}, {1, -1}};
  ASSERT_EQ(uif_table_set_selections("custinst", "swtab", cells, 2), 0);
  uif_stderr_of([&] { press("custinst", "ok"); });
  ASSERT_EQ(action_count(), 2);
  EXPECT_EQ(zs_get_state()->actions[0].type, 56);
  EXPECT_EQ(zs_get_state()->actions[1].type, 2);
  EXPECT_EQ(zs_get_state()->actions[0].update, 1);
}

// A user who cannot write the machine's registry is warned once, by name;
// with the privilege variable, or on a library CD, nobody is warned.
TEST_F(ZsFirst, AdminWarningNamesTheUser) {
  win_registry_reset();
  win_registry_set_test_uid(5001);  // makes the store and owns the machine hive
  ASSERT_EQ(zs_reg_set("ZELSETUP", "seed", "1"), 1);
  win_registry_set_test_uid(5002);
  struct Case {
    const char* product;
    bool variable;
    bool warned;
  };
  const Case cases[] = {
      {"zelvantel", false, true}, {"zelvantel", true, false}, {"moldlib", false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.product);
    boxes_.clear();
    product(k.product);
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", k.variable ? "1" : nullptr);
    EXPECT_EQ(zs_check_admin_user(), 1);
    ASSERT_EQ(boxes_.size(), k.warned ? 1u : 0u);
    if (!k.warned) continue;
    char user[ZS_PATH_SIZE];
    zs_get_username(user);
    EXPECT_EQ(boxes_[0].title, 152);
    EXPECT_EQ(boxes_[0].kind, ZS_BOX_WARNING);
    EXPECT_EQ(boxes_[0].text, msg(202, user, msg(204, "administrator").c_str()));
  }
  win_registry_set_test_uid(-1);
  win_registry_reset();
}

TEST_F(ZsFirst, CollectedMessages) {
  product("zelvantel");
  uif_stderr_of([] { zs_show_msgs(); });
  EXPECT_EQ(live("zsmsgs"), nullptr) << "nothing to show";
  zs_start_endmsgs();
  zs_add_endmsg(u"first line");
  zs_add_endmsg(u"second line");
  std::string err = uif_stderr_of([] { EXPECT_EQ(zs_show_msgs(), 1); });
  ASSERT_NE(live("zsmsgs"), nullptr) << err;
  EXPECT_STREQ(zs_get_curdialog(), "zsmsgs");
  EXPECT_FALSE(shown("zsmsgs", "zshelp"));
  EXPECT_FALSE(active("zsmsgs", "zshelp"));
  EXPECT_EQ(uif_get_item_count("zsmsgs", "msgs", nullptr, 0), 2);
}

// The PDM product's standard path goes through its install-type step; a
// setup without that step refuses the product rather than going on.
TEST_F(ZsFirst, PdmStandardNeedsItsInstallTypeStep) {
  product("zelpdm");
  static int s_runs = 0;
  zs_wizard_hooks()->pdm_insttype = [] { return ++s_runs; };
  uif_stderr_of([] { zs_show_first_dialog(); });
  uif_stderr_of([&] { press("basemain", "ok"); });
  EXPECT_EQ(s_runs, 1);
  EXPECT_EQ(live("stdinst1"), nullptr);
  zs_wizard_hooks()->pdm_insttype = nullptr;
  EXPECT_EXIT(press("basemain", "ok"), ::testing::ExitedWithCode(255), "");
}

// Console pages with piped input: basemain's standard choice, then the
// install type and the demonstration question.
TEST_F(ZsFirst, ConsoleBasemainAndStdinst1) {
  product("zelvantel");
  zs_test_set_console(1);
  PipedInput input(root_.drive_c() + "/answers.txt", "1\n1\n2\n1\n1\n");
  std::string out = uif_stdout_of([] { uif_stderr_of([] { zs_show_first_dialog(); }); });
  EXPECT_NE(out.find(msg(5100, "Zel/VANTEL")), std::string::npos) << out;
  EXPECT_NE(out.find(msg(5103)), std::string::npos);
  EXPECT_NE(out.find(msg(5106)), std::string::npos);
  EXPECT_NE(out.find(msg(5150)), std::string::npos) << out;
  EXPECT_NE(out.find(msg(5154)), std::string::npos);
  ASSERT_EQ(action_count(), 1) << out;
  EXPECT_EQ(zs_get_state()->actions[0].type, 0);
  EXPECT_EQ(zs_get_state()->actions[0].update, 1);
  EXPECT_EQ(zs_get_state()->demos, 1);
}

// In utility mode the basemain page offers configuration only (and exit);
// the cfg1 page then adds the chosen configuration action.
TEST_F(ZsFirst, ConsoleUtilityConfig) {
  product("zelvantel");
  zs_set_utility_mode(1);
  zs_test_set_console(1);
  PipedInput input(root_.drive_c() + "/answers.txt", "1\n1\n2\n1\n");
  std::string out = uif_stdout_of([] { uif_stderr_of([] { zs_show_first_dialog(); }); });
  EXPECT_EQ(out.find(msg(5103)), std::string::npos) << out;
  EXPECT_NE(out.find(msg(5250)), std::string::npos) << out;
  ASSERT_EQ(action_count(), 1) << out;
  EXPECT_EQ(zs_get_state()->actions[0].type, 43);
}

// The custom page takes several numbers; the designer's page offers the
// module choice only in install mode and sets the stand-alone flag.
TEST_F(ZsFirst, ConsoleCustinstAndDualmain) {
  sample_cd();
  zs_test_set_console(1);
  {
    PipedInput input(root_.drive_c() + "/answers.txt", "3 2\n1\n");
    std::string out = uif_stdout_of([] { uif_stderr_of([] { custinst(); }); });
    EXPECT_NE(out.find(msg(5200)), std::string::npos) << out;
    ASSERT_EQ(action_count(), 2) << out;
    EXPECT_EQ(zs_get_state()->actions[0].type, 56);
    EXPECT_EQ(zs_get_state()->actions[1].type, 2);
  }
  new_run();
  product("zelvlux");
  {
    // The module, then basemain's default (the standard installation), a
    // full installation without demonstrations.
    PipedInput input(root_.drive_c() + "/answers.txt", "2\n1\n\n1\n1\n2\n1\n");
    std::string out = uif_stdout_of([] { uif_stderr_of([] { dualmain(); }); });
    EXPECT_NE(out.find(msg(6000)), std::string::npos) << out;
    EXPECT_NE(out.find(msg(6004)), std::string::npos) << out;
    EXPECT_EQ(zs_is_standalone(), 0);
    ASSERT_EQ(action_count(), 1) << out;
    EXPECT_EQ(zs_get_state()->actions[0].type, 19);
  }
  new_run();
  zs_set_utility_mode(1);
  {
    PipedInput input(root_.drive_c() + "/answers.txt", "1\n1\n1\n1\n1\n1\n");
    std::string out = uif_stdout_of([] { uif_stderr_of([] { dualmain(); }); });
    EXPECT_EQ(out.find(msg(6004)), std::string::npos) << out;
    ASSERT_EQ(action_count(), 1) << out;
    EXPECT_EQ(zs_get_state()->actions[0].type, 11);
  }
}

// The web publishing lines show only for the flagship product with
// KVX_WWW_DIR set; Cancel asks whether to quit; the toolkit has no custom
// installation; a product without stand-alone start commands hides config.
TEST_F(ZsFirst, BasemainLinesAndButtons) {
  struct Case {
    const char* product;
    const char* www_dir;
    bool www;
    bool custom;
    bool config;
  };
  const Case cases[] = {{"zelvantel", "C:\\www", true, true, true},
                        {"zelvantel", nullptr, false, true, true},
                        {"zelminel", "C:\\www", false, true, true},
                        {"zelpdmtoolkit", nullptr, false, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.product);
    new_run();
    product(k.product);
    SetEnvironmentVariableA("KVX_WWW_DIR", k.www_dir);
    uif_stderr_of([] { zs_show_first_dialog(); });
    EXPECT_EQ(shown("basemain", "www1"), k.www);
    EXPECT_EQ(shown("basemain", "www9"), k.www);
    EXPECT_EQ(shown("basemain", "sep3"), k.www);
    EXPECT_EQ(shown("basemain", "custom"), k.custom);
    EXPECT_EQ(shown("basemain", "config"), k.config);
    EXPECT_TRUE(active("basemain", "standard"));
    uif_stderr_of([&] { press("basemain", "cancel"); });
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, 153);
    EXPECT_EQ(boxes_[0].kind, ZS_BOX_YESNO_WARNING);
    EXPECT_EQ(boxes_[0].text, msg(203));
  }
  SetEnvironmentVariableA("KVX_WWW_DIR", nullptr);
}

// Going back home asks first (107); no keeps everything, yes empties the
// actions and raises the home dialog.
TEST_F(ZsFirst, ConfirmHome) {
  product("zelvantel");
  uif_stderr_of([] { zs_show_first_dialog(); });
  uif_stderr_of([] { stdinst1(); });
  zs_add_action(0, 0);
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    boxes_.clear();
    zs_box_test_answer(answer);
    uif_stderr_of([] { zs_confirm_home(); });
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, 159);
    EXPECT_EQ(boxes_[0].kind, ZS_BOX_YESNO_WARNING);
    EXPECT_EQ(boxes_[0].text, msg(107));
    EXPECT_EQ(action_count(), answer ? 0 : 1);
    EXPECT_STREQ(zs_get_curdialog(), answer ? "basemain" : "stdinst1");
  }
}

}  // namespace
