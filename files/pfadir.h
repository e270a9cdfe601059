// Directories as ZelFile records: making them with their parents, temporary
// directories, deleting and moving whole trees.
#pragma once
#include "files/pfa.h"

int pfa_make_dir(ZelFile* rec);
int pfa_make_temp_dir(ZelFile* rec);
int pfa_delete_dir(ZelFile* rec, int recursive, int force);
int pfa_move_dir(ZelFile* src, ZelFile* dst);
// 1 when every entry below `dir` is (or, with force, can be made) writable.
int pfa_dir_deletable(ZelFile* dir, int force);
int pfa_remove_tree(ZelFile* dir);
