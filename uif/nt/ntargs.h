// The entry of the Win32 program: the command line cut into the argument
// vector handed to zel_main, and the exception frame around it.
#pragma once
#include <cstdint>

#include "platform/winstart.h"

// Most entries of the argument vector, its fixed first entry included.
constexpr int NT_MAX_ARGS = 50;

// Cuts `line` in place into `argv` (room for NT_MAX_ARGS entries): entry 0
// is "zel", then up to 49 words by the WinMain word rules; words past the
// 49th are ignored. Answers the count; argv[count] is not written.
int NtSplitCommandLine(char* line, char** argv);

// The program's body, supplied by every program that links the entry.
[[noreturn]] void zel_main(int argc, char** argv);

// What the entry stored for the run.
void NtStoreInstance(HINSTANCE instance, HINSTANCE previous, int32_t show);
HINSTANCE NtGetInstanceHandle();
HINSTANCE NtGetPreviousInstance();
int32_t NtGetShowState();
