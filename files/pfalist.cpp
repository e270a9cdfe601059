// Directory listings: the names of a directory, open directory records that
// read them one by one, the listing cache, pfa_scandir and the NTFS test.
#include "files/pfalist.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "files/fnames.h"
#include "files/pfaopen.h"
#include "foundation/clump.h"
#include "foundation/getmem.h"
#include "foundation/memdebug.h"
#include "foundation/print.h"
#include "foundation/sort.h"
#include "foundation/strutil.h"
#include "foundation/xarray.h"
#include "platform/files.h"

namespace {

constexpr int32_t LIST_GROWTH = 16;
constexpr int32_t CACHE_GROWTH = 16;
constexpr int32_t NTFS_GROWTH = 4;
// The object-type table's answer for an extension it does not know.
constexpr int OBJ_TYPE_UNKNOWN = -2;

struct DirCacheEntry {
  char name[ZEL_PATH_SIZE];  // the directory's operating-system name
  int64_t modified;          // modification time, nanoseconds since 1970
  int64_t latest;            // the later of modification and access times
  int64_t last_use;
  int32_t spare;  // stored as 0
  DirNameList* list;
};

struct NtfsEntry {
  char letter;
  int32_t ntfs;
};

int s_cache_on = 0;
DirCacheEntry* s_cache = nullptr;  // xarray, made on first store
int64_t s_last_tick = 0;

int s_scandir_clump = -1;
ZelFile** s_scandir_result = nullptr;  // xarray of the last pfa_scandir

NtfsEntry* s_ntfs = nullptr;  // xarray

// Now, strictly later than any earlier answer, so that uses never tie.
int64_t now_tick() {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  s_last_tick = now > s_last_tick ? now : s_last_tick + 1;
  return s_last_tick;
}

int64_t nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The directory's modification and latest times; false when it cannot be
// examined.
bool dir_times(const char* name, int64_t* modified, int64_t* latest) {
  struct stat st {};
  if (win_stat(name, &st) != 0) return false;
  *modified = nanoseconds(st.st_mtim);
  const int64_t accessed = nanoseconds(st.st_atim);
  *latest = accessed > *modified ? accessed : *modified;
  return true;
}

int32_t cache_count() { return s_cache != nullptr ? XAR_COUNT(&s_cache) : 0; }

// Lets the cache go of a listing: freed now unless an open record still
// reads it, in which case that record's close frees it.
void uncache_listing(DirNameList* list) {
  if (list == nullptr) return;
  list->cached = 0;
  if (list->users <= 0) pfa_free_dir_names(list);
}

// Index of the entry used least recently, the first one on ties.
int32_t least_recent_slot() {
  const int32_t count = cache_count();
  int32_t oldest = 0;
  for (int32_t i = 1; i < count; i++) {
    if (s_cache[i].last_use < s_cache[oldest].last_use) oldest = i;
  }
  return oldest;
}

// The slot a new listing takes: -1 to append while there is room.
int32_t free_slot() {
  return cache_count() < PFA_DIR_CACHE_SIZE ? -1 : least_recent_slot();
}

// The cached listing is still that of the directory.
// Fresh while the platform's name index says the directory's names are
// the ones listed: one piece of code keeps the index and this cache fresh,
// and this process's own changes count at once.
bool entry_is_fresh(const DirCacheEntry& entry) {
  if (debug_memory_loop_active()) return true;
  uint64_t version = 0;
  return win_dir_names_version(entry.name, &version) != 0 && version == entry.list->version;
}

void add_name(DirNameList* list, const char* name) {
  const size_t length = strlen(name);
  char* copy = static_cast<char*>(getmem(static_cast<int32_t>(length + 1)));
  memcpy(copy, name, length + 1);
  XAR_APPEND(&list->names, 1, &copy);
}

// A name made only of letters, digits, '-', '.' and '_'.
bool plain_name(const char* name) {
  for (const char* p = name; *p != 0; p++) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Empties the name parts of a record, as a parse does first.
void clear_names(ZelFile* rec) {
  rec->host[0] = rec->device[0] = rec->path[0] = rec->name[0] = rec->extension[0] = 0;
  rec->obj_type = PFA_OBJ_UNCLASSIFIED;
  rec->version = 0;
}

DirNameList* listing_of(const ZelFile* dir) {
  if (!pfa_is_valid(dir) || dir->obj_type != PFA_OBJ_DIRECTORY || !dir->open) return nullptr;
  return static_cast<DirNameList*>(dir->stream);
}

// ---- pfa_scandir ----

// The name and version a filter sees: a version text behind the last '.'
// is split off.
int split_version(const char* entry, char* base, size_t size) {
  snprintf(base, size, "%s", entry);
  char* dot = strrchr(base, '.');
  if (dot == nullptr || !pfa_is_version_text(dot + 1)) return 0;
  const int version = atoi(dot + 1);
  *dot = 0;
  return version;
}

// No '.', more than one, or a type that the object-type table does not know.
bool untyped_name(const char* base) {
  const char* dot = strchr(base, '.');
  if (dot == nullptr || strchr(dot + 1, '.') != nullptr) return true;
  return zel_ext_to_obj_type(dot + 1) == OBJ_TYPE_UNKNOWN;
}

bool pattern_matches(const char* pattern, const char* base) {
  if (zel_glob_match(pattern, base, 0)) return true;
  char upper[PFA_SCAN_PATTERN_SIZE + 1];
  size_t i = 0;
  for (; pattern[i] != 0 && i < PFA_SCAN_PATTERN_SIZE; i++) {
    const char c = pattern[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  upper[i] = 0;
  return zel_glob_match(upper, base, 0) != 0;
}

bool filter_matches(const ScandirFilter* filter, const char* base) {
  if (filter->count <= 0) return true;
  const bool untyped = untyped_name(base);
  for (int32_t i = 0; i < filter->count; i++) {
    char pattern[PFA_SCAN_PATTERN_SIZE + 1];
    memcpy(pattern, filter->patterns[i], PFA_SCAN_PATTERN_SIZE);
    pattern[PFA_SCAN_PATTERN_SIZE] = 0;
    if (untyped && filter->typed_only != nullptr && filter->typed_only[i]) continue;
    if (pattern_matches(pattern, base)) return true;
  }
  return false;
}

// Version mode 1: a record taken before with the same name and extension
// keeps the higher version, and the candidate is refused.
bool merged_into_taken(const ZelFile* candidate, int version) {
  char wanted[ZEL_PATH_SIZE];
  if (pfa_get_os_name_parts(candidate, PFA_PART_NAME | PFA_PART_EXT, wanted) != 0) return false;
  const int32_t count = s_scandir_result != nullptr ? XAR_COUNT(&s_scandir_result) : 0;
  for (int32_t i = 0; i < count; i++) {
    ZelFile* taken = s_scandir_result[i];
    char name[ZEL_PATH_SIZE];
    if (pfa_get_os_name_parts(taken, PFA_PART_NAME | PFA_PART_EXT, name) != 0) continue;
    if (strcmp(name, wanted) != 0) continue;
    if (version > taken->version) taken->version = static_cast<int16_t>(version);
    return true;
  }
  return false;
}

// Whether pfa_scandir takes the entry, already named into `candidate`.
bool scandir_accept(const char* full, const char* entry, const ZelFile* candidate, int flags,
                    const ScandirFilter* filter) {
  const DWORD attributes = GetFileAttributesA(full);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return (flags & PFA_SCAN_DIRS) != 0;
  }
  if ((flags & PFA_SCAN_FILES) == 0) return false;
  if (filter == nullptr) return true;
  char base[ZEL_PATH_SIZE];
  const int version = split_version(entry, base, sizeof base);
  if (!filter_matches(filter, base)) return false;
  switch (filter->version_mode) {
    case 0:
      return version == filter->version;
    case 1:
      return !merged_into_taken(candidate, version);
    case 3:
      return true;
    default:
      return false;
  }
}

int scandir_compare(const void* a, const void* b) {
  const auto* x = static_cast<const ZelFile*>(a);
  const auto* y = static_cast<const ZelFile*>(b);
  const bool x_dir = x->obj_type == PFA_OBJ_DIRECTORY;
  const bool y_dir = y->obj_type == PFA_OBJ_DIRECTORY;
  if (x_dir != y_dir) return x_dir ? 1 : -1;
  char xn[ZEL_PATH_SIZE] = "", yn[ZEL_PATH_SIZE] = "";
  pfa_get_os_name_parts(x, PFA_PART_NAME | PFA_PART_EXT, xn);
  pfa_get_os_name_parts(y, PFA_PART_NAME | PFA_PART_EXT, yn);
  const int by_name = strcmp(xn, yn);
  if (by_name != 0) return by_name;
  return x->version - y->version;
}

// A fresh record of the scandir type, named; NULL when it cannot be named.
ZelFile* scandir_record(const char* full) {
  if (s_scandir_clump < 0) {
    s_scandir_clump = register_user_clump("pfa_scandir", static_cast<int32_t>(sizeof(ZelFile)));
  }
  if (s_scandir_clump < 0) return nullptr;
  auto* rec = static_cast<ZelFile*>(getmem_clump(s_scandir_clump));
  if (rec == nullptr) return nullptr;
  pfa_init_zel_file(rec);
  if (pfa_set_full_name(rec, full) != PFA_E_NO_ERROR) {
    rec->magic = 0;
    rlsmem_clump(rec);
    return nullptr;
  }
  return rec;
}

void scandir_reset() {
  if (s_scandir_clump >= 0) rlsmem_all_clumps(s_scandir_clump);
  if (s_scandir_result == nullptr) {
    s_scandir_result = static_cast<ZelFile**>(xar_alloc(0, sizeof(ZelFile*), LIST_GROWTH));
  } else {
    XAR_RESIZE(&s_scandir_result, 0);
  }
}

}  // namespace

DirNameList* pfa_list_dir_names(const char* dir) {
  auto* list = static_cast<DirNameList*>(getmem(static_cast<int32_t>(sizeof(DirNameList))));
  list->names = static_cast<char**>(xar_alloc(0, sizeof(char*), LIST_GROWTH));
  list->position = 0;
  list->users = 0;
  list->cached = 0;
  list->version = 0;

  // The names as a search of "dir\*.*" finds them, without its look at
  // every entry.
  win_list_dir_names(dir != nullptr ? dir : "",
                     [](const char* name, void* data) {
                       add_name(static_cast<DirNameList*>(data), name);
                     },
                     list, &list->version);
  char* end = nullptr;
  XAR_APPEND(&list->names, 1, &end);
  return list;
}

int pfa_free_dir_names(DirNameList* list) {
  if (list == nullptr) return 0;
  if (list->names != nullptr) {
    const int32_t count = XAR_COUNT(&list->names);
    for (int32_t i = 0; i < count; i++) {
      if (list->names[i] != nullptr) rlsmem(list->names[i]);
    }
    XAR_FREE(&list->names);
  }
  rlsmem(list);
  return 0;
}

int pfa_dir_cache_lookup(const char* name, DirNameList** list, int* slot) {
  if (slot != nullptr) *slot = -1;
  if (!s_cache_on || cache_count() == 0 || name == nullptr) return 0;
  const int32_t count = cache_count();
  for (int32_t i = 0; i < count; i++) {
    DirCacheEntry& entry = s_cache[i];
    if (strcmp(entry.name, name) != 0) continue;
    if (!entry_is_fresh(entry)) {
      uncache_listing(entry.list);
      xar_remove(&s_cache, i, 1);
      break;
    }
    entry.last_use = now_tick();
    if (list != nullptr) *list = entry.list;
    return 1;
  }
  if (slot != nullptr) *slot = free_slot();
  return 0;
}

void pfa_dir_cache_store(const char* name, DirNameList* list, int slot) {
  if (!s_cache_on || list == nullptr || name == nullptr) return;
  DirCacheEntry entry{};
  if (snprintf(entry.name, sizeof entry.name, "%s", name) >= static_cast<int>(sizeof entry.name)) {
    return;  // a name the entry cannot hold is not cached
  }
  if (!dir_times(name, &entry.modified, &entry.latest)) return;
  entry.last_use = now_tick();
  entry.spare = 0;
  entry.list = list;
  if (s_cache == nullptr) {
    s_cache = static_cast<DirCacheEntry*>(xar_alloc(0, sizeof(DirCacheEntry), CACHE_GROWTH));
  }
  const int32_t count = cache_count();
  if (slot < 0 || slot >= count) slot = free_slot();
  if (slot < 0) {
    XAR_APPEND(&s_cache, 1, &entry);
  } else if (s_cache[slot].list != list) {
    uncache_listing(s_cache[slot].list);
    s_cache[slot] = entry;
  } else {
    s_cache[slot] = entry;
  }
  list->cached = 1;
}

int pfa_set_dir_cache(int on) {
  const int old = s_cache_on;
  s_cache_on = on;
  if (old && !on && s_cache != nullptr) {
    const int32_t count = cache_count();
    for (int32_t i = 0; i < count; i++) uncache_listing(s_cache[i].list);
    XAR_RESIZE(&s_cache, 0);
  }
  return old;
}

int pfa_open_dir(ZelFile* rec) {
  if (!pfa_is_valid(rec) || rec->obj_type != PFA_OBJ_DIRECTORY) return PFA_E_NOT_VALID;
  if (pfa_is_local_host(rec) != 1 || rec->open) return PFA_E_CANT_OPEN;
  if (rec->path[0] != '/') {
    const ZelFile* current = pfa_get_current_dir();
    if (current == nullptr) return PFA_E_NO_SPACE;
    const int placed = pfa_combine_dirs(current, rec, rec);
    if (placed != PFA_E_NO_ERROR) return placed;
  }
  char name[ZEL_PATH_SIZE];
  if (pfa_get_os_name_parts(rec, PFA_PARTS_LOCAL, name) != PFA_E_NO_ERROR) {
    return PFA_E_INVALID_NAME;
  }
  const size_t length = strlen(name);
  if (strcmp(rec->path, "/") != 0 && length > 0 && name[length - 1] == '\\') name[length - 1] = 0;

  DirNameList* list = nullptr;
  int slot = -1;
  if (pfa_dir_cache_lookup(name, &list, &slot)) {
    // Another open record reads the cached listing: this one gets its own.
    if (list->users > 0) list = pfa_list_dir_names(name);
  } else {
    list = pfa_list_dir_names(name);
    pfa_dir_cache_store(name, list, slot);
  }
  if (list == nullptr) return PFA_E_ERROR;
  list->position = 0;
  list->users++;
  rec->open = 1;
  rec->open_bits |= 1u;
  rec->fid = -1;
  rec->stream = list;
  return PFA_E_NO_ERROR;
}

void pfa_close_dir_listing(ZelFile* dir) {
  if (!pfa_is_valid(dir)) return;
  auto* list = static_cast<DirNameList*>(dir->stream);
  if (list == nullptr) return;
  list->position = 0;
  if (list->users > 0) list->users--;
  if (!list->cached && list->users == 0) pfa_free_dir_names(list);
}

const char* pfa_next_dir_name(ZelFile* dir) {
  DirNameList* list = listing_of(dir);
  if (list == nullptr || list->names == nullptr) return nullptr;
  if (list->position < 0 || list->position >= XAR_COUNT(&list->names)) return nullptr;
  const char* name = list->names[list->position];
  if (name != nullptr) list->position++;
  return name;
}

int pfa_read_dir(ZelFile* dir, ZelFile* entry) {
  if (!pfa_is_valid(dir) || dir->obj_type != PFA_OBJ_DIRECTORY || !pfa_is_valid(entry)) {
    return PFA_E_NOT_VALID;
  }
  if (!dir->open) return PFA_E_INACTIVE;
  const char* name = pfa_next_dir_name(dir);
  if (name == nullptr) return PFA_E_QUIT;
  int status = PFA_E_NO_ERROR;
  if (plain_name(name)) {
    status = pfa_parse_name(entry, name);
  } else {
    clear_names(entry);
    status = pfa_set_name(entry, name);
  }
  if (status != PFA_E_NO_ERROR) return status;
  // The entry lies in dir; a long name kept in its path follows dir's path.
  char path[ZEL_PATH_SIZE];
  const int length = snprintf(path, sizeof path, "%s%s", dir->path, entry->path);
  if (length >= static_cast<int>(sizeof path)) return PFA_E_INVALID_NAME;
  memcpy(entry->path, path, sizeof path);
  memcpy(entry->host, dir->host, sizeof entry->host);
  memcpy(entry->device, dir->device, sizeof entry->device);
  entry->obj_type = PFA_OBJ_UNCLASSIFIED;
  return PFA_E_NO_ERROR;
}

int pfa_scandir(ZelFile* dir, int flags, const ScandirFilter* filter, int* count,
                ZelFile*** list) {
  if (count == nullptr || list == nullptr) return PFA_E_INVALID_INPUT;
  *count = 0;
  *list = nullptr;
  if (pfa_open_dir(dir) != PFA_E_NO_ERROR) return PFA_E_CANT_OPEN;
  scandir_reset();

  char dir_name[ZEL_PATH_SIZE] = "";
  pfa_get_os_name_parts(dir, PFA_PARTS_LOCAL, dir_name);
  const size_t length = strlen(dir_name);
  const char* separator = length > 0 && dir_name[length - 1] != '\\' ? "\\" : "";
  for (const char* entry = pfa_next_dir_name(dir); entry != nullptr;
       entry = pfa_next_dir_name(dir)) {
    char full[ZEL_PATH_SIZE];
    if (snprintf(full, sizeof full, "%s%s%s", dir_name, separator, entry) >=
        static_cast<int>(sizeof full)) {
      continue;  // a name that no record can hold
    }
    ZelFile* rec = scandir_record(full);
    if (rec == nullptr) continue;
    if (scandir_accept(full, entry, rec, flags, filter)) {
      XAR_APPEND(&s_scandir_result, 1, &rec);
    } else {
      rec->magic = 0;
      rlsmem_clump(rec);
    }
  }
  pfa_close(dir);

  const int32_t taken = XAR_COUNT(&s_scandir_result);
  if ((flags & PFA_SCAN_SORT) != 0) {
    sort_ptr_array(taken, scandir_compare, reinterpret_cast<void**>(s_scandir_result));
  }
  if ((flags & PFA_SCAN_PRINT) != 0) {
    zel_printf("\nA list of %d entries from pfa_scandir():\n", taken);
    zel_printf("----------------------------------------\n");
    const ZelFile* current = pfa_get_current_dir();
    for (int32_t i = 0; i < taken; i++) pfa_print_zel_file(s_scandir_result[i], current);
  }
  *count = taken;
  *list = s_scandir_result;
  return PFA_E_NO_ERROR;
}

int pfa_drive_is_ntfs(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const int32_t count = s_ntfs != nullptr ? XAR_COUNT(&s_ntfs) : 0;
  for (int32_t i = 0; i < count; i++) {
    if (s_ntfs[i].letter == letter) return s_ntfs[i].ntfs;
  }
  char root[4] = {letter, ':', '\\', 0};
  char fs_name[32] = "";
  const BOOL examined =
      GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, fs_name, sizeof fs_name);
  NtfsEntry entry{letter, examined && strcmp(fs_name, "NTFS") == 0 ? 1 : 0};
  if (s_ntfs == nullptr) {
    s_ntfs = static_cast<NtfsEntry*>(xar_alloc(0, sizeof(NtfsEntry), NTFS_GROWTH));
  }
  XAR_APPEND(&s_ntfs, 1, &entry);
  return entry.ntfs;
}
