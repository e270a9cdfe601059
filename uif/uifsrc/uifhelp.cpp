// Help requests: a topic or a command sent to the user-guide program as
// one bounded message, and the help button that falls back to the
// "hlperr" popup when no help can be shown.
#include "uif/uifsrc/uifhelp.h"

#include <cstring>
#include <string>

#include "foundation/wstring.h"
#include "messages/zelguide.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

std::string app_name() {
  const char* name = zelguide_get_app_name();
  return name != nullptr ? name : "";
}

}  // namespace

int _uif_help_topic(const ZelWchar* topic) {
  if (topic == nullptr || zelguide_available() != 1) return 0;
  std::string app = app_name();
  const char* converted = wstostr_static(topic);
  std::string text = converted != nullptr ? converted : "";
  if (app.size() + text.size() + 0 + 4 >= static_cast<size_t>(ZELGUIDE_MESSAGE_SIZE)) return 0;
  std::string request = "!" + app + "!" + text + "!!";
  return zelguide_send_msg(request.c_str());
}

int _uif_help_command(const char* name) {
  if (name == nullptr || zelguide_available() != 1) return 0;
  std::string app = app_name();
  if (app.size() + std::strlen(name) + 3 > static_cast<size_t>(ZELGUIDE_MESSAGE_SIZE - 1)) return 0;
  std::string request = "!" + app + "!" + name + "!";
  return zelguide_send_msg(request.c_str());
}

void _uif_help_button_cb(void* user_data, intptr_t, uifCallbackInfo*) {
  const auto* key = static_cast<const ZelWchar*>(user_data);
  if (key != nullptr && key[0] != 0 && _uif_help_topic(key) != 0) return;
  uif_create_blocking_popup("hlperr", "helperror2", nullptr, 0);
}
