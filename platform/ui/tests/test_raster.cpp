// Surfaces and raster operations: fills, pens, transfers and clipping, read
// back pixel by pixel at positions taken from the inputs.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "raster.h"
#include "surface.h"

namespace {

// Each test draws on one or more small surfaces with a fill, a polyline or a blit, then reads
// pixels back through ui_surface_get and totals them with count_value. A new surface starts white,
// which is 1 at one bit per pixel, so a pixel with another value was drawn, and an exact count
// shows that nothing extra was touched. An empty UiClip{} leaves drawing unclipped. Tests with
// boxes or coordinates beyond the surface also check its guards, which reveal writes outside the
// pixel memory. Expected values are worked out from the same case data that drives the drawing.
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kRed = 0x00FF0000;
constexpr uint32_t kBlue = 0x000000FF;

struct SurfaceFree {
  void operator()(UiSurface* s) const { ui_surface_free(s); }
};
using Surface = std::unique_ptr<UiSurface, SurfaceFree>;

Surface make(int32_t w, int32_t h, int bpp = 32) {
  Surface s(ui_surface_create(w, h, bpp));
  EXPECT_NE(s, nullptr);
  return s;
}

// The gap fields keep the defaults of UiPen; the dotted pen test sets them itself after the call.
UiPen pen(uint32_t value, int rop2 = UI_R2_COPYPEN, int width = 1, int style = UI_PEN_SOLID) {
  UiPen p;
  p.value = value;
  p.rop2 = rop2;
  p.width = width;
  p.style = style;
  return p;
}

// Adds the comparison result as 0 or 1. It reads through ui_surface_get, so it works at either
// depth, and a pixel counts only if its whole value matches.
int count_value(const UiSurface* s, uint32_t value) {
  int n = 0;
  for (int32_t y = 0; y < s->height; y++) {
    for (int32_t x = 0; x < s->width; x++) n += ui_surface_get(s, x, y) == value;
  }
  return n;
}

// The raw top bytes of every 32 bpp pixel: the mixes touch colour bits only.
bool top_bytes_clear(const UiSurface* s) {
  // Byte 3 of each four-byte pixel is its top byte. Walking the whole block in steps of 4 works
  // because 32 bpp rows carry no padding, so this must not be used on a one-bit surface.
  for (size_t i = 3; i < s->size; i += 4) {
    if (s->bits[i] != 0) return false;
  }
  return true;
}

TEST(Surface, RowsOfOneBitSurfacesArePaddedToWholeWords) {
  // Bits are rounded up to whole 16-bit words: width 17 needs 3 bytes and gets 4, width 33 needs 5
  // and gets 6, while 16 fits one word exactly.
  struct Case {
    int32_t width;
    int32_t stride;
  } cases[] = {{1, 2}, {5, 2}, {16, 2}, {17, 4}, {32, 4}, {33, 6}};
  for (const auto& c : cases) {
    EXPECT_EQ(ui_surface_stride(c.width, 1), c.stride) << c.width;
    Surface s = make(c.width, 3, 1);
    EXPECT_EQ(s->stride, c.stride);
    EXPECT_EQ(s->size, static_cast<size_t>(c.stride) * 3);
  }
  // Four bytes per pixel already end on a word, so 5 pixels take 5 * 4 = 20 bytes.
  EXPECT_EQ(ui_surface_stride(5, 32), 20);
}

TEST(Surface, RefusesBadSizesAndDepths) {
  struct Case {
    int32_t w, h;
    int bpp;
  } bad[] = {{-1, 4, 32}, {4, -1, 32}, {UI_SURFACE_MAX_SIDE + 1, 1, 32}, {4, 4, 8},
             {UI_SURFACE_MAX_SIDE, UI_SURFACE_MAX_SIDE, 32}};
  // In the last case neither side is above the limit, so the refusal has to come from the total
  // size and not from the check on a single side.
  for (const auto& c : bad) EXPECT_EQ(ui_surface_create(c.w, c.h, c.bpp), nullptr) << c.w;
  // A zero side is accepted: the surface object exists but has no pixel memory. Drawing on it must
  // therefore stop before it touches bits, which is null here.
  Surface empty = make(0, 5);
  EXPECT_EQ(empty->bits, nullptr);
  ui_raster_fill(empty.get(), UiClip{}, UiBox{0, 0, 5, 5}, kRed, UI_R2_COPYPEN);
  EXPECT_TRUE(ui_surface_guards_intact(empty.get()));
}

TEST(Surface, StartsWhiteAndResizeKeepsTheSharedPart) {
  Surface s = make(4, 4);
  EXPECT_EQ(count_value(s.get(), kWhite), 16);
  ui_surface_put(s.get(), 1, 1, kRed);
  ui_surface_put(s.get(), 3, 3, kBlue);
  // Going from 4x4 to 2x6 keeps columns 0 and 1 of the old rows. The red pixel at (1,1) survives,
  // the blue one at (3,3) is cut off, and the added rows 4 and 5 come up white.
  ASSERT_TRUE(ui_surface_resize(s.get(), 2, 6));
  EXPECT_EQ(ui_surface_get(s.get(), 1, 1), kRed);
  EXPECT_EQ(ui_surface_get(s.get(), 1, 5), kWhite);
  EXPECT_EQ(count_value(s.get(), kRed), 1);
  // A refused resize leaves the surface as it was, still 2 wide.
  EXPECT_FALSE(ui_surface_resize(s.get(), -3, 2));
  EXPECT_EQ(s->width, 2);

  // Widening from 9 to 20 changes the stride from 2 to 4 bytes, so the old rows must be moved one
  // by one. Copied as a single block, the bit at (8,1) would end up in row 0.
  Surface m = make(9, 2, 1);
  ui_surface_put(m.get(), 8, 1, 0);
  ASSERT_TRUE(ui_surface_resize(m.get(), 20, 2));
  EXPECT_EQ(ui_surface_get(m.get(), 8, 1), 0u);
  EXPECT_EQ(ui_surface_get(m.get(), 19, 1), 1u);
}

TEST(Fill, CutToSurfaceAndClipWithMixesOnColourBitsOnly) {
  // The mixes work on the 24 colour bits: NOT of red 0x00FF0000 gives 0x0000FFFF, and red XOR
  // 0x00FFFF00 gives 0x0000FF00. NOT, BLACK and WHITE ignore the value passed in. The box from
  // INT_MIN to INT_MAX is wider than an int32_t can hold, so it has to be cut to the surface
  // before its width is computed.
  struct Case {
    UiBox box;
    int rop2;
    uint32_t before, value, inside;
  } cases[] = {
      {{-5, -5, 3, 2}, UI_R2_COPYPEN, kWhite, kRed, kRed},
      {{2, 1, 100, 100}, UI_R2_NOT, kRed, 0, 0x0000FFFF},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, UI_R2_XORPEN, kRed, 0x00FFFF00, 0x0000FF00},
      {{0, 0, 8, 8}, UI_R2_BLACK, kWhite, kRed, 0},
      {{0, 0, 8, 8}, UI_R2_WHITE, kRed, 0, kWhite},
  };
  for (const auto& c : cases) {
    Surface s = make(8, 6);
    ui_raster_fill(s.get(), UiClip{}, UiBox{0, 0, 8, 6}, c.before, UI_R2_COPYPEN);
    ui_raster_fill(s.get(), UiClip{}, c.box, c.value, c.rop2);
    for (int32_t y = 0; y < 6; y++) {
      for (int32_t x = 0; x < 8; x++) {
        // Boxes are half-open: left and top belong to the box, right and bottom do not.
        const bool in = x >= c.box.left && x < c.box.right && y >= c.box.top && y < c.box.bottom;
        EXPECT_EQ(ui_surface_get(s.get(), x, y), in ? c.inside : c.before) << x << "," << y;
      }
    }
    EXPECT_TRUE(top_bytes_clear(s.get()));
    EXPECT_TRUE(ui_surface_guards_intact(s.get()));
  }
}

TEST(Fill, WritesOnlyInsideTheClipBoxes) {
  Surface s = make(10, 10);
  const UiBox boxes[] = {{0, 0, 2, 2}, {5, 5, 20, 7}};
  ui_raster_fill(s.get(), UiClip{boxes, 2}, UiBox{1, 1, 9, 9}, kRed, UI_R2_COPYPEN);
  EXPECT_EQ(ui_surface_get(s.get(), 1, 1), kRed);
  EXPECT_EQ(ui_surface_get(s.get(), 0, 0), kWhite);  // outside the filled box
  EXPECT_EQ(ui_surface_get(s.get(), 3, 3), kWhite);  // outside both clip boxes
  EXPECT_EQ(ui_surface_get(s.get(), 8, 6), kRed);
  EXPECT_EQ(ui_surface_get(s.get(), 9, 6), kWhite);
  // The first clip box shares only pixel (1,1) with the filled box. The second shares columns 5 to
  // 8 and rows 5 to 6, which is 4 * 2.
  EXPECT_EQ(count_value(s.get(), kRed), 1 + 4 * 2);
  // A box list with a count of zero clips everything away, unlike UiClip{}, which does not clip at
  // all. Code that builds clips must keep the two apart.
  ui_raster_fill(s.get(), UiClip{boxes, 0}, UiBox{0, 0, 10, 10}, kBlue, UI_R2_COPYPEN);
  EXPECT_EQ(count_value(s.get(), kBlue), 0);
}

TEST(Fill, OneBitSurfacesTakeBits) {
  Surface s = make(20, 3, 1);
  // Both edges, bit 3 and bit 17, fall inside a byte, so the fill has to preserve the neighbouring
  // bits that share it; pixel (2,0) checks this on the left. Row 1 is then covered by both fills,
  // which gives the two XOR results below.
  ui_raster_fill(s.get(), UiClip{}, UiBox{3, 0, 17, 2}, 0, UI_R2_COPYPEN);
  ui_raster_fill(s.get(), UiClip{}, UiBox{0, 1, 20, 3}, 1, UI_R2_XORPEN);
  EXPECT_EQ(ui_surface_get(s.get(), 3, 0), 0u);
  EXPECT_EQ(ui_surface_get(s.get(), 2, 0), 1u);
  EXPECT_EQ(ui_surface_get(s.get(), 16, 1), 1u);  // 0 xor 1
  EXPECT_EQ(ui_surface_get(s.get(), 17, 1), 0u);  // 1 xor 1
  EXPECT_TRUE(ui_surface_guards_intact(s.get()));
}

TEST(Lines, OnePixelPenLeavesOutTheEndPoint) {
  struct Case {
    UiPoint a, b;
  } cases[] = {
      {{1, 1}, {9, 1}}, {{9, 2}, {1, 2}},  {{3, 0}, {3, 7}}, {{4, 7}, {4, 0}},
      {{0, 0}, {7, 7}}, {{8, 7}, {1, 0}},  {{0, 7}, {9, 3}}, {{2, 1}, {4, 7}},
  };
  for (const auto& c : cases) {
    Surface s = make(12, 9);
    const UiPoint pts[] = {c.a, c.b};
    ui_raster_polyline(s.get(), UiClip{}, pen(kRed), pts, 2);
    EXPECT_EQ(ui_surface_get(s.get(), c.a.x, c.a.y), kRed);
    EXPECT_EQ(ui_surface_get(s.get(), c.b.x, c.b.y), kWhite);
    // A thin line sets one pixel per step along its longer axis, counting the start but not the
    // end. From (0,7) to (9,3) the distances are 9 and 4, so 9 pixels are red.
    const int steps = std::max(std::abs(c.b.x - c.a.x), std::abs(c.b.y - c.a.y));
    EXPECT_EQ(count_value(s.get(), kRed), steps) << c.a.x << "," << c.a.y;
  }
}

TEST(Lines, ClosedXorFigureDrawnOnceHasEveryCornerOnceAndTwiceIsGone) {
  Surface s = make(20, 20);
  ui_raster_fill(s.get(), UiClip{}, UiBox{0, 0, 20, 20}, kRed, UI_R2_COPYPEN);
  const UiPoint box[] = {{2, 3}, {15, 3}, {15, 12}, {2, 12}, {2, 3}};
  // Each segment leaves out its end point and the next one starts there, so a corner is mixed
  // once. Mixed twice, XOR would turn it back to red. White XOR red is 0x0000FFFF, and the outline
  // has 13 + 9 + 13 + 9 = 44 pixels.
  ui_raster_polyline(s.get(), UiClip{}, pen(kWhite, UI_R2_XORPEN), box, 5);
  for (const auto& p : box) EXPECT_EQ(ui_surface_get(s.get(), p.x, p.y), 0x0000FFFFu);
  EXPECT_EQ(count_value(s.get(), 0x0000FFFF), 2 * (13 + 9));
  ui_raster_polyline(s.get(), UiClip{}, pen(kWhite, UI_R2_XORPEN), box, 5);
  EXPECT_EQ(count_value(s.get(), kRed), 400);
  EXPECT_TRUE(top_bytes_clear(s.get()));
}

TEST(Lines, NotInvertsWhatALineCovers) {
  Surface s = make(10, 4);
  // The end point x = 10 lies just outside the surface, so leaving it out still covers the whole
  // row of 10. The pen's red plays no part in NOT, and a second pass restores white.
  const UiPoint line[] = {{0, 1}, {10, 1}};
  ui_raster_polyline(s.get(), UiClip{}, pen(kRed, UI_R2_NOT), line, 2);
  EXPECT_EQ(count_value(s.get(), 0), 10);
  ui_raster_polyline(s.get(), UiClip{}, pen(kRed, UI_R2_NOT), line, 2);
  EXPECT_EQ(count_value(s.get(), kWhite), 40);
}

TEST(Lines, WidePenCoversItsWidthAndEachPixelOnce) {
  struct Case {
    int width;
    int32_t first_row;  // the rows a horizontal line at y = 10 covers
  } cases[] = {{2, 9}, {3, 9}, {4, 8}, {5, 8}};
  for (const auto& c : cases) {
    Surface s = make(40, 20);
    const UiPoint there_and_back[] = {{10, 10}, {30, 10}, {10, 10}, {30, 10}};
    ui_raster_polyline(s.get(), UiClip{}, pen(kWhite, UI_R2_XORPEN, c.width), there_and_back, 4);
    for (int32_t y = 0; y < 20; y++) {
      // The first row is 10 - width / 2, rounded down in the division: width 4 covers rows 8 to 11
      // and width 5 covers 8 to 12. An even width thus has its extra row above the line. Column 20
      // is midway between the ends, clear of the round caps.
      const bool covered = y >= c.first_row && y < c.first_row + c.width;
      EXPECT_EQ(ui_surface_get(s.get(), 20, y), covered ? 0u : kWhite) << c.width << " y " << y;
    }
    // Round ends reach past both end points, and nothing is drawn twice.
    EXPECT_EQ(ui_surface_get(s.get(), 30, 10), 0u);
    EXPECT_EQ(ui_surface_get(s.get(), 10, 10), 0u);
    for (int32_t y = 0; y < 20; y++) {
      for (int32_t x = 0; x < 40; x++) {
        const uint32_t v = ui_surface_get(s.get(), x, y);
        EXPECT_TRUE(v == 0 || v == kWhite);
      }
    }
  }
}

TEST(Lines, DottedPenGapsFollowTheBackgroundMode) {
  for (bool opaque : {false, true}) {
    Surface s = make(12, 3);
    UiPen p = pen(kRed, UI_R2_COPYPEN, 1, UI_PEN_DOT);
    p.gap_opaque = opaque;
    p.gap_value = kBlue;
    // The dots run on from one segment of a polyline into the next.
    const UiPoint line[] = {{0, 1}, {5, 1}, {11, 1}};
    ui_raster_polyline(s.get(), UiClip{}, p, line, 3);
    for (int32_t x = 0; x < 11; x++) {
      // Even pixels are dots and odd ones are gaps. The second segment starts at x = 5, which is
      // odd, so a pattern that restarted there would show red where a gap belongs. An opaque gap
      // is painted in gap_value, a transparent one leaves the white surface.
      const uint32_t want = (x % 2 == 0) ? kRed : (opaque ? kBlue : kWhite);
      EXPECT_EQ(ui_surface_get(s.get(), x, 1), want) << x;
    }
    EXPECT_EQ(ui_surface_get(s.get(), 11, 1), kWhite);
  }
}

TEST(Lines, NullPenDrawsNothing) {
  Surface s = make(10, 10);
  const UiPoint line[] = {{0, 0}, {9, 9}};
  ui_raster_polyline(s.get(), UiClip{}, pen(kRed, UI_R2_COPYPEN, 1, UI_PEN_NULL), line, 2);
  EXPECT_EQ(count_value(s.get(), kWhite), 100);
}

TEST(Lines, ExtremeCoordinatesDrawOnlyTheVisiblePart) {
  // From INT_MIN to INT_MAX the difference does not fit in 32 bits, and walking it pixel by pixel
  // would take about four billion steps, so the line has to be cut to the visible part with wider
  // arithmetic. The width 3 line at y = 4 covers rows 3 to 5, hence the check at (0,3).
  struct Case {
    UiPoint a, b;
    int width;
    UiPoint on;  // a pixel the line covers
  } cases[] = {
      {{INT_MIN, 5}, {INT_MAX, 5}, 1, {7, 5}},
      {{5, INT_MAX}, {5, INT_MIN}, 1, {5, 0}},
      {{-1000000000, -1000000000}, {1000000000, 1000000000}, 1, {3, 3}},
      {{INT_MIN, 4}, {INT_MAX, 4}, 3, {0, 3}},
      {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, 1, {-1, -1}},
  };
  for (const auto& c : cases) {
    Surface s = make(9, 9);
    const UiPoint pts[] = {c.a, c.b};
    ui_raster_polyline(s.get(), UiClip{}, pen(kRed, UI_R2_COPYPEN, c.width), pts, 2);
    // A negative x marks a case without a pixel to check; only the guards are tested there.
    if (c.on.x >= 0) {
      EXPECT_EQ(ui_surface_get(s.get(), c.on.x, c.on.y), kRed) << c.a.x;
    }
    EXPECT_TRUE(ui_surface_guards_intact(s.get()));
  }
}

TEST(Lines, StayInsideTheClip) {
  Surface s = make(10, 10);
  const UiBox clip[] = {{2, 0, 5, 10}};
  const UiPoint line[] = {{0, 4}, {10, 4}};
  ui_raster_polyline(s.get(), UiClip{clip, 1}, pen(kRed), line, 2);
  // The clip box spans columns 2 to 4, its right edge 5 being excluded.
  EXPECT_EQ(count_value(s.get(), kRed), 3);
  EXPECT_EQ(ui_surface_get(s.get(), 2, 4), kRed);
  EXPECT_EQ(ui_surface_get(s.get(), 5, 4), kWhite);
}

// Win32 ternary raster codes. Bits 16 to 23 are the truth table over pattern, source and
// destination, and that byte decides whether a source is needed.
constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kSrcAnd = 0x008800C6;
constexpr uint32_t kDstInvert = 0x00550009;
constexpr uint32_t kPatCopy = 0x00F00021;

TEST(Blit, RasterOperationsOnColourBits) {
  struct Case {
    uint32_t rop;
    uint32_t src, dst, want;
  } cases[] = {
      {kSrcCopy, kRed, kBlue, kRed},
      {kSrcAnd, 0x00FF00FF, 0x0000FFFF, 0x000000FF},
      {kDstInvert, kRed, 0x00123456, 0x00EDCBA9},
      {kPatCopy, kRed, kBlue, 0x00ABCDEF},
  };
  for (const auto& c : cases) {
    Surface src = make(6, 6), dst = make(8, 8);
    ui_raster_fill(src.get(), UiClip{}, UiBox{0, 0, 6, 6}, c.src, UI_R2_COPYPEN);
    ui_raster_fill(dst.get(), UiClip{}, UiBox{0, 0, 8, 8}, c.dst, UI_R2_COPYPEN);
    // Copies a 4x2 block from (1,1) to (2,3), so columns 2 to 5 of rows 3 and 4 change, 8 pixels
    // in all. The pattern value 0x00ABCDEF shows up only under kPatCopy. In each case want differs
    // from dst, so the count cannot include untouched pixels.
    ui_raster_blit(dst.get(), UiClip{}, 2, 3, 4, 2, src.get(), 1, 1, c.rop, 0x00ABCDEF,
                   UiBlitColors{});
    EXPECT_EQ(ui_surface_get(dst.get(), 2, 3), c.want) << std::hex << c.rop;
    EXPECT_EQ(ui_surface_get(dst.get(), 5, 4), c.want);
    EXPECT_EQ(ui_surface_get(dst.get(), 6, 4), c.dst);
    EXPECT_EQ(ui_surface_get(dst.get(), 2, 5), c.dst);
    EXPECT_EQ(count_value(dst.get(), c.want), 8);
    EXPECT_TRUE(top_bytes_clear(dst.get()));
  }
}

TEST(Blit, OneBitSourceTakesTheTargetsTextAndBackgroundColours) {
  Surface mono = make(5, 2, 1);
  ui_surface_put(mono.get(), 0, 0, 0);
  ui_surface_put(mono.get(), 4, 1, 0);
  Surface dst = make(5, 2);
  UiBlitColors colors;
  colors.text_value = kRed;
  colors.back_value = kBlue;
  // A 0 bit becomes the text colour and a 1 bit the background colour. Two of the ten bits were
  // cleared, which leaves 8 blue pixels.
  ui_raster_blit(dst.get(), UiClip{}, 0, 0, 5, 2, mono.get(), 0, 0, kSrcCopy, 0, colors);
  EXPECT_EQ(ui_surface_get(dst.get(), 0, 0), kRed);
  EXPECT_EQ(ui_surface_get(dst.get(), 4, 1), kRed);
  EXPECT_EQ(ui_surface_get(dst.get(), 1, 0), kBlue);
  EXPECT_EQ(count_value(dst.get(), kBlue), 8);

  // SRCAND of an image whose ink is 0 bits: black ink, the rest unchanged.
  Surface target = make(5, 2);
  ui_raster_fill(target.get(), UiClip{}, UiBox{0, 0, 5, 2}, 0x0000FF00, UI_R2_COPYPEN);
  // The default colours act as black text on a white background. ANDing with black clears a pixel
  // and ANDing with white keeps it, so only the ink shows on the green target.
  UiBlitColors black_on_white;
  ui_raster_blit(target.get(), UiClip{}, 0, 0, 5, 2, mono.get(), 0, 0, kSrcAnd, 0, black_on_white);
  EXPECT_EQ(ui_surface_get(target.get(), 0, 0), 0u);
  EXPECT_EQ(ui_surface_get(target.get(), 2, 0), 0x0000FF00u);
}

TEST(Blit, ColourSourceBecomesOneWhereItHasTheSourceBackground) {
  Surface src = make(4, 1);
  ui_surface_put(src.get(), 1, 0, kRed);
  ui_surface_put(src.get(), 2, 0, kBlue);
  Surface mono = make(4, 1, 1);
  UiBlitColors colors;
  // Only a pixel equal to source_back turns into 1. The white pixels 0 and 3 become 0 here because
  // the background is red, not white.
  colors.source_back = kRed;
  ui_raster_blit(mono.get(), UiClip{}, 0, 0, 4, 1, src.get(), 0, 0, kSrcCopy, 0, colors);
  const uint32_t want[] = {0, 1, 0, 0};
  for (int32_t x = 0; x < 4; x++) EXPECT_EQ(ui_surface_get(mono.get(), x, 0), want[x]) << x;
}

TEST(Blit, OverlappingBlocksOfOneSurfaceMoveWhole) {
  struct Case {
    int32_t dx, dy;
  } cases[] = {{2, 0}, {-2, 0}, {0, 3}, {0, -3}, {1, 1}, {-1, -2}};
  // The block is 4x4 and no offset exceeds 3, so source and target overlap in each case. Copying
  // in a fixed direction would overwrite pixels not yet read: moving right by 2 from left to right
  // destroys columns 5 and 6 first. The value y * 10 + x is unique per pixel and shows where each
  // one came from.
  for (const auto& c : cases) {
    Surface s = make(10, 10);
    for (int32_t y = 0; y < 10; y++) {
      for (int32_t x = 0; x < 10; x++) ui_surface_put(s.get(), x, y, static_cast<uint32_t>(y * 10 + x));
    }
    ui_raster_blit(s.get(), UiClip{}, 3 + c.dx, 3 + c.dy, 4, 4, s.get(), 3, 3, kSrcCopy, 0,
                   UiBlitColors{});
    for (int32_t y = 0; y < 4; y++) {
      for (int32_t x = 0; x < 4; x++) {
        EXPECT_EQ(ui_surface_get(s.get(), 3 + c.dx + x, 3 + c.dy + y),
                  static_cast<uint32_t>((3 + y) * 10 + 3 + x));
      }
    }
  }
}

TEST(Blit, LeavesAloneWhatTheSourceDoesNotCoverAndStaysInside) {
  Surface src = make(3, 3), dst = make(6, 6);
  ui_raster_fill(src.get(), UiClip{}, UiBox{0, 0, 3, 3}, kRed, UI_R2_COPYPEN);
  // With a source origin of (-1,-1), source pixel (0,0) lands on (1,1) and the red block covers 1
  // to 3. Target pixels without a source pixel keep their white.
  ui_raster_blit(dst.get(), UiClip{}, 0, 0, 6, 6, src.get(), -1, -1, kSrcCopy, 0, UiBlitColors{});
  EXPECT_EQ(ui_surface_get(dst.get(), 0, 0), kWhite);
  EXPECT_EQ(ui_surface_get(dst.get(), 1, 1), kRed);
  EXPECT_EQ(ui_surface_get(dst.get(), 3, 3), kRed);
  EXPECT_EQ(ui_surface_get(dst.get(), 4, 4), kWhite);
  // Nothing lands on the surface: x starts far to the right, and y runs from INT_MIN to just above
  // row 0. Adding position and size in 32 bits would overflow.
  ui_raster_blit(dst.get(), UiClip{}, INT_MAX - 1, INT_MIN, INT_MAX, INT_MAX, src.get(), INT_MIN,
                 INT_MAX, kSrcCopy, 0, UiBlitColors{});
  // kDstInvert needs no source, so null is accepted. The block starts at -4 but reaches past the
  // far corner, and white (5,5) turns to 0.
  ui_raster_blit(dst.get(), UiClip{}, -4, -4, INT_MAX, INT_MAX, nullptr, 0, 0, kDstInvert, 0,
                 UiBlitColors{});
  EXPECT_EQ(ui_surface_get(dst.get(), 5, 5), 0u);
  EXPECT_TRUE(ui_surface_guards_intact(dst.get()));
}

TEST(Blit, WholeRowsMoveAsOneRunAndFillsReachEveryPixel) {
  // Surfaces of one width, so the rows of a block are one run of memory;
  // long enough that a fill is copied onto itself several times.
  Surface src = make(70, 6), dst = make(70, 6);
  for (int32_t y = 0; y < 6; y++) {
    for (int32_t x = 0; x < 70; x++) ui_surface_put(src.get(), x, y, static_cast<uint32_t>(0x10000 + y * 100 + x));
  }
  // Source rows 2 to 4 land on rows 1 to 3, hence the y + 1 in the expected value.
  ui_raster_blit(dst.get(), UiClip{}, 0, 1, 70, 3, src.get(), 0, 2, kSrcCopy, 0, UiBlitColors{});
  for (int32_t y = 0; y < 6; y++) {
    for (int32_t x = 0; x < 70; x++) {
      const uint32_t want =
          (y >= 1 && y < 4) ? static_cast<uint32_t>(0x10000 + (y + 1) * 100 + x) : kWhite;
      ASSERT_EQ(ui_surface_get(dst.get(), x, y), want) << x << "," << y;
    }
  }
  ui_raster_fill(dst.get(), UiClip{}, UiBox{0, 2, 70, 6}, kBlue, UI_R2_COPYPEN);
  EXPECT_EQ(count_value(dst.get(), kBlue), 70 * 4);
  // The fill starts at row 2, so row 1 still holds source row 2: 0x10000 + 2 * 100 + 69.
  EXPECT_EQ(ui_surface_get(dst.get(), 69, 1), static_cast<uint32_t>(0x10000 + 200 + 69));
  EXPECT_TRUE(ui_surface_guards_intact(dst.get()));
}

TEST(Blit, SourceUseOfRasterOperations) {
  EXPECT_TRUE(ui_rop3_uses_source(kSrcCopy));
  EXPECT_TRUE(ui_rop3_uses_source(kSrcAnd));
  EXPECT_FALSE(ui_rop3_uses_source(kDstInvert));
  EXPECT_FALSE(ui_rop3_uses_source(kPatCopy));
}

}  // namespace
