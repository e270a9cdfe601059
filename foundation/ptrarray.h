// Pointer arrays: xarrays whose elements are pointers to objects the array
// owns, freed, copied, compacted and deduplicated through caller functions;
// and small compare and search helpers for plain arrays.
#pragma once
#include <cstdint>

// A pointer array is an xarray with pointer-sized elements. `handle_address`
// is the address of the caller's handle variable (a void** or any T**).
constexpr int32_t XAR_PTR_ELEM_SIZE = sizeof(void*);

// Takes the address of a pointer variable, as rlsmem_and_null does.
using ZelReleaseFunc = int (*)(void* variable);
// Takes the object itself.
using ZelCleanupFunc = void (*)(void* object);
using ZelCopyFunc = void* (*)(const void* object);
using ZelAllocFunc = void* (*)(intptr_t zero);
using ZelPtrCompare = int (*)(const void* a, const void* b);

// The release function gets the address of a copy of each non-NULL element;
// the count then becomes 0 unless keep-pointers mode is on.
void xar_ptr_release_each(void* handle_address, ZelReleaseFunc release);
void xar_ptr_clear_mem(void* handle_address);
void xar_ptr_release_free(void* handle_address, ZelReleaseFunc release);
void xar_ptr_free_mem(void* handle_address);
void xar_ptr_delete_with(void* handle_address, int32_t index, int32_t n, ZelReleaseFunc release);
void xar_ptr_delete_mem(void* handle_address, int32_t index, int32_t n);
void** xar_ptr_copy_with(void* const* array, ZelCopyFunc copy);
void** xar_ptr_copy_objects(void* const* array, int32_t object_size);
void xar_ptr_free_offsprings(void* handle_address, ZelCleanupFunc free_function);
void xar_ptr_free(void* handle_address, ZelCleanupFunc cleanup);
// Elements from the new count on are released (free_and_null_with with the
// clean-up function); with an allocate function each added element gets its
// result for 0. The kept elements are left alone.
void xar_ptr_alloc_or_resize(void* handle_address, int32_t count, int32_t reloc,
                             ZelAllocFunc allocate, ZelCleanupFunc cleanup);
void free_and_null_with(void* variable, ZelCleanupFunc cleanup);
// Removes the NULL elements, keeping the order; the new count.
int32_t xar_ptr_compact(void* handle_address);
// Sorts with the compare (which gets the pointers themselves), clears every
// element that compares equal to its successor, so the last of each run
// stays, and compacts; the new count. Cleared elements are not released.
int32_t xar_ptr_sort_unique(void* handle_address, ZelPtrCompare compare);

// Three-way compares: negative when the first sorts first.
int compare_ints(int32_t a, int32_t b);
// Binary search of a sorted double array, equal within the tolerance (at
// least BSEARCH_DOUBLES_MIN_TOL): 1 and the match's index, or 0 and the
// insertion index. The tolerance stays for compare_doubles_tol.
constexpr double BSEARCH_DOUBLES_MIN_TOL = 1e-9;
int bsearch_doubles_tol(const double* array, int32_t count, double key, double tolerance,
                        int32_t* index);
// Key and element are double addresses; 0 when closer than the tolerance of
// the last bsearch_doubles_tol.
int compare_doubles_tol(const void* key, const void* element);
// 0 when at most 1e-9 apart.
int compare_doubles_1e9(double a, double b);
