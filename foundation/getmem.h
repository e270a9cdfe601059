// The memory manager: zeroed memory from size-class clumps or from heap
// blocks linked into one chain of all live blocks, with counters and checks.
#pragma once
#include <cstddef>
#include <cstdint>

// Heap block layout. The caller's pointer is the head's address +
// GETMEM_HEAD_SIZE; the tail follows the user data rounded up to 8 bytes.
// The 16-bit word just in front of the caller's pointer is the head's mark,
// which is never one of the clump markers, so that rlsmem can tell a clump
// object from a heap block by that word alone.
struct GetmemBlock {
  GetmemBlock* prev;   // previous block of the chain, NULL for the first
  int32_t user_size;   // user size in bytes, as requested
  uint16_t spare;
  uint16_t mark;       // GETMEM_HEAP_MARK
};
struct GetmemTail {
  GetmemBlock* next;   // next block of the chain, NULL for the last
  uint32_t loop_flag;  // bit 31: xarray flag; bits 0-30: memory-loop index
  uint32_t spare;
};
constexpr int32_t GETMEM_HEAD_SIZE = sizeof(GetmemBlock);
constexpr int32_t GETMEM_TAIL_SIZE = sizeof(GetmemTail);
constexpr int32_t GETMEM_BLOCK_OVERHEAD = GETMEM_HEAD_SIZE + GETMEM_TAIL_SIZE;
constexpr uint16_t GETMEM_HEAP_MARK = 0x4842;
constexpr unsigned char GETMEM_FILL_BYTE = 0xFF;
static_assert(GETMEM_HEAD_SIZE == 16 && GETMEM_TAIL_SIZE == 16);

constexpr int32_t round8(int32_t n) { return (n + 7) & ~7; }
// Total bytes of a heap block for a user size.
constexpr int32_t getmem_block_size(int32_t user_size) {
  return round8(user_size) + GETMEM_BLOCK_OVERHEAD;
}

void* getmem(int32_t size);
void* getmem_flagged(int32_t size, int xar_flag);
void* getmem_or_null(int32_t size);
void* relocmem(void* pointer, int32_t size);
void* relocmem_flagged(void* pointer, int32_t size, int xar_flag);
int rlsmem(void* pointer);
// `variable` is the address of a pointer variable (any pointer type).
int rlsmem_and_null(void* variable);
int set_rlsmem_keep_ptrs(int mode);
int get_rlsmem_keep_ptrs();
// `variable` is the address of a pointer variable, or NULL.
int store_unless_keep_ptrs(void* variable, void* value);

int check_mem_block(void* user, GetmemBlock** head);
int mem_block_info(void* user, void** prev_user, void** next_user, int32_t* user_size,
                   int32_t* overhead, int32_t* loop_index, int* xar_flag);
void* first_mem_block();
int checkmem_chain();
int dump_mem_block(void* user, int verbose);
void getmem_counters(int32_t* blocks, int32_t* user_bytes, int32_t* total_bytes,
                     int32_t* peak);
int print_mem_counters();

// The memory-loop index of a heap block (-1 for none) and its setter, which
// keeps the xarray flag; the memory debugging aids use them.
int32_t getmem_loop_index(void* user);
void getmem_set_loop_index(void* user, int32_t index);

void* getmem_or_vm(int32_t size);
int rlsmem_or_vm(void* pointer);
void reset_mem_chain();
void init_memory_manager();

// The vm store as a backing store for heap blocks. Until a store is installed
// (and its switch is on when init_memory_manager runs) all heap blocks come
// from malloc, realloc and free.
struct MemVmStore {
  int (*switch_on)();
  void* (*alloc)(size_t bytes);
  void* (*resize)(void* block, size_t bytes);
  void (*release)(void* block);
  void* (*private_alloc)(size_t bytes);
  void (*private_release)(void* block);
};
void set_mem_vm_store(const MemVmStore* store);
int get_mem_vm_mode();

void* zel_memmove(void* destination, const void* source, ptrdiff_t count);
void zel_memset(void* address, ptrdiff_t count, int value);

// The fatal exit for a failed consistency check; when trap mode makes it
// return, the process still ends, with the code 2.
[[noreturn]] void mem_fatal_exit();
// Gives a whole heap block (its head address) back to the backing store: the
// vm store in vm mode, else the run-time heap.
void mem_release_block(void* block);

// Print "%s:  %s\n" and take the fatal exit; never returns.
[[noreturn]] void mem_fatal_error(const char* function, const char* message);
// Print "%s:  %s\n", then error_break("Memory error.").
void mem_error_break(const char* function, const char* message);
