// What the configuration dialogs' tests share: the framework on the fake
// back end with the installed forms, the table class and the setup's
// catalogue; boxes recorded instead of shown; fields typed and buttons
// pressed by name.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/tests/setup_support.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "uif/uifsrc/tests/class_fixture.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/widgets/tests/fake_table.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uifwidgets.h"

class DialogTest : public ClassesTest {
 protected:
  void SetUp() override {
    ClassesTest::SetUp();
    SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);
    win_fault_reset();
    start_setup_catalogue();
    std::string dir = catalogue_dir() + "\\text\\usascii\\resource\\";
    std::u16string wide(dir.begin(), dir.end());
    zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", wide.c_str());
    zel_search_component_set_dir(u"UIF_USER_RESOURCE", u"C:\\user\\");
    ASSERT_EQ(uif_widgets_register(), 1);
    fake_table_install();
    zs_test_set_console(0);
    zs_box_test_record(&boxes_);
    zs_box_test_answer(-1);
    zs_box_test_set_counter(0);
    zs_init_state();
    zs_set_machname("i486_nt");
    zs_first_test_reset();
  }
  void TearDown() override {
    zs_box_test_record(nullptr);
    zs_box_test_answer(-1);
    zs_test_set_console(0);
    for (const char* d : forms()) made(d);
    ClassesTest::TearDown();
    zs_first_test_reset();
    win_fault_reset();
  }
  // Every form a test may have made, so that the fixture destroys it.
  static std::vector<const char*> forms() {
    return {"cmdcfg",     "pdmscmdcfg", "mncmdcfg", "gldcmdcfg", "tintacmdcfg", "vluxcmdcfg",
            "strvcmdcfg", "cfgsum",     "pdmccmd",  "pdmsmenu",  "slloc",       "sledit",
            "stdpdm",     "pdmscfg",    "kvxhelp",  "zsmsgs"};
  }
  // Destroys the forms, so that the next case starts on fresh ones.
  void drop() {
    for (const char* d : forms()) {
      uifComponent* c = _uif_db_find(UIF_SPACE_LIVE, d);
      if (c != nullptr) uif_stderr_of([&] { _uif_destroy_device(c, UIF_SPACE_LIVE); });
    }
    zs_first_test_reset();
  }
  bool live(const char* name) { return _uif_db_find(UIF_SPACE_LIVE, name) != nullptr; }
  int press(const char* device, const char* name) {
    int answer = 0;
    uif_stderr_of([&] {
      // The windows made meanwhile are put up first, as the loop would.
      _uif_process_create_list();
      answer = _uif_dispatch_by_name(device, name, UIF_REASON_ACTIVATE, nullptr);
      _uif_run_deferred_work();
    });
    return answer;
  }
  void type(const char* device, const char* field, const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    uif_stderr_of([&] { uif_set_value(device, field, reinterpret_cast<intptr_t>(wide.c_str())); });
  }
  std::string value(const char* device, const char* field) {
    intptr_t v = 0;
    if (uif_get_value(device, field, &v) != 1 || v == 0) {
      // A display panel answers through the panel call only.
      if (uif_panel_get_value(device, field, &v) != 1 || v == 0) return "";
    }
    return narrow(reinterpret_cast<const ZelWchar*>(v));
  }
  bool sensitive(const char* device, const char* name) {
    uifComponent* c = comp(device, name);
    return c != nullptr && c->sensitive;
  }
  bool shown(const char* device, const char* name) {
    uifComponent* c = comp(device, name);
    return c != nullptr && c->shown_in_window;
  }
  int rows(const char* device, const char* table) { return uif_table_get_num_rows(device, table); }
  std::string cell(const char* device, const char* table, int row, int column) {
    ZelWchar* text = nullptr;
    if (uif_table_query_value(device, table, row, column, &text) != 0 || text == nullptr) return "?";
    return narrow(text);
  }
  void select_rows(const char* device, const char* table, std::vector<int> list) {
    std::vector<uifCellIndex> cells;
    for (int r : list) cells.push_back(uifCellIndex{r, -1});
    uif_table_set_selections(device, table, cells.data(), static_cast<int32_t>(cells.size()));
  }
  // The message numbers of the boxes shown since the last call, as texts.
  std::vector<std::string> box_texts() {
    std::vector<std::string> out;
    for (const ZsShownBox& b : boxes_) out.push_back(b.text);
    boxes_.clear();
    return out;
  }
  std::vector<ZsShownBox> boxes_;
};
