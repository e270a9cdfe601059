// Graph engine operations: the Graph class, graph attributes, nodes,
// links, node types, selection, the current node and enumeration.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifconv.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/widgets/uifgraph.h"

namespace {

// Copies the engine hands back, one place per kind of result; each call
// of the same kind frees the previous copy.
struct ResultPlaces {
  // The wide and narrow texts here are owned copies, replaced or freed through the helpers below.
  // A caller that got a pointer from an inquire call may read it until the next inquiry of the
  // same kind, on whatever graph, since the places are shared by all graphs.
  ZelWchar* node_label = nullptr;
  ZelWchar* node_help = nullptr;
  char* node_type = nullptr;
  char** children = nullptr;
  char** parents = nullptr;
  char** links = nullptr;
  char* current = nullptr;
  char** selected = nullptr;
  ZelWchar* link_help = nullptr;
  ZelWchar* type_help = nullptr;
};
// Being static, the places start out null, so the first inquiry of a kind finds nothing to free.
ResultPlaces s_results;

// Link walks in progress: each keeps its snapshot and where every link
// stands in it, so that a link released during the walk is left out.
struct LinkWalk {
  // A slot is set to null when its link is forgotten and is not erased, so the positions held in
  // the index stay right for the other links and the loop counter of the walk keeps its place.
  std::vector<uifGraphLink*> links;
  std::unordered_map<uifGraphLink*, size_t> index;
};
// Holds pointers to walks that live on their callers' stacks. A callback may start a second walk
// while the first is running, so there can be several entries at once, and a walk has to take
// itself off before its caller returns.
std::vector<LinkWalk*> s_walks;

void free_wide(ZelWchar** text) {
  if (*text != nullptr) rlsmem_and_null(text);
}
void free_narrow(char** text) {
  if (*text != nullptr) rlsmem_and_null(text);
}

// The attribute's value is read as the address of an intptr_t, and that full width is written even
// for flags and counts, so the caller must not pass the address of a smaller variable. A null
// address skips the answer.
void set_out(const uifAttribute& attribute, intptr_t value) {
  auto* out = reinterpret_cast<intptr_t*>(attribute.value);
  if (out != nullptr) *out = value;
}

// A node has no pointer to its graph and reaches it through its type, so the node must have a type
// whenever this is called.
uifGraphTop* graph_of(uifGraphNode* node) { return node->type->graph; }

const ZelWchar* wide_value(const uifAttribute& attribute) {
  return reinterpret_cast<const ZelWchar*>(attribute.value);
}

// The old copy is freed before the new one is made, so text must not point into the copy that the
// place holds. Afterwards the place owns its text, and the caller keeps its own.
void replace_wide(ZelWchar** place, const ZelWchar* text) {
  free_wide(place);
  *place = _uif_dup_wstring(text);
}

const uifBackend* backend() { return _uif_backend(); }

// The attributes of one node-type definition: 401 the name, then the texts.
void add_defined_type(uifGraphTop* top, uifAttribute* definition, int32_t count) {
  // The name is taken out first because _uif_graph_add_node_type wants it as an argument and would
  // report it as unsupported among the attributes. If a definition holds two names the last one
  // counts; with none, the null name makes the add report the problem and create nothing.
  const char* name = nullptr;
  for (int32_t i = 0; i < count; i++) {
    if (definition[i].id == UIF_GA_TYPE_NAME)
      name = reinterpret_cast<const char*>(definition[i].value);
  }
  // The remaining entries keep their order, so a text given twice ends up with its later value. A
  // definition of name, help and prefix gives two entries here.
  std::vector<uifAttribute> rest;
  for (int32_t i = 0; i < count; i++) {
    if (definition[i].id != UIF_GA_TYPE_NAME) rest.push_back(definition[i]);
  }
  _uif_graph_add_node_type(top, name, rest.data(), static_cast<int32_t>(rest.size()));
}

// Reports the entries whose data the reader's release would not know how
// to free; it frees the known ones (texts) with the xarrays.
void check_definition(const uifAttribute* definition, int32_t count) {
  // Entries are only reported, not changed. The accepted ids are the help text and the range from
  // UIF_GA_TYPE_NAME to UIF_GA_APPEND, both ends included.
  for (int32_t i = 0; i < count; i++) {
    int32_t id = definition[i].id;
    if (id != UIF_GA_HELP && (id < UIF_GA_TYPE_NAME || id > UIF_GA_APPEND)) {
      _uif_print_diagnostic(
          2, "process_ntype_creation: Dont know how to free NodeType data type %d", id);
    }
  }
}

// Adds the types of a NodeType list (none when the graph failed) and frees it.
void process_type_list(uifGraphTop* top, uifGraphTypeList list) {
  // The list is used up by this call: the types take their own copies of the texts through
  // replace_wide, so everything in the list can be freed at the end. The caller must drop its
  // pointers to it.
  if (list == nullptr) return;
  int32_t n = XAR_COUNT(&list);
  for (int32_t i = 0; i < n; i++) {
    uifAttribute* d = list[i];
    // A null entry counts as empty, so it adds no type and gives the check nothing to look at.
    // With a null top the loop still checks the entries, and the list is still freed.
    int32_t size = d != nullptr ? XAR_COUNT(&d) : 0;
    if (top != nullptr && size > 0) add_defined_type(top, d, size);
    check_definition(d, size);
  }
  _uif_list_value_free(UIF_GA_NODE_TYPES, list);
}

}  // namespace

// Has to run for a link that goes away while a walk is under way, before the callback returns to
// the walk. With a snapshot of a, b and c, forgetting b makes slot 1 null while c stays at slot 2,
// and the walk steps over the gap.
void _uif_graph_forget_link(uifGraphLink* link) {
  // All walks are searched, not just the newest, because nested walks may hold the same link in
  // their snapshots.
  for (LinkWalk* walk : s_walks) {
    auto found = walk->index.find(link);
    if (found != walk->index.end()) {
      walk->links[found->second] = nullptr;
      walk->index.erase(found);
    }
  }
}

// Turns a component into its graph and gives null for a missing component or one of another class.
// The result is also null once destroy has cleared class_data, so callers have to test it.
uifGraphTop* _uif_graph_top_of(uifComponent* component) {
  if (component == nullptr || component->class_id != UIF_GRAPH) return nullptr;
  return static_cast<uifGraphTop*>(component->class_data);
}

// Goes the other way, from graph to component, by asking the backend about the window. It
// therefore gives null until create has stored the window in the graph.
uifComponent* _uif_graph_component(uifGraphTop* top) {
  const uifBackend* b = backend();
  if (top == nullptr || b == nullptr || b->NtGraphGetComponent == nullptr ||
      top->window == nullptr) {
    return nullptr;
  }
  return b->NtGraphGetComponent(top->window);
}

// Works in three steps: the attributes fill in the graph structure, the backend makes the window
// from it, and then the metrics and node types are added. A failure in the second step undoes the
// first and returns null; the node type list is consumed either way.
void* _uifGraphCreate(void* parent_handle, const char* name, uifComponent* component,
                      uifAttribute* attributes, int32_t count) {
  uifGraphTop* top = _uif_graph_alloc_top();
  if (top == nullptr) {
    _uif_print_diagnostic(2, "_uifGraphCreate: Failed to allocate uifGraphTop structure");
    return nullptr;
  }
  // The graph is attached before the window is made, so that NtGraphCreate, which is handed the
  // component, can reach the settings gathered from the attributes.
  component->class_data = top;
  if (attributes == nullptr) count = 0;
  uifGraphTypeList types = nullptr;
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    int32_t v = static_cast<int32_t>(a.value);
    switch (a.id) {
      case UIF_GA_LINK_STYLE:
        _uif_graph_set_link_style(top, v);
        break;
      case UIF_GA_NODE_STYLE:
        top->node_style = v;
        break;
      // Flags given at create are on whatever their value: a resource
      // file gives a flag the value 0.
      case UIF_GA_SHOW_ALL_LINKS:
        top->flags |= UIF_GT_SHOW_ALL_LINKS;
        break;
      case UIF_GA_LINK_SELECT:
        top->flags |= UIF_GT_LINK_SELECT;
        break;
      case UIF_GA_INDICATE_CHILDREN:
        top->flags |= UIF_GT_INDICATE_CHILDREN;
        break;
      case UIF_GA_BOX_NODES:
        top->flags |= UIF_GT_BOX_NODES;
        break;
      case UIF_GA_NODE_PLACEMENT:
        _uif_print_diagnostic(1, "UIFgraphNodePlacement unsup");
        break;
      case UIF_GA_INITIAL_NODES:
        // Zero and negative values are passed over here and in the next three cases, which leaves
        // the value set when the graph was allocated.
        if (v > 0) top->initial_nodes = v;
        break;
      case UIF_GA_INCREMENT_NODES:
        if (v > 0) top->node_increment = v;
        break;
      case UIF_GA_INITIAL_LINKS:
        if (v > 0) top->initial_links = v;
        break;
      case UIF_GA_INCREMENT_LINKS:
        if (v > 0) top->link_increment = v;
        break;
      case UIF_GA_SCALE:
        if (v > 0)
          top->scale = v;
        else
          _uif_print_diagnostic(2, "Illegal ScaleFactor - ignored");
        break;
      case UIF_GA_NODE_TYPE:
        _uif_print_diagnostic(1, "UIFgraphNodeTypeAttrunsup");
        break;
      case UIF_GA_CHILD_ORDER:
        _uif_graph_set_childorder(top, v);
        break;
      case UIF_GA_SELECTION_POLICY:
        _uif_graph_set_selpol(top, v);
        break;
      case UIF_GA_USER_DATA_FUNC:
        top->user_data_func = reinterpret_cast<uifGraphUserDataFunc>(a.value);
        break;
      case UIF_GA_NODE_TYPES:
        // The list is only remembered here. Its types are added once the window exists and its
        // metrics are known, and on failure the list must still be freed.
        types = reinterpret_cast<uifGraphTypeList>(a.value);
        break;
      case UIF_GA_ASPECT:
        _uif_print_diagnostic(1, "UIFaspectRatioAttr unsup");
        break;
      default:
        _uif_print_diagnostic(1, "_uifGraphCreate: Unsupported attribute %%x%x", a.id);
        break;
    }
  }
  const uifBackend* b = backend();
  // A missing backend, a missing entry and a failed call all give a null window and share the one
  // failure path below.
  void* window = b != nullptr && b->NtGraphCreate != nullptr
                     ? b->NtGraphCreate(parent_handle, name, component, attributes, count)
                     : nullptr;
  if (window == nullptr) {
    _uif_print_diagnostic(2, "_uifGraphCreate: SysDepGraphCreate FAILED");
    // The list is about to be freed, so the attribute is cleared first; whoever looks through the
    // attributes afterwards would otherwise find a pointer to freed memory.
    for (int32_t i = 0; i < count; i++) {
      if (attributes[i].id == UIF_GA_NODE_TYPES) attributes[i].value = 0;
    }
    // The null graph makes this free the list without adding types.
    process_type_list(nullptr, types);
    _uif_graph_free_top(&top);
    // Without this the component would keep pointing at the freed graph, and _uif_graph_top_of
    // would hand it out.
    component->class_data = nullptr;
    return nullptr;
  }
  top->window = window;
  if (b->NtGraphSetMetrics != nullptr) b->NtGraphSetMetrics(window, top);
  // The minimums are applied after the backend has set its metrics, so they hold for whatever it
  // supplied and also when it has no metrics entry. A width of 8 becomes 20, while one of 32 is
  // kept.
  if (top->unit_width < 20) top->unit_width = 20;
  if (top->node_height < 5) top->node_height = 5;
  if (types != nullptr) {
    // As on the failure path, the attribute gives up the list before it is consumed.
    for (int32_t i = 0; i < count; i++) {
      if (attributes[i].id == UIF_GA_NODE_TYPES) attributes[i].value = 0;
    }
    process_type_list(top, types);
  }
  return window;
}

// The component entries for modify and inquire find the graph and pass the work on; a component
// that is not a graph gives 0.
int _uifGraphModify(uifComponent* component, void*, uifAttribute* attributes, int32_t count) {
  uifGraphTop* top = _uif_graph_top_of(component);
  return top != nullptr ? _uif_graph_modify(top, attributes, count) : 0;
}

int _uifGraphInquire(uifComponent* component, void*, uifAttribute* attributes, int32_t count) {
  uifGraphTop* top = _uif_graph_top_of(component);
  return top != nullptr ? _uif_graph_inquire(top, attributes, count) : 0;
}

// The drawing window's manage entries, else the standard ones.
int _uifGraphManage(void* handle, uifComponent* component) {
  // The graph's own entry is preferred, the standard one is the fallback, and with neither the
  // result is 0. Unmanage chooses in the same way.
  const uifBackend* b = backend();
  if (b == nullptr) return 0;
  if (b->NtGraphManage != nullptr) return b->NtGraphManage(handle, component);
  return b->Nt_standard_manage != nullptr ? b->Nt_standard_manage(handle, component) : 0;
}

int _uifGraphUnmanage(void* handle, uifComponent* component) {
  const uifBackend* b = backend();
  if (b == nullptr) return 0;
  if (b->NtGraphUnmanage != nullptr) return b->NtGraphUnmanage(handle, component);
  return b->Nt_standard_unmanage != nullptr ? b->Nt_standard_unmanage(handle, component) : 0;
}

int _uifGraphDestroy(void* handle, uifComponent* component) {
  uifGraphTop* top = _uif_graph_top_of(component);
  if (top == nullptr) {
    // The component may be the very thing that is missing, so each pointer is tested before its
    // name is read, and an empty text is printed in its place.
    const char* device =
        component != nullptr && component->device != nullptr ? component->device->name : "";
    _uif_print_diagnostic(
        2, "_uifGraphDestroy on wrong/missing component (%s,%s)", device != nullptr ? device : "",
        component != nullptr && component->name != nullptr ? component->name : "");
    return 0;
  }
  int result = _uif_graph_destroy_top(top, handle, component);
  // The graph was freed by the call above, so the component must let go of it; a second destroy
  // then ends in the diagnostic.
  component->class_data = nullptr;
  return result;
}

// Frees the graph as well as its nodes, so the caller's pointer is dead on return and the
// component's class_data has to be cleared by the caller. The result is that of the standard
// destroy, or 0 when the backend has none.
int _uif_graph_destroy_top(uifGraphTop* top, void* handle, uifComponent* component) {
  // Nothing is drawn or laid out again while the nodes go, so the destroy
  // stays linear; a freed slot's first word becomes the free-list link, so
  // each successor is taken before its node is deleted.
  top->destroying = 1;
  top->update_depth++;
  // With no current node, _uif_graph_delete_node looks for no successor, so deleting the nodes one
  // after another does not move the current node along and raises no select callback from that.
  top->current = nullptr;
  // Name look-ups find nothing of a graph being destroyed, and no node
  // walks its hash chain to leave it.
  for (int32_t b = 0; b < top->bucket_count; b++) top->buckets[b] = nullptr;
  // The node list is a ring that closes at the header inside the graph, so reaching the header's
  // address ends it. An empty graph has the header pointing to itself and the loop does not run.
  for (uifGraphNode* node = top->header.next; node != &top->header;) {
    uifGraphNode* next = node->next;
    _uif_graph_delete_node(top, node);
    node = next;
  }
  const uifBackend* b = backend();
  int result = b != nullptr && b->Nt_standard_destroy != nullptr
                   ? b->Nt_standard_destroy(handle, component)
                   : 0;
  // The graph structure goes last, because the window is still there during the standard destroy
  // and the nodes needed the graph while they were deleted.
  _uif_graph_free_top(&top);
  return result;
}

// Handles the graph's own attributes here and passes the others to the window one at a time.
// Attributes take effect in order, and a failure does not stop those that follow or undo those
// before.
int _uif_graph_modify(uifGraphTop* top, uifAttribute* attributes, int32_t count) {
  if (attributes == nullptr) count = 0;
  // Minus one means that no attribute went to the window. Window results are told apart from it by
  // being zero or more.
  int window_result = -1;
  int failed = 0;
  for (int32_t i = 0; i < count; i++) {
    uifAttribute& a = attributes[i];
    int32_t v = static_cast<int32_t>(a.value);
    switch (a.id) {
      // The bare number and the named id are two ids for the same attribute, here and in the cases
      // below that pair them.
      case 332:
      case UIF_GA_HOLD:
        if (v != 0) {
          top->flags |= UIF_GT_HOLD;
        } else if (top->flags & UIF_GT_HOLD) {
          top->flags &= ~UIF_GT_HOLD;
          top->update_depth++;
          _uif_graph_end_update(top);
        }
        break;
      case 333:
      case UIF_GA_INCREMENT_NODES:
        if (v > 0) top->node_increment = v;
        break;
      case 334:
      case UIF_GA_INITIAL_NODES:
        if (v > 0) top->initial_nodes = v;
        break;
      case 338:
      case UIF_GA_USER_DATA_FUNC:
        top->user_data_func = reinterpret_cast<uifGraphUserDataFunc>(a.value);
        break;
      case UIF_GA_INITIAL_LINKS:
        if (v > 0) top->initial_links = v;
        break;
      case UIF_GA_INCREMENT_LINKS:
        if (v > 0) top->link_increment = v;
        break;
      case UIF_GA_SELECTION_POLICY:
        _uif_graph_set_selpol(top, v);
        break;
      case UIF_GA_CURRENT: {
        const char* name = reinterpret_cast<const char*>(a.value);
        // The node is looked up by name, and an unknown name leaves the current node as it was. A
        // hidden node is found but does not become current, because _uif_graph_set_current_node
        // ignores it, and that does not count as a failure.
        uifGraphNode* node = _uif_graph_find_node(top, name);
        if (node == nullptr) {
          _uif_print_diagnostic(2, "Node <%s> does not exist - cannot be current Node",
                                name != nullptr ? name : "Null");
          failed = 1;
        } else {
          _uif_graph_set_current_node(top, node);
        }
        break;
      }
      default: {
        // The drawing window's modify hands it to the standard modify.
        const uifBackend* b = backend();
        if (b != nullptr && b->NtGraphModify != nullptr) {
          window_result = b->NtGraphModify(top, &a, 1);
        } else if (b != nullptr && b->Nt_standard_modify != nullptr) {
          window_result = b->Nt_standard_modify(_uif_graph_component(top), top->window, &a, 1);
        } else {
          window_result = 0;
        }
        break;
      }
    }
  }
  // If an attribute went to the window, the result of the last such call is returned, ahead of the
  // failure noted for the current node. Otherwise the answer is 1, or 0 if a named node was not
  // found.
  if (window_result >= 0) return window_result;
  return failed ? 0 : 1;
}

// The result stays 1 unless an attribute is handed to the window, whose last answer then replaces
// it. For an unsupported attribute the caller's variable is left as it was.
int _uif_graph_inquire(uifGraphTop* top, uifAttribute* attributes, int32_t count) {
  if (attributes == nullptr) count = 0;
  int result = 1;
  for (int32_t i = 0; i < count; i++) {
    uifAttribute& a = attributes[i];
    switch (a.id) {
      case 328:
      case UIF_GA_SCALE:
        _uif_print_diagnostic(1, "UIFgraphScaleFactor unsupported");
        break;
      case 329:
      case UIF_GA_LINK_STYLE:
        _uif_print_diagnostic(1, "UIFgraphLinkStyleAttr unsupported");
        break;
      case 330:
      case UIF_GA_NODE_STYLE:
        _uif_print_diagnostic(1, "UIFgraphNodeStyleAttr unsupported");
        break;
      case UIF_GA_INCREMENT_NODES:
        set_out(a, top->node_increment);
        break;
      case UIF_GA_SELECTION_POLICY:
        set_out(a, top->policy);
        break;
      case UIF_GA_HOLD:
        set_out(a, _uif_graph_held(top));
        break;
      case UIF_GA_CURRENT:
        // Freeing also sets the place to null, so a graph with no current node answers null and
        // not the name from an earlier inquiry.
        free_narrow(&s_results.current);
        if (top->current != nullptr) s_results.current = _uif_dup_string(top->current->name);
        set_out(a, reinterpret_cast<intptr_t>(s_results.current));
        break;
      case UIF_GA_ASPECT:
        _uif_print_diagnostic(1, "UIFaspectRatioAttr unsupported");
        break;
      default: {
        const uifBackend* b = backend();
        result = b != nullptr && b->NtGraphInquire != nullptr ? b->NtGraphInquire(top, &a, 1) : 0;
        break;
      }
    }
  }
  return result;
}

// Refuses a missing, empty or already used name before anything is allocated, since nodes are
// found by name and the walks rely on one node per name. Returns null on refusal; attributes may
// be null only if count is 0.
uifGraphNode* _uif_graph_add_node(uifGraphTop* top, const char* name, const ZelWchar* label,
                                  const char* type_name, uifAttribute* attributes, int32_t count) {
  if (name == nullptr) {
    _uif_print_diagnostic(2, "_uif_graph_add_node: No name given for Node");
    return nullptr;
  }
  if (name[0] == '\0') {
    _uif_print_diagnostic(2, "_uif_graph_add_node: Node name of zero length");
    return nullptr;
  }
  if (_uif_graph_find_node(top, name) != nullptr) {
    _uif_print_diagnostic(2, "_uif_graph_add_node: Node named <%s> already exists", name);
    return nullptr;
  }
  uifGraphNode* node = _uif_graph_alloc_node(top, name, type_name);
  if (node == nullptr) {
    _uif_print_diagnostic(2, "_uif_graph_add_node: Failed to allocate Node <%s>", name);
    return nullptr;
  }
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    switch (a.id) {
      case UIF_GA_VISIBLE:
        _uif_graph_set_visibility(node, a.value != 0);
        break;
      case UIF_GA_HELP:
        replace_wide(&node->help, wide_value(a));
        break;
      case UIF_GA_EXPAND:
        _uif_print_diagnostic(1, "UIFgraphNodeExpand unsupported");
        break;
      case UIF_GA_SELECTED:
        // This goes through _uif_graph_select_node, so it can also make the new node current and
        // raise a select callback before the label is set.
        _uif_graph_select_node(top, node, a.value != 0);
        break;
      case UIF_GA_USER_DATA:
        node->user_data = a.value;
        break;
      default:
        _uif_print_diagnostic(1, "_uif_graph_add_node: Unsupported");
        break;
    }
  }
  if (label != nullptr) node->label = _uif_dup_wstring(label);
  // A hidden node takes no place in the drawing, so adding it asks for no layout; showing it later
  // does.
  if (node->flags & UIF_GN_VISIBLE) _uif_graph_request_layout(top);
  // The first visible node becomes current. If the first node added is hidden the call changes
  // nothing, and the next visible one added takes the role.
  if (top->current == nullptr) _uif_graph_set_current_node(top, node);
  return node;
}

// Releases the links first and then the node, so no link is left pointing at a freed slot. The
// node pointer is dead on return, and a caller walking the nodes must have taken the next one
// beforehand.
int _uif_graph_delete_node(uifGraphTop* top, uifGraphNode* node) {
  // The first parent becomes current once the node is gone: making it
  // current may raise a select callback, which may delete anything.
  uifGraphNode* successor = nullptr;
  // The current pointer is cleared before anything is released, so that no redraw on the way
  // treats the departing node as current.
  if (top->current == node) {
    top->current = nullptr;
    successor = _uif_graph_first_parent(node);
    // A node linked to itself can be its own first parent, and it must not be made current after
    // it is gone.
    if (successor == node) successor = nullptr;
  }
  // The loop takes the first link of the ring again each time and ends when the ring is empty, so
  // it depends on the release taking the link out of the ring. No pointer to a following link is
  // kept, as it could go stale.
  while (node->links.parent_next != &node->links) {
    uifGraphLink* link = node->links.parent_next;
    // The parent is read before the release, because the link must not be used afterwards.
    uifGraphNode* parent = link->parent;
    _uif_graph_release_link(top, link);
    // Losing the last child can take away the ellipsis, so the parent is measured and drawn again.
    // A parent marked as maybe having children still shows it and is left alone, and the node
    // itself is skipped because it is going anyway.
    if (parent != node && parent->child_count == 0 && !_uif_graph_node_has_ellipsis(parent)) {
      if (top->node_changed != nullptr) top->node_changed(parent);
      _uif_graph_redraw_node(top, parent);
    }
  }
  int result = _uif_graph_release_node(top, node);
  if (successor != nullptr) _uif_graph_set_current_node(top, successor);
  return result;
}

// Deletes the links that lead from node to other, and with both_ways also those from other to
// node. Parallel links all go. Having nothing to delete still gives 1; a broken list gives 0, with
// the links deleted so far staying deleted.
int _uif_graph_delete_links_between(uifGraphTop* top, uifGraphNode* node, uifGraphNode* other,
                                    int both_ways) {
  for (int pass = 0; pass < (both_ways ? 2 : 1); pass++) {
    uifGraphNode* parent = pass == 0 ? node : other;
    uifGraphNode* child = pass == 0 ? other : node;
    uifGraphLink* head = &parent->links;
    uifGraphLink* e = _uif_graph_next_link(parent, head);
    while (e != head) {
      // A link in a node's ring must have that node at one of its ends. Going on from one that
      // does not could leave the ring for good and never come back to the head.
      if (e == nullptr || (e->parent != parent && e->child != parent)) {
        _uif_print_diagnostic(2, "_uif_graph_delete_node: Corrupt link list");
        return 0;
      }
      // The next link is taken before the release, after which this one can no longer lead to it.
      uifGraphLink* next = _uif_graph_next_link(parent, e);
      if (e->parent == parent && e->child == child) _uif_graph_release_link(top, e);
      e = next;
    }
  }
  return 1;
}

namespace {

// The size is worked out again before the drawing, so that the new text or ellipsis is drawn with
// fitting measures. The hook is optional.
void node_changed_and_redraw(uifGraphTop* top, uifGraphNode* node) {
  if (top->node_changed != nullptr) top->node_changed(node);
  _uif_graph_redraw_node(top, node);
}

}  // namespace

// Applies the attributes in order. The result is the one set by the last attribute that sets any;
// unsupported ones leave it alone, so a hide followed by a position gives the result of the hide.
int _uif_graph_modify_node(uifGraphTop* top, uifGraphNode* node, uifAttribute* attributes,
                           int32_t count) {
  int result = 1;
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    switch (a.id) {
      case UIF_GA_LABEL:
        replace_wide(&node->label, wide_value(a));
        node_changed_and_redraw(top, node);
        result = 1;
        break;
      case UIF_GA_VISIBLE:
        result = _uif_graph_set_visibility(node, a.value != 0);
        break;
      case UIF_GA_HELP:
        replace_wide(&node->help, wide_value(a));
        result = 1;
        break;
      case UIF_GA_EXPAND: {
        int32_t before = node->flags;
        node->flags = a.value ? node->flags | UIF_GN_EXPANDED : node->flags & ~UIF_GN_EXPANDED;
        // The layout is asked for only if the flag really changed, so setting the same state again
        // costs nothing.
        if (before != node->flags) _uif_graph_request_layout(top);
        result = 1;
        break;
      }
      case UIF_GA_SELECTED:
        result = _uif_graph_select_node(top, node, a.value != 0);
        break;
      case UIF_GA_NODE_TYPE: {
        const char* name = reinterpret_cast<const char*>(a.value);
        uifGraphNodeType* type = _uif_graph_find_node_type(top, name);
        if (type == nullptr) {
          _uif_print_diagnostic(1, "_uif_graph_modify_node: NodeType <%s> unknown",
                                name != nullptr ? name : "Null");
          result = 0;
        } else {
          // Moving a node to the type it already has is skipped. A real move changes the prefix
          // and appended texts that come from the type, hence the new measuring and drawing.
          if (type != node->type) {
            _uif_graph_move_node_type(node, type);
            node_changed_and_redraw(top, node);
          }
          result = 1;
        }
        break;
      }
      case UIF_GA_POSITION:
        _uif_print_diagnostic(1, "UIFgraphNodePosition unsupported");
        break;
      case UIF_GA_USER_DATA:
        // Zero stands for no user data, so only a real value is released, and that must happen
        // before the new value overwrites it.
        if (node->user_data != 0) _uif_graph_free_node_user_data(top, node);
        node->user_data = a.value;
        result = 1;
        break;
      case UIF_GA_MAY_HAVE_CHILDREN: {
        int32_t before = node->flags;
        node->flags = a.value ? node->flags | UIF_GN_MAY_HAVE_CHILDREN
                              : node->flags & ~UIF_GN_MAY_HAVE_CHILDREN;
        // This flag alone can bring up or remove the ellipsis of a node without children, so a
        // change means measuring and drawing again.
        if (before != node->flags) node_changed_and_redraw(top, node);
        result = 1;
        break;
      }
      default:
        _uif_print_diagnostic(1, "_uif_graph_modify_node: Unsupported attribute %%x%x", a.id);
        break;
    }
    // A select callback may have deleted the node: its slot is cleared.
    if (node->name == nullptr) break;
  }
  return result;
}

int _uif_graph_inquire_node(uifGraphNode* node, uifAttribute* attributes, int32_t count) {
  // These remember which arrays this call has built. Building one again would free the array whose
  // address was already given out for an earlier attribute of the same call.
  bool children = false, parents = false, links = false;
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    switch (a.id) {
      case UIF_GA_LABEL:
        replace_wide(&s_results.node_label, node->label);
        set_out(a, reinterpret_cast<intptr_t>(s_results.node_label));
        break;
      case UIF_GA_VISIBLE:
        set_out(a, (node->flags & UIF_GN_VISIBLE) != 0);
        break;
      case UIF_GA_EXPAND:
        set_out(a, (node->flags & UIF_GN_EXPANDED) != 0);
        break;
      case UIF_GA_SELECTED:
        set_out(a, (node->flags & UIF_GN_SELECTED) != 0);
        break;
      case UIF_GA_HELP:
        replace_wide(&s_results.node_help, _uif_graph_get_node_helptext(node));
        set_out(a, reinterpret_cast<intptr_t>(s_results.node_help));
        break;
      case UIF_GA_NUM_CHILDREN:
        set_out(a, node->child_count);
        break;
      case UIF_GA_NUM_PARENTS:
        set_out(a, node->parent_count);
        break;
      case UIF_GA_NUM_LINKS:
        // A link from a node to itself is counted both as a child and as a parent, so it is taken
        // off once. With 3 children, 2 parents and 1 such link the node has 3 + 2 - 1 = 4 links.
        set_out(a, node->child_count + node->parent_count - node->self_count);
        break;
      // An array asked twice in one call is built once, so both answers hold.
      case UIF_GA_CHILDREN:
        if (!children) make_offspring_array(node, &s_results.children, 2);
        children = true;
        set_out(a, reinterpret_cast<intptr_t>(s_results.children));
        break;
      case UIF_GA_PARENTS:
        if (!parents) make_offspring_array(node, &s_results.parents, 1);
        parents = true;
        set_out(a, reinterpret_cast<intptr_t>(s_results.parents));
        break;
      case UIF_GA_LINKS:
        if (!links) make_offspring_array(node, &s_results.links, 3);
        links = true;
        set_out(a, reinterpret_cast<intptr_t>(s_results.links));
        break;
      case UIF_GA_NODE_TYPE:
        free_narrow(&s_results.node_type);
        s_results.node_type = _uif_dup_string(node->type->name);
        set_out(a, reinterpret_cast<intptr_t>(s_results.node_type));
        break;
      case UIF_GA_POSITION:
        _uif_print_diagnostic(1, "uif_graph_node_inquire: UIFgraphNodePosition unsupported");
        break;
      case UIF_GA_USER_DATA:
        set_out(a, node->user_data);
        break;
      default:
        _uif_print_diagnostic(1, "uif_graph_node_inquire: Unsupported attribute %%x%x", a.id);
        break;
    }
  }
  return 1;
}

// Acts only on a change, so repeating a state causes no erase and no layout. The erase comes
// first, while the node still counts as visible and has its old place.
int _uif_graph_set_visibility(uifGraphNode* node, int on) {
  uifGraphTop* top = graph_of(node);
  bool visible = (node->flags & UIF_GN_VISIBLE) != 0;
  if (visible && !on) {
    _uif_graph_erase_node_with_links(top, node);
    node->flags &= ~UIF_GN_VISIBLE;
    // No stale layout place may put the hidden node back on the screen.
    node->new_x = node->new_y = -1;
    _uif_graph_request_layout(top);
  } else if (!visible && on) {
    node->flags |= UIF_GN_VISIBLE;
    _uif_graph_request_layout(top);
  }
  return 1;
}

// Keeps to the selection policy and returns 0 when it forbids the change, leaving the current node
// alone. In all other cases the node also becomes current if visible, even when it is being
// unselected or was selected already.
int _uif_graph_select_node(uifGraphTop* top, uifGraphNode* node, int on) {
  bool selected = (node->flags & UIF_GN_SELECTED) != 0;
  bool changed = false;
  if (!on && selected) {
    if (top->policy == UIF_GSEL_SINGLE) {
      _uif_print_diagnostic(1, "Cannot unselect current Node in single selection mode");
      return 0;
    }
    _uif_graph_remove_node_select(top, node);
    changed = true;
  } else if (on && !selected) {
    if (top->policy == UIF_GSEL_NONE) {
      _uif_print_diagnostic(1, "Selection disabled");
      return 0;
    }
    // In single mode the old selection is dropped before the new node is added, so at most one
    // node is selected at the end.
    if (top->policy == UIF_GSEL_SINGLE) _uif_graph_unselect_all_nodes(top);
    _uif_graph_add_node_select(top, node);
    changed = true;
  }
  // Comes after the selection is recorded: in single mode _uif_graph_set_current_node treats an
  // unselected node like a click, which would select it a second time.
  _uif_graph_set_current_node(top, node);
  // Needed because the call above returns without drawing when the node is already current, and
  // the changed selection would not show.
  if (changed) _uif_graph_redraw_node(top, node);
  return 1;
}

// Null, the node that is already current and a hidden node are quietly ignored with the result 1,
// so the result does not tell whether the current node changed; compare top->current for that.
int _uif_graph_set_current_node(uifGraphTop* top, uifGraphNode* node) {
  if (node == nullptr || node == top->current || !(node->flags & UIF_GN_VISIBLE)) return 1;
  uifGraphNode* previous = top->current;
  // The pointer is moved before the old node is drawn, so that the old node is drawn as no longer
  // current.
  top->current = node;
  if (previous != nullptr && (previous->flags & UIF_GN_VISIBLE))
    _uif_graph_redraw_node(top, previous);
  _uif_graph_scroll_into_view(top, node, 1, 1);
  // In single mode the current node and the selected node go together, so an unselected one takes
  // the route of a click. That may raise the select callback, after which callers must not rely on
  // the node still being there.
  if (top->policy == UIF_GSEL_SINGLE && !(node->flags & UIF_GN_SELECTED)) {
    _uif_graph_process_select_by_click(top, node);
  } else {
    _uif_graph_redraw_node(top, node);
  }
  return 1;
}

// True when the graph marks hidden children, has an ellipsis to draw, and the node is unexpanded
// and has or may have children. A node with 2 children shows it until expanded; one without
// children shows it only with UIF_GN_MAY_HAVE_CHILDREN.
int _uif_graph_node_has_ellipsis(uifGraphNode* node) {
  uifGraphTop* top = graph_of(node);
  return (top->flags & UIF_GT_INDICATE_CHILDREN) && top->ellipsis != nullptr &&
         (node->child_count > 0 || (node->flags & UIF_GN_MAY_HAVE_CHILDREN)) &&
         !(node->flags & UIF_GN_EXPANDED);
}

int _uif_graph_expand_node(uifGraphNode* node) {
  if (node->flags & UIF_GN_EXPANDED) return 1;
  uifGraphTop* top = graph_of(node);
  // The test has to come before the expanded flag is set, since it is false for an expanded node
  // and the vanishing ellipsis would go unnoticed.
  if (_uif_graph_node_has_ellipsis(node) && top->node_changed != nullptr) top->node_changed(node);
  node->flags |= UIF_GN_EXPANDED;
  if (node->flags & UIF_GN_VISIBLE) {
    _uif_graph_redraw_node(top, node);
  } else {
    _uif_print_diagnostic(1, "_uif_graph_expand_node: expanding invisible Node %s", node->name);
  }
  _uif_graph_request_layout(top);
  return 1;
}

int _uif_graph_collapse_node(uifGraphNode* node) {
  if (!(node->flags & UIF_GN_EXPANDED)) return 1;
  uifGraphTop* top = graph_of(node);
  // The reverse order of expanding: the flag goes first, and only then does the test show whether
  // an ellipsis appears.
  node->flags &= ~UIF_GN_EXPANDED;
  if (_uif_graph_node_has_ellipsis(node) && top->node_changed != nullptr) top->node_changed(node);
  if (node->flags & UIF_GN_VISIBLE) _uif_graph_redraw_node(top, node);
  _uif_graph_request_layout(top);
  return 1;
}

int _uif_graph_set_node_pos(uifGraphNode*, int32_t, int32_t) {
  _uif_print_diagnostic(2, "_uif_graph_set_node_pos: Not Supported");
  return 1;
}

void _uif_graph_free_name_array(char*** array) {
  // An array that was never built is accepted. Otherwise it must end in a null entry, which is
  // what stops the loop, and both the names and the array must come from the same allocator as in
  // the functions that build them here.
  if (*array == nullptr) return;
  for (char** p = *array; *p != nullptr; p++) rlsmem(*p);
  rlsmem_and_null(array);
}

int _uif_graph_get_selected_nodes(uifGraphTop* top, char*** names, int32_t* count) {
  // The previous answer is freed first, so names from an earlier call must not be used once this
  // is called again, whatever it returns.
  _uif_graph_free_name_array(&s_results.selected);
  int32_t found = 0;
  for (uifGraphNode* n = top->selected_nodes; n != nullptr; n = n->select_next) found++;
  // A mismatch leaves no output pointing at the freed result.
  if (found != top->selected_node_count) {
    _uif_print_diagnostic(2,
                          "_uif_graph_get_selected_nodes: bad number of items on selection queue "
                          "(Found %d, expected %d)",
                          found, top->selected_node_count);
    *names = nullptr;
    *count = 0;
    return 0;
  }
  // One entry more than the names is needed for the closing null: 3 selected nodes take 4
  // pointers. With none selected the caller gets an array that holds just the null, not a null
  // pointer.
  s_results.selected =
      static_cast<char**>(getmem((found + 1) * static_cast<int32_t>(sizeof(char*))));
  int32_t i = 0;
  for (uifGraphNode* n = top->selected_nodes; n != nullptr; n = n->select_next) {
    s_results.selected[i++] = _uif_dup_string(n->name);
  }
  s_results.selected[i] = nullptr;
  *names = s_results.selected;
  *count = found;
  return 1;
}

// Prepares the link completely before it is put between the nodes, so a refusal only has to
// release the link itself. Returns null for an existing link, a failed allocation or a refused
// insert.
uifGraphLink* _uif_graph_add_link(uifGraphTop* top, const char* name, const ZelWchar* label,
                                  uifGraphNode* parent, uifGraphNode* child,
                                  uifAttribute* attributes, int32_t count) {
  if (_uif_graph_find_link(top, parent, child, name) != nullptr) {
    _uif_print_diagnostic(
        2, "_uif_graph_add_link: Link <%s> (Or one with no name) exists between nodes <%s> & <%s>",
        name != nullptr ? name : "Null", parent->name, child->name);
    return nullptr;
  }
  uifGraphLink* link = _uif_graph_alloc_link(top, name);
  if (link == nullptr) {
    _uif_print_diagnostic(2, "_uif_graph_add_link: Failed to allocate Link <%s>",
                          name != nullptr ? name : "Null");
    return nullptr;
  }
  if (label != nullptr) link->label = _uif_dup_wstring(label);
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    switch (a.id) {
      case UIF_GA_VISIBLE:
        _uif_print_diagnostic(1, "UIFvisibleAttr unsup");
        break;
      case UIF_GA_HELP:
        replace_wide(&link->help, wide_value(a));
        break;
      case UIF_GA_LINK_STATE:
        _uif_print_diagnostic(1, "UIFgraphLinkState unsup");
        break;
      default:
        _uif_print_diagnostic(1, "_uif_graph_add_link: Unsupported");
        break;
    }
  }
  // Taken before the insert, which can give the parent its first child. Comparing with the state
  // afterwards shows whether an ellipsis has just appeared, and only then is the parent measured
  // again.
  bool had = _uif_graph_node_has_ellipsis(parent) != 0;
  // The insert hook decides whether the link may stand between these nodes. Without a hook, or
  // when it answers 0, the link was not inserted and is released here.
  if (top->insert_link == nullptr || !top->insert_link(link, parent, child)) {
    _uif_graph_release_link(top, link);
    return nullptr;
  }
  // A link is drawn at once only if it is shown and both of its ends are on display.
  if ((link->flags & UIF_GL_SHOWN) && (parent->flags & UIF_GN_VISIBLE) &&
      (child->flags & UIF_GN_VISIBLE)) {
    _uif_graph_draw_link(top, link);
  }
  if (!had && _uif_graph_node_has_ellipsis(parent)) node_changed_and_redraw(top, parent);
  return link;
}

int _uif_graph_delete_link(uifGraphTop* top, uifGraphLink* link) {
  return _uif_graph_release_link(top, link);
}

// The value serves as a switch: null hides the link and a non-null pointer shows it, without the
// text being read. Hiding erases first and then clears the flag, showing sets the flag first and
// then draws, so the flag is on during both.
int _uif_graph_link_shown(uifGraphLink* link, const ZelWchar* value) {
  uifGraphTop* top = graph_of(link->parent);
  if (value == nullptr && (link->flags & UIF_GL_SHOWN)) {
    _uif_graph_erase_link(top, link);
    link->flags &= ~UIF_GL_SHOWN;
  } else if (value != nullptr && !(link->flags & UIF_GL_SHOWN)) {
    link->flags |= UIF_GL_SHOWN;
    _uif_graph_draw_link(top, link);
  }
  return 1;
}

int _uif_graph_link_label(uifGraphLink* link, const ZelWchar* text) {
  replace_wide(&link->label, text);
  _uif_graph_draw_link(graph_of(link->parent), link);
  return 1;
}

int _uif_graph_select_link(uifGraphTop* top, uifGraphLink* link, int on) {
  bool selected = (link->flags & UIF_GL_SELECTED) != 0;
  // Only a real change touches the list of selected links and draws. Adding a link that is already
  // on the list could link it in twice.
  if (on && !selected) {
    _uif_graph_add_link_select(top, link);
  } else if (!on && selected) {
    _uif_graph_remove_link_select(top, link);
  } else {
    return 1;
  }
  _uif_graph_draw_link(top, link);
  return 1;
}

int _uif_graph_modify_link(uifGraphLink* link, uifAttribute* attributes, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    switch (a.id) {
      case UIF_GA_VISIBLE:
        _uif_print_diagnostic(1, "UIFvisibleAttr unsup");
        break;
      case UIF_GA_HELP:
        replace_wide(&link->help, wide_value(a));
        break;
      case UIF_GA_LINK_STATE:
        _uif_print_diagnostic(1, "UIFgraphLinkState unsup");
        break;
      default:
        _uif_print_diagnostic(1, "_uif_graph_modify_link: Unsupported %%x%x", a.id);
        break;
    }
  }
  return 1;
}

int _uif_graph_inquire_link(uifGraphLink* link, uifAttribute* attributes, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    switch (a.id) {
      case UIF_GA_VISIBLE:
        _uif_print_diagnostic(1, "UIFvisibleAttr unsup");
        break;
      case UIF_GA_HELP:
        replace_wide(&s_results.link_help, link->help);
        set_out(a, reinterpret_cast<intptr_t>(s_results.link_help));
        break;
      case UIF_GA_LINK_STATE:
        _uif_print_diagnostic(1, "UIFgraphLinkState unsup");
        break;
      default:
        _uif_print_diagnostic(1, "_uif_graph_inquire_link: Unsupported %%x%x", a.id);
        break;
    }
  }
  return 1;
}

// Makes a new type or, if the name is that of the default type, changes the texts of that type in
// place. A name used by another type is refused with null, so nodes of that type keep their texts.
uifGraphNodeType* _uif_graph_add_node_type(uifGraphTop* top, const char* name,
                                           uifAttribute* attributes, int32_t count) {
  if (name == nullptr) {
    _uif_print_diagnostic(2, "_uif_graph_add_node_type: No name for node type");
    return nullptr;
  }
  uifGraphNodeType* type = _uif_graph_find_node_type(top, name);
  // Bit 0x01 marks the default type, which delete refuses to remove.
  if (type != nullptr && (type->flags & 0x01)) {
    _uif_print_diagnostic(0, "_uif_graph_add_node_type: Modifying default NodeType \"%s\"", name);
  } else if (type != nullptr) {
    _uif_print_diagnostic(2, "_uif_graph_add_node_type: Node type of name <%s> already exists",
                          name);
    return nullptr;
  } else {
    type = _uif_graph_alloc_node_type(top, name);
    if (type == nullptr) return nullptr;
  }
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    switch (a.id) {
      case UIF_GA_HELP:
        replace_wide(&type->help, wide_value(a));
        break;
      case UIF_GA_PREFIX:
        replace_wide(&type->prefix, wide_value(a));
        break;
      case UIF_GA_APPEND:
        replace_wide(&type->append, wide_value(a));
        break;
      default:
        _uif_print_diagnostic(1, "_uif_graph_add_node_type: Unsupported");
        break;
    }
  }
  // Told once after all the texts are in, so the type's nodes are not worked through again for
  // each attribute.
  _uif_graph_node_type_changed(type);
  return type;
}

// The default type stays even when forced. Another type that still has nodes goes only when
// forced, and what becomes of those nodes is then up to _uif_graph_release_node_type.
int _uif_graph_delete_node_type(uifGraphNodeType* type, int forced) {
  if (type->flags & 0x01) {
    _uif_print_diagnostic(2, "_uif_graph_delete_node_type: May not delete default");
    return 0;
  }
  if (type->count > 0 && !forced) {
    _uif_print_diagnostic(
        1,
        "_uif_graph_delete_node_type: There are node on Node type queue - Node type not deleted");
    return 0;
  }
  return _uif_graph_release_node_type(type, forced);
}

// Only the help text can be changed after a type is made; prefix and appended text are set when it
// is added.
int _uif_graph_modify_node_type(uifGraphNodeType* type, uifAttribute* attributes, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    if (attributes[i].id == UIF_GA_HELP) {
      replace_wide(&type->help, wide_value(attributes[i]));
    } else {
      _uif_print_diagnostic(1, "_uif_graph_modify_node_type: Unsupported %%x%x", attributes[i].id);
    }
  }
  _uif_graph_node_type_changed(type);
  return 1;
}

int _uif_graph_inquire_node_type(uifGraphNodeType* type, uifAttribute* attributes, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    if (attributes[i].id == UIF_GA_HELP) {
      replace_wide(&s_results.type_help, type->help);
      set_out(attributes[i], reinterpret_cast<intptr_t>(s_results.type_help));
    } else {
      _uif_print_diagnostic(1, "_uif_graph_inquire_node_type: Unsupported %%x%x", attributes[i].id);
    }
  }
  return 1;
}

// The walks run over snapshots, so a callback may delete anything: nodes
// are taken again by name, links that went meanwhile are left out.
int _uif_graph_process_all_nodes(uifGraphTop* top, const char* device, const char* component,
                                 uifGraphNodeCallback callback, intptr_t client1,
                                 intptr_t client2) {
  // The names are copied as strings, because the text inside a node goes away with it. A node
  // added during the walk is not visited, and one deleted and added again under the same name is.
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(top->node_count));
  for (uifGraphNode* n = top->header.next; n != &top->header; n = n->next)
    names.emplace_back(n->name);
  for (const std::string& name : names) {
    if (_uif_graph_find_node(top, name.c_str()) == nullptr) continue;
    // A callback that returns 0 ends the walk early, and the function still returns 1.
    if (!callback(device, component, name.c_str(), client1, client2)) break;
  }
  return 1;
}

namespace {

// Gathers the node and all that can be reached through child links, each once, with a node listed
// after the descendants found through it. For A with children B and C, and B with child D, the
// order is D, B, C, A. The visited flags stay set for the caller to clear.
void collect_descendants(uifGraphNode* node, std::vector<std::string>* names) {
  node->flags |= UIF_GN_VISITED;
  // An explicit stack keeps deep chains off the call stack.
  struct Frame {
    uifGraphNode* node;
    uifGraphLink* at;
  };
  // Each frame remembers the last link looked at; starting from the node's own list head makes the
  // first step give the first link.
  std::vector<Frame> stack{{node, &node->links}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    uifGraphLink* e = _uif_graph_next_link(f.node, f.at);
    if (e == nullptr || e == &f.node->links) {
      names->emplace_back(f.node->name);
      stack.pop_back();
      continue;
    }
    // The place is saved before a child is pushed: the push may move the frames in memory, and the
    // reference must not be used after it.
    f.at = e;
    if (e->parent == f.node && !(e->child->flags & UIF_GN_VISITED)) {
      // Marked when pushed and not when finished, so a node reached by two ways is listed once and
      // a cycle comes to an end.
      e->child->flags |= UIF_GN_VISITED;
      stack.push_back({e->child, &e->child->links});
    }
  }
}

void walk_links(LinkWalk* walk, const char* device, const char* component,
                uifGraphLinkCallback callback, intptr_t client1, intptr_t client2) {
  // The index is complete before the walk is registered, so a link forgotten from the first
  // callback on is found.
  for (size_t i = 0; i < walk->links.size(); i++) walk->index.emplace(walk->links[i], i);
  s_walks.push_back(walk);
  for (size_t i = 0; i < walk->links.size(); i++) {
    uifGraphLink* link = walk->links[i];
    // Null slots are links that were forgotten since the snapshot was taken.
    if (link == nullptr || link->parent == nullptr) continue;
    if (!callback(device, component, link->name, link->parent, link->child, client1, client2))
      break;
  }
  // Searched by address, as the walk is a local variable of the caller and a leftover entry would
  // point into a dead stack frame. This runs after an early stop too.
  for (size_t i = 0; i < s_walks.size(); i++) {
    if (s_walks[i] == walk) {
      s_walks.erase(s_walks.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
}

}  // namespace

// Calls back for the descendants first and for the node itself last. The node may be deleted by
// the callback, so it is not used again once the names are collected.
int _uif_graph_process_descendants(uifGraphTop* top, uifGraphNode* node, const char* device,
                                   const char* component, uifGraphNodeCallback callback,
                                   intptr_t client1, intptr_t client2) {
  std::vector<std::string> names;
  collect_descendants(node, &names);
  bool go = true;
  for (const std::string& name : names) {
    if (!go) break;
    if (_uif_graph_find_node(top, name.c_str()) == nullptr) continue;
    go = callback(device, component, name.c_str(), client1, client2) != 0;
  }
  // Covers all collected names even if the callback stopped early, because a flag left behind
  // would make a later walk skip that node. The nodes are looked up again since some may be gone.
  for (const std::string& name : names) {
    uifGraphNode* n = _uif_graph_find_node(top, name.c_str());
    if (n != nullptr) n->flags &= ~UIF_GN_VISITED;
  }
  return 1;
}

int _uif_graph_process_all_links(uifGraphTop* top, const char* device, const char* component,
                                 uifGraphLinkCallback callback, intptr_t client1,
                                 intptr_t client2) {
  LinkWalk walk;
  walk.links.reserve(static_cast<size_t>(top->link_count));
  for (uifGraphNode* n = top->header.next; n != &top->header; n = n->next) {
    for (uifGraphLink* e = _uif_graph_next_link(n, &n->links); e != nullptr && e != &n->links;
         e = _uif_graph_next_link(n, e)) {
      // A link stands in the rings of both its ends; taking it only at its parent puts it in the
      // snapshot once.
      if (e->parent == n) walk.links.push_back(e);
    }
  }
  walk_links(&walk, device, component, callback, client1, client2);
  return 1;
}

int _uif_graph_process_links_of_node(uifGraphTop*, uifGraphNode* node, int32_t selector,
                                     const char* device, const char* component,
                                     uifGraphLinkCallback callback, intptr_t client1,
                                     intptr_t client2) {
  // Selector 0 takes all links of the node. A wrong selector is refused before a callback is made.
  if (selector != 0 && selector != UIF_GA_CHILD_LINKS && selector != UIF_GA_PARENT_LINKS) {
    _uif_print_diagnostic(2, "_uif_graph_process_links_of_node: illegal flag %d\n", selector);
    return 0;
  }
  LinkWalk walk;
  for (uifGraphLink* e = _uif_graph_next_link(node, &node->links);
       e != nullptr && e != &node->links; e = _uif_graph_next_link(node, e)) {
    bool child_link = e->parent == node;
    if (selector == UIF_GA_CHILD_LINKS && !child_link) continue;
    // A link from the node to itself has the node as its child too, so it passes as a parent link
    // as well as a child link.
    if (selector == UIF_GA_PARENT_LINKS && child_link && e->child != node) continue;
    walk.links.push_back(e);
  }
  walk_links(&walk, device, component, callback, client1, client2);
  return 1;
}

// Kind 1 gives the names of the parents, 2 those of the children and 3 those of the links. The
// place owns the array and its old content is freed first, except for a bad kind, which leaves it
// untouched. Two links to the same child list that child twice.
char** make_offspring_array(uifGraphNode* node, char*** place, int32_t kind) {
  if (kind < 1 || kind > 3) {
    _uif_print_diagnostic(2, "make_offspring_array: Bad flag");
    return nullptr;
  }
  _uif_graph_free_name_array(place);
  std::vector<const char*> names;
  for (uifGraphLink* e = _uif_graph_next_link(node, &node->links); e != &node->links;
       e = _uif_graph_next_link(node, e)) {
    // A broken ring ends the search, but the names found up to there are still returned.
    if (e == nullptr || (e->parent != node && e->child != node)) {
      _uif_print_diagnostic(2, "make_offspring_array: bad link");
      break;
    }
    if (kind == 2 && e->parent == node) names.push_back(e->child->name);
    if (kind == 1 && e->child == node) names.push_back(e->parent->name);
    // A link without a name gives an empty text, because a null entry would end the array too soon
    // for its readers.
    if (kind == 3) names.push_back(e->name != nullptr ? e->name : "");
  }
  int32_t expected = kind == 2   ? node->child_count
                     : kind == 1 ? node->parent_count
                                 : node->child_count + node->parent_count - node->self_count;
  int32_t found = static_cast<int32_t>(names.size());
  // A difference is only reported. The array is sized by what was found, so it is filled
  // completely and closed properly even if the node's counters disagree.
  if (found != expected) {
    _uif_print_diagnostic(2, "make_offspring_array: expected %d %s, found %d", expected,
                          kind == 2   ? "children"
                          : kind == 1 ? "parents"
                                      : "Links",
                          found);
  }
  *place = static_cast<char**>(getmem((found + 1) * static_cast<int32_t>(sizeof(char*))));
  for (int32_t i = 0; i < found; i++) (*place)[i] = _uif_dup_string(names[static_cast<size_t>(i)]);
  (*place)[found] = nullptr;
  return *place;
}
