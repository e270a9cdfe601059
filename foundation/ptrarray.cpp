// Pointer arrays: release, copy, compact and deduplicate xarrays of owned
// object pointers through caller functions; small compare helpers.
#include "foundation/ptrarray.h"

#include <cmath>
#include <cstring>

#include "foundation/array.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/sort.h"
#include "foundation/xarray.h"

namespace {

constexpr double COMPARE_TOL_1E9 = 1e-9;

// Tolerance of the last bsearch_doubles_tol, read by compare_doubles_tol.
double s_search_tolerance = BSEARCH_DOUBLES_MIN_TOL;

inline void** load_array(const void* handle_address) {
  return reinterpret_cast<void**>(xar_load_handle(handle_address));
}

// Hands the release function a copy, so the cell keeps its value.
inline void release_copy(void* element, ZelReleaseFunc release) {
  if (element == nullptr) return;
  void* copy = element;
  release(&copy);
}

}  // namespace

void xar_ptr_release_each(void* handle_address, ZelReleaseFunc release) {
  const int32_t count = XAR_COUNT(handle_address);
  void** array = load_array(handle_address);
  for (int32_t i = 0; i < count; i++) release_copy(array[i], release);
  if (count > 0 && !get_rlsmem_keep_ptrs()) XAR_RESIZE(handle_address, 0);
}

void xar_ptr_clear_mem(void* handle_address) {
  xar_ptr_release_each(handle_address, rlsmem_and_null);
}

void xar_ptr_release_free(void* handle_address, ZelReleaseFunc release) {
  xar_ptr_release_each(handle_address, release);
  XAR_FREE(handle_address);
}

void xar_ptr_free_mem(void* handle_address) {
  xar_ptr_release_free(handle_address, rlsmem_and_null);
}

void xar_ptr_delete_with(void* handle_address, int32_t index, int32_t n, ZelReleaseFunc release) {
  const int32_t count = XAR_COUNT(handle_address);
  // A bad range releases nothing; xar_remove reports it.
  if (index >= 0 && n >= 0 && static_cast<int64_t>(index) + n <= count) {
    void** array = load_array(handle_address);
    for (int32_t i = index; i < index + n; i++) release_copy(array[i], release);
  }
  xar_remove(handle_address, index, n);
}

void xar_ptr_delete_mem(void* handle_address, int32_t index, int32_t n) {
  xar_ptr_delete_with(handle_address, index, n, rlsmem_and_null);
}

void** xar_ptr_copy_with(void* const* array, ZelCopyFunc copy) {
  void** clone = static_cast<void**>(xar_clone(&array, nullptr));
  const int32_t count = XAR_COUNT(&clone);
  for (int32_t i = 0; i < count; i++) {
    if (clone[i] != nullptr) clone[i] = copy(clone[i]);
  }
  return clone;
}

void** xar_ptr_copy_objects(void* const* array, int32_t object_size) {
  void** clone = static_cast<void**>(xar_clone(&array, nullptr));
  const int32_t count = XAR_COUNT(&clone);
  for (int32_t i = 0; i < count; i++) {
    if (clone[i] == nullptr) continue;  // nothing to copy
    void* object = getmem(object_size);
    if (object != nullptr) memcpy(object, clone[i], static_cast<size_t>(object_size));
    clone[i] = object;
  }
  return clone;
}

void xar_ptr_free_offsprings(void* handle_address, ZelCleanupFunc free_function) {
  if (handle_address == nullptr) {
    zel_report_fatal("xar_ptr_free_offsprings", "bad parameter: p_xar");
    return;
  }
  const int32_t count = XAR_COUNT(handle_address);
  void** array = load_array(handle_address);
  for (int32_t i = 0; i < count; i++) {
    if (array[i] != nullptr) free_function(array[i]);
  }
}

void xar_ptr_free(void* handle_address, ZelCleanupFunc cleanup) {
  if (handle_address == nullptr) {
    zel_report_fatal("xar_ptr_free", "bad parameter: p_xar");
    return;
  }
  if (cleanup != nullptr) {
    const int32_t count = XAR_COUNT(handle_address);
    void** array = load_array(handle_address);
    for (int32_t i = 0; i < count; i++) free_and_null_with(&array[i], cleanup);
  }
  XAR_FREE(handle_address);
}

void xar_ptr_alloc_or_resize(void* handle_address, int32_t count, int32_t reloc,
                             ZelAllocFunc allocate, ZelCleanupFunc cleanup) {
  if (handle_address == nullptr) {
    zel_report_fatal("xar_ptr_alloc_or_resize", "bad parameter: p_xar");
    return;
  }
  const int32_t old_count = XAR_COUNT(handle_address);
  void** array = load_array(handle_address);
  // A negative count releases nothing; the resize reports it.
  for (int32_t i = count; count >= 0 && i < old_count; i++) {
    free_and_null_with(&array[i], cleanup);
  }
  xar_alloc_or_resize(handle_address, count, XAR_PTR_ELEM_SIZE, reloc);
  if (allocate != nullptr) {
    array = load_array(handle_address);
    for (int32_t i = old_count; i < count; i++) array[i] = allocate(0);
  }
  // The kept elements are not cleaned up again: they stay in use.
}

void free_and_null_with(void* variable, ZelCleanupFunc cleanup) {
  void* object = *static_cast<void**>(variable);
  if (object == nullptr) return;
  if (cleanup != nullptr) cleanup(object);
  rlsmem_and_null(variable);
}

int32_t xar_ptr_compact(void* handle_address) {
  const int32_t count = XAR_COUNT(handle_address);
  void** array = load_array(handle_address);
  int32_t kept = 0;
  for (int32_t i = 0; i < count; i++) {
    if (array[i] != nullptr) array[kept++] = array[i];
  }
  if (kept != count) XAR_RESIZE(handle_address, kept);
  return kept;
}

int32_t xar_ptr_sort_unique(void* handle_address, ZelPtrCompare compare) {
  const int32_t count = XAR_COUNT(handle_address);
  void** array = load_array(handle_address);
  sort_ptr_array(count, compare, array);
  for (int32_t i = 0; i + 1 < count; i++) {
    if (compare(array[i], array[i + 1]) == 0) array[i] = nullptr;
  }
  return xar_ptr_compact(handle_address);
}

int compare_ints(int32_t a, int32_t b) { return (a > b) - (a < b); }

int bsearch_doubles_tol(const double* array, int32_t count, double key, double tolerance,
                        int32_t* index) {
  s_search_tolerance = tolerance < BSEARCH_DOUBLES_MIN_TOL ? BSEARCH_DOUBLES_MIN_TOL : tolerance;
  return bsearch_elems(count, compare_doubles_tol, static_cast<int32_t>(sizeof(double)), &key,
                       array, index);
}

int compare_doubles_tol(const void* key, const void* element) {
  const double k = *static_cast<const double*>(key);
  const double e = *static_cast<const double*>(element);
  if (std::fabs(k - e) < s_search_tolerance) return 0;
  return k > e ? 1 : -1;
}

int compare_doubles_1e9(double a, double b) {
  if (std::fabs(a - b) <= COMPARE_TOL_1E9) return 0;
  return a < b ? -1 : 1;
}
