// Runs a command and collects its output.
#pragma once
#include <cstdint>

// Runs the command line with its standard output and error on a pipe and
// reads up to *size bytes of that output into `buffer`; the bytes read go to
// *size. A stream status (1 ok), or -1 for a NULL buffer.
int zel_read_command_output(const char* command, char* buffer, int32_t* size);
