// GDI objects: pens, brushes, bitmaps, palettes, regions and the system
// font, the stock objects, their descriptions and their deletion.
#include <algorithm>
#include <cstring>
#include <new>

#include "gdi.h"
#include "platform/winuser.h"

namespace {

// Creates, shares, describes and deletes the objects a DC draws with, each a GdiObject reached
// through a handle. The makers fill a record from new_object and pass it to enter, which gives it
// a handle and counts it unless it is stock. Stock objects, system colour brushes and the default
// bitmap are made on first request, kept in ObjectState and handed out again later. Other objects
// last until DeleteObject, which refuses while their selection count is above zero. Calls that
// need one type of object fetch it through gdi_object_of, which turns the other types away.
constexpr int kStockCount = 18;       // GetStockObject's indexes 0-17
constexpr int kSysColourCount = kWinSysColorCount;  // the system colours there are

// A null slot means the object has not been made yet or that making it failed; either way the next
// request tries again.
struct ObjectState {
  GdiObject* stock[kStockCount] = {};
  GdiObject* sys_brush[kSysColourCount] = {};
  GdiObject* default_bitmap = nullptr;
  GdiObject* font = nullptr;
  size_t live = 0;  // objects other than stock ones
};

ObjectState& state() {
  static ObjectState* s = new ObjectState;  // stock objects live to the end
  return *s;
}

// Takes ownership of the object. If no handle can be had, the record and its surface are freed
// here and null comes back, so a caller must go on with the result and not with the pointer it
// passed in.
GdiObject* enter(GdiObject* object) {
  object->handle = ui_handle_new(UiKind::gdiobj, object);
  if (object->handle == nullptr) {
    ui_surface_free(object->surface);
    delete object;
    return nullptr;
  }
  // Counted only once the handle exists. DeleteObject lowers the count for the same non-stock
  // objects, which keeps the two in step.
  if (!object->stock) state().live++;
  return object;
}

// The record has no handle yet, so no lookup can find it while its fields are being filled. Until
// enter takes it over, a caller that gives up must delete it itself.
GdiObject* new_object(DWORD type, bool stock = false) {
  auto* object = new (std::nothrow) GdiObject;
  if (object == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  object->type = type;
  object->stock = stock;
  return object;
}

GdiObject* make_pen(int style, int width, COLORREF colour, bool stock = false) {
  GdiObject* pen = new_object(OBJ_PEN, stock);
  if (pen == nullptr) return nullptr;
  // Only pens one pixel wide keep a dotted style: PS_DOT with width 3 is stored as PS_SOLID, while
  // PS_NULL stays null at any width. Widths of zero or less become 1 on the next line.
  pen->pen_style = width > 1 && style != PS_NULL ? PS_SOLID : style;
  pen->pen_width = std::max(width, 1);
  pen->colour = colour;
  return enter(pen);
}

GdiObject* make_brush(UINT style, COLORREF colour, bool stock = false) {
  GdiObject* brush = new_object(OBJ_BRUSH, stock);
  if (brush == nullptr) return nullptr;
  brush->brush_style = style;
  brush->colour = colour;
  return enter(brush);
}

// The twenty static colours of a palette display: the first ten and the
// last ten entries of the system palette, and the default palette.
constexpr PALETTEENTRY kStatic[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

GdiObject* make_stock(int index) {
  ObjectState& s = state();
  switch (index) {
    case WHITE_BRUSH:
      return make_brush(BS_SOLID, RGB(255, 255, 255), true);
    case LTGRAY_BRUSH:
      return make_brush(BS_SOLID, RGB(192, 192, 192), true);
    case GRAY_BRUSH:
      return make_brush(BS_SOLID, RGB(128, 128, 128), true);
    case DKGRAY_BRUSH:
      return make_brush(BS_SOLID, RGB(64, 64, 64), true);
    case BLACK_BRUSH:
      return make_brush(BS_SOLID, RGB(0, 0, 0), true);
    case NULL_BRUSH:
      return make_brush(BS_NULL, 0, true);
    case WHITE_PEN:
      return make_pen(PS_SOLID, 1, RGB(255, 255, 255), true);
    case BLACK_PEN:
      return make_pen(PS_SOLID, 1, RGB(0, 0, 0), true);
    case NULL_PEN:
      return make_pen(PS_NULL, 1, 0, true);
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT:
    case DEFAULT_GUI_FONT:
      // All seven font indexes share one object, so their slots in the stock table hold the same
      // pointer and callers get the same handle whichever they ask for.
      if (s.font == nullptr) {
        GdiObject* font = new_object(OBJ_FONT, true);
        if (font != nullptr) s.font = enter(font);
      }
      return s.font;
    case DEFAULT_PALETTE: {
      GdiObject* palette = new_object(OBJ_PAL, true);
      if (palette == nullptr) return nullptr;
      palette->entries.assign(std::begin(kStatic), std::end(kStatic));
      return enter(palette);
    }
    // An index within the table's range but without a case ends here, and GetStockObject reports
    // it as an invalid parameter.
    default:
      return nullptr;
  }
}

// Region boxes from a rectangle, normalised; an empty one has no box.
std::vector<UiBox> boxes_of(int left, int top, int right, int bottom) {
  // Corners may come in either order: left 10 and right 4 become 4 and 10.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The right and bottom edges lie outside the box, so equal edges enclose no pixel.
  if (left == right || top == bottom) return {};
  return {UiBox{left, top, right, bottom}};
}

}  // namespace

// ---- Internal ----

GdiObject* gdi_object(HGDIOBJ handle) { return ui_handle_record<GdiObject>(handle, UiKind::gdiobj); }

// A live handle of the wrong type fails with ERROR_INVALID_HANDLE, so a pen passed as a palette is
// rejected before anything reads its entries.
GdiObject* gdi_object_of(HGDIOBJ handle, DWORD type) {
  GdiObject* object = gdi_object(handle);
  if (object != nullptr && object->type != type) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

GdiObject* gdi_stock(int index) {
  if (index < 0 || index >= kStockCount) return nullptr;
  ObjectState& s = state();
  if (s.stock[index] == nullptr) s.stock[index] = make_stock(index);
  return s.stock[index];
}

// The one-pixel monochrome bitmap is marked stock, so it is left out of the live count and
// DeleteObject leaves it in place.
GdiObject* gdi_default_bitmap() {
  ObjectState& s = state();
  if (s.default_bitmap == nullptr) {
    GdiObject* bitmap = new_object(OBJ_BITMAP, true);
    if (bitmap == nullptr) return nullptr;
    bitmap->surface = ui_surface_create(1, 1, 1);
    // The record has not been through enter, so nothing else would free it.
    if (bitmap->surface == nullptr) {
      delete bitmap;
      return nullptr;
    }
    s.default_bitmap = enter(bitmap);
  }
  return s.default_bitmap;
}

// A count rather than a flag, because one object can be selected more than once at a time. Each
// call needs a matching gdi_deselect, or DeleteObject keeps answering ERROR_BUSY.
void gdi_select(GdiObject* object) {
  if (object != nullptr) object->selected++;
}

void gdi_deselect(GdiObject* object) {
  if (object != nullptr && object->selected > 0) object->selected--;
}

// A sys_colour of zero or more is an index looked up at each call, so such a brush follows changes
// to the system colours. Zero is a valid index; only a negative value means the stored colour
// counts. The object must not be null.
COLORREF gdi_object_colour(const GdiObject* object) {
  if (object->sys_colour >= 0) return GetSysColor(object->sys_colour);
  return object->colour;
}

// Accepts a real brush handle or a system colour index plus one cast to HBRUSH, as window classes
// use: the value 6 gives GetSysColor(5). The small values must be tested before the handle lookup,
// since they are not handles. On failure the colour is left unset. For a null brush the call
// succeeds, so callers must check null_brush before painting.
bool gdi_brush_colour(HBRUSH brush, bool* null_brush, COLORREF* colour) {
  const auto value = reinterpret_cast<uintptr_t>(brush);
  *null_brush = false;
  if (value >= 1 && value <= kSysColourCount) {
    *colour = GetSysColor(static_cast<int>(value - 1));
    return true;
  }
  GdiObject* object = gdi_object_of(brush, OBJ_BRUSH);
  if (object == nullptr) return false;
  *null_brush = object->brush_style == BS_NULL;
  *colour = gdi_object_colour(object);
  return true;
}

// Owns the surface from the moment of the call: it is freed on either failure path, here or in
// enter, and the caller must not free it again.
GdiObject* gdi_new_bitmap(UiSurface* surface) {
  GdiObject* bitmap = new_object(OBJ_BITMAP);
  if (bitmap == nullptr) {
    ui_surface_free(surface);
    return nullptr;
  }
  bitmap->surface = surface;
  return enter(bitmap);
}

// ---- Pens and brushes ----

HPEN CreatePen(int style, int width, COLORREF colour) {
  // Dashed styles are refused. PS_INSIDEFRAME is accepted but stored as PS_SOLID, so GetObjectA
  // later describes such a pen as solid.
  if (style != PS_SOLID && style != PS_DOT && style != PS_NULL && style != PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject* pen = make_pen(style == PS_INSIDEFRAME ? PS_SOLID : style, width, colour);
  return pen != nullptr ? static_cast<HPEN>(pen->handle) : nullptr;
}

// Accepts what make_pen can represent: a solid brush colour, no custom dash array, and width
// exactly 1 for a cosmetic pen. The upper limit on width keeps the cast to int from turning
// negative. A geometric PS_DOT pen of width 5 passes these checks but comes out solid.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD style_count,
                  const DWORD* styles) {
  const auto kind = static_cast<int>(style & PS_STYLE_MASK);
  const DWORD type = style & PS_TYPE_MASK;
  const bool known = kind == PS_SOLID || kind == PS_DOT || kind == PS_NULL || kind == PS_INSIDEFRAME;
  const bool cosmetic_ok = type != PS_COSMETIC || width == 1;
  if (!known || (type != PS_COSMETIC && type != PS_GEOMETRIC) || !cosmetic_ok || brush == nullptr ||
      brush->lbStyle != BS_SOLID || style_count != 0 || styles != nullptr || width > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject* pen = make_pen(kind == PS_INSIDEFRAME ? PS_SOLID : kind, static_cast<int>(width),
                            brush->lbColor);
  return pen != nullptr ? static_cast<HPEN>(pen->handle) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  // Keeps the 24 colour bits and the two low bits of the top byte, which mark PALETTEINDEX and
  // PALETTERGB values; 0xFF0000FF becomes 0x030000FF.
  GdiObject* brush = make_brush(BS_SOLID, colour & 0x03FFFFFF);
  return brush != nullptr ? static_cast<HBRUSH>(brush->handle) : nullptr;
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kSysColourCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ObjectState& s = state();
  if (s.sys_brush[index] == nullptr) {
    // Marked stock because every caller gets the same brush, so one caller's DeleteObject must not
    // take it from the others. It stores the index and not a colour.
    GdiObject* brush = new_object(OBJ_BRUSH, true);
    if (brush == nullptr) return nullptr;
    brush->sys_colour = index;
    s.sys_brush[index] = enter(brush);
  }
  return s.sys_brush[index] != nullptr ? static_cast<HBRUSH>(s.sys_brush[index]->handle) : nullptr;
}

HGDIOBJ GetStockObject(int index) {
  GdiObject* object = gdi_stock(index);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return object->handle;
}

// ---- Bitmaps ----

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  if (width < 0 || height < 0 || planes != 1 || (bits_per_pixel != 1 && bits_per_pixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An empty size yields the shared default bitmap instead of an error, so two such calls return
  // the same handle.
  if (width == 0 || height == 0) {
    GdiObject* stock = gdi_default_bitmap();
    return stock != nullptr ? static_cast<HBITMAP>(stock->handle) : nullptr;
  }
  UiSurface* surface = ui_surface_create(width, height, static_cast<int>(bits_per_pixel));
  if (surface == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The caller's buffer must hold at least surface->size bytes, as no length is passed to check
  // against.
  if (bits != nullptr) {
    // The caller's rows are padded to 16-bit words, as a surface's are.
    std::memcpy(surface->bits, bits, surface->size);
    // The fourth byte of each 32-bit pixel is cleared, so whatever the caller left there does not
    // become part of the stored pixel value.
    if (bits_per_pixel == 32) {
      for (size_t i = 3; i < surface->size; i += 4) surface->bits[i] = 0;
    }
  }
  GdiObject* bitmap = gdi_new_bitmap(surface);
  return bitmap != nullptr ? static_cast<HBITMAP>(bitmap->handle) : nullptr;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  GdiDc* record = gdi_dc(dc);
  if (record == nullptr) return nullptr;
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const UiSurface* like = gdi_dc_surface(record);
  // Only a memory DC passes on the depth of its surface: a 1-bit surface gives a 1-bit bitmap. Any
  // other DC, or a memory DC without a surface, gives 32 bits.
  const int depth = record->kind == GdiDcKind::memory && like != nullptr ? like->bits_per_pixel : 32;
  return CreateBitmap(width, height, 1, static_cast<UINT>(depth), nullptr);
}

// ---- Palettes ----

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (palette == nullptr || palette->palVersion != 0x300 || palette->palNumEntries == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject* object = new_object(OBJ_PAL);
  if (object == nullptr) return nullptr;
  // The entries are copied, so the caller may release its LOGPALETTE afterwards.
  object->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  object = enter(object);
  return object != nullptr ? static_cast<HPALETTE>(object->handle) : nullptr;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  GdiObject* object = gdi_object_of(palette, OBJ_PAL);
  if (object == nullptr) return 0;
  // The stock palette is shared by all its users and so cannot be changed.
  if (entries == nullptr || object->stock) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t size = object->entries.size();
  if (start >= size) return 0;
  // The count is cut to what remains: start 10 and count 20 in a palette of 16 entries writes 6.
  // The test above keeps the subtraction from wrapping, and the palette never grows here.
  const UINT n = static_cast<UINT>(std::min<size_t>(count, size - start));
  std::copy(entries, entries + n, object->entries.begin() + start);
  return n;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  GdiObject* object = gdi_object_of(palette, OBJ_PAL);
  if (object == nullptr) return 0;
  const size_t size = object->entries.size();
  // Without a buffer the answer is the total number of entries, whatever start and count say.
  if (entries == nullptr) return static_cast<UINT>(size);
  if (start >= size) return 0;
  const UINT n = static_cast<UINT>(std::min<size_t>(count, size - start));
  std::copy(object->entries.begin() + start, object->entries.begin() + start + n, entries);
  return n;
}

// ---- Regions ----

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  GdiObject* region = new_object(OBJ_REGION);
  if (region == nullptr) return nullptr;
  // An empty rectangle still makes a valid region, one with no boxes.
  region->boxes = boxes_of(left, top, right, bottom);
  region = enter(region);
  return region != nullptr ? static_cast<HRGN>(region->handle) : nullptr;
}

// ---- Descriptions and deletion ----

DWORD GetObjectType(HGDIOBJ object) {
  if (GdiObject* o = ui_handle_record<GdiObject>(object, UiKind::gdiobj)) return o->type;
  if (GdiDc* dc = ui_handle_record<GdiDc>(object, UiKind::dc)) {
    return dc->kind == GdiDcKind::memory ? OBJ_MEMDC : OBJ_DC;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

// Without a buffer the result is the size needed; otherwise the description is cut to the size
// given and the bytes copied are returned. Fonts and regions have no description here and fail as
// invalid parameters.
int GetObjectA(HGDIOBJ handle, int size, void* buffer) {
  GdiObject* object = gdi_object(handle);
  if (object == nullptr) return 0;
  auto give = [&](const void* what, int bytes) {
    if (buffer == nullptr) return bytes;
    const int n = std::min(size, bytes);
    if (n <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    std::memcpy(buffer, what, static_cast<size_t>(n));
    return n;
  };
  switch (object->type) {
    case OBJ_BITMAP: {
      const UiSurface* s = object->surface;
      BITMAP bm = {0, s->width, s->height, s->stride, 1, static_cast<WORD>(s->bits_per_pixel), nullptr};
      return give(&bm, sizeof bm);
    }
    case OBJ_PEN: {
      LOGPEN pen = {static_cast<UINT>(object->pen_style), {object->pen_width, 0}, object->colour};
      return give(&pen, sizeof pen);
    }
    case OBJ_BRUSH: {
      LOGBRUSH brush = {object->brush_style, gdi_object_colour(object), 0};
      return give(&brush, sizeof brush);
    }
    case OBJ_PAL: {
      // The count fits a WORD because CreatePalette takes it from a WORD field and
      // SetPaletteEntries does not add entries.
      const auto count = static_cast<WORD>(object->entries.size());
      return give(&count, sizeof count);
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

BOOL DeleteObject(HGDIOBJ handle) {
  GdiObject* object = gdi_object(handle);
  if (object == nullptr) return 0;
  // Deleting a stock object reports success and changes nothing, even while it is selected.
  if (object->stock) return 1;
  if (object->selected > 0) {
    SetLastError(ERROR_BUSY);
    return 0;
  }
  // The handle goes first, so it no longer leads to the record when that is freed.
  ui_handle_free(handle, UiKind::gdiobj);
  ui_surface_free(object->surface);
  delete object;
  state().live--;
  return 1;
}

size_t win_gdi_live_objects() { return state().live; }
