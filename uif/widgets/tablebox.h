// The TableBox control's message set: private messages, style bits,
// notification codes, edit methods and the records the messages carry.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"

// Private messages (WM_USER = 1024). A cell address in lParam is
// MAKELONG(row, column), both halves read as signed 16-bit values.
constexpr uint32_t TB_WM_USER = 0x0400;
constexpr uint32_t TB_GETWIDTHFORCOLS = TB_WM_USER + 101;
constexpr uint32_t TB_GETHEIGHTFORROWS = TB_WM_USER + 102;
constexpr uint32_t TB_SETDEFCELLSIZE = TB_WM_USER + 103;
constexpr uint32_t TB_GETDEFCELLSIZE = TB_WM_USER + 104;
constexpr uint32_t TB_SETCOLWIDTHS = TB_WM_USER + 105;
constexpr uint32_t TB_GETCOLWIDTH = TB_WM_USER + 106;
constexpr uint32_t TB_SETROWLINES = TB_WM_USER + 107;
constexpr uint32_t TB_GETROWHEIGHT = TB_WM_USER + 108;
constexpr uint32_t TB_SETCOLEDITABLE = TB_WM_USER + 109;
constexpr uint32_t TB_GETCOLEDITABLE = TB_WM_USER + 110;
constexpr uint32_t TB_INSERTCOLS = TB_WM_USER + 111;
constexpr uint32_t TB_DELETECOLS = TB_WM_USER + 112;
constexpr uint32_t TB_GETCOLCOUNT = TB_WM_USER + 113;
constexpr uint32_t TB_INSERTROWS = TB_WM_USER + 114;
constexpr uint32_t TB_DELETEROWS = TB_WM_USER + 115;
constexpr uint32_t TB_GETROWCOUNT = TB_WM_USER + 116;
constexpr uint32_t TB_FITTOCONTENTS = TB_WM_USER + 117;
constexpr uint32_t TB_SETCOLMULTILINE = TB_WM_USER + 118;
constexpr uint32_t TB_SETCELLTEXT = TB_WM_USER + 119;
constexpr uint32_t TB_GETCELLTEXTLEN = TB_WM_USER + 120;
constexpr uint32_t TB_GETCELLTEXT = TB_WM_USER + 121;
constexpr uint32_t TB_SHOWCOLLABELS = TB_WM_USER + 122;
constexpr uint32_t TB_GETSHOWCOLLABELS = TB_WM_USER + 123;
constexpr uint32_t TB_SETCOLLABEL = TB_WM_USER + 124;
constexpr uint32_t TB_GETCOLLABELLEN = TB_WM_USER + 125;
constexpr uint32_t TB_GETCOLLABEL = TB_WM_USER + 126;
constexpr uint32_t TB_GETCOLLABELCOUNT = TB_WM_USER + 127;
constexpr uint32_t TB_SETROWLABELWIDTH = TB_WM_USER + 128;
constexpr uint32_t TB_GETROWLABELWIDTH = TB_WM_USER + 129;
constexpr uint32_t TB_SETROWLABEL = TB_WM_USER + 130;
constexpr uint32_t TB_GETROWLABELLEN = TB_WM_USER + 131;
constexpr uint32_t TB_GETROWLABEL = TB_WM_USER + 132;
constexpr uint32_t TB_GETROWLABELCOUNT = TB_WM_USER + 133;
constexpr uint32_t TB_SETSEL = TB_WM_USER + 134;
constexpr uint32_t TB_GETSELCOUNT = TB_WM_USER + 135;
constexpr uint32_t TB_GETSELITEMS = TB_WM_USER + 136;
constexpr uint32_t TB_GETCELLLINES = TB_WM_USER + 137;
constexpr uint32_t TB_GETCURCELL = TB_WM_USER + 138;
constexpr uint32_t TB_GETSTYLE = TB_WM_USER + 139;
constexpr uint32_t TB_SETSTYLE = TB_WM_USER + 140;
constexpr uint32_t TB_SETLIMITTEXT = TB_WM_USER + 141;
constexpr uint32_t TB_GETLIMITTEXT = TB_WM_USER + 142;
constexpr uint32_t TB_GETUSERMOVED = TB_WM_USER + 143;
constexpr uint32_t TB_SETCOLJUSTIFY = TB_WM_USER + 144;
constexpr uint32_t TB_GETCOLJUSTIFY = TB_WM_USER + 145;
constexpr uint32_t TB_SETCELLFORMATFUNC = TB_WM_USER + 146;
constexpr uint32_t TB_SETCURCELL = TB_WM_USER + 147;
constexpr uint32_t TB_ENSUREVISIBLE = TB_WM_USER + 148;
constexpr uint32_t TB_SHOWCURCELL = TB_WM_USER + 149;
constexpr uint32_t TB_SETREDRAW = TB_WM_USER + 150;
constexpr uint32_t TB_GETSELBYUSER = TB_WM_USER + 151;
constexpr uint32_t TB_SETCOLEDITMETHODS = TB_WM_USER + 152;
constexpr uint32_t TB_TOGGLECHECK = TB_WM_USER + 153;
constexpr uint32_t TB_GETEDITMETHOD = TB_WM_USER + 154;
// WM_USER+155 is not one of the control's messages.
constexpr uint32_t TB_SETLOCKEDCOLS = TB_WM_USER + 156;
constexpr uint32_t TB_GETLOCKEDCOLS = TB_WM_USER + 157;
constexpr uint32_t TB_SETEDITORNAVIGATION = TB_WM_USER + 158;
constexpr uint32_t TB_GETROWPADDING = TB_WM_USER + 159;
constexpr uint32_t TB_SETUSERMOVED = TB_WM_USER + 160;
constexpr uint32_t TB_ENDCREATE = TB_WM_USER + 161;
constexpr uint32_t TB_REDRAWROW = TB_WM_USER + 162;

// Style bits (the low byte of the window style).
constexpr uint32_t TBS_GRID = 0x01;
constexpr uint32_t TBS_SELCOLS = 0x02;
constexpr uint32_t TBS_SELROWS = 0x04;
constexpr uint32_t TBS_NOSEL = 0x08;
constexpr uint32_t TBS_SINGLESEL = 0x10;
constexpr uint32_t TBS_EDITABLE = 0x20;
constexpr uint32_t TBS_OVERFLOW = 0x40;
constexpr uint32_t TBS_REPAINTROW = 0x80;

// Notification codes: WM_COMMAND to the parent, wParam MAKELONG(id, code),
// lParam the control window.
constexpr uint16_t TBN_SELCHANGE = 1;
constexpr uint16_t TBN_CURCELLCHANGE = 2;
constexpr uint16_t TBN_ACTIVATE = 3;
constexpr uint16_t TBN_CHANGE = 4;
constexpr uint16_t TBN_KILLFOCUS = 5;
constexpr uint16_t TBN_SETFOCUS = 6;
constexpr uint16_t TBN_ENDEDIT = 7;

// Edit methods of a column.
constexpr int32_t TBEM_TEXT = 115;
constexpr int32_t TBEM_CHECKBUTTON = 116;
constexpr int32_t TBEM_OPTIONBUTTON = 117;

// Cell-format callback's preset justification code: the column's own applies.
constexpr int32_t TB_JUSTIFY_COLUMN = 105;

// Window class names.
constexpr const char* TB_CLASS_TABLEBOX = "TableBox";
constexpr const char* TB_CLASS_COLLABELS = "TableBoxColLabels";
constexpr const char* TB_CLASS_ROWLABELS = "TableBoxRowLabels";
constexpr const char* TB_CLASS_TABLE = "TableBoxTable";
constexpr const char* TB_CLASS_POPUP = "TablePopupEditor";

// One description handed over by TB_SETCOLEDITMETHODS (lParam: an xarray of
// pointers to these, one per column that is not a text column). The names
// and labels are xarrays of wide strings (or null); the control copies them.
struct TbColEditMethod {
  int32_t column;
  int32_t method;  // TBEM_*
  int32_t count;   // number of choices; 2 for a check button
  ZelWchar** names;
  ZelWchar** labels;
};

// Entries of the TB_SETCOLWIDTHS and TB_SETROWLINES xarrays.
struct TbColWidth {
  int32_t column_plus_1;
  int32_t width;  // pixels
};
struct TbRowLines {
  int32_t row_plus_1;
  int32_t lines;
};

// Cell address: MAKELONG(row, column) with signed 16-bit halves.
inline intptr_t tb_cell(int row, int column) {
  return static_cast<intptr_t>(static_cast<int32_t>(
      (static_cast<uint32_t>(static_cast<uint16_t>(column)) << 16) |
      static_cast<uint16_t>(row)));
}
inline int tb_cell_row(intptr_t cell) { return static_cast<int16_t>(cell & 0xFFFF); }
inline int tb_cell_column(intptr_t cell) { return static_cast<int16_t>((cell >> 16) & 0xFFFF); }

// The cell-format callback: (control window, row, column, copy of the
// cell's text or null, justification code preset to TB_JUSTIFY_COLUMN or
// null) answers the text to show or null.
struct HWND__;
using TbCellFormatFunc = char* (*)(HWND__* window, int row, int column, char* text,
                                   int32_t* justify);
