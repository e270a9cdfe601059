// Key-string messages: messages looked up by their English text (the key)
// in one process-wide hash table filled from the message files an index
// names, with loose key matching, a pseudo-translation for checking the
// texts, and the formatter msg_format with its own conversions.
#pragma once
#include <cstdint>
#include <cstdio>

#include "foundation/wtext.h"

// One slot of the table; key NULL for an empty slot. Both are getmem'd.
struct SmsgEntry {
  ZelWchar* key;      // may start with "%C" and a type letter
  ZelWchar* message;
};

// Names of loaded message files and index lines keep at most 63 characters.
constexpr int32_t SMSG_FILE_NAME_UNITS = 64;
// Lines of text message files keep at most 255 characters.
constexpr int32_t SMSG_LINE_UNITS = 256;
constexpr int32_t SMSG_START_PROBES = 8;
constexpr double SMSG_GROWTH = 1.618033;
// Largest table a compiled file may ask for (slots).
constexpr int32_t SMSG_TABLE_SIZE_MAX = 1 << 24;
// The largest table a compiled file may ask for: this many slots for each of
// its entries, and a few more for a small file.
constexpr int64_t SMSG_TABLE_SLOTS_PER_ENTRY = 4;
constexpr int64_t SMSG_TABLE_SLACK = 64;

// Compiled message files: "#compiled", then decimal fields at these
// offsets of the header, then the UTF-16LE text, then one entry per message
// of three signed 32-bit little-endian words (key offset, message offset,
// table slot).
constexpr char SMSG_COMPILED_MARK[] = "#compiled";
constexpr int32_t SMSG_COMPILED_MARK_SIZE = 9;
constexpr int32_t SMSG_HEADER_SIZE = 92;
constexpr int32_t SMSG_HEADER_STRINGS = 10;     // twice the number of entries
constexpr int32_t SMSG_HEADER_TEXT_LENGTH = 30; // wide characters
constexpr int32_t SMSG_HEADER_INDEX_SIZE = 50;  // bytes
constexpr int32_t SMSG_HEADER_TABLE_SIZE = 70;  // slots
constexpr int32_t SMSG_INDEX_ENTRY_SIZE = 12;
constexpr int32_t SMSG_READ_BLOCK = 512;

// Results of smsg_load_file.
constexpr int SMSG_LOAD_OK = 0;
constexpr int SMSG_LOAD_BAD_FILE = 1;    // a compiled file that does not hold together
constexpr int SMSG_LOAD_NOT_FOUND = 4;
constexpr int SMSG_LOAD_NOT_OPENED = 9;
constexpr int SMSG_LOAD_ALREADY = 105;

// Debug levels that change the table's behaviour.
constexpr int32_t SMSG_LEVEL_PSEUDO = 1;
constexpr int32_t SMSG_LEVEL_PSEUDO_B = 744;
constexpr int32_t SMSG_LEVEL_PSEUDO_C = 44729;
constexpr int32_t SMSG_LEVEL_TYPE_PREFIX = 6742571;
constexpr int32_t SMSG_LEVEL_QUOTE_3 = 1010;

// Output limits.
constexpr int32_t SMSG_PUT_BUFFER_MAX = 1024;  // smsg_put_buffer's own buffer
constexpr int32_t SMSG_UNICODE_UNITS = 768;    // smsg_write_unicode
constexpr int32_t SMSG_PSEUDO_UNITS = 256;     // pseudo-translation result
constexpr int32_t SMSG_PSEUDO_WORDS = 20;
constexpr int32_t SMSG_PSEUDO_WORD_CHARS = 29;
constexpr int32_t SMSG_PREFIX_MESSAGE_CHARS = 256;  // after a type prefix

// A quote marker: this character followed by one digit.
constexpr ZelWchar SMSG_QUOTE_MARK = 0x0003;

// The hash of a key (conversions and punctuation ignored) modulo size; 0 for
// a size of 0 (at debug level 1 the program ends).
uint32_t smsg_hash(const ZelWchar* key, int32_t size);
// 1 when the keys match: letters and digits only, ASCII case ignored,
// "%" with or without a digit skipped.
int smsg_key_equal(const ZelWchar* a, const ZelWchar* b);

// Loads the message files named by the index file `index_name` (".ndx").
// 1 when the table is loaded; a failure ends the program (0 only when the
// fatal exit returns in trap mode).
int smsg_init(const ZelWchar* index_name);
// One message file: counting (counting != 0) adds its sizes, loading reads
// it into the table. One of the SMSG_LOAD_ results.
int smsg_load_file(const ZelWchar* name, int counting);
// The free slot for the key (after its type prefix), growing the table
// when probing takes too long.
int32_t smsg_insert_pos(const ZelWchar* key);
// The message of the key (NULL when absent), changed by the debug level;
// `type` (may be NULL) gets the type letter or -1. With `report` a missing
// key is reported at a non-zero debug level.
const ZelWchar* smsg_lookup(const ZelWchar* key, int* type, int report);

// The pseudo-translation of a message, in a buffer shared by all calls.
const ZelWchar* smsg_pseudo_translate(const ZelWchar* message);
// 'h', 'm' or 'w' (either case); the previous letter, or -1 for another.
int smsg_set_vowel_suffix(ZelWchar letter);

// Formats `format` into `out` (size units with the terminator). Ten
// argument words: "%<digit>d" takes a pointer to int32_t, f e g a pointer
// to double, s a multibyte string, S a multibyte key, W a wide key, w a
// wide string. The length written, or -1 for a bad conversion or a word
// of 0.
int msg_format(ZelWchar* out, int size, const ZelWchar* format, intptr_t a0, intptr_t a1,
               intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7,
               intptr_t a8, intptr_t a9);
// Copies text without its quote markers into out (size units); returns out.
ZelWchar* smsg_strip_quotes(ZelWchar* out, int size, const ZelWchar* text);
// Tabs and U+A1A1 become blanks; cut at the first newline. In place.
ZelWchar* smsg_clean_line(ZelWchar* text);

// The formatted message of a multibyte key into out (size units; above
// SMSG_PUT_BUFFER_MAX that many; below 1 the whole result, up to
// SMSG_PUT_BUFFER_MAX units). NULL for a NULL key or output, or when the
// message does not format.
ZelWchar* smsg_put_buffer(ZelWchar* out, int size, const char* key, intptr_t a0, intptr_t a1,
                          intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6,
                          intptr_t a7, intptr_t a8, intptr_t a9);
// Size -1: `out` holds SMSG_PUT_BUFFER_MAX units.
ZelWchar* smsg_put_buffer_unbounded(ZelWchar* out, const char* key, intptr_t a0, intptr_t a1,
                                    intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                                    intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9);
// The formatted message (at most SMSG_UNICODE_UNITS units) written to a
// Unicode stream; the number of characters, -1 on failure.
int smsg_write_unicode(FILE* stream, const char* key, intptr_t a0, intptr_t a1, intptr_t a2,
                       intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7,
                       intptr_t a8, intptr_t a9);

// Writes the table to "hshtbl.dat" in the current directory; 0, or -1
// when the file cannot be written.
int smsg_dump_table();
// In compile mode a duplicate key ends the program. Returns the old mode.
int smsg_set_compile_mode(int on);

// The table as it stands, for reports and tests.
int32_t smsg_table_size();
const SmsgEntry* smsg_table_entry(int32_t slot);
int32_t smsg_max_probes();
int smsg_is_initialised();

// Forgets the table, the loaded files and every setting; the bound
// "smsg_put_buffer" hook then answers NULL. For tests only: the running
// programs never call it.
void smsg_reset();
