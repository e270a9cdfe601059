// The table control's selection entries, kept sorted by column then row.
#include "uif/nt/tbsel.h"

#include <algorithm>

#include "uif/widgets/tablebox.h"

// Keeps selected cells, rows or columns as packed integers in a sorted list without duplicates, so
// that lookups are binary searches. The column is in the upper 16 bits and the row in the lower:
// row 3, column 2 is 0x00020003. A part of -1 stands for a whole row or column and survives the
// packing as 0xFFFF. The style decides which form is stored and looked up, so positions should
// pass through tb_sel_normalize before they are added.
int32_t tb_sel_entry(int32_t row, int32_t column) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(column)) << 16) |
                              static_cast<uint16_t>(row));
}
// The cast to a signed 16-bit value turns 0xFFFF back into -1.
int32_t tb_sel_row(int32_t entry) { return static_cast<int16_t>(entry & 0xFFFF); }
int32_t tb_sel_column(int32_t entry) {
  return static_cast<int16_t>((static_cast<uint32_t>(entry) >> 16) & 0xFFFF);
}

bool tb_sel_normalize(uint32_t style, int32_t cur_row, int32_t cur_col, int32_t rows,
                      int32_t columns, int32_t* row, int32_t* column) {
  // A -1 from the caller first means the current row or column. Only then does the style put -1 in
  // the part it ignores, so the order matters. Both outputs may have changed even when the result
  // is false.
  if (*row == -1) *row = cur_row;
  if (*column == -1) *column = cur_col;
  if (style & TBS_SELCOLS) *row = -1;
  if (style & TBS_SELROWS) *column = -1;
  if (*row == -1 && *column == -1) return false;
  if (*row < -1 || *row > rows - 1 || *column < -1 || *column > columns - 1) return false;
  return true;
}

// Order: column then row, both signed.
static bool entry_less(int32_t a, int32_t b) {
  // Comparing the packed values directly would put row -1 (0xFFFF) after all other rows of its
  // column; unpacking keeps it first.
  int32_t ca = tb_sel_column(a), cb = tb_sel_column(b);
  return ca != cb ? ca < cb : tb_sel_row(a) < tb_sel_row(b);
}

bool tb_sel_add(std::vector<int32_t>* list, int32_t row, int32_t column) {
  int32_t e = tb_sel_entry(row, column);
  auto it = std::lower_bound(list->begin(), list->end(), e, entry_less);
  if (it != list->end() && *it == e) return false;
  list->insert(it, e);
  return true;
}

bool tb_sel_remove(std::vector<int32_t>* list, int32_t row, int32_t column) {
  int32_t e = tb_sel_entry(row, column);
  auto it = std::lower_bound(list->begin(), list->end(), e, entry_less);
  if (it == list->end() || *it != e) return false;
  list->erase(it);
  return true;
}

bool tb_sel_has(const std::vector<int32_t>& list, int32_t row, int32_t column) {
  int32_t e = tb_sel_entry(row, column);
  auto it = std::lower_bound(list.begin(), list.end(), e, entry_less);
  return it != list.end() && *it == e;
}

bool tb_sel_covers(const std::vector<int32_t>& list, uint32_t style, int32_t row, int32_t column) {
  // In column or row mode a cell counts as selected through the entry of its whole column or row.
  if (style & TBS_SELCOLS) return tb_sel_has(list, -1, column);
  if (style & TBS_SELROWS) return tb_sel_has(list, row, -1);
  return tb_sel_has(list, row, column);
}

// The corners may come in any order; the result is ordered and includes both ends.
TbRange tb_range(int32_t row_a, int32_t col_a, int32_t row_b, int32_t col_b) {
  return {std::min(row_a, row_b), std::min(col_a, col_b), std::max(row_a, row_b),
          std::max(col_a, col_b)};
}

bool tb_range_has(const TbRange& range, int32_t row, int32_t column) {
  return row >= range.r0 && row <= range.r1 && column >= range.c0 && column <= range.c1;
}
