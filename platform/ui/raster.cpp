// Raster operations on surfaces: fills, lines with one-pixel, dotted and wide
// pens, and block transfers under the ternary raster operations, all cut to
// the surface and the clip before a pixel is touched.
#include "platform/ui/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Wide = __int128;  // products of two 33-bit coordinate differences

constexpr uint32_t kColourBits = 0x00FFFFFFu;

bool box_empty(const UiBox& b) { return b.left >= b.right || b.top >= b.bottom; }

UiBox box_and(const UiBox& a, const UiBox& b) {
  return UiBox{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

UiBox surface_box(const UiSurface* s) { return UiBox{0, 0, s->width, s->height}; }

int32_t clamp32(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

// A box given in 64-bit coordinates, cut to the surface.
UiBox surface_part(const UiSurface* s, int64_t l, int64_t t, int64_t r, int64_t b) {
  return UiBox{clamp32(l, 0, s->width), clamp32(t, 0, s->height), clamp32(r, 0, s->width),
               clamp32(b, 0, s->height)};
}

// Calls `fn` with every non-empty piece of `box` inside the surface and the clip.
template <class Fn>
void for_each_piece(const UiSurface* s, const UiClip& clip, UiBox box, Fn fn) {
  box = box_and(box, surface_box(s));
  if (box_empty(box)) return;
  if (clip.boxes == nullptr) {
    fn(box);
    return;
  }
  for (int i = 0; i < clip.count; i++) {
    const UiBox piece = box_and(box, clip.boxes[i]);
    if (!box_empty(piece)) fn(piece);
  }
}

bool clip_contains(const UiClip& clip, int32_t x, int32_t y) {
  if (clip.boxes == nullptr) return true;
  for (int i = 0; i < clip.count; i++) {
    const UiBox& b = clip.boxes[i];
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return true;
  }
  return false;
}

uint32_t* row32(UiSurface* s, int32_t y) {
  return reinterpret_cast<uint32_t*>(s->bits + static_cast<size_t>(y) * s->stride);
}

// Writes one pixel under a mix mode, when the surface and the clip take it.
void plot(UiSurface* s, const UiClip& clip, int32_t x, int32_t y, uint32_t value, int rop2) {
  if (x < 0 || y < 0 || x >= s->width || y >= s->height || !clip_contains(clip, x, y)) return;
  ui_surface_put(s, x, y, ui_rop2_apply(rop2, value, ui_surface_get(s, x, y)));
}

// floor(a / b) for b > 0.
Wide floor_div(Wide a, Wide b) {
  Wide q = a / b;
  if ((a % b) != 0 && a < 0) q -= 1;
  return q;
}

// One segment of a one-pixel pen, (x0, y0) up to but not including (x1,
// y1). `step` counts the pixels of the whole polyline so far, for the dots.
void thin_segment(UiSurface* s, const UiClip& clip, const UiPen& pen, UiPoint a, UiPoint b,
                  int64_t* step) {
  const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const int64_t n = std::max(adx, ady);
  if (n == 0) return;
  const bool x_major = adx >= ady;
  const int64_t major0 = x_major ? a.x : a.y, minor0 = x_major ? a.y : a.x;
  const int64_t major_sign = (x_major ? dx : dy) < 0 ? -1 : 1;
  const int64_t minor_delta = x_major ? dy : dx;
  const int64_t limit = x_major ? s->width : s->height;
  // The steps i in [0, n) whose major coordinate major0 + i * sign lies in
  // [0, limit): at most one surface side of them, whatever the coordinates.
  int64_t lo, hi;
  if (major_sign > 0) {
    lo = std::max<int64_t>(0, -major0);
    hi = std::min<int64_t>(n, limit - major0);
  } else {
    lo = std::max<int64_t>(0, major0 - limit + 1);
    hi = std::min<int64_t>(n, major0 + 1);
  }
  for (int64_t i = lo; i < hi; i++) {
    const int64_t major = major0 + i * major_sign;
    // The minor coordinate rounds to the nearest, halves upward.
    const Wide num = 2 * static_cast<Wide>(i) * minor_delta + n;
    const Wide minor = static_cast<Wide>(minor0) + floor_div(num, 2 * static_cast<Wide>(n));
    const int64_t pos = *step + i;
    uint32_t value = pen.value;
    if (pen.style == UI_PEN_DOT && (pos & 1) != 0) {
      if (!pen.gap_opaque) continue;
      value = pen.gap_value;
    }
    const int64_t mx = x_major ? major : static_cast<int64_t>(minor);
    const int64_t my = x_major ? static_cast<int64_t>(minor) : major;
    if (mx < 0 || my < 0 || mx >= s->width || my >= s->height) continue;
    plot(s, clip, static_cast<int32_t>(mx), static_cast<int32_t>(my), value, pen.rop2);
  }
  *step += n;
}

// Squared distance from (px, py) to the segment a-b.
double segment_distance2(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double len2 = vx * vx + vy * vy;
  double t = 0;
  if (len2 > 0) t = std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0);
  const double ex = px - (ax + t * vx), ey = py - (ay + t * vy);
  return ex * ex + ey * ey;
}

// A pen wider than one pixel: every pixel whose centre lies within half the
// width of a segment is marked once, then the marks are drawn. Odd widths
// run through pixel centres, even ones along pixel corners, so a width of w
// covers w pixels across a straight line.
void wide_polyline(UiSurface* s, const UiClip& clip, const UiPen& pen, const UiPoint* pts,
                   int count) {
  const double half = pen.width / 2.0;
  const double offset = (pen.width % 2 != 0) ? 0.5 : 0.0;
  const int64_t reach = static_cast<int64_t>(half) + 2;
  int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  for (int i = 0; i < count; i++) {
    l = std::min<int64_t>(l, pts[i].x - reach);
    t = std::min<int64_t>(t, pts[i].y - reach);
    r = std::max<int64_t>(r, int64_t{pts[i].x} + reach + 1);
    b = std::max<int64_t>(b, int64_t{pts[i].y} + reach + 1);
  }
  const UiBox area = surface_part(s, l, t, r, b);
  if (box_empty(area)) return;
  const int32_t aw = area.right - area.left, ah = area.bottom - area.top;
  std::vector<uint8_t> mark(static_cast<size_t>(aw) * static_cast<size_t>(ah), 0);
  const double half2 = half * half;
  for (int i = 0; i + 1 < count; i++) {
    const UiPoint p = pts[i], q = pts[i + 1];
    const UiBox seg = box_and(area, surface_part(s, std::min(p.x, q.x) - reach,
                                                 std::min(p.y, q.y) - reach,
                                                 int64_t{std::max(p.x, q.x)} + reach + 1,
                                                 int64_t{std::max(p.y, q.y)} + reach + 1));
    const double ax = p.x + offset, ay = p.y + offset, bx = q.x + offset, by = q.y + offset;
    for (int32_t y = seg.top; y < seg.bottom; y++) {
      for (int32_t x = seg.left; x < seg.right; x++) {
        if (segment_distance2(x + 0.5, y + 0.5, ax, ay, bx, by) < half2) {
          mark[static_cast<size_t>(y - area.top) * aw + (x - area.left)] = 1;
        }
      }
    }
  }
  for (int32_t y = area.top; y < area.bottom; y++) {
    for (int32_t x = area.left; x < area.right; x++) {
      if (mark[static_cast<size_t>(y - area.top) * aw + (x - area.left)] != 0) {
        plot(s, clip, x, y, pen.value, pen.rop2);
      }
    }
  }
}

uint32_t rop3_apply(uint32_t rop, uint32_t p, uint32_t src, uint32_t d) {
  const uint32_t index = (rop >> 16) & 0xFF;
  uint32_t result = 0;
  for (int m = 0; m < 8; m++) {
    if (((index >> m) & 1) == 0) continue;
    result |= ((m & 4) ? p : ~p) & ((m & 2) ? src : ~src) & ((m & 1) ? d : ~d);
  }
  return result & kColourBits;
}

// The source value of one pixel, in the target's depth.
uint32_t source_value(const UiSurface* src, int32_t x, int32_t y, int target_bpp,
                      const UiBlitColors& colors) {
  const uint32_t v = ui_surface_get(src, x, y);
  if (src->bits_per_pixel == target_bpp) return v;
  if (src->bits_per_pixel == 1) return v != 0 ? colors.back_value : colors.text_value;
  return v == (colors.source_back & kColourBits) ? 1 : 0;
}

constexpr uint32_t kSrcCopy = 0x00CC0020;

// Does the box cover whole rows of a 32 bpp surface, so that its pixels
// are one run of memory?
bool whole_rows(const UiSurface* s, const UiBox& b) {
  return b.left == 0 && b.right == s->width && s->stride == s->width * 4;
}

// Fills `count` words with `value`: a first stretch by hand, then copies of
// what is filled, doubling, which the C library's copy moves fastest.
void fill_words(uint32_t* out, size_t count, uint32_t value) {
  const size_t first = std::min<size_t>(count, 64);
  std::fill(out, out + first, value);
  for (size_t done = first; done < count;) {
    const size_t n = std::min(done, count - done);
    std::memcpy(out + done, out, n * 4);
    done += n;
  }
}

}  // namespace

bool ui_rop2_valid(int rop2) { return rop2 >= UI_R2_BLACK && rop2 <= UI_R2_WHITE; }

uint32_t ui_rop2_apply(int rop2, uint32_t p, uint32_t d) {
  if (rop2 == UI_R2_COPYPEN) return p & kColourBits;
  const unsigned table = static_cast<unsigned>(rop2 - 1) & 0xF;
  uint32_t r = 0;
  if (table & 1) r |= ~p & ~d;
  if (table & 2) r |= ~p & d;
  if (table & 4) r |= p & ~d;
  if (table & 8) r |= p & d;
  return r & kColourBits;
}

bool ui_rop3_uses_source(uint32_t rop) {
  const uint32_t index = (rop >> 16) & 0xFF;
  // The operation reads the source when its result differs between S = 0
  // (the minterms 0, 1, 4, 5) and S = 1 (2, 3, 6, 7).
  return ((index >> 2) & 0x33) != (index & 0x33);
}

void ui_raster_fill(UiSurface* s, const UiClip& clip, UiBox box, uint32_t value, int rop2) {
  if (s == nullptr || s->bits == nullptr || !ui_rop2_valid(rop2)) return;
  for_each_piece(s, clip, box, [&](const UiBox& piece) {
    if (s->bits_per_pixel == 32 && rop2 == UI_R2_COPYPEN && whole_rows(s, piece)) {
      fill_words(row32(s, piece.top), static_cast<size_t>(s->width) * (piece.bottom - piece.top),
                 value & kColourBits);
      return;
    }
    for (int32_t y = piece.top; y < piece.bottom; y++) {
      if (s->bits_per_pixel == 32) {
        uint32_t* row = row32(s, y);
        if (rop2 == UI_R2_COPYPEN) {
          fill_words(row + piece.left, static_cast<size_t>(piece.right - piece.left),
                     value & kColourBits);
        } else {
          for (int32_t x = piece.left; x < piece.right; x++) row[x] = ui_rop2_apply(rop2, value, row[x]);
        }
        continue;
      }
      for (int32_t x = piece.left; x < piece.right; x++) {
        ui_surface_put(s, x, y, ui_rop2_apply(rop2, value, ui_surface_get(s, x, y)));
      }
    }
  });
}

void ui_raster_polyline(UiSurface* s, const UiClip& clip, const UiPen& pen, const UiPoint* points,
                        int count) {
  if (s == nullptr || s->bits == nullptr || points == nullptr || count < 2) return;
  if (pen.style == UI_PEN_NULL || !ui_rop2_valid(pen.rop2)) return;
  if (pen.width > 1) {
    wide_polyline(s, clip, pen, points, count);
    return;
  }
  int64_t step = 0;
  for (int i = 0; i + 1 < count; i++) thin_segment(s, clip, pen, points[i], points[i + 1], &step);
}

void ui_raster_blit(UiSurface* dst, const UiClip& clip, int32_t dx, int32_t dy, int32_t width,
                    int32_t height, const UiSurface* src, int32_t sx, int32_t sy, uint32_t rop,
                    uint32_t pattern, const UiBlitColors& colors) {
  if (dst == nullptr || dst->bits == nullptr || width <= 0 || height <= 0) return;
  const bool uses_source = ui_rop3_uses_source(rop);
  int64_t l = dx, t = dy, r = int64_t{dx} + width, b = int64_t{dy} + height;
  if (uses_source) {
    if (src == nullptr || src->bits == nullptr) return;
    // Only where the source exists: dx + (0 - sx) ... dx + (src width - sx).
    l = std::max<int64_t>(l, int64_t{dx} - sx);
    t = std::max<int64_t>(t, int64_t{dy} - sy);
    r = std::min<int64_t>(r, int64_t{dx} - sx + src->width);
    b = std::min<int64_t>(b, int64_t{dy} - sy + src->height);
  }
  const UiBox box = surface_part(dst, l, t, r, b);
  if (box_empty(box)) return;
  const int64_t shift_x = int64_t{sx} - dx, shift_y = int64_t{sy} - dy;

  // A transfer within one surface reads a copy of the source block, so
  // overlapping blocks move whole and clip pieces never read each other's
  // results.
  UiSurface copy;
  std::vector<uint8_t> copy_bits;
  const UiSurface* from = src;
  int64_t from_x = shift_x, from_y = shift_y;
  if (uses_source && src == dst) {
    copy.width = box.right - box.left;
    copy.height = box.bottom - box.top;
    copy.bits_per_pixel = dst->bits_per_pixel;
    copy.stride = ui_surface_stride(copy.width, copy.bits_per_pixel);
    copy_bits.resize(static_cast<size_t>(copy.stride) * copy.height);
    copy.bits = copy_bits.data();
    copy.size = copy_bits.size();
    for (int32_t y = 0; y < copy.height; y++) {
      for (int32_t x = 0; x < copy.width; x++) {
        ui_surface_put(&copy, x, y,
                       ui_surface_get(src, static_cast<int32_t>(box.left + x + shift_x),
                                      static_cast<int32_t>(box.top + y + shift_y)));
      }
    }
    from = &copy;
    from_x = -box.left;
    from_y = -box.top;
  }

  const bool fast_copy = uses_source && rop == kSrcCopy && dst->bits_per_pixel == 32 &&
                         from->bits_per_pixel == 32;
  for_each_piece(dst, clip, box, [&](const UiBox& piece) {
    // Whole rows of equal surfaces at the same place: one run of memory.
    if (fast_copy && from_x == 0 && whole_rows(dst, piece) && from->width == dst->width &&
        from->stride == dst->stride) {
      std::memmove(row32(dst, piece.top), from->bits + static_cast<size_t>(piece.top + from_y) * from->stride,
                   static_cast<size_t>(dst->stride) * (piece.bottom - piece.top));
      return;
    }
    for (int32_t y = piece.top; y < piece.bottom; y++) {
      const auto fy = static_cast<int32_t>(y + from_y);
      if (fast_copy) {
        const auto* in = reinterpret_cast<const uint32_t*>(from->bits +
                                                           static_cast<size_t>(fy) * from->stride);
        std::memcpy(row32(dst, y) + piece.left, in + (piece.left + from_x),
                    static_cast<size_t>(piece.right - piece.left) * 4);
        continue;
      }
      for (int32_t x = piece.left; x < piece.right; x++) {
        const uint32_t sv =
            uses_source ? source_value(from, static_cast<int32_t>(x + from_x), fy,
                                       dst->bits_per_pixel, colors)
                        : 0;
        const uint32_t d = ui_surface_get(dst, x, y);
        ui_surface_put(dst, x, y, rop3_apply(rop, pattern, sv, d));
      }
    }
  });
}
