// Text measurement through DCs: the system font's metrics, the extent of an
// ANSI text and the widths of character codes.
#include <algorithm>
#include <climits>

#include "gdi.h"
#include "platform/codepage.h"
#include "text.h"

namespace {

constexpr DWORD kErrorFileNotFound = 2;

// The font's metrics, or false with the error set (a bad DC, or the font
// file that cannot be read).
bool metrics_for(HDC dc, UiFontMetrics* m) {
  if (gdi_dc(dc) == nullptr) return false;
  if (!ui_text_metrics(m)) {
    SetLastError(kErrorFileNotFound);
    return false;
  }
  return true;
}

BOOL extent(HDC dc, const char* text, int bytes, SIZE* size) {
  UiFontMetrics m;
  if (!metrics_for(dc, &m)) return 0;
  if (size == nullptr || bytes < 0 || (text == nullptr && bytes > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int64_t width = 0;
  ui_text_measure(text, bytes, &width);
  size->cx = static_cast<LONG>(std::min<int64_t>(width, INT32_MAX));
  size->cy = m.height;
  return 1;
}

}  // namespace

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  UiFontMetrics m;
  if (!metrics_for(dc, &m)) return 0;
  if (metrics == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *metrics = TEXTMETRICA{};
  metrics->tmHeight = m.height;
  metrics->tmAscent = m.ascent;
  metrics->tmDescent = m.descent;
  metrics->tmInternalLeading = m.internal_leading;
  metrics->tmExternalLeading = m.external_leading;
  metrics->tmAveCharWidth = m.ave_char_width;
  metrics->tmMaxCharWidth = m.max_char_width;
  metrics->tmWeight = 400;
  metrics->tmDigitizedAspectX = 96;
  metrics->tmDigitizedAspectY = 96;
  metrics->tmFirstChar = 0x20;
  metrics->tmLastChar = 0xFF;
  metrics->tmDefaultChar = 0x1F;
  metrics->tmBreakChar = 0x20;
  // Variable pitch (the bit Win32 names TMPF_FIXED_PITCH), outline,
  // TrueType, sans serif.
  metrics->tmPitchAndFamily = 0x01 | 0x02 | 0x04 | 0x20;
  metrics->tmCharSet = m.code_page == CP_SHIFT_JIS ? SHIFTJIS_CHARSET : ANSI_CHARSET;
  return 1;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int bytes, SIZE* size) {
  return extent(dc, text, bytes, size);
}

BOOL GetTextExtentPointA(HDC dc, const char* text, int bytes, SIZE* size) {
  return extent(dc, text, bytes, size);
}

BOOL GetCharWidthA(HDC dc, UINT first, UINT last, int* widths) {
  UiFontMetrics m;
  if (!metrics_for(dc, &m)) return 0;
  // Codes above a byte exist only as the double-byte codes of code page 932.
  const UINT highest = m.code_page == CP_SHIFT_JIS ? 0xFFFF : 0xFF;
  if (widths == nullptr || first > last || last > highest) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (UINT code = first; code <= last; code++) widths[code - first] = ui_text_code_width(code);
  return 1;
}

BOOL GetCharWidth32A(HDC dc, UINT first, UINT last, int* widths) {
  return GetCharWidthA(dc, first, last, widths);
}
