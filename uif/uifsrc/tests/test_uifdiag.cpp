// Tests of the diagnostic printer, the colour database and the font cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/print.h"
#include "foundation/wstring.h"
#include "uif/uifsrc/tests/uif_fixture.h"

namespace {

using DiagTest = UifTest;

// Builds the stderr text one call should give. Kind 4 has an empty prefix, so printed(4, "value
// 5") is "value 5\n", while a kind outside 0 to 4, such as 9, gets the bare "UIF: ".
std::string printed(int32_t kind, const char* text) {
  static const char* const prefixes[] = {"UIF MESSAGE: ", "UIF WARNING: ", "UIF *ERROR*: ",
                                         "UIF TRAIL_ERROR: ", ""};
  // The range test comes before the index, so kind 9 does not read past the five prefixes.
  const char* prefix = kind >= 0 && kind <= 4 ? prefixes[kind] : "UIF: ";
  return std::string(prefix) + text + "\n";
}

// A death test's pattern matching the text itself.
std::string literal(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    // Without the backslash the stars in "UIF *ERROR*: value 5" would act as repetition operators
    // and the pattern would not match the real output.
    if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Crosses each level with six kinds. Both strings of a Case are indexed in step with kinds[], so
// each needs exactly six characters. Level "3" with kind 2 has 'p' and 'x': the text is printed,
// then the program exits with code 2.
TEST_F(DiagTest, LevelsChooseWhatPrintsAndWhatEnds) {
  struct Case {
    const char* level;        // none: unset
    const char* printed;      // kinds 0 1 2 3 4 9: 'p' printed, '-' not
    const char* ends;         // 'x' where the program ends
  };
  // A level that is out of range (7, -1) or not wholly a number ("two", "2x") silences the printer
  // just as an unset one does. Level 4 also ends the program on warnings, kind 1, but not on kind
  // 3.
  const Case cases[] = {
      {nullptr, "------", "------"}, {"0", "------", "------"}, {"1", "-ppp--", "------"},
      {"2", "pppppp", "------"},     {"3", "pppppp", "--x---"}, {"4", "pppppp", "-xx---"},
      {"7", "------", "------"},     {"-1", "------", "------"}, {"two", "------", "------"},
      {"2x", "------", "------"},
  };
  const int32_t kinds[] = {0, 1, 2, 3, 4, 9};
  for (const Case& c : cases) {
    for (int k = 0; k < 6; k++) {
      std::string what = std::string(c.level != nullptr ? c.level : "unset") + " kind " +
                         std::to_string(kinds[k]);
      std::string expected = c.printed[k] == 'p' ? printed(kinds[k], "value 5") : "";
      // The death test runs its block in a child process, so the exit leaves this loop running.
      // The exit(0) after the print turns a printer that wrongly returns into a failure, since
      // code 2 is expected.
      if (c.ends[k] == 'x') {
        EXPECT_EXIT(
            {
              uif_set_level(c.level);
              _uif_print_diagnostic(kinds[k], "value %d", 5);
              std::exit(0);
            },
            testing::ExitedWithCode(2), literal(expected))
            << what;
        continue;
      }
      // The printer keeps the level it read first, so each case sets its level through the helper
      // before printing.
      uif_set_level(c.level);
      std::string err = uif_stderr_of([&] { _uif_print_diagnostic(kinds[k], "value %d", 5); });
      EXPECT_EQ(err, expected) << what;
    }
  }
}

TEST_F(DiagTest, TextsKeepTheirLineEndAndBadFormatsPrintNothing) {
  // A text that already ends in a newline gets no second one.
  EXPECT_EQ(uif_stderr_of([] { _uif_print_diagnostic(1, "ends\n"); }), "UIF WARNING: ends\n");
  // One format can mix wide and narrow arguments, %ws taking the char16_t text and %s the char
  // text.
  EXPECT_EQ(uif_stderr_of([] { _uif_print_diagnostic(4, "%ws and %s", u"wide", "narrow"); }),
            "wide and narrow\n");
  // A conversion the formatter does not accept suppresses the whole line, prefix included.
  EXPECT_EQ(uif_stderr_of([] { _uif_print_diagnostic(1, "pointer %p", nullptr); }), "");
  std::string longer(3000, 'y');  // past the printer's own buffer
  // The "!" after the 3000 characters shows that the tail of a long text is not cut off.
  EXPECT_EQ(uif_stderr_of([&] { _uif_print_diagnostic(0, "%s!", longer.c_str()); }),
            "UIF MESSAGE: " + longer + "!\n");
  // An argument in the print engine's shared buffer survives the printing.
  const char* shared = zel_sprintf(nullptr, "%s", "from the engine");
  EXPECT_EQ(uif_stderr_of([&] { _uif_print_diagnostic(1, "said %s", shared); }),
            "UIF WARNING: said from the engine\n");
}

TEST_F(DiagTest, LevelIsReadOnceForThePrinter) {
  uif_set_level("1");
  EXPECT_EQ(uif_stderr_of([] { _uif_print_diagnostic(0, "quiet"); }), "");
  // Changes the variable behind the printer's back: the query answers 2, but the printer still
  // works with 1 and drops kind 0.
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "2");
  EXPECT_EQ(_uif_debug_level(), 2) << "the query reads the variable afresh";
  EXPECT_EQ(uif_stderr_of([] { _uif_print_diagnostic(0, "quiet"); }), "")
      << "the printer keeps the level it read first";
  // Dropping the kept level makes the next print read the variable again, find 2 and let kind 0
  // through.
  _uif_diag_reset_level();
  EXPECT_EQ(uif_stderr_of([] { _uif_print_diagnostic(0, "loud"); }), "UIF MESSAGE: loud\n");
}

// The mark is a plain function pointer without context, so its count has to live outside the test.
int s_marks = 0;
void mark() { s_marks++; }

// The mark is called for kinds 2 and 3 whether or not the level lets them print; level "0" prints
// nothing yet still gives three marks.
TEST_F(DiagTest, PlaybackHearsOfErrorsAtEveryLevel) {
  for (const char* level : {"0", "1", "2"}) {
    uif_set_level(level);
    s_marks = 0;
    _uif_set_trail_error_mark(&mark);
    uif_stderr_of([] {
      for (int32_t kind : {0, 1, 4, 9}) _uif_print_diagnostic(kind, "not an error");
    });
    EXPECT_EQ(s_marks, 0) << level;
    // The third call has a format that cannot be printed and still counts, so the mark depends on
    // the kind and not on any output.
    uif_stderr_of([] {
      _uif_print_diagnostic(2, "error");
      _uif_print_diagnostic(3, "trail error");
      _uif_print_diagnostic(2, "bad format %p", nullptr);
    });
    EXPECT_EQ(s_marks, 3) << level;
  }
  // Setting a mark answers the one it replaces; passing null also takes mark() out again.
  EXPECT_EQ(_uif_set_trail_error_mark(nullptr), &mark);
}

TEST_F(DiagTest, ColourDefinitions) {
  struct Case {
    const char16_t* which;
    const char16_t* value;
    int answer;
    int32_t kind;  // of the colour made, 0 none
    const char* printed;
  };
  // The RGB form is '#' and three groups of three digits, each at most 100. "#101000000" reads as
  // 101,0,0, is out of range and draws a warning, yet the call still answers 1 and keeps the text
  // as a named colour. An unknown first word makes the call answer 0.
  const Case cases[] = {
      {u"foreground", u"#100100100", 1, UIF_COLOR_RGB, ""},
      {u"Background", u"#000050100", 1, UIF_COLOR_RGB, ""},
      {u"background", u"#101000000", 1, UIF_COLOR_NAMED,
       "UIF WARNING: Invalid RGB (101,0,0) for color #101000000\n"},
      {u"FOREGROUND", u"red", 1, UIF_COLOR_NAMED, ""},
      {u"foreground", u"#12", 1, UIF_COLOR_NAMED, "UIF WARNING: Invalid rgb value #12\n"},
      {u"sideways", u"red", 0, 0, "UIF WARNING: Invalid resource value sideways\n"},
  };
  for (const Case& c : cases) {
    // Slot 0 takes the foreground id and slot 1 the background id. Starting both at -1 shows which
    // one was written, as 0 is a valid id.
    int32_t pair[2] = {-1, -1};
    int answer = -1;
    std::string err = uif_stderr_of([&] { answer = _uif_color_resource(c.which, c.value, pair); });
    EXPECT_EQ(answer, c.answer) << wstostr_static(c.value);
    EXPECT_EQ(err, c.printed);
    int32_t id = _uif_color_find(c.value);
    if (c.kind == 0) {
      EXPECT_EQ(pair[0], -1);
      EXPECT_EQ(pair[1], -1);
      continue;
    }
    // Compared without case because the table also spells the word "FOREGROUND".
    bool fore = zel_wstricmp(c.which, u"foreground") == 0;
    EXPECT_EQ(pair[fore ? 0 : 1], id);
    EXPECT_EQ(pair[fore ? 1 : 0], -1);
    EXPECT_EQ(_uif_color_kind(id), c.kind);
  }
  int32_t count = _uif_colors_count();
  EXPECT_EQ(_uif_color_define(UIF_COLOR_NAMED, u"RED", nullptr), _uif_color_find(u"red"))
      << "a name differing only in case is the earlier colour";
  EXPECT_EQ(_uif_colors_count(), count);
  // From here a new name is refused with -1 until the database is initialised again.
  _uif_colors_lock();
  std::string err = uif_stderr_of([] {
    EXPECT_EQ(_uif_color_define(UIF_COLOR_NAMED, u"blue", nullptr), -1);
  });
  EXPECT_EQ(err, "UIF WARNING: Color database is locked\n");
  int32_t pair[2] = {-1, -1};
  // Both layers report: first the locked database, then the resource call that got no id from it.
  err = uif_stderr_of([&] { EXPECT_EQ(_uif_color_resource(u"foreground", u"blue", pair), 0); });
  EXPECT_EQ(err, "UIF WARNING: Color database is locked\nUIF WARNING: Invalid color value blue\n");
  // Initialising empties the table and releases the lock, so "blue" becomes the first colour, id
  // 0.
  _uif_colors_init();
  EXPECT_EQ(_uif_colors_count(), 0);
  EXPECT_EQ(_uif_color_define(UIF_COLOR_NAMED, u"blue", nullptr), 0) << "unlocked again";
}

// Grants each request with a pixel that shows its path: rgb {1, 2, 3} gives 1*10000 + 2*100 + 3 =
// 10203, and other kinds give 0x55 without reading rgb.
int alloc_granted(int32_t kind, const ZelWchar*, const int32_t* rgb, intptr_t* pixel) {
  *pixel = kind == UIF_COLOR_RGB ? rgb[0] * 10000 + rgb[1] * 100 + rgb[2] : 0x55;
  return 1;
}

TEST_F(DiagTest, ColourAllocation) {
  int32_t pair[2] = {-1, -1};
  ASSERT_EQ(_uif_color_resource(u"foreground", u"red", pair), 1);
  // pair[1] is still -1 because just the foreground was set. Allocation answers 1 for the bad id
  // and for the refused colour alike, so the warnings and the pixel of 0 are what reveal the
  // failure.
  std::string err = uif_stderr_of([&] {
    EXPECT_EQ(_uif_color_allocate(pair[1]), 1);
    EXPECT_EQ(_uif_color_allocate(pair[0]), 1);
  });
  EXPECT_EQ(err, "UIF WARNING: Invalid color id -1\nUIF WARNING: Unable to allocate color red\n");
  EXPECT_EQ(_uif_color_pixel(pair[0]), 0);

  // A copy of the fake's table with one entry replaced, so the other calls behave as before.
  uifBackend granting = fake_backend_table();
  granting.NtAllocColor = &alloc_granted;
  _uif_set_backend(&granting);
  ASSERT_EQ(_uif_color_resource(u"background", u"#001002003", pair), 1);
  err = uif_stderr_of([&] {
    // The foreground refused earlier is asked for again and now gets its pixel: a failed
    // allocation is not final.
    _uif_color_allocate(pair[0]);
    _uif_color_allocate(pair[1]);
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(_uif_color_pixel(pair[0]), 0x55);
  EXPECT_EQ(_uif_color_pixel(pair[1]), 10203);
  // Ids past the end and below zero both answer 0 instead of reading outside the table.
  EXPECT_EQ(_uif_color_pixel(99), 0);
  EXPECT_EQ(_uif_color_pixel(-1), 0);
}

int s_font_calls = 0;
// Finds a font under whatever name it is given, so the call count tells a cached answer from a
// fresh request.
intptr_t font_found(const char*) {
  s_font_calls++;
  return 77;
}

TEST_F(DiagTest, FontsLoadThroughTheBackEndOnce) {
  EXPECT_EQ(_uif_load_font(u"system"), 0);
  EXPECT_EQ(_uif_load_font(nullptr), 0);
  EXPECT_TRUE(fake_log().empty()) << "the System font is never asked for";
  // A font that cannot be loaded is reported as an error and answered with 0, the same value as
  // the System font.
  std::string err = uif_stderr_of([] { EXPECT_EQ(_uif_load_font(u"Arial"), 0); });
  EXPECT_EQ(err, "UIF *ERROR*: Could not load font Arial\n");
  EXPECT_EQ(fake_log(), std::vector<std::string>{"NtGetFontByNameStr Arial"});

  uifBackend fonts = fake_backend_table();
  fonts.NtGetFontByNameStr = &font_found;
  _uif_set_backend(&fonts);
  s_font_calls = 0;
  // The earlier failure for "Arial" does not stick: this call reaches the new back end and gets
  // 77, and the next one is served without it.
  EXPECT_EQ(_uif_load_font(u"Arial"), 77);
  EXPECT_EQ(_uif_load_font(u"Arial"), 77);
  EXPECT_EQ(s_font_calls, 1) << "a found font is cached";
  std::u16string long_name(300, u'x');  // past the fixed buffer
  EXPECT_EQ(_uif_load_font(long_name.c_str()), 77);
  // The repeated long name adds no call, so a name beyond the fixed buffer is cached as well.
  EXPECT_EQ(_uif_load_font(long_name.c_str()), 77);
  EXPECT_EQ(s_font_calls, 2);

  const uifAttribute attributes[] = {{UIF_ATTR_LABEL_FONT, reinterpret_cast<intptr_t>(u"Arial"), 0},
                                     {UIF_ATTR_USER_FONT, reinterpret_cast<intptr_t>(u"Other"), 0},
                                     {UIF_ATTR_LABEL_FONT | UIF_INHERIT_BIT,
                                      reinterpret_cast<intptr_t>(u"System"), 0}};
  EXPECT_EQ(_uif_font_from_attributes(UIF_ATTR_LABEL_FONT, attributes, 3), 0)
      << "the last value counts, its inherit bit ignored";
  // "Other" has not been loaded before and costs the third back end call, after "Arial" and the
  // long name. The missing menu font answers 0 without a call.
  EXPECT_EQ(_uif_font_from_attributes(UIF_ATTR_USER_FONT, attributes, 3), 77);
  EXPECT_EQ(_uif_font_from_attributes(UIF_ATTR_MENU_FONT, attributes, 3), 0);
  EXPECT_EQ(s_font_calls, 3);
}

TEST_F(DiagTest, InertEntriesOfTheFakeSpeakAboveLevelTwo) {
  const uifBackend* backend = _uif_backend();
  std::string out = uif_stdout_of([&] { backend->NtVendor(); });
  EXPECT_EQ(out, "");
  // Setting the variable is enough here, with no level reset as the printer needs. The entry
  // reports on stdout and still answers null.
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", "3");
  out = uif_stdout_of([&] { EXPECT_EQ(backend->NtVendor(), nullptr); });
  EXPECT_EQ(out, "uif/uifsrc/datab() -DUMMY- NtVendor\n");
}

}  // namespace
