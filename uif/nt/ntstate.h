// Back-end state that the main window, popups, graphics and menus own but
// the loop, the window procedures and the standard operations read, with
// its accessors; the answers of modules not yet present; and the links of
// the loop to the macro, trail and commands modules.
#pragma once
#include <cstdint>

#include "platform/wintypes.h"
#include "uif/nt/ntwidget.h"

// The main frame's record, its MDI client window and the Window menu.
NtWidget* NtGetMainWidget();
void NtSetMainWidget(NtWidget* widget);
HWND NtGetMainWindow();  // the main record's window, or none
HWND NtGetMdiClient();
void NtSetMdiClient(HWND client);
HMENU NtGetWindowMenu();
void NtSetWindowMenu(HMENU menu);

// The windows of the blocking popups, the newest last; the component of the
// record in the last one's user data, none when the array is empty.
uifComponent* NtGetBlockingPopupComponent();
void NtPushBlockingPopup(HWND window);
// 1 when the window was in the array and is now out of it.
int NtRemoveBlockingPopup(HWND window);
int32_t NtBlockingPopupCount();
// The newest blocking popup's window, none when there is none.
HWND NtTopBlockingPopup();

// Set while NtDrawMenuBar runs (the frame's size handler then leaves the
// popups alone).
int NtGetRedrawFlag();
// DrawMenuBar(window) with the flag set around it: its result.
int NtDrawMenuBar(HWND window);

// The status line text the frame resets the status line to.
char* NtStatusText();  // 513 bytes, NUL at 512
void NtSetStatusWindow(HWND window);
HWND NtGetStatusWindow();
// The focus window saved when the main frame was deactivated.
HWND NtGetSavedFocus();
void NtSetSavedFocus(HWND window);

// A label measured again after its text changed; a button recorded as the
// focused entry of its device (both in ntbutton.cpp).
void NtResizeLabel(NtWidget* widget);
void set_button_focus_in_parent(NtWidget* widget);
// Tool buttons standing for a command follow its state (nttoolbar.cpp).
void NtSetToolButtonsForCommand(uifComponent* component, int32_t state);

// What the loop asks of the macro, trail and commands modules. Until a
// module installs its entries they answer as that module inactive: no
// macro step pending, no trail step, nothing to flush, no commands device.
struct NtLoopLinks {
  int (*macro_step_pending)();
  void (*macro_run_step)();
  void (*trail_play_step)();
  void (*trail_flush_pending)();
  uifComponent* (*commands_device)();
  // The shortcut key record of a command component: 1 and its parts, or 0.
  int (*command_shortcut)(uifComponent* command, const char** key, int32_t* shift,
                          int32_t* ctrl, int32_t* alt);
  // The shortcut text shown beside a menu entry that stands for a command
  // or macro with a shortcut key; none otherwise.
  const char* (*item_shortcut_text)(uifComponent* item);
  // The application function is set (the main frame is shown by the loop).
  int (*app_function_set)();
};
const NtLoopLinks* NtGetLoopLinks();
// Installs links (copied; entries left none answer as inactive); none resets.
void NtSetLoopLinks(const NtLoopLinks* links);
