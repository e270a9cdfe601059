// Paths and whole-file operations of the stream layer: the neutral form with
// '|' separators, joining and splitting, directory searches and listings,
// making and removing directories and trees, moving and copying, search and
// replace over a file, file information, a walk, checksums and names.
// Everything answers the stream status codes (streams.h).
#pragma once
#include <cstdint>

#include "files/streams.h"
#include "platform/files.h"

// Path forms of pfu_convert_separators and pfu_os_path.
constexpr int PFU_FORM_SLASH = 3;      // '/'
constexpr int PFU_FORM_BACKSLASH = 4;  // '\', the operating system's

// Access bits of the permission checks: read, write, search/execute.
constexpr int PFU_PERM_READ = 4;
constexpr int PFU_PERM_WRITE = 2;
constexpr int PFU_PERM_EXECUTE = 1;

struct PfuDirFind {
  WIN32_FIND_DATAA data;  // the current entry
  HANDLE find;            // INVALID_HANDLE_VALUE for a search without entries
  int32_t first_pending;  // 1 while the entry found at the opening is undelivered
};

struct PfuFileInfo {
  int32_t is_dir;
  int32_t can_read;
  int32_t can_write;
  int32_t can_execute;
  int32_t is_link;
  int32_t mtime;       // seconds since 1970
  int32_t size;        // bytes (at most INT32_MAX)
  int32_t perm_shift;  // 6 owner, 3 group, 0 other: the triple that applies
};

// Path functions; they work in place unless an output is named, and outputs
// hold PFU_PATH_SIZE bytes.
void pfu_convert_separators(char* path, int form, int unused);
void pfu_os_path(char* path, int form);
// 1 when converted whole; 0 when a blank or tab stopped it.
int pfu_neutral_path(char* path);
// The text behind the last separator, the whole path without one, NULL for
// an empty path.
char* pfu_last_component(char* path);
// PFU_ROOT_NO_PARENT for a root; directory or leaf may be NULL.
int pfu_split_path(const char* path, char* directory, char* leaf);
int pfu_dir_part(const char* path, char* directory, char* leaf);
// 1, or 0 (and an empty text) when the result would not fit.
int pfu_cat_path(const char* first, const char* second, char* out);
// Neutralises the path; 1 when it is absolute.
int pfu_abs_path(char* path);
// The absolute neutral form of `path` into `out`.
int pfu_full_path(const char* path, char* out);
// 1 when `parent` is a parent of (or equal to) `child`; the rest of the child
// to `rest` when it is not NULL.
int pfu_is_parent_path(const char* child, const char* parent, char* rest);

// Directories and files.
int pfu_getcwd(char* out);
int pfu_chdir(const char* path);
int pfu_mkdir(const char* path);
int pfu_rmdir(const char* path);
int pfu_remove_file(const char* path);
int pfu_remove_entry(const char* path, int check);
int pfu_remove_tree(const char* path, int recurse, int check);
int pfu_make_dirs(const char* path, int parents, int check);
int pfu_rename(const char* source, const char* target, int unused);
int pfu_move(const char* source, const char* target, int pass_on, int check);
int pfu_copy_file(const char* source, const char* target, int check);
int pfu_copy_contents(const char* source, const char* target);
int pfu_replace_string(const char* old_text, const char* new_text, const char* source,
                       const char* target);
// A whole file written anew: the stream writes (access 6) a fresh temporary
// file beside `target`, whose name goes to `temp` (PFU_PATH_SIZE bytes);
// pfu_replacement_close closes it and, when `status` and the close are 1,
// renames it over the target, else deletes it, so a failure part-way leaves
// the target as it was. Both answer a status.
int pfu_replacement_open(const char* target, int32_t kind, int32_t buffer_size, PF_File_Ptr* out,
                         char* temp);
int pfu_replacement_close(PF_File_Ptr* stream, const char* temp, const char* target, int status);

// Directory searches. Names go to buffers of MAX_PATH bytes.
int pfu_dir_open(const char* directory, PfuDirFind** out);
int pfu_dir_next(PfuDirFind* find, char* name);
int pfu_dir_next_match(PfuDirFind* find, const char* pattern, char* name);
int pfu_dir_close(PfuDirFind** find);
// A new xarray of getmem copies of the matching names (free it with
// xar_ptr_free_mem).
int pfu_dir_list(const char* directory, const char* pattern, char*** out);

// File information; `info` may be NULL to test existence only.
int pfu_stat(const char* path, PfuFileInfo* info);
int pfu_is_dir(const char* path);
int pfu_is_link(const char* path);
int pfu_is_readable(const char* path);
int pfu_is_writable(const char* path);
int pfu_is_executable(const char* path);
int pfu_file_size(const char* path, int32_t* size);
int pfu_set_times(const char* path, int32_t time);

// Permission values: the mode bits of a path, and the process-wide defaults.
int pfu_get_perms(const char* path, uint32_t* value);
int pfu_set_perms(const char* path, uint32_t value);
void pfu_set_default_perms(uint32_t directories, uint32_t files);
uint32_t pfu_get_dir_default_perms();
uint32_t pfu_get_file_default_perms();
// Makes sure the caller has the `want` access bits on the path: PFU_NO_CHANGE
// when it has them, PFU_SUCCESS when the owner's missing write bit was given,
// PFU_NOT_OWNER for anyone else, PFU_ACCESS_DENIED for bits this system
// cannot give. The path's permission value before goes to *saved.
int pfu_need_access(const char* path, int want, uint32_t* saved);
// The same on the directory that holds `path`; the directory's name to
// `parent` (PFU_PATH_SIZE bytes).
int pfu_parent_access(const char* path, int want, char* parent, uint32_t* saved);
// Puts back a value pfu_need_access changed (its result was PFU_SUCCESS).
void pfu_restore_access(const char* path, int result, uint32_t saved);
// A check that is always satisfied.
int pfu_check_access(const char* path, int want);

using PfuWalkFunction = int (*)(void* user, const char* path, const PfuFileInfo* info,
                                uint32_t perms);
int pfu_walk(const char* path, PfuWalkFunction function, void* user);

// count * 65536 + sum * 256 + xor of the bytes (count mod 65536, sum mod 256).
int pfu_checksum_stream(PF_File_Ptr stream, uint32_t* value);
int pfu_checksum_file(const char* path, uint32_t* value);

// 1 with the name, or 0 with "UnknownComputer" / "UnknownUser" (empty when
// that does not fit).
int pfu_get_computer_name(char* buffer, int32_t size);
int pfu_get_user_name(char* buffer, int32_t size);
