// Joins the main loop and the accelerator table to the framework's macro,
// trail, command and shortcut modules: the links the loop reaches them
// through.
#include "uif/nt/ntlinks.h"

#include "uif/nt/ntstate.h"
#include "uif/uifsrc/uifcommand.h"
#include "uif/uifsrc/uifmacro.h"
#include "uif/uifsrc/uifplay.h"
#include "uif/uifsrc/uifshortkey.h"
#include "uif/uifsrc/uifstart.h"
#include "uif/uifsrc/uiftrail.h"

namespace {

void run_macro_step() { _uif_macro_run_step(); }

void play_trail_step() { _uif_trail_play_step(); }

// Returns 0 and leaves the four outputs untouched when the command has no record of its own or the
// record has no key. On success, key points at the record's own string, not at a copy.
int command_shortcut(uifComponent* command, const char** key, int32_t* shift, int32_t* ctrl,
                     int32_t* alt) {
  const uifShortcutKey* record = _uif_get_own_shortcut_key(command);
  if (record == nullptr || record->key == nullptr) return 0;
  *key = record->key;
  *shift = record->shift;
  *ctrl = record->ctrl;
  *alt = record->alt;
  return 1;
}

// Looks the item up with _uif_get_shortcut_key, not the own-key lookup command_shortcut uses, so
// the two may answer differently. Null means there is no text to show.
const char* item_shortcut_text(uifComponent* item) {
  const uifShortcutKey* record = _uif_get_shortcut_key(item);
  return record != nullptr ? record->string : nullptr;
}

int app_function_set() { return _uif_get_app_function() != nullptr ? 1 : 0; }

}  // namespace

// Until this has run, the loop has not been given these functions.
void NtInstallFrameworkLinks() {
  // Value initialisation leaves any link not assigned below null instead of indeterminate.
  NtLoopLinks links{};
  links.macro_step_pending = _uif_macro_step_pending;
  links.macro_run_step = run_macro_step;
  links.trail_play_step = play_trail_step;
  links.trail_flush_pending = _uif_trail_flush_pending;
  links.commands_device = _uif_get_commands_device;
  links.command_shortcut = command_shortcut;
  links.item_shortcut_text = item_shortcut_text;
  links.app_function_set = app_function_set;
  NtSetLoopLinks(&links);
}
