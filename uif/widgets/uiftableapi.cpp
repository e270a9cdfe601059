// The table calls on an InputTable: every call builds an attribute list and
// applies it through the core's generic modify or inquire, so the class's
// rules hold for each of them.
#include "uif/widgets/uiftableapi.h"

#include <vector>

#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifextreg.h"
#include "uif/uifsrc/uiftext.h"
#include "uif/widgets/uiftable.h"
#include "uif/widgets/uiftabletrail.h"

namespace {

using Attrs = std::vector<uifAttribute>;

// Passing a null pointer to %s is undefined, so names that may still be null pass through here on
// their way into a diagnostic. Once find has returned a component both names are known to be
// non-null, and later messages print them directly.
const char* safe(const char* text) { return text != nullptr ? text : "(null)"; }
// XAR_COUNT wants the address of the list pointer, and a list that was never created is a null
// pointer, so null counts as zero entries.
int32_t count_of(const void* list) { return list != nullptr ? XAR_COUNT(&list) : 0; }

// Looks only in the live space and answers null for a null name without a lookup. The class is not
// checked here; callers that need an InputTable use find_table.
uifComponent* find(const char* device, const char* component) {
  return device != nullptr && component != nullptr
             ? _uif_find_component(device, component, UIF_SPACE_LIVE)
             : nullptr;
}
// A missing component and one of another class give the same null, so callers cannot tell the two
// apart.
uifComponent* find_table(const char* device, const char* component) {
  uifComponent* c = find(device, component);
  return c != nullptr && c->class_id == UIF_INPUT_TABLE ? c : nullptr;
}

// The whole list goes out as one request, so that an attribute such as UIF_TA_CELL arrives
// together with the value it qualifies. The result is non-zero on success, the reverse of the 0
// and 4 that most calls in this file return.
int modify(uifComponent* c, Attrs& list) {
  return _uif_component_modify(c, list.data(), static_cast<int32_t>(list.size()));
}

// One integer (or pointer) inquired from the component; 1 when asked.
int inquire_one(uifComponent* c, int32_t id, intptr_t* slot) {
  // The attribute carries the address of the slot, not a value, and the answer is written there.
  // Several callers ignore the result and depend on what they put in the slot beforehand, so a
  // slot must be preset to a value that reads as "no answer".
  uifAttribute a{id, reinterpret_cast<intptr_t>(slot), 0};
  return _uif_component_inquire(c, &a, 1);
}

// Addresses travel as integers in the value field. Nothing about lifetime goes with them, so the
// object pointed to has to stay in scope until the modify or inquire has returned.
intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Owned copies released together.
struct Copies {
  std::vector<ZelWchar*> texts;
  // The texts go when the holder leaves scope, which is why callers declare it before the modify
  // that reads them: the request is finished by the time the copies are released.
  ~Copies() {
    for (ZelWchar* t : texts) rlsmem(t);
  }
  // Takes over ownership and hands the same pointer back, so that a conversion can be wrapped in
  // this call right where its result is used.
  ZelWchar* keep(ZelWchar* t) {
    texts.push_back(t);
    return t;
  }
};

// A text the call keeps until its next call.
struct KeptText {
  ZelWchar* text = nullptr;
  // The argument is evaluated before the old text is released, so a new copy is complete before
  // the previous one goes. Passing null just drops the kept text. Either way, a pointer handed out
  // earlier is no longer valid.
  ZelWchar* replace(ZelWchar* next) {
    rlsmem(text);
    text = next;
    return text;
  }
};

// One slot for each call, so a queried value survives a later uif_table_get_line. The slots are
// shared by all tables, so the same query on another table ends the life of the earlier result.
KeptText s_query_value;
KeptText s_line;
KeptText s_edited_text;
// These four buffers back the arrays given to callers. They grow but do not shrink, and growing
// may move the storage, so an array holds only until the next call of the same getter.
std::vector<ZelWchar*> s_headers;
std::vector<ZelWchar*> s_row_labels;
std::vector<uifCellIndex> s_selected;
std::vector<uifCellIndex> s_changed;

// Lays the texts out row by row, starting at the given cell or at the first column of the first
// new row, and sends them with the resulting row count in one modify. The division below needs at
// least one column, which _uif_table_set_items_low checks first.
int fill_rows(uifComponent* c, int32_t count, ZelWchar* const* texts, int32_t columns,
              int32_t rows, bool append, const uifCellPos* start_given) {
  // Rounds up, so a partly filled row still counts: 7 texts over 3 columns need (7 + 2) / 3 = 3
  // rows, and no texts need 0.
  int32_t needed = (count + columns - 1) / columns;
  // Appending those 3 rows to a table of 5 asks for 8 rows and starts at cell {1, 6}; replacing
  // asks for 3 rows and starts at {1, 1}.
  int32_t first = append ? rows : 0;
  int32_t new_rows = append ? rows + needed : needed;
  uifCellPos start = start_given != nullptr ? *start_given : uifCellPos{1, first + 1};
  // A replacement fills its last row whole, so no old text stays behind.
  int32_t filled = append ? count : needed * columns;
  Copies copies;
  std::vector<ZelWchar*> converted;
  uifCellPos cell = start;
  for (int32_t i = 0; i < filled; i++) {
    // Padding beyond the given texts and null entries both become empty strings. In a replacement
    // of 3 columns by 7 texts, filled is 9 and the entries at 7 and 8 are empty.
    const ZelWchar* text = i < count && texts != nullptr && texts[i] != nullptr ? texts[i] : u"";
    // The conversion takes the cell as well as the text, so cell has to step in time with i.
    // Direction 0 gives the native form.
    converted.push_back(copies.keep(_uif_table_cell_text_copy(c, text, &cell, 0)));
    // Positions count from 1, so the column wraps only after it has passed the last one, and the
    // walk goes on at column 1 of the next row.
    if (++cell.column > columns) cell = uifCellPos{1, cell.row + 1};
  }
  // A selection of 0 is the empty list, just as uif_table_set_selections sends it for no cells,
  // and UIF_TA_EDITED_CELLS with 1 is the request of uif_table_reset_edited_cells. Selection and
  // edited cells are thus reset in the same request that changes the rows they refer to.
  Attrs list{{UIF_TA_SELECTION, 0, 0},
             {UIF_TA_CELL, ptr(&start), 0},
             {UIF_TA_NUM_ROWS, new_rows, 0},
             {UIF_TA_ITEM_COUNT, filled, 0},
             {UIF_TA_ITEM_ARRAY, ptr(converted.data()), 0},
             {UIF_TA_EDITED_CELLS, 1, 0},
             {UIF_TA_FIT, 1, 0}};
  modify(c, list);
  return 0;
}

int insert_columns_low(uifComponent* c, int32_t count, ZelWchar* const* texts, int32_t columns,
                       int32_t rows, int32_t position, int32_t delta) {
  // A delta of -1 derives the number of columns from the number of texts: 7 texts over 3 rows give
  // (7 + 2) / 3 = 3 new columns. Without rows there is nothing to divide by, and the result is 0.
  if (delta == -1) delta = rows > 0 ? (count + rows - 1) / rows : 0;
  int32_t new_columns = columns + delta;
  Copies copies;
  std::vector<ZelWchar*> array;
  if (delta > 0) {
    for (int32_t r = 0; r < rows; r++) {
      for (int32_t k = 0; k < delta; k++) {
        // The texts run across the new columns of one row before the next row begins. With delta 2
        // and position 4, the text at index 3 has r = 1 and k = 1 and belongs to cell {6, 2}.
        int32_t i = r * delta + k;
        uifCellPos cell{position + k + 1, r + 1};
        const ZelWchar* text = i < count && texts != nullptr ? texts[i] : nullptr;
        // A missing text stays null in the array, whereas fill_rows replaces it with an empty
        // string.
        array.push_back(text != nullptr ? copies.keep(_uif_table_cell_text_copy(c, text, &cell, 0))
                                        : nullptr);
      }
    }
  }
  // With no rows or no new columns the array is empty, and 0 is sent in place of the vector's data
  // pointer. The position is the number of columns that stay to the left of the new ones.
  Attrs list{{UIF_TA_SELECTION, 0, 0},
             {UIF_TA_INSERT_COLUMN_TEXTS, array.empty() ? 0 : ptr(array.data()), 0},
             {UIF_TA_COLUMN_POSITION, position, 0},
             {UIF_TA_ACTUAL_COLUMNS, new_columns, 0},
             {UIF_TA_EDITED_CELLS, 1, 0},
             {UIF_TA_FIT, 1, 0}};
  modify(c, list);
  // The class may refuse a change of the column count; the call says so.
  intptr_t now = -1;
  // The slot starts at -1, which is no column count, so an inquiry that gives no answer is
  // reported as 4 just like a refused change.
  inquire_one(c, UIF_TA_ACTUAL_COLUMNS, &now);
  return now == new_columns ? 0 : 4;
}

// Replaces the whole list: the old texts are released first, since the array holds only pointers
// to them, and then the new names are duplicated. A count of 0 therefore just empties the list,
// which is how the hooks that remove names use it.
int store_names(ZelWchar*** list, int32_t count, ZelWchar* const* names) {
  for (int32_t i = 0; i < count_of(*list); i++) rlsmem((*list)[i]);
  if (*list != nullptr) XAR_FREE(list);
  int result = 0;
  for (int32_t i = 0; i < count; i++) {
    const ZelWchar* name = names != nullptr ? names[i] : nullptr;
    // A null name makes the result 4 but does not stop the loop. An empty string takes its place
    // so that the following names keep their index: "a", null, "c" stores three entries and
    // returns 4.
    if (name == nullptr) result = 4;
    ZelWchar* copy = zel_wstrdup(name != nullptr ? name : u"");
    // What is appended is the pointer held in copy, so from here on the list owns the duplicate.
    xar_alloc_or_append(list, 1, sizeof copy, 8, &copy);
  }
  return result;
}

// Turns internal positions, {column, row} from 1, into the callers' {row, column} from 0: {3, 5}
// becomes row 4, column 2.
int32_t cells_out(const uifCellPos* list, std::vector<uifCellIndex>& buffer, uifCellIndex** out) {
  int32_t n = count_of(list);
  // The buffer may still be longer than this result because of an earlier call, so callers have to
  // go by the returned count.
  if (static_cast<int32_t>(buffer.size()) < n) buffer.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; i++) {
    buffer[i] = uifCellIndex{list[i].row - 1, list[i].column - 1};
  }
  // An empty list gives a null array and the count 0, which callers can tell from the -1 that the
  // getters return when the inquiry fails.
  if (out != nullptr) *out = n > 0 ? buffer.data() : nullptr;
  return n;
}

int32_t labels_out(uifComponent* c, const uifTableLabelList* list, std::vector<ZelWchar*>& shared,
                   ZelWchar*** out, bool headers) {
  // All earlier copies are released, not just as many as the new list has. Setting each slot to
  // null keeps a longer old list from leaving dead pointers behind: after 5 labels and then 2,
  // slots 2 to 4 are null and will not be released twice.
  for (ZelWchar*& text : shared) {
    rlsmem(text);
    text = nullptr;
  }
  if (static_cast<int32_t>(shared.size()) < list->count) shared.resize(list->count, nullptr);
  for (int32_t i = 0; i < list->count; i++) {
    const ZelWchar* label = list->labels != nullptr ? list->labels[i] : nullptr;
    // The index is passed as the column or the row of the label, counted from 0, unlike the cell
    // texts, whose positions count from 1. Direction 1 gives the portable form, the reverse of
    // what the setters do.
    shared[i] = headers ? _uif_table_header_text_copy(c, label, i, 1)
                        : _uif_table_row_label_text_copy(c, label, i, 1);
  }
  if (out != nullptr) *out = shared.data();
  return list->count;
}

// The checks of uif_table_query_cell and uif_table_modify_cell.
uifComponent* checked_cell(const char* prefix, const char* device, const char* component,
                           int32_t row, int32_t column) {
  // Row and column are counted from 0. Each refusal prints its own message with the caller's
  // prefix, so on null the caller has only to return 4.
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "%s component (%s,%s) not found", prefix, safe(device),
                          safe(component));
    return nullptr;
  }
  if (c->class_id != UIF_INPUT_TABLE) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "%s component (%s,%s) is not an InputTable", prefix,
                          device, component);
    return nullptr;
  }
  int32_t rows = uif_table_get_num_rows(device, component);
  int32_t columns = uif_table_get_num_columns(device, component);
  // The count calls answer -1 on failure, and no row or column is below that, so a failed count
  // refuses the cell as well. An empty table has no valid cell at all.
  if (row < 0 || row >= rows || column < 0 || column >= columns) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "%s component (%s,%s) invalid cell: (%d,%d)", prefix,
                          device, component, row, column);
    return nullptr;
  }
  return c;
}

// Leads from the class's manage_text hook to _uif_table_set_items_low, which reads the placement
// options that the append and insert calls put in their lists. Lines and count change places
// between the two signatures.
int manage_text_hook(uifComponent* c, ZelWchar* const* lines, int32_t count,
                     const uifAttribute* options, int32_t option_count) {
  const char* device = c->device != nullptr ? c->device->name : nullptr;
  return _uif_table_set_items_low(device, c->name, count, lines, options, option_count);
}

int file_data_hook(uifComponent* table, int32_t** columns) {
  Table_data* d = _uif_table_data(table);
  if (d == nullptr) return 0;
  // The list is lent from the table's data, not copied. The result 1 says only that the table has
  // data; the list itself may still be null.
  if (columns != nullptr) *columns = d->file_data_columns;
  return 1;
}

// Hands out the stored list itself. It stays valid until store_names replaces the names of that
// kind.
int32_t names_of(ZelWchar** list, ZelWchar* const** names) {
  if (names != nullptr) *names = list;
  return count_of(list);
}
int32_t row_names_hook(uifComponent* table, ZelWchar* const** names) {
  Table_data* d = _uif_table_data(table);
  return d != nullptr ? names_of(d->row_names, names) : 0;
}
int32_t column_names_hook(uifComponent* table, ZelWchar* const** names) {
  Table_data* d = _uif_table_data(table);
  return d != nullptr ? names_of(d->column_names, names) : 0;
}
int remove_row_names_hook(uifComponent* table) {
  // The hook reports success as non-zero while the store call returns 0, hence the comparison.
  // Storing no names can fail only when the table has no data.
  return _uif_table_store_row_names(table, 0, nullptr) == 0;
}
int remove_column_names_hook(uifComponent* table) {
  return _uif_table_store_col_names(table, 0, nullptr) == 0;
}

// On closing its window a table loses its cell texts: no rows are left.
int reset_items_hook(uifComponent* table) {
  const char* device = table->device != nullptr ? table->device->name : nullptr;
  // A count of 0 asks fill_rows for 0 rows. On a table without columns the call returns 4 before
  // any change, and the hook then reports 0.
  return _uif_table_set_items_low(device, table->name, 0, nullptr, nullptr, 0) == 0;
}

// The lines of one cell, copies kept until the next call.
std::vector<ZelWchar*> s_cell_lines;
int32_t cell_lines_hook(uifComponent* table, int32_t row, int32_t column,
                        ZelWchar* const** lines) {
  for (ZelWchar* line : s_cell_lines) rlsmem(line);
  s_cell_lines.clear();
  const char* device = table->device != nullptr ? table->device->name : nullptr;
  for (int32_t i = 0;; i++) {
    ZelWchar* line = uif_table_get_line(device, table->name, row, column, i);
    if (line == nullptr) break;
    // uif_table_get_line keeps only its latest text, so each line is duplicated before the next
    // one is asked for.
    s_cell_lines.push_back(zel_wstrdup(line));
  }
  if (lines != nullptr) *lines = s_cell_lines.empty() ? nullptr : s_cell_lines.data();
  return static_cast<int32_t>(s_cell_lines.size());
}

}  // namespace

int _uif_table_register() {
  // Zeroed at the start, so hooks the class does not provide stay null.
  uifExtClassRecord record{};
  record.class_id = UIF_INPUT_TABLE;
  record.create = _uifTableCreate;
  record.modify = _uifTableModify;
  record.inquire = _uifTableInquire;
  record.manage = _uifTableManage;
  record.unmanage = _uifTableUnmanage;
  record.destroy = _uifTableDestroy;
  // Each trail call returns its rows and writes their number through the pointer, so rows and
  // count in the record are set as a pair.
  record.trail_rows = _uif_table_trail_rows(&record.trail_row_count);
  record.trail_v1_rows = _uif_table_trail_v1_rows(&record.trail_v1_row_count);
  record.hooks.manage_text = manage_text_hook;
  record.hooks.reset_string_items = reset_items_hook;
  record.hooks.cell_lines = cell_lines_hook;
  record.hooks.file_data_columns = file_data_hook;
  record.hooks.row_names = row_names_hook;
  record.hooks.column_names = column_names_hook;
  record.hooks.remove_row_names = remove_row_names_hook;
  record.hooks.remove_column_names = remove_column_names_hook;
  return _uif_register_ext_class(&record);
}

// ---- filling the content ----

int uif_set_text_items(const char* device, const char* component, int32_t count,
                       ZelWchar* const* texts, const uifAttribute* options, int32_t option_count) {
  return uif_manage_text(device, component, 1, count, texts, options, option_count);
}

// Fills a table in one of three ways: replacing all rows, adding rows at the end or at a cell, or
// inserting columns. The options are used twice: the loop picks out the mode and the place, and
// the whole list is applied as attributes once the content is in.
int _uif_table_set_items_low(const char* device, const char* component, int32_t count,
                             ZelWchar* const* texts, const uifAttribute* options,
                             int32_t option_count) {
  bool append = false;
  const uifCellPos* start = nullptr;
  bool column_mode = false;
  int32_t position = 0;
  int32_t delta = 0;
  for (int32_t i = 0; options != nullptr && i < option_count; i++) {
    const uifAttribute& o = options[i];
    if (o.id == UIF_TA_APPEND_ITEMS) append = o.value != 0;
    // Naming a start cell also means that existing rows stay, so the row count grows by the new
    // rows instead of being replaced. Options are read in order, and a later one overrides an
    // earlier one.
    if (o.id == UIF_TA_CELL) {
      start = reinterpret_cast<const uifCellPos*>(o.value);
      append = true;
    }
    // The presence of the position selects column mode, even when its value is 0, and column mode
    // takes precedence over appending. Without UIF_TA_COLUMN_DELTA the delta stays 0 and no column
    // is added.
    if (o.id == UIF_TA_COLUMN_POSITION) {
      column_mode = true;
      position = static_cast<int32_t>(o.value);
    }
    if (o.id == UIF_TA_COLUMN_DELTA) delta = static_cast<int32_t>(o.value);
  }
  uifComponent* c = find_table(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "table set items low : component (%s,%s) not found",
                          safe(device), safe(component));
    return 4;
  }
  // The guard names the table whose edit callbacks are running. It is cleared before the cells
  // change place, as the insert, delete and label calls also do.
  _uif_table_edit_guard_clear(c);
  intptr_t columns = 0;
  intptr_t rows = 0;
  inquire_one(c, UIF_TA_ACTUAL_COLUMNS, &columns);
  inquire_one(c, UIF_TA_NUM_ROWS, &rows);
  // A negative count that arrives here means no texts.
  if (count < 0) count = 0;
  int result = 0;
  // Tested before the check for missing columns, so a table that has none can get its first ones
  // by insertion: 0 columns and a delta of 2 ask for 2.
  if (column_mode) {
    result = insert_columns_low(c, count, texts, static_cast<int32_t>(columns),
                                static_cast<int32_t>(rows), position, delta);
  } else if (columns <= 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "table set items low : component (%s,%s) has no columns", device,
                          component);
    return 4;
  } else {
    result = fill_rows(c, count, texts, static_cast<int32_t>(columns), static_cast<int32_t>(rows),
                       append, start);
  }
  if (options != nullptr && option_count > 0) {
    // Applied after the content, so that options about rows or columns meet the table in its new
    // size. The returned value remains that of the content step. The cast is needed because the
    // generic modify takes a list that is not const.
    _uif_component_modify(c, const_cast<uifAttribute*>(options), option_count);
  }
  return result;
}

// Turns rows into a number of texts: 4 rows of a table with 3 columns are 12 texts. A row count of
// -1 is passed on as a text count of -1 rather than multiplied.
int uif_table_set_rows(const char* device, const char* component, int32_t rows,
                       ZelWchar* const* texts, const uifAttribute* options, int32_t option_count) {
  int32_t columns = uif_table_get_num_columns(device, component);
  if (columns < 0) return 4;
  int32_t count = rows == -1 ? -1 : rows * columns;
  return uif_manage_text(device, component, 1, count, texts, options, option_count);
}

int uif_table_append_rows(const char* device, const char* component, int32_t rows,
                          ZelWchar* const* texts, const uifAttribute* options,
                          int32_t option_count) {
  // Zero and negative row counts are passed on as they are; the number of columns is asked for
  // only when there is something to multiply.
  int32_t count = rows;
  if (rows > 0) {
    int32_t columns = uif_table_get_num_columns(device, component);
    if (columns < 0) return 4;
    count = rows * columns;
  }
  return _uif_table_append_items(device, component, count, texts, options, option_count);
}

int _uif_table_append_items(const char* device, const char* component, int32_t count,
                            ZelWchar* const* texts, const uifAttribute* options,
                            int32_t option_count) {
  Attrs list;
  for (int32_t i = 0; options != nullptr && i < option_count; i++) {
    // Any append option of the caller is dropped and one with the value 1 is added at the end, so
    // the caller's list cannot turn appending off. The other options keep their order.
    if (options[i].id != UIF_TA_APPEND_ITEMS) list.push_back(options[i]);
  }
  list.push_back({UIF_TA_APPEND_ITEMS, 1, 0});
  return uif_manage_text(device, component, 1, count, texts, list.data(),
                         static_cast<int32_t>(list.size()));
}

int uif_table_insert_rows(const char* device, const char* component, int32_t row, int32_t rows,
                          ZelWchar* const* texts, const uifAttribute* options,
                          int32_t option_count) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "table insert rows: component (%s,%s) not found",
                          safe(device), safe(component));
    return 4;
  }
  _uif_table_edit_guard_clear(c);
  intptr_t columns = 0;
  intptr_t table_rows = 0;
  inquire_one(c, UIF_TA_ACTUAL_COLUMNS, &columns);
  inquire_one(c, UIF_TA_NUM_ROWS, &table_rows);
  // With 3 columns, 2 rows stand for 6 texts. Zero and negative values go through unchanged.
  int32_t count = rows > 0 ? rows * static_cast<int32_t>(columns) : rows;
  // The row counts from 0 and names the place of the first new row. In a table of 5 rows, 5 is
  // still allowed and means after the last one; -1 asks for the end without knowing the count.
  if (row < -1 || row > table_rows) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Table: cannot insert at row %d (of %d), component (%s,%s)", row,
                          static_cast<int32_t>(table_rows), device, component);
    return 4;
  }
  if (columns <= 0) return 4;
  // Copies the caller's options, or nothing when there are none. The placement goes in behind
  // them, so it overrides a start cell the caller may have passed.
  Attrs list(options, options + (options != nullptr && option_count > 0 ? option_count : 0));
  // Moves to positions counted from 1: inserting at row 2 makes the first new cell {1, 3}. The
  // list holds the address of this local, which therefore has to live until uif_manage_text
  // returns.
  uifCellPos cell{1, row + 1};
  if (row == -1) {
    list.push_back({UIF_TA_APPEND_ITEMS, 1, 0});
  } else {
    list.push_back({UIF_TA_CELL, ptr(&cell), 0});
  }
  return uif_manage_text(device, component, 1, count, texts, list.data(),
                         static_cast<int32_t>(list.size()));
}

int uif_table_insert_columns(const char* device, const char* component, int32_t column,
                             int32_t columns, ZelWchar* const* texts, const uifAttribute* options,
                             int32_t option_count) {
  uifComponent* c = find_table(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "table insert columns: component (%s,%s) not found",
                          safe(device), safe(component));
    return 4;
  }
  _uif_table_edit_guard_clear(c);
  intptr_t table_columns = 0;
  intptr_t rows = 0;
  intptr_t locked = 0;
  inquire_one(c, UIF_TA_ACTUAL_COLUMNS, &table_columns);
  inquire_one(c, UIF_TA_NUM_ROWS, &rows);
  inquire_one(c, UIF_TA_LOCKED_COLUMNS, &locked);
  // With 4 rows, 2 new columns take 8 texts. A value of -1 is passed on both as the count and as
  // the delta, where insert_columns_low reads it as a request to work out the columns from the
  // texts.
  int32_t count = columns > 0 ? static_cast<int32_t>(rows) * columns : columns;
  if (column < -1 || column > table_columns) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Table: cannot insert at column %d (of %d), component (%s,%s)", column,
                          static_cast<int32_t>(table_columns), device, component);
    return 4;
  }
  // Locked columns are the leftmost ones: with 2 locked, inserting at 0 or 1 is refused, and 2 is
  // the first place allowed.
  if (column >= 0 && column < locked) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Table: cannot insert at column %d (Locked Column)",
                          column);
    return 4;
  }
  // Replaced only after both checks, so that their messages show the caller's own value. The
  // number of columns is also the index just past the last one.
  if (column == -1) column = static_cast<int32_t>(table_columns);
  Attrs list(options, options + (options != nullptr && option_count > 0 ? option_count : 0));
  // Sending the position is what makes _uif_table_set_items_low work on columns; the delta alone
  // would not.
  list.push_back({UIF_TA_COLUMN_POSITION, column, 0});
  list.push_back({UIF_TA_COLUMN_DELTA, columns, 0});
  return uif_manage_text(device, component, 1, count, texts, list.data(),
                         static_cast<int32_t>(list.size()));
}

int uif_table_append_columns(const char* device, const char* component, int32_t columns,
                             ZelWchar* const* texts, const uifAttribute* options,
                             int32_t option_count) {
  return uif_table_insert_columns(device, component, -1, columns, texts, options, option_count);
}

// ---- removing rows and columns ----

int uif_table_delete_rows(const char* device, const char* component, int32_t start,
                          int32_t count) {
  int32_t rows = uif_table_get_num_rows(device, component);
  if (rows < 0) return 4;
  // For -1 the check runs from row 0, which reduces it to asking whether the table has that many
  // rows. Otherwise the range must end inside the table: 3 rows from 8 in a table of 10 are
  // refused.
  int32_t first = start == -1 ? 0 : start;
  if (rows < first + count || count < 0 || first < 0) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "Table: Invalid number of rows to delete: %d from %d (currently %d)",
                          count, first, rows);
    return 4;
  }
  uifComponent* c = find(device, component);
  if (c == nullptr) return 4;
  _uif_table_edit_guard_clear(c);
  uifCellPos cell{1, start + 1};
  Attrs list;
  // A start of -1 sends no cell at all, and the first-row value computed above serves only the
  // check and its message.
  if (start != -1) list.push_back({UIF_TA_CELL, ptr(&cell), 0});
  list.push_back({UIF_TA_SELECTION, 0, 0});
  // The class is given the row count that should remain, not the number of rows to remove.
  list.push_back({UIF_TA_NUM_ROWS, rows - count, 0});
  list.push_back({UIF_TA_EDITED_CELLS, 1, 0});
  list.push_back({UIF_TA_FIT, 1, 0});
  modify(c, list);
  return 0;
}

int uif_table_delete_columns(const char* device, const char* component, int32_t start,
                             int32_t count) {
  uifComponent* c = find_table(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "uif_table_delete_columns : component (%s,%s) not found or not table",
                          safe(device), safe(component));
    return 4;
  }
  intptr_t columns = 0;
  intptr_t locked = 0;
  // Both answers are required here, because a locked count left at 0 by a failed inquiry would
  // lift the protection of the locked columns.
  if (!inquire_one(c, UIF_TA_ACTUAL_COLUMNS, &columns) ||
      !inquire_one(c, UIF_TA_LOCKED_COLUMNS, &locked)) {
    return 4;
  }
  int32_t n = static_cast<int32_t>(columns);
  int32_t shown_start = start == -1 ? 0 : start;
  // A start of -1 means the last columns: deleting 2 of 6 begins at index 4. The other value, 0,
  // is used for the range check and the message.
  int32_t first = start == -1 ? n - count : start;
  // At least one column has to remain, so a count equal to the number of columns is refused too.
  if (n < shown_start + count || count >= n || count < 0 || start < -1) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "Table: Invalid number of columns to delete: %d from %d (currently %d)",
                          count, shown_start, n);
    return 4;
  }
  // Columns are removed from first towards the right and the locked ones are at the left, so
  // testing the lowest index covers the whole range.
  if (first < locked) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Table: Locked column %d  not to be deleted", first);
    return 4;
  }
  _uif_table_edit_guard_clear(c);
  // The count is sent as a positive delta, together with the number of columns that should remain.
  Attrs list{{UIF_TA_COLUMN_POSITION, first, 0}, {UIF_TA_COLUMN_DELTA, count, 0},
             {UIF_TA_SELECTION, 0, 0},           {UIF_TA_EDITED_CELLS, 1, 0},
             {UIF_TA_ACTUAL_COLUMNS, n - count, 0}, {UIF_TA_FIT, 1, 0}};
  if (!modify(c, list)) return 4;
  // A refusal inside the class leaves the count as it was.
  intptr_t now = -1;
  inquire_one(c, UIF_TA_ACTUAL_COLUMNS, &now);
  return now == n - count ? 0 : 4;
}

// ---- single cells ----

int uif_table_set_value(const char* device, const char* component, int32_t row, int32_t column,
                        const ZelWchar* text) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "table set value: component (%s,%s) not found",
                          safe(device), safe(component));
    return 4;
  }
  // Callers count from 0 and give the row first; internal positions count from 1 with the column
  // first. Row 2, column 0 becomes {1, 3}.
  uifCellPos cell{column + 1, row + 1};
  Copies copies;
  ZelWchar* native = copies.keep(_uif_table_cell_text_copy(c, text, &cell, 0));
  // UIF_TA_CELL tells which cell UIF_TA_VALUE is for, so the two have to go in the same list. When
  // the conversion yields no copy, the caller's own text is sent.
  Attrs list{{UIF_TA_CELL, ptr(&cell), 0},
             {UIF_TA_VALUE, ptr(native != nullptr ? native : text), 0},
             {UIF_TA_EDITED_CELLS, 1, 0},
             {UIF_TA_SELECTION, 0, 0},
             {UIF_TA_FIT, 1, 0}};
  modify(c, list);
  return 0;
}

int uif_table_query_value(const char* device, const char* component, int32_t row, int32_t column,
                          ZelWchar** text) {
  // The caller never keeps a copy that the call has released.
  if (text != nullptr) *text = nullptr;
  if (row < 0 || column < 0) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Table query invalid cell %d %d", row, column);
    return 4;
  }
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "table query value: component (%s,%s) not found",
                          safe(device), safe(component));
    return 4;
  }
  uifCellPos cell{column + 1, row + 1};
  intptr_t value = 0;
  uifAttribute list[] = {{UIF_TA_CELL, ptr(&cell), 0}, {UIF_TA_VALUE, ptr(&value), 0}};
  _uif_component_inquire(c, list, 2);
  // The previous text is released before the new value is looked at, so it is gone even when this
  // query finds nothing.
  s_query_value.replace(nullptr);
  if (value == 0) return 4;
  // The value points at the text the component answered with; the caller gets a portable copy
  // instead, the reverse of the native conversion in uif_table_set_value.
  ZelWchar* copy = s_query_value.replace(
      _uif_table_cell_text_copy(c, reinterpret_cast<const ZelWchar*>(value), &cell, 1));
  if (text != nullptr) *text = copy;
  return 0;
}

ZelWchar* uif_table_get_line(const char* device, const char* component, int32_t row,
                             int32_t column, int32_t line) {
  if (line < 0) return nullptr;
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "table get line: component (%s,%s) not found",
                          safe(device), safe(component));
    return nullptr;
  }
  uifCellPos cell{column + 1, row + 1};
  // The record works in both directions: the line number goes in, and the found flag and the text
  // come back.
  uifTableTextLine record{0, line, nullptr};
  uifAttribute list[] = {{UIF_TA_CELL, ptr(&cell), 0}, {UIF_TA_TEXT_LINE, ptr(&record), 0}};
  _uif_component_inquire(c, list, 2);
  // Null marks the end of the cell's lines, and cell_lines_hook stops on it. The kept text is left
  // alone here, so the last line handed out stays valid.
  if (!record.found) return nullptr;
  return s_line.replace(_uif_table_cell_text_copy(c, record.text, &cell, 1));
}

int uif_table_query_cell(const char* device, const char* component, int32_t row, int32_t column,
                         uifAttribute* attributes, int32_t count) {
  const char* prefix = "uif_table_query_cell:";
  uifComponent* c = checked_cell(prefix, device, component, row, column);
  if (c == nullptr) return 4;
  // Row and column go in counted from 0, without the shift that UIF_TA_CELL needs. The method
  // starts as plain text and the option lists as empty.
  uifTableCellInfo info{TBEM_TEXT, row, column, 0, nullptr, nullptr};
  uifAttribute ask{UIF_TA_CELL_INFO, ptr(&info), 0};
  if (!_uif_component_inquire(c, &ask, 1)) return 4;
  // A check button counts as two options whatever count came back. Methods other than the check
  // and option buttons have their count and lists cleared, so that callers see no options for
  // them.
  if (info.edit_method == TBEM_CHECKBUTTON) {
    info.option_count = 2;
  } else if (info.edit_method != TBEM_OPTIONBUTTON) {
    info.option_count = 0;
    info.option_values = info.option_labels = nullptr;
  }
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    // Each attribute value is the address of a pointer-sized slot. Counts and methods are written
    // at that full width too, so a caller must not pass the address of a 32-bit variable.
    auto* slot = reinterpret_cast<intptr_t*>(attributes[i].value);
    switch (attributes[i].id) {
      case UIF_CELL_OPTION_COUNT:
        if (slot != nullptr) *slot = info.option_count;
        break;
      case UIF_CELL_OPTION_VALUES:
        // The lists are handed out as they came from the inquiry, without a copy.
        if (slot != nullptr) *slot = ptr(info.option_values);
        break;
      case UIF_CELL_OPTION_LABELS:
        if (slot != nullptr) *slot = ptr(info.option_labels);
        break;
      case UIF_CELL_EDIT:
        if (slot != nullptr) *slot = info.edit_method;
        break;
      default:
        // An unknown code gets a warning and its slot is left alone, while the remaining
        // attributes are still answered and the call returns 0.
        _uif_print_diagnostic(UIF_DIAG_WARNING, "%s component (%s,%s) invalid attribute: %d",
                              prefix, device, component, attributes[i].id);
    }
  }
  return 0;
}

int uif_table_modify_cell(const char* device, const char* component, int32_t row, int32_t column,
                          uifAttribute* attributes, int32_t count) {
  const char* prefix = "uif_table_modify_cell:";
  uifComponent* c = checked_cell(prefix, device, component, row, column);
  if (c == nullptr) return 4;
  const ZelWchar* text = nullptr;
  bool given = false;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    if (attributes[i].id == UIF_CELL_EDIT) {
      // In a modification UIF_CELL_EDIT carries the new text, whereas in a query the same code
      // returns the edit method. If it is given more than once, the last text counts.
      text = reinterpret_cast<const ZelWchar*>(attributes[i].value);
      given = true;
    } else {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "%s component (%s,%s) invalid attribute: %d",
                            prefix, device, component, attributes[i].id);
    }
  }
  uifCellPos cell{column + 1, row + 1};
  Copies copies;
  Attrs list{{UIF_TA_CELL, ptr(&cell), 0}};
  // The flag is kept apart from the text so that a null text that was given is still sent as a
  // value, unlike no text at all.
  if (given) {
    ZelWchar* native = copies.keep(_uif_table_cell_text_copy(c, text, &cell, 0));
    list.push_back({UIF_TA_VALUE, ptr(native), 0});
  }
  return modify(c, list) ? 0 : 4;
}

// ---- counts and the current cell ----

int32_t uif_table_get_num_rows(const char* device, const char* component) {
  intptr_t rows = 0;
  uifAttribute a{UIF_TA_NUM_ROWS, ptr(&rows), 0};
  // Failure gives -1, since 0 is a real count for an empty table; callers test for a negative
  // result before they calculate with it.
  return Inquire(device, component, UIF_SPACE_LIVE, &a, 1) ? static_cast<int32_t>(rows) : -1;
}

int32_t uif_table_get_num_columns(const char* device, const char* component) {
  intptr_t columns = 0;
  uifAttribute a{UIF_TA_ACTUAL_COLUMNS, ptr(&columns), 0};
  return Inquire(device, component, UIF_SPACE_LIVE, &a, 1) ? static_cast<int32_t>(columns) : -1;
}

int uif_table_get_current_cell(const char* device, const char* component, int32_t* row,
                               int32_t* column) {
  uifComponent* c = find_table(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "uif_table_get_current_cell: component (%s,%s) not found or not "
                          "InputTable",
                          safe(device), safe(component));
    return 4;
  }
  intptr_t slot = 0;
  if (!inquire_one(c, UIF_TA_CURRENT_CELL, &slot) || slot == 0) return 4;
  const auto* pair = reinterpret_cast<const int32_t*>(slot);  // {column, row}
  // One negative part makes the whole cell count as none, so callers get either a complete cell or
  // -1 for both. Having no current cell is still a successful answer and returns 0.
  bool none = pair[0] < 0 || pair[1] < 0;
  if (row != nullptr) *row = none ? -1 : pair[1];
  if (column != nullptr) *column = none ? -1 : pair[0];
  return 0;
}

int uif_table_set_current_cell(const char* device, const char* component, int32_t row,
                               int32_t column) {
  uifComponent* c = find_table(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "uif_table_set_current_cell: component (%s,%s) not found or not "
                          "InputTable",
                          safe(device), safe(component));
    return 4;
  }
  return _uif_table_set_current_cell(c, row, column, 2, 0) ? 0 : 4;
}

int _uif_table_set_current_cell(uifComponent* table, int32_t row, int32_t column, int32_t kind,
                                int trail) {
  // The navigation record counts from 0 with the row first, so no shift is made here. The trail
  // flag only selects the attribute that carries the record. The result is the modify's non-zero
  // on success, which the public call turns into 0 or 4.
  uifNavigateData data{row, column, kind};
  uifAttribute a{trail ? UIF_TA_PLAY_CURRENT_CELL : UIF_TA_CURRENT_CELL, ptr(&data), 0};
  return _uif_component_modify(table, &a, 1);
}

// ---- row and column names ----

int _uif_table_store_row_names(uifComponent* table, int32_t count, ZelWchar* const* names) {
  Table_data* d = _uif_table_data(table);
  // Names are kept directly in the table's data and do not pass through the generic modify. A
  // component without such data gives 4.
  return d != nullptr ? store_names(&d->row_names, count, names) : 4;
}

int _uif_table_store_col_names(uifComponent* table, int32_t count, ZelWchar* const* names) {
  Table_data* d = _uif_table_data(table);
  return d != nullptr ? store_names(&d->column_names, count, names) : 4;
}

namespace {

// The names of one kind set on the table a caller names; `call` names that
// caller in the diagnostics.
int set_names(const char* call, const char* device, const char* component, int32_t count,
              ZelWchar* const* names, int (*store)(uifComponent*, int32_t, ZelWchar* const*)) {
  uifComponent* c = find_table(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "%s: (%s,%s) not found or not InputTable", call,
                          safe(device), safe(component));
    return 4;
  }
  int result = store(c, count, names);
  // The result 4 covers a null name as well as a table without data. After a null name the new
  // list is already in place, with an empty string at that index.
  if (result == 4) _uif_print_diagnostic(UIF_DIAG_ERROR, "%s: invalid name", call);
  return result;
}

}  // namespace

int uif_table_set_row_names(const char* device, const char* component, int32_t count,
                            ZelWchar* const* names) {
  return set_names("uif_table_set_row_names", device, component, count, names,
                   _uif_table_store_row_names);
}

int uif_table_set_col_names(const char* device, const char* component, int32_t count,
                            ZelWchar* const* names) {
  return set_names("uif_table_set_col_names", device, component, count, names,
                   _uif_table_store_col_names);
}

// ---- playback steps ----

int _uif_table_play_cell_text(uifComponent* table, const uifCellPos* cell, const ZelWchar* text) {
  if (table == nullptr) return 4;
  Copies copies;
  ZelWchar* native = copies.keep(_uif_table_cell_text_copy(table, text, cell, 0));
  // The cell is already an internal position, counted from 1, and is passed on unshifted. Where
  // uif_table_set_value resets the edited cells, this request marks the cell as edited and sends
  // the text as a typed value.
  Attrs list{{UIF_TA_CELL, ptr(cell), 0},
             {UIF_TA_MARK_EDITED, 1, 0},
             {UIF_TA_TYPED_VALUE, ptr(native != nullptr ? native : text), 0}};
  return modify(table, list);
}

int _uif_table_play_edit(uifComponent* table, const uifCellPos* cell) {
  if (table == nullptr) return 4;
  uifAttribute a{UIF_TA_PLAY_EDIT_CELL, ptr(cell), 0};
  return _uif_component_modify(table, &a, 1);
}

int _uif_table_play_begin_edit(uifComponent* table, const uifCellPos* cell) {
  if (table == nullptr) return 0;
  uifAttribute a{UIF_TA_BEGIN_EDIT_CELL, ptr(cell), 0};
  return _uif_component_modify(table, &a, 1);
}

// ---- labels ----

int uif_table_set_headers(const char* device, const char* component, int32_t count,
                          ZelWchar* const* labels, const uifAttribute* options,
                          int32_t option_count) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "table set headers: component (%s,%s) not found",
                          safe(device), safe(component));
    return 4;
  }
  _uif_table_edit_guard_clear(c);
  Copies copies;
  std::vector<ZelWchar*> converted;
  // Null labels leave the converted list empty, and 0 is then sent for the array, while the column
  // count still takes effect.
  for (int32_t i = 0; labels != nullptr && i < count; i++) {
    converted.push_back(copies.keep(_uif_table_header_text_copy(c, labels[i], i, 0)));
  }
  // New headers start the table afresh: the row count is set to 0 and the editable and multiline
  // column settings, the selection and the edited cells are reset. Callers therefore have to set
  // headers before they fill in rows.
  Attrs list{{UIF_TA_COLUMN_EDITABLE, 0, 0},
             {UIF_TA_COLUMN_MULTILINE, 0, 0},
             {UIF_TA_SELECTION, 0, 0},
             {UIF_TA_EDITED_CELLS, 1, 0},
             {UIF_TA_NUM_ROWS, 0, 0},
             {UIF_TA_ACTUAL_COLUMNS, count, 0},
             {UIF_TA_HEADER_ARRAY, labels != nullptr ? ptr(converted.data()) : 0, 0},
             {UIF_TA_FIT, 0, 0}};
  bool ok = modify(c, list) != 0;
  if (ok && options != nullptr && option_count > 0) {
    // Runs only after the columns have been set, so options that name columns meet the new layout.
    // A failure here is reported like one of the first step, but the new headers remain.
    ok = _uif_component_modify(c, const_cast<uifAttribute*>(options), option_count) != 0;
  }
  if (!ok) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "table set headers: unable to modify component (%s,%s)", device,
                          component);
    return 4;
  }
  return 0;
}

int uif_table_set_row_labels(const char* device, const char* component, int32_t count,
                             ZelWchar* const* labels) {
  uifComponent* c = find_table(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "table set row labels: component (%s,%s) not found",
                          safe(device), safe(component));
    return 4;
  }
  _uif_table_edit_guard_clear(c);
  Copies copies;
  std::vector<ZelWchar*> converted;
  for (int32_t i = 0; labels != nullptr && i < count; i++) {
    converted.push_back(copies.keep(_uif_table_row_label_text_copy(c, labels[i], i, 0)));
  }
  // The row label count is separate from the number of rows, which this request leaves unchanged.
  Attrs list{{UIF_TA_ROW_LABEL_COUNT, count, 0},
             {UIF_TA_ROW_LABEL_ARRAY, labels != nullptr ? ptr(converted.data()) : 0, 0},
             {UIF_TA_FIT, 0, 0}};
  if (!modify(c, list)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "table set row labels: unable to modify component (%s,%s)", device,
                          component);
    return 4;
  }
  return 0;
}

int32_t uif_table_get_headers(const char* device, const char* component, ZelWchar*** labels) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "uif table get headers: Component %s@%s not found",
                          safe(device), safe(component));
    return -1;
  }
  intptr_t slot = 0;
  // The slot receives a pointer to a count and label record. On each of the -1 returns the
  // caller's labels pointer is left untouched.
  if (!inquire_one(c, UIF_TA_HEADER_QUERY, &slot) || slot == 0) return -1;
  const auto* list = reinterpret_cast<const uifTableLabelList*>(slot);
  if (list->count < 0) return -1;
  return labels_out(c, list, s_headers, labels, true);
}

int32_t uif_table_get_row_labels(const char* device, const char* component, ZelWchar*** labels) {
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "uif table get row labels: Component %s@%s not found",
                          safe(device), safe(component));
    return -1;
  }
  intptr_t slot = 0;
  // When inquired, this attribute answers with a count and label record; when set, as in
  // uif_table_set_row_labels, it takes a plain array and the count travels separately.
  if (!inquire_one(c, UIF_TA_ROW_LABEL_ARRAY, &slot) || slot == 0) return -1;
  const auto* list = reinterpret_cast<const uifTableLabelList*>(slot);
  if (list->count < 0) return -1;
  return labels_out(c, list, s_row_labels, labels, false);
}

// ---- selection and changed cells ----

int uif_table_set_selections(const char* device, const char* component, const uifCellIndex* cells,
                             int32_t count) {
  uifComponent* c = find_table(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "uif_table_set_selections: component (%s,%s) not found or not table",
                          safe(device), safe(component));
    return 4;
  }
  // Stays null when there are no cells, and the modify then receives 0, which is the way to clear
  // the selection.
  uifCellPos* list = nullptr;
  for (int32_t i = 0; cells != nullptr && i < count; i++) {
    // The reverse of cells_out: row 4, column 2 becomes {3, 5}.
    uifCellPos p{cells[i].column + 1, cells[i].row + 1};
    xar_alloc_or_append(&list, 1, sizeof p, 8, &p);
  }
  uifAttribute a{UIF_TA_SELECTION, ptr(list), 0};
  int done = _uif_component_modify(c, &a, 1);
  if (list != nullptr) XAR_FREE(&list);
  return done ? 0 : 4;
}

int32_t uif_table_get_selected_cells(const char* device, const char* component,
                                     uifCellIndex** cells) {
  if (cells != nullptr) *cells = nullptr;
  intptr_t slot = 0;
  uifAttribute a{UIF_TA_SELECTED_CELLS, ptr(&slot), 0};
  if (!Inquire(device, component, UIF_SPACE_LIVE, &a, 1) || slot == 0) return -1;
  return cells_out(reinterpret_cast<const uifCellPos*>(slot), s_selected, cells);
}

int32_t uif_table_get_changed_cells(const char* device, const char* component,
                                    uifCellIndex** cells) {
  if (cells != nullptr) *cells = nullptr;
  intptr_t slot = 0;
  uifAttribute a{UIF_TA_EDITED_CELLS, ptr(&slot), 0};
  if (!Inquire(device, component, UIF_SPACE_LIVE, &a, 1) || slot == 0) return -1;
  // Uses a buffer of its own, so the arrays of selected and of changed cells can be held at the
  // same time.
  return cells_out(reinterpret_cast<const uifCellPos*>(slot), s_changed, cells);
}

int uif_table_reset_edited_cells(const char* device, const char* component) {
  // Setting this attribute to 1 resets the edited cells; inquiring it, as in
  // uif_table_get_changed_cells, lists them.
  uifAttribute a{UIF_TA_EDITED_CELLS, 1, 0};
  Modify(device, component, UIF_SPACE_LIVE, &a, 1);
  return 0;
}

// ---- the edited cell and the active cell ----

int uif_table_get_edited_cells(const char* device, const char* component, int32_t* row,
                               int32_t* column, ZelWchar** text) {
  // Outside the edit callbacks there is no edited cell: -1, -1, no text.
  if (row != nullptr) *row = -1;
  if (column != nullptr) *column = -1;
  if (text != nullptr) *text = nullptr;
  uifComponent* c = find(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "table get edited cells: component (%s,%s) not found",
                          safe(device), safe(component));
    return 4;
  }
  intptr_t slot = 0;
  // No record means that no cell is being edited, and the outputs keep the -1 and null set at the
  // start.
  if (!inquire_one(c, UIF_TA_EDIT_CELL, &slot) || slot == 0) return 4;
  const auto* edited = reinterpret_cast<const uifTableEditCell*>(slot);
  if (row != nullptr) *row = edited->row;
  if (column != nullptr) *column = edited->column;
  // The edit record counts from 0, so its row and column go to the caller as they are and are
  // shifted only for the text conversion, which counts from 1.
  uifCellPos cell{edited->column + 1, edited->row + 1};
  ZelWchar* copy = s_edited_text.replace(_uif_table_cell_text_copy(c, edited->text, &cell, 1));
  if (text != nullptr) *text = copy;
  return 0;
}

int uif_table_get_edited_cells_cb(uifCallbackInfo* call_data, int32_t* row, int32_t* column,
                                  ZelWchar** text) {
  const char* device = nullptr;
  const char* component = nullptr;
  // This lookup returns 0 on success. When it fails, the outputs have to be reset here because the
  // call that normally does so is not reached.
  if (uif_get_callback_info(call_data, &device, &component, nullptr) != 0) {
    if (row != nullptr) *row = -1;
    if (column != nullptr) *column = -1;
    if (text != nullptr) *text = nullptr;
    return 4;
  }
  return uif_table_get_edited_cells(device, component, row, column, text);
}

int uif_table_get_active_cell(const char* device, const char* component, int32_t* row,
                              int32_t* column) {
  intptr_t slot = 0;
  uifAttribute a{UIF_TA_ACTIVE_CELL, ptr(&slot), 0};
  if (!Inquire(device, component, UIF_SPACE_LIVE, &a, 1) || slot == 0) return 4;
  const auto* cell = reinterpret_cast<const uifCellPos*>(slot);
  // The active cell comes back as an internal position from 1, unlike the current cell, which
  // already counts from 0.
  if (row != nullptr) *row = cell->row - 1;
  if (column != nullptr) *column = cell->column - 1;
  return 0;
}

int uif_table_activate_cell(const char* device, const char* component, int32_t row,
                            int32_t column) {
  uifCellPos cell{column + 1, row + 1};
  uifAttribute a{UIF_TA_ACTIVE_CELL, ptr(&cell), 0};
  return Modify(device, component, UIF_SPACE_LIVE, &a, 1) ? 0 : 4;
}

int uif_table_set_editor_navigation(const char* device, const char* component, int32_t mode) {
  uifComponent* c = find_table(device, component);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "uif_table_set_editor_navigation: component (%s,%s) not found or not "
                          "InputTable",
                          safe(device), safe(component));
    return 4;
  }
  if (mode != 0 && mode != 1) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "uif_table_set_editor_navigation: component (%s,%s) set to invalid "
                          "mode (%d)",
                          device, component, mode);
    return 4;
  }
  // The mode is the value itself here, not an address as for the cell attributes.
  uifAttribute a{UIF_TA_EDITOR_NAVIGATION, mode, 0};
  return _uif_component_modify(c, &a, 1) ? 0 : 4;
}
