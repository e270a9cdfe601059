// Permission trees: setting the modes of a directory tree, and the owner
// ids passed along (unused on this platform).
#pragma once

// 0 on success; -1 when the directory cannot be entered or its own mode not
// set; 1 when it cannot be listed. Links inside the tree are left alone.
int zs_recur_chmod(const char* dir, int mode, int uid, int gid);
int zs_get_uid();
int zs_get_gid();
