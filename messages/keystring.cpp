// Key-string messages: one process-wide hash table of {key, message} filled
// from text and compiled message files, loose key matching, lookups changed
// by the debug level, the pseudo-translation and the formatter msg_format.
#include "messages/keystring.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "files/dirtests.h"
#include "files/fatal.h"
#include "files/pfalist.h"
#include "files/vqd.h"
#include "files/widefile.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/hook.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/remotefs.h"
#include "messages/restext.h"
#include "messages/search.h"

// as_hook casts the signature away when the function is bound, so the compiler can no longer
// notice a changed parameter list there. This assertion is where such a change is caught.
static_assert(std::is_same_v<decltype(&smsg_put_buffer), SmsgPutBufferFunc>,
              "the label calls smsg_put_buffer through its hook");

namespace {

using LoadedName = ZelWchar[SMSG_FILE_NAME_UNITS];

// list_without splits this list at commas and compares whole names, so the components must stay
// free of spaces and be spelled exactly as message_file_list names them.
constexpr const char* INDEX_LIST =
    "CURRENT_DIR,USER_TEXT_DIR,CUSTOM_LOCALE_FONT_DIR,ZEL_LANG_TEXT_DIR,ZEL_TEXT_DIR,"
    "MACHINE_LANG_TEXT_DIR";
constexpr const char* COMPILED_LIST =
    "CURRENT_DIR,CUSTOM_LOCALE_FONT_DIR,MACHINE_LANG_TEXT_DIR,MACHINE_TEXT_DIR";
constexpr int32_t NAME_UNITS = 256;
constexpr int32_t ARGUMENT_WORDS = 10;
// A conversion's parenthesised layout (flags, width, precision): at most
// 80 characters.
constexpr int32_t LAYOUT_UNITS = 81;
// The largest table getmem can hand out.
constexpr int64_t SLOTS_LIMIT = INT32_MAX / static_cast<int64_t>(sizeof(SmsgEntry));

// Open addressing with linear probing: a null key marks a free slot. Entries are never removed one
// by one, so a search may stop at the first free slot. Each used slot owns its key and message,
// both from getmem, until smsg_reset releases them.
SmsgEntry* s_slots = nullptr;
int32_t s_size = 0;
int32_t s_used = 0;
// The tolerated probe length in a crowded table. Each growth inside smsg_insert_pos raises it by
// one, so later inserts accept slightly longer chains before growing again.
int32_t s_max_probes = SMSG_START_PROBES;
// Raised by the counting pass only and counted in raw lines, comments and blank lines included.
// Both the first table size and table_crowded are estimated from it.
int32_t s_text_lines = 0;
int32_t s_compiled_entries = 0;
// What the counting pass summed: the compiled files' table sizes, and how
// many files contributed one.
int64_t s_counted_size = 0;
int32_t s_table_size_files = 0;
// Names as the caller gave them, cut to SMSG_FILE_NAME_UNITS - 1 characters, not the paths found.
// smsg_load_file cuts a name the same way before asking is_loaded, so long names still compare
// equal.
LoadedName* s_loaded = nullptr;  // xarray
int s_initialised = 0;
int s_compile_mode = 0;
ZelWchar s_vowel_suffix = u'm';
// Errors logged to "msgerror.txt" by this module since the last init began.
int32_t s_logged = 0;
// The file and line being loaded, for the duplicate diagnostics.
ZelWchar s_current_file[NAME_UNITS] = {0};
int32_t s_current_line = 0;
// Shared result buffer: smsg_pseudo_translate returns a pointer into it, so the text lasts only
// until the next translation. A caller that needs it longer must copy it.
ZelWchar s_pseudo[SMSG_PSEUDO_UNITS];
ZelWchar s_prefixed[2 + SMSG_PREFIX_MESSAGE_CHARS + 1];

// ---- characters ----

bool is_digit(ZelWchar c) { return c >= u'0' && c <= u'9'; }
bool is_upper(ZelWchar c) { return c >= u'A' && c <= u'Z'; }
bool is_lower(ZelWchar c) { return c >= u'a' && c <= u'z'; }
bool is_alnum(ZelWchar c) { return is_digit(c) || is_upper(c) || is_lower(c); }
// ASCII only: the two cases lie 32 apart, so u'A' (65) becomes u'a' (97). Characters outside A to
// Z pass unchanged, and is_alnum counts them as punctuation when keys are compared.
ZelWchar to_lower(ZelWchar c) { return is_upper(c) ? static_cast<ZelWchar>(c + 32) : c; }
ZelWchar to_upper(ZelWchar c) { return is_lower(c) ? static_cast<ZelWchar>(c - 32) : c; }
bool is_vowel(ZelWchar c) {
  const ZelWchar l = to_lower(c);
  return l == u'a' || l == u'e' || l == u'i' || l == u'o' || l == u'u';
}
bool is_white(ZelWchar c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

int32_t wlen(const ZelWchar* text) { return text != nullptr ? zel_wstrlen(text) : 0; }

// A getmem'd copy of at most `length` units of text.
ZelWchar* copy_wide(const ZelWchar* text, int32_t length) {
  // Exactly `length` units are read with no look for a terminator, so the caller must know that
  // many exist. Strings inside a compiled file's text block can therefore be copied without being
  // terminated there. The caller owns the result and gives it back with rlsmem.
  auto* copy = static_cast<ZelWchar*>(
      getmem((length + 1) * static_cast<int32_t>(sizeof(ZelWchar))));
  memcpy(copy, text, length * sizeof(ZelWchar));
  copy[length] = 0;
  return copy;
}

// Bounded copy: at most units - 1 characters and the terminator.
void copy_to(ZelWchar* out, int32_t units, const ZelWchar* text) {
  if (units < 1) return;
  int32_t n = 0;
  // A null text is treated as an empty one, so the output is terminated in every case where it has
  // room for a unit.
  for (; text != nullptr && text[n] != 0 && n < units - 1; n++) out[n] = text[n];
  out[n] = 0;
}

std::vector<ZelWchar> to_wide(const char* text) {
  std::vector<ZelWchar> wide(strlen(text) + 1);
  strtows(wide.data(), text);
  return wide;
}

std::vector<char> to_multibyte(const ZelWchar* text) {
  // Leaves four bytes for each wide unit, plus the terminator; a null text becomes an empty
  // string.
  std::vector<char> bytes(4 * static_cast<size_t>(wlen(text)) + 1);
  wstostr(bytes.data(), text != nullptr ? text : u"");
  return bytes;
}

// The text the engine makes of a format, as a wide string.
std::vector<ZelWchar> wide_format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  // The measuring call uses up its argument list, so the second call, which writes the text, needs
  // a copy taken beforehand.
  va_copy(again, arguments);
  const int32_t length = zel_vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  // A failed or empty measurement leaves one zero byte, so the answer is then an empty string and
  // never an unterminated one.
  std::vector<char> bytes(length > 0 ? length + 1 : 1, '\0');
  if (length > 0) zel_vsnprintf(bytes.data(), bytes.size(), format, again);
  va_end(again);
  std::vector<ZelWchar> wide(bytes.size());
  strtows(wide.data(), bytes.data());
  return wide;
}

// Appends to "msgerror.txt" and closes it, so that nothing written stays
// in a buffer.
void log_error(const std::vector<ZelWchar>& text) {
  zel_log_msgerror(text.data());
  zel_close_error_log();
  // init_table checks this count after loading: one logged error is enough to make the
  // initialisation fail, even though the remaining files are still read.
  s_logged++;
}

// ---- the table ----

// The key after "%C" and its type letter.
const ZelWchar* skip_type_prefix(const ZelWchar* key) {
  // "%CPOpen" gives "Open", while "%C" alone is left as it is: testing key[2] keeps the step of
  // three from passing the terminator. Hashes and comparisons in the table use this bare form, so
  // the type letter has no influence on where an entry is found.
  if (key[0] == u'%' && key[1] == u'C' && key[2] != 0) return key + 3;
  return key;
}

int key_type(const ZelWchar* key) {
  // The type letter itself, such as 'P', or -1 for a key without the prefix; type_prefix turns
  // that -1 into "U:".
  return skip_type_prefix(key) != key ? static_cast<int>(key[2]) : -1;
}

// Puts an entry into a table of `size` slots by its hash and linear probing.
void place(SmsgEntry* slots, int32_t size, const SmsgEntry& entry) {
  // The loop ends only at a free slot, so the table must have one. Keys are not compared here,
  // which lets duplicates survive a resize.
  uint32_t i = smsg_hash(skip_type_prefix(entry.key), size);
  while (slots[i].key != nullptr) i = (i + 1) % static_cast<uint32_t>(size);
  slots[i] = entry;
}

// A new table of `size` slots holding every entry of the old one.
void resize_table(int32_t size) {
  // A slot depends on the table's size, so every entry is hashed again. Only the pointers move to
  // the new array; the strings stay where they are, and just the old slot array is released.
  // Pointers to slots and slot numbers taken before this call no longer hold.
  auto* slots = static_cast<SmsgEntry*>(getmem(size * static_cast<int32_t>(sizeof(SmsgEntry))));
  memset(slots, 0, size * sizeof(SmsgEntry));
  for (int32_t i = 0; i < s_size; i++) {
    if (s_slots[i].key != nullptr) place(slots, size, s_slots[i]);
  }
  if (s_slots != nullptr) rlsmem(s_slots);
  s_slots = slots;
  s_size = size;
}

// Grows by the golden ratio, and by one slot at least so that a small
// table grows at all.
void grow_table() {
  // With the golden ratio 10 slots become 16, but 1 slot would stay 1 after the cut to an integer,
  // hence the step of one. An empty table gets its first slot the same way. The limit keeps the
  // byte count within the int32_t that getmem is given.
  int64_t size = static_cast<int64_t>(s_size * SMSG_GROWTH);
  if (size <= s_size) size = static_cast<int64_t>(s_size) + 1;
  if (size > SLOTS_LIMIT) size = SLOTS_LIMIT;
  resize_table(static_cast<int32_t>(size));
}

bool table_crowded() {
  // A quarter of the text lines stands for the entries of the text files, as a group may take a
  // key, a message, a translation and a separator line. With 400 text lines and 50 compiled
  // entries the estimate is 150, so a table below 300 slots counts as crowded.
  return s_size < 2 * (static_cast<int64_t>(s_text_lines) / 4 + s_compiled_entries);
}

void report_duplicate(const ZelWchar* key) {
  // Compile mode treats a duplicate as fatal at any debug level. Otherwise level 0 stays silent,
  // and a higher level logs it, which makes a running initialisation fail at its end.
  if (s_compile_mode) {
    zel_printf("Duplicate message in file %ws\n", s_current_file);
    zel_printf("  %ws\n", key);
    zel_fatal_exit();
    return;
  }
  if (zel_get_debug_level() == 0) return;
  zel_printf("Duplicate message: '%ws'\n", key);
  log_error(wide_format("\nDuplicate Message: on line %d in file %ws\n  %ws\n", s_current_line,
                        s_current_file, key));
}

void store(int32_t slot, const ZelWchar* key, int32_t key_length, const ZelWchar* message,
           int32_t message_length) {
  // The slot must be the free one that smsg_insert_pos just returned, or a checked stored slot; an
  // occupied one would lose its strings. Both texts are copied, so the caller may reuse its line
  // buffers at once.
  s_slots[slot].key = copy_wide(key, key_length);
  s_slots[slot].message = copy_wide(message, message_length);
  s_used++;
}

const SmsgEntry* find_entry(const ZelWchar* key) {
  // The hash is taken before the test for an empty table because smsg_hash has its own reaction to
  // a size of 0: it calls zel_fatal_exit at debug level SMSG_LEVEL_PSEUDO. The key must come
  // without "%C" and its letter, since only the stored keys are stripped here.
  const uint32_t start = smsg_hash(key, s_size);
  if (s_size == 0) return nullptr;
  uint32_t i = start;
  // The step limit matters when the table is completely full: with no free slot to stop at, an
  // absent key would otherwise circle forever.
  for (int32_t steps = 0; steps < s_size && s_slots[i].key != nullptr; steps++) {
    if (smsg_key_equal(skip_type_prefix(s_slots[i].key), key)) return &s_slots[i];
    i = (i + 1) % static_cast<uint32_t>(s_size);
  }
  return nullptr;
}

const ZelWchar* type_prefix(int type) {
  switch (type) {
    case 'P': return u"P:";
    case 'I': return u"I:";
    case 'W': return u"W:";
    case 'E': return u"E:";
    case 'D': return u"D:";
    case 'L': return u"L:";
    default: return u"U:";
  }
}

// The message as the debug level shows it.
const ZelWchar* displayed(const SmsgEntry& entry, int type) {
  const int32_t level = zel_get_debug_level();
  if (level == SMSG_LEVEL_PSEUDO || level == SMSG_LEVEL_PSEUDO_B || level == SMSG_LEVEL_PSEUDO_C) {
    return smsg_pseudo_translate(entry.message);
  }
  if (level == SMSG_LEVEL_TYPE_PREFIX) {
    // Three units take the two prefix characters and a terminator, which the message then
    // overwrites from position 2. The buffer is static, so the text lasts until the next lookup at
    // this level, and longer messages are cut to SMSG_PREFIX_MESSAGE_CHARS.
    copy_to(s_prefixed, 3, type_prefix(type));
    copy_to(s_prefixed + 2, SMSG_PREFIX_MESSAGE_CHARS + 1, entry.message);
    return s_prefixed;
  }
  return entry.message;
}

void report_not_found(const ZelWchar* key) {
  zel_printf("Message not found : %ws\n", key);
  zel_printf("Please include the previous message in some file.\n");
  log_error(wide_format("\nMessage Not Found:\n  %ws\n", key));
  if (zel_debug_no_waits()) zel_fatal_exit();
}

// ---- finding and reading message files ----

// The list without the named components.
std::string list_without(const char* list, const char* drop_a, const char* drop_b) {
  std::string result;
  std::string rest = list;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    // Without a further comma, find gives npos and substr takes the whole remainder, so the last
    // name needs no case of its own. "A,B,C" without B becomes "A,C", with no doubled comma.
    const std::string name = rest.substr(0, comma);
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    if ((drop_a != nullptr && name == drop_a) || (drop_b != nullptr && name == drop_b)) continue;
    if (!result.empty()) result += ',';
    result += name;
  }
  return result;
}

std::string message_file_list(const ZelWchar* name) {
  ZelWchar type[NAME_UNITS] = {0};
  zel_split_file_ws(name, nullptr, nullptr, type, nullptr);
  const bool permission = zel_get_lang_text_permission() != 0;
  const int32_t lang = zel_get_lang_code();
  // The language directory is left out when a language other than 0 or -1 is set and translated
  // texts are not permitted. Codes 0 and -1 keep it regardless of the permission.
  const char* drop_lang = lang != 0 && lang != -1 && !permission ? "MACHINE_LANG_TEXT_DIR" : nullptr;
  // The type in the name decides which list is searched, not the content; smsg_load_file tests the
  // content later by its mark, so a compiled file with another type is still read as compiled.
  if (zel_wstricmp(type, u"cmp") == 0) {
    const char* drop_machine = zel_debug_no_waits() && permission ? "MACHINE_TEXT_DIR" : nullptr;
    return list_without(COMPILED_LIST, drop_lang, drop_machine);
  }
  return list_without(INDEX_LIST, drop_lang, nullptr);
}

// Opens a found name: as it is when the search resolved a version, else
// its newest version.
FILE* open_newest(const ZelWchar* found, const char* mode) {
  ZelWchar version[NAME_UNITS] = {0};
  zel_split_file_ws(found, nullptr, nullptr, nullptr, version);
  return zel_vqd_fopen(found, version[0] != 0 ? ZEL_VQD_NO_VERSION : ZEL_VQD_AUTO_VERSION, mode);
}

// One line of at most units - 1 characters without its newline; the rest
// of a longer line is dropped. False at the end of the stream.
bool read_line(FILE* stream, ZelWchar* line, int32_t units) {
  int32_t n = 0;
  // Tells an empty line from the end of the stream: "\n" alone returns true with an empty text. A
  // last line without a newline is returned too, and the following call then reports the end. With
  // units of 4, "abcdef" is stored as "abc" and the rest is still consumed, so line numbers stay
  // right.
  bool any = false;
  for (;;) {
    const int32_t c = zel_fgetwc(stream);
    if (c < 0) break;
    any = true;
    if (c == u'\n') break;
    if (n < units - 1) line[n++] = static_cast<ZelWchar>(c);
  }
  line[n] = 0;
  return any;
}

bool is_separator(const ZelWchar* line) {
  // The comment sign counts only in the first column; behind a blank it is ordinary text. A line
  // holding nothing but a carriage return is blank as well, since is_white accepts it.
  if (line[0] == u'#') return true;
  for (; *line != 0; line++)
    if (!is_white(*line)) return false;
  return true;
}

bool is_loaded(const ZelWchar* name) {
  const int32_t count = s_loaded != nullptr ? XAR_COUNT(&s_loaded) : 0;
  for (int32_t i = 0; i < count; i++)
    if (zel_wstrcmp(s_loaded[i], name) == 0) return true;
  return false;
}

void add_loaded(const ZelWchar* name) {
  LoadedName entry = {0};
  copy_to(entry, SMSG_FILE_NAME_UNITS, name);
  // The array is created with the first loaded file, so both a null pointer and a count of 0 mean
  // that nothing has been loaded.
  if (s_loaded == nullptr) s_loaded = static_cast<LoadedName*>(xar_alloc(0, sizeof(LoadedName), 4));
  XAR_APPEND(&s_loaded, 1, entry);
}

int32_t count_lines(FILE* stream) {
  // Must use the same line buffer size and reader as load_text_file, so that both passes see the
  // same lines.
  ZelWchar line[SMSG_LINE_UNITS];
  int32_t lines = 0;
  while (read_line(stream, line, SMSG_LINE_UNITS)) lines++;
  return lines;
}

void report_missing_message(const ZelWchar* key, int32_t line) {
  zel_printf("Missing message, after key string ");
  zel_printf("on line %d in file %ws\n", line, s_current_file);
  zel_printf("  %ws\n", key);
  log_error(
      wide_format("\nMissing Message (after key string): on line %d in file %ws\n", line,
                  s_current_file));
}

void add_entry(const ZelWchar* key, const ZelWchar* message, int32_t line) {
  // Set before the slot is looked for, because smsg_insert_pos may report a duplicate and names
  // this line. It is the line of the key, not of the message or translation.
  s_current_line = line;
  const int32_t slot = smsg_insert_pos(key);
  if (slot >= 0) store(slot, key, wlen(key), message, wlen(message));
}

// Groups of a key line, a message line and an optional translation line,
// separated by comment or blank lines.
void load_text_file(FILE* stream) {
  enum { WANT_KEY, WANT_MESSAGE, WANT_TRANSLATION } state = WANT_KEY;
  ZelWchar line[SMSG_LINE_UNITS];
  ZelWchar key[SMSG_LINE_UNITS] = {0};
  ZelWchar message[SMSG_LINE_UNITS] = {0};
  int32_t line_number = 0;
  int32_t key_line = 0;
  while (read_line(stream, line, SMSG_LINE_UNITS)) {
    line_number++;
    if (is_separator(line)) {
      // A separator ends whatever group is open: a key alone is an error, while a key with its
      // message is a complete entry without a translation.
      if (state == WANT_MESSAGE) report_missing_message(key, key_line);
      if (state == WANT_TRANSLATION) add_entry(key, message, key_line);
      state = WANT_KEY;
      continue;
    }
    if (state == WANT_KEY) {
      copy_to(key, SMSG_LINE_UNITS, line);
      key_line = line_number;
      state = WANT_MESSAGE;
    } else if (state == WANT_MESSAGE) {
      copy_to(message, SMSG_LINE_UNITS, line);
      state = WANT_TRANSLATION;
    } else {
      // The translation line is consumed in either case, so it is not mistaken for the next key;
      // only the permission decides whether it replaces the message.
      add_entry(key, zel_get_lang_text_permission() ? line : message, key_line);
      state = WANT_KEY;
    }
  }
  // The end of the file closes an open group just as a separator does, so the last entry needs no
  // blank line after it.
  if (state == WANT_MESSAGE) report_missing_message(key, key_line);
  if (state == WANT_TRANSLATION) add_entry(key, message, key_line);
}

// ---- compiled files ----

struct CompiledHeader {
  int32_t strings;
  int32_t text_length;
  int32_t index_size;
  int32_t table_size;
};

// A decimal field: optional white space, optional sign, digits, read
// within [from, to). False when it does not fit 32 bits.
bool header_field(const unsigned char* header, int32_t from, int32_t to, int32_t* value) {
  // A field without digits reads as 0, and whatever follows the digits is ignored: "  120 " gives
  // 120. Testing the limit after each digit keeps the 64-bit number from overflowing however long
  // the field is.
  int32_t i = from;
  while (i < to && is_white(header[i])) i++;
  bool negative = false;
  if (i < to && (header[i] == '+' || header[i] == '-')) negative = header[i++] == '-';
  int64_t number = 0;
  for (; i < to && header[i] >= '0' && header[i] <= '9'; i++) {
    number = number * 10 + (header[i] - '0');
    if (number > INT32_MAX) return false;
  }
  *value = static_cast<int32_t>(negative ? -number : number);
  return true;
}

int64_t stream_size(FILE* stream) {
  // The position is put back afterwards. The answer -1 for a stream that cannot be positioned is
  // below SMSG_HEADER_SIZE, so read_header rejects it without a separate test.
  const long here = ftell(stream);
  if (here < 0 || fseek(stream, 0, SEEK_END) != 0) return -1;
  const long size = ftell(stream);
  if (fseek(stream, here, SEEK_SET) != 0) return -1;
  return size;
}

bool read_blocks(FILE* stream, unsigned char* out, int64_t count) {
  while (count > 0) {
    const size_t chunk = count < SMSG_READ_BLOCK ? static_cast<size_t>(count) : SMSG_READ_BLOCK;
    // A short read is a failure, whether from the end of the file or an error; `out` may then be
    // partly filled and must not be used.
    if (fread(out, 1, chunk, stream) != chunk) return false;
    out += chunk;
    count -= static_cast<int64_t>(chunk);
  }
  return true;
}

// Reads the header at the start of the stream and checks its counts
// against the file's size; the stream is left after the header.
bool read_header(FILE* stream, CompiledHeader* h) {
  const int64_t size = stream_size(stream);
  unsigned char header[SMSG_HEADER_SIZE];
  if (size < SMSG_HEADER_SIZE || fseek(stream, 0, SEEK_SET) != 0 ||
      !read_blocks(stream, header, SMSG_HEADER_SIZE)) {
    return false;
  }
  if (!header_field(header, SMSG_HEADER_STRINGS, SMSG_HEADER_TEXT_LENGTH, &h->strings) ||
      !header_field(header, SMSG_HEADER_TEXT_LENGTH, SMSG_HEADER_INDEX_SIZE, &h->text_length) ||
      !header_field(header, SMSG_HEADER_INDEX_SIZE, SMSG_HEADER_TABLE_SIZE, &h->index_size) ||
      !header_field(header, SMSG_HEADER_TABLE_SIZE, SMSG_HEADER_SIZE, &h->table_size)) {
    return false;
  }
  // Strings come in pairs of key and message, so an odd count cannot be right. Negative values are
  // refused here because later code turns these counts into vector sizes.
  if (h->strings < 0 || h->strings % 2 != 0 || h->text_length < 0 || h->table_size < 0 ||
      h->table_size > SMSG_TABLE_SIZE_MAX) {
    return false;
  }
  // 200 strings are 100 entries, so the index must be exactly 100 times SMSG_INDEX_ENTRY_SIZE
  // bytes. Like the sum below, this is computed in 64 bits so that large counts cannot wrap around
  // and pass.
  const int64_t entries = h->strings / 2;
  if (h->index_size != entries * SMSG_INDEX_ENTRY_SIZE) return false;
  if (SMSG_HEADER_SIZE + 2 * static_cast<int64_t>(h->text_length) + h->index_size > size) {
    return false;
  }
  // The table a file asks for serves its own entries, which the table's
  // growth would never take past a few slots each: a larger one is damage,
  // refused before anything is allocated for it.
  return h->table_size <= SMSG_TABLE_SLOTS_PER_ENTRY * entries + SMSG_TABLE_SLACK;
}

bool is_compiled(FILE* stream) {
  char mark[SMSG_COMPILED_MARK_SIZE];
  // A file shorter than the mark is taken for text. The rewind is needed in both cases, since the
  // line reader and the counting start at the current position.
  const bool compiled = fread(mark, 1, sizeof mark, stream) == sizeof mark &&
                        memcmp(mark, SMSG_COMPILED_MARK, sizeof mark) == 0;
  rewind(stream);
  return compiled;
}

int32_t le32(const unsigned char* p) {
  // The bytes are joined least significant first, so the result does not depend on the machine's
  // byte order: 01 02 00 00 gives 513. Shifting unsigned values keeps a high top byte from
  // overflowing a signed one.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

struct CompiledEntry {
  int32_t key;
  int32_t message;
  int32_t slot;
};

// Length of the string at `offset`, up to its terminator or the text's end.
int32_t text_string_length(const std::vector<ZelWchar>& text, int32_t offset) {
  // The bound on the text's size covers a last string that lacks its terminator. The offset must
  // already have passed entries_valid.
  int32_t n = 0;
  while (offset + n < static_cast<int32_t>(text.size()) && text[offset + n] != 0) n++;
  return n;
}

bool entries_valid(const std::vector<CompiledEntry>& entries, int32_t text_length,
                   bool stored_slots) {
  // With stored slots, each must lie inside the table, be free, and be named by one entry only;
  // `taken` finds two entries of the same file that claim one slot. Without them the slot field is
  // ignored, and only the text offsets count.
  std::vector<char> taken(stored_slots ? s_size : 0, 0);
  for (const CompiledEntry& e : entries) {
    if (e.key < 0 || e.key >= text_length || e.message < 0 || e.message >= text_length) {
      return false;
    }
    if (!stored_slots) continue;
    if (e.slot < 0 || e.slot >= s_size || taken[e.slot] || s_slots[e.slot].key != nullptr) {
      return false;
    }
    taken[e.slot] = 1;
  }
  return true;
}

// Reads text and index and places every entry; false (nothing placed)
// when the file does not hold together.
bool load_compiled_file(FILE* stream) {
  CompiledHeader h;
  if (!read_header(stream, &h)) return false;
  std::vector<unsigned char> bytes(2 * static_cast<size_t>(h.text_length));
  if (!read_blocks(stream, bytes.data(), static_cast<int64_t>(bytes.size()))) return false;
  std::vector<ZelWchar> text(h.text_length);
  for (int32_t i = 0; i < h.text_length; i++) {
    // Each unit is stored as two bytes, low byte first, whatever the machine's own order.
    text[i] = static_cast<ZelWchar>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  std::vector<unsigned char> index(static_cast<size_t>(h.index_size));
  if (!read_blocks(stream, index.data(), h.index_size)) return false;
  std::vector<CompiledEntry> entries(static_cast<size_t>(h.strings / 2));
  for (size_t i = 0; i < entries.size(); i++) {
    const unsigned char* p = index.data() + i * SMSG_INDEX_ENTRY_SIZE;
    entries[i] = {le32(p), le32(p + 4), le32(p + 8)};
  }
  // The stored slots hold only for a table that is this file's own.
  const bool stored_slots = (s_loaded == nullptr || XAR_COUNT(&s_loaded) == 0) && s_used == 0 &&
                            s_table_size_files <= 1 && h.table_size > 0 &&
                            h.table_size == s_size;
  // All entries are checked before the first is stored, so a damaged file leaves the table as it
  // was. Stored slots are taken only when nothing is loaded yet and the sizes agree, since a slot
  // computed for another table size would be missed by find_entry.
  if (!entries_valid(entries, h.text_length, stored_slots)) return false;
  for (size_t i = 0; i < entries.size(); i++) {
    const CompiledEntry& e = entries[i];
    const ZelWchar* key = text.data() + e.key;
    const ZelWchar* message = text.data() + e.message;
    const int32_t key_length = text_string_length(text, e.key);
    const int32_t message_length = text_string_length(text, e.message);
    // A compiled file has no lines, so duplicates are reported by the entry's position in the
    // index, counted from 1.
    s_current_line = static_cast<int32_t>(i) + 1;
    int32_t slot = e.slot;
    if (!stored_slots) {
      // smsg_insert_pos reads up to a terminator, which the last string of the text block may
      // lack, so the key is copied and terminated first. It may also grow the table, which is
      // harmless here because each slot is asked for just before it is used.
      std::vector<ZelWchar> terminated(key, key + key_length);
      terminated.push_back(0);
      slot = smsg_insert_pos(terminated.data());
    }
    if (slot >= 0) store(slot, key, key_length, message, message_length);
  }
  return true;
}

void count_compiled_file(FILE* stream) {
  CompiledHeader h;
  if (!read_header(stream, &h)) return;  // reported when it is loaded
  // Only the header is read in the counting pass. The entry count feeds table_crowded, while the
  // file count later tells load_compiled_file whether the table size came from one file alone.
  s_compiled_entries += h.strings / 2;
  if (h.table_size > 0) {
    s_counted_size += h.table_size;
    s_table_size_files++;
  }
}

// ---- formatting ----

// A "(layout)" as message texts write it: flags, width, precision, "l".
// Returns the characters used (0 without a layout), -1 when bad.
int32_t read_layout(const ZelWchar* p, char* layout, int32_t units) {
  // For "(-8.3)f" the scan stops at the closing parenthesis at index 5, the layout becomes "-8.3"
  // and 6 is returned, leaving the caller at "f". The parts must come in this order; anything else
  // before the parenthesis makes the layout bad.
  if (*p != u'(') return 0;
  int32_t i = 1;
  while (p[i] == u'-' || p[i] == u'0' || p[i] == u'+' || p[i] == u' ' || p[i] == u'#') i++;
  while (is_digit(p[i])) i++;
  if (p[i] == u'.') {
    i++;
    while (is_digit(p[i])) i++;
  }
  if (p[i] == u'l') i++;
  if (p[i] != u')' || i - 1 > units - 1) return -1;
  for (int32_t k = 1; k < i; k++) layout[k - 1] = static_cast<char>(p[k]);
  layout[i - 1] = '\0';
  return i + 1;
}

// Output position and room of one msg_format call.
struct Output {
  ZelWchar* out;
  int32_t size;
  int32_t length;
  // One unit is kept back for the terminator, so out[length] can be written at any time. put stops
  // quietly when the room is gone: cutting a text is not an error.
  int32_t room() const { return size - 1 - length; }
  void put(const ZelWchar* text, int32_t count) {
    for (int32_t i = 0; i < count && text[i] != 0 && room() > 0; i++) out[length++] = text[i];
  }
};

// The bounded engine call behind put_formatted.
int32_t bounded_format(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = zel_vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

// The engine's text of one conversion, cut to the room left; the engine
// formats at most as many bytes as the room can show. False when the
// engine refuses the format.
template <typename T>
bool put_formatted(Output* o, const char* format, T value) {
  // Four bytes for each unit of room, and a few to spare, bound the work even for a huge width in
  // the layout. The type of `value` must match the conversion in the format, because it passes
  // through variable arguments unchecked.
  std::vector<char> bytes(4 * static_cast<size_t>(o->room()) + 8);
  if (bounded_format(bytes.data(), bytes.size(), format, value) < 0) return false;
  std::vector<ZelWchar> wide(strlen(bytes.data()) + 1);
  strtows(wide.data(), bytes.data());
  o->put(wide.data(), o->room());
  return true;
}

// "%4.4f", or "%4.4e" where f would not show the value well.
const char* default_f_format(double value) {
  // 0.5 lies within the plain range and uses f. Outside it, f is kept only when four decimals show
  // the value almost exactly: 20000.5 scales to the whole number 200005000 and stays f, while
  // 0.00005 scales to 0.5 and takes e. Zero also stays f.
  const double magnitude = std::fabs(value);
  if (magnitude > 1e16) return "%4.4e";
  if (magnitude < 0.0001 || magnitude > 10000) {
    const double scaled = magnitude * 10000;
    if (std::fabs(scaled - std::round(scaled)) > 0.05) return "%4.4e";
  }
  return "%4.4f";
}

bool format_number(Output* o, ZelWchar letter, const char* layout, intptr_t word) {
  char format[2 * SMSG_LINE_UNITS];
  const bool has_layout = layout[0] != '\0';
  const bool is_long = has_layout && strchr(layout, 'l') != nullptr;
  if (letter == u'd') {
    // The argument word is an address, not the number itself: an int32_t for "d", a double for
    // "f", "e" and "g", and the characters for "s". An "l" in the layout needs a real long in the
    // call, hence the two casts.
    const int32_t value = *reinterpret_cast<const int32_t*>(word);
    snprintf(format, sizeof format, "%%%sd", layout);
    return is_long ? put_formatted(o, format, static_cast<long>(value))
                   : put_formatted(o, format, static_cast<int>(value));
  }
  if (letter == u's') {
    snprintf(format, sizeof format, "%%%ss", layout);
    return put_formatted(o, format, reinterpret_cast<const char*>(word));
  }
  const double value = *reinterpret_cast<const double*>(word);
  if (!has_layout && letter == u'f') return put_formatted(o, default_f_format(value), value);
  // Without a layout "e" becomes "%4.4e" and "g" plain "%g"; "f" without one was already handled
  // by default_f_format.
  snprintf(format, sizeof format, "%%%s%c", has_layout || letter == u'g' ? layout : "4.4",
           static_cast<char>(letter));
  return put_formatted(o, format, value);
}

// The message of a key, or the key itself.
void put_key_message(Output* o, const ZelWchar* key, int report) {
  // The message may lie in one of the static display buffers, so it is copied to the output before
  // another lookup can overwrite it. Its own "%" conversions are not expanded; it goes in as plain
  // text.
  const ZelWchar* message = smsg_lookup(key, nullptr, report);
  const ZelWchar* text = message != nullptr ? message : key;
  o->put(text, wlen(text));
}

// One "%<digit>..." conversion at p (after the digit); the characters
// used, or -1.
int32_t convert(Output* o, const ZelWchar* p, intptr_t word) {
  char layout[LAYOUT_UNITS];
  // Continuing the example, "%1(-8.3)f" arrives here at the parenthesis: 6 layout characters and
  // the letter make 7, and msg_format adds 2 for the percent sign and digit.
  const int32_t layout_length = read_layout(p, layout, LAYOUT_UNITS);
  if (layout_length < 0) return -1;
  if (layout_length == 0) layout[0] = '\0';
  const ZelWchar letter = p[layout_length];
  switch (letter) {
    case u'd':
    case u'f':
    case u'e':
    case u'g':
    case u's':
      // The words are addresses, so 0 means a missing argument and ends the whole formatting with
      // -1 before anything is read through it.
      if (word == 0 || !format_number(o, letter, layout, word)) return -1;
      break;
    case u'S':
      if (word == 0) return -1;
      // The temporary wide copy lives until the end of this statement, long enough for
      // put_key_message to use it as the fallback text. A missing key stays unreported for "S" but
      // is reported for "W".
      put_key_message(o, to_wide(reinterpret_cast<const char*>(word)).data(), 0);
      break;
    case u'W':
      if (word == 0) return -1;
      put_key_message(o, reinterpret_cast<const ZelWchar*>(word), 1);
      break;
    case u'w': {
      if (word == 0) return -1;
      const auto* text = reinterpret_cast<const ZelWchar*>(word);
      o->put(text, wlen(text));
      break;
    }
    default:
      zel_printf(" msg_format : %%%c : unknown type\n", static_cast<char>(letter));
      zel_printf(" check messages text file ");
      return -1;
  }
  return layout_length + 1;
}

// A result that starts with "%Q": that pair goes, the quote markers of
// the rest become U+0003 and a digit.
void rewrite_quotes(ZelWchar* text) {
  // "%QSee %1qfile%Q" becomes "See ", the mark and 1, "file", the mark and 2, or 3 at level
  // SMSG_LEVEL_QUOTE_3. Each replacement is no longer than its source, so the text can be
  // rewritten in place.
  if (text[0] != u'%' || text[1] != u'Q') return;
  const ZelWchar plain_digit = zel_get_debug_level() == SMSG_LEVEL_QUOTE_3 ? u'3' : u'2';
  const ZelWchar* from = text + 2;
  ZelWchar* to = text;
  while (*from != 0) {
    if (from[0] == u'%' && from[1] == u'Q') {
      *to++ = SMSG_QUOTE_MARK;
      *to++ = plain_digit;
      from += 2;
    } else if (from[0] == u'%' && is_digit(from[1]) && (from[2] == u'q' || from[2] == u'Q')) {
      *to++ = SMSG_QUOTE_MARK;
      *to++ = from[1];
      from += 3;
    } else {
      *to++ = *from++;
    }
  }
  *to = 0;
}

// The NULL-answering stand-in the hook points to after a reset.
ZelWchar* put_buffer_uninitialised(ZelWchar*, int, const char*, intptr_t, intptr_t, intptr_t,
                                   intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                   intptr_t) {
  return nullptr;
}

template <typename F>
ZelHookFunc as_hook(F function) {
  return reinterpret_cast<ZelHookFunc>(reinterpret_cast<void (*)()>(function));
}

void bind_put_buffer(SmsgPutBufferFunc function) {
  // The hook survives a reset, so a second initialisation has to replace the binding instead of
  // making a new one.
  if (zel_is_bound(ZEL_SMSG_PUT_BUFFER_HOOK)) {
    zel_rebind(ZEL_SMSG_PUT_BUFFER_HOOK, as_hook(function), nullptr);
  } else {
    zel_bind(ZEL_SMSG_PUT_BUFFER_HOOK, as_hook(function));
  }
}

int init_table(const ZelWchar* index_name) {
  s_logged = 0;
  ZelWchar found[NAME_UNITS] = {0};
  FILE* index = nullptr;
  if (index_name != nullptr && zel_perform_search(index_name, u".ndx", INDEX_LIST, found)) {
    index = open_newest(found, "r");
  }
  if (index == nullptr) {
    zel_printf("Cannot initialize message system.\n");
    zel_fatal_exit();
    return 0;
  }
  std::vector<std::vector<ZelWchar>> names;
  ZelWchar line[SMSG_FILE_NAME_UNITS];
  while (read_line(index, line, SMSG_FILE_NAME_UNITS)) names.emplace_back(line, line + wlen(line) + 1);
  fclose(index);

  s_counted_size = 0;
  // The first pass only counts, so the table can be made before any entry is placed. This spares
  // repeated growth and lets a single compiled file use its stored slots, which need a table of
  // exactly its size.
  for (const auto& name : names) smsg_load_file(name.data(), 1);
  // A table left from an earlier initialisation is kept with its entries. If nothing was counted,
  // no table is made here, and the first insert creates one through grow_table.
  if (s_slots == nullptr) {
    int64_t size = s_counted_size;
    if (size < 1) {
      // Used when no compiled file gave a table size: 300 text lines without compiled entries give
      // 300 * 2 / 1.5 = 400 slots.
      size = static_cast<int64_t>((static_cast<double>(s_compiled_entries) + s_text_lines) * 2 /
                                  1.5);
    }
    if (size > SMSG_TABLE_SIZE_MAX) size = SMSG_TABLE_SIZE_MAX;
    if (size > 0) resize_table(static_cast<int32_t>(size));
  }
  // The results are not examined: a listed file that is not found is passed over, while a damaged
  // one is noticed through the count of logged errors below.
  for (const auto& name : names) smsg_load_file(name.data(), 0);

  if (s_logged > 0) {
    zel_printf("Errors are in the file: msgerror.txt\n");
    zel_fatal_exit();
    return 0;
  }
  // Set only after every file has loaded without a logged error, because smsg_lookup refuses to
  // work before; only then is the label's hook pointed at the real function.
  s_initialised = 1;
  bind_put_buffer(smsg_put_buffer);
  return 1;
}

}  // namespace

uint32_t smsg_hash(const ZelWchar* key, int32_t size) {
  if (size <= 0) {
    // There is no slot to compute without a table. Other debug levels get 0, which callers must
    // not use as an index before checking the size.
    if (zel_get_debug_level() == SMSG_LEVEL_PSEUDO) zel_fatal_exit();
    return 0;
  }
  uint32_t sum = 0;
  // The weight rises by 7 for each letter or digit, so their order matters. "Ab" gives 18 * 97 +
  // 25 * 98 = 4196, slot 96 in a table of 100. Case and punctuation add nothing, so "a-B" gets the
  // same slot.
  uint32_t weight = 11;
  for (const ZelWchar* p = key; p != nullptr && *p != 0;) {
    if (*p == u'%') {
      // "%", a digit and the conversion letter; or "%" and one character.
      int32_t skip = is_digit(p[1]) ? 3 : 2;
      // Stepping one character at a time stops at the terminator, so a key ending in "%" or "%1"
      // is not read past its end.
      while (skip > 0 && *p != 0) {
        p++;
        skip--;
      }
      continue;
    }
    if (is_alnum(*p)) {
      weight += 7;
      sum += weight * to_lower(*p);
    }
    p++;
  }
  return sum % static_cast<uint32_t>(size);
}

namespace {

// Past "%" with its digit, a lone "%" and any other punctuation.
const ZelWchar* skip_ignored(const ZelWchar* p) {
  for (;;) {
    if (*p == u'%') {
      // The conversion letter after the digit stays and is compared, although smsg_hash skips it:
      // "%1d" and "%1s" hash alike but are different keys, while "%1s" and "%2s" are the same one.
      p += is_digit(p[1]) ? 2 : 1;
    } else if (*p != 0 && !is_alnum(*p)) {
      p++;
    } else {
      return p;
    }
  }
}

}  // namespace

int smsg_key_equal(const ZelWchar* a, const ZelWchar* b) {
  if (a == nullptr || b == nullptr) return 0;
  for (;;) {
    a = skip_ignored(a);
    b = skip_ignored(b);
    // Both keys must run out together once ignorable characters are skipped, so trailing
    // punctuation makes no difference but one extra letter does. "Open file: %1s" equals "open
    // FILE %2s".
    if (*a == 0 || *b == 0) return *a == 0 && *b == 0 ? 1 : 0;
    if (to_lower(*a) != to_lower(*b)) return 0;
    a++;
    b++;
  }
}

int smsg_init(const ZelWchar* index_name) {
  // Loading searches directories for each file in both passes, so directory caching is on for that
  // time and the earlier setting is put back whether or not the load succeeds.
  const int old_cache = pfa_set_dir_cache(1);
  const int result = init_table(index_name);
  pfa_set_dir_cache(old_cache);
  return result;
}

int smsg_load_file(const ZelWchar* name, int counting) {
  LoadedName short_name = {0};
  copy_to(short_name, SMSG_FILE_NAME_UNITS, name);
  if (is_loaded(short_name)) return SMSG_LOAD_ALREADY;
  // No wanted extension: the name keeps its own type at every debug level.
  ZelWchar found[NAME_UNITS] = {0};
  if (name == nullptr ||
      !zel_perform_search(name, nullptr, message_file_list(name).c_str(), found)) {
    return SMSG_LOAD_NOT_FOUND;
  }
  FILE* stream = open_newest(found, "rb");
  if (stream == nullptr) return SMSG_LOAD_NOT_OPENED;
  const bool compiled = is_compiled(stream);
  int result = SMSG_LOAD_OK;
  // Counting changes only the counters and does not mark the file as loaded; otherwise the loading
  // pass would skip every file.
  if (counting) {
    if (compiled) {
      count_compiled_file(stream);
    } else {
      s_text_lines += count_lines(stream);
    }
  } else {
    copy_to(s_current_file, NAME_UNITS, found);
    if (!compiled) {
      load_text_file(stream);
    } else if (!load_compiled_file(stream)) {
      zel_printf("Failed to load message file %ws\n", found);
      log_error(wide_format("\nFailed to load message file %ws\n", found));
      result = SMSG_LOAD_BAD_FILE;
    }
    // A damaged file is marked as well, so it is not tried again. This must come after the
    // loading, since load_compiled_file uses stored slots only while no file is marked.
    add_loaded(short_name);
    s_current_file[0] = 0;
    s_current_line = 0;
  }
  fclose(stream);
  return result;
}

int32_t smsg_insert_pos(const ZelWchar* key) {
  if (key == nullptr) return -1;
  // The answer is a free slot that is not reserved: the entry has to be stored before the next
  // insert, which could otherwise return the same one. Only a null key gives -1.
  const ZelWchar* bare = skip_type_prefix(key);
  if (s_size == 0) grow_table();
  uint32_t i = smsg_hash(bare, s_size);
  // Kept across a growth, so that the new search from the start does not report the same duplicate
  // again.
  bool reported = false;
  int32_t steps = 0;
  while (s_slots[i].key != nullptr) {
    if (!reported && smsg_key_equal(skip_type_prefix(s_slots[i].key), bare)) {
      // A duplicate is reported and stored as well.
      reported = true;
      report_duplicate(key);
    }
    i = (i + 1) % static_cast<uint32_t>(s_size);
    steps++;
    // Probing too long in a crowded table, or a table with no free slot.
    if ((steps >= s_max_probes && table_crowded()) || steps >= s_size) {
      // Growth moves every entry, so the search starts over from the key's new hash. A full table
      // must grow even when it is not crowded by the estimate, since no free slot would ever be
      // met: a full table of 3 slots grows after 3 steps.
      grow_table();
      s_max_probes++;
      i = smsg_hash(bare, s_size);
      steps = 0;
    }
  }
  return static_cast<int32_t>(i);
}

const ZelWchar* smsg_lookup(const ZelWchar* key, int* type, int report) {
  // -1 stays for a failed lookup and for a key without a type letter alike, so the returned
  // pointer, not the type, tells whether the message exists.
  if (type != nullptr) *type = -1;
  if (!s_initialised) {
    zel_fatal_exit();
    return nullptr;
  }
  if (key == nullptr) return nullptr;
  const SmsgEntry* entry = find_entry(key);
  if (entry != nullptr) {
    const int letter = key_type(entry->key);
    if (type != nullptr) *type = letter;
    // At the pseudo and type-prefix levels this is a static buffer that the next lookup may
    // overwrite; otherwise it is the table's own string, which the caller must neither change nor
    // release.
    return displayed(*entry, letter);
  }
  if (report && zel_get_debug_level() != 0) report_not_found(key);
  return nullptr;
}

namespace {

bool equals(const ZelWchar* a, const char16_t* b) { return zel_wstrcmp(a, b) == 0; }

// Appends count characters to the pseudo-translation, within its limit.
void pseudo_put(int32_t* length, const ZelWchar* text, int32_t count) {
  // Text beyond the limit is dropped quietly, and the buffer is terminated after each call, so it
  // is a valid string at every point.
  for (int32_t i = 0; i < count && *length < SMSG_PSEUDO_UNITS - 1; i++) s_pseudo[(*length)++] = text[i];
  s_pseudo[*length] = 0;
}

// A word of letters and digits with at most one final punctuation
// character, transformed; false for any other word.
bool transform_word(const ZelWchar* word, int32_t length, ZelWchar* out, int32_t* out_length) {
  int32_t body = length;
  ZelWchar punctuation = 0;
  if (length > 0 && !is_alnum(word[length - 1])) {
    punctuation = word[length - 1];
    body = length - 1;
  }
  if (body < 1) return false;
  bool has_small = false;
  for (int32_t i = 0; i < body; i++) {
    if (!is_alnum(word[i])) return false;
    if (is_lower(word[i])) has_small = true;
  }
  int32_t n = 0;
  // "apple" becomes "applemay" with the suffix m. A word starting otherwise moves its leading
  // consonants to the end: "FILE." becomes "ILEFAY.", and "42", with no letters to move, becomes
  // "42AY". At most three characters are added, which the caller's buffer allows for.
  if (is_vowel(word[0])) {
    for (int32_t i = 0; i < body; i++) out[n++] = word[i];
    out[n++] = has_small ? s_vowel_suffix : to_upper(s_vowel_suffix);
  } else {
    int32_t moved = 0;
    while (moved < body && (is_upper(word[moved]) || is_lower(word[moved])) &&
           !is_vowel(word[moved])) {
      moved++;
    }
    const bool capital = body > 1 && is_upper(word[0]) && is_lower(word[1]);
    for (int32_t i = moved; i < body; i++) out[n++] = word[i];
    for (int32_t i = 0; i < moved; i++) out[n++] = word[i];
    if (capital && moved > 0) {
      // "Table" turns into "ableT", then "Ablet" and finally "Abletay". Lowering must come before
      // raising: in "By" every letter is moved, both steps hit out[0], and the capital has to win.
      out[body - moved] = to_lower(out[body - moved]);
      out[0] = to_upper(out[0]);
    }
  }
  out[n++] = has_small ? u'a' : u'A';
  out[n++] = has_small ? u'y' : u'Y';
  if (punctuation != 0) out[n++] = punctuation;
  *out_length = n;
  return true;
}

// Debug level 1: lower case with the last letter or digit in upper case.
void mark_word(const ZelWchar* word, int32_t length, ZelWchar* out) {
  // For words that transform_word refuses, such as "read-only", which becomes "read-onlY". The
  // length does not change and no terminator is written, so the caller passes the word's own
  // length on.
  int32_t last = -1;
  for (int32_t i = 0; i < length; i++) {
    out[i] = to_lower(word[i]);
    if (is_alnum(word[i])) last = i;
  }
  if (last >= 0) out[last] = to_upper(out[last]);
}

}  // namespace

const ZelWchar* smsg_pseudo_translate(const ZelWchar* message) {
  s_pseudo[0] = 0;
  if (message == nullptr) return s_pseudo;
  int32_t length = 0;
  // Only these exact spellings count. The answers come back as a plain YES or NO in every pseudo
  // level instead of as transformed words.
  if (equals(message, u"yes") || equals(message, u"YES") || equals(message, u"VQD ANSWER YES")) {
    pseudo_put(&length, u"YES", 3);
    return s_pseudo;
  }
  if (equals(message, u"no") || equals(message, u"NO") || equals(message, u"VQD ANSWER NO")) {
    pseudo_put(&length, u"NO", 2);
    return s_pseudo;
  }
  const bool mark_others = zel_get_debug_level() == SMSG_LEVEL_PSEUDO;
  int32_t words = 0;
  for (const ZelWchar* word = message;; words++) {
    const ZelWchar* end = word;
    while (*end != 0 && *end != u' ') end++;
    const int32_t word_length = static_cast<int32_t>(end - word);
    // The separator goes before each word but the first. Two blanks in a row give an empty word
    // between them, which adds nothing, so the original spacing is kept.
    if (words > 0) pseudo_put(&length, u" ", 1);
    // Words beyond the limits are kept as they are.
    ZelWchar out[SMSG_PSEUDO_WORD_CHARS + 4];
    int32_t out_length = 0;
    if (words < SMSG_PSEUDO_WORDS && word_length <= SMSG_PSEUDO_WORD_CHARS) {
      if (transform_word(word, word_length, out, &out_length)) {
        pseudo_put(&length, out, out_length);
      } else if (mark_others) {
        mark_word(word, word_length, out);
        pseudo_put(&length, out, word_length);
      } else {
        pseudo_put(&length, word, word_length);
      }
    } else {
      pseudo_put(&length, word, word_length);
    }
    if (*end == 0) break;
    word = end + 1;
  }
  return s_pseudo;
}

int smsg_set_vowel_suffix(ZelWchar letter) {
  const ZelWchar l = to_lower(letter);
  // A refused letter leaves the suffix as it was. The accepted one is stored in lower case,
  // because transform_word raises it itself for words without small letters.
  if (l != u'h' && l != u'm' && l != u'w') return -1;
  const int previous = s_vowel_suffix;
  s_vowel_suffix = l;
  return previous;
}

int msg_format(ZelWchar* out, int size, const ZelWchar* format, intptr_t a0, intptr_t a1,
               intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7,
               intptr_t a8, intptr_t a9) {
  if (out == nullptr || size < 1) return -1;
  out[0] = 0;
  if (format == nullptr) return -1;
  // The digit after "%" indexes this array directly, so it needs exactly ten words; arguments may
  // be used in any order and more than once.
  const intptr_t words[ARGUMENT_WORDS] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9};
  Output o{out, size, 0};
  const ZelWchar* p = format;
  // Formatting ends when the output is full, so a cut text returns its length and not -1, and
  // later conversions are not examined. On an error the text made so far stays in `out`,
  // terminated.
  while (*p != 0 && o.room() > 0) {
    if (p[0] != u'%') {
      o.put(p++, 1);
    } else if (p[1] == u'%') {
      o.put(u"%", 1);
      p += 2;
    } else if (p[1] == u'Q') {
      // Quote markers pass through unchanged at first, because whether they are rewritten depends
      // on how the finished text begins.
      o.put(p, 2);
      p += 2;
    } else if (is_digit(p[1]) && p[2] == u'q') {
      o.put(p, 3);
      p += 3;
    } else if (!is_digit(p[1])) {
      zel_printf(" msg_format : non digit after %% \n");
      out[o.length] = 0;
      return -1;
    } else {
      const int32_t used = convert(&o, p + 2, words[p[1] - u'0']);
      if (used < 0) {
        out[o.length] = 0;
        return -1;
      }
      p += 2 + used;
    }
  }
  out[o.length] = 0;
  rewrite_quotes(out);
  // Measured again because rewriting the quotes can shorten the text.
  return wlen(out);
}

ZelWchar* smsg_strip_quotes(ZelWchar* out, int size, const ZelWchar* text) {
  if (out == nullptr || size < 1) return out;
  int32_t n = 0;
  for (const ZelWchar* p = text; p != nullptr && *p != 0 && n < size - 1; p++) {
    // The mark and its digit are dropped together; a mark without a digit is kept. Writing never
    // overtakes reading, so `out` may be the same buffer as `text`.
    if (p[0] == SMSG_QUOTE_MARK && is_digit(p[1])) {
      p++;
      continue;
    }
    out[n++] = *p;
  }
  out[n] = 0;
  return out;
}

ZelWchar* smsg_clean_line(ZelWchar* text) {
  if (text == nullptr) return nullptr;
  for (ZelWchar* p = text; *p != 0; p++) {
    // The text ends at its first newline, even if more follows. The other replacements are one for
    // one, so the buffer never needs to be larger.
    if (*p == u'\n') {
      *p = 0;
      break;
    }
    if (*p == u'\t' || *p == 0xA1A1) *p = u' ';
  }
  return text;
}

ZelWchar* smsg_put_buffer(ZelWchar* out, int size, const char* key, intptr_t a0, intptr_t a1,
                          intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6,
                          intptr_t a7, intptr_t a8, intptr_t a9) {
  if (key == nullptr || out == nullptr) return nullptr;
  if (size > SMSG_PUT_BUFFER_MAX) {
    if (zel_get_debug_level() != 0) {
      zel_printf("smsg_put_buffer: Excessive sized buffer %d using %d for msg > %s <\n", size,
                 SMSG_PUT_BUFFER_MAX, key);
    }
    size = SMSG_PUT_BUFFER_MAX;
  }
  // Must live until the formatting is done: when the key has no message, `message` points into
  // this vector and the key itself serves as the format.
  const std::vector<ZelWchar> wide_key = to_wide(key);
  const ZelWchar* message = smsg_lookup(wide_key.data(), nullptr, 1);
  if (message == nullptr) message = wide_key.data();
  // "\n" written as two characters becomes a newline.
  std::vector<ZelWchar> format(static_cast<size_t>(wlen(message)) + 1);
  size_t n = 0;
  for (const ZelWchar* p = message; *p != 0; p++) {
    // Done on the format before the arguments go in, so a backslash and "n" inside an argument's
    // text stay as they are.
    if (p[0] == u'\\' && p[1] == u'n') {
      format[n++] = u'\n';
      p++;
    } else {
      format[n++] = *p;
    }
  }
  format[n] = 0;
  ZelWchar result[SMSG_PUT_BUFFER_MAX];
  const int length =
      msg_format(result, SMSG_PUT_BUFFER_MAX, format.data(), a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
  if (length < 0) return nullptr;
  // A size below 1 means no limit was given; the caller's buffer must then be able to take up to
  // SMSG_PUT_BUFFER_MAX units.
  if (size < 1) {
    copy_to(out, SMSG_PUT_BUFFER_MAX, result);
    return out;
  }
  if (length >= size && zel_get_debug_level() != 0) {
    // The message is formatted in full first, so the loss can be counted: a length of 10 with a
    // size of 8 shows 7 characters and loses 3.
    zel_printf("Message >%ws< has been truncated by %d characters\n", result, length - (size - 1));
  }
  copy_to(out, size, result);
  return out;
}

ZelWchar* smsg_put_buffer_unbounded(ZelWchar* out, const char* key, intptr_t a0, intptr_t a1,
                                    intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                                    intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9) {
  return smsg_put_buffer(out, -1, key, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}

int smsg_write_unicode(FILE* stream, const char* key, intptr_t a0, intptr_t a1, intptr_t a2,
                       intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7,
                       intptr_t a8, intptr_t a9) {
  if (stream == nullptr) return -1;
  ZelWchar text[SMSG_UNICODE_UNITS];
  // Also fails for a null key or a format error, in which case nothing is written to the stream.
  if (smsg_put_buffer(text, SMSG_UNICODE_UNITS, key, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9) ==
      nullptr) {
    return -1;
  }
  // The writer reports nothing itself: a write that fails shows in the
  // stream's error indicator, unless that was set before.
  const bool had_error = ferror(stream) != 0;
  fput_unicode_ws(text, stream);
  if (!had_error && ferror(stream) != 0) return -1;
  return wlen(text);
}

int smsg_dump_table() {
  FILE* stream = zel_fopen_ws(u"hshtbl.dat", "w");
  if (stream == nullptr) return -1;
  zel_fprintf(stream, "Hash table size:  %d\n", s_size);
  int32_t entries = 0;
  // Starts at -2 so that no slot, not even slot 0, seems to follow a used one before the first
  // entry is met.
  int32_t previous = -2;
  for (int32_t i = 0; i < s_size; i++) {
    const SmsgEntry& e = s_slots[i];
    if (e.key == nullptr) continue;
    const int32_t hash = static_cast<int32_t>(smsg_hash(skip_type_prefix(e.key), s_size));
    zel_fprintf(stream, "Hash Table Entry: %d  Hash (%d)\n", i, hash);
    // An entry away from its hash slot is explained if the slot before it is used, as linear
    // probing leaves no gaps. Slot 0 is not tested, since its predecessor is the last slot, which
    // has not been visited yet.
    if (i > 0 && i != hash) {
      if (previous == i - 1) {
        zel_fprintf(stream, "  **BANG** Collision resolution\n");
      } else {
        zel_fprintf(stream, "  **OOPS!!** hash = (%d), not due to collision resolution\n", hash);
      }
    }
    zel_fprintf(stream, "  Ref: %s\n", to_multibyte(e.key).data());
    zel_fprintf(stream, "  For: %s\n", to_multibyte(e.message).data());
    previous = i;
    entries++;
  }
  zel_fprintf(stream, "Total number of entries: %d\n", entries);
  // Buffered output may fail only when it is flushed, so the result of closing counts as well.
  return fclose(stream) == 0 ? 0 : -1;
}

int smsg_set_compile_mode(int on) {
  const int previous = s_compile_mode;
  s_compile_mode = on != 0 ? 1 : 0;
  return previous;
}

int32_t smsg_table_size() { return s_size; }

const SmsgEntry* smsg_table_entry(int32_t slot) {
  // A valid slot may still be free, which its null key shows. The pointer holds only until the
  // table grows or is reset.
  return slot >= 0 && slot < s_size ? &s_slots[slot] : nullptr;
}

int32_t smsg_max_probes() { return s_max_probes; }
int smsg_is_initialised() { return s_initialised; }

void smsg_reset() {
  // The strings go before the array that holds their addresses. Messages returned by earlier
  // lookups become invalid here.
  for (int32_t i = 0; i < s_size; i++) {
    if (s_slots[i].key != nullptr) rlsmem(s_slots[i].key);
    if (s_slots[i].message != nullptr) rlsmem(s_slots[i].message);
  }
  if (s_slots != nullptr) rlsmem(s_slots);
  s_slots = nullptr;
  s_size = 0;
  s_used = 0;
  s_max_probes = SMSG_START_PROBES;
  // The counts must go back along with the table, or the next initialisation would add to them and
  // size its table for files that are gone.
  s_text_lines = 0;
  s_compiled_entries = 0;
  s_counted_size = 0;
  s_table_size_files = 0;
  if (s_loaded != nullptr) XAR_FREE(&s_loaded);
  s_initialised = 0;
  s_compile_mode = 0;
  s_vowel_suffix = u'm';
  s_logged = 0;
  s_current_file[0] = 0;
  s_current_line = 0;
  if (zel_is_bound(ZEL_SMSG_PUT_BUFFER_HOOK)) bind_put_buffer(put_buffer_uninitialised);
}
