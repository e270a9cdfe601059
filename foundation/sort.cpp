// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "foundation/sort.h"
#include <cstdlib>

void sort_ptr_array(int32_t count, ZelCompare compare, void** pointers) {}
