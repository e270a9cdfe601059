// Expandable arrays: a header, the elements and a trailer in one heap or
// zone block, grown geometrically in the number of relocations.
#include "foundation/xarray.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/fatal.h"
#include "foundation/array.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/zone.h"
#include "platform/base.h"

namespace {

constexpr uint32_t UNITS_MASK = 0x7FFFF;  // bits 0-18 of the header's first word
constexpr int RELOC_SHIFT = 19;
constexpr int32_t XAR_OVERHEAD = sizeof(XarrayHeader) + sizeof(XarrayTrailer);
// Sources inside the array are copied aside on the stack up to this size.
constexpr int32_t XAR_STACK_COPY = 512;

int s_ignore_ext = 0;
int s_ignore_reloc_cnt = 0;
int s_debug_xar = -1;  // -1 until the first XAR_ALLOC reads DEBUG_XAR


inline XarrayHeader* header_of(char* array) {
  return reinterpret_cast<XarrayHeader*>(array - sizeof(XarrayHeader));
}
inline int32_t units_of(const XarrayHeader* header) {
  return static_cast<int32_t>(header->units_reloc & UNITS_MASK);
}
inline int32_t reloc_of(const XarrayHeader* header) {
  return static_cast<int32_t>(header->units_reloc >> RELOC_SHIFT);
}
inline XarrayTrailer* trailer_at(char* array, int32_t units) {
  return reinterpret_cast<XarrayTrailer*>(array - sizeof(XarrayHeader) + units * 8 -
                                          sizeof(XarrayTrailer));
}
// Bytes of the element area (capacity x element size and the slack up to 7).
inline int32_t area_bytes(const XarrayHeader* header) {
  return units_of(header) * 8 - XAR_OVERHEAD;
}
inline int32_t largest_count(int32_t elem_size) { return XAR_MAX_BYTES / elem_size; }

// The trailer of a valid array, or NULL when a magic number is wrong. The
// trailer is found through the header, so the header is checked first.
inline XarrayTrailer* valid_trailer(char* array) {
  XarrayHeader* header = header_of(array);
  if (header->magic != XAR_HEADER_MAGIC) return nullptr;
  XarrayTrailer* trailer = trailer_at(array, units_of(header));
  return trailer->magic == XAR_TRAILER_MAGIC ? trailer : nullptr;
}

// Validates the handle address and its array under the operation's name.
inline char* checked_array(const void* handle_address, const char* operation,
                           XarrayTrailer** trailer) {
  char* array = handle_address != nullptr ? xar_load_handle(handle_address) : nullptr;
  XarrayTrailer* t = array != nullptr ? valid_trailer(array) : nullptr;
  if (t == nullptr) mem_fatal_error(operation, "invalid array");
  *trailer = t;
  return array;
}

inline bool points_into(const void* pointer, const char* start, int64_t bytes) {
  const char* p = static_cast<const char*>(pointer);
  return p >= start && p < start + bytes;
}

void write_block(char* block, int32_t units, int32_t elem_size, int32_t reloc, int32_t zone,
                 int32_t count) {
  XarrayHeader* header = reinterpret_cast<XarrayHeader*>(block);
  header->units_reloc =
      static_cast<uint32_t>(units) | (static_cast<uint32_t>(reloc) << RELOC_SHIFT);
  header->elem_size = static_cast<uint16_t>(elem_size);
  header->magic = XAR_HEADER_MAGIC;
  XarrayTrailer* trailer = trailer_at(block + sizeof(XarrayHeader), units);
  trailer->magic = XAR_TRAILER_MAGIC;
  trailer->zone = static_cast<int16_t>(zone);
  trailer->count = count;
}

// Growth factor for the k-th relocation of a heap array.
double growth_factor(int32_t k) {
  switch (k) {
    case 1: return 1.0;
    case 2: return 1.3;
    case 3: return 1.6;
    case 4: return 2.0;
    default: return 2.0 * std::pow(1.15, k - 4);
  }
}

// The relocating half of XAR_EXTEND: a new block with room for count + n.
// Answers NULL, with the array unchanged, when the growth is refused.
char* extend_relocate(void* handle_address, char* array, XarrayTrailer* trailer, int32_t n) {
  XarrayHeader* header = header_of(array);
  char* block = reinterpret_cast<char*>(header);
  const int32_t elem_size = header->elem_size;
  const int32_t reloc = reloc_of(header);
  const int32_t old_units = units_of(header);
  const int32_t count = trailer->count;
  const int32_t zone = trailer->zone;
  const int32_t capacity = XAR_PRE_RELOC(block, n);
  // A refused growth (too big) was reported; the old room must not be overrun.
  if (static_cast<int64_t>(count) + n > capacity) return nullptr;
  const int32_t units = (elem_size * capacity - 1) / 8 + 3;
  char* moved;
  if (zone < 0) {
    // The old trailer ends up inside the grown element area: it must read zero.
    *trailer = XarrayTrailer{};
    moved = static_cast<char*>(relocmem_flagged(block, units * 8, 1));
    if (moved == nullptr) *trailer = XarrayTrailer{XAR_TRAILER_MAGIC, int16_t(zone), count};
  } else {
    moved = static_cast<char*>(zone_getmem(zone, units * 8));
    if (moved != nullptr) {
      *trailer = XarrayTrailer{};
      memcpy(moved, block, old_units * 8);
      zel_memset(moved + old_units * 8, (units - old_units) * 8, 0);
    }
  }
  if (moved == nullptr) {
    mem_error_break(" XAR_EXTEND", "out of memory");
    return nullptr;
  }
  // A heap array counts its relocations down from -1; the count stops at the
  // bottom of its 16 bits rather than wrap into a zone number.
  const int32_t new_zone = zone >= 0 ? zone : (zone > INT16_MIN ? zone - 1 : zone);
  write_block(moved, units, elem_size, reloc, new_zone, count + n);
  char* moved_array = moved + sizeof(XarrayHeader);
  xar_store_handle(handle_address, moved_array);
  return moved_array + static_cast<int64_t>(count) * elem_size;
}

// Room for count + n, relocating when the capacity is short. NULL when the
// growth is refused. The caller has validated the array and n > 0.
inline char* extend(void* handle_address, char* array, XarrayTrailer* trailer, int32_t n) {
  XarrayHeader* header = header_of(array);
  const int32_t count = trailer->count;
  const int64_t end = static_cast<int64_t>(count) * header->elem_size;
  if (end + static_cast<int64_t>(n) * header->elem_size <= area_bytes(header)) {
    trailer->count = count + n;
    return array + end;
  }
  return extend_relocate(handle_address, array, trailer, n);
}

// A private copy of a source that lies inside an array about to move: on
// the stack when small, else from getmem.
class SourceCopy {
 public:
  SourceCopy() = default;
  ~SourceCopy() {
    if (heap_ != nullptr) rlsmem(heap_);
  }
  SourceCopy(const SourceCopy&) = delete;
  SourceCopy& operator=(const SourceCopy&) = delete;

  // Copies `bytes` from the source; bytes past the array's element area
  // are not read and come out zero. NULL when no memory came.
  const void* take(const void* source, int64_t bytes, const char* area_end) {
    char* data = stack_;
    if (bytes > XAR_STACK_COPY) {
      heap_ = static_cast<char*>(getmem(static_cast<int32_t>(bytes)));
      if (heap_ == nullptr) return nullptr;
      data = heap_;
    }
    int64_t readable = area_end - static_cast<const char*>(source);
    if (readable > bytes) readable = bytes;
    memcpy(data, source, readable);
    if (readable < bytes) memset(data + readable, 0, bytes - readable);
    return data;
  }

 private:
  char stack_[XAR_STACK_COPY];
  char* heap_ = nullptr;
};

void warn_inconsistent_size(const char* operation, void* handle_address, int32_t elem_size) {
  XarrayTrailer* trailer;
  const int32_t old_size = header_of(checked_array(handle_address, operation, &trailer))->elem_size;
  if (old_size != elem_size) {
    dbg_err_crash(operation, "inconsistent size: old (%d) != request (%d) - SERIOUS ERROR.",
                  old_size, elem_size);
  }
}

void check_handle_address(const void* handle_address, const char* operation) {
  if (handle_address == nullptr) mem_fatal_error(operation, "invalid array");
}

}  // namespace

// ---- Allocation and growth ----

void* XAR_ALLOC(int zone, int32_t count, int32_t elem_size, int32_t reloc) {
  if (s_debug_xar < 0) s_debug_xar = win_getenv("DEBUG_XAR") != nullptr ? 1 : 0;
  if (count == 0 && reloc == 0) return nullptr;
  // The element size is stored in 16 bits.
  if (count < 0 || elem_size <= 0 || elem_size > UINT16_MAX || reloc <= 0) {
    mem_fatal_error("XAR_ALLOC", "invalid request");
  }
  if (count == 0 && reloc == 1 && elem_size < 128) reloc = 2;
  if (s_ignore_ext) reloc = 1;
  if (reloc > XAR_MAX_RELOC) reloc = XAR_MAX_RELOC;
  int32_t room = count;
  if (count == 0) room = s_debug_xar ? 0 : 1;
  if (count > largest_count(elem_size)) mem_fatal_error("XAR_ALLOC", "too big array");
  const int32_t units = (room * elem_size + 7) / 8 + 2;
  char* block;
  if (zone < 0) {
    block = static_cast<char*>(getmem_flagged(units * 8, 1));
  } else {
    block = static_cast<char*>(zone_getmem(zone, units * 8));
    if (block != nullptr) zel_memset(block, units * 8, 0);
  }
  if (block == nullptr) {
    mem_error_break("XAR_ALLOC", "out of memory");
    return nullptr;
  }
  write_block(block, units, elem_size, reloc, zone < 0 ? -1 : zone, count);
  return block + sizeof(XarrayHeader);
}

void* xar_alloc(int32_t count, int32_t elem_size, int32_t reloc) {
  return XAR_ALLOC(-1, count, elem_size, reloc);
}

void* XAR_EXTEND(void* handle_address, int32_t n) {
  XarrayTrailer* trailer;
  char* array = checked_array(handle_address, "XAR_EXTEND", &trailer);
  if (n < 0) mem_fatal_error("XAR_EXTEND", "invalid request");
  if (n == 0) return nullptr;
  return extend(handle_address, array, trailer, n);
}

// Everything but the plain append into spare room: n of 0 or less, an
// invalid array, a source among the elements, and growth that relocates.
static void* append_slow(void* handle_address, int32_t n, const void* source) {
  if (n == 0) return XAR_LAST(handle_address);
  XarrayTrailer* trailer;
  char* array = checked_array(handle_address, "XAR_APPEND", &trailer);
  if (n < 0) mem_fatal_error("XAR_EXTEND", "invalid request");
  const XarrayHeader* header = header_of(array);
  const int32_t count = trailer->count;
  const int64_t end = static_cast<int64_t>(count) * header->elem_size;
  const int64_t bytes = static_cast<int64_t>(n) * header->elem_size;
  if (source != nullptr && points_into(source, array, end)) {
    dbg_info_msg("XAR_APPEND", ": don't ask for trouble. Use xar_replicate");
  }
  const int32_t area = area_bytes(header);
  if (end + bytes <= area) {
    // No move: the source, even one inside the array, is still in place.
    trailer->count = count + n;
    if (source != nullptr) memmove(array + end, source, bytes);
    return array + end;
  }
  if (source == nullptr || !points_into(source, array, area) ||
      static_cast<int64_t>(count) + n > largest_count(header->elem_size)) {
    char* room = extend_relocate(handle_address, array, trailer, n);
    if (room != nullptr && source != nullptr) memcpy(room, source, bytes);
    return room;
  }
  // The source is part of the array: read it before the array moves.
  SourceCopy copy;
  const void* saved = copy.take(source, bytes, array + area);
  if (saved == nullptr) return nullptr;
  char* room = extend_relocate(handle_address, array, trailer, n);
  if (room != nullptr) memcpy(room, saved, bytes);
  return room;
}

// Kept lean: it is called once per element by the long lists of the system.
void* XAR_APPEND(void* handle_address, int32_t n, const void* source) {
  if (n <= 0 || handle_address == nullptr) return append_slow(handle_address, n, source);
  char* array = xar_load_handle(handle_address);
  if (array == nullptr) return append_slow(handle_address, n, source);
  XarrayTrailer* trailer = valid_trailer(array);
  if (trailer == nullptr) return append_slow(handle_address, n, source);
  const XarrayHeader* header = header_of(array);
  const int32_t count = trailer->count;
  const int64_t end = static_cast<int64_t>(count) * header->elem_size;
  const int64_t bytes = static_cast<int64_t>(n) * header->elem_size;
  if (end + bytes > area_bytes(header) ||
      (source != nullptr && points_into(source, array, end))) {
    return append_slow(handle_address, n, source);
  }
  trailer->count = count + n;
  char* room = array + end;
  if (source != nullptr) {
    // Small constant sizes compile to plain moves.
    switch (bytes) {
      case 4: memmove(room, source, 4); break;
      case 8: memmove(room, source, 8); break;
      default: memmove(room, source, bytes); break;
    }
  }
  return room;
}

int32_t XAR_PRE_RELOC(void* block, int32_t n) {
  char* array = static_cast<char*>(block) + sizeof(XarrayHeader);
  const XarrayHeader* header = header_of(array);
  const XarrayTrailer* trailer = trailer_at(array, units_of(header));
  const int32_t elem_size = header->elem_size;
  const int32_t largest = largest_count(elem_size);
  const int32_t k = s_ignore_reloc_cnt ? 1 : -trailer->zone;
  if (static_cast<int64_t>(trailer->count) + n > largest) {
    mem_error_break(" XAR_PRE_RELOC", "too big array");
  }
  int64_t step = reloc_of(header);
  if (k >= 1) {
    // Beyond the largest count the exact step no longer matters.
    const double grown = static_cast<double>(step) * growth_factor(k) + 0.1;
    step = grown < largest ? static_cast<int64_t>(grown) : largest;
  }
  if (step < 1) step = 1;
  const int64_t capacity = area_bytes(header) / elem_size;
  const int64_t wanted = step * ((n - 1) / step + 1) + capacity;
  return static_cast<int32_t>(wanted < largest ? wanted : largest);
}

// ---- Shrinking and release ----

void* XAR_SHRINK(void* handle_address, int32_t n) {
  XarrayTrailer* trailer;
  char* array = checked_array(handle_address, "XAR_SHRINK", &trailer);
  if (n < 0 || n > trailer->count) mem_fatal_error("XAR_SHRINK", "invalid request");
  const int32_t count = trailer->count - n;
  const int32_t elem_size = header_of(array)->elem_size;
  trailer->count = count;
  zel_memset(array + static_cast<int64_t>(count) * elem_size,
             static_cast<int64_t>(n) * elem_size, 0);
  return count == 0 ? nullptr : array + static_cast<int64_t>(count - 1) * elem_size;
}

void XAR_RESIZE(void* handle_address, int32_t new_count) {
  check_handle_address(handle_address, "XAR_RESIZE");
  if (xar_load_handle(handle_address) == nullptr && new_count == 0) return;
  XarrayTrailer* trailer;
  checked_array(handle_address, "XAR_RESIZE", &trailer);
  const int32_t count = trailer->count;
  if (new_count < count) {
    XAR_SHRINK(handle_address, count - new_count);
  } else if (new_count > count) {
    XAR_EXTEND(handle_address, new_count - count);
  }
}

void XAR_FREE(void* handle_address) {
  check_handle_address(handle_address, "XAR_FREE");
  if (xar_load_handle(handle_address) == nullptr) return;
  XarrayTrailer* trailer;
  char* array = checked_array(handle_address, "XAR_FREE", &trailer);
  // Zone arrays are never released one by one.
  if (trailer->zone < 0) rlsmem(header_of(array));
  xar_store_handle(handle_address, nullptr);
}

// ---- Queries ----

void* XAR_LAST(void* handle_address) {
  check_handle_address(handle_address, "XAR_LAST");
  if (xar_load_handle(handle_address) == nullptr) return nullptr;
  XarrayTrailer* trailer;
  char* array = checked_array(handle_address, "XAR_LAST", &trailer);
  if (trailer->count == 0) return nullptr;
  return array + static_cast<int64_t>(trailer->count - 1) * header_of(array)->elem_size;
}

int32_t XAR_COUNT(const void* handle_address) {
  check_handle_address(handle_address, "XAR_COUNT");
  char* array = xar_load_handle(handle_address);
  if (array == nullptr) return 0;
  XarrayTrailer* trailer = valid_trailer(array);
  if (trailer == nullptr) mem_fatal_error("XAR_COUNT", "invalid array");
  return trailer->count;
}

void XAR_PARAMS(void* handle_address, int32_t* elem_size, int32_t* reloc, int32_t* count,
                int32_t* largest) {
  XarrayTrailer* trailer;
  char* array = checked_array(handle_address, "XAR_PARAMS", &trailer);
  const XarrayHeader* header = header_of(array);
  if (elem_size != nullptr) *elem_size = header->elem_size;
  if (reloc != nullptr) *reloc = reloc_of(header);
  if (count != nullptr) *count = trailer->count;
  if (largest != nullptr) *largest = largest_count(header->elem_size);
}

int xar_not_valid(const void* handle_address) {
  if (handle_address == nullptr) return 1;
  char* array = xar_load_handle(handle_address);
  return array == nullptr || valid_trailer(array) == nullptr;
}

int xar_block_params(const void* block, int32_t* elem_size, int32_t* count, int32_t* capacity) {
  if (block == nullptr) return 0;
  char* array = const_cast<char*>(static_cast<const char*>(block)) + sizeof(XarrayHeader);
  const XarrayTrailer* trailer = valid_trailer(array);
  if (trailer == nullptr) return 0;
  const XarrayHeader* header = header_of(array);
  if (elem_size != nullptr) *elem_size = header->elem_size;
  if (count != nullptr) *count = trailer->count;
  if (capacity != nullptr) *capacity = area_bytes(header) / header->elem_size;
  return 1;
}

XarrayHeader* xar_header(const void* array) {
  return array != nullptr ? header_of(const_cast<char*>(static_cast<const char*>(array)))
                          : nullptr;
}

XarrayTrailer* xar_trailer(const void* array) {
  if (array == nullptr) return nullptr;
  char* a = const_cast<char*>(static_cast<const char*>(array));
  return trailer_at(a, units_of(header_of(a)));
}

int32_t xar_capacity(const void* array) {
  const XarrayHeader* header = xar_header(array);
  return header != nullptr ? area_bytes(header) / header->elem_size : 0;
}

// ---- Insertion, removal and moves ----

void* xar_insert(void* handle_address, int32_t index, int32_t n, const void* source) {
  XarrayTrailer* trailer;
  char* array = checked_array(handle_address, "xar_insert", &trailer);
  const XarrayHeader* header = header_of(array);
  const int32_t elem_size = header->elem_size;
  const int32_t area = area_bytes(header);
  int32_t count = trailer->count;
  if (source != nullptr && points_into(source, array, static_cast<int64_t>(index) * elem_size)) {
    zel_report_fatal("xar_insert", "xarray may be relocated.");
  }
  // A source inside the array is read before anything moves: the growth
  // may relocate the array and the insertion moves the elements behind index.
  SourceCopy copy;
  if (n > 0 && source != nullptr && points_into(source, array, area) &&
      static_cast<int64_t>(count) + n <= largest_count(elem_size)) {
    source = copy.take(source, static_cast<int64_t>(n) * elem_size, array + area);
    if (source == nullptr) return nullptr;
  }
  if (XAR_EXTEND(handle_address, n) == nullptr && n > 0) return nullptr;
  return array_insert(xar_load_handle(handle_address), elem_size, &count, index, n, source);
}

void* xar_remove(void* handle_address, int32_t index, int32_t n) {
  XarrayTrailer* trailer;
  char* array = checked_array(handle_address, "xar_remove", &trailer);
  int32_t count = trailer->count;
  if (array_delete(array, header_of(array)->elem_size, &count, index, n, nullptr) == nullptr) {
    return nullptr;
  }
  return XAR_SHRINK(handle_address, n);
}

void* xar_delete(void* handle_address, int32_t index, int32_t n, void* buffer) {
  XarrayTrailer* trailer;
  char* array = checked_array(handle_address, "xar_delete", &trailer);
  // Elements to copy with no buffer to take them would be lost: refused too.
  if (index < 0 || n < 0 || static_cast<int64_t>(index) + n > trailer->count ||
      (n > 0 && buffer == nullptr)) {
    dbg_err_crash("xar_delete", "Invalid request");
    return nullptr;
  }
  const int32_t elem_size = header_of(array)->elem_size;
  if (n > 0) {
    memcpy(buffer, array + static_cast<int64_t>(index) * elem_size,
           static_cast<size_t>(n) * elem_size);
  }
  xar_remove(handle_address, index, n);
  return buffer;
}

void XAR_REPLICATE(void* handle_address, int32_t from, int32_t to) {
  XarrayTrailer* trailer;
  checked_array(handle_address, "XAR_REPLICATE", &trailer);
  const int32_t count = trailer->count;
  if (from < 0 || from >= count || to < 0 || to > count) {
    mem_fatal_error("XAR_REPLICATE", "invalid request");
  }
  if (XAR_EXTEND(handle_address, 1) == nullptr) return;
  char* array = xar_load_handle(handle_address);
  const int32_t elem_size = header_of(array)->elem_size;
  if (to != count) {
    zel_memmove(array + static_cast<int64_t>(to + 1) * elem_size,
                array + static_cast<int64_t>(to) * elem_size,
                static_cast<int64_t>(count - to) * elem_size);
  }
  if (to <= from) from++;
  memcpy(array + static_cast<int64_t>(to) * elem_size,
         array + static_cast<int64_t>(from) * elem_size, elem_size);
}

static void swap_bytes(char* a, char* b, int32_t size) {
  for (int32_t i = 0; i < size; i++) {
    const char t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
}

void xar_swap(void* array, int32_t i, int32_t j) {
  XarrayTrailer* trailer;
  char* a = checked_array(&array, "xar_swap", &trailer);
  const int32_t count = trailer->count;
  if (i < 0 || i >= count || j < 0 || j >= count) {
    dbg_err_crash("xar_swap", "Invalid request");
    return;
  }
  const int32_t elem_size = header_of(a)->elem_size;
  swap_bytes(a + static_cast<int64_t>(i) * elem_size, a + static_cast<int64_t>(j) * elem_size,
             elem_size);
}

void xar_reverse(void* array) {
  XarrayTrailer* trailer;
  char* a = checked_array(&array, "xar_reverse", &trailer);
  const int32_t elem_size = header_of(a)->elem_size;
  for (int32_t i = 0, j = trailer->count - 1; i < j; i++, j--) {
    swap_bytes(a + static_cast<int64_t>(i) * elem_size, a + static_cast<int64_t>(j) * elem_size,
               elem_size);
  }
}

void xar_append_repeated(void* handle_address, int32_t n, const void* element) {
  XarrayTrailer* trailer;
  char* array = checked_array(handle_address, "xar_append_repeated", &trailer);
  const int32_t elem_size = header_of(array)->elem_size;
  const int32_t area = area_bytes(header_of(array));
  // An element of the array itself is read before the array can move.
  SourceCopy copy;
  if (element != nullptr && points_into(element, array, area)) {
    element = copy.take(element, elem_size, array + area);
  }
  char* room = static_cast<char*>(XAR_EXTEND(handle_address, n));
  if (room == nullptr || element == nullptr) return;
  for (int32_t i = 0; i < n; i++) {
    memcpy(room + static_cast<int64_t>(i) * elem_size, element, elem_size);
  }
}

// ---- Combining and copying ----

void xar_concat(void* target_handle_address, void* source_handle_address) {
  check_handle_address(target_handle_address, "xar_concat");
  if (xar_load_handle(target_handle_address) == nullptr) {
    xar_clone(source_handle_address, target_handle_address);
    return;
  }
  check_handle_address(source_handle_address, "xar_concat");
  if (xar_load_handle(source_handle_address) == nullptr) return;
  XarrayTrailer* trailer;
  const int32_t target_size =
      header_of(checked_array(target_handle_address, "xar_concat", &trailer))->elem_size;
  const int32_t source_size =
      header_of(checked_array(source_handle_address, "xar_concat", &trailer))->elem_size;
  const int32_t count = trailer->count;
  if (target_size != source_size) {
    dbg_err_msg("xar_concat", "different object size numbers %d - %d !!!", target_size,
                source_size);
    zel_fatal_exit();
    return;
  }
  if (count > 0) XAR_APPEND(target_handle_address, count, xar_load_handle(source_handle_address));
}

void xar_inject(void* target_handle_address, void* source_array, int32_t index) {
  check_handle_address(target_handle_address, "xar_inject");
  if (xar_load_handle(target_handle_address) == nullptr) {
    if (index != 0) {
      dbg_err_msg("xar_inject", "attempt to insert after index %d in empty xarray.", index);
      zel_fatal_exit();
      return;
    }
    xar_clone(&source_array, target_handle_address);
    return;
  }
  if (source_array == nullptr) return;
  XarrayTrailer* trailer;
  const int32_t target_size =
      header_of(checked_array(target_handle_address, "xar_inject", &trailer))->elem_size;
  const int32_t source_size =
      header_of(checked_array(&source_array, "xar_inject", &trailer))->elem_size;
  const int32_t count = trailer->count;
  if (target_size != source_size) {
    dbg_err_msg("xar_inject", "different object size numbers %d - %d !!!", target_size,
                source_size);
    zel_fatal_exit();
    return;
  }
  xar_insert(target_handle_address, index, count, source_array);
}

void* xar_clone(void* source_handle_address, void* out_handle_address) {
  check_handle_address(source_handle_address, "xar_clone");
  char* copy = nullptr;
  if (xar_load_handle(source_handle_address) != nullptr) {
    XarrayTrailer* trailer;
    const XarrayHeader* source =
        header_of(checked_array(source_handle_address, "xar_clone", &trailer));
    const int32_t elem_size = source->elem_size;
    const int32_t reloc = reloc_of(source);
    const int32_t count = trailer->count;
    copy = static_cast<char*>(xar_alloc(count, elem_size, reloc));
    if (copy != nullptr) {
      // The copy keeps the source's reloc count exactly.
      XarrayHeader* header = header_of(copy);
      header->units_reloc = static_cast<uint32_t>(units_of(header)) |
                            (static_cast<uint32_t>(reloc) << RELOC_SHIFT);
      memcpy(copy, xar_load_handle(source_handle_address), static_cast<size_t>(count) * elem_size);
    }
  }
  if (out_handle_address != nullptr) xar_store_handle(out_handle_address, copy);
  return copy;
}

void xar_clone_elems(void* source_handle_address, int32_t elem_size, int32_t reloc,
                     void* out_handle_address) {
  check_handle_address(source_handle_address, "xar_clone_elems");
  check_handle_address(out_handle_address, "xar_clone_elems");
  if (xar_load_handle(source_handle_address) == nullptr) {
    xar_store_handle(out_handle_address, nullptr);
    return;
  }
  XarrayTrailer* trailer;
  const int32_t source_size =
      header_of(checked_array(source_handle_address, "xar_clone_elems", &trailer))->elem_size;
  const int32_t count = trailer->count;
  char* copy = static_cast<char*>(xar_alloc(count, elem_size, reloc));
  // Never read past the source's elements; a wider element gets zeros.
  const int64_t bytes = static_cast<int64_t>(count) * (elem_size < source_size ? elem_size
                                                                                : source_size);
  if (copy != nullptr) memcpy(copy, xar_load_handle(source_handle_address), bytes);
  xar_store_handle(out_handle_address, copy);
}

void array_to_xar(const void* array, int32_t count, int32_t elem_size, int32_t reloc,
                  void* out_handle_address) {
  check_handle_address(out_handle_address, "array_to_xar");
  char* copy = static_cast<char*>(xar_alloc(count, elem_size, reloc));
  if (copy != nullptr && count > 0) memcpy(copy, array, static_cast<size_t>(count) * elem_size);
  xar_store_handle(out_handle_address, copy);
}

// ---- Allocate-or-grow wrappers ----

void xar_alloc_or_resize(void* handle_address, int32_t count, int32_t elem_size, int32_t reloc) {
  check_handle_address(handle_address, "xar_alloc_or_resize");
  if (xar_load_handle(handle_address) == nullptr) {
    xar_store_handle(handle_address, xar_alloc(count, elem_size, reloc));
    return;
  }
  warn_inconsistent_size("xar_alloc_or_resize", handle_address, elem_size);
  XAR_RESIZE(handle_address, count);
}

void* xar_alloc_or_extend(void* handle_address, int32_t n, int32_t elem_size, int32_t reloc) {
  check_handle_address(handle_address, "xar_alloc_or_extend");
  if (xar_load_handle(handle_address) == nullptr) {
    void* array = xar_alloc(n, elem_size, reloc);
    xar_store_handle(handle_address, array);
    return array;
  }
  warn_inconsistent_size("xar_alloc_or_extend", handle_address, elem_size);
  return XAR_EXTEND(handle_address, n);
}

void* xar_alloc_or_append(void* handle_address, int32_t n, int32_t elem_size, int32_t reloc,
                          const void* source) {
  check_handle_address(handle_address, "xar_alloc_or_append");
  if (xar_load_handle(handle_address) == nullptr) {
    xar_store_handle(handle_address, xar_alloc(0, elem_size, reloc));
  } else {
    warn_inconsistent_size("xar_alloc_or_append", handle_address, elem_size);
  }
  return XAR_APPEND(handle_address, n, source);
}

// ---- Switches ----

void set_xar_ignore_ext(int on) {
  s_ignore_ext = on;
  if (zel_get_debug_level() != 0) {
    printf("Xarray extension size is now %s.\n", on ? "ignored" : "valid");
  }
}
int get_xar_ignore_ext() { return s_ignore_ext; }

void set_xar_ignore_reloc_cnt(int on) {
  s_ignore_reloc_cnt = on;
  if (zel_get_debug_level() != 0) {
    printf("Xarray reloc count is now %s.\n", on ? "ignored" : "valid");
  }
}
int get_xar_ignore_reloc_cnt() { return s_ignore_reloc_cnt; }
