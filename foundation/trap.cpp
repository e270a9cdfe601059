// Placeholder until the module is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "foundation/trap.h"
#include <cstdlib>

void init_trap_tls() {}
TrapStack* trap_stack_get() { return {}; }
void trap_stack_set(TrapStack* stack) {}
int trap_push(jmp_buf context, int32_t mask) { return {}; }
int trap_pop() { return {}; }
int trap_add_call(TrapFunction function, const intptr_t arguments[TRAP_CALL_ARGS]) { return {}; }
int trap_drop_call() { return {}; }
void trap_raise(int32_t mask) {}
void trap_hold_raises() {}
void trap_release_raises() {}
int trap_raises_allowed() { return {}; }
int trap_printf(FILE* stream, const char* format, ...) { return {}; }
