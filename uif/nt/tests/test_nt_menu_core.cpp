// The core's menu bars and menus over this back end: menu bars loaded from
// resource files become the frame's Win32 menu bar, and a menu loaded onto
// a cascade and replaced keeps its popup.
#include <gtest/gtest.h>

#include <string>

#include "nt_fixture.h"
#include "uif/nt/ntmenu.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifhelpmenu.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uifmenu.h"

namespace {

std::string tree(HMENU menu) {
  std::string out;
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; i++) {
    if (i > 0) out += "|";
    char text[256] = {0};
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    out += text;
    if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) out += "~";
    if (HMENU sub = GetSubMenu(menu, i)) out += "[" + tree(sub) + "]";
  }
  return out;
}

class NtCoreMenuTest : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    NtMenuBarReset();
    _uif_menus_reset();
    _uif_help_menus_reset();
    _uif_menu_classes_install();
    main_ = component(nullptr, "app", UIF_MAIN);
    NtWidget* m = record(main_, NT_KIND_MAIN_FRAME);
    m->window = CreateWindowExA(0, "UifGenericWindowClass", "App",
                                WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
    NtSetMainWidget(m);
    frame_ = m->window;
    _uif_set_main_device(main_);
    window_menu_ = CreatePopupMenu();
    NtSetWindowMenu(window_menu_);
    write("cur", "bar.res",
          "MenuBar\nview &View CascadeButton viewa\nhelp &Options CascadeButton optmenu\n");
    write("cur", "other.res", "MenuBar\nfile &File CascadeButton viewa\n");
    write("cur", "viewa.res", "Menu\nzoom &Zoom CascadeButton zoommenu\n");
    write("cur", "viewb.res", "Menu\nsort &Sort CascadeButton sortmenu\nsplit S&plit CascadeButton sortmenu\n");
  }
  void TearDown() override {
    for (const char* name : {"bar", "other", "viewa", "viewb", "zoommenu", "sortmenu", "optmenu"}) {
      uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, name);
      if (d != nullptr) _uif_destroy_device(d, UIF_SPACE_LIVE);
    }
    _uif_menus_reset();
    _uif_help_menus_reset();
    for (int32_t id : {UIF_CASCADE_BUTTON, UIF_MENU_BAR, UIF_MENU}) _uif_set_core_class_ops(id, nullptr);
    NtMenuBarReset();
    NtSetWindowMenu(nullptr);
    NtWindowTest::TearDown();
  }
  uifComponent* main_ = nullptr;
  HWND frame_ = nullptr;
  HMENU window_menu_ = nullptr;
};

TEST_F(NtCoreMenuTest, MenuBarsAndMenusFromResourceFiles) {
  ASSERT_EQ(uif_load_menubar("bar", nullptr, 0), 0);
  EXPECT_EQ(tree(GetMenu(frame_)), "&View[]|&Window~[]|&Options[]");
  // The standard Window cascade opens the frame's Window menu, greyed
  // while there are no clients.
  EXPECT_EQ(GetSubMenu(GetMenu(frame_), 1), window_menu_);
  // Opening the cascade through the menu loop loads its menu into the popup.
  win_ui_menu_choose(frame_, "&View/&Zoom", nullptr, 0);
  EXPECT_EQ(tree(GetMenu(frame_)), "&View[&Zoom[]]|&Window~[]|&Options[]");
  // Another menu in its place, and back.
  ASSERT_EQ(uif_load_menu("viewb", "bar", "view", nullptr, 0), 0);
  EXPECT_EQ(tree(GetMenu(frame_)), "&View[&Sort[]|S&plit[]]|&Window~[]|&Options[]");
  ASSERT_EQ(uif_load_menu("viewa", "bar", "view", nullptr, 0), 0);
  EXPECT_EQ(tree(GetMenu(frame_)), "&View[&Zoom[]]|&Window~[]|&Options[]");
  // Another menu bar and the first again: its Win32 menu comes back whole.
  HMENU first = GetMenu(frame_);
  ASSERT_EQ(uif_load_menubar("other", nullptr, 0), 0);
  EXPECT_NE(GetMenu(frame_), first);
  ASSERT_EQ(uif_load_menubar("bar", nullptr, 0), 0);
  EXPECT_EQ(GetMenu(frame_), first);
  EXPECT_EQ(tree(GetMenu(frame_)), "&View[&Zoom[]]|&Window~[]|&Options[]");
}

}  // namespace
