// PNG pictures of the screen or of one window: 8-bit RGB through libpng
// with fixed settings and no time chunk (the same pixels give the same
// bytes), written whole or not at all through the platform's replace helper.
#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "compose.h"
#include "platform/base/handles.h"
#include "platform/mapping.h"

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  // The io pointer is the string that encode hands to png_set_write_fn, so each chunk of output
  // lands at its end.
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

// libpng reports its errors by jumping back; warnings are of no interest.
void quiet(png_structp, png_const_charp) {}

bool encode(const UiSurface* s, const std::vector<png_bytep>& rows, std::string* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quiet);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // A libpng error in any later call returns here with a nonzero value, so this one branch frees
  // both structs. The pixel and row vectors belong to the caller, so the jump skips no
  // destructors.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append, no_flush);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s->width), static_cast<png_uint_32>(s->height),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  // The null info means no further metadata is written after the image, only the closing chunk.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool ui_png_encode(const UiSurface* s, std::string* out) {
  if (s == nullptr || out == nullptr || s->bits_per_pixel != 32 || s->width <= 0 ||
      s->height <= 0) {
    return false;
  }
  // Widening the first factor makes the whole product size_t, so a large surface does not overflow
  // 32 bits.
  std::vector<uint8_t> rgb(static_cast<size_t>(s->width) * s->height * 3);
  std::vector<png_bytep> rows(static_cast<size_t>(s->height));
  for (int32_t y = 0; y < s->height; y++) {
    uint8_t* row = rgb.data() + static_cast<size_t>(y) * s->width * 3;
    // These pointers reach into rgb, which must keep its size until encode returns.
    rows[static_cast<size_t>(y)] = row;
    for (int32_t x = 0; x < s->width; x++) {
      const uint32_t p = ui_surface_get(s, x, y);
      // Red sits in bits 16-23, so 0x00123456 is stored as 12, 34, 56; the casts drop the higher
      // bits.
      row[3 * x] = static_cast<uint8_t>(p >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(p);
    }
  }
  out->clear();
  // After a failure out may hold part of a picture, so callers must go by the result.
  return encode(s, rows, out);
}

BOOL win_ui_save_png(const char* path, HWND window) {
  if (path == nullptr || *path == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string bytes;
  bool encoded = false;
  if (window == nullptr) {
    encoded = ui_png_encode(ui_compose_screen(nullptr), &bytes);
  } else {
    UiWindow* w = ui_window_from_handle(window);
    if (w == nullptr) return 0;
    UiSurface* s = ui_compose_window(w);
    encoded = ui_png_encode(s, &bytes);
    // The window's surface is freed here whether or not encoding worked.
    ui_surface_free(s);
  }
  if (!encoded) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // The path is first touched here, once the whole picture is in memory.
  return win_replace_file_text(path, bytes, 0644) ? 1 : 0;
}
