// The memory manager: zeroed memory from size-class clumps or from heap
// blocks linked into one chain of all live blocks, with counters and checks.
#include "foundation/getmem.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/fatal.h"
#include "files/thrtk.h"
#include "foundation/clump.h"
#include "foundation/diag.h"
#include "foundation/memdebug.h"
#include "foundation/pmm.h"
#include "foundation/trap.h"
#include "foundation/xarray.h"

namespace {

constexpr uint32_t TAIL_XAR_FLAG = 0x80000000u;
constexpr uint32_t TAIL_LOOP_MASK = 0x7fffffffu;
// Largest user size whose block size still fits the 32-bit counters.
constexpr int32_t MAX_USER_SIZE = INT32_MAX - GETMEM_BLOCK_OVERHEAD - 7;
// Released blocks from this size on are marked only at both ends.
constexpr int32_t FULL_FILL_LIMIT = 4000;
constexpr int32_t END_FILL_BYTES = 1000;
constexpr ptrdiff_t MEMSET_STEP = 65535;

GetmemBlock* s_first = nullptr;
GetmemBlock* s_last = nullptr;
int32_t s_blocks = 0;
int32_t s_user_bytes = 0;
int32_t s_total_bytes = 0;
int32_t s_peak = 0;
int s_keep_ptrs = 0;
int s_vm_mode = 0;
const MemVmStore* s_vm_store = nullptr;
ThrLock s_mem_lock = THR_LOCK_INITIAL;

GetmemBlock* head_of(void* user) {
  return reinterpret_cast<GetmemBlock*>(static_cast<char*>(user) - GETMEM_HEAD_SIZE);
}
void* user_of(GetmemBlock* block) { return reinterpret_cast<char*>(block) + GETMEM_HEAD_SIZE; }
GetmemTail* tail_of(GetmemBlock* block) {
  return reinterpret_cast<GetmemTail*>(reinterpret_cast<char*>(block) + GETMEM_HEAD_SIZE +
                                       round8(block->user_size));
}

// The counters wrap in 32 bits instead of overflowing.
void counter_add(int32_t* counter, int64_t delta) {
  *counter = static_cast<int32_t>(static_cast<uint32_t>(*counter) + static_cast<uint32_t>(delta));
}

// The 16-bit word in front of a pointer: a clump object's marker, or the
// head's mark of a heap block.
int16_t marker_before(const void* pointer) {
  int16_t word;
  memcpy(&word, static_cast<const char*>(pointer) - sizeof(word), sizeof(word));
  return word;
}
bool is_clump_marker(int16_t word) {
  return word == CLUMP_MARK_IN_USE || word == CLUMP_MARK_IN_USE_XAR || word == CLUMP_MARK_FREE;
}

void* backing_alloc(size_t bytes) {
  return s_vm_mode ? s_vm_store->alloc(bytes) : malloc(bytes);
}
void* backing_resize(void* block, size_t bytes) {
  return s_vm_mode ? s_vm_store->resize(block, bytes) : realloc(block, bytes);
}

DebugMemRecord* heap_record() {
  DebugMemRecord* record = nullptr;
  heap_debug_record(&record);
  return record;
}

int32_t loop_index_of(const GetmemTail* tail) {
  // Bits 0-30 read as a signed 31-bit number: all ones is -1.
  return static_cast<int32_t>((tail->loop_flag & TAIL_LOOP_MASK) << 1) >> 1;
}

// The check_mem_block code of a block's links, 0 when they are sound.
inline int block_links_code(GetmemBlock* block) {
  GetmemTail* tail = tail_of(block);
  if ((block == s_first) != (block->prev == nullptr)) return 1;
  if (block->prev != nullptr && tail_of(block->prev)->next != block) return 3;
  if ((block == s_last) != (tail->next == nullptr)) return 2;
  if (tail->next != nullptr && tail->next->prev != block) return 4;
  return 0;
}

// The backing store gave nothing and the caller cannot take NULL.
[[noreturn]] void out_of_memory() {
  printf(" Serious error - out of virtual memory.");
  printf(" Starting recovery attempt.\n");
  fflush(stdout);
  error_break("Memory error.");
  // No trap took over: there is no memory to hand back, so stop here.
  mem_fatal_exit();
}

// Moves a block to a fresh one (keep-released and always-move modes). The old
// block is filled; in always-move mode it goes back at once.
GetmemBlock* move_block(GetmemBlock* old, int32_t total, int32_t old_total) {
  auto* block = static_cast<GetmemBlock*>(backing_alloc(static_cast<size_t>(total)));
  if (block == nullptr) return nullptr;
  memcpy(block, old, static_cast<size_t>(total < old_total ? total : old_total));
  memset(old, GETMEM_FILL_BYTE, static_cast<size_t>(old_total));
  if (!keep_released_mode()) mem_release_block(old);
  return block;
}

// Links a new block at the end of the chain.
void link_new_block(GetmemBlock* block, GetmemTail* tail) {
  tail->next = nullptr;
  block->prev = s_last;
  if (s_last != nullptr) {
    GetmemTail* last_tail = tail_of(s_last);
    if (last_tail->next != nullptr) mem_fatal_error("manage_memory", "memory chain is corrupt");
    last_tail->next = block;
  } else {
    s_first = block;
  }
  s_last = block;
}

// Puts a resized block back in its old place between its neighbours.
void relink_block(GetmemBlock* block, GetmemTail* tail, GetmemBlock* prev, GetmemBlock* next) {
  block->prev = prev;
  tail->next = next;
  if (prev != nullptr) tail_of(prev)->next = block;
  else s_first = block;
  if (next != nullptr) next->prev = block;
  else s_last = block;
}

// Makes a new heap block (old_user NULL) or resizes the block of old_user.
void* manage_memory(int32_t size, void* old_user, int no_abort, int xar_flag) {
  if (old_user != nullptr && debug_memory_loop_active())
    debug_memory_loop_release(heap_record(), old_user);
  const bool valid_size = size >= 0 && size <= MAX_USER_SIZE;
  const int32_t total = valid_size ? getmem_block_size(size) : 0;
  int32_t old_size = 0;
  int32_t old_total = 0;
  GetmemBlock* prev = nullptr;
  GetmemBlock* next = nullptr;
  GetmemBlock* old = nullptr;
  GetmemBlock* block = nullptr;
  bool kept_old = false;

  if (old_user == nullptr) {
    if (valid_size) block = static_cast<GetmemBlock*>(backing_alloc(static_cast<size_t>(total)));
  } else {
    thr_lock(s_mem_lock);
    old = head_of(old_user);
    if (block_links_code(old) != 0) mem_fatal_error("manage_memory", "memory chain is corrupt");
    old_size = old->user_size;
    old_total = getmem_block_size(old_size);
    prev = old->prev;
    next = tail_of(old)->next;
    if (!valid_size) {
      block = nullptr;
    } else if (keep_released_mode() || get_always_move()) {
      block = move_block(old, total, old_total);
      kept_old = block != nullptr && keep_released_mode();
    } else {
      block = static_cast<GetmemBlock*>(backing_resize(old, static_cast<size_t>(total)));
    }
  }

  if (block == nullptr) {
    if (old_user != nullptr) thr_unlock(s_mem_lock);
    if (no_abort) return nullptr;
    out_of_memory();
  }

  clump_area_reused(block, static_cast<size_t>(total));
  block->user_size = size;
  block->spare = 0;
  block->mark = GETMEM_HEAP_MARK;
  if (old_user == nullptr) {
    thr_lock(s_mem_lock);
    counter_add(&s_blocks, 1);
  }
  counter_add(&s_user_bytes, static_cast<int64_t>(size) - old_size);
  counter_add(&s_total_bytes, static_cast<int64_t>(total) - old_total);
  if (s_total_bytes > s_peak) s_peak = s_total_bytes;

  GetmemTail* tail = tail_of(block);
  if (old_user == nullptr) link_new_block(block, tail);
  else relink_block(block, tail, prev, next);
  tail->loop_flag = TAIL_LOOP_MASK | (xar_flag ? TAIL_XAR_FLAG : 0u);
  tail->spare = 0;
  thr_unlock(s_mem_lock);

  // The kept list may itself allocate, so the old block is recorded only once
  // the chain is whole again.
  if (kept_old) keep_released_block(old, old_total);

  void* user = user_of(block);
  if (memdebug_level() > 0) memdebug_alloc(user);
  if (debug_memory_loop_active()) debug_memory_loop_alloc(heap_record(), user);

  // Zero what the caller has not seen yet, and the padding up to the tail,
  // which the block dump expects to be zero.
  char* bytes = static_cast<char*>(user);
  const int32_t from = size > old_size ? old_size : size;
  memset(bytes + from, 0, static_cast<size_t>(round8(size) - from));
  return user;
}

// Fills a released block with the fill byte: whole when small or kept, else
// only its first and last bytes.
void fill_released(GetmemBlock* block, int32_t block_size, bool keep) {
  char* bytes = reinterpret_cast<char*>(block);
  if (block_size < FULL_FILL_LIMIT || keep) {
    memset(bytes, GETMEM_FILL_BYTE, static_cast<size_t>(block_size));
  } else {
    memset(bytes, GETMEM_FILL_BYTE, END_FILL_BYTES);
    memset(bytes + block_size - END_FILL_BYTES, GETMEM_FILL_BYTE, END_FILL_BYTES);
  }
}

void release_heap_block(void* user) {
  if (debug_memory_loop_active()) debug_memory_loop_release(heap_record(), user);
  thr_lock(s_mem_lock);
  GetmemBlock* block = head_of(user);
  if (block_links_code(block) != 0) mem_fatal_error("rlsmem", "memory chain is corrupt");
  GetmemTail* tail = tail_of(block);
  GetmemBlock* prev = block->prev;
  GetmemBlock* next = tail->next;
  if (prev != nullptr) tail_of(prev)->next = next;
  else s_first = next;
  if (next != nullptr) next->prev = prev;
  else s_last = prev;
  block->prev = nullptr;
  tail->next = nullptr;
  const int32_t size = block->user_size;
  const int32_t block_size = getmem_block_size(size);
  counter_add(&s_blocks, -1);
  counter_add(&s_user_bytes, -static_cast<int64_t>(size));
  counter_add(&s_total_bytes, -static_cast<int64_t>(block_size));
  thr_unlock(s_mem_lock);

  const bool keep = keep_released_mode() != 0;
  fill_released(block, block_size, keep);
  if (keep) keep_released_block(block, block_size);
  else mem_release_block(block);
}

void print_dump(void* user, int code) {
  GetmemBlock* head = head_of(user);
  GetmemTail* tail = tail_of(head);
  const char* pad = "               ";
  printf(" Memory block : User pointer - %lu ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(user)));
  printf(code != 0 ? "          LOOKS BAD \n" : "          looks good \n");
  printf(" %s Header starts at     %lu \n", pad,
         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(head)));
  printf(" %s Number of user bytes %u \n", pad, static_cast<unsigned>(head->user_size));
  printf(" %s Tail starts at       %lu \n", pad,
         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(tail)));
  printf(" %s Previous memory area %lu \n", pad,
         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(head->prev)));
  printf(" %s Next memory area     %lu \n", pad,
         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(tail->next)));
  printf(" %s Memory loop index    %d \n", pad, loop_index_of(tail));
  printf(" %s Xarray usage flag    %d \n", pad, (tail->loop_flag & TAIL_XAR_FLAG) ? 1 : 0);
}

// 1 when a byte between the end of the user data and the tail is not zero.
int padding_dirty(void* user) {
  GetmemBlock* head = head_of(user);
  const char* bytes = static_cast<const char*>(user);
  for (int32_t i = head->user_size; i < round8(head->user_size); ++i)
    if (bytes[i] != 0) return 1;
  return 0;
}

void dump_bad_block(void* user, void* prev_user, void* next_user) {
  dump_mem_block(user, 1);
  if (prev_user != nullptr) dump_mem_block(prev_user, 1);
  if (next_user != nullptr) dump_mem_block(next_user, 1);
}

}  // namespace

void* getmem(int32_t size) { return getmem_flagged(size, 0); }

void* getmem_flagged(int32_t size, int xar_flag) {
  if (size == 0) return nullptr;
  const int type = find_clump_type(size);
  if (type >= 0) return getmem_clump_flagged(type, xar_flag);
  return manage_memory(size, nullptr, 0, xar_flag);
}

void* getmem_or_null(int32_t size) {
  if (size == 0) return nullptr;
  return manage_memory(size, nullptr, 1, 0);
}

void* relocmem(void* pointer, int32_t size) { return relocmem_flagged(pointer, size, 0); }

void* relocmem_flagged(void* pointer, int32_t size, int xar_flag) {
  if (pointer != nullptr) {
    if (pmm_find_segment(pointer) != nullptr) return pmm_relocmem(pointer, size);
    if (clump_area_released(pointer) != 0) {
      mem_fatal_error("manage_memory", "memory chain is corrupt");
    }
    const int16_t marker = marker_before(pointer);
    // A released clump object has no block links to follow: report the chain
    // fault that the heap path would find.
    if (marker == CLUMP_MARK_FREE) mem_fatal_error("manage_memory", "memory chain is corrupt");
    // An object in use is moved by its clump, to NULL for size 0.
    if (is_clump_marker(marker)) return relocmem_clump(pointer, size);
  }
  return manage_memory(size, pointer, 0, xar_flag);
}

// An object of a clump that was given back: its memory may be gone, so
// the double release is caught before anything reads it.
void check_not_in_released_clump(const void* pointer) {
  // A mapped segment may since sit where the clump was.
  if (clump_area_released(pointer) == 0 || pmm_find_segment(pointer) != nullptr) return;
  dbg_err_crash("rlsmem_clump", " release of already released object");
  mem_fatal_error("rlsmem_clump", "release of already released object");
}

int rlsmem(void* pointer) {
  if (pointer == nullptr) return 0;
  check_not_in_released_clump(pointer);
  // A heap block's mark is never a clump marker, so heap blocks skip this.
  if (is_clump_marker(marker_before(pointer)) && rlsmem_clump(pointer)) return 0;
  if (pmm_find_segment(pointer) != nullptr) {
    pmm_release(pointer);
    return 0;
  }
  release_heap_block(pointer);
  return 0;
}

int rlsmem_and_null(void* variable) {
  if (variable == nullptr) return 0;
  void** slot = static_cast<void**>(variable);
  rlsmem(*slot);
  if (!s_keep_ptrs) *slot = nullptr;
  return 1;
}

int set_rlsmem_keep_ptrs(int mode) {
  const int previous = s_keep_ptrs;
  s_keep_ptrs = mode;
  return previous;
}

int get_rlsmem_keep_ptrs() { return s_keep_ptrs; }

int store_unless_keep_ptrs(void* variable, void* value) {
  if (variable != nullptr && !s_keep_ptrs) *static_cast<void**>(variable) = value;
  return 0;
}

int check_mem_block(void* user, GetmemBlock** head) {
  if (head != nullptr) *head = nullptr;
  if (user == nullptr) return -1;
  GetmemBlock* block = head_of(user);
  if (head != nullptr) *head = block;
  return block_links_code(block);
}

int mem_block_info(void* user, void** prev_user, void** next_user, int32_t* user_size,
                   int32_t* overhead, int32_t* loop_index, int* xar_flag) {
  if (prev_user != nullptr) *prev_user = nullptr;
  if (next_user != nullptr) *next_user = nullptr;
  if (user == nullptr) return 0;
  const int code = check_mem_block(user, nullptr);
  GetmemBlock* block = head_of(user);
  GetmemTail* tail = tail_of(block);
  if (prev_user != nullptr && block->prev != nullptr) *prev_user = user_of(block->prev);
  if (next_user != nullptr && tail->next != nullptr) *next_user = user_of(tail->next);
  if (user_size != nullptr) *user_size = block->user_size;
  if (overhead != nullptr) *overhead = getmem_block_size(block->user_size) - block->user_size;
  if (loop_index != nullptr) *loop_index = loop_index_of(tail);
  if (xar_flag != nullptr) *xar_flag = (tail->loop_flag & TAIL_XAR_FLAG) ? 1 : 0;
  return code == 0 ? 1 : 0;
}

void* first_mem_block() { return s_first != nullptr ? user_of(s_first) : nullptr; }

int checkmem_chain() {
  int32_t count = 0;
  int32_t application = 0;
  int32_t system = 0;
  for (GetmemBlock* block = s_first; block != nullptr; block = tail_of(block)->next) {
    void* user = user_of(block);
    void* prev_user = nullptr;
    void* next_user = nullptr;
    int32_t size = 0;
    int32_t overhead = 0;
    int xar_flag = 0;
    if (!mem_block_info(user, &prev_user, &next_user, &size, &overhead, nullptr, &xar_flag)) {
      printf(" Invalid block found\n");
      dump_bad_block(user, prev_user, next_user);
      mem_fatal_exit();
    }
    if (xar_flag && !xar_block_params(user, nullptr, nullptr, nullptr)) {
      printf("Found a memory block containing invalid expandable array.\n");
      dump_mem_block(user, 1);
      mem_fatal_exit();
    }
    counter_add(&application, size);
    counter_add(&system, overhead);
    ++count;
  }
  int32_t clump_bytes = 0;
  int32_t clump_overhead = 0;
  checkmem_chain_clump(&clump_bytes, &clump_overhead);
  // The unused part of the clumps is the system's, not the application's.
  counter_add(&application, -static_cast<int64_t>(clump_overhead));
  counter_add(&system, clump_overhead);
  printf(" The chain of %d areas checks OK. \n", count);
  printf("              Total application size %d \n", application);
  counter_add(&system, application);
  printf("              Total system size %d \n", system);
  return 0;
}

int dump_mem_block(void* user, int verbose) {
  if (user == nullptr) return -1;
  if (pmm_find_segment(user) != nullptr) return pmm_check_block(user, verbose) ? 0 : 1;
  int zero = 0;
  if (is_clump_object(user, 0, &zero)) return 0;
  const int code = check_mem_block(user, nullptr);
  if (!verbose) return code;
  print_dump(user, code);
  if (code != 0) return code;
  return padding_dirty(user);
}

void getmem_counters(int32_t* blocks, int32_t* user_bytes, int32_t* total_bytes,
                     int32_t* peak) {
  if (blocks != nullptr) *blocks = s_blocks;
  if (user_bytes != nullptr) *user_bytes = s_user_bytes;
  if (total_bytes != nullptr) *total_bytes = s_total_bytes;
  if (peak != nullptr) *peak = s_peak;
}

int print_mem_counters() {
  return printf("%d blocks;  Size: %d; Overhead: %d; Peak system size: %d.\n", s_blocks,
                s_user_bytes,
                static_cast<int32_t>(static_cast<uint32_t>(s_total_bytes) -
                                     static_cast<uint32_t>(s_user_bytes)),
                s_peak);
}

int32_t getmem_loop_index(void* user) { return loop_index_of(tail_of(head_of(user))); }

void getmem_set_loop_index(void* user, int32_t index) {
  GetmemTail* tail = tail_of(head_of(user));
  tail->loop_flag = (tail->loop_flag & TAIL_XAR_FLAG) | (static_cast<uint32_t>(index) & TAIL_LOOP_MASK);
}

void* getmem_or_vm(int32_t size) {
  if (s_vm_mode) return s_vm_store->private_alloc(static_cast<size_t>(size));
  return getmem(size);
}

int rlsmem_or_vm(void* pointer) {
  if (s_vm_mode) {
    if (pointer != nullptr) s_vm_store->private_release(pointer);
    return 0;
  }
  return rlsmem(pointer);
}

void reset_mem_chain() {
  s_first = nullptr;
  s_last = nullptr;
}

void init_memory_manager() {
  s_vm_mode = (s_vm_store != nullptr && s_vm_store->switch_on != nullptr &&
               s_vm_store->switch_on())
                  ? 1
                  : 0;
  if (thr_lock_init(&s_mem_lock) != THR_E_NONE) {
    printf("Unable to initialize memory manager locks.  Exiting.\n");
    fflush(stdout);
    zel_exit(1);
  }
  init_clump_lock();
  init_trap_tls();
}

void set_mem_vm_store(const MemVmStore* store) { s_vm_store = store; }

int get_mem_vm_mode() { return s_vm_mode; }

void mem_release_block(void* block) {
  if (s_vm_mode) s_vm_store->release(block);
  else free(block);
}

void* zel_memmove(void* destination, const void* source, ptrdiff_t count) {
  if (count > 0) memmove(destination, source, static_cast<size_t>(count));
  return destination;
}

void zel_memset(void* address, ptrdiff_t count, int value) {
  char* bytes = static_cast<char*>(address);
  while (count > 0) {
    const ptrdiff_t step = count < MEMSET_STEP ? count : MEMSET_STEP;
    memset(bytes, value, static_cast<size_t>(step));
    bytes += step;
    count -= step;
  }
}

void mem_fatal_exit() {
  fflush(stdout);
  zel_fatal_exit();
  zel_exit(2);
}

void mem_fatal_error(const char* function, const char* message) {
  printf("%s:  %s\n", function, message);
  mem_fatal_exit();
}

void mem_error_break(const char* function, const char* message) {
  printf("%s:  %s\n", function, message);
  fflush(stdout);
  error_break("Memory error.");
}
