// The PDM server list's dialogs on the fake back end: the editor's rules
// by message, the menu's acceptance and queueing, the location step, and
// the console pages on piped input.
#include "foundation/xarray.h"
#include "setup/config/tests/dialog_support.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsservdlg.h"
#include "setup/config/zsservlist.h"
#include "setup/zspriv.h"
#include "setup/zsqueue.h"
#include "setup/zswizhooks.h"

namespace {

int s_next_runs = 0;
int next_stub() {
  s_next_runs++;
  return 1;
}

class ServDlg : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", "1");
    zs_set_prodname("zelpdm");
    zs_add_action(12, 0);
    SetupAction* a = &zs_get_state()->actions[0];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, "C:\\pdm");
    add_dialog_type(&a->dialogs, 0, 1);
    add_dialog_type(&a->dialogs, 21, 1);
    zs_set_dialog_pos(0, 0);
    zs_set_dialog_func(21, next_stub);
    s_next_runs = 0;
    zs_servmenu_reset();
  }
  void TearDown() override {
    zs_set_dialog_func(21, nullptr);
    SetEnvironmentVariableA("ZELSETUP_USERPRIV", nullptr);
    DialogTest::TearDown();
  }
  std::vector<int> queue() {
    SetupAction* a = &zs_get_state()->actions[0];
    return std::vector<int>(a->dialogs, a->dialogs + XAR_COUNT(&a->dialogs));
  }
  std::vector<std::string> table() {
    std::vector<std::string> out;
    for (int r = 0; r < rows("sledit", "sltab"); r++) {
      out.push_back(cell("sledit", "sltab", r, 0) + " " + cell("sledit", "sltab", r, 1));
    }
    return out;
  }
  void add_server(const char* name, int port) {
    ServerListRow row = {};
    zs_copy_text(row.name, ZS_PATH_SIZE, name);
    row.port = port;
    xar_alloc_or_append(&zs_get_state()->servlist, 1, sizeof row, 8, &row);
  }
};

TEST_F(ServDlg, EditorStartsEmptyWithTheDefaultPort) {
  zs_get_state()->server.port = -1;
  uif_stderr_of([] { zs_proc_sledit(); });
  EXPECT_EQ(zs_get_state()->server.port, 391783);
  EXPECT_EQ(rows("sledit", "sltab"), 0);
  EXPECT_EQ(value("sledit", "port"), "391783");
  EXPECT_EQ(value("sledit", "name"), "");
  EXPECT_FALSE(shown("sledit", "pshelp"));
  // OK with no rows is refused.
  press("sledit", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{msg(729)});
  EXPECT_EQ(s_next_runs, 0);
}

// The editor's add and replace rules as a table: the button, the rows
// selected, the fields, and the message (none: the table after it).
TEST_F(ServDlg, EditorRulesByMessage) {
  struct Case {
    const char* button;
    std::vector<int> selected;
    const char* name;
    const char* port;
    std::string message;
    std::vector<std::string> after;
  };
  const std::string long_name(256, 'h');
  const std::vector<std::string> start = {"alpha 391783", "beta 5"};
  const Case cases[] = {
      {"add", {}, "gamma", "7", "", {"alpha 391783", "beta 5", "gamma 7"}},
      {"add", {}, "", "7", msg(723), start},
      {"add", {}, "a b", "7", msg(727), start},
      {"add", {}, long_name.c_str(), "7", msg(728), start},
      {"add", {}, "beta", "7", msg(726), start},
      {"add", {}, "gamma", "", msg(724), start},
      {"add", {}, "gamma", "-7", msg(725), start},
      {"add", {}, "gamma", "7x", msg(725), start},
      {"edit", {}, "gamma", "7", msg(721), start},
      {"edit", {0, 1}, "gamma", "7", msg(722), start},
      {"edit", {0}, "beta", "7", msg(726), start},
      {"edit", {0}, "alpha", "8", "", {"alpha 8", "beta 5"}},
      {"edit", {0}, "delta", "9", "", {"delta 9", "beta 5"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.button) + " " + k.name + " " + k.port);
    zs_init_state();
    zs_set_prodname("zelpdm");
    add_server("alpha", 391783);
    add_server("beta", 5);
    uif_stderr_of([] { zs_proc_sledit(); });
    ASSERT_EQ(table(), start);
    select_rows("sledit", "sltab", k.selected);
    type("sledit", "name", k.name);
    type("sledit", "port", k.port);
    boxes_.clear();
    press("sledit", k.button);
    EXPECT_EQ(box_texts(),
              k.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.message});
    EXPECT_EQ(table(), k.after);
    if (k.message.empty()) {
      EXPECT_EQ(value("sledit", "name"), "");
      EXPECT_EQ(value("sledit", "port"), "391783");
    }
  }
}

// Selecting one row fills the fields; OK rebuilds the list in table order.
TEST_F(ServDlg, EditorSelectionAndOk) {
  add_server("alpha", 391783);
  add_server("beta", 5);
  uif_stderr_of([] { zs_proc_sledit(); });
  select_rows("sledit", "sltab", {1});
  uif_stderr_of([] { _uif_dispatch_by_name("sledit", "sltab", UIF_REASON_SELECT, nullptr); });
  EXPECT_EQ(value("sledit", "name"), "beta");
  EXPECT_EQ(value("sledit", "port"), "5");
  // Delete asks, with the entry fields reset.
  zs_box_test_answer(1);
  press("sledit", "del");
  EXPECT_EQ(value("sledit", "name"), "");
  EXPECT_EQ(table(), std::vector<std::string>{"alpha 391783"});
  boxes_.clear();
  press("sledit", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  ASSERT_EQ(XAR_COUNT(&zs_get_state()->servlist), 1);
  EXPECT_STREQ(zs_get_state()->servlist[0].name, "alpha");
  EXPECT_EQ(zs_get_state()->servlist[0].port, 391783);
  EXPECT_EQ(s_next_runs, 1);
}

// The menu's acceptance test as a table over the passes of one run.
TEST_F(ServDlg, MenuAcceptance) {
  struct Pass {
    int server, client;
    int accepted;
  };
  struct Case {
    int port;
    std::vector<Pass> passes;
  };
  const Case cases[] = {
      {391783, {{0, 0, 0}, {0, 1, 1}, {0, 0, 1}}},
      {391783, {{1, 0, 0}, {1, 1, 0}}},
      {-1, {{0, 0, 1}, {1, 0, 1}}},
      {-1, {{0, 1, 1}, {0, 0, 1}}},
  };
  for (const Case& k : cases) {
    zs_servmenu_reset();
    zs_get_state()->server.port = k.port;
    for (const Pass& p : k.passes) {
      SCOPED_TRACE(std::to_string(k.port) + " " + std::to_string(p.server) + std::to_string(p.client));
      int message = 0;
      EXPECT_EQ(zs_servmenu_accept(p.server, p.client, &message), p.accepted);
      EXPECT_EQ(message, p.accepted ? 0 : 704);
    }
  }
}

// The menu on the form: the server part is off and insensitive for PDM;
// nothing chosen with a port set is refused; the client queues the editor,
// the client command step and the menu again; nothing then ends it.
TEST_F(ServDlg, MenuQueuesAndComesBack) {
  zs_get_state()->server.port = 391783;
  uif_stderr_of([] { zs_proc_servmenu(); });
  EXPECT_FALSE(sensitive("pdmsmenu", "server"));
  EXPECT_EQ(uif_toggle_get_state("pdmsmenu", "server"), 0);
  EXPECT_FALSE(shown("pdmsmenu", "pshelp"));
  uif_stderr_of([] { uif_toggle_set_state("pdmsmenu", "client", 0); });
  press("pdmsmenu", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{msg(704)});
  uif_stderr_of([] { uif_toggle_set_state("pdmsmenu", "client", 1); });
  press("pdmsmenu", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  EXPECT_EQ(queue(), (std::vector<int>{0, 21, 2, 15, 0}));
  EXPECT_EQ(s_next_runs, 1);
  // The menu again: both off now; nothing chosen is accepted.
  add_dialog_type(&zs_get_state()->actions[0].dialogs, 21, 1);
  zs_set_dialog_pos(0, 4);
  uif_stderr_of([] { zs_proc_servmenu(); });
  EXPECT_EQ(uif_toggle_get_state("pdmsmenu", "client"), 0);
  press("pdmsmenu", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  EXPECT_EQ(queue(), (std::vector<int>{0, 21, 2, 15, 0, 21}));
  EXPECT_EQ(s_next_runs, 2);
}

// The location step: with no list known it stores the path in the load
// point's directory for this computer; a known list is kept (700) or, when
// its mode cannot change, sends the user home (701).
TEST_F(ServDlg, LocationStep) {
  uif_stderr_of([] { zs_proc_slloc(); });
  ZsHostDirs dirs;
  zs_host_etc_dir(&dirs, "C:\\pdm");
  EXPECT_EQ(value("slloc", "lptxt"), dirs.place[0]);
  EXPECT_FALSE(sensitive("slloc", "sys"));
  EXPECT_FALSE(sensitive("slloc", "systxt"));
  EXPECT_FALSE(shown("slloc", "pshelp"));
  press("slloc", "ok");
  EXPECT_EQ(std::string(zs_get_state()->servlist_file), std::string(dirs.place[0]) + "pdmservers.txt");
  EXPECT_EQ(s_next_runs, 1);

  // A known, writable list: the information box, whose OK goes on.
  write_native(root_.drive_c() + "/pdm/list.txt", "a 1\n");
  zs_copy_text(zs_get_state()->servlist_file, ZS_PATH_SIZE, "C:\\pdm\\list.txt");
  zs_set_dialog_pos(0, 0);
  zs_box_test_answer(1);
  uif_stderr_of([] { zs_proc_slloc(); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 157);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_MESSAGE);
  EXPECT_EQ(boxes_[0].text, msg(700, "C:\\pdm\\list.txt"));
  boxes_.clear();
  // A list whose mode cannot change: 701.
  zs_copy_text(zs_get_state()->servlist_file, ZS_PATH_SIZE, "C:\\pdm\\gone.txt");
  uif_stderr_of([] { zs_proc_slloc(); });
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_ERROR);
  EXPECT_EQ(boxes_[0].text, msg(701, "C:\\pdm\\gone.txt"));
  EXPECT_EQ(s_next_runs, 1);
}

// The editor's console page: add two servers (the second name taken
// first), edit one, list, done.
TEST_F(ServDlg, ConsoleEditor) {
  zs_test_set_console(1);
  std::string out;
  {
    PipedInput in(root_.drive_c() + "/answers",
                  "3\nalpha\n\n"         // add alpha, default port
                  "3\nalpha\nbeta\n5\n"  // add: alpha is taken, beta 5
                  "5\n1\nalpha2\n\n"     // edit row 1, keep its port
                  "2\n"                  // list
                  "1\n");                // done
    out = uif_stdout_of([] { zs_proc_sledit(); });
  }
  EXPECT_NE(out.find(msg(726)), std::string::npos) << out;
  ASSERT_EQ(XAR_COUNT(&zs_get_state()->servlist), 2);
  EXPECT_STREQ(zs_get_state()->servlist[0].name, "alpha2");
  EXPECT_EQ(zs_get_state()->servlist[0].port, 391783);
  EXPECT_STREQ(zs_get_state()->servlist[1].name, "beta");
  EXPECT_EQ(zs_get_state()->servlist[1].port, 5);
  EXPECT_EQ(s_next_runs, 1);
}

// The menu's console page: the client chosen queues its steps.
TEST_F(ServDlg, ConsoleMenu) {
  zs_test_set_console(1);
  zs_get_state()->server.port = 391783;
  {
    PipedInput in(root_.drive_c() + "/answers", "2\n");
    uif_stdout_of([] { zs_proc_servmenu(); });
  }
  EXPECT_EQ(queue(), (std::vector<int>{0, 21, 2, 15, 0}));
  EXPECT_EQ(s_next_runs, 1);
  // Back after the pass: no more parts ends the menu.
  add_dialog_type(&zs_get_state()->actions[0].dialogs, 21, 1);
  zs_set_dialog_pos(0, 4);
  {
    PipedInput in(root_.drive_c() + "/answers2", "2\n");
    uif_stdout_of([] { zs_proc_servmenu(); });
  }
  EXPECT_EQ(queue(), (std::vector<int>{0, 21, 2, 15, 0, 21}));
  EXPECT_EQ(s_next_runs, 2);
}

}  // namespace
