// The reason registry filled by class registration, and the release of a
// component's callback chain.
#include "uif/uifsrc/uifcallback.h"

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

struct ClassReasons {
  int32_t class_id;
  int32_t* reasons;  // xarray of int32, in registration order
};

// Null until the first registration. Appending may move the array, so a ClassReasons pointer
// should not be kept across the addition of another class.
ClassReasons* s_registry = nullptr;  // xarray

ClassReasons* entry_of(int32_t class_id) {
  int32_t n = s_registry == nullptr ? 0 : XAR_COUNT(&s_registry);
  for (int32_t i = 0; i < n; i++) {
    if (s_registry[i].class_id == class_id) return &s_registry[i];
  }
  return nullptr;
}

}  // namespace

int _uif_add_callback_reason(int32_t class_id, int32_t reason) {
  ClassReasons* entry = entry_of(class_id);
  if (entry == nullptr) {
    // The entry starts with no reasons array; the append at the end of the function creates it
    // with the first reason.
    ClassReasons fresh{class_id, nullptr};
    entry = static_cast<ClassReasons*>(
        xar_alloc_or_append(&s_registry, 1, sizeof(ClassReasons), 10, &fresh));
    if (entry == nullptr) return 0;
  }
  // Registering 7, 3, 7 stores 7, 3 and returns 1, 1, 0, so the default stays 7. A failed
  // allocation also returns 0.
  if (_uif_class_has_reason(class_id, reason)) return 0;
  return xar_alloc_or_append(&entry->reasons, 1, sizeof(int32_t), 4, &reason) != nullptr;
}

int _uif_class_has_reason(int32_t class_id, int32_t reason) {
  ClassReasons* entry = entry_of(class_id);
  int32_t n = entry == nullptr || entry->reasons == nullptr ? 0 : XAR_COUNT(&entry->reasons);
  for (int32_t i = 0; i < n; i++) {
    if (entry->reasons[i] == reason) return 1;
  }
  return 0;
}

int32_t _uif_default_reason(int32_t class_id) {
  ClassReasons* entry = entry_of(class_id);
  // A class can have an entry without reasons when its first append failed, hence the checks
  // beyond a missing entry.
  if (entry == nullptr || entry->reasons == nullptr || XAR_COUNT(&entry->reasons) == 0) return -1;
  return entry->reasons[0];
}

void _uif_reasons_reset() {
  int32_t n = s_registry == nullptr ? 0 : XAR_COUNT(&s_registry);
  for (int32_t i = 0; i < n; i++) {
    // The inner arrays go first, since the registry holds the pointers to them.
    if (s_registry[i].reasons != nullptr) XAR_FREE(&s_registry[i].reasons);
  }
  if (s_registry != nullptr) XAR_FREE(&s_registry);
}

int uif_id_reset_callbacks(uifComponent* component) {
  if (component == nullptr) {
    _uif_print_diagnostic(1, "uif_id_reset_callbacks: NULL component");
    return 0;
  }
  uifCallbackNode* node = component->callbacks;
  while (node != nullptr) {
    // Read before the release, because the node's memory is gone afterwards.
    uifCallbackNode* next = node->next;
    rlsmem(node);
    node = next;
  }
  // Leaves an empty chain, so a repeated call frees nothing and still returns 1.
  component->callbacks = nullptr;
  return 1;
}
