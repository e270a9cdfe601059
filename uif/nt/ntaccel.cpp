// Accelerators from the commands' shortcut keys, and CR buttons.
#include "uif/nt/ntaccel.h"

#include <cstdio>
#include <vector>

#include "platform/winuser.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifcallback.h"
#include "uif/uifsrc/uifcomp.h"

// Builds one Win32 accelerator table from the shortcuts of the commands device's children and
// handles what the keys set off. Building registers each usable shortcut under its widget's id and
// attaches NtAccelerator_CB, which passes a pressed key to the main window as a command. The table
// handle is shared, so one fetched earlier is invalid after a rebuild or destroy. Activation and
// Enter are passed on as component events.
static HACCEL g_table = nullptr;

int NtBuildAcceleratorTable() {
  const NtLoopLinks* links = NtGetLoopLinks();
  uifComponent* commands = links->commands_device();
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(commands, &children);
  if (commands == nullptr || n <= 0) return 1;
  for (int32_t i = 0; i < n; ++i) {
    uifComponent* child = children[i];
    const char* key = nullptr;
    int32_t shift = 0, ctrl = 0, alt = 0;
    if (!links->command_shortcut(child, &key, &shift, &ctrl, &alt)) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "No shortcut sequence, component %s\n",
                            child != nullptr && child->name != nullptr ? child->name : "");
      continue;
    }
    NtWidget* record = NtRecordOf(child);
    // The accelerator sends the widget's id, so a child without a record has nothing to send and
    // gets none.
    if (record == nullptr) continue;
    NtAddAccelerator(key, shift, ctrl, alt, record->id);
    NtAddCallback(record, 46, NtAccelerator_CB, reinterpret_cast<intptr_t>(child));
  }
  std::vector<ACCEL> block(static_cast<size_t>(NtAcceleratorCount()));
  int count = NtTakeAccelerators(block.data(), static_cast<int>(block.size()));
  // With no accelerators collected, an existing table stays in use. Otherwise the old one is
  // destroyed first, as overwriting its handle would leak it.
  if (count > 0) {
    if (g_table != nullptr) DestroyAcceleratorTable(g_table);
    g_table = CreateAcceleratorTable(block.data(), count);
  }
  return 1;
}

HACCEL NtGetAcceleratorTable() { return g_table; }

void NtDestroyAcceleratorTable() {
  if (g_table != nullptr) DestroyAcceleratorTable(g_table);
  g_table = nullptr;
}

int32_t NtAccelerator_CB(NtWidget*, intptr_t, NtEventData* event) {
  _uif_print_diagnostic(UIF_DIAG_MESSAGE,
                        "Accelerator pressed - msg = %%X%x, wParam = %%X%x, lParam = %%X%x\n",
                        static_cast<unsigned>(event->message), static_cast<unsigned>(event->wparam),
                        static_cast<unsigned>(event->lparam));
  if (NtGetBlockingPopupComponent() != nullptr) return 1;
  // Windows puts 1 in the high word of an accelerator's WM_COMMAND and 0 in a menu's. LOWORD
  // leaves the id alone, so 0x00010065 is sent as 0x0065.
  if (HWND frame = NtGetMainWindow())
    SendMessage(frame, event->message, LOWORD(event->wparam), event->lparam);
  return 1;
}

int32_t NtActivate_CB(NtWidget* owner, intptr_t, NtEventData*) {
  if (owner != nullptr && owner->component != nullptr)
    _uif_dispatch_event(owner->component, UIF_REASON_ACTIVATE, nullptr);
  return 0;
}

void NtActivateCrButton(uifComponent* component, int32_t reason, void* call_data,
                        NtWidget* widget) {
  // A given widget decides the target, and `component` is not looked at then.
  if (widget != nullptr) {
    _uif_dispatch_event(widget->component, reason, call_data);
    return;
  }
  if (component == nullptr) return;
  intptr_t value = 0;
  if (!_uif_get_attribute(component, UIF_ATTR_CR_BUTTON, &value) || value == 0) return;
  const char* device = component->device != nullptr ? component->device->name : component->name;
  // A component may have its own default callback or a CR button, not both. With both, the
  // conflict is reported and nothing is dispatched.
  if (_uif_has_callback(component, _uif_default_reason(component->class_id), 1)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Cannot set CR_Button and have a callback \"%s\"@\"%s\"\n",
                          component->name, device);
    return;
  }
  char name[256];
  char* narrow = NtWsToStr(nullptr, reinterpret_cast<const ZelWchar*>(value));
  // The target's name is cut at 255 characters, and a failed conversion gives an empty name for
  // the lookup.
  std::snprintf(name, sizeof name, "%s", narrow != nullptr ? narrow : "");
  uifComponent* target = _uif_find_component(device, name, UIF_SPACE_LIVE);
  if (target == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "CR_Button does not exist \"%s\"@\"%s\"\n", name,
                          device);
    return;
  }
  _uif_dispatch_event(target, reason, call_data);
}
