// The wizard's dialogs on the framework with the fake back end, the
// recording table component and the recording drawing window of trees:
// the installed resource files and catalogue, a fresh installation state,
// the configuration steps joined, and every box recorded.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/pfa.h"
#include "setup/cdgen/cdgen.h"
#include "setup/config/zswizard.h"
#include "setup/zscdidx.h"
#include "setup/zsfirst.h"
#include "setup/zstables.h"
#include "setup/tests/cd_support.h"
#include "setup/tests/setup_support.h"
#include "setup/zsmsgbox.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/tests/class_fixture.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/widgets/tests/fake_graph_window.h"
#include "uif/widgets/tests/fake_table.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uifwidgets.h"

class ZsDialogTest : public ClassesTest {
 protected:
  void SetUp() override {
    ClassesTest::SetUp();
    ASSERT_EQ(uif_widgets_register(), 1);
    uifBackend table = fake_graph_table();
    fake_table_add_entries(&table);
    _uif_set_backend(&table);
    start_setup_catalogue();
    std::string dir = catalogue_dir() + "\\text\\usascii\\resource\\";
    std::u16string wide(dir.begin(), dir.end());
    zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", wide.c_str());
    zel_search_component_set_dir(u"UIF_USER_RESOURCE", u"C:\\user\\");
    SetEnvironmentVariableA("UIF_DEBUG_LEVEL", nullptr);
    zs_test_set_console(0);
    zs_box_test_record(&boxes_);
    zs_box_test_answer(-1);
    zs_init_state();
    zs_set_machname("i486_nt");
    *zs_wizard_hooks() = ZsWizardHooks{};
    zs_join_wizard();
    // The queued dialogs stay out: these tests end where the queue begins.
    for (int t = 0; t < ZS_DIALOG_TYPES; t++) zs_set_dialog_func(t, nullptr);
    zs_first_test_reset();
  }
  void TearDown() override {
    zs_box_test_record(nullptr);
    zs_box_test_answer(-1);
    *zs_wizard_hooks() = ZsWizardHooks{};
    ClassesTest::TearDown();
    zs_first_test_reset();
  }
  // Writes the CD, maps it as D:, names it the CD root and reads it as the
  // start-up does.
  void open_cd(const CdGenDesc& d) { open_cd_as_d(root_.root() + "/cd", d); }
  // Presses a button (or activates a component) as the user would, with
  // the work that follows a dispatch.
  int press(const char* device, const char* name) {
    int answer = _uif_dispatch_by_name(device, name, UIF_REASON_ACTIVATE, nullptr);
    _uif_run_deferred_work();
    return answer;
  }
  // The value of a field as text.
  std::string value_of(const char* device, const char* name) {
    intptr_t word = 0;
    uif_get_value(device, name, &word);
    return word != 0 ? narrow(reinterpret_cast<const ZelWchar*>(word)) : "";
  }
  // The label a component shows.
  std::string label_of(const char* device, const char* name) {
    _uif_process_create_list();
    uifComponent* c = comp(device, name);
    FakeHandle* h = c != nullptr ? fake_of(c) : nullptr;
    if (h == nullptr) return "?";
    const std::u16string& text = h->texts[UIF_ATTR_LABEL];
    return std::string(text.begin(), text.end());
  }
  bool shown(const char* device, const char* name) {
    uifComponent* c = comp(device, name);
    return c != nullptr && c->shown_in_window != 0;
  }
  bool active(const char* device, const char* name) {
    uifComponent* c = comp(device, name);
    return c != nullptr && c->sensitive != 0;
  }
  // The rows of a table, cells divided by "|".
  std::vector<std::string> rows_of(const char* device, const char* name) {
    std::vector<std::string> rows;
    FakeTable* t = fake_table_of(comp(device, name));
    if (t == nullptr) return rows;
    for (int32_t r = 0; r < t->rows; r++) {
      std::string row;
      for (int32_t col = 0; col < t->columns; col++) {
        std::string cell;
        for (char16_t ch : t->cells[r][col]) cell += static_cast<char>(ch);
        row += (col ? "|" : "") + cell;
      }
      rows.push_back(row);
    }
    return rows;
  }
  // The selected rows of a table (whole rows), in order.
  std::vector<int32_t> selected_rows(const char* device, const char* name) {
    std::vector<int32_t> out;
    FakeTable* t = fake_table_of(comp(device, name));
    if (t == nullptr) return out;
    for (const uifCellPos& p : t->selection) out.push_back(p.row);
    return out;
  }
  void select_rows(const char* device, const char* name, const std::vector<int32_t>& rows) {
    std::vector<uifCellIndex> cells;
    for (int32_t r : rows) cells.push_back(uifCellIndex{r, -1});
    uif_table_set_selections(device, name, cells.data(), static_cast<int32_t>(cells.size()));
  }
  // The native path of a name under drive C:.
  std::string c_path(const std::string& rel) const { return root_.drive_c() + "/" + rel; }
  std::vector<ZsShownBox> boxes_;
};
