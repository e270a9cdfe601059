// Tests of the print and scan engine: the standard conversions against the C
// library, "ws", "pd" and "pf", the limits, the precision cut, the wide and
// stream forms, and the scans with wide items.
#include "foundation/print.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/memdebug.h"
#include "foundation/tests/death_support.h"
#include "foundation/trap.h"
#include "foundation/wtext.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

class Print : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = zel_set_lang_code(ZEL_LANG_ENGLISH); }
  void TearDown() override {
    zel_set_lang_code(previous_);
    zel_set_error_print(0);
  }

 private:
  int32_t previous_ = 0;
};

std::u16string wide(const ZelWchar* text) { return std::u16string(text); }

// "%", `zeros` zero flags and `tail`.
std::string zero_padded(int zeros, const char* tail) {
  std::string text = "%";
  text.append(static_cast<size_t>(zeros), '0');
  return text + tail;
}

// The engine's text and the C library's for the same format and value.
template <typename T>
void expect_as_c_library(const char* format, T value) {
  char expected[512];
  snprintf(expected, sizeof expected, format, value);
  const char* got = zel_sprintf(nullptr, format, value);
  ASSERT_NE(got, nullptr) << format;
  EXPECT_STREQ(got, expected) << format;
}

TEST_F(Print, StandardConversionsPrintAsTheCLibrary) {
  const char* int_formats[] = {"%d",  "%5d", "%-5d|", "%+d", "% d", "%05d",
                               "%-05d|", "%.3d", "%8.3d", "%i", "%D"};
  for (const char* f : int_formats) {
    for (int v : {INT_MIN, -7, 0, 42, INT_MAX}) {
      // "%D" is the row "d" written in upper case.
      if (strcmp(f, "%D") == 0) {
        char expected[32];
        snprintf(expected, sizeof expected, "%d", v);
        EXPECT_STREQ(zel_sprintf(nullptr, f, v), expected);
      } else {
        expect_as_c_library(f, v);
      }
    }
  }
  for (const char* f : {"%o", "%#o", "%u", "%x", "%#x", "%X", "%08X", "%-6x|"}) {
    for (unsigned v : {0u, 1u, 255u, 4000000000u, UINT_MAX}) expect_as_c_library(f, v);
  }
  for (const char* f : {"%ld", "%li", "%20ld", "%-20li|", "%025ld"}) {
    for (long v : {LONG_MIN, -1L, 0L, 1234567890123L, LONG_MAX}) expect_as_c_library(f, v);
  }
  for (const char* f : {"%lo", "%lu", "%lx", "%lX", "%#lx"}) {
    for (unsigned long v : {0UL, 4294967296UL, ULONG_MAX}) expect_as_c_library(f, v);
  }
  const char* real_formats[] = {"%f",  "%.2f", "%10.3f", "%-10.3f|", "%+f", "%lf", "%e",
                                "%.3e", "%E",  "%14e",  "%-14e|",   "%g", "%G",  "%.10g",
                                "%#g",  "%F",  "%012.4f"};
  for (const char* f : real_formats) {
    for (double v : {0.0, 1.5, -2.25, 12345.678, 1e-5, 1e100, -1e300, 3.14159e-20,
                     static_cast<double>(NAN), static_cast<double>(INFINITY),
                     -static_cast<double>(INFINITY)}) {
      expect_as_c_library(f, v);
    }
  }
  for (const char* f : {"%s", "%10s", "%-10s|", "%.3s", "%10.3s", "%-6.2s|", "<%s>"}) {
    for (const char* v : {"", "abc", "hello world"}) expect_as_c_library(f, v);
  }
  for (const char* f : {"%c", "%3c", "%-3c|"}) expect_as_c_library(f, 'A');
}

TEST_F(Print, MixedFormatPrintsAsTheCLibrary) {
  const char* format = "a=%d b=%s c=%.2f d=%lx e=%c f=%-4u| 100%%";
  char expected[128];
  snprintf(expected, sizeof expected, format, -3, "text", 2.5, 0xBEEFUL, 'z', 17u);
  EXPECT_STREQ(zel_sprintf(nullptr, format, -3, "text", 2.5, 0xBEEFUL, 'z', 17u), expected);
}

TEST_F(Print, CallerBufferReceivesTheText) {
  char buffer[64];
  EXPECT_EQ(zel_sprintf(buffer, "%d-%s", 7, "x"), buffer);
  EXPECT_STREQ(buffer, "7-x");
  EXPECT_EQ(zel_sprintf(buffer, "%hd", 1), nullptr);
}

TEST_F(Print, TinyRealsPrintAsZeroButNanAndInfinityAsTheCLibrary) {
  struct Case {
    const char* format;
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {"%5.1f", 1e-31, "  0.0"},
      {"%f", -1e-31, "0.000000"},  // no "-0"
      {"%e", 1e-40, "0.000000e+00"},
      {"%g", 0.99e-30, "0"},
      {"%g", 1e-30, "1e-30"},  // at least 1e-30 prints as it is
      {"%f", static_cast<double>(NAN), "nan"},
      {"%5.1f", static_cast<double>(INFINITY), "  inf"},
      {"%e", -static_cast<double>(INFINITY), "-inf"},
      {"%E", static_cast<double>(NAN), "NAN"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(zel_sprintf(nullptr, c.format, c.value), c.expected) << c.format;
  }
}

TEST_F(Print, ExponentKeepsTwoDigitsAndTheFieldWidth) {
  EXPECT_STREQ(zel_sprintf(nullptr, "%e", 12345.678), "1.234568e+04");
  EXPECT_STREQ(zel_sprintf(nullptr, "%14e", 12345.678), "  1.234568e+04");
  EXPECT_STREQ(zel_sprintf(nullptr, "%-14e|", 12345.678), "1.234568e+04  |");
  EXPECT_STREQ(zel_sprintf(nullptr, "%E", 1e300), "1.000000E+300");
}

TEST_F(Print, UnsupportedConversionsFailTheWholeCall) {
  // 23 characters are within the limit, 24 are not.
  const std::string directive_ok = zero_padded(20, "1d");
  const std::string directive_long = zero_padded(21, "1d");
  EXPECT_STREQ(zel_sprintf(nullptr, directive_ok.c_str(), 5), "5");
  const char* formats[] = {
      "%p", "%hd", "%lld", "%zu", "%n", "x %a", "%*d", "%.*f", "%1$d",
      "%5", "ends %", "%-", "%'d", "%5%d", directive_long.c_str(),
  };
  for (const char* f : formats) {
    EXPECT_EQ(zel_sprintf(nullptr, f, 5, 6), nullptr) << f;
    CaptureStdout();
    EXPECT_EQ(zel_printf(f, 5, 6), 0) << f;
    EXPECT_EQ(GetCapturedStdout(), "") << f;
  }
}

TEST_F(Print, PercentPairsAndMultibyteCharactersOfTheFormat) {
  EXPECT_STREQ(zel_sprintf(nullptr, "%%"), "%");
  EXPECT_STREQ(zel_sprintf(nullptr, "100%% of %d", 3), "100% of 3");
  // 0xB0 takes the '%' as its second byte; the 'd' is text.
  EXPECT_STREQ(zel_sprintf(nullptr, "\xB0%d", 5), "\xB0%d");
  // 0x8F takes two more bytes; the second "%d" converts.
  EXPECT_STREQ(zel_sprintf(nullptr, "\x8F%d%d", 5), "\x8F%d5");
  // A lead byte at the end takes only what is there.
  EXPECT_STREQ(zel_sprintf(nullptr, "ab\xB0"), "ab\xB0");
  EXPECT_STREQ(zel_sprintf(nullptr, "ab\x8F" "c"), "ab\x8F" "c");
  EXPECT_STREQ(zel_sprintf(nullptr, ""), "");
}

TEST_F(Print, FormatOfAtMostFiveHundredCharacters) {
  const std::string exact(500, 'a');
  EXPECT_STREQ(zel_sprintf(nullptr, exact.c_str()), exact.c_str());
  const std::string over(501, 'a');
  CaptureStdout();
  EXPECT_EQ(zel_sprintf(nullptr, over.c_str()), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "zel_sprintf   format too long \n");
  EXPECT_EQ(zel_sprintf(nullptr, nullptr), nullptr);
}

TEST_F(Print, LongArgumentsGrowTheBuffers) {
  const std::string text(100000, 'q');
  const char* got = zel_sprintf(nullptr, "<%s|%s>", text.c_str(), "end");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got), "<" + text + "|end>");
  EXPECT_EQ(std::string(zel_sprintf(nullptr, "%2994d|", 7)), std::string(2993, ' ') + "7|");
  // A field wider than any text the engine holds fails cleanly.
  EXPECT_EQ(zel_sprintf(nullptr, "%99999999d", 1), nullptr);
  EXPECT_EQ(zel_sprintf(nullptr, "%.99999999f", 1.0), nullptr);
}

TEST_F(Print, WideStrings) {
  const std::u16string long_text(2000, u'w');
  struct Case {
    const char* format;
    const ZelWchar* value;
    std::string expected;
  };
  const Case cases[] = {
      {"%ws", u"hello", "hello"},
      {"[%8ws]", u"abc", "[     abc]"},
      {"[%-8ws]", u"abc", "[abc     ]"},
      {"%WS", u"up", "up"},
      {"%ws", u"caf\u00e9", "caf\xE9"},
      // The precision cut counts 0xE9 as the lead byte of two bytes.
      {"%.2ws", u"a\u00e9b", "a"},
      {"%.3ws", u"abcdef", "abc"},
      {"%ws", nullptr, "(null)"},
      {"%ws", long_text.c_str(), std::string(2000, 'w')},
  };
  for (const Case& c : cases) {
    const char* got = zel_sprintf(nullptr, c.format, c.value);
    ASSERT_NE(got, nullptr) << c.format;
    EXPECT_EQ(std::string(got), c.expected) << c.format;
  }
}

TEST_F(Print, WideStringPrecisionNeverSplitsAJapaneseCharacter) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  // U+3042 is EUC 0xA4 0xA2: with a precision of 2 its first byte would fit.
  EXPECT_STREQ(zel_sprintf(nullptr, "%ws", u"a\u3042"), "a\xA4\xA2");
  EXPECT_STREQ(zel_sprintf(nullptr, "%.2ws", u"a\u3042"), "a");
  EXPECT_STREQ(zel_sprintf(nullptr, "%.3ws", u"a\u3042"), "a\xA4\xA2");
}

TEST_F(Print, PathNamesPrintWithBackslashes) {
  struct Case {
    const char* format;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"%pd", "a/b|c", "a\\b\\c"},
      {"%pf", "a/b|c", "a\\b\\c"},
      {"%PD", "/x/", "\\x\\"},
      {"[%-8pd]", "a/b", "[a\\b     ]"},
      {"[%.3pf]", "a/b/c", "[a\\b]"},
      {"%pd", "C:\\ok", "C:\\ok"},
      {"%pd", nullptr, "(null)"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(zel_sprintf(nullptr, c.format, c.value), c.expected) << c.format;
  }
}

TEST_F(Print, OverlongPathIsReportedAndPrintedCut) {
  zel_set_error_print(1);
  const std::string fits(255, 'p');
  CaptureStderr();
  EXPECT_STREQ(zel_sprintf(nullptr, "%pd", fits.c_str()), fits.c_str());
  EXPECT_EQ(GetCapturedStderr(), "");

  const std::string over = std::string(200, 'p') + "/" + std::string(99, 'q');
  const std::string cut = std::string(200, 'p') + "\\" + std::string(54, 'q');
  CaptureStderr();
  // The report is formatted while this text is assembled: neither spoils the other.
  const char* got = zel_sprintf(nullptr, "before %pd after %d", over.c_str(), 9);
  EXPECT_EQ(GetCapturedStderr(), "\n*** FATAL ERROR in WSTRCOPY_X : ***\n\tOVERFLOW.\n");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got), "before " + cut + " after 9");

  // The cut falls in front of a character that would not fit whole.
  const std::string multibyte = std::string(254, 'm') + "\xA4\xA2" + "tail";
  CaptureStderr();
  EXPECT_EQ(std::string(zel_sprintf(nullptr, "%pf", multibyte.c_str())), std::string(254, 'm'));
  GetCapturedStderr();
}

TEST_F(Print, NullBufferResultSurvivesReportsAndOtherPrints) {
  zel_set_error_print(1);
  set_dbg_err_switch(1);
  const char* held = zel_sprintf(nullptr, "held %d", 1);
  ASSERT_NE(held, nullptr);
  CaptureStderr();
  zel_report_info("fn", "report %s %d", "text", 2);
  GetCapturedStderr();
  CaptureStdout();
  dbg_err_crash("fn", "crash %d", 3);
  zel_printf("printed %d\n", 4);
  GetCapturedStdout();
  set_dbg_err_switch(0);
  char buffer[32];
  zel_sprintf(buffer, "own %d", 5);
  ZelWchar wide_buffer[32];
  zel_wsprintf(wide_buffer, "wide %d", 6);
  EXPECT_STREQ(held, "held 1");
  // The held text may be an argument of the next print.
  EXPECT_STREQ(zel_sprintf(nullptr, "%s!", held), "held 1!");
}

int32_t bounded(char* out, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int32_t n = zel_vsnprintf(out, size, format, arguments);
  va_end(arguments);
  return n;
}

TEST_F(Print, DiagnosticsAndTrapPrintsFormatThroughTheEngine) {
  CaptureStderr();
  EXPECT_EQ(zel_err_fprintf(nullptr, "%pd %ws", "a/b", u"w"), 5);
  EXPECT_EQ(GetCapturedStderr(), "a\\b w");
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(trap_printf(out, "%pf=%ws", "c|d", u"x"), 5);
  EXPECT_EQ(stream_contents(out), "c\\d=x");
  fclose(out);
}

TEST_F(Print, BoundedFormCutsAndTellsTheWholeLength) {
  char buffer[8];
  EXPECT_EQ(bounded(buffer, sizeof buffer, "%s-%d", "abcdef", 12), 9);
  EXPECT_STREQ(buffer, "abcdef-");
  EXPECT_EQ(bounded(nullptr, 0, "%d", 12345), 5);
  EXPECT_EQ(bounded(buffer, sizeof buffer, "%p", nullptr), -1);
  EXPECT_STREQ(buffer, "");
}

TEST_F(Print, CutToPrecision) {
  struct Case {
    const char* directive;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"%.2s", "a\xA4\xA2", "a"},
      {"%.3s", "a\xA4\xA2", "a\xA4\xA2"},
      {"%.1s", "\xA4\xA2x", "\xA4\xA2"},  // the first character stays whole
      {"%.2s", "\x8F\xA1\xA1z", "\x8F\xA1\xA1"},
      {"%.0s", "abc", "a"},
      {"%s", "abc", "abc"},  // no precision
      {"%5s", "abc", "abc"},
      {"%-10.4ws", "abcdef", "abcd"},
      {"%%%.1s", "abc", "a"},  // "%%" opens nothing
      {"%%d %.2s", "abc", "ab"},
      {"%.9s", "abc", "abc"},
      {"%.2s", "ab\xA4", "ab"},  // a lead byte cut short at the end
  };
  for (const Case& c : cases) {
    char text[32];
    snprintf(text, sizeof text, "%s", c.text);
    zel_cut_to_precision(c.directive, text);
    EXPECT_STREQ(text, c.expected) << c.directive << " " << c.text;
  }
}

TEST_F(Print, WideFormFillsAWideBuffer) {
  ZelWchar buffer[64];
  EXPECT_EQ(zel_wsprintf(buffer, "n=%d %s %ws", 5, "x", u"\u00e9t\u00e9"), 9);
  EXPECT_EQ(wide(buffer), u"n=5 x \u00e9t\u00e9");
  EXPECT_EQ(zel_wsprintf(buffer, "%p", nullptr), 0);
  EXPECT_EQ(zel_wsprintf(buffer, ""), 0);
  EXPECT_EQ(wide(buffer), u"");
}

TEST_F(Print, StreamForms) {
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(zel_fprintf(out, "%s=%d|%pd\n", "key", 12, "a/b"), 11);
  EXPECT_EQ(zel_fprintf(out, "%hd", 1), 0);  // nothing written
  EXPECT_EQ(zel_fputs("tail", out), 4);
  EXPECT_EQ(stream_contents(out), "key=12|a\\b\ntail");
  fclose(out);

  FILE* read_only = fopen("/dev/null", "r");
  ASSERT_NE(read_only, nullptr);
  EXPECT_EQ(zel_fprintf(read_only, "value %d", 5), 0);
  EXPECT_EQ(zel_fputs("x", read_only), -1);
  fclose(read_only);
  EXPECT_EQ(zel_fprintf(nullptr, "x"), 0);

  CaptureStdout();
  EXPECT_EQ(zel_printf("out %ws\n", u"w"), 6);
  EXPECT_EQ(GetCapturedStdout(), "out w\n");
  zel_sprintf_set_xar_funcs(nullptr, nullptr, nullptr);
}

TEST_F(Print, SteadyStateAllocatesNothing) {
  const std::u16string wide_text(1000, u'v');
  const std::string path(200, '/');
  auto print_all = [&] {
    zel_sprintf(nullptr, "%s %d %f %ws %pd", std::string(3000, 's').c_str(), 1, 2.0,
                wide_text.c_str(), path.c_str());
  };
  // The buffers grow once: the result and the output it alternates with.
  print_all();
  print_all();
  int32_t before = 0, after = 0;
  getmem_counters(&before, nullptr, nullptr, nullptr);
  for (int i = 0; i < 100; i++) print_all();
  getmem_counters(&after, nullptr, nullptr, nullptr);
  EXPECT_EQ(after, before);
}

// ---- Scanning ----

TEST_F(Print, ScanWideItems) {
  int number = 0;
  ZelWchar text[32] = {};
  EXPECT_EQ(zel_sscanf("12 abc", "%d %ws", &number, text), 2);
  EXPECT_EQ(number, 12);
  EXPECT_EQ(wide(text), u"abc");

  ZelWchar first[8] = {}, second[8] = {};
  EXPECT_EQ(zel_sscanf("caf\xE9 abcdefgh", "%ws %5ws", first, second), 2);
  EXPECT_EQ(wide(first), u"caf\u00e9");
  EXPECT_EQ(wide(second), u"abcde");

  // An item the scan did not reach keeps its buffer.
  ZelWchar untouched[8] = {u'k', 0};
  EXPECT_EQ(zel_sscanf("12", "%d %ws", &number, untouched), 1);
  EXPECT_EQ(wide(untouched), u"k");
}

TEST_F(Print, ScanLiteralLeadByteTakesThePercentAsText) {
  // As in printing, the lead byte takes the '%' into its character: the
  // text "%d" must be matched, and only the second conversion is an item.
  struct Case {
    const char* input;
    const char* format;
    int expected;
  };
  const Case cases[] = {
      {"\xB0%d 5", "\xB0%d %d", 1},
      {"\x8F%d7", "\x8F%d%d", 1},
      {"\xB0%%5", "\xB0%%%%d", 1},  // the lead byte's '%', then "%%", then "%d"
  };
  for (const Case& c : cases) {
    int number = 0;
    EXPECT_EQ(zel_sscanf(c.input, c.format, &number), c.expected) << c.format;
    EXPECT_EQ(number, c.input[strlen(c.input) - 1] - '0') << c.format;
  }
}

TEST_F(Print, LongWideItemIsBoundedToItsLimit) {
  const std::string input(600, 'x');
  ZelWchar text[ZEL_SCAN_WIDE_MAX + 1];
  EXPECT_EQ(zel_sscanf(input.c_str(), "%ws", text), 1);
  EXPECT_EQ(wide(text), std::u16string(ZEL_SCAN_WIDE_MAX, u'x'));
  EXPECT_EQ(zel_sscanf(input.c_str(), "%9999ws", text), 1);
  EXPECT_EQ(wide(text).size(), static_cast<size_t>(ZEL_SCAN_WIDE_MAX));
}

TEST_F(Print, ScanCountsReadCharactersAndSkipsThemInTheResult) {
  int number = 0, at_first = -1, at_second = -1;
  ZelWchar text[16] = {};
  char word[16] = "";
  EXPECT_EQ(zel_sscanf("12 abc xyz", "%d%n %ws%n %s", &number, &at_first, text, &at_second, word),
            3);
  EXPECT_EQ(at_first, 2);
  EXPECT_EQ(at_second, 6);
  EXPECT_EQ(wide(text), u"abc");
  EXPECT_STREQ(word, "xyz");
}

TEST_F(Print, ScanConversionsOfEveryKind) {
  int i = 0, c_int = 0;
  unsigned u = 0, x = 0;
  long ld = 0;
  unsigned long lx = 0;
  float f = 0, e = 0;
  double lf = 0, lg = 0;
  char c = 0, set[8] = "", s[8] = "";
  EXPECT_EQ(zel_sscanf("-5 7 ff 1234567890123 abcdef 1.5 2.5e3 3.25 4e-2 Q xyz12 w 010",
                       "%d %u %x %ld %lx %f %e %lf %lg %c %[a-z]%i %s %I", &i, &u, &x, &ld, &lx,
                       &f, &e, &lf, &lg, &c, set, &c_int, s, &c_int),
            14);
  EXPECT_EQ(i, -5);
  EXPECT_EQ(u, 7u);
  EXPECT_EQ(x, 0xFFu);
  EXPECT_EQ(ld, 1234567890123L);
  EXPECT_EQ(lx, 0xABCDEFUL);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(e, 2500.0f);
  EXPECT_EQ(lf, 3.25);
  EXPECT_EQ(lg, 4e-2);
  EXPECT_EQ(c, 'Q');
  EXPECT_STREQ(set, "xyz");
  EXPECT_STREQ(s, "w");
  EXPECT_EQ(c_int, 8);  // "%I" is "i": 010 is octal
  // Upper case never reaches the wide or long-double conversions.
  double upper = 0;
  char narrow[8] = "";
  EXPECT_EQ(zel_sscanf("2.5 ok", "%LF %S", &upper, narrow), 2);
  EXPECT_EQ(upper, 2.5);
  EXPECT_STREQ(narrow, "ok");
  EXPECT_EQ(zel_sscanf("", "%d", &i), -1);
}

TEST_F(Print, ScanRefusesWhatItCannotHandOn) {
  int a = 0, b = 0;
  short h = 0;
  void* p = nullptr;
  const std::string directive_ok = zero_padded(16, "5d");    // 19 characters
  const std::string directive_long = zero_padded(17, "5d");  // 20 characters
  struct Case {
    const char* format;
    int expected;
  };
  const Case cases[] = {
      {"%*d %d", 0}, {"%hd", 0}, {"%p", 0}, {"%d %", 0}, {"%[abc", 0},
      {directive_long.c_str(), 0}, {directive_ok.c_str(), 1},
  };
  for (const Case& c : cases) {
    a = 0;
    EXPECT_EQ(zel_sscanf("12 34", c.format, &a, &b, &h, &p), c.expected) << c.format;
    EXPECT_EQ(a, c.expected == 0 ? 0 : 12) << c.format;
  }
}

TEST_F(Print, ScanOfAtMostTwentyConversions) {
  int v[21] = {};
  const char* input = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21";
  std::string twenty;
  for (int i = 0; i < 20; i++) twenty += "%d ";
  EXPECT_EQ(zel_sscanf(input, twenty.c_str(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                       &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15],
                       &v[16], &v[17], &v[18], &v[19]),
            20);
  EXPECT_EQ(v[19], 20);
  const std::string twenty_one = twenty + "%d";
  int w[21] = {};
  CaptureStdout();
  EXPECT_EQ(zel_sscanf(input, twenty_one.c_str(), &w[0], &w[1], &w[2], &w[3], &w[4], &w[5],
                       &w[6], &w[7], &w[8], &w[9], &w[10], &w[11], &w[12], &w[13], &w[14],
                       &w[15], &w[16], &w[17], &w[18], &w[19], &w[20]),
            0);
  EXPECT_EQ(GetCapturedStdout(), "Too many arguments to be processed by zel_scanf\n");
  EXPECT_EQ(w[0], 0);  // nothing assigned
}

TEST_F(Print, ScanFormatOfAtMost512Characters) {
  int n = 0;
  const std::string exact = "%d" + std::string(510, ' ');
  EXPECT_EQ(zel_sscanf("5", exact.c_str(), &n), 1);
  EXPECT_EQ(n, 5);
  const std::string over = exact + " ";
  CaptureStdout();
  EXPECT_EQ(zel_sscanf("6", over.c_str(), &n), 0);
  EXPECT_EQ(GetCapturedStdout(), "zel_scanf   format too long \n");
  EXPECT_EQ(n, 5);
}

TEST_F(Print, WideInputAndLineScans) {
  int n = 0;
  ZelWchar text[16] = {};
  EXPECT_EQ(zel_wsscanf(u"7 x\u00e9z", "%d %ws", &n, text), 2);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(wide(text), u"x\u00e9z");

  FILE* in = tmpfile();
  ASSERT_NE(in, nullptr);
  fputs("1 one\n2 two\n", in);
  rewind(in);
  char word[8] = "";
  EXPECT_EQ(zel_fscanf(in, "%d %s", &n, word), 2);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(zel_fscanf(in, "%d %ws", &n, text), 2);
  EXPECT_EQ(wide(text), u"two");
  EXPECT_EQ(zel_fscanf(in, "%d", &n), -1);
  fclose(in);
}

}  // namespace
