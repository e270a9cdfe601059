// Reading what the stand-ins for outside programs recorded under the
// platform root: their logs are text files of one line per event, appended
// while the test runs, so the helpers wait for lines to appear.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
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

// 1 while `pid` is a process that has not ended (a zombie has ended: its
// state in /proc is 'Z').
inline bool standin_process_alive(pid_t pid) {
  if (pid <= 0 || kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'Z';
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
    if (!standin_wait_gone(pid, 3000)) kill(pid, SIGKILL);
  }
}
