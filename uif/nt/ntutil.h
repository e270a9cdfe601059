// Back-end utilities: one-shot timeouts, text conversions between wide and
// multibyte strings, line-end conversions, and the entries that have no
// work to do on this platform.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "platform/winuser.h"
#include "uif/nt/ntwidget.h"

// The window that owns the timers: the main frame unless one is set here.
void NtSetTimerWindow(HWND window);
HWND NtGetTimerWindow();

using NtTimeoutFn = void (*)(intptr_t data);
// 1 started, 0 when the timer could not be made (nothing kept).
int NtAddTimeout(NtTimeoutFn callback, intptr_t data, uint32_t milliseconds);
// The timer procedure: kills the timer, then calls the timeout once.
void NtTimeout_CB(HWND window, UINT message, UINT_PTR id, DWORD time);
// Timeouts still pending.
int NtPendingTimeouts();

// Conversions; a null input gives null. Without a buffer of the caller's
// the answer is a shared buffer, valid until the next such call.
// NtWsToStr's buffer needs 4 bytes a wide unit plus 1.
char* NtWsToStr(char* buffer, const ZelWchar* wide);
ZelWchar* NtStrToWs(ZelWchar* buffer, const char* narrow);
char* NtStrCopy(char* buffer, const char* text);
// New strings (release with rlsmem).
char* NtLfToCrLf(const char* text);
char* NtCrLfToLf(const char* text);
ZelWchar* NtWideLfToCrLf(const ZelWchar* text);
ZelWchar* NtWideCrLfToLf(const ZelWchar* text);
// No block: a new one; size 0: the block released, null; else resized.
void* NtRealloc(void* block, int32_t size);

// Inert entries: each prints its notice at UIF_DEBUG_LEVEL above 2.
int NtTableSetEditorNavigationMode();
int NtAllocColor();
int NtDestroyCascadeButtona();
int NtDestroyMenu();
int NtGetCascadeData();
int NtGetDefaultFontName();
int NtGetFontByNameStr();
int NtGetShellWindow();
int NtGetWindow();
int NtRemoveStepBox();
int WINDOW_CLIP_BOX_HEIGHT();
int WINDOW_CLIP_BOX_WIDTH();
int WINDOW_CLIP_BOX_X();
int WINDOW_CLIP_BOX_Y();
int XpGetDisplay();
int XpGetFrameDims(int32_t* width, int32_t* height);
int XpSetDebugMenus();
int NtTableSetSensitive();
const char* NtVendor();
int NtIconifiedClients();
int NtEndTrailMode();
// Silent ones.
int NtEndBusy();
int NtSetBusyState(int on);
int NtWaitForNotifyEvent();

// Text measuring in a window's DC.
int32_t NtGetTextWidth(HWND window, const char* text);
int32_t NtGetWidthOfChars(NtWidget* record, int32_t n);   // n x the width of "M"
int32_t NtGetHeightOfLines(NtWidget* record, int32_t n);  // n x (tmHeight + 6)
// The MDI client's client size and the screen size; either output may be none. 1.
int NtGetClientAreaSize(int32_t* width, int32_t* height);
int NtGetScreenSize(int32_t* width, int32_t* height);
// SetWindowText; a "Static" window's client area is first filled with its
// class brush so a shorter text leaves nothing behind. 1.
int NtSetWindowText(HWND window, const char* text);

// The wait cursor (on) or the arrow, while the busy cursor is allowed. 1.
int NtSetBusyCursor(int on);
// Answers the previous permission.
int NtSetBusyCursorAllowed(int allowed);
// UpdateWindow on every window under the main frame and on its owned
// top-level windows with theirs. 1.
int NtUpdateAllWindows();
int NtBeep();
// TAB and the shortcut text after a menu entry's label; the shortcut is cut
// so the label stays within 255 characters. 1.
int NtAppendMenuShortcut(NtWidget* record, const char* shortcut);
int NtIsJapaneseLocale();
// Asked of the screen once.
int NtIsPaletteDisplay();
// Forgets the cached palette answer (tests).
void NtPaletteDisplayReset();
