// The InputTable class on the core side: the model in Table_data, the
// create, modify, inquire, manage, unmanage and destroy operations, the
// navigate, edit and begin-edit events and the cell-format bridge.
#include "uif/widgets/uiftable.h"

#include <vector>

#include "files/pathforms.h"
#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifconv.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifextreg.h"

namespace {

// The table whose edit event is now being dispatched, or null. It is compared as a pointer and
// never followed, so it can be checked after the table itself is gone.
uifComponent* s_edit_guard = nullptr;
// One answer record shared by all tables: the next row-label inquiry overwrites it, and its label
// pointer is borrowed from the table, so it goes stale once that table stores new labels.
uifTableLabelList s_row_label_answer{};

const char* device_name(const uifComponent* c) {
  return c != nullptr && c->device != nullptr && c->device->name != nullptr ? c->device->name
                                                                            : "";
}
const char* component_name(const uifComponent* c) {
  return c != nullptr && c->name != nullptr ? c->name : "";
}

// The count macro wants the address of the list variable. A null list counts as 0, so loops
// bounded by this function skip absent lists without a test of their own.
int32_t count_of(const void* list) { return list != nullptr ? XAR_COUNT(&list) : 0; }

// A null or empty list gives a null copy, so an empty list and an absent one look the same
// afterwards.
int32_t* int_list_copy(const int32_t* list) {
  int32_t* copy = nullptr;
  int32_t n = count_of(list);
  if (n > 0) xar_alloc_or_append(&copy, n, sizeof(int32_t), 8, list);
  return copy;
}
// One element here is a pair of integers, so the count is in pairs: a list counted as 3 holds 6
// integers, and pair i sits at 2 * i and 2 * i + 1.
int32_t* pair_list_copy(const int32_t* list) {
  int32_t* copy = nullptr;
  int32_t n = count_of(list);
  if (n > 0) xar_alloc_or_append(&copy, n, 2 * sizeof(int32_t), 8, list);
  return copy;
}

// Takes the address of the list variable, passed untyped so that lists of different element types
// can share it. It releases the array alone; strings or records that the elements point to must be
// freed first.
void free_list(void* list_address) {
  if (*static_cast<void**>(list_address) != nullptr) XAR_FREE(list_address);
}

ZelWchar** wide_list_copy(ZelWchar* const* list) {
  ZelWchar** copy = nullptr;
  for (int32_t i = 0; i < count_of(list); i++) {
    ZelWchar* text = zel_wstrdup(list[i]);
    xar_alloc_or_append(&copy, 1, sizeof text, 8, &text);
  }
  return copy;
}
// The strings go first, because their pointers are read from the array that is freed last.
void wide_list_free(ZelWchar*** list) {
  for (int32_t i = 0; i < count_of(*list); i++) rlsmem((*list)[i]);
  free_list(list);
}

const uifBackend* backend() { return _uif_backend(); }

// A path-form copy by whether the 1-based number is in the list.
ZelWchar* listed_copy(const ZelWchar* text, int32_t index, const int32_t* list, int32_t direction) {
  // The result is a fresh allocation that the caller must free, or null for null text. Direction 1
  // turns backslashes into slashes for a listed index; other values convert the opposite way.
  if (text == nullptr) return nullptr;
  if (!_uif_table_index_listed(nullptr, index, list)) return zel_wstrdup(text);
  const ZelWchar* converted = direction == 1 ? zel_path_backslash_to_slash(text)
                                             : zel_path_slash_to_backslash(text);
  // If the conversion yields nothing, the text is copied as it was, so a listed entry keeps its
  // label.
  return zel_wstrdup(converted != nullptr ? converted : text);
}

uifTableColumnType* text_type(int32_t column) {
  return _uif_table_column_type_new(column, TBEM_TEXT, 0, nullptr, nullptr);
}

// Grows a column-type list to hold the column, new slots text records.
void grow_types(uifTableColumnType*** list, int32_t column) {
  // Keeps the rule that a slot's position equals its record's column. A list of 2 grown for column
  // 4 gains text records for columns 2, 3 and 4; a list that is already long enough is left alone.
  while (count_of(*list) <= column) {
    uifTableColumnType* type = text_type(count_of(*list));
    xar_alloc_or_append(list, 1, sizeof type, 8, &type);
  }
}

// Matches on the column stored in the record, not on its position, so the base need not be ordered
// by column.
bool base_has_column(uifTableColumnType* const* base, int32_t column) {
  for (int32_t i = 0; i < count_of(base); i++) {
    if (base[i] != nullptr && base[i]->column == column) return true;
  }
  return false;
}

// Fills up to and including the column with left justification, so the list can then be indexed
// directly by that column.
void grow_justify(int32_t** list, int32_t column) {
  int32_t left = UIF_JUSTIFY_LEFT;
  while (count_of(*list) <= column) xar_alloc_or_append(list, 1, sizeof left, 8, &left);
}

bool pairs_name(const int32_t* pairs, int32_t column) {
  for (int32_t i = 0; i < count_of(pairs); i++) {
    if (pairs[2 * i] == column) return true;
  }
  return false;
}

// The check-button and option-button records of CheckColumns and
// OptionColumns entries.
uifTableColumnType** types_of_entries(const uifColumnEntry* entries, bool options) {
  // The caller owns the returned list and its records. The appliers copy from it, so it has to be
  // freed after use with _uif_table_column_types_free.
  uifTableColumnType** made = nullptr;
  for (int32_t i = 0; i < count_of(entries); i++) {
    ZelWchar* const* texts = entries[i].strings;
    int32_t n = count_of(texts);
    uifTableColumnType* type = nullptr;
    if (!options) {
      // A check button has two fixed cell values, "0" and "1"; the entry's strings supply just the
      // labels for them, in that order.
      ZelWchar zero[] = {u'0', 0};
      ZelWchar one[] = {u'1', 0};
      ZelWchar* values[] = {zero, one};
      type = _uif_table_column_type_new(entries[i].column, TBEM_CHECKBUTTON, 2, nullptr, nullptr);
      for (ZelWchar* v : values) {
        ZelWchar* copy = zel_wstrdup(v);
        xar_alloc_or_append(&type->option_values, 1, sizeof copy, 2, &copy);
      }
      // Two labels are stored even if fewer were given, with empty text for the missing ones, so
      // the label list stays as long as the value list and the count of 2 holds.
      for (int32_t k = 0; k < 2; k++) {
        ZelWchar* copy = zel_wstrdup(k < n ? texts[k] : u"");
        xar_alloc_or_append(&type->option_labels, 1, sizeof copy, 2, &copy);
      }
    } else {
      // The strings alternate value and label, so the number of options is half their count. Five
      // strings give 5 / 2 = 2 options, and the loop stops before the unpaired fifth.
      type = _uif_table_column_type_new(entries[i].column, TBEM_OPTIONBUTTON, n / 2, nullptr,
                                        nullptr);
      for (int32_t k = 0; k + 1 < n; k += 2) {
        ZelWchar* value = zel_wstrdup(texts[k]);
        ZelWchar* label = zel_wstrdup(texts[k + 1]);
        xar_alloc_or_append(&type->option_values, 1, sizeof value, 8, &value);
        xar_alloc_or_append(&type->option_labels, 1, sizeof label, 8, &label);
      }
    }
    xar_alloc_or_append(&made, 1, sizeof type, 8, &type);
  }
  return made;
}

// Converted copies of column labels: an xarray, or a plain array of n.
ZelWchar** header_copies(uifComponent* c, ZelWchar* const* labels, int32_t n) {
  // The labels are numbered from 0 by column, and those in the table's file-data header list are
  // converted with direction 0. The file-data list must therefore be in place before this runs.
  ZelWchar** copies = nullptr;
  for (int32_t i = 0; i < n; i++) {
    ZelWchar* copy = _uif_table_header_text_copy(c, labels[i], i, 0);
    xar_alloc_or_append(&copies, 1, sizeof copy, 8, &copy);
  }
  return copies;
}

// Sorts one creation attribute into up to three places: the model, the list for the back end, and
// the caller's pointers. Headers and row labels take the last way because their conversion depends
// on the column count and the file-data lists, which may come later in the attribute list.
void apply_create_attribute(uifComponent* c, Table_data* d, const uifAttribute& a,
                            std::vector<uifAttribute>& out, int32_t* item_count,
                            ZelWchar*** headers, ZelWchar*** header_array, ZelWchar*** row_labels) {
  int32_t v = static_cast<int32_t>(a.value);
  switch (a.id) {
    case UIF_TA_SENSITIVE:
      // Kept, and also handed to the back end so that the control itself
      // refuses input while the table is insensitive.
      d->sensitive = v;
      out.push_back(a);
      break;
    case UIF_TA_VISIBLE_ITEM_COUNT:
      // Zero and negative counts are ignored, so the caller's default stays in force.
      if (v > 0) *item_count = v;
      break;
    case UIF_TA_VISIBLE_COLUMNS:
    case UIF_TA_VISIBLE_ROWS: {
      bool columns = a.id == UIF_TA_VISIBLE_COLUMNS;
      if (v < 1) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, columns ? "InputTable: visible columns too small (%d)"
                                                      : "InputTable: visible rows too small (%d)",
                              v);
      } else if (columns) {
        d->visible_columns = d->creation_visible_columns = v;
      } else {
        d->visible_rows = d->creation_visible_rows = v;
      }
      out.push_back(a);
      break;
    }
    case UIF_TA_ACTUAL_COLUMNS:
      // While this is positive, a modification that asks for another column count is refused,
      // unless a row count came before it in the same attribute list.
      d->fixed_columns = v;
      if (v < 1) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "Table (%s,%s): cannot create with %d columns",
                              device_name(c), component_name(c), v);
      } else {
        // A rejected count never gets here, so the default column count stays and creation_columns
        // is not set by it.
        d->creation_columns = d->columns = v;
        out.push_back(a);
      }
      break;
    case UIF_TA_COLUMN_WIDTHS:
      free_list(&d->column_widths);
      free_list(&d->creation_column_widths);
      // Two separate copies are needed: the first is replaced when widths are modified, while the
      // second stays as given and is merged into each later set of widths.
      d->column_widths = pair_list_copy(reinterpret_cast<const int32_t*>(a.value));
      d->creation_column_widths = pair_list_copy(reinterpret_cast<const int32_t*>(a.value));
      out.push_back(a);
      break;
    case UIF_TA_SELECTION_TYPE:
      d->selection_type = v;
      break;
    case UIF_TA_HEADER_ARRAY:
      // A null value leaves the pointer as it was, so it does not cancel a header array given
      // earlier in the list.
      if (a.value != 0) *header_array = reinterpret_cast<ZelWchar**>(a.value);
      break;
    case UIF_TA_HEADERS:
      if (a.value != 0) *headers = reinterpret_cast<ZelWchar**>(a.value);
      break;
    case UIF_TA_ROW_LABELS:
      if (a.value != 0) *row_labels = reinterpret_cast<ZelWchar**>(a.value);
      break;
    case UIF_TA_HELP_TEXT:
      rlsmem(c->help_text);
      c->help_text = zel_wstrdup(reinterpret_cast<const ZelWchar*>(a.value));
      break;
    case UIF_TA_COLUMN_JUSTIFY:
    case UIF_TA_HEADER_JUSTIFY: {
      bool header = a.id == UIF_TA_HEADER_JUSTIFY;
      const auto* pairs = reinterpret_cast<const int32_t*>(a.value);
      int32_t** creation = header ? &d->creation_header_justify : &d->creation_column_justify;
      // The list in force is indexed by column, while the creation copy stays in pairs. The pairs
      // still tell which columns were named at creation, which the filled-up list cannot, and the
      // rebuild on modification needs that.
      _uif_table_apply_justify(header ? &d->header_justify : &d->column_justify, pairs, nullptr);
      free_list(creation);
      *creation = pair_list_copy(pairs);
      break;
    }
    case UIF_TA_NO_AUTO_SIZE:
      // The presence of the attribute is what counts; its value is not looked at.
      d->auto_size = 0;
      out.push_back(a);
      break;
    case UIF_TA_LOCKED_COLUMNS:
      if (v < 0) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "InputTable: Locked Columns cannot be negative (%d)",
                              v);
      } else {
        d->creation_locked_columns = v;
        out.push_back(a);
      }
      break;
    case UIF_TA_CHECK_COLUMNS:
    case UIF_TA_OPTION_COLUMNS: {
      uifTableColumnType** made = types_of_entries(
          reinterpret_cast<const uifColumnEntry*>(a.value), a.id == UIF_TA_OPTION_COLUMNS);
      // With no base list nothing is protected, so a later entry for a column replaces an earlier
      // one. Check and option columns gather in the same creation list, and the records are
      // copied, so the temporary ones are freed at once.
      _uif_table_apply_column_types(&d->creation_column_types, made, nullptr);
      _uif_table_column_types_free(&made);
      break;
    }
    case UIF_TA_FILE_DATA_COLUMNS:
    case UIF_TA_FILE_DATA_HEADERS:
    case UIF_TA_FILE_DATA_ROW_LABELS: {
      // The same values are kept twice. The list in force is the one the text conversions read,
      // and both old lists are freed first so that a repeated attribute replaces the earlier one.
      const auto* list = reinterpret_cast<const int32_t*>(a.value);
      int32_t** creation = a.id == UIF_TA_FILE_DATA_COLUMNS   ? &d->creation_file_data_columns
                           : a.id == UIF_TA_FILE_DATA_HEADERS ? &d->creation_file_data_headers
                                                              : &d->creation_file_data_row_labels;
      int32_t** in_force = a.id == UIF_TA_FILE_DATA_COLUMNS   ? &d->file_data_columns
                           : a.id == UIF_TA_FILE_DATA_HEADERS ? &d->file_data_headers
                                                              : &d->file_data_row_labels;
      free_list(creation);
      free_list(in_force);
      *creation = int_list_copy(list);
      *in_force = int_list_copy(list);
      break;
    }
    default:
      out.push_back(a);
  }
}

void free_table_data(Table_data* d) {
  // Lists of strings are released together with their strings, column types through their own
  // function and plain integer lists directly. The record goes last because it holds all these
  // pointers; the component's help text is not part of it.
  wide_list_free(&d->row_labels);
  wide_list_free(&d->creation_row_labels);
  free_list(&d->column_justify);
  free_list(&d->creation_column_justify);
  free_list(&d->header_justify);
  free_list(&d->creation_header_justify);
  free_list(&d->creation_file_data_columns);
  free_list(&d->creation_file_data_headers);
  free_list(&d->creation_file_data_row_labels);
  free_list(&d->file_data_columns);
  free_list(&d->file_data_headers);
  free_list(&d->file_data_row_labels);
  free_list(&d->column_widths);
  free_list(&d->creation_column_widths);
  _uif_table_column_types_free(&d->column_types);
  _uif_table_column_types_free(&d->creation_column_types);
  wide_list_free(&d->row_names);
  wide_list_free(&d->column_names);
  rlsmem(d);
}

}  // namespace

// The class check comes before the cast, since class_data is untyped. Callers can pass a null
// component or one of another class and get null back, which they treat as nothing to do.
Table_data* _uif_table_data(uifComponent* table) {
  return table != nullptr && table->class_id == UIF_INPUT_TABLE
             ? static_cast<Table_data*>(table->class_data)
             : nullptr;
}

// ---- model helpers ----

int _uif_table_valid_cell(int32_t rows, int32_t columns, int32_t row, int32_t column,
                          int32_t selection_type) {
  // Type 1 wants a single cell, type 2 a whole row with column -1 and type 3 a whole column with
  // row -1. In a table of 3 rows, (2,-1) is valid for type 2 but not for type 1. With other types
  // nothing is valid.
  bool row_in = row >= 0 && row < rows;
  bool column_in = column >= 0 && column < columns;
  switch (selection_type) {
    case 1:
      return row_in && column_in;
    case 2:
      return column == -1 && row_in;
    case 3:
      return row == -1 && column_in;
    default:
      return 0;
  }
}

// Follows an index through an insertion (positive delta) or removal (negative delta) at position.
// With 2 inserted at 3, index 5 becomes 7. With 2 removed at 3, index 5 becomes 3, and index 4,
// itself removed, also lands on 3. Indexes before the position do not move.
int32_t _uif_table_shift_index(int32_t index, int32_t delta, int32_t position, int32_t count) {
  int32_t result = index;
  if (delta > 0) {
    if (index >= position) result = index + delta;
  } else if (delta < 0) {
    if (index >= position - delta) {
      result = index + delta;
    } else if (index >= position) {
      result = position;
    }
  }
  // The bounds are applied last. A negative index moves to 0 if there are entries; one past the
  // end moves to the last. With a count of 0 the result is -1, which means no current entry.
  if (result < 0 && count > 0) result = 0;
  if (result >= count) result = count - 1;
  return result;
}

uifTableColumnType* _uif_table_column_type_new(int32_t column, int32_t method, int32_t count,
                                               ZelWchar* const* values, ZelWchar* const* labels) {
  auto* type = static_cast<uifTableColumnType*>(getmem(sizeof(uifTableColumnType)));
  type->column = column;
  type->edit_method = method;
  type->option_count = count;
  // Both lists are copied with their strings, so the record shares nothing with the caller's
  // lists. Null lists stay null and can be appended to afterwards, as the check and option
  // builders do.
  type->option_values = values != nullptr ? wide_list_copy(values) : nullptr;
  type->option_labels = labels != nullptr ? wide_list_copy(labels) : nullptr;
  return type;
}

void _uif_table_column_type_free(uifTableColumnType* type) {
  if (type == nullptr) return;
  wide_list_free(&type->option_values);
  wide_list_free(&type->option_labels);
  rlsmem(type);
}

void _uif_table_column_types_free(uifTableColumnType*** list) {
  for (int32_t i = 0; i < count_of(*list); i++) _uif_table_column_type_free((*list)[i]);
  free_list(list);
}

// Lays copies of the records over the list, except for columns that the base names. The records
// must not belong to the list being changed, because the old slot is freed before the new one is
// copied from its record.
void _uif_table_apply_column_types(uifTableColumnType*** list, uifTableColumnType* const* records,
                                   uifTableColumnType* const* base) {
  for (int32_t i = 0; i < count_of(records); i++) {
    const uifTableColumnType* r = records[i];
    if (r == nullptr || r->column < 0) continue;
    // Growth comes before the base check, so the list reaches the column even when the base keeps
    // the record from being applied.
    grow_types(list, r->column);
    if (base_has_column(base, r->column)) continue;
    _uif_table_column_type_free((*list)[r->column]);
    (*list)[r->column] = _uif_table_column_type_new(r->column, r->edit_method, r->option_count, r->option_values,
                                                    r->option_labels);
  }
}

// Works in three layers: text everywhere, then the creation types, then the given records where
// creation has no say. A column left out of the new records thus falls back to its creation type
// or to text, instead of keeping the type of an earlier modification.
void _uif_table_rebuild_column_types(Table_data* d, uifTableColumnType* const* records) {
  for (int32_t i = 0; i < count_of(d->column_types); i++) {
    _uif_table_column_type_free(d->column_types[i]);
    d->column_types[i] = text_type(i);
  }
  for (int32_t i = 0; i < count_of(d->creation_column_types); i++) {
    const uifTableColumnType* r = d->creation_column_types[i];
    // The creation list can be longer than the list in force, so the slot has to exist before it
    // is freed and replaced.
    grow_types(&d->column_types, i);
    _uif_table_column_type_free(d->column_types[i]);
    d->column_types[i] = _uif_table_column_type_new(r->column, r->edit_method, r->option_count, r->option_values,
                                                    r->option_labels);
  }
  _uif_table_apply_column_types(&d->column_types, records, d->creation_column_types);
}

// Each pair is a column and its justification. A pair for column 2 on an empty list makes three
// entries, with 0 and 1 left-justified. Columns named in base still get a slot, but their value is
// not changed.
void _uif_table_apply_justify(int32_t** list, const int32_t* pairs, const int32_t* base) {
  for (int32_t i = 0; i < count_of(pairs); i++) {
    int32_t column = pairs[2 * i];
    if (column < 0) continue;
    grow_justify(list, column);
    if (!pairs_name(base, column)) (*list)[column] = pairs[2 * i + 1];
  }
}

// The reset to left drops what earlier modifications set. The creation pairs are then laid on
// without a base and serve as the base for the new pairs, so a justification set at creation
// cannot be overridden.
void _uif_table_rebuild_justify(int32_t** list, const int32_t* creation, const int32_t* pairs) {
  for (int32_t i = 0; i < count_of(*list); i++) (*list)[i] = UIF_JUSTIFY_LEFT;
  _uif_table_apply_justify(list, creation, nullptr);
  _uif_table_apply_justify(list, pairs, creation);
}

// Returns a new list that the caller owns, in which creation widths win. Given pairs (0,10) and
// (2,20) with creation pairs (2,15) and (3,8), the result is (0,10), (2,15), (3,8).
int32_t* _uif_table_merge_widths(const int32_t* given, const int32_t* creation) {
  int32_t* merged = pair_list_copy(given);
  for (int32_t i = 0; i < count_of(creation); i++) {
    bool found = false;
    // The search goes on after a match, so a column that was given twice gets the creation width
    // in both places.
    for (int32_t k = 0; k < count_of(merged); k++) {
      if (merged[2 * k] == creation[2 * i]) {
        merged[2 * k + 1] = creation[2 * i + 1];
        found = true;
      }
    }
    if (!found) xar_alloc_or_append(&merged, 1, 2 * sizeof(int32_t), 8, &creation[2 * i]);
  }
  return merged;
}

// The creation labels take the first rows and the given labels fill the rest by the same index.
// With 2 creation labels and A, B, C given, the rows show both creation labels and then C. The old
// list is freed first, so labels must not point into d->row_labels.
int32_t _uif_table_store_row_labels(Table_data* d, ZelWchar* const* labels, int32_t n) {
  wide_list_free(&d->row_labels);
  int32_t creation = count_of(d->creation_row_labels);
  int32_t shown = 0;
  for (int32_t i = 0; i < n; i++) {
    const ZelWchar* from = i < creation ? d->creation_row_labels[i]
                                        : (labels != nullptr ? labels[i] : nullptr);
    ZelWchar* copy = zel_wstrdup(from);
    // One existing label is enough to show the label column. Rows without text still get a null
    // entry, so that list positions match row numbers; with n at 0 the list is emptied and labels
    // are hidden.
    if (copy != nullptr) shown = 1;
    xar_alloc_or_append(&d->row_labels, 1, sizeof copy, 8, &copy);
  }
  d->labels_shown = shown;
  return shown;
}

// The caller frees the result. Anything that is not an input table gives null, because the list of
// file-data headers is held in the table's model.
ZelWchar* _uif_table_header_text_copy(uifComponent* table, const ZelWchar* text, int32_t column,
                                      int32_t direction) {
  Table_data* d = _uif_table_data(table);
  return d != nullptr ? listed_copy(text, column, d->file_data_headers, direction) : nullptr;
}

ZelWchar* _uif_table_row_label_text_copy(uifComponent* table, const ZelWchar* text, int32_t row,
                                         int32_t direction) {
  Table_data* d = _uif_table_data(table);
  return d != nullptr ? listed_copy(text, row, d->file_data_row_labels, direction) : nullptr;
}

// ---- edit guard and events ----

void _uif_table_edit_guard_set(uifComponent* table) { s_edit_guard = table; }
uifComponent* _uif_table_edit_guard_get() { return s_edit_guard; }
void _uif_table_edit_guard_clear(uifComponent* table) {
  // The guard is released just by the table that holds it, so destroying another table inside an
  // edit handler does not look like a change to the one being edited.
  if (s_edit_guard == table) s_edit_guard = nullptr;
}

int _uif_table_navigate(uifComponent* table, int32_t row, int32_t column, int32_t by_user) {
  Table_data* d = _uif_table_data(table);
  if (d == nullptr) return 0;
  // The cell is stored before the event goes out, so a handler that inquires sees the new
  // position. It is also stored when no event follows, as for an insensitive table or row -1.
  d->current_row = row;
  d->current_column = column;
  if (d->sensitive && row != -1) {
    // Kind 1 marks a move by the user and kind 2 one made by the program.
    uifNavigateData data{row, column, by_user ? 1 : 2};
    _uif_dispatch_event(table, UIF_REASON_NAVIGATE, &data);
  }
  return 1;
}

// Returns 1 if the table outlived its edit handler and 0 otherwise. After 0 the caller must not
// use the table pointer, since the handler may have destroyed it.
int _uif_table_edit(uifComponent* table, const uifCellPos* cell) {
  if (table == nullptr) return 0;
  uifCellPos pos = cell != nullptr ? *cell : uifCellPos{0, 0};
  _uif_table_edit_guard_set(table);
  _uif_dispatch_event(table, UIF_REASON_EDIT, &pos);
  // _uifTableDestroy clears the guard, so a mismatch here shows that the table was destroyed
  // meanwhile. From this point the pointer is used for comparison alone.
  if (_uif_table_edit_guard_get() != table) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Structure Change to table:  within UIF_EDIT callback");
    return 0;
  }
  _uif_table_edit_guard_clear(table);
  return 1;
}

int _uif_table_begin_edit(uifComponent* table, const uifCellPos* cell) {
  if (table == nullptr) return 0;
  uifCellPos pos = cell != nullptr ? *cell : uifCellPos{0, 0};
  // The handler's answer is reduced to 0 or 1. The position is a local copy, with (0,0) standing
  // in for a null cell, so its address is good just for the length of the dispatch.
  return _uif_dispatch_event(table, UIF_REASON_BEGIN_EDIT, &pos) ? 1 : 0;
}

const ZelWchar* _uif_table_call_format_cb(uifComponent* table, const ZelWchar* text,
                                          int32_t* display_code) {
  Table_data* d = _uif_table_data(table);
  // The default code stands if there is no callback or the callback leaves it alone; the text then
  // follows the column's own justification.
  int32_t code = TB_JUSTIFY_COLUMN;
  const ZelWchar* shown = text;
  if (d != nullptr && d->cell_format != nullptr) {
    uifCallbackInfo info{table, -1, nullptr};
    // The callback is stored under a generic function type and has to be cast back to its real
    // type before the call. The text it returns is passed on uncopied.
    auto format = reinterpret_cast<uifCellFormatFunc>(d->cell_format);
    shown = format(text, d->cell_format_data, &info, &code);
  }
  if (display_code != nullptr) *display_code = code;
  return shown;
}

int32_t _uif_table_nav_kind(const uifNavigateData* data) {
  return data != nullptr ? data->kind : 0;
}

// ---- class operations ----

void* _uifTableCreate(void* parent_handle, const char* name, uifComponent* component,
                      uifAttribute* attributes, int32_t count) {
  if (component == nullptr) return nullptr;
  // List fields that are not assigned here are later tested against null and appended to, so this
  // code depends on getmem returning zeroed memory.
  auto* d = static_cast<Table_data*>(getmem(sizeof(Table_data)));
  d->component = component;
  // Row -1 means that there is no current cell yet. The 5 columns are a default for the model and
  // do not count as a column count given at creation.
  d->current_row = -1;
  d->columns = 5;
  d->sensitive = 1;
  d->auto_size = 1;
  d->selection_type = 1;
  // The model is attached before the attributes are read, because the text conversions below find
  // it through the component.
  component->class_data = d;

  std::vector<uifAttribute> out;
  int32_t item_count = 8;
  ZelWchar** headers = nullptr;
  ZelWchar** header_array = nullptr;
  ZelWchar** row_labels = nullptr;
  bool sensitive_given = false;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    sensitive_given |= attributes[i].id == UIF_TA_SENSITIVE;
    apply_create_attribute(component, d, attributes[i], out, &item_count, &headers, &header_array,
                           &row_labels);
  }
  // Taken after the loop, since growing the list may move it. The list remains the model's
  // property and is lent to the back end for the call.
  out.push_back({UIF_TA_COLUMN_TYPE, reinterpret_cast<intptr_t>(d->creation_column_types), 0});
  out.push_back({UIF_TA_VISIBLE_ITEM_COUNT, item_count, 0});
  out.push_back({UIF_TA_SELECTION_TYPE, d->selection_type, 0});
  _uif_table_rebuild_column_types(d, nullptr);

  ZelWchar** header_copy = nullptr;
  // The counted header list wins over the plain array, even when it is empty. The plain array
  // carries no length, so it is read just when a valid column count was given at creation; without
  // one it is ignored.
  if (headers != nullptr && count_of(headers) > 0) {
    header_copy = header_copies(component, headers, count_of(headers));
    out.push_back({UIF_TA_HEADERS, reinterpret_cast<intptr_t>(header_copy), 0});
  } else if (headers == nullptr && header_array != nullptr && d->creation_columns > 0) {
    header_copy = header_copies(component, header_array, d->creation_columns);
    out.push_back({UIF_TA_HEADER_ARRAY, reinterpret_cast<intptr_t>(header_copy), 0});
  }
  if (row_labels != nullptr) {
    for (int32_t i = 0; i < count_of(row_labels); i++) {
      // The converted labels are kept as the creation set, which later label changes cannot
      // override. The labels in force are then built from that set.
      ZelWchar* copy = _uif_table_row_label_text_copy(component, row_labels[i], i, 0);
      xar_alloc_or_append(&d->creation_row_labels, 1, sizeof copy, 8, &copy);
    }
    _uif_table_store_row_labels(d, d->creation_row_labels, count_of(d->creation_row_labels));
  }

  const uifBackend* b = backend();
  void* handle = b != nullptr && b->NtTableCreate != nullptr
                     ? b->NtTableCreate(parent_handle, name, component, out.data(),
                                        static_cast<int32_t>(out.size()))
                     : nullptr;
  // An explicitly given sensitivity is applied once more to the finished control; without one the
  // control keeps its own initial state.
  if (handle != nullptr && sensitive_given && b->NtTableSetSensitive != nullptr) {
    b->NtTableSetSensitive(handle, d->sensitive);
  }
  // The header copies live just until here, so the back end must have taken what it needs from
  // them before returning. Table_data keeps no headers.
  wide_list_free(&header_copy);
  return handle;
}

namespace {

// The per-call state of a modification.
struct ModifyState {
  // The cell named most recently in the attribute list, counted from 0. Later attributes such as a
  // typed value refer to it, so the order in which the caller lists them matters.
  int32_t named_row = -1;
  int32_t named_column = -1;
  // Where rows are inserted or removed; -1 until a cell attribute names the place.
  int32_t first_changed_row = -1;
  // For the new counts and the label count, -1 means not given, because 0 is a valid request that
  // empties the table or its labels.
  int32_t new_rows = -1;
  int32_t new_columns = -1;
  int32_t row_delta = 0;
  int32_t column_delta = 0;
  int32_t insert_position = -1;
  int32_t label_count = -1;
  ZelWchar* const* labels = nullptr;
  int32_t item_count = 0;
  // Set once a row count was read; from then on a differing column count is accepted for a table
  // with fixed columns.
  bool rows_seen = false;
  bool relayout = false;
  bool fit = false;
  bool abort = false;
  // The result of a call made directly to the back end, returned if nothing is left to pass on.
  int stub_result = 0;
};

bool named_valid(const Table_data* d, const ModifyState& s) {
  // Checks for a single cell whatever the table's selection type, since editing and typed values
  // need a real row and column.
  return _uif_table_valid_cell(d->rows, d->columns, s.named_row, s.named_column, 1) != 0;
}

void modify_attribute(uifComponent* c, Table_data* d, void* handle, const uifAttribute& a,
                      ModifyState& s, std::vector<uifAttribute>& out) {
  const uifBackend* b = backend();
  int32_t v = static_cast<int32_t>(a.value);
  switch (a.id) {
    case UIF_TA_SENSITIVE:
      // Kept and passed on: the control refuses input while insensitive.
      d->sensitive = v;
      if (b != nullptr && b->NtTableSetSensitive != nullptr) {
        s.stub_result = b->NtTableSetSensitive(handle, v);
      }
      out.push_back(a);
      break;
    case UIF_TA_VISIBLE_COLUMNS:
    case UIF_TA_VISIBLE_ROWS: {
      bool columns = a.id == UIF_TA_VISIBLE_COLUMNS;
      if (v < 0) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, columns ? "InputTable: visible columns too small (%d)"
                                                      : "InputTable: visible rows too small (%d)",
                              v);
      } else if (columns) {
        d->visible_columns = v;
      } else {
        d->visible_rows = v;
      }
      break;
    }
    case UIF_TA_ACTUAL_COLUMNS:
      // The refusal ends the whole modification: no later attribute is read and nothing gathered
      // for the back end is sent. What earlier attributes stored in the model stays.
      if (!s.rows_seen && d->fixed_columns > 0 && v != d->fixed_columns) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "Table (%s,%s): cannot change #columns (%d to %d)",
                              device_name(c), component_name(c), d->columns, v);
        s.abort = true;
        break;
      }
      // The difference must be taken before the old count is overwritten. Going from 5 to 7
      // columns gives 2, from 5 to 4 gives -1; the current cell is shifted by it later.
      s.column_delta = v - d->columns;
      d->columns = v;
      s.new_columns = v;
      out.push_back(a);
      break;
    case UIF_TA_COLUMN_WIDTHS: {
      // The merged list is built before the old one is freed, so the given list may be the one in
      // force. The back end gets the merged list, not the caller's, and so sees the creation
      // widths too.
      int32_t* merged = _uif_table_merge_widths(reinterpret_cast<const int32_t*>(a.value),
                                                d->creation_column_widths);
      free_list(&d->column_widths);
      d->column_widths = merged;
      out.push_back({a.id, reinterpret_cast<intptr_t>(d->column_widths), a.extra});
      s.relayout = true;
      break;
    }
    case UIF_TA_NUM_ROWS:
      s.row_delta = v - d->rows;
      d->rows = v;
      s.new_rows = v;
      s.rows_seen = true;
      out.push_back(a);
      break;
    case UIF_TA_CELL: {
      const auto* cell = reinterpret_cast<const uifCellPos*>(a.value);
      if (cell != nullptr) {
        // Cell attributes count from 1 and the model from 0, so cell (3,1) is stored as (2,0). The
        // row also marks where a row change in the same call takes place.
        s.named_row = cell->row - 1;
        s.named_column = cell->column - 1;
        s.first_changed_row = cell->row - 1;
      }
      out.push_back(a);
      break;
    }
    case UIF_TA_ITEM_COUNT:
      s.item_count = v;
      out.push_back(a);
      break;
    case UIF_TA_FIT:
      s.fit = true;
      break;
    // The label count and the label array are separate attributes that may come in either order,
    // so they are just noted here and used after the loop.
    case UIF_TA_ROW_LABEL_COUNT:
      s.label_count = v;
      break;
    case UIF_TA_ROW_LABEL_ARRAY:
      s.labels = reinterpret_cast<ZelWchar* const*>(a.value);
      s.relayout = true;
      break;
    case UIF_TA_ROW_LABELS:
      s.labels = reinterpret_cast<ZelWchar* const*>(a.value);
      // This form carries its own length, so it needs no separate count; a null list gives 0,
      // which clears the labels.
      s.label_count = count_of(s.labels);
      break;
    case UIF_TA_COLUMN_JUSTIFY:
      _uif_table_rebuild_justify(&d->column_justify, d->creation_column_justify,
                                 reinterpret_cast<const int32_t*>(a.value));
      break;
    case UIF_TA_HEADER_JUSTIFY:
      _uif_table_rebuild_justify(&d->header_justify, d->creation_header_justify,
                                 reinterpret_cast<const int32_t*>(a.value));
      break;
    case UIF_TA_CURRENT_CELL:
    case UIF_TA_PLAY_CURRENT_CELL: {
      const auto* nav = reinterpret_cast<const uifNavigateData*>(a.value);
      if (nav == nullptr) break;
      // This position already counts from 0, unlike the cell attributes, so nothing is subtracted.
      // It is checked against the counts as changed so far, so a row or column count earlier in
      // the list already applies.
      s.named_row = nav->row;
      s.named_column = nav->column;
      if (!_uif_table_valid_cell(d->rows, d->columns, nav->row, nav->column, 1)) {
        _uif_print_diagnostic(a.id == UIF_TA_CURRENT_CELL ? UIF_DIAG_ERROR : UIF_DIAG_TRAIL_ERROR,
                              "InputTable (%s,%s): set invalid current cell at (%d,%d)",
                              device_name(c), component_name(c), nav->row, nav->column);
      } else {
        out.push_back({UIF_TA_CURRENT_CELL, a.value, a.extra});
      }
      break;
    }
    case UIF_TA_COLUMN_POSITION:
      s.insert_position = v;
      out.push_back(a);
      break;
    case UIF_TA_HEADER_LIST:
      s.relayout = true;
      out.push_back(a);
      break;
    case UIF_TA_EDITOR_NAVIGATION:
      // This mode goes straight to the control and not into the list. Its result is therefore
      // reported just when the list stays empty.
      if (b != nullptr && b->NtTableSetEditorNavigationMode != nullptr) {
        s.stub_result = b->NtTableSetEditorNavigationMode(handle, v);
      }
      break;
    case UIF_TA_CELL_FORMAT: {
      const auto* format = reinterpret_cast<const uifCellFormat*>(a.value);
      // A null format removes the callback along with its client data, and texts are then shown
      // unformatted.
      d->cell_format = format != nullptr ? reinterpret_cast<void (*)()>(format->function) : nullptr;
      d->cell_format_data = format != nullptr ? format->client_data : nullptr;
      break;
    }
    case UIF_TA_LOCKED_COLUMNS:
      // Accepts values from the creation count up to the column count, both included: with 1
      // locked at creation and 5 columns, 1 to 5 pass. The column count may have been changed
      // earlier in the same list.
      if (v > d->columns) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "InputTable: Locked Columns too large (%d)", v);
      } else if (v < d->creation_locked_columns) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "InputTable: Locked Columns too small (%d)", v);
      } else {
        out.push_back(a);
      }
      break;
    case UIF_TA_COLUMN_TYPE:
      _uif_table_rebuild_column_types(d, reinterpret_cast<uifTableColumnType* const*>(a.value));
      // Sends the rebuilt list instead of the given one, so the back end also learns of the
      // creation types and of columns that went back to text.
      out.push_back({a.id, reinterpret_cast<intptr_t>(d->column_types), a.extra});
      break;
    case UIF_TA_BEGIN_EDIT_CELL: {
      const auto* cell = reinterpret_cast<const uifCellPos*>(a.value);
      if (cell == nullptr) break;
      // Nothing is passed on for this attribute; it names the cell for a typed value later in the
      // list and reports a bad one.
      s.named_row = cell->row - 1;
      s.named_column = cell->column - 1;
      if (!named_valid(d, s)) {
        _uif_print_diagnostic(UIF_DIAG_TRAIL_ERROR, "Table (%s,%s): invalid edit cell at (%d,%d)",
                              device_name(c), component_name(c), s.named_row, s.named_column);
      }
      break;
    }
    case UIF_TA_TYPED_VALUE:
      // Needs a cell named earlier in the same call. Without one the position is still (-1,-1),
      // which fails the check, so the value is reported and dropped.
      if (named_valid(d, s)) {
        out.push_back({UIF_TA_VALUE, a.value, a.extra});
      } else {
        _uif_print_diagnostic(UIF_DIAG_TRAIL_ERROR, "Modify Invalid cell in table %d %d",
                              s.named_row, s.named_column);
      }
      break;
    case UIF_TA_CHECKED_SELECTION: {
      const auto* cells = reinterpret_cast<const uifCellPos*>(a.value);
      if (cells == nullptr) break;
      // The selection is passed on whole or not at all. The loop still runs to the end so that
      // each bad entry is reported. An empty list passes, while a null one is ignored.
      bool all = true;
      for (int32_t i = 0; i < count_of(cells); i++) {
        s.named_row = cells[i].row - 1;
        s.named_column = cells[i].column - 1;
        // An entry passes if it fits the selection type or is an ordinary cell. With type 2, entry
        // (3,0) becomes (2,-1), the whole third row, and (3,1) passes as a cell.
        if (!_uif_table_valid_cell(d->rows, d->columns, s.named_row, s.named_column,
                                   d->selection_type) &&
            !named_valid(d, s)) {
          _uif_print_diagnostic(UIF_DIAG_TRAIL_ERROR, "Table Modify: invalid selection: %d %d",
                                s.named_row, s.named_column);
          all = false;
        }
      }
      if (all) out.push_back({UIF_TA_SELECTION, a.value, a.extra});
      break;
    }
    case UIF_TA_PLAY_EDIT_CELL: {
      const auto* cell = reinterpret_cast<const uifCellPos*>(a.value);
      if (cell == nullptr) break;
      s.named_row = cell->row - 1;
      s.named_column = cell->column - 1;
      if (named_valid(d, s)) {
        out.push_back({UIF_TA_EDIT_CELL, a.value, a.extra});
      } else {
        _uif_print_diagnostic(UIF_DIAG_TRAIL_ERROR, "Edit Invalid cell in table %d %d\n",
                              s.named_row, s.named_column);
      }
      break;
    }
    default:
      out.push_back(a);
  }
}

void finish_row_labels(uifComponent* c, Table_data* d, const ModifyState& s) {
  // A negative count means that no labels were given, and the present ones stay. A positive count
  // without labels is an error that also leaves them, while a count of 0 clears them.
  if (s.label_count < 0) return;
  if (s.label_count > 0 && s.labels == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Error: NULL row labels supplied to InputTable (%s:%s)",
                          device_name(c), component_name(c));
    return;
  }
  int32_t shown = _uif_table_store_row_labels(d, s.labels, s.label_count);
  const uifBackend* b = backend();
  if (b == nullptr) return;
  // The label column is switched just when its state in the control differs, and before the texts
  // are set. The texts are sent on every label change as long as labels are shown.
  if (shown != d->labels_shown_in_control && b->NtTableShowRowLabels != nullptr) {
    b->NtTableShowRowLabels(d, shown);
  }
  if (shown == 1 && b->NtTableSetRowLabels != nullptr) b->NtTableSetRowLabels(d);
  d->labels_shown_in_control = shown;
}

// The current cell after rows or columns came or went.
void finish_current_cell(Table_data* d, ModifyState& s, uifNavigateData* moved) {
  int32_t row = d->current_row;
  int32_t column = d->current_column;
  // When the item count covers the full table, as 20 items do for 4 rows by 5 columns, no rows or
  // columns are treated as moved. The current cell then keeps its place and is just brought within
  // the new bounds.
  if (d->rows * d->columns == s.item_count) s.row_delta = s.column_delta = 0;
  s.relayout = true;
  if (s.new_columns >= 0) {
    // An empty table has no current cell, which is written as row -1 with column 0.
    if (d->rows == 0) {
      column = 0;
      row = -1;
    } else {
      column = _uif_table_shift_index(column, s.column_delta, s.insert_position, d->columns);
    }
  }
  if (s.new_rows >= 0) {
    int32_t first = s.first_changed_row;
    // Rows added without a named cell go to the end, so the place is the old row count. Growing
    // from 10 to 13 rows gives 13 - 3 = 10, and a current row of 4 stays where it is.
    if (first < 0) {
      // Rows removed without a named cell go from row 0, as the control
      // removes them.
      first = s.row_delta < 0 ? 0 : s.row_delta == 0 ? d->rows : d->rows - s.row_delta;
    }
    // A table that had no current row gets row 0 here once it has rows, because the shift moves
    // negative results up to 0.
    row = _uif_table_shift_index(row, s.row_delta, first, d->rows);
  }
  *moved = uifNavigateData{row, column, 2};
}

}  // namespace

int _uifTableModify(uifComponent* component, void* handle, uifAttribute* attributes,
                    int32_t count) {
  Table_data* d = _uif_table_data(component);
  if (d == nullptr) return 0;
  ModifyState s;
  std::vector<uifAttribute> out;
  // Leaves room for the two attributes that may be added after the loop, the current cell and the
  // fit request.
  out.reserve(static_cast<size_t>(count > 0 ? count : 0) + 2);
  for (int32_t i = 0; attributes != nullptr && i < count && !s.abort; i++) {
    modify_attribute(component, d, handle, attributes[i], s, out);
  }
  if (s.abort) return 0;
  // Labels are settled after the loop, when both their count and their texts are known, and reach
  // the control before the gathered attributes do.
  finish_row_labels(component, d, s);
  // Declared at this level because the attribute list holds its address until the back end call
  // returns.
  uifNavigateData moved{};
  if (s.new_rows >= 0 || s.new_columns >= 0) {
    finish_current_cell(d, s, &moved);
    out.push_back({UIF_TA_CURRENT_CELL, reinterpret_cast<intptr_t>(&moved), 0});
  }
  // A change that affects the layout asks for a fit in any case. A fit requested by the caller is
  // honoured just while automatic sizing is on.
  if (s.relayout || (s.fit && d->auto_size == 1)) out.push_back({UIF_TA_FIT, 1, 0});
  if (out.empty()) return s.stub_result;
  const uifBackend* b = backend();
  if (b == nullptr || b->NtTableModify == nullptr) return 0;
  return b->NtTableModify(component, handle, out.data(), static_cast<int32_t>(out.size()));
}

int _uifTableInquire(uifComponent* component, void* handle, uifAttribute* attributes,
                     int32_t count) {
  Table_data* d = _uif_table_data(component);
  if (d == nullptr) return 0;
  // Attributes that the model can answer are filled in here; the others are gathered and put to
  // the back end in one call.
  std::vector<uifAttribute> rest;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    const uifAttribute& a = attributes[i];
    // The value is normally the address of an intptr_t that receives the answer, so callers must
    // provide that full width even for small counts. A null address is skipped.
    auto* slot = reinterpret_cast<intptr_t*>(a.value);
    switch (a.id) {
      case UIF_TA_NUM_ROWS:
        if (slot != nullptr) *slot = d->rows;
        break;
      case UIF_TA_VISIBLE_COLUMNS:
        if (slot != nullptr) *slot = d->visible_columns;
        break;
      case UIF_TA_VISIBLE_ROWS:
        if (slot != nullptr) *slot = d->visible_rows;
        break;
      case UIF_TA_ACTUAL_COLUMNS:
        if (slot != nullptr) *slot = d->columns;
        break;
      case UIF_TA_ROW_LABEL_ARRAY:
        s_row_label_answer = uifTableLabelList{count_of(d->row_labels), d->row_labels};
        if (slot != nullptr) *slot = reinterpret_cast<intptr_t>(&s_row_label_answer);
        break;
      case UIF_TA_CURRENT_CELL:
        // Hands out an address inside the model, not a copy, so what it shows changes with later
        // navigation and it ends with the table.
        if (slot != nullptr) *slot = reinterpret_cast<intptr_t>(&d->current_column);
        break;
      case UIF_TA_CELL_INFO: {
        // The value addresses the caller's record, whose row and column it set.
        auto* info = reinterpret_cast<uifTableCellInfo*>(a.value);
        if (info == nullptr) break;
        // A column outside the list is answered as plain text with no options; the caller's option
        // pointers are then left untouched. Otherwise they point to the model's own strings, which
        // the caller must not free and which a change of column types replaces.
        const uifTableColumnType* type = info->column >= 0 && info->column < count_of(d->column_types)
                                             ? d->column_types[info->column]
                                             : nullptr;
        info->edit_method = type != nullptr ? type->edit_method : TBEM_TEXT;
        info->option_count = type != nullptr ? type->option_count : 0;
        if (type != nullptr) {
          info->option_values = type->option_values;
          info->option_labels = type->option_labels;
        }
        break;
      }
      default:
        rest.push_back(a);
    }
  }
  if (rest.empty()) return 1;
  const uifBackend* b = backend();
  // Answers already written from the model stay in place even if the remaining attributes fail
  // here.
  if (b == nullptr || b->NtTableInquire == nullptr) return 0;
  return b->NtTableInquire(component, handle, rest.data(), static_cast<int32_t>(rest.size())) ? 1
                                                                                               : 0;
}

int _uifTableManage(void* handle, uifComponent* component) {
  (void)component;
  const uifBackend* b = backend();
  return b != nullptr && b->NtTableManage != nullptr ? b->NtTableManage(handle, component) : 0;
}

int _uifTableUnmanage(void* handle, uifComponent* component) {
  Table_data* d = _uif_table_data(component);
  if (d != nullptr) {
    // The current cell is forgotten before the control is hidden, so the table has none when it is
    // managed again.
    d->current_column = 0;
    d->current_row = -1;
  }
  const uifBackend* b = backend();
  return b != nullptr && b->NtTableUnmanage != nullptr ? b->NtTableUnmanage(handle, component) : 0;
}

int _uifTableDestroy(void* handle, uifComponent* component) {
  // Done first, so that an edit dispatch still running for this table finds its guard gone and
  // stops using the pointer.
  _uif_table_edit_guard_clear(component);
  const uifBackend* b = backend();
  // The control goes while the model is still attached, so calls that come back from the back end
  // during its removal still find their data.
  int result =
      b != nullptr && b->NtTableDestroy != nullptr ? b->NtTableDestroy(handle, component) : 0;
  Table_data* d = _uif_table_data(component);
  if (d != nullptr) {
    free_table_data(d);
    // Clearing the pointer makes later lookups through _uif_table_data return null instead of
    // freed memory.
    component->class_data = nullptr;
  }
  return result;
}
