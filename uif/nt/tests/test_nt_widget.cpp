// Widget records: defaults, ids that never reach the reserved ranges or a
// live record, and geometry relative to the parent's client area.
#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

#include "platform/winuser.h"
#include "uif/nt/ntwidget.h"

namespace {

// Checks widget records without a running toolkit: the values a new record starts with, how ids
// are handed out, and how geometry is read from real windows. NtNewWidget makes each record and
// NtFreeWidget ends it; ids and the live count are shared by all records, so every test frees what
// it made. Geometry needs the record's window set first.
TEST(NtWidgetRecord, Defaults) {
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->sensitive, 1);
  EXPECT_EQ(w->show_state, SW_SHOW);
  EXPECT_EQ(w->label_position, 140);
  EXPECT_EQ(w->class_words[NT_CW_FOCUS_INDEX], -1);
  EXPECT_EQ(w->class_words[19], 1);
  EXPECT_NE(w->managed_children, nullptr);
  EXPECT_EQ(w->layout_hook(w, 0, 0, 1, 1), 1);
  EXPECT_EQ(w->destroy_hook(w), 1);
  NtFreeWidget(w);
}

TEST(NtWidgetRecord, IdsCountDownAndAreNotReusedEarly) {
  NtWidget* a = NtNewWidget(NT_KIND_WINDOW, nullptr);
  NtWidget* b = NtNewWidget(NT_KIND_MENU_ITEM, nullptr);
  NtWidget* c = NtNewWidget(NT_KIND_WINDOW, nullptr);
  EXPECT_EQ(b->id, a->id - 1);
  EXPECT_EQ(c->id, a->id - 2);
  // The id is copied out before the free, because the record must not be read afterwards.
  int32_t freed = b->id;
  NtFreeWidget(b);
  NtWidget* d = NtNewWidget(NT_KIND_WINDOW, nullptr);
  EXPECT_NE(d->id, freed);
  for (NtWidget* w : {a, c, d}) NtFreeWidget(w);
}

// Of 40000 records 800 stay alive (i = 0, 50, ... 39950). Each new id must lie between NT_ID_FLOOR
// and NT_FIRST_ID and differ from those 800; ids of freed records may come back.
TEST(NtWidgetRecord, FortyThousandRecordsStayInTheirRange) {
  // Every 50th record stays alive; the others are freed at once.
  std::vector<NtWidget*> kept;
  std::unordered_set<int32_t> live;
  for (int i = 0; i < 40000; ++i) {
    NtWidget* w = NtNewWidget(NT_KIND_WINDOW, nullptr);
    ASSERT_NE(w, nullptr) << i;
    ASSERT_GE(w->id, NT_ID_FLOOR) << i;
    ASSERT_LE(w->id, NT_FIRST_ID) << i;
    ASSERT_TRUE(live.find(w->id) == live.end()) << "live id given again: " << w->id;
    if (i % 50 == 0) {
      kept.push_back(w);
      live.insert(w->id);
    } else {
      NtFreeWidget(w);
    }
  }
  // This count covers the whole process, so a record leaked by an earlier test would fail it too.
  EXPECT_EQ(NtLiveWidgetCount(), static_cast<int32_t>(kept.size()));
  for (NtWidget* w : kept) NtFreeWidget(w);
}

LRESULT plain_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, m, wp, lp);
}

TEST(NtWidgetRecord, GeometryOfTopLevelAndChild) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = plain_proc;
  wc.lpszClassName = "NtGeometryTest";
  RegisterClassA(&wc);
  HWND top = CreateWindowExA(0, "NtGeometryTest", "top", WS_POPUP, 10, 20, 200, 100, nullptr,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  HWND kid = CreateWindowExA(0, "NtGeometryTest", "kid", WS_CHILD, 5, 6, 50, 40, top, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(kid, nullptr);
  NtWidget* t = NtNewWidget(NT_KIND_WINDOW, nullptr);
  NtWidget* k = NtNewWidget(NT_KIND_WINDOW, nullptr);
  t->window = top;
  k->window = kid;
  EXPECT_EQ(NtGetGeometry(t), 1);
  EXPECT_EQ(NtGetGeometry(k), 1);
  // The parent's position is on the screen. The child, at (15, 26) on the screen, must answer (5,
  // 6), its offset in the parent's client area.
  EXPECT_EQ(t->x, 10);
  EXPECT_EQ(t->y, 20);
  EXPECT_EQ(t->width, 200);
  EXPECT_EQ(t->height, 100);
  EXPECT_EQ(k->x, 5);
  EXPECT_EQ(k->y, 6);
  EXPECT_EQ(k->width, 50);
  EXPECT_EQ(k->height, 40);
  EXPECT_EQ(k->client_width, 50);
  // Destroying the parent window destroys the child window as well; the two records are separate
  // and are freed by hand.
  DestroyWindow(top);
  NtFreeWidget(t);
  NtFreeWidget(k);
}

}  // namespace
