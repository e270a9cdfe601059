// First-version trails from small fixtures: class and reason numbers, item
// lines, the wrong-class check and the reading errors.
#include "foundation/xarray.h"
#include "uif/uifsrc/tests/trail_fixture.h"

#include "uif/uifsrc/uifcallback.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdispatch.h"

namespace {

// The names and classes matter to the trail lines below: "go" is a push button (17 there), "flag"
// a check button (19) and "pick" a list (26). "one" is a radio button, so a line giving it 19 must
// fail the class check.
const char kForm[] =
    "Popup Title \"Form\"\n"
    "name \"Name\" InputPanel\n"
    "pick Pick List items ( a b c ) PlaceBelow name\n"
    "flag Flag CheckButton PlaceBelow pick\n"
    "one One RadioButton PlaceBelow flag\n"
    "go Go PushButton PlaceBelow one\n"
    "ok OK PushButton PlaceBelow go\n";

// Opens the form once per test and logs its callbacks in seen(); play() then runs a trail body
// against that form and returns the diagnostics.
class V1Test : public TrailTest {
 protected:
  void SetUp() override {
    TrailTest::SetUp();
    write("sys", "form.res", kForm);
    uif_oos_crash_policy(2, nullptr);
    ASSERT_EQ(popup("form", "form", false), 0);
    _uif_process_create_list();
    uif_set_callback("form", "go", &record_cb, nullptr, 0, nullptr, 0);
    uif_set_callback("form", "flag", &record_cb, nullptr, 0, nullptr, 0);
    uifAttribute select{UIF_OPT_CALLBACK_REASON, UIF_REASON_SELECT, 0};
    // Writes each selected entry as position=name in the order of the selection. A name may be
    // null when the trail item had no text, and shows as "(none)".
    uif_set_callback("form", "pick", [](void*, intptr_t, uifCallbackInfo* info) {
      auto* s = static_cast<uifListSelection*>(info->call_data);
      std::string line = "pick:";
      for (int32_t i = 0; i < s->count; i++) {
        line += std::to_string(s->positions[i]) + "=" +
                (s->names[i] != nullptr ? narrow_of(s->names[i]) : "(none)") + " ";
      }
      seen().push_back(line);
    }, nullptr, 0, &select, 1);
    // Opening the form and attaching callbacks may already have logged something, so the log
    // starts empty for the test body.
    seen().clear();
  }
  // Puts a version 1 header before the body, opens the trail and steps until the mode drops to 0,
  // on the end of the file or on an error. If opening fails, the collected diagnostics are still
  // returned.
  std::string play(const std::string& body) {
    trail_file("v1.txt", trail_header(1) + body);
    return uif_stderr_of([] {
      if (_uif_trail_open("cur\\v1.txt", "app", 4) != 0) return;
      for (int i = 0; i < 100 && _uif_get_trail_mode(); i++) _uif_trail_play_step();
    });
  }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

TEST_F(V1Test, ActionsAndItems) {
  struct Case {
    std::string body;
    std::string message;
    std::vector<std::string> callbacks;
    int flag_after;  // -1: not checked
  };
  // In an action line the first number is the class and the second the reason, which the "Invalid
  // action" message repeats (17 3 gives "form 3"). An item reads row,column value %text: "2,0 0
  // %c" becomes "2=c", while "1,0 0" has no text. A check button line without items still calls
  // back but leaves the state at 0. A name of 32 characters is a reading error, and the line with
  // reason 256 is passed over without a callback.
  const Case cases[] = {
      {"# \"form\" \"go\" 17 1 0 0 0\n", "uif trail file : End of file\n", {"go:1"}, -1},
      {"# \"form\" \"flag\" 19 1 0 0 0\n{\n 0,0 1\n}\n", "End of file", {"flag:1"}, 1},
      {"# \"form\" \"flag\" 19 1 0 0 0\n", "End of file", {"flag:1"}, 0},
      {"# \"form\" \"pick\" 26 3 0 0 0\n{\n 2,0 0 %c\n 1,0 0\n}\n", "End of file",
       {"pick:2=c 1=(none) "}, -1},
      {"# \"form\" \"one\" 19 1 0 0 0\n", "Trail file component type wrong one in form\n", {}, -1},
      {"# \"form\" \"go\" 17 3 0 0 0\n", "Invalid action for component go in form 3\n", {}, -1},
      {"# \"form\" \"nope\" 17 1 0 0 0\n", "Component does not exist nope in form\n", {}, -1},
      {"# \"form\" \"go\" 17 1 0\n", "Error reading trail file\n", {}, -1},
      {"# \"form\" \"" + std::string(32, 'g') + "\" 17 1 0 0 0\n", "Error reading trail file\n",
       {}, -1},
      {"# \"form\" \"flag\" 19 1 0 0 0\n{\n 0,0 x\n}\n", "Error reading trail file\n", {}, -1},
      {"# \"form\" \"flag\" 19 1 0 0 0\n{\n 0,0 1 junk\n}\n", "Error reading trail file\n", {},
       -1},
      {"# \"form\" \"flag\" 19 1 0 0 0\n{\n 0,0 1\n# \"form\" \"go\" 17 1 0 0 0\n",
       "Error reading trail file\n", {}, -1},
      {"@ marker\n", "Error reading trail file\n", {}, -1},
      {"! note\n$normal_mode\n# \"form\" \"go\" 17 1 0 0 0\n# \"form\" \"go\" 17 256 0 0 0\n",
       "End of file", {"go:1"}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.body);
    // An earlier row may have left the flag at 1. The state is set before the log is cleared, so
    // that anything the setting logs is dropped too.
    uif_toggle_set_state("form", "flag", 0);
    seen().clear();
    std::string err = play(k.body);
    EXPECT_TRUE(has(err, k.message)) << err;
    EXPECT_EQ(seen(), k.callbacks);
    if (k.flag_after >= 0) {
      EXPECT_EQ(uif_toggle_get_state("form", "flag"), k.flag_after);
    }
    // Errors must end playback just as the end of the file does, or the next row could not open
    // its trail from a clean state.
    EXPECT_EQ(_uif_get_trail_mode(), 0);
  }
}

// Reason 1 is named by class: "Pick" for the push button (17) but "Focus" for the form itself
// (40). The prefixes 3 and 4 rise by one for each action line.
TEST_F(V1Test, ProgressLinesName) {
  uif_set_level("2");
  std::string err = play("# \"form\" \"go\" 17 1 0 0 0\n# \"form\" \"form\" 40 1 0 0 0\n");
  EXPECT_TRUE(has(err, "3:: \"go\"@\"form\" Pick\n")) << err;
  EXPECT_TRUE(has(err, "4:: \"form\"@\"form\" Focus\n")) << err;
}

// The table rows come from the class record; a modify without items is a
// data error.
TEST_F(V1Test, TableRowsFromTheClassRecord) {
  // The row functions are plain function pointers, so their lambdas cannot capture; a static
  // vector is reachable without capture. Being static it outlives a run of the test, hence the
  // clear.
  static std::vector<std::string> calls;
  calls.clear();
  // One row pairs a reason with a parse function, which turns the items into data, and an apply
  // function, which gets row, column and that data. Parse leaves the data null and returns 1, and
  // apply still runs, so the return value and not the pointer tells success.
  static const uifTrailV1Row rows[] = {
      {UIF_REASON_MODIFY, 63, [](const uifTrailV1Item* items, int32_t n, void** data) {
         calls.push_back("parse " + std::to_string(n) + " " + narrow_of(items[0].text));
         *data = nullptr;
         return 1;
       },
       [](uifComponent*, int32_t row, int32_t column, void*) {
         calls.push_back("apply " + std::to_string(row) + "," + std::to_string(column));
         return 1;
       }}};
  // The form has no table, so one is built by hand and hung under the live popup, where the trail
  // finds it by name.
  uifComponent* table = _uif_component_new("tab", UIF_INPUT_TABLE);
  table->device = table->parent = _uif_db_find(UIF_SPACE_LIVE, "form");
  table->widget = _uif_new_widget_record(UIF_INPUT_TABLE);
  uifComponent* self = table;
  _uif_add_children(table->device, &self, 1);
  // No class record is registered yet, so reason 4 of the table has no row and is refused.
  std::string err = play("# \"form\" \"tab\" 25 4 0 2 3\n{\n 0,0 0 %text\n}\n");
  EXPECT_TRUE(has(err, "Invalid action for component tab in form 4\n")) << err;
  uifExtClassRecord record{};
  record.class_id = UIF_INPUT_TABLE;
  record.trail_v1_rows = rows;
  record.trail_v1_row_count = 1;
  _uif_register_ext_class(&record);
  // The modify callbacks get the changed cells as a list, as from the control.
  if (!_uif_class_has_reason(UIF_INPUT_TABLE, UIF_REASON_MODIFY)) {
    _uif_add_callback_reason(UIF_INPUT_TABLE, UIF_REASON_MODIFY);
  }
  // XAR_COUNT takes the address of the array pointer, so cells is a named local. A call without
  // cells is ignored.
  _uif_add_callback(table, UIF_REASON_MODIFY,
                    [](void*, intptr_t, uifCallbackInfo* info) {
                      auto* cells = static_cast<uifCellPos*>(info->call_data);
                      if (cells == nullptr) return;
                      calls.push_back("cells " + std::to_string(XAR_COUNT(&cells)) + " " +
                                      std::to_string(cells[0].row) + "," +
                                      std::to_string(cells[0].column));
                    },
                    nullptr, 0, 0);
  err = play("# \"form\" \"tab\" 25 4 0 2 3\n{\n 0,0 0 %text\n}\n");
  EXPECT_TRUE(has(err, "End of file")) << err;
  // The trail line ends in 2 3: apply gets these as row 2 and column 3, and the callback then
  // reports one cell at 3,4, each number one higher.
  EXPECT_EQ(calls, (std::vector<std::string>{"parse 1 text", "apply 2,3", "cells 1 3,4"}));
  err = play("# \"form\" \"tab\" 25 4 0 2 3\n");
  EXPECT_TRUE(has(err, "Trail file component data error tab in form\n")) << err;
}

}  // namespace
