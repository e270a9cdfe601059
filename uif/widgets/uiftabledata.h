// The InputTable's model record (the component's class data) and the
// edit-method record of one column, shared by the core side of the class
// and the Win32 table control that paints from it.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/widgets/tablebox.h"

struct uifComponent;

// Justification codes of the per-column lists.
// (UIF_JUSTIFY_LEFT 101 and UIF_JUSTIFY_RIGHT 103 come from the lexer's header.)
constexpr int32_t UIF_JUSTIFY_CENTER = 102;

// The edit method of one column; the lists are xarrays of owned wide strings.
struct uifTableColumnType {
  int32_t column;  // 0-based
  int32_t edit_method;  // TBEM_*
  int32_t option_count;
  ZelWchar** option_values;
  ZelWchar** option_labels;  // or null
};

// Numbers are int32_t; lists, strings, the component and the callback are
// pointer-sized. xarrays are noted by their element type.
struct Table_data {
  uifComponent* component;
  int32_t labels_shown;
  int32_t labels_shown_in_control;
  ZelWchar** row_labels;           // xarray of owned wide strings, nulls allowed
  ZelWchar** creation_row_labels;  // xarray or null
  int32_t* column_justify;         // xarray of 101/102/103, one per column
  int32_t* creation_column_justify;  // xarray of {0-based column, justification}
  int32_t* header_justify;         // xarray, one per column label
  int32_t* creation_header_justify;
  int32_t creation_columns;
  int32_t* creation_file_data_columns;  // xarrays of 1-based numbers
  int32_t* creation_file_data_headers;
  int32_t* creation_file_data_row_labels;
  int32_t* file_data_columns;
  int32_t* file_data_headers;
  int32_t* file_data_row_labels;
  int32_t visible_columns;
  int32_t creation_visible_columns;
  int32_t visible_rows;
  int32_t creation_visible_rows;
  int32_t* column_widths;           // xarray of {1-based column, width in characters}
  int32_t* creation_column_widths;
  int32_t current_column;
  int32_t current_row;
  int32_t rows;
  int32_t columns;
  int32_t sensitive;
  int32_t auto_size;
  int32_t fixed_columns;
  void (*cell_format)();  // the application's formatter, cast at its call
  void* cell_format_data;
  int32_t creation_locked_columns;
  uifTableColumnType** column_types;           // xarray indexed by column
  uifTableColumnType** creation_column_types;
  ZelWchar** row_names;
  ZelWchar** column_names;
  int32_t selection_type;  // 1 cell, 2 whole row, 3 whole column
};
