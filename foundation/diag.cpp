// Error reporting and diagnostics: the framed reporter, dbg_err_crash and its
// companions, the debug level, the exit functions, the debug log and the
// toolkit error-code names. All settings are process-wide and unlocked.
#include "foundation/diag.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files/fatal.h"
#include "files/hostname.h"
#include "foundation/memdebug.h"
#include "foundation/print.h"
#include "foundation/trap.h"
#include "foundation/xarray.h"
#include "platform/base.h"

namespace {

constexpr int REPORT_BUFFER = 1000;    // reporter and zel_err_fprintf
constexpr int CRASH_BUFFER = 500;      // dbg_err_crash, dbg_err_msg, dbg_info_msg
constexpr int ERROR_FILE_NAME = 256;   // 255 characters and the terminator
constexpr int LOG_STATUS_BUFFER = 128;
constexpr int LOG_LINE_BUFFER = 384;
constexpr int LOG_MESSAGE_BUFFER = 256;
constexpr int LOG_COMPUTER_NAME = 64;  // 63 characters and the terminator
constexpr int LOG_MODULES = 4;
constexpr int LOG_LEVELS = 3;

int s_error_print = 0;
int s_error_exit = 0;
// An empty name means no file, and reports then go to standard error.
int32_t (*s_fatal_callback)(const char*) = nullptr;
char s_error_file[ERROR_FILE_NAME] = "";
// The flag belongs to the process, not to the name: it stays 0 after the first report written to a
// file, so a file name set later is opened for appending.
int s_error_file_first_open = 1;
int32_t s_debug_level = 0;
int s_dbg_err_switch = 0;
// While it is -1, the first dbg_err_crash that passes the switch settles it from the debug level
// of that moment. Later changes of the level do not alter it.
int s_crash_mode = -1;  // -1 undecided, 0 continue, 1 crash
ZelErrorCallback s_error_callback = nullptr;
ZelExitFunc* s_exit_funcs = nullptr;  // xarray, most recently added first
int s_exit_funcs_run = 0;
ZelExitFunc s_kvx_exit_func = nullptr;

struct LogLevelRecord {
  int32_t enabled;
  FILE* stream;
};
struct LogTable {
  int exists;
  // Tells whether the module's records were filled with their starting values. A message for a
  // module without this mark is dropped.
  int module_made[LOG_MODULES];
  LogLevelRecord levels[LOG_MODULES][LOG_LEVELS];
};
LogTable s_log = {};

// Formats the diagnostics' texts with the print engine, cut to the buffer.
// The bounded form leaves the engine's NULL-buffer result alone, so a
// report made while a caller holds that result does not overwrite it.
void diag_vformat(char* buffer, size_t size, const char* format, va_list arguments) {
  zel_vsnprintf(buffer, size, format, arguments);
}

// A cleared log stream falls back to standard error, where new records start.
FILE* log_stream(FILE* stream) { return stream != nullptr ? stream : stderr; }

}  // namespace

// ---- Reporter ----

int zel_err_fprintf(FILE* stream, const char* format, ...) {
  // The text is formatted first and then written through "%s", so a '%' that came in with an
  // argument is not read as a format again. The result is fprintf's: the characters written, or a
  // negative value on failure.
  char text[REPORT_BUFFER];
  va_list arguments;
  va_start(arguments, format);
  diag_vformat(text, sizeof text, format, arguments);
  va_end(arguments);
  return fprintf(stream != nullptr ? stream : stderr, "%s", text);
}

// Kind 2 exits only with the fatal-exit switch on and the callback agreeing.
static int report_wants_exit(int kind, const char* function) {
  // With the exit switch off the callback is not even asked. Without a callback the switch alone
  // decides.
  if (kind != ZEL_REPORT_FATAL || !s_error_exit) return 0;
  if (s_fatal_callback != nullptr) return s_fatal_callback(function) != 0;
  return 1;
}

// NULL covers both an unset name and a failed open; zel_report_error answers either by writing to
// standard error.
static FILE* report_open_stream() {
  if (s_error_file[0] == '\0') return nullptr;
  return fopen(s_error_file, s_error_file_first_open ? "w" : "a");
}

int zel_report_error(int kind, const char* function, char level, const char* format,
                     va_list arguments) {
  // The exit question is settled before printing and regardless of s_error_print, so a fatal
  // report can end the process without a word. The exit itself waits until the text is written and
  // the file closed.
  const int exit_after = report_wants_exit(kind, function);
  if (s_error_print) {
    FILE* file = report_open_stream();
    FILE* stream = file != nullptr ? file : stderr;
    if (kind == ZEL_REPORT_LEVEL) {
      zel_err_fprintf(stream, "\n*** %c-LEVEL ERROR in %s : ***\n\t", level, function);
    } else if (kind == ZEL_REPORT_FATAL) {
      zel_err_fprintf(stream, "\n*** FATAL ERROR in %s : ***\n\t", function);
    } else {
      zel_err_fprintf(stream, "\n*** INFO MESSAGE from %s : ***\n\t", function);
    }
    // The message has a buffer of its own, apart from the heading, so a long function name does
    // not shorten it.
    char message[REPORT_BUFFER];
    diag_vformat(message, sizeof message, format, arguments);
    fprintf(stream, "%s\n", message);
    if (file != nullptr) {
      fclose(file);
      // Cleared only after a file was really opened: if the first open fails, the next attempt
      // still starts the file afresh with "w".
      s_error_file_first_open = 0;
    }
  }
  if (exit_after) zel_fatal_exit();
  return 0;
}

// The level passed on is a blank because the fatal heading does not show one. The call comes back
// with 0 when the switch or the callback holds back the exit.
int zel_report_fatal(const char* function, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  zel_report_error(ZEL_REPORT_FATAL, function, ' ', format, arguments);
  va_end(arguments);
  return 0;
}

// This kind does not end the process, whatever the exit switch says, because report_wants_exit
// accepts only the fatal kind.
int zel_report_level_error(const char* function, char level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  zel_report_error(ZEL_REPORT_LEVEL, function, level, format, arguments);
  va_end(arguments);
  return 0;
}

int zel_report_info(const char* function, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  zel_report_error(ZEL_REPORT_INFO, function, ' ', format, arguments);
  va_end(arguments);
  return 0;
}

void zel_set_error_print(int on) { s_error_print = on; }
void zel_set_error_exit(int on) { s_error_exit = on; }
void zel_set_fatal_callback(int32_t (*callback)(const char* function)) {
  s_fatal_callback = callback;
}
void zel_set_error_file(const char* name) {
  // The name is copied, so the caller may reuse its buffer. It is cut at 255 characters, and NULL
  // turns the file off.
  snprintf(s_error_file, sizeof s_error_file, "%s", name != nullptr ? name : "");
}

// The values 3, 5, 7 print as "[3, 5, 7]" after the label, and a count of 0 gives "[]". Each value
// is written by a call of its own, so REPORT_BUFFER does not limit the length of the list.
void zel_print_int_list(FILE* stream, const char* label, const int32_t* values, int32_t count) {
  zel_err_fprintf(stream, "%s", label);
  zel_err_fprintf(stream, "[");
  for (int32_t i = 0; i < count; i++) zel_err_fprintf(stream, i == 0 ? "%d" : ", %d", values[i]);
  zel_err_fprintf(stream, "]\n");
}

void zel_print_int_xarray(FILE* stream, const char* label, void* xarray) {
  if (xarray == nullptr) {
    zel_err_fprintf(stream, "%s%s\n", label, "<NULL>");
    return;
  }
  int32_t elem_size = 0;
  // For an invalid array elem_size keeps its 0, so the size test below catches it together with
  // arrays whose elements are not 4 bytes wide.
  if (!xar_not_valid(&xarray)) XAR_PARAMS(&xarray, &elem_size, nullptr, nullptr, nullptr);
  if (elem_size != 4) {
    zel_err_fprintf(stream, "%s%s\n", label, "<INVALID>");
    return;
  }
  zel_print_int_list(stream, label, static_cast<const int32_t*>(xarray), XAR_COUNT(&xarray));
}

namespace {
struct TkErrorName {
  int code;
  const char* name;
};
// Rows are found by comparing codes, not by index, so their order carries no meaning.
constexpr TkErrorName TK_ERROR_NAMES[] = {
    {0, "ZEL_TK_NO_ERROR"},         {-1, "ZEL_TK_GENERAL_ERROR"},
    {-2, "ZEL_TK_BAD_INPUTS"},      {-3, "ZEL_TK_USER_ABORT"},
    {-4, "ZEL_TK_E_NOT_FOUND"},     {-5, "ZEL_TK_E_FOUND"},
    {-6, "ZEL_TK_LINE_TOO_LONG"},   {-7, "ZEL_TK_CONTINUE"},
    {-8, "ZEL_TK_BAD_CONTEXT"},     {-9, "ZEL_TK_NOT_IMPLEMENTED"},
    {-10, "ZEL_TK_OUT_OF_MEMORY"},  {-11, "ZEL_TK_COMM_ERROR"},
    {-12, "ZEL_TK_NO_CHANGE"},      {-13, "ZEL_TK_SUPP_PARENTS"},
    {-14, "ZEL_TK_PICK_ABOVE"},     {-15, "ZEL_TK_INVALID_DIR"},
    {-16, "ZEL_TK_INVALID_FILE"},   {-17, "ZEL_TK_CANT_WRITE"},
    {-18, "ZEL_TK_INVALID_TYPE"},   {-19, "ZEL_TK_INVALID_PTR"},
    {-20, "ZEL_TK_UNAV_SEC"},       {-21, "ZEL_TK_INVALID_MATRIX"},
    {-22, "ZEL_TK_INVALID_NAME"},   {-23, "ZEL_TK_NOT_EXIST"},
    {-24, "ZEL_TK_CANT_OPEN"},      {-25, "ZEL_TK_ABORT"},
    {-26, "ZEL_TK_NOT_VALID"},      {-27, "ZEL_TK_INVALID_ITEM"},
    {-28, "ZEL_TK_MSG_NOT_FOUND"},  {-29, "ZEL_TK_MSG_NO_TRANS"},
    {-30, "ZEL_TK_MSG_FMT_ERROR"},  {-31, "ZEL_TK_MSG_USER_QUIT"},
    {-32, "ZEL_TK_MSG_TOO_LONG"},   {-33, "ZEL_TK_CANT_ACCESS"},
};
}  // namespace

const char* zel_tk_error_name(int code) {
  for (const TkErrorName& row : TK_ERROR_NAMES) {
    if (row.code == code) return row.name;
  }
  // An unknown code gives a blank rather than NULL, so the result can be printed without a check.
  return " ";
}

// ---- Diagnostics ----

void dbg_err_crash(const char* function, const char* format, ...) {
  // With the switch off nothing at all happens: no text, no exit and no callback.
  if (!s_dbg_err_switch) return;
  // If the level is 0 here, mode 0 is stored, and raising the level afterwards still lets the
  // program continue until dbg_set_crash_mode is called.
  if (s_crash_mode == -1) s_crash_mode = s_debug_level != 0 ? 1 : 0;
  // A NULL function drops the message, even when a format is given, but the choice between exit
  // and continuing is still made.
  if (function != nullptr) {
    printf("%s:  ", function);
    if (format != nullptr) {
      char message[CRASH_BUFFER];
      va_list arguments;
      va_start(arguments, format);
      diag_vformat(message, sizeof message, format, arguments);
      va_end(arguments);
      printf("%s\n", message);
    } else {
      printf("\n");
    }
  }
  // Only the value 1 exits; any other mode set through dbg_set_crash_mode continues.
  if (s_crash_mode == 1) {
    printf("dbg_err_crash() -- crashing out in ORDER_DEBUG ONLY.\n");
    zel_fatal_exit();
    return;
  }
  printf("dbg_err_crash() -- continuing from serious error (%s).\n", "ORDER_DEBUG");
  // The real text travels as a pointer in the first integer argument, so a callback has to cast it
  // back to read it.
  zel_call_error_callback(
      "dummy message",
      reinterpret_cast<intptr_t>("dbg_err_crash() - continuing from serious error (ORDER_DEBUG)."));
}

// Setting -1 makes the next dbg_err_crash choose again from the debug level.
void dbg_set_crash_mode(int mode) { s_crash_mode = mode; }

// The common tail of dbg_err_msg and dbg_info_msg: "<message><tag>\n".
static void dbg_print_tagged(const char* tag, const char* format, va_list arguments) {
  if (format == nullptr) {
    printf("%s\n", tag);
    return;
  }
  char message[CRASH_BUFFER];
  diag_vformat(message, sizeof message, format, arguments);
  printf("%s%s\n", message, tag);
}

void dbg_err_msg(const char* function, const char* format, ...) {
  // Needs both the switch and a nonzero debug level, while dbg_info_msg looks at the level alone.
  if (!s_dbg_err_switch || s_debug_level == 0 || function == nullptr) return;
  printf("%s:  ", function);
  va_list arguments;
  va_start(arguments, format);
  dbg_print_tagged(" (ORDER_DEBUG)", format, arguments);
  va_end(arguments);
}

void dbg_info_msg(const char* function, const char* format, ...) {
  if (s_debug_level == 0 || function == nullptr) return;
  printf("%s:  ", function);
  va_list arguments;
  va_start(arguments, format);
  dbg_print_tagged(" (INFO MESSAGE)", format, arguments);
  va_end(arguments);
}

void dbg_print_pair(const char* first, const char* second) { printf("%s:  %s\n", first, second); }

void error_break(const char* text) {
  // The callback hears the text before dbg_err_crash can end the process. If that call continues
  // instead, the callback runs a second time with its "dummy message", and then the trap is
  // raised.
  zel_call_error_callback(text);
  // The text is a message, not a format: a '%' in it must not read arguments.
  dbg_err_crash("error_break", "%s", text);
  trap_raise(TRAP_MEMORY);
}

void zel_set_error_callback(ZelErrorCallback callback) { s_error_callback = callback; }

void zel_call_error_callback(const char* text, intptr_t w1, intptr_t w2, intptr_t w3,
                             intptr_t w4, intptr_t w5, intptr_t w6, intptr_t w7, intptr_t w8,
                             intptr_t w9, intptr_t w10) {
  if (s_error_callback == nullptr) return;
  // The last value is narrowed to a char, so only its low byte arrives: 321 is passed as 65.
  s_error_callback(text, w1, w2, w3, w4, w5, w6, w7, w8, w9, static_cast<char>(w10));
}

void set_dbg_err_switch(int on) { s_dbg_err_switch = on; }
int get_dbg_err_switch() { return s_dbg_err_switch; }

// ---- Debug level ----

int32_t zel_get_debug_level() { return s_debug_level; }
void zel_set_debug_level(int32_t level) { s_debug_level = level; }
int zel_debug_level_is(int32_t level) { return s_debug_level == level; }
int zel_debug_off() { return s_debug_level == 0; }
int zel_debug_no_waits() {
  // These are exact matches, not a range: 9030 gives 0.
  return s_debug_level == 9029 || s_debug_level == 9129 || s_debug_level == 9229 ||
         s_debug_level == 9329;
}

void zel_set_diagnostics(int on) {
  zel_set_error_print(on);
  zel_set_fatal_trap(on);
  zel_set_error_exit(on);
  set_xar_ignore_ext(on);
  // The level set before is overwritten, not saved. The -1 counts as debugging on, since the tests
  // elsewhere compare with 0. The dbg_err switch and the crash mode are left as they are.
  s_debug_level = on != 0 ? -1 : 0;
}

// ---- Exit functions ----

int add_exit_func(ZelExitFunc function) {
  if (s_exit_funcs == nullptr) {
    s_exit_funcs = static_cast<ZelExitFunc*>(xar_alloc(0, sizeof(ZelExitFunc), 3));
    // A failed allocation leaves the pointer NULL, so the next call tries again.
    if (s_exit_funcs == nullptr) return 0;
  }
  // Inserting at the front makes run_exit_funcs call the latest function first. Duplicates are not
  // looked for: a function added twice is listed twice and runs twice.
  xar_insert(&s_exit_funcs, 0, 1, &function);
  return 1;
}

int remove_exit_func(ZelExitFunc function) {
  const int32_t count = XAR_COUNT(&s_exit_funcs);
  for (int32_t i = 0; i < count; i++) {
    if (s_exit_funcs[i] == function) {
      // Only the first match goes, which is the most recent addition; an earlier duplicate stays
      // listed.
      xar_remove(&s_exit_funcs, i, 1);
      return 1;
    }
  }
  return 0;
}

void run_exit_funcs(int code) {
  if (s_exit_funcs_run) return;
  // Set before the walk, so a listed function that calls run_exit_funcs again returns at once
  // instead of recursing.
  s_exit_funcs_run = 1;
  // Run the functions listed now, each once. The list is taken out of reach
  // meanwhile (without allocating: this runs on the way out of a failure), so
  // a function that adds or removes one cannot make the walk loop or skip.
  ZelExitFunc* listed = s_exit_funcs;
  s_exit_funcs = nullptr;
  const int32_t count = XAR_COUNT(&listed);
  for (int32_t i = 0; i < count; i++) listed[i](code);
  // The old list goes back unless a function added one meanwhile, which created a new list; then
  // the old one is freed. Functions added during the walk are kept but not run, since the flag
  // stays set.
  if (s_exit_funcs == nullptr) s_exit_funcs = listed;
  else XAR_FREE(&listed);
}

void set_kvx_exit_func(ZelExitFunc function) {
  if (s_kvx_exit_func != nullptr && s_debug_level != 0) {
    zel_report_info("set_kvx_exit_func", "kvx_exit_func already set!");
  }
  // The new function replaces the old one even after the notice above.
  s_kvx_exit_func = function;
}

void zel_exit(int code) {
  // Only this one function is called here; the add_exit_func list is not walked by zel_exit
  // itself.
  if (s_kvx_exit_func != nullptr) s_kvx_exit_func(code);
  // zel_exit never returns, even when the installed function does.
  std::exit(code);
}

// ---- Debug log ----

static void log_make_module(int module) {
  s_log.exists = 1;
  // Later updates must keep the module's settings, so the starting values are written only once.
  // The caller has already checked the range of the index.
  if (s_log.module_made[module]) return;
  s_log.module_made[module] = 1;
  for (LogLevelRecord& record : s_log.levels[module]) record = {0, stderr};
}

// Action 1 changes the stream and leaves the enabled state alone; 2 and 3 enable one level or all;
// 4 and 5 disable one or all and clear the stream. Other actions change nothing.
static void log_apply(int action, LogLevelRecord* records, int level, FILE* stream) {
  switch (action) {
    case 1: records[level].stream = stream; break;
    case 2: records[level] = {1, stream}; break;
    case 3: for (int i = 0; i < LOG_LEVELS; i++) records[i] = {1, stream}; break;
    case 4: records[level] = {0, nullptr}; break;
    case 5: for (int i = 0; i < LOG_LEVELS; i++) records[i] = {0, nullptr}; break;
    default: break;
  }
}

static bool log_in_range(int module, int level) {
  return module >= 0 && module < LOG_MODULES && level >= 0 && level < LOG_LEVELS;
}

int zel_log_status_update(int action, int module, int level, FILE* stream, const char* caller,
                          const char* data) {
  // The level must be 0 to 2 even for actions 3 and 5, which do not use it. The result is 1 here
  // as well, so it does not tell a refusal from success.
  if (!log_in_range(module, level)) return 1;
  log_make_module(module);
  log_apply(action, s_log.levels[module], level, stream);
  printf("LOGGING STAT\n");
  char block[LOG_STATUS_BUFFER];
  snprintf(block, sizeof block,
           "\nAction     : %d\nApp Module : %d\nDbg Level  : %d\nCaller     : %s\nData       : %s\n",
           action, module, level, caller, data);
  // The status block goes to the stream passed in, not to the one stored in the record, which may
  // differ after actions 4 and 5.
  FILE* out = log_stream(stream);
  fprintf(out, "%s\n", block);
  fflush(out);
  return 1;
}

// Writes one log line: time, milliseconds, computer, process, caller, message.
static void log_write_line(FILE* stream, const char* caller, const char* format,
                           va_list arguments) {
  char message[LOG_MESSAGE_BUFFER];
  // The log's message is formatted by the C library, never by the print engine.
  if (vsnprintf(message, sizeof message, format, arguments) < 0) message[0] = '\0';
  SYSTEMTIME now;
  GetSystemTime(&now);
  char computer[LOG_COMPUTER_NAME] = "";
  // Without a name the field is left empty and the line is still written.
  if (!zel_get_computer_name(computer, sizeof computer)) computer[0] = '\0';
  char line[LOG_LINE_BUFFER];
  // Longer lines are cut; the newline is always kept.
  snprintf(line, sizeof line - 1, "%-9d %6d > %s - %d < %s: %s",
           static_cast<int>(time(nullptr)), static_cast<int>(now.wMilliseconds), computer,
           static_cast<int>(GetCurrentProcessId()), caller, message);
  FILE* out = log_stream(stream);
  fprintf(out, "%s\n", line);
  // Flushed after each line, so that it is not left in the stream's buffer if the process ends
  // abruptly.
  fflush(out);
}

int zel_log_message(int module, int level, const char* caller, const char* format, ...) {
  if (!s_log.exists) {
    fprintf(stderr, "DEBUG UTILITY NOT INITIALIZED:");
    fprintf(stderr, " first call zel_log_status_update()\n");
    return 1;
  }
  if (!log_in_range(module, level) || !s_log.module_made[module]) return 1;
  const LogLevelRecord* records = s_log.levels[module];
  // The lowest enabled level acts as the threshold and also supplies the stream. With only level 1
  // enabled, a message of level 0 is dropped, and one of level 2 is written to level 1's stream
  // although its own record is disabled.
  int lowest = 0;
  while (lowest < LOG_LEVELS && !records[lowest].enabled) lowest++;
  if (lowest == LOG_LEVELS || level < lowest) return 1;
  va_list arguments;
  va_start(arguments, format);
  log_write_line(records[lowest].stream, caller, format, arguments);
  va_end(arguments);
  return 1;
}

int zel_log_print(FILE* stream, const char* caller, const char* format, ...) {
  // Unlike zel_log_message, this only gives the notice and then writes the line anyway; modules
  // and levels play no part.
  if (!s_log.exists) {
    fprintf(stderr, "DEBUG UTILITY NOT INITIALIZED:");
    fprintf(stderr, "first call zel_log_status_update()\n");
  }
  va_list arguments;
  va_start(arguments, format);
  log_write_line(stream, caller, format, arguments);
  va_end(arguments);
  return 1;
}

// Takes the same arguments as zel_log_message and ignores them, returning the same 1.
int zel_log_disabled(int, int, const char*, const char*, ...) { return 1; }

int zel_log_query() { return 0; }
