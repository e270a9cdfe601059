// The gauge on a real window: the black part over the position's share of
// the bar in both orientations, and nothing left behind when it goes.
#include <gtest/gtest.h>

#include "platform/wingdi.h"
#include "uif/nt/ntformsize.h"
#include "uif/nt/ntgauge.h"
#include "uif/nt/tests/nt_fixture.h"
#include "uif/uifsrc/uifclasses.h"

// Creates gauges on real windows, repaints them and counts black pixels to check the filled share,
// then checks what creation refuses and what destruction releases. The gauge data is a local of
// each test, reached through the component's class_data, so a test can change a field and repaint.
// The last test covers a Layout window instead, with its parent, resize hook and callback count.
class NtGaugeTest : public NtWindowTest {
 protected:
  // A gauge in a popup, its data owned by the test.
  NtWidget* make(uifGaugeData* data) {
    uifComponent* f = form("dlg", UIF_POPUP);
    uifComponent* g = component(f, "gauge", UIF_GAUGE);
    g->class_data = data;
    gauge_ = g;
    return static_cast<NtWidget*>(NtCreateGauge(NtRecordOf(f), "gauge", g, nullptr, 0));
  }
  void TearDown() override {
    // The data was a local of the test body and is gone by now, so the pointer is cleared before
    // the base fixture tears the component down.
    if (gauge_ != nullptr) gauge_->class_data = nullptr;
    NtWindowTest::TearDown();
  }
  uifComponent* gauge_ = nullptr;
};

TEST_F(NtGaugeTest, BlackOverThePositionsShareInBothOrientations) {
  uifGaugeData data{0, 1, 10, 2};
  NtWidget* w = make(&data);
  ASSERT_NE(w, nullptr);
  HWND gauge = static_cast<HWND>(w->control);
  ShowWindow(w->window, SW_SHOW);
  struct Case {
    int orientation, position, width, height;
  };
  const Case cases[] = {
      {2, 0, 100, 20}, {2, 50, 100, 20}, {2, 100, 100, 20}, {2, 30, 101, 21}, {2, 50, 7, 9},
      {1, 0, 20, 100}, {1, 50, 20, 100}, {1, 100, 20, 100}, {1, 30, 21, 101}, {1, 50, 9, 7},
  };
  for (const Case& c : cases) {
    // The new values go straight into the shared data. The gauge picks them up when it paints, so
    // the area is invalidated and UpdateWindow forces the paint before any pixel is read.
    data.orientation = c.orientation;
    data.position = c.position;
    MoveWindow(gauge, 5, 5, c.width, c.height, 0);
    InvalidateRect(gauge, nullptr, 0);
    UpdateWindow(gauge);
    RECT r{};
    GetClientRect(gauge, &r);
    HDC dc = GetDC(gauge);
    int black = 0;
    if (c.orientation == 2) {
      // The outermost pixel at each end is the border and is left out of the count.
      for (int x = r.left + 1; x < r.right - 1; ++x)
        if (GetPixel(dc, x, (r.top + r.bottom) / 2) == RGB(0, 0, 0)) ++black;
      // Integer division rounds the black part down: a client 101 wide has 99 inside, and 30
      // percent gives 29.
      EXPECT_EQ(black, (r.right - r.left - 2) * c.position / 100)
          << c.position << " " << c.width;
    } else {
      for (int y = r.top + 1; y < r.bottom - 1; ++y)
        if (GetPixel(dc, (r.left + r.right) / 2, y) == RGB(0, 0, 0)) ++black;
      int span = r.bottom - r.top - 2;
      // Here the white part is rounded down and black takes the rest: of 99 rows at 30 percent, 99
      // * 70 / 100 = 69 are white and 30 black, one more than the horizontal rule would give.
      EXPECT_EQ(black, span - span * (100 - c.position) / 100) << c.position << " " << c.height;
      // The black part is at the bottom.
      if (c.position > 0 && c.position < 100) {
        EXPECT_EQ(GetPixel(dc, (r.left + r.right) / 2, r.bottom - 2), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, (r.left + r.right) / 2, r.top + 1), RGB(255, 255, 255));
      }
    }
    ReleaseDC(gauge, dc);
  }
  Nt_standard_destroy(w);
}

TEST_F(NtGaugeTest, ADestroyedGaugeLeavesNoRecordOrWindow) {
  uifGaugeData data{30, 1, 10, 2};
  NtWidget* w = make(&data);
  ASSERT_NE(w, nullptr);
  // Counted after creation, so the popup's record is in both counts and the drop of one is the
  // gauge's own.
  int32_t live = NtLiveWidgetCount();
  // Both handles are copied first, because the record is not to be read once the gauge is
  // destroyed.
  HWND gauge = static_cast<HWND>(w->control);
  HWND container = w->window;
  EXPECT_EQ(NtDestroyGauge(w, gauge_), 1);
  EXPECT_EQ(NtLiveWidgetCount(), live - 1);
  EXPECT_FALSE(IsWindow(gauge));
  EXPECT_FALSE(IsWindow(container));
}

TEST_F(NtGaugeTest, OnlyAWindowParentHoldsAGauge) {
  uifGaugeData data{30, 1, 10, 2};
  uifComponent* g = component(nullptr, "gauge", UIF_GAUGE);
  g->class_data = &data;
  // The gauge is not built through make(), so the member is set by hand for TearDown to clear the
  // pointer to the local data.
  gauge_ = g;
  NtWidget* menu = NtNewWidget(NT_KIND_CASCADE, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(NtCreateGauge(menu, "gauge", g, nullptr, 0), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Parent of gauge is unsupported type (4)"), std::string::npos) << err;
  // The menu record was made directly by the test, which therefore frees it itself.
  NtFreeWidget(menu);
}

// A Layout window is a child form of its parent, destroyed with its handlers.
TEST_F(NtGaugeTest, ALayoutWindowIsAChildFormOfItsParent) {
  uifComponent* f = form("dlg", UIF_POPUP);
  uifComponent* l = component(f, "inner", UIF_LAYOUT);
  EXPECT_EQ(NtCreateLayout(nullptr, "inner", l, nullptr, 0), nullptr);
  // Taken after the refused creation and the popup's own, so the rise of two belongs to the Layout
  // window alone, and destroying it must bring the count back.
  int handlers = NtCallbackCount();
  auto* lw = static_cast<NtWidget*>(NtCreateLayout(NtRecordOf(f), "inner", l, nullptr, 0));
  ASSERT_NE(lw, nullptr);
  EXPECT_EQ(GetParent(lw->window), NtRecordOf(f)->window);
  EXPECT_EQ(lw->layout_hook, &NtResizeForm);
  EXPECT_EQ(NtCallbackCount(), handlers + 2);
  Nt_standard_destroy(lw);
  EXPECT_EQ(NtCallbackCount(), handlers);
}
