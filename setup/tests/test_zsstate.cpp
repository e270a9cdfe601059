// The installation state: actions, snapshots, the reset, choices, the CD
// record, end-of-run messages and the small name lookups.
#include "setup/zsstate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/tests/death_support.h"
#include "foundation/xarray.h"
#include "setup/tests/setup_support.h"

namespace {

// Checks the one installation state that the setup code shares: how actions are added, what a
// reset clears and keeps, and whether a snapshot is a real copy. The tests fetch the state pointer
// once and go on reading through it after adding, resetting and copying. The remaining tests cover
// the bounded text settings, the end-of-run messages and the lookups that turn server, action and
// library names into texts.
class ZsState : public SetupTest {};

std::vector<std::string> names(ZsName* list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < XAR_COUNT(&list); i++) out.emplace_back(list[i]);
  return out;
}

// Texts longer than the entry's fields are cut. The entry belongs to no list until the caller
// links it into configs or to another entry's next.
ConfigEntry* entry(const char* name, const char* cmd) {
  auto* e = static_cast<ConfigEntry*>(getmem(sizeof(ConfigEntry)));
  snprintf(e->name, sizeof e->name, "%s", name);
  snprintf(e->cmd, sizeof e->cmd, "%s", cmd);
  return e;
}

TEST_F(ZsState, ActionsAreAddedOncePerType) {
  SetupState* s = zs_get_state();
  EXPECT_EQ(s->actions, nullptr);
  EXPECT_EQ(zs_add_action(0, 1), 1);
  EXPECT_EQ(zs_add_action(12, 0), 1);
  // Adding a type again reports success but changes nothing: the count stays at 2, and the update
  // flag remains the 1 of the first call.
  EXPECT_EQ(zs_add_action(0, 0), 1);
  ASSERT_EQ(XAR_COUNT(&s->actions), 2);
  EXPECT_EQ(s->actions[0].type, 0);
  EXPECT_EQ(s->actions[0].update, 1);  // the first one stays
  EXPECT_EQ(s->actions[1].type, 12);
  EXPECT_STREQ(s->actions[1].loadpoint, "");
  EXPECT_EQ(XAR_COUNT(&s->actions[1].archs), 0);
  // A new action already has its dialog array, although nothing has been queued in it.
  EXPECT_NE(s->actions[1].dialogs, nullptr);
}

TEST_F(ZsState, ResetEmptiesTheWorkAndKeepsTheRest) {
  SetupState* s = zs_get_state();
  zs_set_prodname("zelvantel");
  zs_set_prodtitle("Zel/VANTEL");
  s->demos = 1;
  snprintf(s->ole.lang, sizeof s->ole.lang, "german");
  zs_add_action(0, 0);
  s->configs = entry("main", "zelv");
  s->server.port = 4000;
  s->db.oracle = 1;
  snprintf(s->db.host, sizeof s->db.host, "dbhost");
  snprintf(s->servlist_file, sizeof s->servlist_file, "C:\\x\\pdmservers.txt");
  ServerListRow row = {"host", 391783};
  XAR_APPEND(&s->servlist, 1, &row);
  zs_start_endmsgs();
  zs_add_endmsg(u"line");
  // Everything set above differs from its default, so the checks can tell cleared fields from kept
  // ones. Actions, entries, server, database, server list and end messages go; product name,
  // title, demos and the OLE settings stay.
  zs_reset_state();
  EXPECT_EQ(XAR_COUNT(&s->actions), 0);
  EXPECT_EQ(s->configs, nullptr);
  EXPECT_EQ(s->configs_snap, nullptr);
  // A reset server does not go back to zeros: the port becomes -1 and the start script gets its
  // standard name.
  EXPECT_EQ(s->server.port, -1);
  EXPECT_STREQ(s->server.startscript, "pdm_startup");
  EXPECT_EQ(s->db.oracle, 0);
  EXPECT_STREQ(s->db.host, "");
  EXPECT_STREQ(s->servlist_file, "");
  EXPECT_EQ(XAR_COUNT(&s->servlist), 0);
  EXPECT_EQ(XAR_COUNT(&zs_get_endmsgs()->lines), 0);
  EXPECT_STREQ(zs_get_prodname(), "zelvantel");
  EXPECT_STREQ(zs_get_prodtitle(), "Zel/VANTEL");
  EXPECT_EQ(s->demos, 1);
  EXPECT_STREQ(s->ole.lang, "german");
}

TEST_F(ZsState, SnapshotCopiesEveryGroup) {
  SetupState* s = zs_get_state();
  s->configs = entry("a", "zelv");
  s->configs->next = entry("b", "zelv2");
  snprintf(s->ole.zelexe, sizeof s->ole.zelexe, "C:\\zel\\zelv.exe");
  s->rbm.numzelv = 3;
  s->server.port = 1234;
  snprintf(s->db.sid, sizeof s->db.sid, "ORCL");
  ZsName path = "C:\\db";
  XAR_APPEND(&s->db.paths, 1, path);
  snprintf(s->servlist_file, sizeof s->servlist_file, "list.txt");
  ServerListRow row = {"host", 5};
  XAR_APPEND(&s->servlist, 1, &row);
  ASSERT_EQ(zs_snapshot_state(), 1);
  ASSERT_NE(s->configs_snap, nullptr);
  EXPECT_NE(s->configs_snap, s->configs);  // a copy, not the same entries
  EXPECT_STREQ(s->configs_snap->name, "a");
  ASSERT_NE(s->configs_snap->next, nullptr);
  EXPECT_STREQ(s->configs_snap->next->cmd, "zelv2");
  // The copied list must have its own end and must not run on into the live entries.
  EXPECT_EQ(s->configs_snap->next->next, nullptr);
  EXPECT_STREQ(s->ole_snap.zelexe, "C:\\zel\\zelv.exe");
  EXPECT_EQ(s->rbm_snap.numzelv, 3);
  EXPECT_EQ(s->server_snap.port, 1234);
  EXPECT_STREQ(s->db_snap.sid, "ORCL");
  // Copying the db structure alone would leave both sides with the same paths array, so the
  // pointers must differ while the contents agree.
  EXPECT_NE(s->db_snap.paths, s->db.paths);
  EXPECT_EQ(names(s->db_snap.paths), std::vector<std::string>{"C:\\db"});
  EXPECT_STREQ(s->servlist_file_snap, "list.txt");
  ASSERT_EQ(XAR_COUNT(&s->servlist_snap), 1);
  EXPECT_EQ(s->servlist_snap[0].port, 5);
  // Later changes do not reach the snapshot.
  s->servlist[0].port = 6;
  // Changes an entry in place. If the snapshot shared its entries with the live list, its cmd
  // would change as well.
  snprintf(s->configs->cmd, sizeof s->configs->cmd, "changed");
  EXPECT_EQ(s->servlist_snap[0].port, 5);
  EXPECT_STREQ(s->configs_snap->cmd, "zelv");
  // A second snapshot replaces the first.
  ASSERT_EQ(zs_snapshot_state(), 1);
  EXPECT_STREQ(s->configs_snap->cmd, "changed");
}

TEST_F(ZsState, EndMessagesGetOneHeadingPerGroup) {
  zs_start_endmsgs();
  EndMessages* m = zs_get_endmsgs();
  // The heading waits in its field until the first message of the group arrives.
  snprintf(m->heading, sizeof m->heading, "pdmcli");
  zs_add_endmsg(u"first");
  zs_add_endmsg(u"second");
  // Two messages make four lines: the first one puts an empty line and the heading (message 601
  // with "pdmcli") before itself. It then empties the heading field, and so the second message
  // adds only its own line.
  ASSERT_EQ(XAR_COUNT(&m->lines), 4);
  EXPECT_EQ(narrow(m->lines[0]), "");
  EXPECT_EQ(narrow(m->lines[1]), msg(601, "pdmcli"));
  EXPECT_EQ(narrow(m->lines[2]), "first");
  EXPECT_EQ(narrow(m->lines[3]), "second");
  EXPECT_STREQ(m->heading, "");
  zs_start_endmsgs();
  EXPECT_EQ(XAR_COUNT(&m->lines), 0);
}

TEST_F(ZsState, ChoicesAndCdRecord) {
  zs_init_choices();
  EXPECT_STREQ(zs_get_mainchoice(), "");
  EXPECT_STREQ(zs_get_insttype(), "full");
  EXPECT_STREQ(zs_get_pdmrole(), "none");
  EXPECT_STREQ(zs_get_cfgchoice(), "instrbm");
  zs_set_insttype("update");
  EXPECT_STREQ(zs_get_insttype(), "update");
  // 400 characters are cut to 255, which with the closing null fill a field of 256. The setter
  // still returns 1, so its result does not reveal the cut.
  const std::string long_text(400, 'l');
  EXPECT_EQ(zs_set_pdmrole(long_text.c_str()), 1);
  EXPECT_EQ(strlen(zs_get_pdmrole()), 255u);  // bounded by its field
  // One root ends in a backslash and the next does not; the path to kvx.inf must have exactly one
  // separator after the root in both cases.
  zs_set_cdroot("D:\\");
  EXPECT_STREQ(zs_get_cdroot(), "D:\\");
  EXPECT_STREQ(zs_get_cdinf_path(), "D:\\kvx_inst\\kvx.inf");
  zs_set_cdroot("C:\\cd");
  EXPECT_STREQ(zs_get_cdinf_path(), "C:\\cd\\kvx_inst\\kvx.inf");
  // This compares addresses, not texts: zs_get_cdroot must return the root field of the CD record
  // itself.
  EXPECT_EQ(zs_get_cdinfo()->root, zs_get_cdroot());
}

TEST_F(ZsState, ServerNamesAndItems) {
  // Set before the lookups because the unknown type 5 is expected to leave an error line on
  // standard output.
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "1");
  struct Case {
    int type;
    const char* name;
    const char* upper;
    const char* title;
    const char* stub;
  };
  const Case cases[] = {
      {2, "pdmserver", "PDM/SERVER", "Zel/PDM Server", "zeldms"},
      {3, "zelrembatch", "ZEL/RBM", "Zel/RBM", "zelrbm"},
      {5, "", "", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    // Starts with a text, so that an unknown type has to empty the buffer and cannot pass by
    // leaving it alone.
    char out[256] = "x";
    testing::internal::CaptureStdout();
    zs_get_servname(k.type, out);
    const std::string trace = captured();
    EXPECT_STREQ(out, k.name);
    EXPECT_EQ(trace, k.type == 5 ? "ZELSETUP ERROR:  zs_get_servname() - unknown server type.\n" : "");
    // The second argument picks the form: 1 gives the upper-case name such as PDM/SERVER, 0 the
    // title.
    zs_get_servtitle(k.type, 1, out);
    EXPECT_STREQ(out, k.upper);
    zs_get_servtitle(k.type, 0, out);
    EXPECT_STREQ(out, k.title);
    zs_get_servstub(k.type, out);
    EXPECT_STREQ(out, k.stub);
  }
  // Several types may share one item name, as 12 and 45 do, so a type cannot be found again from
  // its item.
  const std::pair<int, const char*> items[] = {{0, "install"},        {12, "pdm_install"},
                                               {45, "pdm_install"},   {26, "strv_install"},
                                               {50, "zelmn_install"}, {53, "zelglidex_install"},
                                               {19, "junk"}};
  for (const auto& [type, item] : items) {
    char out[256];
    zs_get_itemname(type, out);
    EXPECT_STREQ(out, item) << type;
  }
  char var[256];
  char file[256];
  EXPECT_EQ(zs_server_client_env(2, var, file), 1);
  EXPECT_STREQ(var, "PDM_CLIENT_DIR");
  EXPECT_STREQ(file, "pdmservers.txt");
  // Gives the same file name as the lookup for server type 2 above.
  EXPECT_STREQ(zs_get_servlist_file(), "pdmservers.txt");
}

TEST_F(ZsState, ListsFromColonTexts) {
  ZsName* list = nullptr;
  EXPECT_EQ(zs_get_libvar_dirs("Mold Base", &list), 1);
  EXPECT_EQ(names(list), (std::vector<std::string>{"dme_standard", "dme_metric", "hasco_standard",
                                                   "hasco_metric", "fut_assy", "fut_comp"}));
  // An unknown library returns 0 and must not touch the list, which still holds the six names of
  // the call before.
  EXPECT_EQ(zs_get_libvar_dirs("Tooling", &list), 0);
  EXPECT_EQ(XAR_COUNT(&list), 6);  // untouched
  // The same variable is filled again below, so the old array has to be released first.
  XAR_FREE(&list);
  EXPECT_EQ(zs_get_libvar_titles("Basic", &list), 1);
  EXPECT_EQ(names(list), (std::vector<std::string>{"ansi", "iso-ansi", "iso", "JIS"}));
  XAR_FREE(&list);
  // Every colon separates, so three colons give four parts, with empty ones between the two
  // adjacent colons and after the last.
  const char* text = "a::b:";
  EXPECT_EQ(zs_split_list(text, &list), 1);
  EXPECT_EQ(names(list), (std::vector<std::string>{"a", "", "b", ""}));
  // The split must work on a copy: the argument is a string constant and may not be cut in place.
  EXPECT_STREQ(text, "a::b:");
  XAR_FREE(&list);
}

}  // namespace
