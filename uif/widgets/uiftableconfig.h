// Table configuration records: a whole InputTable described column by
// column and row by row, applied in one step as a full reconfiguration
// (which also empties the table) or as an update that keeps the rows.
// Applying a record frees it.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"
#include "uif/widgets/uiftable.h"

// Numbers are int32; lists, arrays and the callback are pointer-sized. The
// flag, justification and width lists are xarrays of int32 pairs, none
// while empty; the file-data lists are xarrays of 0-based indexes.
struct uifTableConfig {
  int32_t columns;
  int32_t rows;
  int32_t* editable;    // {column + 1, 0 or 1}
  int32_t* multi_line;  // {column + 1, flag}
  int32_t* justify;     // {column, code}
  int32_t* header_justify;
  int32_t* widths;       // {column + 1, characters}
  ZelWchar** labels;     // plain array of columns owned strings
  ZelWchar** row_labels;  // plain array of rows owned strings, or none
  int32_t* file_data_columns;
  int32_t* file_data_headers;
  int32_t* file_data_row_labels;
  int32_t visible_rows;
  int32_t visible_columns;
  int32_t row_labels_changed;
  int32_t labels_changed;
  uifCellFormatFunc cell_format;
  void* cell_format_data;
  int32_t locked_columns;
  uifTableColumnType** column_types;  // xarray of records
};

// Kinds of uif_table_set_info.
constexpr int32_t UIF_TINFO_LABEL = 100;
constexpr int32_t UIF_TINFO_EDITABLE = 101;
constexpr int32_t UIF_TINFO_MULTI_LINE = 103;
constexpr int32_t UIF_TINFO_JUSTIFY = 104;
constexpr int32_t UIF_TINFO_ROW_LABEL = 105;
constexpr int32_t UIF_TINFO_FILE_DATA_COLUMN = 106;
constexpr int32_t UIF_TINFO_FILE_DATA_HEADER = 107;
constexpr int32_t UIF_TINFO_FILE_DATA_ROW_LABEL = 108;
constexpr int32_t UIF_TINFO_VISIBLE_ROWS = 109;
constexpr int32_t UIF_TINFO_VISIBLE_COLUMNS = 110;
constexpr int32_t UIF_TINFO_WIDTH = 111;
constexpr int32_t UIF_TINFO_HEADER_JUSTIFY = 112;
constexpr int32_t UIF_TINFO_CELL_FORMAT = 113;
constexpr int32_t UIF_TINFO_LOCKED_COLUMNS = 114;
constexpr int32_t UIF_TINFO_TEXT_COLUMN = 115;
constexpr int32_t UIF_TINFO_CHECK_COLUMN = 116;
constexpr int32_t UIF_TINFO_OPTION_COLUMN = 117;

uifTableConfig* uif_table_info_create(int32_t columns, int32_t rows);
uifTableConfig* uif_table_column_info_create(int32_t columns);
void uif_table_info_free(uifTableConfig** record);
int uif_table_set_info(uifTableConfig* record, int32_t index, int32_t type, intptr_t first,
                       intptr_t second, intptr_t third);
int uif_table_set_column_info(uifTableConfig* record, int32_t column, int32_t type, intptr_t first,
                              intptr_t second, intptr_t third);
int uif_table_update(const char* device, const char* component, uifTableConfig** record,
                     const uifAttribute* options, int32_t option_count);
int uif_table_configure(const char* device, const char* component, uifTableConfig** record,
                        const uifAttribute* options, int32_t option_count);
