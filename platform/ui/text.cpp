// The system font through FreeType: opening DejaVu Sans, the advances of
// characters (hinted for monochrome glyphs, so they are the advances the
// glyphs are drawn with), the font's metrics per ANSI code page and the
// measuring of ANSI text.
#include "platform/ui/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"

namespace {

// Measuring here and ui_text_load_flags share this value, so a caller that loads glyphs with it
// gets the advances measured here.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_MONO;

// The one font of the process. `tried` stays set after a failure, so a font that cannot be read is
// not opened again on each call; ui_text_set_font_path clears it.
struct FontState {
  bool tried = false;
  bool reported = false;
  // Rises with each attempt to open, failed ones included; setting a path leaves it alone until
  // the next open.
  uint64_t generation = 0;
  std::string path = UI_FONT_PATH;
  std::string error;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::unordered_map<FT_UInt, int32_t> glyph_advance;  // by glyph index
  std::unordered_map<uint32_t, UiFontMetrics> metrics;  // by code page
};

FontState& font() {
  static FontState state;
  return state;
}

// The face goes before the library, because FT_Done_FreeType destroys the faces it still owns. The
// caches hold values of this face and go with it.
void close_font(FontState& f) {
  if (f.face != nullptr) FT_Done_Face(f.face);
  if (f.library != nullptr) FT_Done_FreeType(f.library);
  f.face = nullptr;
  f.library = nullptr;
  f.glyph_advance.clear();
  f.metrics.clear();
}

// Leaves the face null, which is how the public functions see that there is no font. The message
// is printed once until a path is set again.
void fail(FontState& f, const std::string& why) {
  close_font(f);
  f.error = "the system font " + f.path + " cannot be read (" + why +
            "); it comes with the Debian package fonts-dejavu-core";
  if (!f.reported) {
    std::fprintf(stderr, "zel: %s\n", f.error.c_str());
    f.reported = true;
  }
}

void open_font(FontState& f) {
  f.tried = true;
  f.generation++;
  if (FT_Init_FreeType(&f.library) != 0) {
    fail(f, "FreeType does not start");
    return;
  }
  const FT_Error opened = FT_New_Face(f.library, f.path.c_str(), 0, &f.face);
  if (opened != 0) {
    f.face = nullptr;
    fail(f, opened == FT_Err_Cannot_Open_Resource ? "no such file" : "not a font FreeType reads");
    return;
  }
  if (!FT_IS_SCALABLE(f.face) || FT_Set_Pixel_Sizes(f.face, 0, UI_FONT_PIXELS) != 0) {
    fail(f, "no scalable outlines");
    return;
  }
  f.error.clear();
}

// Advances are in 1/64 pixel and adding 32 rounds to the nearest pixel: 480 (7.5 pixels) gives 512
// >> 6 = 8. A glyph that does not load is cached with width 0 and not tried again.
int32_t glyph_advance(FontState& f, FT_UInt glyph) {
  auto found = f.glyph_advance.find(glyph);
  if (found != f.glyph_advance.end()) return found->second;
  int32_t advance = 0;
  if (FT_Load_Glyph(f.face, glyph, kLoadFlags) == 0) {
    advance = static_cast<int32_t>((f.face->glyph->advance.x + 32) >> 6);
  }
  f.glyph_advance.emplace(glyph, advance);
  return advance;
}

// The Unicode character of one ANSI character of `length` (1 or 2) bytes.
uint32_t to_unicode(const char* bytes, int length) {
  WCHAR unit[2] = {0, 0};
  if (MultiByteToWideChar(CP_ACP, 0, bytes, length, unit, 2) < 1) return 0xFFFD;
  return unit[0];
}

// Width of one ANSI character starting at `bytes`, `length` bytes long.
int32_t char_width(FontState& f, const char* bytes, int length) {
  return glyph_advance(f, FT_Get_Char_Index(f.face, to_unicode(bytes, length)));
}

UiFontMetrics compute_metrics(FontState& f, uint32_t code_page) {
  UiFontMetrics m;
  const FT_Size_Metrics& sm = f.face->size->metrics;
  // Both parts round up to whole pixels, and FreeType's descender is negative below the baseline:
  // -224 (3.5 pixels) gives (224 + 63) >> 6 = 4.
  m.ascent = static_cast<int32_t>((sm.ascender + 63) >> 6);
  m.descent = static_cast<int32_t>((-sm.descender + 63) >> 6);
  m.height = m.ascent + m.descent;
  m.internal_leading = m.height - UI_FONT_PIXELS;
  const int32_t line = static_cast<int32_t>((sm.height + 63) >> 6);
  m.external_leading = line > m.height ? line - m.height : 0;
  m.ave_char_width = ui_text_advance('x');
  m.code_page = code_page;
  // The widest character the code page can name: every single byte, and
  // under a double-byte code page every lead and trail pair.
  int32_t widest = 0;
  // IsDBCSLeadByte and the conversion follow the current ANSI code page, so `code_page` must be
  // that page. A pair that fails to convert counts with the width of U+FFFD.
  for (int b = 0x20; b <= 0xFF; b++) {
    const char one = static_cast<char>(b);
    if (IsDBCSLeadByte(static_cast<BYTE>(b))) {
      for (int trail = 0x40; trail <= 0xFC; trail++) {
        const char two[2] = {one, static_cast<char>(trail)};
        widest = std::max(widest, char_width(f, two, 2));
      }
      continue;
    }
    widest = std::max(widest, char_width(f, &one, 1));
  }
  m.max_char_width = widest;
  return m;
}

}  // namespace

bool ui_text_ready() {
  FontState& f = font();
  if (!f.tried) open_font(f);
  return f.face != nullptr;
}

// Does not open the font itself, so it is empty until another call has tried and failed.
const std::string& ui_text_error() { return font().error; }

// Null goes back to UI_FONT_PATH. A face handed out by ui_text_face is destroyed here; the new
// path is opened at the next use.
void ui_text_set_font_path(const char* path) {
  FontState& f = font();
  close_font(f);
  f.path = path != nullptr ? path : UI_FONT_PATH;
  f.tried = false;
  f.reported = false;
  f.error.clear();
}

void* ui_text_face() { return ui_text_ready() ? font().face : nullptr; }

int32_t ui_text_load_flags() { return kLoadFlags; }

uint64_t ui_text_generation() { return font().generation; }

bool ui_text_metrics(UiFontMetrics* out) {
  if (out == nullptr || !ui_text_ready()) return false;
  FontState& f = font();
  const uint32_t code_page = GetACP();
  auto found = f.metrics.find(code_page);
  if (found == f.metrics.end()) found = f.metrics.emplace(code_page, compute_metrics(f, code_page)).first;
  *out = found->second;
  return true;
}

int32_t ui_text_advance(uint32_t code_point) {
  if (!ui_text_ready()) return -1;
  FontState& f = font();
  return glyph_advance(f, FT_Get_Char_Index(f.face, code_point));
}

// A code above 0xFF holds the lead byte high and the trail byte low: 0x8140 becomes the bytes
// 0x81, 0x40. Without a font the answer is -1.
int32_t ui_text_code_width(uint32_t code) {
  if (!ui_text_ready()) return -1;
  if (code > 0xFF) {
    const char two[2] = {static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF)};
    return char_width(font(), two, 2);
  }
  const char one = static_cast<char>(code);
  return char_width(font(), &one, 1);
}

// Returns the number of characters, not bytes: lead, trail, 'a' counts 2. A lead byte at the very
// end counts as a single character. Without a font the count still holds and the width is 0.
int32_t ui_text_measure(const char* text, int32_t bytes, int64_t* width) {
  int64_t sum = 0;
  int32_t count = 0;
  const bool ready = ui_text_ready();
  for (int32_t i = 0; text != nullptr && i < bytes; count++) {
    const int length =
        (i + 1 < bytes && IsDBCSLeadByte(static_cast<BYTE>(text[i]))) ? 2 : 1;
    if (ready) sum += char_width(font(), text + i, length);
    i += length;
  }
  if (width != nullptr) *width = sum;
  return count;
}
