// A table's selection and the focus: a row clicked in a Client's table stays
// chosen when a click on the form's OK button takes the focus away, so that
// OK's callback reads it and the trail holds it once, as a whole row.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/uidriver.h"
#include "foundation/getmem.h"
#include "uif/nt/ntmain.h"
#include "uif/nt/nttable.h"
#include "uif/nt/nttablebox.h"
#include "uif/nt/tests/nt_fixture.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifplay.h"
#include "uif/uifsrc/uiftrail.h"
#include "uif/uifsrc/uifwindow.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uifwidgets.h"

namespace {

// The rows OK's callback read, and how often it ran.
std::vector<int32_t> g_rows_at_ok;
int g_ok_runs = 0;

void ok_cb(void*, intptr_t, uifCallbackInfo*) {
  g_ok_runs++;
  g_rows_at_ok.clear();
  uifCellIndex* cells = nullptr;
  const int32_t n = uif_table_get_selected_cells("pick", "arch", &cells);
  for (int32_t i = 0; i < n && cells != nullptr; i++) g_rows_at_ok.push_back(cells[i].row);
}

std::string file_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value lines under every action line that starts with `action`.
std::vector<std::string> values_of(const std::string& trail, const std::string& action) {
  std::vector<std::string> out;
  std::istringstream lines(trail);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("# ", 0) == 0) {
      inside = line.rfind(action, 0) == 0;
      if (inside) out.push_back(line);
    } else if (inside && line.rfind(" ", 0) == 0) {
      out.push_back(line);
    }
  }
  return out;
}

class NtTableFocus : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    uif_set_level("0");
    g_rows_at_ok.clear();
    g_ok_runs = 0;
    WNDCLASSA known{};
    if (!GetClassInfoA(nullptr, TB_CLASS_TABLEBOX, &known)) {
      ASSERT_TRUE(NtRegisterTableClasses(nullptr));
    }
    ASSERT_EQ(uif_widgets_register(), 1);
    NtResetClients();
    // The frame the Client opens in.
    main_ = component(nullptr, "main", UIF_MAIN);
    auto* frame = static_cast<NtWidget*>(NtCreateMainWindow(nullptr, "main", main_, nullptr, 0));
    ASSERT_NE(frame, nullptr);
    ShowWindow(frame->window, SW_SHOW);
    main_->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    main_->widget->handle = frame;
    write("sys", "pick.res",
          "Client Title \"Pick\"\n"
          "arch Architectures InputTable ActualColumns 2 Headers (Name Title) SelectionType Row "
          "VisibleRows 3 VisibleColumns 20\n"
          "ok OK PushButton PlaceBelow arch\n"
          "cancel Cancel PushButton PlaceBelow arch PlaceToRightOf ok\n");
  }
  void TearDown() override {
    if (uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, "pick")) _uif_destroy_device(d, UIF_SPACE_LIVE);
    _uif_trail_recording_reset();
    if (main_ != nullptr) {
      rlsmem(main_->widget);
      main_->widget = nullptr;
      NtReleaseMainWindow();
    }
    NtResetClients();
    NtWindowTest::TearDown();
  }
  uifComponent* main_ = nullptr;
  // The Client shown with three rows, OK's callback set.
  void open() {
    ASSERT_EQ(uif_create_client("pick", "pick", nullptr, 0), 0);
    _uif_process_create_list();
    std::vector<std::u16string> texts{u"i486_nt", u"Intel", u"alpha_nt", u"Alpha",
                                      u"mips_nt", u"MIPS"};
    std::vector<ZelWchar*> pointers;
    for (auto& t : texts) pointers.push_back(t.data());
    ASSERT_EQ(uif_set_text_items("pick", "arch", 6, pointers.data(), nullptr, 0), 0);
    ASSERT_EQ(uif_set_callback("pick", "ok", ok_cb, nullptr, 0, nullptr, 0), 1);
    win_driver_pump();
  }
  static HWND window_of(const char* name) {
    uifComponent* c = _uif_find_component("pick", name, UIF_SPACE_LIVE);
    NtWidget* w = c != nullptr ? NtRecordOf(c) : nullptr;
    return w != nullptr ? static_cast<HWND>(w->control) : nullptr;
  }
  // A click one pixel into row `row` of the table's cell area.
  static void click_row(int row, bool control) {
    HWND table = window_of("arch");
    HWND cells = win_driver_find(table, "TableBoxTable", nullptr);
    ASSERT_NE(cells, nullptr);
    int y = 0;
    for (int r = 0; r < row; ++r) y += static_cast<int>(SendMessageA(table, TB_GETROWHEIGHT, 0, r));
    win_driver_click_with_keys(cells, 3, y + 3, 0, control ? 1 : 0);
    win_driver_pump();
  }
  static void click_button(const char* name) {
    HWND b = window_of(name);
    ASSERT_NE(b, nullptr);
    RECT r{};
    GetClientRect(b, &r);
    POINT centre{r.right / 2, r.bottom / 2}, screen = centre;
    ClientToScreen(b, &screen);
    // The button can be reached: nothing of the form lies over it.
    ASSERT_EQ(WindowFromPoint(screen), b) << name;
    win_driver_click(b, centre.x, centre.y);
    win_driver_pump();
  }
};

TEST_F(NtTableFocus, ARowClickedSurvivesTheClickOnOk) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, bool>> clicks;  // row, Control held
    std::vector<int32_t> rows;
    std::vector<std::string> select_values;  // of the last select action
    size_t selects;  // select actions: one a click, one more as Control is let go
  };
  const Case cases[] = {
      {"one row", {{1, false}}, {1}, {"  1 -1 \"\" "}, 1},
      {"another row replaces it", {{0, false}, {2, false}}, {2}, {"  2 -1 \"\" "}, 2},
      {"a row joined with Control", {{0, false}, {2, true}}, {0, 2}, {"  0 -1 \"\" ", "  2 -1 \"\" "}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uif_set_trail_file_name("pick");
    ASSERT_EQ(_uif_trail_start_recording("pick", 4, 2, "Pick", 0), 1);
    const std::string err = uif_stderr_of([&] {
      open();
      for (const auto& [row, control] : c.clicks) click_row(row, control);
      HWND table = window_of("arch");
      HWND cells = win_driver_find(table, "TableBoxTable", nullptr);
      EXPECT_EQ(GetFocus(), cells) << win_driver_dump(nullptr);
      click_button("ok");
      EXPECT_EQ(GetFocus(), window_of("ok"));
    });
    EXPECT_EQ(g_ok_runs, 1) << err << win_driver_dump(nullptr);
    EXPECT_EQ(g_rows_at_ok, c.rows);
    uifCellIndex* cells = nullptr;
    EXPECT_EQ(uif_table_get_selected_cells("pick", "arch", &cells),
              static_cast<int32_t>(c.rows.size()));

    const std::string trail = file_text(_uif_trail_file_path());
    size_t selects = 0;
    for (size_t at = trail.find("# select "); at != std::string::npos; at = trail.find("# select ", at + 1))
      selects++;
    EXPECT_EQ(selects, c.selects) << trail;
    // The last select action holds the rows, and OK's pick follows it with
    // no select of the focus change after it.
    const size_t last = trail.rfind("# select \"pick\" \"arch\"");
    ASSERT_NE(last, std::string::npos) << trail;
    std::vector<std::string> tail = values_of(trail.substr(last), "# select");
    ASSERT_FALSE(tail.empty());
    tail.erase(tail.begin());
    EXPECT_EQ(tail, c.select_values) << trail;
    EXPECT_NE(trail.find("# pick \"pick\" \"ok\"", last), std::string::npos) << trail;

    _uif_trail_recording_reset();

    // Replayed into the form opened again, the trail gives OK the same rows.
    std::string body = trail;
    for (int i = 0; i < 2; i++) body = body.substr(body.find('\n') + 1);
    std::ofstream(root_.drive_c() + "/again.txt", std::ios::binary)
        << "! Trail file version No. 3 2 pick\n! Pick\n" << body;
    if (uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, "pick")) _uif_destroy_device(d, UIF_SPACE_LIVE);
    g_ok_runs = 0;
    g_rows_at_ok.clear();
    uif_oos_crash_policy(2, nullptr);
    const std::string replayed = uif_stderr_of([&] {
      open();
      ASSERT_EQ(_uif_trail_open("again.txt", "pick", 4), 0);
      for (int i = 0; i < 50 && _uif_get_trail_mode(); i++) {
        _uif_trail_play_step();
        win_driver_pump();
      }
    });
    _uif_trail_playback_reset();
    EXPECT_EQ(replayed.find("out of sequence"), std::string::npos) << replayed;
    EXPECT_EQ(g_ok_runs, 1) << replayed;
    EXPECT_EQ(g_rows_at_ok, c.rows) << replayed;
    if (uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, "pick")) _uif_destroy_device(d, UIF_SPACE_LIVE);
    g_ok_runs = 0;
  }
}

}  // namespace
