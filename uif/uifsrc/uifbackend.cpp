// The installed back-end table.
#include "uif/uifsrc/uifbackend.h"

#include "uif/uifsrc/uifclass.h"

namespace {
uifBackend s_backend;
bool s_installed = false;
}  // namespace

void _uif_set_backend(const uifBackend* backend) {
  s_installed = backend != nullptr;
  s_backend = backend != nullptr ? *backend : uifBackend{};
  // Runs last so that the refill sees the new table; after a null argument, _uif_backend already
  // returns null by then.
  _uif_refill_class_operations();
}

const uifBackend* _uif_backend() { return s_installed ? &s_backend : nullptr; }
