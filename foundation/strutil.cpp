// String helpers: case-insensitive comparison, case and blank handling,
// wildcard and glob matching, name checks, array searches, wildcard renames
// and the splitting of path names.
#include "foundation/strutil.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/wstring.h"

namespace {

// Name check state: the special characters and the suffix switch.
ZelWchar s_special[4] = {0};
int s_special_switch = 0;

// The static texts of parse_file_mb.
constexpr size_t PARSE_TEXT_BYTES = ZEL_PARSE_FILE_MAX + 1;
char s_parse_directory[PARSE_TEXT_BYTES];
char s_parse_name[PARSE_TEXT_BYTES];
char s_parse_type[PARSE_TEXT_BYTES];
char s_parse_version[PARSE_TEXT_BYTES];

// The standard library's classes and mapping take bytes as unsigned char.
inline unsigned char byte_of(char c) { return static_cast<unsigned char>(c); }
inline int upper_signed(char c) { return static_cast<signed char>(toupper(byte_of(c))); }

inline bool is_blank_or_tab(ZelWchar c) { return c == u' ' || c == u'\t'; }
inline bool is_wide_space(ZelWchar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Multibyte texts compare as signed bytes, wide ones as unsigned units.
inline int code_of(char c) { return static_cast<signed char>(c); }
inline int code_of(ZelWchar c) { return c; }

// Index of the first occurrence of `part` in a non-empty text, else -1.
template <typename C>
int32_t find_part(const C* text, const C* part) {
  for (int32_t i = 0; text[i] != 0; i++) {
    int32_t k = 0;
    while (part[k] != 0 && text[i + k] == part[k]) k++;
    if (part[k] == 0) return i;
  }
  return -1;
}

template <typename C>
int glob_match(const C* p, const C* t, int dot_flag);

// A set "[...]" against the text character c; `p` points behind the "[".
// On success `p` is left on the set's "]".
template <typename C>
bool glob_set(const C*& pp, C c) {
  const C* p = pp;
  bool negated = false;
  if (*p == '!') {
    negated = true;
    p++;
  }
  int value = code_of(c);
  for (;;) {
    // The first member is read before any test for "]": "[]]" holds "]".
    C low = *p;
    if (low == 0) return false;
    if (low == '\\' && (low = *++p) == 0) return false;
    C high = low;
    p++;
    if (*p == '-') {
      high = *++p;
      if (high == 0) return false;
      if (high == '\\' && (high = *++p) == 0) return false;
      p++;
    }
    if (code_of(low) <= value && value <= code_of(high)) {
      while (*p != ']') {
        if (*p == 0) return false;
        if (*p == '\\' && *++p == 0) return false;
        p++;
      }
      pp = p;
      return !negated;
    }
    if (*p == ']') {
      pp = p;
      return negated;
    }
  }
}

// A brace group: `pp` on the "{"; on success it is left on the "}" and `tp`
// behind the alternative that matched. The first alternative whose
// characters all match wins, even if the rest of the pattern then fails.
template <typename C>
bool glob_braces(const C*& pp, const C*& tp) {
  const C* alternative = pp + 1;
  for (;;) {
    const C* q = alternative;
    const C* t = tp;
    bool same = true;
    for (; *q != ',' && *q != '}'; q++) {
      if (*q == 0) return false;  // the group is never closed
      if (*q == '{') continue;    // groups do not nest
      if (*t == 0) return false;  // the text ends inside an alternative
      if (*q != *t) {
        same = false;
        break;
      }
      t++;
    }
    if (same) {
      while (*q != '}') {
        if (*q == 0) return false;
        q++;
      }
      pp = q;
      tp = t;
      return true;
    }
    while (*q != ',' && *q != '}') {
      if (*q == 0) return false;
      q++;
    }
    if (*q == '}') return false;
    alternative = q + 1;
  }
}

template <typename C>
int glob_after_star(const C* p, const C* t) {
  for (; *p == '*' || *p == '?'; p++) {
    if (*p == '?') {
      if (*t == 0) return 0;
      t++;
    }
  }
  if (*p == 0) return 1;
  C c = *p == '\\' ? p[1] : *p;
  for (;; t++) {
    if ((c == '[' || c == '{' || c == *t) && glob_match(p, t, 0)) return 1;
    if (*t == 0) return 0;
  }
}

template <typename C>
int glob_match(const C* p, const C* t, int dot_flag) {
  const C* start = t;
  for (;; p++) {
    C pc = *p;
    bool leading_dot = dot_flag && t == start && *t == '.';
    switch (pc) {
      case 0:
        return *t == 0;
      case '*':
        if (leading_dot) return 0;
        return glob_after_star(p + 1, t);
      case '?':
        if (*t == 0 || leading_dot) return 0;
        t++;
        break;
      case '[': {
        if (*t == 0) return 0;
        C c = *t++;
        p++;
        if (!glob_set(p, c)) return 0;
        break;
      }
      case '\\':
        // A "\" that ends the pattern escapes nothing and matches nothing.
        p++;
        if (*p == 0 || *p != *t) return 0;
        t++;
        break;
      case '{':
        if (!glob_braces(p, t)) return 0;
        break;
      default:
        if (pc != *t) return 0;
        t++;
        break;
    }
  }
}

int32_t count_stars(const ZelWchar* text) {
  int32_t n = 0;
  for (; *text != 0; text++) n += *text == u'*';
  return n;
}

// Copies at most ZEL_WSTR_PART_UNITS - 1 units in ASCII upper case.
void upper_copy(ZelWchar* out, const ZelWchar* text) {
  int32_t i = 0;
  for (; i < ZEL_WSTR_PART_UNITS - 1 && text[i] != 0; i++) out[i] = zel_wtoupper(text[i]);
  out[i] = 0;
}

void copy_part(char* out, const char* text, size_t n) {
  if (n > ZEL_PARSE_FILE_MAX) n = ZEL_PARSE_FILE_MAX;
  memcpy(out, text, n);
  out[n] = '\0';
}

// Index of the last "\" in text[0..len), or -1.
int32_t last_backslash(const ZelWchar* text, int32_t len) {
  for (int32_t i = len - 1; i >= 0; i--)
    if (text[i] == u'\\') return i;
  return -1;
}

}  // namespace

// Comparison and search.

int zel_stricmp(const char* a, const char* b) {
  for (;; a++, b++) {
    int ua = upper_signed(*a);
    int ub = upper_signed(*b);
    if (ua != ub) return ua - ub;
    if (ua == 0) return 0;
  }
}

int zel_strnicmp(const char* a, const char* b, int32_t n) {
  if (n <= 0) return zel_stricmp(a, b);
  for (int32_t i = 0; i < n; i++) {
    int ua = upper_signed(a[i]);
    int ub = upper_signed(b[i]);
    if (ua != ub) return ua - ub;
    if (ua == 0) return 0;
  }
  return 0;
}

int32_t zel_str_index(const char* text, const char* part) { return find_part(text, part); }

int32_t zel_str_array_find(const char* const* array, int32_t count, const char* text, int exact) {
  for (int32_t i = 0; i < count; i++) {
    if (array[i] == nullptr) continue;
    if (exact ? strcmp(array[i], text) == 0 : zel_stricmp(array[i], text) == 0) return i;
  }
  return -1;
}

int32_t zel_wstr_array_find(const ZelWchar* const* array, int32_t count, const ZelWchar* text,
                            int exact) {
  return zel_wstr_array_find_range(array, 0, count - 1, text, exact);
}

int32_t zel_wstr_array_find_range(const ZelWchar* const* array, int32_t first, int32_t last,
                                  const ZelWchar* text, int exact) {
  if (last < first || text == nullptr) return -1;
  for (int32_t i = first; i <= last; i++) {
    if (array[i] == nullptr) continue;
    if ((exact ? zel_wstrcmp(array[i], text) : zel_wstricmp(array[i], text)) == 0) return i;
  }
  return -1;
}

int32_t zel_wstr_array_find_part(const ZelWchar* const* array, int32_t count, int32_t start,
                                 const ZelWchar* part, int exact) {
  if (start < 0 || count < start || part == nullptr) return -1;
  ZelWchar upper_part[ZEL_WSTR_PART_UNITS];
  ZelWchar upper_element[ZEL_WSTR_PART_UNITS];
  if (!exact) upper_copy(upper_part, part);
  for (int32_t i = start; i < count; i++) {
    if (array[i] == nullptr) continue;
    if (exact) {
      if (zel_wstr_find(array[i], part) >= 0) return i;
      continue;
    }
    upper_copy(upper_element, array[i]);
    if (zel_wstr_find(upper_element, upper_part) >= 0) return i;
  }
  return -1;
}

int zel_wstr_array_compare(const ZelWchar* const* a, const ZelWchar* const* b, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    int d = zel_wstrcmp(a[i], b[i]);
    if (d != 0) return d;
  }
  return 0;
}

// Case, blank filling and cleaning.

int zel_toupper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

int zel_tolower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

char* zel_str_toupper(const char* source, char* destination) {
  size_t i = 0;
  for (; source[i] != '\0'; i++) destination[i] = static_cast<char>(zel_toupper(source[i]));
  destination[i] = '\0';
  return destination;
}

char* zel_str_tolower(const char* source, char* destination) {
  size_t i = 0;
  for (; source[i] != '\0'; i++) destination[i] = static_cast<char>(zel_tolower(source[i]));
  destination[i] = '\0';
  return destination;
}

char* zel_str_capitalize(const char* source, char* destination) {
  bool word_start = true;
  size_t i = 0;
  for (; source[i] != '\0'; i++) {
    unsigned char c = byte_of(source[i]);
    if (isalnum(c)) {
      destination[i] = static_cast<char>(word_start ? toupper(c) : tolower(c));
      word_start = false;
    } else {
      destination[i] = source[i];
      word_start = true;
    }
  }
  destination[i] = '\0';
  return destination + i;
}

int zel_str_pad(char* text, int32_t n) {
  size_t len = strlen(text);
  if (len == 0 || static_cast<int64_t>(len) >= n) return 0;
  for (size_t i = len; i < static_cast<size_t>(n - 1); i++) text[i] = ' ';
  text[n - 1] = '\0';
  return 1;
}

int zel_wstr_is_blank(const ZelWchar* text) {
  if (text == nullptr) return 1;
  for (; *text != 0; text++)
    if (!is_blank_or_tab(*text)) return 0;
  return 1;
}

ZelWchar* zel_wstr_trim(ZelWchar* text) {
  if (text == nullptr) return nullptr;
  int32_t len = zel_wstrlen(text);
  while (len > 0 && is_wide_space(text[len - 1])) len--;
  text[len] = 0;
  while (is_wide_space(*text)) text++;
  return text;
}

void zel_wstr_unquote(const ZelWchar* source, ZelWchar* destination) {
  int32_t len = zel_wstrlen(source);
  if (len == 0) return;
  int32_t start = zel_is_quote(source[0]) ? 1 : 0;
  int32_t end = len;
  if (start < len) {
    int32_t j = len - 1;
    while (j > start && is_blank_or_tab(source[j])) j--;
    if (zel_is_quote(source[j])) end = j;
  } else {
    end = start;
  }
  // The destination may be the source: move, then terminate.
  memmove(destination, source + start, sizeof(ZelWchar) * (end - start));
  destination[end - start] = 0;
}

int zel_is_quote(int c) { return c == '"' || c == '\''; }

char* zel_wstr_to_ascii(char* output, const ZelWchar* text, char replacement) {
  size_t i = 0;
  if (text != nullptr)
    for (; text[i] != 0; i++) output[i] = text[i] < 128 ? static_cast<char>(text[i]) : replacement;
  output[i] = '\0';
  return output;
}

ZelWchar* zel_wstr_end(const ZelWchar* text) {
  return const_cast<ZelWchar*>(text + zel_wstrlen(text));
}

char* zel_str_strip_controls(const char* source, char* destination) {
  char* d = destination;
  for (; *source != '\0'; source++) {
    unsigned char c = byte_of(*source);
    if (isspace(c) || isalpha(c) || isdigit(c) || ispunct(c) || isblank(c)) *d++ = *source;
  }
  *d = '\0';
  return d;
}

// Wildcards and names.

int zel_wildcard_match(const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return 1;
  // Backtracking to the last star only: the same answers as trying every
  // position for every star, in time proportional to text x pattern.
  const char* t = text;
  const char* p = pattern;
  const char* star_p = nullptr;
  const char* star_t = nullptr;
  while (*t != '\0') {
    if (*p == '*') {
      star_p = ++p;
      star_t = t;
    } else if (*p == '?' || *p == *t) {
      p++;
      t++;
    } else if (star_p != nullptr) {
      p = star_p;
      t = ++star_t;
    } else {
      return 0;
    }
  }
  while (*p == '*') p++;
  return *p == '\0';
}

int zel_has_wildcard(const char* text) {
  if (text == nullptr) return 0;
  return strchr(text, '*') != nullptr || strchr(text, '?') != nullptr;
}

int zel_is_match_all(const char* text, int flag) {
  (void)flag;  // accepted and not used
  if (text == nullptr) return 0;
  for (; *text != '\0'; text++)
    if (*text != '*') return 0;
  return 1;
}

int zel_glob_match(const char* pattern, const char* text, int dot_flag) {
  return glob_match(pattern, text, dot_flag);
}

int zel_glob_match_after_star(const char* pattern, const char* text) {
  return glob_after_star(pattern, text);
}

int zel_wglob_match(const ZelWchar* pattern, const ZelWchar* text, int dot_flag) {
  return glob_match(pattern, text, dot_flag);
}

int zel_wglob_match_after_star(const ZelWchar* pattern, const ZelWchar* text) {
  return glob_after_star(pattern, text);
}

int zel_wglob_is_pattern(const ZelWchar* text) {
  for (; *text != 0; text++) {
    if (*text == u'\\') {
      if (text[1] == 0) return 0;
      text++;
      continue;
    }
    if (*text == u'*' || *text == u'?' || *text == u'[' || *text == u'{') return 1;
  }
  return 0;
}

void zel_wname_allow_special() {
  zel_wstrcpy(s_special, u"*?$");
  s_special_switch = 1;
}

void zel_wname_forbid_special() {
  s_special[0] = 0;
  s_special_switch = 0;
}

int zel_wname_has_bad_char(const ZelWchar* name) {
  return zel_wname_bad_index(name) < zel_wstrlen(name);
}

int32_t zel_wname_bad_index(const ZelWchar* name) {
  if (name[0] == 0 || name[0] == u'-') return 0;
  bool suffix_open = false;
  int32_t i = 0;
  for (; name[i] != 0; i++) {
    ZelWchar c = name[i];
    if (s_special_switch && i > 0) {
      if (!suffix_open && c == u'<') {
        suffix_open = true;
        continue;
      }
      if (suffix_open && c == u'>') {
        if (name[i + 1] != 0) return i;  // ">" only closes the name
        suffix_open = false;
        continue;
      }
    }
    if (!zel_wname_char_ok(c) && !zel_wname_is_special(c)) return i;
  }
  return suffix_open ? i - 1 : i;
}

int zel_wname_char_ok(ZelWchar c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c == u'-';
}

int zel_wname_is_special(ZelWchar c) {
  return c != 0 && s_special[0] != 0 && zel_wstrchr(s_special, c) != nullptr;
}

int zel_name_char_ok(int c) {
  return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

int zel_wildcard_rename(const ZelWchar* source_pattern, const ZelWchar* target_pattern,
                        const ZelWchar* name, ZelWchar* output) {
  if (count_stars(source_pattern) != count_stars(target_pattern)) return 0;
  // The "$" behind both makes the last piece end at the name's end.
  std::u16string text(name);
  text += u'$';
  std::u16string source(source_pattern);
  source += u'$';
  struct Span {
    size_t start, length;
  };
  std::vector<Span> star_texts;
  size_t position = 0;
  size_t piece_start = 0;
  for (size_t i = 0; i <= source.size(); i++) {
    bool last = i == source.size();
    if (!last && source[i] != u'*') continue;
    std::u16string_view piece(source.data() + piece_start, i - piece_start);
    size_t found = position;
    if (!piece.empty()) {
      found = text.find(piece, position);
      if (found == std::u16string::npos) return 0;
      if (piece_start == 0 && found != 0) return 0;
      if (last && found + piece.size() != text.size()) return 0;
    }
    if (piece_start > 0) star_texts.push_back({position, found - position});
    position = found + piece.size();
    piece_start = i + 1;
  }
  size_t k = 0;
  ZelWchar* o = output;
  for (const ZelWchar* t = target_pattern; *t != 0; t++) {
    if (*t != u'*') {
      *o++ = *t;
      continue;
    }
    const Span& span = star_texts[k++];
    memcpy(o, text.data() + span.start, sizeof(ZelWchar) * span.length);
    o += span.length;
  }
  *o = 0;
  return 1;
}

int32_t zel_wstar_positions(const ZelWchar* pattern, ZelStarPositions* record) {
  int32_t count = 0;
  int32_t i = 0;
  for (; i < ZEL_STAR_PATTERN_UNITS - 1 && pattern[i] != 0; i++) {
    record->pattern[i] = pattern[i];
    if (pattern[i] == u'*') record->stars[count++] = i;
  }
  record->pattern[i] = 0;
  return count;
}

// Path names.

int zel_wpath_parent(const ZelWchar* path, ZelWchar* output) {
  ZelWchar copy[ZEL_WPATH_UNITS];
  int32_t len = 0;
  for (; path[len] != 0; len++) {
    if (len == ZEL_WPATH_UNITS - 1) return 0;  // too long to be a path
    copy[len] = path[len];
  }
  int32_t cut = last_backslash(copy, len);
  if (cut >= 0 && cut == len - 1) cut = last_backslash(copy, cut);
  if (cut < 0) return 0;
  copy[cut] = 0;
  zel_wstrcpy(output, copy);
  return 1;
}

int parse_file_mb(const char* name, const char** directory, const char** base, const char** type,
                  const char** version) {
  size_t len = strlen(name);
  if (len > ZEL_PARSE_FILE_MAX) return 11;
  s_parse_directory[0] = s_parse_name[0] = s_parse_type[0] = s_parse_version[0] = '\0';
  const char** outs[] = {directory, base, type, version};
  for (const char** out : outs)
    if (out != nullptr) *out = nullptr;

  const char* slash = strrchr(name, '\\');
  const char* rest = slash != nullptr ? slash + 1 : name;
  copy_part(s_parse_directory, name, rest - name);
  // A "." that starts the rest belongs to the name.
  const char* dot = rest[0] != '\0' ? strchr(rest + 1, '.') : nullptr;
  if (dot == nullptr) {
    copy_part(s_parse_name, rest, strlen(rest));
  } else {
    copy_part(s_parse_name, rest, dot - rest);
    const char* after = dot + 1;
    const char* separator = strchr(after, '.');
    if (separator == nullptr) separator = strchr(after, ';');
    if (separator == nullptr) {
      copy_part(s_parse_type, after, strlen(after));
    } else {
      copy_part(s_parse_type, after, separator - after);
      copy_part(s_parse_version, separator + 1, strlen(separator + 1));
    }
  }
  const char* texts[] = {s_parse_directory, s_parse_name, s_parse_type, s_parse_version};
  for (int i = 0; i < 4; i++)
    if (outs[i] != nullptr && texts[i][0] != '\0') *outs[i] = texts[i];
  return 0;
}
