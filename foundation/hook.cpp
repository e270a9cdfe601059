// Named hook registry: one process-wide xarray of hook records, appended in
// the order of their first bind and searched linearly by name, ignoring case.
#include "foundation/hook.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/diag.h"
#include "foundation/strutil.h"
#include "foundation/xarray.h"

namespace {

constexpr int32_t HOOK_RELOC = 10;
constexpr int32_t CALL_WARNING_LEVEL = 4321;

ZelHookRecord* s_hooks = nullptr;

intptr_t do_nothing() { return 0; }

// Names are compared over the characters a record keeps, so a name too long
// for the record still finds the record its first bind made.
ZelHookRecord* find_hook(const char* name) {
  const int32_t count = XAR_COUNT(&s_hooks);
  for (int32_t i = 0; i < count; i++) {
    if (zel_strnicmp(s_hooks[i].name, name, ZEL_HOOK_NAME_SIGNIFICANT) == 0) return &s_hooks[i];
  }
  return nullptr;
}

ZelHookRecord* add_hook(const char* name) {
  if (s_hooks == nullptr) {
    s_hooks = static_cast<ZelHookRecord*>(xar_alloc(0, sizeof(ZelHookRecord), HOOK_RELOC));
  }
  auto* record = static_cast<ZelHookRecord*>(XAR_EXTEND(&s_hooks, 1));
  // The new element is zero: both slots empty.
  snprintf(record->name, sizeof record->name, "%s", name);
  return record;
}

// Shared by zel_bind and zel_rebind; `replace` is 0 for zel_bind.
int bind_hook(const char* name, ZelHookFunc function, int replace, ZelHookFunc* previous) {
  ZelHookRecord* record = find_hook(name);
  const bool loaded = record != nullptr && record->primary.loaded != 0;
  if (previous != nullptr) *previous = record != nullptr ? record->primary.function : nullptr;
  if (loaded && !replace) {
    if (zel_get_debug_level() != 0) {
      printf("W : zel_bind : attempt to bind function \"%s\" , which is already bound\n", name);
    }
    return 0;
  }
  if (!loaded && replace && zel_get_debug_level() != 0) {
    printf("W : zel_rebind :  function \"%s\" , which wasn't bound is rebound\n", name);
  }
  if (record == nullptr) record = add_hook(name);
  record->primary.function = function;
  record->primary.loaded = 1;
  return 1;
}

const char* loaded_text(const ZelHookSlot& slot) {
  return slot.loaded != 0 ? "LOADED" : "NOT LOADED";
}

unsigned long slot_address(const ZelHookSlot& slot) {
  if (slot.loaded == 0) return 0;
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(slot.function));
}

}  // namespace

int zel_bind(const char* name, ZelHookFunc function) {
  return bind_hook(name, function, 0, nullptr);
}

int zel_rebind(const char* name, ZelHookFunc function, ZelHookFunc* previous) {
  return bind_hook(name, function, 1, previous);
}

ZelHookFunc zel_call(const char* name) {
  const ZelHookRecord* record = find_hook(name);
  if (record == nullptr) {
    if (zel_get_debug_level() == CALL_WARNING_LEVEL) {
      printf("W : zel_call : attempt to use  function \"%s\" , which wasn't bound\n", name);
    }
    return do_nothing;
  }
  return record->primary.function != nullptr ? record->primary.function : do_nothing;
}

int zel_is_bound(const char* name) {
  const ZelHookRecord* record = find_hook(name);
  return record != nullptr && record->primary.loaded != 0 ? 1 : 0;
}

int32_t zel_hook_dump() {
  const int32_t count = XAR_COUNT(&s_hooks);
  for (int32_t i = 0; i < count; i++) {
    const ZelHookRecord& r = s_hooks[i];
    // Addresses are printed whole: they are 64 bits wide.
    printf("  \"%s\" - PRIMARY %s  at addr 0x%lx , SECONDARY %s at addr 0x%lx\n", r.name,
           loaded_text(r.primary), slot_address(r.primary), loaded_text(r.secondary),
           slot_address(r.secondary));
  }
  return count;
}
