// The call-trace log: entry, return and text lines of instrumented functions,
// indented by call depth, with a stack of entered names that checks returns.
#include "messages/calltrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "platform/files.h"

namespace {

constexpr char LINE_START[] = "llog:|";
constexpr char LEVEL_MARK[] = "...|";
// Formatted texts up to this size need no allocation.
constexpr int32_t TEXT_BUFFER = 512;

FILE* s_file = nullptr;
char s_file_name[LLOG_NAME_SIZE] = "";
int s_open = 0;
int32_t s_depth = 0;
int32_t s_max_depth = LLOG_DEFAULT_MAX_DEPTH;
char* s_stack[LLOG_STACK_MAX] = {};
int32_t s_top = -1;

// Lines are written only while the log is open and the deepest level
// reaches the line's depth.
bool writes_at(int32_t depth) { return s_open && s_max_depth >= depth; }

// "llog:|", a mark per level, the text (and " text" after a name), newline.
void write_line(int32_t depth, const char* first, const char* second) {
  fputs(LINE_START, s_file);
  for (int32_t level = 0; level < depth; level++) fputs(LEVEL_MARK, s_file);
  fputs(first != nullptr ? first : "", s_file);
  if (second != nullptr) {
    fputc(' ', s_file);
    fputs(second, s_file);
  }
  fputc('\n', s_file);
}

// Formats through the print engine into a local buffer, or a block of the
// text's full length when it does not fit, and writes the line. The bounded
// form leaves the engine's own result alone, so a caller may pass it.
void write_formatted(int32_t depth, const char* name, const char* format, va_list arguments) {
  char local[TEXT_BUFFER] = "";
  va_list again;
  va_copy(again, arguments);
  const int32_t length =
      format != nullptr ? zel_vsnprintf(local, sizeof local, format, arguments) : 0;
  char* text = local;
  if (length >= TEXT_BUFFER) {
    text = static_cast<char*>(getmem(length + 1));
    zel_vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
  }
  va_end(again);
  if (length < 0) local[0] = '\0';
  if (name != nullptr) {
    write_line(depth, name, text);
  } else {
    write_line(depth, text, nullptr);
  }
  if (text != local) rlsmem(text);
}

void release_stack() {
  for (int32_t i = 0; i <= s_top; i++) rlsmem_and_null(&s_stack[i]);
  s_top = -1;
}

}  // namespace

int llog_open(const char* name) {
  if (s_open || name == nullptr) return 0;
  FILE* file = win_fopen(name, "a");
  if (file == nullptr) return 0;
  s_file = file;
  snprintf(s_file_name, sizeof s_file_name, "%s", name);
  release_stack();
  s_depth = 0;
  s_open = 1;
  return 1;
}

int llog_close() {
  if (s_file != nullptr) fclose(s_file);
  s_file = nullptr;
  s_open = 0;
  return 1;
}

int llog_flush() {
  if (s_file != nullptr) fflush(s_file);
  return 1;
}

int llog_is_open() { return s_open; }

const char* llog_file_name() { return s_file_name; }

int llog_set_max_depth(int32_t depth) {
  if (depth < s_depth) return 0;
  s_max_depth = depth;
  return 1;
}

int32_t llog_get_max_depth() { return s_max_depth; }

int llog_enter(const char* name) {
  if (writes_at(s_depth)) {
    llog_stack_push(name);
    write_line(s_depth, name, nullptr);
  }
  s_depth++;
  return 1;
}

int llog_print(const char* format, ...) {
  if (!writes_at(s_depth)) return 1;
  va_list arguments;
  va_start(arguments, format);
  write_formatted(s_depth, nullptr, format, arguments);
  va_end(arguments);
  return 1;
}

int llog_return(const char* name, const char* format, ...) {
  s_depth--;
  if (!writes_at(s_depth)) return 1;
  if (s_top < 0 || name == nullptr || strcmp(s_stack[s_top], name) != 0) {
    dbg_err_crash("llog_return", "function name does not match stack");
  }
  llog_stack_pop(nullptr, 0);
  va_list arguments;
  va_start(arguments, format);
  // A NULL name is empty text: the line keeps its blank before the text.
  write_formatted(s_depth, name != nullptr ? name : "", format, arguments);
  va_end(arguments);
  return 1;
}

int llog_stack_push(const char* name) {
  if (name == nullptr || name[0] == '\0' || s_top + 1 >= LLOG_STACK_MAX) return 0;
  const size_t size = strlen(name) + 1;
  char* copy = static_cast<char*>(getmem(static_cast<int32_t>(size)));
  memcpy(copy, name, size);
  s_stack[++s_top] = copy;
  return 1;
}

int llog_stack_pop(char* buffer, int32_t size) {
  if (s_top < 0) return 0;
  if (buffer != nullptr && size > 0) {
    snprintf(buffer, static_cast<size_t>(size), "%s", s_stack[s_top]);
  }
  rlsmem_and_null(&s_stack[s_top]);
  s_top--;
  return 1;
}

// The copies are released too: once the index is back at -1 nothing else
// could reach them.
void llog_stack_clear() { release_stack(); }

void llog_reset() {
  llog_close();
  release_stack();
  s_file_name[0] = '\0';
  s_depth = 0;
  s_max_depth = LLOG_DEFAULT_MAX_DEPTH;
}
