// The end-to-end installations with one write, rename or create failing, at
// every position of a clean run (fault_sweep.h): each run ends without a
// crash, reports its failure whenever it left the machine other than a clean
// run does, and leaves every file and registry value old or new, never half
// done, with no temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fault_sweep.h"

namespace {

const std::string kShellPath = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";

void put_drive_d(const std::string& root, const char* cd) {
  std::ofstream(root + "/drives") << "D=" << cd << ";CDFS\n";
}

// A Windows 95 machine (`winbootdir` is set for every run): its start-up
// file and system library, so that the path line and its backup are made.
void put_win95_files(const std::string& root) {
  std::ofstream(root + "/drive_c/autoexec.bat", std::ios::binary)
      << "@echo off\r\nPATH C:\\DOS;C:\\zel 1\\bin2\r\n";
  std::filesystem::create_directories(root + "/drive_c/WINDOWS/system");
  std::ofstream(root + "/drive_c/WINDOWS/system/ctl3d32.dll") << "the machine's own\n";
}

// Runs `program` on D: with standard input closed, ended after a minute
// (status 124) should it hang.
int run_setup(const std::string& root, const std::string& program, const std::string& words,
              const std::string& env, std::string* out, std::string* err) {
  const std::string out_file = root + "/sweep.out", err_file = root + "/sweep.err";
  const std::string command = "/usr/bin/env PATH='" + kShellPath +
                              "' ZEL_UI_TEST=1 ZEL_UI_VIEW=off winbootdir='C:\\WINDOWS' " + env +
                              " /usr/bin/timeout 60 '" + program + "' 'D:\\' install -lang C " +
                              words + " <&- >'" + out_file + "' 2>'" + err_file + "'";
  const int status = std::system(command.c_str());
  *out = fault_sweep_detail::slurp(out_file);
  *err = fault_sweep_detail::slurp(err_file);
  return status;
}

// Replays a kept trail cleanly (a run before the one under faults).
bool replay_trail(const std::string& root, const char* trail, std::string* why) {
  std::string out, err;
  const int status = run_setup(root, ZEL_SETUP_PROGRAM,
                               std::string("-uiftrail '") + ZEL_TRAILS_DIR + "/" + trail + ".trail'",
                               "", &out, &err);
  if (status != 0) *why = std::string(trail) + ": " + err;
  return status == 0;
}

// Plays a kept steps file through the driven program, with the shown result
// printed when the result dialog is up.
int play_steps(const std::string& root, const char* steps, const std::string& env,
               std::string* out, std::string* err) {
  std::string text = fault_sweep_detail::slurp(std::string(ZEL_TRAILS_DIR) + "/" + steps + ".steps");
  const size_t at = text.find("wait result\n");
  if (at != std::string::npos) text.insert(at + 12, "result\n");
  const std::string mine = root + "/sweep.steps";
  std::ofstream(mine) << text;
  return run_setup(root, ZEL_SETUP_DRIVEN, "", "ZEL_E2E_STEPS='" + mine + "' " + env, out, err);
}

// Program Manager's stand-in, running in the root while it lives.
struct ProgmanStandin {
  explicit ProgmanStandin(const std::string& root) {
    const std::string log = root + "/progman/progman.log";
    pid = fork();
    if (pid == 0) {
      execl(ZEL_PROGMAN, ZEL_PROGMAN, static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500; i++) {
      if (fault_sweep_detail::slurp(log).find("ready\n") != std::string::npos) break;
      usleep(10000);
    }
  }
  ~ProgmanStandin() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  pid_t pid = -1;
};

// The flagship installed into its odd load point first: the records and the
// start-up file line that the run under faults must leave whole.
bool prepare_flagship(const std::string& root, std::string* why) {
  put_drive_d(root, ZEL_SAMPLE_CD);
  put_win95_files(root);
  return replay_trail(root, "odd_loadpoint", why);
}

const FaultScenario kSecondInstallation = {
    "second installation",
    prepare_flagship,
    [](const std::string& root, const std::string& env, std::string* out, std::string* err) {
      return play_steps(root, "sample_install", env, out, err);
    },
    nullptr,
};

const FaultScenario kUpdate = {
    "update",
    [](const std::string& root, std::string* why) {
      put_drive_d(root, ZEL_SAMPLE_CD);
      put_win95_files(root);
      if (!replay_trail(root, "sample_install", why)) return false;
      std::ofstream(root + "/drive_c/zel/vantel/my_notes.txt") << "mine\n";
      return true;
    },
    [](const std::string& root, const std::string& env, std::string* out, std::string* err) {
      return play_steps(root, "sample_update", env, out, err);
    },
    // The old product's files, removed before the copy; never the user's.
    [](const std::string& path) {
      return path.rfind("drive_c/zel/vantel/", 0) == 0 && path.find("my_notes") == std::string::npos;
    },
};

const FaultScenario kEntryLevel = {
    "entry-level installation",
    [](const std::string& root, std::string* why) {
      if (!prepare_flagship(root, why)) return false;
      put_drive_d(root, ZEL_ENTRY_CD);
      return true;
    },
    [](const std::string& root, const std::string& env, std::string* out, std::string* err) {
      ProgmanStandin progman(root);
      return play_steps(root, "entry_install", env, out, err);
    },
    nullptr,
};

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

TEST(E2eFaults, ASecondInstallationLeavesNothingHalfDone) { expect_sweep_whole(kSecondInstallation); }

TEST(E2eFaults, AnUpdateLeavesNothingHalfDone) { expect_sweep_whole(kUpdate); }

TEST(E2eFaults, AnEntryLevelInstallationLeavesNothingHalfDone) { expect_sweep_whole(kEntryLevel); }

}  // namespace
