// Fixture of the dispatch, life-cycle and window tests: the resource
// fixture with small class doubles for the classes whose core-side modules
// are not there; each passes what it receives to the fake back end.
#pragma once
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "uif/uifsrc/tests/res_fixture.h"
#include "uif/uifsrc/uifaccess.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifexec.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifseam.h"
#include "uif/uifsrc/uiftext.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"

// What callbacks saw, one line each: "<component>:<reason>[:<client value>]".
inline std::vector<std::string>& seen() {
  static std::vector<std::string> lines;
  return lines;
}

inline void record_cb(void*, intptr_t client, uifCallbackInfo* info) {
  std::string line = std::string(info->component->name) + ":" + std::to_string(info->reason);
  if (client != 0) line += ":" + std::to_string(client);
  seen().push_back(line);
}

inline FakeHandle* fake_of(uifComponent* c) {
  return c != nullptr && c->widget != nullptr ? static_cast<FakeHandle*>(c->widget->handle)
                                              : nullptr;
}

// Class doubles: the fake's create, with the attributes a class would read
// at creation kept on the handle (SetOn as the state, texts as texts).
inline void* double_create(void* parent, const char* name, uifComponent* c, uifAttribute* a,
                           int32_t n) {
  void* handle = fake_class_ops().create(parent, name, c, a, n);
  auto* fake = static_cast<FakeHandle*>(handle);
  for (int32_t i = 0; i < n; i++) {
    int32_t id = a[i].id & ~UIF_INHERIT_BIT;
    if (id == 4127) fake->values[UIF_ATTR_SET_STATE] = 1;
    if (id == UIF_ATTR_VALUE && a[i].value != 0) {
      fake->texts[UIF_ATTR_VALUE] = reinterpret_cast<const ZelWchar*>(a[i].value);
    }
  }
  // Entry fields answer their own handle as the focus handle.
  if (c->class_id == UIF_INPUT_PANEL || c->class_id == UIF_PROMPT || c->class_id == UIF_LIST ||
      c->class_id == UIF_OPTION_BUTTON) {
    fake->values[UIF_ATTR_FOCUS_COMPONENT] = reinterpret_cast<intptr_t>(handle);
  }
  if (c->class_id == UIF_POPUP) {
    fake->values[UIF_ATTR_KEEP_ON_CLOSE] = 1;
    // The popup window makes the windows of its standard buttons, which
    // the resource leaves hidden, as the back end's popup does.
    for (const char* standard : {"ok", "cancel", "apply", "help"}) {
      uifComponent* b = _uif_find_descendant(c, standard);
      if (b == nullptr || b->visibility != UIF_NOT_SHOWN || b->widget == nullptr ||
          b->widget->handle != nullptr) {
        continue;
      }
      b->widget->handle = fake_class_ops().create(handle, standard, b, nullptr, 0);
    }
  }
  if (c->class_id == UIF_INPUT_PANEL || c->class_id == UIF_PROMPT) {
    auto* data = static_cast<uifPanelData*>(getmem(sizeof(uifPanelData)));
    data->data_type = UIF_PANEL_STRING;
    c->class_data = data;
  }
  return handle;
}

inline int double_destroy(void* handle, uifComponent* c) {
  if (c->class_data != nullptr && (c->class_id == UIF_INPUT_PANEL || c->class_id == UIF_PROMPT)) {
    auto* data = static_cast<uifPanelData*>(c->class_data);
    rlsmem(data->text);
    rlsmem(data);
    c->class_data = nullptr;
  }
  return fake_class_ops().destroy(handle, c);
}

// Item arrays (63, 64) end up as the joined text of attribute 16, so a
// test can read what a text component or list was given.
// A List's Value is a selection record: its names are kept, joined, as
// the text of SelectedItem.
inline int double_modify(uifComponent* c, void* handle, uifAttribute* a, int32_t n) {
  auto* fake = static_cast<FakeHandle*>(handle);
  std::vector<uifAttribute> rest;
  for (int32_t i = 0; i < n; i++) {
    if (c->class_id != UIF_LIST || a[i].id != UIF_ATTR_VALUE) {
      rest.push_back(a[i]);
      continue;
    }
    const auto* selection = reinterpret_cast<const uifListSelection*>(a[i].value);
    std::u16string joined;
    for (int32_t k = 0; fake != nullptr && selection != nullptr && k < selection->count; k++) {
      if (k > 0) joined += u"|";
      if (selection->names[k] != nullptr) joined += selection->names[k];
    }
    if (fake != nullptr) fake->texts[UIF_ATTR_SELECTED_ITEM] = joined;
  }
  int answer =
      fake_class_ops().modify(c, handle, rest.data(), static_cast<int32_t>(rest.size()));
  const ZelWchar* const* items = nullptr;
  intptr_t count = -1;
  for (int32_t i = 0; i < n; i++) {
    if (a[i].id == UIF_ATTR_ITEM_ARRAY)
      items = reinterpret_cast<const ZelWchar* const*>(a[i].value);
    if (a[i].id == UIF_ATTR_ITEM_COUNT) count = a[i].value;
  }
  if (fake != nullptr && count >= 0) {
    std::u16string joined;
    for (intptr_t i = 0; i < count; i++) {
      if (i > 0) joined += u"|";
      joined += items[i];
    }
    fake->texts[UIF_ATTR_VALUE] = joined;
    fake->values.erase(UIF_ATTR_ITEM_ARRAY);
  }
  return answer;
}

class WindowTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    uifBackend table = fake_backend_table();
    table.NtModifyTextArea = &double_modify;
    _uif_set_backend(&table);
    ops_ = fake_class_ops();
    ops_.create = &double_create;
    ops_.destroy = &double_destroy;
    ops_.modify = &double_modify;
    for (int32_t id :
         {UIF_PUSH_BUTTON, UIF_CHECK_BUTTON, UIF_RADIO_BUTTON, UIF_OPTION_BUTTON, UIF_INPUT_PANEL,
          UIF_PROMPT, UIF_DISPLAY_PANEL, UIF_LIST, UIF_POPUP, UIF_CLIENT, UIF_TOOL_BAR, UIF_MENU}) {
      _uif_set_core_class_ops(id, &ops_);
    }
    reset_modules();
    seen().clear();
    fake_log_clear();
  }
  void TearDown() override {
    for (const std::string& name : devices_) {
      for (int32_t space : {UIF_SPACE_LIVE, UIF_SPACE_HIDDEN}) {
        uifComponent* d = _uif_db_find(space, name.c_str());
        if (d != nullptr) _uif_destroy_device(d, space);
      }
    }
    for (int32_t id :
         {UIF_PUSH_BUTTON, UIF_CHECK_BUTTON, UIF_RADIO_BUTTON, UIF_OPTION_BUTTON, UIF_INPUT_PANEL,
          UIF_PROMPT, UIF_DISPLAY_PANEL, UIF_LIST, UIF_POPUP, UIF_CLIENT, UIF_TOOL_BAR, UIF_MENU}) {
      _uif_set_core_class_ops(id, nullptr);
    }
    reset_modules();
    ResTest::TearDown();
  }
  static void reset_modules() {
    _uif_dispatch_reset();
    _uif_device_reset();
    _uif_window_reset();
    _uif_resource_functions_reset();
    _uif_text_reset();
    _uif_value_reset();
    _uif_set_seams(nullptr);
  }
  // Devices the test made, destroyed at its end.
  void made(const std::string& name) { devices_.push_back(name); }
  int popup(const char* name, const char* tmpl, bool blocking = true,
            const uifAttribute* options = nullptr, int32_t count = 0) {
    made(name);
    return blocking ? uif_create_blocking_popup(name, tmpl, options, count)
                    : uif_create_popup(name, tmpl, options, count);
  }
  uifComponent* comp(const char* device, const char* name) {
    return _uif_find_component(device, name, UIF_SPACE_LIVE);
  }
  int press(const char* device, const char* name, int32_t reason = UIF_REASON_ACTIVATE) {
    return _uif_dispatch_by_name(device, name, reason, nullptr);
  }
  int log_count(const std::string& line) {
    int n = 0;
    for (const std::string& l : fake_log()) n += l == line;
    return n;
  }
  uifClassOps ops_{};
  std::vector<std::string> devices_;
};
