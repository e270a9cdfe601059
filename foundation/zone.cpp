// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "foundation/zone.h"
#include <cstdlib>

void* zone_getmem(int zone, int32_t bytes) { return {}; }
