// zelbrowser, the stand-in for the web browser: it publishes the browser's
// two windows, serves the DDE service "NETSCAPE" (topics "WWW_OpenURL" and
// "WWW_Activate"), and records what it was asked in
// "<root>/browser/browser.log", one line per event. With "real_browser=1" in
// "<root>/browser.conf" it also hands every page it opens to xdg-open.
//
// ZEL_BROWSER_MODE changes its conduct for tests: "no_dde" never registers
// the service, "no_idle" never says it is ready for input, "slow" waits
// ZEL_BROWSER_DELAY_MS (default 3000) in every request before answering.
// It ends on SIGTERM or SIGINT, and by itself once the platform root is gone.
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dde.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/toplevel.h"


namespace {

constexpr char kService[] = "NETSCAPE";
constexpr char kOpenTopic[] = "WWW_OpenURL";
constexpr char kActivateTopic[] = "WWW_Activate";
constexpr DWORD kServeMs = 200;  // also how often the root is looked for
constexpr DWORD kDefaultDelayMs = 3000;
constexpr DWORD kDelayStepMs = 20;
constexpr uint32_t kMainWindowId = 1;
constexpr uint32_t kAnyWindowId = 0xFFFFFFFFu;

volatile sig_atomic_t g_stop = 0;

struct BrowserState {
  std::string root;
  std::string log_path;
  DWORD instance = 0;
  bool slow = false;
  DWORD delay_ms = kDefaultDelayMs;
};
BrowserState g_browser;

void browser_on_signal(int) { g_stop = 1; }

void browser_install_signals() {
  struct sigaction action = {};
  action.sa_handler = browser_on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool browser_root_exists() {
  struct stat info;
  return stat(g_browser.root.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Control characters would split or garble a log line.
std::string browser_printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// Appends one line with a single write, so that lines of concurrent writers
// never interleave. The log's directory is made at start only: once the
// root is gone nothing is made again.
void browser_log(const std::string& line) {
  const int fd = open(g_browser.log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string whole = line + "\n";
  const ssize_t written = write(fd, whole.data(), whole.size());
  (void)written;
  close(fd);
}

std::string browser_hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// ---- Items ----

// "0x<hex digits>" at `at`, 1 to 8 digits; `at` moves past it.
bool browser_parse_hex(std::string_view text, size_t* at, uint32_t* value) {
  size_t i = *at;
  if (i + 2 > text.size() || text[i] != '0' || (text[i + 1] != 'x' && text[i + 1] != 'X')) {
    return false;
  }
  i += 2;
  uint32_t number = 0;
  size_t digits = 0;
  for (; i < text.size(); i++, digits++) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    if (digits == 8) return false;
    number = number * 16 + static_cast<uint32_t>(digit);
  }
  if (digits == 0) return false;
  *at = i;
  *value = number;
  return true;
}

bool browser_has_control(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// `"<url>",,0x<window id>,1,,,""`: the URL between the first two quotes and
// the window id behind the two commas.
bool browser_parse_open(std::string_view item, std::string* url, uint32_t* window) {
  if (item.empty() || item[0] != '"') return false;
  const size_t close_quote = item.find('"', 1);
  if (close_quote == std::string_view::npos || close_quote == 1) return false;
  const std::string_view text = item.substr(1, close_quote - 1);
  if (browser_has_control(text)) return false;
  size_t at = close_quote + 1;
  if (item.substr(at, 2) != ",,") return false;
  at += 2;
  if (!browser_parse_hex(item, &at, window)) return false;
  if (at < item.size() && item[at] != ',') return false;
  *url = text;
  return true;
}

// "0x<id>, 0x0": the id.
bool browser_parse_activate(std::string_view item, uint32_t* window) {
  size_t at = 0;
  if (!browser_parse_hex(item, &at, window)) return false;
  return at == item.size() || item[at] == ',';
}

// ---- The real browser ----

bool browser_real_wanted() {
  std::ifstream conf(g_browser.root + "/browser.conf");
  for (std::string line; std::getline(conf, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    if (line == "real_browser=1") return true;
  }
  return false;
}

// "file:///c|\dir\page.htm#x" names "c:\dir\page.htm": its native path with
// the anchor kept behind it. Other URLs, and file URLs of no mapped drive,
// go as they are.
std::string browser_native_url(const std::string& url) {
  constexpr std::string_view kFile = "file:///";
  if (url.size() < kFile.size() + 2 || strncasecmp(url.c_str(), kFile.data(), kFile.size()) != 0) {
    return url;
  }
  const char drive = url[kFile.size()];
  const char separator = url[kFile.size() + 1];
  if (!isalpha(static_cast<unsigned char>(drive)) || (separator != '|' && separator != ':')) {
    return url;
  }
  const size_t anchor = url.find('#');
  std::string windows_name(1, drive);
  windows_name += ':';
  windows_name +=
      url.substr(kFile.size() + 2,
                 anchor == std::string::npos ? std::string::npos : anchor - kFile.size() - 2);
  std::vector<char> native(4096 + url.size());
  if (!win_to_native_path(windows_name.c_str(), native.data(), native.size())) return url;
  std::string out = "file://";
  out += native.data();
  if (anchor != std::string::npos) out += url.substr(anchor);
  return out;
}

// Starts `xdg-open <url>` through the platform (found along PATH, the URL
// one argument, no shell) and does not wait; the serve loop reaps it. A
// "URL" that begins with '-' would be read as an option of xdg-open, so it
// is not handed over.
void browser_start_real(const std::string& url) {
  if (url.empty() || url[0] == '-') {
    fprintf(stderr, "zelbrowser: not handed to xdg-open: %s\n", url.c_str());
    return;
  }
  std::string line = "xdg-open";
  win_append_quoted_argument(&line, url.c_str());
  std::vector<char> command(line.begin(), line.end());
  command.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &startup,
                      &info)) {
    fprintf(stderr, "zelbrowser: xdg-open could not be started (error %u)\n",
            static_cast<unsigned>(GetLastError()));
    return;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

void browser_reap_children() {
  int status = 0;
  while (waitpid(-1, &status, WNOHANG) > 0) {
  }
}

// ---- DDE ----

std::string browser_text_of(HSZ handle) {
  if (handle == nullptr) return std::string();
  const DWORD length = DdeQueryStringA(g_browser.instance, handle, nullptr, 0, CP_WINANSI);
  std::string text(length + 1, '\0');
  const DWORD copied =
      DdeQueryStringA(g_browser.instance, handle, text.data(), length + 1, CP_WINANSI);
  text.resize(copied);
  return text;
}

HDDEDATA browser_answer_id(uint32_t id, HSZ item, UINT format) {
  const BYTE bytes[4] = {static_cast<BYTE>(id), static_cast<BYTE>(id >> 8),
                         static_cast<BYTE>(id >> 16), static_cast<BYTE>(id >> 24)};
  return DdeCreateDataHandle(g_browser.instance, bytes, sizeof bytes, 0, item, format, 0);
}

// Waits the configured delay, cut short when the program is to end.
void browser_slow_down() {
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(g_browser.delay_ms);
  while (!g_stop && std::chrono::steady_clock::now() < until) usleep(kDelayStepMs * 1000);
}

HDDEDATA browser_open(HSZ item_handle, UINT format) {
  const std::string item = browser_text_of(item_handle);
  std::string url;
  uint32_t window = 0;
  if (!browser_parse_open(item, &url, &window)) {
    browser_log("bad-open " + browser_printable(item));
    return nullptr;
  }
  browser_log("open " + url);
  if (browser_real_wanted()) browser_start_real(browser_native_url(url));
  const uint32_t answer = window == kAnyWindowId || window == 0 ? kMainWindowId : window;
  return browser_answer_id(answer, item_handle, format);
}

HDDEDATA browser_activate(HSZ item_handle, UINT format) {
  const std::string item = browser_text_of(item_handle);
  uint32_t window = 0;
  if (!browser_parse_activate(item, &window)) {
    browser_log("bad-activate " + browser_printable(item));
    return nullptr;
  }
  browser_log("activate " + browser_hex(window));
  return browser_answer_id(window, item_handle, format);
}

bool browser_topic_is(HSZ topic, const char* name) {
  return strcasecmp(browser_text_of(topic).c_str(), name) == 0;
}

HDDEDATA browser_callback(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2,
                          HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2) {
  (void)conversation;
  (void)data;
  (void)data1;
  (void)data2;
  switch (type) {
    case XTYP_CONNECT:
      return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(
          browser_topic_is(hsz1, kOpenTopic) || browser_topic_is(hsz1, kActivateTopic)));
    case XTYP_CONNECT_CONFIRM:
    case XTYP_DISCONNECT:
    case XTYP_REGISTER:
    case XTYP_UNREGISTER:
      return nullptr;  // notices, not requests
    case XTYP_REQUEST:
      if (g_browser.slow) browser_slow_down();
      if (browser_topic_is(hsz1, kOpenTopic)) return browser_open(hsz2, format);
      if (browser_topic_is(hsz1, kActivateTopic)) return browser_activate(hsz2, format);
      break;
    default:
      break;
  }
  char code[16];
  snprintf(code, sizeof code, "%X", type);
  browser_log(std::string("other ") + code + " " + browser_printable(browser_text_of(hsz1)) + " " +
              browser_printable(browser_text_of(hsz2)));
  return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
}

// Registers the service; false (logged) when it cannot.
bool browser_start_dde() {
  if (DdeInitializeA(&g_browser.instance, browser_callback, APPCLASS_STANDARD, 0) !=
      DMLERR_NO_ERROR) {
    browser_log("error DDE initialise");
    g_browser.instance = 0;
    return false;
  }
  HSZ service = DdeCreateStringHandleA(g_browser.instance, kService, CP_WINANSI);
  if (service == nullptr ||
      DdeNameService(g_browser.instance, service, nullptr, DNS_REGISTER) == nullptr) {
    char text[64];
    snprintf(text, sizeof text, "error DDE service 0x%X", DdeGetLastError(g_browser.instance));
    browser_log(text);
    return false;
  }
  return true;
}

DWORD browser_delay_setting() {
  const char* text = win_getenv("ZEL_BROWSER_DELAY_MS");
  if (text == nullptr || *text == '\0') return kDefaultDelayMs;
  char* end = nullptr;
  const unsigned long value = strtoul(text, &end, 10);
  return *end == '\0' && value <= 600000 ? static_cast<DWORD>(value) : kDefaultDelayMs;
}

// A browser outlives the program that started it: it lets go of the
// standard handles it inherited (a terminal, or the pipes of a test runner
// that waits for them to close) and writes its own messages to a file
// under the root instead.
void browser_detach_output(const std::string& error_path) {
  const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (none >= 0) {
    dup2(none, STDIN_FILENO);
    close(none);
  }
  const int errors = open(error_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (errors >= 0) {
    dup2(errors, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    close(errors);
  }
}

}  // namespace

int main() {
  const char* root = win_platform_root();
  if (root == nullptr) {
    fprintf(stderr, "zelbrowser: no platform root\n");
    return 1;
  }
  g_browser.root = root;
  if (!browser_root_exists()) {
    fprintf(stderr, "zelbrowser: the platform root %s does not exist\n", root);
    return 1;
  }
  const std::string log_dir = g_browser.root + "/browser";
  mkdir(log_dir.c_str(), 0755);
  g_browser.log_path = log_dir + "/browser.log";
  browser_detach_output(log_dir + "/browser.err");
  browser_install_signals();
  const std::string pid = std::to_string(getpid());
  browser_log("start " + pid);

  const char* mode_text = win_getenv("ZEL_BROWSER_MODE");
  const std::string mode = mode_text == nullptr ? "" : mode_text;
  g_browser.slow = mode == "slow";
  g_browser.delay_ms = browser_delay_setting();

  HWND main_window = win_publish_window("AfxFrameOrView40", "Netscape", 1);
  HWND hidden_window = win_publish_window("NetscapeHiddenFrame", "Netscape's Hidden Frame", 0);
  int code = 0;
  if (mode != "no_dde" && !browser_start_dde()) {
    code = 1;
    g_stop = 1;
  }
  if (code == 0 && mode != "no_idle") win_set_input_idle();

  while (!g_stop && browser_root_exists()) {
    if (g_browser.instance != 0) {
      win_dde_serve(g_browser.instance, kServeMs);
    } else {
      usleep(kServeMs * 1000);
    }
    browser_reap_children();
  }

  browser_log("exit " + pid);
  if (main_window != nullptr) win_unpublish_window(main_window);
  if (hidden_window != nullptr) win_unpublish_window(hidden_window);
  if (g_browser.instance != 0) DdeUninitialize(g_browser.instance);
  return code;
}
