// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "foundation/pmm.h"
#include <cstdlib>

void* pmm_find_segment(const void* pointer) { return {}; }
int pmm_release(void* pointer) { return {}; }
void* pmm_relocmem(void* pointer, int32_t size) { return {}; }
int pmm_check_block(void* pointer) { return {}; }
