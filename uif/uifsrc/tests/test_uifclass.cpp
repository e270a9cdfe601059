// Tests of the class registry, its reasons, the stand-by operations and
// the registration of outside classes.
#include <gtest/gtest.h>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/uifsrc/uifcallback.h"

namespace {

using ClassTest = UifTest;

// What the registry should hold for one class. The order of the reasons matters, because the first
// one is the default reason; an empty list stands for a default of -1.
struct RowCase {
  int32_t id;
  const char* name;
  int32_t widget, references_entity, entity_file;
  std::vector<int32_t> reasons;
};

// The rows stand in registration order, which is not the order of the ids: 44 follows 17, for
// example. A class added to the registry needs its row at the same position here.
const std::vector<RowCase>& expected_rows() {
  static const std::vector<RowCase> rows = {
      {14, "Separator", 1, 0, 0, {}},     {15, "Sash", 1, 0, 0, {}},
      {16, "Label", 1, 0, 0, {}},         {17, "PushButton", 1, 0, 0, {1, 256, 257}},
      {44, "PopupDefer", 1, 0, 0, {}},    {18, "ToggleButton", 1, 0, 0, {1}},
      {19, "CheckButton", 1, 0, 0, {1}},  {20, "RadioButton", 1, 0, 0, {1, 258}},
      {21, "CascadeButton", 1, 1, 0, {1}}, {22, "OptionButton", 1, 0, 0, {5, 1}},
      {23, "PopupButton", 1, 1, 0, {1, 256, 257}}, {24, "InputPanel", 1, 0, 0, {6}},
      {45, "DisplayPanel", 1, 0, 0, {}},  {42, "TextArea", 1, 0, 0, {}},
      {25, "InputTable", 1, 0, 0, {1, 3, 8, 9, 10}}, {26, "List", 1, 0, 0, {1, 3}},
      {27, "Prompt", 1, 0, 0, {6}},       {28, "Message", 1, 0, 0, {}},
      {29, "Error", 1, 0, 0, {}},         {30, "Info", 1, 0, 0, {}},
      {31, "Question", 1, 0, 0, {}},      {32, "Warning", 1, 0, 0, {}},
      {33, "Working", 1, 0, 0, {}},       {34, "Menu", 0, 0, 1, {}},
      {35, "MenuBar", 0, 0, 1, {}},       {48, "Command", 0, 0, 0, {}},
      {36, "ToolBar", 0, 0, 1, {}},       {37, "Layout", 0, 0, 1, {}},
      {47, "Scrollbar", 1, 0, 0, {1}},    {38, "Main", 0, 0, 1, {1}},
      {39, "Dialog", 0, 0, 0, {}},        {40, "Popup", 0, 0, 0, {1}},
      {41, "Client", 0, 0, 0, {1}},       {46, "Graphics", 1, 0, 0, {260, 261}},
      {50, "Pixmap", 1, 0, 0, {260}},     {49, "Notify", 0, 0, 0, {259}},
      {51, "Gauge", 1, 0, 0, {}},         {53, "Tree", 1, 0, 0, {1, 3}},
      {52, "Graph", 1, 0, 0, {1, 3}},
  };
  return rows;
}

TEST_F(ClassTest, RegistersTheRowsInOrderWithFlagsAndReasons) {
  _uif_register_classes();
  ASSERT_EQ(_uif_class_count(), UIF_CLASS_ROWS);
  const auto& rows = expected_rows();
  // Both sizes are asserted before the loop, so a missing row stops the test instead of letting
  // rows[i] run past the end.
  ASSERT_EQ(rows.size(), static_cast<size_t>(UIF_CLASS_ROWS));
  for (int32_t i = 0; i < UIF_CLASS_ROWS; i++) {
    const RowCase& row = rows[i];
    const uifComponentClass* entry = _uif_class_entry(i);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, row.id) << i;
    EXPECT_STREQ(entry->name, row.name);
    // The wide name is compared with the narrow one ignoring case, so this check does not fix its
    // spelling the way the check on the narrow name does.
    EXPECT_EQ(zel_wstricmp_str(entry->wide_name, row.name), 0) << row.name;
    EXPECT_EQ(_uif_class_is_widget(row.id), row.widget) << row.name;
    EXPECT_EQ(_uif_class_references_entity(row.id), row.references_entity) << row.name;
    EXPECT_EQ(_uif_class_needs_entity_file(row.id), row.entity_file) << row.name;
    // For OptionButton, with reasons 5 and 1, the default is 5; for Label, which has none, it is
    // -1.
    EXPECT_EQ(_uif_default_reason(row.id), row.reasons.empty() ? -1 : row.reasons[0]) << row.name;
    for (int32_t reason : row.reasons) EXPECT_TRUE(_uif_class_has_reason(row.id, reason));
    EXPECT_FALSE(_uif_class_has_reason(row.id, 4)) << "nothing accepts the trail-only reason";
  }
  EXPECT_EQ(_uif_default_reason(UIF_OPTION_BUTTON), 5);
  // List already got reason 3 from its row, so adding it again is refused with 0.
  EXPECT_EQ(_uif_add_callback_reason(UIF_LIST, 3), 0) << "a reason is kept once";
}

// Unknown, empty and null names all give -1. In the other direction, an id without a class gives a
// null name, which callers must check before using it.
TEST_F(ClassTest, ClassIdsByNameIgnoreCase) {
  _uif_register_classes();
  struct Case {
    const char16_t* name;
    int32_t id;
  };
  const Case cases[] = {{u"pushbutton", 17}, {u"PUSHBUTTON", 17}, {u"popupdefer", 44},
                        {u"Graph", 52},      {u"NoSuchClass", -1}, {u"", -1}};
  for (const Case& c : cases) EXPECT_EQ(_uif_class_id(c.name), c.id) << wstostr_static(c.name);
  EXPECT_EQ(_uif_class_id(nullptr), -1);
  EXPECT_STREQ(_uif_class_name(22), "OptionButton");
  EXPECT_EQ(_uif_class_name(99), nullptr);
}

TEST_F(ClassTest, UnregisteredIdsGetTheStandBy) {
  _uif_register_classes();
  EXPECT_EQ(_uif_class_is_widget(99), 1);
  EXPECT_EQ(_uif_class_references_entity(99), 1);
  EXPECT_EQ(_uif_class_needs_entity_file(99), 1);
  const char* head = "****************\n**********************DUMMY DEP ";
  void* made = reinterpret_cast<void*>(1);
  std::string out = uif_stdout_of([&] { made = _uif_class_create(99)(nullptr, "x", nullptr,
                                                                     nullptr, 0); });
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(out, std::string(head) + "CREATE FUNC CALLED\n");
  struct Case {
    const char* word;
    // The operations differ in their parameters, so each is wrapped in a lambda without captures,
    // which converts to this one plain function pointer type.
    int (*call)();
  };
  const Case cases[] = {
      {"MODIFY", [] { return _uif_class_modify(99)(nullptr, nullptr, nullptr, 0); }},
      {"INQUIRE", [] { return _uif_class_inquire(99)(nullptr, nullptr, nullptr, 0); }},
      {"MANAGE", [] { return _uif_class_manage(99)(nullptr, nullptr); }},
      {"UNMANAGE", [] { return _uif_class_unmanage(99)(nullptr, nullptr); }},
      {"DESTROY", [] { return _uif_class_destroy(99)(nullptr, nullptr); }},
  };
  for (const Case& c : cases) {
    // Starting from 0 shows that the -1 was returned by the call. The output must match the banner
    // exactly, so MODIFY has to end in "DUMMY DEP MODIFY FUNC CALLED" and a newline.
    int answer = 0;
    out = uif_stdout_of([&] { answer = c.call(); });
    EXPECT_EQ(answer, -1) << c.word;
    EXPECT_EQ(out, std::string(head) + c.word + " FUNC CALLED\n");
  }
}

TEST_F(ClassTest, MissingOperationsAreNoneNotTheStandBy) {
  _uif_register_classes();
  EXPECT_EQ(_uif_class_create(UIF_NOTIFY), nullptr);
  EXPECT_EQ(_uif_class_modify(UIF_NOTIFY), nullptr);
  EXPECT_EQ(_uif_class_destroy(UIF_NOTIFY), nullptr);
  EXPECT_EQ(_uif_class_modify(UIF_COMMAND), nullptr);
  EXPECT_EQ(_uif_class_inquire(UIF_COMMAND), nullptr);
  // Core-side classes take their module's operations; outside classes have
  // nothing until their modules register.
  EXPECT_NE(_uif_class_create(UIF_PUSH_BUTTON), nullptr);
  EXPECT_EQ(_uif_class_create(UIF_INPUT_TABLE), nullptr);
  // Scrollbar has a manage operation at this point because that one comes from the back end, not
  // from a class module.
  EXPECT_EQ(_uif_class_manage(UIF_SCROLLBAR), fake_backend_table().Nt_standard_manage);
}

// Compares function pointers fetched from the registry with those of the fake back end, which
// works only while the fixture installs a back end with the same entries.
TEST_F(ClassTest, BackEndOperationsFillTheirRows) {
  _uif_register_classes();
  uifBackend fake = fake_backend_table();
  struct Case {
    int32_t id;
    uifCreateOp create;
    uifModifyOp modify;
    uifUnmanageOp unmanage;
    uifDestroyOp destroy;
  };
  // Several classes share functions: Sash is created by the Separator function, and ToggleButton
  // uses the CheckButton create and destroy. Info differs in taking its create function from the
  // core and the rest from the back end.
  const Case cases[] = {
      {UIF_SEPARATOR, fake.NtCreateSeparator, fake.Nt_standard_modify, fake.NtUnmanageSeparator,
       fake.Nt_standard_destroy},
      {UIF_SASH, fake.NtCreateSeparator, fake.Nt_standard_modify, fake.Nt_standard_unmanage,
       fake.Nt_standard_destroy},
      {UIF_LABEL, fake.NtCreateLabel, fake.NtModifyButton, fake.Nt_standard_unmanage,
       fake.Nt_standard_destroy},
      {UIF_TOGGLE_BUTTON, fake.NtCreateCheckButton, fake.NtModifyButton,
       fake.Nt_standard_unmanage, fake.NtDestroyCheckButton},
      {UIF_POPUP_BUTTON, fake.NtCreatePopupButton, fake.Nt_standard_modify,
       fake.Nt_standard_unmanage, fake.NtDestroyPopupButton},
      {UIF_TEXT_AREA, fake.NtCreateTextArea, fake.NtModifyTextArea, fake.Nt_standard_unmanage,
       fake.NtDestroyTextArea},
      {UIF_WARNING, fake.NtCreateWarning, fake.NtModifyMessageArea, fake.Nt_standard_unmanage,
       fake.Nt_standard_destroy},
      {UIF_LAYOUT, fake.NtCreateLayout, fake.Nt_standard_modify, fake.Nt_standard_unmanage,
       fake.Nt_standard_destroy},
      {UIF_MAIN, fake.NtCreateMainWindow, fake.NtModifyMainWindow, fake.Nt_standard_unmanage,
       fake.Nt_standard_destroy},
      {UIF_INFO, &_uif_no_window_create, fake.Nt_standard_modify, fake.Nt_standard_unmanage,
       fake.Nt_standard_destroy},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_uif_class_create(c.id), c.create) << c.id;
    EXPECT_EQ(_uif_class_modify(c.id), c.modify) << c.id;
    EXPECT_EQ(_uif_class_unmanage(c.id), c.unmanage) << c.id;
    EXPECT_EQ(_uif_class_destroy(c.id), c.destroy) << c.id;
  }
  EXPECT_EQ(_uif_class_inquire(UIF_TEXT_AREA), fake.NtInquireTextArea);

  // Without a back end the back end's entries are none.
  _uif_set_backend(nullptr);
  // Removing the back end takes effect without registering the classes again. The back end's
  // functions become null, while the create function of Info stays because it belongs to the core.
  EXPECT_EQ(_uif_class_create(UIF_LABEL), nullptr);
  EXPECT_EQ(_uif_class_modify(UIF_INFO), nullptr);
  EXPECT_EQ(_uif_class_create(UIF_INFO), &_uif_no_window_create);
}

// Setting the operations of just two classes changes five rows, so PopupDefer, DisplayPanel and
// Prompt follow the class whose module they share.
TEST_F(ClassTest, CoreModulesFillSharedRows) {
  _uif_register_classes();
  uifClassOps ops = fake_class_ops();
  _uif_set_core_class_ops(UIF_PUSH_BUTTON, &ops);
  _uif_set_core_class_ops(UIF_INPUT_PANEL, &ops);
  for (int32_t id : {UIF_PUSH_BUTTON, UIF_POPUP_DEFER, UIF_INPUT_PANEL, UIF_DISPLAY_PANEL,
                     UIF_PROMPT}) {
    EXPECT_EQ(_uif_class_create(id), ops.create) << id;
    EXPECT_EQ(_uif_class_manage(id), ops.manage) << id;
  }
  // List keeps a create function of its own, which shows that the change did not spread to
  // unrelated classes.
  EXPECT_NE(_uif_class_create(UIF_LIST), ops.create);
  EXPECT_NE(_uif_class_create(UIF_LIST), nullptr);
  // A module registered before the table is filled is taken in by it.
  _uif_classes_reset();
  // The order is the point here: after the reset the operations are set first and the table is
  // filled second. Registration must pick up operations that are already waiting instead of
  // overwriting them.
  _uif_set_core_class_ops(UIF_SCROLLBAR, &ops);
  _uif_register_classes();
  EXPECT_EQ(_uif_class_create(UIF_SCROLLBAR), ops.create);
  EXPECT_EQ(_uif_class_manage(UIF_SCROLLBAR), fake_backend_table().Nt_standard_manage)
      << "the Scrollbar shows and hides through the standard operations";
}

// Both fake hooks below count into this variable, so its value shows whether a call reached a hook
// or was answered without one.
int s_hook_calls = 0;
// Returns the new count, so the first call after the counter is cleared must answer 1.
int count_reset(uifComponent*) { return ++s_hook_calls; }
// Hands its name argument back as the node, which lets the test see that the argument arrived and
// the result was passed through.
void* find_node(uifComponent*, const char* name) {
  s_hook_calls++;
  return const_cast<char*>(name);
}

// Runs through the life of an outside class: first the answers without a record, then a full
// record for InputTable, then a record with a single hook for Tree, and last the records that are
// refused.
TEST_F(ClassTest, OutsideRecordFillsItsRowAndTrailRows) {
  _uif_register_classes();
  uifComponent* table = _uif_component_new("table", UIF_INPUT_TABLE);
  uifComponent* tree = _uif_component_new("tree", UIF_TREE);
  // Before the record: no operations, no rows, inert hooks.
  EXPECT_EQ(_uif_ext_playback_code(UIF_INPUT_TABLE, 4), UIF_STEP_NO_ROW);
  EXPECT_EQ(_uif_ext_trail_row(UIF_INPUT_TABLE, 4), nullptr);
  EXPECT_EQ(_uif_ext_reset_string_items(table), 0);
  EXPECT_EQ(_uif_ext_find_node(tree, "n"), nullptr);
  // Starts as a non-null pointer so that the null checked below must have been written by the
  // call, even though it reports 0 names.
  ZelWchar* const* names = reinterpret_cast<ZelWchar* const*>(1);
  EXPECT_EQ(_uif_ext_row_names(table, &names), 0);
  EXPECT_EQ(names, nullptr);

  // The record takes only the address and count of these arrays. They are static so that they stay
  // valid for look-ups made after registration, and the counts set below must match their lengths.
  static const uifTrailRow rows[] = {{4, nullptr, nullptr, nullptr, UIF_STEP_APPLY_DISPATCH},
                                     {8, nullptr, nullptr, nullptr, UIF_STEP_APPLY}};
  static const uifTrailV1Row v1_rows[] = {{4, UIF_STEP_APPLY_DISPATCH, nullptr, nullptr}};
  uifClassOps ops = fake_class_ops();
  // Value initialisation leaves every member not set below at null or zero, so reset_string_items
  // is the only hook this record supplies.
  uifExtClassRecord record{};
  record.class_id = UIF_INPUT_TABLE;
  record.create = ops.create;
  record.modify = ops.modify;
  record.inquire = ops.inquire;
  record.manage = ops.manage;
  record.unmanage = ops.unmanage;
  record.destroy = ops.destroy;
  record.trail_rows = rows;
  record.trail_row_count = 2;
  record.trail_v1_rows = v1_rows;
  record.trail_v1_row_count = 1;
  record.hooks.reset_string_items = &count_reset;
  ASSERT_EQ(_uif_register_ext_class(&record), 1);
  EXPECT_EQ(_uif_class_create(UIF_INPUT_TABLE), ops.create);
  EXPECT_EQ(_uif_class_unmanage(UIF_INPUT_TABLE), ops.unmanage);
  EXPECT_EQ(_uif_class_create(UIF_TREE), nullptr) << "other outside classes stay empty";
  EXPECT_EQ(_uif_ext_playback_code(UIF_INPUT_TABLE, 4), UIF_STEP_APPLY_DISPATCH);
  EXPECT_EQ(_uif_ext_playback_code(UIF_INPUT_TABLE, 8), UIF_STEP_APPLY);
  // Having a record is not enough: number 3 is in neither row of this table, so the answer is the
  // same as before registration. The v1 rows form a separate table that holds number 4 alone.
  EXPECT_EQ(_uif_ext_playback_code(UIF_INPUT_TABLE, 3), UIF_STEP_NO_ROW);
  ASSERT_NE(_uif_ext_trail_v1_row(UIF_INPUT_TABLE, 4), nullptr);
  EXPECT_EQ(_uif_ext_trail_v1_row(UIF_INPUT_TABLE, 1), nullptr);
  // Clears the counter so that the calls below can be counted exactly: the InputTable hook makes
  // it 1, and the Tree query, still without a record, leaves it there.
  s_hook_calls = 0;
  EXPECT_EQ(_uif_ext_reset_string_items(table), 1);
  EXPECT_EQ(_uif_ext_reset_string_items(tree), 0) << "hooks go by the component's class";
  EXPECT_EQ(s_hook_calls, 1);

  uifExtClassRecord tree_record{};
  tree_record.class_id = UIF_TREE;
  tree_record.hooks.find_node = &find_node;
  ASSERT_EQ(_uif_register_ext_class(&tree_record), 1);
  EXPECT_STREQ(static_cast<const char*>(_uif_ext_find_node(tree, "n")), "n");
  // The counter goes from 1 to 2, so the node search called its hook exactly once.
  EXPECT_EQ(s_hook_calls, 2);

  // List is not accepted as an outside class, so registration returns 0 even though the id itself
  // is registered. A null record is refused in the same way.
  uifExtClassRecord wrong{};
  wrong.class_id = UIF_LIST;
  EXPECT_EQ(_uif_register_ext_class(&wrong), 0);
  EXPECT_EQ(_uif_register_ext_class(nullptr), 0);
  _uif_destroy_tree(&table);
  _uif_destroy_tree(&tree);
}

// A new widget record starts without a handle and carries the operations of its class, so they can
// be called through the record without asking the registry again.
TEST_F(ClassTest, WidgetRecordsCopyTheClassOperations) {
  _uif_register_classes();
  uifWidgetRecord* label = _uif_new_widget_record(UIF_LABEL);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->handle, nullptr);
  EXPECT_EQ(label->create, fake_backend_table().NtCreateLabel);
  EXPECT_EQ(label->modify, fake_backend_table().NtModifyButton);
  uifWidgetRecord* unknown = _uif_new_widget_record(99);
  std::string out = uif_stdout_of([&] { unknown->manage(nullptr, nullptr); });
  EXPECT_NE(out.find("DUMMY DEP MANAGE"), std::string::npos);
  // The caller owns both records and releases them with rlsmem.
  rlsmem(label);
  rlsmem(unknown);
}

// The create function of Info makes no window: it returns null and writes one message to standard
// error.
TEST_F(ClassTest, ClassesWithoutWindowSayWhy) {
  _uif_register_classes();
  uifComponent* info = _uif_component_new("about", UIF_INFO);
  void* made = reinterpret_cast<void*>(1);
  std::string err = uif_stderr_of([&] {
    // The parent is the made-up pointer value 7, which appears in the message as "(7)" after the
    // component's name. It points to no object, so this create function must not read through it.
    made = _uif_class_create(UIF_INFO)(reinterpret_cast<void*>(7), info->name, info, nullptr, 0);
  });
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(err, "UIF MESSAGE: Trying to create about (7) - No create function\n");
  _uif_destroy_tree(&info);
}

}  // namespace
