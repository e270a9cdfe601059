// The main frame (Main component) and the MDI Client windows: the frame's
// geometry, message list and status line, docked tool bars, the showing and
// hiding of the application's windows, the Client operations and the
// Window-menu commands.
#pragma once
#include <cstdint>

#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/uifclasses.h"

// Attributes of Main and Client.
constexpr int32_t NT_ATTR_MESSAGES_OFF = 12;
constexpr int32_t NT_ATTR_TITLE = 15;
constexpr int32_t NT_ATTR_VISIBLE_ITEM_COUNT = 29;
constexpr int32_t NT_ATTR_HELP_TEXT = 69;
constexpr int32_t NT_ATTR_ICON_TITLE = 112;
constexpr int32_t NT_ATTR_POSITION = 143;
constexpr int32_t NT_ATTR_SCREEN_SIZE = 258;
constexpr int32_t NT_ATTR_ACTIVATE_CLIENT = 4103;
constexpr int32_t NT_ATTR_ASPECT_RATIO = 4105;
constexpr int32_t NT_ATTR_RAISE = 4107;
constexpr int32_t NT_ATTR_RESTORE_CLIENT = 4108;
constexpr int32_t NT_ATTR_WINDOW_EVENT_OPTIONS = 10250;

// Message lines of the frame's list when Main gives no VisibleItemCount.
constexpr int32_t NT_DEFAULT_MESSAGE_LINES = 4;

// Docking sides of tool bars.
constexpr int32_t NT_DOCK_LEFT = 31;
constexpr int32_t NT_DOCK_RIGHT = 32;
constexpr int32_t NT_DOCK_TOP = 33;
constexpr int32_t NT_DOCK_BOTTOM = 34;

// Class words of a Client record.
constexpr int NT_CW_CLIENT_OPTIONS = 13;  // WindowEventOptions: three int32
constexpr int NT_CW_CLIENT_PLACED = 17;   // placed once
constexpr int NT_CW_CLIENT_COUNTED = 18;  // counted among the Clients

// The three option words of a Client window.
struct NtClientOptions {
  int32_t flags;     // bit 0: maximise is valid
  int32_t maximise;  // not 0: open maximised
  int32_t decorated;  // 1: caption and frame
};
static_assert(sizeof(NtClientOptions) == 12);

// The frame's outer rectangle for a screen and Main's attributes; x and y
// are CW_USEDEFAULT for the default position. Warns about a bad Position.
struct NtFrameGeometry {
  int32_t x, y, width, height;
  int32_t messages_off;
  int32_t lines;
};
NtFrameGeometry NtMainFrameGeometry(int32_t screen_width, int32_t screen_height,
                                    const uifAttribute* attributes, int32_t count);

void* NtCreateMainWindow(void* parent, const char* name, uifComponent* component,
                         uifAttribute* attributes, int32_t count);
int NtModifyMainWindow(uifComponent* component, void* widget, uifAttribute* attributes,
                       int32_t count);
HWND NtGetMessageList();
// Destroys the frame and frees its records (a failed creation; tests).
void NtReleaseMainWindow();

int32_t NtQuit_CB(NtWidget* owner, intptr_t data, NtEventData* event);
int32_t NtFrameSize_CB(NtWidget* owner, intptr_t data, NtEventData* event);
int32_t NtFrameFocus_CB(NtWidget* owner, intptr_t data, NtEventData* event);
int32_t NtFrameSysCommand_CB(NtWidget* owner, intptr_t data, NtEventData* event);

// Docked tool bars: the bar record of a side, or none.
NtWidget* NtGetDockedToolBar(int32_t side);
// 1 when the side code of the bar's tool-bar data is 31-34 (then docked there).
int NtSetDockedToolBar(NtWidget* bar);
// Forgets the docked bars (the frame and tests start over with it).
void NtClearDockedToolBars();
void NtLayoutDockedToolBars(int32_t width, int32_t height);

// Hides the application's windows (set 0) or shows them again (set 1).
int NtShowAppWindows(int set);

void* NtCreateClient(void* parent, const char* name, uifComponent* component,
                     uifAttribute* attributes, int32_t count);
int NtManageClient(void* widget, uifComponent* component);
int NtUnmanageClient(void* widget, uifComponent* component);
int NtModifyClient(uifComponent* component, void* widget, uifAttribute* attributes,
                   int32_t count);
int NtDestroyClient(void* widget, uifComponent* component);
int32_t NtClientMove_CB(NtWidget* owner, intptr_t data, NtEventData* event);
int32_t NtClientSysCommand_CB(NtWidget* owner, intptr_t data, NtEventData* event);
int32_t NtClientNcActivate_CB(NtWidget* owner, intptr_t data, NtEventData* event);
int32_t NtClientSetFocus_CB(NtWidget* owner, intptr_t data, NtEventData* event);

int NtCascadeClients();
int NtTileClients();
int NtArrangeClientIcons();
uifComponent* NtGetActiveClient();
int32_t NtGetClientCount();
uifClientData* NtGetClientData(NtWidget* widget);
int NtIsVersion4OrLater();
// Forgets the Client count and the cascade position (tests).
void NtResetClients();
