// Directory entry lists in a chunked store, Unix-style modes over the
// read-only attribute, and the release marker search of executables.
#pragma once
#include <cstdint>

#include "foundation/sort.h"
#include "foundation/wtext.h"

// The longest entry name: the platform's limit for one name.
constexpr int ZEL_DIRENT_NAME_MAX = 255;
// Bytes a record takes beside its name: the length word, the terminator and
// one spare byte; records are packed one behind the other.
constexpr int ZEL_DIRENT_OVERHEAD = 4;
// The store: up to this many chunks, chunk k holding 5000 x (k + 1) bytes
// (chunk 1 one byte more); a new chunk is started when fewer than
// ZEL_DIRENT_MIN_ROOM bytes, or fewer than the next record needs, are left.
constexpr int ZEL_DIRENT_CHUNKS = 40;
constexpr int ZEL_DIRENT_CHUNK_UNIT = 5000;
constexpr int ZEL_DIRENT_MIN_ROOM = 76;
// Growth of the entry list.
constexpr int ZEL_DIRENT_LIST_GROWTH = 10;

// One directory entry: the name's length and the name, NUL-terminated. A
// source record holds the whole name field; a record in the store takes
// only length + ZEL_DIRENT_OVERHEAD bytes, so read no further than
// name[length]. Packed: records in the store start at any byte.
struct __attribute__((packed)) ZelDirent {
  int16_t length;
  char name[ZEL_DIRENT_NAME_MAX + 1];
};

// Decides whether an entry is listed: directory, entry name, and the two
// values given to zel_read_dir_ws; nonzero lists it.
using ZelDirFilter = int (*)(const ZelWchar* dir, const ZelWchar* name, void* a, void* b);

// The entries of `dir` into *out (an xarray of entry pointers, valid until
// the next read or reset), filtered and sorted when asked (`compare` gets
// two ZelDirent pointers). The count, -1 when the directory cannot be
// opened or `out` is NULL.
int zel_read_dir_ws(const ZelWchar* dir, ZelDirent*** out, ZelDirFilter filter,
                    ZelCompare compare, void* a, void* b);
// The list (made when *list is NULL) with the entry inserted at `index`
// (clamped to the list), or appended (`at_end`) or put first.
ZelDirent** zel_dir_list_insert(ZelDirent*** list, int32_t index, ZelDirent* entry);
ZelDirent** zel_dir_list_add(ZelDirent*** list, int at_end, ZelDirent* entry);
// A copy of the source record in the store, or NULL (the store full).
ZelDirent* allocate_zel_dirent(const ZelDirent* source);
ZelDirent* zel_make_dirent(const char* name);
ZelDirent* zel_make_dirent_ws(const ZelWchar* name);
// `out` holds ZEL_DIRENT_NAME_MAX + 1 units.
ZelWchar* zel_dirent_name_ws(ZelWchar* out, const ZelDirent* entry);
void zel_free_dirents();
// The chunks the store has started since its last reset (0 before first use).
int zel_dirent_chunks_in_use();

// Unix-style mode bits onto the read-only attribute: any of 0333 makes the
// file normal, none read-only. 0 set, -1 failed.
int zel_chmod(const char* path, int mode);
// Nothing to do here: 1.
int zel_chown(const char* path, int owner, int group);
// The mode before the change, 0 when the file's status or the change fails.
int zel_chmod_bits(const char* path, int bits, int set);
int zel_get_count_setting();

// The release marker of executables and the result when a file has none.
constexpr const char* ZEL_RELEASE_MARKER = "KVX/*RLSE18.0";
constexpr double ZEL_RELEASE_DEFAULT = 17.0;
// The release number behind the marker in the file; 17.0 without a marker,
// 0.0 when the file cannot be read.
double zel_find_release_in_file(const char* name);
