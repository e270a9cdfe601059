// Named hook registry: a provider binds a function to a name, a user asks
// for the function bound to a name and calls whatever it gets; an unbound
// name yields a function that does nothing and returns 0.
#pragma once
#include <cstdint>

// A hook function. Callers convert it to the signature the name stands for.
using ZelHookFunc = intptr_t (*)();

// A record's name buffer: at most ZEL_HOOK_NAME_SIZE - 1 characters are kept
// and compared, so two names that agree in those are one hook.
constexpr int32_t ZEL_HOOK_NAME_SIZE = 40;
constexpr int32_t ZEL_HOOK_NAME_SIGNIFICANT = ZEL_HOOK_NAME_SIZE - 1;

struct ZelHookSlot {
  int32_t loaded;
  ZelHookFunc function;
};

struct ZelHookRecord {
  char name[ZEL_HOOK_NAME_SIZE];
  ZelHookSlot primary;
  ZelHookSlot secondary;  // only reported by zel_hook_dump
};

// 1 when bound, 0 when the name was already bound (the old function stays).
int zel_bind(const char* name, ZelHookFunc function);
// Binds in any case; `previous` (optional) gets the function bound before,
// NULL when there was none. Returns 1.
int zel_rebind(const char* name, ZelHookFunc function, ZelHookFunc* previous);
// The bound function, or the built-in do-nothing function.
ZelHookFunc zel_call(const char* name);
int zel_is_bound(const char* name);
// One line per record on standard output; the number of records.
int32_t zel_hook_dump();
