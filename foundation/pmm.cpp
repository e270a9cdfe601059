// Mapped-segment memory, not built yet: no segment exists, so no pointer lies
// in one and the other entry points are never reached.
#include "foundation/pmm.h"

void* pmm_find_segment(const void* /*pointer*/) { return nullptr; }
int pmm_release(void* /*pointer*/) { return 0; }
void* pmm_relocmem(void* /*pointer*/, int32_t /*size*/) { return nullptr; }
int pmm_check_block(void* /*pointer*/) { return 0; }
