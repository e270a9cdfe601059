// Tests of component access: Modify and Inquire by name, record queries,
// safe text copies, path-form cell texts and the playback flags.
#include <gtest/gtest.h>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifmode.h"

namespace {

// Works on a small live tree, a popup with a push button and a command under it, that SetUp builds
// by hand and registers under the popup's name. The popup and button classes get the fake class
// operations, so each request that reaches them leaves a line in a shared log; the command stands
// for a class that handles neither modify nor inquire. The tests compare answers, printed warnings
// and that log, which shows whether a refused request was stopped before it reached the class.
// SetUp empties the log last, so that building the tree leaves no entries in it.
class AccessTest : public UifTest {
 protected:
  void SetUp() override {
    UifTest::SetUp();
    _uif_register_classes();
    uifClassOps ops = fake_class_ops();
    // The operations go in before make runs, because make asks for the class's widget record and
    // calls its create function at once.
    _uif_set_core_class_ops(UIF_POPUP, &ops);
    _uif_set_core_class_ops(UIF_PUSH_BUTTON, &ops);
    dialog_ = make("dialog", UIF_POPUP, nullptr);
    ok_ = make("ok", UIF_PUSH_BUTTON, dialog_);
    command_ = make("cmd", UIF_COMMAND, dialog_);
    // Only the popup is registered; the button and the command are found through it, by device
    // name and then component name.
    ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, dialog_), 1);
    fake_log_clear();
  }
  void TearDown() override {
    // The children were added to the dialog and get no release of their own, so they must not be
    // destroyed separately here.
    _uif_destroy_device(dialog_, UIF_SPACE_LIVE);
    UifTest::TearDown();
  }
  // The parent must be complete first, since its widget handle is passed to the child's create
  // function. A component without a parent is its own device, while a child takes its parent as
  // device, which fits only components directly under a window: "ok" gets dialog_ as both parent
  // and device.
  uifComponent* make(const char* name, int32_t class_id, uifComponent* parent) {
    uifComponent* component = _uif_component_new(name, class_id);
    component->parent = parent;
    component->device = parent != nullptr ? parent : component;
    component->widget = _uif_new_widget_record(class_id);
    // A class without a create function keeps the handle its new record came with.
    if (component->widget->create != nullptr) {
      component->widget->handle = component->widget->create(
          parent != nullptr ? parent->widget->handle : nullptr, name, component, nullptr, 0);
    }
    if (parent != nullptr) _uif_add_children(parent, &component, 1);
    return component;
  }
  uifComponent* dialog_ = nullptr;
  uifComponent* ok_ = nullptr;
  uifComponent* command_ = nullptr;
};

// The names are passed in capitals although the components were made in lower case, so the lookup
// must ignore case.
TEST_F(AccessTest, ModifyThenInquireByName) {
  // This is an array rather than a pointer to a literal because the test overwrites its first
  // letter after the call.
  ZelWchar label[] = u"Proceed";
  uifAttribute set[] = {{UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(label), 0},
                        {UIF_ATTR_SET_STATE, 1, 0}};
  EXPECT_EQ(Modify("DIALOG", "OK", UIF_SPACE_LIVE, set, 2), 1);
  label[0] = u'X';  // the class keeps its own copy
  intptr_t text = 0, state = 0, unset = -5;
  // For an inquiry each attribute's value holds the address that receives the answer. The text
  // comes back as a pointer to the class's own string, so it is not released here.
  uifAttribute get[] = {{UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(&text), 0},
                        {UIF_ATTR_SET_STATE, reinterpret_cast<intptr_t>(&state), 0},
                        {36, reinterpret_cast<intptr_t>(&unset), 0}};
  EXPECT_EQ(Inquire("dialog", "ok", UIF_SPACE_LIVE, get, 3), 1);
  ASSERT_NE(text, 0);
  EXPECT_EQ(zel_wstrcmp(reinterpret_cast<ZelWchar*>(text), u"Proceed"), 0);
  EXPECT_EQ(state, 1);
  // The variable started at -5, so 0 proves that an attribute nobody set is still answered.
  EXPECT_EQ(unset, 0);
  // The log shows the component's own lower-case name and the number of attributes handed over in
  // one call.
  EXPECT_EQ(fake_log(), (std::vector<std::string>{"modify ok 2", "inquire ok 3"}));
}

// A framework-made component refuses Modify but still answers Inquire, which the first two cases
// show on the same button. The others fail on a null device, an unknown component, the wrong space
// or a class without the operation; only the last of these stays silent.
TEST_F(AccessTest, RefusalsSayWhy) {
  // The mark is set with 5 and read back as 1, so the query answers a plain flag and not the
  // stored number.
  _uif_set_framework_made(ok_, 5);
  EXPECT_EQ(_uif_is_framework_made(ok_), 1);
  uifAttribute attribute{UIF_ATTR_SET_STATE, 1, 0};
  intptr_t state = -1;
  uifAttribute query{UIF_ATTR_SET_STATE, reinterpret_cast<intptr_t>(&state), 0};
  struct Case {
    // Modify and Inquire share one signature, so a single table can drive both through this
    // pointer.
    int (*call)(const char*, const char*, int32_t, uifAttribute*, int32_t);
    const char* device;
    const char* component;
    int32_t space;
    uifAttribute* attributes;
    int answer;
    const char* printed;
  };
  const Case cases[] = {
      {&Modify, "dialog", "ok", UIF_SPACE_LIVE, &attribute, 0,
       "UIF WARNING: Modify: (dialog,ok) uif_defined\n"},
      {&Inquire, "dialog", "ok", UIF_SPACE_LIVE, &query, 1, ""},
      {&Modify, nullptr, "ok", UIF_SPACE_LIVE, &attribute, 0, "UIF WARNING: Modify: null device\n"},
      {&Inquire, nullptr, "ok", UIF_SPACE_LIVE, &query, 0, "UIF WARNING: Inquire: null device\n"},
      {&Modify, "dialog", "nothing", UIF_SPACE_LIVE, &attribute, 0,
       "UIF WARNING: Modify: (dialog,nothing) not found\n"},
      {&Inquire, "dialog", "ok", UIF_SPACE_TEMPLATES, &query, 0,
       "UIF WARNING: Inquire: (dialog,ok) not found\n"},
      // A class without modify or inquire ignores the request.
      {&Modify, "dialog", "cmd", UIF_SPACE_LIVE, &attribute, 0, ""},
      {&Inquire, "dialog", "cmd", UIF_SPACE_LIVE, &query, 0, ""},
  };
  for (const Case& c : cases) {
    int answer = -1;
    std::string err = uif_stderr_of(
        [&] { answer = c.call(c.device, c.component, c.space, c.attributes, 1); });
    EXPECT_EQ(answer, c.answer) << c.printed;
    EXPECT_EQ(err, c.printed);
  }
  // Of the eight requests only the inquiry on the framework-made button reached a class function.
  // This is checked before the direct calls below, which could add entries.
  EXPECT_EQ(fake_log(), std::vector<std::string>{"inquire ok 1"});
  EXPECT_EQ(_uif_component_modify(dialog_, nullptr, 1), 0) << "a count without an array";
  // A null array is accepted when the count is 0, as there is nothing to read from it.
  EXPECT_EQ(_uif_component_modify(dialog_, nullptr, 0), 1);
  EXPECT_EQ(_uif_component_inquire(nullptr, &query, 1), 0);
}

TEST_F(AccessTest, RecordQueries) {
  int datum = 0;
  // The setter answers the datum it replaces: null on the first call, then &datum when null is
  // stored. The second call also leaves the button without a pointer to this local variable.
  EXPECT_EQ(_uif_set_class_data(ok_, &datum), nullptr);
  EXPECT_EQ(uif_set_class_data("dialog", "ok", nullptr), &datum);
  EXPECT_EQ(uif_set_class_data("dialog", "none", &datum), nullptr);
  EXPECT_EQ(_uif_set_class_data(nullptr, &datum), nullptr);
  EXPECT_EQ(uif_component_class("dialog", "ok", UIF_SPACE_LIVE), UIF_PUSH_BUTTON);
  // Class 0 means that no such component was found in that space.
  EXPECT_EQ(uif_component_class("dialog", "ok", UIF_SPACE_HIDDEN), 0);
  EXPECT_EQ(_uif_is_framework_made(nullptr), 0);
  uifComponent* menu = _uif_component_new("m", UIF_MENU);
  uifComponent* bar = _uif_component_new("t", UIF_TOOL_BAR);
  EXPECT_EQ(_uif_is_menu_or_toolbar(menu), 1);
  EXPECT_EQ(_uif_is_menu_or_toolbar(bar), 1);
  EXPECT_EQ(_uif_is_menu_or_toolbar(dialog_), 0);
  // These two were never registered or given a parent, so the fixture's TearDown would not reach
  // them.
  _uif_destroy_tree(&menu);
  _uif_destroy_tree(&bar);
}

// The maximum counts the terminating zero, and 0 means no limit: with 5, "0123456789" becomes
// "0123", while "0123" fits exactly and draws no warning. With 1 only the terminator fits, so the
// copy is empty. Unless line breaks are allowed, the text is cut before the first one; where they
// are allowed they count as ordinary characters, so "ab\ncdef" with 4 keeps "ab\n".
TEST_F(AccessTest, SafeCopies) {
  struct Case {
    const char16_t* text;
    int32_t maximum;
    int allow;
    const char16_t* copy;
    const char* printed;
  };
  const Case cases[] = {
      {u"0123456789", 5, 0, u"0123", "UIF WARNING: Invalid String - too long, truncated\n"},
      {u"0123", 5, 0, u"0123", ""},
      {u"0123456789", 0, 0, u"0123456789", ""},
      {u"0123456789", 1, 0, u"", "UIF WARNING: Invalid String - too long, truncated\n"},
      {u"ab\ncd", 0, 0, u"ab", "UIF WARNING: Invalid String - <CR> found in string, truncated\n"},
      {u"ab\rcd", 0, 0, u"ab", "UIF WARNING: Invalid String - <CR> found in string, truncated\n"},
      {u"ab\ncd", 0, 1, u"ab\ncd", ""},
      {u"ab\ncdef", 4, 1, u"ab\n", "UIF WARNING: Invalid String - too long, truncated\n"},
      {nullptr, 5, 0, u"", "UIF WARNING: Invalid String - NULL string found\n"},
  };
  for (const Case& c : cases) {
    ZelWchar* copy = nullptr;
    std::string err =
        uif_stderr_of([&] { copy = _uif_safe_wstring_copy(c.text, c.maximum, c.allow); });
    // Even a null text yields a new empty string, so a caller can release the result without
    // testing it.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(zel_wstrcmp(copy, c.copy), 0) << wstostr_static(copy);
    EXPECT_NE(copy, c.text);
    EXPECT_EQ(err, c.printed);
    rlsmem(copy);
  }
  // Unlike the safe copy, the plain copy hands a null text back as null.
  EXPECT_EQ(_uif_copy_wstring(nullptr), nullptr);
  const ZelWchar* texts[] = {u"a", nullptr, u"c"};
  EXPECT_EQ(_uif_copy_wstring_array(texts, 0), nullptr);
  EXPECT_EQ(_uif_copy_wstring_array(nullptr, 3), nullptr);
  ZelWchar** copies = _uif_copy_wstring_array(texts, 3);
  ASSERT_NE(copies, nullptr);
  ASSERT_EQ(XAR_COUNT(&copies), 3);
  EXPECT_EQ(zel_wstrcmp(copies[0], u"a"), 0);
  // A null entry keeps its place, so indexes in the copy match those in the source.
  EXPECT_EQ(copies[1], nullptr);
  EXPECT_NE(copies[2], texts[2]);
  // Each string is a block of its own and the array holds the only pointers to them, so they are
  // released before the array.
  for (int i = 0; i < 3; i++) rlsmem(copies[i]);
  XAR_FREE(&copies);
}

int32_t* s_file_columns = nullptr;
// Hands out the test's own list and not a copy. The hook receives only the table and the place for
// its answer, so the list reaches it through the variable above.
int file_columns(uifComponent*, int32_t** columns) {
  *columns = s_file_columns;
  return 1;
}

TEST_F(AccessTest, CellTextsInPathForm) {
  int32_t listed[] = {1, 3};
  int32_t* list = nullptr;
  xar_alloc_or_append(&list, 2, sizeof(int32_t), 1, listed);
  struct IndexCase {
    int32_t index;
    int answer;
  };
  // Indexes count from 0 but the list counts from 1: with 1 and 3 listed, index 0 stands for entry
  // 1 and index 2 for entry 3, while 1 and 3 stand for the unlisted 2 and 4.
  for (IndexCase c : {IndexCase{0, 1}, IndexCase{1, 0}, IndexCase{2, 1}, IndexCase{3, 0}}) {
    EXPECT_EQ(_uif_table_index_listed(nullptr, c.index, list), c.answer) << c.index;
  }
  EXPECT_EQ(_uif_table_index_listed(nullptr, 0, nullptr), 0);

  uifComponent* table = _uif_component_new("t", UIF_INPUT_TABLE);
  // The first number of a position is the column, counted from 1. Column 1 is in the list, so its
  // texts are converted; column 2 is not.
  uifCellPos first{1, 1}, second{2, 1};
  EXPECT_EQ(_uif_table_cell_text_copy(table, u"a/b", &first, 0), nullptr)
      << "no table data before the table's record";
  uifExtClassRecord record{};
  record.class_id = UIF_INPUT_TABLE;
  record.hooks.file_data_columns = &file_columns;
  ASSERT_EQ(_uif_register_ext_class(&record), 1);
  s_file_columns = list;
  struct Case {
    const uifCellPos* cell;
    int32_t direction;
    const char16_t* text;
    const char16_t* copy;
  };
  // Direction 0 turns forward slashes into backslashes and 1 does the reverse. In an unlisted
  // column the text is still copied, but unchanged.
  const Case cases[] = {
      {&first, 0, u"C:/kvx/bin", u"C:\\kvx\\bin"}, {&first, 1, u"kvx\\bin", u"kvx/bin"},
      {&second, 0, u"C:/kvx/bin", u"C:/kvx/bin"},  {&second, 1, u"a\\b", u"a\\b"},
  };
  for (const Case& c : cases) {
    ZelWchar* copy = _uif_table_cell_text_copy(table, c.text, c.cell, c.direction);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(zel_wstrcmp(copy, c.copy), 0) << wstostr_static(copy);
    rlsmem(copy);
  }
  EXPECT_EQ(_uif_table_cell_text_copy(table, nullptr, &first, 0), nullptr);
  // Cleared before the list is freed, so that a hook call while the table is destroyed cannot hand
  // out the released array.
  s_file_columns = nullptr;
  XAR_FREE(&list);
  _uif_destroy_tree(&table);
}

TEST_F(AccessTest, BackEndServices) {
  EXPECT_EQ(_uif_beep(), 1);
  EXPECT_EQ(_uif_update_windows(), 1);
  EXPECT_EQ(_uif_is_japanese_locale(), 0);
  EXPECT_EQ(fake_log(),
            (std::vector<std::string>{"NtBeep", "NtUpdateAllWindows", "NtIsJapaneseLocale"}));
  // Without a back end the services answer 0. The locale query answers 0 either way, so only the
  // log above shows that it was asked the first time.
  _uif_set_backend(nullptr);
  EXPECT_EQ(_uif_beep(), 0);
  EXPECT_EQ(_uif_is_japanese_locale(), 0);
}

// Both setters answer the previous value. Switching a mode on tells the back end nothing; ending
// playback does, and so does moving the step mode from 1 to 2.
TEST_F(AccessTest, PlaybackAndStepModeTellTheBackEnd) {
  EXPECT_EQ(_uif_set_trail_mode(1), 0);
  EXPECT_EQ(_uif_set_step_mode(1), 0);
  EXPECT_TRUE(fake_log().empty());
  EXPECT_EQ(_uif_get_trail_mode(), 1);
  EXPECT_EQ(_uif_set_trail_mode(0), 1);
  EXPECT_EQ(_uif_set_step_mode(2), 1);
  EXPECT_EQ(_uif_get_step_mode(), 2);
  EXPECT_EQ(fake_log(), (std::vector<std::string>{"NtEndTrailMode", "NtRemoveStepBox"}));
  // The step mode is kept outside the fixture, so it is put back for the tests that follow.
  _uif_set_step_mode(0);
}

}  // namespace
