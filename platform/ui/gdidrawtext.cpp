// Drawing text through DCs: TextOut and DrawText put the cached glyphs of
// the system font into a DC's surface, cut to its clip (and for DrawText to
// the rectangle), with prefixes, alignment and lines as DrawText lays them
// out.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "gdi.h"
#include "glyph.h"
#include "platform/codepage.h"
#include "text.h"
#include "textdraw.h"

namespace {

constexpr DWORD kErrorFileNotFound = 2;

// What one text call draws into.
struct Pen {
  GdiDc* dc = nullptr;
  UiSurface* surface = nullptr;
  std::vector<UiBox> boxes;
  uint32_t ink = 0;
  uint32_t back = 0;
  bool opaque = false;
  UiFontMetrics m;
};

// One character of a line: its code, and whether it is underlined.
struct Char {
  uint32_t code = 0;
  bool underline = false;
};

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

bool start(HDC handle, Pen* p) {
  p->dc = gdi_dc(handle);
  if (p->dc == nullptr) return false;
  if (!ui_text_metrics(&p->m)) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  p->surface = gdi_dc_surface(p->dc);
  p->boxes = gdi_dc_clip(p->dc);
  if (p->surface != nullptr) {
    p->ink = gdi_dc_value(p->dc, p->surface, p->dc->text_colour);
    p->back = gdi_dc_value(p->dc, p->surface, p->dc->back_colour);
  }
  p->opaque = p->dc->back_mode == OPAQUE;
  return true;
}

void cut_to(Pen* p, const UiBox& area) {
  std::vector<UiBox> kept;
  for (const UiBox& b : p->boxes) {
    UiBox c{std::max(b.left, area.left), std::max(b.top, area.top), std::min(b.right, area.right),
            std::min(b.bottom, area.bottom)};
    if (c.left < c.right && c.top < c.bottom) kept.push_back(c);
  }
  p->boxes = std::move(kept);
}

void fill(const Pen& p, UiBox box, uint32_t value) {
  if (p.surface == nullptr || p.boxes.empty()) return;
  ui_raster_fill(p.surface, UiClip{p.boxes.data(), static_cast<int>(p.boxes.size())}, box, value,
                 UI_R2_COPYPEN);
}

// Sets the pixels of a block of ink at (x, y), inside the clip only.
void put_ink(const Pen& p, int64_t x, int64_t y, int32_t width, int32_t rows,
             const uint8_t* ink) {
  for (const UiBox& b : p.boxes) {
    const int64_t x0 = std::max<int64_t>(x, b.left), x1 = std::min<int64_t>(x + width, b.right);
    const int64_t y0 = std::max<int64_t>(y, b.top), y1 = std::min<int64_t>(y + rows, b.bottom);
    for (int64_t py = y0; py < y1; py++) {
      for (int64_t px = x0; px < x1; px++) {
        if (ink == nullptr || ink[(py - y) * width + (px - x)] != 0) {
          ui_surface_put(p.surface, static_cast<int32_t>(px), static_cast<int32_t>(py), p.ink);
        }
      }
    }
  }
}

// The characters of `bytes` of text, a lead byte and its trail together;
// with prefixes "&x" marks x and "&&" is one "&".
std::vector<Char> characters(const char* text, int bytes, bool prefixes) {
  std::vector<Char> out;
  bool mark = false;
  for (int i = 0; i < bytes;) {
    const int length = (i + 1 < bytes && IsDBCSLeadByte(static_cast<BYTE>(text[i]))) ? 2 : 1;
    uint32_t code = static_cast<uint8_t>(text[i]);
    if (length == 2) code = (code << 8) | static_cast<uint8_t>(text[i + 1]);
    i += length;
    if (prefixes && code == '&' && !mark) {
      mark = true;
      continue;
    }
    out.push_back(Char{code, mark && code != '&'});
    mark = false;
  }
  return out;
}

int64_t width_of(const std::vector<Char>& line) {
  int64_t w = 0;
  for (const Char& c : line) w += std::max(0, ui_text_code_width(c.code));
  return w;
}

// Draws a line of characters with its top-left corner at (x, y).
void draw_line(const Pen& p, const std::vector<Char>& line, int64_t x, int64_t y) {
  if (p.surface == nullptr || p.boxes.empty()) return;
  const int64_t width = width_of(line);
  if (p.opaque) {
    fill(p, UiBox{clamp32(x), clamp32(y), clamp32(x + width), clamp32(y + p.m.height)}, p.back);
  }
  const int64_t baseline = y + p.m.ascent;
  for (const Char& c : line) {
    const UiGlyph* g = ui_glyph(c.code);
    if (g == nullptr) return;
    if (!g->ink.empty()) put_ink(p, x + g->left, baseline - g->top, g->width, g->rows, g->ink.data());
    if (c.underline) put_ink(p, x, baseline + 1, g->advance, 1, nullptr);
    x += g->advance;
  }
}

// The lines of a text: split at CR LF, a lone CR or a lone LF.
std::vector<std::vector<Char>> lines_of(const char* text, int bytes, bool prefixes) {
  std::vector<std::vector<Char>> lines;
  int begin = 0;
  for (int i = 0; i <= bytes;) {
    if (i == bytes || text[i] == '\r' || text[i] == '\n') {
      lines.push_back(characters(text + begin, i - begin, prefixes));
      if (i == bytes) break;
      i += (text[i] == '\r' && i + 1 < bytes && text[i + 1] == '\n') ? 2 : 1;
      begin = i;
      continue;
    }
    // Keep a double-byte character whole (its trail byte may be any value).
    i += (i + 1 < bytes && IsDBCSLeadByte(static_cast<BYTE>(text[i]))) ? 2 : 1;
  }
  return lines;
}

}  // namespace

BOOL TextOutA(HDC dc, int x, int y, const char* text, int bytes) {
  Pen p;
  if (!start(dc, &p)) return 0;
  if (bytes < 0 || (text == nullptr && bytes > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  draw_line(p, characters(text, bytes, false), x, y);
  return 1;
}

int DrawTextA(HDC dc, const char* text, int bytes, RECT* rect, UINT format) {
  Pen p;
  if (!start(dc, &p)) return 0;
  if (rect == nullptr || (text == nullptr && bytes != 0) || bytes < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (bytes == -1) bytes = static_cast<int>(std::strlen(text));
  const bool prefixes = (format & DT_NOPREFIX) == 0;
  std::vector<std::vector<Char>> lines;
  if (format & DT_SINGLELINE) {
    // One line: breaks are drawn as the characters they are.
    lines.push_back(characters(text, bytes, prefixes));
  } else {
    lines = lines_of(text, bytes, prefixes);
  }
  const int64_t line_height = p.m.height;
  const int64_t height = line_height * static_cast<int64_t>(lines.size());
  int64_t top = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_BOTTOM) {
      top = int64_t{rect->bottom} - line_height;
    } else if (format & DT_VCENTER) {
      top = (int64_t{rect->top} + rect->bottom - line_height) / 2;
    }
  }
  cut_to(&p, UiBox{rect->left, rect->top, rect->right, rect->bottom});
  for (const auto& line : lines) {
    const int64_t width = width_of(line);
    int64_t left = rect->left;
    if (format & DT_RIGHT) {
      left = int64_t{rect->right} - width;
    } else if (format & DT_CENTER) {
      left = (int64_t{rect->left} + rect->right - width) / 2;
    }
    draw_line(p, line, left, top);
    top += line_height;
  }
  return static_cast<int>(std::min<int64_t>(height, INT_MAX));
}

int ui_draw_text_disabled(HDC dc, const char* text, int bytes, RECT* rect, UINT format) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const COLORREF colour = GetTextColor(dc);
  const int mode = SetBkMode(dc, TRANSPARENT);
  if (mode == 0) return 0;
  RECT shifted = *rect;
  OffsetRect(&shifted, 1, 1);
  SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
  DrawTextA(dc, text, bytes, &shifted, format);
  SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  const int height = DrawTextA(dc, text, bytes, rect, format);
  SetTextColor(dc, colour);
  SetBkMode(dc, mode);
  return height;
}

int64_t ui_draw_text_on_surface(UiSurface* surface, const UiBox& clip, int64_t x, int64_t y,
                                const char* text, int bytes, uint32_t value) {
  Pen p;
  if (surface == nullptr || text == nullptr || bytes <= 0 || !ui_text_metrics(&p.m)) return 0;
  p.surface = surface;
  p.boxes.push_back(UiBox{0, 0, surface->width, surface->height});
  cut_to(&p, clip);
  p.ink = value;
  const std::vector<Char> line = characters(text, bytes, false);
  draw_line(p, line, x, y);
  return width_of(line);
}
