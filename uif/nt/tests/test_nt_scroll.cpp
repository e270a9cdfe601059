// The Scrollbar: values mapped to control units for small and wide ranges,
// and clicks, drags and the ends driving the component's value.
#include <gtest/gtest.h>

#include "uif/nt/ntscroll.h"
#include "uif/nt/tests/nt_fixture.h"

TEST(NtScrollUnits, ValuesPositionsAndStepsForSmallAndWideRanges) {
  struct Case {
    int32_t minimum, maximum, value, position, step_in, step_out;
  };
  const Case cases[] = {
      {0, 100, 40, 40, 5, 5},
      {-50, 65485, 0, 50, 3, 3},           // a range of exactly 65535 is kept
      {0, 131070, 100000, 50000, 10, 5},   // wider: scaled by half
      {0, 1000000, 1000000, 65535, 1, 1},  // a step below 1 is 1
      {10, 200010, 10, 0, 0, 1},
  };
  for (const Case& c : cases) {
    uifScrollbarData d{c.value, 0, c.minimum, c.maximum, 1, 1};
    EXPECT_EQ(NtScrollPosition(&d, c.value), c.position) << c.maximum;
    EXPECT_EQ(NtScrollStep(&d, c.step_in), c.step_out) << c.maximum;
  }
  // The drag's position gives back the value it stands for.
  uifScrollbarData wide{0, 0, 0, 200000, 1, 1};
  EXPECT_EQ(NtScrollValue(&wide, 32768), 100002);
  uifScrollbarData small{0, 0, -5, 95, 1, 1};
  EXPECT_EQ(NtScrollValue(&small, 5), 0);
}

class NtScrollTest : public NtWindowTest {
 protected:
  void TearDown() override {
    if (bar_ != nullptr) bar_->class_data = nullptr;
    NtWindowTest::TearDown();
  }
  uifComponent* bar_ = nullptr;
};

TEST_F(NtScrollTest, ClicksPastBothEndsKeepTheValueInRange) {
  uifComponent* f = form("dlg", UIF_POPUP);
  bar_ = component(f, "bar", UIF_SCROLLBAR);
  uifScrollbarData d{0, 0, 0, 10, 3, 6};
  bar_->class_data = &d;
  uifAttribute orientation{2, 2, 0};
  auto* w = static_cast<NtWidget*>(NtCreateScrollbar(NtRecordOf(f), "bar", bar_, &orientation, 1));
  ASSERT_NE(w, nullptr);
  NtScrollbarSetValues(w, d.value, d.minimum, d.maximum);
  NtScrollbarSetLineStep(w, d.increment);
  NtScrollbarSetPageStep(w, d.page_increment);
  struct Step {
    WORD code;
    WORD position;
    int32_t value;
  };
  const Step steps[] = {
      {SB_LINEUP, 0, 0},      // past the top: stays at the minimum
      {SB_LINEDOWN, 0, 3},   {SB_PAGEDOWN, 0, 9},
      {SB_LINEDOWN, 0, 10},  // past the bottom: stays at the maximum
      {SB_PAGEDOWN, 0, 10},  {SB_PAGEUP, 0, 4},    {SB_THUMBTRACK, 7, 7},
      {SB_THUMBPOSITION, 0, 7}, {SB_PAGEUP, 0, 1}, {SB_PAGEUP, 0, 0},
  };
  for (const Step& s : steps) {
    SendMessage(w->window, WM_HSCROLL, MAKEWPARAM(s.code, s.position),
                reinterpret_cast<LPARAM>(w->control));
    EXPECT_EQ(d.value, s.value) << s.code;
    EXPECT_GE(d.value, d.minimum);
    EXPECT_LE(d.value, d.maximum);
  }
  NtScrollbarRemoveCallbacks(w);
  Nt_standard_destroy(w);
}
