// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "foundation/array.h"
#include <cstdlib>

void* array_insert(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n, const void* source) { return {}; }
void* array_delete(void* block, int32_t elem_size, int32_t* count, int32_t index, int32_t n, void* target) { return {}; }
