// Tests of the code pages: the mappings against glibc's iconv, the Win32
// results and errors of the conversions, lead bytes, the ANSI code page, the
// injected failure and the console echo switch over a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <termios.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"

namespace {

// The byte order is named outright because plain "UTF-16" makes glibc put a byte order mark before
// the text. The output would then be four bytes for one unit, and reference_unit would take it for
// a failure.
const char* utf16() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

// iconv as the reference: the output bytes, or "" when it fails. The
// descriptors stay open for the whole run.
std::string reference(const char* to, const char* from, const void* in, size_t length) {
  // Keyed by target and source encoding. operator[] creates a missing entry as null, which is what
  // marks a pair that has not been opened yet.
  static std::map<std::pair<std::string, std::string>, iconv_t> open;
  iconv_t& cd = open[{to, from}];
  if (cd == nullptr) cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // A call with no input puts the descriptor back in its initial state. Descriptors are reused, so
  // without this a sequence that failed earlier could affect the next conversion.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[16];
  char* in_pointer = static_cast<char*>(const_cast<void*>(in));
  char* out_pointer = out;
  size_t out_left = sizeof out;
  // Only -1 counts as failure: an invalid or cut-off sequence, or no room left. The callers pass
  // one character at a time, so 16 bytes of output are plenty.
  if (iconv(cd, &in_pointer, &length, &out_pointer, &out_left) == static_cast<size_t>(-1))
    return "";
  return std::string(out, sizeof out - out_left);
}

// Our conversion of `length` bytes: the units, or the error as "E<number>".
std::u16string to_wide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  // The error number is appended as a single UTF-16 unit, not as digits: error 1113 gives u"E"
  // followed by the unit 1113. Expected values must be built the same way.
  WCHAR out[16];
  const int n =
      MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out, 16);
  if (n == 0) return u"E" + std::u16string(1, static_cast<char16_t>(GetLastError()));
  return std::u16string(out, static_cast<size_t>(n));
}

// Unlike to_wide, this writes the error number in decimal digits after the "E". The flags are
// fixed at 0, and a null used_default or default_char is passed on as it is.
std::string to_bytes(UINT cp, const std::u16string& units, BOOL* used_default = nullptr,
                     const char* default_char = nullptr) {
  char out[16];
  const int n = WideCharToMultiByte(cp, 0, units.data(), static_cast<int>(units.size()), out, 16,
                                    default_char, used_default);
  if (n == 0) return "E" + std::to_string(GetLastError());
  return std::string(out, static_cast<size_t>(n));
}

// The unit iconv makes of the bytes, or 0xFFFF.
char16_t reference_unit(const char* cp, const std::string& bytes) {
  const std::string out = reference(utf16(), cp, bytes.data(), bytes.size());
  // A failed conversion gives no bytes and a surrogate pair would give four; both become 0xFFFF.
  // That value is a Unicode noncharacter, so it cannot be mistaken for a real mapping.
  if (out.size() != 2) return 0xFFFF;
  char16_t unit;
  // Copied rather than cast, since the string's bytes need not be aligned for a char16_t. The
  // order is right because utf16() picked the machine's own.
  memcpy(&unit, out.data(), 2);
  return unit;
}

// One byte and the unit the tests expect for it where iconv's answer is not the one wanted. The
// loops over these tables run to a fixed 5, so a table of another length needs the loops changed
// too.
struct ByteFix {
  unsigned char byte;
  char16_t unit;
};
// These five bytes are expected to map to the control character of the same number, such as 0x81
// to U+0081.
const ByteFix kFixes1252[] = {{0x81, 0x81}, {0x8D, 0x8D}, {0x8F, 0x8F}, {0x90, 0x90}, {0x9D, 0x9D}};
const ByteFix kFixes932[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

// Both the ANSI code page and a pending injected failure outlive a single test. The fixture
// therefore saves the page, cancels any failure before the test and restores both afterwards, even
// when an ASSERT ends the test early.
class CodePage : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetACP();
    win_codepage_inject_failure(-1, 0);
  }
  void TearDown() override {
    win_set_ansi_code_page(saved_);
    win_codepage_inject_failure(-1, 0);
  }
  UINT saved_ = 0;
};

}  // namespace

// Checks each non-lead byte in both directions. The fix table overrides iconv here whatever iconv
// answered, so byte 0xA0 of page 932 must give U+F8F0 and U+F8F0 must give 0xA0 back.
TEST_F(CodePage, SingleBytesMatchIconvWithWindowsFixes) {
  struct Page {
    UINT number;
    const char* iconv_name;
    const ByteFix* fixes;
  } pages[] = {{1252, "CP1252", kFixes1252}, {932, "CP932", kFixes932}};
  for (const Page& page : pages) {
    for (unsigned b = 0; b < 256; b++) {
      // A lead byte is half a character and has no mapping alone; ShiftJisPairsMatchIconv covers
      // those.
      if (IsDBCSLeadByteEx(page.number, static_cast<BYTE>(b))) continue;
      SCOPED_TRACE(testing::Message() << page.number << " byte " << b);
      char16_t expected = reference_unit(page.iconv_name, std::string(1, static_cast<char>(b)));
      for (int i = 0; i < 5; i++) {
        if (page.fixes[i].byte == b) expected = page.fixes[i].unit;
      }
      ASSERT_NE(expected, 0xFFFF);  // every single byte has a character
      EXPECT_EQ(to_wide(page.number, std::string(1, static_cast<char>(b))),
                std::u16string(1, expected));
      // and it maps back to the same byte
      EXPECT_EQ(to_bytes(page.number, std::u16string(1, expected)),
                std::string(1, static_cast<char>(b)));
    }
  }
}

TEST_F(CodePage, ShiftJisPairsMatchIconv) {
  int mapped = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; lead++) {
    // The range spans both groups of lead bytes, and this check drops the single bytes between
    // them, such as 0xB1.
    if (!IsDBCSLeadByteEx(932, static_cast<BYTE>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; trail++) {
      // 0x7F lies inside the trail range but is not a valid trail byte in Shift-JIS.
      if (trail == 0x7F) continue;
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const char16_t expected = reference_unit("CP932", pair);
      // Both bytes are consumed here, because the trail byte is a possible one and the pair merely
      // has no character. With MB_ERR_INVALID_CHARS the same pair must fail instead.
      if (expected == 0xFFFF) {
        // An unassigned pair is one default character.
        ASSERT_EQ(to_wide(932, pair), u"\u30FB") << std::hex << lead << " " << trail;
        ASSERT_EQ(to_wide(932, pair, MB_ERR_INVALID_CHARS),
                  u"E" + std::u16string(1, static_cast<char16_t>(ERROR_NO_UNICODE_TRANSLATION)));
        continue;
      }
      mapped++;
      ASSERT_EQ(to_wide(932, pair), std::u16string(1, expected))
          << std::hex << lead << " " << trail;
    }
  }
  // Guards against an empty success: if the reference failed throughout, the loop would see
  // nothing but unassigned pairs.
  EXPECT_GT(mapped, 7000);  // JIS X 0208 and the vendor rows
}

TEST_F(CodePage, UnitsToBytesMatchIconv) {
  struct Page {
    UINT number;
    const char* iconv_name;
    const ByteFix* fixes;
  } pages[] = {{1252, "CP1252", kFixes1252}, {932, "CP932", kFixes932}};
  for (const Page& page : pages) {
    int defaulted_count = 0;
    for (unsigned u = 0; u < 0x10000; u++) {
      // Surrogates are not characters by themselves, so iconv gives no reference for them;
      // DefaultCharacterAndSurrogates tests them.
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      const char16_t unit = static_cast<char16_t>(u);
      std::string expected = reference(page.iconv_name, utf16(), &unit, 2);
      for (int i = 0; i < 5; i++) {
        // In this direction a fix applies only where iconv has no answer. An empty string safely
        // means failure, since U+0000 converts to a string holding one zero byte.
        if (page.fixes[i].unit == unit && expected.empty()) {
          expected = std::string(1, static_cast<char>(page.fixes[i].byte));
        }
      }
      // Starts at a value that is neither 0 nor 1, so the comparison below also shows that the
      // call wrote it.
      BOOL used = -1;
      const std::string got = to_bytes(page.number, std::u16string(1, unit), &used);
      if (expected.empty()) {
        expected = "?";
        defaulted_count++;
      }
      ASSERT_EQ(got, expected) << page.number << " unit " << std::hex << u;
      // A "?" in the output is ambiguous: U+003F converts to it properly and must leave the flag
      // at 0, while a unit without a mapping gives the same byte with the flag at 1.
      ASSERT_EQ(used, expected == "?" && unit != u'?' ? 1 : 0)
          << page.number << " unit " << std::hex << u;
    }
    EXPECT_GT(defaulted_count, 0);
  }
}

TEST_F(CodePage, Win32ResultsAndErrors) {
  // Static because the calls in the table are lambdas turned into plain function pointers, which
  // cannot capture local variables. The char array `shared` serves as input and output at once in
  // the overlap case.
  static WCHAR wide[8];
  static char narrow[8];
  static char shared[16] = "abc";
  struct Case {
    const char* what;
    int (*call)();
    int expected;
    DWORD error;  // 0: the call succeeds
  };
  const Case cases[] = {
      {"-1 counts the terminator", [] { return MultiByteToWideChar(1252, 0, "ab", -1, wide, 8); },
       3, 0},
      {"units 0 asks the size",
       [] { return MultiByteToWideChar(932, 0, "a\x82\xa0", 3, nullptr, 0); }, 2, 0},
      {"precomposed", [] { return MultiByteToWideChar(1252, MB_PRECOMPOSED, "a", 1, wide, 8); }, 1,
       0},
      {"too little room", [] { return MultiByteToWideChar(1252, 0, "abc", 3, wide, 2); }, 0,
       ERROR_INSUFFICIENT_BUFFER},
      {"NULL text", [] { return MultiByteToWideChar(1252, 0, nullptr, 3, wide, 8); }, 0,
       ERROR_INVALID_PARAMETER},
      {"count 0", [] { return MultiByteToWideChar(1252, 0, "a", 0, wide, 8); }, 0,
       ERROR_INVALID_PARAMETER},
      {"count -2", [] { return MultiByteToWideChar(1252, 0, "a", -2, wide, 8); }, 0,
       ERROR_INVALID_PARAMETER},
      {"unknown page", [] { return MultiByteToWideChar(437, 0, "a", 1, wide, 8); }, 0,
       ERROR_INVALID_PARAMETER},
      {"NULL output with room", [] { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 8); }, 0,
       ERROR_INVALID_PARAMETER},
      {"overlapping buffers",
       [] { return MultiByteToWideChar(1252, 0, shared, 3, reinterpret_cast<WCHAR*>(shared), 4); },
       0, ERROR_INVALID_PARAMETER},
      {"composite flag", [] { return MultiByteToWideChar(1252, 0x2, "a", 1, wide, 8); }, 0,
       ERROR_INVALID_FLAGS},
      {"lead byte at the end, strict",
       [] { return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x82", 2, wide, 8); }, 0,
       ERROR_NO_UNICODE_TRANSLATION},
      {"wide -1 counts the terminator",
       [] { return WideCharToMultiByte(932, 0, u"h\u00e9", -1, narrow, 8, nullptr, nullptr); }, 3,
       0},
      {"bytes 0 asks the size",
       [] { return WideCharToMultiByte(932, 0, u"\u3042a", 2, nullptr, 0, nullptr, nullptr); }, 3,
       0},
      {"wide too little room",
       [] { return WideCharToMultiByte(932, 0, u"\u3042", 1, narrow, 1, nullptr, nullptr); }, 0,
       ERROR_INSUFFICIENT_BUFFER},
      {"wide flags",
       [] { return WideCharToMultiByte(1252, 0x400, u"a", 1, narrow, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_FLAGS},
      {"wide NULL text",
       [] { return WideCharToMultiByte(1252, 0, nullptr, 1, narrow, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_PARAMETER},
      {"wide count 0",
       [] { return WideCharToMultiByte(1252, 0, u"a", 0, narrow, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_PARAMETER},
      {"wide unknown page",
       [] { return WideCharToMultiByte(65001, 0, u"a", 1, narrow, 8, nullptr, nullptr); }, 0,
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.expected);
    // The last error is compared for failing cases only; a successful call is judged by its result
    // alone.
    if (c.error != 0) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

// A bad lead byte is replaced alone and the byte after it is read afresh: in "\x82 b" the space
// cannot follow 0x82, so the result is U+30FB, a space and b. The case with a zero byte gives its
// length explicitly, or the string would end before it.
TEST_F(CodePage, InvalidSequencesBecomeTheDefaultCharacter) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"a\x82", u"a\u30FB"},    // a lead byte at the end
      {"\x82 b", u"\u30FB b"},  // a lead byte before a byte that cannot follow it
      {std::string("\x82\0", 2), std::u16string(u"\u30FB\0", 2)},  // nor the terminator
      {"\x82\xa0\x82", u"\u3042\u30FB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(to_wide(932, c.bytes), c.expected);
  }
}

TEST_F(CodePage, DefaultCharacterAndSurrogates) {
  BOOL used = -1;
  EXPECT_EQ(to_bytes(1252, u"a\u3042", &used), "a?");
  EXPECT_EQ(used, 1);
  EXPECT_EQ(to_bytes(1252, u"a\u3042", &used, "#"), "a#");
  // The flag still holds 1 from the earlier call, so the 0 expected next shows that a clean
  // conversion resets it.
  EXPECT_EQ(to_bytes(932, u"\u3042", &used), "\x82\xa0");
  EXPECT_EQ(used, 0);
  // A surrogate pair is one character; a lone surrogate is one too.
  EXPECT_EQ(to_bytes(932, u"\U0001F600x", &used), "?x");
  EXPECT_EQ(to_bytes(932, std::u16string(1, char16_t(0xDC00)) + u"y", &used), "?y");
  EXPECT_EQ(used, 1);
}

// The cases sit on the edges of the two lead ranges of page 932, 0x81 to 0x9F and 0xE0 to 0xFC,
// with bytes just outside them.
TEST_F(CodePage, LeadBytes) {
  struct Case {
    UINT cp;
    unsigned byte;
    BOOL lead;
  } cases[] = {{932, 0x80, 0}, {932, 0x81, 1}, {932, 0x9F, 1},  {932, 0xA0, 0},
               {932, 0xB1, 0}, {932, 0xDF, 0}, {932, 0xE0, 1},  {932, 0xFC, 1},
               {932, 0xFD, 0}, {932, 0x41, 0}, {1252, 0x81, 0}, {1252, 0xE0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cp << " " << c.byte);
    EXPECT_EQ(IsDBCSLeadByteEx(c.cp, static_cast<BYTE>(c.byte)), c.lead);
  }
  // The result 0 is also that of an ordinary byte, so only the last error tells an unknown page
  // apart.
  EXPECT_EQ(IsDBCSLeadByteEx(437, 0x81), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(CodePage, AnsiCodePageIsChosenByTheCaller) {
  // Success returns the page that was in force before, so the calls chain: this one returns the
  // saved page, the later change to 932 returns 1252, and a refused page returns 0.
  EXPECT_EQ(win_set_ansi_code_page(1252), saved_);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(IsDBCSLeadByte(0x82), 0);
  // CP_ACP follows the current choice: these two bytes are two characters under 1252 but the
  // single U+3042 under 932.
  EXPECT_EQ(to_wide(CP_ACP, "\x82\xa0"), u"\u201A\u00A0");
  EXPECT_EQ(win_set_ansi_code_page(932), 1252u);
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(IsDBCSLeadByte(0x82), 1);
  EXPECT_EQ(to_wide(CP_ACP, "\x82\xa0"), u"\u3042");
  EXPECT_EQ(to_bytes(CP_ACP, u"\u3042"), "\x82\xa0");
  // An unknown code page changes nothing.
  EXPECT_EQ(win_set_ansi_code_page(437), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(win_set_ansi_code_page(CP_ACP), 0u);
  EXPECT_EQ(GetACP(), 932u);
}

TEST_F(CodePage, InjectedFailureHitsTheChosenCall) {
  WCHAR wide[4];
  char narrow[4];
  // The number is how many calls still succeed first, counted over both conversion functions
  // together: one call each way passes and the third fails with 4242.
  win_codepage_inject_failure(2, 4242);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, wide, 4), 1);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"a", 1, narrow, 4, nullptr, nullptr), 1);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"a", 1, narrow, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), 4242u);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, wide, 4), 1);  // once only
  // A count of 0 would hit the very next call, so the success below proves the cancellation.
  win_codepage_inject_failure(0, ERROR_NO_UNICODE_TRANSLATION);
  win_codepage_inject_failure(-1, 0);  // cancelled
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, wide, 4), 1);
}

TEST_F(CodePage, LongTextsInOneCall) {
  // A whole text converts in one call as it does character by character.
  std::string text;
  // The pattern repeats a two-byte character, an ASCII letter and a single-byte katakana. That
  // makes 20000 characters in 26667 bytes, 6667 of them being pairs; with the terminator, 20001
  // units.
  for (int i = 0; i < 20000; i++) text += (i % 3 == 0) ? "\x82\xa0" : (i % 3 == 1 ? "k" : "\xb1");
  // A character here takes at least one byte, so one unit per byte plus the terminator is enough
  // room.
  std::vector<WCHAR> wide(text.size() + 1);
  const int units =
      MultiByteToWideChar(932, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  ASSERT_EQ(units, 20001);
  EXPECT_EQ(wide[0], u'\u3042');
  EXPECT_EQ(wide[1], u'k');
  EXPECT_EQ(wide[2], u'\uFF71');
  // Page 932 needs at most two bytes for a unit, so this is ample. The length -1 stops at the
  // terminator and leaves the unused tail of `wide` unread.
  std::vector<char> back(4 * wide.size());
  const int bytes = WideCharToMultiByte(932, 0, wide.data(), -1, back.data(),
                                        static_cast<int>(back.size()), nullptr, nullptr);
  ASSERT_EQ(bytes, static_cast<int>(text.size()) + 1);
  EXPECT_EQ(std::string(back.data()), text);
}

namespace {

// Puts `fd` on descriptor 0 for the life of the object.
class StdinSwap {
 public:
  // The original descriptor is duplicated in the initialiser, before dup2 replaces it. `fd` itself
  // stays open and remains the caller's to close.
  explicit StdinSwap(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StdinSwap() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  // A copy would restore descriptor 0 and close the saved descriptor a second time.
  StdinSwap(const StdinSwap&) = delete;
  StdinSwap& operator=(const StdinSwap&) = delete;

 private:
  int saved_;
};

}  // namespace

TEST(Console, StdHandleAndModeOfANonTerminal) {
  EXPECT_EQ(GetStdHandle(static_cast<DWORD>(-13)), INVALID_HANDLE_VALUE);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  ASSERT_NE(input, INVALID_HANDLE_VALUE);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    // A pipe is no terminal, so the outcome does not depend on what standard input the tests were
    // started with. The handle was obtained before the swap and is expected to follow descriptor
    // 0.
    StdinSwap swap(fds[0]);
    DWORD mode = 99;
    EXPECT_EQ(GetConsoleMode(input, &mode), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetConsoleMode(input, ENABLE_LINE_INPUT), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  close(fds[0]);
  close(fds[1]);
  DWORD mode;
  EXPECT_EQ(GetConsoleMode(INVALID_HANDLE_VALUE, &mode), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Console, EchoSwitchOnATerminal) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    GTEST_SKIP() << "no pseudo-terminal";
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    StdinSwap swap(slave);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    ASSERT_EQ(GetConsoleMode(input, &mode), 1);
    // A new pseudo-terminal on Linux starts with signals, line editing and echo switched on, which
    // are the three flags expected here.
    EXPECT_EQ(mode, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    ASSERT_EQ(SetConsoleMode(input, mode & ~ENABLE_ECHO_INPUT), 1);
    termios settings;
    // The settings belong to the terminal and not to a descriptor, so reading them through `slave`
    // shows what the call did through descriptor 0. Echo must be off while line mode stays on.
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_EQ(settings.c_lflag & ECHO, 0u);
    EXPECT_NE(settings.c_lflag & ICANON, 0u);
    DWORD now = 0;
    ASSERT_EQ(GetConsoleMode(input, &now), 1);
    EXPECT_EQ(now, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT);
    // Setting the first mode again must bring echo back, as a program does after reading a
    // password.
    ASSERT_EQ(SetConsoleMode(input, mode), 1);
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    EXPECT_NE(settings.c_lflag & ECHO, 0u);
  }
  close(slave);
  close(master);
}
