// The start of a Windows program: the library platform_start holds the C++
// `main` of every program that has a `WinMain`. Its main joins argv[1..]
// into a command line that the WinMain word rules (win_start_split) read
// back exactly, and calls WinMain inside the exception frame
// (win_call_guarded). Those two, the join and the program's path are in
// the platform library itself, so a program's tests can call them without
// this main.
//
// The command line as the program sees it:
// - lpCmdLine holds the words after the program's name, as Win32 gives it
//   (so a WinMain that puts its own name in front finds the words only once);
// - GetCommandLineA holds the whole line, the program's own path in Windows
//   form first: argv[0] made absolute against the current directory (links
//   not resolved; a bare name is looked for along PATH) and named through
//   the drive table, so a program on a CD mapped as D: reads "D:\zelboot".
//   A program that takes its directory from its first word splits this one.
// An argument the rules cannot carry (one that begins with a double quote,
// or holds a double quote and a blank or tab) is refused by name before
// WinMain runs: main prints why to standard error and ends with
// WIN_START_REFUSED, never splitting it in two.
#pragma once
#include <cstddef>
#include <string>

#include "platform/base.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

// Defined by the program; main calls it with this program's instance, no
// previous instance, the words after the program's name and SW_SHOWNORMAL.
// Its result is the exit code.
int WinMain(HINSTANCE instance, HINSTANCE previous, char* command_line, int show);

// The whole command line of the process, the program's path first; a buffer
// the program may split in place. "" before main has run.
char* GetCommandLineA();

// Exit code of a program whose arguments could not be carried.
constexpr int WIN_START_REFUSED = 120;
// Exit code of a program whose WinMain was ended by an exception.
constexpr int WIN_START_EXCEPTION = 255;

// The WinMain word rules, which split `line` in place: a word that begins
// with a double quote starts after it and ends at the next double quote; any
// other word ends at the next blank or tab (a double quote inside it is part
// of it); the character ending a word is overwritten with the terminator and
// the blanks and tabs after it are skipped. At most `capacity` words; their
// starts go to `words`, the count is returned.
int win_start_split(char* line, char** words, int capacity);

// Appends `word` to `line` (a blank first when `line` is not empty) so that
// win_start_split reads it back: as it stands, or in double quotes when it
// is empty or holds a blank or tab. 0 with the reason in `why` (may be
// NULL) when the rules cannot carry it.
BOOL win_start_append_word(std::string* line, const char* word, std::string* why);

// The command line main builds: `program` then argv[1..argc). 0 with a
// message naming the argument in `error` when one cannot be carried.
BOOL win_start_join(const char* program, int argc, const char* const* argv, std::string* line,
                    std::string* error);

// The Windows form of the program path argv0 (see above) into `out`; 1, or
// 0 when it has none or `out` is too small.
BOOL win_start_program_path(const char* argv0, char* out, size_t size);

// Exception codes as Win32 reports them.
constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091u;
constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093u;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u;
constexpr DWORD EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
// A C++ exception that left the body, as the Windows C++ run-time marks it.
constexpr DWORD EXCEPTION_CPP = 0xE06D7363u;

// Runs body(context) inside an exception frame: 0 when it returns, else the
// code of what ended it: a C++ exception (EXCEPTION_CPP) or a hardware fault
// of the calling thread (access violation, division by zero, stack overflow
// ...; the handler runs on an alternate signal stack). The fault's frames are
// left without their destructors, as a trap leaves them. A signal that was
// raised (raise, kill) rather than caused by an instruction keeps its meaning:
// it goes to whatever handled it before, or does what it does by default.
// Frames nest; the innermost catches.
DWORD win_call_guarded(void (*body)(void* context), void* context);
