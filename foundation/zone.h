// Memory zones as the expandable arrays see them: numbered areas that hand
// out blocks which are never released one by one.
#pragma once
#include <cstdint>

// A block of `bytes` from zone `zone`, or NULL when the zone has no room or
// does not exist.
void* zone_getmem(int zone, int32_t bytes);
