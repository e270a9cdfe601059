// The table control through its messages: creation refusals, the layout of
// its children for given metrics, the sizes an owner asks for, shape
// changes, cell texts and labels, the length-first readers, and styles.
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "tb_fixture.h"
#include "uif/nt/tbsel.h"

namespace {

// Drives the table control by messages alone and compares the answers, the child windows'
// rectangles and the stored texts. A test first calls make with a style and perhaps a size, which
// sets table_, then usually fill for rows whose texts read "r1c2"; send talks to that control.
// Tests that loop over cases make a new control per case and destroy it at the end, so no
// selection or layout carries over. Expected sizes are computed from the system metrics and
// line_height, not written as fixed pixels, except for the default column width of 40.
TEST_F(TableTest, CreationAndDefaults) {
  // Selecting by columns and by rows exclude each other: creation fails with both, and TB_SETSTYLE
  // further down answers 0 and leaves the old style in place.
  EXPECT_EQ(make(TBS_SELCOLS | TBS_SELROWS), nullptr);
  ASSERT_NE(make(TBS_GRID), nullptr);
  EXPECT_EQ(send(TB_GETCOLCOUNT), 5);
  EXPECT_EQ(send(TB_GETROWCOUNT), 0);
  EXPECT_EQ(send(TB_GETSTYLE), static_cast<LRESULT>(TBS_GRID));
  EXPECT_EQ(send(TB_SETSTYLE, TBS_SELCOLS | TBS_SELROWS), 0);
  EXPECT_EQ(send(TB_GETSTYLE), static_cast<LRESULT>(TBS_GRID));
  EXPECT_EQ(send(TB_GETLIMITTEXT), 256);
  // A negative limit is stored as 0, which refuses typed characters, and not as "no limit".
  send(TB_SETLIMITTEXT, static_cast<WPARAM>(-5));
  EXPECT_EQ(send(TB_GETLIMITTEXT), 0);
  EXPECT_EQ(send(TB_SETCOLJUSTIFY), 0);
  EXPECT_EQ(send(TB_GETCOLJUSTIFY), 0);
  // A message number the control does not handle answers 0.
  EXPECT_EQ(send(TB_WM_USER + 155, 1, 1), 0);
  int w = 0, lines = 0;
  EXPECT_EQ(send(TB_GETDEFCELLSIZE, reinterpret_cast<WPARAM>(&w), reinterpret_cast<LPARAM>(&lines)),
            1);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(send(TB_GETDEFCELLSIZE), 1);  // null pointers are allowed
}

TEST_F(TableTest, AFailedChildRefusesTheControl) {
  // Without the cell-area class the last child cannot be made: the control
  // is refused and everything made before it goes away.
  for (const char* cls : {TB_CLASS_TABLE, TB_CLASS_COLLABELS, TB_CLASS_POPUP}) {
    SCOPED_TRACE(cls);
    // Taking away one class at a time makes creation fail at different points. The searches that
    // follow look for top-level leftovers of the children that could already be made.
    ASSERT_TRUE(UnregisterClassA(cls, nullptr));
    EXPECT_EQ(make(0), nullptr);
    EXPECT_EQ(win_driver_find(nullptr, "EDIT", nullptr), nullptr);
    EXPECT_EQ(win_driver_find(nullptr, "SCROLLBAR", nullptr), nullptr);
    EXPECT_EQ(win_driver_find(nullptr, TB_CLASS_POPUP, nullptr), nullptr);
    // The reset also drops the window classes and the parent, so both are made again before the
    // next class is tried; make needs parent_ to be valid.
    win_ui_reset();
    ASSERT_TRUE(NtRegisterTableClasses(nullptr));
    WNDCLASSA wc{};
    wc.lpfnWndProc = tb_parent_proc;
    wc.lpszClassName = "TbTestParent";
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, "TbTestParent", "Table", WS_POPUP | WS_VISIBLE, 20, 20, 600, 400,
                              nullptr, nullptr, nullptr, nullptr);
  }
  EXPECT_FALSE(NtRegisterTableClasses(nullptr));  // already registered
  ASSERT_NE(make(0), nullptr);
  // The popup is a top-level window and not a child of the table, so its removal along with the
  // control is checked separately.
  DestroyWindow(table_);
  EXPECT_EQ(win_driver_find(nullptr, TB_CLASS_POPUP, nullptr), nullptr);
}

TEST_F(TableTest, LayoutForMetrics) {
  int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
  int vw = GetSystemMetrics(SM_CXVSCROLL), hh = GetSystemMetrics(SM_CYHSCROLL);
  struct Case {
    const char* what;
    DWORD style;
    bool labels;
    int row_label_w;
    int locked;
  } cases[] = {
      {"no strip, no labels", 0, false, 0, 0},        {"strip", TBS_EDITABLE, false, 0, 0},
      {"strip and labels", TBS_EDITABLE, true, 0, 0}, {"row labels", 0, true, 30, 0},
      {"locked two", TBS_EDITABLE, true, 30, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(make(c.style, 400, 300), nullptr);
    int t = line_height();
    if (c.labels) {
      // The label has two lines, which is where the 2 * t in the expected label height C comes
      // from.
      send(TB_SETCOLLABEL, reinterpret_cast<WPARAM>("A\r\nB"), 1);
      send(TB_SHOWCOLLABELS, 1);
    }
    send(TB_SETROWLABELWIDTH, static_cast<WPARAM>(c.row_label_w));
    if (c.locked > 0) send(TB_SETLOCKEDCOLS, 1, c.locked);
    win_driver_pump();
    int W = 400, H = 300;
    // With a line height of 16 and a border of 1, the strip is 2 + 24 = 26 high and the labels 32
    // + 2 + 8 = 42. Without labels their area keeps a height of 1. Two locked columns take 2 * 40
    // + 1 = 81.
    int strip_h = c.style & TBS_EDITABLE ? 2 * by + (3 * t) / 2 : 0;
    int C = c.labels ? 2 * t + 2 * by + t / 2 : 1;
    int L = c.locked > 0 ? 40 * c.locked + 1 : 0;
    int R = c.row_label_w;
    // The labels start on the strip's last pixel row, so the two overlap by one pixel; with no
    // strip they start at 0.
    int top = strip_h > 0 ? strip_h - 1 : 0;
    RECT strip = rect_of(child(1));
    EXPECT_EQ(strip.bottom - strip.top, strip_h);
    RECT labels = rect_of(child(2));
    EXPECT_EQ(labels.left, R + L);
    EXPECT_EQ(labels.top, top);
    EXPECT_EQ(labels.right - labels.left, W - R - L);
    EXPECT_EQ(labels.bottom - labels.top, C);
    RECT rows = rect_of(child(3));
    // A row label width below 1 collapses the window to nothing in both directions, not only in
    // width.
    if (R < 1) {
      EXPECT_EQ(rows.right - rows.left, 0);
      EXPECT_EQ(rows.bottom - rows.top, 0);
    } else {
      // The row labels reach one pixel past their area on both sides: a width of 30 gives a window
      // from -1 to 31, which is 32 wide.
      EXPECT_EQ(rows.left, -1);
      EXPECT_EQ(rows.top, top + C - 1);
      EXPECT_EQ(rows.right - rows.left, R + 2);
      EXPECT_EQ(rows.bottom - rows.top, H - strip_h - hh + 2 * by - C - 1);
    }
    int hbar_h = 2 * by + hh;
    RECT hbar = rect_of(child(4));
    EXPECT_EQ(hbar.left, R + L);
    EXPECT_EQ(hbar.top, H - hbar_h);
    // With a scroll bar width of 17 and a border of 1, the last case leaves 400 - 17 - 2 + 1 - 30
    // - 81 = 271 for the bar and for the cell area above it.
    int hbar_w = W - vw - 2 * bx + 1 - R - L;
    EXPECT_EQ(hbar.right - hbar.left, hbar_w);
    RECT vbar = rect_of(child(5));
    EXPECT_EQ(vbar.left, R + L + hbar_w);
    EXPECT_EQ(vbar.top, top + C - 1);
    // The bar starts one pixel above top + C and is one pixel taller to match, so its bottom edge
    // falls exactly on the top of the horizontal bar.
    EXPECT_EQ(vbar.bottom - vbar.top, H - (top + C) - hbar_h + 1);
    RECT area = rect_of(cells());
    EXPECT_EQ(area.left, R + L);
    EXPECT_EQ(area.top, vbar.top);
    EXPECT_EQ(area.right - area.left, hbar_w);
    EXPECT_EQ(area.bottom - area.top, vbar.bottom - vbar.top);
    if (c.locked > 0) {
      HWND lock = child(400 + 0);
      (void)lock;
    }
    DestroyWindow(table_);
  }
}

TEST_F(TableTest, SizesForRowsAndColumns) {
  ASSERT_NE(make(TBS_GRID, 300, 200), nullptr);
  int t = line_height();
  int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
  RECT area = rect_of(cells());
  // What the control needs around its cells is found by subtracting the cell area from the full
  // size. The size messages must add this same frame even when asked for 0 columns or rows.
  int frame_w = 300 - (area.right - area.left) + 2 * bx + 2;
  int frame_h = 2 * by + 200 - (area.bottom - area.top) + 1;
  // A one-line row is a margin of 2, the text, another margin of 2 and 1 for the grid; a line
  // height of 16 gives 21.
  int row_h = 2 + t + 2 + 1;
  EXPECT_EQ(send(TB_GETROWPADDING), 5);
  EXPECT_EQ(send(TB_GETWIDTHFORCOLS, 0), frame_w);
  EXPECT_EQ(send(TB_GETHEIGHTFORROWS, 0), frame_h);
  // The table has five columns; the two asked for beyond them count at the default width of 40.
  EXPECT_EQ(send(TB_GETWIDTHFORCOLS, 7), frame_w + 7 * 40);  // past the count: defaults
  send(TB_INSERTROWS, static_cast<WPARAM>(-1), 2);
  TbRowLines* lines = static_cast<TbRowLines*>(xar_alloc(1, sizeof(TbRowLines), 4));
  // Entries in this list count rows from 1, while the messages count from 0: {2, 3} gives three
  // lines to the row that TB_GETROWHEIGHT knows as 1.
  lines[0] = {2, 3};
  EXPECT_EQ(send(TB_SETROWLINES, 0, reinterpret_cast<LPARAM>(lines)), 1);
  // The list is released before any height is read, so the control must take what it needs while
  // handling the message.
  XAR_FREE(&lines);
  // Each line after the first adds its own height plus the padding of 5. With a line height of 16
  // that is 2 + 48 + 10 + 2 + 1 = 63.
  EXPECT_EQ(send(TB_GETROWHEIGHT, 0, 1), 2 + 3 * t + 2 * 5 + 2 + 1);
  // A row outside the table answers 0 here, but a column outside it answers -1 in the last check
  // of this test.
  EXPECT_EQ(send(TB_GETROWHEIGHT, 0, 2), 0);
  EXPECT_EQ(send(TB_GETHEIGHTFORROWS, 3), frame_h + row_h + (2 + 3 * t + 10 + 2 + 1) + row_h);
  EXPECT_EQ(send(TB_GETCOLWIDTH, 0, 5), -1);
}

// The cases run in order on one table, so each result depends on the ones before. An accepted
// shape change answers the new count: five columns become 7, then 1. Position -1 appends, other
// positions must exist except for inserted rows, and the last column cannot be deleted although
// all rows can. A default width of 4 is refused without a grid, since the two margins of 2 use it
// up.
TEST_F(TableTest, ShapeRefusalsAnswerMinusOne) {
  ASSERT_NE(make(0), nullptr);
  struct Case {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT result;
  } cases[] = {
      {TB_INSERTCOLS, 5, 1, -1},
      {TB_INSERTCOLS, static_cast<WPARAM>(-2), 1, -1},
      {TB_INSERTCOLS, 0, 0, -1},
      {TB_DELETECOLS, 0, 5, -1},
      {TB_INSERTROWS, 99, 2, 2},  // past the end appends
      {TB_DELETEROWS, 1, 2, -1},
      {TB_DELETEROWS, 0, 2, 0},  // all rows may go
      {TB_INSERTCOLS, static_cast<WPARAM>(-1), 2, 7},
      {TB_DELETECOLS, 2, 6, -1},  // runs past the last column
      {TB_DELETECOLS, 1, 6, 1},
      {TB_SETDEFCELLSIZE, static_cast<WPARAM>(-1), -1, 1},
      {TB_SETDEFCELLSIZE, 4, 1, 0},  // margins plus no grid
      {TB_SETDEFCELLSIZE, 5, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(send(c.msg, c.wp, c.lp), c.result)
        << c.msg - TB_WM_USER << " " << c.wp << " " << c.lp;
}

TEST_F(TableTest, CellTextsAndReaders) {
  ASSERT_NE(make(0), nullptr);
  fill(3);
  std::string text;
  EXPECT_TRUE(NtTableGetCellText(table_, 1, 2, &text));
  EXPECT_EQ(text, "r1c2");
  EXPECT_FALSE(NtTableGetCellText(table_, 3, 0, &text));
  EXPECT_FALSE(NtTableGetCellText(table_, 0, 5, &text));
  // A thousand characters go past the default limit of 256, so that limit does not bind texts set
  // by message.
  std::string long_text(1000, 'x');
  send(TB_SETCELLTEXT, reinterpret_cast<WPARAM>(long_text.c_str()), tb_cell(0, 0));
  EXPECT_TRUE(NtTableGetCellText(table_, 0, 0, &text));
  EXPECT_EQ(text, long_text);
  // The control writes its length and a NUL, nothing more.
  std::vector<char> buffer(8, '#');
  send(TB_SETCELLTEXT, reinterpret_cast<WPARAM>("abc"), tb_cell(0, 1));
  EXPECT_EQ(send(TB_GETCELLTEXTLEN, 0, tb_cell(0, 1)), 3);
  EXPECT_EQ(send(TB_GETCELLTEXT, reinterpret_cast<WPARAM>(buffer.data()), tb_cell(0, 1)), 1);
  // The explicit length keeps the NUL and the four untouched '#' in the expected string; a plain
  // literal would stop at the NUL.
  EXPECT_EQ(std::string(buffer.data(), 8), std::string("abc\0####", 8));
  // A null text empties the cell, and an empty cell still counts as one line.
  send(TB_SETCELLTEXT, 0, tb_cell(0, 1));
  EXPECT_TRUE(NtTableGetCellText(table_, 0, 1, &text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(send(TB_GETCELLLINES, 0, tb_cell(0, 1)), 1);
  send(TB_SETCELLTEXT, reinterpret_cast<WPARAM>("a\r\nb\r\nc"), tb_cell(0, 1));
  EXPECT_EQ(send(TB_GETCELLLINES, 0, tb_cell(0, 1)), 3);
  EXPECT_EQ(send(TB_SETCELLTEXT, reinterpret_cast<WPARAM>("x"), tb_cell(-1, 0)), 0);
}

// TB_ENDCREATE freezes the labels that exist at that moment. "Name" may be set again with the same
// text but not changed, while column 1, labelled afterwards, can be changed and cleared.
TEST_F(TableTest, LabelsFixedUntilEndCreate) {
  ASSERT_NE(make(0), nullptr);
  fill(2);
  send(TB_SHOWCOLLABELS, 1);
  EXPECT_EQ(send(TB_SETCOLLABEL, reinterpret_cast<WPARAM>("Name"), 0), 1);
  EXPECT_EQ(send(TB_ENDCREATE), 1);
  EXPECT_EQ(send(TB_SETCOLLABEL, reinterpret_cast<WPARAM>("Name"), 0), 1);
  EXPECT_EQ(send(TB_SETCOLLABEL, reinterpret_cast<WPARAM>("Other"), 0), 0);
  EXPECT_EQ(send(TB_SETCOLLABEL, reinterpret_cast<WPARAM>("Size"), 1), 1);
  EXPECT_EQ(send(TB_SETCOLLABEL, reinterpret_cast<WPARAM>("Bytes"), 1), 1);
  // Clearing a label that was not set is refused with 0; clearing the one on column 1 below
  // answers 1 and lowers the count.
  EXPECT_EQ(send(TB_SETCOLLABEL, 0, 3), 0);
  EXPECT_EQ(send(TB_GETCOLLABELCOUNT), 2);
  std::string text;
  EXPECT_TRUE(NtTableGetColLabel(table_, 1, &text));
  EXPECT_EQ(text, "Bytes");
  EXPECT_FALSE(NtTableGetColLabel(table_, 2, &text));
  EXPECT_EQ(send(TB_SETCOLLABEL, 0, 1), 1);
  EXPECT_EQ(send(TB_GETCOLLABELCOUNT), 1);
  EXPECT_EQ(send(TB_SETROWLABEL, reinterpret_cast<WPARAM>("first"), 0), 1);
  // Row 9 is past the two rows of the table, yet its label is kept. The count is of labels that
  // exist, so it is 2 and not 10.
  EXPECT_EQ(send(TB_SETROWLABEL, reinterpret_cast<WPARAM>("later"), 9), 1);
  EXPECT_TRUE(NtTableGetRowLabel(table_, 9, &text));
  EXPECT_EQ(text, "later");
  EXPECT_EQ(send(TB_GETROWLABELCOUNT), 2);
  EXPECT_EQ(send(TB_GETROWLABELLEN, 0, 4), -1);
}

TEST_F(TableTest, FitNeverNarrows) {
  ASSERT_NE(make(TBS_GRID), nullptr);
  fill(2);
  std::string wide(30, 'W');
  send(TB_SETCELLTEXT, reinterpret_cast<WPARAM>(wide.c_str()), tb_cell(1, 2));
  send(TB_SETCELLTEXT, reinterpret_cast<WPARAM>("a\r\nb"), tb_cell(0, 0));
  send(TB_SETCURCELL, 1, 1);
  take_notices();
  EXPECT_EQ(send(TB_FITTOCONTENTS, 1), 1);
  HDC dc = GetDC(cells());
  int w = 0;
  GetCharWidthA(dc, 'W', 'W', &w);
  // The width is the text plus 5, for the margins and the grid. Column 0 holds only short lines
  // and would fit in less than 40, but fitting may only widen.
  EXPECT_EQ(send(TB_GETCOLWIDTH, 0, 2), 30 * w + 5);
  EXPECT_EQ(send(TB_GETCOLWIDTH, 0, 0), 40);
  EXPECT_EQ(send(TB_GETROWHEIGHT, 0, 0), 2 + 2 * line_height() + 5 + 2 + 1);
  int row = -1, col = -1;
  send(TB_GETCURCELL, reinterpret_cast<WPARAM>(&row), reinterpret_cast<LPARAM>(&col));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
  // Fitting keeps the current cell and does not count as a move made by the user.
  EXPECT_EQ(send(TB_GETUSERMOVED), 0);
}

TEST_F(TableTest, CheckAndOptionTexts) {
  ASSERT_NE(make(TBS_EDITABLE), nullptr);
  fill(2);
  ZelWchar n0[] = u"0", n1[] = u"1", lon[] = u"On", loff[] = u"Off";
  ZelWchar red[] = u"red", green[] = u"green";
  ZelWchar** names = static_cast<ZelWchar**>(xar_alloc(2, sizeof(ZelWchar*), 4));
  names[0] = n0;
  names[1] = n1;
  ZelWchar** labels = static_cast<ZelWchar**>(xar_alloc(2, sizeof(ZelWchar*), 4));
  labels[0] = loff;
  labels[1] = lon;
  ZelWchar** options = static_cast<ZelWchar**>(xar_alloc(2, sizeof(ZelWchar*), 4));
  options[0] = red;
  options[1] = green;
  TbColEditMethod check{1, TBEM_CHECKBUTTON, 2, names, labels};
  // With no labels given, the names themselves serve as the cell texts; the check column above
  // shows its labels instead.
  TbColEditMethod option{3, TBEM_OPTIONBUTTON, 2, options, nullptr};
  TbColEditMethod** list = static_cast<TbColEditMethod**>(xar_alloc(2, sizeof(void*), 4));
  list[0] = &check;
  list[1] = &option;
  EXPECT_EQ(send(TB_SETCOLEDITMETHODS, 0, reinterpret_cast<LPARAM>(list)), 1);
  XAR_FREE(&list);
  XAR_FREE(&names);
  XAR_FREE(&labels);
  XAR_FREE(&options);
  std::string text;
  NtTableGetCellText(table_, 0, 1, &text);
  EXPECT_EQ(text, "Off");  // every cell takes its choice's text
  NtTableGetCellText(table_, 1, 3, &text);
  EXPECT_EQ(text, "red");
  struct Case {
    int column;
    const char* text;
    LRESULT result;
    const char* after;
  } cases[] = {
      {1, "On", 1, "On"},       {1, "0", 1, "0"},  // a name is taken as well
      {1, "maybe", 0, "0"},     {3, "green", 1, "green"},
      {3, "Green", 0, "green"}, {0, "anything", 1, "anything"},
  };
  // All cases for a column write to the same cell, so a refused text must leave the previous one:
  // "maybe" keeps "0". Matching is by exact case, and column 0, which has no method, takes any
  // text.
  for (const Case& c : cases) {
    EXPECT_EQ(send(TB_SETCELLTEXT, reinterpret_cast<WPARAM>(c.text), tb_cell(0, c.column)),
              c.result)
        << c.text;
    NtTableGetCellText(table_, 0, c.column, &text);
    EXPECT_EQ(text, c.after);
  }
  EXPECT_EQ(send(TB_GETEDITMETHOD, 0, tb_cell(0, 1)), TBEM_CHECKBUTTON);
  EXPECT_EQ(send(TB_GETEDITMETHOD, 0, tb_cell(0, 3)), TBEM_OPTIONBUTTON);
  EXPECT_EQ(send(TB_GETEDITMETHOD, 0, tb_cell(0, 0)), TBEM_TEXT);
  // New rows of a check column start at choice 0's text.
  send(TB_INSERTROWS, 0, 1);
  NtTableGetCellText(table_, 0, 1, &text);
  EXPECT_EQ(text, "Off");
}

// An index of -1 in an entry stands for a whole row or column. Selecting by rows drops the column,
// so (1, 3) is stored as (1, -1); selecting by columns drops the row without checking it, so row 9
// of three is accepted. In the plain style both indexes must exist.
TEST_F(TableTest, SelectionMessages) {
  struct Case {
    DWORD style;
    int row, col;
    LRESULT result;
    int32_t entry;
  } cases[] = {
      {0, 1, 2, 1, tb_sel_entry(1, 2)},
      {0, 1, -1, 0, 0},
      {TBS_SELROWS, 1, -1, 1, tb_sel_entry(1, -1)},
      {TBS_SELROWS, 1, 3, 1, tb_sel_entry(1, -1)},
      {TBS_SELCOLS, -1, 2, 1, tb_sel_entry(-1, 2)},
      {TBS_SELCOLS, 9, 2, 1, tb_sel_entry(-1, 2)},
      {0, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_NE(make(c.style), nullptr);
    fill(3);
    EXPECT_EQ(send(TB_SETSEL, 1, tb_cell(c.row, c.col)), c.result);
    std::vector<int32_t> items;
    EXPECT_TRUE(NtTableGetSelItems(table_, &items));
    if (c.result == 1) {
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0], c.entry);
      // TB_SETSEL marks the selection as not made by the user, and reading the mark sets it back:
      // the first read answers 0, the second 1.
      EXPECT_EQ(send(TB_GETSELBYUSER), 0);
      EXPECT_EQ(send(TB_GETSELBYUSER), 1);
      EXPECT_EQ(send(TB_SETSEL, 0, tb_cell(c.row, c.col)), 1);
      EXPECT_EQ(send(TB_GETSELCOUNT), 0);
    } else {
      EXPECT_TRUE(items.empty());
    }
    DestroyWindow(table_);
  }
  // With single selection a second TB_SETSEL replaces the first entry without an explicit
  // deselect.
  ASSERT_NE(make(TBS_SINGLESEL), nullptr);
  fill(3);
  send(TB_SETSEL, 1, tb_cell(0, 0));
  send(TB_SETSEL, 1, tb_cell(2, 1));
  std::vector<int32_t> items;
  NtTableGetSelItems(table_, &items);
  EXPECT_EQ(items, std::vector<int32_t>{tb_sel_entry(2, 1)});
}

TEST_F(TableTest, EditableColumnsBringTheStrip) {
  ASSERT_NE(make(0), nullptr);
  EXPECT_EQ(rect_of(child(2)).top, 0);  // no strip: the labels start at the top
  EXPECT_EQ(rect_of(child(1)).bottom - rect_of(child(1)).top, 0);
  // One editable column is enough to bring the strip. With a line height of 16 and a border of 1
  // it becomes 26 high and the labels move from 0 to 25; clearing the last editable column takes
  // it away again.
  EXPECT_EQ(send(TB_SETCOLEDITABLE, 1, 3), 1);
  EXPECT_EQ(send(TB_GETCOLEDITABLE, 0, 3), 1);
  EXPECT_EQ(send(TB_GETCOLEDITABLE, 0, 5), -1);
  EXPECT_EQ(send(TB_SETCOLEDITABLE, 1, 5), 0);
  int by = GetSystemMetrics(SM_CYBORDER), t = line_height();
  EXPECT_EQ(rect_of(child(1)).bottom - rect_of(child(1)).top, 2 * by + (3 * t) / 2);
  EXPECT_EQ(rect_of(child(2)).top, 2 * by + (3 * t) / 2 - 1);
  send(TB_SETCOLEDITABLE, 0, 3);
  EXPECT_EQ(rect_of(child(2)).top, 0);
}

}  // namespace

#include "uif/nt/ntwndproc.h"

namespace {

TEST(TableToolkit, ToolkitStartRegistersTheTableClasses) {
  TempPlatformRoot root;
  win_clock_set_virtual(1, 1000);
  // Classes left by earlier tests are dropped first, so the unregister calls below can succeed
  // only for classes that NtInitToolkit registered.
  win_ui_reset();
  ASSERT_EQ(NtInitToolkit(0, nullptr, "zel", "Tables"), 1);
  for (const char* cls :
       {TB_CLASS_TABLEBOX, TB_CLASS_COLLABELS, TB_CLASS_ROWLABELS, TB_CLASS_TABLE, TB_CLASS_POPUP})
    EXPECT_TRUE(UnregisterClassA(cls, nullptr)) << cls;
  win_ui_reset();
  win_clock_set_virtual(0, 0);
}

}  // namespace
