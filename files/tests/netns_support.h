// Re-running a test program inside the private namespace of
// portmap_netns.sh: the outer test names a scenario in an environment
// variable and runs this very program again there with a gtest filter that
// selects the inner test, which runs the named scenario.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Commands run through the shell name their programs' directories: the
// platform keeps this process's PATH in its Windows form.
inline constexpr const char* kNetnsShellPath =
    "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ";

inline bool namespaces_permitted() {
  return system((std::string(kNetnsShellPath) + "unshare -rnmpf --kill-child true >/dev/null 2>&1").c_str()) == 0;
}

inline std::string self_path() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  path[length] = '\0';
  return path;
}

// Runs this program inside a new namespace (script, preloaded shim and the
// script's options) with `flag`=`scenario` set and only `filter` selected;
// the exit status. `environment` is put in front of the command as it is.
inline int run_in_namespace(const char* script, const char* shim, const char* flag,
                            const char* scenario, const char* options, const char* filter,
                            const std::string& environment = std::string()) {
  const std::string command = std::string(kNetnsShellPath) + environment + " " + flag + "=" + scenario +
                              " '" + script + "' --shim '" + shim + "' " + options + " -- '" +
                              self_path() + "' --gtest_filter=" + filter;
  const int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
