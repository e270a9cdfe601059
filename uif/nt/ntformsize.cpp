// The resize of form windows: laid out again at the new size, hidden while
// the layout moves the children, the application's hidden controls kept so.
#include "uif/nt/ntformsize.h"

#include "platform/base.h"
#include "platform/winuser.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"

namespace {

// Lays a form window out again when its size changes and creates Layout windows that take part in
// this. A size message reaches NtFormSize_CB, which hides the form, lets the owner's hooks read
// its geometry and move the children, then shows the windows and hides again those whose record
// asks for it. g_nesting counts resizes in progress across forms, so that the outermost one alone
// hides and shows. The owner's busy flag turns away a size message that its own layout causes.
int32_t g_nesting = 0;

BOOL show_child(HWND child, LPARAM) {
  bool was_hidden = !IsWindowVisible(child);
  ShowWindow(child, SW_SHOW);
  if (was_hidden) EnumChildWindows(child, show_child, 0);
  return 1;
}

bool blocking_popup(NtWidget* w) {
  return NtComponentClass(w->component) == UIF_POPUP && w->class_words[NT_CW_BLOCKING] != 0;
}

}  // namespace

double NtWindowsVersion() {
  static double version = [] {
    // The low byte is the major version and the next byte the minor one, so 3.51 gives 3 + 51 /
    // 100 = 3.51.
    DWORD v = GetVersion();
    return static_cast<double>(v & 0xFF) + static_cast<double>((v >> 8) & 0xFF) / 100.0;
  }();
  return version;
}

void NtRehideChildren(NtWidget* owner) {
  if (owner == nullptr) return;
  if (owner->show_state == SW_HIDE && owner->window != nullptr) ShowWindow(owner->window, SW_HIDE);
  if (owner->managed_children == nullptr) return;
  for (NtWidget* child : *owner->managed_children) NtRehideChildren(child);
}

int32_t NtFormSize_CB(NtWidget* owner, intptr_t, NtEventData* event) {
  if (owner == nullptr || owner->busy || owner->geometry_hook == nullptr) return 1;
  int32_t w = LOWORD(event->lparam), h = HIWORD(event->lparam);
  if (NtWindowsVersion() < 4.0 && w == owner->client_width && h == owner->client_height) return 1;
  bool blocking = blocking_popup(owner);
  if (g_nesting == 0) {
    // Windows activates another window when the active one is hidden. A disabled main window could
    // not be chosen, so it is enabled while the blocking popup is out of sight.
    if (blocking && NtGetMainWindow() != nullptr) EnableWindow(NtGetMainWindow(), 1);
    NtShowWindow(owner, owner->window, SW_HIDE);
  }
  ++g_nesting;
  owner->busy = 1;
  owner->geometry_hook(owner);
  if (owner->layout_hook != nullptr)
    owner->layout_hook(owner, owner->x, owner->y, owner->width, owner->height);
  owner->busy = 0;
  // depth keeps the count before the decrement, so 1 marks the outermost resize. Showing comes
  // first because it makes hidden controls visible too, which NtRehideChildren then undoes from
  // the records.
  int32_t depth = g_nesting--;
  if (depth == 1) {
    EnumChildWindows(owner->window, show_child, 0);
    NtRehideChildren(owner);
    NtShowWindow(owner, owner->window, owner->show_state);
    if (blocking && NtGetMainWindow() != nullptr) EnableWindow(NtGetMainWindow(), 0);
  }
  return 1;
}

int32_t NtFormCreate_CB(NtWidget* owner, intptr_t, NtEventData*) {
  if (owner != nullptr && owner->geometry_hook != nullptr) owner->geometry_hook(owner);
  return 1;
}

static int layout_destroy_hook(NtWidget* w) {
  NtRemoveCallbackQuiet(w, 5, NtFormCreate_CB, 0);
  NtRemoveCallbackQuiet(w, 11, NtFormSize_CB, 0);
  return 1;
}

void* NtCreateLayout(void* parent_handle, const char*, uifComponent* component, uifAttribute*,
                     int32_t) {
  auto* parent = static_cast<NtWidget*>(parent_handle);
  if (parent == nullptr || parent->window == nullptr) return nullptr;
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) return nullptr;
  // WM_CREATE is sent before CreateWindowExA returns, so this callback has to be in place first.
  NtAddCallback(w, 5, NtFormCreate_CB, 0);
  w->destroy_hook = layout_destroy_hook;
  w->window = CreateWindowExA(0, "UifFormClass", "", WS_CHILD, 0, 0, 0, 0, parent->window,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id)),
                              NtGetInstanceHandle(), nullptr);
  if (w->window == nullptr) {
    Nt_standard_destroy(w);
    return nullptr;
  }
  NtAddCallback(w, 11, NtFormSize_CB, 0);
  w->layout_hook = NtResizeForm;
  NtGetGeometry(w);
  return w;
}
