// The List through its real LISTBOX: entries loaded, selections under both
// policies, clicks and double clicks reaching the core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "nt_fixture.h"
#include "uif/nt/ntlist.h"
#include "uif/uifsrc/uifcallback.h"

namespace {

// Handlers append in the order they run, so back() is the newest event. TearDown leaves the log
// alone, and a test that rebuilds the list in a loop still holds the entries of earlier rounds.
struct Calls {
  std::vector<std::string> seen;  // "select:1,3" / "activate:2" / "button"
};

// The call data is cast to a uifListSelection unchecked, so this suits the list callbacks and not
// on_button. Positions 1 and 3 give "1,3"; a count of 0 gives an empty string.
std::string positions_of(void* call_data) {
  auto* s = static_cast<uifListSelection*>(call_data);
  std::string out;
  for (int32_t i = 0; i < s->count; i++) out += (i ? "," : "") + std::to_string(s->positions[i]);
  return out;
}
void on_select(void* d, intptr_t, uifCallbackInfo* info) {
  static_cast<Calls*>(d)->seen.push_back("select:" + positions_of(info->call_data));
}
void on_activate(void* d, intptr_t, uifCallbackInfo* info) {
  static_cast<Calls*>(d)->seen.push_back("activate:" + positions_of(info->call_data));
}
void on_button(void* d, intptr_t, uifCallbackInfo*) {
  static_cast<Calls*>(d)->seen.push_back("button");
}

class ListTest : public NtWindowTest {
 protected:
  NtWidget* make(int32_t policy, int32_t entries = 6) {
    popup_ = form("pop", UIF_POPUP);
    list_ = component(popup_, "list", UIF_LIST);
    data_ = static_cast<uifListData*>(getmem(sizeof(uifListData)));
    *data_ = uifListData{};
    data_->component = list_;
    data_->policy = policy;
    data_->visible_items = 8;
    data_->columns = 10;
    data_->label_position = 140;
    data_->names = static_cast<ZelWchar**>(xar_alloc(0, sizeof(ZelWchar*), 8));
    for (int32_t i = 0; i < entries; i++) {
      // The digit is the single character '0' + i, so a name's number equals its zero-based
      // position. Ten entries is the limit: an eleventh would be named with ':'.
      std::u16string t = u"entry" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      ZelWchar* name = _uif_dup_wstring(reinterpret_cast<const ZelWchar*>(t.c_str()));
      XAR_APPEND(&data_->names, 1, &name);
    }
    data_->count = entries;
    list_->class_data = data_;
    auto* w = static_cast<NtWidget*>(NtCreateList(NtRecordOf(popup_), "list", list_, nullptr, 0));
    EXPECT_NE(w, nullptr);
    NtListLoadEntries(w, data_);
    NtListSetSelectionPolicy(w, data_, policy);
    list_->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    list_->widget->handle = w;
    list_->widget->destroy = NtDestroyList;
    manage(list_);
    ShowWindow(w->window, SW_SHOW);
    ShowWindow(static_cast<HWND>(w->control), SW_SHOW);
    // Reasons belong to the class, and looping tests run make again, so a reason already there is
    // not added twice. Reason 3 feeds on_select, reason 1 on_activate.
    for (int32_t r : {1, 3})
      if (!_uif_class_has_reason(UIF_LIST, r)) _uif_add_callback_reason(UIF_LIST, r);
    _uif_add_callback(list_, 3, on_select, &calls_, 0, 1);
    _uif_add_callback(list_, 1, on_activate, &calls_, 0, 1);
    return w;
  }
  // Looping tests call this by hand, then SetUp, and gtest calls it once more at the end. The null
  // checks and resets let that last call skip what is already released.
  void TearDown() override {
    // The test's own data: the core would own it.
    if (list_ != nullptr) list_->class_data = nullptr;
    // With class_data null the base teardown cannot reach the data through the component. Strings,
    // array and struct are then released in that order, because each is found through the next.
    NtWindowTest::TearDown();
    if (data_ != nullptr) {
      for (int32_t i = 0; i < XAR_COUNT(&data_->names); i++) rlsmem(data_->names[i]);
      XAR_FREE(&data_->names);
      rlsmem(data_);
    }
    data_ = nullptr;
    list_ = nullptr;
  }
  std::string selected() {
    uifListSelection s{};
    NtListGetSelections(data_, list_, &s);
    std::string out = positions_of(&s);
    XAR_FREE(&s.positions);
    XAR_FREE(&s.names);
    return out;
  }
  // Gives a point two pixels inside the row: with rows 13 high, index 3 gives 41. It holds while
  // the list is scrolled to its top.
  int item_y(NtWidget* w, int index) {
    return static_cast<int>(SendMessageA(static_cast<HWND>(w->control), LB_GETITEMHEIGHT, 0, 0)) *
               index + 2;
  }

  uifComponent* popup_ = nullptr;
  uifComponent* list_ = nullptr;
  uifListData* data_ = nullptr;
  Calls calls_;
};

TEST_F(ListTest, SetSelectionsFollowsThePolicy) {
  for (auto [policy, expected] : {std::pair{0, "4"}, std::pair{1, "1,4"}}) {
    SCOPED_TRACE(policy);
    make(policy);
    const int32_t positions[] = {1, 4};
    NtListSetSelections(data_, positions, 2);
    EXPECT_EQ(selected(), expected);
    TearDown();
    SetUp();
  }
}

// A click on a single-selection list leaves only the entry under the caret
// selected, whatever was selected before.
TEST_F(ListTest, ClickOnPolicyZeroKeepsOneEntry) {
  NtWidget* w = make(0);
  // Entry 1 is selected beforehand so that a final "3" shows the click replaced it instead of
  // adding to it.
  const int32_t positions[] = {1};
  NtListSetSelections(data_, positions, 1);
  win_driver_click(static_cast<HWND>(w->control), 5, item_y(w, 3));
  win_driver_pump();
  EXPECT_EQ(selected(), "3");
  ASSERT_FALSE(calls_.seen.empty());
  EXPECT_EQ(calls_.seen.back(), "select:3");
}

// Shift extends and Ctrl toggles under the multiple policy; the single
// policy keeps the entry clicked, whatever key is held.
TEST_F(ListTest, ShiftAndCtrlClicksFollowThePolicy) {
  struct Click {
    int index;
    bool shift, control;
  };
  // Under policy 1 the plain click selects 1, Shift on 4 extends from there to 1,2,3,4, Ctrl on 2
  // takes it out, and Ctrl on 5 adds it. Under policy 0 the same clicks leave 1, 4, 2 and 5 in
  // turn.
  const Click clicks[] = {{1, false, false}, {4, true, false}, {2, false, true}, {5, false, true}};
  struct Case {
    int32_t policy;
    const char* after[4];
  } cases[] = {
      {0, {"1", "4", "2", "5"}},
      {1, {"1", "1,2,3,4", "1,3,4", "1,3,4,5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    NtWidget* w = make(c.policy);
    HWND box = static_cast<HWND>(w->control);
    for (int i = 0; i < 4; i++) {
      win_driver_click_with_keys(box, 5, item_y(w, clicks[i].index), clicks[i].shift,
                                 clicks[i].control);
      win_driver_pump();
      EXPECT_EQ(selected(), c.after[i]) << i;
      ASSERT_FALSE(calls_.seen.empty());
      EXPECT_EQ(calls_.seen.back(), std::string("select:") + c.after[i]) << i;
    }
    // GetKeyState is negative while a key is down. A key left down would turn the next case's
    // plain click into an extended one.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "the keys are let go";
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    TearDown();
    SetUp();
  }
}

TEST_F(ListTest, DoubleClickActivatesThenPressesTheDefaultButton) {
  NtWidget* w = make(1);
  uifComponent* ok = button(popup_, "OK");
  if (!_uif_class_has_reason(UIF_PUSH_BUTTON, 1)) _uif_add_callback_reason(UIF_PUSH_BUTTON, 1);
  _uif_add_callback(ok, 1, on_button, &calls_, 0, 1);
  uifAttribute cr{NT_ATTR_CR_BUTTON_WIDGET, reinterpret_cast<intptr_t>(NtRecordOf(ok)), 0};
  NtModifyList(list_, w, data_, &cr, 1);
  win_driver_double_click(static_cast<HWND>(w->control), 5, item_y(w, 2));
  win_driver_pump();
  // Clicking may log selections first, so the last two entries are compared. The size is asserted
  // before the unsigned subtraction below can wrap.
  ASSERT_GE(calls_.seen.size(), 2u);
  EXPECT_EQ(calls_.seen[calls_.seen.size() - 2], "activate:2");
  EXPECT_EQ(calls_.seen.back(), "button");
}

// A list with no size of its own widens to its longest entry once.
TEST_F(ListTest, LoadingWidensAListWithoutASize) {
  NtWidget* w = make(1, 2);
  int32_t before = w->control_width;
  std::u16string longer = u"a much longer entry than any before";
  rlsmem(data_->names[0]);
  data_->names[0] = _uif_dup_wstring(reinterpret_cast<const ZelWchar*>(longer.c_str()));
  w->width = 0;
  NtListLoadEntries(w, data_);
  EXPECT_GT(w->control_width, before);
  // Still two entries: loading again replaces the rows and does not append to them.
  EXPECT_EQ(SendMessageA(static_cast<HWND>(w->control), LB_GETCOUNT, 0, 0), 2);
}

}  // namespace
