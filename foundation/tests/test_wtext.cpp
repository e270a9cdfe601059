// Tests of wide and multibyte text: the language table and LANG, the packed
// EUC codes, JIS and Shift_JIS arithmetic, string and character conversions
// checked against iconv, text-file characters over temporary streams, and
// lines of standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdio_ext.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/diag.h"
#include "foundation/wtext.h"
#include "platform/base.h"
#include "platform/codepage.h"

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

const char* utf16() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

// iconv as the reference; std::nullopt when it fails. Descriptors stay open.
std::optional<std::string> iconv_bytes(const char* to, const char* from, const void* in,
                                       size_t length) {
  static std::map<std::pair<std::string, std::string>, iconv_t> open;
  iconv_t& cd = open[{to, from}];
  if (cd == nullptr) cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out(4 * length + 8, '\0');
  char* in_pointer = static_cast<char*>(const_cast<void*>(in));
  char* out_pointer = out.data();
  size_t out_left = out.size();
  if (iconv(cd, &in_pointer, &length, &out_pointer, &out_left) == static_cast<size_t>(-1)) {
    return std::nullopt;
  }
  out.resize(out.size() - out_left);
  return out;
}

// Bytes of an encoding into UTF-16 by iconv.
std::optional<std::u16string> iconv_to_wide(const char* from, const std::string& bytes) {
  auto out = iconv_bytes(utf16(), from, bytes.data(), bytes.size());
  if (!out) return std::nullopt;
  std::u16string wide(out->size() / 2, u'\0');
  memcpy(wide.data(), out->data(), out->size());
  return wide;
}

std::optional<std::string> iconv_from_wide(const char* to, const std::u16string& wide) {
  return iconv_bytes(to, utf16(), wide.data(), 2 * wide.size());
}

// strtows and wstostr with buffers of exactly the documented room, on the
// heap so that the sanitizer sees a write past them.
std::u16string to_wide(const std::string& text) {
  std::vector<ZelWchar> out(text.size() + 1, 0x7777);
  EXPECT_EQ(strtows(out.data(), text.c_str()), out.data());
  return std::u16string(out.data());
}

std::string to_narrow(const std::u16string& text) {
  std::vector<char> out(4 * text.size() + 1, 'X');
  EXPECT_EQ(wstostr(out.data(), text.c_str()), out.data());
  return std::string(out.data());
}

std::string bytes_of(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

std::string contents(FILE* stream) {
  fflush(stream);
  rewind(stream);
  std::string text;
  int c;
  while ((c = getc(stream)) != EOF) text += static_cast<char>(c);
  return text;
}

FILE* stream_of(const std::string& bytes) {
  FILE* stream = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), stream);
  rewind(stream);
  return stream;
}

// Saves and restores LANG, the language, the debug level and the locale.
class Wtext : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* lang = win_getenv("LANG");
    if (lang != nullptr) saved_lang_ = lang;
    saved_debug_ = zel_get_debug_level();
    win_codepage_inject_failure(-1, 0);
    zel_set_lang_code(ZEL_LANG_ENGLISH);
  }
  void TearDown() override {
    SetEnvironmentVariableA("LANG", saved_lang_ ? saved_lang_->c_str() : nullptr);
    zel_set_debug_level(saved_debug_);
    win_codepage_inject_failure(-1, 0);
    zel_set_lang_code(ZEL_LANG_ENGLISH);
    setlocale(LC_ALL, "C");
  }
  std::optional<std::string> saved_lang_;
  int32_t saved_debug_ = 0;
};

using Language = Wtext;
using Euc = Wtext;
using Conversion = Wtext;
using TextFile = Wtext;
using Console = Wtext;

}  // namespace

// Language.

TEST_F(Language, CodeFromName) {
  struct Case {
    const char* name;
    int32_t code;
  } cases[] = {
      {"usascii", 0},  {"USASCII", 0}, {"C", 0},        {"c", 0},        {"Japanese", 1},
      {"JAPANESE", 1}, {"french", 2},  {"German", 3},   {"russian", 4},  {"ru", 4},
      {"RU", 4},       {"italian", 5}, {" french", -1}, {"french ", -1}, {"en_US", -1},
      {"", -2},        {"   ", -2},    {"\t\n ", -2},   {nullptr, -1},
      {"\xE9", -2},  // a byte above 127 reads as a negative value: a blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "NULL");
    EXPECT_EQ(zel_lang_code_from_name(c.name), c.code);
  }
}

TEST_F(Language, NamesOfCodes) {
  struct Case {
    int32_t code;
    const char* name;
    int known;
  } cases[] = {{0, "usascii", 1}, {1, "japanese", 1}, {2, "french", 1},  {3, "german", 1},
               {4, "russian", 1}, {5, "italian", 1},  {6, "usascii", 1}, {7, "", 0},
               {9, "", 0},        {-1, "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(zel_lang_name(c.code), c.name);
    EXPECT_STREQ(zel_lang_name_from_code(c.code), c.name);
    EXPECT_EQ(zel_lang_code_is_known(c.code), c.known);
  }
}

TEST_F(Language, ReadFromLang) {
  struct Case {
    const char* lang;  // NULL: unset
    int32_t code;
    UINT code_page;
    const char* locale;  // the locale of every category afterwards, or NULL: unchanged
  } cases[] = {
      {nullptr, 0, 1252, nullptr},   {"Japanese", 1, 932, nullptr},   {"ru", 4, 1252, nullptr},
      {"usascii", 0, 1252, nullptr}, {"FRENCH", 2, 1252, nullptr},    {" french", 6, 1252, nullptr},
      {"   ", 0, 1252, "C"},         {"C.UTF-8", 6, 1252, "C.UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang ? c.lang : "unset");
    setlocale(LC_ALL, "C");
    zel_set_lang_code(ZEL_LANG_JAPANESE);
    ASSERT_EQ(SetEnvironmentVariableA("LANG", c.lang), 1);
    zel_read_lang();
    EXPECT_EQ(zel_get_lang_code(), c.code);
    EXPECT_EQ(GetACP(), c.code_page);
    if (c.locale != nullptr) {
      EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), c.locale);
      EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");  // numbers keep the C form
    }
  }
}

TEST_F(Language, WarningForUnsetLangOnlyWhenDebugging) {
  SetEnvironmentVariableA("LANG", nullptr);
  for (int32_t level : {0, 1}) {
    zel_set_debug_level(level);
    CaptureStdout();
    zel_read_lang();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out, level == 0
                       ? ""
                       : "\nWARNING:  LANG environment is not set.  Using default (USASCII).\n\n");
    EXPECT_EQ(zel_get_lang_code(), 0);
  }
}

// Without the fixture: nothing may set the language before the first call.
TEST(LanguageFirstUse, ReadsLang) {
  // A fresh process: the language is read on the first call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetEnvironmentVariableA("LANG", "german");
        _exit(zel_get_lang_code() == ZEL_LANG_GERMAN ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(Language, SetReturnsThePreviousCode) {
  EXPECT_EQ(zel_set_lang_code(ZEL_LANG_JAPANESE), ZEL_LANG_ENGLISH);
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(zel_set_lang_code(ZEL_LANG_RUSSIAN), ZEL_LANG_JAPANESE);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(zel_get_lang_code(), ZEL_LANG_RUSSIAN);
}

TEST_F(Language, ResetToDefault) {
  SetEnvironmentVariableA("LANG", "japanese");
  zel_read_lang();
  ASSERT_EQ(zel_get_lang_code(), ZEL_LANG_JAPANESE);
  zel_reset_lang_to_default();
  EXPECT_STREQ(win_getenv("LANG"), "usascii");
  EXPECT_EQ(zel_get_lang_code(), ZEL_LANG_ENGLISH);
  EXPECT_EQ(GetACP(), 1252u);
}

// Packed EUC codes, JIS and Shift_JIS.

TEST_F(Euc, MbtowcPacksEachCodeSet) {
  struct Case {
    std::string bytes;
    int available;
    int used;
    ZelWchar packed;
  } cases[] = {
      {"A", 1, 1, 0x41},
      {bytes_of({0xA4, 0xA2}), 2, 2, 0xA4A2},        // code set 1
      {bytes_of({0x8E, 0xB1}), 2, 2, 0xB1},          // code set 2
      {bytes_of({0x8E}), 2, 1, 0x8E},                // 0x8E before the terminator
      {bytes_of({0x8F, 0xB0, 0xA1}), 3, 3, 0xB021},  // code set 3
      {bytes_of({0x8F, 0xB0}), 3, 2, 0xB0},          // code set 3 cut short
      {bytes_of({0x8F}), 3, 1, 0x8F},                // 0x8F before the terminator
      {bytes_of({0xA4}), 2, 1, 0xA4},                // a first byte before the terminator
      {bytes_of({0xA4, 0xA2}), 1, 0, 0},             // fewer bytes than announced
      {bytes_of({0x8F, 0xB0, 0xA1}), 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    ZelWchar packed = 0;
    EXPECT_EQ(euc_mbtowc(&packed, c.bytes.c_str(), c.available), c.used);
    if (c.used > 0) {
      EXPECT_EQ(packed, c.packed);
    }
  }
}

TEST_F(Euc, WctombUnpacksByBits15And7) {
  struct Case {
    ZelWchar packed;
    std::string bytes;
  } cases[] = {
      {0xA4A2, bytes_of({0xA4, 0xA2})},        // both bits: code set 1
      {0x00B1, bytes_of({0x8E, 0xB1})},        // bit 7: code set 2
      {0xB021, bytes_of({0x8F, 0xB0, 0xA1})},  // bit 15: code set 3
      {0x0041, "A"},
      {0x0141, "A"},  // neither: one byte, the value & 0x7F
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.packed));
    char out[4] = {};
    ASSERT_EQ(euc_wctomb(out, c.packed), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes);
    // What euc_wctomb writes, euc_mbtowc reads back.
    if (c.packed != 0x0141) {
      ZelWchar back = 0;
      EXPECT_EQ(euc_mbtowc(&back, out, 3), static_cast<int>(c.bytes.size()));
      EXPECT_EQ(back, c.packed);
    }
  }
}

TEST_F(Euc, JisAndEucCodes) {
  struct Case {
    uint16_t jis, euc;
  } cases[] = {
      {0x0041, 0x0041}, {0x00FF, 0x00FF}, {0x3021, 0xB0A1}, {0x2422, 0xA4A2}, {0x7E7E, 0xFEFE}};
  for (const Case& c : cases) {
    EXPECT_EQ(jis_to_euc_code(c.jis), c.euc);
    EXPECT_EQ(euc_to_jis_code(c.euc), c.jis);
  }
}

TEST_F(Euc, JisShiftJisArithmeticMatchesIconv) {
  int compared = 0;
  for (unsigned row = 0x21; row <= 0x7E; row++) {
    for (unsigned cell = 0x21; cell <= 0x7E; cell++) {
      unsigned char a = static_cast<unsigned char>(row), b = static_cast<unsigned char>(cell);
      jis_to_sjis(&a, &b);
      // The reference: the same JIS character as EUC-JP, into Shift_JIS.
      const std::string euc =
          bytes_of({static_cast<int>(row | 0x80), static_cast<int>(cell | 0x80)});
      const auto sjis = iconv_bytes("SHIFT_JIS", "EUC-JP", euc.data(), euc.size());
      if (sjis && sjis->size() == 2) {
        compared++;
        ASSERT_EQ(std::string({static_cast<char>(a), static_cast<char>(b)}), *sjis)
            << std::hex << row << " " << cell;
      }
      sjis_to_jis(&a, &b);
      ASSERT_EQ(a, row);
      ASSERT_EQ(b, cell);
    }
  }
  EXPECT_GT(compared, 6800);
  // A pair whose first byte is 0 is left alone.
  unsigned char zero = 0, second = 0x41;
  jis_to_sjis(&zero, &second);
  EXPECT_EQ(second, 0x41);
  sjis_to_jis(&zero, &second);
  EXPECT_EQ(second, 0x41);
}

// Japanese mode against iconv.

TEST_F(Euc, JapaneseStrtowsMatchesIconvForEveryJisCharacter) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  int compared = 0;
  // Rows 1 to 84 (eucJP-ms gives the rows above to user-defined characters,
  // which the JIS arithmetic does not reach).
  for (unsigned row = 0xA1; row <= 0xF4; row++) {
    for (unsigned cell = 0xA1; cell <= 0xFE; cell++) {
      const std::string euc = bytes_of({static_cast<int>(row), static_cast<int>(cell)});
      // eucJP-ms: EUC-JP with the mappings of code page 932.
      const auto expected = iconv_to_wide("EUC-JP-MS", euc);
      if (!expected || expected->size() != 1) continue;
      compared++;
      ASSERT_EQ(to_wide(euc), *expected) << std::hex << row << " " << cell;
    }
  }
  EXPECT_GT(compared, 6900);  // JIS X 0208 and the NEC row 13
  // Half-width katakana (code set 2).
  for (unsigned kana = 0xA1; kana <= 0xDF; kana++) {
    const std::string euc = bytes_of({0x8E, static_cast<int>(kana)});
    ASSERT_EQ(to_wide(euc), *iconv_to_wide("EUC-JP", euc)) << std::hex << kana;
  }
}

TEST_F(Euc, JapaneseTextRoundTripsAgainstIconv) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  // Plain EUC-JP: kanji, kana, full-width and half-width forms, ASCII.
  const std::u16string text = u"日本語のテキスト、カタカナ ｶﾀｶﾅ ＡＢＣ abc 123！";
  const auto euc = iconv_from_wide("EUC-JP", text);
  ASSERT_TRUE(euc.has_value());
  EXPECT_EQ(to_narrow(text), *euc);
  EXPECT_EQ(to_wide(*euc), text);
  // Through Shift_JIS the same text is the system code page's.
  std::vector<char> sjis(4 * text.size() + 1);
  unicode_str_to_multibyte_str(sjis.data(), text.c_str());
  EXPECT_EQ(std::string(sjis.data()), *iconv_from_wide("CP932", text));
}

TEST_F(Euc, JapaneseWstostrRoundTripsEveryUnitOfCodePage932) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  int compared = 0;
  for (unsigned u = 1; u < 0x10000; u++) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const std::u16string unit(1, static_cast<char16_t>(u));
    const auto sjis = iconv_from_wide("CP932", unit);
    // Units of code page 932 that map back to themselves, outside the
    // user-defined and IBM rows (0xF0-0xFC) that the JIS arithmetic cannot
    // reach.
    if (!sjis || iconv_to_wide("CP932", *sjis) != unit) continue;
    if (sjis->size() == 2 && static_cast<unsigned char>((*sjis)[0]) >= 0xF0) continue;
    compared++;
    const std::string euc = to_narrow(unit);
    ASSERT_EQ(to_wide(euc), unit) << std::hex << u;
    // Inside JIS X 0208 the EUC bytes are iconv's too.
    const unsigned lead = static_cast<unsigned char>((*sjis)[0]);
    if (sjis->size() == 2 && lead != 0x87 && lead <= 0xEA) {
      const auto reference = iconv_from_wide("EUC-JP-MS", unit);
      ASSERT_TRUE(reference.has_value()) << std::hex << u;
      ASSERT_EQ(euc, *reference) << std::hex << u;
    }
  }
  EXPECT_GT(compared, 7000);
}

// Without the fixture: the first call of the process reads LANG, which
// chooses the system code page (932 for Japanese).
TEST(EucFirstUse, MultibyteTextIsShiftJisFromTheFirstCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetEnvironmentVariableA("LANG", "japanese");
        char out[8];
        unicode_str_to_multibyte_str(out, u"\u3042");
        _exit(std::string(out) == bytes_of({0x82, 0xA0}) ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(Euc, HalfWidthKatakanaEdge) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  EXPECT_EQ(to_narrow(u"\uFF71"), bytes_of({0x8E, 0xB1}));
  EXPECT_EQ(to_wide(bytes_of({0x8E, 0xB1})), u"\uFF71");
}

TEST_F(Euc, MalformedEucText) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  struct Case {
    std::string euc;
    std::u16string wide;  // up to the first 0 unit
  } cases[] = {
      {bytes_of({0xA4}), u""},  // cut short: not one character
      {"a" + bytes_of({0xA4}), u"a"},
      {bytes_of({0xA4, 0xA2, 0xFF, 0xA4, 0xA2}), u"\u3042"},  // 0xFF ends the text
      {bytes_of({0x8E, 0x20}), u""},                          // 0x8E and a byte that is no katakana
      // code set 3 is not read: 0x8F alone, then a code set 1 pair
      {bytes_of({0x8F, 0xB0, 0xA1}) + "x", u"\u30FB\u4E9Cx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.euc));
    EXPECT_EQ(to_wide(c.euc), c.wide);
  }
}

// Conversions by language.

TEST_F(Conversion, StringsByLanguage) {
  struct Case {
    int32_t code;
    std::string bytes;
    std::u16string wide;
  } cases[] = {
      {ZEL_LANG_ENGLISH, "caf\xE9 \x80 ok", u"café € ok"},
      {ZEL_LANG_FRENCH, "\xE0 la \xFF", u"à la ÿ"},
      {ZEL_LANG_OTHER, "caf\xE9 \x80 ok", u"café € ok"},
      {ZEL_LANG_JAPANESE, bytes_of({0xA4, 0xA2}) + "a", u"\u3042a"},
      {ZEL_LANG_ENGLISH, "", u""},
      {ZEL_LANG_OTHER, "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << testing::PrintToString(c.bytes));
    zel_set_lang_code(c.code);
    EXPECT_EQ(to_wide(c.bytes), c.wide);
    EXPECT_EQ(to_narrow(c.wide), c.bytes);
  }
}

TEST_F(Conversion, CharactersMissingFromThePageBecomeQuestionMarks) {
  for (int32_t code : {ZEL_LANG_ENGLISH, ZEL_LANG_OTHER}) {
    zel_set_lang_code(code);
    EXPECT_EQ(to_narrow(u"a\u3042b"), "a?b");
  }
}

TEST_F(Conversion, NullPointers) {
  ZelWchar wide[2] = {0x41, 0x41};
  char narrow[2] = {'A', 'A'};
  CaptureStdout();
  EXPECT_EQ(strtows(wide, nullptr), wide);
  EXPECT_EQ(strtows(nullptr, "a"), nullptr);
  EXPECT_EQ(wstostr(narrow, nullptr), narrow);
  EXPECT_EQ(wstostr(nullptr, u"a"), nullptr);
  EXPECT_EQ(GetCapturedStdout(),
            "STRTOWS :  Illegal NULL pointer !!!STRTOWS :  Illegal NULL pointer !!!"
            "WSTOSTR :  Illegal NULL pointer !!!WSTOSTR :  Illegal NULL pointer !!!");
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(narrow[0], '\0');
}

TEST_F(Conversion, OneCallFailureLines) {
  zel_set_lang_code(ZEL_LANG_OTHER);
  struct Case {
    DWORD error;
    const char* name;
  } cases[] = {{ERROR_INSUFFICIENT_BUFFER, "ERROR_INSUFFICIENT_BUFFER"},
               {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER"},
               {ERROR_INVALID_FLAGS, "ERROR_INVALID_FLAGS"},
               {ERROR_NO_UNICODE_TRANSLATION, "ERROR_NO_UNICODE_TRANSLATION"},
               {5, "Error - 5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureStdout();
    win_codepage_inject_failure(0, c.error);
    EXPECT_EQ(to_wide("abc"), u"");
    win_codepage_inject_failure(0, c.error);
    EXPECT_EQ(to_narrow(u"abc"), "");
    EXPECT_EQ(GetCapturedStdout(),
              std::string("strtows:") + c.name + "\n" + "wstostr:" + c.name + "\n");
  }
}

TEST_F(Conversion, CharacterFailureEndsTheString) {
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  CaptureStdout();
  // ASCII needs no system call; the failures fall on accented letters.
  win_codepage_inject_failure(2, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(to_wide("a\xE0\xE1\xE2" "b"), u"a\u00E0\u00E1");
  win_codepage_inject_failure(1, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(to_narrow(u"\u00E0x\u00E1\u00E2"), "\xE0x");
  EXPECT_EQ(GetCapturedStdout(), "zel_mbtowc:Error - 87\nzel_wctomb:Error - 87\n");
}

TEST_F(Conversion, EucWritersPutABlankForAFailedCharacter) {
  for (int32_t code : {ZEL_LANG_JAPANESE, ZEL_LANG_ENGLISH}) {
    zel_set_lang_code(code);
    char out[16];
    CaptureStdout();
    win_codepage_inject_failure(1, 1113);
    EXPECT_STREQ(unicode_str_to_euc_str(out, u"abc"), "a c");
    win_codepage_inject_failure(0, 1113);
    EXPECT_STREQ(unicode_str_to_multibyte_str(out, u"xy"), " y");
    EXPECT_EQ(GetCapturedStdout(),
              "unicode_str_to_euc_str:Error - 1113\nunicode_str_to_multibyte_str:Error - 1113\n");
  }
}

TEST_F(Conversion, EucReaderOutsideJapaneseMode) {
  zel_set_lang_code(ZEL_LANG_GERMAN);
  ZelWchar out[8];
  EXPECT_EQ(std::u16string(euc_str_to_unicode_str(out, "gr\xFC\xDF")), u"grüß");
  CaptureStdout();
  win_codepage_inject_failure(1, 87);
  EXPECT_EQ(std::u16string(euc_str_to_unicode_str(out, "abc")), u"a");
  EXPECT_EQ(GetCapturedStdout(), "euc_str_to_unicode_str:Error - 87\n");
}

TEST_F(Conversion, SingleCharacters) {
  struct Case {
    int32_t code;
    std::string bytes;
    int used;
    ZelWchar wide;
  } cases[] = {
      {ZEL_LANG_ENGLISH, "\xE9", 1, 0xE9},
      {ZEL_LANG_ENGLISH, "\x80", 1, 0x20AC},
      {ZEL_LANG_OTHER, "a", 1, 'a'},
      {ZEL_LANG_ITALIAN, "\x9D", 1, 0x9D},
      {ZEL_LANG_JAPANESE, bytes_of({0xA4, 0xA2}), 2, 0xA4A2},  // the packed code
      {ZEL_LANG_JAPANESE, bytes_of({0x8E, 0xB1}), 2, 0xB1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << testing::PrintToString(c.bytes));
    zel_set_lang_code(c.code);
    ZelWchar w = 0;
    EXPECT_EQ(zel_mbtowc(&w, c.bytes.c_str(), 3), c.used);
    EXPECT_EQ(w, c.wide);
    char out[4] = {};
    EXPECT_EQ(zel_wctomb(out, c.wide), c.used);
    EXPECT_EQ(std::string(out, static_cast<size_t>(c.used)), c.bytes);
  }
}

TEST_F(Conversion, MbtowcLengthQueriesAndFailures) {
  for (int32_t code : {0, 1, 2, 6}) {
    SCOPED_TRACE(code);
    zel_set_lang_code(code);
    EXPECT_EQ(zel_mbtowc(nullptr, "\x8F\xB0\xA1", 3), 3);
    EXPECT_EQ(zel_mbtowc(nullptr, "\xA4\xA2", 2), 2);
    EXPECT_EQ(zel_mbtowc(nullptr, "a", 1), 1);
    ZelWchar w;
    EXPECT_EQ(zel_mbtowc(&w, nullptr, 3), -1);
  }
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  ZelWchar w;
  EXPECT_EQ(zel_mbtowc(&w, "\xA4\xA2", 1), -1);  // fewer bytes than announced
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  CaptureStdout();
  win_codepage_inject_failure(0, 1113);
  EXPECT_EQ(zel_mbtowc(&w, "a", 1), -1);
  char out[4];
  win_codepage_inject_failure(0, 1113);
  EXPECT_EQ(zel_wctomb(out, u'a'), -1);
  EXPECT_EQ(GetCapturedStdout(), "zel_mbtowc:Error - 1113\nzel_wctomb:Error - 1113\n");
}

TEST_F(Conversion, UnicodeToWchar) {
  struct Case {
    int32_t code;
    ZelWchar unicode;
    ZelWchar packed;
  } cases[] = {
      {ZEL_LANG_ENGLISH, 0x3042, 0x3042},  {ZEL_LANG_GERMAN, 0xE9, 0xE9},
      {ZEL_LANG_JAPANESE, 0x3042, 0xA4A2},  // Shift_JIS 82A0, JIS 2422
      {ZEL_LANG_JAPANESE, 0xFF71, 0x00B1},  // half-width katakana: code set 2
      {ZEL_LANG_JAPANESE, 'A', 'A'},       {ZEL_LANG_OTHER, 'A', 'A'},
      {ZEL_LANG_OTHER, 0xE9, 0xE900},  // the first byte packed as the lead of a pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << static_cast<int>(c.unicode));
    zel_set_lang_code(c.code);
    EXPECT_EQ(unicode_to_wchar(c.unicode), c.packed);
  }
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  CaptureStdout();
  win_codepage_inject_failure(0, 87);
  EXPECT_EQ(unicode_to_wchar(0x3042), 0);
  EXPECT_EQ(GetCapturedStdout(), "unicode_to_wchar:Error - 87\n");
  zel_set_lang_code(ZEL_LANG_OTHER);
  win_codepage_inject_failure(0, 87);
  CaptureStdout();
  EXPECT_EQ(unicode_to_wchar(0x41), 0x41);  // a failed conversion gives the character back
  GetCapturedStdout();
}

TEST_F(Conversion, JisHexText) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  struct Case {
    const char* text;
    int result;
    ZelWchar packed;
  } cases[] = {
      {"3021", 1, 0xB0A1}, {"2422", 1, 0xA4A2}, {"0041", 1, 0x41}, {"zz", 0, 0}, {"", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZelWchar packed = 0x7777;
    EXPECT_EQ(zel_wchar_from_jis_hex(&packed, c.text), c.result);
    EXPECT_EQ(packed, c.packed);
  }
  struct Back {
    ZelWchar unicode;
    const char* hex;
  } backs[] = {
      {0x3042, "2422"}, {0x4E9C, "3021"}, {'A', "0041"}, {0xFF71, "00b1"}, {0x3000, "2121"}};
  for (const Back& b : backs) {
    SCOPED_TRACE(b.hex);
    char out[8] = "xxxxxxx";
    EXPECT_EQ(zel_wchar_to_jis_hex(out, b.unicode), 1);
    EXPECT_STREQ(out, b.hex);
    ZelWchar packed = 0;
    EXPECT_EQ(zel_wchar_from_jis_hex(&packed, out), 1);
    EXPECT_EQ(packed, unicode_to_wchar(b.unicode));
  }
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  ZelWchar packed = 0x7777;
  EXPECT_EQ(zel_wchar_from_jis_hex(&packed, "3021"), 0);
  EXPECT_EQ(packed, 0);
  char out[8] = "xxxxxxx";
  EXPECT_EQ(zel_wchar_to_jis_hex(out, 0x3042), 0);
  EXPECT_STREQ(out, "0000");
}

TEST_F(Conversion, WideSpaceAndDecimalText) {
  EXPECT_EQ(zel_is_wide_space(0xA1A1, 8), 1);
  EXPECT_EQ(zel_is_wide_space(0xA1A1, 7), 0);
  EXPECT_EQ(zel_is_wide_space(0x20, 8), 0);
  struct Case {
    int32_t value;
    std::u16string text;
  } cases[] = {{0, u"0"}, {42, u"42"}, {-123, u"-123"}, {INT32_MIN, u"-2147483648"}};
  const ZelWchar* first = zel_itows_static(1);
  for (const Case& c : cases) {
    const ZelWchar* text = zel_itows_static(c.value);
    EXPECT_EQ(std::u16string(text), c.text);
    EXPECT_EQ(text, first);  // one static buffer
  }
}

// Text files.

TEST_F(TextFile, JapaneseCharactersAreEucInTheFile) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  const std::u16string text = u"日本 ｶﾅ a\n";
  FILE* stream = tmpfile();
  fput_unicode_ws(text.c_str(), stream);
  const std::string bytes = contents(stream);
  EXPECT_EQ(bytes, *iconv_from_wide("EUC-JP", text));
  rewind(stream);
  std::u16string back;
  for (ZelWchar c; (c = fget_unicode_wc(stream)) != ZEL_WEOF;) back += c;
  EXPECT_EQ(back, text);
  fclose(stream);
  // The byte 0xFF reads as the end.
  stream = stream_of(bytes_of({'a', 0xFF, 'b'}));
  EXPECT_EQ(fget_unicode_wc(stream), u'a');
  EXPECT_EQ(fget_unicode_wc(stream), ZEL_WEOF);
  fclose(stream);
}

// Without the fixture: the first call of the process reads LANG before it
// converts, so the character goes through code page 932 and becomes EUC.
TEST(TextFileFirstUse, JapaneseCharacterIsEucFromTheFirstCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetEnvironmentVariableA("LANG", "japanese");
        FILE* stream = tmpfile();
        fput_unicode_wc(0x3042, stream);
        _exit(contents(stream) == bytes_of({0xA4, 0xA2}) ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(TextFile, CharactersOfOtherLanguages) {
  zel_set_lang_code(ZEL_LANG_FRENCH);
  FILE* stream = tmpfile();
  EXPECT_EQ(fput_unicode_wc(u'é', stream), u'é');
  fput_unicode_wc(u'€', stream);
  fput_unicode_wc(u'\u3042', stream);  // not in the page
  EXPECT_EQ(contents(stream), "\xE9\x80?");
  rewind(stream);
  EXPECT_EQ(fget_unicode_wc(stream), u'é');
  EXPECT_EQ(fget_unicode_wc(stream), u'€');
  EXPECT_EQ(fget_unicode_wc(stream), u'?');
  EXPECT_EQ(fget_unicode_wc(stream), ZEL_WEOF);
  fclose(stream);
}

TEST_F(TextFile, FailedCharacters) {
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  FILE* stream = tmpfile();
  CaptureStdout();
  win_codepage_inject_failure(0, 1113);
  fput_unicode_wc(u'x', stream);
  EXPECT_EQ(contents(stream), " ");
  rewind(stream);
  win_codepage_inject_failure(0, 1113);
  EXPECT_EQ(fget_unicode_wc(stream), ZEL_WEOF);
  EXPECT_EQ(GetCapturedStdout(), "fput_unicode_wc:Error - 1113\nfget_unicode_wc:Error - 1113\n");
  fclose(stream);
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  stream = stream_of("q");
  win_codepage_inject_failure(0, 1113);
  EXPECT_EQ(fget_unicode_wc(stream), 0);  // Japanese mode: 0, no line
  fclose(stream);
}

TEST_F(TextFile, FgetwcByLanguage) {
  struct Case {
    int32_t code;
    std::string bytes;
    std::vector<int32_t> chars;
  } cases[] = {
      {ZEL_LANG_FRENCH, "\xE9\x80", {0xE9, 0x80}},  // the bytes themselves
      {ZEL_LANG_ENGLISH, "a\xFF", {'a', 0xFF}},
      {ZEL_LANG_OTHER, "\xE9\x80", {0xE9, 0x20AC}},  // through the code page
      {ZEL_LANG_JAPANESE, bytes_of({0xA4, 0xA2, 'z', 0x8E, 0xB1}), {0x3042, 'z', 0xFF71}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    zel_set_lang_code(c.code);
    FILE* stream = stream_of(c.bytes);
    for (int32_t expected : c.chars) EXPECT_EQ(zel_fgetwc(stream), expected);
    EXPECT_EQ(zel_fgetwc(stream), -1);
    fclose(stream);
  }
}

TEST_F(TextFile, FgetwsBounds) {
  struct Case {
    int32_t n;
    std::vector<std::optional<std::u16string>> reads;  // successive calls
  } cases[] = {
      {1, {u"", u""}},  // room for the terminator only: nothing is read
      {2, {u"a", u"b"}},
      {4, {u"abc", u"\n", u"de"}},
      {5, {u"abc\n", u"de", std::nullopt}},
      {64, {u"abc\n", u"de", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    FILE* stream = stream_of("abc\nde");
    for (const auto& expected : c.reads) {
      std::vector<ZelWchar> buffer(static_cast<size_t>(c.n) + 1, 0x7777);
      ZelWchar* result = zel_fgetws(buffer.data(), c.n, stream);
      EXPECT_EQ(buffer[static_cast<size_t>(c.n)], 0x7777);  // nothing past n units
      if (!expected) {
        EXPECT_EQ(result, nullptr);
        continue;
      }
      ASSERT_EQ(result, buffer.data());
      EXPECT_EQ(std::u16string(result), *expected);
    }
    fclose(stream);
  }
  ZelWchar buffer[4];
  FILE* stream = stream_of("x");
  EXPECT_EQ(zel_fgetws(buffer, 0, stream), nullptr);
  EXPECT_EQ(zel_fgetws(buffer, -3, stream), nullptr);
  fclose(stream);
}

TEST_F(TextFile, PutwsWritesStandardOutput) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  const std::u16string text = u"あa";
  CaptureStdout();
  const ZelWchar* end = zel_putws(text.c_str());
  fflush(stdout);
  EXPECT_EQ(GetCapturedStdout(), bytes_of({0xA4, 0xA2, 'a'}));
  EXPECT_EQ(end, text.c_str() + text.size());
}

namespace {

// Puts `fd` on descriptor 0 and empties the standard input's buffer, both
// ways.
class StdinFrom {
 public:
  explicit StdinFrom(int fd) : saved_(dup(STDIN_FILENO)) {
    __fpurge(stdin);
    dup2(fd, STDIN_FILENO);
    clearerr(stdin);
  }
  ~StdinFrom() {
    __fpurge(stdin);
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    clearerr(stdin);
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  int saved_;
};

}  // namespace

TEST_F(Console, GetwsReadsBoundedLines) {
  struct Case {
    std::string input;
    int32_t size;
    std::vector<std::optional<std::u16string>> lines;
  } cases[] = {
      {"hello\nworld\n", 16, {u"hello", u"world", std::nullopt}},
      {"abcdefghij\nxy\n", 4, {u"abc", u"xy", std::nullopt}},  // the rest of a long line is dropped
      {"\n\ntail", 8, {u"", u"", u"tail", std::nullopt}},
      {"abc\nd\n", 1, {u"", u"", std::nullopt}},
      {"", 8, {std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    FILE* file = stream_of(c.input);
    StdinFrom redirect(fileno(file));
    for (const auto& expected : c.lines) {
      std::vector<ZelWchar> buffer(static_cast<size_t>(c.size) + 1, 0x7777);
      ZelWchar* result = zel_getws(buffer.data(), c.size);
      EXPECT_EQ(buffer[static_cast<size_t>(c.size)], 0x7777);
      if (!expected) {
        EXPECT_EQ(result, nullptr);
        continue;
      }
      ASSERT_EQ(result, buffer.data());
      EXPECT_EQ(std::u16string(result), *expected);
    }
    ZelWchar buffer[2];
    EXPECT_EQ(zel_getws(buffer, 0), nullptr);
    fclose(file);
  }
}

TEST_F(Console, NoechoNeedsAConsole) {
  FILE* file = stream_of("secret\n");
  StdinFrom redirect(fileno(file));
  ZelWchar buffer[16];
  EXPECT_EQ(zel_getws_noecho(buffer, 16), nullptr);
  fclose(file);
}

TEST_F(Console, NoechoReadsWithoutEchoAndRestoresTheMode) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    GTEST_SKIP() << "no pseudo-terminal";
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    StdinFrom redirect(slave);
    // Type the line once echo is off.
    std::thread typist([&] {
      termios settings;
      for (int i = 0; i < 5000; i++) {
        if (tcgetattr(slave, &settings) == 0 && (settings.c_lflag & ECHO) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      const char line[] = "pass word\n";
      EXPECT_EQ(write(master, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    });
    ZelWchar buffer[6];
    ZelWchar* result = zel_getws_noecho(buffer, 6);
    typist.join();
    ASSERT_EQ(result, buffer);
    EXPECT_EQ(std::u16string(buffer), u"pass ");
    termios settings;
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_NE(settings.c_lflag & ECHO, 0u);  // restored
    // Nothing came back to the terminal.
    fcntl(master, F_SETFL, O_NONBLOCK);
    char echoed[64];
    EXPECT_LE(read(master, echoed, sizeof echoed), 0);
  }
  close(slave);
  close(master);
}
