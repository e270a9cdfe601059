// The table calls against the recording table component: filling,
// inserting and deleting rows and columns, single cells and their path
// forms, labels, the selection, changed cells and the edited cell.
#include "files/pathforms.h"
#include "uif/widgets/tests/table_fixture.h"

namespace {

// Returns pointers into the caller's strings without copying text. The storage must outlive the
// calls that use them and must not be resized meanwhile.
std::vector<ZelWchar*> texts_of(std::vector<std::u16string>& storage) {
  std::vector<ZelWchar*> pointers;
  for (auto& t : storage) pointers.push_back(t.data());
  return pointers;
}

// Builds prefix plus one digit: numbered(u"n", 3) gives n0, n1, n2. The digit is a single
// character counted up from '0', so n must not exceed 10.
std::vector<std::u16string> numbered(const char16_t* prefix, int32_t n) {
  std::vector<std::u16string> texts;
  for (int32_t i = 0; i < n; i++) texts.push_back(prefix + std::u16string(1, u'0' + i));
  return texts;
}

// Null gives an empty string, so a comparison with "" cannot tell a null pointer from an empty
// text. Characters are cut to char, which keeps ASCII intact.
std::string narrow(const ZelWchar* text) {
  std::string out;
  for (; text != nullptr && *text != 0; text++) out += static_cast<char>(*text);
  return out;
}

}  // namespace

class TableFill : public TableTest {};

TEST_F(TableFill, ReplacingAppendingAndInsertingRows) {
  struct Case {
    const char* what;
    int32_t rows, columns, texts;
    int32_t insert_at;  // -2: replace; -1: append; else insert at that row
    std::vector<std::string> expected;
  } cases[] = {
      {"7 texts on 3 columns of 5 rows: the last row filled whole", 5, 3, 7, -2,
       {"n0|n1|n2", "n3|n4|n5", "n6||"}},
      {"0 texts leave no rows", 5, 3, 0, -2, {}},
      {"appended after the last row", 2, 3, 4, -1,
       {"r0c0|r0c1|r0c2", "r1c0|r1c1|r1c2", "n0|n1|n2", "n3||"}},
      {"2 rows inserted at row 1", 2, 4, 8, 1,
       {"r0c0|r0c1|r0c2|r0c3", "n0|n1|n2|n3", "n4|n5|n6|n7", "r1c0|r1c1|r1c2|r1c3"}},
  };
  // Texts fill row by row and a started row is completed with blanks: 7 texts on 3 columns make 3
  // rows with two blank cells, and 4 appended texts add 2 rows. Inserting takes a row count
  // instead of a text count, here 8 / 4 = 2.
  for (const Case& c : cases) {
    make_filled(c.rows, c.columns);
    auto storage = numbered(u"n", c.texts);
    auto texts = texts_of(storage);
    int answer = -1;
    uif_stderr_of([&] {
      if (c.insert_at == -2) {
        answer = uif_set_text_items("dlg", "t", c.texts, texts.data(), nullptr, 0);
      } else if (c.insert_at == -1) {
        answer = _uif_table_append_items("dlg", "t", c.texts, texts.data(), nullptr, 0);
      } else {
        answer = uif_table_insert_rows("dlg", "t", c.insert_at, c.texts / c.columns, texts.data(),
                                       nullptr, 0);
      }
    });
    EXPECT_EQ(answer, 0) << c.what;
    std::vector<std::string> got;
    // Rows are read from the component, while the check below compares the widget's own row count.
    // Both must agree with the expected list, or one side missed the change.
    for (int32_t r = 0; r < fake()->rows; r++) got.push_back(row_text(r));
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(data()->rows, static_cast<int32_t>(c.expected.size())) << c.what;
    drop_table();
  }
}

TEST_F(TableFill, Refusals) {
  // One table serves all cases, so a refused call that still changed something would show in the
  // size checks after the loop. Deleting 2 rows from row 4 fails since 4 + 2 exceeds 5, and
  // deleting all 3 columns is refused too.
  make_filled(5, 3);
  struct Case {
    std::function<int()> call;
    const char* message;
  } cases[] = {
      {[] { return uif_table_insert_rows("dlg", "t", 6, 1, nullptr, nullptr, 0); },
       "Table: cannot insert at row 6 (of 5), component (dlg,t)"},
      {[] { return uif_table_insert_rows("dlg", "zz", 0, 1, nullptr, nullptr, 0); },
       "table insert rows: component (dlg,zz) not found"},
      {[] { return uif_table_delete_rows("dlg", "t", 4, 2); },
       "Table: Invalid number of rows to delete: 2 from 4 (currently 5)"},
      {[] { return uif_table_delete_rows("dlg", "t", 0, -1); },
       "Table: Invalid number of rows to delete: -1 from 0 (currently 5)"},
      {[] { return uif_table_insert_columns("dlg", "t", 4, 1, nullptr, nullptr, 0); },
       "Table: cannot insert at column 4 (of 3), component (dlg,t)"},
      {[] { return uif_table_delete_columns("dlg", "t", 0, 3); },
       "Table: Invalid number of columns to delete: 3 from 0 (currently 3)"},
      {[] { return _uif_table_set_items_low("dlg", "zz", 0, nullptr, nullptr, 0); },
       "table set items low : component (dlg,zz) not found"},
      {[] { return uif_table_query_value("dlg", "t", -1, 0, nullptr); },
       "Table query invalid cell -1 0"},
  };
  for (const Case& c : cases) {
    int answer = 0;
    std::string err = uif_stderr_of([&] { answer = c.call(); });
    EXPECT_EQ(answer, 4) << c.message;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  EXPECT_EQ(fake()->rows, 5);
  EXPECT_EQ(fake()->columns, 3);
}

TEST_F(TableFill, DeletingRowsFromMinusOneTakesRowZero) {
  make_filled(5, 2);
  // A start of -1 counts as row 0 here: rows 0 and 1 go and r2 becomes the first. Of the remaining
  // r2, r3 and r4, deleting row 1 then takes r3, which moves r4 up to index 1.
  EXPECT_EQ(uif_table_delete_rows("dlg", "t", -1, 2), 0);
  EXPECT_EQ(row_text(0), "r2c0|r2c1");
  EXPECT_EQ(fake()->rows, 3);
  EXPECT_EQ(uif_table_delete_rows("dlg", "t", 1, 1), 0);
  EXPECT_EQ(row_text(1), "r4c0|r4c1");
}

TEST_F(TableFill, DeletingColumns) {
  // For columns a start of -1 means the end of the table: one column from -1 removes column 3 of
  // 4. This differs from deleting rows, where -1 stands for the first row.
  struct Case {
    bool fixed;
    int32_t start, count;
    int answer;
    int32_t columns_after;
    const char* message;
  } cases[] = {
      {false, -1, 1, 0, 3, nullptr},
      {true, -1, 1, 4, 4, "Table (dlg,t): cannot change #columns (4 to 3)"},
      {false, 1, 1, 4, 4, "Table: Locked column 1  not to be deleted"},
      {false, 0, 4, 4, 4, "Table: Invalid number of columns to delete: 4 from 0 (currently 4)"},
  };
  for (const Case& c : cases) {
    make_filled(2, 4);
    if (!c.fixed) data()->fixed_columns = 0;  // as made without ActualColumns
    // Two locked columns cover indexes 0 and 1, so a delete starting at 1 is refused. The case
    // that deletes 4 from 0 also touches locked columns but reports the invalid number, so the
    // count is checked before the locks.
    uif_stderr_of([&] { modify({{UIF_TA_LOCKED_COLUMNS, 2, 0}}); });
    int answer = -1;
    std::string err =
        uif_stderr_of([&] { answer = uif_table_delete_columns("dlg", "t", c.start, c.count); });
    EXPECT_EQ(answer, c.answer) << c.start << "," << c.count;
    EXPECT_EQ(fake()->columns, c.columns_after);
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    if (c.answer == 0) {
      EXPECT_EQ(row_text(0), "r0c0|r0c1|r0c2");
    }
    drop_table();
  }
}

TEST_F(TableFill, InsertingColumns) {
  make_filled(2, 3);
  data()->fixed_columns = 0;
  // New columns take their texts downwards, one per row: n0 goes to row 0 and n1 to row 1.
  // Appending uses the same two texts again, so row 1 then ends in a second n1.
  auto storage = numbered(u"n", 2);
  auto texts = texts_of(storage);
  EXPECT_EQ(uif_table_insert_columns("dlg", "t", 1, 1, texts.data(), nullptr, 0), 0);
  EXPECT_EQ(row_text(0), "r0c0|n0|r0c1|r0c2");
  EXPECT_EQ(row_text(1), "r1c0|n1|r1c1|r1c2");
  EXPECT_EQ(uif_table_append_columns("dlg", "t", 1, texts.data(), nullptr, 0), 0);
  EXPECT_EQ(row_text(1), "r1c0|n1|r1c1|r1c2|n1");
  // Locked columns cannot move, and a table fixed at creation refuses.
  uif_stderr_of([&] { modify({{UIF_TA_LOCKED_COLUMNS, 2, 0}}); });
  std::string err = uif_stderr_of(
      [&] { EXPECT_EQ(uif_table_insert_columns("dlg", "t", 1, 1, nullptr, nullptr, 0), 4); });
  EXPECT_NE(err.find("Table: cannot insert at column 1 (Locked Column)"), std::string::npos);
  // The table has 3 + 1 + 1 = 5 columns by now. Fixing it at that number makes the next append a
  // change from 5 to 6, which is refused and leaves 5.
  data()->fixed_columns = 5;
  err = uif_stderr_of(
      [&] { EXPECT_EQ(uif_table_append_columns("dlg", "t", 1, texts.data(), nullptr, 0), 4); });
  EXPECT_NE(err.find("cannot change #columns (5 to 6)"), std::string::npos) << err;
  EXPECT_EQ(fake()->columns, 5);
}

class TableCells : public TableTest {};

TEST_F(TableCells, PathFormsByColumn) {
  // File columns are listed counting from 1, so the 2 here marks column index 1. Column 0 stays
  // plain and holds the same text, which makes it the control for both directions.
  int32_t* file_columns = int_list({2});
  make_filled(1, 2, {{UIF_TA_FILE_DATA_COLUMNS, reinterpret_cast<intptr_t>(file_columns), 0}});
  // Both cells are written straight into the component, because uif_table_set_value would convert
  // the file column on the way in and hide what the query does.
  fake()->cells[0][0] = u"c:\\x";
  fake()->cells[0][1] = u"c:\\x";
  ZelWchar* text = nullptr;
  ASSERT_EQ(uif_table_query_value("dlg", "t", 0, 0, &text), 0);
  EXPECT_EQ(narrow(text), "c:\\x");
  ASSERT_EQ(uif_table_query_value("dlg", "t", 0, 1, &text), 0);
  EXPECT_EQ(std::u16string(text), std::u16string(zel_path_backslash_to_slash(u"c:\\x")));
  // Makes sure the slash form really differs from the stored text. Otherwise the comparison above
  // would also pass with a conversion that changes nothing.
  EXPECT_NE(narrow(text), "c:\\x");
  // Setting converts to the native form on the way in.
  EXPECT_EQ(uif_table_set_value("dlg", "t", 0, 1, u"a/b"), 0);
  EXPECT_EQ(cell(0, 1), "a\\b");
  EXPECT_EQ(uif_table_set_value("dlg", "t", 0, 0, u"a/b"), 0);
  EXPECT_EQ(cell(0, 0), "a/b");
}

TEST_F(TableCells, QueryOfAMissingCellLeavesNoReleasedCopy) {
  make_filled(2, 2);
  ZelWchar* text = nullptr;
  ASSERT_EQ(uif_table_query_value("dlg", "t", 1, 1, &text), 0);
  EXPECT_EQ(narrow(text), "r1c1");
  // text still points at the previous answer when this query fails on row 5. The failure must set
  // it to null, so a caller cannot go on using the old pointer.
  EXPECT_EQ(uif_table_query_value("dlg", "t", 5, 1, &text), 4);
  EXPECT_EQ(text, nullptr);
}

TEST_F(TableCells, QueryAndModifyCell) {
  // The list alternates value and label, so six texts make three options: a shown as A, b as B, c
  // as C.
  ZelWchar** texts = wide_list({u"a", u"A", u"b", u"B", u"c", u"C"});
  // The column number here is a plain index counting from 0, unlike the file data lists, which
  // count from 1: entry 1 gives options to cell (1,1), and column 0 has none.
  uifColumnEntry entry{1, texts};
  uifColumnEntry* entries = nullptr;
  xar_alloc_or_append(&entries, 1, sizeof entry, 1, &entry);
  make_filled(2, 3, {{UIF_TA_OPTION_COLUMNS, reinterpret_cast<intptr_t>(entries), 0}});
  intptr_t count = 0, values = 0, labels = 0, method = 0;
  // For a query the attribute value carries the address of an intptr_t that receives the answer.
  // Pointer answers such as the option lists arrive as integers and are cast back before use.
  uifAttribute ask[] = {{UIF_CELL_OPTION_COUNT, reinterpret_cast<intptr_t>(&count), 0},
                        {UIF_CELL_OPTION_VALUES, reinterpret_cast<intptr_t>(&values), 0},
                        {UIF_CELL_OPTION_LABELS, reinterpret_cast<intptr_t>(&labels), 0},
                        {UIF_CELL_EDIT, reinterpret_cast<intptr_t>(&method), 0}};
  ASSERT_EQ(uif_table_query_cell("dlg", "t", 1, 1, ask, 4), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(method, TBEM_OPTIONBUTTON);
  EXPECT_EQ(narrow(reinterpret_cast<ZelWchar**>(values)[2]), "c");
  EXPECT_EQ(narrow(reinterpret_cast<ZelWchar**>(labels)[2]), "C");
  // The same result variables are used again. A cell without options must overwrite them with
  // zero, or the list of the previous cell would still be read.
  ASSERT_EQ(uif_table_query_cell("dlg", "t", 0, 0, ask, 4), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(values, 0);
  EXPECT_EQ(method, TBEM_TEXT);
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_table_query_cell("dlg", "t", 2, 0, ask, 4), 4); });
  EXPECT_NE(err.find("uif_table_query_cell: component (dlg,t) invalid cell: (2,0)"), std::string::npos);
  // The attributes are applied in order. The unknown number 999 is reported but neither stops the
  // list nor changes the answer of 0, so the later edit text replaces the first.
  uifAttribute edit[] = {{UIF_CELL_EDIT, reinterpret_cast<intptr_t>(u"first"), 0},
                         {999, 0, 0},
                         {UIF_CELL_EDIT, reinterpret_cast<intptr_t>(u"last"), 0}};
  err = uif_stderr_of([&] { EXPECT_EQ(uif_table_modify_cell("dlg", "t", 1, 2, edit, 3), 0); });
  EXPECT_NE(err.find("uif_table_modify_cell: component (dlg,t) invalid attribute: 999"),
            std::string::npos);
  EXPECT_EQ(cell(1, 2), "last");
}

TEST_F(TableCells, RowAndColumnNames) {
  make_table();
  // A null name makes the call answer 4, yet the names are still stored: the list keeps all three
  // entries, the null one reads as empty and the one after it is not lost.
  ZelWchar* names[] = {w(u"one"), nullptr, w(u"three")};
  std::string err;
  err = uif_stderr_of([&] { EXPECT_EQ(uif_table_set_row_names("dlg", "t", 3, names), 4); });
  EXPECT_NE(err.find("uif_table_set_row_names: invalid name"), std::string::npos);
  ZelWchar* const* stored = nullptr;
  ASSERT_EQ(_uif_ext_row_names(table_, &stored), 3);
  EXPECT_EQ(narrow(stored[1]), "");
  EXPECT_EQ(narrow(stored[2]), "three");
  EXPECT_EQ(uif_table_set_col_names("dlg", "t", 1, names), 0);
  EXPECT_EQ(_uif_ext_column_names(table_, &stored), 1);
  // Removing the row names answers 1, and the list then counts zero.
  EXPECT_EQ(_uif_ext_remove_row_names(table_), 1);
  EXPECT_EQ(_uif_ext_row_names(table_, &stored), 0);
}

class TableLabels : public TableTest {};

TEST_F(TableLabels, SetHeadersEmptiesTheTableAndSetsColumns) {
  make_filled(10, 3);
  ZelWchar* labels[] = {w(u"a"), w(u"b"), w(u"c"), w(u"d")};
  // Setting headers throws away all 10 rows as well as changing the column count from 3 to 4. Code
  // that wants to keep its data has to fill the table again afterwards.
  EXPECT_EQ(uif_table_set_headers("dlg", "t", 4, labels, nullptr, 0), 0);
  EXPECT_EQ(fake()->rows, 0);
  EXPECT_EQ(fake()->columns, 4);
  EXPECT_EQ(uif_table_get_num_columns("dlg", "t"), 4);
  EXPECT_EQ(uif_table_get_num_rows("dlg", "t"), 0);
  ZelWchar** got = nullptr;
  ASSERT_EQ(uif_table_get_headers("dlg", "t", &got), 4);
  EXPECT_EQ(narrow(got[3]), "d");
  // A null array keeps the labels.
  EXPECT_EQ(uif_table_set_headers("dlg", "t", 3, nullptr, nullptr, 0), 0);
  ASSERT_EQ(uif_table_get_headers("dlg", "t", &got), 3);
  EXPECT_EQ(narrow(got[0]), "a");
}

TEST_F(TableLabels, GetHeadersListIsSharedAndOnlyGrows) {
  make_table();
  ZelWchar* five[] = {w(u"1"), w(u"2"), w(u"3"), w(u"4"), w(u"5")};
  uif_table_set_headers("dlg", "t", 5, five, nullptr, 0);
  ZelWchar** got = nullptr;
  ASSERT_EQ(uif_table_get_headers("dlg", "t", &got), 5);
  // Shrinks the component behind the table's back. The list handed out keeps its five entries, and
  // the two past the new count must be null, so labels from the longer answer do not linger.
  fake()->columns = 3;
  ASSERT_EQ(uif_table_get_headers("dlg", "t", &got), 3);
  EXPECT_EQ(got[3], nullptr);
  EXPECT_EQ(got[4], nullptr);
  // A missing component answers -1, because this call otherwise returns a count and zero would
  // look like a table without columns.
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_table_get_headers("dlg", "zz", &got), -1); });
  EXPECT_NE(err.find("uif table get headers: Component dlg@zz not found"), std::string::npos);
}

TEST_F(TableLabels, RowLabelsRoundTrip) {
  // Row numbers count from 1 here as well, so only row 0 is a file row. Its label a/b is stored as
  // a\b and turned back to slashes when read, while c/d in row 1 stays untouched.
  int32_t* file_rows = int_list({1});
  make_filled(2, 2, {{UIF_TA_FILE_DATA_ROW_LABELS, reinterpret_cast<intptr_t>(file_rows), 0}});
  ZelWchar* labels[] = {w(u"a/b"), w(u"c/d")};
  EXPECT_EQ(uif_table_set_row_labels("dlg", "t", 2, labels), 0);
  EXPECT_EQ(fake()->row_labels[0], u"a\\b");
  EXPECT_EQ(fake()->row_labels[1], u"c/d");
  ZelWchar** got = nullptr;
  ASSERT_EQ(uif_table_get_row_labels("dlg", "t", &got), 2);
  EXPECT_EQ(narrow(got[0]), narrow(zel_path_backslash_to_slash(u"a\\b")));
  EXPECT_EQ(uif_table_set_row_labels("dlg", "t", 0, nullptr), 0);
  EXPECT_EQ(uif_table_get_row_labels("dlg", "t", &got), 0);
  // The component is told to show row labels once, when they are set, and to hide them once, when
  // the count of 0 removes them.
  EXPECT_EQ(table_log_of("showrowlabels"), (std::vector<std::string>{"1", "0"}));
}

class TableSelection : public TableTest {};

TEST_F(TableSelection, SetAndGet) {
  make_filled(3, 2, {{UIF_TA_SELECTION_TYPE, 2, 0}});
  uifCellIndex* cells = nullptr;
  EXPECT_EQ(uif_table_get_selected_cells("dlg", "t", &cells), -1);
  // A column of -1 selects the whole row, and the query gives the same pair back. With nothing
  // selected the answer is -1 and the list pointer is null, both before the first selection and
  // after clearing.
  uifCellIndex row2{2, -1};
  EXPECT_EQ(uif_table_set_selections("dlg", "t", &row2, 1), 0);
  ASSERT_EQ(uif_table_get_selected_cells("dlg", "t", &cells), 1);
  EXPECT_EQ(cells[0].row, 2);
  EXPECT_EQ(cells[0].column, -1);
  EXPECT_EQ(uif_table_set_selections("dlg", "t", nullptr, 0), 0);
  EXPECT_EQ(uif_table_get_selected_cells("dlg", "t", &cells), -1);
  EXPECT_EQ(cells, nullptr);
}

TEST_F(TableSelection, ChangedCellsInFirstChangeOrder) {
  make_filled(2, 3);
  uifCellIndex* cells = nullptr;
  // A table without edits so far answers -1, whereas after the reset below the answer is 0.
  // Callers testing for changes have to treat both as none.
  EXPECT_EQ(uif_table_get_changed_cells("dlg", "t", &cells), -1);
  fake_table_user_edit(table_, 1, 2, u"x");
  // A second edit of the same cell adds no entry and does not move it. Three edits thus give two
  // cells: (1,2) first, then (0,0).
  fake_table_user_edit(table_, 1, 2, u"y");
  fake_table_user_edit(table_, 0, 0, u"z");
  ASSERT_EQ(uif_table_get_changed_cells("dlg", "t", &cells), 2);
  EXPECT_EQ(cells[0].row, 1);
  EXPECT_EQ(cells[0].column, 2);
  EXPECT_EQ(cells[1].row, 0);
  EXPECT_EQ(cells[1].column, 0);
  EXPECT_EQ(uif_table_reset_edited_cells("dlg", "t"), 0);
  EXPECT_EQ(uif_table_get_changed_cells("dlg", "t", &cells), 0);
  EXPECT_EQ(cells, nullptr);
}

TEST_F(TableSelection, EditedCellOnlyInsideTheEditCallbacks) {
  make_filled(2, 2);
  // The starting values are deliberately neither -1 nor null, so the checks prove that a refused
  // call overwrites all three outputs. The pointer made from 1 is only compared, never read.
  int32_t row = 7, column = 7;
  ZelWchar* text = reinterpret_cast<ZelWchar*>(1);
  EXPECT_EQ(uif_table_get_edited_cells("dlg", "t", &row, &column, &text), 4);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(column, -1);
  EXPECT_EQ(text, nullptr);
  std::string seen;
  // Runs inside the callback, where the same call succeeds. If it were refused there too, seen
  // would stay empty and the comparison below would fail.
  table_in_callback() = [&] {
    int32_t r = -1, c = -1;
    ZelWchar* t = nullptr;
    if (uif_table_get_edited_cells("dlg", "t", &r, &c, &t) == 0) {
      seen = std::to_string(r) + "," + std::to_string(c) + "," + narrow(t);
    }
  };
  fake_table_user_edit(table_, 1, 0, u"typed");
  EXPECT_EQ(seen, "1,0,typed");
  ASSERT_FALSE(table_events().empty());
  EXPECT_EQ(table_events().back().reason, UIF_REASON_EDIT);
  // Event data gives the column first and counts from 1, while the API takes row then column from
  // 0. Row 1, column 0 therefore appears as (1,2).
  EXPECT_EQ(table_events().back().data, "(1,2)");
}

TEST_F(TableSelection, ActiveCellAndEditorNavigation) {
  make_filled(2, 2);
  int32_t row = 0, column = 0;
  // Having no active cell is not an error: the call answers 0 and reports -1 for both numbers, so
  // the answer alone does not tell whether a cell is active.
  EXPECT_EQ(uif_table_get_active_cell("dlg", "t", &row, &column), 0);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(column, -1);
  std::string seen;
  // Reads the position while the activation callback runs, which must already see the cell being
  // activated.
  table_in_callback() = [&] {
    int32_t r = 0, c = 0;
    uif_table_get_active_cell("dlg", "t", &r, &c);
    seen = std::to_string(r) + "," + std::to_string(c);
  };
  EXPECT_EQ(uif_table_activate_cell("dlg", "t", 1, 0), 0);
  EXPECT_EQ(seen, "1,0");
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_table_set_editor_navigation("dlg", "t", 2), 4); });
  EXPECT_NE(err.find("uif_table_set_editor_navigation: component (dlg,t) set to invalid mode (2)"),
            std::string::npos);
  // Empties the log so that the comparison covers the valid call alone: mode 1 has to reach the
  // component as exactly one entry.
  table_log_clear();
  EXPECT_EQ(uif_table_set_editor_navigation("dlg", "t", 1), 0);
  EXPECT_EQ(table_log(), std::vector<std::string>{"navigation 1"});
}

TEST_F(TableSelection, PlaybackSteps) {
  make_filled(2, 2);
  // Playback positions are column first and count from 1, like the event data: {2, 1} is row 0,
  // column 1.
  uifCellPos pos{2, 1};
  EXPECT_EQ(_uif_table_play_cell_text(table_, &pos, u"typed"), 1);
  EXPECT_EQ(cell(0, 1), "typed");
  uifCellIndex* cells = nullptr;
  // Text played back counts as a user's change, so the cell turns up among the changed cells just
  // as a typed one would.
  EXPECT_EQ(uif_table_get_changed_cells("dlg", "t", &cells), 1);
  // Emptied here so that the size check counts just the event fired by the edit step.
  table_events().clear();
  EXPECT_EQ(_uif_table_play_edit(table_, &pos), 1);
  ASSERT_EQ(table_events().size(), 1u);
  EXPECT_EQ(table_events()[0].data, "(2,1)");
  // The two steps differ on a null component: playing text answers the error code 4, while
  // beginning an edit answers 0. Success is 1 for the text and edit steps, so a nonzero answer
  // does not by itself mean success.
  EXPECT_EQ(_uif_table_play_cell_text(nullptr, &pos, u"x"), 4);
  EXPECT_EQ(_uif_table_play_begin_edit(nullptr, &pos), 0);
}
