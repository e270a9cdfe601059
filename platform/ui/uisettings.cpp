// The settings record: screen size, system metrics and colours, palette
// display and the counted beep, set by tests or ZEL_UI_* variables.
#include "uisettings.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/codepage.h"

namespace {

// The standard colours of the display elements, in COLOR_* order.
constexpr COLORREF kDefaultColours[kWinSysColorCount] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(192, 192, 192),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(128, 128, 128),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlighted text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(192, 192, 192),  // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(0, 0, 0),        // 3-D dark shadow
    RGB(223, 223, 223),  // 3-D light
    RGB(0, 0, 0),        // tool tip text
    RGB(255, 255, 225),  // tool tip background
};

// Metrics that do not follow from the screen size.
struct Metric {
  // An SM_* number, matched by a linear search in GetSystemMetrics.
  int index;
  int value;
};
constexpr Metric kFixedMetrics[] = {
    {SM_CXVSCROLL, 16},     {SM_CYHSCROLL, 16},     {SM_CYVSCROLL, 16},    {SM_CXHSCROLL, 16},
    {SM_CYVTHUMB, 16},      {SM_CXHTHUMB, 16},      {SM_CYCAPTION, 19},    {SM_CYMENU, 19},
    {SM_CXBORDER, 1},       {SM_CYBORDER, 1},       {SM_CXDLGFRAME, 3},    {SM_CYDLGFRAME, 3},
    {SM_CXFRAME, 4},        {SM_CYFRAME, 4},        {SM_CXICON, 32},       {SM_CYICON, 32},
    {SM_CXCURSOR, 32},      {SM_CYCURSOR, 32},      {SM_MOUSEPRESENT, 1},  {SM_SWAPBUTTON, 0},
    {SM_CXMIN, 112},        {SM_CYMIN, 27},         {SM_CXSIZE, 18},       {SM_CYSIZE, 18},
    {SM_CXMINTRACK, 112},   {SM_CYMINTRACK, 27},    {SM_CXDOUBLECLK, 4},   {SM_CYDOUBLECLK, 4},
    {SM_CXICONSPACING, 64}, {SM_CYICONSPACING, 64}, {SM_CMOUSEBUTTONS, 3}, {SM_CXEDGE, 2},
    {SM_CYEDGE, 2},
};

constexpr UINT kDoubleClickMs = 500;

struct State {
  bool loaded = false;
  UiSettings settings;
  std::string error;
  // Not touched by load(), so resetting the settings keeps the count; win_ui_beep_reset clears it.
  int beeps = 0;
};

// Built on first use and kept for the life of the process, so references handed out by
// ui_settings() stay valid; a reload overwrites the same object.
State& state() {
  static State s;
  return s;
}

// A decimal number of 1-5 digits within the screen's limits.
bool parse_extent(std::string_view text, int* out) {
  // Five digits at most keep the value to 99999, so the sum below cannot overflow. Leading zeros
  // count as digits: "00800" passes, "000800" does not.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (const char c : text) {
    // Signs and spaces are refused too, so "+800" and " 800" fail.
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < kUiScreenMin || value > kUiScreenMax) return false;
  *out = value;
  return true;
}

// Builds the whole message, for instance: ZEL_UI_ECHO: "2" is not 0 (quiet) or 1 (echo titles and
// progress); the default is kept.
std::string report(std::string_view name, std::string_view value, const char* expected) {
  std::string text(name);
  text += ": \"";
  // A value is shown up to 64 bytes, control characters as '?'.
  for (size_t i = 0; i < value.size() && i < 64; i++) {
    // Taken as unsigned, because where char is signed a byte from 0x80 up would be negative and
    // turn into '?'.
    const auto c = static_cast<unsigned char>(value[i]);
    text += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  if (value.size() > 64) text += "...";
  text += "\" is not ";
  text += expected;
  text += "; the default is kept";
  return text;
}

// Starts again from the defaults and lays the environment over them, so changes made through the
// setters or SetSysColors are lost.
void load(State& s) {
  s.loaded = true;
  s.settings = ui_settings_defaults();
  s.error.clear();
  static const char* const kNames[] = {"ZEL_UI_SCREEN", "ZEL_UI_PALETTE", "ZEL_UI_ECHO"};
  for (const char* name : kNames) {
    const char* value = win_getenv(name);
    if (value == nullptr) continue;
    std::string error;
    // A refused value leaves its setting alone and the loop goes on to the next name.
    if (!ui_settings_parse(name, value, &s.settings, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      // Each error is printed, but just the last one is kept for win_ui_settings_error.
      s.error = error;
    }
  }
}

}  // namespace

UiSettings ui_settings_defaults() {
  UiSettings settings;
  // Only the colours come from the table; the other fields keep what UiSettings itself initialises
  // them to.
  memcpy(settings.colours, kDefaultColours, sizeof settings.colours);
  return settings;
}

UiSettings& ui_settings() {
  State& s = state();
  // The environment is read at the first use. The setters come through here as well, so a later
  // first read cannot overwrite what they set.
  if (!s.loaded) load(s);
  return s.settings;
}

// Checks one name and value and stores the result in `settings`. On failure it returns false with
// the reason in `error` and leaves `settings` unchanged.
bool ui_settings_parse(std::string_view name, std::string_view value, UiSettings* settings,
                       std::string* error) {
  if (name == "ZEL_UI_SCREEN") {
    // Splits at the first x: "800x600" gives "800" and "600". In "800x600x2" the second part is
    // "600x2", which parse_extent refuses.
    const size_t x = value.find_first_of("xX");
    int width = 0;
    int height = 0;
    if (x == std::string_view::npos || !parse_extent(value.substr(0, x), &width) ||
        !parse_extent(value.substr(x + 1), &height)) {
      *error = report(name, value, "a screen size such as 800x600 (64 to 4096 each way)");
      return false;
    }
    // Stored after both numbers have passed, so a bad height cannot leave a new width behind.
    settings->screen_width = width;
    settings->screen_height = height;
    return true;
  }
  if (name == "ZEL_UI_PALETTE") {
    if (value != "0" && value != "1") {
      *error = report(name, value, "0 (true colour) or 1 (a palette display)");
      return false;
    }
    settings->palette_display = value == "1";
    return true;
  }
  if (name == "ZEL_UI_ECHO") {
    if (value != "0" && value != "1") {
      *error = report(name, value, "0 (quiet) or 1 (echo titles and progress)");
      return false;
    }
    settings->echo = value == "1";
    return true;
  }
  if (name == "ZEL_UI_WINVER") {
    // win_parse_version takes a C string, which ends at the first NUL. Cutting there and comparing
    // sizes below refuses a value with bytes hidden behind a NUL.
    const std::string text(value.substr(0, value.find('\0')));
    DWORD major = 0;
    DWORD minor = 0;
    if (text.size() != value.size() || !win_parse_version(text.c_str(), &major, &minor)) {
      *error = report(name, value, "a version such as 3.51 or 4.0");
      return false;
    }
    // The version is only checked; nothing in `settings` changes.
    return true;
  }
  *error = std::string(name) + ": no such setting";
  return false;
}

// Sizes that depend on the screen are worked out from the current settings, so they follow
// win_ui_set_screen at once; the rest come from the fixed table.
int GetSystemMetrics(int index) {
  const UiSettings& settings = ui_settings();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return settings.screen_width;
    case SM_CYSCREEN:
      return settings.screen_height;
    case SM_CYFULLSCREEN:
      // The caption height is taken off: a 600-pixel screen gives 600 - 19 = 581.
      return settings.screen_height - GetSystemMetrics(SM_CYCAPTION);
    case SM_CXMAXIMIZED:
      // A frame is added on both sides: 800 pixels give 800 + 2 * 4 = 808.
      return settings.screen_width + 2 * GetSystemMetrics(SM_CXFRAME);
    case SM_CYMAXIMIZED:
      return settings.screen_height + 2 * GetSystemMetrics(SM_CYFRAME);
    case SM_DBCSENABLED:
      return GetACP() == 932 ? 1 : 0;
    default:
      break;
  }
  for (const Metric& metric : kFixedMetrics) {
    if (metric.index == index) return metric.value;
  }
  // An unknown index also answers 0, just as a metric whose value is 0 does.
  return 0;
}

COLORREF GetSysColor(int index) {
  // An index out of range gives 0, which is also the value of black.
  if (index < 0 || index >= kWinSysColorCount) return 0;
  return ui_settings().colours[index];
}

BOOL SetSysColors(int count, const int* elements, const COLORREF* colours) {
  // A count of 0 may come with null arrays; it changes no colour but still sends the message
  // below.
  if (count < 0 || (count > 0 && (elements == nullptr || colours == nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UiSettings& settings = ui_settings();
  for (int i = 0; i < count; i++) {
    // Unknown elements are skipped, and the others in the same call still take effect.
    if (elements[i] >= 0 && elements[i] < kWinSysColorCount) {
      // Keeps the three colour bytes and drops the top one, where a COLORREF may carry a palette
      // flag: 0x02C0C0C0 becomes 0xC0C0C0.
      settings.colours[elements[i]] = colours[i] & 0xFFFFFF;
    }
  }
  // Every top-level window hears of it; handles first, as a handler may
  // destroy windows.
  std::vector<HWND> tops;
  HWND hwnd = GetTopWindow(nullptr);
  for (; hwnd != nullptr; hwnd = GetWindow(hwnd, GW_HWNDNEXT)) tops.push_back(hwnd);
  for (const HWND top : tops) {
    if (IsWindow(top)) SendMessageA(top, WM_SYSCOLORCHANGE, 0, 0);
  }
  return 1;
}

UINT GetDoubleClickTime() { return kDoubleClickMs; }

BOOL MessageBeep(UINT) {
  state().beeps++;
  return 1;
}

int win_ui_beep_count() { return state().beeps; }
void win_ui_beep_reset() { state().beeps = 0; }

void win_ui_set_screen(int width, int height) {
  UiSettings& settings = ui_settings();
  // If either side is out of range, both keep their old values.
  if (width < kUiScreenMin || width > kUiScreenMax || height < kUiScreenMin ||
      height > kUiScreenMax) {
    return;
  }
  settings.screen_width = width;
  settings.screen_height = height;
}

void win_ui_set_palette_display(BOOL on) { ui_settings().palette_display = on != 0; }
BOOL win_ui_palette_display() { return ui_settings().palette_display ? 1 : 0; }

void win_ui_set_echo(BOOL on) { ui_settings().echo = on != 0; }
BOOL win_ui_echo() { return ui_settings().echo ? 1 : 0; }

void win_ui_settings_reset() { load(state()); }

const char* win_ui_settings_error() {
  // Called for its effect: it makes sure the environment has been read before the error is looked
  // at. The pointer returned next is good until the settings are loaded again.
  ui_settings();
  return state().error.c_str();
}
