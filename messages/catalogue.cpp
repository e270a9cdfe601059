// Library catalogues (a sorted file of fixed-length records naming where each
// library file lies), listings of files by object type with the newest
// version of each name, and directory paths with wildcard components.
#include "messages/catalogue.h"

#include <cstring>

#include "files/direntry.h"
#include "files/dirtests.h"
#include "files/entlist.h"
#include "files/fnames.h"
#include "files/pfalist.h"
#include "files/pfaopen.h"
#include "files/widefile.h"
#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/search.h"

namespace {

constexpr int WIDE_UNITS = 256;
using WideName = ZelWchar[WIDE_UNITS];
// Subdirectory names that zel_match_subdirs lists are shorter than this.
constexpr int SUBDIR_NAME_LIMIT = 66;
constexpr int32_t SUBDIR_LIST_GROWTH = 10;
constexpr int32_t LISTING_GROWTH = 20;

// --- Catalogue records ---

// One field of a fixed-width line: a single token of printable bytes with
// blanks around it only. False for an empty, blank-split or control-holding
// field, or a token that does not fit `out`. An all-blank field is empty
// where `may_be_empty` allows it (the subdirectory of a top-level file).
bool field_token(const char* field, int width, char* out, int out_size, bool may_be_empty = false) {
  int i = 0;
  while (i < width && field[i] == ' ') i++;
  const int start = i;
  while (i < width && static_cast<unsigned char>(field[i]) > ' ' && field[i] != 0x7F) i++;
  const int length = i - start;
  for (; i < width; i++) {
    if (field[i] != ' ') return false;
  }
  if ((length == 0 && !may_be_empty) || length >= out_size) return false;
  memcpy(out, field + start, static_cast<size_t>(length));
  out[length] = 0;
  return true;
}

// A decimal field ("-" and digits) that fits an int.
bool field_number(const char* field, int width, int* value) {
  char text[CATALOGUE_COUNT_WIDTH + 1];
  if (!field_token(field, width, text, static_cast<int>(sizeof text))) return false;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) p++;
  if (*p == 0) return false;
  int64_t number = 0;
  for (; *p != 0; p++) {
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + (*p - '0');
    if (number > INT32_MAX) return false;
  }
  *value = static_cast<int>(negative ? -number : number);
  return true;
}

struct CatalogueRecord {
  int type;
  char name[CATALOGUE_FILE_WIDTH + 1];
  char subdir[CATALOGUE_SUBDIR_WIDTH + 1];
};

// Reads record k; false when it cannot be read whole or is malformed.
bool read_record(ZelFile* catalogue, int k, CatalogueRecord* record) {
  char line[CATALOGUE_RECORD_SIZE];
  int got = 0;
  if (pfa_fseek(catalogue, zel_catalogue_record_offset(k)) != PFA_E_NO_ERROR ||
      pfa_read(catalogue, CATALOGUE_RECORD_SIZE, &got, line) != PFA_E_NO_ERROR ||
      got != CATALOGUE_RECORD_SIZE || line[CATALOGUE_RECORD_SIZE - 1] != '\n') {
    return false;
  }
  const char* name = line + CATALOGUE_TYPE_WIDTH;
  const char* subdir = name + CATALOGUE_FILE_WIDTH;
  return field_number(line, CATALOGUE_TYPE_WIDTH, &record->type) &&
         field_token(name, CATALOGUE_FILE_WIDTH, record->name, sizeof record->name) &&
         field_token(subdir, CATALOGUE_SUBDIR_WIDTH, record->subdir, sizeof record->subdir, true);
}

// The record count of the header, or -1 when the header is malformed or the
// file is too short to hold that many records.
int read_header(ZelFile* catalogue) {
  int64_t size = 0;
  if (pfa_seek_end(catalogue) != PFA_E_NO_ERROR || pfa_ftell(catalogue, &size) != PFA_E_NO_ERROR ||
      pfa_rewind(catalogue) != PFA_E_NO_ERROR || size < CATALOGUE_HEADER_SIZE) {
    return -1;
  }
  char line[CATALOGUE_HEADER_SIZE];
  int got = 0;
  if (pfa_read(catalogue, CATALOGUE_HEADER_SIZE, &got, line) != PFA_E_NO_ERROR ||
      got != CATALOGUE_HEADER_SIZE || line[CATALOGUE_HEADER_SIZE - 1] != '\n') {
    return -1;
  }
  char name[CATALOGUE_NAME_WIDTH + 1];
  int count = 0;
  if (!field_token(line, CATALOGUE_NAME_WIDTH, name, sizeof name) ||
      !field_number(line + CATALOGUE_NAME_WIDTH, CATALOGUE_COUNT_WIDTH, &count) || count < 0 ||
      count > (size - CATALOGUE_HEADER_SIZE) / CATALOGUE_RECORD_SIZE) {
    return -1;
  }
  return count;
}

// --- Listings ---

struct VersionSlot {
  VersionTableEntry entry;
  ZelWchar name[VERSION_TABLE_KEY_LENGTH];  // the name as the winning directory spells it
};

void set_wide(ZelWchar* out, int units, const ZelWchar* text) {
  zel_wstrncpy(out, text, units - 1);
  out[units - 1] = 0;
}

// Opens `dir` (wide, a backslash added when it lacks one) as a directory.
// The listing of a missing directory is merely empty, so the directory must
// exist as one: a name that matches nothing never "opens".
bool open_wide_dir(const ZelWchar* dir, ZelFile* rec) {
  char text[ZEL_PATH_SIZE * 4];
  if (zel_wstrlen(dir) >= ZEL_PATH_SIZE - 1) return false;
  wstostr(text, dir);
  const size_t length = strlen(text);
  if (length == 0 || length + 2 > ZEL_PATH_SIZE) return false;
  if (text[length - 1] != '\\') {
    text[length] = '\\';
    text[length + 1] = 0;
  }
  char probe[ZEL_PATH_SIZE];
  memcpy(probe, text, length + 2);
  pfa_init_zel_file(rec);
  return zel_is_directory(probe) && pfa_set_full_name(rec, text) == PFA_E_NO_ERROR &&
         pfa_open_dir(rec) == PFA_E_NO_ERROR;
}

// Records one directory entry; true when the table gained an entry. Entries
// sit at any byte offset in the store, so slots are copied in and out.
bool note_version(BucketTable* table, const ZelWchar* dir, const char* file) {
  char base[ZEL_PATH_SIZE];
  const int version = zel_strip_version(file, base);
  ZelWchar key[ZEL_PATH_SIZE];
  if (strlen(base) >= static_cast<size_t>(VERSION_TABLE_KEY_LENGTH)) return false;
  strtows(key, base);
  void* stored = bucket_table_lookup(table, key, BUCKET_KEY_WSTRING, BUCKET_FIND_OR_ADD);
  if (stored == nullptr) return false;
  VersionSlot slot;
  memcpy(&slot, stored, sizeof slot);
  const bool added = slot.entry.directory == nullptr;
  if (added) {
    slot.entry.directory = dir;
    slot.entry.version = 0;
    set_wide(slot.name, VERSION_TABLE_KEY_LENGTH, key);
  }
  if (version >= 1 && version > slot.entry.version) {
    slot.entry.directory = dir;
    slot.entry.version = static_cast<int16_t>(version);
    set_wide(slot.name, VERSION_TABLE_KEY_LENGTH, key);
  }
  memcpy(stored, &slot, sizeof slot);
  return added;
}

// --- Directory patterns ---

WideName* subdir_list = nullptr;  // xarray of the last zel_match_subdirs

bool has_wildcard(const ZelWchar* text) {
  for (; *text != 0; text++) {
    if (*text == u'*' || *text == u'?') return true;
  }
  return false;
}

bool ends_with_backslash(const ZelWchar* text) {
  const int32_t length = zel_wstrlen(text);
  return length > 0 && text[length - 1] == u'\\';
}

// dir + "\" (when missing) + name into out; false when it would not fit.
bool join_dir(const ZelWchar* dir, const ZelWchar* name, ZelWchar* out) {
  const int32_t dir_length = zel_wstrlen(dir);
  const bool slash = dir_length == 0 || ends_with_backslash(dir);
  if (dir_length + (slash ? 0 : 1) + zel_wstrlen(name) >= WIDE_UNITS) return false;
  zel_wstrcpy(out, dir);
  if (!slash) zel_wstrcat(out, u"\\");
  zel_wstrcat(out, name);
  return true;
}

// Lists a subdirectory whose name matches the pattern and is short enough.
int subdir_filter(const ZelWchar* dir, const ZelWchar* name, void* pattern, void*) {
  return zel_wstrlen(name) < SUBDIR_NAME_LIMIT &&
         zel_subdir_matches_pattern(dir, name, static_cast<const ZelWchar*>(pattern));
}

bool dir_opens(const ZelWchar* dir) {
  ZelFile rec;
  if (!open_wide_dir(dir, &rec)) return false;
  pfa_close(&rec);
  return true;
}

// Removes the last component of `base` in place, keeping the backslash
// before it; false at a root ("\", "C:\") or for a base without one.
bool drop_last_component(ZelWchar* base) {
  int32_t end = zel_wstrlen(base);
  if (end > 0 && base[end - 1] == u'\\') end--;
  if (end == 0 || (end == 2 && base[1] == u':')) return false;
  int32_t cut = end;
  while (cut > 0 && base[cut - 1] != u'\\') cut--;
  if (cut == 0) return false;
  base[cut] = 0;
  return true;
}

}  // namespace

int zel_catalogue_name(const ZelFile* dir, char* out) {
  char os_dir[ZEL_PATH_SIZE];
  if (out == nullptr || pfa_get_os_dir(dir, os_dir) != PFA_E_NO_ERROR) return 1;
  const size_t length = strlen(os_dir);
  if (length < 2 || os_dir[length - 1] != '\\') return 1;
  os_dir[length - 1] = 0;
  const char* last = strrchr(os_dir, '\\');
  if (last == nullptr || last[1] == 0 || strlen(last + 1) >= static_cast<size_t>(ZEL_NAME_SIZE)) {
    return 1;
  }
  snprintf(out, ZEL_NAME_SIZE, "%s", last + 1);
  for (char* p = out; *p != 0; p++) {
    if (*p == '.') *p = '_';
  }
  return 0;
}

int zel_catalogue_bsearch(int low, int high, int type, const char* name, ZelFile* catalogue) {
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    CatalogueRecord record;
    if (!read_record(catalogue, middle, &record)) return -1;  // corrupt: not found
    const int order = type != record.type ? (type < record.type ? -1 : 1)
                                          : strcmp(name, record.name);
    if (order == 0) return middle;
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

int zel_catalogue_find(ZelFile* catalogue, ZelFile* file) {
  if (!pfa_is_valid(file) || pfa_fopen(catalogue, PFA_VMODE_RECORDED, "r") != PFA_E_NO_ERROR) {
    return 0;
  }
  int found = 0;
  const int count = read_header(catalogue);
  char name[ZEL_NAME_SIZE];
  snprintf(name, sizeof name, "%s", file->name);
  const int k = count > 0 ? zel_catalogue_bsearch(CATALOGUE_FIRST_RECORD, count + 1,
                                                  pfa_get_obj_type(file), name, catalogue)
                          : -1;
  CatalogueRecord record;
  char host[ZEL_HOST_SIZE];
  char device[ZEL_DEVICE_SIZE];
  char dir[ZEL_PATH_SIZE];
  char path[ZEL_PATH_SIZE];
  // The file lands in the catalogue's directory, on the catalogue's drive.
  if (k > 0 && read_record(catalogue, k, &record) &&
      pfa_get_host(catalogue, host) == PFA_E_NO_ERROR &&
      pfa_get_device(catalogue, device) == PFA_E_NO_ERROR &&
      pfa_get_os_dir(catalogue, dir) == PFA_E_NO_ERROR &&
      snprintf(path, sizeof path, "%s%s", dir, record.subdir) < static_cast<int>(sizeof path) &&
      pfa_set_path(file, path) == PFA_E_NO_ERROR) {
    pfa_set_host(file, host);
    pfa_set_device(file, device);
    found = 1;
  }
  pfa_close(catalogue);
  return found;
}

int zel_catalogue_lookup(ZelFile* dir, ZelFile* file, int* found) {
  int hit = 0;
  char name[ZEL_NAME_SIZE];
  if (pfa_open_dir(dir) == PFA_E_NO_ERROR) {
    pfa_close(dir);
    if (zel_catalogue_name(dir, name) == 0 && pfa_set_name(dir, name) == PFA_E_NO_ERROR &&
        pfa_set_ext(dir, "ctg") == PFA_E_NO_ERROR && pfa_set_version(dir, 1) == PFA_E_NO_ERROR) {
      hit = zel_catalogue_find(dir, file);
    }
  }
  if (found != nullptr) *found = hit;
  return hit ? 0 : 1;
}

BucketTable* zel_collect_versions(const ZelWchar* dir, char* pattern, BucketTable* table) {
  ZelFile rec;
  if (dir == nullptr || pattern == nullptr || !open_wide_dir(dir, &rec)) return nullptr;
  zel_str_tolower(pattern, pattern);
  const size_t length = strlen(pattern);
  auto* upper = static_cast<char*>(getmem(static_cast<int32_t>(length + 1)));
  zel_str_toupper(pattern, upper);
  BucketTable* result = table;
  if (result == nullptr) {
    result = bucket_table_create(sizeof(VersionSlot), VERSION_TABLE_BUCKETS, BUCKET_KEY_WSTRING,
                                 nullptr, VERSION_TABLE_KEY_LENGTH, 0);
  }
  bool added = false;
  ZelFile entry;
  while (result != nullptr) {
    pfa_init_zel_file(&entry);  // nothing of a failed read may stay in it
    const int read = pfa_read_dir(&rec, &entry);
    // An entry no record can hold cannot be a catalogue's file; the
    // directory goes on after it.
    if (read == PFA_E_INVALID_NAME) continue;
    if (read != PFA_E_NO_ERROR) break;
    char file[ZEL_PATH_SIZE];
    if (pfa_get_os_name_parts(&entry, PFA_PARTS_FILE, file) != PFA_E_NO_ERROR) continue;
    if (!zel_glob_match(pattern, file, 0) && !zel_glob_match(upper, file, 0)) continue;
    if (note_version(result, dir, file)) added = true;
  }
  pfa_close(&rec);
  rlsmem(upper);
  if (table == nullptr && !added) {
    bucket_table_free(result);
    return nullptr;
  }
  return result;
}

void* zel_list_by_pattern(char* pattern, const ZelWchar** dirs, int* out_count) {
  if (out_count != nullptr) *out_count = 0;
  if (pattern == nullptr || dirs == nullptr) return nullptr;
  BucketTable* table = nullptr;
  for (const ZelWchar** dir = dirs; *dir != nullptr; dir++) {
    BucketTable* grown = zel_collect_versions(*dir, pattern, table);
    if (grown != nullptr) table = grown;
  }
  if (table == nullptr) return nullptr;
  void* names = xar_alloc(0, static_cast<int32_t>(sizeof(WideName)), LISTING_GROWTH);
  bucket_table_rewind(table);
  for (void* data = bucket_table_next(table); data != nullptr; data = bucket_table_next(table)) {
    VersionSlot slot;
    memcpy(&slot, data, sizeof slot);
    WideName full;
    zel_build_full_name_ws(nullptr, nullptr, slot.entry.directory, slot.name,
                           slot.entry.version > 0 ? slot.entry.version : 0, full);
    XAR_APPEND(&names, 1, full);
  }
  bucket_table_free(table);
  if (out_count != nullptr) *out_count = XAR_COUNT(&names);
  return names;
}

void* zel_list_by_types(const int* types, int count, const char* list, int* out_count) {
  if (out_count != nullptr) *out_count = 0;
  const ZelWchar* wide = types != nullptr && count > 0 ? zel_obj_types_to_pattern(types, count)
                                                       : nullptr;
  if (wide == nullptr || wide[0] == 0) return nullptr;
  const int32_t bytes = zel_wstrlen(wide) * 4 + 1;
  auto* pattern = static_cast<char*>(getmem(bytes));
  wstostr(pattern, wide);
  const ZelWchar** dirs = list != nullptr ? zel_search_collect_dirs(list) : nullptr;
  void* names = zel_list_by_pattern(pattern, dirs, out_count);
  rlsmem(pattern);
  return names;
}

int zel_match_subdirs(const ZelWchar* dir, const ZelWchar* component, ZelWchar (**out)[256]) {
  if (subdir_list == nullptr) {
    subdir_list = static_cast<WideName*>(
        xar_alloc(0, static_cast<int32_t>(sizeof(WideName)), SUBDIR_LIST_GROWTH));
  } else {
    XAR_RESIZE(&subdir_list, 0);
  }
  if (out != nullptr) *out = subdir_list;
  if (dir == nullptr) return 0;
  WideName base;
  if (!join_dir(dir, u"", base)) return 0;  // with its trailing backslash
  if (component == nullptr || has_wildcard(component)) {
    ZelDirent** entries = nullptr;
    const ZelWchar* pattern = component != nullptr ? component : u"*";
    const int n = zel_read_dir_ws(base, &entries, subdir_filter, nullptr,
                                  const_cast<ZelWchar*>(pattern), nullptr);
    for (int i = 0; i < n; i++) {
      WideName name;
      zel_dirent_name_ws(name, entries[i]);
      if (zel_wstrcmp(name, u".") == 0 || zel_wstrcmp(name, u"..") == 0) continue;
      XAR_APPEND(&subdir_list, 1, name);
    }
  } else {
    WideName joined;
    if (join_dir(base, component, joined) && dir_opens(joined)) {
      WideName name;
      set_wide(name, WIDE_UNITS, component);
      XAR_APPEND(&subdir_list, 1, name);
    }
  }
  if (out != nullptr) *out = subdir_list;
  return XAR_COUNT(&subdir_list);
}

int zel_resolve_dir_pattern_from(const ZelWchar* base, const ZelWchar* rest, ZelWchar* out) {
  WideName current;
  set_wide(current, WIDE_UNITS, base);
  const ZelWchar* next = rest;
  while (next != nullptr && *next != 0) {
    const ZelWchar* end = zel_wstrchr(next, u'\\');
    const int32_t length = end != nullptr ? static_cast<int32_t>(end - next) : zel_wstrlen(next);
    if (length >= WIDE_UNITS) return 0;
    WideName component;
    zel_wstrncpy(component, next, length);
    component[length] = 0;
    next = end != nullptr ? end + 1 : nullptr;
    if (length == 0 || zel_wstrcmp(component, u".") == 0) continue;
    if (zel_wstrcmp(component, u"..") == 0) {
      if (!drop_last_component(current)) return 0;
      continue;
    }
    ZelWchar (*found)[256] = nullptr;
    const int matches = zel_match_subdirs(current, component, &found);
    if (matches != 1) return matches;
    WideName joined;
    if (!join_dir(current, found[0], joined)) return 0;
    set_wide(current, WIDE_UNITS, joined);
  }
  set_wide(out, WIDE_UNITS, current);
  return 1;
}

int zel_resolve_dir_pattern(ZelWchar* path) {
  if (path == nullptr) return 0;
  WideName base;
  if (path[0] == u'\\') {
    zel_wstrcpy(base, u"\\");
  } else {
    zel_getcwd_ws(base, WIDE_UNITS);
  }
  WideName resolved;
  const int result = zel_resolve_dir_pattern_from(base, path, resolved);
  if (result != 1) return result;
  WideName with_slash;
  if (!join_dir(resolved, u"", with_slash)) return 0;
  set_wide(path, WIDE_UNITS, with_slash);
  return 1;
}
