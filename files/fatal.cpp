// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "files/fatal.h"
#include <cstdlib>

void zel_set_fatal_trap(int32_t flag) {}
int32_t zel_get_fatal_trap() { return {}; }
int zel_fatal_exit() { return {}; }
ZelFatalRaiseHook zel_set_fatal_raise_hook(ZelFatalRaiseHook hook) { return {}; }
