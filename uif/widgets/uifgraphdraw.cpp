// Graph redraw, layout, extent and scrolling, and the input actions of the
// drawing window: the engine decides, the window draws on request.
#include <algorithm>
#include <cstring>

#include "foundation/getmem.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/widgets/uifgraph.h"

namespace {

// One flag serves all graphs: while one range update runs, a nested call for this or another graph
// returns 0 and changes nothing.
bool s_updating_ranges = false;  // guard of the scroll range update

// Names handed to the select and activate callbacks, one array each.
struct NameArray {
  // The array is kept between events and resized; its strings are duplicates freed when the next
  // event of the same kind fills it, so a callback that wants a name for longer must copy it.
  char** names = nullptr;
  // Leaves out the null pointer that closes the array.
  int32_t count = 0;
};
NameArray s_select_names;
NameArray s_activate_names;

const uifBackend* backend() { return _uif_backend(); }

// A coordinate of -1 in either direction means the node has no place yet or has been erased.
bool placed(const uifGraphNode* n) { return n->x != -1 && n->y != -1; }

// Both ranges are closed, so touching ends count: 0..10 meets 10..20. The third test catches the
// first range enclosing the second, where neither of its ends lies inside.
bool meets(int32_t a1, int32_t a2, int32_t b1, int32_t b2) {
  return (a1 >= b1 && a1 <= b2) || (a2 >= b1 && a2 <= b2) || (b1 >= a1 && b2 <= a2);
}

// Compares in graph coordinates. The width belongs to the node, but the height is one value shared
// by the whole graph.
bool box_meets(uifGraphTop* top, const uifGraphNode* n, int32_t x1, int32_t y1, int32_t x2,
               int32_t y2) {
  return meets(n->x, n->x + n->width, x1, x2) && meets(n->y, n->y + top->node_height, y1, y2);
}

bool in_view(uifGraphTop* top, const uifGraphNode* n) {
  return (n->flags & UIF_GN_VISIBLE) &&
         box_meets(top, n, top->x_offset, top->y_offset, top->x_offset + top->view_width,
                   top->y_offset + top->view_height);
}

// In a Tree a node of a row inside the vertical view counts as well.
bool in_tree_strip(uifGraphTop* top, const uifGraphNode* n) {
  // The strip runs from 0 to the stored extent width, so horizontal scrolling does not take a node
  // out of it.
  return (top->flags & UIF_GT_TREE) &&
         box_meets(top, n, 0, top->y_offset, top->extent_width, top->y_offset + top->view_height);
}

// Pushes at the head, so the last node queued is drawn first. The flag keeps a node from entering
// twice, which would overwrite redraw_next and damage the list.
void queue_node(uifGraphTop* top, uifGraphNode* node) {
  if (node->flags & UIF_GN_ON_REDRAW) return;
  node->redraw_next = top->node_redraw;
  top->node_redraw = node;
  node->flags |= UIF_GN_ON_REDRAW;
  top->node_redraw_count++;
}

void queue_link(uifGraphTop* top, uifGraphLink* link) {
  if (link->flags & UIF_GL_ON_REDRAW) return;
  link->redraw_next = top->link_redraw;
  top->link_redraw = link;
  link->flags |= UIF_GL_ON_REDRAW;
  top->link_redraw_count++;
}

// The queue flag goes first, even when the link turns out not to be drawable. UIF_GL_DRAWN is set
// only when the callback reports success, and erasing later relies on that flag.
void draw_now(uifGraphTop* top, uifGraphLink* link) {
  link->flags &= ~UIF_GL_ON_REDRAW;
  if (!(link->flags & UIF_GL_SHOWN) || !(link->parent->flags & UIF_GN_VISIBLE) ||
      !(link->child->flags & UIF_GN_VISIBLE) || top->redraw_link == nullptr) {
    return;
  }
  if (top->redraw_link(top, link, 1)) link->flags |= UIF_GL_DRAWN;
}

// Each node is unlinked and its flag cleared before the callback runs, so a callback may queue it
// again; the loop then picks it up in the same pass.
void empty_node_queue(uifGraphTop* top) {
  while (top->node_redraw != nullptr) {
    uifGraphNode* node = top->node_redraw;
    top->node_redraw = node->redraw_next;
    node->redraw_next = nullptr;
    node->flags &= ~UIF_GN_ON_REDRAW;
    top->node_redraw_count--;
    if (top->redraw_node != nullptr) top->redraw_node(top, node);
  }
}

// The queue flag of each link is cleared in draw_now, after the link has left the list.
void empty_link_queue(uifGraphTop* top) {
  while (top->link_redraw != nullptr) {
    uifGraphLink* link = top->link_redraw;
    top->link_redraw = link->redraw_next;
    link->redraw_next = nullptr;
    top->link_redraw_count--;
    draw_now(top, link);
  }
}

// Erases a node and its drawn links at the old place; the links are queued
// so that they are drawn again once both ends stand where they belong.
void erase_for_move(uifGraphTop* top, uifGraphNode* node) {
  // The link ring closes on the header inside the node itself, so the walk ends there or on null.
  for (uifGraphLink* e = _uif_graph_next_link(node, &node->links);
       e != nullptr && e != &node->links; e = _uif_graph_next_link(node, e)) {
    if (e->flags & UIF_GL_DRAWN) queue_link(top, e);
  }
  // Has to follow the loop above: erasing clears UIF_GL_DRAWN, and the loop uses that flag to find
  // the links to queue.
  _uif_graph_erase_node_with_links(top, node);
}

// Moves the queued nodes before any is drawn, so that links are later computed from the final
// places of both ends. The queue itself is left intact for the drawing that follows.
void apply_new_positions(uifGraphTop* top) {
  for (uifGraphNode* n = top->node_redraw; n != nullptr; n = n->redraw_next) {
    // A node that stays put remains queued and is still redrawn.
    if (n->new_x == n->x && n->new_y == n->y) continue;
    if (placed(n)) erase_for_move(top, n);
    n->x = n->new_x;
    n->y = n->new_y;
  }
}

// Rebuilds the array from the selection list in two passes, one to count and one to copy. An empty
// selection gives a count of 0 and an array holding just the closing null.
void set_names(NameArray* array, uifGraphTop* top) {
  for (int32_t i = 0; i < array->count; i++) rlsmem(array->names[i]);
  int32_t count = 0;
  for (uifGraphNode* n = top->selected_nodes; n != nullptr; n = n->select_next) count++;
  // One pointer more than there are names, for the closing null.
  int32_t bytes = (count + 1) * static_cast<int32_t>(sizeof(char*));
  array->names =
      static_cast<char**>(array->names == nullptr ? getmem(bytes) : relocmem(array->names, bytes));
  int32_t i = 0;
  for (uifGraphNode* n = top->selected_nodes; n != nullptr; n = n->select_next) {
    array->names[i++] = _uif_dup_string(n->name);
  }
  array->names[i] = nullptr;
  array->count = count;
}

// The names are taken at the moment of the call, so the selection must be changed before it. The
// result is 1 whether or not a component exists and whatever the dispatch returns.
int tell_application(uifGraphTop* top, NameArray* array, int32_t reason) {
  set_names(array, top);
  uifGraphSelectData data{array->count, array->names};
  uifComponent* component = _uif_graph_component(top);
  // Through the central dispatch: the veto, busy state, trail and the work
  // deferred to the end of an outermost dispatch apply as for other classes.
  if (component != nullptr) _uif_dispatch_event(component, reason, &data);
  return 1;
}

// For the two movement requests the offset code passes old minus new offset, so scrolling forward
// by 30 sends -30; for show and disable the value is the axis. Without a backend entry the result
// is 0.
int send_scroll(uifGraphTop* top, int32_t request, int32_t value) {
  const uifBackend* b = backend();
  // A Tree's attribute rows move with its node rows.
  if (request == UIF_GSCROLL_V && (top->flags & UIF_GT_TREE) && top->tree_data != nullptr) {
    _uif_tree_attr_follow_v_scroll(top->tree_data, value);
  }
  return b != nullptr && b->NtGraphScroll != nullptr ? b->NtGraphScroll(top, request, value) : 0;
}

}  // namespace

void _uif_graph_queue_node(uifGraphTop* top, uifGraphNode* node) { queue_node(top, node); }
void _uif_graph_queue_link(uifGraphTop* top, uifGraphLink* link) { queue_link(top, link); }

// Two independent holds: the nesting count of begin and end calls, and a flag that stays in force
// whatever the count.
int _uif_graph_held(uifGraphTop* top) {
  return top->update_depth > 0 || (top->flags & UIF_GT_HOLD) != 0;
}

int _uif_graph_begin_update(uifGraphTop* top) {
  top->update_depth++;
  return 1;
}

// Only the outermost end does the postponed work. After begin, begin, end, end the first end just
// lowers the count and the second draws. With the hold flag set, the queues wait for a later end.
int _uif_graph_end_update(uifGraphTop* top) {
  // A surplus end leaves the count at 0, so it cannot cancel a later begin.
  if (top->update_depth > 0) top->update_depth--;
  if (top->update_depth > 0 || (top->flags & UIF_GT_HOLD) || top->destroying) return 1;
  // Nothing holds the graph here, so the layout runs at once, and it empties both queues itself.
  if (top->flags & UIF_GT_LAYOUT_PENDING) {
    _uif_graph_request_layout(top);
  } else {
    empty_node_queue(top);
    empty_link_queue(top);
  }
  // Comes after the drawing, because drawing and erasing nodes are what change the extent.
  if (top->flags & UIF_GT_EXTENT_CHANGED) {
    _uif_graph_update_scroll_ranges(top, 1);
    top->flags &= ~UIF_GT_EXTENT_CHANGED;
  }
  return 1;
}

// While the graph is held the node is only queued, and repeated requests end in a single drawing.
// Otherwise the result is that of the callback.
int _uif_graph_redraw_node(uifGraphTop* top, uifGraphNode* node) {
  if (top->destroying) return 1;
  if (_uif_graph_held(top)) {
    queue_node(top, node);
    return 1;
  }
  node->flags &= ~UIF_GN_ON_REDRAW;
  return top->redraw_node != nullptr ? top->redraw_node(top, node) : 1;
}

// Returns 1 even when the link could not be drawn; UIF_GL_DRAWN tells whether it was.
int _uif_graph_draw_link(uifGraphTop* top, uifGraphLink* link) {
  if (top->destroying) return 1;
  if (_uif_graph_held(top)) {
    queue_link(top, link);
    return 1;
  }
  draw_now(top, link);
  return 1;
}

// Call this while both ends still have their old places: the default callback works out the line
// to erase from the current node coordinates.
int _uif_graph_erase_link(uifGraphTop* top, uifGraphLink* link) {
  if (!(link->flags & UIF_GL_DRAWN)) return 1;
  link->flags &= ~UIF_GL_DRAWN;
  if (top->redraw_link != nullptr) top->redraw_link(top, link, 0);
  return 1;
}

// Links go before the node, since erasing the node sets its coordinates to -1 and the default link
// callback refuses an end without a place.
int _uif_graph_erase_node_with_links(uifGraphTop* top, uifGraphNode* node) {
  if (!(node->flags & UIF_GN_VISIBLE)) return 1;
  for (uifGraphLink* e = _uif_graph_next_link(node, &node->links);
       e != nullptr && e != &node->links; e = _uif_graph_next_link(node, e)) {
    if (e->flags & UIF_GL_DRAWN) _uif_graph_erase_link(top, e);
  }
  return _uif_graph_erase_node(top, node);
}

int _uif_graph_erase_node(uifGraphTop* top, uifGraphNode* node) {
  if (!placed(node)) return 1;
  const uifBackend* b = backend();
  bool view = in_view(top, node);
  bool strip = !view && in_tree_strip(top, node);
  // The window is asked only for a node that can be on screen. A failure is reported, but the node
  // loses its place all the same.
  if ((view || strip) && b != nullptr && b->SysDepGraphEraseNode != nullptr &&
      !b->SysDepGraphEraseNode(top, node)) {
    if (view) {
      _uif_print_diagnostic(2, "_uif_graph_erase_node: SysDepGraphEraseNode FAILED for Node <%s>)",
                            node->name);
    } else {
      _uif_print_diagnostic(2, "_uif_graph_erase_node: SysDepGraphEraseNode FAILED for node %s",
                            node->name);
    }
  }
  // Needs the old coordinates to tell whether the node was at the edge, so it must come before
  // they are reset.
  _uif_graph_extent_remove(top, node);
  node->x = node->y = -1;
  return 1;
}

// The layout callback proposes places in new_x and new_y, then the nodes are moved, then nodes and
// finally links are drawn. While the graph is held, any number of requests collapse into one flag.
int _uif_graph_request_layout(uifGraphTop* top) {
  if (top->destroying) return 1;
  if (_uif_graph_held(top)) {
    top->flags |= UIF_GT_LAYOUT_PENDING;
    return 1;
  }
  if (top->layout != nullptr) top->layout(top);
  top->flags &= ~UIF_GT_LAYOUT_PENDING;
  apply_new_positions(top);
  empty_node_queue(top);
  empty_link_queue(top);
  return 1;
}

// Wrapping the loop in an update means the nodes are queued first and drawn together by the
// outermost end.
int _uif_graph_node_type_changed(uifGraphNodeType* type) {
  uifGraphTop* top = type->graph;
  _uif_graph_begin_update(top);
  // The nodes of a type form a ring closed by the head inside the type.
  for (uifGraphNode* n = type->head.type_next; n != &type->head; n = n->type_next) {
    if (top->node_changed != nullptr) top->node_changed(n);
    _uif_graph_redraw_node(top, n);
  }
  return _uif_graph_end_update(top);
}

// Only the width is measured, as the height is common to the graph. Without a backend entry the
// width becomes 0 and the node still counts as measured.
int _uif_graph_measure_node(uifGraphTop* top, uifGraphNode* node) {
  const uifBackend* b = backend();
  node->width = b != nullptr && b->NtGraphGetNodeWidth != nullptr
                    ? b->NtGraphGetNodeWidth(top->window, node)
                    : 0;
  node->flags &= ~UIF_GN_UNMEASURED;
  return 1;
}

// The extent is the far edge of the visible, placed nodes plus a quarter unit as margin. With
// unit_width 100, a node at x 25 and 80 wide gives 25 + 80 + 25 = 130. It is recomputed only when
// stale; either output pointer may be null.
void _uif_graph_extent(uifGraphTop* top, int32_t* width, int32_t* height) {
  if (top->extent_stale) {
    int32_t w = 0, h = 0;
    for (uifGraphNode* n = top->header.next; n != &top->header; n = n->next) {
      if (!(n->flags & UIF_GN_VISIBLE) || !placed(n)) continue;
      w = std::max(w, n->x + n->width + top->unit_width / 4);
      h = std::max(h, n->y + top->node_height + top->node_height / 4);
    }
    top->extent_width = w;
    top->extent_height = h;
    top->extent_stale = 0;
  }
  if (width != nullptr) *width = top->extent_width;
  if (height != nullptr) *height = top->extent_height;
}

// Cheap counterpart of the full computation: a node can only push the edges outward. At extent
// width 130, a node reaching 180 with its margin sets 180 and flags the change; one reaching 100
// does nothing.
void _uif_graph_extent_grow(uifGraphTop* top, uifGraphNode* node) {
  if (top->extent_stale) {
    top->flags |= UIF_GT_EXTENT_CHANGED;  // the next read includes this node
    return;
  }
  int32_t w = node->x + node->width + top->unit_width / 4;
  int32_t h = node->y + top->node_height + top->node_height / 4;
  if (w > top->extent_width) {
    top->extent_width = w;
    top->flags |= UIF_GT_EXTENT_CHANGED;
  }
  if (h > top->extent_height) {
    top->extent_height = h;
    top->flags |= UIF_GT_EXTENT_CHANGED;
  }
}

// An edge node going away makes the extent a maximum over the others,
// computed once when the extent is next read, not once per node.
void _uif_graph_extent_remove(uifGraphTop* top, uifGraphNode* node) {
  if (top->extent_stale) return;
  int32_t w = node->x + node->width + top->unit_width / 4;
  int32_t h = node->y + top->node_height + top->node_height / 4;
  // Equality matters: a node ending exactly at the extent may be the one that defines it. One
  // ending short of both edges cannot affect the maximum.
  if (w >= top->extent_width || h >= top->extent_height) {
    top->extent_stale = 1;
    top->flags |= UIF_GT_EXTENT_CHANGED;
  }
}

// Brings size and place up to date, draws the node if it can be seen, and then enlarges the
// extent. Drawing failures are reported, yet the result stays 1.
int _uif_graph_default_node_redraw(uifGraphTop* top, uifGraphNode* node) {
  const uifBackend* b = backend();
  // The width must be known before the visibility and extent tests below, which use it.
  if (node->flags & UIF_GN_UNMEASURED) _uif_graph_measure_node(top, node);
  // After a layout the queued nodes have already been moved, so this branch serves nodes whose new
  // place has not been applied yet.
  if (node->new_x != node->x || node->new_y != node->y) {
    if (placed(node)) _uif_graph_erase_node_with_links(top, node);
    node->x = node->new_x;
    node->y = node->new_y;
  } else if (node->flags & UIF_GN_SIZE_CHANGED) {
    if (placed(node)) {
      if (in_view(top, node) && b != nullptr && b->SysDepGraphEraseNode != nullptr) {
        b->SysDepGraphEraseNode(top, node);
      }
      // Erasing and this removal both need the old width, so the new measurement has to wait until
      // after them.
      _uif_graph_extent_remove(top, node);
    }
    node->flags &= ~UIF_GN_SIZE_CHANGED;
    _uif_graph_measure_node(top, node);
  }
  if (!placed(node) || !(node->flags & UIF_GN_VISIBLE)) return 1;
  if ((in_view(top, node) || in_tree_strip(top, node)) && b != nullptr &&
      b->SysDepGraphDrawNode != nullptr && !b->SysDepGraphDrawNode(top, node)) {
    _uif_print_diagnostic(
        2, "_uif_graph_default_node_redraw: SysDepGraphDrawNode FAILED for node %s", node->name);
  }
  // Done for nodes outside the view too, otherwise the scroll range would not reach them.
  _uif_graph_extent_grow(top, node);
  return 1;
}

// Reports success without drawing, so draw_now still marks the link as drawn.
int _uif_graph_no_link_redraw(uifGraphTop*, uifGraphLink*, int) { return 1; }

// Returns 0 when no line can be drawn, which leaves the link unmarked. Drawing and erasing share
// the geometry, so an erase hits the same line as long as nodes and offsets are unchanged.
int _uif_graph_default_link_redraw(uifGraphTop* top, uifGraphLink* link, int draw) {
  uifGraphNode* p = link->parent;
  uifGraphNode* c = link->child;
  if (!placed(p) || !placed(c)) return 0;
  int32_t h = top->node_height;
  int32_t pts[4];
  if (meets(p->x, p->x + p->width, c->x, c->x + c->width)) {
    if (meets(p->y, p->y + h, c->y, c->y + h)) {
      if (p == c) {
        _uif_print_diagnostic(
            1, "_uif_graph_default_link_redraw: Parent & child are same Node (%s)", p->name);
      } else {
        _uif_print_diagnostic(1, "_uif_graph_default_link_redraw: Nodes overlap");
      }
      return 0;
    }
    // The nodes share a column range, so the line runs from the bottom centre of the upper to the
    // top centre of the lower. With height 20, nodes at (10,5) and (10,55), both 80 wide, give
    // (50,25) to (50,55).
    uifGraphNode* upper = p->y < c->y ? p : c;
    uifGraphNode* lower = upper == p ? c : p;
    pts[0] = upper->x + upper->width / 2;
    pts[1] = upper->y + h;
    pts[2] = lower->x + lower->width / 2;
    pts[3] = lower->y;
  } else {
    // Side by side, the line joins the facing edges at half height. With height 20, a node at
    // (10,5) 80 wide and one at (120,30) give (90,15) to (120,40).
    uifGraphNode* left = p->x < c->x ? p : c;
    uifGraphNode* right = left == p ? c : p;
    pts[0] = left->x + left->width;
    pts[1] = left->y + h / 2;
    pts[2] = right->x;
    pts[3] = right->y + h / 2;
  }
  for (int i = 0; i < 4; i += 2) {
    // Node places are graph coordinates; the window wants them relative to the scroll offset.
    pts[i] -= top->x_offset;
    pts[i + 1] -= top->y_offset;
  }
  const uifBackend* b = backend();
  auto entry = b == nullptr ? nullptr : draw ? b->NtGraphDrawLinkAsLine : b->NtGraphEraseLinkAsLine;
  if (entry == nullptr || !entry(top, link, pts, 2)) {
    _uif_print_diagnostic(
        2, draw ? "_uif_graph_default_link_redraw: SysDepGraphDrawLinkAsLine FAILED"
                : "_uif_graph_default_link_redraw: SysDepGraphEraseLinkAsLine FAILED");
    return 0;
  }
  return 1;
}

// Apart from none, each style uses the same drawing callback. Style 4 is stored as given, and
// other values become UIF_GLINK_LINE. Nothing is redrawn here.
void _uif_graph_set_link_style(uifGraphTop* top, int32_t style) {
  if (style == UIF_GLINK_NONE) {
    top->link_style = style;
    top->redraw_link = _uif_graph_no_link_redraw;
    return;
  }
  top->link_style = style == 4 ? style : UIF_GLINK_LINE;
  top->redraw_link = _uif_graph_default_link_redraw;
}

// Fills columns of 20 visible nodes in list order. With unit_width 100 and node height 20, the
// first stands at (25,5), rows are 25 apart, the twentieth is at y 480, and the next column starts
// 25 beyond the widest node of this one.
int _uif_graph_default_layout(uifGraphTop* top) {
  int32_t w = top->unit_width, h = top->node_height;
  int32_t x = w / 4, y = h / 4, column = 0, row = 0;
  for (uifGraphNode* n = top->header.next; n != &top->header; n = n->next) {
    if (!(n->flags & UIF_GN_VISIBLE)) continue;
    if (n->flags & UIF_GN_UNMEASURED) _uif_graph_measure_node(top, n);
    column = std::max(column, n->width);
    // Compares with the current place, so nodes that stay are not queued; an unplaced node differs
    // and is.
    if (n->x != x || n->y != y) {
      queue_node(top, n);
      for (uifGraphLink* e = _uif_graph_next_link(n, &n->links); e != nullptr && e != &n->links;
           e = _uif_graph_next_link(n, e)) {
        // Child links too: a node shown again would otherwise leave the
        // links to children that stay in place undrawn.
        if (e->flags & UIF_GL_DRAWN) _uif_graph_erase_link(top, e);
        queue_link(top, e);
      }
    }
    // Only a proposal: x and y keep the old place until the caller has erased the node there.
    n->new_x = x;
    n->new_y = y;
    if (row == 19) {
      y = h / 4;
      x += column + w / 4;
      row = 0;
      column = 0;
    } else {
      y += h / 4 + h;
      row++;
    }
  }
  return 1;
}

// Takes graph coordinates and returns the first match in list order. The border does not count: a
// node at x 10 and 80 wide is hit from 11 to 89.
uifGraphNode* _uif_graph_default_node_loc(uifGraphTop* top, int32_t x, int32_t y) {
  for (uifGraphNode* n = top->header.next; n != &top->header; n = n->next) {
    if (!(n->flags & UIF_GN_VISIBLE) || !placed(n)) continue;
    if (n->x < x && x < n->x + n->width && n->y < y && y < n->y + top->node_height) return n;
  }
  return nullptr;
}

uifGraphLink* _uif_graph_default_link_loc(uifGraphTop*, int32_t, int32_t) {
  _uif_print_diagnostic(2, "_uif_graph_default_link_loc: DUMMY");
  return nullptr;
}

// Tests the box around both nodes, not the line, so a link may be reported although its line
// misses the area.
int _uif_graph_default_link_in_area(uifGraphTop* top, uifGraphLink* link, int32_t x1, int32_t y1,
                                    int32_t x2, int32_t y2) {
  if (top->redraw_link == nullptr) return 0;
  uifGraphNode* p = link->parent;
  uifGraphNode* c = link->child;
  int32_t lx = std::min(p->x, c->x), rx = std::max(p->x + p->width, c->x + c->width);
  int32_t ty = std::min(p->y, c->y), by = std::max(p->y, c->y) + top->node_height;
  return meets(lx, rx, x1, x2) && meets(ty, by, y1, y2);
}

// Only marks the node. The default redraw measures it again after erasing it at the old width.
int _uif_graph_default_node_changed(uifGraphNode* node) {
  node->flags |= UIF_GN_SIZE_CHANGED;
  return 1;
}

// Called directly, this draws links before nodes. Inside an update both are merely queued, and the
// end of the update draws nodes first.
int _uif_graph_default_area_redraw(uifGraphTop* top, int32_t x1, int32_t y1, int32_t x2,
                                   int32_t y2) {
  for (uifGraphNode* n = top->header.next; n != &top->header; n = n->next) {
    if (!(n->flags & UIF_GN_VISIBLE) || n->child_count == 0) continue;
    for (uifGraphLink* e = _uif_graph_next_link(n, &n->links); e != nullptr && e != &n->links;
         e = _uif_graph_next_link(n, e)) {
      // A link stands in the rings of both its ends; taking it at the parent alone handles it
      // once.
      if (e->parent != n) continue;
      if (top->link_in_area != nullptr && top->link_in_area(top, e, x1, y1, x2, y2)) {
        _uif_graph_draw_link(top, e);
      }
    }
  }
  for (uifGraphNode* n = top->header.next; n != &top->header; n = n->next) {
    if ((n->flags & UIF_GN_VISIBLE) && placed(n) && box_meets(top, n, x1, y1, x2, y2)) {
      _uif_graph_redraw_node(top, n);
    }
  }
  return 1;
}

uifGraphNode* _uif_graph_default_visible_node(uifGraphTop*) { return nullptr; }

// Sends the distance really moved, not the one asked for: with range 100, offset 90 and delta 30
// the offset becomes 100 and -10 is sent.
int _uif_graph_process_h_scroll(uifGraphTop* top, int32_t delta) {
  int32_t old = top->x_offset;
  top->x_offset = std::clamp(old + delta, 0, std::max(0, top->x_range));
  send_scroll(top, UIF_GSCROLL_H, old - top->x_offset);
  _uif_graph_update_scroll_ranges(top, 0);
  return 1;
}

// Kinds 1 and 2 step by one node before the first or after the last visible one; the others move
// by delta. If no edge node is found, kinds 1 and 2 use delta as well.
int _uif_graph_process_v_scroll(uifGraphTop* top, int32_t kind, int32_t delta) {
  if (kind < 1 || kind > 5) {
    _uif_print_diagnostic(2, "_uif_graph_process_v_scroll: unknown type %d", kind);
    return 0;
  }
  if (kind == 1 || kind == 2) {
    uifGraphNode* edge = kind == 1 ? (top->first_visible ? top->first_visible(top) : nullptr)
                                   : (top->last_visible ? top->last_visible(top) : nullptr);
    if (edge != nullptr) {
      uifGraphNode* step =
          kind == 1 ? _uif_graph_prev_visible(edge) : _uif_graph_next_visible(edge);
      // At the end of the graph there is no neighbour, so the edge node itself is brought fully
      // into view. The nested scroll uses kind 5 and cannot come back here.
      _uif_graph_scroll_into_view(top, step != nullptr ? step : edge, 0, 1);
      return 1;
    }
  }
  int32_t old = top->y_offset;
  top->y_offset = std::clamp(old + delta, 0, std::max(0, top->y_range));
  send_scroll(top, UIF_GSCROLL_V, old - top->y_offset);
  _uif_graph_update_scroll_ranges(top, 0);
  return 1;
}

// Scrolls just far enough, plus a quarter unit as margin. With view height 200, offset 0 and node
// height 20, a node at y 190 needs 190 + 20 + 5 - 200 = 15. The scroll functions clamp the result.
int _uif_graph_scroll_into_view(uifGraphTop* top, uifGraphNode* node, int horizontally,
                                int vertically) {
  if (!placed(node)) return 1;  // not laid out yet: nothing to bring into view
  int32_t w = top->unit_width, h = top->node_height;
  if (horizontally) {
    if (node->x < top->x_offset) {
      _uif_graph_process_h_scroll(top, node->x - top->x_offset - w / 4);
    } else if (node->x + node->width > top->x_offset + top->view_width) {
      _uif_graph_process_h_scroll(top,
                                  node->x + node->width + w / 4 - top->x_offset - top->view_width);
    }
  }
  if (vertically) {
    if (node->y < top->y_offset) {
      _uif_graph_process_v_scroll(top, 5, node->y - top->y_offset - h / 4 + 1);
    } else if (node->y + h > top->y_offset + top->view_height) {
      _uif_graph_process_v_scroll(top, 5, node->y + h + h / 4 - top->view_height - top->y_offset);
    }
  }
  return 1;
}

namespace {

// One axis of the range update; true when the axis needs its bar.
bool update_axis(uifGraphTop* top, int32_t extent, int32_t view, int32_t* last, int32_t* offset,
                 int32_t* range, int32_t axis) {
  if (view < extent) {
    *range = extent - view;
    // When the view grows by less than the offset, the offset gives way by that amount. With
    // extent 500, last view 200, view 260 and offset 100, the range is 240, the offset becomes 40
    // and 60 is sent.
    int32_t grown = view - *last;
    if (grown > 0 && grown < *offset) {
      *offset -= grown;
      send_scroll(top, axis, grown);
    }
    *last = view;
    *offset = std::clamp(*offset, 0, *range);
    // Sent once range and offset have their final values.
    send_scroll(top, UIF_GSCROLL_SHOW, axis);
    return true;
  }
  *offset = 0;
  *range = 0;
  // The whole extent fits, so the axis returns to the origin before its bar is disabled.
  send_scroll(top, UIF_GSCROLL_DISABLE, axis);
  return false;
}

}  // namespace

// Reading the extent here settles a stale one. Both axes are then fitted to the view, and the
// window is told of the outcome.
int _uif_graph_update_scroll_ranges(uifGraphTop* top, int repaint) {
  if (s_updating_ranges) return 0;
  s_updating_ranges = true;
  int32_t ew = 0, eh = 0;
  _uif_graph_extent(top, &ew, &eh);
  // Kept because update_axis may change the offsets, and a repaint must send the difference.
  int32_t old_x = top->x_offset, old_y = top->y_offset;
  bool h = update_axis(top, ew, top->view_width, &top->last_view_width, &top->x_offset,
                       &top->x_range, UIF_GSCROLL_H);
  bool v = update_axis(top, eh, top->view_height, &top->last_view_height, &top->y_offset,
                       &top->y_range, UIF_GSCROLL_V);
  if (!h && !v) {
    send_scroll(top, UIF_GSCROLL_H, top->view_width);
  } else if (repaint) {
    if (old_x != top->x_offset) send_scroll(top, UIF_GSCROLL_H, old_x - top->x_offset);
    if (old_y != top->y_offset) send_scroll(top, UIF_GSCROLL_V, old_y - top->y_offset);
    send_scroll(top, UIF_GSCROLL_H, top->view_width);
  }
  // Must be reached on each path past the guard; a return added above it would block later range
  // updates for all graphs.
  s_updating_ranges = false;
  return 1;
}

int _uif_graph_process_resize(uifGraphTop* top) { return _uif_graph_update_scroll_ranges(top, 0); }

// The update around the callback collects overlapping requests, so a node or link is drawn once at
// the end. Inside an outer update the drawing waits for that one.
int _uif_graph_process_expose(uifGraphTop* top, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  _uif_graph_begin_update(top);
  if (top->redraw_area != nullptr) top->redraw_area(top, x1, y1, x2, y2);
  _uif_graph_end_update(top);
  return 1;
}

// With multiple selection a click toggles the node; otherwise it selects it, even if it already
// is. Deselecting also raises the select event, with the remaining names. If the selection is
// refused, no event is sent.
int _uif_graph_process_select_by_click(uifGraphTop* top, uifGraphNode* node) {
  bool selected = (node->flags & UIF_GN_SELECTED) != 0;
  int want = top->policy == UIF_GSEL_MULTIPLE ? !selected : 1;
  if (!_uif_graph_select_node(top, node, want)) return 0;
  return tell_application(top, &s_select_names, UIF_REASON_SELECT);
}

int _uif_graph_process_activate_by_click(uifGraphTop* top, uifGraphNode* node) {
  if (top->policy == UIF_GSEL_NONE) {
    _uif_print_diagnostic(1, "Selection disabled");
    return 0;
  }
  // Selecting first puts the clicked node among the names sent. Under the other policies the
  // selection is reported as it stands.
  if (top->policy == UIF_GSEL_MULTIPLE) _uif_graph_select_node(top, node, 1);
  return tell_application(top, &s_activate_names, UIF_REASON_ACTIVATE);
}

namespace {

// Toggles the link; no event goes to the application.
int link_select_by_click(uifGraphTop* top, uifGraphLink* link) {
  bool on = !(link->flags & UIF_GL_SELECTED);
  _uif_graph_select_link(top, link, on);
  if (on) _uif_print_diagnostic(2, "process_link_selection: NO CALLBACK");
  return 1;
}

int link_activate(uifGraphTop*, uifGraphLink*) {
  _uif_print_diagnostic(2, "process_link_activate: DUMMY");
  return 0;
}

// Resolves the target of a click; 1 node, 2 link, 0 none.
int resolve(uifGraphTop* top, uifGraphNode** node, uifGraphLink** link, int32_t x, int32_t y) {
  // A node given by the caller wins over a link, and the position is looked up only when neither
  // is given. Nodes are tried before links.
  if (*node != nullptr) return 1;
  if (*link == nullptr) {
    *node = top->node_at != nullptr ? top->node_at(top, x, y) : nullptr;
    if (*node != nullptr) return 1;
    // The flag limits only the search by position; a link passed in by the caller is accepted
    // without it.
    if (!(top->flags & UIF_GT_LINK_SELECT)) return 0;
    *link = top->link_at != nullptr ? top->link_at(top, x, y) : nullptr;
  }
  return *link != nullptr ? 2 : 0;
}

}  // namespace

int _uif_graph_process_select_action(uifGraphTop* top, uifGraphNode* node, uifGraphLink* link,
                                     int32_t x, int32_t y, int32_t) {
  switch (resolve(top, &node, &link, x, y)) {
    case 1:
      return _uif_graph_process_select_by_click(top, node);
    case 2:
      return link_select_by_click(top, link);
    default:
      return 0;
  }
}

int _uif_graph_process_activate_action(uifGraphTop* top, uifGraphNode* node, uifGraphLink* link,
                                       int32_t x, int32_t y, int32_t) {
  switch (resolve(top, &node, &link, x, y)) {
    case 1:
      return _uif_graph_process_activate_by_click(top, node);
    case 2:
      return link_activate(top, link);
    default:
      return 0;
  }
}

namespace {

// One ring holds links to children and to parents, so the ends must be compared to tell them
// apart. A link from a node to itself counts as a child link but never as a parent link.
uifGraphLink* first_link(uifGraphNode* node, bool child_links) {
  for (uifGraphLink* e = _uif_graph_next_link(node, &node->links);
       e != nullptr && e != &node->links; e = _uif_graph_next_link(node, e)) {
    if (child_links ? e->parent == node : e->child == node && e->parent != node) return e;
  }
  return nullptr;
}

// The sibling of node next to it in its first parent's list.
uifGraphNode* sibling(uifGraphNode* node, bool forward) {
  // Only the first parent counts. A node without a parent therefore has no siblings.
  uifGraphLink* l = first_link(node, false);
  if (l == nullptr) return nullptr;
  uifGraphNode* parent = l->parent;
  uifGraphLink* e = l;
  for (;;) {
    e = forward ? _uif_graph_next_link(parent, e) : _uif_graph_prev_link(parent, e);
    if (e == nullptr || e == &parent->links) return nullptr;
    // The parent's ring also holds the links to its own parents, which are passed over.
    if (e->parent == parent) return e->child;
  }
}

}  // namespace

uifGraphNode* _uif_graph_first_parent(uifGraphNode* node) {
  uifGraphLink* l = first_link(node, false);
  return l != nullptr ? l->parent : nullptr;
}

uifGraphNode* _uif_graph_first_child(uifGraphNode* node) {
  uifGraphLink* l = first_link(node, true);
  return l != nullptr ? l->child : nullptr;
}

uifGraphNode* _uif_graph_last_child(uifGraphNode* node) {
  for (uifGraphLink* e = _uif_graph_prev_link(node, &node->links);
       e != nullptr && e != &node->links; e = _uif_graph_prev_link(node, e)) {
    if (e->parent == node) return e->child;
  }
  return nullptr;
}

uifGraphNode* _uif_graph_prev_sibling(uifGraphNode* node) { return sibling(node, false); }
uifGraphNode* _uif_graph_next_sibling(uifGraphNode* node) { return sibling(node, true); }

// Steps back in the order parent, then children. If A has children B and C, and B has child D, the
// node before C is D; if D is hidden, the search climbs to B.
uifGraphNode* _uif_graph_prev_visible(uifGraphNode* node) {
  uifGraphNode* p = _uif_graph_prev_sibling(node);
  if (p == nullptr || !(p->flags & UIF_GN_VISIBLE)) return _uif_graph_first_parent(node);
  // Links may form a cycle; the node count bounds both walks together, so they end.
  int guard = node->type->graph->node_count;
  for (uifGraphNode* c; guard-- > 0 && (c = _uif_graph_last_child(p)) != nullptr && c != p;) p = c;
  while (p != nullptr && !(p->flags & UIF_GN_VISIBLE) && guard-- > 0) {
    uifGraphNode* s = _uif_graph_prev_sibling(p);
    p = s != nullptr ? s : _uif_graph_first_parent(p);
  }
  return p;
}

// Steps forward in the same order: first a visible child, then the next sibling, then the next
// sibling of an ancestor. If A has children B and C, and B has child D, D is followed by C.
uifGraphNode* _uif_graph_next_visible(uifGraphNode* node) {
  for (uifGraphNode* c = _uif_graph_first_child(node); c != nullptr;
       c = _uif_graph_next_sibling(c)) {
    if (c->flags & UIF_GN_VISIBLE) return c;
  }
  int guard = node->type->graph->node_count;
  for (uifGraphNode* n = node; n != nullptr && guard-- > 0; n = _uif_graph_first_parent(n)) {
    uifGraphNode* s = _uif_graph_next_sibling(n);
    if (s != nullptr && (s->flags & UIF_GN_VISIBLE)) return s;
  }
  return nullptr;
}

namespace {

// Follows first parents up to a node without one, with the node count as limit in case of a cycle.
uifGraphNode* topmost(uifGraphNode* node) {
  int guard = node->type->graph->node_count;
  for (uifGraphNode* p; guard-- > 0 && (p = _uif_graph_first_parent(node)) != nullptr && p != node;)
    node = p;
  return node;
}

// Steps node by node until about one view has been covered. With view height 200, node height 20
// and rows 25 apart, the reach is 180, so it stops after 8 steps. Without a neighbour it returns
// the starting node.
uifGraphNode* page(uifGraphTop* top, uifGraphNode* from, bool down) {
  int32_t reach = top->view_height - top->node_height;
  uifGraphNode* n = from;
  for (int guard = top->node_count; guard-- > 0;) {
    uifGraphNode* step = down ? _uif_graph_next_visible(n) : _uif_graph_prev_visible(n);
    if (step == nullptr) break;
    n = step;
    if ((down ? n->y - from->y : from->y - n->y) >= reach) break;
  }
  if (down && n->y + top->node_height > top->y_offset + top->view_height) {
    // Puts the target near the top of the view, a quarter of a node height below its edge, unless
    // the range ends sooner.
    _uif_graph_process_v_scroll(top, 5, n->y - top->y_offset - top->node_height / 4);
  }
  return n;
}

}  // namespace

// Returns 0 only when navigation is switched off. A missing current node, an unknown code or a
// move without a target counts as handled and leaves the current node alone.
int _uif_graph_process_navigate_action(uifGraphTop* top, int32_t code, int32_t modifiers) {
  if (!(top->flags & UIF_GT_NAVIGATE)) return 0;
  uifGraphNode* current = top->current;
  if (current == nullptr) return 1;
  if (modifiers & 1) {
    static const int32_t kShifted[] = {0, 5, 6, 7, 8};
    // The lowest modifier bit turns codes 1 to 4 into 5 to 8, for example previous node into page
    // up; codes 5 to 8 may also arrive directly.
    if (code >= 1 && code <= 4) code = kShifted[code];
  }
  uifGraphNode* target = nullptr;
  switch (code) {
    case 1:
      target = _uif_graph_prev_visible(current);
      break;
    case 2:
      target = _uif_graph_next_visible(current);
      break;
    case 3:
      target = _uif_graph_first_parent(current);
      break;
    case 4:
      target = _uif_graph_first_child(current);
      break;
    case 5:
      target = page(top, current, false);
      break;
    case 6:
      target = page(top, current, true);
      break;
    case 7:
      target = topmost(current);
      break;
    // Goes to the last visible node under the topmost ancestor: down through last children, then
    // back over hidden nodes by sibling or parent. Both loops share one guard, so a cycle cannot
    // hold them.
    case 8: {
      uifGraphNode* n = topmost(current);
      int guard = top->node_count;
      for (uifGraphNode* c; guard-- > 0 && (c = _uif_graph_last_child(n)) != nullptr && c != n;)
        n = c;
      while (n != nullptr && !(n->flags & UIF_GN_VISIBLE) && guard-- > 0) {
        uifGraphNode* s = _uif_graph_prev_sibling(n);
        n = s != nullptr ? s : _uif_graph_first_parent(n);
      }
      target = n;
      break;
    }
    default:
      return 1;
  }
  if (target != nullptr) _uif_graph_set_current_node(top, target);
  return 1;
}
