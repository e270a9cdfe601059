// Table configuration records: building, filling, freeing and applying them.
#include "uif/widgets/uiftableconfig.h"

#include <vector>

#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// Collects the settings of an InputTable in a uifTableConfig record and turns them into attribute
// lists for _uif_component_modify. A record is created first, filled by uif_table_set_info or
// uif_table_set_column_info, which share set_column_kind, and then given to uif_table_update or
// uif_table_configure. Those two merge the file-data indexes into the table's Table_data, send the
// record's settings, and apply the caller's options in a second modify. Once they have a record
// they free it and null the caller's pointer, on failure as well as on success. The attribute
// lists point into the record, so it has to live until the modify calls have returned.
int32_t count_of(const void* list) { return list != nullptr ? XAR_COUNT(&list) : 0; }
// Appends one {first, second} element without looking for an earlier one. Setting the same column
// twice therefore leaves two pairs, in the order of the calls.
void pair_add(int32_t** list, int32_t first, int32_t second) {
  int32_t pair[2] = {first, second};
  xar_alloc_or_append(list, 1, sizeof pair, 8, pair);
}
void int_add(int32_t** list, int32_t value) {
  xar_alloc_or_append(list, 1, sizeof value, 8, &value);
}
// Takes the address of the list pointer as void*, so one function serves lists of every element
// type. A list that was never started is null and is skipped.
void free_list(void* list_address) {
  if (*static_cast<void**>(list_address) != nullptr) XAR_FREE(list_address);
}
// Giving printf-style %s a null pointer is undefined, and target reports names that may be null.
const char* safe(const char* text) { return text != nullptr ? text : "(null)"; }

// Sets only the counts and the label arrays. The lists, flags and numbers are read later without
// any other initialisation, so the record relies on getmem returning zeroed memory. With no
// columns or no rows the matching array stays null.
uifTableConfig* make(int32_t columns, int32_t rows, bool with_rows) {
  auto* r = static_cast<uifTableConfig*>(getmem(sizeof(uifTableConfig)));
  r->columns = columns;
  r->rows = rows;
  if (columns > 0) r->labels = static_cast<ZelWchar**>(getmem(columns * sizeof(ZelWchar*)));
  if (with_rows && rows > 0) {
    r->row_labels = static_cast<ZelWchar**>(getmem(rows * sizeof(ZelWchar*)));
  }
  return r;
}

// n must be the count the array was allocated with. Entries whose label was never set are still
// null when they reach rlsmem.
void free_texts(ZelWchar** array, int32_t n) {
  if (array == nullptr) return;
  for (int32_t i = 0; i < n; i++) rlsmem(array[i]);
  rlsmem(array);
}

// The common part of both setters: kinds that take a column.
enum Answer { kDone, kRefused, kNotMine };

// Indexes r->labels directly, so the caller must have checked the column against r->columns. What
// first, second and third hold depends on the type: a number, or a pointer cast to intptr_t.
// column_call picks the message wording and the answer for a file-data value other than 1.
// kNotMine lets the caller word its own warning.
Answer set_column_kind(const char* prefix, uifTableConfig* r, int32_t column, int32_t type,
                       intptr_t first, intptr_t second, intptr_t third, bool column_call) {
  switch (type) {
    case UIF_TINFO_LABEL:
      // The array owns its strings, so the earlier label is released before the copy takes its
      // place.
      rlsmem(r->labels[column]);
      r->labels[column] = zel_wstrdup(reinterpret_cast<const ZelWchar*>(first));
      // uif_table_update sends the headers only when this flag is set; uif_table_configure sends
      // them regardless.
      r->labels_changed = 1;
      return kDone;
    case UIF_TINFO_EDITABLE:
      // Stored with the column from 1 and any nonzero value reduced to 1: column 0 with value 5
      // becomes {1, 1}.
      pair_add(&r->editable, column + 1, first != 0 ? 1 : 0);
      return kDone;
    case UIF_TINFO_MULTI_LINE:
      pair_add(&r->multi_line, column + 1, static_cast<int32_t>(first));
      return kDone;
    case UIF_TINFO_JUSTIFY:
      // Both justification lists keep the column from 0, unlike the flag and width lists: centring
      // column 2 stores {2, 102}, while a width of 12 for it stores {3, 12}.
      pair_add(&r->justify, column, static_cast<int32_t>(first));
      return kDone;
    case UIF_TINFO_HEADER_JUSTIFY:
      pair_add(&r->header_justify, column, static_cast<int32_t>(first));
      return kDone;
    case UIF_TINFO_WIDTH:
      pair_add(&r->widths, column + 1, static_cast<int32_t>(first));
      return kDone;
    case UIF_TINFO_FILE_DATA_COLUMN:
    case UIF_TINFO_FILE_DATA_HEADER:
      // Only 1 has an effect, and no value takes a column off the list again. For any other value
      // the column setter still answers 0 while uif_table_set_info answers 4.
      if (first != 1) return column_call ? kDone : kRefused;
      // The index goes in from 0; merge_one adds 1 when it moves the index into the table's list.
      int_add(type == UIF_TINFO_FILE_DATA_COLUMN ? &r->file_data_columns : &r->file_data_headers,
              column);
      return kDone;
    case UIF_TINFO_TEXT_COLUMN: {
      uifTableColumnType* t = _uif_table_column_type_new(column, TBEM_TEXT, 0, nullptr, nullptr);
      // The list holds pointers to the column type records, and uif_table_info_free releases the
      // records along with the list.
      xar_alloc_or_append(&r->column_types, 1, sizeof t, 8, &t);
      return kDone;
    }
    case UIF_TINFO_CHECK_COLUMN: {
      const auto* labels = reinterpret_cast<ZelWchar* const*>(first);
      // Missing labels bring a warning, not a refusal: the column is still made, with two empty
      // labels.
      if (labels == nullptr) {
        _uif_print_diagnostic(UIF_DIAG_WARNING,
                              column_call ? "Table CheckMark Column %d: No Labels Set"
                                          : "Table CheckMark Column %d : No Labels set",
                              column);
      }
      uifTableColumnType* t =
          _uif_table_column_type_new(column, TBEM_CHECKBUTTON, 2, nullptr, nullptr);
      const ZelWchar* values[] = {u"0", u"1"};
      // Exactly two labels are read, the first for value "0" and the second for "1". A null entry
      // becomes an empty label, so labels {"No", null} give "No" and "".
      for (int32_t k = 0; k < 2; k++) {
        ZelWchar* value = zel_wstrdup(values[k]);
        ZelWchar* label = zel_wstrdup(labels != nullptr && labels[k] != nullptr ? labels[k] : u"");
        xar_alloc_or_append(&t->option_values, 1, sizeof value, 2, &value);
        xar_alloc_or_append(&t->option_labels, 1, sizeof label, 2, &label);
      }
      xar_alloc_or_append(&r->column_types, 1, sizeof t, 8, &t);
      return kDone;
    }
    case UIF_TINFO_OPTION_COLUMN: {
      int32_t n = static_cast<int32_t>(first);
      const auto* values = reinterpret_cast<ZelWchar* const*>(second);
      const auto* labels = reinterpret_cast<ZelWchar* const*>(third);
      // The number of options and the value array are checked before the column type record is
      // made, so a refusal leaves nothing to free.
      if (n < 1) {
        _uif_print_diagnostic(UIF_DIAG_ERROR,
                              column_call ? "%s Invalid Number of Options %d"
                                          : "%s invalid number of options: %d",
                              prefix, n);
        return kRefused;
      }
      if (values == nullptr) {
        _uif_print_diagnostic(UIF_DIAG_ERROR,
                              column_call ? "%s Option Names not specified" : "%s Option Names not set",
                              prefix);
        return kRefused;
      }
      uifTableColumnType* t =
          _uif_table_column_type_new(column, TBEM_OPTIONBUTTON, n, nullptr, nullptr);
      // Reads n entries from values, and n from labels when given. Null entries are stored as
      // empty strings instead of being left out, so value k and label k stay at the same position.
      for (int32_t k = 0; k < n; k++) {
        ZelWchar* value = zel_wstrdup(values[k] != nullptr ? values[k] : u"");
        xar_alloc_or_append(&t->option_values, 1, sizeof value, 8, &value);
        // Without labels nothing is appended, and option_labels stays as
        // _uif_table_column_type_new left it.
        if (labels != nullptr) {
          ZelWchar* label = zel_wstrdup(labels[k] != nullptr ? labels[k] : u"");
          xar_alloc_or_append(&t->option_labels, 1, sizeof label, 8, &label);
        }
      }
      xar_alloc_or_append(&r->column_types, 1, sizeof t, 8, &t);
      return kDone;
    }
    default:
      return kNotMine;
  }
}

// Has to name the same kinds as the switch in set_column_kind. A kind added only there would never
// be reached and would be reported as an invalid type. One added only here would make
// uif_table_set_info answer 4 with no message.
bool takes_column(int32_t type) {
  switch (type) {
    case UIF_TINFO_LABEL:
    case UIF_TINFO_EDITABLE:
    case UIF_TINFO_MULTI_LINE:
    case UIF_TINFO_JUSTIFY:
    case UIF_TINFO_FILE_DATA_COLUMN:
    case UIF_TINFO_FILE_DATA_HEADER:
    case UIF_TINFO_WIDTH:
    case UIF_TINFO_HEADER_JUSTIFY:
    case UIF_TINFO_TEXT_COLUMN:
    case UIF_TINFO_CHECK_COLUMN:
    case UIF_TINFO_OPTION_COLUMN:
      return true;
    default:
      return false;
  }
}

// The list in force: the creation list, then the record's indexes not in it.
void merge_one(int32_t** in_force, const int32_t* creation, const int32_t* given) {
  // A record without such a list says nothing about it, so the list in force stays as it is.
  if (given == nullptr) return;
  // The old list goes before creation is read, so the two must be separate lists.
  free_list(in_force);
  for (int32_t i = 0; i < count_of(creation); i++) int_add(in_force, creation[i]);
  for (int32_t i = 0; i < count_of(given); i++) {
    // Creation lists count from 1 and the record from 0, hence the added 1: creation {2} with
    // given {3} yields {2, 4}. Only the creation list is checked, so an index given twice is
    // stored twice.
    if (!_uif_table_index_listed(nullptr, given[i], creation)) int_add(in_force, given[i] + 1);
  }
}

void merge_file_data(Table_data* d, const uifTableConfig* r) {
  merge_one(&d->file_data_columns, d->creation_file_data_columns, r->file_data_columns);
  merge_one(&d->file_data_headers, d->creation_file_data_headers, r->file_data_headers);
  merge_one(&d->file_data_row_labels, d->creation_file_data_row_labels, r->file_data_row_labels);
}

// The table a record applies to, or none (the record freed) with the warning.
uifComponent* target(const char* what, const char* device, const char* component,
                     uifTableConfig** record) {
  // With either name null the lookup is skipped and the component counts as not found.
  uifComponent* c = device != nullptr && component != nullptr
                        ? _uif_find_component(device, component, UIF_SPACE_LIVE)
                        : nullptr;
  if (c == nullptr || c->class_id != UIF_INPUT_TABLE) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          c == nullptr ? "%s: component (%s,%s) not found"
                                       : "%s: component (%s,%s) is not an InputTable",
                          what, safe(device), safe(component));
    // Freeing here keeps the rule that an apply call uses up its record even when it fails. The
    // callers can then simply return 4.
    uif_table_info_free(record);
    return nullptr;
  }
  return c;
}

// Runs after the record's own modify, so the caller's options are applied over the record's
// settings, and are not tried if that modify failed. It also turns the nonzero success of
// _uif_component_modify into the 0 or 4 of the public calls.
int apply_options(uifComponent* c, bool first_ok, const uifAttribute* options, int32_t n) {
  if (!first_ok) return 4;
  if (options == nullptr || n <= 0) return 0;
  return _uif_component_modify(c, const_cast<uifAttribute*>(options), n) ? 0 : 4;
}

// A count fixed at creation wins over the record's. With creation 10, a given 5 reports the
// conflict and yields 10, and a given 0, meaning not set, yields 10 silently. With creation 0 the
// given number is used as it is. The message must hold two %s, for the device and the component.
int32_t visible_value(uifComponent* c, int32_t given, int32_t creation, const char* message) {
  if (creation > 0 && given != creation) {
    if (given != 0) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, message, c->device != nullptr ? c->device->name : "",
                            c->name);
    }
    return creation;
  }
  return given;
}

}  // namespace

uifTableConfig* uif_table_info_create(int32_t columns, int32_t rows) {
  if (columns < 0 || rows < 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid number of rows:(%d) or columns:(%d)", rows,
                          columns);
    return nullptr;
  }
  return make(columns, rows, true);
}

// Makes a record without row labels and with 0 rows, so setting a row label on it is refused for
// any index. A negative count answers null without a message, unlike uif_table_info_create.
uifTableConfig* uif_table_column_info_create(int32_t columns) {
  return columns < 0 ? nullptr : make(columns, 0, false);
}

// Takes the address of the caller's pointer so that it can null it. A second call on the same
// variable then does nothing.
void uif_table_info_free(uifTableConfig** record) {
  if (record == nullptr || *record == nullptr) return;
  uifTableConfig* r = *record;
  free_list(&r->editable);
  free_list(&r->multi_line);
  free_list(&r->justify);
  free_list(&r->header_justify);
  free_list(&r->widths);
  // The stored counts decide how many strings are freed, so columns and rows must not change after
  // the record is made.
  free_texts(r->labels, r->columns);
  free_texts(r->row_labels, r->rows);
  free_list(&r->file_data_columns);
  free_list(&r->file_data_headers);
  free_list(&r->file_data_row_labels);
  _uif_table_column_types_free(&r->column_types);
  rlsmem(r);
  *record = nullptr;
}

// Sorts the type first: column kinds have index checked as a column and go to set_column_kind, the
// row kinds check it as a row, and the table-wide kinds ignore it.
int uif_table_set_info(uifTableConfig* r, int32_t index, int32_t type, intptr_t first,
                       intptr_t second, intptr_t third) {
  const char* prefix = "uif_table_set_info:";
  if (r == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "%s NULL config info", prefix);
    return 4;
  }
  // Works as a range test because the three file-data codes are consecutive, 106 to 108. It keeps
  // a file-data column out of range from being reported, though the answer is still 4.
  bool file_data = type >= UIF_TINFO_FILE_DATA_COLUMN && type <= UIF_TINFO_FILE_DATA_ROW_LABEL;
  if (takes_column(type) && (index < 0 || index >= r->columns)) {
    if (!file_data) _uif_print_diagnostic(UIF_DIAG_ERROR, "%s invalid column number: %d", prefix, index);
    return 4;
  }
  if (takes_column(type)) {
    return set_column_kind(prefix, r, index, type, first, second, third, false) == kDone ? 0 : 4;
  }
  switch (type) {
    case UIF_TINFO_ROW_LABEL:
      if (index < 0 || index >= r->rows || r->row_labels == nullptr) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "%s invalid row number: %d", prefix, index);
        return 4;
      }
      rlsmem(r->row_labels[index]);
      r->row_labels[index] = zel_wstrdup(reinterpret_cast<const ZelWchar*>(first));
      r->row_labels_changed = 1;
      return 0;
    case UIF_TINFO_FILE_DATA_ROW_LABEL:
      if (first != 1 || index < 0 || index >= r->rows) return 4;
      int_add(&r->file_data_row_labels, index);
      return 0;
    case UIF_TINFO_VISIBLE_ROWS:
    case UIF_TINFO_VISIBLE_COLUMNS:
      // Refusing anything below 1 keeps 0 free to mean not set, which visible_value relies on.
      if (first < 1) {
        _uif_print_diagnostic(UIF_DIAG_ERROR,
                              type == UIF_TINFO_VISIBLE_ROWS ? "%s invalid visible_row count: %d"
                                                             : "%s invalid visible_column count: %d",
                              prefix, static_cast<int32_t>(first));
        return 4;
      }
      (type == UIF_TINFO_VISIBLE_ROWS ? r->visible_rows : r->visible_columns) =
          static_cast<int32_t>(first);
      return 0;
    case UIF_TINFO_CELL_FORMAT:
      // A record has one formatter for the whole table, not one per column, and a later call
      // replaces it.
      r->cell_format = reinterpret_cast<uifCellFormatFunc>(first);
      r->cell_format_data = reinterpret_cast<void*>(second);
      return 0;
    case UIF_TINFO_LOCKED_COLUMNS:
      if (first < 0) return 4;
      r->locked_columns = static_cast<int32_t>(first);
      return 0;
    default:
      _uif_print_diagnostic(UIF_DIAG_WARNING, "%s invalid attr_type: %d", prefix, type);
      return 4;
  }
}

// Unlike uif_table_set_info, checks the column before it looks at the type, so even the cell
// format, which belongs to the whole table, needs a valid column.
int uif_table_set_column_info(uifTableConfig* r, int32_t column, int32_t type, intptr_t first,
                              intptr_t second, intptr_t third) {
  const char* prefix = "uif_table_set_column_info:";
  if (r == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "%s NULL config info", prefix);
    return 4;
  }
  if (column < 0 || column >= r->columns) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "%s invalid column number: %d", prefix, column);
    return 4;
  }
  if (type == UIF_TINFO_CELL_FORMAT) {
    r->cell_format = reinterpret_cast<uifCellFormatFunc>(first);
    r->cell_format_data = reinterpret_cast<void*>(second);
    return 0;
  }
  // Widths are left out here, so a width given to this setter ends in the invalid type warning;
  // uif_table_set_info accepts it.
  bool column_kind = takes_column(type) && type != UIF_TINFO_WIDTH;
  Answer answer = column_kind
                      ? set_column_kind(prefix, r, column, type, first, second, third, true)
                      : kNotMine;
  if (answer == kNotMine) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "%s invalid attr_type: %d", prefix, type);
    return 4;
  }
  return answer == kDone ? 0 : 4;
}

// Sends only file-data lists, row labels, headers, widths and editable flags. The record's other
// settings take effect through uif_table_configure.
int uif_table_update(const char* device, const char* component, uifTableConfig** record,
                     const uifAttribute* options, int32_t option_count) {
  if (record == nullptr || *record == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "table update: NULL table_config");
    return 4;
  }
  uifComponent* c = target("table update", device, component, record);
  if (c == nullptr) return 4;
  uifTableConfig* r = *record;
  Table_data* d = _uif_table_data(c);
  // Writes to the table's data directly, ahead of the modify, and is not undone if the modify
  // fails.
  if (d != nullptr) merge_file_data(d, r);
  // A local that points at the record's labels. The attribute list holds its address, so it must
  // stay in scope until the modify has returned.
  uifTableLabelList header_list{r->columns, r->labels};
  std::vector<uifAttribute> list;
  // Setting one row label sends the whole array, including the entries that were never set.
  if (r->row_labels_changed) {
    list.push_back({UIF_TA_ROW_LABEL_ARRAY, reinterpret_cast<intptr_t>(r->row_labels), 0});
    list.push_back({UIF_TA_ROW_LABEL_COUNT, r->rows, 0});
  }
  // Sent every time, so the list is never empty.
  list.push_back({UIF_TA_FIT, 1, 0});
  if (r->labels_changed) {
    list.push_back({UIF_TA_HEADER_LIST, reinterpret_cast<intptr_t>(&header_list), 0});
  }
  if (count_of(r->widths) > 0) {
    list.push_back({UIF_TA_COLUMN_WIDTHS, reinterpret_cast<intptr_t>(r->widths), 0});
  }
  if (count_of(r->editable) > 0) {
    list.push_back({UIF_TA_COLUMN_EDITABLE, reinterpret_cast<intptr_t>(r->editable), 0});
  }
  bool ok = _uif_component_modify(c, list.data(), static_cast<int32_t>(list.size())) != 0;
  int result = apply_options(c, ok, options, option_count);
  uif_table_info_free(record);
  return result;
}

int uif_table_configure(const char* device, const char* component, uifTableConfig** record,
                        const uifAttribute* options, int32_t option_count) {
  if (record == nullptr || *record == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "table configure: NULL table_config");
    return 4;
  }
  uifComponent* c = target("table configure", device, component, record);
  if (c == nullptr) return 4;
  uifTableConfig* r = *record;
  // The inquiry writes its answer through the address in the attribute, hence a variable of
  // pointer size and not an int32_t.
  intptr_t columns = 0;
  uifAttribute ask{UIF_TA_ACTUAL_COLUMNS, reinterpret_cast<intptr_t>(&columns), 0};
  Table_data* d = _uif_table_data(c);
  // From here on each early return has to free the record itself, since target does so only for
  // its own failures.
  if (d == nullptr || !_uif_component_inquire(c, &ask, 1)) {
    uif_table_info_free(record);
    return 4;
  }
  // Comes before the check of the column count, so it has taken effect even when the configuration
  // is then refused.
  _uif_table_edit_guard_clear(c);
  int32_t resource_columns = 0;
  for (int32_t i = 0; i < count_of(c->attributes); i++) {
    // Masking the inherit bit lets an inherited entry count like a direct one. If several match,
    // the last one wins.
    if ((c->attributes[i].id & ~UIF_INHERIT_BIT) == UIF_TA_ACTUAL_COLUMNS) {
      resource_columns = static_cast<int32_t>(c->attributes[i].value);
    }
  }
  // Refuses only a number that matches neither the attribute nor the current table. With 5 in the
  // attributes and 7 columns now, 5 and 7 pass and 6 fails. Without such an attribute any number
  // passes.
  if (resource_columns != 0 && r->columns != resource_columns && r->columns != columns) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "table_configure: wrong number of columns %d;%d",
                          static_cast<int32_t>(columns), r->columns);
    uif_table_info_free(record);
    return 4;
  }
  merge_file_data(d, r);
  uifCellFormat format{r->cell_format, r->cell_format_data};
  // Unlike the update, this puts entries in even where the record has nothing, so null lists and
  // zeros are sent too. Selection and row count are cleared ahead of the new column number and the
  // settings that depend on it.
  std::vector<uifAttribute> list{
      {UIF_TA_SELECTION, 0, 0},
      {UIF_TA_EDITED_CELLS, 1, 0},
      {UIF_TA_NUM_ROWS, 0, 0},
      {UIF_TA_ACTUAL_COLUMNS, r->columns, 0},
      {UIF_TA_HEADER_ARRAY, reinterpret_cast<intptr_t>(r->labels), 0},
      {UIF_TA_COLUMN_EDITABLE, reinterpret_cast<intptr_t>(r->editable), 0},
      {UIF_TA_COLUMN_MULTILINE, reinterpret_cast<intptr_t>(r->multi_line), 0},
      {UIF_TA_COLUMN_JUSTIFY, reinterpret_cast<intptr_t>(r->justify), 0},
      {UIF_TA_HEADER_JUSTIFY, reinterpret_cast<intptr_t>(r->header_justify), 0},
      {UIF_TA_LOCKED_COLUMNS, r->locked_columns, 0}};
  // A record made without row labels falls back to those the table was created with, provided the
  // table shows labels.
  if (r->row_labels != nullptr) {
    list.push_back({UIF_TA_ROW_LABEL_ARRAY, reinterpret_cast<intptr_t>(r->row_labels), 0});
    list.push_back({UIF_TA_ROW_LABEL_COUNT, r->rows, 0});
  } else if (d->labels_shown) {
    list.push_back({UIF_TA_ROW_LABELS, reinterpret_cast<intptr_t>(d->creation_row_labels), 0});
  }
  int32_t rows = visible_value(
      c, r->visible_rows, d->creation_visible_rows,
      "InputTable: UIF_VISIBLE_ROWS conflicts with resource file for (%s,%s)");
  int32_t shown_columns = visible_value(
      c, r->visible_columns, d->creation_visible_columns,
      "InputTable: UIF_VISIBLE_COLUMNS conflicts with resource file for (%s,%s)");
  list.push_back({UIF_TA_VISIBLE_ROWS, rows, 0});
  list.push_back({UIF_TA_VISIBLE_COLUMNS, shown_columns, 0});
  list.push_back({UIF_TA_COLUMN_WIDTHS, reinterpret_cast<intptr_t>(r->widths), 0});
  list.push_back({UIF_TA_CELL_FORMAT, reinterpret_cast<intptr_t>(&format), 0});
  list.push_back({UIF_TA_COLUMN_TYPE, reinterpret_cast<intptr_t>(r->column_types), 0});
  bool ok = _uif_component_modify(c, list.data(), static_cast<int32_t>(list.size())) != 0;
  int result = apply_options(c, ok, options, option_count);
  // Only now, after both modify calls, can the record go, because the list points at its arrays.
  uif_table_info_free(record);
  return result;
}
