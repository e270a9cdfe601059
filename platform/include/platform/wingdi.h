// GDI of the windowing layer: pens, brushes, bitmaps, palettes, regions and
// the system font; device contexts of windows and of memory; drawing into
// the windows' surfaces and into bitmaps; text metrics; scrolling a window's
// contents. Under the Win32 names the system calls them by.
//
// Every window paints into a surface of its own, the size of its client
// area, in 32-bit colour. Coordinates are device pixels (MM_TEXT); the right
// and bottom edges of rectangles are exclusive. A drawing call is cut to the
// surface and the DC's clip, so no coordinates ever write outside.
//
// Failures set the last error: ERROR_INVALID_HANDLE (6) for a handle that is
// not a live object of the kind asked, ERROR_INVALID_PARAMETER (87) for bad
// arguments, ERROR_BUSY (170) for deleting an object still selected into a DC.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

constexpr DWORD ERROR_BUSY = 170;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

// ---- Colours ----
// A colour given as an entry of the DC's selected logical palette.
constexpr COLORREF PALETTEINDEX(WORD index) { return 0x01000000u | index; }
constexpr COLORREF PALETTERGB(BYTE red, BYTE green, BYTE blue) {
  return 0x02000000u | RGB(red, green, blue);
}

// ---- Objects ----
// Object types (GetObjectType).
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_MEMDC = 10;

// Stock objects. Every font index names the one system font.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

// Pen styles: solid, dotted (one pixel on, one off; the gaps take the
// background colour in OPAQUE mode) and null. A pen wider than one pixel
// is solid, whatever its style.
constexpr int PS_SOLID = 0;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;  // drawn as PS_SOLID
constexpr DWORD PS_STYLE_MASK = 0x0000000F;
constexpr DWORD PS_ENDCAP_MASK = 0x00000F00;
constexpr DWORD PS_JOIN_MASK = 0x0000F000;
constexpr DWORD PS_COSMETIC = 0x00000000;
constexpr DWORD PS_GEOMETRIC = 0x00010000;
constexpr DWORD PS_TYPE_MASK = 0x000F0000;

// Brush styles.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // x is the width
  COLORREF lopnColor;
};
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

HPEN CreatePen(int style, int width, COLORREF colour);
// Cosmetic pens are one pixel wide; both kinds take a BS_SOLID brush;
// user-defined styles are refused.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD style_count,
                  const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF colour);
// The brush of a system colour (GetSysColor), a stock object.
HBRUSH GetSysColorBrush(int index);
HGDIOBJ GetStockObject(int index);

// A bitmap of 1 or 32 bits per pixel in one plane. `bits` (may be NULL: a
// white bitmap) holds the rows top down, each padded to whole 16-bit words;
// 32-bit pixels are blue, green, red and an unused byte. A 0 width or height
// gives the stock 1 x 1 monochrome bitmap.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
// A bitmap of the format of the DC's surface: colour for a window's DC,
// the selected bitmap's depth for a memory DC (a fresh one holds the 1 x 1
// monochrome bitmap, so it gives monochrome).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// Fills `buffer` (`size` bytes) with the object's description: BITMAP,
// LOGPEN, LOGBRUSH, or for a palette its entry count (a WORD). Returns the
// bytes written; with a NULL buffer the bytes needed; 0 on failure.
int GetObjectA(HGDIOBJ object, int size, void* buffer);
DWORD GetObjectType(HGDIOBJ object);
// Frees a pen, brush, bitmap, palette, region or font. Deleting a stock
// object does nothing (and succeeds); deleting an object still selected into
// a DC fails (ERROR_BUSY) and keeps it.
BOOL DeleteObject(HGDIOBJ object);

// ---- Palettes ----
constexpr BYTE PC_RESERVED = 0x01;
constexpr BYTE PC_EXPLICIT = 0x02;
constexpr BYTE PC_NOCOLLAPSE = 0x04;

struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
struct LOGPALETTE {
  WORD palVersion;  // 0x300
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];  // palNumEntries of them
};

HPALETTE CreatePalette(const LOGPALETTE* palette);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
// Returns the palette selected before, NULL on failure.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
// On a palette display, maps the DC's palette into the system palette:
// logical entry i takes system entry NUMRESERVED / 2 + i. Returns the count
// of system entries that changed; 0 on a true-colour display; GDI_ERROR
// for a bad DC.
UINT RealizePalette(HDC dc);
// The system palette: on a palette display SIZEPALETTE entries whose first
// and last NUMRESERVED / 2 hold the static colours. Returns the entries
// copied; 0 on a true-colour display.
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
// The colour the DC draws for `colour`: itself on a true-colour display, the
// nearest entry of the system palette on a palette display.
COLORREF GetNearestColor(HDC dc, COLORREF colour);

// ---- Regions and clipping ----
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

HRGN CreateRectRgn(int left, int top, int right, int bottom);
// Copies the region into the DC as its clip (NULL removes the clip).
// Returns the kind of the clip that results, ERROR on failure.
int SelectClipRgn(HDC dc, HRGN region);
// The smallest rectangle around what the DC may draw; returns its kind.
int GetClipBox(HDC dc, RECT* box);

// ---- Device contexts ----
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// A DC of the window's client area. A window of a CS_OWNDC class has one DC
// for its whole life, whose pen, brush, mix mode, colours, background mode,
// palette and position stay as they were set across ReleaseDC and
// BeginPaint; any other window gets a fresh DC in the default state each
// time (black pen, white brush, system font, R2_COPYPEN, black text on a
// white OPAQUE background, the default palette).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
// Takes the window's update region (its bounding rectangle becomes
// rcPaint and the DC's clip), sends WM_ERASEBKGND when the background is to
// be erased, and answers the DC; NULL when the window is gone (also when the
// erase handler destroyed it).
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A memory DC holding the stock 1 x 1 monochrome bitmap.
HDC CreateCompatibleDC(HDC dc);
// Frees a memory DC; the objects selected into it are let go.
BOOL DeleteDC(HDC dc);
// Selects a pen, brush, font or bitmap (memory DCs only; a bitmap is in one
// DC at a time) and returns the one it replaces; a region becomes the clip
// (and the clip's kind is returned). NULL on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);

// Mix modes of pens and brush interiors.
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;
// Returns the previous mode; 0 on failure.
int SetROP2(HDC dc, int mode);
int GetROP2(HDC dc);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
// Return the previous value; CLR_INVALID or 0 on failure.
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

constexpr int MM_TEXT = 1;
// Only MM_TEXT (device pixels) is kept; other modes are refused.
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL DPtoLP(HDC dc, POINT* points, int count);
BOOL LPtoDP(HDC dc, POINT* points, int count);

// Device capabilities of the display (for any DC).
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_BITMAP64 = 0x0008;
constexpr int RC_PALETTE = 0x0100;
int GetDeviceCaps(HDC dc, int index);

// ---- Drawing ----
// Brushes given to FillRect and FrameRect may also be a system colour index
// plus one (COLOR_WINDOW + 1), as class backgrounds are. Both ignore the mix
// mode; FillRect fills left..right-1, top..bottom-1.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// The outline with the pen and the inside with the brush, both under the mix
// mode, right and bottom exclusive; with the null pen the filled rectangle is
// one pixel smaller to the right and the bottom.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
// Lines from the current position, or through the points, leaving out each
// line's end point (a pen wider than one pixel covers its whole round-ended
// lines, each pixel once).
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
// CLR_INVALID outside the surface or the clip.
COLORREF GetPixel(HDC dc, int x, int y);

// Ternary raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// The pattern is the DC's brush; an operation that reads the source is
// refused.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// A 1 bpp source's 0 bits take the target DC's text colour and its 1 bits
// the target's background colour; a colour source becomes 1 on a 1 bpp
// target where it has the source DC's background colour.
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy,
            DWORD rop);

// ---- Scrolling a window ----
constexpr UINT SW_SCROLLCHILDREN = 0x0001;
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;
// Moves the pixels of the client area (or of `scroll`, cut to `clip`) by
// (dx, dy) and invalidates only the strip that the move uncovers; the parts
// of the update region inside the moved area move with it. ScrollWindow is
// ScrollWindowEx with SW_INVALIDATE | SW_ERASE, and with a NULL `scroll` it
// also moves the child windows.
BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip);
int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip,
                   HRGN update_region, RECT* update_rect, UINT flags);

// ---- Text ----
struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
using TEXTMETRIC = TEXTMETRICA;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE SHIFTJIS_CHARSET = 128;

// Text is in the ANSI code page (codepage.h); a double-byte character of
// code page 932 is one character. These fail (0) with ERROR_INVALID_HANDLE
// for a bad DC and, when the system font cannot be read, with
// ERROR_FILE_NOT_FOUND (2) and a message naming the font file.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int bytes, SIZE* size);
BOOL GetTextExtentPointA(HDC dc, const char* text, int bytes, SIZE* size);
// The advance of every character code from `first` to `last`: single bytes,
// and under code page 932 double-byte codes as (lead << 8) | trail.
BOOL GetCharWidthA(HDC dc, UINT first, UINT last, int* widths);
BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, int* widths);

// Draws `bytes` of ANSI text with its top-left corner at (x, y) in the text
// colour; in OPAQUE mode the text's extent is first filled with the
// background colour. A character the font lacks is a box of its width.
BOOL TextOutA(HDC dc, int x, int y, const char* text, int bytes);

// ---- For tests ----
// Live GDI objects other than stock objects, and live DCs (memory DCs, the
// window DCs handed out and not yet released, and the windows' own DCs).
size_t win_gdi_live_objects();
size_t win_gdi_live_dcs();
