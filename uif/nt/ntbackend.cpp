// Fills the core's back-end table with the entries of this back end.
#include "uif/nt/ntbackend.h"

#include "uif/nt/ntstandard.h"
#include "uif/nt/ntutil.h"

// The standard operations in the widget record's argument lists.
static int modify_op(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  return Nt_standard_modify(c, static_cast<NtWidget*>(handle), a, n);
}
static int inquire_op(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  return Nt_standard_inquire(c, static_cast<NtWidget*>(handle), a, n);
}
static int manage_op(void* handle, uifComponent*) {
  return Nt_standard_manage(static_cast<NtWidget*>(handle));
}
static int unmanage_op(void* handle, uifComponent*) {
  return Nt_standard_unmanage(static_cast<NtWidget*>(handle));
}
static int destroy_op(void* handle, uifComponent*) {
  return Nt_standard_destroy(static_cast<NtWidget*>(handle));
}

// The inert colour and font entries in the table's argument lists.
static int alloc_color(int32_t, const ZelWchar*, const int32_t*, intptr_t*) {
  return NtAllocColor();
}
static intptr_t font_by_name(const char*) { return NtGetFontByNameStr(); }

const uifBackend* NtBackend() {
  static const uifBackend table = [] {
    uifBackend b{};
    b.Nt_standard_modify = modify_op;
    b.Nt_standard_inquire = inquire_op;
    b.Nt_standard_manage = manage_op;
    b.Nt_standard_unmanage = unmanage_op;
    b.Nt_standard_destroy = destroy_op;
    b.NtBeep = NtBeep;
    b.NtUpdateAllWindows = NtUpdateAllWindows;
    b.NtIsJapaneseLocale = NtIsJapaneseLocale;
    b.NtAllocColor = alloc_color;
    b.NtGetFontByNameStr = font_by_name;
    b.NtVendor = NtVendor;
    b.NtEndTrailMode = NtEndTrailMode;
    b.NtRemoveStepBox = NtRemoveStepBox;
    return b;
  }();
  return &table;
}
