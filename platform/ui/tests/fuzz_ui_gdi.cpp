// libFuzzer target of the GDI drawing calls: an input picks two small
// bitmaps (1 or 32 bits per pixel, 0-40 pixels a side) in memory DCs, then a
// run of drawing calls with coordinates that are often extreme (the ends of
// the 32-bit range, near the surface's edges), pens of any width and style,
// mix modes, clip regions, transfers between the bitmaps and within one, and
// on a small window: resizing, painting its update region and scrolling it.
// Every surface has guard bytes before and after its pixels: after each call
// they must be intact, and at the end every object made is deleted again.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gdi.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {

// Turns the input's bytes into GDI calls on two bitmaps, each selected in its own memory DC, and
// on one window that lives as long as the process. Up to 64 steps each pick a DC and an operation,
// and after each step the guards of both bitmaps and the window are checked. The pen, brush and
// region made last are kept from step to step and replaced in place. Live object and DC counts
// taken at the start must match again after the teardown.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool empty() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  int32_t word() {
    uint32_t v = 0;
    // The first byte is the highest. Missing bytes count as 0, so a lone last byte of 0x80 gives
    // INT_MIN.
    for (int i = 0; i < 4; i++) v = (v << 8) | byte();
    return static_cast<int32_t>(v);
  }
  // A coordinate: mostly near the surfaces, often at the extremes.
  int32_t coordinate() {
    static const int32_t extremes[] = {INT_MIN, INT_MIN + 1, -65536, -1, 0, 1, 39, 40, 41,
                                       65535,   INT_MAX - 1, INT_MAX};
    const uint8_t pick = byte();
    // Half of the picks land in -8 to 47, which straddles both edges of a surface of up to 40
    // pixels.
    if (pick < 128) return static_cast<int32_t>(pick % 56) - 8;
    // A quarter of the picks use the table: 128 leaves 8 and gives 41. The remaining quarter reads
    // four more bytes for a full-range value.
    if (pick < 192) return extremes[pick % (sizeof extremes / sizeof extremes[0])];
    return word();
  }
};

void fail(const char* why) {
  std::fprintf(stderr, "fuzz_ui_gdi: %s\n", why);
  std::abort();
}

void check(HBITMAP bitmap) {
  // Looks the handle up afresh each time, so a bitmap that has vanished fails as well as one with
  // damaged guards.
  GdiObject* object = gdi_object_of(bitmap, OBJ_BITMAP);
  if (object == nullptr || !ui_surface_guards_intact(object->surface)) {
    fail("a bitmap's guard bytes changed");
  }
}

// One frameless window for the whole run, made at the first input.
HWND fuzz_window() {
  // The initializer runs once, so the size a step gives the window carries over into the next
  // input.
  static HWND window = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "ZelFuzzGdi";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "ZelFuzzGdi", "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, nullptr,
                           nullptr, nullptr, nullptr);
  }();
  return window;
}

void check_window(HWND window) {
  UiWindow* w = ui_window_peek(window);
  if (w == nullptr || !ui_surface_guards_intact(ui_gdi_window_surface(w))) {
    fail("a window surface's guard bytes changed");
  }
}

HPEN make_pen(Input& in) {
  static const int styles[] = {PS_SOLID, PS_DOT, PS_NULL, PS_INSIDEFRAME};
  const int style = styles[in.byte() % 4];
  const uint8_t w = in.byte();
  // Most widths are 0 to 7; bytes from 200 up take any 32-bit width, negative ones included.
  const int width = w < 200 ? w % 8 : in.word();
  return CreatePen(style, width, static_cast<COLORREF>(in.word()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  HWND window = fuzz_window();
  if (window == nullptr) fail("no window");
  // Counted after the window exists, so that whatever its creation makes is not taken for a leak.
  const size_t objects_before = win_gdi_live_objects();
  const size_t dcs_before = win_gdi_live_dcs();

  HDC dcs[2];
  HBITMAP bitmaps[2];
  for (int i = 0; i < 2; i++) {
    // One byte gives both width and depth: 0x80 makes a 1 bpp bitmap 5 pixels wide, since 128 % 41
    // is 5.
    const uint8_t shape = in.byte();
    const int width = shape % 41, height = in.byte() % 41;
    bitmaps[i] = CreateBitmap(width, height, 1, (shape & 0x80) ? 1 : 32, nullptr);
    dcs[i] = CreateCompatibleDC(nullptr);
    SelectObject(dcs[i], bitmaps[i]);
  }
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HRGN region = nullptr;

  for (int step = 0; step < 64 && !in.empty(); step++) {
    HDC dc = dcs[in.byte() & 1];
    // Values 0 to 14 and 15 have their own cases; 16 falls to the default, which paints the
    // window.
    const uint8_t op = in.byte() % 17;
    switch (op) {
      case 0: {
        RECT r = {in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        FillRect(dc, &r, brush != nullptr ? brush : static_cast<HBRUSH>(GetStockObject(in.byte() % 6)));
        break;
      }
      case 1: {
        RECT r = {in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        // Passes a small number instead of a handle, the form Win32 uses for a system colour's
        // index plus 1; 0 is a null brush.
        FrameRect(dc, &r, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(in.byte() % 32)));
        break;
      }
      case 2:
        Rectangle(dc, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate());
        break;
      case 3:
        MoveToEx(dc, in.coordinate(), in.coordinate(), nullptr);
        LineTo(dc, in.coordinate(), in.coordinate());
        break;
      case 4: {
        POINT pts[8];
        // Gives 0 to 8 points, which fits pts and includes the degenerate lines of none and one.
        const int n = in.byte() % 9;
        for (int i = 0; i < n; i++) pts[i] = POINT{in.coordinate(), in.coordinate()};
        Polyline(dc, pts, n);
        break;
      }
      case 5:
        SetPixelV(dc, in.coordinate(), in.coordinate(), static_cast<COLORREF>(in.word()));
        GetPixel(dc, in.coordinate(), in.coordinate());
        break;
      case 6: {
        // SRCCOPY needs a source, which PatBlt does not have, so that combination is tried too.
        static const DWORD rops[] = {PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS, SRCCOPY};
        PatBlt(dc, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
               rops[in.byte() % 6]);
        break;
      }
      case 7: {
        static const DWORD rops[] = {SRCCOPY, SRCAND, DSTINVERT, SRCINVERT, SRCPAINT, NOTSRCCOPY};
        // May be the destination DC itself, which gives overlapping copies, or the other one,
        // perhaps of another depth.
        HDC source = dcs[in.byte() & 1];
        BitBlt(dc, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(), source,
               in.coordinate(), in.coordinate(), rops[in.byte() % 6]);
        break;
      }
      case 8: {
        HPEN next = make_pen(in);
        if (next != nullptr) {
          // Both DCs take the new pen before the old one is deleted, because a pen must not be
          // deleted while a DC still has it selected. A null pen leaves the current one in place.
          SelectObject(dcs[0], next);
          SelectObject(dcs[1], next);
          if (pen != nullptr) DeleteObject(pen);
          pen = next;
        }
        break;
      }
      case 9: {
        HBRUSH next = CreateSolidBrush(static_cast<COLORREF>(in.word()));
        SelectObject(dcs[0], next);
        SelectObject(dcs[1], next);
        if (brush != nullptr) DeleteObject(brush);
        brush = next;
        break;
      }
      case 10:
        // Win32's mix modes are 1 to 16, so 0 and 17 try bad values; 0 is likewise no background
        // mode below.
        SetROP2(dc, in.byte() % 18);
        SetBkMode(dc, in.byte() % 3);
        SetTextColor(dc, static_cast<COLORREF>(in.word()));
        SetBkColor(dc, static_cast<COLORREF>(in.word()));
        break;
      case 11:
        if (region != nullptr) DeleteObject(region);
        region = CreateRectRgn(in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate());
        // SelectClipRgn works from a copy, so the region stays owned here and may be deleted
        // later; null removes the clip.
        SelectClipRgn(dc, (in.byte() & 1) ? region : nullptr);
        break;
      case 12: {
        RECT box;
        GetClipBox(dc, &box);
        break;
      }
      case 13:
        // Can push the made pen or brush out of this DC only. The variables still own them, so the
        // teardown deletes them.
        SelectObject(dc, GetStockObject(in.byte() % 9));
        break;
      case 14: {
        const uint8_t size = in.byte();
        // One byte sets both sides: 255 gives 9 wide and 6 high, and 0 an empty window.
        SetWindowPos(window, nullptr, 0, 0, size % 41, (size / 41) % 41, SWP_NOMOVE | SWP_NOZORDER);
        break;
      }
      case 15: {
        RECT r = {in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        const uint8_t how = in.byte();
        // The low bits do double duty: bits 0 and 1 choose whether the scroll and clip rectangles
        // are passed, and the same bits with bit 2 go in as the flags.
        ScrollWindowEx(window, in.coordinate(), in.coordinate(), (how & 1) ? &r : nullptr,
                       (how & 2) ? &r : nullptr, nullptr, nullptr, how & 7);
        break;
      }
      default: {
        RECT r = {in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        // Invalidating first gives BeginPaint an update region, to which its DC then clips the
        // drawing.
        InvalidateRect(window, (in.byte() & 1) ? &r : nullptr, 1);
        PAINTSTRUCT ps;
        HDC paint = BeginPaint(window, &ps);
        Rectangle(paint, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate());
        BitBlt(paint, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(), dcs[0],
               in.coordinate(), in.coordinate(), SRCCOPY);
        EndPaint(window, &ps);
        // This DC is not bound to the update region. The copy reads the window's pixels back into
        // the second bitmap from arbitrary source positions.
        HDC any = GetDC(window);
        BitBlt(dcs[1], in.coordinate(), in.coordinate(), 40, 40, any, in.coordinate(),
               in.coordinate(), SRCCOPY);
        ReleaseDC(window, any);
        break;
      }
    }
    check(bitmaps[0]);
    check(bitmaps[1]);
    check_window(window);
  }

  // The DCs go first: they still hold the bitmaps, pen and brush, and a selected object cannot be
  // relied on to be deleted.
  for (HDC dc : dcs) DeleteDC(dc);
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(bitmaps[0]), static_cast<HGDIOBJ>(bitmaps[1]),
                         static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(brush),
                         static_cast<HGDIOBJ>(region)}) {
    if (object != nullptr) DeleteObject(object);
  }
  if (win_gdi_live_objects() != objects_before || win_gdi_live_dcs() != dcs_before) {
    std::fprintf(stderr, "fuzz_ui_gdi: objects or DCs left behind\n");
    std::abort();
  }
  return 0;
}
