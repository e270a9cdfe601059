// Memory debugging aids as the memory manager and the clumps see them: the
// debug memory loop records, serial numbers, keep-released and always-move
// modes, and the switch of dbg_err_crash. All are off at start.
#pragma once
#include <cstdint>

// One debug memory loop record: one for the heap chain, one per clump type.
struct DebugMemRecord {
  int32_t active;
  int32_t count;
  int32_t previous_count;
  void* recorded;  // the pointer handed out at each allocation index
  void (*set_index)(void* pointer, int32_t index);
  int32_t (*get_index)(void* pointer);
  int32_t (*size_of)(void* pointer);
};

void debug_memory_loop_alloc(DebugMemRecord* record, void* pointer);
void debug_memory_loop_release(DebugMemRecord* record, void* pointer);
void debug_memory_loop_forget(DebugMemRecord* record);
int debug_memory_loop_active();
void heap_debug_record(DebugMemRecord** out);

// Serial numbers of heap blocks: 0 off, 1 numbering, 2 numbering with a list.
int memdebug_level();
void memdebug_alloc(void* pointer);

// Keep-released mode: released blocks are kept, filled, for an overwrite check.
int keep_released_mode();
void keep_released_on();
void keep_released_off();
void keep_released_block(void* block, int32_t size);

int set_always_move(int on);
int get_always_move();

void set_dbg_err_switch(int on);
int get_dbg_err_switch();
