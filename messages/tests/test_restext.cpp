// Tests of the resource-text translation and the language permissions.
#include "messages/restext.h"

#include <gtest/gtest.h>

#include <string>

#include "files/tests/wide_support.h"
#include "foundation/getmem.h"

namespace {

// The pick as narrow text ("(null)" for NULL), the result released.
std::string pick(const std::string& text, int mode) {
  const std::u16string wide = W(text);
  ZelWchar* result = text_translation_pick(wide.c_str(), mode);
  std::string out = N(result);
  if (result != nullptr) rlsmem(result);
  return out;
}

TEST(TextTranslation, PicksThePartTheModeSelects) {
  struct Case {
    const char* text;
    int mode;
    const char* expected;
  };
  const Case cases[] = {
      {"Open|  Ouvrir", TEXT_TRANSLATION_PREFER, "Ouvrir"},
      {"Open|  Ouvrir", TEXT_TRANSLATION_BASE, "Open"},
      {"Open|  Ouvrir", TEXT_TRANSLATION_ONLY, "Ouvrir"},
      {"Open", TEXT_TRANSLATION_ONLY, "(null)"},
      {"Open", TEXT_TRANSLATION_PREFER, "Open"},
      {"Open", TEXT_TRANSLATION_BASE, "Open"},
      // Raw mode: nothing is unescaped, selected or unquoted.
      {"a\\|b|'c'", TEXT_TRANSLATION_RAW, "a\\|b|'c'"},
      // An escaped bar is a plain bar.
      {"a\\|b|c", TEXT_TRANSLATION_BASE, "a|b"},
      {"a\\|b|c", TEXT_TRANSLATION_PREFER, "c"},
      {"a\\|b", TEXT_TRANSLATION_ONLY, "(null)"},
      // The last unescaped bar separates.
      {"a|b|c", TEXT_TRANSLATION_BASE, "a|b"},
      {"a|b|c", TEXT_TRANSLATION_PREFER, "c"},
      // Other escapes, a trailing one included, stay as written.
      {"a\\nb\\", TEXT_TRANSLATION_PREFER, "a\\nb\\"},
      // An empty translation.
      {"Open|", TEXT_TRANSLATION_PREFER, ""},
      {"Open|", TEXT_TRANSLATION_BASE, "Open"},
      // Modes outside 0-3 keep the whole (unescaped) text.
      {"a\\|b|c", 7, "a|b|c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick(c.text, c.mode), c.expected) << c.text << " mode " << c.mode;
  }
}

TEST(TextTranslation, QuotedTextsLoseTheirQuotes) {
  struct Case {
    const char* text;
    int mode;
    const char* expected;
  };
  const Case cases[] = {
      {"'Save as'", TEXT_TRANSLATION_BASE, "Save as"},
      {"'Save as'", TEXT_TRANSLATION_PREFER, "Save as"},
      {"'it\\'s'", TEXT_TRANSLATION_PREFER, "it's"},
      // Leading white space goes with the quote; text after it is dropped.
      {"  'a b' tail", TEXT_TRANSLATION_BASE, "a b"},
      // An unclosed quote runs to the end; other escapes stay.
      {"'a\\tb", TEXT_TRANSLATION_BASE, "a\\tb"},
      // Without an opening quote the text stays, leading blanks included.
      {"  a 'b'", TEXT_TRANSLATION_BASE, "  a 'b'"},
      // Both halves may be quoted.
      {"'Open '|' Ouvrir'", TEXT_TRANSLATION_BASE, "Open "},
      {"'Open '|  ' Ouvrir'", TEXT_TRANSLATION_PREFER, " Ouvrir"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick(c.text, c.mode), c.expected) << c.text << " mode " << c.mode;
  }
}

TEST(TextTranslation, NullTextAndTheCurrentMode) {
  EXPECT_EQ(text_translation_pick(nullptr, TEXT_TRANSLATION_BASE), nullptr);
  EXPECT_EQ(get_text_translation_mode(), TEXT_TRANSLATION_PREFER);  // at start
  const std::u16string text = W("Open|Ouvrir");
  for (int mode : {TEXT_TRANSLATION_BASE, TEXT_TRANSLATION_PREFER}) {
    EXPECT_EQ(set_text_translation_mode(mode), mode);
    ZelWchar* current = text_translation_pick_cur(text.c_str());
    ZelWchar* direct = text_translation_pick(text.c_str(), mode);
    EXPECT_EQ(N(current), N(direct));
    rlsmem(current);
    rlsmem(direct);
  }
  set_text_translation_mode(TEXT_TRANSLATION_PREFER);
  EXPECT_EQ(text_translation_pick_cur(nullptr), nullptr);
}

TEST(LanguagePermissions, StartOnAndKeepWhatIsSet) {
  struct Cell {
    void (*set)(int);
    int (*get)();
  };
  const Cell cells[] = {
      {zel_set_lang_text_permission, zel_get_lang_text_permission},
      {zel_set_lang_menu_permission, zel_get_lang_menu_permission},
      {zel_set_lang_help_permission, zel_get_lang_help_permission},
  };
  for (const Cell& cell : cells) EXPECT_EQ(cell.get(), 1);
  cells[1].set(0);
  EXPECT_EQ(cells[0].get(), 1);
  EXPECT_EQ(cells[1].get(), 0);
  EXPECT_EQ(cells[2].get(), 1);
  for (const Cell& cell : cells) cell.set(1);
}

}  // namespace
