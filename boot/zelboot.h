// zelboot, the start stub of the CD: picks the build of zelsetup that fits
// the machine from the environment, puts the two directory variables into
// the environment and starts that build with the CD directory, "install",
// the language option and the words it was given. Everything it prints goes
// to "setup.stdout" in the current directory.
#pragma once
#include <cstddef>

#include "platform/base.h"

// Exit codes of the stub.
constexpr int ZELBOOT_STARTED = 0;      // zelsetup was started
constexpr int ZELBOOT_TOO_MANY = 1;     // more than four words to pass on
constexpr int ZELBOOT_NO_MACHINE = 2;   // no machine type found: the help lines
constexpr int ZELBOOT_START_FAILED = 3; // WinExec answered below 32
constexpr int ZELBOOT_TOO_LONG = 4;     // a value does not fit its work buffer

constexpr int ZELBOOT_MAX_WORDS = 50;      // words of the command line
constexpr int ZELBOOT_MAX_ARGUMENTS = 5;   // the program's path and four to pass on
constexpr size_t ZELBOOT_BUFFER_SIZE = 256;  // each work buffer and the command line

// What starts zelsetup: WinExec unless a test or the fuzz target sets
// another. Returns the one it replaces; NULL puts WinExec back.
using ZelbootStart = UINT (*)(const char* command_line, UINT show);
ZelbootStart zelboot_set_start(ZelbootStart start);

// 1: output goes to "setup.stdout" (opened with "a" on first use and kept
// open); 0: to standard output.
void zelboot_set_no_console(int flag);
// Formats and appends to the output, flushing it; the number of characters,
// or -1 when "setup.stdout" cannot be opened (nothing is printed then).
int zelboot_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Closes "setup.stdout" when it is open (the program ends right after; tests
// that run the stub more than once in one process need it).
void zelboot_close_output();

// The directory part of `path`: the text before its last backslash, into
// `directory` (`size` bytes). 1 when cut; 0 when the path holds no
// backslash; -1 when the part does not fit. `directory` is "" unless 1.
int get_lp_path(char* directory, size_t size, const char* path);

// The stub's work on its words (the program's path first): the exit code.
int zelboot_main(int argc, char** argv);
// The stub's WinMain on its whole command line: output to "setup.stdout",
// the line split in place by the WinMain word rules, then zelboot_main. The
// exit code; the output is closed on return.
int zelboot_winmain(char* command_line);
