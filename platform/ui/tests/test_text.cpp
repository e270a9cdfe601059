// The system font: metrics, advances and the measuring of ANSI text in both
// code pages; expected widths come from the font's own advances, never from
// literal pixel counts.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "text.h"

namespace {

// Runs a test under an ANSI code page and puts 1252 back afterwards.
struct CodePage {
  explicit CodePage(UINT cp) { win_set_ansi_code_page(cp); }
  ~CodePage() { win_set_ansi_code_page(CP_WINDOWS_1252); }
};

int64_t measure(const std::string& text, int32_t* count = nullptr) {
  int64_t width = -1;
  const int32_t n = ui_text_measure(text.data(), static_cast<int32_t>(text.size()), &width);
  if (count != nullptr) *count = n;
  return width;
}

TEST(Text, MetricsHangTogether) {
  ASSERT_TRUE(ui_text_ready()) << ui_text_error();
  UiFontMetrics m;
  ASSERT_TRUE(ui_text_metrics(&m));
  EXPECT_GT(m.ascent, 0);
  EXPECT_GT(m.descent, 0);
  EXPECT_EQ(m.height, m.ascent + m.descent);
  EXPECT_EQ(m.internal_leading, m.height - UI_FONT_PIXELS);
  EXPECT_GE(m.internal_leading, 0);
  EXPECT_EQ(m.ave_char_width, ui_text_advance('x'));
  EXPECT_EQ(m.code_page, CP_WINDOWS_1252);
  for (uint32_t c = 0x20; c <= 0xFF; c++) EXPECT_LE(ui_text_code_width(c), m.max_char_width) << c;
  EXPECT_GT(m.max_char_width, m.ave_char_width);
}

TEST(Text, ExtentIsTheSumOfTheCharactersAdvances) {
  ASSERT_TRUE(ui_text_ready());
  const std::string cases[] = {"", "W", "Hello, world", "iiii", "MMMM", "tab\there", "\xE9t\xE9 \x80"};
  for (const auto& text : cases) {
    int64_t sum = 0;
    for (unsigned char c : text) sum += ui_text_code_width(c);
    int32_t count = -1;
    EXPECT_EQ(measure(text, &count), sum) << text;
    EXPECT_EQ(count, static_cast<int32_t>(text.size()));
  }
  // Different letters have different advances in a proportional font.
  EXPECT_GT(measure("MMMM"), measure("iiii"));
}

TEST(Text, WesternBytesMeasureAsTheirUnicodeCharacters) {
  ASSERT_TRUE(ui_text_ready());
  struct Case {
    uint32_t code, unicode;
  } cases[] = {{'A', 'A'}, {0xE9, 0xE9}, {0x80, 0x20AC}, {0x99, 0x2122}};
  for (const auto& c : cases) EXPECT_EQ(ui_text_code_width(c.code), ui_text_advance(c.unicode)) << c.code;
}

TEST(Text, ADoubleByteCharacterIsOneCharacter) {
  ASSERT_TRUE(ui_text_ready());
  CodePage japanese(CP_SHIFT_JIS);
  struct Case {
    std::string text;
    int32_t characters;
    uint32_t first_code;  // the code of the first character
    uint32_t unicode;     // its Unicode character
  } cases[] = {
      {"\x82\xA0", 1, 0x82A0, 0x3042},          // hiragana a
      {"\x83\x41" "A", 2, 0x8341, 0x30A2},      // katakana a, then a letter
      {"\x81\x40", 1, 0x8140, 0x3000},          // ideographic space
      {"A\x82", 2, 'A', 'A'},                   // a lead byte at the end stands alone
      {"\xB1", 1, 0xB1, 0xFF71},                // a half-width katakana is one byte
  };
  for (const auto& c : cases) {
    int32_t count = 0;
    const int64_t width = measure(c.text, &count);
    EXPECT_EQ(count, c.characters) << c.first_code;
    EXPECT_EQ(ui_text_code_width(c.first_code), ui_text_advance(c.unicode)) << c.first_code;
    EXPECT_GE(width, ui_text_code_width(c.first_code));
  }
  EXPECT_EQ(measure("\x82\xA0\x82\xA0"), 2 * ui_text_code_width(0x82A0));
  UiFontMetrics m;
  ASSERT_TRUE(ui_text_metrics(&m));
  EXPECT_EQ(m.code_page, CP_SHIFT_JIS);
  EXPECT_GE(m.max_char_width, ui_text_code_width(0x82A0));
}

TEST(Text, AMissingFontIsAClearErrorNamingTheFileAndPackage) {
  ui_text_set_font_path("/nonexistent/zel/NoSuchFont.ttf");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ui_text_ready());
  UiFontMetrics m;
  EXPECT_FALSE(ui_text_metrics(&m));
  EXPECT_EQ(ui_text_advance('x'), -1);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(ui_text_error().find("/nonexistent/zel/NoSuchFont.ttf"), std::string::npos);
  EXPECT_NE(ui_text_error().find("fonts-dejavu-core"), std::string::npos);
  // Said once, however often it is asked.
  EXPECT_EQ(printed.find("NoSuchFont"), printed.rfind("NoSuchFont"));
  EXPECT_NE(printed.find("NoSuchFont"), std::string::npos);

  // A file that is not a font is refused the same way.
  ui_text_set_font_path("/proc/self/status");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ui_text_ready());
  testing::internal::GetCapturedStderr();

  ui_text_set_font_path(nullptr);
  EXPECT_TRUE(ui_text_ready());
  EXPECT_GT(ui_text_advance('x'), 0);
}

}  // namespace
