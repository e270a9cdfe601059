// Placeholder until the module is written.
#include "platform/base.h"
