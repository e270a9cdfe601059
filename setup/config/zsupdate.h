// Product update: the user files saved before an update and put back after
// it, the parts of the old release removed, the old programs deleted, and
// the start-up scripts written again.
#pragma once
#include <string>
#include <vector>

#include "setup/zsstate.h"

// The saved and removed items of an action type (paths relative to the load
// point, "/" separators, a trailing "/" for a directory); 0 for a type
// without lists.
int zs_update_save_items(int type, const char* const** items, int* count);
int zs_update_remove_items(int type, const char* const** items, int* count);
// The program names deleted from each chosen architecture's obj directory.
void zs_update_old_programs(const char* const** names, int* count);

// Deletes the named files of every chosen architecture's obj directory, or
// none of them: 0 (nothing deleted, the report printed) when one of them
// cannot be deleted.
int zs_remove_old_programs(const char* loadpoint, const char* const* names, int count);
// Moves items from one root to the other; the number of items that could
// not be moved. Saving (`restore` 0) never replaces an item that is already
// at the destination; putting back (`restore` 1) sets the new item aside and
// drops it only once the saved one is in place.
int zs_move_items(const char* from_root, const char* to_root, const char* const* items, int count,
                  int restore);
int zs_backup_items(const char* loadpoint, const char* const* items, int count);
// 1 when every saved item is back and update_backup is gone; 0 keeps
// update_backup and names it in the end-of-run messages.
int zs_restore_items(const char* loadpoint, const char* const* items, int count);
// Flagship updates: each chosen architecture's NC post database is copied
// to a new version of ncpost_dbf.bak beside it; the copies become items to
// save (and later to restore) and the NC post directories items to remove.
// The module keeps both lists until the restore.
int zs_collect_ncpost_items(const char* loadpoint);
void zs_ncpost_items(std::vector<std::string>* saved, std::vector<std::string>* removed);
int update_remove_items(const char* loadpoint, const char* const* items, int count);
int restore_saved_files(int type, const char* loadpoint);
int zs_mk_newcmds(const SetupAction* action);
int zs_regen_cmds(const char* loadpoint);

// The update's entry: keeps the load point and type, then asks whether to
// go on (type 59 goes on without a question).
void zs_produpdate(int type, const char* loadpoint);
// The question: message 803, the saved items, message 804; yes runs
// save_and_rm_files, no leaves everything as it is.
void zs_confirm_update(const char* loadpoint, const char* const* items, int count);
// Deletes the old programs, saves the user's items into update_backup,
// removes the old release's parts and starts the perform step: its result,
// or 0 when the update stopped before anything was removed.
int save_and_rm_files();
// After a failed or cancelled copy the restore does not run: each updated
// load point's update_backup is named in the end-of-run messages (830).
void zs_update_copy_failed();

// Deletes a file or a directory tree; a symbolic link goes as a link and
// what it points to stays. 1 when nothing is left under the name.
int zs_delete_tree(const char* path);
