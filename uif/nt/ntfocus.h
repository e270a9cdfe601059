// Keyboard focus inside Popup and Client windows: the tab order in reading
// order and the TAB and Shift+TAB steps through it.
#pragma once
#include <cstdint>

#include "platform/wintypes.h"
#include "uif/nt/ntwidget.h"

// Entries 0-3 of a tab order are the standard buttons OK, Apply, Cancel,
// Help of a Popup; any other entry is an NtWidget pointer.
inline bool NtIsStandardButtonEntry(intptr_t entry) { return entry >= 0 && entry <= 3; }

// Reorders `rects` positions into reading order: smallest top first, then
// smallest left, the first found on ties. `order` receives n positions.
void NtReadingOrder(const RECT* rects, int32_t n, int32_t* order);
// Sorts the form's tab order (records only) by their windows' screen
// rectangles, then appends the present standard buttons (windows in class
// words 0-3) in the order OK, Apply, Cancel, Help.
void NtSortTabOrder(NtWidget* form, bool popup);
// Empties the tab order; focus index -1.
void NtClearTabOrder(NtWidget* form);
// The position TAB (shift false) or Shift+TAB moves to from `start`,
// skipping insensitive records; -1 for an empty order.
int32_t NtFocusStep(const intptr_t* order, int32_t n, int32_t start, bool shift);
// TAB in the form's window: focuses the next entry and stores its position.
void NtFocusNext(NtWidget* form);
