// The flagship end to end through the real program on the flagship CD: a
// standard installation whose one configuration entry has every field set
// (its scripts, the utility scripts of the chosen architecture, the help
// file, the modes, the install counters and the result's notes; reading the
// installation back gives the entry again), the same session played a
// second time leaving the same tree, and two updates: the first puts the
// user's files back and leaves no backup directory, the second adds only a
// new copy of the NC post database.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/config/zsconfig.h"
#include "setup/config/zshelpcfg.h"
#include "setup/config/zsreadinst.h"
#include "setup/tests/e2e_support.h"
#include "setup/tests/setup_support.h"

namespace {

constexpr const char* kLoadPoint = "C:\\zel\\vantel";
constexpr const char* kNative = "zel/vantel";  // below drive C:
constexpr const char* kInstall = "flagship_full";
constexpr const char* kUpdate = "flagship_update";

// Every script the installation writes into bin: the entry's main, NC post,
// industrial design and raytracing scripts, then the flagship's utility
// scripts for i486_nt (with how each one's body runs its program) and its
// two postprocessors.
struct ScriptCase {
  const char* name;
  std::vector<std::string> lines;  // each found in the script
  bool header;                     // the machine-type header, naming the script
};
const std::vector<ScriptCase> kScripts = {
    {"zelv",
     {"goto skipifbmode", "REM kvx-cmdtype: zelv", "set ZEL_LATE_CONNECT=yes",
      "set \"KVX_APPMGR_DIR=C:\\zel\\apps\\appmgr\"",
      "set \"KVX_APPMGR=C:\\zel\\apps\\%MC%\\obj\\appmgr.exe\"", "set \"ZELNCPOST_START=zelnc\"",
      "set \"PDMCDIR=C:\\zel\\pdmc\"", "start \"\" %slashb% %slashw% \"%ZEL_DIRECTORY%\\%MC%\\obj\\vrun\""},
     true},
    {"zelnc", {"start \"\" \"%ZEL_DIRECTORY%\\%MC%\\obj\\ncp180q.exe\""}, true},
    // This platform's industrial design and raytracing bodies write nothing.
    {"zelvl", {}, false},
    {"zelrt", {}, false},
    {"convert_image", {"\\%MC%\\obj\\"}, true},
    {"dos_to_binary", {"\\%MC%\\obj\\dos_to_binary\""}, true},
    {"kvxutil", {"set \"ZELSETUP_PRODNAME=zelvantel\"", "\"%ZEL_DIRECTORY%\\install\\nt\\kvxutil\""}, true},
    {"zel_b_exec", {"\"%ZEL_DIRECTORY%\\install\\nt\\zel_b_exec\""}, true},
    {"zelcvter", {"\"%ZEL_DIRECTORY%\\install\\nt\\zelcvter\""}, true},
    {"zelprjutil", {"\"%ZEL_DIRECTORY%\\install\\nt\\zelprjutil\""}, true},
    {"zeltab", {"\"%ZEL_DIRECTORY%\\%MC%\\obj\\zeltab\""}, true},
    {"zel_batch", {"\\%MC%\\obj\\zel_batch.exe\""}, true},
    {"batch_status", {"\\%MC%\\obj\\"}, true},
    {"cpu_id", {"\"%ZEL_DIRECTORY%\\%MC%\\obj\\cpu_id\""}, true},
    {"zel_build_library_ctg", {"\\%MC%\\obj\\"}, true},
    {"zelcvtutil", {"\\%MC%\\obj\\"}, true},
    {"zel_ncl_cvt", {"\\%MC%\\obj\\"}, true},
    {"zel_from_cptr", {"\"%ZEL_DIRECTORY%\\%MC%\\obj\\zel_from_cptr\""}, true},
    {"zel_mcs_comp", {"\\%MC%\\obj\\"}, true},
    {"purge", {"\\%MC%\\obj\\"}, true},
    {"zelpostg", {"start \"\" /w "}, false},
    {"zelpostl", {"start \"\" /w "}, false},
};

// The entry as the trail enters it, field by field, and whether the
// installed scripts hold the field so that reading the installation gives
// it back. The flagship's main script sets no user guide and no flagship
// command (only the PDM client's script does), and this platform writes the
// industrial design and raytracing files without a marker or a variable, so
// an installation read back has those fields empty.
using EntryField = char (ConfigEntry::*)[ZS_PATH_SIZE];
struct FieldCase {
  const char* field;
  EntryField member;
  const char* entered;
  bool kept;
};
const FieldCase kFields[] = {
    {"name", &ConfigEntry::name, "zelv", true},
    {"cmd", &ConfigEntry::cmd, "zelv", true},
    {"pdmcdir", &ConfigEntry::pdmcdir, "C:\\zel\\pdmc", true},
    {"appmgrdir", &ConfigEntry::appmgrdir, "C:\\zel\\apps", true},
    {"ncpost", &ConfigEntry::ncpost, "zelnc", true},
    {"late_connect", &ConfigEntry::late_connect, "yes", true},
    {"nacmd", &ConfigEntry::nacmd, "", true},
    {"simcmd", &ConfigEntry::simcmd, "", true},
    {"simhome", &ConfigEntry::simhome, "", true},
    {"ugdir", &ConfigEntry::ugdir, "C:\\zel\\docs", false},
    {"zelcmd", &ConfigEntry::zelcmd, "C:\\zel\\vantel\\bin\\zelv.bat", false},
    {"vluxdir", &ConfigEntry::vluxdir, "C:\\zel\\vlux", false},
    {"vluxlib", &ConfigEntry::vluxlib, "C:\\zel\\vlux\\lib", false},
    {"vluxcmd", &ConfigEntry::vluxcmd, "zelvl", false},
    {"rtcmd", &ConfigEntry::rtcmd, "zelrt", false},
};

constexpr const char* kHelpFile = "KVX_DOCS C:\\zel\\docs\\html~D:\\docs\n";

std::string msg_text(int number) { return e2e_catalogue_text(ZEL_MESSAGES_SOURCE, number); }

// A sanitizer build's children report what they found on standard error.
void expect_no_sanitizer_report(const std::string& err) {
  EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
  EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
}

bool read_only(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

// Replays the kept trails in order in the platform root `root` (its drives
// file puts the flagship CD on D:), each after the other has ended, with the
// further variables `env` (a fault to inject, say); the first status that is
// not 0, else 0.
int replay_in_order(const std::string& root, std::initializer_list<const char*> trails, std::string* err,
                    const std::string& env = "") {
  for (const char* trail : trails) {
    const int status = e2e_run(root, ZEL_SETUP_PROGRAM, e2e_trail_words(ZEL_TRAILS_DIR, trail), err, env);
    if (status != 0) return status;
  }
  return 0;
}

class E2eFlagship : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    zs_set_prodname("zelvantel");
    e2e_put_cd(root_.root(), ZEL_FLAGSHIP_CD);
    win_platform_reset();
  }
  std::string lp(const std::string& rel = "") const { return c(std::string(kNative) + "/" + rel); }
  // Replays one kept trail in this test's root; the registry is read afresh.
  int replay(const char* trail, std::string* err) {
    const int status = replay_in_order(root_.root(), {trail}, err);
    expect_no_sanitizer_report(*err);
    win_platform_reset();
    return status;
  }
};

// What a run of flagship_full leaves below the load point `lp` (native,
// with a trailing "/"): every file of the CD as its manifest says, except
// the names in `skip`, and every script of bin with its lines, read-only
// unless `updated` (an update opens the whole tree for writing and closes
// only what it writes again). Fault runs may call it on a run that went
// through.
void expect_flagship_installed(const std::string& lp, const std::vector<std::string>& skip = {},
                               bool updated = false) {
  std::vector<CdGenManifestRow> rows;
  ASSERT_TRUE(cdgen_read_manifest(std::string(ZEL_FLAGSHIP_CD) + ".manifest", &rows));
  ASSERT_FALSE(rows.empty());
  for (const CdGenManifestRow& row : rows) {
    if (std::find(skip.begin(), skip.end(), row.dest) != skip.end()) continue;
    const std::string path = lp + row.dest;
    ASSERT_TRUE(std::filesystem::exists(path)) << row.dest << " is missing";
    EXPECT_EQ(cdgen_hash(e2e_read_file(path)), row.hash) << row.dest << " differs";
    EXPECT_EQ(!read_only(path), row.writable) << row.dest;
  }
  std::vector<std::string> wanted, found;
  for (const ScriptCase& s : kScripts) wanted.push_back(std::string(s.name) + ".bat");
  for (const auto& e : std::filesystem::directory_iterator(lp + "bin")) found.push_back(e.path().filename());
  std::sort(wanted.begin(), wanted.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, wanted);
  EXPECT_TRUE(read_only(lp + "bin") || updated);
  for (const ScriptCase& s : kScripts) {
    SCOPED_TRACE(s.name);
    const std::string path = lp + "bin/" + s.name + ".bat";
    const std::string text = e2e_read_file(path);
    if (!updated) {
      EXPECT_TRUE(read_only(path));
    }
    if (s.lines.empty() && !s.header) {
      EXPECT_EQ(text, "");
      continue;
    }
    EXPECT_EQ(text.rfind("@echo off\n", 0), 0u) << text;
    if (s.header) {
      EXPECT_NE(text.find("%MC%_kvx_setvars %0 " + std::string(s.name) + " bat\n"), std::string::npos)
          << text;
    }
    for (const std::string& line : s.lines) {
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
  }
  EXPECT_EQ(e2e_read_file(lp + "text/kvx_help.txt"), kHelpFile);
  for (const auto& e : std::filesystem::recursive_directory_iterator(lp)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

TEST_F(E2eFlagship, TheFullEntryInstallsItsScriptsHelpAndCountersAndReadsBackEqual) {
  std::string err;
  ASSERT_EQ(replay(kInstall, &err), 0) << err;
  EXPECT_NE(err.find("zel-ui: gauge 100%"), std::string::npos) << err;
  expect_flagship_installed(lp());
  EXPECT_TRUE(read_only(lp()));
  EXPECT_EQ(e2e_install_record("num_installs"), "1");
  EXPECT_EQ(e2e_install_record("install1"), kLoadPoint);
  EXPECT_EQ(e2e_install_record("install2"), "");

  // The help file reads back as the two directories entered.
  ASSERT_EQ(zs_read_helpcfg(kLoadPoint), 1);
  SetupState* state = zs_get_state();
  ASSERT_NE(state->helppaths, nullptr);
  ASSERT_EQ(XAR_COUNT(&state->helppaths), 2);
  EXPECT_STREQ(state->helppaths[0], "C:\\zel\\docs\\html");
  EXPECT_STREQ(state->helppaths[1], "D:\\docs");
  EXPECT_STREQ(state->helpbrowser, "");

  // Reading the installation gives one entry, the one entered.
  zs_start_endmsgs();
  ASSERT_EQ(zs_read_installation(kLoadPoint), 1);
  const ConfigEntry* e = zs_get_configs();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->next, nullptr);
  for (const FieldCase& f : kFields) {
    EXPECT_STREQ(e->*f.member, f.kept ? f.entered : "") << f.field;
  }
  EndMessages* m = zs_get_endmsgs();
  EXPECT_TRUE(m->lines == nullptr || XAR_COUNT(&m->lines) == 0) << narrow(m->lines[0]);
}

// The same session played by hand by the driven build in a second fresh
// root, reading the result it showed ("completed successfully.", message
// 814 naming bin, since the machine is not Windows 95, and the notes
// 480-489): the trail it records is the kept one, and it leaves every file
// below C: as the replay of the kept trail did.
TEST_F(E2eFlagship, PlayedAgainItShowsTheNotesAndLeavesTheSameTree) {
  std::string err;
  ASSERT_EQ(replay(kInstall, &err), 0) << err;
  const std::string steps = e2e_read_file(std::string(ZEL_TRAILS_DIR) + "/" + kInstall + ".steps");
  const size_t at = steps.find("wait result\n");
  ASSERT_NE(at, std::string::npos);
  const std::string again = root_.root() + "/again";
  std::filesystem::create_directories(again);
  e2e_put_cd(again, ZEL_FLAGSHIP_CD);
  const std::string mine = again + "/result.steps";
  std::ofstream(mine) << steps.substr(0, at) << "wait result\nresult\n" << steps.substr(at + 12);
  e2e_run(again, ZEL_SETUP_DRIVEN, "-uiflog", &err, "ZEL_E2E_STEPS='" + mine + "'");
  expect_no_sanitizer_report(err);
  ASSERT_EQ(err.find("cannot be played"), std::string::npos) << err;

  const std::vector<std::string> title = e2e_lines_with(err, "e2e result: ");
  ASSERT_EQ(title.size(), 1u) << err;
  EXPECT_NE(title[0].find(msg_text(954)), std::string::npos) << title[0];
  std::vector<std::string> wanted = {"e2e message: " +
                                     e2e_with_word(msg_text(814), std::string(kLoadPoint) + "\\bin")};
  for (int n = 480; n <= 489; n++) wanted.push_back("e2e message: " + msg_text(n));
  EXPECT_EQ(e2e_lines_with(err, "e2e message: "), wanted);

  const std::string made = e2e_read_file(again + "/drive_c/zelsetup_trl.txt.1");
  const std::string kept = e2e_read_file(std::string(ZEL_TRAILS_DIR) + "/" + kInstall + ".trail");
  ASSERT_FALSE(made.empty()) << err;
  EXPECT_EQ(e2e_lines_with(made, "#"), e2e_lines_with(kept, "#"))
      << "the dialogs changed: record " << kInstall << ".trail again";

  const std::map<std::string, std::string> first = e2e_tree(root_.drive_c());
  EXPECT_GT(first.size(), kScripts.size());
  EXPECT_EQ(e2e_tree(again + "/drive_c"), first);
}

// The user's changes between the installation and its update, below the
// load point: `saved` ones come back over the new release, the others give
// way to it.
struct UserChange {
  const char* rel;
  const char* text;
  bool saved;
};
const UserChange kChanges[] = {
    {"text/config.zel", "units inch\n", true},
    {"text/logn.txt", "my log names\n", true},
    {"text/plot_config/a3.plt", "my plotter a3\n", true},
    {"text/plot_config/mine.plt", "my own plotter\n", true},  // a saved directory comes back whole
    {"obj/zeltab.txt", "my table\n", true},
    {"i486_nt/ncpost/ncpost.zel", "post lathe2\n", true},
    {"formats/a4.frm", "format a4 changed\n", false},
    {"text/messages.txt", "my messages\n", false},
};
constexpr const char* kDatabase = "i486_nt/ncpost/work/ncpost.dbf";
constexpr const char* kBackup = "i486_nt/ncpost/work/ncpost_dbf.bak";

// Writes a file into the installed (read-only) tree as its owner can.
void write_as_user(const std::string& path, const std::string& text) {
  namespace fs = std::filesystem;
  fs::permissions(fs::path(path).parent_path(), fs::perms::owner_write, fs::perm_options::add);
  if (fs::exists(path)) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST_F(E2eFlagship, AnUpdateRestoresTheUserFilesAndASecondAddsOnlyABackup) {
  std::string err;
  ASSERT_EQ(replay(kInstall, &err), 0) << err;
  for (const UserChange& u : kChanges) write_as_user(lp(u.rel), u.text);
  write_as_user(lp(kDatabase), "my database\n");
  const std::map<std::string, std::string> scripts = e2e_tree(lp("bin"), false);

  ASSERT_EQ(replay(kUpdate, &err), 0) << err;
  std::vector<std::string> saved;
  for (const UserChange& u : kChanges) {
    SCOPED_TRACE(u.rel);
    if (u.saved) {
      EXPECT_EQ(e2e_read_file(lp(u.rel)), u.text);
      saved.push_back(u.rel);
    }
  }
  // The release's own files, the unsaved changes undone and the database
  // new; the user's database is kept as the first backup copy.
  expect_flagship_installed(lp(), saved, true);
  EXPECT_EQ(e2e_read_file(lp(kBackup) + ".1"), "my database\n");
  EXPECT_FALSE(std::filesystem::exists(lp("update_backup")));
  // The scripts were written again from what the old ones set: unchanged.
  EXPECT_EQ(e2e_tree(lp("bin"), false), scripts);
  EXPECT_EQ(e2e_install_record("num_installs"), "2");
  EXPECT_EQ(e2e_install_record("install2"), kLoadPoint);

  // The second update changes nothing but one more copy of the database,
  // the release's this time.
  std::map<std::string, std::string> before = e2e_tree(root_.drive_c());
  ASSERT_EQ(replay(kUpdate, &err), 0) << err;
  std::map<std::string, std::string> after = e2e_tree(root_.drive_c());
  const std::string second = std::string(kNative) + "/" + kBackup + ".2";
  ASSERT_EQ(after.count(second), 1u);
  EXPECT_EQ(e2e_read_file(lp(kBackup) + ".2"), e2e_read_file(lp(kDatabase)));
  after.erase(second);
  EXPECT_EQ(after, before);
  EXPECT_EQ(e2e_install_record("num_installs"), "3");
}

// The update's steps, played by the driven build over the installation the
// kept trail made, record the kept update trail.
TEST_F(E2eFlagship, TheUpdateStepsRecordTheKeptTrail) {
  std::string err;
  ASSERT_EQ(replay(kInstall, &err), 0) << err;
  std::filesystem::remove(root_.drive_c() + "/zelsetup_trl.txt.1");
  const std::string base = std::string(ZEL_TRAILS_DIR) + "/" + kUpdate;
  e2e_run(root_.root(), ZEL_SETUP_DRIVEN, "-uiflog", &err, "ZEL_E2E_STEPS='" + base + ".steps'");
  expect_no_sanitizer_report(err);
  ASSERT_EQ(err.find("cannot be played"), std::string::npos) << err;
  const std::string made = e2e_read_file(root_.drive_c() + "/zelsetup_trl.txt.1");
  ASSERT_FALSE(made.empty()) << err;
  EXPECT_EQ(e2e_lines_with(made, "#"), e2e_lines_with(e2e_read_file(base + ".trail"), "#"))
      << "the dialogs changed: record " << kUpdate << ".trail again";
}

}  // namespace
