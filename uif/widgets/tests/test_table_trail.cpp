// InputTable trail rows: events to value lines, value lines to call data, and the applied change.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "uif/uifsrc/uifclseam.h"
#include "uif/uifsrc/uifextreg.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifplay.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/widgets/tests/table_fixture.h"
#include "uif/widgets/uiftabletrail.h"

namespace {

// Each UTF-16 unit is cut to one char, so the text survives just while its units fit in a byte;
// the texts compared in these tests are plain ASCII.
std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t ch : text) out += static_cast<char>(ch);
  return out;
}
// Widens char by char with no decoding. It is the inverse of narrow() for ASCII; a multi-byte
// character would come out as several units.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Drives the table's trail rows directly: format() turns call data into value lines and parse()
// turns such lines back into call data, so both directions can be tested without a trail file. The
// rows are looked up by widget class and reason, and the table_ of the base fixture supplies cell
// texts and names.
class TableTrailTest : public TableTest {
 protected:
  // The value lines the row of the reason writes for the call data; "FAIL" or "SKIP" else.
  std::vector<std::string> format(int32_t reason, void* data) {
    const uifTrailRow* row = _uif_ext_trail_row(UIF_INPUT_TABLE, reason);
    EXPECT_NE(row, nullptr);
    if (row == nullptr) return {};
    // The array starts with no entries and is passed by address, because appending can replace the
    // pointer. The count and the lines are therefore read through the same variable after the
    // call.
    ZelWchar** lines = static_cast<ZelWchar**>(xar_alloc(0, sizeof(ZelWchar*), 8));
    int32_t outcome = row->format(table_, reason, data, &lines);
    std::vector<std::string> out;
    for (int32_t i = 0; i < XAR_COUNT(&lines); i++) {
      out.push_back(narrow(lines[i]));
      // The lines belong to the caller once format returns. They are released one by one before
      // the array, which holds the pointers to them.
      rlsmem(lines[i]);
    }
    XAR_FREE(&lines);
    // The marker follows whatever lines were written before the failure. A lone "FAIL" thus means
    // that nothing was written, as for an edit event without call data.
    if (outcome == UIF_TRAIL_FAIL) out.push_back("FAIL");
    return out;
  }
  // Parses the lines with the reason's row: 1 and the call data, or 0.
  int parse(int32_t reason, const std::vector<std::string>& lines, void** data) {
    // The row is used without a null check, so a reason passed here must have a row in the table's
    // class.
    const uifTrailRow* row = _uif_ext_trail_row(UIF_INPUT_TABLE, reason);
    std::vector<std::u16string> texts;
    for (const std::string& l : lines) texts.push_back(wide(l));
    std::vector<ZelWchar*> pointers;
    // Pointers are taken in a second pass, after texts has its final size. Growing the vector
    // would move the strings, and a short string keeps its characters inside the object, so
    // earlier pointers would dangle.
    for (auto& t : texts) pointers.push_back(t.data());
    *data = nullptr;
    // The text buffers die when this returns, while the tests go on to read the call data and the
    // played text. Neither may therefore point into these lines.
    return row->parse(table_, pointers.data(), static_cast<int32_t>(pointers.size()), data);
  }
  // The count comes from the list itself, not from the table, so a test can name fewer rows than
  // the table has. The ASSERT leaves just this helper; the calling test runs on.
  void name_rows(std::initializer_list<const char16_t*> names) {
    ZelWchar** list = keep(wide_list(names));
    ASSERT_EQ(uif_table_set_row_names("dlg", "t", XAR_COUNT(&list), list), 0);
  }
  void name_columns(std::initializer_list<const char16_t*> names) {
    ZelWchar** list = keep(wide_list(names));
    ASSERT_EQ(uif_table_set_col_names("dlg", "t", XAR_COUNT(&list), list), 0);
  }
};

// Edit and navigate carry one step code, the other four reasons another. The first-version lookup
// is separate: it has rows for modify, select and activate, and answers null for edit, so its
// callers must be ready for a reason without a row.
TEST_F(TableTrailTest, RowsCoverEveryRecordedReasonWithItsStepCode) {
  const struct {
    int32_t reason;
    int32_t code;
  } cases[] = {{UIF_REASON_MODIFY, 63}, {UIF_REASON_SELECT, 63},   {UIF_REASON_ACTIVATE, 63},
               {UIF_REASON_EDIT, 31},   {UIF_REASON_NAVIGATE, 31}, {UIF_REASON_BEGIN_EDIT, 63}};
  for (const auto& c : cases) {
    EXPECT_EQ(_uif_ext_playback_code(UIF_INPUT_TABLE, c.reason), c.code) << c.reason;
  }
  for (int32_t reason : {UIF_REASON_MODIFY, UIF_REASON_SELECT, UIF_REASON_ACTIVATE}) {
    EXPECT_EQ(_uif_ext_trail_v1_row(UIF_INPUT_TABLE, reason)->code, 63) << reason;
  }
  EXPECT_EQ(_uif_ext_trail_v1_row(UIF_INPUT_TABLE, UIF_REASON_EDIT), nullptr);
}

// Two ways of counting meet here. uif_table_set_value takes row then column from 0, while
// uifCellPos holds column then row from 1. The text set at (2, 0) is therefore asked for as {1,
// 3}, and the written reference is back to "2 0".
TEST_F(TableTrailTest, ModifyWritesTheCellNameAndEveryLine) {
  make_filled(3, 3);
  uif_stderr_of([&] {
    uif_table_set_value("dlg", "t", 2, 0, u"a\nb");
    // Quotes and backslashes have to be escaped in the value line, since the text is itself
    // enclosed in quotes there. A newline is not escaped but splits the text into two quoted
    // lines.
    uif_table_set_value("dlg", "t", 1, 2, u"say \"hi\" c:\\x");
    uif_table_set_value("dlg", "t", 0, 2, u"");
  });
  const struct {
    uifCellPos cell;  // 1-based column, row
    std::vector<std::string> lines;
  } cases[] = {
      {{2, 1}, {"0 1", "\"r0c1\""}},
      {{1, 3}, {"2 0", "\"a\"", "\"b\""}},
      {{3, 2}, {"1 2", "\"say \\\"hi\\\" c:\\\\x\""}},
      {{3, 1}, {"0 2", "\"\""}},  // an empty text is one empty line
      {{1, 6}, {}},                // a cell without lines: the action line alone
  };
  for (const auto& c : cases) {
    // The case table is const and format() takes a plain void pointer, so a modifiable copy is
    // passed.
    uifCellPos cell = c.cell;
    uif_stderr_of([&] {
      EXPECT_EQ(format(UIF_REASON_MODIFY, &cell), c.lines) << c.cell.column << "," << c.cell.row;
    });
  }
}

// Names replace numbers for the row and the column independently. With cell {2, 3} the zero-based
// indexes are row 2 and column 1, which pick "z" and "B" from the full lists.
TEST_F(TableTrailTest, CellNamesUseRowAndColumnNamesUntilTooFewAreLeft) {
  make_filled(3, 3);
  name_rows({u"x", u"y", u"z"});
  name_columns({u"A", u"B", u"C"});
  uifCellPos cell{2, 3};
  EXPECT_EQ(format(UIF_REASON_EDIT, &cell), std::vector<std::string>{"\"z\" \"B\""});
  // One name cannot cover row index 2. The event is still written, with the number in place of the
  // row name, and the column keeps its name; the shortage costs an error message, not the event.
  name_rows({u"x"});
  std::string err = uif_stderr_of([&] {
    EXPECT_EQ(format(UIF_REASON_EDIT, &cell), std::vector<std::string>{"2 \"B\""});
  });
  EXPECT_NE(err.find("trail record error, not enough row names for table data"), std::string::npos);
  // The names are gone: the next event is written by number without a word.
  err = uif_stderr_of([&] {
    EXPECT_EQ(format(UIF_REASON_EDIT, &cell), std::vector<std::string>{"2 \"B\""});
  });
  EXPECT_EQ(err, "");
  // The first row had the name "x" in the short list, yet it is written as 0. This shows that the
  // whole list was dropped after the shortage, not just the entry that was looked up.
  cell = uifCellPos{1, 1};
  EXPECT_EQ(format(UIF_REASON_BEGIN_EDIT, &cell), std::vector<std::string>{"0 \"A\""});
  // The same rule for columns: "A" does not reach column index 2, so the reference falls back to
  // "0 2". The row names are already gone, which leaves two plain numbers.
  name_columns({u"A"});
  cell = uifCellPos{3, 1};
  err = uif_stderr_of([&] {
    EXPECT_EQ(format(UIF_REASON_EDIT, &cell), std::vector<std::string>{"0 2"});
  });
  EXPECT_NE(err.find("not enough col names for table data"), std::string::npos);
}

// The cell text after the reference is cut at its first line, so "one\ntwo" gives "one". The
// spacing is part of the format: two spaces stand before a text with characters, one before an
// empty text.
TEST_F(TableTrailTest, SelectionsAndNavigationWriteEachCellWithItsFirstLine) {
  make_filled(3, 3);
  uif_stderr_of([&] {
    uif_table_set_value("dlg", "t", 1, 1, u"");
    uif_table_set_value("dlg", "t", 2, 2, u"one\ntwo");
  });
  uifCellPos* list = nullptr;
  // The first append finds a null list and allocates it; the later ones extend it.
  for (uifCellPos p : {uifCellPos{1, 1}, uifCellPos{2, 2}, uifCellPos{3, 3}}) {
    xar_alloc_or_append(&list, 1, sizeof p, 8, &p);
  }
  // Handed to the fixture after the loop, since an append may move the array and a pointer kept
  // earlier could be stale.
  keep(list);
  std::vector<std::string> cells = {"0 0  \"r0c0\"", "1 1 \"\"", "2 2  \"one\""};
  EXPECT_EQ(format(UIF_REASON_SELECT, list), cells);
  EXPECT_EQ(format(UIF_REASON_ACTIVATE, list), cells);
  // No call data is a valid empty selection and writes no lines. An edit event needs a cell, so
  // the same null is a failure there.
  EXPECT_EQ(format(UIF_REASON_ACTIVATE, nullptr), std::vector<std::string>{});
  // Navigation data holds row, column and kind and counts from 0, unlike uifCellPos. {0, 2, 1} is
  // written as "0 2" without any shift.
  uifNavigateData nav{0, 2, 1};
  EXPECT_EQ(format(UIF_REASON_NAVIGATE, &nav), std::vector<std::string>{"0 2  \"r0c2\""});
  nav = uifNavigateData{1, 1, 1};
  EXPECT_EQ(format(UIF_REASON_NAVIGATE, &nav), std::vector<std::string>{"1 1 \"\""});
  EXPECT_EQ(format(UIF_REASON_EDIT, nullptr), std::vector<std::string>{"FAIL"});
}

// A reference is a number or a quoted name for the row and for the column. Numbers count from 0
// and the call data from 1: "\"z\" 2" finds row index 2 through the name and gives (3,3).
// Selection and navigation lines may carry a cell text after the reference, which does not reach
// the data. One bad line makes the whole parse fail.
TEST_F(TableTrailTest, ParsersReadCellReferencesByNumberOrName) {
  make_filled(3, 3);
  name_rows({u"x", u"y", u"z"});
  const struct {
    int32_t reason;
    std::vector<std::string> lines;
    int ok;
    std::string data;  // cells as (column,row), navigation as row,column,kind
  } cases[] = {
      {UIF_REASON_MODIFY, {"0 1", "\"new\""}, 1, "(2,1)"},
      {UIF_REASON_MODIFY, {"\"z\" 2", "\"a\"", "\"b\""}, 1, "(3,3)"},
      {UIF_REASON_MODIFY, {"0 1"}, 0, ""},               // no text line
      {UIF_REASON_MODIFY, {"0 1", "word"}, 0, ""},       // a text line that is no string
      {UIF_REASON_MODIFY, {"\"w\" 1", "\"a\""}, 0, ""},  // a row name the table lacks
      {UIF_REASON_SELECT, {"0 0  \"r0c0\"", "\"y\" 2 \"\""}, 1, "(1,1)(3,2)"},
      {UIF_REASON_ACTIVATE, {}, 1, ""},
      {UIF_REASON_SELECT, {"0 0", "1"}, 0, ""},
      {UIF_REASON_EDIT, {"2 1"}, 1, "(2,3)"},
      {UIF_REASON_BEGIN_EDIT, {"\"x\" 0"}, 1, "(1,1)"},
      {UIF_REASON_EDIT, {}, 0, ""},
      {UIF_REASON_NAVIGATE, {"1 2  \"r1c2\""}, 1, "1,2,1"},
      {UIF_REASON_NAVIGATE, {"\"q\" 2"}, 0, ""},
      {UIF_REASON_EDIT, {"0 \"B\""}, 0, ""},  // no column names
  };
  for (const auto& c : cases) {
    void* data = nullptr;
    ASSERT_EQ(parse(c.reason, c.lines, &data), c.ok) << c.reason << " " << c.lines.size();
    // A refused parse leaves no call data to look at, so the casts below must not be reached.
    if (!c.ok) continue;
    std::string got;
    // The void pointer has no type of its own; the reason decides how it is read. Selections are
    // counted arrays, navigation has its own struct, and the rest are read as a single cell. A
    // wrong cast here would read unrelated memory.
    if (c.reason == UIF_REASON_NAVIGATE) {
      auto* n = static_cast<uifNavigateData*>(data);
      got = std::to_string(n->row) + "," + std::to_string(n->column) + "," + std::to_string(n->kind);
    } else if (c.reason == UIF_REASON_SELECT || c.reason == UIF_REASON_ACTIVATE) {
      auto* list = static_cast<uifCellPos*>(data);
      // The activate case without lines expects an empty string, so its count has to be 0 here.
      for (int32_t i = 0; i < XAR_COUNT(&list); i++) {
        got += "(" + std::to_string(list[i].column) + "," + std::to_string(list[i].row) + ")";
      }
    } else {
      auto* p = static_cast<uifCellPos*>(data);
      got = "(" + std::to_string(p->column) + "," + std::to_string(p->row) + ")";
    }
    EXPECT_EQ(got, c.data) << c.reason << " " << c.lines[0];
  }
  // The typed text is not in the call data; the parser keeps it aside until it is applied. The
  // parse is repeated because the loop ended with other reasons, and the two text lines must come
  // back joined by a newline.
  void* data = nullptr;
  ASSERT_EQ(parse(UIF_REASON_MODIFY, {"\"z\" 2", "\"a\"", "\"b\""}, &data), 1);
  EXPECT_EQ(narrow(_uif_table_trail_played_text()), "a\nb");
}

// Each block parses and then applies at once. That order matters most for modify, because its text
// is held outside the call data and a later modify parse could replace it.
TEST_F(TableTrailTest, ApplyStepsChangeTheTableAsTheUserDid) {
  make_filled(3, 3);
  const uifTrailRow* modify_row = _uif_ext_trail_row(UIF_INPUT_TABLE, UIF_REASON_MODIFY);
  void* data = nullptr;
  ASSERT_EQ(parse(UIF_REASON_MODIFY, {"1 2", "\"typed\""}, &data), 1);
  uif_stderr_of([&] { EXPECT_EQ(modify_row->apply(table_, data), 1); });
  EXPECT_EQ(cell(1, 2), "typed");

  const uifTrailRow* select_row = _uif_ext_trail_row(UIF_INPUT_TABLE, UIF_REASON_SELECT);
  ASSERT_EQ(parse(UIF_REASON_SELECT, {"2 0", "2 1"}, &data), 1);
  uif_stderr_of([&] { EXPECT_EQ(select_row->apply(table_, data), 1); });
  ASSERT_EQ(fake()->selection.size(), 2u);
  // The fake control stores positions from 0, so these match the numbers of the trail lines and
  // not the 1-based cells that went through the call data.
  EXPECT_EQ(fake()->selection[0].row, 2);
  EXPECT_EQ(fake()->selection[1].column, 1);
  // A cell outside the table is a trail error and selects nothing.
  ASSERT_EQ(parse(UIF_REASON_SELECT, {"0 0", "7 7"}, &data), 1);
  // "0 0" is a good cell but stands beside a bad one. The selection still has its two earlier
  // entries afterwards, so a list with one invalid cell is dropped as a whole and leaves the old
  // selection in place.
  std::string err = uif_stderr_of([&] { select_row->apply(table_, data); });
  EXPECT_NE(err.find("Table Modify: invalid selection: 7 7"), std::string::npos);
  EXPECT_EQ(fake()->selection.size(), 2u);

  const uifTrailRow* nav_row = _uif_ext_trail_row(UIF_INPUT_TABLE, UIF_REASON_NAVIGATE);
  ASSERT_EQ(parse(UIF_REASON_NAVIGATE, {"2 1"}, &data), 1);
  uif_stderr_of([&] { EXPECT_EQ(nav_row->apply(table_, data), 1); });
  // The current cell is checked after the deferred work has run, so a move that apply merely
  // schedules has taken effect by then.
  _uif_run_deferred_work();
  EXPECT_EQ(fake()->current_row, 2);
  EXPECT_EQ(fake()->current_column, 1);
}

// In the first version the cell of a modify comes from the two numbers given to apply, and the
// items carry text lines that are joined with a newline. A selection is the reverse: its items
// carry the cells and the two numbers are 0.
TEST_F(TableTrailTest, FirstVersionRowsSetTheCellTextAndTheSelection) {
  make_filled(3, 3);
  const uifTrailV1Row* modify_row = _uif_ext_trail_v1_row(UIF_INPUT_TABLE, UIF_REASON_MODIFY);
  // The items point into these strings, so both must stay alive and unchanged through parse and
  // apply.
  std::u16string one = u"old", two = u"new";
  uifTrailV1Item items[2] = {{0, 0, 0, one.data()}, {0, 0, 0, two.data()}};
  void* data = nullptr;
  ASSERT_EQ(modify_row->parse(items, 2, &data), 1);
  uif_stderr_of([&] { EXPECT_EQ(modify_row->apply(table_, 2, 1, data), 1); });
  EXPECT_EQ(cell(2, 1), "old\nnew");

  const uifTrailV1Row* select_row = _uif_ext_trail_v1_row(UIF_INPUT_TABLE, UIF_REASON_SELECT);
  uifTrailV1Item pairs[1] = {{3, 2, 0, nullptr}};  // column 3, row 2, 1-based
  ASSERT_EQ(select_row->parse(pairs, 1, &data), 1);
  uif_stderr_of([&] { EXPECT_EQ(select_row->apply(table_, 0, 0, data), 1); });
  ASSERT_EQ(fake()->selection.size(), 1u);
  // The pair (3, 2) counts from 1, so the fake holds row 2 - 1 = 1 and column 3 - 1 = 2.
  EXPECT_EQ(fake()->selection[0].row, 1);
  EXPECT_EQ(fake()->selection[0].column, 2);
}

// Joins reason and call data of the events in order. Comparing two such strings checks the number,
// the order and the content of the callbacks at once.
std::string events_text() {
  std::string out;
  for (const TableEvent& e : table_events()) out += std::to_string(e.reason) + ":" + e.data + " ";
  return out;
}

// A user session recorded into a trail, then replayed on a fresh table:
// the same callbacks with the same call data, and the same texts.
TEST_F(TableTrailTest, RecordedSessionReplaysToTheSameCallbacksAndTexts) {
  // Runs before the recording and again before the replay. The column names have to be there both
  // times: the trail refers to columns as "A" and "B", and a named column cannot be parsed on a
  // table without names.
  auto prepare = [&] {
    make_filled(3, 3);
    name_columns({u"A", u"B", u"C"});
  };
  // Typing into a cell: the control reports the change, then the end of the edit.
  auto type_into = [&](int32_t row, int32_t column, const char16_t* text) {
    // The text is stored before the event is raised, so a handler that reads the cell during the
    // modify event finds the new text.
    fake()->cells[row][column] = text;
    uifCellPos* changed = keep(static_cast<uifCellPos*>(xar_alloc(0, sizeof(uifCellPos), 8)));
    // The lambda counts from 0 like the fake; the call data counts from 1.
    uifCellPos p{column + 1, row + 1};
    XAR_APPEND(&changed, 1, &p);
    _uif_dispatch_event(table_, UIF_REASON_MODIFY, changed);
    fake_table_user_edit(table_, row, column, text);
  };
  prepare();
  uif_set_trail_file_name("app");
  ASSERT_EQ(_uif_trail_start_recording("app", 4, 2, "App", 0), 1);
  uif_stderr_of([&] {
    fake_table_user_move(table_, 1, 1);
    type_into(1, 1, u"typed \"here\"");
    fake_table_user_move(table_, 2, 0);
    type_into(2, 0, u"two\nlines");
    fake_table_user_activate(table_);
    // Deferred work goes first because it can still raise events, and the flush then brings out
    // what is pending. Both must be done before the file is read, or the end of the session could
    // be missing.
    _uif_run_deferred_work();
    _uif_trail_flush_pending();
  });
  // Events and texts are saved as strings now, because the table is dropped before the replay.
  std::string recorded = events_text();
  std::string texts = row_text(1) + "/" + row_text(2);
  std::ifstream in(_uif_trail_file_path(), std::ios::binary);
  std::stringstream trail;
  trail << in.rdbuf();
  _uif_trail_recording_reset();
  EXPECT_NE(trail.str().find("# modify \"dlg\" \"t\" \n  1 \"B\" \n  \"typed \\\"here\\\"\" \n"),
            std::string::npos)
      << trail.str();
  // The navigate line shows "r2c0", the text at the time of the move, although the cell is
  // overwritten right after it.
  EXPECT_NE(trail.str().find("# navigate \"dlg\" \"t\" \n  2 \"A\"  \"r2c0\" \n"), std::string::npos);

  // The body after the two header lines, under a header that asks no locale lines.
  std::string body = trail.str();
  // Each pass drops everything up to and including the first newline. Without a newline the
  // position wraps to 0 and the text stays as it is.
  for (int i = 0; i < 2; i++) body = body.substr(body.find('\n') + 1);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the trail is opened.
  std::ofstream(root_.drive_c() + "/t.txt", std::ios::binary)
      << "! Trail file version No. 3 2 app\n! App\n" << body;
  // The replay must not inherit cells or events: the final comparison expects exactly the recorded
  // events, with none left over from the first session.
  drop_table();
  prepare();
  uif_oos_crash_policy(2, nullptr);
  std::string err = uif_stderr_of([&] {
    ASSERT_EQ(_uif_trail_open("t.txt", "app", 4), 0);
    // Playing ends when the trail mode drops to 0. The limit of 50 steps keeps a trail that does
    // not finish from hanging the test.
    for (int i = 0; i < 50 && _uif_get_trail_mode(); i++) _uif_trail_play_step();
    _uif_run_deferred_work();
  });
  _uif_trail_playback_reset();
  EXPECT_EQ(err.find("out of sequence"), std::string::npos) << err;
  EXPECT_EQ(events_text(), recorded);
  EXPECT_EQ(row_text(1) + "/" + row_text(2), texts);
}

// A first-version trail: the selection is set from its item pairs and the
// select callbacks hear the same cells.
TEST_F(TableTrailTest, FirstVersionTrailReplaysASelection) {
  make_filled(3, 3);
  std::ofstream(root_.drive_c() + "/v1.txt", std::ios::binary)
      << "! Trail file version No. 1 2 app\n! App\n"
      << "# \"dlg\" \"t\" 25 3 0 0 0\n{\n 3,2 0\n 1,1 0\n}\n";
  uif_oos_crash_policy(2, nullptr);
  std::string err = uif_stderr_of([&] {
    ASSERT_EQ(_uif_trail_open("v1.txt", "app", 4), 0);
    for (int i = 0; i < 10 && _uif_get_trail_mode(); i++) _uif_trail_play_step();
  });
  _uif_trail_playback_reset();
  EXPECT_EQ(err.find("out of sequence"), std::string::npos) << err;
  // The pairs arrive in file order and counted from 1, as a first-version select writes them; the
  // fake's selection below counts from 0.
  EXPECT_EQ(events_text(), "3:(3,2)(1,1) ");
  ASSERT_EQ(fake()->selection.size(), 2u);
  EXPECT_EQ(fake()->selection[0].row, 1);
  EXPECT_EQ(fake()->selection[0].column, 2);
}

}  // namespace
