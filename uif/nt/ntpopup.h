// Popup windows: the array of managed non-blocking popups and their hiding
// while the main frame is minimised.
#pragma once
#include <cstdint>

#include "platform/wintypes.h"

// Class word of a non-blocking popup hidden because the frame was minimised.
constexpr int NT_CW_HIDDEN_BY_MINIMISE = 20;

// The managed non-blocking popups in manage order.
void NtAddNonBlockingPopup(HWND window);
// 1 when the window was in the array and is now out of it.
int NtRemoveNonBlockingPopup(HWND window);
int32_t NtNonBlockingPopupCount();
HWND NtNonBlockingPopupAt(int32_t index);
// Hides every non-blocking popup, marking it; shows again the marked ones.
void NtHideNonBlockingPopups();
void NtRestoreNonBlockingPopups();
