// Resource texts with a base text and a translation in one string: the part
// the translation mode selects, unescaped and unquoted; and the language
// permissions.
#include "messages/restext.h"

#include "foundation/getmem.h"
#include "foundation/wstring.h"

namespace {

// Used by text_translation_pick_cur; text_translation_pick works with the mode its caller gives.
int translation_mode = TEXT_TRANSLATION_PREFER;
int lang_text_permission = 1;
int lang_menu_permission = 1;
int lang_help_permission = 1;

bool is_white(ZelWchar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

const ZelWchar* skip_white(const ZelWchar* text) {
  while (is_white(*text)) text++;
  return text;
}

ZelWchar* copy_wide(const ZelWchar* text) {
  const int32_t units = zel_wstrlen(text) + 1;
  auto* copy = static_cast<ZelWchar*>(getmem(units * static_cast<int32_t>(sizeof(ZelWchar))));
  if (copy != nullptr) zel_wstrcpy(copy, text);
  return copy;
}

}  // namespace

// The mode is stored unchecked. With a value outside the four modes a pick still unescapes and
// unquotes, but keeps the whole text, bar included.
int set_text_translation_mode(int mode) {
  translation_mode = mode;
  return translation_mode;
}

int get_text_translation_mode() { return translation_mode; }

// Works in place: each step writes no more units than it reads, so out cannot overtake in. For
// example a\|b|c becomes a|b|c and the answer is 3, the place of the second bar.
int text_translation_unescape(ZelWchar* text) {
  int separator = -1;
  ZelWchar* out = text;
  for (const ZelWchar* in = text; *in != 0;) {
    if (*in == TEXT_TRANSLATION_ESCAPE) {
      if (in[1] == TEXT_TRANSLATION_SEPARATOR) {
        *out++ = TEXT_TRANSLATION_SEPARATOR;  // a plain bar, never the separator
        in += 2;
        continue;
      }
      // Any other escaped character stays as written, escape included.
      *out++ = *in++;
      // A backslash at the very end has no partner; without this test the loop would step past the
      // terminator.
      if (*in != 0) *out++ = *in++;
      continue;
    }
    // Counted in the shortened text, since select cuts there. A later bar overwrites the position,
    // so the last one wins.
    if (*in == TEXT_TRANSLATION_SEPARATOR) separator = static_cast<int>(out - text);
    *out++ = *in++;
  }
  *out = 0;
  return separator;
}

ZelWchar* text_translation_select(ZelWchar* text, int separator, int mode) {
  switch (mode) {
    case TEXT_TRANSLATION_BASE:
      if (separator >= 0) text[separator] = 0;
      return text;
    case TEXT_TRANSLATION_PREFER:
    case TEXT_TRANSLATION_ONLY: {
      if (separator < 0) {
        if (mode == TEXT_TRANSLATION_PREFER) return text;
        rlsmem(text);
        return nullptr;
      }
      // The translation lies inside text, so it must be copied before text is released.
      ZelWchar* translation = copy_wide(skip_white(text + separator + 1));
      rlsmem(text);
      return translation;
    }
    default:
      return text;
  }
}

// The writing position stays behind the reading one, as the opening quote is skipped. A text
// without an opening quote keeps even its leading blanks; 'It\'s' x becomes It's.
void text_translation_unquote(ZelWchar* text) {
  const ZelWchar* in = skip_white(text);
  if (*in != TEXT_TRANSLATION_QUOTE) return;
  in++;
  ZelWchar* out = text;
  for (; *in != 0 && *in != TEXT_TRANSLATION_QUOTE; in++) {
    if (*in == TEXT_TRANSLATION_ESCAPE && in[1] == TEXT_TRANSLATION_QUOTE) in++;
    *out++ = *in;
  }
  *out = 0;  // whatever follows the closing quote is dropped
}

ZelWchar* text_translation_pick(const ZelWchar* text, int mode) {
  if (text == nullptr) return nullptr;
  ZelWchar* copy = copy_wide(text);
  if (copy == nullptr || mode == TEXT_TRANSLATION_RAW) return copy;
  // The order matters: the position must come from the unescaped text, and the quotes to remove
  // are those around the selected part.
  const int separator = text_translation_unescape(copy);
  ZelWchar* result = text_translation_select(copy, separator, mode);
  if (result != nullptr) text_translation_unquote(result);
  return result;
}

ZelWchar* text_translation_pick_cur(const ZelWchar* text) {
  return text_translation_pick(text, translation_mode);
}

void zel_set_lang_text_permission(int value) { lang_text_permission = value; }
void zel_set_lang_menu_permission(int value) { lang_menu_permission = value; }
void zel_set_lang_help_permission(int value) { lang_help_permission = value; }
int zel_get_lang_text_permission() { return lang_text_permission; }
int zel_get_lang_menu_permission() { return lang_menu_permission; }
int zel_get_lang_help_permission() { return lang_help_permission; }
