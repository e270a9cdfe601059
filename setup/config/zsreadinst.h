// Reading an existing installation: the configuration entries rebuilt from
// the start-up scripts of the load point's bin directory, the server list,
// and for the PDM product its database paths and Oracle settings.
#pragma once
#include "setup/zsstate.h"

// Reads everything with a working dialog shown (when the load point
// exists). The end-of-run messages it adds follow those of this pass.
int zs_read_installation(const char* loadpoint);
int zs_read_inst_settings(const char* loadpoint);
// Appends the entries read; 1.
int zs_read_inst_configs(const char* loadpoint);
// Fills the script fields of `entry`; 1 when a main-command or a
// network-renderer script was found.
int zs_find_config_scripts(const char* loadpoint, ConfigEntry* entry);
