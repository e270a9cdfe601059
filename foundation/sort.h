// Sorting: the quicksort over an array of pointers that every sort of the
// system is built on.
#pragma once
#include <cstdint>

// Three-way compare of the elements two pointers address.
using ZelCompare = int (*)(const void* a, const void* b);

void sort_ptr_array(int32_t count, ZelCompare compare, void** pointers);
