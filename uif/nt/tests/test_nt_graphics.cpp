// Graphics areas and pixmaps on real windows: fills cut to the pixmap, the
// palette's layout in the free system entries, true colours, drawing modes,
// images turned into bitmaps, and graphics areas leaving the pending-paint
// list when they go before their first paint.
#include <gtest/gtest.h>

#include "platform/wingdi.h"
#include "uif/nt/ntgraphics.h"
#include "uif/nt/ntloop.h"
#include "uif/nt/tests/nt_fixture.h"
#include "uif/uifsrc/uifclasses.h"

// Draws into memory DCs and real windows, then reads the pixels back with GetPixel to see what the
// drawing calls did. The fixtures put the palette display and the drawing state back before and
// after each case, because both outlive a single test. A drawing case calls NtInitColors first,
// picks a colour index and mode with NtSetDrawColorAndMode, and then fills, copies or draws. The
// graphics-area cases build a popup holding one area, whose callback stores events in a shared
// vector that the cases clear and inspect. Paints are forced with UpdateWindow, so no message loop
// is needed.
void NtPaletteDisplayReset();

class NtGraphicsTest : public NtWindowTest {
 protected:
  // The base class goes first, then the palette and drawing state are reset, so nothing a previous
  // case selected is still in force when the body starts.
  void SetUp() override {
    NtWindowTest::SetUp();
    NtPaletteDisplayReset();
    NtResetDrawing();
  }
  // Undoes SetUp in reverse: the pixmaps go while the drawing state still stands, and the base
  // class comes last. The palette switch is turned off before NtPaletteDisplayReset, the same
  // order the palette cases use when they turn it on.
  void TearDown() override {
    for (void* p : pixmaps_) NtFreeMemoryDC(p);
    NtResetDrawing();
    win_ui_set_palette_display(0);
    NtPaletteDisplayReset();
    NtWindowTest::TearDown();
  }
  // The fixture owns the result and frees it in TearDown, so a case must not free it as well. A
  // failed creation is returned as null and not recorded, which is why callers assert on it.
  NtMemoryDC* pixmap(int32_t w, int32_t h) {
    auto* m = static_cast<NtMemoryDC*>(NtCreateMemoryDC(w, h));
    if (m != nullptr) pixmaps_.push_back(m);
    return m;
  }
  std::vector<void*> pixmaps_;
};

// Components are percentages, 0 to 100, not bytes: 100 becomes 100 * 255 / 100 = 255. Index 0 is
// red, 1 green and 2 blue, and the cases below refer to the colours by these indexes.
static const NtColorSpec kRgb[] = {{100, 0, 0}, {0, 100, 0}, {0, 0, 100}};

TEST_F(NtGraphicsTest, TrueColourTableHoldsTheRgbValues) {
  ASSERT_EQ(NtInitColors(3, kRgb), 3);
  // No logical palette exists while the display counts as true colour; the palette cases switch
  // the display first to get one.
  EXPECT_EQ(NtGetPalette(), nullptr);
  NtMemoryDC* m = pixmap(4, 1);
  ASSERT_NE(m, nullptr);
  // A COLORREF keeps red in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
  const COLORREF expected[] = {0x0000FF, 0x00FF00, 0xFF0000};
  for (int i = 0; i < 3; ++i) {
    NtSetDrawColorAndMode(i, 0);
    NtPixmapFillRect(m, i, 0, 1, 1);
    EXPECT_EQ(GetPixel(m->dc, i, 0), expected[i]) << i;
  }
}

TEST_F(NtGraphicsTest, FillsAreCutToThePixmap) {
  struct Case {
    int32_t x, y, w, h;
    int left, top, right, bottom;  // filled columns and rows, right/bottom excluded
  };
  // The second row starts at column -5 and is 8 wide, so it covers -5 to 2 and only columns 0 to 2
  // remain, giving right = 3. The third covers rows -4 to 1 and leaves rows 0 and 1. Rows whose
  // four bounds are 0 must paint nothing: wholly right of the pixmap, wholly left of it, or of
  // negative width. The last row asks for the largest 32-bit width and must stop at column 10.
  const Case cases[] = {
      {-5, 0, 20, 10, 0, 0, 10, 10}, {-5, 0, 8, 10, 0, 0, 3, 10}, {0, -4, 10, 6, 0, 0, 10, 2},
      {3, 3, 2, 2, 3, 3, 5, 5},      {8, 8, 5, 5, 8, 8, 10, 10},  {12, 0, 3, 3, 0, 0, 0, 0},
      {-20, 0, 5, 10, 0, 0, 0, 0},   {2, 2, -3, 4, 0, 0, 0, 0},   {0, 0, 0x7FFFFFFF, 1, 0, 0, 10, 1},
  };
  ASSERT_EQ(NtInitColors(3, kRgb), 3);
  NtMemoryDC* m = pixmap(10, 10);
  ASSERT_NE(m, nullptr);
  for (const Case& c : cases) {
    NtSetDrawColorAndMode(2, 0);
    // NtPixmapClear paints with the current draw colour, so blue has to be selected before it and
    // red only afterwards. This also wipes the fill of the previous row.
    NtPixmapClear(m);
    NtSetDrawColorAndMode(0, 0);
    NtPixmapFillRect(m, c.x, c.y, c.w, c.h);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        // Checking the full 10 by 10 grid catches both a fill that is too small and one that
        // spills over.
        bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        ASSERT_EQ(GetPixel(m->dc, x, y), in ? COLORREF{0x0000FF} : COLORREF{0xFF0000})
            << c.x << "," << c.y << " " << c.w << "x" << c.h << " at " << x << "," << y;
      }
  }
}

TEST_F(NtGraphicsTest, PaletteIsCentredInTheFreeEntries) {
  // The switch must be set before the reset and before NtInitColors, or the colours would be set
  // up for true colour and NtGetPalette would give null.
  win_ui_set_palette_display(1);
  NtPaletteDisplayReset();
  struct Case {
    int32_t n;
    int start, entries;  // logical palette: start + entries
  };
  // Of 256 system entries 20 are reserved, leaving 236 free. An odd count is rounded up to an even
  // one and the block is centred: 16 colours start at (236 - 16) / 2 = 110, 15 also take 16
  // entries, and 1 takes 2 entries from 117. With 235 the block is 236 entries and starts at 0;
  // 237 needs 238, and the start stays at 0 instead of going negative.
  const Case cases[] = {{16, 110, 16}, {15, 110, 16}, {1, 117, 2},
                        {234, 1, 234}, {235, 0, 236}, {237, 0, 238}};
  // Large enough for the biggest count in the table, 237; the remainders by 101 keep each
  // component within 0 to 100.
  std::vector<NtColorSpec> colours(240);
  for (size_t i = 0; i < colours.size(); ++i)
    colours[i] = {static_cast<int32_t>(i % 101), static_cast<int32_t>((i * 7) % 101),
                  static_cast<int32_t>((i * 13) % 101)};
  for (const Case& c : cases) {
    // Drops the colours of the previous row, so that each count gets a palette of its own.
    NtResetDrawing();
    ASSERT_EQ(NtInitColors(c.n, colours.data()), c.n);
    HPALETTE p = NtGetPalette();
    ASSERT_NE(p, nullptr) << c.n;
    WORD count = 0;
    // For a palette, GetObject writes just a WORD with the number of entries. That number includes
    // the entries in front of the block, so 16 colours give 110 + 16 = 126.
    GetObjectA(p, sizeof count, &count);
    EXPECT_EQ(count, c.start + c.entries) << c.n;
    PALETTEENTRY e{};
    ASSERT_EQ(GetPaletteEntries(p, static_cast<UINT>(c.start), 1, &e), 1u) << c.n;
    EXPECT_EQ(e.peRed, colours[0].red * 255 / 100) << c.n;
    EXPECT_EQ(e.peGreen, colours[0].green * 255 / 100) << c.n;
  }
}

// Fifteen colours fill sixteen entries from 110, and the extra one repeats colour 7. Entry 117 is
// colour 7, 118 is colour 7 again and 119 is colour 8, so an index past 7 has to be moved up by
// one.
TEST_F(NtGraphicsTest, FifteenColoursSkipTheDuplicatedEntry) {
  win_ui_set_palette_display(1);
  NtPaletteDisplayReset();
  NtColorSpec colours[15];
  for (int i = 0; i < 15; ++i) colours[i] = {i * 6, 100 - i * 6, (i % 2) * 100};
  ASSERT_EQ(NtInitColors(15, colours), 15);
  PALETTEENTRY e[3]{};
  ASSERT_EQ(GetPaletteEntries(NtGetPalette(), 117, 3, e), 3u);
  EXPECT_EQ(e[0].peRed, e[1].peRed);  // colour 7 twice
  // Colour 8 has red 48, so the entry holds 48 * 255 / 100 = 122; colour 7 would give 107.
  EXPECT_EQ(e[2].peRed, 8 * 6 * 255 / 100);  // entry 119 holds colour 8
  NtMemoryDC* m = pixmap(2, 1);
  ASSERT_NE(m, nullptr);
  NtSetDrawColorAndMode(8, 0);
  NtPixmapFillRect(m, 0, 0, 1, 1);
  // Drawing with index 8 must use the same shift as the palette. A plain 110 + 8 would land on
  // entry 118 and paint colour 7.
  EXPECT_EQ(GetPixel(m->dc, 0, 0), RGB(e[2].peRed, e[2].peGreen, e[2].peBlue));
}

TEST_F(NtGraphicsTest, ImageRowsArePaddedToSixteenPixels) {
  uint8_t pixels[16] = {1, 0, 1, 0, 0, 9, 9, 9, 0, 0, 0, 0, 1, 0, 0, 0};
  // Five columns and two rows are wanted from a buffer with 8 bytes per row and 2 rows. The 9s
  // fill columns 5 to 7 of the first row and must not show up; the second row starts at pixels[8],
  // so its set pixel is in column 4.
  NtPixmapImage image{5, 2, 8, 2, pixels};
  auto b = reinterpret_cast<HBITMAP>(NtCreateBitmapFromImage(nullptr, &image));
  ASSERT_NE(b, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, b);
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(GetPixel(dc, x, row) == RGB(255, 255, 255), pixels[row * 8 + x] == 0)
          << row << "," << x;
  // The DC goes first, because a bitmap should not be deleted while it is still selected into one.
  DeleteDC(dc);
  DeleteObject(b);
  NtPixmapImage empty{0, 2, 8, 2, pixels};
  // A zero width or a null image yields 0 instead of a bitmap, so there is nothing to delete.
  EXPECT_EQ(NtCreateBitmapFromImage(nullptr, &empty), 0);
  EXPECT_EQ(NtCreateBitmapFromImage(nullptr, nullptr), 0);
}

namespace {
std::vector<uifGraphicsEvent> g_events;
// Copies the event by value, so the tests can look at it after the callback has returned.
void record_event(void*, intptr_t, uifCallbackInfo* info) {
  g_events.push_back(*static_cast<uifGraphicsEvent*>(info->call_data));
}
}  // namespace

class NtGraphicsAreaTest : public NtGraphicsTest {
 protected:
  // The area's class_data points at a member of the fixture, reset here because one case calls
  // this twice. The log is emptied before the window is created, so events sent during creation
  // are kept; cases that don't want them clear it again.
  NtWidget* make() {
    uifComponent* f = form("dlg", UIF_POPUP);
    area_ = component(f, "area", UIF_GRAPHICS);
    data_ = uifGraphicsData{};
    data_.component = area_;
    data_.width = 40;
    data_.height = 30;
    area_->class_data = &data_;
    g_events.clear();
    _uif_add_graphics_callback(area_, record_event, nullptr, 0, 0xFFFF);
    auto* w = static_cast<NtWidget*>(NtCreateGraphics(NtRecordOf(f), "area", area_, 40, 30));
    return w;
  }
  // Detaches data_ before the base teardown deals with the components, since it belongs to the
  // fixture and not to the area.
  void TearDown() override {
    if (area_ != nullptr) area_->class_data = nullptr;
    NtGraphicsTest::TearDown();
  }
  uifComponent* area_ = nullptr;
  uifGraphicsData data_{};
};

TEST_F(NtGraphicsAreaTest, MouseEventsReachTheCoreWithKindButtonAndModifiers) {
  NtWidget* w = make();
  ASSERT_NE(w, nullptr);
  HWND g = static_cast<HWND>(w->control);
  struct Case {
    UINT message;
    WPARAM keys;
    int32_t kind, button, modifiers;
  };
  // A plain move is kind 256, a move with a button held 128, a press 8 and a release 16. Buttons
  // are 1, 2 and 4 for left, middle and right, and right wins when left is held too. Shift adds 8
  // and Control 16, so both give 24. Presses and releases take the button from the message:
  // WM_RBUTTONDOWN with no key flags still reports 4.
  const Case cases[] = {
      {WM_MOUSEMOVE, 0, 256, 0, 0},
      {WM_MOUSEMOVE, MK_LBUTTON, 128, 1, 0},
      {WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, 128, 4, 0},
      {WM_MOUSEMOVE, MK_MBUTTON | MK_SHIFT, 128, 2, 8},
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, 8, 1, 16},
      {WM_MBUTTONDOWN, MK_SHIFT | MK_CONTROL, 8, 2, 24},
      {WM_RBUTTONDOWN, 0, 8, 4, 0},
      {WM_LBUTTONUP, 0, 16, 1, 0},
      {WM_MBUTTONUP, 0, 16, 2, 0},
      {WM_RBUTTONUP, MK_SHIFT, 16, 4, 8},
  };
  for (const Case& c : cases) {
    g_events.clear();
    // SendMessage returns only after the window procedure has run, so the event is already
    // recorded on the next line.
    SendMessage(g, c.message, c.keys, MAKELPARAM(7, 9));
    ASSERT_EQ(g_events.size(), 1u) << c.message;
    EXPECT_EQ(g_events[0].kind, c.kind) << c.message << " " << c.keys;
    EXPECT_EQ(g_events[0].button, c.button) << c.message << " " << c.keys;
    EXPECT_EQ(g_events[0].modifiers, c.modifiers) << c.message << " " << c.keys;
    EXPECT_EQ(g_events[0].x, 7.0f);
    EXPECT_EQ(g_events[0].y, 9.0f);
  }
}

TEST_F(NtGraphicsAreaTest, FirstPaintExposesAndLeavesThePendingList) {
  NtWidget* w = make();
  ASSERT_NE(w, nullptr);
  NtManageGraphics(w, area_);
  ShowWindow(static_cast<HWND>(w->control), SW_SHOW);
  ShowWindow(w->window, SW_SHOW);
  EXPECT_EQ(NtPendingPaintCount(), 1);
  // UpdateWindow sends WM_PAINT straight to the window procedure, so the area leaves the list here
  // and not at some later turn of a loop.
  UpdateWindow(static_cast<HWND>(w->control));
  EXPECT_EQ(NtPendingPaintCount(), 0);
  bool exposed = false;
  for (const uifGraphicsEvent& e : g_events) exposed = exposed || e.kind == UIF_GEV_EXPOSE;
  EXPECT_TRUE(exposed);
  EXPECT_EQ(data_.window, reinterpret_cast<intptr_t>(w->control));
}

TEST_F(NtGraphicsAreaTest, DestroyedOrHiddenBeforeItsFirstPaintLeavesNothingWaiting) {
  for (bool destroy : {true, false}) {
    NtWidget* w = make();
    ASSERT_NE(w, nullptr);
    HWND g = static_cast<HWND>(w->control);
    NtManageGraphics(w, area_);
    ShowWindow(g, SW_SHOW);
    ShowWindow(w->window, SW_SHOW);
    ASSERT_EQ(NtPendingPaintCount(), 1);
    if (destroy) {
      int32_t live = NtLiveWidgetCount();
      EXPECT_EQ(NtDestroyGraphics(w, area_), 1);
      EXPECT_FALSE(IsWindow(g));
      EXPECT_EQ(NtLiveWidgetCount(), live - 1);
    } else {
      // Only the parent is hidden; the area keeps its own visible style but can no longer be
      // painted, and it must leave the list all the same.
      ShowWindow(w->window, SW_HIDE);
    }
    EXPECT_EQ(NtPendingPaintCount(), 0) << destroy;
    // Covers removing a window that is no longer in the list.
    NtRemovePendingPaint(g);
    // The next round points area_ at a new component, and TearDown detaches only the last one, so
    // this area must let go of data_ now.
    area_->class_data = nullptr;
  }
}

TEST_F(NtGraphicsAreaTest, CopiesAndLinesFollowTheDrawingMode) {
  NtWidget* w = make();
  ASSERT_NE(w, nullptr);
  HWND g = static_cast<HWND>(w->control);
  ShowWindow(g, SW_SHOW);
  ShowWindow(w->window, SW_SHOW);
  // Gets the first paint over with, so that it can't later cover what the case draws.
  UpdateWindow(g);
  ASSERT_EQ(NtInitColors(3, kRgb), 3);
  NtMemoryDC* m = pixmap(4, 4);
  ASSERT_NE(m, nullptr);
  NtSetDrawColorAndMode(1, 0);
  NtPixmapClear(m);
  // The last two points lie outside the 4 by 4 pixmap and are there to be skipped; (3, 3) is its
  // last valid pixel.
  const NtPixmapPoint points[] = {{0, 0}, {3, 3}, {-1, 2}, {9, 9}};
  NtSetDrawColorAndMode(0, 0);
  NtPixmapSetPoints(m, 4, points);
  EXPECT_EQ(GetPixel(m->dc, 0, 0), COLORREF{0x0000FF});
  EXPECT_EQ(GetPixel(m->dc, 3, 3), COLORREF{0x0000FF});
  EXPECT_EQ(GetPixel(m->dc, 1, 1), COLORREF{0x00FF00});
  auto window = reinterpret_cast<intptr_t>(g);
  HDC dc = GetDC(g);
  // Mode 0 copies the pixmap, mode 2 inverts the target rectangle.
  NtSetDrawColorAndMode(0, 0);
  NtPixmapCopyToWindow(m, 0, 0, 4, 4, window, 10, 10);
  EXPECT_EQ(GetPixel(dc, 10, 10), COLORREF{0x0000FF});
  EXPECT_EQ(GetPixel(dc, 11, 11), COLORREF{0x00FF00});
  NtSetDrawColorAndMode(0, 2);
  NtPixmapCopyToWindow(m, 0, 0, 4, 4, window, 10, 10);
  // Inverting works on what the window already shows: the red 0x0000FF left by the copy becomes
  // 0xFFFF00 and the green 0x00FF00 becomes 0xFF00FF. The mode 0 copy therefore has to come first.
  EXPECT_EQ(GetPixel(dc, 10, 10), COLORREF{0xFFFF00});
  EXPECT_EQ(GetPixel(dc, 11, 11), COLORREF{0xFF00FF});
  // A line drawn twice in mode 1 leaves the window as it was.
  NtSetDrawColorAndMode(2, 1);
  COLORREF on_line = GetPixel(dc, 5, 20);
  NtDrawLine(window, 2, 20, 30, 20);
  EXPECT_NE(GetPixel(dc, 5, 20), on_line);
  NtDrawLine(window, 2, 20, 30, 20);
  EXPECT_EQ(GetPixel(dc, 5, 20), on_line);
  ReleaseDC(g, dc);
  // A zero window handle still gets the answer 1 from both calls.
  EXPECT_EQ(NtPixmapCopyToWindow(m, 0, 0, 4, 4, 0, 0, 0), 1);
  EXPECT_EQ(NtDrawLine(0, 0, 0, 1, 1), 1);
}

TEST_F(NtGraphicsAreaTest, ResizeReportsTheClientSize) {
  NtWidget* w = make();
  ASSERT_NE(w, nullptr);
  g_events.clear();
  EXPECT_EQ(NtResizeGraphics(w, area_, 60, 50), 1);
  // The record takes the requested size at once, while data_ below is compared with the client
  // area measured after the windows have moved.
  EXPECT_EQ(w->control_width, 60);
  EXPECT_EQ(w->control_height, 50);
  MoveWindow(static_cast<HWND>(w->control), 0, 0, 60, 50, 1);
  MoveWindow(w->window, 0, 0, 70, 60, 1);
  RECT r{};
  GetClientRect(static_cast<HWND>(w->control), &r);
  bool resized = false;
  for (const uifGraphicsEvent& e : g_events)
    if (e.kind == UIF_GEV_RESIZE) resized = true;
  EXPECT_TRUE(resized);
  EXPECT_EQ(data_.width, r.right - r.left);
  EXPECT_EQ(data_.height, r.bottom - r.top);
}

TEST_F(NtGraphicsTest, ImageReadsOnlyTheRowsItHolds) {
  uint8_t pixels[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Only 8 bytes exist, so reading a second row would start at pixels[8], past the end of the
  // array. A bitmap must still come back.
  NtPixmapImage image{5, 3, 8, 1, pixels};  // one row held, three asked for
  auto b = reinterpret_cast<HBITMAP>(NtCreateBitmapFromImage(nullptr, &image));
  ASSERT_NE(b, nullptr);
  DeleteObject(b);
}
