// Readers of the table control's texts and selection that ask the length
// first, so the control never writes past the buffer it is given.
#include <vector>

#include "uif/nt/nttablebox.h"

// Fetches texts and selected items by sending the table window two messages, one for the size and
// one to fill a buffer allocated from the answer. The text readers share one routine and differ
// only in their message pair and index. Each reader clears its output first, so a failed call
// returns false and leaves it empty.
static bool read_text(HWND table, UINT len_msg, UINT copy_msg, LPARAM which, std::string* out) {
  out->clear();
  LRESULT len = SendMessageA(table, len_msg, 0, which);
  if (len < 0) return false;
  std::vector<char> buffer(static_cast<size_t>(len) + 1, '\0');
  if (SendMessageA(table, copy_msg, reinterpret_cast<WPARAM>(buffer.data()), which) == 0)
    return false;
  out->assign(buffer.data(), static_cast<size_t>(len));
  return true;
}

bool NtTableGetCellText(HWND table, int row, int column, std::string* out) {
  return read_text(table, TB_GETCELLTEXTLEN, TB_GETCELLTEXT, tb_cell(row, column), out);
}

bool NtTableGetColLabel(HWND table, int column, std::string* out) {
  return read_text(table, TB_GETCOLLABELLEN, TB_GETCOLLABEL, column, out);
}

bool NtTableGetRowLabel(HWND table, int row, std::string* out) {
  return read_text(table, TB_GETROWLABELLEN, TB_GETROWLABEL, row, out);
}

bool NtTableGetSelItems(HWND table, std::vector<int32_t>* out) {
  out->clear();
  LRESULT count = SendMessageA(table, TB_GETSELCOUNT, 0, 0);
  if (count < 0) return false;
  // The extra element gives the message a real buffer even when nothing is selected.
  std::vector<int32_t> buffer(static_cast<size_t>(count) + 1, 0);
  LRESULT got = SendMessageA(table, TB_GETSELITEMS, reinterpret_cast<WPARAM>(buffer.data()), 0);
  // A result larger than the announced count is refused, as it would reach past the requested
  // items.
  if (got < 0 || got > count) return false;
  out->assign(buffer.begin(), buffer.begin() + got);
  return true;
}
