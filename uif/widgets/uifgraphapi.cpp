// The public Graph calls: find the Graph by device and component name,
// check the arguments and hand the work to the engine.
#include "uif/widgets/uifgraphapi.h"

#include <cstring>

#include "foundation/getmem.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// File-wide result storage for uif_graph_get_link_selections, not kept per graph. The caller
// receives this very pointer, so the array and its strings last only until the next call that gets
// past the component check, even if that call asks about another graph.
char** s_link_selections = nullptr;
// Holds the copy of the last label handed out by uif_graph_link_inquire. As there is one slot for
// all graphs and links, a caller that needs the text for longer has to copy it before it asks for
// another label.
ZelWchar* s_link_label = nullptr;

// Used where a null must become printable or storable text: the component message and the link
// names in the selection array.
const char* or_empty(const char* text) { return text != nullptr ? text : ""; }
// Used for names in "not found" messages, so that a null argument shows up as <Null> and can be
// told apart from an empty name, which shows as <>. A null must not reach a %s conversion in
// printf-style formatting.
const char* or_null(const char* text) { return text != nullptr ? text : "Null"; }

// The graph of a live Graph component, or none after the error.
uifGraphTop* graph(const char* who, const char* device, const char* component) {
  // Lookup needs both names, so a null in either skips it and leaves found null. That null still
  // goes into _uif_graph_top_of, which lets one test below cover null arguments, an unknown
  // component and a component that yields no graph.
  uifComponent* found = device != nullptr && component != nullptr
                            ? _uif_find_component(device, component, UIF_SPACE_LIVE)
                            : nullptr;
  uifGraphTop* top = _uif_graph_top_of(found);
  if (top == nullptr) {
    _uif_print_diagnostic(2, "%s on wrong/missing component (%s,%s)", who, or_empty(device),
                          or_empty(component));
  }
  return top;
}

// The link of a (name, parent, child) triple, or none after the error.
uifGraphLink* find_link(uifGraphTop* top, const char* who, const char* name, const char* parent,
                        const char* child) {
  // The ends are resolved before the link because the link lookup takes node pointers, not names.
  // The parent comes first, so if both ends are missing only the parent is reported.
  uifGraphNode* p = _uif_graph_find_node(top, parent);
  if (p == nullptr) {
    _uif_print_diagnostic(2, "%s: Parent Node <%s> not found", who, or_null(parent));
    return nullptr;
  }
  uifGraphNode* c = _uif_graph_find_node(top, child);
  if (c == nullptr) {
    _uif_print_diagnostic(2, "%s: Child Node <%s> not found", who, or_null(child));
    return nullptr;
  }
  uifGraphLink* link = _uif_graph_find_link(top, p, c, name);
  if (link == nullptr) {
    _uif_print_diagnostic(2, "%s: Link <%s> not found between nodes <%s> & <%s>", who,
                          or_null(name), parent, child);
  }
  return link;
}

// For inquiries the attribute's value field carries the address of the caller's variable, not a
// value. A full intptr_t is written there even for yes/no answers, so the variable must be that
// wide. A zero address means the caller wants no result, and the attribute is skipped.
void set_out(const uifAttribute& attribute, intptr_t value) {
  auto* out = reinterpret_cast<intptr_t*>(attribute.value);
  if (out != nullptr) *out = value;
}

}  // namespace

int uif_graph_node_add(const char* device, const char* component, const char* node,
                       const ZelWchar* label, const char* type, uifAttribute* attributes,
                       int32_t count) {
  uifGraphTop* top = graph("uif_graph_node_add", device, component);
  if (top == nullptr) return 4;
  // A null array with a nonzero count is treated as an empty list, so nothing later indexes
  // through the null pointer. The other calls that take attributes do the same.
  if (attributes == nullptr) count = 0;
  // The limit is inclusive: a name of exactly UIF_GRAPH_MAX_NAME characters passes and one
  // character more is refused. The terminating zero is not counted. A null name skips the test and
  // is left to _uif_graph_add_node.
  if (node != nullptr && std::strlen(node) > static_cast<size_t>(UIF_GRAPH_MAX_NAME)) {
    _uif_print_diagnostic(2, "uif_graph_node_add: Node name too long (Len=%d, Max=%d)",
                          static_cast<int32_t>(std::strlen(node)), UIF_GRAPH_MAX_NAME);
    return 4;
  }
  return _uif_graph_add_node(top, node, label, type, attributes, count) != nullptr ? 0 : 4;
}

int uif_graph_link_add(const char* device, const char* component, const char* link,
                       const ZelWchar* label, const char* parent, const char* child,
                       uifAttribute* attributes, int32_t count) {
  uifGraphTop* top = graph("uif_graph_link_add", device, component);
  if (top == nullptr) return 4;
  if (attributes == nullptr) count = 0;
  // Both ends must already exist in this graph, since nodes are not created on demand here.
  // find_link is no use at this point because it also demands an existing link.
  uifGraphNode* p = _uif_graph_find_node(top, parent);
  if (p == nullptr) {
    _uif_print_diagnostic(2, "uif_graph_link_add: Parent Node <%s> not found", or_null(parent));
    return 4;
  }
  uifGraphNode* c = _uif_graph_find_node(top, child);
  if (c == nullptr) {
    _uif_print_diagnostic(2, "uif_graph_link_add: Child Node <%s> not found", or_null(child));
    return 4;
  }
  return _uif_graph_add_link(top, link, label, p, c, attributes, count) != nullptr ? 0 : 4;
}

int uif_graph_node_delete(const char* device, const char* component, const char* node,
                          uifAttribute* attributes, int32_t count) {
  uifGraphTop* top = graph("uif_graph_node_delete", device, component);
  if (top == nullptr) return 4;
  if (attributes == nullptr) count = 0;
  uifGraphNode* n = _uif_graph_find_node(top, node);
  if (n == nullptr) {
    // A missing node is reported at level 1 here, while the other calls use level 2 for it, but
    // the return code is still 4.
    _uif_print_diagnostic(1, "uif_graph_node_delete: Node <%s> not found", or_null(node));
    return 4;
  }
  // No attribute changes how the delete is done. Each one only produces a message, then the node
  // is deleted and the call returns 0.
  for (int32_t i = 0; i < count; i++) {
    if (attributes[i].id == UIF_GA_DELETE_OFFSPRING) {
      _uif_print_diagnostic(1, "UIFgraphDeleteOffspring unsupported");
    } else {
      _uif_print_diagnostic(1, "uif_graph_node_delete: Unsupported attribute %%x%x",
                            attributes[i].id);
    }
  }
  _uif_graph_delete_node(top, n);
  return 0;
}

int uif_graph_link_delete(const char* device, const char* component, const char* link,
                          const char* parent, const char* child, uifAttribute* attributes,
                          int32_t count) {
  uifGraphTop* top = graph("uif_graph_link_delete", device, component);
  if (top == nullptr) return 4;
  if (attributes == nullptr) count = 0;
  // All three names are needed to pick the link, because the lookup goes by parent, child and link
  // name together. find_link has already printed the reason when it returns null.
  uifGraphLink* l = find_link(top, "uif_graph_link_delete", link, parent, child);
  if (l == nullptr) return 4;
  for (int32_t i = 0; i < count; i++) {
    if (attributes[i].id == UIF_GA_DELETE_ALL_LINKS) {
      _uif_print_diagnostic(1, "UIFgraphDeleteAllLinks unsupported");
    } else {
      _uif_print_diagnostic(1, "uif_graph_link_delete: Unsupported attribute %%x%x",
                            attributes[i].id);
    }
  }
  _uif_graph_delete_link(top, l);
  return 0;
}

int uif_graph_node_modify(const char* device, const char* component, const char* node,
                          uifAttribute* attributes, int32_t count) {
  uifGraphTop* top = graph("uif_graph_node_modify", device, component);
  if (top == nullptr) return 4;
  if (attributes == nullptr) count = 0;
  uifGraphNode* n = _uif_graph_find_node(top, node);
  if (n == nullptr) {
    _uif_print_diagnostic(2, "uif_graph_node_modify: Node <%s> not found", or_null(node));
    return 4;
  }
  // Attribute handling for nodes lives in the engine, unlike links, whose attributes are decoded
  // in this file by uif_graph_link_modify.
  return _uif_graph_modify_node(top, n, attributes, count) ? 0 : 4;
}

int uif_graph_link_modify(const char* device, const char* component, const char* link,
                          const char* parent, const char* child, uifAttribute* attributes,
                          int32_t count) {
  uifGraphTop* top = graph("uif_graph_link_modify", device, component);
  if (top == nullptr) return 4;
  if (attributes == nullptr) count = 0;
  uifGraphLink* l = find_link(top, "uif_graph_link_modify", link, parent, child);
  if (l == nullptr) return 4;
  int result = 0;
  // Attributes are applied one by one in array order, and a failure does not stop the loop or undo
  // earlier changes. Unsupported ones only print a message and leave result as it was.
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    switch (a.id) {
      case UIF_GA_LABEL:
        result = _uif_graph_link_label(l, reinterpret_cast<const ZelWchar*>(a.value)) ? 0 : 4;
        break;
      case UIF_GA_VISIBLE:
        result = _uif_graph_link_shown(l, reinterpret_cast<const ZelWchar*>(a.value)) ? 0 : 4;
        break;
      case UIF_GA_HELP:
        _uif_print_diagnostic(1, "UIFhelpTextAttr unsupported");
        break;
      case UIF_GA_LINK_STATE:
        // Selection state can change only while the graph has UIF_GT_LINK_SELECT set. Any nonzero
        // value selects the link and zero deselects it.
        if (top->flags & UIF_GT_LINK_SELECT) {
          result = _uif_graph_select_link(top, l, a.value != 0) ? 0 : 4;
        } else {
          _uif_print_diagnostic(2, "uif_graph_link_modify: Link selection disabled");
          result = 4;
        }
        break;
      default:
        _uif_print_diagnostic(1, "uif_graph_link_modify: Unsupported attribute %%x%x", a.id);
        break;
    }
  }
  return result;
}

int uif_graph_node_inquire(const char* device, const char* component, const char* node,
                           uifAttribute* attributes, int32_t count) {
  uifGraphTop* top = graph("uif_graph_node_inquire", device, component);
  if (top == nullptr) return 4;
  if (attributes == nullptr) count = 0;
  uifGraphNode* n = _uif_graph_find_node(top, node);
  if (n == nullptr) {
    _uif_print_diagnostic(2, "uif_graph_node_inquire: Node <%s> not found", or_null(node));
    return 4;
  }
  // The outcome of the engine call is not examined, so 0 here means only that the graph and the
  // node were found.
  _uif_graph_inquire_node(n, attributes, count);
  return 0;
}

int uif_graph_link_inquire(const char* device, const char* component, const char* link,
                           const char* parent, const char* child, uifAttribute* attributes,
                           int32_t count) {
  uifGraphTop* top = graph("uif_graph_link_inquire", device, component);
  if (top == nullptr) return 4;
  if (attributes == nullptr) count = 0;
  uifGraphLink* l = find_link(top, "uif_graph_link_inquire", link, parent, child);
  if (l == nullptr) return 4;
  int result = 0;
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    switch (a.id) {
      case UIF_GA_LABEL:
        // The previous copy is released before the pointer is replaced, otherwise every label
        // inquiry would leak one string. This also ends the life of the pointer given out earlier.
        if (s_link_label != nullptr) rlsmem_and_null(&s_link_label);
        s_link_label = _uif_dup_wstring(l->label);
        // The caller gets the address of the copy, not of the link's own label, and must not free
        // it, because the next label inquiry will.
        set_out(a, reinterpret_cast<intptr_t>(s_link_label));
        break;
      case UIF_GA_VISIBLE:
        // The flag test is reduced to 1 or 0, so the caller never sees the raw flag bit.
        set_out(a, (l->flags & UIF_GL_SHOWN) != 0);
        break;
      case UIF_GA_LINK_STATE:
        // With link selection disabled the caller's variable is left untouched and the call
        // returns 4. The loop still goes on, so the remaining attributes are answered.
        if (top->flags & UIF_GT_LINK_SELECT) {
          set_out(a, (l->flags & UIF_GL_SELECTED) != 0);
        } else {
          _uif_print_diagnostic(2, "uif_graph_link_inquire: Link selection disabled");
          result = 4;
        }
        break;
      default:
        _uif_print_diagnostic(1, "uif_graph_link_inquire: Unsupported attribute %%x%x", a.id);
        break;
    }
  }
  return result;
}

int uif_graph_get_node_selections(const char* device, const char* component, char*** names,
                                  int32_t* count) {
  uifGraphTop* top = graph("uif_graph_get_node_selections", device, component);
  if (top == nullptr) return 4;
  return _uif_graph_get_selected_nodes(top, names, count) ? 0 : 4;
}

int uif_graph_get_link_selections(const char* device, const char* component, char*** names,
                                  int32_t* count) {
  uifGraphTop* top = graph("uif_graph_get_link_selections", device, component);
  if (top == nullptr) return 4;
  // The old result is freed before the queue is checked, so an earlier array is gone even when
  // this call fails.
  _uif_graph_free_name_array(&s_link_selections);
  int32_t found = 0;
  // The queue is counted by walking it, since this number sizes the array that the second walk
  // fills. Comparing it with selected_link_count catches a list and counter that have drifted
  // apart.
  for (uifGraphLink* l = top->selected_links; l != nullptr; l = l->select_next) found++;
  // A mismatch leaves no output pointing at the freed result.
  if (found != top->selected_link_count) {
    _uif_print_diagnostic(2,
                          "uif_graph_get_link_selections: bad number of items on selection queue "
                          "(Found %d, expected %d)",
                          found, top->selected_link_count);
    *names = nullptr;
    *count = 0;
    return 4;
  }
  // Each link takes three slots, plus one for the closing null. With 2 selected links that is 3 *
  // 2 + 1 = 7 pointers: slots 0 to 5 hold names and slot 6 the null. With none selected, a
  // one-slot array holding just the null is returned.
  s_link_selections =
      static_cast<char**>(getmem((3 * found + 1) * static_cast<int32_t>(sizeof(char*))));
  int32_t i = 0;
  for (uifGraphLink* l = top->selected_links; l != nullptr; l = l->select_next) {
    // The order within each group is link name, parent name, child name. An unnamed link is stored
    // as an empty string, which keeps the groups of three aligned and cannot be mistaken for the
    // closing null. The count returned is the number of links, not strings.
    s_link_selections[i++] = _uif_dup_string(or_empty(l->name));
    s_link_selections[i++] = _uif_dup_string(l->parent->name);
    s_link_selections[i++] = _uif_dup_string(l->child->name);
  }
  s_link_selections[i] = nullptr;
  *names = s_link_selections;
  *count = found;
  return 0;
}

int uif_graph_enum_nodes(const char* device, const char* component, const char* node,
                         uifGraphNodeCallback callback, intptr_t client1, intptr_t client2,
                         uifAttribute* attributes, int32_t count) {
  uifGraphTop* top = graph("uif_graph_enum_nodes", device, component);
  if (top == nullptr) return 4;
  if (attributes == nullptr) count = 0;
  bool descendants = false;
  for (int32_t i = 0; i < count; i++) {
    if (attributes[i].id == UIF_GA_DESCENDANTS) {
      descendants = true;
    } else {
      _uif_print_diagnostic(1, "uif_graph_enum_nodes: Unsupported attribute %%x%x",
                            attributes[i].id);
    }
  }
  uifGraphNode* n = nullptr;
  // The lookup runs only when a name was given, so after this test n is null exactly when node is
  // null. The choice of walk further down relies on that.
  if (node != nullptr && (n = _uif_graph_find_node(top, node)) == nullptr) {
    _uif_print_diagnostic(2, "uif_graph_enum_nodes: Node <%s> not found", node);
    return 4;
  }
  // Only two combinations are accepted: no name without UIF_GA_DESCENDANTS walks all nodes, and a
  // name with it walks that node's descendants. The two mixed forms are refused here and below.
  if (node == nullptr && descendants) {
    _uif_print_diagnostic(2,
                          "uif_graph_enum_nodes: unsupported combination of parameters: Node name "
                          "NULL but UIFgraphProcessDescendants specified");
    return 4;
  }
  if (node != nullptr && !descendants) {
    _uif_print_diagnostic(2,
                          "uif_graph_enum_nodes: unsupported combination of parameters: Node name "
                          "not NULL but UIFgraphProcessDescendants not specified");
    return 4;
  }
  // A missing callback is not an error, but it is tested last, so bad names or combinations still
  // return 4 without one.
  if (callback == nullptr) return 0;
  if (n == nullptr) {
    _uif_graph_process_all_nodes(top, device, component, callback, client1, client2);
  } else {
    _uif_graph_process_descendants(top, n, device, component, callback, client1, client2);
  }
  return 0;
}

int uif_graph_enum_links(const char* device, const char* component, const char* node,
                         uifGraphLinkCallback callback, intptr_t client1, intptr_t client2,
                         uifAttribute* attributes, int32_t count) {
  uifGraphTop* top = graph("uif_graph_enum_links", device, component);
  if (top == nullptr) return 4;
  if (attributes == nullptr) count = 0;
  bool children = false, parents = false;
  for (int32_t i = 0; i < count; i++) {
    if (attributes[i].id == UIF_GA_CHILD_LINKS) {
      children = true;
    } else if (attributes[i].id == UIF_GA_PARENT_LINKS) {
      parents = true;
    } else {
      _uif_print_diagnostic(1, "uif_graph_enum_links: Unsupported attribute %%x%x",
                            attributes[i].id);
    }
  }
  uifGraphNode* n = nullptr;
  if (node != nullptr && (n = _uif_graph_find_node(top, node)) == nullptr) {
    _uif_print_diagnostic(2, "uif_graph_enum_links: Node <%s> not found", node);
    return 4;
  }
  // A direction makes sense only relative to a node, so either direction attribute without a name
  // is refused. Unlike uif_graph_enum_nodes, a name with no attribute is accepted here.
  if (node == nullptr && children) {
    _uif_print_diagnostic(2,
                          "uif_graph_enum_links: unsupported combination of parameters: Node name "
                          "NULL but UIFgraphProcessChildLinks specified");
    return 4;
  }
  if (node == nullptr && parents) {
    _uif_print_diagnostic(2,
                          "uif_graph_enum_links: unsupported combination of parameters: Node name "
                          "NULL but UIFgraphProcessParentLinks specified");
    return 4;
  }
  if (callback == nullptr) return 0;
  if (n == nullptr) {
    _uif_graph_process_all_links(top, device, component, callback, client1, client2);
  } else {
    // Equal flags mean that no single direction was picked: both attributes given, or neither,
    // yields 0. Only children set yields UIF_GA_CHILD_LINKS, and only parents set yields
    // UIF_GA_PARENT_LINKS.
    int32_t selector = children == parents ? 0
                       : children          ? UIF_GA_CHILD_LINKS
                                           : UIF_GA_PARENT_LINKS;
    _uif_graph_process_links_of_node(top, n, selector, device, component, callback, client1,
                                     client2);
  }
  return 0;
}

int uif_graph_modify(const char* device, const char* component, uifAttribute* attributes,
                     int32_t count) {
  uifGraphTop* top = graph("uif_graph_modify", device, component);
  if (top == nullptr) return 4;
  if (attributes == nullptr) count = 0;
  // Graph-wide attributes are decoded by the engine, and its true or false becomes the 0 or 4 used
  // throughout this interface.
  return _uif_graph_modify(top, attributes, count) ? 0 : 4;
}

int uif_graph_inquire(const char* device, const char* component, uifAttribute* attributes,
                      int32_t count) {
  uifGraphTop* top = graph("uif_graph_inquire", device, component);
  if (top == nullptr) return 4;
  if (attributes == nullptr) count = 0;
  return _uif_graph_inquire(top, attributes, count) ? 0 : 4;
}

void uif_graph_dump_all(const char* device, const char* component) {
  graph("uif_graph_dump_all", device, component);
}
void uif_graph_dump_nodes(const char* device, const char* component) {
  graph("uif_graph_dump_nodes", device, component);
}
void uif_graph_dump_links(const char* device, const char* component) {
  graph("uif_graph_dump_links", device, component);
}
void uif_graph_dump_node_types(const char* device, const char* component) {
  graph("uif_graph_dump_node_types", device, component);
}
void uif_graph_dump_selections(const char* device, const char* component) {
  graph("uif_graph_dump_selections", device, component);
}
