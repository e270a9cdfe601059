// The resource-file lexer: logical lines, tokens, scans, number pairs,
// owned copies, list building and translation of visible texts.
#include "uif/uifsrc/uiflex.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "messages/restext.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// A physical line longer than this arrives in several pieces; _uif_res_read_line keeps appending
// until a piece ends in a newline.
constexpr int32_t kPieceSize = 256;  // one physical read: 255 characters and the terminator
constexpr int32_t kMaxDigits = 12;
constexpr int32_t kNumberRoom = 768;  // multibyte copy of a number text

// Line ends consumed so far, used by the messages of all the scanners below. After a logical line
// joined from several physical ones it names the last of them.
int32_t s_line = 0;
int32_t s_words = 0;

bool is_blank(ZelWchar c) { return c == u' ' || c == u'\t'; }
bool is_digit(ZelWchar c) { return c >= u'0' && c <= u'9'; }

// Removes one character at p, moving the rest of the text up.
void drop_char(ZelWchar* p) {
  // The moved length includes the terminator, so the text stays closed. Source and target overlap,
  // which rules out memcpy.
  std::memmove(p, p + 1, (zel_wstrlen(p + 1) + 1) * sizeof(ZelWchar));
}

// The multibyte form of a text, in `local` when it fits, else on the heap:
// numbers never need more than the fixed room, but nothing is cut.
char* number_text(const ZelWchar* text, char* local) {
  // Four bytes per character and one for the terminator: 191 characters need 765 bytes and fit the
  // local room, 192 need 769 and go to the heap. The caller releases the result when it is not
  // `local`; it is null when the heap gives nothing.
  int32_t need = zel_wstrlen(text) * 4 + 1;
  char* out = need <= kNumberRoom ? local : static_cast<char*>(getmem(need));
  if (out != nullptr) wstostr(out, text);
  return out;
}

// A digit run at *p: its length, the value in *value; messages name `which`.
int digit_run(ZelWchar** p, int32_t* value, const char* which, bool* failed) {
  // On success *p moves behind the run and the number of digits is returned. With no digits, 0
  // comes back with *failed false and no message; on a failure *p stays put, so callers have to
  // test both the result and the flag.
  ZelWchar* start = *p;
  int32_t n = 0;
  while (is_digit(start[n])) n++;
  *failed = false;
  if (n == 0) return 0;
  // This check also bounds the copy below, whose array holds kMaxDigits characters and a
  // terminator.
  if (n > kMaxDigits) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "UIF: Integer too big in %s number of pair on line %0d ( Max num chars "
                          "is %1d).",
                          which, s_line, kMaxDigits);
    *failed = true;
    return n;
  }
  // The run is copied out so that the conversion ends at its last digit whatever follows in the
  // line.
  ZelWchar digits[kMaxDigits + 1];
  std::memcpy(digits, start, n * sizeof(ZelWchar));
  digits[n] = 0;
  // A result of 0 is ambiguous, so errno tells a real "0" from a failed conversion. Without this
  // reset a stale errno would turn a plain "0" into an error.
  errno = 0;
  *value = zel_wtoi(digits);
  if (*value == 0 && errno != 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "UIF: bad %s number in number pair on line %0d.",
                          which, s_line);
    *failed = true;
  }
  *p = start + n;
  return n;
}

// Steps 1 to 4 of a number pair: the first number and the separators.
int first_and_separators(ZelWchar** cursor, int32_t* first) {
  // Works on a copy of the cursor and stores it back only on success, so a refused pair leaves the
  // caller's position alone. For "10 , 20" it yields 10 and stops at the 2 of "20".
  ZelWchar* p = *cursor;
  bool failed = false;
  if (p == nullptr || *p == 0) return 0;
  int n = digit_run(&p, first, "first", &failed);
  // A sign is not a digit, so "-5, 3" is refused here without a message.
  if (n == 0 || failed) return 0;
  if (*p == 0) return 0;
  int commas = 0;
  // Blanks may stand on both sides of the comma. "10,,20" stops at the second comma, and "10 20"
  // passes this loop but is refused below for having none.
  while (is_blank(*p) || *p == u',') {
    if (*p == u',' && ++commas > 1) {
      _uif_print_diagnostic(UIF_DIAG_WARNING,
                            "UIF: more than one comma in the separating characters between "
                            "values in pair on line %0d.",
                            s_line);
      return 0;
    }
    p++;
  }
  if (commas == 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "UIF: bad separating characters between two values in pair on line "
                          "%0d.\n(Separating characters must be either space, tab, or comma. "
                          "There must be one comma)",
                          s_line);
    return 0;
  }
  *cursor = p;
  return 1;
}

// Blanks and line ends do not count as visible, and a null text has nothing visible.
bool has_visible(const ZelWchar* text) {
  for (const ZelWchar* p = text; p != nullptr && *p != 0; p++) {
    if (!is_blank(*p) && *p != u'\n' && *p != u'\r') return true;
  }
  return false;
}

}  // namespace

void _uif_res_line_reset() { s_line = 0; }
void _uif_res_line_next() { s_line++; }
int32_t _uif_res_line_number() { return s_line; }
void _uif_res_line_restore(int32_t count) { s_line = count; }

// Joins physical lines into one logical line without its line end. The result is 1 even for an
// empty line; 0 means that nothing was read before the end, or that the buffer is unusable.
int _uif_res_read_line(FILE* stream, ZelWchar* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return 0;
  buffer[0] = 0;
  int32_t length = 0;
  bool too_long = false;
  bool any = false;
  ZelWchar piece[kPieceSize];
  for (;;) {
    if (stream == nullptr || zel_fgetws(piece, kPieceSize, stream) == nullptr) {
      if (!any) return 0;
      break;  // the file ended inside a continued or unterminated line
    }
    any = true;
    int32_t n = zel_wstrlen(piece);
    // A line written on Windows ends in CR LF; the text-mode reading of the
    // original platform ends it at the LF alone.
    if (n >= 2 && piece[n - 1] == u'\n' && piece[n - 2] == u'\r') {
      // CR LF has to become LF before the continuation test, which expects the backslash directly
      // before the LF.
      piece[n - 2] = u'\n';
      piece[--n] = 0;
    }
    // Stays false for a continued line and for a piece that holds no line end yet; both send the
    // loop back for more text to append.
    bool done = false;
    if (n > 2 && piece[n - 1] == u'\n' && piece[n - 2] == u'\\') {
      s_line++;
      // Drops the backslash and the LF: "ab\" followed by "cd" gives "abcd" and counts two lines.
      n -= 2;
    } else if (n > 0 && piece[n - 1] == u'\n') {
      s_line++;
      n -= 1;
      done = true;
    }
    // One place is kept for the terminator: with size 10 and 7 characters stored, 2 more fit. Text
    // beyond the room is still read and dropped, so the next call starts on a fresh line.
    int32_t room = size - 1 - length;
    if (n > room) {
      too_long = true;
      n = room;
    }
    std::memcpy(buffer + length, piece, n * sizeof(ZelWchar));
    length += n;
    buffer[length] = 0;
    if (done) break;
  }
  // Reported after the loop, hence once per logical line. The cut line is still handed out with
  // result 1.
  if (too_long) _uif_print_diagnostic(UIF_DIAG_ERROR, "Line too long: at line %0d\n", s_line);
  return 1;
}

// The exclamation mark counts only in the first column, so "  ! x" is data. Empty and blank lines
// are skipped like comments, and so is a null line.
int _uif_res_is_comment(const ZelWchar* line) {
  if (line == nullptr || line[0] == u'!') return 1;
  for (const ZelWchar* p = line; *p != 0; p++) {
    if (!is_blank(*p)) return 0;
  }
  return 1;
}

ZelWchar* _uif_res_skip_blanks(ZelWchar* position) {
  while (position != nullptr && is_blank(*position)) position++;
  return position;
}

// Cuts the token out of the caller's line by writing a terminator over the closing quote or the
// blank, so the result points into that buffer and lasts only as long as its contents. A quote
// inside an unquoted token is an ordinary character.
ZelWchar* _uif_res_token(ZelWchar** cursor) {
  if (cursor == nullptr || *cursor == nullptr) return nullptr;
  ZelWchar* p = _uif_res_skip_blanks(*cursor);
  *cursor = p;
  if (*p == 0) return nullptr;
  if (*p == u'"') {
    ZelWchar* start = p + 1;
    for (ZelWchar* q = start; *q != 0; q++) {
      if (*q == u'"') {
        // After the drop the remaining quote sits at q and the loop steps past it, so it is not
        // taken for the closing one: "a""b" in quotes reads as a"b.
        if (q[1] == u'"') {
          drop_char(q);  // a doubled quote stands for one
          continue;
        }
        *q = 0;
        *cursor = q + 1;
        _uif_count_word();
        return start;
      }
      // The two characters backslash and n shrink to one newline: the backslash is overwritten and
      // the n is dropped.
      if (*q == u'\\' && q[1] == u'n') {
        *q = u'\n';
        drop_char(q + 1);
      }
    }
    // The cursor still points at the opening quote here, so calling again meets the same open
    // quote.
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Missing quote on line %0d\n", s_line);
    return nullptr;
  }
  ZelWchar* q = p;
  for (; *q != 0 && !is_blank(*q); q++) {
    if (*q == u'\\' && q[1] == u'n') {
      *q = u'\n';
      drop_char(q + 1);
    }
  }
  // Behind a blank the cursor moves past the written terminator. At the end of the line it stays
  // on the terminator, so the next call returns none.
  if (*q != 0) {
    *q = 0;
    *cursor = q + 1;
  } else {
    *cursor = q;
  }
  _uif_count_word();
  return p;
}

// Finds the same token bounds as _uif_res_token but writes no terminators into the line and leaves
// backslash-n sequences as they are. Doubled quotes are still folded in the caller's buffer. The
// caller owns the copy.
ZelWchar* _uif_res_token_copy(ZelWchar** cursor) {
  if (cursor == nullptr || *cursor == nullptr) return nullptr;
  ZelWchar* p = _uif_res_skip_blanks(*cursor);
  *cursor = p;
  if (*p == 0) return nullptr;
  if (*p == u'"') {
    ZelWchar* start = p + 1;
    for (ZelWchar* q = start; *q != 0; q++) {
      if (*q != u'"') continue;
      if (q[1] == u'"') {
        drop_char(q);
        continue;
      }
      *cursor = q + 1;
      _uif_count_word();
      // The length is taken after the folding, so it counts a doubled quote as one character.
      return _uif_copy_ws_n(start, static_cast<int32_t>(q - start));
    }
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Missing quote on line %0d\n", s_line);
    return nullptr;
  }
  ZelWchar* q = p;
  while (*q != 0 && !is_blank(*q)) q++;
  *cursor = *q != 0 ? q + 1 : q;
  _uif_count_word();
  return _uif_copy_ws_n(p, static_cast<int32_t>(q - p));
}

// Returns the text up to the delimiter, cut in place, with the cursor behind it. When the
// delimiter is missing, a quiet scan takes the rest of the line, while a strict one warns, returns
// none and leaves the cursor.
ZelWchar* _uif_res_scan_to(ZelWchar** cursor, ZelWchar delimiter, int quiet) {
  if (cursor == nullptr || *cursor == nullptr) return nullptr;
  ZelWchar* start = *cursor;
  if (*start == 0) return quiet ? start : nullptr;
  ZelWchar* q = start;
  if (delimiter == u'"') {
    for (; *q != 0; q++) {
      if (*q != u'"') continue;
      if (q[1] == u'"') {
        drop_char(q);
        continue;
      }
      break;
    }
  } else {
    // Delimiters between quotes do not count: scanning "a,b",c for a comma gives "a,b" with its
    // quotes and leaves the cursor at c.
    bool quoted = false;
    for (; *q != 0; q++) {
      if (*q == u'"') {
        // Inside quotes a doubled quote is stepped over and both marks are kept, so that a later
        // token call can still fold them.
        if (quoted && q[1] == u'"') {
          q++;
          continue;
        }
        quoted = !quoted;
        continue;
      }
      if (!quoted && *q == delimiter) break;
    }
  }
  // The test against 0 matters for a zero delimiter, which would otherwise move the cursor beyond
  // the terminator.
  if (*q == delimiter && *q != 0) {
    *q = 0;
    *cursor = q + 1;
    return start;
  }
  if (quiet) {
    *cursor = q;
    return start;
  }
  // The message prints a wide string, so the single delimiter is given a terminator.
  ZelWchar shown[2] = {delimiter, 0};
  _uif_print_diagnostic(UIF_DIAG_WARNING, "Missing %ws (or \") on line %d\n", shown, s_line);
  return nullptr;
}

ZelWchar* _uif_res_scan_to_strict(ZelWchar** cursor, ZelWchar delimiter) {
  return _uif_res_scan_to(cursor, delimiter, 0);
}

// The outputs and the cursor are written only after both numbers were read. Text directly after
// the second number is left for the caller: "10, 20abc" leaves the cursor at "abc".
int _uif_res_number_pair(ZelWchar** cursor, int32_t* first, int32_t* second) {
  if (cursor == nullptr) return 0;
  ZelWchar* p = *cursor;
  int32_t a = 0;
  int32_t b = 0;
  if (!first_and_separators(&p, &a)) return 0;
  bool failed = false;
  if (digit_run(&p, &b, "second", &failed) == 0 || failed) return 0;
  if (first != nullptr) *first = a;
  if (second != nullptr) *second = b;
  *cursor = p;
  return 1;
}

int _uif_res_number_justify(ZelWchar** cursor, int32_t* number, int32_t* justification) {
  if (cursor == nullptr) return 0;
  ZelWchar* p = *cursor;
  int32_t a = 0;
  if (!first_and_separators(&p, &a)) return 0;
  // The word is cut in the line and counted even if it proves unknown below; just the caller's
  // cursor is then left unmoved.
  ZelWchar* word = _uif_res_token(&p);
  if (word == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "UIF: Missing justification on line "
                          "%0d.\n", s_line);
    return 0;
  }
  int32_t code = 0;
  if (zel_wstricmp(word, u"centre") == 0 || zel_wstricmp(word, u"center") == 0) {
    code = UIF_JUSTIFY_CENTRE;
  } else if (zel_wstricmp(word, u"left") == 0) {
    code = UIF_JUSTIFY_LEFT;
  } else if (zel_wstricmp(word, u"right") == 0) {
    code = UIF_JUSTIFY_RIGHT;
  } else {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "UIF: Unknown justification (%ws) on line %0d.\n", word,
                          s_line);
    return 0;
  }
  if (number != nullptr) *number = a;
  if (justification != nullptr) *justification = code;
  *cursor = p;
  return 1;
}

// In English the current text is picked directly. Otherwise the translation alone is tried first,
// so that falling back to the base text can be noticed and reported.
ZelWchar* _uif_res_translate(const ZelWchar* text) {
  if (text == nullptr) return nullptr;
  if (zel_get_lang_code() == ZEL_LANG_ENGLISH) return text_translation_pick_cur(text);
  ZelWchar* translated = text_translation_pick(text, TEXT_TRANSLATION_ONLY);
  if (translated != nullptr) return translated;
  ZelWchar* base = text_translation_pick(text, TEXT_TRANSLATION_BASE);
  // Blank base texts need no translation and are returned without an error.
  if (has_visible(base)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Translation missing for: %ws", base);
  }
  return base;
}

ZelWchar* copy_of_ws(const ZelWchar* text) {
  if (text == nullptr) return nullptr;
  return _uif_copy_ws_n(text, zel_wstrlen(text));
}

ZelWchar* _uif_copy_ws_n(const ZelWchar* text, int32_t n) {
  if (text == nullptr) return nullptr;
  // The limit is tested before the character, so a text of at least n characters needs no
  // terminator. A shorter text ends the copy early.
  int32_t length = 0;
  while (length < n && text[length] != 0) length++;
  auto* copy = static_cast<ZelWchar*>(getmem((length + 1) * sizeof(ZelWchar)));
  if (copy == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Failed to allocate new string in copy_of_ws.");
    return nullptr;
  }
  std::memcpy(copy, text, length * sizeof(ZelWchar));
  copy[length] = 0;
  return copy;
}

char* copy_of_s(const char* text) {
  if (text == nullptr) return nullptr;
  size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(getmem(static_cast<int32_t>(length + 1)));
  if (copy == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Failed to allocate new string in copy_of_s.");
    return nullptr;
  }
  std::memcpy(copy, text, length + 1);
  return copy;
}

int _uif_attr_list_add(uifAttribute** list, int32_t code, intptr_t value) {
  uifAttribute entry{code, value, 0};
  return xar_alloc_or_append(list, 1, sizeof entry, 1, &entry) != nullptr;
}

// The list holds a copy of the text, released again if the append fails. A null text adds nothing
// and returns 0.
int _uif_wstr_list_add(ZelWchar*** list, const ZelWchar* text) {
  ZelWchar* copy = copy_of_ws(text);
  if (copy == nullptr) return 0;
  if (xar_alloc_or_append(list, 1, sizeof copy, 1, &copy) == nullptr) {
    rlsmem(copy);
    return 0;
  }
  return 1;
}

int _uif_pair_list_add(int32_t** list, int32_t first, int32_t second) {
  // Both numbers form one list element, so pair i lies at (*list)[2 * i] and (*list)[2 * i + 1].
  int32_t pair[2] = {first, second};
  return xar_alloc_or_append(list, 1, sizeof pair, 1, pair) != nullptr;
}

int _uif_int_list_add(int32_t** list, int32_t value) {
  return xar_alloc_or_append(list, 1, sizeof value, 1, &value) != nullptr;
}

int _uif_list_add(intptr_t** list, intptr_t element) {
  return xar_alloc_or_append(list, 1, sizeof element, 1, &element) != nullptr;
}

int _uif_text_to_double(const ZelWchar* text, double* value) {
  if (text == nullptr) return 0;
  char local[kNumberRoom];
  char* narrow = number_text(text, local);
  if (narrow == nullptr) return 0;
  char* end = nullptr;
  double result = std::strtod(narrow, &end);
  // Has to be settled before the release below, because `end` points into the narrow copy.
  int whole = end != narrow && *end == '\0';
  if (value != nullptr) *value = result;
  if (narrow != local) rlsmem(narrow);
  return whole;
}

int _uif_text_to_long(const ZelWchar* text, long* value) {
  if (text == nullptr) return 0;
  char local[kNumberRoom];
  char* narrow = number_text(text, local);
  if (narrow == nullptr) return 0;
  char* end = nullptr;
  // Base 10 is fixed, so "010" is 10, while "0x10" stops at the x and returns 0.
  long result = std::strtol(narrow, &end, 10);
  int whole = end != narrow && *end == '\0';
  if (value != nullptr) *value = result;
  if (narrow != local) rlsmem(narrow);
  return whole;
}

int _uif_get_translation_mode() { return get_text_translation_mode(); }
int _uif_set_translation_mode(int mode) { return set_text_translation_mode(mode); }

void _uif_reset_word_count() { s_words = 0; }
void _uif_count_word() { s_words++; }
int32_t _uif_word_count() { return s_words; }
