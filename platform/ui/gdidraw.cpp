// Drawing through DCs: fills and frames, rectangles, lines, pixels, block
// transfers, and scrolling a window's contents. Each call resolves its DC to
// a surface and the boxes it may write, then leaves the pixels to raster.cpp.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "gdi.h"
#include "platform/winuser.h"

namespace {

// What one drawing call works on.
struct Target {
  GdiDc* dc = nullptr;
  UiSurface* surface = nullptr;
  std::vector<UiBox> boxes;
  // An empty box list means the clip leaves nothing to write. The drawing calls count that, like a
  // missing surface, as success with no pixels changed.
  bool drawable() const { return surface != nullptr && !boxes.empty(); }
  // The UiClip points into `boxes` and copies nothing, so it must not outlive this Target, nor may
  // `boxes` change while it is in use.
  UiClip clip() const { return UiClip{boxes.data(), static_cast<int>(boxes.size())}; }
};

// Fails only for a handle that gdi_dc refuses, which also sets the last error. A DC without a
// surface still returns true, so callers must test drawable() or `surface` before they touch
// pixels.
bool target_of(HDC handle, Target* t) {
  t->dc = gdi_dc(handle);
  if (t->dc == nullptr) return false;
  t->surface = gdi_dc_surface(t->dc);
  t->boxes = gdi_dc_clip(t->dc);
  return true;
}

// Returns false so that callers can report the error and leave in one statement: it converts to
// the 0 that both the int and the BOOL functions use for failure.
bool bad_parameter() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

UiPen pen_of(const Target& t) {
  const GdiObject* pen = t.dc->pen;
  UiPen p;
  p.style = pen->pen_style;
  p.width = pen->pen_width;
  p.value = gdi_dc_value(t.dc, t.surface, gdi_object_colour(pen));
  p.rop2 = t.dc->rop2;
  // Gaps in a styled line are painted with the background colour only in OPAQUE mode; otherwise
  // they leave the surface as it was.
  p.gap_opaque = t.dc->back_mode == OPAQUE;
  p.gap_value = gdi_dc_value(t.dc, t.surface, t.dc->back_colour);
  return p;
}

void fill(const Target& t, UiBox box, uint32_t value, int rop2) {
  if (t.drawable()) ui_raster_fill(t.surface, t.clip(), box, value, rop2);
}

void polyline(const Target& t, const UiPoint* points, int count) {
  // pen_of runs only once drawable() holds, so the pen's colours are converted against a surface
  // that exists.
  if (t.drawable()) ui_raster_polyline(t.surface, t.clip(), pen_of(t), points, count);
}

// A pixel inside the surface and the DC's boxes?
bool inside(const Target& t, int x, int y) {
  // The surface bounds are tested apart from the boxes because SetPixel and GetPixel reach the
  // surface directly, without passing a clip. This function is the one bounds check they have.
  if (t.surface == nullptr || x < 0 || y < 0 || x >= t.surface->width || y >= t.surface->height) {
    return false;
  }
  for (const UiBox& b : t.boxes) {
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
  }
  return false;
}

// Normalises a block whose width or height may be negative, cut to the
// 32-bit range (far beyond any surface, so nothing visible changes).
void normalise(int x, int width, int32_t* left, int32_t* extent) {
  // The sum is made in 64 bits so that x + width cannot overflow. For x = 10 and width = -4 the
  // ends are 10 and 6; the swap gives left 6 and extent 4.
  int64_t a = x, b = int64_t{x} + width;
  if (b < a) std::swap(a, b);
  a = std::clamp<int64_t>(a, INT32_MIN, INT32_MAX);
  b = std::clamp<int64_t>(b, INT32_MIN, INT32_MAX);
  *left = static_cast<int32_t>(a);
  *extent = static_cast<int32_t>(std::min<int64_t>(b - a, INT32_MAX));
}

// Bits 16 to 23 of a ternary raster code are its truth table, with the pattern as the top input:
// the high four bits hold the results for pattern 1, the low four for pattern 0. Equal halves mean
// the pattern has no effect. SRCCOPY has 0xCC, so no; PATCOPY has 0xF0, so yes.
bool rop_uses_pattern(DWORD rop) {
  const DWORD index = (rop >> 16) & 0xFF;
  return (index >> 4) != (index & 0x0F);
}

// Boxes that don't meet give a result with left >= right or top >= bottom instead of a special
// value, so test it with box_empty before using its size.
UiBox box_and(const UiBox& a, const UiBox& b) {
  return UiBox{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

bool box_empty(const UiBox& b) { return b.left >= b.right || b.top >= b.bottom; }

// Moves in 64 bits and clamps each edge by itself, so a huge offset pins the box at the end of the
// range instead of wrapping it round to the other side.
UiBox shifted(const UiBox& b, int64_t dx, int64_t dy) {
  auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return UiBox{c(b.left + dx), c(b.top + dy), c(b.right + dx), c(b.bottom + dy)};
}

RECT rect_of(const UiBox& b) { return RECT{b.left, b.top, b.right, b.bottom}; }

// The strips of `area` that a move by (dx, dy) uncovers: at most one
// column strip and one row strip, not overlapping.
std::vector<UiBox> uncovered(const UiBox& area, int64_t dx, int64_t dy) {
  std::vector<UiBox> strips;
  const int64_t w = int64_t{area.right} - area.left, h = int64_t{area.bottom} - area.top;
  // Past this test both offsets are smaller than the area, so the edges computed below stay within
  // it and the narrowing casts lose nothing.
  if (std::abs(dx) >= w || std::abs(dy) >= h) {
    strips.push_back(area);
    return strips;
  }
  // `rest` is the area less the column strip, and the row strip takes its sides from it, which
  // keeps the two disjoint. For a 100 x 50 area at the origin moved by (10, -5), the column is (0,
  // 0, 10, 50) and the row (10, 45, 100, 50).
  UiBox rest = area;
  if (dx > 0) {
    strips.push_back(UiBox{area.left, area.top, static_cast<int32_t>(area.left + dx), area.bottom});
    rest.left = static_cast<int32_t>(area.left + dx);
  } else if (dx < 0) {
    strips.push_back(UiBox{static_cast<int32_t>(area.right + dx), area.top, area.right, area.bottom});
    rest.right = static_cast<int32_t>(area.right + dx);
  }
  if (dy > 0) {
    strips.push_back(UiBox{rest.left, area.top, rest.right, static_cast<int32_t>(area.top + dy)});
  } else if (dy < 0) {
    strips.push_back(UiBox{rest.left, static_cast<int32_t>(area.bottom + dy), rest.right, area.bottom});
  }
  return strips;
}

// The update region moves with the pixels: the part of each rectangle
// inside the moved area is moved (and cut to it); the part outside stays.
void move_update_region(UiWindow* w, const UiBox& area, int64_t dx, int64_t dy) {
  // The result is built aside because the loop is still reading w->update, and one rectangle may
  // turn into two.
  std::vector<RECT> next;
  for (const RECT& r : w->update) {
    const UiBox u{r.left, r.top, r.right, r.bottom};
    const UiBox in = box_and(u, area);
    if (box_empty(in)) {
      next.push_back(r);
      continue;
    }
    const bool whole = in.left == u.left && in.top == u.top && in.right == u.right &&
                       in.bottom == u.bottom;
    if (!whole) next.push_back(r);  // keep it all: painting a little more is harmless
    // With an area 100 wide and dx = 10, a rectangle spanning 0 to 20 becomes 10 to 30, and one
    // spanning 95 to 100 leaves the area and is dropped. The strip uncovered at 0 to 10 is not
    // added here; ScrollWindowEx invalidates it afterwards if asked.
    const UiBox moved = box_and(shifted(in, dx, dy), area);
    if (!box_empty(moved)) next.push_back(rect_of(moved));
  }
  w->update = std::move(next);
}

// Moves every child window by (dx, dy), as a scroll of the whole client
// area does. The moves may run window procedures, so the children are
// taken by handle and looked up again for each move.
void move_children(UiWindow* w, int dx, int dy) {
  std::vector<HWND> children;
  for (UiWindow* child : w->children) children.push_back(child->hwnd);
  for (HWND child : children) {
    UiWindow* c = ui_window_peek(child);
    // An earlier move's window procedure may have destroyed this child, so a handle that no longer
    // resolves, or a window marked dead, is passed over.
    if (c == nullptr || c->dead) continue;
    auto moved = [](LONG at, int by) {
      return static_cast<int>(std::clamp<int64_t>(int64_t{at} + by, INT32_MIN, INT32_MAX));
    };
    // The position is computed from the rectangle as it stands now, not as it was when the handles
    // were gathered. The zero size is ignored because of SWP_NOSIZE.
    SetWindowPos(child, nullptr, moved(c->rect.left, dx), moved(c->rect.top, dy), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace

// ---- Fills and rectangles ----

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Target t;
  if (!target_of(dc, &t)) return 0;
  if (rect == nullptr) return bad_parameter();
  bool null_brush = false;
  COLORREF colour = 0;
  if (!gdi_brush_colour(brush, &null_brush, &colour)) return 0;
  // A null brush paints nothing but still counts as success. R2_COPYPEN is passed outright, so the
  // DC's own mix mode has no influence on FillRect or FrameRect.
  if (!null_brush) {
    fill(t, UiBox{rect->left, rect->top, rect->right, rect->bottom},
         gdi_dc_value(t.dc, t.surface, colour), R2_COPYPEN);
  }
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Target t;
  if (!target_of(dc, &t)) return 0;
  if (rect == nullptr) return bad_parameter();
  bool null_brush = false;
  COLORREF colour = 0;
  if (!gdi_brush_colour(brush, &null_brush, &colour)) return 0;
  const RECT& r = *rect;
  if (null_brush || r.left >= r.right || r.top >= r.bottom) return 1;
  const uint32_t v = gdi_dc_value(t.dc, t.surface, colour);
  // The top and bottom rows take the corners and the side columns run between them. In a frame one
  // pixel high both rows coincide, which does no harm as a plain copy gives the same pixels twice.
  fill(t, UiBox{r.left, r.top, r.right, r.top + 1}, v, R2_COPYPEN);
  fill(t, UiBox{r.left, r.bottom - 1, r.right, r.bottom}, v, R2_COPYPEN);
  fill(t, UiBox{r.left, r.top + 1, r.left + 1, r.bottom - 1}, v, R2_COPYPEN);
  fill(t, UiBox{r.right - 1, r.top + 1, r.right, r.bottom - 1}, v, R2_COPYPEN);
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  Target t;
  if (!target_of(dc, &t)) return 0;
  // Corners may come in either order. After the swaps right and bottom are exclusive edges, so the
  // last column drawn is right - 1.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (left == right || top == bottom) return 1;
  const GdiObject* pen = t.dc->pen;
  const GdiObject* brush = t.dc->brush;
  const int rop2 = t.dc->rop2;
  const bool has_brush = brush->brush_style != BS_NULL;
  const uint32_t inside_value = gdi_dc_value(t.dc, t.surface, gdi_object_colour(brush));
  if (pen->pen_style == PS_NULL) {
    // Without an outline the inside reaches one pixel short of the right
    // and bottom edges.
    if (has_brush) fill(t, UiBox{left, top, right - 1, bottom - 1}, inside_value, rop2);
    return 1;
  }
  // The inside stops short of the outline on all four sides, so under a mix such as R2_XORPEN a
  // thin outline is not combined with the brush colour. For (0, 0, 10, 10) it covers 1 to 8 and
  // the outline lies at 0 and 9.
  if (has_brush) fill(t, UiBox{left + 1, top + 1, right - 1, bottom - 1}, inside_value, rop2);
  if (pen->pen_width <= 1 && pen->pen_style == PS_SOLID) {
    // The outline as four disjoint strips, so a mix touches each pixel once.
    const uint32_t v = pen_of(t).value;
    fill(t, UiBox{left, top, right, top + 1}, v, rop2);
    // A rectangle one pixel high would have the same row as top and bottom, and an XOR mix applied
    // twice would erase it. The test on the right column guards a width of one in the same way.
    if (bottom - 1 > top) fill(t, UiBox{left, bottom - 1, right, bottom}, v, rop2);
    fill(t, UiBox{left, top + 1, left + 1, bottom - 1}, v, rop2);
    if (right - 1 > left) fill(t, UiBox{right - 1, top + 1, right, bottom - 1}, v, rop2);
    return 1;
  }
  // Wide or styled pens go through the line code. The first corner is repeated at the end to close
  // the outline, which is drawn after the inside and so lies over it where a wide pen reaches
  // inward.
  const UiPoint outline[] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1},
                             {left, bottom - 1}, {left, top}};
  polyline(t, outline, 5);
  return 1;
}

// ---- Lines ----

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  GdiDc* record = gdi_dc(dc);
  if (record == nullptr) return 0;
  // The old position is handed back before it is overwritten. No surface is needed here, so the
  // record is looked up directly instead of through target_of.
  if (previous != nullptr) *previous = record->position;
  record->position = POINT{x, y};
  return 1;
}

BOOL LineTo(HDC dc, int x, int y) {
  Target t;
  if (!target_of(dc, &t)) return 0;
  const UiPoint line[] = {{t.dc->position.x, t.dc->position.y}, {x, y}};
  polyline(t, line, 2);
  // The position advances even when there was nothing to draw into, so a chain of LineTo calls
  // keeps its shape when parts of it are clipped away. Polyline, by contrast, neither reads nor
  // moves the position.
  t.dc->position = POINT{x, y};
  return 1;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  Target t;
  if (!target_of(dc, &t)) return 0;
  if (points == nullptr || count < 2) return bad_parameter();
  std::vector<UiPoint> pts(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) pts[static_cast<size_t>(i)] = UiPoint{points[i].x, points[i].y};
  polyline(t, pts.data(), count);
  return 1;
}

// ---- Pixels ----

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  Target t;
  if (!target_of(dc, &t)) return CLR_INVALID;
  if (!inside(t, x, y)) return CLR_INVALID;
  ui_surface_put(t.surface, x, y, gdi_dc_value(t.dc, t.surface, colour));
  // The pixel is read back so that the result is the colour the surface really holds, which can
  // differ from the one asked for: a 1-bit surface reports only black or white.
  const uint32_t v = ui_surface_get(t.surface, x, y);
  if (t.surface->bits_per_pixel == 1) return v != 0 ? RGB(255, 255, 255) : 0;
  return ui_colorref_from_pixel(v);
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) {
  return SetPixel(dc, x, y, colour) != CLR_INVALID;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  Target t;
  if (!target_of(dc, &t)) return CLR_INVALID;
  if (!inside(t, x, y)) return CLR_INVALID;
  const uint32_t v = ui_surface_get(t.surface, x, y);
  if (t.surface->bits_per_pixel == 1) return v != 0 ? RGB(255, 255, 255) : 0;
  return ui_colorref_from_pixel(v);
}

// ---- Block transfers ----

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  Target t;
  if (!target_of(dc, &t)) return 0;
  // There is no source DC here, so a raster code that needs one is refused instead of being run
  // with a null surface.
  if (ui_rop3_uses_source(rop)) return bad_parameter();
  const GdiObject* brush = t.dc->brush;
  // A null brush stops only the codes that read the pattern. DSTINVERT, for one, ignores the brush
  // and still goes ahead.
  if (rop_uses_pattern(rop) && brush->brush_style == BS_NULL) return 1;
  int32_t left, top, w, h;
  normalise(x, width, &left, &w);
  normalise(y, height, &top, &h);
  if (t.drawable()) {
    ui_raster_blit(t.surface, t.clip(), left, top, w, h, nullptr, 0, 0, rop,
                   gdi_dc_value(t.dc, t.surface, gdi_object_colour(brush)), UiBlitColors{});
  }
  return 1;
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sx, int sy,
            DWORD rop) {
  Target t;
  if (!target_of(target, &t)) return 0;
  const GdiDc* src = nullptr;
  // The source handle is looked up only when the raster code reads it, so callers may pass null
  // with codes such as PATCOPY or BLACKNESS.
  if (ui_rop3_uses_source(rop)) {
    src = gdi_dc(source);
    if (src == nullptr) return 0;
  }
  const GdiObject* brush = t.dc->brush;
  if (rop_uses_pattern(rop) && brush->brush_style == BS_NULL) return 1;
  if (!t.drawable() || width <= 0 || height <= 0) return 1;
  const UiSurface* from = src != nullptr ? gdi_dc_surface(src) : nullptr;
  if (src != nullptr && from == nullptr) return 1;
  UiBlitColors colors;
  colors.text_value = gdi_dc_value(t.dc, t.surface, t.dc->text_colour);
  colors.back_value = gdi_dc_value(t.dc, t.surface, t.dc->back_colour);
  // The source's background colour is resolved through the source DC's palette, while the two
  // values above are pixel values for the target surface.
  if (src != nullptr) colors.source_back = ui_pixel_from_colorref(gdi_dc_resolve(src, src->back_colour));
  ui_raster_blit(t.surface, t.clip(), x, y, width, height, from, sx, sy, rop,
                 gdi_dc_value(t.dc, t.surface, gdi_object_colour(brush)), colors);
  return 1;
}

// ---- Scrolling ----

int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip,
                   HRGN update_region, RECT* update_rect, UINT flags) {
  UiWindow* w = ui_window_from_handle(window);
  if (w == nullptr) return ERROR;
  GdiObject* region = nullptr;
  // The region handle is checked before anything moves, so a bad one fails the call with the
  // window untouched.
  if (update_region != nullptr) {
    region = gdi_object_of(update_region, OBJ_REGION);
    if (region == nullptr) return ERROR;
  }
  GdiWindow* gw = gdi_window(w);
  if (gw == nullptr) return ERROR;
  const SIZE size = ui_window_client_size(w);
  UiBox area{0, 0, std::max(size.cx, 0), std::max(size.cy, 0)};
  if (scroll != nullptr) area = box_and(area, UiBox{scroll->left, scroll->top, scroll->right, scroll->bottom});
  if (clip != nullptr) area = box_and(area, UiBox{clip->left, clip->top, clip->right, clip->bottom});
  std::vector<UiBox> strips;
  if (!box_empty(area) && (dx != 0 || dy != 0)) {
    // A move by the area's size or more keeps none of its pixels.
    const bool keeps = std::abs(int64_t{dx}) < area.right - area.left &&
                       std::abs(int64_t{dy}) < area.bottom - area.top;
    if (gw->surface != nullptr && keeps) {
      // Clipping to the area keeps moved pixels from spilling past it. Source and target are one
      // surface and their blocks overlap on every such move, so the blit has to cope with overlap.
      const UiClip only{&area, 1};
      ui_raster_blit(gw->surface, only, area.left + dx, area.top + dy, area.right - area.left,
                     area.bottom - area.top, gw->surface, area.left, area.top, SRCCOPY, 0,
                     UiBlitColors{});
    }
    // This must come before the strips are invalidated below, or the newly exposed strips would be
    // shifted along with the old update rectangles.
    move_update_region(w, area, dx, dy);
    strips = uncovered(area, dx, dy);
  }
  if (flags & SW_INVALIDATE) {
    for (const UiBox& s : strips) {
      const RECT r = rect_of(s);
      ui_window_invalidate(w, &r, (flags & SW_ERASE) != 0);
    }
  }
  // The region's former boxes are replaced, with none if nothing was uncovered. The strips don't
  // overlap, as a region's boxes must not.
  if (region != nullptr) region->boxes = strips;
  if (update_rect != nullptr) {
    *update_rect = RECT{0, 0, 0, 0};
    if (!strips.empty()) {
      // Two strips are reported as the one box around both, which can be much larger than they
      // are: a column and a row strip together span the whole area.
      UiBox all = strips[0];
      for (const UiBox& s : strips) {
        all = UiBox{std::min(all.left, s.left), std::min(all.top, s.top),
                    std::max(all.right, s.right), std::max(all.bottom, s.bottom)};
      }
      *update_rect = rect_of(all);
    }
  }
  // Children move last because their window procedures may run. By now the strips and the caller's
  // results are settled, and the return value needs only the local list.
  if (flags & SW_SCROLLCHILDREN) {
    ui_window_hold(w);
    move_children(w, dx, dy);
    ui_window_release(w);
  }
  return strips.empty() ? NULLREGION : strips.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip) {
  // Children follow only when no scroll rectangle is given; a clip rectangle alone does not hold
  // them back.
  const UINT flags = SW_INVALIDATE | SW_ERASE | (scroll == nullptr ? SW_SCROLLCHILDREN : 0);
  return ScrollWindowEx(window, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR;
}
