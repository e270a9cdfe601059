// Tests of the wide string library: copies and their bounds, comparisons,
// searches, tokens, case, replacements and their limits, number texts, the
// rotating static conversions and the mixed multibyte operations.
#include "foundation/wstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using std::u16string;

// The conversions follow the language; these tests use English.
class WstringTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = zel_set_lang_code(ZEL_LANG_ENGLISH); }
  void TearDown() override { zel_set_lang_code(previous_); }
  int32_t previous_ = 0;
};

TEST(WstringCopy, NcpyFillsWithZerosAndLeavesNoTerminatorWhenFull) {
  struct Case {
    const char16_t* source;
    int32_t n;
    std::vector<char16_t> expected;  // the first n + 1 units; 'X' is untouched
  };
  const Case cases[] = {
      {u"abc", 5, {u'a', u'b', u'c', 0, 0, u'X'}},
      {u"abc", 3, {u'a', u'b', u'c', u'X'}},
      {u"abc", 2, {u'a', u'b', u'X'}},
      {u"", 2, {0, 0, u'X'}},
      {u"abc", 0, {u'X'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n);
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'X');
    EXPECT_EQ(zel_wstrncpy(buffer, c.source, c.n), buffer);
    EXPECT_EQ(std::vector<char16_t>(buffer, buffer + c.n + 1), c.expected);
  }
}

TEST(WstringCopy, NcatAppendsAtMostNThenATerminator) {
  struct Case {
    const char16_t* source;
    int32_t n;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"xyz", 2, u"abxy"},
      {u"xyz", 3, u"abxyz"},
      {u"xyz", 10, u"abxyz"},
      {u"xyz", 0, u"ab"},
      {u"xyz", -1, u"ab"},
      {u"", 4, u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n);
    char16_t buffer[16] = u"ab";
    EXPECT_EQ(zel_wstrncat(buffer, c.source, c.n), buffer);
    EXPECT_EQ(u16string(buffer), c.expected);
  }
}

TEST(WstringCopy, LengthCopyAndCat) {
  char16_t buffer[16];
  EXPECT_EQ(zel_wstrcpy(buffer, u"ab"), buffer);
  EXPECT_EQ(zel_wstrcat(buffer, u"cd"), buffer);
  EXPECT_EQ(u16string(buffer), u"abcd");
  EXPECT_EQ(zel_wstrlen(buffer), 4);
  EXPECT_EQ(zel_wstrlen(u""), 0);
}

TEST(WstringCompare, DifferenceOfFirstDifferingUnits) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int32_t n;
    int cmp, ncmp, icmp, nicmp;
  };
  const Case cases[] = {
      {u"abc", u"abc", 3, 0, 0, 0, 0},
      {u"abc", u"abd", 2, -1, 0, -1, 0},
      {u"abc", u"ABC", 3, 'a' - 'A', 'a' - 'A', 0, 0},
      {u"abc", u"ABD", 3, 'a' - 'A', 'a' - 'A', -1, -1},
      {u"ab", u"abc", 5, -'c', -'c', -'C', -'C'},
      {u"abc", u"xyz", 0, 'a' - 'x', 0, 'A' - 'X', 0},
      // Units compare unsigned; case is ASCII only (small and capital e acute).
      {u"\uFFFF", u"a", 1, 0xFFFF - 'a', 0xFFFF - 'a', 0xFFFF - 'A', 0xFFFF - 'A'},
      {u"\u00E9", u"\u00C9", 1, 0xE9 - 0xC9, 0xE9 - 0xC9, 0xE9 - 0xC9, 0xE9 - 0xC9},
      {u"[", u"a", 1, '[' - 'a', '[' - 'a', '[' - 'A', '[' - 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(zel_wstrcmp(c.a, c.b), c.cmp);
    EXPECT_EQ(zel_wstrncmp(c.a, c.b, c.n), c.ncmp);
    EXPECT_EQ(zel_wstricmp(c.a, c.b), c.icmp);
    EXPECT_EQ(zel_wstrnicmp(c.a, c.b, c.n), c.nicmp);
  }
}

TEST(WstringSearch, ChrAndRchr) {
  const char16_t* text = u"a,b,c";
  EXPECT_EQ(zel_wstrchr(text, u','), text + 1);
  EXPECT_EQ(zel_wstrrchr(text, u','), text + 3);
  EXPECT_EQ(zel_wstrchr(text, 0), text + 5);
  EXPECT_EQ(zel_wstrrchr(text, 0), text + 5);
  EXPECT_EQ(zel_wstrchr(text, u'x'), nullptr);
  EXPECT_EQ(zel_wstrrchr(text, u'x'), nullptr);
}

TEST(WstringSearch, FindAndIndex) {
  struct Case {
    const char16_t* text;
    const char16_t* part;
    int32_t find, index;
  };
  const Case cases[] = {
      {u"abc", u"bc", 1, 1},   {u"abc", u"cd", -1, -2}, {u"abc", u"x", -1, -2},
      {u"abc", u"", 0, -1},    {u"", u"", -1, -1},      {u"", u"a", -1, -2},
      {u"aab", u"ab", 1, 1},   {u"abab", u"ab", 0, 0},  {u"ab", u"abc", -1, -2},
      {u"xabyab", u"ab", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(zel_wstr_find(c.text, c.part), c.find);
    EXPECT_EQ(zel_wstr_index(c.text, c.part), c.index);
  }
}

// The tokens of `text` until NULL, as texts.
std::vector<u16string> tokens(u16string text, const char16_t* delimiters) {
  std::vector<u16string> out;
  for (ZelWchar* t = zel_wstrtok(text.data(), delimiters); t != nullptr;
       t = zel_wstrtok(nullptr, delimiters))
    out.push_back(t);
  return out;
}

TEST(WstringTok, LeadingAndDoubledDelimitersGiveEmptyTokens) {
  struct Case {
    const char16_t* text;
    const char16_t* delimiters;
    std::vector<u16string> expected;
  };
  const Case cases[] = {
      {u",a,,b", u",", {u"", u"a", u"", u"b"}},
      {u"a b;c", u" ;", {u"a", u"b", u"c"}},
      {u"a,", u",", {u"a"}},
      {u"abc", u",", {u"abc"}},
      {u"", u",", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(tokens(c.text, c.delimiters), c.expected);
  }
  // The last token clears the position: NULL then goes on giving NULL.
  char16_t text[] = u"a,b";
  EXPECT_EQ(zel_wstrtok(text, u","), text);
  EXPECT_EQ(zel_wstrtok(nullptr, u","), text + 2);
  EXPECT_EQ(zel_wstrtok(nullptr, u","), nullptr);
  EXPECT_EQ(zel_wstrtok(nullptr, u","), nullptr);
}

TEST(WstringCase, AsciiOnly) {
  EXPECT_EQ(zel_wtoupper(u'a'), u'A');
  EXPECT_EQ(zel_wtoupper(u'z'), u'Z');
  EXPECT_EQ(zel_wtoupper(u'\u00E9'), u'\u00E9');
  EXPECT_EQ(zel_wtolower(u'A'), u'a');
  EXPECT_EQ(zel_wtolower(u'\u00C9'), u'\u00C9');
  EXPECT_EQ(zel_wtolower(u'['), u'[');

  char16_t buffer[16] = u"mIxEd1\u00E9";
  EXPECT_EQ(zel_wstr_toupper(buffer, buffer), buffer);  // in place
  EXPECT_EQ(u16string(buffer), u"MIXED1\u00E9");
  EXPECT_EQ(zel_wstr_tolower(u"MiX\u00C9", buffer), buffer);
  EXPECT_EQ(u16string(buffer), u"mix\u00C9");
}

TEST(WstringCase, CapitalizeEachWord) {
  struct Case {
    const char16_t* source;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"hello wORLD", u"Hello World"},
      {u"x-ray_TWO", u"X-Ray_Two"},
      {u"9LIVES", u"9lives"},  // a digit starts the word
      {u"  a  b", u"  A  B"},
      {u"", u""},
      // Only ASCII letters and digits form words: the accented letter is
      // copied as it is and starts a new word.
      {u"\u00E9T\u00E9", u"\u00E9T\u00E9"},
      {u"caf\u00E9ine", u"Caf\u00E9Ine"},
  };
  for (const Case& c : cases) {
    char16_t out[32];
    ZelWchar* end = zel_wstr_capitalize(c.source, out);
    EXPECT_EQ(u16string(out), c.expected);
    EXPECT_EQ(end, out + zel_wstrlen(out));
  }
}

TEST(WstringReplace, ReplaceChar) {
  char16_t out[16] = u"junk";
  EXPECT_EQ(zel_wstr_replace_char(u"a/b/c", out, u'/', u'\\'), out);
  EXPECT_EQ(u16string(out), u"a\\b\\c");
  EXPECT_EQ(zel_wstr_replace_char(u"a", nullptr, u'a', u'b'), nullptr);
  EXPECT_EQ(zel_wstr_replace_char(nullptr, out, u'a', u'b'), nullptr);
  EXPECT_EQ(u16string(out), u"");
}

constexpr int32_t REPLACE_CAP = ZEL_WSTR_REPLACE_UNITS;

TEST(WstringReplace, ReplaceFirstAndAll) {
  struct Case {
    const char16_t* text;
    const char16_t* part;
    const char16_t* replacement;
    const char16_t* first;  // NULL: no occurrence
    int32_t first_at;
    const char16_t* all;
    int32_t all_at;
  };
  const Case cases[] = {
      {u"aaa", u"a", u"ba", u"baaa", 0, u"bababa", 0},
      {u"x.y.z", u".", u"::", u"x::y.z", 1, u"x::y::z", 1},
      {u"a-b-c", u"-", u"", u"ab-c", 1, u"abc", 1},
      {u"abcabc", u"bc", u"X", u"aXabc", 1, u"aXaX", 1},
      {u"abc", u"abc", u"", u"", 0, u"", 0},
      {u"abc", u"x", u"y", nullptr, 0, nullptr, 0},
      {u"", u"a", u"y", nullptr, 0, nullptr, 0},
      // An empty part is found at the start once; replacing all of them
      // would never end, so it counts as no occurrence.
      {u"ab", u"", u"<", u"<ab", 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    char16_t out[32] = u"untouched";
    ZelWchar* at = zel_wstr_replace_first(out, c.text, c.part, c.replacement);
    if (c.first == nullptr) {
      EXPECT_EQ(at, nullptr);
      EXPECT_EQ(u16string(out), u"untouched");
    } else {
      EXPECT_EQ(at, out + c.first_at);
      EXPECT_EQ(u16string(out), c.first);
    }
    char16_t all_out[32] = u"untouched";
    at = zel_wstr_replace_all(all_out, c.text, c.part, c.replacement);
    if (c.all == nullptr) {
      EXPECT_EQ(at, nullptr);
      EXPECT_EQ(u16string(all_out), u"untouched");
    } else {
      EXPECT_EQ(at, all_out + c.all_at);
      EXPECT_EQ(u16string(all_out), c.all);
    }
  }
  EXPECT_EQ(zel_wstr_replace_first(nullptr, u"a", u"a", u"b"), nullptr);
  EXPECT_EQ(zel_wstr_replace_all(nullptr, u"a", u"a", u"b"), nullptr);
}

TEST(WstringReplace, OutputMayBeTheText) {
  char16_t text[32] = u"one two one";
  EXPECT_EQ(zel_wstr_replace_first(text, text, u"one", u"three"), text);
  EXPECT_EQ(u16string(text), u"three two one");
  EXPECT_EQ(zel_wstr_replace_all(text, text, u"o", u"00"), text + 8);
  EXPECT_EQ(u16string(text), u"three tw00 00ne");
}

// Results that do not fit the working copy are refused and the output is
// left as it was; results that just fit are made.
TEST(WstringReplace, ResultsBeyondTheCopyAreRefused) {
  const u16string fits(REPLACE_CAP - 2, u'a');  // one unit of room left
  struct Case {
    u16string text;
    const char16_t* part;
    const char16_t* replacement;
    bool first_made, all_made;
  };
  const Case cases[] = {
      {fits + u"b", u"b", u"c", true, true},           // 511 units stay 511
      {fits + u"b", u"b", u"cd", false, false},        // 512 units
      {u"b" + fits, u"b", u"cd", false, false},        // the growth comes first
      {fits + u"b", u"a", u"", true, true},            // shrinking is fine
      {u16string(REPLACE_CAP, u'a'), u"a", u"", false, false},  // text too long
      {u"x" + u16string(300, u'a'), u"a", u"bb", true, false},  // only all grows past
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    std::vector<char16_t> out(REPLACE_CAP + 64, u'#');
    out[0] = 0;
    ZelWchar* at = zel_wstr_replace_first(out.data(), c.text.c_str(), c.part, c.replacement);
    EXPECT_EQ(at != nullptr, c.first_made);
    if (!c.first_made) {
      EXPECT_EQ(out[0], 0);
    }
    for (int32_t i = REPLACE_CAP; i < static_cast<int32_t>(out.size()); i++)
      ASSERT_EQ(out[i], u'#') << "written past the copy at " << i;
    std::fill(out.begin(), out.end(), u'#');
    out[0] = 0;
    at = zel_wstr_replace_all(out.data(), c.text.c_str(), c.part, c.replacement);
    EXPECT_EQ(at != nullptr, c.all_made);
    if (!c.all_made) {
      EXPECT_EQ(out[0], 0);
    }
    for (int32_t i = REPLACE_CAP; i < static_cast<int32_t>(out.size()); i++)
      ASSERT_EQ(out[i], u'#') << "written past the copy at " << i;
  }
}

TEST(WstringNumber, IntegerAndRealTexts) {
  struct Case {
    const char16_t* text;
    int integer, real;
  };
  const Case cases[] = {
      {u"12", 1, 1},     {u" -12\t", 1, 1}, {u"+7", 1, 1},     {u"", 0, 0},
      {u"  ", 0, 0},     {u"-", 0, 0},      {u"1 2", 0, 0},    {u"12a", 0, 0},
      {u"-.5e3", 0, 1},  {u" 12 ", 1, 1},   {u"1.", 0, 0},     {u"e5", 0, 0},
      {u".5", 0, 1},     {u"1.25", 0, 1},   {u"1e5", 0, 1},    {u"1E+5", 0, 1},
      {u"1e-", 0, 0},    {u"1e", 0, 0},     {u".", 0, 0},      {u"+.e1", 0, 0},
      {u"1.5.2", 0, 0},  {u"\u0661", 0, 0},  // only ASCII digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(zel_wstr_is_integer(c.text), c.integer);
    EXPECT_EQ(zel_wstr_is_real(c.text), c.real);
  }
  EXPECT_EQ(zel_wstr_is_integer(nullptr), 0);
}

TEST_F(WstringTest, NumberConversions) {
  EXPECT_DOUBLE_EQ(zel_wtof(u" 2.5e2x"), 250.0);
  EXPECT_EQ(zel_wtol(u"-1234567"), -1234567L);
  EXPECT_EQ(zel_wtol(u"010"), 10L);  // base 10, not octal
  EXPECT_EQ(zel_wtoi(u"42 apples"), 42);
  EXPECT_EQ(zel_wtoi(u"x"), 0);
  // Only the first ZEL_WSTR_NUMBER_UNITS units are read.
  u16string long_text(ZEL_WSTR_NUMBER_UNITS, u' ');
  EXPECT_EQ(zel_wtoi((long_text + u"42").c_str()), 0);
  EXPECT_EQ(zel_wtoi((long_text.substr(2) + u"42").c_str()), 42);
  EXPECT_EQ(zel_wtol(u16string(400, u'9').c_str()), LONG_MAX);
}

TEST_F(WstringTest, CharIsByte) {
  EXPECT_EQ(zel_wchar_is_byte(u'a', 'a'), 1);
  EXPECT_EQ(zel_wchar_is_byte(u'a', 'b'), 0);
  EXPECT_EQ(zel_wchar_is_byte(u'/', '/'), 1);
}

TEST_F(WstringTest, StaticConversionsRotateThroughFourBuffers) {
  ZelWchar* r[5];
  const char* texts[5] = {"one", "two", "three", "four", "five"};
  for (int i = 0; i < 5; i++) r[i] = strtows_static(texts[i]);
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) EXPECT_NE(r[i], r[j]);
  EXPECT_EQ(r[4], r[0]);
  EXPECT_EQ(u16string(r[1]), u"two");
  EXPECT_EQ(u16string(r[2]), u"three");
  EXPECT_EQ(u16string(r[3]), u"four");
  EXPECT_EQ(u16string(r[4]), u"five");
}

TEST_F(WstringTest, StaticConversionsCutLongTexts) {
  const std::string long_text(300, 'q');
  EXPECT_EQ(u16string(strtows_static(long_text.c_str())), u16string(255, u'q'));
  EXPECT_EQ(u16string(strtows_static(long_text.substr(0, 255).c_str())), u16string(255, u'q'));
  EXPECT_EQ(u16string(strtows_static("")), u"");

  EXPECT_STREQ(wstostr_static(u"abc"), "abc");
  const u16string long_wide(ZEL_WSTOSTR_STATIC_UNITS + 500, u'w');
  EXPECT_EQ(std::string(wstostr_static(long_wide.c_str())),
            std::string(ZEL_WSTOSTR_STATIC_UNITS, 'w'));
  char* first = wstostr_static(u"x");
  EXPECT_EQ(wstostr_static(u"y"), first);  // one buffer
  EXPECT_STREQ(first, "y");
}

TEST_F(WstringTest, MixedOperations) {
  char16_t buffer[600] = u"ab";
  EXPECT_EQ(zel_wstrcat_str(buffer, "cd"), buffer);
  EXPECT_EQ(u16string(buffer), u"abcd");
  EXPECT_EQ(zel_wstrncat_str(buffer, "efg", 2), buffer);
  EXPECT_EQ(u16string(buffer), u"abcdef");
  EXPECT_EQ(zel_wstrncat_str(buffer, "efg", 0), buffer);
  EXPECT_EQ(u16string(buffer), u"abcdef");

  // The appended text is converted in 256 units: at most 255 characters.
  buffer[0] = 0;
  zel_wstrcat_str(buffer, std::string(400, 'z').c_str());
  EXPECT_EQ(u16string(buffer), u16string(255, u'z'));
  buffer[0] = 0;
  zel_wstrncat_str(buffer, std::string(400, 'z').c_str(), 300);
  EXPECT_EQ(u16string(buffer), u16string(255, u'z'));

  struct Case {
    const char16_t* wide;
    const char* text;
    int32_t n;
    int cmp, ncmp, icmp;
  };
  const Case cases[] = {
      {u"abc", "abc", 3, 0, 0, 0},
      {u"abc", "abd", 2, -1, 0, -1},
      {u"ABC", "abc", 3, 'A' - 'a', 'A' - 'a', 0},
      {u"ab", "abc", 2, -'c', 0, -'C'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(zel_wstrcmp_str(c.wide, c.text), c.cmp);
    EXPECT_EQ(zel_wstrncmp_str(c.wide, c.text, c.n), c.ncmp);
    EXPECT_EQ(zel_wstricmp_str(c.wide, c.text), c.icmp);
  }
  // A long text is compared whole, not cut to the beginning the wide text has.
  const u16string wide(255, u'a');
  const std::string text(300, 'a');
  EXPECT_EQ(zel_wstrcmp_str(wide.c_str(), text.c_str()), -'a');
  EXPECT_EQ(zel_wstricmp_str(wide.c_str(), text.c_str()), -'A');
  EXPECT_EQ(zel_wstrcmp_str(u16string(300, u'a').c_str(), text.c_str()), 0);
  EXPECT_EQ(zel_wstrncmp_str(wide.c_str(), text.c_str(), 255), 0);
}

}  // namespace
