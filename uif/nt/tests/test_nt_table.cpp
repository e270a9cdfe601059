// The table component on real windows: attribute lists turned into the
// control's messages (read from a logging subclass of the real TableBox),
// the preferred size from the control's metrics, the control's
// notifications turned into the table's events, and the table calls end to
// end through the control.
#include <gtest/gtest.h>

#include "foundation/xarray.h"
#include "platform/wingdi.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/nt/nttable.h"
#include "uif/nt/nttablebox.h"
#include "uif/nt/tests/nt_fixture.h"
#include "uif/widgets/uiftable.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uifwidgets.h"

namespace {

// Replaces the window procedure of the table control with logging_proc, which writes the messages
// known to tb_name into g_messages and then hands them to g_real_proc. Tests build a table with
// make(), then act on it through NtTableModify, the uif_table calls, raw control messages or a
// notification sent to the container. Results are read back from the control, from the log, or
// from g_events, which record_event fills from the table's callbacks. These globals outlive a
// single test, so SetUp clears them. It also gives the dialog to the live database, through which
// TearDown destroys it.
WNDPROC g_real_proc = nullptr;
std::vector<std::string> g_messages;
bool g_logging = true;

// A message without a name here is not logged, so queries such as TB_GETROWCOUNT or TB_GETSTYLE
// made by the tests leave the log alone. The two size queries at the top are listed and do appear.
const char* tb_name(UINT m) {
  switch (m) {
    case TB_GETWIDTHFORCOLS: return "GETWIDTHFORCOLS";
    case TB_GETHEIGHTFORROWS: return "GETHEIGHTFORROWS";
    case TB_SETCOLWIDTHS: return "SETCOLWIDTHS";
    case TB_INSERTCOLS: return "INSERTCOLS";
    case TB_DELETECOLS: return "DELETECOLS";
    case TB_INSERTROWS: return "INSERTROWS";
    case TB_DELETEROWS: return "DELETEROWS";
    case TB_SETCELLTEXT: return "SETCELLTEXT";
    case TB_SETCOLLABEL: return "SETCOLLABEL";
    case TB_SHOWCOLLABELS: return "SHOWCOLLABELS";
    case TB_SETROWLABEL: return "SETROWLABEL";
    case TB_SETROWLABELWIDTH: return "SETROWLABELWIDTH";
    case TB_SETSEL: return "SETSEL";
    case TB_SETSTYLE: return "SETSTYLE";
    case TB_SETLOCKEDCOLS: return "SETLOCKEDCOLS";
    case TB_SETCURCELL: return "SETCURCELL";
    case TB_FITTOCONTENTS: return "FITTOCONTENTS";
    case TB_SETCOLEDITMETHODS: return "SETCOLEDITMETHODS";
    case TB_ENDCREATE: return "ENDCREATE";
    case TB_SETEDITORNAVIGATION: return "SETEDITORNAVIGATION";
    case TB_SETCELLFORMATFUNC: return "SETCELLFORMATFUNC";
    default: return nullptr;
  }
}

// Logs the messages that change the control, then lets the control act.
LRESULT logging_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  const char* name = g_logging ? tb_name(m) : nullptr;
  if (name != nullptr) {
    std::string line = name;
    if (m == TB_SETCELLTEXT || m == TB_SETCOLLABEL || m == TB_SETROWLABEL) {
      // For these three messages wp is a text pointer and lp packs row and column. A null pointer
      // is logged as "null", which is how the row label test recognises a removed label.
      const char* text = reinterpret_cast<const char*>(wp);
      line += std::string(" ") + (text != nullptr ? text : "null") + " " +
              std::to_string(tb_cell_row(lp)) + "," + std::to_string(tb_cell_column(lp));
    } else if (m != TB_SETCELLFORMATFUNC && m != TB_SETCOLWIDTHS && m != TB_SETCOLEDITMETHODS) {
      // The signed casts make a WPARAM of -1 readable, as in "INSERTROWS -1 4". The messages
      // excluded above are logged by name alone, since their arguments are not plain numbers to
      // compare.
      line += " " + std::to_string(static_cast<intptr_t>(wp)) + " " +
              std::to_string(static_cast<intptr_t>(lp));
    }
    g_messages.push_back(line);
  }
  // The line is logged before the control acts, so messages that the control sends itself while
  // handling this one come after it in the log.
  return CallWindowProc(g_real_proc, hwnd, m, wp, lp);
}

// Keeps the call data as text, so a test can compare it after the callback has returned without
// holding a pointer into that data.
struct Event {
  int32_t reason;
  std::string data;
};
std::vector<Event> g_events;

void record_event(void*, intptr_t, uifCallbackInfo* info) {
  std::string data;
  if (info->reason == UIF_REASON_NAVIGATE) {
    const auto* n = static_cast<const uifNavigateData*>(info->call_data);
    data = std::to_string(n->row) + "," + std::to_string(n->column) + "," + std::to_string(n->kind);
  } else if (info->reason == UIF_REASON_EDIT) {
    // An edit passes one cell and not a counted array, so XAR_COUNT must not be applied to it as
    // it is in the branch below.
    const auto* p = static_cast<const uifCellPos*>(info->call_data);
    data = "(" + std::to_string(p->column) + "," + std::to_string(p->row) + ")";
  } else if (info->call_data != nullptr) {
    const auto* list = static_cast<const uifCellPos*>(info->call_data);
    // Cells print as column, then row, both counted from 1: the control's row 1, column 0 becomes
    // "(1,2)".
    for (int32_t i = 0; i < XAR_COUNT(&list); i++)
      data += "(" + std::to_string(list[i].column) + "," + std::to_string(list[i].row) + ")";
  } else {
    data = "none";
  }
  g_events.push_back({info->reason, data});
}

}  // namespace

class NtTableTest : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    NtRegisterTableClasses(nullptr);  // the toolkit start may have made them already
    WNDCLASSA wc{};
    ASSERT_TRUE(GetClassInfoA(nullptr, TB_CLASS_TABLEBOX, &wc));
    g_real_proc = wc.lpfnWndProc;
    // Windows refuses a second registration of a class name, so the old one has to go first.
    // Unregistering fails while a window of the class exists, so this must run before a table is
    // made.
    UnregisterClassA(TB_CLASS_TABLEBOX, nullptr);
    // The rest of the class, such as its style and extra window bytes, stays as GetClassInfoA
    // returned it, because the real procedure still runs behind the logging one.
    wc.lpfnWndProc = logging_proc;
    wc.lpszClassName = TB_CLASS_TABLEBOX;
    wc.lpszMenuName = nullptr;
    ASSERT_NE(RegisterClassA(&wc), 0);
    ASSERT_EQ(uif_widgets_register(), 1);
    g_messages.clear();
    g_events.clear();
    g_logging = true;
    dialog_ = form("dlg", UIF_POPUP);
    _uif_db_register(UIF_SPACE_LIVE, dialog_);
    trees_.clear();  // the database owns the dialog now
  }
  void TearDown() override {
    // The dialog goes through the database before the base fixture cleans up, and the table goes
    // with it. Whatever is printed on the way is captured, to keep it out of the test output.
    if (dialog_ != nullptr) uif_stderr_of([&] { _uif_destroy_device(dialog_, UIF_SPACE_LIVE); });
    NtWindowTest::TearDown();
  }
  // The table "t" made by the class with these attributes; every message
  // of the creation is in the log.
  NtWidget* make(std::vector<uifAttribute> attributes, std::string* err = nullptr) {
    table_ = component(dialog_, "t", UIF_INPUT_TABLE);
    table_->sensitive = 1;
    table_->shown_in_window = 1;
    // The create function is reached through this record, so the record has to exist before the
    // call below. The handle that create returns is stored in it and is what widget() reads.
    table_->widget = _uif_new_widget_record(UIF_INPUT_TABLE);
    std::string printed = uif_stderr_of([&] {
      table_->widget->handle =
          table_->widget->create(NtRecordOf(dialog_), "t", table_, attributes.data(),
                                 static_cast<int32_t>(attributes.size()));
    });
    if (err != nullptr) *err = printed;
    if (table_->widget->handle == nullptr) ADD_FAILURE() << printed << " class data "
        << table_->class_data << " create " << (void*)table_->widget->create;
    for (int32_t reason :
         {UIF_REASON_ACTIVATE, UIF_REASON_SELECT, UIF_REASON_EDIT, UIF_REASON_NAVIGATE}) {
      // The callbacks are added after creation, so g_events holds nothing raised while the table
      // was being built.
      _uif_add_callback(table_, reason, record_event, nullptr, 0, 1);
    }
    return static_cast<NtWidget*>(table_->widget->handle);
  }
  HWND control() { return static_cast<HWND>(widget()->control); }
  NtWidget* widget() { return static_cast<NtWidget*>(table_->widget->handle); }
  LRESULT tb(UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(control(), m, wp, lp); }
  // What the control reports to its container, as the user's action does.
  void notify(uint16_t code) {
    // This has the form of a real control notification: id in the low word, code in the high word,
    // and the control's handle in lParam. SendMessage returns after the container has handled it,
    // so the events can be checked at once.
    SendMessageA(widget()->window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(widget()->id), code),
                 reinterpret_cast<LPARAM>(control()));
  }
  std::string text(int row, int column) {
    std::string out;
    NtTableGetCellText(control(), row, column, &out);
    return out;
  }
  int32_t metric(bool max_width) {
    HDC dc = GetDC(control());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(control(), dc);
    return max_width ? tm.tmMaxCharWidth : tm.tmHeight;
  }
  std::vector<std::string> log_of(const std::string& prefix) {
    std::vector<std::string> out;
    // The match is by prefix, so a caller can select by argument too, as with "SETROWLABEL null".
    // A bare "SETROWLABEL" would also take in the SETROWLABELWIDTH lines.
    for (const std::string& line : g_messages)
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }
  uifComponent* dialog_ = nullptr;
  uifComponent* table_ = nullptr;
};

TEST_F(NtTableTest, CreationStyleAndMessages) {
  std::string err;
  NtWidget* w = make({{UIF_TA_SELECTION_TYPE, 2, 0}, {UIF_TA_GRID, 1, 0},
                      {UIF_TA_LOCKED_COLUMNS, 1, 0}, {UIF_TA_CELL_NAVIGATE, 1, 0}},
                     &err);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(NtTableWidgetDataOf(w)->style,
            static_cast<int32_t>(WS_CHILD | WS_BORDER | TBS_SELROWS | TBS_GRID));
  // The record keeps the full creation style, window bits included, while this compares just the
  // low byte of what the control reports.
  EXPECT_EQ(tb(TB_GETSTYLE) & 0xFF, static_cast<LRESULT>(TBS_SELROWS | TBS_GRID));
  // The class made no column types: the back end says so.
  EXPECT_NE(err.find("No value for UIFtableColumnTypeAttr"), std::string::npos) << err;
  // Checked with ASSERT because the lines below index the log. The cell format function must come
  // first and ENDCREATE last, so that the settings reach the control before creation is closed.
  ASSERT_GE(g_messages.size(), 3u);
  EXPECT_EQ(g_messages[0], "SETCELLFORMATFUNC");
  EXPECT_EQ(g_messages[1], "SETLOCKEDCOLS 1 1");
  EXPECT_EQ(g_messages[2], "SETEDITORNAVIGATION 1 0");
  EXPECT_EQ(g_messages.back(), "ENDCREATE 0 0");
  EXPECT_EQ(tb(TB_GETLOCKEDCOLS), 1);
  // The control's user data points back to its record, which leads from a bare window handle to
  // the widget.
  EXPECT_EQ(GetWindowLongPtr(control(), GWL_USERDATA), reinterpret_cast<LONG_PTR>(w));
}

TEST_F(NtTableTest, PreferredSizeFromTheControlsMetrics) {
  struct Case {
    std::vector<uifAttribute> given;
    bool by_characters;
    int32_t visible_rows;
  } cases[] = {
      {{{UIF_TA_VISIBLE_COLUMNS, 12, 0}}, true, 0},
      {{}, false, 0},
      {{{UIF_TA_VISIBLE_ROWS, 3, 0}}, false, 3},
  };
  for (const Case& c : cases) {
    NtWidget* w = make(c.given);
    ASSERT_NE(w, nullptr);
    // With visible columns given, the width is the control's width for no columns plus 12 times
    // the widest character. Without them it is the width for five columns.
    int32_t width = c.by_characters
                        ? static_cast<int32_t>(tb(TB_GETWIDTHFORCOLS, 0)) + 12 * metric(true)
                        : static_cast<int32_t>(tb(TB_GETWIDTHFORCOLS, 5));
    // Three visible rows give the height for no rows plus three times the text height with its row
    // padding. Without the attribute the height is that for ten rows.
    int32_t height = c.visible_rows > 0
                         ? static_cast<int32_t>(tb(TB_GETHEIGHTFORROWS, 0)) +
                               (metric(false) + static_cast<int32_t>(tb(TB_GETROWPADDING))) *
                                   c.visible_rows
                         : static_cast<int32_t>(tb(TB_GETHEIGHTFORROWS, 10));
    EXPECT_EQ(w->control_width, width);
    EXPECT_EQ(w->control_height, height);
    uif_stderr_of([&] { _uif_destroy_device(dialog_, UIF_SPACE_LIVE); });
    g_messages.clear();
    // The old dialog was destroyed together with its table, so the next case needs a new one. The
    // last one made is left for TearDown.
    dialog_ = form("dlg", UIF_POPUP);
    _uif_db_register(UIF_SPACE_LIVE, dialog_);
    trees_.clear();
  }
}

TEST_F(NtTableTest, FillingAndReadingThroughTheControl) {
  make({{UIF_TA_ACTUAL_COLUMNS, 3, 0}});
  std::vector<std::u16string> texts{u"a", u"b", u"c", u"d", u"e", u"f", u"g"};
  std::vector<ZelWchar*> pointers;
  // The pointers lead into the strings of the vector, so they are collected after it is complete:
  // growing it later could move the characters of short strings.
  for (auto& t : texts) pointers.push_back(t.data());
  uif_stderr_of([&] {
    EXPECT_EQ(uif_set_text_items("dlg", "t", 7, pointers.data(), nullptr, 0), 0);
  });
  // Seven texts over three columns need three rows. They go in row by row, so "g" lands in row 2,
  // column 0 and the rest of that row stays empty.
  EXPECT_EQ(tb(TB_GETROWCOUNT), 3);
  EXPECT_EQ(text(2, 0), "g");
  EXPECT_EQ(text(2, 1), "");
  ZelWchar* value = nullptr;
  ASSERT_EQ(uif_table_query_value("dlg", "t", 1, 2, &value), 0);
  EXPECT_EQ(std::u16string(value), u"f");
  // Row 9 does not exist: the call returns 4 and sets the value to null, so the pointer from the
  // successful query is not left behind.
  EXPECT_EQ(uif_table_query_value("dlg", "t", 9, 0, &value), 4);
  EXPECT_EQ(value, nullptr);
  // Rows deleted without a named cell go from row 0, and the current row
  // follows its row.
  uif_table_set_current_cell("dlg", "t", 2, 0);
  EXPECT_EQ(uif_table_delete_rows("dlg", "t", -1, 1), 0);
  EXPECT_EQ(tb(TB_GETROWCOUNT), 2);
  EXPECT_EQ(text(0, 0), "d");
  int32_t row = -1, column = -1;
  uif_table_get_current_cell("dlg", "t", &row, &column);
  // The current cell was in row 2. With row 0 deleted the same row is now row 1.
  EXPECT_EQ(row, 1);
}

TEST_F(NtTableTest, ItemArrayBoundsAndRowCounts) {
  make({{UIF_TA_ACTUAL_COLUMNS, 3, 0}});
  tb(TB_INSERTROWS, static_cast<WPARAM>(-1), 2);
  std::vector<std::u16string> texts{u"1", u"2", u"3", u"4", u"5", u"6"};
  std::vector<ZelWchar*> pointers;
  for (auto& t : texts) pointers.push_back(t.data());
  // Column 2, row 1, counted from 1, which is row 0, column 1 in the control. From there a table
  // of 2 rows by 3 columns has 6 - 1 = 5 cells left, so five texts fit and a sixth does not.
  uifCellPos from{2, 1};
  NtWidget* w = widget();
  uifAttribute five[] = {{UIF_TA_CELL, reinterpret_cast<intptr_t>(&from), 0},
                         {UIF_TA_ITEM_COUNT, 5, 0},
                         {UIF_TA_ITEM_ARRAY, reinterpret_cast<intptr_t>(pointers.data()), 0}};
  NtTableModify(table_, w, five, 3);
  EXPECT_EQ(text(0, 1) + text(0, 2) + text(1, 0) + text(1, 1) + text(1, 2), "12345");
  uifAttribute six[] = {five[0], {UIF_TA_ITEM_COUNT, 6, 0}, five[2]};
  std::string err = uif_stderr_of([&] { NtTableModify(table_, w, six, 3); });
  EXPECT_NE(err.find("Modify Invalid cell in table 1 0"), std::string::npos) << err;
  // Now there are five rows. Asking for 3 deletes two from the top, so the text marked in row 2
  // ends up in row 0. Asking for 7 after that adds four at the end, which is position -1.
  tb(TB_INSERTROWS, static_cast<WPARAM>(-1), 3);
  tb(TB_SETCELLTEXT, reinterpret_cast<WPARAM>("row2"), tb_cell(2, 0));
  g_messages.clear();
  uifAttribute three[] = {{UIF_TA_NUM_ROWS, 3, 0}};
  NtTableModify(table_, w, three, 1);
  EXPECT_EQ(log_of("DELETEROWS"), std::vector<std::string>{"DELETEROWS 0 2"});
  EXPECT_EQ(text(0, 0), "row2");
  uifAttribute seven[] = {{UIF_TA_NUM_ROWS, 7, 0}};
  NtTableModify(table_, w, seven, 1);
  EXPECT_EQ(log_of("INSERTROWS"), std::vector<std::string>{"INSERTROWS -1 4"});
}

TEST_F(NtTableTest, HeadersInNativeFormAndRowLabels) {
  ZelWchar** headers = nullptr;
  for (const char16_t* t : {u"x", u"a/b", u"c"}) {
    ZelWchar* copy = _uif_dup_wstring(t);
    xar_alloc_or_append(&headers, 1, sizeof copy, 8, &copy);
  }
  int32_t* file_headers = nullptr;
  // Columns in this list count from 1, so 2 selects "a/b". Its slash becomes a backslash, and the
  // control returns it as column 1.
  int32_t two = 2;
  xar_alloc_or_append(&file_headers, 1, sizeof two, 8, &two);
  make({{UIF_TA_HEADERS, reinterpret_cast<intptr_t>(headers), 0},
        {UIF_TA_FILE_DATA_HEADERS, reinterpret_cast<intptr_t>(file_headers), 0}});
  std::string label;
  ASSERT_TRUE(NtTableGetColLabel(control(), 1, &label));
  EXPECT_EQ(label, "a\\b");
  ASSERT_TRUE(NtTableGetColLabel(control(), 2, &label));
  EXPECT_EQ(label, "c");
  EXPECT_EQ(tb(TB_GETSHOWCOLLABELS), 1);
  // Row labels: five, then two; the others are removed from the control.
  std::vector<ZelWchar*> five;
  std::vector<std::u16string> store{u"r0", u"r1", u"r2", u"r3", u"r4"};
  for (auto& s : store) five.push_back(s.data());
  tb(TB_INSERTROWS, static_cast<WPARAM>(-1), 5);
  EXPECT_EQ(uif_table_set_row_labels("dlg", "t", 5, five.data()), 0);
  EXPECT_EQ(tb(TB_GETROWLABELCOUNT), 5);
  // Clearing the log here leaves just the second call in it. Going from five labels to two must
  // send a null text for rows 2, 3 and 4.
  g_messages.clear();
  EXPECT_EQ(uif_table_set_row_labels("dlg", "t", 2, five.data()), 0);
  EXPECT_EQ(log_of("SETROWLABEL null"),
            (std::vector<std::string>{"SETROWLABEL null 2,0", "SETROWLABEL null 3,0",
                                      "SETROWLABEL null 4,0"}));
}

TEST_F(NtTableTest, NotificationsBecomeTableEvents) {
  make({{UIF_TA_ACTUAL_COLUMNS, 3, 0}});
  tb(TB_INSERTROWS, static_cast<WPARAM>(-1), 2);
  // Changed cells keep the order of their first change.
  for (auto cell : {std::pair{1, 2}, std::pair{1, 2}, std::pair{0, 0}}) {
    // The notification itself names no cell, so the current cell is set first to say which one
    // changed. Three notifications for two different cells must give a count of 2.
    tb(TB_SETCURCELL, cell.first, cell.second);
    notify(TBN_CHANGE);
  }
  uifCellIndex* cells = nullptr;
  ASSERT_EQ(uif_table_get_changed_cells("dlg", "t", &cells), 2);
  EXPECT_EQ(cells[0].row, 1);
  EXPECT_EQ(cells[0].column, 2);
  EXPECT_EQ(cells[1].row, 0);
  // The end of an edit reaches the edit callbacks with the cell, whose
  // text the application can read then and only then.
  g_events.clear();
  tb(TB_SETCELLTEXT, reinterpret_cast<WPARAM>("typed"), tb_cell(0, 0));
  notify(TBN_ENDEDIT);
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(g_events.back().reason, UIF_REASON_EDIT);
  // The loop above left the current cell at row 0, column 0, which is (1,1) in the event's
  // counting from 1.
  EXPECT_EQ(g_events.back().data, "(1,1)");
  int32_t row = 0, column = 0;
  // Once the callbacks have returned there is no edited cell: the call gives 4 and writes -1 over
  // the row, which starts at 0 so that the write can be seen.
  EXPECT_EQ(uif_table_get_edited_cells("dlg", "t", &row, &column, nullptr), 4);
  EXPECT_EQ(row, -1);
  // Activation: no selection gives no call data.
  g_events.clear();
  notify(TBN_ACTIVATE);
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(g_events[0].reason, UIF_REASON_ACTIVATE);
  EXPECT_EQ(g_events[0].data, "none");
}

TEST_F(NtTableTest, InsensitiveTableDisablesTheControl) {
  make({{UIF_TA_ACTUAL_COLUMNS, 2, 0}});
  uifAttribute off{UIF_TA_SENSITIVE, 0, 0};
  // This goes through the component's modify and not straight to NtTableModify, so the change has
  // to find its own way down to the control.
  uif_stderr_of([&] { _uif_component_modify(table_, &off, 1); });
  EXPECT_FALSE(IsWindowEnabled(control()));
  uifAttribute on{UIF_TA_SENSITIVE, 1, 0};
  uif_stderr_of([&] { _uif_component_modify(table_, &on, 1); });
  EXPECT_TRUE(IsWindowEnabled(control()));
}

TEST_F(NtTableTest, ModifyEdgeCases) {
  make({{UIF_TA_ACTUAL_COLUMNS, 4, 0}, {UIF_TA_LOCKED_COLUMNS, 1, 0}});
  NtWidget* w = widget();
  tb(TB_INSERTROWS, static_cast<WPARAM>(-1), 2);
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 4; c++) {
      std::string t = std::to_string(r) + std::to_string(c);
      tb(TB_SETCELLTEXT, reinterpret_cast<WPARAM>(t.c_str()), tb_cell(r, c));
    }
  // Every expected value is built from this first style and not from the previous case. Policy 1
  // follows 4, so the no-selection bit has to be cleared again and not merely left unset.
  LRESULT style = tb(TB_GETSTYLE);
  struct Case {
    int32_t policy;
    LRESULT expected;
  } policies[] = {{2, style | TBS_NOSEL}, {4, style | TBS_NOSEL}, {1, style & ~TBS_NOSEL},
                  {0, (style & ~TBS_NOSEL) | TBS_SINGLESEL}};
  for (const Case& c : policies) {
    uifAttribute a{UIF_TA_SELECT_POLICY, c.policy, 0};
    NtTableModify(table_, w, &a, 1);
    EXPECT_EQ(tb(TB_GETSTYLE), c.expected) << c.policy;
    // A change of style must not lose the locked column set at creation.
    EXPECT_EQ(tb(TB_GETLOCKEDCOLS), 1);
  }
  // Two columns before column 2, filled row by row from the given texts.
  std::vector<std::u16string> store{u"a", u"b", u"c", u"d"};
  std::vector<ZelWchar*> texts;
  for (auto& s : store) texts.push_back(s.data());
  // The position counts from 0. Going from 4 to 6 columns inserts two at 2 and 3, so the old "02"
  // moves to column 4. Row 0 takes a and b, row 1 takes c and d.
  uifAttribute grow[] = {{UIF_TA_COLUMN_POSITION, 2, 0},
                         {UIF_TA_INSERT_COLUMN_TEXTS, reinterpret_cast<intptr_t>(texts.data()), 0},
                         {UIF_TA_ACTUAL_COLUMNS, 6, 0}};
  NtTableModify(table_, w, grow, 3);
  EXPECT_EQ(tb(TB_GETCOLCOUNT), 6);
  EXPECT_EQ(text(0, 1) + text(0, 2) + text(0, 3) + text(0, 4), "01ab02");
  EXPECT_EQ(text(1, 2) + text(1, 3), "cd");
  // Widths in characters reach the control in pixels of "w".
  HDC dc = GetDC(control());
  SIZE size{};
  GetTextExtentPoint32A(dc, "w", 1, &size);
  ReleaseDC(control(), dc);
  int32_t* widths = nullptr;
  // The pair is a column counted from 1 and a width in characters: the control's column 0 gets 10
  // times the width of "w". Both numbers form one element of the array, hence sizeof pair.
  int32_t pair[2] = {1, 10};
  xar_alloc_or_append(&widths, 1, sizeof pair, 8, pair);
  uifAttribute wide_column{UIF_TA_COLUMN_WIDTHS, reinterpret_cast<intptr_t>(widths), 0};
  NtTableModify(table_, w, &wide_column, 1);
  EXPECT_EQ(tb(TB_GETCOLWIDTH, 0, 0), 10 * size.cx);
  EXPECT_EQ(widths[1], 10) << "the caller's list keeps characters";
  XAR_FREE(&widths);
  // A cell outside the control is reported and the rest still applies.
  uifCellPos far{9, 9};
  // Cell (9,9) lies outside the table of 6 columns and 2 rows. The length limit comes after it in
  // the same list and must still reach the control.
  uifAttribute edit[] = {{UIF_TA_EDIT_CELL, reinterpret_cast<intptr_t>(&far), 0},
                         {UIF_TA_MAX_LENGTH, 12, 0}};
  std::string err = uif_stderr_of([&] { NtTableModify(table_, w, edit, 2); });
  EXPECT_NE(err.find("Table: (dlg,t): cell (9,9) does not exist"), std::string::npos) << err;
  EXPECT_EQ(tb(TB_GETLIMITTEXT), 12);
}

TEST_F(NtTableTest, ActivationLockAndDefaultButton) {
  make({{UIF_TA_ACTUAL_COLUMNS, 2, 0}});
  uifComponent* go = button(dialog_, "go");
  go->sensitive = 1;
  go->shown_in_window = 1;
  // Static, because a lambda passed as a plain function pointer cannot capture. It is reset by
  // hand, since a static keeps its value if the test is run again in the same process.
  static int pressed = 0;
  pressed = 0;
  _uif_add_callback(go, UIF_REASON_ACTIVATE, [](void*, intptr_t, uifCallbackInfo*) { pressed++; },
                    nullptr, 0, 1);
  uifAttribute cr{UIF_TA_CR_BUTTON_WIDGET, reinterpret_cast<intptr_t>(NtRecordOf(go)), 0};
  NtTableModify(table_, widget(), &cr, 1);
  tb(TB_INSERTROWS, static_cast<WPARAM>(-1), 2);
  tb(TB_SETCURCELL, 1, 0);
  // Row 1, column 0 is both current and selected, so the activation passes a list with one cell,
  // "(1,2)" as column and row from 1.
  tb(TB_SETSEL, 1, tb_cell(1, 0));
  g_events.clear();
  // The application's activate callback activates a cell of its own table.
  static bool nested = false;
  nested = false;
  _uif_add_callback(table_, UIF_REASON_ACTIVATE,
                    [](void*, intptr_t, uifCallbackInfo*) {
                      if (!nested) {
                        // The flag is set before the nested call, so the callback would not
                        // activate again if it were entered a second time. The nested call arrives
                        // while the first activation is still running and is refused with the lock
                        // message.
                        nested = true;
                        uif_table_activate_cell("dlg", "t", 0, 0);
                      }
                    },
                    nullptr, 0, 0);
  std::string err = uif_stderr_of([&] { notify(TBN_ACTIVATE); });
  EXPECT_NE(err.find("Table: (dlg,t): cannot update active cell due to lock"), std::string::npos)
      << err;
  ASSERT_FALSE(g_events.empty());
  EXPECT_EQ(g_events[0].data, "(1,2)");
  EXPECT_EQ(pressed, 1) << "the default button is pressed once";
  int32_t row = 0, column = 0;
  // Outside the callbacks the query still returns 0, but the row is -1: no cell stays active once
  // the activation is over.
  EXPECT_EQ(uif_table_get_active_cell("dlg", "t", &row, &column), 0);
  EXPECT_EQ(row, -1);
}

TEST_F(NtTableTest, InsensitiveAtCreation) {
  make({{UIF_TA_ACTUAL_COLUMNS, 2, 0}, {UIF_TA_SENSITIVE, 0, 0}});
  EXPECT_FALSE(IsWindowEnabled(control()));
  // make() sets the component itself sensitive, so the 0 in the attribute list has to win, both in
  // the class data and in the control's window.
  EXPECT_EQ(_uif_table_data(table_)->sensitive, 0);
}
