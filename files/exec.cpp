// Command execution: formats commands into safely quoted command lines and
// runs them waited along PATH, detached, or through the COMSPEC interpreter.
#include "files/exec.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "platform/base.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

void zel_exec_hook_none() {}

namespace {

ZelExecHook exec_pre_hook = zel_exec_hook_none;
ZelExecHook exec_post_hook = zel_exec_hook_none;

// Characters that make the interpreter read a word other than literally.
constexpr const char* EXEC_SPECIAL_CHARS = " \t\"&|<>^%()";

bool exec_needs_forced_quotes(const std::string& text) {
  return text.empty() || text.find_first_of(EXEC_SPECIAL_CHARS) != std::string::npos;
}

// Appends `text` always inside double quotes, by the Windows rules, so that
// both a program and the interpreter read it back as one literal word.
void exec_append_forced(std::string* line, const std::string& text) {
  line->push_back('"');
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      backslashes++;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;  // escape them and the quote
    line->append(backslashes, '\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(backslashes * 2, '\\');  // they stand before the closing quote
  line->push_back('"');
}

// The interpreter's operators, kept bare when the format itself writes them.
bool exec_is_operator(const std::string& word) {
  static const char* const operators[] = {"&",  "&&", "||", "|",   ">",
                                          ">>", "<",  "2>", "2>>", "2>&1"};
  for (const char* op : operators) {
    if (word == op) return true;
  }
  return false;
}

// One finished word of a formatted command: a word that holds text of a
// conversion is quoted whenever it has anything the interpreter would read;
// the format's own words are quoted as a program needs them.
void exec_append_word(std::string* line, const std::string& word, bool from_argument) {
  if (from_argument && exec_needs_forced_quotes(word)) {
    if (!line->empty()) line->push_back(' ');
    exec_append_forced(line, word);
  } else if (!from_argument && exec_is_operator(word)) {
    if (!line->empty()) line->push_back(' ');
    *line += word;
  } else {
    win_append_quoted_argument(line, word.c_str());
  }
}

int exec_format_piece(char* buffer, size_t size, const char* directive, ...) {
  va_list arguments;
  va_start(arguments, directive);
  int32_t length = zel_vsnprintf(buffer, size, directive, arguments);
  va_end(arguments);
  return length;
}

// The length of the conversion directive at `format` ('%' first), or 0 when
// it is none the print engine knows.
size_t exec_directive_length(const char* format) {
  size_t at = 1;
  while (format[at] != '\0' && strchr("-+ #0", format[at]) != nullptr) at++;
  while (format[at] >= '0' && format[at] <= '9') at++;
  if (format[at] == '.') {
    at++;
    while (format[at] >= '0' && format[at] <= '9') at++;
  }
  char first = format[at];
  char second = first != '\0' ? format[at + 1] : '\0';
  if (first == 'l' && second != '\0' && strchr("diouxf", second) != nullptr) return at + 2;
  if (first == 'w' && second == 's') return at + 2;
  if (first == 'p' && (second == 'd' || second == 'f')) return at + 2;
  if (first != '\0' && strchr("dicouxXfeEgGs", first) != nullptr) return at + 1;
  return 0;
}

// Formats one directive with the next argument of `arguments` into `out`.
bool exec_format_directive(const char* directive, size_t length, va_list* arguments, char* out,
                           size_t size) {
  char text[ZEL_PRINT_DIRECTIVE_MAX + 1];
  if (length > static_cast<size_t>(ZEL_PRINT_DIRECTIVE_MAX)) return false;
  memcpy(text, directive, length);
  text[length] = '\0';
  char last = text[length - 1];
  char before = length >= 2 ? text[length - 2] : '\0';
  int32_t written;
  if (before == 'w' && last == 's') {
    written = exec_format_piece(out, size, text, va_arg(*arguments, const ZelWchar*));
  } else if (last == 's' || (before == 'p' && (last == 'd' || last == 'f'))) {
    written = exec_format_piece(out, size, text, va_arg(*arguments, const char*));
  } else if (before == 'l' && (last == 'd' || last == 'i')) {
    written = exec_format_piece(out, size, text, va_arg(*arguments, long));
  } else if (before == 'l' && strchr("oux", last) != nullptr) {
    written = exec_format_piece(out, size, text, va_arg(*arguments, unsigned long));
  } else if (strchr("feEgG", last) != nullptr) {
    written = exec_format_piece(out, size, text, va_arg(*arguments, double));
  } else if (strchr("dic", last) != nullptr) {
    written = exec_format_piece(out, size, text, va_arg(*arguments, int));
  } else {
    written = exec_format_piece(out, size, text, va_arg(*arguments, unsigned));
  }
  return written >= 0 && static_cast<size_t>(written) < size;
}

// A conversion's text for a command line the interpreter reads: each '%'
// doubled, which the interpreter reads back as one literal '%', so that no
// part of the text is replaced as a variable or an argument.
void exec_append_unreplaced(std::string* word, const char* text) {
  for (; *text != '\0'; text++) {
    word->push_back(*text);
    if (*text == '%') word->push_back('%');
  }
}

// Builds the command line of `format`: its literal text is read as a Windows
// command line (blanks separate words, quotes group), and each conversion's
// text is added to the current word literally (its '%'s doubled when the
// line goes through the interpreter). False for a format the print engine
// refuses.
bool exec_build_line(const char* format, va_list* arguments, size_t piece_size,
                     bool for_interpreter, std::string* line) {
  std::vector<char> piece(piece_size);
  std::string word;
  bool in_word = false, from_argument = false, quoted = false;
  auto end_word = [&]() {
    if (in_word) exec_append_word(line, word, from_argument);
    word.clear();
    in_word = from_argument = false;
  };
  for (size_t at = 0; format[at] != '\0';) {
    char c = format[at];
    if (c == '%' && format[at + 1] == '%') {
      word.push_back('%');
      in_word = true;
      at += 2;
    } else if (c == '%') {
      size_t length = exec_directive_length(format + at);
      if (length == 0) return false;
      if (!exec_format_directive(format + at, length, arguments, piece.data(), piece.size())) {
        return false;
      }
      if (for_interpreter) {
        exec_append_unreplaced(&word, piece.data());
      } else {
        word.append(piece.data());
      }
      in_word = from_argument = true;
      at += length;
    } else if (c == '\\') {
      size_t count = 0;
      while (format[at] == '\\') count++, at++;
      if (format[at] == '"') {
        word.append(count / 2, '\\');
        if (count % 2 == 1) word.push_back('"'), at++;  // an escaped quote
      } else {
        word.append(count, '\\');
      }
      in_word = true;
    } else if (c == '"') {
      if (quoted && format[at + 1] == '"') {
        word.push_back('"');
        at++;
      } else {
        quoted = !quoted;
      }
      in_word = true;
      at++;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      end_word();
      at++;
    } else {
      word.push_back(c);
      in_word = true;
      at++;
    }
  }
  end_word();
  return true;
}

enum class ExecFormat { ok, bad_format, too_long };

// Formats for entry `entry` with at most `max_length` characters of plain
// text, for the interpreter or for a program started directly; failures are
// reported under the entry's name.
ExecFormat exec_format(const char* entry, int max_length, bool for_interpreter, const char* format,
                       va_list arguments, std::string* line) {
  if (format == nullptr) {
    zel_report_fatal(entry, "bad format %s", "(null)");
    return ExecFormat::bad_format;
  }
  std::vector<char> plain(static_cast<size_t>(max_length) + 2);
  va_list copy;
  va_copy(copy, arguments);
  int32_t length = zel_vsnprintf(plain.data(), plain.size(), format, copy);
  va_end(copy);
  if (length < 0) {
    zel_report_fatal(entry, "bad format %s", format);
    return ExecFormat::bad_format;
  }
  if (length > max_length) {
    zel_report_fatal(entry, "resulting command string too long");
    return ExecFormat::too_long;
  }
  va_list again;
  va_copy(again, arguments);
  bool built = exec_build_line(format, &again, plain.size(), for_interpreter, line);
  va_end(again);
  if (!built) {
    zel_report_fatal(entry, "bad format %s", format);
    return ExecFormat::bad_format;
  }
  return ExecFormat::ok;
}

bool exec_handle_valid(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Starts `command` (a command line) directly or through the interpreter,
// with `flags`; false when it is not started.
bool exec_start(const char* command, bool via_interpreter, bool in_tmp, DWORD flags,
                PROCESS_INFORMATION* info) {
  if (command == nullptr) return false;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  std::string line;
  if (via_interpreter) {
    const char* interpreter = win_getenv("COMSPEC");
    if (interpreter == nullptr || strlen(interpreter) > static_cast<size_t>(EXEC_COMSPEC_MAX)) {
      return false;
    }
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!exec_handle_valid(startup.hStdInput) || !exec_handle_valid(startup.hStdOutput) ||
        !exec_handle_valid(startup.hStdError)) {
      return false;
    }
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The command goes to the interpreter as one argument, which it takes as
    // its command text with the quoting inside intact.
    win_append_quoted_argument(&line, interpreter);
    line += " /e:8196 /c ";
    exec_append_forced(&line, command);
  } else {
    line = command;
  }
  if (line.size() > static_cast<size_t>(EXEC_OS_LINE_MAX)) return false;
  std::string directory;
  if (in_tmp) {
    const char* tmp = win_getenv("TMP");
    if (tmp != nullptr && strlen(tmp) > static_cast<size_t>(EXEC_TMP_MAX)) return false;
    if (tmp != nullptr) directory = tmp;
  }
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  return CreateProcessA(nullptr, text.data(), nullptr, nullptr, 0, flags, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, info) != 0;
}

void exec_close(PROCESS_INFORMATION* info) {
  CloseHandle(info->hThread);
  CloseHandle(info->hProcess);
}

// Waits for a started child and closes its handles; its exit code.
int exec_wait(PROCESS_INFORMATION* info) {
  WaitForSingleObject(info->hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(info->hProcess, &code) == 0) code = static_cast<DWORD>(-1);
  exec_close(info);
  return static_cast<int>(code);
}

// Runs `words` (the first the program) and waits: the exit code, or -1
// when it cannot start. `application` names the program without a PATH
// search when given.
int exec_run_vector(const char* application, char* const* words, size_t count) {
  std::string line;
  for (size_t i = 0; i < count; i++) win_append_quoted_argument(&line, words[i]);
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (CreateProcessA(application, text.data(), nullptr, nullptr, 0, 0, nullptr, nullptr, &startup,
                     &info) == 0) {
    return -1;
  }
  return exec_wait(&info);
}

// The waited path of zel_run_command_line: the command split into words by
// the Windows rules (quoted words stay whole), run along PATH. Every word is
// taken: a program run without some of its arguments could do anything.
int exec_run_words(const char* command) {
  if (command == nullptr) return -1;
  std::vector<std::string> words = win_split_command_line(command);
  if (words.empty()) return -1;
  size_t bytes = 0;
  for (const std::string& word : words) bytes += word.size() + 1;
  if (bytes > static_cast<size_t>(EXEC_WORD_TEXT_MAX)) {
    zel_report_fatal("zel_run_command_line", "command of %d bytes of words not run: more than %d",
                     static_cast<int>(bytes), EXEC_WORD_TEXT_MAX);
    return -1;
  }
  std::vector<char*> vector;
  for (std::string& word : words) vector.push_back(word.data());
  return exec_run_vector(nullptr, vector.data(), vector.size());
}

const char* exec_error_text(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
      return strerror(EACCES);
    case ERROR_BAD_EXE_FORMAT:
      return strerror(ENOEXEC);
    default:
      return strerror(EINVAL);
  }
}

}  // namespace

void zel_set_pre_exec_hook(ZelExecHook hook) {
  exec_pre_hook = hook != nullptr ? hook : zel_exec_hook_none;
}

void zel_set_post_exec_hook(ZelExecHook hook) {
  exec_post_hook = hook != nullptr ? hook : zel_exec_hook_none;
}

int Dcl_com(const char* command) {
  if (zel_get_debug_level() == EXEC_DCL_TRACE_LEVEL) {
    printf("Dcl_com:  %s\n", command != nullptr ? command : "(null)");
    fflush(stdout);  // before the child writes to the same output
  }
  return zel_run_command_line(command, 1, nullptr);
}

int zel_run_command_line(const char* command, int mode, int* exit_code) {
  if (exit_code != nullptr) *exit_code = 0;
  exec_pre_hook();
  int result =
      mode == EXEC_MODE_BACKGROUND ? zel_spawn_detached(command, 1, 0) : exec_run_words(command);
  exec_post_hook();
  if (mode != EXEC_MODE_BACKGROUND && exit_code != nullptr) *exit_code = result < 0 ? -1 : result;
  return result;
}

int zel_spawn_detached(const char* command, int via_interpreter, int in_tmp) {
  PROCESS_INFORMATION info{};
  if (!exec_start(command, via_interpreter != 0, in_tmp != 0, DETACHED_PROCESS, &info)) return 0;
  exec_close(&info);
  return 1;
}

static int exec_run_process_flags(const char* command, int wait, int via_interpreter, int in_tmp,
                                  int* exit_code, DWORD flags) {
  exec_pre_hook();
  PROCESS_INFORMATION info{};
  bool started = exec_start(command, via_interpreter != 0, in_tmp != 0, flags, &info);
  if (exit_code != nullptr) *exit_code = started ? 1 : 0;
  if (started && wait) {
    int code = exec_wait(&info);
    if (exit_code != nullptr) *exit_code = code;
  } else if (started) {
    exec_close(&info);
  }
  exec_post_hook();
  return started ? 1 : 0;
}

int zel_run_process(const char* command, int wait, int via_interpreter, int in_tmp,
                    int* exit_code) {
  DWORD flags = via_interpreter && wait ? 0 : DETACHED_PROCESS;
  return exec_run_process_flags(command, wait, via_interpreter, in_tmp, exit_code, flags);
}

int zel_run_process_ex(const char* command, int wait, int via_interpreter, int no_hide, int in_tmp,
                       int* exit_code) {
  (void)no_hide;  // no console window is made here, so there is none to hide
  return exec_run_process_flags(command, wait, via_interpreter, in_tmp, exit_code, 0);
}

int zel_exec_command(int mode, const char* format, ...) {
  std::string line;
  va_list arguments;
  va_start(arguments, format);
  ExecFormat made = exec_format("zel_exec_command", EXEC_COMMAND_MAX,
                                mode == EXEC_MODE_BACKGROUND, format, arguments, &line);
  va_end(arguments);
  if (made != ExecFormat::ok) return -1;
  return zel_run_command_line(line.c_str(), mode, nullptr);
}

int zel_system_call(int* exit_code, int mode, const char* format, ...) {
  std::string line;
  va_list arguments;
  va_start(arguments, format);
  ExecFormat made = exec_format("zel_system_call", EXEC_SYSTEM_COMMAND_MAX,
                                mode == EXEC_MODE_BACKGROUND, format, arguments, &line);
  va_end(arguments);
  if (made != ExecFormat::ok) {
    if (exit_code != nullptr) *exit_code = -1;
    return EXEC_SYSTEM_FAILED;
  }
  int code = 0;
  int result = zel_run_command_line(line.c_str(), mode, &code);
  // A background start answers a started flag: not started is a failure too.
  if (mode == EXEC_MODE_BACKGROUND) code = result != 0 ? 0 : -1;
  if (exit_code != nullptr) *exit_code = code;
  return code >= 0 ? 0 : EXEC_SYSTEM_FAILED;
}

int zel_exec_background_shell(const char* format, ...) {
  std::string line;
  va_list arguments;
  va_start(arguments, format);
  ExecFormat made =
      exec_format("zel_exec_background_shell", EXEC_COMMAND_MAX, true, format, arguments, &line);
  va_end(arguments);
  if (made != ExecFormat::ok) return 0;
  return zel_spawn_detached(line.c_str(), 1, 0);
}

int zel_start_background_process(const char* format, ...) {
  std::string line;
  va_list arguments;
  va_start(arguments, format);
  ExecFormat made = exec_format("zel_start_background_process", EXEC_COMMAND_MAX, false, format,
                                arguments, &line);
  va_end(arguments);
  if (made != ExecFormat::ok) return 0;
  return zel_spawn_detached(line.c_str(), 0, 1);
}

int zel_exec_command_new(int wait, const char* format, ...) {
  std::string line;
  va_list arguments;
  va_start(arguments, format);
  ExecFormat made =
      exec_format("zel_exec_command_new", EXEC_COMMAND_MAX, true, format, arguments, &line);
  va_end(arguments);
  if (made != ExecFormat::ok) return -1;
  return zel_run_process(line.c_str(), wait, 1, 0, nullptr);
}

int zel_exec_command_ex(int wait, int via_interpreter, int no_hide, int in_tmp, int* exit_code,
                        const char* format, ...) {
  // Waiting always runs directly.
  int through = wait ? 0 : via_interpreter;
  std::string line;
  va_list arguments;
  va_start(arguments, format);
  ExecFormat made = exec_format("zel_exec_command_new", EXEC_COMMAND_MAX, through != 0, format,
                                arguments, &line);
  va_end(arguments);
  if (made != ExecFormat::ok) return -1;
  return zel_run_process_ex(line.c_str(), wait, through, no_hide, in_tmp, exit_code);
}

int run_win95(const char* command) { return zel_run_process(command, 1, 1, 0, nullptr); }

int zel_system_call_win95(int* exit_code, int mode, const char* format, ...) {
  (void)mode;
  std::string line;
  va_list arguments;
  va_start(arguments, format);
  ExecFormat made =
      exec_format("zel_system_call", EXEC_SYSTEM_COMMAND_MAX, true, format, arguments, &line);
  va_end(arguments);
  if (made != ExecFormat::ok) {
    if (exit_code != nullptr) *exit_code = -1;
    return EXEC_SYSTEM_FAILED;
  }
  fprintf(stderr, "going to call run_win95 with %s\n", line.c_str());
  int result = run_win95(line.c_str());
  if (exit_code != nullptr) *exit_code = result;
  // run_win95 answers a started flag: a command that did not start failed.
  return result <= 0 ? EXEC_SYSTEM_FAILED : 0;
}

int zel_spawn_for_version_check(char* line) {
  if (line == nullptr) return -1;
  int32_t count = 1;
  for (const char* at = line; *at != '\0'; at++) {
    if (isspace(static_cast<unsigned char>(*at))) count++;
  }
  char** vector = static_cast<char**>(getmem((count + 2) * static_cast<int32_t>(sizeof(char*))));
  int32_t word = 0;
  vector[word++] = line;
  for (char* at = line; *at != '\0'; at++) {
    if (isspace(static_cast<unsigned char>(*at))) {
      *at = '\0';
      vector[word++] = at + 1;
    }
  }
  vector[word] = nullptr;
  // The program is the path given: a bare name means the current directory.
  std::string program = vector[0];
  if (program.find_first_of("\\/:") == std::string::npos) program = ".\\" + program;
  exec_pre_hook();
  int result = vector[0][0] == '\0'
                   ? -1
                   : exec_run_vector(program.c_str(), vector, static_cast<size_t>(count));
  DWORD error = GetLastError();
  exec_post_hook();
  int answer = 0;
  if (result < 0) {
    fprintf(stderr, "zel_spawn_for_version_check() : SPAWN FAILED: %s\n",
            exec_error_text(vector[0][0] == '\0' ? ERROR_FILE_NOT_FOUND : error));
    answer = -1;
  } else if (result > 0) {
    fprintf(stderr, "zel_spawn_for_version_check() : SPAWNED PROCESS DID NOT EXIT NORMALLY\n");
  }
  rlsmem(vector);
  return answer;
}

int zel_access_ok(const char* path, int mode) {
  if (path == nullptr) return 0;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if ((mode & 2) != 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return 0;
  return 1;
}

int zel_find_plain_file(const char* name) {
  if (name == nullptr || strlen(name) > static_cast<size_t>(EXEC_FIND_NAME_MAX)) return 0;
  char pattern[EXEC_FIND_NAME_MAX + 3];
  snprintf(pattern, sizeof pattern, "%s%s", name, strchr(name, '.') != nullptr ? "" : ".*");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int plain = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
  FindClose(search);
  return plain;
}

void zel_noop() {}
