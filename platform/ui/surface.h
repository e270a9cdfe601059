// Pixel surfaces: what a window, a bitmap or a memory DC draws into. 32 bpp
// surfaces hold one 0x00RRGGBB word per pixel (the top byte always 0); 1 bpp
// surfaces hold rows of bits, most significant bit first, each row padded to
// whole 16-bit words as monochrome bitmaps have them (bit 0 black, 1 white).
// Every surface's memory has guard bytes before and after it, so that a test
// can tell that nothing was ever written outside.
#pragma once
#include <cstddef>
#include <cstdint>

struct UiSurface {
  int32_t width = 0;
  int32_t height = 0;
  int bits_per_pixel = 32;  // 32 or 1
  int32_t stride = 0;       // bytes per row
  uint8_t* bits = nullptr;  // width x height pixels; null when either is 0
  uint8_t* block = nullptr; // the allocation: guard, bits, guard
  size_t size = 0;          // bytes of bits
};

// Largest width or height, and largest pixel count, of a surface.
constexpr int32_t UI_SURFACE_MAX_SIDE = 16384;
constexpr int64_t UI_SURFACE_MAX_PIXELS = int64_t{32} << 20;
constexpr size_t UI_SURFACE_GUARD = 64;  // guard bytes on each side

// Bytes per row of a surface of `width` pixels.
int32_t ui_surface_stride(int32_t width, int bits_per_pixel);

// A new surface, all white; null for a bad depth, a negative or too large
// size, or no memory. A 0 x n surface has no bits and takes no drawing.
UiSurface* ui_surface_create(int32_t width, int32_t height, int bits_per_pixel);
void ui_surface_free(UiSurface* surface);
// Changes the size, keeping the pixels of the part both sizes share; new
// pixels are white. 0 (and the surface unchanged) when the size is refused.
bool ui_surface_resize(UiSurface* surface, int32_t width, int32_t height);
// Are the guard bytes around the surface's pixels as they were made?
bool ui_surface_guards_intact(const UiSurface* surface);

// Pixel access; outside the surface a read answers 0 and a write does
// nothing. On a 1 bpp surface the value is the bit (0 or 1).
uint32_t ui_surface_get(const UiSurface* surface, int32_t x, int32_t y);
void ui_surface_put(UiSurface* surface, int32_t x, int32_t y, uint32_t value);

// Colours: COLORREF is 0x00BBGGRR; surfaces keep 0x00RRGGBB.
constexpr uint32_t ui_pixel_from_colorref(uint32_t colorref) {
  return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}
constexpr uint32_t ui_colorref_from_pixel(uint32_t pixel) {
  return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}
// The bit a colour takes on a 1 bpp surface: 1 (white) for colours nearer
// white than black.
uint32_t ui_mono_bit_from_pixel(uint32_t pixel);
