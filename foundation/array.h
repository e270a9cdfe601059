// Counted arrays: insertion into and deletion from a plain block of elements
// whose count the caller holds.
#pragma once
#include <cstdint>

void* array_insert(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n,
                   const void* source);
void* array_delete(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n,
                   void* target);
