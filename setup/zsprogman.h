// Program Manager groups and items over DDE, and the help text of the
// current dialog.
#pragma once
#include <string>

#include "foundation/wtext.h"

constexpr const char* ZS_PROGMAN_GROUP = "VO/Zeverur";

int zs_dde_init();
void zs_dde_uninit();
// Sends one command; 1 when Program Manager accepted it.
int zs_progman_exec(const char* command);

// Each forms its command with every text argument in double quotes and
// sends it; 0 without sending anything when an argument holds a double
// quote or a control character.
int zs_progman_create_group(const char* group);
int zs_progman_delete_group(const char* group);
int zs_progman_show_group(const char* group, long show);
int zs_progman_add_item(const char* command_line, const char* name, const char* icon);
int zs_progman_delete_item(const char* name);
int zs_progman_reload(const char* group);
int zs_progman_replace_item(const char* name);
int zs_progman_exit(int flag);
// The command text an operation sends (for the operations above); 0 when
// an argument cannot be sent.
int zs_progman_command(const char* op, const char* const* args, int count, std::string* out);

int zs_add_progman_items(int action_type);

// The dialog whose help zs_showhelp shows: set by the dialog module each
// time it creates or raises a dialog.
void zs_set_help_dialog(const char* name);
int zs_showhelp();
// The help text of `dialog` (built on first use and kept): 1, or 0 when the
// dialog has no help row.
int zs_help_text(const char* dialog, const ZelWchar** text);
