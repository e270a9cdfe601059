// libFuzzer target for the readers of the ZEL_UI_* variables: any text, for
// any of them, is taken or refused with a report, and a taken value is within
// its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "uisettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"ZEL_UI_SCREEN", "ZEL_UI_PALETTE", "ZEL_UI_WINVER",
                                       "ZEL_UI_ECHO", "ZEL_UI_OTHER"};
  if (size == 0) return 0;
  const char* name = kNames[data[0] % 5];
  const std::string_view value(reinterpret_cast<const char*>(data + 1), size - 1);
  UiSettings settings = ui_settings_defaults();
  std::string error;
  const bool ok = ui_settings_parse(name, value, &settings, &error);
  if (ok != error.empty()) abort();
  if (settings.screen_width < kUiScreenMin || settings.screen_width > kUiScreenMax ||
      settings.screen_height < kUiScreenMin || settings.screen_height > kUiScreenMax) {
    abort();
  }
  if (!ok && error.find(name) == std::string::npos) abort();
  return 0;
}
