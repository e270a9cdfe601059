// The system font's glyphs as monochrome bitmaps, rendered once per
// character of the ANSI code page and kept: ink is exactly the text colour,
// and each glyph advances exactly as GetCharWidth measures it. A character
// the font lacks is drawn as a box as wide as its advance.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct UiGlyph {
  int32_t advance = 0;  // equals ui_text_code_width of the character
  int32_t left = 0;     // ink's offset from the pen position
  int32_t top = 0;      // ink's top row above the baseline
  int32_t width = 0;
  int32_t rows = 0;
  std::vector<uint8_t> ink;  // width x rows, 1 where the glyph has ink
};

// The glyph of one ANSI character code (a byte, or (lead << 8) | trail under
// a double-byte code page); null when the font is missing.
const UiGlyph* ui_glyph(uint32_t code);
// Renders a character afresh through FreeType without the cache (for the
// benchmark's comparison); false when the font is missing.
bool ui_glyph_render_uncached(uint32_t code, UiGlyph* out);
// Glyphs kept now (for tests).
size_t ui_glyph_cached();
