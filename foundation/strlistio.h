// String lists read from and written to streams, one text a line.
#pragma once
#include "files/streams.h"
#include "foundation/wtext.h"

// Bytes of the line buffer of the readers (the terminator included).
constexpr int32_t ZEL_STRLIST_LINE_BYTES = 10000;

// A new list of the stream's lines without their newlines (a last line
// without one is kept); NULL on a read error or a line that does not fit.
char** zel_strlist_read(PF_File_Ptr stream);
ZelWchar** zel_wstrlist_read(PF_File_Ptr stream);
// Writes each element and a newline; the first failing stream status, else
// PFU_SUCCESS.
int zel_strlist_write(PF_File_Ptr stream, char* const* list);
int zel_wstrlist_write(PF_File_Ptr stream, ZelWchar* const* list);
