// The Tree class: its tree records, create/modify/inquire/destroy with the
// translation of the tree's attributes, its layout, link drawing and hit
// test hooks, and the operations on whole subtrees.
#include "uif/widgets/uiftree.h"

#include <algorithm>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/widgets/uiftabletrail.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifextreg.h"

namespace {

// Counted in character widths. Create multiplies it by the graph's char_width, so with a width of
// 8 the default child indent becomes 24.
constexpr int32_t kDefaultIndent = 3;

const uifBackend* backend() { return _uif_backend(); }

// A coordinate of -1 on either axis marks a node that has no position yet. Layout writes new_x and
// new_y and leaves x and y alone, so a node that was just laid out can still count as unplaced.
bool placed(const uifGraphNode* n) { return n->x != -1 && n->y != -1; }
bool visible(const uifGraphNode* n) { return (n->flags & UIF_GN_VISIBLE) != 0; }
bool expanded(const uifGraphNode* n) { return (n->flags & UIF_GN_EXPANDED) != 0; }

// Null until _uifTreeCreate has linked the two records, so the hooks below test the result before
// using it.
uifTreeData* tree_of(uifGraphTop* top) { return static_cast<uifTreeData*>(top->tree_data); }

// The link from the node's first parent.
uifGraphLink* parent_link(uifGraphNode* node) {
  // The list is a ring with node->links as its head, so the walk stops on null or on coming back
  // to the head. It carries links in both directions, and comparing e->child with the node picks
  // the incoming ones. Links from a node to itself are skipped.
  for (uifGraphLink* e = _uif_graph_next_link(node, &node->links);
       e != nullptr && e != &node->links; e = _uif_graph_next_link(node, e)) {
    if (e->child == node && e->parent != node) return e;
  }
  return nullptr;
}

// The children of a node in link-list order.
std::vector<uifGraphNode*> children(uifGraphNode* node) {
  // The result is a copy, so callers can go on changing nodes while they loop over it. The price
  // is an allocation per call.
  std::vector<uifGraphNode*> list;
  for (uifGraphLink* e = _uif_graph_next_link(node, &node->links);
       e != nullptr && e != &node->links; e = _uif_graph_next_link(node, e)) {
    if (e->parent == node && e->child != node) list.push_back(e->child);
  }
  return list;
}

// ---- tree data and tree nodes -------------------------------------------

int add_tree_node_block(uifTreeData* tree) {
  // The first block takes the initial size and later ones the increment: with 50 and 10 the tree
  // grows to 50, 60, then 70 slots. Raising anything below 1 to 1 guarantees that a successful
  // call leaves at least one free slot.
  int32_t slots = tree->block_count == 0 ? tree->graph->initial_nodes : tree->graph->node_increment;
  if (slots < 1) slots = 1;
  // Header and slots share one allocation, so releasing the block releases every slot in it.
  int32_t bytes = static_cast<int32_t>(sizeof(uifTreeNodeBlock)) +
                  slots * static_cast<int32_t>(sizeof(uifTreeNode));
  auto* block = static_cast<uifTreeNodeBlock*>(getmem_or_null(bytes));
  if (block == nullptr) return 0;
  block->kind = UIF_TBLOCK_NODE;
  block->number = ++tree->block_count;
  block->slot_count = slots;
  block->slot_size = static_cast<int32_t>(sizeof(uifTreeNode));
  block->next = tree->blocks;
  tree->blocks = block;
  auto* slot = reinterpret_cast<uifTreeNode*>(block + 1);
  // Slots are pushed on the head of the free list from the last to the first, so that slot 0 is
  // handed out first.
  for (int32_t i = slots - 1; i >= 0; i--) {
    slot[i] = uifTreeNode{};
    slot[i].next = tree->free_nodes;
    tree->free_nodes = &slot[i];
  }
  tree->slots += slots;
  return 1;
}

int free_tree_node_block(uifTreeNodeBlock* block) {
  if (block == nullptr) {
    _uif_print_diagnostic(2, "free_tree_node_block: bad (Null) parameter");
    return 0;
  }
  // The kind is written when the block is built. A pointer to anything else is reported and left
  // unreleased.
  if (block->kind != UIF_TBLOCK_NODE) {
    _uif_print_diagnostic(2, "free_tree_node_block: Bad uifTreeNodeBlock type (%d)", block->kind);
    return 0;
  }
  rlsmem(block);
  return 1;
}

// Resetting the pointer and the count makes a second call on the same tree node harmless, and the
// slot can go back to the free list without stale pointers.
void free_strings(uifTreeNode* tn) {
  for (int32_t i = 0; i < tn->string_count; i++) rlsmem(tn->strings[i].text);
  if (tn->strings != nullptr) rlsmem(tn->strings);
  tn->strings = nullptr;
  tn->string_count = 0;
}

// ---- attribute translation ----------------------------------------------

struct Translated {
  // Holds graph attributes in the order the caller gave them, and its storage is handed straight
  // to the graph's create, modify or inquire.
  std::vector<uifAttribute> list;
  void add(int32_t id, intptr_t value) { list.push_back(uifAttribute{id, value, 0}); }
  void pass(const uifAttribute& a) { list.push_back(a); }
};

// Returns 0 together with *ok false for an unknown option, so callers must test ok before using
// the result. Options 1 and 4 both give multiple selection.
int32_t policy_of_seln(int32_t v, bool* ok) {
  *ok = true;
  switch (v) {
    case 0:
      return UIF_GSEL_SINGLE;
    case 1:
    case 4:
      return UIF_GSEL_MULTIPLE;
    case 2:
      return UIF_GSEL_NONE;
    default:
      *ok = false;
      return 0;
  }
}

// Collects the values the graph does not take, or that can only be applied once the graph exists.
// A member whose attribute is absent keeps the default shown here.
struct CreateSettings {
  int32_t indent = kDefaultIndent;
  int32_t root_position = 1;
  int32_t link_style = 0;  // 0 none given
  bool attr_window = false;
  int32_t sash = 50;
  int32_t scrollbar = 2;
  uifTreeColumnList* columns = nullptr;
};

// Each attribute goes one of three ways: renamed to its graph id in out, stored in s for the tree,
// or passed through unchanged. The last lets callers give graph attributes directly to a tree.
// When an id stored in s is repeated, the later valid value wins.
void translate_create(const uifAttribute& a, Translated* out, CreateSettings* s) {
  // This narrowed copy serves the numeric attributes only. The column list is a pointer and is
  // read from a.value in full.
  int32_t v = static_cast<int32_t>(a.value);
  switch (a.id) {
    case UIF_TA_INDENT_STYLE:
      _uif_print_diagnostic(1, "UIFtreeIndentStyleAttr unsup");
      break;
    case UIF_TA_CHILD_ORDER:
      out->add(UIF_GA_CHILD_ORDER, a.value);
      break;
    case UIF_TA_ROOT_POSITION:
      s->root_position = v;
      break;
    case UIF_TA_SCALE:
      out->add(UIF_GA_SCALE, a.value);
      break;
    case UIF_TA_LINK_STYLE:
      s->link_style = v;
      out->add(UIF_GA_LINK_STYLE, a.value);
      break;
    case UIF_TA_NODE_STYLE:
      out->add(UIF_GA_NODE_STYLE, a.value);
      break;
    case UIF_TA_SELECTION_POLICY:
      out->add(UIF_GA_SELECTION_POLICY, a.value);
      break;
    case UIF_TA_INCREMENT_NODES:
      out->add(UIF_GA_INCREMENT_NODES, a.value);
      break;
    case UIF_TA_INITIAL_NODES:
      out->add(UIF_GA_INITIAL_NODES, a.value);
      break;
    case UIF_TA_CURRENT_NODE:
      out->add(UIF_GA_INDICATE_CHILDREN, a.value);
      break;
    case UIF_TA_CHILD_INDENT:
      // -1 is the one negative value accepted. It makes the child indent negative, which tells
      // layout to line children up behind the widest sibling instead of at a fixed distance. A
      // rejected value leaves the earlier setting in place.
      if (v < -1) {
        _uif_print_diagnostic(2, "Illegal ChildIndent value %d\n", v);
      } else {
        s->indent = v;
      }
      break;
    case UIF_TA_ATTR_WINDOW:  // a flag: given is on, whatever its value
      s->attr_window = true;
      break;
    case UIF_TA_SASH_PERCENT:
      // Both ends are allowed, so 5 and 95 pass while 4 and 96 leave the earlier setting, 50 by
      // default.
      if (v < 5 || v > 95) {
        _uif_print_diagnostic(1, "Illegal SashPercent value %d (not between %d and %d inclusive)\n",
                              v, 5, 95);
      } else {
        s->sash = v;
      }
      break;
    case UIF_TA_SCROLLBAR_POS:
      if (v < 1 || v > 3) {
        static const ZelWchar kLeft[] = {'L', 'e', 'f', 't', 0};
        static const ZelWchar kRight[] = {'R', 'i', 'g', 'h', 't', 0};
        static const ZelWchar kCentre[] = {'C', 'e', 'n', 't', 'r', 'e', 0};
        _uif_print_diagnostic(
            1, "Illegal vertical scroll bar position, use %ws, %ws or %ws. Assuming %ws", kLeft,
            kRight, kCentre, kRight);
        // Unlike the sash percentage, a bad position also replaces a good one given earlier in the
        // same list.
        s->scrollbar = 2;
      } else {
        s->scrollbar = v;
      }
      break;
    case UIF_TA_TREE_COLUMN:
      // Only the pointer is kept here. Create either hands the list to _uif_tree_process_columns
      // or frees it when the graph cannot be made.
      s->columns = reinterpret_cast<uifTreeColumnList*>(a.value);
      break;
    default:
      out->pass(a);
      break;
  }
}

// Modify: up to two entries per attribute.
void translate_modify(uifTreeData* tree, const uifAttribute& a, Translated* out) {
  int32_t v = static_cast<int32_t>(a.value);
  switch (a.id) {
    // The link style selects the redraw hook during create, and nothing here would exchange that
    // hook.
    case UIF_TA_LINK_STYLE:
      _uif_print_diagnostic(1, "UIFtreeLinkStyleAttr cannot be modified");
      break;
    case UIF_TA_NODE_STYLE:
      _uif_print_diagnostic(1, "UIFtreeNodeStyleAttr cannot be modified");
      break;
    case UIF_TA_SELECTION_POLICY:
      out->add(UIF_GA_SELECTION_POLICY, a.value);
      break;
    case UIF_TA_HOLD:
      out->add(UIF_GA_HOLD, a.value);
      break;
    case UIF_TA_USER_DATA_FUNC:
      out->add(UIF_GA_USER_DATA_FUNC, a.value);
      break;
    // One tree value drives two graph settings, the growth of nodes and that of links, which is
    // why modify reserves two entries per attribute.
    case UIF_TA_INCREMENT_NODES:
      out->add(UIF_GA_INCREMENT_NODES, a.value);
      out->add(UIF_GA_INCREMENT_LINKS, a.value);
      break;
    case UIF_TA_INITIAL_NODES:
      out->add(UIF_GA_INITIAL_NODES, a.value);
      out->add(UIF_GA_INITIAL_LINKS, a.value);
      break;
    case UIF_TA_CURRENT_NODE:
      out->add(UIF_GA_CURRENT, a.value);
      break;
    case UIF_TA_SASH_PERCENT:
      if (v >= 5 && v <= 95) {
        // Takes effect at once and produces no graph entry, so it stays even if the graph later
        // rejects the rest of the list.
        tree->sash_percent = v;
      } else {
        _uif_print_diagnostic(1, "Illegal SashPercent value %d (not between %d and %d inclusive)\n",
                              v, 5, 95);
      }
      break;
    // These option numbers differ from the graph's policies and need mapping, whereas
    // UIF_TA_SELECTION_POLICY already carries a graph value.
    case UIF_TA_SELN_POLICY: {
      bool ok = false;
      int32_t policy = policy_of_seln(v, &ok);
      if (ok) {
        out->add(UIF_GA_SELECTION_POLICY, policy);
      } else {
        _uif_print_diagnostic(1, "Unrecognised UIFselnPolicy option %d", v);
      }
      break;
    }
    default:
      out->pass(a);
      break;
  }
}

// The copy of the root name last handed to a caller. It is shared by all trees and remains owned
// here, so callers must not free it, and it lasts only until the next root name inquiry on any
// tree.
char* s_root_name = nullptr;

// For an inquiry the attribute's value is the address to write to. A null address means the answer
// is dropped.
void set_out(const uifAttribute& a, intptr_t value) {
  auto* out = reinterpret_cast<intptr_t*>(a.value);
  if (out != nullptr) *out = value;
}

// Inquire: 344 answered here, true when answered.
bool translate_inquire(uifTreeData* tree, const uifAttribute& a, Translated* out) {
  switch (a.id) {
    case UIF_TA_ROOT_NODE:
      // The previous answer is released before the new copy is made. A tree without a root answers
      // with null.
      if (s_root_name != nullptr) rlsmem(s_root_name);
      s_root_name = tree->root != nullptr ? _uif_dup_string(tree->root->name) : nullptr;
      set_out(a, reinterpret_cast<intptr_t>(s_root_name));
      return true;
    case UIF_TA_SCALE:
      out->add(UIF_GA_SCALE, a.value);
      break;
    case UIF_TA_LINK_STYLE:
      out->add(UIF_GA_LINK_STYLE, a.value);
      break;
    case UIF_TA_NODE_STYLE:
      out->add(UIF_GA_NODE_STYLE, a.value);
      break;
    case UIF_TA_SELECTION_POLICY:
      out->add(UIF_GA_SELECTION_POLICY, a.value);
      break;
    case UIF_TA_HOLD:
      out->add(UIF_GA_HOLD, a.value);
      break;
    case UIF_TA_INCREMENT_NODES:
      out->add(UIF_GA_INCREMENT_NODES, a.value);
      break;
    case UIF_TA_CURRENT_NODE:
      out->add(UIF_GA_CURRENT, a.value);
      break;
    default:
      out->pass(a);
      break;
  }
  return false;
}

// ---- layout -------------------------------------------------------------

int32_t widest_sibling(uifGraphTop* top, uifGraphNode* node) {
  // The group includes the node itself, and a node without a parent forms a group of one. Siblings
  // of widths 40, 65 and 52 give 65 for all three, so their children start in the same column.
  uifGraphNode* parent = _uif_graph_first_parent(node);
  std::vector<uifGraphNode*> group = parent != nullptr ? children(parent)
                                                       : std::vector<uifGraphNode*>{node};
  int32_t widest = 0;
  for (uifGraphNode* n : group) {
    _uif_graph_measure_node(top, n);
    widest = std::max(widest, n->width);
  }
  return widest;
}

// Walks the tree in display order, parent before children, with *y as a cursor shared by the whole
// recursion. Each visible node takes one row: with a node height of 20 and a gap of 10, tops fall
// at 5, 35, 65. A hidden node takes no row, and its subtree is skipped with it.
void place(uifGraphTop* top, uifTreeData* tree, uifGraphNode* node, int32_t x, int32_t* y) {
  if (!visible(node)) return;
  if (node->flags & UIF_GN_UNMEASURED) _uif_graph_measure_node(top, node);
  // Only nodes that move are queued. A drawn link has to be erased now, while x and y still hold
  // the old position, because the link hooks compute their points from those fields.
  if (node->x != x || node->y != *y) {
    _uif_graph_queue_node(top, node);
    uifGraphLink* up = parent_link(node);
    if (up != nullptr) {
      if (up->flags & UIF_GL_DRAWN) _uif_graph_erase_link(top, up);
      _uif_graph_queue_link(top, up);
    }
    // The next sibling's link ends at this node's row, so it changes when this node moves, even if
    // the sibling itself stays put.
    uifGraphNode* next = _uif_graph_next_sibling(node);
    uifGraphLink* next_up = next != nullptr ? parent_link(next) : nullptr;
    if (next_up != nullptr) {
      if (next_up->flags & UIF_GL_DRAWN) _uif_graph_erase_link(top, next_up);
      _uif_graph_queue_link(top, next_up);
    }
  }
  // The new position is stored beside the old one, which is still needed to erase what is on
  // screen.
  node->new_x = x;
  node->new_y = *y;
  *y += top->node_height + tree->v_gap;
  if (!expanded(node) || node->child_count == 0) return;
  // From x = 2 with a gap of 5, a fixed indent of 24 puts children at 31. With no positive indent
  // and a widest sibling of 65 they start at 72.
  int32_t child_x = tree->child_indent > 0 ? x + tree->child_indent + tree->h_gap
                                           : x + widest_sibling(top, node) + tree->h_gap;
  // Straight down the link list: a layout allocates nothing per node.
  for (uifGraphLink* e = _uif_graph_next_link(node, &node->links);
       e != nullptr && e != &node->links; e = _uif_graph_next_link(node, e)) {
    // Same test as in children(), so both visit the same nodes in the same order.
    if (e->parent == node && e->child != node) place(top, tree, e->child, child_x, y);
  }
}

// ---- link drawing -------------------------------------------------------

struct LinkGeometry {
  uifGraphNode* parent;
  uifGraphNode* child;
  uifGraphNode* before;  // previous sibling or none
  // Character width, row height, detail size and the middle line of the child's row. A character
  // height of 16 gives d = 3, and a child at y 35 with row height 20 gives m = 45.
  int32_t cw, h, d, m;
};

// geometry() checks only the parent and the child, so the previous sibling may still lack a
// position. Its planned row is used then.
int32_t row_y(const uifGraphNode* n) { return placed(n) ? n->y : n->new_y; }

bool geometry(uifGraphTop* top, uifGraphLink* link, const char* who, LinkGeometry* g) {
  g->parent = link->parent;
  g->child = link->child;
  // Without both positions there is nothing to compute points from, so the hooks return 0 and the
  // backend is not called.
  if (!placed(g->parent) || !placed(g->child)) {
    _uif_print_diagnostic(2, "%s: Bad coord <%s> -> <%s>\n", who, g->parent->name, g->child->name);
    return false;
  }
  g->before = _uif_graph_prev_sibling(g->child);
  g->cw = top->char_width;
  g->h = top->node_height;
  g->d = std::max(1, top->char_height / 5);
  g->m = g->child->y + g->h / 2;
  return true;
}

// Drawing and erasing send the same points, so an erase matches the drawn line only while the
// nodes have not moved. The count is in points, two array entries each. A missing backend or
// operation gives 0.
int send_points(uifGraphTop* top, uifGraphLink* link, const int32_t* points, int32_t count,
                int draw) {
  const uifBackend* b = backend();
  if (b == nullptr) return 0;
  auto op = draw ? b->NtGraphDrawLinkAsLine : b->NtGraphEraseLinkAsLine;
  return op != nullptr ? op(top, link, points, count) : 0;
}

// Upper end of the vertical stroke. After a sibling at y 35 with row height 20 it is 44, just
// above the middle of that row, so consecutive strokes join up. For a first child it is the
// parent's lower edge.
int32_t top_end(const LinkGeometry& g) {
  return g.before != nullptr ? row_y(g.before) + g.h / 2 - 1 : g.parent->y + g.h;
}

// These hooks belong together: hit testing, redraw and the visible range all rely on rows running
// downwards in the order _uif_tree_layout assigns them.
void set_hooks_top_left(uifGraphTop* top) {
  _uif_graph_set_layout_hook(top, _uif_tree_layout);
  _uif_graph_set_node_at_hook(top, _uif_tree_node_at);
  _uif_graph_set_redraw_area_hook(top, _uif_tree_redraw_area);
  _uif_graph_set_first_visible_hook(top, _uif_tree_first_visible);
  _uif_graph_set_last_visible_hook(top, _uif_tree_last_visible);
  top->flags |= UIF_GT_NAVIGATE;
}

// ---- hit test and area redraw -------------------------------------------

// 1 found (in *answer), 2 the walk ends, 0 go on.
int find_at(uifGraphTop* top, uifGraphNode* node, int32_t x, int32_t y, uifGraphNode** answer) {
  if (!visible(node) || !placed(node)) return 0;
  // The edges do not count as a hit: a node at x 10 with width 40 answers for 11 to 49.
  if (x > node->x && x < node->x + node->width && y > node->y && y < node->y + top->node_height) {
    *answer = node;
    return 1;
  }
  // Rows only go down as the walk proceeds, so no later node can contain y either. The 2 is passed
  // up through every level and ends the whole search.
  if (node->y > y) return 2;
  // Children lie to the right of their parent, so a point left of this node cannot be in its
  // subtree.
  if (x >= node->x && expanded(node) && node->child_count > 0) {
    for (uifGraphNode* c : children(node)) {
      int r = find_at(top, c, x, y, answer);
      if (r != 0) return r;
    }
  }
  return 0;
}

// The ranges include their ends, so 0 to 10 and 10 to 20 meet.
bool meets(int32_t a1, int32_t a2, int32_t b1, int32_t b2) { return a1 <= b2 && b1 <= a2; }

void draw_parent_link(uifGraphTop* top, uifGraphNode* node, bool only_in_area, int32_t x1,
                      int32_t y1, int32_t x2, int32_t y2) {
  uifGraphLink* up = parent_link(node);
  if (up == nullptr) return;
  // Area mode depends on the link_in_area hook, and without it the link is not drawn.
  if (only_in_area &&
      (top->link_in_area == nullptr || !top->link_in_area(top, up, x1, y1, x2, y2))) {
    return;
  }
  _uif_graph_draw_link(top, up);
}

// false when the walk of the node's siblings ends.
bool redraw_in(uifGraphTop* top, uifGraphNode* node, int32_t x1, int32_t y1, int32_t x2,
               int32_t y2) {
  if (!visible(node) || !placed(node)) return true;
  // The node is below or right of the area, so only its link, which runs up and left to the
  // parent, can still cross it. Being below also ends the sibling walk: the next sibling's link
  // rises no higher than this node's row. Being right of the area skips only this subtree.
  if (y2 < node->y || x2 < node->x) {
    draw_parent_link(top, node, true, x1, y1, x2, y2);
    return !(y2 < node->y);
  }
  bool met = meets(node->x, node->x + node->width, x1, x2) &&
             meets(node->y, node->y + top->node_height, y1, y2);
  if (met) {
    _uif_graph_redraw_node(top, node);
    draw_parent_link(top, node, false, 0, 0, 0, 0);
  }
  if (!expanded(node)) return true;
  std::vector<uifGraphNode*> list = children(node);
  size_t start = 0;
  // When the node itself is outside the area, children far above can be skipped. With child tops
  // at 35, 95 and 155 and y1 = 100 the walk starts at the second, whose subtree may reach into the
  // area, while the first one's ends above 95. If no child qualifies it starts at the first.
  if (!met) {
    for (size_t i = list.size(); i-- > 0;) {
      if (placed(list[i]) && list[i]->y < y1) {
        start = i;
        break;
      }
    }
  }
  for (size_t i = start; i < list.size(); i++) {
    // Ends this level only. The caller still tries the node's own next sibling, which makes the
    // same test for itself.
    if (!redraw_in(top, list[i], x1, y1, x2, y2)) break;
  }
  return true;
}

// Scans from the last child backwards, so the match is the lowest row that passes. A collapsed
// node has no candidates.
uifGraphNode* last_visible_child_where(uifGraphNode* node, bool (*ok)(uifGraphNode*, int32_t),
                                       int32_t limit) {
  if (!expanded(node)) return nullptr;
  std::vector<uifGraphNode*> list = children(node);
  for (size_t i = list.size(); i-- > 0;) {
    if (visible(list[i]) && placed(list[i]) && ok(list[i], limit)) return list[i];
  }
  return nullptr;
}

int32_t s_node_height = 0;  // for the predicates below, set by the caller
bool top_above(uifGraphNode* n, int32_t limit) { return n->y < limit; }
// A plain function pointer cannot carry the height as well as the limit, hence the shared
// variable. The test is strict: with height 20 and limit 100, a top of 79 passes and 80 does not.
bool bottom_above(uifGraphNode* n, int32_t limit) { return n->y + s_node_height < limit; }

// Makes the direct children visible and does not go deeper.
bool expand_one(uifGraphNode* node) {
  if (!_uif_graph_expand_node(node)) return false;
  for (uifGraphNode* c : children(node)) _uif_graph_set_visibility(c, 1);
  return true;
}

// Works from the top down and stops at the first failure, leaving the nodes already expanded as
// they are.
bool expand_all(uifGraphNode* node) {
  if (!expand_one(node)) return false;
  for (uifGraphNode* c : children(node)) {
    if (!expand_all(c)) return false;
  }
  return true;
}

// Hides all descendants but not the node itself. Every level is collapsed too, so a later single
// expand shows just one level again.
void collapse_all(uifGraphNode* node) {
  _uif_graph_collapse_node(node);
  for (uifGraphNode* c : children(node)) {
    collapse_all(c);
    _uif_graph_set_visibility(c, 0);
  }
}

}  // namespace

// ---- tree data ------------------------------------------------------------

uifTreeData* _uif_tree_alloc_tree_data() {
  auto* tree = static_cast<uifTreeData*>(getmem_or_null(sizeof(uifTreeData)));
  if (tree == nullptr) {
    _uif_print_diagnostic(2, "_uif_tree_alloc_tree_data: allocation failed");
    return nullptr;
  }
  *tree = uifTreeData{};
  // An empty column list is a head that points to itself, so inserting and walking need no null
  // case.
  tree->columns.next = tree->columns.prev = &tree->columns;
  tree->columns.flags = UIF_TC_HEAD;
  tree->scrollbar_pos = 2;
  tree->sash_percent = 50;
  // Runs after the list head is set up. The tree thus starts with this column before any given by
  // the caller.
  _uif_tree_col_create(tree, "Default", nullptr, 0);
  return tree;
}

// Takes the address of the caller's pointer so it can be cleared. Nodes still in use are reported,
// yet their blocks are freed all the same, so every graph node should have released its tree node
// first.
void _uif_tree_free_tree_data(uifTreeData** place) {
  if (place == nullptr || *place == nullptr) {
    _uif_print_diagnostic(2, "_uif_tree_free_tree_data: NULL pointer passed in");
    return;
  }
  uifTreeData* tree = *place;
  _uif_tree_free_columns(tree);
  if (tree->active > 0) _uif_print_diagnostic(2, "_uif_tree_free_tree_data: uifTreeNode still in use");
  for (uifTreeNodeBlock* b = tree->blocks; b != nullptr;) {
    // The next pointer lives inside the block and must be read before the block is released.
    uifTreeNodeBlock* next = b->next;
    free_tree_node_block(b);
    b = next;
  }
  rlsmem(tree);
  *place = nullptr;
}

uifTreeNode* _uif_tree_node_tree_alloc(uifTreeData* tree, uifGraphNode* node) {
  if (tree->free_nodes == nullptr && !add_tree_node_block(tree)) {
    _uif_print_diagnostic(2, "_uif_tree_node_tree_alloc: Allocation failed");
    return nullptr;
  }
  uifTreeNode* tn = tree->free_nodes;
  // The free list has to advance before the slot is reset, since the reset clears its next
  // pointer.
  tree->free_nodes = tn->next;
  *tn = uifTreeNode{};
  tn->node = node;
  // The two nodes point at each other, and _uif_tree_release_tree_node undoes both directions.
  node->tree_node = tn;
  tree->active++;
  return tn;
}

// Runs as the graph's release hook and returns the slot to the free list. The memory itself stays
// with the tree until the tree data is freed. Gives 0 when the node has no tree part.
int _uif_tree_release_tree_node(uifGraphTop* top, uifGraphNode* node) {
  uifTreeData* tree = tree_of(top);
  auto* tn = static_cast<uifTreeNode*>(node->tree_node);
  if (tree == nullptr || tn == nullptr) return 0;
  free_strings(tn);
  if (tn->flags & UIF_TN_ON_ROW_QUEUE) {
    // Walking by the address of the next pointer lets the first queue entry and later ones be
    // unlinked the same way. This must happen before next is reused for the free list.
    uifTreeNode** link = &tree->row_queue;
    while (*link != nullptr && *link != tn) link = &(*link)->next;
    if (*link == tn) {
      *link = tn->next;
      tree->row_count--;
    } else {
      _uif_print_diagnostic(2, "TreeNode <%s> marked for redraw but not on redraw queue",
                            node->name);
    }
  }
  // Leaves no dangling root, and makes the tree count as empty for layout and for setting the root
  // position.
  if (tree->root == node) tree->root = nullptr;
  tn->node = nullptr;
  tn->flags = 0;
  tn->next = tree->free_nodes;
  tree->free_nodes = tn;
  tree->active--;
  node->tree_node = nullptr;
  return 1;
}

int _uif_tree_set_root_position(uifTreeData* tree, int32_t option) {
  // The position picks the layout and hit test hooks, so it can change only while no root exists.
  if (tree->root != nullptr) {
    _uif_print_diagnostic(2, "_uif_tree_set_root_position: Cannot set root position, Tree "
                             "contains Nodes");
    return 0;
  }
  uifGraphTop* top = tree->graph;
  switch (option) {
    case 1:
      set_hooks_top_left(top);
      return 1;
    // Both are reported but count as success, with just the layout hook installed. An unknown
    // option gets the same hook and returns 0.
    case 2:
    case 3:
      _uif_print_diagnostic(1, "_uif_tree_set_root_position: %s unsupported",
                            option == 2 ? "MiddleLeft" : "MiddleTop");
      _uif_graph_set_layout_hook(top, _uif_tree_layout);
      return 1;
    default:
      _uif_print_diagnostic(2, "_uif_tree_set_root_position: Unknown option %d", option);
      _uif_graph_set_layout_hook(top, _uif_tree_layout);
      return 0;
  }
}

// The class check matters because class_data holds a different record for other classes. A tree's
// own component holds the graph's record there until create swaps in the tree data.
uifTreeData* _uif_tree_data_of(uifComponent* component) {
  if (component == nullptr || component->class_id != UIF_TREE) return nullptr;
  return static_cast<uifTreeData*>(component->class_data);
}

// ---- class operations -----------------------------------------------------

void* _uifTreeCreate(void* parent_handle, const char* name, uifComponent* component,
                     uifAttribute* attributes, int32_t count) {
  uifTreeData* tree = _uif_tree_alloc_tree_data();
  if (tree == nullptr) return nullptr;
  if (attributes == nullptr) count = 0;
  Translated list;
  CreateSettings s;
  for (int32_t i = 0; i < count; i++) translate_create(attributes[i], &list, &s);
  // The column list is the tree's now, freed whatever happens below; the
  // NodeType list goes on to the graph's create, which frees it.
  for (int32_t i = 0; i < count; i++) {
    // Runs after the translation loop, which has already copied both pointers.
    if (attributes[i].id == UIF_TA_TREE_COLUMN || attributes[i].id == UIF_GA_NODE_TYPES)
      attributes[i].value = 0;
  }
  if (s.indent == 0 && s.link_style != UIF_GLINK_NONE) {
    _uif_print_diagnostic(1, "UIFtreeChildIndent = 0 incompatible with given UIFtreeLinkStyleAttr");
  }
  // Without an attribute window, given sash and scroll bar values are dropped and the tree keeps
  // 50 and 2.
  if (s.attr_window) {
    tree->flags |= UIF_TD_ATTR_WINDOW;
    tree->sash_percent = s.sash;
    tree->scrollbar_pos = s.scrollbar;
  }
  void* window = _uifGraphCreate(parent_handle, name, component, list.list.data(),
                                 static_cast<int32_t>(list.list.size()));
  if (window == nullptr) {
    _uif_print_diagnostic(2, "_uifTreeCreate: Failed to create Graph");
    // The columns have not been attached to the tree at this point, so freeing the tree data would
    // not reach them.
    _uif_tree_free_column_list(s.columns);
    _uif_tree_free_tree_data(&tree);
    return nullptr;
  }
  // The graph's create left its own record in class_data. It must be fetched before the tree data
  // takes that place, and from then on the graph is reached through tree->graph.
  uifGraphTop* top = static_cast<uifGraphTop*>(component->class_data);
  tree->graph = top;
  component->class_data = tree;
  top->tree_data = tree;
  top->flags |= UIF_GT_TREE;
  _uif_tree_process_columns(tree, s.columns);
  // Has to come before any node is added, because a tree with a root refuses it.
  _uif_tree_set_root_position(tree, s.root_position);
  // Each listed style gets its own drawing hook. With no style given, the graph's hook stays.
  switch (s.link_style) {
    case 2:
      _uif_graph_set_redraw_link_hook(top, _uif_tree_link_redraw);
      break;
    case 3:
      _uif_graph_set_redraw_link_hook(top, _uif_tree_boxlink_redraw);
      top->link_style = 3;
      break;
    case 4:
      _uif_graph_set_redraw_link_hook(top, _uif_tree_link_arrow_redraw);
      break;
    case 1:
      _uif_graph_set_redraw_link_hook(top, _uif_graph_no_link_redraw);
      break;
    default:
      break;
  }
  _uif_graph_set_release_tree_hook(top, _uif_tree_release_tree_node);
  // Defaults that the backend may overwrite through the two pointers. A gap it sets to 0 or 1 is
  // raised to 2 afterwards, which keeps rows and levels apart.
  tree->h_gap = 5;
  tree->v_gap = 10;
  const uifBackend* b = backend();
  if (b != nullptr && b->NtTreeSetNodeGaps != nullptr) b->NtTreeSetNodeGaps(window, &tree->h_gap, &tree->v_gap);
  tree->h_gap = std::max(tree->h_gap, 2);
  tree->v_gap = std::max(tree->v_gap, 2);
  // An indent of 3 at character width 8 gives 24, and -1 gives -8. Layout looks only at the sign
  // of a negative result.
  tree->child_indent = s.indent * top->char_width;
  // When children follow the widest sibling, a node that changes size can shift a whole column, so
  // such a change has to request a new layout.
  if (tree->child_indent < 0) _uif_graph_set_node_changed_hook(top, _uif_tree_node_changed);
  // A failure here is not fatal. The flag is cleared so that the tree carries on without the
  // window.
  if (tree->flags & UIF_TD_ATTR_WINDOW) {
    if (b == nullptr || b->NtTreeCreateAttributeWindow == nullptr ||
        !b->NtTreeCreateAttributeWindow(window, tree)) {
      _uif_print_diagnostic(2, "_uifTreeCreate: Failed to create attribute window");
      tree->flags &= ~UIF_TD_ATTR_WINDOW;
    }
  }
  return window;
}

int _uifTreeModify(uifComponent* component, void*, uifAttribute* attributes, int32_t count) {
  uifTreeData* tree = _uif_tree_data_of(component);
  if (tree == nullptr) return 0;
  if (attributes == nullptr) count = 0;
  Translated list;
  list.list.reserve(2 * static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) translate_modify(tree, attributes[i], &list);
  // The tree handled everything itself, for instance when only the sash percentage was given.
  if (list.list.empty()) return 1;
  return _uif_graph_modify(tree->graph, list.list.data(), static_cast<int32_t>(list.list.size()));
}

int _uifTreeInquire(uifComponent* component, void*, uifAttribute* attributes, int32_t count) {
  uifTreeData* tree = _uif_tree_data_of(component);
  if (tree == nullptr) return 0;
  if (attributes == nullptr) count = 0;
  Translated list;
  // The root name is answered during translation, so the list may stay empty and the graph is then
  // not asked.
  for (int32_t i = 0; i < count; i++) translate_inquire(tree, attributes[i], &list);
  if (list.list.empty()) return 1;
  return _uif_graph_inquire(tree->graph, list.list.data(), static_cast<int32_t>(list.list.size()));
}

int _uifTreeDestroy(void* handle, uifComponent* component) {
  const uifBackend* b = backend();
  uifComponent* found = b != nullptr && b->SysDepTreeGetComponent != nullptr
                            ? b->SysDepTreeGetComponent(handle)
                            : nullptr;
  // The component is looked up from the window handle, and the tree data comes from that one.
  uifTreeData* tree = _uif_tree_data_of(found != nullptr ? found : nullptr);
  if (found == nullptr || tree == nullptr) {
    _uif_print_diagnostic(2, "_uifTreeDestroy: SysDepTreeGetComponent failed");
    return 0;
  }
  uifGraphTop* top = tree->graph;
  top->flags |= UIF_GT_HOLD;
  // The tree data must outlive this call, because the release hook finds it through the graph to
  // take back the tree nodes. The pointers are cleared and the data freed only afterwards.
  _uif_graph_destroy_top(top, handle, component);
  tree->graph = nullptr;
  tree->root = nullptr;
  component->class_data = nullptr;
  _uif_tree_free_tree_data(&tree);
  return 1;
}

// ---- hooks ------------------------------------------------------------------

int _uif_tree_layout(uifGraphTop* top) {
  uifTreeData* tree = tree_of(top);
  if (tree == nullptr || tree->root == nullptr) return 1;
  // Leaves a quarter row above the root, so a node height of 20 starts at y 5. An empty tree
  // counts as a successful layout.
  int32_t y = top->node_height / 4;
  place(top, tree, tree->root, top->unit_width / 4, &y);
  return 1;
}

int _uif_tree_link_redraw(uifGraphTop* top, uifGraphLink* link, int draw) {
  LinkGeometry g{};
  if (!geometry(top, link, "_uif_tree_link_redraw", &g)) return 0;
  // The stroke goes from the child's left edge to a column one character inside the parent, then
  // up. A parent at 2,5 and a first child at 31,35, with character width 8 and row height 20, give
  // 31,45 then 10,45 then 10,25.
  int32_t col = g.parent->x + g.cw;
  const int32_t p[] = {g.child->x, g.m, col, g.m, col, top_end(g)};
  return send_points(top, link, p, 3, draw);
}

int _uif_tree_boxlink_redraw(uifGraphTop* top, uifGraphLink* link, int draw) {
  LinkGeometry g{};
  if (!geometry(top, link, "_uif_tree_boxlink_redraw", &g)) return 0;
  // One unbroken line draws the link, a small box around the bend and the stem. With d = 3, parent
  // x 2 and character width 8, e is 13: the box spans 7 to 13 across and m - 3 to m + 3 down, with
  // the stem centred at 10.
  int32_t d = g.d, m = g.m, e = g.parent->x + g.cw + d;
  // The stem starts below the previous sibling's box instead of running through it.
  int32_t t = g.before != nullptr ? row_y(g.before) + g.h / 2 + d : g.parent->y + g.h;
  const int32_t p[] = {g.child->x, m,     e,     m,     e,     m + d, e - 2 * d, m + d, e - 2 * d, m - d,
                       e,          m - d, e,     m,     e,     m - d, e - d,     m - d, e - d,     t};
  return send_points(top, link, p, 10, draw);
}

int _uif_tree_link_arrow_redraw(uifGraphTop* top, uifGraphLink* link, int draw) {
  LinkGeometry g{};
  if (!geometry(top, link, "_uif_tree_link_arrow_redraw", &g)) return 0;
  int32_t bx = g.child->x - 1, d = g.d, m = g.m, col = g.parent->x + g.cw;
  // The line passes through the tip three times so that both strokes of the arrow head and the
  // link form a single line. The tip sits one unit left of the child.
  const int32_t p[] = {bx, m, bx - d, m - d, bx, m, bx - d, m + d, bx, m, col, m, col, top_end(g)};
  return send_points(top, link, p, 7, draw);
}

uifGraphNode* _uif_tree_node_at(uifGraphTop* top, int32_t x, int32_t y) {
  uifTreeData* tree = tree_of(top);
  uifGraphNode* answer = nullptr;
  // The walk's result code is not needed, because answer stays null unless a node was hit.
  if (tree != nullptr && tree->root != nullptr) find_at(top, tree->root, x, y, &answer);
  return answer;
}

int _uif_tree_redraw_area(uifGraphTop* top, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  uifTreeData* tree = tree_of(top);
  if (tree != nullptr && tree->root != nullptr) redraw_in(top, tree->root, x1, y1, x2, y2);
  return 1;
}

uifGraphNode* _uif_tree_first_visible(uifGraphTop* top) {
  uifTreeData* tree = tree_of(top);
  if (tree == nullptr || tree->root == nullptr) return nullptr;
  uifGraphNode* n = tree->root;
  // Each step goes down to the lowest child that starts above the view, ending at the last row
  // above its top edge. The node after it is the answer: with tops 5, 35 and 65 and an offset of
  // 40 the walk ends at 35 and returns 65. The guard bounds the descent by the node count.
  for (int guard = top->node_count; guard-- > 0;) {
    uifGraphNode* c = last_visible_child_where(n, top_above, top->y_offset);
    if (c == nullptr) break;
    n = c;
  }
  // No child starts above the view, so the root is the first row.
  if (n == tree->root) return n;
  uifGraphNode* next = _uif_graph_next_visible(n);
  return next != nullptr ? next : n;
}

uifGraphNode* _uif_tree_last_visible(uifGraphTop* top) {
  uifTreeData* tree = tree_of(top);
  if (tree == nullptr || tree->root == nullptr) return nullptr;
  // Must be set before the walk, since bottom_above reads it.
  s_node_height = top->node_height;
  uifGraphNode* n = tree->root;
  // Finds the lowest row that ends inside the view. With offset 40, view height 100 and node
  // height 20, the top must be below 120, so of 65, 95 and 125 it returns 95. The root is returned
  // even when nothing fits.
  for (int guard = top->node_count; guard-- > 0;) {
    uifGraphNode* c =
        last_visible_child_where(n, bottom_above, top->y_offset + top->view_height);
    if (c == nullptr) break;
    n = c;
  }
  return n;
}

int _uif_tree_node_changed(uifGraphNode* node) {
  node->flags |= UIF_GN_SIZE_CHANGED;
  // The hook receives only the node, so the graph is reached through its type.
  return _uif_graph_request_layout(node->type->graph);
}

// ---- subtree operations -----------------------------------------------------

int _uif_tree_delete_node(uifTreeData* tree, uifGraphNode* node) {
  uifGraphTop* top = tree->graph;
  _uif_graph_begin_update(top);
  // Deletes from the leaves upwards. The first child is fetched anew each time because every
  // deletion changes the list.
  for (int guard = top->node_count; guard-- > 0;) {
    uifGraphNode* c = _uif_graph_first_child(node);
    if (c == nullptr || c == node) break;
    if (!_uif_tree_delete_node(tree, c)) {
      _uif_print_diagnostic(2, "_uif_tree_delete_node: failed to delete node %s", c->name);
      break;
    }
  }
  // Compared beforehand, since the node must not be relied on after its deletion.
  bool root = node == tree->root;
  int result = _uif_graph_delete_node(top, node);
  if (result && root) tree->root = nullptr;
  // Each recursion level opens and closes its own update, so the calls stay paired.
  _uif_tree_end_update(tree);
  return result;
}

int _uif_tree_expand(uifTreeData* tree, uifGraphNode* node, int all) {
  _uif_graph_begin_update(tree->graph);
  bool ok = all ? expand_all(node) : expand_one(node);
  // Runs on failure too, or the update begun above would stay open.
  _uif_tree_end_update(tree);
  return ok ? 1 : 0;
}

int _uif_tree_collapse(uifTreeData* tree, uifGraphNode* node) {
  uifGraphTop* top = tree->graph;
  _uif_graph_begin_update(top);
  collapse_all(node);
  // The current node must not remain on a hidden row. It moves to the collapsed node, and if that
  // one is hidden as well there is no current node.
  if (top->current != nullptr && !visible(top->current)) {
    _uif_graph_set_current_node(top, node);
    if (top->current != nullptr && !visible(top->current)) top->current = nullptr;
  }
  _uif_tree_end_update(tree);
  return 1;
}

// A node counts as its own ancestor. The walk follows first parents only, and the guard ends it
// even if the links form a cycle.
int _uif_tree_is_ancestor(uifGraphNode* node, uifGraphNode* candidate) {
  int guard = node->type->graph->node_count + 1;
  for (uifGraphNode* n = node; n != nullptr && guard-- > 0; n = _uif_graph_first_parent(n)) {
    if (n == candidate) return 1;
  }
  return 0;
}

// The node's own state is not looked at, so a root gives 1 and a collapsed node under expanded
// parents does too.
int _uif_tree_all_ancestors_expanded(uifGraphNode* node) {
  int guard = node->type->graph->node_count + 1;
  for (uifGraphNode* n = _uif_graph_first_parent(node); n != nullptr && guard-- > 0;
       n = _uif_graph_first_parent(n)) {
    if (!expanded(n)) return 0;
  }
  return 1;
}

// ---- registration -----------------------------------------------------------

namespace {

// Nodes cross this interface as untyped pointers, and select_node casts them back. It therefore
// expects a node of the same tree.
void* find_node(uifComponent* component, const char* name) {
  uifTreeData* tree = _uif_tree_data_of(component);
  return tree != nullptr ? _uif_graph_find_node(tree->graph, name) : nullptr;
}

int select_node(uifComponent* component, void* node) {
  uifTreeData* tree = _uif_tree_data_of(component);
  if (tree == nullptr || node == nullptr) return 0;
  return _uif_graph_select_node(tree->graph, static_cast<uifGraphNode*>(node), 1);
}

int clear_selection(uifComponent* component) {
  uifTreeData* tree = _uif_tree_data_of(component);
  return tree != nullptr ? _uif_graph_unselect_all_nodes(tree->graph) : 0;
}

}  // namespace

int _uif_tree_register() {
  uifExtClassRecord record{};
  record.class_id = UIF_TREE;
  record.create = _uifTreeCreate;
  record.modify = _uifTreeModify;
  record.inquire = _uifTreeInquire;
  record.manage = _uifGraphManage;
  record.unmanage = _uifGraphUnmanage;
  record.destroy = _uifTreeDestroy;
  // Fills in the row count of the same record as a side effect. The rows, like manage and
  // unmanage, are the graph's own, while the other operations go through the tree's functions.
  record.trail_rows = _uif_graph_trail_rows(&record.trail_row_count);
  record.hooks.find_node = find_node;
  record.hooks.select_node = select_node;
  record.hooks.clear_node_selection = clear_selection;
  return _uif_register_ext_class(&record);
}
