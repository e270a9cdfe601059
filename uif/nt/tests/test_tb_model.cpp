// The table control's grid, selection and scroll arithmetic on plain records:
// heights and tops, lefts across the locked region, hit tests at edges,
// insert and delete refusals, widths keyed by position, labels, fit, bar
// scales, scroll amounts and ensure-visible deltas.
#include <gtest/gtest.h>

#include <string>

#include "platform/winctl.h"
#include "uif/nt/tbgrid.h"
#include "uif/nt/tbscroll.h"
#include "uif/nt/tbsel.h"

namespace {

constexpr int32_t kT = 13;  // a line height; the formulas are checked, not a font

// Starts from the five 40-wide columns that tb_grid_init provides and adds rows through the public
// insert call, so tops and cells are built the way real callers build them. Zero rows leaves the
// grid empty.
TbGrid make(bool grid, int32_t rows) {
  TbGrid g;
  tb_grid_init(&g, kT, grid);
  if (rows > 0) tb_insert_rows(&g, -1, rows);
  return g;
}

// Height is the line count times the one-line height: 3 * 17 = 51 without grid lines, 2 * 18 = 36
// with them. A line after the first therefore adds kT + 4, or kT + 5 with the grid.
TEST(TbGrid, RowHeightsAndTops) {
  struct Case {
    bool grid;
    int32_t lines;
    int32_t height;
  } cases[] = {
      {false, 1, 2 + kT + 2},
      {true, 1, 2 + kT + 2 + 1},
      {false, 3, 2 + 3 * kT + 2 * 4 + 2},
      {true, 2, 2 + 2 * kT + 5 + 2 + 1},
  };
  for (const Case& c : cases) {
    TbGrid g = make(c.grid, 3);
    // Row records are keyed from 1, so key 2 changes the row at index 1; tops and tb_row_height
    // count from 0.
    TbRowLines l{2, c.lines};
    int32_t bad = -1;
    ASSERT_TRUE(tb_set_row_lines(&g, &l, 1, &bad));
    EXPECT_EQ(tb_row_height(&g, 1), c.height);
    EXPECT_EQ(g.tops[2], tb_row_height(&g, 0) + c.height);
    EXPECT_EQ(tb_content_height(&g), g.tops[2] + tb_row_height(&g, 2));
  }
}

// Lefts are running sums of the widths, counted separately for the locked columns and the rest.
// With widths 30, 50, 40, 40, 40 and two locked, column 2 starts again at 0, the locked part is 80
// wide and the scrolling content is 120.
TEST(TbGrid, LeftsRestartAtTheFirstUnlockedColumn) {
  TbGrid g = make(true, 1);
  TbColWidth w[] = {{1, 30}, {2, 50}};
  int32_t bad;
  ASSERT_TRUE(tb_set_col_widths(&g, w, 2, &bad));
  EXPECT_EQ(g.lefts, (std::vector<int32_t>{0, 30, 80, 120, 160}));
  g.locked = 2;
  // Assigning locked directly leaves the old lefts in place, so they must be rebuilt before
  // anything reads them.
  tb_recompute_lefts(&g);
  EXPECT_EQ(g.lefts, (std::vector<int32_t>{0, 30, 0, 40, 80}));
  EXPECT_EQ(tb_locked_width(&g), 80);
  EXPECT_EQ(tb_content_width(&g), 120);
}

// Cells own their left and top edges but not their right and bottom ones: x 39 is column 0, x 40
// is column 1. The scroll offset is added to the point first, so offset 45 with x 0 searches at 45
// and finds column 1.
TEST(TbGrid, HitTests) {
  TbGrid g = make(false, 3);  // columns 40 wide, rows 2+13+2 = 17 high
  int32_t h = tb_row_height(&g, 0);
  struct Case {
    bool locked_window;
    int32_t hoff, voff, x, y;
    bool found;
    int32_t row, col;
  } cases[] = {
      {false, 0, 0, 0, 0, true, 0, 0},        {false, 0, 0, 39, h - 1, true, 0, 0},
      {false, 0, 0, 40, h, true, 1, 1},       {false, 0, 0, 199, 3 * h - 1, true, 2, 4},
      {false, 0, 0, 200, 0, false, -1, -1},    // past the last column
      {false, 0, 0, 0, 3 * h, false, -1, -1},  // past the last row
      {false, 0, 0, -1, -5, true, -1, -1},     // above and left: found, -1 halves
      {false, 45, h, 0, 0, true, 1, 1},        // offsets
      {false, 160, 0, 39, 0, true, 0, 4},     {false, 160, 0, 40, 0, false, -1, -1},
  };
  for (const Case& c : cases) {
    // The 9s are values no case expects, so they show that both outputs are written on a miss too.
    // A miss on one axis sets both to -1, even when the other axis lies over a cell.
    int32_t r = 9, col = 9;
    EXPECT_EQ(tb_hit(&g, c.locked_window, c.hoff, c.voff, c.x, c.y, &r, &col), c.found)
        << c.x << "," << c.y;
    EXPECT_EQ(r, c.row) << c.x << "," << c.y;
    EXPECT_EQ(col, c.col) << c.x << "," << c.y;
  }
  // Locked: the locked window searches columns 0..1, the cell area 2..4.
  g.locked = 2;
  tb_recompute_lefts(&g);
  int32_t r, col;
  EXPECT_TRUE(tb_hit(&g, true, 0, 0, 45, 0, &r, &col));
  EXPECT_EQ(col, 1);
  // The two locked columns end at 80, so this x misses even though the grid has further columns;
  // those belong to the cell area.
  EXPECT_FALSE(tb_hit(&g, true, 0, 0, 80, 0, &r, &col));
  EXPECT_TRUE(tb_hit(&g, false, 0, 0, 0, 0, &r, &col));
  EXPECT_EQ(col, 2);
  EXPECT_TRUE(tb_hit(&g, false, 0, 0, 119, 0, &r, &col));
  EXPECT_EQ(col, 4);
  // With no rows there is nothing to hit, even at the origin over a valid column.
  TbGrid empty = make(false, 0);
  EXPECT_FALSE(tb_hit(&empty, false, 0, 0, 0, 0, &r, &col));
}

// Success returns the new count and refusal returns -1. Rows and columns differ: an insert index
// past the end appends rows but is refused for columns, and the rows may be deleted down to none
// while at least one column must stay.
TEST(TbGrid, InsertAndDeleteRefusals) {
  struct Case {
    const char* what;
    int32_t (*op)(TbGrid*, int32_t, int32_t);
    int32_t a, b, result;
  } cases[] = {
      {"cols at -1", tb_insert_cols, -1, 2, 7},
      {"cols at last", tb_insert_cols, 4, 1, 6},
      {"cols past last", tb_insert_cols, 5, 1, -1},
      {"cols below -1", tb_insert_cols, -2, 1, -1},
      {"cols none", tb_insert_cols, 0, 0, -1},
      {"rows past end append", tb_insert_rows, 99, 2, 5},
      {"rows none", tb_insert_rows, 0, 0, -1},
      {"rows below -1", tb_insert_rows, -2, 1, -1},
      {"delete all columns", tb_delete_cols, 0, 5, -1},
      {"delete four of five", tb_delete_cols, 1, 4, 1},
      {"delete past end", tb_delete_cols, 3, 3, -1},
      {"delete cols first past", tb_delete_cols, 5, 1, -1},
      {"delete all rows", tb_delete_rows, 0, 3, 0},
      {"delete rows off end", tb_delete_rows, 2, 2, -1},
      {"delete rows none", tb_delete_rows, 0, 0, -1},
      {"delete rows negative", tb_delete_rows, -1, 1, -1},
  };
  for (const Case& c : cases) {
    TbGrid g = make(false, 3);
    // Cells are indexed column first, then row, so this is column 1, row 2. It shows that a
    // refused call leaves contents as well as counts alone.
    g.cells[1][2].text = "keep";
    EXPECT_EQ(c.op(&g, c.a, c.b), c.result) << c.what;
    if (c.result == -1) {
      EXPECT_EQ(g.columns, 5) << c.what;
      EXPECT_EQ(g.rows, 3) << c.what;
      EXPECT_EQ(g.cells[1][2].text, "keep") << c.what;
    }
    // This shape must hold after success and refusal alike: one cell vector per column, each as
    // long as the row count, and one top per row.
    EXPECT_EQ(static_cast<int32_t>(g.cells.size()), g.columns) << c.what;
    for (const auto& col : g.cells) EXPECT_EQ(static_cast<int32_t>(col.size()), g.rows);
    EXPECT_EQ(static_cast<int32_t>(g.tops.size()), g.rows) << c.what;
  }
}

// Width records name a position counted from 1, not a particular column. Deleting column 1 shifts
// the text of column 2 into its place, yet position 1 keeps 60; had widths travelled with the text
// it would now be 70.
TEST(TbGrid, WidthsStayWithPositionsAndTextsMove) {
  TbGrid g = make(false, 1);
  tb_delete_cols(&g, 4, 1);  // four columns
  TbColWidth w[] = {{2, 60}, {3, 70}};
  int32_t bad;
  ASSERT_TRUE(tb_set_col_widths(&g, w, 2, &bad));
  g.cells[2][0].text = "old two";
  ASSERT_EQ(tb_delete_cols(&g, 1, 1), 3);
  EXPECT_EQ(g.cells[1][0].text, "old two");
  EXPECT_EQ(tb_col_width(&g, 1), 60);  // the entry keyed 2 (position 1)
  EXPECT_EQ(tb_col_width(&g, 2), 70);
  tb_insert_rows(&g, 0, 1);
  EXPECT_EQ(g.cells[1][1].text, "old two");
}

TEST(TbGrid, DefaultsAndWidthLimits) {
  for (bool grid : {false, true}) {
    TbGrid g = make(grid, 2);
    // A width must be greater than this, leaving at least one pixel for text: 5 is the smallest
    // accepted without the grid, 6 with it.
    int32_t least = grid ? 5 : 4;  // margins plus the vertical grid
    EXPECT_TRUE(tb_set_defaults(&g, -1, -1));
    EXPECT_EQ(g.def_width, 40);
    EXPECT_FALSE(tb_set_defaults(&g, least, 1));
    EXPECT_FALSE(tb_set_defaults(&g, least + 1, 0));
    EXPECT_TRUE(tb_set_defaults(&g, least + 1, 2));
    // Lefts and tops already reflect the new defaults here, with no separate recompute call.
    EXPECT_EQ(g.lefts[1], least + 1);
    EXPECT_EQ(g.tops[1], tb_lines_height(g.m, 2));
    // The first entry is valid and the second is not. The batch is checked as a unit: bad receives
    // the zero-based index 1 and widths stays empty, so the valid entry is not kept either.
    TbColWidth bad_w[] = {{1, 50}, {2, least}};
    int32_t bad = -1;
    EXPECT_FALSE(tb_set_col_widths(&g, bad_w, 2, &bad));
    EXPECT_EQ(bad, 1);
    EXPECT_TRUE(g.widths.empty());
    EXPECT_FALSE(tb_set_col_width(&g, 0, least));
    EXPECT_TRUE(tb_set_col_width(&g, 0, least + 1));
    TbRowLines bad_l[] = {{1, 0}};
    EXPECT_FALSE(tb_set_row_lines(&g, bad_l, 1, &bad));
  }
}

// Only a CR LF pair breaks a line; a lone LF is ordinary text. The count is the number of pairs
// plus one, so empty text still has one line. Asking for a line beyond the last gives an empty
// string.
TEST(TbGrid, TextLines) {
  struct Case {
    const char* text;
    int32_t lines;
    bool blank;
    const char* second;
  } cases[] = {
      {"", 1, true, ""},
      {"a", 1, false, ""},
      {"a\r\nbc", 2, false, "bc"},
      {"a\nb", 1, false, ""},
      {" \t\r\n  ", 2, true, "  "},
      {"\r\n\r\n", 3, true, ""},
      {"  \r\n x", 2, false, " x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tb_text_line_count(c.text), c.lines) << c.text;
    EXPECT_EQ(tb_text_blank(c.text), c.blank) << c.text;
    EXPECT_EQ(std::string(tb_text_line(c.text, 1)), c.second) << c.text;
  }
}

// The last argument marks a label set during creation, which later calls can neither change nor
// remove. Setting the same text again is compared first, so it reports unchanged instead of a
// refusal. A null text removes a label.
TEST(TbGrid, LabelsFixedBeforeEndOfCreation) {
  std::vector<TbLabel> list;
  EXPECT_EQ(tb_set_label(&list, 3, "c", true), TbLabelResult::set);
  EXPECT_EQ(tb_set_label(&list, 1, "a", false), TbLabelResult::set);
  // The list is kept ordered by index, not by the order of the calls.
  EXPECT_EQ(list[0].index, 1);
  EXPECT_EQ(tb_set_label(&list, 3, "c", false), TbLabelResult::unchanged);
  EXPECT_EQ(tb_set_label(&list, 3, "other", false), TbLabelResult::refused_fixed);
  EXPECT_EQ(tb_set_label(&list, 3, nullptr, false), TbLabelResult::refused_fixed);
  EXPECT_EQ(tb_set_label(&list, 1, "a\r\nb", false), TbLabelResult::set);
  EXPECT_EQ(tb_label_max_lines(list), 2);
  EXPECT_EQ(tb_set_label(&list, 1, nullptr, false), TbLabelResult::removed);
  EXPECT_EQ(tb_set_label(&list, 2, nullptr, false), TbLabelResult::refused_none);
  EXPECT_EQ(list.size(), 1u);
}

// A fixed 8 units per character makes fitted widths predictable without a font. The context
// pointer is unused, so the test passes null.
int32_t eight_per_char(void*, std::string_view line) {
  return static_cast<int32_t>(line.size()) * 8;
}

TEST(TbGrid, FitNeverNarrowsAndKeepsDefaultLines) {
  TbGrid g = make(true, 2);
  g.def_lines = 2;
  // Writing def_lines directly bypasses tb_set_defaults, so the tops have to be rebuilt from row
  // 0.
  tb_recompute_tops(&g, 0);
  g.cells[0][0].text = "ab";                             // 16 + 5 < 40: stays 40
  // Lines are measured one by one and the widest counts: 10 characters give 80, while the whole
  // string with its breaks would give 128.
  g.cells[1][1].text = "abcdefghij\r\nx\r\ny";           // 80 + 5, 3 lines
  tb_set_label(&g.col_labels, 2, "abcdefghijkl", true);  // 96 + 5
  tb_fit(&g, eight_per_char, nullptr);
  EXPECT_EQ(tb_col_width(&g, 0), 40);
  EXPECT_EQ(tb_col_width(&g, 1), 85);
  EXPECT_EQ(tb_col_width(&g, 2), 101);
  // The row's text needs one line, but the default of two acts as a floor.
  EXPECT_EQ(tb_row_line_count(&g, 0), 2);
  EXPECT_EQ(tb_row_line_count(&g, 1), 3);
  EXPECT_EQ(g.lefts[3], 40 + 85 + 101);
}

// The arguments after the style are the current row and column, then the row and column counts. A
// -1 takes the current value, and row or column selection then sets the unused half to -1. Indexes
// equal to the count or below -1 are refused.
TEST(TbSel, NormalizeAndOrder) {
  struct Case {
    uint32_t style;
    int32_t row, col;
    bool ok;
    int32_t out_row, out_col;
  } cases[] = {
      {0, 1, 2, true, 1, 2},
      {0, -1, 2, true, 4, 2},  // -1 row: the current row
      {0, -1, -1, true, 4, 3},
      {TBS_SELROWS, 1, 2, true, 1, -1},
      {TBS_SELROWS, 1, -1, true, 1, -1},
      {TBS_SELCOLS, 1, 2, true, -1, 2},
      {0, 9, 0, false, 9, 0},
      {0, -2, 0, false, -2, 0},
      {0, 0, 5, false, 0, 5},
  };
  for (const Case& c : cases) {
    int32_t r = c.row, col = c.col;
    EXPECT_EQ(tb_sel_normalize(c.style, 4, 3, 9, 5, &r, &col), c.ok) << c.row << "," << c.col;
    if (c.ok) {
      EXPECT_EQ(r, c.out_row);
      EXPECT_EQ(col, c.out_col);
    }
  }
  // With no current cell, -1 has nothing to stand for and the request is refused.
  int32_t r = -1, col = -1;
  EXPECT_FALSE(tb_sel_normalize(0, -1, -1, 9, 5, &r, &col));
  std::vector<int32_t> list;
  EXPECT_TRUE(tb_sel_add(&list, 5, 1));
  EXPECT_TRUE(tb_sel_add(&list, 2, 3));
  EXPECT_TRUE(tb_sel_add(&list, 7, 1));
  EXPECT_TRUE(tb_sel_add(&list, -1, 0));
  EXPECT_FALSE(tb_sel_add(&list, 5, 1));
  // Entries sort by column first, then row, which is why (2, 3) comes last despite its small row.
  // A row of -1 sorts ahead within its column and survives packing into one integer.
  EXPECT_EQ(list, (std::vector<int32_t>{tb_sel_entry(-1, 0), tb_sel_entry(5, 1), tb_sel_entry(7, 1),
                                        tb_sel_entry(2, 3)}));
  EXPECT_EQ(tb_sel_row(list[0]), -1);
  EXPECT_EQ(tb_sel_column(list[0]), 0);
  // In column selection the entry (-1, 0) stands for the entire column, so row 99 is covered;
  // without that style the same query finds no match.
  EXPECT_TRUE(tb_sel_covers(list, TBS_SELCOLS, 99, 0));
  EXPECT_FALSE(tb_sel_covers(list, 0, 99, 0));
  EXPECT_TRUE(tb_sel_remove(&list, 7, 1));
  EXPECT_FALSE(tb_sel_remove(&list, 7, 1));
}

// The bar is enabled when content exceeds the client, and its range is the difference, capped at
// 65535. Beyond the cap one bar unit stands for more than one pixel: 200000 of travel gives a
// scale of about 3.05.
TEST(TbScroll, BarScales) {
  struct Case {
    int32_t content, client;
    bool enabled;
    int32_t range;
    int32_t pos_at_end;
  } cases[] = {
      {100, 200, false, 0, 0},
      {200, 200, false, 0, 0},
      {300, 200, true, 100, 100},
      {65535 + 200, 200, true, 65535, 65535},
      {65536 + 200, 200, true, 65535, 65535},
      {200000 + 200, 200, true, 65535, 65535},
  };
  for (const Case& c : cases) {
    TbBar b = tb_bar(c.content, c.client);
    EXPECT_EQ(b.enabled, c.enabled) << c.content;
    EXPECT_EQ(b.range, c.range) << c.content;
    if (b.enabled) {
      EXPECT_EQ(tb_bar_pos(c.content - c.client, b.scale), c.pos_at_end) << c.content;
      // The thumb at the end scrolls to the end.
      EXPECT_GE(static_cast<int32_t>(b.range * b.scale + 0.5), c.content - c.client - 1);
    }
  }
}

// Position plus amount stays between 0 and 100, the content of 200 less the client of 100. A line
// right from 0 moves 41, but from 80 just the remaining 20.
TEST(TbScroll, HorizontalAmounts) {
  TbGrid g = make(false, 2);  // 5 columns of 40: content 200
  struct Case {
    int32_t code, position, client, amount;
  } cases[] = {
      {SB_LINERIGHT, 0, 100, 41},
      {SB_LINERIGHT, 100, 100, 0},  // at the end nothing moves
      {SB_LINERIGHT, 80, 100, 20},
      {SB_LINELEFT, 0, 100, 0},
      {SB_LINELEFT, 50, 100, -10},  // column 1 cut at the left: show its left
      {SB_LINELEFT, 80, 100, -40},  // column 2 shows whole: back one column
      {SB_PAGERIGHT, 0, 100, 80},   // column under x 100 is 2, left 80
      {SB_PAGERIGHT, 90, 100, 10},
      {SB_PAGELEFT, 100, 100, -60},  // column under -100+100=0 is 0; next is 1 (left 40)
      {SB_PAGELEFT, 0, 100, 0},
      {SB_THUMBTRACK, 0, 100, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tb_hscroll_amount(&g, c.code, c.position, c.client), c.amount)
        << c.code << " at " << c.position;
}

// Paging down divides the client by the row height plus one: 100 / 18 is 5 rows, or 85. Near the
// ends the step shrinks to what is left: from 235 it is 5, as the last position is 240.
TEST(TbScroll, VerticalAmounts) {
  TbGrid g = make(false, 20);  // rows of 17, content 340
  int32_t s = kT + 2 + 0 + 2;
  struct Case {
    int32_t code, position, client, amount;
  } cases[] = {
      {SB_LINEDOWN, 0, 100, s},   {SB_LINEUP, 0, 100, 0},
      {SB_LINEUP, 5, 100, -5},    {SB_PAGEDOWN, 0, 100, s * (100 / (s + 1))},
      {SB_PAGEDOWN, 235, 100, 5}, {SB_PAGEUP, 30, 100, -30},
      {SB_LINEDOWN, 240, 100, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tb_vscroll_amount(&g, c.code, c.position, c.client), c.amount)
        << c.code << " at " << c.position;
}

// An item past the right edge moves the view just far enough to show its end: 120 + 40 - 100 = 60.
// With limit set the target is capped at content less client, so 160 + 100 - 100 = 160 becomes
// 150, and from offset 50 the delta is 100 instead of 110.
TEST(TbScroll, ViewDeltasAndKeepValid) {
  struct Case {
    int32_t start, size, offset, client, content;
    bool limit;
    int32_t delta;
  } cases[] = {
      {0, 40, 0, 100, 200, true, 0},      // already shown
      {120, 40, 0, 100, 200, true, 60},   // right of the view
      {80, 40, 0, 100, 200, true, 20},    // cut at the right
      {40, 40, 60, 100, 200, true, -20},  // cut at the left
      {0, 300, 50, 100, 400, true, -50},  // wider than the view: its left edge
      {0, 300, 0, 100, 400, true, 0},
      {160, 40, 0, 100, 200, true, 100},    // last column: to the end, not past it
      {160, 100, 50, 100, 250, true, 100},  // would pass the content's end
      {160, 100, 50, 100, 250, false, 110},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tb_view_delta(c.start, c.size, c.offset, c.client, c.content, c.limit), c.delta)
        << c.start << "+" << c.size << " @" << c.offset;
  // The offset is held between 0 and content less client; when the client is larger than the
  // content, the result is 0, not a negative number.
  EXPECT_EQ(tb_keep_valid(150, 100, 200), 100);
  EXPECT_EQ(tb_keep_valid(150, 300, 200), 0);
  EXPECT_EQ(tb_keep_valid(50, 100, 200), 50);
}

}  // namespace
