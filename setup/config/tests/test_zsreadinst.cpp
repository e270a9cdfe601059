// Reading an existing installation: entries rebuilt from the start-up
// scripts with their duplicates reported, no entry without a main or
// network-renderer script, the NC post command from the main script, the
// PDM product's client entry and Oracle settings, and messages added to
// those of the pass.
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zsconfig.h"
#include "setup/config/zsreadinst.h"
#include "setup/zswdhook.h"

namespace {

// Writes small batch files below a load point, runs zs_read_installation() on it and checks what
// that rebuilds in the setup state: configuration entries, database settings and end messages.
// Scripts get their role from a kvx-cmdtype remark or, for the PDM client, from the program they
// start. Where two scripts fill the same role, the directory's listing order decides, so the tests
// accept either one and expect the other in the messages. The table tests reset the state and then
// restart the messages in each round, to keep one case's results out of the next.
class ZsReadInst : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    zs_start_endmsgs();
  }
  std::vector<std::string> endmsgs() const {
    std::vector<std::string> out;
    EndMessages* m = zs_get_endmsgs();
    // The null test stands before XAR_COUNT, so a message list that has no array yet gives an
    // empty result.
    for (int32_t i = 0; m->lines != nullptr && i < XAR_COUNT(&m->lines); i++) out.push_back(narrow(m->lines[i]));
    return out;
  }
};

TEST_F(ZsReadInst, EntryFromTheScripts) {
  // ZELNCPOST_START names old_nc.bat, yet the entry must end up with nc1 or nc2: a script marked
  // ncpost goes before the variable in the main script.
  write_native(script("zelv"),
               "@echo off\nREM kvx-cmdtype: zelv\nset \"ZEL_DOCS=C:\\docs\"\nset \"PDMCDIR=C:\\pdmc\"\n"
               "set \"KVX_APPMGR_DIR=C:\\am\\appmgr\"\nset \"ZELV_START=C:\\kvx\\bin\\zelv.bat\"\n"
               "set \"ZEL_LATE_CONNECT=yes\"\nset \"ZELNCPOST_START=C:\\kvx\\bin\\old_nc.bat\"\n");
  write_native(script("nc1"), "REM kvx-cmdtype: ncpost\n");
  write_native(script("nc2"), "REM kvx-cmdtype: ncpost\n");
  // Here and in STRV_HOME a blank stands before the equals sign, and the value must still be
  // found. VLUX_LIBRARY begins with the same letters and must not be taken for VLUX.
  write_native(script("vl"), "REM kvx-cmdtype: vlux\nset \"VLUX =C:\\vlux\"\nset \"VLUX_LIBRARY=C:\\vlux\\lib\\x.lib\"\n");
  write_native(script("sim"), "REM kvx-cmdtype: struva\nset \"STRV_HOME =C:\\strv\"\n");
  zs_add_endmsg(u"earlier message of this pass");
  ASSERT_EQ(zs_read_installation("C:\\kvx"), 1);
  EXPECT_FALSE(zs_wd_test_is_open());
  ConfigEntry* e = zs_get_configs();
  ASSERT_NE(e, nullptr);
  // All five scripts together make a single entry, named after the main one.
  EXPECT_EQ(e->next, nullptr);
  EXPECT_STREQ(e->name, "zelv");
  EXPECT_STREQ(e->cmd, "zelv");
  // The first in listing order is used, the other reported.
  const std::string other = std::string(e->ncpost) == "nc1" ? "nc2" : "nc1";
  EXPECT_TRUE(std::string(e->ncpost) == "nc1" || std::string(e->ncpost) == "nc2") << e->ncpost;
  EXPECT_STREQ(e->vluxcmd, "vl");
  EXPECT_STREQ(e->vluxdir, "C:\\vlux");
  EXPECT_STREQ(e->simcmd, "sim");
  EXPECT_STREQ(e->simhome, "C:\\strv");
  EXPECT_STREQ(e->ugdir, "C:\\docs");
  EXPECT_STREQ(e->pdmcdir, "C:\\pdmc");
  // The directory the entry holds, as the form stores it: the scripts set
  // its "appmgr" below it.
  EXPECT_STREQ(e->appmgrdir, "C:\\am");
  EXPECT_STREQ(e->zelcmd, "C:\\kvx\\bin\\zelv.bat");
  EXPECT_STREQ(e->late_connect, "yes");
  // Order counts: the earlier message stays first, then comes 621, then the script that was not
  // used.
  EXPECT_EQ(endmsgs(), (std::vector<std::string>{"earlier message of this pass", msg(621), other}));
}

TEST_F(ZsReadInst, NcPostFromTheMainScriptAndNoEntryWithoutOne) {
  struct Case {
    std::string main;  // empty: no main script
    std::string ncpost;
    bool entry;
    std::vector<std::string> messages;
  } cases[] = {
      {"REM kvx-cmdtype: zelv\n", "", true, {}},
      {"REM kvx-cmdtype: zelv\nset \"ZELNCPOST_START=C:\\nc.bat\"\n", "C:\\nc.bat", true, {}},
      {"", "", false, {msg(602)}},
  };
  int n = 0;
  for (const Case& k : cases) {
    zs_reset_state();
    zs_start_endmsgs();
    // Each case has its own load point, lp0 to lp2, so scripts written for one are not found by
    // the next.
    std::string lp = "lp" + std::to_string(n++);
    std::filesystem::create_directories(c(lp + "/bin"));
    // With no main script bin stays empty, which must give message 602 and no entry.
    if (!k.main.empty()) write_native(script("zelv", lp), k.main);
    zs_read_installation(("C:\\" + lp).c_str());
    ConfigEntry* e = zs_get_configs();
    EXPECT_EQ(e != nullptr, k.entry) << lp;
    if (e != nullptr) {
      EXPECT_STREQ(e->ncpost, k.ncpost.c_str()) << lp;
    }
    EXPECT_EQ(endmsgs(), k.messages) << lp;
  }
  // A load point that does not exist: nothing found, no dialog.
  zs_reset_state();
  zs_read_installation("C:\\absent");
  EXPECT_EQ(zs_get_configs(), nullptr);
}

TEST_F(ZsReadInst, PdmClientAndOracleSettings) {
  zs_set_prodname("zelpdm");
  struct Case {
    const char* config;  // nullptr: no file
    const char* host;
    int autologin;
  } cases[] = {
      {"Oracle Host   db1\nOracle SID   orcl\nOracle Auto Login   no\n", "db1", 0},
      {"Oracle Auto Login   yes\n", "kept", 1},
      {nullptr, "kept", 1},
  };
  int n = 0;
  for (const Case& k : cases) {
    zs_reset_state();
    zs_start_endmsgs();
    std::string lp = "pdm" + std::to_string(n++);
    // Neither client script has a type remark. Only cli1 sets ZEL_DOCS, so the entry's ugdir shows
    // whether it was read from the script that was chosen.
    write_native(script("cli1", lp), "start %ZEL_DIRECTORY%\\%MC%\\obj\\pdm %1 %2\nset \"ZEL_DOCS=C:\\d\"\n");
    write_native(script("cli2", lp), "start %ZEL_DIRECTORY%\\%MC%\\obj\\pdm %1 %2\n");
    // Two lines make two paths: the text after the blank in the first line does not count as a
    // third.
    write_native(c(lp + "/text/pdmpath.txt"), "C:\\db\\one extra\nC:\\db\\two\n");
    if (k.config != nullptr) write_native(c(lp + "/text/server_config.pdm"), k.config);
    SetupState* s = zs_get_state();
    // Marker values that show what the read changes. Without an Oracle Host line the host stays
    // "kept", but autologin goes from 5 to 1 even when there is no file, and "no" makes it 0.
    zs_copy_text(s->db.host, ZS_PATH_SIZE, "kept");
    s->db.autologin = 5;
    zs_read_installation(("C:\\" + lp).c_str());
    EXPECT_STREQ(s->db.host, k.host) << lp;
    EXPECT_EQ(s->db.autologin, k.autologin) << lp;
    EXPECT_STREQ(s->server.startscript, "pdm_startup");
    ASSERT_NE(s->db.paths, nullptr);
    EXPECT_EQ(XAR_COUNT(&s->db.paths), 2) << lp;
    ConfigEntry* cli = zs_get_configs();
    ASSERT_NE(cli, nullptr) << lp;
    EXPECT_STREQ(cli->name, "pdmcli");
    const std::string first = cli->cmd;
    ASSERT_TRUE(first == "cli1" || first == "cli2") << first;
    EXPECT_STREQ(cli->ugdir, first == "cli1" ? "C:\\d" : "");
    // 602 appears here too, since there is no main script, although the client entry is still
    // made.
    EXPECT_EQ(endmsgs(), (std::vector<std::string>{msg(602), msg(651), first == "cli1" ? "cli2" : "cli1"})) << lp;
  }
}

}  // namespace
