// InputTable trail rows: value lines written for its events, parsed back and applied on replay.
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifextreg.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/uifsrc/uiftrailin.h"
#include "uif/widgets/uiftable.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uiftabletrail.h"

namespace {

// Turns InputTable events into trail lines and turns such lines back into events on replay. Each
// entry of kRows ties an event reason to a formatter, a parser and an applier: the formatter
// writes a cell name and, for some events, quoted text; the parser rebuilds the event's data; the
// applier carries it out on the table. kV1Rows does the replay half for first-version trails.
// Parsers leave their results in static variables and hand out pointers to them, so a step must be
// applied before the next one of its kind is parsed. Trail lines count rows and columns from 0,
// while uifCellPos counts from 1.
int32_t count_of(const void* list) { return list != nullptr ? XAR_COUNT(&list) : 0; }

std::u16string quoted(const ZelWchar* text) {
  return u"\"" + _uif_trail_quote(text != nullptr ? text : u"") + u"\"";
}

// One part of a cell name: the quoted name when the table names its rows
// (columns), else the number from 0. A table with too few names loses them.
std::u16string name_part(uifComponent* table, int32_t index, bool rows) {
  // Rows and columns are handled separately, so one cell can mix the two forms: with row names but
  // no column names it may read "Total" 0.
  ZelWchar* const* names = nullptr;
  int32_t count = rows ? _uif_ext_row_names(table, &names) : _uif_ext_column_names(table, &names);
  if (count > 0 && index >= 0 && index < count && names != nullptr) return quoted(names[index]);
  // Reached when names exist but not for this index. With three row names, row 3 is reported, the
  // row names are removed, and 3 is written; later rows are then written as numbers too. Column
  // names are not touched by this.
  if (count > 0) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, rows ? "trail record error, not enough row names for table data"
                                               : "trail record error, not enough col names for table data");
    if (rows) {
      _uif_ext_remove_row_names(table);
    } else {
      _uif_ext_remove_column_names(table);
    }
  }
  std::string number = std::to_string(index);
  // Decimal digits and the minus sign are ASCII, so widening char by char gives correct UTF-16.
  return std::u16string(number.begin(), number.end());
}

// Row and column from 0.
std::u16string cell_name(uifComponent* table, int32_t row, int32_t column) {
  std::u16string name = name_part(table, row, true);
  return name + u" " + name_part(table, column, false);
}

// The cell name, then its first line quoted after two blanks; an empty cell
// gives one blank and "".
std::u16string cell_with_first_line(uifComponent* table, int32_t row, int32_t column) {
  ZelWchar* const* lines = nullptr;
  int32_t n = _uif_ext_cell_lines(table, row, column, &lines);
  std::u16string name = cell_name(table, row, column);
  if (n == 0 || lines == nullptr || lines[0] == nullptr || lines[0][0] == 0) {
    return name + u" \"\"";
  }
  return name + u"  " + quoted(lines[0]);
}

// The line list holds plain pointers, so the text is duplicated to outlive the string passed in.
void add_line(ZelWchar*** lines, const std::u16string& text) {
  ZelWchar* copy = _uif_dup_wstring(text.c_str());
  XAR_APPEND(lines, 1, &copy);
}

// The data may be a list of changed cells, of which only the first is written. Positions from 1
// are lowered by 1 for the table queries and the cell name. A cell without lines adds nothing to
// the trail.
int32_t fmt_modify(uifComponent* c, int32_t, void* data, ZelWchar*** out) {
  auto* cell = static_cast<const uifCellPos*>(data);
  if (cell == nullptr) return UIF_TRAIL_FAIL;
  ZelWchar* const* lines = nullptr;
  int32_t n = _uif_ext_cell_lines(c, cell->row - 1, cell->column - 1, &lines);
  // Copies first: naming the cell may ask the table for its lines again.
  std::vector<std::u16string> texts;
  for (int32_t i = 0; i < n; i++) texts.push_back(quoted(lines != nullptr ? lines[i] : nullptr));
  if (texts.empty()) return UIF_TRAIL_WRITE;
  add_line(out, cell_name(c, cell->row - 1, cell->column - 1));
  for (const std::u16string& t : texts) add_line(out, t);
  return UIF_TRAIL_WRITE;
}

// A null or empty list writes no lines, which parse_cell_list reads back as an event without a
// selection.
int32_t fmt_cell_list(uifComponent* c, int32_t, void* data, ZelWchar*** out) {
  auto* list = static_cast<const uifCellPos*>(data);
  for (int32_t i = 0; i < count_of(list); i++) {
    add_line(out, cell_with_first_line(c, list[i].row - 1, list[i].column - 1));
  }
  return UIF_TRAIL_WRITE;
}

int32_t fmt_cell(uifComponent* c, int32_t, void* data, ZelWchar*** out) {
  auto* cell = static_cast<const uifCellPos*>(data);
  if (cell == nullptr) return UIF_TRAIL_FAIL;
  add_line(out, cell_name(c, cell->row - 1, cell->column - 1));
  return UIF_TRAIL_WRITE;
}

int32_t fmt_navigate(uifComponent* c, int32_t, void* data, ZelWchar*** out) {
  auto* nav = static_cast<const uifNavigateData*>(data);
  if (nav == nullptr) return UIF_TRAIL_FAIL;
  // Navigate data already counts from 0, so nothing is subtracted here.
  add_line(out, cell_with_first_line(c, nav->row, nav->column));
  return UIF_TRAIL_WRITE;
}

// ---- playback ----

// One part of a cell reference: a number from 0, or a name of the table's list.
bool resolve_part(uifComponent* table, const uifTrailToken& token, bool rows, int32_t* index) {
  // Quoting decides the meaning: a bare 3 is an index, while "3" in quotes is looked up as a name.
  if (!token.string) return _uif_trail_token_int(token, index) != 0;
  ZelWchar* const* names = nullptr;
  int32_t n = rows ? _uif_ext_row_names(table, &names) : _uif_ext_column_names(table, &names);
  // The first equal name wins, so with duplicate names a replay reaches the earlier row or column.
  // A name the table does not have makes the whole reference fail.
  for (int32_t i = 0; i < n && names != nullptr; i++) {
    if (names[i] != nullptr && token.text == names[i]) {
      *index = i;
      return true;
    }
  }
  return false;
}

// A cell reference line: row and column from 0.
bool cell_reference(uifComponent* table, const ZelWchar* line, int32_t* row, int32_t* column) {
  std::vector<uifTrailToken> tokens;
  // Tokens after the second are ignored. That lets the lines of cell_with_first_line be read back,
  // as the cell text they carry plays no part in finding the cell.
  if (line == nullptr || !_uif_trail_tokens(line, &tokens) || tokens.size() < 2) return false;
  return resolve_part(table, tokens[0], true, row) && resolve_part(table, tokens[1], false, column);
}

// Call data handed out by parse_cell. It is static because the pointer is used after the parser
// has returned.
uifCellPos s_cell;
// The text of the last parsed modify event. It travels beside the call data, which holds only the
// cell.
std::u16string s_cell_text;
uifCellPos* s_cells = nullptr;
uifCellPos* s_changed = nullptr;
uifNavigateData s_navigate;

void free_cells() {
  if (s_cells != nullptr) XAR_FREE(&s_cells);
  s_cells = nullptr;
}

int parse_cell_text(uifComponent* c, ZelWchar* const* lines, int32_t n, void** data) {
  int32_t row = 0, column = 0;
  if (n < 2 || !cell_reference(c, lines[0], &row, &column)) return 0;
  std::u16string text;
  for (int32_t i = 1; i < n; i++) {
    std::vector<uifTrailToken> tokens;
    // A line that is not a quoted string fails the parse before any static is changed, so the
    // earlier text and list stay intact.
    if (!_uif_trail_tokens(lines[i], &tokens) || tokens.empty() || !tokens[0].string) return 0;
    if (i > 1) text += u"\n";
    text += tokens[0].text;
  }
  // The live control hands its modify callbacks a list of changed cells,
  // so the replayed event carries a list too: of the one cell.
  if (s_changed == nullptr) s_changed = static_cast<uifCellPos*>(xar_alloc(0, sizeof(uifCellPos), 8));
  // The list is allocated once, then emptied and refilled for each event.
  XAR_RESIZE(&s_changed, 0);
  // The column comes first in uifCellPos, the reverse of the order in the trail line.
  uifCellPos cell{column + 1, row + 1};
  XAR_APPEND(&s_changed, 1, &cell);
  s_cell_text = text;
  *data = s_changed;
  return 1;
}

int parse_cell_list(uifComponent* c, ZelWchar* const* lines, int32_t n, void** data) {
  // Releases the list of the previous event, so a pointer handed out for it is no longer valid,
  // even if this parse fails.
  free_cells();
  // No cells: the event had no selection, and replays without call data.
  if (n == 0) {
    *data = nullptr;
    return 1;
  }
  s_cells = static_cast<uifCellPos*>(xar_alloc(0, sizeof(uifCellPos), 8));
  for (int32_t i = 0; i < n; i++) {
    int32_t row = 0, column = 0;
    // One bad reference drops the whole list, so a selection is never replayed in part.
    if (!cell_reference(c, lines[i], &row, &column)) {
      free_cells();
      return 0;
    }
    uifCellPos p{column + 1, row + 1};
    XAR_APPEND(&s_cells, 1, &p);
  }
  *data = s_cells;
  return 1;
}

int parse_cell(uifComponent* c, ZelWchar* const* lines, int32_t n, void** data) {
  int32_t row = 0, column = 0;
  if (n < 1 || !cell_reference(c, lines[0], &row, &column)) return 0;
  s_cell = uifCellPos{column + 1, row + 1};
  *data = &s_cell;
  return 1;
}

int parse_navigate(uifComponent* c, ZelWchar* const* lines, int32_t n, void** data) {
  int32_t row = 0, column = 0;
  if (n < 1 || !cell_reference(c, lines[0], &row, &column)) return 0;
  // The row and column stay from 0 here, unlike in the other parsers, and the kind is fixed at 1
  // because the trail line does not carry one.
  s_navigate = uifNavigateData{row, column, 1};
  *data = &s_navigate;
  return 1;
}

int apply_cell_text(uifComponent* c, void* data) {
  // Takes the text from the static and not from data, so it has to run before another modify event
  // is parsed.
  return _uif_table_play_cell_text(c, static_cast<const uifCellPos*>(data), s_cell_text.c_str());
}

int apply_selection(uifComponent* c, void* data) {
  // data is null for an event without a selection, and that null is passed on as the attribute's
  // value.
  uifAttribute a{UIF_TA_CHECKED_SELECTION, reinterpret_cast<intptr_t>(data), 0};
  return _uif_component_modify(c, &a, 1);
}

int apply_edit(uifComponent* c, void* data) {
  return _uif_table_play_edit(c, static_cast<const uifCellPos*>(data));
}

int apply_begin_edit(uifComponent* c, void* data) {
  return _uif_table_play_begin_edit(c, static_cast<const uifCellPos*>(data));
}

int apply_navigate(uifComponent* c, void* data) {
  auto* nav = static_cast<const uifNavigateData*>(data);
  return _uif_table_set_current_cell(c, nav->row, nav->column, nav->kind, 1);
}

// Formatter and parser of a row must agree on the line layout. Select and activate share all their
// functions, and edit and begin-edit differ only in the applier and the step. Edit and navigate
// are applied without being dispatched.
const uifTrailRow kRows[] = {
    {UIF_REASON_MODIFY, &fmt_modify, &parse_cell_text, &apply_cell_text, UIF_STEP_APPLY_DISPATCH},
    {UIF_REASON_SELECT, &fmt_cell_list, &parse_cell_list, &apply_selection,
     UIF_STEP_APPLY_DISPATCH},
    {UIF_REASON_ACTIVATE, &fmt_cell_list, &parse_cell_list, &apply_selection,
     UIF_STEP_APPLY_DISPATCH},
    {UIF_REASON_EDIT, &fmt_cell, &parse_cell, &apply_edit, UIF_STEP_APPLY},
    {UIF_REASON_NAVIGATE, &fmt_navigate, &parse_navigate, &apply_navigate, UIF_STEP_APPLY},
    {UIF_REASON_BEGIN_EDIT, &fmt_cell, &parse_cell, &apply_begin_edit, UIF_STEP_APPLY_DISPATCH},
};

// ---- first-version trails ----

std::u16string s_v1_text;
// Call data of the first-version select and activate events, kept apart from s_cells.
uifCellPos* s_v1_cells = nullptr;

// A null text still takes up its line, so "a", null, "b" become a, an empty line, b. No items give
// an empty text and still succeed.
int v1_parse_texts(const uifTrailV1Item* items, int32_t n, void** data) {
  s_v1_text.clear();
  for (int32_t i = 0; i < n; i++) {
    if (i > 0) s_v1_text += u"\n";
    if (items[i].text != nullptr) s_v1_text += items[i].text;
  }
  *data = &s_v1_text;
  return 1;
}

// The cell comes as arguments from 0 and is raised to the 1-based uifCellPos. The data argument
// goes unused because the text is read from s_v1_text.
int v1_apply_texts(uifComponent* c, int32_t row, int32_t column, void*) {
  uifCellPos cell{column + 1, row + 1};
  uifAttribute a[4] = {{UIF_TA_CELL, reinterpret_cast<intptr_t>(&cell), 0},
                       {UIF_TA_MARK_EDITED, 1, 0},
                       {UIF_TA_VALUE, reinterpret_cast<intptr_t>(s_v1_text.c_str()), 0},
                       {UIF_TA_FIT, 1, 0}};
  return _uif_component_modify(c, a, 4);
}

// The pairs go into uifCellPos unchanged, column first, with no 1 added as the newer parsers do.
// The list from the previous call is freed first.
int v1_parse_pairs(const uifTrailV1Item* items, int32_t n, void** data) {
  if (s_v1_cells != nullptr) XAR_FREE(&s_v1_cells);
  s_v1_cells = static_cast<uifCellPos*>(xar_alloc(0, sizeof(uifCellPos), 8));
  for (int32_t i = 0; i < n; i++) {
    uifCellPos p{items[i].first, items[i].second};
    XAR_APPEND(&s_v1_cells, 1, &p);
  }
  *data = s_v1_cells;
  return 1;
}

// The cells are all in data, so the row and column arguments are ignored. It sets
// UIF_TA_SELECTION, where the newer applier uses UIF_TA_CHECKED_SELECTION.
int v1_apply_selection(uifComponent* c, int32_t, int32_t, void* data) {
  uifAttribute a{UIF_TA_SELECTION, reinterpret_cast<intptr_t>(data), 0};
  return _uif_component_modify(c, &a, 1);
}

// Has entries for modify, select and activate only, and no formatters.
const uifTrailV1Row kV1Rows[] = {
    {UIF_REASON_MODIFY, UIF_STEP_APPLY_DISPATCH, &v1_parse_texts, &v1_apply_texts},
    {UIF_REASON_SELECT, UIF_STEP_APPLY_DISPATCH, &v1_parse_pairs, &v1_apply_selection},
    {UIF_REASON_ACTIVATE, UIF_STEP_APPLY_DISPATCH, &v1_parse_pairs, &v1_apply_selection},
};

}  // namespace

// Hands out the static table itself, which the caller must not free. The count comes from the
// array's size, so a row added to kRows is picked up without further change.
const uifTrailRow* _uif_table_trail_rows(int32_t* count) {
  *count = static_cast<int32_t>(sizeof kRows / sizeof kRows[0]);
  return kRows;
}

const uifTrailV1Row* _uif_table_trail_v1_rows(int32_t* count) {
  *count = static_cast<int32_t>(sizeof kV1Rows / sizeof kV1Rows[0]);
  return kV1Rows;
}

// Returns a reference to the static, so the text changes with the next modify event parsed.
// First-version replays keep their text in s_v1_text and do not show up here.
const std::u16string& _uif_table_trail_played_text() { return s_cell_text; }
