// The table calls: filling, inserting and deleting rows and columns, single
// cells, counts and the current cell, row and column names, playback steps,
// labels, the selection, changed cells and the edited and active cells.
// Tables are named by device and component; rows and columns count from 0;
// the calls answer 0 or 4 unless said otherwise; texts handed out stay the
// call's until its next call.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// Gives application code access to an InputTable by name, and gives other code of the library
// steps that work on a table already looked up. A call that takes device and component names the
// table by two strings, while one that takes a uifComponent pointer does no naming and leaves the
// lookup to its caller. During replay, the appliers in uiftabletrail.cpp call the three play steps
// and _uif_table_set_current_cell with data their parsers have just built. Where options and
// option_count end a parameter list, they are an array of uifAttribute and its length.
int uif_set_text_items(const char* device, const char* component, int32_t count,
                       ZelWchar* const* texts, const uifAttribute* options, int32_t option_count);
int _uif_table_set_items_low(const char* device, const char* component, int32_t count,
                             ZelWchar* const* texts, const uifAttribute* options,
                             int32_t option_count);
int uif_table_set_rows(const char* device, const char* component, int32_t rows,
                       ZelWchar* const* texts, const uifAttribute* options, int32_t option_count);
int uif_table_append_rows(const char* device, const char* component, int32_t rows,
                          ZelWchar* const* texts, const uifAttribute* options,
                          int32_t option_count);
int _uif_table_append_items(const char* device, const char* component, int32_t count,
                            ZelWchar* const* texts, const uifAttribute* options,
                            int32_t option_count);
// The position comes before the number of rows. Both are int32_t, so a swapped pair compiles
// without complaint.
int uif_table_insert_rows(const char* device, const char* component, int32_t row, int32_t rows,
                          ZelWchar* const* texts, const uifAttribute* options,
                          int32_t option_count);
// As with rows, the position comes first and the number of columns second, both of the same type.
int uif_table_insert_columns(const char* device, const char* component, int32_t column,
                             int32_t columns, ZelWchar* const* texts, const uifAttribute* options,
                             int32_t option_count);
int uif_table_append_columns(const char* device, const char* component, int32_t columns,
                             ZelWchar* const* texts, const uifAttribute* options,
                             int32_t option_count);
// Takes a start and a count, not a first and a last row: 2, 3 covers rows 2, 3 and 4.
int uif_table_delete_rows(const char* device, const char* component, int32_t start, int32_t count);
int uif_table_delete_columns(const char* device, const char* component, int32_t start,
                             int32_t count);

int uif_table_set_value(const char* device, const char* component, int32_t row, int32_t column,
                        const ZelWchar* text);
int uif_table_query_value(const char* device, const char* component, int32_t row, int32_t column,
                          ZelWchar** text);
// Hands the text back as its result, so it has no 0 or 4 to report with. A caller that needs the
// line for longer than the next call has to copy it.
ZelWchar* uif_table_get_line(const char* device, const char* component, int32_t row,
                             int32_t column, int32_t line);
// The attribute array is not const here, unlike the options of the filling calls, so it cannot be
// assumed unchanged afterwards.
int uif_table_query_cell(const char* device, const char* component, int32_t row, int32_t column,
                         uifAttribute* attributes, int32_t count);
int uif_table_modify_cell(const char* device, const char* component, int32_t row, int32_t column,
                          uifAttribute* attributes, int32_t count);

int32_t uif_table_get_num_rows(const char* device, const char* component);
int32_t uif_table_get_num_columns(const char* device, const char* component);
int uif_table_get_current_cell(const char* device, const char* component, int32_t* row,
                               int32_t* column);
int uif_table_set_current_cell(const char* device, const char* component, int32_t row,
                               int32_t column);
// The form for a table already looked up. Replay calls it from apply_navigate with the row and
// column from 0, the kind held in the navigate data, and 1 for trail. Its answer becomes the
// result of the replayed step.
int _uif_table_set_current_cell(uifComponent* table, int32_t row, int32_t column, int32_t kind,
                                int trail);

int _uif_table_store_row_names(uifComponent* table, int32_t count, ZelWchar* const* names);
int _uif_table_store_col_names(uifComponent* table, int32_t count, ZelWchar* const* names);
int uif_table_set_row_names(const char* device, const char* component, int32_t count,
                            ZelWchar* const* names);
int uif_table_set_col_names(const char* device, const char* component, int32_t count,
                            ZelWchar* const* names);

// The cell is a uifCellPos, which counts from 1, unlike the row and column arguments elsewhere in
// this header: row 2, column 0 arrives as row 3, column 1. Replay passes the address of a
// one-element list, and the text comes separately with its lines joined by newlines.
int _uif_table_play_cell_text(uifComponent* table, const uifCellPos* cell, const ZelWchar* text);
// Takes a cell counted from 1, as parse_cell builds it. apply_edit returns the answer unchanged,
// in the same slot where the selection applier returns that of _uif_component_modify, which is
// nonzero on success.
int _uif_table_play_edit(uifComponent* table, const uifCellPos* cell);
// Called with the same kind of cell as _uif_table_play_edit, but its trail row also dispatches the
// event after applying, while the edit row only applies.
int _uif_table_play_begin_edit(uifComponent* table, const uifCellPos* cell);

int uif_table_set_headers(const char* device, const char* component, int32_t count,
                          ZelWchar* const* labels, const uifAttribute* options,
                          int32_t option_count);
int uif_table_set_row_labels(const char* device, const char* component, int32_t count,
                             ZelWchar* const* labels);
int32_t uif_table_get_headers(const char* device, const char* component, ZelWchar*** labels);
int32_t uif_table_get_row_labels(const char* device, const char* component, ZelWchar*** labels);

int uif_table_set_selections(const char* device, const char* component, const uifCellIndex* cells,
                             int32_t count);
int32_t uif_table_get_selected_cells(const char* device, const char* component,
                                     uifCellIndex** cells);
int32_t uif_table_get_changed_cells(const char* device, const char* component,
                                    uifCellIndex** cells);
int uif_table_reset_edited_cells(const char* device, const char* component);
int uif_table_get_edited_cells(const char* device, const char* component, int32_t* row,
                               int32_t* column, ZelWchar** text);
// Takes the callback's own data in place of the device and component names, so it can be used
// inside a callback that does not know which table it serves.
int uif_table_get_edited_cells_cb(uifCallbackInfo* call_data, int32_t* row, int32_t* column,
                                  ZelWchar** text);
int uif_table_get_active_cell(const char* device, const char* component, int32_t* row,
                              int32_t* column);
int uif_table_activate_cell(const char* device, const char* component, int32_t row,
                            int32_t column);
int uif_table_set_editor_navigation(const char* device, const char* component, int32_t mode);
