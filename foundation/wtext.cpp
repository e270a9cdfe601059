// Wide and multibyte text: the language code read from LANG, the packed EUC
// codes of Japanese mode, conversions between wide and multibyte strings and
// characters, and single characters of text files and the console.
#include "foundation/wtext.h"

#include <clocale>
#include <cstdio>
#include <cstring>

#include "files/hostname.h"
#include "foundation/diag.h"
#include "foundation/strutil.h"
#include "platform/base.h"
#include "platform/codepage.h"

namespace {

// Searched in this order: the first row that matches a name or a code wins.
constexpr LangTableEntry kLangTable[] = {
    {"usascii", ZEL_LANG_ENGLISH},
    {"C", ZEL_LANG_ENGLISH},
    {"japanese", ZEL_LANG_JAPANESE},
    {"french", ZEL_LANG_FRENCH},
    {"german", ZEL_LANG_GERMAN},
    {"russian", ZEL_LANG_RUSSIAN},
    {"ru", ZEL_LANG_RUSSIAN},
    {"italian", ZEL_LANG_ITALIAN},
    {"usascii", ZEL_LANG_OTHER},
};

int32_t s_lang_code = -1;
bool s_lang_known = false;
bool s_euc_packing = false;

bool japanese() { return zel_get_lang_code() == ZEL_LANG_JAPANESE; }

bool in_range(unsigned byte, unsigned low, unsigned high) { return byte >= low && byte <= high; }

// The byte length of an EUC character from its first byte.
int euc_length(unsigned char first) {
  if (first < 0x80) return 1;
  return first == 0x8F ? 3 : 2;
}

// Converts `length` bytes of the system code page into exactly one unit;
// false when the system fails or makes another number of units.
bool system_to_unit(const unsigned char* bytes, int length, ZelWchar* unit) {
  return MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), length, unit, 1) == 1;
}

// One character into at most 4 bytes of the system code page; 0 on failure.
int system_from_unit(ZelWchar unit, unsigned char out[4]) {
  return WideCharToMultiByte(CP_ACP, 0, &unit, 1, reinterpret_cast<char*>(out), 4, nullptr,
                             nullptr);
}

int last_error() { return static_cast<int>(GetLastError()); }

// Shift_JIS bytes as EUC: two bytes become JIS with bit 7 set on both, a
// half-width katakana byte gets 0x8E in front. Returns the EUC length.
int sjis_to_euc(const unsigned char* sjis, int length, unsigned char out[4]) {
  if (length == 2) {
    unsigned char first = sjis[0], second = sjis[1];
    sjis_to_jis(&first, &second);
    out[0] = static_cast<unsigned char>(first | 0x80);
    out[1] = static_cast<unsigned char>(second | 0x80);
    return 2;
  }
  if (length == 1 && in_range(sjis[0], 0xA1, 0xDF)) {
    out[0] = 0x8E;
    out[1] = sjis[0];
    return 2;
  }
  memcpy(out, sjis, static_cast<size_t>(length));
  return length;
}

// The Shift_JIS bytes of the EUC character led by `first` and `second`, as
// the EUC readers take them: a JIS pair becomes Shift_JIS, 0x8E and a
// katakana byte the katakana byte alone; anything else stays as it is.
// `second` < 0 when there is no second byte. Returns the number of bytes.
int euc_pair_to_sjis(unsigned first, int second, unsigned char out[2]) {
  out[0] = static_cast<unsigned char>(first);
  if (second < 0) return 1;
  const auto next = static_cast<unsigned>(second);
  if (in_range(first, 0xA1, 0xFE) && in_range(next, 0xA1, 0xFE)) {
    unsigned char a = static_cast<unsigned char>(first & 0x7F);
    unsigned char b = static_cast<unsigned char>(next & 0x7F);
    jis_to_sjis(&a, &b);
    out[0] = a;
    out[1] = b;
    return 2;
  }
  if (first == 0x8E && in_range(next, 0xA1, 0xDF)) {
    out[0] = static_cast<unsigned char>(next);
    return 1;
  }
  out[1] = static_cast<unsigned char>(next);
  return 2;
}

bool starts_euc_pair(unsigned byte) { return in_range(byte, 0xA1, 0xFE) || byte == 0x8E; }

void null_pointer_message(const char* name) { printf("%s :  Illegal NULL pointer !!!", name); }

// The line of a failed one-call conversion.
void conversion_error(const char* name) {
  const DWORD error = GetLastError();
  switch (error) {
    case ERROR_INSUFFICIENT_BUFFER:
      printf("%s:ERROR_INSUFFICIENT_BUFFER\n", name);
      break;
    case ERROR_INVALID_PARAMETER:
      printf("%s:ERROR_INVALID_PARAMETER\n", name);
      break;
    case ERROR_INVALID_FLAGS:
      printf("%s:ERROR_INVALID_FLAGS\n", name);
      break;
    case ERROR_NO_UNICODE_TRANSLATION:
      printf("%s:ERROR_NO_UNICODE_TRANSLATION\n", name);
      break;
    default:
      printf("%s:Error - %d\n", name, static_cast<int>(error));
      break;
  }
}

size_t wide_length(const ZelWchar* text) {
  size_t length = 0;
  while (text[length] != 0) length++;
  return length;
}

// Unicode text into multibyte text, character by character; EUC steps only
// when `euc` is set.
char* unicode_to_bytes(char* out, const ZelWchar* text, bool euc, const char* name) {
  char* at = out;
  for (; *text != 0; text++) {
    unsigned char bytes[4];
    int length = system_from_unit(*text, bytes);
    if (length == 0) {
      printf("%s:Error - %d\n", name, last_error());
      *at++ = ' ';
      continue;
    }
    unsigned char euc_bytes[4];
    const unsigned char* written = bytes;
    if (euc && length <= 2) {
      length = sjis_to_euc(bytes, length, euc_bytes);
      written = euc_bytes;
    }
    memcpy(at, written, static_cast<size_t>(length));
    at += length;
  }
  *at = '\0';
  return out;
}

// Reads one character of the system code page from a stream: a lead byte
// takes the next byte. `first` is the byte already read.
int read_system_bytes(int first, FILE* stream, unsigned char bytes[2]) {
  bytes[0] = static_cast<unsigned char>(first);
  if (!IsDBCSLeadByte(bytes[0])) return 1;
  const int second = getc(stream);
  if (second == EOF) return 1;
  bytes[1] = static_cast<unsigned char>(second);
  return 2;
}

ZelWchar s_itows_buffer[256];

}  // namespace

// Language.

int32_t zel_get_lang_code() {
  if (!s_lang_known) zel_read_lang();
  return s_lang_code;
}

int32_t zel_set_lang_code(int32_t code) {
  const int32_t previous = s_lang_code;
  s_lang_code = code;
  s_lang_known = true;
  s_euc_packing = code == ZEL_LANG_JAPANESE;
  // Japanese text goes through Shift_JIS; every other language through 1252.
  win_set_ansi_code_page(s_euc_packing ? CP_SHIFT_JIS : CP_WINDOWS_1252);
  return previous;
}

void zel_read_lang() {
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  char upper[sizeof(LangTableEntry::name)];
  zel_str_toupper(zel_lang_name(s_lang_code), upper);
  const char* value = win_getenv("LANG");
  if (value == nullptr) {
    if (zel_get_debug_level() != 0) {
      printf("\nWARNING:  LANG environment is not set.  Using default (%s).\n\n", upper);
    }
    return;
  }
  const int32_t code = zel_lang_code_from_name(value);
  if (code >= 0) {
    zel_set_lang_code(code);
  } else if (code == -1) {
    setlocale(LC_ALL, value);
    setlocale(LC_NUMERIC, "C");
    zel_set_lang_code(ZEL_LANG_OTHER);
  } else {
    setlocale(LC_ALL, "C");
    zel_set_lang_code(ZEL_LANG_ENGLISH);
  }
}

void zel_reset_lang_to_default() {
  char assignment[64];
  snprintf(assignment, sizeof assignment, "LANG=%s", zel_lang_name(ZEL_LANG_ENGLISH));
  zel_putenv(assignment);
  zel_read_lang();
}

int32_t zel_lang_code_from_name(const char* name) {
  if (name == nullptr) return -1;
  const char* rest = name;
  while (*rest != '\0' && static_cast<signed char>(*rest) <= 32) rest++;
  if (*rest == '\0') return -2;
  for (const LangTableEntry& row : kLangTable) {
    if (zel_stricmp(name, row.name) == 0) return row.code;
  }
  return -1;
}

const char* zel_lang_name(int32_t code) {
  for (const LangTableEntry& row : kLangTable) {
    if (row.code == code) return row.name;
  }
  return "";
}

const char* zel_lang_name_from_code(int32_t code) { return zel_lang_name(code); }

int zel_lang_code_is_known(int32_t code) { return zel_lang_name(code)[0] != '\0' ? 1 : 0; }

// Whole strings.

ZelWchar* strtows(ZelWchar* out, const char* text) {
  if (out == nullptr || text == nullptr) {
    null_pointer_message("STRTOWS");
    if (out != nullptr) out[0] = 0;
    return out;
  }
  const int32_t code = zel_get_lang_code();
  if (code == ZEL_LANG_JAPANESE) return euc_str_to_unicode_str(out, text);
  if (code == ZEL_LANG_OTHER) {
    const size_t room = strlen(text) + 1;
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, out, static_cast<int>(room)) == 0) {
      conversion_error("strtows");
      out[0] = 0;
    }
    return out;
  }
  ZelWchar* at = out;
  while (*text != '\0') {
    // ASCII is the same in every code page of this layer: no call needed.
    if (static_cast<unsigned char>(*text) < 0x80) {
      *at++ = static_cast<unsigned char>(*text++);
      continue;
    }
    const int used = zel_mbtowc(at, text, 3);
    if (used < 1) break;
    text += used;
    at++;
  }
  *at = 0;
  return out;
}

char* wstostr(char* out, const ZelWchar* text) {
  if (out == nullptr || text == nullptr) {
    null_pointer_message("WSTOSTR");
    if (out != nullptr) out[0] = '\0';
    return out;
  }
  const int32_t code = zel_get_lang_code();
  if (code == ZEL_LANG_JAPANESE) return unicode_str_to_euc_str(out, text);
  if (code == ZEL_LANG_OTHER) {
    const size_t room = 4 * wide_length(text) + 1;
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, out, static_cast<int>(room), nullptr, nullptr) ==
        0) {
      conversion_error("wstostr");
      out[0] = '\0';
    }
    return out;
  }
  char* at = out;
  for (; *text != 0; text++) {
    if (*text < 0x80) {  // ASCII, as above
      *at++ = static_cast<char>(*text);
      continue;
    }
    const int written = zel_wctomb(at, *text);
    if (written < 1) break;
    at += written;
  }
  *at = '\0';
  return out;
}

// Single characters.

int zel_mbtowc(ZelWchar* out, const char* text, int available) {
  if (text == nullptr) return -1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (out == nullptr) return euc_length(bytes[0]);
  if (zel_get_lang_code() == ZEL_LANG_JAPANESE) {
    const int used = euc_mbtowc(out, text, available);
    return used >= 1 ? used : -1;
  }
  // A lead byte right before the terminator stands alone: the terminator is
  // never taken as a second byte.
  const int length = IsDBCSLeadByte(bytes[0]) && bytes[1] != 0 ? 2 : 1;
  if (!system_to_unit(bytes, length, out)) {
    printf("zel_mbtowc:Error - %d\n", last_error());
    return -1;
  }
  return length;
}

int zel_wctomb(char* out, ZelWchar c) {
  if (s_euc_packing) return euc_wctomb(out, c);
  const int written = system_from_unit(c, reinterpret_cast<unsigned char*>(out));
  if (written < 1) {
    printf("zel_wctomb:Error - %d\n", last_error());
    return -1;
  }
  return written;
}

int euc_mbtowc(ZelWchar* out, const char* text, int available) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  if (available < euc_length(s[0])) return 0;
  if (s[0] < 0x80) {
    *out = s[0];
    return 1;
  }
  if (s[0] == 0x8E) {
    if (s[1] == 0) {
      *out = 0x8E;
      return 1;
    }
    *out = static_cast<ZelWchar>(s[1] | 0x80);
    return 2;
  }
  if (s[0] == 0x8F) {
    // 0x8F right before the terminator stands alone, so that nothing past
    // the terminator is read.
    if (s[1] == 0) {
      *out = 0x8F;
      return 1;
    }
    if (s[2] == 0) {
      *out = s[1];
      return 2;
    }
    *out = static_cast<ZelWchar>((s[1] << 8 | (s[2] & 0x7F)) | 0x8000);
    return 3;
  }
  if (s[1] == 0) {
    *out = s[0];
    return 1;
  }
  *out = static_cast<ZelWchar>((s[0] << 8 | s[1]) | 0x8080);
  return 2;
}

int euc_wctomb(char* out, ZelWchar packed) {
  auto* s = reinterpret_cast<unsigned char*>(out);
  const bool high = (packed & 0x8000) != 0;
  const bool low = (packed & 0x80) != 0;
  if (high && low) {
    s[0] = static_cast<unsigned char>(packed >> 8);
    s[1] = static_cast<unsigned char>(packed & 0xFF);
    return 2;
  }
  if (low) {
    s[0] = 0x8E;
    s[1] = static_cast<unsigned char>(packed & 0xFF);
    return 2;
  }
  if (high) {
    s[0] = 0x8F;
    s[1] = static_cast<unsigned char>(packed >> 8);
    s[2] = static_cast<unsigned char>((packed & 0xFF) | 0x80);
    return 3;
  }
  s[0] = static_cast<unsigned char>(packed & 0x7F);
  return 1;
}

uint16_t jis_to_euc_code(uint16_t code) {
  return code < 256 ? code : static_cast<uint16_t>(code | 0x8080);
}

uint16_t euc_to_jis_code(uint16_t code) {
  return code < 256 ? code : static_cast<uint16_t>(code & 0x7F7F);
}

void jis_to_sjis(unsigned char* first, unsigned char* second) {
  const unsigned j1 = *first, j2 = *second;
  if (j1 == 0) return;
  const unsigned s1 = ((j1 + 1) >> 1) + (j1 < 0x5F ? 0x70 : 0xB0);
  const unsigned s2 = j2 + ((j1 & 1) == 0 ? 0x7E : (j2 < 0x60 ? 0x1F : 0x20));
  *first = static_cast<unsigned char>(s1);
  *second = static_cast<unsigned char>(s2);
}

void sjis_to_jis(unsigned char* first, unsigned char* second) {
  const unsigned s1 = *first, s2 = *second;
  if (s1 == 0) return;
  const unsigned j1 = 2 * (s1 - (s1 < 0xA0 ? 0x70 : 0xB0)) - (s2 < 0x9F ? 1 : 0);
  const unsigned j2 = s2 - (s2 >= 0x9F ? 0x7E : (s2 >= 0x80 ? 0x20 : 0x1F));
  *first = static_cast<unsigned char>(j1);
  *second = static_cast<unsigned char>(j2);
}

ZelWchar unicode_to_wchar(ZelWchar unicode) {
  const int32_t code = zel_get_lang_code();
  if (code == ZEL_LANG_OTHER) {
    unsigned char b[4] = {0, 0, 0, 0};
    if (zel_wctomb(reinterpret_cast<char*>(b), unicode) < 1) return unicode;
    if (b[0] < 0x80) return b[0];
    if (b[0] == 0x8E) return b[1];
    if (b[0] == 0x8F) return static_cast<ZelWchar>(b[1] << 8 | (b[2] & 0x7F));
    return static_cast<ZelWchar>(b[0] << 8 | b[1]);
  }
  if (code != ZEL_LANG_JAPANESE) return unicode;
  unsigned char sjis[4];
  const int length = WideCharToMultiByte(CP_ACP, 0, &unicode, 1, reinterpret_cast<char*>(sjis), 2,
                                         nullptr, nullptr);
  if (length == 0) {
    printf("unicode_to_wchar:Error - %d\n", last_error());
    return 0;
  }
  if (length == 1 && !in_range(sjis[0], 0xA1, 0xDF)) return sjis[0];
  unsigned char euc[4] = {0, 0, 0, 0};
  const int euc_bytes = sjis_to_euc(sjis, length, euc);
  ZelWchar packed = 0;
  zel_mbtowc(&packed, reinterpret_cast<const char*>(euc), euc_bytes);
  return packed;
}

ZelWchar* euc_str_to_unicode_str(ZelWchar* out, const char* text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  ZelWchar* at = out;
  if (!japanese()) {
    while (*s != 0) {
      const int length = IsDBCSLeadByte(*s) && s[1] != 0 ? 2 : 1;
      if (!system_to_unit(s, length, at)) {
        printf("euc_str_to_unicode_str:Error - %d\n", last_error());
        break;
      }
      s += length;
      at++;
    }
    *at = 0;
    return out;
  }
  // The end of the text reads as 0xFF, which ends the loop; the reader never
  // moves past the terminator.
  for (;;) {
    const unsigned first = *s != 0 ? *s++ : 0xFF;
    if (first == 0xFF) break;
    unsigned char sjis[2];
    int length = 1;
    sjis[0] = static_cast<unsigned char>(first);
    if (starts_euc_pair(first)) {
      const unsigned next = *s != 0 ? *s++ : 0xFF;
      length = euc_pair_to_sjis(first, static_cast<int>(next), sjis);
    }
    ZelWchar unit;
    *at++ = system_to_unit(sjis, length, &unit) ? unit : 0;
  }
  *at = 0;
  return out;
}

char* unicode_str_to_euc_str(char* out, const ZelWchar* text) {
  return unicode_to_bytes(out, text, japanese(), "unicode_str_to_euc_str");
}

char* unicode_str_to_multibyte_str(char* out, const ZelWchar* text) {
  zel_get_lang_code();  // the language chooses the system code page
  return unicode_to_bytes(out, text, false, "unicode_str_to_multibyte_str");
}

// Text files and the console.

ZelWchar fget_unicode_wc(FILE* stream) {
  const int first = getc(stream);
  if (japanese()) {
    if (first == EOF || first == 0xFF) return ZEL_WEOF;
    unsigned char sjis[2] = {static_cast<unsigned char>(first), 0};
    int length = 1;
    if (starts_euc_pair(static_cast<unsigned>(first))) {
      const int next = getc(stream);
      length = euc_pair_to_sjis(static_cast<unsigned>(first), next == EOF ? -1 : next, sjis);
    }
    ZelWchar unit;
    return system_to_unit(sjis, length, &unit) ? unit : 0;
  }
  if (first == EOF) return ZEL_WEOF;
  unsigned char bytes[2];
  const int length = read_system_bytes(first, stream, bytes);
  ZelWchar unit;
  if (!system_to_unit(bytes, length, &unit)) {
    printf("fget_unicode_wc:Error - %d\n", last_error());
    return ZEL_WEOF;
  }
  return unit;
}

ZelWchar fput_unicode_wc(ZelWchar c, FILE* stream) {
  // The mode first: reading the language chooses the code page converted with.
  const bool euc = japanese();
  unsigned char bytes[4];
  int length = system_from_unit(c, bytes);
  if (length == 0) {
    printf("fput_unicode_wc:Error - %d\n", last_error());
    putc(' ', stream);
    return c;
  }
  if (length > 2) return c;
  unsigned char euc_bytes[4];
  const unsigned char* written = bytes;
  if (euc) {
    length = sjis_to_euc(bytes, length, euc_bytes);
    written = euc_bytes;
  }
  fwrite(written, 1, static_cast<size_t>(length), stream);
  return c;
}

void fput_unicode_ws(const ZelWchar* text, FILE* stream) {
  for (; *text != 0; text++) fput_unicode_wc(*text, stream);
}

const ZelWchar* zel_putws(const ZelWchar* text) {
  for (; *text != 0; text++) fput_unicode_wc(*text, stdout);
  return text;
}

int32_t zel_fgetwc(FILE* stream) {
  const int32_t code = zel_get_lang_code();
  if (code == ZEL_LANG_JAPANESE) {
    const ZelWchar c = fget_unicode_wc(stream);
    return c == ZEL_WEOF ? -1 : c;
  }
  const int first = getc(stream);
  if (first == EOF) return -1;
  if (code != ZEL_LANG_OTHER) return first;
  unsigned char bytes[3] = {0, 0, 0};
  const int length = read_system_bytes(first, stream, bytes);
  ZelWchar unit;
  const int used = zel_mbtowc(&unit, reinterpret_cast<const char*>(bytes), length);
  // A second byte the character did not use goes back unread.
  if (length == 2 && used != 2) ungetc(bytes[1], stream);
  // A byte the system cannot convert stands for itself.
  return used < 1 ? first : unit;
}

ZelWchar* zel_fgetws(ZelWchar* buffer, int32_t n, FILE* stream) {
  if (buffer == nullptr || n < 1) return nullptr;
  int32_t stored = 0;
  bool ended = false;
  while (stored < n - 1) {
    const int32_t c = zel_fgetwc(stream);
    if (c == -1) {
      ended = true;
      break;
    }
    buffer[stored++] = static_cast<ZelWchar>(c);
    if (c == '\n') break;
  }
  buffer[stored] = 0;
  return ended && stored == 0 ? nullptr : buffer;
}

ZelWchar* zel_getws(ZelWchar* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return nullptr;
  int32_t stored = 0;
  bool any = false;
  for (;;) {
    const int32_t c = zel_fgetwc(stdin);
    if (c == -1) break;
    any = true;
    if (c == '\n') break;
    if (stored < size - 1) buffer[stored++] = static_cast<ZelWchar>(c);
  }
  buffer[stored] = 0;
  return any ? buffer : nullptr;
}

ZelWchar* zel_getws_noecho(ZelWchar* buffer, int32_t size) {
  HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
  if (console == INVALID_HANDLE_VALUE || console == nullptr) return nullptr;
  DWORD mode;
  if (GetConsoleMode(console, &mode) == 0) return nullptr;
  if (SetConsoleMode(console, mode & ~ENABLE_ECHO_INPUT) == 0) return nullptr;
  ZelWchar* result = zel_getws(buffer, size);
  if (SetConsoleMode(console, mode) == 0) return nullptr;
  return result;
}

int zel_wchar_from_jis_hex(ZelWchar* out, const char* text) {
  *out = 0;
  if (text == nullptr || !japanese()) return 0;
  unsigned high, low;
  if (sscanf(text, "%2x%2x", &high, &low) != 2) return 0;
  uint32_t packed = 0;
  if (high > 0) {
    packed = (high + 128) << 8;
    low += 128;
  }
  if (low > 0) packed |= low;
  *out = static_cast<ZelWchar>(packed);
  return 1;
}

int zel_wchar_to_jis_hex(char* out, ZelWchar c) {
  if (!japanese()) {
    snprintf(out, 5, "0000");
    return 0;
  }
  const ZelWchar packed = unicode_to_wchar(c);
  unsigned high = packed >> 8, low = packed & 0xFF;
  if (high > 128) {
    high -= 128;
    low = (low - 128) & 0xFF;  // each field stays one byte: two digits
  }
  snprintf(out, 5, "%02x%02x", high, low);
  return 1;
}

int zel_is_wide_space(ZelWchar packed, int char_class) {
  return char_class == 8 && packed == 0xA1A1 ? 1 : 0;
}

const ZelWchar* zel_itows_static(int32_t value) {
  char digits[16];
  snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
  size_t i = 0;
  for (; digits[i] != '\0'; i++) s_itows_buffer[i] = static_cast<ZelWchar>(digits[i]);
  s_itows_buffer[i] = 0;
  return s_itows_buffer;
}
