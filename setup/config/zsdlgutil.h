// Services the configuration dialogs share: the way home through the
// wizard's hooks, the action the dialog queue stands at, error boxes by
// message number, and field texts as multibyte strings.
#pragma once
#include <cstdint>

#include "setup/zsstate.h"
#include "uif/uifsrc/uif.h"

// Back to the first dialog through the wizard's hook; without one the
// installation state is emptied.
void zs_dlg_go_home();
// The wizard's question before going home, when the hook is set.
void zs_dlg_confirm_home();
void zs_dlg_go_home_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_dlg_confirm_home_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
// Goes on with the next queued dialog.
void zs_dlg_next_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
// The action whose queued dialogs are running (NULL when none), and its
// load point ("" when none).
SetupAction* zs_dlg_current_action();
const char* zs_dlg_current_loadpoint();
// An error box with the text of message `number` and its argument.
void zs_dlg_error_box(int number, const char* argument = "");
// An error box with the title text of message `number`.
void zs_dlg_error_box_title(int number);
// The help button of a form made insensitive and hidden.
void zs_dlg_no_help(const char* dialog);
// Sets a field to a multibyte text.
void zs_dlg_put_text(const char* dialog, const char* name, const char* text);
// The text of a field, multibyte and cut at its first line end (empty when
// it has none); 0 when it is longer than a record's field holds, since a
// cut name or path would name something else.
int zs_dlg_read_field(const char* dialog, const char* name, char* out);
