// Raster operations on surfaces: fills, pens along lines, and block
// transfers between surfaces of either depth, each under a mix mode and
// inside a clip of disjoint boxes. Nothing is ever written outside a surface,
// whatever the coordinates: every operation is cut to the surface first, and
// lines are walked only over the steps that fall inside it.
#pragma once
#include <cstdint>

#include "platform/ui/surface.h"

// A box of pixels; right and bottom are exclusive.
struct UiBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where an operation may write: the surface, cut to these disjoint boxes
// when `boxes` is not null (a count of 0 then means nowhere).
struct UiClip {
  const UiBox* boxes = nullptr;
  int count = 0;
};

// Binary mix modes (the pen's value P against the surface's D), numbered as
// SetROP2 numbers them: 1 black ... 6 NOT D, 7 P XOR D, 13 P, 16 white.
constexpr int UI_R2_BLACK = 1;
constexpr int UI_R2_NOT = 6;
constexpr int UI_R2_XORPEN = 7;
constexpr int UI_R2_COPYPEN = 13;
constexpr int UI_R2_WHITE = 16;

// Pen styles.
constexpr int UI_PEN_SOLID = 0;
constexpr int UI_PEN_DOT = 2;
constexpr int UI_PEN_NULL = 5;

struct UiPen {
  int style = UI_PEN_SOLID;
  int32_t width = 1;   // 0 and 1 are one pixel wide
  uint32_t value = 0;  // the pen's pixel (a bit on 1 bpp surfaces)
  int rop2 = UI_R2_COPYPEN;
  // A dotted pen's gaps take `gap_value` when `gap_opaque` (the DC's
  // background colour in OPAQUE mode), else they are left alone.
  bool gap_opaque = false;
  uint32_t gap_value = 0;
};

struct UiPoint {
  int32_t x = 0, y = 0;
};

// The mix of value `p` into surface value `d` (colour bits only).
uint32_t ui_rop2_apply(int rop2, uint32_t p, uint32_t d);
// Is `rop2` one of the 16 mix modes?
bool ui_rop2_valid(int rop2);

// Fills `box` (cut to the surface and the clip) with `value` under `rop2`.
void ui_raster_fill(UiSurface* s, const UiClip& clip, UiBox box, uint32_t value, int rop2);

// Draws the lines through `points` with `pen`. With a pen one pixel wide
// each segment leaves out its end point, so the segments of a polyline meet
// without drawing a joint twice and a closed figure drawn twice under XOR is
// gone again. A wider pen covers the pixels within half its width of the
// lines (round ends) and draws each pixel once, however the lines cross.
void ui_raster_polyline(UiSurface* s, const UiClip& clip, const UiPen& pen, const UiPoint* points,
                        int count);

// How the pixels of one depth become the other in a transfer: a 1 bpp
// source's 0 bits take `text_value` and its 1 bits `back_value` (the
// target's text and background colours); a 32 bpp source's pixels become 1
// on a 1 bpp target where they equal `source_back` (the source's background
// colour) and 0 elsewhere.
struct UiBlitColors {
  uint32_t text_value = 0;
  uint32_t back_value = 0x00FFFFFF;
  uint32_t source_back = 0x00FFFFFF;
};

// Does ternary raster operation `rop` (its operation index in bits 16-23)
// read the source?
bool ui_rop3_uses_source(uint32_t rop);

// Transfers the `width` x `height` block at (`sx`, `sy`) of `src` to (`dx`,
// `dy`) of `dst` under ternary raster operation `rop` with the solid
// pattern `pattern` (a value of the target's depth). `src` may be null for
// an operation that reads no source, and may be `dst` itself (overlapping
// blocks move as a whole). Pixels whose source lies outside `src` are left
// alone.
void ui_raster_blit(UiSurface* dst, const UiClip& clip, int32_t dx, int32_t dy, int32_t width,
                    int32_t height, const UiSurface* src, int32_t sx, int32_t sy, uint32_t rop,
                    uint32_t pattern, const UiBlitColors& colors);
