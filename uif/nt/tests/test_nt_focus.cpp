// Tab order: reading order, standard buttons last, TAB and Shift+TAB steps
// over insensitive records.
#include <gtest/gtest.h>

#include <vector>

#include "platform/winuser.h"
#include "uif/nt/ntfocus.h"

namespace {

LRESULT plain_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, m, wp, lp);
}

TEST(NtTabOrder, PopupReadingOrderThenStandardButtons) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = "NtFocusTest";
  RegisterClassA(&wc);
  HWND top = CreateWindowExA(0, "NtFocusTest", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
  auto make = [&](int x, int y) {
    return CreateWindowExA(0, "NtFocusTest", "", WS_CHILD, x, y, 30, 20, top, nullptr, nullptr,
                           nullptr);
  };
  NtWidget* form = NtNewWidget(NT_KIND_WINDOW, nullptr);
  NtWidget* a = NtNewWidget(NT_KIND_WINDOW, nullptr);
  NtWidget* b = NtNewWidget(NT_KIND_WINDOW, nullptr);
  NtWidget* c = NtNewWidget(NT_KIND_WINDOW, nullptr);
  a->window = make(50, 10);
  b->window = make(10, 10);
  c->window = make(0, 40);
  for (NtWidget* w : {a, b, c}) w->control = w->window;
  form->class_words[0] = reinterpret_cast<intptr_t>(make(10, 170));   // OK
  form->class_words[2] = reinterpret_cast<intptr_t>(make(100, 170));  // Cancel
  auto* tabs = reinterpret_cast<std::vector<intptr_t>*>(form->class_words[NT_CW_TAB_ORDER]);
  for (NtWidget* w : {a, b, c}) tabs->push_back(reinterpret_cast<intptr_t>(w));
  NtSortTabOrder(form, true);
  const std::vector<intptr_t> want = {reinterpret_cast<intptr_t>(b), reinterpret_cast<intptr_t>(a),
                                      reinterpret_cast<intptr_t>(c), 0, 2};
  EXPECT_EQ(*tabs, want);

  // TAB from the last control goes to OK, from Cancel back to B.
  form->class_words[NT_CW_FOCUS_INDEX] = 2;
  NtFocusNext(form);
  EXPECT_EQ(form->class_words[NT_CW_FOCUS_INDEX], 3);
  EXPECT_EQ(GetFocus(), reinterpret_cast<HWND>(form->class_words[0]));
  form->class_words[NT_CW_FOCUS_INDEX] = 4;
  NtFocusNext(form);
  EXPECT_EQ(form->class_words[NT_CW_FOCUS_INDEX], 0);
  EXPECT_EQ(GetFocus(), b->window);

  NtClearTabOrder(form);
  EXPECT_TRUE(tabs->empty());
  EXPECT_EQ(form->class_words[NT_CW_FOCUS_INDEX], -1);
  DestroyWindow(top);
  for (NtWidget* w : {form, a, b, c}) NtFreeWidget(w);
}

TEST(NtTabOrder, ReadingOrderTies) {
  const RECT rects[] = {{5, 10, 9, 20}, {5, 10, 9, 20}, {0, 10, 4, 20}, {0, 0, 4, 5}};
  int32_t order[4];
  NtReadingOrder(rects, 4, order);
  EXPECT_EQ(std::vector<int32_t>(order, order + 4), (std::vector<int32_t>{3, 2, 0, 1}));
}

TEST(NtTabOrder, StepsTable) {
  NtWidget on{}, off{};
  on.sensitive = 1;
  off.sensitive = 0;
  const intptr_t ON = reinterpret_cast<intptr_t>(&on), OFF = reinterpret_cast<intptr_t>(&off);
  const struct {
    std::vector<intptr_t> order;
    int32_t start;
    bool shift;
    int32_t want;
  } cases[] = {
      {{ON, ON, ON}, 0, false, 1},
      {{ON, ON, ON}, 2, false, 0},      // wraps
      {{ON, OFF, ON}, 0, false, 2},     // skips the insensitive one
      {{OFF, OFF, OFF}, 1, false, 1},   // stops where it started
      {{OFF, OFF, OFF}, -1, false, 0},  // no current entry: ends at the first
      {{ON, ON, ON}, -1, true, 0},      // Shift with no current entry goes forward
      {{ON, ON, ON}, 0, true, 2},       // Shift from the first goes to the last
      {{ON, OFF, ON}, 2, true, 0},
      {{ON, 0, 2}, 0, false, 1},        // standard buttons are always taken
      {{}, -1, false, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NtFocusStep(c.order.data(), static_cast<int32_t>(c.order.size()), c.start, c.shift),
              c.want)
        << c.start << " " << c.shift;
}

}  // namespace
