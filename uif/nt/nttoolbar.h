// Tool bars docked on the main frame and the "ToolButton" window class:
// flat buttons showing a text or a bitmap, momentary or toggle.
#pragma once
#include <cstdint>

#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/ntmain.h"  // the docking sides
#include "uif/nt/ntwidget.h"

// Class word of a tool bar's record holding its tool list
// (std::vector<NtWidget*>*).
constexpr int NT_CW_TOOL_LIST = 13;

constexpr int32_t NT_TOOL_SEPARATOR_GAP = 10;

// Styles of a tool button (window style bits 0-3 at creation).
constexpr int32_t TBTN_TEXT = 1;
constexpr int32_t TBTN_BITMAP = 2;
constexpr int32_t TBTN_PUSH = 4;
constexpr int32_t TBTN_TOGGLE = 8;

constexpr UINT TBTN_GETSTATE = WM_USER + 101;
constexpr UINT TBTN_SETSTATE = WM_USER + 102;
constexpr UINT TBTN_GETSTYLE = WM_USER + 103;
constexpr UINT TBTN_SETSTYLE = WM_USER + 104;
constexpr UINT TBTN_GETBITMAP = WM_USER + 105;
constexpr UINT TBTN_SETBITMAP = WM_USER + 106;
constexpr WORD TBTN_CLICKED = 1;

constexpr int NT_TOOL_TEXT_SIZE = 256;
// Class extra bytes: frame pen, shadow pen, face brush, each a slot.
constexpr int NT_TOOL_CLASS_EXTRA = 12;
constexpr int NT_TOOL_CLS_FRAME_PEN = 0;
constexpr int NT_TOOL_CLS_SHADOW_PEN = 4;
constexpr int NT_TOOL_CLS_FACE_BRUSH = 8;
// Window extra bytes: the record.
constexpr int NT_TOOL_WINDOW_EXTRA = 4;

struct NtToolButtonRecord {
  HWND window;
  int32_t style;
  char text[NT_TOOL_TEXT_SIZE];
  HBITMAP bitmap;
  DWORD raster_op;
  int32_t state;
  int32_t tracking;
  int32_t pressed_look;
};

// What the creation parameter of a bitmap button points to.
struct NtToolButtonBitmap {
  HBITMAP bitmap;
  intptr_t raster_op;
};

// Tool bar class operations.
void* NtCreateToolBar(void* parent, const char* name, uifComponent* component,
                      uifAttribute* attributes, int32_t count);
int NtManageToolBar(void* record, int32_t side);
int NtUnmanageToolBar(void* record, int32_t side);
int NtModifyToolBar(uifComponent* component, void* record, uifAttribute* attributes, int32_t count);
int NtInquireToolBar(uifComponent* component, void* record, uifAttribute* attributes,
                     int32_t count);
int NtDestroyToolBar(void* record, uifComponent* component);
uifComponent* NtToolBarGetComponent(NtWidget* record);
int NtInitToolButton(void* record);
int NtGetToolButtonStateValues(uifComponent* button, intptr_t* off, intptr_t* on);
int NtSetToolButtonStateValue(void* record, intptr_t value, int32_t set);
int NtToolButtonKeepRadioOn(NtWidget* button);

// The "ToolButton" class: 1 registered, 0 not.
int NtRegisterToolButtonClass();
LRESULT NtToolButtonWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
