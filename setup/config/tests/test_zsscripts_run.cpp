// Written start-up scripts run through zelcmd: with a load point and user
// texts full of blanks, quotes and batch operators, the started programs
// get their paths, arguments and variables unchanged.
#include <chrono>
#include <map>
#include <thread>

#include "platform/base.h"
#include "platform/process.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zscmdbody.h"

namespace {

std::string windows_form(const std::string& native) {
  char out[1024];
  EXPECT_TRUE(win_from_native_path(native.c_str(), out, sizeof out)) << native;
  return out;
}

class ZsScriptRun : public ConfigTest {
 protected:
  // The load point, with the characters that would break an unquoted line.
  const std::string lp_rel = "kvx dir & 'q' (50%) ^x";
  const std::string lp = "C:\\" + lp_rel;
  const std::string value = "D:\\u & 'v' | 50% ^ (w) x";

  void SetUp() override {
    ConfigTest::SetUp();
    for (const char* name : {"PROCESSOR", "winbootdir", "KVXPATH", "ZEL_DIRECTORY", "KVX_BMODE",
                             "ZELOBJ_START_DIRECTORY", "PDM_CLIENT_DIR", "VLUX_DATA",
                             "KVX_HOSTNAME", "PDM_REVCTL"}) {
      SetEnvironmentVariableA(name, nullptr);
    }
    SetEnvironmentVariableA("PROCESSOR_ARCHITECTURE", "x86");
    SetEnvironmentVariableA("ZS_RECORD", "C:\\record.txt");
    const char* path = win_getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    SetEnvironmentVariableA("PATH", (lp + "\\bin;" + old_path_).c_str());
    std::filesystem::create_directories(c(lp_rel + "/bin"));
    // The machine type's setvars program, found along PATH, and the
    // programs the scripts start.
    std::filesystem::copy_file(ZEL_SCRIPT_RECORDER, c(lp_rel + "/bin/i486_nt_kvx_setvars"));
    std::filesystem::create_directories(c(lp_rel + "/i486_nt/obj"));
    for (const char* program : {"vrun", "zelmn", "pdm", "zelgld.exe", "ncp180q.exe"}) {
      std::filesystem::copy_file(ZEL_SCRIPT_RECORDER, c(lp_rel + "/i486_nt/obj/" + program));
    }
  }
  void TearDown() override {
    SetEnvironmentVariableA("PATH", old_path_.c_str());
    SetEnvironmentVariableA("PROCESSOR_ARCHITECTURE", nullptr);
    SetEnvironmentVariableA("ZS_RECORD", nullptr);
    ConfigTest::TearDown();
  }

  // Runs <lp>\bin\<cmd>.bat with `args` through zelcmd; its exit code.
  DWORD run(const std::string& cmd, const std::vector<std::string>& args) {
    std::filesystem::remove(c("record.txt"));
    std::string line;
    win_append_quoted_argument(&line, windows_form(ZEL_ZELCMD).c_str());
    line += " /c";
    win_append_quoted_argument(&line, (lp + "\\bin\\" + cmd + ".bat").c_str());
    for (const std::string& a : args) win_append_quoted_argument(&line, a.c_str());
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessA(nullptr, text.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &startup,
                       &info) == 0) {
      ADD_FAILURE() << "zelcmd did not start";
      return 9999;
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 9999;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
  }

  // The record of the started program, once it is there (a detached start
  // may end after the script).
  std::multimap<std::string, std::string> record() {
    for (int i = 0; i < 100 && !std::filesystem::exists(c("record.txt")); i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::multimap<std::string, std::string> out;
    std::istringstream in(read_native(c("record.txt")));
    std::string line;
    while (std::getline(in, line)) {
      size_t blank = line.find(' ');
      std::string key = line.substr(0, blank);
      std::string rest = line.substr(blank + 1);
      if (rest.size() >= 2 && rest.front() == '[') rest = rest.substr(1, rest.size() - 2);
      out.emplace(key, rest);
    }
    return out;
  }
  static std::vector<std::string> args_of(const std::multimap<std::string, std::string>& r) {
    std::vector<std::string> out;
    auto range = r.equal_range("arg");
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    return out;
  }
  static std::string one(const std::multimap<std::string, std::string>& r, const char* key) {
    auto it = r.find(key);
    return it == r.end() ? "<unset>" : it->second;
  }

  std::string old_path_;
};

TEST_F(ZsScriptRun, FlagshipScriptPassesEverythingUnchanged) {
  ASSERT_EQ(zs_make_zelcmd("zelv", lp.c_str(), "", "", value.c_str(), value.c_str(),
                           value.c_str(), "", "yes"),
            1);
  EXPECT_EQ(run("zelv", {"zel_wait", "a b", "&x", "50%"}), 0u);
  auto r = record();
  EXPECT_EQ(one(r, "program"), "vrun");
  EXPECT_EQ(args_of(r), (std::vector<std::string>{"zel_wait", "a b", "&x", "50%"}));
  EXPECT_EQ(one(r, "ZEL_DIRECTORY"), lp);
  EXPECT_EQ(one(r, "MC"), "i486_nt");
  EXPECT_EQ(one(r, "PDMCDIR"), value);
  EXPECT_EQ(one(r, "PDM_CLIENT_DIR"), value + "\\etc\\");
  EXPECT_EQ(one(r, "KVX_APPMGR_DIR"), value + "\\appmgr");
  EXPECT_EQ(one(r, "KVX_APPMGR"), value + "\\i486_nt\\obj\\appmgr.exe");
  EXPECT_EQ(one(r, "ZELNCPOST_START"), value);
  EXPECT_EQ(one(r, "ZEL_LATE_CONNECT"), "yes");
  // kvx_setvars.bat was called and deleted.
  EXPECT_FALSE(exists(c("kvx_setvars.bat")));
}

TEST_F(ZsScriptRun, EntryLevelPdmClientAndVisualisationScripts) {
  struct Case {
    const char* product;
    const char* cmd;
    const char* program;
  } cases[] = {
      {"zelminel", "mn", "zelmn"},
      {"zelpdm", "pdmc", "pdm"},
      {"zelglidex", "gld", "zelgld.exe"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cmd);
    zs_set_prodname(k.product);
    ASSERT_EQ(zs_make_zelcmd(k.cmd, lp.c_str(), "", value.c_str(), "", "", "", value.c_str(), ""),
              1);
    EXPECT_EQ(run(k.cmd, {"-v", "x|y", "(z)"}), 0u);
    auto r = record();
    EXPECT_EQ(one(r, "program"), k.program);
    EXPECT_EQ(args_of(r), (std::vector<std::string>{"-v", "x|y", "(z)"}));
    EXPECT_EQ(one(r, "ZEL_DIRECTORY"), lp);
    // The main body of the entry-level product sets no flagship command.
    EXPECT_EQ(one(r, "ZELV_START"), std::string(k.product) == "zelminel" ? "<unset>" : value);
    if (std::string(k.product) == "zelpdm") {
      EXPECT_EQ(one(r, "ZEL_DOCS"), value);
    }
  }
}

TEST_F(ZsScriptRun, NcPostScript) {
  ASSERT_EQ(zs_make_ncpostcmd("ncp", lp.c_str(), ""), 1);
  EXPECT_EQ(run("ncp", {"p q", "^r"}), 0u);
  auto r = record();
  EXPECT_EQ(one(r, "program"), "ncp180q.exe");
  EXPECT_EQ(args_of(r), (std::vector<std::string>{"p q", "^r"}));
}

// "start" with the title first, switches from variables and /w.
TEST_F(ZsScriptRun, StartForms) {
  write_native(c(lp_rel + "/bin/s.bat"),
               "@echo off\nset sw=/w\nset bad=/dC:\\\nstart \"\" %sw% \"" + lp +
                   "\\i486_nt\\obj\\vrun\" one\nstart \"title\" %bad% \"" + lp +
                   "\\i486_nt\\obj\\vrun\" two\n");
  EXPECT_NE(run("s", {}), 0u);  // the second start fails
  auto r = record();
  std::vector<std::string> args = args_of(r);
  ASSERT_GE(args.size(), 1u);
  EXPECT_EQ(args[0], "one");
  // A "/d" from a variable is no switch: it is the program, which is not
  // found, so nothing else is started.
  EXPECT_EQ(args.size(), 1u);
}

}  // namespace
