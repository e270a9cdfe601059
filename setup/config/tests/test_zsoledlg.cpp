// The OLE server form on the fake back end: the fields and menus from the
// previous registration, OK's refusals by message, the stored settings and
// the queued action, and the console page that refuses text mode.
#include <filesystem>

#include "foundation/xarray.h"
#include "platform/base.h"
#include "setup/config/tests/dialog_support.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsoledlg.h"
#include "setup/zsarchlang.h"
#include "setup/zswizhooks.h"

namespace {

// Drives the olecfg dialog from opening to OK and compares its fields, its message boxes and the
// setup state left behind. The fixture writes the ini, the language directory and the DLL first,
// because zs_proc_olecfg fills the form from them. The wizard's ask_path and show_actsum hooks
// lead to a counting stub, so an accepted form does not open further dialogs. Hooks, environment
// and the live dialog outlast a single test, so TearDown restores or destroys them.
int s_next_runs = 0;
int next_stub() {
  s_next_runs++;
  return 1;
}

class OleDlg : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    zs_set_prodname("zelvantel");
    // A copy by value, taken before the hooks are replaced; zs_wizard_hooks returns a pointer to
    // the shared set, which TearDown overwrites with this copy.
    saved_ = *zs_wizard_hooks();
    zs_wizard_hooks()->ask_path = next_stub;
    zs_wizard_hooks()->show_actsum = next_stub;
    SetEnvironmentVariableA("winbootdir", "C:\\WINDOWS");
    std::filesystem::create_directories(root_.drive_c() + "/WINDOWS");
    std::filesystem::create_directories(root_.drive_c() + "/kvx/text/german");
    std::filesystem::create_directories(root_.drive_c() + "/kvx/i486_nt/obj");
    // An empty file is enough, since the form only needs the DLL to be present to offer German.
    write_native(root_.drive_c() + "/kvx/i486_nt/obj/zelolede.dll", "");
    write_native(root_.drive_c() + "/WINDOWS/zelobj.ini",
                 "ZEL_E_EXECUTABLE=C:\\kvx\\bin\\zel.exe\nZELV_START_DIRECTORY=C:\\work\n"
                 "ZELOBJ_START_DIRECTORY=C:\\ole\nZELOBJ_LANG_DLL=C:\\kvx\\i486_nt\\obj\\zelolede.dll\n"
                 "LANG=german\n");
    zs_init_state();
    // The action must be added before the load point is copied into actions[0].
    zs_add_action(0, 0);
    zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, "C:\\kvx");
    zs_first_action_path();
    s_next_runs = 0;
  }
  void TearDown() override {
    uif_stderr_of([] {
      uifComponent* c = _uif_db_find(UIF_SPACE_LIVE, "olecfg");
      // The lookup gives null when the test opened no dialog in this process, as with the console
      // page.
      if (c != nullptr) _uif_destroy_device(c, UIF_SPACE_LIVE);
    });
    SetEnvironmentVariableA("winbootdir", nullptr);
    *zs_wizard_hooks() = saved_;
    DialogTest::TearDown();
  }
  std::string title_msg(int number) {
    ZelWchar text[256] = {};
    zs_titlemsg(number, text);
    return narrow(text);
  }
  std::string chosen(const char* menu) {
    // Stays null if the menu reports no selection, and the helper then returns an empty text, so
    // the comparison fails instead of crashing.
    const ZelWchar* text = nullptr;
    uif_stderr_of([&] { uif_option_menu_get_selection("olecfg", menu, nullptr, &text); });
    return text != nullptr ? narrow(text) : "";
  }
  bool has_action(int type) {
    SetupState* s = zs_get_state();
    for (int i = 0; i < XAR_COUNT(&s->actions); i++) {
      if (s->actions[i].type == type) return true;
    }
    return false;
  }
  ZsWizardHooks saved_;
};

TEST_F(OleDlg, FormFromThePreviousRegistration) {
  uif_stderr_of([] { zs_proc_olecfg(); });
  EXPECT_FALSE(shown("olecfg", "pshelp"));
  EXPECT_EQ(value("olecfg", "zelvancmd"), "C:\\kvx\\bin\\zel.exe");
  EXPECT_EQ(value("olecfg", "zelvanstart"), "C:\\work");
  EXPECT_EQ(value("olecfg", "zelobjstart"), "C:\\ole");
  // The first menu follows LANG=german and the directory text/german, the second the DLL named in
  // the ini.
  EXPECT_EQ(chosen("zelvlang"), "German");
  EXPECT_EQ(chosen("zelolelang"), "German");
}

// Each field's refusal by message (with the product's title), then OK.
TEST_F(OleDlg, OkChecksAndStores) {
  uif_stderr_of([] { zs_proc_olecfg(); });
  struct Case {
    const char* field;
    std::string text;
    int message;
  } cases[] = {
      {"zelvancmd", "", 1560},         {"zelvancmd", "C:\\my zel.exe", 1561},
      {"zelvanstart", "", 1562},       {"zelvanstart", "C:\\my work", 1563},
      {"zelobjstart", "", 1564},       {"zelobjstart", "C:\\my ole", 1565},
      {"zelvancmd", std::string(300, 'x'), 1561},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    // The good value is put back after each refusal, so only one field is wrong at a time and the
    // OK after the loop meets a valid form. The command of 300 characters is refused with 1561,
    // the same number as one with a blank.
    const std::string old = value("olecfg", k.field);
    type("olecfg", k.field, k.text);
    boxes_.clear();
    press("olecfg", "ok");
    EXPECT_EQ(box_texts(), std::vector<std::string>{title_msg(k.message)});
    // A refusal must leave the action list alone; type 54 may appear only after the final OK.
    EXPECT_FALSE(has_action(54));
    type("olecfg", k.field, old);
  }
  press("olecfg", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  ASSERT_TRUE(has_action(54));
  const OleInfo& ole = zs_get_state()->ole;
  EXPECT_STREQ(ole.zelexe, "C:\\kvx\\bin\\zel.exe");
  EXPECT_STREQ(ole.oledir, "C:\\ole");
  // The menu label German has become the DLL's full path under the load point, and below it the
  // lower-case language name.
  EXPECT_STREQ(ole.langlib, "C:\\kvx\\i486_nt\\obj\\zelolede.dll");
  EXPECT_STREQ(ole.lang, "german");
}

TEST_F(OleDlg, ConsolePageRefusesTextMode) {
  zs_test_set_console(1);
  // EXPECT_EXIT runs the call in a child process, so the exit with 255 does not end the test
  // program.
  EXPECT_EXIT(zs_proc_olecfg(), ::testing::ExitedWithCode(255),
              "");
}

}  // namespace
