// Pixmaps of buttons and clients: X bitmap texts read from "<name>.bmp"
// along the resource search path into one-byte-per-pixel images, made
// into bitmaps by the back end and kept in a cache by name.
#include <cctype>
#include <cstring>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifsearch.h"

namespace {

struct CacheEntry {
  ZelWchar* name;
  intptr_t bitmap;
};
std::vector<CacheEntry> s_cache;

constexpr size_t kLineMax = 512;
constexpr size_t kNameMax = 256;

// Reads one line into the buffer, dropping what does not fit; false at the
// end of the stream with nothing read.
bool read_line(FILE* stream, char* line, size_t size) {
  size_t n = 0;
  int ch = 0;
  bool any = false;
  while ((ch = std::fgetc(stream)) != EOF) {
    any = true;
    if (ch == '\n') break;
    if (n + 1 < size) line[n++] = static_cast<char>(ch);
  }
  line[n] = 0;
  return any;
}

// One "#define <name> <number>" line: the name into a bounded buffer, the
// number into value.
bool define_line(FILE* stream, int64_t* value) {
  char line[kLineMax];
  if (!read_line(stream, line, sizeof line)) return false;
  const char* p = line;
  while (*p == ' ' || *p == '\t') p++;
  if (std::strncmp(p, "#define", 7) != 0) return false;
  p += 7;
  while (*p == ' ' || *p == '\t') p++;
  char name[kNameMax];
  size_t n = 0;
  while (*p != 0 && *p != ' ' && *p != '\t') {
    if (n + 1 < sizeof name) name[n++] = *p;
    p++;
  }
  name[n] = 0;
  if (n == 0) return false;
  while (*p == ' ' || *p == '\t') p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  int64_t number = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); p++) {
    if (number < (int64_t{1} << 40)) number = number * 10 + (*p - '0');
  }
  *value = negative ? -number : number;
  return true;
}

int hex_digit(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The next byte value after commas, blanks and line ends; -1 when the text
// ends or holds something else first.
int next_byte(FILE* stream) {
  int ch = std::fgetc(stream);
  while (ch == ',' || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') ch = std::fgetc(stream);
  if (ch != '0') return -1;
  ch = std::fgetc(stream);
  if (ch != 'x' && ch != 'X') return -1;
  int value = 0, digits = 0;
  for (ch = std::fgetc(stream); hex_digit(ch) >= 0; ch = std::fgetc(stream)) {
    value = (value * 16 + hex_digit(ch)) & 0xFF;
    digits++;
  }
  if (ch != EOF) std::ungetc(ch, stream);
  return digits > 0 ? value : -1;
}

intptr_t read_bitmap(FILE* stream, void* parent) {
  NtPixmapImage image{};
  intptr_t bitmap = 0;
  if (_uif_read_pixmap_image(stream, &image)) {
    const uifBackend* b = _uif_backend();
    if (b != nullptr && b->NtCreateBitmapFromImage != nullptr) {
      bitmap = b->NtCreateBitmapFromImage(parent, &image);
    }
  }
  _uif_free_pixmap_image(&image);
  return bitmap;
}

}  // namespace

int _uif_read_pixmap_image(FILE* stream, NtPixmapImage* image) {
  *image = NtPixmapImage{};
  int64_t width = 0, height = 0;
  if (stream == nullptr || !define_line(stream, &width) || !define_line(stream, &height)) return 0;
  if (width <= 0 || height <= 0 || width > UIF_PIXMAP_MAX_SIDE || height > UIF_PIXMAP_MAX_SIDE) {
    return 0;
  }
  int64_t row_length = (width + 7) / 8 * 8;
  int64_t bytes = row_length * height / 8;
  char line[kLineMax];
  if (!read_line(stream, line, sizeof line)) return 0;  // the array declaration
  auto* pixels = static_cast<uint8_t*>(getmem(static_cast<size_t>(row_length * height)));
  if (pixels == nullptr) return 0;
  for (int64_t i = 0; i < bytes; i++) {
    int value = next_byte(stream);
    if (value < 0) {  // fewer byte values than the size needs
      rlsmem(pixels);
      return 0;
    }
    for (int bit = 0; bit < 8; bit++) pixels[i * 8 + bit] = static_cast<uint8_t>((value >> bit) & 1);
  }
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->row_length = static_cast<int32_t>(row_length);
  image->rows = static_cast<int32_t>(height);
  image->pixels = pixels;
  return 1;
}

void _uif_free_pixmap_image(NtPixmapImage* image) {
  if (image == nullptr) return;
  rlsmem(image->pixels);
  *image = NtPixmapImage{};
}

intptr_t _uif_get_pixmap(void* parent, const ZelWchar* name) {
  if (name == nullptr) return 0;
  CacheEntry* entry = nullptr;
  for (CacheEntry& each : s_cache) {
    if (zel_wstrcmp(each.name, name) == 0) entry = &each;
  }
  if (entry != nullptr && entry->bitmap != 0) return entry->bitmap;
  // A name that reaches out of the search directories is not searched.
  bool plain = true;
  for (const ZelWchar* p = name; *p != 0; p++) {
    if (*p == u'\\' || *p == u'/' || *p == u':' || (p[0] == u'.' && p[1] == u'.')) plain = false;
  }
  FILE* stream =
      plain ? _uif_search_open(UIF_RESOURCE_SEARCH, name, u".bmp", "r", -1, nullptr) : nullptr;
  intptr_t bitmap = 0;
  if (stream == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Could not find pixmap file %0ws%s", name, ".bmp");
  } else {
    bitmap = read_bitmap(stream, parent);
    std::fclose(stream);
    if (bitmap == 0) _uif_print_diagnostic(UIF_DIAG_ERROR, "Could not read pixmap file %0ws", name);
  }
  if (entry != nullptr) {
    entry->bitmap = bitmap;
  } else {
    s_cache.push_back({_uif_dup_wstring(name), bitmap});
  }
  return bitmap;
}

void _uif_pixmap_cache_reset() {
  for (CacheEntry& each : s_cache) rlsmem(each.name);
  s_cache.clear();
}
