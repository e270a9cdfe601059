// The portmapper service: installed beside the old one before anything is
// stopped, the remove action, the install action in a machine of its own
// (port 111 answering, taken, free with a silent or a real portmapper), the
// server start command and the program test.
#include "setup/zsportmap.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/portmap.h"
#include "files/tests/netns_support.h"
#include "files/winreg.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "setup/tests/setup_support.h"
#include "setup/zsboxhook.h"

namespace {

// Exercises installing, removing and starting services against a registry, a box recorder and a
// native tree that the ZsPortmap fixture sets up for each test. Cases that need port 111 to
// themselves go through ZsPortmapNetns, which hands a scenario name and kInnerFlag to
// run_in_namespace. ZsPortmapInner.Inner then reads that variable and takes the branch of the same
// name; without the variable it skips itself. The server start tests use zs_scrstart_server below,
// which shares g_started and g_come_up with them.
constexpr const char* kInnerFlag = "ZS_PORTMAP_SCENARIO";

// A portmapper program that stays up and answers nothing.
const std::string kSilent = "#!/bin/sh\nexec sleep 120\n";

class ZsPortmap : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    win_registry_reset();
    pm_reset();
    // The recorder is given the address of boxes_, so it must be detached again before the fixture
    // object goes away; TearDown does that.
    zs_box_test_record(&boxes_);
    zs_add_action(49, 0);
    // The action added just above is the one the tests run. Its load point C:\zel is the native
    // directory zel that put_program fills.
    action_ = &zs_get_state()->actions[0];
    snprintf(action_->loadpoint, ZS_PATH_SIZE, "C:\\zel");
  }
  void TearDown() override {
    // A test may end with its service still installed and running, and the next one must start
    // without it.
    WIN32_delete_service(ZS_PORTMAP_SERVICE);
    zs_box_test_record(nullptr);
    win_registry_reset();
    SetupTest::TearDown();
  }
  void put_program(const std::string& text) {
    write_native(c("zel/i486_win95/obj/portmap.exe"), text);
    // The program is a shell script that the service starts directly, so it needs execute
    // permission.
    std::filesystem::permissions(c("zel/i486_win95/obj/portmap.exe"), std::filesystem::perms::owner_all);
  }
  std::string installed() const { return c("WINDOWS/win32app/kvx/portmap.exe"); }
  std::vector<int> titles_shown() const {
    std::vector<int> texts;
    for (const ZsShownBox& box : boxes_) texts.push_back(box.title);
    return texts;
  }
  // Finds a box by its whole message text, whatever its place among the boxes shown.
  bool shown(int number) const {
    for (const ZsShownBox& box : boxes_) {
      if (box.text == msg(number)) return true;
    }
    return false;
  }
  std::vector<ZsShownBox> boxes_;
  SetupAction* action_ = nullptr;
};

TEST_F(ZsPortmap, ServiceDirectoryBelowWindir) {
  char dir[256];
  ASSERT_EQ(zs_get_kvxappdir(dir), 1);
  EXPECT_STREQ(dir, "C:\\WINDOWS\\win32app\\kvx\\");
  // A changed windir must show in the very next call, so the directory may not be remembered from
  // the first one.
  SetEnvironmentVariableA("windir", "D:\\NT\\");
  ASSERT_EQ(zs_get_kvxappdir(dir), 1);
  EXPECT_STREQ(dir, "D:\\NT\\win32app\\kvx\\");
  // The environment belongs to the process, and the other tests' paths count on this value.
  SetEnvironmentVariableA("windir", "C:\\WINDOWS");
}

TEST_F(ZsPortmap, InstallStartsTheCopiedProgram) {
  put_program(kSilent);
  // The buffer starts with text so that the check below proves a successful install empties it.
  char why[256] = "junk";
  ASSERT_EQ(zs_install_portmap("C:\\zel", why), 1);
  EXPECT_STREQ(why, "");
  EXPECT_EQ(WIN32_is_service_running(ZS_PORTMAP_SERVICE), 1);
  EXPECT_EQ(read_native(installed()), kSilent);
  // The exact listing also shows that no temporary or backup file stays beside the program.
  EXPECT_EQ(names_in(c("WINDOWS/win32app/kvx")), std::vector<std::string>{"portmap.exe"});
}

// A copy that cannot be made leaves the running portmapper and its program
// as they were: at every write, rename and create of a reinstallation.
TEST_F(ZsPortmap, FailedCopyKeepsTheRunningService) {
  put_program(kSilent);
  char why[256];
  ASSERT_EQ(zs_install_portmap("C:\\zel", why), 1);
  // With the source gone the copy must fail, and it must do so before the running service is
  // stopped.
  std::filesystem::remove(c("zel/i486_win95/obj/portmap.exe"));
  EXPECT_EQ(zs_install_portmap("C:\\zel", why), 0);
  EXPECT_STREQ(why, "Failed to copy portmap service.");
  EXPECT_EQ(WIN32_is_service_running(ZS_PORTMAP_SERVICE), 1);
  EXPECT_EQ(read_native(installed()), kSilent);

  // Behaves like kSilent but differs by a comment line, so the content of the installed file tells
  // which of the two is in place.
  const std::string fresh = "#!/bin/sh\n# new\nexec sleep 120\n";
  for (const WinFaultKind kind : {WinFaultKind::write, WinFaultKind::rename, WinFaultKind::create}) {
    // Moves the failure one operation further each round, from the first to at most the tenth. The
    // first installation that succeeds although a fault was set ends this kind.
    for (int nth = 1; nth <= 10; nth++) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + ":" + std::to_string(nth));
      put_program(kSilent);
      // Each round starts from the old program, installed with no fault set; otherwise the new one
      // from an earlier round could pass for a result of this round.
      ASSERT_EQ(zs_install_portmap("C:\\zel", why), 1);
      put_program(fresh);
      win_fault_set(kind, nth);
      const int result = zs_install_portmap("C:\\zel", why);
      // Reset at once, so that a fault not yet used up cannot hit the checks or the next round's
      // plain installation.
      win_fault_reset();
      // A copy that failed stopped nothing; a later step's failure leaves
      // the new program in place.
      const bool copy_failed = strcmp(why, "Failed to copy portmap service.") == 0;
      // When the copy worked but a later step failed, the service may be down, so its state is
      // checked only in the other cases.
      if (copy_failed || result == 1) {
        EXPECT_EQ(WIN32_is_service_running(ZS_PORTMAP_SERVICE), 1) << why;
      }
      // The condition reads as (result == 1 || !copy_failed) ? fresh : kSilent. A failed copy
      // gives 0 with copy_failed true and expects kSilent; a failure after the copy gives 0 with
      // copy_failed false and expects fresh.
      EXPECT_EQ(read_native(installed()), result == 1 || !copy_failed ? fresh : kSilent) << why;
      EXPECT_EQ(names_in(c("WINDOWS/win32app/kvx")), std::vector<std::string>{"portmap.exe"});
      if (result == 1) break;
    }
  }
}

TEST_F(ZsPortmap, RemoveAction) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(zs_cfg_rmportmap(action_), 0);  // not installed
  EXPECT_TRUE(shown(376));
  // Forgets the box of the first call, so the emptiness check below speaks only for the successful
  // removal.
  boxes_.clear();
  put_program(kSilent);
  char why[256];
  ASSERT_EQ(zs_install_portmap("C:\\zel", why), 1);
  EXPECT_EQ(zs_cfg_rmportmap(action_), 1);
  // Ends the capture; gtest allows one at a time, and a later CaptureStdout would abort the run.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(WIN32_service_exists(ZS_PORTMAP_SERVICE), 0);
}

TEST_F(ZsPortmap, ProgramTest) {
  write_native(c("zel/bin/tool.exe"), "x");
  EXPECT_EQ(zs_exe_exists("C:\\zel\\bin\\tool"), 1);
  EXPECT_EQ(zs_exe_exists("C:\\zel\\bin\\other"), 0);
  // An overlong name counts as a program that does not exist.
  EXPECT_EQ(zs_exe_exists(std::string(300, 'x').c_str()), 0);
}

// ---- The install action in a machine of its own ----

void expect_nothing_installed(const std::vector<ZsShownBox>& boxes, int message) {
  EXPECT_EQ(WIN32_service_exists(ZS_PORTMAP_SERVICE), 0);
  if (message == 0) {
    EXPECT_TRUE(boxes.empty());
  } else {
    // ASSERT leaves this helper when the list is empty, which keeps boxes[0] from being read.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, msg(message));
  }
}

// Has the fixture's setup under a suite name of its own, so the outer test can select Inner alone.
class ZsPortmapInner : public ZsPortmap {};

TEST_F(ZsPortmapInner, Inner) {
  const char* scenario = getenv(kInnerFlag);
  if (scenario == nullptr) GTEST_SKIP() << "runs only inside the namespace (see ZsPortmapNetns)";
  const std::string wanted = scenario;
  testing::internal::CaptureStdout();
  if (wanted == "answering") {
    // rpcbind answers on 111: nothing is installed and nothing shown.
    EXPECT_EQ(zs_cfg_portmap(action_), 1);
    expect_nothing_installed(boxes_, 0);
  } else if (wanted == "port_taken") {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(111);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A bound socket that answers nothing makes the port taken without a portmapper. It stays open
    // while the action runs.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    put_program(kSilent);
    EXPECT_EQ(zs_cfg_portmap(action_), 0);
    expect_nothing_installed(boxes_, 373);
  } else if (wanted == "silent_service") {
    win_clock_set_virtual(1, 0);  // the ten seconds' wait
    put_program(kSilent);
    EXPECT_EQ(zs_cfg_portmap(action_), 0);
    // Getting no answer does not undo the installation: the service stays up and the action
    // reports failure with message 377.
    EXPECT_EQ(WIN32_is_service_running(ZS_PORTMAP_SERVICE), 1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, msg(377));
  } else if (wanted == "no_program") {
    // No program was put at the load point, so the installation already fails at the copy.
    EXPECT_EQ(zs_cfg_portmap(action_), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Failed to copy portmap service.");
  } else if (wanted == "real_service") {
    // The service's program is a real portmapper: after the wait it answers.
    put_program(std::string("#!/bin/sh\n") +
                "sed 's/^_rpc:[^:]*:[0-9]*:[0-9]*:/_rpc:x:0:0:/' /etc/passwd > /run/passwd.zs\n"
                "mount --bind /run/passwd.zs /etc/passwd\n"
                "LD_PRELOAD='" + ZEL_PORTMAP_SHIM + "' exec /usr/sbin/rpcbind -f\n");
    // The script turns an entry such as _rpc:x:101:65534: into _rpc:x:0:0: in a copy of the
    // password file and mounts the copy over the original, so an rpcbind that changes to that user
    // keeps id 0. Because of exec and -f, the started process itself becomes the portmapper and
    // stays in the foreground.
    EXPECT_EQ(zs_cfg_portmap(action_), 1);
    // The streamed text is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(boxes_.empty()) << boxes_[0].text;
    EXPECT_EQ(pm_is_portmapper_a_portmapper(), 1);
  } else {
    FAIL() << "no scenario " << wanted;
  }
  testing::internal::GetCapturedStdout();
}

// The name serves as the value of the variable, as the branch in Inner and as the end of the
// test's name; a name without a branch ends in FAIL.
struct Scenario {
  const char* name;
  const char* options;
};
// gtest finds this by its argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class ZsPortmapNetns : public testing::TestWithParam<Scenario> {};

TEST_P(ZsPortmapNetns, Scenario) {
  if (!namespaces_permitted()) GTEST_SKIP() << "user and network namespaces are not permitted";
  // Inner's outcome comes back as the return value, with 0 for a pass.
  EXPECT_EQ(run_in_namespace(ZEL_PORTMAP_NETNS, ZEL_PORTMAP_SHIM, kInnerFlag, GetParam().name,
                             GetParam().options, "ZsPortmapInner.Inner"),
            0)
      << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZsPortmapNetns,
                         testing::Values(Scenario{"answering", "--rpcbind"}, Scenario{"port_taken", ""},
                                         Scenario{"silent_service", ""}, Scenario{"no_program", ""},
                                         Scenario{"real_service", ""}),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           // gtest accepts only letters, digits and underscores in such a name.
                           return std::string(info.param.name);
                         });

// ---- The server start ----

std::vector<std::string> g_started;
// What zs_scrstart_server returns next; tests set it before the call.
int g_come_up = 1;

}  // namespace

// The product configuration's start procedure, as the tests see it: it
// records the command and answers as told.
int zs_scrstart_server(const char* /*loadpoint*/, int /*server_type*/, const char* command) {
  // The function stands outside the unnamed namespace because zs_start_server's code has to link
  // to it.
  g_started.push_back(command);
  return g_come_up;
}

namespace {

TEST_F(ZsPortmap, ServerStartCommandQuotesTheScript) {
  struct Case {
    const char* loadpoint;
    const char* args;
    const char* command;  // nullptr: refused
  } cases[] = {
      {"C:\\zel", "", "start command /e:4096 /c C:\\zel\\bin\\pdmsrv.bat"},
      {"C:\\zel", "-restart", "start command /e:4096 /c C:\\zel\\bin\\pdmsrv.bat -restart"},
      {"C:\\a b&c|d%e)f,g'h", "",
       "start command /e:4096 /c \"C:\\a b&c|d%%e)f,g'h\\bin\\pdmsrv.bat\""},
      {"C:\\a\"b", "", nullptr},
      {"C:\\zel", "x\ny", nullptr},
  };
  for (const Case& t : cases) {
    std::string command;
    // A plain load point goes into the command as it is, one with special characters is quoted and
    // its % doubled. A quote in the path or a line break in the arguments cannot be carried and is
    // refused.
    EXPECT_EQ(zs_server_start_command(t.loadpoint, "pdmsrv.bat", t.args, &command), t.command != nullptr)
        << t.loadpoint;
    // A refused case must leave the command empty, not half built.
    EXPECT_EQ(command, t.command != nullptr ? t.command : "") << t.loadpoint;
  }
  g_started.clear();
  ZelWchar text[256];
  g_come_up = 1;
  EXPECT_EQ(zs_start_server("C:\\zel", "pdmsrv.bat", 2, "", text), 1);
  EXPECT_EQ(narrow(text), "");
  g_come_up = 0;
  EXPECT_EQ(zs_start_server("C:\\zel", "pdmsrv.bat", 2, "", text), 0);
  EXPECT_EQ(narrow(text), msg(827, "pdmsrv.bat"));
  // The same failure with server type 3 gives message 828, where type 2 gave 827.
  EXPECT_EQ(zs_start_server("C:\\zel", "rbm_startup.bat", 3, "", text), 0);
  EXPECT_EQ(narrow(text), msg(828, "rbm_startup.bat"));
  EXPECT_EQ(zs_start_server("C:\\a\"b", "pdmsrv.bat", 2, "", text), 0);  // never started
  // Four calls but three records: the path with a quote is refused before the start procedure is
  // reached.
  EXPECT_EQ(g_started.size(), 3u);
}

}  // namespace
