// The table control's grid: cells, labels, widths and line counts, row tops
// and column lefts, the hit test, insert, delete and fit. No windows here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uif/widgets/tablebox.h"

struct TbMetrics {
  int32_t top_margin = 2;
  int32_t line_height = 0;
  int32_t line_gap = 4;
  int32_t bottom_margin = 2;
  int32_t hgrid = 0;
  int32_t left_margin = 2;
  int32_t right_margin = 2;
  int32_t vgrid = 0;
};

struct TbCell {
  std::string text;  // empty: no text
  int32_t choice = 0;
};

struct TbLabel {
  int32_t index;  // column or row
  int32_t fixed;  // column labels set before the end of creation
  std::string text;
};

struct TbGrid {
  int32_t columns = 5;
  int32_t rows = 0;
  std::vector<std::vector<TbCell>> cells;  // [column][row]
  std::vector<TbLabel> col_labels;         // sorted by column
  std::vector<TbLabel> row_labels;         // sorted by row
  int32_t def_width = 40;
  int32_t def_lines = 1;
  std::vector<int32_t> lefts;      // one per column
  std::vector<int32_t> tops;       // one per row
  std::vector<TbColWidth> widths;  // keyed by position
  std::vector<TbRowLines> lines;   // keyed by position
  TbMetrics m;
  int32_t locked = 0;  // columns 0 .. locked-1 sit in the locked window
};

// Fresh grid of 5 columns and no rows; grid lines as the style says.
void tb_grid_init(TbGrid* g, int32_t line_height, bool grid_lines);
// Line gap and both grid widths after the grid-lines style bit.
void tb_grid_set_lines_style(TbGrid* g, bool grid_lines);

int32_t tb_col_width(const TbGrid* g, int32_t column);
int32_t tb_row_line_count(const TbGrid* g, int32_t row);
int32_t tb_lines_height(const TbMetrics& m, int32_t lines);
int32_t tb_row_height(const TbGrid* g, int32_t row);
// The smallest width a column may have: margins, vertical grid and 1.
int32_t tb_min_col_width(const TbGrid* g);
void tb_recompute_lefts(TbGrid* g);
void tb_recompute_tops(TbGrid* g, int32_t from_row);
// Right edge of the last column (measured in its own region); bottom of the
// last row.
int32_t tb_content_width(const TbGrid* g);
int32_t tb_content_height(const TbGrid* g);
int32_t tb_locked_width(const TbGrid* g);
// Column range of a window: the locked window holds 0 .. locked-1.
int32_t tb_first_unlocked(const TbGrid* g);
bool tb_is_locked(const TbGrid* g, int32_t column);

// The cell under (x, y) of a window whose grid offsets are hoff and voff;
// `locked_window` limits the column search to the locked columns. Answers
// whether a cell is there; -1 halves otherwise (a point above or left of
// the grid gives -1 for that half but is still "found").
bool tb_hit(const TbGrid* g, bool locked_window, int32_t hoff, int32_t voff, int32_t x, int32_t y,
            int32_t* row, int32_t* column);

// Shape changes: the new count, or -1 when refused. New columns' cells are
// empty; widths, lines and labels stay keyed by position.
int32_t tb_insert_cols(TbGrid* g, int32_t position, int32_t count);
int32_t tb_delete_cols(TbGrid* g, int32_t first, int32_t count);
int32_t tb_insert_rows(TbGrid* g, int32_t position, int32_t count);
int32_t tb_delete_rows(TbGrid* g, int32_t first, int32_t count);

// Width and line lists. The list setters check every entry first and
// change nothing on a bad one (answering 0 and naming it in *bad).
bool tb_set_col_widths(TbGrid* g, const TbColWidth* entries, int32_t count, int32_t* bad);
bool tb_set_row_lines(TbGrid* g, const TbRowLines* entries, int32_t count, int32_t* bad);
// One column's width / one row's line count: 1 set or unchanged, 0 refused.
bool tb_set_col_width(TbGrid* g, int32_t column, int32_t width);
bool tb_set_row_line_count(TbGrid* g, int32_t row, int32_t lines);
// Defaults: 1 stored or both -1, 0 refused.
bool tb_set_defaults(TbGrid* g, int32_t width, int32_t lines);

// Texts split at "\r\n".
int32_t tb_text_line_count(std::string_view text);
// Line i of the text, empty past the end.
std::string_view tb_text_line(std::string_view text, int32_t index);
bool tb_text_blank(std::string_view text);

// Labels. Setting: 1 done (or the same text already there), 0 refused;
// *fixed_refusal tells a refusal for a fixed label from a null on none.
enum class TbLabelResult { set, unchanged, removed, refused_fixed, refused_none };
TbLabelResult tb_set_label(std::vector<TbLabel>* list, int32_t index, const char* text, bool fixed);
const TbLabel* tb_find_label(const std::vector<TbLabel>& list, int32_t index);
int32_t tb_label_max_lines(const std::vector<TbLabel>& list);

// Fit: rows to their largest line count (at least the default), columns to
// their widest line (never narrower). `measure` gives a line's pixel width.
using TbMeasure = int32_t (*)(void* data, std::string_view line);
void tb_fit(TbGrid* g, TbMeasure measure, void* data);
