// The settings record of the windowing layer and the reader of its ZEL_UI_*
// variables. Internal to platform/ui.
#pragma once
#include <string>
#include <string_view>

#include "platform/winuser.h"

constexpr int kUiScreenMin = 64;
constexpr int kUiScreenMax = 4096;

struct UiSettings {
  int screen_width = 1024;
  int screen_height = 768;
  bool palette_display = false;
  bool echo = false;  // ZEL_UI_ECHO: titles and progress on standard error
  COLORREF colours[kWinSysColorCount] = {};
};

// The settings in force (read from the variables at the first use).
UiSettings& ui_settings();
// The standard settings, with no variable read.
UiSettings ui_settings_defaults();

// Applies the text of one variable (ZEL_UI_SCREEN, ZEL_UI_PALETTE,
// ZEL_UI_ECHO or ZEL_UI_WINVER) to `settings` (the version is only checked: it is kept by
// the base layer); false with a report naming the variable and the value in
// `error` when the text is not of its form, and `settings` left as it was.
bool ui_settings_parse(std::string_view name, std::string_view value, UiSettings* settings,
                       std::string* error);
