// Directory listings: the entry names of a directory, the listing cache,
// reading entries into records, pfa_scandir and the NTFS test.
#pragma once
#include <cstdint>

#include "files/pfa.h"

// The listing of one directory: an xarray of getmem'd names whose last
// element is a NULL pointer, and the read position of the next name. The
// last two words are the listing's bookkeeping: the open directory records
// reading it, and whether the directory cache holds it.
struct DirNameList {
  char** names;  // xarray
  int32_t position;
  int32_t users;
  int32_t cached;
  uint64_t version;  // the version of the directory's names it holds (see win_list_dir_names)
};

constexpr int PFA_DIR_CACHE_SIZE = 128;

// pfa_scandir flags.
constexpr int PFA_SCAN_PRINT = 1;
constexpr int PFA_SCAN_FILES = 2;
constexpr int PFA_SCAN_DIRS = 4;
constexpr int PFA_SCAN_SORT = 8;

constexpr int PFA_SCAN_PATTERN_SIZE = 32;
struct ScandirFilter {
  char (*patterns)[PFA_SCAN_PATTERN_SIZE];
  int32_t* typed_only;  // one flag per pattern
  int32_t count;
  int32_t version_mode;  // 0 exact, 1 highest of each name, 3 every version
  int32_t version;       // wanted version for mode 0
};

int pfa_open_dir(ZelFile* rec);
int pfa_read_dir(ZelFile* dir, ZelFile* entry);
// The directory part of pfa_close: rewinds the listing and, with the cache
// off, frees it. The record's open state is pfa_close's.
void pfa_close_dir_listing(ZelFile* dir);
int pfa_set_dir_cache(int on);
int pfa_scandir(ZelFile* dir, int flags, const ScandirFilter* filter, int* count,
                ZelFile*** list);
DirNameList* pfa_list_dir_names(const char* dir);
int pfa_free_dir_names(DirNameList* list);
const char* pfa_next_dir_name(ZelFile* dir);
int pfa_drive_is_ntfs(char letter);
int pfa_dir_cache_lookup(const char* name, DirNameList** list, int* slot);
void pfa_dir_cache_store(const char* name, DirNameList* list, int slot);
