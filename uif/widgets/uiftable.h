// The InputTable class on the core side: its attribute codes and records,
// the six class operations, the events it raises, the edit guard and the
// model helpers (current-cell shifts, column types, justification, row
// labels) that the table calls share.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"
#include "uif/widgets/uiftabledata.h"

// Attribute codes of an InputTable.
constexpr int32_t UIF_TA_LABEL = 1;
constexpr int32_t UIF_TA_SENSITIVE = 14;
constexpr int32_t UIF_TA_VALUE = 16;
constexpr int32_t UIF_TA_NUM_CELLS = 20;
constexpr int32_t UIF_TA_VISIBLE_ITEM_COUNT = 29;
constexpr int32_t UIF_TA_EDITABLE_FLAG = 35;
constexpr int32_t UIF_TA_TEXT_LINE = 38;
constexpr int32_t UIF_TA_SELECTION = 43;
constexpr int32_t UIF_TA_VISIBLE_COLUMNS = 44;
constexpr int32_t UIF_TA_VISIBLE_ROWS = 45;
constexpr int32_t UIF_TA_ACTUAL_COLUMNS = 46;
constexpr int32_t UIF_TA_DEFAULT_CELL = 47;
constexpr int32_t UIF_TA_COLUMN_WIDTHS = 48;
constexpr int32_t UIF_TA_ROW_HEIGHTS = 49;
constexpr int32_t UIF_TA_SELECTION_TYPE = 50;
constexpr int32_t UIF_TA_NUM_ROWS = 52;
constexpr int32_t UIF_TA_HEADER_ARRAY = 53;
constexpr int32_t UIF_TA_CELL = 54;
constexpr int32_t UIF_TA_SELECTED_CELLS = 55;
constexpr int32_t UIF_TA_EDITED_CELLS = 56;
constexpr int32_t UIF_TA_ITEM_ARRAY = 63;
constexpr int32_t UIF_TA_ITEM_COUNT = 64;
constexpr int32_t UIF_TA_HELP_TEXT = 69;
constexpr int32_t UIF_TA_GRID = 73;
constexpr int32_t UIF_TA_COLUMN_EDITABLE = 74;
constexpr int32_t UIF_TA_COLUMN_MULTILINE = 75;
constexpr int32_t UIF_TA_MARK_EDITED = 76;
constexpr int32_t UIF_TA_HEADER_QUERY = 77;
constexpr int32_t UIF_TA_HEADERS = 79;
constexpr int32_t UIF_TA_FIT = 85;
constexpr int32_t UIF_TA_EDITABLE = 86;
constexpr int32_t UIF_TA_ACTIVE_CELL = 87;
constexpr int32_t UIF_TA_EDITABLE_COLUMNS = 88;
constexpr int32_t UIF_TA_CR_BUTTON_WIDGET = 262;
constexpr int32_t UIF_TA_ROW_LABEL_COUNT = 272;
constexpr int32_t UIF_TA_ROW_LABEL_ARRAY = 273;
constexpr int32_t UIF_TA_ROW_LABELS = 274;
constexpr int32_t UIF_TA_COLUMN_JUSTIFY = 275;
constexpr int32_t UIF_TA_CURRENT_CELL = 276;
constexpr int32_t UIF_TA_NO_AUTO_SIZE = 277;
constexpr int32_t UIF_TA_HEADER_JUSTIFY = 278;
constexpr int32_t UIF_TA_INSERT_COLUMN_TEXTS = 279;
constexpr int32_t UIF_TA_COLUMN_DELTA = 280;
constexpr int32_t UIF_TA_COLUMN_POSITION = 281;
constexpr int32_t UIF_TA_HEADER_LIST = 282;
constexpr int32_t UIF_TA_CELL_NAVIGATE = 283;
constexpr int32_t UIF_TA_EDITOR_NAVIGATION = 284;
constexpr int32_t UIF_TA_CELL_FORMAT = 285;
constexpr int32_t UIF_TA_LOCKED_COLUMNS = 286;
constexpr int32_t UIF_TA_COLUMN_TYPE = 287;
constexpr int32_t UIF_TA_CHECK_COLUMNS = 336;
constexpr int32_t UIF_TA_OPTION_COLUMNS = 337;
constexpr int32_t UIF_TA_CELL_INFO = 338;
constexpr int32_t UIF_TA_FOCUS_COMPONENT = 4098;
constexpr int32_t UIF_TA_EDIT_CELL = 4109;
constexpr int32_t UIF_TA_BEGIN_EDIT_CELL = 4111;
constexpr int32_t UIF_TA_FILE_DATA_COLUMNS = 4118;
constexpr int32_t UIF_TA_FILE_DATA_HEADERS = 4119;
constexpr int32_t UIF_TA_FILE_DATA_ROW_LABELS = 4120;
constexpr int32_t UIF_TA_TYPED_VALUE = 4122;
constexpr int32_t UIF_TA_CHECKED_SELECTION = 4123;
constexpr int32_t UIF_TA_PLAY_CURRENT_CELL = 4124;
constexpr int32_t UIF_TA_PLAY_EDIT_CELL = 4125;
constexpr int32_t UIF_TA_APPEND_ITEMS = 10241;
constexpr int32_t UIF_TA_SELECT_POLICY = 10244;
constexpr int32_t UIF_TA_MAX_LENGTH = 10253;

// A cell-format callback: the text to show, given the cell text, the
// client data, a callback record {component, reason -1, no call data} and
// the display code (preset to 105) that it may change.
using uifCellFormatFunc = const ZelWchar* (*)(const ZelWchar* text, void* client_data,
                                              uifCallbackInfo* info, int32_t* display_code);
// Value of UIFcellFormatAttr.
struct uifCellFormat {
  uifCellFormatFunc function;
  void* client_data;
};

// Entry codes of uif_table_query_cell and uif_table_modify_cell.
constexpr int32_t UIF_CELL_OPTION_COUNT = 4106;
constexpr int32_t UIF_CELL_OPTION_VALUES = 4107;
constexpr int32_t UIF_CELL_OPTION_LABELS = 4108;
constexpr int32_t UIF_CELL_EDIT = 4117;

// Value of UIFcellInfoAttr: the caller fills row and column.
struct uifTableCellInfo {
  int32_t edit_method;
  int32_t row;
  int32_t column;
  int32_t option_count;
  ZelWchar** option_values;
  ZelWchar** option_labels;
};
// Value of UIFtextLineAttr.
struct uifTableTextLine {
  int32_t found;
  int32_t line;
  ZelWchar* text;
};
// Inquired UIFeditCellAttr: the edited cell, from 0, with its text.
struct uifTableEditCell {
  int32_t column;
  int32_t row;
  ZelWchar* text;
};
// UIFheaderQueryAttr, UIFheaderListAttr and the inquired row labels.
struct uifTableLabelList {
  int32_t count;
  ZelWchar** labels;
};

// The table's model, none when the component has none.
Table_data* _uif_table_data(uifComponent* table);

// Class operations.
void* _uifTableCreate(void* parent_handle, const char* name, uifComponent* component,
                      uifAttribute* attributes, int32_t count);
int _uifTableModify(uifComponent* component, void* handle, uifAttribute* attributes,
                    int32_t count);
int _uifTableInquire(uifComponent* component, void* handle, uifAttribute* attributes,
                     int32_t count);
int _uifTableManage(void* handle, uifComponent* component);
int _uifTableUnmanage(void* handle, uifComponent* component);
int _uifTableDestroy(void* handle, uifComponent* component);
// Registers the class record of InputTable: 1 on success.
int _uif_table_register();

// Events the back end reports.
int _uif_table_navigate(uifComponent* table, int32_t row, int32_t column, int32_t by_user);
int _uif_table_edit(uifComponent* table, const uifCellPos* cell);
int _uif_table_begin_edit(uifComponent* table, const uifCellPos* cell);
const ZelWchar* _uif_table_call_format_cb(uifComponent* table, const ZelWchar* text,
                                          int32_t* display_code);
int32_t _uif_table_nav_kind(const uifNavigateData* data);

// The one table whose edit callbacks are running.
void _uif_table_edit_guard_set(uifComponent* table);
uifComponent* _uif_table_edit_guard_get();
void _uif_table_edit_guard_clear(uifComponent* table);

int _uif_table_valid_cell(int32_t rows, int32_t columns, int32_t row, int32_t column,
                          int32_t selection_type);
int32_t _uif_table_shift_index(int32_t index, int32_t delta, int32_t position, int32_t count);

// Column types: a new record with copies of the lists (either may be none).
uifTableColumnType* _uif_table_column_type_new(int32_t column, int32_t method, int32_t count,
                                               ZelWchar* const* values, ZelWchar* const* labels);
void _uif_table_column_type_free(uifTableColumnType* type);
void _uif_table_column_types_free(uifTableColumnType*** list);
// Applies records (an xarray of pointers) to a list against a base list.
void _uif_table_apply_column_types(uifTableColumnType*** list, uifTableColumnType* const* records,
                                   uifTableColumnType* const* base);
// The types in force made again from the creation types and new records.
void _uif_table_rebuild_column_types(Table_data* data, uifTableColumnType* const* records);

// Justification lists from {column from 0, code} pairs.
void _uif_table_apply_justify(int32_t** list, const int32_t* pairs, const int32_t* base);
void _uif_table_rebuild_justify(int32_t** list, const int32_t* creation, const int32_t* pairs);
// The width list of a modification: the given entries with every creation
// width merged in (a new xarray, none when both are none).
int32_t* _uif_table_merge_widths(const int32_t* given, const int32_t* creation);
// Stores n row labels (creation labels first); the labels-shown flag.
int32_t _uif_table_store_row_labels(Table_data* data, ZelWchar* const* labels, int32_t n);

// Path-form copies of column labels and row labels (direction 1 portable,
// 0 native); none without table data or text.
ZelWchar* _uif_table_header_text_copy(uifComponent* table, const ZelWchar* text, int32_t column,
                                      int32_t direction);
ZelWchar* _uif_table_row_label_text_copy(uifComponent* table, const ZelWchar* text, int32_t row,
                                         int32_t direction);
