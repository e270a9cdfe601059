// The configuration-entry step on the fake back end: each product's form
// and its rules by message number, the entry list page, the PDM client
// command step, and the console pages on piped input.
#include <map>

#include "setup/config/tests/dialog_support.h"
#include "setup/config/zscfgentry.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsconfig.h"
#include "setup/config/zswizard.h"
#include "setup/zsqueue.h"
#include "setup/zswizhooks.h"

namespace {

std::string title_msg(int number) {
  ZelWchar text[256] = {};
  zs_titlemsg(number, text);
  return narrow(text);
}

ConfigEntry* add_entry(const char* name, const char* cmd) {
  ConfigEntry* e = zs_new_config();
  zs_copy_text(e->name, ZS_PATH_SIZE, name);
  zs_copy_text(e->cmd, ZS_PATH_SIZE, cmd);
  zs_append_config(e);
  return e;
}

int s_next_runs = 0;
int next_stub() {
  s_next_runs++;
  return 1;
}

class CfgEntry : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    fresh_state();
    zs_set_prodname("zelvantel");
    zs_set_dialog_func(21, next_stub);
  }
  void TearDown() override {
    zs_set_dialog_func(21, nullptr);
    DialogTest::TearDown();
  }
  // One action at C:\zel whose queue goes from this step to a stand-in
  // of the next dialog.
  void fresh_state() {
    zs_init_state();
    zs_add_action(0, 0);
    SetupAction* a = &zs_get_state()->actions[0];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, "C:\\zel");
    add_dialog_type(&a->dialogs, 5, 1);
    add_dialog_type(&a->dialogs, 21, 1);
    zs_set_dialog_pos(0, 0);
    s_next_runs = 0;
  }
  void start_product(const char* product) {
    zs_set_prodname(product);
    uif_stderr_of([] { zs_cfgentry_step(); });
  }
};

// The form of each product, and the components its activation leaves
// sensitive or hidden.
TEST_F(CfgEntry, EachProductHasItsForm) {
  struct Case {
    const char* product;
    const char* form;
  };
  const Case cases[] = {{"zelpdm", "pdmscmdcfg"},    {"zelminel", "mncmdcfg"},  {"zelglidex", "gldcmdcfg"},
                        {"zeltinta", "tintacmdcfg"}, {"zelvlux", "vluxcmdcfg"}, {"zelstrv", "strvcmdcfg"},
                        {"zelvantel", "cmdcfg"},     {"zelother", "cmdcfg"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.product);
    zs_set_prodname(k.product);
    EXPECT_STREQ(zs_cfgform_name(), k.form);
    std::string err = uif_stderr_of([] { zs_cfgentry_step(); });
    EXPECT_TRUE(live(k.form));
    EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
    EXPECT_FALSE(shown(k.form, "pshelp"));
    EXPECT_FALSE(sensitive(k.form, "pshelp"));
    drop();
  }
}

TEST_F(CfgEntry, ActivationByProduct) {
  start_product("zelvantel");
  for (const char* f :
       {"cmd", "ug", "pdmcdir", "appmgrdir", "ncpost", "zelcmd", "vluxcmd", "rtcmd", "vluxdir"}) {
    EXPECT_TRUE(sensitive("cmdcfg", f)) << f;
  }
  EXPECT_EQ(value("cmdcfg", "vluxcmdlab").empty(), true);  // labels give no value
  drop();
  start_product("zelminel");
  EXPECT_TRUE(sensitive("mncmdcfg", "cmd"));
  drop();
  start_product("zeltinta");
  for (const char* f : {"ug", "pdmcdir", "appmgrdir", "uglab"})
    EXPECT_FALSE(sensitive("tintacmdcfg", f)) << f;
  EXPECT_TRUE(sensitive("tintacmdcfg", "cmd"));
  drop();
  start_product("zelvlux");
  EXPECT_FALSE(sensitive("vluxcmdcfg", "cmd"));
  EXPECT_FALSE(sensitive("vluxcmdcfg", "cmdlab"));
  EXPECT_EQ(value("vluxcmdcfg", "vluxdir"), "C:\\zel");  // the load point
  drop();
  start_product("zelstrv");
  for (const char* f : {"cmd", "ug", "pdmcdir", "appmgrdir", "ncpost", "cmdlab", "uglab"}) {
    EXPECT_FALSE(sensitive("strvcmdcfg", f)) << f;
    EXPECT_FALSE(shown("strvcmdcfg", f)) << f;
  }
  EXPECT_TRUE(sensitive("strvcmdcfg", "zelvlp"));
  drop();
}

// Every rule of the form's OK as a table: the fields typed, the entries
// already there, and the message of the box (none: accepted).
TEST_F(CfgEntry, FormRulesByMessage) {
  std::filesystem::create_directories(root_.drive_c() + "/notpdm");
  // The expected message: its number (0: accepted), its argument, and
  // whether it names the product's title.
  struct Msg {
    int number;
    const char* argument;
    bool title;
  };
  struct Case {
    const char* product;
    std::map<std::string, std::string> fields;
    const char* other_cmd;  // an entry already there, or none
    Msg message;
  };
  const Msg none = {0, "", false};
  auto t = [](int n) { return Msg{n, "", true}; };
  auto m = [](int n, const char* a = "") { return Msg{n, a, false}; };
  const Case cases[] = {
      {"zelvantel", {{"cmd", "zelv"}}, nullptr, none},
      {"zelvantel", {{"cmd", ""}}, nullptr, t(320)},
      {"zelvantel", {{"cmd", "ze lv"}}, nullptr, t(321)},
      {"zelvantel", {{"cmd", "kvxutil"}}, nullptr, m(385, "kvxutil")},
      {"zelvantel", {{"cmd", "zelv"}}, "ZELV", t(322)},
      {"zelvantel", {{"cmd", "zelv"}}, "zelv", t(322)},
      {"zelvantel", {{"cmd", "zelv"}}, "zelv2", none},
      {"zelvantel", {{"cmd", "zelv"}, {"ncpost", "nc post"}}, nullptr, t(366)},
      {"zelvantel", {{"cmd", "zelv"}, {"ncpost", "cpu_id"}}, nullptr, m(385, "cpu_id")},
      {"zelvantel", {{"cmd", "zelv"}, {"zelcmd", "a b"}}, nullptr, m(369)},
      {"zelvantel", {{"cmd", "zelv"}, {"vluxdir", "C:\\a b"}}, nullptr, m(350)},
      {"zelvantel", {{"cmd", "zelv"}, {"vluxlib", "l b"}}, nullptr, m(350)},
      {"zelvantel", {{"cmd", "zelv"}, {"vluxcmd", "v c"}}, nullptr, m(348)},
      {"zelvantel", {{"cmd", "zelv"}, {"vluxcmd", "kvxutil"}}, nullptr, m(385, "kvxutil")},
      {"zelvantel", {{"cmd", "zelv"}, {"vluxcmd", "vis"}}, nullptr, m(343)},
      {"zelvantel", {{"cmd", "zelv"}, {"rtcmd", "rt"}}, nullptr, m(343)},
      {"zelvantel", {{"cmd", "zelv"}, {"rtcmd", "r t"}}, nullptr, m(349)},
      {"zelvantel", {{"cmd", "zelv"}, {"vluxdir", "C:\\v"}}, nullptr, m(344)},
      {"zelvantel", {{"cmd", "zelv"}, {"vluxdir", "C:\\v"}, {"vluxcmd", "zelv"}}, nullptr, none},
      {"zelvantel", {{"cmd", "zelv"}, {"ug", "C:\\u g"}}, nullptr, t(370)},
      {"zelvantel", {{"cmd", "zelv"}, {"appmgrdir", "C:\\a m"}}, nullptr, t(475)},
      {"zelvantel", {{"cmd", "zelv"}, {"pdmcdir", "C:\\p d"}}, nullptr, t(460)},
      {"zelvantel", {{"cmd", "zelv"}, {"pdmcdir", "C:\\notpdm"}}, nullptr, m(470, "zelv")},
      {"zelvantel", {{"cmd", std::string(256, 'c')}}, nullptr, m(1508)},
      {"zelvantel", {{"cmd", "zelv"}, {"ug", "C:\\" + std::string(253, 'u')}}, nullptr, m(1508)},
      {"zelminel", {{"cmd", ""}}, nullptr, t(320)},
      {"zelminel", {{"cmd", "mn"}, {"ncpost", "x y"}}, nullptr, none},  // insensitive there
      {"zelglidex", {{"cmd", "gld"}, {"zelcmd", "z z"}}, nullptr, m(369)},
      {"zelvlux", {{"nacmd", ""}}, nullptr, t(461)},
      {"zelvlux", {{"nacmd", "n a"}}, nullptr, m(462)},
      {"zelvlux", {{"nacmd", "kvxutil"}}, nullptr, m(385, "kvxutil")},
      {"zelvlux", {{"nacmd", "na"}, {"vluxcmd", "v c"}}, nullptr, m(423)},
      {"zelvlux", {{"nacmd", "na"}, {"vluxcmd", "vis"}}, nullptr, none},
      {"zelvlux", {{"nacmd", "na"}, {"vluxdir", ""}, {"vluxcmd", "vis"}}, nullptr, m(419)},
      {"zelvlux", {{"nacmd", "na"}, {"rtcmd", "rt"}}, nullptr, m(420)},
      {"zelvlux", {{"nacmd", "na"}, {"vluxcmd", "vis"}}, "other", none},
      {"zelstrv", {{"zelvlp", "C:\\zel"}}, nullptr, none},
      {"zelpdm", {{"ug", "u g"}}, nullptr, t(370)},
  };
  for (const Case& k : cases) {
    fresh_state();
    zs_set_prodname(k.product);
    const std::string expected = k.message.number == 0 ? ""
                                 : k.message.title     ? title_msg(k.message.number)
                                                       : msg(k.message.number, k.message.argument);
    SCOPED_TRACE(std::string(k.product) + " " + (k.fields.empty() ? "" : k.fields.begin()->second) + " " +
                 expected);
    const char* form = zs_cfgform_name();
    if (k.other_cmd != nullptr) {
      add_entry(k.other_cmd, k.other_cmd);
      uif_stderr_of([] { zs_show_cfgsum(); });
      press("cfgsum", "add");
    } else {
      uif_stderr_of([] { zs_cfgentry_step(); });
    }
    ASSERT_TRUE(live(form));
    boxes_.clear();
    for (const auto& [field, text] : k.fields) type(form, field.c_str(), text);
    const int before = zs_count_configs();
    press(form, "ok");
    if (expected.empty()) {
      EXPECT_EQ(box_texts(), std::vector<std::string>{});
      EXPECT_EQ(zs_count_configs(), before + 1);
    } else {
      EXPECT_EQ(box_texts(), std::vector<std::string>{expected});
      EXPECT_EQ(zs_count_configs(), before);
    }
    drop();
  }
}

// A missing PDM client directory is only a warning; the entry is stored.
TEST_F(CfgEntry, MissingPdmClientDirectoryWarns) {
  start_product("zelvantel");
  type("cmdcfg", "cmd", "zelv");
  type("cmdcfg", "pdmcdir", "C:\\nowhere");
  boxes_.clear();
  press("cmdcfg", "ok");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 165);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_WARNING);
  EXPECT_EQ(boxes_[0].text, msg(469, "zelv"));
  ASSERT_EQ(zs_count_configs(), 1);
  EXPECT_STREQ(zs_get_configs()->pdmcdir, "C:\\nowhere");
}

// The first run makes one entry, named after its command, with every
// field stored, then shows the list page.
TEST_F(CfgEntry, FirstRunStoresOneEntryThenTheList) {
  start_product("zelvantel");
  const std::map<std::string, std::string> fields = {
      {"cmd", "zelv"},         {"zelcmd", "zelvc"}, {"ug", "C:\\ug"},
      {"appmgrdir", "C:\\am"}, {"ncpost", "zelnc"}, {"vluxdir", "C:\\v"},
      {"vluxlib", "C:\\vlib"}, {"vluxcmd", "vis"},  {"rtcmd", "rt"}};
  for (const auto& [field, text] : fields) type("cmdcfg", field.c_str(), text + "\nsecond line");
  uif_stderr_of([] { uif_toggle_set_state("cmdcfg", "oleyes", 1); });
  press("cmdcfg", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  ASSERT_EQ(zs_count_configs(), 1);
  const ConfigEntry* e = zs_get_configs();
  EXPECT_STREQ(e->name, "zelv");
  EXPECT_STREQ(e->cmd, "zelv");
  EXPECT_STREQ(e->zelcmd, "zelvc");
  EXPECT_STREQ(e->ugdir, "C:\\ug");
  EXPECT_STREQ(e->appmgrdir, "C:\\am");
  EXPECT_STREQ(e->ncpost, "zelnc");
  EXPECT_STREQ(e->vluxdir, "C:\\v");
  EXPECT_STREQ(e->vluxlib, "C:\\vlib");
  EXPECT_STREQ(e->vluxcmd, "vis");
  EXPECT_STREQ(e->rtcmd, "rt");
  EXPECT_STREQ(e->late_connect, "yes");
  ASSERT_TRUE(live("cfgsum"));
  ASSERT_EQ(rows("cfgsum", "cfgtab"), 1);
  EXPECT_EQ(cell("cfgsum", "cfgtab", 0, 0), "zelv");
  EXPECT_EQ(cell("cfgsum", "cfgtab", 0, 1), "zelv");
}

// With entries there already the step shows the collected messages and no form.
TEST_F(CfgEntry, EntriesThereShowNoForm) {
  add_entry("zelv", "zelv");
  uif_stderr_of([] { zs_cfgentry_step(); });
  EXPECT_FALSE(live("cmdcfg"));
  EXPECT_FALSE(live("cfgsum"));
}

// The list page's main command column: cmd, else vluxcmd, else nacmd,
// else ncpost; always empty for the simulation product; no "pdmcli".
TEST_F(CfgEntry, ListShowsTheMainCommand) {
  struct Case {
    const char* product;
    const char* cmd;
    const char* vluxcmd;
    const char* nacmd;
    const char* ncpost;
    const char* shown;
  };
  const Case cases[] = {{"zelvantel", "c", "v", "n", "p", "c"},
                        {"zelvantel", "", "v", "n", "p", "v"},
                        {"zelvantel", "", "", "n", "p", "n"},
                        {"zelvantel", "", "", "", "p", "p"},
                        {"zelstrv", "c", "v", "n", "p", ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shown);
    zs_init_state();
    zs_set_prodname(k.product);
    ConfigEntry* e = add_entry("one", k.cmd);
    zs_copy_text(e->vluxcmd, ZS_PATH_SIZE, k.vluxcmd);
    zs_copy_text(e->nacmd, ZS_PATH_SIZE, k.nacmd);
    zs_copy_text(e->ncpost, ZS_PATH_SIZE, k.ncpost);
    add_entry("pdmcli", "pdmc");
    uif_stderr_of([] { zs_show_cfgsum(); });
    ASSERT_EQ(rows("cfgsum", "cfgtab"), 1);
    EXPECT_EQ(cell("cfgsum", "cfgtab", 0, 1), k.shown);
  }
}

// Editing in place: the "\appmgr" part is cut in the form and the entry;
// a failed OK and a Cancel afterwards leave the entry as it was.
TEST_F(CfgEntry, EditKeepsTheEntryUntilEveryCheckPasses) {
  ConfigEntry* e = add_entry("zelv", "zelv");
  zs_copy_text(e->appmgrdir, ZS_PATH_SIZE, "C:\\zel\\appmgr");
  zs_copy_text(e->ugdir, ZS_PATH_SIZE, "C:\\ug");
  uif_stderr_of([] { zs_show_cfgsum(); });
  select_rows("cfgsum", "cfgtab", {0});
  press("cfgsum", "edit");
  ASSERT_EQ(zs_cfgentry_current(), e);
  EXPECT_EQ(value("cmdcfg", "appmgrdir"), "C:\\zel");
  EXPECT_STREQ(e->appmgrdir, "C:\\zel");
  EXPECT_EQ(value("cmdcfg", "cmd"), "zelv");
  type("cmdcfg", "cmd", "zelv2");
  type("cmdcfg", "ug", "C:\\u g");
  press("cmdcfg", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{title_msg(370)});
  EXPECT_STREQ(e->cmd, "zelv");
  EXPECT_STREQ(e->ugdir, "C:\\ug");
  press("cmdcfg", "cancel");
  EXPECT_STREQ(e->cmd, "zelv");
  EXPECT_STREQ(e->ugdir, "C:\\ug");
  EXPECT_EQ(zs_count_configs(), 1);
  // The same command again in the same entry is no duplicate.
  select_rows("cfgsum", "cfgtab", {0});
  press("cfgsum", "edit");
  type("cmdcfg", "ug", "C:\\ug2");
  press("cmdcfg", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  EXPECT_STREQ(e->cmd, "zelv");
  EXPECT_STREQ(e->ugdir, "C:\\ug2");
}

// The list page's buttons by message: edit needs one row, delete asks and
// needs rows, the PDM product has one entry only.
TEST_F(CfgEntry, ListButtonsByMessage) {
  add_entry("a", "a");
  add_entry("b", "b");
  add_entry("c", "c");
  add_entry("d", "d");
  uif_stderr_of([] { zs_show_cfgsum(); });
  press("cfgsum", "edit");
  select_rows("cfgsum", "cfgtab", {0, 2});
  press("cfgsum", "edit");
  EXPECT_EQ(box_texts(), (std::vector<std::string>{msg(330), msg(331)}));
  // Delete asks first (title 160); with yes, the three selected go.
  zs_box_test_answer(1);
  select_rows("cfgsum", "cfgtab", {3, 0, 1});
  press("cfgsum", "del");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 160);
  EXPECT_EQ(boxes_[0].text, msg(108));
  boxes_.clear();
  ASSERT_EQ(zs_count_configs(), 1);
  EXPECT_STREQ(zs_get_configs()->name, "c");
  ASSERT_EQ(rows("cfgsum", "cfgtab"), 1);
  EXPECT_EQ(cell("cfgsum", "cfgtab", 0, 0), "c");
  select_rows("cfgsum", "cfgtab", {});
  press("cfgsum", "del");
  EXPECT_EQ(box_texts(), (std::vector<std::string>{msg(108), msg(332)}));
  // The PDM product: add only while the list is empty.
  zs_set_prodname("zelpdm");
  press("cfgsum", "add");
  EXPECT_EQ(box_texts(), std::vector<std::string>{msg(436)});
  EXPECT_FALSE(live("pdmscmdcfg"));
}

// The PDM server's form always leaves "pdm_startup" as the command, and
// the server record gets its start script and default port.
TEST_F(CfgEntry, PdmServerEntry) {
  zs_get_state()->server.port = -1;
  start_product("zelpdm");
  EXPECT_STREQ(zs_get_state()->server.startscript, "pdm_startup");
  EXPECT_EQ(zs_get_state()->server.port, 391783);
  press("pdmscmdcfg", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  ASSERT_EQ(zs_count_configs(), 1);
  EXPECT_STREQ(zs_get_configs()->cmd, "pdm_startup");
}

// The simulation product's form stores the flagship's load point and command.
TEST_F(CfgEntry, SimulationFormStoresTheFlagshipLink) {
  start_product("zelstrv");
  type("strvcmdcfg", "zelvlp", "C:\\van");
  type("strvcmdcfg", "zelvcmd", "zelv");
  press("strvcmdcfg", "ok");
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  EXPECT_STREQ(zs_get_state()->zelvlp, "C:\\van");
  EXPECT_STREQ(zs_get_state()->zelvcmd, "zelv");
}

// Cancel of a new entry asks (341, title 163); yes starts the entry anew.
TEST_F(CfgEntry, CancelOfANewEntryAsks) {
  start_product("zelvantel");
  ConfigEntry* first = zs_cfgentry_current();
  press("cmdcfg", "cancel");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 163);
  EXPECT_EQ(boxes_[0].text, msg(341, 1, 1));
  EXPECT_EQ(zs_cfgentry_current(), first);  // no: the form stays
  boxes_.clear();
  zs_box_test_answer(1);
  press("cmdcfg", "cancel");
  EXPECT_EQ(zs_count_configs(), 0);
  EXPECT_TRUE(live("cmdcfg"));
}

// The PDM client's entry: made once, edited in place afterwards.
TEST_F(CfgEntry, PdmClientCommand) {
  zs_set_prodname("zelpdm");
  struct Case {
    std::map<std::string, std::string> fields;
    std::string message;
  };
  const Case cases[] = {
      {{{"pdmcmd", ""}}, title_msg(320)},
      {{{"pdmcmd", "p c"}}, msg(368)},
      {{{"pdmcmd", "kvxutil"}}, msg(385, "kvxutil")},
      {{{"pdmcmd", "pc"}, {"zelcmd", "z c"}}, msg(369)},
      {{{"pdmcmd", "pc"}, {"ugdir", "u g"}}, msg(370)},
      {{{"pdmcmd", std::string(300, 'p')}}, msg(1508)},
      {{{"pdmcmd", "pc"}, {"zelcmd", "zc"}, {"ugdir", "C:\\ug"}}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    zs_init_state();
    zs_set_prodname("zelpdm");
    uif_stderr_of([] { zs_proc_pdmccmd(); });
    for (const auto& [field, text] : k.fields) type("pdmccmd", field.c_str(), text);
    press("pdmccmd", "ok");
    if (k.message.empty()) {
      EXPECT_EQ(box_texts(), std::vector<std::string>{});
      ASSERT_EQ(zs_count_configs(), 1);
    } else {
      EXPECT_EQ(box_texts(), std::vector<std::string>{k.message});
      EXPECT_EQ(zs_count_configs(), 0);
    }
  }
  ConfigEntry* e = zs_get_configs();
  EXPECT_STREQ(e->name, "pdmcli");
  EXPECT_STREQ(e->cmd, "pc");
  EXPECT_STREQ(e->zelcmd, "zc");
  EXPECT_STREQ(e->ugdir, "C:\\ug");
  // Again: the fields show the entry, and OK changes it in place.
  uif_stderr_of([] { zs_proc_pdmccmd(); });
  EXPECT_EQ(value("pdmccmd", "pdmcmd"), "pc");
  type("pdmccmd", "pdmcmd", "pc2");
  press("pdmccmd", "ok");
  ASSERT_EQ(zs_count_configs(), 1);
  EXPECT_EQ(zs_get_configs(), e);
  EXPECT_STREQ(e->cmd, "pc2");
}

// The console pages on piped input: the entry form's questions for the
// flagship, refusing a utility name and a duplicate before accepting.
TEST_F(CfgEntry, ConsoleEntryPage) {
  zs_test_set_console(1);
  std::string out;
  {
    PipedInput in(root_.drive_c() + "/answers",
                  "kvxutil\nzelw\n"  // main command: refused once
                  "1\nzelnc\n"       // NC post command
                  "2\n2\n"           // PDM client, application manager
                  "2\n2\n2\n"        // industrial design directory, command, rt
                  "1\n");            // continue from the list page
    out = uif_stdout_of([] { zs_cfgentry_step(); });
  }
  EXPECT_NE(out.find(msg(385, "kvxutil")), std::string::npos) << out;
  EXPECT_EQ(s_next_runs, 1);
  ASSERT_EQ(zs_count_configs(), 1);
  const ConfigEntry* e = zs_get_configs();
  EXPECT_STREQ(e->cmd, "zelw");
  EXPECT_STREQ(e->ncpost, "zelnc");
  EXPECT_STREQ(e->pdmcdir, "");
  EXPECT_NE(out.find(msg(5500)), std::string::npos) << out;
}

}  // namespace

namespace {

// Every form of the configuration dialogs reads without a complaint and
// holds the components its dialog addresses.
TEST_F(DialogTest, FormsReadCleanly) {
  struct Case {
    const char* form;
    std::vector<const char*> parts;
  };
  const Case cases[] = {
      {"cmdcfg", {"cfgname", "cmd",        "cmdlab",  "zelcmd",  "ug",         "pdmcdir",    "appmgrdir",
                  "ncpost",  "vluxdir",    "vluxlib", "vluxcmd", "vluxcmdlab", "vluxdirlab", "rtcmd",
                  "olelab",  "ole_sublay", "oleyes",  "oleno",   "ok",         "cancel",     "pshelp"}},
      {"cfgsum", {"cfgtab", "add", "edit", "del", "ok", "cancel", "pshelp"}},
      {"pdmccmd", {"pdmcmd", "zelcmd", "ugdir", "ok", "cancel", "pshelp"}},
      {"pdmsmenu", {"server", "client", "ok", "cancel", "pshelp"}},
      {"slloc", {"sublay", "lp", "sys", "lptxt", "systxt", "ok", "cancel", "pshelp"}},
      {"sledit", {"sltab", "name", "port", "add", "edit", "del", "ok", "cancel", "pshelp"}},
      {"stdpdm",
       {"type_sublay", "full", "update", "title_cfg", "pdmserv", "pdmcli", "demo_sublay", "yes_demo",
        "no_demo", "ok", "cancel", "pshelp"}},
      {"pdmscfg", {"port",       "dbtype_sublay", "default",    "oracle",    "loctxt_oraloc", "oraloc_sublay",
                   "local",      "remote",        "remsid",     "remsidlab", "remhost",       "remhostlab",
                   "text_oraal", "oraal_sublay",  "yes_oraal",  "no_oraal",  "tab_dbpath",    "path_dbpath",
                   "add_dbpath", "edit_dbpath",   "del_dbpath", "ok",        "cancel",        "pshelp"}},
      {"kvxhelp",
       {"tab_kvxhelp", "path_kvxhelp", "add_kvxhelp", "edit_kvxhelp", "del_kvxhelp", "local_netscape",
        "local_netscape_path", "local_netscape_path_lab", "ok", "cancel", "pshelp"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.form);
    std::string err = uif_stderr_of([&] { EXPECT_EQ(zs_create_or_raise_dialog(k.form, k.form), 1); });
    EXPECT_EQ(err.find("WARNING"), std::string::npos) << err;
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
    for (const char* part : k.parts) EXPECT_NE(comp(k.form, part), nullptr) << part;
  }
  EXPECT_EQ(uif_table_get_num_columns("cfgsum", "cfgtab"), 2);
  EXPECT_EQ(uif_table_get_num_columns("sledit", "sltab"), 2);
  EXPECT_EQ(uif_table_get_num_columns("pdmscfg", "tab_dbpath"), 1);
  EXPECT_EQ(uif_table_get_num_columns("kvxhelp", "tab_kvxhelp"), 1);
}

}  // namespace

namespace {

// A form left open stores nothing once its entry is in the list or the
// list was emptied by going back to the first dialog.
TEST_F(CfgEntry, StaleFormStoresNothing) {
  start_product("zelvantel");
  type("cmdcfg", "cmd", "zelv");
  press("cmdcfg", "ok");
  ASSERT_EQ(zs_count_configs(), 1);
  press("cmdcfg", "ok");
  EXPECT_EQ(zs_count_configs(), 1);
  EXPECT_EQ(zs_get_configs()->next, nullptr);
  // Editing, then the list emptied under the open form.
  select_rows("cfgsum", "cfgtab", {0});
  press("cfgsum", "edit");
  zs_reset_state();
  press("cmdcfg", "ok");
  EXPECT_EQ(zs_count_configs(), 0);
}

// The PDM client command's console page: the checks, then the questions.
TEST_F(CfgEntry, ConsolePdmClientPage) {
  zs_test_set_console(1);
  zs_set_prodname("zelpdm");
  std::string out;
  {
    PipedInput in(root_.drive_c() + "/answers",
                  "kvxutil\npdmc\n"  // refused once
                  "1\nzelv\n"        // flagship command
                  "2\n"              // no user guide directory
                  "1\nC:\\am\n");    // application manager directory
    out = uif_stdout_of([] { zs_proc_pdmccmd(); });
  }
  EXPECT_NE(out.find(msg(385, "kvxutil")), std::string::npos) << out;
  EXPECT_NE(out.find(msg(6100)), std::string::npos) << out;
  ASSERT_EQ(zs_count_configs(), 1);
  const ConfigEntry* e = zs_get_configs();
  EXPECT_STREQ(e->name, "pdmcli");
  EXPECT_STREQ(e->cmd, "pdmc");
  EXPECT_STREQ(e->zelcmd, "zelv");
  EXPECT_STREQ(e->ugdir, "");
  EXPECT_STREQ(e->appmgrdir, "C:\\am");
  EXPECT_EQ(s_next_runs, 1);
}

}  // namespace

namespace {

// The joined wizard opens the entry form for a queued type 5 and the list
// page after it; the other dialog types of these steps are joined too.
TEST_F(CfgEntry, JoinedWizardOpensTheForm) {
  const ZsWizardHooks saved = *zs_wizard_hooks();
  ZsStepFunc saved_types[ZS_DIALOG_TYPES];
  for (int t = 0; t < ZS_DIALOG_TYPES; t++) saved_types[t] = zs_dialog_func(t);
  zs_join_wizard();
  EXPECT_NE(zs_wizard_hooks()->pdm_insttype, nullptr);
  EXPECT_NE(zs_wizard_hooks()->proc_help, nullptr);
  for (int t : {0, 1, 2, 5, 13, 14, 15}) EXPECT_NE(zs_dialog_func(t), nullptr) << t;
  zs_set_dialog_func(21, next_stub);
  zs_set_dialog_pos(0, -1);
  uif_stderr_of([] { process_dialogs(); });
  EXPECT_TRUE(live("cmdcfg"));
  type("cmdcfg", "cmd", "zelv");
  press("cmdcfg", "ok");
  EXPECT_TRUE(live("cfgsum"));
  press("cfgsum", "ok");
  EXPECT_EQ(s_next_runs, 1);
  *zs_wizard_hooks() = saved;
  for (int t = 0; t < ZS_DIALOG_TYPES; t++) zs_set_dialog_func(t, saved_types[t]);
}

}  // namespace
