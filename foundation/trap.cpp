// Error traps: a stack of resume points with trap masks; a raise runs the
// calls that the abandoned regions deferred and resumes at the first entry
// whose mask shares a bit with it. Raises can be held and delivered later.
#include "foundation/trap.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "files/thrtk.h"
#include "foundation/getmem.h"
#include "foundation/print.h"
#include "foundation/xarray.h"

namespace {

constexpr int32_t TRAP_ENTRY_RELOC = 7;

// Without a thread-local key one stack serves the whole process.
TrapStack s_shared_storage;
TrapStack* s_shared = nullptr;
int s_key = -1;
int s_key_valid = 0;

TrapStack* stack_new_shared() {
  s_shared_storage = {};
  s_shared_storage.raise_now = 1;
  return &s_shared_storage;
}

TrapEntry* innermost(TrapStack* stack) {
  return static_cast<TrapEntry*>(XAR_LAST(&stack->entries));
}

void run_deferred_calls(TrapEntry* entry) {
  while (TrapDeferredCall* call = entry->calls) {
    entry->calls = call->next;
    const intptr_t* a = call->arguments;
    call->function(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                   a[12], a[13], a[14], a[15]);
    rlsmem(call);
  }
}

void drop_deferred_calls(TrapEntry* entry) {
  while (TrapDeferredCall* call = entry->calls) {
    entry->calls = call->next;
    rlsmem(call);
  }
}

// Formats a trap_printf text with the print engine straight onto the
// stream (the engine's NULL-buffer result stays as it is). Returns the
// number of characters written, -1 when formatting or writing failed.
int trap_vwrite(FILE* stream, const char* format, va_list arguments) {
  if (stream == nullptr) return -1;
  const int32_t written = zel_vfprintf(stream, format, arguments);
  return written > 0 ? written : -1;
}

}  // namespace

void init_trap_tls() {
  // A second key would abandon the stack held under the first.
  if (s_key_valid) return;
  const int code = thr_key_create(&s_key, 0, ThrKeyValue{0, 0});
  if (code != 0) {
    printf("init_trap_tls: %s\n", thr_error_text(code));
    s_key_valid = 0;
    return;
  }
  s_key_valid = 1;
}

// The calling thread's stack, or NULL while it has none.
static TrapStack* trap_stack_find() {
  if (!s_key_valid) return s_shared;
  ThrKeyValue value = {0, 0};
  thr_key_get(s_key, &value);
  return reinterpret_cast<TrapStack*>(value.word1);
}

TrapStack* trap_stack_get() {
  if (!s_key_valid) {
    if (s_shared == nullptr) s_shared = stack_new_shared();
    return s_shared;
  }
  TrapStack* stack = trap_stack_find();
  if (stack == nullptr) {
    stack = static_cast<TrapStack*>(getmem(sizeof(TrapStack)));  // zero-filled
    if (stack == nullptr) return nullptr;
    stack->raise_now = 1;
    thr_key_set(s_key, ThrKeyValue{reinterpret_cast<intptr_t>(stack), 0});
  }
  return stack;
}

void trap_stack_set(TrapStack* stack) {
  if (s_key_valid) {
    thr_key_set(s_key, ThrKeyValue{reinterpret_cast<intptr_t>(stack), 0});
  } else {
    s_shared = stack;
  }
}

int trap_push(jmp_buf context, int32_t mask) {
  TrapStack* stack = trap_stack_get();
  if (stack->entries == nullptr) {
    stack->entries = static_cast<TrapEntry*>(xar_alloc(0, sizeof(TrapEntry), TRAP_ENTRY_RELOC));
  }
  TrapEntry entry;
  entry.mask = mask;
  memcpy(entry.context, context, sizeof(jmp_buf));
  entry.calls = nullptr;
  XAR_APPEND(&stack->entries, 1, &entry);
  return 0;
}

int trap_pop() {
  TrapStack* stack = trap_stack_get();
  if (stack->busy || XAR_COUNT(&stack->entries) == 0) return 0;
  drop_deferred_calls(innermost(stack));
  XAR_SHRINK(&stack->entries, 1);
  return 1;
}

int trap_add_call(TrapFunction function, const intptr_t arguments[TRAP_CALL_ARGS]) {
  TrapStack* stack = trap_stack_get();
  if (stack->busy || XAR_COUNT(&stack->entries) == 0) return 0;
  auto* call = static_cast<TrapDeferredCall*>(getmem(sizeof(TrapDeferredCall)));
  if (call == nullptr) return 0;
  TrapEntry* entry = innermost(stack);
  call->function = function;
  memcpy(call->arguments, arguments, sizeof call->arguments);
  call->next = entry->calls;
  entry->calls = call;
  return 1;
}

int trap_drop_call() {
  TrapStack* stack = trap_stack_get();
  if (stack->busy || XAR_COUNT(&stack->entries) == 0) return 0;
  TrapEntry* entry = innermost(stack);
  TrapDeferredCall* call = entry->calls;
  if (call == nullptr) return 0;
  entry->calls = call->next;
  rlsmem(call);
  return 1;
}

void trap_raise(int32_t mask) {
  // A thread without a stack has no entry to resume at. Not creating one
  // here keeps a raise for exhausted memory from allocating again.
  TrapStack* stack = trap_stack_find();
  if (stack == nullptr || stack->busy) return;  // busy: raised inside a deferred call
  stack->busy = 1;
  if (XAR_COUNT(&stack->entries) == 0) {
    stack->busy = 0;
    return;
  }
  if (!stack->raise_now) {
    stack->pending = 1;
    stack->pending_mask = mask;
    stack->busy = 0;
    return;
  }
  while (XAR_COUNT(&stack->entries) > 0) {
    TrapEntry* entry = innermost(stack);
    run_deferred_calls(entry);
    if (entry->mask & mask) {
      stack->busy = 0;
      longjmp(entry->context, 1);  // the entry stays; its region pops it
    }
    XAR_SHRINK(&stack->entries, 1);
  }
  printf(" ALL TRAPS EXAUSTED\n");
  stack->busy = 0;
}

void trap_hold_raises() { trap_stack_get()->raise_now = 0; }

void trap_release_raises() {
  TrapStack* stack = trap_stack_get();
  stack->raise_now = 1;
  if (stack->pending) {
    stack->pending = 0;
    trap_raise(stack->pending_mask);
  }
}

int trap_raises_allowed() { return trap_stack_get()->raise_now; }

int trap_printf(FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = trap_vwrite(stream, format, arguments);
  va_end(arguments);
  if (written <= 0) {
    trap_raise(TRAP_PRINTF);
    return 0;
  }
  return written;
}
