// Menu bars and menus through the fake back end: loading, switching and
// reloading menu bars, the wrong-type menu bar, NoWindow, loading menus
// onto cascades, the Window menu with its clients and the Help menu.
#include <gtest/gtest.h>

#include <fstream>

#include "messages/htmlhelp.h"
#include "messages/zelguide.h"
#include "platform/tests/standin_support.h"
#include "platform/paths.h"
#include "uif/uifsrc/tests/start_fixture.h"

namespace {

// Starts the application with its main menu bar and keeps that bar in bar_, even while a test
// makes another one current. Clients are made through clients() so that TearDown knows their
// names.
class MenusTest : public StartTest {
 protected:
  // The extra resource files have to exist before the application starts or a test asks for them.
  // notbar.res is a valid Menu, which makes it the wrong type for a menu bar.
  void SetUp() override {
    StartTest::SetUp();
    write("user", "other.res", "MenuBar\nedit &Edit CascadeButton filemenu\n");
    write("user", "notbar.res", "Menu\nx &X\n");
    write("user", "editmenu.res", "Menu\nsave &Save\n");
    write("user", "doc.res", "Client Title \"Document\"\ntext Text Label\n");
    std::string err;
    ASSERT_EQ(start_app(&err), 0) << err;
    bar_ = _uif_get_current_menubar();
    ASSERT_NE(bar_, nullptr);
  }
  // Clients go first, then the bars and menus, and the base class last, since it takes down what
  // they all rest on. A menu may sit in the live or the hidden space, so both are searched, and a
  // name that was never made is skipped.
  void TearDown() override {
    for (const std::string& name : clients_) {
      uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, name.c_str());
      if (d != nullptr) _uif_destroy_device(d, UIF_SPACE_LIVE);
    }
    for (const char* name : {"other", "Window", "Help", "filemenu", "editmenu", "stdlist"}) {
      for (int32_t space : {UIF_SPACE_LIVE, UIF_SPACE_HIDDEN}) {
        uifComponent* d = _uif_db_find(space, name);
        if (d != nullptr) _uif_destroy_device(d, space);
      }
    }
    StartTest::TearDown();
  }
  // Looks in the main menu bar even when another one is current; tests of another bar have to find
  // its cascades themselves.
  uifComponent* cascade(const char* name) { return _uif_find_descendant(bar_, name); }
  // Opens a cascade as a click on it does.
  uifComponent* open(const char* name) {
    // The menu is read from the cascade's data after the opening, so a cascade that got no menu
    // gives null.
    uifComponent* c = cascade(name);
    uif_stderr_of([&] { _uif_open_reference(c); });
    CascadeMenu_data* data = _uif_cascade_data(c);
    return data != nullptr ? data->menu : nullptr;
  }
  // The argument is the total wanted, not the number to add: with two names in clients_,
  // clients(3) makes only doc3. The creations are queued, so the create list is processed before
  // returning.
  void clients(int32_t n) {
    for (int32_t i = static_cast<int32_t>(clients_.size()); i < n; i++) {
      std::string name = "doc" + std::to_string(i + 1);
      clients_.push_back(name);
      uif_stderr_of([&] { uif_create_client(name.c_str(), "doc", nullptr, 0); });
    }
    uif_stderr_of([] { _uif_process_create_list(); });
  }
  // The answer -1 marks an entry without entry data, so it cannot be mistaken for a hidden one,
  // which gives 0.
  static int32_t shown_of(uifComponent* entry) {
    uifEntryData* data = _uif_entry_data(entry);
    return data != nullptr ? data->shown : -1;
  }
  // Reads the label the back end was given, which may differ from the one held by the component.
  // An entry without a window gives a text that matches no expected label.
  static std::u16string fake_label(uifComponent* entry) {
    FakeHandle* fake = fake_of(entry);
    return fake != nullptr ? fake->texts[UIF_ATTR_LABEL] : u"(no window)";
  }
  uifComponent* bar_ = nullptr;
  std::vector<std::string> clients_;
};

TEST_F(MenusTest, LoadSwitchAndReload) {
  // A missing name is refused with 4, the same answer as for a bar that cannot be loaded.
  EXPECT_EQ(uif_load_menubar(nullptr, nullptr, 0), 4);
  fake_log_clear();
  EXPECT_EQ(uif_load_menubar("bar", nullptr, 0), 0);
  EXPECT_TRUE(fake_log().empty()) << "loading the current menu bar does nothing";
  std::string err = uif_stderr_of([] { EXPECT_EQ(uif_load_menubar("other", nullptr, 0), 0); });
  uifComponent* other = _uif_db_find(UIF_SPACE_LIVE, "other");
  ASSERT_NE(other, nullptr) << err;
  EXPECT_EQ(_uif_get_current_menubar(), other);
  // Switching destroys only the window of the old bar. The component bar_ stays, with a null
  // handle, which is what makes the way back possible.
  EXPECT_EQ(log_count("NtDestroyMenuBar bar"), 1);
  EXPECT_EQ(bar_->widget->handle, nullptr);
  EXPECT_NE(other->widget->handle, nullptr);
  MenuBar_data* data = _uif_current_menubar_data();
  ASSERT_NE(data, nullptr);
  // The standard cascades are kept per menu bar, so the current data has to point into the new bar
  // and not into the old one.
  EXPECT_EQ(data->standard[UIF_STD_WINDOW].cascade, _uif_find_descendant(other, "Window"));
  // Back to the main menu bar: its menu is made again.
  fake_log_clear();
  EXPECT_EQ(_uif_restore_main_menubar(), 0);
  EXPECT_EQ(_uif_get_current_menubar(), bar_);
  EXPECT_NE(bar_->widget->handle, nullptr);
  EXPECT_EQ(log_count("create NtCreateMenuBar bar"), 1);
  EXPECT_EQ(log_count("NtManageMenuBar bar"), 1);
  EXPECT_EQ(_uif_current_menubar_data()->standard[UIF_STD_HELP].cascade, cascade("Help"));
}

TEST_F(MenusTest, AMenuBarOfTheWrongTypeLeavesTheCurrentOne) {
  // One resource exists but holds a Menu, the other has no file. Both must fail before the current
  // bar is touched.
  struct Case {
    const char* name;
    const char* error;
  } cases[] = {
      {"notbar", "cannot create menubar: notbar is the wrong type of component"},
      {"nosuchbar", "Failed to find resource file nosuchbar.res ."},
  };
  for (const Case& c : cases) {
    fake_log_clear();
    std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_load_menubar(c.name, nullptr, 0), 4); });
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(_uif_get_current_menubar(), bar_) << c.name;
    EXPECT_NE(bar_->widget->handle, nullptr) << c.name;
    // The old bar must never have been taken down, as opposed to taken down and made again, and
    // the rejected component must not stay in the live space.
    EXPECT_EQ(log_count("NtDestroyMenuBar bar"), 0) << c.name;
    EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, c.name), nullptr) << c.name;
  }
  // A live device of the wrong class is refused the same way and stays.
  made("ask");
  // Here the component exists before the load, so a refusal must not destroy it as it does one
  // that the load itself made.
  uif_stderr_of([] { uif_create_popup("ask", "ask", nullptr, 0); });
  std::string err = uif_stderr_of([] { EXPECT_EQ(uif_load_menubar("ask", nullptr, 0), 4); });
  EXPECT_NE(err.find("ask is the wrong type"), std::string::npos);
  EXPECT_NE(_uif_db_find(UIF_SPACE_LIVE, "ask"), nullptr);
  EXPECT_EQ(_uif_get_current_menubar(), bar_);
}

TEST_F(MenusTest, AMenuBarThatCannotBeShownIsStillCurrent) {
  // A copy of the fake table in which only the creation of menu bars fails; the other calls work
  // as before.
  uifBackend table = fake_backend_table();
  table.NtCreateMenuBar = [](void*, const char*, uifComponent*, uifAttribute*, int32_t) {
    return static_cast<void*>(nullptr);
  };
  _uif_set_backend(&table);
  // The load still answers 0 and makes the bar current, although no window came of it. The failure
  // shows only in the message.
  std::string err = uif_stderr_of([] { EXPECT_EQ(uif_load_menubar("other", nullptr, 0), 0); });
  EXPECT_NE(err.find("uif_load_menubar: menubar other not created"), std::string::npos) << err;
  EXPECT_EQ(_uif_get_current_menubar(), _uif_db_find(UIF_SPACE_LIVE, "other"));
  // The ordinary table has to be back before the main menu bar is restored, because that needs a
  // working NtCreateMenuBar.
  fake_backend_install();
  uif_stderr_of([] { _uif_restore_main_menubar(); });
  EXPECT_EQ(_uif_get_current_menubar(), bar_);
}

TEST_F(MenusTest, NoWindowRefusesTheStandardWindowCascade) {
  // The file asks for a Window cascade itself, under two spellings that differ only in case, while
  // NoWindow forbids the standard one.
  write("user", "plain.res",
        "MenuBar NoWindow\n"
        "Window &Window CascadeButton\n"
        "window &window CascadeButton\n");
  made("plain");
  std::string err = uif_stderr_of([] { EXPECT_EQ(uif_load_menubar("plain", nullptr, 0), 0); });
  EXPECT_NE(err.find("Error:cannot create std cascade Window: nowindow set"), std::string::npos)
      << err;
  MenuBar_data* data = _uif_current_menubar_data();
  ASSERT_NE(data, nullptr);
  // The suppressed flag tells a cascade that was refused from one that is merely not there yet.
  // Only the Window slot is affected; Help is still filled.
  EXPECT_EQ(data->standard[UIF_STD_WINDOW].suppressed, 1);
  EXPECT_EQ(data->standard[UIF_STD_WINDOW].cascade, nullptr);
  EXPECT_NE(data->standard[UIF_STD_HELP].cascade, nullptr);
  uif_stderr_of([] { _uif_restore_main_menubar(); });
}

TEST_F(MenusTest, LoadingMenusOntoCascades) {
  // The rows depend on each other and have to run in this order: filemenu is already loaded in the
  // second row because the first one loaded it, and the third replaces it with editmenu.
  struct Case {
    const char* menu;
    const char* bar;
    const char* cascade;
    int answer;
    const char* message;  // or none
  } cases[] = {
      {"filemenu", "bar", "file", 0, nullptr},
      {"filemenu", "bar", "file", 4, "uif_load_menu: Menu filemenu already loaded"},
      {"editmenu", "bar", "file", 0, nullptr},
      {"nosuchmenu", "bar", "file", 4, "uif_load_menu: unable to load menu nosuchmenu"},
      {"editmenu", "bar", "nocascade", 4, "uif_load_menu: Cascade nocascade not found"},
      {nullptr, "bar", "file", 4, nullptr},
  };
  for (const Case& c : cases) {
    fake_log_clear();
    std::string err = uif_stderr_of(
        [&] { EXPECT_EQ(uif_load_menu(c.menu, c.bar, c.cascade, nullptr, 0), c.answer); });
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
  // The failing rows after the third must not have disturbed the cascade, so editmenu is still its
  // menu.
  CascadeMenu_data* data = _uif_cascade_data(cascade("file"));
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->menu, nullptr);
  EXPECT_STREQ(data->menu->name, "editmenu");
  auto* parent = static_cast<MenuParent_data*>(data->menu->class_data);
  ASSERT_NE(parent, nullptr);
  // The link runs both ways: the cascade holds its menu, and the menu's class data points back to
  // the cascade.
  EXPECT_EQ(parent->cascade, cascade("file"));
  // Without a cascade name the call answers 1, which is neither the 0 of a load nor the 4 of a
  // refusal. Without a menu bar name it is refused.
  EXPECT_EQ(uif_load_menu_or_register("bar", nullptr, "editmenu", nullptr, 0), 1);
  EXPECT_EQ(uif_load_menu_or_register(nullptr, nullptr, "editmenu", nullptr, 0), 4);
}

TEST_F(MenusTest, AMenuReferenceRedirectsTheCascade) {
  // By itself the file cascade opens filemenu; the reference sends it to editmenu, and filemenu is
  // not even created.
  _uif_set_menu_reference("file", "editmenu");
  uifComponent* menu = open("file");
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu->name, "editmenu");
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "filemenu"), nullptr);
  // A null name takes the redirection away again, so it is not left behind for whatever opens the
  // cascade next.
  _uif_set_menu_reference("file", nullptr);
}

TEST_F(MenusTest, ToolButtonsActThroughThePathsOfTheCurrentMenuBar) {
  // The button's action names the opencmd item, and that item's action is a path of labels through
  // the menu bar: "File/Open" leads to the open item of filemenu.
  write("user", "tb.res",
        "ToolBar\n"
        "opencmd opencmd Command Action \"File/Open\"\n"
        "openbtn Open PushButton Action \"opencmd\"\n");
  uif_set_callback("commands", "open", record_cb, nullptr, 0, nullptr, 0);
  made("tb");
  // The real tool bar class is needed while the tool bar is added, since it is what resolves the
  // paths. The fixture's double is put back right after.
  _uif_set_core_class_ops(UIF_TOOL_BAR, _uif_toolbar_class_ops());
  std::string err = uif_stderr_of([] { EXPECT_EQ(uif_add_toolbar("tb", "tb"), 0); });
  _uif_set_core_class_ops(UIF_TOOL_BAR, &ops_);
  auto* command = static_cast<uifToolCommand*>(comp("tb", "opencmd")->class_data);
  ASSERT_NE(command, nullptr) << err;
  ASSERT_NE(command->target, nullptr) << err;
  EXPECT_STREQ(command->target->name, "open");
  // The target belongs to the menu, so resolving the path also had to bring filemenu in from the
  // File cascade.
  EXPECT_STREQ(command->target->device->name, "filemenu");
  // The PushButton class binds a command item when it makes its window;
  // the class double here does not, so the test binds it.
  _uif_link_command(command->target);
  seen().clear();
  // The press travels from openbtn through opencmd and the menu item to the open command, whose
  // callback records it once.
  _uif_dispatch_event(comp("tb", "openbtn"), UIF_REASON_ACTIVATE, nullptr);
  EXPECT_EQ(seen(), std::vector<std::string>{"open:1"});
}

TEST_F(MenusTest, CommandItemsOfAMenuOpenedFromTheBar) {
  uifComponent* menu = open("file");
  ASSERT_NE(menu, nullptr);
  uifComponent* save = _uif_find_descendant(menu, "save");
  ASSERT_NE(save, nullptr);
  // An item is recognised by its name: save is a command and run a macro, while bold is told apart
  // by its class.
  EXPECT_EQ(_uif_refers_to_command(save), 1);
  EXPECT_EQ(_uif_refers_to_macro(_uif_find_descendant(menu, "run")), 1);
  EXPECT_EQ(_uif_find_descendant(menu, "bold")->class_id, UIF_CHECK_BUTTON);
}

TEST_F(MenusTest, AnotherMenuBarsWindowCascadeOpensOnceThereAreClients) {
  uif_stderr_of([] { uif_load_menubar("other", nullptr, 0); });
  // The search starts from the other bar by name, because cascade() would find the Window cascade
  // of the main one.
  uifComponent* window = _uif_find_component("other", "Window", UIF_SPACE_LIVE);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(_uif_cascade_data(window)->sensitive, 0);
  clients(1);
  // Creating a client has to reach the cascade of the current bar, not just that of the bar the
  // application started with.
  EXPECT_EQ(_uif_cascade_data(window)->sensitive, 1);
  uif_stderr_of([] { _uif_restore_main_menubar(); });
}

TEST_F(MenusTest, WindowMenuWithoutClients) {
  uifComponent* menu = open("Window");
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu->name, "Window");
  // The cascade's own callback rebuilds the menu each time it opens.
  _uif_rebuild_window_menu();
  uifWindowMenu* wm = _uif_window_menu_data();
  EXPECT_EQ(wm->menu, menu);
  // The arranging entries exist from the start but are insensitive while there is nothing to
  // arrange. The framework_made mark sets them apart from entries that come from a resource file.
  for (const char* name : {"Cascade", "Tile", "Arrange"}) {
    uifComponent* entry = _uif_find_descendant(menu, name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->sensitive, 0) << name;
    EXPECT_EQ(entry->framework_made, 1) << name;
  }
  // With no client entries below them the separators are hidden, not left out, so that a later
  // rebuild can show them.
  EXPECT_EQ(shown_of(_uif_find_descendant(menu, "TopSep")), 0);
  EXPECT_EQ(shown_of(_uif_find_descendant(menu, "LowSep")), 0);
  EXPECT_EQ(_uif_cascade_data(cascade("Window"))->sensitive, 0);
  // The labels come through the system file's translation table.
  EXPECT_EQ(narrow_of(_uif_find_descendant(menu, "Cascade")->help_text), "All windows cascaded");
  EXPECT_EQ(label_of(_uif_find_descendant(menu, "Arrange")), "&Arrange Icons");
}

TEST_F(MenusTest, WindowMenuWithThreeClients) {
  // The menu is opened first so that it exists when the clients arrive and the rebuild has
  // something to fill.
  open("Window");
  clients(3);
  int32_t n = 0;
  uifComponent* const* stack = _uif_client_stack(&n);
  ASSERT_EQ(n, 3);
  // The second client is given the focus, so that the check mark is expected on entry 2 and
  // neither the first nor the last can pass by accident.
  _uif_set_focus_client(stack[1]);
  _uif_rebuild_window_menu();
  uifComponent* menu = _uif_window_menu_data()->menu;
  for (int32_t i = 1; i <= 3; i++) {
    uifComponent* entry = _uif_find_descendant(menu, ("uifwinbtn_" + std::to_string(i)).c_str());
    ASSERT_NE(entry, nullptr) << i;
    // The label is the entry's number, the client's title and a closing blank, for example "1
    // Document ".
    EXPECT_EQ(fake_label(entry), wide_of(std::to_string(i) + " Document ")) << i;
    EXPECT_EQ(fake_of(entry)->values[UIF_ATTR_SET_STATE], i == 2 ? 1 : 0) << i;
    EXPECT_EQ(shown_of(entry), 1);
    // Entries count from 1 and the client stack from 0, so entry 3 belongs to stack[2]. The choice
    // of uifwinbtn_3 below relies on the same pairing.
    EXPECT_EQ(_uif_entry_data(entry)->client, stack[i - 1]);
  }
  EXPECT_EQ(_uif_find_descendant(menu, "uifwinbtn_4"), nullptr);
  EXPECT_EQ(_uif_find_descendant(menu, "Cascade")->sensitive, 1);
  EXPECT_EQ(shown_of(_uif_find_descendant(menu, "LowSep")), 1);
  EXPECT_EQ(shown_of(_uif_find_descendant(menu, "TopSep")), 0);
  EXPECT_EQ(_uif_cascade_data(cascade("Window"))->sensitive, 1);
  // Choosing an entry selects its client; the Tile entry reaches the back end.
  fake_log_clear();
  _uif_dispatch_event(_uif_find_descendant(menu, "uifwinbtn_3"), UIF_REASON_ACTIVATE, nullptr);
  EXPECT_EQ(_uif_get_focus_client(), stack[2]);
  _uif_dispatch_event(_uif_find_descendant(menu, "Tile"), UIF_REASON_ACTIVATE, nullptr);
  EXPECT_EQ(log_count("NtTileClients"), 1);
}

TEST_F(MenusTest, WindowMenuWithTwelveClientsAndTheMoreList) {
  open("Window");
  clients(12);
  uifComponent* menu = _uif_window_menu_data()->menu;
  // The menu lists at most nine clients. With twelve, the last three have no entry of their own
  // and are reached through More.
  for (int32_t i = 1; i <= 9; i++) {
    uifComponent* entry = _uif_find_descendant(menu, ("uifwinbtn_" + std::to_string(i)).c_str());
    ASSERT_NE(entry, nullptr) << i;
    EXPECT_EQ(shown_of(entry), 1) << i;
  }
  EXPECT_EQ(_uif_find_descendant(menu, "uifwinbtn_10"), nullptr);
  uifComponent* more = _uif_find_descendant(menu, "More");
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(shown_of(more), 1);
  EXPECT_EQ(label_of(more), "&More Windows...");
  // The title list covers all twelve clients, not just the three that did not fit.
  EXPECT_EQ(XAR_COUNT(&_uif_window_menu_data()->titles), 12);
  uif_stderr_of([&] { _uif_dispatch_event(more, UIF_REASON_ACTIVATE, nullptr); });
  uifComponent* list = _uif_find_component("stdlist", "client_list", UIF_SPACE_LIVE);
  ASSERT_NE(list, nullptr);
  std::u16string titles;
  // Builds the expected list value: twelve equal titles joined by bars, with none in front of the
  // first.
  for (int i = 0; i < 12; i++) titles += (i > 0 ? u"|" : u"") + std::u16string(u"Document");
  EXPECT_EQ(fake_of(list)->texts[UIF_ATTR_VALUE], titles);
  // Closing clients hides the surplus entries; opening again reuses them.
  for (int i = 11; i >= 2; i--) uif_remove_window(clients_[static_cast<size_t>(i)].c_str());
  // Removal is finished in deferred work, which has to run before the rebuild, or the closed
  // clients could still be counted.
  uif_stderr_of([] { _uif_run_deferred_work(); });
  _uif_rebuild_window_menu();
  EXPECT_EQ(shown_of(_uif_find_descendant(menu, "uifwinbtn_2")), 1);
  EXPECT_EQ(shown_of(_uif_find_descendant(menu, "uifwinbtn_3")), 0);
  EXPECT_EQ(shown_of(more), 0);
  // The pointer is kept to prove below that the hidden entry is used again and no second one is
  // made under the same name.
  uifComponent* third = _uif_find_descendant(menu, "uifwinbtn_3");
  // The names of the removed clients have to be dropped first, or clients(3) would find twelve on
  // its list and create nothing. With two left it makes doc3 anew, and the entry shows again
  // without a rebuild by the test.
  clients_.resize(2);
  clients(3);
  EXPECT_EQ(_uif_find_descendant(menu, "uifwinbtn_3"), third);
  EXPECT_EQ(shown_of(third), 1);
}

TEST_F(MenusTest, HelpMenuEntries) {
  // Adding the same button twice is accepted both times. The entries are set before the Help menu
  // has been opened, so they have to be kept until it is made.
  EXPECT_EQ(uif_add_help_button("save"), 0);
  EXPECT_EQ(uif_add_help_button("save"), 0);
  std::string err = uif_stderr_of([] { EXPECT_EQ(uif_add_help_button("nosuch"), 4); });
  EXPECT_NE(err.find("uif_add_help_button: name must be a command nosuch"), std::string::npos);
  EXPECT_EQ(_uif_help_menu_set_entry("open", u"Opening", u"How to open"), 0);
  EXPECT_EQ(_uif_help_menu_set_entry("nosuch", u"x", nullptr), 4);
  uifComponent* menu = open("Help");
  ASSERT_NE(menu, nullptr);
  // The save entry was added without a text, so it exists with an empty label and is hidden. The
  // open entry was given "Opening" and gets " ..." appended.
  struct Case {
    const char* name;
    const char* label;
    int32_t shown;
  } cases[] = {
      {"Contents", "&Contents", 1},
      {"Search", "&Search for Help on ...", 1},
      {"How", "&How To Use Help", 1},
      {"About", "&About APP ...", 1},
      {"save", "", 0},
      {"open", "Opening ...", 1},
  };
  for (const Case& c : cases) {
    uifComponent* entry = _uif_find_descendant(menu, c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(label_of(entry), c.label) << c.name;
    EXPECT_EQ(shown_of(entry), c.shown) << c.name;
  }
  EXPECT_EQ(_uif_find_descendant(menu, "About")->command, _uif_find_command("HelpAbout"));
  EXPECT_NE(_uif_find_descendant(menu, "AboutSep"), nullptr);
  // Opening again adds nothing.
  int32_t before = _uif_get_children(menu, nullptr);
  open("Help");
  EXPECT_EQ(_uif_get_children(menu, nullptr), before);
  // Hiding keeps the entry in the menu, so it can still be found afterwards; an unknown name is
  // refused with 4.
  EXPECT_EQ(_uif_help_menu_hide_entry("open"), 0);
  EXPECT_EQ(shown_of(_uif_find_descendant(menu, "open")), 0);
  EXPECT_EQ(_uif_help_menu_hide_entry("nosuch"), 4);
}

TEST_F(MenusTest, HelpActionsReachTheUserGuide) {
  char guide[1024];
  ASSERT_TRUE(win_from_native_path(ZEL_USERGUIDE, guide, sizeof guide));
  char docs[1024];
  ASSERT_TRUE(win_from_native_path(root_.root().c_str(), docs, sizeof docs));
  SetEnvironmentVariableA("ZELUSERGUIDE", guide);
  SetEnvironmentVariableA("ZEL_DOCS", docs);
  html_help_reset_state();
  zelguide_reset_state();
  uifComponent* menu = open("Help");
  ASSERT_NE(menu, nullptr);
  // The order of the three names fixes the order of the first three requests, which are checked by
  // index below; HelpFocus makes the fourth.
  for (const char* name : {"Contents", "Search", "How"}) {
    _uif_dispatch_event(_uif_find_descendant(menu, name), UIF_REASON_ACTIVATE, nullptr);
  }
  // HelpFocus without a focus client asks for the application's topic.
  _uif_call_callbacks(_uif_find_command("HelpFocus"), UIF_REASON_ACTIVATE, nullptr, 0);
  // The requests are written by another process, so the test waits for four lines instead of
  // reading the log at once.
  std::vector<std::string> requests =
      standin_wait_lines(standin_record_path("userguide/requests.log"), 4);
  // Has to stop the test on a mismatch, because the checks below index the vector up to 3.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_NE(requests[3].find("!app!app!!"), std::string::npos) << requests[3];
  // The user guide's state was reset above, so the help application name
  // is the application's own.
  EXPECT_NE(requests[0].find("!app!helpcontents!!"), std::string::npos) << requests[0];
  EXPECT_NE(requests[1].find("!app!search!"), std::string::npos) << requests[1];
  EXPECT_NE(requests[2].find("!app!help!"), std::string::npos) << requests[2];
  zelguide_reset_state();
  for (const std::string& line : standin_read_lines(standin_record_path("userguide/starts.log"))) {
    standin_kill(static_cast<pid_t>(std::stol(line.substr(0, line.find('\t')))));
  }
  // A null value removes the variable, so later tests in the same process do not find this guide.
  SetEnvironmentVariableA("ZELUSERGUIDE", nullptr);
  SetEnvironmentVariableA("ZEL_DOCS", nullptr);
}

}  // namespace

namespace {

// With browser help for the application, Contents shows its topic page in
// the browser stand-in.
TEST_F(MenusTest, HelpContentsInTheBrowser) {
  // Builds the small tree that the search for a page walks through: kvx_help.txt gives the
  // document directory, smhelp.h there maps topics to pages, and contents.htm is the page itself.
  std::filesystem::create_directories(root_.drive_c() + "/zel/text");
  std::filesystem::create_directories(root_.drive_c() + "/d1/html/usascii");
  std::ofstream(root_.drive_c() + "/zel/text/kvx_help.txt") << "KVX_DOCS C:\\d1\n";
  // The topic is mapped both with and without the application's prefix, and both lead to the same
  // page.
  std::ofstream(root_.drive_c() + "/d1/html/usascii/smhelp.h")
      << "<ID_MAP>\napp@UIF_Contents \"contents.htm\"\nUIF_Contents \"contents.htm\"\n";
  std::ofstream(root_.drive_c() + "/d1/html/usascii/contents.htm") << "<html></html>";
  char browser[1024];
  ASSERT_TRUE(win_from_native_path(ZEL_BROWSER, browser, sizeof browser));
  SetEnvironmentVariableA("ZEL_DIRECTORY", "C:\\zel");
  SetEnvironmentVariableA("KVX_HELP", browser);
  html_help_reset_state();
  HtmlHelpWaits waits = {50, 15000, 3, 100, 10000};
  // Set after the reset, so that the reset cannot undo the waits chosen for this test.
  html_help_set_waits(&waits);
  uifComponent* menu = open("Help");
  ASSERT_NE(menu, nullptr);
  _uif_dispatch_event(_uif_find_descendant(menu, "Contents"), UIF_REASON_ACTIVATE, nullptr);
  std::vector<std::string> lines = standin_wait_lines(standin_record_path("browser/browser.log"), 2);
  // Stops the test here if the browser did not write both lines, since they are indexed next.
  ASSERT_GE(lines.size(), 2u);
  // A search from position 0 that must answer 0 is a test for the beginning of the line; what
  // follows it may vary.
  EXPECT_EQ(lines[0].rfind("start ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("open file:///C|\\d1\\html\\usascii\\", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("contents.htm"), std::string::npos) << lines[1];
  html_help_reset_state();
  for (pid_t pid : standin_children(ZEL_BROWSER)) standin_kill(pid);
  SetEnvironmentVariableA("ZEL_DIRECTORY", nullptr);
  SetEnvironmentVariableA("KVX_HELP", nullptr);
}

}  // namespace
