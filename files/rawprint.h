// Raw printing: the spooler wrappers, the default-printer lookup, and the
// two steps that prepare and run a print command, which either names a
// program or sends the file unchanged to a printer through the spooler
// ("WINDOWS_PRINT_MANAGER [<printer>|DEFAULT]").
#pragma once
#include <cstdint>

#include "platform/base.h"

constexpr const char* ZEL_PRINT_MANAGER = "WINDOWS_PRINT_MANAGER";
// The separator around the printer name in a prepared command.
constexpr char ZEL_PRINT_PRINTER_MARK = '!';
// The prepared command and the default printer's name hold at most this
// many bytes with the terminator.
constexpr int ZEL_PRINT_COMMAND_SIZE = 255;
constexpr int ZEL_PRINT_PRINTER_SIZE = 255;
// The profile's "device" text when there is none.
constexpr const char* ZEL_PRINT_NONE_FOUND = "none_found";
// Files are sent in blocks of this many bytes.
constexpr int ZEL_PRINT_BLOCK = 4096;

// 1 and the default printer's name in `out` (ZEL_PRINT_PRINTER_SIZE bytes);
// 0 and the empty text when there is none. A "device" entry without ','
// names the printer as a whole.
int WIN32_get_default_printer(char* out);
// Closes what `*printer` still holds, opens `name`, starts a raw document
// named `document` and its first page; 1, or 0 with `*printer` NULL.
int WIN32_open_printer(const char* name, const char* document, HANDLE* printer);
// The count of bytes written; -1 when no printer is open or the spooler
// refuses the bytes (the printer is then closed).
int WIN32_write_printer(HANDLE* printer, const void* bytes, int count);
// Ends page and document and closes; 1 when nothing was open or the
// document ended. `*printer` becomes NULL.
int WIN32_close_printer(HANDLE* printer);

// Prepares `command` for running. A command naming a program keeps its
// text (the 's' of its first "%s"/"%S" placeholder lower-cased in place)
// and `*out` is `command`; a print-manager command gives
// "WINDOWS_PRINT_MANAGER !<PRINTER>! %s" in a static buffer. 0 when the
// default printer is wanted and there is none.
int zel_print_command_prepare(char* command, const char** out);
// Puts `file` in the place of the prepared command's "%s", as text: nothing
// of the command, the printer name or the file is read as a format. In a
// program's command the file name becomes exactly one argument (quoted by
// the Windows command-line rules); in a print-manager command it stands as
// it is. A command without a placeholder is copied. 1, or 0 when `out`
// (`size` bytes) is too small or an argument is NULL.
int zel_print_command_fill(const char* prepared, const char* file, char* out, int size);
// Runs a filled command: a program's command waited through Dcl_com
// (answers 1); a print-manager command sends the file to its printer (the
// close result, 0 on failure).
int zel_print_command_run(const char* command);
