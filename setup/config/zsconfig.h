// Configuration entries: the list operations, comparison and
// classification, and the passes that remove, create and rewrite the
// command files of the entries.
#pragma once
#include "setup/zsstate.h"

ConfigEntry* zs_new_config();
void zs_free_config(ConfigEntry* entry);
ConfigEntry* zs_get_configs();
void zs_set_configs(ConfigEntry* head);
int zs_count_configs();
int zs_append_config(ConfigEntry* entry);
ConfigEntry* zs_find_config(const char* name, ConfigEntry* head);
int zs_remove_config(const char* name);

// 1 when the field is set and another entry of the current list holds the
// same command name; names that differ only in case are the same script.
int zs_config_dup_cmd(const ConfigEntry* entry);
int zs_config_dup_nacmd(const ConfigEntry* entry);
int zs_config_dup_vluxcmd(const ConfigEntry* entry);
int zs_config_dup_rtcmd(const ConfigEntry* entry);
int zs_config_dup_simcmd(const ConfigEntry* entry);
int zs_config_differs(const ConfigEntry* a, const ConfigEntry* b);

int zs_classify_cfgs(ZsName** removed, ZsName** added, ZsName** changed, ZsName** unchanged);
int zs_remove_old_cmds(ZsName** removed, const SetupAction* action);
int zs_create_new_cmds(ZsName** added, const SetupAction* action);
int zs_update_changed_cmds(ZsName** changed, const SetupAction* action);
int zs_make_config_cmds(const ConfigEntry* entry, const char* loadpoint, const char* cmddir);
int zs_update_config_cmds(const char* loadpoint, const char* cmddir, const ConfigEntry* n,
                          const ConfigEntry* o);
