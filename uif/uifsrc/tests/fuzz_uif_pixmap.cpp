// libFuzzer target of the pixmap file reader: each input is one ".bmp"
// text. An image read must keep its size within the limit, rows padded to
// whole bytes and one 0 or 1 per pixel; a refused text leaves no image.
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>

#include "uif/uifsrc/uifclasses.h"

namespace {

[[noreturn]] void fail_hard(const char* why) {
  fprintf(stderr, "fuzz_uif_pixmap: %s\n", why);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (stream == nullptr) return 0;
  NtPixmapImage image{};
  int ok = _uif_read_pixmap_image(stream, &image);
  fclose(stream);
  if (!ok) {
    if (image.pixels != nullptr || image.width != 0) fail_hard("refused text left an image");
    return 0;
  }
  if (image.width < 1 || image.width > UIF_PIXMAP_MAX_SIDE || image.height < 1 ||
      image.height > UIF_PIXMAP_MAX_SIDE) {
    fail_hard("size outside the limit");
  }
  if (image.row_length % 8 != 0 || image.row_length < image.width ||
      image.row_length >= image.width + 8 || image.rows != image.height) {
    fail_hard("rows not padded to whole bytes");
  }
  int64_t pixels = static_cast<int64_t>(image.row_length) * image.rows;
  for (int64_t i = 0; i < pixels; i++) {
    if (image.pixels[i] > 1) fail_hard("a pixel other than 0 or 1");
  }
  _uif_free_pixmap_image(&image);
  return 0;
}
