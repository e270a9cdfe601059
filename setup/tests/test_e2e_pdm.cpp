// End to end through the real program on the PDM CD: zelsetup replays the
// kept PDM trails in a machine of its own (private network, mount and
// process namespaces, a stand-in PDM server registered for its program),
// so that the portmapper service it starts never reaches the host. Each
// run is made twice, the update over itself and the fresh installation in
// a second machine, and the second leaves every file as the first made it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include "files/tests/netns_support.h"
#include "platform/base.h"
#include "platform/registry.h"
#include "setup/cdgen/cdgen.h"
#include "setup/tests/e2e_support.h"
#include "temp_root.h"

namespace {

// One machine: a fresh platform root with the PDM CD on D: and a Windows
// directory, as every machine has.
struct PdmMachine {
  PdmMachine() {
    std::ofstream(root.root() + "/drives") << "D=" << ZEL_PDM_CD << ";CDFS\n";
    std::filesystem::create_directories(root.drive_c() + "/WINDOWS");
  }
  // Runs `program` with the words after it inside a machine of its own with
  // the stand-in PDM server up, standard input closed; its exit status (77
  // when namespaces are not permitted), its standard error in `err`.
  int run(const std::string& program, const std::string& words, std::string* err,
          const std::string& env = "") {
    const std::string r = root.root();
    const std::string script = r + "/machine.sh";
    std::ofstream(script) << "standin_log='" << r << "/server.log'\n"
                          << "'" << ZEL_PDM_SERVER_STANDIN << "' \"$standin_log\" &\n"
                          << "tries=0\n"
                          << "until grep -qs ready \"$standin_log\"; do\n"
                          << "  tries=$((tries + 1)); [ $tries -gt 200 ] && exit 90; sleep 0.05\n"
                          << "done\n"
                          << "/usr/bin/env PATH='" << e2e_shell_path()
                          << "' ZEL_UI_ECHO=1 ZEL_UI_TEST=1 ZEL_UI_VIEW=off " << env << " '" << program
                          << "' 'D:\\' install -lang C " << words << " <&- 2>'" << r
                          << "/run.log' >/dev/null\n";
    const std::string command =
        std::string(kNetnsShellPath) + "'" + ZEL_PORTMAP_NETNS + "' -- sh '" + script + "'";
    const int status = std::system(command.c_str());
    *err = e2e_read_file(r + "/run.log");
    std::filesystem::remove(r + "/run.log");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string lp() const { return root.drive_c() + "/zel/pdm/"; }
  TempPlatformRoot root;
};

std::string trail_words(const char* trail) {
  return std::string("-uiftrail '") + ZEL_TRAILS_DIR + "/" + trail + ".trail'";
}

// The keys of `a` whose contents differ in `b`, or that only one holds.
std::vector<std::string> differences(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
  std::vector<std::string> out;
  for (const auto& [name, text] : a) {
    auto it = b.find(name);
    if (it == b.end() || it->second != text) out.push_back(name);
  }
  for (const auto& [name, text] : b) {
    if (a.find(name) == a.end()) out.push_back(name);
  }
  return out;
}

// What a trail's run must leave: the CD sections its action copies, and
// the lines of the server's settings file.
struct PdmCase {
  const char* trail;
  const char* first;  // the trail replayed before, or none
  std::vector<std::string> sections;
  const char* server_config;  // text/server_config.pdm afterwards
  // The run can be made again over itself: the path dialog refuses a full
  // installation into an installed load point, so that one runs again in
  // a machine of its own.
  bool again_in_place;
};
const PdmCase kCases[] = {
    // The configure step writes the settings file for every PDM action; a
    // client without the server's file gets one without Oracle keys.
    {"pdm_client", nullptr, {"Install", "PdmC", "i486_win95install", "i486_win95pdmc"}, "", false},
    // The update keeps the installation's own settings file over the CD's.
    {"pdm_update", "pdm_client",
     {"Install", "PdmC", "PdmK", "i486_win95install", "i486_win95pdmc", "i486_win95pdmk"}, "", true},
};

// Replays `c` (after the trail it works on) in the machine, with `env` in
// front of each run (a fault to inject, say); true when every run ended
// well, the last run's standard error in `err`.
bool replay_case(PdmMachine& m, const PdmCase& c, std::string* err, const std::string& env = "") {
  if (c.first != nullptr && m.run(ZEL_SETUP_PROGRAM, trail_words(c.first), err, env) != 0) return false;
  return m.run(ZEL_SETUP_PROGRAM, trail_words(c.trail), err, env) == 0;
}

std::string lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return text;
}

std::string computer_name() {
  char name[256] = "";
  DWORD size = sizeof name;
  GetComputerNameA(name, &size);
  return name;
}

// The service record of the portmapper, as the registry holds it.
std::string portmap_image() {
  win_platform_reset();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\ZelPortmap Service", 0,
                    KEY_READ, &key) != 0) {
    return "";
  }
  BYTE data[512] = {};
  DWORD type = 0, size = sizeof data - 1;
  const LONG error = RegQueryValueExA(key, "ImagePath", nullptr, &type, data, &size);
  RegCloseKey(key);
  return error == 0 ? reinterpret_cast<const char*>(data) : "";
}

TEST(E2ePdm, EachTrailInstallsThePdmCdTwiceAlike) {
  if (!namespaces_permitted()) GTEST_SKIP() << "user and network namespaces are not permitted";
  std::vector<CdGenManifestRow> rows;
  ASSERT_TRUE(cdgen_read_manifest(std::string(ZEL_PDM_CD) + ".manifest", &rows));
  for (const PdmCase& c : kCases) {
    SCOPED_TRACE(c.trail);
    PdmMachine m;
    std::string err;
    ASSERT_TRUE(replay_case(m, c, &err)) << err;
    const std::string lp = m.lp();

    // The sections of the action, as the manifest says; no others.
    for (const CdGenManifestRow& row : rows) {
      const bool wanted =
          std::find(c.sections.begin(), c.sections.end(), row.section) != c.sections.end();
      if (row.dest == "text/server_config.pdm") continue;  // written, below
      EXPECT_EQ(std::filesystem::exists(lp + row.dest), wanted) << row.dest;
      if (wanted) {
        EXPECT_EQ(cdgen_hash(e2e_read_file(lp + row.dest)), row.hash) << row.dest;
      }
    }
    // The server list under the computer's name in lower case.
    EXPECT_EQ(e2e_read_file(lp + "etc/" + lower(computer_name()) + "/pdmservers.txt"), "pdmhost 391783\n");
    // The client's start-up script, found again by its marker.
    EXPECT_NE(e2e_read_file(lp + "bin/pdmc.bat").find("REM kvx-cmdtype: pdmclient"), std::string::npos);
    // The database files: the default database keeps the settings file's
    // own lines and adds no Oracle key.
    EXPECT_EQ(e2e_read_file(lp + "text/pdmpath.txt"), "");
    EXPECT_TRUE(std::filesystem::exists(lp + "text/pdmadmin.txt"));
    EXPECT_TRUE(std::filesystem::exists(lp + "text/server_config.pdm"));
    EXPECT_EQ(e2e_read_file(lp + "text/server_config.pdm"), c.server_config);
    // Neither run asks for the server: the update reads no port back.
    EXPECT_EQ(e2e_read_file(m.root.root() + "/server.log").find("null"), std::string::npos);
    // The portmapper service runs the load point's program, copied below
    // the Windows directory.
    EXPECT_EQ(portmap_image(), "C:\\WINDOWS\\win32app\\kvx\\portmap.exe");
    EXPECT_EQ(e2e_read_file(m.root.drive_c() + "/WINDOWS/win32app/kvx/portmap.exe"),
              e2e_read_file(lp + "i486_win95/obj/portmap.exe"));
    EXPECT_FALSE(e2e_read_file(lp + "i486_win95/obj/portmap.exe").empty());

    // The same run again changes no file.
    const std::map<std::string, std::string> first = e2e_tree(m.root.drive_c());
    if (c.again_in_place) {
      ASSERT_EQ(m.run(ZEL_SETUP_PROGRAM, trail_words(c.trail), &err), 0) << err;
      EXPECT_EQ(differences(first, e2e_tree(m.root.drive_c())), std::vector<std::string>{}) << err;
    } else {
      PdmMachine other;
      ASSERT_TRUE(replay_case(other, c, &err)) << err;
      EXPECT_EQ(differences(first, e2e_tree(other.root.drive_c())), std::vector<std::string>{}) << err;
    }
  }
}

// The result each run showed, read through the driven program playing the
// steps file: success, and no failure of a file, the portmapper or a server.
TEST(E2ePdm, TheResultsNameNoFailure) {
  if (!namespaces_permitted()) GTEST_SKIP() << "user and network namespaces are not permitted";
  for (const PdmCase& c : kCases) {
    SCOPED_TRACE(c.trail);
    PdmMachine m;
    std::string err;
    if (c.first != nullptr) {
      ASSERT_EQ(m.run(ZEL_SETUP_PROGRAM, trail_words(c.first), &err), 0) << err;
    }
    std::filesystem::remove(m.root.drive_c() + "/zelsetup_trl.txt.1");
    const std::string base = std::string(ZEL_TRAILS_DIR) + "/" + c.trail;
    m.run(ZEL_SETUP_DRIVEN, "-uiflog", &err, "ZEL_E2E_STEPS='" + base + ".steps'");
    ASSERT_EQ(err.find("cannot be played"), std::string::npos) << err;
    const std::vector<std::string> title = e2e_lines_with(err, "e2e result: ");
    ASSERT_EQ(title.size(), 1u) << err;
    EXPECT_NE(title[0].find("completed successfully"), std::string::npos) << title[0];
    for (const std::string& line : e2e_lines_with(err, "e2e message: ")) {
      EXPECT_EQ(line.find("could not be written"), std::string::npos) << line;
      EXPECT_EQ(line.find("Failed to"), std::string::npos) << line;
      // The client script is the only one of its kind.
      EXPECT_EQ(line.find("More than one"), std::string::npos) << line;
    }
    // The steps still record the kept trail (tools/record_trails.sh makes
    // it again after the dialogs change).
    const std::string made = e2e_read_file(m.root.drive_c() + "/zelsetup_trl.txt.1");
    ASSERT_FALSE(made.empty()) << err;
    EXPECT_EQ(e2e_lines_with(made, "#"), e2e_lines_with(e2e_read_file(base + ".trail"), "#"))
        << "the dialogs changed: run tools/record_trails.sh";
  }
}

}  // namespace
