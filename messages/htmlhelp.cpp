// On-line help in a web browser: the documentation directories from the help
// configuration "kvx_help.txt" or the environment, topic identifiers mapped
// to pages by the help maps "smhelp.h", and the browser found, started when
// none runs and driven over DDE (service "NETSCAPE"). Every failure leaves a
// numbered error code; nothing is shown to the user here.
#include "messages/htmlhelp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/exec.h"
#include "files/pathforms.h"
#include "files/pfa.h"
#include "files/pfaopen.h"
#include "files/sysnames.h"
#include "files/widefile.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "platform/base.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/toplevel.h"

namespace {

constexpr HtmlHelpWaits DEFAULT_WAITS = {10000, 30000, 10, 5000, 15000};
constexpr uint32_t NO_WINDOW_ID = 0xFFFFFFFFu;
constexpr int LANG_DIR_SIZE = 16;
// The access test for reading (and, as the system's access modes have no
// separate right for it, for execution).
constexpr int ACCESS_READ = 4;
constexpr char WHITE_SPACE[] = " \t\n\r\v\f";

constexpr char DOCS_KEYWORD[] = "KVX_DOCS";
constexpr char HELP_KEYWORD[] = "KVX_HELP";
constexpr char MAP_START[] = "<ID_MAP>";

constexpr char SERVICE_NAME[] = "NETSCAPE";
constexpr char BROWSER_CLASS[] = "AfxFrameOrView40";
constexpr char HIDDEN_FRAME_TITLE[] = "Netscape's Hidden Frame";
constexpr char BROWSER_KEY[] = "Software\\Netscape\\Netscape Navigator\\Main";
constexpr char BROWSER_VALUE[] = "Install Directory";
constexpr DWORD REGISTRY_VALUE_SIZE = 1024;

struct Conversation {
  HSZ topic;
  HCONV conversation;
};

// The module state: one per process, used from the UI thread only.
struct HelpState {
  int error = HTML_HELP_NO_ERROR;
  bool lang_fixed = false;
  char lang_dir[LANG_DIR_SIZE] = "";
  std::string docs;
  bool docs_known = false;
  bool docs_from_file = false;
  std::string docs_value;
  std::string help_value;
  bool help_line_seen = false;
  char browser[HTML_HELP_PATH_SIZE] = "";
  bool browser_found = false;
  HANDLE process = nullptr;
  HWND window = nullptr;
  bool dde_ready = false;
  DWORD instance = 0;
  HSZ service = nullptr;
  Conversation* table = nullptr;
  int table_size = 0;
  CONVCONTEXT context{};
  uint32_t last_window = NO_WINDOW_ID;
  HtmlHelpWaits waits = DEFAULT_WAITS;
};

HelpState s_help;
// The answer of html_help_existing_dirs.
std::string s_existing;

// Formats into a buffer of `size` bytes; false (and an empty text) when the
// result would not fit, so that a cut path is never used.
bool format_fits(char* out, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(out, size, format, arguments);
  va_end(arguments);
  if (length < 0 || static_cast<size_t>(length) >= size) {
    if (size > 0) out[0] = 0;
    return false;
  }
  return true;
}

// A variable counts as set when it has a non-empty value (Windows removes
// a variable that is set to nothing).
const char* env_value(const char* name) {
  const char* value = win_getenv(name);
  return value != nullptr && value[0] != 0 ? value : nullptr;
}

// The access test of a narrow name through its wide form.
bool passes_access(const char* name) {
  const size_t length = strlen(name);
  if (length == 0 || length >= static_cast<size_t>(HTML_HELP_PATH_SIZE)) return false;
  ZelWchar wide[HTML_HELP_PATH_SIZE];
  strtows(wide, name);
  return zel_access_ws(wide, ACCESS_READ) == 0;
}

const char* machine_name() { return zel_get_machine_name(zel_get_machine_type()); }

void fix_language_dir() {
  if (s_help.lang_fixed) return;
  static const char* const NAMES[] = {"usascii", "japanese", "french", "german", "russian", "italian"};
  const int32_t code = zel_get_lang_code();
  const bool known = code >= 0 && code < static_cast<int32_t>(sizeof NAMES / sizeof NAMES[0]);
  snprintf(s_help.lang_dir, sizeof s_help.lang_dir, "%s", known ? NAMES[code] : NAMES[0]);
  s_help.lang_fixed = true;
}

bool language_is_usascii() { return strcmp(s_help.lang_dir, "usascii") == 0; }

// The non-empty entries of a '~'-separated list, in order.
std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find('~', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

// White space of a line (a NUL is none).
bool is_white(char c) { return c != 0 && strchr(WHITE_SPACE, c) != nullptr; }

std::string trimmed(const char* text) {
  std::string value = text;
  const size_t first = value.find_first_not_of(WHITE_SPACE);
  if (first == std::string::npos) return std::string();
  const size_t last = value.find_last_not_of(WHITE_SPACE);
  return value.substr(first, last - first + 1);
}

// The value of a configuration line when it holds `keyword`: the text behind
// the keyword (which a blank or the line's end must follow) without the
// white space around it. A line of the keyword alone gives an empty value.
bool keyword_value(const char* line, const char* keyword, std::string* value) {
  const size_t length = strlen(keyword);
  if (strncmp(line, keyword, length) != 0) return false;
  const char after = line[length];
  if (after != 0 && !is_white(after)) return false;
  *value = trimmed(line + length);
  return true;
}

// A record allocated for one file, closed and freed when the owner goes.
struct OpenFile {
  ZelFile* rec = nullptr;
  bool open = false;
  OpenFile() { pfa_alloc_zel_file(&rec); }
  ~OpenFile() {
    if (open) pfa_close(rec);
    if (rec != nullptr) pfa_free_zel_file(&rec);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  // Opens the named file for reading.
  bool open_for_reading(const char* name) {
    if (rec == nullptr || name == nullptr || name[0] == 0 ||
        strlen(name) >= static_cast<size_t>(ZEL_PATH_SIZE) ||
        pfa_set_full_name(rec, name) != PFA_E_NO_ERROR) {
      return false;
    }
    open = pfa_fopen(rec, PFA_VMODE_RECORDED, "r") == PFA_E_NO_ERROR;
    return open;
  }
  // The next line (without its line end) into `line`, which holds
  // HTML_HELP_LINE_SIZE bytes. A longer line is cut: its first
  // HTML_HELP_LINE_SIZE - 1 bytes are the line and the rest is skipped. Its
  // text ends at a NUL. `whole` (may be NULL) tells whether the text is the
  // whole line: false when it was cut or held a NUL.
  bool next_line(char* line, bool* whole) {
    int length = 0;
    if (!read_chunk(line, HTML_HELP_LINE_SIZE, &length)) return false;
    bool ended = length > 0 && line[length - 1] == '\n';
    bool cut = memchr(line, 0, static_cast<size_t>(length)) != nullptr;
    char rest[HTML_HELP_LINE_SIZE];
    int rest_length = 0;
    while (!ended && read_chunk(rest, sizeof rest, &rest_length)) {
      ended = rest_length > 0 && rest[rest_length - 1] == '\n';
      // Only the line end or blanks behind the limit leave the text whole.
      for (int i = 0; i < rest_length && !cut; i++) cut = !is_white(rest[i]);
    }
    line[strcspn(line, "\r\n")] = 0;
    if (whole != nullptr) *whole = !cut;
    return true;
  }

 private:
  // One chunk of a line: at most `size` - 1 bytes, up to and including its
  // line end. `length` gets the bytes read, NULs among them, from the file
  // position, so that a NUL cannot hide where the line ends (which would
  // take the next line for the rest of this one).
  bool read_chunk(char* buffer, int size, int* length) {
    int64_t before = -1;
    if (pfa_ftell(rec, &before) != PFA_E_NO_ERROR) before = -1;
    int text_length = 0;
    if (pfa_fgets(rec, size, &text_length, buffer) != PFA_E_NO_ERROR) return false;
    *length = text_length;
    int64_t after = -1;
    if (before >= 0 && pfa_ftell(rec, &after) == PFA_E_NO_ERROR && after > before &&
        after - before < size) {
      *length = static_cast<int>(after - before);
    }
    return true;
  }
};

// Reads the KVX_ lines of an open configuration file, the last of each
// keyword winning; true when a KVX_DOCS line was among them. The text of a
// line that was cut (too long, or a NUL in it) may end inside a name: such a
// KVX_DOCS line keeps only the directories before its last '~', and such a
// KVX_HELP line names no browser (it fails the access test: error 2).
bool read_config_lines(OpenFile* file) {
  char line[HTML_HELP_LINE_SIZE];
  std::string value;
  bool docs_seen = false;
  bool whole = true;
  while (file->next_line(line, &whole)) {
    if (strncmp(line, "KVX_", 4) != 0) continue;
    if (keyword_value(line, DOCS_KEYWORD, &value)) {
      if (!whole) {
        const size_t last = value.rfind('~');
        value.resize(last == std::string::npos ? 0 : last);
      }
      s_help.docs_value = value;
      docs_seen = true;
    } else if (keyword_value(line, HELP_KEYWORD, &value)) {
      s_help.help_value = whole ? value : std::string();
      s_help.help_line_seen = true;
    }
  }
  return docs_seen;
}

// The browser path must pass the access test; error 2 when it does not.
const char* take_browser_path(const char* path) {
  if (!passes_access(path) ||
      !format_fits(s_help.browser, sizeof s_help.browser, "%s", path)) {
    html_help_set_error(HTML_HELP_NOT_EXECUTABLE);
    return nullptr;
  }
  s_help.browser_found = true;
  return s_help.browser;
}

// The browser below the documentation directories, in the language's
// directory first when the language is not usascii.
const char* search_docs_for_browser() {
  const std::vector<std::string> dirs = split_list(s_help.docs);
  char path[HTML_HELP_PATH_SIZE];
  if (!language_is_usascii()) {
    for (const std::string& dir : dirs) {
      if (format_fits(path, sizeof path, "%s\\%s\\%s\\netscape\\netscape.exe", dir.c_str(),
                      machine_name(), s_help.lang_dir) &&
          passes_access(path)) {
        return take_browser_path(path);
      }
    }
  }
  for (const std::string& dir : dirs) {
    if (format_fits(path, sizeof path, "%s\\%s\\netscape\\netscape.exe", dir.c_str(),
                    machine_name()) &&
        passes_access(path)) {
      return take_browser_path(path);
    }
  }
  html_help_set_error(HTML_HELP_NOT_FOUND);
  return nullptr;
}

// "<Install Directory>\Program\netscape.exe" from the user's registry, or
// false.
bool registry_browser_path(char* out, size_t size) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, BROWSER_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  char value[REGISTRY_VALUE_SIZE + 1] = "";
  DWORD value_size = REGISTRY_VALUE_SIZE;
  DWORD type = REG_NONE;
  const LONG status = RegQueryValueExA(key, BROWSER_VALUE, nullptr, &type,
                                       reinterpret_cast<BYTE*>(value), &value_size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  value[value_size < REGISTRY_VALUE_SIZE ? value_size : REGISTRY_VALUE_SIZE] = 0;
  if (value[0] == 0) return false;
  return format_fits(out, size, "%s\\Program\\netscape.exe", value);
}

// On Windows 95 a browser path that fails the access test is tried in the
// machine directory of that system: the first "\i486_nt\" (or "/i486_nt/")
// becomes "\i486_win95\" between the same separators. A path without such a
// directory, or one whose rewrite would not fit, is left as it is.
void rewrite_for_windows95(char* path, size_t size) {
  if (!zel_is_windows95() || passes_access(path)) return;
  const char* found = nullptr;
  for (const char* pattern : {"\\i486_nt\\", "/i486_nt/"}) {
    const char* at = strstr(path, pattern);
    if (at != nullptr && (found == nullptr || at < found)) found = at;
  }
  if (found == nullptr) return;
  const char separator = found[0];
  const std::string head(path, static_cast<size_t>(found - path));
  const std::string tail = found + strlen("\\i486_nt\\");
  char rewritten[HTML_HELP_PATH_SIZE];
  if (format_fits(rewritten, sizeof rewritten, "%s%ci486_win95%c%s", head.c_str(), separator,
                  separator, tail.c_str())) {
    snprintf(path, size, "%s", rewritten);
  }
}

// Starts the browser minimised with its path alone as the command line.
bool launch_browser(const char* path) {
  std::string command_line;
  win_append_quoted_argument(&command_line, path);
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back(0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWMINNOACTIVE;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(path, line.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &startup,
                      &info)) {
    return false;
  }
  if (info.hThread != nullptr) CloseHandle(info.hThread);
  s_help.process = info.hProcess;
  return true;
}

// Forgets a started browser that has ended and a remembered window that
// is no longer shown.
void forget_gone_browser() {
  if (s_help.process != nullptr && WaitForSingleObject(s_help.process, 0) != WAIT_TIMEOUT) {
    CloseHandle(s_help.process);
    s_help.process = nullptr;
  }
  if (s_help.window != nullptr && ShowWindow(s_help.window, SW_SHOWNA) == 0) {
    s_help.window = nullptr;
  }
}

// Finds a running browser by its window, or starts one and waits for it.
// Either way the conversations of an earlier browser, which has gone, are
// closed, so that they are not taken for the new one's.
void find_or_start_browser() {
  s_help.window = FindWindowA(BROWSER_CLASS, nullptr);
  if (s_help.window != nullptr) {
    html_help_dde_conversation(0);
    return;
  }
  char path[HTML_HELP_PATH_SIZE] = "";
  const char* found = html_help_find_browser();
  bool have_path = false;
  if (found != nullptr) {
    have_path = format_fits(path, sizeof path, "%s", found);
  } else {
    have_path = registry_browser_path(path, sizeof path);
  }
  if (!have_path) {
    html_help_set_error(HTML_HELP_NOT_FOUND);
    return;
  }
  rewrite_for_windows95(path, sizeof path);
  if (!launch_browser(path)) {
    html_help_set_error(HTML_HELP_LAUNCH_FAILED);
    return;
  }
  html_help_dde_conversation(0);
  Sleep(s_help.waits.after_start_ms);
}

// A started browser must become idle for input; a browser found by its
// window is taken as ready.
void wait_until_ready() {
  if (s_help.process == nullptr) {
    s_help.dde_ready = s_help.window != nullptr;
    return;
  }
  // A browser that never becomes ready (or ends first) is a failed launch;
  // its conversations are not tried.
  if (WaitForInputIdle(s_help.process, s_help.waits.input_idle_ms) != 0) {
    html_help_set_error(HTML_HELP_LAUNCH_FAILED);
    s_help.dde_ready = false;
    return;
  }
  s_help.dde_ready = true;
}

// The client callback: the browser's transactions are all answered with
// no data.
HDDEDATA dde_callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

bool dde_initialised() {
  if (s_help.instance != 0) return true;
  DWORD instance = 0;
  if (DdeInitializeA(&instance, dde_callback, APPCLASS_STANDARD | APPCMD_CLIENTONLY, 0) !=
      DMLERR_NO_ERROR) {
    return false;
  }
  s_help.instance = instance;
  return true;
}

const char* topic_name(int index) {
  if (index == HTML_HELP_OPEN_URL) return "WWW_OpenURL";
  if (index == HTML_HELP_ACTIVATE) return "WWW_Activate";
  return "Unknown";
}

void close_conversations() {
  if (s_help.table == nullptr) return;
  for (int i = 0; i < s_help.table_size; i++) {
    Conversation& entry = s_help.table[i];
    if (entry.topic != nullptr) DdeFreeStringHandle(s_help.instance, entry.topic);
    if (entry.conversation != nullptr) DdeDisconnect(entry.conversation);
  }
  delete[] s_help.table;
  s_help.table = nullptr;
  s_help.table_size = 0;
}

// One request transaction with a text item; the answer's data (NULL when
// there is none or the item or conversation could not be had).
HDDEDATA request(int index, const char* item) {
  HCONV conversation = html_help_dde_conversation(index);
  if (conversation == nullptr) return nullptr;
  HSZ item_handle = DdeCreateStringHandleA(s_help.instance, item, CP_WINANSI);
  if (item_handle == nullptr) return nullptr;
  HDDEDATA data = DdeClientTransaction(nullptr, 0, conversation, item_handle, CF_TEXT,
                                       XTYP_REQUEST, s_help.waits.transaction_ms, nullptr);
  DdeFreeStringHandle(s_help.instance, item_handle);
  return data;
}

// The documentation list for a page search, fetched when not yet known.
std::vector<std::string> documentation_dirs() {
  const char* docs = html_help_read_config(nullptr);
  return docs != nullptr ? split_list(docs) : std::vector<std::string>();
}

}  // namespace

// --- Settings and state ---

void html_help_set_waits(const HtmlHelpWaits* waits) {
  s_help.waits = waits != nullptr ? *waits : DEFAULT_WAITS;
}

HtmlHelpWaits html_help_get_waits() { return s_help.waits; }

void html_help_reset_state() {
  close_conversations();
  if (s_help.service != nullptr) DdeFreeStringHandle(s_help.instance, s_help.service);
  if (s_help.instance != 0) DdeUninitialize(s_help.instance);
  if (s_help.process != nullptr) CloseHandle(s_help.process);
  s_help = HelpState();
  s_existing.clear();
}

// --- Errors ---

void html_help_set_error(int code) { s_help.error = code; }

int html_help_get_error() { return s_help.error; }

int html_help_display_ok() { return 0; }

int html_help_reset_error() {
  s_help.error = HTML_HELP_NO_ERROR;
  return html_help_display_ok();
}

const char* html_help_error_text(int code) {
  static const char* const TEXTS[] = {
      nullptr,
      "netscape not 3.0",
      "netscape not executable",
      "netscape not found",
      "application load point not set",
      "kvx_help.txt could not be read",
      "kvx_docs environment variable not set",
      "could not read help project file",
      "help project file not formatted correctly",
      "netscape launch failed",
      "display not set for help",
      "unable to locate netscape window",
  };
  if (code >= HTML_HELP_NOT_30 && code <= HTML_HELP_NO_WINDOW) return TEXTS[code];
  return "no help file found";
}

// --- Where the documentation lies ---

const char* html_help_language_dir() {
  fix_language_dir();
  return s_help.lang_dir;
}

const char* html_help_existing_dirs(char* list) {
  s_existing.clear();
  if (list == nullptr) return s_existing.c_str();
  for (const std::string& dir : split_list(list)) {
    if (!passes_access(dir.c_str())) continue;
    // A repeat is an entry equal to one already kept, not one that merely
    // holds its text ("C:\d1x" and "C:\d1" are two directories).
    bool listed = false;
    for (const std::string& known : split_list(s_existing)) listed = listed || known == dir;
    if (listed) continue;
    if (!s_existing.empty()) s_existing += '~';
    s_existing += dir;
  }
  return s_existing.c_str();
}

const char* html_help_read_config(const char* directory) {
  fix_language_dir();
  if (s_help.docs_known) return s_help.docs.c_str();
  const char* docs_env = env_value("KVX_DOCS");
  // An empty directory counts as none given.
  const char* base = directory != nullptr && directory[0] != 0 ? directory : nullptr;
  if (base == nullptr) {
    base = env_value("ZEL_DIRECTORY");
    if (base == nullptr && docs_env != nullptr) {
      s_help.docs = docs_env;
      s_help.docs_known = true;
      s_help.docs_from_file = false;
      return s_help.docs.c_str();
    }
    if (base == nullptr) {
      html_help_set_error(HTML_HELP_NO_LOAD_POINT);
      return nullptr;
    }
  }
  char name[HTML_HELP_PATH_SIZE];
  OpenFile file;
  if (!format_fits(name, sizeof name, "%s\\text\\kvx_help.txt", base) ||
      !file.open_for_reading(name)) {
    html_help_set_error(HTML_HELP_CONFIG_UNREADABLE);
    return nullptr;
  }
  if (!read_config_lines(&file)) {
    html_help_set_error(HTML_HELP_NO_DOCS);
    return nullptr;
  }
  std::string candidates = s_help.docs_value;
  if (docs_env != nullptr) candidates = std::string(docs_env) + "~" + s_help.docs_value;
  std::vector<char> list(candidates.begin(), candidates.end());
  list.push_back(0);
  s_help.docs = html_help_existing_dirs(list.data());
  s_help.docs_known = true;
  s_help.docs_from_file = true;
  return s_help.docs.c_str();
}

const char* html_help_find_browser() {
  if (s_help.browser_found) return s_help.browser;
  const char* help_env = env_value("KVX_HELP");
  if (help_env != nullptr) return take_browser_path(help_env);
  if (s_help.help_line_seen) return take_browser_path(s_help.help_value.c_str());
  if (s_help.docs_known && s_help.docs_from_file) return search_docs_for_browser();
  // No way to find it: the empty path, whose start then fails.
  s_help.browser[0] = 0;
  return s_help.browser;
}

int html_help_available(const char* directory, const char* application) {
  if (application != nullptr && strcmp(application, "pdm") == 0) return 0;
  if (html_help_read_config(directory) == nullptr) return 0;
  return html_help_find_browser() != nullptr ? 1 : 0;
}

// --- Topics and pages ---

int html_help_lookup_topic(const char* topic, char* page, const char* map_file, int report) {
  OpenFile file;
  if (!file.open_for_reading(map_file)) {
    if (report == 1) html_help_set_error(HTML_HELP_MAP_UNREADABLE);
    return 0;
  }
  char line[HTML_HELP_LINE_SIZE];
  bool started = false;
  while (!started && file.next_line(line, nullptr)) {
    started = strncmp(line, MAP_START, strlen(MAP_START)) == 0;
  }
  if (!started) {
    if (report == 1) html_help_set_error(HTML_HELP_MAP_MALFORMED);
    return 0;
  }
  if (topic == nullptr) return 0;
  const size_t topic_length = strlen(topic);
  // A cut line still gives its page when both quotes lie in its text.
  while (file.next_line(line, nullptr)) {
    const char* word = line + strspn(line, " \t");
    const size_t word_length = strcspn(word, " \t");
    if (word_length != topic_length || strncmp(word, topic, topic_length) != 0) continue;
    // A matching line without a page between two double quotes (or with an
    // empty one) gives no page: the search goes on with the later lines.
    const char* open = strchr(line, '"');
    const char* close = open != nullptr ? strchr(open + 1, '"') : nullptr;
    if (close == nullptr || close == open + 1) continue;
    if (page != nullptr) {
      snprintf(page, HTML_HELP_PATH_SIZE, "%.*s", static_cast<int>(close - open - 1), open + 1);
    }
    return 1;
  }
  return 0;
}

int html_help_find_page(const char* topic, char* map_file, char* page) {
  if (map_file != nullptr) map_file[0] = 0;
  if (page != nullptr) page[0] = 0;
  const std::vector<std::string> dirs = documentation_dirs();
  if (dirs.empty()) return 0;
  const char* lang = html_help_language_dir();
  char map[HTML_HELP_PATH_SIZE] = "";
  for (size_t i = 0; i < dirs.size(); i++) {
    const char* dir = dirs[i].c_str();
    const int report = i + 1 == dirs.size() ? 1 : 0;
    char found[HTML_HELP_PATH_SIZE] = "";
    char full[HTML_HELP_PATH_SIZE] = "";
    if (!format_fits(map, sizeof map, "%s\\%s\\%s\\%s", dir, "html", lang, "smhelp.h")) continue;
    if (!html_help_lookup_topic(topic, found, map, report) ||
        !format_fits(full, sizeof full, "%s\\%s\\%s\\%s", dir, "html", lang, found)) {
      continue;
    }
    if (map_file != nullptr) snprintf(map_file, HTML_HELP_PATH_SIZE, "%s", map);
    if (page != nullptr) snprintf(page, HTML_HELP_PATH_SIZE, "%s", full);
    full[strcspn(full, "#")] = 0;
    if (passes_access(full)) return 1;
  }
  if (map_file != nullptr) snprintf(map_file, HTML_HELP_PATH_SIZE, "%s", map);
  if (page != nullptr) {
    format_fits(page, HTML_HELP_PATH_SIZE, "%s\\%s\\%s", dirs.back().c_str(), "html", lang);
  }
  return 0;
}

int html_help_show_topic(const char* topic) {
  // Without a documentation directory there is no page to show, not even
  // "no_help.htm": no browser is started, and the error of the failed
  // configuration read stays (a list without directories sets error 6).
  if (documentation_dirs().empty()) {
    if (html_help_read_config(nullptr) != nullptr) html_help_set_error(HTML_HELP_NO_DOCS);
    return 0;
  }
  char map[HTML_HELP_PATH_SIZE];
  char page[HTML_HELP_PATH_SIZE];
  const int found = html_help_find_page(topic, map, page);
  if (!found && page[0] == 0) return 0;
  if (!html_help_start_browser()) return 0;
  char url[HTML_HELP_PATH_SIZE];
  const bool made = found ? format_fits(url, sizeof url, "file:///%s", page)
                          : format_fits(url, sizeof url, "file:///%s/%s", page, "no_help.htm");
  if (!made) return 0;
  // "file:///c:\..." becomes "file:///c|\...".
  if (strlen(url) > 9 && url[9] == ':') url[9] = '|';
  if (html_help_open_page(url)) html_help_dde_activate();
  return 0;
}

// --- The browser over DDE ---

int html_help_start_browser() {
  forget_gone_browser();
  if (s_help.process == nullptr && s_help.window == nullptr) {
    s_help.dde_ready = false;
    find_or_start_browser();
  }
  if (s_help.process != nullptr || s_help.window != nullptr) wait_until_ready();
  if (!s_help.dde_ready) return 0;
  if (!dde_initialised()) {
    html_help_set_error(HTML_HELP_LAUNCH_FAILED);
    return 0;
  }
  for (int attempt = 0; attempt < s_help.waits.connect_attempts; attempt++) {
    if (attempt > 0) Sleep(s_help.waits.attempt_pause_ms);
    HCONV activate = html_help_dde_conversation(HTML_HELP_ACTIVATE);
    HCONV open = html_help_dde_conversation(HTML_HELP_OPEN_URL);
    if (activate != nullptr && open != nullptr) return 1;
  }
  html_help_set_error(HTML_HELP_LAUNCH_FAILED);
  return 0;
}

HCONV html_help_dde_conversation(int index) {
  s_help.context = CONVCONTEXT{};
  s_help.context.cb = sizeof(CONVCONTEXT);
  if (s_help.service == nullptr && s_help.instance != 0) {
    s_help.service = DdeCreateStringHandleA(s_help.instance, SERVICE_NAME, CP_WINANSI);
  }
  if (index == 0) {
    close_conversations();
    return nullptr;
  }
  if (index < 0 || index >= HTML_HELP_CONVERSATIONS || s_help.instance == 0) return nullptr;
  if (s_help.table == nullptr) {
    s_help.table = new Conversation[HTML_HELP_CONVERSATIONS]();
    s_help.table_size = HTML_HELP_CONVERSATIONS;
  }
  Conversation& entry = s_help.table[index];
  if (entry.topic == nullptr) {
    entry.topic = DdeCreateStringHandleA(s_help.instance, topic_name(index), CP_WINANSI);
  }
  if (entry.conversation == nullptr && entry.topic != nullptr && s_help.service != nullptr) {
    entry.conversation = DdeConnect(s_help.instance, s_help.service, entry.topic, &s_help.context);
  }
  return entry.conversation;
}

int html_help_open_page(const char* url) {
  if (url == nullptr) return 0;
  char item[HTML_HELP_ITEM_SIZE];
  if (!format_fits(item, sizeof item, "\"%s\",,0x%X,1,,,\"\"", url, s_help.last_window)) return 0;
  HDDEDATA data = request(HTML_HELP_OPEN_URL, item);
  if (data == nullptr) return 0;
  BYTE word[4] = {};
  // The browser's answer: its window's identifier, least significant byte
  // first.
  if (DdeGetData(data, word, sizeof word, 0) == sizeof word) {
    s_help.last_window = static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8 |
                         static_cast<uint32_t>(word[2]) << 16 | static_cast<uint32_t>(word[3]) << 24;
  }
  DdeFreeDataHandle(data);
  return 1;
}

int html_help_dde_activate() {
  HWND hidden = FindWindowA(nullptr, HIDDEN_FRAME_TITLE);
  if (hidden == nullptr) return 0;
  char item[64];
  snprintf(item, sizeof item, "0x%X, 0x0", s_help.last_window);
  HDDEDATA data = request(HTML_HELP_ACTIVATE, item);
  if (data == nullptr) return 0;
  DdeFreeDataHandle(data);
  ShowWindow(hidden, SW_SHOWMINNOACTIVE);
  ShowWindow(hidden, SW_HIDE);
  return 1;
}

// --- Document printing ---

int html_help_start_doc_print() {
  for (const std::string& dir : documentation_dirs()) {
    char program[HTML_HELP_PATH_SIZE];
    if (!format_fits(program, sizeof program, "%s\\%s\\obj\\zeldocprint.exe", dir.c_str(),
                     machine_name()) ||
        !passes_access(program)) {
      continue;
    }
    const std::string assignment = std::string("PRINTMGR_DIRECTORY=") + dir;
    if (win_putenv(assignment.c_str()) != 0) return 0;
    std::string command;
    win_append_quoted_argument(&command, program);
    // A program that was found but could not be started is no print.
    return zel_spawn_detached(command.c_str(), 0, 0) != 0 ? 1 : 0;
  }
  return 0;
}

int html_help_print_docs() { return html_help_start_doc_print(); }

// --- Topic keys ---

int html_help_topic_key(const ZelWchar* topic, ZelWchar* out) {
  if (out != nullptr) out[0] = 0;
  if (topic == nullptr || zel_wstrlen(topic) > HTML_HELP_TOPIC_MAX) return 0;
  // A topic without '&' has no key: the output stays empty.
  const ZelWchar* amp = topic;
  while (*amp != 0 && *amp != u'&') amp++;
  if (*amp == 0 || out == nullptr) return 1;
  int n = 0;
  for (const ZelWchar* c = amp + 1; *c != 0 && n < HTML_HELP_TOPIC_MAX; c++) {
    out[n++] = zel_wtolower(*c);
  }
  out[n] = 0;
  return 1;
}
