// The graph tests' fixture: the core's fixture with the Graph class
// registered, the recording drawing window installed and one dialog that
// holds the Graph under test; callbacks record the select and activate data.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/widgets/tests/fake_graph_window.h"
#include "uif/widgets/uifgraph.h"
#include "uif/widgets/uifgraphapi.h"
#include "uif/widgets/uifwidgets.h"

// One dispatched select or activate event.
struct GraphEvent {
  int32_t reason;
  std::vector<std::string> names;
};

// A local static of an inline function is one object for the whole program, so events would carry
// over between tests if SetUp did not clear them.
inline std::vector<GraphEvent>& graph_events() {
  static std::vector<GraphEvent> events;
  return events;
}

// Copies the names into strings, so a recorded event stays valid after the call data is gone.
inline void graph_record_event(void*, intptr_t, uifCallbackInfo* info) {
  auto* data = static_cast<uifGraphSelectData*>(info->call_data);
  GraphEvent event{info->reason, {}};
  for (int32_t i = 0; i < data->count; i++) event.names.emplace_back(data->names[i]);
  graph_events().push_back(event);
}

// Tests call make_graph first, since the helpers below work on graph_ and reach it by the names
// "dlg" and "g". The dialog is made anew for each test and owns the Graph as its child.
class GraphTest : public UifTest {
 protected:
  void SetUp() override {
    UifTest::SetUp();
    _uif_register_classes();
    ASSERT_EQ(uif_widgets_register(), 1);
    fake_graph_install();
    uifClassOps ops = fake_class_ops();
    _uif_set_core_class_ops(UIF_POPUP, &ops);
    dialog_ = _uif_component_new("dlg", UIF_POPUP);
    // The dialog is its own device; registering it in the live space is what lets the public calls
    // find it as "dlg".
    dialog_->device = dialog_;
    dialog_->widget = _uif_new_widget_record(UIF_POPUP);
    dialog_->widget->handle = dialog_->widget->create(nullptr, "dlg", dialog_, nullptr, 0);
    ASSERT_EQ(_uif_db_register(UIF_SPACE_LIVE, dialog_), 1);
    graph_events().clear();
  }
  void TearDown() override {
    if (dialog_ != nullptr) {
      // Goes before the base TearDown, while the fixture is still in place; the wrapper captures
      // what the destruction prints to stderr.
      uif_stderr_of([&] { _uif_destroy_device(dialog_, UIF_SPACE_LIVE); });
    }
    UifTest::TearDown();
  }
  // Makes the Graph "g" in the dialog with the given create attributes.
  uifGraphTop* make_graph(std::vector<uifAttribute> attributes = {}) {
    // The attributes are taken by value, so create may clear entries without changing the caller's
    // vector.
    graph_ = _uif_component_new("g", UIF_GRAPH);
    graph_->parent = dialog_;
    graph_->device = dialog_;
    graph_->widget = _uif_new_widget_record(UIF_GRAPH);
    graph_->widget->handle =
        graph_->widget->create(dialog_->widget->handle, "g", graph_, attributes.data(),
                               static_cast<int32_t>(attributes.size()));
    _uif_add_children(dialog_, &graph_, 1);
    // Callbacks are added after create, and the log is cleared last, so a test sees only the calls
    // it causes itself.
    add_callback(UIF_REASON_SELECT);
    add_callback(UIF_REASON_ACTIVATE);
    graph_log_clear();
    return _uif_graph_top_of(graph_);
  }
  void add_callback(int32_t reason) {
    auto* node = static_cast<uifCallbackNode*>(getmem(sizeof(uifCallbackNode)));
    *node = uifCallbackNode{reason, graph_record_event, nullptr, 0, graph_->callbacks, 1, 0};
    // Pushes to the front: after make_graph the activate node precedes the select node.
    graph_->callbacks = node;
  }
  uifGraphTop* top() { return _uif_graph_top_of(graph_); }
  uifGraphNode* node(const char* name) { return _uif_graph_find_node(top(), name); }
  // Adds nodes by the public call, quietly.
  void add(std::initializer_list<const char*> names) {
    // A failed ASSERT leaves only this helper, so the remaining names are not added but the
    // calling test goes on.
    for (const char* name : names)
      ASSERT_EQ(uif_graph_node_add("dlg", "g", name, nullptr, nullptr, nullptr, 0), 0) << name;
  }
  void link(const char* parent, const char* child, const char* name = nullptr) {
    ASSERT_EQ(uif_graph_link_add("dlg", "g", name, nullptr, parent, child, nullptr, 0), 0);
  }
  std::vector<std::string> queue_names() {
    std::vector<std::string> names;
    // The queue is circular and ends at its header, whereas the selection list below ends at null.
    for (uifGraphNode* n = top()->header.next; n != &top()->header; n = n->next)
      names.emplace_back(n->name);
    return names;
  }
  std::vector<std::string> selected_names() {
    std::vector<std::string> names;
    for (uifGraphNode* n = top()->selected_nodes; n != nullptr; n = n->select_next)
      names.emplace_back(n->name);
    return names;
  }
  uifComponent* dialog_ = nullptr;
  // Null until make_graph has run; top, node and add_callback need it set.
  uifComponent* graph_ = nullptr;
};
