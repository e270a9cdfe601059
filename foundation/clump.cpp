// Clumps: chunks of CLUMP_SIZE bytes cut into equal objects of one registered
// type; the type registry with its size-sorted index, the clump checks and
// report, and the reader of the memory manager's environment settings.
#include "foundation/clump.h"

#include <cstdio>
#include <cstring>

#include "files/thrtk.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/sort.h"
#include "foundation/xarray.h"
#include "platform/base.h"

namespace {

constexpr int32_t NAME_LIMIT = 30;         // joined names of a standard type
constexpr int32_t APPENDED_NAME = 28;      // characters taken from each added name
constexpr int32_t AUTO_CLUMP_LIMIT = 2048;  // largest size given an automatic type
constexpr int16_t NO_OBJECT = -1;

ClumpType s_types[CLUMP_MAX_TYPES];
DebugMemRecord s_records[CLUMP_MAX_TYPES];
int s_type_count = 0;
ClumpType* s_index[CLUMP_MAX_TYPES];  // used entries, sorted by object size
int s_index_count = 0;
int32_t s_clump_size = CLUMP_DEFAULT_SIZE;
int s_clumps_off = 0;
int s_auto_clumps = 0;
ThrLock s_clump_lock = THR_LOCK_INITIAL;

// The areas of the clumps given back lately, which no getmem block has had
// since: a pointer into one is an object released already, known without
// reading memory that the heap may have taken back.
constexpr int RELEASED_AREAS = 16;
struct ReleasedArea {
  uintptr_t start;
  uintptr_t end;
};
ReleasedArea s_released[RELEASED_AREAS];
int s_released_next = 0;
int s_released_count = 0;

void note_released_area(const Clump* clump) {
  const auto start = reinterpret_cast<uintptr_t>(clump);
  s_released[s_released_next] = {start, start + static_cast<uintptr_t>(s_clump_size)};
  s_released_next = (s_released_next + 1) % RELEASED_AREAS;
  if (s_released_count < RELEASED_AREAS) s_released_count++;
}

// Gives a clump's memory back and remembers its area.
void release_clump_memory(Clump* clump) {
  rlsmem(clump);
  note_released_area(clump);
}

int32_t slot_size(int32_t object_size) { return round8(object_size) + 8; }

int32_t objects_per_clump(int32_t clump_size, int32_t object_size) {
  const int64_t slot = ((static_cast<int64_t>(object_size) + 7) & ~int64_t{7}) + 8;
  if (clump_size <= CLUMP_HEAD_SIZE) return 0;
  return static_cast<int32_t>(static_cast<uint64_t>(clump_size - CLUMP_HEAD_SIZE) /
                              static_cast<uint64_t>(slot));
}

char* object_area(Clump* clump) { return reinterpret_cast<char*>(clump) + CLUMP_HEAD_SIZE; }

ClumpObjectHeader* header_at(Clump* clump, int16_t position) {
  return reinterpret_cast<ClumpObjectHeader*>(object_area(clump) + 8 * position);
}

ClumpObjectHeader* header_of(void* pointer) {
  return static_cast<ClumpObjectHeader*>(pointer) - 1;
}

bool marker_in_use(int16_t marker) {
  return marker == CLUMP_MARK_IN_USE || marker == CLUMP_MARK_IN_USE_XAR;
}

// The clump that holds an object, found from the object's position; its self
// pointer must match or the clump is corrupt.
Clump* clump_of(ClumpObjectHeader* header) {
  auto* clump = reinterpret_cast<Clump*>(reinterpret_cast<char*>(header) - 8 * header->position -
                                         CLUMP_HEAD_SIZE);
  if (clump->self != clump) mem_fatal_exit();
  return clump;
}

bool used_type(int type) {
  return type >= 0 && type < s_type_count && s_types[type].kind != CLUMP_KIND_FREE;
}

// The debug record callbacks of a clump type.
void clump_set_loop_index(void* pointer, int32_t index) {
  header_of(pointer)->loop_index = static_cast<int16_t>(index);
}
int32_t clump_get_loop_index(void* pointer) { return header_of(pointer)->loop_index; }
int32_t clump_object_size(void* pointer) {
  ClumpObjectHeader* header = header_of(pointer);
  auto* clump = reinterpret_cast<Clump*>(reinterpret_cast<char*>(header) - 8 * header->position -
                                         CLUMP_HEAD_SIZE);
  return s_types[clump->type].object_size;
}

// Index order: object size, then table position.
int compare_types(const void* a, const void* b) {
  const auto* first = static_cast<const ClumpType*>(a);
  const auto* second = static_cast<const ClumpType*>(b);
  if (first->object_size != second->object_size)
    return first->object_size < second->object_size ? -1 : 1;
  return first < second ? -1 : (first > second ? 1 : 0);
}

void rebuild_index() {
  for (int i = 0; i < s_type_count; ++i) s_index[i] = &s_types[i];
  s_index_count = s_type_count;
  sort_ptr_array(s_index_count, compare_types, reinterpret_cast<void**>(s_index));
}

// Appends " + name" to a standard type's name as far as it stays within 30.
void join_name(ClumpType* entry, const char* name) {
  char added[4 + APPENDED_NAME];
  snprintf(added, sizeof(added), " + %.*s", static_cast<int>(APPENDED_NAME), name ? name : "");
  size_t length = strlen(entry->name);
  for (const char* c = added; *c != '\0' && length < static_cast<size_t>(NAME_LIMIT); ++c)
    entry->name[length++] = *c;
  entry->name[length] = '\0';
}

// A new clump of a type, every object on the free list in address order.
Clump* new_clump(int type) {
  const ClumpType& entry = s_types[type];
  auto* clump = static_cast<Clump*>(getmem(s_clump_size));
  clump->objects_in_use = 0;
  clump->type = static_cast<int16_t>(type);
  clump->first_free = 0;
  clump->next = nullptr;
  clump->prev = nullptr;
  clump->self = clump;
  const int16_t units = static_cast<int16_t>(slot_size(entry.object_size) / 8);
  for (int32_t i = 0; i < entry.objects_per_clump; ++i) {
    const auto position = static_cast<int16_t>(i * units);
    ClumpObjectHeader* header = header_at(clump, position);
    header->position = position;
    header->next_free =
        i + 1 < entry.objects_per_clump ? static_cast<int16_t>(position + units) : NO_OBJECT;
    header->loop_index = NO_OBJECT;
    header->marker = CLUMP_MARK_FREE;
  }
  return clump;
}

void unlink_clump(ClumpType* entry, Clump* clump) {
  if (clump->prev != nullptr) clump->prev->next = clump->next;
  else entry->first_clump = clump->next;
  if (clump->next != nullptr) clump->next->prev = clump->prev;
  clump->next = nullptr;
  clump->prev = nullptr;
}

void push_clump(ClumpType* entry, Clump* clump) {
  clump->prev = nullptr;
  clump->next = entry->first_clump;
  if (entry->first_clump != nullptr) entry->first_clump->prev = clump;
  entry->first_clump = clump;
}

int count_clumps(const ClumpType& entry) {
  int clumps = 0;
  for (Clump* clump = entry.first_clump; clump != nullptr; clump = clump->next) ++clumps;
  return clumps;
}

bool any_clump_allocated() {
  for (int i = 0; i < s_type_count; ++i)
    if (s_types[i].first_clump != nullptr) return true;
  return false;
}

// A clump size must keep object positions within 16 bits and give the
// smallest object and every registered type at least two objects per clump.
bool clump_size_fits(int32_t size) {
  if (size < CLUMP_MIN_SIZE || size > CLUMP_MAX_SIZE) return false;
  for (int i = 0; i < s_type_count; ++i)
    if (s_types[i].kind != CLUMP_KIND_FREE && objects_per_clump(size, s_types[i].object_size) < 2)
      return false;
  return true;
}

// A CLUMP_SIZE value: digits only, at most 9 of them.
bool parse_clump_size(const char* text, int32_t* size) {
  int32_t value = 0;
  int digits = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || ++digits > 9) return false;
    value = value * 10 + (*c - '0');
  }
  if (digits == 0) return false;
  *size = value;
  return true;
}

void apply_clump_size(const char* text) {
  int32_t wanted = CLUMP_DEFAULT_SIZE;
  if (text != nullptr) {
    int32_t value = 0;
    if (parse_clump_size(text, &value) && clump_size_fits(value)) {
      wanted = value;
    } else if (zel_get_debug_level() != 0) {
      printf("CLUMP_SIZE %s rejected; using %d.\n", text, static_cast<int>(wanted));
    }
  }
  if (wanted == s_clump_size) return;
  // Clumps already made have the old size, and the types the old counts.
  if (!clump_size_fits(wanted) || any_clump_allocated()) {
    if (zel_get_debug_level() != 0)
      printf("CLUMP_SIZE stays %d while clumps exist.\n", static_cast<int>(s_clump_size));
    return;
  }
  s_clump_size = wanted;
  for (int i = 0; i < s_type_count; ++i)
    s_types[i].objects_per_clump = objects_per_clump(s_clump_size, s_types[i].object_size);
}

bool env_is_true(const char* name) {
  const char* value = win_getenv(name);
  return value != nullptr && strcmp(value, "TRUE") == 0;
}

// The first registered type of round8(size) and kind standard, from a binary
// search of the index; -1 when there is none.
int search_standard_type(int32_t size) {
  int low = 0;
  int high = s_index_count - 1;
  int middle = -1;
  while (low <= high) {
    middle = (low + high) / 2;
    const int32_t probed = s_index[middle]->object_size;
    if (size > probed) low = middle + 1;
    else if (size < probed) high = middle - 1;
    else break;
  }
  if (middle < 0 || s_index[middle]->object_size != size) return -1;
  for (int i = middle; i >= 0 && s_index[i]->object_size == size; --i)
    if (s_index[i]->kind == CLUMP_KIND_STANDARD) return static_cast<int>(s_index[i] - s_types);
  for (int i = middle + 1; i < s_index_count && s_index[i]->object_size == size; ++i)
    if (s_index[i]->kind == CLUMP_KIND_STANDARD) return static_cast<int>(s_index[i] - s_types);
  return -1;
}

void check_one_clump(int type, const ClumpType& entry, Clump* clump) {
  const int32_t units = slot_size(entry.object_size) / 8;
  const int32_t area_units = entry.objects_per_clump * units;
  // The free list is followed only inside the object area.
  int32_t steps = 0;
  if (clump->first_free >= 0 && clump->first_free < area_units) {
    ClumpObjectHeader* object = header_at(clump, clump->first_free);
    while (object->next_free != NO_OBJECT && steps < 2 * entry.objects_per_clump &&
           object->next_free >= 0 && object->next_free < area_units) {
      object = header_at(clump, object->next_free);
      ++steps;
    }
  }
  if (entry.objects_per_clump != steps + clump->objects_in_use + 1)
    dbg_err_crash("checkmem_chain_clump()", " Count is wrong for id = %d (%d).", type,
                  entry.objects_per_clump - steps - clump->objects_in_use - 1);
  if (clump->first_free < 0 || clump->self != clump)
    dbg_err_crash("checkmem_chain_clump()", " block corruption");
  for (int32_t i = 0; i < entry.objects_per_clump; ++i) {
    ClumpObjectHeader* object = header_at(clump, static_cast<int16_t>(i * units));
    if (object->position < 0 ||
        (object->marker != CLUMP_MARK_FREE && !marker_in_use(object->marker)))
      dbg_err_crash("checkmem_chain_clump()", " object corruption");
  }
}

}  // namespace

int register_clump_type(const char* name, int32_t size, int32_t kind) {
  if (size < 1) mem_fatal_exit();
  // Objects must fit a clump at least twice; larger ones get no type.
  if (objects_per_clump(s_clump_size, size) < 2) return -1;
  if (kind == CLUMP_KIND_STANDARD) size = round8(size);
  int slot = -1;
  for (int i = 0; i < s_type_count; ++i) {
    ClumpType& entry = s_types[i];
    if (entry.kind == CLUMP_KIND_FREE) {
      slot = i;
      break;
    }
    if (kind == CLUMP_KIND_STANDARD && entry.kind == CLUMP_KIND_STANDARD &&
        entry.object_size == size) {
      join_name(&entry, name);
      return i;
    }
  }
  if (slot < 0) {
    if (s_type_count >= CLUMP_MAX_TYPES) {
      if (zel_get_debug_level() != 0) mem_fatal_exit();
      return -1;
    }
    slot = s_type_count++;
  }
  ClumpType& entry = s_types[slot];
  snprintf(entry.name, sizeof(entry.name), "%s", name ? name : "");
  entry.object_size = size;
  entry.first_clump = nullptr;
  entry.objects_per_clump = objects_per_clump(s_clump_size, size);
  entry.kind = kind;
  rebuild_index();
  // A reused slot's record may still hold the objects recorded for its
  // previous type.
  harray_free(&s_records[slot].recorded);
  s_records[slot] = DebugMemRecord{0, 0, 0, nullptr, clump_set_loop_index, clump_get_loop_index,
                                   clump_object_size};
  return slot;
}

int register_std_clump(const char* name, int32_t size) {
  return register_clump_type(name, size, CLUMP_KIND_STANDARD);
}

int register_user_clump(const char* name, int32_t size) {
  return register_clump_type(name, size, CLUMP_KIND_USER);
}

int find_clump_type(int32_t size) {
  if (s_clumps_off) return -1;
  if (size < 1) mem_fatal_exit();
  if (size > s_clump_size) return -1;  // larger than any type can be
  size = round8(size);
  if (s_index_count > 0) {
    const int type = search_standard_type(size);
    if (type >= 0) return type;
  }
  if (s_auto_clumps && size <= AUTO_CLUMP_LIMIT) return register_std_clump(nullptr, size);
  return -1;
}

void* getmem_clump_flagged(int type, int xar_flag) {
  thr_lock(s_clump_lock);
  if (!used_type(type)) {
    thr_unlock(s_clump_lock);
    return nullptr;
  }
  ClumpType* entry = &s_types[type];
  // A clump keeps one object free, so its free list is never empty.
  Clump* clump = entry->first_clump;
  while (clump != nullptr && clump->objects_in_use >= entry->objects_per_clump - 1)
    clump = clump->next;
  if (clump == nullptr) {
    clump = new_clump(type);
    push_clump(entry, clump);
  } else if (clump != entry->first_clump) {
    unlink_clump(entry, clump);
    push_clump(entry, clump);
  }
  ClumpObjectHeader* header = header_at(clump, clump->first_free);
  clump->first_free = header->next_free;
  header->next_free = NO_OBJECT;
  header->loop_index = NO_OBJECT;
  header->marker = xar_flag ? CLUMP_MARK_IN_USE_XAR : CLUMP_MARK_IN_USE;
  clump->objects_in_use += 1;
  thr_unlock(s_clump_lock);

  void* object = header + 1;
  memset(object, 0, static_cast<size_t>(round8(entry->object_size)));
  if (s_records[type].active) debug_memory_loop_alloc(&s_records[type], object);
  return object;
}

void* getmem_clump(int type) { return getmem_clump_flagged(type, 0); }

int clump_area_released(const void* pointer) {
  const auto address = reinterpret_cast<uintptr_t>(pointer);
  for (int i = 0; i < s_released_count; i++) {
    if (address >= s_released[i].start && address < s_released[i].end) return 1;
  }
  return 0;
}

void clump_area_reused(const void* start, size_t bytes) {
  if (s_released_count == 0) return;
  const auto from = reinterpret_cast<uintptr_t>(start);
  const uintptr_t to = from + bytes;
  for (int i = 0; i < s_released_count; i++) {
    // An area that a new block overlaps holds live memory again.
    if (from < s_released[i].end && s_released[i].start < to) s_released[i] = {0, 0};
  }
}

int rlsmem_clump(void* pointer) {
  ClumpObjectHeader* header = header_of(pointer);
  if (header->marker == CLUMP_MARK_FREE) {
    dbg_err_crash("rlsmem_clump", " release of already released object");
    // Going on would treat the object as a heap block and follow its bytes
    // as chain links; stop here instead.
    mem_fatal_error("rlsmem_clump", "release of already released object");
  }
  if (!marker_in_use(header->marker)) return 0;
  thr_lock(s_clump_lock);
  Clump* clump = clump_of(header);
  const int type = clump->type;
  ClumpType* entry = &s_types[type];
  header->next_free = clump->first_free;
  clump->first_free = header->position;
  clump->objects_in_use -= 1;
  if (s_records[type].active) debug_memory_loop_release(&s_records[type], pointer);
  memset(pointer, GETMEM_FILL_BYTE, static_cast<size_t>(round8(entry->object_size)));
  header->marker = CLUMP_MARK_FREE;
  if (clump->objects_in_use == 0) {
    unlink_clump(entry, clump);
    release_clump_memory(clump);
  }
  thr_unlock(s_clump_lock);
  return 1;
}

void* relocmem_clump(void* pointer, int32_t size) {
  thr_lock(s_clump_lock);
  const int type = clump_type_of(pointer);
  if (type < 0) {
    thr_unlock(s_clump_lock);
    return nullptr;
  }
  if (s_types[type].kind == CLUMP_KIND_USER && zel_get_debug_level() != 0) {
    printf("relocmem_clump: Cannot reallocate a user registered clump!\n");
    mem_fatal_exit();
  }
  const int xar_flag = header_of(pointer)->marker == CLUMP_MARK_IN_USE_XAR ? 1 : 0;
  const int32_t object_size = round8(s_types[type].object_size);
  thr_unlock(s_clump_lock);

  void* moved = getmem_flagged(size, xar_flag);
  if (moved != nullptr)
    memcpy(moved, pointer, static_cast<size_t>(object_size < size ? object_size : size));
  rlsmem(pointer);
  return moved;
}

int rlsmem_all_clumps(int type) {
  if (!used_type(type)) return 0;
  ClumpType& entry = s_types[type];
  Clump* clump = entry.first_clump;
  while (clump != nullptr) {
    Clump* next = clump->next;
    release_clump_memory(clump);
    clump = next;
  }
  debug_memory_loop_forget(&s_records[type]);
  entry.first_clump = nullptr;
  return 1;
}

int unregister_clump_type(int type) {
  if (!rlsmem_all_clumps(type)) return 0;
  s_types[type].kind = CLUMP_KIND_FREE;
  return 1;
}

int clump_type_of(void* pointer) {
  if (pointer == nullptr) return -1;
  ClumpObjectHeader* header = header_of(pointer);
  if (!marker_in_use(header->marker)) return -1;
  return clump_of(header)->type;
}

int is_clump_object(void* pointer, int /*ignored*/, int* out_zero) {
  if (out_zero != nullptr) *out_zero = 0;
  if (pointer == nullptr) return 0;
  return marker_in_use(header_of(pointer)->marker) ? 1 : 0;
}

int is_clump_block(void* user, int32_t user_size) {
  if (user == nullptr || user_size != s_clump_size) return 0;
  const auto* clump = static_cast<const Clump*>(user);
  return clump->self == clump && clump->type >= 0 && clump->type < s_type_count ? 1 : 0;
}

int checkmem_chain_clump(int32_t* bytes_in_use, int32_t* overhead) {
  int32_t bytes = 0;
  int32_t unused = 0;
  for (int type = 0; type < s_type_count; ++type) {
    const ClumpType& entry = s_types[type];
    for (Clump* clump = entry.first_clump; clump != nullptr; clump = clump->next) {
      check_one_clump(type, entry, clump);
      const int32_t used = clump->objects_in_use * round8(entry.object_size);
      bytes += used;
      unused += s_clump_size - used;
    }
  }
  if (bytes_in_use != nullptr) *bytes_in_use = bytes;
  if (overhead != nullptr) *overhead = unused;
  return 1;
}

int collect_clump_stats(int32_t* number_of_sizes, int32_t* sizes, int32_t* objects,
                        int32_t* bytes, int32_t* useful, int32_t* overhead) {
  int32_t count = 0;
  int32_t useful_bytes = 0;
  int32_t unused = 0;
  for (int type = 0; type < s_type_count; ++type) {
    const ClumpType& entry = s_types[type];
    if (entry.first_clump == nullptr) continue;
    int32_t row = 0;
    while (row < count && sizes[row] != entry.object_size) ++row;
    if (row == count) {
      sizes[row] = entry.object_size;
      objects[row] = 0;
      bytes[row] = 0;
      ++count;
    }
    for (Clump* clump = entry.first_clump; clump != nullptr; clump = clump->next) {
      const int32_t used = entry.object_size * clump->objects_in_use;
      objects[row] += clump->objects_in_use;
      bytes[row] += used;
      useful_bytes += used;
      unused += s_clump_size - used;
    }
  }
  if (number_of_sizes != nullptr) *number_of_sizes = count;
  if (useful != nullptr) *useful = useful_bytes;
  if (overhead != nullptr) *overhead = unused;
  return 0;
}

void clump_debug_records(DebugMemRecord** records, int* number_of_types) {
  if (records != nullptr) *records = s_records;
  if (number_of_types != nullptr) *number_of_types = s_type_count;
}

int print_clump_report() {
  printf("%25s %4s %10s %9s %10s %12s\n", "Registered Name          ", "size", "Active    ",
         "Per Clump", "Num Clumps", "Percent Full");
  printf("%25s %4s %10s %9s %10s %12s\n", "-------------------------", "----", "----------",
         "---------", "----------", "------------");
  printf("\n");
  for (int type = 0; type < s_type_count; ++type) {
    const ClumpType& entry = s_types[type];
    // The name padded with blanks to 25 characters.
    char name[sizeof(entry.name)];
    size_t length = strlen(entry.name);
    memcpy(name, entry.name, length);
    while (length < 25) name[length++] = ' ';
    name[length] = '\0';
    const char* kind = entry.kind == CLUMP_KIND_FREE   ? "Non-active"
                       : entry.kind == CLUMP_KIND_USER ? "Active    "
                                                       : "Non-id    ";
    const int clumps = count_clumps(entry);
    int64_t in_use = 0;
    for (Clump* clump = entry.first_clump; clump != nullptr; clump = clump->next)
      in_use += clump->objects_in_use;
    const int64_t capacity = static_cast<int64_t>(entry.objects_per_clump) * clumps;
    const int percent = capacity > 0 ? static_cast<int>(in_use * 100 / capacity) : 0;
    printf("%25s %4d %10s %9d %10d %12d\n", name, static_cast<int>(entry.object_size), kind,
           static_cast<int>(entry.objects_per_clump), clumps, percent);
  }
  printf("\n");
  return s_type_count;
}

int read_memory_settings() {
  set_xar_ignore_ext(env_is_true("IGNORE_XAR_EXT") ? 1 : 0);
  set_xar_ignore_reloc_cnt(env_is_true("IGNORE_XAR_RELOC_CNT") ? 1 : 0);
  apply_clump_size(win_getenv("CLUMP_SIZE"));
  s_clumps_off = env_is_true("CLUMP_MODE_OFF") ? 1 : 0;
  set_auto_clumps(env_is_true("AUTO_CLUMPS_ON") ? 1 : 0);
  set_always_move(env_is_true("FORCE_MEM_REALLOCATION") ? 1 : 0);
  return 1;
}

void set_auto_clumps(int on) { s_auto_clumps = on; }

void print_memory_debug_settings() {
  const int ignore_ext = get_xar_ignore_ext();
  const int ignore_reloc = get_xar_ignore_reloc_cnt();
  const int always_move = get_always_move();
  if (!s_auto_clumps && !ignore_ext && !ignore_reloc && !always_move) return;
  printf("************** Memory debug settings ************\n");
  printf("Standard mem clumps are %s.\n", s_clumps_off ? "disabled" : "enabled");
  if (s_auto_clumps) printf("Automatic clumps are enabled.\n");
  if (ignore_ext) printf("Xarrays will have no extensions.\n");
  if (ignore_reloc) printf("Xarrays will have no reloc adjustment feature.\n");
  if (always_move) printf("Reallocations will always move memory.\n");
  printf("************** End Memory debug settings ********\n");
}

int init_clump_lock() {
  if (thr_lock_init(&s_clump_lock) != THR_E_NONE) {
    printf("Error initializing clump lock.  Exiting.\n");
    fflush(stdout);
    zel_exit(1);
  }
  return 1;
}

const ClumpType* clump_type_entry(int type) {
  return type >= 0 && type < s_type_count ? &s_types[type] : nullptr;
}

int32_t get_clump_size() { return s_clump_size; }
