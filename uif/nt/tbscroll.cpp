// The table control's scroll arithmetic.
#include "uif/nt/tbscroll.h"

#include <algorithm>

#include "platform/winctl.h"

// Computes scroll bar ranges, scroll steps and corrected positions from pixel sizes alone, leaving
// the actual scrolling to the caller. Ranges above 65535 are scaled down: 131070 pixels give a
// scale of 2.0, and tb_bar_pos divides positions by the same scale. Step amounts are signed and
// limited so that the view stays within the content.
TbBar tb_bar(int32_t content, int32_t client) {
  TbBar bar{false, 0, 1.0};
  int32_t range = content - client;
  if (range <= 0) return bar;
  bar.enabled = true;
  if (range < 65536) {
    bar.range = range;
  } else {
    bar.scale = range / 65535.0;
    bar.range = 65535;
  }
  return bar;
}

int32_t tb_bar_pos(int32_t position, double scale) {
  return static_cast<int32_t>(position / scale);
}

int32_t tb_hscroll_amount(const TbGrid* g, int32_t code, int32_t position, int32_t client_width) {
  int32_t content = tb_content_width(g);
  int32_t row = 0, col = 0;
  int32_t right_room = std::max(content - (position + client_width), 0);
  switch (code) {
    case SB_LINELEFT: {
      // Finds the column at the left edge. If it is partly hidden it is aligned first, otherwise
      // the previous one is shown: with 100 pixel columns, position 130 moves back 30 and position
      // 100 moves back 100.
      tb_hit(g, false, position, 0, 0, 0, &row, &col);
      if (col < 0) return 0;
      int32_t amount;
      if (g->lefts[col] < position)
        amount = position - g->lefts[col];
      else if (position == 0)
        return 0;
      else if (col - 1 >= tb_first_unlocked(g) && col - 1 >= 0)
        amount = position - g->lefts[col - 1];
      else
        amount = position;
      return -std::min(amount, position);
    }
    case SB_LINERIGHT: {
      tb_hit(g, false, position, 0, 0, 0, &row, &col);
      if (col < 0) return 0;
      return std::min(tb_col_width(g, col) + 1, right_room);
    }
    case SB_PAGELEFT: {
      // Looks one view width back and aligns the column after the one found there, which is sure
      // to begin inside that page. At position 500 with a width of 300 and 100 pixel columns,
      // column 2 is hit and column 3 at 300 becomes the first.
      tb_hit(g, false, position, 0, -client_width, 0, &row, &col);
      int32_t first = std::max(tb_first_unlocked(g), 0);
      if (col < 0) col = first;
      int32_t next = std::min(col + 1, g->columns - 1);
      return -std::min(std::max(position - g->lefts[next], 0), position);
    }
    case SB_PAGERIGHT: {
      // The column at the right edge becomes the first one, so a partly visible column is shown
      // from its start.
      tb_hit(g, false, position, 0, client_width, 0, &row, &col);
      if (col < 0) return right_room;
      return std::min(std::max(g->lefts[col] - position, 0), right_room);
    }
    default:
      return 0;
  }
}

int32_t tb_vscroll_amount(const TbGrid* g, int32_t code, int32_t position, int32_t client_height) {
  int32_t step = g->m.line_height + g->m.bottom_margin + g->m.hgrid + g->m.top_margin;
  int32_t down_room = std::max(tb_content_height(g) - (position + client_height), 0);
  // A page is a whole number of steps: a step of 20 and a height of 210 give 10 steps, or 200
  // pixels.
  int32_t page = step * (client_height / (step + 1));
  switch (code) {
    case SB_LINEUP:
      return -std::min(step, position);
    case SB_LINEDOWN:
      return std::min(step, down_room);
    case SB_PAGEUP:
      return -std::min(page, position);
    case SB_PAGEDOWN:
      return std::min(page, down_room);
    default:
      return 0;
  }
}

int32_t tb_view_delta(int32_t start, int32_t size, int32_t offset, int32_t client, int32_t content,
                      bool limit_to_content) {
  int32_t d;
  if (start < offset)
    d = start - offset;
  else if (start > offset + client)
    d = start - (offset + client) + std::min(size, client);
  else if (start + size < offset + client)
    d = 0;
  else
    d = std::min(start - offset, start + size - (offset + client));
  if (limit_to_content && content - d < offset + client)
    d -= std::min(offset + client - content + d, offset);
  return d;
}

int32_t tb_keep_valid(int32_t position, int32_t client, int32_t content) {
  if (position + client > content) position = std::max(content - client, 0);
  return position;
}
