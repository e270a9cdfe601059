// The end-to-end installations with one write, rename or create failing, at
// every position of a clean run (fault_sweep.h): each run ends without a
// crash, reports its failure whenever it left the machine other than a clean
// run does, and leaves every file and registry value old or new, never half
// done, with no temporary file behind.
#include <gtest/gtest.h>

#include <fstream>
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

// Its update: the user's files and the NC post database are saved first and
// put back; the old release's own files may be missing after a failed copy.
TEST(E2eFaults, AFlagshipUpdateLeavesNothingHalfDone) {
  expect_sweep_whole(fault_trail_scenario(
      "flagship update", {{ZEL_FLAGSHIP_CD, "flagship_full"}}, ZEL_FLAGSHIP_CD, "flagship_update",
      false, [](const std::string& path) { return path.rfind("drive_c/zel/", 0) == 0; }));
}

}  // namespace
