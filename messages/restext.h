// Resource texts that carry a base text and its translation separated by
// "|": the part the translation mode selects; and the three language
// permissions the search-directory setup and the key-string messages consult.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

// Translation modes.
constexpr int32_t TEXT_TRANSLATION_BASE = 0;      // the base text
constexpr int32_t TEXT_TRANSLATION_PREFER = 1;    // the translation, else the whole text
constexpr int32_t TEXT_TRANSLATION_ONLY = 2;      // the translation, else nothing
constexpr int32_t TEXT_TRANSLATION_RAW = 3;       // the text as it is

constexpr ZelWchar TEXT_TRANSLATION_SEPARATOR = u'|';
constexpr ZelWchar TEXT_TRANSLATION_ESCAPE = u'\\';
constexpr ZelWchar TEXT_TRANSLATION_QUOTE = u'\'';

// Returns the mode set.
int set_text_translation_mode(int mode);
int get_text_translation_mode();
// A new getmem wide string with the part of `text` the mode selects, or NULL
// (NULL text, or mode 2 and no translation). The caller releases it.
ZelWchar* text_translation_pick(const ZelWchar* text, int mode);
ZelWchar* text_translation_pick_cur(const ZelWchar* text);
// The steps of a pick, on a getmem copy. Unescape turns "\|" into a plain
// "|" in place and returns the position of the separator (the last unescaped
// "|") or -1. Select may release `text` and return a new copy, or NULL.
int text_translation_unescape(ZelWchar* text);
ZelWchar* text_translation_select(ZelWchar* text, int separator, int mode);
void text_translation_unquote(ZelWchar* text);

void zel_set_lang_text_permission(int value);
void zel_set_lang_menu_permission(int value);
void zel_set_lang_help_permission(int value);
int zel_get_lang_text_permission();
int zel_get_lang_menu_permission();
int zel_get_lang_help_permission();
