// Versioned files: opening the right version of a wide-named file, listing
// and counting versions, renaming all versions at once, renaming and
// deleting with replacement, and deleting directory trees. A version is the
// number after the second dot of a file name (name.typ.3); an existing file
// without a suffix counts as version 1.
#pragma once
#include <cstdint>
#include <cstdio>

#include "foundation/wtext.h"

// Versions of zel_vqd_fopen: no version, or the one chosen by the mode.
constexpr int ZEL_VQD_NO_VERSION = -1;
constexpr int ZEL_VQD_AUTO_VERSION = 0;
// Growth of the version list of zel_get_all_versions.
constexpr int32_t ZEL_VQD_VERSION_GROWTH = 5;

// `version` -1 none, 0 automatic (a mode 'w' makes the next version, 'r'
// reads the highest), n that version; `mode` as for the run-time open.
FILE* zel_vqd_fopen(const ZelWchar* name, int version, const char* mode);
// The highest version of a name without version, opened for reading; the
// name that opened to `found` (256 units), its version to `version`.
FILE* zel_vqd_try_rol_fopen(const ZelWchar* name, ZelWchar* found, int* version);
// 0 when none.
int zel_get_highest_version(const ZelWchar* name);
// The number of versions; `out` gets an xarray of int16_t versions in
// ascending order (the caller frees it), or NULL when there is none.
int zel_get_all_versions(const ZelWchar* name, int16_t** out);
// "name.typ.*" renames every version; 1 success, 0 failure.
int File_rename(const ZelWchar* old_name, const ZelWchar* new_name);
// 0 done, -1 failed.
int zel_rename_replace(const char* old_name, const char* new_name);
int zel_rename_dir_replace(const char* old_name, const char* new_name);
// 1 done, 0 failed.
int zel_rename_lower_ws(const ZelWchar* old_name, const ZelWchar* new_name);
// Up to `attempts` opens, waiting longer between them; `unused` is not read.
FILE* zel_vqd_fopen_retry(const ZelWchar* name, int version, const char* mode, int unused,
                          int attempts);
FILE* zel_vqd_fopen_retry2(const ZelWchar* name, int version, const char* mode, int unused,
                           int attempts);
// 1 deleted, 0 not; force makes entries writable first.
int zel_delete_dir_tree_mb(const char* dir, int force);
int zel_delete_dir_tree_ws(const ZelWchar* dir, int force);

// Narrow forms.
int zel_highest_version_mb(const char* name);
FILE* zel_vqd_fopen_mb(const char* name, int version, const char* mode);
// A version of 0 is the highest one (the name alone when there is none).
int zel_access_version_mb(const char* name, int version, int mode);
int zel_rename_version_mb(const char* old_name, int old_version, const char* new_name,
                          int new_version);
int zel_delete_version_mb(const char* name, int version);
