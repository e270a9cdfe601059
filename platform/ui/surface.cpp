// Pixel surfaces: allocation with guard bytes, resizing and single pixels.
#include "platform/ui/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Keeps each surface's pixels in one malloc block, laid out as guard, rows, guard.
// ui_surface_create only sets the depth and leaves the allocation to ui_surface_resize, so making
// and resizing take the same path: a new block is built and whitened, the shared pixels are
// copied, and then the old block goes. Get and put test coordinates against width and height,
// which also keeps them off the null bits of an empty surface.
constexpr uint8_t kGuardByte = 0xA5;

// Fills a surface's bits with white: all ones in both depths (the top byte
// of a 32 bpp pixel stays 0).
void fill_white(UiSurface* s) {
  if (s->bits == nullptr) return;
  if (s->bits_per_pixel == 1) {
    std::memset(s->bits, 0xFF, s->size);
    return;
  }
  for (int32_t y = 0; y < s->height; y++) {
    auto* row = reinterpret_cast<uint32_t*>(s->bits + static_cast<size_t>(y) * s->stride);
    std::fill(row, row + s->width, 0x00FFFFFFu);
  }
}

bool size_allowed(int32_t width, int32_t height, int bits_per_pixel) {
  if (bits_per_pixel != 1 && bits_per_pixel != 32) return false;
  if (width < 0 || height < 0 || width > UI_SURFACE_MAX_SIDE || height > UI_SURFACE_MAX_SIDE) {
    return false;
  }
  // The product is taken in 64 bits. A side of 0 passes, and so does 16384 x 2048, exactly the
  // pixel limit; one more row is refused.
  return int64_t{width} * height <= UI_SURFACE_MAX_PIXELS;
}

// Allocates guard + size + guard bytes; the guards get their pattern.
uint8_t* allocate_block(size_t size) {
  auto* block = static_cast<uint8_t*>(std::malloc(size + 2 * UI_SURFACE_GUARD));
  if (block == nullptr) return nullptr;
  std::memset(block, kGuardByte, UI_SURFACE_GUARD);
  std::memset(block + UI_SURFACE_GUARD + size, kGuardByte, UI_SURFACE_GUARD);
  return block;
}

}  // namespace

int32_t ui_surface_stride(int32_t width, int bits_per_pixel) {
  // Rounds up to whole 16-bit words: 16 pixels give 2 bytes, 17 give 4.
  if (bits_per_pixel == 1) return ((width + 15) / 16) * 2;
  return width * 4;
}

UiSurface* ui_surface_create(int32_t width, int32_t height, int bits_per_pixel) {
  if (!size_allowed(width, height, bits_per_pixel)) return nullptr;
  auto* s = new (std::nothrow) UiSurface;
  if (s == nullptr) return nullptr;
  s->bits_per_pixel = bits_per_pixel;
  // The depth must be set first, since the resize reads it for the size check and the stride.
  if (!ui_surface_resize(s, width, height)) {
    delete s;
    return nullptr;
  }
  return s;
}

void ui_surface_free(UiSurface* surface) {
  if (surface == nullptr) return;
  std::free(surface->block);
  delete surface;
}

bool ui_surface_resize(UiSurface* s, int32_t width, int32_t height) {
  if (s == nullptr || !size_allowed(width, height, s->bits_per_pixel)) return false;
  // A new surface is 0 x 0 with no block; without the block test a 0 x 0 request would return here
  // and leave it so.
  if (s->block != nullptr && width == s->width && height == s->height) return true;
  const int32_t stride = ui_surface_stride(width, s->bits_per_pixel);
  const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
  // Even an empty surface has its (empty) block, so its guards can be read.
  uint8_t* block = allocate_block(size);
  // Nothing in s has changed yet, so a failed allocation leaves the old pixels usable.
  if (block == nullptr) return false;
  UiSurface next = *s;
  next.width = width;
  next.height = height;
  next.stride = stride;
  next.size = size;
  next.block = block;
  next.bits = size > 0 ? block + UI_SURFACE_GUARD : nullptr;
  fill_white(&next);
  if (s->bits != nullptr && next.bits != nullptr) {
    const int32_t rows = std::min(s->height, height);
    if (s->bits_per_pixel == 32) {
      const size_t bytes = static_cast<size_t>(std::min(s->width, width)) * 4;
      for (int32_t y = 0; y < rows; y++) {
        std::memcpy(next.bits + static_cast<size_t>(y) * stride,
                    s->bits + static_cast<size_t>(y) * s->stride, bytes);
      }
    } else {
      // Bits go one at a time, so only shared columns are written: growing from 10 to 20 columns
      // leaves 10 to 19 white whatever the old padding held.
      const int32_t cols = std::min(s->width, width);
      for (int32_t y = 0; y < rows; y++) {
        for (int32_t x = 0; x < cols; x++) ui_surface_put(&next, x, y, ui_surface_get(s, x, y));
      }
    }
  }
  // The copy above reads the old block, so it can be freed only now.
  std::free(s->block);
  *s = next;
  return true;
}

bool ui_surface_guards_intact(const UiSurface* s) {
  if (s == nullptr || s->block == nullptr) return true;
  const uint8_t* after = s->block + UI_SURFACE_GUARD + s->size;
  for (size_t i = 0; i < UI_SURFACE_GUARD; i++) {
    if (s->block[i] != kGuardByte || after[i] != kGuardByte) return false;
  }
  return true;
}

uint32_t ui_surface_get(const UiSurface* s, int32_t x, int32_t y) {
  if (s == nullptr || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
  const uint8_t* row = s->bits + static_cast<size_t>(y) * s->stride;
  // The leftmost pixel is the top bit: column 10 is in byte 1, shifted right by 5.
  if (s->bits_per_pixel == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  uint32_t pixel;
  std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, 4);
  return pixel;
}

void ui_surface_put(UiSurface* s, int32_t x, int32_t y, uint32_t value) {
  if (s == nullptr || x < 0 || y < 0 || x >= s->width || y >= s->height) return;
  uint8_t* row = s->bits + static_cast<size_t>(y) * s->stride;
  if (s->bits_per_pixel == 1) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    row[x >> 3] = static_cast<uint8_t>((value & 1) ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask));
    return;
  }
  const uint32_t pixel = value & 0x00FFFFFFu;
  std::memcpy(row + static_cast<size_t>(x) * 4, &pixel, 4);
}

uint32_t ui_mono_bit_from_pixel(uint32_t pixel) {
  const uint32_t sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
  // 384 is just over half of 765: 0x808080 sums to 384 and gives 1, 0x7F7F7F sums to 381 and gives
  // 0.
  return sum >= 384 ? 1 : 0;
}
