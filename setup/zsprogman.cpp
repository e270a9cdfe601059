// Program Manager over DDE: one conversation per command, the commands
// with their arguments quoted, the group and items after an installation;
// and the dialog help texts from the catalogue.
#include "setup/zsprogman.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "platform/dde.h"
#include "setup/zsboxhook.h"
#include "setup/zsfile.h"
#include "setup/zsmain.h"
#include "setup/zsstate.h"
#include "setup/zsuif.h"

namespace {

// Formats Program Manager commands, sends each over a DDE conversation of its own, and builds
// dialog help from catalogue messages. Commands whose arguments are all text go through send,
// which has them quoted and passes the line to zs_progman_exec; that sends nothing until
// zs_dde_init has set s_instance. zs_add_progman_items brackets an installation's commands with
// init and uninit. Help is separate: zs_set_help_dialog remembers a dialog name, and zs_showhelp
// looks it up in s_help, whose texts are built on first use and kept.
constexpr DWORD kTimeoutMs = 1000;
// A help text holds at most this many lines, however many its count says.
constexpr int kHelpLinesMax = 64;

// Zero means no DDE session is open. DdeInitializeA also needs a zero here to open a new session
// instead of changing an existing one.
DWORD s_instance = 0;

// DDE demands a callback even from a pure client. Transactions here are synchronous and return
// their result directly, so there is nothing to answer.
HDDEDATA zs_dde_callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  return nullptr;
}

bool arg_ok(const char* arg) {
  for (const char* p = arg; *p != '\0'; p++) {
    // A quote would end the argument early inside the command. The cast keeps characters from 0x80
    // up from comparing as negative and being refused as control characters.
    if (*p == '"' || static_cast<unsigned char>(*p) < 0x20) return false;
  }
  return true;
}

int send(const char* op, std::initializer_list<const char*> args) {
  std::vector<const char*> list(args);
  std::string command;
  if (!zs_progman_command(op, list.data(), static_cast<int>(list.size()), &command)) {
    char trace[ZS_PATH_SIZE];
    snprintf(trace, sizeof trace, "ERROR:  zs_progman_%s() - an argument holds a quote\n", op);
    zs_trace(trace);
    return 0;
  }
  return zs_progman_exec(command.c_str());
}

// The message number is that of the line count; the lines follow it. If 15200 reads "3", the text
// is 15201 to 15203.
struct DialogHelpRow {
  const char* dialog;
  int message;
  ZelWchar* text;  // getmem, built on first use
};

DialogHelpRow s_help[] = {
    {"basemain", 15200, nullptr},  {"dualmain", 15400, nullptr}, {"stdinst1", 19800, nullptr},
    {"custinst", 16000, nullptr},  {"cfg1", 15800, nullptr},     {"demomain", 16400, nullptr},
    {"ugmain", 20400, nullptr},    {"uginfo", 20200, nullptr},   {"libmain", 17000, nullptr},
    {"libcomp", 16800, nullptr},   {"path", 18000, nullptr},     {"dbpaths", 16200, nullptr},
    {"archlang", 15000, nullptr},  {"cliset", 15600, nullptr},   {"zsmsgs", 18400, nullptr},
    {"result", 18600, nullptr},    {"servmenu", 19600, nullptr}, {"slloc", 19400, nullptr},
    {"sledit", 19200, nullptr},    {"actsum", 20000, nullptr},   {"zelcic", 18200, nullptr},
    {"olecfg", 21000, nullptr},    {"rbmcfg", 21100, nullptr},   {"appmgrcfg", 21300, nullptr},
};

char s_help_dialog[ZS_PATH_SIZE];

// The text of a message, or false when the catalogue has none.
bool message_line(int number, ZelWchar* out) {
  // Cleared first, so that the test on status 3 sees only text this call produced.
  out[0] = 0;
  const int status = message_translate(out, ZS_PATH_SIZE, number);
  return status == 0 || (status == 3 && out[0] != 0);
}

int wide_length(const ZelWchar* text) {
  int n = 0;
  while (text[n] != 0) n++;
  return n;
}

ZelWchar* build_help(int message) {
  ZelWchar count_text[ZS_PATH_SIZE];
  char narrow[4 * ZS_PATH_SIZE + 4] = "";
  if (message_line(message, count_text)) wstostr(narrow, count_text);
  char* end = nullptr;
  long n = strtol(narrow, &end, 10);
  // The whole message must be a number: an empty one or "12 lines" counts as 0, which leads to the
  // fallback text below.
  if (end == narrow || *end != '\0') n = 0;
  if (n > kHelpLinesMax) n = kHelpLinesMax;
  std::vector<ZelWchar> text;
  for (long i = 1; i <= n; i++) {
    ZelWchar line[ZS_PATH_SIZE];
    // The first missing line ends the text, even when later numbers exist.
    if (!message_line(message + static_cast<int>(i), line)) break;  // the lines present
    text.insert(text.end(), line, line + wide_length(line));
    text.push_back(u'\n');
  }
  if (text.empty()) {
    ZelWchar none[ZS_PATH_SIZE];
    zs_msgtext(none, 1001);
    text.assign(none, none + wide_length(none));
  }
  // One unit more than the text, for the terminator. The block passes to the s_help row, which
  // keeps it for later calls.
  ZelWchar* out = static_cast<ZelWchar*>(getmem(static_cast<int32_t>((text.size() + 1) * sizeof(ZelWchar))));
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return out;
}

}  // namespace

int zs_dde_init() {
  // Repeated calls are not counted, so a single zs_dde_uninit ends the session for everyone.
  if (s_instance != 0) return 1;
  return DdeInitializeA(&s_instance, zs_dde_callback, APPCMD_CLIENTONLY, 0) == DMLERR_NO_ERROR ? 1 : 0;
}

void zs_dde_uninit() {
  if (s_instance != 0) DdeUninitialize(s_instance);
  s_instance = 0;
}

int zs_progman_exec(const char* command) {
  if (s_instance == 0 || command == nullptr) return 0;
  HSZ name = DdeCreateStringHandleA(s_instance, "PROGMAN", CP_WINANSI);
  if (name == nullptr) return 0;
  int done = 0;
  // Program Manager uses the same name for service and topic, so one string handle serves for
  // both.
  HCONV conversation = DdeConnect(s_instance, name, name, nullptr);
  if (conversation != nullptr) {
    // The terminating null is part of an execute string and must be counted in the size.
    const DWORD size = static_cast<DWORD>(strlen(command) + 1);
    HDDEDATA result = DdeClientTransaction(reinterpret_cast<const BYTE*>(command), size, conversation,
                                           nullptr, CF_TEXT, XTYP_EXECUTE, kTimeoutMs, nullptr);
    // For an execute transaction the result is only a success flag, not a data handle that would
    // have to be freed.
    done = result != nullptr ? 1 : 0;
    DdeDisconnect(conversation);
  }
  DdeFreeStringHandle(s_instance, name);
  return done;
}

// Yields for example [AddItem("a","b","c")]. The text is built aside and stored at the end, so
// `out` stays empty when an argument is refused.
int zs_progman_command(const char* op, const char* const* args, int count, std::string* out) {
  out->clear();
  std::string command = std::string("[") + op + "(";
  for (int i = 0; i < count; i++) {
    if (args[i] == nullptr || !arg_ok(args[i])) return 0;
    if (i > 0) command += ",";
    command += std::string("\"") + args[i] + "\"";
  }
  *out = command + ")]";
  return 1;
}

int zs_progman_create_group(const char* group) { return send("CreateGroup", {group}); }
int zs_progman_delete_group(const char* group) { return send("DeleteGroup", {group}); }
int zs_progman_add_item(const char* command_line, const char* name, const char* icon) {
  return send("AddItem", {command_line, name, icon});
}
int zs_progman_delete_item(const char* name) { return send("DeleteItem", {name}); }
int zs_progman_reload(const char* group) { return send("Reload", {group}); }
int zs_progman_replace_item(const char* name) { return send("ReplaceItem", {name}); }

// Does not use send, because the number must stand unquoted: [ShowGroup("VO/Zeverur",1)].
int zs_progman_show_group(const char* group, long show) {
  if (!arg_ok(group)) return 0;
  char command[32];
  snprintf(command, sizeof command, ",%ld)]", show);
  return zs_progman_exec((std::string("[ShowGroup(\"") + group + "\"" + command).c_str());
}

int zs_progman_exit(int flag) {
  char command[32];
  snprintf(command, sizeof command, "[ExitProgman(%d)]", flag);
  return zs_progman_exec(command);
}

int zs_add_progman_items(int action_type) {
  SetupState* state = zs_get_state();
  // The action test comes first, so no session is opened on a return that would not close it.
  if (XAR_COUNT(&state->actions) == 0 || !zs_dde_init()) return 0;
  const std::string lp = state->actions[0].loadpoint;
  const std::string icon = lp + "\\install\\nt\\qx.ico";
  int result = 1;
  if (!zs_progman_create_group(ZS_PROGMAN_GROUP) || !zs_progman_show_group(ZS_PROGMAN_GROUP, 1)) {
    result = 0;
  } else if (action_type == 50) {
    // One item per configuration entry; the first failure stops the loop. Action types other than
    // 50 and 57 get just the group.
    for (const ConfigEntry* e = state->configs; e != nullptr && result; e = e->next) {
      result = zs_progman_add_item((lp + "\\bin\\" + e->cmd).c_str(), e->cmd, icon.c_str());
    }
  } else if (action_type == 57) {
    result = zs_progman_add_item((lp + "\\qx_cbt\\cbt.bat").c_str(), "QX/CBT", icon.c_str());
  }
  // Reached on success and failure alike. It also closes a session the caller had opened before.
  zs_dde_uninit();
  return result;
}

void zs_set_help_dialog(const char* name) { zs_copy_text(s_help_dialog, ZS_PATH_SIZE, name); }

int zs_help_text(const char* dialog, const ZelWchar** text) {
  *text = nullptr;
  for (DialogHelpRow& row : s_help) {
    if (strcmp(row.dialog, dialog) != 0) continue;
    // The row is taken by reference, so the built text stays in the table and later calls return
    // the same pointer.
    if (row.text == nullptr) row.text = build_help(row.message);
    *text = row.text;
    return 1;
  }
  return 0;
}

int zs_showhelp() {
  // This product gets message 1001 in the error box whatever dialog is current, and it counts as
  // shown.
  if (strcmp(zs_get_prodname(), "zelpdm") == 0) {
    ZelWchar none[ZS_PATH_SIZE];
    zs_msgtext(none, 1001);
    zs_errbox(none);
    return 1;
  }
  const ZelWchar* text = nullptr;
  if (!zs_help_text(s_help_dialog, &text)) {
    char trace[ZS_PATH_SIZE + 64];
    snprintf(trace, sizeof trace, "ERROR:  zs_showhelp() - unknown window name %s\n", s_help_dialog);
    zs_trace(trace);
    return 0;
  }
  // The help popup belongs to the framework's dialogs; until they are
  // there the text goes to the console.
  std::vector<char> narrow(4 * static_cast<size_t>(wide_length(text)) + 4);
  wstostr(narrow.data(), text);
  printf("%s\n", narrow.data());
  fflush(stdout);
  return 1;
}
