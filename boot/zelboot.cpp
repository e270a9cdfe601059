// The start stub: from the environment it picks the build of zelsetup that
// fits the machine and starts it from the CD with the CD directory,
// "install", the language option and the words it was given.
#include "boot/zelboot.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/winstart.h"

namespace {

int s_no_console = 0;
FILE* s_stdout_file = nullptr;
ZelbootStart s_start = WinExec;

// The rows of the machine table: processor names as the machine reports
// them, compared exactly, and the directory of the build that fits.
struct MachineRow {
  const char* processor;
  const char* directory;
};
constexpr MachineRow MACHINES[] = {
    {"INTEL_486", "i486_nt"}, {"x86", "i486_nt"},      {"MIPS_R4000", "r4000_nt"},
    {"MIPS", "r4000_nt"},     {"ALPHA_AXP", "alpha_nt"}, {"ALPHA", "alpha_nt"},
};
constexpr const char* WIN95_DIRECTORY = "i486_95";

constexpr const char* HELP_LINES[] = {
    "Can not detect what machine type you have.\n",
    "Please set the following environment variable, and run setup again.\n",
    "\nset PROCESSOR=ALPHA_AXP\t- for Windows NT Alpha based machines.\n",
    "\nset PROCESSOR=MIPS_R4000\t- for Windows NT MIPS based machines.\n",
    "\nset PROCESSOR=INTEL_486\t- for Windows NT Intel based machines.\n",
    "\nset winbootdir=boot_dir\t- for Windows 95 machines.\n",
};

// Joins `parts` into the work buffer `out`; false, with `out` left empty,
// when they do not fit with the terminator.
bool put(char* out, std::initializer_list<std::string_view> parts) {
  size_t length = 0;
  for (const std::string_view part : parts) length += part.size();
  out[0] = '\0';
  if (length >= ZELBOOT_BUFFER_SIZE) return false;
  size_t at = 0;
  for (const std::string_view part : parts) {
    memcpy(out + at, part.data(), part.size());
    at += part.size();
  }
  out[at] = '\0';
  return true;
}

// `text` as one argument of a Windows command line: as it stands where the
// rules allow, else quoted.
std::string quoted(const char* text) {
  std::string out;
  win_append_quoted_argument(&out, text);
  return out;
}

// A value too long for its buffer: starting with a cut one would start the
// wrong program or pass the wrong arguments, so nothing starts.
int refuse(const char* what) {
  zelboot_printf("%s does not fit in %d characters; setup was not started.\n", what,
                 static_cast<int>(ZELBOOT_BUFFER_SIZE - 1));
  return ZELBOOT_TOO_LONG;
}

// The CD directory: the directory part of the first word, else (no word,
// or a word without a backslash) the current directory in Windows form.
int cd_directory(char* out, const char* first_word) {
  const int cut = first_word != nullptr ? get_lp_path(out, ZELBOOT_BUFFER_SIZE, first_word) : 0;
  if (cut != 0) return cut;
  char current[ZELBOOT_BUFFER_SIZE];
  const DWORD length = GetCurrentDirectoryA(sizeof current, current);
  if (length == 0 || length >= sizeof current) return -1;
  std::string_view directory(current, length);
  if (!directory.empty() && directory.back() == '\\') directory.remove_suffix(1);  // "D:\" is "D:"
  return put(out, {directory}) ? 1 : -1;
}

}  // namespace

ZelbootStart zelboot_set_start(ZelbootStart start) {
  const ZelbootStart previous = s_start;
  s_start = start != nullptr ? start : WinExec;
  return previous;
}

void zelboot_set_no_console(int flag) { s_no_console = flag; }

int zelboot_printf(const char* format, ...) {
  FILE* out = stdout;
  if (s_no_console) {
    if (s_stdout_file == nullptr) s_stdout_file = fopen("setup.stdout", "a");
    if (s_stdout_file == nullptr) return -1;
    out = s_stdout_file;
  }
  va_list arguments;
  va_start(arguments, format);
  const int count = vfprintf(out, format, arguments);
  va_end(arguments);
  fflush(out);
  return count;
}

void zelboot_close_output() {
  if (s_stdout_file != nullptr) fclose(s_stdout_file);
  s_stdout_file = nullptr;
}

int get_lp_path(char* directory, size_t size, const char* path) {
  if (directory == nullptr || size == 0) return -1;
  directory[0] = '\0';
  if (path == nullptr) return 0;
  const char* last = strrchr(path, '\\');
  if (last == nullptr) return 0;
  const size_t length = static_cast<size_t>(last - path);
  if (length >= size) return -1;
  memcpy(directory, path, length);
  directory[length] = '\0';
  return 1;
}

int zelboot_main(int argc, char** argv) {
  char words[ZELBOOT_BUFFER_SIZE];
  char lang_option[ZELBOOT_BUFFER_SIZE];
  char machine[ZELBOOT_BUFFER_SIZE];
  char processor[ZELBOOT_BUFFER_SIZE];
  char setup_assignment[ZELBOOT_BUFFER_SIZE];
  char zel_assignment[ZELBOOT_BUFFER_SIZE];
  char cd_dir[ZELBOOT_BUFFER_SIZE];
  char command_line[ZELBOOT_BUFFER_SIZE];

  if (argc > ZELBOOT_MAX_ARGUMENTS) {
    zelboot_printf("too many arguments \n");
    return ZELBOOT_TOO_MANY;
  }

  // The words to pass on, each followed by one blank, each one argument.
  std::string joined;
  for (int i = 1; i < argc; ++i) joined += quoted(argv[i]) + " ";
  if (!put(words, {joined})) return refuse("The words to pass on");

  if (cd_directory(cd_dir, argc > 0 ? argv[0] : nullptr) < 0) return refuse("The CD directory");

  if (!put(setup_assignment, {"zelsetup_directory=", cd_dir, "\\kvx_inst"})) {
    return refuse("zelsetup_directory");
  }
  win_putenv(setup_assignment);
  if (win_getenv("zel_directory") == nullptr) {
    if (!put(zel_assignment, {"zel_directory=", cd_dir, "\\kvx_inst"})) return refuse("zel_directory");
    win_putenv(zel_assignment);
  }

  const char* lang = win_getenv("LANG");
  if (!put(lang_option, {"-lang ", lang != nullptr ? quoted(lang) : std::string("C")})) {
    return refuse("LANG");
  }

  machine[0] = '\0';
  if (win_getenv("winbootdir") != nullptr) {
    put(machine, {WIN95_DIRECTORY});
  } else {
    const char* name = win_getenv("PROCESSOR_ARCHITECTURE");
    if (name == nullptr) name = win_getenv("PROCESSOR");
    if (!put(processor, {name != nullptr ? name : ""})) return refuse("The processor name");
    for (const MachineRow& row : MACHINES) {
      if (strcmp(processor, row.processor) == 0) put(machine, {row.directory});
    }
  }
  if (machine[0] == '\0') {
    for (const char* line : HELP_LINES) zelboot_printf("%s", line);
    return ZELBOOT_NO_MACHINE;
  }

  const std::string cd_quoted = quoted(cd_dir);
  if (!put(command_line, {cd_quoted, "\\kvx_inst\\", machine, "\\zelsetup.exe ", cd_quoted, " install ",
                          lang_option, " ", words})) {
    return refuse("The command line");
  }
  const UINT result = s_start(command_line, SW_SHOWNORMAL);
  if (result < 32) {
    zelboot_printf("WinExec failed, Error Code = %d", static_cast<int>(result));
    return ZELBOOT_START_FAILED;
  }
  zelboot_printf("WinExec returned %d ", static_cast<int>(result));
  return ZELBOOT_STARTED;
}

int zelboot_winmain(char* command_line) {
  zelboot_set_no_console(1);
  char* words[ZELBOOT_MAX_WORDS] = {};
  const int count = win_start_split(command_line, words, ZELBOOT_MAX_WORDS);
  const int code = zelboot_main(count, words);
  zelboot_close_output();
  return code;
}
