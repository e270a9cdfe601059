// Services the configuration dialogs share.
#include "setup/config/zsdlgutil.h"

#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "setup/config/zscmdfile.h"
#include "setup/zsmsgbox.h"
#include "setup/zsqueue.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifvalue.h"

// Sends the common dialog moves through the wizard's hook table and the shared installation state.
// The callbacks ignore their arguments and only forward, either to the home functions or to the
// dialog queue. The current action is looked up from the queue position on each call, and the load
// point is derived from that lookup. Texts pass through fixed buffers on the stack sized by
// ZS_PATH_SIZE.
void zs_dlg_go_home() {
  ZsWizardHooks* hooks = zs_wizard_hooks();
  if (hooks->go_home != nullptr) {
    hooks->go_home();
  } else {
    zs_reset_state();
  }
}

void zs_dlg_confirm_home() {
  ZsWizardHooks* hooks = zs_wizard_hooks();
  if (hooks->confirm_home != nullptr) hooks->confirm_home();
}

void zs_dlg_go_home_cb(void*, intptr_t, uifCallbackInfo*) { zs_dlg_go_home(); }
void zs_dlg_confirm_home_cb(void*, intptr_t, uifCallbackInfo*) { zs_dlg_confirm_home(); }
void zs_dlg_next_cb(void*, intptr_t, uifCallbackInfo*) { process_dialogs(); }

SetupAction* zs_dlg_current_action() {
  int action = 0, dialog = 0;
  SetupState* state = zs_get_state();
  if (state->actions == nullptr) return nullptr;
  zs_get_dialog_pos(&action, &dialog);
  // The queue position can lie outside the action list, so it is checked before it serves as an
  // index; the load point lookup turns the null into "".
  if (action < 0 || action >= XAR_COUNT(&state->actions)) return nullptr;
  return &state->actions[action];
}

const char* zs_dlg_current_loadpoint() {
  const SetupAction* a = zs_dlg_current_action();
  return a != nullptr ? a->loadpoint : "";
}

void zs_dlg_error_box(int number, const char* argument) {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, number, argument);
  zs_errbox(text);
}

void zs_dlg_error_box_title(int number) {
  ZelWchar text[ZS_PATH_SIZE];
  zs_titlemsg(number, text);
  zs_errbox(text);
}

void zs_dlg_no_help(const char* dialog) {
  uif_set_active(dialog, "pshelp", 0);
  uif_set_comp_visible(dialog, "pshelp", 0);
}

void zs_dlg_put_text(const char* dialog, const char* name, const char* text) {
  ZelWchar wide[ZS_PATH_SIZE + 1];
  strtows(wide, text);
  uif_set_value(dialog, name, reinterpret_cast<intptr_t>(wide));
}

int zs_dlg_read_field(const char* dialog, const char* name, char* out) {
  // Emptied first, so that a field without a value gives an empty string and still returns 1.
  out[0] = '\0';
  intptr_t value = 0;
  if (uif_get_value(dialog, name, &value) != 1 || value == 0) return 1;
  const auto* text = reinterpret_cast<const ZelWchar*>(value);
  int n = 0;
  while (text[n] != 0 && text[n] != '\n') n++;
  zs_strip_newline(text, out);
  // The count is of wide characters before the first line end: a first line of ZS_PATH_SIZE - 1
  // characters passes, one of ZS_PATH_SIZE gives 0.
  return n < ZS_PATH_SIZE ? 1 : 0;
}
