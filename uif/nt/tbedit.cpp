// The table control's cell editors: the edit-method list, the editor strip
// with its check button and option box, the text, press-and-hold check and
// option popups, and the text limit.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "platform/winctl.h"
#include "uif/nt/ntutil.h"
#include "uif/nt/tbcontrol.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifvalue.h"

// One popup editor or timer exists in the whole program at a time.
struct TbPopupState {
  // Nonzero from the press on a check cell until the delay ends or the button is released. It also
  // blocks a second start.
  UINT_PTR timer;
  TableControl* tc;
  // The cell the check popup was started for, kept apart from the current cell because the popup
  // opens later, from the timer.
  int32_t row, column;
  // The state, 0 or 1, that the check cell takes if the button is released inside the popup. It
  // flips each time the pointer crosses the edge.
  int32_t pending;
  int32_t inside;
  POINT last;
  // The inner size of the popup without its frame, used to tell whether the pointer is inside.
  int32_t w, h;
  POINT at;
  // The editor inside the popup, or null when none is open. Closing code clears it before
  // destroying the window, and the handlers test it to ignore nested focus messages.
  HWND child;
  int32_t strip_ctrl_enter;
  // Carries Ctrl+Enter from the key press to the character message after it. That character is a
  // line feed, so testing for '\r' alone would miss it.
  int32_t popup_ctrl_enter;
};
static TbPopupState g_popup;

constexpr UINT_PTR TB_POPUP_TIMER = 999;
// Sent by the popup edit to itself to take the mouse capture back after a click.
constexpr UINT TB_RECAPTURE = WM_USER + 900;

static void beep() { MessageBeep(0); }

std::string tb_wide_text(const ZelWchar* text) {
  if (text == nullptr) return {};
  // Reserves four bytes for each wide character plus the terminator, so a text of 5 characters
  // gets 21 bytes.
  std::vector<char> buffer(static_cast<size_t>(zel_wstrlen(text)) * 4 + 1, '\0');
  NtWsToStr(buffer.data(), text);
  return buffer.data();
}

// An index outside 0 to count - 1 gives an empty text, so a cell whose stored choice no longer
// fits the list shows nothing. A label that is present but empty still wins over the name.
std::string tb_choice_text(const TbEditMethod* m, int32_t index) {
  if (index < 0 || index >= m->count) return {};
  if (index < static_cast<int32_t>(m->labels.size()) && m->labels[index] != nullptr)
    return tb_wide_text(m->labels[index]);
  if (index < static_cast<int32_t>(m->names.size())) return tb_wide_text(m->names[index]);
  return {};
}

// With two entries for one column the first one wins, and tb_set_edit_methods relies on this.
TbEditMethod* tb_method_entry(const TableControl* tc, int32_t column) {
  for (TbEditMethod* m : tc->methods)
    if (m->column == column) return m;
  return nullptr;
}

// A column without an entry is edited as plain text. An entry with an unknown method gives -1,
// which sends the callers' switches to their default branch.
int32_t tb_edit_method(const TableControl* tc, int32_t column) {
  const TbEditMethod* m = tb_method_entry(tc, column);
  if (m == nullptr) return TBEM_TEXT;
  return m->method == TBEM_TEXT || m->method == TBEM_CHECKBUTTON || m->method == TBEM_OPTIONBUTTON
             ? m->method
             : -1;
}

// The entry owns these strings. Clearing the lists after the release lets the entry be filled
// again or freed later without releasing a string twice.
static void free_strings(TbEditMethod* m) {
  for (ZelWchar* s : m->names) rlsmem(s);
  for (ZelWchar* s : m->labels) rlsmem(s);
  m->names.clear();
  m->labels.clear();
}

void tb_free_methods(TableControl* tc) {
  while (!tc->methods.empty()) {
    free_strings(tc->methods.back());
    delete tc->methods.back();
    tc->methods.pop_back();
  }
  // This pointed at one of the entries just deleted.
  tc->loaded_option = nullptr;
}

// Returns an owned copy of the first line. Further lines bring a diagnostic, but the first line is
// still used.
static ZelWchar* first_line_copy(const ZelWchar* text, const char* what) {
  const ZelWchar* line = nullptr;
  if (_uif_text_first_line(text, &line) == 2)
    _uif_print_diagnostic(1, "Table Column Option: (%s) illegal embedded <CR>: %s", what,
                          tb_wide_text(text).c_str());
  return _uif_dup_wstring(line);
}

// Takes a null-terminated-free counted array, or null for no methods. The strings are copied into
// the control's own entries, and existing entries are reused, so the list only grows or shrinks at
// its end.
LRESULT tb_set_edit_methods(TableControl* tc, LPARAM lp) {
  TbColEditMethod* const* list = reinterpret_cast<TbColEditMethod* const*>(lp);
  int32_t n = list != nullptr ? XAR_COUNT(&list) : 0;
  while (static_cast<int32_t>(tc->methods.size()) > n) {
    free_strings(tc->methods.back());
    delete tc->methods.back();
    tc->methods.pop_back();
  }
  while (static_cast<int32_t>(tc->methods.size()) < n) tc->methods.push_back(new TbEditMethod{});
  // Entries are reused, so the same address may now hold other options. Without this reset
  // load_option_box would take the box as already filled and keep the old items.
  tc->loaded_option = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    TbEditMethod* m = tc->methods[i];
    const TbColEditMethod* d = list[i];
    free_strings(m);
    if (d == nullptr) continue;
    m->column = d->column;
    m->method = d->method;
    m->count = std::max(d->count, 0);
    m->last_chosen = 0;
    m->names.assign(m->count, nullptr);
    m->labels.assign(m->count, nullptr);
    // The name and label arrays may be shorter than the count. A missing name is reported and
    // stays null, while a missing label is silently allowed because the name stands in for it.
    int32_t given_names = d->names != nullptr ? XAR_COUNT(&d->names) : 0;
    int32_t given_labels = d->labels != nullptr ? XAR_COUNT(&d->labels) : 0;
    for (int32_t k = 0; k < m->count; ++k) {
      const ZelWchar* name = k < given_names ? d->names[k] : nullptr;
      if (name == nullptr)
        _uif_print_diagnostic(1, "option_menu: NULL string");
      else
        m->names[k] = first_line_copy(name, "Name");
      const ZelWchar* label = k < given_labels ? d->labels[k] : nullptr;
      if (label != nullptr) m->labels[k] = first_line_copy(label, "Label");
    }
  }
  // Cell texts come from the stored choices, so a new list means rewriting them. Columns outside
  // the grid are skipped, and so is a second entry for the same column, since the lookup would
  // return the first one anyway.
  for (TbEditMethod* m : tc->methods)
    if (m->column >= 0 && m->column < tc->grid.columns && tb_method_entry(tc, m->column) == m)
      for (int32_t r = 0; r < tc->grid.rows; ++r) tb_set_cell_from_choice(tc, r, m->column);
  return 1;
}

// Makes the cell's text follow its stored choice, so callers set the choice first. The text goes
// through the control's own TB_SETCELLTEXT message, whose result is returned, and the row is then
// redrawn.
int32_t tb_set_cell_from_choice(TableControl* tc, int32_t row, int32_t column) {
  TbEditMethod* m = tb_method_entry(tc, column);
  if (m == nullptr) {
    tb_warn("NtEMsetCellText: no edit method data for cll at (%d,%d)", row, column);
    return 0;
  }
  std::string text = tb_choice_text(m, tc->grid.cells[column][row].choice);
  LRESULT res = SendMessageA(tc->self, TB_SETCELLTEXT, reinterpret_cast<WPARAM>(text.c_str()),
                             tb_cell(row, column));
  SendMessageA(tc->self, TB_REDRAWROW, static_cast<WPARAM>(row), 0);
  return static_cast<int32_t>(res);
}

// ---- The strip ----

static void fill_option_box(TableControl* tc, HWND box, const TbEditMethod* m, int32_t choice,
                            int32_t* width, int32_t* height) {
  // Refills the box from the method's choices, selects the given one and returns the size the box
  // should have. The caller applies that size. Items keep the order of the choices, so a list
  // index is also a choice index.
  SendMessageA(box, CB_RESETCONTENT, 0, 0);
  HDC dc = GetDC(box);
  int32_t longest = 0, widest = 0;
  for (int32_t i = 0; i < m->count; ++i) {
    std::string text = tb_choice_text(m, i);
    SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    longest = std::max(longest, static_cast<int32_t>(text.size()));
    widest = std::max(widest, tb_line_width(dc, text) + GetSystemMetrics(SM_CXVSCROLL));
  }
  int32_t m_width = tb_line_width(dc, "M");
  ReleaseDC(box, dc);
  SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
  // Zero option_items means no cap on the rows shown. A combo box's window height includes its
  // dropped list, so the rows are added to the field. With 30 choices, a cap of 8, rows of 16, a
  // field of 20 and borders of 1, the height is 8 * 16 + 2 + 20 = 150.
  int32_t items = tc->option_items == 0 ? m->count : std::min(m->count, tc->option_items);
  int32_t item_h = static_cast<int32_t>(SendMessageA(box, CB_GETITEMHEIGHT, 0, 0));
  int32_t field_h =
      static_cast<int32_t>(SendMessageA(box, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  *height = items * item_h + 2 * GetSystemMetrics(SM_CYBORDER) + field_h;
  *width = widest;
  // The character limits are turned into pixels by the width of "M". With a maximum of 10, an "M"
  // of 11 pixels and a scroll bar of 17, a longer list is capped at 127 pixels. The minimum below
  // widens a short list in the same way.
  if (longest > tc->option_max_chars)
    *width = std::min(*width, GetSystemMetrics(SM_CXVSCROLL) + tc->option_max_chars * m_width);
  if (longest < tc->option_min_chars)
    *width = std::max(*width, GetSystemMetrics(SM_CXVSCROLL) + tc->option_min_chars * m_width);
}

static void load_option_box(TableControl* tc, int32_t row, int32_t column) {
  TbEditMethod* m = tb_method_entry(tc, column);
  if (m == nullptr) {
    tb_warn("NtLoadOptionButtonExplicit: no edit method data for cell at (%d,%d)", row, column);
    return;
  }
  int32_t choice = tc->grid.cells[column][row].choice;
  // Moving between rows of one column keeps the same list, so changing the selection is enough and
  // the refill is saved.
  if (m == tc->loaded_option) {
    SendMessageA(tc->option_box.wnd, CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
    return;
  }
  tc->loaded_option = m;
  int32_t w = 0, h = 0;
  fill_option_box(tc, tc->option_box.wnd, m, choice, &w, &h);
  // The size is stored because tb_set_editor positions the box again from these fields.
  tc->option_box.w = w;
  tc->option_box.h = h;
  SetWindowPos(tc->option_box.wnd, nullptr, tc->option_box.x, tc->option_box.y, w, h, SWP_NOZORDER);
}

// The check button and option box sit inside the strip, and Windows gives no input to a child of a
// disabled window, so the strip is enabled along with them.
static void enable_method_control(TableControl* tc, HWND control, bool editable) {
  EnableWindow(control, editable);
  if (editable) EnableWindow(tc->strip.wnd, 1);
}

// Brings the strip in line with the current cell: the controls of the other methods are hidden and
// the cell's own one is loaded, shown and enabled as the column allows. Without a strip or a
// current cell nothing changes.
void tb_set_editor(TableControl* tc) {
  if (!tc->strip_present || tc->cur_row < 0 || tc->cur_col < 0) return;
  int32_t r = tc->cur_row, c = tc->cur_col;
  bool editable = tb_col_editable(tc, c);
  switch (tb_edit_method(tc, c)) {
    case TBEM_TEXT:
      ShowWindow(tc->check.wnd, SW_HIDE);
      ShowWindow(tc->option_box.wnd, SW_HIDE);
      tc->check_shown = tc->option_shown = 0;
      if (editable) {
        std::string current(GetWindowTextLengthA(tc->strip.wnd), '\0');
        GetWindowTextA(tc->strip.wnd, current.data(), static_cast<int>(current.size()) + 1);
        // Setting an equal text again would put the caret back to the start, so the text is
        // replaced only when it differs.
        if (current != tc->grid.cells[c][r].text)
          SetWindowTextA(tc->strip.wnd, tc->grid.cells[c][r].text.c_str());
        EnableWindow(tc->strip.wnd, 1);
      }
      return;
    case TBEM_CHECKBUTTON: {
      ShowWindow(tc->option_box.wnd, SW_HIDE);
      tc->option_shown = 0;
      TbEditMethod* m = tb_method_entry(tc, c);
      int32_t state = tc->grid.cells[c][r].choice;
      // The choice of a check cell is 0 or 1 and serves both as the index of the caption and as
      // the button's check state.
      SetWindowTextA(tc->check.wnd, m != nullptr ? tb_choice_text(m, state).c_str() : "");
      SendMessageA(tc->check.wnd, BM_SETCHECK, static_cast<WPARAM>(state), 0);
      SetWindowPos(tc->check.wnd, HWND_TOP, tc->check.x, tc->check.y, tc->check.w, tc->check.h,
                   SWP_SHOWWINDOW);
      tc->check_shown = 1;
      enable_method_control(tc, tc->check.wnd, editable);
      return;
    }
    case TBEM_OPTIONBUTTON:
      ShowWindow(tc->check.wnd, SW_HIDE);
      tc->check_shown = 0;
      // Loading comes before the positioning because it may change the stored width and height
      // used there.
      load_option_box(tc, r, c);
      SetWindowPos(tc->option_box.wnd, HWND_TOP, tc->option_box.x, tc->option_box.y,
                   tc->option_box.w, tc->option_box.h, SWP_SHOWWINDOW);
      tc->option_shown = 1;
      enable_method_control(tc, tc->option_box.wnd, editable);
      return;
    default:
      tb_error("set_editor: Unknown edit method for cell (%d,%d)", r, c);
      return;
  }
}

// Copies the strip's text into the current cell as the user types. The edit stays pending until
// the strip is left, when TBN_ENDEDIT is sent.
void tb_strip_changed(TableControl* tc) {
  if (tc->cur_row < 0 || tc->cur_col < 0) return;
  int len = GetWindowTextLengthA(tc->strip.wnd);
  std::string text(static_cast<size_t>(len), '\0');
  GetWindowTextA(tc->strip.wnd, text.data(), len + 1);
  tc->grid.cells[tc->cur_col][tc->cur_row].text = text;
  tc->edit_pending = 1;
  tb_notify(tc, TBN_CHANGE);
  tb_draw_focus(tc);
  // In the overflow style a text is not confined to its own cell, so the visible part of the row
  // is repainted.
  if (tc->style & TBS_OVERFLOW)
    tb_repaint_row_visible(tc, tc->cur_row);
  else
    tb_paint_cell(tc, tc->cur_row, tc->cur_col);
  tb_draw_focus(tc);
}

// The number of characters a text counts towards the limit: its length
// less its line count plus one (a line break counts as one).
static int32_t counted_length(const std::string& text) {
  // For "ab\\r\\ncd" the size is 6 and there are 2 lines, so 6 - 2 + 1 = 5: four letters and one
  // break.
  return static_cast<int32_t>(text.size()) - tb_text_line_count(text) + 1;
}

static std::string window_text(HWND w) {
  // The length excludes the terminator, which is written over the string's own closing null, hence
  // len + 1.
  int len = GetWindowTextLengthA(w);
  std::string text(static_cast<size_t>(len), '\0');
  GetWindowTextA(w, text.data(), len + 1);
  return text;
}

// Values above 255 are outside what isprint accepts. Control characters such as backspace do not
// count as printable, so they still work when the text is at its limit.
static bool printable(WPARAM ch) { return ch < 256 && std::isprint(static_cast<int>(ch)) != 0; }

// The current column may be shown by a locked cell window, which then has to get the focus in
// place of the main cell area.
static void focus_current(TableControl* tc) {
  SetFocus(tc->cur_col >= 0 ? tb_cell_window(tc, tc->cur_col) : tc->cells.wnd);
}

// The notification goes out before the focus moves, while the edited cell is still the current
// one.
static void end_strip_edit(TableControl* tc) {
  if (tc->edit_pending) tb_notify(tc, TBN_ENDEDIT);
  tc->edit_pending = 0;
  focus_current(tc);
  g_popup.strip_ctrl_enter = 0;
}

// Needs a current cell. The choice is stored before the text is rebuilt, because
// tb_set_cell_from_choice reads it back from the grid. A negative index means that nothing is
// selected in the box.
static void take_strip_choice(TableControl* tc, HWND box) {
  TbEditMethod* m = tb_method_entry(tc, tc->cur_col);
  if (m == nullptr) {
    tb_error("NtTabOBEBset: No cell method data");
    return;
  }
  LRESULT sel = SendMessageA(box, CB_GETCURSEL, 0, 0);
  if (sel < 0) {
    tb_error("NtTabOBEBset: TB_GETCURSEL failed");
    return;
  }
  m->last_chosen = static_cast<int32_t>(sel);
  tc->grid.cells[tc->cur_col][tc->cur_row].choice = static_cast<int32_t>(sel);
  tb_set_cell_from_choice(tc, tc->cur_row, tc->cur_col);
}

// Window procedure of the strip, an EDIT whose original procedure is kept in the control's second
// window word. Messages not used up here go on to that procedure. The check button and option box
// are children of the strip, so their notifications arrive here too.
LRESULT CALLBACK tb_strip_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  HWND control = GetParent(hwnd);
  TableControl* tc = tb_record(control);
  WNDPROC base = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(control, TB_WORD_EDITPROC));
  if (base == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
  if (tc == nullptr) return CallWindowProcA(base, hwnd, msg, wp, lp);
  // A disabled control swallows keys and commands here. EN_MAXTEXT is let through to its own
  // branch below.
  bool input = msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_SYSKEYDOWN ||
               (msg == WM_COMMAND && HIWORD(wp) != EN_MAXTEXT);
  if (input && !IsWindowEnabled(control)) return 0;
  bool text_cell = tb_edit_method(tc, tc->cur_col) == TBEM_TEXT;
  switch (msg) {
    case WM_SETFOCUS:
      // Moving between the strip and the cell area stays within the control, so the host is not
      // told. In both focus messages wp names the other window.
      if (reinterpret_cast<HWND>(wp) != tc->cells.wnd) tb_notify(tc, TBN_SETFOCUS);
      break;
    case WM_KILLFOCUS:
      if (reinterpret_cast<HWND>(wp) != tc->cells.wnd) tb_notify(tc, TBN_KILLFOCUS);
      break;
    case WM_KEYDOWN:
      // Down leaves the editor and moves the current cell. The edit is ended first, while its cell
      // is still current, and the key is then passed to the cell area to do the move.
      if (wp == VK_DOWN && tc->editor_navigation) {
        if (tc->edit_pending) tb_notify(tc, TBN_ENDEDIT);
        tc->edit_pending = 0;
        focus_current(tc);
        SendMessageA(tc->cells.wnd, WM_KEYDOWN, VK_DOWN, 0);
        g_popup.strip_ctrl_enter = 0;
        return 0;
      }
      if (wp == VK_RETURN) {
        if (GetKeyState(VK_CONTROL) < 0) g_popup.strip_ctrl_enter = 1;
        // Enter ends the edit in a single-line column, while a multiline one needs Ctrl+Enter and
        // otherwise lets the EDIT insert a break. The test for a negative column comes first
        // because it guards the index into multiline.
        if (text_cell &&
            (tc->cur_col < 0 || !tc->multiline[tc->cur_col] || g_popup.strip_ctrl_enter)) {
          end_strip_edit(tc);
          return 0;
        }
      }
      break;
    case WM_CHAR:
      if (wp == '\r') {
        if (GetKeyState(VK_CONTROL) < 0) g_popup.strip_ctrl_enter = 1;
        if (text_cell &&
            (tc->cur_col < 0 || !tc->multiline[tc->cur_col] || g_popup.strip_ctrl_enter)) {
          end_strip_edit(tc);
          return 0;
        }
        break;
      }
      // The text of a check or option cell follows from its choice, so it can't be typed.
      if (!text_cell) {
        beep();
        return 0;
      }
      // The limit is tested before the character goes in: with a limit of 5, a text that counts 4
      // takes one more and then refuses.
      if (printable(wp) && counted_length(window_text(hwnd)) >= tc->limit_text) {
        beep();
        return 0;
      }
      break;
    case WM_SYSKEYDOWN:
      // Alt+Down goes back to the cells without sending TBN_ENDEDIT; edit_pending stays as it was.
      if (wp == VK_DOWN && tc->cur_row >= 0 && tb_col_editable(tc, tc->cur_col)) {
        focus_current(tc);
        return 0;
      }
      break;
    case WM_COMMAND:
      // A click is a complete edit, so the change and its end are reported together.
      if (LOWORD(wp) == TB_ID_CHECK && HIWORD(wp) == BN_CLICKED) {
        SendMessageA(control, TB_TOGGLECHECK, 0, 0);
        tb_notify(tc, TBN_CHANGE);
        tb_notify(tc, TBN_ENDEDIT);
        focus_current(tc);
        return 0;
      }
      // The list also closes when the user picks nothing new. Comparing with the stored choice
      // keeps the host from being told of a change that did not happen.
      if (LOWORD(wp) == TB_ID_OPTION && HIWORD(wp) == CBN_CLOSEUP) {
        LRESULT sel = SendMessageA(tc->option_box.wnd, CB_GETCURSEL, 0, 0);
        if (tc->cur_row >= 0 && sel != tc->grid.cells[tc->cur_col][tc->cur_row].choice) {
          take_strip_choice(tc, tc->option_box.wnd);
          tb_notify(tc, TBN_CHANGE);
          tb_notify(tc, TBN_ENDEDIT);
        }
        focus_current(tc);
        return 0;
      }
      if (HIWORD(wp) == EN_MAXTEXT) {
        beep();
        return 0;
      }
      break;
    default:
      break;
  }
  return CallWindowProcA(base, hwnd, msg, wp, lp);
}

// The cell a popup was started for may have gone since (rows or columns
// deleted meanwhile).
static bool cell_exists(const TableControl* tc, int32_t row, int32_t column) {
  return row >= 0 && row < tc->grid.rows && column >= 0 && column < tc->grid.columns;
}

// The strip's button shows the current cell, so it is updated only when that is the cell being
// changed. The cell's text is then rebuilt from the new state.
static void set_check_state(TableControl* tc, int32_t row, int32_t column, int32_t state) {
  if (!cell_exists(tc, row, column)) return;
  tc->grid.cells[column][row].choice = state;
  if (row == tc->cur_row && column == tc->cur_col)
    SendMessageA(tc->check.wnd, BM_SETCHECK, static_cast<WPARAM>(state), 0);
  tb_set_cell_from_choice(tc, row, column);
}

LRESULT tb_toggle_check(TableControl* tc) {
  if (tc->cur_row < 0 || tc->cur_col < 0) return 0;
  int32_t r = tc->cur_row, c = tc->cur_col;
  TbEditMethod* m = tb_method_entry(tc, c);
  int32_t button = static_cast<int32_t>(SendMessageA(tc->check.wnd, BM_GETCHECK, 0, 0));
  // The caption is set here because set_check_state updates the check mark but not the button's
  // text.
  if (m != nullptr) SetWindowTextA(tc->check.wnd, tb_choice_text(m, 1 - button).c_str());
  if (m == nullptr) {
    tb_warn("No method data for cell (%d,%d)", r, c);
    return 0;
  }
  // The grid's state decides the result, even when the button disagrees: a stored 0 becomes 1
  // whatever the button shows.
  int32_t state = tc->grid.cells[c][r].choice;
  if (state != button) tb_warn("NtToggleTableCheckbuttonState: states do not match");
  set_check_state(tc, r, c, 1 - state);
  return 1;
}

// ---- Popups ----

static RECT cell_screen_rect(TableControl* tc, int32_t row, int32_t column) {
  const TbGrid& g = tc->grid;
  int32_t h = tb_hoff_of_column(tc, column);
  // Turns grid positions into client positions by taking off the scroll offsets: a column at 300
  // with an offset of 120 starts at 180. The offset and the window both depend on the column,
  // since locked columns have windows of their own.
  POINT p{g.lefts[column] - h, g.tops[row] - tc->vpos};
  ClientToScreen(tb_cell_window(tc, column), &p);
  return RECT{p.x, p.y, p.x + tb_col_width(&g, column), p.y + tb_row_height(&g, row)};
}

static void place_popup(TableControl* tc, const RECT& cell, int32_t w, int32_t h, int32_t extra) {
  int32_t cw = cell.right - cell.left, ch = cell.bottom - cell.top;
  int32_t fx = GetSystemMetrics(SM_CXDLGFRAME), fy = GetSystemMetrics(SM_CYDLGFRAME);
  g_popup.w = w;
  g_popup.h = h;
  // Centres the popup over the cell and shifts it by the frame. With a cell at x 200 and 60 wide,
  // a popup 100 wide and a frame of 3, x is 200 - 20 - 3 = 177. The extra pixels enlarge the
  // window but not the stored size.
  g_popup.at = POINT{cell.left - (w - cw) / 2 - fx, cell.top - (h - ch) / 2 - fy};
  SetWindowPos(tc->popup, nullptr, g_popup.at.x, g_popup.at.y, 2 * fx + w + extra,
               2 * fy + h + extra, SWP_NOZORDER);
}

// The child is forgotten before it goes, so the focus loss its destruction
// reports does not close the popup a second time.
static void close_popup(TableControl* tc) {
  // The text and check popups hold the mouse capture while open, and it must not stay with a
  // hidden or destroyed window.
  if (GetCapture() != nullptr) ReleaseCapture();
  ShowWindow(tc->popup, SW_HIDE);
  HWND child = g_popup.child;
  g_popup.child = nullptr;
  g_popup.popup_ctrl_enter = 0;
  // This may run inside the edit's own procedure. Its branches return right after closing, because
  // the window they were called for is gone.
  if (child != nullptr) DestroyWindow(child);
}

static void kill_popup_timer(HWND hwnd, UINT_PTR id) {
  if (id != g_popup.timer)
    tb_error("KillPopupTimer: Expected popup id of %%x%x, got %%x%x",
             static_cast<unsigned>(g_popup.timer), static_cast<unsigned>(id));
  else if (!KillTimer(hwnd, id))
    tb_error("KillPopupTimer: Failed to KillTimer (id = %%X%x): Extended error %d",
             static_cast<unsigned>(id), static_cast<int>(GetLastError()));
  // Reset even after an error, otherwise check_press_start would refuse further presses.
  g_popup.timer = 0;
}

static LRESULT CALLBACK popup_editor_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

static void text_popup_start(TableControl* tc) {
  int32_t r = tc->cur_row, c = tc->cur_col;
  RECT cell = cell_screen_rect(tc, r, c);
  int32_t cw = cell.right - cell.left, ch = cell.bottom - cell.top;
  HDC dc = GetDC(tc->popup);
  const std::string& text = tc->grid.cells[c][r].text;
  int32_t w = text.empty() ? 0 : tb_line_width(dc, text);
  int32_t m_width = tb_line_width(dc, "M");
  ReleaseDC(tc->popup, dc);
  RECT area;
  GetClientRect(tc->cells.wnd, &area);
  // The popup is as wide as the text or the cell, whichever is wider, but no wider than the cell
  // area and no narrower than ten "M"s. A text of 300 in an area of 250 gives 252 with the border;
  // a text of 20 in a cell of 60 with an "M" of 11 gives 112.
  w = std::max(std::min(std::max(w, cw), static_cast<int32_t>(area.right)), 10 * m_width) + 2;
  int32_t h = std::max(ch, tc->strip.h) + 2;
  place_popup(tc, cell, w, h, 2);
  HWND edit = CreateWindowExA(0, "EDIT", "",
                              WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE,
                              1, 1, w - 2, h - 2, tc->popup, nullptr, tc->instance, nullptr);
  if (edit == nullptr) {
    tb_error("NtTabCBTEstart: Failed to create textArea - GetLastError() = %d",
             static_cast<int>(GetLastError()));
    return;
  }
  LONG_PTR base =
      SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&popup_editor_proc));
  // The original procedure is kept in the edit's user data, where popup_editor_proc looks it up
  // for messages it does not use up.
  SetWindowLongPtrA(edit, GWLP_USERDATA, base);
  g_popup.child = edit;
  g_popup.tc = tc;
  SetWindowTextA(edit, text.c_str());
  // Clears the modified flag after loading the text, so text_popup_commit stores and reports only
  // what the user changes afterwards.
  SendMessageA(edit, EM_SETMODIFY, 0, 0);
  EnableWindow(edit, 1);
  ShowWindow(edit, SW_SHOW);
  ShowWindow(tc->popup, SW_SHOW);
  SetFocus(edit);
  // With the capture, clicks outside the popup also reach the edit, which needs them to close on
  // an outside right click.
  SetCapture(edit);
}

// Stores the text only if it was modified, and closes the popup either way. The strip is updated
// along with the cell so that both show the same text.
static void text_popup_commit(TableControl* tc, HWND edit) {
  if (SendMessageA(edit, EM_GETMODIFY, 0, 0) != 0 && tc->cur_row >= 0) {
    std::string text = window_text(edit);
    SetWindowTextA(tc->strip.wnd, text.c_str());
    SendMessageA(tc->self, TB_SETCELLTEXT, reinterpret_cast<WPARAM>(text.c_str()),
                 tb_cell(tc->cur_row, tc->cur_col));
    SendMessageA(tc->self, TB_REDRAWROW, static_cast<WPARAM>(tc->cur_row), 0);
    tb_notify(tc, TBN_CHANGE);
    tb_notify(tc, TBN_ENDEDIT);
  }
  close_popup(tc);
}

// Finds the record through the parent popup's window word. Enter or a right click inside commits,
// while Alt+Down or a right click outside drops the text.
static LRESULT CALLBACK popup_editor_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  WNDPROC base = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  TableControl* tc =
      reinterpret_cast<TableControl*>(GetWindowLongPtrA(GetParent(hwnd), TB_WORD_RECORD));
  if (tc == nullptr) {
    tb_error("TableBoxPopupEditorWndProc: no TableControl");
    return 0;
  }
  switch (msg) {
    case WM_KEYDOWN:
      if (wp == VK_RETURN && GetKeyState(VK_CONTROL) < 0) g_popup.popup_ctrl_enter = 1;
      break;
    case WM_CHAR: {
      bool multi = tc->cur_col >= 0 && tc->multiline[tc->cur_col];
      if ((wp == '\r' && !multi) || g_popup.popup_ctrl_enter) {
        g_popup.popup_ctrl_enter = 0;
        text_popup_commit(tc, hwnd);
        return 0;
      }
      if (printable(wp) && counted_length(window_text(hwnd)) >= tc->limit_text) {
        beep();
        return 0;
      }
      break;
    }
    case WM_SYSKEYDOWN:
      if (wp == VK_DOWN) {
        close_popup(tc);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      // The EDIT releases the capture in its own button-up handling, which runs after this line. A
      // posted message arrives later, so the capture can be taken again then.
      PostMessageA(hwnd, TB_RECAPTURE, 0, 0);
      break;
    case TB_RECAPTURE:
      SetCapture(hwnd);
      return 0;
    case WM_RBUTTONDOWN: {
      // The coordinates are read as signed values because the capture also delivers points left of
      // or above the edit.
      int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      if (x >= 0 && x < g_popup.w && y >= 0 && y < g_popup.h)
        text_popup_commit(tc, hwnd);
      else
        close_popup(tc);
      return 0;
    }
    default:
      break;
  }
  return base != nullptr ? CallWindowProcA(base, hwnd, msg, wp, lp)
                         : DefWindowProcA(hwnd, msg, wp, lp);
}

// Uses the cell remembered at the press and reports the toggle as one finished edit. If that cell
// has gone, nothing is changed or reported.
static void check_take_pending(TableControl* tc) {
  if (!cell_exists(tc, g_popup.row, g_popup.column)) return;
  set_check_state(tc, g_popup.row, g_popup.column, g_popup.pending);
  tb_notify(tc, TBN_CHANGE);
  tb_notify(tc, TBN_ENDEDIT);
}

static void show_check_value(TableControl* tc) {
  TbEditMethod* m = tb_method_entry(tc, g_popup.column);
  if (g_popup.child == nullptr || m == nullptr) return;
  SetWindowTextA(g_popup.child, tb_choice_text(m, g_popup.pending).c_str());
  SendMessageA(g_popup.child, BM_SETCHECK, static_cast<WPARAM>(g_popup.pending), 0);
}

static void check_popup_open(TableControl* tc) {
  int32_t r = g_popup.row, c = g_popup.column;
  if (!cell_exists(tc, r, c)) return;
  TbEditMethod* m = tb_method_entry(tc, c);
  if (m == nullptr) {
    tb_error("NtTabCBPOstart: No edit method data for cell (%d,%d)", r, c);
    return;
  }
  RECT cell = cell_screen_rect(tc, r, c);
  // At least 13 pixels high, which leaves the button 3 after its margin of 5 on each side.
  int32_t h = std::max<int32_t>(std::max<int32_t>(cell.bottom - cell.top, tc->strip.h), 13);
  int32_t widest = 0;
  for (int32_t i = 0; i < m->count; ++i)
    widest = std::max(widest, tb_line_width(tc->strip.dc, tb_choice_text(m, i)));
  int32_t w = std::max<int32_t>(widest + 28, cell.right - cell.left);
  place_popup(tc, cell, w, h, 0);
  HWND button = CreateWindowExA(0, "BUTTON", "", WS_CHILD | BS_CHECKBOX, 5, 5, w - 10, h - 10,
                                tc->popup, nullptr, tc->instance, nullptr);
  if (button == nullptr) {
    tb_error("NtTabCBPOstart: Failed to create checkbutton - GetLastError() = %d",
             static_cast<int>(GetLastError()));
    return;
  }
  g_popup.child = button;
  // The pointer has not moved since the press: where it is now over the
  // popup is its last position.
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(tc->popup, &p);
  g_popup.last = p;
  int32_t state = tc->grid.cells[c][r].choice;
  // Opening under the pointer already shows the toggled state. With a stored 0 the pending state
  // is 1 inside; moving out brings it back to 0, and moving in again to 1.
  g_popup.inside = p.x > 0 && p.x < w && p.y > 0 && p.y < h ? 1 : 0;
  g_popup.pending = g_popup.inside ? 1 - state : state;
  show_check_value(tc);
  ShowWindow(button, SW_SHOW);
  ShowWindow(tc->popup, SW_SHOW);
  SetFocus(tc->popup);
}

static void CALLBACK popup_timer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  // A window timer repeats until it is killed, so it is stopped before the popup opens.
  kill_popup_timer(hwnd, id);
  if (g_popup.tc != nullptr) check_popup_open(g_popup.tc);
}

static void check_press_start(TableControl* tc) {
  // The popup state is shared by all table controls, so a press is refused while a timer is still
  // running.
  if (g_popup.timer != 0) {
    tb_error("NtTabCBPOstart: Popup timer is already running");
    return;
  }
  g_popup.tc = tc;
  g_popup.row = tc->cur_row;
  g_popup.column = tc->cur_col;
  // The popup opens after 200 milliseconds. A release before that is a plain click, which
  // tb_popup_proc handles without opening it.
  g_popup.timer = SetTimer(tc->popup, TB_POPUP_TIMER, 200, popup_timer);
  if (g_popup.timer == 0) {
    tb_error("NtTabCBPOstart: Failed to start timer");
    return;
  }
  // Set already at the press, because a quick release takes this value before the popup has been
  // opened.
  g_popup.pending = 1 - tc->grid.cells[tc->cur_col][tc->cur_row].choice;
  g_popup.last = POINT{-1, -1};
  // Sends the button release to the popup window even while it is still hidden.
  SetCapture(tc->popup);
}

static void option_popup_start(TableControl* tc) {
  int32_t r = tc->cur_row, c = tc->cur_col;
  TbEditMethod* m = tb_method_entry(tc, c);
  HWND box =
      CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0,
                      10, 10, tc->popup, nullptr, tc->instance, nullptr);
  if (box == nullptr) {
    tb_error("NtTabOBPOstart: Failed to create checkbutton - GetLastError() = %d",
             static_cast<int>(GetLastError()));
    return;
  }
  if (m == nullptr) {
    DestroyWindow(box);
    return;
  }
  g_popup.child = box;
  g_popup.tc = tc;
  int32_t bw = 0, bh = 0;
  // Filled by the same function as the strip's box, so an index means the same choice in both.
  fill_option_box(tc, box, m, tc->grid.cells[c][r].choice, &bw, &bh);
  SetWindowPos(box, nullptr, 0, 0, bw, bh, SWP_NOZORDER);
  RECT cell = cell_screen_rect(tc, r, c);
  int32_t w = std::max<int32_t>(cell.right - cell.left, bw);
  int32_t h = std::max<int32_t>(cell.bottom - cell.top, GetSystemMetrics(SM_CYVSCROLL));
  place_popup(tc, cell, w, h, 0);
  SendMessageA(box, CB_SHOWDROPDOWN, 1, 0);
  ShowWindow(box, SW_SHOW);
  ShowWindow(tc->popup, SW_SHOW);
  // The box needs the focus so that its loss, reported as CBN_KILLFOCUS, can end the popup.
  SetFocus(box);
}

static void option_popup_end(TableControl* tc) {
  HWND box = g_popup.child;
  if (box == nullptr) return;
  // Hiding and destroying the box can report a focus loss and call this function again. That call
  // then finds no child and returns.
  g_popup.child = nullptr;
  ShowWindow(tc->popup, SW_HIDE);
  LRESULT sel = SendMessageA(box, CB_GETCURSEL, 0, 0);
  if (tc->cur_row >= 0 && sel >= 0 && sel != tc->grid.cells[tc->cur_col][tc->cur_row].choice) {
    // The choice is handed over through the strip's box, which keeps that box in step with the
    // cell. A selection equal to the stored choice brings no notification.
    SendMessageA(tc->option_box.wnd, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
    take_strip_choice(tc, tc->option_box.wnd);
    tb_notify(tc, TBN_CHANGE);
    tb_notify(tc, TBN_ENDEDIT);
  }
  DestroyWindow(box);
}

// Needs a current cell, since the start functions index the grid with it unchecked.
void tb_start_popup(TableControl* tc) {
  switch (tb_edit_method(tc, tc->cur_col)) {
    case TBEM_TEXT:
      text_popup_start(tc);
      return;
    case TBEM_CHECKBUTTON:
      check_press_start(tc);
      return;
    case TBEM_OPTIONBUTTON:
      option_popup_start(tc);
      return;
    default:
      tb_warn("Unknown edit method for cell (%d,%d", tc->cur_row, tc->cur_col);
      return;
  }
}

// Drops an open or waiting popup without taking its value. A popup of another control is left
// alone. The timer goes first so that it can't open the popup afterwards.
void tb_cancel_popups(TableControl* tc) {
  if (g_popup.tc != tc) return;
  if (g_popup.timer != 0) kill_popup_timer(tc->popup, g_popup.timer);
  if (tc->popup != nullptr && g_popup.child != nullptr) close_popup(tc);
  g_popup.tc = nullptr;
}

// A popup works on behalf of the current cell, so that column's edit method decides how messages
// are read.
LRESULT CALLBACK tb_popup_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TableControl* tc = reinterpret_cast<TableControl*>(GetWindowLongPtrA(hwnd, TB_WORD_RECORD));
  if (tc == nullptr || tc->cur_col < 0) return DefWindowProcA(hwnd, msg, wp, lp);
  switch (tb_edit_method(tc, tc->cur_col)) {
    case TBEM_TEXT:
      if (msg == WM_COMMAND && HIWORD(wp) == EN_KILLFOCUS && g_popup.child != nullptr) {
        close_popup(tc);
        return 0;
      }
      break;
    case TBEM_CHECKBUTTON:
      if (msg == WM_MOUSEMOVE) {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        int32_t inside = p.x > 0 && p.x < g_popup.w && p.y > 0 && p.y < g_popup.h ? 1 : 0;
        // Acts only when the pointer crosses the edge of an open popup. While the timer still runs
        // there is nothing to show, and the pending state must stay the toggled one for a quick
        // release.
        if (inside != g_popup.inside && g_popup.timer == 0 && g_popup.child != nullptr) {
          g_popup.inside = inside;
          g_popup.pending = 1 - g_popup.pending;
          show_check_value(tc);
        }
        g_popup.last = p;
        return 0;
      }
      if (msg == WM_RBUTTONUP) {
        ReleaseCapture();
        // Released before the popup opened: the timer is stopped and the toggled state is taken at
        // once.
        if (g_popup.timer != 0) {
          kill_popup_timer(hwnd, g_popup.timer);
          g_popup.inside = 1;
          check_take_pending(tc);
          return 0;
        }
        bool inside = g_popup.inside != 0;
        // The popup is closed before the value is taken, so the host's handlers run with it
        // already gone.
        close_popup(tc);
        if (inside) check_take_pending(tc);
        return 0;
      }
      break;
    case TBEM_OPTIONBUTTON:
      // One closing can bring both notifications. The first ends the popup, and the second finds
      // no child.
      if (msg == WM_COMMAND && (HIWORD(wp) == CBN_KILLFOCUS || HIWORD(wp) == CBN_CLOSEUP)) {
        option_popup_end(tc);
        return 0;
      }
      break;
    default:
      tb_error("TableBoxPopupWndProc: Unknown editmethod for cell at (%d,%d)", tc->cur_row,
               tc->cur_col);
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}
