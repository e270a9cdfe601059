// Graph records and their storage: blocks of node and link slots, the name
// hash, node types, link lists, selection queues and their release.
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/widgets/uifgraph.h"

namespace {

// Kept as a zero-terminated constant and duplicated for each graph, because the graph's ellipsis
// is released and replaced on its own.
const ZelWchar kEllipsis[] = {'.', '.', '.', 0};

const char* or_null(const char* name) { return name != nullptr ? name : "Null"; }

// Takes the address of the pointer variable, not the pointer, so that the variable can be cleared
// along with the release. A null variable is skipped, which lets teardown run over half-filled
// records.
void free_text(void* variable) {
  if (*static_cast<void**>(variable) != nullptr) rlsmem_and_null(variable);
}

// One allocation of header and slots, appended to the chain; the slots go
// on the free list in address order, the last pointing at the old list.
uifGraphBlock* add_block(uifGraphTop* top, int32_t kind) {
  bool nodes = kind == UIF_GBLOCK_NODE;
  uifGraphBlock** chain = nodes ? &top->node_blocks : &top->link_blocks;
  // The first block of a kind uses the initial count and later ones the increment. With the values
  // from _uif_graph_alloc_top, links start with 100 slots and then grow by 50.
  int32_t slots = *chain == nullptr ? (nodes ? top->initial_nodes : top->initial_links)
                                    : (nodes ? top->node_increment : top->link_increment);
  // At least one slot is needed, since the code below writes to run[slots - 1].
  if (slots < 1) slots = 1;
  int32_t size = nodes ? static_cast<int32_t>(sizeof(uifGraphNode))
                       : static_cast<int32_t>(sizeof(uifGraphLink));
  // The size is computed in 64 bits and then checked, because the allocator is handed a 32-bit
  // size and a large slot count could overflow it.
  int64_t total = static_cast<int64_t>(sizeof(uifGraphBlock)) + static_cast<int64_t>(slots) * size;
  if (total > INT32_MAX) return nullptr;
  auto* block = static_cast<uifGraphBlock*>(getmem_or_null(static_cast<int32_t>(total)));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, static_cast<size_t>(total));
  block->kind = kind;
  block->slot_count = slots;
  block->slot_size = size;
  uifGraphBlock* last = *chain;
  while (last != nullptr && last->next != nullptr) last = last->next;
  // Block numbers start at 1 and follow chain order.
  block->number = last == nullptr ? 1 : last->number + 1;
  if (last == nullptr) {
    *chain = block;
  } else {
    last->next = block;
  }
  // The slots lie directly behind the header in the same allocation, so releasing the block
  // releases its slots too.
  char* first = reinterpret_cast<char*>(block + 1);
  if (nodes) {
    auto* run = reinterpret_cast<uifGraphNode*>(first);
    // Free nodes are chained through next. With three slots the list becomes 0, 1, 2 and then
    // whatever was free before.
    for (int32_t i = 0; i + 1 < slots; i++) run[i].next = &run[i + 1];
    run[slots - 1].next = top->free_nodes;
    top->free_nodes = run;
    top->node_block_count++;
    top->node_slots += slots;
  } else {
    auto* run = reinterpret_cast<uifGraphLink*>(first);
    // Free links have no next field of their own to use, so parent_next carries the free chain
    // until the slot is handed out.
    for (int32_t i = 0; i + 1 < slots; i++) run[i].parent_next = &run[i + 1];
    run[slots - 1].parent_next = top->free_links;
    top->free_links = run;
    top->link_block_count++;
    top->link_slots += slots;
  }
  return block;
}

// Adjusts the totals and releases the memory, but does not take the block off its chain. The
// caller must read block->next beforehand and move the chain head itself.
int free_block(uifGraphTop* top, uifGraphBlock* block, int32_t kind) {
  bool nodes = kind == UIF_GBLOCK_NODE;
  if (block == nullptr) {
    _uif_print_diagnostic(2, nodes ? "free_node_block: bad (Null) parameter"
                                   : "free_link_block: bad (Null) parameter");
    return 0;
  }
  if (block->kind != kind) {
    _uif_print_diagnostic(2, nodes ? "free_node_block: Block not of type Node"
                                   : "free_link_block: Block not of type Link");
    return 0;
  }
  if (nodes) {
    top->node_block_count--;
    top->node_slots -= block->slot_count;
  } else {
    top->link_block_count--;
    top->link_slots -= block->slot_count;
  }
  rlsmem(block);
  return 1;
}

// Makes the node's embedded link the sentinel of its link ring. An empty ring points at itself,
// and because parent is the node itself, the ring functions follow the sentinel through its
// parent-side fields. Its child stays null, and the head flag keeps it from being unlinked.
void init_link_head(uifGraphNode* node) {
  node->links = uifGraphLink{};
  node->links.parent_next = &node->links;
  node->links.parent_prev = &node->links;
  node->links.parent = node;
  node->links.flags = UIF_GL_HEAD;
}

// The active list is a ring closed by top->header, so a listed node has two non-null neighbours
// and needs no end cases. Removing the header would break the ring, hence the refusal.
void unlink_active(uifGraphTop* top, uifGraphNode* node) {
  if (node == &top->header) {
    _uif_print_diagnostic(2, "unlink_active_node: Unlinking header");
    return;
  }
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node->prev = nullptr;
}

// Finds the bucket again from the name, so this must run before the name is released. A node that
// is not in the bucket leaves the chain unchanged.
void unlink_hash(uifGraphTop* top, uifGraphNode* node) {
  uifGraphNode** at = &top->buckets[_uif_graph_hash(node->name)];
  while (*at != nullptr && *at != node) at = &(*at)->hash_next;
  if (*at == node) *at = node->hash_next;
  node->hash_next = nullptr;
}

// Appends to the end of the type's ring, just before its head. The node must not be in another
// type's ring, because the same two pointer fields serve whichever type it belongs to.
void join_type(uifGraphNode* node, uifGraphNodeType* type) {
  uifGraphNode* head = &type->head;
  node->type_prev = head->type_prev;
  node->type_next = head;
  head->type_prev->type_next = node;
  head->type_prev = node;
  node->type = type;
  type->count++;
}

void leave_type(uifGraphNode* node) {
  uifGraphNodeType* type = node->type;
  if (type == nullptr) return;
  node->type_prev->type_next = node->type_next;
  node->type_next->type_prev = node->type_prev;
  node->type_next = node->type_prev = nullptr;
  node->type = nullptr;
  type->count--;
}

// Walks with a pointer to the incoming pointer, so the first entry needs no special case. If the
// node is missing, the count stays as it is, but the flag is cleared so that flag and queue agree
// again.
void unlink_node_redraw(uifGraphTop* top, uifGraphNode* node) {
  uifGraphNode** at = &top->node_redraw;
  while (*at != nullptr && *at != node) at = &(*at)->redraw_next;
  if (*at == nullptr) {
    _uif_print_diagnostic(2, "Node <%s> marked for redraw but not on redraw queue", node->name);
  } else {
    *at = node->redraw_next;
    top->node_redraw_count--;
  }
  node->redraw_next = nullptr;
  node->flags &= ~UIF_GN_ON_REDRAW;
}

void unlink_link_redraw(uifGraphTop* top, uifGraphLink* link) {
  uifGraphLink** at = &top->link_redraw;
  while (*at != nullptr && *at != link) at = &(*at)->redraw_next;
  if (*at == nullptr) {
    _uif_print_diagnostic(2, "Link marked for redraw but not on redraw queue");
  } else {
    *at = link->redraw_next;
    top->link_redraw_count--;
  }
  link->redraw_next = nullptr;
  link->flags &= ~UIF_GL_ON_REDRAW;
}

// A node has no direct pointer to its graph; it is reached through the type. A node that has left
// its type therefore yields null.
uifGraphTop* top_of(uifGraphNode* node) {
  return node != nullptr && node->type != nullptr ? node->type->graph : nullptr;
}

// The other node of an element of node's list, none for a foreign element.
uifGraphNode* other_of(uifGraphNode* node, uifGraphLink* element) {
  // For a self link the parent test matches first and the result is the node itself.
  if (element->parent == node) return element->child;
  if (element->child == node) return element->parent;
  return nullptr;
}

// Name order of the alphabetical child orders.
int name_order(const char* a, const char* b, bool fold) {
  // Folded order needs a tie-break so that names differing only in case still have a fixed order:
  // "Abc" and "abc" compare equal when folded, and strcmp then puts "Abc" first.
  if (fold) {
    int folded = zel_stricmp(a, b);
    if (folded != 0) return folded;
  }
  return std::strcmp(a, b);
}

// Inserts element into the parent-side or child-side ring of owner before `at`.
void insert_before(uifGraphNode* owner, uifGraphLink* at, uifGraphLink* link) {
  // An element is threaded through its parent fields in its parent's ring and through its child
  // fields in its child's ring. The side is read from link->parent, so the ends must be set before
  // this is called.
  bool parent_side = link->parent == owner;
  uifGraphLink* prev = _uif_graph_prev_link(owner, at);
  if (parent_side) {
    link->parent_next = at;
    link->parent_prev = prev;
  } else {
    link->child_next = at;
    link->child_prev = prev;
  }
  // Each neighbour may hold owner at either end, so the field to patch is chosen per neighbour. In
  // an empty ring both neighbours are the sentinel, which ends up pointing at the link in both
  // directions.
  if (prev->parent == owner) {
    prev->parent_next = link;
  } else {
    prev->child_next = link;
  }
  if (at->parent == owner) {
    at->parent_prev = link;
  } else {
    at->child_prev = link;
  }
}

// A self link is one ring element but counts as a child and as a parent. A node with just one self
// link has child_count, parent_count and self_count all at 1.
void count_link(uifGraphLink*, uifGraphNode* parent, uifGraphNode* child) {
  parent->child_count++;
  child->parent_count++;
  if (parent == child) parent->self_count++;
}

// Checks that both neighbours of the place are elements of owner's list.
bool place_sound(uifGraphNode* owner, uifGraphLink* at) {
  uifGraphLink* prev = _uif_graph_prev_link(owner, at);
  return prev != nullptr && (at->parent == owner || at->child == owner);
}

int insert_at(uifGraphLink* link, uifGraphNode* parent, uifGraphNode* child, uifGraphLink* p_at,
              uifGraphLink* c_at, const char* who) {
  // The ends are set first because insert_before reads them to choose the side. If a place is then
  // rejected, a freshly allocated link keeps its ends but has null neighbours, which
  // _uif_graph_unlink_link refuses without touching the counts.
  link->parent = parent;
  link->child = child;
  if (!place_sound(parent, p_at)) {
    _uif_print_diagnostic(2, "%s: Link list is corrupt (1) (<%s>, <%s> - <%s>)", who, parent->name,
                          child->name, or_null(link->name));
    return 0;
  }
  // Both places are checked before either ring changes, so a failure cannot leave the link in one
  // ring and not in the other. A self link goes into its ring once, through the parent side, and
  // its second place is not used.
  if (parent != child && !place_sound(child, c_at)) {
    _uif_print_diagnostic(2, "%s: Link list is corrupt (2) (<%s>, <%s> - <%s>)", who, parent->name,
                          child->name, or_null(link->name));
    return 0;
  }
  insert_before(parent, p_at, link);
  if (parent != child) insert_before(child, c_at, link);
  count_link(link, parent, child);
  return 1;
}

// The element before which an alphabetical insert goes in owner's list:
// the first whose other node's name sorts after the key, child and parent
// links alike.
uifGraphLink* alpha_place(uifGraphNode* owner, const char* key, bool fold, bool* corrupt) {
  uifGraphLink* head = &owner->links;
  for (uifGraphLink* e = _uif_graph_next_link(owner, head); e != head;
       e = _uif_graph_next_link(owner, e)) {
    // The walk yields null when an element does not belong to owner. The sentinel is returned just
    // to have a value; callers must test the corrupt flag first.
    if (e == nullptr) {
      *corrupt = true;
      return head;
    }
    uifGraphNode* other = other_of(owner, e);
    if (other == nullptr) {
      *corrupt = true;
      return head;
    }
    // Strictly greater sends a new link behind those with an equal name, so duplicates keep their
    // order of insertion. With neighbours Ann and Bob, the key Bea returns Bob's link and the new
    // one lands between them.
    if (name_order(other->name, key, fold) > 0) return e;
  }
  // No name sorts after the key; inserting before the sentinel puts the link last.
  return head;
}

int link_alpha(uifGraphLink* link, uifGraphNode* parent, uifGraphNode* child, bool fold) {
  bool corrupt = false;
  // Each ring is sorted by the name at the far end, so the parent's ring is searched with the
  // child's name and the child's ring with the parent's.
  uifGraphLink* p_at = alpha_place(parent, child->name, fold, &corrupt);
  if (corrupt) {
    _uif_print_diagnostic(2, "_uif_graph_link_link_alpha: Link list is corrupt (1)");
    return 0;
  }
  uifGraphLink* c_at = &child->links;
  if (parent != child) {
    c_at = alpha_place(child, parent->name, fold, &corrupt);
    if (corrupt) {
      _uif_print_diagnostic(2, "_uif_graph_link_link_alpha: Link list is corrupt (2)");
      return 0;
    }
  }
  // The ends are set after both searches have succeeded, so a corrupt ring leaves the link as it
  // was.
  link->parent = parent;
  link->child = child;
  insert_before(parent, p_at, link);
  if (parent != child) insert_before(child, c_at, link);
  count_link(link, parent, child);
  return 1;
}

}  // namespace

// Treats the name as base-64 digits reduced modulo 31 at each step, giving a bucket from 0 to 30;
// the bucket array must have at least 31 entries. For "ab": 97 % 31 is 4, then (4 * 64 + 98) % 31
// is 13. The cast to signed char makes bytes above 127 hash alike whatever the signedness of plain
// char.
uint32_t _uif_graph_hash(const char* name) {
  uint32_t h = 0;
  for (const char* p = name; *p != '\0'; p++) {
    h = (h * 64u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)))) % 31u;
  }
  return h;
}

// A node's ring mixes links to its children with links from its parents, so the way onward depends
// on the role the node plays in the element. In B's ring, the link A to B continues through
// child_next and B to C through parent_next. Null means the element does not belong to the node,
// which callers treat as corruption.
uifGraphLink* _uif_graph_next_link(uifGraphNode* node, uifGraphLink* element) {
  if (element->parent == node) return element->parent_next;
  if (element->child == node) return element->child_next;
  return nullptr;
}

uifGraphLink* _uif_graph_prev_link(uifGraphNode* node, uifGraphLink* element) {
  if (element->parent == node) return element->parent_prev;
  if (element->child == node) return element->child_prev;
  return nullptr;
}

uifGraphTop* _uif_graph_alloc_top() {
  auto* top = static_cast<uifGraphTop*>(getmem_or_null(sizeof(uifGraphTop)));
  if (top == nullptr) return nullptr;
  // Selection queues, redraw queues, free lists and block chains rely on starting as null.
  std::memset(top, 0, sizeof *top);
  top->initial_nodes = 50;
  top->node_increment = 50;
  top->initial_links = 100;
  top->link_increment = 50;
  top->bucket_count = UIF_GRAPH_BUCKETS;
  top->header.next = top->header.prev = &top->header;
  top->header.flags = UIF_GN_HEADER;
  init_link_head(&top->header);
  top->active = &top->header;
  // Must be the first type created: new types are appended, and the rest of the code takes
  // top->types as the default.
  uifGraphNodeType* type = _uif_graph_alloc_node_type(top, "Default");
  if (type == nullptr) {
    // Nothing else has been allocated yet, so releasing the record alone is enough.
    rlsmem(top);
    return nullptr;
  }
  // Bit 0x01 marks the default type; the release and fallback functions test it.
  type->flags = 0x01;
  // Stored directly first, so that the call below sees no change of policy and skips clearing the
  // selections.
  top->policy = UIF_GSEL_MULTIPLE;
  _uif_graph_set_selpol(top, UIF_GSEL_MULTIPLE);
  // Accepted because the graph has no nodes yet; the setter refuses afterwards.
  _uif_graph_set_childorder(top, UIF_GORDER_END);
  top->redraw_node = _uif_graph_default_node_redraw;
  top->layout = _uif_graph_default_layout;
  top->node_at = _uif_graph_default_node_loc;
  top->link_at = _uif_graph_default_link_loc;
  top->link_in_area = _uif_graph_default_link_in_area;
  top->node_changed = _uif_graph_default_node_changed;
  top->redraw_area = _uif_graph_default_area_redraw;
  top->first_visible = _uif_graph_default_visible_node;
  top->last_visible = _uif_graph_default_visible_node;
  _uif_graph_set_link_style(top, UIF_GLINK_LINE);
  top->unit_width = -1;
  top->node_height = -1;
  top->node_style = -1;
  top->scale = 100;
  top->ellipsis = _uif_dup_wstring(kEllipsis);
  top->buckets = static_cast<uifGraphNode**>(
      getmem_or_null(UIF_GRAPH_BUCKETS * static_cast<int32_t>(sizeof(uifGraphNode*))));
  // Teardown copes with the partly built graph: null texts are skipped and there are no blocks
  // yet. The bucket array may still be uncleared here, but it is released without being read.
  if (top->buckets == nullptr || top->ellipsis == nullptr) {
    _uif_graph_free_top(&top);
    return nullptr;
  }
  // Chains are walked until null, so empty buckets must be null before the first lookup or insert.
  std::memset(top->buckets, 0, UIF_GRAPH_BUCKETS * sizeof(uifGraphNode*));
  return top;
}

// Takes the address of the caller's pointer and clears it at the end; null at either level does
// nothing. Blocks are released whole without visiting their slots, so nodes and links have to be
// released beforehand if their texts, user data and tree data are to be handled.
void _uif_graph_free_top(uifGraphTop** place) {
  uifGraphTop* top = place != nullptr ? *place : nullptr;
  if (top == nullptr) return;
  free_text(&top->buckets);
  while (top->node_blocks != nullptr) {
    // Read before the release, since next lives inside the block being freed.
    uifGraphBlock* next = top->node_blocks->next;
    free_block(top, top->node_blocks, UIF_GBLOCK_NODE);
    top->node_blocks = next;
  }
  while (top->link_blocks != nullptr) {
    uifGraphBlock* next = top->link_blocks->next;
    free_block(top, top->link_blocks, UIF_GBLOCK_LINK);
    top->link_blocks = next;
  }
  top->free_nodes = nullptr;
  top->free_links = nullptr;
  // No node is left, so releasing the default type first moves none to a
  // type already freed.
  while (top->types != nullptr) {
    uifGraphNodeType* type = top->types;
    // The member nodes went with their blocks. Emptying the ring keeps the type's release from
    // walking into that memory.
    if (type->count != 0) {
      _uif_print_diagnostic(2, "_uif_graph_free_top: node type <%s> still holds nodes", type->name);
      type->head.type_next = type->head.type_prev = &type->head;
      type->count = 0;
    }
    // The default type is refused while node blocks exist, and this loop would then repeat on the
    // same type. That is why the blocks have to go first.
    _uif_graph_release_node_type(type, 1);
  }
  free_text(&top->ellipsis);
  rlsmem(top);
  *place = nullptr;
}

uifGraphNode* _uif_graph_alloc_node(uifGraphTop* top, const char* name, const char* type_name) {
  if (name == nullptr) {
    _uif_print_diagnostic(2, "_uif_graph_alloc_node: bad name (Null)");
    return nullptr;
  }
  // Without a type name the node gets the first type, the default. A name that is given but
  // unknown is an error and does not fall back.
  uifGraphNodeType* type = top->types;
  if (type_name != nullptr) {
    type = _uif_graph_find_node_type(top, type_name);
    if (type == nullptr) {
      _uif_print_diagnostic(2, "_uif_graph_alloc_node: NodeType <%s> unknown", type_name);
      return nullptr;
    }
  }
  // The copy is made before a slot is taken, so a failed allocation leaves the free list and the
  // counts as they were.
  char* copy = _uif_dup_string(name);
  if (copy == nullptr ||
      (top->free_nodes == nullptr && add_block(top, UIF_GBLOCK_NODE) == nullptr)) {
    free_text(&copy);
    _uif_print_diagnostic(2, "_uif_graph_alloc_node: Node allocation failed");
    return nullptr;
  }
  uifGraphNode* node = top->free_nodes;
  // The free list must advance before the slot is cleared, because the chain pointer is stored in
  // it.
  top->free_nodes = node->next;
  std::memset(node, 0, sizeof *node);
  node->name = copy;
  uint32_t bucket = _uif_graph_hash(name);
  // New nodes go to the front of the bucket and duplicates are not rejected here. With two nodes
  // of one name, a lookup finds the newer, so a caller that wants unique names must look first.
  node->hash_next = top->buckets[bucket];
  top->buckets[bucket] = node;
  // Inserting just before the header appends to the ring, which keeps nodes in order of creation.
  node->prev = top->header.prev;
  node->next = &top->header;
  top->header.prev->next = node;
  top->header.prev = node;
  join_type(node, type);
  node->flags = UIF_GN_VISIBLE | UIF_GN_UNMEASURED;
  node->x = node->y = node->new_x = node->new_y = -1;
  init_link_head(node);
  top->node_count++;
  return node;
}

int _uif_graph_release_node(uifGraphTop* top, uifGraphNode* node) {
  // A node with links is refused, since those links would keep pointing at a reused slot. The
  // caller must release them first; the ring test also catches counts that do not match the ring.
  if (node->child_count != 0 || node->parent_count != 0 ||
      node->links.parent_next != &node->links) {
    _uif_print_diagnostic(2, "_uif_graph_release_node: Link db not empty (<%s> - p=%d c=%d)",
                          node->name, node->parent_count, node->child_count);
    return 0;
  }
  // User data and tree data are handed back while the node still has its name and its place in the
  // graph, as the hooks receive them.
  if (node->user_data != 0) _uif_graph_free_node_user_data(top, node);
  if (node->tree_node != nullptr) {
    if (top->release_tree != nullptr) {
      top->release_tree(top, node);
    } else {
      _uif_print_diagnostic(
          2, "Freeing Node <%s>, but it has Tree data and no destroy method registered",
          node->name);
    }
  }
  // Remembered because the record is wiped before the layout request at the end.
  bool visible = (node->flags & UIF_GN_VISIBLE) != 0;
  if (visible) _uif_graph_erase_node(top, node);
  if (top->current == node) top->current = nullptr;
  unlink_active(top, node);
  // Hashing and the selection and redraw diagnostics read the name, so these steps come before it
  // is released.
  unlink_hash(top, node);
  leave_type(node);
  if (node->flags & UIF_GN_SELECTED) _uif_graph_remove_node_select(top, node);
  if (node->flags & UIF_GN_ON_REDRAW) unlink_node_redraw(top, node);
  free_text(&node->name);
  free_text(&node->label);
  free_text(&node->help);
  std::memset(node, 0, sizeof *node);
  // The slot goes to the front of the free list, so the next node created reuses it. A pointer
  // kept to a released node may then refer to a different one.
  node->next = top->free_nodes;
  top->free_nodes = node;
  top->node_count--;
  // Requested last, when the node is off the active list and no longer counted.
  if (visible) _uif_graph_request_layout(top);
  return 1;
}

// The name is optional, so a null copy is a failure only when a name was given. The new link is in
// no ring and has no ends until an insert function sets them.
uifGraphLink* _uif_graph_alloc_link(uifGraphTop* top, const char* name) {
  char* copy = nullptr;
  if (name != nullptr && (copy = _uif_dup_string(name)) == nullptr) {
    _uif_print_diagnostic(2, "_uif_graph_alloc_link: Link allocation failed");
    return nullptr;
  }
  if (top->free_links == nullptr && add_block(top, UIF_GBLOCK_LINK) == nullptr) {
    free_text(&copy);
    _uif_print_diagnostic(2, "_uif_graph_alloc_link: Link allocation failed");
    return nullptr;
  }
  uifGraphLink* link = top->free_links;
  top->free_links = link->parent_next;
  std::memset(link, 0, sizeof *link);
  link->flags = UIF_GL_SHOWN;
  link->name = copy;
  top->link_count++;
  return link;
}

int _uif_graph_release_link(uifGraphTop* top, uifGraphLink* link) {
  _uif_graph_forget_link(link);
  if (link->flags & UIF_GL_DRAWN) _uif_graph_erase_link(top, link);
  // A link that was never inserted has no parent and nothing to unlink. Unlinking must come before
  // the wipe, which destroys the neighbour pointers.
  if (link->parent != nullptr) _uif_graph_unlink_link(link);
  if (link->flags & UIF_GL_SELECTED) _uif_graph_remove_link_select(top, link);
  if (link->flags & UIF_GL_ON_REDRAW) unlink_link_redraw(top, link);
  free_text(&link->name);
  free_text(&link->label);
  free_text(&link->help);
  std::memset(link, 0, sizeof *link);
  link->parent_next = top->free_links;
  top->free_links = link;
  top->link_count--;
  return 1;
}

uifGraphNodeType* _uif_graph_alloc_node_type(uifGraphTop* top, const char* name) {
  if (name == nullptr) {
    _uif_print_diagnostic(2, "_uif_graph_alloc_node_type: name is NULL");
    return nullptr;
  }
  auto* type = static_cast<uifGraphNodeType*>(getmem_or_null(sizeof(uifGraphNodeType)));
  char* copy = type != nullptr ? _uif_dup_string(name) : nullptr;
  // A null copy covers both failures: no record, or a record without a name.
  if (copy == nullptr) {
    if (type != nullptr) rlsmem(type);
    _uif_print_diagnostic(2, "_uif_graph_alloc_node_type: memory allocation failed");
    return nullptr;
  }
  std::memset(type, 0, sizeof *type);
  type->graph = top;
  // An empty ring points at its own head, so joining and leaving need no null checks.
  type->head.type_next = type->head.type_prev = &type->head;
  type->name = copy;
  // Appending keeps the default type at the front, where the fallbacks expect it.
  uifGraphNodeType** at = &top->types;
  while (*at != nullptr) at = &(*at)->next;
  *at = type;
  top->type_count++;
  return type;
}

// Leaving must come first: both steps use the node's same ring fields, and joining first would
// overwrite the links to the old neighbours.
int _uif_graph_move_node_type(uifGraphNode* node, uifGraphNodeType* type) {
  leave_type(node);
  join_type(node, type);
  return 1;
}

int _uif_graph_release_node_type(uifGraphNodeType* type, int forced) {
  uifGraphTop* top = type->graph;
  // The test looks at node blocks, not at the number of nodes. Once a block has been allocated,
  // the default type stays even if the nodes are later released, until _uif_graph_free_top drops
  // the blocks.
  if ((type->flags & 0x01) && top->node_blocks != nullptr) {
    _uif_print_diagnostic(2, "Cannot delete default Node Type: Nodes are in use");
    return 0;
  }
  if (type->count > 0) {
    // Forced merely silences the message; the nodes are moved either way.
    if (!forced) {
      _uif_print_diagnostic(
          1, "_uif_graph_release_node_type: node queue not empty. Moving to default");
    }
    uifGraphNodeType* fallback = top->types;
    // Each move takes the first node off this ring, so the loop ends when the head points at
    // itself. It depends on fallback being a different type, or nodes would return to the same
    // ring.
    while (type->head.type_next != &type->head) {
      _uif_graph_move_node_type(type->head.type_next, fallback);
    }
  }
  unlink_node_type(type);
  free_text(&type->help);
  free_text(&type->name);
  free_text(&type->prefix);
  free_text(&type->append);
  rlsmem(type);
  return 1;
}

int unlink_node_type(uifGraphNodeType* type) {
  uifGraphTop* top = type->graph;
  if (top->types == nullptr) {
    _uif_print_diagnostic(1, "unlink_node_type: queue already empty");
    return 0;
  }
  // Reported but not refused, because graph teardown unlinks the default type through here as
  // well.
  if (type->flags & 0x01) _uif_print_diagnostic(1, "unlink_node_type: Unlinking default node type");
  uifGraphNodeType** at = &top->types;
  while (*at != nullptr && *at != type) at = &(*at)->next;
  if (*at == nullptr) {
    _uif_print_diagnostic(1, "unlink_node_type: uifGraphNodeType %%x%x not on queue",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(type)));
    return 0;
  }
  *at = type->next;
  type->next = nullptr;
  top->type_count--;
  return 1;
}

int _uif_graph_free_node_user_data(uifGraphTop* top, uifGraphNode* node) {
  if (node->user_data == 0) {
    _uif_print_diagnostic(1, "_uif_graph_free_node_user_data: Node <%s> has no user data",
                          node->name);
    return 0;
  }
  // Without a callback the value cannot be handed back, so it is reported and dropped, and the
  // node's release goes on.
  if (top->user_data_func == nullptr) {
    _uif_print_diagnostic(2, "Possible memory leak: Node <%s> has user data at destroy time",
                          node->name);
    node->user_data = 0;
    return 1;
  }
  uifComponent* component = _uif_graph_component(top);
  const char* device_name =
      component != nullptr && component->device != nullptr ? component->device->name : nullptr;
  // The callback gets copies of the three names, which are released as soon as it returns; it must
  // duplicate whatever it wants to keep. A missing component or device does not prevent the call.
  char* device = _uif_dup_string(device_name != nullptr ? device_name : "");
  char* name = _uif_dup_string(component != nullptr && component->name ? component->name : "");
  char* node_name = _uif_dup_string(node->name);
  top->user_data_func(device, name, node_name, node->user_data);
  free_text(&device);
  free_text(&name);
  free_text(&node_name);
  // Cleared so that the same value is not handed out twice.
  node->user_data = 0;
  return 1;
}

uifGraphNode* _uif_graph_find_node(uifGraphTop* top, const char* name) {
  if (top == nullptr || name == nullptr || top->buckets == nullptr) return nullptr;
  for (uifGraphNode* n = top->buckets[_uif_graph_hash(name)]; n != nullptr; n = n->hash_next) {
    if (std::strcmp(n->name, name) == 0) return n;
  }
  return nullptr;
}

uifGraphNodeType* _uif_graph_find_node_type(uifGraphTop* top, const char* name) {
  if (name == nullptr) return nullptr;
  // The first match in creation order wins, so of two types with one name the older is found,
  // unlike nodes, where the newer is.
  for (uifGraphNodeType* t = top->types; t != nullptr; t = t->next) {
    if (std::strcmp(t->name, name) == 0) return t;
  }
  return nullptr;
}

// Searches the parent's ring from start to end; links are not hashed. A null name accepts the
// first link from parent to child, while a given name skips unnamed links. With an unnamed link
// and one named x between the same nodes, in that order, null finds the first and x the second.
uifGraphLink* _uif_graph_find_link(uifGraphTop*, uifGraphNode* parent, uifGraphNode* child,
                                   const char* name) {
  uifGraphLink* head = &parent->links;
  for (uifGraphLink* e = _uif_graph_next_link(parent, head); e != head;
       e = _uif_graph_next_link(parent, e)) {
    if (e == nullptr || (e->parent != parent && e->child != parent)) {
      _uif_print_diagnostic(2, "_uif_graph_find_link: Link queue corrupt");
      return nullptr;
    }
    // The ring also holds links in which this node is the child, so direction has to be checked.
    if (e->parent != parent || e->child != child) continue;
    if (name == nullptr) return e;
    if (e->name != nullptr && std::strcmp(e->name, name) == 0) return e;
  }
  return nullptr;
}

// Inserting before the sentinel of a ring means at its end.
int _uif_graph_link_link_end(uifGraphLink* link, uifGraphNode* parent, uifGraphNode* child) {
  return insert_at(link, parent, child, &parent->links, &child->links, "_uif_graph_link_link_end");
}

int _uif_graph_link_link_start(uifGraphLink* link, uifGraphNode* parent, uifGraphNode* child) {
  // The element after the sentinel is the first one, so the link goes ahead of it. In an empty
  // ring this is the sentinel itself, and the result is the same as inserting at the end.
  uifGraphLink* p_at = _uif_graph_next_link(parent, &parent->links);
  uifGraphLink* c_at = _uif_graph_next_link(child, &child->links);
  return insert_at(link, parent, child, p_at, c_at, "_uif_graph_link_link_start");
}

int _uif_graph_link_link_alpha(uifGraphLink* link, uifGraphNode* parent, uifGraphNode* child) {
  return link_alpha(link, parent, child, true);
}

int _uif_graph_link_link_ascii(uifGraphLink* link, uifGraphNode* parent, uifGraphNode* child) {
  return link_alpha(link, parent, child, false);
}

int _uif_graph_unlink_link(uifGraphLink* link) {
  if (link->flags & UIF_GL_HEAD) {
    _uif_print_diagnostic(2, "_uif_graph_unlink_link: Unlinking header");
    return 0;
  }
  uifGraphNode* parent = link->parent;
  uifGraphNode* child = link->child;
  // A link without a parent is in no ring, so there is nothing to undo and the call succeeds.
  if (parent == nullptr) return 1;
  uifGraphLink* pp = link->parent_prev;
  uifGraphLink* pn = link->parent_next;
  // The neighbours are checked before a pointer is changed, so a damaged ring is reported with
  // links and counts left alone.
  if (pp == nullptr || (pp->parent != parent && pp->child != parent)) {
    _uif_print_diagnostic(2, "_uif_graph_unlink_link: Bad link queue (1)");
    return 0;
  }
  if (pn == nullptr || (pn->parent != parent && pn->child != parent)) {
    _uif_print_diagnostic(2, "_uif_graph_unlink_link: Bad link queue (2)");
    return 0;
  }
  uifGraphLink* cp = link->child_prev;
  uifGraphLink* cn = link->child_next;
  // A self link sits in the ring through its parent side alone, and its child fields are null.
  if (parent != child) {
    if (cp == nullptr || (cp->parent != child && cp->child != child)) {
      _uif_print_diagnostic(2, "_uif_graph_unlink_link: Bad link queue (3)");
      return 0;
    }
    if (cn == nullptr || (cn->parent != child && cn->child != child)) {
      _uif_print_diagnostic(2, "_uif_graph_unlink_link: Bad link queue (4)");
      return 0;
    }
  }
  // Which pair of fields to patch depends on the neighbour's role in this ring. When the link was
  // the sole element, both neighbours are the sentinel, which then points at itself again.
  if (pp->parent == parent)
    pp->parent_next = pn;
  else
    pp->child_next = pn;
  if (pn->parent == parent)
    pn->parent_prev = pp;
  else
    pn->child_prev = pp;
  if (parent != child) {
    if (cp->parent == child)
      cp->parent_next = cn;
    else
      cp->child_next = cn;
    if (cn->parent == child)
      cn->parent_prev = cp;
    else
      cn->child_prev = cp;
  }
  // Mirrors count_link, including the double count of a self link.
  parent->child_count--;
  child->parent_count--;
  if (parent == child) parent->self_count--;
  // The ends stay set while the neighbours are cleared, so a second unlink fails at the first
  // neighbour check and does not lower the counts again.
  link->parent_next = link->parent_prev = link->child_next = link->child_prev = nullptr;
  return 1;
}

// Records the selection without applying the policy or redrawing. Appending keeps the queue in
// order of selection.
int _uif_graph_add_node_select(uifGraphTop* top, uifGraphNode* node) {
  // Appending a queued node again would damage the queue: with A, N, T, adding N once more sets
  // its select_next to null and T is lost.
  if (node->flags & UIF_GN_SELECTED) {
    _uif_print_diagnostic(1, "_uif_graph_add_node_select: node %s already selected", node->name);
    return 0;
  }
  uifGraphNode** at = &top->selected_nodes;
  while (*at != nullptr) at = &(*at)->select_next;
  *at = node;
  node->select_next = nullptr;
  node->flags |= UIF_GN_SELECTED;
  top->selected_node_count++;
  return 1;
}

int _uif_graph_remove_node_select(uifGraphTop* top, uifGraphNode* node) {
  if (!(node->flags & UIF_GN_SELECTED)) {
    _uif_print_diagnostic(1, "_uif_graph_remove_node_select: node %s not selected", node->name);
    return 0;
  }
  uifGraphNode** at = &top->selected_nodes;
  while (*at != nullptr && *at != node) at = &(*at)->select_next;
  // The flag decides whether a node counts as selected. If the queue has lost the node, flag and
  // count are still brought back into line.
  if (*at == nullptr) {
    _uif_print_diagnostic(2, "_uif_graph_remove_node_select: node %s not on sel Q", node->name);
  } else {
    *at = node->select_next;
  }
  node->select_next = nullptr;
  node->flags &= ~UIF_GN_SELECTED;
  top->selected_node_count--;
  return 1;
}

int _uif_graph_add_link_select(uifGraphTop* top, uifGraphLink* link) {
  // Guards the queue as in the node version: a link may be in it once at most.
  if (link->flags & UIF_GL_SELECTED) {
    _uif_print_diagnostic(1, "_uif_graph_add_link_select: link already selected");
    return 0;
  }
  uifGraphLink** at = &top->selected_links;
  while (*at != nullptr) at = &(*at)->select_next;
  *at = link;
  link->select_next = nullptr;
  link->flags |= UIF_GL_SELECTED;
  top->selected_link_count++;
  return 1;
}

int _uif_graph_remove_link_select(uifGraphTop* top, uifGraphLink* link) {
  if (!(link->flags & UIF_GL_SELECTED)) {
    _uif_print_diagnostic(1, "_uif_graph_remove_link_select: link not selected");
    return 0;
  }
  uifGraphLink** at = &top->selected_links;
  while (*at != nullptr && *at != link) at = &(*at)->select_next;
  if (*at == nullptr) {
    _uif_print_diagnostic(2, "_uif_graph_remove_link_select: link not on sel Q");
  } else {
    *at = link->select_next;
  }
  link->select_next = nullptr;
  link->flags &= ~UIF_GL_SELECTED;
  top->selected_link_count--;
  return 1;
}

int _uif_graph_unselect_all_nodes(uifGraphTop* top) {
  // Taking the head until none is left avoids following select_next of a removed node. It relies
  // on queued nodes carrying the selected flag, since removal does nothing without it.
  while (top->selected_nodes != nullptr) {
    uifGraphNode* node = top->selected_nodes;
    _uif_graph_remove_node_select(top, node);
    // Comes after the removal, so the node no longer carries the selected flag when its redraw is
    // requested.
    _uif_graph_redraw_node(top, node);
  }
  return 1;
}

int _uif_graph_unselect_all_links(uifGraphTop* top) {
  while (top->selected_links != nullptr) _uif_graph_remove_link_select(top, top->selected_links);
  return 1;
}

namespace {

// The default type of the node's graph, after checking the type queue.
uifGraphNodeType* default_type(uifGraphNode* node, const char* who) {
  // Also null for a null node or one without a type, so callers that get a result may use
  // node->type.
  uifGraphTop* top = top_of(node);
  if (top == nullptr || top->types == nullptr) {
    _uif_print_diagnostic(2, "%s: Bad Nodetype queue", who);
    return nullptr;
  }
  if (!(top->types->flags & 0x01)) {
    _uif_print_diagnostic(2, "%s: First NodeType not default", who);
    return nullptr;
  }
  return top->types;
}

}  // namespace

// The node's own type comes first, then the default; null is possible when neither has a prefix.
// The text belongs to the type, so the caller must not release it.
const ZelWchar* _uif_graph_get_node_prefix(uifGraphNode* node) {
  uifGraphNodeType* fallback = default_type(node, "_uif_graph_get_node_prefix");
  if (fallback == nullptr) return nullptr;
  if (node->type->prefix != nullptr) return node->type->prefix;
  return fallback->prefix;
}

const ZelWchar* _uif_graph_get_node_append(uifGraphNode* node) {
  uifGraphNodeType* fallback = default_type(node, "_uif_graph_get_node_append");
  if (fallback == nullptr) return nullptr;
  if (node->type->append != nullptr) return node->type->append;
  return fallback->append;
}

const ZelWchar* _uif_graph_get_node_helptext(uifGraphNode* node) {
  // A help text on the node itself wins before the type queue is checked. Unlike the prefix and
  // append lookups, this one needs a non-null node.
  if (node->help != nullptr) return node->help;
  uifGraphNodeType* fallback = default_type(node, "_uif_graph_get_node_helptext");
  if (fallback == nullptr) return nullptr;
  if (node->type->help != nullptr) return node->type->help;
  return fallback->help;
}

int _uif_graph_set_ellipsis(uifGraphTop* top, const ZelWchar* text) {
  // The old text is released before the new one is copied, so text must not point at the graph's
  // current ellipsis.
  free_text(&top->ellipsis);
  top->ellipsis = _uif_dup_wstring(text);
  return 1;
}

int _uif_graph_set_childorder(uifGraphTop* top, int32_t order) {
  // Rings built in one order cannot be continued in another: the alphabetical search, for
  // instance, stops at the first greater name and needs a sorted ring. Without nodes there are no
  // rings to disturb.
  if (top->node_count > 0) {
    _uif_print_diagnostic(2, "_uif_graph_set_childorder: Cannot change, there are active nodes");
    return 0;
  }
  switch (order) {
    case UIF_GORDER_ALPHA:
      top->insert_link = _uif_graph_link_link_alpha;
      return 1;
    case UIF_GORDER_END:
      top->insert_link = _uif_graph_link_link_end;
      return 1;
    case UIF_GORDER_START:
      top->insert_link = _uif_graph_link_link_start;
      return 1;
    case UIF_GORDER_ASCII:
      top->insert_link = _uif_graph_link_link_ascii;
      return 1;
    // The insert function already set stays in force.
    default:
      _uif_print_diagnostic(2, "_uif_graph_set_childorder: Unknown child order flag %d", order);
      return 0;
  }
}

int _uif_graph_set_selpol(uifGraphTop* top, int32_t policy) {
  // The range test needs the policy values to be contiguous, with UIF_GSEL_MULTIPLE lowest and
  // UIF_GSEL_NONE highest.
  if (policy < UIF_GSEL_MULTIPLE || policy > UIF_GSEL_NONE) {
    _uif_print_diagnostic(2, "_uif_graph_set_selpol: Unknown policy flag %d", policy);
    return 0;
  }
  // Setting the same policy again keeps the selections; a different one clears nodes and links.
  if (policy != top->policy) {
    top->policy = policy;
    _uif_graph_unselect_all_nodes(top);
    _uif_graph_unselect_all_links(top);
  }
  // Runs even when the policy did not change, and after it has been stored, so the current node is
  // selected under the new policy.
  if (top->policy == UIF_GSEL_SINGLE && top->current != nullptr) {
    _uif_graph_select_node(top, top->current, 1);
  }
  return 1;
}

// Stored without the test for existing nodes that _uif_graph_set_childorder makes. A hook must put
// the link into both rings and raise the counts, because _uif_graph_unlink_link undoes both.
void _uif_graph_set_insert_link_hook(uifGraphTop* t, uifGraphInsertLinkHook h) {
  t->insert_link = h;
}
void _uif_graph_set_redraw_node_hook(uifGraphTop* t, uifGraphRedrawNodeHook h) {
  t->redraw_node = h;
}
void _uif_graph_set_redraw_link_hook(uifGraphTop* t, uifGraphRedrawLinkHook h) {
  t->redraw_link = h;
}
// Like the other setters, replaces the default from _uif_graph_alloc_top and stores the pointer
// unchecked.
void _uif_graph_set_layout_hook(uifGraphTop* t, uifGraphLayoutHook h) { t->layout = h; }
void _uif_graph_set_node_at_hook(uifGraphTop* t, uifGraphNodeAtHook h) { t->node_at = h; }
void _uif_graph_set_link_at_hook(uifGraphTop* t, uifGraphLinkAtHook h) { t->link_at = h; }
void _uif_graph_set_link_in_area_hook(uifGraphTop* t, uifGraphLinkInAreaHook h) {
  t->link_in_area = h;
}
void _uif_graph_set_node_changed_hook(uifGraphTop* t, uifGraphNodeChangedHook h) {
  t->node_changed = h;
}
void _uif_graph_set_redraw_area_hook(uifGraphTop* t, uifGraphRedrawAreaHook h) {
  t->redraw_area = h;
}
void _uif_graph_set_first_visible_hook(uifGraphTop* t, uifGraphVisibleNodeHook h) {
  t->first_visible = h;
}
void _uif_graph_set_last_visible_hook(uifGraphTop* t, uifGraphVisibleNodeHook h) {
  t->last_visible = h;
}
// No default exists for this hook. Set it before releasing nodes that have tree data, as
// _uif_graph_release_node otherwise just reports them.
void _uif_graph_set_release_tree_hook(uifGraphTop* t, uifGraphReleaseTreeHook h) {
  t->release_tree = h;
}
