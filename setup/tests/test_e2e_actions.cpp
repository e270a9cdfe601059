// End to end through the real program, one configuration action at a time on
// an existing installation (the flagship's that sample_install makes, the
// library's of library_install, or the documentation's its own first run
// makes): each kept action trail replays in the same platform root after it
// and writes what the action's dialog promised, and a second run of the same
// trail leaves every file of the machine as the first left it. The driven
// build records the same sessions again from their steps files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "setup/cdgen/cdgen.h"
#include "setup/tests/e2e_support.h"
#include "temp_root.h"

namespace {

namespace fs = std::filesystem;

// One fresh platform root with the actions' CD on D:; a run keeps its
// standard output (the setup's trace lines) and standard error.
struct ActionRoot {
  explicit ActionRoot(const char* cd) { e2e_put_cd(root.root(), cd); }
  int run(const std::string& program, const std::string& words, const std::string& env = "") {
    return e2e_run_in(root.drive_c(), root.root(), program, words, &err, "UIF_DEBUG_LEVEL=1 " + env,
                      &trace);
  }
  std::string c(const std::string& below) const { return root.drive_c() + "/" + below; }
  TempPlatformRoot root;
  std::string err, trace;
};

std::string trail_words(const std::string& trail) { return e2e_trail_words(ZEL_TRAILS_DIR, trail); }

// Drops the trail files a run leaves on drive C:, so that the next run
// writes its own as the first.
void drop_trails(ActionRoot& r) {
  for (const auto& e : fs::directory_iterator(r.root.drive_c())) {
    if (e.path().filename().string().rfind("zelsetup_trl.txt.", 0) == 0) fs::remove(e.path());
  }
}

// Copies a kept fixture tree onto drive C:, as tools/record_trails.sh does.
void put_fixture(ActionRoot& r, const std::string& name) {
  fs::copy(std::string(ZEL_TRAILS_DIR) + "/fixtures/" + name, r.root.drive_c(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Makes `below` writable for a moment to place a file of the test's in it.
void place_file(ActionRoot& r, const std::string& from, const std::string& below) {
  const fs::path to = r.c(below);
  const fs::perms old = fs::status(to.parent_path()).permissions();
  fs::permissions(to.parent_path(), fs::perms::owner_all, fs::perm_options::add);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to.parent_path(), old);
}

// Every file and directory below drive C: with its bytes' hash and mode,
// apart from the platform's trail files and the stand-ins' own records.
std::map<std::string, std::string> tree_of(const ActionRoot& r) {
  std::map<std::string, std::string> out;
  const fs::path top = r.root.drive_c();
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    const std::string rel = fs::relative(e.path(), top).string();
    const std::string name = e.path().filename().string();
    if (name.rfind("zelsetup_trl.txt.", 0) == 0 || name.rfind("record_", 0) == 0) continue;
    struct stat st{};
    if (lstat(e.path().c_str(), &st) != 0) continue;
    std::ostringstream v;
    v << std::oct << (st.st_mode & 07777);
    if (S_ISREG(st.st_mode)) v << " " << std::hex << cdgen_hash(e2e_read_file(e.path().string()));
    out[rel] = v.str();
  }
  return out;
}

int mode_of(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// The bytes the actions' CD installs at `dest` for `section`.
uint64_t cd_hash(const std::string& section, const std::string& dest) {
  std::vector<CdGenManifestRow> rows;
  if (!cdgen_read_manifest(std::string(ZEL_ACTIONS_CD) + ".manifest", &rows)) return 0;
  for (const CdGenManifestRow& row : rows) {
    if (row.section == section && row.dest == dest) return row.hash;
  }
  return 0;
}

constexpr const char* kLoadPoint = "zel/vantel";

// One single configuration action: its kept trail, the CD and the trail
// that made the installation it works on, what the test puts in place
// before the runs, what each run's environment adds, and what the machine
// holds after a run.
struct ActionCase {
  const char* trail;
  const char* cd;
  const char* first;
  std::function<void(ActionRoot&)> prepare;
  std::function<std::string(int run)> env;
  std::function<void(ActionRoot&, int run)> check;
};

std::string no_env(int) { return ""; }

// The OLE server program's stand-in in the flagship's obj directory of
// this machine, recording into C:\record_<run>.txt.
void prepare_ole(ActionRoot& r) {
  place_file(r, ZEL_ZELOBJ, std::string(kLoadPoint) + "/i486_win95/obj/zelobj.exe");
}
std::string ole_env(int run) { return "ZELOBJ_RECORD='C:\\record_" + std::to_string(run) + ".txt'"; }
void check_ole(ActionRoot& r, int run) {
  EXPECT_EQ(e2e_read_file(r.c("record_" + std::to_string(run) + ".txt")),
            "arg [/install]\n"
            "ZEL_DIRECTORY [C:\\zel\\vantel]\n"
            "ZEL_COMM_MSG_EXE [C:\\zel\\vantel\\i486_win95\\obj\\zel_comm_msg.exe]\n"
            "ZEL_E_EXECUTABLE [C:\\zel\\vantel\\bin\\zelv.bat]\n"
            "ZELV_START_DIRECTORY [C:\\work]\n"
            "ZELOBJ_START_DIRECTORY [C:\\ole]\n"
            "ZELOBJ_LANG_DLL [C:\\zel\\vantel\\i486_win95\\obj\\zeloleus.dll]\n"
            "LANG [usascii]\n"
            "ZELOBJ_HELPFILE [C:\\zel\\vantel\\text\\usascii\\zelole.hlp]\n")
      << r.trace;
  EXPECT_EQ(r.trace.find("failed to Configure"), std::string::npos) << r.trace;
}

// On a Windows 95 machine the previous registration in the boot directory
// is read for the form and goes once the program has run.
void prepare_ole_win95(ActionRoot& r) {
  prepare_ole(r);
  fs::create_directories(r.c("WINDOWS"));
  std::ofstream(r.c("WINDOWS/zelobj.ini")) << "ZELOBJ_LANG_DLL=zelolede\nLANG=german\n";
}
std::string ole_win95_env(int run) { return ole_env(run) + " winbootdir='C:\\WINDOWS'"; }
void check_ole_win95(ActionRoot& r, int run) {
  check_ole(r, run);
  EXPECT_FALSE(fs::exists(r.c("WINDOWS/zelobj.ini")));
  EXPECT_FALSE(fs::exists(r.c("WINDOWS/zelobj.ini.old")));
}

void check_rbm(ActionRoot& r, int) {
  const std::string script = e2e_read_file(r.c(std::string(kLoadPoint) + "/bin/rbm_startup.bat"));
  // The form's values as it opened: one process, 60 seconds, the server's
  // RPC number and the run directory below the load point.
  EXPECT_EQ(e2e_lines_with(script, "set ZELRB_"),
            (std::vector<std::string>{"set ZELRB_NUM_BATCHZELVS=1", "set ZELRB_HK_TIMEOUT=60",
                                      "set ZELRB_RPCNUM=399927"}))
      << script;
  EXPECT_EQ(e2e_lines_with(script, "set \"ZELRB_"),
            (std::vector<std::string>{
                "set \"ZELRB_RUNDIR=C:\\zel\\vantel\\rbm_rundir\"",
                "set \"ZELRB_STATFILE=%ZEL_DIRECTORY%\\text\\zelrembatch_stat.log\"",
                "set \"ZELRB_ZELV_START=C:\\zel\\vantel\\bin\\zelv.bat\""}))
      << script;
  EXPECT_TRUE(fs::is_directory(r.c(std::string(kLoadPoint) + "/rbm_rundir")));
  EXPECT_EQ(mode_of(r.c(std::string(kLoadPoint) + "/bin/rbm_startup.bat")) & 0222, 0);
}

// The menu file as the CD installs it, with its first entry's path changed:
// the text outside the sections, the start_on_appmgr_start entry and the
// "pdm" entry stay.
void check_appmgr(ActionRoot& r, int) {
  const std::string path = r.c(std::string(kLoadPoint) + "/appmgr/text/usascii/config.apm");
  EXPECT_EQ(e2e_read_file(path),
            "! the application manager's own settings\n"
            "window 640 480\n"
            "colours \"blue\"\n"
            "\n\n"
            "start_on_appmgr_start\n"
            "        \"C:\\zel\\vantel\\bin\\zelnotify.bat\"\n"
            "\n\n"
            "start\n"
            "    zel \"Vantel Zel/Vantel\" \"C:\\zel\\vantel\\bin\\zelv2.bat\"\n"
            "    pdm \"Parts\".\"List\" \"C:\\zel\\vantel\\bin\\zelpdm.bat\"\n");
  EXPECT_EQ(mode_of(path) & 0222, 0);
}

// The web server of fixtures/web, with a read-only page of the user's and a
// MIME types file that already knows CGM images.
void prepare_web(ActionRoot& r) {
  put_fixture(r, "web");
  fs::permissions(r.c("web/htdocs/private/notes.txt"), fs::perms(0444));
  fs::permissions(r.c("web/conf/mime.types"), fs::perms(0444));
}
void check_web(ActionRoot& r, int) {
  const std::string cgi = r.c("web/cgi-bin/zelcgi.exe");
  ASSERT_TRUE(fs::exists(cgi)) << r.trace;
  EXPECT_EQ(cdgen_hash(e2e_read_file(cgi)), cd_hash("i486_ntzelcgi", "i486_nt/obj/zelcgi"));
  EXPECT_EQ(mode_of(cgi) & 0222, 0);
  // The copied architecture tree is gone; the pages the action brings stay.
  EXPECT_FALSE(fs::exists(r.c("web/htdocs/i486_nt"))) << r.trace;
  EXPECT_TRUE(fs::exists(r.c("web/htdocs/zelappt/parts.htm")));
  // The user's files keep their bytes and modes.
  EXPECT_EQ(e2e_read_file(r.c("web/htdocs/index.html")), "<html>home</html>\n");
  EXPECT_EQ(e2e_read_file(r.c("web/htdocs/private/notes.txt")), "keep\n");
  EXPECT_EQ(mode_of(r.c("web/htdocs/private/notes.txt")), 0444);
  EXPECT_EQ(e2e_read_file(r.c("web/cgi-bin/other.cgi")), "old cgi program\n");
  // Each type once; the file keeps its mode.
  const std::string mime = e2e_read_file(r.c("web/conf/mime.types"));
  EXPECT_EQ(mime, "text/html html\n# drawings\nimage/cgm cgm\nx-world/x-vrml wrl vrml\n");
  EXPECT_EQ(mode_of(r.c("web/conf/mime.types")), 0444);
}

// The installed library with one file gone, one of another size and one
// in a directory whose name only begins like one of the index's.
void prepare_library(ActionRoot& r) {
  const std::string lib = r.c("objlib");
  fs::permissions(lib, fs::perms::owner_all, fs::perm_options::add);
  fs::permissions(lib + "/symbols", fs::perms::owner_all, fs::perm_options::add);
  fs::permissions(lib + "/catalog.txt", fs::perms::owner_write, fs::perm_options::add);
  fs::remove(lib + "/symbols/washer.sym");
  std::ofstream(lib + "/catalog.txt") << "bolt\nnut\nwasher\n";
  fs::create_directories(lib + "/symbols2");
  std::ofstream(lib + "/symbols2/x.sym") << "x\n";
}
// The report in the directory the setup started in.
void check_library(ActionRoot& r, int) {
  EXPECT_EQ(e2e_read_file(r.c("libdif.txt")),
            "NEW\tC:\\objlib\\symbols2\\x.sym\n"
            "CHANGED\tC:\\objlib\\catalog.txt\n"
            "MISSING\tsymbols/washer.sym\n")
      << r.trace;
}

// The chosen volumes in both languages (the French tree only where the CD
// has it), the guide's program tree and resources, and its start script.
void check_docs(ActionRoot& r, int) {
  const std::string lp = r.c("zel/docs/");
  for (const char* f : {"volumes/zel_v/product.txt", "i486_nt/obj/zelguide.dat", "uifdoc/ug.res",
                        "volumes/zel_v/usascii/intro.vol", "volumes/zel_v/usascii/intro.ref",
                        "volumes/zel_v/usascii/intro/p1.htm", "volumes/zel_v/usascii/model.vol",
                        "volumes/zel_v/usascii/model/p2.htm", "volumes/zel_v/french/intro.vol",
                        "volumes/zel_v/french/intro/p1.htm"}) {
    EXPECT_TRUE(fs::exists(lp + f)) << f;
  }
  EXPECT_FALSE(fs::exists(lp + "volumes/zel_v/french/model"));
  const std::string script = e2e_read_file(lp + "bin/zelguide.bat");
  EXPECT_EQ(e2e_lines_with(script, "set \"ZEL"),
            (std::vector<std::string>{"set \"ZELGUIDE_DIRECTORY=C:\\zel\\docs\\uifdoc\\\"",
                                      "set \"ZEL_DOCS=C:\\zel\\docs\""}))
      << script;
  EXPECT_EQ(mode_of(lp + "bin/zelguide.bat") & 0222, 0);
}

const ActionCase kActions[] = {
    {"ole_config", ZEL_ACTIONS_CD, "sample_install", prepare_ole, ole_env, check_ole},
    {"ole_config", ZEL_ACTIONS_CD, "sample_install", prepare_ole_win95, ole_win95_env, check_ole_win95},
    {"rbm_config", ZEL_ACTIONS_CD, "sample_install", nullptr, no_env, check_rbm},
    {"appmgr_menu", ZEL_ACTIONS_CD, "sample_install", nullptr, no_env, check_appmgr},
    {"web_publishing", ZEL_ACTIONS_CD, "sample_install", prepare_web, no_env, check_web},
    {"library_compare", ZEL_LIBS_CD, "library_install", prepare_library, no_env, check_library},
    // The documentation's second run works on the installation its first made.
    {"documentation", ZEL_DOCS_CD, nullptr, nullptr, no_env, check_docs},
};

// Replays the case's first trail in the fresh root `r` (made with the case's
// CD), puts the case's files in place and replays the action's trail once;
// answers the last run's exit status. `extra_env` joins every run's
// environment (ZEL_FAULT=..., say).
int replay_action(ActionRoot& r, const ActionCase& c, const std::string& extra_env = "") {
  if (c.first != nullptr) {
    const int first = r.run(ZEL_SETUP_PROGRAM, trail_words(c.first), extra_env);
    if (first != 0) return first;
    drop_trails(r);
  }
  if (c.prepare) c.prepare(r);
  return r.run(ZEL_SETUP_PROGRAM, trail_words(c.trail), c.env(1) + " " + extra_env);
}

TEST(E2eActions, EachActionWritesItsFilesAndASecondRunChangesNone) {
  for (const ActionCase& c : kActions) {
    SCOPED_TRACE(std::string(c.trail) + " " + c.env(1));
    ActionRoot r(c.cd);
    ASSERT_EQ(replay_action(r, c), 0) << r.err;
    // The run went through the summary and the result and home again.
    const std::vector<std::string> windows = e2e_lines_with(r.err, "zel-ui: window ");
    EXPECT_NE(std::find(windows.begin(), windows.end(), "zel-ui: window \"Result\""),
              windows.end())
        << r.err;
    EXPECT_EQ(windows.empty() ? "" : windows.back(), "zel-ui: window \"Quit Setup\"") << r.err;
    c.check(r, 1);
    const std::map<std::string, std::string> before = tree_of(r);

    drop_trails(r);
    ASSERT_EQ(r.run(ZEL_SETUP_PROGRAM, trail_words(c.trail), c.env(2)), 0) << r.err;
    c.check(r, 2);
    const std::map<std::string, std::string> after = tree_of(r);
    for (const auto& [path, value] : before) {
      const auto found = after.find(path);
      if (found == after.end()) {
        ADD_FAILURE() << path << " is gone after the second run";
      } else {
        EXPECT_EQ(found->second, value) << path << " changed in the second run";
      }
    }
    for (const auto& [path, value] : after) {
      EXPECT_NE(before.count(path), 0u) << path << " is new after the second run";
    }
  }
}

TEST(E2eActions, TheStepsFilesRecordTheKeptTrails) {
  for (const ActionCase& c : kActions) {
    SCOPED_TRACE(std::string(c.trail) + " " + c.env(1));
    ActionRoot r(c.cd);
    if (c.first != nullptr) {
      ASSERT_EQ(r.run(ZEL_SETUP_PROGRAM, trail_words(c.first)), 0) << r.err;
      drop_trails(r);
    }
    if (c.prepare) c.prepare(r);
    const std::string base = std::string(ZEL_TRAILS_DIR) + "/" + c.trail;
    r.run(ZEL_SETUP_DRIVEN, "-uiflog", c.env(1) + " ZEL_E2E_STEPS='" + base + ".steps'");
    EXPECT_EQ(r.err.find("cannot be played"), std::string::npos) << r.err;
    const std::string made = e2e_read_file(r.c("zelsetup_trl.txt.1"));
    ASSERT_FALSE(made.empty()) << r.err;
    EXPECT_EQ(e2e_lines_with(made, "#"), e2e_lines_with(e2e_read_file(base + ".trail"), "#"))
        << "the dialogs changed: run tools/record_trails.sh";
  }
}

}  // namespace
