// The application manager's menu dialog on the fake back end: the rows
// read from config.apm, the table's rules by message (a stray quote
// refused), OK queuing the configure step whose rewrite reads back the
// same rows, and the console page on piped input.
#include <filesystem>

#include "foundation/xarray.h"
#include "setup/config/tests/dialog_support.h"
#include "setup/config/zsappmenu.h"
#include "setup/config/zsappmenudlg.h"
#include "setup/zsarchlang.h"
#include "setup/zswizhooks.h"

namespace {

const char kConfig[] =
    "# application manager menu\n"
    "\n\nstart_on_appmgr_start\n"
    "        \"C:\\kvx\\bin\\daemon.bat\"\n"
    "\n\nstart\n"
    "    zel \"Model Zel/Vantel\" \"C:\\kvx\\bin\\zelvantel.bat\"\n"
    "        \"Notepad\" \"C:\\windows\\notepad.exe\"\n";

int s_next_runs = 0;
// Put in place of three wizard hooks, so that a test of this dialog does not run on into the
// wizard's real path, summary or home steps.
int next_stub() {
  s_next_runs++;
  return 1;
}

class AppmenuDlg : public DialogTest {
 protected:
  // The hooks are shared by the whole process, so they are copied before the stubs go in and put
  // back in TearDown. The load point is set before any test opens the dialog, because config.apm
  // is looked up below it.
  void SetUp() override {
    DialogTest::SetUp();
    saved_ = *zs_wizard_hooks();
    zs_wizard_hooks()->ask_path = next_stub;
    zs_wizard_hooks()->show_actsum = next_stub;
    zs_wizard_hooks()->confirm_home = next_stub;
    zs_free_apm_start_rows();
    zs_init_state();
    zs_add_action(59, 0);
    zs_copy_text(zs_get_state()->actions[0].loadpoint, ZS_PATH_SIZE, "C:\\kvx");
    zs_first_action_path();
    s_next_runs = 0;
    write_native(apm(), kConfig);
  }
  void TearDown() override {
    zs_free_apm_start_rows();
    // A form left live would carry its table and fields into the next test. The null check is for
    // tests that never build one, such as the missing file and the console page.
    uif_stderr_of([] {
      uifComponent* c = _uif_db_find(UIF_SPACE_LIVE, "appmgrcfg");
      if (c != nullptr) _uif_destroy_device(c, UIF_SPACE_LIVE);
    });
    *zs_wizard_hooks() = saved_;
    DialogTest::TearDown();
  }
  std::string apm() const { return root_.drive_c() + "/kvx/appmgr/text/usascii/config.apm"; }
  std::vector<std::string> table() {
    std::vector<std::string> out;
    for (int r = 0; r < rows("appmgrcfg", "appmgrtab"); r++) {
      out.push_back(cell("appmgrcfg", "appmgrtab", r, 0) + "|" + cell("appmgrcfg", "appmgrtab", r, 1) + "|" +
                    cell("appmgrcfg", "appmgrtab", r, 2));
    }
    return out;
  }
  // The rows OK has left for the configure step, as keyword, label and path. The label already
  // carries its quotes and type, and a row without a keyword starts with a bare bar.
  std::vector<std::string> start_rows() {
    std::vector<std::string> out;
    for (int i = 0; i < zs_count_apm_start_rows(); i++) {
      const AppmgrStartRow* r = zs_get_apm_start_row(i);
      out.push_back(std::string(r->word) + "|" + r->label + "|" + r->path);
    }
    return out;
  }
  int last_action() {
    SetupState* s = zs_get_state();
    return s->actions[XAR_COUNT(&s->actions) - 1].type;
  }
  ZsWizardHooks saved_;
};

TEST_F(AppmenuDlg, MissingFileShowsNoDialog) {
  std::filesystem::remove(apm());
  // Starts at 1 so that the 0 expected below can come from the call alone.
  int answer = 1;
  uif_stderr_of([&] { answer = zs_proc_appmgr(); });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(box_texts(), std::vector<std::string>{msg(780)});
  EXPECT_FALSE(live("appmgrcfg"));
}

// The rows as read, then add, edit and select by message.
TEST_F(AppmenuDlg, TableRulesByMessage) {
  uif_stderr_of([] { zs_proc_appmgr(); });
  EXPECT_FALSE(shown("appmgrcfg", "pshelp"));
  EXPECT_EQ(table(), (std::vector<std::string>{"Model|C:\\kvx\\bin\\zelvantel.bat|Zel/Vantel",
                                               "Notepad|C:\\windows\\notepad.exe|Other"}));
  // The steps share one table and run in order, so each `after` builds on the one before. An empty
  // `message` means the step must succeed; a refused one must leave the rows as they were. Edit
  // needs exactly one selected row. It takes the type from the menu, not from the old row, which
  // is why Notepad's Other becomes Zel/Vantel.
  struct Step {
    const char* button;
    std::vector<int> selected;
    std::string command, path, message;
    std::vector<std::string> after;
  };
  const std::vector<std::string> two = table();
  const Step steps[] = {
      {"add", {}, "", "C:\\x.exe", msg(778), two},
      {"add", {}, "X", "", msg(779), two},
      // A quote outside the sub-menu form would corrupt the file.
      {"add", {}, "Bad\"name", "C:\\x.exe", msg(781), two},
      {"add", {}, "X", "C:\\a\"b.exe", msg(781), two},
      {"edit", {}, "X", "C:\\x.exe", msg(1000), two},
      {"edit", {0, 1}, "X", "C:\\x.exe", msg(777), two},
      {"add",
       {},
       "Tools\".\"Mill",
       "C:\\nc\\mill.bat",
       "",
       {two[0], two[1], "Tools\".\"Mill|C:\\nc\\mill.bat|Zel/Vantel"}},
      {"edit",
       {1},
       "Editor",
       "C:\\ed.exe",
       "",
       {two[0], "Editor|C:\\ed.exe|Zel/Vantel", "Tools\".\"Mill|C:\\nc\\mill.bat|Zel/Vantel"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.button) + " " + s.command);
    select_rows("appmgrcfg", "appmgrtab", s.selected);
    type("appmgrcfg", "command", s.command);
    type("appmgrcfg", "path", s.path);
    // Emptied just before the press, so that the boxes compared are those of the button.
    boxes_.clear();
    press("appmgrcfg", s.button);
    EXPECT_EQ(box_texts(), s.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.message});
    EXPECT_EQ(table(), s.after);
    if (s.message.empty()) {
      EXPECT_EQ(value("appmgrcfg", "command"), "");
    }
  }
  // Selecting one row fills the fields and puts its type first.
  select_rows("appmgrcfg", "appmgrtab", {1});
  uif_stderr_of([] { _uif_dispatch_by_name("appmgrcfg", "appmgrtab", UIF_REASON_SELECT, nullptr); });
  EXPECT_EQ(value("appmgrcfg", "command"), "Editor");
  EXPECT_EQ(value("appmgrcfg", "path"), "C:\\ed.exe");
  select_rows("appmgrcfg", "appmgrtab", {0, 1});
  boxes_.clear();
  uif_stderr_of([] { _uif_dispatch_by_name("appmgrcfg", "appmgrtab", UIF_REASON_SELECT, nullptr); });
  EXPECT_EQ(box_texts(), std::vector<std::string>{msg(777)});
}

// OK queues the configure step; its rewrite reads back as the same rows.
TEST_F(AppmenuDlg, OkQueuesTheRewrite) {
  uif_stderr_of([] { zs_proc_appmgr(); });
  type("appmgrcfg", "command", "Mill");
  type("appmgrcfg", "path", "C:\\nc\\mill.bat");
  // A new row takes the menu's first entry as its type. Zel/NCPOST is put first here; with
  // Zel/Vantel in front, Mill would get that type in its label and the keyword `zel`.
  uif_stderr_of([] {
    const ZelWchar* entries[] = {u"Zel/NCPOST", u"Zel/Vantel", u"Other"};
    uif_option_menu_set_entries("appmgrcfg", "type", 3, 0, entries, nullptr, 0);
  });
  press("appmgrcfg", "add");
  const std::vector<std::string> rows_before = table();
  press("appmgrcfg", "ok");
  EXPECT_EQ(last_action(), 60);
  EXPECT_EQ(start_rows(), (std::vector<std::string>{"zel|\"Model Zel/Vantel\"|C:\\kvx\\bin\\zelvantel.bat",
                                                    "|\"Notepad\"|C:\\windows\\notepad.exe",
                                                    "|\"Mill Zel/NCPOST\"|C:\\nc\\mill.bat"}));
  ASSERT_EQ(zs_cfg_appmgr(&zs_get_state()->actions[0]), 1);
  EXPECT_NE(read_native(apm()).find("     \"Mill Zel/NCPOST\" \"C:\\nc\\mill.bat\"\n"), std::string::npos)
      << read_native(apm());
  EXPECT_NE(read_native(apm()).find("daemon.bat"), std::string::npos);
  // Opening the dialog again reads the rewritten file, so equal tables show that command, path and
  // type survive the way from table to waiting rows to file and back.
  uif_stderr_of([] { zs_proc_appmgr(); });
  EXPECT_EQ(table(), rows_before);
}

// An emptied table is not the same as no answer from the dialog. In both cases no rows are
// waiting, but without an answer the step keeps the file's entries, while here it must drop the
// start section. A check of the row count alone would bring the deleted entries back.
TEST_F(AppmenuDlg, OkWithAnEmptyTableWritesNoStartSection) {
  uif_stderr_of([] { zs_proc_appmgr(); });
  select_rows("appmgrcfg", "appmgrtab", {0, 1});
  zs_box_test_answer(1);
  press("appmgrcfg", "del");
  zs_box_test_answer(-1);
  ASSERT_EQ(rows("appmgrcfg", "appmgrtab"), 0);
  press("appmgrcfg", "ok");
  ASSERT_EQ(zs_cfg_appmgr(&zs_get_state()->actions[0]), 1);
  EXPECT_EQ(read_native(apm()).find("\nstart\n"), std::string::npos) << read_native(apm());
}

// The console page: list, add (one refused), delete, edit, done, continue.
TEST_F(AppmenuDlg, ConsolePage) {
  zs_test_set_console(1);
  std::string out;
  {
    // Answers are read strictly in turn, so a prompt added or removed shifts all later ones; even
    // the refused add uses up its type answer. Rows are numbered from 1. The list goes from Model,
    // Notepad to Model, Notepad, Mill, then loses number 2, and the edit of number 1 leaves Big
    // Model, Mill.
    PipedInput in(root_.drive_c() + "/answers",
                  "2\n"                              // list
                  "3\nMill\nC:\\nc\\mill.bat\n2\n"   // add, Zel/NCPOST
                  "3\nBad\"x\nC:\\x.exe\n1\n"        // add: refused
                  "4\n2\n1\n"                        // delete Notepad, confirmed
                  "5\n1\nBig Model\nC:\\big.bat\n1\n"  // edit the first
                  "1\n"                              // done
                  "1\n");                            // continue
    out = uif_stdout_of([] { zs_proc_appmgr(); });
  }
  EXPECT_NE(out.find("Notepad"), std::string::npos) << out;
  EXPECT_NE(out.find(msg(781)), std::string::npos) << out;
  EXPECT_EQ(start_rows(), (std::vector<std::string>{"zel|\"Big Model Zel/Vantel\"|C:\\big.bat",
                                                    "|\"Mill Zel/NCPOST\"|C:\\nc\\mill.bat"}))
      << out;
  EXPECT_EQ(last_action(), 60);
}

}  // namespace
