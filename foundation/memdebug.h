// Memory debugging aids of the memory manager and the clumps: the debug
// memory loop, serial numbers of heap blocks with the "unreleased.memory"
// list, keep-released and always-move modes, and the memory usage report.
// All switches are off at start, so every hook returns at once.
#pragma once
#include <cstdint>
#include <cstdio>

#include "foundation/harray.h"

// One debug memory loop record: one for the heap chain, one per clump type.
struct DebugMemRecord {
  int32_t active;          // set when a pass starts, cleared when the loop is cancelled
  int32_t count;           // allocations seen in the current pass
  int32_t previous_count;  // allocations of the previous pass
  Harray recorded;         // the pointer handed out at each index of the recording pass
  void (*set_index)(void* pointer, int32_t index);
  int32_t (*get_index)(void* pointer);
  int32_t (*size_of)(void* pointer);
};

// Loop states.
constexpr int MEMLOOP_OFF = 0;
constexpr int MEMLOOP_RECORDING = 1;
constexpr int MEMLOOP_COMPARING = 2;
constexpr int MEMLOOP_CHECKING = 3;
constexpr int32_t MEMLOOP_RECORD_STEP = 300;

void debug_memory_loop_next();
void debug_memory_loop_cancel();
void debug_memory_loop_alloc(DebugMemRecord* record, void* pointer);
void debug_memory_loop_release(DebugMemRecord* record, void* pointer);
void debug_memory_loop_forget(DebugMemRecord* record);
void debug_memory_not_released(DebugMemRecord* record, void* pointer);
// Called after each "won't get released" message: with the loop's record and
// the new allocation, or with the heap record and a block the serial list names.
using DebugMemCallback = void (*)(DebugMemRecord* record, void* pointer);
void set_debug_memory_callback(DebugMemCallback callback);
// -1 watches every size, another value only that user size.
void debug_memory_loop_size_filter(int32_t size);
int debug_memory_loop_active();
int debug_memory_loop_suspend();
int debug_memory_loop_resume();
void heap_debug_record(DebugMemRecord** out);
int memory_debugging_available();

// Serial numbers of heap blocks: 0 off, 1 numbering, 2 numbering with a list
// of serials to report, read from "unreleased.memory".
constexpr char MEMDEBUG_FILE[] = "unreleased.memory";
constexpr int32_t MEMDEBUG_NO_TARGET = -2;
int memdebug_level();
int memdebug_open();
void memdebug_close();
int memdebug_next_target();
void memdebug_write_unreleased();
void memdebug_alloc(void* pointer);

// Keep-released mode: released blocks are kept, filled, for an overwrite check.
constexpr int32_t KEPT_LIST_STEP = 1000;
int keep_released_mode();
void keep_released_on();
void keep_released_off();
void keep_released_block(void* block, int32_t size);
int check_released_blocks();
void check_released_block(int32_t entry);

int set_always_move(int on);
int get_always_move();

// The switch that lets dbg_err_crash and dbg_err_msg report.
void set_dbg_err_switch(int on);
int get_dbg_err_switch();

// Usage statistics. A table of sizes with a count and a byte sum per size.
// The tables of plain heap blocks and of xarrays keep slot 0 for "other"
// (sizes that found no free slot) and hold sizes from slot 1, `used` being
// the number of sizes + 1; the clump table has no "other" slot and `used` is
// its number of sizes.
constexpr int32_t MEM_STAT_SLOTS = 1024;
struct MemStatTable {
  int32_t used;
  int32_t sizes[MEM_STAT_SLOTS];
  int32_t counts[MEM_STAT_SLOTS];  // blocks, arrays or objects
  int32_t bytes[MEM_STAT_SLOTS];   // user bytes, valid data or object bytes
};
struct MemStats {
  MemStatTable plain;             // heap blocks that are neither xarray nor clump
  int32_t plain_user_bytes;
  int32_t heap_overhead;          // of every heap block
  int32_t xarray_block_overhead;  // heap overhead of xarray blocks
  int32_t clump_block_overhead;   // heap overhead of the clumps
  MemStatTable xarrays;           // by element size
  int32_t xarray_data_bytes;      // count x element size
  int32_t xarray_overhead;        // block user size - capacity x element size
  int32_t xarray_reserve;         // (capacity - count) x element size
  int32_t empty_xarrays;
  MemStatTable clumps;            // by object size
  int32_t clump_useful;
  int32_t clump_overhead;
};

int collect_mem_stats(MemStats* stats);
int sort_stat_table(int32_t n, int32_t* sizes, int32_t* first, int32_t* second);
void collect_sorted_mem_stats(MemStats* stats);
int diff_mem_stats(const MemStats* newer, const MemStats* older, MemStats* out);
int print_mem_stats(FILE* stream, const MemStats* stats);
int print_mem_stats_report(FILE* stream);
int print_current_mem_stats(FILE* stream);
int print_mem_increment_report(FILE* stream);
