// The end-to-end installations with one write, rename or create failing, at
// every position of a clean run (fault_sweep.h): each run ends without a
// crash, reports its failure whenever it left the machine other than a clean
// run does, and leaves every file and registry value old or new, never half
// done, with no temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fault_sweep.h"

namespace {

// The flagship in its odd load point comes first: its records, its files and
// its line in autoexec.bat must come through the run under faults whole.
const FaultCleanRun kFlagship = {ZEL_SAMPLE_CD, "odd_loadpoint"};

// The checks of one run against a clean one, on small machines: what each
// finds wrong (none when the run is whole or its failure reported).
TEST(E2eFaults, TheChecksFindWhatARunLeftHalfDone) {
  namespace d = fault_sweep_detail;
  d::Reference ref;
  ref.before = {{"drive_c/autoexec.bat", "old"}, {"reg:HKLM\\Software\\n", "4:1"}};
  ref.after = {{"drive_c/autoexec.bat", "new"},
               {"reg:HKLM\\Software\\n", "4:2"},
               {"drive_c/lp/a.txt", "whole"}};
  ref.shown.title = "completed";
  const d::Shown ok{"completed", {}, ""}, failed{"did not complete", {}, ""};
  const d::Shown noted{"completed", {"ERROR:  cannot write x"}, ""};
  FaultScenario s;
  struct Case {
    const char* what;
    d::Machine now;
    d::Shown shown;
    int status;
    std::vector<std::string> problems;
  } cases[] = {
      {"as a clean run", ref.after, ok, 0, {}},
      {"as before, reported", ref.before, failed, 0, {}},
      {"as before, reported by a line", ref.before, noted, 0, {}},
      {"as before, not reported", ref.before, ok, 0,
       {"the run is not whole (drive_c/autoexec.bat), yet it reports no failure"}},
      {"cut short",
       {{"drive_c/autoexec.bat", "new"}, {"reg:HKLM\\Software\\n", "4:2"}, {"drive_c/lp/a.txt", "who"}},
       failed, 0, {"drive_c/lp/a.txt is neither the old nor the new one"}},
      {"start-up file lost", {{"reg:HKLM\\Software\\n", "4:1"}}, failed, 0,
       {"drive_c/autoexec.bat is lost"}},
      {"temporary left",
       {{"drive_c/autoexec.bat", "old"}, {"reg:HKLM\\Software\\n", "4:1"}, {"drive_c/lp/.a.txt.Ab12Cd", ""}},
       failed, 0, {"drive_c/lp/.a.txt.Ab12Cd is a temporary left behind"}},
      {"store unreadable", {{"drive_c/autoexec.bat", "old"}, {"reg:", "x"}}, failed, 0,
       {"the registry store does not open", "reg: is left behind",
        "reg:HKLM\\Software\\n is lost"}},
      {"crash", ref.before, failed, 255 << 8, {"crashed (status 65280)"}},
      {"hang", ref.before, failed, 124 << 8, {"did not end (the run's timeout)"}},
      {"sanitizer", ref.before, {"x", {}, "==1==ERROR: AddressSanitizer: heap-use-after-free"}, 1 << 8,
       {"crashed: ==1==ERROR: AddressSanitizer: heap-use-after-free"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(d::check_run(s, ref, c.status, c.now, c.shown), c.problems);
  }
}

// A file a failed run moved aside is whole only where its old bytes are kept.
TEST(E2eFaults, AFileMovedAsideIsWholeOnlyWithItsOldBytes) {
  namespace d = fault_sweep_detail;
  d::Reference ref;
  ref.before = {{"drive_c/lp/mine.txt", "mine"}};
  ref.after = {{"drive_c/lp/mine.txt", "mine"}};
  ref.shown.title = "completed";
  const d::Shown failed{"did not complete", {}, ""};
  FaultScenario s;
  s.kept_at = [](const std::string&) { return std::vector<std::string>{"drive_c/lp/backup/mine.txt"}; };
  struct Case {
    d::Machine now;
    std::vector<std::string> problems;
  } cases[] = {
      {{{"drive_c/lp/backup/mine.txt", "mine"}}, {"drive_c/lp/backup/mine.txt is left behind"}},
      {{{"drive_c/lp/backup/mine.txt", "mi"}},
       {"drive_c/lp/backup/mine.txt is left behind", "drive_c/lp/mine.txt is lost"}},
      {{{"drive_c/lp/mine.txt", "release's"}, {"drive_c/lp/backup/mine.txt", "mine"}},
       {"drive_c/lp/backup/mine.txt is left behind"}},
  };
  for (const Case& c : cases) EXPECT_EQ(d::check_run(s, ref, 0, c.now, failed), c.problems);
}

TEST(E2eFaults, RunStateOfServicesIsLeftOut) {
  struct Case {
    const char* path;
    bool run_state;
  } cases[] = {
      {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\ZelPortmap Service\\Runtime", true},
      {"HKLM\\SYSTEM\\CurrentControlSet\\Services\\ZelPortmap Service", false},
      {"HKLM\\Software\\KVX\\volatile_portmap", true},
      {"HKLM\\Software\\KVX\\ZELSETUP", false},
      {"HKLM\\Software\\Runtime", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fault_sweep_detail::is_run_state(c.path), c.run_state) << c.path;
}

void expect_sweep_whole(const FaultScenario& s) {
  const FaultSweepResult r = fault_sweep(s);
  SCOPED_TRACE(s.name);
  for (const std::string& p : r.problems) ADD_FAILURE() << p;
  // The sweep reached the run: every kind was made, and the faults fired.
  EXPECT_GT(r.counts[0], 0);
  EXPECT_GT(r.counts[1], 0);
  EXPECT_GT(r.counts[2], 0);
  EXPECT_GT(r.fired, r.runs / 2) << r.runs << " runs";
  EXPECT_GT(r.reported, 0);
  printf("%s: %d writes, %d renames, %d creates; %d runs, %d fired, %d reported a failure\n",
         s.name.c_str(), r.counts[0], r.counts[1], r.counts[2], r.runs, r.fired, r.reported);
}

// The flagship on a fresh machine: the registry store is made in the run.
TEST(E2eFaults, AFirstInstallationLeavesNothingHalfDone) {
  expect_sweep_whole(fault_trail_scenario("first installation", {}, ZEL_SAMPLE_CD, "odd_loadpoint"));
}

TEST(E2eFaults, ASecondInstallationLeavesNothingHalfDone) {
  expect_sweep_whole(
      fault_trail_scenario("second installation", {kFlagship}, ZEL_SAMPLE_CD, "sample_install"));
}

// The update removes the old product's files before it copies (the user's
// are saved first): a failed copy may leave those missing, never the user's.
TEST(E2eFaults, AnUpdateLeavesNothingHalfDone) {
  const std::string user_file = "drive_c/zel/vantel/my_notes.txt";
  FaultScenario s = fault_trail_scenario(
      "update", {{ZEL_SAMPLE_CD, "sample_install"}}, ZEL_SAMPLE_CD, "sample_update", false,
      [user_file](const std::string& path) {
        return path.rfind("drive_c/zel/vantel/", 0) == 0 && path != user_file;
      });
  const auto prepare = s.prepare;
  s.prepare = [prepare, user_file](const std::string& root, std::string* why) {
    if (!prepare(root, why)) return false;
    std::ofstream(root + "/" + user_file) << "mine\n";
    return true;
  };
  expect_sweep_whole(s);
}

TEST(E2eFaults, AnEntryLevelInstallationLeavesNothingHalfDone) {
  expect_sweep_whole(fault_trail_scenario("entry-level installation", {kFlagship}, ZEL_ENTRY_CD,
                                          "entry_install", true));
}

// The flagship with every field of its configuration entry set: the start-up
// scripts, the utility scripts and the help directories' file.
TEST(E2eFaults, AFullConfigurationEntryLeavesNothingHalfDone) {
  expect_sweep_whole(
      fault_trail_scenario("full configuration entry", {}, ZEL_FLAGSHIP_CD, "flagship_full"));
}

// Its update over the user's changes: the files it saves and the NC post
// database must come through whole, in place or, after a failed copy or
// restore, in update_backup (the database as its first backup copy, which
// the update makes before it removes the old release); the old release's
// own files may be missing then.
TEST(E2eFaults, AFlagshipUpdateLeavesNothingHalfDone) {
  static const char* const kSaved[] = {"text/config.zel", "text/logn.txt", "obj/zeltab.txt",
                                       "i486_nt/ncpost/ncpost.zel", "i486_nt/ncpost/work/ncpost.dbf"};
  const std::string lp = "drive_c/zel/vantel/";
  FaultScenario s = fault_trail_scenario(
      "flagship update", {{ZEL_FLAGSHIP_CD, "flagship_full"}}, ZEL_FLAGSHIP_CD, "flagship_update",
      false, [lp](const std::string& path) {
        if (path.rfind(lp, 0) != 0) return false;
        for (const char* saved : kSaved) {
          if (path == lp + saved) return false;
        }
        return true;
      });
  const auto prepare = s.prepare;
  s.prepare = [prepare, lp](const std::string& root, std::string* why) {
    namespace fs = std::filesystem;
    if (!prepare(root, why)) return false;
    for (const char* saved : kSaved) {
      const fs::path path = root + "/" + lp + saved;
      fs::create_directories(path.parent_path());
      fs::permissions(path.parent_path(), fs::perms::owner_write, fs::perm_options::add);
      if (fs::exists(path)) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << "the user's " << saved << "\n";
    }
    return true;
  };
  s.kept_at = [lp](const std::string& path) {
    const std::string rel = path.substr(lp.size());
    std::vector<std::string> places = {lp + "update_backup/" + rel};
    if (rel == "i486_nt/ncpost/work/ncpost.dbf") {
      places.push_back(lp + "i486_nt/ncpost/work/ncpost_dbf.bak.1");
      places.push_back(lp + "update_backup/i486_nt/ncpost/work/ncpost_dbf.bak.1");
    }
    return places;
  };
  expect_sweep_whole(s);
}

// ---- Single configuration actions on an existing installation ----

// The action `steps` with `cd` on D: after the clean run of `first` there,
// `ready` putting the test's own files on drive C: (its native directory)
// before the run under faults, and `env` joining that run's environment.
FaultScenario action_scenario(const std::string& name, const std::string& cd, const char* first,
                              const std::string& steps,
                              std::function<void(const std::string& c)> ready = nullptr,
                              const std::string& env = "",
                              std::function<bool(const std::string&)> may_differ = nullptr) {
  FaultScenario s = fault_trail_scenario(name, {{cd, first}}, cd, steps, false, std::move(may_differ));
  const auto prepare = s.prepare;
  s.prepare = [prepare, ready](const std::string& root, std::string* why) {
    if (!prepare(root, why)) return false;
    if (ready) ready(root + "/drive_c");
    return true;
  };
  const auto run = s.run;
  s.run = [run, env](const std::string& root, const std::string& e, std::string* out,
                     std::string* err) { return run(root, env + " " + e, out, err); };
  return s;
}

// Makes the directory of `to` writable for a moment to place `from` there.
void place_file(const std::string& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  const fs::perms old = fs::status(to.parent_path()).permissions();
  fs::permissions(to.parent_path(), fs::perms::owner_all, fs::perm_options::add);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to.parent_path(), old);
}

TEST(E2eFaults, TheRemoteBatchAndMenuActionsLeaveNothingHalfDone) {
  expect_sweep_whole(action_scenario("remote batch", ZEL_ACTIONS_CD, "sample_install", "rbm_config"));
  expect_sweep_whole(action_scenario("menu", ZEL_ACTIONS_CD, "sample_install", "appmgr_menu"));
}

// The OLE server's stand-in records its run into C:\record_1.txt, which a
// fault may cut short: that file is the stand-in's, not the setup's.
TEST(E2eFaults, TheOleActionLeavesNothingHalfDone) {
  expect_sweep_whole(action_scenario(
      "OLE server", ZEL_ACTIONS_CD, "sample_install", "ole_config",
      [](const std::string& c) { place_file(ZEL_ZELOBJ, c + "/zel/vantel/i486_win95/obj/zelobj.exe"); },
      "ZELOBJ_RECORD='C:\\record_1.txt'",
      [](const std::string& path) { return path == "drive_c/record_1.txt"; }));
}

// The web server of fixtures/web; the copied architecture tree stays in the
// document root when moving it into place fails.
TEST(E2eFaults, TheWebPublishingActionLeavesNothingHalfDone) {
  expect_sweep_whole(action_scenario(
      "web publishing", ZEL_ACTIONS_CD, "sample_install", "web_publishing",
      [](const std::string& c) {
        namespace fs = std::filesystem;
        fs::copy(std::string(ZEL_TRAILS_DIR) + "/fixtures/web", c,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::permissions(c + "/web/htdocs/private/notes.txt", fs::perms(0444));
        fs::permissions(c + "/web/conf/mime.types", fs::perms(0444));
      },
      "", [](const std::string& path) { return path.rfind("drive_c/web/htdocs/i486_nt/", 0) == 0; }));
}

// The library compare over an installed library with one file gone and one
// changed; the documentation's second run over the volumes its first made.
TEST(E2eFaults, TheLibraryCompareAndDocumentationLeaveNothingHalfDone) {
  expect_sweep_whole(action_scenario(
      "library compare", ZEL_LIBS_CD, "library_install", "library_compare", [](const std::string& c) {
        namespace fs = std::filesystem;
        const std::string lib = c + "/objlib";
        fs::permissions(lib, fs::perms::owner_all, fs::perm_options::add);
        fs::permissions(lib + "/symbols", fs::perms::owner_all, fs::perm_options::add);
        fs::permissions(lib + "/catalog.txt", fs::perms::owner_write, fs::perm_options::add);
        fs::remove(lib + "/symbols/washer.sym");
        std::ofstream(lib + "/catalog.txt") << "bolt\nnut\nwasher\n";
      }));
  expect_sweep_whole(action_scenario("documentation", ZEL_DOCS_CD, "documentation", "documentation"));
}

}  // namespace
