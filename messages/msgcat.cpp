// The message catalogue: the search components of message files and of the
// index, the index of file ranges, lookups by number with lazy loading, the
// open-addressing probe and the catalogue's diagnostics.
#include "messages/msgcat.h"

#include <cstdio>
#include <cstring>

#include "files/coreinit.h"
#include "files/fatal.h"
#include "files/pathforms.h"
#include "files/pfa.h"
#include "files/pfaopen.h"
#include "files/widefile.h"
#include "foundation/array.h"
#include "foundation/getmem.h"
#include "foundation/hook.h"
#include "foundation/print.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "messages/msgfile.h"
#include "messages/search.h"
#include "messages/searchdirs.h"

namespace {

constexpr int32_t INDEX_GROWTH = 8;
constexpr int32_t DESC_PTR_SIZE = static_cast<int32_t>(sizeof(MstgFileDesc*));
// Multibyte room for a wide text of ZEL_SEARCH_PATH_UNITS units.
constexpr int32_t MB_ROOM = 4 * ZEL_SEARCH_PATH_UNITS + 1;
// A "%ws" scan item holds at most ZEL_SCAN_WIDE_MAX characters.
constexpr int32_t SCAN_WIDE_ROOM = ZEL_SCAN_WIDE_MAX + 1;

const ZelWchar MESSAGE_LIST[] = u"MESSAGE_PATHS";
const ZelWchar INDEX_LIST[] = u"MESSAGE_INDEX_PATHS";
const ZelWchar INDEX_NAME_WIDE[] = u"mstg.ndx";
const char NOT_INITIALIZED[] = "Message system has not been initialized yet\n";

int32_t s_verbosity = 0;
bool s_index_loaded = false;
bool s_first_lookup = true;
// The component lists searched for message files and for the index; NULL
// until mstg_init.
const ZelWchar* s_message_list = nullptr;
const ZelWchar* s_index_list = nullptr;
// xarray of MstgFileDesc*, sorted by range; NULL until first needed.
MstgFileDesc** s_index = nullptr;

// Division by a table's size without a hardware divide: with m = ceil(2^64
// / size), n / size is the high word of m * n, and n mod size the high word
// of (low word of m * n) * size. Both are exact for every 32-bit n and every
// size from 2 to 2^32 - 1; for size 1, m wraps to 0 and the remainder is
// still 0 (the quotient is not, which the probe never needs).
struct SizeDivisor {
  uint32_t size;
  uint64_t m;
};

SizeDivisor divisor_of(int32_t size) {
  const auto d = static_cast<uint32_t>(size);
  return SizeDivisor{d, UINT64_MAX / d + 1};
}

inline uint32_t divide(uint32_t n, const SizeDivisor& d) {
  return static_cast<uint32_t>((static_cast<unsigned __int128>(d.m) * n) >> 64);
}

inline uint32_t remainder_of(uint32_t n, const SizeDivisor& d) {
  const uint64_t low = d.m * n;
  return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * d.size) >> 64);
}

// The first slot of a number: the signed quotient truncates toward zero and
// its remainder takes its sign, so a negative product gives size minus the
// remainder of its magnitude (0 stays 0).
inline int32_t start_of(int32_t tag, const SizeDivisor& d) {
  const auto t = static_cast<uint32_t>(tag);
  const uint32_t product = t * (t + 2u * d.size) * 2u;
  const bool negative = static_cast<int32_t>(product) < 0;
  const uint32_t magnitude = negative ? 0u - product : product;  // at most 2^31
  const uint32_t start = remainder_of(divide(magnitude, d), d);
  return static_cast<int32_t>(negative && start != 0 ? d.size - start : start);
}

// The divisor of the last size asked for outside a loaded file: a text load
// enters all its numbers with one size. Per thread, so that the probe
// functions stay safe to call from any thread, as plain arithmetic is.
thread_local SizeDivisor s_divisor = {1, 0};

const SizeDivisor& divisor_for(int32_t size) {
  if (s_divisor.size != static_cast<uint32_t>(size)) s_divisor = divisor_of(size);
  return s_divisor;
}

// Probes from the number's start slot by +1, wrapping at the end; the slot
// or -1 at an empty one. At most size slots are visited.
inline int32_t probe(const MstgHashEntry* table, const SizeDivisor& d, int32_t number) {
  const auto size = static_cast<int32_t>(d.size);
  int32_t i = start_of(number, d);
  for (int32_t probes = 0; probes < size; probes++) {
    const int32_t held = table[i].number;
    if (held == number) return i;
    if (held == -1) return -1;
    i = i + 1 == size ? 0 : i + 1;
  }
  return -1;
}

// The last loaded file a lookup used, with its divisor: lookups come in runs
// from one file. Descriptors are never unloaded, so the copy stays true
// until the descriptor leaves the index.
struct LastFile {
  const MstgFileDesc* desc;  // NULL: nothing remembered
  int32_t first;
  int32_t last;
  const MstgHashEntry* hash;
  const ZelWchar* text;
  SizeDivisor divisor;
};

LastFile s_last = {nullptr, 0, 0, nullptr, nullptr, {1, 0}};

void remember_file(const MstgFileDesc* desc) {
  s_last = LastFile{desc,       desc->first, desc->last, desc->hash,
                    desc->text, divisor_of(desc->hash_size)};
}

void forget_file() { s_last.desc = nullptr; }

MstgFileDesc** index_handle() {
  if (s_index == nullptr) {
    s_index = static_cast<MstgFileDesc**>(xar_alloc(0, DESC_PTR_SIZE, INDEX_GROWTH));
  }
  return s_index;
}

int32_t index_count() { return s_index != nullptr ? XAR_COUNT(&s_index) : 0; }

ZelWchar* copy_wide(const ZelWchar* text) {
  const int32_t length = zel_wstrlen(text);
  const int32_t units = length + 1;
  auto* copy = static_cast<ZelWchar*>(getmem(units * static_cast<int32_t>(sizeof(ZelWchar))));
  memcpy(copy, text, (static_cast<size_t>(length) + 1) * sizeof(ZelWchar));
  return copy;
}

void free_desc(MstgFileDesc* desc) {
  if (desc == nullptr) return;
  rlsmem(desc->name);
  rlsmem(desc->hash);
  rlsmem(desc->text);
  rlsmem(desc);
}

void lower_in_place(char* text) {
  for (; *text != '\0'; text++)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

// The lower-cased machine directory name and language name.
void machine_name(char* out, size_t size) {
  snprintf(out, size, "%s", zel_get_machine_name(zel_get_machine_type()));
  lower_in_place(out);
}
void language_name(int32_t code, char* out, size_t size) {
  snprintf(out, size, "%s", zel_lang_name(code));
  lower_in_place(out);
}

// entry = the system directory joined with the relative path, in multibyte
// form; false (entry untouched) when it does not fit, since a cut path
// would name another directory.
bool sysdir_entry(const char* rel, char* entry) {
  ZelWchar wide[ZEL_PATHFORM_SIZE];
  zel_sysdir_path(rel, wide);
  char mb[MB_ROOM];
  wstostr(mb, wide);
  const size_t length = strlen(mb);
  if (length == 0 || length >= static_cast<size_t>(MSTG_DIR_ENTRY_SIZE)) return false;
  memcpy(entry, mb, length + 1);
  return true;
}

bool current_dir_entry(char* entry) {
  const ZelFile* current = pfa_get_current_dir();
  char name[ZEL_PATH_SIZE] = "";
  if (current == nullptr || pfa_get_os_name(current, name) != PFA_E_NO_ERROR || name[0] == '\0') {
    return false;
  }
  snprintf(entry, MSTG_DIR_ENTRY_SIZE, "%s", name);
  return true;
}

// Appends an entry to a list under construction; entries that could not be
// made are left out so that the empty entry still ends the list.
void add_entry(MstgDirEntry* list, int32_t* used, bool made) {
  if (made) (*used)++;
  list[*used][0] = '\0';
}

void add_sysdir_entry(MstgDirEntry* list, int32_t* used, const char* rel) {
  add_entry(list, used, sysdir_entry(rel, list[*used]));
}

// Three-way orders of the index: a new range against an entry (equal means
// overlap) and a number against an entry's range.
int range_compare(const void* key, const void* element) {
  const auto* range = static_cast<const MstgFileDesc*>(key);
  const auto* entry = static_cast<const MstgFileDesc*>(element);
  if (entry->last < range->first) return 1;
  if (entry->first > range->last) return -1;
  return 0;
}

// The descriptor whose range holds the number, or NULL: a binary search of
// the sorted, disjoint ranges.
MstgFileDesc* index_find(int32_t number) {
  int32_t low = 0;
  int32_t high = index_count() - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    MstgFileDesc* entry = s_index[middle];
    if (number < entry->first) {
      high = middle - 1;
    } else if (number > entry->last) {
      low = middle + 1;
    } else {
      return entry;
    }
  }
  return nullptr;
}

// Adds the descriptor at its place in the index; false when its range is
// malformed or overlaps an entry.
bool index_insert(MstgFileDesc* desc) {
  if (desc->first <= 0 || desc->last > MSTG_NUMBER_MASK || desc->last < desc->first) return false;
  MstgFileDesc** index = index_handle();
  int32_t position = 0;
  if (bsearch_ptrs(index_count(), range_compare, desc, reinterpret_cast<void* const*>(index),
                   &position)) {
    return false;
  }
  xar_insert(&s_index, position, 1, &desc);
  return true;
}

void index_remove(const MstgFileDesc* desc) {
  if (s_last.desc == desc) forget_file();
  const int32_t count = index_count();
  for (int32_t i = 0; i < count; i++) {
    if (s_index[i] == desc) {
      xar_remove(&s_index, i, 1);
      return;
    }
  }
}

// One line of the index: a declared file, a bare file, or a bad line.
void index_line(const ZelWchar* line) {
  ZelWchar name[SCAN_WIDE_ROOM] = {};
  int first = 0;
  int last = 0;
  const int fields = zel_wsscanf(line, "%ws %d %d", name, &first, &last);
  if (fields == 3) {
    mstg_add_file(first, last, name, MSTG_STATE_DECLARED);
  } else if (fields == 1) {
    mstg_declare_file(name);
  } else {
    mstg_diag("invalid message file declaration: %ws", line);
  }
}

// A record named by a wide file name, or NULL.
ZelFile* file_from_name(const ZelWchar* name) {
  ZelFile* file = nullptr;
  if (pfa_alloc_zel_file(&file) != PFA_E_NO_ERROR || file == nullptr) return nullptr;
  char mb[MB_ROOM];
  if (zel_wstrlen(name) >= ZEL_SEARCH_PATH_UNITS) {
    mb[0] = '\0';
  } else {
    wstostr(mb, name);
  }
  if (mb[0] == '\0' || pfa_set_full_name(file, mb) != PFA_E_NO_ERROR) pfa_free_zel_file(&file);
  return file;
}

// Asks the hook bound to MSTG_SEARCH_HOOK for the file named `wanted`; true
// when it opened one, which the record then names and holds.
bool search_through_hook(ZelFile* file, const ZelWchar* wanted) {
  if (!zel_is_bound(MSTG_SEARCH_HOOK)) return false;
  ZelWchar opened[MSTG_HOOK_NAME_UNITS] = {};
  ZelHookFunc bound = zel_call(MSTG_SEARCH_HOOK);
  MstgSearchHookFunc hook;
  static_assert(sizeof hook == sizeof bound);
  memcpy(&hook, &bound, sizeof hook);
  FILE* stream = hook(wanted, opened);
  if (stream == nullptr) return false;
  opened[MSTG_HOOK_NAME_UNITS - 1] = 0;
  char mb[4 * MSTG_HOOK_NAME_UNITS + 1];
  wstostr(mb, opened);
  if (mb[0] != '\0' && strlen(mb) < static_cast<size_t>(ZEL_PATH_SIZE)) {
    pfa_set_full_name(file, mb);
  }
  file->stream = stream;
  file->fid = -1;
  file->open = 1;
  return true;
}

}  // namespace

// --- Start-up ---

MstgDirEntry* mstg_build_message_dirs() {
  auto* list = static_cast<MstgDirEntry*>(getmem(MSTG_DIR_ENTRIES * MSTG_DIR_ENTRY_SIZE));
  char mach[ZEL_MACHINE_NAME_SIZE];
  char lang[sizeof(LangTableEntry::name)];
  char usascii[sizeof(LangTableEntry::name)];
  machine_name(mach, sizeof mach);
  language_name(zel_get_lang_code(), lang, sizeof lang);
  language_name(ZEL_LANG_ENGLISH, usascii, sizeof usascii);
  char rel[4][MSTG_DIR_ENTRY_SIZE];
  snprintf(rel[0], sizeof rel[0], "/%s/text/%s/messages", mach, lang);
  snprintf(rel[1], sizeof rel[1], "/text/%s/messages", lang);
  snprintf(rel[2], sizeof rel[2], "/%s/text/%s/messages", mach, usascii);
  snprintf(rel[3], sizeof rel[3], "/text/%s/messages", usascii);
  int32_t used = 0;
  add_entry(list, &used, current_dir_entry(list[used]));
  for (const char* one : rel) add_sysdir_entry(list, &used, one);
  return list;
}

void mstg_init(const MstgDirEntry* dirs) {
  ZelWchar text_dir[ZEL_PATHFORM_SIZE];
  zel_sysdir_path("/text", text_dir);
  zel_search_component_set_dir(u"SYS_TEXT_DIR", text_dir);

  zel_search_component_set_paths("MESSAGE_PATHS", dirs);
  s_message_list = MESSAGE_LIST;

  MstgDirEntry index_dirs[4] = {};
  char mach[ZEL_MACHINE_NAME_SIZE];
  machine_name(mach, sizeof mach);
  int32_t used = 0;
  add_entry(index_dirs, &used, current_dir_entry(index_dirs[used]));
  char machine_text[MSTG_DIR_ENTRY_SIZE];
  snprintf(machine_text, sizeof machine_text, "/%s/text", mach);
  add_sysdir_entry(index_dirs, &used, machine_text);
  add_sysdir_entry(index_dirs, &used, "/text");
  zel_search_component_set_paths("MESSAGE_INDEX_PATHS", index_dirs);
  s_index_list = INDEX_LIST;

  mstg_record_cwd();

  const int32_t code = zel_get_lang_code();
  char lang[sizeof(LangTableEntry::name)] = "";
  if (code != ZEL_LANG_ENGLISH) language_name(code, lang, sizeof lang);
  zel_set_text_dir_components(nullptr, lang, 1);
  zel_set_menu_dir_components(nullptr, lang, 1);
  zel_set_help_dir_components(nullptr, lang, 1);
}

void mstg_set_message_components(const MstgDirEntry* dirs) { mstg_init(dirs); }

void mstg_record_cwd() {
  ZelWchar cwd[ZEL_SEARCH_PATH_UNITS];
  zel_getcwd_ws(cwd, ZEL_SEARCH_PATH_UNITS);
  zel_search_component_set_dir(u"MSTG_CWD", cwd);
}

// --- Diagnostics ---

void mstg_set_verbosity(int32_t level) { s_verbosity = level; }
int32_t mstg_get_verbosity() { return s_verbosity; }

void mstg_vdiag(const char* format, va_list arguments) {
  // Formatted into a buffer of our own, so that a diagnostic printed in the
  // middle of another formatting never overwrites the engine's shared result.
  // Silent, nothing is formatted at all.
  if (s_verbosity <= 0) return;
  char small[512];
  va_list again;
  va_copy(again, arguments);
  const int32_t length = zel_vsnprintf(small, sizeof small, format, arguments);
  char* text = length >= 0 ? small : nullptr;
  if (length >= static_cast<int32_t>(sizeof small)) {
    text = static_cast<char*>(getmem(length + 1));
    zel_vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
  }
  va_end(again);
  if (text != nullptr) {
    fputs("MSTG: ", stderr);
    fputs(text, stderr);
    if (length == 0 || text[length - 1] != '\n') fputc('\n', stderr);
    fflush(stderr);
  }
  if (text != small) rlsmem(text);
  if (s_verbosity > 1) zel_fatal_exit();
}

void mstg_diag(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  mstg_vdiag(format, arguments);
  va_end(arguments);
}

// --- The index ---

void mstg_load_index() {
  if (s_index_loaded) {
    mstg_diag("database re-initialised");
    return;
  }
  s_index_loaded = true;
  index_handle();
  if (s_index_list == nullptr) {
    mstg_diag(NOT_INITIALIZED);
    return;
  }
  ZelFile* file = file_from_name(INDEX_NAME_WIDE);
  if (file == nullptr || mstg_search_fopen(file, s_index_list, "r", 0) != 0) {
    mstg_diag("cannot read message config file %ws", INDEX_NAME_WIDE);
    if (file != nullptr) pfa_free_zel_file(&file);
    return;
  }
  auto* stream = static_cast<FILE*>(file->stream);
  for (const ZelWchar* line = mstg_read_line(stream, 1); line != nullptr;
       line = mstg_read_line(stream, 1)) {
    index_line(line);
  }
  pfa_close(file);
  pfa_free_zel_file(&file);
}

void mstg_load_index_once() {
  if (!s_first_lookup) return;
  s_first_lookup = false;
  mstg_load_index();
}

int mstg_add_file(int32_t first, int32_t last, const ZelWchar* name, int32_t state) {
  if (name == nullptr) return 0;
  auto* desc = static_cast<MstgFileDesc*>(getmem(static_cast<int32_t>(sizeof(MstgFileDesc))));
  desc->first = first;
  desc->last = last;
  desc->name = copy_wide(name);
  desc->hash = nullptr;
  desc->text = nullptr;
  desc->hash_size = 0;
  desc->text_length = 0;
  desc->state = state;
  if (index_insert(desc)) return 1;
  mstg_diag("overlapping or malformed message file: %0ws", name);
  free_desc(desc);
  return 0;
}

int mstg_declare_file(const ZelWchar* name) {
  if (name == nullptr) return 0;
  ZelFile* file = file_from_name(name);
  const bool opened = file != nullptr && mstg_open_file(file) == 0;
  int32_t first = 0;
  int32_t last = 0;
  const int32_t state =
      mstg_validate_file(name, opened ? static_cast<FILE*>(file->stream) : nullptr, &first, &last);
  if (opened) pfa_close(file);
  if (file != nullptr) pfa_free_zel_file(&file);
  if (state != MSTG_STATE_COMPILED && state != MSTG_STATE_TEXT) return 0;
  return mstg_add_file(first, last, name, state);
}

// --- Lookup ---

namespace {

// The loaded file of a number outside the remembered one's range, loading
// it at its first use; it becomes the remembered one. False when no file
// covers the number or its load failed.
bool find_file(int32_t key) {
  MstgFileDesc* desc = index_find(key);
  if (desc == nullptr) return false;
  if (desc->text == nullptr && !mstg_load_desc(desc)) {
    // Never retried: later numbers of the range are simply not found.
    index_remove(desc);
    free_desc(desc);
    return false;
  }
  if (desc->hash == nullptr || desc->hash_size <= 0) return false;
  remember_file(desc);
  return true;
}

}  // namespace

const ZelWchar* mstg_find_text(int32_t number) {
  const int32_t key = number & MSTG_NUMBER_MASK;
  if ((s_last.desc == nullptr || key < s_last.first || key > s_last.last) && !find_file(key)) {
    return nullptr;
  }
  const int32_t slot = probe(s_last.hash, s_last.divisor, key);
  return slot >= 0 ? s_last.text + s_last.hash[slot].offset : nullptr;
}

const ZelWchar* mstg_get_text(int32_t number) {
  const ZelWchar* text = mstg_find_text(number);
  if (text == nullptr) mstg_diag("message tag %d not found", number & MSTG_NUMBER_MASK);
  return text;
}

// --- The probe ---

int32_t mstg_hash_start(int32_t tag, int32_t size) {
  if (size <= 0) return 0;
  return start_of(tag, divisor_for(size));
}

int32_t mstg_hash_find(const MstgHashEntry* table, int32_t size, int32_t number) {
  if (table == nullptr || size <= 0) return -1;
  return probe(table, divisor_for(size), number);
}

int mstg_hash_insert(MstgHashEntry* table, int32_t size, int32_t number, int32_t offset) {
  if (table == nullptr || size <= 0) return -1;
  const SizeDivisor& d = divisor_for(size);
  int32_t i = start_of(number, d);
  for (int32_t probes = 0; probes < size; probes++) {
    if (table[i].number == -1) {
      table[i].number = number;
      table[i].offset = offset;
      return 1;
    }
    if (table[i].number == number) return 0;
    i = i + 1 == size ? 0 : i + 1;
  }
  return -1;
}

// --- Opening message files ---

int mstg_search_fopen(ZelFile* file, const ZelWchar* list, const char* mode, int version) {
  if (!pfa_is_valid(file)) return 1;
  // The name as asked for: a failed search leaves the last directory tried
  // in the record.
  char os_name[ZEL_PATH_SIZE] = "";
  pfa_get_os_name(file, os_name);
  if (pfa_search_fopen(file, list, mode, version) == 0) return 0;
  ZelWchar wanted[ZEL_PATH_SIZE];
  strtows(wanted, os_name);
  return search_through_hook(file, wanted) ? 0 : 1;
}

int mstg_open_file(ZelFile* file) {
  if (s_message_list == nullptr) {
    mstg_diag(NOT_INITIALIZED);
    return 1;
  }
  return mstg_search_fopen(file, s_message_list, "rb", 0);
}

int mstg_load_desc(MstgFileDesc* desc) {
  if (desc == nullptr || desc->name == nullptr) return 0;
  ZelFile* file = file_from_name(desc->name);
  const bool opened = file != nullptr && mstg_open_file(file) == 0;
  const int loaded = mstg_load_file(desc, opened ? static_cast<FILE*>(file->stream) : nullptr);
  if (opened) pfa_close(file);
  if (file != nullptr) pfa_free_zel_file(&file);
  return loaded;
}

// --- For tests and tools ---

int32_t mstg_index_count() { return index_count(); }

const MstgFileDesc* mstg_index_at(int32_t position) {
  if (position < 0 || position >= index_count()) return nullptr;
  return s_index[position];
}

void mstg_reset() {
  forget_file();
  const int32_t count = index_count();
  for (int32_t i = 0; i < count; i++) free_desc(s_index[i]);
  if (s_index != nullptr) XAR_FREE(&s_index);
  s_index = nullptr;
  s_verbosity = 0;
  s_index_loaded = false;
  s_first_lookup = true;
  s_message_list = nullptr;
  s_index_list = nullptr;
}
