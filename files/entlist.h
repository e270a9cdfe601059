// Directory entry lists and name patterns: pattern tests of entries, list
// filters and splits, numbered-version names, removal of old versions, and
// plain file wrappers whose open and close are reported to named hooks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "files/direntry.h"
#include "files/pathforms.h"
#include "files/pfa.h"
#include "foundation/wtext.h"

// Names built here (directory + entry, versioned names) hold at most
// ZEL_ENTLIST_NAME_UNITS - 1 characters; longer ones are refused.
constexpr int32_t ZEL_ENTLIST_NAME_UNITS = 256;
// Growth of the static result lists.
constexpr int32_t ZEL_ENTLIST_INDEX_GROWTH = 10;
constexpr int32_t ZEL_ENTLIST_SPLIT_GROWTH = 40;
// Pieces of zel_read_wide_line: at most this many bytes per line read.
constexpr int32_t ZEL_ENTLIST_LINE_PIECE = 80;

// Wrapper result codes.
constexpr int ZEL_FILE_OK = 0;
constexpr int ZEL_FILE_FAILED = -1;
constexpr int ZEL_FILE_NO_STREAM = -2;
constexpr int ZEL_FILE_CANT_OPEN = -4;

// The hooks the wrappers report to, and the signatures they are called with.
constexpr const char* ZEL_ADD_TEMP_FILE_HOOK = "add_temporary_file_handler";
constexpr const char* ZEL_REMOVE_TEMP_FILE_HOOK = "remove_temporary_file_handler";
using ZelAddTempFileHook = intptr_t (*)(const char* name, FILE* stream);
using ZelRemoveTempFileHook = intptr_t (*)(FILE* stream);

// --- Pattern tests (wide; "." and ".." never match) ---

// 1 when dir joined with name is an existing directory (shorter than 256
// characters) whose name matches the glob pattern (a leading '.' is not
// matched by wildcards): as given, else with pattern and name lower-cased.
int zel_subdir_matches_pattern(const ZelWchar* dir, const ZelWchar* name, const ZelWchar* pattern);
// dir is not read. Pattern "*" matches everything else; a wanted version
// other than -1 and 0 must end the name (".N"); the name without version and
// type must hold only name characters; the name without version,
// lower-cased, must match the pattern as given or lower-cased.
int zel_name_matches_pattern(const ZelWchar* dir, const ZelWchar* name, const ZelWchar* pattern,
                             int version);
// 1 for a directory entry; else when one pattern of the ','-separated list
// matches by zel_name_matches_pattern.
int zel_dir_entry_matches(const ZelWchar* dir, const ZelWchar* name, const ZelWchar* patterns,
                          int version);
// Only '*' is special; the pieces between stars occur in order without
// overlapping, the first starts the text unless the pattern starts with a
// star, and the last ends it unless the pattern ends with a star.
int zel_match_star_pattern(const ZelWchar* text, const ZelWchar* pattern);

// --- Lists of directory entries (pointer arrays of `count` entries) ---
// An entry is a directory when device, directory and its name form the name
// of an existing directory of fewer than 256 characters.

// The indexes (from `first` on) of the directory entries into *indexes (a
// static list, overwritten by the next call; may be NULL); their number.
int zel_dir_list_find_dirs(ZelDirent* const* list, int count, int first, const ZelWchar* device,
                           const ZelWchar* dir, int32_t** indexes);
// Removes the directory entries (from `first` on), keeping the order of the
// rest; the new count. A count of 0 or less is returned unchanged.
int zel_dir_list_drop_dirs(ZelDirent** list, int count, int first, const ZelWchar* device,
                           const ZelWchar* dir);
// The file and the directory entries (from `first` on) into two static lists
// (overwritten by the next call) with their counts. Outputs may be NULL.
void zel_dir_list_split_dirs(ZelDirent* const* list, int count, int first,
                             const ZelWchar* device, const ZelWchar* dir, ZelDirent*** files,
                             int* file_count, ZelDirent*** dirs, int* dir_count);
// version < 0 or count 0: unchanged; version > 0 keeps the entries of that
// version; 0 keeps, in each run of neighbours with one name, the highest
// version. The new count.
int zel_dir_list_filter_versions(ZelDirent** list, int version, int count);
// Clears the listed positions and closes the gaps, keeping the order; the
// positions behind the new count become NULL. The new count.
int zel_list_remove_indexes(ZelDirent** list, int count, const int32_t* indexes, int index_count);
// -1, 0 or 1 by 16-bit units.
int zel_wstr_order(const ZelWchar* a, const ZelWchar* b);

// --- Names and versions ---

// `name` (ZEL_ENTLIST_NAME_UNITS units) gets ".N" in place of a trailing
// version suffix, N the highest existing version + 1 (1 when none). 1, or 0
// (name unchanged) when the result would not fit.
int zel_next_version_name(ZelWchar* name);
// The index of a trailing '.' followed only by digits, else of the end.
int32_t zel_version_suffix_start(const ZelWchar* name);
// The lower-cased full name with the type, '.' and the highest existing
// version (1 when none); static buffer, empty when the name does not fit.
const ZelWchar* zel_highest_version_name(const ZelWchar* name, const ZelWchar* type);
// A remote name or a name with a host comes back as given; otherwise the
// operating-system name with the type (when not empty) and the next free
// version, in a static buffer; empty when no name can be made.
const ZelWchar* zel_next_version_full_name(const ZelWchar* name, const ZelWchar* type);
// out (ZEL_ENTLIST_NAME_UNITS) = name '.' version (1 when not positive); 1,
// or 0 with an empty output when it does not fit.
int zel_versioned_name(const ZelWchar* name, int version, ZelWchar* out);
// out (ZEL_ENTLIST_NAME_UNITS) = the path with name and type lower-cased.
void zel_lower_name_and_type(const ZelWchar* path, ZelWchar* out);
// One line of `file` (open for reading) appended to *list, an xarray of
// ZelWchar kept NUL-terminated (a terminator left by an earlier call is
// replaced), without its newline. The line read's status; a last line
// without newline counts as read (0).
int zel_read_wide_line(ZelFile* file, ZelWchar** list);
// The object-type code of the first three characters of the record's name;
// -1 for NULL.
int zel_obj_type_of_record(const ZelPathRecord* rec);
// 1 when every version of name.type was deleted, else 0.
int zel_delete_all_versions(const ZelWchar* name, const ZelWchar* type);
// Deletes every version but the highest (type may be NULL). 1 when there was
// at most one version or all went; 0 when the versions cannot be listed, the
// highest cannot be set aside or put back, or a deletion fails. The highest
// waits under "tmp<pid>" in its directory (a fresh variant when that name is
// taken, never over another file); when it cannot be put back it stays there.
int zel_purge_old_versions(const ZelWchar* name, const ZelWchar* type);

// --- File wrappers (streams of the run-time library) ---

// 0, or -4 when it cannot be opened; the add hook hears of the new stream.
// Without an output (`stream` NULL) the file is closed again at once.
int zel_file_open(const char* name, FILE** stream, const char* mode);
// -2 when *stream is NULL (or stream is); else closes it, clears *stream and
// tells the remove hook: 0, or -1 when the close failed (buffered data lost).
int zel_file_close(FILE** stream);
// -2 without stream; -1 when fewer bytes came and the error flag is set.
// `got` may be NULL.
int zel_file_read(FILE* stream, void* buffer, size_t count, size_t* got);
// -2 without stream; -1 when fewer bytes were written. `put` may be NULL.
int zel_file_write(FILE* stream, const void* buffer, size_t count, size_t* put);
// -2 without stream; -1 when the seek fails (or, for tell, no position).
int zel_file_seek(FILE* stream, long offset, int origin);
int zel_file_tell(FILE* stream, long* position);
