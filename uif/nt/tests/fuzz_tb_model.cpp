// libFuzzer target: random sequences of grid and selection operations
// checked after every step against a plain reference model (texts in a
// vector grid, widths and lines by position, the selection as a std::set,
// column labels in a std::map).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "uif/nt/tbgrid.h"
#include "uif/nt/tbsel.h"

namespace {

// Widths, line counts and labels stay with their position: the insert and delete steps below leave
// these maps alone, so a width set for column 2 applies to whichever column stands there later.
struct Reference {
  int32_t columns = 5, rows = 0;
  std::vector<std::vector<std::string>> cells = std::vector<std::vector<std::string>>(5);
  std::map<int32_t, int32_t> widths;          // position -> width
  std::map<int32_t, int32_t> lines;           // position -> lines
  // Column comes first in the pair so that the set walks in the order of the entry array: (0, 3)
  // before (1, 0).
  std::set<std::pair<int32_t, int32_t>> sel;  // (column, row)
  std::map<int32_t, std::pair<bool, std::string>> labels;  // column -> (fixed, text)
};

// Aborting makes libFuzzer report the input, and as a function rather than an assert it still
// evaluates its argument in NDEBUG builds; sel_step updates the model inside such arguments.
void check(bool ok) {
  if (!ok) std::abort();
}

// The default is read from the grid, so what gets tested is which positions have a width of their
// own, not the default's value.
int32_t ref_width(const Reference& m, const TbGrid& g, int32_t c) {
  auto it = m.widths.find(c);
  return it == m.widths.end() ? g.def_width : it->second;
}

int32_t ref_height(const Reference& m, const TbGrid& g, int32_t r) {
  auto it = m.lines.find(r);
  return tb_lines_height(g.m, it == m.lines.end() ? g.def_lines : it->second);
}

// Sizes are checked before the arrays are indexed. Running it after refused operations too shows
// that a refusal left the grid as it was.
void compare(const Reference& m, const TbGrid& g) {
  check(g.columns == m.columns && g.rows == m.rows);
  check(static_cast<int32_t>(g.cells.size()) == g.columns);
  check(static_cast<int32_t>(g.lefts.size()) == g.columns);
  check(static_cast<int32_t>(g.tops.size()) == g.rows);
  int32_t top = 0;
  for (int32_t r = 0; r < g.rows; ++r) {
    check(g.tops[r] == top);
    check(tb_row_height(&g, r) == ref_height(m, g, r));
    top += ref_height(m, g, r);
  }
  int32_t left = 0;
  for (int32_t c = 0; c < g.columns; ++c) {
    // The lefts start again from 0 at the locked column: with locked 2 and widths of 10 they are
    // 0, 10, 0, 10, 20.
    if (c == g.locked) left = 0;
    check(g.lefts[c] == left);
    check(tb_col_width(&g, c) == ref_width(m, g, c));
    left += ref_width(m, g, c);
    check(static_cast<int32_t>(g.cells[c].size()) == g.rows);
    for (int32_t r = 0; r < g.rows; ++r) check(g.cells[c][r].text == m.cells[c][r]);
  }
}

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // Takes one byte a call, so results stay within 0 to 255 even for a larger range. Exhausted
  // input or an empty range gives 0 without reading, which also avoids a division by zero.
  int32_t next(int32_t range) {
    if (at >= size || range <= 0) return 0;
    return static_cast<int32_t>(data[at++] % static_cast<uint32_t>(range));
  }
  bool more() const { return at < size; }
};

void hit_check(const Reference& m, const TbGrid& g, Input* in) {
  int32_t x = in->next(600) - 20, y = in->next(250) - 20;
  int32_t r = 0, c = 0;
  bool found = tb_hit(&g, false, 0, 0, x, y, &r, &c);
  int32_t height = 0, width = 0;
  for (int32_t i = 0; i < m.rows; ++i) height += ref_height(m, g, i);
  // With a locked column inside the grid, the columns before it take no part in this hit test; x
  // counts from the locked one.
  int32_t first = g.locked > 0 && g.locked < g.columns ? g.locked : 0;
  for (int32_t i = first; i < m.columns; ++i) width += ref_width(m, g, i);
  // There is no lower bound: a point above or left of the cells still counts as found, and the
  // loops below then leave -1 for that half.
  bool want = m.rows > 0 && y < height && x < width;
  check(found == want);
  if (!found) {
    check(r == -1 && c == -1);
    return;
  }
  // The last row starting at or before y wins. With heights of 16 and y 20, the tops 0 and 16
  // qualify and 32 does not, giving row 1.
  int32_t want_r = -1, acc = 0;
  for (int32_t i = 0; i < m.rows; ++i) {
    if (acc <= y) want_r = i;
    acc += ref_height(m, g, i);
  }
  int32_t want_c = -1;
  acc = 0;
  for (int32_t i = first; i < m.columns; ++i) {
    if (acc <= x) want_c = i;
    acc += ref_width(m, g, i);
  }
  check(r == want_r && c == want_c);
}

void sel_step(Reference* m, TbSelection* s, Input* in) {
  int32_t row = in->next(12) - 2, column = in->next(8) - 2;
  uint32_t style = in->next(3) == 0 ? 0 : in->next(2) == 0 ? 0x02u : 0x04u;
  int32_t r = row, c = column;
  // Current row and column are both 1 here, standing in for -1 halves. A refused address ends the
  // step with array and set untouched.
  if (!tb_sel_normalize(style, 1, 1, m->rows, m->columns, &r, &c)) return;
  check(r >= -1 && r < m->rows && c >= -1 && c < m->columns);
  if (in->next(2) == 0) {
    bool added = tb_sel_add(&s->entries, r, c);
    check(added == m->sel.insert({c, r}).second);
  } else {
    bool removed = tb_sel_remove(&s->entries, r, c);
    check(removed == (m->sel.erase({c, r}) == 1));
  }
  check(s->entries.size() == m->sel.size());
  size_t i = 0;
  for (auto [col, rw] : m->sel) {
    check(tb_sel_column(s->entries[i]) == col && tb_sel_row(s->entries[i]) == rw);
    ++i;
  }
}

void label_step(Reference* m, TbGrid* g, Input* in) {
  int32_t column = in->next(6);
  bool fixed = in->next(2) == 0;
  bool null_text = in->next(4) == 0;
  std::string text(static_cast<size_t>(in->next(3)), static_cast<char>('a' + in->next(3)));
  TbLabelResult got =
      tb_set_label(&g->col_labels, column, null_text ? nullptr : text.c_str(), fixed);
  auto it = m->labels.find(column);
  // The order of these branches is the precedence being tested: an equal text is unchanged even on
  // a fixed label, and a fixed label refuses both a new text and a removal.
  if (it == m->labels.end()) {
    check(got == (null_text ? TbLabelResult::refused_none : TbLabelResult::set));
    if (!null_text) m->labels[column] = {fixed, text};
  } else if (!null_text && it->second.second == text) {
    check(got == TbLabelResult::unchanged);
  } else if (it->second.first) {
    check(got == TbLabelResult::refused_fixed);
  } else if (null_text) {
    check(got == TbLabelResult::removed);
    m->labels.erase(it);
  } else {
    check(got == TbLabelResult::set);
    it->second = {fixed, text};
  }
  check(g->col_labels.size() == m->labels.size());
  size_t i = 0;
  for (const auto& [col, entry] : m->labels) {
    const TbLabel& l = g->col_labels[i++];
    check(l.index == col && (l.fixed != 0) == entry.first && l.text == entry.second);
    check(tb_find_label(g->col_labels, col) == &l);
  }
}

// Selections refer to positions: a shape change drops the reference's
// entries the way the control clears its selection.
void drop_selection(Reference* m, TbSelection* s) {
  m->sel.clear();
  s->entries.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  TbGrid g;
  tb_grid_init(&g, 13, in.next(2) == 1);
  Reference m;
  TbSelection s;
  int steps = 0;
  while (in.more() && steps++ < 200) {
    int32_t op = in.next(10);
    int32_t a = in.next(10) - 1, b = in.next(5);
    switch (op) {
      case 0: {
        int32_t got = tb_insert_rows(&g, a, b);
        if (a < -1 || b <= 0) {
          check(got == -1);
          break;
        }
        // Rows past the end are appended: with 3 rows, a = 7 inserts at 3. Columns differ, as case
        // 2 refuses such a position and appends for -1 alone.
        int32_t at = a == -1 || a > m.rows ? m.rows : a;
        for (auto& col : m.cells) col.insert(col.begin() + at, static_cast<size_t>(b), "");
        m.rows += b;
        check(got == m.rows);
        drop_selection(&m, &s);
        break;
      }
      case 1: {
        int32_t got = tb_delete_rows(&g, a, b);
        if (a < 0 || a > m.rows - 1 || b < 1 || a + b > m.rows) {
          check(got == -1);
          break;
        }
        for (auto& col : m.cells) col.erase(col.begin() + a, col.begin() + a + b);
        m.rows -= b;
        check(got == m.rows);
        drop_selection(&m, &s);
        break;
      }
      case 2: {
        int32_t got = tb_insert_cols(&g, a, b);
        if (a < -1 || a > m.columns - 1 || b <= 0) {
          check(got == -1);
          break;
        }
        int32_t at = a == -1 ? m.columns : a;
        m.cells.insert(m.cells.begin() + at, static_cast<size_t>(b),
                       std::vector<std::string>(static_cast<size_t>(m.rows)));
        m.columns += b;
        check(got == m.columns);
        drop_selection(&m, &s);
        break;
      }
      case 3: {
        int32_t got = tb_delete_cols(&g, a, b);
        // Deleting all columns is refused, so at least one remains and the draws over m.columns in
        // the other cases have a range.
        if (a < 0 || a > m.columns - 1 || b < 1 || b > m.columns - a || b >= m.columns) {
          check(got == -1);
          break;
        }
        m.cells.erase(m.cells.begin() + a, m.cells.begin() + a + b);
        m.columns -= b;
        check(got == m.columns);
        drop_selection(&m, &s);
        break;
      }
      case 4:
        if (m.rows > 0) {
          int32_t r = in.next(m.rows), c = in.next(m.columns);
          std::string t(static_cast<size_t>(in.next(4)), static_cast<char>('a' + in.next(26)));
          g.cells[c][r].text = t;
          m.cells[c][r] = t;
        }
        break;
      case 5: {
        // c can name two positions beyond the last column. Their widths are kept and take effect
        // once an insert gives that position a column.
        int32_t c = in.next(m.columns + 2), w = in.next(80);
        bool ok = tb_set_col_width(&g, c, w);
        // Setting the width already in force succeeds whatever the minimum is, so this test comes
        // first.
        if (w == ref_width(m, g, c))
          check(ok);
        else if (w < tb_min_col_width(&g))
          check(!ok);
        else {
          check(ok);
          m.widths[c] = w;
        }
        // compare sums the new widths, so the lefts must be brought up to date first.
        tb_recompute_lefts(&g);
        break;
      }
      case 6: {
        int32_t r = in.next(m.rows + 2), n = in.next(4);
        auto it = m.lines.find(r);
        int32_t current = it == m.lines.end() ? g.def_lines : it->second;
        bool ok = tb_set_row_line_count(&g, r, n);
        if (n == current)
          check(ok);
        else if (n <= 0)
          check(!ok);
        else {
          check(ok);
          m.lines[r] = n;
        }
        tb_recompute_tops(&g, 0);
        break;
      }
      case 7:
        hit_check(m, g, &in);
        break;
      case 8:
        label_step(&m, &g, &in);
        break;
      default:
        sel_step(&m, &s, &in);
        break;
    }
    compare(m, g);
  }
  return 0;
}
