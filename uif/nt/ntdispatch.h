// Event-to-callback dispatch: the reason table, the handler list walked for
// every message of interest, and the accelerator key list.
#pragma once
#include <cstdint>

#include "platform/winctl.h"
#include "platform/wintypes.h"
#include "uif/nt/ntwidget.h"

constexpr int32_t NT_REASON_COUNT = 52;

struct NtReasonTemplate {
  int32_t reason;
  UINT message;
  int32_t by_id;
  int32_t code;
};

struct NtEventData {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// 1 lets the walk go on; any other value ends it.
using NtCallbackFn = int32_t (*)(NtWidget* owner, intptr_t client_data, NtEventData* event);

// The row of a reason; null outside 0-51.
const NtReasonTemplate* NtReasonRow(int32_t reason);

// 1 added (after the entries already there), 0 for a reason outside 0-51.
int NtAddCallback(NtWidget* owner, int32_t reason, NtCallbackFn handler, intptr_t client_data);
// Removes the first entry with all four equal: 1, or 0 when there is none.
// Inside a walk the walk ends (and the walks it is nested in).
int NtRemoveCallback(NtWidget* owner, int32_t reason, NtCallbackFn handler, intptr_t client_data);
// The same, leaving the walks going; answers 1.
int NtRemoveCallbackQuiet(NtWidget* owner, int32_t reason, NtCallbackFn handler,
                          intptr_t client_data);
// Calls the handlers matching the message, in registration order: the
// number called.
// Removes every handler of `owner`, quietly, as its record is freed: a
// handler of a freed record never runs and its record is never read again.
void NtForgetCallbacksOf(NtWidget* owner);
int NtDispatchEvent(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Entries in the list, dead ones waiting to be freed included (tests).
int NtCallbackCount();

// Flags of an accelerator record.
constexpr uint8_t NT_FVIRTKEY = 1;
constexpr uint8_t NT_FSHIFT = 4;
constexpr uint8_t NT_FCONTROL = 8;
constexpr uint8_t NT_FALT = 16;


// Virtual-key code of a shortcut key name: "F<digits>" up to 3 characters,
// "DEL" in any case; else a warning and 0.
int32_t NtKeyNameToVirtualKey(const char* name);
// Puts an accelerator in front of the list: a one-character name is the
// character itself, others go through NtKeyNameToVirtualKey.
void NtAddAccelerator(const char* name, int shift, int ctrl, int alt, int32_t id);
// The list newest first into `out` (room for `capacity`); answers the count
// and empties the list.
int NtTakeAccelerators(ACCEL* out, int capacity);
int NtAcceleratorCount();
