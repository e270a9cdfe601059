// Message formatting: expands the backslash escapes and the numbered
// conversions of a catalogue text into a wide text, each conversion printed
// by the formatted-print engine from an argument list or from typed values.
#include "messages/msgformat.h"

#include <cstring>
#include <vector>

#include "files/pathforms.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/msgcat.h"

namespace {

// One row of the conversion table: letter, kind, default field and
// the conversion handed to the engine. Searched in this order.
struct ConvRow {
  char letter;
  int32_t kind;
  const char* default_field;
  const char* printed;  // the engine's conversion
  bool consulted;       // "w" is read as the prefix of "ws" and "wU"
};

constexpr ConvRow CONVERSIONS[] = {
    {'d', MSTG_KIND_INT, "", "d", true},      {'i', MSTG_KIND_INT, "", "i", true},
    {'o', MSTG_KIND_INT, "", "o", true},      {'u', MSTG_KIND_INT, "", "u", true},
    {'x', MSTG_KIND_INT, "", "x", true},      {'X', MSTG_KIND_INT, "", "X", true},
    {'c', MSTG_KIND_INT, "", "c", true},      {'f', MSTG_KIND_DOUBLE, "4.4", "f", true},
    {'e', MSTG_KIND_DOUBLE, "4.4", "e", true}, {'g', MSTG_KIND_DOUBLE, "", "g", true},
    {'s', MSTG_KIND_STRING, "", "s", true},   {'w', MSTG_KIND_STRING, "", "ws", false},
    {'t', MSTG_KIND_MESSAGE, "", "ws", true}, {'U', MSTG_KIND_PATH, "", "s", true},
    {'P', MSTG_KIND_FILE, "", "s", true},     {'D', MSTG_KIND_PATH_D, "", "pd", true},
    {'F', MSTG_KIND_PATH_F, "", "pf", true},
};

struct EscapeRow {
  ZelWchar written;
  ZelWchar meant;
};

constexpr EscapeRow ESCAPES[] = {
    {u'\\', u'\\'}, {u'n', 10}, {u't', 9}, {u'r', 13},
    {u'f', 12},     {u'b', 8},  {u'"', u'"'}, {u'/', u'/'},
};

// Slots a number can ask for: as many as the slot array can hold.
constexpr int32_t SLOTS_MAX = XAR_MAX_BYTES / static_cast<int32_t>(sizeof(MstgArgSlot));
// The result stays addressable in 32-bit byte counts.
constexpr int64_t RESULT_UNITS_MAX = 0x3FFFFFF0;

// One numbered conversion as written.
struct Conversion {
  int32_t number;
  const ConvRow* row;
  bool wide;       // "ws" or "wU"
  bool has_field;  // a field in parentheses, possibly empty
  char field[MSTG_CONVERSION_MAX + 1];  // flags, width, precision, "l"
  int32_t length;  // units from the '%' to the last letter
};

enum class Parse { CONVERSION, PERCENT, END, ERROR };

// Where the arguments come from: typed values, or an argument list.
struct ArgSource {
  const MstgValue* values;
  int32_t count;
  va_list* list;
};

MstgArgSlot* s_slots = nullptr;  // xarray, rebuilt for every call
// Beside each slot, the value type a typed caller must pass for it, noted by
// the recording scan, so that typed values are checked without a second scan.
std::vector<int32_t> s_slot_types;
ZelWchar* s_result = nullptr;    // the shared result buffer
int64_t s_result_room = 0;       // its size in units
int64_t s_result_length = 0;

bool is_digit(ZelWchar c) { return c >= u'0' && c <= u'9'; }
bool is_flag(ZelWchar c) { return c == u'-' || c == u'0' || c == u'+' || c == u' ' || c == u'#'; }

const ConvRow* find_row(ZelWchar letter) {
  for (const ConvRow& row : CONVERSIONS) {
    if (row.consulted && static_cast<ZelWchar>(row.letter) == letter) return &row;
  }
  return nullptr;
}

// The field at `p` (behind its '('): flags, width, "." precision,
// "l", then ')'. Its length without the ')', or -1.
int32_t field_length(const ZelWchar* p) {
  const ZelWchar* q = p;
  while (is_flag(*q)) q++;
  while (is_digit(*q)) q++;
  if (*q == u'.') {
    q++;
    while (is_digit(*q)) q++;
  }
  if (*q == u'l') q++;
  if (*q != u')') return -1;
  return static_cast<int32_t>(q - p);
}

// Reads what follows the '%' at `at`.
Parse parse_conversion(const ZelWchar* at, Conversion* conv) {
  const ZelWchar* p = at + 1;
  if (*p == 0) return Parse::END;
  if (*p == u'%') return Parse::PERCENT;
  int32_t digits = 0;
  int32_t number = 0;
  for (; is_digit(*p); p++, digits++) {
    number = number * 10 + (*p - u'0');
    if (number > SLOTS_MAX) number = SLOTS_MAX;  // asks for more slots than can be held
  }
  if (digits == 0 || digits > MSTG_CONVERSION_MAX) return Parse::ERROR;
  conv->number = number;
  conv->has_field = *p == u'(';
  conv->field[0] = '\0';
  if (conv->has_field) {
    p++;
    const int32_t n = field_length(p);
    if (n < 0 || n > MSTG_CONVERSION_MAX) return Parse::ERROR;
    for (int32_t i = 0; i < n; i++) conv->field[i] = static_cast<char>(p[i]);
    conv->field[n] = '\0';
    p += n + 1;
  }
  conv->wide = false;
  if (*p == u'w') {
    if (p[1] != u's' && p[1] != u'U') return Parse::ERROR;
    conv->wide = true;
    p++;
  }
  conv->row = find_row(*p);
  if (conv->row == nullptr) return Parse::ERROR;
  conv->length = static_cast<int32_t>(p + 1 - at);
  return Parse::CONVERSION;
}

// The value type a typed caller must pass for a conversion.
int32_t value_type_of(const Conversion& conv) {
  switch (conv.row->kind) {
    case MSTG_KIND_INT:
    case MSTG_KIND_MESSAGE: return MSTG_VALUE_INT;
    case MSTG_KIND_DOUBLE: return MSTG_VALUE_DOUBLE;
    case MSTG_KIND_STRING:
    case MSTG_KIND_PATH: return conv.wide ? MSTG_VALUE_WTEXT : MSTG_VALUE_TEXT;
    case MSTG_KIND_FILE: return MSTG_VALUE_FILE;
    default: return MSTG_VALUE_TEXT;  // D and F: multibyte path names
  }
}

// ---- The slot array ----

// The slot array's count, kept beside it in the types.
int32_t slot_count() { return static_cast<int32_t>(s_slot_types.size()); }

constexpr int32_t SLOTS_RELOC = 8;

void slots_empty() {
  if (s_slots == nullptr) {
    s_slots = static_cast<MstgArgSlot*>(xar_alloc(0, sizeof(MstgArgSlot), SLOTS_RELOC));
  }
  if (s_slots != nullptr && !s_slot_types.empty()) XAR_RESIZE(&s_slots, 0);
  s_slot_types.clear();
}

// New slots start without a kind. False when memory is short.
bool slots_grow(int32_t count) {
  const int32_t old = slot_count();
  if (count <= old) return true;
  if (s_slots == nullptr) return false;
  XAR_RESIZE(&s_slots, count);
  if (XAR_COUNT(&s_slots) < count) return false;
  memset(static_cast<void*>(s_slots + old), 0,
         sizeof(MstgArgSlot) * static_cast<size_t>(count - old));
  s_slot_types.resize(static_cast<size_t>(count), MSTG_VALUE_INT);
  return true;
}

// The names that the fetch made for "P" conversions are released with the
// call, not at their first use, so a number printed twice stays valid.
void slots_release_names() {
  const int32_t n = slot_count();
  for (int32_t i = 0; i < n; i++) {
    if (s_slots[i].kind == MSTG_KIND_FILE && s_slots[i].value.pointer != nullptr) {
      rlsmem(const_cast<void*>(s_slots[i].value.pointer));
      s_slots[i].value.pointer = nullptr;
    }
  }
}

// ---- Argument fetch ----

// The record made absolute against the current directory (written back into
// it), then its full operating-system name in a new string; NULL for no
// valid record.
char* file_full_name(ZelFile* file) {
  if (!pfa_is_valid(file)) return nullptr;
  const ZelFile* current = pfa_get_current_dir();
  if (current != nullptr) {
    ZelFile resolved = *file;
    const int status = pfa_prepend_path(current, &resolved);
    if (file->host[0] == '\0' && file->device[0] == '\0') {
      pfa_set_host(file, current->host);
      pfa_set_device(file, current->device);
    }
    if (status == PFA_E_NO_ERROR) pfa_set_path(file, resolved.path);
  }
  char* name = static_cast<char*>(getmem(ZEL_PATH_SIZE));
  if (name == nullptr) return nullptr;
  if (pfa_get_os_name(file, name) != PFA_E_NO_ERROR) name[0] = '\0';
  return name;
}

// Every slot must have a kind before any argument is taken: an argument
// list cannot be read past a number that the text leaves out.
bool slots_all_known() {
  const int32_t n = slot_count();
  for (int32_t i = 0; i < n; i++) {
    if (s_slots[i].kind < MSTG_KIND_INT || s_slots[i].kind > MSTG_KIND_PATH_F) return false;
  }
  return true;
}

void fetch_from_list(va_list* list) {
  const int32_t n = slot_count();
  for (int32_t i = 0; i < n; i++) {
    MstgArgSlot* slot = &s_slots[i];
    switch (slot->kind) {
      case MSTG_KIND_INT:
      case MSTG_KIND_MESSAGE: slot->value.integer = va_arg(*list, int); break;
      case MSTG_KIND_DOUBLE: slot->value.real = va_arg(*list, double); break;
      case MSTG_KIND_FILE: slot->value.pointer = file_full_name(va_arg(*list, ZelFile*)); break;
      default: slot->value.pointer = va_arg(*list, const void*); break;
    }
  }
}

void fetch_from_values(const MstgValue* values) {
  const int32_t n = slot_count();
  for (int32_t i = 0; i < n; i++) {
    MstgArgSlot* slot = &s_slots[i];
    const MstgValue& v = values[i];
    switch (slot->kind) {
      case MSTG_KIND_INT:
      case MSTG_KIND_MESSAGE: slot->value.integer = v.integer; break;
      case MSTG_KIND_DOUBLE: slot->value.real = v.real; break;
      case MSTG_KIND_FILE: slot->value.pointer = file_full_name(v.file); break;
      default:
        slot->value.pointer = v.type == MSTG_VALUE_WTEXT ? static_cast<const void*>(v.wtext)
                                                         : static_cast<const void*>(v.text);
        break;
    }
  }
}

bool fetch_args(const ArgSource& source) {
  if (!slots_all_known()) return false;
  if (source.list != nullptr) {
    fetch_from_list(source.list);
  } else {
    fetch_from_values(source.values);
  }
  return true;
}

// Every conversion finds a value of its own type among the `count` given,
// from the types the recording scan noted. Slots that no conversion names
// are left to the fetch, which refuses them with the same diagnostic.
bool values_match(const MstgValue* values, int32_t count) {
  if (values == nullptr) count = 0;
  const int32_t n = slot_count();
  for (int32_t i = 0; i < n; i++) {
    if (s_slots[i].kind == MSTG_KIND_NONE) continue;
    const int32_t type = s_slot_types[static_cast<size_t>(i)];
    if (i >= count || values[i].type != type) return false;
  }
  return true;
}

// ---- The result buffer ----

bool result_reserve(int64_t more) {
  const int64_t need = s_result_length + more + 1;
  if (need <= s_result_room) return true;
  if (need > RESULT_UNITS_MAX) return false;
  int64_t room = s_result_room == 0 ? MSTG_RESULT_UNITS : s_result_room;
  const int64_t step = more > MSTG_RESULT_UNITS ? more : MSTG_RESULT_UNITS;
  while (room < need) room += step;
  if (room > RESULT_UNITS_MAX) room = RESULT_UNITS_MAX;
  auto* grown = static_cast<ZelWchar*>(
      getmem_or_null(static_cast<int32_t>(room * static_cast<int64_t>(sizeof(ZelWchar)))));
  if (grown == nullptr) return false;
  if (s_result != nullptr) {
    memcpy(grown, s_result, static_cast<size_t>(s_result_length) * sizeof(ZelWchar));
    rlsmem(s_result);
  }
  s_result = grown;
  s_result_room = room;
  return true;
}

// Appends units; the terminator is written when the expansion ends.
bool result_append(const ZelWchar* units, int64_t length) {
  if (!result_reserve(length)) return false;
  memcpy(s_result + s_result_length, units, static_cast<size_t>(length) * sizeof(ZelWchar));
  s_result_length += length;
  return true;
}

bool result_put(ZelWchar c) {
  if (!result_reserve(1)) return false;
  s_result[s_result_length++] = c;
  return true;
}

// Appends a multibyte text, converted to wide.
bool result_put_text(const char* text) {
  const int64_t bytes = static_cast<int64_t>(strlen(text));
  if (!result_reserve(bytes)) return false;
  strtows(s_result + s_result_length, text);
  s_result_length += zel_wstrlen(s_result + s_result_length);
  return true;
}

// ---- Expansion ----

// A NULL argument is reported and printed as an empty text.
const char* text_or_empty(const void* pointer) {
  if (pointer != nullptr) return static_cast<const char*>(pointer);
  mstg_diag("Null pointer");
  return "";
}

const ZelWchar* wtext_or_empty(const void* pointer) {
  if (pointer != nullptr) return static_cast<const ZelWchar*>(pointer);
  mstg_diag("Null pointer");
  return u"";
}

// The text of a nested message, inserted as it stands: one that holds
// conversions of its own, or is no valid format, is reported and left out.
bool is_plain_text(const ZelWchar* text) {
  if (mstg_scan_args(text, 0) != 0) return false;
  for (const ZelWchar* p = text; *p != 0; p++) {
    if (*p != u'%') continue;
    if (p[1] == 0) return false;  // a '%' at the end
    p++;                          // "%%"
  }
  return true;
}

const ZelWchar* nested_text(int32_t number) {
  const ZelWchar* text = mstg_get_text(number);
  if (text == nullptr) return wtext_or_empty(nullptr);
  if (!is_plain_text(text)) {
    mstg_diag("parameters in %%t conversion: %ws", text);
    return u"";
  }
  return text;
}

// A multibyte path in slash form shown with backslashes; NULL when memory
// is short.
std::vector<char> backslash_path(const char* path) {
  std::vector<ZelWchar> wide(strlen(path) + 1);
  strtows(wide.data(), path);
  const ZelWchar* converted = zel_path_slash_to_backslash(wide.data());
  if (converted == nullptr) return {};
  // wstostr writes up to 4 bytes a unit and the terminator.
  std::vector<char> out(static_cast<size_t>(zel_wstrlen(converted)) * 4 + 1);
  wstostr(out.data(), converted);
  return out;
}

// An integer for a format that may carry "l": the engine then reads a long.
const char* print_integer(const char* format, const Conversion& conv, int32_t value) {
  if (strchr(conv.field, 'l') == nullptr) return zel_sprintf(nullptr, format, value);
  const char letter = conv.row->letter;
  if (letter == 'd' || letter == 'i') return zel_sprintf(nullptr, format, static_cast<long>(value));
  return zel_sprintf(nullptr, format,
                     static_cast<unsigned long>(static_cast<uint32_t>(value)));
}

// One conversion printed by the engine into its own buffer; NULL on error.
const char* print_conversion(const Conversion& conv, const MstgArgSlot& slot) {
  char format[MSTG_CONVERSION_MAX + 2];
  const int n = snprintf(format, sizeof format, "%%%s%s",
                         conv.has_field ? conv.field : conv.row->default_field,
                         conv.wide ? "ws" : conv.row->printed);
  if (n < 0 || n > MSTG_CONVERSION_MAX) return nullptr;
  switch (slot.kind) {
    case MSTG_KIND_INT: return print_integer(format, conv, slot.value.integer);
    case MSTG_KIND_DOUBLE: return zel_sprintf(nullptr, format, slot.value.real);
    case MSTG_KIND_STRING:
    case MSTG_KIND_PATH_D:
    case MSTG_KIND_PATH_F:
      if (conv.wide) return zel_sprintf(nullptr, format, wtext_or_empty(slot.value.pointer));
      return zel_sprintf(nullptr, format, text_or_empty(slot.value.pointer));
    case MSTG_KIND_MESSAGE: return zel_sprintf(nullptr, format, nested_text(slot.value.integer));
    case MSTG_KIND_PATH: {
      if (conv.wide) {
        const ZelWchar* path = zel_path_slash_to_backslash(wtext_or_empty(slot.value.pointer));
        return path == nullptr ? nullptr : zel_sprintf(nullptr, format, path);
      }
      const std::vector<char> path = backslash_path(text_or_empty(slot.value.pointer));
      return path.empty() ? nullptr : zel_sprintf(nullptr, format, path.data());
    }
    case MSTG_KIND_FILE: return zel_sprintf(nullptr, format, text_or_empty(slot.value.pointer));
    default: return nullptr;
  }
}

// The wide character a backslash escape stands for, or 0.
ZelWchar escape_of(ZelWchar written) {
  for (const EscapeRow& row : ESCAPES) {
    if (row.written == written) return row.meant;
  }
  return 0;
}

// Characters that end a run of plain text: the terminator, '\\' and '%'.
// One branch a unit: blanks and letters alternate in no pattern a branch
// predictor could follow.
inline bool ends_run(ZelWchar c) {
  return (static_cast<uint32_t>(c == 0) | static_cast<uint32_t>(c == u'\\') |
          static_cast<uint32_t>(c == u'%')) != 0;
}

// Appends a backslash and what it stands for; the character after it when
// that was taken too.
const ZelWchar* expand_escape(const ZelWchar* p) {
  const ZelWchar meant = escape_of(p[1]);
  if (!result_put(meant != 0 ? meant : u'\\')) return nullptr;
  return meant != 0 ? p + 1 : p;
}

// Expands the text from `p` onto what the result holds already.
const ZelWchar* expand(const ZelWchar* p) {
  if (!result_reserve(0)) return nullptr;
  for (;; p++) {
    const ZelWchar* run = p;
    while (!ends_run(*p)) p++;
    if (p != run && !result_append(run, p - run)) return nullptr;
    if (*p == 0) break;
    if (*p == u'\\') {
      p = expand_escape(p);
      if (p == nullptr) return nullptr;
      continue;
    }
    Conversion conv;
    const Parse parse = parse_conversion(p, &conv);
    if (parse == Parse::PERCENT) {
      if (!result_put(u'%')) return nullptr;
      p++;
      continue;
    }
    if (parse != Parse::CONVERSION || conv.number >= slot_count()) return nullptr;
    const char* printed = print_conversion(conv, s_slots[conv.number]);
    if (printed == nullptr || !result_put_text(printed)) return nullptr;
    p += conv.length - 1;
  }
  s_result[s_result_length] = 0;  // result_reserve kept room for it
  return s_result;
}

// Expands the start of a text, which needs no argument, onto the result: up
// to its first numbered conversion, a '%' at its end or its end. Where the
// expansion must resume (also where memory ran short, so that the expansion
// meets the failure again).
const ZelWchar* expand_plain_from(const ZelWchar* p) {
  for (;;) {
    const ZelWchar* run = p;
    while (!ends_run(*p)) p++;
    if (p != run && !result_append(run, p - run)) return run;
    if (*p == 0) return p;
    if (*p == u'\\') {
      const ZelWchar* taken = expand_escape(p);
      if (taken == nullptr) return p;
      p = taken + 1;
      continue;
    }
    if (p[1] != u'%') return p;
    if (!result_put(u'%')) return p;
    p += 2;
  }
}

// The same into the emptied result, which stays terminated.
const ZelWchar* expand_plain(const ZelWchar* p) {
  s_result_length = 0;
  const ZelWchar* resume = expand_plain_from(p);
  if (s_result != nullptr) s_result[s_result_length] = 0;
  return resume;
}

// The argument scan. With `resume`, the scan of a call: the part before the
// first numbered conversion is expanded on the way and `resume` receives
// where the expansion goes on. A backslash never takes a '%' with it, so
// both walks meet the same conversions.
int32_t scan_args(const ZelWchar* text, bool record, const ZelWchar** resume) {
  if (record) slots_empty();
  if (text == nullptr) return 0;
  const ZelWchar* p = text;
  if (resume != nullptr) {
    p = expand_plain(text);
    *resume = p;
  }
  int32_t count = 0;
  for (; *p != 0; p++) {
    if (*p != u'%') continue;
    Conversion conv;
    const Parse parse = parse_conversion(p, &conv);
    if (parse == Parse::END) break;  // the expansion reports it
    if (parse == Parse::ERROR) return -1;
    if (parse == Parse::PERCENT) {
      p++;
      continue;
    }
    if (conv.number >= SLOTS_MAX) return -1;
    if (conv.number + 1 > count) count = conv.number + 1;
    if (record) {
      if (!slots_grow(count)) return -1;
      MstgArgSlot* slot = &s_slots[conv.number];
      if (slot->kind != MSTG_KIND_NONE && slot->kind != conv.row->kind) return -1;
      // One number read both as a multibyte and as a wide text ("%0s" and
      // "%0ws") is a conflict too: one of the two reads would run over the
      // argument's end whatever the caller passed.
      int32_t& type = s_slot_types[static_cast<size_t>(conv.number)];
      const int32_t wanted = value_type_of(conv);
      if (slot->kind != MSTG_KIND_NONE && type != wanted) return -1;
      type = wanted;
      slot->kind = conv.row->kind;
    }
    p += conv.length - 1;
  }
  return count;
}

// ---- The entries ----

// Formats the text of `number` into the shared buffer; its length in
// `length`. NULL after the diagnostic of whatever failed.
const ZelWchar* format_message(int32_t number, const ArgSource& source, int64_t* length) {
  mstg_load_index_once();
  const ZelWchar* text = mstg_get_text(number);
  if (text == nullptr) return nullptr;
  const ZelWchar* resume = text;
  if (scan_args(text, true, &resume) < 0) {
    mstg_diag("Message tag: %d - format string error", number);
    return nullptr;
  }
  if (source.list == nullptr && !values_match(source.values, source.count)) {
    mstg_diag("argument list error");
    return nullptr;
  }
  if (!fetch_args(source)) {
    mstg_diag("argument list error");
    return nullptr;
  }
  const ZelWchar* result = expand(resume);
  slots_release_names();
  if (result == nullptr) {
    mstg_diag("Message tag: %d - invalid format string", number);
    return nullptr;
  }
  *length = s_result_length;
  return result;
}

// The bounded copy of a formatted text (or the shared buffer for no `out`).
ZelWchar* format_bounded(ZelWchar* out, size_t room, int32_t number, const ArgSource& source,
                         int32_t* full_length) {
  int64_t length = 0;
  const ZelWchar* result = format_message(number, source, &length);
  if (full_length != nullptr) *full_length = result == nullptr ? -1 : static_cast<int32_t>(length);
  if (result == nullptr) return nullptr;
  if (out == nullptr) return s_result;
  if (room == 0) return nullptr;
  const size_t units = static_cast<uint64_t>(length) < room - 1 ? static_cast<size_t>(length)
                                                                : room - 1;
  memcpy(out, result, units * sizeof(ZelWchar));
  out[units] = 0;
  return out;
}

}  // namespace

int32_t mstg_scan_args(const ZelWchar* text, int record) {
  return scan_args(text, record != 0, nullptr);
}

int32_t mstg_slot_count() { return slot_count(); }

int32_t mstg_slot_kind(int32_t slot) {
  if (slot < 0 || slot >= slot_count()) return MSTG_KIND_NONE;
  return s_slots[slot].kind;
}

ZelWchar* mstg_format_values(ZelWchar* out, size_t room, int32_t number, const MstgValue* values,
                             int32_t count, int32_t* full_length) {
  const ArgSource source{values, count, nullptr};
  return format_bounded(out, room, number, source, full_length);
}

ZelWchar* mstg_vformat_n(ZelWchar* out, size_t room, int32_t number, va_list arguments,
                         int32_t* full_length) {
  va_list list;
  va_copy(list, arguments);
  const ArgSource source{nullptr, 0, &list};
  ZelWchar* result = format_bounded(out, room, number, source, full_length);
  va_end(list);
  return result;
}

ZelWchar* mstg_vformat(ZelWchar* out, size_t room, int32_t number, va_list arguments) {
  return mstg_vformat_n(out, room, number, arguments, nullptr);
}

ZelWchar* mstg_format(ZelWchar* out, size_t room, int32_t number, ...) {
  va_list arguments;
  va_start(arguments, number);
  ZelWchar* result = mstg_vformat_n(out, room, number, arguments, nullptr);
  va_end(arguments);
  return result;
}

void mstg_format_reset() {
  XAR_FREE(&s_slots);
  s_slot_types.clear();
  s_slot_types.shrink_to_fit();
  if (s_result != nullptr) rlsmem(s_result);
  s_result = nullptr;
  s_result_room = 0;
  s_result_length = 0;
}
