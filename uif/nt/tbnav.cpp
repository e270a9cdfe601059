// The table control's current cell, selection and navigation: mouse and
// keys in the cell windows, ranges from an anchor, and the notifications.
#include <algorithm>

#include "platform/winctl.h"
#include "uif/nt/tbcontrol.h"
#include "uif/widgets/tablebox.h"

// Tracks the current cell and the selection, and turns the mouse and key messages of the cell
// windows into changes of both. tb_cells_input hands each message to its handler; a move then
// clears the old current cell, sets the new one, draws the focus, sets the editor and notifies.
// Ranges rest on shared state: an anchor, an extent as the far corner, and a snapshot of the
// selection at the start, from which range_to restores the cells a shrinking range leaves. A value
// of -1 means no current cell or no range.
static bool has_current(const TableControl* tc) { return tc->cur_row >= 0 && tc->cur_col >= 0; }

static void beep() { MessageBeep(0); }

// Answers whether there was a current cell, so a second call in a row does nothing and answers
// false.
bool tb_clear_current(TableControl* tc) {
  if (!has_current(tc)) return false;
  // Sent while cur_row and cur_col still name the edited cell, so a receiver can tell which one it
  // was.
  if (tc->edit_pending) tb_notify(tc, TBN_ENDEDIT);
  tc->edit_pending = 0;
  if (tc->strip_present && tb_col_editable(tc, tc->cur_col)) {
    SetWindowTextA(tc->strip.wnd, "");
    EnableWindow(tc->strip.wnd, 0);
  }
  int32_t old_row = tc->cur_row;
  // The focus has to be drawn over while the position is still known. With TBS_REPAINTROW the
  // order is reversed: the position goes first, so the row repaints as having no current cell.
  if (!(tc->style & TBS_REPAINTROW)) {
    tb_draw_focus(tc);
    tc->cur_row = tc->cur_col = -1;
  } else {
    tc->cur_row = tc->cur_col = -1;
    tb_repaint_row_visible(tc, old_row);
  }
  return true;
}

// Does no range check and does not erase an old focus, so callers pass a valid cell and call
// tb_clear_current first.
static void make_current(TableControl* tc, int32_t row, int32_t column) {
  tc->cur_row = row;
  tc->cur_col = column;
  // The row is repainted before the focus is drawn, or the repaint would cover it.
  if (tc->style & TBS_REPAINTROW) tb_repaint_row_visible(tc, row);
  tb_draw_focus(tc);
  tb_set_editor(tc);
}

void tb_set_current_at(TableControl* tc, HWND window, int32_t x, int32_t y) {
  tb_clear_current(tc);
  bool locked = false;
  tb_is_cell_window(tc, window, &locked);
  int32_t r, c;
  // tb_hit also answers true for a point above or left of the grid, with -1 for that half, so both
  // halves are tested. Locked columns do not scroll sideways, hence offset 0, while vpos applies
  // to all cell windows. A miss leaves no current cell but still notifies.
  if (tb_hit(&tc->grid, locked, locked ? 0 : tc->hpos, tc->vpos, x, y, &r, &c) && r >= 0 &&
      c >= 0) {
    tc->cur_row = r;
    tc->cur_col = c;
    if (tc->style & TBS_REPAINTROW) tb_repaint_row_visible(tc, r);
  }
  tb_draw_focus(tc);
  tb_set_editor(tc);
  tb_notify(tc, TBN_CURCELLCHANGE);
}

// A cell out of range answers false and leaves the old current cell alone. Otherwise the focus
// goes to the window that holds the column, locked or not.
bool tb_set_curcell(TableControl* tc, int32_t row, int32_t column) {
  if (row < 0 || row >= tc->grid.rows || column < 0 || column >= tc->grid.columns) return false;
  tb_clear_current(tc);
  make_current(tc, row, column);
  tb_notify(tc, TBN_CURCELLCHANGE);
  SetFocus(tb_cell_window(tc, column));
  return true;
}

// Scrolls back to the origin first, so that point (0, 0) of the main cell window is the grid's
// start and not some scrolled cell.
void tb_reestablish_current(TableControl* tc) {
  if (tc->hpos != 0 || tc->vpos != 0) {
    tc->hpos = tc->vpos = 0;
    tb_repaint_all(tc);
  }
  tb_set_current_at(tc, tc->cells.wnd, 0, 0);
}

// Current cell and selection are kept by position, so after an insert or delete they would name
// other cells. *had_current tells the caller whether there was a current cell to bring back.
void tb_prepare_shape_change(TableControl* tc, bool* had_current) {
  *had_current = tb_clear_current(tc);
  tb_sel_clear(tc);
  tc->sel_by_user = 0;
}

// ---- Selection entries ----

void tb_sel_add_entry(TableControl* tc, int32_t row, int32_t column, bool update_now) {
  if (tc->style & TBS_NOSEL) return;
  // Normalizing may rewrite row and column to suit the style, so the list and the repaint both use
  // the rewritten pair.
  if (!tb_sel_normalize(tc->style, tc->cur_row, tc->cur_col, tc->grid.rows, tc->grid.columns, &row,
                        &column))
    return;
  if (tb_sel_add(&tc->sel.entries, row, column)) tb_invalidate_rowcol(tc, row, column, update_now);
}

void tb_sel_remove_entry(TableControl* tc, int32_t row, int32_t column, bool update_now) {
  if (tc->style & TBS_NOSEL) return;
  if (!tb_sel_normalize(tc->style, tc->cur_row, tc->cur_col, tc->grid.rows, tc->grid.columns, &row,
                        &column))
    return;
  if (tb_sel_remove(&tc->sel.entries, row, column))
    tb_invalidate_rowcol(tc, row, column, update_now);
}

// With snapshot set, the answer is the state at the start of the range, not the present one.
bool tb_sel_is_selected(const TableControl* tc, int32_t row, int32_t column, bool snapshot) {
  if (tc->style & TBS_NOSEL) return false;
  if (!tb_sel_normalize(tc->style, tc->cur_row, tc->cur_col, tc->grid.rows, tc->grid.columns, &row,
                        &column))
    return false;
  return tb_sel_has(snapshot ? tc->sel.snapshot : tc->sel.entries, row, column);
}

void tb_sel_clear(TableControl* tc) {
  if (tc->style & TBS_NOSEL) return;
  if (tc->sel.entries.empty()) {
    tc->sel.snapshot.clear();
    return;
  }
  std::vector<int32_t> old;
  // The list is emptied before the cells are invalidated, so they repaint as unselected. One
  // update at the end paints them together.
  old.swap(tc->sel.entries);
  for (int32_t e : old) tb_invalidate_rowcol(tc, tb_sel_row(e), tb_sel_column(e), false);
  tc->sel.snapshot.clear();
  tb_update_cell_windows(tc);
}

// Moves the range's far corner to (row, column): cells leaving the range go
// back to their state in the snapshot, cells of the new range take the
// range's state (selected, or deselected for a deselecting range).
static void range_to(TableControl* tc, int32_t row, int32_t column, bool deselect) {
  if (tc->style & (TBS_NOSEL | TBS_SINGLESEL)) return;
  // No anchor means no range was started, for example after a shift click without a current cell.
  if (tc->anchor_row < 0 || tc->anchor_col < 0) return;
  TbRange old_r = tb_range(tc->anchor_row, tc->anchor_col, tc->extent_row, tc->extent_col);
  TbRange new_r = tb_range(tc->anchor_row, tc->anchor_col, row, column);
  // An extent of -1 means there is no earlier range to take back.
  if (tc->extent_row >= 0 && tc->extent_col >= 0)
    for (int32_t r = old_r.r0; r <= old_r.r1; ++r)
      for (int32_t c = old_r.c0; c <= old_r.c1; ++c) {
        // With the anchor at row 2 and the extent moving from row 5 to row 3 in one column, rows 4
        // and 5 leave the range and are restored.
        if (tb_range_has(new_r, r, c)) continue;
        bool was = tb_sel_is_selected(tc, r, c, true);
        // Only cells the range itself changed need undoing: a selecting range keeps those selected
        // beforehand, a deselecting one puts them back.
        if (!deselect && !was) tb_sel_remove_entry(tc, r, c, false);
        if (deselect && was) tb_sel_add_entry(tc, r, c, false);
      }
  for (int32_t r = new_r.r0; r <= new_r.r1; ++r)
    for (int32_t c = new_r.c0; c <= new_r.c1; ++c) {
      if (deselect)
        tb_sel_remove_entry(tc, r, c, false);
      else
        tb_sel_add_entry(tc, r, c, false);
    }
  tb_update_cell_windows(tc);
  tc->extent_row = row;
  tc->extent_col = column;
}

// With the anchor at -1, range_to and mouse_move do nothing until a new range starts.
static void end_range(TableControl* tc) {
  tc->anchor_row = tc->anchor_col = tc->extent_row = tc->extent_col = -1;
  tc->range_deselect = 0;
  tc->sel.snapshot.clear();
}

LRESULT tb_set_style(TableControl* tc, uint32_t style) {
  // Whole columns and whole rows exclude each other, so asking for both is refused with 0 and the
  // style stays.
  if ((style & TBS_SELCOLS) && (style & TBS_SELROWS)) return 0;
  uint32_t old = tc->style;
  tc->style = style;
  uint32_t changed = old ^ style;
  if (changed & (TBS_GRID | TBS_OVERFLOW | TBS_REPAINTROW)) {
    // Grid lines take up space in rows and columns, so lefts and tops are recomputed before the
    // repaint.
    tb_grid_set_lines_style(&tc->grid, (style & TBS_GRID) != 0);
    tb_recompute_lefts(&tc->grid);
    tb_recompute_tops(&tc->grid, 0);
    tb_repaint_all(tc);
  }
  if ((changed & TBS_NOSEL) || (!(style & TBS_NOSEL) && (changed & TBS_SINGLESEL))) {
    // The focus is drawn once under the old extend_mode and once under the new, so these two calls
    // must stay on either side of the assignment.
    tb_draw_focus(tc);
    tc->extend_mode = (style & TBS_SINGLESEL) && !(style & TBS_NOSEL) ? 1 : 0;
    tb_draw_focus(tc);
  }
  return old;
}

// ---- Mouse ----

static bool same_as_current(const TableControl* tc, int32_t r, int32_t c) {
  // When whole rows are selected, a click in another column of the current row still counts as the
  // same cell.
  if (tc->style & TBS_SELROWS) return r == tc->cur_row;
  if (tc->style & TBS_SELCOLS) return c == tc->cur_col;
  return r == tc->cur_row && c == tc->cur_col;
}

// Stricter than tb_hit: true only when both a row and a column are under the point.
static bool hit(TableControl* tc, HWND hwnd, LPARAM lp, int32_t* r, int32_t* c) {
  bool locked = false;
  tb_is_cell_window(tc, hwnd, &locked);
  return tb_hit(&tc->grid, locked, locked ? 0 : tc->hpos, tc->vpos, GET_X_LPARAM(lp),
                GET_Y_LPARAM(lp), r, c) &&
         *r >= 0 && *c >= 0;
}

static void left_down(TableControl* tc, HWND hwnd, WPARAM wp, LPARAM lp) {
  int32_t r, c;
  if (tc->style & TBS_NOSEL) {
    tb_clear_current(tc);
    tc->moved_by_user = 1;
    tb_set_current_at(tc, hwnd, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
  } else if (tc->style & TBS_SINGLESEL) {
    if (hit(tc, hwnd, lp, &r, &c)) {
      // Both states are read before the selection and the current cell change below.
      bool was = tb_sel_is_selected(tc, r, c, false);
      bool same = same_as_current(tc, r, c);
      tb_sel_clear(tc);
      // A click on the current cell while it is selected leaves it deselected; any other click
      // selects the cell.
      if (!(same && was)) tb_sel_add_entry(tc, r, c, true);
      tb_clear_current(tc);
      tc->moved_by_user = 1;
      tb_set_current_at(tc, hwnd, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    }
  } else if (hit(tc, hwnd, lp, &r, &c)) {
    // Capture keeps the moves coming when the pointer leaves the window; left_up releases it.
    SetCapture(hwnd);
    // Taken before the click changes anything, so a drag can restore cells. The current cell does
    // not move until left_up.
    tc->sel.snapshot = tc->sel.entries;
    bool shift = (wp & MK_SHIFT) != 0, ctrl = (wp & MK_CONTROL) != 0;
    bool was = tb_sel_is_selected(tc, r, c, false);
    if (!shift && !ctrl) {
      tb_sel_clear(tc);
      tc->sel.snapshot.clear();
      tc->anchor_row = tc->extent_row = r;
      tc->anchor_col = tc->extent_col = c;
      tb_sel_add_entry(tc, r, c, true);
    } else if (shift && !ctrl) {
      // A shift click spans from the current cell to the clicked one. The extent of -1 tells
      // range_to that there is no earlier range to undo.
      tc->anchor_row = tc->cur_row;
      tc->anchor_col = tc->cur_col;
      tc->extent_row = -1;
      tc->extent_col = -1;
      tc->range_deselect = was ? 1 : 0;
      range_to(tc, r, c, was);
    } else {
      // A control click toggles one cell, keeps the rest and starts a range there. A drag goes on
      // deselecting if the cell was selected.
      tc->anchor_row = tc->extent_row = r;
      tc->anchor_col = tc->extent_col = c;
      tc->range_deselect = was ? 1 : 0;
      if (was)
        tb_sel_remove_entry(tc, r, c, true);
      else
        tb_sel_add_entry(tc, r, c, true);
    }
  }
  HWND focus = GetFocus();
  bool locked = false;
  // Focus coming from another cell window or the strip counts as staying inside the control, so
  // TBN_SETFOCUS is not sent.
  if (focus == nullptr || !tb_is_cell_window(tc, focus, &locked)) {
    if (focus != tc->strip.wnd) tb_notify(tc, TBN_SETFOCUS);
    SetFocus(hwnd);
  }
}

static void mouse_move(TableControl* tc, HWND hwnd, WPARAM wp, LPARAM lp) {
  if (tc->style & (TBS_NOSEL | TBS_SINGLESEL)) return;
  // anchor_reset_pending is 0 while a keyboard range runs, so mouse moves do not disturb that
  // range.
  if (tc->anchor_row < 0 || !tc->anchor_reset_pending || GetCapture() != hwnd) return;
  POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  POINT screen = pt;
  ClientToScreen(hwnd, &screen);
  // Under capture the moves still go to hwnd, so the window really below the pointer has to be
  // looked up.
  HWND under = WindowFromPoint(screen);
  bool locked_under = false;
  if (under != nullptr && under != hwnd && tb_is_cell_window(tc, under, &locked_under)) {
    bool from_locked = false;
    tb_is_cell_window(tc, hwnd, &from_locked);
    // Leaving the locked columns scrolls the main window to its first column, so the range does
    // not jump over hidden ones.
    if (from_locked && !locked_under && tb_first_unlocked(&tc->grid) >= 0) {
      int32_t r, c;
      if (hit(tc, hwnd, lp, &r, &c))
        tb_ensure_visible(tc, r, tb_first_unlocked(&tc->grid), nullptr);
    }
    // Capture passes to the new window, so later moves carry its coordinates. The range is kept,
    // because WM_KILLFOCUS spares it when another cell window takes the focus.
    SetCapture(under);
    SetFocus(under);
    return;
  }
  int32_t r, c;
  bool locked = false;
  tb_is_cell_window(tc, hwnd, &locked);
  tb_hit(&tc->grid, locked, locked ? 0 : tc->hpos, tc->vpos, pt.x, pt.y, &r, &c);
  // Outside the rows the range sticks to the nearest end: of 10 rows, a point above gives row 0
  // and one below gives row 9.
  if (r < 0) r = pt.y < 0 ? 0 : tc->grid.rows - 1;
  if (c < 0) {
    int32_t lo = locked ? 0 : std::max(tb_first_unlocked(&tc->grid), 0);
    // With 5 columns and 2 locked, the locked window gives 0 on the left and 1 on the right, the
    // main window 2 and 4.
    c = pt.x < 0 ? lo : (locked ? tc->grid.locked - 1 : tc->grid.columns - 1);
  }
  // Deselecting lasts only while Shift or Control is held; once released, the same drag selects.
  bool held = (wp & (MK_SHIFT | MK_CONTROL)) != 0;
  range_to(tc, r, c, held && tc->range_deselect);
}

static void left_up(TableControl* tc, HWND hwnd, LPARAM lp) {
  ReleaseCapture();
  // The other two modes already moved the current cell on button down. An anchor of -1 means the
  // range ended meanwhile, so the current cell stays.
  if (!(tc->style & (TBS_NOSEL | TBS_SINGLESEL)) && tc->anchor_row >= 0) {
    tb_clear_current(tc);
    tc->moved_by_user = 1;
    tb_set_current_at(tc, hwnd, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
  }
  end_range(tc);
  tc->sel_by_user = 1;
  tb_notify(tc, TBN_SELCHANGE);
}

static void right_down(TableControl* tc, HWND hwnd, LPARAM lp) {
  int32_t r, c;
  if (!hit(tc, hwnd, lp, &r, &c)) return;
  tb_clear_current(tc);
  tc->moved_by_user = 1;
  tb_set_current_at(tc, hwnd, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
  // The click has moved the current cell by now, so this tests the clicked column. The selection
  // is left alone.
  if (!tb_col_editable(tc, tc->cur_col)) {
    beep();
    return;
  }
  tb_start_popup(tc);
}

// ---- Keyboard ----

static void keyboard_move(TableControl* tc, int32_t row, int32_t column) {
  // Saved first, because tb_clear_current resets both and a new range anchors at the cell being
  // left.
  int32_t old_row = tc->cur_row, old_col = tc->cur_col;
  tb_clear_current(tc);
  make_current(tc, row, column);
  tc->moved_by_user = 1;
  tb_notify(tc, TBN_CURCELLCHANGE);
  if (tc->style & TBS_NOSEL) return;
  // GetKeyState sets the high bit for a key held down, which makes the value negative.
  bool shift = GetKeyState(VK_SHIFT) < 0;
  if (tc->style & TBS_SINGLESEL) {
    tb_sel_clear(tc);
    tb_sel_add_entry(tc, row, column, true);
    tc->sel_by_user = 1;
    tb_notify(tc, TBN_SELCHANGE);
  } else if (shift && tc->anchor_reset_pending) {
    // The first shifted move starts the range and clears anchor_reset_pending, so later ones
    // extend it from the same anchor. The pending flag returns with the next press or release of
    // Shift or Control.
    tc->sel.snapshot = tc->sel.entries;
    tc->anchor_reset_pending = 0;
    tc->anchor_row = old_row;
    tc->anchor_col = old_col;
    tc->extent_row = row;
    tc->extent_col = column;
    // The target cell decides: if it is already selected the range deselects, except in extend
    // mode.
    bool deselect = tb_sel_is_selected(tc, row, column, false) && !tc->extend_mode;
    tc->range_deselect = deselect ? 1 : 0;
    // Starts the extent at the anchor, so the old range is just that one cell, which the new range
    // also holds.
    tc->extent_row = old_row;
    tc->extent_col = old_col;
    range_to(tc, row, column, deselect);
  } else if (shift) {
    range_to(tc, row, column, tc->range_deselect != 0);
  } else if (!tc->extend_mode) {
    // A plain move leaves only the new cell selected. In extend mode this branch is skipped and
    // the selection stays.
    tb_sel_clear(tc);
    end_range(tc);
    tb_sel_add_entry(tc, row, column, true);
    tc->sel_by_user = 1;
    tb_notify(tc, TBN_SELCHANGE);
  }
}

static RECT cells_client(const TableControl* tc) {
  RECT r;
  GetClientRect(tc->cells.wnd, &r);
  return r;
}

static void repaint_cell_windows(TableControl* tc) {
  InvalidateRect(tc->cells.wnd, nullptr, 1);
  for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next)
    InvalidateRect(lc->cell.wnd, nullptr, 1);
  // Painted at once, because keyboard_move draws the focus on top next.
  tb_update_cell_windows(tc);
}

static void repaint_row_labels(TableControl* tc) {
  InvalidateRect(tc->rowlabels.wnd, nullptr, 1);
  UpdateWindow(tc->rowlabels.wnd);
}

static void key_page_up(TableControl* tc) {
  if (tc->cur_row <= 0) return;
  const TbGrid& g = tc->grid;
  // With a client height of 90, vpos 100 becomes 10. If the row at the top starts at 0, it is cut
  // off and the view scrolls by -10 to show it whole.
  tc->vpos = std::max(tc->vpos - cells_client(tc).bottom, 0);
  repaint_cell_windows(tc);
  int32_t r, c;
  tb_hit(&g, false, tc->hpos, tc->vpos, 0, 0, &r, &c);
  if (r < 0) r = 0;
  if (g.tops[r] < tc->vpos) tb_scroll_by(tc, 0, g.tops[r] - tc->vpos, true);
  keyboard_move(tc, r, tc->cur_col);
  repaint_row_labels(tc);
}

static void key_page_down(TableControl* tc) {
  const TbGrid& g = tc->grid;
  if (tc->cur_row >= g.rows - 1) return;
  int32_t client_h = cells_client(tc).bottom;
  int32_t content = tb_content_height(&g);
  // With content 200, vpos 120 and height 90, the remaining 80 fit, so the current cell goes to
  // the last row without scrolling.
  if (content - tc->vpos <= client_h) {
    keyboard_move(tc, g.rows - 1, tc->cur_col);
    repaint_row_labels(tc);
    return;
  }
  // Capped at the last full view: with content 200 and height 90, vpos 50 becomes 110, not 140.
  tc->vpos = std::min(tc->vpos + client_h, std::max(content - client_h, 0));
  repaint_cell_windows(tc);
  int32_t r, c;
  tb_hit(&g, false, tc->hpos, tc->vpos, 0, client_h - 1, &r, &c);
  if (r < 0) r = g.rows - 1;
  // The row's bottom edge as seen in the window; whatever passes the client height is scrolled in.
  int32_t bottom = g.tops[r] + tb_row_height(&g, r) - tc->vpos;
  if (bottom > client_h) tb_scroll_by(tc, 0, bottom - client_h, true);
  keyboard_move(tc, r, tc->cur_col);
  repaint_row_labels(tc);
}

static void key_end(TableControl* tc) {
  const TbGrid& g = tc->grid;
  if (tc->cur_row >= g.rows - 1) return;
  tc->vpos = std::max(tb_content_height(&g) - cells_client(tc).bottom, 0);
  repaint_cell_windows(tc);
  keyboard_move(tc, g.rows - 1, tc->cur_col);
  repaint_row_labels(tc);
}

static void key_home(TableControl* tc) {
  // Goes to the first row and column, so it is skipped only when both are already first.
  if (tc->cur_row <= 0 && tc->cur_col <= 0) return;
  tc->hpos = tc->vpos = 0;
  repaint_cell_windows(tc);
  InvalidateRect(tc->collabels.wnd, nullptr, 1);
  UpdateWindow(tc->collabels.wnd);
  repaint_row_labels(tc);
  keyboard_move(tc, 0, 0);
}

static void key_arrow(TableControl* tc, HWND hwnd, BYTE key) {
  const TbGrid& g = tc->grid;
  int32_t r = tc->cur_row, c = tc->cur_col;
  RECT client = cells_client(tc);
  bool locked = false;
  tb_is_cell_window(tc, hwnd, &locked);
  switch (key) {
    case VK_LEFT:
      if (c <= 0) return;
      --c;
      // With a left of 40 and hpos 65 the view scrolls by -25. Locked columns never need this.
      if (!tb_is_locked(&g, c) && g.lefts[c] < tc->hpos)
        tb_scroll_by(tc, g.lefts[c] - tc->hpos, 0, true);
      // Stepping into a locked column moves the keyboard focus to that column's window.
      if (tb_is_locked(&g, c) && !locked) SetFocus(tb_cell_window(tc, c));
      break;
    case VK_UP:
      if (r <= 0) return;
      --r;
      if (g.tops[r] < tc->vpos) tb_scroll_by(tc, 0, g.tops[r] - tc->vpos, true);
      break;
    case VK_RIGHT: {
      if (c >= g.columns - 1) return;
      ++c;
      // The column after the last locked one lives in the main window, so it is scrolled into view
      // and given the focus.
      if (locked && c == g.locked) {
        tb_ensure_visible(tc, r, c, nullptr);
        SetFocus(tc->cells.wnd);
      } else if (!locked) {
        // With left 200, width 40 and hpos 0 the right edge is 240, so a client width of 220
        // scrolls by 20.
        int32_t right = g.lefts[c] + tb_col_width(&g, c) - tc->hpos;
        if (right > client.right) tb_scroll_by(tc, right - client.right, 0, true);
      }
      break;
    }
    case VK_DOWN: {
      if (r >= g.rows - 1) return;
      ++r;
      int32_t bottom = g.tops[r] + tb_row_height(&g, r) - tc->vpos;
      if (bottom > client.bottom) tb_scroll_by(tc, 0, bottom - client.bottom, true);
      break;
    }
    default:
      return;
  }
  // Comes after any scrolling, so the focus is drawn at its final place.
  keyboard_move(tc, r, c);
}

static void key_other(TableControl* tc, WPARAM wp, LPARAM lp) {
  if (!tb_col_editable(tc, tc->cur_col)) return;
  int32_t method = tb_edit_method(tc, tc->cur_col);
  if (method == TBEM_TEXT) {
    // The strip is emptied and gets the same key posted again, so the first key starts a new text
    // instead of being lost.
    SetFocus(tc->strip.wnd);
    SetWindowTextA(tc->strip.wnd, "");
    PostMessageA(tc->strip.wnd, WM_KEYDOWN, wp, lp);
  } else if (method != TBEM_CHECKBUTTON && method != TBEM_OPTIONBUTTON) {
    tb_warn("Unknown edit method for cell (%d,%d", tc->cur_row, tc->cur_col);
  }
}

static void key_down(TableControl* tc, HWND hwnd, WPARAM wp, LPARAM lp) {
  BYTE key = static_cast<BYTE>(wp);
  if (key == VK_SHIFT || key == VK_CONTROL) {
    // Makes the next shifted move start a new range instead of extending the last one.
    tc->anchor_reset_pending = 1;
    return;
  }
  if (!has_current(tc)) return;
  switch (key) {
    case VK_RETURN:
      tb_notify(tc, TBN_ACTIVATE);
      return;
    case VK_SPACE:
      if (!tc->extend_mode) return;
      // The list is emptied first, so in single selection the test below finds the cell unselected
      // and adds it.
      if (tc->style & TBS_SINGLESEL) tb_sel_clear(tc);
      if (tb_sel_is_selected(tc, tc->cur_row, tc->cur_col, false))
        tb_sel_remove_entry(tc, tc->cur_row, tc->cur_col, true);
      else
        tb_sel_add_entry(tc, tc->cur_row, tc->cur_col, true);
      return;
    case VK_PRIOR:
      key_page_up(tc);
      return;
    case VK_NEXT:
      key_page_down(tc);
      return;
    case VK_END:
      key_end(tc);
      return;
    case VK_HOME:
      key_home(tc);
      return;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      key_arrow(tc, hwnd, key);
      return;
    case VK_F8:
      if (GetKeyState(VK_SHIFT) < 0) {
        if (tc->style & (TBS_NOSEL | TBS_SINGLESEL)) return;
        tb_draw_focus(tc);
        tc->extend_mode = !tc->extend_mode;
        tb_draw_focus(tc);
        // Plain moves leave the current cell selected, so a lone selection there is dropped and
        // extend mode starts from an empty one.
        if (tc->extend_mode && tc->sel.entries.size() == 1 &&
            tb_sel_is_selected(tc, tc->cur_row, tc->cur_col, false))
          tb_sel_remove_entry(tc, tc->cur_row, tc->cur_col, true);
        return;
      }
      key_other(tc, wp, lp);
      return;
    default:
      key_other(tc, wp, lp);
      return;
  }
}

static void key_up(TableControl* tc, WPARAM wp) {
  if (wp == VK_SHIFT) {
    tc->anchor_reset_pending = 1;
    // Shifted moves send no TBN_SELCHANGE of their own, so releasing Shift ends the range and
    // reports it once. Releasing Control keeps the anchor.
    end_range(tc);
    tb_notify(tc, TBN_SELCHANGE);
  } else if (wp == VK_CONTROL) {
    tc->anchor_reset_pending = 1;
    tb_notify(tc, TBN_SELCHANGE);
  }
}

// Needs a current cell, which the caller has tested.
static HWND method_control(TableControl* tc) {
  int32_t m = tb_edit_method(tc, tc->cur_col);
  if (m == TBEM_CHECKBUTTON) return tc->check.wnd;
  if (m == TBEM_OPTIONBUTTON) return tc->option_box.wnd;
  return tc->strip.wnd;
}

LRESULT tb_cells_input(TableControl* tc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
  *done = true;
  bool input = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_MOUSEMOVE ||
               msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK ||
               msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN || msg == WM_CHAR;
  // A disabled control takes no input, also where a child still has the focus.
  if (input && !IsWindowEnabled(tc->self)) {
    // If the control was disabled during a drag, capture must still be given up.
    if (msg == WM_LBUTTONUP) ReleaseCapture();
    return 0;
  }
  switch (msg) {
    case WM_LBUTTONDOWN:
      left_down(tc, hwnd, wp, lp);
      return 0;
    case WM_MOUSEMOVE:
      mouse_move(tc, hwnd, wp, lp);
      return 0;
    case WM_LBUTTONUP:
      left_up(tc, hwnd, lp);
      return 0;
    // The double click message arrives in place of the second button down, so left_down does not
    // run again and toggle the cell.
    case WM_LBUTTONDBLCLK:
      tb_notify(tc, TBN_ACTIVATE);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      right_down(tc, hwnd, lp);
      return 0;
    case WM_KEYDOWN:
      key_down(tc, hwnd, wp, lp);
      return 0;
    case WM_KEYUP:
      key_up(tc, wp);
      return 0;
    case WM_SYSKEYDOWN:
      // Up as a system key means Alt is held: it moves the focus to the control that edits the
      // current cell.
      if (wp == VK_UP && has_current(tc) && tb_col_editable(tc, tc->cur_col)) {
        SetFocus(method_control(tc));
        return 0;
      }
      *done = false;
      return 0;
    case WM_KILLFOCUS: {
      HWND to = reinterpret_cast<HWND>(wp);
      bool locked = false;
      // wp names the window gaining the focus. Moving between cell windows keeps the range alive;
      // anywhere else ends it, though the strip still counts as inside the control and sends no
      // TBN_KILLFOCUS.
      if (to == nullptr || !tb_is_cell_window(tc, to, &locked)) {
        end_range(tc);
        if (to != tc->strip.wnd) tb_notify(tc, TBN_KILLFOCUS);
      }
      return 0;
    }
    default:
      *done = false;
      return 0;
  }
}
