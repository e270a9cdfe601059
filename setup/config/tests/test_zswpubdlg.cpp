// The web publishing form on the fake back end: each path's refusals by
// message, the values stored before a refusal kept, the document root
// made the load point and the loop gone on; the console page on piped
// input asks until each path exists.
#include <filesystem>

#include "foundation/xarray.h"
#include "setup/config/tests/dialog_support.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zswpubdlg.h"
#include "setup/zsarchlang.h"
#include "setup/zswizhooks.h"

namespace {

// Shared by the three stubbed hooks, so it tells that the wizard went on, not to which step.
int s_next_runs = 0;
int next_stub() {
  s_next_runs++;
  return 1;
}

// Runs the page with the following wizard steps stubbed, on a small web tree and a single action
// of type 61. That action is actions[0], whose load point the tests read.
class WpubDlg : public DialogTest {
 protected:
  // The hooks are saved before they are replaced, and the state is initialised before the action
  // is added to it. The counter is cleared last, so a test counts from zero.
  void SetUp() override {
    DialogTest::SetUp();
    zs_set_prodname("zelvantel");
    saved_ = *zs_wizard_hooks();
    zs_wizard_hooks()->ask_path = next_stub;
    zs_wizard_hooks()->show_archlang = next_stub;
    zs_wizard_hooks()->show_actsum = next_stub;
    zs_wizard_hooks()->wpubcfg = nullptr;
    std::filesystem::create_directories(root_.drive_c() + "/web/cgi-bin");
    std::filesystem::create_directories(root_.drive_c() + "/web/docs");
    write_native(root_.drive_c() + "/web/mime.types", "text/html html\n");
    zs_init_state();
    zs_add_action(61, 0);
    zs_first_action_path();
    s_next_runs = 0;
  }
  // The form is looked up first because it may not exist, and it is destroyed while the base
  // fixture is still up. The hook table is global, so it must be put back or the stubs would leak
  // into later tests.
  void TearDown() override {
    uif_stderr_of([] {
      uifComponent* c = _uif_db_find(UIF_SPACE_LIVE, "wpubcfg");
      if (c != nullptr) _uif_destroy_device(c, UIF_SPACE_LIVE);
    });
    *zs_wizard_hooks() = saved_;
    DialogTest::TearDown();
  }
  // Gives the expected text from the message number, narrowed to compare with box texts and
  // console output, so the tests hold no wording of their own.
  std::string title_msg(int number) {
    ZelWchar text[256] = {};
    zs_titlemsg(number, text);
    return narrow(text);
  }
  ZsWizardHooks saved_;
};

TEST_F(WpubDlg, OkChecksEachPathInTurn) {
  uif_stderr_of([] { zs_proc_wpubcfg(); });
  EXPECT_FALSE(shown("wpubcfg", "pshelp"));
  // Each path has two refusals, one for empty text or a blank in it and one for a path that is
  // missing or of the wrong kind: 1658 and 1661 for the CGI directory, 1660 and 1663 for the MIME
  // types, 1659 and 1662 for the document root. The rows for a later path keep the earlier ones
  // valid, since an earlier refusal would hide the later one.
  struct Case {
    const char *cgi, *mime, *docs;
    int message;  // 0: accepted
  } cases[] = {
      {"", "C:\\web\\mime.types", "C:\\web\\docs", 1658},
      {"C:\\web\\cgi bin", "C:\\web\\mime.types", "C:\\web\\docs", 1658},
      {"C:\\web\\none", "C:\\web\\mime.types", "C:\\web\\docs", 1661},
      // The MIME types must be a file, the CGI directory a directory.
      {"C:\\web\\mime.types", "C:\\web\\mime.types", "C:\\web\\docs", 1661},
      {"C:\\web\\cgi-bin", "", "C:\\web\\docs", 1660},
      {"C:\\web\\cgi-bin", "C:\\web\\none.types", "C:\\web\\docs", 1663},
      {"C:\\web\\cgi-bin", "C:\\web\\docs", "C:\\web\\docs", 1663},
      {"C:\\web\\cgi-bin", "C:\\web\\mime.types", "C:\\my docs", 1659},
      {"C:\\web\\cgi-bin", "C:\\web\\mime.types", "C:\\web\\none", 1662},
      {"C:\\web\\cgi-bin", "C:\\web\\mime.types", "C:\\web\\docs", 0},
  };
  // The cases share one open form, so all three fields are typed anew each time. The accepted row
  // has to stay last: the counter is not cleared between rows, and a refusal after it would find 1
  // instead of 0.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.cgi) + " " + k.mime + " " + k.docs);
    type("wpubcfg", "cgidir", k.cgi);
    type("wpubcfg", "mimepath", k.mime);
    type("wpubcfg", "docrootdir", k.docs);
    press("wpubcfg", "ok");
    EXPECT_EQ(box_texts(), k.message != 0 ? std::vector<std::string>{title_msg(k.message)}
                                          : std::vector<std::string>{});
    EXPECT_EQ(s_next_runs, k.message != 0 ? 0 : 1);
  }
  // A refused path is still stored, as are the ones before it.
  SetupState* s = zs_get_state();
  EXPECT_STREQ(s->wpub_cgidir, "C:\\web\\cgi-bin");
  EXPECT_STREQ(s->wpub_mimepath, "C:\\web\\mime.types");
  EXPECT_STREQ(s->wpub_docroot, "C:\\web\\docs");
  // The load point is the document root just accepted, not a path set in SetUp.
  EXPECT_STREQ(s->actions[0].loadpoint, "C:\\web\\docs");
}

TEST_F(WpubDlg, ConsolePageAsksUntilEachPathExists) {
  zs_test_set_console(1);
  std::string out;
  {
    // Five answers serve three questions: the CGI directory and the document root are each asked
    // twice, the MIME types once. The missing first answers bring messages 1661 and 1662. The
    // block ends the piped input before the checks.
    PipedInput in(root_.drive_c() + "/answers",
                  "C:\\web\\none\nC:\\web\\cgi-bin\n"
                  "C:\\web\\mime.types\n"
                  "C:\\web\\nodocs\nC:\\web\\docs\n");
    out = uif_stdout_of([] { zs_proc_wpubcfg(); });
  }
  EXPECT_NE(out.find(title_msg(1661)), std::string::npos) << out;
  EXPECT_NE(out.find(title_msg(1662)), std::string::npos) << out;
  EXPECT_STREQ(zs_get_state()->wpub_cgidir, "C:\\web\\cgi-bin");
  EXPECT_STREQ(zs_get_state()->actions[0].loadpoint, "C:\\web\\docs");
  EXPECT_EQ(s_next_runs, 1);
}

}  // namespace
