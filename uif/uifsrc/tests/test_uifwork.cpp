// Working dialogs: the template built in code, nesting, the gauge option,
// Cancel presses noticed once and never during playback.
#include "uif/uifsrc/tests/class_fixture.h"

namespace {

// made(name) runs before the create call, so the fixture has the name even when creation fails.
// The result is passed on unchanged: the tests expect 0 for a new dialog and 4 for a name that is
// already live.
class WorkTest : public ClassesTest {
 protected:
  int create(const char* name, const std::vector<uifAttribute>& options = {}) {
    made(name);
    return uif_working_dialog_create(name, options.data(), static_cast<int32_t>(options.size()));
  }
};

// Two dialogs are kept live together, one with default options and one with the gauge and 40
// columns, because the case loop below needs both.
TEST_F(WorkTest, TheBuiltTemplateAndTheGaugeOption) {
  ASSERT_EQ(create("plain"), 0);
  uifComponent* plain = _uif_db_find(UIF_SPACE_LIVE, "plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->class_id, UIF_POPUP);
  EXPECT_EQ(fake_of(plain)->entry, "NtCreatePopup");
  uifComponent* text = comp("plain", "text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->class_id, UIF_DISPLAY_PANEL);
  intptr_t columns = 0;
  EXPECT_TRUE(_uif_attr_list_last(&text->attributes, UIF_ATTR_COLUMNS, &columns));
  EXPECT_EQ(columns, 20);
  uifComponent* gauge = comp("plain", "gauge");
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->visibility, UIF_NOT_SHOWN) << "hidden without option 10256";

  ASSERT_EQ(create("gauged", {{UIF_OPT_WORK_GAUGE, 1, 0}, {UIF_OPT_WORK_COLUMNS, 40, 0}}), 0);
  EXPECT_NE(comp("gauged", "gauge")->visibility, UIF_NOT_SHOWN);
  EXPECT_TRUE(_uif_attr_list_last(&comp("gauged", "text")->attributes, UIF_ATTR_COLUMNS, &columns));
  EXPECT_EQ(columns, 40);

  struct Case {
    const char* name;
    int32_t percent;
    int32_t gauge;  // the gauge's position after, -1 when it has none
  };
  // The gauge position follows the percentage and is capped: 30 stays 30 and 130 becomes 100. The
  // second case reuses the same dialog, so 100 has to replace the 30 left by the first.
  const Case cases[] = {{"gauged", 30, 30}, {"gauged", 130, 100}, {"plain", 50, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uif_stderr_of([&] { EXPECT_EQ(uif_check_working(k.name, u"Copying", k.percent), 1); });
    auto* data = static_cast<uifGaugeData*>(comp(k.name, "gauge")->class_data);
    // A hidden gauge may have no class data at all, or data still at position 0; either shows that
    // the 50 never reached it. The text is still updated in that case.
    if (k.gauge < 0) {
      EXPECT_TRUE(data == nullptr || data->position == 0) << "the hidden gauge is left alone";
    } else {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(data->position, k.gauge);
    }
    EXPECT_EQ(fake_of(comp(k.name, "text"))->texts[UIF_ATTR_VALUE], u"Copying");
  }
  EXPECT_EQ(uif_end_working("gauged"), 0);
  EXPECT_EQ(uif_end_working("plain"), 0);
}

TEST_F(WorkTest, NestedDialogsShowOnlyTheTop) {
  ASSERT_EQ(create("outer"), 0);
  // Clearing the log here leaves in it only what creating the second dialog does.
  fake_log_clear();
  ASSERT_EQ(create("inner"), 0);
  EXPECT_TRUE(logged("NtUnmanagePopup outer"));
  EXPECT_TRUE(logged("NtManagePopup inner"));
  fake_log_clear();
  EXPECT_EQ(uif_end_working("inner"), 0);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "inner"), nullptr);
  EXPECT_TRUE(logged("NtManagePopup outer"));
  // Ending one that is not on the stack any more, or never was.
  std::string err = uif_stderr_of([&] {
    // The two calls treat an unknown name differently. Ending returns 4, while checking prints a
    // message and returns 1, the same answer as for a dialog nobody cancelled, so a bad name is
    // not taken for a Cancel press.
    EXPECT_EQ(uif_end_working("inner"), 4);
    EXPECT_EQ(uif_check_working("inner", nullptr, 0), 1);
  });
  EXPECT_NE(err.find("uif_check_working - invalid working window - inner"), std::string::npos);
  // Ending the lower one while another is on top leaves the top shown.
  ASSERT_EQ(create("top"), 0);
  // The log is emptied after "top" is created, so a line from its own first showing cannot be
  // mistaken for a second one.
  fake_log_clear();
  EXPECT_EQ(uif_end_working("outer"), 0);
  EXPECT_FALSE(logged("NtManagePopup top"));
  EXPECT_EQ(uif_end_working("top"), 0);
}

TEST_F(WorkTest, CancelPressesAnswerZeroOnceAndNeverDuringPlayback) {
  // A resource may define the dialog with a Cancel button.
  write("sys", "stdwork.res",
        "Popup Title \"Busy\" CancelButton\ntext Text DisplayPanel\n"
        "gauge Done Gauge PlaceBelow text\n");
  // The resource has to be written before this call; the cancel component found next comes from
  // it.
  ASSERT_EQ(create("job", {{UIF_OPT_WORK_GAUGE, 1, 0}}), 0);
  ASSERT_NE(comp("job", "cancel"), nullptr);
  EXPECT_EQ(uif_check_working("job", nullptr, 10), 1);
  fake_queue_cancel_press();
  fake_queue_cancel_press();
  // Two presses are waiting, yet one check uses up both: it answers 0, and the next check answers
  // 1.
  EXPECT_EQ(uif_check_working("job", nullptr, 20), 0);
  EXPECT_EQ(uif_check_working("job", nullptr, 30), 1) << "the presses were taken out";
  fake_queue_cancel_press();
  _uif_set_trail_mode(1);
  EXPECT_EQ(uif_check_working("job", nullptr, 40), 1);
  _uif_set_trail_mode(0);
  EXPECT_EQ(fake_queued_cancel_presses(), 1) << "playback never looks at the queue";
  EXPECT_EQ(uif_end_working("job"), 0);

  // Option 10257 set to 0 takes the Cancel button out.
  ASSERT_EQ(create("nocancel", {{UIF_OPT_WORK_CANCEL, 0, 0}}), 0);
  // Starting at -1 means that a 0 afterwards must have come from the attribute list.
  intptr_t flag = -1;
  EXPECT_TRUE(_uif_attr_list_last(&_uif_db_find(UIF_SPACE_LIVE, "nocancel")->attributes,
                                  UIF_ATTR_CANCEL_BUTTON, &flag));
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(uif_end_working("nocancel"), 0);
}

TEST_F(WorkTest, ADeviceThatCannotBeMadeIsReported) {
  ASSERT_EQ(create("twice"), 0);
  // The refused second create leaves the first dialog in place, which is why ending it below still
  // returns 0.
  std::string err = uif_stderr_of([&] { EXPECT_EQ(create("twice"), 4); });
  EXPECT_NE(err.find("Cannot create working dialog - twice"), std::string::npos) << err;
  EXPECT_EQ(uif_end_working("twice"), 0);
}

}  // namespace
