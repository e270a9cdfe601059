// Fills the core's back-end table with the entries of this back end.
#include "uif/nt/ntbackend.h"

#include "uif/nt/ntutil.h"

// The inert colour and font entries in the table's argument lists.
static int alloc_color(int32_t, const ZelWchar*, const int32_t*, intptr_t*) {
  return NtAllocColor();
}
static intptr_t font_by_name(const char*) { return NtGetFontByNameStr(); }

const uifBackend* NtBackend() {
  static const uifBackend table = [] {
    uifBackend b{};
    b.NtAllocColor = alloc_color;
    b.NtGetFontByNameStr = font_by_name;
    b.NtVendor = NtVendor;
    b.NtEndTrailMode = NtEndTrailMode;
    b.NtRemoveStepBox = NtRemoveStepBox;
    return b;
  }();
  return &table;
}
