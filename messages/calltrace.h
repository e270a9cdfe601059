// The call-trace log: instrumented functions write a line when they are
// entered and when they return, indented by their call depth, into a text
// file opened for appending; a stack of the entered names checks that each
// return belongs to the function entered last. Silent until the file is open.
#pragma once
#include <cstdint>

// The remembered file name keeps its first 255 characters.
constexpr int32_t LLOG_NAME_SIZE = 256;
// The name stack holds at most this many names.
constexpr int32_t LLOG_STACK_MAX = 100;
// Lines are written down to this depth at start.
constexpr int32_t LLOG_DEFAULT_MAX_DEPTH = 100;

// Opens the file (a Windows-form name) for appending, remembers its name,
// empties the name stack and sets the depth to 0; 1, or 0 when the log is
// already open or the file cannot be opened.
int llog_open(const char* name);
// Closes the file; 1.
int llog_close();
// Flushes the file; 1.
int llog_flush();
int llog_is_open();
const char* llog_file_name();

// 1 and the new deepest level written, or 0 and no change when `depth` is
// below the current depth.
int llog_set_max_depth(int32_t depth);
int32_t llog_get_max_depth();

// The entry line of a function: pushes its name and writes it at the current
// depth, then the depth grows by one (also while the log is closed); 1.
int llog_enter(const char* name);
// A line of the caller's formatted text at the current depth; 1.
int llog_print(const char* format, ...);
// The depth shrinks by one; the name must be the top of the stack (else
// dbg_err_crash reports it), the top is popped and the line "name text"
// written at the new depth; 1.
int llog_return(const char* name, const char* format, ...);

// Pushes a copy of the name; 0 when the stack is full or the name is NULL or
// empty, else 1.
int llog_stack_push(const char* name);
// Copies the top name into `buffer` when given (at most size - 1 characters
// and a terminator), releases it and pops; 0 for an empty stack, else 1.
int llog_stack_pop(char* buffer, int32_t size);
// Empties the stack.
void llog_stack_clear();

// Closes the log and forgets the name, the stack, the depth and the deepest
// level, as at start. For tests only: the running programs never call it.
void llog_reset();
