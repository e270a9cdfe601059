// Shared memory inside the one process: resources whose locks are recorded
// modes, 1 MiB shared segments run by the buddy allocator, and the vm store.
#include "files/shmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/thrtk.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"

namespace {

// Segment searches start here, so a shared pointer built from an entry always has a nonzero top
// byte and can never equal the null pointer 0.
constexpr int FIRST_SEGMENT_ENTRY = 1;
constexpr int ALLOCATION_RESOURCE = 0;  // serialises zelshm_getmem and zelshm_free

ZelShmEntry s_entries[ZELSHM_ENTRIES] = {};
char s_name[ZELSHM_NAME_SIZE] = "";

// Chooses between the malloc family and the vm allocator throughout the vm functions. A block
// carries no note of which one made it, so it must be freed under the same mode it was obtained
// in.
int s_vm_mode = 0;
int s_vm_child = 0;
ThrLock s_vm_lock = THR_LOCK_INITIAL;
// The segment that vm_getmem, vmFree and release_private work on, under s_vm_lock.
// s_current_segment below is separate and only serves the user slots.
VmSegmentHeader* s_vm_segment = nullptr;
VmSegmentHeader* s_current_segment = nullptr;

bool valid_entry(int entry) { return entry >= 0 && entry < ZELSHM_ENTRIES; }

// On this system a semaphore is the entry itself.
ZelShmEntry* zelshm_semaphore(int entry) {
  // Indexes the table unchecked; the caller has already tested the entry with valid_entry.
  ZelShmEntry* e = &s_entries[entry];
  if (e->semaphore_id < 0) e->semaphore_id = entry;
  return e;
}

// Makes the entry's segment on first use and returns the same one from then on. The segment
// pointer is stored only after vm_init_segment has run, so a non-null pointer in the table means a
// segment ready for allocation.
ZelShmEntry* zelshm_attach(int entry) {
  ZelShmEntry* e = &s_entries[entry];
  if (e->segment != nullptr) return e;
  void* memory = getmem_or_null(static_cast<int32_t>(ZELSHM_SEGMENT_SIZE));
  if (memory == nullptr) {
    zel_report_fatal("zelshm_attach", "shmat () or getmem () failed.");
    return nullptr;
  }
  vm_init_segment(memory, ZELSHM_SEGMENT_SIZE);
  e->segment = static_cast<VmSegmentHeader*>(memory);
  e->segment_id = entry;
  return e;
}

// The most a request can take from an empty shared segment.
size_t largest_shared_block() {
  // Buddy blocks come in powers of two, so the unit count is rounded down to one: 1000 units would
  // give a largest block of 512. The block's own header comes out of that space too.
  const uint32_t units = (ZELSHM_SEGMENT_SIZE - VM_SEGMENT_HEADER_SIZE) / VM_UNIT_SIZE;
  return (static_cast<size_t>(VM_UNIT_SIZE) << floor_log2(units)) - VM_BLOCK_HEADER_SIZE;
}

// An offset that can name a block's data: past the segment's header and the
// block's own, on a unit boundary, inside the segment. Anything else would
// make the allocator read a header that is not one.
bool names_block(uint32_t offset) {
  const uint32_t first = VM_SEGMENT_HEADER_SIZE + VM_BLOCK_HEADER_SIZE;
  // The lower bound is tested first because the offset is unsigned: a smaller one would wrap
  // around in the subtraction and could pass the unit test.
  return offset >= first && offset < ZELSHM_SEGMENT_SIZE &&
         (offset - VM_SEGMENT_HEADER_SIZE) % VM_UNIT_SIZE == 0;
}

ZelShmPtr shared_pointer(int entry, const VmSegmentHeader* segment, const void* address) {
  const auto offset = static_cast<uint32_t>(static_cast<const char*>(address) -
                                            reinterpret_cast<const char*>(segment));
  // Entry 3 and offset 0x120 give 0x03000120. An offset inside a 1 MiB segment needs only 20 bits,
  // so it cannot carry into the entry's byte.
  return (static_cast<uint32_t>(entry) << ZELSHM_OFFSET_BITS) + offset;
}

// Frees what vm_getmem_private returned. Unlike vmFree it makes no exception for a child, which
// can therefore give back its private blocks.
void release_private(void* block) {
  if (!s_vm_mode) {
    free(block);
    return;
  }
  thr_lock(s_vm_lock);
  vm_free_block(s_vm_segment, block);
  thr_unlock(s_vm_lock);
}

// The initialisers are positional and must keep the order of MemVmStore's fields. The object is
// static because vm_enable hands out its address.
const MemVmStore kVmStore = {vm_is_enabled, vm_getmem,         vm_relocmem,
                             vmFree,        vm_getmem_private, release_private};

}  // namespace

void zelshm_init(const char* name) {
  const size_t length = name != nullptr ? strlen(name) : 0;
  // The terminator needs a byte as well: 255 characters fit, 256 are reported and leave an empty
  // name.
  if (length >= sizeof s_name) {
    zel_report_fatal("WSTRCOPY_X", "OVERFLOW.");
    s_name[0] = '\0';
  } else {
    snprintf(s_name, sizeof s_name, "%s", name != nullptr ? name : "");
  }
  // Only the ids are set to none here. Lock modes and attached segments stay as they are;
  // zelshm_reset is what clears those.
  for (ZelShmEntry& e : s_entries) {
    e.semaphore_id = -1;
    e.segment_id = -1;
  }
}

const char* zelshm_name() { return s_name; }

// Both kinds are made on first use whatever the third argument says, so a mere lookup of a valid
// entry can attach a new segment. Null means a bad entry, an unknown type or no memory.
ZelShmEntry* zelshm_get_ipc_chan(int entry, int type, int /*create*/) {
  if (type == ZELSHM_CHAN_SEGMENT) {
    // Entry 0 carries no segment: its pointers would be null shared pointers.
    if (entry < FIRST_SEGMENT_ENTRY || !valid_entry(entry)) return nullptr;
    return zelshm_attach(entry);
  }
  if (type == ZELSHM_CHAN_SEMAPHORE) return valid_entry(entry) ? zelshm_semaphore(entry) : nullptr;
  zel_report_fatal("zelshm_get_ipc_chan", "unknown type %d.", type);
  return nullptr;
}

int zelshm_gen_lock_op(int resource, int mode, int /*argument*/) {
  if (resource < 0 || resource >= ZELSHM_RESOURCES) {
    zel_report_fatal("zelshm_gen_lock_op", "illegal resource # %d.", resource);
    return 0;
  }
  // The shift by one puts resource 0 on entry 1 and resource 254 on entry 255. An entry may hold a
  // segment too; the lock uses only its semaphore and mode fields.
  ZelShmEntry* e = zelshm_get_ipc_chan(resource + 1, ZELSHM_CHAN_SEMAPHORE, 1);
  if (e == nullptr) {
    zel_report_fatal("zelshm_gen_lock_op", "failed to get/create semaphore for resource # %d.",
                     resource);
    return 0;
  }
  // Modes are not counted: asking again for the held mode succeeds, and a single change to
  // ZELSHM_LOCK_FREE releases it however often it was taken.
  if (mode == e->lock_mode) return 1;
  // This is the one refused change. A holder of a shared lock has to go through ZELSHM_LOCK_FREE
  // before it can ask for the exclusive mode.
  if (e->lock_mode == ZELSHM_LOCK_SHARED && mode == ZELSHM_LOCK_EXCLUSIVE) {
    zel_report_fatal("zelshm_gen_lock_op",
                     "conversion of shared lock into exclusive is not implemented.");
    return 0;
  }
  // Nothing waits: within one process a lock is a recorded mode.
  e->lock_mode = mode;
  return 1;
}

int zelshm_get_lock_status(int resource, int32_t* mode, int32_t* second) {
  // Both outputs are cleared before the range test, so they are defined even when the answer is 0.
  // The second one never gets another value.
  if (mode != nullptr) *mode = 0;
  if (second != nullptr) *second = 0;
  if (resource < 0 || resource >= ZELSHM_RESOURCES) {
    zel_report_fatal("zelshm_get_lock_status", "illegal resource # %d.", resource);
    return 0;
  }
  // Reads the table directly, so that asking for a status does not create a semaphore.
  if (mode != nullptr) *mode = s_entries[resource + 1].lock_mode;
  return 1;
}

ZelShmPtr zelshm_getmem(int32_t size) {
  // A request no segment can hold would only make all 255 segments first.
  if (size < 0 || static_cast<size_t>(size) > largest_shared_block()) {
    zel_report_fatal("zelshm_getmem", "out of memory.");
    return 0;
  }
  if (!zelshm_gen_lock_op(ALLOCATION_RESOURCE, ZELSHM_LOCK_EXCLUSIVE, 0)) return 0;
  // First fit: the lowest entries are tried first, and a new segment is attached only when all
  // those before it had no room for the request.
  for (int entry = FIRST_SEGMENT_ENTRY; entry < ZELSHM_ENTRIES; ++entry) {
    ZelShmEntry* e = zelshm_get_ipc_chan(entry, ZELSHM_CHAN_SEGMENT, 1);
    void* block = e != nullptr ? vm_alloc_block(e->segment, static_cast<size_t>(size)) : nullptr;
    // Only a full segment lets the loop go on. A failed attach ends it with 0, since later entries
    // would need the same kind of memory; the lock is released on either way out.
    if (e == nullptr || block != nullptr) {
      zelshm_gen_lock_op(ALLOCATION_RESOURCE, ZELSHM_LOCK_FREE, 0);
      return block != nullptr ? shared_pointer(entry, e->segment, block) : 0;
    }
  }
  zel_report_fatal("zelshm_getmem", "out of memory.");
  zelshm_gen_lock_op(ALLOCATION_RESOURCE, ZELSHM_LOCK_FREE, 0);
  return 0;
}

void zelshm_free(ZelShmPtr pointer) {
  if (!zelshm_gen_lock_op(ALLOCATION_RESOURCE, ZELSHM_LOCK_EXCLUSIVE, 0)) return;
  // The table is read directly, because zelshm_get_ipc_chan would attach a segment for a stray
  // pointer. The 8 entry bits cannot exceed 255, so the index is in range, and pointer 0 leads to
  // entry 0, which has no segment, and is reported.
  const ZelShmEntry* e = &s_entries[pointer >> ZELSHM_OFFSET_BITS];
  const uint32_t offset = pointer & ZELSHM_OFFSET_MASK;
  if (e->segment != nullptr && names_block(offset)) {
    vm_free_block(e->segment, reinterpret_cast<char*>(e->segment) + offset);
  } else {
    zel_report_fatal("zelshm_getmem", "shmptr = %x", pointer);
  }
  zelshm_gen_lock_op(ALLOCATION_RESOURCE, ZELSHM_LOCK_FREE, 0);
}

// Splits the pointer back into its parts: 0x03000120 is offset 0x120 in entry 3. Only the range is
// checked, so an address in the middle of a block can be translated too.
void* zelshm_get_ptr(ZelShmPtr pointer) {
  if (pointer == 0) return nullptr;
  const int entry = static_cast<int>(pointer >> ZELSHM_OFFSET_BITS);
  const uint32_t offset = pointer & ZELSHM_OFFSET_MASK;
  const ZelShmEntry* e = zelshm_get_ipc_chan(entry, ZELSHM_CHAN_SEGMENT, 0);
  // The 24 offset bits reach 16 MiB while a segment has 1 MiB, so the upper bound needs its own
  // test.
  if (e != nullptr && offset < ZELSHM_SEGMENT_SIZE) {
    return reinterpret_cast<char*>(e->segment) + offset;
  }
  zel_report_fatal("zelshm_get_ptr", "bad shmptr = %x", pointer);
  return nullptr;
}

// Gives back all segments and releases all locks, which makes every shared pointer and every
// address taken from one invalid. The stored name is kept.
void zelshm_reset() {
  for (int entry = FIRST_SEGMENT_ENTRY; entry < ZELSHM_ENTRIES; ++entry) {
    ZelShmEntry& e = s_entries[entry];
    if (e.segment != nullptr) {
      vm_remove_segment(e.segment);  // the allocator must not count freed memory
      rlsmem(e.segment);
      e.segment = nullptr;
    }
    e.segment_id = -1;
  }
  // This loop includes entry 0, which can have a semaphore though it never has a segment.
  for (ZelShmEntry& e : s_entries) {
    e.semaphore_id = -1;
    e.lock_mode = ZELSHM_LOCK_FREE;
  }
}

void* vm_getmem(size_t size) {
  if (!s_vm_mode) return malloc(size);
  // A child takes its memory as large blocks and leaves the segment, and so the lock, alone.
  if (s_vm_child) return vm_alloc_large(size);
  thr_lock(s_vm_lock);
  void* block = vm_alloc_block(s_vm_segment, size);
  thr_unlock(s_vm_lock);
  return block;
}

void vmFree(void* block) {
  if (!s_vm_mode) {
    free(block);
    return;
  }
  // The counterpart of the child's route in vm_getmem: the segment is not touched, the call is
  // only announced and the block stays allocated.
  if (s_vm_child) {
    printf("child calls vmFree\n");
    return;
  }
  thr_lock(s_vm_lock);
  vm_free_block(s_vm_segment, block);
  thr_unlock(s_vm_lock);
}

void* vm_relocmem(void* block, size_t size) {
  if (!s_vm_mode) return realloc(block, size);
  if (block == nullptr) return vm_getmem(size);
  const size_t usable = vm_block_size(block);
  // A block much larger than needed moves, so that its space comes back.
  if (usable >= size && usable - size <= size) return block;
  void* fresh = vm_getmem(size);
  // As with realloc, the old block is still valid and still the caller's when no new one can be
  // had.
  if (fresh == nullptr) return nullptr;
  memcpy(fresh, block, usable < size ? usable : size);
  vmFree(block);
  return fresh;
}

void* vm_getmem_private(size_t size) { return s_vm_mode ? vm_alloc_large(size) : malloc(size); }

int vm_is_enabled() { return s_vm_mode; }
int vm_is_child() { return s_vm_child; }

// Has to come before vm_become_child and vm_init_locks, which both do nothing while the mode is
// off.
void vm_enable() {
  s_vm_mode = 1;
  set_mem_vm_store(&kVmStore);
}

void vm_become_child() {
  if (!s_vm_mode) return;
  s_vm_child = 1;
  reset_mem_chain();
}

void vm_set_segment(VmSegmentHeader* segment) { s_vm_segment = segment; }

void vm_init_locks() {
  if (!s_vm_mode) return;
  if (thr_lock_init(&s_vm_lock) != THR_E_NONE) {
    printf("Unable to initialize vm locks.  Exiting.\n");
    // Flushed first so that the message is out before the process ends.
    fflush(stdout);
    zel_exit(1);
  }
}

int vm_is_segment_block(const void* block) {
  // Reads the header directly in front of the data, so the argument must be a block of the vm
  // allocator, neither null nor from malloc.
  const auto* header = reinterpret_cast<const VmBlockHeader*>(static_cast<const char*>(block) -
                                                              VM_BLOCK_HEADER_SIZE);
  return (header->flags & VM_BLOCK_LARGE) ? 0 : 1;
}

int vm_mark(void* block) {
  if (s_vm_mode && get_rlsmem_keep_ptrs()) return vm_mark_block(block);
  return 0;
}

VmSegmentHeader* vm_set_current_segment(VmSegmentHeader* segment, int overflow) {
  s_current_segment = segment;
  // The flag is only ever added here; passing 0 later does not take it off the segment.
  if (overflow && segment != nullptr) segment->flags |= VM_SEG_OVERFLOW;
  return segment;
}

// The result points into the current segment itself, so it is good only as long as that segment
// is. Null means no current segment or an index out of range.
uint32_t* vm_segment_slot(int index) {
  if (s_current_segment == nullptr || index < 0 || index >= VM_USER_SLOTS) return nullptr;
  return &s_current_segment->user[index];
}

uint32_t vm_set_free_callback(VmFreeWatcher callback) {
  vm_set_free_watcher(callback);
  return vm_total_bytes();
}

void vm_set_overflow_callback(VmOverflowCallback callback) { vm_set_overflow_hook(callback); }

void vm_set_version(const char* text) { vm_set_signature(text); }
