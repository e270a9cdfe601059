// The InputTable class: current-cell shifts, cell validity, the merges of
// widths, justification and column types, creation and modification
// through the recording table component, and the events the class raises.
#include "uif/widgets/tests/table_fixture.h"

// Covers the table from its plain helpers up to the events it raises. The helper tests call the
// shift, validity and merge functions directly with small sets of numbers. The others create a
// table, change it, and compare the model in data(), the control's state in fake() and the logged
// attributes, which appear by number, as in 48=[...]. Some loops run their cases on one shared
// table, so case order matters there; others drop the table after each case so that nothing
// carries over. Navigation by the program changes the model at once but raises its event only when
// deferred work runs.
TEST(TableShift, CurrentIndexAfterInsertAndDelete) {
  struct Case {
    // The count is the one after the change. Deleting 3 of 10 rows at row 2 gives count 7 and
    // moves index 7 to 4. Deleting them at row 6 removes rows 6 to 8, so index 7 falls back to the
    // start, 6. The result stays below the count, and is -1 when nothing is left.
    int32_t index, delta, position, count, expected;
    const char* what;
  } cases[] = {
      {7, -3, 2, 7, 4, "3 deleted at row 2 behind the current row"},
      {7, -3, 6, 7, 6, "current row inside the deleted range moves to its start"},
      {7, -2, 8, 8, 7, "deleted after the current row"},
      {7, 2, 3, 12, 9, "2 inserted before"},
      {7, 2, 8, 12, 7, "2 inserted after"},
      {7, 0, 0, 0, -1, "all rows gone"},
      {7, -2, 0, 8, 5, "2 deleted from row 0"},
      {2, 1, -1, 5, 3, "column appended with no position counts as -1"},
      {2, 1, 3, 5, 2, "column inserted after the current one"},
      {-1, 3, 0, 3, 0, "no current row, rows added"},
      {4, -1, 4, 4, 3, "last row deleted: at most count - 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_uif_table_shift_index(c.index, c.delta, c.position, c.count), c.expected) << c.what;
  }
}

// The table has 3 rows and 4 columns, counted from zero. Type 1 needs both indexes in range. Type
// 2 needs a valid row with column -1, and type 3 a valid column with row -1, so (0,3) fails as
// type 3. Types 0 and 4 are refused even for (0,0).
TEST(TableValidCell, ByKind) {
  struct Case {
    int32_t row, column, type, expected;
  } cases[] = {
      {0, 0, 1, 1},  {2, 3, 1, 1},  {3, 0, 1, 0},  {0, 4, 1, 0},  {-1, 0, 1, 0}, {0, -1, 1, 0},
      {2, -1, 2, 1}, {2, 0, 2, 0},  {3, -1, 2, 0}, {-1, 3, 3, 1}, {0, 3, 3, 0},  {-1, 4, 3, 0},
      {0, 0, 0, 0},  {0, 0, 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_uif_table_valid_cell(3, 4, c.row, c.column, c.type), c.expected)
        << c.row << "," << c.column << " type " << c.type;
  }
}

// Where both lists name a column, the creation width replaces the given one in its place: 20
// becomes 10 for column 1. Creation columns missing from the given list are added at the end, so
// {2,5} with {1,10} gives {2,5},{1,10}.
TEST(TableMerge, ColumnWidthsKeepTheCreationWidths) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> given, creation, expected;
  } cases[] = {
      {{{1, 20}, {2, 5}}, {{1, 10}}, {{1, 10}, {2, 5}}},
      {{{2, 5}}, {{1, 10}}, {{2, 5}, {1, 10}}},
      {{}, {{3, 7}}, {{3, 7}}},
      {{{1, 4}}, {}, {{1, 4}}},
  };
  for (const Case& c : cases) {
    int32_t* given = nullptr;
    int32_t* creation = nullptr;
    for (auto p : c.given) {
      int32_t pair[2] = {p.first, p.second};
      // One element is a whole pair, so XAR_COUNT gives the number of pairs and the flat array is
      // read at 2 * i and 2 * i + 1.
      xar_alloc_or_append(&given, 1, sizeof pair, 8, pair);
    }
    for (auto p : c.creation) {
      int32_t pair[2] = {p.first, p.second};
      xar_alloc_or_append(&creation, 1, sizeof pair, 8, pair);
    }
    int32_t* merged = _uif_table_merge_widths(given, creation);
    std::vector<std::pair<int32_t, int32_t>> got;
    // Lists for which a case has no pairs stay null rather than empty, so the result is tested for
    // null before it is counted.
    for (int32_t i = 0; merged != nullptr && i < XAR_COUNT(&merged); i++)
      got.emplace_back(merged[2 * i], merged[2 * i + 1]);
    EXPECT_EQ(got, c.expected);
    // All three lists are freed here, so the merge must return an array of its own, even when it
    // only repeats one of the inputs.
    for (int32_t** list : {&given, &creation, &merged}) {
      if (*list != nullptr) XAR_FREE(list);
    }
  }
}

// Pairs name columns from zero here, unlike the width pairs. The list grows to the highest column
// named and gaps are filled with 101: a lone {2,103} gives {101,101,103}. Where both sides name
// column 1, the creation value 102 beats the given 103.
TEST(TableMerge, JustificationAgainstTheCreationPairs) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> creation, given;
    std::vector<int32_t> expected;
  } cases[] = {
      {{}, {{2, 103}}, {101, 101, 103}},
      {{{1, 102}}, {{1, 103}, {0, 103}}, {103, 102}},
      {{{0, 103}}, {}, {103}},
  };
  for (const Case& c : cases) {
    int32_t* creation = nullptr;
    int32_t* given = nullptr;
    for (auto p : c.creation) {
      int32_t pair[2] = {p.first, p.second};
      xar_alloc_or_append(&creation, 1, sizeof pair, 8, pair);
    }
    for (auto p : c.given) {
      int32_t pair[2] = {p.first, p.second};
      xar_alloc_or_append(&given, 1, sizeof pair, 8, pair);
    }
    int32_t* list = nullptr;
    int32_t left = 101;
    xar_alloc_or_append(&list, 1, sizeof left, 8, &left);
    list[0] = 103;  // rebuilding starts every entry from the left
    // The list is passed by address because it may have to grow from its single entry, which can
    // move the array.
    _uif_table_rebuild_justify(&list, creation, given);
    std::vector<int32_t> got(list, list + XAR_COUNT(&list));
    EXPECT_EQ(got, c.expected);
    for (int32_t** l : {&creation, &given, &list}) {
      if (*l != nullptr) XAR_FREE(l);
    }
  }
}

class TableModel : public TableTest {};

// A creation entry for column 3 fills the type list from 0 to 3, and later records cannot change
// that range. The record for column 1 is therefore ignored and the column stays TBEM_TEXT, while
// the one for column 5 lies beyond the range and extends the list to six entries.
TEST_F(TableModel, CreationColumnTypesBlockLaterRecordsBelowTheirHighestColumn) {
  ZelWchar** labels = wide_list({u"off", u"on"});
  uifColumnEntry entry{3, labels};
  uifColumnEntry* entries = nullptr;
  xar_alloc_or_append(&entries, 1, sizeof entry, 1, &entry);
  Table_data* d = make_table({{UIF_TA_CHECK_COLUMNS, reinterpret_cast<intptr_t>(entries), 0}});
  ASSERT_EQ(XAR_COUNT(&d->column_types), 4);
  EXPECT_EQ(d->column_types[3]->edit_method, TBEM_CHECKBUTTON);
  // A check column is given labels only; its values are generated, and the second one is "1".
  EXPECT_EQ(std::u16string(d->column_types[3]->option_values[1]), u"1");
  EXPECT_EQ(std::u16string(d->column_types[3]->option_labels[0]), u"off");

  ZelWchar** values = wide_list({u"a", u"b"});
  uifTableColumnType* low = _uif_table_column_type_new(1, TBEM_OPTIONBUTTON, 2, values, values);
  uifTableColumnType* high = _uif_table_column_type_new(5, TBEM_OPTIONBUTTON, 2, values, values);
  uifTableColumnType** records = nullptr;
  xar_alloc_or_append(&records, 1, sizeof low, 8, &low);
  xar_alloc_or_append(&records, 1, sizeof high, 8, &high);
  modify({{UIF_TA_COLUMN_TYPE, reinterpret_cast<intptr_t>(records), 0}});
  EXPECT_EQ(d->column_types[1]->edit_method, TBEM_TEXT);
  EXPECT_EQ(d->column_types[3]->edit_method, TBEM_CHECKBUTTON);
  ASSERT_EQ(XAR_COUNT(&d->column_types), 6);
  EXPECT_EQ(d->column_types[5]->edit_method, TBEM_OPTIONBUTTON);
  // Freeing the records does not release the strings they were built from. Both records used the
  // same array, as values and as labels, so the test frees the two strings and the array itself,
  // once.
  _uif_table_column_types_free(&records);
  for (int32_t i = 0; i < 2; i++) rlsmem(values[i]);
  XAR_FREE(&values);
}

// The texts alternate between value and label, so four of them make two options: "yes" shown as
// "Yes" and "no" shown as "No".
TEST_F(TableModel, OptionColumnsMakeValuesAndLabels) {
  ZelWchar** texts = wide_list({u"yes", u"Yes", u"no", u"No"});
  uifColumnEntry entry{1, texts};
  uifColumnEntry* entries = nullptr;
  xar_alloc_or_append(&entries, 1, sizeof entry, 1, &entry);
  Table_data* d = make_table({{UIF_TA_OPTION_COLUMNS, reinterpret_cast<intptr_t>(entries), 0}});
  uifTableColumnType* t = d->column_types[1];
  EXPECT_EQ(t->edit_method, TBEM_OPTIONBUTTON);
  EXPECT_EQ(t->option_count, 2);
  EXPECT_EQ(std::u16string(t->option_values[0]) + u"," + t->option_values[1], u"yes,no");
  EXPECT_EQ(std::u16string(t->option_labels[0]) + u"," + t->option_labels[1], u"Yes,No");
}

// The file-data header list counts from one, so 2 picks the second header. Its slash becomes a
// backslash, while "c/d" in the third column, which is not in the list, must pass unchanged.
TEST_F(TableModel, CreationListReachesTheComponent) {
  ZelWchar** headers = wide_list({u"x", u"a/b", u"c/d"});
  int32_t* file_headers = int_list({2});
  std::string err = uif_stderr_of([&] {
    make_table({{UIF_TA_HEADERS, reinterpret_cast<intptr_t>(headers), 0},
                {UIF_TA_FILE_DATA_HEADERS, reinterpret_cast<intptr_t>(file_headers), 0},
                {UIF_TA_SELECTION_TYPE, 2, 0},
                {UIF_TA_SENSITIVE, 0, 0},
                {UIF_TA_GRID, 1, 0}});
  });
  (void)err;
  ASSERT_EQ(fake()->column_labels.size(), 3u);
  EXPECT_EQ(fake()->column_labels[0], u"x");
  EXPECT_EQ(fake()->column_labels[1], u"a\\b");
  EXPECT_EQ(fake()->column_labels[2], u"c/d");
  EXPECT_EQ(data()->selection_type, 2);
  // The insensitive value is kept, handed to the control and to the stub.
  EXPECT_EQ(data()->sensitive, 0);
  EXPECT_EQ(fake()->sensitive, 0);
}

// A refused value does not stop creation: the table is still made, with the default of 5 columns.
// fixed_columns is set just by an accepted column count, so it is 3 in the second case and 0 in
// the others.
TEST_F(TableModel, CreateListOrderAndRefusals) {
  struct Case {
    std::vector<uifAttribute> given;
    const char* message;
    int32_t columns, fixed;
  } cases[] = {
      {{{UIF_TA_ACTUAL_COLUMNS, 0, 0}}, "Table (dlg,t): cannot create with 0 columns", 5, 0},
      {{{UIF_TA_ACTUAL_COLUMNS, 3, 0}}, nullptr, 3, 3},
      {{{UIF_TA_VISIBLE_ROWS, 0, 0}}, "InputTable: visible rows too small (0)", 5, 0},
      {{{UIF_TA_VISIBLE_COLUMNS, -2, 0}}, "InputTable: visible columns too small (-2)", 5, 0},
      {{{UIF_TA_LOCKED_COLUMNS, -1, 0}}, "InputTable: Locked Columns cannot be negative (-1)", 5, 0},
  };
  for (const Case& c : cases) {
    std::string err = uif_stderr_of([&] { make_table(c.given); });
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    } else {
      // Only the refusal text is ruled out here, since creation may print other messages.
      EXPECT_EQ(err.find("cannot create"), std::string::npos) << err;
    }
    EXPECT_EQ(data()->columns, c.columns);
    EXPECT_EQ(data()->fixed_columns, c.fixed);
    drop_table();
  }
}

// Attributes 287, 29 and 50 close the list whatever order the caller used. In the second case the
// item count and selection type are given before the grid but sent after it. Without a given value
// they are 8 and 1, and an item count of 0 is replaced by 8 as well.
TEST_F(TableModel, CreateSendsColumnTypesItemCountAndSelectionTypeLast) {
  struct Case {
    std::vector<uifAttribute> given;
    std::string sent;
  } cases[] = {
      {{{UIF_TA_GRID, 1, 0}}, "73=1 287=null 29=8 50=1"},
      {{{UIF_TA_VISIBLE_ITEM_COUNT, 12, 0}, {UIF_TA_SELECTION_TYPE, 3, 0}, {UIF_TA_GRID, 0, 0}},
       "73=0 287=null 29=12 50=3"},
      {{{UIF_TA_VISIBLE_ITEM_COUNT, 0, 0}, {UIF_TA_NO_AUTO_SIZE, 1, 0}}, "277=1 287=null 29=8 50=1"},
  };
  for (const Case& c : cases) {
    table_log_clear();
    // The component is put together by hand so that create receives exactly the case's attributes.
    table_ = _uif_component_new("t", UIF_INPUT_TABLE);
    table_->device = dialog_;
    table_->widget = _uif_new_widget_record(UIF_INPUT_TABLE);
    // The case is const and create needs an array it may write to, so it gets a copy.
    std::vector<uifAttribute> given = c.given;
    table_->widget->handle = table_->widget->create(nullptr, "t", table_, given.data(),
                                                    static_cast<int32_t>(given.size()));
    EXPECT_EQ(table_log_of("create"), std::vector<std::string>{c.sent});
    _uif_destroy_tree(&table_);
  }
}

// Labels from creation own their rows: "A" and "B" stay in rows 0 and 1, and the new array
// supplies just row 2, its third entry.
TEST_F(TableModel, RowLabelsKeepTheirCreationRows) {
  ZelWchar** creation = wide_list({u"A", u"B"});
  make_table({{UIF_TA_ROW_LABELS, reinterpret_cast<intptr_t>(creation), 0}});
  EXPECT_EQ(data()->labels_shown, 1);
  const ZelWchar* given[] = {u"x", u"y", u"z"};
  modify({{UIF_TA_ROW_LABEL_COUNT, 3, 0},
          {UIF_TA_ROW_LABEL_ARRAY, reinterpret_cast<intptr_t>(given), 0}});
  ASSERT_EQ(fake()->row_labels.size(), 3u);
  EXPECT_EQ(fake()->row_labels[0], u"A");
  EXPECT_EQ(fake()->row_labels[1], u"B");
  EXPECT_EQ(fake()->row_labels[2], u"z");
  EXPECT_TRUE(fake()->row_labels_shown);
}

TEST_F(TableModel, RowLabelEdgeCases) {
  make_table();
  const ZelWchar* given[] = {u"x"};
  // An array without a count relayouts but stores nothing.
  modify({{UIF_TA_ROW_LABEL_ARRAY, reinterpret_cast<intptr_t>(given), 0}});
  EXPECT_EQ(data()->row_labels, nullptr);
  EXPECT_EQ(table_log_of("modify"), std::vector<std::string>{"85=1"});
  // The reverse case, a count without an array, is reported and must not leave a label list with
  // nothing in it.
  std::string err = uif_stderr_of([&] { modify({{UIF_TA_ROW_LABEL_COUNT, 2, 0}}); });
  EXPECT_NE(err.find("Error: NULL row labels supplied to InputTable (dlg:t)"), std::string::npos);
  EXPECT_EQ(data()->row_labels, nullptr);
}

// The cases run on one table with 4 columns and 1 locked column. Locking all 4 is allowed, 5 is
// too many, and 0 falls below the creation value. The result is 1 when something was sent to the
// control; visible rows and editor navigation send nothing and give 0 without being errors.
TEST_F(TableModel, ModifyRefusalsAndPassing) {
  make_table({{UIF_TA_ACTUAL_COLUMNS, 4, 0}, {UIF_TA_LOCKED_COLUMNS, 1, 0}});
  struct Case {
    std::vector<uifAttribute> list;
    const char* message;
    std::vector<std::string> sent;
    int result;
  } cases[] = {
      {{{UIF_TA_ACTUAL_COLUMNS, 5, 0}, {UIF_TA_VISIBLE_ROWS, 3, 0}},
       "Table (dlg,t): cannot change #columns (4 to 5)",
       {},
       0},
      {{{UIF_TA_LOCKED_COLUMNS, 4, 0}}, nullptr, {"286=4"}, 1},
      {{{UIF_TA_LOCKED_COLUMNS, 5, 0}}, "InputTable: Locked Columns too large (5)", {}, 0},
      {{{UIF_TA_LOCKED_COLUMNS, 0, 0}}, "InputTable: Locked Columns too small (0)", {}, 0},
      {{{UIF_TA_VISIBLE_ROWS, 7, 0}}, nullptr, {}, 0},
      {{{UIF_TA_EDITOR_NAVIGATION, 1, 0}}, nullptr, {}, 0},
  };
  for (const Case& c : cases) {
    table_log_clear();
    int result = 0;
    std::string err = uif_stderr_of([&] { result = modify(c.list); });
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    EXPECT_EQ(table_log_of("modify"), c.sent) << (c.message ? c.message : "");
    EXPECT_EQ(result, c.result);
  }
  // A refused column count keeps the values stored before it, and stops.
  EXPECT_EQ(data()->visible_rows, 7);
  EXPECT_EQ(data()->columns, 4);
  // With the rows emptied first the count may change.
  table_log_clear();
  EXPECT_EQ(modify({{UIF_TA_NUM_ROWS, 0, 0}, {UIF_TA_ACTUAL_COLUMNS, 5, 0}}), 1);
  EXPECT_EQ(data()->columns, 5);
}

// Creation width 10 for column 1 wins over the given 20, and column 2 gets the given 5. The
// attribute 85=1 follows the widths so that the control lays itself out again.
TEST_F(TableModel, ModifyPassesTheMergedWidths) {
  int32_t* creation = pair_list({{1, 10}});
  int32_t* given = keep(pair_list({{1, 20}, {2, 5}}));
  make_table({{UIF_TA_COLUMN_WIDTHS, reinterpret_cast<intptr_t>(creation), 0}});
  modify({{UIF_TA_COLUMN_WIDTHS, reinterpret_cast<intptr_t>(given), 0}});
  EXPECT_EQ(table_log_of("modify"), std::vector<std::string>{"48=[(1,10),(2,5)] 85=1"});
}

TEST_F(TableModel, CurrentCellAfterRowsComeAndGo) {
  struct Case {
    // Rows count from zero in the cases, but uifCellPos holds the column first and counts both
    // from one, hence the + 1 where the cell is built.
    int32_t named_row;  // -1: no UIFcellAttr
    int32_t rows_after;
    int32_t expected;
    const char* what;
  } cases[] = {
      {2, 7, 4, "3 deleted at row 2"},
      {6, 7, 6, "3 deleted at row 6"},
      {8, 8, 7, "2 deleted at row 8"},
      {3, 12, 9, "2 inserted at row 3"},
      {8, 12, 7, "2 inserted at row 8"},
      {-1, 0, -1, "all removed"},
      {-1, 8, 5, "2 removed without a named cell go from row 0"},
  };
  for (const Case& c : cases) {
    make_filled(10, 2);
    // Row 7 of 10 is current in each case. Going to 12 rows with row 3 named inserts 2 above it
    // and gives 9; naming row 8 inserts them below it and leaves 7.
    fake_table_user_move(table_, 7, 1);
    table_log_clear();
    uifCellPos cell{1, c.named_row + 1};
    std::vector<uifAttribute> list;
    // The named cell goes ahead of the row count in the list, and is left out for -1, in which
    // case the change counts from row 0.
    if (c.named_row >= 0) list.push_back({UIF_TA_CELL, reinterpret_cast<intptr_t>(&cell), 0});
    list.push_back({UIF_TA_NUM_ROWS, c.rows_after, 0});
    uif_stderr_of([&] { modify(list); });
    EXPECT_EQ(data()->current_row, c.expected) << c.what;
    drop_table();
  }
}

// Goes through the public delete call to show that model and control agree on which rows went. If
// one took them from the top and the other from the end, the current index would point at another
// row's text.
TEST_F(TableModel, RowsDeletedWithoutNamedCellKeepTheSameRowCurrent) {
  make_filled(10, 2);
  fake_table_user_move(table_, 7, 0);
  uif_stderr_of([&] { EXPECT_EQ(uif_table_delete_rows("dlg", "t", -1, 2), 0); });
  // The control removed rows 0 and 1, so old row 7 is now row 5.
  EXPECT_EQ(data()->current_row, 5);
  EXPECT_EQ(cell(5, 0), "r7c0");
}

TEST_F(TableModel, CurrentColumnAfterColumnsCome) {
  struct Case {
    int32_t position;  // -1: none given
    int32_t expected;
  } cases[] = {{-1, 3}, {3, 2}};
  // Column 2 of 4 is current when a fifth arrives. With no position the new column counts as lying
  // before it, which gives 3; at position 3 it lies behind and 2 stays.
  for (const Case& c : cases) {
    make_filled(3, 4, {});
    data()->fixed_columns = 0;  // as if created without ActualColumns
    fake_table_user_move(table_, 1, 2);
    std::vector<uifAttribute> list;
    if (c.position >= 0) list.push_back({UIF_TA_COLUMN_POSITION, c.position, 0});
    list.push_back({UIF_TA_ACTUAL_COLUMNS, 5, 0});
    uif_stderr_of([&] { modify(list); });
    EXPECT_EQ(data()->current_column, c.expected) << c.position;
    drop_table();
  }
  make_table();
  uif_stderr_of([&] { modify({{UIF_TA_ACTUAL_COLUMNS, 6, 0}}); });
  // Adding a column to a table without rows leaves column 0 current but no current row.
  EXPECT_EQ(data()->current_column, 0);
  EXPECT_EQ(data()->current_row, -1);
}

TEST_F(TableModel, PlaybackValidationGivesTrailErrors) {
  make_filled(2, 2);
  uifCellPos good{1, 1};
  // The column comes first and counts from one, so this is row 0, column 2, just outside a table
  // of two columns. The messages print the row first, as "0 2".
  uifCellPos bad{3, 1};
  uifCellPos* selection = nullptr;
  // The bad pair sits between two good ones, so the check has to go through the list. It is
  // reported from zero as 4 4, and then nothing of the selection is sent, not even the good cells.
  for (uifCellPos p : {uifCellPos{1, 1}, uifCellPos{5, 5}, uifCellPos{2, 2}})
    xar_alloc_or_append(&selection, 1, sizeof p, 8, &p);
  keep(selection);
  struct Case {
    std::vector<uifAttribute> list;
    const char* message;
    std::vector<std::string> sent;
  } cases[] = {
      {{{UIF_TA_PLAY_EDIT_CELL, reinterpret_cast<intptr_t>(&bad), 0}},
       "Edit Invalid cell in table 0 2",
       {}},
      {{{UIF_TA_CHECKED_SELECTION, reinterpret_cast<intptr_t>(selection), 0}},
       "Table Modify: invalid selection: 4 4",
       {}},
      {{{UIF_TA_CELL, reinterpret_cast<intptr_t>(&bad), 0}, {UIF_TA_TYPED_VALUE, 0, 0}},
       "Modify Invalid cell in table 0 2",
       {"54=(3,1)"}},
      {{{UIF_TA_BEGIN_EDIT_CELL, reinterpret_cast<intptr_t>(&bad), 0}},
       "Table (dlg,t): invalid edit cell at (0,2)",
       {}},
      {{{UIF_TA_BEGIN_EDIT_CELL, reinterpret_cast<intptr_t>(&good), 0}}, nullptr, {}},
  };
  for (const Case& c : cases) {
    table_log_clear();
    std::string err = uif_stderr_of([&] { modify(c.list); });
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    // An invalid cell does not always hold the attribute back: with UIF_TA_CELL the error is
    // printed and 54=(3,1) is still sent, whereas the other bad cells send nothing.
    EXPECT_EQ(table_log_of("modify"), c.sent) << (c.message ? c.message : "valid");
  }
  // Navigation data has the row first and counts from zero, so row 5 is out of range in a table of
  // two rows.
  uifNavigateData nav{5, 0, 1};
  std::string err = uif_stderr_of([&] {
    modify({{UIF_TA_PLAY_CURRENT_CELL, reinterpret_cast<intptr_t>(&nav), 0}});
  });
  EXPECT_NE(err.find("TRAIL_ERROR"), std::string::npos) << err;
  EXPECT_NE(err.find("InputTable (dlg,t): set invalid current cell at (5,0)"), std::string::npos);
}

TEST_F(TableModel, InquiryFromTheModel) {
  make_filled(3, 2, {{UIF_TA_VISIBLE_ROWS, 6, 0}});
  fake_table_user_move(table_, 2, 1);
  intptr_t rows = 0, columns = 0, visible = 0, current = 0;
  uifAttribute ask[] = {{UIF_TA_NUM_ROWS, reinterpret_cast<intptr_t>(&rows), 0},
                        {UIF_TA_ACTUAL_COLUMNS, reinterpret_cast<intptr_t>(&columns), 0},
                        {UIF_TA_VISIBLE_ROWS, reinterpret_cast<intptr_t>(&visible), 0},
                        {UIF_TA_CURRENT_CELL, reinterpret_cast<intptr_t>(&current), 0}};
  // Each answer is written through the address in its attribute. The inquire log must stay empty,
  // because these four values come from the model without asking the control.
  EXPECT_EQ(_uifTableInquire(table_, table_->widget->handle, ask, 4), 1);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(columns, 2);
  EXPECT_EQ(visible, 6);
  const auto* pair = reinterpret_cast<const int32_t*>(current);
  EXPECT_EQ(pair[0], 1);
  EXPECT_EQ(pair[1], 2);
  EXPECT_TRUE(table_log_of("inquire").empty());
  // The current cell is answered as a pointer to live storage, column first, not as a copy.
  // Unmanaging resets that storage, so the same pointer now reads column 0 and row -1; a caller
  // who needs the old cell must copy it first.
  _uifTableUnmanage(table_->widget->handle, table_);
  EXPECT_EQ(pair[0], 0);
  EXPECT_EQ(pair[1], -1);
}

class TableEvents : public TableTest {};

// Sensitivity reaches the control both by its own call and as attribute 14. A move still updates
// the current row in the model, so the missing event cannot be taken to mean that nothing moved.
TEST_F(TableEvents, NavigateOnAnInsensitiveTableStoresButDispatchesNothing) {
  make_filled(3, 2);
  modify({{UIF_TA_SENSITIVE, 0, 0}});
  EXPECT_EQ(table_log_of("sensitive"), std::vector<std::string>{"0"});
  EXPECT_EQ(table_log_of("modify"), std::vector<std::string>{"14=0"});
  fake_table_user_move(table_, 2, 1);
  EXPECT_EQ(data()->current_row, 2);
  EXPECT_TRUE(table_events().empty());
  // The control itself refuses the edit, so nothing is lost silently.
  fake_table_user_edit(table_, 0, 0, u"new");
  EXPECT_EQ(cell(0, 0), "r0c0");
  EXPECT_TRUE(table_events().empty());
}

// Event data reads row, column, kind: 1 for a move by the user and 2 for one by the program. The
// user's event is there at once, while the program's needs _uif_run_deferred_work although
// current_row has already changed.
TEST_F(TableEvents, UserAndProgramNavigation) {
  make_filled(3, 2);
  fake_table_user_move(table_, 1, 1);
  ASSERT_EQ(table_events().size(), 1u);
  EXPECT_EQ(table_events()[0].data, "1,1,1");
  table_events().clear();
  // Kind 2 waits for the end of the outermost dispatch.
  table_in_callback() = nullptr;
  EXPECT_EQ(uif_table_set_current_cell("dlg", "t", 2, 0), 0);
  EXPECT_EQ(data()->current_row, 2);
  _uif_run_deferred_work();
  ASSERT_EQ(table_events().size(), 1u);
  EXPECT_EQ(table_events()[0].reason, UIF_REASON_NAVIGATE);
  EXPECT_EQ(table_events()[0].data, "2,0,2");
}

TEST_F(TableEvents, EditCallbackThatDeletesRows) {
  make_filled(3, 2);
  // The callback removes row 0 while the edit of row 1 is under way. The edit must notice that its
  // cell may no longer be the same one, so it reports the change and answers 0; the deletion
  // itself stands.
  table_in_callback() = [] { uif_table_delete_rows("dlg", "t", 0, 1); };
  uifCellPos cell{1, 2};
  int answer = 1;
  std::string err = uif_stderr_of([&] { answer = _uif_table_edit(table_, &cell); });
  EXPECT_EQ(answer, 0);
  EXPECT_NE(err.find("Structure Change to table:  within UIF_EDIT callback"), std::string::npos);
  EXPECT_EQ(fake()->rows, 2);
  // An edit that changes nothing answers 1.
  std::string quiet = uif_stderr_of([&] { answer = _uif_table_edit(table_, &cell); });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(quiet, "");
}

// Without a callback the text comes back unchanged and the code is set to 105. With one, 105 is
// preset before the call and the callback may replace it, here by 103.
TEST_F(TableEvents, CellFormatCallback) {
  make_table();
  int32_t code = 0;
  EXPECT_EQ(std::u16string(_uif_table_call_format_cb(table_, u"abc", &code)), u"abc");
  EXPECT_EQ(code, 105);
  // Static because the callback is a plain function pointer: a lambda that captured a local could
  // not be converted to one.
  static uifComponent* seen = nullptr;
  uifCellFormat format{[](const ZelWchar*, void* data, uifCallbackInfo* info,
                          int32_t* display) -> const ZelWchar* {
                         seen = info->component;
                         EXPECT_EQ(info->reason, -1);
                         EXPECT_EQ(*display, 105);
                         *display = 103;
                         return static_cast<const ZelWchar*>(data);
                       },
                       const_cast<char16_t*>(u"shown")};
  modify({{UIF_TA_CELL_FORMAT, reinterpret_cast<intptr_t>(&format), 0}});
  EXPECT_EQ(std::u16string(_uif_table_call_format_cb(table_, u"abc", &code)), u"shown");
  EXPECT_EQ(code, 103);
  EXPECT_EQ(seen, table_);
}

TEST_F(TableEvents, ActivationLockAndDefaultReasons) {
  make_filled(3, 2);
  fake_table_user_move(table_, 1, 0);
  // The move above raised an event of its own, which would upset the count below.
  table_events().clear();
  // Activating from inside the activation callback would start a second activation within the
  // first. The lock refuses it with a message, so exactly one event is recorded.
  table_in_callback() = [] { uif_table_activate_cell("dlg", "t", 0, 0); };
  std::string err = uif_stderr_of([&] { fake_table_user_activate(table_); });
  EXPECT_NE(err.find("Table: (dlg,t): cannot update active cell due to lock"), std::string::npos);
  ASSERT_EQ(table_events().size(), 1u);
  EXPECT_EQ(table_events()[0].reason, UIF_REASON_ACTIVATE);
  EXPECT_EQ(table_events()[0].data, "none");
}
