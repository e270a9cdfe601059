// GDI on windows: the DCs of windows (a CS_OWNDC window's DC keeping its
// state, common DCs starting fresh), painting inside the update region,
// scrolling a window's pixels, surfaces that follow the client size, and DCs
// that outlive their window or go inside its own messages.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "gdi.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "temp_root.h"
#include "uiwindow.h"

namespace {

// Pure red and pure blue differ from the defaults of a fresh DC (black text on a white
// background), so a state check cannot pass by accident.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr int kWidth = 40, kHeight = 30;

// What the test window procedure does with WM_ERASEBKGND, and what it saw.
struct Seen {
  int erases = 0;
  bool destroy_in_erase = false;
  bool release_in_erase = false;
};
// One instance is shared by the window procedure and the tests, because a plain callback has no
// access to the fixture. SetUp resets it; a test that sets a flag halfway through must clear it
// before using further windows.
Seen& seen() {
  static Seen s;
  return s;
}

// Stands in for an application's window procedure. It counts each WM_ERASEBKGND and, when a flag
// asks for it, destroys the window or releases the DC from inside the message; otherwise
// DefWindowProcA does the erasing.
LRESULT test_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ERASEBKGND) {
    seen().erases++;
    if (seen().destroy_in_erase) {
      DestroyWindow(window);
      // Returning here keeps the destroyed window from reaching DefWindowProcA.
      return 1;
    }
    if (seen().release_in_erase) {
      // WM_ERASEBKGND carries the DC to erase with in wparam.
      ReleaseDC(window, reinterpret_cast<HDC>(wparam));
      return 1;
    }
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Doubles as a leak check: the live object and DC counts taken in SetUp must be met again in
// TearDown. Each test therefore has to delete the pens, brushes, palettes and memory DCs it makes,
// while windows made through make() are destroyed for it.
class GdiWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    seen() = Seen{};
    // Counted before the classes are registered, to match TearDown, which compares only after
    // unregistering them.
    objects_ = win_gdi_live_objects();
    dcs_ = win_gdi_live_dcs();
    register_class("ZelGdiOwn", CS_OWNDC);
    register_class("ZelGdiCommon", 0);
  }
  void TearDown() override {
    // Windows go before their classes, since a class with live windows cannot be unregistered.
    // IsWindow skips those a test has destroyed itself and children that went with their parent.
    for (HWND w : windows_) {
      if (IsWindow(w)) DestroyWindow(w);
    }
    UnregisterClassA("ZelGdiOwn", nullptr);
    UnregisterClassA("ZelGdiCommon", nullptr);
    EXPECT_EQ(win_gdi_live_objects(), objects_);
    EXPECT_EQ(win_gdi_live_dcs(), dcs_);
  }
  static void register_class(const char* name, UINT style) {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = test_proc;
    // A class background may be a system colour index plus one instead of a real brush; the one
    // keeps index 0 apart from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  }
  // A visible top-level window without frame, so its client area is
  // kWidth x kHeight.
  HWND make(const char* cls, HWND parent = nullptr, int x = 0, int y = 0, int w = kWidth,
            int h = kHeight) {
    const DWORD style = (parent != nullptr ? WS_CHILD : WS_POPUP) | WS_VISIBLE;
    HWND window = CreateWindowExA(0, cls, "", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    windows_.push_back(window);
    return window;
  }
  // The update region's bounding rectangle, read by painting (which
  // validates it).
  static RECT take_update(HWND window) {
    // BeginPaint sends WM_ERASEBKGND when an erase is pending, so calling this can also raise the
    // erase count and repaint the background.
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
    return ps.rcPaint;
  }
  TempPlatformRoot root_;
  std::vector<HWND> windows_;
  size_t objects_ = 0, dcs_ = 0;
};

bool same_rect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string show(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// One piece of DC state: set to a value unlike the default, and read back
// whether it holds that value.
struct StateItem {
  // Only used to label failure messages.
  const char* name;
  std::function<void(HDC)> set;
  std::function<bool(HDC)> holds;
};

// The lambdas capture the handles by value, so the pen, brush and palette must stay alive as long
// as the returned items are used.
std::vector<StateItem> state_items(HPEN pen, HBRUSH brush, HPALETTE palette) {
  return {
      {"pen", [=](HDC dc) { SelectObject(dc, pen); },
       [=](HDC dc) {
         // Selecting returns the object that was there before, so a stock pen is swapped in to
         // learn the current one, then the old one is put back. The DC ends up unchanged and the
         // check can be repeated.
         HGDIOBJ was = SelectObject(dc, GetStockObject(BLACK_PEN));
         SelectObject(dc, was);
         return was == pen;
       }},
      {"brush", [=](HDC dc) { SelectObject(dc, brush); },
       [=](HDC dc) {
         HGDIOBJ was = SelectObject(dc, GetStockObject(WHITE_BRUSH));
         SelectObject(dc, was);
         return was == brush;
       }},
      {"mix mode", [](HDC dc) { SetROP2(dc, R2_XORPEN); },
       [](HDC dc) { return GetROP2(dc) == R2_XORPEN; }},
      {"text colour", [](HDC dc) { SetTextColor(dc, kRed); },
       [](HDC dc) { return GetTextColor(dc) == kRed; }},
      {"background colour", [](HDC dc) { SetBkColor(dc, kBlue); },
       [](HDC dc) { return GetBkColor(dc) == kBlue; }},
      {"background mode", [](HDC dc) { SetBkMode(dc, TRANSPARENT); },
       [](HDC dc) { return GetBkMode(dc) == TRANSPARENT; }},
      {"palette", [=](HDC dc) { SelectPalette(dc, palette, 0); },
       [=](HDC dc) {
         HPALETTE was = SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
         SelectPalette(dc, was, 0);
         return was == palette;
       }},
  };
}

// Runs every state item through the same round trip on both kinds of window. The own DC is not
// reset between items, so its state builds up over the loop and the three created objects remain
// selected at the end.
TEST_F(GdiWindowTest, OwnDCKeepsItsStateOtherDCsStartFresh) {
  HPEN pen = CreatePen(PS_DOT, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  LOGPALETTE lp = {0x300, 1, {{9, 9, 9, 0}}};
  HPALETTE palette = CreatePalette(&lp);
  HWND own = make("ZelGdiOwn");
  HWND common = make("ZelGdiCommon");
  for (const StateItem& item : state_items(pen, brush, palette)) {
    // The own DC: through ReleaseDC and GetDC, and through BeginPaint.
    HDC dc = GetDC(own);
    item.set(dc);
    EXPECT_TRUE(ReleaseDC(own, dc));
    HDC again = GetDC(own);
    EXPECT_EQ(again, dc) << item.name;
    EXPECT_TRUE(item.holds(again)) << item.name << " after ReleaseDC";
    ReleaseDC(own, again);
    const RECT corner = {1, 1, 3, 3};
    // Clears what is still pending, such as the whole client area of the newly shown window, so
    // that the corner alone makes up the next update region.
    take_update(own);
    InvalidateRect(own, &corner, 0);
    PAINTSTRUCT ps;
    HDC painting = BeginPaint(own, &ps);
    EXPECT_EQ(painting, dc);
    EXPECT_TRUE(item.holds(painting)) << item.name << " in BeginPaint";
    RECT box;
    GetClipBox(painting, &box);
    EXPECT_TRUE(same_rect(box, corner)) << show(box);
    // GetDC, even while painting, reaches the whole client area.
    HDC during = GetDC(own);
    // The paint DC and this one are the same own DC, so GetDC has to lift the clip to the 2 x 2
    // corner that BeginPaint had set.
    GetClipBox(during, &box);
    EXPECT_TRUE(same_rect(box, RECT{0, 0, kWidth, kHeight})) << show(box);
    ReleaseDC(own, during);
    EndPaint(own, &ps);

    // A common DC: every GetDC and BeginPaint starts from the defaults.
    HDC first = GetDC(common);
    item.set(first);
    // Proves that the setting took effect, without which the later EXPECT_FALSE checks would mean
    // nothing.
    EXPECT_TRUE(item.holds(first)) << item.name;
    ReleaseDC(common, first);
    HDC second = GetDC(common);
    EXPECT_FALSE(item.holds(second)) << item.name << " kept by a common DC";
    ReleaseDC(common, second);
    InvalidateRect(common, nullptr, 0);
    HDC paint_dc = BeginPaint(common, &ps);
    EXPECT_FALSE(item.holds(paint_dc)) << item.name << " kept into BeginPaint";
    EndPaint(common, &ps);
  }
  // The objects are still selected into the own DC: not deletable until
  // the window goes.
  EXPECT_FALSE(DeleteObject(pen));
  // Destroying the window frees its own DC, which lets go of the selected objects and makes the
  // deletions below succeed.
  DestroyWindow(own);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(palette));
}

TEST_F(GdiWindowTest, PaintingReachesOnlyTheUpdateRegion) {
  HWND window = make("ZelGdiCommon");
  take_update(window);
  const RECT part = {5, 6, 15, 20};
  InvalidateRect(window, &part, 1);
  // The take_update above may already have erased the new window, so the count starts again here.
  seen().erases = 0;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(seen().erases, 1);
  EXPECT_TRUE(same_rect(ps.rcPaint, part)) << show(ps.rcPaint);
  EXPECT_FALSE(ps.fErase);  // DefWindowProc erased it
  HBRUSH red = CreateSolidBrush(kRed);
  const RECT all = {0, 0, kWidth, kHeight};
  // Deliberately fills more than the update region; the clip has to cut it down to the part.
  FillRect(dc, &all, red);
  RECT clip;
  EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
  EXPECT_TRUE(same_rect(clip, part));
  EndPaint(window, &ps);
  HDC look = GetDC(window);
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      const bool in = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
      // Right and bottom edges are exclusive: red must cover x 5 to 14 and y 6 to 19, and no pixel
      // outside.
      EXPECT_EQ(GetPixel(look, x, y) == kRed, in) << x << "," << y;
    }
  }
  ReleaseDC(window, look);
  DeleteObject(red);
  // Painting without an update region draws nothing.
  EXPECT_EQ(take_update(window).right, 0);
}

// Gives each pixel its own colour, scrolls, then checks where each colour landed and which area
// became invalid. Moving by 5 to the right uncovers columns 0 to 4; moving by the full width or
// more uncovers everything.
TEST_F(GdiWindowTest, ScrollingMovesThePixelsAndInvalidatesOnlyTheUncoveredStrip) {
  struct Case {
    int dx, dy;
    RECT strip;
  } cases[] = {
      {5, 0, {0, 0, 5, kHeight}},
      {-7, 0, {kWidth - 7, 0, kWidth, kHeight}},
      {0, 3, {0, 0, kWidth, 3}},
      {0, -4, {0, kHeight - 4, kWidth, kHeight}},
      {2, 3, {0, 0, kWidth, kHeight}},  // bounding box of the two strips
      {kWidth, 0, {0, 0, kWidth, kHeight}},
      {INT_MIN, INT_MAX, {0, 0, kWidth, kHeight}},
  };
  for (const auto& c : cases) {
    HWND window = make("ZelGdiOwn");
    take_update(window);  // the first paint erases the background
    HDC dc = GetDC(window);
    for (int y = 0; y < kHeight; y++) {
      // The largest values are 39 * 5 = 195 and 29 * 7 = 203, so both fit a colour byte and no two
      // pixels share a colour.
      for (int x = 0; x < kWidth; x++) SetPixelV(dc, x, y, RGB(x * 5, y * 7, 1));
    }
    ASSERT_TRUE(ScrollWindow(window, c.dx, c.dy, nullptr, nullptr));
    for (int y = 0; y < kHeight; y++) {
      for (int x = 0; x < kWidth; x++) {
        // The pixel now at x came from x - dx: with dx 5, column 7 must show column 2, whose red
        // is 10. The sum is done in 64 bits because subtracting INT_MIN overflows an int.
        const int64_t fx = int64_t{x} - c.dx, fy = int64_t{y} - c.dy;
        // The source lies outside the client area, so this pixel belongs to the uncovered strip
        // and its colour is not checked.
        if (fx < 0 || fy < 0 || fx >= kWidth || fy >= kHeight) continue;
        EXPECT_EQ(GetPixel(dc, x, y), RGB(fx * 5, fy * 7, 1)) << c.dx << "," << c.dy;
      }
    }
    ReleaseDC(window, dc);
    // Read only after the pixel checks, because the paint inside take_update may erase the strip.
    const RECT update = take_update(window);
    EXPECT_TRUE(same_rect(update, c.strip)) << c.dx << "," << c.dy << ": " << show(update);
    DestroyWindow(window);
  }
}

TEST_F(GdiWindowTest, ScrollingCarriesTheUpdateRegionAndTheChildren) {
  HWND window = make("ZelGdiCommon");
  HWND child = make("ZelGdiCommon", window, 10, 12, 5, 5);
  take_update(window);
  const RECT dirty = {20, 10, 24, 14};
  InvalidateRect(window, &dirty, 0);
  RECT strip;
  // Moving up by 6 uncovers the bottom rows 24 to 29. The strip is reported through the out
  // parameter even though the flags are 0 and nothing new is invalidated.
  const int kind = ScrollWindowEx(window, 0, -6, nullptr, nullptr, nullptr, &strip, 0);
  EXPECT_EQ(kind, SIMPLEREGION);
  EXPECT_TRUE(same_rect(strip, RECT{0, kHeight - 6, kWidth, kHeight})) << show(strip);
  // Without SW_INVALIDATE only the old dirty part, moved up, is left.
  EXPECT_TRUE(same_rect(take_update(window), RECT{20, 4, 24, 8}));
  EXPECT_EQ(ui_window_peek(child)->rect.top, 12);  // no SW_SCROLLCHILDREN
  // With no rectangle given, ScrollWindow takes the children along: the child's left goes from 10
  // to 13.
  ScrollWindow(window, 3, 0, nullptr, nullptr);
  EXPECT_EQ(ui_window_peek(child)->rect.left, 13);
  EXPECT_EQ(ui_window_peek(child)->rect.top, 12);
  const RECT only = {0, 0, 10, 10};
  // Drops the area invalidated by the previous scroll, so the last check sees only the strip
  // inside the given rectangle.
  take_update(window);
  ScrollWindow(window, 3, 0, &only, nullptr);  // a given rectangle leaves children alone
  EXPECT_EQ(ui_window_peek(child)->rect.left, 13);
  EXPECT_TRUE(same_rect(take_update(window), RECT{0, 0, 3, 10}));
}

TEST_F(GdiWindowTest, TheDefaultEraseFillsWithTheClassBackground) {
  HWND window = make("ZelGdiCommon");
  HDC dc = GetDC(window);
  HBRUSH red = CreateSolidBrush(kRed);
  const RECT all = {0, 0, kWidth, kHeight};
  FillRect(dc, &all, red);
  UiWindow* w = ui_window_peek(window);
  EXPECT_TRUE(ui_gdi_erase_background(w, dc));
  EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(GetPixel(dc, kWidth - 1, kHeight - 1), GetSysColor(COLOR_WINDOW));
  // A class without a background leaves the pixels alone.
  HBRUSH saved = w->cls->background;
  // This changes the class itself, not just this window, so the saved brush has to be put back
  // before the test ends.
  w->cls->background = nullptr;
  FillRect(dc, &all, red);
  EXPECT_FALSE(ui_gdi_erase_background(w, dc));
  EXPECT_EQ(GetPixel(dc, 3, 3), kRed);
  w->cls->background = saved;
  ReleaseDC(window, dc);
  DeleteObject(red);
}

// One DC is held across both resizes, so its clip box and pixels must follow the window without a
// new GetDC.
TEST_F(GdiWindowTest, TheSurfaceFollowsTheClientSize) {
  HWND window = make("ZelGdiOwn");
  HDC dc = GetDC(window);
  SetPixelV(dc, 3, 4, kRed);
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_TRUE(same_rect(box, RECT{0, 0, kWidth, kHeight}));
  ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 70, 50, SWP_NOMOVE | SWP_NOZORDER));
  GetClipBox(dc, &box);
  EXPECT_TRUE(same_rect(box, RECT{0, 0, 70, 50})) << show(box);
  EXPECT_EQ(GetPixel(dc, 3, 4), kRed);
  // (69, 49) is the last pixel of the enlarged area; a valid colour there shows that the surface
  // has grown with it.
  EXPECT_NE(GetPixel(dc, 69, 49), CLR_INVALID);
  SetWindowPos(window, nullptr, 0, 0, 2, 2, SWP_NOMOVE | SWP_NOZORDER);
  // At 2 x 2 the pixel (3, 4) lies outside the client area, so reading it fails.
  EXPECT_EQ(GetPixel(dc, 3, 4), CLR_INVALID);
  // A window DC makes colour bitmaps.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(bitmap);
  ReleaseDC(window, dc);
}

TEST_F(GdiWindowTest, ADCThatOutlivesItsWindowIsRefusedByHandle) {
  for (const char* cls : {"ZelGdiOwn", "ZelGdiCommon"}) {
    const size_t before = win_gdi_live_dcs();
    HWND window = make(cls);
    HDC dc = GetDC(window);
    EXPECT_GT(win_gdi_live_dcs(), before);
    DestroyWindow(window);
    // The count must drop back although ReleaseDC was never called: destroying the window frees
    // its DCs, the common one included.
    EXPECT_EQ(win_gdi_live_dcs(), before) << cls;
    // Cleared so that the error read below can only come from FillRect.
    SetLastError(0);
    const RECT r = {0, 0, 4, 4};
    EXPECT_FALSE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReleaseDC(window, dc));
    EXPECT_EQ(GetDC(window), nullptr);
  }
}

TEST_F(GdiWindowTest, AWindowDestroyedWhileItsBackgroundIsErasedEndsThePaint) {
  for (const char* cls : {"ZelGdiOwn", "ZelGdiCommon"}) {
    HWND window = make(cls);
    // The last argument asks for an erase, which makes BeginPaint send WM_ERASEBKGND and so run
    // the handler in the middle of the paint.
    InvalidateRect(window, nullptr, 1);
    seen().destroy_in_erase = true;
    PAINTSTRUCT ps;
    EXPECT_EQ(BeginPaint(window, &ps), nullptr) << cls;
    EXPECT_EQ(ps.hdc, nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(EndPaint(window, &ps));
    // Reset before the next window is made, which would otherwise be destroyed by its first erase.
    seen().destroy_in_erase = false;
  }
  // A handler that lets go of the common DC it was handed ends the paint too.
  HWND window = make("ZelGdiCommon");
  InvalidateRect(window, nullptr, 1);
  seen().release_in_erase = true;
  PAINTSTRUCT ps;
  EXPECT_EQ(BeginPaint(window, &ps), nullptr);
  // Unlike the case above, the window survives; only the paint is given up, and no EndPaint
  // follows. TearDown's DC count still has to match.
  EXPECT_TRUE(IsWindow(window));
  seen().release_in_erase = false;
}

TEST_F(GdiWindowTest, CommonDCsAreFreedAtReleaseAndEndPaint) {
  HWND window = make("ZelGdiCommon");
  const size_t before = win_gdi_live_dcs();
  HDC a = GetDC(window), b = GetDC(window);
  EXPECT_NE(a, b);
  EXPECT_EQ(win_gdi_live_dcs(), before + 2);
  // A null window stands for the screen, so a window's DC cannot be released through it.
  EXPECT_FALSE(ReleaseDC(nullptr, a));  // not the window's
  EXPECT_TRUE(ReleaseDC(window, a));
  EXPECT_TRUE(ReleaseDC(window, b));
  // The first release freed the DC, so a second one with the same handle must fail.
  EXPECT_FALSE(ReleaseDC(window, b));
  EXPECT_EQ(win_gdi_live_dcs(), before);
  HDC memory = CreateCompatibleDC(nullptr);
  EXPECT_FALSE(ReleaseDC(window, memory));
  DeleteDC(memory);
  HDC screen = GetDC(nullptr);
  EXPECT_FALSE(DeleteDC(screen));  // only memory DCs are deleted
  EXPECT_TRUE(ReleaseDC(nullptr, screen));
}

}  // namespace
