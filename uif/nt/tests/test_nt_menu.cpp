// Menu bars and cascades as Win32 menus: loading and unloading menu bars,
// cascades made visible or not, menus moved onto cascades and off them,
// opening cascades through the menu driver, and the Window menu services.
#include <gtest/gtest.h>

#include <string>

#include "nt_fixture.h"
#include "uif/nt/ntmain.h"
#include "uif/nt/ntmenu.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"

namespace {

// A menu as text: items separated by '|', each its text, "~" when greyed,
// "*" when checked, and a submenu's items in brackets.
std::string tree(HMENU menu) {
  std::string out;
  int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; i++) {
    if (i > 0) out += "|";
    char text[256] = {0};
    GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
    UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (state & MF_SEPARATOR) {
      out += "-";
      continue;
    }
    out += text;
    if (state & MF_GRAYED) out += "~";
    if (state & MF_CHECKED) out += "*";
    if (HMENU sub = GetSubMenu(menu, i)) out += "[" + tree(sub) + "]";
  }
  return out;
}

std::vector<std::string> g_log;
void log_cb(void*, intptr_t value, uifCallbackInfo* info) {
  g_log.push_back(std::string(info->component->name) + ":" + std::to_string(info->reason) + ":" +
                  std::to_string(value));
}

class NtMenuBarTest : public NtWindowTest {
 protected:
  void SetUp() override {
    NtWindowTest::SetUp();
    NtMenuBarReset();
    g_log.clear();
    main_ = component(nullptr, "main", UIF_MAIN);
    NtWidget* m = record(main_, NT_KIND_MAIN_FRAME);
    m->window = CreateWindowExA(0, "UifGenericWindowClass", "Main",
                                WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
    NtSetMainWidget(m);
    frame_ = m->window;
  }
  void TearDown() override {
    for (NtWidget* c : cascades_) {
      NtRemoveCallback(c, NT_REASON_INIT_MENU_POPUP, NtCascade_CB,
                       reinterpret_cast<intptr_t>(c->component));
      c->component->widget->handle = nullptr;
      NtFreeWidget(c);
    }
    for (uifComponent* c : data_owners_) {
      rlsmem(c->class_data);
      c->class_data = nullptr;
    }
    for (uifComponent* m : menus_) m->widget->handle = nullptr;
    if (bar_ != nullptr) bar_->widget->handle = nullptr;
    NtMenuBarReset();
    NtWindowTest::TearDown();
  }
  uifComponent* menubar(const char* name) {
    uifComponent* c = component(main_, name, UIF_MENU_BAR);
    auto* d = static_cast<MenuBar_data*>(getmem(sizeof(MenuBar_data)));
    d->menubar = c;
    c->class_data = d;
    c->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    data_owners_.push_back(c);
    return c;
  }
  NtWidget* load(uifComponent* bar) {
    auto* r = static_cast<NtWidget*>(NtCreateMenuBar(NtRecordOf(main_), bar->name, bar, nullptr, 0));
    if (r != nullptr && NtGetMenuBarData(r) == bar->class_data) {
      bar->widget->handle = r;
      bar_ = bar;
    }
    return r;
  }
  // A cascade under a menu bar or a menu, with its label and visibility.
  uifComponent* cascade(uifComponent* parent, const char* name, const char16_t* label,
                        bool visible = true) {
    uifComponent* c = component(parent, name, UIF_CASCADE_BUTTON);
    auto* d = static_cast<CascadeMenu_data*>(getmem(sizeof(CascadeMenu_data)));
    d->button = c;
    d->parent = parent;
    c->class_data = d;
    data_owners_.push_back(c);
    uifAttribute a[2] = {{NT_ATTR_LABEL, reinterpret_cast<intptr_t>(label), 0},
                         {NT_ATTR_VISIBLE, visible ? 1 : 0, 0}};
    c->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    auto* r = static_cast<NtWidget*>(NtCreateCascadeButton(NtRecordOf(parent), name, c, a, 2));
    c->widget->handle = r;
    if (r != nullptr) cascades_.push_back(r);
    return c;
  }
  // A menu realised under the cascade, with `n` entries in the cascade's
  // present popup (as its items would be made there).
  uifComponent* menu(uifComponent* on, const char* name, int n, const char* prefix = "Item") {
    uifComponent* c = component(main_, name, UIF_MENU);
    c->class_data = getmem(sizeof(MenuParent_data));
    data_owners_.push_back(c);
    c->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    c->widget->handle = NtCreateMenu(NtRecordOf(on), name, c, nullptr, 0);
    menus_.push_back(c);
    HMENU popup = static_cast<HMENU>(NtRecordOf(on)->control);
    for (int i = 0; i < n; i++) {
      std::string text = std::string(prefix) + std::to_string(i + 1);
      AppendMenu(popup, MF_STRING, static_cast<UINT_PTR>(100 + i), text.c_str());
    }
    return c;
  }
  // Loads the menu onto the cascade as the core does: the back end first,
  // then the core's link.
  int link(uifComponent* m, uifComponent* on) {
    int r = NtLinkCascadeToMenu(m, NtRecordOf(on));
    static_cast<MenuParent_data*>(m->class_data)->cascade = on;
    static_cast<CascadeMenu_data*>(on->class_data)->menu = m;
    return r;
  }
  int unload(uifComponent* on) {
    int r = NtUnloadCascadeMenu(on);
    auto* d = static_cast<CascadeMenu_data*>(on->class_data);
    if (r == 0 && d->menu != nullptr) {
      static_cast<MenuParent_data*>(d->menu->class_data)->cascade = nullptr;
      d->menu = nullptr;
    }
    return r;
  }
  HMENU bar_menu() { return GetMenu(frame_); }

  uifComponent* main_ = nullptr;
  uifComponent* bar_ = nullptr;
  HWND frame_ = nullptr;
  std::vector<NtWidget*> cascades_;
  std::vector<uifComponent*> data_owners_;
  std::vector<uifComponent*> menus_;
};

std::string captured(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

TEST_F(NtMenuBarTest, FirstLoadSecondBarUnloadAndReload) {
  uifComponent* bar = menubar("mainbar");
  NtWidget* r = load(bar);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->kind, NT_KIND_MENU_BAR);
  EXPECT_EQ(NtGetMenuBarWidget(), r);
  EXPECT_EQ(bar_menu(), static_cast<HMENU>(r->control));
  uifComponent* file = cascade(bar, "file", u"&File");
  uifComponent* hidden = cascade(bar, "hidden", u"&Hidden", false);
  uifComponent* edit = cascade(bar, "edit", u"&Edit");
  EXPECT_EQ(NtRecordOf(file)->id, 0);
  EXPECT_EQ(NtRecordOf(hidden)->id, 0);  // no item
  EXPECT_EQ(NtRecordOf(edit)->id, 1);
  menu(file, "filemenu", 2);
  link(menus_.back(), file);
  EXPECT_EQ(tree(bar_menu()), "&File[Item1|Item2]|&Edit[]");

  // A second menu bar while one is loaded: a warning, nothing changes.
  uifComponent* other = menubar("otherbar");
  std::string err = captured([&] { EXPECT_EQ(NtCreateMenuBar(NtRecordOf(main_), "otherbar", other, nullptr, 0), r); });
  EXPECT_NE(err.find("NtCreateMenuBar: A menu bar is already loaded"), std::string::npos) << err;
  EXPECT_EQ(NtGetMenuBarData(r), bar->class_data);

  // Unloaded, the HMENU goes to the menu bar's data; loaded again, it comes
  // back with all its items.
  HMENU kept = static_cast<HMENU>(r->control);
  EXPECT_EQ(NtDestroyMenuBar(r, bar), 1);
  EXPECT_EQ(r->control, nullptr);
  EXPECT_EQ(static_cast<MenuBar_data*>(bar->class_data)->kept_menu, kept);
  err = captured([&] { NtDestroyMenuBar(r, bar); });
  EXPECT_NE(err.find("NtDestroyMenuBar: menu already unloaded"), std::string::npos) << err;
  // The other menu bar can load now, and goes again.
  ASSERT_EQ(NtCreateMenuBar(NtRecordOf(main_), "otherbar", other, nullptr, 0), r);
  EXPECT_EQ(tree(bar_menu()), "");
  NtDestroyMenuBar(r, other);
  ASSERT_EQ(load(bar), r);
  EXPECT_EQ(r->control, kept);
  EXPECT_EQ(static_cast<MenuBar_data*>(bar->class_data)->kept_menu, nullptr);
  EXPECT_EQ(bar_menu(), kept);
  EXPECT_EQ(tree(bar_menu()), "&File[Item1|Item2]|&Edit[]");
  // Without its data a component is refused.
  uifComponent* bare = component(main_, "bare", UIF_MENU_BAR);
  NtDestroyMenuBar(r, bar);
  err = captured([&] { EXPECT_EQ(NtCreateMenuBar(NtRecordOf(main_), "bare", bare, nullptr, 0), nullptr); });
  EXPECT_NE(err.find("NtCreateMenuBar: no MenuBar_data on component bare"), std::string::npos) << err;
  ASSERT_EQ(load(bar), r);
}

TEST_F(NtMenuBarTest, MenusMoveOntoACascadeAndOffItKeepingTheirPopups) {
  uifComponent* bar = menubar("mainbar");
  load(bar);
  uifComponent* view = cascade(bar, "view", u"&View");
  uifComponent* a = menu(view, "menuA", 2, "A");
  EXPECT_EQ(link(a, view), 0);
  HMENU a_popup = static_cast<HMENU>(static_cast<MenuParent_data*>(a->class_data)->popup);
  EXPECT_EQ(a_popup, static_cast<HMENU>(NtRecordOf(view)->control));
  std::string err = captured([&] { EXPECT_EQ(link(a, view), 0); });
  EXPECT_NE(err.find("NtLinkCascadeToMenu: Menu menuA already loadeed on cascade view"),
            std::string::npos) << err;
  EXPECT_EQ(tree(bar_menu()), "&View[A1|A2]");

  // Another menu in its place: the cascade opens a fresh popup, menu A keeps its own.
  EXPECT_EQ(unload(view), 0);
  EXPECT_EQ(tree(bar_menu()), "&View[]");
  uifComponent* b = menu(view, "menuB", 3, "B");
  link(b, view);
  EXPECT_EQ(tree(bar_menu()), "&View[B1|B2|B3]");
  EXPECT_EQ(tree(a_popup), "A1|A2");
  // And back: menu A's popup with its items returns.
  EXPECT_EQ(unload(view), 0);
  EXPECT_EQ(link(a, view), 0);
  EXPECT_EQ(tree(bar_menu()), "&View[A1|A2]");
  EXPECT_EQ(GetSubMenu(bar_menu(), 0), a_popup);
  EXPECT_EQ(NtRecordOf(view)->control, a_popup);

  // What is missing is reported and ends the step.
  uifComponent* loose = component(main_, "loose", UIF_MENU);
  err = captured([&] { EXPECT_EQ(NtLinkCascadeToMenu(loose, NtRecordOf(view)), 4); });
  EXPECT_NE(err.find("NtLinkCascadeToMenu: No MenuParent_data for menu loose"), std::string::npos);
  NtWidget orphan{};
  err = captured([&] { EXPECT_EQ(NtLinkCascadeToMenu(b, &orphan), 4); });
  EXPECT_NE(err.find("NtLinkCascadeToMenu: No cascadeButton Copmponent for menu menuB"),
            std::string::npos) << err;
  uifComponent* plain = component(bar, "plain", UIF_CASCADE_BUTTON);
  err = captured([&] { EXPECT_EQ(NtUnloadCascadeMenu(plain), 4); });
  EXPECT_NE(err.find("NtUnloadCascadeMenu: Not all required structures available"),
            std::string::npos) << err;
  EXPECT_EQ(tree(bar_menu()), "&View[A1|A2]");
}

// A popup's state carries its item count in the high byte: moving menus of
// 1, 8, 16 and 64 items on and off must keep the cascade a plain popup item
// with its text and grey state.
TEST_F(NtMenuBarTest, CascadesStayPlainPopupsWhateverTheirMenusHold) {
  for (int n : {1, 8, 16, 64}) {
    SCOPED_TRACE(n);
    uifComponent* bar = menubar("mainbar");
    NtWidget* r = load(bar);
    uifComponent* first = cascade(bar, "first", u"&First");
    uifComponent* tools = cascade(bar, "tools", u"&Tools");
    EnableMenuItem(bar_menu(), 1, MF_BYPOSITION | MF_GRAYED);
    uifComponent* a = menu(tools, "big", n);
    link(a, tools);
    uifComponent* b = menu(first, "small", 1);
    link(b, first);
    auto check = [&](const char* step, int items) {
      UINT state = GetMenuState(bar_menu(), 1, MF_BYPOSITION);
      // The high byte is the popup's item count and nothing else.
      EXPECT_EQ(state >> 8, static_cast<UINT>(items)) << step;
      EXPECT_EQ(state & MF_POPUP, MF_POPUP) << step;
      EXPECT_EQ(state & MF_GRAYED, MF_GRAYED) << step;
      char text[64] = {0};
      GetMenuString(bar_menu(), 1, text, sizeof text, MF_BYPOSITION);
      EXPECT_STREQ(text, "&Tools") << step;
      EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar_menu(), 1)), items) << step;
    };
    check("made", n);
    ASSERT_EQ(unload(tools), 0);
    check("unloaded", 0);
    ASSERT_EQ(link(a, tools), 0);
    check("linked", n);
    EXPECT_EQ(GetMenuItemCount(bar_menu()), 2);
    // The next round starts afresh.
    for (NtWidget* c : cascades_) {
      NtRemoveCallback(c, NT_REASON_INIT_MENU_POPUP, NtCascade_CB,
                       reinterpret_cast<intptr_t>(c->component));
      c->component->widget->handle = nullptr;
      NtFreeWidget(c);
    }
    cascades_.clear();
    NtDestroyMenuBar(r, bar);
    bar_ = nullptr;
    bar->widget->handle = nullptr;
    SetMenu(frame_, nullptr);
    NtMenuBarReset();
  }
}

TEST_F(NtMenuBarTest, OpeningACascadeCallsItsCallbackUnlessItIsGreyed) {
  uifComponent* bar = menubar("mainbar");
  load(bar);
  uifComponent* file = cascade(bar, "file", u"&File");
  uifComponent* edit = cascade(bar, "edit", u"&Edit");
  _uif_add_callback(file, UIF_REASON_ACTIVATE, log_cb, nullptr, 1, 1);
  _uif_add_callback(edit, UIF_REASON_ACTIVATE, log_cb, nullptr, 2, 1);
  menu(file, "filemenu", 1, "Open");
  link(menus_.back(), file);
  menu(edit, "editmenu", 1, "Cut");
  link(menus_.back(), edit);
  ASSERT_TRUE(win_driver_choose_menu(frame_, "&File/Open1"));
  EXPECT_EQ(g_log, (std::vector<std::string>{"file:1:1"}));
  EnableMenuItem(bar_menu(), 1, MF_BYPOSITION | MF_GRAYED);
  g_log.clear();
  // The driver does not open a greyed cascade; when it is opened all the
  // same (from the keyboard), the back end warns and calls nothing.
  EXPECT_FALSE(win_ui_menu_choose(frame_, "&Edit/Cut1", nullptr, 0));
  std::string err = captured([&] {
    SendMessage(frame_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(bar_menu(), 1)), 1);
  });
  EXPECT_NE(err.find("NtCascade_CB: Selected menu edit is inactive"), std::string::npos) << err;
  EXPECT_TRUE(g_log.empty());

  // Activating a cascade through its modify runs its callback once and
  // takes its open handler away.
  uifAttribute activate{84, 1, 0};
  g_log.clear();
  EXPECT_EQ(NtModifyCascadeButton(file, NtRecordOf(file), &activate, 1), 1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"file:1:1"}));
  g_log.clear();
  ASSERT_TRUE(win_driver_choose_menu(frame_, "&File/Open1"));
  EXPECT_TRUE(g_log.empty());
}

TEST_F(NtMenuBarTest, WindowCascadeSharesTheWindowMenu) {
  HMENU window_menu = CreatePopupMenu();
  NtSetWindowMenu(window_menu);
  uifComponent* bar = menubar("mainbar");
  load(bar);
  uifComponent* win = cascade(bar, "WINDOW", u"&Window");
  uifComponent* help = cascade(bar, "help", u"&Help");
  EXPECT_EQ(NtRecordOf(win)->control, window_menu);
  EXPECT_EQ(GetSubMenu(bar_menu(), 0), window_menu);
  EXPECT_NE(NtRecordOf(help)->control, window_menu);
  // Clients are counted only for the Window cascade.
  EXPECT_EQ(NtWindowMenuClientCount(win), NtGetClientCount());
  EXPECT_EQ(NtWindowMenuClientCount(help), 0);
  NtSetWindowMenu(nullptr);
}

TEST_F(NtMenuBarTest, MenusCannotBeHiddenAndVisibilityIsRecorded) {
  uifComponent* bar = menubar("mainbar");
  NtWidget* r = load(bar);
  uifAttribute hide{NT_ATTR_VISIBLE, 0, 0};
  std::string err = captured([&] { EXPECT_EQ(NtModifyMenu(bar, r, &hide, 1), 1); });
  EXPECT_NE(err.find("menu: cannot make invisible"), std::string::npos) << err;
  EXPECT_EQ(NtSetComponentVisible(nullptr, 1), 4);
  err = captured([&] { EXPECT_EQ(Nt_set_winmenu_pixmap(nullptr, nullptr, 0), 1); });
  EXPECT_NE(err.find("Nt_set_winmenu_pixmap: NULL label supplied"), std::string::npos) << err;
  testing::internal::CaptureStdout();
  NtDisplayClientBtns();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "==> DUMMY: NtDisplayClientBtns\n");
}

TEST_F(NtMenuBarTest, WindowEntryIsCheckedAndRelabelled) {
  uifComponent* bar = menubar("mainbar");
  load(bar);
  uifComponent* win = cascade(bar, "window", u"&Window");
  HMENU popup = static_cast<HMENU>(NtRecordOf(win)->control);
  uifComponent* entry = component(win, "uifwin1", UIF_PUSH_BUTTON);
  NtWidget* er = record(entry, NT_KIND_MENU_ITEM);
  AppendMenu(popup, MF_STRING, static_cast<UINT_PTR>(er->id), "1 Old");
  Nt_set_winmenu_pixmap(entry, u"1 Drawing", 1);
  EXPECT_EQ(tree(bar_menu()), "&Window[1 Drawing*]");
  Nt_set_winmenu_pixmap(entry, u"1 Drawing", 0);
  EXPECT_EQ(tree(bar_menu()), "&Window[1 Drawing]");
}

}  // namespace

namespace {

TEST_F(NtMenuBarTest, DestroyedItemsLeaveTheirMenusAndCascadesTheirHandlers) {
  uifComponent* bar = menubar("mainbar");
  load(bar);
  uifComponent* file = cascade(bar, "file", u"&File");
  uifComponent* m = menu(file, "filemenu", 0);
  link(m, file);
  HMENU popup = static_cast<HMENU>(NtRecordOf(file)->control);
  auto item = [&](const char* name) {
    uifComponent* c = component(m, name, UIF_PUSH_BUTTON);
    NtWidget* r = NtNewWidget(NT_KIND_MENU_ITEM, c);
    AppendMenu(popup, MF_STRING, static_cast<UINT_PTR>(r->id), name);
    return r;
  };
  NtWidget* open = item("Open");
  NtWidget* save = item("Save");
  NtWidget* quit = item("Quit");
  EXPECT_EQ(tree(bar_menu()), "&File[Open|Save|Quit]");
  Nt_standard_destroy(open);
  EXPECT_EQ(tree(bar_menu()), "&File[Save|Quit]");
  // Taken off its cascade, the menu keeps its popup, and its items still
  // leave it.
  ASSERT_EQ(unload(file), 0);
  Nt_standard_destroy(save);
  EXPECT_EQ(tree(popup), "Quit");
  EXPECT_EQ(tree(bar_menu()), "&File[]");
  Nt_standard_destroy(quit);
  EXPECT_EQ(tree(popup), "");

  // A cascade's end takes its open handler with it.
  int before = NtCallbackCount();
  uifComponent* edit = cascade(bar, "edit", u"&Edit");
  NtWidget* er = cascades_.back();
  cascades_.pop_back();
  EXPECT_EQ(NtCallbackCount(), before + 1);
  _uif_add_callback(edit, UIF_REASON_ACTIVATE, log_cb, nullptr, 3, 1);
  EXPECT_EQ(NtReleaseCascade(er), 1);
  edit->widget->handle = nullptr;
  g_log.clear();
  SendMessage(frame_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(bar_menu(), 1)), 1);
  EXPECT_TRUE(g_log.empty());
}

}  // namespace

namespace {

TEST_F(NtMenuBarTest, MenuBarThatCannotBeShownStaysUnloaded) {
  NtSetMainWidget(nullptr);  // no frame to carry it
  uifComponent* bar = menubar("mainbar");
  for (int attempt = 0; attempt < 2; attempt++) {
    std::string err = captured([&] {
      EXPECT_EQ(NtCreateMenuBar(nullptr, "mainbar", bar, nullptr, 0), nullptr);
    });
    EXPECT_NE(err.find("NtCreateMenuBar: SetMenu Failed"), std::string::npos) << err;
    EXPECT_EQ(err.find("already loaded"), std::string::npos) << err;
    EXPECT_EQ(NtGetMenuBarData(NtGetMenuBarWidget()), nullptr);
  }
  // The one HMENU made is kept for the next try.
  EXPECT_NE(static_cast<MenuBar_data*>(bar->class_data)->kept_menu, nullptr);
}

}  // namespace
