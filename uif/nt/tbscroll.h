// The table control's scroll arithmetic: bar scales past 65535, line, page
// and thumb amounts, the deltas that bring a cell into view and the
// positions kept valid when the cell area changes size. No windows here.
#pragma once
#include <cstdint>

#include "uif/nt/tbgrid.h"

// The bar's range and scale for a scrollable range (content - client).
struct TbBar {
  bool enabled;
  int32_t range;  // 0 .. 65535
  double scale;
};
TbBar tb_bar(int32_t content, int32_t client);
int32_t tb_bar_pos(int32_t position, double scale);

// Horizontal amounts (positive moves the view right); 0 means nothing.
// `code` is SB_LINELEFT .. SB_PAGERIGHT; the thumb is handled by the caller.
int32_t tb_hscroll_amount(const TbGrid* g, int32_t code, int32_t position, int32_t client_width);
// Vertical amounts for SB_LINEUP .. SB_PAGEDOWN.
int32_t tb_vscroll_amount(const TbGrid* g, int32_t code, int32_t position, int32_t client_height);

// The delta along one axis that brings [start, start + size) into a view
// at `offset` of `client` pixels; then, unless `free_end`, reduced so that
// the view does not pass the content's end.
int32_t tb_view_delta(int32_t start, int32_t size, int32_t offset, int32_t client, int32_t content,
                      bool limit_to_content);

// The position after a resize: not past content - client, never negative.
int32_t tb_keep_valid(int32_t position, int32_t client, int32_t content);
