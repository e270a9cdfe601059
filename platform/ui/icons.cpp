// The system's icons, our own drawings at the icon size: the application's
// window, the stop sign of errors, the question, the warning triangle and
// the information mark. Each is a grid of colours made once, where 0 is
// "leave the pixel alone".
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gdi.h"
#include "glyph.h"

namespace {

// Draws five system icons in code and paints them onto DCs and surfaces. LoadIconA maps an
// identifier to a slot, has make fill its colour grid on the first load, and returns an address
// inside that slot as the handle. DrawIcon and ui_icon_draw_on_surface turn the handle back into
// the slot with icon_of and copy the drawn pixels that fall within the clip. Grids are kept once
// made, so an icon keeps the size it had at its first load.
constexpr DWORD kErrorResourceNameNotFound = 1814;
constexpr int kFirstIcon = 32512, kIcons = 5;

struct Icon {
  char tag[4] = {};  // the handle points inside, never at a table handle's form
  int side = 0;
  std::vector<uint32_t> pixels;  // 0x01RRGGBB where drawn, 0 where not
};

// The array is static and never moves, which keeps the handles that point into it valid.
Icon* icons() {
  static Icon all[kIcons];
  return all;
}

// The marker in the top byte tells drawn black, 0x01000000, from an untouched pixel, 0.
constexpr uint32_t drawn(uint32_t rgb) { return 0x01000000 | rgb; }

// Points outside the grid are dropped, so the drawing routines need no bounds checks of their own.
void set(Icon& icon, int x, int y, uint32_t rgb) {
  if (x >= 0 && y >= 0 && x < icon.side && y < icon.side) {
    icon.pixels[static_cast<size_t>(y) * icon.side + x] = drawn(rgb);
  }
}

// For side 32 the centre is 15.5 and the radius 15; pixels more than 13.5 from the centre take the
// rim colour.
void disc(Icon& icon, uint32_t fill, uint32_t rim) {
  const double c = (icon.side - 1) / 2.0, r = icon.side / 2.0 - 1;
  for (int y = 0; y < icon.side; y++) {
    for (int x = 0; x < icon.side; x++) {
      const double d = std::hypot(x - c, y - c);
      if (d <= r) set(icon, x, y, d > r - 1.5 ? rim : fill);
    }
  }
}

// A character of the system font, scaled up twice, centred.
void mark(Icon& icon, char ch, uint32_t rgb) {
  // Without a font the icon keeps its shape but gets no character.
  const UiGlyph* g = ui_glyph(static_cast<uint8_t>(ch));
  if (g == nullptr) return;
  const int x0 = (icon.side - 2 * g->width) / 2, y0 = (icon.side - 2 * g->rows) / 2;
  for (int y = 0; y < g->rows; y++) {
    for (int x = 0; x < g->width; x++) {
      if (!g->ink[static_cast<size_t>(y) * g->width + x]) continue;
      // The bits of k walk a two by two block: 0 to 3 give the offsets (0,0), (1,0), (0,1) and
      // (1,1).
      for (int k = 0; k < 4; k++) set(icon, x0 + 2 * x + (k & 1), y0 + 2 * y + (k >> 1), rgb);
    }
  }
}

void draw_application(Icon& icon) {
  const int s = icon.side;
  for (int y = 2; y < s - 2; y++) {
    for (int x = 1; x < s - 1; x++) {
      const bool edge = x == 1 || y == 2 || x == s - 2 || y == s - 3;
      set(icon, x, y, edge ? 0x000000 : (y < 8 ? 0x000080 : 0xFFFFFF));
    }
  }
}

// Two diagonal strokes, each three pixels wide, cross on the disc. For side 32 they run over rows
// 8 to 23, the second mirrored from the first.
void draw_hand(Icon& icon) {
  disc(icon, 0xFF0000, 0x800000);
  const int s = icon.side;
  for (int i = s / 4; i < s - s / 4; i++) {
    for (int w = -1; w <= 1; w++) {
      set(icon, i + w, i, 0xFFFFFF);
      set(icon, s - 1 - i + w, i, 0xFFFFFF);
    }
  }
}

void draw_exclamation(Icon& icon) {
  const int s = icon.side;
  for (int y = 1; y < s - 1; y++) {
    // The half width grows by half a pixel per row. For side 32, row 1 has 0.5 and covers the two
    // middle columns, while row 30 has 15 and covers columns 1 to 30.
    const double half = (y - 1) * 0.5 + 0.5;
    for (int x = 0; x < s; x++) {
      const double d = std::fabs(x - (s - 1) / 2.0);
      if (d <= half) set(icon, x, y, (d > half - 1.5 || y >= s - 3) ? 0x000000 : 0xFFFF00);
    }
  }
  mark(icon, '!', 0x000000);
}

void make(Icon& icon, int which) {
  // The side and the cleared grid must be in place before any drawing, because set tests against
  // the side and writes into the grid.
  icon.side = GetSystemMetrics(SM_CXICON) > 0 ? GetSystemMetrics(SM_CXICON) : 32;
  icon.pixels.assign(static_cast<size_t>(icon.side) * icon.side, 0);
  switch (which) {
    case 0:
      draw_application(icon);
      break;
    case 1:
      draw_hand(icon);
      break;
    case 2:
      disc(icon, 0x0000FF, 0x000080);
      mark(icon, '?', 0xFFFFFF);
      break;
    case 3:
      draw_exclamation(icon);
      break;
    default:
      disc(icon, 0x0000FF, 0x000080);
      mark(icon, 'i', 0xFFFFFF);
      break;
  }
}

// The handle is only compared with the five known addresses and never read through, so an unknown
// value gives null.
Icon* icon_of(HICON handle) {
  const char* p = reinterpret_cast<const char*>(handle);
  for (int i = 0; i < kIcons; i++) {
    if (p == icons()[i].tag + 1) return &icons()[i];
  }
  return nullptr;
}

}  // namespace

// The name is an integer identifier and not a string: 32513 selects slot 1, the stop sign. Only a
// null instance is accepted, and repeated loads return the same handle.
HICON LoadIconA(HINSTANCE instance, const char* name) {
  const uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (instance != nullptr || id < kFirstIcon || id >= kFirstIcon + kIcons) {
    SetLastError(kErrorResourceNameNotFound);
    return nullptr;
  }
  Icon& icon = icons()[id - kFirstIcon];
  if (icon.pixels.empty()) make(icon, static_cast<int>(id - kFirstIcon));
  return reinterpret_cast<HICON>(icon.tag + 1);
}

BOOL DrawIcon(HDC handle, int x, int y, HICON icon_handle) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return 0;
  const Icon* icon = icon_of(icon_handle);
  if (icon == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UiSurface* s = gdi_dc_surface(dc);
  // A DC without a surface has nothing to paint on, which counts as success.
  if (s == nullptr) return 1;
  for (const UiBox& b : gdi_dc_clip(dc)) {
    for (int iy = 0; iy < icon->side; iy++) {
      // Positions are added in 64 bits, so an icon placed near the limits of int does not overflow
      // before the clip test.
      const int64_t py = int64_t{y} + iy;
      if (py < b.top || py >= b.bottom) continue;
      for (int ix = 0; ix < icon->side; ix++) {
        const int64_t px = int64_t{x} + ix;
        const uint32_t p = icon->pixels[static_cast<size_t>(iy) * icon->side + ix];
        if (p == 0 || px < b.left || px >= b.right) continue;
        ui_surface_put(s, static_cast<int32_t>(px), static_cast<int32_t>(py),
                       gdi_dc_value(dc, s, ui_colorref_from_pixel(p & 0xFFFFFF)));
      }
    }
  }
  return 1;
}

// Draws without a DC, so it tests the surface's own bounds as well as the clip. It returns false
// for an unknown icon or a null surface and sets no error itself.
bool ui_icon_draw_on_surface(UiSurface* surface, const UiBox& clip, int64_t x, int64_t y,
                             HICON icon_handle) {
  const Icon* icon = icon_of(icon_handle);
  if (icon == nullptr || surface == nullptr) return false;
  for (int iy = 0; iy < icon->side; iy++) {
    const int64_t py = y + iy;
    if (py < clip.top || py >= clip.bottom || py < 0 || py >= surface->height) continue;
    for (int ix = 0; ix < icon->side; ix++) {
      const int64_t px = x + ix;
      const uint32_t p = icon->pixels[static_cast<size_t>(iy) * icon->side + ix];
      if (p == 0 || px < clip.left || px >= clip.right || px < 0 || px >= surface->width) continue;
      ui_surface_put(surface, static_cast<int32_t>(px), static_cast<int32_t>(py),
                     ui_pixel_from_colorref(p & 0xFFFFFF));
    }
  }
  return true;
}
