// A Tree's attribute window beside its graph: the attribute rows, their
// horizontal scroll bar, the sash that shares the width, the layout of the
// control with them, and the hooks the tree engine calls.
#pragma once
#include <cstdint>

#include "uif/nt/ntgraph.h"

struct uifTreeData;
struct uifTreeNode;

// Window messages of the control, run by NtGraphComponentWndProc.
LRESULT NtTreeAttrCreate(NtGraphControl* control, uifTreeData* tree);
LRESULT NtTreeDrawAttributes(NtGraphControl* control, uifTreeData* tree, uifTreeNode* node);
LRESULT NtTreeEraseAttributes(NtGraphControl* control, uifTreeData* tree, uifTreeNode* node);
LRESULT NtTreeAttrScrollRequest(NtGraphControl* control, uifGraphTop* top, int32_t request,
                                int32_t value);
// WM_HSCROLL from the attribute scroll bar.
void NtTreeAttrScrollBar(NtGraphControl* control, uifGraphTop* top, WPARAM wparam);
// The layout of a control with an attribute window for a client size a x b
// (the view height, horizontal scroll bar y and vertical scroll bar height
// already set).
void NtGraphLayoutChildren(NtGraphControl* control, uifGraphTop* top, int32_t a, int32_t b);

// The sash drag: the press in the sash, the moves and the release in the
// drawing area, which holds the capture. 1, or 0 on an error.
int nt_sash_arm(HWND window);
int nt_sash_move(HWND window, LPARAM lparam);
int nt_sash_disarm(HWND window, LPARAM lparam);
int NtSashDragging();
// Shows the cursor of before the drag again.
void NtSashRestoreCursor();
// The sash percent of a drawing-area x (16-bit, unsigned), and the x in the
// control it snaps to.
int32_t NtSashPercent(NtGraphControl* control, uint32_t x, int32_t* snapped);

// Hooks of the tree engine.
uifComponent* SysDepTreeGetComponent(void* widget);
int NtTreeSetNodeGaps(void* widget, int32_t* h_gap, int32_t* v_gap);
int NtTreeCreateAttributeWindow(void* widget, uifTreeData* tree);
int NtTreeDrawNodeAttributes(uifTreeData* tree, uifTreeNode* node);
int NtTreeEraseNodeAttributes(uifTreeData* tree, uifTreeNode* node);
int NtTreeScrollAttributeWindow(uifTreeData* tree, int32_t request, int32_t value);
