// Settings: the metrics and colours, the ZEL_UI_* readers and their reports,
// the version the base layer answers and the default locale.
#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "ui_support.h"
#include "uisettings.h"

namespace {

using UiSettingsTest = UiTest;

// An index nobody defines, below zero or far above the table, is answered with 0 rather than an
// error, so a caller cannot tell an unknown metric from one that is really 0.
TEST_F(UiSettingsTest, MetricsAndColoursOfTheStandardSettings) {
  struct Case {
    int index;
    int value;
  };
  const Case cases[] = {
      {SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768},
      {SM_CXVSCROLL, 16},  {SM_CYHSCROLL, 16},
      {SM_CYCAPTION, 19},  {SM_CYMENU, 19},
      {SM_CXFRAME, 4},     {SM_CYFRAME, 4},
      {SM_CXDLGFRAME, 3},  {SM_CYDLGFRAME, 3},
      {SM_CXBORDER, 1},    {SM_CXICON, 32},
      {SM_CYICON, 32},     {-1, 0},
      {9999, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
  // The count is one past the last colour index. It gives 0, the same value as black, so the
  // answer alone does not show a bad index.
  EXPECT_EQ(GetSysColor(kWinSysColorCount), 0u);
  EXPECT_FALSE(win_ui_palette_display());
}

// The first half calls the parser directly on values in memory; the second half goes through the
// environment and win_ui_settings_reset(), where a refused value must also be reported on stderr.
TEST_F(UiSettingsTest, TheVariablesAreReadAndBadValuesReported) {
  struct Case {
    const char* name;
    const char* value;
    bool ok;
    int width, height;
    bool palette;
  };
  // A refused row must leave the defaults whole: "99999x600" may not keep its valid height of 600,
  // so 1024 by 768 is expected. The separator is taken in either case. The ZEL_UI_WINVER rows
  // check acceptance and that the other settings stay untouched.
  const Case cases[] = {
      {"ZEL_UI_SCREEN", "800x600", true, 800, 600, false},
      {"ZEL_UI_SCREEN", "640X480", true, 640, 480, false},
      {"ZEL_UI_SCREEN", "800", false, 1024, 768, false},
      {"ZEL_UI_SCREEN", "0x0", false, 1024, 768, false},
      {"ZEL_UI_SCREEN", "99999x600", false, 1024, 768, false},
      {"ZEL_UI_SCREEN", "-800x600", false, 1024, 768, false},
      {"ZEL_UI_SCREEN", "800x600x1", false, 1024, 768, false},
      {"ZEL_UI_PALETTE", "1", true, 1024, 768, true},
      {"ZEL_UI_PALETTE", "0", true, 1024, 768, false},
      {"ZEL_UI_PALETTE", "yes", false, 1024, 768, false},
      {"ZEL_UI_WINVER", "3.51", true, 1024, 768, false},
      {"ZEL_UI_WINVER", "4.0", true, 1024, 768, false},
      {"ZEL_UI_WINVER", "4", false, 1024, 768, false},
      {"ZEL_UI_WINVER", "3.5a", false, 1024, 768, false},
      {"ZEL_UI_WINVER", "300.1", false, 1024, 768, false},
  };
  for (const Case& c : cases) {
    // Each row starts from fresh defaults, or the 800x600 of the first row would show up in the
    // rows that expect 1024x768.
    UiSettings settings = ui_settings_defaults();
    std::string error;
    EXPECT_EQ(ui_settings_parse(c.name, c.value, &settings, &error), c.ok) << c.value;
    EXPECT_EQ(settings.screen_width, c.width) << c.value;
    EXPECT_EQ(settings.screen_height, c.height) << c.value;
    EXPECT_EQ(settings.palette_display, c.palette) << c.value;
    if (!c.ok) {
      // A report has to quote both the variable and the value, so that a user can find the bad
      // setting from the text alone.
      EXPECT_NE(error.find(c.name), std::string::npos) << error;
      EXPECT_NE(error.find(c.value), std::string::npos) << error;
    }
  }
  // Through the environment: a bad value keeps the default and is kept for
  // the caller to see.
  setenv("ZEL_UI_SCREEN", "800x600", 1);
  win_ui_settings_reset();
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_STREQ(win_ui_settings_error(), "");
  setenv("ZEL_UI_SCREEN", "huge", 1);
  // The capture starts before the reset because the report is written while the reset reads the
  // variable.
  testing::internal::CaptureStderr();
  win_ui_settings_reset();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("ZEL_UI_SCREEN: \"huge\""), std::string::npos) << said;
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_NE(std::string(win_ui_settings_error()).find("ZEL_UI_SCREEN"), std::string::npos);
  // The variable goes first and the reset second; the other way round the reset would read "huge"
  // again and later tests would inherit the error.
  unsetenv("ZEL_UI_SCREEN");
  win_ui_settings_reset();
}

TEST_F(UiSettingsTest, ASetScreenSizeMovesWhatFollowsFromIt) {
  win_ui_set_screen(640, 480);
  const HWND w = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 100, 100});
  ShowWindow(w, SW_SHOWMAXIMIZED);
  RECT client;
  GetClientRect(w, &client);
  // The maximised client area is as wide as the screen that was just set, so no width is lost to
  // the sizing frame.
  EXPECT_EQ(client.right, 640);
  win_ui_set_screen(10, 10);  // out of range: ignored
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
}

TEST_F(UiSettingsTest, TheSetVersionAndTheDefaultLocale) {
  win_set_version(3, 51);
  OSVERSIONINFOA info = {};
  // The caller states the structure's size before the call. 148 is five 4-byte fields plus the
  // 128-byte service pack string.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_EQ(sizeof info, 148u);
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 3u);
  EXPECT_EQ(info.dwMinorVersion, 51u);
  // The major version sits in the lowest byte and the minor in the next, so 3.51 packs as 0x3303
  // in the low word. The top bit is clear, as on the NT line.
  const DWORD packed = GetVersion();
  EXPECT_EQ(packed & 0xFF, 3u);
  EXPECT_EQ((packed >> 8) & 0xFF, 51u);
  EXPECT_EQ(packed & 0x80000000u, 0u);
  win_set_version(0, 0);
  ASSERT_TRUE(GetVersionExA(&info));
  // Folding minor and major into one number makes a single comparison enough: 3.51 gives 51003,
  // and that must be gone once the version is set to 0, 0.
  EXPECT_NE(info.dwMinorVersion * 1000 + info.dwMajorVersion, 51u * 1000 + 3);

  // The code page is shared state, so it is put back at the end. The checks in between are
  // EXPECTs, which do not leave the test early and skip the restore.
  const UINT saved = GetACP();
  win_set_ansi_code_page(932);
  // The locale follows the code page: 932 gives Japanese, 0x0411, and turns the double-byte metric
  // on, while 1252 gives US English, 0x0409.
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetSystemMetrics(SM_DBCSENABLED), 1);
  win_set_ansi_code_page(1252);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0409u);
  win_set_ansi_code_page(saved);
}

TEST_F(UiSettingsTest, SetSysColorsChangesAColourAndTellsEveryTopLevelWindow) {
  const HWND a = top(WS_POPUP, {0, 0, 10, 10}, "a");
  const HWND b = top(WS_POPUP, {0, 0, 10, 10}, "b");
  ui_log().clear();
  // Element 999 does not exist. It is passed over without failing the call or stopping the valid
  // colour beside it.
  const int elements[] = {COLOR_WINDOW, 999};
  const COLORREF colours[] = {RGB(1, 2, 3), RGB(4, 5, 6)};
  ASSERT_TRUE(SetSysColors(2, elements, colours));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(1, 2, 3));
  std::vector<HWND> told;
  for (const Logged& l : ui_log()) {
    if (l.message == WM_SYSCOLORCHANGE) told.push_back(l.hwnd);
  }
  // The windows are told from the top of the Z order down, once each: b was made last, so it lies
  // above a and hears first.
  EXPECT_EQ(told, (std::vector<HWND>{b, a}));
  win_ui_settings_reset();
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
}

TEST_F(UiSettingsTest, BeepsAreCountedNotSounded) {
  // The counter is compared with its earlier value, so the test does not depend on it starting at
  // zero.
  const int before = win_ui_beep_count();
  MessageBeep(MB_OK);
  MessageBeep(MB_ICONHAND);
  EXPECT_EQ(win_ui_beep_count(), before + 2);
}

}  // namespace
