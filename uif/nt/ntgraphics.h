// Graphics areas, off-screen pixmaps, the drawing colours and the palette.
#pragma once
#include <cstdint>

#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/ntwidget.h"

struct NtPixmapImage;
struct NtPixmapPoint;
struct NtColorSpec;

// One off-screen pixmap: a memory DC with its bitmap.
struct NtMemoryDC {
  NtMemoryDC* next;
  HDC dc;
  HBITMAP bitmap;
  int32_t width;
  int32_t height;
};

void* NtCreateGraphics(void* parent, const char* name, uifComponent* component, int32_t width,
                       int32_t height);
int NtModifyGraphics(uifComponent* component, void* widget, uifAttribute* attributes,
                     int32_t count);
int NtResizeGraphics(void* widget, uifComponent* component, int32_t width, int32_t height);
int NtManageGraphics(void* widget, uifComponent* component);
int NtUnmanageGraphics(void* widget, uifComponent* component);
int NtDestroyGraphics(void* widget, uifComponent* component);

void* NtCreateMemoryDC(int32_t width, int32_t height);
void NtFreeMemoryDC(void* pixmap);
int32_t NtInitColors(int32_t count, const NtColorSpec* colors);
int NtSetDrawColorAndMode(int32_t index, int32_t mode);
int NtPixmapFillRect(void* pixmap, int32_t x, int32_t y, int32_t width, int32_t height);
int NtPixmapClear(void* pixmap);
int NtPixmapSetPoints(void* pixmap, int32_t count, const NtPixmapPoint* points);
int NtPixmapCopyToWindow(void* pixmap, int32_t x, int32_t y, int32_t width, int32_t height,
                         intptr_t window, int32_t to_x, int32_t to_y);
int NtDrawLine(intptr_t window, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void NtSetDrawMode(HDC dc, int32_t mode);
HPALETTE NtGetPalette();
intptr_t NtCreateBitmapFromImage(void* widget, const NtPixmapImage* image);
// Forgets the colour table, palette and pen so that a new display (a new
// run, or a test) builds them again; pixmaps still alive are kept.
void NtResetDrawing();
