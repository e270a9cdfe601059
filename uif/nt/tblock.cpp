// The table control's locked columns: the area records, their windows,
// layout, and the mapping of cells to their window, DC and brush.
#include <cstdint>

#include "uif/nt/tbcontrol.h"

// Keeps the control's list of locked areas, each owning a cell window, a label window and their
// DCs, and answers which window, DC or brush serves a column. tb_set_locked_cols checks a request,
// drops the old area, builds the new one and posts a WM_SIZE to the control. Placement takes two
// steps: tb_layout_locked works out the slots, then tb_defer_locked puts them into a
// DeferWindowPos batch, so the first must run before the second. grid.locked and the list must
// change together, because the lookups test grid.locked first and only then search the list.
static int32_t g_next_cell_id = 400;
static int32_t g_next_label_id = 1400;

static LockedCellStruct* column_area(const TableControl* tc) {
  for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next)
    if (lc->type == TB_LOCK_COLUMNS && lc->offset == 0) return lc;
  return nullptr;
}

// An area made with size 0 stores -1, which counts as no locked columns here.
int32_t tb_locked_cols(const TableControl* tc) {
  const LockedCellStruct* lc = column_area(tc);
  return lc != nullptr && lc->size > 0 ? lc->size : 0;
}

// The range is half open: offset 0 with size 2 matches columns 0 and 1 but not 2. A size of -1
// matches no column.
LockedCellStruct* tb_lc_of_column(const TableControl* tc, int32_t column) {
  for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next)
    if (lc->type == TB_LOCK_COLUMNS && column >= lc->offset && column < lc->offset + lc->size)
      return lc;
  return nullptr;
}

// Null means grid.locked covers the column but no area does, so callers must allow for it. The -1
// in the message fills the row, which is not known here.
HWND tb_cell_window(const TableControl* tc, int32_t column) {
  if (!tb_is_locked(&tc->grid, column)) return tc->cells.wnd;
  LockedCellStruct* lc = tb_lc_of_column(tc, column);
  if (lc == nullptr)
    tb_error("NtGetCellWindow: no locked cell database entry for cell (%d,%d)", -1, column);
  return lc != nullptr ? lc->cell.wnd : nullptr;
}

HDC tb_cell_dc(const TableControl* tc, int32_t column) {
  if (!tb_is_locked(&tc->grid, column)) return tc->cells.dc;
  LockedCellStruct* lc = tb_lc_of_column(tc, column);
  if (lc == nullptr)
    tb_error("NtGetCellDC: no locked cell database entry for cell (%d,%d)", -1, column);
  return lc != nullptr ? lc->cell.dc : nullptr;
}

// The result points into the area itself for a locked column, so it is good only until that area
// is freed.
HBRUSH* tb_cell_brush(TableControl* tc, int32_t column) {
  if (!tb_is_locked(&tc->grid, column)) return &tc->brush;
  LockedCellStruct* lc = tb_lc_of_column(tc, column);
  if (lc == nullptr)
    tb_error("NtGetCellBrush: no locked cell database entry for cell (%d,%d)", -1, column);
  return lc != nullptr ? &lc->brush : nullptr;
}

// The area must be off the list already, or never have been on it. DCs go before their windows
// because ReleaseDC needs the live window handle. The null tests let create_area pass in a
// half-built area.
static void free_area(LockedCellStruct** lcp) {
  if (lcp == nullptr || *lcp == nullptr) {
    tb_error("FreeLockedCellStruct: Illegal value passed in (%%x%x -> %%x%x)",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(lcp)),
             static_cast<unsigned>(lcp != nullptr ? reinterpret_cast<uintptr_t>(*lcp) : 0));
    return;
  }
  LockedCellStruct* lc = *lcp;
  if (lc->cell.dc != nullptr) ReleaseDC(lc->cell.wnd, lc->cell.dc);
  if (lc->label.dc != nullptr) ReleaseDC(lc->label.wnd, lc->label.dc);
  if (lc->cell.wnd != nullptr) DestroyWindow(lc->cell.wnd);
  if (lc->label.wnd != nullptr) DestroyWindow(lc->label.wnd);
  delete lc;
  *lcp = nullptr;
}

// Walks the links rather than the nodes, so removing the head needs no special case. False means
// the area was not on the list and nothing changed.
static bool unlink_area(TableControl* tc, LockedCellStruct* target) {
  for (LockedCellStruct** p = &tc->locked; *p != nullptr; p = &(*p)->next)
    if (*p == target) {
      *p = target->next;
      target->next = nullptr;
      return true;
    }
  tb_error("UnlinkLockedCellStruct: Unable to find lc at %%x%x",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(target)));
  return false;
}

void tb_free_locked(TableControl* tc) {
  while (tc->locked != nullptr) {
    LockedCellStruct* lc = tc->locked;
    // The head moves on before the area is freed, so the list never points at freed memory.
    tc->locked = lc->next;
    free_area(&lc);
  }
  tc->grid.locked = 0;
}

// For a child window the menu argument carries the child id. WS_VISIBLE is left out, so the window
// stays hidden until ShowWindow.
static HWND make_window(TableControl* tc, const char* cls, int32_t id, const TbSlot& at) {
  return CreateWindowExA(0, cls, "", WS_CHILD | WS_BORDER, at.x, at.y, at.w, at.h, tc->self,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), tc->instance, nullptr);
}

static LockedCellStruct* create_area(TableControl* tc, int32_t type, int32_t offset, int32_t size) {
  int32_t columns = tc->grid.columns;
  if (type != TB_LOCK_COLUMNS && type != TB_LOCK_ROWS) {
    tb_error("CreateLockedCellStruct: Illegal locked cell type specified");
    return nullptr;
  }
  if (size < 0) {
    tb_error("CreateLockedCellStruct: Illegal locked cell size specified (%d)", size);
    return nullptr;
  }
  if (type == TB_LOCK_COLUMNS) {
    // With 5 columns and offset 0, size 5 passes and size 6 is refused. The checks come before the
    // allocation, so a refusal leaves nothing to undo.
    if (offset >= columns) {
      tb_error("CreateLockedCellStruct: Offset (%d) larger than number of columns (%d)", offset,
               columns);
      return nullptr;
    }
    if (offset + size > columns) {
      tb_error(
          "CreateLockedCellStruct: Locked area goes off end: (offset = %d, size = %d, "
          "columns = %d",
          offset, size, columns);
      return nullptr;
    }
  } else if (offset >= tc->grid.rows) {
    tb_error("CreateLockedCellStruct: Offset (%d) larger than number of rows (%d)", offset,
             tc->grid.rows);
    return nullptr;
  }
  LockedCellStruct* lc = new LockedCellStruct{};
  lc->type = type;
  lc->offset = offset;
  lc->size = size == 0 ? -1 : size;
  lc->cell_id = g_next_cell_id++;
  lc->label_id = g_next_label_id++;
  if (type == TB_LOCK_COLUMNS) {
    lc->label.wnd = make_window(tc, TB_CLASS_COLLABELS, lc->label_id, lc->label);
    if (lc->label.wnd == nullptr) {
      tb_error("CreateLockedCellStruct: Faied to create labels window");
      // A plain delete is enough, since no window or DC exists yet.
      delete lc;
      return nullptr;
    }
    lc->label.dc = GetDC(lc->label.wnd);
    SetTextColor(lc->label.dc, tb_shared.window_text);
    SetBkColor(lc->label.dc, tb_shared.window_colour);
    ShowWindow(lc->label.wnd, SW_SHOW);
    EnableWindow(lc->label.wnd, 1);
  } else {
    tb_error("CreateLockedCellStruct: Locked rows not supported");
  }
  lc->cell.wnd = make_window(tc, TB_CLASS_TABLE, lc->cell_id, lc->cell);
  if (lc->cell.wnd == nullptr) {
    tb_error("CreateLockedCellStruct: Faied to create locked column window");
    // The label window and its DC may exist by now, so free_area has to release them.
    free_area(&lc);
    return nullptr;
  }
  lc->cell.dc = GetDC(lc->cell.wnd);
  // In XOR mode, drawing the same shape a second time takes it off again.
  SetROP2(lc->cell.dc, R2_XORPEN);
  ShowWindow(lc->cell.wnd, SW_SHOW);
  EnableWindow(lc->cell.wnd, 1);
  // Linked only once its windows exist, so the list holds no half-built area.
  lc->next = tc->locked;
  tc->locked = lc;
  return lc;
}

static void remove_area(TableControl* tc, LockedCellStruct* lc) {
  if (unlink_area(tc, lc)) free_area(&lc);
}

// Locks columns 0 .. count-1. Another count while columns are locked
// replaces the area with one of the new count, so a changed setting is
// never lost.
LRESULT tb_set_locked_cols(TableControl* tc, WPARAM offset_word, LPARAM count_word) {
  int32_t count = static_cast<int32_t>(count_word);
  int32_t offset = static_cast<int32_t>(offset_word);
  if (count < 0) {
    tb_warn("Illegal number of locked columns (=%d)", count);
    return 0;
  }
  // The request counts columns from 1, so 1 is the only start accepted and becomes offset 0 below.
  if (offset != 1) {
    tb_error("Locked columns only at table start");
    tb_error("Illegal offset %d specified for locked columns", offset);
    return 0;
  }
  LockedCellStruct* lc = column_area(tc);
  bool changed = false;
  if (lc == nullptr) {
    if (count == 0) return 1;
  } else {
    // The same count keeps the existing windows and posts nothing.
    if (lc->size == count) return 1;
    // With 5 columns and 2 locked, a request for 7 answers 0 and the 2 stay locked. A count of 0
    // needs no check and just unlocks.
    if (count != 0) {
      // Check the new count before the old area goes.
      if (count > tc->grid.columns) {
        tb_error(
            "CreateLockedCellStruct: Locked area goes off end: (offset = %d, size = %d, "
            "columns = %d",
            0, count, tc->grid.columns);
        return 0;
      }
    }
    remove_area(tc, lc);
    // Reset at once, so that a failure below leaves the count in step with the emptied list.
    tc->grid.locked = 0;
    changed = true;
  }
  if (count != 0) {
    if (create_area(tc, TB_LOCK_COLUMNS, 0, count) == nullptr) {
      tb_error("NtSetLockedColumns: Failed to create lc struct");
      // The old area is gone even though the new one failed, so the grid must still be laid out as
      // unlocked.
      if (changed) {
        tb_recompute_lefts(&tc->grid);
        PostMessageA(tc->self, WM_SIZE, SIZE_RESTORED, MAKELPARAM(tc->width, tc->height));
      }
      return 0;
    }
    tc->grid.locked = count;
    changed = true;
  }
  if (changed) {
    // Lefts are measured within a column's own region, so moving the lock boundary shifts them.
    // The WM_SIZE repeats the current size and is posted, so it is handled after this call
    // returns.
    tb_recompute_lefts(&tc->grid);
    PostMessageA(tc->self, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(tc->width), static_cast<WORD>(tc->height)));
  }
  return 1;
}

// Only computes slots and moves no window. The vertical scroll bar and column label slots must be
// set beforehand, as heights and tops are copied from them.
void tb_layout_locked(TableControl* tc, int32_t row_label_w) {
  for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next) {
    if (lc->type != TB_LOCK_COLUMNS || lc->offset != 0) {
      tb_error("NtSetLockedWinPos: UNSUPPORTED");
      continue;
    }
    int32_t w = tb_locked_width(&tc->grid);
    // The slot is replaced whole, so the window and DC handles have to be carried over.
    lc->cell = TbSlot{lc->cell.wnd, lc->cell.dc, w, tc->vscroll.h, row_label_w, tc->vscroll.y};
    lc->label =
        TbSlot{lc->label.wnd, lc->label.dc, w, tc->collabels.h, row_label_w, tc->collabels.y};
  }
}

// DeferWindowPos may answer a different handle, so each result is stored back. On false *batch is
// null and the caller must not end the batch.
bool tb_defer_locked(TableControl* tc, HDWP* batch) {
  for (LockedCellStruct* lc = tc->locked; lc != nullptr; lc = lc->next) {
    if (lc->type != TB_LOCK_COLUMNS || lc->offset != 0) {
      tb_error("NtSetLockedWinPos: UNSUPPORTED");
      continue;
    }
    *batch = DeferWindowPos(*batch, lc->cell.wnd, nullptr, lc->cell.x, lc->cell.y, lc->cell.w,
                            lc->cell.h, SWP_NOZORDER);
    if (*batch == nullptr) return false;
    if (lc->label.wnd != nullptr) {
      *batch = DeferWindowPos(*batch, lc->label.wnd, nullptr, lc->label.x, lc->label.y, lc->label.w,
                              lc->label.h, SWP_NOZORDER);
      if (*batch == nullptr) return false;
    }
  }
  return true;
}
