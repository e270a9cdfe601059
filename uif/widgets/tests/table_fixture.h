// The table tests' fixture: the core's fixture with the InputTable class
// registered, the recording table component installed and one dialog that
// holds the table "t"; callbacks record each event's reason and call data.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "uif/uifsrc/uifconv.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/widgets/tests/fake_table.h"
#include "uif/widgets/uiftable.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uifwidgets.h"

// Sets up a live dialog with one input table on top of a recording table component, so that tests
// can compare both what the table was told to do and what it reported. Each test starts with a
// registered dialog, then calls make_table or make_filled, which hook table_record_event to six
// callback reasons. Events and the one-shot callback action live in function-local statics that
// outlast a test, so SetUp clears them after the dialog is made. Destroying the dialog also
// disposes of the table; lists handed to keep are freed after that.
struct TableEvent {
  int32_t reason;
  std::string data;  // cell positions, navigation record or selection list
};

inline std::vector<TableEvent>& table_events() {
  static std::vector<TableEvent> events;
  return events;
}
// Run inside the next edit callback, then cleared.
inline std::function<void()>& table_in_callback() {
  static std::function<void()> action;
  return action;
}

// The reason decides how call_data is read, so a new reason with its own record needs a branch
// here. Navigation gives "row,column,kind", while cells are written column first: column 2 of row
// 5 becomes "(2,5)".
inline void table_record_event(void*, intptr_t, uifCallbackInfo* info) {
  std::string data;
  if (info->reason == UIF_REASON_NAVIGATE) {
    const auto* n = static_cast<const uifNavigateData*>(info->call_data);
    data = std::to_string(n->row) + "," + std::to_string(n->column) + "," + std::to_string(n->kind);
  } else if (info->reason == UIF_REASON_EDIT || info->reason == UIF_REASON_BEGIN_EDIT) {
    const auto* p = static_cast<const uifCellPos*>(info->call_data);
    data = "(" + std::to_string(p->column) + "," + std::to_string(p->row) + ")";
  } else if (info->call_data == nullptr) {
    data = "none";
  } else {
    const auto* list = static_cast<const uifCellPos*>(info->call_data);
    // The element count comes from the xarray itself. A list that is present but empty gives an
    // empty string, which tests can tell from "none".
    for (int32_t i = 0; i < XAR_COUNT(&list); i++) {
      data += "(" + std::to_string(list[i].column) + "," + std::to_string(list[i].row) + ")";
    }
  }
  // The event is stored before the action runs, so events raised by the action follow it in the
  // list.
  table_events().push_back({info->reason, data});
  if (table_in_callback()) {
    // The action is copied out and the slot emptied before the call. An event raised inside the
    // action therefore does not run it again, and the action may install a successor.
    auto action = table_in_callback();
    table_in_callback() = nullptr;
    action();
  }
}

// Drops const to fit parameters of type ZelWchar*; the text is still a literal and must not be
// written to.
inline ZelWchar* w(const char16_t* text) { return const_cast<ZelWchar*>(text); }

// An xarray of owned copies of the texts.
inline ZelWchar** wide_list(std::initializer_list<const char16_t*> texts) {
  ZelWchar** list = nullptr;
  for (const char16_t* t : texts) {
    ZelWchar* copy = zel_wstrdup(t);
    // The address of the pointer is passed, so the element stored is the pointer to the copy. No
    // texts at all leave the list null.
    xar_alloc_or_append(&list, 1, sizeof copy, 8, &copy);
  }
  return list;
}
// Each pair is one element of two integers, so {{1,2},{3,4}} counts as 2 elements, not 4.
inline int32_t* pair_list(std::initializer_list<std::pair<int32_t, int32_t>> pairs) {
  int32_t* list = nullptr;
  for (auto p : pairs) {
    int32_t pair[2] = {p.first, p.second};
    xar_alloc_or_append(&list, 1, sizeof pair, 8, pair);
  }
  return list;
}
inline int32_t* int_list(std::initializer_list<int32_t> values) {
  int32_t* list = nullptr;
  for (int32_t v : values) xar_alloc_or_append(&list, 1, sizeof v, 8, &v);
  return list;
}

class TableTest : public UifTest {
 protected:
  // The order matters: classes are registered before the widgets, and the popup class gets its
  // fake operations before make_dialog calls create on a popup record.
  void SetUp() override {
    UifTest::SetUp();
    _uif_register_classes();
    ASSERT_EQ(uif_widgets_register(), 1);
    fake_table_install();
    uifClassOps ops = fake_class_ops();
    _uif_set_core_class_ops(UIF_POPUP, &ops);
    make_dialog();
    table_events().clear();
    table_in_callback() = nullptr;
  }
  void make_dialog() {
    dialog_ = _uif_component_new("dlg", UIF_POPUP);
    // The dialog is its own device; the table later points to it as both parent and device.
    dialog_->device = dialog_;
    dialog_->widget = _uif_new_widget_record(UIF_POPUP);
    dialog_->widget->handle = dialog_->widget->create(nullptr, "dlg", dialog_, nullptr, 0);
    // Registration in the live space comes last, once the handle exists, and lets calls address
    // the dialog by the name "dlg".
    ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, dialog_), 1);
  }
  // Destroys the dialog with its table and makes a fresh dialog.
  void drop_table() {
    uif_stderr_of([&] { _uif_destroy_device(dialog_, UIF_SPACE_LIVE); });
    // The table went with the dialog, so the pointer is dropped; a test must call make_table again
    // before using data or fake.
    table_ = nullptr;
    make_dialog();
  }
  void TearDown() override {
    if (dialog_ != nullptr) {
      uif_stderr_of([&] { _uif_destroy_device(dialog_, UIF_SPACE_LIVE); });
    }
    // The kept lists are freed only after the dialog is destroyed, because the table may refer to
    // them until then.
    for (void* list : lists_) {
      if (list != nullptr) XAR_FREE(&list);
    }
    UifTest::TearDown();
  }
  // Makes the table "t" with the given create attributes; its own
  // attribute list holds them too, as the instantiation leaves them.
  Table_data* make_table(std::vector<uifAttribute> attributes = {}) {
    table_ = _uif_component_new("t", UIF_INPUT_TABLE);
    table_->parent = dialog_;
    table_->device = dialog_;
    table_->sensitive = 1;
    table_->shown_in_window = 1;
    for (const uifAttribute& a : attributes) {
      xar_alloc_or_append(&table_->attributes, 1, sizeof a, 8, &a);
    }
    table_->widget = _uif_new_widget_record(UIF_INPUT_TABLE);
    // The create call gets the local vector, separate from the component's own list filled above.
    table_->widget->handle =
        table_->widget->create(dialog_->widget->handle, "t", table_, attributes.data(),
                               static_cast<int32_t>(attributes.size()));
    _uif_add_children(dialog_, &table_, 1);
    // The callbacks are attached after create, so events during creation are not recorded. Each
    // node is pushed at the head of the component's list.
    for (int32_t reason : {UIF_REASON_ACTIVATE, UIF_REASON_SELECT, UIF_REASON_MODIFY,
                           UIF_REASON_EDIT, UIF_REASON_NAVIGATE, UIF_REASON_BEGIN_EDIT}) {
      auto* node = static_cast<uifCallbackNode*>(getmem(sizeof(uifCallbackNode)));
      *node = uifCallbackNode{reason, table_record_event, nullptr, 0, table_->callbacks, 1, 0};
      table_->callbacks = node;
    }
    table_log_clear();
    return data();
  }
  // A table of the given size whose cells read "r<row>c<column>".
  Table_data* make_filled(int32_t rows, int32_t columns, std::vector<uifAttribute> extra = {}) {
    extra.push_back({UIF_TA_ACTUAL_COLUMNS, columns, 0});
    make_table(extra);
    std::vector<std::u16string> texts;
    // Texts are built row by row: 2 by 2 gives r0c0, r0c1, r1c0, r1c1. One character is made per
    // index, so rows and columns must stay at 10 or fewer to read as digits.
    for (int32_t r = 0; r < rows; r++)
      for (int32_t c = 0; c < columns; c++)
        texts.push_back(u"r" + std::u16string(1, u'0' + r) + u"c" + std::u16string(1, u'0' + c));
    std::vector<ZelWchar*> pointers;
    // Pointers are taken only when the vector is complete, since growing it could move the
    // strings.
    for (auto& t : texts) pointers.push_back(t.data());
    uif_stderr_of([&] {
      uif_set_text_items("dlg", "t", rows * columns, pointers.data(), nullptr, 0);
    });
    // Pending work is run before the logs are cleared, so that filling the table does not show up
    // in a test's expectations.
    _uif_run_deferred_work();
    table_log_clear();
    table_events().clear();
    return data();
  }
  // Keeps a test's list until the end of the test.
  template <typename T>
  T* keep(T* list) {
    // Hand over a list once, when it is complete: a later append could move the array and leave
    // the stored pointer stale.
    lists_.push_back(list);
    return list;
  }
  Table_data* data() { return _uif_table_data(table_); }
  FakeTable* fake() { return fake_table_of(table_); }
  std::string cell(int32_t row, int32_t column) {
    FakeTable* t = fake();
    // Only the upper bounds are checked; indexes must not be negative.
    if (row >= t->rows || column >= t->columns) return "?";
    std::string out;
    // Characters are narrowed one by one, so only ASCII text compares as expected.
    for (char16_t ch : t->cells[row][column]) out += static_cast<char>(ch);
    return out;
  }
  std::string row_text(int32_t row) {
    std::string out;
    for (int32_t c = 0; c < fake()->columns; c++) out += (c ? "|" : "") + cell(row, c);
    return out;
  }
  int modify(std::vector<uifAttribute> list) {
    return _uifTableModify(table_, table_->widget->handle, list.data(),
                           static_cast<int32_t>(list.size()));
  }
  uifComponent* dialog_ = nullptr;
  uifComponent* table_ = nullptr;
  std::vector<void*> lists_;
};
