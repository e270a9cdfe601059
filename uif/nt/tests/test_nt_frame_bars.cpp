// The main frame with the core's menu bar and two tool bars: the menu bar
// reaches the frame through its MDI client, the bars dock where their
// creation order puts them, and a toggle that is on shows pushed in.
#include <gtest/gtest.h>

#include <string>

#include "nt_fixture.h"
#include "nt_picture.h"
#include "uif/nt/ntmain.h"
#include "uif/nt/ntmenu.h"
#include "uif/nt/nttoolbar.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifhelpmenu.h"
#include "uif/uifsrc/uifmenu.h"

namespace {

class NtFrameBarsTest : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    NtResetClients();
    NtMenuBarReset();
    NtClearDockedToolBars();
    _uif_menus_reset();
    _uif_help_menus_reset();
    _uif_menu_classes_install();
    main_ = component(nullptr, "app", UIF_MAIN);
    frame_ = static_cast<NtWidget*>(NtCreateMainWindow(nullptr, "app", main_, nullptr, 0));
    ASSERT_NE(frame_, nullptr);
    ShowWindow(frame_->window, SW_SHOW);
    main_->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    main_->widget->handle = frame_;
    _uif_set_main_device(main_);
    write("cur", "bar.res", "MenuBar\nfile &File CascadeButton\nview &View CascadeButton\n");
  }
  void TearDown() override {
    if (uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, "bar")) _uif_destroy_device(d, UIF_SPACE_LIVE);
    _uif_menus_reset();
    _uif_help_menus_reset();
    for (int32_t id : {UIF_CASCADE_BUTTON, UIF_MENU_BAR, UIF_MENU}) _uif_set_core_class_ops(id, nullptr);
    for (uifComponent* b : bars_) {
      auto* d = static_cast<uifToolBarData*>(b->class_data);
      NtDestroyToolBar(NtRecordOf(b), b);
      b->widget->handle = nullptr;
      rlsmem(d);
      b->class_data = nullptr;
    }
    NtClearDockedToolBars();
    NtMenuBarReset();
    rlsmem(main_->widget);
    main_->widget = nullptr;
    NtReleaseMainWindow();
    NtResetClients();
    NtWindowTest::TearDown();
  }
  uifComponent* bar(const char* name, int32_t side, int buttons) {
    uifComponent* c = component(main_, name, UIF_TOOL_BAR);
    auto* d = static_cast<uifToolBarData*>(getmem(sizeof(uifToolBarData)));
    d->dock_side = side;
    c->class_data = d;
    c->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    c->widget->handle = NtCreateToolBar(frame_, name, c, nullptr, 0);
    bars_.push_back(c);
    for (int i = 0; i < buttons; i++) {
      uifComponent* b = component(c, (std::string(name) + std::to_string(i)).c_str(), UIF_PUSH_BUTTON);
      NtWidget* r = record(b);
      r->tool_button = 1;
      r->width = 30;
      r->height = 24;
      r->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD | WS_VISIBLE, 0, 0, 30,
                                  24, NtRecordOf(c)->window, nullptr, nullptr, nullptr);
      r->control = CreateWindowExA(0, "ToolButton", "T", WS_CHILD | WS_VISIBLE | TBTN_TOGGLE, 0, 0,
                                   30, 24, r->window, nullptr, nullptr, nullptr);
    }
    Sleep(10);  // the next bar is made later
    return c;
  }
  RECT in_frame(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    POINT o{0, 0};
    ClientToScreen(frame_->window, &o);
    OffsetRect(&r, -o.x, -o.y);
    return r;
  }
  uifComponent* main_ = nullptr;
  NtWidget* frame_ = nullptr;
  std::vector<uifComponent*> bars_;
};

TEST_F(NtFrameBarsTest, MenuBarAndBarsOnTheFrame) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(uif_load_menubar("bar", nullptr, 0), 0);
  testing::internal::GetCapturedStderr();
  HMENU menu = GetMenu(frame_->window);
  ASSERT_NE(menu, nullptr);
  std::string texts;
  for (int i = 0; i < GetMenuItemCount(menu); i++) {
    char t[64] = {0};
    GetMenuString(menu, static_cast<UINT>(i), t, sizeof t, MF_BYPOSITION);
    texts += std::string(i > 0 ? "|" : "") + t;
  }
  EXPECT_EQ(texts, "&File|&View|&Window|&Help");
  EXPECT_EQ(GetSubMenu(menu, 2), NtGetWindowMenu());

  uifComponent* top = bar("top", NT_DOCK_TOP, 2);
  uifComponent* left = bar("left", NT_DOCK_LEFT, 2);
  NtManageToolBar(NtRecordOf(top), NT_DOCK_TOP);
  NtManageToolBar(NtRecordOf(left), NT_DOCK_LEFT);
  RECT t = in_frame(NtRecordOf(top)->window);
  RECT l = in_frame(NtRecordOf(left)->window);
  EXPECT_EQ(t.left, 0);
  EXPECT_EQ(t.top, 0);
  EXPECT_EQ(t.right - t.left, 60);
  EXPECT_EQ(t.bottom - t.top, 24);
  // Made after the top bar, the left bar starts below it.
  EXPECT_EQ(l.left, 0);
  EXPECT_EQ(l.top, 24);
  EXPECT_EQ(l.bottom - l.top, 48);
  EXPECT_TRUE(IsWindowVisible(NtRecordOf(left)->window));
  // The buttons sit side by side in the top bar and one under the other in
  // the left one.
  RECT second_top = in_frame(NtRecordOf(top->children[1])->window);
  EXPECT_EQ(second_top.left, 30);
  EXPECT_EQ(second_top.top, 0);
  RECT second_left = in_frame(NtRecordOf(left->children[1])->window);
  EXPECT_EQ(second_left.left, 0);
  EXPECT_EQ(second_left.top, 48);
  RECT mdi = in_frame(NtGetMdiClient());
  EXPECT_EQ(mdi.left, 30);
  EXPECT_EQ(mdi.top, 24);

  // A toggle that is on shows pushed in: its shadow on the top and left.
  HWND toggle = static_cast<HWND>(NtRecordOf(top->children[0])->control);
  SendMessage(toggle, TBTN_SETSTATE, 1, 0);
  HDC dc = GetDC(toggle);
  EXPECT_EQ(GetPixel(dc, 1, 12), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(GetPixel(dc, 28, 12), GetSysColor(COLOR_BTNFACE));
  ReleaseDC(toggle, dc);

  // The picture of the frame shows the same: the bars where they dock,
  // the toggle's shadow at its top left, the raised one's at its bottom right.
  UpdateWindow(frame_->window);
  win_driver_pump();
  std::string path = root_.root() + "/frame.png";
  ASSERT_TRUE(win_driver_save_png(path.c_str(), frame_->window));
  Picture pic;
  ASSERT_TRUE(read_png(path, &pic));
  RECT frame_rect{};
  GetWindowRect(frame_->window, &frame_rect);
  auto colour_at = [&](HWND w, int x, int y) {
    POINT p{x, y};
    ClientToScreen(w, &p);
    const uint8_t* px = pic.at(p.x - frame_rect.left, p.y - frame_rect.top);
    return RGB(px[0], px[1], px[2]);
  };
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(colour_at(toggle, 1, 12), shadow);
  EXPECT_EQ(colour_at(toggle, 28, 12), face);
  HWND raised = static_cast<HWND>(NtRecordOf(left->children[1])->control);
  EXPECT_EQ(colour_at(raised, 28, 12), shadow);
  EXPECT_EQ(colour_at(raised, 1, 12), GetSysColor(COLOR_WINDOW));
  // Unmanaged, the top bar goes and the left one moves up.
  NtUnmanageToolBar(NtRecordOf(top), NT_DOCK_TOP);
  EXPECT_FALSE(IsWindowVisible(NtRecordOf(top)->window));
  EXPECT_EQ(in_frame(NtRecordOf(left)->window).top, 0);
}

}  // namespace
