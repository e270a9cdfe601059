// Processes, anonymous pipes, threads and waits in Win32 form over
// posix_spawn, pipe2, pidfds, threads and poll. Handles are those of the
// platform's handle table (see CloseHandle in base.h): an inheritable handle
// keeps its value in a child started with handle inheritance.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base.h"

// Makes SIGPIPE ignored in this process, so that a vanished reader turns a
// write into an error rather than the end of the process. Pipe, process and
// socket start-up calls do it themselves.
void win_ignore_sigpipe();

// ---- Pipes ----

// An anonymous pipe; `security` with bInheritHandle makes both handles
// inheritable. `size` (0: the system's default) sets the pipe's capacity as
// far as the system allows. 1, or 0 with the last error.
BOOL CreatePipe(HANDLE* read_end, HANDLE* write_end, SECURITY_ATTRIBUTES* security, DWORD size);
// Bytes waiting in a pipe without reading them: up to `size` bytes copied to
// `buffer` (may be NULL), the count to `read` and the total waiting to
// `available` (each may be NULL; `left` gets 0). 0 with ERROR_BROKEN_PIPE
// when nothing waits and every writer is gone.
BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD size, DWORD* read, DWORD* available,
                   DWORD* left);

// ---- Handles ----

constexpr DWORD HANDLE_FLAG_INHERIT = 0x1;
BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags);
BOOL GetHandleInformation(HANDLE handle, DWORD* flags);

constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
// The pseudo handle of the calling process (only this process's handles can
// be duplicated: both process arguments must be it).
HANDLE GetCurrentProcess();
BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, HANDLE* target,
                     DWORD access, BOOL inherit, DWORD options);

// GetStdHandle and the STD_*_HANDLE numbers are in base.h.
// Sets the standard handle a child started without STARTF_USESTDHANDLES
// gets in place of descriptor 0, 1 or 2.
BOOL SetStdHandle(DWORD which, HANDLE handle);

// ---- Processes ----

struct STARTUPINFOA {
  DWORD cb;
  char* lpReserved;
  char* lpDesktop;
  char* lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
constexpr DWORD STARTF_USESHOWWINDOW = 0x1;
constexpr DWORD STARTF_USESTDHANDLES = 0x100;
constexpr WORD SW_HIDE = 0;
constexpr WORD SW_SHOWNORMAL = 1;
constexpr WORD SW_SHOWMINNOACTIVE = 7;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// Creation flags. DETACHED_PROCESS and CREATE_NEW_CONSOLE start the child in
// a session of its own, so it outlives the parent's terminal; the others are
// accepted and have nothing to do here.
constexpr DWORD DEBUG_PROCESS = 0x1;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD DETACHED_PROCESS = 0x8;
constexpr DWORD CREATE_NEW_CONSOLE = 0x10;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x200;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_DIRECTORY = 267;

// Starts a program. The command line is split into arguments by the
// Windows rules (win_split_command_line); the program is `application`
// when given, else the first argument. A name without a directory is looked
// for in the current directory, then along PATH (Windows form); each place
// tries the name as given, then with ".exe" and ".com" dropped or added as
// needed. A ".bat" or ".cmd" file runs through the interpreter that COMSPEC
// names ("/c" and the file with its arguments). The child gets the standard
// handles of `startup` when STARTF_USESTDHANDLES is set (else the caller's),
// every inheritable handle when `inherit` is set (else only the standard
// ones), the environment block `environment` ("A=1\0B=2\0\0"; NULL: the
// caller's), PATH and HOME turned back into native form, and the current
// directory `directory` (Windows form; NULL: the caller's). A program that
// cannot be found fails with ERROR_FILE_NOT_FOUND; one that cannot run with
// ERROR_BAD_EXE_FORMAT or ERROR_ACCESS_DENIED; a `directory` that is no
// directory fails with ERROR_DIRECTORY. `info` gets a process handle
// and a thread handle (a second handle to the process), and the ids.
BOOL CreateProcessA(const char* application, char* command_line,
                    SECURITY_ATTRIBUTES* process_security, SECURITY_ATTRIBUTES* thread_security,
                    BOOL inherit, DWORD flags, void* environment, const char* directory,
                    STARTUPINFOA* startup, PROCESS_INFORMATION* info);

// The Windows rules for a command line: blanks and tabs separate arguments,
// double quotes group (a doubled quote inside quotes stands for one), 2n
// backslashes before a quote give n and the quote groups, 2n+1 give n and a
// literal quote; other backslashes are literal.
std::vector<std::string> win_split_command_line(const char* command_line);
// Appends `argument` to `command_line` (a blank first when it is not empty)
// quoted so that win_split_command_line gives it back unchanged.
void win_append_quoted_argument(std::string* command_line, const char* argument);

// The Windows 3.1 start of a program: `command_line` split by the Windows
// rules and started detached through CreateProcessA (so the program search,
// the ".exe" rule and the drive table apply), `show` passed as its show
// state. Above 31 when started; else 0 (out of resources), 2 (the file is
// not found), 3 (its directory is not found) or 11 (it is no program that
// can run here).
constexpr UINT WINEXEC_STARTED = 33;
UINT WinExec(const char* command_line, UINT show);

constexpr DWORD STILL_ACTIVE = 259;
// The exit code of an ended process (a process ended by a signal gives
// 128 + the signal number), or STILL_ACTIVE.
BOOL GetExitCodeProcess(HANDLE process, DWORD* code);
// Ends the process at once (SIGKILL); its exit code becomes `code`.
BOOL TerminateProcess(HANDLE process, UINT code);

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001F0FFF;
// A handle to the running process `pid` (a pidfd); NULL with
// ERROR_INVALID_PARAMETER when there is none. The exit code of a process that
// is not our child cannot be read: it reads as 0 once the process is gone.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid);
DWORD GetProcessId(HANDLE process);
// Ends the calling process with `code`.
[[noreturn]] void ExitProcess(UINT code);

// ---- Threads ----

using LPTHREAD_START_ROUTINE = DWORD (*)(void* argument);
// A thread that runs `start(argument)`; its result is the exit code.
// `stack_size` 0 means the default. CREATE_SUSPENDED is not supported.
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, size_t stack_size,
                    LPTHREAD_START_ROUTINE start, void* argument, DWORD flags, DWORD* thread_id);
// Ends the calling thread (created by CreateThread) with `code`.
[[noreturn]] void ExitThread(DWORD code);
BOOL GetExitCodeThread(HANDLE thread, DWORD* code);
// Cancels a thread created by CreateThread: it ends at its next
// cancellation point (a blocking call), its frames unwound, with `code`.
// 1 also for a thread that has already ended.
BOOL TerminateThread(HANDLE thread, DWORD code);
DWORD GetCurrentThreadId();

// ---- Waits ----

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// Process and thread handles are signalled when they have ended; a pipe's
// read end when bytes wait or the writers are gone. Returns WAIT_OBJECT_0 +
// the index of the (first) signalled handle, WAIT_TIMEOUT, or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                             DWORD milliseconds);
