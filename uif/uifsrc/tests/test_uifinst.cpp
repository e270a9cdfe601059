// Tests of instantiation and the defaults database: merge precedence,
// inheritance marks, containment, defaults levels, devices by name, reuse
// of kept popups, path texts, colours and fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/tests/res_fixture.h"
#include "uif/uifsrc/uifattr.h"

namespace {

// The helpers build template trees in memory and turn them into devices whose attributes the tests
// then read. top() makes a root template, child() hangs further ones under it, instantiate()
// produces the device and value() looks at one attribute of a component. made_ and live_ remember
// the roots and the devices so that TearDown can release them; a test that creates a device by
// another call has to destroy it itself.
class InstTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    ops_ = fake_class_ops();
    // Five class ids share one fake operations table. It is registered by address, and as a member
    // of the fixture it stays valid for the whole test.
    for (int32_t id : {UIF_POPUP, UIF_LAYOUT, UIF_LABEL, UIF_PUSH_BUTTON, UIF_MENU}) {
      _uif_set_core_class_ops(id, &ops_);
    }
    // As the installed defaults file does: one font for everything.
    uifAttribute font{UIF_ATTR_DEFAULT_FONT, reinterpret_cast<intptr_t>(u"System"), 0};
    // This entry takes up one slot of the defaults table before a test begins.
    // TheFortyFirstSlotIsNotCreated counts on it, and ColoursAndFontsFromTheGlobalDefaults starts
    // the table again to be rid of it.
    _uif_defaults_add(UIF_GLOBAL_DEFAULTS, &font, 1, 0);
  }
  void TearDown() override {
    // Devices go before the templates they were made from. The loop takes a reference because the
    // destroy call wants the address of the pointer.
    for (uifComponent*& d : live_) _uif_destroy_tree(&d);
    for (uifComponent* t : made_) _uif_template_free(t);
    ResTest::TearDown();
  }
  // The attributes travel as a pointer and a count, so the default empty vector simply gives a
  // count of 0. The template is entered in made_, and the test must not free it.
  uifComponent* top(const char* name, int32_t cls, std::vector<uifAttribute> a = {}) {
    uifComponent* t = _uif_template_new(name, cls, a.data(), static_cast<int32_t>(a.size()));
    made_.push_back(t);
    return t;
  }
  // The new component belongs to the parent's tree and is not entered in made_, where only root
  // templates are kept. The result comes back through the last argument, so c stays null if the
  // call sets nothing.
  uifComponent* child(uifComponent* parent, const char* name, int32_t cls,
                      std::vector<uifAttribute> a = {}) {
    uifComponent* c = nullptr;
    _uif_add_child(parent, name, cls, a.data(), static_cast<int32_t>(a.size()), nullptr, &c);
    return c;
  }
  // The device is recorded before the caller has checked it, so live_ can hold a null entry when
  // instantiation fails. A test may reuse its own variable for a second device, since the first
  // one is still in live_.
  uifComponent* instantiate(uifComponent* t, uifAttribute* const* inherited = nullptr) {
    uifComponent* d = _uif_instantiate(t, nullptr, nullptr, inherited, 0, nullptr, nullptr, 1);
    live_.push_back(d);
    return d;
  }
  // Answers -99 when the component has no such attribute, which keeps a missing attribute apart
  // from one whose value is 0. The mark tests rely on that difference.
  static intptr_t value(uifComponent* c, int32_t id) {
    intptr_t v = -99;
    _uif_attr_list_first(&c->attributes, id, &v);
    return v;
  }
  uifClassOps ops_;
  std::vector<uifComponent*> made_;
  std::vector<uifComponent*> live_;
};

// Each id settles one step of the order. 29 is 1 for the class and 9 globally, and ends as 1; 44
// is given only globally and ends as 7; 14 goes from 1 to the inherited 2; 36 goes through 1 and 2
// to the line's 3; 37 goes through 1, 2 and 3 to the 4 of the referenced template. A wrong order
// therefore shows up at the id of the step that was swapped.
TEST_F(InstTest, MergePrecedence) {
  // defaults < inherited < the referencing line < the referenced template
  uifAttribute defaults[] = {{29, 1, 0}, {14, 1, 0}, {36, 1, 0}, {37, 1, 0}};
  _uif_defaults_add(UIF_LAYOUT, defaults, 4, 0);
  uifAttribute global[] = {{44, 7, 0}, {29, 9, 0}};
  _uif_defaults_add(UIF_GLOBAL_DEFAULTS, global, 2, 0);
  uifComponent* inner = top("inner", UIF_LAYOUT, {{37, 4, 0}});
  uifComponent* popup = top("p", UIF_POPUP);
  uifComponent* line = child(popup, "line", UIF_LAYOUT, {{36, 3, 0}, {37, 3, 0}});
  // A reference takes two steps: the referenced template is hung under the line, and template_name
  // says which one it is. Its attributes then merge into the line's own component and no child
  // appears for it.
  _uif_add_children(line, &inner, 1);
  line->template_name = copy_of_s("inner");
  uifAttribute* inherited = nullptr;
  // The ids carry UIF_INHERIT_BIT here, while the checks below ask for the same ids without it.
  _uif_attr_list_append(&inherited, 14 | UIF_INHERIT_BIT, 2);
  _uif_attr_list_append(&inherited, 36 | UIF_INHERIT_BIT, 2);
  _uif_attr_list_append(&inherited, 37 | UIF_INHERIT_BIT, 2);
  uifComponent* d = instantiate(popup, &inherited);
  // The caller still owns the inherited list. As it is freed before the checks, the values found
  // below must be in the component's own list.
  _uif_attr_list_free(&inherited);
  ASSERT_NE(d, nullptr);
  uifComponent* placed = _uif_find_descendant(d, "line");
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->class_id, UIF_LAYOUT);
  EXPECT_EQ(value(placed, 29), 1);  // the class's default over the global one
  EXPECT_EQ(value(placed, 44), 7);  // a global default
  EXPECT_EQ(value(placed, 14), 2);
  EXPECT_EQ(value(placed, 36), 3);
  EXPECT_EQ(value(placed, 37), 4);
  EXPECT_EQ(_uif_get_children(placed, nullptr), 0);  // the reference is not a component
}

// The popup marks 14 with value 0, which passes through a, where nothing is said about it, down to
// deep. b sets 14 to 5 without a mark, and that ends the inheritance: under gets neither the 0 nor
// the 5, so value() answers -99.
TEST_F(InstTest, MarkedAttributesReachDescendantsUntilReplaced) {
  uifComponent* popup = top("p", UIF_POPUP, {{14 | UIF_INHERIT_BIT, 0, 0}});
  uifComponent* a = child(popup, "a", UIF_LAYOUT);
  child(a, "deep", UIF_LABEL);
  uifComponent* b = child(popup, "b", UIF_LAYOUT, {{14, 5, 0}});
  child(b, "under", UIF_LABEL);
  uifComponent* d = instantiate(popup);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(value(d, 14), 0);
  EXPECT_EQ(value(_uif_find_descendant(d, "deep"), 14), 0);
  EXPECT_EQ(value(_uif_find_descendant(d, "b"), 14), 5);
  EXPECT_EQ(value(_uif_find_descendant(d, "under"), 14), -99);
  // Marks are cleared in the components' own lists.
  EXPECT_NE(_uif_attr_list_find(&_uif_find_descendant(d, "deep")->attributes, 14), nullptr);
}

// Error 10 means that the parent takes children but not of this class, and 11 that it takes none,
// as for a push button or a list.
TEST_F(InstTest, ContainmentTable) {
  const struct {
    int32_t parent, child;
    int result;
    int32_t error;
  } cases[] = {
      {UIF_MAIN, UIF_MENU_BAR, 1, 0},       {UIF_MAIN, UIF_LABEL, 0, 10},
      {UIF_MENU_BAR, UIF_CASCADE_BUTTON, 1, 0}, {UIF_MENU_BAR, UIF_PUSH_BUTTON, 0, 10},
      {UIF_TOOL_BAR, UIF_COMMAND, 1, 0},    {UIF_MENU, UIF_LABEL, 1, 0},
      {UIF_MENU, UIF_MENU, 0, 10},          {UIF_POPUP, UIF_LIST, 1, 0},
      {UIF_POPUP, UIF_MENU, 0, 10},         {UIF_CLIENT, UIF_POPUP, 0, 10},
      {UIF_LAYOUT, UIF_LAYOUT, 1, 0},       {UIF_LAYOUT, UIF_TOOL_BAR, 0, 10},
      {UIF_PUSH_BUTTON, UIF_LABEL, 0, 11},  {UIF_LIST, UIF_LABEL, 0, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.parent) + " " + std::to_string(c.child));
    EXPECT_EQ(_uif_can_contain(c.parent, c.child), c.result);
    // Accepted pairs are checked for error 0 too. Several of them follow a refused pair, so an
    // accepted call has to clear the error the one before it left behind.
    EXPECT_EQ(_uif_get_last_error(nullptr, nullptr), c.error);
  }
}

// A refused child costs only itself: the device is still made and its other children are placed.
// The warning writes components as name@device, so m under popup p is m@p.
TEST_F(InstTest, RefusedChildrenAreLeftOutWithOneWarning) {
  uifComponent* popup = top("p", UIF_POPUP);
  child(popup, "m", UIF_MENU);
  child(popup, "fine", UIF_LABEL);
  uifComponent* d = nullptr;
  std::string err = uif_stderr_of([&] { d = instantiate(popup); });
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(err, "UIF WARNING: Warning: Component p@p cannot contain component m@p.\n");
  EXPECT_EQ(_uif_find_descendant(d, "m"), nullptr);
  EXPECT_NE(_uif_find_descendant(d, "fine"), nullptr);

  uifComponent* button = top("b", UIF_PUSH_BUTTON);
  child(button, "inside", UIF_LABEL);
  err = uif_stderr_of([&] { d = instantiate(button); });
  ASSERT_NE(d, nullptr);
  // The last error outlives the instantiation that succeeded, so a caller can learn from it that
  // something was left out.
  EXPECT_EQ(_uif_get_last_error(nullptr, nullptr), 11);
  EXPECT_EQ(_uif_get_children(d, nullptr), 0);
  EXPECT_EQ(err,
            "UIF WARNING: Warning: Component b@b cannot contain other components (inside@b).\n");
}

// A definition without conditions is level 0 and one for nt is level 1, while -1 means that it
// does not apply here, as for X11, for nt combined with vendor, or for an empty attribute list.
TEST_F(InstTest, DefaultsLevelsAndDuplicates) {
  const struct {
    const char16_t* first;
    const char16_t* second;
    int32_t count;
    int32_t level;
  } cases[] = {{nullptr, nullptr, 1, 0}, {u"nt", nullptr, 1, 1}, {u"NT", u"vendor", 1, -1},
               {u"X11", nullptr, 1, -1}, {nullptr, nullptr, 0, -1}};
  uifAttribute one{14, 0, 0};
  for (const auto& c : cases) {
    EXPECT_EQ(_uif_defaults_level(&one, c.count, c.first, c.second), c.level);
  }
  uifAttribute first{36, 1, 0}, second{36, 2, 0}, nt{36, 3, 0};
  _uif_defaults_add(UIF_LIST, &first, 1, 0);
  // At the same level the first definition wins, so 36 keeps the value 1 and the second one is
  // only reported. Level 1 then replaces it with 3.
  std::string err = uif_stderr_of([&] { _uif_defaults_add(UIF_LIST, &second, 1, 0); });
  EXPECT_EQ(err, "UIF WARNING: Duplicate Default Definition\n");
  EXPECT_EQ(_uif_defaults_of(UIF_LIST)[0].value, 1);
  _uif_defaults_add(UIF_LIST, &nt, 1, 1);
  EXPECT_EQ(_uif_defaults_of(UIF_LIST)[0].value, 3);
  _uif_defaults_add(UIF_LIST, &first, 1, 0);  // a lower level keeps the higher one
  EXPECT_EQ(_uif_defaults_of(UIF_LIST)[0].value, 3);
}

// The loop adds UIF_DEFAULT_SLOTS - 1 classes which, with the global slot, fill the table exactly.
// The last id that fits is 100 + UIF_DEFAULT_SLOTS - 2.
TEST_F(InstTest, TheFortyFirstSlotIsNotCreated) {
  uifAttribute a{14, 1, 0};
  // The global defaults hold one slot already.
  for (int32_t k = 0; k < UIF_DEFAULT_SLOTS - 1; k++) _uif_defaults_add(100 + k, &a, 1, 0);
  // The answer is 1 although nothing was stored; the lookup on the next line is what shows that
  // class 500 has no defaults.
  EXPECT_EQ(_uif_defaults_add(500, &a, 1, 0), 1);
  EXPECT_EQ(_uif_defaults_of(500), nullptr);
  EXPECT_NE(_uif_defaults_of(100 + UIF_DEFAULT_SLOTS - 2), nullptr);
}

// The first argument names the resource, looked up as dlg.res, and the second the device. Device
// names are unique among the live ones, so asking for "first" twice gives null and an error
// instead of a second device.
TEST_F(InstTest, DevicesByNameAndKeptPopups) {
  write("user", "dlg.res", "Popup\nl L Label\n");
  uifComponent* d = nullptr;
  std::string err = uif_stderr_of([&] { d = _uif_create_device("dlg", "first", UIF_SPACE_LIVE); });
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "first"), d);
  EXPECT_STREQ(d->name, "first");
  EXPECT_NE(d->widget, nullptr);
  err = uif_stderr_of([&] { EXPECT_EQ(_uif_create_device("dlg", "first", UIF_SPACE_LIVE), nullptr); });
  EXPECT_EQ(err, "UIF *ERROR*: Resource name not unique.\n");
  err = uif_stderr_of([&] { EXPECT_EQ(_uif_create_device("nosuch", "x", UIF_SPACE_LIVE), nullptr); });
  EXPECT_EQ(err,
            "UIF WARNING: Failed to find resource file nosuch.res .\n"
            "UIF WARNING: Named resource not found.\n");
  // A popup kept on close comes back as the same record.
  ASSERT_EQ(_uif_hide_device("first", UIF_SPACE_LIVE), 1);
  uifComponent* again = _uif_create_device("dlg", "first", UIF_SPACE_LIVE);
  EXPECT_EQ(again, d);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_HIDDEN, "first"), nullptr);
  // This device did not come from instantiate(), so it is not in live_ and has to be destroyed
  // here.
  EXPECT_EQ(_uif_destroy_device(d, UIF_SPACE_LIVE), 1);
}

// One call enters two things under the same name, a template in the template space and a device in
// the live space. The names do not clash because each space is searched on its own.
TEST_F(InstTest, InstantiateByNameWithAttributes) {
  uifAttribute a[] = {{14, 0, 0}};
  uifComponent* d = nullptr;
  EXPECT_EQ(_uif_instantiate_template("made", UIF_POPUP, a, 1, nullptr, &d), 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "made"), d);
  EXPECT_NE(_uif_db_find(UIF_SPACE_TEMPLATES, "made"), nullptr);
  EXPECT_EQ(value(d, 14), 0);
  EXPECT_NE(_uif_find_descendant(d, "cancel"), nullptr);  // prepared as a popup
  EXPECT_EQ(_uif_destroy_device(d, UIF_SPACE_LIVE), 1);
}

// All three components carry attribute 12288 and a text with a slash. num alone adds 78 with value
// 1, and its 1/2 stays as written, while a/b/c and d/e get backslashes.
TEST_F(InstTest, PathTextsTurnNative) {
  uifComponent* popup = top("p", UIF_POPUP, {{12288, 0, 0}, {15, reinterpret_cast<intptr_t>(u"a/b/c"), 0}});
  child(popup, "num", UIF_INPUT_PANEL,
        {{12288, 0, 0}, {78, 1, 0}, {16, reinterpret_cast<intptr_t>(u"1/2"), 0}});
  child(popup, "txt", UIF_INPUT_PANEL,
        {{12288, 0, 0}, {16, reinterpret_cast<intptr_t>(u"d/e"), 0}});
  uifComponent* d = instantiate(popup);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->path_form_value, 1);
  EXPECT_EQ(narrow_of(reinterpret_cast<ZelWchar*>(value(d, 15))), "a\\b\\c");
  EXPECT_EQ(narrow_of(reinterpret_cast<ZelWchar*>(value(_uif_find_descendant(d, "num"), 16))), "1/2");
  EXPECT_EQ(narrow_of(reinterpret_cast<ZelWchar*>(value(_uif_find_descendant(d, "txt"), 16))), "d\\e");
}

// The pair under 290 reaches the item of a menu, for its window and its input colours alike. The
// pair under 293 reaches the input colours of a popup, whose window colours stay at -1 as no pair
// is given for them. Of the fonts, the default for 80 even displaces the item's own 81, with a
// warning; 0x51 in its text is 81.
TEST_F(InstTest, ColoursAndFontsFromTheGlobalDefaults) {
  int32_t menu_pair[2] = {2, 3};
  int32_t input_pair[2] = {4, 5};
  uifAttribute global[] = {{290, reinterpret_cast<intptr_t>(menu_pair), 0},
                           {293, reinterpret_cast<intptr_t>(input_pair), 0},
                           {80, reinterpret_cast<intptr_t>(u"Plain"), 0},
                           {82, reinterpret_cast<intptr_t>(u"MenuFace"), 0}};
  _uif_defaults_init();  // without the fixture's font
  _uif_defaults_add(UIF_GLOBAL_DEFAULTS, global, 4, 0);
  uifComponent* menu = top("m", UIF_MENU);
  child(menu, "item", UIF_PUSH_BUTTON, {{81, reinterpret_cast<intptr_t>(u"Mine"), 0}});
  uifComponent* d = nullptr;
  std::string err = uif_stderr_of([&] { d = instantiate(menu); });
  ASSERT_NE(d, nullptr);
  uifComponent* item = _uif_find_descendant(d, "item");
  EXPECT_EQ(item->window_colors[0], 2);
  EXPECT_EQ(item->input_colors[1], 3);
  EXPECT_EQ(narrow_of(reinterpret_cast<ZelWchar*>(value(item, 83))), "MenuFace");
  EXPECT_EQ(narrow_of(reinterpret_cast<ZelWchar*>(value(item, 81))), "Plain");
  EXPECT_EQ(narrow_of(reinterpret_cast<ZelWchar*>(value(d, 82))), "MenuFace");
  EXPECT_EQ(err,
            "UIF WARNING: Font 0x51 set in resource file for item over-riding Mine by default "
            "Plain\n");
  uifComponent* popup = top("p", UIF_POPUP);
  uifComponent* p = instantiate(popup);
  EXPECT_EQ(p->input_colors[0], 4);
  EXPECT_EQ(p->window_colors[0], -1);
  // Just two fonts were defined, so the label font falls back to Plain, the one given under 80.
  EXPECT_EQ(uif_stdout_of([] { _uif_print_fonts(); }),
            "\nBest Fonts from Database\nBest User Font: Plain\nBest Menu Font: MenuFace\n"
            "Best Label Font: Plain\n");
}

// Texts are compared without regard to case, so "cancel" collides with "Cancel". The first
// translation is kept, and a text that has none comes back unchanged.
TEST_F(InstTest, TranslationTable) {
  EXPECT_EQ(_uif_add_translation(u"Cancel", u"Abbrechen"), 1);
  std::string err = uif_stderr_of([] { EXPECT_EQ(_uif_add_translation(u"cancel", u"Nein"), 0); });
  EXPECT_NE(err.find("String cancel has two translations in the system file."), std::string::npos);
  EXPECT_EQ(narrow_of(_uif_translate_text(u"CANCEL")), "Abbrechen");
  EXPECT_EQ(narrow_of(_uif_translate_text(u"Ok")), "Ok");
}

}  // namespace

namespace {

// Colours have to be defined before the defaults are allocated, since allocation locks the colour
// database and a later define answers -1.
TEST_F(InstTest, DefaultColoursAreAllocatedThenLocked) {
  int32_t red = _uif_color_define(UIF_COLOR_NAMED, u"red", nullptr);
  int32_t half[2] = {red, -1};
  uifAttribute global[] = {{UIF_ATTR_DEFAULT_COLOR, reinterpret_cast<intptr_t>(half), 0}};
  _uif_defaults_add(UIF_GLOBAL_DEFAULTS, global, 1, 0);
  int32_t fg = 0, bg = 0;
  _uif_default_colors(292, &fg, &bg);  // no entry of its own: DefaultColor's pair
  EXPECT_EQ(fg, red);
  EXPECT_EQ(bg, -1);
  // One half of the pair cannot be allocated and the other is no colour id at all. Each gives its
  // own warning, and neither keeps the database from being locked.
  std::string err = uif_stderr_of([] { _uif_colors_allocate_defaults(); });
  EXPECT_EQ(err,
            "UIF WARNING: Unable to allocate color red\n"
            "UIF WARNING: Invalid color id -1\n");
  err = uif_stderr_of([] { EXPECT_EQ(_uif_color_define(UIF_COLOR_NAMED, u"blue", nullptr), -1); });
  EXPECT_EQ(err, "UIF WARNING: Color database is locked\n");
}

}  // namespace

namespace {

// Names are unique within a device, whatever their case. The Field under "one" comes first, so the
// one under "two" is dropped and so is FIELD at the top, which leaves the popup with just its two
// layouts.
TEST_F(InstTest, ANameAlreadyInTheDeviceIsSkippedSilently) {
  uifComponent* inner = top("inner", UIF_LAYOUT);
  child(inner, "Field", UIF_LABEL);
  uifComponent* popup = top("p", UIF_POPUP);
  for (const char* place : {"one", "two"}) {
    uifComponent* line = child(popup, place, UIF_LAYOUT);
    _uif_add_children(line, &inner, 1);
    line->template_name = copy_of_s("inner");
  }
  child(popup, "FIELD", UIF_LABEL);
  uifComponent* d = nullptr;
  std::string err = uif_stderr_of([&] { d = instantiate(popup); });
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(err, "");
  EXPECT_EQ(_uif_get_children(_uif_find_descendant(d, "one"), nullptr), 1);
  EXPECT_EQ(_uif_get_children(_uif_find_descendant(d, "two"), nullptr), 0);
  EXPECT_EQ(_uif_get_children(d, nullptr), 2);  // the second spelling of Field too
  // Instantiated into an existing device, the tree itself is searched.
  uifComponent* field = _uif_find_descendant(inner, "Field");
  // The third argument is the existing device. It already has a Field, so the call makes nothing
  // and answers null.
  EXPECT_EQ(_uif_instantiate(field, nullptr, d, nullptr, 0, "x", nullptr, 1), nullptr);
}

}  // namespace
