// Glyphs through FreeType: hinted monochrome bitmaps of the system font,
// cached per code page and character, and the box drawn for a character the
// font has no glyph for.
#include "glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unordered_map>

#include "platform/codepage.h"
#include "text.h"

namespace {

struct GlyphCache {
  void* face = nullptr;
  uint64_t generation = 0;
  std::unordered_map<uint64_t, UiGlyph> glyphs;  // by code page << 32 | code
};

GlyphCache& cache() {
  static GlyphCache c;
  return c;
}

uint32_t unicode_of(uint32_t code) {
  char bytes[2];
  int length = 1;
  if (code > 0xFF) {
    bytes[0] = static_cast<char>((code >> 8) & 0xFF);
    bytes[1] = static_cast<char>(code & 0xFF);
    length = 2;
  } else {
    bytes[0] = static_cast<char>(code);
  }
  WCHAR unit[2] = {0, 0};
  if (MultiByteToWideChar(CP_ACP, 0, bytes, length, unit, 2) < 1) return 0xFFFD;
  return unit[0];
}

// The box of a missing glyph: an outline one pixel in from the right of its
// advance, from the em's top to the baseline.
void missing_box(int32_t advance, UiGlyph* g) {
  UiFontMetrics m;
  ui_text_metrics(&m);
  g->left = 0;
  g->width = advance > 1 ? advance - 1 : advance;
  g->rows = m.ascent - m.internal_leading;
  if (g->rows < 2) g->rows = 2;
  g->top = g->rows;
  g->ink.assign(static_cast<size_t>(g->width) * g->rows, 0);
  for (int32_t y = 0; y < g->rows; y++) {
    for (int32_t x = 0; x < g->width; x++) {
      const bool edge = y == 0 || y == g->rows - 1 || x == 0 || x == g->width - 1;
      g->ink[static_cast<size_t>(y) * g->width + x] = edge ? 1 : 0;
    }
  }
}

bool render(uint32_t code, UiGlyph* g) {
  FT_Face face = static_cast<FT_Face>(ui_text_face());
  if (face == nullptr) return false;
  *g = UiGlyph{};
  g->advance = ui_text_code_width(code);
  if (g->advance < 0) g->advance = 0;
  const FT_UInt index = FT_Get_Char_Index(face, unicode_of(code));
  if (index == 0) {
    missing_box(g->advance, g);
    return true;
  }
  if (FT_Load_Glyph(face, index, ui_text_load_flags() | FT_LOAD_RENDER) != 0) return true;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return true;
  g->left = slot->bitmap_left;
  g->top = slot->bitmap_top;
  g->width = static_cast<int32_t>(bm.width);
  g->rows = static_cast<int32_t>(bm.rows);
  g->ink.assign(static_cast<size_t>(g->width) * g->rows, 0);
  for (int32_t y = 0; y < g->rows; y++) {
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    for (int32_t x = 0; x < g->width; x++) {
      g->ink[static_cast<size_t>(y) * g->width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
  return true;
}

}  // namespace

const UiGlyph* ui_glyph(uint32_t code) {
  GlyphCache& c = cache();
  void* face = ui_text_face();
  if (face == nullptr) return nullptr;
  // A reopened font (the test hook) may have other glyphs.
  if (face != c.face || ui_text_generation() != c.generation) {
    c.glyphs.clear();
    c.face = face;
    c.generation = ui_text_generation();
  }
  const uint64_t key = (uint64_t{GetACP()} << 32) | code;
  auto found = c.glyphs.find(key);
  if (found != c.glyphs.end()) return &found->second;
  UiGlyph g;
  if (!render(code, &g)) return nullptr;
  return &c.glyphs.emplace(key, std::move(g)).first->second;
}

bool ui_glyph_render_uncached(uint32_t code, UiGlyph* out) { return out != nullptr && render(code, out); }

size_t ui_glyph_cached() { return cache().glyphs.size(); }
