// The TableBox control: its window classes, record, creation, destruction,
// child layout and the dispatch of its private messages.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

#include "foundation/xarray.h"
#include "platform/winctl.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/nttablebox.h"
#include "uif/nt/tbcontrol.h"
#include "uif/uifsrc/uifdiag.h"

// Implements a table control as one parent window with an edit strip, label areas, scroll bars and
// a cell area as children, all described by one record. The record's pointer lives in a window
// word of the control from WM_CREATE until WM_DESTROY, and control_proc fetches it for each
// message. Private messages go to grid_message first and to other_message if that does not know
// them. Operations that change the grid's shape run between tb_prepare_shape_change and a step
// that restores the current cell. NtRegisterTableClasses must run first, since it registers the
// classes and fills the shared colours and pens.
TbShared tb_shared;

void tb_warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  _uif_vprint_diagnostic(UIF_DIAG_WARNING, format, args);
  va_end(args);
}

void tb_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  _uif_vprint_diagnostic(UIF_DIAG_ERROR, format, args);
  va_end(args);
}

// Null before on_create has stored the record and again after destroy_record has cleared the word,
// so callers that can run at those times must test the result.
TableControl* tb_record(HWND control) {
  if (control == nullptr) return nullptr;
  return reinterpret_cast<TableControl*>(GetWindowLongPtrA(control, TB_WORD_RECORD));
}

// Goes up one level only, which suits direct children of the control. The check mark and the
// option box are children of the strip, so for them the parent is the strip and not the control.
TableControl* tb_parent_record(HWND child) { return tb_record(GetParent(child)); }

// Reports to the parent the way standard controls do: WM_COMMAND with the control id in the low
// word, the code in the high word and the control's window in lParam. The id is cut to 16 bits on
// the way.
void tb_notify(TableControl* tc, uint16_t code) {
  int id = static_cast<int>(GetWindowLongPtrA(tc->self, GWLP_ID));
  SendMessageA(tc->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
               reinterpret_cast<LPARAM>(tc->self));
}

// A column outside the list counts as not editable, so -1, which stands for no current column, may
// be passed without a test.
bool tb_col_editable(const TableControl* tc, int32_t column) {
  return column >= 0 && column < static_cast<int32_t>(tc->editable.size()) &&
         tc->editable[column] != 0;
}

// Adds up single character widths in the font selected into the device context. The characters are
// taken as unsigned, because a signed char above 127 would become a negative code; a width that
// cannot be read counts as 0.
int32_t tb_line_width(HDC dc, std::string_view line) {
  int32_t total = 0;
  for (unsigned char ch : line) {
    int w = 0;
    GetCharWidthA(dc, ch, ch, &w);
    total += w;
  }
  return total;
}

// ---- Layout ----

static void set_slot(TbSlot* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  s->x = x;
  s->y = y;
  s->w = w;
  s->h = h;
}

// Fills the slots from the stored size without moving a window. Take 300 by 200, borders 1, scroll
// bars 16, text height 16, row labels 50, a strip, one label line and nothing locked. The strip is
// 26 high, the column labels sit at 50,25 and are 26 high, the cells start at 50,50 and measure
// 233 by 132, and the horizontal bar starts at 182, just where the cells end.
static void compute_layout(TableControl* tc) {
  int32_t W = tc->width, H = tc->height;
  int32_t bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
  int32_t vw = GetSystemMetrics(SM_CXVSCROLL), hh = GetSystemMetrics(SM_CYHSCROLL);
  int32_t t = tc->metrics.tmHeight;
  int32_t R = tc->rowlabel_width;
  // Locked columns take their width from the left of the scrolling area, with one pixel more;
  // without a locked area nothing is taken.
  int32_t L = tc->locked != nullptr ? tb_locked_width(&tc->grid) + 1 : 0;
  if (tc->strip_present) {
    set_slot(&tc->strip, 0, 0, W, 2 * by + (3 * t) / 2);
    set_slot(&tc->check, 5, 1, W - 2, tc->strip.h - 2);
    // While loaded_option is set, the option box keeps the slot it has instead of being stretched
    // over the strip.
    if (tc->loaded_option == nullptr) set_slot(&tc->option_box, 1, 1, W - 2, tc->strip.h - 2);
  } else {
    set_slot(&tc->strip, 0, 0, 0, 0);
    set_slot(&tc->check, 0, 0, 0, 0);
    set_slot(&tc->option_box, 0, 0, 0, 0);
  }
  // With the labels hidden the height is 1 and not 0: the cells start at the label top plus this
  // height minus 1, so they then begin exactly at the label top.
  int32_t C =
      tc->collabels_shown ? tb_label_max_lines(tc->grid.col_labels) * t + 2 * by + t / 2 : 1;
  // Neighbouring areas overlap by one pixel so that their borders fall on the same line; that is
  // the reason for the 1 taken off here and in the positions below.
  int32_t top = tc->strip_present ? tc->strip.h - 1 : 0;
  set_slot(&tc->collabels, R + L, top, W - R - L, C);
  if (R < 1)
    set_slot(&tc->rowlabels, 0, 0, 0, 0);
  else
    set_slot(&tc->rowlabels, -1, top + C - 1, R, H - tc->strip.h - hh + 2 * by - C - 1);
  int32_t hbar_h = 2 * by + hh;
  set_slot(&tc->hscroll, R + L, H - hbar_h, W - vw - 2 * bx + 1 - R - L, hbar_h);
  int32_t vy = tc->collabels.y + C - 1;
  set_slot(&tc->vscroll, R + L + tc->hscroll.w, vy, 2 * bx + vw,
           H - (tc->collabels.y + C) - hbar_h + 1);
  tb_layout_locked(tc, R);
  // The cells copy their top and height from the vertical bar and their width from the horizontal
  // bar, so both bars must be placed before this and stay aligned with the cells.
  set_slot(&tc->cells, R + L, tc->vscroll.y, tc->hscroll.w, tc->vscroll.h);
}

// Adds one child's move to the batch; a failed step has freed the batch.
static bool defer_slot(HDWP* batch, const TbSlot& s, int32_t extra_w, int step) {
  *batch = DeferWindowPos(*batch, s.wnd, nullptr, s.x, s.y, s.w + extra_w, s.h, SWP_NOZORDER);
  if (*batch == nullptr) tb_error("resize_table_control: DeferWindowPos(%d) failed", step);
  return *batch != nullptr;
}

// Lays the children out for the stored size and moves them in one batch.
void tb_relayout(TableControl* tc) {
  compute_layout(tc);
  // The cell window is the last one create_children makes, so a missing one means that the others
  // may be missing too. The slots are computed all the same.
  if (tc->cells.wnd == nullptr) return;  // still being made
  // This count is only a starting size; Windows enlarges the batch when more windows are added, as
  // with the check mark, the option box or locked areas.
  HDWP batch = BeginDeferWindowPos(tc->strip_present ? 6 : 5);
  if (batch == nullptr) return;
  if (!defer_slot(&batch, tc->strip, 0, 1)) return;
  if (tc->check_shown && !defer_slot(&batch, tc->check, 0, 2)) return;
  if (tc->option_shown && !defer_slot(&batch, tc->option_box, 0, 3)) return;
  if (!defer_slot(&batch, tc->collabels, 0, 4)) return;
  // A visible row label window is two pixels wider than its slot. With a slot of 50 it runs from
  // -1 to 51 and so shares its border with the area starting at 50; a slot of width 0 stays empty.
  // create_children uses the same rule.
  if (!defer_slot(&batch, tc->rowlabels, tc->rowlabels.w > 0 ? 2 : 0, 5)) return;
  if (!defer_slot(&batch, tc->hscroll, 0, 6)) return;
  if (!defer_slot(&batch, tc->vscroll, 0, 7)) return;
  if (!defer_slot(&batch, tc->cells, 0, 8)) return;
  if (!tb_defer_locked(tc, &batch)) {
    tb_error("resize_table_control: NtDeferLockedAreasPos failed");
    return;
  }
  if (!EndDeferWindowPos(batch))
    tb_warn("EndDeferWindowPos failed, error = %d\n", static_cast<int>(GetLastError()));
}

// ---- Creation and destruction ----

static HWND make_child(TableControl* tc, HWND parent, const char* cls, const char* text,
                       DWORD style, int id, const TbSlot& at) {
  return CreateWindowExA(0, cls, text, style, at.x, at.y, at.w, at.h, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), tc->instance, nullptr);
}

// The device context is held until destroy_record, so colours, pens and the drawing mode set on it
// once remain in force between paints.
static bool keep_dc(TbSlot* s) {
  s->dc = GetDC(s->wnd);
  return s->dc != nullptr;
}

// Makes the windows in a fixed order: the strip before the check mark and option box that live
// inside it, and the cells last, because tb_relayout takes their window as the sign that all is
// ready. On false the caller has to clean up through destroy_record. compute_layout must have run,
// since the slots give the starting positions.
static bool create_children(TableControl* tc) {
  HWND self = tc->self;
  tc->strip.wnd =
      make_child(tc, self, "EDIT", "",
                 WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE,
                 TB_ID_STRIP, tc->strip);
  if (tc->strip.wnd == nullptr) {
    tb_error("Failed to create editor window - GetLastError() = %d",
             static_cast<int>(GetLastError()));
    return false;
  }
  keep_dc(&tc->strip);
  EnableWindow(tc->strip.wnd, 0);
  // Replaces the edit control's procedure with tb_strip_proc. The call returns the former
  // procedure, which is kept in a window word of the control so that it is not lost.
  LONG_PTR old =
      SetWindowLongPtrA(tc->strip.wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&tb_strip_proc));
  SetWindowLongPtrA(self, TB_WORD_EDITPROC, old);
  tc->check.wnd = make_child(tc, tc->strip.wnd, "BUTTON", "label", WS_CHILD | BS_CHECKBOX,
                             TB_ID_CHECK, tc->check);
  if (tc->check.wnd == nullptr) {
    tb_error("Failed to create checkmark window - GetLastError() = %d",
             static_cast<int>(GetLastError()));
    return false;
  }
  EnableWindow(tc->check.wnd, 0);
  tc->option_box.wnd = make_child(tc, tc->strip.wnd, "COMBOBOX", "Option Button",
                                  WS_CHILD | WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST,
                                  TB_ID_OPTION, tc->option_box);
  if (tc->option_box.wnd == nullptr) {
    tb_error("Failed to create optionbutton window - GetLastError() = %d",
             static_cast<int>(GetLastError()));
    return false;
  }
  EnableWindow(tc->option_box.wnd, 0);
  // A popup window owned by the control, not a child of it, so it takes no part in the layout and
  // destroy_record destroys it explicitly.
  tc->popup = CreateWindowExA(0, TB_CLASS_POPUP, "EMpopup", WS_POPUP | WS_DLGFRAME, 0, 0, 10, 10,
                              self, nullptr, tc->instance, nullptr);
  if (tc->popup == nullptr) {
    tb_error("Failed to create popup - GetLastError() = %d", static_cast<int>(GetLastError()));
    return false;
  }
  // The popup finds the record through its own window word, for which its class reserves room for
  // one pointer at registration.
  SetWindowLongPtrA(tc->popup, TB_WORD_RECORD, reinterpret_cast<LONG_PTR>(tc));
  tc->collabels.wnd = make_child(tc, self, TB_CLASS_COLLABELS, "",
                                 WS_CHILD | WS_VISIBLE | WS_BORDER, TB_ID_COLLABELS, tc->collabels);
  if (tc->collabels.wnd == nullptr) return false;
  keep_dc(&tc->collabels);
  SetTextColor(tc->collabels.dc, tb_shared.window_text);
  SetBkColor(tc->collabels.dc, tb_shared.window_colour);
  // Works on a copy, so the stored slot keeps the plain label width that other sums rely on, while
  // the window gets the two extra pixels that tb_relayout also adds.
  TbSlot rl = tc->rowlabels;
  if (rl.w > 0) rl.w += 2;
  tc->rowlabels.wnd = make_child(tc, self, TB_CLASS_ROWLABELS, "",
                                 WS_CHILD | WS_VISIBLE | WS_BORDER, TB_ID_ROWLABELS, rl);
  if (tc->rowlabels.wnd == nullptr) return false;
  EnableWindow(tc->rowlabels.wnd, 0);
  keep_dc(&tc->rowlabels);
  SelectObject(tc->rowlabels.dc, GetStockObject(BLACK_PEN));
  SetTextColor(tc->rowlabels.dc, tb_shared.window_text);
  SetBkColor(tc->rowlabels.dc, tb_shared.window_colour);
  tc->hscroll.wnd =
      make_child(tc, self, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE, TB_ID_HSCROLL, tc->hscroll);
  if (tc->hscroll.wnd == nullptr) {
    tb_error("Faied to create horizontal scrollbar");
    return false;
  }
  EnableWindow(tc->hscroll.wnd, 0);
  tc->vscroll.wnd = make_child(tc, self, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT,
                               TB_ID_VSCROLL, tc->vscroll);
  if (tc->vscroll.wnd == nullptr) {
    tb_error("Faied to create vertical scrollbar");
    return false;
  }
  EnableWindow(tc->vscroll.wnd, 0);
  tc->cells.wnd = make_child(tc, self, TB_CLASS_TABLE, "", WS_CHILD | WS_VISIBLE | WS_BORDER,
                             TB_ID_CELLS, tc->cells);
  if (tc->cells.wnd == nullptr) {
    tb_error("Faied to create main table window");
    return false;
  }
  keep_dc(&tc->cells);
  // Pen lines drawn here are combined with the pixels by XOR, so drawing the same line a second
  // time removes it again without a repaint.
  SetROP2(tc->cells.dc, R2_XORPEN);
  return true;
}

// Clears the handle after releasing it, so a second call does nothing. It also copes with a slot
// whose window was never made, as happens when creation stops halfway.
static void release_slot_dc(TbSlot* s) {
  if (s->wnd != nullptr && s->dc != nullptr) ReleaseDC(s->wnd, s->dc);
  s->dc = nullptr;
}

// Serves both WM_DESTROY and a failed creation, so parts of the record may still be empty. The
// children still exist when their parent gets WM_DESTROY, which is why their device contexts can
// be released here. The popup goes while the record is valid, as its messages may need it; the
// window word is cleared before the delete, so later messages find no record instead of a freed
// one.
static void destroy_record(HWND hwnd, TableControl* tc) {
  tb_cancel_popups(tc);
  release_slot_dc(&tc->strip);
  release_slot_dc(&tc->collabels);
  release_slot_dc(&tc->rowlabels);
  release_slot_dc(&tc->cells);
  tb_free_methods(tc);
  if (tc->popup != nullptr && !DestroyWindow(tc->popup))
    tb_error("destroy_table_control: Failed to destroy popup, error = %d\n",
             static_cast<int>(GetLastError()));
  tc->popup = nullptr;
  tb_free_locked(tc);
  SetWindowLongPtrA(hwnd, TB_WORD_RECORD, 0);
  delete tc;
}

static LRESULT on_create(HWND hwnd, const CREATESTRUCTA* cs) {
  uint32_t style = static_cast<uint32_t>(cs->style) & 0xFF;
  // Selecting whole columns and whole rows exclude each other. Answering -1 to WM_CREATE makes the
  // creation of the window fail.
  if ((style & TBS_SELCOLS) && (style & TBS_SELROWS)) return -1;
  TableControl* tc = new (std::nothrow) TableControl{};
  if (tc == nullptr) return -1;
  // Stored before any child exists, because children send messages to the control while they are
  // being made and control_proc needs the record to answer them.
  SetWindowLongPtrA(hwnd, TB_WORD_RECORD, reinterpret_cast<LONG_PTR>(tc));
  tc->instance = cs->hInstance;
  tc->parent = cs->hwndParent;
  tc->self = hwnd;
  tc->width = cs->cx;
  tc->height = cs->cy;
  tc->style = style;
  tc->strip_present = (style & TBS_EDITABLE) ? 1 : 0;
  tc->option_items = 6;
  tc->option_min_chars = 10;
  tc->option_max_chars = 40;
  HDC dc = GetDC(hwnd);
  // The text height is needed by tb_grid_init and by compute_layout, so it is measured before
  // both.
  GetTextMetricsA(dc, &tc->metrics);
  ReleaseDC(hwnd, dc);
  tb_grid_init(&tc->grid, tc->metrics.tmHeight, (style & TBS_GRID) != 0);
  // These two lists run parallel to the grid's columns and are indexed by column, so insert_cols
  // and delete_cols resize them together with the grid.
  tc->editable.assign(5, 0);
  tc->multiline.assign(5, 0);
  tc->editable[0] = (style & TBS_EDITABLE) ? 1 : 0;
  tc->limit_text = 256;
  tc->extend_mode = (style & TBS_SINGLESEL) ? 1 : 0;
  // -1 means none, here for the selection anchor and extent and below for the current cell; cell
  // 0,0 is a real cell.
  tc->anchor_col = tc->anchor_row = tc->extent_col = tc->extent_row = -1;
  tc->anchor_reset_pending = 1;
  tc->sel_by_user = 1;
  tc->cur_col = tc->cur_row = -1;
  tc->hscale = tc->vscale = 1.0;
  tc->full_repaint = 1;
  RECT client;
  GetClientRect(hwnd, &client);
  // The creation size covers the whole window; the layout needs the client area, so the size is
  // replaced before compute_layout runs.
  tc->width = client.right;
  tc->height = client.bottom;
  compute_layout(tc);
  // destroy_record clears the window word, so a WM_DESTROY that follows the failed creation does
  // not free the record twice.
  if (!create_children(tc)) {
    destroy_record(hwnd, tc);
    return -1;
  }
  return 0;
}

// ---- Messages of 6.121: grid shape and contents ----

static void end_shape_change(TableControl* tc, bool had_current) {
  if (!had_current) return;
  tc->moved_by_user = 0;
  tb_reestablish_current(tc);
}

// Position -1 appends, and 0 to columns - 1 puts the new columns there. With 5 columns, n = 2 and
// p = -1 the new ones are 5 and 6; with p = 1 they are 1 and 2. The answer is the new column
// count, or -1 for a refused request.
static LRESULT insert_cols(TableControl* tc, int32_t p, int32_t n) {
  if (p < -1 || p > tc->grid.columns - 1 || n <= 0) return -1;
  bool had = false;
  tb_prepare_shape_change(tc, &had);
  int32_t before = tc->grid.columns;
  if (tb_insert_cols(&tc->grid, p, n) < 0) return -1;
  tc->editable.resize(tc->grid.columns, (tc->style & TBS_EDITABLE) ? 1 : 0);
  tc->multiline.resize(tc->grid.columns, 0);
  int32_t first = p == -1 ? before : p;
  for (int32_t c = first; c < first + n; ++c)
    if (tb_edit_method(tc, c) != TBEM_TEXT)
      for (int32_t r = 0; r < tc->grid.rows; ++r) tb_set_cell_from_choice(tc, r, c);
  // The repaint runs to the last column and not just over the new ones, because the columns behind
  // the insertion have moved to the right.
  tb_invalidate_range(tc, 0, tc->grid.rows - 1, first, tc->grid.columns - 1);
  end_shape_change(tc, had);
  return tc->grid.columns;
}

static LRESULT delete_cols(TableControl* tc, int32_t f, int32_t n) {
  TbGrid& g = tc->grid;
  // At least one column must remain, so deleting them all is refused. With 5 columns and f = 3, n
  // = 2 passes and n = 3 does not.
  if (f < 0 || f > g.columns - 1 || n < 1 || n > g.columns - f || n >= g.columns) return -1;
  bool had = false;
  tb_prepare_shape_change(tc, &had);
  tb_delete_cols(&g, f, n);
  // A locked area never reaches past the last column.
  if (tc->locked != nullptr && tb_locked_cols(tc) > g.locked)
    tc->locked->size = g.locked > 0 ? g.locked : -1;
  tc->editable.resize(g.columns);
  tc->multiline.resize(g.columns);
  // With redrawing switched off through TB_SETREDRAW nothing is painted here; switching it on
  // again repaints the whole table.
  if (tc->full_repaint) tb_repaint_all(tc);
  end_shape_change(tc, had);
  // The layout depends on the locked width and on the tallest column label, and both may have
  // changed with the columns.
  tb_relayout(tc);
  return g.columns;
}

static LRESULT insert_rows(TableControl* tc, int32_t p, int32_t n) {
  if (p < -1 || n <= 0) return -1;
  bool had = false;
  tb_prepare_shape_change(tc, &had);
  // A position past the end counts as appending: with 10 rows, p = 50 gives first = 10. This value
  // is where the new rows begin for the filling and the repaint below.
  int32_t first = p == -1 || p > tc->grid.rows ? tc->grid.rows : p;
  if (tb_insert_rows(&tc->grid, p, n) < 0) return -1;
  for (int32_t c = 0; c < tc->grid.columns; ++c)
    if (tb_edit_method(tc, c) != TBEM_TEXT)
      for (int32_t r = first; r < first + n; ++r) tb_set_cell_from_choice(tc, r, c);
  tb_invalidate_range(tc, first, tc->grid.rows - 1, 0, tc->grid.columns - 1);
  end_shape_change(tc, had);
  return tc->grid.rows;
}

static LRESULT delete_rows(TableControl* tc, int32_t f, int32_t n) {
  TbGrid& g = tc->grid;
  // Unlike columns, all the rows may be deleted, which leaves an empty grid.
  if (f < 0 || f > g.rows - 1 || n < 1 || f + n > g.rows) return -1;
  bool had = false;
  tb_prepare_shape_change(tc, &had);
  tb_delete_rows(&g, f, n);
  if (tc->full_repaint) tb_repaint_all(tc);
  end_shape_change(tc, had);
  return g.rows;
}

static LRESULT set_defaults(TableControl* tc, int32_t w, int32_t n) {
  // Both values at -1 ask for no change and count as success. Otherwise both must be valid, since
  // a single -1 fails the test below.
  if (w == -1 && n == -1) return 1;
  if (w < tb_min_col_width(&tc->grid) || n <= 0) return 0;
  bool had = false;
  tb_prepare_shape_change(tc, &had);
  // The scroll offsets are in pixels of the old cell sizes, so the view goes back to the top left
  // corner before the sizes change.
  tc->hpos = tc->vpos = 0;
  tb_set_defaults(&tc->grid, w, n);
  tb_repaint_all(tc);
  end_shape_change(tc, had);
  return 1;
}

static LRESULT set_col_widths(TableControl* tc, LPARAM lp) {
  const TbColWidth* list = reinterpret_cast<const TbColWidth*>(lp);
  // The list is an xarray that carries its own count, and a null list counts as empty. When a
  // width is refused, bad gives the index of the entry named in the warning.
  int32_t count = list != nullptr ? XAR_COUNT(&list) : 0;
  int32_t bad = -1;
  if (!tb_set_col_widths(&tc->grid, list, count, &bad)) {
    tb_warn("Illegal column width %d for column %d", list[bad].width, list[bad].column_plus_1);
    return 0;
  }
  if (tc->full_repaint) tb_repaint_all(tc);
  return 1;
}

static LRESULT set_row_lines(TableControl* tc, LPARAM lp) {
  const TbRowLines* list = reinterpret_cast<const TbRowLines*>(lp);
  int32_t count = list != nullptr ? XAR_COUNT(&list) : 0;
  int32_t bad = -1;
  if (!tb_set_row_lines(&tc->grid, list, count, &bad)) {
    tb_warn("Illegal row height %d for row %d", list[bad].lines, list[bad].row_plus_1);
    return 0;
  }
  if (tc->full_repaint) tb_repaint_all(tc);
  return 1;
}

// Callback for tb_fit, whose untyped data pointer is the cell area's device context; the widths
// thus match the font the cells are drawn in.
static int32_t measure_in_cells(void* data, std::string_view line) {
  return tb_line_width(static_cast<HDC>(data), line);
}

// The current cell is read before the shape change begins and set again by message afterwards,
// with the moved flag cleared first. A nonzero flag also switches redrawing back on.
static LRESULT fit_to_contents(TableControl* tc, WPARAM flag) {
  int row = -1, col = -1;
  SendMessageA(tc->self, TB_GETCURCELL, reinterpret_cast<WPARAM>(&row),
               reinterpret_cast<LPARAM>(&col));
  bool had = false;
  tb_prepare_shape_change(tc, &had);
  tb_fit(&tc->grid, measure_in_cells, tc->cells.dc);
  if (flag != 0) tc->full_repaint = 1;
  tb_repaint_all(tc);
  if (had) {
    tc->moved_by_user = 0;
    SendMessageA(tc->self, TB_SETCURCELL, static_cast<WPARAM>(row), col);
  }
  return 1;
}

// Unpacks the row and column from one message parameter. Both outputs are written even when the
// answer is false, so they may be used only after a true one.
static bool cell_in_range(const TableControl* tc, LPARAM cell, int32_t* row, int32_t* col) {
  *row = tb_cell_row(cell);
  *col = tb_cell_column(cell);
  return *row >= 0 && *row < tc->grid.rows && *col >= 0 && *col < tc->grid.columns;
}

// Index of the choice whose label (else name) is the text, or -1.
static int32_t find_choice(const TbEditMethod* m, const char* text) {
  // All labels are tried before the first name, so a text that is the label of choice 3 and the
  // name of choice 1 gives 3. A null text is looked up as an empty one.
  std::string want = text != nullptr ? text : "";
  for (int32_t i = 0; i < m->count && i < static_cast<int32_t>(m->labels.size()); ++i)
    if (m->labels[i] != nullptr && tb_wide_text(m->labels[i]) == want) return i;
  for (int32_t i = 0; i < m->count && i < static_cast<int32_t>(m->names.size()); ++i)
    if (m->names[i] != nullptr && tb_wide_text(m->names[i]) == want) return i;
  return -1;
}

static LRESULT set_cell_text(TableControl* tc, const char* text, LPARAM cell) {
  int32_t r, c;
  if (!cell_in_range(tc, cell, &r, &c)) return 0;
  TbCell& target = tc->grid.cells[c][r];
  int32_t method = tb_edit_method(tc, c);
  // Columns of these two kinds accept only the text of one of their choices. The index is stored
  // beside the text so that the two agree; an unknown text leaves the cell as it was.
  if (method == TBEM_CHECKBUTTON || method == TBEM_OPTIONBUTTON) {
    TbEditMethod* m = tb_method_entry(tc, c);
    int32_t index = m != nullptr ? find_choice(m, text) : -1;
    if (index < 0) {
      tb_error("Illegal value set for cell (%d,%d) %s", r, c, text != nullptr ? text : "");
      return 0;
    }
    target.choice = index;
  }
  target.text = text != nullptr ? text : "";
  // In the overflow style no single cell is repainted here; TB_REDRAWROW, which works only in that
  // style, lets the caller repaint the whole row.
  if (!(tc->style & TBS_OVERFLOW)) tb_invalidate_rowcol(tc, r, c, false);
  tc->edit_pending = 0;
  return 1;
}

// Copies exactly the reported length and a NUL: the caller's buffer is one
// larger than the length message answered.
static LRESULT copy_out(const std::string& text, WPARAM buffer) {
  if (buffer == 0) return 0;
  std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
  return 1;
}

static void invalidate_col_label(TableControl* tc, int32_t column) {
  TbGrid& g = tc->grid;
  if (g.rows < 1 || column < 0 || column >= g.columns) return;
  // A locked column has a label window of its own that does not scroll, so its offset is 0.
  // Otherwise a column at 200 with width 80 and a scroll offset of 150 is repainted from 50 to
  // 130.
  LockedCellStruct* lc = tb_lc_of_column(tc, column);
  HWND strip = lc != nullptr ? lc->label.wnd : tc->collabels.wnd;
  int32_t off = lc != nullptr ? 0 : tc->hpos;
  RECT client;
  GetClientRect(strip, &client);
  RECT r{g.lefts[column] - off, 0, g.lefts[column] + tb_col_width(&g, column) - off, client.bottom};
  InvalidateRect(strip, &r, 1);
  UpdateWindow(strip);
}

static LRESULT set_col_label(TableControl* tc, const char* text, LPARAM lp) {
  int32_t column = static_cast<int32_t>(lp);
  if (column < 0) return 0;
  // Until TB_ENDCREATE sets labels_changeable the last argument is true, and a refusal for that
  // reason is reported with a warning. An unchanged label ends early as a success, without layout
  // or paint.
  TbLabelResult res = tb_set_label(&tc->grid.col_labels, column, text, !tc->labels_changeable);
  if (res == TbLabelResult::unchanged) return 1;
  if (res == TbLabelResult::refused_fixed) {
    tb_warn("Unable to change label for column %d. Label set at creation time", column);
    return 0;
  }
  if (res == TbLabelResult::refused_none) return 0;
  // A label with more lines than the others makes the label area taller and pushes the cells down,
  // so the layout comes before the repaint.
  if (tc->collabels_shown) tb_relayout(tc);
  invalidate_col_label(tc, column);
  return 1;
}

static LRESULT set_row_label(TableControl* tc, const char* text, LPARAM lp) {
  int32_t row = static_cast<int32_t>(lp);
  if (row < 0) return 0;
  TbLabelResult res = tb_set_label(&tc->grid.row_labels, row, text, false);
  if (res == TbLabelResult::refused_none) return 0;
  // A label may be stored for a row that does not exist yet; then there is nothing to paint. No
  // new layout is needed, because the label width is set separately by TB_SETROWLABELWIDTH.
  if (row < tc->grid.rows && tc->rowlabels.wnd != nullptr) {
    RECT r{0, tc->grid.tops[row] - tc->vpos, tc->rowlabel_width,
           tc->grid.tops[row] + tb_row_height(&tc->grid, row) - tc->vpos};
    RECT client, shown;
    GetClientRect(tc->rowlabels.wnd, &client);
    if (IntersectRect(&shown, &r, &client)) {  // a row out of view needs no paint
      InvalidateRect(tc->rowlabels.wnd, &shown, 1);
      UpdateWindow(tc->rowlabels.wnd);
    }
  }
  return 1;
}

// -1 means there is no label at this index, while 0 is the length of an empty label that does
// exist.
static LRESULT label_len(const std::vector<TbLabel>& list, LPARAM index) {
  const TbLabel* l = tb_find_label(list, static_cast<int32_t>(index));
  return l != nullptr ? static_cast<LRESULT>(l->text.size()) : -1;
}

static LRESULT label_copy(const std::vector<TbLabel>& list, WPARAM buffer, LPARAM index) {
  const TbLabel* l = tb_find_label(list, static_cast<int32_t>(index));
  return l != nullptr ? copy_out(l->text, buffer) : 0;
}

// Starts with what surrounds the cells and adds the columns. The locked width is taken off because
// locked columns are counted in the loop. With a width of 300, cells of 233, borders of 1 and
// nothing locked the base is 71, and two columns of 80 give 231. Columns the grid does not have
// yet count with the default width.
static LRESULT width_for_cols(TableControl* tc, int32_t n) {
  int32_t w = tc->width - tc->cells.w -
              (tc->locked != nullptr ? tb_locked_width(&tc->grid) + 1 : 0) +
              2 * GetSystemMetrics(SM_CXBORDER) + 2;
  for (int32_t c = 0; c < n; ++c)
    w += c < tc->grid.columns ? tb_col_width(&tc->grid, c) : tc->grid.def_width;
  return w;
}

// Same idea as width_for_cols: height 200, cells of 132 and borders of 1 give a base of 71, and
// three rows of 18 make 125. Rows beyond the grid count with the default number of lines.
static LRESULT height_for_rows(TableControl* tc, int32_t n) {
  int32_t h = 2 * GetSystemMetrics(SM_CYBORDER) + tc->height - tc->cells.h + 1;
  for (int32_t r = 0; r < n; ++r)
    h += r < tc->grid.rows ? tb_row_height(&tc->grid, r)
                           : tb_lines_height(tc->grid.m, tc->grid.def_lines);
  return h;
}

// ---- Dispatch ----

static LRESULT grid_message(TableControl* tc, UINT msg, WPARAM wp, LPARAM lp, bool* done) {
  TbGrid& g = tc->grid;
  int32_t r, c;
  *done = true;
  switch (msg) {
    case TB_GETWIDTHFORCOLS:
      return width_for_cols(tc, static_cast<int32_t>(wp));
    case TB_GETHEIGHTFORROWS:
      return height_for_rows(tc, static_cast<int32_t>(wp));
    case TB_SETDEFCELLSIZE:
      return set_defaults(tc, static_cast<int32_t>(wp), static_cast<int32_t>(lp));
    case TB_GETDEFCELLSIZE:
      if (wp != 0) *reinterpret_cast<int*>(wp) = g.def_width;
      if (lp != 0) *reinterpret_cast<int*>(lp) = g.def_lines;
      return 1;
    case TB_SETCOLWIDTHS:
      return set_col_widths(tc, lp);
    case TB_GETCOLWIDTH:
      // The index is tested at full width before it is cut to 32 bits, so a large value cannot
      // wrap round to a valid column. A bad column gives -1, while a bad row in TB_GETROWHEIGHT
      // gives 0.
      return lp >= 0 && lp < g.columns ? tb_col_width(&g, static_cast<int32_t>(lp)) : -1;
    case TB_SETROWLINES:
      return set_row_lines(tc, lp);
    case TB_GETROWHEIGHT:
      return lp >= 0 && lp < g.rows ? tb_row_height(&g, static_cast<int32_t>(lp)) : 0;
    case TB_INSERTCOLS:
      return insert_cols(tc, static_cast<int32_t>(wp), static_cast<int32_t>(lp));
    case TB_DELETECOLS:
      return delete_cols(tc, static_cast<int32_t>(wp), static_cast<int32_t>(lp));
    case TB_GETCOLCOUNT:
      return g.columns;
    case TB_INSERTROWS:
      return insert_rows(tc, static_cast<int32_t>(wp), static_cast<int32_t>(lp));
    case TB_DELETEROWS:
      return delete_rows(tc, static_cast<int32_t>(wp), static_cast<int32_t>(lp));
    case TB_GETROWCOUNT:
      return g.rows;
    case TB_FITTOCONTENTS:
      return fit_to_contents(tc, wp);
    case TB_SETCELLTEXT:
      return set_cell_text(tc, reinterpret_cast<const char*>(wp), lp);
    case TB_GETCELLTEXTLEN:
      if (!cell_in_range(tc, lp, &r, &c)) return -1;
      return static_cast<LRESULT>(g.cells[c][r].text.size());
    case TB_GETCELLTEXT:
      if (!cell_in_range(tc, lp, &r, &c)) return 0;
      return copy_out(g.cells[c][r].text, wp);
    case TB_GETCELLLINES:
      if (!cell_in_range(tc, lp, &r, &c)) return -1;
      return tb_text_line_count(g.cells[c][r].text);
    case TB_SHOWCOLLABELS:
      tc->collabels_shown = wp != 0 ? 1 : 0;
      tb_relayout(tc);
      return 1;
    case TB_GETSHOWCOLLABELS:
      return tc->collabels_shown;
    case TB_SETCOLLABEL:
      return set_col_label(tc, reinterpret_cast<const char*>(wp), lp);
    case TB_GETCOLLABELLEN:
      return label_len(g.col_labels, lp);
    case TB_GETCOLLABEL:
      return label_copy(g.col_labels, wp, lp);
    case TB_GETCOLLABELCOUNT:
      return static_cast<LRESULT>(g.col_labels.size());
    case TB_SETROWLABELWIDTH:
      // A negative width becomes 0, and compute_layout hides the row labels for anything below 1.
      tc->rowlabel_width = std::max(static_cast<int32_t>(wp), 0);
      tb_relayout(tc);
      return 1;
    case TB_GETROWLABELWIDTH:
      return tc->rowlabel_width;
    case TB_SETROWLABEL:
      return set_row_label(tc, reinterpret_cast<const char*>(wp), lp);
    case TB_GETROWLABELLEN:
      return label_len(g.row_labels, lp);
    case TB_GETROWLABEL:
      return label_copy(g.row_labels, wp, lp);
    case TB_GETROWLABELCOUNT:
      return static_cast<LRESULT>(g.row_labels.size());
    case TB_GETROWPADDING:
      return g.m.top_margin + g.m.bottom_margin + g.m.hgrid;
    case TB_ENDCREATE:
      tc->labels_changeable = 1;
      return 1;
    default:
      *done = false;
      return 0;
  }
}

// Answers of the messages that report -1 without a record.
static LRESULT no_record_answer(UINT msg) {
  // These messages have numeric answers for which 0 would look like a real count, length or size.
  // A new message of that sort needs its entry here as well as in its handler.
  switch (msg) {
    case TB_GETWIDTHFORCOLS:
    case TB_GETHEIGHTFORROWS:
    case TB_GETCOLWIDTH:
    case TB_GETROWHEIGHT:
    case TB_GETCOLEDITABLE:
    case TB_INSERTCOLS:
    case TB_DELETECOLS:
    case TB_GETCOLCOUNT:
    case TB_INSERTROWS:
    case TB_DELETEROWS:
    case TB_GETROWCOUNT:
    case TB_GETCELLTEXTLEN:
    case TB_GETCOLLABELLEN:
    case TB_GETROWLABELWIDTH:
    case TB_GETROWLABELLEN:
    case TB_GETSELCOUNT:
    case TB_GETSELITEMS:
    case TB_GETCELLLINES:
    case TB_GETLOCKEDCOLS:
    case TB_GETROWPADDING:
    case TB_ENDCREATE:
      return -1;
    default:
      return 0;
  }
}

static LRESULT other_message(TableControl* tc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case TB_SETCOLEDITABLE: {
      int32_t c = static_cast<int32_t>(lp);
      if (c < 0 || c >= tc->grid.columns) return 0;
      tc->editable[c] = wp != 0 ? 1 : 0;
      int32_t any =
          std::any_of(tc->editable.begin(), tc->editable.end(), [](int32_t f) { return f != 0; })
              ? 1
              : 0;
      // The strip is shown as long as at least one column is editable. The layout is redone only
      // when the first such column appears or the last one goes, not at each change of a flag.
      if (any != tc->strip_present) {
        tc->strip_present = any;
        tb_relayout(tc);
      }
      return 1;
    }
    case TB_GETCOLEDITABLE:
      return lp >= 0 && lp < tc->grid.columns ? tc->editable[lp] : -1;
    case TB_SETCOLMULTILINE:
      if (lp < 0 || lp >= tc->grid.columns) return 0;
      tc->multiline[lp] = wp != 0 ? 1 : 0;
      return 1;
    case TB_SETSEL: {
      int32_t r = tb_cell_row(lp), c = tb_cell_column(lp);
      bool rows_ok = r >= 0 && r < tc->grid.rows;
      bool cols_ok = c >= 0 && c < tc->grid.columns;
      // In column selection only the column has to exist, and in row selection only the row; the
      // other half of the cell may hold anything. Cell selection needs both.
      bool ok = (tc->style & TBS_SELCOLS)   ? cols_ok
                : (tc->style & TBS_SELROWS) ? rows_ok
                                            : rows_ok && cols_ok;
      if (!ok) return 0;
      // Marks the change as made by the program; TB_GETSELBYUSER reports this and sets the mark
      // back to 1.
      tc->sel_by_user = 0;
      if (wp == 1) {
        if (tc->style & TBS_SINGLESEL) tb_sel_clear(tc);
        tb_sel_add_entry(tc, r, c, true);
      } else {
        tb_sel_remove_entry(tc, r, c, true);
      }
      return 1;
    }
    case TB_GETSELCOUNT:
      return static_cast<LRESULT>(tc->sel.entries.size());
    case TB_GETSELITEMS:
      // The buffer must have room for as many 32-bit entries as TB_GETSELCOUNT answers. With a
      // null buffer just the count comes back.
      if (wp != 0 && !tc->sel.entries.empty())
        std::memcpy(reinterpret_cast<void*>(wp), tc->sel.entries.data(),
                    tc->sel.entries.size() * sizeof(int32_t));
      return static_cast<LRESULT>(tc->sel.entries.size());
    case TB_GETCURCELL:
      if (wp != 0) *reinterpret_cast<int*>(wp) = tc->cur_row;
      if (lp != 0) *reinterpret_cast<int*>(lp) = tc->cur_col;
      return 1;
    case TB_GETSTYLE:
      return tc->style;
    case TB_SETSTYLE:
      return tb_set_style(tc, static_cast<uint32_t>(wp) & 0xFF);
    case TB_SETLIMITTEXT:
      tc->limit_text = static_cast<int32_t>(wp) > 0 ? static_cast<int32_t>(wp) : 0;
      return 1;
    case TB_GETLIMITTEXT:
      return tc->limit_text;
    case TB_GETUSERMOVED: {
      // Reading the flag clears it, so one move by the user is reported to one query only.
      int32_t f = tc->moved_by_user;
      tc->moved_by_user = 0;
      return f;
    }
    case TB_SETUSERMOVED:
      tc->moved_by_user = static_cast<int32_t>(wp);
      return tc->moved_by_user;
    case TB_SETCOLJUSTIFY:
      tb_error("TB_SETCOLJUSTIFY unsupported");
      return 0;
    case TB_GETCOLJUSTIFY:
      tb_error("TB_GETCOLJUSTIFY unsupported");
      return 0;
    case TB_SETCELLFORMATFUNC:
      tc->format = reinterpret_cast<TbCellFormatFunc>(wp);
      tb_repaint_all(tc);
      return 1;
    case TB_SETCURCELL:
      return tb_set_curcell(tc, static_cast<int32_t>(wp), static_cast<int32_t>(lp)) ? 1 : 0;
    case TB_ENSUREVISIBLE:
      return tb_ensure_visible(tc, static_cast<int32_t>(wp), static_cast<int32_t>(lp), nullptr) ? 1
                                                                                                : 0;
    case TB_SHOWCURCELL:
      if (tc->cur_row < 0 || tc->cur_col < 0) return 0;
      return tb_ensure_visible(tc, tc->cur_row, tc->cur_col, reinterpret_cast<int32_t*>(lp)) ? 1
                                                                                             : 0;
    case TB_SETREDRAW: {
      // The former state is the answer, so a caller can put it back afterwards. Only a change from
      // off to on repaints, and it covers everything that was skipped in between.
      int32_t before = tc->full_repaint;
      tc->full_repaint = wp != 0 ? 1 : 0;
      if (!before && tc->full_repaint) tb_repaint_all(tc);
      return before;
    }
    case TB_GETSELBYUSER: {
      int32_t f = tc->sel_by_user;
      tc->sel_by_user = 1;
      return f;
    }
    case TB_SETCOLEDITMETHODS:
      return tb_set_edit_methods(tc, lp);
    case TB_TOGGLECHECK:
      return tb_toggle_check(tc);
    case TB_GETEDITMETHOD: {
      int32_t c = tb_cell_column(lp);
      if (c < 0 || c >= tc->grid.columns) return 0;
      return tb_edit_method(tc, c);
    }
    case TB_SETLOCKEDCOLS:
      return tb_set_locked_cols(tc, wp, lp);
    case TB_GETLOCKEDCOLS:
      return tb_locked_cols(tc);
    case TB_SETEDITORNAVIGATION:
      tc->editor_navigation = wp != 0 ? 1 : 0;
      return 1;
    case TB_REDRAWROW:
      if (!(tc->style & TBS_OVERFLOW) || static_cast<int32_t>(wp) < 0 ||
          static_cast<int32_t>(wp) >= tc->grid.rows)
        return 0;
      tb_redraw_row(tc, static_cast<int32_t>(wp));
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

static LRESULT CALLBACK control_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // WM_CREATE comes before the lookup, because it is the message that makes the record.
  if (msg == WM_CREATE) return on_create(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lp));
  TableControl* tc = tb_record(hwnd);
  bool is_private = msg >= TB_GETWIDTHFORCOLS && msg <= TB_REDRAWROW && msg != TB_WM_USER + 155;
  // Windows sends messages before WM_CREATE and after WM_DESTROY. Without a record private ones
  // get a fixed answer and the rest go to the default procedure.
  if (tc == nullptr) return is_private ? no_record_answer(msg) : DefWindowProcA(hwnd, msg, wp, lp);
  switch (msg) {
    case WM_DESTROY:
      destroy_record(hwnd, tc);
      return 0;
    case WM_SIZE:
      tc->width = LOWORD(lp);
      tc->height = HIWORD(lp);
      tb_relayout(tc);
      return 0;
    case WM_SETFOCUS:
      tb_notify(tc, TBN_SETFOCUS);
      // The control does not keep the focus itself but passes it to the window that holds the
      // current cell, which may be a locked area. If there is no current cell yet, the first one,
      // 0,0, is made current and the moved flag is cleared beforehand.
      if (tc->cur_row >= 0 && tc->cur_col >= 0) {
        SetFocus(tb_cell_window(tc, tc->cur_col));
      } else {
        SetFocus(tc->cells.wnd);
        tc->moved_by_user = 0;
        tb_set_current_at(tc, tc->cells.wnd, 0, 0);
      }
      return 0;
    case WM_ENABLE:
      // A control that is being disabled must not leave a popup open that still takes input.
      if (wp == 0) tb_cancel_popups(tc);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wp) == TB_ID_STRIP && HIWORD(wp) == EN_CHANGE) tb_strip_changed(tc);
      return 0;
    case WM_HSCROLL:
      tb_hscroll(tc, LOWORD(wp), static_cast<int16_t>(HIWORD(wp)));
      return 0;
    case WM_VSCROLL:
      tb_vscroll(tc, LOWORD(wp), static_cast<int16_t>(HIWORD(wp)));
      return 0;
    default:
      break;
  }
  if (!is_private) return DefWindowProcA(hwnd, msg, wp, lp);
  bool done = false;
  LRESULT result = grid_message(tc, msg, wp, lp, &done);
  return done ? result : other_message(tc, hwnd, msg, wp, lp);
}

// ---- Registration ----

BOOL NtRegisterTableClasses(HINSTANCE instance) {
  struct ClassRow {
    const char* name;
    WNDPROC proc;
    // Per class additions: only the cell area asks for double clicks, which Windows sends just to
    // classes with CS_DBLCLKS, and the extra bytes hold the window words of the control and the
    // popup.
    UINT extra_style;
    int extra;
  } rows[] = {
      {TB_CLASS_TABLEBOX, control_proc, 0, TB_EXTRA_BYTES},
      {TB_CLASS_COLLABELS, tb_collabels_proc, 0, 0},
      {TB_CLASS_ROWLABELS, tb_rowlabels_proc, 0, 0},
      {TB_CLASS_TABLE, tb_cells_proc, CS_DBLCLKS, 0},
      {TB_CLASS_POPUP, tb_popup_proc, 0, static_cast<int>(sizeof(void*))},
  };
  for (const ClassRow& row : rows) {
    WNDCLASSA wc{};
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW | row.extra_style;
    wc.lpfnWndProc = row.proc;
    wc.lpszClassName = row.name;
    wc.cbWndExtra = row.extra;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    if (RegisterClassA(&wc) == 0) return 0;
  }
  // The pens, brushes and colours are shared by all table controls of the process, so they are
  // made once, however often classes are registered.
  static bool objects_made = false;
  if (!objects_made) {
    tb_shared.grid_pen = CreatePen(PS_SOLID, 1, RGB(192, 192, 192));
    tb_shared.focus_pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    tb_shared.extend_pen = CreatePen(PS_DOT, 1, RGB(255, 255, 255));
    tb_shared.window_text = GetSysColor(COLOR_WINDOWTEXT);
    tb_shared.highlight_text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    tb_shared.window_colour = GetSysColor(COLOR_WINDOW);
    tb_shared.highlight_colour = GetSysColor(COLOR_HIGHLIGHT);
    tb_shared.window_brush = CreateSolidBrush(tb_shared.window_colour);
    tb_shared.highlight_brush = CreateSolidBrush(tb_shared.highlight_colour);
    objects_made = true;
  }
  return 1;
}

// Gives the registration the form of an NtClassRegistrar, so that it can stand in the table
// NtInitToolkit walks; the instance must have been stored before that.
int NtRegisterTableClassRow() { return NtRegisterTableClasses(NtGetInstanceHandle()) ? 1 : 0; }
