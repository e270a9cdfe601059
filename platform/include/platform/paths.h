// The path boundary of the platform layer: the platform root, the drive
// table, the current drive with a current directory per drive, and the
// translation between the Windows-form names the system keeps and native
// paths. Every file operation of the system crosses here.
#pragma once
#include <cstddef>
#include <string>

#include "platform/base.h"

// The platform root: $ZEL_PLATFORM_ROOT, else $XDG_DATA_HOME/zel, else
// ~/.local/share/zel. Read once (until win_platform_reset); not created.
// NULL when none of these names a directory (no home is known).
const char* win_platform_root();
// Creates the root directory (and its parents) when missing; 1 ok, 0 failed,
// also for a root that another user owns or that others may write.
BOOL win_platform_root_make();
// 1 when `path` is owned by this process's user and writable by nobody else
// (and, without follow_links, is no symbolic link); else a line on standard
// error naming `what`, the path and what is wrong, last error
// ERROR_ACCESS_DENIED, and 0.
BOOL win_check_private(const char* path, const char* what, bool follow_links);
// Forgets the root, the drive table, the current drive and every per-drive
// current directory, so that the next call reads them afresh (tests that
// switch ZEL_PLATFORM_ROOT call it).
void win_platform_reset();

// The drive table. Z: is always "/"; C: defaults to "<root>/drive_c"; other
// letters come from the file "<root>/drives" (lines "D=/native/dir" or
// "D=/native/dir;CDFS") or from variables ZEL_DRIVE_<letter> of the same
// value form, the variable winning. The file-system name defaults to "NTFS".
// Tests may give a volume's sizes in bytes behind the file-system name,
// "D=/native/dir;FAT;TOTAL;FREE"; the volume calls then answer those.
constexpr int WIN_DRIVE_COUNT = 26;
// The native root of drive `letter` (either case) into `out`; 1 when the
// drive is mapped, 0 when not or when `out` is too small.
BOOL win_drive_root(char letter, char* out, size_t size);
// The file-system name of a mapped drive ("NTFS", "CDFS", ...), or NULL.
const char* win_drive_fs_name(char letter);
// The sizes a drive's test settings give: 1 with total and free bytes, 0
// for a drive without them (its volume is asked instead).
BOOL win_drive_space(char letter, uint64_t* total, uint64_t* free);

// Current drive and directories. Drives are numbered 1 (A:) to 26 (Z:).
// The current drive starts as the drive whose root is the longest prefix of
// the process's working directory, with that directory as its current one;
// every other drive's current directory starts at its root. Changing the
// current directory also changes the process's working directory, so that
// children start there.
int win_getdrive();
// 0 when the drive is mapped and became current, else -1. A drive whose
// current directory is gone is entered at its root; one whose root cannot be
// entered is refused.
int win_chdrive(int drive);

// Win32 forms. Names may use '\' or '/'; "X:rel" is relative to drive X's
// current directory; "\\host\c$\..." names drive C of this computer; a
// native absolute path ("/opt/cad") reads as Z:\opt\cad, a name with one
// leading '\' is rooted on the current drive.
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);
// Fails (0) with ERROR_PATH_NOT_FOUND for a missing directory or one that is
// not a directory, on an unmapped drive or another computer.
BOOL SetCurrentDirectoryA(const char* path);
// The absolute Windows form of `name` ("C:\dir\file", '\' separators, "."
// and ".." resolved). Returns its length; the size needed with the
// terminator when `size` is too small; 0 on failure. `file_part` (may be
// NULL) receives the address of the last component inside `buffer`, or NULL
// when the name ends with a separator. A drive letter written before '\'
// keeps its case; UNC names ("\\host\share\...") stay in UNC form, and ".."
// never climbs above a drive root or a share.
DWORD GetFullPathNameA(const char* name, DWORD size, char* buffer, char** file_part);

// Windows form to native path: the absolute form's drive root, then each
// component; where a component does not exist as written, a directory entry
// that matches it regardless of case is used instead (the first in sorted
// order when several do). Components that match nothing stay as written.
// 1 ok; 0 when the drive is not mapped, the host is another computer, or
// `out` is too small.
BOOL win_to_native_path(const char* name, char* out, size_t size);

// The reserved device names of Win32: NUL, CON, PRN, AUX, COM1-COM9 and
// LPT1-LPT9 as the last component of a name, in any case, with any type
// ("nul.txt") and in any directory. The translation refuses them
// (ERROR_FILE_NOT_FOUND): no regular file of such a name is ever made.
enum class WinDevice { none, nul, con, other };
// Is the directory `info` describes this process's working directory or the
// current directory of a drive? (Such a directory cannot be removed.)
BOOL win_is_a_current_directory(const struct stat& info);
WinDevice win_device_of(const char* name);
// The device's own name in capitals ("NUL", "COM1"); empty for none.
std::string win_device_text(const char* name);
// As win_to_native_path, also telling what the translation learnt of its
// result on the way: *known is 1 when *info holds the result's lstat, -1
// when the result is no entry of its directory, 0 when it did not look.
struct stat;
BOOL win_to_native_path_known(const char* name, char* out, size_t size, struct stat* info,
                              int* known);
// The native path of `name` with every component as written, made without
// a look at the disk: what win_to_native_path answers when the name exists
// as written (an open of it that succeeds shows that it does).
BOOL win_native_path_as_written(const char* name, char* out, size_t size);
// Native path to Windows form, under the drive whose root is its longest
// prefix ("/" is always Z:). 1 ok, 0 for a relative path or a small buffer.
BOOL win_from_native_path(const char* native, char* out, size_t size);

// Attributes, as far as the name layer needs them: existence and kind.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_NAME = 123;
// FILE_ATTRIBUTE_DIRECTORY for a directory, ARCHIVE for a regular file,
// READONLY added when the owner may not write, HIDDEN for a name that begins
// with '.', REPARSE_POINT added for a symbolic link (whose other bits are
// its target's; a link whose target is gone reads as ARCHIVE); NORMAL for
// anything else (devices, pipes); INVALID_FILE_ATTRIBUTES
// when missing.
DWORD GetFileAttributesA(const char* name);

// Temporary files, made safe: the file is created (O_EXCL, mode 0600) under
// a fresh unique name "<dir>\<prefix><6 characters><suffix>", so no other
// process can take the name between choice and use. `dir` is in Windows
// form; NULL or empty means the directory of TMP, else TEMP, else
// "<root>/tmp" (created when missing). The Windows-form name goes to `out`.
// 1 made, 0 failed (directory missing, `out` too small, create refused).
BOOL win_create_temp_file(const char* dir, const char* prefix, const char* suffix, char* out,
                          size_t size);
// For tests: the next temporary name takes `run` (6 characters) in place
// of random characters; several calls queue several runs. Shows that a name
// already taken is passed over.
void win_queue_temp_name_chars(const char* run);
// The temporary directory in Windows form with a trailing '\' (TMP, TEMP,
// else "<root>\tmp"); the length, as GetFullPathNameA answers sizes.
DWORD GetTempPathA(DWORD size, char* buffer);
