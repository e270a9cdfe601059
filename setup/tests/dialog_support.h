// The setup's dialogs on the framework without windows: the fake back end
// with the recording table, the installed resource files and catalogue, a
// fresh installation state, boxes recorded instead of shown, and the CD
// fixtures mapped as drive D:.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "platform/base.h"
#include "setup/cdgen/cdgen.h"
#include "setup/tests/cd_support.h"
#include "setup/zscdidx.h"
#include "setup/zsfirst.h"
#include "setup/zsmsgbox.h"
#include "setup/zssummary.h"
#include "setup/zstables.h"
#include "setup/zswdhook.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/tests/class_fixture.h"
#include "uif/widgets/tests/fake_table.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uifwidgets.h"

class DialogTest : public ClassesTest {
 protected:
  void SetUp() override {
    ClassesTest::SetUp();
    ASSERT_EQ(uif_widgets_register(), 1);
    fake_table_install();
    start_setup_catalogue();
    std::string dir = catalogue_dir() + "\\text\\usascii\\resource\\";
    std::u16string wide(dir.begin(), dir.end());
    zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", wide.c_str());
    zel_search_component_set_dir(u"UIF_USER_RESOURCE", u"C:\\user\\");
    win_clock_set_virtual(1, 0);
    zs_test_set_console(0);
    zs_init_state();
    zs_set_machname("i486_nt");
    zs_start_endmsgs();
    zs_box_test_record(&boxes_);
    zs_box_test_answer(-1);
    zs_box_test_set_counter(0);
    zs_wd_test_cancel_at(0);
    zs_test_set_freespace(0, 0);
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_first_test_reset();
  }
  void TearDown() override {
    for (const char* name : {"actsum", "result", "cliset", "demomain", "path", "archlang"}) made(name);
    zs_box_test_record(nullptr);
    zs_box_test_answer(-1);
    zs_test_set_freespace(0, 0);
    zs_test_set_console(0);
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_first_test_reset();
    unsetenv("ZEL_DRIVE_D");
    ClassesTest::TearDown();
    win_clock_set_virtual(0, 0);
  }

  // Writes the CD, maps it as D:, and reads its description and index as
  // the start-up does.
  void open_cd(const CdGenDesc& d) { open_cd_as_d(root_.root() + "/cd", d); }
  // Adds an action at a load point with `archs` architectures "arch0"...
  SetupAction* add(int type, int update, const char* loadpoint, int archs = 0) {
    zs_add_action(type, update);
    SetupState* s = zs_get_state();
    SetupAction* a = &s->actions[XAR_COUNT(&s->actions) - 1];
    zs_copy_text(a->loadpoint, ZS_PATH_SIZE, loadpoint);
    for (int i = 0; i < archs; i++) {
      ZsName name = {};
      snprintf(name, sizeof name, "arch%d", i);
      xar_alloc_or_append(&a->archs, 1, sizeof(ZsName), 4, name);
    }
    return a;
  }
  int action_count() {
    SetupState* s = zs_get_state();
    return s->actions != nullptr ? XAR_COUNT(&s->actions) : 0;
  }
  bool live(const char* device) { return _uif_db_find(UIF_SPACE_LIVE, device) != nullptr; }
  // An event on a component as the user makes it, with the work the end
  // of a dispatch does.
  void press(const char* device, const char* name) {
    _uif_process_create_list();
    _uif_dispatch_by_name(device, name, UIF_REASON_ACTIVATE, nullptr);
    _uif_run_deferred_work();
  }
  // The rows of a table, cells joined by "|".
  std::vector<std::string> rows(const char* device, const char* table) {
    _uif_process_create_list();
    std::vector<std::string> out;
    const int32_t n = uif_table_get_num_rows(device, table);
    const int32_t columns = uif_table_get_num_columns(device, table);
    for (int32_t r = 0; r < n; r++) {
      std::string line;
      for (int32_t c = 0; c < columns; c++) {
        ZelWchar* cell = nullptr;
        if (c > 0) line += "|";
        if (uif_table_query_value(device, table, r, c, &cell) == 0 && cell != nullptr) {
          line += narrow(cell);
        }
      }
      out.push_back(line);
    }
    return out;
  }
  // The text of an entry or display field.
  std::string field(const char* device, const char* name) {
    intptr_t word = 0;
    if (!uif_panel_get_value(device, name, &word) || word == 0) return "";
    return narrow(reinterpret_cast<const ZelWchar*>(word));
  }
  bool shown(const char* device, const char* name) {
    _uif_process_create_list();
    uifComponent* c = comp(device, name);
    return c != nullptr && c->shown_in_window != 0;
  }
  bool sensitive(const char* device, const char* name) {
    uifComponent* c = comp(device, name);
    return c != nullptr && c->sensitive != 0;
  }
  // The framework's lines other than its parsing notes and the fonts that
  // the test's empty defaults cannot give.
  static std::string diagnostics(const std::string& err) {
    std::string out;
    size_t start = 0;
    while (start < err.size()) {
      size_t end = err.find('\n', start);
      if (end == std::string::npos) end = err.size();
      const std::string line = err.substr(start, end - start);
      start = end + 1;
      if (line.empty() || line.rfind("UIF MESSAGE: Parsing file ", 0) == 0 ||
          line.find("ont") != std::string::npos) {
        continue;
      }
      out += line + "\n";
    }
    return out;
  }

  std::vector<ZsShownBox> boxes_;
};
