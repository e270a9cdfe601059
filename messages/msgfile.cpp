// Message files: the checks that tell compiled from text files, the loader
// of each form into a file descriptor, and the readers of the text form
// (lines with continuation, entries, comment texts).
#include "messages/msgfile.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "messages/msgcat.h"
#include "messages/restext.h"

namespace {

constexpr int32_t UNIT = static_cast<int32_t>(sizeof(ZelWchar));
constexpr int32_t LINE_FIRST_UNITS = 81;
constexpr int32_t LINE_GROWTH = 100;
constexpr int32_t ENTRY_FIRST_UNITS = 1000;
constexpr int32_t ENTRY_GROWTH = 1000;
// A growing buffer never asks for more than this many units.
constexpr int64_t BUFFER_MAX_UNITS = INT32_MAX / UNIT - 1;
// Longest define part and longest end entry that are parsed.
constexpr int32_t DEFINE_MAX = 250;
constexpr int32_t END_ENTRY_MAX = 499;
constexpr int32_t SCAN_WIDE_ROOM = ZEL_SCAN_WIDE_MAX + 1;
// Numbers of the decimal header fields are held below this magnitude.
constexpr int64_t FIELD_LIMIT = int64_t{1} << 40;

static_assert(sizeof(MstgHashEntry) == MSTG_SLOT_BYTES);

// A wide buffer shared by all calls of one reader.
struct WideBuffer {
  ZelWchar* data;
  int32_t units;  // capacity, terminator included
  int32_t length;
};

WideBuffer s_line = {nullptr, 0, 0};
WideBuffer s_entry = {nullptr, 0, 0};

// Room for one more unit and a terminator; false when the buffer may not
// grow further (the unit is then dropped).
bool buffer_room(WideBuffer* buffer, int32_t first, int32_t growth) {
  if (buffer->data == nullptr) {
    buffer->data = static_cast<ZelWchar*>(getmem(first * UNIT));
    buffer->units = first;
  }
  if (buffer->length + 1 < buffer->units) return true;
  // At least the step, and half the size once that is more, so that a very
  // long line costs linear time rather than a copy per step.
  const int64_t step = growth > buffer->units / 2 ? growth : buffer->units / 2;
  int64_t wanted = int64_t{buffer->units} + step;
  if (wanted > BUFFER_MAX_UNITS) wanted = BUFFER_MAX_UNITS;
  if (wanted <= buffer->units) return false;
  const int32_t bytes = static_cast<int32_t>(wanted) * UNIT;
  buffer->data = static_cast<ZelWchar*>(relocmem(buffer->data, bytes));
  buffer->units = static_cast<int32_t>(wanted);
  return true;
}

void buffer_put(WideBuffer* buffer, ZelWchar c, int32_t first, int32_t growth) {
  if (!buffer_room(buffer, first, growth)) return;
  buffer->data[buffer->length++] = c;
  buffer->data[buffer->length] = 0;
}

// Appends `length` units as that many buffer_put calls would: the buffer
// grows by its steps, and what it may not hold is dropped.
void buffer_append(WideBuffer* buffer, const ZelWchar* units, int32_t length, int32_t first,
                   int32_t growth) {
  while (length > 0) {
    if (!buffer_room(buffer, first, growth)) return;
    const int32_t room = buffer->units - 1 - buffer->length;
    const int32_t n = length < room ? length : room;
    memcpy(buffer->data + buffer->length, units, static_cast<size_t>(n) * sizeof(ZelWchar));
    buffer->length += n;
    buffer->data[buffer->length] = 0;
    units += n;
    length -= n;
  }
}

void buffer_clear(WideBuffer* buffer, int32_t first) {
  if (buffer->data == nullptr) {
    buffer->data = static_cast<ZelWchar*>(getmem(first * UNIT));
    buffer->units = first;
  }
  buffer->length = 0;
  buffer->data[0] = 0;
}

// A line up to its first 0 unit.
void append_line(const ZelWchar* line) {
  buffer_append(&s_entry, line, zel_wstrlen(line), ENTRY_FIRST_UNITS, ENTRY_GROWTH);
}

bool is_blank(ZelWchar c) { return c == u' ' || c == u'\t'; }
bool is_white(ZelWchar c) {
  return is_blank(c) || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool all_white(const ZelWchar* text) {
  for (; *text != 0; text++)
    if (!is_white(*text)) return false;
  return true;
}

// The position of the first `a` immediately followed by `b`, or -1.
int32_t find_pair(const ZelWchar* text, ZelWchar a, ZelWchar b) {
  for (int32_t i = 0; text[i] != 0; i++) {
    if (text[i] == a && text[i + 1] == b) return i;
  }
  return -1;
}

bool has_close(const ZelWchar* text) { return find_pair(text, u'*', u'/') >= 0; }

bool has_newline(const ZelWchar* text) {
  for (; *text != 0; text++)
    if (*text == u'\n') return true;
  return false;
}

bool starts_with(const ZelWchar* text, const char* ascii) {
  for (; *ascii != '\0'; ascii++, text++)
    if (*text != static_cast<unsigned char>(*ascii)) return false;
  return true;
}

bool equals(const ZelWchar* text, const char* ascii) {
  return text != nullptr && starts_with(text, ascii) && text[strlen(ascii)] == 0;
}

ZelWchar* copy_units(const ZelWchar* text, int32_t length) {
  auto* copy = static_cast<ZelWchar*>(getmem((length + 1) * UNIT));
  memcpy(copy, text, static_cast<size_t>(length) * sizeof(ZelWchar));
  copy[length] = 0;
  return copy;
}

// --- The compiled form ---

// A decimal header field: blanks, a sign, digits up to the first non-digit
// (the header is terminated, so the scan stops at its end), held in range.
int32_t header_field(const char* header, int32_t offset) {
  const char* p = header + offset;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; p++)
    if (value < FIELD_LIMIT) value = value * 10 + (*p - '0');
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Reads the 79-byte header (terminated) from the stream's position.
bool read_header(FILE* stream, char* header) {
  const size_t blocks = fread(header, MSTG_HEADER_SIZE, 1, stream);
  header[MSTG_HEADER_SIZE] = '\0';
  return blocks == 1 && !ferror(stream);
}

int32_t le32(const unsigned char* bytes) {
  const uint32_t value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                         uint32_t{bytes[3]} << 24;
  return static_cast<int32_t>(value);
}

// The stream's size in bytes, or -1; the position is put back at the start.
int64_t stream_size(FILE* stream) {
  if (fseek(stream, 0, SEEK_END) != 0) return -1;
  const long size = ftell(stream);
  rewind(stream);
  return size;
}

// Every used slot names a number of 24 bits and a text inside the block,
// the block ends with a terminator, and a probe always meets an empty slot.
bool compiled_blocks_sound(const MstgHashEntry* table, int32_t size, const ZelWchar* text,
                           int32_t length) {
  if (text[length - 1] != 0) return false;
  bool empty_seen = false;
  for (int32_t i = 0; i < size; i++) {
    const MstgHashEntry& slot = table[i];
    if (slot.number == -1) {
      empty_seen = true;
      continue;
    }
    if (slot.number < 0 || slot.number > MSTG_NUMBER_MASK) return false;
    if (slot.offset < 0 || slot.offset >= length) return false;
  }
  return empty_seen;
}

// Loads table and text as stored, after checking that they fit the file
// and hold together; nothing is kept when a check fails.
bool load_compiled(MstgFileDesc* desc, FILE* stream) {
  const int64_t file_size = stream_size(stream);
  char header[MSTG_HEADER_SIZE + 1];
  if (file_size < 0 || !read_header(stream, header)) return false;
  const int32_t hash_size = header_field(header, MSTG_FIELD_HASH_SIZE);
  const int32_t text_length = header_field(header, MSTG_FIELD_TEXT_LENGTH);
  if (hash_size <= 0 || text_length <= 0) return false;
  const int64_t table_bytes = int64_t{hash_size} * MSTG_SLOT_BYTES;
  const int64_t text_bytes = int64_t{text_length} * UNIT;
  if (table_bytes > INT32_MAX || text_bytes > INT32_MAX) return false;
  if (MSTG_HEADER_SIZE + table_bytes + text_bytes > file_size) return false;

  auto* table = static_cast<MstgHashEntry*>(getmem(static_cast<int32_t>(table_bytes)));
  auto* text = static_cast<ZelWchar*>(getmem(static_cast<int32_t>(text_bytes)));
  bool read = fread(table, MSTG_SLOT_BYTES, static_cast<size_t>(hash_size), stream) ==
              static_cast<size_t>(hash_size);
  read = read && fread(text, UNIT, static_cast<size_t>(text_length), stream) ==
                     static_cast<size_t>(text_length);
  if (read && std::endian::native != std::endian::little) {
    // Stored little-endian whatever the host.
    for (int32_t i = 0; i < hash_size; i++) {
      unsigned char bytes[MSTG_SLOT_BYTES];
      memcpy(bytes, &table[i], sizeof bytes);
      table[i].number = le32(bytes);
      table[i].offset = le32(bytes + 4);
    }
    for (int32_t i = 0; i < text_length; i++) {
      unsigned char bytes[2];
      memcpy(bytes, &text[i], sizeof bytes);
      text[i] = static_cast<ZelWchar>(bytes[0] | bytes[1] << 8);
    }
  }
  if (!read || !compiled_blocks_sound(table, hash_size, text, text_length)) {
    rlsmem(table);
    rlsmem(text);
    return false;
  }
  desc->hash = table;
  desc->text = text;
  desc->hash_size = hash_size;
  desc->text_length = text_length;
  return true;
}

// --- The text form ---

struct TextCount {
  int32_t count;
  int64_t units;
  int32_t lowest;
  int32_t highest;
};

bool in_range(int32_t number) { return number >= 0 && number <= MSTG_NUMBER_MASK; }

void count_messages(const MstgFileDesc* desc, FILE* stream, TextCount* out) {
  out->count = 0;
  out->units = 0;
  out->lowest = MSTG_NUMBER_MASK + 1;
  out->highest = -1;
  mstg_skip_to_start(stream);
  int32_t number = 0;
  for (ZelWchar* text = mstg_next_message(stream, &number, 1); text != nullptr;
       text = mstg_next_message(stream, &number, 1)) {
    if (!in_range(number)) {
      mstg_diag("Message tag %d out of range in file %ws", number, desc->name);
    } else {
      out->count++;
      out->units += zel_wstrlen(text) + 1;
      if (number < out->lowest) out->lowest = number;
      if (number > out->highest) out->highest = number;
    }
    rlsmem(text);
  }
}

// Copies the texts into the block and enters them in the table. The stream
// is read a second time: nothing beyond what the counting pass sized is
// written.
void fill_messages(const MstgFileDesc* desc, FILE* stream, ZelWchar* block, int32_t units,
                   MstgHashEntry* table, int32_t size) {
  mstg_skip_to_start(stream);
  int32_t position = 0;
  int32_t number = 0;
  for (ZelWchar* text = mstg_next_message(stream, &number, 0); text != nullptr;
       text = mstg_next_message(stream, &number, 0)) {
    const int32_t length = zel_wstrlen(text);
    if (in_range(number) && int64_t{position} + length + 1 <= units) {
      const int entered = mstg_hash_insert(table, size, number, position);
      if (entered == 1) {
        memcpy(block + position, text, (static_cast<size_t>(length) + 1) * sizeof(ZelWchar));
        position += length + 1;
      } else if (entered == 0) {
        mstg_diag("message %d duplicated in message file %ws", number, desc->name);
      }
    }
    rlsmem(text);
  }
}

bool load_text(MstgFileDesc* desc, FILE* stream) {
  TextCount counted;
  count_messages(desc, stream, &counted);
  if (counted.count == 0) return false;
  if (counted.lowest < desc->first || counted.highest > desc->last) {
    mstg_diag("Message range not as declared in file %ws", desc->name);
    return false;
  }
  const int64_t slots = int64_t{counted.count} * 4 / 3 + 2;
  if (counted.units > BUFFER_MAX_UNITS || slots * MSTG_SLOT_BYTES > INT32_MAX) return false;
  const auto units = static_cast<int32_t>(counted.units);
  const auto size = static_cast<int32_t>(slots);
  auto* block = static_cast<ZelWchar*>(getmem(units * UNIT));
  auto* table = static_cast<MstgHashEntry*>(getmem(size * MSTG_SLOT_BYTES));
  for (int32_t i = 0; i < size; i++) {
    table[i].number = -1;
    table[i].offset = 0;
  }
  rewind(stream);
  fill_messages(desc, stream, block, units, table, size);
  desc->hash = table;
  desc->text = block;
  desc->hash_size = size;
  desc->text_length = units;
  return true;
}

// The entry's comment: the cut point and the text between the delimiters
// with its blanks and quotes taken off; false without both delimiters.
bool comment_bounds(ZelWchar* entry, int32_t* open, int32_t* start, int32_t* end) {
  const int32_t opening = find_pair(entry, u'/', u'*');
  if (opening < 0) return false;
  const int32_t after = find_pair(entry + opening + 2, u'*', u'/');
  if (after < 0) return false;
  const int32_t close = opening + 2 + after;
  int32_t first = opening + 2;
  while (first < close && is_white(entry[first])) first++;
  const bool quoted = first < close && entry[first] == u'"';
  if (quoted) first++;
  int32_t last = close;
  while (last > first && is_white(entry[last - 1])) last--;
  if (quoted && last > first && entry[last - 1] == u'"') last--;
  *open = opening;
  *start = first;
  *end = last;
  return true;
}

// Comment texts that are no messages and need no translation.
bool needs_no_translation(const ZelWchar* part) {
  return part == nullptr || all_white(part) || equals(part, "MESSAGE_END") ||
         equals(part, "MESSAGE_START") || starts_with(part, "MESSAGE_INCLUDE");
}

ZelWchar* pick_part(const ZelWchar* text) {
  if (zel_get_lang_code() == ZEL_LANG_ENGLISH) return text_translation_pick_cur(text);
  ZelWchar* part = text_translation_pick(text, TEXT_TRANSLATION_ONLY);
  if (part != nullptr) return part;
  part = text_translation_pick(text, TEXT_TRANSLATION_BASE);
  if (!needs_no_translation(part)) mstg_diag("Translation missing for: %ws", text);
  return part;
}

}  // namespace

// --- Validation ---

int32_t mstg_validate_file(const ZelWchar* name, FILE* stream, int32_t* first, int32_t* last) {
  int32_t a = 0;
  int32_t b = 0;
  int32_t state = MSTG_STATE_INVALID;
  if (stream != nullptr) {
    if (mstg_check_compiled_header(stream, &a, &b)) {
      state = MSTG_STATE_COMPILED;
    } else if (mstg_check_text_header(stream, &a, &b)) {
      state = MSTG_STATE_TEXT;
    }
  }
  if (state == MSTG_STATE_INVALID) {
    mstg_diag("Unable to validate message file %ws", name);
    return state;
  }
  if (first != nullptr) *first = a;
  if (last != nullptr) *last = b;
  return state;
}

int mstg_check_compiled_header(FILE* stream, int32_t* first, int32_t* last) {
  if (stream == nullptr) return 0;
  rewind(stream);
  char header[MSTG_HEADER_SIZE + 1];
  if (!read_header(stream, header)) return 0;
  if (memcmp(header, MSTG_COMPILED_MAGIC, sizeof MSTG_COMPILED_MAGIC - 1) != 0) return 0;
  if (header[8] != '~' || header[MSTG_FIELD_END] != '~') return 0;
  if (header_field(header, MSTG_FIELD_FORMAT) != 0) return 0;
  if (first != nullptr) *first = header_field(header, MSTG_FIELD_FIRST);
  if (last != nullptr) *last = header_field(header, MSTG_FIELD_LAST);
  return 1;
}

int mstg_check_text_header(FILE* stream, int32_t* first, int32_t* last) {
  if (stream == nullptr) return 0;
  rewind(stream);
  const ZelWchar* line = mstg_read_line(stream, 1);
  if (line == nullptr || !starts_with(line, MSTG_TEXT_MAGIC)) return 0;
  int a = 0;
  int b = 0;
  if (zel_wsscanf(line + sizeof MSTG_TEXT_MAGIC - 1, "%d%d", &a, &b) != 2 || a > b) return 0;
  if (first != nullptr) *first = a;
  if (last != nullptr) *last = b;
  return 1;
}

// --- Loading ---

int mstg_load_file(MstgFileDesc* desc, FILE* stream) {
  if (desc == nullptr || desc->name == nullptr) return 0;
  bool loaded = false;
  if (stream != nullptr) {
    if (desc->state == MSTG_STATE_DECLARED) {
      int32_t first = 0;
      int32_t last = 0;
      int32_t state = mstg_validate_file(desc->name, stream, &first, &last);
      if (state != MSTG_STATE_INVALID && (first != desc->first || last != desc->last)) {
        mstg_diag("Message range for file %ws declared wrongly: %d-%d vs %d-%d", desc->name,
                  desc->first, desc->last, first, last);
        state = MSTG_STATE_INVALID;
      }
      desc->state = state;
    }
    rewind(stream);
    if (desc->state == MSTG_STATE_COMPILED) {
      loaded = load_compiled(desc, stream);
    } else if (desc->state == MSTG_STATE_TEXT) {
      loaded = load_text(desc, stream);
    }
  }
  if (!loaded) mstg_diag("Failed to load message file %ws", desc->name);
  rlsmem_and_null(&desc->name);
  return loaded ? 1 : 0;
}

// --- Readers of the text form ---

const ZelWchar* mstg_read_line(FILE* stream, int skip_empty) {
  if (stream == nullptr) return nullptr;
  for (;;) {
    buffer_clear(&s_line, LINE_FIRST_UNITS);
    bool any = false;  // a character was read in this call
    bool ended = false;
    bool mark = false;  // a backslash may continue the line
    int32_t mark_at = 0;
    // The units go straight into the buffer while it has room; the
    // terminator is written once the line is complete.
    int32_t length = 0;
    for (;;) {
      const int32_t c = zel_fgetwc(stream);
      if (c == -1) {
        ended = true;
        break;
      }
      any = true;
      if (c == u'\n') {
        if (!mark) break;
        // Continued: the backslash and the blanks after it go.
        length = mark_at;
        mark = false;
        continue;
      }
      if (c == u'\\') {
        const bool doubled = mark && mark_at == length - 1;
        mark = !doubled;
        mark_at = length;
      } else if (!is_blank(static_cast<ZelWchar>(c))) {
        mark = false;
      }
      if (length + 1 < s_line.units) {
        s_line.data[length++] = static_cast<ZelWchar>(c);
      } else {
        s_line.length = length;
        buffer_put(&s_line, static_cast<ZelWchar>(c), LINE_FIRST_UNITS, LINE_GROWTH);
        length = s_line.length;
      }
      // A dropped unit leaves the mark pointing past the end.
      if (mark && mark_at >= length) mark = false;
    }
    s_line.length = length;
    s_line.data[length] = 0;
    if (ended && !any) return nullptr;
    if (skip_empty && s_line.length == 0) {
      if (ended) return nullptr;
      continue;
    }
    return s_line.data;
  }
}

const ZelWchar* mstg_read_entry(FILE* stream) {
  const ZelWchar* line = mstg_read_line(stream, 1);
  while (line != nullptr && all_white(line)) line = mstg_read_line(stream, 1);
  if (line == nullptr) return nullptr;
  buffer_clear(&s_entry, ENTRY_FIRST_UNITS);
  append_line(line);
  bool closed = has_close(line);
  while (!closed) {
    line = mstg_read_line(stream, 0);
    if (line == nullptr) break;
    if (line[0] == u'#') mstg_diag("Warning: '#' found at start of line: %ws. ", line);
    buffer_put(&s_entry, u'\n', ENTRY_FIRST_UNITS, ENTRY_GROWTH);
    append_line(line);
    closed = has_close(line);
  }
  return s_entry.data;
}

int mstg_skip_to_start(FILE* stream) {
  // Header comments are English: no translation is looked for meanwhile.
  // The code is asked for first, so that one not read yet is read and put
  // back, not the default that stands in for it.
  const int32_t saved = zel_get_lang_code();
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  int found = 0;
  while (!found) {
    const ZelWchar* line = mstg_read_line(stream, 1);
    if (line == nullptr) break;
    ZelWchar* copy = copy_units(line, zel_wstrlen(line));
    ZelWchar* text = mstg_comment_text(copy);
    found = equals(text, "MESSAGE_START") ? 1 : 0;
    rlsmem(text);
    rlsmem(copy);
  }
  zel_set_lang_code(saved);
  return found;
}

ZelWchar* mstg_next_message(FILE* stream, int32_t* number, int report_errors) {
  for (;;) {
    const ZelWchar* read = mstg_read_entry(stream);
    if (read == nullptr) return nullptr;
    ZelWchar* entry = s_entry.data;
    if (entry[0] == u'#') {
      ZelWchar* text = mstg_comment_text(entry + 1);
      ZelWchar word[SCAN_WIDE_ROOM] = {};
      ZelWchar name[SCAN_WIDE_ROOM] = {};
      int value = 0;
      if (text != nullptr && zel_wstrlen(entry + 1) <= DEFINE_MAX &&
          zel_wsscanf(entry + 1, "%ws%ws%d", word, name, &value) == 3 && equals(word, "define")) {
        if (number != nullptr) *number = value;
        return text;
      }
      rlsmem(text);
    } else {
      if (zel_wstrlen(entry) <= END_ENTRY_MAX) {
        ZelWchar* text = mstg_comment_text(entry);
        const bool end = equals(text, "MESSAGE_END");
        rlsmem(text);
        if (end) return nullptr;
      }
      // A comment of its own between messages is allowed.
      if (all_white(entry)) continue;
    }
    if (report_errors) mstg_diag("Error parsing line %ws", read);
  }
}

ZelWchar* mstg_comment_text(ZelWchar* entry) {
  if (entry == nullptr) return nullptr;
  int32_t open = 0;
  int32_t start = 0;
  int32_t end = 0;
  if (!comment_bounds(entry, &open, &start, &end)) return nullptr;
  ZelWchar* comment = copy_units(entry + start, end - start);
  entry[open] = 0;
  ZelWchar* part = pick_part(comment);
  rlsmem(comment);
  if (part == nullptr || get_text_translation_mode() == TEXT_TRANSLATION_RAW) return part;
  if (!has_newline(part)) return part;  // the escaped copy would be the same
  ZelWchar* escaped = mstg_escape_newlines(part);
  rlsmem(part);
  return escaped;
}

ZelWchar* mstg_escape_newlines(const ZelWchar* text) {
  if (text == nullptr) return nullptr;
  const int32_t length = zel_wstrlen(text);
  auto* out = static_cast<ZelWchar*>(getmem((2 * length + 1) * UNIT));
  int32_t n = 0;
  for (int32_t i = 0; i < length; i++) {
    if (text[i] == u'\r' && text[i + 1] == u'\n') continue;  // the pair goes with its newline
    if (text[i] == u'\n') {
      out[n++] = u'\\';
      out[n++] = u'n';
    } else {
      out[n++] = text[i];
    }
  }
  out[n] = 0;
  return out;
}
