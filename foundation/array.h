// Counted arrays, binary searches, sorted integer sets (IntList), integer
// xarrays, dispatch tables and callback records.
#pragma once
#include <cstdint>

void* array_insert(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n,
                   const void* source);
void* array_delete(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n,
                   void* target);

// Binary searches over arrays sorted ascending by the same compare; the
// compare gets the key first.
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
// handle is an empty list. `list` arguments are the handle's address.
int intlist_add(int32_t** list, int32_t value);
int intlist_remove(int32_t** list, int32_t value);
int intlist_has(const int32_t* list, int32_t value);
void intlist_intersect(const int32_t* a, const int32_t* b, int32_t** result);
int32_t intlist_subtract(int32_t** a, const int32_t* b);
int32_t intlist_normalize(int32_t** xarray);
void shell_sort_ints(int32_t* array, int32_t count);
void intxar_sort(int32_t* xarray);
int32_t intxar_fill(int32_t* xarray, int32_t value);
int32_t intxar_find(int32_t value, const int32_t* xarray);
int intxar_has(int32_t value, const int32_t* xarray);
int intxar_contains_all(const int32_t* a, const int32_t* b);
int32_t intxar_compare(const int32_t* a, const int32_t* b);
int32_t intarray_find(const int32_t* array, int32_t value, int32_t count);
int intarray_has(const int32_t* array, int32_t value, int32_t count);
int intarray_is_prefix(const int32_t* a, int32_t count_a, const int32_t* b, int32_t count_b);
int int_compare(int32_t a, int32_t b);
int int_compare_ptr(const void* a, const void* b);

// Dispatch tables: pairs ended by the first pair without a function.
using ZelDispatchFunc = intptr_t (*)();
struct DispatchPair {
  int32_t key;
  ZelDispatchFunc function;
};
intptr_t dispatch_noop();
ZelDispatchFunc dispatch_table_find(const DispatchPair* table, int32_t key);
DispatchPair* dispatch_table_copy(const DispatchPair* table);

// Callback record: a function, its user data and five further words.
using ZelCallbackFunc = intptr_t (*)(void* user_data, intptr_t, intptr_t, intptr_t, intptr_t,
                                     intptr_t);
struct CallbackRecord {
  ZelCallbackFunc function;
  void* user_data;
  intptr_t words[5];
};
intptr_t callback_record_call(const CallbackRecord* record);
