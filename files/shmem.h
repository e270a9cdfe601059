// Shared memory inside the one process: numbered resources with recorded lock
// modes, shared segments addressed by 32-bit shared pointers, and the vm
// store that backs the memory manager's vm mode.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/vmbuddy.h"

// Top 8 bits: the table entry (1 to 255); low 24 bits: the byte offset in
// that entry's segment; 0 is the null shared pointer.
using ZelShmPtr = uint32_t;

struct ZelShmEntry {
  int32_t semaphore_id;  // -1 for none
  int32_t lock_mode;     // ZELSHM_LOCK_*
  int32_t segment_id;    // -1 for none
  VmSegmentHeader* segment;
};

constexpr int ZELSHM_ENTRIES = 256;
constexpr int ZELSHM_RESOURCES = 255;  // resource i uses entry i + 1 as its semaphore
constexpr int ZELSHM_NAME_SIZE = 256;
constexpr uint32_t ZELSHM_SEGMENT_SIZE = 1048576;
constexpr int ZELSHM_OFFSET_BITS = 24;
constexpr uint32_t ZELSHM_OFFSET_MASK = (1u << ZELSHM_OFFSET_BITS) - 1;

constexpr int ZELSHM_LOCK_FREE = 0;
constexpr int ZELSHM_LOCK_SHARED = 1;
constexpr int ZELSHM_LOCK_EXCLUSIVE = 2;

constexpr int ZELSHM_CHAN_SEGMENT = 0;
constexpr int ZELSHM_CHAN_SEMAPHORE = 1;

void zelshm_init(const char* name);
// The stored name.
const char* zelshm_name();
ZelShmEntry* zelshm_get_ipc_chan(int entry, int type, int create);
int zelshm_gen_lock_op(int resource, int mode, int argument);
int zelshm_get_lock_status(int resource, int32_t* mode, int32_t* second);
ZelShmPtr zelshm_getmem(int32_t size);
void zelshm_free(ZelShmPtr pointer);
void* zelshm_get_ptr(ZelShmPtr pointer);
void zelshm_reset();

// The vm store. vm_enable also hands the store to the memory manager, which
// takes it up at its next init_memory_manager.
void* vm_getmem(size_t size);
void vmFree(void* block);
void* vm_relocmem(void* block, size_t size);
void* vm_getmem_private(size_t size);
int vm_is_enabled();
int vm_is_child();
void vm_enable();
void vm_become_child();
void vm_set_segment(VmSegmentHeader* segment);
void vm_init_locks();
int vm_is_segment_block(const void* block);
int vm_mark(void* block);

// The buddy allocator's settings.
VmSegmentHeader* vm_set_current_segment(VmSegmentHeader* segment, int overflow);
uint32_t* vm_segment_slot(int index);
uint32_t vm_set_free_callback(VmFreeWatcher callback);
void vm_set_overflow_callback(VmOverflowCallback callback);
void vm_set_version(const char* text);
