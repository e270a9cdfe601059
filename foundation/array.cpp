// Counted arrays (the primitives under xar_insert/xar_remove), binary
// searches, sorted integer sets and integer xarrays, and dispatch tables.
#include "foundation/array.h"

#include <cstdio>
#include <cstring>

#include "files/fatal.h"
#include "foundation/getmem.h"
#include "foundation/xarray.h"

namespace {

// One diagnostic line, then the fatal exit. Returns only in trap mode.
void array_fault(const char* operation, const char* check) {
  printf("%s %s \n", operation, check);
  fflush(stdout);
  zel_fatal_exit();
}

inline char* element_at(void* block, int32_t elem_size, int32_t index) {
  return static_cast<char*>(block) + static_cast<int64_t>(index) * elem_size;
}

inline bool points_into(const void* pointer, const char* start, const char* end) {
  const char* p = static_cast<const char*>(pointer);
  return p >= start && p < end;
}

// The checks both operations share: the failed one, or NULL.
const char* common_check(int32_t count, int32_t index, int32_t n) {
  if (count < 0) return "negative count";
  if (index < 0 || index > count) return "index outside the array";
  if (n < 0) return "negative number of elements";
  return nullptr;
}

}  // namespace

void* array_insert(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n,
                   const void* source) {
  const int32_t old_count = *count;
  const char* failed = common_check(old_count, index, n);
  if (failed == nullptr && source != nullptr &&
      points_into(source, element_at(block, elem_size, index),
                  element_at(block, elem_size, old_count + n))) {
    // Those elements move or are overwritten before the source is read.
    failed = "source inside the elements that move";
  }
  if (failed != nullptr) {
    array_fault("array_insert:", failed);
    return nullptr;
  }
  char* at = element_at(block, elem_size, index);
  const int64_t bytes = static_cast<int64_t>(n) * elem_size;
  if (n > 0) {
    zel_memmove(at + bytes, at, static_cast<int64_t>(old_count - index) * elem_size);
    if (source != nullptr) {
      // A source just before the index may run into the room: its tail
      // there still holds the old elements, but the copy overlaps.
      zel_memmove(at, source, bytes);
    } else {
      zel_memset(at, bytes, 0);
    }
  }
  *count = old_count + n;
  return at;
}

void* array_delete(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n,
                   void* target) {
  const int32_t old_count = *count;
  const char* failed = common_check(old_count, index, n);
  if (failed == nullptr && static_cast<int64_t>(index) + n > old_count) {
    failed = "range beyond the count";
  } else if (failed == nullptr && target != nullptr &&
             points_into(target, element_at(block, elem_size, index),
                         element_at(block, elem_size, old_count))) {
    // The copy would overwrite the elements it is taken from or moves.
    failed = "target inside the elements that move";
  }
  if (failed != nullptr) {
    array_fault("array_delete:", failed);
    return nullptr;
  }
  char* at = element_at(block, elem_size, index);
  const int64_t bytes = static_cast<int64_t>(n) * elem_size;
  if (n > 0) {
    // A target just before the index may overlap the elements copied out.
    if (target != nullptr) zel_memmove(target, at, bytes);
    zel_memmove(at, at + bytes, static_cast<int64_t>(old_count - index - n) * elem_size);
  }
  *count = old_count - n;
  return at;
}

// ---- Binary searches ----

namespace {

// The halving every search shares; `compare_at(mid)` compares the key with
// element mid. Returns 1 when found; *index gets the index found or the
// insertion index.
template <typename CompareAt>
int halving_search(int32_t count, CompareAt compare_at, int32_t* index) {
  if (count <= 0) {
    if (index != nullptr) *index = 0;
    return 0;
  }
  int32_t lo = 0;
  int32_t hi = count - 1;
  int32_t mid = 0;
  int c = 0;
  do {
    mid = lo + (hi - lo) / 2;
    c = compare_at(mid);
    if (c <= 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  } while (c != 0 && hi >= lo);
  if (index != nullptr) *index = c > 0 ? mid + 1 : mid;
  return c == 0 ? 1 : 0;
}

inline const char* elem_address(const void* base, int32_t elem_size, int32_t index) {
  return static_cast<const char*>(base) + static_cast<int64_t>(index) * elem_size;
}

}  // namespace

int bsearch_ptrs(int32_t count, ZelKeyCompare compare, const void* key, void* const* pointers,
                 int32_t* index) {
  return halving_search(
      count, [&](int32_t mid) { return compare(key, pointers[mid]); }, index);
}

int32_t bsearch_ptrs_index(int32_t count, ZelKeyCompare compare, const void* key,
                           void* const* pointers) {
  int32_t index = -1;
  return bsearch_ptrs(count, compare, key, pointers, &index) ? index : -1;
}

int bsearch_elems(int32_t count, ZelKeyCompare compare, int32_t elem_size, const void* key,
                  const void* base, int32_t* index) {
  return halving_search(
      count, [&](int32_t mid) { return compare(key, elem_address(base, elem_size, mid)); },
      index);
}

int32_t bsearch_elems_index(int32_t count, ZelKeyCompare compare, int32_t elem_size,
                            const void* key, const void* base) {
  int32_t index = -1;
  return bsearch_elems(count, compare, elem_size, key, base, &index) ? index : -1;
}

int32_t bsearch_user(int32_t count, ZelUserCompare compare, void* user_data, const void* base,
                     int32_t elem_size) {
  int32_t index = -1;
  const int found = halving_search(
      count, [&](int32_t mid) { return compare(user_data, elem_address(base, elem_size, mid)); },
      &index);
  return found ? index : -1;
}

int32_t intarray_bsearch(int32_t count, const int32_t* array, int32_t value) {
  int32_t lo = 0;
  int32_t hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (value < array[mid]) {
      hi = mid - 1;
    } else if (value > array[mid]) {
      lo = mid + 1;
    } else {
      return mid;
    }
  }
  return -1;
}

// ---- Integer sets ----

namespace {

constexpr int32_t INT_SIZE = sizeof(int32_t);
constexpr int32_t INTLIST_RELOC = 2;
constexpr int32_t INTERSECT_RELOC = 4;

// The scratch list of intlist_intersect, kept between calls.
int32_t* s_intersect_scratch = nullptr;

inline int32_t count_of(const int32_t* xarray) { return XAR_COUNT(&xarray); }

}  // namespace

int int_compare(int32_t a, int32_t b) { return a == b ? 0 : (a > b ? 1 : -1); }

int int_compare_ptr(const void* a, const void* b) {
  return int_compare(*static_cast<const int32_t*>(a), *static_cast<const int32_t*>(b));
}

int intlist_add(int32_t** list, int32_t value) {
  if (*list == nullptr) *list = static_cast<int32_t*>(xar_alloc(0, INT_SIZE, INTLIST_RELOC));
  int32_t index = 0;
  if (bsearch_elems(count_of(*list), int_compare_ptr, INT_SIZE, &value, *list, &index)) return 1;
  xar_insert(list, index, 1, &value);
  return 0;
}

int intlist_remove(int32_t** list, int32_t value) {
  int32_t index = 0;
  if (!bsearch_elems(count_of(*list), int_compare_ptr, INT_SIZE, &value, *list, &index)) {
    return 0;
  }
  xar_remove(list, index, 1);
  return 1;
}

int intlist_has(const int32_t* list, int32_t value) {
  return bsearch_elems(count_of(list), int_compare_ptr, INT_SIZE, &value, list, nullptr);
}

void intlist_intersect(const int32_t* a, const int32_t* b, int32_t** result) {
  if (s_intersect_scratch == nullptr) {
    s_intersect_scratch = static_cast<int32_t*>(xar_alloc(0, INT_SIZE, INTERSECT_RELOC));
  }
  XAR_RESIZE(&s_intersect_scratch, 0);
  const int32_t count_a = count_of(a);
  const int32_t count_b = count_of(b);
  for (int32_t i = 0, j = 0; i < count_a && j < count_b;) {
    if (a[i] == b[j]) XAR_APPEND(&s_intersect_scratch, 1, &a[i]);
    if (a[i] < b[j]) {
      i++;
    } else {
      j++;
    }
  }
  // The result may be one of the inputs: the scratch holds the values.
  const int32_t n = count_of(s_intersect_scratch);
  xar_alloc_or_resize(result, n, INT_SIZE, INTERSECT_RELOC);
  if (n > 0) memcpy(*result, s_intersect_scratch, static_cast<size_t>(n) * INT_SIZE);
}

int32_t intlist_subtract(int32_t** a, const int32_t* b) {
  int32_t count_a = count_of(*a);
  const int32_t count_b = count_of(b);
  int32_t i = 0;
  int32_t j = 0;
  for (;;) {
    if (j >= count_a) return count_a;
    if (i >= count_b) return i;
    const int32_t value = (*a)[j];
    if (value == b[i]) {
      xar_remove(a, j, 1);
      count_a--;
    }
    if (value < b[i]) {
      j++;
    } else {
      i++;
    }
  }
}

int32_t intlist_normalize(int32_t** xarray) {
  if (xarray == nullptr) return 0;
  int32_t* v = *xarray;
  const int32_t count = count_of(v);
  if (count == 0) return 0;
  shell_sort_ints(v, count);
  int32_t w = 0;
  for (int32_t k = 1; k < count; k++) {
    const int32_t x = v[k];
    if (v[w] == -1) {
      v[w] = x;
    } else if (x != v[w]) {
      v[++w] = x;
    }
  }
  const int32_t new_count = v[w] == -1 ? w : w + 1;
  XAR_RESIZE(xarray, new_count);
  return new_count;
}

void shell_sort_ints(int32_t* array, int32_t count) {
  for (int32_t gap = count / 2; gap > 0; gap /= 2) {
    for (int32_t i = gap; i < count; i++) {
      for (int32_t j = i - gap; j >= 0 && array[j] > array[j + gap]; j -= gap) {
        const int32_t t = array[j];
        array[j] = array[j + gap];
        array[j + gap] = t;
      }
    }
  }
}

void intxar_sort(int32_t* xarray) { shell_sort_ints(xarray, count_of(xarray)); }

int32_t intxar_fill(int32_t* xarray, int32_t value) {
  const int32_t count = count_of(xarray);
  for (int32_t i = 0; i < count; i++) xarray[i] = value;
  return count;
}

int32_t intxar_find(int32_t value, const int32_t* xarray) {
  return intarray_find(xarray, value, count_of(xarray));
}

int intxar_has(int32_t value, const int32_t* xarray) { return intxar_find(value, xarray) >= 0; }

int intxar_contains_all(const int32_t* a, const int32_t* b) {
  const int32_t count_a = count_of(a);
  if (count_of(b) < count_a) return 0;
  for (int32_t i = 0; i < count_a; i++) {
    if (!intxar_has(a[i], b)) return 0;
  }
  return 1;
}

int32_t intxar_compare(const int32_t* a, const int32_t* b) {
  const int32_t count_a = count_of(a);
  const int32_t count_b = count_of(b);
  // Counts are not negative: their difference fits.
  if (count_a != count_b) return count_b - count_a;
  for (int32_t i = 0; i < count_a; i++) {
    if (a[i] == b[i]) continue;
    // Values far apart would overflow a 32-bit subtraction.
    const int64_t d = static_cast<int64_t>(b[i]) - a[i];
    if (d > INT32_MAX) return INT32_MAX;
    if (d < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(d);
  }
  return 0;
}

int32_t intarray_find(const int32_t* array, int32_t value, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    if (array[i] == value) return i;
  }
  return -1;
}

int intarray_has(const int32_t* array, int32_t value, int32_t count) {
  return intarray_find(array, value, count) >= 0;
}

int intarray_is_prefix(const int32_t* a, int32_t count_a, const int32_t* b, int32_t count_b) {
  if (count_a >= count_b) return 0;
  for (int32_t i = 0; i < count_a; i++) {
    if (a[i] != b[i]) return 0;
  }
  return 1;
}

// ---- Dispatch tables and callback records ----

intptr_t dispatch_noop() { return 0; }

ZelDispatchFunc dispatch_table_find(const DispatchPair* table, int32_t key) {
  if (table == nullptr) return nullptr;
  for (const DispatchPair* pair = table; pair->function != nullptr; pair++) {
    if (pair->key == key) return pair->function == dispatch_noop ? nullptr : pair->function;
  }
  return nullptr;
}

DispatchPair* dispatch_table_copy(const DispatchPair* table) {
  if (table == nullptr) return nullptr;
  int32_t n = 1;  // the terminating pair is copied too
  while (table[n - 1].function != nullptr) n++;
  DispatchPair* copy = nullptr;
  array_to_xar(table, n, static_cast<int32_t>(sizeof(DispatchPair)), n, &copy);
  return copy;
}

intptr_t callback_record_call(const CallbackRecord* record) {
  if (record == nullptr || record->function == nullptr) return 0;
  const intptr_t* w = record->words;
  return record->function(record->user_data, w[0], w[1], w[2], w[3], w[4]);
}
