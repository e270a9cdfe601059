// Counted arrays, binary searches, sorted integer sets (IntList), integer
// xarrays, dispatch tables and callback records.
#pragma once
#include <cstdint>

// The block must already have room for the growth. Both return the address
// of the element at the index; a bad request writes one line and takes the
// fatal exit.
void* array_insert(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n,
                   const void* source);
void* array_delete(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n,
                   void* target);

// Binary searches over arrays sorted ascending by the same compare; the
// compare gets the key first. Where an out index is taken it receives the
// index found, or the index at which the key would be inserted. A count of 0
// or less compares nothing: not found, insertion index 0.
using ZelKeyCompare = int (*)(const void* key, const void* element);
using ZelUserCompare = int (*)(void* user_data, const void* element);
int bsearch_ptrs(int32_t count, ZelKeyCompare compare, const void* key, void* const* pointers,
                 int32_t* index);
int32_t bsearch_ptrs_index(int32_t count, ZelKeyCompare compare, const void* key,
                           void* const* pointers);
int bsearch_elems(int32_t count, ZelKeyCompare compare, int32_t elem_size, const void* key,
                  const void* base, int32_t* index);
int32_t bsearch_elems_index(int32_t count, ZelKeyCompare compare, int32_t elem_size,
                            const void* key, const void* base);
int32_t bsearch_user(int32_t count, ZelUserCompare compare, void* user_data, const void* base,
                     int32_t elem_size);
int32_t intarray_bsearch(int32_t count, const int32_t* array, int32_t value);

// IntList: an xarray of int32_t kept ascending without duplicates; a NULL
// handle is an empty list. Operations that change a list take the handle's
// address (int32_t**), the others the handle itself.
int intlist_add(int32_t** list, int32_t value);
int intlist_remove(int32_t** list, int32_t value);
int intlist_has(const int32_t* list, int32_t value);
void intlist_intersect(const int32_t* a, const int32_t* b, int32_t** result);
// Removes from a, for each value of b, one equal value. CAUTION, the result
// has two meanings: the new count of a when a runs out first (or both run
// out together), but the number of b's values examined (b's count) when b
// runs out first. Callers that need a's count must read XAR_COUNT.
int32_t intlist_subtract(int32_t** a, const int32_t* b);
// Sorts ascending, drops duplicates and every -1, resizes; the new count.
int32_t intlist_normalize(int32_t** xarray);
void shell_sort_ints(int32_t* array, int32_t count);
void intxar_sort(int32_t* xarray);
int32_t intxar_fill(int32_t* xarray, int32_t value);
int32_t intxar_find(int32_t value, const int32_t* xarray);
int intxar_has(int32_t value, const int32_t* xarray);
int intxar_contains_all(const int32_t* a, const int32_t* b);
// count b - count a when the counts differ, else b[i] - a[i] at the first
// difference (saturated to the int32_t range), else 0.
int32_t intxar_compare(const int32_t* a, const int32_t* b);
int32_t intarray_find(const int32_t* array, int32_t value, int32_t count);
int intarray_has(const int32_t* array, int32_t value, int32_t count);
// 1 when a is a proper prefix of b (count_a < count_b).
int intarray_is_prefix(const int32_t* a, int32_t count_a, const int32_t* b, int32_t count_b);
int int_compare(int32_t a, int32_t b);
int int_compare_ptr(const void* a, const void* b);

// Dispatch tables: pairs ended by the first pair without a function.
using ZelDispatchFunc = intptr_t (*)();
struct DispatchPair {
  int32_t key;
  ZelDispatchFunc function;
};
// Marks a pair that is present but disabled; does nothing.
intptr_t dispatch_noop();
// NULL for a NULL table, an absent key or a dispatch_noop pair.
ZelDispatchFunc dispatch_table_find(const DispatchPair* table, int32_t key);
// A new xarray of sizeof(DispatchPair) elements: the pairs up to and
// including the terminating one.
DispatchPair* dispatch_table_copy(const DispatchPair* table);

// Callback record: a function, its user data and five further words.
using ZelCallbackFunc = intptr_t (*)(void* user_data, intptr_t, intptr_t, intptr_t, intptr_t,
                                     intptr_t);
struct CallbackRecord {
  ZelCallbackFunc function;
  void* user_data;
  intptr_t words[5];
};
// 0 for a NULL record or one without a function.
intptr_t callback_record_call(const CallbackRecord* record);
