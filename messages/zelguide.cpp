// On-line help in the user-guide program: the help application name, the
// settings that decide whether the user guide serves help, the partner
// process that reads one NUL-terminated text per request from the
// child-process channel, and the plain command that shows a menu reference
// or a text file.
#include "messages/zelguide.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "files/childchan.h"
#include "files/coreinit.h"
#include "files/exec.h"
#include "files/fnames.h"
#include "files/widefile.h"
#include "foundation/diag.h"
#include "foundation/print.h"
#include "foundation/trailvers.h"
#include "foundation/wstring.h"
#include "messages/htmlhelp.h"
#include "platform/base.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

constexpr int DAEMON_UNSET = -1;
constexpr uint32_t DEFAULT_GRACE_MS = 2000;
// After a kill the partner ends at once; this only bounds a wait that
// should never be long.
constexpr DWORD KILL_WAIT_MS = 5000;
// The run mode in which no partner is started ahead of use.
constexpr int32_t RUN_MODE_NO_DAEMON = 1;
// wstostr writes at most 4 bytes per wide unit.
constexpr int NARROW_BYTES = 4 * ZELGUIDE_PATH_SIZE + 1;
constexpr int LINE_CHARS = ZELGUIDE_LINE_SIZE;
// Access test mode for reading.
constexpr int ACCESS_READ = 4;

inline constexpr char MODE_NONE[] = "";
inline constexpr char MODE_REF[] = "ref";
inline constexpr char MODE_TEXT[] = "tmptext";

// The texts of a menu request.
struct MenuTexts {
  ZelWchar menu[ZELGUIDE_PATH_SIZE];
  ZelWchar pick[ZELGUIDE_PATH_SIZE];
  ZelWchar alt_menu[ZELGUIDE_PATH_SIZE];
  ZelWchar alt_pick[ZELGUIDE_PATH_SIZE];
};

struct GuideState {
  std::string app_name;
  bool app_name_set = false;
  int daemon = DAEMON_UNSET;
  int wanted = 1;
  int check_pending = 1;
  int available = 0;
  char executable[ZELGUIDE_PATH_SIZE] = "";
  ZelProcessHandle* partner = nullptr;
  MenuTexts texts = {};
  const char* start_mode = MODE_NONE;
  char text_file[NARROW_BYTES] = "";
  char message[ZELGUIDE_MESSAGE_SIZE] = "";
};

GuideState s_state;
uint32_t s_grace_ms = DEFAULT_GRACE_MS;

bool tracing_on() { return zel_get_debug_level() != 0; }

// ---- The partner ----

// Ends the partner: closing the channel tells it to end; one that is still
// there after the grace time is killed. Waiting on the process reaps it, so
// nothing is left behind, not even a finished process nobody waited for.
void end_partner() {
  ZelProcessHandle* partner = s_state.partner;
  s_state.partner = nullptr;
  if (partner == nullptr) return;
  HANDLE kept = nullptr;
  if (partner->magic == ZEL_PROCESS_MAGIC && partner->process != nullptr &&
      partner->process->partner != nullptr) {
    DuplicateHandle(GetCurrentProcess(), partner->process->partner, GetCurrentProcess(), &kept, 0,
                    0, DUPLICATE_SAME_ACCESS);
  }
  zel_process_close(partner);
  if (kept == nullptr) return;
  if (WaitForSingleObject(kept, s_grace_ms) != WAIT_OBJECT_0) {
    TerminateProcess(kept, 1);
    WaitForSingleObject(kept, KILL_WAIT_MS);
  }
  CloseHandle(kept);
}

// Starts the partner with "-start_mode" "help". The channel joins the words
// into a command line that is split again by the Windows rules, so the
// path is quoted to stay one word.
bool start_partner() {
  if (s_state.executable[0] == '\0') return false;
  std::string program;
  win_append_quoted_argument(&program, s_state.executable);
  const char* const words[] = {program.c_str(), "-start_mode", "help"};
  return zel_process_spawn(&s_state.partner, 3, words) == ZEL_PROCESS_OK;
}

// A partner that is connected and has sent nothing is used as it is; any
// other (none yet, ended, or one that sent something back) is ended and a
// new one started.
bool partner_ready() {
  if (s_state.partner != nullptr && zel_process_poll(s_state.partner) == ZEL_PROCESS_NO_PACKET) {
    return true;
  }
  end_partner();
  return start_partner();
}

// ---- Availability ----

void check_user_guide() {
  s_state.available = 0;
  s_state.executable[0] = '\0';
  if (s_state.wanted == 0) return;
  const char* path = win_getenv("ZELUSERGUIDE");
  const char* docs = win_getenv("ZEL_DOCS");
  if (path == nullptr || path[0] == '\0' || docs == nullptr || docs[0] == '\0') return;
  // A path that does not fit is not cut into the name of another file.
  if (strlen(path) >= sizeof s_state.executable) return;
  ZelWchar wide[ZELGUIDE_PATH_SIZE];
  strtows(wide, path);
  if (zel_access_ws(wide, ACCESS_READ) != 0) return;
  snprintf(s_state.executable, sizeof s_state.executable, "%s", path);
  s_state.available = 1;
}

bool browser_help_usable() {
  // The name lives in a conversion buffer that other callers share.
  const char* name = zel_get_application_name();
  const std::string application = name != nullptr ? name : "";
  return html_help_available(nullptr, name != nullptr ? application.c_str() : nullptr) != 0;
}

// ---- Menu requests ----

int32_t find_any(const ZelWchar* text, int32_t from, int32_t end, const char16_t* chars) {
  for (int32_t i = from; i < end; i++) {
    if (zel_wstrchr(chars, text[i]) != nullptr) return i;
  }
  return end;
}

void copy_span(ZelWchar* out, const ZelWchar* text, int32_t from, int32_t end) {
  int32_t n = 0;
  for (int32_t i = from; i < end && n < ZELGUIDE_PATH_SIZE - 1; i++) out[n++] = text[i];
  out[n] = 0;
}

// "<alt menu>@<alt pick>&<menu>@<pick>": the alternative parts come before
// the first '&' and may be missing; the menu and the pick must be there.
bool parse_menu_request(const ZelWchar* request, MenuTexts* out) {
  *out = {};
  const int32_t length = zel_wstrlen(request);
  const int32_t amp = find_any(request, 0, length, u"&");
  if (amp == length) return false;
  const int32_t at = find_any(request, 0, amp, u"@");
  copy_span(out->alt_menu, request, 0, at);
  if (at < amp) copy_span(out->alt_pick, request, at + 1, find_any(request, at + 1, amp, u"@&"));
  const int32_t menu_end = find_any(request, amp + 1, length, u"@");
  if (menu_end == length) return false;
  copy_span(out->menu, request, amp + 1, menu_end);
  copy_span(out->pick, request, menu_end + 1, find_any(request, menu_end + 1, length, u"@"));
  return out->menu[0] != 0 && out->pick[0] != 0;
}

// "!<app>!<menu>@<pick>!<alt menu>@<alt pick>!" into the message buffer;
// false when the narrow texts do not fit.
bool compose_menu_message(const MenuTexts& texts) {
  char menu[NARROW_BYTES];
  char pick[NARROW_BYTES];
  char alt_menu[NARROW_BYTES];
  char alt_pick[NARROW_BYTES];
  wstostr(menu, texts.menu);
  wstostr(pick, texts.pick);
  wstostr(alt_menu, texts.alt_menu);
  wstostr(alt_pick, texts.alt_pick);
  const int length = snprintf(s_state.message, sizeof s_state.message, "!%s!%s@%s!%s@%s!",
                              zelguide_get_app_name(), menu, pick, alt_menu, alt_pick);
  if (length < 0 || length >= static_cast<int>(sizeof s_state.message)) {
    s_state.message[0] = '\0';
    return false;
  }
  return true;
}

// ---- Text requests ----

// Writes the lines into a fresh temporary file and keeps its name. The file
// is written under exactly the name it was created with: opening a
// lower-cased form could name another file and leave the created one empty.
bool write_text_file(const ZelWchar (*lines)[ZELGUIDE_LINE_SIZE], int count) {
  s_state.text_file[0] = '\0';
  if (count < 0 || (lines == nullptr && count > 0)) return false;
  ZelWchar wide_name[ZELGUIDE_PATH_SIZE];
  if (!zel_temp_name_ws(wide_name, nullptr, nullptr)) return false;
  char name[NARROW_BYTES];
  wstostr(name, wide_name);
  FILE* file = win_fopen(name, "w");
  bool written = file != nullptr;
  for (int i = 0; written && i < count; i++) {
    // A line fills its field or ends before it.
    ZelWchar line[LINE_CHARS + 1];
    int n = 0;
    while (n < LINE_CHARS && lines[i][n] != 0) {
      line[n] = lines[i][n];
      n++;
    }
    line[n] = 0;
    written = zel_fprintf(file, "%ws\n", line) > 0;
  }
  if (file != nullptr && fclose(file) != 0) written = false;
  if (!written) {
    DeleteFileA(name);  // no half-written file is left or handed on
    return false;
  }
  snprintf(s_state.text_file, sizeof s_state.text_file, "%s", name);
  s_state.start_mode = MODE_TEXT;
  return true;
}

// The start of the program for the current start mode, every part one
// argument; false when something the mode needs is missing.
bool build_command(std::string* command) {
  if (s_state.executable[0] == '\0' || s_state.start_mode[0] == '\0') return false;
  win_append_quoted_argument(command, s_state.executable);
  win_append_quoted_argument(command, "-app");
  win_append_quoted_argument(command, zelguide_get_app_name());
  win_append_quoted_argument(command, "-start_mode");
  win_append_quoted_argument(command, s_state.start_mode);
  if (strcmp(s_state.start_mode, MODE_TEXT) == 0) {
    if (s_state.text_file[0] == '\0') return false;
    win_append_quoted_argument(command, "-text");
    win_append_quoted_argument(command, s_state.text_file);
    return true;
  }
  const MenuTexts& texts = s_state.texts;
  if (texts.menu[0] == 0 || texts.pick[0] == 0) return false;
  char narrow[NARROW_BYTES];
  const std::pair<const char*, const ZelWchar*> parts[] = {
      {"-menu", texts.menu},
      {"-pick", texts.pick},
      {"-alt_menu", texts.alt_menu},
      {"-alt_pick", texts.alt_pick},
  };
  const bool alternatives = texts.alt_menu[0] != 0 && texts.alt_pick[0] != 0;
  for (size_t i = 0; i < (alternatives ? 4u : 2u); i++) {
    win_append_quoted_argument(command, parts[i].first);
    win_append_quoted_argument(command, wstostr(narrow, parts[i].second));
  }
  return true;
}

}  // namespace

int zelguide_set_app_name(const char* name) {
  if (name == nullptr || s_state.app_name_set) return 0;
  s_state.app_name = name;
  s_state.app_name_set = true;
  return 1;
}

const char* zelguide_get_app_name() {
  return s_state.app_name_set ? s_state.app_name.c_str() : zel_get_application_name();
}

int zelguide_daemon(int flag) {
  const int previous = s_state.daemon;
  if (previous == DAEMON_UNSET) {
    s_state.daemon = flag != 0 ? 1 : 0;
  } else if (tracing_on()) {
    zel_printf("zelguide_daemon change ignored after initialization\n");
  }
  return previous;
}

int zelguide_daemon_get() {
  if (s_state.daemon == DAEMON_UNSET) s_state.daemon = 0;
  return s_state.daemon;
}

int zelguide_daemon_clear() {
  s_state.daemon = 0;
  return 0;
}

void zelguide_set_wanted(int flag) {
  s_state.wanted = flag;
  s_state.check_pending = 1;
}

int zelguide_available() {
  if (browser_help_usable()) return 0;
  if (s_state.check_pending != 0) {
    s_state.check_pending = 0;
    check_user_guide();
  }
  s_state.start_mode = MODE_NONE;
  return s_state.available;
}

int zelguide_start_daemon() {
  if (zelguide_daemon_get() != 0 && zelguide_available() == 1) {
    if (zel_get_run_mode() == RUN_MODE_NO_DAEMON) {
      s_state.daemon = 0;
    } else if (!partner_ready()) {
      s_state.daemon = 0;
      if (tracing_on()) zel_printf("Error Initializing Zel/Userguide as daemon\n");
    }
  }
  return s_state.daemon;
}

int zelguide_send_msg(const char* message) {
  if (message == nullptr) return 0;
  const size_t length = strlen(message);
  if (length >= static_cast<size_t>(INT32_MAX)) return 0;
  if (!partner_ready()) return 0;
  if (zel_get_debug_level() == ZELGUIDE_TRACE_LEVEL) {
    zel_fprintf(stderr, "Zelguide Msg : %s\n", message);
  }
  const int32_t size = static_cast<int32_t>(length) + 1;  // with its NUL
  return zel_process_put(s_state.partner, message, size, nullptr) == ZEL_PROCESS_OK ? 1 : 0;
}

int zelguide_show_menu_pick(const ZelWchar* request) {
  if (zelguide_available() != 1 || request == nullptr) return 0;
  const size_t needed =
      static_cast<size_t>(zel_wstrlen(request)) + strlen(zelguide_get_app_name()) + 4;
  if (needed >= static_cast<size_t>(ZELGUIDE_MESSAGE_SIZE)) return 0;
  MenuTexts texts;
  if (!parse_menu_request(request, &texts)) return 0;
  s_state.texts = texts;
  s_state.start_mode = MODE_REF;
  if (!compose_menu_message(texts)) return 0;
  return zelguide_send_msg(s_state.message);
}

int zelguide_show_text(const ZelWchar (*lines)[ZELGUIDE_LINE_SIZE], int count) {
  if (zelguide_available() != 1) return 0;
  write_text_file(lines, count);
  std::string command;
  if (!build_command(&command)) return 0;
  return Dcl_com(command.c_str()) == 0 ? 1 : 0;
}

void zelguide_set_partner_grace(uint32_t milliseconds) { s_grace_ms = milliseconds; }

void zelguide_reset_state() {
  end_partner();
  s_state = GuideState();
  s_grace_ms = DEFAULT_GRACE_MS;
}
