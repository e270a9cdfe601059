// The one system font: DejaVu Sans through FreeType at a fixed pixel size,
// hinted for monochrome glyphs, with the metrics that text measurement
// answers. Text arrives in the ANSI code page; a double-byte character of
// code page 932 is one character.
#pragma once
#include <cstdint>
#include <string>

// Where the font is read from, and its size in pixels per em.
constexpr const char* UI_FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int UI_FONT_PIXELS = 13;

struct UiFontMetrics {
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t height = 0;            // ascent + descent
  int32_t internal_leading = 0;  // height less the em
  int32_t external_leading = 0;
  int32_t ave_char_width = 0;    // the advance of 'x'
  int32_t max_char_width = 0;    // the widest advance of the code page's characters
  uint32_t code_page = 0;        // the code page the widths were taken for
};

// Opens the font at first use. 0 when it cannot be read; the reason (naming
// the file and the package that holds it) is in ui_text_error() and was
// printed once on the standard error stream.
bool ui_text_ready();
const std::string& ui_text_error();

// The metrics for the current ANSI code page; 0 when the font is missing.
bool ui_text_metrics(UiFontMetrics* out);

// The advance of one Unicode character; a character the font lacks has the
// advance of the font's missing-glyph box. -1 when the font is missing.
int32_t ui_text_advance(uint32_t code_point);

// The advance of one character code of the ANSI code page: a single byte, or
// a lead and a trail byte as (lead << 8) | trail. -1 when the font is missing.
int32_t ui_text_code_width(uint32_t code);

// Walks `bytes` bytes of ANSI text one character at a time (a lead byte and
// its trail byte together; a lead byte at the end alone): the number of
// characters, and through `width` the sum of their advances.
int32_t ui_text_measure(const char* text, int32_t bytes, int64_t* width);

// Test hook: read the font from `path` instead (null: the usual file),
// closing the one open now.
void ui_text_set_font_path(const char* path);

// The FreeType face for drawing glyphs (an FT_Face), null when missing, and
// the load flags its glyphs are hinted with: glyphs loaded with these flags
// advance exactly as the measurements above say.
void* ui_text_face();
int32_t ui_text_load_flags();
// Counts the font's openings, so that what was taken from one face is known
// stale once another is open.
uint64_t ui_text_generation();
