// The PDM installation-type step and the server and database step on the
// fake back end: the actions they add, the field rules by message, the
// sensitivity of the Oracle parts, the database directories, and the
// console pages on piped input.
#include <map>

#include "files/pfa.h"
#include "foundation/xarray.h"
#include "setup/config/tests/dialog_support.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zspdmdlg.h"
#include "setup/zsqueue.h"
#include "setup/zswizhooks.h"

namespace {

int s_next_runs = 0;
int next_stub() {
  s_next_runs++;
  return 1;
}

std::string title_msg(int number) {
  ZelWchar text[256] = {};
  zs_titlemsg(number, text);
  return narrow(text);
}

class PdmDlg : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    zs_set_prodname("zelpdm");
    zs_init_choices();
    zs_stdpdm_reset();
    s_next_runs = 0;
    zs_set_dialog_func(21, next_stub);
  }
  void TearDown() override {
    zs_set_dialog_func(21, nullptr);
    DialogTest::TearDown();
  }
  // One server action whose queue goes on to a stand-in dialog.
  void server_action() {
    zs_add_action(13, 0);
    SetupAction* a = &zs_get_state()->actions[0];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, "C:\\pdm");
    add_dialog_type(&a->dialogs, 13, 1);
    add_dialog_type(&a->dialogs, 21, 1);
    zs_set_dialog_pos(0, 0);
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    ZsName* list = zs_get_state()->db.paths;
    for (int i = 0; list != nullptr && i < XAR_COUNT(&zs_get_state()->db.paths); i++) out.push_back(list[i]);
    return out;
  }
  std::vector<std::string> table() {
    std::vector<std::string> out;
    for (int r = 0; r < rows("pdmscfg", "tab_dbpath"); r++)
      out.push_back(cell("pdmscfg", "tab_dbpath", r, 0));
    return out;
  }
  void set_radio(const char* dialog, const char* button) {
    uif_stderr_of([&] { uif_toggle_set_state(dialog, button, 1); });
  }
};

// The installation type as a table: the buttons set, the action added.
TEST_F(PdmDlg, InstallationTypeAddsOneAction) {
  struct Case {
    const char* type;
    int server, client;
    int action;
    int update;
    std::string message;
  };
  const Case cases[] = {
      {"full", 0, 1, 12, 0, ""},       {"full", 1, 1, 12, 0, ""},  // the server button cannot be turned on
      {"full", 0, 0, 0, 0, msg(1500)}, {"update", 0, 0, 45, 1, ""}, {"update", 0, 1, 45, 1, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.type) + std::to_string(k.server) + std::to_string(k.client));
    zs_init_state();
    uif_stderr_of([] { zs_proc_stdpdm(); });
    EXPECT_FALSE(sensitive("stdpdm", "pdmserv"));
    EXPECT_FALSE(shown("stdpdm", "pshelp"));
    set_radio("stdpdm", k.type);
    EXPECT_EQ(sensitive("stdpdm", "pdmcli"), strcmp(k.type, "full") == 0);
    uif_stderr_of([&] {
      uif_toggle_set_state("stdpdm", "pdmcli", k.client);
      if (sensitive("stdpdm", "pdmserv")) uif_toggle_set_state("stdpdm", "pdmserv", k.server);
    });
    boxes_.clear();
    press("stdpdm", "ok");
    EXPECT_EQ(box_texts(),
              k.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.message});
    SetupState* s = zs_get_state();
    if (k.action == 0) {
      EXPECT_TRUE(s->actions == nullptr || XAR_COUNT(&s->actions) == 0);
    } else {
      ASSERT_NE(s->actions, nullptr);
      ASSERT_GE(XAR_COUNT(&s->actions), 1);
      EXPECT_EQ(s->actions[0].type, k.action);
      EXPECT_EQ(s->actions[0].update, k.update);
    }
  }
}

// The first showing turns the client on; later showings keep the buttons.
TEST_F(PdmDlg, LaterShowingsKeepTheButtons) {
  uif_stderr_of([] { zs_proc_stdpdm(); });
  EXPECT_EQ(uif_toggle_get_state("stdpdm", "pdmcli"), 1);
  uif_stderr_of([] { uif_toggle_set_state("stdpdm", "pdmcli", 0); });
  zs_get_state()->demos = 1;
  uif_stderr_of([] { zs_proc_stdpdm(); });
  EXPECT_EQ(uif_toggle_get_state("stdpdm", "pdmcli"), 0);
  EXPECT_EQ(uif_toggle_get_state("stdpdm", "yes_demo"), 1);
}

TEST_F(PdmDlg, RolesAndFullPaths) {
  struct Role {
    int server, client;
    const char* role;
  };
  for (const Role& r : {Role{1, 0, "pdmserv"}, Role{0, 1, "pdmcli"}, Role{1, 1, "both"}, Role{0, 0, ""}}) {
    char role[256] = "";
    char16_t message[256] = {};
    EXPECT_EQ(zs_pdm_role_from_flags(r.server, r.client, role, message), r.role[0] != '\0');
    EXPECT_STREQ(role, r.role);
    EXPECT_EQ(narrow(message), r.role[0] != '\0' ? "" : msg(1500));
  }
  struct Path {
    const char* path;
    int full;
  };
  for (const Path& p : {Path{"C:\\db", 1}, Path{"c:db", 1}, Path{"\\db", 1}, Path{"\\\\host\\db", 1},
                        Path{"db", 0}, Path{"db\\x", 0}, Path{"", 0}}) {
    EXPECT_EQ(zs_is_full_path(p.path), p.full) << p.path;
  }
}

// The Oracle parts follow the database kind; the SID and host fields follow
// the place, and going back to remote restores the stored values.
TEST_F(PdmDlg, ServerFormSensitivity) {
  server_action();
  zs_get_state()->server.port = -1;
  zs_copy_text(zs_get_state()->db.sid, ZS_PATH_SIZE, "ORA1");
  zs_copy_text(zs_get_state()->db.host, ZS_PATH_SIZE, "dbhost");
  uif_stderr_of([] { zs_proc_pdmscfg(); });
  EXPECT_EQ(value("pdmscfg", "port"), "391783");
  EXPECT_EQ(uif_toggle_get_state("pdmscfg", "default"), 1);
  for (const char* part :
       {"loctxt_oraloc", "local", "remote", "remsid", "remhost", "text_oraal", "yes_oraal"}) {
    EXPECT_FALSE(sensitive("pdmscfg", part)) << part;
  }
  set_radio("pdmscfg", "oracle");
  EXPECT_TRUE(sensitive("pdmscfg", "loctxt_oraloc"));
  EXPECT_TRUE(sensitive("pdmscfg", "remsid"));  // the host is stored: remote
  EXPECT_EQ(value("pdmscfg", "remsid"), "ORA1");
  set_radio("pdmscfg", "local");
  EXPECT_FALSE(sensitive("pdmscfg", "remsid"));
  EXPECT_FALSE(sensitive("pdmscfg", "remhostlab"));
  type("pdmscfg", "remsid", "typed");
  set_radio("pdmscfg", "remote");
  EXPECT_TRUE(sensitive("pdmscfg", "remhost"));
  EXPECT_EQ(value("pdmscfg", "remsid"), "ORA1");
  EXPECT_EQ(value("pdmscfg", "remhost"), "dbhost");
}

// OK's field rules as a table: the choices, the fields, the message (none:
// the values stored).
TEST_F(PdmDlg, ServerFormRulesByMessage) {
  std::filesystem::create_directories(root_.drive_c() + "/db");
  struct Case {
    const char* kind;
    const char* place;
    std::map<std::string, std::string> fields;
    std::string message;
    int oracle;
    const char* sid;
    const char* host;
    int autologin;
  };
  const Case cases[] = {
      {"default", "local", {{"port", ""}}, msg(371), 0, "", "", 0},
      {"default", "local", {{"port", "-5"}}, msg(372), 0, "", "", 0},
      {"default", "local", {{"port", "39a"}}, msg(372), 0, "", "", 0},
      {"default", "local", {{"port", "391783"}, {"remsid", "x"}}, "", 0, "", "", 0},
      {"oracle", "local", {{"port", "7"}}, "", 1, "", "", 1},
      {"oracle", "remote", {{"port", "7"}, {"remsid", ""}, {"remhost", "h"}}, title_msg(378), 1, "", "", 0},
      {"oracle",
       "remote",
       {{"port", "7"}, {"remsid", "s d"}, {"remhost", "h"}},
       title_msg(379),
       1,
       "",
       "",
       0},
      {"oracle", "remote", {{"port", "7"}, {"remsid", "S"}, {"remhost", ""}}, title_msg(380), 1, "S", "", 0},
      {"oracle",
       "remote",
       {{"port", "7"}, {"remsid", "S"}, {"remhost", "h h"}},
       title_msg(381),
       1,
       "S",
       "",
       0},
      {"oracle", "remote", {{"port", "7"}, {"remsid", "S"}, {"remhost", "h"}}, "", 1, "S", "h", 1},
      {"oracle",
       "remote",
       {{"port", "7"}, {"remsid", std::string(256, 's')}, {"remhost", "h"}},
       msg(1508),
       1,
       "",
       "",
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.kind) + " " + k.place + " " + k.message);
    zs_init_state();
    zs_set_prodname("zelpdm");
    server_action();
    zs_get_state()->db.autologin = 1;
    s_next_runs = 0;
    ZsName path = {};
    zs_copy_text(path, ZS_PATH_SIZE, "C:\\db");
    xar_alloc_or_append(&zs_get_state()->db.paths, 1, sizeof path, 8, path);
    uif_stderr_of([] { zs_proc_pdmscfg(); });
    set_radio("pdmscfg", k.kind);
    if (strcmp(k.kind, "oracle") == 0) set_radio("pdmscfg", k.place);
    for (const auto& [field, text] : k.fields) type("pdmscfg", field.c_str(), text);
    boxes_.clear();
    press("pdmscfg", "ok");
    EXPECT_EQ(box_texts(),
              k.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.message});
    EXPECT_EQ(s_next_runs, k.message.empty() ? 1 : 0);
    if (k.message.empty()) {
      const DbInfo& db = zs_get_state()->db;
      EXPECT_EQ(db.oracle, k.oracle);
      EXPECT_STREQ(db.sid, k.sid);
      EXPECT_STREQ(db.host, k.host);
      EXPECT_EQ(db.autologin, k.autologin);
      EXPECT_EQ(paths(), std::vector<std::string>{"C:\\db"});
    }
  }
}

// The database directories: add and replace by message, an edited row goes
// to the end, a missing directory is offered for creation.
TEST_F(PdmDlg, DatabaseDirectories) {
  server_action();
  std::filesystem::create_directories(root_.drive_c() + "/a");
  std::filesystem::create_directories(root_.drive_c() + "/b");
  uif_stderr_of([] { zs_proc_pdmscfg(); });
  struct Step {
    const char* button;
    std::vector<int> selected;
    const char* path;
    std::string message;
    std::vector<std::string> after;
  };
  const std::string long_path = "C:\\" + std::string(300, 'p');
  const Step steps[] = {
      {"add_dbpath", {}, "C:\\a", "", {"C:\\a"}},
      {"add_dbpath", {}, "C:\\b", "", {"C:\\a", "C:\\b"}},
      {"add_dbpath", {}, "", msg(1501), {"C:\\a", "C:\\b"}},
      {"add_dbpath", {}, "C:\\a b", title_msg(1503), {"C:\\a", "C:\\b"}},
      {"add_dbpath", {}, "C:\\a", msg(1502), {"C:\\a", "C:\\b"}},
      {"add_dbpath", {}, "rel\\db", msg(1507, "rel\\db"), {"C:\\a", "C:\\b"}},
      {"add_dbpath", {}, long_path.c_str(), msg(1508), {"C:\\a", "C:\\b"}},
      {"edit_dbpath", {}, "C:\\b", msg(721), {"C:\\a", "C:\\b"}},
      {"edit_dbpath", {0, 1}, "C:\\b", msg(722), {"C:\\a", "C:\\b"}},
      // Selecting row 0 remembers it; replacing it with an equal path of
      // another row is allowed and the new row goes to the end.
      {"edit_dbpath", {0}, "C:\\b", "", {"C:\\b", "C:\\b"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.button) + " " + s.path);
    select_rows("pdmscfg", "tab_dbpath", s.selected);
    uif_stderr_of([] { _uif_dispatch_by_name("pdmscfg", "tab_dbpath", UIF_REASON_SELECT, nullptr); });
    type("pdmscfg", "path_dbpath", s.path);
    boxes_.clear();
    press("pdmscfg", s.button);
    EXPECT_EQ(box_texts(),
              s.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.message});
    EXPECT_EQ(table(), s.after);
  }
  // A missing directory: the row stays, and the warning's OK creates it;
  // the current directory is where it was.
  auto current = [] {
    char name[1024] = "";
    pfa_get_os_name(pfa_get_current_dir(), name);
    return std::string(name);
  };
  const std::string before = current();
  zs_box_test_answer(1);
  type("pdmscfg", "path_dbpath", "C:\\new\\db");
  press("pdmscfg", "add_dbpath");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 165);
  EXPECT_EQ(boxes_[0].text, msg(1506, "C:\\new\\db"));
  EXPECT_TRUE(std::filesystem::is_directory(root_.drive_c() + "/new/db"));
  EXPECT_EQ(current(), before);
  EXPECT_EQ(table().back(), "C:\\new\\db");
}

// OK with no directory warns (1505); its OK goes on with an empty list.
TEST_F(PdmDlg, NoDirectoriesWarns) {
  server_action();
  uif_stderr_of([] { zs_proc_pdmscfg(); });
  press("pdmscfg", "ok");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 165);
  EXPECT_EQ(boxes_[0].text, msg(1505));
  EXPECT_EQ(s_next_runs, 0);
  boxes_.clear();
  zs_box_test_answer(1);
  press("pdmscfg", "ok");
  EXPECT_EQ(s_next_runs, 1);
  EXPECT_EQ(paths(), std::vector<std::string>{});
}

// The console pages: a full client installation, then the server step with
// a remote Oracle and one database directory.
TEST_F(PdmDlg, ConsolePages) {
  zs_test_set_console(1);
  {
    PipedInput in(root_.drive_c() + "/answers",
                  "1\n"    // full
                  "2\n"    // no demos
                  "2\n"    // the client
                  "1\n");  // continue
    uif_stdout_of([] { zs_proc_stdpdm(); });
  }
  ASSERT_NE(zs_get_state()->actions, nullptr);
  EXPECT_EQ(zs_get_state()->actions[0].type, 12);
  EXPECT_EQ(zs_get_state()->demos, 0);
  zs_init_state();
  server_action();
  std::filesystem::create_directories(root_.drive_c() + "/db");
  std::string out;
  {
    PipedInput in(root_.drive_c() + "/answers2",
                  "8\n"                 // port
                  "2\n"                 // Oracle
                  "2\nS1\nh1\n"         // remote, SID, host
                  "2\n"                 // no auto-login
                  "3\nrel\nC:\\db\n\n"  // add: a relative path refused, then C:\db, then quit
                  "1\n"                 // done
                  "1\n");               // continue
    out = uif_stdout_of([] { zs_proc_pdmscfg(); });
  }
  EXPECT_NE(out.find(msg(1507, "rel")), std::string::npos) << out;
  const DbInfo& db = zs_get_state()->db;
  EXPECT_EQ(zs_get_state()->server.port, 8);
  EXPECT_EQ(db.oracle, 1);
  EXPECT_STREQ(db.sid, "S1");
  EXPECT_STREQ(db.host, "h1");
  EXPECT_EQ(db.autologin, 0);
  EXPECT_EQ(paths(), std::vector<std::string>{"C:\\db"});
}

}  // namespace
