// The product configure step of the PDM server: when it starts the server
// and which notes it leaves, the start procedure's retries on a controlled
// clock, and the remote Oracle files (a load point with blanks, a link).
#include "setup/config/zscfgproduct.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/base.h"
#include "setup/tests/setup_support.h"
#include "setup/zsportmap.h"
#include "files/portmap.h"
#include "files/rpcdisp.h"
#include "files/tests/netns_support.h"
#include "files/tests/service_loop.h"

#include <unistd.h>

namespace {

std::vector<uint64_t> g_probes;  // the clock at each probe
int g_answer_at = 0;             // the probe that answers (0: none)

int probe(const char*, int) {
  g_probes.push_back(win_clock_now());
  return static_cast<int>(g_probes.size()) == g_answer_at;
}

class ZsCfgProduct : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    char comspec[1024];
    ASSERT_TRUE(win_from_native_path(ZEL_ZELCMD, comspec, sizeof comspec));
    SetEnvironmentVariableA("COMSPEC", comspec);
    win_clock_set_virtual(1, 0);
    zs_test_set_server_probe(probe);
    g_probes.clear();
    g_answer_at = 1;
    zs_start_endmsgs();
    zs_set_prodname("zelpdm");
    std::filesystem::create_directories(c("lp/text"));
  }
  void TearDown() override {
    zs_test_set_server_probe(nullptr);
    win_clock_set_virtual(0, 0);
    SetEnvironmentVariableA("COMSPEC", nullptr);
    SetupTest::TearDown();
  }
  static std::vector<std::string> endmsgs() {
    std::vector<std::string> out;
    EndMessages* list = zs_get_endmsgs();
    for (int32_t i = 0; list->lines != nullptr && i < XAR_COUNT(&list->lines); i++) {
      out.push_back(narrow(list->lines[i]));
    }
    return out;
  }
};

// The Part's start rules as a table: what starts and the notes, in order.
TEST_F(ZsCfgProduct, ServerStartRulesAndNotes) {
  std::vector<std::string> local, remote;
  for (int m = 444; m <= 449; m++) local.push_back(m == 447 ? msg(447, "C:\\lp") : msg(m));
  char host[256] = "";
  zs_get_hostname(host, sizeof host);
  for (int m = 450; m <= 457; m++) {
    remote.push_back(m == 451 ? msg(451, "orahost") : m == 453 ? msg(453, host) : msg(m));
  }
  auto with = [](std::vector<std::string> a, int m) {
    a.push_back(msg(m));
    return a;
  };
  struct Case {
    const char* name;
    int update;
    int port, port_snap;
    int oracle, autologin;
    const char* orahost;
    const char* restart;
    int answer_at;
    int starts;  // probes made
    std::vector<std::string> notes;
  } cases[] = {
      {"new, local plain database", 0, 391783, -1, 0, 1, "", "", 1, 1, {}},
      {"new, Oracle, no auto-login", 0, 391783, -1, 1, 0, "", "", 1, 0, with(local, 442)},
      {"new, remote Oracle, no auto-login", 0, 391783, -1, 1, 0, "orahost", "", 1, 0, with(remote, 442)},
      {"new, Oracle with auto-login", 0, 391783, -1, 1, 1, "", "", 1, 0, with(local, 443)},
      {"update, Oracle", 1, 391783, 391783, 1, 1, "", "", 1, 0, with(local, 441)},
      {"update, told not to restart", 1, 391783, 391783, 0, 1, "", "do not restart pdmserver on update", 1, 0,
       {msg(441)}},
      {"update restarts", 1, 391783, 391783, 0, 1, "", "-restart", 1, 1, {}},
      {"nothing changed", 0, 391783, 391783, 0, 1, "", "", 1, 0, {}},
      {"never answers", 0, 391783, -1, 0, 1, "", "", 0, 3, {msg(827, "pdm_startup")}},
  };
  write_native(c("lp/pdm/pdmtools/sql/users.sql"), "create\n");
  write_native(c("lp/install/unix/cfg_pdmora"), "cfg\n");
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    zs_init_state();
    zs_set_prodname("zelpdm");
    zs_add_action(45, t.update);
    SetupAction* a = &zs_get_state()->actions[0];
    snprintf(a->loadpoint, ZS_PATH_SIZE, "C:\\lp");
    SetupState* s = zs_get_state();
    snprintf(s->server.startscript, ZS_PATH_SIZE, "pdm_startup");
    s->server.port = t.port;
    s->db.oracle = t.oracle;
    s->db.autologin = t.autologin;
    snprintf(s->db.host, ZS_PATH_SIZE, "%s", t.orahost);
    zs_snapshot_state();
    s->server_snap.port = t.port_snap;
    zs_set_servrestart_args(t.restart);
    zs_start_endmsgs();
    g_probes.clear();
    g_answer_at = t.answer_at;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(zs_cfg_product(a), 1);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(static_cast<int>(g_probes.size()), t.starts);
    // The portmapper's program is not in this load point: its failure
    // closes every list.
    std::vector<std::string> notes = t.notes;
    notes.push_back("Failed to copy portmap service.");
    EXPECT_EQ(endmsgs(), notes);
  }
  EXPECT_EQ(read_native(c("tmp/kvx_remote_oracfg/users.sql")), "create\n");
  EXPECT_EQ(read_native(c("tmp/kvx_remote_oracfg/cfg_pdmora")), "cfg\n");
}

// Three attempts: the probe comes 10 s after each start, the second start
// waits 90 s and the third 270 s; an answer stops the retries.
TEST_F(ZsCfgProduct, StartRetriesOnTheClock) {
  struct Case {
    int answer_at;
    int result;
    std::vector<uint64_t> at;  // seconds from the start of each probe
  } cases[] = {
      {1, 1, {10}},
      {2, 1, {10, 110}},
      {3, 1, {10, 110, 390}},
      {0, 0, {10, 110, 390}},
  };
  for (const Case& t : cases) {
    g_probes.clear();
    g_answer_at = t.answer_at;
    std::filesystem::remove(c("runs.txt"));
    const uint64_t start = win_clock_now();
    testing::internal::CaptureStderr();
    EXPECT_EQ(zs_scrstart_server("C:\\lp", 2, "echo run>> C:\\runs.txt"), t.result);
    testing::internal::GetCapturedStderr();
    std::vector<uint64_t> at;
    for (uint64_t when : g_probes) at.push_back((when - start) / 1000);
    EXPECT_EQ(at, t.at) << t.answer_at;
    std::string runs;
    for (size_t i = 0; i < t.at.size(); i++) runs += "run\n";
    EXPECT_EQ(read_native(c("runs.txt")), runs);
  }
}

// The whole start: the command through the interpreter's start and
// "command" runs the script of a load point with blanks, operators and a
// percent sign, and nothing else.
TEST_F(ZsCfgProduct, StartRunsTheScriptOfAnyLoadPoint) {
  const std::string lp = "C:\\a b&c%d)e,f'g";
  write_native(c("a b&c%d)e,f'g/bin/pdm_startup.bat"), "@echo off\r\necho started %1>> C:\\started.txt\r\n");
  g_answer_at = 1;
  ZelWchar text[256];
  testing::internal::CaptureStderr();
  EXPECT_EQ(zs_start_server(lp.c_str(), "pdm_startup.bat", 2, "-first", text), 1);
  testing::internal::GetCapturedStderr();
  for (int i = 0; i < 500 && !std::filesystem::exists(c("started.txt")); i++) usleep(10000);
  usleep(100000);
  EXPECT_EQ(read_native(c("started.txt")), "started -first\n");
  EXPECT_EQ(names_in(root_.drive_c()), (std::vector<std::string>{"a b&c%d)e,f'g", "lp", "started.txt"}));
}

TEST_F(ZsCfgProduct, RemoteFilesFromALoadPointWithBlanks) {
  write_native(c("a b&c/pdm/pdmtools/sql/one.sql"), "1\n");
  write_native(c("a b&c/pdm/pdmtools/sql/two.sql"), "2\n");
  write_native(c("a b&c/install/unix/cfg_pdmora"), "cfg\n");
  write_native(c("out/stale.txt"), "old\n");
  char text[256];
  ASSERT_EQ(zs_copy_remote_oracfg("C:\\a b&c", "C:\\out", text), 1) << text;
  EXPECT_EQ(names_in(c("out")), (std::vector<std::string>{"cfg_pdmora", "one.sql", "two.sql"}));
  // A target that is a link is refused and what it names is kept.
  write_native(c("theirs/keep.txt"), "keep\n");
  std::filesystem::create_directory_symlink(c("theirs"), c("link"));
  EXPECT_EQ(zs_copy_remote_oracfg("C:\\a b&c", "C:\\link", text), 0);
  EXPECT_NE(std::string(text).find("C:\\link"), std::string::npos);
  EXPECT_EQ(names_in(c("theirs")), std::vector<std::string>{"keep.txt"});
  // Files that are not there: the failure names the copy.
  EXPECT_EQ(zs_copy_remote_oracfg("C:\\none", "C:\\out", text), 0);
  EXPECT_NE(std::string(text).find("The following command failed -\n"), std::string::npos);
}

// ---- The probe, in a machine of its own without a portmapper ----

void null_dispatch(svc_req* request, SVCXPRT* transport) {
  if (request->rq_proc == NULLPROC) {
    svc_sendreply(transport, reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void)), nullptr);
  } else {
    svcerr_noproc(transport);
  }
}

TEST(ZsServerProbeInner, Inner) {
  if (getenv("ZS_PROBE_SCENARIO") == nullptr) GTEST_SKIP() << "runs only inside the namespace";
  TempPlatformRoot root;
  pm_reset();
  zs_init_state();
  zs_get_state()->server.port = 391783;
  EXPECT_EQ(zs_server_answers("C:\\lp", 2), 0);  // nothing serves it yet
  SVCXPRT* tcp = svctcp_create(RPC_ANYSOCK, 0, 0);
  ASSERT_NE(tcp, nullptr);
  ASSERT_TRUE(zel_svc_register(tcp, 391783, 1, null_dispatch, IPPROTO_TCP));
  {
    ServiceLoop loop;
    EXPECT_EQ(zs_server_answers("C:\\lp", 2), 1);
    zs_get_state()->server.port = 391784;
    EXPECT_EQ(zs_server_answers("C:\\lp", 2), 0);  // another program
  }
  zel_svc_unregister(391783, 1);
  svc_destroy(tcp);
}

TEST(ZsServerProbe, AnswersOnlyForItsProgram) {
  if (!namespaces_permitted()) GTEST_SKIP() << "user and network namespaces are not permitted";
  EXPECT_EQ(run_in_namespace(ZEL_PORTMAP_NETNS, ZEL_PORTMAP_SHIM, "ZS_PROBE_SCENARIO", "probe", "",
                             "ZsServerProbeInner.Inner"),
            0);
}

}  // namespace
