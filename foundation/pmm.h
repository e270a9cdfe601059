// Mapped-segment memory (PMM): regions that map part of a file, segments that
// register a mapped region and move the pointers stored inside it to where
// the view landed, and the marked blocks handed out inside segments. The
// memory manager asks pmm_find_segment about every pointer it releases,
// resizes or dumps, and passes the blocks of segments here.
#pragma once
#include <cstdint>

#include "platform/base.h"

struct ZelFile;

// A block inside a segment: the user size (32 bits) and the head magic in
// front of the caller's pointer; behind the user bytes the tail magic
// (32 bits) and the 16-bit released mark. The words need not be aligned.
constexpr int32_t PMM_BLOCK_HEAD_SIZE = 8;
constexpr int32_t PMM_BLOCK_TAIL_SIZE = 6;
constexpr uint32_t PMM_BLOCK_HEAD_MAGIC = 0x504D4D48;
constexpr uint32_t PMM_BLOCK_TAIL_MAGIC = 0x504D4D54;
constexpr uint16_t PMM_BLOCK_RELEASED = 90;
// Released user data below this size is filled whole, larger data only at
// PMM_FILL_EDGE bytes at either end.
constexpr int32_t PMM_FILL_WHOLE_BELOW = 4000;
constexpr int32_t PMM_FILL_EDGE = 1000;

constexpr uint32_t PMM_REGION_MAGIC = 0x504D4D52;
constexpr uint32_t PMM_SEGMENT_MAGIC = 0x504D4D4D;

// Region flags.
constexpr int PMM_READ_WRITE = 1;
constexpr int PMM_COPY_ON_WRITE = 2;

// Access values of pmm_protect_region: 0 none, 1 read only, 2 and 3 write.
constexpr int PMM_ACCESS_NONE = 0;
constexpr int PMM_ACCESS_READ = 1;
constexpr int PMM_ACCESS_WRITE = 2;
constexpr int PMM_ACCESS_READ_WRITE = 3;

// Result codes of the region operations.
constexpr int PMM_OK = 1;
constexpr int PMM_E_SYSTEM = 2;     // any other error number
constexpr int PMM_E_ACCESS = 3;     // access denied
constexpr int PMM_E_NOT_OPEN = 4;   // the file is not open or has no descriptor
constexpr int PMM_E_BAD_ARG = 5;    // bad region, flags, access value, size or descriptor
constexpr int PMM_E_RANGE = 6;      // sub-region out of range
constexpr int PMM_E_NO_MEMORY = 9;  // out of memory

// A mapped part of a file.
struct PmmRegion {
  uint32_t magic;   // PMM_REGION_MAGIC
  HANDLE mapping;   // the file mapping while mapped
  void* view;       // where the view was mapped
  void* requested;  // the address asked for
  int32_t size;     // bytes mapped
  int32_t flags;    // PMM_READ_WRITE or PMM_COPY_ON_WRITE
  int32_t in_use;   // 1 while mapped
};

// Called with the address of the segment's callback data when the segment
// is deleted.
using PmmSegmentCallback = void (*)(void** data);

// A registered region. The relocation table is pointer-sized words: word 0
// the count, then that many addresses of pointer cells of the image, as the
// image expects to live at `requested`.
struct PmmSegment {
  uint32_t magic;  // PMM_SEGMENT_MAGIC
  PmmRegion* region;
  char* view;
  int32_t size;
  char* requested;
  intptr_t* relocation;
  void* callback_data;
  PmmSegmentCallback callback;
};

// The segment holding `pointer`, or NULL when it lies in none (NULL also
// while the segment list is being changed).
void* pmm_find_segment(const void* pointer);
// Marks a block released, filling its data first; a pointer whose marks are
// not in place ends the program.
void pmm_release(void* pointer);
// Moves the block's data (up to the smaller size) to new getmem memory and
// releases the block; NULL gives getmem(size).
void* pmm_relocmem(void* pointer, int32_t size);
// 1 when both magic words of the block are in place; verbose prints it.
int pmm_check_block(void* pointer, int verbose);

// Registers an in-use region, moving the pointers named by `relocation` when
// the view is not where the image expects to live (or relocation is forced).
// `data` and `callback` are both given or both NULL. NULL when refused.
PmmSegment* pmm_new_segment(PmmRegion* region, intptr_t* relocation, void* data,
                            PmmSegmentCallback callback);
void pmm_delete_segment(PmmSegment** segment);
int pmm_assert_segment(const PmmSegment* segment, int listed);

PmmRegion* pmm_new_region();
void pmm_free_region(PmmRegion** region);
int pmm_assert_region(const PmmRegion* region, int in_use);
// Maps `size` bytes of the open file from `offset` (a multiple of the page
// size) at `requested` (NULL: anywhere).
int pmm_map_file(PmmRegion* region, void* requested, int32_t size, int flags, ZelFile* file,
                 int32_t offset);
int pmm_unmap_region(PmmRegion* region);
// `address` NULL: the whole region.
int pmm_protect_region(PmmRegion* region, void* address, int32_t size, int access);
// Each output may be NULL.
int pmm_region_info(const PmmRegion* region, void** view, int32_t* size, void** requested,
                    int* flags);
int pmm_set_file_size(ZelFile* file, int32_t size);
int32_t pmm_page_size();
void pmm_set_force_relocation(int on);
void pmm_set_page_offset(int on);
int pmm_assert_flags(int flags);
int pmm_assert_acc_value(int access);
