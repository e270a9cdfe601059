// Popup windows: create, manage, unmanage and modify, the stacking of
// blocking and non-blocking popups and the frame's minimised state.
#pragma once
#include <cstdint>

#include "platform/wintypes.h"
#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntwidget.h"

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

// The Popup class: dialogs, blocking (modal in effect, with a row of
// standard buttons OK, Apply, Cancel, Help) or non-blocking.

constexpr int32_t NT_ATTR_BLOCKING = 30;
constexpr int32_t NT_ATTR_APPLY_BUTTON = 128;
constexpr int32_t NT_ATTR_HELP_BUTTON = 129;
constexpr int32_t NT_ATTR_OK_BUTTON = 130;
constexpr int32_t NT_ATTR_CANCEL_BUTTON = 131;
constexpr int32_t NT_ATTR_APPLY_LABEL = 132;
constexpr int32_t NT_ATTR_HELP_LABEL = 133;
constexpr int32_t NT_ATTR_OK_LABEL = 134;
constexpr int32_t NT_ATTR_CANCEL_LABEL = 135;

// Class words of a popup: the standard buttons (0-3, in the order OK,
// Apply, Cancel, Help), their widths (4-7), the row height, the row placed.
constexpr int NT_CW_STD_BUTTON = 0;
constexpr int NT_CW_STD_WIDTH = 4;
constexpr int NT_CW_ROW_HEIGHT = 8;
constexpr int NT_CW_ROW_PLACED = 9;

void* NtCreatePopup(void* parent, const char* name, uifComponent* component,
                    uifAttribute* attributes, int32_t count);
int NtManagePopup(void* widget, uifComponent* component);
int NtUnmanagePopup(void* widget, uifComponent* component);
int NtModifyPopup(uifComponent* component, void* widget, uifAttribute* attributes, int32_t count);
int NtPopupDestroy_CB(NtWidget* widget);

int32_t NtPopupOk_CB(NtWidget* owner, intptr_t data, NtEventData* event);
int32_t NtPopupApply_CB(NtWidget* owner, intptr_t data, NtEventData* event);
int32_t NtPopupCancel_CB(NtWidget* owner, intptr_t data, NtEventData* event);
int32_t NtPopupHelp_CB(NtWidget* owner, intptr_t data, NtEventData* event);
int32_t NtPopupSysCommand_CB(NtWidget* owner, intptr_t data, NtEventData* event);
int32_t NtPopupSetFocus_CB(NtWidget* owner, intptr_t data, NtEventData* event);
LRESULT NtStdButtonWndProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam);

// Places the window centred over the reference, kept on the screen.
void NtCenterWindow(HWND window, HWND reference);
// The x offset of the button row: centred in the client width when it
// fits (then the width grows by nothing), else 0 and the growth.
struct NtButtonRow {
  int32_t offset;
  int32_t grow;
};
NtButtonRow NtButtonRowPlacement(const int32_t* widths, int n, int32_t client_width);
// 1 when Cancel of the top blocking popup was clicked since the last call:
// its queued clicks are taken away.
int NtWorkingCancelPressed();
