// Command execution: programs run waited along PATH, started detached, or
// handed to the command interpreter named by COMSPEC, with a pair of
// process-wide hooks around every start that waits.
//
// Entries that take a format build their command from it word by word: the
// format's own blanks and quotes separate words (as a Windows command line),
// and the text of a conversion always stays inside the word it appears in,
// quoted where needed, so that a formatted name holding blanks, quotes, "&",
// "|" or "%" reaches the program as exactly the argument it was. Where the
// command goes through the interpreter, each '%' of a conversion's text is
// written "%%" (which the interpreter reads back as one '%'), so that no
// text of a conversion is replaced as a variable; a command started
// directly holds the text as it is. The format's own text is command text:
// through the interpreter its "%NAME%" (written "%%NAME%%" in the format)
// is replaced.
#pragma once
#include <cstdint>

// Command buffers: a formatted command of the short entries holds at most
// EXEC_COMMAND_MAX characters, one of the system calls at most
// EXEC_SYSTEM_COMMAND_MAX.
constexpr int EXEC_COMMAND_MAX = 511;
constexpr int EXEC_SYSTEM_COMMAND_MAX = 2046;
// Word split of a waited command: every word is taken, their text with
// terminators in at most EXEC_WORD_TEXT_MAX bytes (a longer one is refused).
constexpr int EXEC_WORD_TEXT_MAX = 2078;
// The command line handed to the operating system, the interpreter path
// from COMSPEC and the TMP directory.
constexpr int EXEC_OS_LINE_MAX = 2079;
constexpr int EXEC_COMSPEC_MAX = 283;
constexpr int EXEC_TMP_MAX = 255;
// Mode of zel_exec_command, zel_system_call and zel_run_command_line that
// starts through the interpreter without waiting; any other mode waits.
constexpr int EXEC_MODE_BACKGROUND = 2;
// Result of the system calls for a bad format, a text too long or a failed
// start.
constexpr int EXEC_SYSTEM_FAILED = 100;
// The name length zel_find_plain_file accepts.
constexpr int EXEC_FIND_NAME_MAX = 77;
// The debug level that traces Dcl_com.
constexpr int32_t EXEC_DCL_TRACE_LEVEL = 98765;

using ZelExecHook = void (*)();
void zel_exec_hook_none();
void zel_set_pre_exec_hook(ZelExecHook hook);
void zel_set_post_exec_hook(ZelExecHook hook);

// The command line run waited and directly (not formatted again).
int Dcl_com(const char* command);
// Mode 2: nonzero when started through the interpreter; else the exit code,
// -1 when it cannot start; -1 for a bad format.
int zel_exec_command(int mode, const char* format, ...);
// 0, or 100 when the format is bad, the text too long or the start failed;
// the exit code (-1 on failure) to `exit_code` when it is not NULL.
int zel_system_call(int* exit_code, int mode, const char* format, ...);
// Through the interpreter, not waited; nonzero when started.
int zel_exec_background_shell(const char* format, ...);
// Directly, detached, in the TMP directory; nonzero when started.
int zel_start_background_process(const char* format, ...);
// Through the interpreter; nonzero when started, 0 when not, -1 for a bad
// format.
int zel_exec_command_new(int wait, const char* format, ...);
// As zel_exec_command_new with every flag given (waiting always runs
// directly); the exit code to `exit_code`.
int zel_exec_command_ex(int wait, int via_interpreter, int no_hide, int in_tmp, int* exit_code,
                        const char* format, ...);
// The command line through the interpreter, waited; nonzero when started.
int run_win95(const char* command);
// As zel_system_call through run_win95; `mode` is not read.
int zel_system_call_win95(int* exit_code, int mode, const char* format, ...);
// Splits `line` in place at every white-space character and runs its first
// word (no PATH search) waited; 0, or -1 when it cannot start.
int zel_spawn_for_version_check(char* line);
// Starts `command` without waiting, through the interpreter or directly,
// in the TMP directory when asked; nonzero when started.
int zel_spawn_detached(const char* command, int via_interpreter, int in_tmp);
// Mode 2: detached through the interpreter (the started flag); else split
// into words and run waited along PATH (the exit code, -1 when it cannot
// start). `exit_code` (may be NULL) gets the waited result.
int zel_run_command_line(const char* command, int mode, int* exit_code);
// Starts `command`, waits when asked; `exit_code` (may be NULL) gets the
// started flag, then the exit code of a waited child. Nonzero when started.
int zel_run_process(const char* command, int wait, int via_interpreter, int in_tmp, int* exit_code);
int zel_run_process_ex(const char* command, int wait, int via_interpreter, int no_hide, int in_tmp,
                       int* exit_code);

// 1 when `path` exists and, for a mode with the write bit 2, is not
// read-only; else 0.
int zel_access_ok(const char* path, int mode);
// 1 when the first directory entry matching `name` (".*" appended when it
// holds no dot) is not a directory; 0 when it is or nothing matches.
int zel_find_plain_file(const char* name);
void zel_noop();
