// The PDM client and server installation (type 45) performed whole on the
// PDM CD, from the state its dialogs leave (the installation-type form
// offers the server part only to an update, so no trail reaches a fresh
// server): with the default database one server start, answered by a
// server registered for its program; with a remote Oracle database no
// start, the Oracle notes, and the files for the Oracle host. Each runs in a
// machine of its own (network and processes), twice alike, on the virtual
// clock.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <rpc/rpc.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "files/portmap.h"
#include "files/rpcdisp.h"
#include "files/tests/netns_support.h"
#include "files/tests/service_loop.h"
#include "files/winreg.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsconfig.h"
#include "setup/config/zsperform.h"
#include "setup/tests/cd_support.h"
#include "setup/zsboxhook.h"
#include "setup/zsmain.h"
#include "setup/zsportmap.h"

namespace {

constexpr const char* kScenarioFlag = "ZS_PDM_RUN_SCENARIO";
constexpr const char* kLoadPoint = "C:\\zel\\pdm";
constexpr int32_t kProgram = 391783;

std::atomic<int> g_null_calls{0};

void null_dispatch(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc != NULLPROC) {
    svcerr_noproc(transport);
    return;
  }
  g_null_calls++;
  svc_sendreply(transport, reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void)), nullptr);
}

std::string host_name() {
  char name[256] = "";
  zs_get_hostname(name, sizeof name);
  return name;
}

std::string lower_host() {
  std::string name = host_name();
  for (char& ch : name) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return name;
}

struct Scenario {
  const char* name;
  int oracle;
  const char* host;
  const char* sid;
};
const Scenario kScenarios[] = {{"default", 0, "", ""}, {"oracle", 1, "orahost", "PDM1"}};

class ZsPdmRun : public CdTest {
 protected:
  void SetUp() override {
    CdTest::SetUp();
    if (getenv(kScenarioFlag) == nullptr) GTEST_SKIP() << "runs only inside the namespace";
    char comspec[1024];
    ASSERT_TRUE(win_from_native_path(ZEL_ZELCMD, comspec, sizeof comspec));
    SetEnvironmentVariableA("COMSPEC", comspec);
    zs_box_test_record(&boxes_);
    std::filesystem::create_directories(c("WINDOWS"));
    setenv("ZEL_DRIVE_D", (std::string(ZEL_PDM_CD) + ";CDFS").c_str(), 1);
    win_platform_reset();
    pfa_refresh_current_dir(nullptr);
    zs_set_cdroot("D:\\");
    ASSERT_EQ(read_cd_as_startup(), 1);
    win_registry_reset();
    pm_reset();
  }
  void TearDown() override {
    WIN32_stop_service(ZS_PORTMAP_SERVICE);
    WIN32_delete_service(ZS_PORTMAP_SERVICE);
    zs_box_test_record(nullptr);
    SetEnvironmentVariableA("COMSPEC", nullptr);
    CdTest::TearDown();
  }
  // The state the PDM dialogs leave for a client and server installation:
  // the server's port, the database, one database directory, one server in
  // the list beside the load point, the client command and the server's
  // start-up script.
  void fill_state(const Scenario& s) {
    zs_reset_state();
    zs_start_endmsgs();
    zs_set_insttype("full");
    zs_set_pdmrole("both");
    zs_add_action(45, 0);
    SetupState* state = zs_get_state();
    SetupAction* a = &state->actions[0];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, kLoadPoint);
    for (const char* name : {"Install", "PdmC", "PdmK", "i486_win95install", "i486_win95pdmc",
                             "i486_win95pdmk"}) {
      ZsName item = {};
      zs_copy_text(item, ZS_PATH_SIZE, name);
      XAR_APPEND(&a->sections, 1, item);
    }
    ZsName arch = {};
    zs_copy_text(arch, ZS_PATH_SIZE, "i486_win95");
    XAR_APPEND(&a->archs, 1, arch);
    state->server.port = kProgram;
    state->db.oracle = s.oracle;
    zs_copy_text(state->db.host, ZS_PATH_SIZE, s.host);
    zs_copy_text(state->db.sid, ZS_PATH_SIZE, s.sid);
    state->db.autologin = 0;
    ZsName path = {};
    zs_copy_text(path, ZS_PATH_SIZE, "C:\\pdmdb");
    XAR_APPEND(&state->db.paths, 1, path);
    ServerListRow row = {};
    zs_copy_text(row.name, ZS_PATH_SIZE, "pdmhost");
    row.port = kProgram;
    xar_alloc_or_append(&state->servlist, 1, sizeof row, 4, &row);
    ZsHostDirs dirs = {};
    zs_host_etc_dir(&dirs, kLoadPoint);
    const std::string list = std::string(dirs.place[0]) + "pdmservers.txt";
    zs_copy_text(state->servlist_file, ZS_PATH_SIZE, list.c_str());
    for (const char* name : {"pdmcli", "pdm_startup"}) {
      ConfigEntry* e = zs_new_config();
      zs_copy_text(e->name, ZS_PATH_SIZE, name);
      zs_copy_text(e->cmd, ZS_PATH_SIZE, strcmp(name, "pdmcli") == 0 ? "pdmc" : name);
      zs_append_config(e);
    }
  }
  std::string lp() const { return c("zel/pdm/"); }
  std::vector<ZsShownBox> boxes_;
};

std::map<std::string, std::string> tree_of(const std::string& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.rfind("zelsetup_trl.txt.", 0) == 0) continue;
    tree[std::filesystem::relative(e.path(), dir).string()] = read_native(e.path().string());
  }
  return tree;
}

TEST_F(ZsPdmRun, Inner) {
  const char* which = getenv(kScenarioFlag);
  const Scenario* s = nullptr;
  for (const Scenario& k : kScenarios) {
    if (strcmp(k.name, which) == 0) s = &k;
  }
  ASSERT_NE(s, nullptr) << which;
  // The PDM server, registered for its program (no portmapper here: the
  // machine's registry port map).
  pm_unset_mapping(kProgram, 1);
  SVCXPRT* tcp = zel_svctcp_create(RPC_ANYSOCK, 0, 0);
  ASSERT_NE(tcp, nullptr);
  ASSERT_TRUE(zel_svc_register(tcp, kProgram, 1, null_dispatch, IPPROTO_TCP));
  ServiceLoop loop;
  win_clock_set_virtual(1, 0);

  std::map<std::string, std::string> first;
  for (int run = 1; run <= 2; run++) {
    SCOPED_TRACE("run " + std::to_string(run));
    fill_state(*s);
    g_null_calls = 0;
    const uint64_t before = win_clock_now();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(zs_perform(), 1);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    const uint64_t waited = win_clock_now() - before;
    const ZsShownResult* shown = zs_get_shown_result();
    ZelWchar status[256];
    zs_msgtext(status, 954);
    EXPECT_EQ(shown->title, msg(952, status));
    std::vector<std::string> notes;
    for (const std::string& m : shown->messages) {
      if (m != msg(814, (std::string(kLoadPoint) + "\\bin").c_str())) notes.push_back(m);
    }
    if (s->oracle == 0) {
      // One start: the server answered the probe 10 s after it, no retry.
      EXPECT_EQ(g_null_calls.load(), 1);
      EXPECT_GE(waited, 10000u);
      EXPECT_LT(waited, 90000u);
      EXPECT_EQ(notes, std::vector<std::string>{});
      EXPECT_EQ(read_native(lp() + "text/server_config.pdm"),
                "# PDM server settings\nServer Log   pdm.log\n");
    } else {
      // No start: the notes for the Oracle host, then why nothing started.
      EXPECT_EQ(g_null_calls.load(), 0);
      std::vector<std::string> wanted = {msg(450), msg(451, "orahost"), msg(452),
                                         msg(453, host_name().c_str())};
      for (int m = 454; m <= 457; m++) wanted.push_back(msg(m));
      wanted.push_back(msg(442));
      EXPECT_EQ(notes, wanted);
      EXPECT_EQ(read_native(lp() + "text/server_config.pdm"),
                "# PDM server settings\nServer Log   pdm.log\nOracle Host   orahost\n"
                "Oracle SID   PDM1\nOracle Auto Login   no\n");
      // What the Oracle host is given, on the current drive.
      EXPECT_EQ(names_in(c("tmp/kvx_remote_oracfg")),
                (std::vector<std::string>{"cfg_pdmora", "grants.sql", "tables.sql"}));
    }
    // The three PDM files, the server list, the scripts, the portmapper.
    EXPECT_EQ(read_native(lp() + "text/pdmpath.txt"), "C:\\pdmdb\n");
    EXPECT_TRUE(std::filesystem::exists(lp() + "text/pdmadmin.txt"));
    EXPECT_EQ(read_native(lp() + "etc/" + lower_host() + "/pdmservers.txt"), "pdmhost 391783\n");
    EXPECT_TRUE(std::filesystem::exists(lp() + "bin/pdmc.bat"));
    EXPECT_TRUE(std::filesystem::exists(lp() + "bin/pdm_startup.bat"));
    EXPECT_EQ(WIN32_is_service_running(ZS_PORTMAP_SERVICE), 1);
    if (run == 1) {
      first = tree_of(c(""));
    } else {
      EXPECT_EQ(tree_of(c("")), first);
    }
  }
  win_clock_set_virtual(0, 0);
  zel_svc_unregister(kProgram, 1);
  svc_destroy(tcp);
}

TEST(ZsPdmRunOuter, EachDatabaseInAMachineOfItsOwn) {
  if (!namespaces_permitted()) GTEST_SKIP() << "user and network namespaces are not permitted";
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(run_in_namespace(ZEL_PORTMAP_NETNS, ZEL_PORTMAP_SHIM, kScenarioFlag, s.name, "",
                               "ZsPdmRun.Inner"),
              0);
  }
}

}  // namespace
