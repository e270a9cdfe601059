// Fills the core's back-end table with the entries of this back end.
#include "uif/nt/ntbackend.h"

#include "uif/nt/ntaccel.h"
#include "uif/nt/ntbutton.h"
#include "uif/nt/ntformsize.h"
#include "uif/nt/ntgauge.h"
#include "uif/nt/ntlist.h"
#include "uif/nt/ntloop.h"
#include "uif/nt/ntmain.h"
#include "uif/nt/ntmenu.h"
#include "uif/nt/ntmessage.h"
#include "uif/nt/ntoption.h"
#include "uif/nt/ntpopup.h"
#include "uif/nt/ntscroll.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/nttable.h"
#include "uif/nt/nttextarea.h"
#include "uif/nt/ntgraph.h"
#include "uif/nt/ntgraphics.h"
#include "uif/nt/nttreeattr.h"
#include "uif/nt/nttoolbar.h"
#include "uif/nt/ntwndproc.h"
#include "uif/nt/ntutil.h"

// The standard operations in the widget record's argument lists.
static int modify_op(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  // The core hands its widget handles over as void*. The cast is unchecked, so the handle must be
  // an NtWidget record and not some other pointer.
  return Nt_standard_modify(c, static_cast<NtWidget*>(handle), a, n);
}
static int inquire_op(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  return Nt_standard_inquire(c, static_cast<NtWidget*>(handle), a, n);
}
// Managing, unmanaging and destroying work on the record alone. The component is in the signature
// because the table's entry type has it, and is dropped.
static int manage_op(void* handle, uifComponent*) {
  return Nt_standard_manage(static_cast<NtWidget*>(handle));
}
static int unmanage_op(void* handle, uifComponent*) {
  return Nt_standard_unmanage(static_cast<NtWidget*>(handle));
}
static int destroy_op(void* handle, uifComponent*) {
  return Nt_standard_destroy(static_cast<NtWidget*>(handle));
}

// The inert colour and font entries in the table's argument lists.
static int alloc_color(int32_t, const ZelWchar*, const int32_t*, intptr_t*) {
  // The requested colour has no influence on the answer. The intptr_t result slot is not written
  // here, so a caller must not read a colour from it.
  return NtAllocColor();
}
// The font name is dropped, so each name gets the answer of the same call.
static intptr_t font_by_name(const char*) { return NtGetFontByNameStr(); }

// The entries the core reaches in its own argument lists.
static int append_shortcut(void* handle, const ZelWchar* text) {
  char* narrow = NtWsToStr(nullptr, text);
  // A failed conversion is passed on as an empty string, so NtAppendMenuShortcut is not handed a
  // null text.
  return NtAppendMenuShortcut(static_cast<NtWidget*>(handle), narrow != nullptr ? narrow : "");
}
// Reports success without setting anything. The accelerator table takes its keys from the
// commands' shortcuts in NtBuildAcceleratorTable, not from single buttons.
static int button_accelerator(void*, const ZelWchar*, int32_t, int32_t, int32_t) { return 1; }
static intptr_t shell_window() { return NtGetShellWindow(); }
static int add_timeout(void (*callback)(intptr_t), intptr_t data, int32_t ms) {
  // A negative time becomes 0. Cast straight to unsigned, -1 would be 4294967295 ms, a wait of
  // about 49 days.
  return NtAddTimeout(callback, data, static_cast<uint32_t>(ms < 0 ? 0 : ms));
}
// The handle is ignored, so the call does not find the window of a particular widget.
static intptr_t frame_window(void*) { return NtGetWindow(); }
static intptr_t display() { return XpGetDisplay(); }
// The flag is not passed on, so switching on and switching off make the same call.
static int debug_menus(int32_t) { return XpSetDebugMenus(); }
// Answers 0 for any name, as no named hook is looked up here.
static int named_hook(const char*) { return 0; }
static int destroy_cascade(void* handle, uifComponent*) {
  return NtReleaseCascade(static_cast<NtWidget*>(handle));
}
// Both arguments are dropped, so NtDestroyMenu is not told which menu the core meant.
static int destroy_menu(void*, uifComponent*) { return NtDestroyMenu(); }
static int link_cascade(uifComponent* menu, void* cascade) {
  return NtLinkCascadeToMenu(menu, cascade);
}

// The busy state of a callback: the wait cursor and every window repainted;
// at its end, the end-of-busy hook when asked, then the arrow.
static int busy_begin() {
  // State and cursor are set before the repaint, so whatever is redrawn by it is drawn in the busy
  // state. The repaint's result is the answer.
  NtSetBusyState(1);
  NtSetBusyCursor(1);
  return NtUpdateAllWindows();
}
static int busy_end(int32_t run_hook) {
  // The hook runs while the busy state is still set, and the cursor changes back last. No nesting
  // is counted in these two functions: an inner end clears the state for the outer caller too.
  if (run_hook) NtEndBusy();
  NtSetBusyState(0);
  return NtSetBusyCursor(0);
}
static int main_loop() {
  // The call returns when the loop has ended, so the 1 reports a finished loop and not a started
  // one.
  NtMainLoop();
  return 1;
}

// Reduces the component pointer to 1 or 0. The table also carries NtGetBlockingPopupComponent
// itself for a caller that needs the component.
static int blocking_popup_up() { return NtGetBlockingPopupComponent() != nullptr ? 1 : 0; }
// The name is not passed on, so it cannot select which event is waited for.
static int notify_wait(const char*) { return NtWaitForNotifyEvent(); }

// The table is built on the first call and stays at one address until the program ends, so callers
// may keep the pointer but must not free it. C++ runs this initialisation once even if several
// threads arrive together.
const uifBackend* NtBackend() {
  static const uifBackend table = [] {
    // The empty braces matter: an entry without an assignment below is then null, or the default
    // its struct gives it, and not an indeterminate pointer.
    uifBackend b{};
    // These five go through the wrappers above because their argument lists differ from the
    // table's. Functions of the matching type are assigned directly, so a changed signature stops
    // the build at its line here.
    b.Nt_standard_modify = modify_op;
    b.Nt_standard_inquire = inquire_op;
    b.Nt_standard_manage = manage_op;
    b.Nt_standard_unmanage = unmanage_op;
    b.Nt_standard_destroy = destroy_op;
    b.NtCreateTextArea = NtCreateTextArea;
    b.NtModifyTextArea = NtModifyTextArea;
    b.NtInquireTextArea = NtInquireTextArea;
    b.NtDestroyTextArea = NtDestroyTextArea;
    b.NtCreateInputPanel = NtCreateInputPanel;
    b.NtCreateDisplayPanel = NtCreateDisplayPanel;
    // The modify entries of the two panels lead to input_panel and info_panel, so a search for
    // functions with the entries' names will not find the code that runs.
    b.NtModifyInputPanel = input_panel;
    b.NtModifyDisplayPanel = info_panel;
    b.NtInquireInputPanel = NtInquireInputPanel;
    b.NtDestroyInputPanel = NtDestroyInputPanel;
    b.NtCreateList = NtCreateList;
    b.NtModifyList = NtModifyList;
    b.NtManageList = NtManageList;
    b.NtUnmanageList = NtUnmanageList;
    b.NtDestroyList = NtDestroyList;
    b.NtListLoadEntries = NtListLoadEntries;
    b.NtListGetSelections = NtListGetSelections;
    b.NtListSetSelections = NtListSetSelections;
    b.NtListSetSelectionPolicy = NtListSetSelectionPolicy;
    b.NtCreatePushButton = NtCreatePushButton;
    b.NtDestroyPushButton = NtDestroyPushButton;
    // A PopupButton is a push button that opens its popup.
    b.NtCreatePopupButton = NtCreatePopupButton;
    b.NtDestroyPopupButton = NtDestroyPushButton;
    b.NtCreateCheckButton = NtCreateCheckButton;
    b.NtDestroyCheckButton = NtDestroyCheckButton;
    b.NtCreateRadioButton = NtCreateRadioButton;
    b.NtDestroyRadioButton = NtDestroyRadioButton;
    b.NtCreateLabel = NtCreateLabel;
    b.NtCreateSeparator = NtCreateSeparator;
    b.NtUnmanageSeparator = NtUnmanageSeparator;
    b.NtModifyButton = NtModifyButton;
    // Messages, errors and warnings have a create entry each but share the one modify entry after
    // them.
    b.NtCreateMessage = NtCreateMessage;
    b.NtCreateError = NtCreateError;
    b.NtCreateWarning = NtCreateWarning;
    b.NtModifyMessageArea = NtModifyMessageArea;
    b.NtCreateOptionButton = NtCreateOptionButton;
    b.NtModifyOptionButton = NtModifyOptionButton;
    b.NtInquireOptionButton = NtInquireOptionButton;
    b.NtDestroyOptionButton = NtDestroyOptionButton;
    b.NtLoadOptionButtonChoices = NtLoadOptionButtonChoices;
    b.NtSetOptionButtonLabel = NtSetOptionButtonLabel;
    b.NtSetOptionButtonSensitive = NtSetOptionButtonSensitive;
    b.NtTableCreate = NtTableCreate;
    b.NtTableModify = NtTableModify;
    b.NtTableInquire = NtTableInquire;
    b.NtTableManage = NtTableManage;
    b.NtTableUnmanage = NtTableUnmanage;
    b.NtTableDestroy = NtTableDestroy;
    // This entry and the next are filled from functions whose names end in Entry and differ from
    // the field names.
    b.NtTableSetSensitive = NtTableSetSensitiveEntry;
    b.NtTableSetEditorNavigationMode = NtTableSetEditorNavigationEntry;
    b.NtTableSetRowLabels = NtTableSetRowLabels;
    b.NtTableShowRowLabels = NtTableShowRowLabels;
    b.NtBeep = NtBeep;
    // The same function also fills NtRepaintAll and runs in busy_begin, so a change to it reaches
    // all three uses.
    b.NtUpdateAllWindows = NtUpdateAllWindows;
    b.NtIsJapaneseLocale = NtIsJapaneseLocale;
    b.NtAppendMenuShortcut = append_shortcut;
    b.NtSetButtonAccelerator = button_accelerator;
    b.NtGetShellWindow = shell_window;
    b.NtGetClientAreaSize = NtGetClientAreaSize;
    b.NtGetScreenSize = NtGetScreenSize;
    b.NtAddTimeout = add_timeout;
    b.NtGetWindow = frame_window;
    b.XpGetFrameDims = XpGetFrameDims;
    b.XpGetDisplay = display;
    b.XpSetDebugMenus = debug_menus;
    b.NtNamedHook = named_hook;
    b.NtBusyBegin = busy_begin;
    b.NtBusyEnd = busy_end;
    b.NtBlockingPopupUp = blocking_popup_up;
    b.NtNotifyWait = notify_wait;
    b.NtRepaintAll = NtUpdateAllWindows;
    b.NtAllocColor = alloc_color;
    b.NtGetFontByNameStr = font_by_name;
    b.NtVendor = NtVendor;
    b.NtEndTrailMode = NtEndTrailMode;
    b.NtRemoveStepBox = NtRemoveStepBox;
    b.NtInitToolkit = NtInitToolkit;
    b.NtMainLoop = main_loop;
    // Building the accelerator table has an entry, destroying it has none:
    // NtDestroyAcceleratorTable must be called directly.
    b.NtBuildAcceleratorTable = NtBuildAcceleratorTable;
    b.NtGetBlockingPopupComponent = NtGetBlockingPopupComponent;
    b.NtCreateMenuBar = NtCreateMenuBar;
    b.NtManageMenuBar = NtManageMenuBar;
    b.NtDestroyMenuBar = NtDestroyMenuBar;
    b.NtCreateMenu = NtCreateMenu;
    b.NtModifyMenu = NtModifyMenu;
    b.NtDestroyMenu = destroy_menu;
    b.NtCreateCascadeButton = NtCreateCascadeButton;
    b.NtModifyCascadeButton = NtModifyCascadeButton;
    // The closing 'a' belongs to the field's name. The entry ends in NtReleaseCascade, by way of
    // destroy_cascade.
    b.NtDestroyCascadeButtona = destroy_cascade;
    b.NtLinkCascadeToMenu = link_cascade;
    b.NtUnloadCascadeMenu = NtUnloadCascadeMenu;
    b.NtWindowMenuClientCount = NtWindowMenuClientCount;
    b.NtUpdateWindowMenuItems = NtUpdateWindowMenuItems;
    b.Nt_set_winmenu_pixmap = Nt_set_winmenu_pixmap;
    b.NtEnsureMenuSeparator = NtEnsureMenuSeparator;
    b.NtCreateToolBar = NtCreateToolBar;
    b.NtModifyToolBar = NtModifyToolBar;
    b.NtInquireToolBar = NtInquireToolBar;
    b.NtManageToolBar = NtManageToolBar;
    b.NtUnmanageToolBar = NtUnmanageToolBar;
    b.NtDestroyToolBar = NtDestroyToolBar;
    b.NtInitToolButton = NtInitToolButton;
    b.NtGetToolButtonStateValues = NtGetToolButtonStateValues;
    b.NtSetToolButtonStateValue = NtSetToolButtonStateValue;
    b.NtCreateMainWindow = NtCreateMainWindow;
    b.NtModifyMainWindow = NtModifyMainWindow;
    b.NtShowAppWindows = NtShowAppWindows;
    b.NtCreateClient = NtCreateClient;
    b.NtModifyClient = NtModifyClient;
    b.NtManageClient = NtManageClient;
    b.NtUnmanageClient = NtUnmanageClient;
    b.NtDestroyClient = NtDestroyClient;
    b.NtGetActiveClient = NtGetActiveClient;
    b.NtCascadeClients = NtCascadeClients;
    b.NtTileClients = NtTileClients;
    b.NtArrangeClientIcons = NtArrangeClientIcons;
    // Creation is the one layout operation with an entry of its own in this table.
    b.NtCreateLayout = NtCreateLayout;
    b.NtCreateGauge = NtCreateGauge;
    b.NtModifyGauge = NtModifyGauge;
    b.NtDestroyGauge = NtDestroyGauge;
    b.NtCreateGraphics = NtCreateGraphics;
    b.NtModifyGraphics = NtModifyGraphics;
    b.NtResizeGraphics = NtResizeGraphics;
    b.NtManageGraphics = NtManageGraphics;
    b.NtUnmanageGraphics = NtUnmanageGraphics;
    b.NtDestroyGraphics = NtDestroyGraphics;
    b.NtCreateBitmapFromImage = NtCreateBitmapFromImage;
    b.NtInitColors = NtInitColors;
    b.NtCreateMemoryDC = NtCreateMemoryDC;
    b.NtFreeMemoryDC = NtFreeMemoryDC;
    b.NtSetDrawColorAndMode = NtSetDrawColorAndMode;
    b.NtPixmapFillRect = NtPixmapFillRect;
    b.NtPixmapSetPoints = NtPixmapSetPoints;
    b.NtDrawLine = NtDrawLine;
    b.NtPixmapCopyToWindow = NtPixmapCopyToWindow;
    b.NtPixmapClear = NtPixmapClear;
    // Graphs get create, modify, inquire, manage and unmanage entries but, unlike tables, no
    // destroy entry of their own.
    b.NtGraphCreate = NtGraphCreate;
    b.NtGraphModify = NtGraphModify;
    b.NtGraphInquire = NtGraphInquire;
    b.NtGraphManage = NtGraphManage;
    b.NtGraphUnmanage = NtGraphUnmanage;
    b.NtGraphGetComponent = NtGraphGetComponent;
    b.NtGraphSetMetrics = NtGraphSetMetrics;
    b.NtGraphGetNodeWidth = NtGraphGetNodeWidth;
    // Nodes are drawn and erased by SysDep functions while the links below use NtGraph ones, so a
    // change to graph drawing may have to touch both groups.
    b.SysDepGraphDrawNode = SysDepGraphDrawNode;
    b.SysDepGraphEraseNode = SysDepGraphEraseNode;
    b.NtGraphDrawLinkAsLine = NtGraphDrawLinkAsLine;
    b.NtGraphEraseLinkAsLine = NtGraphEraseLinkAsLine;
    b.NtGraphScroll = NtGraphScroll;
    b.SysDepTreeGetComponent = SysDepTreeGetComponent;
    b.NtTreeSetNodeGaps = NtTreeSetNodeGaps;
    b.NtTreeCreateAttributeWindow = NtTreeCreateAttributeWindow;
    b.NtTreeDrawNodeAttributes = NtTreeDrawNodeAttributes;
    b.NtTreeEraseNodeAttributes = NtTreeEraseNodeAttributes;
    b.NtTreeScrollAttributeWindow = NtTreeScrollAttributeWindow;
    b.NtCreateScrollbar = NtCreateScrollbar;
    b.NtModifyScrollbar = NtModifyScrollbar;
    b.NtScrollbarSetValues = NtScrollbarSetValues;
    b.NtScrollbarSetLineStep = NtScrollbarSetLineStep;
    b.NtScrollbarSetPageStep = NtScrollbarSetPageStep;
    b.NtScrollbarRemoveCallbacks = NtScrollbarRemoveCallbacks;
    b.NtCreatePopup = NtCreatePopup;
    b.NtModifyPopup = NtModifyPopup;
    b.NtManagePopup = NtManagePopup;
    b.NtUnmanagePopup = NtUnmanagePopup;
    b.NtWorkingCancelPressed = NtWorkingCancelPressed;
    // The filled table initialises the const static above, and its entries are not to be changed
    // after this point.
    return b;
  }();
  return &table;
}
