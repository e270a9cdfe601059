// zelprogman, the stand-in for Program Manager: it serves the DDE service
// "PROGMAN" (topic "PROGMAN"), runs the command strings it is sent
// (progman_cmd.h), keeps the groups as directories under
// "<root>/progman/groups" (each name encoded as one file name) with one
// file per item, and records every command in "<root>/progman/progman.log",
// one line each: the command's name and its arguments, separated by tabs
// (and "start", "ready" once the service is registered, and "exit").
//
// ZEL_PROGMAN_MODE changes its conduct for tests: "no_dde" never registers
// the service, "slow" waits ZEL_PROGMAN_DELAY_MS (default 1500) in every
// execute before answering. It ends on SIGTERM or SIGINT, after
// [ExitProgman], and by itself once the platform root is gone.
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dde.h"
#include "platform/paths.h"
#include "progman_cmd.h"

namespace {

constexpr char kService[] = "PROGMAN";
constexpr DWORD kServeMs = 200;
constexpr DWORD kDefaultDelayMs = 1500;

// Set by the signal handler, by [ExitProgman] and by a failed DDE start; the serve loop and the
// slow-mode wait both watch it.
volatile sig_atomic_t g_stop = 0;

// One state for the whole process. The callback ignores which conversation a command came from, so
// all clients share `current`.
struct ProgmanState {
  std::string root;
  std::string dir;  // <root>/progman
  // Zero means DDE is not running; main then sleeps instead of serving and skips the uninitialise.
  DWORD instance = 0;
  bool slow = false;
  DWORD delay_ms = kDefaultDelayMs;
  std::string current;  // the group last created or shown
};
ProgmanState g_pm;

// Does nothing but set the flag, as little else is allowed in a signal handler; the log line and
// cleanup are left to main.
void pm_on_signal(int) { g_stop = 1; }

bool pm_root_exists() {
  struct stat info;
  return stat(g_pm.root.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One line with a single write, so that lines never interleave.
void pm_log(const std::string& line) {
  const std::string path = g_pm.dir + "/progman.log";
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  // The directory is not made here, so once the root is gone logging quietly stops and does not
  // bring it back.
  if (fd < 0) return;
  const std::string whole = line + "\n";
  const ssize_t written = write(fd, whole.data(), whole.size());
  (void)written;
  close(fd);
}

// An empty group yields the "groups" directory itself, so callers must rule out empty names first.
std::string pm_group_dir(const std::string& group) {
  return g_pm.dir + "/groups/" + progman_encode_name(group);
}

// The check for an empty name matters: without it DeleteGroup with "" would find the "groups"
// directory and remove every group. The error_code overload makes a failed lookup read as false
// instead of throwing.
bool pm_group_exists(const std::string& group) {
  std::error_code error;
  return !group.empty() && std::filesystem::is_directory(pm_group_dir(group), error);
}

// The item's name when none is given: the command's last component.
std::string pm_default_item_name(const std::string& command) {
  // "c:\zel\zel.exe" gives "zel.exe", a command without a separator is its own name, and one that
  // ends in a separator gives an empty name, which pm_write_item refuses.
  const size_t slash = command.find_last_of("\\/");
  return slash == std::string::npos ? command : command.substr(slash + 1);
}

// Needs at least one argument, which pm_run checks beforehand. The arguments are command, name and
// icon; later ones are ignored.
bool pm_write_item(const std::string& group, const std::vector<std::string>& args) {
  const std::string name = args.size() > 1 && !args[1].empty() ? args[1]
                                                               : pm_default_item_name(args[0]);
  if (name.empty()) return false;
  const std::string path = pm_group_dir(group) + "/" + progman_encode_name(name) + ".item";
  // Mode "w" replaces an item of the same name, so adding it twice leaves one file with the newer
  // contents.
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  fprintf(out, "command=%s\nname=%s\nicon=%s\n", args[0].c_str(), name.c_str(),
          args.size() > 2 ? args[2].c_str() : "");
  // Buffered output may fail only at the close, so its result decides whether the item counts as
  // written.
  return fclose(out) == 0;
}

// False also when no such item exists, so deleting an unknown item is refused.
bool pm_remove_item(const std::string& group, const std::string& name) {
  std::error_code error;
  return std::filesystem::remove(
      pm_group_dir(group) + "/" + progman_encode_name(name) + ".item", error);
}

// Runs one command; false when Program Manager would refuse it.
bool pm_run(const ProgmanCommand& command) {
  const std::vector<std::string>& a = command.args;
  const std::string first = a.empty() ? std::string() : a[0];
  std::error_code error;
  // Command names match in any case. Creating a group that already exists succeeds, keeps its
  // items and makes it current.
  if (strcasecmp(command.name.c_str(), "CreateGroup") == 0) {
    if (first.empty() || a.size() > 2) return false;
    std::filesystem::create_directories(pm_group_dir(first), error);
    if (error) return false;
    g_pm.current = first;
    return true;
  }
  if (strcasecmp(command.name.c_str(), "ShowGroup") == 0) {
    // Exactly two arguments are required, but the second is never looked at.
    if (a.size() != 2 || !pm_group_exists(first)) return false;
    g_pm.current = first;
    return true;
  }
  if (strcasecmp(command.name.c_str(), "DeleteGroup") == 0) {
    if (a.size() != 1 || !pm_group_exists(first)) return false;
    std::filesystem::remove_all(pm_group_dir(first), error);
    // With no current group, AddItem and DeleteItem are refused until another CreateGroup or
    // ShowGroup succeeds.
    if (g_pm.current == first) g_pm.current.clear();
    return !error;
  }
  if (strcasecmp(command.name.c_str(), "Reload") == 0) return a.size() <= 1 && pm_group_exists(first);
  if (strcasecmp(command.name.c_str(), "AddItem") == 0) {
    // Items carry no group name of their own; they go to the current group, so a CreateGroup or
    // ShowGroup must come first. The directory is checked again because it may have vanished
    // since.
    if (a.empty() || first.empty() || !pm_group_exists(g_pm.current)) return false;
    return pm_write_item(g_pm.current, a);
  }
  // Both names only remove the item from the current group; a replacement arrives as a separate
  // AddItem.
  if (strcasecmp(command.name.c_str(), "DeleteItem") == 0 ||
      strcasecmp(command.name.c_str(), "ReplaceItem") == 0) {
    return a.size() == 1 && pm_group_exists(g_pm.current) && pm_remove_item(g_pm.current, first);
  }
  if (strcasecmp(command.name.c_str(), "ExitProgman") == 0) {
    // Only raises the flag: the rest of the command string still runs and is answered before the
    // serve loop ends.
    g_stop = 1;
    return a.size() <= 1;
  }
  // Unknown command names are refused, which also stops the rest of their string.
  return false;
}

// Needed for text that failed to parse, which may hold line breaks or tabs; parsed commands
// cannot, as progman_parse refuses control characters.
std::string pm_printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// Parses the whole string before running anything, so a syntax error changes nothing. Commands
// then run in order up to the first refusal; the effects of those before it stay. For
// "[CreateGroup(A)][ShowGroup(B,1)]" with no group B, group A is created and current, yet the
// client gets DDE_FNOTPROCESSED.
HDDEDATA pm_execute(HDDEDATA data) {
  // The call without a buffer only asks for the size. The terminating NULs that come with the data
  // are stripped below, since progman_parse would refuse them as control characters.
  const DWORD size = DdeGetData(data, nullptr, 0, 0);
  std::string text(size, '\0');
  DdeGetData(data, reinterpret_cast<BYTE*>(text.data()), size, 0);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  std::vector<ProgmanCommand> commands;
  if (!progman_parse(text, &commands)) {
    pm_log("bad\t" + pm_printable(text));
    return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
  }
  for (const ProgmanCommand& command : commands) {
    std::string line = command.name;
    for (const std::string& arg : command.args) line += "\t" + arg;
    // Runs before the log line is written, because the line ends in "REFUSED" when the command
    // fails.
    const bool done = pm_run(command);
    pm_log(line + (done ? "" : "\tREFUSED"));
    if (!done) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
  }
  return reinterpret_cast<HDDEDATA>(DDE_FACK);
}

std::string pm_text_of(HSZ handle) {
  if (handle == nullptr) return std::string();
  // The length excludes the NUL, hence one byte more for the second call and the resize to what
  // was copied.
  const DWORD length = DdeQueryStringA(g_pm.instance, handle, nullptr, 0, CP_WINANSI);
  std::string text(length + 1, '\0');
  text.resize(DdeQueryStringA(g_pm.instance, handle, text.data(), length + 1, CP_WINANSI));
  return text;
}

// Sleeps in steps of 20 ms so that a stop signal cuts the wait short.
void pm_slow_down() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_pm.delay_ms);
  while (!g_stop && std::chrono::steady_clock::now() < until) usleep(20 * 1000);
}

HDDEDATA pm_callback(UINT type, UINT, HCONV, HSZ hsz1, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      // For a connect, hsz1 is the topic, and a non-null result accepts the conversation. The
      // topic equals the service name, so kService serves for both.
      return reinterpret_cast<HDDEDATA>(
          static_cast<uintptr_t>(strcasecmp(pm_text_of(hsz1).c_str(), kService) == 0));
    case XTYP_EXECUTE:
      if (g_pm.slow) pm_slow_down();
      return pm_execute(data);
    default:
      return nullptr;
  }
}

bool pm_start_dde() {
  if (DdeInitializeA(&g_pm.instance, pm_callback, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) {
    // Keeps main from serving or uninitialising an instance that never started.
    g_pm.instance = 0;
    pm_log("error\tDDE initialise");
    return false;
  }
  HSZ service = DdeCreateStringHandleA(g_pm.instance, kService, CP_WINANSI);
  if (service == nullptr || DdeNameService(g_pm.instance, service, nullptr, DNS_REGISTER) == nullptr) {
    pm_log("error\tDDE service");
    // The instance stays set here, so main still uninitialises it on the way out.
    return false;
  }
  return true;
}

DWORD pm_delay_setting() {
  const char* text = win_getenv("ZEL_PROGMAN_DELAY_MS");
  if (text == nullptr || *text == '\0') return kDefaultDelayMs;
  char* end = nullptr;
  const unsigned long value = strtoul(text, &end, 10);
  // Text after the number or a value above 600000 falls back to the default: "2000" gives 2000,
  // "2s" gives 1500. Zero is accepted and means no wait.
  return *end == '\0' && value <= 600000 ? static_cast<DWORD>(value) : kDefaultDelayMs;
}

}  // namespace

int main() {
  const char* root = win_platform_root();
  if (root == nullptr) {
    fprintf(stderr, "zelprogman: no platform root\n");
    return 1;
  }
  g_pm.root = root;
  if (!pm_root_exists()) {
    fprintf(stderr, "zelprogman: the platform root %s does not exist\n", root);
    return 1;
  }
  g_pm.dir = g_pm.root + "/progman";
  std::error_code error;
  // Must precede the first pm_log, which can create the file but not its directory.
  std::filesystem::create_directories(g_pm.dir + "/groups", error);
  struct sigaction action = {};
  action.sa_handler = pm_on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  const char* mode_text = win_getenv("ZEL_PROGMAN_MODE");
  const std::string mode = mode_text == nullptr ? "" : mode_text;
  g_pm.slow = mode == "slow";
  g_pm.delay_ms = pm_delay_setting();
  pm_log("start\t" + std::to_string(getpid()));
  int code = 0;
  if (mode != "no_dde" && !pm_start_dde()) {
    // Setting g_stop skips the serve loop but still passes through the exit log line and the
    // cleanup below.
    code = 1;
    g_stop = 1;
  } else if (mode != "no_dde") {
    pm_log("ready");  // the service takes connections from here on
  }
  // The root is looked for between serve calls of kServeMs, so the process ends soon after the
  // directory is removed.
  while (!g_stop && pm_root_exists()) {
    if (g_pm.instance != 0) {
      win_dde_serve(g_pm.instance, kServeMs);
    } else {
      usleep(kServeMs * 1000);
    }
  }
  pm_log("exit\t" + std::to_string(getpid()));
  if (g_pm.instance != 0) DdeUninitialize(g_pm.instance);
  return code;
}
