// Windows 95 integration: autoexec.bat's path line, the environment batch
// file and its runner, the product's ctl3d32.dll, ini values, and the
// platform questions of the dialogs.
#include "setup/zswin95.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "platform/base.h"
#include "platform/cmdquote.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "setup/zsboxhook.h"
#include "setup/zsfile.h"
#include "setup/zsmain.h"
#include "setup/zsstate.h"

// Changes Windows 95 start-up settings and runs commands through a generated batch file. For the
// search path, autoexec.bat is looked up beside the directory named by winbootdir, backed up, read
// into a line list, edited in memory and written back if the list changed. To run a command, the
// environment listed in environ becomes set lines ahead of the command, and the resulting command
// line runs hidden. The ctl3d32.dll functions work from four paths built out of winbootdir and the
// first setup action, so an action must be queued before they do anything.
extern char** environ;

namespace {

// Lengths are counted without the terminator. A variable with a longer name or value is left out
// of the batch file, while a longer command, COMSPEC or finished command line fails the call.
constexpr int kNameMax = 127;
constexpr int kValueMax = 3967;
constexpr int kCommandMax = 4095;
constexpr int kComspecMax = 255;
constexpr size_t kCmdlineMax = 1023;

std::string upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative arguments other than EOF, so bytes above 0x7F need the
  // unsigned cast.
  for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) a++;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) b--;
  return std::string(text.substr(a, b - a));
}

// One entry of a path list as it names a directory: no blanks around it,
// no quotes, one '%' for each "%%" of a batch line, no closing '\'.
std::string entry_key(std::string_view entry, bool batch_text) {
  std::string e = trim(entry);
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  if (e.size() >= 2 && e.front() == '"' && e.back() == '"') e = e.substr(1, e.size() - 2);
  if (batch_text) {
    std::string plain;
    for (size_t i = 0; i < e.size(); i++) {
      plain += e[i];
      // Skips the second of a pair, so A%%B becomes A%B while a single '%' stays.
      if (e[i] == '%' && i + 1 < e.size() && e[i + 1] == '%') i++;
    }
    e = plain;
  }
  while (!e.empty() && e.back() == '\\') e.pop_back();
  // Upper case makes the comparison ignore case: "c:\dos\" in quotes and C:\DOS both give C:\DOS.
  return upper(e);
}

// "SET PATH=..." or "SET PATH ...", any case; not SET PATHEXT and the like.
bool is_path_line(const std::string& line) {
  if (upper(line).rfind("SET PATH", 0) != 0) return false;
  // The length is tested first because a bare SET PATH has no ninth character. SET PATHEXT has 'E'
  // there and is refused.
  return line.size() == 8 || line[8] == '=' || line[8] == ' ' || line[8] == '\t';
}

// Expects a line that is_path_line accepted, since without '=' the list is taken from character 8
// on. Whole entries are compared, so C:\APP is not found in a list that holds C:\APP2.
bool path_holds(const std::string& line, const std::string& dir) {
  const size_t equals = line.find('=');
  const std::string list = equals != std::string::npos ? line.substr(equals + 1) : line.substr(8);
  // The directory is plain text, so its '%' signs count as they stand. The list's entries come
  // from a batch line and are undoubled before the comparison.
  const std::string wanted = entry_key(dir, false);
  size_t at = 0;
  while (at <= list.size()) {
    size_t end = list.find(';', at);
    if (end == std::string::npos) end = list.size();
    if (entry_key(std::string_view(list).substr(at, end - at), true) == wanted) return true;
    // When no ';' is left, end is the list's length, and this step moves past it and ends the
    // loop.
    at = end + 1;
  }
  return false;
}

// The directory as an entry of a batch line: bare when plain, else in
// quotes (which keep blanks and operators) with its '%' doubled.
std::string path_entry(const std::string& dir) {
  // C:\DOS goes in bare, C:\My Apps becomes "C:\My Apps", and C:\50% becomes "C:\50%%", which
  // entry_key turns back into C:\50%.
  if (dir.find_first_of(" \t&|<>^%(),=") == std::string::npos) return dir;
  std::string out = "\"";
  for (char c : dir) {
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

// The line list's entries are released with rlsmem, so a new line must come from getmem and cannot
// point into a std::string.
char* dup_line(const std::string& text) {
  char* line = static_cast<char*>(getmem(static_cast<int32_t>(text.size() + 1)));
  memcpy(line, text.c_str(), text.size() + 1);
  return line;
}

// printf ignores surplus arguments, so the format may use both texts, one or none.
void print_error(const char* format, const char* a, const char* b = "") {
  printf(format, a, b);
  fflush(stdout);
}

bool has_control(std::string_view text) {
  for (char c : text) {
    // Without the cast, bytes above 0x7F would be negative where char is signed and would count as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

// ---- ctl3d32.dll ----

struct Ctl3dPaths {
  char sysdir[ZS_PATH_SIZE];
  char installed[ZS_PATH_SIZE];
  char backup[ZS_PATH_SIZE];
  char product[ZS_PATH_SIZE];
};

// On false the paths may be unset or cut short, so callers must not use them.
bool ctl3d_paths(Ctl3dPaths* p) {
  char boot[ZS_PATH_SIZE];
  if (!zs_get_winbootdir(boot)) {
    zs_trace("INFO:  ctl3d32.dll: winbootdir is not set, nothing replaced\n");
    return false;
  }
  SetupState* state = zs_get_state();
  if (XAR_COUNT(&state->actions) == 0) return false;
  const int n1 = snprintf(p->sysdir, ZS_PATH_SIZE, "%ssystem", boot);
  const int n2 = snprintf(p->installed, ZS_PATH_SIZE, "%ssystem\\ctl3d32.dll", boot);
  const int n3 = snprintf(p->backup, ZS_PATH_SIZE, "%ssystem\\ctl3d32_dll.bak", boot);
  const int n4 = snprintf(p->product, ZS_PATH_SIZE, "%s\\%s\\system_dll\\ctl3d32.dll",
                          state->actions[0].loadpoint, zs_get_machname());
  // snprintf answers the length it wanted to write. A value of ZS_PATH_SIZE or more means a cut
  // path, which could name a different file.
  return n1 < ZS_PATH_SIZE && n2 < ZS_PATH_SIZE && n3 < ZS_PATH_SIZE && n4 < ZS_PATH_SIZE;
}

void show_ctl3d_failure(const Ctl3dPaths& p) {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, 477, p.installed, p.product);
  zs_msgbox(165, ZS_BOX_WARNING, text, nullptr, nullptr);
}

// Fits zs_copy_ctl3d to the message box's callback type. The result can be dropped because
// zs_copy_ctl3d reports a failed copy itself.
void copy_ctl3d_cb(void*, intptr_t, uifCallbackInfo*) { zs_copy_ctl3d(); }

bool arch_chosen(const SetupAction& action) {
  const int32_t count = XAR_COUNT(&action.archs);
  for (int32_t i = 0; i < count; i++) {
    if (strcmp(action.archs[i], zs_get_machname()) == 0) return true;
  }
  return false;
}

}  // namespace

// ---- autoexec.bat ----

int zs_get_winbootdir(char* out) {
  out[0] = '\0';
  const char* boot = win_getenv("winbootdir");
  if (boot == nullptr || boot[0] == '\0') return 0;
  const size_t n = strlen(boot);
  const bool closed = boot[n - 1] == '\\' || boot[n - 1] == '/';
  // Room is needed for the terminator and perhaps a separator: with 256 characters, a closed path
  // may have 255 and an open one 254.
  if (n + (closed ? 0 : 1) >= static_cast<size_t>(ZS_PATH_SIZE)) return 0;
  snprintf(out, ZS_PATH_SIZE, "%s%s", boot, closed ? "" : "\\");
  return 1;
}

int zs_find_autoexec(char* out) {
  out[0] = '\0';
  char boot[ZS_PATH_SIZE];
  if (!zs_get_winbootdir(boot)) return 0;
  std::string dir = boot;
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  const size_t slash = dir.find_last_of("\\/");
  // C:\WINDOWS gives C:\; a boot directory at a drive's top has no parent.
  if (slash == std::string::npos) return 0;
  const std::string path = dir.substr(0, slash + 1) + "autoexec.bat";
  // The path is cleared again when it does not fit or the file is missing, so a failed call leaves
  // no usable name behind.
  if (!zs_copy_text(out, ZS_PATH_SIZE, path.c_str()) || !zs_access(out, 0)) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

int zs_autoexec_setpath(char*** lines, const char* dir_in) {
  std::string dir = dir_in;
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  // A ';' would split the entry in two, a quote would break the quoting of path_entry, and a line
  // end would cut the line.
  if (dir.empty() || dir.find_first_of("\";") != std::string::npos || has_control(dir)) return -1;
  // A file of CR LF lines keeps them: the CR stays at each line's end.
  const int32_t count = XAR_COUNT(lines);
  std::string cr;
  for (int32_t i = 0; i < count; i++) {
    std::string line = (*lines)[i];
    // The CR is taken off before the comparison, or it would become part of the last entry, and
    // goes back after the new entry.
    const std::string end = !line.empty() && line.back() == '\r' ? "\r" : "";
    if (!end.empty()) {
      cr = end;
      line.pop_back();
    }
    if (!is_path_line(line)) continue;
    // The first path line settles the matter: it holds the directory already or is extended, and
    // later path lines are not looked at.
    if (path_holds(line, dir)) return 0;
    char* changed = dup_line(line + ";" + path_entry(dir) + end);
    rlsmem((*lines)[i]);
    (*lines)[i] = changed;
    return 1;
  }
  // No path line was found, so one goes at the end. %PATH% keeps the search path in force when
  // that line runs, and the new directory comes after it.
  char* added = dup_line("SET PATH=%PATH%;" + path_entry(dir) + cr);
  xar_alloc_or_append(lines, 1, sizeof(char*), 16, &added);
  return 1;
}

// The backup comes before the edit, and a failed backup stops the call while autoexec.bat is still
// untouched.
int win95_autoexec_addpath(const char* dir) {
  char file[ZS_PATH_SIZE];
  if (!zs_find_autoexec(file)) {
    print_error("ERROR:  win95_autoexec_addpath():  can't find autoexec.bat\n", "");
    return -1;
  }
  char backup[ZS_PATH_SIZE + 8];
  snprintf(backup, sizeof backup, "%s.orig", file);
  // A backup left from an earlier run may be read-only and would then block the copy. The result
  // is not checked, as there may be no such file yet.
  zs_chmod(backup, 0755);
  if (!zs_copy_file(file, backup)) {
    print_error("ERROR:  win95_autoexec_addpath():  can't cp %s %s\n", file, backup);
    return -1;
  }
  char** lines = nullptr;
  if (!zs_read_lines(file, &lines)) {
    print_error("ERROR:  win95_autoexec_addpath():  can't read %s\n", file);
    zs_free_lines(&lines);
    return -1;
  }
  const int changed = zs_autoexec_setpath(&lines, dir);
  if (changed < 0) {
    print_error("ERROR:  win95_autoexec_addpath():  can't put %s into a path line\n", dir);
  } else if (changed == 1 && !zs_write_lines(file, lines)) {
    print_error("ERROR:  win95_autoexec_addpath():  can't write %s\n", file);
    zs_free_lines(&lines);
    return -1;
  }
  // A refused directory also comes through here, so the list is freed and the -1 is handed on.
  zs_free_lines(&lines);
  return changed;
}

// ---- The environment batch file ----

int zs_envbat_setline(const char* name, const char* value, std::string* out) {
  const size_t name_length = strlen(name);
  if (name_length == 0 || name_length > static_cast<size_t>(kNameMax) ||
      strpbrk(name, "\"") != nullptr || has_control(name)) {
    return 0;
  }
  // The call without a buffer asks for the size, which counts the terminator: 10 here means a
  // value of 9 characters.
  const DWORD needed = ExpandEnvironmentStringsA(value, nullptr, 0);
  if (needed == 0 || needed - 1 > static_cast<DWORD>(kValueMax)) return 0;
  std::string expanded(needed, '\0');
  ExpandEnvironmentStringsA(value, expanded.data(), needed);
  expanded.resize(needed - 1);
  // Tested after the expansion, because a reference can bring in a quote or line end that the raw
  // value does not show.
  if (expanded.find('"') != std::string::npos || has_control(expanded)) return 0;
  std::string line = "set \"";
  for (const char* p = name; *p != '\0'; p++) {
    line += *p;
    if (*p == '%') line += '%';
  }
  line += '=';
  // The interpreter reads "%%" in a batch line as one '%', so doubling keeps 50% from being taken
  // as the start of a reference.
  for (char c : expanded) {
    line += c;
    if (c == '%') line += '%';
  }
  *out = line + "\"";
  return 1;
}

int zs_write_envbat(const char* command, const char* path) {
  // A line end inside the command would turn it into several batch lines.
  if (strlen(command) > static_cast<size_t>(kCommandMax) || has_control(command)) {
    zs_trace("ERROR:  zs_write_envbat() - the command cannot stand in a batch line\n");
    return 0;
  }
  ZsReplaceFile out;
  if (!zs_replace_begin(path, &out)) return 0;
  zs_replace_printf(&out, "@echo off\r\n");
  for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
    // Windows keeps entries such as =C:=C:\DIR, whose name itself begins with '='. Searching from
    // the second character gives the name =C: and the value C:\DIR.
    const char* equals = strchr(*entry + (**entry == '=' ? 1 : 0), '=');
    if (equals == nullptr) continue;
    const std::string name(*entry, static_cast<size_t>(equals - *entry));
    std::string line;
    if (!zs_envbat_setline(name.c_str(), equals + 1, &line)) {
      // The child still inherits it from the environment.
      char trace[ZS_PATH_SIZE];
      snprintf(trace, sizeof trace, "INFO:  zs_write_envbat() - %.127s left out\n", name.c_str());
      zs_trace(trace);
      continue;
    }
    zs_replace_write(&out, line.c_str(), static_cast<int32_t>(line.size()));
    zs_replace_write(&out, "\r\n", 2);
  }
  // The command follows the set lines, so its %NAME% references see the values set above it.
  zs_replace_write(&out, command, static_cast<int32_t>(strlen(command)));
  return zs_replace_commit(&out);
}

int zs_win95_cmdline(const char* command, std::string* out) {
  out->clear();
  const char* comspec = win_getenv("COMSPEC");
  if (comspec == nullptr || comspec[0] == '\0' || strlen(comspec) > static_cast<size_t>(kComspecMax)) {
    return 0;
  }
  char temp[ZS_PATH_SIZE];
  const DWORD n = GetTempPathA(sizeof temp, temp);
  // On success the count leaves out the terminator; when the buffer is too small it is the size
  // needed. A value of sizeof temp or more therefore means there is no usable path.
  if (n == 0 || n >= sizeof temp) return 0;
  const std::string batch = std::string(temp) + "KVXWIN95.bat";
  if (!zs_write_envbat(command, batch.c_str())) return 0;
  char interpreter[ZS_PATH_SIZE * 2];
  const DWORD m = ExpandEnvironmentStringsA(comspec, interpreter, sizeof interpreter);
  // This count includes the terminator, so a value equal to the buffer size still fits.
  if (m == 0 || m > sizeof interpreter) return 0;
  // The interpreter reads the text after /c as a command line of its own:
  // the batch file's path is one literal word there, and that text one
  // argument of the process's command line.
  std::string text;
  bat_append_word(&text, batch, false);
  std::string line;
  win_append_quoted_argument(&line, interpreter);
  // For COMMAND.COM, /e sets the size of the environment in bytes, which gives the set lines room,
  // and /c runs the text that follows and then ends.
  line += " /e:32768 /c";
  win_append_quoted_argument(&line, text.c_str());
  // The batch file has been written by now, but `out` is still empty from the clear at the start.
  if (line.size() > kCmdlineMax) return 0;
  *out = line;
  return 1;
}

int zs_run_envbat(const char* command) {
  std::string line;
  if (command == nullptr || !zs_win95_cmdline(command, &line)) return -1;
  return zs_exec_hidden(line.c_str());
}

// ---- ctl3d32.dll ----

int zs_replace_ctl3d() {
  // The answer is 1 on every path, so it does not tell whether the library was copied.
  SetupState* state = zs_get_state();
  if (XAR_COUNT(&state->actions) == 0) return 1;
  const SetupAction& first = state->actions[0];
  if (!arch_chosen(first) && first.type != 11) return 1;
  Ctl3dPaths p;
  if (!ctl3d_paths(&p)) return 1;
  // With no library in place nothing can be lost, so the copy runs without a question. Otherwise
  // it is left to the box's callback.
  if (!zs_access(p.installed, 0)) {
    zs_copy_ctl3d();
    return 1;
  }
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, 478, p.installed, p.backup);
  zs_msgbox(167, ZS_BOX_YESNO_WARNING, text, copy_ctl3d_cb, nullptr);
  return 1;
}

int zs_copy_ctl3d() {
  Ctl3dPaths p;
  if (!ctl3d_paths(&p)) return 0;
  int copied = 0;
  if (zs_access(p.installed, 0)) {
    // A finished copy leaves the library at mode 0555, so a later run has to make it writable
    // before replacing it.
    zs_chmod(p.sysdir, 0755);
    zs_chmod(p.installed, 0755);
    zs_chmod(p.backup, 0755);
    // Without a backup the present library is never given up.
    if (zs_copy_file(p.installed, p.backup)) copied = zs_copy_file(p.product, p.installed);
    zs_chmod(p.sysdir, 0555);
  } else {
    zs_chmod(p.sysdir, 0755);
    copied = zs_copy_file(p.product, p.installed);
  }
  zs_chmod(p.installed, 0555);
  if (!copied) show_ctl3d_failure(p);
  return copied;
}

// ---- ini values ----

int zs_match_inivalue(const char* line, const char* name, char* value) {
  value[0] = '\0';
  const char* equals = strchr(line, '=');
  if (equals == nullptr) return 0;
  const std::string key = trim(std::string_view(line, static_cast<size_t>(equals - line)));
  const std::string wanted = trim(name);
  if (key.empty() || strcasecmp(key.c_str(), wanted.c_str()) != 0) return 0;
  // The first '=' divides the line, so A=B=C gives B=C. The name was trimmed, but the value is
  // passed on with its blanks.
  zs_copy_text(value, ZS_PATH_SIZE, equals + 1);
  return 1;
}

int zs_read_inivalue(const char* file, const char* name, char* value) {
  value[0] = '\0';
  char** lines = nullptr;
  if (!zs_read_lines(file, &lines)) {
    zs_free_lines(&lines);
    return 0;
  }
  int found = 0;
  const int32_t count = XAR_COUNT(&lines);
  // The first matching line wins, and later lines of the same name are not read.
  for (int32_t i = 0; i < count && !found; i++) {
    std::string line = lines[i];
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    found = zs_match_inivalue(line.c_str(), name, value);
  }
  zs_free_lines(&lines);
  return found;
}

// ---- Platform questions ----

double zs_get_osversion() {
  OSVERSIONINFOA info = {};
  // GetVersionExA fails unless the structure's size is filled in before the call.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return 0.0;
  char text[32];
  snprintf(text, sizeof text, "%u.%u", static_cast<unsigned>(info.dwMajorVersion),
           static_cast<unsigned>(info.dwMinorVersion));
  // Major 4 and minor 10 give the text 4.10 and so the number 4.1.
  return atof(text);
}

int zs_ole_supported() { return 1; }
int zs_can_select_existing() { return 1; }
