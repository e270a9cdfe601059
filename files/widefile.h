// Wide-name file access: splitting wide paths, and opening, testing,
// finding, deleting and describing files by wide name. Names are written in
// lower case; an existing file is found whatever the case of its name and
// type, and a version-1 file also without its version suffix.
#pragma once
#include <cstdint>
#include <cstdio>

#include "foundation/wtext.h"

// Wide names hold at most 255 characters; outputs hold this many units.
constexpr int32_t ZEL_WIDE_NAME_UNITS = 256;

// Outputs may be NULL; each holds 256 characters.
void zel_split_path_ws(const ZelWchar* path, ZelWchar* dir, ZelWchar* base, ZelWchar* ext);
// Directory, name, type and version texts (outputs may be NULL); 1.
int zel_split_file_ws(const ZelWchar* path, ZelWchar* dir, ZelWchar* name, ZelWchar* type,
                      ZelWchar* version);

// Mode "r" opens the file found under the case variants; any other mode
// opens the lower-case name. NULL when it cannot be opened.
FILE* zel_fopen_ws(const ZelWchar* name, const char* mode);
// Flags 0 (read only) open the file found; others the lower-case name. The
// descriptor, or -1.
int zel_open_ws(const ZelWchar* name, int flags, int pmode);
// Mode 0 exists, 2 write, 4 read, 6 both: 0 accessible, -1 not.
int zel_access_ws(const ZelWchar* name, int mode);
int zel_exists_ws(const ZelWchar* name);
// 1 and the name the file was found under (`found` may be NULL), or 0.
int zel_find_file_ws(const ZelWchar* name, ZelWchar* found);
int zel_try_file_name_ws(const ZelWchar* dir, const ZelWchar* name, const ZelWchar* type,
                         const ZelWchar* version, ZelWchar* found);
void zel_lower_file_ws(const ZelWchar* path, ZelWchar* out);
// Nonzero when the file (its lower-case name) was deleted.
int zel_delete_file_ws(const ZelWchar* name);
int zel_remove_ws(const ZelWchar* name);
// 1 and the time in seconds since 1970 (`time` may be NULL), 0 when the
// file does not exist.
int zel_file_mtime_ws(const ZelWchar* name, int64_t* time);
int zel_file_ctime_ws(const ZelWchar* name, int64_t* time);

// The current directory's operating-system name; `out` holds 256 units,
// `size` is not read.
void zel_getcwd_ws(ZelWchar* out, int size);
// The run-time library's current directory into `buffer` (256 bytes);
// NULL when it cannot be had.
char* zel_getcwd(char* buffer);
int zel_chdir_ws(const ZelWchar* dir);
// 1 when the operating-system form of the name exists (written to `out`).
int zel_os_name_ws(const ZelWchar* in, ZelWchar* out);
int zel_is_rooted_ws(const ZelWchar* path);
// NULL or empty: the current directory.
int zel_can_write_ws(const ZelWchar* path);
// 0 deleted, -1 not.
int zel_delete_highest_version_ws(const ZelWchar* name);
