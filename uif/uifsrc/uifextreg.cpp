// The records of the classes supplied from outside the core, and the
// hooks the core reaches them through.
#include "uif/uifsrc/uifextreg.h"

#include "uif/uifsrc/uifclass.h"

namespace {

// The position of a class id here is its slot, and the same index is used in s_records and
// s_registered. UIF_GRAPH, for example, is slot 1 in all three, so a new class needs just one more
// id in this list: kSlots follows from its size.
constexpr int32_t kExtClasses[] = {UIF_INPUT_TABLE, UIF_GRAPH, UIF_TREE};
constexpr int32_t kSlots = sizeof kExtClasses / sizeof kExtClasses[0];

uifExtClassRecord s_records[kSlots];
// Tells a registered class from an empty slot. The records are static and start zeroed, so their
// contents alone would not show whether a class was registered.
bool s_registered[kSlots];

// Answers -1 for a class that is not in kExtClasses, so callers must test the sign before they
// index the arrays.
int32_t slot_of(int32_t class_id) {
  for (int32_t i = 0; i < kSlots; i++) {
    if (kExtClasses[i] == class_id) return i;
  }
  return -1;
}

// Answers a pointer into the static record, or null for a null component, a class outside the list
// and a class not yet registered. The wrappers below therefore test this one result and then their
// own hook entry.
const uifExtClassHooks* hooks_of(uifComponent* component) {
  if (component == nullptr) return nullptr;
  const uifExtClassRecord* record = _uif_ext_class(component->class_id);
  return record == nullptr ? nullptr : &record->hooks;
}

}  // namespace

// A null record and an unlisted class both end as slot -1, and both answer 0 without touching the
// slots or refilling the operations.
int _uif_register_ext_class(const uifExtClassRecord* record) {
  int32_t slot = record == nullptr ? -1 : slot_of(record->class_id);
  if (slot < 0) return 0;
  // This copies the structure but not the trail arrays it points to, so trail_rows and
  // trail_v1_rows must outlive the registration. Registering the same class again overwrites the
  // slot.
  s_records[slot] = *record;
  s_registered[slot] = true;
  // Comes after the slot is stored and marked, so that a lookup of this class during the refill
  // already finds the new record.
  _uif_refill_class_operations();
  return 1;
}

const uifExtClassRecord* _uif_ext_class(int32_t class_id) {
  int32_t slot = slot_of(class_id);
  // The pointer leads into the static slot: a later registration of the class changes what it
  // shows, and a reset empties it.
  return slot >= 0 && s_registered[slot] ? &s_records[slot] : nullptr;
}

void _uif_ext_classes_reset() {
  for (int32_t i = 0; i < kSlots; i++) {
    s_records[i] = uifExtClassRecord{};
    s_registered[i] = false;
  }
  // Runs once after the loop, when no class is registered any more, rather than once per slot.
  _uif_refill_class_operations();
}

// Searches the rows in order, so with two rows for one reason the first one counts. A record
// without rows answers null just like a class without a record.
const uifTrailRow* _uif_ext_trail_row(int32_t class_id, int32_t reason) {
  const uifExtClassRecord* record = _uif_ext_class(class_id);
  if (record == nullptr || record->trail_rows == nullptr) return nullptr;
  for (int32_t i = 0; i < record->trail_row_count; i++) {
    if (record->trail_rows[i].reason == reason) return &record->trail_rows[i];
  }
  return nullptr;
}

// Turns a missing row into UIF_STEP_NO_ROW, so callers get a code in each case and need no null
// test.
int32_t _uif_ext_playback_code(int32_t class_id, int32_t reason) {
  const uifTrailRow* row = _uif_ext_trail_row(class_id, reason);
  return row == nullptr ? UIF_STEP_NO_ROW : row->code;
}

// Same search as _uif_ext_trail_row, but over the separate first-version rows; a reason may have a
// row in one array and none in the other.
const uifTrailV1Row* _uif_ext_trail_v1_row(int32_t class_id, int32_t reason) {
  const uifExtClassRecord* record = _uif_ext_class(class_id);
  if (record == nullptr || record->trail_v1_rows == nullptr) return nullptr;
  for (int32_t i = 0; i < record->trail_v1_row_count; i++) {
    if (record->trail_v1_rows[i].reason == reason) return &record->trail_v1_rows[i];
  }
  return nullptr;
}

int _uif_ext_reset_string_items(uifComponent* table) {
  const uifExtClassHooks* hooks = hooks_of(table);
  return hooks != nullptr && hooks->reset_string_items != nullptr
             ? hooks->reset_string_items(table)
             : 0;
}

int _uif_ext_manage_text(uifComponent* component, ZelWchar* const* lines, int32_t count,
                         const uifAttribute* options, int32_t option_count) {
  const uifExtClassHooks* hooks = hooks_of(component);
  return hooks != nullptr && hooks->manage_text != nullptr
             ? hooks->manage_text(component, lines, count, options, option_count)
             : 0;
}

int32_t _uif_ext_cell_lines(uifComponent* table, int32_t row, int32_t column,
                            ZelWchar* const** lines) {
  const uifExtClassHooks* hooks = hooks_of(table);
  // Cleared before the hook is tried, so a table without the hook gives a count of 0 together with
  // a null list and not a leftover pointer of the caller.
  if (lines != nullptr) *lines = nullptr;
  return hooks != nullptr && hooks->cell_lines != nullptr
             ? hooks->cell_lines(table, row, column, lines)
             : 0;
}

int32_t _uif_ext_row_names(uifComponent* table, ZelWchar* const** names) {
  const uifExtClassHooks* hooks = hooks_of(table);
  if (names != nullptr) *names = nullptr;
  return hooks != nullptr && hooks->row_names != nullptr ? hooks->row_names(table, names) : 0;
}

int32_t _uif_ext_column_names(uifComponent* table, ZelWchar* const** names) {
  const uifExtClassHooks* hooks = hooks_of(table);
  if (names != nullptr) *names = nullptr;
  return hooks != nullptr && hooks->column_names != nullptr ? hooks->column_names(table, names)
                                                            : 0;
}

int _uif_ext_remove_row_names(uifComponent* table) {
  const uifExtClassHooks* hooks = hooks_of(table);
  return hooks != nullptr && hooks->remove_row_names != nullptr ? hooks->remove_row_names(table)
                                                                : 0;
}

int _uif_ext_remove_column_names(uifComponent* table) {
  const uifExtClassHooks* hooks = hooks_of(table);
  return hooks != nullptr && hooks->remove_column_names != nullptr
             ? hooks->remove_column_names(table)
             : 0;
}

// Null stands both for a missing hook and for whatever the hook itself answers as null, so a
// caller cannot tell the two apart.
void* _uif_ext_find_node(uifComponent* graph, const char* name) {
  const uifExtClassHooks* hooks = hooks_of(graph);
  return hooks != nullptr && hooks->find_node != nullptr ? hooks->find_node(graph, name)
                                                         : nullptr;
}

int _uif_ext_select_node(uifComponent* graph, void* node) {
  const uifExtClassHooks* hooks = hooks_of(graph);
  return hooks != nullptr && hooks->select_node != nullptr ? hooks->select_node(graph, node) : 0;
}

int _uif_ext_clear_node_selection(uifComponent* graph) {
  const uifExtClassHooks* hooks = hooks_of(graph);
  return hooks != nullptr && hooks->clear_node_selection != nullptr
             ? hooks->clear_node_selection(graph)
             : 0;
}

int _uif_ext_file_data_columns(uifComponent* table, int32_t** columns) {
  const uifExtClassHooks* hooks = hooks_of(table);
  // The answer 1 can still come with a null list, as the hook may report table data without
  // columns; callers need to test both.
  if (columns != nullptr) *columns = nullptr;
  return hooks != nullptr && hooks->file_data_columns != nullptr
             ? hooks->file_data_columns(table, columns)
             : 0;
}
