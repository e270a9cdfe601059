// GDI objects and drawing through memory DCs: object life and deletion,
// bitmap formats, rectangles, lines, mixes, transfers, clipping, palettes and
// text measurement. Pictures are read back pixel by pixel at positions that
// follow from the inputs.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "text.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A memory DC with a bitmap of its own, both freed at the end; every test
// also checks that it leaves no object or DC behind.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  Canvas(int width, int height, UINT bpp = 32, const void* bits = nullptr) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(width, height, 1, bpp, bits);
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  void clear(COLORREF colour) const {
    HBRUSH brush = CreateSolidBrush(colour);
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    const RECT all = {0, 0, bm.bmWidth, bm.bmHeight};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
  int count(COLORREF colour) const {
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    int n = 0;
    for (int y = 0; y < bm.bmHeight; y++) {
      for (int x = 0; x < bm.bmWidth; x++) n += at(x, y) == colour;
    }
    return n;
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
};

class Gdi : public testing::Test {
 protected:
  void SetUp() override {
    objects_ = win_gdi_live_objects();
    dcs_ = win_gdi_live_dcs();
  }
  void TearDown() override {
    EXPECT_EQ(win_gdi_live_objects(), objects_);
    EXPECT_EQ(win_gdi_live_dcs(), dcs_);
  }
  size_t objects_ = 0, dcs_ = 0;
};

TEST_F(Gdi, StockObjectsAreKindsOfTheirOwnAndSurviveDeletion) {
  struct Case {
    int index;
    DWORD type;
  } cases[] = {{WHITE_BRUSH, OBJ_BRUSH}, {BLACK_BRUSH, OBJ_BRUSH}, {NULL_BRUSH, OBJ_BRUSH},
               {WHITE_PEN, OBJ_PEN},     {BLACK_PEN, OBJ_PEN},     {NULL_PEN, OBJ_PEN},
               {SYSTEM_FONT, OBJ_FONT},  {ANSI_VAR_FONT, OBJ_FONT}, {DEFAULT_GUI_FONT, OBJ_FONT},
               {DEFAULT_PALETTE, OBJ_PAL}};
  for (const auto& c : cases) {
    HGDIOBJ stock = GetStockObject(c.index);
    ASSERT_NE(stock, nullptr) << c.index;
    EXPECT_EQ(GetObjectType(stock), c.type);
    EXPECT_TRUE(DeleteObject(stock));
    EXPECT_EQ(GetStockObject(c.index), stock);
    EXPECT_EQ(GetObjectType(stock), c.type);  // deleting it did nothing
  }
  // The fonts are all the one system font.
  EXPECT_EQ(GetStockObject(SYSTEM_FONT), GetStockObject(DEFAULT_GUI_FONT));
  SetLastError(0);
  EXPECT_EQ(GetStockObject(9), nullptr);
  EXPECT_EQ(GetStockObject(-1), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Gdi, AnObjectStillSelectedCannotBeDeleted) {
  HDC dc = CreateCompatibleDC(nullptr);
  struct Case {
    const char* what;
    HGDIOBJ object;
  } cases[] = {
      {"pen", CreatePen(PS_SOLID, 1, kRed)},
      {"brush", CreateSolidBrush(kBlue)},
      {"bitmap", CreateBitmap(4, 4, 1, 32, nullptr)},
  };
  for (const auto& c : cases) {
    HGDIOBJ previous = SelectObject(dc, c.object);
    ASSERT_NE(previous, nullptr) << c.what;
    SetLastError(0);
    EXPECT_FALSE(DeleteObject(c.object)) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    EXPECT_NE(GetObjectType(c.object), 0u) << c.what << " was kept";
    EXPECT_EQ(SelectObject(dc, previous), c.object);
    EXPECT_TRUE(DeleteObject(c.object)) << c.what;
    SetLastError(0);
    EXPECT_FALSE(DeleteObject(c.object)) << c.what << " twice";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SelectObject(dc, c.object), nullptr) << c.what << " stale";
  }
  // A palette selected into a DC likewise, and a DC's deletion lets go.
  LOGPALETTE lp = {0x300, 1, {{1, 2, 3, 0}}};
  HPALETTE palette = CreatePalette(&lp);
  HDC other = CreateCompatibleDC(nullptr);
  SelectPalette(other, palette, 0);
  EXPECT_FALSE(DeleteObject(palette));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
}

TEST_F(Gdi, LiveObjectsAreCounted) {
  const size_t before = win_gdi_live_objects();
  HPEN pen = CreatePen(PS_DOT, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kRed);
  HRGN region = CreateRectRgn(0, 0, 2, 2);
  EXPECT_EQ(win_gdi_live_objects(), before + 3);
  GetStockObject(GRAY_BRUSH);
  GetSysColorBrush(COLOR_WINDOW);
  EXPECT_EQ(win_gdi_live_objects(), before + 3);  // stock objects are not counted
  DeleteObject(pen);
  DeleteObject(brush);
  DeleteObject(region);
  EXPECT_EQ(win_gdi_live_objects(), before);
}

TEST_F(Gdi, BitmapFormatsFollowTheirDC) {
  HDC fresh = CreateCompatibleDC(nullptr);
  struct Case {
    const char* what;
    HBITMAP bitmap;
    int bits;
  } cases[] = {
      {"fresh memory DC", CreateCompatibleBitmap(fresh, 10, 3), 1},
      {"explicit 32", CreateBitmap(10, 3, 1, 32, nullptr), 32},
      {"explicit 1", CreateBitmap(10, 3, 1, 1, nullptr), 1},
  };
  for (const auto& c : cases) {
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(c.bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm)) << c.what;
    EXPECT_EQ(bm.bmBitsPixel, c.bits) << c.what;
    EXPECT_EQ(bm.bmWidth, 10);
    EXPECT_EQ(bm.bmHeight, 3);
    EXPECT_EQ(bm.bmWidthBytes, c.bits == 1 ? 2 : 40);
    EXPECT_EQ(bm.bmPlanes, 1);
  }
  // Holding a colour bitmap, the DC makes colour bitmaps.
  HGDIOBJ old = SelectObject(fresh, cases[1].bitmap);
  HBITMAP colour = CreateCompatibleBitmap(fresh, 2, 2);
  BITMAP bm{};
  GetObjectA(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(GetObjectA(colour, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
  SelectObject(fresh, old);
  DeleteObject(colour);
  for (const auto& c : cases) DeleteObject(c.bitmap);
  DeleteDC(fresh);
}

TEST_F(Gdi, BitmapsRefuseBadShapesAndOneDCAtATime) {
  struct Case {
    int w, h;
    UINT planes, bpp;
  } bad[] = {{-1, 2, 1, 1}, {2, -1, 1, 32}, {2, 2, 2, 1}, {2, 2, 1, 8}, {100000, 2, 1, 32}};
  for (const auto& c : bad) EXPECT_EQ(CreateBitmap(c.w, c.h, c.planes, c.bpp, nullptr), nullptr);
  // A 0 size gives the stock 1 x 1 monochrome bitmap, which deletion keeps.
  HBITMAP empty = CreateBitmap(0, 5, 1, 32, nullptr);
  BITMAP bm{};
  GetObjectA(empty, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_TRUE(DeleteObject(empty));
  EXPECT_EQ(GetObjectType(empty), OBJ_BITMAP);

  Canvas a(3, 3);
  HDC b = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(b, a.bitmap), nullptr);  // already in a's DC
  EXPECT_EQ(SelectObject(a.dc, a.bitmap), a.bitmap);  // again into its own: fine
  DeleteDC(b);
}

TEST_F(Gdi, MonochromeRowsArePaddedToWholeWords) {
  // 5 pixels wide, 2 rows: each row is one 16-bit word, most significant
  // bit first; row 0 has ink (0 bits) at 0 and 4, row 1 at 1 and in the
  // padding (which must be ignored).
  const unsigned char bits[] = {0x77, 0xFF, 0xBF, 0x00};
  Canvas mono(5, 2, 1, bits);
  const COLORREF want[2][5] = {{kBlack, kWhite, kWhite, kWhite, kBlack},
                               {kWhite, kBlack, kWhite, kWhite, kWhite}};
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 5; x++) EXPECT_EQ(mono.at(x, y), want[y][x]) << x << "," << y;
  }
  EXPECT_EQ(mono.at(5, 0), CLR_INVALID);
}

TEST_F(Gdi, ColoursOnAMonochromeBitmapTakeTheNearerOfBlackAndWhite) {
  struct Case {
    COLORREF colour, shown;
  } cases[] = {{kBlack, kBlack}, {kWhite, kWhite}, {RGB(200, 200, 200), kWhite},
               {RGB(40, 40, 40), kBlack}, {kRed, kBlack}, {RGB(255, 255, 0), kWhite}};
  for (const auto& c : cases) {
    Canvas mono(20, 2, 1);
    HBRUSH brush = CreateSolidBrush(c.colour);
    const RECT r = {3, 0, 17, 2};
    FillRect(mono.dc, &r, brush);
    EXPECT_EQ(mono.at(3, 1), c.shown) << std::hex << c.colour;
    EXPECT_EQ(mono.at(16, 0), c.shown);
    EXPECT_EQ(mono.at(17, 0), kWhite);
    EXPECT_EQ(SetPixel(mono.dc, 0, 0, c.colour), c.shown);
    DeleteObject(brush);
  }
}

TEST_F(Gdi, RectangleIsRightAndBottomExclusiveAndSmallerWithoutAPen) {
  struct Case {
    bool null_pen;
    RECT r;
    RECT filled;  // what the rectangle covers
  } cases[] = {
      {false, {2, 3, 9, 7}, {2, 3, 9, 7}},
      {true, {2, 3, 9, 7}, {2, 3, 8, 6}},
      {false, {9, 7, 2, 3}, {2, 3, 9, 7}},  // corners given the other way round
      {true, {0, 0, 1, 1}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Canvas canvas(12, 10);
    canvas.clear(kWhite);
    HBRUSH brush = CreateSolidBrush(kBlue);
    HGDIOBJ old_brush = SelectObject(canvas.dc, brush);
    HGDIOBJ old_pen = SelectObject(canvas.dc, GetStockObject(c.null_pen ? NULL_PEN : BLACK_PEN));
    Rectangle(canvas.dc, c.r.left, c.r.top, c.r.right, c.r.bottom);
    for (int y = 0; y < 10; y++) {
      for (int x = 0; x < 12; x++) {
        const bool in = x >= c.filled.left && x < c.filled.right && y >= c.filled.top &&
                        y < c.filled.bottom;
        const bool edge = in && !c.null_pen &&
                          (x == c.filled.left || x == c.filled.right - 1 || y == c.filled.top ||
                           y == c.filled.bottom - 1);
        const COLORREF want = !in ? kWhite : edge ? kBlack : kBlue;
        EXPECT_EQ(canvas.at(x, y), want) << x << "," << y << " null pen " << c.null_pen;
      }
    }
    SelectObject(canvas.dc, old_pen);
    SelectObject(canvas.dc, old_brush);
    DeleteObject(brush);
  }
}

// The two rectangles of a horizontal gauge at p percent in a client area of
// width w: filled with the current pen, the rest with the null pen.
TEST_F(Gdi, AGaugesTwoRectanglesMeetWithoutAGap) {
  const int w = 102, h = 12;
  for (int p : {0, 50, 100}) {
    Canvas canvas(w, h);
    canvas.clear(kRed);
    HBRUSH black = CreateSolidBrush(kBlack), white = CreateSolidBrush(kWhite);
    const int e = 1 + (w - 2) * p / 100;
    HGDIOBJ old_brush = SelectObject(canvas.dc, black);
    Rectangle(canvas.dc, 1, 1, e, h - 1);
    HGDIOBJ old_pen = SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    SelectObject(canvas.dc, white);
    Rectangle(canvas.dc, e, 1, w, h);
    const int y = h / 2;
    for (int x = 1; x < w - 1; x++) {
      EXPECT_EQ(canvas.at(x, y), x < e ? kBlack : kWhite) << "p " << p << " x " << x;
    }
    EXPECT_EQ(canvas.at(0, y), kRed);
    EXPECT_EQ(canvas.at(w - 1, y), kRed);
    SelectObject(canvas.dc, old_pen);
    SelectObject(canvas.dc, old_brush);
    DeleteObject(black);
    DeleteObject(white);
  }
}

TEST_F(Gdi, LinesLeaveOutTheirEndPoint) {
  Canvas canvas(20, 20);
  canvas.clear(kWhite);
  POINT previous;
  MoveToEx(canvas.dc, 3, 4, nullptr);
  LineTo(canvas.dc, 12, 4);
  EXPECT_EQ(canvas.at(3, 4), kBlack);
  EXPECT_EQ(canvas.at(11, 4), kBlack);
  EXPECT_EQ(canvas.at(12, 4), kWhite);
  // The position moved to the end; the next line starts there.
  LineTo(canvas.dc, 12, 9);
  EXPECT_EQ(canvas.at(12, 4), kBlack);
  EXPECT_EQ(canvas.at(12, 9), kWhite);
  MoveToEx(canvas.dc, 0, 0, &previous);
  EXPECT_EQ(previous.x, 12);
  EXPECT_EQ(previous.y, 9);
  EXPECT_EQ(canvas.count(kBlack), 9 + 5);
  SetLastError(0);
  const POINT one[] = {{1, 1}};
  EXPECT_FALSE(Polyline(canvas.dc, one, 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// A tool button's frame: four lines that leave the corner pixels unpainted.
TEST_F(Gdi, FrameLinesLeaveTheCornersUnpainted) {
  const int w = 30, h = 24;
  Canvas canvas(w, h);
  canvas.clear(kWhite);
  const POINT lines[4][2] = {{{1, 0}, {w - 1, 0}},
                             {{w - 1, 1}, {w - 1, h - 1}},
                             {{w - 2, h - 1}, {0, h - 1}},
                             {{0, h - 2}, {0, 0}}};
  for (const auto& line : lines) Polyline(canvas.dc, line, 2);
  for (const POINT& corner : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1}}) {
    EXPECT_EQ(canvas.at(corner.x, corner.y), kWhite) << corner.x << "," << corner.y;
  }
  for (const POINT& edge : {POINT{1, 0}, POINT{w - 2, 0}, POINT{w - 1, 1}, POINT{w - 1, h - 2},
                            POINT{w - 2, h - 1}, POINT{1, h - 1}, POINT{0, h - 2}, POINT{0, 1}}) {
    EXPECT_EQ(canvas.at(edge.x, edge.y), kBlack) << edge.x << "," << edge.y;
  }
  EXPECT_EQ(canvas.count(kBlack), 2 * (w - 2) + 2 * (h - 2));
}

TEST_F(Gdi, XorFocusRectangleDrawnTwiceRestoresTheCell) {
  for (int style : {PS_SOLID, PS_DOT}) {
    Canvas canvas(16, 12);
    canvas.clear(RGB(10, 200, 30));
    HPEN pen = CreatePen(style, 1, kWhite);
    HGDIOBJ old = SelectObject(canvas.dc, pen);
    SetROP2(canvas.dc, R2_XORPEN);
    const POINT box[] = {{2, 2}, {12, 2}, {12, 9}, {2, 9}, {2, 2}};
    Polyline(canvas.dc, box, 5);
    EXPECT_EQ(canvas.at(2, 2), RGB(245, 55, 225)) << style;
    EXPECT_LT(canvas.count(RGB(10, 200, 30)), 16 * 12);
    Polyline(canvas.dc, box, 5);
    EXPECT_EQ(canvas.count(RGB(10, 200, 30)), 16 * 12) << style;
    SelectObject(canvas.dc, old);
    DeleteObject(pen);
  }
}

TEST_F(Gdi, MixModesChangeColourBitsOnly) {
  struct Case {
    int rop2;
    COLORREF before, pen, after;
  } cases[] = {
      {R2_COPYPEN, kWhite, kRed, kRed},
      {R2_NOT, RGB(0x12, 0x34, 0x56), kRed, RGB(0xED, 0xCB, 0xA9)},
      {R2_XORPEN, RGB(0xFF, 0x0F, 0x00), RGB(0x0F, 0x0F, 0xF0), RGB(0xF0, 0x00, 0xF0)},
      {R2_NOP, kBlue, kRed, kBlue},
  };
  for (const auto& c : cases) {
    Canvas canvas(6, 3);
    canvas.clear(c.before);
    HPEN pen = CreatePen(PS_SOLID, 1, c.pen);
    HGDIOBJ old = SelectObject(canvas.dc, pen);
    EXPECT_EQ(SetROP2(canvas.dc, c.rop2), R2_COPYPEN);
    EXPECT_EQ(GetROP2(canvas.dc), c.rop2);
    MoveToEx(canvas.dc, 0, 1, nullptr);
    LineTo(canvas.dc, 6, 1);
    EXPECT_EQ(canvas.at(3, 1), c.after) << c.rop2;
    EXPECT_EQ(canvas.at(3, 0), c.before);
    SelectObject(canvas.dc, old);
    DeleteObject(pen);
  }
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SetROP2(dc, 0), 0);
  EXPECT_EQ(SetROP2(dc, 17), 0);
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  DeleteDC(dc);
}

TEST_F(Gdi, WidePensCoverEachPixelOnce) {
  Canvas canvas(40, 20);
  canvas.clear(kWhite);
  HPEN pen = CreatePen(PS_SOLID, 5, kWhite);
  HGDIOBJ old = SelectObject(canvas.dc, pen);
  SetROP2(canvas.dc, R2_XORPEN);
  // Back and forth over the same line: under XOR every covered pixel is
  // inverted once, never restored by a second pass.
  const POINT zigzag[] = {{5, 10}, {30, 10}, {5, 10}, {30, 10}};
  Polyline(canvas.dc, zigzag, 4);
  for (int y = 8; y <= 12; y++) EXPECT_EQ(canvas.at(15, y), kBlack) << y;
  EXPECT_EQ(canvas.at(15, 7), kWhite);
  EXPECT_EQ(canvas.at(15, 13), kWhite);
  EXPECT_EQ(canvas.count(kWhite) + canvas.count(kBlack), 40 * 20);
  SelectObject(canvas.dc, old);
  DeleteObject(pen);
}

TEST_F(Gdi, PensRefuseWhatTheyCannotDraw) {
  LOGBRUSH solid = {BS_SOLID, kRed, 0};
  LOGBRUSH hollow = {BS_NULL, 0, 0};
  EXPECT_EQ(CreatePen(PS_DOT + 1, 1, kRed), nullptr);  // dash-dot
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 2, &solid, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &hollow, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, nullptr, 0, nullptr), nullptr);
  HPEN cosmetic = ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &solid, 0, nullptr);
  ASSERT_NE(cosmetic, nullptr);
  LOGPEN lp{};
  EXPECT_EQ(GetObjectA(cosmetic, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnColor, kRed);
  EXPECT_EQ(lp.lopnWidth.x, 1);
  DeleteObject(cosmetic);
}

TEST_F(Gdi, BlockTransfersAndTheirColourConversions) {
  constexpr COLORREF kGreen = RGB(0, 255, 0);
  struct Case {
    DWORD rop;
    COLORREF src, dst, want;
  } cases[] = {
      {SRCCOPY, kRed, kBlue, kRed},
      {SRCAND, RGB(0xFF, 0x00, 0xFF), RGB(0xFF, 0xFF, 0x00), RGB(0xFF, 0x00, 0x00)},
      {DSTINVERT, kRed, RGB(0x12, 0x34, 0x56), RGB(0xED, 0xCB, 0xA9)},
  };
  for (const auto& c : cases) {
    Canvas src(5, 5), dst(8, 8);
    src.clear(c.src);
    dst.clear(c.dst);
    EXPECT_TRUE(BitBlt(dst.dc, 1, 2, 3, 4, src.dc, 0, 0, c.rop));
    EXPECT_EQ(dst.at(1, 2), c.want);
    EXPECT_EQ(dst.at(3, 5), c.want);
    EXPECT_EQ(dst.at(4, 5), c.dst);
    EXPECT_EQ(dst.at(1, 6), c.dst);
    EXPECT_EQ(dst.count(c.want), 12);
  }
  // A monochrome source goes through the target's text (0) and background
  // (1) colours; a colour source to a monochrome target through the
  // source's background colour.
  const unsigned char bits[] = {0x5F, 0xFF};  // 0 1 0 1 1 ...
  Canvas mono(4, 1, 1, bits), colour(4, 1);
  SetTextColor(colour.dc, kRed);
  SetBkColor(colour.dc, kGreen);
  BitBlt(colour.dc, 0, 0, 4, 1, mono.dc, 0, 0, SRCCOPY);
  const COLORREF through[] = {kRed, kGreen, kRed, kGreen};
  for (int x = 0; x < 4; x++) EXPECT_EQ(colour.at(x, 0), through[x]) << x;
  Canvas back(4, 1, 1);
  SetBkColor(colour.dc, kRed);
  BitBlt(back.dc, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY);
  const COLORREF bits_back[] = {kWhite, kBlack, kWhite, kBlack};
  for (int x = 0; x < 4; x++) EXPECT_EQ(back.at(x, 0), bits_back[x]) << x;
  // A tool-button image drawn with SRCAND: black ink, the face shows through.
  Canvas face(4, 1);
  face.clear(RGB(192, 192, 192));
  BitBlt(face.dc, 0, 0, 4, 1, mono.dc, 0, 0, SRCAND);
  const COLORREF anded[] = {kBlack, RGB(192, 192, 192), kBlack, RGB(192, 192, 192)};
  for (int x = 0; x < 4; x++) EXPECT_EQ(face.at(x, 0), anded[x]) << x;
  EXPECT_FALSE(BitBlt(face.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(face.dc, 0, 0, 1, 1, nullptr, 0, 0, DSTINVERT));
}

TEST_F(Gdi, PatBltUsesTheBrushAndRefusesASource) {
  Canvas canvas(6, 6);
  canvas.clear(kWhite);
  HBRUSH brush = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(canvas.dc, brush);
  EXPECT_TRUE(PatBlt(canvas.dc, 4, 4, -3, -2, PATCOPY));  // negative extents run backwards
  EXPECT_EQ(canvas.at(1, 2), kRed);
  EXPECT_EQ(canvas.at(3, 3), kRed);
  EXPECT_EQ(canvas.at(4, 3), kWhite);
  EXPECT_EQ(canvas.count(kRed), 6);
  EXPECT_FALSE(PatBlt(canvas.dc, 0, 0, 2, 2, SRCCOPY));
  SelectObject(canvas.dc, old);
  DeleteObject(brush);
}

TEST_F(Gdi, DrawingStaysInsideTheClipAndTheSurface) {
  Canvas canvas(10, 10);
  canvas.clear(kWhite);
  HRGN region = CreateRectRgn(7, 6, 2, 3);  // corners the other way round
  EXPECT_EQ(SelectClipRgn(canvas.dc, region), SIMPLEREGION);
  DeleteObject(region);  // the DC keeps its own copy
  RECT box;
  EXPECT_EQ(GetClipBox(canvas.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.bottom, 6);
  HBRUSH brush = CreateSolidBrush(kRed);
  const RECT all = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  FillRect(canvas.dc, &all, brush);
  EXPECT_EQ(canvas.count(kRed), 5 * 3);
  EXPECT_EQ(canvas.at(0, 0), CLR_INVALID);  // outside the clip
  SelectClipRgn(canvas.dc, nullptr);
  EXPECT_EQ(canvas.count(kRed), 5 * 3);
  EXPECT_EQ(canvas.count(kWhite), 100 - 5 * 3);
  EXPECT_EQ(canvas.at(2, 3), kRed);
  EXPECT_EQ(canvas.at(7, 3), kWhite);
  // Lines and blocks at the ends of the coordinate range.
  MoveToEx(canvas.dc, INT_MIN, INT_MIN, nullptr);
  LineTo(canvas.dc, INT_MAX, INT_MAX);
  const POINT far_away[] = {{INT_MAX, 0}, {INT_MIN, 9}, {0, INT_MIN}};
  Polyline(canvas.dc, far_away, 3);
  Rectangle(canvas.dc, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  PatBlt(canvas.dc, INT_MAX, INT_MAX, INT_MIN, INT_MIN, DSTINVERT);
  EXPECT_EQ(SetPixel(canvas.dc, -1, 0, kRed), CLR_INVALID);
  EXPECT_EQ(GetPixel(canvas.dc, 10, 0), CLR_INVALID);
  DeleteObject(brush);
}

TEST_F(Gdi, FillRectTakesSystemColourBrushesAndIgnoresTheMix) {
  Canvas canvas(4, 4);
  SetROP2(canvas.dc, R2_XORPEN);
  const RECT all = {0, 0, 4, 4};
  EXPECT_TRUE(FillRect(canvas.dc, &all, reinterpret_cast<HBRUSH>(COLOR_WINDOWTEXT + 1)));
  EXPECT_EQ(canvas.at(1, 1), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_TRUE(FillRect(canvas.dc, &all, GetSysColorBrush(COLOR_HIGHLIGHT)));
  EXPECT_EQ(canvas.at(2, 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_TRUE(FrameRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  EXPECT_EQ(canvas.at(0, 3), kBlack);
  EXPECT_EQ(canvas.at(1, 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_FALSE(FillRect(canvas.dc, &all, reinterpret_cast<HBRUSH>(0x7000)));
  EXPECT_FALSE(FillRect(canvas.dc, nullptr, GetSysColorBrush(COLOR_WINDOW)));
}

// A colour table of n colours centred in the free part of the system
// palette, built the way the pixmap colours are: what the display reports,
// the entries it gives, and the colours the DC then draws.
TEST_F(Gdi, PaletteDisplayNumbers) {
  win_ui_set_palette_display(1);
  HDC screen = GetDC(nullptr);
  EXPECT_NE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
  const int free = GetDeviceCaps(screen, SIZEPALETTE) - GetDeviceCaps(screen, NUMRESERVED);
  EXPECT_EQ(free, 236);
  const int reserved = GetDeviceCaps(screen, NUMRESERVED);
  struct Case {
    int colours;
    int part;       // entries of the colour part
    int duplicate;  // the repeated position, colours + 1 when none
    int start;
  } cases[] = {{16, 16, 17, 110}, {15, 16, 8, 110}};
  for (const auto& c : cases) {
    const int entries = (free + c.colours) % 2 == 0 ? c.colours : c.colours + 1;
    const int duplicate = (free + c.colours) % 2 == 0 ? c.colours + 1 : (c.colours + 1) / 2;
    const int start = (free - entries) / 2;
    EXPECT_EQ(entries, c.part);
    EXPECT_EQ(duplicate, c.duplicate);
    EXPECT_EQ(start, c.start);
    std::vector<unsigned char> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (start + entries));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(start + entries);
    EXPECT_EQ(GetSystemPaletteEntries(screen, reserved / 2, start + entries, lp->palPalEntry),
              static_cast<UINT>(start + entries));
    // The first static colour follows the ten reserved at the start.
    PALETTEENTRY first{};
    GetSystemPaletteEntries(screen, 0, 1, &first);
    EXPECT_EQ(first.peRed + first.peGreen + first.peBlue, 0);
    HPALETTE palette = CreatePalette(lp);
    std::vector<PALETTEENTRY> part(static_cast<size_t>(entries));
    for (int k = 0; k < entries; k++) {
      const int colour = k < duplicate ? k : k - 1;
      part[static_cast<size_t>(k)] = {static_cast<BYTE>(colour * 10), 7, 0, PC_RESERVED};
    }
    EXPECT_EQ(SetPaletteEntries(palette, start, entries, part.data()), static_cast<UINT>(entries));
    Canvas canvas(4, 1);
    SelectPalette(canvas.dc, palette, 0);
    EXPECT_GT(RealizePalette(canvas.dc), 0u);
    // Colour index 8 draws with the entry start + 8, one further when the
    // duplicate sits at or below it.
    const int entry = 8 < duplicate ? start + 8 : start + 8 + 1;
    EXPECT_EQ(entry, c.colours == 15 ? 119 : 118);
    SetPixelV(canvas.dc, 0, 0, PALETTEINDEX(static_cast<WORD>(entry)));
    EXPECT_EQ(canvas.at(0, 0), RGB(80, 7, 0));
    PALETTEENTRY realised{};
    GetSystemPaletteEntries(screen, reserved / 2 + entry, 1, &realised);
    EXPECT_EQ(realised.peRed, 80);
    EXPECT_EQ(GetNearestColor(canvas.dc, RGB(81, 8, 1)), RGB(80, 7, 0));
    SelectPalette(canvas.dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0);
    DeleteObject(palette);
  }
  ReleaseDC(nullptr, screen);

  // A true-colour display has no palette to speak of.
  win_ui_set_palette_display(0);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
  EXPECT_EQ(GetNearestColor(dc, RGB(81, 8, 1)), RGB(81, 8, 1));
  PALETTEENTRY none{};
  EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 1, &none), 0u);
  EXPECT_EQ(RealizePalette(dc), 0u);
  DeleteDC(dc);
}

TEST_F(Gdi, BadDCsAreRefusedByHandle) {
  HDC dc = CreateCompatibleDC(nullptr);
  DeleteDC(dc);
  const RECT r = {0, 0, 1, 1};
  SIZE size;
  TEXTMETRICA tm;
  struct Case {
    const char* call;
    bool failed;
  } cases[] = {
      {"FillRect", FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))) == 0},
      {"Rectangle", Rectangle(dc, 0, 0, 1, 1) == 0},
      {"LineTo", LineTo(dc, 1, 1) == 0},
      {"SetROP2", SetROP2(dc, R2_NOT) == 0},
      {"SelectObject", SelectObject(dc, GetStockObject(BLACK_PEN)) == nullptr},
      {"GetPixel", GetPixel(dc, 0, 0) == CLR_INVALID},
      {"GetTextMetricsA", GetTextMetricsA(dc, &tm) == 0},
      {"GetTextExtentPoint32A", GetTextExtentPoint32A(dc, "a", 1, &size) == 0},
      {"GetDeviceCaps", GetDeviceCaps(dc, BITSPIXEL) == 0},
      {"ReleaseDC", ReleaseDC(nullptr, dc) == 0},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.failed) << c.call;
  SetLastError(0);
  EXPECT_EQ(SetTextColor(dc, kRed), CLR_INVALID);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Gdi, TextExtentsAreTheSumOfTheCharacterWidths) {
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
  EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
  int widths[256];
  ASSERT_TRUE(GetCharWidthA(dc, 0, 255, widths));
  for (const std::string text : {"", "Setup", "Cancel", "Aa Bb Cc", "\xC4rger"}) {
    SIZE size{-1, -1};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size));
    int sum = 0;
    for (unsigned char c : text) sum += widths[c];
    EXPECT_EQ(size.cx, sum) << text;
    EXPECT_EQ(size.cy, tm.tmHeight);
  }
  SIZE size;
  EXPECT_FALSE(GetTextExtentPoint32A(dc, "abc", -1, &size));
  EXPECT_FALSE(GetCharWidthA(dc, 'b', 'a', widths));
  EXPECT_FALSE(GetCharWidthA(dc, 0x8140, 0x8140, widths));  // no double bytes under 1252

  win_set_ansi_code_page(CP_SHIFT_JIS);
  TEXTMETRICA jp{};
  ASSERT_TRUE(GetTextMetricsA(dc, &jp));
  EXPECT_EQ(jp.tmCharSet, SHIFTJIS_CHARSET);
  int wide[2];
  ASSERT_TRUE(GetCharWidthA(dc, 0x82A0, 0x82A1, wide));
  int letter;
  ASSERT_TRUE(GetCharWidthA(dc, 'A', 'A', &letter));
  const char text[] = "A\x82\xA0\x82\xA1";
  ASSERT_TRUE(GetTextExtentPoint32A(dc, text, 5, &size));
  EXPECT_EQ(size.cx, letter + wide[0] + wide[1]);
  win_set_ansi_code_page(CP_WINDOWS_1252);

  // Without the font file the calls fail with a file error, not a crash.
  ui_text_set_font_path("/nonexistent/DejaVuSans.ttf");
  testing::internal::CaptureStderr();
  SetLastError(0);
  EXPECT_FALSE(GetTextMetricsA(dc, &tm));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_FALSE(GetTextExtentPoint32A(dc, "a", 1, &size));
  EXPECT_FALSE(GetCharWidthA(dc, 'a', 'a', widths));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("/nonexistent/DejaVuSans.ttf"),
            std::string::npos);
  ui_text_set_font_path(nullptr);
  EXPECT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_TRUE(ReleaseDC(nullptr, dc));
}

}  // namespace
