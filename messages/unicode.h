// The map from Unicode values to the program's packed EUC codes in Japanese
// mode, filled once from the installation's code-table files, and the
// conversion of Unicode text through it.
#pragma once
#include <cstdint>

#include "files/pfa.h"
#include "foundation/wtext.h"

// The debug level that turns on the code tables' trace messages.
constexpr int32_t UNICODE_DEBUG_LEVEL = 8642633;
constexpr int32_t UNICODE_LINE_SIZE = 256;  // lines of at most 255 characters

// One code-table file: its name (type "txt"), the scan format of a line and
// the columns of the Unicode value, the local code and the Shift_JIS code
// (-1: no such column).
struct UnicodeTableFile {
  const char* name;
  const char* format;
  int32_t unicode_column;
  int32_t local_column;
  int32_t sjis_column;
};
// The files in reading order.
const UnicodeTableFile* unicode_table_files(int* count);

// Converts n Unicode units into packed codes; the number converted (a unit
// without a code stops the conversion there). 0 when the map cannot be made.
int unicode_to_local_codes(int n, const ZelWchar* in, ZelWchar* out);
// The map with the private-use block filled, or NULL.
uint16_t* unicode_table_init();
// Reads one code-table file into the map; `rec` is a scratch record.
void unicode_table_read_file(ZelFile* rec, const char* name, const char* format, int ucol,
                             int lcol, int scol);
// One line into the map: 1 added, 0 a problem.
int unicode_table_add_line(const char* name, const char* format, int ucol, int lcol, int scol,
                           const char* line);
// code - 0x40 for a code of the private-use block, else 0.
ZelWchar unicode_private_offset(uint16_t code);
// Forgets the map and the installation directory record (tests).
void unicode_table_reset();
