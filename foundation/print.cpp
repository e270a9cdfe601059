// Formatted printing and scanning: the engine hands each conversion to the C
// library and assembles the texts itself, adding wide strings ("ws") and path
// names with backslash separators ("pd", "pf"); the scan engine reads "ws"
// items into wide buffers.
#include "foundation/print.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"

namespace {

constexpr int32_t FIRST_ROOM = 512;       // bytes each buffer starts with
constexpr int32_t TEXT_ROOM_MAX = XAR_MAX_BYTES;  // as much as a character xarray holds
constexpr int NESTING_MAX = 4;            // a report made while a text is formatted
constexpr double REAL_TINY = 1e-30;       // finite values below print as 0
constexpr int32_t SCAN_LINE = 512;        // 511 characters and the terminator
// The rewritten format: "ws" items grow and a '%' taken into a literal
// character is doubled, so it stays below twice the format's length.
constexpr int32_t SCAN_FORMAT_ROOM = 2 * ZEL_SCAN_FORMAT_MAX + 64;

// ---- Buffers ----

// A text buffer: static first storage, a heap block once it has grown.
struct Room {
  char* data;
  int32_t size;
  bool heap;
};

void room_init(Room* room, char* first) {
  if (room->data != nullptr) return;
  room->data = first;
  room->size = FIRST_ROOM;
  room->heap = false;
}

// Room for `need` bytes, keeping the first `keep`. False when the text
// would be too large or memory is short; the buffer is then unchanged.
bool room_reserve(Room* room, int64_t need, int32_t keep) {
  if (need <= room->size) return true;
  if (need > TEXT_ROOM_MAX) return false;
  int64_t size = static_cast<int64_t>(room->size) * 2;
  if (size < need) size = need;
  if (size > TEXT_ROOM_MAX) size = TEXT_ROOM_MAX;
  char* grown = static_cast<char*>(getmem_or_null(static_cast<int32_t>(size)));
  if (grown == nullptr) return false;
  if (keep > 0) memcpy(grown, room->data, static_cast<size_t>(keep));
  if (room->heap) rlsmem(room->data);
  room->data = grown;
  room->size = static_cast<int32_t>(size);
  room->heap = true;
  return true;
}

// One engine per nesting depth: a report made while a path is printed
// formats its own text without disturbing the text being assembled.
struct Engine {
  Room output;
  int32_t length;  // without the terminator
  Room wide;       // "ws" arguments as multibyte text
  char output_first[FIRST_ROOM];
  char wide_first[FIRST_ROOM];
};

Engine s_engines[NESTING_MAX];
int s_depth = 0;
// The NULL-buffer result: swapped with the output of the call that made it.
Room s_result;
char s_result_first[FIRST_ROOM];

// ---- Multibyte text ----

// The byte length of the character at `text` by the EUC length rule, never
// beyond the terminator.
int32_t euc_length(const char* text) {
  const auto first = static_cast<unsigned char>(text[0]);
  const int32_t rule = first < 0x80 ? 1 : (first == 0x8F ? 3 : 2);
  int32_t n = 1;
  while (n < rule && text[n] != '\0') n++;
  return n;
}

// The length of the longest prefix of `text` (of `length` bytes) that ends
// at a character boundary within `limit` bytes.
int32_t euc_prefix(const char* text, int32_t length, int32_t limit) {
  int32_t at = 0;
  while (at < length) {
    const int32_t next = at + euc_length(text + at);
    if (next > limit) break;
    at = next;
  }
  return at;
}

int32_t wide_length(const ZelWchar* text) {
  int32_t n = 0;
  while (text[n] != 0) n++;
  return n;
}

// ---- Conversion tables ----

enum class PrintArg { INT, UINT, LONG, ULONG, REAL, TEXT, WIDE, PATH };

struct PrintRow {
  const char* letters;
  const char* handed_on;  // NULL: the letters themselves
  PrintArg kind;
};

// Searched in this order; the first row whose letters follow the '%' wins.
constexpr PrintRow PRINT_ROWS[] = {
    {"d", nullptr, PrintArg::INT},    {"f", nullptr, PrintArg::REAL},
    {"lf", nullptr, PrintArg::REAL},  {"s", nullptr, PrintArg::TEXT},
    {"ws", "s", PrintArg::WIDE},      {"e", nullptr, PrintArg::REAL},
    {"g", nullptr, PrintArg::REAL},   {"c", nullptr, PrintArg::INT},
    {"i", nullptr, PrintArg::INT},    {"o", nullptr, PrintArg::UINT},
    {"u", nullptr, PrintArg::UINT},   {"x", nullptr, PrintArg::UINT},
    {"ld", nullptr, PrintArg::LONG},  {"li", nullptr, PrintArg::LONG},
    {"lo", nullptr, PrintArg::ULONG}, {"lu", nullptr, PrintArg::ULONG},
    {"lx", nullptr, PrintArg::ULONG}, {"pd", "s", PrintArg::PATH},
    {"pf", "s", PrintArg::PATH},
};

enum class ScanArg { COUNTED, READ_COUNT, WIDE };

struct ScanRow {
  const char* letters;
  ScanArg kind;
};

constexpr ScanRow SCAN_ROWS[] = {
    {"d", ScanArg::COUNTED},  {"f", ScanArg::COUNTED},  {"lf", ScanArg::COUNTED},
    {"le", ScanArg::COUNTED}, {"lg", ScanArg::COUNTED}, {"s", ScanArg::COUNTED},
    {"ws", ScanArg::WIDE},    {"e", ScanArg::COUNTED},  {"g", ScanArg::COUNTED},
    {"c", ScanArg::COUNTED},  {"i", ScanArg::COUNTED},  {"o", ScanArg::COUNTED},
    {"u", ScanArg::COUNTED},  {"x", ScanArg::COUNTED},  {"ld", ScanArg::COUNTED},
    {"li", ScanArg::COUNTED}, {"lo", ScanArg::COUNTED}, {"lu", ScanArg::COUNTED},
    {"lx", ScanArg::COUNTED}, {"n", ScanArg::READ_COUNT},
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Do the characters at `text` spell `letters` (lower case), ignoring case?
bool letters_match(const char* text, const char* letters) {
  for (int32_t i = 0; letters[i] != '\0'; i++) {
    // Letters only: setting bit 0x20 lowers them, and no other character
    // becomes one of the lower-case letters of a row.
    const char c = is_letter(text[i]) ? static_cast<char>(text[i] | 0x20) : text[i];
    if (c != letters[i]) return false;
  }
  return true;
}

template <typename Row, size_t N>
const Row* find_row(const Row (&rows)[N], const char* letters) {
  for (const Row& row : rows) {
    if (letters_match(letters, row.letters)) return &row;
  }
  return nullptr;
}

// The letters handed to the C library: the row's own, in lower case, so that
// "%S", "%C" or "%Lf" cannot reach its wide or long-double conversions; only
// X, E, G and F keep their upper case, which means the same argument.
int32_t put_letters(char* out, const char* written, const char* letters) {
  int32_t n = 0;
  for (; letters[n] != '\0'; n++) out[n] = letters[n];
  const char last = written[n - 1];
  if (last == 'X' || last == 'E' || last == 'G' || last == 'F') out[n - 1] = last;
  out[n] = '\0';
  return n;
}

// ---- Printing ----

// A conversion directive ready for the C library.
struct Directive {
  char text[ZEL_PRINT_DIRECTIVE_MAX + 1];
  const PrintRow* row;
  int32_t width;
  int32_t precision;  // -1: none
  bool left;          // "-": left-justified
  bool zeros;         // "0": padded with zeros
  bool other_flags;   // "+", " " or "#"
  bool exponent;      // "e" or "E"
  char letter;        // the last letter handed on
  int32_t written;    // characters of the format it took
};

// The decimal number at *text (0 when none), read past; saturates above
// any size the engine holds.
int64_t read_number(const char** text) {
  int64_t n = 0;
  for (; is_digit(**text); (*text)++) {
    if (n <= TEXT_ROOM_MAX) n = n * 10 + (**text - '0');
  }
  return n;
}

void read_flags(const char** text, Directive* conv) {
  conv->left = conv->zeros = conv->other_flags = false;
  for (;; (*text)++) {
    switch (**text) {
      case '-': conv->left = true; break;
      case '0': conv->zeros = true; break;
      case '+': case ' ': case '#': conv->other_flags = true; break;
      default: return;
    }
  }
}

// Reads the directive at `percent`: flags, width, precision, letters.
// False for anything the engine does not print.
bool parse_directive(const char* percent, Directive* conv) {
  const char* p = percent + 1;
  read_flags(&p, conv);
  const int64_t width = read_number(&p);
  int64_t precision = -1;
  if (*p == '.') {
    p++;
    precision = read_number(&p);
  }
  // No text the engine holds is that wide.
  if (width > TEXT_ROOM_MAX || precision > TEXT_ROOM_MAX) return false;
  if (!is_letter(*p)) return false;  // "*", "$", a format cut short...
  conv->row = find_row(PRINT_ROWS, p);
  if (conv->row == nullptr) return false;
  const int32_t letters = static_cast<int32_t>(strlen(conv->row->letters));
  conv->written = static_cast<int32_t>(p - percent) + letters;
  if (conv->written > ZEL_PRINT_DIRECTIVE_MAX) return false;
  conv->width = static_cast<int32_t>(width);
  conv->precision = static_cast<int32_t>(precision);
  const int32_t head = static_cast<int32_t>(p - percent);
  memcpy(conv->text, percent, static_cast<size_t>(head));
  int32_t handed;
  if (conv->row->handed_on != nullptr) {
    handed = static_cast<int32_t>(strlen(conv->row->handed_on));
    memcpy(conv->text + head, conv->row->handed_on, static_cast<size_t>(handed) + 1);
  } else {
    handed = put_letters(conv->text + head, p, conv->row->letters);
  }
  conv->letter = conv->text[head + handed - 1];
  const bool e_letter = conv->letter == 'e' || conv->letter == 'E';
  conv->exponent = conv->row->kind == PrintArg::REAL && e_letter;
  return true;
}

bool output_append(Engine* e, const char* text, int32_t n) {
  if (!room_reserve(&e->output, static_cast<int64_t>(e->length) + n + 1, e->length)) return false;
  memcpy(e->output.data + e->length, text, static_cast<size_t>(n));
  e->length += n;
  return true;
}

// Prints one value with the C library straight behind the output. The
// length printed, or -1.
template <typename T>
int32_t output_print(Engine* e, const char* format, T value) {
  for (int pass = 0; pass < 2; pass++) {
    const int32_t room = e->output.size - e->length;
    const int n = snprintf(e->output.data + e->length, static_cast<size_t>(room), format, value);
    if (n < 0) return -1;
    if (n < room) return n;
    if (!room_reserve(&e->output, static_cast<int64_t>(e->length) + n + 1, e->length)) return -1;
  }
  return -1;
}

// The common fields are laid out here rather than by the C library, whose
// fixed cost per call is most of a short conversion's time. The layout is
// the C library's: blanks in front, or behind with "-"; with "0" the zeros
// go between the sign (`sign` bytes of `text`) and the digits.
int32_t output_field(Engine* e, const Directive& conv, const char* text, int32_t n,
                     int32_t sign) {
  const int32_t pad = conv.width > n ? conv.width - n : 0;
  if (!room_reserve(&e->output, static_cast<int64_t>(e->length) + n + pad + 1, e->length)) {
    return -1;
  }
  char* out = e->output.data + e->length;
  if (conv.left) {
    memcpy(out, text, static_cast<size_t>(n));
    memset(out + n, ' ', static_cast<size_t>(pad));
  } else if (conv.zeros) {
    memcpy(out, text, static_cast<size_t>(sign));
    memset(out + sign, '0', static_cast<size_t>(pad));
    memcpy(out + sign + pad, text + sign, static_cast<size_t>(n - sign));
  } else {
    memset(out, ' ', static_cast<size_t>(pad));
    memcpy(out + pad, text, static_cast<size_t>(n));
  }
  return n + pad;
}

// An integer conversion with at most "-" and "0" and a width.
bool plain_integer(const Directive& conv) { return !conv.other_flags && conv.precision < 0; }

// Digits of `magnitude` in the base of the conversion letter, behind an
// optional '-'; the text ends at `end`. Its start.
char* integer_text(char* end, unsigned long magnitude, bool negative, char letter) {
  const unsigned base = letter == 'o' ? 8 : (letter == 'x' || letter == 'X') ? 16 : 10;
  const char* digits = letter == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char* p = end;
  do {
    *--p = digits[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  return p;
}

int32_t output_integer(Engine* e, const Directive& conv, unsigned long magnitude,
                       bool negative) {
  char digits[32];
  char* end = digits + sizeof digits;
  const char* start = integer_text(end, magnitude, negative, conv.letter);
  return output_field(e, conv, start, static_cast<int32_t>(end - start), negative ? 1 : 0);
}

template <typename T>
int32_t print_signed(Engine* e, const Directive& conv, T value) {
  if (!plain_integer(conv)) return output_print(e, conv.text, value);
  const auto magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                   : static_cast<unsigned long>(value);
  return output_integer(e, conv, magnitude, value < 0);
}

template <typename T>
int32_t print_unsigned(Engine* e, const Directive& conv, T value) {
  if (!plain_integer(conv)) return output_print(e, conv.text, value);
  return output_integer(e, conv, value, false);
}

// A text conversion; only "-" among the flags is laid out here.
int32_t print_text(Engine* e, const Directive& conv, const char* text) {
  if (conv.zeros || conv.other_flags) return output_print(e, conv.text, text);
  const size_t n = conv.precision < 0 ? strlen(text)
                                      : strnlen(text, static_cast<size_t>(conv.precision));
  if (n > static_cast<size_t>(TEXT_ROOM_MAX)) return -1;
  return output_field(e, conv, text, static_cast<int32_t>(n), 0);
}

int32_t print_character(Engine* e, const Directive& conv, int value) {
  if (conv.zeros || conv.other_flags || conv.precision >= 0) {
    return output_print(e, conv.text, value);
  }
  const char c = static_cast<char>(static_cast<unsigned char>(value));
  return output_field(e, conv, &c, 1, 0);
}

// An exponent of three digits whose first is 0 loses that 0; a field that
// became narrower than its width gets one blank back on its padded side.
int32_t shorten_exponent(char* text, int32_t n, const Directive& conv) {
  char* e = nullptr;
  for (int32_t i = 0; i + 4 <= n && e == nullptr; i++) {
    if ((text[i] == 'e' || text[i] == 'E') && (text[i + 1] == '+' || text[i + 1] == '-')) {
      e = text + i;
    }
  }
  if (e == nullptr || e[2] != '0' || !is_digit(e[3]) || !is_digit(e[4]) || is_digit(e[5])) {
    return n;
  }
  memmove(e + 2, e + 3, static_cast<size_t>(text + n - (e + 3)) + 1);
  n--;
  if (n < conv.width) {
    if (conv.left) {
      text[n] = ' ';
      text[n + 1] = '\0';
    } else {
      memmove(text + 1, text, static_cast<size_t>(n) + 1);
      text[0] = ' ';
    }
    n++;
  }
  return n;
}

// Copies a path into `path` (ZEL_PRINT_PATH_MAX + 1 bytes) with backslash
// separators. A longer path is reported and cut at a character boundary.
void copy_path(char* path, const char* text) {
  int32_t n = static_cast<int32_t>(strlen(text));
  if (n > ZEL_PRINT_PATH_MAX) {
    zel_report_fatal("WSTRCOPY_X", "OVERFLOW.");
    n = euc_prefix(text, n, ZEL_PRINT_PATH_MAX);
  }
  memcpy(path, text, static_cast<size_t>(n));
  path[n] = '\0';
  for (char* c = path; *c != '\0'; c++) {
    if (*c == '/' || *c == '|') *c = '\\';
  }
}

// The multibyte form of a wide argument, cut for the precision.
const char* wide_argument(Engine* e, const char* conv, const ZelWchar* text) {
  const int64_t need = static_cast<int64_t>(wide_length(text)) * 4 + 1;
  if (!room_reserve(&e->wide, need, 0)) return nullptr;
  wstostr(e->wide.data, text);
  zel_cut_to_precision(conv, e->wide.data);
  return e->wide.data;
}

// Prints one conversion, taking its argument. False on failure.
bool print_conversion(Engine* e, const Directive& conv, va_list* arguments) {
  int32_t n = -1;
  switch (conv.row->kind) {
    case PrintArg::INT: {
      const int value = va_arg(*arguments, int);
      n = conv.row->letters[0] == 'c' ? print_character(e, conv, value)
                                      : print_signed(e, conv, value);
      break;
    }
    case PrintArg::UINT: n = print_unsigned(e, conv, va_arg(*arguments, unsigned)); break;
    case PrintArg::LONG: n = print_signed(e, conv, va_arg(*arguments, long)); break;
    case PrintArg::ULONG: n = print_unsigned(e, conv, va_arg(*arguments, unsigned long)); break;
    case PrintArg::REAL: {
      double value = va_arg(*arguments, double);
      // NaN and the infinities print as the C library has them.
      if (std::isfinite(value) && std::fabs(value) < REAL_TINY) value = 0.0;
      n = output_print(e, conv.text, value);
      if (n >= 0 && conv.exponent) n = shorten_exponent(e->output.data + e->length, n, conv);
      break;
    }
    case PrintArg::TEXT: {
      const char* text = va_arg(*arguments, const char*);
      n = print_text(e, conv, text != nullptr ? text : "(null)");
      break;
    }
    case PrintArg::WIDE: {
      const ZelWchar* wide = va_arg(*arguments, const ZelWchar*);
      const char* text = wide != nullptr ? wide_argument(e, conv.text, wide) : "(null)";
      if (text == nullptr) return false;
      n = print_text(e, conv, text);
      break;
    }
    case PrintArg::PATH: {
      const char* text = va_arg(*arguments, const char*);
      char path[ZEL_PRINT_PATH_MAX + 1];
      copy_path(path, text != nullptr ? text : "(null)");
      n = print_text(e, conv, path);
      break;
    }
  }
  if (n < 0) return false;
  e->length += n;
  return true;
}

// The end of the run of format bytes from `text` that holds no '%'
// conversion, multibyte characters taken whole.
const char* literal_end(const char* text) {
  while (*text != '\0' && *text != '%') text += euc_length(text);
  return text;
}

// Formats the conversions and the text between them into the output.
bool format_conversions(Engine* e, const char* format, va_list* arguments) {
  const char* p = format;
  while (*p != '\0') {
    const char* end = literal_end(p);
    if (end > p && !output_append(e, p, static_cast<int32_t>(end - p))) return false;
    p = end;
    if (*p == '\0') break;
    if (p[1] == '%') {
      if (!output_append(e, "%", 1)) return false;
      p += 2;
      continue;
    }
    Directive conv;
    if (!parse_directive(p, &conv) || !print_conversion(e, conv, arguments)) return false;
    p += conv.written;
  }
  return true;
}

// Formats into the engine's output, terminated. False on failure.
bool engine_format(Engine* e, const char* format, va_list arguments) {
  if (format == nullptr) return false;
  if (strnlen(format, ZEL_PRINT_FORMAT_MAX + 1) > static_cast<size_t>(ZEL_PRINT_FORMAT_MAX)) {
    printf("zel_sprintf   format too long \n");
    return false;
  }
  va_list taken;  // a va_list parameter cannot be handed on by address
  va_copy(taken, arguments);
  const bool done = format_conversions(e, format, &taken);
  va_end(taken);
  if (!done) return false;
  if (!room_reserve(&e->output, static_cast<int64_t>(e->length) + 1, e->length)) return false;
  e->output.data[e->length] = '\0';
  return true;
}

// The engine of the next nesting depth, or NULL when too deep. Every
// engine_enter is matched by an engine_leave.
Engine* engine_enter() {
  if (s_depth >= NESTING_MAX) return nullptr;
  Engine* e = &s_engines[s_depth++];
  room_init(&e->output, e->output_first);
  room_init(&e->wide, e->wide_first);
  e->length = 0;
  return e;
}

void engine_leave() { s_depth--; }

// Formats into a fresh engine; the engine (left entered) or NULL.
Engine* format_entered(const char* format, va_list arguments) {
  Engine* e = engine_enter();
  if (e == nullptr) return nullptr;
  if (!engine_format(e, format, arguments)) {
    engine_leave();
    return nullptr;
  }
  return e;
}

int32_t write_text(const Engine* e, FILE* stream) {
  const size_t written = fwrite(e->output.data, 1, static_cast<size_t>(e->length), stream);
  return written == static_cast<size_t>(e->length) ? e->length : 0;
}

// ---- Scanning ----

// A format rewritten for the C library, with the kind of each conversion.
struct ScanPlan {
  char format[SCAN_FORMAT_ROOM];
  int32_t length;
  int32_t count;
  ScanArg kinds[ZEL_SCAN_ITEMS_MAX];
};

ScanPlan s_plan;
char s_scan_text[ZEL_SCAN_ITEMS_MAX][ZEL_SCAN_WIDE_MAX + 1];  // "ws" items as read
ZelWchar s_scan_wide[ZEL_SCAN_WIDE_MAX + 1];
Room s_wscan_input;  // zel_wsscanf's input as multibyte text
char s_wscan_first[FIRST_ROOM];

void plan_put(ScanPlan* plan, const char* text, int32_t n) {
  // The rewritten format is bounded by construction; the check keeps it so.
  if (plan->length + n >= SCAN_FORMAT_ROOM) n = SCAN_FORMAT_ROOM - 1 - plan->length;
  memcpy(plan->format + plan->length, text, static_cast<size_t>(n));
  plan->length += n;
}

// The end of a scan set "[...]" opening at `open`, or NULL.
const char* scan_set_end(const char* open) {
  const char* p = open + 1;
  if (*p == '^') p++;
  if (*p == ']') p++;  // a leading ']' is a member
  while (*p != '\0' && *p != ']') p++;
  return *p == ']' ? p : nullptr;
}

// Rewrites one directive at `percent`; the characters it took, 0 when
// the engine does not scan it.
int32_t plan_conversion(ScanPlan* plan, const char* percent) {
  const char* p = percent + 1;
  int32_t width = 0;
  while (is_digit(*p)) {
    if (width <= ZEL_SCAN_WIDE_MAX) width = width * 10 + (*p - '0');
    p++;
  }
  ScanArg kind = ScanArg::COUNTED;
  const char* end;
  if (*p == '[') {
    const char* close = scan_set_end(p);
    if (close == nullptr) return 0;
    end = close + 1;
    plan_put(plan, percent, static_cast<int32_t>(end - percent));
  } else {
    if (!is_letter(*p)) return 0;  // "*", a format cut short...
    const ScanRow* row = find_row(SCAN_ROWS, p);
    if (row == nullptr) return 0;
    end = p + strlen(row->letters);
    if (end - percent > ZEL_SCAN_DIRECTIVE_MAX) return 0;
    kind = row->kind;
    char text[ZEL_SCAN_DIRECTIVE_MAX + 8];
    int32_t n;
    if (kind == ScanArg::WIDE) {
      // Read into a bounded item: never more than a "ws" item holds.
      if (width <= 0 || width > ZEL_SCAN_WIDE_MAX) width = ZEL_SCAN_WIDE_MAX;
      n = snprintf(text, sizeof text, "%%%ds", static_cast<int>(width));
    } else {
      n = static_cast<int32_t>(p - percent);
      memcpy(text, percent, static_cast<size_t>(n));
      n += put_letters(text + n, p, row->letters);
    }
    plan_put(plan, text, n);
  }
  if (plan->count == ZEL_SCAN_ITEMS_MAX) {
    printf("Too many arguments to be processed by zel_scanf\n");
    return 0;
  }
  plan->kinds[plan->count++] = kind;
  return static_cast<int32_t>(end - percent);
}

bool plan_scan(ScanPlan* plan, const char* format) {
  if (strlen(format) > static_cast<size_t>(ZEL_SCAN_FORMAT_MAX)) {
    printf("zel_scanf   format too long \n");
    return false;
  }
  plan->length = 0;
  plan->count = 0;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      // A lead byte may take a '%' into its character: the C library must
      // read that '%' as text, not as a conversion without an argument.
      const int32_t n = euc_length(p);
      for (int32_t i = 0; i < n; i++) {
        if (p[i] == '%') {
          plan_put(plan, "%%", 2);
        } else {
          plan_put(plan, p + i, 1);
        }
      }
      p += n;
    } else if (p[1] == '%') {
      plan_put(plan, p, 2);
      p += 2;
    } else {
      const int32_t n = plan_conversion(plan, p);
      if (n == 0) return false;
      p += n;
    }
  }
  plan->format[plan->length] = '\0';
  return true;
}

// Converts the "ws" items the scan assigned into the callers' buffers.
void deliver_wide_items(const ScanPlan& plan, int assigned, ZelWchar* const* targets) {
  int counted = 0;
  for (int32_t i = 0; i < plan.count; i++) {
    if (plan.kinds[i] == ScanArg::READ_COUNT) continue;
    if (counted >= assigned) return;
    counted++;
    if (plan.kinds[i] != ScanArg::WIDE) continue;
    strtows(s_scan_wide, s_scan_text[i]);
    memcpy(targets[i], s_scan_wide, (wide_length(s_scan_wide) + 1) * sizeof(ZelWchar));
  }
}

int vscan_line(FILE* stream, const char* format, va_list arguments) {
  char line[SCAN_LINE];
  if (stream == nullptr || fgets(line, sizeof line, stream) == nullptr) return -1;
  return zel_scanf(line, format, arguments);
}

}  // namespace

// ---- Printing ----

char* zel_vsprintf(char* buffer, const char* format, va_list arguments) {
  Engine* e = format_entered(format, arguments);
  if (e == nullptr) return nullptr;
  char* result = buffer;
  if (buffer != nullptr) {
    memcpy(buffer, e->output.data, static_cast<size_t>(e->length) + 1);
  } else {
    room_init(&s_result, s_result_first);
    std::swap(e->output, s_result);
    result = s_result.data;
  }
  engine_leave();
  return result;
}

char* zel_sprintf(char* buffer, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  char* result = zel_vsprintf(buffer, format, arguments);
  va_end(arguments);
  return result;
}

int32_t zel_vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
  Engine* e = format_entered(format, arguments);
  if (e == nullptr) {
    if (size > 0) buffer[0] = '\0';
    return -1;
  }
  if (size > 0) {
    const size_t n = static_cast<size_t>(e->length) < size - 1 ? e->length : size - 1;
    memcpy(buffer, e->output.data, n);
    buffer[n] = '\0';
  }
  const int32_t length = e->length;
  engine_leave();
  return length;
}

int32_t zel_vwsprintf(ZelWchar* buffer, const char* format, va_list arguments) {
  if (buffer == nullptr) return 0;
  Engine* e = format_entered(format, arguments);
  if (e == nullptr) return 0;
  strtows(buffer, e->output.data);
  engine_leave();
  return wide_length(buffer);
}

int32_t zel_wsprintf(ZelWchar* buffer, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = zel_vwsprintf(buffer, format, arguments);
  va_end(arguments);
  return length;
}

int32_t zel_vfprintf(FILE* stream, const char* format, va_list arguments) {
  if (stream == nullptr) return 0;
  Engine* e = format_entered(format, arguments);
  if (e == nullptr) return 0;
  const int32_t length = write_text(e, stream);
  engine_leave();
  return length;
}

int32_t zel_fprintf(FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = zel_vfprintf(stream, format, arguments);
  va_end(arguments);
  return length;
}

int32_t zel_vprintf(const char* format, va_list arguments) {
  return zel_vfprintf(stdout, format, arguments);
}

int32_t zel_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t length = zel_vfprintf(stdout, format, arguments);
  va_end(arguments);
  return length;
}

int32_t zel_fputs(const char* text, FILE* stream) {
  if (text == nullptr || stream == nullptr || fputs(text, stream) == EOF) return -1;
  return static_cast<int32_t>(strlen(text));
}

void zel_sprintf_set_xar_funcs(void*, void*, void*) {}

void zel_cut_to_precision(const char* directive, char* text) {
  if (directive == nullptr || text == nullptr) return;
  const char* p = directive;
  while (*p != '\0' && !(p[0] == '%' && p[1] != '%')) p += p[0] == '%' ? 2 : 1;
  if (*p == '\0') return;
  const char* end = strchr(p, 's');
  const char* dot = strchr(p, '.');
  if (dot == nullptr || (end != nullptr && dot > end)) return;
  int32_t precision = 0;
  for (const char* d = dot + 1; is_digit(*d) && precision <= TEXT_ROOM_MAX; d++) {
    precision = precision * 10 + (*d - '0');
  }
  const int32_t length = static_cast<int32_t>(strlen(text));
  if (precision >= length) return;
  int32_t cut = euc_prefix(text, length, precision);
  if (cut == 0) cut = euc_length(text);  // the first character stays whole
  text[cut] = '\0';
}

// ---- Scanning ----

int zel_scanf(const char* input, const char* format, va_list arguments) {
  if (input == nullptr || format == nullptr || !plan_scan(&s_plan, format)) return 0;
  void* pointers[ZEL_SCAN_ITEMS_MAX] = {};
  ZelWchar* wide_targets[ZEL_SCAN_ITEMS_MAX] = {};
  for (int32_t i = 0; i < s_plan.count; i++) {
    pointers[i] = va_arg(arguments, void*);
    if (s_plan.kinds[i] == ScanArg::WIDE) {
      wide_targets[i] = static_cast<ZelWchar*>(pointers[i]);
      pointers[i] = s_scan_text[i];
    }
  }
  // Pointers beyond the plan's count are never reached by the format.
  void* const* a = pointers;
  const int assigned = sscanf(input, s_plan.format, a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                              a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15],
                              a[16], a[17], a[18], a[19]);
  deliver_wide_items(s_plan, assigned, wide_targets);
  return assigned;
}

int zel_sscanf(const char* input, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int assigned = zel_scanf(input, format, arguments);
  va_end(arguments);
  return assigned;
}

int zel_wsscanf(const ZelWchar* input, const char* format, ...) {
  if (input == nullptr) return 0;
  room_init(&s_wscan_input, s_wscan_first);
  if (!room_reserve(&s_wscan_input, static_cast<int64_t>(wide_length(input)) * 4 + 1, 0)) {
    return 0;
  }
  wstostr(s_wscan_input.data, input);
  va_list arguments;
  va_start(arguments, format);
  const int assigned = zel_scanf(s_wscan_input.data, format, arguments);
  va_end(arguments);
  return assigned;
}

int zel_scanf_stdin(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int assigned = vscan_line(stdin, format, arguments);
  va_end(arguments);
  return assigned;
}

int zel_fscanf(FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int assigned = vscan_line(stream, format, arguments);
  va_end(arguments);
  return assigned;
}
