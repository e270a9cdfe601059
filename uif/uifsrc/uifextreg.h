// Classes supplied from outside the core (InputTable, Graph, Tree): one
// record per class with its six operations, its trail rows and the hooks
// the core calls. Until a class's record is registered the class has no
// operations, no trail rows and every hook does nothing.
#pragma once
#include <cstdint>

#include "uif/uifsrc/uif.h"

// Trail step codes of a playback row: 15 look-up only, 31 apply, 47
// dispatch, 63 apply then dispatch; 3 means the pair has no row.
constexpr int32_t UIF_STEP_LOOKUP = 15;
constexpr int32_t UIF_STEP_APPLY = 31;
constexpr int32_t UIF_STEP_DISPATCH = 47;
constexpr int32_t UIF_STEP_APPLY_DISPATCH = 63;
constexpr int32_t UIF_STEP_NO_ROW = 3;

// Answers of a recording formatter.
constexpr int32_t UIF_TRAIL_WRITE = 0;
constexpr int32_t UIF_TRAIL_SKIP = 1;
constexpr int32_t UIF_TRAIL_FAIL = 2;

// Recording: the value texts of one event, appended as owned wide strings
// to the xarray *lines; answers one of the three above.
using uifTrailFormatter = int32_t (*)(uifComponent* component, int32_t reason, void* call_data,
                                      ZelWchar*** lines);
// Playback: value lines (wide, without their leading blank) to call data; 1 or 0.
using uifTrailParser = int (*)(uifComponent* component, ZelWchar* const* lines, int32_t count,
                               void** call_data);
// Playback: changes the component as the user once did; 1 or 0.
using uifTrailApply = int (*)(uifComponent* component, void* call_data);

struct uifTrailRow {
  int32_t reason;
  uifTrailFormatter format;
  uifTrailParser parse;
  uifTrailApply apply;
  int32_t code;
};

// One item line of a first-version trail.
struct uifTrailV1Item {
  int32_t first;
  int32_t second;
  int32_t third;
  ZelWchar* text;
};
using uifTrailV1Parser = int (*)(const uifTrailV1Item* items, int32_t count, void** call_data);
using uifTrailV1Apply = int (*)(uifComponent* component, int32_t row, int32_t column,
                                void* call_data);

struct uifTrailV1Row {
  int32_t reason;
  int32_t code;
  uifTrailV1Parser parse;
  uifTrailV1Apply apply;
};

// What the core asks of such a class; any entry may be none.
struct uifExtClassHooks {
  // Drops the string items a table keeps for its cells.
  int (*reset_string_items)(uifComponent* table);
  // The string setter of uif_manage_text, with the call's options (its
  // Editable entry added); answers the call's result, 0 or 4.
  int (*manage_text)(uifComponent* component, ZelWchar* const* lines, int32_t count,
                     const uifAttribute* options, int32_t option_count);
  // The lines of one cell (row and column from 0) as a list the table keeps; the count.
  int32_t (*cell_lines)(uifComponent* table, int32_t row, int32_t column, ZelWchar* const** lines);
  // Row and column names: the count, with the table's own array.
  int32_t (*row_names)(uifComponent* table, ZelWchar* const** names);
  int32_t (*column_names)(uifComponent* table, ZelWchar* const** names);
  int (*remove_row_names)(uifComponent* table);
  int (*remove_column_names)(uifComponent* table);
  // Graph and tree nodes by name, and their selection.
  void* (*find_node)(uifComponent* graph, const char* name);
  int (*select_node)(uifComponent* graph, void* node);
  int (*clear_node_selection)(uifComponent* graph);
  // 1 when the table has table data, with its FileDataColumns list (an
  // xarray of 1-based column numbers, or none).
  int (*file_data_columns)(uifComponent* table, int32_t** columns);
};

struct uifExtClassRecord {
  int32_t class_id;  // 25, 52 or 53
  uifCreateOp create;
  uifModifyOp modify;
  uifInquireOp inquire;
  uifManageOp manage;
  uifUnmanageOp unmanage;
  uifDestroyOp destroy;
  const uifTrailRow* trail_rows;  // per reason; the arrays stay the caller's
  int32_t trail_row_count;
  const uifTrailV1Row* trail_v1_rows;
  int32_t trail_v1_row_count;
  uifExtClassHooks hooks;
};

// Registers (or replaces) the record of its class and fills the class's
// row of the registry when that exists: 1, or 0 for another class.
int _uif_register_ext_class(const uifExtClassRecord* record);
const uifExtClassRecord* _uif_ext_class(int32_t class_id);
void _uif_ext_classes_reset();

// Trail rows of a (class, reason) pair, none when absent; the playback code
// (3 when absent).
const uifTrailRow* _uif_ext_trail_row(int32_t class_id, int32_t reason);
int32_t _uif_ext_playback_code(int32_t class_id, int32_t reason);
const uifTrailV1Row* _uif_ext_trail_v1_row(int32_t class_id, int32_t reason);

// The hooks, called on the component's class; without a hook they answer
// 0 (none for pointers) and do nothing.
int _uif_ext_reset_string_items(uifComponent* table);
int _uif_ext_manage_text(uifComponent* component, ZelWchar* const* lines, int32_t count,
                         const uifAttribute* options, int32_t option_count);
int32_t _uif_ext_cell_lines(uifComponent* table, int32_t row, int32_t column,
                            ZelWchar* const** lines);
int32_t _uif_ext_row_names(uifComponent* table, ZelWchar* const** names);
int32_t _uif_ext_column_names(uifComponent* table, ZelWchar* const** names);
int _uif_ext_remove_row_names(uifComponent* table);
int _uif_ext_remove_column_names(uifComponent* table);
void* _uif_ext_find_node(uifComponent* graph, const char* name);
int _uif_ext_select_node(uifComponent* graph, void* node);
int _uif_ext_clear_node_selection(uifComponent* graph);
int _uif_ext_file_data_columns(uifComponent* table, int32_t** columns);
