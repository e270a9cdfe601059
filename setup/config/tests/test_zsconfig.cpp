// Configuration entries: list operations, classification, and the passes
// with the files they touch.
#include "foundation/xarray.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zsconfig.h"

namespace {

using ZsConfig = ConfigTest;

// Cases fill this by position and may stop early, the rest defaulting to empty. The order of the
// fields therefore matters: in {"a", "zelv", "", "yes"} the fourth value is late_connect.
struct Fields {
  const char* name;
  const char* cmd;
  const char* vluxcmd = "";
  const char* late_connect = "";
  const char* ncpost = "";
  const char* pdmcdir = "";
};

// The caller owns the new entry and must either append it to the list, which is then freed as a
// whole, or pass it to zs_free_config.
ConfigEntry* entry(const Fields& f) {
  ConfigEntry* e = zs_new_config();
  zs_copy_text(e->name, ZS_PATH_SIZE, f.name);
  zs_copy_text(e->cmd, ZS_PATH_SIZE, f.cmd);
  zs_copy_text(e->vluxcmd, ZS_PATH_SIZE, f.vluxcmd);
  zs_copy_text(e->late_connect, ZS_PATH_SIZE, f.late_connect);
  zs_copy_text(e->ncpost, ZS_PATH_SIZE, f.ncpost);
  zs_copy_text(e->pdmcdir, ZS_PATH_SIZE, f.pdmcdir);
  return e;
}

std::vector<std::string> names_of(ZsName* list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < XAR_COUNT(&list); i++) out.push_back(list[i]);
  return out;
}

// Snapshot `before`, current `after`.
void set_lists(const std::vector<Fields>& before, const std::vector<Fields>& after) {
  // The name is copied before zs_init_state and set again after it, so that the product a test has
  // chosen holds in the new state too.
  std::string product = zs_get_prodname();
  zs_init_state();
  zs_set_prodname(product.c_str());
  for (const Fields& f : before) zs_append_config(entry(f));
  // The snapshot has to come before the live list is freed, since it is what the classification
  // later compares against.
  zs_snapshot_state();
  zs_free_configs(zs_get_configs());
  // The freed head must be cleared, or the next append would walk entries that are gone.
  zs_set_configs(nullptr);
  for (const Fields& f : after) zs_append_config(entry(f));
}

// Entries pair up by name without regard to case. Alpha turning into ALPHA is thus one changed
// entry, reported under its old name, and not a removal plus an addition.
TEST_F(ZsConfig, Classification) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    std::vector<Fields> before, after;
    V removed, added, changed, unchanged;
  } cases[] = {
      {"same", {{"a", "zelv"}, {"b", "zb"}}, {{"a", "zelv"}, {"b", "zb"}}, {}, {}, {}, {"a", "b"}},
      {"name only in case", {{"Alpha", "zelv"}}, {{"ALPHA", "zelv"}}, {}, {}, {"Alpha"}, {}},
      {"removed and added", {{"a", "zelv"}}, {{"b", "zelv"}}, {"a"}, {"b"}, {}, {}},
      {"late connect", {{"a", "zelv"}}, {{"a", "zelv", "", "yes"}}, {}, {}, {"a"}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    set_lists(k.before, k.after);
    ZsName *removed = nullptr, *added = nullptr, *changed = nullptr, *unchanged = nullptr;
    EXPECT_EQ(zs_classify_cfgs(&removed, &added, &changed, &unchanged), 1);
    EXPECT_EQ(names_of(removed), k.removed);
    EXPECT_EQ(names_of(added), k.added);
    EXPECT_EQ(names_of(changed), k.changed);
    EXPECT_EQ(names_of(unchanged), k.unchanged);
    for (ZsName** list : {&removed, &added, &changed, &unchanged}) XAR_FREE(list);
  }
}

TEST_F(ZsConfig, ListOperationsAndDuplicates) {
  zs_append_config(entry({"one", "zelv"}));
  zs_append_config(entry({"two", "ZELV", "Vlx"}));
  zs_append_config(entry({"three", "", "vlx"}));
  EXPECT_EQ(zs_count_configs(), 3);
  // Finding ignores case, while removing below needs the exact spelling: TWO finds the second
  // entry but removes nothing.
  EXPECT_EQ(zs_find_config("TWO", zs_get_configs()), zs_get_configs()->next);
  // zelv and ZELV are one script on this file layer.
  EXPECT_EQ(zs_config_dup_cmd(zs_get_configs()), 1);
  EXPECT_EQ(zs_config_dup_vluxcmd(zs_get_configs()->next), 1);
  EXPECT_EQ(zs_config_dup_cmd(zs_get_configs()->next->next), 0);  // empty never counts
  ConfigEntry* outside = entry({"x", "zelx"});
  EXPECT_EQ(zs_config_dup_cmd(outside), 0);
  zs_free_config(outside);
  EXPECT_EQ(zs_remove_config("TWO"), 0);
  EXPECT_EQ(zs_remove_config("two"), 1);
  EXPECT_EQ(zs_count_configs(), 2);
}

// The passes, on a load point with scripts: what each touches.
TEST_F(ZsConfig, PassesTouchOnlyTheirFiles) {
  std::filesystem::create_directories(c("kvx"));
  zs_add_action(0, 0);
  // The action is copied out of the state because each set_lists call below runs zs_init_state,
  // and the state holds the actions array.
  SetupAction action = zs_get_state()->actions[0];
  zs_copy_text(action.loadpoint, ZS_PATH_SIZE, "C:\\kvx");
  // This is the file name that an empty command would form. It must still be there after every
  // pass, which shows that empty names are skipped.
  write_native(c("kvx/bin/.bat"), "not a script\n");

  // Removal: one file per removed entry, the main one, else the vlux one.
  set_lists({{"a", "zela", "vla"}, {"b", "", "vlb"}, {"e", ""}}, {});
  for (const char* name : {"zela", "vla", "vlb"}) write_native(script(name), "x\n");
  ZsName *removed = nullptr, *added = nullptr, *changed = nullptr, *unchanged = nullptr;
  zs_classify_cfgs(&removed, &added, &changed, &unchanged);
  EXPECT_EQ(zs_remove_old_cmds(&removed, &action), 1);
  EXPECT_EQ(names_in(c("kvx/bin")), (std::vector<std::string>{".bat", "vla.bat"}));
  for (ZsName** list : {&removed, &added, &changed, &unchanged}) XAR_FREE(list);

  // Creation: a failing entry gives 0 and message 812; the others go on.
  set_lists({}, {{"bad", "zbad", "", "", "", "D:\\\"q"}, {"good", "zgood", "", "", "ncg"}});
  // The messages start afresh, so the single line counted below comes from this pass.
  zs_start_endmsgs();
  zs_classify_cfgs(&removed, &added, &changed, &unchanged);
  std::string printed = stdout_of([&] { EXPECT_EQ(zs_create_new_cmds(&added, &action), 0); });
  EXPECT_EQ(names_in(c("kvx/bin")),
            (std::vector<std::string>{".bat", "ncg.bat", "vla.bat", "zgood.bat"}));
  EndMessages* messages = zs_get_endmsgs();
  ASSERT_EQ(XAR_COUNT(&messages->lines), 1);
  EXPECT_EQ(narrow(messages->lines[0]), msg(812, "bad"));
  for (ZsName** list : {&removed, &added, &changed, &unchanged}) XAR_FREE(list);

  // Update: late_connect alone rewrites the main script; an entry whose old
  // command is empty gets none; no empty name deletes anything.
  set_lists({{"good", "zgood", "", "", "ncg"}, {"e", ""}},
            {{"good", "zgood", "", "yes", "ncg"}, {"e", "", "", "yes"}});
  zs_classify_cfgs(&removed, &added, &changed, &unchanged);
  // Both entries differ from the snapshot in late_connect only. Entry e is listed as changed
  // although it has no command, so the update has to cope with an empty name.
  EXPECT_EQ(names_of(changed), (std::vector<std::string>{"good", "e"}));
  EXPECT_EQ(zs_update_changed_cmds(&changed, &action), 1);
  EXPECT_NE(read_native(script("zgood")).find("set ZEL_LATE_CONNECT=yes"), std::string::npos);
  EXPECT_EQ(names_in(c("kvx/bin")),
            (std::vector<std::string>{".bat", "ncg.bat", "vla.bat", "zgood.bat"}));
  for (ZsName** list : {&removed, &added, &changed, &unchanged}) XAR_FREE(list);
}

TEST_F(ZsConfig, PdmServerEntryGetsItsStartupFileOnly) {
  zs_set_prodname("zelpdm");
  std::filesystem::create_directories(c("kvx"));
  ConfigEntry* server = entry({"srv", "pdm_startup"});
  ConfigEntry* client = entry({"pdmcli", "pdmc"});
  EXPECT_EQ(zs_make_config_cmds(server, "C:\\kvx", ""), 1);
  EXPECT_EQ(zs_make_config_cmds(client, "C:\\kvx", ""), 1);
  EXPECT_EQ(names_in(c("kvx/bin")), (std::vector<std::string>{"pdm_startup.bat", "pdmc.bat"}));
  // For the server entry this call only creates an empty startup file, with no script text in it.
  EXPECT_EQ(read_native(script("pdm_startup")), "");
  // Neither entry was appended to the list, so each is freed by hand.
  zs_free_config(server);
  zs_free_config(client);
}

}  // namespace
