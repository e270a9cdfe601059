// The remote batch server form on the fake back end: first-run defaults,
// OK's refusals by message (no start command, counts not above 0, a run
// directory that cannot be made), an existing directory taken, and a
// second opening that rereads the script the first one's values wrote.
#include <filesystem>

#include "foundation/xarray.h"
#include "setup/config/tests/dialog_support.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsrbm.h"
#include "setup/config/zsrbmdlg.h"
#include "setup/zsarchlang.h"
#include "setup/zswizhooks.h"

namespace {

// Drives the rbmcfg form as a user would: a test opens it with zs_proc_rbmcfg(), types into fields
// and presses OK, then looks at the message boxes, the actions and the record in the shared setup
// state. An accepted form leaves an action of type 55 and a filled record, while a refused one
// shows a message and adds no such action. The stub replaces two wizard hooks for the length of a
// test. Dropping the form between openings makes the next one start over.
int next_stub() { return 1; }

class RbmDlg : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    zs_set_prodname("zelvantel");
    // The hooks are shared by the whole process, so they are saved before being replaced and put
    // back in TearDown.
    saved_ = *zs_wizard_hooks();
    zs_wizard_hooks()->ask_path = next_stub;
    zs_wizard_hooks()->show_actsum = next_stub;
    std::filesystem::create_directories(root_.drive_c() + "/kvx/text");
    zs_init_state();
    zs_add_action(0, 0);
    // The form builds its default run directory from this load point, giving C:\kvx\rbm_rundir.
    zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, "C:\\kvx");
    zs_first_action_path();
  }
  void TearDown() override {
    drop_form();
    *zs_wizard_hooks() = saved_;
    DialogTest::TearDown();
  }
  void drop_form() {
    uif_stderr_of([] {
      uifComponent* c = _uif_db_find(UIF_SPACE_LIVE, "rbmcfg");
      // There may be no form to destroy: UserRunDirectory has already dropped its own when
      // TearDown calls this again.
      if (c != nullptr) _uif_destroy_device(c, UIF_SPACE_LIVE);
    });
    zs_first_test_reset();
  }
  void scripts() {
    write_native(root_.drive_c() + "/kvx/bin/zelv.bat", "@echo off\nREM kvx-cmdtype: zelv\n");
    write_native(root_.drive_c() + "/kvx/bin/zelbig.bat", "@echo off\nREM kvx-cmdtype: zelv\n");
    write_native(root_.drive_c() + "/kvx/bin/other.bat", "@echo off\n");
  }
  // Looks up the expected text by number, so the tests depend on which message appears and not on
  // its wording.
  std::string title_msg(int number) {
    ZelWchar text[256] = {};
    zs_titlemsg(number, text);
    return narrow(text);
  }
  std::string chosen() {
    // Stays null if no selection is reported, and the result is then an empty string.
    const ZelWchar* text = nullptr;
    uif_stderr_of([&] { uif_option_menu_get_selection("rbmcfg", "zelvancmd", nullptr, &text); });
    return text != nullptr ? narrow(text) : "";
  }
  void choose(const char* name) {
    // Widens character by character, which is right for plain ASCII names only. The entry array
    // points into this string, so it must live until the call returns.
    std::u16string wide(name, name + strlen(name));
    const ZelWchar* entries[] = {wide.c_str()};
    uif_stderr_of([&] { uif_option_menu_set_entries("rbmcfg", "zelvancmd", 1, 0, entries, nullptr, 0); });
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

TEST_F(RbmDlg, NoStartCommandIsRefused) {
  uif_stderr_of([] { zs_proc_rbmcfg(); });
  EXPECT_EQ(chosen(), "");
  press("rbmcfg", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{title_msg(1601)});
  EXPECT_FALSE(has_action(55));
}

TEST_F(RbmDlg, ChecksThenStoresAndRereadsTheScript) {
  scripts();
  uif_stderr_of([] { zs_proc_rbmcfg(); });
  EXPECT_FALSE(shown("rbmcfg", "pshelp"));
  EXPECT_EQ(value("rbmcfg", "numzelv"), "1");
  EXPECT_EQ(value("rbmcfg", "timeout"), "60");
  EXPECT_EQ(value("rbmcfg", "rpcnum"), "399927");
  EXPECT_EQ(value("rbmcfg", "rbmrundir"), "C:\\kvx\\rbm_rundir");
  choose("zelbig");
  // A file where the run directory's parent should be: it cannot be made.
  write_native(root_.drive_c() + "/blocked", "");
  // Empty text has a message of its own, while text without a usable count shares the one for 0:
  // "x4" gives 1603 just as "0" and "-4" do.
  struct Case {
    const char* field;
    std::string text;
    int message;
  } cases[] = {
      {"numzelv", "", 1602},          {"numzelv", "0", 1603},       {"numzelv", "-4", 1603},
      {"numzelv", "x4", 1603},        {"timeout", "", 1604},        {"timeout", "0", 1605},
      {"rpcnum", "", 1606},           {"rpcnum", "00", 1607},       {"rbmrundir", "", 401},
      {"rbmrundir", "C:\\blocked\\run", 402},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.field) + " " + k.text);
    // The old text is typed back after the check, so each row meets a form with a single bad
    // field.
    const std::string old = value("rbmcfg", k.field);
    type("rbmcfg", k.field, k.text);
    press("rbmcfg", "ok");
    EXPECT_EQ(box_texts(), std::vector<std::string>{title_msg(k.message)});
    EXPECT_FALSE(has_action(55));
    type("rbmcfg", k.field, old);
  }
  // The default run directory is left to the script writer.
  type("rbmcfg", "numzelv", "4 batch");
  press("rbmcfg", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  ASSERT_TRUE(has_action(55));
  EXPECT_FALSE(std::filesystem::exists(root_.drive_c() + "/kvx/rbm_rundir"));
  const RbmInfo& rbm = zs_get_state()->rbm;
  EXPECT_STREQ(rbm.cmdfile, "C:\\kvx\\bin\\zelbig.bat");
  EXPECT_EQ(rbm.numzelv, 4);
  EXPECT_EQ(rbm.timeout, 60);
  EXPECT_EQ(rbm.rpcnum, 399927);
  ASSERT_EQ(zs_write_rbm_startup("C:\\kvx", "", &rbm), 1);

  // Without this the fields could simply be those of the first opening.
  drop_form();
  uif_stderr_of([] { zs_proc_rbmcfg(); });
  EXPECT_EQ(chosen(), "zelbig");
  EXPECT_EQ(value("rbmcfg", "numzelv"), "4");
  EXPECT_EQ(value("rbmcfg", "rbmrundir"), "C:\\kvx\\rbm_rundir");
}

// A run directory of the user's: made when missing, taken when there.
TEST_F(RbmDlg, UserRunDirectory) {
  scripts();
  // Both rounds share one drive, so the directory that round 0 makes is the one round 1 finds.
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    uif_stderr_of([] { zs_proc_rbmcfg(); });
    type("rbmcfg", "rbmrundir", "C:\\runs\\rbm");
    press("rbmcfg", "ok");
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_directory(root_.drive_c() + "/runs/rbm"));
    EXPECT_STREQ(zs_get_state()->rbm.rundir, "C:\\runs\\rbm");
    drop_form();
  }
}

TEST_F(RbmDlg, ConsolePageRefusesTextMode) {
  // The call ends the process with status 0, so it runs as a death test, in a child process.
  zs_test_set_console(1);
  EXPECT_EXIT(zs_proc_rbmcfg(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
