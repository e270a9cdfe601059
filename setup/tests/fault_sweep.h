// A run of the setup once per write, rename and create that a clean run
// makes, each with that one call failing (the platform's ZEL_FAULT), and the
// checks that every such run leaves the machine whole: no crash, the failure
// reported, every file and registry value either as it was before the run or
// as a clean run leaves it (never cut short, never lost), no temporary file.
//
// A scenario prepares a platform root with clean runs (the earlier
// installations whose records must survive) and then makes the run under
// faults. The sweep prepares one root, copies it for each run, and spreads
// the positions over a few forked workers, each with its own platform root.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "temp_root.h"

struct FaultScenario {
  std::string name;
  // Readies the current platform root (`root`; C: is root + "/drive_c") with
  // clean runs; false, with the reason in `why`, when it cannot.
  std::function<bool(const std::string& root, std::string* why)> prepare;
  // The run under faults in the current root: `env` holds extra environment
  // words ("ZEL_FAULT=write:5 ZEL_FAULT_COUNT=/..."). Answers the system()
  // status with the program's standard output in `out`, standard error in `err`.
  std::function<int(const std::string& root, const std::string& env, std::string* out,
                    std::string* err)>
      run;
  // The files a failed run may leave other than old or new: missing though
  // a clean run keeps them, or there though neither state has them (an
  // update removes the old installation before it copies the new one, and
  // keeps the user's files in its backup directory when the copy fails);
  // none when not set.
  std::function<bool(const std::string& path)> may_differ;
  // Where a failed run may keep a file it moved aside (an update's backup
  // directory): a file missing from its place, or holding the new release's
  // bytes there, is whole when one of these holds its old bytes. None when
  // not set.
  std::function<std::vector<std::string>(const std::string& path)> kept_at;
};

struct FaultSweepResult {
  int counts[3] = {};  // writes, renames, creates of the clean run (the busiest process)
  int runs = 0;        // faulty runs made
  int fired = 0;       // runs in which the fault fired
  int reported = 0;    // runs that reported a failure
  std::vector<std::string> problems;  // "<kind>:<n>: <what is wrong>"
};

namespace fault_sweep_detail {

inline const char* const kKinds[3] = {"write", "rename", "create"};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The machine's state after a run: each regular file below the root by its
// path ("C/zel/vantel/bin/zelv.bat"), each registry value by its key path
// ("reg:HKLM\Software\KVX\ZELSETUP\num_installs"), mapped to its contents.
// Left out: the platform's own bookkeeping (the published windows, the store's
// files, which are read through the registry instead) and the logs of runs.
using Machine = std::map<std::string, std::string>;

inline bool is_bookkeeping(const std::string& rel) {
  const std::string name = std::filesystem::path(rel).filename().string();
  return rel.rfind("windows/", 0) == 0 || rel.rfind("registry.db", 0) == 0 ||
         rel.rfind("sweep.", 0) == 0 || name.rfind("zelsetup_trl.txt.", 0) == 0 ||
         (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0);
}

// Run state that differs from run to run: what the service manager keeps
// of a running service (its pid, its start) and the portmapper's mappings.
inline bool is_run_state(const std::string& path) {
  const bool service_runtime = path.find("\\Services\\") != std::string::npos && path.size() >= 8 &&
                               path.compare(path.size() - 8, 8, "\\Runtime") == 0;
  return service_runtime || path.find("\\volatile_portmap") != std::string::npos;
}

inline void registry_into(HKEY key, const std::string& path, Machine* out, int depth = 0) {
  if (is_run_state(path)) return;
  char name[512];
  std::vector<BYTE> data(1 << 16);
  for (DWORD i = 0;; i++) {
    DWORD name_size = sizeof name, type = 0, size = static_cast<DWORD>(data.size());
    if (RegEnumValueA(key, i, name, &name_size, nullptr, &type, data.data(), &size) != 0) break;
    (*out)["reg:" + path + "\\" + name] =
        std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data.data()), size);
  }
  if (depth > 16) return;
  for (DWORD i = 0;; i++) {
    DWORD name_size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) != 0) break;
    HKEY sub = nullptr;
    if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != 0) {
      (*out)["reg:" + path + "\\" + name] = "(cannot be opened)";
      continue;
    }
    registry_into(sub, path + "\\" + name, out, depth + 1);
    RegCloseKey(sub);
  }
}

// The state of the current platform root `root`; a store that cannot be
// opened shows as the entry "reg:" with the reason.
inline Machine machine_of(const std::string& root) {
  Machine m;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const std::string rel = std::filesystem::relative(it->path(), root).string();
    if (is_bookkeeping(rel)) continue;
    m[rel] = slurp(it->path().string());
  }
  win_platform_reset();
  win_registry_reset();
  char name[512];
  DWORD name_size = sizeof name;
  const LONG first = RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &name_size, nullptr, nullptr,
                                   nullptr, nullptr);
  if (first != 0 && first != ERROR_NO_MORE_ITEMS) {
    m["reg:"] = "the store does not open";
  } else {
    registry_into(HKEY_LOCAL_MACHINE, "HKLM", &m);
  }
  win_registry_reset();
  return m;
}

// A name the platform or the setup gives a temporary: ".<name>.XXXXXX"
// beside its target, or "*.tmp".
inline bool is_temporary(const std::string& rel) {
  const std::string name = std::filesystem::path(rel).filename().string();
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) return true;
  const size_t dot = name.rfind('.');
  return name.size() > 8 && name[0] == '.' && dot != 0 && dot != std::string::npos &&
         name.size() - dot - 1 == 6;
}

// What a run showed: the result's title and messages (the driver's "result"
// step), the "ERROR:  " lines and any step that could not be played.
struct Shown {
  std::string title;
  std::set<std::string> notes;
  std::string sanitizer;  // the first report of a sanitizer, as a crash
};

inline Shown shown_of(const std::string& out, const std::string& err) {
  Shown s;
  for (const std::string& line : lines_of(err)) {
    if (line.rfind("e2e result: ", 0) == 0) s.title = line.substr(12);
    if (line.rfind("e2e message: ", 0) == 0) s.notes.insert(line);
    if (line.rfind("e2e driver: line ", 0) == 0) s.notes.insert("the steps stopped");
    if (line.rfind("ERROR:  ", 0) == 0) s.notes.insert(line);
    const bool sanitizer = line.find("ERROR: AddressSanitizer") != std::string::npos ||
                           line.find("ERROR: LeakSanitizer") != std::string::npos ||
                           line.find("runtime error: ") != std::string::npos;
    if (sanitizer && s.sanitizer.empty()) s.sanitizer = line;
  }
  for (const std::string& line : lines_of(out)) {
    if (line.rfind("ERROR:  ", 0) == 0) s.notes.insert(line);
  }
  return s;
}

// The counts file's "counts" lines: the highest count of each kind over the
// processes of the run (children inherit ZEL_FAULT and count on their own).
inline void counts_of(const std::string& text, int counts[3]) {
  for (const std::string& line : lines_of(text)) {
    const size_t at = line.find(" counts ");
    if (at == std::string::npos) continue;
    int w = 0, r = 0, c = 0;
    if (sscanf(line.c_str() + at, " counts write:%d,rename:%d,create:%d", &w, &r, &c) != 3) continue;
    counts[0] = std::max(counts[0], w);
    counts[1] = std::max(counts[1], r);
    counts[2] = std::max(counts[2], c);
  }
}

inline std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text.size() > 300 ? text.substr(0, 300) + "..." : text;
}

// The clean run's outcome that each faulty run is held against.
struct Reference {
  std::string root;     // the prepared root, copied for every run
  Machine before;       // its state
  Machine after;        // the state a clean run leaves
  Shown shown;          // what the clean run showed
  int status = 0;
};

inline void copy_root(const std::string& from, const std::string& to) {
  std::error_code ignored;
  std::filesystem::copy(from, to,
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::copy_symlinks |
                            std::filesystem::copy_options::overwrite_existing,
                        ignored);
}

// True when the run showed what a clean one does not: another result or
// exit status, or a message or error line of its own.
inline bool reports_failure(const Reference& ref, int status, const Shown& shown) {
  if (shown.title != ref.shown.title || status != ref.status) return true;
  for (const std::string& note : shown.notes) {
    if (ref.shown.notes.count(note) == 0) return true;
  }
  return false;
}

// True when the file of `old_it` (an entry of `before`), missing from its
// place or other there, is kept whole where the scenario lets a failed run
// keep it.
inline bool kept_aside(const FaultScenario& s, Machine::const_iterator old_it, const Machine& before,
                       const Machine& now) {
  if (!s.kept_at || old_it == before.end()) return false;
  for (const std::string& place : s.kept_at(old_it->first)) {
    const auto kept = now.find(place);
    if (kept != now.end() && kept->second == old_it->second) return true;
  }
  return false;
}

// The problems of one faulty run, held against the reference.
inline std::vector<std::string> check_run(const FaultScenario& s, const Reference& ref, int status,
                                          const Machine& now, const Shown& shown) {
  std::vector<std::string> problems;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255 || WEXITSTATUS(status) >= 128) {
    problems.push_back("crashed (status " + std::to_string(status) + ")");
  } else if (WEXITSTATUS(status) == 124) {
    problems.push_back("did not end (the run's timeout)");
  }
  if (!shown.sanitizer.empty()) problems.push_back("crashed: " + shown.sanitizer);
  if (now.count("reg:") != 0) problems.push_back("the registry store does not open");
  std::set<std::string> keys;
  for (const Machine* m : {&ref.before, &ref.after, &now}) {
    for (const auto& entry : *m) keys.insert(entry.first);
  }
  std::string differs;  // the first entry that is not as the clean run leaves it
  for (const std::string& key : keys) {
    const auto old_it = ref.before.find(key), new_it = ref.after.find(key), it = now.find(key);
    const bool is_old = it == now.end() ? old_it == ref.before.end()
                                        : old_it != ref.before.end() && old_it->second == it->second;
    const bool is_new = it == now.end() ? new_it == ref.after.end()
                                        : new_it != ref.after.end() && new_it->second == it->second;
    if (differs.empty() && !is_new && key.rfind("tmp/", 0) != 0) differs = key;
    if (it != now.end() && key.rfind("reg:", 0) != 0 && is_temporary(key)) {
      problems.push_back(key + " is a temporary left behind");
    } else if (key.rfind("tmp/", 0) == 0) {
      // The temporary directory's batch files hold the run's environment.
    } else if (it == now.end() && !is_old && !is_new) {
      if (!(s.may_differ && s.may_differ(key)) && !kept_aside(s, old_it, ref.before, now))
        problems.push_back(key + " is lost");
    } else if (!is_old && !is_new && !(s.may_differ && s.may_differ(key)) &&
               !kept_aside(s, old_it, ref.before, now)) {
      problems.push_back(key + (old_it == ref.before.end() && new_it == ref.after.end()
                                    ? " is left behind"
                                    : " is neither the old nor the new one"));
    }
  }
  if (!differs.empty() && !reports_failure(ref, status, shown)) {
    problems.push_back("the run is not whole (" + differs + "), yet it reports no failure");
  }
  return problems;
}

inline int sweep_workers() { return 4; }

// Every k-th position under the sanitizers, which slow each run down.
inline int default_sweep_step() {
#if defined(__SANITIZE_ADDRESS__)
  return 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return 4;
#else
  return 1;
#endif
#else
  return 1;
#endif
}

}  // namespace fault_sweep_detail

// Runs `s` clean once to learn how many writes, renames and creates it makes,
// then once per position of each kind (every `step`-th), each faulty run in a
// copy of the prepared root; collects each run's problems. Every root is a
// TempPlatformRoot of its own; the caller's root and environment are put
// back when it returns.
inline FaultSweepResult fault_sweep(const FaultScenario& s,
                                    int step = fault_sweep_detail::default_sweep_step()) {
  namespace d = fault_sweep_detail;
  FaultSweepResult result;
  d::Reference ref;
  {
    TempPlatformRoot prepared;
    std::string why;
    if (!s.prepare(prepared.root(), &why)) {
      result.problems.push_back(s.name + ": the root cannot be prepared: " + why);
      return result;
    }
    ref.before = d::machine_of(prepared.root());
    // A copy outlives the fixture; the sweep removes it at the end.
    ref.root = prepared.root() + ".kept";
    d::copy_root(prepared.root(), ref.root);
  }
  {
    TempPlatformRoot clean;
    d::copy_root(ref.root, clean.root());
    const std::string counts = clean.root() + "/sweep.counts";
    std::string out, err;
    ref.status = s.run(clean.root(), "ZEL_FAULT_COUNT='" + counts + "'", &out, &err);
    ref.shown = d::shown_of(out, err);
    ref.after = d::machine_of(clean.root());
    d::counts_of(d::slurp(counts), result.counts);
    if (ref.status != 0 || ref.shown.title.empty() || !ref.shown.sanitizer.empty()) {
      result.problems.push_back(s.name + ": the clean run fails: " + d::one_line(err));
    }
  }
  std::vector<std::string> faults;
  for (int kind = 0; kind < 3; kind++) {
    for (int n = 1; n <= result.counts[kind]; n += std::max(step, 1)) {
      faults.push_back(std::string(d::kKinds[kind]) + ":" + std::to_string(n));
    }
  }
  // Each worker writes "F" (fired), "R" (reported) and "P <problem>" lines.
  const int workers = d::sweep_workers();
  std::vector<std::pair<pid_t, int>> children;
  for (int w = 0; w < workers && result.problems.empty(); w++) {
    // Close-on-exec: a program that a run leaves behind never holds the
    // pipe open.
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) break;
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipe_fds[0]);
      FILE* report = fdopen(pipe_fds[1], "w");
      if (report == nullptr) _exit(1);
      for (size_t i = static_cast<size_t>(w); i < faults.size(); i += static_cast<size_t>(workers)) {
        TempPlatformRoot run_root;
        d::copy_root(ref.root, run_root.root());
        const std::string counts = run_root.root() + "/sweep.counts";
        std::string out, err;
        const int status = s.run(run_root.root(),
                                 "ZEL_FAULT=" + faults[i] + " ZEL_FAULT_COUNT='" + counts + "'",
                                 &out, &err);
        const d::Shown shown = d::shown_of(out, err);
        const bool fired = d::slurp(counts).find(" fired ") != std::string::npos;
        const bool reported = d::reports_failure(ref, status, shown);
        fprintf(report, "%s%s", fired ? "F\n" : "", reported ? "R\n" : "");
        for (const std::string& p : d::check_run(s, ref, status, d::machine_of(run_root.root()), shown)) {
          fprintf(report, "P %s: %s\n", faults[i].c_str(), d::one_line(p).c_str());
        }
        fprintf(report, "N\n");
        fflush(report);
      }
      fclose(report);
      _exit(0);
    }
    close(pipe_fds[1]);
    if (pid < 0) {
      close(pipe_fds[0]);
      break;
    }
    children.emplace_back(pid, pipe_fds[0]);
  }
  for (const auto& [pid, fd] : children) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      result.problems.push_back(s.name + ": a sweep worker died (status " + std::to_string(status) + ")");
    }
    for (const std::string& line : d::lines_of(text)) {
      if (line == "F") result.fired++;
      if (line == "R") result.reported++;
      if (line == "N") result.runs++;
      if (line.rfind("P ", 0) == 0) result.problems.push_back(s.name + " " + line.substr(2));
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(ref.root, ignored);
  return result;
}

// ---- Scenarios of kept trails ----
// With the programs' paths defined (ZEL_SETUP_PROGRAM, ZEL_SETUP_DRIVEN,
// ZEL_TRAILS_DIR and, for Program Manager, ZEL_PROGMAN), a scenario is one
// call: trails replayed cleanly first, then a steps file played under faults.
#if defined(ZEL_SETUP_PROGRAM) && defined(ZEL_SETUP_DRIVEN) && defined(ZEL_TRAILS_DIR)

namespace fault_sweep_detail {

inline const std::string& shell_path() {
  static const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
  return path;
}

}  // namespace fault_sweep_detail

// Maps D: of the root to the CD directory `cd`.
inline void fault_put_drive_d(const std::string& root, const std::string& cd) {
  std::ofstream(root + "/drives") << "D=" << cd << ";CDFS\n";
}

// A Windows 95 machine (every run sets `winbootdir`): its start-up file and
// system library, so that the path line and its backup are made.
inline void fault_put_win95_files(const std::string& root) {
  std::ofstream(root + "/drive_c/autoexec.bat", std::ios::binary)
      << "@echo off\r\nPATH C:\\DOS;C:\\zel 1\\bin2\r\n";
  std::filesystem::create_directories(root + "/drive_c/WINDOWS/system");
  std::ofstream(root + "/drive_c/WINDOWS/system/ctl3d32.dll") << "the machine's own\n";
}

// Runs `program` on D: with standard input closed and `winbootdir` set,
// ended after a minute (status 124) should it hang.
inline int fault_run_setup(const std::string& root, const std::string& program,
                           const std::string& words, const std::string& env, std::string* out,
                           std::string* err) {
  const std::string out_file = root + "/sweep.out", err_file = root + "/sweep.err";
  const std::string command = "/usr/bin/env PATH='" + fault_sweep_detail::shell_path() +
                              "' ZEL_UI_TEST=1 ZEL_UI_VIEW=off winbootdir='C:\\WINDOWS' " + env +
                              " /usr/bin/timeout 60 '" + program + "' 'D:\\' install -lang C " +
                              words + " <&- >'" + out_file + "' 2>'" + err_file + "'";
  const int status = std::system(command.c_str());
  *out = fault_sweep_detail::slurp(out_file);
  *err = fault_sweep_detail::slurp(err_file);
  return status;
}

// Replays the kept trail `trail` cleanly (a run before the one under faults).
inline bool fault_replay_trail(const std::string& root, const std::string& trail, std::string* why) {
  std::string out, err;
  const int status = fault_run_setup(root, ZEL_SETUP_PROGRAM,
                                     "-uiftrail '" + std::string(ZEL_TRAILS_DIR) + "/" + trail + ".trail'",
                                     "", &out, &err);
  if (status != 0) *why = trail + ": " + err;
  return status == 0;
}

// Plays the kept steps file `steps` through the driven program, the shown
// result printed once the result dialog is up.
inline int fault_play_steps(const std::string& root, const std::string& steps,
                            const std::string& env, std::string* out, std::string* err) {
  std::string text = fault_sweep_detail::slurp(std::string(ZEL_TRAILS_DIR) + "/" + steps + ".steps");
  const size_t at = text.find("wait result\n");
  if (at != std::string::npos) text.insert(at + 12, "result\n");
  const std::string mine = root + "/sweep.steps";
  std::ofstream(mine) << text;
  return fault_run_setup(root, ZEL_SETUP_DRIVEN, "", "ZEL_E2E_STEPS='" + mine + "' " + env, out, err);
}

#if defined(ZEL_PROGMAN)
// Program Manager's stand-in, running in the root while it lives.
struct FaultProgman {
  explicit FaultProgman(const std::string& root) {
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
  ~FaultProgman() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  FaultProgman(const FaultProgman&) = delete;
  FaultProgman& operator=(const FaultProgman&) = delete;
  pid_t pid = -1;
};
#endif

// One clean run before the faulty one: the kept trail `trail` with `cd` on D:.
struct FaultCleanRun {
  std::string cd;
  std::string trail;
};

// The scenario: a Windows 95 machine; the clean runs `first` in order; then
// `steps` played under faults with `cd` on D: (and Program Manager's
// stand-in running when `progman` is set).
inline FaultScenario fault_trail_scenario(const std::string& name, std::vector<FaultCleanRun> first,
                                          const std::string& cd, const std::string& steps,
                                          bool progman = false,
                                          std::function<bool(const std::string&)> may_differ = nullptr) {
  FaultScenario s;
  s.name = name;
  s.prepare = [first, cd](const std::string& root, std::string* why) {
    fault_put_win95_files(root);
    for (const FaultCleanRun& r : first) {
      fault_put_drive_d(root, r.cd);
      if (!fault_replay_trail(root, r.trail, why)) return false;
    }
    fault_put_drive_d(root, cd);
    return true;
  };
  s.run = [steps, progman](const std::string& root, const std::string& env, std::string* out,
                           std::string* err) {
#if defined(ZEL_PROGMAN)
    std::unique_ptr<FaultProgman> standin;
    if (progman) standin = std::make_unique<FaultProgman>(root);
#else
    EXPECT_FALSE(progman) << "ZEL_PROGMAN is not defined";
#endif
    return fault_play_steps(root, steps, env, out, err);
  };
  s.may_differ = std::move(may_differ);
  return s;
}

#endif
