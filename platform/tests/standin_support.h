// Reading what the stand-ins for outside programs recorded under the
// platform root: their logs are text files of one line per event, appended
// while the test runs, so the helpers wait for lines to appear.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"

// "<root>/<relative>".
inline std::string standin_record_path(const std::string& relative) {
  return std::string(win_platform_root()) + "/" + relative;
}

// The lines of a record (empty when it does not exist yet).
inline std::vector<std::string> standin_read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits at most `milliseconds` until the record holds at least `count`
// lines and returns them (fewer on time-out).
inline std::vector<std::string> standin_wait_lines(const std::string& path, size_t count,
                                                   int milliseconds = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    std::vector<std::string> lines = standin_read_lines(path);
    if (lines.size() >= count || std::chrono::steady_clock::now() >= until) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The state letter and parent of a process from /proc/<pid>/stat; false
// when it cannot be read. Read with the C library, since the process may
// end while it is read.
inline bool standin_process_stat(pid_t pid, char* state, pid_t* parent) {
  char buffer[512] = "";
  FILE* stat = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat == nullptr) return false;
  const size_t got = fread(buffer, 1, sizeof buffer - 1, stat);
  fclose(stat);
  const std::string text(buffer, got);
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos) return false;
  std::istringstream fields(text.substr(paren + 1));
  return static_cast<bool>(fields >> *state >> *parent);
}

// 1 while `pid` is a process that has not ended (a zombie has ended).
inline bool standin_process_alive(pid_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  char state = 0;
  pid_t parent = 0;
  return !standin_process_stat(pid, &state, &parent) || state != 'Z';
}

// The live children of this process that run `program` (a native path):
// found by their program rather than by a log, so that one that has not
// logged yet is not missed and a logged pid taken since by another process
// is never hit.
inline std::vector<pid_t> standin_children(const char* program) {
  std::vector<pid_t> pids;
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::canonical(program, error);
  if (error) return pids;
  std::filesystem::directory_iterator it("/proc", error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stoi(name));
    char state = 0;
    pid_t parent = 0;
    if (!standin_process_stat(pid, &state, &parent) || state == 'Z' || parent != getpid()) {
      continue;
    }
    std::error_code link_error;
    if (std::filesystem::read_symlink(it->path() / "exe", link_error) == wanted) {
      pids.push_back(pid);
    }
  }
  return pids;
}

// Waits at most `milliseconds` for `pid` to end; true when it has.
inline bool standin_wait_gone(pid_t pid, int milliseconds = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (standin_process_alive(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Ends a stand-in that a test started (or that the code under test started)
// and waits for it.
inline void standin_kill(pid_t pid) {
  if (pid > 0 && standin_process_alive(pid)) {
    kill(pid, SIGTERM);
    if (!standin_wait_gone(pid, 3000)) {
      kill(pid, SIGKILL);
      standin_wait_gone(pid, 3000);
    }
  }
}

// Ends every child of this process that runs `program`.
inline void standin_kill_children(const char* program) {
  for (const pid_t pid : standin_children(program)) standin_kill(pid);
}
