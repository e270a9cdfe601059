// The table control's grid geometry and contents.
#include "uif/nt/tbgrid.h"

#include <algorithm>

// Keeps the geometry and contents of a table: cells are stored column by column, and column left
// edges and row top edges are cached in lefts and tops. Sizes come from sparse per-index overrides
// with a default behind them, and the cached edges are running sums of those sizes. Hit testing
// and content extents read the cache, so it must be recomputed after a change to sizes, margins,
// grid lines, locking or counts. Inserts, deletes, bulk setters and fitting do this themselves;
// the single-item setters and this style switch leave it to the caller.
void tb_grid_set_lines_style(TbGrid* g, bool grid_lines) {
  g->m.line_gap = grid_lines ? 5 : 4;
  g->m.hgrid = grid_lines ? 1 : 0;
  g->m.vgrid = grid_lines ? 1 : 0;
}

void tb_grid_init(TbGrid* g, int32_t line_height, bool grid_lines) {
  *g = TbGrid{};
  g->m.line_height = line_height;
  tb_grid_set_lines_style(g, grid_lines);
  g->cells.assign(static_cast<size_t>(g->columns), {});
  g->lefts.assign(static_cast<size_t>(g->columns), 0);
  tb_recompute_lefts(g);
}

// The first matching entry wins, and a negative stored width means the default. Keys are the index
// plus one, so a zeroed entry matches no valid column.
int32_t tb_col_width(const TbGrid* g, int32_t column) {
  for (const TbColWidth& e : g->widths)
    if (e.column_plus_1 == column + 1) return e.width < 0 ? g->def_width : e.width;
  return g->def_width;
}

int32_t tb_row_line_count(const TbGrid* g, int32_t row) {
  for (const TbRowLines& e : g->lines)
    if (e.row_plus_1 == row + 1) return e.lines < 0 ? g->def_lines : e.lines;
  return g->def_lines;
}

// Gaps lie only between lines, so there is one fewer than lines. With line height 16 and grid
// lines on, 3 lines take 48 + 2 * 5 + 1 = 59 plus the top and bottom margins.
int32_t tb_lines_height(const TbMetrics& m, int32_t lines) {
  return m.top_margin + lines * m.line_height + (lines - 1) * m.line_gap + m.bottom_margin +
         m.hgrid;
}

int32_t tb_row_height(const TbGrid* g, int32_t row) {
  return tb_lines_height(g->m, tb_row_line_count(g, row));
}

// Leaves one unit for content after the margins and the vertical rule.
int32_t tb_min_col_width(const TbGrid* g) {
  return g->m.left_margin + g->m.right_margin + g->m.vgrid + 1;
}

bool tb_is_locked(const TbGrid* g, int32_t column) { return column >= 0 && column < g->locked; }

// Returns -1 when every column is locked.
int32_t tb_first_unlocked(const TbGrid* g) { return g->locked >= g->columns ? -1 : g->locked; }

void tb_recompute_lefts(TbGrid* g) {
  g->lefts.resize(static_cast<size_t>(g->columns));
  for (int32_t c = 0; c < g->columns; ++c) {
    // Locked and unlocked columns are measured separately, each region starting at 0. With widths
    // 50, 60, 70, 80 and two locked columns, lefts become 0, 50, 0, 70.
    bool new_region = c == 0 || tb_is_locked(g, c) != tb_is_locked(g, c - 1);
    g->lefts[c] = new_region ? 0 : g->lefts[c - 1] + tb_col_width(g, c - 1);
  }
}

// Tops before from_row are reused, so they must already be correct; a row's own height only
// affects the rows after it.
void tb_recompute_tops(TbGrid* g, int32_t from_row) {
  g->tops.resize(static_cast<size_t>(g->rows));
  for (int32_t r = std::max(from_row, 0); r < g->rows; ++r)
    g->tops[r] = r == 0 ? 0 : g->tops[r - 1] + tb_row_height(g, r - 1);
}

// Covers the last column's region only: if some but not all columns are locked, the locked part is
// excluded and comes from tb_locked_width.
int32_t tb_content_width(const TbGrid* g) {
  if (g->columns <= 0) return 0;
  int32_t last = g->columns - 1;
  return g->lefts[last] + tb_col_width(g, last);
}

int32_t tb_content_height(const TbGrid* g) {
  if (g->rows <= 0) return 0;
  int32_t last = g->rows - 1;
  return g->tops[last] + tb_row_height(g, last);
}

int32_t tb_locked_width(const TbGrid* g) {
  int32_t w = 0;
  for (int32_t c = 0; c < g->locked && c < g->columns; ++c) w += tb_col_width(g, c);
  return w;
}

// Takes window coordinates plus scroll offsets. True means the point is not past the right or
// bottom edge; a negative grid coordinate still leaves its row or column at -1, so callers must
// check both outputs.
bool tb_hit(const TbGrid* g, bool locked_window, int32_t hoff, int32_t voff, int32_t x, int32_t y,
            int32_t* row, int32_t* column) {
  *row = -1;
  *column = -1;
  if (g->rows <= 0 || g->columns <= 0) return false;
  int32_t gx = x + hoff;
  int32_t gy = y + voff;
  // The scan must stay inside one region, because lefts restart at 0 in the other.
  int32_t last_col = locked_window && g->locked > 0 ? g->locked - 1 : g->columns - 1;
  int32_t right = g->lefts[last_col] + tb_col_width(g, last_col);
  if (gy >= tb_content_height(g) || gx >= right) return false;
  // Rows: the last top at or above the point (tops ascend: binary search).
  auto rt = std::upper_bound(g->tops.begin(), g->tops.end(), gy);
  *row = static_cast<int32_t>(rt - g->tops.begin()) - 1;
  int32_t first_col = locked_window || g->locked == 0 ? 0 : g->locked;
  if (!locked_window && g->locked >= g->columns) first_col = 0;
  // Going backwards, the first left edge not beyond the point belongs to the column containing it.
  for (int32_t c = last_col; c >= first_col; --c)
    if (g->lefts[c] <= gx) {
      *column = c;
      break;
    }
  return true;
}

// Position -1 appends; otherwise the new columns go before position. Returns the new column count,
// or -1 with the grid untouched.
int32_t tb_insert_cols(TbGrid* g, int32_t position, int32_t count) {
  if (position < -1 || position > g->columns - 1 || count <= 0) return -1;
  // Caps the total at 32767; subtracting keeps the test itself from overflowing.
  if (count > 0x7FFF - g->columns) return -1;
  size_t at = position == -1 ? static_cast<size_t>(g->columns) : static_cast<size_t>(position);
  // Each column must hold exactly one cell per row, so new columns start at full height.
  std::vector<TbCell> empty(static_cast<size_t>(g->rows));
  g->cells.insert(g->cells.begin() + static_cast<std::ptrdiff_t>(at), static_cast<size_t>(count),
                  empty);
  g->columns += count;
  tb_recompute_lefts(g);
  return g->columns;
}

// At least one column must remain, so deleting all of them is refused.
int32_t tb_delete_cols(TbGrid* g, int32_t first, int32_t count) {
  if (first < 0 || first > g->columns - 1 || count < 1 || count > g->columns - first ||
      count >= g->columns)
    return -1;
  g->cells.erase(g->cells.begin() + first, g->cells.begin() + first + count);
  g->columns -= count;
  if (g->locked > g->columns) g->locked = g->columns;
  tb_recompute_lefts(g);
  return g->columns;
}

int32_t tb_insert_rows(TbGrid* g, int32_t position, int32_t count) {
  if (position < -1 || count <= 0) return -1;
  if (count > 0x7FFF - g->rows) return -1;
  // Unlike column insertion, a position past the end is accepted and appends.
  int32_t at = position == -1 || position > g->rows ? g->rows : position;
  for (std::vector<TbCell>& column : g->cells)
    column.insert(column.begin() + at, static_cast<size_t>(count), TbCell{});
  g->rows += count;
  tb_recompute_tops(g, at);
  return g->rows;
}

// All rows may be deleted, unlike columns.
int32_t tb_delete_rows(TbGrid* g, int32_t first, int32_t count) {
  if (first < 0 || first > g->rows - 1 || count < 1 || first + count > g->rows) return -1;
  for (std::vector<TbCell>& column : g->cells)
    column.erase(column.begin() + first, column.begin() + first + count);
  g->rows -= count;
  tb_recompute_tops(g, first);
  return g->rows;
}

// Every entry is checked before any is stored, so a failure changes nothing but bad, which
// receives the offending index. A count of zero or less drops all overrides.
bool tb_set_col_widths(TbGrid* g, const TbColWidth* entries, int32_t count, int32_t* bad) {
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].width < tb_min_col_width(g)) {
      *bad = i;
      return false;
    }
  g->widths.assign(entries, entries + std::max(count, 0));
  tb_recompute_lefts(g);
  return true;
}

bool tb_set_row_lines(TbGrid* g, const TbRowLines* entries, int32_t count, int32_t* bad) {
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].lines <= 0) {
      *bad = i;
      return false;
    }
  g->lines.assign(entries, entries + std::max(count, 0));
  tb_recompute_tops(g, 0);
  return true;
}

bool tb_set_col_width(TbGrid* g, int32_t column, int32_t width) {
  // Asking for the current width succeeds without adding an override, so the column keeps
  // following the default.
  if (width == tb_col_width(g, column)) return true;
  if (width < tb_min_col_width(g)) return false;
  for (TbColWidth& e : g->widths)
    if (e.column_plus_1 == column + 1) {
      e.width = width;
      return true;
    }
  g->widths.push_back({column + 1, width});
  return true;
}

// Leaves tops stale, which lets tb_fit set many rows and recompute once.
bool tb_set_row_line_count(TbGrid* g, int32_t row, int32_t lines) {
  if (lines == tb_row_line_count(g, row)) return true;
  if (lines <= 0) return false;
  for (TbRowLines& e : g->lines)
    if (e.row_plus_1 == row + 1) {
      e.lines = lines;
      return true;
    }
  g->lines.push_back({row + 1, lines});
  return true;
}

bool tb_set_defaults(TbGrid* g, int32_t width, int32_t lines) {
  // A pair of -1 values means no change; -1 for lines alone is refused.
  if (width == -1 && lines == -1) return true;
  if (width < tb_min_col_width(g) || lines <= 0) return false;
  g->def_width = width;
  g->def_lines = lines;
  tb_recompute_lefts(g);
  tb_recompute_tops(g, 0);
  return true;
}

// Only CR LF pairs break lines. Empty text counts as one line, and a trailing break adds an empty
// one: "a\r\nb\r\n" gives 3.
int32_t tb_text_line_count(std::string_view text) {
  int32_t n = 1;
  for (size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2))
    ++n;
  return n;
}

// The result points into text and must not outlive it. An index past the last line gives an empty
// view, just as an empty line does.
std::string_view tb_text_line(std::string_view text, int32_t index) {
  size_t start = 0;
  for (int32_t i = 0; i < index; ++i) {
    size_t at = text.find("\r\n", start);
    if (at == std::string_view::npos) return {};
    start = at + 2;
  }
  size_t end = text.find("\r\n", start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool tb_text_blank(std::string_view text) {
  int32_t lines = tb_text_line_count(text);
  for (int32_t i = 0; i < lines; ++i)
    for (char ch : tb_text_line(text, i))
      if (ch != ' ' && ch != '\t') return false;
  return true;
}

// The list stays sorted by index without duplicates, which the binary searches here and in
// tb_find_label rely on. Null text asks for removal.
TbLabelResult tb_set_label(std::vector<TbLabel>* list, int32_t index, const char* text,
                           bool fixed) {
  auto it = std::lower_bound(list->begin(), list->end(), index,
                             [](const TbLabel& l, int32_t i) { return l.index < i; });
  bool present = it != list->end() && it->index == index;
  if (!present) {
    if (text == nullptr) return TbLabelResult::refused_none;
    list->insert(it, TbLabel{index, fixed ? 1 : 0, text});
    return TbLabelResult::set;
  }
  // Tested before the fixed flag, so repeating a fixed label's text reports unchanged, not
  // refused; the stored flag is kept even if the argument differs.
  if (text != nullptr && it->text == text) return TbLabelResult::unchanged;
  if (it->fixed) return TbLabelResult::refused_fixed;
  if (text == nullptr) {
    list->erase(it);
    return TbLabelResult::removed;
  }
  *it = TbLabel{index, fixed ? 1 : 0, text};
  return TbLabelResult::set;
}

// The pointer refers into the list, so it is valid only until the list changes.
const TbLabel* tb_find_label(const std::vector<TbLabel>& list, int32_t index) {
  auto it = std::lower_bound(list.begin(), list.end(), index,
                             [](const TbLabel& l, int32_t i) { return l.index < i; });
  return it != list.end() && it->index == index ? &*it : nullptr;
}

int32_t tb_label_max_lines(const std::vector<TbLabel>& list) {
  int32_t most = 1;
  for (const TbLabel& l : list) most = std::max(most, tb_text_line_count(l.text));
  return most;
}

static int32_t widest_line(std::string_view text, TbMeasure measure, void* data) {
  int32_t widest = 0;
  int32_t lines = tb_text_line_count(text);
  for (int32_t i = 0; i < lines; ++i)
    widest = std::max(widest, measure(data, tb_text_line(text, i)));
  return widest;
}

void tb_fit(TbGrid* g, TbMeasure measure, void* data) {
  for (int32_t r = 0; r < g->rows; ++r) {
    // Starting from the default lets a row shrink: an override of 3 over single-line cells falls
    // back to a default of 1.
    int32_t most = g->def_lines;
    for (int32_t c = 0; c < g->columns; ++c)
      if (!g->cells[c][r].text.empty())
        most = std::max(most, tb_text_line_count(g->cells[c][r].text));
    tb_set_row_line_count(g, r, most);
  }
  tb_recompute_tops(g, 0);
  int32_t pad = g->m.left_margin + g->m.right_margin + g->m.vgrid;
  for (int32_t c = 0; c < g->columns; ++c) {
    // Starting from the current width means columns only grow here. Text measuring 80 with side
    // margins of 4 and a rule of 1 needs 89.
    int32_t width = tb_col_width(g, c);
    if (const TbLabel* l = tb_find_label(g->col_labels, c))
      width = std::max(width, widest_line(l->text, measure, data) + pad);
    for (int32_t r = 0; r < g->rows; ++r)
      if (!g->cells[c][r].text.empty())
        width = std::max(width, widest_line(g->cells[c][r].text, measure, data) + pad);
    tb_set_col_width(g, c, width);
  }
  tb_recompute_lefts(g);
}
