// Tests of the string helpers: case-insensitive comparison, array searches,
// case and blank handling, unquoting, the wildcard and glob matchers with
// their quirks, the name check with and without its switch, wildcard
// renames, star positions and the path splitters.
#include "foundation/strutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/wstring.h"

namespace {

using std::u16string;

// The wide form of a text, byte by byte (0x80 becomes U+0080).
u16string widen(const std::string& text) {
  u16string out;
  for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

TEST(StrutilCompare, StricmpAndStrnicmp) {
  struct Case {
    const char* a;
    const char* b;
    int32_t n;
    int icmp, nicmp;
  };
  const Case cases[] = {
      {"abc", "ABC", 3, 0, 0},
      {"abc", "ABD", 2, 'C' - 'D', 0},
      {"abc", "ABD", 0, 'C' - 'D', 'C' - 'D'},  // n = 0 compares the whole texts
      {"abc", "ABD", -3, 'C' - 'D', 'C' - 'D'},
      {"", "x", 0, -'X', -'X'},
      {"ab", "abc", 2, -'C', 0},
      {"Zeta", "alpha", 4, 'Z' - 'A', 'Z' - 'A'},
      {"[", "a", 1, '[' - 'A', '[' - 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b << " n=" << c.n);
    EXPECT_EQ(zel_stricmp(c.a, c.b), c.icmp);
    EXPECT_EQ(zel_strnicmp(c.a, c.b, c.n), c.nicmp);
  }
  // Bytes of 0x80 and above are negative: they sort below any ASCII text.
  EXPECT_LT(zel_stricmp("\xE9", "a"), 0);
  EXPECT_GT(zel_stricmp("a", "\x80"), 0);
  EXPECT_LT(zel_strnicmp("\xFF", "\x01", 1), 0);
}

TEST(StrutilSearch, StrIndex) {
  struct Case {
    const char* text;
    const char* part;
    int32_t expected;
  };
  const Case cases[] = {
      {"abc", "bc", 1}, {"abc", "x", -1}, {"abc", "", 0},   {"", "", -1},
      {"aab", "ab", 1}, {"ab", "abc", -1}, {"abab", "ba", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(zel_str_index(c.text, c.part), c.expected) << c.text;
}

TEST(StrutilSearch, ArrayFind) {
  const char* narrow[] = {"Alpha", nullptr, "beta", "BETA"};
  EXPECT_EQ(zel_str_array_find(narrow, 4, "beta", 1), 2);
  EXPECT_EQ(zel_str_array_find(narrow, 4, "BETA", 1), 3);
  EXPECT_EQ(zel_str_array_find(narrow, 4, "BETA", 0), 2);
  EXPECT_EQ(zel_str_array_find(narrow, 4, "alpha", 0), 0);
  EXPECT_EQ(zel_str_array_find(narrow, 4, "alpha", 1), -1);
  EXPECT_EQ(zel_str_array_find(narrow, 0, "Alpha", 1), -1);

  const ZelWchar* wide[] = {u"Alpha", nullptr, u"beta", u"BETA"};
  struct Case {
    int32_t first, last;
    const ZelWchar* text;
    int exact;
    int32_t expected;
  };
  const Case cases[] = {
      {0, 3, u"beta", 1, 2},  {0, 3, u"BETA", 1, 3},     {0, 3, u"BETA", 0, 2},
      {3, 3, u"beta", 0, 3},  {0, 3, u"alpha", 1, -1},   {0, 3, u"ALPHA", 0, 0},
      {1, 1, u"beta", 0, -1}, {2, 1, u"beta", 0, -1},    {0, 3, nullptr, 0, -1},
      {0, 3, u"gamma", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(zel_wstr_array_find_range(wide, c.first, c.last, c.text, c.exact), c.expected);
    if (c.first == 0) {
      EXPECT_EQ(zel_wstr_array_find(wide, c.last + 1, c.text, c.exact), c.expected);
    }
  }
  EXPECT_EQ(zel_wstr_array_find(wide, 0, u"Alpha", 1), -1);
}

TEST(StrutilSearch, ArrayFindPart) {
  const u16string long_element = u16string(600, u'a') + u"xyz";
  const ZelWchar* array[] = {u"Hello World", nullptr, u"say hello", u"HELLO", long_element.c_str()};
  struct Case {
    int32_t count, start;
    const ZelWchar* part;
    int exact;
    int32_t expected;
  };
  const Case cases[] = {
      {4, 0, u"hello", 1, 2},  {4, 0, u"hello", 0, 0},  {4, 1, u"hello", 0, 2},
      {4, 3, u"hello", 1, -1}, {4, 3, u"hello", 0, 3},  {4, 4, u"hello", 0, -1},
      {4, 5, u"hello", 0, -1}, {4, -1, u"hello", 0, -1}, {4, 0, nullptr, 0, -1},
      {4, 0, u"", 0, 0},       {4, 1, u"", 1, 2},       {4, 0, u"bye", 0, -1},
      // Without the flag the element is upper-cased into a copy of 511 units,
      // so the end of a longer element is not searched.
      {5, 0, u"xyz", 1, 4},    {5, 0, u"xyz", 0, -1},   {5, 0, u"aaaa", 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(zel_wstr_array_find_part(array, c.count, c.start, c.part, c.exact), c.expected);
  }
}

TEST(StrutilSearch, ArrayCompare) {
  const ZelWchar* a[] = {u"a", u"b"};
  const ZelWchar* b[] = {u"a", u"c"};
  EXPECT_EQ(zel_wstr_array_compare(a, b, 2), 'b' - 'c');
  EXPECT_EQ(zel_wstr_array_compare(a, b, 1), 0);
  EXPECT_EQ(zel_wstr_array_compare(a, b, 0), 0);
}

TEST(StrutilCase, AsciiCaseAndCapitalize) {
  EXPECT_EQ(zel_toupper('a'), 'A');
  EXPECT_EQ(zel_toupper('Z'), 'Z');
  EXPECT_EQ(zel_toupper(0xE9), 0xE9);
  EXPECT_EQ(zel_toupper('{'), '{');
  EXPECT_EQ(zel_tolower('A'), 'a');
  EXPECT_EQ(zel_tolower('@'), '@');

  char text[] = "mIxEd-1";
  EXPECT_EQ(zel_str_toupper(text, text), text);  // in place
  EXPECT_STREQ(text, "MIXED-1");
  char out[16];
  EXPECT_EQ(zel_str_tolower("MiX", out), out);
  EXPECT_STREQ(out, "mix");

  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"hello wORLD-x9y", "Hello World-X9y"},
      {"9LIVES", "9lives"},
      {"  a  b", "  A  B"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char buffer[32];
    char* end = zel_str_capitalize(c.source, buffer);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(end, buffer + strlen(buffer));
  }
}

TEST(StrutilBlanks, Pad) {
  struct Case {
    const char* text;
    int32_t n;
    const char* expected;
    int result;
  };
  const Case cases[] = {
      {"ab", 5, "ab  ", 1}, {"", 5, "", 0},          {"abcde", 5, "abcde", 0},
      {"abcd", 5, "abcd", 1}, {"abc", 1, "abc", 0},  {"abc", 0, "abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " n=" << c.n);
    char buffer[16];
    memset(buffer, '#', sizeof buffer);
    memcpy(buffer, c.text, strlen(c.text) + 1);
    EXPECT_EQ(zel_str_pad(buffer, c.n), c.result);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(buffer[6], '#');  // nothing written behind n - 1 characters
  }
}

TEST(StrutilBlanks, BlankTrimAndEnd) {
  EXPECT_EQ(zel_wstr_is_blank(nullptr), 1);
  EXPECT_EQ(zel_wstr_is_blank(u""), 1);
  EXPECT_EQ(zel_wstr_is_blank(u" \t "), 1);
  EXPECT_EQ(zel_wstr_is_blank(u" x"), 0);
  EXPECT_EQ(zel_wstr_is_blank(u"\n"), 0);  // blanks and tabs only

  struct Case {
    const char16_t* text;
    const char16_t* trimmed;
    int32_t first;  // index of the result
  };
  const Case cases[] = {
      {u"  ab c \t\r\n", u"ab c", 2},
      {u"ab", u"ab", 0},
      {u"   ", u"", 0},
      {u"", u"", 0},
  };
  for (const Case& c : cases) {
    u16string text = c.text;
    ZelWchar* result = zel_wstr_trim(text.data());
    EXPECT_EQ(result, text.data() + c.first);
    EXPECT_EQ(u16string(result), c.trimmed);
  }
  EXPECT_EQ(zel_wstr_trim(nullptr), nullptr);

  const char16_t* text = u"abc";
  EXPECT_EQ(zel_wstr_end(text), text + 3);
}

TEST(StrutilBlanks, Unquote) {
  struct Case {
    const char16_t* source;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"\"x\"  ", u"x"},    {u"\"x\"", u"x"},      {u"'x'", u"x"},       {u"x", u"x"},
      {u"\"x", u"x"},        {u"x\"", u"x"},        {u"x  ", u"x  "},     {u"\"x  ", u"x  "},
      {u"\"\"", u""},        {u"\"", u""},          {u"\"a b\"\t ", u"a b"},
      {u"'x\"", u"x"},       {u"\" \"", u" "},      {u"\"  ", u"  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    char16_t out[16] = u"junk";
    zel_wstr_unquote(c.source, out);
    EXPECT_EQ(u16string(out), c.expected);
    u16string in_place = c.source;
    zel_wstr_unquote(in_place.data(), in_place.data());
    EXPECT_EQ(u16string(in_place.c_str()), c.expected);
  }
  char16_t out[16] = u"kept";
  zel_wstr_unquote(u"", out);
  EXPECT_EQ(u16string(out), u"kept");

  EXPECT_EQ(zel_is_quote('"'), 1);
  EXPECT_EQ(zel_is_quote('\''), 1);
  EXPECT_EQ(zel_is_quote('`'), 0);
}

TEST(StrutilBlanks, ToAsciiAndStripControls) {
  char out[16] = "junk";
  EXPECT_EQ(zel_wstr_to_ascii(out, u"a\u00E9b\u007F", '?'), out);
  EXPECT_STREQ(out, "a?b\x7F");
  EXPECT_EQ(zel_wstr_to_ascii(out, nullptr, '?'), out);
  EXPECT_STREQ(out, "");

  char stripped[32];
  const char* source = "a\x01" "b\tc\x7F d!\x1B[";
  char* end = zel_str_strip_controls(source, stripped);
  EXPECT_STREQ(stripped, "ab\tc d![");
  EXPECT_EQ(end, stripped + strlen(stripped));
  char in_place[] = "\x02x\ny\x03";
  zel_str_strip_controls(in_place, in_place);
  EXPECT_STREQ(in_place, "x\ny");
}

TEST(StrutilWildcard, WildcardMatch) {
  struct Case {
    const char* text;
    const char* pattern;
    int expected;
  };
  const Case cases[] = {
      {"abc", "a*", 1},         {"abc", "*c", 1},        {"abc", "a?c", 1},
      {"abc", "a?", 0},         {"", "*", 1},            {"", "**", 1},
      {"", "?", 0},             {"abc", "ABC", 0},       {"abc", "*b*", 1},
      {"aXbYc", "a*b*c", 1},    {"ab", "a*b*c", 0},      {"mississippi", "m*iss*ppi", 1},
      {"a", "", 0},             {"", "", 1},             {"abc", "abc", 1},
      {"abcd", "abc", 0},       {"a*", "a?", 1},         {"a", "*?*", 1},
      {nullptr, "x", 1},        {"x", nullptr, 1},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*c", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(zel_wildcard_match(c.text, c.pattern), c.expected);
  }
  EXPECT_EQ(zel_has_wildcard("a*"), 1);
  EXPECT_EQ(zel_has_wildcard("a?"), 1);
  EXPECT_EQ(zel_has_wildcard("a[b]"), 0);
  EXPECT_EQ(zel_has_wildcard(nullptr), 0);
  EXPECT_EQ(zel_is_match_all("***", 0), 1);
  EXPECT_EQ(zel_is_match_all("", 1), 1);
  EXPECT_EQ(zel_is_match_all("*.*", 1), 0);
  EXPECT_EQ(zel_is_match_all(nullptr, 0), 0);
}

// Glob cases, run on multibyte texts and on their wide forms.
struct GlobCase {
  const char* pattern;
  const char* text;
  int dot;
  int expected;       // multibyte
  int wide_expected;  // wide (differs only where byte signs matter)
};

const GlobCase kGlobCases[] = {
    // The dot flag guards a "." at the start of the text against "*" and "?".
    {"*", ".profile", 1, 0, 0},
    {"[.]*", ".profile", 1, 1, 1},
    {"*", ".profile", 0, 1, 1},
    {"?profile", ".profile", 1, 0, 0},
    {"?profile", ".profile", 0, 1, 1},
    {".*", ".profile", 1, 1, 1},
    {"x?y", "x.y", 1, 1, 1},
    {"a*", "a.b", 1, 1, 1},
    {"", "", 1, 1, 1},
    // Sets: "!" negates, "^" is an ordinary member, "]" first is a member.
    {"[!a-c]x", "dx", 0, 1, 1},
    {"[!a-c]x", "bx", 0, 0, 0},
    {"[]]", "]", 0, 1, 1},
    {"[]a]", "a", 0, 1, 1},
    {"[!]]", "]", 0, 0, 0},
    {"[!]]", "a", 0, 1, 1},
    {"[^a]", "^", 0, 1, 1},
    {"[^a]", "a", 0, 1, 1},
    {"[^a]", "b", 0, 0, 0},
    {"[a-c]", "b", 0, 1, 1},
    {"[a-c]", "d", 0, 0, 0},
    {"[ab]", "", 0, 0, 0},
    {"[\\]]", "]", 0, 1, 1},
    {"[a\\-z]", "-", 0, 1, 1},
    {"[a\\-z]", "b", 0, 0, 0},
    {"[a-\\z]", "m", 0, 1, 1},
    {"[abc", "a", 0, 0, 0},  // never closed
    {"[abc", "x", 0, 0, 0},
    {"[a-", "a", 0, 0, 0},   // ends inside a range
    {"[a\\", "x", 0, 0, 0},
    {"[a-c]*", "b.txt", 0, 1, 1},
    // Ranges compare signed bytes, but unsigned wide units.
    {"[\x80-\x7F]", "a", 0, 1, 0},
    {"[\x01-\x7F]", "\xE9", 0, 0, 0},
    {"[\xE0-\xEF]", "\xE9", 0, 1, 1},
    // Escapes.
    {"\\*", "*", 0, 1, 1},
    {"\\*", "a", 0, 0, 0},
    {"\\*", "ab", 0, 0, 0},
    {"a\\", "a", 0, 0, 0},  // a "\" that ends the pattern matches nothing
    {"a\\", "a\\", 0, 0, 0},
    {"\\\\", "\\", 0, 1, 1},
    // Stars and question marks.
    {"a*b", "axxb", 0, 1, 1},
    {"a*b", "axxc", 0, 0, 0},
    {"*.c", "main.c", 0, 1, 1},
    {"**", "", 0, 1, 1},
    {"*?", "", 0, 0, 0},
    {"*?", "a", 0, 1, 1},
    {"a?", "a", 0, 0, 0},
    {"A", "a", 0, 0, 0},
    {"*\\*", "ab*", 0, 1, 1},
    {"*[0-9]", "file7", 0, 1, 1},
    {"*[0-9]x", "a1b2x", 0, 1, 1},
    // Brace groups: the first alternative that matches wins.
    {"{a,ab}c", "abc", 0, 0, 0},
    {"{a,ab}c", "ac", 0, 1, 1},
    {"{ab,a}c", "abc", 0, 1, 1},
    {"{abc,a}", "a", 0, 0, 0},  // the text ends inside the first alternative
    {"{b,a}", "a", 0, 1, 1},
    {"{b,c}", "a", 0, 0, 0},
    {"x*{.c,.h}", "xmain.h", 0, 1, 1},
    {"x*{.c,.h}", "xmain.o", 0, 0, 0},
    {"*{a,b}c", "xbc", 0, 1, 1},
    {"*{a,ab}c", "xac", 0, 1, 1},
    {"*{a,ab}c", "xabc", 0, 0, 0},
    {"{,x}y", "y", 0, 1, 1},
    {"{,x}y", "xy", 0, 0, 0},
    {"{*,?}", "*", 0, 1, 1},  // no wildcards inside a group
    {"{*,?}", "a", 0, 0, 0},
    {"a{b{c,d}", "abc", 0, 1, 1},  // a "{" inside the group is skipped
    {"a{b{c,d}", "ad", 0, 1, 1},
    {"{a,b", "a", 0, 0, 0},  // never closed
    {"{a,b", "c", 0, 0, 0},
    {"{a}", "a", 1, 1, 1},
    {"{.a,b}", ".a", 1, 1, 1},
};

TEST(StrutilGlob, MultibyteAndWideTables) {
  for (const GlobCase& c : kGlobCases) {
    SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " text " << c.text
                                    << " dot " << c.dot);
    EXPECT_EQ(zel_glob_match(c.pattern, c.text, c.dot), c.expected);
    const u16string pattern = widen(c.pattern);
    const u16string text = widen(c.text);
    EXPECT_EQ(zel_wglob_match(pattern.c_str(), text.c_str(), c.dot), c.wide_expected);
  }
}

TEST(StrutilGlob, WideUnitsAboveTheBytes) {
  EXPECT_EQ(zel_wglob_match(u"[\u3040-\u30FF]*", u"\u30AB.txt", 0), 1);
  EXPECT_EQ(zel_wglob_match(u"[!\u3040-\u30FF]*", u"\u30AB.txt", 0), 0);
  EXPECT_EQ(zel_wglob_match(u"*{\u00E9,e}", u"caf\u00E9", 0), 1);
  EXPECT_EQ(zel_wglob_match(u"?", u"\uFFFF", 0), 1);
}

TEST(StrutilGlob, AfterStar) {
  struct Case {
    const char* pattern;
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"", "abc", 1},       {"**", "", 1},      {"?", "", 0},       {"??", "a", 0},
      {"c", "abc", 1},      {"b", "abc", 0},    {"?c", "abc", 1},   {".c", "x.c", 1},
      {"[a]", "ba", 1},     {"{x,b}", "ab", 1}, {"\\*", "a*", 1},   {"*c", "abc", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " / " << c.text);
    EXPECT_EQ(zel_glob_match_after_star(c.pattern, c.text), c.expected);
    EXPECT_EQ(zel_wglob_match_after_star(widen(c.pattern).c_str(), widen(c.text).c_str()),
              c.expected);
  }
}

TEST(StrutilGlob, IsPattern) {
  struct Case {
    const char16_t* text;
    int expected;
  };
  const Case cases[] = {
      {u"a", 0},      {u"a\\*b", 0}, {u"abc\\", 0}, {u"a*", 1},  {u"a?", 1},
      {u"[x", 1},     {u"{x", 1},    {u"\\\\*", 1}, {u"", 0},    {u"\\[a\\]", 0},
      {u"a]}", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(zel_wglob_is_pattern(c.text), c.expected);
}

// The name check's switch and set are process-wide: every test leaves them off.
class NameCheck : public ::testing::Test {
 protected:
  void TearDown() override { zel_wname_forbid_special(); }
};

TEST_F(NameCheck, BadIndexWithTheSwitchOffAndOn) {
  struct Case {
    const char16_t* name;
    int32_t off, on;  // bad index; "bad" when below the length
  };
  const Case cases[] = {
      {u"", 0, 0},
      {u"part_1-b", 8, 8},
      {u"-x", 0, 0},
      {u"a.b", 1, 1},
      {u"a*b", 1, 3},
      {u"a?$", 1, 3},
      {u"*a", 0, 2},
      {u"a b", 1, 1},
      {u"a<b>", 1, 4},     // a closed suffix
      {u"a<b>c", 1, 3},    // ">" only as the last character
      {u"a<b", 1, 2},      // still open: the length - 1
      {u"a<", 1, 1},
      {u"<a>", 0, 0},      // a suffix opens from the second character on
      {u"a<b<c>", 1, 3},
      {u"a<b.c>", 1, 3},   // the suffix is checked as usual
      {u"a>b", 1, 1},
      {u"ab\u00E9", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    const int32_t len = zel_wstrlen(c.name);
    zel_wname_forbid_special();
    EXPECT_EQ(zel_wname_bad_index(c.name), c.off);
    EXPECT_EQ(zel_wname_has_bad_char(c.name), c.off < len ? 1 : 0);
    zel_wname_allow_special();
    EXPECT_EQ(zel_wname_bad_index(c.name), c.on);
    EXPECT_EQ(zel_wname_has_bad_char(c.name), c.on < len ? 1 : 0);
  }
}

TEST_F(NameCheck, CharacterClasses) {
  for (ZelWchar c : {u'A', u'z', u'0', u'9', u'_', u'-'}) EXPECT_EQ(zel_wname_char_ok(c), 1);
  for (ZelWchar c : {u'.', u' ', u'*', u'\u00E9', u'<', ZelWchar(0)})
    EXPECT_EQ(zel_wname_char_ok(c), 0);
  for (int c : {'A', 'z', '0', '_', '-'}) EXPECT_EQ(zel_name_char_ok(c), 1);
  for (int c : {'.', ' ', '*', '$'}) EXPECT_EQ(zel_name_char_ok(c), 0);

  EXPECT_EQ(zel_wname_is_special(u'*'), 0);
  zel_wname_allow_special();
  for (ZelWchar c : {u'*', u'?', u'$'}) EXPECT_EQ(zel_wname_is_special(c), 1);
  EXPECT_EQ(zel_wname_is_special(u'a'), 0);
  EXPECT_EQ(zel_wname_is_special(0), 0);
  zel_wname_forbid_special();
  EXPECT_EQ(zel_wname_is_special(u'$'), 0);
}

TEST(StrutilRename, WildcardRename) {
  struct Case {
    const char16_t* source;
    const char16_t* target;
    const char16_t* name;
    int result;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"*.txt", u"*.bak", u"notes.txt", 1, u"notes.bak"},
      {u"*.txt", u"*.bak", u"notes.doc", 0, nullptr},
      {u"a*", u"*", u"xa", 0, nullptr},  // the first piece must start the name
      {u"a*", u"*", u"abc", 1, u"bc"},
      {u"*.*", u"*_old.*", u"a.b.c", 1, u"a_old.b.c"},
      {u"*.txt", u"*", u"a.txt", 1, u"a"},
      {u"*", u"*.*", u"x", 0, nullptr},  // star counts differ
      {u"*ab", u"[*]", u"ab.ab", 1, u"[ab.]"},
      {u"name", u"other", u"name", 1, u"other"},
      {u"name", u"other", u"names", 0, nullptr},
      {u"a**b", u"*-*", u"axyb", 1, u"-xy"},
      {u"*x*", u"*+*", u"axbxc", 1, u"a+bxc"},
      {u"*", u"pre_*", u"", 1, u"pre_"},
      // The appended "$" is searched like any character: a "$" in the name
      // ends the last piece early.
      {u"a*", u"*", u"a$b", 0, nullptr},
      {u"*.txt", u"*.bak", u"a.txt.txt", 1, u"a.txt.bak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    char16_t out[32] = u"untouched";
    EXPECT_EQ(zel_wildcard_rename(c.source, c.target, c.name, out), c.result);
    if (c.result == 1) {
      EXPECT_EQ(u16string(out), c.expected);
    }
  }
}

TEST(StrutilRename, StarPositions) {
  ZelStarPositions record;
  EXPECT_EQ(zel_wstar_positions(u"a*b*", &record), 2);
  EXPECT_EQ(u16string(record.pattern), u"a*b*");
  EXPECT_EQ(record.stars[0], 1);
  EXPECT_EQ(record.stars[1], 3);
  EXPECT_EQ(zel_wstar_positions(u"", &record), 0);
  EXPECT_EQ(u16string(record.pattern), u"");

  // A longer pattern is cut to 127 units; only the stars in them count.
  const u16string stars(200, u'*');
  EXPECT_EQ(zel_wstar_positions(stars.c_str(), &record), ZEL_STAR_PATTERN_UNITS - 1);
  EXPECT_EQ(u16string(record.pattern), u16string(ZEL_STAR_PATTERN_UNITS - 1, u'*'));
  EXPECT_EQ(record.stars[ZEL_STAR_PATTERN_UNITS - 2], ZEL_STAR_PATTERN_UNITS - 2);
}

TEST(StrutilPath, WpathParent) {
  struct Case {
    u16string path;
    int result;
    const char16_t* expected;
  };
  const u16string deep = u"C:\\" + u16string(ZEL_WPATH_UNITS - 6, u'd') + u"\\f";  // 255 units
  const Case cases[] = {
      {u"C:\\a\\b", 1, u"C:\\a"},
      {u"C:\\a\\b\\", 1, u"C:\\a"},
      {u"C:\\a", 1, u"C:"},
      {u"C:\\", 0, nullptr},
      {u"abc", 0, nullptr},
      {u"abc\\", 0, nullptr},
      {u"\\", 0, nullptr},
      {u"", 0, nullptr},
      {u"\\\\host\\share", 1, u"\\\\host"},
      {u"a\\\\", 1, u"a"},
      {deep, 1, nullptr},
      {deep + u"x", 0, nullptr},  // longer than 255 units: refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.path.size());
    std::vector<char16_t> out(ZEL_WPATH_UNITS, u'#');
    out[0] = 0;
    EXPECT_EQ(zel_wpath_parent(c.path.c_str(), out.data()), c.result);
    if (c.result == 0) {
      EXPECT_EQ(out[0], 0);  // untouched
    }
    if (c.expected != nullptr) {
      EXPECT_EQ(u16string(out.data()), c.expected);
    }
  }
  std::vector<char16_t> out(ZEL_WPATH_UNITS);
  zel_wpath_parent(deep.c_str(), out.data());
  EXPECT_EQ(u16string(out.data()), deep.substr(0, deep.size() - 2));
  // The output may be the path itself.
  char16_t path[] = u"x\\y\\z";
  EXPECT_EQ(zel_wpath_parent(path, path), 1);
  EXPECT_EQ(u16string(path), u"x\\y");
}

TEST(StrutilPath, ParseFileMb) {
  struct Case {
    const char* name;
    const char* directory;
    const char* base;
    const char* type;
    const char* version;
  };
  const Case cases[] = {
      {"C:\\dir\\file.txt.3", "C:\\dir\\", "file", "txt", "3"},
      {"file.txt", nullptr, "file", "txt", nullptr},
      {"file", nullptr, "file", nullptr, nullptr},
      {".profile", nullptr, ".profile", nullptr, nullptr},
      {".profile.bak", nullptr, ".profile", "bak", nullptr},
      {"a.b;2", nullptr, "a", "b", "2"},
      {"a.b.c;2", nullptr, "a", "b", "c;2"},
      {"a;2", nullptr, "a;2", nullptr, nullptr},
      {"a.;1", nullptr, "a", nullptr, "1"},
      {"a.", nullptr, "a", nullptr, nullptr},
      {"a.b.", nullptr, "a", "b", nullptr},
      {"dir\\", "dir\\", nullptr, nullptr, nullptr},
      {"d.x\\f", "d.x\\", "f", nullptr, nullptr},
      {"\\\\h\\s\\.x.y", "\\\\h\\s\\", ".x", "y", nullptr},
      {"", nullptr, nullptr, nullptr, nullptr},
  };
  auto expect_text = [](const char* got, const char* expected) {
    if (expected == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      EXPECT_STREQ(got, expected);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* directory = "x";
    const char* base = "x";
    const char* type = "x";
    const char* version = "x";
    EXPECT_EQ(parse_file_mb(c.name, &directory, &base, &type, &version), 0);
    expect_text(directory, c.directory);
    expect_text(base, c.base);
    expect_text(type, c.type);
    expect_text(version, c.version);
  }
  // Out-values are optional.
  const char* type = nullptr;
  EXPECT_EQ(parse_file_mb("a.b", nullptr, nullptr, &type, nullptr), 0);
  EXPECT_STREQ(type, "b");
}

TEST(StrutilPath, ParseFileMbLengthLimit) {
  const char* keep = "kept";
  const char* directory = keep;
  const char* base = keep;
  const std::string longest = std::string(ZEL_PARSE_FILE_MAX - 4, 'n') + ".typ";
  EXPECT_EQ(parse_file_mb(longest.c_str(), &directory, &base, nullptr, nullptr), 0);
  EXPECT_EQ(directory, nullptr);
  ASSERT_NE(base, nullptr);
  const char* earlier_base = base;
  EXPECT_EQ(std::string(base), std::string(ZEL_PARSE_FILE_MAX - 4, 'n'));

  directory = keep;
  base = keep;
  const std::string too_long(ZEL_PARSE_FILE_MAX + 1, 'n');
  EXPECT_EQ(parse_file_mb(too_long.c_str(), &directory, &base, nullptr, nullptr), 11);
  EXPECT_EQ(directory, keep);  // nothing else happens
  EXPECT_EQ(base, keep);
  EXPECT_EQ(std::string(earlier_base), std::string(ZEL_PARSE_FILE_MAX - 4, 'n'));
}

}  // namespace
