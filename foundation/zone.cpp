// Memory zones, not built yet: no zone exists, so none has room.
#include "foundation/zone.h"

void* zone_getmem(int /*zone*/, int32_t /*bytes*/) { return nullptr; }
