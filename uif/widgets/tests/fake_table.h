// A recording fake of the back end's table component on the core's fake
// back end: it logs every call with its attributes rendered as text and
// keeps a small grid (cells, labels, selection, changed cells) that answers
// inquiries as the Win32 table does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "uif/uifsrc/uif.h"
#include "uif/uifsrc/uifbackend.h"

struct FakeTable {
  uifComponent* component;
  int32_t rows = 0;
  int32_t columns = 5;
  std::vector<std::vector<std::u16string>> cells;  // [row][column]
  std::vector<std::u16string> column_labels;
  std::vector<uifCellPos> selection;  // {column, row} from 0, -1 for whole
  std::vector<uifCellPos> changed;    // 1-based, first-change order
  bool changed_ever = false;
  int32_t current_row = -1;
  int32_t current_column = 0;
  int32_t locked = 0;
  int32_t sensitive = 1;
  std::vector<std::u16string> row_labels;  // as last sent
  bool row_labels_shown = false;
};

uifBackend fake_table_table();
// Sets the table entries of another fake's table.
void fake_table_add_entries(uifBackend* table);
// Live fake tables.
int32_t fake_table_count();
void fake_table_install();
// Every call: "<entry> <rendered attributes>".
std::vector<std::string>& table_log();
// Logging on (the default) or off, for measurements.
void fake_table_set_logging(bool on);
void table_log_clear();
// The lines of one entry only ("modify", "create", ...), attributes only.
std::vector<std::string> table_log_of(const std::string& entry);
FakeTable* fake_table_of(uifComponent* component);
// Renders one attribute as "<id>=<value>".
std::string fake_table_render(const uifAttribute& attribute, int32_t item_count);
// Injects what the control reports: the user finished editing the current
// cell after typing text (TBN_CHANGE then TBN_ENDEDIT), the user moved to a
// cell, the user activated the current cell.
void fake_table_user_edit(uifComponent* table, int32_t row, int32_t column, const char16_t* text);
void fake_table_user_move(uifComponent* table, int32_t row, int32_t column);
void fake_table_user_activate(uifComponent* table);
