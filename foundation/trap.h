// Error traps: protected regions record a resume point and a trap mask on a
// per-thread stack; a raise resumes at the innermost entry whose mask shares
// a bit with it, running the calls that abandoned regions deferred.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>

constexpr int32_t TRAP_MEMORY = 2;  // a memory or xarray failure (error_break)
constexpr int32_t TRAP_PRINTF = 8;  // a failed trap_printf
constexpr int TRAP_CALL_ARGS = 16;

using TrapFunction = void (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                              intptr_t, intptr_t, intptr_t, intptr_t);

struct TrapDeferredCall {
  TrapFunction function;
  intptr_t arguments[TRAP_CALL_ARGS];
  TrapDeferredCall* next;
};

struct TrapEntry {
  int32_t mask;
  jmp_buf context;
  TrapDeferredCall* calls;  // most recently added first
};

struct TrapStack {
  TrapEntry* entries;  // xarray, innermost last
  int32_t raise_now;
  int32_t pending;
  int32_t pending_mask;
  int32_t busy;
};

void init_trap_tls();
TrapStack* trap_stack_get();
void trap_stack_set(TrapStack* stack);
int trap_push(jmp_buf context, int32_t mask);
int trap_pop();
int trap_add_call(TrapFunction function, const intptr_t arguments[TRAP_CALL_ARGS]);
int trap_drop_call();
void trap_raise(int32_t mask);
void trap_hold_raises();
void trap_release_raises();
int trap_raises_allowed();
int trap_printf(FILE* stream, const char* format, ...);
