// The documentation products' first dialog and volume step on the fake
// back end: the first dialog by CD, the volume table with its sizes, OK
// with nothing and with chosen rows, Cancel, and both console pages with
// piped input.
#include "setup/config/zsdocsdlg.h"

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/tests/cd_support.h"
#include "setup/tests/zs_dialog_fixture.h"

namespace {

int g_path = 0, g_next = 0;
int on_path() {
  g_path++;
  return 1;
}
int on_next() {
  g_next++;
  return 1;
}

CdGenDesc docs_cd(const char* product) {
  CdGenDesc d;
  d.product = product;
  d.sections = {{"Docs", {cd_file(1, "x/readme.txt", "x/readme.txt", 0644, "x\n")}}};
  d.extras = {
      {"psfiles/usascii/psfiles.siz", "3000000\n"},
      {"psfiles/japanese/psfiles.siz", "1048576\n"},
      {"html/usascii/a.vol", "title Volume A\n"},
      {"html/usascii/B.VOL", "title Volume B\n"},
      {"html/usascii/readme.txt", "read me\n"},
      {"html/usascii/a.siz", "5000\n"},
      {"html/usascii/b.siz", "7000\n"},
  };
  return d;
}

class DocsDlg : public ZsDialogTest {
 protected:
  void SetUp() override {
    ZsDialogTest::SetUp();
    g_path = g_next = 0;
    ZsWizardHooks* hooks = zs_wizard_hooks();
    hooks->ask_path = on_path;
    hooks->show_actsum = on_next;
    hooks->perform = on_next;
    hooks->go_home = on_next;
  }
  void TearDown() override {
    for (const char* d : {"phmain", "ugmain", "phinfo", "uginfo"}) {
      uifComponent* c = _uif_db_find(UIF_SPACE_LIVE, d);
      if (c != nullptr) uif_stderr_of([&] { _uif_destroy_device(c, UIF_SPACE_LIVE); });
    }
    zs_test_set_console(0);
    ZsDialogTest::TearDown();
  }
  // The help CD with its action for two languages, as the path loop leaves it.
  SetupAction* help_action() {
    open_cd(docs_cd("kvxhelp"));
    zs_add_action(62, 0);
    SetupAction* a = &zs_get_state()->actions[0];
    for (const char* l : {"usascii", "japanese"}) {
      ZsName item = {};
      zs_copy_text(item, ZS_PATH_SIZE, l);
      xar_alloc_or_append(&a->langs, 1, sizeof(ZsName), 4, &item);
    }
    return a;
  }
  std::vector<std::string> sections() {
    std::vector<std::string> out;
    SetupAction* a = &zs_get_state()->actions[0];
    for (int i = 0; a->sections != nullptr && i < XAR_COUNT(&a->sections); i++) out.push_back(a->sections[i]);
    return out;
  }
  bool live(const char* name) { return _uif_db_find(UIF_SPACE_LIVE, name) != nullptr; }
  // A display panel's text.
  std::string panel(const char* device, const char* name) {
    intptr_t word = 0;
    if (uif_panel_get_value(device, name, &word) != 1 || word == 0) return "";
    return narrow(reinterpret_cast<const ZelWchar*>(word));
  }
};

// The first dialog by CD: its name, the product in "formname", the help
// button hidden; OK adds the action of the product and starts the path loop.
TEST_F(DocsDlg, FirstDialogByProduct) {
  struct Case {
    const char* product;
    const char* dialog;
    int type;
  } cases[] = {{"kvxhelp", "phmain", 62}, {"zeluserguide", "ugmain", 16}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.product);
    zs_init_state();
    g_path = 0;
    open_cd(docs_cd(k.product));
    EXPECT_STREQ(zs_docmain_name(), k.dialog);
    uif_stderr_of([] { zs_show_first_dialog(); });
    ASSERT_TRUE(live(k.dialog));
    _uif_process_create_list();
    EXPECT_EQ(panel(k.dialog, "formname"), msg(201, zs_get_prodtitle()));
    EXPECT_FALSE(shown(k.dialog, "zshelp"));
    EXPECT_FALSE(active(k.dialog, "zshelp"));
    press(k.dialog, "ok");
    ASSERT_EQ(XAR_COUNT(&zs_get_state()->actions), 1);
    EXPECT_EQ(zs_get_state()->actions[0].type, k.type);
    EXPECT_EQ(g_path, 1);
  }
}

// The volume table: titles and megabytes, the PostScript size over both
// languages; OK refuses an empty choice, then takes the rows in selection
// order with the PostScript toggle.
TEST_F(DocsDlg, VolumeStepChoosesRows) {
  help_action();
  EXPECT_STREQ(zs_docinfo_name(), "phinfo");
  uif_stderr_of([] { zs_proc_docinfo(); });
  ASSERT_TRUE(live("phinfo"));
  _uif_process_create_list();
  EXPECT_EQ(rows_of("phinfo", "tab"), (std::vector<std::string>{"Volume A|1", "Volume B|1"}));
  EXPECT_EQ(panel("phinfo", "pssize"), "(4 Mb)");  // (3000000 + 1048576) / 1048576 + 1
  EXPECT_FALSE(shown("phinfo", "zshelp"));

  uif_stderr_of([this] { press("phinfo", "ok"); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, msg(1000));
  EXPECT_TRUE(sections().empty());

  press("phinfo", "selall");
  EXPECT_EQ(selected_rows("phinfo", "tab"), (std::vector<int32_t>{0, 1}));
  select_rows("phinfo", "tab", {1, 0});
  uif_stderr_of([] { uif_toggle_set_state("phinfo", "instps", 1); });
  boxes_.clear();
  uif_stderr_of([this] { press("phinfo", "ok"); });
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(sections(), (std::vector<std::string>{"b/", "a/"}));
  EXPECT_EQ(zs_get_state()->instps, 1);
}

// Cancel keeps the sections as they were and asks before going home.
TEST_F(DocsDlg, CancelAsksBeforeGoingHome) {
  help_action();
  uif_stderr_of([] { zs_proc_docinfo(); });
  select_rows("phinfo", "tab", {0});
  uif_stderr_of([this] { press("phinfo", "cancel"); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_YESNO_WARNING);
  EXPECT_TRUE(sections().empty());
}

// The console pages: the first adds the action and goes on to the path
// loop; the volume page takes "2 1" and goes on.
TEST_F(DocsDlg, ConsolePages) {
  zs_test_set_console(1);
  open_cd(docs_cd("kvxhelp"));
  std::string out = uif_stdout_of([] { zs_proc_docmain(); });
  ASSERT_EQ(XAR_COUNT(&zs_get_state()->actions), 1);
  EXPECT_EQ(zs_get_state()->actions[0].type, 62);
  EXPECT_EQ(g_path, 1);
  EXPECT_NE(out.find(msg(6251) + "\n" + msg(6252) + "\n"), std::string::npos) << out;
  {
    // An empty answer is refused; the page done again replaces the choice.
    PipedInput in(root_.root() + "/answers", "\n1\n2\n2 1\n1\n");
    out = uif_stdout_of([] { zs_proc_docinfo(); });
  }
  EXPECT_FALSE(live("phinfo"));
  EXPECT_EQ(sections(), (std::vector<std::string>{"b/", "a/"}));
  EXPECT_NE(out.find(msg(6300)), std::string::npos) << out;
  EXPECT_NE(out.find("Volume A" + std::string(42, ' ') + " 1"), std::string::npos) << out;
}

}  // namespace
