// The records of the GDI module: objects, DCs and each window's drawing
// state, shared by its files (objects, DCs, drawing, text, the window hooks).
// Internal to platform/ui.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/wingdi.h"
#include "platform/mapping.h"  // ERROR_NOT_ENOUGH_MEMORY
#include "raster.h"
#include "surface.h"
#include "uiwindow.h"

struct GdiObject {
  DWORD type = 0;  // OBJ_PEN ... OBJ_REGION
  void* handle = nullptr;
  bool stock = false;
  int selected = 0;  // DCs that hold it now
  // Pens and brushes.
  int pen_style = PS_SOLID;
  int pen_width = 1;
  UINT brush_style = BS_SOLID;
  COLORREF colour = 0;
  int sys_colour = -1;  // a system colour brush: the colour is read when drawn
  // Bitmaps.
  UiSurface* surface = nullptr;
  // Palettes.
  std::vector<PALETTEENTRY> entries;
  // Regions: disjoint boxes.
  std::vector<UiBox> boxes;
};

enum class GdiDcKind { window, own, memory };

struct GdiWindow;

struct GdiDc {
  void* handle = nullptr;
  GdiDcKind kind = GdiDcKind::memory;
  GdiWindow* owner = nullptr;  // window DCs: the window's drawing state
  GdiObject* pen = nullptr;
  GdiObject* brush = nullptr;
  GdiObject* font = nullptr;
  GdiObject* bitmap = nullptr;   // memory DCs
  GdiObject* palette = nullptr;
  int rop2 = R2_COPYPEN;
  COLORREF text_colour = 0;
  COLORREF back_colour = 0x00FFFFFF;
  int back_mode = OPAQUE;
  POINT position = {0, 0};
  bool clip_set = false;  // a selected clip region
  std::vector<UiBox> clip;
  bool painting = false;  // between BeginPaint and EndPaint
  UiBox paint = {};       // the update rectangle while painting
};

// What the GDI module keeps of a window (UiWindow::gdi).
struct GdiWindow {
  UiWindow* window = nullptr;
  UiSurface* surface = nullptr;      // the client area
  GdiDc* own = nullptr;              // CS_OWNDC windows
  std::vector<GdiDc*> handed_out;    // window DCs not yet released
};

// Objects (gdiobj.cpp).
GdiObject* gdi_object(HGDIOBJ handle);           // any kind, last error set when bad
GdiObject* gdi_object_of(HGDIOBJ handle, DWORD type);
GdiObject* gdi_stock(int index);                 // null for an index without one
GdiObject* gdi_default_bitmap();                 // the stock 1 x 1 monochrome bitmap
void gdi_select(GdiObject* object);              // counts a DC's hold
void gdi_deselect(GdiObject* object);
// A brush handle as FillRect takes it: an object, or a system colour + 1.
bool gdi_brush_colour(HBRUSH brush, bool* null_brush, COLORREF* colour);
// The colour of a pen or brush object.
COLORREF gdi_object_colour(const GdiObject* object);
// A new bitmap object over a surface (which it then owns); NULL when the
// table is full.
GdiObject* gdi_new_bitmap(UiSurface* surface);

// DCs (dc.cpp).
GdiDc* gdi_dc(HDC handle);  // last error set when bad
// The window's drawing state, made at first use with its surface.
GdiWindow* gdi_window(UiWindow* window);
// The surface a DC draws into (null when there is none).
UiSurface* gdi_dc_surface(const GdiDc* dc);
// The boxes a DC may draw into (surface, paint rectangle, clip region).
std::vector<UiBox> gdi_dc_clip(const GdiDc* dc);
// Frees a DC record and its handle, letting its objects go.
void gdi_dc_free(GdiDc* dc);
// The pixel value a colour takes in a DC's surface (palette indexes read
// through its palette).
uint32_t gdi_dc_value(const GdiDc* dc, const UiSurface* surface, COLORREF colour);
COLORREF gdi_dc_resolve(const GdiDc* dc, COLORREF colour);
// Is this a palette display (the display setting)?
bool gdi_palette_display();

// The window's client surface for the compositor and tests, made at first use.
UiSurface* ui_gdi_window_surface(UiWindow* window);
// What DefWindowProc's WM_ERASEBKGND does (gdi_hooks.cpp): fills the client
// area with the class background through `dc`; false without a background.
bool ui_gdi_erase_background(UiWindow* window, HDC dc);
