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
};

// Installs the table (copied); none uninstalls. Classes already registered
// take their back-end operations from the new table.
void _uif_set_backend(const uifBackend* backend);
// The installed table, or none.
const uifBackend* _uif_backend();
