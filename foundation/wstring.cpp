// The wide string library: length, copy, comparison, search, tokens, case,
// replacement and number conversion of ZelWchar strings, and the mixed forms
// that convert a multibyte operand first.
#include "foundation/wstring.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Largest multibyte operand the appending forms convert (bytes).
constexpr size_t STR_OPERAND_BYTES = ZEL_WSTR_STATIC_UNITS - 1;
constexpr int32_t STATIC_BUFFERS = 4;

ZelWchar s_static[STATIC_BUFFERS][ZEL_WSTR_STATIC_UNITS];
int s_next_static = 0;
char s_static_mb[4 * ZEL_WSTOSTR_STATIC_UNITS + 1];
ZelWchar* s_tok_position = nullptr;

inline bool is_ascii_upper(ZelWchar c) { return c >= u'A' && c <= u'Z'; }
inline bool is_ascii_lower(ZelWchar c) { return c >= u'a' && c <= u'z'; }
inline bool is_ascii_digit(ZelWchar c) { return c >= u'0' && c <= u'9'; }
inline bool is_ascii_alnum(ZelWchar c) {
  return is_ascii_upper(c) || is_ascii_lower(c) || is_ascii_digit(c);
}
inline bool is_ascii_space(ZelWchar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Converts at most `max_bytes` bytes of a multibyte text; `out` holds
// max_bytes + 1 units. A cut may split the last character, which the
// conversion then ends at or converts alone.
void strtows_cut(ZelWchar* out, const char* text, size_t max_bytes) {
  out[0] = 0;
  if (text == nullptr) {
    strtows(out, text);  // reports the NULL pointer
    return;
  }
  char cut[ZEL_WSTR_STATIC_UNITS];
  size_t n = strnlen(text, max_bytes);
  memcpy(cut, text, n);
  cut[n] = '\0';
  strtows(out, cut);
}

// The whole multibyte operand of a comparison in wide form: short texts in
// a local buffer, longer ones on the heap, so a long text never compares
// equal to its own beginning.
class WideOperand {
 public:
  explicit WideOperand(const char* text) {
    text_ = local_;
    local_[0] = 0;
    if (text == nullptr) {
      strtows(local_, text);  // reports the NULL pointer
      return;
    }
    size_t n = strlen(text);
    if (n >= ZEL_WSTR_STATIC_UNITS) {
      heap_.assign(n + 1, 0);
      text_ = heap_.data();
    }
    strtows(text_, text);
  }
  WideOperand(const WideOperand&) = delete;
  WideOperand& operator=(const WideOperand&) = delete;
  const ZelWchar* get() const { return text_; }

 private:
  ZelWchar local_[ZEL_WSTR_STATIC_UNITS];
  std::vector<ZelWchar> heap_;
  ZelWchar* text_;
};

// The multibyte form of at most ZEL_WSTR_NUMBER_UNITS units of a number text.
void number_text(char* out, const ZelWchar* text) {
  ZelWchar cut[ZEL_WSTR_NUMBER_UNITS + 1];
  int32_t n = 0;
  while (n < ZEL_WSTR_NUMBER_UNITS && text[n] != 0) {
    cut[n] = text[n];
    n++;
  }
  cut[n] = 0;
  out[0] = '\0';
  wstostr(out, cut);
}
constexpr size_t NUMBER_BYTES = 4 * ZEL_WSTR_NUMBER_UNITS + 1;

// Length of the text that `zel_wstr_replace_first` builds, checked against
// the copy it works in.
bool replacement_fits(int32_t text_len, int32_t part_len, int32_t repl_len) {
  int64_t len = static_cast<int64_t>(text_len) - part_len + repl_len;
  return len <= ZEL_WSTR_REPLACE_UNITS - 1;
}

// Skips digits; answers whether there was at least one.
bool skip_digits(const ZelWchar*& p) {
  const ZelWchar* start = p;
  while (is_ascii_digit(*p)) p++;
  return p != start;
}
void skip_space(const ZelWchar*& p) {
  while (is_ascii_space(*p)) p++;
}
void skip_sign(const ZelWchar*& p) {
  if (*p == u'+' || *p == u'-') p++;
}

}  // namespace

int32_t zel_wstrlen(const ZelWchar* text) {
  int32_t n = 0;
  while (text[n] != 0) n++;
  return n;
}

ZelWchar* zel_wstrcpy(ZelWchar* destination, const ZelWchar* source) {
  ZelWchar* d = destination;
  while ((*d++ = *source++) != 0) {
  }
  return destination;
}

ZelWchar* zel_wstrcat(ZelWchar* destination, const ZelWchar* source) {
  zel_wstrcpy(destination + zel_wstrlen(destination), source);
  return destination;
}

ZelWchar* zel_wstrncpy(ZelWchar* destination, const ZelWchar* source, int32_t n) {
  int32_t i = 0;
  for (; i < n && source[i] != 0; i++) destination[i] = source[i];
  for (; i < n; i++) destination[i] = 0;
  return destination;
}

ZelWchar* zel_wstrncat(ZelWchar* destination, const ZelWchar* source, int32_t n) {
  if (n <= 0) return destination;
  ZelWchar* d = destination + zel_wstrlen(destination);
  int32_t i = 0;
  for (; i < n && source[i] != 0; i++) d[i] = source[i];
  d[i] = 0;
  return destination;
}

int zel_wstrcmp(const ZelWchar* a, const ZelWchar* b) {
  for (;; a++, b++) {
    if (*a != *b) return static_cast<int>(*a) - static_cast<int>(*b);
    if (*a == 0) return 0;
  }
}

int zel_wstrncmp(const ZelWchar* a, const ZelWchar* b, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (a[i] == 0) return 0;
  }
  return 0;
}

int zel_wstricmp(const ZelWchar* a, const ZelWchar* b) {
  for (;; a++, b++) {
    ZelWchar ua = zel_wtoupper(*a);
    ZelWchar ub = zel_wtoupper(*b);
    if (ua != ub) return static_cast<int>(ua) - static_cast<int>(ub);
    if (ua == 0) return 0;
  }
}

int zel_wstrnicmp(const ZelWchar* a, const ZelWchar* b, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    ZelWchar ua = zel_wtoupper(a[i]);
    ZelWchar ub = zel_wtoupper(b[i]);
    if (ua != ub) return static_cast<int>(ua) - static_cast<int>(ub);
    if (ua == 0) return 0;
  }
  return 0;
}

ZelWchar* zel_wstrchr(const ZelWchar* text, ZelWchar c) {
  for (;; text++) {
    if (*text == c) return const_cast<ZelWchar*>(text);
    if (*text == 0) return nullptr;
  }
}

ZelWchar* zel_wstrrchr(const ZelWchar* text, ZelWchar c) {
  const ZelWchar* last = nullptr;
  for (;; text++) {
    if (*text == c) last = text;
    if (*text == 0) return const_cast<ZelWchar*>(last);
  }
}

int32_t zel_wstr_find(const ZelWchar* text, const ZelWchar* part) {
  for (int32_t i = 0; text[i] != 0; i++) {
    int32_t k = 0;
    while (part[k] != 0 && text[i + k] == part[k]) k++;
    if (part[k] == 0) return i;
  }
  return -1;
}

int32_t zel_wstr_index(const ZelWchar* text, const ZelWchar* part) {
  if (part[0] == 0) return -1;
  for (int32_t i = 0; text[i] != 0; i++) {
    if (text[i] != part[0]) continue;
    int32_t k = 1;
    while (part[k] != 0 && text[i + k] == part[k]) k++;
    if (part[k] == 0) return i;
    if (text[i + k] == 0) return -2;  // the text ended inside a partial match
  }
  return -2;
}

ZelWchar* zel_wstrtok(ZelWchar* text, const ZelWchar* delimiters) {
  if (text != nullptr) s_tok_position = text;
  if (s_tok_position == nullptr || *s_tok_position == 0) return nullptr;
  ZelWchar* token = s_tok_position;
  ZelWchar* p = token;
  while (*p != 0 && zel_wstrchr(delimiters, *p) == nullptr) p++;
  if (*p != 0) {
    *p = 0;
    s_tok_position = p + 1;
  } else {
    s_tok_position = nullptr;
  }
  return token;
}

ZelWchar zel_wtoupper(ZelWchar c) {
  return is_ascii_lower(c) ? static_cast<ZelWchar>(c - u'a' + u'A') : c;
}

ZelWchar zel_wtolower(ZelWchar c) {
  return is_ascii_upper(c) ? static_cast<ZelWchar>(c - u'A' + u'a') : c;
}

ZelWchar* zel_wstr_toupper(const ZelWchar* source, ZelWchar* destination) {
  int32_t i = 0;
  for (; source[i] != 0; i++) destination[i] = zel_wtoupper(source[i]);
  destination[i] = 0;
  return destination;
}

ZelWchar* zel_wstr_tolower(const ZelWchar* source, ZelWchar* destination) {
  int32_t i = 0;
  for (; source[i] != 0; i++) destination[i] = zel_wtolower(source[i]);
  destination[i] = 0;
  return destination;
}

ZelWchar* zel_wstr_capitalize(const ZelWchar* source, ZelWchar* destination) {
  bool word_start = true;
  int32_t i = 0;
  for (; source[i] != 0; i++) {
    ZelWchar c = source[i];
    if (is_ascii_alnum(c)) {
      destination[i] = word_start ? zel_wtoupper(c) : zel_wtolower(c);
      word_start = false;
    } else {
      destination[i] = c;
      word_start = true;
    }
  }
  destination[i] = 0;
  return destination + i;
}

ZelWchar* zel_wstr_replace_char(const ZelWchar* source, ZelWchar* destination, ZelWchar old_c,
                                ZelWchar new_c) {
  if (destination == nullptr) return nullptr;
  if (source == nullptr) {
    destination[0] = 0;
    return nullptr;
  }
  int32_t i = 0;
  for (; source[i] != 0; i++) destination[i] = source[i] == old_c ? new_c : source[i];
  destination[i] = 0;
  return destination;
}

ZelWchar* zel_wstr_replace_first(ZelWchar* output, const ZelWchar* text, const ZelWchar* part,
                                 const ZelWchar* replacement) {
  if (output == nullptr) return nullptr;
  int32_t at = zel_wstr_find(text, part);
  if (at < 0) return nullptr;
  int32_t text_len = zel_wstrlen(text);
  int32_t part_len = zel_wstrlen(part);
  int32_t repl_len = zel_wstrlen(replacement);
  if (text_len > ZEL_WSTR_REPLACE_UNITS - 1 || !replacement_fits(text_len, part_len, repl_len))
    return nullptr;
  // The copy aside lets the output be the text itself.
  ZelWchar copy[ZEL_WSTR_REPLACE_UNITS];
  zel_wstrcpy(copy, text);
  ZelWchar* o = output + at;
  memmove(o, replacement, sizeof(ZelWchar) * repl_len);
  zel_wstrcpy(o + repl_len, copy + at + part_len);
  memmove(output, copy, sizeof(ZelWchar) * at);
  return o;
}

ZelWchar* zel_wstr_replace_all(ZelWchar* output, const ZelWchar* text, const ZelWchar* part,
                               const ZelWchar* replacement) {
  if (output == nullptr) return nullptr;
  // An empty part would be found again at the same place forever.
  if (part[0] == 0) return nullptr;
  if (zel_wstrlen(text) > ZEL_WSTR_REPLACE_UNITS - 1) return nullptr;
  int32_t part_len = zel_wstrlen(part);
  int32_t repl_len = zel_wstrlen(replacement);
  ZelWchar result[ZEL_WSTR_REPLACE_UNITS];
  int32_t used = 0;
  int32_t first = -1;
  const ZelWchar* rest = text;
  for (;;) {
    int32_t at = zel_wstr_find(rest, part);
    if (at < 0) break;
    if (static_cast<int64_t>(used) + at + repl_len > ZEL_WSTR_REPLACE_UNITS - 1) return nullptr;
    memcpy(result + used, rest, sizeof(ZelWchar) * at);
    used += at;
    if (first < 0) first = used;
    memcpy(result + used, replacement, sizeof(ZelWchar) * repl_len);
    used += repl_len;
    rest += at + part_len;
  }
  if (first < 0) return nullptr;
  int32_t rest_len = zel_wstrlen(rest);
  if (used + rest_len > ZEL_WSTR_REPLACE_UNITS - 1) return nullptr;
  memcpy(result + used, rest, sizeof(ZelWchar) * rest_len);
  result[used + rest_len] = 0;
  zel_wstrcpy(output, result);
  return output + first;
}

double zel_wtof(const ZelWchar* text) {
  char buffer[NUMBER_BYTES];
  number_text(buffer, text);
  return strtod(buffer, nullptr);
}

long zel_wtol(const ZelWchar* text) {
  char buffer[NUMBER_BYTES];
  number_text(buffer, text);
  return strtol(buffer, nullptr, 10);
}

int zel_wtoi(const ZelWchar* text) {
  char buffer[NUMBER_BYTES];
  number_text(buffer, text);
  return static_cast<int>(strtol(buffer, nullptr, 10));
}

int zel_wstr_is_integer(const ZelWchar* text) {
  if (text == nullptr) return 0;
  const ZelWchar* p = text;
  skip_space(p);
  skip_sign(p);
  if (!skip_digits(p)) return 0;
  skip_space(p);
  return *p == 0;
}

int zel_wstr_is_real(const ZelWchar* text) {
  const ZelWchar* p = text;
  skip_space(p);
  skip_sign(p);
  bool whole = skip_digits(p);
  if (*p == u'.') {
    p++;
    if (!skip_digits(p)) return 0;  // a point needs digits behind it
  } else if (!whole) {
    return 0;
  }
  if (*p == u'e' || *p == u'E') {
    p++;
    skip_sign(p);
    if (!skip_digits(p)) return 0;
  }
  skip_space(p);
  return *p == 0;
}

int zel_wchar_is_byte(ZelWchar c, char byte) {
  char bytes[4];
  return zel_wctomb(bytes, c) == 1 && bytes[0] == byte;
}

ZelWchar* strtows_static(const char* text) {
  ZelWchar* out = s_static[s_next_static];
  s_next_static = (s_next_static + 1) % STATIC_BUFFERS;
  strtows_cut(out, text, STR_OPERAND_BYTES);
  return out;
}

char* wstostr_static(const ZelWchar* text) {
  s_static_mb[0] = '\0';
  if (text == nullptr) {
    wstostr(s_static_mb, text);  // reports the NULL pointer
    return s_static_mb;
  }
  ZelWchar cut[ZEL_WSTOSTR_STATIC_UNITS + 1];
  int32_t n = 0;
  for (; n < ZEL_WSTOSTR_STATIC_UNITS && text[n] != 0; n++) cut[n] = text[n];
  cut[n] = 0;
  wstostr(s_static_mb, cut);
  return s_static_mb;
}

ZelWchar* zel_wstrcat_str(ZelWchar* destination, const char* text) {
  ZelWchar wide[ZEL_WSTR_STATIC_UNITS];
  strtows_cut(wide, text, STR_OPERAND_BYTES);
  return zel_wstrcat(destination, wide);
}

ZelWchar* zel_wstrncat_str(ZelWchar* destination, const char* text, int32_t n) {
  ZelWchar wide[ZEL_WSTR_STATIC_UNITS];
  strtows_cut(wide, text, STR_OPERAND_BYTES);
  return zel_wstrncat(destination, wide, n);
}

int zel_wstrcmp_str(const ZelWchar* wide, const char* text) {
  WideOperand other(text);
  return zel_wstrcmp(wide, other.get());
}

int zel_wstrncmp_str(const ZelWchar* wide, const char* text, int32_t n) {
  WideOperand other(text);
  return zel_wstrncmp(wide, other.get(), n);
}

int zel_wstricmp_str(const ZelWchar* wide, const char* text) {
  WideOperand other(text);
  return zel_wstricmp(wide, other.get());
}
