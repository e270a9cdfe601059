// End to end through the real program: zelsetup replays the kept sample
// trail in a fresh platform root with the sample CD on D: and standard input
// closed, installing the CD; and the driven build records the same session
// again from its steps file, so a kept trail that no longer matches the
// dialogs is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstring>

#include "platform/registry.h"
#include "setup/cdgen/cdgen.h"
#include "setup/tests/e2e_support.h"
#include "temp_root.h"

namespace {

// One fresh platform root with the sample CD (or `cd`) on D:.
struct SampleRoot {
  explicit SampleRoot(const char* cd = ZEL_SAMPLE_CD) { e2e_put_cd(root.root(), cd); }
  // Runs `program` with the words after it, standard input closed and the
  // echo on; answers its exit status, its standard error in `err`.
  int run(const std::string& program, const std::string& words, std::string* err,
          const std::string& env = "") {
    return e2e_run_in(root.drive_c(), root.root(), program, words, err, env);
  }
  TempPlatformRoot root;
};

// The kept trails: each installs the sample CD into its load point.
// A trail with `first` works on the installation that trail made (its steps
// file says "# replays first: <first>"); the user's file put there between
// the two runs must stay.
struct TrailCase {
  const char* trail;
  const char* first;      // the trail replayed before, or none
  const char* loadpoint;  // Windows form, as recorded
  const char* native;     // below drive C:
  const char* installs;   // num_installs afterwards
};
const TrailCase kTrails[] = {
    {"sample_install", nullptr, "C:\\zel\\vantel", "zel/vantel", "1"},
    {"odd_loadpoint", nullptr, "C:\\zel 1\\it's & a %c%", "zel 1/it's & a %c%", "1"},
    {"sample_update", "sample_install", "C:\\zel\\vantel", "zel/vantel", "2"},
};
constexpr const char* kUserFile = "my_notes.txt";

std::string trail_words(const char* trail) { return e2e_trail_words(ZEL_TRAILS_DIR, trail); }

// Replays the trail the case works on, then leaves a file of the user's.
void replay_first(SampleRoot& r, const TrailCase& c) {
  if (c.first == nullptr) return;
  std::string err;
  ASSERT_EQ(r.run(ZEL_SETUP_PROGRAM, trail_words(c.first), &err), 0) << err;
  std::ofstream(r.root.drive_c() + "/" + c.native + "/" + kUserFile) << "mine\n";
  std::filesystem::remove(r.root.drive_c() + "/zelsetup_trl.txt.1");
}

TEST(E2eInstall, EachTrailInstallsTheSampleCd) {
  for (const TrailCase& c : kTrails) {
    SCOPED_TRACE(c.trail);
    SampleRoot r;
    replay_first(r, c);
    std::string err;
    const int status = r.run(ZEL_SETUP_PROGRAM, trail_words(c.trail), &err);
    // The run went through the result and home again, then quit.
    EXPECT_EQ(status, 0) << err;
    const std::vector<std::string> windows = e2e_lines_with(err, "zel-ui: window ");
    const std::vector<std::string> wanted = {
        "zel-ui: window \"Setup\"",      "zel-ui: window \"Standard installation\"",
        "zel-ui: window \"Directory\"",  "zel-ui: window \"Architectures and Languages\"",
        "zel-ui: window \"Summary\"",    "zel-ui: window \"Result\"",
        "zel-ui: window \"Quit Setup\""};
    size_t at = 0;
    for (const std::string& w : windows) {
      if (at < wanted.size() && w == wanted[at]) at++;
    }
    EXPECT_EQ(at, wanted.size()) << err;
    // The copy's progress was shown, up to the end.
    EXPECT_NE(err.find("zel-ui: gauge 100%"), std::string::npos) << err;

    // The tree holds every file of the CD's manifest, as the manifest says.
    std::vector<CdGenManifestRow> rows;
    ASSERT_TRUE(cdgen_read_manifest(std::string(ZEL_SAMPLE_CD) + ".manifest", &rows));
    ASSERT_FALSE(rows.empty());
    const std::string lp = r.root.drive_c() + "/" + c.native + "/";
    for (const CdGenManifestRow& row : rows) {
      const std::string path = lp + row.dest;
      ASSERT_TRUE(std::filesystem::exists(path)) << row.dest << " is missing";
      EXPECT_EQ(cdgen_hash(e2e_read_file(path)), row.hash) << row.dest << " differs";
      struct stat st{};
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ((st.st_mode & 0200) != 0, row.writable) << row.dest;
    }
    // Start-up scripts were written into bin, and no temporary file is left.
    EXPECT_TRUE(std::filesystem::exists(lp + "bin/zelv.bat"));
    for (const auto& e : std::filesystem::recursive_directory_iterator(lp)) {
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
    // The installation is counted and its load point recorded.
    win_platform_reset();
    EXPECT_EQ(e2e_install_record("num_installs"), c.installs);
    EXPECT_EQ(e2e_install_record("install1"), c.loadpoint);
    if (c.first != nullptr) {
      EXPECT_EQ(e2e_read_file(lp + kUserFile), "mine\n");
    }
  }
}

TEST(E2eInstall, TheStepsFilesRecordTheKeptTrails) {
  for (const TrailCase& c : kTrails) {
    SCOPED_TRACE(c.trail);
    SampleRoot r;
    replay_first(r, c);
    std::string err;
    const std::string base = std::string(ZEL_TRAILS_DIR) + "/" + c.trail;
    r.run(ZEL_SETUP_DRIVEN, "-uiflog", &err, "ZEL_E2E_STEPS='" + base + ".steps'");
    EXPECT_EQ(err.find("cannot be played"), std::string::npos) << err;
    const std::string made = e2e_read_file(r.root.drive_c() + "/zelsetup_trl.txt.1");
    const std::string kept = e2e_read_file(base + ".trail");
    ASSERT_FALSE(made.empty()) << err;
    // The actions (comments may change with a dialog's texts):
    // tools/record_trails.sh records the kept trails again.
    EXPECT_EQ(e2e_lines_with(made, "#"), e2e_lines_with(kept, "#"))
        << "the dialogs changed: run tools/record_trails.sh";
    EXPECT_FALSE(e2e_lines_with(kept, "#").empty());
  }
}

// A Windows 95 machine's start-up file and system library, in the root.
constexpr const char* kAutoexec = "@echo off\r\nPATH C:\\DOS;C:\\zel 1\\bin2\r\n";
void put_win95_files(SampleRoot& r) {
  std::ofstream(r.root.drive_c() + "/autoexec.bat", std::ios::binary) << kAutoexec;
  std::filesystem::create_directories(r.root.drive_c() + "/WINDOWS/system");
  std::ofstream(r.root.drive_c() + "/WINDOWS/system/ctl3d32.dll") << "the machine's own\n";
}

// The flagship installation into the odd load point, on a Windows 95 machine
// (`winbootdir` set) and on Windows NT: the bin directory joins
// autoexec.bat's path only on the first; the CD's post-install script runs
// once, told the load point, architectures and action types; every start-up
// script in bin starts with its marker and, where it sets the variables,
// names itself.
TEST(E2eInstall, TheFlagshipRunSetsUpTheMachine) {
  struct Case {
    bool win95;
    const char* autoexec;  // autoexec.bat afterwards
  } cases[] = {
      // The entry for bin2 does not count as bin.
      // One quoted entry, its "%" doubled: the "&" runs nothing.
      {true,
       "@echo off\r\nPATH C:\\DOS;C:\\zel 1\\bin2\r\n"
       "SET PATH=%PATH%;\"C:\\zel 1\\it's & a %%c%%\\bin\"\r\n"},
      {false, kAutoexec},
  };
  const TrailCase& flagship = kTrails[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.win95 ? "winbootdir set" : "winbootdir unset");
    SampleRoot r;
    put_win95_files(r);
    std::string err;
    std::string env;
    if (c.win95) env += " winbootdir='C:\\WINDOWS'";
    ASSERT_EQ(r.run(ZEL_SETUP_PROGRAM, trail_words(flagship.trail), &err, env), 0) << err;
    EXPECT_EQ(e2e_read_file(r.root.drive_c() + "/autoexec.bat"), c.autoexec);
    // The earlier start-up file is kept beside it when it was rewritten.
    EXPECT_EQ(std::filesystem::exists(r.root.drive_c() + "/autoexec.bat.orig"), c.win95);
    // The system library is only replaced for a Windows 95 architecture.
    EXPECT_EQ(e2e_read_file(r.root.drive_c() + "/WINDOWS/system/ctl3d32.dll"), "the machine's own\n");

    // The script lists what it was told, once.
    const std::string told = e2e_read_file(r.root.drive_c() + "/kvx_pi.txt");
    EXPECT_EQ(e2e_lines_with(told, "KVX_PI_"),
              (std::vector<std::string>{"KVX_PI_ACTION=0 ", "KVX_PI_ARCHLIST=i486_nt ",
                                        std::string("KVX_PI_LOADPOINT=") + flagship.loadpoint}))
        << told;

    const std::string bin = r.root.drive_c() + "/" + flagship.native + "/bin";
    int scripts = 0;
    for (const auto& e : std::filesystem::directory_iterator(bin)) {
      const std::string name = e.path().stem().string();
      const std::string text = e2e_read_file(e.path().string());
      SCOPED_TRACE(name);
      EXPECT_EQ(e.path().extension(), ".bat");
      EXPECT_EQ(text.rfind("@echo off", 0), 0u);
      if (text.find("_kvx_setvars") != std::string::npos) {
        EXPECT_NE(text.find("%MC%_kvx_setvars %0 " + name + " bat"), std::string::npos);
      }
      scripts++;
    }
    EXPECT_GT(scripts, 1);
    EXPECT_NE(e2e_read_file(bin + "/zelv.bat").find("goto skipifbmode"), std::string::npos);
  }
}

// The catalogue's text of message `number` (its source's comment).
std::string catalogue_text(int number) { return e2e_catalogue_text(ZEL_MESSAGES_SOURCE, number); }

std::string with_word(std::string text, const std::string& word) {
  const size_t at = text.find("%0s");
  return at == std::string::npos ? text : text.replace(at, 3, word);
}

// The same flagship session played by hand, reading the result it showed:
// "completed successfully.", the path message of the machine (813 with
// `winbootdir` set, 814 without) and the notes 480-489.
TEST(E2eInstall, TheFlagshipResultNamesThePathAndTheNotes) {
  const std::string steps = e2e_read_file(std::string(ZEL_TRAILS_DIR) + "/odd_loadpoint.steps");
  const size_t at = steps.find("wait result\n");
  ASSERT_NE(at, std::string::npos);
  const std::string bindir = std::string(kTrails[1].loadpoint) + "\\bin";
  for (const bool win95 : {true, false}) {
    SCOPED_TRACE(win95 ? "winbootdir set" : "winbootdir unset");
    SampleRoot r;
    put_win95_files(r);
    const std::string mine = r.root.root() + "/result.steps";
    std::ofstream(mine) << steps.substr(0, at) << "wait result\nresult\n" << steps.substr(at + 12);
    std::string err;
    std::string env = "ZEL_E2E_STEPS='" + mine + "'";
    if (win95) env += " winbootdir='C:\\WINDOWS'";
    r.run(ZEL_SETUP_DRIVEN, "", &err, env);
    ASSERT_EQ(err.find("cannot be played"), std::string::npos) << err;
    const std::vector<std::string> title = e2e_lines_with(err, "e2e result: ");
    ASSERT_EQ(title.size(), 1u) << err;
    EXPECT_NE(title[0].find(catalogue_text(954)), std::string::npos) << title[0];
    std::vector<std::string> wanted = {
        "e2e message: " + with_word(catalogue_text(win95 ? 813 : 814), bindir)};
    for (int m = 480; m <= 489; m++) wanted.push_back("e2e message: " + catalogue_text(m));
    EXPECT_EQ(e2e_lines_with(err, "e2e message: "), wanted);
  }
}

// Program Manager's stand-in running in the root while it lives.
struct ProgmanStandin {
  explicit ProgmanStandin(SampleRoot& r) : log(r.root.root() + "/progman/progman.log") {
    pid = fork();
    if (pid == 0) {
      execl(ZEL_PROGMAN, ZEL_PROGMAN, static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500 && e2e_read_file(log).find("ready\n") == std::string::npos; i++) usleep(10000);
  }
  ~ProgmanStandin() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::string log;
  pid_t pid = -1;
};

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (!std::filesystem::is_directory(dir)) return names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The entry-level product with two configuration entries: its tree as the
// CD's manifest says, and Program Manager holds the group "VO/Zeverur" with
// one item per entry, each starting the entry's script in bin.
TEST(E2eInstall, TheEntryLevelRunAddsOneProgramManagerItemPerEntry) {
  SampleRoot r(ZEL_ENTRY_CD);
  ProgmanStandin progman(r);
  ASSERT_NE(e2e_read_file(progman.log).find("ready\n"), std::string::npos);
  std::string err;
  ASSERT_EQ(r.run(ZEL_SETUP_PROGRAM, trail_words("entry_install"), &err), 0) << err;

  std::vector<CdGenManifestRow> rows;
  ASSERT_TRUE(cdgen_read_manifest(std::string(ZEL_ENTRY_CD) + ".manifest", &rows));
  const std::string lp = r.root.drive_c() + "/zel/minel/";
  for (const CdGenManifestRow& row : rows) {
    ASSERT_TRUE(std::filesystem::exists(lp + row.dest)) << row.dest << " is missing";
    EXPECT_EQ(cdgen_hash(e2e_read_file(lp + row.dest)), row.hash) << row.dest << " differs";
  }
  const std::string group = r.root.root() + "/progman/groups/VO%2FZeverur";
  EXPECT_EQ(names_in(group), (std::vector<std::string>{"zelmn.item", "zelmn2.item"})) << err;
  for (const char* entry : {"zelmn", "zelmn2"}) {
    EXPECT_EQ(e2e_read_file(group + "/" + entry + ".item"),
              std::string("command=C:\\zel\\minel\\bin\\") + entry + "\nname=" + entry +
                  "\nicon=C:\\zel\\minel\\install\\nt\\qx.ico\n");
    EXPECT_TRUE(std::filesystem::exists(lp + "bin/" + entry + ".bat")) << entry;
  }
  EXPECT_EQ(e2e_lines_with(e2e_read_file(progman.log), "CreateGroup"),
            std::vector<std::string>{"CreateGroup\tVO/Zeverur"});
}

TEST(E2eInstall, TheEntryLevelStepsRecordTheKeptTrail) {
  SampleRoot r(ZEL_ENTRY_CD);
  ProgmanStandin progman(r);
  std::string err;
  const std::string base = std::string(ZEL_TRAILS_DIR) + "/entry_install";
  r.run(ZEL_SETUP_DRIVEN, "-uiflog", &err, "ZEL_E2E_STEPS='" + base + ".steps'");
  EXPECT_EQ(err.find("cannot be played"), std::string::npos) << err;
  const std::string made = e2e_read_file(r.root.drive_c() + "/zelsetup_trl.txt.1");
  ASSERT_FALSE(made.empty()) << err;
  EXPECT_EQ(e2e_lines_with(made, "#"), e2e_lines_with(e2e_read_file(base + ".trail"), "#"))
      << "the dialogs changed: run tools/record_trails.sh";
}

// The installations under a fault at every write, rename and create of a
// clean run: test_e2e_faults.cpp (setup_e2e_fault_tests).

}  // namespace
