// Message files in their two forms: compiled (a 79-byte ASCII header, a
// ready-made hash table and a UTF-16 text block) and text (a define line per
// message with its text in a comment), with the checks that tell them apart
// and the loaders that fill a file descriptor.
#pragma once
#include <cstdint>
#include <cstdio>

#include "messages/msgcat.h"

// Compiled header: "#msgcmp ", '~', five 10-byte decimal fields (format
// number, first, last, hash size, text length), 19 bytes not read, '~'.
constexpr int32_t MSTG_HEADER_SIZE = 79;
constexpr const char MSTG_COMPILED_MAGIC[] = "#msgcmp ";
constexpr int32_t MSTG_FIELD_WIDTH = 10;
constexpr int32_t MSTG_FIELD_FORMAT = 9;
constexpr int32_t MSTG_FIELD_FIRST = 19;
constexpr int32_t MSTG_FIELD_LAST = 29;
constexpr int32_t MSTG_FIELD_HASH_SIZE = 39;
constexpr int32_t MSTG_FIELD_TEXT_LENGTH = 49;
constexpr int32_t MSTG_FIELD_END = 78;
// Bytes of one table slot in a compiled file.
constexpr int32_t MSTG_SLOT_BYTES = 8;
// The first line of a text file.
constexpr const char MSTG_TEXT_MAGIC[] = "/*MESSAGE_INCLUDE";

// MSTG_STATE_COMPILED or MSTG_STATE_TEXT and the file's own range, or
// MSTG_STATE_INVALID with "Unable to validate message file %ws".
int32_t mstg_validate_file(const ZelWchar* name, FILE* stream, int32_t* first, int32_t* last);
int mstg_check_compiled_header(FILE* stream, int32_t* first, int32_t* last);
int mstg_check_text_header(FILE* stream, int32_t* first, int32_t* last);

// Loads the descriptor's table and text from the opened file (NULL when
// nothing could be opened); 1 loaded, 0 failed. The name is released in
// every case. A compiled file is refused unless its blocks fit in the file,
// every used slot names a 24-bit number and an offset inside the text block,
// the block ends with a 0 unit and at least one slot is empty.
int mstg_load_file(MstgFileDesc* desc, FILE* stream);

// Readers of the text form. Lines and entries live in buffers shared by all
// calls, valid until the next call; NULL at the end of the file.
const ZelWchar* mstg_read_line(FILE* stream, int skip_empty);
const ZelWchar* mstg_read_entry(FILE* stream);
// Reads up to the line whose comment text is "MESSAGE_START"; 1 found.
int mstg_skip_to_start(FILE* stream);
// The next message's text (new string, released by the caller with rlsmem)
// and number; NULL at "MESSAGE_END" or the end of the file.
ZelWchar* mstg_next_message(FILE* stream, int32_t* number, int report_errors);
// The processed comment text of an entry (new string) or NULL; cuts the
// comment off the entry.
ZelWchar* mstg_comment_text(ZelWchar* entry);
// Every newline, and carriage return + newline, as backslash + "n" (new
// string).
ZelWchar* mstg_escape_newlines(const ZelWchar* text);
