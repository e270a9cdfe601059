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

// Collects the focusable records below the form (depth first in managed
// order: push, toggle, check, radio and option buttons, panels, tables,
// lists, text areas), sorts them into reading order and, for a Popup,
// appends its standard buttons.
void NtBuildTabOrder(NtWidget* form);
// The form's window got the focus: focus its current entry (the first when
// none), unless this form and entry were the last handled.
void NtFocusCurrent(NtWidget* form);
// Forgets the last form handled (tests).
void NtFocusCurrentReset();
// Forgets it when it is this record, which is being freed (a new record at
// the same address is another form).
void NtFocusForget(NtWidget* form);
// Stores the position of `entry` (a record or a standard-button index) as
// the focus index; -1 when it is not in the order.
void NtSetFocusIndex(NtWidget* form, intptr_t entry);
// BS_DEFPUSHBUTTON on the form's default CR button (a standard button when
// the default is "ok", "apply", "cancel" or "help"), kept in class word 10;
// the clear removes the style.
void NtSetDefaultButton(NtWidget* form);
void NtClearDefaultButton(NtWidget* form);
int NtIsUnmanaged(NtWidget* record);
// A click of a button window: WM_COMMAND with its id and BN_CLICKED to
// its parent.
void NtPressButton(HWND button);
// Enter in a Popup (popup true) or Client window: 1 when it pressed a
// button, double-clicked a list or left the key to a table; 0 when the key
// goes on like any other message.
int NtDialogEnter(NtWidget* form, bool popup);
