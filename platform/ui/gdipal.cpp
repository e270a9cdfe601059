// The system palette of a palette display: the twenty static colours at its
// ends, the free entries between them that realised palettes fill, and the
// nearest-colour search. On a true-colour display there is none.
#include <algorithm>
#include <array>

#include "gdi.h"
#include "platform/winuser.h"

namespace {

constexpr UINT kSize = 256;
constexpr UINT kReserved = 20;

// The static colours, in the order of the stock default palette: the first
// ten open the system palette, the last ten close it.
std::array<PALETTEENTRY, kSize> fresh_system_palette() {
  std::array<PALETTEENTRY, kSize> entries{};
  PALETTEENTRY statics[kReserved];
  GdiObject* stock = gdi_stock(DEFAULT_PALETTE);
  for (UINT i = 0; i < kReserved; i++) {
    statics[i] = stock != nullptr && i < stock->entries.size() ? stock->entries[i] : PALETTEENTRY{};
  }
  for (UINT i = 0; i < kReserved / 2; i++) {
    entries[i] = statics[i];
    entries[kSize - kReserved / 2 + i] = statics[kReserved / 2 + i];
  }
  return entries;
}

std::array<PALETTEENTRY, kSize>& system_palette() {
  static std::array<PALETTEENTRY, kSize> entries = fresh_system_palette();
  return entries;
}

bool same_entry(const PALETTEENTRY& a, const PALETTEENTRY& b) {
  return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue &&
         a.peFlags == b.peFlags;
}

}  // namespace

bool gdi_palette_display() { return win_ui_palette_display() != 0; }

UINT RealizePalette(HDC handle) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return GDI_ERROR;
  if (!gdi_palette_display() || dc->palette == nullptr || dc->palette->stock) return 0;
  // Logical entry i takes system entry 10 + i, up to the last free one.
  auto& system = system_palette();
  UINT changed = 0;
  const UINT first = kReserved / 2, free = kSize - kReserved;
  const auto& logical = dc->palette->entries;
  for (UINT i = 0; i < logical.size() && i < free; i++) {
    if (!same_entry(system[first + i], logical[i])) {
      system[first + i] = logical[i];
      changed++;
    }
  }
  return changed;
}

UINT GetSystemPaletteEntries(HDC handle, UINT start, UINT count, PALETTEENTRY* entries) {
  if (gdi_dc(handle) == nullptr) return 0;
  if (!gdi_palette_display()) return 0;
  if (entries == nullptr) return kSize;
  if (start >= kSize) return 0;
  const UINT n = std::min(count, kSize - start);
  const auto& system = system_palette();
  std::copy(system.begin() + start, system.begin() + start + n, entries);
  return n;
}

COLORREF GetNearestColor(HDC handle, COLORREF colour) {
  GdiDc* dc = gdi_dc(handle);
  if (dc == nullptr) return CLR_INVALID;
  const COLORREF wanted = gdi_dc_resolve(dc, colour);
  if (!gdi_palette_display()) return wanted;
  COLORREF best = 0;
  long best_distance = -1;
  for (const PALETTEENTRY& e : system_palette()) {
    const long dr = long{e.peRed} - GetRValue(wanted), dg = long{e.peGreen} - GetGValue(wanted),
               db = long{e.peBlue} - GetBValue(wanted);
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best_distance = distance;
      best = RGB(e.peRed, e.peGreen, e.peBlue);
    }
  }
  return best;
}
