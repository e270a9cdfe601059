// End to end: a dialog with an InputTable read from a resource file,
// realised by the core into the real TableBox, filled and read through the
// table calls, edited by typing, by the check button and by the option box
// as a person would, and worked on with the setup's patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/uidriver.h"
#include "platform/wingdi.h"
#include "uif/nt/nttable.h"
#include "uif/nt/nttablebox.h"
#include "uif/nt/tests/nt_fixture.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifwindow.h"
#include "uif/widgets/uiftable.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uiftableconfig.h"
#include "uif/widgets/uifwidgets.h"

namespace {

// Builds one live table of three rows and four columns from resource text and checks it from both
// sides, the control window and the table calls. The fixture swaps in its own popup operations,
// creates the dialog, makes the columns editable, fills twelve cells and then sizes the windows,
// so each test starts from the same table. Tests act through window messages and injected input,
// and read results back under the names "tables" and "files". Edit callbacks append to a shared
// list, which SetUp empties and a test clears again when it wants only later edits.
struct Seen {
  int32_t reason;
  int32_t row, column;
  std::string text;
};
std::vector<Seen> g_seen;

// Keeps only the low byte of each character, which suits the ASCII texts used here. A null pointer
// gives an empty string, just as an empty text does.
std::string narrow(const ZelWchar* text) {
  std::string out;
  for (; text != nullptr && *text != 0; text++) out += static_cast<char>(*text);
  return out;
}

// Each edit with the cell and its text as the application reads them.
void edit_cb(void*, intptr_t, uifCallbackInfo* info) {
  int32_t row = -1, column = -1;
  ZelWchar* text = nullptr;
  uif_table_get_edited_cells_cb(info, &row, &column, &text);
  g_seen.push_back({info->reason, row, column, narrow(text)});
}

void* popup_create(void*, const char*, uifComponent* c, uifAttribute*, int32_t) {
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, c);
  w->window = CreateWindowExA(0, "UifPopupClass", "Tables", WS_POPUP | WS_CAPTION, 40, 40, 100, 100,
                              nullptr, nullptr, nullptr, nullptr);
  // The window carries a pointer back to its record, so this can only follow the window's
  // creation. The 100 by 100 size is a placeholder that SetUp enlarges later.
  SetWindowLongPtr(w->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
  w->layout_hook = NtResizeForm;
  NtGetGeometry(w);
  return w;
}
int popup_manage(void* handle, uifComponent*) {
  auto* w = static_cast<NtWidget*>(handle);
  NtShowWindow(w, w->window, SW_SHOW);
  return 1;
}
int popup_destroy(void* handle, uifComponent*) {
  return Nt_standard_destroy(static_cast<NtWidget*>(handle));
}

}  // namespace

class NtTableEndToEnd : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    uif_set_level("0");
    g_seen.clear();
    // The toolkit start may have registered the table classes already.
    WNDCLASSA known{};
    if (!GetClassInfoA(nullptr, TB_CLASS_TABLEBOX, &known)) {
      ASSERT_TRUE(NtRegisterTableClasses(nullptr));
    }
    ASSERT_EQ(uif_widgets_register(), 1);
    // Static storage keeps this table valid after SetUp returns, because the core is handed its
    // address and the dialog is destroyed only in TearDown. Modify, inquire and unmanage are the
    // backend's own; create, manage and destroy are the local ones.
    static const uifClassOps popup{popup_create, NtBackend()->Nt_standard_modify,
                                   NtBackend()->Nt_standard_inquire, popup_manage,
                                   NtBackend()->Nt_standard_unmanage, popup_destroy};
    _uif_set_core_class_ops(UIF_POPUP, &popup);
    // Columns count from one in the resource but from zero in the calls and messages. CheckColumns
    // 3 is therefore column 2 in the tests, OptionColumns 4 is column 3, and the width entry 2,8
    // belongs to column 1.
    write("sys", "tables.res",
          "Popup Title \"Tables\"\n"
          "files Files InputTable Headers ( Name Kind Keep Mode ) ActualColumns 4 "
          "ColumnWidths ( 1,8 2,8 ) CheckColumns ( 3 No Yes ) OptionColumns ( 4 a Alpha b Beta ) "
          "LockedColumns 1 SelectionType Row Editable AttachleftToForm\n");
    ASSERT_EQ(uif_create_blocking_popup("tables", "tables", nullptr, 0), 0);
    _uif_process_create_list();
    table_ = _uif_find_component("tables", "files", UIF_SPACE_LIVE);
    ASSERT_NE(table_, nullptr);
    ASSERT_NE(table_->widget->handle, nullptr);
    // Added before the cells are filled, so an edit reported by the fill itself would land in
    // g_seen and fail the test that expects the list to be empty.
    _uif_add_callback(table_, UIF_REASON_EDIT, edit_cb, nullptr, 0, 1);
    auto* w = static_cast<NtWidget*>(table_->widget->handle);
    control_ = static_cast<HWND>(w->control);
    // The popup's manage stands in here: the table's windows are shown.
    ShowWindow(w->window, SW_SHOW);
    ShowWindow(control_, SW_SHOW);
    // Every column editable, through a configuration update.
    uifTableConfig* r = uif_table_info_create(4, 0);
    for (int32_t c = 0; c < 4; c++) uif_table_set_info(r, c, UIF_TINFO_EDITABLE, 1, 0, 0);
    ASSERT_EQ(uif_table_update("tables", "files", &r, nullptr, 0), 0);
    // The texts run row by row, so cell (row, column) is entry row * 4 + column: "gamma" is entry
    // 8, cell (2, 0). The check column holds 0 or 1 and the option column holds a or b, not the
    // labels shown for them.
    std::vector<std::u16string> texts{u"alpha", u"file", u"0", u"a", u"beta",  u"dir",
                                      u"1",     u"b",    u"gamma", u"file", u"0", u"a"};
    std::vector<ZelWchar*> pointers;
    // The pointers lead into the strings of texts, so that vector must stay unchanged and alive
    // until the fill call has returned.
    for (auto& t : texts) pointers.push_back(t.data());
    ASSERT_EQ(uif_set_text_items("tables", "files", 12, pointers.data(), nullptr, 0), 0);
    // Room for every column, as the dialog's layout would give after a fit.
    NtWidget* record = static_cast<NtWidget*>(table_->widget->handle);
    // Sized from the outside in, so that each window fits within its parent and the cells the
    // tests click are not clipped.
    MoveWindow(NtRecordOf(_uif_db_find(UIF_SPACE_LIVE, "tables"))->window, 0, 0, 700, 400, 1);
    MoveWindow(record->window, 0, 0, 660, 360, 1);
    MoveWindow(control_, 5, 5, 640, 340, 1);
    win_driver_pump();
    // The control lays its children out again at its new size.
    SendMessageA(control_, WM_SIZE, 0, MAKELPARAM(640, 340));
  }
  void TearDown() override {
    if (uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, "tables")) {
      // The dialog has to go while the local popup operations are still installed, since they hold
      // its destroy routine. The lookup finds nothing if SetUp stopped before the dialog existed.
      _uif_destroy_device(d, UIF_SPACE_LIVE);
    }
    _uif_set_core_class_ops(UIF_POPUP, nullptr);
    NtWindowTest::TearDown();
  }
  LRESULT tb(UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(control_, m, wp, lp); }
  // Looks at direct children only and returns null when no id matches. The tests use id 7 for the
  // scrolling cells and id 1 for the window that holds the check button and the combo box.
  HWND child(int id) {
    for (HWND w = GetWindow(control_, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
      if (GetWindowLongPtrA(w, GWLP_ID) == id) return w;
    return nullptr;
  }
  // A point one pixel into a scrolling cell, in the cell window's coordinates.
  void click(int row, int column) {
    HWND cells = child(7);
    int x = 0, y = 0;
    // Locked columns are not part of this window's x range, so the sum starts after them. With one
    // locked column, click(1, 3) adds the widths of columns 1 and 2 and the height of row 0. The
    // sums assume an unscrolled table.
    for (int c = static_cast<int>(tb(TB_GETLOCKEDCOLS)); c < column; ++c)
      x += static_cast<int>(tb(TB_GETCOLWIDTH, 0, c));
    for (int r = 0; r < row; ++r) y += static_cast<int>(tb(TB_GETROWHEIGHT, 0, r));
    win_driver_click(cells, x + 3, y + 3);
    win_driver_pump();
  }
  std::string value(int row, int column) {
    ZelWchar* text = nullptr;
    // A failed query gives "?", which keeps it apart from a cell that is merely empty.
    return uif_table_query_value("tables", "files", row, column, &text) == 0 ? narrow(text) : "?";
  }
  uifComponent* table_ = nullptr;
  HWND control_ = nullptr;
};

TEST_F(NtTableEndToEnd, TheResourceReachesTheControl) {
  EXPECT_EQ(tb(TB_GETCOLCOUNT), 4);
  EXPECT_EQ(tb(TB_GETROWCOUNT), 3);
  EXPECT_EQ(tb(TB_GETLOCKEDCOLS), 1);
  EXPECT_NE(tb(TB_GETSTYLE) & TBS_SELROWS, 0);
  std::string label;
  ASSERT_TRUE(NtTableGetColLabel(control_, 3, &label));
  EXPECT_EQ(label, "Mode");
  EXPECT_EQ(tb(TB_GETEDITMETHOD, 0, tb_cell(0, 2)), TBEM_CHECKBUTTON);
  EXPECT_EQ(tb(TB_GETEDITMETHOD, 0, tb_cell(0, 3)), TBEM_OPTIONBUTTON);
  HDC dc = GetDC(control_);
  SIZE w{};
  GetTextExtentPoint32A(dc, "w", 1, &w);
  ReleaseDC(control_, dc);
  // The resource width of 8 is checked as room for at least eight characters, measured on a "w".
  // It is a lower bound, so a wider column passes too.
  EXPECT_GE(tb(TB_GETCOLWIDTH, 0, 1), 8 * w.cx);
  EXPECT_EQ(value(2, 0), "gamma");
}

TEST_F(NtTableEndToEnd, TypingCheckAndOptionEditsReachTheCallbacks) {
  click(1, 1);

  // The cell holds "dir" at this point, and the result expected below is "qz" alone: typing into a
  // selected cell replaces its text, and Return commits it.
  win_ui_inject_char('q');
  win_ui_inject_char('z');
  win_driver_pump();
  win_ui_inject_key(VK_RETURN, 1, 0);
  win_ui_inject_key(VK_RETURN, 0, 0);
  win_driver_pump();
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.back().reason, UIF_REASON_EDIT);
  EXPECT_EQ(g_seen.back().row, 1);
  EXPECT_EQ(g_seen.back().column, 1);
  EXPECT_EQ(g_seen.back().text, "qz");
  EXPECT_EQ(value(1, 1), "qz");

  g_seen.clear();
  click(0, 2);
  HWND check = win_driver_find(child(1), "BUTTON", nullptr);
  ASSERT_NE(check, nullptr);
  // Read after the cell is selected but before the button is clicked, so the later comparison
  // shows that the button click itself changed the value.
  std::string before = value(0, 2);
  win_driver_click(check, 3, 3);
  win_driver_pump();
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.back().row, 0);
  EXPECT_EQ(g_seen.back().column, 2);
  EXPECT_NE(value(0, 2), before);

  g_seen.clear();
  click(2, 3);
  HWND box = win_driver_find(child(1), "COMBOBOX", nullptr);
  ASSERT_NE(box, nullptr);
  SendMessageA(box, CB_SETCURSEL, 1, 0);
  // CB_SETCURSEL does not notify the parent, so the close-up message a person's choice would cause
  // is sent by hand. Entry 1 is Beta, while the cell starts as a.
  SendMessageA(child(1), WM_COMMAND, MAKEWPARAM(GetWindowLongPtrA(box, GWLP_ID), CBN_CLOSEUP),
               reinterpret_cast<LPARAM>(box));
  win_driver_pump();
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.back().row, 2);
  EXPECT_EQ(g_seen.back().column, 3);
  uifCellIndex* changed = nullptr;
  // Counts the cells edited in the whole test, (1, 1), (0, 2) and (2, 3). Clearing g_seen does not
  // affect the table's own record.
  EXPECT_EQ(uif_table_get_changed_cells("tables", "files", &changed), 3);
}

TEST_F(NtTableEndToEnd, SetupPatterns) {
  // Find a row by its value.
  int32_t found = -1;
  for (int32_t r = 0; r < uif_table_get_num_rows("tables", "files"); r++) {
    if (value(r, 0) == "beta") found = r;
  }
  EXPECT_EQ(found, 1);
  // Select every row whole.
  int32_t rows = uif_table_get_num_rows("tables", "files");
  std::vector<uifCellIndex> all;
  // Column -1 stands for the whole row, and the query below gives it back in the same form.
  for (int32_t r = 0; r < rows; r++) all.push_back({r, -1});
  ASSERT_EQ(uif_table_set_selections("tables", "files", all.data(), rows), 0);
  uifCellIndex* selected = nullptr;
  ASSERT_EQ(uif_table_get_selected_cells("tables", "files", &selected), 3);
  EXPECT_EQ(selected[2].row, 2);
  EXPECT_EQ(selected[2].column, -1);
  // Delete the selected rows one at a time, from the last.
  std::vector<uifCellIndex> copy(selected, selected + 3);
  // Going backwards keeps the remaining indexes right: deleting row 0 first would turn rows 1 and
  // 2 into 0 and 1. The copy keeps the loop independent of the array the query returned.
  for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
    EXPECT_EQ(uif_table_delete_rows("tables", "files", it->row, 1), 0);
  }
  EXPECT_EQ(uif_table_get_num_rows("tables", "files"), 0);
  EXPECT_EQ(tb(TB_GETROWCOUNT), 0);
  // With nothing selected the query answers -1, not 0, so callers must not use the result as a
  // count unchecked.
  EXPECT_EQ(uif_table_get_selected_cells("tables", "files", &selected), -1);
}

TEST_F(NtTableEndToEnd, AnInsensitiveTableRefusesEdits) {
  uifAttribute off{UIF_TA_SENSITIVE, 0, 0};
  _uif_component_modify(table_, &off, 1);
  // These are the steps that commit an edit in the typing test. Here the old text must stay and no
  // callback may run.
  click(1, 1);
  win_ui_inject_char('q');
  win_driver_pump();
  win_ui_inject_key(VK_RETURN, 1, 0);
  win_ui_inject_key(VK_RETURN, 0, 0);
  win_driver_pump();
  EXPECT_EQ(value(1, 1), "dir");
  EXPECT_TRUE(g_seen.empty());
}
