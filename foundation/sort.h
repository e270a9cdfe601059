// Sorting and merging: the quicksort over an array of pointers that every
// sort of the system is built on, the sorts of element arrays, doubles,
// points and chunked arrays around it, a topological sort, merges of sorted
// sequences with their origin flags, searches and a few moves.
#pragma once
#include <cstdint>

#include "foundation/array.h"
#include "foundation/harray.h"

// Three-way compare of the elements two pointers address.
using ZelCompare = int (*)(const void* a, const void* b);
// Three-way compare of two plain integer values.
using ZelIntCompare = int (*)(int32_t a, int32_t b);
// Three-way compare of two elements with the caller's data (the merges).
using ZelMergeCompare = int (*)(const void* a, const void* b, void* user_data);
// Negative when a must come before b, positive when b must come before a,
// 0 when they are unrelated.
using ZelPrecedence = int (*)(const void* a, const void* b, void* user_data);

// A point is three doubles: x, y, z.
constexpr int32_t SORT_POINT_SIZE = 3 * sizeof(double);

// Sorting.
void sort_ptr_array(int32_t count, ZelCompare compare, void** pointers);
void sort_elem_array(int32_t count, ZelCompare compare, void* base, int32_t elem_size);
void sort_elem_array_stable(int32_t count, ZelCompare compare, void* base, int32_t elem_size);
int sort_ints_stable(int32_t count, ZelIntCompare compare, int32_t* array);
void sort_doubles(int32_t count, double* array);
// `points` holds count points of SORT_POINT_SIZE bytes. With `pointers` (room
// for count entries) the points stay in place and the pointers are sorted.
void sort_points_tol(int32_t count, double* points, void** pointers, double tolerance);
int point_compare_tol(const double* a, const double* b, double tolerance);
void sort_harray_ptrs(Harray pointers, ZelCompare compare);
void sort_harray(Harray handle, ZelCompare compare, int32_t elem_size);
// Returns 0 when sorted, 1 when the precedences form a cycle (then the
// elements are left as they were).
int sort_topological(void* base, int32_t count, int32_t elem_size, ZelPrecedence precedence,
                     void* user_data);
// Position i receives the element that pointers[i] addressed; pointers[i]
// is reset to position i.
void ORDER_ARRAY(int32_t count, void* base, void** pointers, int32_t elem_size);

// Merging two sequences sorted ascending by the same compare. Flags receive,
// per output element, the compare result that chose it: negative from a
// only, 0 from both (a's element is output), positive from b only.
//
// `out_addresses` and `out_flags` (or NULL) have room for count_a + count_b
// entries; `out_count` may be NULL.
int32_t merge_sorted_arrays(int32_t elem_size, const void* base_a, int32_t count_a,
                            const void* base_b, int32_t count_b, ZelMergeCompare compare,
                            void* user_data, const void** out_addresses, int32_t* out_flags,
                            int32_t* out_count);
// Inputs are xarrays (either may be NULL); `addresses` is the handle address
// of an xarray of element addresses, `flags` of an int32_t xarray, or NULL.
int32_t merge_sorted_xarrays(void* a, void* b, ZelMergeCompare compare, void* user_data,
                             void* addresses, void* flags);
// `out_handle_address` receives a new xarray holding copies of the elements.
void merge_sorted_xarrays_copy(void* a, void* b, ZelMergeCompare compare, void* user_data,
                               void* out_handle_address, void* flags);
int32_t merge_sorted_harrays(Harray a, Harray b, ZelMergeCompare compare, void* user_data,
                             Harray* addresses, Harray* flags);
void merge_sorted_harrays_copy(Harray a, Harray b, ZelMergeCompare compare, void* user_data,
                               Harray* out, Harray* flags);
// `target` is the handle address of an ascending double xarray (may hold
// NULL); returns its new count.
int32_t merge_doubles_tol(double** target, const double* values, int32_t count, double tolerance);

// Searching.
int32_t harray_bsearch(ZelUserCompare compare, void* user_data, Harray handle, int32_t elem_size,
                       int32_t* out_chunk, int32_t* out_position);
int32_t interval_search_doubles(int32_t count, const double* array, double value);

// Moves.
int array_reverse(void* base, int32_t count, int32_t elem_size);
int array_rotate(void* base, int32_t elem_size, int32_t k, int32_t count);
void mem_swap(void* a, void* b, int32_t length);
// A pair is two consecutive 32-bit words.
void swap_pair(int32_t* a, int32_t* b);
void swap_ints(int32_t* a, int32_t* b);
// `handle_address` is the address of a pointer xarray whose elements are
// getmem blocks.
void xar_ptr_release_all(void* handle_address);
void xar_ptr_truncate(void* handle_address, int32_t n);
