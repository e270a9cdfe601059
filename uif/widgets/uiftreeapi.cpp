// The public Tree calls: find the Tree by device and component name, check
// the arguments, translate the node attributes and hand the work to the
// tree's subtree operations and the graph engine.
#include "uif/widgets/uiftreeapi.h"

#include <cstring>
#include <vector>

#include "foundation/getmem.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

char** s_nodes_of_type = nullptr;
char* s_parent_name = nullptr;

const char* or_empty(const char* text) { return text != nullptr ? text : ""; }
const char* or_null(const char* text) { return text != nullptr ? text : "Null"; }

uifComponent* find(const char* device, const char* component) {
  return device != nullptr && component != nullptr
             ? _uif_find_component(device, component, UIF_SPACE_LIVE)
             : nullptr;
}

// The tree data of a live Tree, or none after the error "<who> on ...".
uifTreeData* tree(const char* who, const char* device, const char* component,
                  const char* separator = " ") {
  uifTreeData* data = _uif_tree_data_of(find(device, component));
  if (data == nullptr || data->graph == nullptr) {
    _uif_print_diagnostic(2, "%s%son wrong/missing component (%s,%s)", who, separator,
                          or_empty(device), or_empty(component));
    return nullptr;
  }
  return data;
}

bool node_visible(uifGraphNode* node) { return (node->flags & UIF_GN_VISIBLE) != 0; }

void set_out(const uifAttribute& a, intptr_t value) {
  auto* out = reinterpret_cast<intptr_t*>(a.value);
  if (out != nullptr) *out = value;
}

// The graph identifier of a node attribute of modify, or 0.
int32_t modify_id(int32_t id) {
  switch (id) {
    case UIF_GA_LABEL:
    case UIF_GA_HELP:
      return id;
    case UIF_TA_NODE_SELECTED:
      return UIF_GA_SELECTED;
    case UIF_TA_NODE_TYPE:
      return UIF_GA_NODE_TYPE;
    case UIF_TA_NODE_USER_DATA:
      return UIF_GA_USER_DATA;
    case UIF_TA_ATTR_WINDOW:  // on a node: may have children
      return UIF_GA_MAY_HAVE_CHILDREN;
    default:
      return 0;
  }
}

int32_t inquire_id(int32_t id) {
  switch (id) {
    case UIF_GA_LABEL:
    case UIF_GA_VISIBLE:
    case UIF_GA_HELP:
      return id;
    case UIF_TA_NODE_SELECTED:
      return UIF_GA_SELECTED;
    case UIF_TA_NODE_NUM_CHILDREN:
      return UIF_GA_NUM_CHILDREN;
    case UIF_TA_NODE_CHILDREN:
      return UIF_GA_CHILDREN;
    case UIF_TA_NODE_PARENT:
      return UIF_GA_PARENTS;
    case UIF_TA_NODE_EXPANDED:
      return UIF_GA_EXPAND;
    case UIF_TA_NODE_TYPE:
      return UIF_GA_NODE_TYPE;
    case UIF_TA_NODE_USER_DATA:
      return UIF_GA_USER_DATA;
    default:
      return 0;
  }
}

uifGraphLink* parent_link(uifGraphNode* node) {
  for (uifGraphLink* e = _uif_graph_next_link(node, &node->links);
       e != nullptr && e != &node->links; e = _uif_graph_next_link(node, e)) {
    if (e->child == node && e->parent != node) return e;
  }
  return nullptr;
}

int select_one(uifTreeData* data, uifGraphNode* node, int on) {
  if (!node_visible(node)) return 0;  // passed over
  return _uif_graph_select_node(data->graph, node, on) ? 0 : 4;
}

// The tree data of a Tree with an attribute window, for the column calls.
uifTreeData* column_tree(const char* who, const char* device, const char* component,
                         const char* column) {
  if (column == nullptr) {
    _uif_print_diagnostic(2, "%s: Column name is NULL", who);
    return nullptr;
  }
  if (*column == '\0') {
    _uif_print_diagnostic(2, "%s: Illegal zero length column name", who);
    return nullptr;
  }
  uifTreeData* data = tree(who, device, component);
  if (data == nullptr) return nullptr;
  if (!(data->flags & UIF_TD_ATTR_WINDOW)) {
    _uif_print_diagnostic(1, "%s: No attribute window - Ignored", who);
    return nullptr;
  }
  return data;
}

}  // namespace

int uif_tree_node_add(const char* device, const char* component, const char* node,
                      const ZelWchar* label, const char* parent, const char* type,
                      uifAttribute* attributes, int32_t count) {
  uifTreeData* data = tree("uif_tree_node_add", device, component);
  if (data == nullptr) return 4;
  if (attributes == nullptr || count < 0) count = 0;
  uifGraphTop* top = data->graph;
  uifGraphNode* up = nullptr;
  if (parent != nullptr) {
    up = _uif_graph_find_node(top, parent);
    if (up == nullptr) {
      _uif_print_diagnostic(2, "uif_tree_node_add: Parent Node <%s> not found", parent);
      return 4;
    }
  } else if (data->root != nullptr) {
    _uif_print_diagnostic(2, "uif_tree_node_add: Root Node already exists");
    return 4;
  }
  bool shown = up == nullptr || ((up->flags & UIF_GN_EXPANDED) && node_visible(up) &&
                                 _uif_tree_all_ancestors_expanded(up));
  // Room for the visibility entry and every attribute of the caller.
  std::vector<uifAttribute> list;
  list.reserve(static_cast<size_t>(count) + 1);
  list.push_back(uifAttribute{UIF_GA_VISIBLE, shown ? 1 : 0, 0});
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    if (a.id == UIF_GA_HELP) {
      list.push_back(a);
    } else if (a.id == UIF_TA_NODE_SELECTED) {
      if (shown) list.push_back(uifAttribute{UIF_GA_SELECTED, a.value, a.extra});
    } else if (a.id == UIF_TA_NODE_USER_DATA) {
      list.push_back(uifAttribute{UIF_GA_USER_DATA, a.value, a.extra});
    } else {
      _uif_print_diagnostic(1, "uif_tree_node_add: Unsupported attribute %%x%x", a.id);
    }
  }
  _uif_graph_begin_update(top);
  uifGraphNode* added =
      _uif_graph_add_node(top, node, label, type, list.data(), static_cast<int32_t>(list.size()));
  int result = 4;
  if (added != nullptr) {
    _uif_tree_node_tree_alloc(data, added);
    if (up != nullptr) {
      result = _uif_graph_add_link(top, nullptr, nullptr, up, added, nullptr, 0) != nullptr ? 0 : 4;
    } else {
      data->root = added;
      result = 0;
    }
  }
  _uif_tree_end_update(data);
  return result;
}

int uif_tree_node_delete(const char* device, const char* component, const char* node) {
  uifTreeData* data = tree("uif_tree_node_delete", device, component);
  if (data == nullptr) return 4;
  uifGraphNode* n = _uif_graph_find_node(data->graph, node);
  if (n == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_node_delete: Node <%s> not found", or_null(node));
    return 4;
  }
  return _uif_tree_delete_node(data, n) ? 0 : 4;
}

int uif_tree_node_move(const char* device, const char* component, const char* node,
                       const char* new_parent) {
  uifTreeData* data = tree("uif_tree_node_move", device, component);
  if (data == nullptr) return 4;
  uifGraphTop* top = data->graph;
  uifGraphNode* n = _uif_graph_find_node(top, node);
  if (n == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_node_move: Node <%s> not found", or_null(node));
    return 4;
  }
  if (n == data->root) {
    _uif_print_diagnostic(2, "uif_tree_node_move: Node <%s> is the root Node", node);
    return 4;
  }
  if (new_parent == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_node_move: Parent is NULL");
    return 4;
  }
  uifGraphNode* p = _uif_graph_find_node(top, new_parent);
  if (p == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_node_move: New parent <%s> not found", new_parent);
    return 4;
  }
  if (_uif_tree_is_ancestor(p, n)) {
    _uif_print_diagnostic(2, "uif_tree_node_move: New parent <%s> is descendant of Node <%s>",
                          new_parent, node);
    return 4;
  }
  uifGraphLink* link = parent_link(n);
  if (link == nullptr) return 4;
  uifGraphNode* next = _uif_graph_next_sibling(n);
  _uif_graph_begin_update(top);
  _uif_graph_erase_link(top, link);
  _uif_graph_unlink_link(link);
  if (top->insert_link != nullptr) top->insert_link(link, p, n);
  bool open = (p->flags & UIF_GN_EXPANDED) && node_visible(p);
  if (open && !node_visible(n)) {
    _uif_graph_set_visibility(n, 1);
  } else if (!open && node_visible(n)) {
    _uif_tree_collapse(data, n);
    _uif_graph_set_visibility(n, 0);
  }
  if (node_visible(n)) _uif_graph_request_layout(top);
  uifGraphLink* next_up = next != nullptr ? parent_link(next) : nullptr;
  if (next_up != nullptr) _uif_graph_draw_link(top, next_up);
  _uif_tree_end_update(data);
  return 0;
}

int uif_tree_node_modify(const char* device, const char* component, const char* node,
                         uifAttribute* attributes, int32_t count) {
  uifTreeData* data = tree("uif_tree_node_modify", device, component);
  if (data == nullptr) return 4;
  uifGraphNode* n = _uif_graph_find_node(data->graph, node);
  if (n == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_node_modify: Node <%s> not found", or_null(node));
    return 4;
  }
  if (attributes == nullptr || count < 0) count = 0;
  std::vector<uifAttribute> list;
  list.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    int32_t id = modify_id(attributes[i].id);
    if (id == 0) {
      _uif_print_diagnostic(1, "uif_tree_node_modify: Unsupported attribute %%x%x",
                            attributes[i].id);
      continue;
    }
    list.push_back(uifAttribute{id, attributes[i].value, attributes[i].extra});
  }
  if (!list.empty()) {
    _uif_graph_modify_node(data->graph, n, list.data(), static_cast<int32_t>(list.size()));
  }
  return 0;
}

int uif_tree_node_inquire(const char* device, const char* component, const char* node,
                          uifAttribute* attributes, int32_t count) {
  uifTreeData* data = tree("uif_tree_node_inquire", device, component);
  if (data == nullptr) return 4;
  uifGraphNode* n = _uif_graph_find_node(data->graph, node);
  if (n == nullptr) {
    _uif_print_diagnostic(1, "uif_tree_node_inquire: Node <%s> not found", or_null(node));
    return 4;
  }
  if (attributes == nullptr || count < 0) count = 0;
  std::vector<uifAttribute> list;
  std::vector<const uifAttribute*> parent_asks;
  std::vector<char**> parent_answers(static_cast<size_t>(count), nullptr);
  list.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    int32_t id = inquire_id(attributes[i].id);
    if (id == 0) {
      _uif_print_diagnostic(1, "uif_tree_node_inquire: Unsupported attribute %%x%x",
                            attributes[i].id);
      continue;
    }
    intptr_t out = attributes[i].value;
    if (id == UIF_GA_PARENTS) {
      // The parents' array lands here; the caller gets its first name.
      parent_asks.push_back(&attributes[i]);
      out = reinterpret_cast<intptr_t>(&parent_answers[parent_asks.size() - 1]);
    }
    list.push_back(uifAttribute{id, out, attributes[i].extra});
  }
  if (list.empty()) return 4;
  int answered = _uif_graph_inquire_node(n, list.data(), static_cast<int32_t>(list.size()));
  for (size_t i = 0; i < parent_asks.size(); i++) {
    char** names = parent_answers[i];
    if (s_parent_name != nullptr) rlsmem(s_parent_name);
    s_parent_name = names != nullptr && names[0] != nullptr ? _uif_dup_string(names[0]) : nullptr;
    set_out(*parent_asks[i], reinterpret_cast<intptr_t>(s_parent_name));
  }
  return answered ? 0 : 4;
}

int uif_tree_node_expand(const char* device, const char* component, const char* node, int all) {
  uifTreeData* data = tree("uif_tree_node_expand", device, component);
  if (data == nullptr) return 4;
  uifGraphNode* n = _uif_graph_find_node(data->graph, node);
  if (n == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_node_expand: Node <%s> not found", or_null(node));
    return 4;
  }
  if (!node_visible(n)) {
    _uif_print_diagnostic(1, "uif_tree_node_expand: Node <%s> not visible", node);
    return 4;
  }
  if ((n->flags & UIF_GN_EXPANDED) && !all) return 0;
  return _uif_tree_expand(data, n, all) ? 0 : 4;
}

int uif_tree_node_collapse(const char* device, const char* component, const char* node) {
  uifTreeData* data = tree("uif_tree_node_collapse", device, component);
  if (data == nullptr) return 4;
  uifGraphNode* n = _uif_graph_find_node(data->graph, node);
  if (n == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_node_collapse: Node <%s> not found", or_null(node));
    return 4;
  }
  if (!node_visible(n)) {
    _uif_print_diagnostic(1, "uif_tree_node_collapse: Node <%s> not visible", node);
    return 4;
  }
  if (!(n->flags & UIF_GN_EXPANDED)) return 0;
  return _uif_tree_collapse(data, n) ? 0 : 4;
}

int uif_tree_get_nodes_of_type(const char* device, const char* component, const char* type,
                               char*** names, int32_t* count) {
  _uif_graph_free_name_array(&s_nodes_of_type);
  uifTreeData* data = tree("uif_tree_get_nodes_of_type:", device, component);
  if (data == nullptr) return 4;
  uifGraphNodeType* t = _uif_graph_find_node_type(data->graph, type);
  if (t == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_get_nodes_of_type: No node types with name %s",
                          or_null(type));
    return 4;
  }
  if (t->count == 0) {
    if (names != nullptr) *names = nullptr;
    if (count != nullptr) *count = 0;
    return 0;
  }
  std::vector<char*> found;
  int guard = data->graph->node_count + 1;
  for (uifGraphNode* n = t->head.type_next; n != &t->head && guard-- > 0; n = n->type_next) {
    found.push_back(_uif_dup_string(n->name));
  }
  s_nodes_of_type = static_cast<char**>(
      getmem(static_cast<int32_t>((found.size() + 1) * sizeof(char*))));
  for (size_t i = 0; i < found.size(); i++) s_nodes_of_type[i] = found[i];
  s_nodes_of_type[found.size()] = nullptr;
  if (names != nullptr) *names = s_nodes_of_type;
  if (count != nullptr) *count = static_cast<int32_t>(found.size());
  if (static_cast<int32_t>(found.size()) != t->count) {
    _uif_print_diagnostic(2, "uif_tree_get_nodes_of_type: Num of nodes %d does not match stored "
                             "count %d", static_cast<int32_t>(found.size()), t->count);
    return 4;
  }
  return 0;
}

int uif_tree_set_selected(const char* device, const char* component, const char* const* names,
                          int32_t kind, int32_t count, int on) {
  uifTreeData* data = tree("uif_tree_set_selected:", device, component);
  if (data == nullptr) return 4;
  uifGraphTop* top = data->graph;
  int result = 0;
  switch (kind) {
    case UIF_TREE_SELECT_NAMES:
      for (int32_t i = 0; names != nullptr && i < count; i++) {
        if (names[i] == nullptr) continue;
        uifGraphNode* n = _uif_graph_find_node(top, names[i]);
        if (n == nullptr) {
          _uif_print_diagnostic(2, "uif_tree_set_array_selected: Node <%s> not found", names[i]);
          return 4;
        }
        if (node_visible(n)) result = select_one(data, n, on);
      }
      return result;
    case UIF_TREE_SELECT_TYPE: {
      uifGraphNodeType* t =
          _uif_graph_find_node_type(top, names != nullptr ? names[0] : nullptr);
      if (t == nullptr) {
        _uif_print_diagnostic(2, "uif_tree_set_node_type_selected: No node types with name %s",
                              or_null(names != nullptr ? names[0] : nullptr));
        return 4;
      }
      std::vector<uifGraphNode*> list;
      for (uifGraphNode* n = t->head.type_next; n != &t->head; n = n->type_next) list.push_back(n);
      for (uifGraphNode* n : list) {
        if (node_visible(n)) result = select_one(data, n, on);
      }
      return result;
    }
    case UIF_TREE_SELECT_ALL: {
      if (data->root == nullptr) {
        _uif_print_diagnostic(1, "uif_tree_set_tree_selected: tree has null root");
        return 0;
      }
      std::vector<uifGraphNode*> list;
      for (uifGraphNode* n = top->header.next; n != &top->header; n = n->next) list.push_back(n);
      for (uifGraphNode* n : list) {
        if (node_visible(n)) result = select_one(data, n, on);
      }
      return result;
    }
    default:
      _uif_print_diagnostic(2, "uif_tree_set_selected: Illegal flag identifying nodes for "
                               "selection");
      return 4;
  }
}

int uif_tree_get_selections(const char* device, const char* component, char*** names,
                            int32_t* count) {
  uifTreeData* data = tree("uif_tree_get_selections", device, component);
  if (data == nullptr) return 4;
  char** found = nullptr;
  int32_t n = 0;
  int ok = _uif_graph_get_selected_nodes(data->graph, &found, &n);
  if (names != nullptr) *names = ok ? found : nullptr;
  if (count != nullptr) *count = ok ? n : 0;
  return ok ? 0 : 4;
}

int uif_tree_enum_nodes(const char* device, const char* component, const char* node,
                        uifGraphNodeCallback callback, intptr_t client1, intptr_t client2) {
  uifTreeData* data = tree("uif_tree_enum_nodes", device, component);
  if (data == nullptr) return 4;
  if (node == nullptr) {
    if (data->root != nullptr) {
      _uif_graph_process_all_nodes(data->graph, device, component, callback, client1, client2);
    }
    return 0;
  }
  uifGraphNode* n = _uif_graph_find_node(data->graph, node);
  if (n == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_enum_nodes: Node <%s> not found", node);
    return 4;
  }
  _uif_graph_process_descendants(data->graph, n, device, component, callback, client1, client2);
  return 0;
}

int uif_tree_modify(const char* device, const char* component, uifAttribute* attributes,
                    int32_t count) {
  uifComponent* c = find(device, component);
  if (_uif_tree_data_of(c) == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_modify on wrong/missing component (%s,%s)",
                          or_empty(device), or_empty(component));
    return 4;
  }
  if (count == 0) return 1;
  return _uifTreeModify(c, nullptr, attributes, count) != 0 ? 0 : 4;
}

int uif_tree_inquire(const char* device, const char* component, uifAttribute* attributes,
                     int32_t count) {
  uifComponent* c = find(device, component);
  if (_uif_tree_data_of(c) == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_inquire on wrong/missing component (%s,%s)",
                          or_empty(device), or_empty(component));
    return 4;
  }
  return _uifTreeInquire(c, nullptr, attributes, count) != 0 ? 0 : 4;
}

void uif_tree_dump_all(const char* device, const char* component) {
  tree("uif_tree_dump_all", device, component);
}
void uif_tree_dump_nodes(const char* device, const char* component) {
  tree("uif_tree_dump_nodes", device, component);
}
void uif_tree_dump_selections(const char* device, const char* component) {
  tree("uif_tree_dump_selections", device, component);
}

// ---- attribute columns --------------------------------------------------------

int uif_tree_create_attr_col(const char* device, const char* component, const char* column,
                             uifAttribute* attributes, int32_t count) {
  uifTreeData* data = column_tree("uif_tree_create_attr_col", device, component, column);
  if (data == nullptr) return 4;
  _uif_graph_begin_update(data->graph);
  int ok = _uif_tree_col_create(data, column, attributes, count);
  _uif_tree_end_update(data);
  return ok ? 0 : 4;
}

int uif_tree_modify_attr_col(const char* device, const char* component, const char* column,
                             uifAttribute* attributes, int32_t count) {
  uifTreeData* data = column_tree("uif_tree_modify_attr_col", device, component, column);
  if (data == nullptr) return 4;
  _uif_graph_begin_update(data->graph);
  int ok = _uif_tree_col_modify(data, column, attributes, count);
  _uif_tree_end_update(data);
  return ok ? 0 : 4;
}

int uif_tree_inquire_attr_col(const char* device, const char* component, const char* column,
                              uifAttribute* attributes, int32_t count) {
  uifTreeData* data = column_tree("uif_tree_inquire_attr_col", device, component, column);
  if (data == nullptr) return 4;
  return _uif_tree_col_inquire(data, column, attributes, count) ? 0 : 4;
}

int uif_tree_set_attr_col_order(const char* device, const char* component,
                                const char* const* names) {
  uifTreeData* data = tree("uif_tree_set_attr_col_order", device, component);
  if (data == nullptr) return 4;
  if (!(data->flags & UIF_TD_ATTR_WINDOW)) {
    _uif_print_diagnostic(1, "uif_tree_set_attr_col_order: No attribute window - Ignored");
    return 4;
  }
  _uif_graph_begin_update(data->graph);
  int ok = _uif_tree_col_order(data, names);
  _uif_tree_end_update(data);
  return ok ? 0 : 4;
}

int uif_tree_set_node_display_attr(const char* device, const char* component, const char* node,
                                   const ZelWchar* text, const char* column) {
  uifTreeData* data = tree("uif_tree_set_node_display_attr", device, component);
  if (data == nullptr) return 4;
  if (!(data->flags & UIF_TD_ATTR_WINDOW)) {
    _uif_print_diagnostic(1, "uif_tree_set_node_display_attr: No attribute window - Ignored");
    return 4;
  }
  uifGraphNode* n = _uif_graph_find_node(data->graph, node);
  if (n == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_set_node_display_attr: Node <%s> does not exist",
                          or_null(node));
    return 4;
  }
  TreeColumn* c = _uif_tree_col_find(data, column);
  if (c == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_set_node_display_attr: Column <%s> does not exist",
                          or_null(column));
    return 4;
  }
  return _uif_tree_attr_string_set(data, n, c, text) ? 0 : 4;
}

int uif_tree_get_node_display_attr(const char* device, const char* component, const char* node,
                                   const char* column, ZelWchar* buffer, int32_t length,
                                   int32_t* text_length) {
  uifTreeData* data = tree("uif_tree_get_node_display_attr", device, component);
  if (data == nullptr) return 4;
  if (!(data->flags & UIF_TD_ATTR_WINDOW)) {
    _uif_print_diagnostic(1, "uif_tree_get_node_display_attr: No attribute window - Ignored");
    return 4;
  }
  uifGraphNode* n = _uif_graph_find_node(data->graph, node);
  if (n == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_get_node_display_attr: Node <%s> does not exist",
                          or_null(node));
    return 4;
  }
  TreeColumn* c = _uif_tree_col_find(data, column);
  if (c == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_get_node_display_attr: Column <%s> does not exist",
                          or_null(column));
    return 4;
  }
  // Length 0 would leave no room for the terminator, as 1 leaves none for text.
  if (length < 0 || length == 0 || length == 1 || buffer == nullptr) {
    _uif_print_diagnostic(2, "uif_tree_get_node_display_attr: Illegal buffer length %d", length);
    return 4;
  }
  _uif_tree_attr_string_read(data, n, c, buffer, length, text_length);
  return 0;
}
