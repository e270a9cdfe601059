// Memory zones, pools and block lists carved from large memory-manager
// blocks; helpers for arrays of structures that own memory; compact copies.
#include "foundation/zone.h"

#include <cstdio>
#include <cstring>

#include "files/fatal.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"

namespace {

constexpr int32_t ZONE_TABLE_RELOC = 2;
constexpr int32_t ZONE_BLOCKS_RELOC = 10;
constexpr int32_t POOL_RELOC = 5;
constexpr int32_t BLOCK_LIST_RELOC = 10;
// Bits 0-18 of an array header's first word hold the block's unit count.
constexpr uint32_t XAR_UNITS_MASK = 0x7FFFF;

struct ZoneRecord {
  void** blocks;        // xarray of block pointers
  int32_t* used;        // xarray of used byte counts, one per block
  int32_t block_size;
  int32_t threshold;    // a first block used beyond this no longer starts the search
  int32_t first_block;  // where the search for room starts
  int32_t in_use;       // 1 while the zone exists
};

ZoneRecord* s_zones = nullptr;  // xarray, created on first use

constexpr int64_t round8_wide(int64_t n) { return (n + 7) & ~int64_t{7}; }

// The record of a live zone; misuse goes to error_break, NULL when it returns.
ZoneRecord* checked_zone(int zone) {
  if (s_zones == nullptr || zone < 0 || zone >= XAR_COUNT(&s_zones) ||
      !s_zones[zone].in_use) {
    error_break("Memory error.");
    return nullptr;
  }
  return &s_zones[zone];
}


int32_t elem_size_of(void* handle_address) {
  int32_t elem_size = 0;
  XAR_PARAMS(handle_address, &elem_size, nullptr, nullptr, nullptr);
  return elem_size;
}

// Runs the free callback on `n` elements from `index`.
void free_elements(char* array, int32_t elem_size, int32_t index, int32_t n,
                   XarStrFree free_element) {
  if (free_element == nullptr) return;
  for (int32_t i = index; i < index + n; i++) {
    free_element(array + static_cast<int64_t>(i) * elem_size);
  }
}

// Fills the target's elements from the source's, through the copy callback
// (bytes without one).
void copy_elements(const char* source, char* target, int32_t elem_size, int32_t count,
                   XarStrCopy copy_element) {
  for (int32_t i = 0; i < count; i++) {
    const int64_t offset = static_cast<int64_t>(i) * elem_size;
    if (copy_element != nullptr) {
      copy_element(source + offset, target + offset);
    } else {
      memcpy(target + offset, source + offset, elem_size);
    }
  }
}

// The target after it was made an array of `count` elements of `elem_size`:
// NULL when it is not (an empty array or a refused resize), so that no copy
// writes past its elements.
char* resized_target(void* handle_address, int32_t count, int32_t elem_size) {
  char* target = xar_load_handle(handle_address);
  if (target == nullptr) return nullptr;
  if (elem_size_of(handle_address) != elem_size || XAR_COUNT(handle_address) != count) {
    return nullptr;
  }
  return target;
}

// The array of a handle address that the compact-copy operations accept.
char* checked_xar(void* handle_address, const char* operation) {
  if (handle_address == nullptr || xar_load_handle(handle_address) == nullptr ||
      xar_not_valid(handle_address)) {
    zel_report_fatal(operation, "Bad xar");
    return nullptr;
  }
  return xar_load_handle(handle_address);
}

int32_t compact_size(void* handle_address) {
  const int64_t bytes = static_cast<int64_t>(XAR_COUNT(handle_address)) *
                        elem_size_of(handle_address);
  return static_cast<int32_t>(round8_wide(bytes) + sizeof(XarrayHeader) +
                              sizeof(XarrayTrailer));
}

// A block-list misuse: report, then go on (debug level 0) or give up.
void block_list_misuse(const char* message) {
  printf("%s", message);
  if (zel_get_debug_level() != 0) zel_fatal_exit();
}

}  // namespace

// ---- Memory zones ----

int create_zone(int32_t block_size) {
  if (s_zones == nullptr) {
    s_zones = static_cast<ZoneRecord*>(xar_alloc(0, sizeof(ZoneRecord), ZONE_TABLE_RELOC));
  }
  int zone = 0;
  const int count = XAR_COUNT(&s_zones);
  while (zone < count && s_zones[zone].in_use) zone++;
  if (zone == count) XAR_EXTEND(&s_zones, 1);
  ZoneRecord* record = &s_zones[zone];
  record->block_size = block_size < 1 ? ZONE_DEFAULT_BLOCK_SIZE : block_size;
  record->threshold = record->block_size / 20 * 19;
  record->blocks = static_cast<void**>(xar_alloc(0, sizeof(void*), ZONE_BLOCKS_RELOC));
  record->used = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), ZONE_BLOCKS_RELOC));
  record->first_block = 0;
  record->in_use = 1;
  return zone;
}

void free_zone(int zone) {
  ZoneRecord* record = checked_zone(zone);
  if (record == nullptr) return;
  const int32_t blocks = XAR_COUNT(&record->blocks);
  for (int32_t i = 0; i < blocks; i++) rlsmem(record->blocks[i]);
  XAR_FREE(&record->blocks);
  XAR_FREE(&record->used);
  record->first_block = 0;
  record->in_use = 0;
}

int32_t reset_zone(int zone) {
  ZoneRecord* record = checked_zone(zone);
  if (record == nullptr) return 0;
  const int32_t blocks = XAR_COUNT(&record->blocks);
  for (int32_t i = 0; i < blocks; i++) {
    record->used[i] = 0;
    zel_memset(record->blocks[i], record->block_size, 0);
  }
  record->first_block = 0;
  return blocks;
}

void* zone_getmem(int zone, int32_t bytes) {
  ZoneRecord* record = checked_zone(zone);
  if (record == nullptr) return nullptr;
  const int64_t size = round8_wide(bytes);
  if (bytes < 0 || size > record->block_size) {
    error_break("Memory error.");
    return nullptr;
  }
  const int32_t blocks = XAR_COUNT(&record->blocks);
  for (int32_t i = record->first_block; i < blocks; i++) {
    if (record->used[i] + size > record->block_size) continue;
    char* piece = static_cast<char*>(record->blocks[i]) + record->used[i];
    record->used[i] += static_cast<int32_t>(size);
    // A nearly full first block is not searched again.
    if (record->used[record->first_block] > record->threshold) record->first_block++;
    return piece;
  }
  void* block = getmem(record->block_size);
  if (block == nullptr) return nullptr;
  XAR_APPEND(&record->blocks, 1, &block);
  const int32_t used = static_cast<int32_t>(size);
  XAR_APPEND(&record->used, 1, &used);
  return block;
}

int32_t zone_block_size(int zone) {
  ZoneRecord* record = checked_zone(zone);
  return record != nullptr ? record->block_size : 0;
}

// ---- Pools ----

Pool* pool_new(int32_t chunk_size) {
  Pool* pool = static_cast<Pool*>(getmem(sizeof(Pool)));
  if (pool == nullptr) return nullptr;
  pool->chunk_size = chunk_size;
  pool->chunks = static_cast<PoolChunk*>(xar_alloc(0, sizeof(PoolChunk), POOL_RELOC));
  pool->last_chunk = -1;
  pool->big_blocks = static_cast<void**>(xar_alloc(0, sizeof(void*), POOL_RELOC));
  return pool;
}

void* pool_getmem(Pool* pool, int32_t size) {
  if (size > pool->chunk_size) {
    void* big = getmem(size);
    if (big != nullptr) XAR_APPEND(&pool->big_blocks, 1, &big);
    return big;
  }
  const int64_t rounded = round8_wide(size);
  int32_t found = -1;
  // The newest chunks are the likeliest to have room.
  for (int32_t i = pool->last_chunk; i >= 0 && found < 0; i--) {
    if (pool->chunks[i].used + rounded <= pool->chunk_size) found = i;
  }
  if (found < 0) {
    PoolChunk chunk = {0, getmem(pool->chunk_size)};
    if (chunk.chunk == nullptr) return nullptr;
    XAR_APPEND(&pool->chunks, 1, &chunk);
    found = ++pool->last_chunk;
  }
  PoolChunk* chunk = &pool->chunks[found];
  char* piece = static_cast<char*>(chunk->chunk) + chunk->used;
  chunk->used += static_cast<int32_t>(rounded);
  return piece;
}

int32_t pool_reset(Pool* pool) {
  const int32_t big = XAR_COUNT(&pool->big_blocks);
  for (int32_t i = 0; i < big; i++) rlsmem(pool->big_blocks[i]);
  XAR_RESIZE(&pool->big_blocks, 0);
  const int32_t chunks = XAR_COUNT(&pool->chunks);
  for (int32_t i = 0; i < chunks; i++) {
    PoolChunk* chunk = &pool->chunks[i];
    // With a chunk size that is no multiple of 8 the rounded count may pass
    // the chunk's end; only the chunk itself is zeroed.
    const int32_t used = chunk->used < pool->chunk_size ? chunk->used : pool->chunk_size;
    zel_memset(chunk->chunk, used, 0);
    chunk->used = 0;
  }
  return chunks;
}

void pool_free(Pool* pool) {
  if (pool == nullptr) return;
  pool_reset(pool);
  const int32_t chunks = XAR_COUNT(&pool->chunks);
  for (int32_t i = 0; i < chunks; i++) rlsmem(pool->chunks[i].chunk);
  XAR_FREE(&pool->chunks);
  XAR_FREE(&pool->big_blocks);
  rlsmem(pool);
}

// ---- Block lists ----

void* block_getmem(BlockListEntry** list, int32_t size, int32_t block_size, int32_t reserve) {
  if (block_size == 0) block_size = ZONE_DEFAULT_BLOCK_SIZE;
  if (static_cast<int64_t>(size) + reserve > block_size) {
    block_list_misuse("block_getmem: requested size larger than block!\n");
    return nullptr;
  }
  if (*list == nullptr) {
    *list = static_cast<BlockListEntry*>(xar_alloc(0, sizeof(BlockListEntry), BLOCK_LIST_RELOC));
  }
  BlockListEntry* last = static_cast<BlockListEntry*>(XAR_LAST(list));
  if (last == nullptr || static_cast<int64_t>(last->used) + size + reserve > block_size) {
    BlockListEntry entry = {getmem(block_size), 0};
    if (entry.block == nullptr) return nullptr;
    last = static_cast<BlockListEntry*>(XAR_APPEND(list, 1, &entry));
  }
  char* piece = static_cast<char*>(last->block) + last->used;
  last->used += size;  // the reserve only has to fit
  return piece;
}

void block_truncate(BlockListEntry** list, int32_t n) {
  if (list == nullptr || *list == nullptr) return;
  BlockListEntry* last = static_cast<BlockListEntry*>(XAR_LAST(list));
  if (last == nullptr || last->used < n) {
    block_list_misuse("block_truncate: requested size larger than block!\n");
    return;
  }
  last->used -= n;
}

void block_free(BlockListEntry** list) {
  if (list == nullptr || *list == nullptr) return;
  const int32_t count = XAR_COUNT(list);
  for (int32_t i = 0; i < count; i++) {
    BlockListEntry* entry = &(*list)[i];
    rlsmem_and_null(&entry->block);
    if (!get_rlsmem_keep_ptrs()) entry->used = 0;
  }
  XAR_FREE(list);
}

// ---- Structures and arrays of structures ----

void* str_alloc_or_copy(const void* source, void* target, int32_t size) {
  if (size > STR_ALLOC_MAX_SIZE) {
    zel_report_fatal("str_alloc_or_copy", "too big structure");
    return nullptr;
  }
  if (size < 0 || (target != nullptr && source == target)) {
    zel_report_fatal("str_alloc_or_copy", "bad parametres: p_str_from or p_str_to");
    return nullptr;
  }
  if (target == nullptr) target = getmem(size);
  if (source != nullptr && target != nullptr) memcpy(target, source, size);
  return target;
}

void xar_str_alloc_or_resize(void* handle_address, int32_t count, int32_t elem_size,
                             int32_t reloc, XarStrFree free_element) {
  if (handle_address == nullptr) {
    zel_report_fatal("xar_str_alloc_or_resize", "bad parameter: xar");
    return;
  }
  char* array = xar_load_handle(handle_address);
  if (array != nullptr) {
    const int32_t old_size = elem_size_of(handle_address);
    if (old_size != elem_size) {
      zel_report_fatal("xar_str_alloc_or_resize",
                       "inconsistent size: old (%d) != request (%d) - SERIOUS ERROR.", old_size,
                       elem_size);
      return;
    }
    free_elements(array, elem_size, 0, XAR_COUNT(handle_address), free_element);
  }
  xar_alloc_or_resize(handle_address, count, elem_size, reloc);
}

void xar_str_free(void* handle_address, XarStrFree free_element) {
  if (handle_address == nullptr) {
    zel_report_fatal("xar_str_free", "bad parameter: xar");
    return;
  }
  char* array = xar_load_handle(handle_address);
  if (array == nullptr) return;
  free_elements(array, elem_size_of(handle_address), 0, XAR_COUNT(handle_address),
                free_element);
  XAR_FREE(handle_address);
}

void xar_str_delete(void* handle_address, int32_t index, int32_t n, XarStrFree free_element) {
  if (handle_address == nullptr) {
    zel_report_fatal("xar_str_delete", "bad parameter: xar");
    return;
  }
  if (index < 0 || n < 0 ||
      static_cast<int64_t>(index) + n > XAR_COUNT(handle_address)) {
    zel_report_fatal("xar_str_delete", "bad parameters: idx or n_elems");
    return;
  }
  if (n == 0) return;
  free_elements(xar_load_handle(handle_address), elem_size_of(handle_address), index, n,
                free_element);
  xar_remove(handle_address, index, n);
}

void* xar_str_copy(void* source_handle_address, void* target_handle_address,
                   XarStrFree free_element, XarStrCopy copy_element) {
  if (source_handle_address == nullptr || target_handle_address == nullptr ||
      source_handle_address == target_handle_address) {
    zel_report_fatal("xar_str_copy", "bad parameters");
    return nullptr;
  }
  char* source = xar_load_handle(source_handle_address);
  if (source == nullptr) return nullptr;
  if (source == xar_load_handle(target_handle_address)) {
    zel_report_fatal("xar_str_copy", "bad parameters");
    return nullptr;
  }
  int32_t elem_size = 0, reloc = 0, count = 0;
  XAR_PARAMS(source_handle_address, &elem_size, &reloc, &count, nullptr);
  xar_str_alloc_or_resize(target_handle_address, count, elem_size, reloc, free_element);
  char* target = resized_target(target_handle_address, count, elem_size);
  if (target == nullptr) return nullptr;
  copy_elements(source, target, elem_size, count, copy_element);
  return target;
}

void* array_to_xar_str_copy(const void* array, void* target_handle_address, int32_t count,
                            int32_t elem_size, int32_t reloc, XarStrFree free_element,
                            XarStrCopy copy_element) {
  if (target_handle_address == nullptr) {
    zel_report_fatal("array_to_xar_str_copy", "bad parameters");
    return nullptr;
  }
  if (array == nullptr && count == 0) return xar_load_handle(target_handle_address);
  if (array == xar_load_handle(target_handle_address) || (count > 0 && array == nullptr) ||
      count < 0 || elem_size <= 0 || reloc < 0) {
    zel_report_fatal("array_to_xar_str_copy", "bad parameters");
    return nullptr;
  }
  xar_str_alloc_or_resize(target_handle_address, count, elem_size, reloc, free_element);
  char* target = resized_target(target_handle_address, count, elem_size);
  if (target == nullptr) return nullptr;
  copy_elements(static_cast<const char*>(array), target, elem_size, count, copy_element);
  return target;
}

// ---- Compact copies ----

void pmm_xar_clear_zone(void* handle_address) {
  char* array = checked_xar(handle_address, "pmm_xar_clear_zone");
  if (array != nullptr) xar_trailer(array)->zone = -1;
}

int32_t pmm_xar_header_size() { return sizeof(XarrayHeader); }

int32_t pmm_xar_body_size(void* handle_address) {
  char* array = checked_xar(handle_address, "pmm_xar_body_size");
  if (array == nullptr) return 0;
  return static_cast<int32_t>(reinterpret_cast<char*>(xar_trailer(array)) - array);
}

int32_t pmm_xar_sizeof_compact_copy(void* handle_address) {
  if (checked_xar(handle_address, "pmm_xar_sizeof_compact_copy") == nullptr) return 0;
  return compact_size(handle_address);
}

int32_t pmm_xar_compact_copy(void* handle_address, void* buffer, int32_t buffer_size) {
  char* array = checked_xar(handle_address, "pmm_xar_compact_copy");
  if (array == nullptr) return 0;
  const int32_t size = compact_size(handle_address);
  if (buffer_size < size) {
    zel_report_fatal("pmm_xar_compact_copy", "buffer too small");
    return 0;
  }
  const XarrayTrailer* trailer = xar_trailer(array);
  if (trailer->zone >= 0) {
    zel_report_fatal("pmm_xar_compact_copy", "can't copy from zone");
    return 0;
  }
  char* copy = static_cast<char*>(buffer);
  memcpy(copy, xar_header(array), size);
  // The copy ends where the used elements end: give it its own unit count
  // and a trailer, so that it reads as a whole array.
  auto* header = reinterpret_cast<XarrayHeader*>(copy);
  header->units_reloc = (header->units_reloc & ~XAR_UNITS_MASK) | static_cast<uint32_t>(size / 8);
  XarrayTrailer end = *trailer;
  memcpy(copy + size - sizeof(XarrayTrailer), &end, sizeof end);
  return size;
}
