// Table configuration records: building and filling them, their refusals,
// and applying them as an update or a full configuration.
#include "uif/widgets/tests/table_fixture.h"
#include "uif/widgets/uiftableconfig.h"

// The tests build a record with uif_table_info_create or uif_table_column_info_create, fill it
// through the two setters, then inspect it or hand it to uif_table_update or uif_table_configure.
// An answer of 0 means accepted and 4 means refused; the printed text is captured as well, since
// an accepted value can still print a complaint. Applying takes the address of the record pointer
// and leaves it null, on success and on refusal, so a record serves one call. Setter indexes count
// columns from zero, while the width and file-data lists they fill count from one.
class TableConfig : public TableTest {};

TEST_F(TableConfig, CreateRefusesNegativeCounts) {
  std::string err;
  // The column count comes first and the row count second, as the message shows: (-1, 3) is
  // reported as 3 rows and -1 columns. make_filled takes rows first, so the two orders are easy to
  // mix up.
  err = uif_stderr_of([] { EXPECT_EQ(uif_table_info_create(-1, 3), nullptr); });
  EXPECT_NE(err.find("Invalid number of rows:(3) or columns:(-1)"), std::string::npos);
  EXPECT_EQ(uif_table_column_info_create(-1), nullptr);
  uifTableConfig* r = uif_table_column_info_create(2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->row_labels, nullptr);
  // Freeing takes the address of the pointer so that it can set it to null. A null address is
  // accepted too, so cleanup needs no check of its own.
  uif_table_info_free(&r);
  EXPECT_EQ(r, nullptr);
  uif_table_info_free(nullptr);
}

TEST_F(TableConfig, SetInfoRefusals) {
  struct Case {
    int32_t index, type;
    intptr_t first, second;
    int answer;
    const char* message;  // null: nothing printed
  } cases[] = {
      {3, UIF_TINFO_LABEL, 0, 0, 4, "uif_table_set_info: invalid column number: 3"},
      {0, UIF_TINFO_ROW_LABEL, reinterpret_cast<intptr_t>(u"r"), 0, 4,
       "uif_table_set_info: invalid row number: 0"},
      {0, UIF_TINFO_VISIBLE_ROWS, 0, 0, 4, "uif_table_set_info: invalid visible_row count: 0"},
      {0, UIF_TINFO_VISIBLE_COLUMNS, -1, 0, 4,
       "uif_table_set_info: invalid visible_column count: -1"},
      {0, UIF_TINFO_OPTION_COLUMN, 0, 0, 4, "uif_table_set_info: invalid number of options: 0"},
      {0, UIF_TINFO_OPTION_COLUMN, 2, 0, 4, "uif_table_set_info: Option Names not set"},
      {0, 102, 0, 0, 4, "uif_table_set_info: invalid attr_type: 102"},
      {0, UIF_TINFO_FILE_DATA_COLUMN, 2, 0, 4, nullptr},
      {5, UIF_TINFO_FILE_DATA_HEADER, 1, 0, 4, nullptr},
      {0, UIF_TINFO_LOCKED_COLUMNS, -1, 0, 4, nullptr},
      {0, UIF_TINFO_CHECK_COLUMN, 0, 0, 0, "Table CheckMark Column 0 : No Labels set"},
      {1, UIF_TINFO_WIDTH, 12, 0, 0, nullptr},
  };
  // One record goes through all the cases in order, so the checks after the loop see what the
  // whole run left behind. It is made from a column count alone, which is why even row 0 is out of
  // range for a row label.
  uifTableConfig* r = uif_table_column_info_create(3);
  for (const Case& c : cases) {
    int answer = -1;
    std::string err = uif_stderr_of(
        [&] { answer = uif_table_set_info(r, c.index, c.type, c.first, c.second, 0); });
    EXPECT_EQ(answer, c.answer) << c.type;
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    } else {
      // Three of the refusals answer 4 without printing, so silence has to be checked separately
      // from the answer.
      EXPECT_EQ(err, "") << c.type;
    }
  }
  // The refused option columns must leave no entry behind. The single entry belongs to the check
  // column, which is accepted without labels and gets an empty text in their place.
  ASSERT_EQ(XAR_COUNT(&r->column_types), 1);
  EXPECT_EQ(std::u16string(r->column_types[0]->option_labels[0]), u"");
  // Widths lie flat as column and width pairs, with the column counted from one: index 1 with
  // width 12 is stored as 2, 12.
  EXPECT_EQ(r->widths[0], 2);
  EXPECT_EQ(r->widths[1], 12);
  std::string err = uif_stderr_of([] { EXPECT_EQ(uif_table_set_info(nullptr, 0, 100, 0, 0, 0), 4); });
  EXPECT_NE(err.find("uif_table_set_info: NULL config info"), std::string::npos);
  uif_table_info_free(&r);
}

// This setter takes fewer kinds than uif_table_set_info: a width, accepted there, is an invalid
// attr_type here. Its messages also differ in wording, down to the capital in "Set", so the
// expected texts cannot be shared.
TEST_F(TableConfig, SetColumnInfoDiffers) {
  struct Case {
    int32_t type;
    intptr_t first;
    int answer;
    const char* message;
  } cases[] = {
      {UIF_TINFO_FILE_DATA_COLUMN, 0, 0, nullptr},
      {UIF_TINFO_CHECK_COLUMN, 0, 0, "Table CheckMark Column 1: No Labels Set"},
      {UIF_TINFO_OPTION_COLUMN, 0, 4, "uif_table_set_column_info: Invalid Number of Options 0"},
      {UIF_TINFO_OPTION_COLUMN, 2, 4, "uif_table_set_column_info: Option Names not specified"},
      {UIF_TINFO_WIDTH, 4, 4, "uif_table_set_column_info: invalid attr_type: 111"},
      {UIF_TINFO_ROW_LABEL, 0, 4, "uif_table_set_column_info: invalid attr_type: 105"},
  };
  uifTableConfig* r = uif_table_column_info_create(2);
  for (const Case& c : cases) {
    int answer = -1;
    std::string err =
        uif_stderr_of([&] { answer = uif_table_set_column_info(r, 1, c.type, c.first, 0, 0); });
    EXPECT_EQ(answer, c.answer) << c.type;
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
  // A file-data value of 0 is accepted but adds no column, so the list is never allocated.
  EXPECT_EQ(r->file_data_columns, nullptr);
  // Columns count from zero, so 2 is the first index past a two-column record.
  std::string err =
      uif_stderr_of([&] { EXPECT_EQ(uif_table_set_column_info(r, 2, 100, 0, 0, 0), 4); });
  EXPECT_NE(err.find("uif_table_set_column_info: invalid column number: 2"), std::string::npos);
  uif_table_info_free(&r);
}

TEST_F(TableConfig, FileDataListsMergeWithTheCreationList) {
  // The creation list counts columns from one. The record's indexes 1 and 3 become 2 and 4; 2 is
  // already present and must not appear twice, which gives {2, 4}.
  int32_t* file_columns = int_list({2});
  make_filled(1, 4, {{UIF_TA_FILE_DATA_COLUMNS, reinterpret_cast<intptr_t>(file_columns), 0}});
  uifTableConfig* r = uif_table_info_create(4, 0);
  EXPECT_EQ(uif_table_set_info(r, 1, UIF_TINFO_FILE_DATA_COLUMN, 1, 0, 0), 0);
  EXPECT_EQ(uif_table_set_info(r, 3, UIF_TINFO_FILE_DATA_COLUMN, 1, 0, 0), 0);
  EXPECT_EQ(uif_table_set_info(r, 0, UIF_TINFO_CELL_FORMAT, 0, 0, 0), 0);
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_table_update("dlg", "t", &r, nullptr, 0), 0); });
  EXPECT_EQ(r, nullptr);
  std::vector<int32_t> got(data()->file_data_columns,
                           data()->file_data_columns + XAR_COUNT(&data()->file_data_columns));
  EXPECT_EQ(got, (std::vector<int32_t>{2, 4}));
}

TEST_F(TableConfig, UpdateKeepsRowsAndMergesWidths) {
  // Column 1 has 10 from creation and 20 from the record, and creation wins. Column 2 has just the
  // record's 5, so the list sent is (1,10),(2,5).
  int32_t* creation = pair_list({{1, 10}});
  make_filled(3, 2, {{UIF_TA_COLUMN_WIDTHS, reinterpret_cast<intptr_t>(creation), 0}});
  uifTableConfig* r = uif_table_info_create(2, 3);
  uif_table_set_info(r, 0, UIF_TINFO_WIDTH, 20, 0, 0);
  uif_table_set_info(r, 1, UIF_TINFO_WIDTH, 5, 0, 0);
  table_log_clear();
  EXPECT_EQ(uif_table_update("dlg", "t", &r, nullptr, 0), 0);
  EXPECT_EQ(table_log_of("modify"), std::vector<std::string>{"48=[(1,10),(2,5)] 85=1"});
  // An update leaves the contents alone: the three rows and their text remain, where configure
  // would remove them.
  EXPECT_EQ(fake()->rows, 3);
  EXPECT_EQ(cell(2, 1), "r2c1");
}

TEST_F(TableConfig, ApplyRefusals) {
  make_filled(1, 2);
  struct Case {
    const char* component;
    bool configure;
    const char* message;
  } cases[] = {
      {"zz", false, "table update: component (dlg,zz) not found"},
      {"zz", true, "table configure: component (dlg,zz) not found"},
  };
  for (const Case& c : cases) {
    // Each case needs a new record because the call frees it even when the component is not found.
    uifTableConfig* r = uif_table_info_create(2, 0);
    int answer = 0;
    std::string err = uif_stderr_of([&] {
      answer = c.configure ? uif_table_configure("dlg", c.component, &r, nullptr, 0)
                           : uif_table_update("dlg", c.component, &r, nullptr, 0);
    });
    EXPECT_EQ(answer, 4);
    EXPECT_EQ(r, nullptr) << "the record is freed";
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // Nothing can be passed in two ways, as the address of a null record or as a null address. Both
  // must be refused before the record is read.
  uifTableConfig* none = nullptr;
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_table_update("dlg", "t", &none, nullptr, 0), 4); });
  EXPECT_NE(err.find("table update: NULL table_config"), std::string::npos);
  err = uif_stderr_of([&] { EXPECT_EQ(uif_table_configure("dlg", "t", nullptr, nullptr, 0), 4); });
  EXPECT_NE(err.find("table configure: NULL table_config"), std::string::npos);
}

TEST_F(TableConfig, ConfigureEmptiesTheTableAndKeepsResourceValues) {
  struct Case {
    int32_t record_rows_visible;
    const char* message;
  } cases[] = {
      {4, "InputTable: UIF_VISIBLE_ROWS conflicts with resource file for (dlg,t)"},
      {0, nullptr},
  };
  for (const Case& c : cases) {
    make_filled(3, 4, {{UIF_TA_VISIBLE_ROWS, 6, 0}});
    // Zero is what a table holds when it was created without an explicit column count.
    data()->fixed_columns = 0;
    uifTableConfig* r = uif_table_info_create(4, 0);
    // Zero in the case means that the attribute is left out; the setter itself would refuse a
    // visible row count of 0.
    if (c.record_rows_visible > 0) {
      uif_table_set_info(r, 0, UIF_TINFO_VISIBLE_ROWS, c.record_rows_visible, 0, 0);
    }
    uif_table_set_info(r, 0, UIF_TINFO_LABEL, reinterpret_cast<intptr_t>(u"first"), 0, 0);
    int answer = -1;
    std::string err = uif_stderr_of([&] { answer = uif_table_configure("dlg", "t", &r, nullptr, 0); });
    EXPECT_EQ(answer, 0);
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    } else {
      EXPECT_EQ(err.find("conflicts"), std::string::npos) << err;
    }
    // The creation value 6 holds in both cases. A record asking for 4 causes a message but no
    // failure, so the label is still applied.
    EXPECT_EQ(data()->visible_rows, 6);
    EXPECT_EQ(fake()->rows, 0);
    EXPECT_EQ(fake()->columns, 4);
    EXPECT_EQ(fake()->column_labels[0], u"first");
    drop_table();
  }
}

TEST_F(TableConfig, ConfigureRefusesAColumnCountTheResourceDidNotGive) {
  make_filled(1, 4);
  uifTableConfig* r = uif_table_info_create(5, 0);
  int answer = 0;
  std::string err = uif_stderr_of([&] { answer = uif_table_configure("dlg", "t", &r, nullptr, 0); });
  EXPECT_EQ(answer, 4);
  EXPECT_EQ(r, nullptr);
  EXPECT_NE(err.find("table_configure: wrong number of columns 4;5"), std::string::npos) << err;
  // The refusal comes before the table is emptied, so its one row survives although the record is
  // already freed.
  EXPECT_EQ(fake()->rows, 1);
}

TEST_F(TableConfig, ConfigureColumnTypesAndLockedColumns) {
  make_filled(1, 3, {{UIF_TA_LOCKED_COLUMNS, 1, 0}});
  uifTableConfig* r = uif_table_info_create(3, 0);
  ZelWchar* labels[] = {w(u"no"), w(u"yes")};
  // Index 2 is the third and last column, and the table's column type list is indexed from zero in
  // the same way.
  uif_table_set_info(r, 2, UIF_TINFO_CHECK_COLUMN, reinterpret_cast<intptr_t>(labels), 0, 0);
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_table_configure("dlg", "t", &r, nullptr, 0), 0); });
  // The record's 0 locked columns are below what the table was made with.
  EXPECT_NE(err.find("InputTable: Locked Columns too small (0)"), std::string::npos) << err;
  EXPECT_EQ(data()->column_types[2]->edit_method, TBEM_CHECKBUTTON);
  EXPECT_EQ(std::u16string(data()->column_types[2]->option_labels[1]), u"yes");
}
