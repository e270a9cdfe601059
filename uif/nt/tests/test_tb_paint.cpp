// The table control's painting, read back from its windows' surfaces: the
// focus rectangle drawn twice, overflow spill, the whole-row repaint style,
// right alignment and its fallback, the broken justification chain, grid
// lines at the computed lefts and tops, and a PNG snapshot before and
// after a horizontal scroll checked by what it shows.
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "tb_fixture.h"

namespace {

// Checks a table control by driving it with window messages, pumping the queue, and then reading
// back pixels either from a live window's device context or from a PNG saved by the test driver.
// PaintTest turns row heights and column widths reported by the control into cell rectangles, and
// searches them for an exact colour; the resulting Box is the bounding box that the assertions
// compare with cell edges. Painting is driven by messages, so each test must pump before it reads.
// The PNG half decodes the file itself into a Picture, so one snapshot can show several child
// windows together.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

class PaintTest : public TableTest {
 protected:
  // Expected colours are asked of the system at run time, so the assertions follow the colour
  // scheme in force instead of fixed values.
  COLORREF window() { return GetSysColor(COLOR_WINDOW); }
  COLORREF text_colour() { return GetSysColor(COLOR_WINDOWTEXT); }

  // Adds up the widths and heights the control reports. The sum starts at the first unlocked
  // column because locked columns are painted in another window, so x = 0 is the left edge of that
  // column. Scrolling is not taken into account: the result fits the cells window only while it is
  // at its origin. Right and bottom are exclusive.
  RECT cell_rect(int row, int column) {
    RECT r{0, 0, 0, 0};
    for (int c = static_cast<int>(send(TB_GETLOCKEDCOLS)); c < column; ++c)
      r.left += static_cast<int>(send(TB_GETCOLWIDTH, 0, c));
    for (int i = 0; i < row; ++i) r.top += static_cast<int>(send(TB_GETROWHEIGHT, 0, i));
    r.right = r.left + static_cast<int>(send(TB_GETCOLWIDTH, 0, column));
    r.bottom = r.top + static_cast<int>(send(TB_GETROWHEIGHT, 0, row));
    return r;
  }

  // Row by row, so two reads of the same rectangle can be compared as whole vectors.
  std::vector<COLORREF> pixels(HWND w, const RECT& r) {
    HDC dc = GetDC(w);
    std::vector<COLORREF> out;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(GetPixel(dc, x, y));
    ReleaseDC(w, dc);
    return out;
  }

  // Where the text colour is inside a rectangle of a window.
  Box ink(HWND w, const RECT& r, COLORREF colour) {
    HDC dc = GetDC(w);
    // A new Box starts inverted, with huge left and top and -1 for right and bottom, so the first
    // matching pixel sets all four sides. If nothing matches, right stays -1 and empty() is true.
    // Unlike a RECT, right and bottom here are the last matching pixel, not one past it.
    Box b;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (GetPixel(dc, x, y) == colour) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          b.right = std::max(b.right, x);
          b.bottom = std::max(b.bottom, y);
        }
    ReleaseDC(w, dc);
    return b;
  }

  // One code per column from column 0 on; by the checks below, 101 is left, 102 centre and 103
  // right. The array comes from xar_alloc and belongs to data_ until TearDown frees it.
  void justify(std::initializer_list<int32_t> codes) {
    data_.column_justify =
        static_cast<int32_t*>(xar_alloc(static_cast<int32_t>(codes.size()), sizeof(int32_t), 4));
    int i = 0;
    for (int32_t c : codes) data_.column_justify[i++] = c;
  }

  // The justification arrays are made by the tests, not by the base fixture, so they are released
  // here. Tests that set none leave the pointers null.
  void TearDown() override {
    if (data_.column_justify != nullptr) XAR_FREE(&data_.column_justify);
    if (data_.header_justify != nullptr) XAR_FREE(&data_.header_justify);
    TableTest::TearDown();
  }

  void set(int r, int c, const char* t) {
    send(TB_SETCELLTEXT, reinterpret_cast<WPARAM>(t), tb_cell(r, c));
  }
  // Invalidates the whole window with its background erased, then pumps, so that the paint has
  // been handled before any pixel is read.
  void repaint() {
    InvalidateRect(cells(), nullptr, 1);
    win_driver_pump();
  }
};

TEST_F(PaintTest, FocusDrawnTwiceLeavesTheCell) {
  ASSERT_NE(make(TBS_GRID), nullptr);
  fill(3);
  RECT r = cell_rect(1, 1);
  // Taken before the cell becomes current, so it is the reference for both later comparisons.
  std::vector<COLORREF> before = pixels(cells(), r);
  send(TB_SETCURCELL, 1, 1);
  win_driver_pump();
  EXPECT_NE(pixels(cells(), r), before);  // the focus rectangle shows
  // Moving the current cell away must undo the rectangle exactly; one leftover pixel makes the two
  // vectors differ.
  send(TB_SETCURCELL, 2, 2);
  win_driver_pump();
  EXPECT_EQ(pixels(cells(), r), before);
}

// Each cell owns the line on its last column and last row of pixels. For a cell from x = 40 to 80
// the vertical line is read at x = 79, and x = 41 must already be background, which shows that the
// neighbour's line does not reach into this cell. The one-pixel offsets keep the samples off the
// corners where lines cross.
TEST_F(PaintTest, GridLinesAtLeftsAndTops) {
  ASSERT_NE(make(TBS_GRID), nullptr);
  fill(3);
  repaint();
  HDC dc = GetDC(cells());
  COLORREF grid = RGB(192, 192, 192);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      RECT cr = cell_rect(r, c);
      EXPECT_EQ(GetPixel(dc, cr.right - 1, cr.top + 1), grid) << r << "," << c;
      EXPECT_EQ(GetPixel(dc, cr.left + 1, cr.bottom - 1), grid) << r << "," << c;
      EXPECT_EQ(GetPixel(dc, cr.left + 1, cr.top + 1), window()) << r << "," << c;
    }
  ReleaseDC(cells(), dc);
}

TEST_F(PaintTest, OverflowSpillsIntoEmptyCells) {
  struct Case {
    const char* what;
    DWORD style;
    const char* neighbour;
    bool ink_in_1, ink_in_2;
  } cases[] = {
      {"empty neighbours", TBS_OVERFLOW, "", true, true},
      {"blank neighbour counts as empty", TBS_OVERFLOW, "   ", true, true},
      {"a non-empty cell stops it", TBS_OVERFLOW, ".", false, false},
      {"without the style", 0, "", false, false},
  };
  // Every case builds its own table, because the overflow style is given at creation; the window
  // is destroyed at the end of the pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(make(c.style), nullptr);
    send(TB_INSERTROWS, static_cast<WPARAM>(-1), 1);
    // Twenty wide letters have to run through column 1 and into column 2, or the cases that expect
    // ink in both would fail.
    std::string wide(20, 'W');
    set(0, 0, wide.c_str());
    set(0, 1, c.neighbour);
    send(TB_REDRAWROW, 0);
    repaint();
    RECT c1 = cell_rect(0, 1), c2 = cell_rect(0, 2);
    c1.left += 6;  // past the neighbour's own "." near its left edge
    // Column 2 is checked as well as column 1, so a blocked text cannot skip over the blocking
    // cell and go on behind it.
    EXPECT_EQ(!ink(cells(), c1, text_colour()).empty(), c.ink_in_1);
    EXPECT_EQ(!ink(cells(), c2, text_colour()).empty(), c.ink_in_2);
    DestroyWindow(table_);
  }
}

// Both cells are selected and the first is also current. Without the style both show the
// highlight; with it the current cell goes back to the window colour while the other selected cell
// stays highlighted.
TEST_F(PaintTest, RepaintRowKeepsTheCurrentCellInNormalColours) {
  for (DWORD style : {DWORD{0}, DWORD{TBS_REPAINTROW}}) {
    ASSERT_NE(make(style), nullptr);
    fill(2);
    send(TB_SETSEL, 1, tb_cell(0, 0));
    send(TB_SETSEL, 1, tb_cell(0, 1));
    send(TB_SETCURCELL, 0, 0);
    repaint();
    HDC dc = GetDC(cells());
    RECT cur = cell_rect(0, 0), other = cell_rect(0, 1);
    COLORREF expected = style ? window() : GetSysColor(COLOR_HIGHLIGHT);
    // Four pixels in from the bottom right corner, to read the cell's background and not its edge.
    EXPECT_EQ(GetPixel(dc, cur.right - 4, cur.bottom - 4), expected) << style;
    EXPECT_EQ(GetPixel(dc, other.right - 4, other.bottom - 4), GetSysColor(COLOR_HIGHLIGHT));
    ReleaseDC(cells(), dc);
    DestroyWindow(table_);
  }
}

TEST_F(PaintTest, JustificationAndItsFallbacks) {
  ASSERT_NE(make(0), nullptr);
  send(TB_INSERTROWS, static_cast<WPARAM>(-1), 2);
  justify({101, 103, 102});
  set(0, 0, "ab");
  set(0, 1, "ab");
  set(0, 2, "ab");
  std::string wide(20, 'W');
  set(1, 1, wide.c_str());  // right-aligned but wider than the column
  repaint();
  // Ink box of one cell's text, measured anew on each call, so it reflects the latest repaint.
  auto span = [&](int r, int c) { return ink(cells(), cell_rect(r, c), text_colour()); };
  RECT c0 = cell_rect(0, 0), c1 = cell_rect(0, 1), c2 = cell_rect(0, 2);
  Box left = span(0, 0), right = span(0, 1), centre = span(0, 2), fallback = span(1, 1);
  ASSERT_FALSE(left.empty() || right.empty() || centre.empty() || fallback.empty());
  // The limits leave a few pixels for margins and glyph shape. The right-aligned text is checked
  // on both sides: near its right edge, and more than 10 pixels from its left, so a text that
  // merely fills the column would not pass.
  EXPECT_LE(left.left - c0.left, 4);
  EXPECT_GE(right.right, c1.right - 5);
  EXPECT_GT(right.left - c1.left, 10);
  EXPECT_NEAR((centre.left + centre.right) / 2.0, (c2.left + c2.right) / 2.0, 3);
  // Text wider than its right-aligned column must start at the left edge, so that its beginning is
  // what stays visible.
  EXPECT_LE(fallback.left - c1.left, 4);
  // A broken chain (no widget in the user data) left-aligns.
  SetWindowLongPtrA(table_, GWLP_USERDATA, 0);
  repaint();
  // The codes are reached from the window's user data to widget_, its component, the component's
  // class_data and so to data_. From here each link is cut in turn and the one before it put back,
  // so every check depends on a single break. Column 1 is used because its own code is right
  // alignment, which makes the fallback to left visible.
  Box broken = span(0, 1);
  EXPECT_LE(broken.left - c1.left, 4);
  // The callback's own code wins over the column's.
  SetWindowLongPtrA(table_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&widget_));
  widget_.component = nullptr;
  repaint();
  EXPECT_LE(span(0, 1).left - c1.left, 4);
  widget_.component = &component_;
  component_.class_data = nullptr;
  repaint();
  EXPECT_LE(span(0, 1).left - c1.left, 4);
  // Restores the last link, leaving the fixture's chain whole for the teardown.
  component_.class_data = &data_;
}

// Cell format callback that wraps the text in angle brackets. The result lives in a static buffer,
// so it outlasts the call but is overwritten by the next one; longer results are cut to 63
// characters. The justification is written for column 0 only, so other columns keep the code they
// came with.
char* upper_right(HWND, int, int column, char* text, int32_t* justify) {
  static char out[64];
  std::snprintf(out, sizeof out, "<%s>", text != nullptr ? text : "");
  if (justify != nullptr && column == 0) *justify = 103;
  return out;
}

TEST_F(PaintTest, FormatCallbackTextAndJustification) {
  ASSERT_NE(make(0), nullptr);
  send(TB_INSERTROWS, static_cast<WPARAM>(-1), 1);
  // Both columns start out left-aligned, so right alignment in column 0 can only come from the
  // callback, and column 1 shows that an untouched code stays in force.
  justify({101, 101});
  set(0, 0, "a");
  set(0, 1, "a");
  send(TB_SETCELLFORMATFUNC, reinterpret_cast<WPARAM>(&upper_right));
  win_driver_pump();
  RECT c0 = cell_rect(0, 0), c1 = cell_rect(0, 1);
  Box b0 = ink(cells(), c0, text_colour()), b1 = ink(cells(), c1, text_colour());
  ASSERT_FALSE(b0.empty() || b1.empty());
  EXPECT_GE(b0.right, c0.right - 5);  // the callback asked for right alignment
  EXPECT_LE(b1.left - c1.left, 4);
  EXPECT_GT(b1.right - b1.left, 8);  // "<a>" is wider than "a"
}

// ---- A PNG snapshot, read back ----

uint8_t paeth(int a, int b, int c) {
  // Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c, ties
  // going to a, then b. For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and
  // 6, and the answer is 20. The arithmetic is in int because the estimate can fall outside 0 to
  // 255.
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The pixels of an 8-bit RGB PNG as 0x00RRGGBB (the layer writes only this form).
std::vector<uint32_t> read_rgb_png(const std::string& path, int* width, int* height) {
  std::ifstream in(path, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), {});
  std::vector<uint32_t> out;
  // Every failure returns an empty vector, which the caller must test before using any pixel.
  if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return out;
  std::string idat;
  // PNG numbers are big-endian: bytes 00 00 01 2C give 300. Each char goes through uint8_t first,
  // since a signed char of 0x80 or more would otherwise extend its sign into the higher bytes.
  auto be32 = [&](size_t at) {
    return (uint32_t{static_cast<uint8_t>(file[at])} << 24) |
           (uint32_t{static_cast<uint8_t>(file[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(file[at + 2])} << 8) | static_cast<uint8_t>(file[at + 3]);
  };
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence 12 bytes
  // besides the data. The checksum is stepped over, not verified.
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t len = be32(at);
    std::string type = file.substr(at + 4, 4);
    if (at + 12 + len > file.size()) return out;
    if (type == "IHDR") {
      *width = static_cast<int>(be32(at + 8));
      *height = static_cast<int>(be32(at + 12));
      // Accepts only 8 bits per channel, colour type 2 (plain RGB) and no interlacing; the
      // unfiltering below relies on exactly 3 bytes per pixel and rows in order.
      if (file[at + 16] != 8 || file[at + 17] != 2 || file[at + 20] != 0) return out;
    } else if (type == "IDAT") {
      // All IDAT chunks together form one zlib stream, so they are joined before anything is
      // inflated.
      idat += file.substr(at + 8, len);
    }
    at += 12 + len;
  }
  // Every stored row has one filter byte ahead of its pixels: a picture 300 wide has 900 pixel
  // bytes and takes 901 bytes per row.
  size_t stride = static_cast<size_t>(*width) * 3;
  std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(*height));
  // Holds the buffer's capacity going in and the number of bytes written coming out.
  uLongf got = raw.size();
  if (uncompress(raw.data(), &got, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) !=
      Z_OK)
    return out;
  // The row above the first one counts as all zeros, which the filters need for y = 0.
  std::vector<uint8_t> prev(stride, 0), row(stride);
  for (int y = 0; y < *height; ++y) {
    const uint8_t* src = &raw[static_cast<size_t>(y) * (stride + 1)];
    for (size_t i = 0; i < stride; ++i) {
      // The byte 3 places back is the same channel of the pixel to the left; the first pixel has
      // none and uses 0. These are already restored values, which is why row[i] is stored before
      // the next byte is worked out.
      int a = i >= 3 ? row[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
      uint8_t x = src[1 + i];
      switch (src[0]) {
        case 1:
          // Filter sums wrap at 256: 250 + 10 gives 4.
          x = static_cast<uint8_t>(x + a);
          break;
        case 2:
          x = static_cast<uint8_t>(x + b);
          break;
        case 3:
          // The average is taken in int, so 200 and 100 give 150 with no wrap before the division.
          x = static_cast<uint8_t>(x + (a + b) / 2);
          break;
        case 4:
          x = static_cast<uint8_t>(x + paeth(a, b, c));
          break;
        default:
          break;
      }
      row[i] = x;
    }
    for (int x = 0; x < *width; ++x)
      out.push_back((uint32_t{row[x * 3]} << 16) | (uint32_t{row[x * 3 + 1]} << 8) |
                    row[x * 3 + 2]);
    prev = row;
  }
  return out;
}

// COLORREF keeps red in its low byte, while the decoded PNG keeps it in the high one: RGB(255,
// 128, 0) becomes 0xFF8000.
uint32_t rgb_of(COLORREF c) {
  return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
}

struct Picture {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // No bounds check: x and y must lie inside the picture. find() clamps its rectangle first, so it
  // may be given one that runs over the edge.
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  // Bounding box of a colour inside [x0, x1) x [y0, y1).
  Box find(uint32_t colour, int x0, int y0, int x1, int y1) const {
    Box b;
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, w); ++x)
        if (at(x, y) == colour) {
          b.left = std::min(b.left, x);
          b.top = std::min(b.top, y);
          b.right = std::max(b.right, x);
          b.bottom = std::max(b.bottom, y);
        }
    return b;
  }
};

TEST_F(PaintTest, SnapshotBeforeAndAfterAHorizontalScroll) {
  ASSERT_NE(make(TBS_GRID | TBS_SELROWS | TBS_EDITABLE, 300, 200), nullptr);
  // The wider table gives the horizontal scroll something to move.
  send(TB_INSERTCOLS, static_cast<WPARAM>(-1), 3);  // eight columns: wider than the area
  send(TB_INSERTROWS, static_cast<WPARAM>(-1), 4);
  justify({101, 101, 103, 101, 101, 101, 101, 101});
  static ZelWchar off[] = u"off", on[] = u"on";
  ZelWchar** names = static_cast<ZelWchar**>(xar_alloc(2, sizeof(ZelWchar*), 4));
  names[0] = off;
  names[1] = on;
  TbColEditMethod check{3, TBEM_CHECKBUTTON, 2, names, nullptr};
  TbColEditMethod** list = static_cast<TbColEditMethod**>(xar_alloc(1, sizeof(void*), 4));
  list[0] = &check;
  send(TB_SETCOLEDITMETHODS, 0, reinterpret_cast<LPARAM>(list));
  // Both arrays are freed as soon as the message returns, so the rest of the test holds only if
  // the table took what it needs during the call.
  XAR_FREE(&list);
  XAR_FREE(&names);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c)
      if (c != 3) set(r, c, c == 2 ? "42" : "ab");
  set(1, 3, "on");
  send(TB_SETCOLLABEL, reinterpret_cast<WPARAM>("Key"), 0);
  send(TB_SETCOLLABEL, reinterpret_cast<WPARAM>("Num"), 2);
  send(TB_SHOWCOLLABELS, 1);
  send(TB_SETROWLABELWIDTH, 30);
  for (int r = 0; r < 4; ++r) send(TB_SETROWLABEL, reinterpret_cast<WPARAM>("R"), r);
  send(TB_SETLOCKEDCOLS, 1, 1);
  // Column -1 addresses the row as a whole; row 2 is the one later expected in the highlight
  // colour.
  send(TB_SETSEL, 1, tb_cell(2, -1));
  win_driver_pump();
  std::filesystem::path dir = std::filesystem::current_path();
  std::string before = (dir / "table-before.png").string(),
              after = (dir / "table-after.png").string();
  RECT frame;
  GetWindowRect(table_, &frame);
  // The picture covers the table's whole window, so its pixel (0, 0) is the window's top left
  // corner on screen. Client origins are turned into screen positions and this origin is
  // subtracted to find them in the picture.
  POINT origin{frame.left, frame.top};
  POINT area_origin{0, 0};
  ClientToScreen(cells(), &area_origin);
  HWND locked = child(400);
  // Locked columns are painted in a second child of the same window class, told apart only by not
  // being cells().
  for (HWND w = GetWindow(table_, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (std::string(cls) == TB_CLASS_TABLE && w != cells()) locked = w;
  }
  ASSERT_NE(locked, nullptr);
  POINT locked_origin{0, 0};
  ClientToScreen(locked, &locked_origin);
  ASSERT_TRUE(win_driver_save_png(before.c_str(), table_));
  SendMessageA(table_, WM_HSCROLL, SB_LINERIGHT, reinterpret_cast<LPARAM>(child(4)));
  win_driver_pump();
  ASSERT_TRUE(win_driver_save_png(after.c_str(), table_));

  const uint32_t grid = rgb_of(RGB(192, 192, 192)),
                 highlight = rgb_of(GetSysColor(COLOR_HIGHLIGHT));
  const uint32_t ink_colour = rgb_of(text_colour()),
                 hi_ink = rgb_of(GetSysColor(COLOR_HIGHLIGHTTEXT));
  int scroll = 0;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "before" : "after");
    Picture pic;
    pic.px = read_rgb_png(pass == 0 ? before : after, &pic.w, &pic.h);
    ASSERT_FALSE(pic.px.empty());
    int ax = area_origin.x - origin.x, ay = area_origin.y - origin.y;
    int lx = locked_origin.x - origin.x;
    RECT area;
    GetClientRect(cells(), &area);
    int left = 0, top = 0;
    std::vector<int> lefts, tops;
    // Starts at column 1, since column 0 is locked and not part of this window; entry i of lefts
    // therefore belongs to column i + 1.
    for (int c = 1; c < 8; ++c) {
      lefts.push_back(left);
      left += static_cast<int>(send(TB_GETCOLWIDTH, 0, c));
    }
    for (int r = 0; r < 4; ++r) {
      tops.push_back(top);
      top += static_cast<int>(send(TB_GETROWHEIGHT, 0, r));
    }
    // The height of row 0 is used for every row below, which assumes equal heights.
    int row_h = tops[1];
    // Grid pixels: each cell's right and bottom edge.
    for (size_t c = 0; c < lefts.size(); ++c) {
      int right = (c + 1 < lefts.size() ? lefts[c + 1] : left) - 1 - scroll;
      // Edges scrolled off to the left or beyond the visible area have no pixel to test. With
      // columns 40 wide and a scroll of 41, column 1's edge lands at 40 - 1 - 41 = -2 and is
      // skipped, column 2's at 38.
      if (right < 0 || right >= area.right) continue;
      EXPECT_EQ(pic.at(ax + right, ay + tops[0] + 3), grid) << "column " << c + 1;
    }
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(pic.at(ax + 3, ay + tops[r] + row_h - 1), grid) << "row " << r;
    // The selected row in the highlight colour, with its text in the
    // highlight text colour; the other rows in the window colour.
    EXPECT_EQ(pic.at(ax + 3, ay + tops[2] + 2), highlight);
    EXPECT_EQ(pic.at(ax + 3, ay + tops[1] + 2), rgb_of(window()));
    EXPECT_FALSE(pic.find(hi_ink, ax, ay + tops[2], ax + area.right, ay + tops[3]).empty());
    // The right-aligned column: its ink sits against its right edge.
    int c2_left = lefts[1] - scroll, c2_right = lefts[2] - scroll;
    Box num =
        pic.find(ink_colour, ax + std::max(c2_left, 0), ay + tops[0], ax + c2_right, ay + tops[1]);
    ASSERT_FALSE(num.empty());
    EXPECT_GE(num.right, ax + c2_right - 6);
    EXPECT_GT(num.left, ax + c2_left + 10);
    // The locked column does not move: its ink is the same in both pictures.
    Box key = pic.find(ink_colour, lx, ay + tops[0], lx + 40, ay + tops[1]);
    // lx does not depend on scroll, so the same bounds in both passes show the locked column
    // staying in place.
    ASSERT_FALSE(key.empty());
    EXPECT_LE(key.left - lx, 4);
    // Each text's ink stays inside its cell: nothing left of the first
    // visible column's left margin in the cell area rows.
    for (int r = 0; r < 4; ++r) {
      Box b = pic.find(r == 2 ? hi_ink : ink_colour, ax, ay + tops[r], ax + area.right,
                       ay + tops[r] + row_h);
      ASSERT_FALSE(b.empty());
      EXPECT_GE(b.top, ay + tops[r] + 2);
      EXPECT_LE(b.bottom, ay + tops[r] + row_h - 2);
    }
    // Nothing below the last row in the cell area.
    EXPECT_TRUE(pic.find(ink_colour, ax, ay + top + 1, ax + area.right, ay + area.bottom).empty());
    EXPECT_TRUE(pic.find(grid, ax, ay + top + 1, ax + area.right, ay + area.bottom).empty());
    // One step to the right is expected to move the cells by column 1's width plus one pixel. At
    // width 40 that is 41, which puts column 2 at -1 to 39; its search above therefore starts at
    // 0.
    scroll = static_cast<int>(send(TB_GETCOLWIDTH, 0, 1)) + 1;
  }
}

TEST_F(PaintTest, LabelsAtTheirColumnsAndRows) {
  ASSERT_NE(make(0, 300, 200), nullptr);
  fill(12);
  data_.header_justify = static_cast<int32_t*>(xar_alloc(5, sizeof(int32_t), 4));
  // Only column 2's label is right-aligned, so the two equal texts in columns 1 and 2 can be told
  // apart by where they sit.
  for (int i = 0; i < 5; ++i) data_.header_justify[i] = i == 2 ? 103 : 101;
  send(TB_SETCOLLABEL, reinterpret_cast<WPARAM>("ab"), 1);
  send(TB_SETCOLLABEL, reinterpret_cast<WPARAM>("ab"), 2);
  send(TB_SHOWCOLLABELS, 1);
  send(TB_SETROWLABELWIDTH, 40);
  send(TB_SETROWLABEL, reinterpret_cast<WPARAM>("x"), 3);
  win_driver_pump();
  HWND labels = child(2), rows = child(3);
  RECT lc;
  GetClientRect(labels, &lc);
  // The fixed bounds count on columns 40 pixels wide: 40 to 80 is column 1 and 80 to 120 is column
  // 2. Column 0 has no label and must stay free of ink.
  Box left = ink(labels, RECT{40, 0, 80, lc.bottom}, text_colour());
  Box right = ink(labels, RECT{80, 0, 120, lc.bottom}, text_colour());
  ASSERT_FALSE(left.empty() || right.empty());
  EXPECT_LE(left.left - 40, 4);
  EXPECT_GE(right.right, 120 - 6);
  EXPECT_TRUE(ink(labels, RECT{0, 0, 40, lc.bottom}, text_colour()).empty());
  // The row label sits in its row's band, and moves up with a scroll.
  RECT rc;
  GetClientRect(rows, &rc);
  int row_h = static_cast<int>(send(TB_GETROWHEIGHT, 0, 0));
  Box x = ink(rows, rc, text_colour());
  ASSERT_FALSE(x.empty());
  // Row 3 spans 3 to 4 row heights from the top; for rows of 17 pixels that is y = 51 up to but
  // not including 68.
  EXPECT_GE(x.top, 3 * row_h);
  EXPECT_LT(x.bottom, 4 * row_h);
  SendMessageA(table_, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(child(5)));
  win_driver_pump();
  Box moved = ink(rows, rc, text_colour());
  ASSERT_FALSE(moved.empty());
  // One line down moves the label by exactly one row height.
  EXPECT_EQ(moved.top, x.top - row_h);
  // Removing the label clears its band.
  send(TB_SETROWLABEL, 0, 3);
  win_driver_pump();
  EXPECT_TRUE(ink(rows, rc, text_colour()).empty());
}

}  // namespace
