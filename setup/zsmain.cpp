// Entry of the setup: the command line and the start-up order, and the
// small services the whole setup uses.
#include "setup/zsmain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/coreinit.h"
#include "files/fatal.h"
#include "files/hostname.h"
#include "files/netcheck.h"
#include "files/pathforms.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/strutil.h"
#include "foundation/wtext.h"
#include "platform/base.h"
#include "platform/process.h"
#include "setup/zsfile.h"
#include "setup/zshooks.h"
#include "setup/zspriv.h"
#include "setup/zsstate.h"
#include "setup/zstables.h"
#include "setup/zstxt.h"
#include "setup/zsuif.h"

namespace {

char s_startmode[ZS_PATH_SIZE];
int s_console_for_tests = 0;

// Each value starts as "0" and is overwritten by zs_check_cmdline. zs_is_gui reads row 0 by its
// index, so "-text" has to stay the first row.
OptionRow s_options[] = {
    {"-text", 0, "0"},
};
constexpr int OPTION_COUNT = static_cast<int>(sizeof s_options / sizeof s_options[0]);

constexpr int MSG_NO_DESCRIPTION = 103;
constexpr int MSG_UNKNOWN_PRODUCT = 105;
constexpr int MSG_MISSING_VALUE = 109;
constexpr int MSG_NO_TEXT_MODE = 110;
constexpr int MSG_USAGE = 111;

// Message texts on standard output; `form` holds one "%ws".
void print_message(const char* form, int number) {
  // Cleared first, so that the print below has a terminated text even if no message is written
  // into it.
  ZelWchar text[ZS_PATH_SIZE] = {};
  message_translate(text, ZS_PATH_SIZE, number);
  zel_printf(form, text);
}

// The argument goes into the message during translation; `form` still receives just the one
// finished text.
void print_message_s(const char* form, int number, const char* argument) {
  ZelWchar text[ZS_PATH_SIZE] = {};
  message_translate(text, ZS_PATH_SIZE, number, argument);
  zel_printf(form, text);
}

// Being noreturn, it lets the checks below use it as their last step without an answer of their
// own.
[[noreturn]] void usage_exit() {
  print_message("%ws\n", MSG_USAGE);
  zel_exit(-1);
}

// The first word after the program name that does not fit a field of the
// setup (256 characters with the terminator) ends the program.
void check_word_lengths(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (argv[i] == nullptr || strlen(argv[i]) >= ZS_PATH_SIZE) usage_exit();
  }
}

// Environment of the start: the setup's directory on the CD and the
// language; values that do not fit a field are left out (the command-line
// check then refuses the word).
void set_start_environment(int argc, char** argv) {
  // A directory already in the environment wins over the one built from the CD root. This runs
  // before the command line is checked, so the word's presence and length are tested here too.
  if (win_getenv("zelsetup_directory") == nullptr && argc > 1 &&
      strlen(argv[1]) < ZS_PATH_SIZE) {
    // "D:\" gives "D:\kvx_inst", not a doubled separator.
    const size_t n = strlen(argv[1]);
    const bool ends_with_separator = n > 0 && (argv[1][n - 1] == '\\' || argv[1][n - 1] == '/');
    // The longest word taken has 255 characters; with "\kvx_inst" (9) and the terminator that
    // makes 265 bytes, within the 272 here.
    char dir[ZS_PATH_SIZE + 16];
    snprintf(dir, sizeof dir, ends_with_separator ? "%skvx_inst" : "%s\\kvx_inst", argv[1]);
    zs_putenv("zelsetup_directory", dir);
  }
  // The bound leaves out a "-lang" that is the last word, as no value follows it. With several,
  // the last one that fits wins.
  for (int i = 1; i + 1 < argc; i++) {
    if (strcmp(argv[i], "-lang") == 0 && strlen(argv[i + 1]) < ZS_PATH_SIZE) {
      zs_putenv("LANG", argv[i + 1]);
    }
  }
  for (int i = 1; i < argc; i++) {
    zs_set_startmode(strcmp(argv[i], "-appmgr") == 0 ? "appmgr" : "");
  }
}

// Utility mode names the product by what the load point holds.
void utility_product(char* name) {
  // A forced name is not checked here; zs_select_product still refuses it when it has no title.
  const char* forced = win_getenv("ZELSETUP_PRODNAME");
  if (forced != nullptr) {
    zs_copy_text(name, ZS_PATH_SIZE, forced);
    return;
  }
  zs_copy_text(name, ZS_PATH_SIZE, zs_has_subdir(zs_get_cdroot(), "pdm") ? "zelpdm" : "zelvantel");
}

}  // namespace

// The order matters: the command line gives the CD root and the mode that zs_select_product works
// from, and general_init needs the product name chosen there. "-verify" is answered before the
// checks, so it works without a mode word.
void zel_main(int argc, char** argv) {
  set_start_environment(argc, argv);
  if (argc > 1 && strcmp(argv[1], "-verify") == 0) {
    zel_printf("zelsetup.exe %s\n", zel_get_version_string());
    zel_exit(0);
  }
  uif_init_core(argc, argv, "zelsetup", "Zel/SETUP", 0, nullptr, 0);
  zs_check_cmdline(argc, argv);
  zs_init_state();
  if (!zs_select_product()) zel_exit(-1);
  general_init();
  if (!ui_init(argc, argv)) zel_exit(-1);
  zel_exit(0);
}

// Expects the CD root, then "utility" or "install", then options, as in "D: install -text". Any
// failed check ends the program, so a return means that root and mode are set.
void zs_check_cmdline(int argc, char** argv) {
  if (argc < 3) usage_exit();
  check_word_lengths(argc, argv);
  char root[ZS_PATH_SIZE];
  zs_copy_text(root, ZS_PATH_SIZE, argv[1]);
  if (!zs_norm_dirpath(root)) usage_exit();
  zs_set_cdroot(root);
  if (strcmp(argv[2], "utility") == 0) {
    zs_set_utility_mode(1);
  } else if (strcmp(argv[2], "install") == 0) {
    zs_set_utility_mode(0);
  } else {
    usage_exit();
  }
  for (int i = 3; i < argc; i++) {
    int row = 0;
    // Unknown words are passed over, not refused. "-lang" and its value pass this way, having been
    // handled by set_start_environment.
    if (!zs_find_option(argv[i], &row)) continue;
    OptionRow& option = s_options[row];
    if (!option.takes_value) {
      zs_copy_text(option.value, sizeof option.value, "1");
      continue;
    }
    // A following word that begins with "-" counts as the next option, so the value is taken as
    // missing.
    if (i + 1 >= argc || argv[i + 1][0] == '-') {
      print_message_s("%ws\n\n", MSG_MISSING_VALUE, argv[i]);
      usage_exit();
    }
    // The increment also consumes the value, so the loop does not examine it as an option.
    zs_copy_text(option.value, sizeof option.value, argv[++i]);
  }
}

// `index` may be null when only the yes or no matters; it stays unchanged when the word is not
// found.
int zs_find_option(const char* word, int* index) {
  if (word == nullptr) return 0;
  for (int i = 0; i < OPTION_COUNT; i++) {
    if (strcmp(s_options[i].name, word) == 0) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

// Answers 0 only under the test switch, which is looked at first. With "-text" given it does not
// return: it prints the message and ends the program with -1.
int zs_is_gui() {
  if (s_console_for_tests) return 0;
  if (atoi(s_options[0].value) != 0) {
    print_message_s("%ws\n", MSG_NO_TEXT_MODE, "-text");
    zel_exit(-1);
  }
  return 1;
}

void zs_test_set_console(int on) { s_console_for_tests = on; }

// Title and name are stored only once the name has proved to have a title. In install mode the
// media and copy root are already written by then, even if the answer is 0.
int zs_select_product() {
  char name[ZS_PATH_SIZE] = "";
  if (zs_is_utility_mode()) {
    utility_product(name);
  } else {
    CdInfo* cd = zs_get_cdinfo();
    char media[ZS_PATH_SIZE] = "";
    if (!zs_read_cd_description(name, media)) {
      print_message("%ws\n", MSG_NO_DESCRIPTION);
      return 0;
    }
    zs_copy_text(cd->media, ZS_PATH_SIZE, media);
    zs_copy_text(cd->copyroot, ZS_PATH_SIZE, cd->root);
  }
  char title[ZS_PATH_SIZE];
  if (!zs_prodname_to_title(name, title)) {
    print_message_s("%ws\n", MSG_UNKNOWN_PRODUCT, name);
    return 0;
  }
  zs_set_prodtitle(title);
  zs_set_prodname(name);
  return 1;
}

void general_init() {
  zs_trace("INFO:  Diagnostics on.\n\n");
  zs_set_machname(zel_get_machine_name(zel_get_machine_type()));
  if (!zs_is_utility_mode()) zs_read_cdindex();
  if (!zs_is_gui()) zs_txt_init_columns();
  zs_trace_memcheck("general_init()\n");
  zel_check_network_config();
  // Must run after zs_select_product has stored the name. The action rows are changed in place, so
  // every later reader of these three rows sees the new titles.
  if (strcmp(zs_get_prodname(), "qxbasiclib") == 0) {
    zs_set_prodtitle("QX/Library");
    zs_get_actrow(17)->title = 547;
    zs_get_actrow(18)->title = 548;
    zs_get_actrow(43)->title = 1189;
  }
}

// Answers 1 whether or not anything is printed. When the variable is set, each call also switches
// the fatal trap on, and text beyond the 512-byte line is cut.
int zs_trace(const char* text) {
  if (win_getenv("UIF_DEBUG_LEVEL") == nullptr) return 1;
  zel_set_fatal_trap(1);
  char line[512];
  snprintf(line, sizeof line, "ZELSETUP %s", text != nullptr ? text : "");
  zel_printf("%s", line);
  return 1;
}

int zs_trace_memcheck(const char* text) {
  if (win_getenv("UIF_DEBUG_LEVEL") == nullptr) return 1;
  // The label is printed before the check, so the output shows which step a finding belongs to.
  zs_trace(text);
  checkmem_chain();
  return 1;
}

void zs_set_startmode(const char* text) { zs_copy_text(s_startmode, ZS_PATH_SIZE, text); }

void zs_get_startmode(char* out) { zs_copy_text(out, ZS_PATH_SIZE, s_startmode); }

// Works in place: `path` must hold ZS_PATH_SIZE characters and is rewritten only on success. With
// answer 0 it keeps its old text.
int zs_norm_dirpath(char* path) {
  if (path == nullptr) return 0;
  // The extra byte is for the separator added below: 255 characters, a backslash and the
  // terminator need 257.
  char text[ZS_PATH_SIZE + 1];
  if (!zs_copy_text(text, ZS_PATH_SIZE, path)) return 0;
  size_t n = strlen(text);
  // On Windows "D:" alone means the current directory of that drive; "D:\" names its root.
  if (n > 0 && text[n - 1] == ':') {
    text[n] = '\\';
    text[n + 1] = '\0';
  }
  ZelWchar wide[ZS_PATH_SIZE + 2];
  ZelWchar canonical[ZEL_PATHFORM_SIZE];
  strtows(wide, text);
  if (!zel_resolve_dir_path(wide, canonical)) return 0;
  char result[4 * ZEL_PATHFORM_SIZE];
  wstostr(result, canonical);
  n = strlen(result);
  // Drops one trailing separator, so "C:\zel\" becomes "C:\zel". After a colon it stays, since
  // "D:\" without it would no longer be the root.
  if (n > 1 && (result[n - 1] == '\\' || result[n - 1] == '/') && result[n - 2] != ':') {
    result[n - 1] = '\0';
  }
  if (strlen(result) >= ZS_PATH_SIZE) return 0;
  zs_copy_text(path, ZS_PATH_SIZE, result);
  return 1;
}

// Looks at the characters only and converts nothing, so the size of the number is not limited.
// Null answers 0, an empty text 1.
int zs_is_number(const char* text, int allow_minus) {
  if (text == nullptr) return 0;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p >= '0' && *p <= '9') continue;
    if (*p == '-' && allow_minus) continue;
    return 0;
  }
  return 1;
}

int zs_get_hostname(char* buffer, int size) {
  const int result = zel_get_computer_name(buffer, size);
  if (result) zel_str_tolower(buffer, buffer);
  return result;
}

// Blocks until the command ends and answers its exit code. A failure to start also gives -1, so a
// command that itself ends with -1 cannot be told apart.
int zs_exec_hidden(const char* command_line) {
  if (command_line == nullptr) return -1;
  const size_t n = strlen(command_line);
  // CreateProcess takes the command line as a writable buffer, so the caller's constant text is
  // copied first.
  char* line = static_cast<char*>(getmem(static_cast<int32_t>(n + 1)));
  memcpy(line, command_line, n + 1);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // Without this flag Windows ignores wShowWindow, and the window would not be hidden.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info = {};
  const BOOL started =
      CreateProcessA(nullptr, line, nullptr, nullptr, 0, 0, nullptr, nullptr, &startup, &info);
  rlsmem(line);
  if (!started) return -1;
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL have = GetExitCodeProcess(info.hProcess, &code);
  // Both handles belong to this process and must be closed, the process handle only after the exit
  // code has been read through it.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return have ? static_cast<int>(code) : -1;
}

const char* zs_get_binname() { return "bin"; }

// The "/" after the name matters to zs_get_cmdfile, which appends the command with no separator of
// its own.
int zs_get_bindir(const char* loadpoint, char* out) {
  char rel[16];
  snprintf(rel, sizeof rel, "%s/", zs_get_binname());
  return zs_join_path(loadpoint, rel, out);
}

int zs_get_cmdfile(const char* loadpoint, const char* command, char* out) {
  char bin[ZS_PATH_SIZE];
  if (command == nullptr || !zs_get_bindir(loadpoint, bin)) return 0;
  char path[2 * ZS_PATH_SIZE];
  snprintf(path, sizeof path, "%s%s.bat", bin, command);
  return zs_copy_text(out, ZS_PATH_SIZE, path);
}

// `out` needs room for four characters, the terminator included.
void zs_get_cmdext(char* out) { zs_copy_text(out, 4, "bat"); }

int zs_get_pdmexe(char* out) {
  zs_copy_text(out, ZS_PATH_SIZE, "pdm.exe");
  return 1;
}

int zs_link_supported() { return 0; }

int zs_post_copy_file(const char* /*os_name*/, const CdIndexEntry* /*entry*/) { return 1; }

// Accepts every path and leaves `message` untouched, so a caller must not expect a text in it.
int zs_platform_path_ok(const char* /*path*/, ZelWchar* /*message*/) { return 1; }

int zs_auxcmds_done(const char* /*loadpoint*/) { return 1; }
