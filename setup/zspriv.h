// The setup's services towards the system itself: its environment table,
// the test whether the user may install, registry records below the
// family's key, and the install counters.
#pragma once
#include "setup/zstables.h"

int zs_putenv(const char* name, const char* value);
// The number of names the table holds, for tests.
int zs_putenv_count();
int zs_check_priv();
// `text` holds 256 characters.
int zs_check_admin(char* text);
int zs_lacks_admin(char* text);
int zs_priv_test();
int zs_registry_test();
int zs_reg_set(const char* key, const char* value, const char* text);
// `text` holds 256 characters; longer values are cut there.
int zs_reg_get(const char* key, const char* value, char* text);
int zs_count_install(int action_type, const char* loadpoint);
// The per-action system step after an action's permissions are set: the
// bin directory into autoexec.bat's path (messages 813 and 814) and the
// install counter. 1.
int zs_register_install(const SetupAction* action, const ActionTypeRow* row);
