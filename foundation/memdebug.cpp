// Memory debugging aids as far as this build has them: the debug memory loop
// and serial numbers are never started, keep-released and always-move are real.
#include "foundation/memdebug.h"

#include <cstdio>

#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"

namespace {

constexpr int32_t KEPT_LIST_STEP = 1000;

struct KeptBlock {
  void* block;   // the whole heap block, head included
  int32_t size;  // its size in bytes
  int32_t spare;
};

int32_t heap_size_of(void* pointer) {
  int32_t size = 0;
  mem_block_info(pointer, nullptr, nullptr, &size, nullptr, nullptr, nullptr);
  return size;
}

// The loop is never started here, so the record stays inactive.
DebugMemRecord s_heap_record = {0, 0, 0, nullptr, getmem_set_loop_index, getmem_loop_index,
                                heap_size_of};

int s_keep_released = 0;
KeptBlock* s_kept = nullptr;  // xarray
int s_always_move = 0;

void give_back_kept() {
  const int32_t count = XAR_COUNT(&s_kept);
  for (int32_t i = 0; i < count; ++i) mem_release_block(s_kept[i].block);
  if (count > 0) XAR_RESIZE(&s_kept, 0);
}

}  // namespace

void debug_memory_loop_alloc(DebugMemRecord* /*record*/, void* /*pointer*/) {}
void debug_memory_loop_release(DebugMemRecord* /*record*/, void* /*pointer*/) {}
void debug_memory_loop_forget(DebugMemRecord* /*record*/) {}
int debug_memory_loop_active() { return 0; }
void heap_debug_record(DebugMemRecord** out) {
  if (out != nullptr) *out = &s_heap_record;
}

int memdebug_level() { return 0; }
void memdebug_alloc(void* /*pointer*/) {}

int keep_released_mode() { return s_keep_released; }

void keep_released_on() {
  if (s_kept == nullptr) s_kept = static_cast<KeptBlock*>(xar_alloc(0, sizeof(KeptBlock), KEPT_LIST_STEP));
  else give_back_kept();
  s_keep_released = 1;
}

void keep_released_off() {
  s_keep_released = 0;
  give_back_kept();
}

void keep_released_block(void* block, int32_t size) {
  // The list's own growth must not be kept.
  const int mode = s_keep_released;
  s_keep_released = 0;
  if (s_kept == nullptr) s_kept = static_cast<KeptBlock*>(xar_alloc(0, sizeof(KeptBlock), KEPT_LIST_STEP));
  const KeptBlock entry = {block, size, 0};
  XAR_APPEND(&s_kept, 1, &entry);
  s_keep_released = mode;
}

int set_always_move(int on) {
  const int previous = s_always_move;
  s_always_move = on;
  if (zel_get_debug_level() != 0)
    printf("Relocation will %s memory.\n", on ? "always move" : "not always");
  return previous;
}

int get_always_move() { return s_always_move; }
