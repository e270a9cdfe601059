// The table control's painting: cells, labels, grid lines and the focus
// rectangle; text formatting, justification and overflow; invalidation;
// the scroll bars and scrolling.
#include <algorithm>
#include <cstring>

#include "foundation/xarray.h"
#include "platform/winctl.h"
#include "uif/nt/ntwidget.h"
#include "uif/nt/tbcontrol.h"
#include "uif/nt/tbscroll.h"
#include "uif/uifsrc/uif.h"
#include "uif/widgets/uiftabledata.h"

// Formatted texts go through a ring of reusable buffers so that a callback
// may answer with a buffer of its own; each grows to fit its text.
static std::string g_ring[256];
// Index of the slot the next copy overwrites. A pointer from ring_copy therefore stays good until
// 256 further copies have been made, and then its text changes under the holder.
static int g_ring_next = 0;

// Null passes through without using up a slot.
static const char* ring_copy(const char* text) {
  if (text == nullptr) return nullptr;
  std::string& slot = g_ring[g_ring_next];
  g_ring_next = (g_ring_next + 1) % 256;
  slot.assign(text);
  return slot.c_str();
}

// Without a format callback this returns the cell's stored string itself, or null when it is
// empty. With one, the callback gets a copy and its answer is copied again, so a call can use two
// ring slots and a result outlives at least 127 further calls. The callback may set *justify, but
// it can also be handed a null pointer there, as draw_cell_text does.
const char* tb_display_text(TableControl* tc, int32_t row, int32_t column, int32_t* justify) {
  const std::string& own = tc->grid.cells[column][row].text;
  if (tc->format == nullptr) return own.empty() ? nullptr : own.c_str();
  // The callback's parameter is not const, so it works on a ring copy and cannot alter the stored
  // cell text by writing to it.
  const char* copy = ring_copy(own.empty() ? nullptr : own.c_str());
  char* answer = tc->format(tc->self, row, column, const_cast<char*>(copy), justify);
  return ring_copy(answer);
}

// Tells whether hwnd shows cells, either the scrolling area or a locked window. *locked is set in
// every case, and is true only for a match in the locked list.
bool tb_is_cell_window(const TableControl* tc, HWND hwnd, bool* locked) {
  *locked = false;
  if (hwnd == tc->cells.wnd) return true;
  for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next)
    if (lc->cell.wnd == hwnd) {
      *locked = true;
      return true;
    }
  return false;
}

// Locked columns do not move with the horizontal scroll, so their offset is 0. Screen x is the
// grid x minus this value.
int32_t tb_hoff_of_column(const TableControl* tc, int32_t column) {
  return tb_is_locked(&tc->grid, column) ? 0 : tc->hpos;
}

// ---- Justification through the component's model ----

static const Table_data* table_data_of(const TableControl* tc) {
  // The component's data is reached through the window's user data and then its widget. A break at
  // any step is reported through tb_error and gives null, which callers must handle.
  const NtWidget* w = reinterpret_cast<const NtWidget*>(GetWindowLongPtrA(tc->self, GWLP_USERDATA));
  if (w == nullptr) {
    tb_error("Cannot get NtWidget out of table GWL_USERDATA");
    return nullptr;
  }
  if (w->component == nullptr) {
    tb_error("NtWidget has no component");
    return nullptr;
  }
  const Table_data* td = static_cast<const Table_data*>(w->component->class_data);
  if (td == nullptr) tb_error("No userdata (Table_data) off table component");
  return td;
}

// Any code other than center or right falls back to left.
static UINT justify_flags(int32_t code) {
  return code == UIF_JUSTIFY_CENTER ? DT_CENTER : code == UIF_JUSTIFY_RIGHT ? DT_RIGHT : DT_LEFT;
}

// The list may be missing or shorter than the number of columns. Columns past its end are
// left-justified.
static int32_t list_code(const int32_t* list, int32_t column) {
  if (list == nullptr || column >= XAR_COUNT(&list)) return UIF_JUSTIFY_LEFT;
  return list[column];
}

// ---- Cells ----

struct CellBox {
  RECT screen;
  HDC dc;
};

// Turns grid coordinates into window coordinates, with right and bottom exclusive. With a left of
// 200, a width of 80 and an hpos of 150, an unlocked cell covers x 50 to 130 and a locked one 200
// to 280.
static RECT screen_rect(const TableControl* tc, int32_t row, int32_t column) {
  const TbGrid& g = tc->grid;
  int32_t h = tb_hoff_of_column(tc, column);
  return RECT{g.lefts[column] - h, g.tops[row] - tc->vpos,
              g.lefts[column] + tb_col_width(&g, column) - h,
              g.tops[row] + tb_row_height(&g, row) - tc->vpos};
}

// Measures line by line, because a text may hold several lines; a text without lines gives 0.
static int32_t widest(HDC dc, std::string_view text) {
  int32_t most = 0;
  int32_t n = tb_text_line_count(text);
  for (int32_t i = 0; i < n; ++i) most = std::max(most, tb_line_width(dc, tb_text_line(text, i)));
  return most;
}

// Draws lines downwards until one would start at or below limit, the row's line count is used up
// or the text ends. With a line height of 16, a gap of 2, a first top of 4 and a limit of 38,
// lines start at 4 and 22, and the one at 40 is dropped.
static void draw_lines(const TableControl* tc, HDC dc, std::string_view text, RECT box,
                       int32_t limit, int32_t lines, UINT flags) {
  const TbMetrics& m = tc->grid.m;
  for (int32_t i = 0; box.top < limit && i < lines && i < tb_text_line_count(text); ++i) {
    std::string_view line = tb_text_line(text, i);
    // DrawTextA takes a rectangle it may write to, so it gets a copy and box keeps its exact step
    // from line to line.
    RECT r = box;
    DrawTextA(dc, line.data(), static_cast<int>(line.size()), &r, flags);
    box.top += m.line_height + m.line_gap;
    box.bottom += m.line_height + m.line_gap;
  }
}

static bool text_blank(const char* text) { return text == nullptr || tb_text_blank(text); }

// Without TBS_OVERFLOW the text stays within the cell's margins. With it, a non-blank text may run
// up to the cell's right edge, and a blank cell shows the part of a left neighbour's text that
// reaches it. Each cell thus draws its own share of an overflowing text.
static void draw_cell_text(TableControl* tc, HDC dc, int32_t row, int32_t column, const RECT& cell,
                           const char* text, UINT justify) {
  const TbMetrics& m = tc->grid.m;
  const TbGrid& g = tc->grid;
  RECT box{cell.left + m.left_margin, cell.top + m.top_margin,
           cell.right - m.right_margin - m.vgrid, cell.top + m.top_margin + m.line_height - 1};
  int32_t limit = cell.bottom - m.bottom_margin - m.hgrid;
  int32_t lines = tb_row_line_count(&g, row);
  UINT flags = justify | DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM;
  if (!(tc->style & TBS_OVERFLOW)) {
    if (text != nullptr) draw_lines(tc, dc, text, box, limit, lines, flags);
    return;
  }
  if (!text_blank(text)) {
    box.right = cell.right;
    draw_lines(tc, dc, text, box, limit, lines, flags);
    return;
  }
  // Blank: continue the nearest non-blank text to the left of the row.
  int32_t first = tb_is_locked(&g, column) ? 0 : std::max(tb_first_unlocked(&g), 0);
  // The search stops at column 0 for a locked cell and at the first unlocked column for others, so
  // a text is not continued across the boundary between locked and scrolling cells.
  for (int32_t c = column - 1; c >= first; --c) {
    const char* left_text = tb_display_text(tc, row, c, nullptr);
    if (text_blank(left_text)) continue;
    int32_t need = widest(dc, left_text) + m.left_margin + m.right_margin + m.vgrid;
    // The box starts where the neighbour's own text starts, not at this cell, so that the letters
    // line up across the cells. This also draws over the cells in between, which is why rows are
    // painted from right to left.
    box.left = g.lefts[c] - tb_hoff_of_column(tc, c) + m.left_margin;
    box.right = cell.right;
    bool fits = need <= tb_col_width(&g, c);
    // A text that fits its own column does not spill. Otherwise it must be long enough to reach
    // this cell: for a text start at 103 and a need of 127, a cell at 150 is 47 away and is drawn,
    // while one at 250 is 147 away and stays blank.
    if (!fits && cell.left - box.left < need)
      draw_lines(tc, dc, left_text, box, limit, lines,
                 DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM);
    // Only the nearest non-blank cell counts. If its text does not reach this far, texts further
    // left are not tried, since that cell would cover them.
    return;
  }
}

// Paints one whole cell: background, text, then grid lines. It draws on the DC from tb_cell_dc
// rather than one from BeginPaint, so it can also be called outside WM_PAINT. The fill wipes out a
// focus rectangle in the cell, and drawing it again is left to the caller. Positions outside the
// grid are ignored.
void tb_paint_cell(TableControl* tc, int32_t row, int32_t column) {
  TbGrid& g = tc->grid;
  if (row < 0 || row >= g.rows || column < 0 || column >= g.columns) return;
  HDC dc = tb_cell_dc(tc, column);
  HBRUSH* last = tb_cell_brush(tc, column);
  if (dc == nullptr || last == nullptr) return;
  // *last records which brush, and with it which text and background colours, the DC was last set
  // up for. The three must change together: a highlighted cell leaves the highlight brush here,
  // and that mismatch makes the next plain cell restore the window colours.
  if (*last != tb_shared.window_brush) {
    *last = tb_shared.window_brush;
    SetTextColor(dc, tb_shared.window_text);
    SetBkColor(dc, tb_shared.window_colour);
  }
  // With TBS_REPAINTROW the current cell keeps the window colours even when the selection covers
  // it.
  bool current = row == tc->cur_row && column == tc->cur_col;
  if (tb_sel_covers(tc->sel.entries, tc->style, row, column) &&
      !(current && (tc->style & TBS_REPAINTROW))) {
    *last = tb_shared.highlight_brush;
    SetTextColor(dc, tb_shared.highlight_text);
    SetBkColor(dc, tb_shared.highlight_colour);
  }
  RECT r = screen_rect(tc, row, column);
  // The grid pen must overwrite what is below it, so the drawing mode is set explicitly and the
  // previous one is put back at the end.
  int rop = SetROP2(dc, R2_COPYPEN);
  FillRect(dc, &r, *last);
  // This starting value means that no choice was made. If it is still there after formatting, the
  // column's entry in the component's list decides, and left is used when there is no table data.
  int32_t code = TB_JUSTIFY_COLUMN;
  const char* text = tb_display_text(tc, row, column, &code);
  if (code == TB_JUSTIFY_COLUMN) {
    const Table_data* td = table_data_of(tc);
    code = td != nullptr ? list_code(td->column_justify, column) : UIF_JUSTIFY_LEFT;
  }
  UINT justify = justify_flags(code);
  const TbMetrics& m = g.m;
  // A text too wide for its column is drawn from the left, so its beginning stays visible. With
  // margins of 3 and 3 and a grid line of 1, a 78 pixel text needs 85 and loses its right or
  // center justification in an 80 pixel column.
  if (justify != DT_LEFT && text != nullptr &&
      widest(dc, text) + m.left_margin + m.right_margin + m.vgrid > tb_col_width(&g, column))
    justify = DT_LEFT;
  // Transparent mode keeps the text from painting a background box of its own over the fill.
  int mode = SetBkMode(dc, TRANSPARENT);
  draw_cell_text(tc, dc, row, column, r, text, justify);
  SetBkMode(dc, mode);
  if (tc->style & TBS_GRID) {
    HGDIOBJ old = SelectObject(dc, tb_shared.grid_pen);
    // Only the bottom and right edges are drawn; the other two sides are the lines of the
    // neighbouring cells. The path ends one pixel above the cell because a thin line leaves out
    // its end point.
    POINT pts[3] = {{r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}, {r.right - 1, r.top - 1}};
    Polyline(dc, pts, 3);
    SelectObject(dc, old);
  }
  SetROP2(dc, rop);
}

// Draws in XOR mode, so a second call with the same cell and pen erases the rectangle. A caller
// must erase it before changing the current cell or extend_mode, or the old outline stays on the
// screen.
void tb_draw_focus(TableControl* tc) {
  if (tc->cur_row < 0 || tc->cur_col < 0) return;
  HDC dc = tb_cell_dc(tc, tc->cur_col);
  if (dc == nullptr) return;
  RECT r = screen_rect(tc, tc->cur_row, tc->cur_col);
  const TbMetrics& m = tc->grid.m;
  // Stays inside the cell's own grid lines, so that inverting the outline does not touch them.
  int32_t right = r.right - m.vgrid - 1, bottom = r.bottom - m.hgrid - 1;
  POINT pts[5] = {
      {r.left, r.top}, {right, r.top}, {right, bottom}, {r.left, bottom}, {r.left, r.top}};
  HGDIOBJ old = SelectObject(dc, tc->extend_mode ? tb_shared.extend_pen : tb_shared.focus_pen);
  int rop = SetROP2(dc, R2_XORPEN);
  Polyline(dc, pts, 5);
  SetROP2(dc, rop);
  SelectObject(dc, old);
}

// Finds the rows and columns under the update rectangle by hit-testing its corners, clamps them to
// the columns this window shows, and repaints those cells whole.
static void paint_cells(TableControl* tc, HWND hwnd, const RECT& update) {
  TbGrid& g = tc->grid;
  if (g.rows <= 0) return;
  bool locked = false;
  tb_is_cell_window(tc, hwnd, &locked);
  int32_t hoff = locked ? 0 : tc->hpos;
  int32_t r0, c0, r1, c1, dummy;
  tb_hit(&g, locked, hoff, tc->vpos, update.left, update.top, &r0, &c0);
  // The update rectangle's right and bottom are exclusive, so the last covered pixel is one less.
  tb_hit(&g, locked, hoff, tc->vpos, update.left, update.bottom - 1, &r1, &dummy);
  tb_hit(&g, locked, hoff, tc->vpos, update.right - 1, update.top, &dummy, &c1);
  int32_t lo = locked ? 0 : std::max(tb_first_unlocked(&g), 0);
  int32_t hi = locked ? g.locked - 1 : g.columns - 1;
  if (r0 < 0) r0 = 0;
  if (c0 < lo) c0 = lo;
  // No row is hit when the rectangle reaches below the last one, so painting goes on to the end of
  // the grid. The same applies to columns below.
  if (r1 < 0) r1 = g.rows - 1;
  if (c1 < 0 || c1 > hi) c1 = hi;
  bool focus_here = false;
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c1; c >= c0; --c) {
      // Columns go from right to left because a blank cell that continues a neighbour's text draws
      // over the cells to its left. Painting those afterwards covers the excess.
      tb_paint_cell(tc, r, c);
      if (r == tc->cur_row && c == tc->cur_col) focus_here = true;
    }
  // The rectangle is drawn once, after all cells, and only if its cell was repainted. Otherwise it
  // is still on the screen, and the XOR would erase it.
  if (focus_here) tb_draw_focus(tc);
  tb_set_editor(tc);
}

LRESULT CALLBACK tb_cells_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TableControl* tc = tb_parent_record(hwnd);
  if (tc == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The DC from BeginPaint is not used for the cells. The call is needed for the update
      // rectangle and to mark the area as painted, without which WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      paint_cells(tc, hwnd, ps.rcPaint);
      EndPaint(hwnd, &ps);
      tb_update_scrollbars(tc);
      return 0;
    }
    case WM_SIZE:
      // Scroll positions are measured against the scrolling area, so a size change of a locked
      // window does not affect them.
      if (hwnd == tc->cells.wnd) tb_keep_positions_valid(tc);
      return 0;
    default: {
      bool done = false;
      LRESULT res = tb_cells_input(tc, hwnd, msg, wp, lp, &done);
      return done ? res : DefWindowProcA(hwnd, msg, wp, lp);
    }
  }
}

// ---- Labels ----

static void paint_col_labels(TableControl* tc, HWND hwnd, HDC dc, const RECT& update) {
  if (!tc->collabels_shown) return;
  TbGrid& g = tc->grid;
  // Every window other than the main label window is taken to belong to locked columns.
  bool locked = hwnd != tc->collabels.wnd;
  int32_t lo = locked ? 0 : std::max(tb_first_unlocked(&g), 0);
  int32_t hi = locked ? g.locked - 1 : g.columns - 1;
  if (!locked && tb_first_unlocked(&g) < 0) return;
  int32_t off = locked ? 0 : tc->hpos;
  RECT client;
  GetClientRect(hwnd, &client);
  int32_t t = g.m.line_height;
  const Table_data* td = nullptr;
  bool looked = false;
  for (const TbLabel& l : g.col_labels) {
    int32_t c = l.index;
    if (c < lo || c > hi) continue;
    int32_t left = g.lefts[c], right = left + tb_col_width(&g, c) - 1;
    // The labels are expected in ascending column order: the first one right of the update area
    // ends the loop. Adding off turns the update rectangle into grid coordinates.
    if (left > update.right + off - 1) break;
    if (right < update.left + off) continue;
    // The table data is fetched at most once, and only when some label needs painting, so an
    // update that touches none reports no error.
    if (!looked) {
      td = table_data_of(tc);
      looked = true;
    }
    if (td == nullptr) return;
    UINT flags =
        justify_flags(list_code(td->header_justify, c)) | DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM;
    // Labels keep a quarter of a line free at the top. With a line height of 16 the first line
    // covers 4 to 20 and the second 20 to 36.
    RECT box{left + g.m.left_margin - off, t / 4, right - off - g.m.right_margin - g.m.vgrid,
             t / 4 + t};
    FillRect(dc, &box, tb_shared.window_brush);
    int32_t n = tb_text_line_count(l.text);
    for (int32_t i = 0; i < n && box.top < client.bottom - t / 4; ++i) {
      std::string_view line = tb_text_line(l.text, i);
      RECT r = box;
      DrawTextA(dc, line.data(), static_cast<int>(line.size()), &r, flags);
      box.top += t;
      box.bottom += t;
    }
  }
}

// Returns null for a window that shows no column labels; its WM_PAINT is then completed without
// drawing.
static HDC label_dc(TableControl* tc, HWND hwnd) {
  if (hwnd == tc->collabels.wnd) return tc->collabels.dc;
  for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next)
    if (lc->label.wnd == hwnd) return lc->label.dc;
  return nullptr;
}

LRESULT CALLBACK tb_collabels_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TableControl* tc = tb_parent_record(hwnd);
  if (msg != WM_PAINT || tc == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  HDC dc = label_dc(tc, hwnd);
  if (dc != nullptr) paint_col_labels(tc, hwnd, dc, ps.rcPaint);
  EndPaint(hwnd, &ps);
  return 0;
}

static void paint_row_labels(TableControl* tc, HWND hwnd, const RECT& update) {
  TbGrid& g = tc->grid;
  // A width below 1 means that no row labels are shown.
  if (tc->rowlabel_width < 1) return;
  HDC dc = tc->rowlabels.dc;
  RECT client;
  GetClientRect(hwnd, &client);
  const TbMetrics& m = g.m;
  for (const TbLabel& l : g.row_labels) {
    int32_t r = l.index;
    // The labels are expected in ascending row order, so the first one past the grid ends the
    // loop, as does the first one below the update area.
    if (r >= g.rows) break;
    int32_t top = g.tops[r], bottom = top + tb_row_height(&g, r) - 1;
    if (top > tc->vpos + update.bottom - 1) break;
    if (bottom < tc->vpos + update.top) continue;
    // The whole row band is cleared across the window, so nothing of a longer earlier label
    // remains.
    RECT band{0, top - tc->vpos, client.right, bottom + 1 - tc->vpos};
    FillRect(dc, &band, tb_shared.window_brush);
    RECT box{1, top - tc->vpos + m.top_margin, client.right - 1,
             top - tc->vpos + m.top_margin + m.line_height};
    int32_t limit = bottom + 1 - tc->vpos - m.bottom_margin - m.hgrid;
    int32_t lines = tb_row_line_count(&g, r);
    for (int32_t i = 0; box.top < limit && i < lines && i < tb_text_line_count(l.text); ++i) {
      std::string_view line = tb_text_line(l.text, i);
      RECT rr = box;
      DrawTextA(dc, line.data(), static_cast<int>(line.size()), &rr,
                DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM);
      box.top += m.line_height + m.line_gap;
      box.bottom += m.line_height + m.line_gap;
    }
  }
}

LRESULT CALLBACK tb_rowlabels_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TableControl* tc = tb_parent_record(hwnd);
  if (msg != WM_PAINT || tc == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  paint_row_labels(tc, hwnd, ps.rcPaint);
  EndPaint(hwnd, &ps);
  return 0;
}

// ---- Invalidation ----

static void invalidate_part(TableControl* tc, HWND hwnd, int32_t hoff, int32_t r0, int32_t r1,
                            int32_t c0, int32_t c1) {
  const TbGrid& g = tc->grid;
  // The rectangle goes one pixel past the last cell on the right and at the bottom.
  RECT r{g.lefts[c0] - hoff, g.tops[r0] - tc->vpos, g.lefts[c1] + tb_col_width(&g, c1) - hoff + 1,
         g.tops[r1] + tb_row_height(&g, r1) - tc->vpos + 1};
  RECT client;
  GetClientRect(hwnd, &client);
  RECT clipped;
  // No erase is requested, since each cell fills its own background and erasing first would only
  // flicker.
  if (IntersectRect(&clipped, &r, &client)) InvalidateRect(hwnd, &clipped, 0);
}

// Ignores empty, reversed or out-of-range ranges. A range crossing the locked boundary is split:
// with 2 locked columns, columns 0 to 4 become 0 to 1 in the locked window with offset 0, and 2 to
// 4 in the scrolling area with hpos.
void tb_invalidate_range(TableControl* tc, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
  const TbGrid& g = tc->grid;
  if (g.rows <= 0 || r0 < 0 || r1 >= g.rows || r0 > r1 || c0 < 0 || c1 >= g.columns || c0 > c1)
    return;
  if (tb_is_locked(&g, c0)) {
    int32_t last_locked = g.locked - 1;
    invalidate_part(tc, tb_cell_window(tc, c0), 0, r0, r1, c0, std::min(c1, last_locked));
    if (c1 <= last_locked) return;
    c0 = last_locked + 1;
  }
  invalidate_part(tc, tc->cells.wnd, tc->hpos, r0, r1, c0, c1);
}

// Invalidates the part of a rectangle inside the window's client area
// (nothing for a rectangle scrolled out of view).
static void invalidate_visible(HWND w, const RECT& r) {
  if (w == nullptr) return;
  RECT client, clipped;
  GetClientRect(w, &client);
  if (IntersectRect(&clipped, &r, &client)) InvalidateRect(w, &clipped, 0);
}

// A value of -1 is a wildcard: a row of -1 means the whole column and a column of -1 the whole
// row. Both at once is reported as an error. With update_now the cells are painted before the call
// returns, otherwise with the next WM_PAINT.
void tb_invalidate_rowcol(TableControl* tc, int32_t row, int32_t column, bool update_now) {
  const TbGrid& g = tc->grid;
  if (row == -1 && column == -1) {
    tb_error("InvalidateCellsRowCol: Illegal row/column combination (%d,%d)", row, column);
    return;
  }
  if (row >= g.rows || column >= g.columns) return;
  if (row >= 0 && column >= 0) {
    invalidate_visible(tb_cell_window(tc, column), screen_rect(tc, row, column));
  } else if (column >= 0) {
    HWND w = tb_cell_window(tc, column);
    if (w == nullptr) {
      tb_error("InvalidateCellsRowCol: No lc in database (%d, %d)", row, column);
      return;
    }
    RECT client;
    GetClientRect(w, &client);
    int32_t h = tb_hoff_of_column(tc, column);
    invalidate_visible(w, RECT{g.lefts[column] - h, 0,
                               g.lefts[column] + tb_col_width(&g, column) - h, client.bottom});
  } else if (row >= 0) {
    // A row crosses every cell window, so each gets the same band. Its huge right edge only means
    // the full width, as invalidate_visible cuts it to the client area.
    int32_t top = g.tops[row] - tc->vpos, bottom = top + tb_row_height(&g, row);
    for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next)
      invalidate_visible(lc->cell.wnd, RECT{0, top, 1 << 30, bottom});
    if (tb_first_unlocked(&g) >= 0)
      invalidate_visible(tc->cells.wnd, RECT{0, top, 1 << 30, bottom});
  }
  if (update_now) tb_update_cell_windows(tc);
}

// UpdateWindow paints at once, but only where something was invalidated before; elsewhere it does
// nothing.
void tb_update_cell_windows(TableControl* tc) {
  UpdateWindow(tc->cells.wnd);
  for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next) UpdateWindow(lc->cell.wnd);
}

// Background erase is requested here because cell painting does not clear the area beyond the last
// row and column.
void tb_repaint_all(TableControl* tc) {
  InvalidateRect(tc->cells.wnd, nullptr, 1);
  for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next)
    InvalidateRect(lc->cell.wnd, nullptr, 1);
  tb_update_cell_windows(tc);
  InvalidateRect(tc->collabels.wnd, nullptr, 1);
  UpdateWindow(tc->collabels.wnd);
  for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next) {
    InvalidateRect(lc->label.wnd, nullptr, 1);
    UpdateWindow(lc->label.wnd);
  }
  InvalidateRect(tc->rowlabels.wnd, nullptr, 1);
  UpdateWindow(tc->rowlabels.wnd);
}

// Visible columns of the cell area: first and last under its client width.
static void visible_columns(TableControl* tc, int32_t* first, int32_t* last) {
  RECT client;
  GetClientRect(tc->cells.wnd, &client);
  int32_t r;
  const TbGrid& g = tc->grid;
  // Probes at y 0 with a vertical offset of 0, so the result depends on hpos alone and not on the
  // rows scrolled into view.
  tb_hit(&g, false, tc->hpos, 0, 0, 0, &r, first);
  tb_hit(&g, false, tc->hpos, 0, client.right - 1, 0, &r, last);
  if (*first < 0) *first = std::max(tb_first_unlocked(&g), 0);
  if (*last < 0) *last = g.columns - 1;
}

// Only invalidates the row, so the focus rectangle is restored by the WM_PAINT that follows.
void tb_redraw_row(TableControl* tc, int32_t row) {
  int32_t first, last;
  if (tb_first_unlocked(&tc->grid) >= 0) {
    visible_columns(tc, &first, &last);
    tb_invalidate_range(tc, row, row, first, last);
  }
  if (tc->grid.locked > 0) tb_invalidate_range(tc, row, row, 0, tc->grid.locked - 1);
}

// Paints at once, without WM_PAINT, and from right to left so that overflowing texts come out
// right. It does not draw the focus rectangle again.
void tb_repaint_row_visible(TableControl* tc, int32_t row) {
  if (row < 0 || row >= tc->grid.rows) return;
  if (tb_first_unlocked(&tc->grid) >= 0) {
    int32_t first, last;
    visible_columns(tc, &first, &last);
    for (int32_t c = last; c >= first; --c) tb_paint_cell(tc, row, c);
  }
  for (int32_t c = tc->grid.locked - 1; c >= 0; --c) tb_paint_cell(tc, row, c);
}

// ---- Scroll bars and scrolling ----

void tb_update_scrollbars(TableControl* tc) {
  const TbGrid& g = tc->grid;
  // Without rows both bars are disabled, and their stored scales stay as they were.
  if (g.rows <= 0) {
    EnableWindow(tc->hscroll.wnd, 0);
    EnableWindow(tc->vscroll.wnd, 0);
    return;
  }
  RECT client;
  GetClientRect(tc->cells.wnd, &client);
  TbBar h = tb_bar(tb_content_width(&g), client.right);
  // The scale is kept because tb_hscroll needs it to turn a thumb position back into pixels.
  tc->hscale = h.scale;
  EnableWindow(tc->hscroll.wnd, h.enabled);
  if (h.enabled) {
    SetScrollRange(tc->hscroll.wnd, SB_CTL, 0, h.range, 1);
    SetScrollPos(tc->hscroll.wnd, SB_CTL, tb_bar_pos(tc->hpos, h.scale), 1);
  }
  int32_t content_h = tb_content_height(&g);
  TbBar v = tb_bar(content_h, client.bottom);
  tc->vscale = v.scale;
  bool v_on = content_h >= client.bottom;
  EnableWindow(tc->vscroll.wnd, v_on);
  if (v_on) {
    SetScrollRange(tc->vscroll.wnd, SB_CTL, 0, v.range, 1);
    SetScrollPos(tc->vscroll.wnd, SB_CTL, tb_bar_pos(tc->vpos, v.scale), 1);
  }
}

// Moves the views by (dx, dy) grid pixels (positive: the view moves right
// or down) and updates the positions.
void tb_scroll_by(TableControl* tc, int32_t dx, int32_t dy, bool update) {
  if (dx == 0 && dy == 0) return;
  // The picture moves against the view, hence the minus signs. Column labels follow only dx; row
  // labels and locked cells follow only dy.
  ScrollWindow(tc->cells.wnd, -dx, -dy, nullptr, nullptr);
  if (dx != 0) ScrollWindow(tc->collabels.wnd, -dx, 0, nullptr, nullptr);
  if (dy != 0) {
    if (tc->rowlabels.wnd != nullptr) ScrollWindow(tc->rowlabels.wnd, 0, -dy, nullptr, nullptr);
    for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next)
      ScrollWindow(lc->cell.wnd, 0, -dy, nullptr, nullptr);
  }
  // The positions must change before the UpdateWindow calls below, because the uncovered strips
  // are painted from hpos and vpos. With update false those strips wait for a later paint.
  tc->hpos += dx;
  tc->vpos += dy;
  if (update) {
    UpdateWindow(tc->rowlabels.wnd);
    UpdateWindow(tc->collabels.wnd);
    tb_update_cell_windows(tc);
  }
}

void tb_hscroll(TableControl* tc, int32_t code, int32_t thumb) {
  RECT client;
  GetClientRect(tc->cells.wnd, &client);
  if (code == SB_THUMBTRACK) {
    // Thumb positions are 16-bit, so wide contents use scaled ones: a thumb of 30000 at a scale of
    // 2.0 means pixel 60000.
    int32_t target = static_cast<int32_t>(static_cast<uint16_t>(thumb) * tc->hscale);
    int32_t change = target - tc->hpos;
    // A move shorter than the view can reuse part of the picture. After a longer one nothing on
    // the screen remains useful, so the position is set directly and everything is repainted.
    if (std::abs(change) < client.right) {
      tb_scroll_by(tc, change, 0, true);
    } else {
      tc->hpos = target;
      InvalidateRect(tc->cells.wnd, nullptr, 1);
      InvalidateRect(tc->collabels.wnd, nullptr, 1);
      UpdateWindow(tc->cells.wnd);
      UpdateWindow(tc->collabels.wnd);
    }
    return;
  }
  int32_t amount = tb_hscroll_amount(&tc->grid, code, tc->hpos, client.right);
  tb_scroll_by(tc, amount, 0, true);
}

void tb_vscroll(TableControl* tc, int32_t code, int32_t thumb) {
  RECT client;
  GetClientRect(tc->cells.wnd, &client);
  if (code == SB_THUMBTRACK) {
    int32_t target = static_cast<int32_t>(static_cast<uint16_t>(thumb) * tc->vscale);
    int32_t change = target - tc->vpos;
    if (std::abs(change) < client.bottom) {
      tb_scroll_by(tc, 0, change, true);
    } else {
      // Rows move in all cell windows, so the locked ones must be repainted along with the
      // scrolling area and the row labels.
      tc->vpos = target;
      InvalidateRect(tc->cells.wnd, nullptr, 1);
      InvalidateRect(tc->rowlabels.wnd, nullptr, 1);
      for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next)
        InvalidateRect(lc->cell.wnd, nullptr, 1);
      UpdateWindow(tc->rowlabels.wnd);
      tb_update_cell_windows(tc);
    }
    return;
  }
  int32_t amount = tb_vscroll_amount(&tc->grid, code, tc->vpos, client.bottom);
  tb_scroll_by(tc, 0, amount, true);
}

// Scrolls as little as tb_view_delta finds necessary, and returns false for a cell outside the
// grid or without a window. With a null scrolled the result is painted at once; otherwise
// *scrolled tells whether the view moved, and the uncovered strips are left for the caller to
// update.
bool tb_ensure_visible(TableControl* tc, int32_t row, int32_t column, int32_t* scrolled) {
  const TbGrid& g = tc->grid;
  if (row < 0 || row >= g.rows || column < 0 || column >= g.columns) return false;
  bool locked = tb_is_locked(&g, column);
  HWND w = tb_cell_window(tc, column);
  if (w == nullptr) return false;
  RECT client;
  GetClientRect(w, &client);
  int32_t h = locked ? 0 : tc->hpos;
  int32_t dx = tb_view_delta(g.lefts[column], tb_col_width(&g, column), h, client.right,
                             tb_content_width(&g), !locked);
  // A locked column is not moved by hpos, so scrolling sideways could not bring it into view.
  if (locked) dx = 0;
  int32_t dy = tb_view_delta(g.tops[row], tb_row_height(&g, row), tc->vpos, client.bottom,
                             tb_content_height(&g), true);
  if (dx == 0 && dy == 0) {
    if (scrolled != nullptr) *scrolled = 0;
    return true;
  }
  tb_scroll_by(tc, dx, dy, scrolled == nullptr);
  if (scrolled != nullptr) *scrolled = 1;
  return true;
}

void tb_keep_positions_valid(TableControl* tc) {
  const TbGrid& g = tc->grid;
  if (g.rows <= 0 || g.columns <= 0) return;
  RECT client;
  GetClientRect(tc->cells.wnd, &client);
  // When the window grows past the end of the content, the view is pulled back: at hpos 600 with a
  // content of 1000 and a new width of 600, hpos becomes 400.
  tc->hpos = tb_keep_valid(tc->hpos, client.right, tb_content_width(&g));
  int32_t v = tb_keep_valid(tc->vpos, client.bottom, tb_content_height(&g));
  if (v != tc->vpos) {
    tc->vpos = v;
    InvalidateRect(tc->cells.wnd, nullptr, 0);
    InvalidateRect(tc->collabels.wnd, nullptr, 0);
  }
}
