// The table control's record and the functions its modules share: the
// control procedure and layout, painting and scrolling, the current cell
// and selection, the cell editors and the locked columns.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/tbgrid.h"
#include "uif/nt/tbsel.h"
#include "uif/widgets/tablebox.h"

// Window words of the control: the record and the saved EDIT procedure, each
// a pointer-sized slot.
constexpr int TB_WORD_RECORD = 0;
constexpr int TB_WORD_EDITPROC = static_cast<int>(sizeof(void*));
constexpr int TB_EXTRA_BYTES = 2 * static_cast<int>(sizeof(void*));

// Child control ids.
constexpr int TB_ID_STRIP = 1;
constexpr int TB_ID_COLLABELS = 2;
constexpr int TB_ID_ROWLABELS = 3;
constexpr int TB_ID_HSCROLL = 4;
constexpr int TB_ID_VSCROLL = 5;
constexpr int TB_ID_CELLS = 7;
constexpr int TB_ID_CHECK = 1001;
constexpr int TB_ID_OPTION = 1002;

// Locked area types.
constexpr int32_t TB_LOCK_COLUMNS = 8;
constexpr int32_t TB_LOCK_ROWS = 9;

struct TbSlot {
  HWND wnd = nullptr;
  HDC dc = nullptr;
  int32_t w = 0, h = 0, x = 0, y = 0;
};

struct LockedCellStruct {
  LockedCellStruct* next;
  int32_t type;
  int32_t offset;
  int32_t size;  // 0 stored as -1
  int32_t cell_id;
  TbSlot cell;
  int32_t label_id;
  TbSlot label;
  HBRUSH brush;
};

// One edit-method entry; names and labels are owned wide strings.
struct TbEditMethod {
  int32_t column = -1;
  int32_t method = -1;
  int32_t count = 0;
  int32_t last_chosen = 0;
  std::vector<ZelWchar*> names;
  std::vector<ZelWchar*> labels;
};

struct TableControl {
  HINSTANCE instance;
  HWND parent;
  HWND self;
  int32_t width, height;
  TbSlot strip;
  int32_t strip_present;
  TbSlot collabels;
  int32_t collabels_shown;
  TbSlot rowlabels;  // w is also the configured row-label width
  int32_t rowlabel_width;
  TbSlot cells;
  HBRUSH brush;
  TbSlot hscroll, vscroll;
  TbEditMethod* loaded_option;
  HWND popup;
  TbSlot option_box;
  int32_t option_shown;
  int32_t option_items, option_min_chars, option_max_chars;
  TbSlot check;
  int32_t check_shown;
  std::vector<TbEditMethod*> methods;
  uint32_t style;
  int32_t labels_changeable;
  TbGrid grid;
  TEXTMETRICA metrics;
  LockedCellStruct* locked;
  std::vector<int32_t> editable;
  std::vector<int32_t> multiline;
  int32_t edit_pending;
  int32_t limit_text;
  int32_t extend_mode;
  TbSelection sel;
  int32_t anchor_col, anchor_row, extent_col, extent_row;
  int32_t range_deselect;
  int32_t anchor_reset_pending;
  int32_t sel_by_user;
  int32_t cur_col, cur_row;
  int32_t moved_by_user;
  int32_t editor_navigation;
  double hscale;
  int32_t hpos;
  double vscale;
  int32_t vpos;
  int32_t full_repaint;
  TbCellFormatFunc format;
};

// Shared drawing objects made at class registration.
struct TbShared {
  HPEN grid_pen;
  HPEN focus_pen;
  HPEN extend_pen;
  COLORREF window_text, highlight_text, window_colour, highlight_colour;
  HBRUSH window_brush;
  HBRUSH highlight_brush;
};
extern TbShared tb_shared;

TableControl* tb_record(HWND control);
// The record through a child window's parent.
TableControl* tb_parent_record(HWND child);
void tb_notify(TableControl* tc, uint16_t code);
// Column editable flag, 0 out of range.
bool tb_col_editable(const TableControl* tc, int32_t column);
// Lays the children out for the stored size and moves them.
void tb_relayout(TableControl* tc);
// Reports through the framework's diagnostics.
void tb_warn(const char* format, ...);
void tb_error(const char* format, ...);
// Pixel width of one line in a DC.
int32_t tb_line_width(HDC dc, std::string_view line);

// Painting and scrolling.
LRESULT CALLBACK tb_cells_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK tb_collabels_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK tb_rowlabels_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void tb_paint_cell(TableControl* tc, int32_t row, int32_t column);
void tb_draw_focus(TableControl* tc);
void tb_invalidate_range(TableControl* tc, int32_t r0, int32_t r1, int32_t c0, int32_t c1);
void tb_invalidate_rowcol(TableControl* tc, int32_t row, int32_t column, bool update_now);
void tb_repaint_all(TableControl* tc);
void tb_update_cell_windows(TableControl* tc);
void tb_update_scrollbars(TableControl* tc);
void tb_hscroll(TableControl* tc, int32_t code, int32_t thumb);
void tb_vscroll(TableControl* tc, int32_t code, int32_t thumb);
// Scrolls the cell into view; with `scrolled` the update is left to the caller.
bool tb_ensure_visible(TableControl* tc, int32_t row, int32_t column, int32_t* scrolled);
void tb_scroll_by(TableControl* tc, int32_t dx, int32_t dy, bool update);
void tb_keep_positions_valid(TableControl* tc);
void tb_redraw_row(TableControl* tc, int32_t row);
void tb_repaint_row_visible(TableControl* tc, int32_t row);
// Horizontal offset of the window that shows the column.
int32_t tb_hoff_of_column(const TableControl* tc, int32_t column);
// The cell text formatted for display (through the callback when set).
const char* tb_display_text(TableControl* tc, int32_t row, int32_t column, int32_t* justify);
// Whether the window is the cell area or a locked cell window; hoff out.
bool tb_is_cell_window(const TableControl* tc, HWND hwnd, bool* locked);

// Current cell, selection, navigation.
bool tb_clear_current(TableControl* tc);
void tb_set_current_at(TableControl* tc, HWND window, int32_t x, int32_t y);
bool tb_set_curcell(TableControl* tc, int32_t row, int32_t column);
void tb_reestablish_current(TableControl* tc);
void tb_sel_add_entry(TableControl* tc, int32_t row, int32_t column, bool update_now);
void tb_sel_remove_entry(TableControl* tc, int32_t row, int32_t column, bool update_now);
bool tb_sel_is_selected(const TableControl* tc, int32_t row, int32_t column, bool snapshot);
void tb_sel_clear(TableControl* tc);
LRESULT tb_cells_input(TableControl* tc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* done);
void tb_prepare_shape_change(TableControl* tc, bool* had_current);
LRESULT tb_set_style(TableControl* tc, uint32_t style);

// Cell editors.
LRESULT CALLBACK tb_popup_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK tb_strip_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void tb_set_editor(TableControl* tc);
int32_t tb_edit_method(const TableControl* tc, int32_t column);
TbEditMethod* tb_method_entry(const TableControl* tc, int32_t column);
LRESULT tb_set_edit_methods(TableControl* tc, LPARAM lp);
int32_t tb_set_cell_from_choice(TableControl* tc, int32_t row, int32_t column);
LRESULT tb_toggle_check(TableControl* tc);
void tb_strip_changed(TableControl* tc);
void tb_start_popup(TableControl* tc);
void tb_cancel_popups(TableControl* tc);
void tb_free_methods(TableControl* tc);
// A wide text as multibyte ("" for null).
std::string tb_wide_text(const ZelWchar* text);
// Text of a choice as multibyte: its label when present, else its name.
std::string tb_choice_text(const TbEditMethod* m, int32_t index);

// Locked columns.
LRESULT tb_set_locked_cols(TableControl* tc, WPARAM offset, LPARAM count);
int32_t tb_locked_cols(const TableControl* tc);
LockedCellStruct* tb_lc_of_column(const TableControl* tc, int32_t column);
HWND tb_cell_window(const TableControl* tc, int32_t column);
HDC tb_cell_dc(const TableControl* tc, int32_t column);
HBRUSH* tb_cell_brush(TableControl* tc, int32_t column);
void tb_layout_locked(TableControl* tc, int32_t row_label_w);
// Adds the locked windows' moves to the control's batch; false when a step failed.
bool tb_defer_locked(TableControl* tc, HDWP* batch);
void tb_free_locked(TableControl* tc);
