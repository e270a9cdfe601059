// Files found beside the component search: the lookup of a file in a library
// directory through its catalogue, listings of files by object type with the
// newest version of each name, and directory paths with wildcard components.
#pragma once
#include <cstdint>

#include "files/pfa.h"
#include "foundation/bucket.h"
#include "foundation/wtext.h"

// The catalogue's fixed-length lines: a header of two 32-character fields and
// records of a 4-character type, a 32-character name and a 220-character
// subdirectory, each line ending with a newline.
constexpr int32_t CATALOGUE_NAME_WIDTH = 32;
constexpr int32_t CATALOGUE_COUNT_WIDTH = 32;
constexpr int32_t CATALOGUE_HEADER_SIZE = CATALOGUE_NAME_WIDTH + CATALOGUE_COUNT_WIDTH + 1;
constexpr int32_t CATALOGUE_TYPE_WIDTH = 4;
constexpr int32_t CATALOGUE_FILE_WIDTH = 32;
constexpr int32_t CATALOGUE_SUBDIR_WIDTH = 220;
constexpr int32_t CATALOGUE_RECORD_SIZE =
    CATALOGUE_TYPE_WIDTH + CATALOGUE_FILE_WIDTH + CATALOGUE_SUBDIR_WIDTH + 1;
// Records are numbered from 2 (the header is line 1).
constexpr int32_t CATALOGUE_FIRST_RECORD = 2;

// Byte offset of record k (k >= 2).
constexpr int64_t zel_catalogue_record_offset(int32_t k) {
  return CATALOGUE_HEADER_SIZE + int64_t{CATALOGUE_RECORD_SIZE} * (k - CATALOGUE_FIRST_RECORD);
}

// Looks `file` up in the catalogue of the library directory `dir`; on success
// the file's path becomes the directory of the catalogue followed by the
// record's subdirectory. 0 found, 1 not (also in *found: 1 found, 0 not).
// `dir` is turned into the catalogue file's record.
int zel_catalogue_lookup(ZelFile* dir, ZelFile* file, int* found);
// The catalogue name of a directory record: its last component with every
// "." replaced by "_", into `out` (ZEL_NAME_SIZE bytes). 0 made, 1 when the
// directory has no last component before a trailing backslash.
int zel_catalogue_name(const ZelFile* dir, char* out);
// 1 found (the file's path is set), 0 not found.
int zel_catalogue_find(ZelFile* catalogue, ZelFile* file);
// The record number in low..high holding (type, name), or -1. `catalogue` is
// open for reading.
int zel_catalogue_bsearch(int low, int high, int type, const char* name, ZelFile* catalogue);

// The highest version of one name seen while listing, keyed by the wide name
// without its version.
struct VersionTableEntry {
  const ZelWchar* directory;  // the caller's directory string
  int16_t version;            // 0 when only unversioned files were seen
};
constexpr int32_t VERSION_TABLE_BUCKETS = 32;
constexpr int32_t VERSION_TABLE_KEY_LENGTH = 73;

// An xarray of ZelWchar[256] full names of every file of the given object
// types along the component list, newest version of each name; NULL and 0
// when nothing can be listed. The caller frees the xarray.
void* zel_list_by_types(const int* types, int count, const char* list, int* out_count);
// The same for a multibyte pattern over a NULL-terminated array of wide
// directories. `pattern` is lower-cased in place.
void* zel_list_by_pattern(char* pattern, const ZelWchar** dirs, int* out_count);
// Adds the entries of `dir` matching `pattern` to `table` (made when NULL);
// the table, or NULL when the directory does not open or nothing was added to
// a new table. `pattern` is lower-cased in place.
BucketTable* zel_collect_versions(const ZelWchar* dir, char* pattern, BucketTable* table);

// Resolves a directory path whose components may be wildcards, "." or "..",
// in place (`path` holds 256 units; on success it ends with a backslash).
// 1 resolved, 0 when a component matches nothing, n > 1 when a wildcard
// component matches n directories (the path is left as it was).
int zel_resolve_dir_pattern(ZelWchar* path);
// Resolves `rest` from `base` into `out` (256 units); results as above.
int zel_resolve_dir_pattern_from(const ZelWchar* base, const ZelWchar* rest, ZelWchar* out);
// The subdirectories of `dir` matching `component` into one process-wide
// xarray of ZelWchar[256] names (emptied at every call, *out points at it);
// the count.
int zel_match_subdirs(const ZelWchar* dir, const ZelWchar* component, ZelWchar (**out)[256]);
