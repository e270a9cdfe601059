// The table rows of the setup's dialogs on the recording table component:
// finding a row, selecting all, and deleting the selected rows in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/tests/setup_support.h"
#include "setup/zsmsgbox.h"
#include "uif/widgets/tests/table_fixture.h"

namespace {

// The table rows of dialogs, on the recording table component.
class ZsTableRows : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    start_setup_catalogue();
    zs_box_test_record(&boxes_);
    zs_box_test_answer(-1);
  }
  void TearDown() override {
    zs_box_test_record(nullptr);
    TableTest::TearDown();
  }
  std::vector<ZsShownBox> boxes_;
};

TEST_F(ZsTableRows, FindRowComparesWholeCellsWithCase) {
  make_filled(4, 3);
  struct Case {
    const char* text;
    int column;
    int found;
    int row;
  };
  const Case cases[] = {{"r2c1", 1, 1, 2}, {"r0c0", 0, 1, 0}, {"r3c2", 2, 1, 3},
                        {"R2C1", 1, 0, -1}, {"r2c1", 0, 0, -1}, {"r2c", 1, 0, -1},
                        {"", 1, 0, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    int row = -1;
    EXPECT_EQ(zs_table_findrow("dlg", "t", k.text, k.column, &row), k.found);
    EXPECT_EQ(row, k.row);
  }
}

TEST_F(ZsTableRows, SelectAllTakesWholeRows) {
  make_filled(3, 2);
  EXPECT_EQ(zs_table_selall("dlg", "t"), 1);
  uifCellIndex* cells = nullptr;
  ASSERT_EQ(uif_table_get_selected_cells("dlg", "t", &cells), 3);
  for (int32_t i = 0; i < 3; i++) {
    EXPECT_EQ(cells[i].row, i);
    EXPECT_EQ(cells[i].column, -1);
  }
}

// Rows 2, 5 and 3 selected (5 twice): 5 goes first, then 3, then 2, each
// once, so the rows left are the right ones.
TEST_F(ZsTableRows, DeletesSelectedRowsFromTheBottom) {
  make_filled(7, 2);
  const uifCellIndex selected[] = {{2, 0}, {5, 1}, {3, 0}, {5, 0}};
  ASSERT_EQ(uif_table_set_selections("dlg", "t", selected, 4), 0);
  EXPECT_EQ(zs_confirm_delrows("dlg", "t", 153), 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, 160);
  EXPECT_EQ(boxes_[0].kind, ZS_BOX_YESNO_WARNING);
  EXPECT_EQ(boxes_[0].text, msg(108));
  table_log_clear();
  EXPECT_EQ(zs_delrows(), 1);
  std::vector<std::string> rows;
  for (int32_t r = 0; r < fake()->rows; r++) rows.push_back(cell(r, 0));
  EXPECT_EQ(rows, (std::vector<std::string>{"r0c0", "r1c0", "r4c0", "r6c0"}));
  // Each deletion names its first cell {column, row} counted from 1.
  std::vector<std::string> deleted;
  for (const std::string& line : table_log()) {
    if (line.rfind("modify 54=", 0) == 0) deleted.push_back(line.substr(10, line.find(' ', 10) - 10));
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"(1,6)", "(1,4)", "(1,3)"}));
}

TEST_F(ZsTableRows, NothingSelectedShowsTheCallersMessage) {
  make_filled(3, 2);
  zs_box_test_answer(1);  // yes at once
  EXPECT_EQ(zs_confirm_delrows("dlg", "t", 153), 1);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].title, 151);
  EXPECT_EQ(boxes_[1].kind, ZS_BOX_ERROR);
  EXPECT_EQ(boxes_[1].text, msg(153));
  EXPECT_EQ(fake()->rows, 3);
  EXPECT_EQ(zs_delrows(), 0);
}

}  // namespace
