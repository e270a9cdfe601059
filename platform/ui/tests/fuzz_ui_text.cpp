// libFuzzer target of text drawing: an input picks the code page (1252 or
// 932), a small bitmap of either depth, the background mode, and then runs
// DrawText (any flags, any rectangle, often at the 32-bit extremes),
// TextOut and GetTextExtentPoint32 on the input's own bytes. The surface's
// guard bytes must stay intact, DrawText's answer must be whole lines of the
// font, and the extent must equal the sum of the characters' widths.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gdi.h"
#include "platform/codepage.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "text.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool empty() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  int32_t coordinate() {
    static const int32_t extremes[] = {INT_MIN, INT_MIN + 1, -65536, -1, 0, 1, 29, 30, 31,
                                       65535,   INT_MAX - 1, INT_MAX};
    const uint8_t pick = byte();
    if (pick < 160) return static_cast<int32_t>(pick % 48) - 8;
    return extremes[pick % (sizeof extremes / sizeof extremes[0])];
  }
};

void fail(const char* why) {
  std::fprintf(stderr, "fuzz_ui_text: %s\n", why);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = ui_text_ready();
  if (!ready) return 0;
  Input in{data, size};
  win_set_ansi_code_page((in.byte() & 1) ? CP_SHIFT_JIS : CP_WINDOWS_1252);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(30, 20, 1, (in.byte() & 1) ? 1 : 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  while (!in.empty()) {
    const uint8_t op = in.byte();
    SetBkMode(dc, (op & 0x80) ? OPAQUE : TRANSPARENT);
    const size_t length = in.byte() % 24;
    std::vector<char> text;
    for (size_t i = 0; i < length && !in.empty(); i++) text.push_back(static_cast<char>(in.byte()));
    const int bytes = static_cast<int>(text.size());
    switch (op % 3) {
      case 0: {
        RECT r = {in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        const UINT format = in.byte() | (UINT{in.byte()} << 8);
        const int height = DrawTextA(dc, text.data(), bytes, &r, format);
        if (height <= 0 || height % tm.tmHeight != 0) fail("DrawText's height is not whole lines");
        break;
      }
      case 1:
        if (!TextOutA(dc, in.coordinate(), in.coordinate(), text.data(), bytes)) {
          fail("TextOut refused good text");
        }
        break;
      default: {
        SIZE s{};
        if (!GetTextExtentPoint32A(dc, text.data(), bytes, &s)) fail("extent refused good text");
        int64_t sum = 0;
        for (int i = 0; i < bytes;) {
          const bool two = i + 1 < bytes && IsDBCSLeadByte(static_cast<BYTE>(text[i]));
          UINT code = static_cast<uint8_t>(text[i]);
          if (two) code = (code << 8) | static_cast<uint8_t>(text[i + 1]);
          int width = 0;
          GetCharWidthA(dc, code, code, &width);
          sum += width;
          i += two ? 2 : 1;
        }
        if (sum != s.cx) fail("extent is not the sum of the widths");
      }
    }
    GdiObject* object = gdi_object_of(bitmap, OBJ_BITMAP);
    if (object == nullptr || !ui_surface_guards_intact(object->surface)) fail("guard bytes broken");
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  win_set_ansi_code_page(CP_WINDOWS_1252);
  return 0;
}
