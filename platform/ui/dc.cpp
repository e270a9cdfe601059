// Device contexts: the DCs of windows (common ones made fresh for each
// GetDC and BeginPaint, and the one DC of a CS_OWNDC window that keeps its
// state for the window's life), memory DCs holding bitmaps, selection of
// objects, the DC's modes and colours, clipping and the device capabilities.
#include <algorithm>
#include <new>

#include "gdi.h"
#include "platform/winuser.h"

namespace {

// Counts the DCs alive now: new_dc adds one once a DC has its handle, and gdi_dc_free takes one
// off, so a creation that fails halfway leaves the count alone.
size_t& live_dcs() {
  static size_t count = 0;
  return count;
}

// A DC in the default state.
GdiDc* new_dc(GdiDcKind kind, GdiWindow* owner) {
  auto* dc = new (std::nothrow) GdiDc;
  if (dc == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  dc->kind = kind;
  dc->owner = owner;
  dc->handle = ui_handle_new(UiKind::dc, dc);
  // Without a handle nobody could reach the DC. It is deleted before any object is selected or the
  // count raised, so there is nothing else to undo.
  if (dc->handle == nullptr) {
    delete dc;
    return nullptr;
  }
  live_dcs()++;
  dc->pen = gdi_stock(BLACK_PEN);
  dc->brush = gdi_stock(WHITE_BRUSH);
  dc->font = gdi_stock(SYSTEM_FONT);
  dc->palette = gdi_stock(DEFAULT_PALETTE);
  // Only a memory DC starts with a bitmap; a window's DC draws on its owner's surface instead.
  if (kind == GdiDcKind::memory) dc->bitmap = gdi_default_bitmap();
  // Each default object takes a hold here that gdi_dc_free gives back, so the two lists of slots
  // must stay the same.
  for (GdiObject* o : {dc->pen, dc->brush, dc->font, dc->palette, dc->bitmap}) gdi_select(o);
  return dc;
}

bool owns_dc(const UiWindow* window) {
  return window->cls != nullptr && (window->cls->style & CS_OWNDC) != 0;
}

// A DC for painting or drawing in `window`: its own DC, or a fresh one.
GdiDc* window_dc(UiWindow* window) {
  GdiWindow* gw = gdi_window(window);
  if (gw == nullptr) return nullptr;
  // A CS_OWNDC window gets its one DC at the first request and the same one ever after, with pens,
  // colours and clip as they were left. Other windows get a new DC in the default state per call,
  // noted in handed_out until gdi_dc_free strikes it off.
  if (owns_dc(window)) {
    if (gw->own == nullptr) gw->own = new_dc(GdiDcKind::own, gw);
    return gw->own;
  }
  GdiDc* dc = new_dc(GdiDcKind::window, gw);
  if (dc != nullptr) gw->handed_out.push_back(dc);
  return dc;
}

UiBox box_of(const RECT& r) { return UiBox{r.left, r.top, r.right, r.bottom}; }

// Boxes that don't overlap give one with left >= right or top >= bottom rather than a normalised
// empty box, so callers test the answer with box_empty.
UiBox box_and(const UiBox& a, const UiBox& b) {
  return UiBox{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

bool box_empty(const UiBox& b) { return b.left >= b.right || b.top >= b.bottom; }

// Judges by the number of boxes alone: none is NULLREGION, one is SIMPLEREGION, more are
// COMPLEXREGION.
int region_kind(const std::vector<UiBox>& boxes) {
  return boxes.empty() ? NULLREGION : boxes.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Swaps one selected object for another, counting the holds.
GdiObject* swap_selected(GdiObject** slot, GdiObject* next) {
  GdiObject* previous = *slot;
  gdi_deselect(previous);
  gdi_select(next);
  *slot = next;
  return previous;
}

}  // namespace

// ---- Internal ----

GdiDc* gdi_dc(HDC handle) { return ui_handle_record<GdiDc>(handle, UiKind::dc); }

// The window's drawing record, made at the first request together with a 32 bpp surface the size
// of the client area then; later calls answer the same record. Negative client sizes count as 0.
// The surface may be null, so users of it must check.
GdiWindow* gdi_window(UiWindow* window) {
  if (window == nullptr) return nullptr;
  if (window->gdi == nullptr) {
    auto* gw = new (std::nothrow) GdiWindow;
    if (gw == nullptr) return nullptr;
    gw->window = window;
    const SIZE size = ui_window_client_size(window);
    gw->surface = ui_surface_create(std::max(size.cx, 0), std::max(size.cy, 0), 32);
    window->gdi = gw;
  }
  return static_cast<GdiWindow*>(window->gdi);
}

UiSurface* ui_gdi_window_surface(UiWindow* window) {
  GdiWindow* gw = gdi_window(window);
  return gw != nullptr ? gw->surface : nullptr;
}

// A memory DC draws on its selected bitmap, any other on the surface of its owner window. The
// screen's DC has no owner and so answers null.
UiSurface* gdi_dc_surface(const GdiDc* dc) {
  if (dc->kind == GdiDcKind::memory) return dc->bitmap != nullptr ? dc->bitmap->surface : nullptr;
  return dc->owner != nullptr ? dc->owner->surface : nullptr;
}

// The boxes that drawing may touch: the surface, cut to the update box while painting, then cut by
// each box of the clip region. With a 100 by 80 surface, a paint box of (10,10,50,50) and clip
// boxes (0,0,20,20) and (60,60,70,70), the first leaves (10,10,20,20) and the second becomes
// (60,60,50,50), which is empty and dropped.
std::vector<UiBox> gdi_dc_clip(const GdiDc* dc) {
  std::vector<UiBox> boxes;
  const UiSurface* s = gdi_dc_surface(dc);
  if (s == nullptr) return boxes;
  UiBox base{0, 0, s->width, s->height};
  if (dc->painting) base = box_and(base, dc->paint);
  if (box_empty(base)) return boxes;
  // No clip region and an empty one differ: without clip_set the whole base is open, while a set
  // clip with no boxes lets nothing through.
  if (!dc->clip_set) {
    boxes.push_back(base);
    return boxes;
  }
  for (const UiBox& b : dc->clip) {
    const UiBox piece = box_and(b, base);
    if (!box_empty(piece)) boxes.push_back(piece);
  }
  return boxes;
}

// Gives back the holds on the selected objects, then removes the owner's references to this DC
// before the memory goes. Clearing `own` lets window_dc make a new DC later instead of handing out
// a dead pointer.
void gdi_dc_free(GdiDc* dc) {
  for (GdiObject* o : {dc->pen, dc->brush, dc->font, dc->palette, dc->bitmap}) gdi_deselect(o);
  if (dc->owner != nullptr) {
    auto& list = dc->owner->handed_out;
    list.erase(std::remove(list.begin(), list.end(), dc), list.end());
    if (dc->owner->own == dc) dc->owner->own = nullptr;
  }
  ui_handle_free(dc->handle, UiKind::dc);
  live_dcs()--;
  delete dc;
}

// A top byte of 0x01 marks a palette index: 0x01000005 gives the colour of entry 5 of the selected
// palette, or of entry 0 if the palette is shorter than six entries. Any other value, and an index
// with no palette entries to look in, just loses its top byte.
COLORREF gdi_dc_resolve(const GdiDc* dc, COLORREF colour) {
  if ((colour >> 24) == 0x01 && dc->palette != nullptr && !dc->palette->entries.empty()) {
    size_t index = colour & 0xFFFF;
    if (index >= dc->palette->entries.size()) index = 0;
    const PALETTEENTRY& e = dc->palette->entries[index];
    return RGB(e.peRed, e.peGreen, e.peBlue);
  }
  return colour & 0x00FFFFFF;
}

// The value to store for a colour on this surface: a full pixel, or a single bit when the surface
// is 1 bpp.
uint32_t gdi_dc_value(const GdiDc* dc, const UiSurface* surface, COLORREF colour) {
  const uint32_t pixel = ui_pixel_from_colorref(gdi_dc_resolve(dc, colour));
  return surface != nullptr && surface->bits_per_pixel == 1 ? ui_mono_bit_from_pixel(pixel) : pixel;
}

// ---- Window DCs ----

HDC GetDC(HWND window) {
  if (window == nullptr) {
    // The screen's DC: it measures text and answers capabilities, and has
    // no surface of its own to draw into.
    GdiDc* dc = new_dc(GdiDcKind::window, nullptr);
    return dc != nullptr ? static_cast<HDC>(dc->handle) : nullptr;
  }
  UiWindow* w = ui_window_from_handle(window);
  if (w == nullptr) return nullptr;
  GdiDc* dc = window_dc(w);
  if (dc == nullptr) return nullptr;
  dc->painting = false;  // GetDC draws in the whole client area
  return static_cast<HDC>(dc->handle);
}

// Checks that the DC belongs to `window` before freeing it, and the screen's DC, which has no
// owner, matches only a null window. Memory DCs are refused, since they go through DeleteDC.
int ReleaseDC(HWND window, HDC handle) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return 0;
  if (dc->kind == GdiDcKind::memory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UiWindow* w = window != nullptr ? ui_window_peek(window) : nullptr;
  const bool matches = dc->owner == nullptr ? window == nullptr
                                            : (w != nullptr && dc->owner->window == w);
  if (!matches) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dc->kind == GdiDcKind::own) return 1;  // the state stays for the next GetDC or BeginPaint
  gdi_dc_free(dc);
  return 1;
}

// Takes the window's pending update box and makes it the limit of drawing through `paint` and
// `painting`, which gdi_dc_clip reads. Erasing is done here by a message to the window, after the
// DC is set up, so that the handler's drawing is cut to the same box.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  UiWindow* w = ui_window_from_handle(window);
  if (w == nullptr) return nullptr;
  if (paint == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT update = {0, 0, 0, 0};
  const bool erase = ui_window_take_update(w, &update);
  GdiDc* dc = window_dc(w);
  if (dc == nullptr) return nullptr;
  dc->painting = true;
  dc->paint = box_of(update);
  HDC handle = static_cast<HDC>(dc->handle);
  *paint = PAINTSTRUCT{};
  paint->hdc = handle;
  paint->rcPaint = update;
  if (erase) {
    // The erase handler may destroy the window, and with it this DC.
    ui_window_hold(w);
    const LRESULT erased = SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(handle), 0);
    // `dead` has to be read before the hold is released, as the record may not outlive it.
    const bool gone = w->dead;
    ui_window_release(w);
    // Even if the window lives, the handler may have released the DC, so the handle is looked up
    // again rather than trusting `dc`.
    if (gone || gdi_dc(handle) == nullptr) {
      *paint = PAINTSTRUCT{};
      SetLastError(gone ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // A handler that answers 0 did not erase, so fErase tells the caller to do it. When no erase
    // was due, it stays 0 from the cleared struct.
    paint->fErase = erased == 0;
  }
  return handle;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (paint == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  GdiDc* dc = gdi_dc(paint->hdc);
  if (dc == nullptr || dc->kind == GdiDcKind::memory) return 0;
  UiWindow* w = ui_window_peek(window);
  if (dc->owner == nullptr || dc->owner->window != w) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An own DC survives, but must leave painting mode or its later drawing would still be cut to
  // the old update box.
  if (dc->kind == GdiDcKind::own) {
    dc->painting = false;
    return 1;
  }
  gdi_dc_free(dc);
  return 1;
}

// ---- Memory DCs ----

HDC CreateCompatibleDC(HDC like) {
  // `like` is only checked, and nothing is taken from it: the new DC starts with the default
  // objects and bitmap whatever DC is passed.
  if (like != nullptr && gdi_dc(like) == nullptr) return nullptr;
  GdiDc* dc = new_dc(GdiDcKind::memory, nullptr);
  return dc != nullptr ? static_cast<HDC>(dc->handle) : nullptr;
}

BOOL DeleteDC(HDC handle) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return 0;
  // Window DCs are refused here; they end through ReleaseDC or EndPaint.
  if (dc->kind != GdiDcKind::memory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  gdi_dc_free(dc);
  return 1;
}

// ---- Selection ----

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object_handle) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return nullptr;
  GdiObject* object = gdi_object(object_handle);
  if (object == nullptr) return nullptr;
  switch (object->type) {
    case OBJ_PEN:
      return swap_selected(&dc->pen, object)->handle;
    case OBJ_BRUSH:
      return swap_selected(&dc->brush, object)->handle;
    case OBJ_FONT:
      return swap_selected(&dc->font, object)->handle;
    case OBJ_BITMAP:
      // A bitmap goes into one memory DC at a time (the stock one into any).
      if (dc->kind != GdiDcKind::memory ||
          (object->selected > 0 && !object->stock && dc->bitmap != object)) {
        // Selecting the bitmap this DC already holds gets past the test, although its hold count
        // is above 0.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      return swap_selected(&dc->bitmap, object)->handle;
    // A region is not held like the others: its boxes go into the clip, and the answer is the
    // region kind cast to a handle, not a previous object.
    case OBJ_REGION: {
      const int kind = SelectClipRgn(handle, static_cast<HRGN>(object_handle));
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HPALETTE SelectPalette(HDC handle, HPALETTE palette, BOOL) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return nullptr;
  GdiObject* object = gdi_object_of(palette, OBJ_PAL);
  if (object == nullptr) return nullptr;
  return static_cast<HPALETTE>(swap_selected(&dc->palette, object)->handle);
}

// ---- Clipping ----

int SelectClipRgn(HDC handle, HRGN region) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return ERROR;
  if (region == nullptr) {
    dc->clip_set = false;
    dc->clip.clear();
  } else {
    GdiObject* object = gdi_object_of(region, OBJ_REGION);
    if (object == nullptr) return ERROR;
    dc->clip_set = true;
    // The DC keeps its own list of boxes, so it needs no hold on the region object.
    dc->clip = object->boxes;
  }
  // The kind describes what is left after cutting to the surface and paint box: a one-box region
  // wholly outside the surface answers NULLREGION.
  return region_kind(gdi_dc_clip(dc));
}

int GetClipBox(HDC handle, RECT* box) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr || box == nullptr) {
    if (dc != nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  const std::vector<UiBox> boxes = gdi_dc_clip(dc);
  *box = RECT{0, 0, 0, 0};
  if (boxes.empty()) return NULLREGION;
  // Grows from the first box to the smallest one around them all: (0,0,10,10) and (20,5,30,40)
  // give (0,0,30,40), with COMPLEXREGION as the answer.
  UiBox all = boxes[0];
  for (const UiBox& b : boxes) {
    all = UiBox{std::min(all.left, b.left), std::min(all.top, b.top), std::max(all.right, b.right),
                std::max(all.bottom, b.bottom)};
  }
  *box = RECT{all.left, all.top, all.right, all.bottom};
  return region_kind(boxes);
}

// ---- Modes and colours ----

int SetROP2(HDC handle, int mode) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return 0;
  if (!ui_rop2_valid(mode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->rop2;
  dc->rop2 = mode;
  return previous;
}

int GetROP2(HDC handle) {
  GdiDc* dc = gdi_dc(handle);
  return dc != nullptr ? dc->rop2 : 0;
}

// The colour is kept as given, palette index form included, and comes back that way;
// gdi_dc_resolve turns it into RGB with the palette selected at that time.
COLORREF SetTextColor(HDC handle, COLORREF colour) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return CLR_INVALID;
  const COLORREF previous = dc->text_colour;
  dc->text_colour = colour;
  return previous;
}

COLORREF GetTextColor(HDC handle) {
  GdiDc* dc = gdi_dc(handle);
  return dc != nullptr ? dc->text_colour : CLR_INVALID;
}

COLORREF SetBkColor(HDC handle, COLORREF colour) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return CLR_INVALID;
  const COLORREF previous = dc->back_colour;
  dc->back_colour = colour;
  return previous;
}

COLORREF GetBkColor(HDC handle) {
  GdiDc* dc = gdi_dc(handle);
  return dc != nullptr ? dc->back_colour : CLR_INVALID;
}

int SetBkMode(HDC handle, int mode) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return 0;
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->back_mode;
  dc->back_mode = mode;
  return previous;
}

int GetBkMode(HDC handle) {
  GdiDc* dc = gdi_dc(handle);
  return dc != nullptr ? dc->back_mode : 0;
}

// MM_TEXT is the only mode accepted, so the previous mode is MM_TEXT too and nothing needs
// storing.
int SetMapMode(HDC handle, int mode) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return 0;
  if (mode != MM_TEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return MM_TEXT;
}

int GetMapMode(HDC handle) { return gdi_dc(handle) != nullptr ? MM_TEXT : 0; }

// Checks its arguments and leaves the points as they are. A null array passes only with a count of
// 0.
BOOL DPtoLP(HDC handle, POINT* points, int count) {
  if (gdi_dc(handle) == nullptr) return 0;
  if ((points == nullptr && count != 0) || count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return 1;  // MM_TEXT: logical units are device pixels
}

BOOL LPtoDP(HDC handle, POINT* points, int count) { return DPtoLP(handle, points, count); }

// ---- Capabilities ----

int GetDeviceCaps(HDC handle, int index) {
  if (gdi_dc(handle) == nullptr) return 0;
  const bool palette = gdi_palette_display();
  switch (index) {
    case HORZRES:
      return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES:
      return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL:
      return palette ? 8 : 32;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return palette ? 20 : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | (palette ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case SIZEPALETTE:
      return palette ? 256 : 0;
    case NUMRESERVED:
      return palette ? 20 : 0;
    case COLORRES:
      return palette ? 18 : 24;
    default:
      return 0;
  }
}

size_t win_gdi_live_dcs() { return live_dcs(); }
