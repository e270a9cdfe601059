// Base services of the platform layer: environment, system names, time and
// process identity, under the Win32 names the system calls them by.
#pragma once
#include <cstdint>
#include <string>

using DWORD = uint32_t;
using BOOL = int;
using WORD = uint16_t;
using UINT = uint32_t;
using BYTE = uint8_t;
using WCHAR = char16_t;
using HANDLE = void*;

// Security attributes as Win32 callers pass them: only the inheritance flag
// is kept; descriptors are not.
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  void* lpSecurityDescriptor;
  BOOL bInheritHandle;
};

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

// Closes a handle of any kind of this layer (file, pipe, mapping, process,
// thread); 0 with ERROR_INVALID_HANDLE for anything else.
BOOL CloseHandle(HANDLE handle);

// The standard handles: those of descriptors 0, 1 and 2, or those that
// SetStdHandle (process.h) set; INVALID_HANDLE_VALUE with
// ERROR_INVALID_PARAMETER for any other number.
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
HANDLE GetStdHandle(DWORD which);

// The last-error word of the calling thread: every call of this layer that
// fails sets it.
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
DWORD GetLastError();
void SetLastError(DWORD error);

// Environment. Names match regardless of case, as on Windows, and the store
// is the process environment itself, so children inherit every change.

// Copies the value of `name` into `buffer` (at most `size` bytes with the
// terminator). Returns the length copied; when the buffer is too small, the
// size needed including the terminator; 0 when the variable is not set
// (ERROR_ENVVAR_NOT_FOUND). A found variable clears the last error, so that an
// empty value (0 as well) can be told from an unset one.
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size);
// Sets `name` to `value`; a NULL value removes the variable. Returns 1, or 0
// (ERROR_INVALID_PARAMETER) for a NULL or empty name or one that holds '='.
BOOL SetEnvironmentVariableA(const char* name, const char* value);

// The run-time library's getenv as Windows has it: the case-insensitive
// value, or NULL. The text stays valid until the variable next changes.
const char* win_getenv(const char* name);
// The run-time library's _putenv: "NAME=value" sets, "NAME=" removes.
// Returns 0, or -1 for a text without '='.
int win_putenv(const char* assignment);

// Replaces every %NAME% of `source` whose NAME is set by its value (names
// match regardless of case); a name that is not set, and a '%' with no
// closing one, stay as written. Writes at most `size` bytes with the
// terminator; returns the size of the whole result with its terminator
// (larger than `size` when it did not fit: `buffer` then holds nothing
// useful), or 0 for a NULL source (ERROR_INVALID_PARAMETER).
DWORD ExpandEnvironmentStringsA(const char* source, char* buffer, DWORD size);

// Machine defaults: at the first use of the environment, `windir` is set to
// C:\WINDOWS and `COMSPEC` to the interpreter zelcmd beside the running
// program when they are not set. `winbootdir` stays unset (a Windows NT
// machine).

// PATH is seen in Windows form: the first use of the environment turns the
// inherited native list ("/usr/bin:/bin") into "Z:\usr\bin;Z:\bin" (through
// win_from_native_path) and stores it back. This turns such a Windows list
// back into a native one for a native program: entries that name no native
// directory are dropped, relative ones kept relative. 1, or 0 for NULL.
BOOL win_native_path_list(const char* windows_list, std::string* out);

// System names and time.

// The computer name (the host name up to its first '.'). `size` holds the
// buffer size on entry and the name's length on success; on a buffer that is
// too small it holds the size needed and the answer is 0.
BOOL GetComputerNameA(char* buffer, DWORD* size);

struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
// The current UTC time.
void GetSystemTime(SYSTEMTIME* out);
// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
// Suspends the calling thread for at least `milliseconds` (0 yields only).
// On the virtual clock it moves the clock on instead of waiting.
void Sleep(DWORD milliseconds);

// The clock behind GetTickCount, Sleep and the windowing layer's timers:
// real (the monotonic clock), or virtual when a test asks or ZEL_UI_TEST=1
// is set at the first use. A virtual clock moves only when Sleep or the
// windowing layer's idle policy moves it, so tests never wait for real.
// Turns the virtual clock on at `start` (GetTickCount's value, which wraps at
// 2^32 as it would) or back to the real clock.
void win_clock_set_virtual(BOOL on, DWORD start);
BOOL win_clock_is_virtual();
// Milliseconds on the clock in use, without the 2^32 wrap (GetTickCount is
// its low 32 bits).
uint64_t win_clock_now();
// Moves a virtual clock on; does nothing on the real clock.
void win_clock_advance(uint64_t milliseconds);
// A real wait whatever the clock, for waits on other processes.
void win_sleep_real(DWORD milliseconds);
DWORD GetCurrentProcessId();

// The logged-on user's name (the passwd entry of the effective uid). `size`
// as for GetComputerNameA, but counting the terminator on success too; a uid
// without an entry fails with ERROR_NONE_MAPPED.
constexpr DWORD ERROR_NONE_MAPPED = 1332;
BOOL GetUserNameA(char* buffer, DWORD* size);

// The operating system as the system's checks see it: Windows NT
// (platform id 2) with the kernel's release numbers as version and build.
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};
// Fills `info` (its size word must be set); 1, or 0 when it is not. A set
// version (below) replaces the kernel's numbers.
BOOL GetVersionExA(OSVERSIONINFOA* info);
// The same packed: major version in the low byte, minor in the next, the
// build in the high word (NT: the top bit clear).
DWORD GetVersion();
// The Windows version that GetVersion and GetVersionExA answer in place of
// the kernel's: set by a test, or by ZEL_UI_WINVER ("3.51", "4.0") read at
// the first use; major 0 goes back to the kernel's numbers.
void win_set_version(DWORD major, DWORD minor);
// Reads a version text "<major>.<minor>" (each 0-255, the minor as written:
// "3.51" is 3 and 51, "4.0" is 4 and 0); false for anything else.
bool win_parse_version(const char* text, DWORD* major, DWORD* minor);

// The system default locale: 0x0411 (Japanese) under ANSI code page 932,
// else 0x0409 (English, United States).
using LCID = DWORD;
LCID GetSystemDefaultLCID();

// The processor, as far as the system reads it: its type (386, 486, 586 for
// every later x86, 4000, 21064...; 0 for a machine none of these names) and
// the count of processors online.
constexpr DWORD PROCESSOR_INTEL_386 = 386;
constexpr DWORD PROCESSOR_INTEL_486 = 486;
constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
constexpr DWORD PROCESSOR_PPC_601 = 601;
constexpr DWORD PROCESSOR_INTEL_IA64 = 2200;
constexpr DWORD PROCESSOR_MIPS_R4000 = 4000;
constexpr DWORD PROCESSOR_ALPHA_21064 = 21064;
struct SYSTEM_INFO {
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
};
void GetSystemInfo(SYSTEM_INFO* info);
