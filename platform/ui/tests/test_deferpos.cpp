// Deferred window moves: applied together in order at the end, refusals of
// bad counts, batches and windows, and a failed step freeing its batch.
#include <gtest/gtest.h>

#include "ui_support.h"

namespace {

class DeferPosTest : public UiTest {};

TEST_F(DeferPosTest, MovesAppliedAtTheEnd) {
  HWND parent = top(WS_POPUP | WS_VISIBLE, {0, 0, 300, 200});
  HWND a = CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr,
                           nullptr, nullptr);
  HWND b = CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr,
                           nullptr, nullptr);
  HDWP batch = BeginDeferWindowPos(1);  // grows past its first count
  ASSERT_NE(batch, nullptr);
  batch = DeferWindowPos(batch, a, nullptr, 5, 6, 20, 30, SWP_NOZORDER);
  batch = DeferWindowPos(batch, b, nullptr, 50, 60, 70, 80, SWP_NOZORDER);
  batch = DeferWindowPos(batch, a, nullptr, 7, 8, 21, 31, SWP_NOZORDER);  // the later move wins
  ASSERT_NE(batch, nullptr);
  RECT r;
  GetClientRect(a, &r);
  EXPECT_EQ(r.right, 10);  // nothing moves before the end
  EXPECT_TRUE(EndDeferWindowPos(batch));
  GetClientRect(a, &r);
  EXPECT_EQ(r.right, 21);
  EXPECT_EQ(r.bottom, 31);
  GetClientRect(b, &r);
  EXPECT_EQ(r.right, 70);
  EXPECT_FALSE(EndDeferWindowPos(batch));  // already ended
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(DeferPosTest, Refusals) {
  EXPECT_EQ(BeginDeferWindowPos(-1), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HDWP batch = BeginDeferWindowPos(10);
  EXPECT_EQ(DeferWindowPos(batch, reinterpret_cast<HWND>(0x777), nullptr, 0, 0, 1, 1, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(EndDeferWindowPos(batch));  // the failed step freed it
  EXPECT_EQ(DeferWindowPos(reinterpret_cast<HDWP>(0x55), nullptr, nullptr, 0, 0, 1, 1, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
