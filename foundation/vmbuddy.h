// The buddy allocator: memory segments cut into power-of-two blocks of 16-byte
// units, with one free list per order, heap overflow blocks, a mark-and-sweep
// pass and the check of a segment image loaded from a VM-File.
#pragma once
#include <cstddef>
#include <cstdint>

// A segment's header. A segment may be saved in a file and loaded back, so
// every field has a fixed width; the words that hold an address are 64 bits.
struct VmSegmentHeader {
  uint64_t self;            // the segment's own address
  uint32_t status;          // VM_STATUS_*
  uint32_t size;            // segment size in bytes, header included
  uint32_t flags;           // VM_SEG_*
  uint32_t machine;         // VM_MACHINE_TYPE
  uint32_t system;          // VM_SYSTEM_TYPE
  uint32_t reserved0;
  uint64_t next_in_chain;   // next segment of the allocation chain
  uint64_t next_in_list;    // next segment of the list of all segments
  uint32_t free_bytes;
  uint32_t zero_word;
  uint32_t allocated_bytes; // units x 16 minus free bytes
  uint32_t allocated_blocks;
  uint32_t unused_word;
  uint32_t free_blocks;
  uint32_t unit_count;
  uint32_t orders_in_use;   // 1 + the order of the largest block made at set-up
  uint32_t user[32];        // the user slots, zero at set-up
  char version[16];         // the build's version signature
  uint32_t free_heads[28];  // unit index of each order's first free block
};

// A block's header: the first unit of every block. The caller's address is
// the header's address + VM_UNIT_SIZE.
struct VmBlockHeader {
  uint16_t magic;         // VM_MAGIC_*
  uint16_t unused;
  uint8_t flags;          // VM_BLOCK_*
  uint8_t segment_index;  // the block's segment in the allocation chain
  int16_t order;          // 2^order units; negated in a header left inside a merged block
  uint32_t next;          // free: next free unit; large: requested size; allocated: all ones
  uint32_t prev;          // free: previous free unit; allocated: requested size
};

constexpr int32_t VM_UNIT_SIZE = 16;
constexpr int32_t VM_UNIT_SHIFT = 4;
constexpr int32_t VM_SEGMENT_HEADER_SIZE = sizeof(VmSegmentHeader);
constexpr int32_t VM_BLOCK_HEADER_SIZE = sizeof(VmBlockHeader);
// The smallest segment: the header and one unit.
constexpr int32_t VM_MIN_SEGMENT_SIZE = VM_SEGMENT_HEADER_SIZE + VM_UNIT_SIZE;
constexpr int VM_MAX_ORDERS = 28;
constexpr int VM_USER_SLOTS = 32;
constexpr int VM_VERSION_SIZE = 16;
static_assert(VM_BLOCK_HEADER_SIZE == VM_UNIT_SIZE, "a block header fills one unit");
static_assert(VM_SEGMENT_HEADER_SIZE % VM_UNIT_SIZE == 0, "units stay aligned");
static_assert(1 << VM_UNIT_SHIFT == VM_UNIT_SIZE);

constexpr uint32_t VM_NO_UNIT = 0xF0000000u;   // an empty list, no neighbour
constexpr uint32_t VM_ALLOCATED_LINK = 0xFFFFFFFFu;

constexpr uint16_t VM_MAGIC_ALLOCATED = 0xFACE;
constexpr uint16_t VM_MAGIC_FREE = 0xDEAD;
constexpr uint16_t VM_MAGIC_LARGE = 0xFADE;

constexpr uint8_t VM_BLOCK_FREE = 1;
constexpr uint8_t VM_BLOCK_MARKED = 2;
constexpr uint8_t VM_BLOCK_KEPT = 4;
constexpr uint8_t VM_BLOCK_LARGE = 8;

constexpr uint32_t VM_STATUS_READY = 1;
constexpr uint32_t VM_STATUS_OVERFLOWED = 2;

constexpr uint32_t VM_SEG_APPENDED = 1;
constexpr uint32_t VM_SEG_OVERFLOW = 2;
constexpr uint32_t VM_SEG_FROM_FILE = 4;

constexpr uint32_t VM_MACHINE_TYPE = 29;
constexpr uint32_t VM_SYSTEM_TYPE = 4;

// Results of vm_check_vm_file.
constexpr int VM_FILE_ACCEPTED = 0;
// The image was made by another version: it was set up afresh, empty.
constexpr int VM_FILE_RESET = 1;
// The image was refused; only seen when the fatal exit returns (trap mode).
constexpr int VM_FILE_REFUSED = -1;

void vm_init_segment(void* segment, uint32_t size);
int vm_check_vm_file(void* segment, uint32_t size);
void vm_append_segment(VmSegmentHeader* first, VmSegmentHeader* segment);
void* vm_alloc_block(VmSegmentHeader* first, size_t size);
void* vm_alloc_large(size_t size);
void vm_free_block(VmSegmentHeader* first, void* address);
size_t vm_block_size(const void* address);
int vm_mark_block(void* address);
int vm_sweep(VmSegmentHeader* first);
void vm_print_stats();
[[noreturn]] void vm_memory_problem(unsigned check);
int ceil_log2(uint64_t n);
int floor_log2(uint64_t n);

// Takes a segment out of the list of all segments, before its memory goes.
void vm_remove_segment(VmSegmentHeader* segment);

// The allocator's settings; the vm store sets them.
using VmFreeWatcher = void (*)(uint32_t free_bytes);
using VmOverflowCallback = void (*)();
void vm_set_free_watcher(VmFreeWatcher watcher);
void vm_set_overflow_hook(VmOverflowCallback callback);
// Copies VM_VERSION_SIZE characters (a shorter text is padded with NULs).
void vm_set_signature(const char* signature);
// The totals of all segments as last counted.
uint32_t vm_total_bytes();
