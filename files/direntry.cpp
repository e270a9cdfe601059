// Directory entry lists: the entry names of a directory as compact records
// packed into a process-wide chunked store; Unix-style modes over the
// read-only attribute; and the search of a file for its release marker.
#include "files/direntry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/pfa.h"
#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/pfaops.h"
#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// --- The entry store ---

struct DirentStore {
  char* chunks[ZEL_DIRENT_CHUNKS] = {};
  int32_t current = -1;  // the chunk records go into; -1 before first use
  int32_t used = 0;      // bytes taken in it
};
DirentStore s_store;
// The entry list of the last directory read.
ZelDirent** s_list = nullptr;

constexpr int32_t WIDE_NAME_UNITS = ZEL_DIRENT_NAME_MAX + 1;
constexpr size_t MB_BYTES = 4 * static_cast<size_t>(WIDE_NAME_UNITS) + 1;
constexpr int COUNT_SETTING = 64;
constexpr int WRITE_OR_EXECUTE_BITS = 0333;

int32_t chunk_size(int32_t k) {
  return ZEL_DIRENT_CHUNK_UNIT * (k + 1) + (k == 1 ? 1 : 0);
}

bool store_in_use() { return s_store.current > 0 || s_store.used > 0; }

void reset_store() {
  for (int32_t k = 1; k < ZEL_DIRENT_CHUNKS; k++) {
    if (s_store.chunks[k] != nullptr) rlsmem_and_null(&s_store.chunks[k]);
  }
  s_store.current = s_store.chunks[0] != nullptr ? 0 : -1;
  s_store.used = 0;
}

// Starts the next chunk; false when the store has no more.
bool next_chunk() {
  const int32_t next = s_store.current + 1;
  if (next >= ZEL_DIRENT_CHUNKS) return false;
  if (s_store.chunks[next] == nullptr) {
    s_store.chunks[next] = static_cast<char*>(getmem(chunk_size(next)));
    if (s_store.chunks[next] == nullptr) return false;
  }
  s_store.current = next;
  s_store.used = 0;
  return true;
}

int32_t clamped_length(int32_t length) {
  return std::clamp(length, int32_t{0}, int32_t{ZEL_DIRENT_NAME_MAX});
}

ZelDirent** empty_list() {
  if (s_list == nullptr) {
    s_list = static_cast<ZelDirent**>(xar_alloc(0, sizeof(ZelDirent*), ZEL_DIRENT_LIST_GROWTH));
  } else {
    XAR_RESIZE(&s_list, 0);
  }
  return s_list;
}

// The directory's record, opened for reading its entries.
bool open_directory(const ZelWchar* dir, ZelFile* rec) {
  char name[MB_BYTES];
  if (zel_wstrlen(dir) > ZEL_DIRENT_NAME_MAX) return false;
  wstostr(name, dir);
  const size_t length = strlen(name);
  if (length == 0) return false;
  if (name[length - 1] != '\\' && name[length - 1] != '/') {
    if (length + 1 >= static_cast<size_t>(ZEL_PATH_SIZE)) return false;
    name[length] = '\\';
    name[length + 1] = '\0';
  }
  // A listing of a missing directory would read as an empty one.
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  pfa_init_zel_file(rec);
  return pfa_set_full_name(rec, name) == PFA_E_NO_ERROR && pfa_open_dir(rec) == PFA_E_NO_ERROR;
}

// The entry's own name: the last component of its operating-system name,
// so that a long name the record keeps in its path is listed whole.
bool entry_name(const ZelFile* entry, char* out) {
  char full[ZEL_PATH_SIZE];
  if (pfa_get_os_name_parts(entry, PFA_PARTS_LOCAL, full) != PFA_E_NO_ERROR) return false;
  size_t length = strlen(full);
  if (length > 0 && full[length - 1] == '\\') full[--length] = '\0';
  const char* slash = strrchr(full, '\\');
  snprintf(out, ZEL_PATH_SIZE, "%s", slash != nullptr ? slash + 1 : full);
  return out[0] != '\0';
}

// Reads every entry of the open directory into the list; false when the
// store could not take them all.
bool read_entries(ZelFile* dir, const ZelWchar* dir_name, ZelDirFilter filter, void* a,
                  void* b) {
  for (;;) {
    ZelFile entry;
    pfa_init_zel_file(&entry);
    const int status = pfa_read_dir(dir, &entry);
    if (status == PFA_E_QUIT) return true;
    if (status == PFA_E_NOT_VALID || status == PFA_E_INACTIVE) return true;
    if (status != PFA_E_NO_ERROR) continue;
    char name[ZEL_PATH_SIZE];
    if (!entry_name(&entry, name)) continue;
    ZelWchar wide[WIDE_NAME_UNITS];
    strtows(wide, name);
    if (filter != nullptr && filter(dir_name, wide, a, b) == 0) continue;
    ZelDirent* record = zel_make_dirent(name);
    // The store was reset: the records listed so far are gone with it.
    if (record == nullptr) return false;
    XAR_APPEND(&s_list, 1, &record);
  }
}

// --- The release marker ---

constexpr int RELEASE_BLOCK = 4096;
constexpr int RELEASE_NUMBER_BYTES = 6;
// The marker up to its first digit is what the file is searched for.
constexpr int MARKER_LENGTH = 9;
constexpr int SHIFT_TABLE_SIZE = 256;

struct ReleaseReader {
  ZelFile* rec = nullptr;
  char block[RELEASE_BLOCK] = {};
  int have = 0;  // bytes in the block
  int pos = 0;   // start of the window
};

// Moves the unexamined rest to the front and fills the block up; false when
// nothing more could be read.
bool refill(ReleaseReader* reader) {
  const int rest = reader->have - reader->pos;
  memmove(reader->block, reader->block + reader->pos, static_cast<size_t>(rest));
  reader->have = rest;
  reader->pos = 0;
  int got = 0;
  pfa_read(reader->rec, RELEASE_BLOCK - rest, &got, reader->block + rest);
  reader->have += got;
  return got > 0;
}

// Horspool shifts: a marker character moves the window so that its last
// occurrence among the first eight characters lines up; any other by 9.
void make_shifts(int* shifts) {
  for (int c = 0; c < SHIFT_TABLE_SIZE; c++) shifts[c] = MARKER_LENGTH;
  for (int i = 0; i < MARKER_LENGTH - 1; i++) {
    shifts[static_cast<unsigned char>(ZEL_RELEASE_MARKER[i])] = MARKER_LENGTH - 1 - i;
  }
}

// The window start of the first marker, or false at the end of the file.
bool find_marker(ReleaseReader* reader) {
  int shifts[SHIFT_TABLE_SIZE];
  make_shifts(shifts);
  for (;;) {
    if (reader->pos + MARKER_LENGTH > reader->have && !refill(reader)) return false;
    if (reader->pos + MARKER_LENGTH > reader->have) continue;
    const char* window = reader->block + reader->pos;
    int j = MARKER_LENGTH - 1;
    while (j >= 0 && window[j] == ZEL_RELEASE_MARKER[j]) j--;
    if (j < 0) return true;
    reader->pos += shifts[static_cast<unsigned char>(window[MARKER_LENGTH - 1])];
  }
}

double release_number(ReleaseReader* reader) {
  reader->pos += MARKER_LENGTH;
  if (reader->have - reader->pos < RELEASE_NUMBER_BYTES) refill(reader);
  char text[RELEASE_NUMBER_BYTES + 1] = {};
  const int n = std::min(RELEASE_NUMBER_BYTES, reader->have - reader->pos);
  memcpy(text, reader->block + reader->pos, static_cast<size_t>(n));
  return strtod(text, nullptr);
}

}  // namespace

int zel_read_dir_ws(const ZelWchar* dir, ZelDirent*** out, ZelDirFilter filter,
                    ZelCompare compare, void* a, void* b) {
  if (store_in_use()) reset_store();
  empty_list();
  if (out == nullptr) return -1;
  *out = nullptr;
  ZelFile rec;
  if (dir == nullptr || !open_directory(dir, &rec)) return -1;
  const bool complete = read_entries(&rec, dir, filter, a, b);
  pfa_close(&rec);
  if (!complete) {
    empty_list();
    return -1;
  }
  const int32_t count = XAR_COUNT(&s_list);
  if (compare != nullptr && count > 1) {
    sort_ptr_array(count, compare, reinterpret_cast<void**>(s_list));
  }
  *out = s_list;
  if (count == 0) reset_store();
  return count;
}

ZelDirent** zel_dir_list_insert(ZelDirent*** list, int32_t index, ZelDirent* entry) {
  if (list == nullptr) return nullptr;
  const bool shared = *list != nullptr && *list == s_list;
  if (*list == nullptr) {
    *list = static_cast<ZelDirent**>(xar_alloc(0, sizeof(ZelDirent*), ZEL_DIRENT_LIST_GROWTH));
  }
  const int32_t count = XAR_COUNT(list);
  index = std::clamp(index, int32_t{0}, count);
  xar_insert(list, index, 1, &entry);
  // The process-wide list may have moved: keep it in step.
  if (shared) s_list = *list;
  return *list;
}

ZelDirent** zel_dir_list_add(ZelDirent*** list, int at_end, ZelDirent* entry) {
  if (list == nullptr) return nullptr;
  const int32_t index = at_end != 0 && *list != nullptr ? XAR_COUNT(list) : 0;
  return zel_dir_list_insert(list, index, entry);
}

ZelDirent* allocate_zel_dirent(const ZelDirent* source) {
  if (source == nullptr) return nullptr;
  const int32_t length = clamped_length(source->length);
  const int32_t need = length + ZEL_DIRENT_OVERHEAD;
  const int32_t room = std::max(need, int32_t{ZEL_DIRENT_MIN_ROOM});
  if (s_store.current < 0 || chunk_size(s_store.current) - s_store.used < room) {
    if (!next_chunk()) {
      printf("allocate_zel_dirent:Directory too large !\n");
      reset_store();
      return nullptr;
    }
  }
  char* place = s_store.chunks[s_store.current] + s_store.used;
  const int16_t length16 = static_cast<int16_t>(length);
  memcpy(place, &length16, sizeof length16);
  memcpy(place + sizeof length16, source->name, static_cast<size_t>(length));
  place[sizeof length16 + length] = '\0';
  place[sizeof length16 + length + 1] = '\0';
  s_store.used += need;
  return reinterpret_cast<ZelDirent*>(place);
}

ZelDirent* zel_make_dirent(const char* name) {
  if (name == nullptr) return nullptr;
  ZelDirent source{};
  const int32_t length = clamped_length(static_cast<int32_t>(strlen(name)));
  source.length = static_cast<int16_t>(length);
  memcpy(source.name, name, static_cast<size_t>(length));
  return allocate_zel_dirent(&source);
}

ZelDirent* zel_make_dirent_ws(const ZelWchar* name) {
  if (name == nullptr) return nullptr;
  ZelWchar cut[WIDE_NAME_UNITS];
  zel_wstrncpy(cut, name, ZEL_DIRENT_NAME_MAX);
  cut[ZEL_DIRENT_NAME_MAX] = 0;
  char mb[MB_BYTES];
  wstostr(mb, cut);
  return zel_make_dirent(mb);
}

ZelWchar* zel_dirent_name_ws(ZelWchar* out, const ZelDirent* entry) {
  if (out == nullptr) return nullptr;
  out[0] = 0;
  if (entry == nullptr) return out;
  char name[ZEL_DIRENT_NAME_MAX + 1];
  const int32_t length = clamped_length(entry->length);
  memcpy(name, entry->name, static_cast<size_t>(length));
  name[length] = '\0';
  strtows(out, name);
  return out;
}

void zel_free_dirents() { reset_store(); }

int zel_dirent_chunks_in_use() { return s_store.current + 1; }

int zel_chmod(const char* path, int mode) {
  if (path == nullptr) return -1;
  const int run_time_mode = (mode & WRITE_OR_EXECUTE_BITS) != 0 ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
  return win_chmod(path, run_time_mode) == 0 ? 0 : -1;
}

int zel_chown(const char* /*path*/, int /*owner*/, int /*group*/) { return 1; }

int zel_chmod_bits(const char* path, int bits, int set) {
  if (path == nullptr) return 0;
  struct stat info;
  if (win_stat(path, &info) != 0) return 0;
  const int old_mode = static_cast<int>(info.st_mode);
  const int new_mode = set != 0 ? (old_mode | bits) : (old_mode & ~bits);
  if (win_chmod(path, new_mode) != 0) return 0;
  return old_mode;
}

int zel_get_count_setting() { return COUNT_SETTING; }

double zel_find_release_in_file(const char* name) {
  if (name == nullptr) return 0.0;
  ZelFile rec;
  pfa_init_zel_file(&rec);
  int64_t size = 0;
  if (pfa_set_full_name(&rec, name) != PFA_E_NO_ERROR ||
      pfa_get_file_size(&rec, &size) != PFA_E_NO_ERROR ||
      pfa_fopen(&rec, PFA_VMODE_RECORDED, "rb") != PFA_E_NO_ERROR) {
    return 0.0;
  }
  ReleaseReader reader{};
  reader.rec = &rec;
  const double release = find_marker(&reader) ? release_number(&reader) : ZEL_RELEASE_DEFAULT;
  pfa_close(&rec);
  return release;
}
