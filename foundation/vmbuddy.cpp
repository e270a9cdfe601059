// The buddy allocator: power-of-two blocks of 16-byte units in memory
// segments, split on the way down and merged with their buddies on the way up.
#include "foundation/vmbuddy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/fatal.h"
#include "foundation/getmem.h"

namespace {

// The block header keeps the chain index of its segment in 8 bits.
constexpr int MAX_CHAIN_INDEX = 255;
constexpr int MAX_ORDER = VM_MAX_ORDERS - 1;

VmSegmentHeader* s_all = nullptr;  // the list of all segments
uint32_t s_total = 0;
uint32_t s_free = 0;
int s_watch_shift = 0;
uint32_t s_last_reported = 0;
VmFreeWatcher s_watcher = nullptr;
VmOverflowCallback s_overflow = nullptr;
char s_signature[VM_VERSION_SIZE] = "ZEL/V 1 x86_64";

VmSegmentHeader* segment_of_word(uint64_t word) {
  return reinterpret_cast<VmSegmentHeader*>(static_cast<uintptr_t>(word));
}
uint64_t word_of_segment(const VmSegmentHeader* segment) {
  return reinterpret_cast<uintptr_t>(segment);
}
char* unit_area(VmSegmentHeader* segment) {
  return reinterpret_cast<char*>(segment) + VM_SEGMENT_HEADER_SIZE;
}
VmBlockHeader* block_at(VmSegmentHeader* segment, uint32_t unit) {
  return reinterpret_cast<VmBlockHeader*>(unit_area(segment) +
                                          static_cast<size_t>(unit) * VM_UNIT_SIZE);
}
VmBlockHeader* header_of(const void* address) {
  return reinterpret_cast<VmBlockHeader*>(const_cast<char*>(static_cast<const char*>(address)) -
                                          VM_BLOCK_HEADER_SIZE);
}
uint32_t order_bytes(int order) { return static_cast<uint32_t>(VM_UNIT_SIZE) << order; }
uint32_t order_units(int order) { return 1u << order; }

// The order that a cut of `units` units starts with.
int largest_order(uint32_t units) {
  const int order = floor_log2(units);
  return order < MAX_ORDER ? order : MAX_ORDER;
}

void list_remove(VmSegmentHeader* segment) {
  VmSegmentHeader* previous = nullptr;
  for (VmSegmentHeader* s = s_all; s != nullptr; previous = s, s = segment_of_word(s->next_in_list)) {
    if (s != segment) continue;
    if (previous != nullptr) previous->next_in_list = s->next_in_list;
    else s_all = segment_of_word(s->next_in_list);
    return;
  }
}

// Puts a segment at the head of the list; a segment already listed moves
// there, so the list never loops.
void list_add(VmSegmentHeader* segment) {
  list_remove(segment);
  segment->next_in_list = word_of_segment(s_all);
  s_all = segment;
}

struct Totals {
  uint32_t size = 0, free_bytes = 0, allocated_bytes = 0, allocated_blocks = 0, free_blocks = 0;
};

Totals count_totals() {
  Totals t;
  for (VmSegmentHeader* s = s_all; s != nullptr; s = segment_of_word(s->next_in_list)) {
    t.size += s->size;
    t.free_bytes += s->free_bytes;
    t.allocated_bytes += s->allocated_bytes;
    t.allocated_blocks += s->allocated_blocks;
    t.free_blocks += s->free_blocks;
  }
  s_total = t.size;
  s_free = t.free_bytes;
  s_watch_shift = ceil_log2(t.size / 100);
  return t;
}

// Calls the watcher when the free space crossed about 1 % of the total.
void watch_free_space() {
  if (s_watcher == nullptr) return;
  const uint32_t value = s_free >> s_watch_shift;
  if (value == s_last_reported) return;
  s_last_reported = value;
  s_watcher(s_free);
}

void free_list_insert(VmSegmentHeader* segment, int order, uint32_t unit) {
  if (order < 0 || order >= static_cast<int>(segment->orders_in_use)) vm_memory_problem(261);
  VmBlockHeader* block = block_at(segment, unit);
  const uint32_t head = segment->free_heads[order];
  block->flags = VM_BLOCK_FREE;
  block->order = static_cast<int16_t>(order);
  block->next = head;
  block->prev = VM_NO_UNIT;
  block->magic = VM_MAGIC_FREE;
  if (head != VM_NO_UNIT) {
    VmBlockHeader* old = block_at(segment, head);
    if (!(old->flags & VM_BLOCK_FREE) || old->order != order || old->prev != VM_NO_UNIT) {
      vm_memory_problem(280);
    }
    old->prev = unit;
  }
  segment->free_heads[order] = unit;
  const uint32_t bytes = order_bytes(order);
  segment->free_bytes += bytes;
  segment->allocated_bytes -= bytes;
  ++segment->free_blocks;
  s_free += bytes;
}

void free_list_remove(VmSegmentHeader* segment, uint32_t unit) {
  VmBlockHeader* block = block_at(segment, unit);
  if (!(block->flags & VM_BLOCK_FREE)) vm_memory_problem(307);
  const int order = block->order;
  if (order < 0 || order >= static_cast<int>(segment->orders_in_use)) vm_memory_problem(312);
  const uint32_t units = segment->unit_count;
  // The neighbours must point back, and the list head must be the block
  // that has no previous one.
  if (block->prev == VM_NO_UNIT) {
    if (segment->free_heads[order] != unit) vm_memory_problem(326);
  } else if (block->prev >= units || block_at(segment, block->prev)->next != unit) {
    vm_memory_problem(326);
  }
  if (block->next != VM_NO_UNIT &&
      (block->next >= units || block_at(segment, block->next)->prev != unit)) {
    vm_memory_problem(338);
  }
  if (block->prev == VM_NO_UNIT) segment->free_heads[order] = block->next;
  else block_at(segment, block->prev)->next = block->next;
  if (block->next != VM_NO_UNIT) block_at(segment, block->next)->prev = block->prev;
  block->flags = get_rlsmem_keep_ptrs() ? VM_BLOCK_KEPT : 0;
  block->next = VM_ALLOCATED_LINK;
  block->magic = VM_MAGIC_ALLOCATED;
  const uint32_t bytes = order_bytes(order);
  segment->free_bytes -= bytes;
  segment->allocated_bytes += bytes;
  --segment->free_blocks;
  s_free -= bytes;
}

// The first segment of the chain, counted from 0, with a free block of at
// least `order`; its order and unit go to the outs.
VmSegmentHeader* find_free_block(VmSegmentHeader* first, int order, int* index, int* found_order,
                                 uint32_t* unit) {
  int i = 0;
  for (VmSegmentHeader* s = first; s != nullptr && i <= MAX_CHAIN_INDEX;
       s = segment_of_word(s->next_in_chain), ++i) {
    for (int k = order; k < static_cast<int>(s->orders_in_use); ++k) {
      if (s->free_heads[k] == VM_NO_UNIT) continue;
      *index = i;
      *found_order = k;
      *unit = s->free_heads[k];
      return s;
    }
  }
  return nullptr;
}

void* overflow_to_heap(VmSegmentHeader* first, size_t size) {
  if (!(first->flags & VM_SEG_OVERFLOW)) return nullptr;
  first->status |= VM_STATUS_OVERFLOWED;
  if (s_overflow != nullptr) {
    const VmOverflowCallback callback = s_overflow;
    s_overflow = nullptr;  // once only
    callback();
  }
  return vm_alloc_large(size);
}

// The segment that a buddy block belongs to: its chain index counted from
// the first segment.
VmSegmentHeader* segment_of_block(VmSegmentHeader* first, const VmBlockHeader* block) {
  VmSegmentHeader* segment = first;
  for (int i = 0; i < block->segment_index && segment != nullptr; ++i) {
    segment = segment_of_word(segment->next_in_chain);
  }
  if (segment == nullptr) vm_memory_problem(419);
  return segment;
}

// Why a loaded image cannot be used, or NULL when every block, every free
// list and the counts agree. Nothing of the image is used before this says so.
const char* image_fault(VmSegmentHeader* segment, uint32_t size) {
  const uint32_t units = (size - VM_SEGMENT_HEADER_SIZE) / VM_UNIT_SIZE;
  if (segment->unit_count != units ||
      segment->orders_in_use != static_cast<uint32_t>(largest_order(units) + 1)) {
    return "Illegal unit count";
  }
  const int orders = static_cast<int>(segment->orders_in_use);
  // One bit per unit: set for the start of a free block found by the walk.
  auto* free_starts = static_cast<unsigned char*>(calloc(units / 8 + 1, 1));
  if (free_starts == nullptr) return "Out of memory";
  const char* fault = nullptr;
  uint32_t free_blocks = 0, free_bytes = 0, allocated_blocks = 0;
  for (uint32_t unit = 0; unit < units && fault == nullptr;) {
    const VmBlockHeader* block = block_at(segment, unit);
    const int order = block->order;
    if (order < 0 || order >= orders || (unit & (order_units(order) - 1)) != 0 ||
        static_cast<uint64_t>(unit) + order_units(order) > units) {
      fault = "Illegal block";
    } else if (block->magic == VM_MAGIC_FREE && block->flags == VM_BLOCK_FREE) {
      free_starts[unit / 8] |= static_cast<unsigned char>(1u << (unit % 8));
      ++free_blocks;
      free_bytes += order_bytes(order);
    } else if (block->magic == VM_MAGIC_ALLOCATED &&
               !(block->flags & (VM_BLOCK_FREE | VM_BLOCK_LARGE))) {
      ++allocated_blocks;
    } else {
      fault = "Illegal block";
    }
    if (fault != nullptr) break;
    unit += order_units(order);
  }
  uint32_t listed = 0;
  for (int order = 0; order < VM_MAX_ORDERS && fault == nullptr; ++order) {
    uint32_t previous = VM_NO_UNIT;
    uint32_t unit = segment->free_heads[order];
    if (order >= orders && unit != VM_NO_UNIT) fault = "Illegal free list";
    while (unit != VM_NO_UNIT && fault == nullptr) {
      // Each listed block is a free block of the walk, visited once.
      const unsigned char bit = static_cast<unsigned char>(1u << (unit % 8));
      if (unit >= units || !(free_starts[unit / 8] & bit) ||
          block_at(segment, unit)->order != order || block_at(segment, unit)->prev != previous) {
        fault = "Illegal free list";
        break;
      }
      free_starts[unit / 8] &= static_cast<unsigned char>(~bit);
      ++listed;
      previous = unit;
      unit = block_at(segment, unit)->next;
    }
  }
  free(free_starts);
  if (fault != nullptr) return fault;
  if (listed != free_blocks) return "Illegal free list";
  if (segment->free_blocks != free_blocks || segment->free_bytes != free_bytes ||
      segment->allocated_blocks != allocated_blocks ||
      segment->allocated_bytes != units * VM_UNIT_SIZE - free_bytes) {
    return "Illegal block counts";
  }
  return nullptr;
}

int refuse_image(const char* reason) {
  fprintf(stderr, "VM-File must be recreated (%s)\n", reason);
  fflush(stderr);
  zel_fatal_exit();
  return VM_FILE_REFUSED;
}

}  // namespace

int ceil_log2(uint64_t n) {
  if (n <= 1) return 0;
  return 64 - __builtin_clzll(n - 1);
}

int floor_log2(uint64_t n) {
  if (n == 0) return -1;
  return 63 - __builtin_clzll(n);
}

void vm_init_segment(void* memory, uint32_t size) {
  if (size < static_cast<uint32_t>(VM_MIN_SEGMENT_SIZE)) vm_memory_problem(684);
  auto* segment = static_cast<VmSegmentHeader*>(memory);
  list_remove(segment);
  memset(segment, 0, sizeof *segment);
  segment->self = word_of_segment(segment);
  segment->status = VM_STATUS_READY;
  segment->size = size;
  segment->machine = VM_MACHINE_TYPE;
  segment->system = VM_SYSTEM_TYPE;
  segment->unit_count = (size - VM_SEGMENT_HEADER_SIZE) / VM_UNIT_SIZE;
  segment->allocated_bytes = segment->unit_count * VM_UNIT_SIZE;
  memcpy(segment->version, s_signature, VM_VERSION_SIZE);
  for (uint32_t& head : segment->free_heads) head = VM_NO_UNIT;
  list_add(segment);
  // Largest blocks first, from unit 0 upwards.
  uint32_t unit = 0;
  uint32_t remaining = segment->unit_count;
  segment->orders_in_use = static_cast<uint32_t>(largest_order(remaining) + 1);
  while (remaining > 0) {
    const int order = largest_order(remaining);
    free_list_insert(segment, order, unit);
    unit += order_units(order);
    remaining -= order_units(order);
  }
  vm_print_stats();
}

int vm_check_vm_file(void* memory, uint32_t size) {
  auto* segment = static_cast<VmSegmentHeader*>(memory);
  if (size < static_cast<uint32_t>(VM_MIN_SEGMENT_SIZE) || segment->size != size) {
    return refuse_image("Illegal segment size");
  }
  if (segment->system != VM_SYSTEM_TYPE) return refuse_image("Illegal operating sistem");
  if (segment->machine != VM_MACHINE_TYPE) return refuse_image("Illegal machine");
  if (memcmp(segment->version, s_signature, VM_VERSION_SIZE) != 0) {
    fprintf(stderr, "Illegal ZEL/V version\n");
    vm_init_segment(segment, size);
    return VM_FILE_RESET;
  }
  if (const char* fault = image_fault(segment, size)) return refuse_image(fault);
  // Addresses in the image belong to the process that saved it.
  segment->self = word_of_segment(segment);
  segment->next_in_chain = 0;
  // The loaded image heads its own chain, so its blocks belong to segment 0
  // whatever place the saved segment had in the saver's chain.
  for (uint32_t unit = 0; unit < segment->unit_count;) {
    VmBlockHeader* block = block_at(segment, unit);
    if (block->magic == VM_MAGIC_ALLOCATED) block->segment_index = 0;
    unit += order_units(block->order);
  }
  segment->status = VM_STATUS_READY;
  segment->flags |= VM_SEG_FROM_FILE;
  list_add(segment);
  vm_print_stats();
  return VM_FILE_ACCEPTED;
}

void vm_append_segment(VmSegmentHeader* first, VmSegmentHeader* segment) {
  segment->flags |= VM_SEG_APPENDED;
  VmSegmentHeader* last = first;
  while (last != segment && last->next_in_chain != 0) last = segment_of_word(last->next_in_chain);
  if (last != segment) last->next_in_chain = word_of_segment(segment);
}

void* vm_alloc_block(VmSegmentHeader* first, size_t size) {
  const uint64_t need = size > UINT64_MAX - VM_BLOCK_HEADER_SIZE ? UINT64_MAX
                                                                 : size + VM_BLOCK_HEADER_SIZE;
  int order = ceil_log2(need) - VM_UNIT_SHIFT;
  if (order < 0) order = 0;
  if (order >= VM_MAX_ORDERS) vm_memory_problem(593);
  if (first == nullptr) return nullptr;
  int index = 0, found = 0;
  uint32_t unit = 0;
  VmSegmentHeader* segment = find_free_block(first, order, &index, &found, &unit);
  if (segment == nullptr) return overflow_to_heap(first, size);
  free_list_remove(segment, unit);
  for (int j = order; j < found; ++j) free_list_insert(segment, j, unit + order_units(j));
  VmBlockHeader* block = block_at(segment, unit);
  memset(block + 1, 0, order_bytes(order) - VM_BLOCK_HEADER_SIZE);
  block->order = static_cast<int16_t>(order);
  block->segment_index = static_cast<uint8_t>(index);
  block->prev = static_cast<uint32_t>(size);
  ++segment->allocated_blocks;
  watch_free_space();
  return block + 1;
}

void* vm_alloc_large(size_t size) {
  if (size > UINT32_MAX - VM_BLOCK_HEADER_SIZE) return nullptr;  // the size is kept in 32 bits
  auto* block = static_cast<VmBlockHeader*>(malloc(size + VM_BLOCK_HEADER_SIZE));
  if (block == nullptr) return nullptr;
  memset(block, 0, sizeof *block);
  block->magic = VM_MAGIC_LARGE;
  block->flags = VM_BLOCK_LARGE;
  block->next = static_cast<uint32_t>(size);
  return block + 1;
}

void vm_free_block(VmSegmentHeader* first, void* address) {
  if (address == nullptr) return;
  VmBlockHeader* block = header_of(address);
  if (block->flags & VM_BLOCK_LARGE) {
    if (block->magic == VM_MAGIC_LARGE) free(block);
    else fprintf(stderr, "vm: bad alloc pointer\n");
    return;
  }
  // A free header, or one left inside a merged block: already given back.
  if (block->magic != VM_MAGIC_ALLOCATED || block->order < 0) {
    fprintf(stderr, "vm: bad vm pointer\n");
    return;
  }
  VmSegmentHeader* segment = segment_of_block(first, block);
  const ptrdiff_t offset = reinterpret_cast<char*>(block) - unit_area(segment);
  const uint32_t units = segment->unit_count;
  if (offset < 0 || offset % VM_UNIT_SIZE != 0 ||
      static_cast<uint64_t>(offset / VM_UNIT_SIZE) >= units) {
    vm_memory_problem(426);
  }
  uint32_t unit = static_cast<uint32_t>(offset / VM_UNIT_SIZE);
  int order = block->order;
  if (order >= static_cast<int>(segment->orders_in_use)) vm_memory_problem(261);
  if (static_cast<uint64_t>(unit) + order_units(order) > units) vm_memory_problem(426);
  for (; order < MAX_ORDER; ++order) {
    const uint32_t buddy = unit ^ order_units(order);
    if (static_cast<uint64_t>(buddy) + order_units(order) > units) break;
    VmBlockHeader* other = block_at(segment, buddy);
    if (!(other->flags & VM_BLOCK_FREE) || other->order < order) break;
    if (other->order > order) vm_memory_problem(444);
    free_list_remove(segment, buddy);
    const uint32_t lower = buddy < unit ? buddy : unit;
    const uint32_t upper = buddy < unit ? unit : buddy;
    // The upper header is now inside the merged block. Its order is negated,
    // and it reads as free, since an order of 0 cannot show its sign.
    VmBlockHeader* inner = block_at(segment, upper);
    inner->order = static_cast<int16_t>(-order);
    inner->magic = VM_MAGIC_FREE;
    inner->flags = VM_BLOCK_FREE;
    unit = lower;
  }
  free_list_insert(segment, order, unit);
  --segment->allocated_blocks;
  watch_free_space();
}

size_t vm_block_size(const void* address) {
  const VmBlockHeader* block = header_of(address);
  if (block->flags & VM_BLOCK_LARGE) return block->next;
  if (block->order < 0 || block->order > MAX_ORDER) return 0;
  return order_bytes(block->order) - VM_BLOCK_HEADER_SIZE;
}

int vm_mark_block(void* address) {
  VmBlockHeader* block = header_of(address);
  if (block->flags & VM_BLOCK_KEPT) return 0;
  block->flags |= VM_BLOCK_MARKED;
  return 1;
}

int vm_sweep(VmSegmentHeader* first) {
  vm_print_stats();
  for (VmSegmentHeader* s = first; s != nullptr; s = segment_of_word(s->next_in_chain)) {
    for (uint32_t unit = 0; unit < s->unit_count;) {
      VmBlockHeader* block = block_at(s, unit);
      // The size is read before the block goes: its buddies' headers that a
      // merge leaves behind are stepped over one by one.
      int order = block->order < 0 ? -block->order : block->order;
      if (order >= static_cast<int>(s->orders_in_use)) vm_memory_problem(312);
      if (block->order < 0) {
        block->order = static_cast<int16_t>(order);
      } else if (!(block->flags & VM_BLOCK_FREE)) {
        if (block->flags & VM_BLOCK_MARKED) {
          block->flags &= static_cast<uint8_t>(~VM_BLOCK_MARKED);  // marks hold for one pass
        } else if (!(block->flags & VM_BLOCK_KEPT)) {
          vm_free_block(first, block + 1);
        }
      }
      unit += order_units(order);
    }
  }
  vm_print_stats();
  return 1;
}

void vm_print_stats() {
  const Totals t = count_totals();
  fprintf(stderr, "Bytes allocated: %u,  Bytes free: %u\n", t.allocated_bytes, t.free_bytes);
  fprintf(stderr, "Blocks allocated: %u,  Blocks free: %u\n\n", t.allocated_blocks, t.free_blocks);
}

void vm_memory_problem(unsigned check) {
  fprintf(stderr, "Memory problem at line %u\n", check);
  fflush(stderr);
  vm_print_stats();
  fflush(stdout);
  mem_fatal_exit();
}

void vm_remove_segment(VmSegmentHeader* segment) {
  list_remove(segment);
  count_totals();
}

void vm_set_free_watcher(VmFreeWatcher watcher) { s_watcher = watcher; }
void vm_set_overflow_hook(VmOverflowCallback callback) { s_overflow = callback; }

void vm_set_signature(const char* signature) {
  memset(s_signature, 0, sizeof s_signature);
  if (signature != nullptr) memcpy(s_signature, signature, strnlen(signature, sizeof s_signature));
}

uint32_t vm_total_bytes() { return s_total; }
