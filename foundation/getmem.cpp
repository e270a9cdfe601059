// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "foundation/getmem.h"
#include <cstdlib>

void* getmem_flagged(int32_t size, int xar_flag) { return {}; }
void* getmem_or_null(int32_t size) { return {}; }
void* relocmem(void* pointer, int32_t size) { return {}; }
void* relocmem_flagged(void* pointer, int32_t size, int xar_flag) { return {}; }
int rlsmem(void* pointer) { return {}; }
int rlsmem_and_null(void* variable) { return {}; }
int set_rlsmem_keep_ptrs(int mode) { return {}; }
int get_rlsmem_keep_ptrs() { return {}; }
int store_unless_keep_ptrs(void* variable, void* value) { return {}; }
int check_mem_block(void* user, GetmemBlock** head) { return {}; }
int mem_block_info(void* user, void** prev_user, void** next_user, int32_t* user_size, int32_t* overhead, int32_t* loop_index, int* xar_flag) { return {}; }
void* first_mem_block() { return {}; }
int checkmem_chain() { return {}; }
int dump_mem_block(void* user, int verbose) { return {}; }
void getmem_counters(int32_t* blocks, int32_t* user_bytes, int32_t* total_bytes, int32_t* peak) {}
int print_mem_counters() { return {}; }
int32_t getmem_loop_index(void* user) { return {}; }
void getmem_set_loop_index(void* user, int32_t index) {}
void* getmem_or_vm(int32_t size) { return {}; }
int rlsmem_or_vm(void* pointer) { return {}; }
void reset_mem_chain() {}
void init_memory_manager() {}
void set_mem_vm_store(const MemVmStore* store) {}
int get_mem_vm_mode() { return {}; }
void* zel_memmove(void* destination, const void* source, ptrdiff_t count) { return {}; }
void zel_memset(void* address, ptrdiff_t count, int value) {}
[[noreturn]] void mem_fatal_error(const char* function, const char* message) { std::abort(); }
void mem_error_break(const char* function, const char* message) {}
void* getmem(int32_t size) { return {}; }
