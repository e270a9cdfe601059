// The OptionButton through its real COMBOBOX: the default index checked
// against the items, drop heights, widths and the list kept on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nt_fixture.h"
#include "uif/nt/ntoption.h"

namespace {

// Builds a popup with one OptionButton, then questions its combo box with window messages and
// compares the answers with the option data and the widget record. The make method fills the item
// texts, the pointers to them and the option data, all held by the fixture, before it creates the
// widget, so they must stay in place while the widget lives. Tests that run several rows call
// TearDown and SetUp by hand after each one; ending on SetUp leaves a fresh fixture for the
// framework's own TearDown.
class OptionTest : public NtWindowTest {
 protected:
  NtWidget* make(int32_t items, int32_t selected, int32_t visible = 8, int32_t columns = 0,
                 int y = 20) {
    popup_ = form("pop", UIF_POPUP);
    MoveWindow(NtRecordOf(popup_)->window, 20, y, 300, 200, 1);
    option_ = component(popup_, "option", UIF_OPTION_BUTTON);
    texts_.clear();
    for (int32_t i = 0; i < items; i++) texts_.push_back(u"c" + std::u16string(1, u'a' + i));
    names_.clear();
    // The pointers are taken only once texts_ is complete: a later push_back could move the
    // strings and leave earlier pointers dangling.
    for (std::u16string& t : texts_) names_.push_back(reinterpret_cast<ZelWchar*>(t.data()));
    data_ = uifOptionData{};
    data_.visible_items = visible;
    data_.columns = columns;
    data_.count = items;
    data_.selected = selected;
    data_.names = items > 0 ? names_.data() : nullptr;
    option_->class_data = &data_;
    auto* w = static_cast<NtWidget*>(NtCreateOptionButton(NtRecordOf(popup_), "option", option_, 0,
                                                          0, 140, nullptr, nullptr, 0));
    EXPECT_NE(w, nullptr);
    option_->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    option_->widget->handle = w;
    option_->widget->destroy = NtDestroyOptionButton;
    return w;
  }
  void TearDown() override {
    // class_data points at the fixture's own data_, not at allocated memory, so it is detached
    // before the base class cleans up.
    if (option_ != nullptr) option_->class_data = nullptr;
    NtWindowTest::TearDown();
    option_ = nullptr;
  }
  // Index -1 asks for the height of the selection field, 0 for that of a list item.
  static int item_height(NtWidget* w, WPARAM which) {
    return static_cast<int>(SendMessageA(static_cast<HWND>(w->control), CB_GETITEMHEIGHT, which, 0));
  }
  // The height the combo box drops to (its window height as given).
  static int dropped(HWND combo) {
    RECT r{};
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r.bottom - r.top;
  }

  uifComponent* popup_ = nullptr;
  uifComponent* option_ = nullptr;
  uifOptionData data_{};
  std::vector<std::u16string> texts_;
  std::vector<ZelWchar*> names_;
};

// A default index at or past the item count becomes the last item (none
// without items) with a warning; the choice is then read back safely.
TEST_F(OptionTest, DefaultIndexPastTheItemsIsTheLastOne) {
  struct Row {
    int32_t items, selected, expected;
    bool warned;
  };
  // With 3 items, index 3 is one past the end and becomes 2. With no items, index 0 has nothing to
  // fall back on and becomes -1. An index of -1 means no choice and passes without a warning.
  for (const Row& r : {Row{3, 1, 1, false}, Row{3, 3, 2, true}, Row{3, 7, 2, true},
                       Row{0, 0, -1, true}, Row{3, -1, -1, false}}) {
    SCOPED_TRACE(std::to_string(r.items) + " items, index " + std::to_string(r.selected));
    testing::internal::CaptureStderr();
    NtWidget* w = make(r.items, r.selected);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(data_.selected, r.expected);
    EXPECT_EQ(SendMessageA(static_cast<HWND>(w->control), CB_GETCURSEL, 0, 0), r.expected);
    EXPECT_EQ(err.find("default button number > buttons") != std::string::npos, r.warned) << err;
    TearDown();
    SetUp();
  }
}

TEST_F(OptionTest, DropHeightFollowsVisibleItems) {
  // Zero visible items stands for no limit given: the 20 items then show as 20 rows.
  for (auto [visible, shown] : {std::pair{8, 8}, std::pair{0, 20}}) {
    SCOPED_TRACE(visible);
    NtWidget* w = make(20, 0, visible);
    int border = GetSystemMetrics(SM_CYBORDER);
    // Selection field, rows and two borders: with a field of 20, items of 16 and a border of 1, 8
    // rows drop to 20 + 128 + 2 = 150.
    EXPECT_EQ(dropped(static_cast<HWND>(w->control)),
              item_height(w, static_cast<WPARAM>(-1)) + item_height(w, 0) * shown + 2 * border);
    EXPECT_EQ(w->control_height, item_height(w, static_cast<WPARAM>(-1)) + 2 * border);
    TearDown();
    SetUp();
  }
}

TEST_F(OptionTest, WidthsFromColumnsAndTheNoItemMinimum) {
  NtWidget* empty = make(0, -1);
  EXPECT_EQ(empty->control_width, 40);
  TearDown();
  SetUp();
  NtWidget* w = make(3, 0, 8, 10);
  HWND combo = static_cast<HWND>(w->control);
  EXPECT_GE(w->control_width, NtGetTextWidth(combo, "M") * 10 + GetSystemMetrics(SM_CXVSCROLL));
}

// Near the bottom of the screen the list opens above the box.
TEST_F(OptionTest, ListOpensAboveNearTheScreenBottom) {
  // A popup 60 pixels above the screen's bottom leaves no room for eight rows below the box.
  int screen = GetSystemMetrics(SM_CYSCREEN);
  for (bool low : {false, true}) {
    SCOPED_TRACE(low);
    NtWidget* w = make(20, 0, 8, 0, low ? screen - 60 : 20);
    ShowWindow(w->window, SW_SHOW);
    HWND combo = static_cast<HWND>(w->control);
    ShowWindow(combo, SW_SHOW);
    SendMessageA(combo, CB_SHOWDROPDOWN, 1, 0);
    win_driver_pump();
    RECT box{}, list{};
    GetWindowRect(combo, &box);
    // The drop list is a top-level window of its own class, not a child of the combo box, so it is
    // searched for without a parent.
    HWND drop = win_driver_find(nullptr, "ComboLBox", nullptr);
    ASSERT_NE(drop, nullptr);
    GetWindowRect(drop, &list);
    if (low) {
      // The list may overlap the box by one border, above or below.
      EXPECT_LE(list.bottom, box.top + GetSystemMetrics(SM_CYBORDER));
    } else {
      EXPECT_GE(list.top, box.bottom - GetSystemMetrics(SM_CYBORDER));
    }
    EXPECT_EQ(list.bottom - list.top, 8 * item_height(w, 0) + 2 * GetSystemMetrics(SM_CYBORDER));
    SendMessageA(combo, CB_SHOWDROPDOWN, 0, 0);
    TearDown();
    SetUp();
  }
}

}  // namespace
