// Memory debugging aids: the debug memory loop over the heap chain and the
// clump types, serial numbers with the "unreleased.memory" list, keep-released
// and always-move modes, and the memory usage report with its increment form.
#include "foundation/memdebug.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/clump.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "platform/base.h"

namespace {

// ---- Debug memory loop ----

int32_t heap_size_of(void* pointer) {
  int32_t size = 0;
  mem_block_info(pointer, nullptr, nullptr, &size, nullptr, nullptr, nullptr);
  return size;
}

DebugMemRecord s_heap_record = {0, 0, 0, nullptr, getmem_set_loop_index, getmem_loop_index,
                                heap_size_of};
int s_loop_state = MEMLOOP_OFF;
int s_loop_spare = MEMLOOP_OFF;
int32_t s_size_filter = -1;
DebugMemCallback s_not_released = nullptr;

// The aids' own arrays allocate and release through getmem: the loop is held
// off meanwhile so that they neither count nor get recorded.
int hold_loop() {
  const int state = s_loop_state;
  s_loop_state = MEMLOOP_OFF;
  return state;
}
void restore_loop(int state) { s_loop_state = state; }

bool size_filter_passes(DebugMemRecord* record, void* pointer) {
  return s_size_filter < 0 || record->size_of(pointer) == s_size_filter;
}

// Calls `visit` for the heap record and every clump type's record.
template <typename Visit>
void for_each_record(Visit visit) {
  visit(&s_heap_record);
  DebugMemRecord* records = nullptr;
  int types = 0;
  clump_debug_records(&records, &types);
  for (int i = 0; i < types; ++i) visit(&records[i]);
}

void** recorded_entry(DebugMemRecord* record, int32_t index) {
  return static_cast<void**>(harray_elem(record->recorded, index, nullptr, nullptr));
}

// ---- Serial numbers ----

int s_memdebug_level = 0;
int32_t s_serial = 0;
FILE* s_serial_file = nullptr;
int32_t s_target_serial = MEMDEBUG_NO_TARGET;
int32_t s_target_size = 0;
constexpr int TEMP_NAME_TRIES = 100;

// A new temporary file beside "unreleased.memory", opened exclusively.
FILE* open_temp_list(char* name, size_t size) {
  for (int attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
    snprintf(name, size, "%s.%lu.%d.tmp", MEMDEBUG_FILE,
             static_cast<unsigned long>(GetCurrentProcessId()), attempt);
    FILE* file = fopen(name, "wx");
    if (file != nullptr) return file;
  }
  return nullptr;
}

// One line per heap block that carries an index, in ascending order of
// index: a resized block keeps its place in the chain but takes a new serial,
// and the next run looks for the listed serials one after the other.
// False when the chain is bad.
bool write_indexed_blocks(FILE* out) {
  // Held outside the chain, so that listing it does not change it.
  std::vector<std::pair<int32_t, int32_t>> listed;
  for (void* user = first_mem_block(); user != nullptr;) {
    void* next = nullptr;
    int32_t size = 0;
    int32_t index = -1;
    if (!mem_block_info(user, nullptr, &next, &size, nullptr, &index, nullptr)) return false;
    if (index >= 0) listed.emplace_back(index, size);
    user = next;
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [index, size] : listed)
    fprintf(out, "%d %u\n", index, static_cast<unsigned>(size));
  return true;
}

// ---- Keep-released mode ----

struct KeptBlock {
  void* block;   // the whole heap block, head included
  int32_t size;  // its size in bytes
  int32_t spare;
};

int s_keep_released = 0;
Harray s_kept = nullptr;
int s_always_move = 0;

void ensure_kept_list() {
  if (s_kept == nullptr) s_kept = harray_new(sizeof(KeptBlock), KEPT_LIST_STEP);
}

// Gives every kept block back and empties the list; the caller has switched
// keep-released mode off, so the list's own memory is not kept.
void give_back_kept() {
  const int loop = hold_loop();
  const int32_t count = harray_count(s_kept);
  for (int32_t i = 0; i < count; ++i) {
    auto* entry = static_cast<KeptBlock*>(harray_elem(s_kept, i, nullptr, nullptr));
    mem_release_block(entry->block);
  }
  if (count > 0) harray_resize(s_kept, 0);
  restore_loop(loop);
}

// ---- Usage statistics ----

MemStats s_stats[2];
MemStats s_scratch;  // fresh statistics and differences
int s_last_stats = -1;

// Totals are 32-bit and wrap instead of overflowing.
int32_t wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
void add_to(int32_t* total, int64_t value) { *total = wrap(*total + value); }

// Adds to the slot of `size` in a table with an "other" slot; sizes that
// find no free slot count under "other".
void table_add(MemStatTable* table, int32_t size, int32_t count, int32_t bytes) {
  int32_t slot = 0;
  for (int32_t i = 1; i < table->used; ++i) {
    if (table->sizes[i] == size) {
      slot = i;
      break;
    }
  }
  if (slot == 0 && table->used < MEM_STAT_SLOTS) {
    slot = table->used++;
    table->sizes[slot] = size;
  }
  add_to(&table->counts[slot], count);
  add_to(&table->bytes[slot], bytes);
}

void add_xarray_block(MemStats* stats, int32_t user_size, int32_t overhead, int32_t elem_size,
                      int32_t count, int32_t capacity) {
  const int64_t data = static_cast<int64_t>(count) * elem_size;
  add_to(&stats->xarray_block_overhead, overhead);
  table_add(&stats->xarrays, elem_size, 1, wrap(data));
  add_to(&stats->xarray_data_bytes, data);
  add_to(&stats->xarray_overhead, user_size - static_cast<int64_t>(capacity) * elem_size);
  add_to(&stats->xarray_reserve, static_cast<int64_t>(capacity - count) * elem_size);
  if (count == 0) stats->empty_xarrays += 1;
}

// The statistics, sorted; 1 when corruption was met.
int collect_sorted(MemStats* stats) {
  const int result = collect_mem_stats(stats);
  sort_stat_table(stats->plain.used - 1, stats->plain.sizes + 1, stats->plain.counts + 1,
                  stats->plain.bytes + 1);
  sort_stat_table(stats->xarrays.used - 1, stats->xarrays.sizes + 1, stats->xarrays.counts + 1,
                  stats->xarrays.bytes + 1);
  sort_stat_table(stats->clumps.used, stats->clumps.sizes, stats->clumps.counts,
                  stats->clumps.bytes);
  return result;
}

void append_row(MemStatTable* out, int32_t first, int32_t size, int32_t count, int32_t bytes) {
  if (out->used < MEM_STAT_SLOTS) {
    out->sizes[out->used] = size;
    out->counts[out->used] = count;
    out->bytes[out->used] = bytes;
    out->used += 1;
  } else if (first > 0) {
    // More changed sizes than slots: the rest counts as "other".
    add_to(&out->counts[0], count);
    add_to(&out->bytes[0], bytes);
  }
}

// The difference of two tables sorted in descending order of size; `first`
// is 1 for tables with an "other" slot, else 0.
void diff_table(const MemStatTable& newer, const MemStatTable& older, MemStatTable* out,
                int32_t first) {
  memset(out, 0, sizeof *out);
  out->used = first;
  if (first > 0) {
    out->counts[0] = wrap(static_cast<int64_t>(newer.counts[0]) - older.counts[0]);
    out->bytes[0] = wrap(static_cast<int64_t>(newer.bytes[0]) - older.bytes[0]);
  }
  int32_t i = first;
  int32_t j = first;
  while (i < newer.used || j < older.used) {
    if (j >= older.used || (i < newer.used && newer.sizes[i] > older.sizes[j])) {
      append_row(out, first, newer.sizes[i], newer.counts[i], newer.bytes[i]);
      ++i;
    } else if (i >= newer.used || older.sizes[j] > newer.sizes[i]) {
      append_row(out, first, older.sizes[j], wrap(-static_cast<int64_t>(older.counts[j])),
                 wrap(-static_cast<int64_t>(older.bytes[j])));
      ++j;
    } else {
      if (newer.bytes[i] != older.bytes[j]) {
        append_row(out, first, newer.sizes[i],
                   wrap(static_cast<int64_t>(newer.counts[i]) - older.counts[j]),
                   wrap(static_cast<int64_t>(newer.bytes[i]) - older.bytes[j]));
      }
      ++i;
      ++j;
    }
  }
}

int32_t table_objects(const MemStatTable& table) {
  int32_t objects = 0;
  for (int32_t i = 0; i < table.used; ++i) add_to(&objects, table.counts[i]);
  return objects;
}

void print_plain_part(FILE* out, const MemStats& stats) {
  const MemStatTable& table = stats.plain;
  fprintf(out, "\n ** Getmem (!xarray & !clump) memory blocks **\n");
  fprintf(out, "|%10s |%10s |%10s |\n", "  SIZE    ", "   COUNT  ", "   BYTES  ");
  for (int32_t i = 1; i < table.used; ++i)
    fprintf(out, "|%10d |%10d |%10d |\n", table.sizes[i], table.counts[i], table.bytes[i]);
  if (table.bytes[0] != 0)
    fprintf(out, "|%10s |%10d |%10d |\n", "  other   ", table.counts[0], table.bytes[0]);
  fprintf(out, " %d objects of %d sizes tracked.\n", table_objects(table), table.used - 1);
  fprintf(out, " ** Subcategory total - %d bytes; Overhead - %d bytes. **\n",
          stats.plain_user_bytes, stats.heap_overhead);
  fprintf(out, " **   %d bytes of getmem overhead are caused by xarrays\n",
          stats.xarray_block_overhead);
  fprintf(out, " **   %d bytes of getmem overhead are caused by clumps\n",
          stats.clump_block_overhead);
}

void print_xarray_part(FILE* out, const MemStats& stats) {
  const MemStatTable& table = stats.xarrays;
  fprintf(out, "\n ** Xarray memory usage\n");
  fprintf(out, "|%10s |%10s |%10s |%10s |\n", " OBJ_SIZE ", " N_ARRAYS ", "DATA_BYTES",
          " OBJinARR ");
  for (int32_t i = 1; i < table.used; ++i) {
    const double per_array =
        table.counts[i] != 0
            ? static_cast<double>(table.bytes[i]) /
                  (static_cast<double>(table.sizes[i]) * static_cast<double>(table.counts[i]))
            : 0.0;
    fprintf(out, "|%10d |%10d |%10d| %10g |\n", table.sizes[i], table.counts[i], table.bytes[i],
            per_array);
  }
  if (table.bytes[0] != 0)
    fprintf(out, "|%10s |%10d |%10d %s |\n", "  other   ", table.counts[0], table.bytes[0], " ");
  fprintf(out, " %d xarrays of %d object sizes tracked.\n", table_objects(table), table.used - 1);
  fprintf(out, " Total memory used by valid data in xarrays: %d bytes\n", stats.xarray_data_bytes);
  fprintf(out, " Additional memory reserved for xarray expansions: %d bytes\n",
          stats.xarray_reserve);
  fprintf(out, " %d expandable arrays are empty\n", stats.empty_xarrays);
  fprintf(out, " Overhead imposed by xarrays - %d bytes\n", stats.xarray_overhead);
}

void print_clump_part(FILE* out, const MemStats& stats) {
  const MemStatTable& table = stats.clumps;
  fprintf(out, "\n ** Clump memory usage\n");
  fprintf(out, "|%10s |%10s |%10s |\n", " OBJ_SIZE ", " N_OBJECT ", "DATA_BYTES");
  for (int32_t i = 0; i < table.used; ++i)
    fprintf(out, "|%10d |%10d |%10d |\n", table.sizes[i], table.counts[i], table.bytes[i]);
  fprintf(out, " %d objects in clumps of %d object sizes tracked.\n", table_objects(table),
          table.used);
  fprintf(out, " Total useful memory in clumps %d bytes\n", stats.clump_useful);
  fprintf(out, " Total clump overhead is %d bytes\n", stats.clump_overhead);
  if (stats.clump_overhead < 0)
    fprintf(out, "%5s A negative value of clump overhead indicates overhead reduction\n", " ");
}

void print_summary_part(FILE* out, const MemStats& stats) {
  const int32_t useful = wrap(static_cast<int64_t>(stats.plain_user_bytes) +
                              stats.xarray_data_bytes + stats.clump_useful);
  const int32_t overhead =
      wrap(static_cast<int64_t>(stats.heap_overhead) + stats.xarray_reserve +
           stats.xarray_overhead + stats.clump_overhead);
  fprintf(out, "\n ** Memory usage summary: \n");
  fprintf(out, " %10s useful = %d + %d + %d = %d\n", " ", stats.plain_user_bytes,
          stats.xarray_data_bytes, stats.clump_useful, useful);
  fprintf(out, " %10s overhead = %d + %d + %d + %d = %d\n", " ", stats.heap_overhead,
          stats.xarray_reserve, stats.xarray_overhead, stats.clump_overhead, overhead);
  fprintf(out, " %10s total = %d + %d = %d\n", " ", useful, overhead,
          wrap(static_cast<int64_t>(useful) + overhead));
  fprintf(out, "\n ********************************************** \n");
}

FILE* stream_or_stdout(FILE* stream) { return stream != nullptr ? stream : stdout; }

}  // namespace

// ---- Debug memory loop ----

void debug_memory_loop_next() {
  bool mismatch = false;
  for_each_record([&](DebugMemRecord* record) {
    if (s_loop_state == MEMLOOP_COMPARING && record->count != record->previous_count)
      mismatch = true;
  });
  if (mismatch) {
    printf("Two previous loops had different numbers of memory allocations.\n");
    printf("Cancelling memory loop handling.  Try again.\n");
    debug_memory_loop_cancel();
    return;
  }
  const int state = hold_loop();
  for_each_record([&](DebugMemRecord* record) {
    record->previous_count = record->count;
    record->count = 0;
    record->active = 1;
    if (state == MEMLOOP_CHECKING) harray_resize(record->recorded, 0);
  });
  restore_loop(state == MEMLOOP_CHECKING ? MEMLOOP_RECORDING : state + 1);
}

void debug_memory_loop_cancel() {
  hold_loop();
  for_each_record([](DebugMemRecord* record) {
    record->active = 0;
    harray_free(&record->recorded);
  });
}

void debug_memory_loop_alloc(DebugMemRecord* record, void* pointer) {
  if (s_loop_state == MEMLOOP_OFF || record == nullptr || pointer == nullptr || !record->active)
    return;
  if (!size_filter_passes(record, pointer)) return;
  if (s_loop_state == MEMLOOP_CHECKING && record->recorded != nullptr) {
    void** entry = recorded_entry(record, record->count);
    if (entry == nullptr) {
      printf("debug_memory_loop_alloc: too many allocations.");
      printf(" Cancelling memory loop.\n");
      debug_memory_loop_cancel();
      return;
    }
    // The allocation made at this index in the recording pass is still live.
    if (*entry != nullptr) debug_memory_not_released(record, pointer);
  }
  record->set_index(pointer, record->count);
  if (s_loop_state == MEMLOOP_RECORDING) {
    const int state = hold_loop();
    if (record->recorded == nullptr)
      record->recorded = harray_new(sizeof(void*), MEMLOOP_RECORD_STEP);
    harray_append(record->recorded, 1, &pointer);
    restore_loop(state);
  }
  record->count += 1;
}

void debug_memory_loop_release(DebugMemRecord* record, void* pointer) {
  if (s_loop_state != MEMLOOP_RECORDING && s_loop_state != MEMLOOP_COMPARING) return;
  if (record == nullptr || record->recorded == nullptr || pointer == nullptr) return;
  if (!size_filter_passes(record, pointer)) return;
  const int32_t index = record->get_index(pointer);
  if (index < 0) return;
  void** entry = recorded_entry(record, index);
  if (entry != nullptr && *entry == pointer) *entry = nullptr;
}

void debug_memory_loop_forget(DebugMemRecord* record) {
  if (record == nullptr || !record->active || record->recorded == nullptr) return;
  if (s_loop_state != MEMLOOP_RECORDING && s_loop_state != MEMLOOP_COMPARING) return;
  const int32_t count = harray_count(record->recorded);
  for (int32_t i = 0; i < count; ++i) *recorded_entry(record, i) = nullptr;
}

void debug_memory_not_released(DebugMemRecord* record, void* pointer) {
  printf("debug_memory_not_released: %u bytes at %lx won't get released.\n",
         static_cast<unsigned>(record->size_of(pointer)),
         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer)));
  if (s_not_released != nullptr) s_not_released(record, pointer);
}

void set_debug_memory_callback(DebugMemCallback callback) { s_not_released = callback; }

void debug_memory_loop_size_filter(int32_t size) { s_size_filter = size; }

int debug_memory_loop_active() { return s_loop_state > MEMLOOP_OFF ? 1 : 0; }

int debug_memory_loop_suspend() {
  s_loop_spare = s_loop_state;
  s_loop_state = MEMLOOP_OFF;
  return s_loop_spare;
}

int debug_memory_loop_resume() {
  s_loop_state = s_loop_spare;
  return s_loop_state;
}

void heap_debug_record(DebugMemRecord** out) {
  if (out != nullptr) *out = &s_heap_record;
}

int memory_debugging_available() { return 1; }

// ---- Serial numbers ----

int memdebug_level() { return s_memdebug_level; }

int memdebug_open() {
  if (s_serial_file != nullptr) fclose(s_serial_file);
  // Serials count from the opening, so that two identical runs agree.
  s_serial = 0;
  s_target_serial = MEMDEBUG_NO_TARGET;
  s_serial_file = fopen(MEMDEBUG_FILE, "r");
  if (s_serial_file == nullptr) {
    s_memdebug_level = 1;
    return 0;
  }
  s_memdebug_level = 2;
  return memdebug_next_target();
}

void memdebug_close() {
  if (s_serial_file != nullptr) fclose(s_serial_file);
  s_serial_file = nullptr;
  s_target_serial = MEMDEBUG_NO_TARGET;
  s_memdebug_level = 0;
}

int memdebug_next_target() {
  if (s_serial_file == nullptr) {
    s_target_serial = MEMDEBUG_NO_TARGET;
    return EOF;
  }
  int serial = 0;
  int size = 0;
  const int result = fscanf(s_serial_file, "%d %d\n", &serial, &size);
  if (result == 2) {
    s_target_serial = serial;
    s_target_size = size;
  } else {
    // The end of the list, or a line that cannot be read: nothing further.
    s_target_serial = MEMDEBUG_NO_TARGET;
  }
  return result;
}

void memdebug_write_unreleased() {
  // The old list stays whole until the new one is complete.
  char temp[96];
  FILE* out = open_temp_list(temp, sizeof temp);
  if (out == nullptr) return;
  bool sound = write_indexed_blocks(out);
  if (ferror(out)) sound = false;
  if (fclose(out) != 0) sound = false;
  if (!sound || rename(temp, MEMDEBUG_FILE) != 0) remove(temp);
}

void memdebug_alloc(void* pointer) {
  if (s_memdebug_level <= 0 || pointer == nullptr) return;
  if (check_mem_block(pointer, nullptr) == 0) {
    getmem_set_loop_index(pointer, s_serial);
    if (s_memdebug_level == 2 && s_serial == s_target_serial) {
      const int32_t size = heap_size_of(pointer);
      printf("memdebug_alloc: %u bytes at %lx won't get released.\n",
             static_cast<unsigned>(size),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer)));
      if (s_target_size != size) {
        printf("memdebug_alloc WARNING:  ");
        printf("sizes have changed. Memory loop is NOT VALID!!!\n");
      }
      if (s_not_released != nullptr) s_not_released(&s_heap_record, pointer);
      memdebug_next_target();
    }
  }
  if (s_serial < INT32_MAX) s_serial += 1;
}

// ---- Keep-released mode ----

int keep_released_mode() { return s_keep_released; }

void keep_released_on() {
  s_keep_released = 0;
  if (s_kept == nullptr) {
    const int loop = hold_loop();
    ensure_kept_list();
    restore_loop(loop);
  } else {
    give_back_kept();
  }
  s_keep_released = 1;
}

void keep_released_off() {
  s_keep_released = 0;
  give_back_kept();
}

void keep_released_block(void* block, int32_t size) {
  // The list's own growth must not be kept, nor counted by a loop.
  const int mode = s_keep_released;
  s_keep_released = 0;
  const int loop = hold_loop();
  ensure_kept_list();
  const KeptBlock entry = {block, size, 0};
  harray_append(s_kept, 1, &entry);
  restore_loop(loop);
  s_keep_released = mode;
}

void check_released_block(int32_t entry) {
  const auto* kept = static_cast<const KeptBlock*>(harray_elem(s_kept, entry, nullptr, nullptr));
  if (kept == nullptr) return;
  const auto* bytes = static_cast<const unsigned char*>(kept->block);
  for (int32_t i = 0; i < kept->size; ++i) {
    if (bytes[i] != GETMEM_FILL_BYTE) {
      printf("Released memory block %d has been overwritten.\n", entry);
      mem_fatal_exit();
    }
  }
}

int check_released_blocks() {
  const int32_t count = harray_count(s_kept);
  int32_t bytes = 0;
  for (int32_t i = 0; i < count; ++i) {
    check_released_block(i);
    add_to(&bytes, static_cast<const KeptBlock*>(harray_elem(s_kept, i, nullptr, nullptr))->size);
  }
  printf("No overwrite for %d blocks and %d bytes.\n", count, bytes);
  return count;
}

int set_always_move(int on) {
  const int previous = s_always_move;
  s_always_move = on;
  if (zel_get_debug_level() != 0)
    printf("Relocation will %s memory.\n", on ? "always move" : "not always");
  return previous;
}

int get_always_move() { return s_always_move; }

// ---- Usage statistics ----

int collect_mem_stats(MemStats* stats) {
  memset(stats, 0, sizeof *stats);
  stats->plain.used = 1;
  stats->xarrays.used = 1;
  for (void* user = first_mem_block(); user != nullptr;) {
    void* next = nullptr;
    int32_t size = 0;
    int32_t overhead = 0;
    int xar_flag = 0;
    int32_t elem_size = 0;
    int32_t count = 0;
    int32_t capacity = 0;
    if (!mem_block_info(user, nullptr, &next, &size, &overhead, nullptr, &xar_flag) ||
        (xar_flag && !xar_block_params(user, &elem_size, &count, &capacity))) {
      printf(" Memory corruption detected.\n");
      return 1;
    }
    add_to(&stats->heap_overhead, overhead);
    if (xar_flag) {
      add_xarray_block(stats, size, overhead, elem_size, count, capacity);
    } else if (is_clump_block(user, size)) {
      add_to(&stats->clump_block_overhead, overhead);
    } else {
      table_add(&stats->plain, size, 1, size);
      add_to(&stats->plain_user_bytes, size);
    }
    user = next;
  }
  collect_clump_stats(&stats->clumps.used, stats->clumps.sizes, stats->clumps.counts,
                      stats->clumps.bytes, &stats->clump_useful, &stats->clump_overhead);
  return 0;
}

int sort_stat_table(int32_t n, int32_t* sizes, int32_t* first, int32_t* second) {
  // Insertion sort, descending; equal sizes keep their order.
  for (int32_t i = 1; i < n; ++i) {
    const int32_t size = sizes[i];
    const int32_t a = first != nullptr ? first[i] : 0;
    const int32_t b = second != nullptr ? second[i] : 0;
    int32_t j = i;
    for (; j > 0 && sizes[j - 1] < size; --j) {
      sizes[j] = sizes[j - 1];
      if (first != nullptr) first[j] = first[j - 1];
      if (second != nullptr) second[j] = second[j - 1];
    }
    sizes[j] = size;
    if (first != nullptr) first[j] = a;
    if (second != nullptr) second[j] = b;
  }
  return 0;
}

void collect_sorted_mem_stats(MemStats* stats) { collect_sorted(stats); }

int diff_mem_stats(const MemStats* newer, const MemStats* older, MemStats* out) {
  diff_table(newer->plain, older->plain, &out->plain, 1);
  diff_table(newer->xarrays, older->xarrays, &out->xarrays, 1);
  diff_table(newer->clumps, older->clumps, &out->clumps, 0);
  auto minus = [](int32_t a, int32_t b) { return wrap(static_cast<int64_t>(a) - b); };
  out->plain_user_bytes = minus(newer->plain_user_bytes, older->plain_user_bytes);
  out->heap_overhead = minus(newer->heap_overhead, older->heap_overhead);
  out->xarray_block_overhead = minus(newer->xarray_block_overhead, older->xarray_block_overhead);
  out->clump_block_overhead = minus(newer->clump_block_overhead, older->clump_block_overhead);
  out->xarray_data_bytes = minus(newer->xarray_data_bytes, older->xarray_data_bytes);
  out->xarray_overhead = minus(newer->xarray_overhead, older->xarray_overhead);
  out->xarray_reserve = minus(newer->xarray_reserve, older->xarray_reserve);
  out->empty_xarrays = minus(newer->empty_xarrays, older->empty_xarrays);
  out->clump_useful = minus(newer->clump_useful, older->clump_useful);
  out->clump_overhead = minus(newer->clump_overhead, older->clump_overhead);
  return 0;
}

int print_mem_stats(FILE* stream, const MemStats* stats) {
  FILE* out = stream_or_stdout(stream);
  fprintf(out, "\n ************* Memory usage statistics ******** \n");
  print_plain_part(out, *stats);
  print_xarray_part(out, *stats);
  print_clump_part(out, *stats);
  print_summary_part(out, *stats);
  return 0;
}

int print_mem_stats_report(FILE* stream) {
  const MemStats* stats = nullptr;
  if (s_last_stats >= 0) {
    stats = &s_stats[s_last_stats];
  } else {
    // Nothing collected yet: report the present state.
    if (collect_sorted(&s_scratch) != 0) return 0;
    stats = &s_scratch;
  }
  FILE* out = stream_or_stdout(stream);
  fprintf(out, " *** MEMORY USAGE STATISTICS REPORT *** \n");
  print_mem_stats(out, stats);
  return 0;
}

int print_current_mem_stats(FILE* stream) {
  if (collect_sorted(&s_scratch) != 0) return 0;
  FILE* out = stream_or_stdout(stream);
  fprintf(out, " *** MEMORY USAGE STATISTICS REPORT *** \n");
  print_mem_stats(out, &s_scratch);
  return 0;
}

int print_mem_increment_report(FILE* stream) {
  const int fill = s_last_stats == 0 ? 1 : 0;
  // A corrupt chain gives no report, and the previous statistics stay the
  // base of the next increment.
  if (collect_sorted(&s_stats[fill]) != 0) return -1;
  FILE* out = stream_or_stdout(stream);
  fprintf(out, " *** MEMORY USAGE INCREMENT REPORT *** \n");
  if (s_last_stats >= 0) {
    diff_mem_stats(&s_stats[fill], &s_stats[s_last_stats], &s_scratch);
    print_mem_stats(out, &s_scratch);
  } else {
    print_mem_stats(out, &s_stats[fill]);
  }
  s_last_stats = fill;
  return fill;
}
