// Sorting and merging: one quicksort over pointers (ranges of up to nine
// elements finished by insertion sort) drives every sort; element arrays are
// sorted through pointers and then permuted in place along the cycles.
#include "foundation/sort.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/fatal.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"

namespace {

// Ranges with hi - lo below this are insertion-sorted.
constexpr int32_t INSERTION_RANGE = 9;
// Pointer arrays of element sorts live on the stack up to these counts.
constexpr int32_t STACK_ELEM_POINTERS = 12;
constexpr int32_t STACK_DOUBLE_POINTERS = 32;
// Elements up to this size are held aside on the stack while permuting.
constexpr int32_t STACK_ELEMENT = 512;
// ORDER_ARRAY marks the positions seen in a stack bitmap up to this count.
constexpr int32_t STACK_MARK_POSITIONS = 4096;
// Element sorts from this count on move the elements through a copy.
constexpr int32_t GATHER_MIN_COUNT = 4096;
constexpr int32_t ROTATE_STACK_BYTES = 400;
constexpr int32_t SWAP_BUFFER_BYTES = 1000;
constexpr int32_t TOPO_SUCCESSOR_RELOC = 10;
constexpr int32_t SORT_HARRAY_PTR_RELOC = 4;
constexpr int32_t MERGE_FLAGS_RELOC = 1;
constexpr int32_t MERGE_DOUBLES_RELOC = 10;
// Element size of the copy forms' result when both inputs are NULL.
constexpr int32_t MERGE_EMPTY_ELEM_SIZE = 4;

// Slots are any indexable sequence of pointers: a plain array, or the
// slots of a chunked pointer array.

// Stable for equal elements: x moves down only past elements it sorts before.
template <typename Slots>
void insertion_sort(Slots a, int32_t lo, int32_t hi, ZelCompare compare) {
  for (int32_t i = lo + 1; i <= hi; i++) {
    void* x = a[i];
    int32_t j = i - 1;
    while (j >= lo && compare(x, a[j]) < 0) {
      a[j + 1] = a[j];
      j--;
    }
    a[j + 1] = x;
  }
}

template <typename Slots>
void quicksort(Slots a, int32_t lo, int32_t hi, ZelCompare compare) {
  // The larger side loops instead of recursing, so the depth stays logarithmic.
  while (hi - lo >= INSERTION_RANGE) {
    // The pivot is the pointer itself: the scans stop at it without a compare.
    void* const p = a[lo + (hi - lo) / 2];
    int32_t i = lo;
    int32_t j = hi;
    do {
      while (a[i] != p && compare(a[i], p) < 0) i++;
      while (a[j] != p && compare(p, a[j]) < 0) j--;
      if (i <= j) {
        void* t = a[i];
        a[i] = a[j];
        a[j] = t;
        i++;
        j--;
      }
    } while (i <= j);
    const int32_t left = j - lo;
    const int32_t right = hi - i;
    if (left > 0 && right > 0) {
      // The smaller side first.
      if (right > left) {
        quicksort(a, lo, j, compare);
        lo = i;
      } else {
        quicksort(a, i, hi, compare);
        hi = j;
      }
    } else if (left > 0) {
      hi = j;
    } else if (right > 0) {
      lo = i;
    } else {
      return;
    }
  }
  insertion_sort(a, lo, hi, compare);
}

// Chunked arrays: chunk k of a harray is the xarray handle chunks[k]; slot i
// lies in chunk i / per_chunk, per_chunk being the first chunk's count
// (every chunk but the last is full).
inline int32_t chunk_count(Harray handle) { return handle != nullptr ? XAR_COUNT(&handle) : 0; }
inline int32_t chunk_elems(Harray handle, int32_t k) { return XAR_COUNT(&handle[k]); }

int32_t harray_total(Harray handle) {
  int32_t total = 0;
  const int32_t chunks = chunk_count(handle);
  for (int32_t k = 0; k < chunks; k++) total += chunk_elems(handle, k);
  return total;
}

struct ChunkSlots {
  void** chunks;
  int32_t per_chunk;
  void*& operator[](int32_t i) const {
    return static_cast<void**>(chunks[i / per_chunk])[i % per_chunk];
  }
};

struct HarrayView {
  void** chunks = nullptr;
  int32_t per_chunk = 0;
  int32_t count = 0;
  int32_t elem_size = 0;
  char* at(int32_t i) const {
    return static_cast<char*>(chunks[i / per_chunk]) +
           static_cast<int64_t>(i % per_chunk) * elem_size;
  }
};

HarrayView view_of(Harray handle, int32_t elem_size) {
  HarrayView view;
  view.elem_size = elem_size;
  view.count = harray_total(handle);
  if (view.count == 0) return view;
  view.chunks = handle;
  view.per_chunk = chunk_elems(handle, 0);
  return view;
}

ChunkSlots slots_of(Harray handle) { return ChunkSlots{handle, chunk_elems(handle, 0)}; }

// Element size and relocation count of a harray's chunks (0 for NULL).
void harray_params(Harray handle, int32_t* elem_size, int32_t* reloc) {
  *elem_size = 0;
  *reloc = 0;
  if (chunk_count(handle) > 0) XAR_PARAMS(&handle[0], elem_size, reloc, nullptr, nullptr);
}


inline char* element_at(void* base, int32_t elem_size, int32_t index) {
  return static_cast<char*>(base) + static_cast<int64_t>(index) * elem_size;
}

inline int32_t larger(int32_t a, int32_t b) { return a > b ? a : b; }

// Address order, compared without a subtraction that could overflow.
inline int address_order(const void* a, const void* b) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a);
  const uintptr_t y = reinterpret_cast<uintptr_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Position of a pointer that addresses the start of an element inside the
// block, or -1.
int32_t position_of(const void* pointer, const char* start, int32_t count, int32_t elem_size) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
  const uintptr_t s = reinterpret_cast<uintptr_t>(start);
  if (p < s) return -1;
  const uint64_t offset = p - s;
  if (offset >= static_cast<uint64_t>(count) * static_cast<uint64_t>(elem_size)) return -1;
  if (offset % static_cast<uint64_t>(elem_size) != 0) return -1;
  return static_cast<int32_t>(offset / static_cast<uint64_t>(elem_size));
}

// Every pointer addresses an element and no element twice: only then does
// following the cycles move every element exactly once.
bool is_permutation(int32_t count, const char* start, void* const* pointers, int32_t elem_size) {
  unsigned char stack_marks[STACK_MARK_POSITIONS / 8];
  unsigned char* marks = stack_marks;
  if (count <= STACK_MARK_POSITIONS) {
    memset(stack_marks, 0, sizeof stack_marks);
  } else {
    marks = static_cast<unsigned char*>(getmem((count + 7) / 8));
  }
  bool sound = true;
  for (int32_t i = 0; i < count && sound; i++) {
    const int32_t position = position_of(pointers[i], start, count, elem_size);
    const unsigned char bit = static_cast<unsigned char>(1u << (position & 7));
    if (position < 0 || (marks[position >> 3] & bit) != 0) {
      sound = false;
    } else {
      marks[position >> 3] |= bit;
    }
  }
  if (marks != stack_marks) rlsmem(marks);
  return sound;
}

// A place for one element while a cycle is followed; released with
// release(), not a destructor, so that a memory trap may jump over it.
struct ElementBuffer {
  unsigned char stack[STACK_ELEMENT];
  void* heap = nullptr;
  void* get(int32_t elem_size) {
    if (elem_size <= STACK_ELEMENT) return stack;
    if (heap == nullptr) heap = getmem(elem_size);
    return heap;
  }
  void release() { rlsmem_and_null(&heap); }
};

// Large sorts move the elements into order through a copy: reading them in
// pointer order and writing the copy front to back is much faster than
// following the permutation's cycles in place. The pointers are our own, so
// they need no check. False when the copy cannot be had (or is not worth it):
// ORDER_ARRAY then permutes in place.
bool gather_in_order(int32_t count, void* base, void* const* pointers, int32_t elem_size) {
  const int64_t bytes = static_cast<int64_t>(count) * elem_size;
  if (count < GATHER_MIN_COUNT || bytes > INT32_MAX) return false;
  auto* copy = static_cast<unsigned char*>(getmem_or_null(static_cast<int32_t>(bytes)));
  if (copy == nullptr) return false;
  for (int32_t i = 0; i < count; i++) {
    memcpy(copy + static_cast<int64_t>(i) * elem_size, pointers[i], static_cast<size_t>(elem_size));
  }
  memcpy(base, copy, static_cast<size_t>(bytes));
  rlsmem(copy);
  return true;
}

void sort_through_pointers(int32_t count, ZelCompare compare, void* base, int32_t elem_size,
                           int32_t stack_count) {
  if (count < 0 || elem_size <= 0) {
    // The pointers would not address elements: let ORDER_ARRAY report it.
    ORDER_ARRAY(count, base, nullptr, elem_size);
    return;
  }
  if (count < 2) return;
  void* stack_pointers[STACK_DOUBLE_POINTERS];
  void** pointers = stack_pointers;
  if (count > stack_count) {
    pointers = static_cast<void**>(getmem(static_cast<int32_t>(sizeof(void*)) * count));
  }
  for (int32_t i = 0; i < count; i++) pointers[i] = element_at(base, elem_size, i);
  sort_ptr_array(count, compare, pointers);
  if (!gather_in_order(count, base, pointers, elem_size)) {
    ORDER_ARRAY(count, base, pointers, elem_size);
  }
  if (pointers != stack_pointers) rlsmem(pointers);
}

// The compares installed for the duration of a stable sort.
ZelCompare s_stable_compare = nullptr;
ZelIntCompare s_stable_int_compare = nullptr;

// Equal elements are ordered by their addresses, which is their input order
// because the elements do not move until the pointers are sorted.
int stable_compare(const void* a, const void* b) {
  if (s_stable_compare == nullptr) {
    zel_fatal_exit();
    return address_order(a, b);
  }
  const int result = s_stable_compare(a, b);
  return result != 0 ? result : address_order(a, b);
}

int stable_int_compare(const void* a, const void* b) {
  if (s_stable_int_compare == nullptr) {
    zel_fatal_exit();
    return address_order(a, b);
  }
  const int result =
      s_stable_int_compare(*static_cast<const int32_t*>(a), *static_cast<const int32_t*>(b));
  return result != 0 ? result : address_order(a, b);
}

int double_compare(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a);
  const double y = *static_cast<const double*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// The tolerance of the point sort that is running.
double s_point_tolerance = 0.0;

int point_compare_installed(const void* a, const void* b) {
  return point_compare_tol(static_cast<const double*>(a), static_cast<const double*>(b),
                           s_point_tolerance);
}

// The merge loop shared by every form: equal elements are output once, from
// a, and both sides advance.
template <typename SideA, typename SideB, typename Emit>
int32_t merge_walk(int32_t count_a, SideA at_a, int32_t count_b, SideB at_b,
                   ZelMergeCompare compare, void* user_data, Emit emit) {
  int32_t i = 0;
  int32_t j = 0;
  int32_t k = 0;
  while (i < count_a || j < count_b) {
    int c;
    if (i < count_a && j < count_b) {
      c = compare(at_a(i), at_b(j), user_data);
    } else {
      c = i < count_a ? -1 : 1;
    }
    emit(k++, c <= 0 ? at_a(i) : at_b(j), c);
    if (c <= 0) i++;
    if (c >= 0) j++;
  }
  return k;
}

void unequal_size(const char* function, int32_t size_a, int32_t size_b) {
  char message[64];
  snprintf(message, sizeof message, "unequal size %d != %d.", size_a, size_b);
  mem_fatal_error(function, message);
}

// What the xarray merge learned about its inputs, for the copy form.
struct MergeInputs {
  int32_t elem_size = 0;
  int32_t reloc = 0;
};

int32_t merge_xarrays(void* a, void* b, ZelMergeCompare compare, void* user_data, void* addresses,
                      void* flags, MergeInputs* inputs) {
  int32_t size_a = 0, reloc_a = 0, count_a = 0;
  int32_t size_b = 0, reloc_b = 0, count_b = 0;
  if (a != nullptr) XAR_PARAMS(&a, &size_a, &reloc_a, &count_a, nullptr);
  if (b != nullptr) XAR_PARAMS(&b, &size_b, &reloc_b, &count_b, nullptr);
  if (a != nullptr && b != nullptr && size_a != size_b) {
    unequal_size("merge_sorted_xarrays", size_a, size_b);
  }
  inputs->elem_size = a != nullptr ? size_a : size_b;
  inputs->reloc = larger(reloc_a, reloc_b);
  const int32_t total = count_a + count_b;
  xar_alloc_or_resize(addresses, total, static_cast<int32_t>(sizeof(void*)), inputs->reloc);
  if (flags != nullptr) {
    xar_alloc_or_resize(flags, total, static_cast<int32_t>(sizeof(int32_t)), MERGE_FLAGS_RELOC);
  }
  const void** out = reinterpret_cast<const void**>(xar_load_handle(addresses));
  int32_t* out_flags = flags != nullptr ? reinterpret_cast<int32_t*>(xar_load_handle(flags)) : nullptr;
  const int32_t size = inputs->elem_size;
  const int32_t merged = merge_walk(
      count_a, [&](int32_t i) { return element_at(a, size, i); }, count_b,
      [&](int32_t i) { return element_at(b, size, i); }, compare, user_data,
      [&](int32_t k, const void* element, int c) {
        out[k] = element;
        if (out_flags != nullptr) out_flags[k] = c;
      });
  XAR_RESIZE(addresses, merged);
  if (flags != nullptr) XAR_RESIZE(flags, merged);
  return merged;
}

int32_t merge_harrays(Harray a, Harray b, ZelMergeCompare compare, void* user_data,
                      Harray* addresses, Harray* flags, MergeInputs* inputs) {
  int32_t size_a = 0, reloc_a = 0, size_b = 0, reloc_b = 0;
  harray_params(a, &size_a, &reloc_a);
  harray_params(b, &size_b, &reloc_b);
  if (a != nullptr && b != nullptr && size_a != size_b) {
    unequal_size("merge_sorted_harrays", size_a, size_b);
  }
  inputs->elem_size = a != nullptr ? size_a : size_b;
  inputs->reloc = larger(larger(reloc_a, reloc_b), 1);
  const HarrayView view_a = view_of(a, inputs->elem_size);
  const HarrayView view_b = view_of(b, inputs->elem_size);
  const int32_t total = view_a.count + view_b.count;
  if (*addresses == nullptr) {
    *addresses = harray_new(static_cast<int32_t>(sizeof(void*)), inputs->reloc);
  }
  harray_resize(*addresses, total);
  if (flags != nullptr) {
    if (*flags == nullptr) {
      *flags = harray_new(static_cast<int32_t>(sizeof(int32_t)), MERGE_FLAGS_RELOC);
    }
    harray_resize(*flags, total);
  }
  HarrayView out_flags;
  if (flags != nullptr) out_flags = view_of(*flags, static_cast<int32_t>(sizeof(int32_t)));
  const ChunkSlots out = total > 0 ? slots_of(*addresses) : ChunkSlots{nullptr, 0};
  const int32_t merged = merge_walk(
      view_a.count, [&](int32_t i) { return view_a.at(i); }, view_b.count,
      [&](int32_t i) { return view_b.at(i); }, compare, user_data,
      [&](int32_t k, char* element, int c) {
        out[k] = element;
        if (flags != nullptr) memcpy(out_flags.at(k), &c, sizeof(int32_t));
      });
  harray_resize(*addresses, merged);
  if (flags != nullptr) harray_resize(*flags, merged);
  return merged;
}

// Successor lists and predecessor counts of the topological sort.
struct TopoNode {
  void* element;
  TopoNode** successors;  // xarray of successor nodes
  int32_t predecessors;   // not yet placed
  int32_t placed;
};

void add_successor(TopoNode* node, TopoNode* successor) {
  xar_alloc_or_append(&node->successors, 1, static_cast<int32_t>(sizeof(TopoNode*)),
                      TOPO_SUCCESSOR_RELOC, &successor);
  successor->predecessors++;
}

// Places the nodes pass after pass; returns how many were placed.
int32_t place_nodes(TopoNode* nodes, int32_t count, void** order) {
  int32_t placed = 0;
  for (;;) {
    const int32_t before = placed;
    for (int32_t i = 0; i < count; i++) {
      TopoNode* node = &nodes[i];
      if (node->placed || node->predecessors > 0) continue;
      order[placed++] = node->element;
      node->placed = 1;
      const int32_t n = XAR_COUNT(&node->successors);
      for (int32_t s = 0; s < n; s++) node->successors[s]->predecessors--;
    }
    if (placed == count || placed == before) return placed;
  }
}

// Running index of an element address of a harray: the chunk that holds it,
// then the position inside it.
struct ChunkRange {
  uintptr_t start;
  int32_t count;
  int32_t first;
};

int32_t running_index(const ChunkRange* ranges, int32_t chunks, const void* element,
                      int32_t elem_size) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(element);
  for (int32_t k = 0; k < chunks; k++) {
    const ChunkRange& r = ranges[k];
    if (p >= r.start && p - r.start < static_cast<uint64_t>(r.count) * elem_size) {
      return r.first + static_cast<int32_t>((p - r.start) / static_cast<uint64_t>(elem_size));
    }
  }
  return -1;
}

inline int32_t slot_index(void* slot) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(slot));
}

}  // namespace

void sort_ptr_array(int32_t count, ZelCompare compare, void** pointers) {
  if (count < 2) return;
  quicksort(pointers, 0, count - 1, compare);
}

void sort_elem_array(int32_t count, ZelCompare compare, void* base, int32_t elem_size) {
  sort_through_pointers(count, compare, base, elem_size, STACK_ELEM_POINTERS);
}

void sort_elem_array_stable(int32_t count, ZelCompare compare, void* base, int32_t elem_size) {
  s_stable_compare = compare;
  sort_through_pointers(count, stable_compare, base, elem_size, STACK_ELEM_POINTERS);
  s_stable_compare = nullptr;
}

int sort_ints_stable(int32_t count, ZelIntCompare compare, int32_t* array) {
  s_stable_int_compare = compare;
  sort_through_pointers(count, stable_int_compare, array, static_cast<int32_t>(sizeof(int32_t)),
                        STACK_ELEM_POINTERS);
  s_stable_int_compare = nullptr;
  return 0;
}

void sort_doubles(int32_t count, double* array) {
  sort_through_pointers(count, double_compare, array, static_cast<int32_t>(sizeof(double)),
                        STACK_DOUBLE_POINTERS);
}

int point_compare_tol(const double* a, const double* b, double tolerance) {
  for (int k = 0; k < 3; k++) {
    if (b[k] - tolerance > a[k]) return -1;
    if (a[k] > b[k] + tolerance) return 1;
  }
  return 0;
}

void sort_points_tol(int32_t count, double* points, void** pointers, double tolerance) {
  s_point_tolerance = tolerance;
  if (pointers != nullptr) {
    for (int32_t i = 0; i < count; i++) pointers[i] = points + 3 * static_cast<int64_t>(i);
    sort_ptr_array(count, point_compare_installed, pointers);
  } else {
    sort_elem_array(count, point_compare_installed, points, SORT_POINT_SIZE);
  }
}

void sort_harray_ptrs(Harray pointers, ZelCompare compare) {
  const int32_t chunks = chunk_count(pointers);
  if (chunks == 0) return;
  if (chunks == 1) {
    sort_ptr_array(chunk_elems(pointers, 0), compare, static_cast<void**>(pointers[0]));
    return;
  }
  const int32_t total = harray_total(pointers);
  if (total < 2 || chunk_elems(pointers, 0) == 0) return;
  quicksort(slots_of(pointers), 0, total - 1, compare);
}

void sort_harray(Harray handle, ZelCompare compare, int32_t elem_size) {
  const HarrayView view = view_of(handle, elem_size);
  if (view.count < 2 || view.per_chunk == 0) return;
  Harray pointers = harray_new(static_cast<int32_t>(sizeof(void*)), SORT_HARRAY_PTR_RELOC);
  harray_resize(pointers, view.count);
  const ChunkSlots slots = slots_of(pointers);
  for (int32_t i = 0; i < view.count; i++) slots[i] = view.at(i);
  sort_harray_ptrs(pointers, compare);

  // Each slot's address becomes the running index of the element it names.
  const int32_t chunks = chunk_count(handle);
  auto* ranges =
      static_cast<ChunkRange*>(getmem(static_cast<int32_t>(sizeof(ChunkRange)) * chunks));
  int32_t first = 0;
  for (int32_t k = 0; k < chunks; k++) {
    ranges[k] = {reinterpret_cast<uintptr_t>(handle[k]), chunk_elems(handle, k), first};
    first += ranges[k].count;
  }
  for (int32_t i = 0; i < view.count; i++) {
    const int32_t index = running_index(ranges, chunks, slots[i], elem_size);
    slots[i] = reinterpret_cast<void*>(static_cast<intptr_t>(index));
  }
  rlsmem(ranges);

  // Position i receives the element of index slots[i], cycle by cycle.
  ElementBuffer buffer;
  for (int32_t i = 0; i < view.count; i++) {
    if (slot_index(slots[i]) == i) continue;
    void* saved = buffer.get(elem_size);
    memcpy(saved, view.at(i), static_cast<size_t>(elem_size));
    int32_t current = i;
    for (;;) {
      const int32_t source = slot_index(slots[current]);
      slots[current] = reinterpret_cast<void*>(static_cast<intptr_t>(current));
      if (source == i) break;
      memcpy(view.at(current), view.at(source), static_cast<size_t>(elem_size));
      current = source;
    }
    memcpy(view.at(current), saved, static_cast<size_t>(elem_size));
  }
  buffer.release();
  harray_free(&pointers);
}

int sort_topological(void* base, int32_t count, int32_t elem_size, ZelPrecedence precedence,
                     void* user_data) {
  if (count < 2) return 0;
  auto* nodes = static_cast<TopoNode*>(getmem(static_cast<int32_t>(sizeof(TopoNode)) * count));
  for (int32_t i = 0; i < count; i++) nodes[i].element = element_at(base, elem_size, i);
  for (int32_t i = 0; i < count; i++) {
    for (int32_t j = i + 1; j < count; j++) {
      const int relation = precedence(nodes[i].element, nodes[j].element, user_data);
      if (relation < 0) {
        add_successor(&nodes[i], &nodes[j]);
      } else if (relation > 0) {
        add_successor(&nodes[j], &nodes[i]);
      }
    }
  }
  auto** order = static_cast<void**>(getmem(static_cast<int32_t>(sizeof(void*)) * count));
  const int result = place_nodes(nodes, count, order) == count ? 0 : 1;
  // A cycle leaves the elements as they were.
  if (result == 0) ORDER_ARRAY(count, base, order, elem_size);
  for (int32_t i = 0; i < count; i++) XAR_FREE(&nodes[i].successors);
  rlsmem(order);
  rlsmem(nodes);
  return result;
}

void ORDER_ARRAY(int32_t count, void* base, void** pointers, int32_t elem_size) {
  if (count < 0 || elem_size <= 0) {
    dbg_print_pair("ORDER_ARRAY", "invalid input");
    return;
  }
  char* const start = static_cast<char*>(base);
  // Everything is checked before the first move, so a bad pointer leaves the
  // array as it was instead of half permuted with an element lost.
  if (!is_permutation(count, start, pointers, elem_size)) {
    dbg_print_pair("ORDER_ARRAY", "invalid data");
    return;
  }
  ElementBuffer buffer;
  for (int32_t i = 0; i < count; i++) {
    char* const target = element_at(start, elem_size, i);
    if (pointers[i] == target) continue;
    void* saved = buffer.get(elem_size);
    memcpy(saved, target, static_cast<size_t>(elem_size));
    int32_t current = i;
    for (;;) {
      const int32_t source = position_of(pointers[current], start, count, elem_size);
      pointers[current] = element_at(start, elem_size, current);
      if (source == i) break;
      memcpy(pointers[current], element_at(start, elem_size, source),
             static_cast<size_t>(elem_size));
      current = source;
    }
    memcpy(element_at(start, elem_size, current), saved, static_cast<size_t>(elem_size));
  }
  buffer.release();
}

int32_t merge_sorted_arrays(int32_t elem_size, const void* base_a, int32_t count_a,
                            const void* base_b, int32_t count_b, ZelMergeCompare compare,
                            void* user_data, const void** out_addresses, int32_t* out_flags,
                            int32_t* out_count) {
  const char* a = static_cast<const char*>(base_a);
  const char* b = static_cast<const char*>(base_b);
  const int32_t merged = merge_walk(
      count_a, [&](int32_t i) { return a + static_cast<int64_t>(i) * elem_size; }, count_b,
      [&](int32_t i) { return b + static_cast<int64_t>(i) * elem_size; }, compare, user_data,
      [&](int32_t k, const char* element, int c) {
        out_addresses[k] = element;
        if (out_flags != nullptr) out_flags[k] = c;
      });
  if (out_count != nullptr) *out_count = merged;
  return merged;
}

int32_t merge_sorted_xarrays(void* a, void* b, ZelMergeCompare compare, void* user_data,
                             void* addresses, void* flags) {
  MergeInputs inputs;
  return merge_xarrays(a, b, compare, user_data, addresses, flags, &inputs);
}

void merge_sorted_xarrays_copy(void* a, void* b, ZelMergeCompare compare, void* user_data,
                               void* out_handle_address, void* flags) {
  void** addresses = nullptr;
  MergeInputs inputs;
  const int32_t merged = merge_xarrays(a, b, compare, user_data, &addresses, flags, &inputs);
  const int32_t size = inputs.elem_size > 0 ? inputs.elem_size : MERGE_EMPTY_ELEM_SIZE;
  void* result = xar_alloc(merged, size, larger(inputs.reloc, 1));
  for (int32_t k = 0; k < merged; k++) {
    memcpy(element_at(result, size, k), addresses[k], static_cast<size_t>(size));
  }
  XAR_FREE(&addresses);
  xar_store_handle(out_handle_address, result);
}

int32_t merge_sorted_harrays(Harray a, Harray b, ZelMergeCompare compare, void* user_data,
                             Harray* addresses, Harray* flags) {
  MergeInputs inputs;
  return merge_harrays(a, b, compare, user_data, addresses, flags, &inputs);
}

void merge_sorted_harrays_copy(Harray a, Harray b, ZelMergeCompare compare, void* user_data,
                               Harray* out, Harray* flags) {
  Harray addresses = nullptr;
  MergeInputs inputs;
  const int32_t merged = merge_harrays(a, b, compare, user_data, &addresses, flags, &inputs);
  const int32_t size = inputs.elem_size > 0 ? inputs.elem_size : MERGE_EMPTY_ELEM_SIZE;
  Harray result = harray_new(size, inputs.reloc);
  harray_resize(result, merged);
  if (merged > 0) {
    const HarrayView view = view_of(result, size);
    const ChunkSlots slots = slots_of(addresses);
    for (int32_t k = 0; k < merged; k++) memcpy(view.at(k), slots[k], static_cast<size_t>(size));
  }
  harray_free(&addresses);
  *out = result;
}

int32_t merge_doubles_tol(double** target, const double* values, int32_t count, double tolerance) {
  int32_t n = XAR_COUNT(target);
  if (count <= 0) return n;
  if (n == 0) {
    xar_alloc_or_append(target, count, static_cast<int32_t>(sizeof(double)), MERGE_DOUBLES_RELOC,
                        values);
    return count;
  }
  int32_t i = 0;
  int32_t j = 0;
  while (j < count) {
    const double value = values[j];
    if (value - (*target)[i] > tolerance) {
      while (i < n && value - (*target)[i] > tolerance) i++;
      if (i == n) {
        XAR_APPEND(target, count - j, values + j);
        n += count - j;
        break;
      }
    } else if ((*target)[i] - value > tolerance) {
      // This value and the next ones below the same target value go in at once.
      int32_t end = j + 1;
      while (end < count && (*target)[i] - values[end] > tolerance) end++;
      xar_insert(target, i, end - j, values + j);
      i += end - j;
      n += end - j;
      j = end;
    } else {
      j++;  // already present within the tolerance
    }
  }
  return n;
}

int32_t harray_bsearch(ZelUserCompare compare, void* user_data, Harray handle, int32_t elem_size,
                       int32_t* out_chunk, int32_t* out_position) {
  int32_t chunk = -1;
  int32_t position = -1;
  int32_t start = 0;  // running index of the chunk's first element
  const int32_t chunks = chunk_count(handle);
  if (chunks == 1) {
    position = bsearch_user(chunk_elems(handle, 0), compare, user_data, handle[0], elem_size);
    if (position >= 0) chunk = 0;
  } else if (chunks > 1 && chunk_elems(handle, 0) > 0) {
    const int c = compare(user_data, handle[0]);
    if (c == 0) {
      chunk = 0;
      position = 0;
    } else if (c > 0) {
      // The key lies in the last chunk whose first element sorts before it.
      int32_t candidate = 0;
      int32_t candidate_start = 0;
      int32_t next_start = chunk_elems(handle, 0);
      bool at_start = false;
      for (int32_t k = 1; k < chunks; k++) {
        const int32_t n = chunk_elems(handle, k);
        if (n == 0) continue;
        const int ck = compare(user_data, handle[k]);
        if (ck == 0) {
          chunk = k;
          position = 0;
          start = next_start;
          at_start = true;
          break;
        }
        if (ck < 0) break;
        candidate = k;
        candidate_start = next_start;
        next_start += n;
      }
      if (!at_start) {
        position = bsearch_user(chunk_elems(handle, candidate), compare, user_data,
                                handle[candidate], elem_size);
        if (position >= 0) {
          chunk = candidate;
          start = candidate_start;
        }
      }
    }
  }
  if (chunk < 0) position = -1;
  if (out_chunk != nullptr) *out_chunk = chunk;
  if (out_position != nullptr) *out_position = position;
  return chunk < 0 ? -1 : start + position;
}

int32_t interval_search_doubles(int32_t count, const double* array, double value) {
  if (count < 2) return 0;
  // The last interval start at or below the value; 0 below the first.
  int32_t lo = 0;
  int32_t hi = count - 2;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo + 1) / 2;
    if (array[mid] <= value) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

int array_reverse(void* base, int32_t count, int32_t elem_size) {
  for (int32_t i = 0, j = count - 1; i < j; i++, j--) {
    mem_swap(element_at(base, elem_size, i), element_at(base, elem_size, j), elem_size);
  }
  return 1;
}

int array_rotate(void* base, int32_t elem_size, int32_t k, int32_t count) {
  if (base == nullptr || k < 0 || k >= count || elem_size <= 0) return 0;
  const int64_t bytes = static_cast<int64_t>(count) * elem_size;
  const int64_t moved = static_cast<int64_t>(k) * elem_size;
  if (moved == 0) return 1;
  unsigned char stack[ROTATE_STACK_BYTES];
  unsigned char* saved = stack;
  if (bytes > ROTATE_STACK_BYTES) {
    saved = static_cast<unsigned char*>(getmem_or_null(static_cast<int32_t>(moved)));
    if (saved == nullptr) return 0;
  }
  char* start = static_cast<char*>(base);
  memcpy(saved, start, static_cast<size_t>(moved));
  memmove(start, start + moved, static_cast<size_t>(bytes - moved));
  memcpy(start + bytes - moved, saved, static_cast<size_t>(moved));
  if (saved != stack) rlsmem(saved);
  return 1;
}

void mem_swap(void* a, void* b, int32_t length) {
  unsigned char buffer[SWAP_BUFFER_BYTES];
  char* x = static_cast<char*>(a);
  char* y = static_cast<char*>(b);
  while (length > 0) {
    const int32_t n = length < SWAP_BUFFER_BYTES ? length : SWAP_BUFFER_BYTES;
    memcpy(buffer, x, static_cast<size_t>(n));
    memmove(x, y, static_cast<size_t>(n));
    memcpy(y, buffer, static_cast<size_t>(n));
    x += n;
    y += n;
    length -= n;
  }
}

void swap_pair(int32_t* a, int32_t* b) {
  swap_ints(&a[0], &b[0]);
  swap_ints(&a[1], &b[1]);
}

void swap_ints(int32_t* a, int32_t* b) {
  const int32_t t = *a;
  *a = *b;
  *b = t;
}

void xar_ptr_release_all(void* handle_address) {
  const int32_t count = XAR_COUNT(handle_address);
  void** array = reinterpret_cast<void**>(xar_load_handle(handle_address));
  for (int32_t i = 0; i < count; i++) rlsmem(array[i]);
  XAR_FREE(handle_address);
}

void xar_ptr_truncate(void* handle_address, int32_t n) {
  if (handle_address == nullptr || xar_load_handle(handle_address) == nullptr || n < 0) {
    zel_fatal_exit();
    return;
  }
  void** array = reinterpret_cast<void**>(xar_load_handle(handle_address));
  const int32_t count = XAR_COUNT(handle_address);
  for (int32_t i = n; i < count; i++) rlsmem(array[i]);
  XAR_RESIZE(handle_address, n);
}
