// Files through the path boundary: the run-time library's calls that take a
// name (in Windows form) or a descriptor, and the Win32 file, directory,
// search, volume and security calls, with fault injection for the writes,
// renames and creates that must not be lost. Names are translated by
// win_to_native_path (paths.h).
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "platform/base.h"
#include "platform/paths.h"

using LONG = int32_t;

// ---- Fault injection ----
// A test (or ZEL_FAULT="write:N", "rename:N", "create:N", several joined by
// ',') makes the N-th call of that kind from now on fail, with ENOSPC for
// writes and creates and EIO for renames (Win32 calls: ERROR_DISK_FULL and
// ERROR_GEN_FAILURE). Counted: every write to a file through a descriptor or
// a stream of this layer (the flush of a stream buffer counts as one write),
// WriteFile on a file, each write of CopyFileA; every win_rename, MoveFileA,
// MoveFileExA and the naming of the copy inside CopyFileA (a rename or a
// link); every creation of a file or
// directory (win_fopen and win_open that make a file, CreateFileA that makes
// one, CreateDirectoryA, win_mkdir, win_create_replacement_file). N counts from 1; 0 switches the kind off.
// ZEL_FAULT_COUNT=<native file> makes the process count its calls of each
// kind (from its first call, with or without ZEL_FAULT) and append to that
// file one line per fault that fired ("<pid> <program> fired write:N") and,
// at exit, its counts ("<pid> <program> counts write:W,rename:R,create:C").
// Child processes inherit both variables: each counts its own calls from 1,
// so "write:N" fails the N-th write of every process of the run that makes
// that many.
enum class WinFaultKind { write, rename, create };
void win_fault_set(WinFaultKind kind, int nth);
// Switches every injected fault off and forgets ZEL_FAULT until it is read
// again at the next call.
void win_fault_reset();

// ---- The run-time library's calls ----

// open() flags that Windows has and this system passes: binary and text mode
// are the same here and are dropped.
constexpr int _O_TEXT = 0x4000;
constexpr int _O_BINARY = 0x8000;
// The owner-write and owner-read bits of the run-time library's _chmod and
// _open permission modes.
constexpr int _S_IREAD = 0400;
constexpr int _S_IWRITE = 0200;

// fopen with a Windows-form name; 'b' and 't' in the mode are accepted (and
// 'x', exclusive creation). Writes go through fault injection; fileno()
// answers the stream's descriptor. Files are created owner read-write plus
// the umask's group/other read (never world-writable). NULL with errno on
// failure (EMFILE when the process has too many open files).
// Every open of this layer refuses to open an existing read-only file (no
// owner-write bit) for writing or truncation (EACCES, ERROR_ACCESS_DENIED),
// whoever asks, refuses to truncate a file that is mapped (EBUSY,
// ERROR_USER_MAPPED_FILE), neither follows nor creates through a link to
// nothing (ENOENT), and creates descriptors close-on-exec unless asked to be
// inheritable.
FILE* win_fopen(const char* name, const char* mode);
// open() with a Windows-form name and the native O_ flags (plus _O_BINARY or
// _O_TEXT); `pmode` as _S_IREAD/_S_IWRITE or Unix bits, capped at 0755 plus
// owner write. -1 with errno on failure.
int win_open(const char* name, int flags, int pmode);
// The descriptor calls of the run-time library; win_write goes through fault
// injection. They answer as read/write/lseek/close do.
int64_t win_read(int fd, void* buffer, size_t size);
int64_t win_write(int fd, const void* buffer, size_t size);
int64_t win_lseek(int fd, int64_t offset, int whence);
int win_close(int fd);

// stat of a Windows-form name (the native record). 0 or -1 with errno.
int win_stat(const char* name, struct stat* out);
// _access: mode 0 exists, 2 writable, 4 readable, 6 both; 0 or -1.
int win_access(const char* name, int mode);
// _chmod: with _S_IWRITE the owner may write; without it every write bit is
// cleared (read-only). Other bits are left as they are. 0 or -1.
int win_chmod(const char* name, int mode);
// Gives `to` the execute bits that `from` has, so that a program copied from
// a CD stays one (Windows knows a program by its name; here the bits say
// it). 0 or -1.
int win_copy_exec_bits(const char* from, const char* to);
int win_mkdir(const char* name);
int win_rmdir(const char* name);
// A read-only file is kept (EACCES), as the run-time library keeps it.
int win_unlink(const char* name);
// rename as Windows does it: an existing target makes it fail (EEXIST).
int win_rename(const char* from, const char* to);
// Syncs the directory that holds `name` (Windows form), so that a file just
// renamed into it keeps its new name after a system crash. 0 or -1.
int win_sync_parent_directory(const char* name);
// Sets access and modification times (seconds since 1970). 0 or -1.
int win_utime(const char* name, int64_t access_time, int64_t modification_time);

// ---- Win32: handles and file contents ----

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_NO_DATA = 232;

// Opens or creates `name` (Windows form) for GENERIC_READ and/or
// GENERIC_WRITE. CREATE_ALWAYS and OPEN_ALWAYS set ERROR_ALREADY_EXISTS when
// the file was there. The share mode is not enforced (Linux has no mandatory
// sharing locks). A security record with bInheritHandle makes the handle
// inheritable. FILE_ATTRIBUTE_READONLY in `flags` creates the file without
// write bits. The handle, or INVALID_HANDLE_VALUE.
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE template_file);
// Reads or writes on a file or pipe handle. ReadFile at the end of a file
// answers 1 with 0 bytes; on a pipe whose writers are all gone it answers 0
// with ERROR_BROKEN_PIPE. WriteFile to a pipe without readers answers 0 with
// ERROR_NO_DATA (the process never gets SIGPIPE). `overlapped` must be NULL.
BOOL ReadFile(HANDLE handle, void* buffer, DWORD size, DWORD* done, void* overlapped);
BOOL WriteFile(HANDLE handle, const void* buffer, DWORD size, DWORD* done, void* overlapped);
// Moves the file position; `distance_high` (may be NULL) holds the upper 32
// bits of the distance and receives those of the new position. Returns the
// lower 32 bits of the new position, or INVALID_SET_FILE_POINTER (a negative
// position is ERROR_NEGATIVE_SEEK); on success the last error is 0.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method);
// Cuts or extends the file at its current position. A size that would cut
// into a mapping or a view of the file is refused (ERROR_USER_MAPPED_FILE).
BOOL SetEndOfFile(HANDLE file);
// The size's lower 32 bits (the upper ones to `high` when not NULL), or
// INVALID_FILE_SIZE with the last error set.
DWORD GetFileSize(HANDLE file, DWORD* high);
BOOL FlushFileBuffers(HANDLE file);

// The run-time library's bridges between descriptors and handles.
// _get_osfhandle: the handle of descriptor `fd` (the descriptor stays the
// run-time library's: CloseHandle of it only forgets it), or -1 with errno
// EBADF. _open_osfhandle: a descriptor for the file or pipe handle (the
// handle's descriptor, which from then on belongs to the run-time library:
// close() of it ends the handle too), or -1.
intptr_t _get_osfhandle(int fd);
int _open_osfhandle(intptr_t handle, int flags);

// ---- Win32: whole files and directories ----

// Refuses directories and read-only files (ERROR_ACCESS_DENIED).
BOOL DeleteFileA(const char* name);
// MoveFileA fails when the target exists (ERROR_ALREADY_EXISTS) and moves a
// file across devices as a copy and a delete; MoveFileExA with
// MOVEFILE_REPLACE_EXISTING replaces a file (never a directory:
// ERROR_ACCESS_DENIED), and copies across devices only with
// MOVEFILE_COPY_ALLOWED, else ERROR_NOT_SAME_DEVICE. Directories move
// within a device only.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
BOOL MoveFileA(const char* from, const char* to);
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);
// A file for writing a replacement of `target` (Windows form): made beside
// it as win_create_temp_file makes files (O_EXCL, a fresh name), then given
// the mode bits the target has, or those a new file would get (0644 less the
// umask) when there is no target, so that renaming it over the target once
// it is complete changes nothing but the contents. Its Windows-form name goes
// to `temp`. 1 made, 0 failed (the directory missing, `temp` too small).
BOOL win_create_replacement_file(const char* target, char* temp, size_t size);
// Copies contents, mode bits and modification time. The copy is written to a
// file beside the target that has no name (where the file system makes such
// files) or a temporary one, and takes the target's name only when
// complete, so a failed copy leaves no file under the target name and an
// existing target untouched.
// `fail_if_exists` refuses an existing target (ERROR_FILE_EXISTS); a
// read-only existing target is refused with ERROR_ACCESS_DENIED.
BOOL CopyFileA(const char* from, const char* to, BOOL fail_if_exists);
constexpr DWORD ERROR_WRITE_PROTECT = 19;
// CopyFileA into a directory that must be writable (the owner-write bit of
// the target's directory, links followed): otherwise 0 with
// ERROR_WRITE_PROTECT and nothing done. The test costs nothing where the
// target's name was looked up in its directory anyway (a new name).
BOOL win_copy_file_to_writable_dir(const char* from, const char* to, BOOL fail_if_exists);
// The security record's bInheritHandle is not read. Fails with
// ERROR_ALREADY_EXISTS when the name exists, ERROR_PATH_NOT_FOUND without
// its parent.
BOOL CreateDirectoryA(const char* name, SECURITY_ATTRIBUTES* security);
// ERROR_DIR_NOT_EMPTY for a directory with entries, ERROR_DIRECTORY (267)
// for a file, ERROR_ACCESS_DENIED for a read-only directory.
BOOL RemoveDirectoryA(const char* name);
// FILE_ATTRIBUTE_READONLY clears every write bit; without it the owner may
// write (nothing becomes group- or world-writable). FILE_ATTRIBUTE_NORMAL
// alone makes a file writable. HIDDEN is accepted for names that begin with
// '.' (which are hidden here) and refused for others (ERROR_ACCESS_DENIED).
// GetFileAttributesA (paths.h) also reports HIDDEN for such names and
// ARCHIVE for regular files.
BOOL SetFileAttributesA(const char* name, DWORD attributes);

// ---- Win32: searches ----

constexpr DWORD MAX_PATH = 260;
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];
};
// Searches the directory of `pattern` ("dir\*.*", "dir\a?c.txt") for names
// that match its last component, ignoring case, with '*' and '?' as Windows
// reads them ("*.*" matches every name, also those without a dot; "*."
// those without one; '?' before a '.' or the end may stand for nothing).
// "." and ".." are reported first, as on Windows, except in a drive's root.
// Names are reported whole (up to MAX_PATH - 1 characters). FindFirstFileA
// answers INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing
// matches (ERROR_PATH_NOT_FOUND without the directory); FindNextFileA
// answers 0 with ERROR_NO_MORE_FILES at the end.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* out);
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* out);
BOOL FindClose(HANDLE search);
// The entry names of directory `dir` (Windows form; NULL or "" is the
// current directory) without "." and "..", in directory order, each handed
// to `add`: a listing without the search's look at every entry, answered
// from the case-blind name index of the directory when it is fresh. 0 with
// ERROR_PATH_NOT_FOUND when the directory cannot be read. `version`, when
// given, receives the version of the names handed over: a number that
// changes whenever the directory's entries change, by this process or
// another (seen at the next look).
BOOL win_list_dir_names(const char* dir, void (*add)(const char* name, void* data), void* data,
                        uint64_t* version = nullptr);
// The version of the names of directory `dir` now, as win_list_dir_names
// gives it; 0 with ERROR_PATH_NOT_FOUND when the directory cannot be read.
BOOL win_dir_names_version(const char* dir, uint64_t* version);
// A FILETIME (100-ns units since 1601) from seconds since 1970, and back.
FILETIME win_filetime_of_unix(int64_t seconds);
int64_t win_unix_of_filetime(const FILETIME& time);

// ---- Win32: volumes ----

// `root` is "X:\" (NULL: the current drive). Free space from statvfs (or
// the drive's sizes of the drive table's test settings), given as clusters
// of 8 sectors of 512 bytes; counts that do not fit 32 bits are clamped to
// 0xFFFFFFFF.
BOOL GetDiskFreeSpaceA(const char* root, DWORD* sectors_per_cluster, DWORD* bytes_per_sector,
                       DWORD* free_clusters, DWORD* total_clusters);
// A count as the 32-bit words of these calls hold it: 0xFFFFFFFF for
// anything larger.
DWORD win_clamp_dword(uint64_t value);
// The same in 64-bit byte counts, for any directory of the volume.
BOOL GetDiskFreeSpaceExA(const char* directory, uint64_t* free_to_caller, uint64_t* total,
                         uint64_t* free_total);
// The mapped drives of the drive table in letter order, each "X:\" with its
// terminator, the list closed by one more; the length without that last
// terminator. When `size` cannot take the list: the size it needs, and
// nothing written.
DWORD GetLogicalDriveStringsA(DWORD size, char* buffer);
// The volume of `root` ("X:\"): the drive letter as volume name, a serial
// from the file system's id, the name limit (255), flags 0, and the
// file-system name from the drive table. Buffers may be NULL.
BOOL GetVolumeInformationA(const char* root, char* volume_name, DWORD volume_name_size,
                           DWORD* serial, DWORD* max_component, DWORD* flags, char* fs_name,
                           DWORD fs_name_size);

// ---- Win32: owners and groups ----
// Security identifiers stand for a user (uid) or a group (gid) of the
// passwd and group databases; a descriptor holds an owner and a group.

constexpr DWORD OWNER_SECURITY_INFORMATION = 0x1;
constexpr DWORD GROUP_SECURITY_INFORMATION = 0x2;
constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;
enum SID_NAME_USE { SidTypeUser = 1, SidTypeGroup = 2 };
struct SID {
  BYTE revision;  // 1
  BYTE kind;      // SidTypeUser or SidTypeGroup
  uint32_t id;    // uid or gid
};
using PSID = SID*;
struct SECURITY_DESCRIPTOR {
  DWORD revision;
  SID owner;
  SID group;
  BOOL has_owner;
  BOOL has_group;
};
// The owner and group of `name` into `descriptor` of `size` bytes (the size
// needed to `needed`; ERROR_INSUFFICIENT_BUFFER when too small).
BOOL GetFileSecurityA(const char* name, DWORD information, SECURITY_DESCRIPTOR* descriptor,
                      DWORD size, DWORD* needed);
BOOL GetSecurityDescriptorOwner(SECURITY_DESCRIPTOR* descriptor, PSID* owner, BOOL* defaulted);
BOOL GetSecurityDescriptorGroup(SECURITY_DESCRIPTOR* descriptor, PSID* group, BOOL* defaulted);
// The account name of a user or group identifier; the domain is the
// computer name. Sizes as GetComputerNameA; ERROR_NONE_MAPPED for an id
// without a name.
BOOL LookupAccountSidA(const char* system, PSID sid, char* name, DWORD* name_size, char* domain,
                       DWORD* domain_size, SID_NAME_USE* use);
// The identifier of a user name, else of a group name (`system` NULL: this
// computer; another gives ERROR_NONE_MAPPED); `sid_size` as for the buffers.
BOOL LookupAccountNameA(const char* system, const char* name, PSID sid, DWORD* sid_size,
                        char* domain, DWORD* domain_size, SID_NAME_USE* use);
BOOL InitializeSecurityDescriptor(SECURITY_DESCRIPTOR* descriptor, DWORD revision);
BOOL SetSecurityDescriptorOwner(SECURITY_DESCRIPTOR* descriptor, PSID owner, BOOL defaulted);
BOOL SetSecurityDescriptorGroup(SECURITY_DESCRIPTOR* descriptor, PSID group, BOOL defaulted);
// Applies owner and/or group (chown; the system's permission rules apply,
// ERROR_ACCESS_DENIED when refused).
BOOL SetFileSecurityA(const char* name, DWORD information, SECURITY_DESCRIPTOR* descriptor);
