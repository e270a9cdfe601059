// Mapped-segment memory, not built yet: no segment exists, so no pointer lies
// in one and the other entry points are never reached.
#include "foundation/pmm.h"

void* pmm_find_segment(const void* /*pointer*/) { return nullptr; }
void pmm_release(void* /*pointer*/) {}
void* pmm_relocmem(void* /*pointer*/, int32_t /*size*/) { return nullptr; }
int pmm_check_block(void* /*pointer*/, int /*verbose*/) { return 0; }
