// The back-end interface: one table of the window-system entries that the
// core calls, installed once by the back end with _uif_set_backend. The
// core never names a back end; an entry left none is a feature the
// installed back end does not have.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

struct uifGraphTop;
struct uifGraphNode;
struct uifGraphLink;
struct uifTreeData;
struct uifTreeNode;
struct Table_data;

struct uifListData;
struct uifOptionData;
struct uifListSelection;
struct NtPixmapImage;
struct NtColorSpec;
struct NtPixmapPoint;

struct uifBackend {
  // Standard operations of every window class.
  uifModifyOp Nt_standard_modify;
  uifInquireOp Nt_standard_inquire;
  uifManageOp Nt_standard_manage;
  uifUnmanageOp Nt_standard_unmanage;
  uifDestroyOp Nt_standard_destroy;

  // Class operations of the back end, each in the widget record's form
  // (the back end adapts its own argument lists).
  uifCreateOp NtCreateSeparator;  // Separator and Sash
  uifUnmanageOp NtUnmanageSeparator;
  uifCreateOp NtCreateLabel;
  uifModifyOp NtModifyButton;  // Label and ToggleButton
  uifCreateOp NtCreateCheckButton;  // ToggleButton
  uifDestroyOp NtDestroyCheckButton;
  uifCreateOp NtCreatePopupButton;
  uifDestroyOp NtDestroyPopupButton;
  uifCreateOp NtCreateTextArea;
  uifModifyOp NtModifyTextArea;
  uifInquireOp NtInquireTextArea;
  uifDestroyOp NtDestroyTextArea;
  uifCreateOp NtCreateMessage;  // the message areas, each with its own icon
  uifCreateOp NtCreateError;
  uifCreateOp NtCreateWarning;
  uifModifyOp NtModifyMessageArea;
  uifCreateOp NtCreateLayout;
  uifCreateOp NtCreateMainWindow;
  uifModifyOp NtModifyMainWindow;

  // Colours and fonts: allocate a colour of kind 3 (named) or 4 (RGB, each
  // component 0 to 100) and store its pixel value, non-zero on success; a
  // font handle for a narrow font name, 0 when there is none.
  int (*NtAllocColor)(int32_t kind, const ZelWchar* name, const int32_t* rgb, intptr_t* pixel);
  intptr_t (*NtGetFontByNameStr)(const char* name);

  // Utilities.
  int (*NtBeep)();
  int (*NtUpdateAllWindows)();
  int (*NtIsJapaneseLocale)();
  const char* (*NtVendor)();

  // Trail playback: playback ended; step mode switched off.
  int (*NtEndTrailMode)();
  int (*NtRemoveStepBox)();

  // The graph's drawing window. The window is the back end's record made
  // by NtGraphCreate; the graph, node and link records are the engine's.
  uifCreateOp NtGraphCreate;
  int (*NtGraphModify)(uifGraphTop* top, uifAttribute* attributes, int32_t count);
  int (*NtGraphInquire)(uifGraphTop* top, uifAttribute* attributes, int32_t count);
  uifManageOp NtGraphManage;
  uifUnmanageOp NtGraphUnmanage;
  uifComponent* (*NtGraphGetComponent)(void* window);
  // Fills the graph's character size, node unit width and node height.
  int (*NtGraphSetMetrics)(void* window, uifGraphTop* top);
  int32_t (*NtGraphGetNodeWidth)(void* window, uifGraphNode* node);
  int (*SysDepGraphDrawNode)(uifGraphTop* top, uifGraphNode* node);
  int (*SysDepGraphEraseNode)(uifGraphTop* top, uifGraphNode* node);
  // Points are x, y pairs in window coordinates.
  int (*NtGraphDrawLinkAsLine)(uifGraphTop* top, uifGraphLink* link, const int32_t* points,
                               int32_t count);
  int (*NtGraphEraseLinkAsLine)(uifGraphTop* top, uifGraphLink* link, const int32_t* points,
                                int32_t count);
  int (*NtGraphScroll)(uifGraphTop* top, int32_t request, int32_t value);
  // Dispatch: the busy state (on with the wait cursor and a repaint of every
  // window; off with the arrow cursor, running the end-of-busy hook first
  // when asked), whether a blocking popup is up, the wait for a notify
  // event announced during playback (1 when it came), and a repaint of
  // every window at once.
  int (*NtBusyBegin)();
  int (*NtBusyEnd)(int32_t run_hook);
  int (*NtBlockingPopupUp)();
  int (*NtNotifyWait)(const char* name);
  int (*NtRepaintAll)();

  // A Tree's drawing window: its component, the gaps between rows and
  // indents, and the attribute window beside the node rows.
  uifComponent* (*SysDepTreeGetComponent)(void* window);
  int (*NtTreeSetNodeGaps)(void* window, int32_t* h_gap, int32_t* v_gap);
  int (*NtTreeCreateAttributeWindow)(void* window, uifTreeData* tree);
  int (*NtTreeDrawNodeAttributes)(uifTreeData* tree, uifTreeNode* node);
  int (*NtTreeEraseNodeAttributes)(uifTreeData* tree, uifTreeNode* node);
  int (*NtTreeScrollAttributeWindow)(uifTreeData* tree, int32_t request, int32_t value);
  // Start-up and the event loop: start the toolkit (non-zero when it
  // started), run the loop until the main frame closes, build the
  // accelerator table from the commands' and macros' shortcut keys.
  int (*NtInitToolkit)(int argc, char** argv, const char* application, const char* title);
  int (*NtMainLoop)();
  int (*NtBuildAcceleratorTable)();
  // The client windows of the main frame: cascade, tile, arrange icons,
  // whether any is iconified.
  int (*NtCascadeClients)();
  int (*NtTileClients)();
  int (*NtArrangeClientIcons)();
  int (*NtIconifiedClients)();
  // Menu bars, cascades and menus, each in the widget record's form.
  uifCreateOp NtCreateMenuBar;
  uifManageOp NtManageMenuBar;
  uifDestroyOp NtDestroyMenuBar;
  uifCreateOp NtCreateMenu;
  uifModifyOp NtModifyMenu;
  uifDestroyOp NtDestroyMenu;
  uifCreateOp NtCreateCascadeButton;
  uifModifyOp NtModifyCascadeButton;
  uifDestroyOp NtDestroyCascadeButtona;
  // A menu loaded onto a cascade and taken off it again (0, or 4).
  int (*NtLinkCascadeToMenu)(uifComponent* menu, void* cascade_handle);
  int (*NtUnloadCascadeMenu)(uifComponent* cascade);
  // The Window menu: clients counted in it, the standard entries shown or
  // greyed for a count of clients, an entry's label with its check mark,
  // a separator of that name made unless present.
  int (*NtWindowMenuClientCount)(uifComponent* cascade);
  int (*NtUpdateWindowMenuItems)(uifComponent* cascade, void* window_menu_data, int32_t flag,
                                 int32_t count);
  int (*Nt_set_winmenu_pixmap)(uifComponent* entry, const ZelWchar* label, int32_t checked);
  int (*NtEnsureMenuSeparator)(uifComponent* menu, const char* name);
  // The topmost blocking popup's component, or none.
  uifComponent* (*NtGetBlockingPopupComponent)();
  // The application's top-level windows shown (an application function
  // is set) or hidden (none is).
  int (*NtShowAppWindows)(int set);

  // The table component: its six operations; the sensitivity and editor
  // navigation mode of its control (inert where the window system has no
  // such state); the row labels of the model sent to the control, and the
  // row-label strip shown (by sending the labels) or hidden.
  uifCreateOp NtTableCreate;
  uifModifyOp NtTableModify;
  uifInquireOp NtTableInquire;
  uifManageOp NtTableManage;
  uifUnmanageOp NtTableUnmanage;
  uifDestroyOp NtTableDestroy;
  int (*NtTableSetSensitive)(void* handle, int32_t sensitive);
  int (*NtTableSetEditorNavigationMode)(void* handle, int32_t mode);
  int (*NtTableSetRowLabels)(Table_data* table);
  int (*NtTableShowRowLabels)(Table_data* table, int32_t shown);

  // Component classes of the core side. Creates take the widget record's
  // arguments unless shown otherwise; the core keeps the class data.
  void* (*NtCreatePushButton)(void* parent, const char* name, uifComponent* component,
                              uifAttribute* attributes, int32_t count, intptr_t bitmap);
  uifDestroyOp NtDestroyPushButton;
  uifCreateOp NtCreateRadioButton;
  uifDestroyOp NtDestroyRadioButton;
  // Adds TAB and the key text to a menu item; tells a button its own key.
  int (*NtAppendMenuShortcut)(void* handle, const ZelWchar* text);
  int (*NtSetButtonAccelerator)(void* handle, const ZelWchar* key, int32_t shift, int32_t ctrl,
                                int32_t alt);
  uifCreateOp NtCreateClient;
  uifModifyOp NtModifyClient;
  uifManageOp NtManageClient;
  uifUnmanageOp NtUnmanageClient;
  uifDestroyOp NtDestroyClient;
  uifComponent* (*NtGetActiveClient)();
  intptr_t (*NtGetShellWindow)();
  int (*NtGetClientAreaSize)(int32_t* width, int32_t* height);
  int (*NtGetScreenSize)(int32_t* width, int32_t* height);
  uifCreateOp NtCreateGauge;
  uifModifyOp NtModifyGauge;
  uifDestroyOp NtDestroyGauge;
  void* (*NtCreateGraphics)(void* parent, const char* name, uifComponent* component,
                            int32_t width, int32_t height);
  uifModifyOp NtModifyGraphics;
  int (*NtResizeGraphics)(void* handle, uifComponent* component, int32_t width, int32_t height);
  uifManageOp NtManageGraphics;
  uifUnmanageOp NtUnmanageGraphics;
  uifDestroyOp NtDestroyGraphics;
  uifCreateOp NtCreateInputPanel;  // InputPanel and Prompt
  uifCreateOp NtCreateDisplayPanel;
  uifModifyOp NtModifyInputPanel;  // InputPanel and Prompt
  uifModifyOp NtModifyDisplayPanel;
  uifInquireOp NtInquireInputPanel;
  uifDestroyOp NtDestroyInputPanel;
  uifCreateOp NtCreatePopup;
  uifModifyOp NtModifyPopup;
  uifManageOp NtManagePopup;
  uifUnmanageOp NtUnmanagePopup;
  uifCreateOp NtCreateScrollbar;
  uifModifyOp NtModifyScrollbar;
  int (*NtScrollbarSetValues)(void* handle, int32_t value, int32_t minimum, int32_t maximum);
  int (*NtScrollbarSetLineStep)(void* handle, int32_t increment);
  int (*NtScrollbarSetPageStep)(void* handle, int32_t increment);
  int (*NtScrollbarRemoveCallbacks)(void* handle);
  uifCreateOp NtCreateToolBar;
  uifModifyOp NtModifyToolBar;
  uifInquireOp NtInquireToolBar;
  int (*NtManageToolBar)(void* handle, int32_t side);
  int (*NtUnmanageToolBar)(void* handle, int32_t side);
  uifDestroyOp NtDestroyToolBar;
  int (*NtInitToolButton)(void* handle);
  int (*NtGetToolButtonStateValues)(uifComponent* button, intptr_t* off, intptr_t* on);
  int (*NtSetToolButtonStateValue)(void* handle, intptr_t value, int32_t set);

  // List and option button.
  uifCreateOp NtCreateList;
  int (*NtModifyList)(uifComponent* component, void* handle, uifListData* data,
                      uifAttribute* attributes, int32_t count);
  uifManageOp NtManageList;
  uifUnmanageOp NtUnmanageList;
  uifDestroyOp NtDestroyList;
  int (*NtListLoadEntries)(void* handle, uifListData* data);
  int32_t (*NtListGetSelections)(uifListData* data, uifComponent* component,
                                 uifListSelection* selection);
  int (*NtListSetSelections)(uifListData* data, const int32_t* positions, int32_t count);
  int (*NtListSetSelectionPolicy)(void* handle, uifListData* data, int32_t policy);
  void* (*NtCreateOptionButton)(void* parent, const char* name, uifComponent* component,
                                intptr_t user_font, intptr_t label_font, int32_t label_position,
                                const ZelWchar* label, uifAttribute* attributes, int32_t count);
  uifModifyOp NtModifyOptionButton;
  uifInquireOp NtInquireOptionButton;
  uifDestroyOp NtDestroyOptionButton;
  int (*NtLoadOptionButtonChoices)(uifOptionData* data, void* handle);
  int (*NtSetOptionButtonLabel)(uifOptionData* data, void* handle, const ZelWchar* text);
  int (*NtSetOptionButtonSensitive)(uifOptionData* data, void* handle, int32_t flag);

  // One-shot timeouts (1 started, 0 when the timer could not be made), the
  // working dialog's Cancel test (1 when a press was waiting; the presses
  // are taken out of the queue).
  int (*NtAddTimeout)(void (*callback)(intptr_t data), intptr_t data, int32_t milliseconds);
  int (*NtWorkingCancelPressed)();

  // Pixmaps and drawing.
  intptr_t (*NtCreateBitmapFromImage)(void* handle, const NtPixmapImage* image);
  int32_t (*NtInitColors)(int32_t count, const NtColorSpec* colors);
  void* (*NtCreateMemoryDC)(int32_t width, int32_t height);
  void (*NtFreeMemoryDC)(void* pixmap);
  int (*NtSetDrawColorAndMode)(int32_t index, int32_t mode);
  int (*NtPixmapFillRect)(void* pixmap, int32_t x, int32_t y, int32_t width, int32_t height);
  int (*NtPixmapSetPoints)(void* pixmap, int32_t count, const NtPixmapPoint* points);
  int (*NtDrawLine)(intptr_t window, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  int (*NtPixmapCopyToWindow)(void* pixmap, int32_t x, int32_t y, int32_t width, int32_t height,
                              intptr_t window, int32_t to_x, int32_t to_y);
  int (*NtPixmapClear)(void* pixmap);

  // Graphics frames and the toolkit hooks: the window of a frame's area,
  // the decoration's size (non-zero when known), the display handle, the
  // debug-menu switch and the hook that takes a short name.
  intptr_t (*NtGetWindow)(void* handle);
  int (*XpGetFrameDims)(int32_t* width, int32_t* height);
  intptr_t (*XpGetDisplay)();
  int (*XpSetDebugMenus)(int32_t value);
  int (*NtNamedHook)(const char* name);
};

// Installs the table (copied); none uninstalls. Classes already registered
// take their back-end operations from the new table.
void _uif_set_backend(const uifBackend* backend);
// The installed table, or none.
const uifBackend* _uif_backend();
