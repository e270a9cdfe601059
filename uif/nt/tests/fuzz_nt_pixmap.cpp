// libFuzzer target of pixmap files on this back end: each image the core's
// reader takes becomes a bitmap through NtCreateBitmapFromImage, which must
// have the image's size and, pixel for pixel, its ones drawn white and its
// zeros black (checked up to 64 x 64 to keep runs quick).
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>

#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/ntgraphics.h"
#include "uif/uifsrc/uifclasses.h"

namespace {

[[noreturn]] void fail_hard(const char* why) {
  fprintf(stderr, "fuzz_nt_pixmap: %s\n", why);
  abort();
}

void check_bitmap(const NtPixmapImage& image, HBITMAP bitmap) {
  BITMAP info{};
  if (GetObjectA(bitmap, sizeof info, &info) == 0) fail_hard("the bitmap cannot be read back");
  if (info.bmWidth != image.width || info.bmHeight != image.height)
    fail_hard("the bitmap's size is not the image's");
  if (image.width > 64 || image.height > 64) return;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int32_t y = 0; y < image.height; y++) {
    for (int32_t x = 0; x < image.width; x++) {
      COLORREF c = GetPixel(dc, x, y);
      uint8_t pixel = image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.row_length) +
                                   static_cast<size_t>(x)];
      // A set bit of a monochrome bitmap is white: the image's 0 pixels.
      bool white = c == RGB(255, 255, 255);
      if (white != (pixel == 0)) fail_hard("a pixel differs from the image");
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (stream == nullptr) return 0;
  NtPixmapImage image{};
  int ok = _uif_read_pixmap_image(stream, &image);
  fclose(stream);
  if (!ok) return 0;
  intptr_t made = NtCreateBitmapFromImage(nullptr, &image);
  if (made == 0) fail_hard("no bitmap for an image the reader took");
  HBITMAP bitmap = reinterpret_cast<HBITMAP>(made);
  check_bitmap(image, bitmap);
  DeleteObject(bitmap);
  _uif_free_pixmap_image(&image);
  return 0;
}
