// The remote batch server's start-up script: the golden script, its
// values read back, refused records, the run directory, and the script
// run through zelcmd from a load point with blanks.
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "foundation/xarray.h"
#include "platform/base.h"
#include "platform/process.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zsrbm.h"

namespace {

// Checks the writer of rbm_startup.bat from both ends: the bytes it leaves on disk and what the
// command interpreter makes of them. The tests start from the valid record that defaults() builds
// and write it below a load point whose name holds blanks, an ampersand, parentheses and a percent
// sign. Refused records and injected faults must leave the earlier script text as it was, which
// script_text() reads back for comparison. The last test runs the script in a real process, with
// copies of a recorder program in place of the servers, and searches what they recorded.
class ZsRbm : public ConfigTest {
 protected:
  // One directory in two forms: lp_rel goes through c() for native file access, lp is the Windows
  // path handed to the code under test. lp is initialised from lp_rel, so lp_rel must stay
  // declared first.
  const std::string lp_rel = "kvx dir & (50%)";
  const std::string lp = "C:\\" + lp_rel;

  void SetUp() override {
    ConfigTest::SetUp();
    // This also makes the load point above text. The bin directory is not made here, so the first
    // write has to succeed without it.
    std::filesystem::create_directories(c(lp_rel + "/text"));
    zs_start_endmsgs();
  }
  RbmInfo defaults() const {
    RbmInfo rbm = {};
    zs_copy_text(rbm.cmdfile, ZS_PATH_SIZE, (lp + "\\bin\\zelv.bat").c_str());
    rbm.numzelv = 1;
    rbm.timeout = 60;
    rbm.rpcnum = 399927;
    zs_copy_text(rbm.rundir, ZS_PATH_SIZE, (lp + "\\rbm_rundir").c_str());
    return rbm;
  }
  std::string script_text() const { return read_native(c(lp_rel + "/bin/rbm_startup.bat")); }
};

TEST_F(ZsRbm, WritesTheGoldenScriptAndReadsItBack) {
  RbmInfo rbm = defaults();
  ASSERT_EQ(zs_write_rbm_startup(lp.c_str(), "", &rbm), 1);
  expect_golden("rbm_startup.bat", script_text());
  // The finished script is read-only, so the second write below also shows that an existing
  // read-only script can be replaced.
  EXPECT_TRUE(read_only(c(lp_rel + "/bin/rbm_startup.bat")));
  // The default run directory is made by the writer, open to every user
  // as far as the platform allows.
  ASSERT_TRUE(exists(c(lp_rel + "/rbm_rundir")));
  struct Case {
    const char* name;
    std::string value;
  } cases[] = {
      {"ZELRB_ZELV_START", rbm.cmdfile}, {"ZELRB_NUM_BATCHZELVS", "1"},
      {"ZELRB_HK_TIMEOUT", "60"},        {"ZELRB_RPCNUM", "399927"},
      {"ZELRB_RUNDIR", rbm.rundir},
  };
  for (const Case& cs : cases) {
    char value[ZS_PATH_SIZE] = "";
    ASSERT_EQ(zs_get_cmdvar(lp.c_str(), "rbm_startup", cs.name, value), 1) << cs.name;
    // cs.value is a std::string, so this compares the text and not two addresses.
    EXPECT_EQ(value, cs.value) << cs.name;
  }
  // Written again from the same record, the script keeps every byte.
  std::string first = script_text();
  ASSERT_EQ(zs_write_rbm_startup(lp.c_str(), "", &rbm), 1);
  EXPECT_EQ(script_text(), first);
}

TEST_F(ZsRbm, RefusedRecordsKeepTheOldScript) {
  RbmInfo good = defaults();
  ASSERT_EQ(zs_write_rbm_startup(lp.c_str(), "", &good), 1);
  std::string old = script_text();
  // Each row spoils one field of a valid record. The last two matter because of batch syntax: a
  // quote could close a quoted value and let the text after the ampersand run as a command, and a
  // line end would start a new script line, here "set X=1".
  struct Case {
    const char* name;
    void (*change)(RbmInfo*);
  } cases[] = {
      {"no start command", [](RbmInfo* r) { r->cmdfile[0] = '\0'; }},
      {"no processes", [](RbmInfo* r) { r->numzelv = 0; }},
      {"negative timeout", [](RbmInfo* r) { r->timeout = -5; }},
      {"no RPC number", [](RbmInfo* r) { r->rpcnum = 0; }},
      {"quote in the start command", [](RbmInfo* r) { strcpy(r->cmdfile, "C:\\a\" & del x"); }},
      {"line end in the run directory", [](RbmInfo* r) { strcpy(r->rundir, "C:\\r\nset X=1"); }},
  };
  for (const Case& cs : cases) {
    RbmInfo rbm = defaults();
    cs.change(&rbm);
    std::string printed = stdout_of([&] { EXPECT_EQ(zs_write_rbm_startup(lp.c_str(), "", &rbm), 0); });
    EXPECT_NE(printed.find("ERROR:  writing startup file"), std::string::npos) << cs.name;
    EXPECT_EQ(script_text(), old) << cs.name;
  }
}

TEST_F(ZsRbm, ConfigureStepReportsOnlyAWrittenScript) {
  // The step takes its load point from the action and its values from the shared state, so both
  // are filled in before the call.
  zs_add_action(55, 0);
  SetupAction* a = &zs_get_state()->actions[0];
  zs_copy_text(a->loadpoint, ZS_PATH_SIZE, lp.c_str());
  zs_get_state()->rbm = defaults();
  EXPECT_EQ(zs_cfg_rbm(a), 1);
  EXPECT_EQ(XAR_COUNT(&zs_get_endmsgs()->lines), 1);
  zs_get_state()->rbm.numzelv = 0;
  stdout_of([&] { EXPECT_EQ(zs_cfg_rbm(a), 0); });
  // Still the one line from the successful call: a refused record must add none.
  EXPECT_EQ(XAR_COUNT(&zs_get_endmsgs()->lines), 1);
}

TEST_F(ZsRbm, InjectedFaultsKeepTheOldScript) {
  RbmInfo rbm = defaults();
  ASSERT_EQ(zs_write_rbm_startup(lp.c_str(), "", &rbm), 1);
  std::string old = script_text();
  // The new record has to differ from the old one, or a completed write could not be told from a
  // kept script.
  rbm.numzelv = 4;
  for (const char* kind : {"write", "rename", "create"}) {
    bool done = false;
    // Moves the fault one operation further each round, as in write:1, write:2, write:3, until the
    // writer gets through. The limit of 60 only keeps the loop finite.
    for (int nth = 1; nth <= 60 && !done; nth++) {
      SCOPED_TRACE(std::string(kind) + ":" + std::to_string(nth));
      SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str());
      // The reset follows both the setting and the clearing of ZEL_FAULT, so no round works with
      // the state of the one before.
      win_fault_reset();
      int result = 0;
      stdout_of([&] { result = zs_write_rbm_startup(lp.c_str(), "", &rbm); });
      SetEnvironmentVariableA("ZEL_FAULT", nullptr);
      win_fault_reset();
      if (result == 1) {
        EXPECT_NE(script_text(), old);
        done = true;
      } else {
        EXPECT_EQ(script_text(), old);
      }
    }
    // Back to the old script for the next kind.
    RbmInfo first = defaults();
    ASSERT_EQ(zs_write_rbm_startup(lp.c_str(), "", &first), 1);
  }
}

std::string windows_form(const std::string& native) {
  char out[1024];
  EXPECT_TRUE(win_from_native_path(native.c_str(), out, sizeof out)) << native;
  return out;
}

TEST_F(ZsRbm, RunsThroughZelcmd) {
  SetEnvironmentVariableA("PROCESSOR_ARCHITECTURE", "x86");
  SetEnvironmentVariableA("ZS_RECORD", "C:\\record.txt");
  // Cleared so that an inherited value cannot pass for one set by the script, such as the
  // KVX_BMODE expected below.
  for (const char* name : {"ZEL_DIRECTORY", "KVX_BMODE", "MC", "KVXPATH"}) {
    SetEnvironmentVariableA(name, nullptr);
  }
  const char* path = win_getenv("PATH");
  // Copied before PATH changes, because the returned pointer may not stay good after that.
  std::string old_path = path != nullptr ? path : "";
  SetEnvironmentVariableA("PATH", (lp + "\\bin;" + old_path).c_str());
  RbmInfo rbm = defaults();
  ASSERT_EQ(zs_write_rbm_startup(lp.c_str(), "", &rbm), 1);
  // Gives the owner write access to bin, which the copy into it needs.
  zs_chmod(c(lp_rel + "/bin").c_str(), 0755);
  std::filesystem::copy_file(ZEL_SCRIPT_RECORDER, c(lp_rel + "/bin/i486_nt_kvx_setvars"));
  std::filesystem::create_directories(c(lp_rel + "/i486_nt/obj"));
  // portmap.exe is put in place although it must not run: if the script started it, its name would
  // turn up in the record.
  for (const char* program : {"zelrembd.exe", "zelrembatch.exe", "portmap.exe"}) {
    std::filesystem::copy_file(ZEL_SCRIPT_RECORDER, c(lp_rel + "/i486_nt/obj/" + program));
  }
  std::string line;
  win_append_quoted_argument(&line, windows_form(ZEL_ZELCMD).c_str());
  line += " /c";
  win_append_quoted_argument(&line, (lp + "\\bin\\rbm_startup.bat").c_str());
  // CreateProcessA takes a writable buffer, so the line is copied and ended with a null.
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The null environment argument lets the child inherit this process's variables, which is how
  // the settings above reach the script.
  ASSERT_NE(CreateProcessA(nullptr, text.data(), nullptr, nullptr, 0, 0, nullptr, nullptr,
                           &startup, &info),
            0);
  WaitForSingleObject(info.hProcess, INFINITE);
  // A start value other than 0, so a failed query cannot look like success.
  DWORD code = 9999;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_EQ(code, 0u);
  // Both servers start detached; wait for both records.
  std::string record;
  // Waits up to 100 times 50 ms, about five seconds, and stops early at the second "program" line.
  for (int i = 0; i < 100; i++) {
    record = exists(c("record.txt")) ? read_native(c("record.txt")) : "";
    size_t first = record.find("program");
    if (first != std::string::npos && record.find("program", first + 1) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The "program" line may be there before the rest of its record, hence a short wait and another
  // read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  record = read_native(c("record.txt"));
  SetEnvironmentVariableA("PATH", old_path.c_str());
  SetEnvironmentVariableA("PROCESSOR_ARCHITECTURE", nullptr);
  SetEnvironmentVariableA("ZS_RECORD", nullptr);
  for (const char* expected :
       {"program zelrembd.exe", "program zelrembatch.exe", "ZELRB_NUM_BATCHZELVS [1]",
        "ZELRB_HK_TIMEOUT [60]", "ZELRB_RPCNUM [399927]", "KVX_BMODE [true]",
        "REMD_NTSERVICE [FALSE]"}) {
    EXPECT_NE(record.find(expected), std::string::npos) << expected << "\n" << record;
  }
  EXPECT_NE(record.find("ZELRB_RUNDIR [" + lp + "\\rbm_rundir]"), std::string::npos) << record;
  EXPECT_NE(record.find("ZELRB_ZELV_START [" + lp + "\\bin\\zelv.bat]"), std::string::npos);
  EXPECT_EQ(record.find("portmap"), std::string::npos);
}

}  // namespace
