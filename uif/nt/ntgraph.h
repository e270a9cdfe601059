// The drawing window of Graph and Tree components: the "ntGraphComponent"
// control with its scroll bars and "ntGraphDrawArea" drawing area, its
// private messages, and the entries the graph engine reaches it by.
#pragma once
#include <cstdint>

#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/ntwidget.h"

struct uifGraphTop;
struct uifGraphNode;
struct uifGraphLink;
struct uifTreeData;

// Private messages of the "ntGraphComponent" window.
constexpr UINT NT_GRAPH_PREF_WIDTH = WM_USER + 201;
constexpr UINT NT_GRAPH_PREF_HEIGHT = WM_USER + 202;
constexpr UINT NT_GRAPH_NODE_HEIGHT = WM_USER + 203;
constexpr UINT NT_GRAPH_NODE_WIDTH = WM_USER + 204;
constexpr UINT NT_GRAPH_DRAW_NODE = WM_USER + 205;
constexpr UINT NT_GRAPH_ERASE_NODE = WM_USER + 206;
constexpr UINT NT_GRAPH_DRAW_LINE = WM_USER + 207;
constexpr UINT NT_GRAPH_DRAW_ARC = WM_USER + 208;
constexpr UINT NT_GRAPH_ERASE_LINE = WM_USER + 209;
constexpr UINT NT_GRAPH_ERASE_ARC = WM_USER + 210;
constexpr UINT NT_GRAPH_MEASURE_NODE = WM_USER + 211;
constexpr UINT NT_GRAPH_SCROLL = WM_USER + 212;
constexpr UINT NT_GRAPH_CREATE_ATTR = WM_USER + 213;
constexpr UINT NT_GRAPH_DRAW_ATTR = WM_USER + 214;
constexpr UINT NT_GRAPH_ERASE_ATTR = WM_USER + 215;
constexpr UINT NT_GRAPH_ATTR_SCROLL = WM_USER + 216;

// Control ids of the control's children.
constexpr int NT_GRAPH_ID_HSB = 1;
constexpr int NT_GRAPH_ID_VSB = 2;
constexpr int NT_GRAPH_ID_DRAW = 3;
constexpr int NT_GRAPH_ID_ATTR = 10;
constexpr int NT_GRAPH_ID_ATTR_SB = 11;
constexpr int NT_GRAPH_ID_SASH = 12;

// The class word of the graph's NtWidget that holds its uifGraphTop.
constexpr int NT_CW_GRAPH_TOP = 13;

// A scroll bar or sash child: its window and where it goes.
struct NtGraphBar {
  HWND window;
  int32_t x, y, width, height;
};

// A drawing child with the DC it keeps for its life.
struct NtGraphPane {
  HWND window;
  HDC dc;
  int32_t x, y;
};

// Window word 0 of every "ntGraphComponent" window.
struct NtGraphControl {
  HINSTANCE instance;
  HWND parent;
  HWND own;
  NtGraphBar hsb;
  NtGraphBar vsb;
  double x_scale, y_scale;
  NtGraphPane draw;
  int32_t highlight;  // 1 while the drawing DC holds the highlight colours
  uifTreeData* tree;
  NtGraphPane attr;
  NtGraphBar attr_sb;
  double attr_scale;
  NtGraphBar sash;
  int32_t scrolling;       // a scroll request is being handled
  int32_t attr_scrolling;  // an attribute scroll request is being handled
};

// The drawing objects made once at registration.
struct NtGraphObjects {
  HPEN box_pen, link_pen, erase_pen, focus_pen;
  HBRUSH background_brush, highlight_brush, attr_brush;
  COLORREF text, highlight_text, background, highlight;
};
const NtGraphObjects& NtGraphGetObjects();

// Registers "ntGraphComponent" and "ntGraphDrawArea" and makes the drawing
// objects: 1, or 0 when a class could not be registered.
int RegisterGraphClass();
LRESULT NtGraphComponentWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT NtGraphDrawWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A new record zero-filled with the initial geometry, none without memory.
NtGraphControl* alloc_graph_control();
// The record of an "ntGraphComponent" window, none when it has none.
NtGraphControl* NtGraphGetControl(HWND window);
// Lays the control's children out for a client size a x b; 1, 0 on failure.
int f_resize_graph_control(HWND window, int32_t a, int32_t b);
// DrawText alignment of a justification code (101 to 103).
UINT dep_to_indep_alignment(int32_t code);

// The NtWidget in the window's GWL_USERDATA and its graph.
NtWidget* NtGraphGetNtWidget(HWND window);
uifGraphTop* NtGraphGetTop(HWND window);
int32_t NtGraphGetMaxCharWidth(NtGraphControl* control);
int32_t NtGraphGetMaxCharHeight(NtGraphControl* control);
// The text drawn for a node: prefix, label (or the whole name), append text
// and the ellipsis; a new string released with rlsmem.
char* NtGraphNodeText(uifGraphTop* top, uifGraphNode* node);

// Moves a pane's content by dx, dy, or repaints it whole when the move is
// not smaller than the view; the uncovered part is painted at once.
void NtGraphShiftPane(HWND pane, int32_t dx, int32_t dy, int32_t view);

// Class operations and hooks of the engine.
void* NtGraphCreate(void* parent, const char* name, uifComponent* component,
                    uifAttribute* attributes, int32_t count);
int NtGraphModify(uifGraphTop* top, uifAttribute* attributes, int32_t count);
int NtGraphInquire(uifGraphTop* top, uifAttribute* attributes, int32_t count);
int NtGraphManage(void* widget, uifComponent* component);
int NtGraphUnmanage(void* widget, uifComponent* component);
int NtGraphDestroyHook(NtWidget* widget);
uifComponent* NtGraphGetComponent(void* widget);
int NtGraphSetMetrics(void* widget, uifGraphTop* top);
int32_t NtGraphGetNodeWidth(void* widget, uifGraphNode* node);
int SysDepGraphDrawNode(uifGraphTop* top, uifGraphNode* node);
int SysDepGraphEraseNode(uifGraphTop* top, uifGraphNode* node);
int NtGraphDrawLinkAsLine(uifGraphTop* top, uifGraphLink* link, const int32_t* points,
                          int32_t count);
int NtGraphEraseLinkAsLine(uifGraphTop* top, uifGraphLink* link, const int32_t* points,
                           int32_t count);
int NtGraphDrawLinkAsArc(uifGraphTop* top, uifGraphLink* link);
int NtGraphEraseLinkAsArc(uifGraphTop* top, uifGraphLink* link);
int NtGraphScroll(uifGraphTop* top, int32_t request, int32_t value);
