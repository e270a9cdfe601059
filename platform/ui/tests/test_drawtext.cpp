// Text drawn through DCs: TextOut and DrawText put ink where the font's own
// measurements say, only inside their clip and rectangle, with prefixes,
// lines, code page 932's boxes and the background modes. Positions are
// taken from GetTextExtentPoint32 and GetCharWidth, never literal pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glyph.h"
#include "platform/codepage.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "text.h"
#include "textdraw.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kInk = RGB(200, 0, 40);
constexpr COLORREF kBack = RGB(0, 90, 0);

struct CodePage {
  explicit CodePage(UINT cp) { win_set_ansi_code_page(cp); }
  ~CodePage() { win_set_ansi_code_page(CP_WINDOWS_1252); }
};

// A white memory canvas drawing in kInk, transparent unless told.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  int width, height;
  Canvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bitmap);
    SetTextColor(dc, kInk);
    SetBkMode(dc, TRANSPARENT);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
  // The smallest box holding every pixel of `colour`; empty when none.
  RECT bounds(COLORREF colour) const {
    RECT r{width, height, 0, 0};
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        if (at(x, y) != colour) continue;
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
    }
    return r;
  }
  bool same_as(const Canvas& other) const {
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        if (at(x, y) != other.at(x, y)) return false;
      }
    }
    return true;
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
};

SIZE extent(HDC dc, const std::string& text) {
  SIZE s{};
  GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &s);
  return s;
}

bool inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

TEST(DrawText, TextOutInkIsTheTextColourInsideTheExtent) {
  ASSERT_TRUE(ui_text_ready()) << ui_text_error();
  Canvas c(200, 40);
  const std::string text = "Hello, gjy World";
  ASSERT_TRUE(TextOutA(c.dc, 10, 5, text.data(), static_cast<int>(text.size())));
  const SIZE s = extent(c.dc, text);
  const RECT ink = c.bounds(kInk);
  EXPECT_TRUE(inside(ink, RECT{10, 5, 10 + s.cx, 5 + s.cy}));
  EXPECT_LT(ink.left, 10 + s.cx / 4);
  EXPECT_GT(ink.right, 10 + 3 * s.cx / 4);
  // Monochrome glyphs: nothing but ink and the untouched white.
  for (int y = 0; y < c.height; y++) {
    for (int x = 0; x < c.width; x++) {
      const COLORREF p = c.at(x, y);
      ASSERT_TRUE(p == kInk || p == kWhite) << x << "," << y;
    }
  }
}

TEST(DrawText, OpaqueFillsTheExtentAndTransparentLeavesIt) {
  ASSERT_TRUE(ui_text_ready());
  const std::string text = "Mode";
  for (int mode : {OPAQUE, TRANSPARENT}) {
    Canvas c(100, 30);
    SetBkMode(c.dc, mode);
    SetBkColor(c.dc, kBack);
    TextOutA(c.dc, 3, 4, text.data(), 4);
    const SIZE s = extent(c.dc, text);
    const RECT touched = {3, 4, 3 + s.cx, 4 + s.cy};
    if (mode == OPAQUE) {
      EXPECT_EQ(c.at(touched.left, touched.top), kBack);
      EXPECT_EQ(c.at(touched.right - 1, touched.bottom - 1), kBack);
    } else {
      EXPECT_EQ(c.bounds(kBack).right, 0);
    }
    EXPECT_EQ(c.at(touched.right, touched.top), kWhite) << mode;
    EXPECT_EQ(c.at(touched.left, touched.bottom), kWhite) << mode;
    EXPECT_EQ(c.at(touched.left - 1, touched.top), kWhite) << mode;
  }
}

TEST(DrawText, SingleLineAlignmentsPlaceTheTextAsItsExtentSays) {
  ASSERT_TRUE(ui_text_ready());
  const std::string text = "Align&Me";
  const std::string shown = "AlignMe";
  const RECT box = {20, 10, 180, 60};
  struct Case {
    UINT format;
  } cases[] = {{DT_LEFT}, {DT_CENTER}, {DT_RIGHT}, {DT_LEFT | DT_VCENTER},
               {DT_CENTER | DT_VCENTER}, {DT_RIGHT | DT_BOTTOM}, {DT_CENTER | DT_BOTTOM}};
  for (const Case& k : cases) {
    Canvas drawn(200, 80), expected(200, 80);
    RECT r = box;
    const int height = DrawTextA(drawn.dc, text.data(), -1, &r, k.format | DT_SINGLELINE);
    const SIZE s = extent(expected.dc, shown);
    EXPECT_EQ(height, s.cy) << k.format;
    LONG x = box.left, y = box.top;
    if (k.format & DT_RIGHT) x = box.right - s.cx;
    if (k.format & DT_CENTER) x = (box.left + box.right - s.cx) / 2;
    if (k.format & DT_BOTTOM) y = box.bottom - s.cy;
    if (k.format & DT_VCENTER) y = (box.top + box.bottom - s.cy) / 2;
    TextOutA(expected.dc, x, y, shown.data(), static_cast<int>(shown.size()));
    // The underline of 'M' is the only ink TextOut does not draw.
    const SIZE before = extent(expected.dc, "Align");
    const int underline = y + [&] {
      TEXTMETRICA tm{};
      GetTextMetricsA(expected.dc, &tm);
      return tm.tmAscent + 1;
    }();
    EXPECT_EQ(drawn.at(x + before.cx, underline), kInk) << k.format;
    HBRUSH ink = CreateSolidBrush(kInk);
    int widths[1] = {0};
    GetCharWidthA(expected.dc, 'M', 'M', widths);
    RECT line = {x + before.cx, underline, x + before.cx + widths[0], underline + 1};
    FillRect(expected.dc, &line, ink);
    DeleteObject(ink);
    EXPECT_TRUE(drawn.same_as(expected)) << k.format;
  }
}

TEST(DrawText, InkStaysInsideTheRectangleAtEveryAlignment) {
  ASSERT_TRUE(ui_text_ready());
  const std::string text = "A text far wider than its little box, Wjg";
  const RECT box = {30, 12, 90, 20};  // narrower and lower than the text
  for (UINT format : {DT_LEFT, DT_CENTER, DT_RIGHT, DT_VCENTER, DT_BOTTOM, DT_CENTER | DT_BOTTOM}) {
    for (int mode : {TRANSPARENT, OPAQUE}) {
      Canvas c(160, 40);
      SetBkMode(c.dc, mode);
      SetBkColor(c.dc, kBack);
      RECT r = box;
      DrawTextA(c.dc, text.data(), -1, &r, format | DT_SINGLELINE);
      EXPECT_TRUE(inside(c.bounds(kInk), box)) << format;
      EXPECT_TRUE(inside(c.bounds(kBack), box)) << format;
      EXPECT_NE(c.bounds(kInk).right, 0) << format;
    }
  }
}

TEST(DrawText, PrefixesUnderlineAndNoPrefixDrawsThemAsTheyAre) {
  ASSERT_TRUE(ui_text_ready());
  struct Case {
    const char* text;
    UINT format;
    const char* same_as;  // what TextOut draws alike (prefix underlines aside)
    bool underlined;
  } cases[] = {
      {"&File", DT_NOPREFIX, "&File", false},
      {"a&&b", 0, "a&b", false},
      {"a&&b", DT_NOPREFIX, "a&&b", false},
      {"plain", 0, "plain", false},
      {"trail&", 0, "trail", false},
      {"&File", 0, "File", true},
  };
  for (const Case& k : cases) {
    Canvas drawn(120, 30), expected(120, 30);
    RECT r = {0, 0, 120, 30};
    DrawTextA(drawn.dc, k.text, -1, &r, k.format | DT_SINGLELINE);
    TextOutA(expected.dc, 0, 0, k.same_as, static_cast<int>(std::string(k.same_as).size()));
    EXPECT_EQ(drawn.same_as(expected), !k.underlined) << k.text;
    if (k.underlined) {
      TEXTMETRICA tm{};
      GetTextMetricsA(drawn.dc, &tm);
      int widths[1] = {0};
      GetCharWidthA(drawn.dc, 'F', 'F', widths);
      for (int x = 0; x < widths[0]; x++) EXPECT_EQ(drawn.at(x, tm.tmAscent + 1), kInk) << x;
      EXPECT_NE(drawn.at(widths[0] + 1, tm.tmAscent + 1), kInk);
    }
  }
}

TEST(DrawText, LinesBreakAtCarriageReturnAndLineFeed) {
  ASSERT_TRUE(ui_text_ready());
  TEXTMETRICA tm{};
  Canvas probe(1, 1);
  GetTextMetricsA(probe.dc, &tm);
  struct Case {
    const char* text;
    int lines;
  } cases[] = {{"one", 1}, {"one\r\ntwo", 2}, {"one\ntwo\rthree", 3}, {"one\r\n", 2}, {"", 1}};
  for (const Case& k : cases) {
    Canvas drawn(120, 80), expected(120, 80);
    RECT r = {0, 0, 120, 80};
    EXPECT_EQ(DrawTextA(drawn.dc, k.text, -1, &r, DT_LEFT), k.lines * tm.tmHeight) << k.text;
    std::string text = k.text;
    int y = 0;
    for (size_t at = 0; at <= text.size();) {
      size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos) end = text.size();
      TextOutA(expected.dc, 0, y, text.data() + at, static_cast<int>(end - at));
      y += tm.tmHeight;
      if (end == text.size()) break;
      at = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    EXPECT_TRUE(drawn.same_as(expected)) << k.text;
  }
}

TEST(DrawText, MissingCharacterIsOneBoxOfItsWidth) {
  ASSERT_TRUE(ui_text_ready());
  CodePage japanese(CP_SHIFT_JIS);
  Canvas c(60, 30);
  const char kanji[] = "\x88\x9f";  // a double-byte character the font lacks
  int widths[1] = {0};
  ASSERT_TRUE(GetCharWidthA(c.dc, 0x889F, 0x889F, widths));
  ASSERT_TRUE(TextOutA(c.dc, 5, 2, kanji, 2));
  const RECT ink = c.bounds(kInk);
  ASSERT_GT(widths[0], 2);
  EXPECT_EQ(ink.left, 5);
  EXPECT_EQ(ink.right - ink.left, widths[0] - 1);
  // An outline: every pixel of its edges is ink, its inside is not.
  for (LONG x = ink.left; x < ink.right; x++) {
    EXPECT_EQ(c.at(x, ink.top), kInk);
    EXPECT_EQ(c.at(x, ink.bottom - 1), kInk);
  }
  for (LONG y = ink.top; y < ink.bottom; y++) {
    EXPECT_EQ(c.at(ink.left, y), kInk);
    EXPECT_EQ(c.at(ink.right - 1, y), kInk);
  }
  if (ink.right - ink.left > 2 && ink.bottom - ink.top > 2) {
    EXPECT_EQ(c.at(ink.left + 1, ink.top + 1), kWhite);
  }
  SIZE s = extent(c.dc, kanji);
  EXPECT_EQ(s.cx, widths[0]);
}

TEST(DrawText, GlyphsAreRenderedOncePerCharacter) {
  ASSERT_TRUE(ui_text_ready());
  ui_text_set_font_path(nullptr);  // a freshly opened font, an empty cache
  Canvas c(200, 20);
  TextOutA(c.dc, 0, 0, "cache me", 8);
  EXPECT_EQ(ui_glyph_cached(), 6u);  // c, a, h, e, space, m
  const size_t after_first = ui_glyph_cached();
  TextOutA(c.dc, 0, 0, "me cache", 8);
  EXPECT_EQ(ui_glyph_cached(), after_first);
  // Another code page has glyphs of its own.
  {
    CodePage japanese(CP_SHIFT_JIS);
    TextOutA(c.dc, 0, 0, "\x88\x9f\x88\x9f", 4);
  }
  EXPECT_EQ(ui_glyph_cached(), after_first + 1);
}

TEST(DrawText, DisabledTextIsGreyOverAWhiteOffset) {
  ASSERT_TRUE(ui_text_ready());
  Canvas c(100, 30);
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  RECT all = {0, 0, 100, 30};
  FillRect(c.dc, &all, face);
  DeleteObject(face);
  RECT r = {2, 2, 98, 28};
  EXPECT_GT(ui_draw_text_disabled(c.dc, "Off", -1, &r, DT_LEFT | DT_SINGLELINE), 0);
  const RECT grey = c.bounds(GetSysColor(COLOR_GRAYTEXT));
  const RECT light = c.bounds(GetSysColor(COLOR_BTNHIGHLIGHT));
  ASSERT_NE(grey.right, 0);
  EXPECT_EQ(light.right, grey.right + 1);
  EXPECT_EQ(light.bottom, grey.bottom + 1);
  EXPECT_EQ(GetTextColor(c.dc), kInk);
  EXPECT_EQ(GetBkMode(c.dc), TRANSPARENT);
}

TEST(DrawText, BadCallsFailCleanly) {
  ASSERT_TRUE(ui_text_ready());
  Canvas c(10, 10);
  RECT r = {0, 0, 10, 10};
  EXPECT_EQ(DrawTextA(nullptr, "x", 1, &r, 0), 0);
  EXPECT_EQ(DrawTextA(c.dc, "x", 1, nullptr, 0), 0);
  EXPECT_EQ(DrawTextA(c.dc, nullptr, 3, &r, 0), 0);
  EXPECT_EQ(DrawTextA(c.dc, "x", -7, &r, 0), 0);
  EXPECT_FALSE(TextOutA(c.dc, 0, 0, "x", -1));
  EXPECT_FALSE(TextOutA(c.dc, 0, 0, nullptr, 2));
  EXPECT_TRUE(TextOutA(c.dc, INT32_MAX, INT32_MIN, "far", 3));
  RECT far = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_GT(DrawTextA(c.dc, "far", 3, &far, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
  // Without the font the calls fail with the file-not-found code.
  ui_text_set_font_path("/nonexistent/font.ttf");
  SetLastError(0);
  EXPECT_EQ(DrawTextA(c.dc, "x", 1, &r, 0), 0);
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_FALSE(TextOutA(c.dc, 0, 0, "x", 1));
  ui_text_set_font_path(nullptr);
  EXPECT_GT(DrawTextA(c.dc, "x", 1, &r, 0), 0);
}

}  // namespace

namespace {

TEST(Icons, SystemIconsAreDistinctDrawingsInsideTheIconSize) {
  ASSERT_TRUE(ui_text_ready());
  const int side = GetSystemMetrics(SM_CXICON);
  struct Case {
    const char* name;
    COLORREF must_have;
  } cases[] = {{IDI_APPLICATION, RGB(0, 0, 128)}, {IDI_HAND, RGB(255, 0, 0)},
               {IDI_QUESTION, RGB(0, 0, 255)},    {IDI_EXCLAMATION, RGB(255, 255, 0)},
               {IDI_ASTERISK, RGB(0, 0, 255)}};
  std::vector<std::vector<COLORREF>> pictures;
  const COLORREF grey = RGB(128, 128, 128);
  for (const Case& c : cases) {
    HICON icon = LoadIconA(nullptr, c.name);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconA(nullptr, c.name), icon);
    Canvas canvas(side + 8, side + 8);
    HBRUSH brush = CreateSolidBrush(grey);
    RECT all = {0, 0, side + 8, side + 8};
    FillRect(canvas.dc, &all, brush);
    DeleteObject(brush);
    ASSERT_TRUE(DrawIcon(canvas.dc, 4, 4, icon));
    std::vector<COLORREF> picture;
    bool has = false;
    for (int y = 0; y < side + 8; y++) {
      for (int x = 0; x < side + 8; x++) {
        const COLORREF p = canvas.at(x, y);
        const bool in_icon = x >= 4 && y >= 4 && x < side + 4 && y < side + 4;
        if (!in_icon) {
          EXPECT_EQ(p, grey) << x << "," << y;
        }
        has = has || p == c.must_have;
        if (in_icon) picture.push_back(p);
      }
    }
    EXPECT_TRUE(has) << reinterpret_cast<uintptr_t>(c.name);
    for (const auto& other : pictures) EXPECT_NE(other, picture);
    pictures.push_back(picture);
  }
  EXPECT_EQ(IDI_ERROR, IDI_HAND);
}

TEST(Icons, UnknownIconsAndBadCallsFail) {
  SetLastError(0);
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(32517)), nullptr);
  EXPECT_EQ(GetLastError(), 1814u);
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(LoadIconA(reinterpret_cast<HINSTANCE>(0x1000), IDI_HAND), nullptr);
  Canvas canvas(8, 8);
  EXPECT_FALSE(DrawIcon(canvas.dc, 0, 0, nullptr));
  EXPECT_FALSE(DrawIcon(canvas.dc, 0, 0, reinterpret_cast<HICON>(0x5000)));
  EXPECT_FALSE(DrawIcon(nullptr, 0, 0, LoadIconA(nullptr, IDI_HAND)));
  // Mostly outside the surface: cut, nothing written beyond it.
  EXPECT_TRUE(DrawIcon(canvas.dc, -20, -20, LoadIconA(nullptr, IDI_HAND)));
  EXPECT_TRUE(DrawIcon(canvas.dc, INT32_MAX - 4, INT32_MIN, LoadIconA(nullptr, IDI_HAND)));
}

}  // namespace
