// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "foundation/clump.h"
#include <cstdlib>

int register_clump_type(const char* name, int32_t size, int32_t kind) { return {}; }
int register_std_clump(const char* name, int32_t size) { return {}; }
int register_user_clump(const char* name, int32_t size) { return {}; }
int find_clump_type(int32_t size) { return {}; }
void* getmem_clump_flagged(int type, int xar_flag) { return {}; }
void* getmem_clump(int type) { return {}; }
int rlsmem_clump(void* pointer) { return {}; }
void* relocmem_clump(void* pointer, int32_t size) { return {}; }
int rlsmem_all_clumps(int type) { return {}; }
int unregister_clump_type(int type) { return {}; }
int clump_type_of(void* pointer) { return {}; }
int is_clump_object(void* pointer, int ignored, int* out_zero) { return {}; }
int is_clump_block(void* user, int32_t user_size) { return {}; }
int checkmem_chain_clump(int32_t* bytes_in_use, int32_t* overhead) { return {}; }
int collect_clump_stats(int32_t* number_of_sizes, int32_t* sizes, int32_t* objects, int32_t* bytes, int32_t* useful, int32_t* overhead) { return {}; }
void clump_debug_records(DebugMemRecord** records, int* number_of_types) {}
int print_clump_report() { return {}; }
int read_memory_settings() { return {}; }
void set_auto_clumps(int on) {}
void print_memory_debug_settings() {}
int init_clump_lock() { return {}; }
const ClumpType* clump_type_entry(int type) { return {}; }
int32_t get_clump_size() { return {}; }
