// Tests of the resource lexer: logical lines, comments, tokens, scans,
// number pairs, conversions and translation of visible texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "uif/uifsrc/tests/res_fixture.h"

namespace {

// The tests run tables of short texts through the lexer and compare both the results and the exact
// text on standard error. Lines are read from a stream into a buffer, while tokens, scans and
// number pairs work on a text through a cursor that each call moves forward. The line number in
// the messages is kept by the lexer between calls, so a new stream needs a reset first.
class LexTest : public ResTest {};

struct LineCase {
  const char* what;
  std::string text;
  std::vector<std::string> lines;
  int32_t line_count;
  const char* message;  // expected on standard error, "" for none
};

TEST_F(LexTest, LogicalLines) {
  const std::string twelve_thousand(12000, 'x');
  const std::string three_hundred(300, 'y');
  // line_count counts line ends, not logical lines: "A \" continued by "B" is one line but counts
  // 2, and "one", "two" without a final line end counts 1. A backslash alone on its line continues
  // nothing. Of the 12000 characters 9999 are kept and the other 2001 dropped, so that reading
  // resumes at "after".
  const LineCase cases[] = {
      {"continuation keeps the blank", "A \\\nB\n", {"A B"}, 2, ""},
      {"last line without line end", "one\ntwo", {"one", "two"}, 1, ""},
      {"a lone backslash is text", "\\\nnext\n", {"\\", "next"}, 2, ""},
      {"long physical line joined", three_hundred + "\n", {three_hundred}, 1, ""},
      {"cut at 9999 with an error", twelve_thousand + "\nafter\n",
       {std::string(9999, 'x'), "after"}, 2, "UIF *ERROR*: Line too long: at line 1\n"},
      {"file ends inside a continuation", "A\\\n", {"A"}, 1, ""},
      {"Windows line ends", "A \\\r\nB\r\nC\r\n", {"A B", "C"}, 3, ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* f = stream_of(c.text);
    ASSERT_NE(f, nullptr);
    // Without the reset the count would run on from the case before, and both line_count and the
    // number in the message would be wrong.
    _uif_res_line_reset();
    std::vector<std::string> got;
    std::string err = uif_stderr_of([&] {
      std::vector<ZelWchar> buffer(UIF_RES_LINE_SIZE);
      while (_uif_res_read_line(f, buffer.data(), UIF_RES_LINE_SIZE)) {
        got.push_back(narrow_of(buffer.data()));
      }
    });
    std::fclose(f);
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(_uif_res_line_number(), c.line_count);
    EXPECT_EQ(err, c.message);
  }
}

// Empty and blank lines count as comments too, so a caller can skip them with the same test. The
// mark must be the very first character, and one blank before it makes the line ordinary text.
TEST_F(LexTest, CommentsOnlyAtColumnOne) {
  const std::pair<const char16_t*, int> cases[] = {
      {u"! a comment", 1}, {u" ! not one", 0}, {u" \t ", 1}, {u"", 1}, {u"word ! text", 0}};
  for (const auto& [line, comment] : cases) {
    EXPECT_EQ(_uif_res_is_comment(line), comment) << narrow_of(line);
  }
}

// The two columns differ where a backslash escape occurs: _uif_res_token turns \n into a line end,
// while _uif_res_token_copy leaves both characters as written. Quotes are handled alike by both.
struct TokenCase {
  std::string line;
  std::vector<std::string> tokens;       // by _uif_res_token
  std::vector<std::string> copies;       // by _uif_res_token_copy
  const char* message;
};

TEST_F(LexTest, TokensAndCopies) {
  const TokenCase cases[] = {
      {"a  b\tc", {"a", "b", "c"}, {"a", "b", "c"}, ""},
      {"\"two words\" x", {"two words", "x"}, {"two words", "x"}, ""},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}, {"say \"hi\""}, ""},
      {"\"a\\nb\" c\\nd", {"a\nb", "c\nd"}, {"a\\nb", "c\\nd"}, ""},
      {"ok \"open", {"ok"}, {"ok"}, "UIF WARNING: Missing quote on line 0\n"},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::u16string text = wide_of(c.line);
    ZelWchar* cursor = text.data();
    std::vector<std::string> got;
    std::string err = uif_stderr_of([&] {
      for (ZelWchar* t = _uif_res_token(&cursor); t != nullptr; t = _uif_res_token(&cursor)) {
        got.push_back(narrow_of(t));
      }
    });
    EXPECT_EQ(got, c.tokens);
    EXPECT_EQ(err, c.message);
    // The first pass ran on a writable buffer and moved the cursor to its end, so the second
    // starts from a fresh copy of the line.
    text = wide_of(c.line);
    cursor = text.data();
    got.clear();
    uif_stderr_of([&] {
      for (ZelWchar* t = _uif_res_token_copy(&cursor); t != nullptr;
           t = _uif_res_token_copy(&cursor)) {
        got.push_back(narrow_of(t));
        // Unlike the tokens of the first pass, each copy belongs to the caller and must be
        // released.
        rlsmem(t);
      }
    });
    EXPECT_EQ(got, c.copies);
  }
}

// The ) between quotes is passed over, so the part runs up to the second one outside them. The
// cursor ends just behind the delimiter, at " c".
TEST_F(LexTest, ScanToDelimiterOutsideQuotes) {
  std::u16string text = u"a \")\" b) c";
  ZelWchar* cursor = text.data();
  ZelWchar* part = _uif_res_scan_to_strict(&cursor, u')');
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(narrow_of(part), "a \")\" b");
  EXPECT_EQ(narrow_of(cursor), " c");

  std::u16string open = u"no end";
  cursor = open.data();
  std::string err = uif_stderr_of([&] { EXPECT_EQ(_uif_res_scan_to(&cursor, u')', 0), nullptr); });
  EXPECT_EQ(err, "UIF WARNING: Missing ) (or \") on line 0\n");
  // With 1 as the last argument the end of the text is accepted as a delimiter; with 0 the same
  // text gave null and a warning. The failed scan left the text whole, so it can be scanned again.
  cursor = open.data();
  EXPECT_EQ(narrow_of(_uif_res_scan_to(&cursor, u')', 1)), "no end");
}

struct PairCase {
  const char* text;
  int result;
  int32_t first, second;
  const char* rest;
  const char* message;
};

TEST_F(LexTest, NumberPairs) {
  // A number may have at most 12 characters, so 13 digits are refused on either side. Blanks may
  // surround the single comma but not replace it. A sign or a missing number is refused without a
  // message, which means callers cannot count on a warning for every failure.
  const PairCase cases[] = {
      {"12,34", 1, 12, 34, "", ""},
      {"12 , 34 more", 1, 12, 34, " more", ""},
      {"12 34", 0, 0, 0, nullptr,
       "UIF WARNING: UIF: bad separating characters between two values in pair on line 0.\n"
       "(Separating characters must be either space, tab, or comma. There must be one comma)\n"},
      {"12,,34", 0, 0, 0, nullptr,
       "UIF WARNING: UIF: more than one comma in the separating characters between values in "
       "pair on line 0.\n"},
      {"1234567890123,1", 0, 0, 0, nullptr,
       "UIF WARNING: UIF: Integer too big in first number of pair on line 0 ( Max num chars is "
       "12).\n"},
      {"1,1234567890123", 0, 0, 0, nullptr,
       "UIF WARNING: UIF: Integer too big in second number of pair on line 0 ( Max num chars is "
       "12).\n"},
      {"-1,2", 0, 0, 0, nullptr, ""},
      {"5", 0, 0, 0, nullptr, ""},
      {"5,", 0, 0, 0, nullptr, ""},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::u16string text = wide_of(c.text);
    ZelWchar* cursor = text.data();
    // No accepted case contains -7, so a result of 1 with a value left unwritten is noticed.
    int32_t a = -7, b = -7;
    int result = 0;
    std::string err = uif_stderr_of([&] { result = _uif_res_number_pair(&cursor, &a, &b); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(err, c.message);
    if (c.result == 1) {
      EXPECT_EQ(a, c.first);
      EXPECT_EQ(b, c.second);
      // The cursor stops right behind the second number; in "12 , 34 more" the blank before "more"
      // is still unread.
      EXPECT_EQ(narrow_of(cursor), c.rest);
    }
  }
}

// Left, centre and right come back as 101, 102 and 103. Case does not matter and both spellings of
// centre are known. An unknown word and a missing one fail with different messages.
TEST_F(LexTest, NumberAndJustification) {
  const struct {
    const char* text;
    int result;
    int32_t number, justification;
    const char* message;
  } cases[] = {
      {"3,Centre", 1, 3, 102, ""},
      {"3 , center", 1, 3, 102, ""},
      {"1,left", 1, 1, 101, ""},
      {"2,RIGHT", 1, 2, 103, ""},
      {"3,middle", 0, 0, 0,
       "UIF WARNING: UIF: Unknown justification (middle) on line 0.\n"},
      {"3,", 0, 0, 0, "UIF WARNING: UIF: Missing justification on line 0.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::u16string text = wide_of(c.text);
    ZelWchar* cursor = text.data();
    int32_t n = 0, j = 0;
    int result = 0;
    std::string err = uif_stderr_of([&] { result = _uif_res_number_justify(&cursor, &n, &j); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(err, c.message);
    if (result == 1) {
      EXPECT_EQ(n, c.number);
      EXPECT_EQ(j, c.justification);
    }
  }
}

TEST_F(LexTest, WholeTextNumbers) {
  long l = 0;
  double d = 0;
  EXPECT_EQ(_uif_text_to_long(u"12", &l), 1);
  EXPECT_EQ(l, 12);
  EXPECT_EQ(_uif_text_to_long(u"12x", &l), 0);
  EXPECT_EQ(l, 12);
  EXPECT_EQ(_uif_text_to_double(u"1.5", &d), 1);
  EXPECT_DOUBLE_EQ(d, 1.5);
  EXPECT_EQ(_uif_text_to_long(u"", &l), 0);
  // A text longer than the fixed conversion room is converted whole.
  std::u16string longer = u"7" + std::u16string(800, u' ');
  EXPECT_EQ(_uif_text_to_long(longer.c_str(), &l), 0);
  // A result of 0 does not mean that the output was left alone: the trailing blanks make the call
  // fail, yet l is now 7. Callers have to test the result before they use the number.
  EXPECT_EQ(l, 7);
}

// The text before the bar is for English and the one behind it for Japanese. Without a bar
// Japanese falls back to the whole text and reports the gap, except for a text of blanks, which
// has nothing to translate.
TEST_F(LexTest, TranslationByLanguage) {
  const struct {
    int32_t lang;
    const char16_t* text;
    const char* result;
    const char* message;
  } cases[] = {
      {ZEL_LANG_ENGLISH, u"Open", "Open", ""},
      {ZEL_LANG_ENGLISH, u"Open|Hiraku", "Open", ""},
      {ZEL_LANG_JAPANESE, u"Open|Hiraku", "Hiraku", ""},
      {ZEL_LANG_JAPANESE, u"Open", "Open", "UIF *ERROR*: Translation missing for: Open\n"},
      {ZEL_LANG_JAPANESE, u"  ", "  ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow_of(c.text));
    zel_set_lang_code(c.lang);
    ZelWchar* got = nullptr;
    std::string err = uif_stderr_of([&] { got = _uif_res_translate(c.text); });
    EXPECT_EQ(narrow_of(got), c.result);
    EXPECT_EQ(err, c.message);
    // The caller owns the result even when it equals the text passed in.
    rlsmem(got);
  }
}

}  // namespace
