// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "foundation/memdebug.h"
#include <cstdlib>

void debug_memory_loop_alloc(DebugMemRecord* record, void* pointer) {}
void debug_memory_loop_release(DebugMemRecord* record, void* pointer) {}
void debug_memory_loop_forget(DebugMemRecord* record) {}
int debug_memory_loop_active() { return {}; }
void heap_debug_record(DebugMemRecord** out) {}
int memdebug_level() { return {}; }
void memdebug_alloc(void* pointer) {}
int keep_released_mode() { return {}; }
void keep_released_on() {}
void keep_released_off() {}
void keep_released_block(void* block, int32_t size) {}
int set_always_move(int on) { return {}; }
int get_always_move() { return {}; }
