// Sub-allocators over the memory manager: memory zones (which also hold
// expandable arrays made in a zone), pools and block lists, whose pieces are
// never released one by one; helpers for expandable arrays of structures
// that own memory; and compact copies of arrays.
#pragma once
#include <cstdint>

// ---- Memory zones ----

constexpr int32_t ZONE_DEFAULT_BLOCK_SIZE = 65435;

// A new zone; a block size below 1 means ZONE_DEFAULT_BLOCK_SIZE.
int create_zone(int32_t block_size);
void free_zone(int zone);
// Empties and zeroes every block; answers the number of blocks.
int32_t reset_zone(int zone);
// round8(bytes) from the zone. A bad zone or a piece larger than a block
// calls error_break("Memory error."); NULL when that returns.
void* zone_getmem(int zone, int32_t bytes);
int32_t zone_block_size(int zone);

// ---- Pools ----

struct PoolChunk {
  int32_t used;
  void* chunk;
};
struct Pool {
  int32_t chunk_size;
  PoolChunk* chunks;   // xarray
  int32_t last_chunk;  // -1 while there is none
  void** big_blocks;   // xarray of pieces larger than a chunk
};

Pool* pool_new(int32_t chunk_size);
void* pool_getmem(Pool* pool, int32_t size);
// Releases the big blocks and empties every chunk; answers the number of chunks.
int32_t pool_reset(Pool* pool);
void pool_free(Pool* pool);

// ---- Block lists ----

// One entry of a block list, an xarray owned by the caller.
struct BlockListEntry {
  void* block;
  int32_t used;
};

// `size` bytes (not rounded) from the last block, opening a new block when
// the size and the reserve do not both fit; a block size of 0 means
// ZONE_DEFAULT_BLOCK_SIZE. NULL when they cannot fit in any block.
void* block_getmem(BlockListEntry** list, int32_t size, int32_t block_size, int32_t reserve);
void block_truncate(BlockListEntry** list, int32_t n);
void block_free(BlockListEntry** list);

// ---- Structures and arrays of structures ----

constexpr int32_t STR_ALLOC_MAX_SIZE = 20480;

// Callbacks get element addresses.
using XarStrFree = void (*)(void* element);
using XarStrCopy = void (*)(const void* source, void* target);

void* str_alloc_or_copy(const void* source, void* target, int32_t size);
// Handle addresses are addresses of the caller's handle variables.
void xar_str_alloc_or_resize(void* handle_address, int32_t count, int32_t elem_size,
                             int32_t reloc, XarStrFree free_element);
void xar_str_free(void* handle_address, XarStrFree free_element);
void xar_str_delete(void* handle_address, int32_t index, int32_t n, XarStrFree free_element);
void* xar_str_copy(void* source_handle_address, void* target_handle_address,
                   XarStrFree free_element, XarStrCopy copy_element);
void* array_to_xar_str_copy(const void* array, void* target_handle_address, int32_t count,
                            int32_t elem_size, int32_t reloc, XarStrFree free_element,
                            XarStrCopy copy_element);

// ---- Compact copies ----

void pmm_xar_clear_zone(void* handle_address);
int32_t pmm_xar_header_size();
int32_t pmm_xar_body_size(void* handle_address);
int32_t pmm_xar_sizeof_compact_copy(void* handle_address);
// Copies the header and the used elements into the buffer and makes the
// copy a whole array of its own: its unit count is the copy's size and its
// last 8 bytes are a trailer with the array's count and zone.
int32_t pmm_xar_compact_copy(void* handle_address, void* buffer, int32_t buffer_size);
