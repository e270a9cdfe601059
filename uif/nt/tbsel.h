// The table control's selection: entries MAKELONG(row, column) kept in
// ascending order of column then row, their normalisation by style, the
// snapshot taken when a range starts, and the cells of a range.
#pragma once
#include <cstdint>
#include <vector>

struct TbSelection {
  std::vector<int32_t> entries;
  std::vector<int32_t> snapshot;
};

int32_t tb_sel_entry(int32_t row, int32_t column);
int32_t tb_sel_row(int32_t entry);
int32_t tb_sel_column(int32_t entry);

// What an address means under the style: -1 halves stand for the current
// row or column, then whole-column and whole-row styles force a -1 half.
// Answers false when the result names nothing (both -1, or out of range).
bool tb_sel_normalize(uint32_t style, int32_t cur_row, int32_t cur_col, int32_t rows,
                      int32_t columns, int32_t* row, int32_t* column);
// Add / remove one normalised entry: whether the array changed.
bool tb_sel_add(std::vector<int32_t>* list, int32_t row, int32_t column);
bool tb_sel_remove(std::vector<int32_t>* list, int32_t row, int32_t column);
bool tb_sel_has(const std::vector<int32_t>& list, int32_t row, int32_t column);
// Whether an entry covers the cell under the style.
bool tb_sel_covers(const std::vector<int32_t>& list, uint32_t style, int32_t row, int32_t column);

// The cells (r, c) of the range spanned by two corners, each call once.
struct TbRange {
  int32_t r0, c0, r1, c1;
};
TbRange tb_range(int32_t row_a, int32_t col_a, int32_t row_b, int32_t col_b);
bool tb_range_has(const TbRange& range, int32_t row, int32_t column);
