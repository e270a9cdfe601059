// The on-line help step on the fake back end: the list's rules by message,
// the browser checks, what OK stores and what the file then holds, and the
// console page on piped input.
#include "foundation/xarray.h"
#include "setup/config/tests/dialog_support.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zshelpcfg.h"
#include "setup/config/zshelpdlg.h"
#include "setup/zsarchlang.h"
#include "setup/zswizhooks.h"

namespace {

int s_path_runs = 0;
int path_stub() {
  s_path_runs++;
  return 1;
}

std::string title_msg(int number) {
  ZelWchar text[256] = {};
  zs_titlemsg(number, text);
  return narrow(text);
}

class HelpDlg : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    zs_set_prodname("zelvantel");
    saved_ = *zs_wizard_hooks();
    zs_wizard_hooks()->ask_path = path_stub;
    actions();
    std::filesystem::create_directories(root_.drive_c() + "/docs");
    std::filesystem::create_directories(root_.drive_c() + "/more");
    write_native(root_.drive_c() + "/web/browser.EXE", "");
    write_native(root_.drive_c() + "/web/readme.txt", "");
  }
  void TearDown() override {
    *zs_wizard_hooks() = saved_;
    DialogTest::TearDown();
  }
  // The help action first; the path loop stands at it, with actions after
  // it so that going on reaches the path step's stand-in.
  void actions() {
    zs_init_state();
    for (int type : {63, 0, 1}) zs_add_action(type, 0);
    zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, "C:\\zel");
    zs_first_action_path();
    s_path_runs = 0;
  }
  std::vector<std::string> table() {
    std::vector<std::string> out;
    for (int r = 0; r < rows("kvxhelp", "tab_kvxhelp"); r++)
      out.push_back(cell("kvxhelp", "tab_kvxhelp", r, 0));
    return out;
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    ZsName* list = zs_get_state()->helppaths;
    for (int i = 0; list != nullptr && i < XAR_COUNT(&zs_get_state()->helppaths); i++) out.push_back(list[i]);
    return out;
  }
  ZsWizardHooks saved_;
};

// The list's add, replace and delete as steps by message.
TEST_F(HelpDlg, ListRulesByMessage) {
  uif_stderr_of([] { zs_proc_help(); });
  EXPECT_FALSE(shown("kvxhelp", "pshelp"));
  EXPECT_FALSE(sensitive("kvxhelp", "local_netscape_path"));
  const std::string long_path = "C:\\" + std::string(300, 'd');
  const std::string wide_path = "C:\\" + std::string(250, 'w');
  struct Step {
    const char* button;
    std::vector<int> selected;
    std::string path;
    std::string message;
    std::vector<std::string> after;
  };
  const Step steps[] = {
      {"add_kvxhelp", {}, "C:\\docs", "", {"C:\\docs"}},
      {"add_kvxhelp", {}, "", msg(1540), {"C:\\docs"}},
      {"add_kvxhelp", {}, "C:\\my docs", title_msg(1542), {"C:\\docs"}},
      {"add_kvxhelp", {}, "C:\\docs", msg(1541), {"C:\\docs"}},
      {"add_kvxhelp", {}, "docs", msg(1545, "docs"), {"C:\\docs"}},
      // "~" separates the paths in the file: refused.
      {"add_kvxhelp", {}, "C:\\PROGRA~1\\docs", msg(1550), {"C:\\docs"}},
      {"add_kvxhelp", {}, long_path, msg(1551), {"C:\\docs"}},
      {"add_kvxhelp", {}, "C:\\more", "", {"C:\\docs", "C:\\more"}},
      {"edit_kvxhelp", {}, "C:\\x", msg(721), {"C:\\docs", "C:\\more"}},
      {"edit_kvxhelp", {0, 1}, "C:\\x", msg(722), {"C:\\docs", "C:\\more"}},
      {"edit_kvxhelp", {0}, "C:\\docs", msg(1541), {"C:\\docs", "C:\\more"}},
      {"edit_kvxhelp", {0}, "C:\\x", "", {"C:\\more", "C:\\x"}},
      {"add_kvxhelp", {}, wide_path, "", {"C:\\more", "C:\\x", wide_path}},
      {"add_kvxhelp", {}, wide_path + "2", "", {"C:\\more", "C:\\x", wide_path, wide_path + "2"}},
      {"add_kvxhelp",
       {},
       wide_path + "3",
       "",
       {"C:\\more", "C:\\x", wide_path, wide_path + "2", wide_path + "3"}},
      // The KVX_DOCS line is read back in 1024 bytes.
      {"add_kvxhelp",
       {},
       wide_path + "4",
       msg(1551),
       {"C:\\more", "C:\\x", wide_path, wide_path + "2", wide_path + "3"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.button) + " " + s.path.substr(0, 20));
    select_rows("kvxhelp", "tab_kvxhelp", s.selected);
    uif_stderr_of([] { _uif_dispatch_by_name("kvxhelp", "tab_kvxhelp", UIF_REASON_SELECT, nullptr); });
    type("kvxhelp", "path_kvxhelp", s.path);
    boxes_.clear();
    press("kvxhelp", s.button);
    EXPECT_EQ(box_texts(),
              s.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.message});
    EXPECT_EQ(table(), s.after);
  }
  // Delete with nothing selected: a warning with OK only.
  select_rows("kvxhelp", "tab_kvxhelp", {});
  boxes_.clear();
  press("kvxhelp", "del_kvxhelp");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_WARNING);
  EXPECT_EQ(boxes_[0].text, msg(1543));
}

// OK: the browser's checks by message, then what is stored and written.
TEST_F(HelpDlg, BrowserChecksAndOk) {
  uif_stderr_of([] { zs_proc_help(); });
  type("kvxhelp", "path_kvxhelp", "C:\\docs");
  press("kvxhelp", "add_kvxhelp");
  type("kvxhelp", "path_kvxhelp", "C:\\more");
  press("kvxhelp", "add_kvxhelp");
  uif_stderr_of([] { uif_toggle_set_state("kvxhelp", "local_netscape", 1); });
  uif_stderr_of([] { _uif_dispatch_by_name("kvxhelp", "local_netscape", UIF_REASON_ACTIVATE, nullptr); });
  EXPECT_TRUE(sensitive("kvxhelp", "local_netscape_path"));
  struct Case {
    const char* browser;
    std::string message;
  };
  const Case cases[] = {{"", msg(1546)},
                        {"C:\\web\\my browser.exe", title_msg(1547)},
                        {"C:\\web\\none.exe", msg(1548)},
                        {"C:\\web\\readme.txt", msg(1549)},
                        {"C:\\web\\browser.EXE", ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.browser);
    type("kvxhelp", "local_netscape_path", k.browser);
    boxes_.clear();
    press("kvxhelp", "ok");
    EXPECT_EQ(box_texts(),
              k.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.message});
    EXPECT_EQ(paths(), (std::vector<std::string>{"C:\\docs", "C:\\more"}));
  }
  EXPECT_STREQ(zs_get_state()->helpbrowser, "C:\\web\\browser.EXE");
  EXPECT_EQ(s_path_runs, 1);
  ASSERT_EQ(zs_write_helpcfg("C:\\zel"), 1);
  EXPECT_EQ(read_native(root_.drive_c() + "/zel/text/kvx_help.txt"),
            "KVX_DOCS C:\\docs~C:\\more\nKVX_HELP C:\\web\\browser.EXE\n");
  // Shown again: the file read back fills the form.
  actions();
  uif_stderr_of([] { zs_proc_help(); });
  EXPECT_EQ(table(), (std::vector<std::string>{"C:\\docs", "C:\\more"}));
  EXPECT_EQ(uif_toggle_get_state("kvxhelp", "local_netscape"), 1);
  EXPECT_EQ(value("kvxhelp", "local_netscape_path"), "C:\\web\\browser.EXE");
}

// OK with no path and no browser warns (1544); its OK goes on.
TEST_F(HelpDlg, NoPathsWarns) {
  uif_stderr_of([] { zs_proc_help(); });
  press("kvxhelp", "ok");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 165);
  EXPECT_EQ(boxes_[0].text, msg(1544));
  EXPECT_EQ(s_path_runs, 0);
  boxes_.clear();
  zs_box_test_answer(1);
  press("kvxhelp", "ok");
  EXPECT_EQ(s_path_runs, 1);
  EXPECT_EQ(paths(), std::vector<std::string>{});
}

// The console page: add two paths (one with "~" refused), delete one, the
// browser asked until it is a program, continue.
TEST_F(HelpDlg, ConsolePage) {
  zs_test_set_console(1);
  std::string out;
  {
    PipedInput in(root_.drive_c() + "/answers",
                  "3\nC:\\docs\n"                                   // add
                  "3\nC:\\PROGRA~1\\x\n"                            // add: refused
                  "3\nC:\\more\n"                                   // add
                  "4\n1\n1\n"                                       // delete the first, confirmed
                  "2\n"                                             // list
                  "1\n"                                             // done
                  "1\nC:\\web\\readme.txt\nC:\\web\\browser.EXE\n"  // a browser
                  "1\n");                                           // continue
    out = uif_stdout_of([] { zs_proc_help(); });
  }
  EXPECT_NE(out.find(msg(1550)), std::string::npos) << out;
  EXPECT_NE(out.find(msg(1549)), std::string::npos) << out;
  EXPECT_EQ(paths(), std::vector<std::string>{"C:\\more"}) << out;
  EXPECT_STREQ(zs_get_state()->helpbrowser, "C:\\web\\browser.EXE");
  EXPECT_EQ(s_path_runs, 1);
}

}  // namespace
