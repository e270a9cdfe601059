// The path step of the per-action loop: the dialog "path" with its drive
// choice and directory tree, the list of earlier installations "dbpaths",
// the load-point rules by action type and the console page.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "setup/zsstate.h"
#include "uif/uifsrc/uif.h"

// The path step of the current action: the dialog in GUI mode, else the
// console page. 1.
int zs_ask_path();
void zs_txt_path();
// Ends the step: the architecture and language step of the action.
int zs_path_done();

void zs_path_ok_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_link_toggle_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_show_dbpaths(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void zs_dbpaths_ok_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);

// 1 when `path` (256 characters) is acceptable as the current action's load
// point, canonical in place; else 0 with the reason in `message` (256 wide
// characters). An existing directory keeps the mode it had, and a new one
// is tested by making it and removing again every directory so made.
int zs_check_path(char* path, ZelWchar* message);
// 1 when `path` is acceptable as the command-file directory of `loadpoint`.
int zs_check_linkpath(char* path, const char* loadpoint, ZelWchar* message);
// The type rules for the current action, and by type and update flag.
int zs_wants_new_dir();
int zs_needs_existing_dir();
int zs_type_wants_new_dir(int type, int update);
int zs_type_needs_existing_dir(int type, int update);

// The earlier installations recorded for `action`'s type into `list` (an
// xarray, emptied first): 1 when there is at least one.
int zs_get_prev_installs(ZsName** list, const SetupAction* action);
// The registry prefix of the product's counted installations.
void zs_get_install_item(char* out);

// The directory the step offers first (256 characters). With `warn` an
// unset VLUX_DATA for types 20 and 21 is shown in an error box.
void zs_get_default_path(char* out, int warn);
void zs_set_lastpath(const char* path);
const char* zs_get_lastpath();
// The parent of STRV_HOME, empty when it is not set.
const char* zs_get_strv_home_parent();

// The drive list: an xarray of wide strings of 256 characters.
using ZsDriveName = ZelWchar[256];
int tree_init(ZsDriveName** drives, int* index);
void tree_free_drives(ZsDriveName** drives);
void tree_print_drives(ZsDriveName* drives);
int tree_expand_dir(const char* node, const char* device, const char* tree);
int tree_collapse_dir(const char* node, const char* device, const char* tree);
int tree_set_dir_value(const char* path, const char* device, const char* tree);
void set_drive_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
// The drive choice's work: the tree shows `drive` ("X:\\") as its only root,
// unless it shows it already.
int tree_set_drive(const char* drive, const char* device, const char* tree);
void tree_expand_branch_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void tree_collapse_branch_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);
void tree_activate_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info);

// Forgets the last chosen load point and STRV_HOME's parent (tests).
void zs_path_reset();
