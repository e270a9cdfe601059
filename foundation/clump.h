// Clumps: fixed-size memory chunks cut into equal objects of one registered
// type, handed out and taken back without a heap block each; and the reader
// of the memory manager's environment settings.
#pragma once
#include <cstddef>
#include <cstdint>
#include "foundation/memdebug.h"

constexpr int CLUMP_MAX_TYPES = 500;
constexpr int32_t CLUMP_DEFAULT_SIZE = 65536;
constexpr int32_t CLUMP_KIND_STANDARD = -7;
constexpr int32_t CLUMP_KIND_USER = -8;
constexpr int32_t CLUMP_KIND_FREE = -9;
constexpr int16_t CLUMP_MARK_IN_USE = 12345;
constexpr int16_t CLUMP_MARK_IN_USE_XAR = 12347;
constexpr int16_t CLUMP_MARK_FREE = 12349;

struct ClumpType {
  char name[32];
  int32_t object_size;
  int32_t kind;
  struct Clump* first_clump;
  int32_t objects_per_clump;
};

struct Clump {
  int32_t objects_in_use;
  int16_t type;
  int16_t first_free;  // 8-byte units from the start of the object area
  Clump* next;
  Clump* prev;
  Clump* self;
};
constexpr int32_t CLUMP_HEAD_SIZE = sizeof(Clump);  // the object area starts here
// Accepted clump sizes: at least two of the smallest objects (8 bytes and
// their header), and object positions that fit 16 bits.
constexpr int32_t CLUMP_MIN_SIZE = CLUMP_HEAD_SIZE + 2 * 16;
constexpr int32_t CLUMP_MAX_SIZE = CLUMP_HEAD_SIZE + 8 * 32768;

// The 8 bytes in front of each object.
struct ClumpObjectHeader {
  int16_t position;   // offset from the object area, in 8-byte units
  int16_t next_free;  // -1 for none, and while in use
  int16_t loop_index;
  int16_t marker;
};
static_assert(sizeof(ClumpObjectHeader) == 8);

int register_clump_type(const char* name, int32_t size, int32_t kind);
int register_std_clump(const char* name, int32_t size);
int register_user_clump(const char* name, int32_t size);
int find_clump_type(int32_t size);
void* getmem_clump_flagged(int type, int xar_flag);
void* getmem_clump(int type);
int rlsmem_clump(void* pointer);
// 1 when the pointer lies in a clump given back lately whose memory no
// getmem block has had since: an object of it was released already.
int clump_area_released(const void* pointer);
// The memory manager handed out [start, start + bytes): released clump
// areas that it overlaps are forgotten.
void clump_area_reused(const void* start, size_t bytes);
void* relocmem_clump(void* pointer, int32_t size);
int rlsmem_all_clumps(int type);
int unregister_clump_type(int type);
int clump_type_of(void* pointer);
int is_clump_object(void* pointer, int ignored, int* out_zero);
int is_clump_block(void* user, int32_t user_size);
int checkmem_chain_clump(int32_t* bytes_in_use, int32_t* overhead);
int collect_clump_stats(int32_t* number_of_sizes, int32_t* sizes, int32_t* objects,
                        int32_t* bytes, int32_t* useful, int32_t* overhead);
void clump_debug_records(DebugMemRecord** records, int* number_of_types);
int print_clump_report();
int read_memory_settings();
void set_auto_clumps(int on);
void print_memory_debug_settings();
int init_clump_lock();

// The registry entry of a type (for reports and tests), NULL when out of range.
const ClumpType* clump_type_entry(int type);
int32_t get_clump_size();
