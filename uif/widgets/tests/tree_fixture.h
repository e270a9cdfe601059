// The tree tests' fixture: the graph fixture's dialog holding one Tree "t"
// on the recording drawing window, with helpers that fill it quietly.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "uif/widgets/tests/graph_fixture.h"
#include "uif/widgets/uiftree.h"
#include "uif/widgets/uiftreeapi.h"

// A wide copy of an ASCII text.
inline std::vector<ZelWchar> wide(const std::string& text) {
  std::vector<ZelWchar> out(text.begin(), text.end());
  out.push_back(0);
  return out;
}

inline std::string narrow(const ZelWchar* text) {
  std::string out;
  for (; text != nullptr && *text != 0; text++) out.push_back(static_cast<char>(*text));
  return out;
}

class TreeTest : public GraphTest {
 protected:
  // Makes the Tree "t" in the dialog with the given create attributes.
  uifTreeData* make_tree(std::vector<uifAttribute> attributes = {}) {
    tree_ = _uif_component_new("t", UIF_TREE);
    tree_->parent = dialog_;
    tree_->device = dialog_;
    tree_->widget = _uif_new_widget_record(UIF_TREE);
    tree_->widget->handle =
        tree_->widget->create(dialog_->widget->handle, "t", tree_, attributes.data(),
                              static_cast<int32_t>(attributes.size()));
    _uif_add_children(dialog_, &tree_, 1);
    graph_ = tree_;
    add_callback(UIF_REASON_SELECT);
    add_callback(UIF_REASON_ACTIVATE);
    graph_log_clear();
    return data();
  }
  // A fresh dialog for the next case of a table.
  void reset() {
    TearDown();
    SetUp();
    tree_ = nullptr;
  }
  uifTreeData* data() { return _uif_tree_data_of(tree_); }
  uifGraphTop* gtop() { return data()->graph; }
  uifGraphNode* tnode(const char* name) { return _uif_graph_find_node(gtop(), name); }
  int add_node(const char* name, const char* parent, std::vector<uifAttribute> attributes = {},
               const char* label = nullptr) {
    std::vector<ZelWchar> text = wide(label != nullptr ? label : "");
    return uif_tree_node_add("dlg", "t", name, label != nullptr ? text.data() : nullptr, parent,
                             nullptr, attributes.data(), static_cast<int32_t>(attributes.size()));
  }
  // Visible nodes in row order (by y).
  std::vector<std::string> rows() {
    std::vector<uifGraphNode*> shown;
    for (uifGraphNode* n = gtop()->header.next; n != &gtop()->header; n = n->next)
      if (n->flags & UIF_GN_VISIBLE) shown.push_back(n);
    std::sort(shown.begin(), shown.end(),
              [](uifGraphNode* a, uifGraphNode* b) { return a->y < b->y; });
    std::vector<std::string> names;
    for (uifGraphNode* n : shown) names.emplace_back(n->name);
    return names;
  }
  std::vector<std::string> tree_selected() {
    std::vector<std::string> names;
    for (uifGraphNode* n = gtop()->selected_nodes; n != nullptr; n = n->select_next)
      names.emplace_back(n->name);
    return names;
  }
  bool logged(const std::string& line) {
    return std::find(graph_log().begin(), graph_log().end(), line) != graph_log().end();
  }
  uifComponent* tree_ = nullptr;
};
