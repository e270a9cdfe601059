// Tests of the component database: registration, the cache and buckets,
// name spaces, children, hiding, destruction order and the dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/uifsrc/uifattr.h"

namespace {

// Tests build small component trees by hand and pass them to the database functions. device()
// makes a root and records it in made_, add() hangs components below it, and realise() creates the
// windows through the fake operations. None of these helpers registers a name, so tests do that
// themselves. TearDown destroys the recorded trees, so a root that the code under test has already
// destroyed must first be taken out with forget().
class DbTest : public UifTest {
 protected:
  void SetUp() override {
    UifTest::SetUp();
    // Classes are registered before the loop below, which attaches operations to classes by their
    // id.
    _uif_register_classes();
    ops_ = fake_class_ops();
    // These six classes get the fake operations. Others used in the tests, such as UIF_MAIN and
    // UIF_NOTIFY, are left out, which is why realise() checks for a create function.
    for (int32_t id : {UIF_PUSH_BUTTON, UIF_POPUP, UIF_CLIENT, UIF_LIST, UIF_RADIO_BUTTON,
                       UIF_MENU}) {
      _uif_set_core_class_ops(id, &ops_);
    }
  }
  void TearDown() override {
    for (uifComponent*& device : made_) {
      // Children go with their root, so listing one in made_ as well would destroy it twice. Null
      // entries are roots given up through forget().
      if (device != nullptr) _uif_destroy_tree(&device);
    }
    UifTest::TearDown();
  }

  // A component under a parent (none for a device), with a widget record.
  uifComponent* add(const char* name, int32_t class_id, uifComponent* parent = nullptr) {
    uifComponent* component = _uif_component_new(name, class_id);
    component->parent = parent;
    // A root is its own device and others inherit the parent's, so a tree must be built from the
    // top down. With form > box > ok, ok gets form as its device.
    component->device = parent == nullptr ? component : parent->device;
    component->widget = _uif_new_widget_record(class_id);
    if (parent != nullptr) _uif_add_children(parent, &component, 1);
    return component;
  }
  uifComponent* device(const char* name, int32_t class_id = UIF_POPUP) {
    uifComponent* top = add(name, class_id);
    // Puts the root under the fixture's ownership, not into the database.
    made_.push_back(top);
    return top;
  }
  // Gives every component of the tree its window, parents first.
  void realise(uifComponent* component) {
    // A child's create call takes its parent's handle, so the parent must be realised before the
    // recursion reaches the child.
    void* parent = component->parent != nullptr ? component->parent->widget->handle : nullptr;
    // Without a create function the handle is left alone, but the children are still visited.
    if (component->widget->create != nullptr) {
      component->widget->handle =
          component->widget->create(parent, component->name, component, nullptr, 0);
    }
    uifComponent** children = nullptr;
    int32_t n = _uif_get_children(component, &children);
    for (int32_t i = 0; i < n; i++) realise(children[i]);
  }
  // Destroyed through the database: no longer ours to free.
  void forget(uifComponent* component) { std::replace(made_.begin(), made_.end(), component,
                                                      static_cast<uifComponent*>(nullptr)); }

  // Held as a member so that the address given to the classes stays valid through the whole test,
  // teardown included.
  uifClassOps ops_{};
  // Roots the fixture must destroy. An entry becomes null when the database has destroyed that
  // tree itself.
  std::vector<uifComponent*> made_;
};

TEST_F(DbTest, RegistrationRefusals) {
  uifComponent* stdmess = device("stdmess");
  uifComponent* unnamed = device("");
  struct Case {
    int32_t space;
    uifComponent* component;
    int answer;
    const char* printed;
  };
  // The rows build on each other: the second is refused because the first took the name in space
  // 1. The third succeeds because names are unique per space, not across spaces. Space numbers out
  // of range are refused without a message.
  const Case cases[] = {
      {1, stdmess, 1, ""},
      {1, stdmess, 0, "UIF WARNING: Database: Component name <stdmess> has already been used\n"},
      {0, stdmess, 1, ""},
      {1, nullptr, 0, "UIF WARNING: Database: Request to add NULL component received (ignored)\n"},
      {1, unnamed, 0, "UIF WARNING: Database: Component name is NULL/zero length\n"},
      {3, stdmess, 0, ""},
      {-1, stdmess, 0, ""},
  };
  for (const Case& c : cases) {
    int answer = -1;
    std::string err = uif_stderr_of([&] { answer = _uif_db_register(c.space, c.component); });
    EXPECT_EQ(answer, c.answer) << c.printed;
    EXPECT_EQ(err, c.printed);
  }
  // Looking in a space that does not exist gives null, just as an unknown name does.
  EXPECT_EQ(_uif_db_find(3, "stdmess"), nullptr);
}

// The cache holds three components, the newest in slot 0. After four registrations the slots hold
// four, three and two; "one" has been pushed out but stays registered.
TEST_F(DbTest, CacheDropsTheOldestAndSlotsMoveUp) {
  uifComponent* d[4];
  const char* names[] = {"one", "two", "three", "four"};
  for (int i = 0; i < 4; i++) {
    d[i] = device(names[i]);
    ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, d[i]), 1);
  }
  // Starts at a value that is no space, so the check below proves that the call wrote it.
  int32_t space = -1;
  EXPECT_EQ(_uif_db_cache_slot(0, &space), d[3]);
  EXPECT_EQ(space, UIF_SPACE_LIVE);
  EXPECT_EQ(_uif_db_cache_slot(1, nullptr), d[2]);
  EXPECT_EQ(_uif_db_cache_slot(2, nullptr), d[1]);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "one"), d[0]) << "found through its bucket";
  EXPECT_EQ(_uif_db_cache_slot(2, nullptr), d[1]) << "look-ups never reorder the cache";

  // Removing the newest entry moves the others up: three to slot 0 and two to slot 1. Slot 2
  // becomes empty and is not refilled with "one", although that is still in its bucket.
  EXPECT_EQ(_uif_db_unregister(UIF_SPACE_LIVE, "four"), 1);
  EXPECT_EQ(_uif_db_cache_slot(0, nullptr), d[2]);
  EXPECT_EQ(_uif_db_cache_slot(1, nullptr), d[1]);
  EXPECT_EQ(_uif_db_cache_slot(2, nullptr), nullptr);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "four"), nullptr);
  // A second removal finds nothing and answers 0, as does the out-of-range space 5 below.
  EXPECT_EQ(_uif_db_unregister(UIF_SPACE_LIVE, "four"), 0);
  EXPECT_EQ(_uif_db_unregister(5, "one"), 0);
  // The flag has to be written on failure as well as on success. The -1 shows the first write, and
  // the 1 left by the hit shows that the miss resets it.
  int found = -1;
  EXPECT_EQ(_uif_db_find_flag(UIF_SPACE_LIVE, "one", &found), d[0]);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(_uif_db_find_flag(UIF_SPACE_LIVE, "four", &found), nullptr);
  EXPECT_EQ(found, 0);
}

TEST_F(DbTest, SpacesAreApart) {
  uifComponent* live = device("dialog");
  uifComponent* templ = device("DIALOG");
  ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, live), 1);
  // Asked while the live component sits in the newest cache slot, so a cache hit that ignored the
  // space would show up here. The two names differ only in letter case and still do not clash,
  // being in separate spaces.
  EXPECT_EQ(_uif_db_find(UIF_SPACE_TEMPLATES, "dialog"), nullptr);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_HIDDEN, "dialog"), nullptr);
  ASSERT_EQ(_uif_db_register(UIF_SPACE_TEMPLATES, templ), 1);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_TEMPLATES, "dialog"), templ);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "dialog"), live);
}

TEST_F(DbTest, OtherSpellingsAreFoundWithTheCacheEmptied) {
  // Each name followed by three others, so that it has left the cache.
  const char* names[] = {"MixedCase", "stdmess", "Zelsetup", "ab"};
  const char* spellings[][3] = {{"mixedcase", "MIXEDCASE", "mIxEdCaSe"},
                                {"STDMESS", "StdMess", "stdmesS"},
                                {"ZELSETUP", "zelsetup", "zELSETUP"},
                                {"AB", "aB", "Ab"}};
  for (size_t i = 0; i < std::size(names); i++) {
    // Emptied for each name because the fillers f1 to f3 come round again and would otherwise be
    // refused as duplicates. The components stay in made_ and are destroyed in TearDown.
    _uif_db_reset();
    uifComponent* wanted = device(names[i]);
    ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, wanted), 1);
    // Three fillers are exactly enough to push the wanted name out of the three cache slots.
    for (const char* filler : {"f1", "f2", "f3"}) {
      ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, device(filler)), 1);
    }
    for (const char* spelling : spellings[i]) {
      EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, spelling), wanted) << spelling;
      // The bucket must not depend on letter case. If it did, a name would be found by another
      // spelling while cached and lost once it had left the cache.
      EXPECT_EQ(_uif_db_bucket(spelling), _uif_db_bucket(names[i])) << spelling;
      EXPECT_EQ(_uif_db_unregister(UIF_SPACE_LIVE, spelling), 1) << spelling;
      // Removing by another spelling really removes the entry, so it is registered again for the
      // next spelling to find.
      ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, wanted), 1);
    }
    // Both arguments use foreign spellings. The second one names the device itself, which counts
    // as a component of its own tree.
    EXPECT_EQ(_uif_find_component(spellings[i][0], spellings[i][1], UIF_SPACE_LIVE), wanted);
  }
  EXPECT_EQ(_uif_db_bucket(nullptr), 0);
  EXPECT_EQ(_uif_db_bucket(""), 0);
}

TEST_F(DbTest, ComponentsByDeviceAndName) {
  // The tree is form > (box > ok) and form > OK. Both buttons match "ok" in any case, so the
  // search order decides which is returned.
  uifComponent* top = device("form");
  uifComponent* box = add("box", UIF_POPUP, top);
  uifComponent* ok = add("ok", UIF_PUSH_BUTTON, box);
  uifComponent* again = add("OK", UIF_PUSH_BUTTON, top);  // later in child order
  ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, top), 1);
  struct Case {
    const char* device;
    const char* component;
    uifComponent* found;
    int32_t error_value;
  };
  const Case cases[] = {
      {"form", "form", top, -2}, {"FORM", "Ok", ok, -2},     {"form", "box", box, -2},
      {"nodevice", "ok", nullptr, 0}, {"form", "nothing", nullptr, 1}, {"form", "", nullptr, 1},
  };
  for (const Case& c : cases) {
    // Presets an error value that no failure produces. A successful look-up must leave it at -2,
    // while a failure sets error 4 with value 0 for a missing device or 1 for a missing component.
    _uif_set_last_error(0, -2);
    EXPECT_EQ(_uif_find_component(c.device, c.component, UIF_SPACE_LIVE), c.found)
        << c.device << "," << c.component;
    int32_t value = 0;
    EXPECT_EQ(_uif_get_last_error(&value, nullptr), c.found != nullptr ? 0 : 4);
    EXPECT_EQ(value, c.error_value);
  }
  EXPECT_EQ(_uif_find_descendant(top, "ok"), ok) << "the subtree of an earlier child first";
  uifWidgetRecord* widget = nullptr;
  // Siblings include the component itself: asked from ok, "OK" gives ok's own widget. The other
  // button of that name sits one level higher and is not considered.
  EXPECT_EQ(_uif_find_sibling_instance(ok, "OK", &widget), 1);
  EXPECT_EQ(widget, ok->widget);
  EXPECT_EQ(_uif_find_sibling_instance(again, "box", &widget), 1);
  EXPECT_EQ(widget, box->widget);
  // An absent name gives error 4 and a null component error 6, so callers can tell the two
  // failures apart though both return 0.
  EXPECT_EQ(_uif_find_sibling_instance(ok, "absent", &widget), 0);
  EXPECT_EQ(_uif_get_last_error(nullptr, nullptr), 4);
  EXPECT_EQ(_uif_find_sibling_instance(nullptr, "ok", &widget), 0);
  EXPECT_EQ(_uif_get_last_error(nullptr, nullptr), 6);
  const char* message = nullptr;
  _uif_set_last_error(8, -1);
  EXPECT_EQ(_uif_get_last_error(nullptr, &message), 8);
  EXPECT_STREQ(message, "Circular reference.");
}

TEST_F(DbTest, ChildrenLists) {
  uifComponent* top = device("top");
  // Both are made without a parent and are not in made_, so this test has to destroy them itself.
  uifComponent* a = _uif_component_new("a", UIF_LIST);
  uifComponent* b = _uif_component_new("b", UIF_LIST);
  uifComponent* given[] = {a, nullptr, b};
  EXPECT_EQ(_uif_add_children(top, given, 0), 0);
  // Three pointers are given but the null between them is skipped, so two children result, in the
  // order given. A count of 0, as above, adds nothing and answers 0.
  EXPECT_EQ(_uif_add_children(top, given, 3), 1);
  uifComponent** list = nullptr;
  ASSERT_EQ(_uif_get_children(top, &list), 2);
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[1], b);
  EXPECT_EQ(_uif_remove_child(top, a), 1);
  EXPECT_EQ(_uif_remove_child(top, a), 1) << "an absent child changes nothing";
  ASSERT_EQ(_uif_get_children(top, &list), 1);
  EXPECT_EQ(_uif_remove_child(top, b), 1);
  EXPECT_EQ(top->children, nullptr) << "no empty list is kept";
  // The caller's pointer is reset too; otherwise it would go on pointing at the list that has just
  // been dropped.
  EXPECT_EQ(_uif_get_children(top, &list), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(_uif_remove_child(nullptr, b), 0);
  EXPECT_EQ(_uif_get_parent(nullptr), nullptr);
  EXPECT_EQ(_uif_get_class(nullptr), 0);
  // Removing a child only unlinks it. Both records still exist and no tree owns them any more.
  _uif_destroy_tree(&a);
  _uif_destroy_tree(&b);
}

TEST_F(DbTest, HidingMovesToTheHiddenSpaceUnlessTaken) {
  uifComponent* main = device("main", UIF_MAIN);
  uifComponent* popup = add("ask", UIF_POPUP, main);
  uifComponent* older = device("ask");
  ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, popup), 1);
  ASSERT_EQ(_uif_db_register(UIF_SPACE_HIDDEN, older), 1);
  // The hidden space already has an "ask", so the move is refused with the message of a duplicate
  // registration. Neither the live entry nor the link to main may be touched by then.
  std::string err = uif_stderr_of([&] { EXPECT_EQ(_uif_hide_device("ask", UIF_SPACE_LIVE), 0); });
  EXPECT_EQ(err, "UIF WARNING: Database: Component name <ask> has already been used\n");
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "ask"), popup) << "a refused hiding leaves it live";
  EXPECT_EQ(_uif_get_children(main, nullptr), 1);

  ASSERT_EQ(_uif_db_unregister(UIF_SPACE_HIDDEN, "ask"), 1);
  // With the name free, one call does three things: the popup leaves the live space, enters the
  // hidden one and is unlinked from its parent.
  EXPECT_EQ(_uif_hide_device("ask", UIF_SPACE_LIVE), 1);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "ask"), nullptr);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_HIDDEN, "ask"), popup);
  EXPECT_EQ(_uif_get_children(main, nullptr), 0);
  made_.push_back(popup);  // no longer part of main's tree
  err = uif_stderr_of([&] { EXPECT_EQ(_uif_hide_device("gone", UIF_SPACE_LIVE), 0); });
  EXPECT_EQ(err, "UIF WARNING: Database: Failed to hide component gone (not found)\n");
}

// Kept outside the fixture because the listener is a plain function and has no access to the test
// object. The test clears it before use.
std::vector<std::string> s_events;
void listen(uifComponent* component, int32_t event) {
  // The name is read during the call, so the record must still be intact when a "free" event is
  // sent.
  s_events.push_back(std::string(event == UIF_DESTROY_DEVICE ? "device " : "free ") +
                     component->name);
}

// Children are destroyed last to first, and each before its parent, giving ok, item, list, dlg.
// The listeners hear of the device once, ahead of everything else, and then of each record,
// including "never", which has no window and so is missing from the operations' log.
TEST_F(DbTest, DestroysChildrenFirstAndTellsTheListeners) {
  uifComponent* main = device("main", UIF_MAIN);
  uifComponent* top = add("dlg", UIF_POPUP, main);
  uifComponent* list = add("list", UIF_LIST, top);
  add("item", UIF_RADIO_BUTTON, list);
  add("ok", UIF_PUSH_BUTTON, top);
  add("never", UIF_NOTIFY, top);  // no operations: no window, no destroy call
  _uif_attr_list_append(&top->attributes, UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(u"x"));
  ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, top), 1);
  realise(top);
  // Counted after realise(), so it includes the four windows of dlg, list, item and ok. The later
  // check for live - 4 proves that each was released.
  int32_t live = fake_live_handles();
  // Removes the entries left by creation so that the log compared below holds destruction alone.
  fake_log_clear();
  s_events.clear();
  ASSERT_EQ(_uif_add_destroy_listener(&listen), 1);
  EXPECT_EQ(_uif_destroy_device(top, UIF_SPACE_LIVE), 1);
  EXPECT_EQ(fake_log(), (std::vector<std::string>{"destroy ok", "destroy item", "destroy list",
                                                  "destroy dlg"}));
  EXPECT_EQ(s_events, (std::vector<std::string>{"device dlg", "free never", "free ok",
                                                "free item", "free list", "free dlg"}));
  EXPECT_EQ(fake_live_handles(), live - 4);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "dlg"), nullptr);
  // The parent must forget the destroyed tree, or TearDown would reach it again through main.
  EXPECT_EQ(_uif_get_children(main, nullptr), 0);
  // Without this the listener would be called for the trees destroyed later as well.
  _uif_remove_destroy_listener(&listen);

  uifComponent* other = device("other");
  std::string err = uif_stderr_of([&] { EXPECT_EQ(_uif_destroy_device(other, 1), 0); });
  EXPECT_EQ(err, "UIF WARNING: Database: Failed to destroy component other (not found)\n");
  // A record of a registered name that is not the registered one stays put.
  uifComponent* twin = device("other");
  ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, twin), 1);
  // The name is registered, but for twin. Destruction compares the component itself and not just
  // its name, so other is refused and twin stays.
  err = uif_stderr_of([&] { EXPECT_EQ(_uif_destroy_device(other, UIF_SPACE_LIVE), 0); });
  EXPECT_EQ(err, "UIF WARNING: Database: Failed to destroy component other (not found)\n");
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "other"), twin);
  ASSERT_EQ(_uif_db_unregister(UIF_SPACE_LIVE, "other"), 1);
  // A device never realised has no handle: the records go, no operation runs.
  ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, other), 1);
  fake_log_clear();
  // Done before the call, because afterwards the pointer in made_ would refer to a destroyed tree
  // that TearDown destroys again.
  forget(other);
  EXPECT_EQ(_uif_destroy_device(other, UIF_SPACE_LIVE), 1);
  EXPECT_TRUE(fake_log().empty());
}

// Components are printed parent first, each under its dotted path, with the class as a number:
// UIF_POPUP is 40 and UIF_LIST is 26. How an attribute's value is printed depends on its code, so
// the list below takes one of each form.
TEST_F(DbTest, DumpPrintsTheTree) {
  uifComponent* top = device("dlg", UIF_POPUP);
  uifComponent* list = add("list", UIF_LIST, top);
  uifComponent* hidden = add("", UIF_PUSH_BUTTON, list);
  hidden->visibility = UIF_NOT_SHOWN;
  list->visibility = UIF_DEFAULT_AREA;
  _uif_attr_list_append(&top->attributes, UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(u"Title"));
  // The inherit bit is not printed as part of the number: the code appears as 36 with a star after
  // it.
  _uif_attr_list_append(&top->attributes, 36 | UIF_INHERIT_BIT, 12);
  _uif_attr_list_append(&top->attributes, 12288, 0);
  _uif_attr_list_append(&top->attributes, 2, 1);
  int32_t pair[2] = {3, -1};
  // For this code the value is the address of two integers, and both are printed.
  _uif_attr_list_append(&top->attributes, 290, reinterpret_cast<intptr_t>(pair));
  int32_t values[] = {1, 2};
  void* items = nullptr;
  xar_alloc_or_append(&items, 2, sizeof(int32_t), 1, values);
  _uif_attr_list_append(&top->attributes, 51, reinterpret_cast<intptr_t>(items));
  // Freed before the dump still reports 2 elements, so the attribute list must have taken its own
  // copy when the value was appended.
  XAR_FREE(&items);
  // No form is known for this code, so just the number is printed, without a line end. That is why
  // "Contents:" follows on the same line in the expected text.
  _uif_attr_list_append(&top->attributes, 9999, 0);
  std::string out = uif_stdout_of([&] { _uif_dump_component(top); });
  EXPECT_EQ(out,
            "NAME: dlg\nType: 40  [visible]\n"
            "Resource List:\n"
            "\t\t[1] Title\n"
            "\t\t[36*] 12\n"
            "\t\t[12288] (none)\n"
            "\t\t[2] ->0x1\n"
            "\t\t[290]  (3 , -1 )\n"
            "\t\t[51]  (2 elements)\n"
            "\t\t[9999] "
            "Contents:\n\t\tlist\n\n"
            "NAME: dlg.list\nType: 26  [Default Area]\n"
            "Resource List:\n\t\tnil\n"
            "Contents:\n\t\t\n\n"
            "NAME: dlg.list.[nul]\nType: 17  [NON-visible]\n"
            "Resource List:\n\t\tnil\n"
            "Contents:\n\t\tnil\n\n");
}

TEST_F(DbTest, SmallQueries) {
  uifComponent* menu = device("File", UIF_MENU);
  uifComponent* open = add("open", UIF_PUSH_BUTTON, menu);
  open->alias = _uif_dup_string("OpenFile");
  _uif_attr_list_append(&open->attributes, UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(u"Open..."));
  uifComponent* radio1 = add("r1", UIF_RADIO_BUTTON, menu);
  uifComponent* radio2 = add("r2", UIF_RADIO_BUTTON, menu);
  ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, menu), 1);

  // Device name and alias are both matched without regard to case. The same request in the
  // templates space fails because the menu is registered only as live.
  EXPECT_EQ(_uif_find_menu_item_by_alias("file", "openfile", UIF_SPACE_LIVE), open);
  EXPECT_EQ(_uif_find_menu_item_by_alias("file", "close", UIF_SPACE_LIVE), nullptr);
  EXPECT_EQ(_uif_find_menu_item_by_alias("file", "openfile", UIF_SPACE_TEMPLATES), nullptr);
  // The label is "Open...", so both the case and the trailing dots are ignored. Further text after
  // the dots, as in the next check, prevents a match.
  EXPECT_EQ(_uif_find_child_by_label(menu, u"OPEN"), open);
  EXPECT_EQ(_uif_find_child_by_label(menu, u"Open...x"), nullptr);
  // First means first among the radio buttons: r1 qualifies although the push button open comes
  // before it. A component of another class is not a radio at all and gives 0.
  EXPECT_EQ(_uif_is_first_radio(radio1), 1);
  EXPECT_EQ(_uif_is_first_radio(radio2), 0);
  EXPECT_EQ(_uif_is_first_radio(open), 0);

  struct PopupCase {
    int32_t class_id;
    int32_t blocking;  // -1: no Blocking attribute
    int kept;
  };
  // A popup is kept when it has no Blocking attribute or when the value is 1; with 2 it is not.
  // The last row shows that the class counts too, since a client with 1 is not kept.
  const PopupCase popups[] = {{UIF_POPUP, -1, 1}, {UIF_POPUP, 1, 1}, {UIF_POPUP, 2, 0},
                              {UIF_CLIENT, 1, 0}};
  for (const PopupCase& c : popups) {
    // The four devices can share a name because none of them is registered.
    uifComponent* popup = device("p", c.class_id);
    if (c.blocking >= 0) _uif_attr_list_append(&popup->attributes, UIF_ATTR_BLOCKING, c.blocking);
    EXPECT_EQ(_uif_is_kept_popup(popup), c.kept) << c.class_id << " " << c.blocking;
  }
  uifComponent* panel = device("panel", UIF_INPUT_PANEL);
  // Without a DataType attribute the answer is 3, and a null panel gives the same. An attribute,
  // once present, takes precedence.
  EXPECT_EQ(_uif_panel_data_type(panel), 3);
  EXPECT_EQ(_uif_panel_data_type(nullptr), 3);
  _uif_attr_list_append(&panel->attributes, UIF_ATTR_DATA_TYPE, 1);
  EXPECT_EQ(_uif_panel_data_type(panel), 1);
}

TEST_F(DbTest, HiddenCancelGetsTheHandle) {
  uifComponent* client = device("doc", UIF_CLIENT);
  uifComponent* cancel = add("cancel", UIF_PUSH_BUTTON, client);
  // add() gave the button a widget record. It is released here so that the binding has to create
  // one itself.
  rlsmem_and_null(&cancel->widget);
  // An arbitrary number that is stored and compared but never used as a real address.
  void* handle = reinterpret_cast<void*>(0x40);
  EXPECT_EQ(_uif_bind_cancel_widget(client, "ok", handle), 0);
  EXPECT_EQ(_uif_bind_cancel_widget(client, "cancel", handle), 0) << "a shown cancel is left";
  cancel->visibility = UIF_NOT_SHOWN;
  EXPECT_EQ(_uif_bind_cancel_widget(client, "cancel", handle), 1);
  ASSERT_NE(cancel->widget, nullptr);
  EXPECT_EQ(cancel->widget->handle, handle);
  // The answer is 1 again, but the first handle, 0x40, is kept and 0x80 ignored. A result of 1
  // therefore does not mean that the given handle was stored.
  EXPECT_EQ(_uif_bind_cancel_widget(client, "cancel", reinterpret_cast<void*>(0x80)), 1);
  EXPECT_EQ(cancel->widget->handle, handle) << "a stored handle stays";
  cancel->widget->handle = nullptr;  // not a handle of the fake: nothing to destroy
}

}  // namespace
