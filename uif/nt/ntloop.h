// The event pump's helpers: the drain after a macro step, the list of
// Graphics windows awaiting their first paint, and the forwarding of TAB
// and Enter to the enclosing dialog window.
#pragma once
#include <cstdint>

#include "platform/winuser.h"

// Graphics windows waiting for their first paint.
void NtAddPendingPaint(HWND window);
void NtRemovePendingPaint(HWND window);
// Live, visible windows of the list: a hidden or destroyed one waits for a
// paint that never comes.
int32_t NtPendingPaintCount();

// Takes every queued message: window life-cycle, size and paint messages are
// dispatched, input is dropped. A WM_QUIT met here ends the drain and is
// posted again with its code, so the loop still ends. The count taken.
int32_t NtDrainEvents();
// Whether the last drain met a WM_QUIT (and posted it again).
bool NtDrainMetQuit();
// Whether a message the drain dispatches rather than drops.
bool NtDrainKeeps(UINT message);

// TAB, or Enter outside an Edit control, typed in a child of a
// "UifPopupClass" or "UifApplicationClass" window is sent to that window:
// 1, and the message is neither translated nor dispatched. Else 0.
int NtForwardDialogKey(const MSG* message);

// Whether the main frame still hands a message its handlers took to the
// default frame procedure: WM_COMMAND, and WM_SYSCOMMAND other than a close
// (whose low four bits the system may set), which the application decides.
bool NtFramePassesHandled(UINT message, WPARAM wparam);
