// Compare functions for the setup's sorts, the tests whether two lists
// differ, and small utilities (the user's name, whole-second waits).
#pragma once
#include <cstdint>

#include "foundation/sort.h"

int zs_cmp_numstr(const void* a, const void* b);
int zs_cmp_int_desc(const void* a, const void* b);
int zs_cmp_int_asc(const void* a, const void* b);
int zs_cmp_rowint_asc(const void* a, const void* b);
int zs_cmp_str(const void* a, const void* b);

// Each takes the addresses of two xarray cells, the element size and a
// compare function: 1 when the lists differ, 0 when they hold the same
// elements in any order.
int zs_intlist_differs(void* a, void* b, int32_t elem_size, ZelCompare compare);
int zs_rowlist_differs(void* a, void* b, int32_t elem_size, ZelCompare compare);
int zs_longrowlist_differs(void* a, void* b, int32_t elem_size, ZelCompare compare);
int zs_servlist_differs(void* a, void* b, int32_t elem_size, ZelCompare compare);
// Sorts the callers' own lists.
int zs_list_differs_inplace(void* a, void* b, int32_t elem_size, ZelCompare compare);

char* zs_get_username(char* buffer);
int zs_is_current_user(const char* name);
int zs_wait(int seconds);
