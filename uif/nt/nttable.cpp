// The InputTable's component on this back end: creation of the container,
// control and label, attribute lists turned into the control's messages,
// inquiries answered from the control, its notifications turned into the
// table's events, the preferred size and the row labels.
#include "uif/nt/nttable.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/ntaccel.h"
#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/nttablebox.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/widgets/uiftable.h"

namespace {

// The display code that fills a cell with copies of its text.
constexpr int32_t UIF_DISPLAY_FILL_CODE = 104;

// Reasons of the control's notifications in the back end's reason table.
constexpr int32_t kReasonActivate = 29;
constexpr int32_t kReasonChange = 30;
constexpr int32_t kReasonSelect = 31;
constexpr int32_t kReasonEndEdit = 43;
constexpr int32_t kReasonNavigate = 45;
constexpr int32_t kReasonSetFocus = 51;

// The cell being activated (the activation lock) and the cell whose
// finished edit is being dispatched; -1 at other times.
int32_t s_active_row = -1;
int32_t s_active_column = -1;
uifCellPos s_edit_cell{-1, -1};
// Results handed out, each replaced at its next use.
uifCellPos* s_activate_list = nullptr;
uifCellPos* s_select_list = nullptr;
// Separate from the two lists above, so that an inquiry made inside an activate or select handler
// does not free the list which that event carries.
uifCellPos* s_inquire_list = nullptr;
uifCellPos s_active_answer{0, 0};
// Shared by the UIF_TA_VALUE and UIF_TA_EDIT_CELL answers: a pointer got from one is good until
// either is asked again.
std::u16string s_text;
std::u16string s_line;
std::string s_control_text;
std::string s_line_text;
std::string s_format_text;
std::u16string s_format_wide;
uifTableEditCell s_edit_answer{};
uifTableLabelList s_header_answer{};
std::vector<std::u16string> s_header_texts;
// Points into the strings of s_header_texts, so that vector must have its full size before the
// first pointer is taken.
std::vector<ZelWchar*> s_header_pointers;

// Pixel measures of the control's text, all 0 when there is no control. max_width scales default
// cell widths and visible columns, while w_width scales explicitly given column widths.
struct Metrics {
  int32_t height = 0;
  int32_t max_width = 0;
  int32_t w_width = 0;
};

const char* device_name(const uifComponent* c) {
  return c != nullptr && c->device != nullptr && c->device->name != nullptr ? c->device->name
                                                                            : "";
}
const char* component_name(const uifComponent* c) {
  return c != nullptr && c->name != nullptr ? c->name : "";
}
int32_t count_of(const void* list) { return list != nullptr ? XAR_COUNT(&list) : 0; }

HWND control_of(NtWidget* w) { return w != nullptr ? static_cast<HWND>(w->control) : nullptr; }
// Without a control the result is 0, so row and column counts read as 0, inside() fails and
// callers need no null test of their own.
LRESULT send(NtWidget* w, UINT message, WPARAM wp = 0, LPARAM lp = 0) {
  HWND control = control_of(w);
  return control != nullptr ? SendMessageA(control, message, wp, lp) : 0;
}
LPARAM cell(int32_t row, int32_t column) { return static_cast<LPARAM>(tb_cell(row, column)); }

std::string narrow(const ZelWchar* text) {
  if (text == nullptr) return "";
  // The conversion's shared buffer stays its own.
  char* converted = NtWsToStr(nullptr, text);
  return converted != nullptr ? converted : "";
}
std::u16string wide(const std::string& text) {
  ZelWchar* converted = NtStrToWs(nullptr, text.c_str());
  return converted != nullptr ? converted : u"";
}

Metrics metrics_of(NtWidget* w) {
  Metrics m;
  HWND control = control_of(w);
  if (control == nullptr) return m;
  HDC dc = GetDC(control);
  TEXTMETRICA tm{};
  if (GetTextMetricsA(dc, &tm)) {
    m.height = tm.tmHeight;
    m.max_width = tm.tmMaxCharWidth;
  }
  SIZE size{};
  if (GetTextExtentPoint32A(dc, "w", 1, &size)) m.w_width = size.cx;
  ReleaseDC(control, dc);
  return m;
}

// The control's selection as uifCellPos {column + 1, row + 1}, a whole
// row or column giving 0 for its other half; none when nothing is selected.
uifCellPos* selection_list(NtWidget* w, uifCellPos** slot) {
  // The list from the previous call on this slot ends here, even when nothing is selected now;
  // callers must not hold it across calls.
  if (*slot != nullptr) XAR_FREE(slot);
  std::vector<int32_t> items;
  if (!NtTableGetSelItems(control_of(w), &items) || items.empty()) return nullptr;
  for (int32_t entry : items) {
    int32_t row = tb_cell_row(entry);
    int32_t column = tb_cell_column(entry);
    // The control counts from 0 with a negative half for a whole row or column, the model from 1
    // with 0 for it. Row 2 selected as a whole becomes {0, 3}, and the cell in row 2, column 4
    // becomes {5, 3}.
    uifCellPos p{column < 0 ? 0 : column + 1, row < 0 ? 0 : row + 1};
    xar_alloc_or_append(slot, 1, sizeof p, 8, &p);
  }
  return *slot;
}

// Both outputs are set to -1 before asking, so a caller that ignores the result can still
// recognise a missing current cell.
bool current_cell(NtWidget* w, int* row, int* column) {
  *row = -1;
  *column = -1;
  return send(w, TB_GETCURCELL, reinterpret_cast<WPARAM>(row), reinterpret_cast<LPARAM>(column)) !=
         0;
}

// Takes positions counted from 0, so 1-based model positions must be reduced by one first. The
// counts are read from the control at each call and thus follow inserted and deleted rows.
bool inside(NtWidget* w, int32_t row, int32_t column) {
  return row >= 0 && column >= 0 && row < static_cast<int32_t>(send(w, TB_GETROWCOUNT)) &&
         column < static_cast<int32_t>(send(w, TB_GETCOLCOUNT));
}

// Keeps the list free of duplicates with a linear search: a cell changed twice appears once, at
// the place of its first change. Positions are 1-based, as the model expects them.
void add_changed(NtTableWidgetData* data, uifCellPos p) {
  for (int32_t i = 0; i < count_of(data->changed); i++) {
    if (data->changed[i].row == p.row && data->changed[i].column == p.column) return;
  }
  xar_alloc_or_append(&data->changed, 1, sizeof p, 8, &p);
}
// Shrinks the list to no entries instead of freeing it; the block stays with the widget data until
// NtTableDestroyHook.
void empty_changed(NtTableWidgetData* data) {
  if (data->changed != nullptr) XAR_RESIZE(&data->changed, 0);
}

// ---- handlers of the control's notifications ----

int32_t activate_cb(NtWidget* w, intptr_t, NtEventData*) {
  NtTableWidgetData* data = NtTableWidgetDataOf(w);
  if (data == nullptr || (data->style & TBS_NOSEL) != 0) return 1;
  int row = -1, column = -1;
  current_cell(w, &row, &column);
  // No current cell means there is nothing to activate, and -1 in s_active_row would also read as
  // an open lock.
  if (row == -1) return 1;
  // Holds the activation lock while the handlers run: activate_cell then refuses a nested
  // activation with a warning, and an inquiry of UIF_TA_ACTIVE_CELL answers this cell.
  s_active_row = row;
  s_active_column = column;
  uifCellPos* list = send(w, TB_GETSELCOUNT) > 0 ? selection_list(w, &s_activate_list) : nullptr;
  _uif_dispatch_event(w->component, UIF_REASON_ACTIVATE, list);
  // Follows the table's own event with the same list, while the lock is still held, so the
  // button's handler can also ask for the active cell.
  NtActivateCrButton(w->component, UIF_REASON_ACTIVATE, list, data->cr_button);
  s_active_row = s_active_column = -1;
  return 1;
}

int32_t select_cb(NtWidget* w, intptr_t, NtEventData*) {
  uifCellPos* list = selection_list(w, &s_select_list);
  // Selections set by the program, for example through UIF_TA_SELECTION, raise no event;
  // TB_GETSELBYUSER tells them from the user's own.
  if (list != nullptr && send(w, TB_GETSELBYUSER) != 0) {
    _uif_dispatch_event(w->component, UIF_REASON_SELECT, list);
  }
  return 1;
}

int32_t change_cb(NtWidget* w, intptr_t, NtEventData*) {
  NtTableWidgetData* data = NtTableWidgetDataOf(w);
  if (data == nullptr) return 1;
  int row = -1, column = -1;
  current_cell(w, &row, &column);
  // The event carries the accumulated list and not just this cell. It grows from change to change
  // until UIF_TA_EDITED_CELLS or a UIF_TA_ACTUAL_COLUMNS modification empties it.
  add_changed(data, uifCellPos{column + 1, row + 1});
  _uif_dispatch_event(w->component, UIF_REASON_MODIFY, data->changed);
  return 1;
}

int32_t end_edit_cb(NtWidget* w, intptr_t, NtEventData*) {
  int row = -1, column = -1;
  current_cell(w, &row, &column);
  // Set just for the time of the dispatch: it is what lets the UIF_TA_EDIT_CELL inquiry find the
  // cell and its text from inside the handler.
  s_edit_cell = uifCellPos{column + 1, row + 1};
  // A copy is passed, so a callee writing through the pointer cannot change the cell that the
  // inquiry reads.
  uifCellPos at = s_edit_cell;
  _uif_table_edit(w->component, &at);
  s_edit_cell = uifCellPos{-1, -1};
  return 1;
}

// Unlike the other events, this one passes the position counted from 0, just as the control gives
// it, with -1 for both halves when there is no current cell.
int32_t navigate_cb(NtWidget* w, intptr_t, NtEventData*) {
  _uif_show_help_text(w->component, 0);
  int row = -1, column = -1;
  current_cell(w, &row, &column);
  int32_t by_user = static_cast<int32_t>(send(w, TB_GETUSERMOVED));
  // The busy cursor is kept off while the navigation handlers run. The earlier setting is put back
  // afterwards, not simply 1, so an outer caller that had switched it off keeps it off.
  int allowed = NtSetBusyCursorAllowed(0);
  _uif_table_navigate(w->component, row, column, by_user);
  NtSetBusyCursorAllowed(allowed);
  return 1;
}

int32_t set_focus_cb(NtWidget* w, intptr_t, NtEventData*) {
  set_button_focus_in_parent(w);
  return 1;
}

// One table serves both NtTableCreate, which adds the callbacks, and remove_handlers, which takes
// them away, so a handler added here is also removed at destruction.
struct HandlerRow {
  int32_t reason;
  NtCallbackFn handler;
};
const HandlerRow kHandlers[] = {
    {kReasonActivate, activate_cb}, {kReasonChange, change_cb},     {kReasonSelect, select_cb},
    {kReasonEndEdit, end_edit_cb},  {kReasonNavigate, navigate_cb}, {kReasonSetFocus, set_focus_cb},
};

void remove_handlers(NtWidget* w) {
  for (const HandlerRow& h : kHandlers) NtRemoveCallbackQuiet(w, h.reason, h.handler, 0);
}

// ---- modification ----

struct ModifyState {
  // The cell named by the last UIF_TA_CELL, counted from 0; -1 while none was named. Cell text,
  // item arrays, edit marks and row insertion refer to it.
  int32_t row = -1;
  int32_t column = -1;
  // Length of the array that UIF_TA_ITEM_ARRAY brings, which carries no count itself;
  // UIF_TA_ITEM_COUNT must therefore stand before it in the list.
  int32_t text_count = 0;
  bool fit = false;
  // Where UIF_TA_ACTUAL_COLUMNS inserts or deletes, counted from 0. Like inserted, it must be
  // given before the new column count to have an effect.
  int32_t position = 0;
  ZelWchar* const* inserted = nullptr;
  // The redraw state to put back when the list is done; -1 means that no attribute asked for it.
  LRESULT redraw = -1;
  int scrolled = 0;
};

// With skip_null a null entry leaves that column's label as it is; without it the label becomes an
// empty text, since NtTableTextToControl turns null into "".
void set_labels(NtWidget* w, ZelWchar* const* labels, int32_t n, bool skip_null) {
  for (int32_t i = 0; i < n; i++) {
    if (skip_null && labels[i] == nullptr) continue;
    send(w, TB_SETCOLLABEL, reinterpret_cast<WPARAM>(NtTableTextToControl(labels[i])), i);
  }
  bool any = false;
  // Asks the control rather than the array, because skipped entries may still have an earlier
  // label. The label strip is shown as soon as one of these columns has text.
  for (int32_t i = 0; i < n; i++) any |= send(w, TB_GETCOLLABELLEN, 0, i) > 0;
  send(w, TB_SHOWCOLLABELS, any ? 1 : 0);
}

// Brings the table to n columns by inserting or deleting the difference at s.position. A count of
// 0 or less is ignored, so the columns cannot all be removed this way.
void set_columns(NtWidget* w, NtTableWidgetData* data, int32_t n, ModifyState& s) {
  if (n <= 0 || s.position < 0) return;
  int32_t c = static_cast<int32_t>(send(w, TB_GETCOLCOUNT));
  if (c < n) {
    // A position equal to the present count means appending, which the control wants as -1. With 3
    // columns and n = 5, position 3 appends two columns and position 1 inserts two at column 1.
    send(w, TB_INSERTCOLS, c == s.position ? static_cast<WPARAM>(-1) : s.position, n - c);
    if (s.inserted != nullptr) {
      int32_t rows = static_cast<int32_t>(send(w, TB_GETROWCOUNT));
      for (int32_t r = 0; r < rows; r++) {
        for (int32_t k = 0; k < n - c; k++) {
          // The texts lie row by row, n - c for each existing row, so the array needs rows * (n -
          // c) entries. With two new columns, the second text of row 2 is entry 2 * 2 + 1 = 5.
          const ZelWchar* text = s.inserted[r * (n - c) + k];
          send(w, TB_SETCELLTEXT, reinterpret_cast<WPARAM>(NtTableTextToControl(text)),
               cell(r, s.position + k));
        }
        send(w, TB_REDRAWROW, r);
      }
    }
  } else if (c > n) {
    send(w, TB_DELETECOLS, s.position, c - n);
  }
  // The recorded changes name columns by number, and those numbers may now mean other columns. The
  // list is emptied even when the count stayed the same.
  empty_changed(data);
}

void set_rows(NtWidget* w, int32_t n, ModifyState& s) {
  if (n < 0) return;
  int32_t r = static_cast<int32_t>(send(w, TB_GETROWCOUNT));
  // Painting stays off beyond this function; the former state goes to s.redraw for the end of
  // NtTableModify, so several changes in one list paint together.
  s.redraw = send(w, TB_SETREDRAW, 0);
  if (n - r <= 0) {
    // Deletes from the named row, or from the top when none was named. With 10 rows, n = 7 and row
    // 4 named, three rows go, starting at row 4; an unchanged count deletes 0 rows.
    send(w, TB_DELETEROWS, s.row >= 0 ? s.row : 0, r - n);
  } else {
    // An empty table or a missing row position appends, given as -1; otherwise the new rows go in
    // at the named row.
    send(w, TB_INSERTROWS, (r == 0 || s.row < 0) ? static_cast<WPARAM>(-1) : s.row, n - r);
  }
}

// Writes the texts from the named cell to the right and on into the following rows. The whole run
// is checked against the table first, so a run that is too long changes nothing.
void set_items(NtWidget* w, ZelWchar* const* texts, ModifyState& s) {
  if (s.text_count <= 0 || texts == nullptr) return;
  int32_t rows = static_cast<int32_t>(send(w, TB_GETROWCOUNT));
  int32_t columns = static_cast<int32_t>(send(w, TB_GETCOLCOUNT));
  int32_t row = s.row, column = s.column;
  // Counts cells in reading order, in 64 bits so that the product cannot overflow. With 4 columns,
  // 3 rows and a start at row 1, column 2, six cells come before it: 6 texts fit in the 12 cells,
  // 7 are refused.
  if (!inside(w, row, column) ||
      static_cast<int64_t>(columns) * rows <
          static_cast<int64_t>(columns) * row + s.text_count + column) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Modify Invalid cell in table %d %d\n", column, row);
    return;
  }
  for (int32_t i = 0; i < s.text_count; i++) {
    send(w, TB_SETCELLTEXT, reinterpret_cast<WPARAM>(NtTableTextToControl(texts[i])),
         cell(row, column));
    // Wraps only while texts remain. Otherwise a run ending in the last column would step to the
    // next row, and the redraw after the loop would miss the row just written.
    if (++column == columns && i + 1 < s.text_count) {
      send(w, TB_REDRAWROW, row);
      column = 0;
      row++;
    }
  }
  send(w, TB_REDRAWROW, row);
}

// Activates a cell on the program's behalf. It raises the same event as activate_cb but does not
// press the CR button, and a call from inside an activation is refused, so handlers cannot
// recurse.
void activate_cell(uifComponent* c, NtWidget* w, NtTableWidgetData* data, const uifCellPos* p) {
  if (s_active_row != -1) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Table: (%s,%s): cannot update active cell due to lock", device_name(c),
                          component_name(c));
    return;
  }
  if (p != nullptr && (data->style & TBS_NOSEL) == 0) {
    s_active_row = p->row - 1;
    s_active_column = p->column - 1;
    if (inside(w, s_active_row, s_active_column)) {
      // The event's list holds the selection, not the activated cell; it is null when nothing is
      // selected. Handlers learn the cell itself through the UIF_TA_ACTIVE_CELL inquiry.
      uifCellPos* list =
          send(w, TB_GETSELCOUNT) > 0 ? selection_list(w, &s_activate_list) : nullptr;
      _uif_dispatch_event(c, UIF_REASON_ACTIVATE, list);
    }
  }
  // Reached also for a null position or a cell outside the table, so a failed request leaves no
  // lock behind.
  s_active_row = s_active_column = -1;
}

// Runs the end-of-edit dispatch for a 1-based cell without the control having edited it. As in
// end_edit_cb, s_edit_cell is valid for the length of the call; a null position is ignored.
void edit_cell(uifComponent* c, NtWidget* w, const uifCellPos* p) {
  if (p == nullptr) return;
  if (p->column >= 1 && p->column <= send(w, TB_GETCOLCOUNT) && p->row >= 1 &&
      p->row <= send(w, TB_GETROWCOUNT)) {
    s_edit_cell = *p;
    uifCellPos at = *p;
    _uif_table_edit(c, &at);
    s_edit_cell = uifCellPos{-1, -1};
  } else {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Table: (%s,%s): cell (%d,%d) does not exist",
                          device_name(c), component_name(c), p->column, p->row);
  }
}

// Rewrites the selection bits in the control's present style and leaves the others alone. Policy 0
// allows a single selection, 1 and 3 both lift the two restrictions, 2 forbids selecting, and
// another value changes nothing.
void select_policy(NtWidget* w, int32_t policy) {
  LRESULT s = send(w, TB_GETSTYLE);
  switch (policy) {
    case 0: s = (s & ~static_cast<LRESULT>(TBS_NOSEL)) | TBS_SINGLESEL; break;
    case 1:
    case 3: s &= ~static_cast<LRESULT>(TBS_NOSEL | TBS_SINGLESEL); break;
    case 2: s |= TBS_NOSEL; break;
    default: return;
  }
  send(w, TB_SETSTYLE, static_cast<WPARAM>(s));
}

void modify_one(uifComponent* c, NtWidget* w, NtTableWidgetData* data, const uifAttribute& a,
                ModifyState& s, ZelWchar* const** texts) {
  intptr_t v = a.value;
  // Attributes take effect one at a time in list order and leave their findings in s for later
  // ones; a cell, count or position therefore has to precede the attribute that uses it.
  switch (a.id) {
    case UIF_TA_LABEL:
      // There is no label window while NtTableCreate makes its call, nor with label position 140;
      // the text is then passed over here.
      if (w->label != nullptr) {
        NtSetWindowText(w->label, narrow(reinterpret_cast<const ZelWchar*>(v)).c_str());
      }
      break;
    case UIF_TA_VALUE:
      if (!send(w, TB_SETCELLTEXT,
                reinterpret_cast<WPARAM>(NtTableTextToControl(reinterpret_cast<const ZelWchar*>(v))),
                cell(s.row, s.column))) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "Modify Invalid cell in table %d %d\n", s.column,
                              s.row);
      } else {
        send(w, TB_REDRAWROW, s.row);
      }
      break;
    case UIF_TA_SELECTION: {
      std::vector<int32_t> items;
      NtTableGetSelItems(control_of(w), &items);
      // The control adds to a selection, so the old entries are taken off one by one first. A null
      // or empty list thus simply clears the selection.
      for (int32_t entry : items) send(w, TB_SETSEL, 0, static_cast<LPARAM>(entry));
      const auto* cells = reinterpret_cast<const uifCellPos*>(v);
      for (int32_t i = 0; i < count_of(cells); i++) {
        // The reverse of selection_list: a 0 half becomes -1, the whole row or column. {0, 3}
        // selects all of row 2.
        send(w, TB_SETSEL, 1, cell(cells[i].row - 1, cells[i].column - 1));
      }
      break;
    }
    case UIF_TA_VISIBLE_COLUMNS:
      data->visible_columns = static_cast<int32_t>(v);
      break;
    case UIF_TA_VISIBLE_ROWS:
      data->visible_rows = static_cast<int32_t>(v);
      break;
    case UIF_TA_ACTUAL_COLUMNS:
      set_columns(w, data, static_cast<int32_t>(v), s);
      break;
    case UIF_TA_DEFAULT_CELL: {
      const auto* pair = reinterpret_cast<const int32_t*>(v);
      if (pair != nullptr) {
        // The first number is a width in characters and is scaled to pixels; the second is passed
        // on unchanged.
        send(w, TB_SETDEFCELLSIZE, static_cast<WPARAM>(pair[0] * metrics_of(w).max_width),
             pair[1]);
      }
      break;
    }
    case UIF_TA_COLUMN_WIDTHS: {
      // Pixels on a copy: the model keeps its widths in characters.
      const auto* given = reinterpret_cast<const int32_t*>(v);
      int32_t* pixels = nullptr;
      int32_t unit = metrics_of(w).w_width;
      for (int32_t i = 0; i < count_of(given); i++) {
        // The list holds pairs, and its count is a count of pairs, hence the steps of two. With a
        // "w" 9 pixels wide, a width of 10 becomes 90; the first number of the pair goes through
        // as it is.
        int32_t pair[2] = {given[2 * i], given[2 * i + 1] * unit};
        xar_alloc_or_append(&pixels, 1, sizeof pair, 8, pair);
      }
      // Painting is off while the widths change, so the columns are not drawn one after another;
      // the current cell, which may have moved out of view, is then brought back.
      send(w, TB_SETREDRAW, 0);
      send(w, TB_SETCOLWIDTHS, 0, reinterpret_cast<LPARAM>(pixels));
      send(w, TB_SETREDRAW, 1);
      send(w, TB_SHOWCURCELL);
      if (pixels != nullptr) XAR_FREE(&pixels);
      s.redraw = 1;
      break;
    }
    case UIF_TA_ROW_HEIGHTS:
      send(w, TB_SETREDRAW, 0);
      send(w, TB_SETROWLINES, 0, v);
      send(w, TB_SETREDRAW, 1);
      send(w, TB_SHOWCURCELL);
      s.redraw = 1;
      break;
    case UIF_TA_NUM_ROWS:
      set_rows(w, static_cast<int32_t>(v), s);
      break;
    case UIF_TA_HEADER_ARRAY:
      if (v != 0) {
        // This array has no count of its own: it must hold as many entries as the control has
        // columns, which makes its place after UIF_TA_ACTUAL_COLUMNS matter.
        set_labels(w, reinterpret_cast<ZelWchar* const*>(v),
                   static_cast<int32_t>(send(w, TB_GETCOLCOUNT)), true);
      }
      break;
    case UIF_TA_HEADERS:
      if (v != 0) {
        auto* list = reinterpret_cast<ZelWchar* const*>(v);
        // Here the list knows its length, and a null entry clears a label instead of keeping it.
        set_labels(w, list, count_of(list), false);
      }
      break;
    case UIF_TA_HEADER_LIST: {
      const auto* list = reinterpret_cast<const uifTableLabelList*>(v);
      if (list != nullptr && list->labels != nullptr) set_labels(w, list->labels, list->count, false);
      break;
    }
    case UIF_TA_CELL: {
      const auto* p = reinterpret_cast<const uifCellPos*>(v);
      if (p != nullptr) {
        s.row = p->row - 1;
        s.column = p->column - 1;
      }
      break;
    }
    case UIF_TA_EDITED_CELLS:
      // The value is not looked at: giving this attribute is enough to forget the recorded
      // changes.
      empty_changed(data);
      break;
    case UIF_TA_ITEM_ARRAY:
      *texts = reinterpret_cast<ZelWchar* const*>(v);
      set_items(w, *texts, s);
      break;
    case UIF_TA_ITEM_COUNT:
      s.text_count = static_cast<int32_t>(v);
      break;
    case UIF_TA_COLUMN_EDITABLE:
    case UIF_TA_COLUMN_MULTILINE: {
      const auto* list = reinterpret_cast<const int32_t*>(v);
      UINT message = a.id == UIF_TA_COLUMN_EDITABLE ? TB_SETCOLEDITABLE : TB_SETCOLMULTILINE;
      for (int32_t i = 0; i < count_of(list); i++) {
        // Pairs of a 1-based column and its setting: {3, 1} sends 1 for column 2. The control
        // takes the setting first and the column second.
        send(w, message, static_cast<WPARAM>(list[2 * i + 1]), list[2 * i] - 1);
      }
      break;
    }
    case UIF_TA_MARK_EDITED:
      if (inside(w, s.row, s.column)) add_changed(data, uifCellPos{s.column + 1, s.row + 1});
      break;
    case UIF_TA_FIT:
      // Noted here and carried out after the last attribute, when rows, columns and texts have
      // their final state.
      s.fit = true;
      break;
    case UIF_TA_ACTIVE_CELL:
      activate_cell(c, w, data, reinterpret_cast<const uifCellPos*>(v));
      break;
    case 136: case 137: case 138: case 139: case 140:
      // The attribute's identifier is itself the stored value; 140 makes NtTableCreate leave the
      // label out.
      data->label_position = a.id;
      break;
    case UIF_TA_CR_BUTTON_WIDGET:
      data->cr_button = reinterpret_cast<NtWidget*>(v);
      break;
    case UIF_TA_EDIT_CELL:
      edit_cell(c, w, reinterpret_cast<const uifCellPos*>(v));
      break;
    case UIF_TA_CURRENT_CELL: {
      const auto* nav = reinterpret_cast<const uifNavigateData*>(v);
      if (nav == nullptr) break;
      // Sent before the move, so that the mark navigate_cb reads with TB_GETUSERMOVED already
      // belongs to it. Row and column count from 0 here, unlike UIF_TA_CELL.
      send(w, TB_SETUSERMOVED, nav->kind == 1 ? 1 : 0);
      send(w, TB_SETCURCELL, static_cast<WPARAM>(nav->row), nav->column);
      int scrolled = 0;
      send(w, TB_SHOWCURCELL, 0, reinterpret_cast<LPARAM>(&scrolled));
      // Showing the cell moved the view, so painting is held back until the end of the list, where
      // s.scrolled switches it on again.
      if (scrolled) {
        s.scrolled = 1;
        s.redraw = send(w, TB_SETREDRAW, 0);
      }
      break;
    }
    case UIF_TA_NO_AUTO_SIZE:
      // Lasts beyond this call: from now on UIF_TA_FIT is ignored for this table, in later lists
      // too.
      data->auto_size = 0;
      send(w, TB_SETSTYLE, static_cast<WPARAM>(send(w, TB_GETSTYLE) | TBS_OVERFLOW));
      break;
    case UIF_TA_INSERT_COLUMN_TEXTS:
      s.inserted = reinterpret_cast<ZelWchar* const*>(v);
      break;
    case UIF_TA_COLUMN_POSITION:
      s.position = static_cast<int32_t>(v);
      break;
    case UIF_TA_LOCKED_COLUMNS:
      send(w, TB_SETLOCKEDCOLS, 1, v);
      break;
    case UIF_TA_COLUMN_TYPE:
      if (v == 0) {
        _uif_print_diagnostic(UIF_DIAG_WARNING, "No value for UIFtableColumnTypeAttr");
      } else {
        send(w, TB_SETCOLEDITMETHODS, 0, v);
      }
      break;
    case UIF_TA_SELECT_POLICY:
      select_policy(w, static_cast<int32_t>(v));
      break;
    case UIF_TA_MAX_LENGTH:
      send(w, TB_SETLIMITTEXT, static_cast<WPARAM>(v));
      break;
    default: {
      // The standard operation takes a changeable attribute, so it gets a copy and the caller's
      // list stays untouched.
      uifAttribute one = a;
      Nt_standard_modify(c, w, &one, 1);
    }
  }
}

// The preferred size from the control's metrics.
void preferred_size(NtWidget* w, NtTableWidgetData* data, int32_t columns, int32_t rows) {
  Metrics m = metrics_of(w);
  // Without a wish for visible columns the width covers the given columns exactly. Otherwise it is
  // the width the control needs for no columns plus the wished number of widest characters.
  if (data->visible_columns < 1) {
    w->control_width = static_cast<int32_t>(send(w, TB_GETWIDTHFORCOLS, columns));
  } else {
    w->control_width =
        static_cast<int32_t>(send(w, TB_GETWIDTHFORCOLS, 0)) + data->visible_columns * m.max_width;
  }
  if (data->visible_rows < 1) {
    w->control_height = static_cast<int32_t>(send(w, TB_GETHEIGHTFORROWS, rows));
  } else {
    // The same for rows, where a row is the text height plus the control's padding. With a height
    // of 16, padding 2 and 5 visible rows, 90 pixels are added to the height needed for no rows.
    w->control_height = static_cast<int32_t>(send(w, TB_GETHEIGHTFORROWS, 0)) +
                        (m.height + static_cast<int32_t>(send(w, TB_GETROWPADDING))) *
                            data->visible_rows;
  }
}

// Null as long as any link from the table to its record is missing; the last of them, the handle,
// is set near the end of NtTableCreate.
NtWidget* widget_of_table(Table_data* table) {
  if (table == nullptr || table->component == nullptr || table->component->widget == nullptr) {
    return nullptr;
  }
  return static_cast<NtWidget*>(table->component->widget->handle);
}

}  // namespace

// Null for a null widget and after NtTableDestroyHook has cleared the word; callers take that as a
// table without back-end data.
NtTableWidgetData* NtTableWidgetDataOf(NtWidget* widget) {
  return widget != nullptr ? reinterpret_cast<NtTableWidgetData*>(
                                 widget->class_words[NT_CW_TABLE_DATA])
                           : nullptr;
}

// The control breaks lines at "\r\n", the model at "\n", so "a\nb" becomes "a\r\nb". The result
// lives in a shared buffer: use or copy it before the next call. Null gives an empty text.
const char* NtTableTextToControl(const ZelWchar* text) {
  std::string plain = narrow(text);
  s_control_text.clear();
  for (char ch : plain) {
    if (ch == '\n') s_control_text += '\r';
    s_control_text += ch;
  }
  return s_control_text.c_str();
}

const char* NtTableTextLine(const char* text, int32_t line) {
  if (text == nullptr || line < 0) return nullptr;
  std::string all = text;
  size_t start = 0;
  for (int32_t i = 0; i < line; i++) {
    size_t end = all.find("\r\n", start);
    if (end == std::string::npos) return nullptr;
    start = end + 2;
  }
  size_t end = all.find("\r\n", start);
  s_line_text = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return s_line_text.c_str();
}

int32_t NtTableGetColCount(NtWidget* widget) {
  return static_cast<int32_t>(send(widget, TB_GETCOLCOUNT));
}

// Called by the control for the text to show in a cell. The component's format callback gets the
// text in wide form and may replace it and choose a justification; the returned pointer is good
// until the next call.
char* NtTableCellFormat_CB(HWND__* table, int, int column, char* text, int32_t* code) {
  if (text == nullptr) {
    if (code != nullptr) *code = TB_JUSTIFY_COLUMN;
    return nullptr;
  }
  // The record is in the control's user data, put there by NtTableCreate. Without a record or
  // component the text is shown unchanged.
  auto* w = reinterpret_cast<NtWidget*>(GetWindowLongPtr(table, GWL_USERDATA));
  s_format_wide = wide(text);
  int32_t shown_code = TB_JUSTIFY_COLUMN;
  const ZelWchar* shown = s_format_wide.c_str();
  if (w != nullptr && w->component != nullptr) {
    shown = _uif_table_call_format_cb(w->component, s_format_wide.c_str(), &shown_code);
  }
  s_format_text = narrow(shown);
  if (code == nullptr) return s_format_text.data();
  if (shown_code == UIF_DISPLAY_FILL_CODE && !s_format_text.empty()) {
    // Repeat the text across the column's width.
    HDC dc = GetDC(table);
    SIZE size{};
    GetTextExtentPoint32A(dc, s_format_text.c_str(), static_cast<int>(s_format_text.size()), &size);
    ReleaseDC(table, dc);
    int32_t width = static_cast<int32_t>(SendMessageA(table, TB_GETCOLWIDTH, 0, column));
    // Whole copies only, and at least one: a column of 100 pixels and a text of 30 give 3 copies.
    // A measured width of 0 also gives one, which avoids dividing by zero.
    int32_t n = size.cx > 0 ? std::max(1, width / static_cast<int32_t>(size.cx)) : 1;
    std::string once = s_format_text;
    for (int32_t i = 1; i < n; i++) s_format_text += once;
    // The fill code means nothing to the control, so it is replaced by a justification, also for
    // an empty text below.
    shown_code = UIF_JUSTIFY_LEFT;
  } else if (shown_code == UIF_DISPLAY_FILL_CODE) {
    shown_code = UIF_JUSTIFY_LEFT;
  }
  *code = (shown_code >= UIF_JUSTIFY_LEFT && shown_code <= UIF_JUSTIFY_RIGHT) ? shown_code
                                                                             : TB_JUSTIFY_COLUMN;
  return s_format_text.data();
}

// Reads the attributes twice. The first pass collects what must be known before the windows exist,
// the style bits and the label; the second, through NtTableModify, applies the rest to the
// finished control. A failure undoes what was made and returns null.
void* NtTableCreate(void* parent, const char* name, uifComponent* component,
                    uifAttribute* attributes, int32_t count) {
  (void)name;
  auto* parent_widget = static_cast<NtWidget*>(parent);
  std::string label = " ";
  // Columns and rows gathered here serve the first preferred size; the control itself gets its
  // counts from NtTableModify.
  int32_t columns = 5, rows = 0, locked = 0;
  int32_t style = WS_CHILD | WS_BORDER;
  bool navigation = false;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    const uifAttribute& a = attributes[i];
    switch (a.id) {
      case UIF_TA_LABEL: label = narrow(reinterpret_cast<const ZelWchar*>(a.value)); break;
      case UIF_TA_ACTUAL_COLUMNS: columns = static_cast<int32_t>(a.value); break;
      case UIF_TA_SELECTION_TYPE:
        if (a.value == 2) style |= TBS_SELROWS;
        if (a.value == 3) style |= TBS_SELCOLS;
        break;
      case UIF_TA_NUM_ROWS: rows = static_cast<int32_t>(a.value); break;
      case UIF_TA_GRID:
        if (a.value != 0) style |= TBS_GRID;
        break;
      // This attribute and UIF_TA_CELL_NAVIGATE count by being present; their values are not read.
      case UIF_TA_EDITABLE: style |= TBS_EDITABLE; break;
      case UIF_TA_CELL_NAVIGATE: navigation = true; break;
      case UIF_TA_SELECT_POLICY:
        if (a.value == 0) style |= TBS_SINGLESEL;
        if (a.value == 2) style |= TBS_NOSEL;
        break;
      case UIF_TA_LOCKED_COLUMNS: locked = static_cast<int32_t>(a.value); break;
      default: break;
    }
  }
  auto* data = static_cast<NtTableWidgetData*>(getmem(sizeof(NtTableWidgetData)));
  data->style = style;
  data->label_position = 137;
  data->auto_size = 1;
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) {
    // No widget owns the data yet, so it is released directly. From the class word on,
    // NtTableDestroyHook does it.
    rlsmem(data);
    return nullptr;
  }
  w->class_words[NT_CW_TABLE_DATA] = reinterpret_cast<intptr_t>(data);
  // Added before the windows are made, so the failure paths below can use the same
  // NtTableDestroyHook as a finished table.
  for (const HandlerRow& h : kHandlers) NtAddCallback(w, h.reason, h.handler, 0);
  HWND parent_window = parent_widget != nullptr ? parent_widget->window : nullptr;
  auto id = reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id));
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 0, 0, parent_window,
                              id, nullptr, nullptr);
  if (w->window != nullptr) {
    w->control = CreateWindowExA(0, TB_CLASS_TABLEBOX, "", static_cast<DWORD>(style), 0, 0, 100,
                                 100, w->window, id, nullptr, nullptr);
  }
  if (w->window == nullptr || w->control == nullptr) {
    // The hook comes first because it finds the data and callbacks through the record; the record
    // itself is freed last, after the window that refers to it.
    NtTableDestroyHook(w);
    if (w->window != nullptr) DestroyWindow(w->window);
    NtFreeWidget(w);
    return nullptr;
  }
  // Must precede the format function, which looks up the record here to reach the component.
  SetWindowLongPtr(control_of(w), GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
  TbCellFormatFunc format = NtTableCellFormat_CB;
  send(w, TB_SETCELLFORMATFUNC, reinterpret_cast<WPARAM>(format));
  send(w, TB_SETLOCKEDCOLS, 1, locked);
  if (navigation) send(w, TB_SETEDITORNAVIGATION, 1);
  NtTableModify(component, w, attributes, count);
  // After the modification, since the wished visible rows and columns are stored by it. A table
  // without rows yet is sized for 10.
  preferred_size(w, data, columns, rows > 0 ? rows : 10);
  w->label_position = data->label_position;
  if (data->label_position != 140) {
    w->label = CreateWindowExA(0, "EDIT", label.c_str(),
                               WS_CHILD | ES_READONLY | ES_MULTILINE | ES_CENTER, 0, 0, 0, 0,
                               w->window, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    if (w->label == nullptr) {
      NtTableDestroyHook(w);
      DestroyWindow(w->window);
      NtFreeWidget(w);
      return nullptr;
    }
    // Disabled, because the label is an edit control and would otherwise take the focus and the
    // mouse.
    EnableWindow(w->label, 0);
    HDC dc = GetDC(w->label);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(w->label, dc);
    w->label_height = tm.tmHeight;
    w->label_width = NtGetTextWidth(w->label, label.c_str());
  }
  NtPlaceLabelAndControl(w);
  w->layout_hook = NtResizeLabeledWidget;
  w->destroy_hook = NtTableDestroyHook;
  // NtTableSetRowLabels reaches the widget through this handle, so it must be set before the call
  // below; without it the row labels would be left out silently.
  if (component != nullptr && component->widget != nullptr) component->widget->handle = w;
  NtTableSetRowLabels(static_cast<Table_data*>(component != nullptr ? component->class_data
                                                                    : nullptr));
  send(w, TB_ENDCREATE);
  return w;
}

// Applies the list in order and settles fitting and painting once at the end. It returns 1 in
// every case, also for a widget without table data; bad values show as diagnostics.
int NtTableModify(uifComponent* component, void* widget, uifAttribute* attributes, int32_t count) {
  auto* w = static_cast<NtWidget*>(widget);
  NtTableWidgetData* data = NtTableWidgetDataOf(w);
  if (data == nullptr) return 1;
  ModifyState s;
  ZelWchar* const* texts = nullptr;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    modify_one(component, w, data, attributes[i], s, &texts);
  }
  if (s.fit && data->auto_size == 1) {
    // The fit message carries the saved redraw state along, with 0 for none saved, so no separate
    // TB_SETREDRAW follows on this path.
    send(w, TB_FITTOCONTENTS, s.redraw == -1 ? 0 : static_cast<WPARAM>(s.redraw));
  } else {
    if (s.scrolled) send(w, TB_SETREDRAW, 1);
    if (s.redraw != -1) send(w, TB_SETREDRAW, static_cast<WPARAM>(s.redraw));
  }
  return 1;
}

int NtTableInquire(uifComponent* component, void* widget, uifAttribute* attributes, int32_t count) {
  auto* w = static_cast<NtWidget*>(widget);
  NtTableWidgetData* data = NtTableWidgetDataOf(w);
  if (data == nullptr) return 0;
  int answer = 0;
  int32_t row = -1, column = -1;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    const uifAttribute& a = attributes[i];
    // For most attributes the value is the address where the answer goes; the cell and text line
    // attributes pass a record instead and cast the value anew.
    auto* slot = reinterpret_cast<intptr_t*>(a.value);
    switch (a.id) {
      case UIF_TA_VALUE: {
        std::string text;
        if (NtTableGetCellText(control_of(w), row, column, &text)) {
          // The caller gets a pointer into shared storage, not a text of its own, and must copy it
          // to keep it.
          s_text = wide(text);
          if (slot != nullptr) *slot = reinterpret_cast<intptr_t>(s_text.c_str());
          answer = 1;
        }
        break;
      }
      case UIF_TA_NUM_CELLS:
        if (slot != nullptr) *slot = send(w, TB_GETCOLCOUNT) * send(w, TB_GETROWCOUNT);
        answer = 1;
        break;
      case UIF_TA_TEXT_LINE: {
        auto* record = reinterpret_cast<uifTableTextLine*>(a.value);
        if (record == nullptr) break;
        // Cleared before the search, so the caller can tell from the record alone that the cell or
        // the line does not exist.
        record->found = 0;
        std::string text;
        if (NtTableGetCellText(control_of(w), row, column, &text)) {
          const char* line = NtTableTextLine(text.c_str(), record->line);
          if (line != nullptr) {
            s_line = wide(line);
            record->text = const_cast<ZelWchar*>(s_line.c_str());
            record->found = 1;
            answer = 1;
          }
        }
        break;
      }
      case 39: case 40: case 41:
        _uif_print_diagnostic(UIF_DIAG_WARNING, "Table: UIF*ModLNumAttr not available");
        answer = 1;
        break;
      case UIF_TA_ITEM_COUNT:
        // Has two meanings: the number of rows when no UIF_TA_CELL came before it in the list,
        // otherwise the number of text lines in that cell.
        if (row == -1 && column == -1) {
          if (slot != nullptr) *slot = send(w, TB_GETROWCOUNT);
        } else if (inside(w, row, column)) {
          if (slot != nullptr) *slot = send(w, TB_GETCELLLINES, 0, cell(row, column));
          answer = 1;
        } else {
          _uif_print_diagnostic(UIF_DIAG_WARNING, "table: Invalid co-ordinate: (%d,%d)", row,
                                column);
          answer = 0;
        }
        break;
      case UIF_TA_CELL: {
        const auto* p = reinterpret_cast<const uifCellPos*>(a.value);
        if (p != nullptr) {
          row = p->row - 1;
          column = p->column - 1;
        }
        break;
      }
      case UIF_TA_SELECTED_CELLS:
        if (slot != nullptr) *slot = reinterpret_cast<intptr_t>(selection_list(w, &s_inquire_list));
        answer = 1;
        break;
      case UIF_TA_EDITED_CELLS:
        // The live list and not a copy: later changes alter it, and the widget data keeps
        // ownership, so the caller must not free it.
        if (slot != nullptr) *slot = reinterpret_cast<intptr_t>(data->changed);
        answer = 1;
        break;
      case UIF_TA_ACTIVE_CELL:
        // Outside an activation both halves are -1 and the answer is {0, 0}, which names no cell.
        s_active_answer = uifCellPos{s_active_column + 1, s_active_row + 1};
        if (slot != nullptr) *slot = reinterpret_cast<intptr_t>(&s_active_answer);
        answer = 1;
        break;
      case UIF_TA_HEADER_QUERY: {
        int32_t n = static_cast<int32_t>(send(w, TB_GETCOLCOUNT));
        // Sized in full before the loop, since growing the vector later would move the strings and
        // spoil the pointers. A column without a label keeps a null pointer.
        s_header_texts.assign(static_cast<size_t>(std::max(n, 0)), u"");
        s_header_pointers.assign(static_cast<size_t>(std::max(n, 0)), nullptr);
        for (int32_t k = 0; k < n; k++) {
          std::string label;
          if (send(w, TB_GETCOLLABELLEN, 0, k) < 0 ||
              !NtTableGetColLabel(control_of(w), k, &label)) {
            continue;
          }
          std::string plain;
          for (size_t j = 0; j < label.size(); j++) {
            // Undoes NtTableTextToControl: the '\r' of a "\r\n" pair is dropped and a lone one is
            // kept, so "a\r\nb" is answered as "a\nb".
            if (label[j] == '\r' && j + 1 < label.size() && label[j + 1] == '\n') continue;
            plain += label[j];
          }
          s_header_texts[k] = wide(plain);
          s_header_pointers[k] = s_header_texts[k].data();
        }
        s_header_answer = uifTableLabelList{n, s_header_pointers.data()};
        if (slot != nullptr) *slot = reinterpret_cast<intptr_t>(&s_header_answer);
        answer = 1;
        break;
      }
      case UIF_TA_LOCKED_COLUMNS:
        if (slot != nullptr) *slot = send(w, TB_GETLOCKEDCOLS);
        break;
      case UIF_TA_FOCUS_COMPONENT:
        if (slot != nullptr) *slot = reinterpret_cast<intptr_t>(w);
        break;
      case UIF_TA_EDIT_CELL: {
        int32_t r = s_edit_cell.row - 1, c = s_edit_cell.column - 1;
        std::string text;
        // The row is above 0 just while end_edit_cb or edit_cell is dispatching; at other times
        // the answer is 0. The position handed back counts from 0, column first.
        if (s_edit_cell.row > 0 && inside(w, r, c) &&
            NtTableGetCellText(control_of(w), r, c, &text)) {
          s_text = wide(text);
          s_edit_answer = uifTableEditCell{c, r, const_cast<ZelWchar*>(s_text.c_str())};
          if (slot != nullptr) *slot = reinterpret_cast<intptr_t>(&s_edit_answer);
          answer = 1;
        } else {
          answer = 0;
        }
        break;
      }
      default: {
        uifAttribute one = a;
        Nt_standard_inquire(component, w, &one, 1);
      }
    }
  }
  return answer;
}

int NtTableManage(void* widget, uifComponent*) {
  auto* w = static_cast<NtWidget*>(widget);
  NtTableWidgetData* data = NtTableWidgetDataOf(w);
  if (data == nullptr) return 0;
  // Columns and rows may have changed since creation, so the size is taken anew from the control
  // and the parts are placed before the widget is managed.
  preferred_size(w, data, static_cast<int32_t>(send(w, TB_GETCOLCOUNT)),
                 static_cast<int32_t>(send(w, TB_GETROWCOUNT)));
  NtPlaceLabelAndControl(w);
  return NtManageWidget(w);
}

int NtTableUnmanage(void* widget, uifComponent*) {
  auto* w = static_cast<NtWidget*>(widget);
  if (w == nullptr) return 0;
  NtMarkUnmanaged(w);
  return NtUnmanageWidget(w);
}

int NtTableDestroy(void* widget, uifComponent*) {
  return Nt_standard_destroy(static_cast<NtWidget*>(widget));
}

// Frees what the table added to the record, not the record or its windows. The word is cleared at
// the end, so a second call finds no data and does nothing.
int NtTableDestroyHook(NtWidget* widget) {
  NtTableWidgetData* data = NtTableWidgetDataOf(widget);
  if (data == nullptr) return 1;
  remove_handlers(widget);
  if (data->changed != nullptr) XAR_FREE(&data->changed);
  rlsmem(data);
  widget->class_words[NT_CW_TABLE_DATA] = 0;
  return 1;
}

// Copies the model's row labels to the control and makes the label column as wide as the longest
// line. Without a widget or control it returns 0 and changes nothing.
int NtTableSetRowLabels(Table_data* table) {
  NtWidget* w = widget_of_table(table);
  if (w == nullptr || control_of(w) == nullptr) return 0;
  int32_t n = count_of(table->row_labels);
  int32_t longest = 0;
  for (int32_t i = 0; i < n; i++) {
    const ZelWchar* label = table->row_labels[i];
    bool empty = label == nullptr || label[0] == 0;
    // Copied out of the shared buffer, because the text is measured after it was sent. A missing
    // or empty label is sent as 0.
    std::string text = empty ? "" : NtTableTextToControl(label);
    send(w, TB_SETROWLABEL, empty ? 0 : reinterpret_cast<WPARAM>(text.c_str()), i);
    size_t start = 0;
    // Measures line by line, so a label with breaks counts by its longest line: "ab\r\ncdef" gives
    // 4, not 8. A label ending in a break has one more, empty line.
    while (start <= text.size()) {
      size_t end = text.find("\r\n", start);
      size_t length = (end == std::string::npos ? text.size() : end) - start;
      longest = std::max(longest, static_cast<int32_t>(length));
      if (end == std::string::npos) break;
      start = end + 2;
    }
  }
  int32_t shown = static_cast<int32_t>(send(w, TB_GETROWLABELCOUNT));
  // Takes away labels left from a longer list: with 5 in the control and 3 given, those of rows 3
  // and 4 go.
  for (int32_t r = n; r < shown; r++) send(w, TB_SETROWLABEL, 0, r);
  send(w, TB_SETROWLABELWIDTH, static_cast<WPARAM>(NtGetWidthOfChars(w, longest)));
  return 1;
}

// This entry and the next ignore their arguments and return what the general function answers.
int NtTableSetSensitiveEntry(void*, int32_t) { return NtTableSetSensitive(); }
int NtTableSetEditorNavigationEntry(void*, int32_t) { return NtTableSetEditorNavigationMode(); }

// Hiding removes the labels from the control and sets their width to 0, but leaves
// table->row_labels alone; showing them again fills the control from there.
int NtTableShowRowLabels(Table_data* table, int32_t shown) {
  NtWidget* w = widget_of_table(table);
  if (w == nullptr) return 0;
  if (shown) return NtTableSetRowLabels(table);
  int32_t n = static_cast<int32_t>(send(w, TB_GETROWLABELCOUNT));
  for (int32_t r = 0; r < n; r++) send(w, TB_SETROWLABEL, 0, r);
  send(w, TB_SETROWLABELWIDTH, 0);
  return 1;
}
