// A Tree's attribute columns, the per-node column texts, the redrawing of
// attribute rows at the tree's end of update, and the horizontal scrolling
// of the attribute area.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifconv.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/widgets/uiftree.h"

namespace {

// Only one attribute scroll range update runs at a time (UI thread).
bool s_updating_ranges = false;

const uifBackend* backend() { return _uif_backend(); }

// Column widths are kept in characters and become pixels through the graph's character width: 10
// characters at 8 pixels give 80. Without a graph the result is 0. tree->column_extent is a
// running sum of these values over the visible columns, so what is added and later subtracted for
// a column must be computed from the same character width.
int32_t pixels(uifTreeData* tree, const TreeColumn* column) {
  int32_t cw = tree->graph != nullptr ? tree->graph->char_width : 0;
  return column->width * cw;
}

bool shown(const TreeColumn* column) { return (column->flags & UIF_TC_VISIBLE) != 0; }

// Sets flags only. The redraw and the new scroll range follow in _uif_tree_end_update, once the
// graph is no longer held.
void mark_all(uifTreeData* tree) { tree->flags |= UIF_TD_ALL_ROWS | UIF_TD_EXTENT_CHANGED; }

// A request made while the graph is held, or without a backend function for it, is dropped with 0
// and not kept for later.
int attr_request(uifTreeData* tree, int32_t request, int32_t value) {
  if (tree->graph == nullptr || _uif_graph_held(tree->graph)) return 0;
  const uifBackend* b = backend();
  return b != nullptr && b->NtTreeScrollAttributeWindow != nullptr
             ? b->NtTreeScrollAttributeWindow(tree, request, value)
             : 0;
}

bool has_window(uifTreeData* tree) { return (tree->flags & UIF_TD_ATTR_WINDOW) != 0; }

uifTreeNode* tree_node(uifGraphNode* node) { return static_cast<uifTreeNode*>(node->tree_node); }

// The column must already be unlinked, because its neighbours' links are not touched here.
void free_column(TreeColumn* column) {
  rlsmem(column->name);
  if (column->title != nullptr) rlsmem(column->title);
  rlsmem(column);
}

}  // namespace

// ---- the column list --------------------------------------------------------

int uif_tree_col_insert_start(uifTreeData* tree, TreeColumn* column) {
  // The list is a ring whose head is the TreeColumn embedded in the tree. Linking the head into
  // its own ring would destroy it, so it is refused both by address and by flag.
  if (column == &tree->columns || (column->flags & UIF_TC_HEAD)) {
    _uif_print_diagnostic(2, "uif_tree_col_insert_start: Inserting header");
    return 0;
  }
  column->next = tree->columns.next;
  column->prev = &tree->columns;
  // The old first column is reached through the head's next, so its prev has to be set before the
  // head is pointed at the new column.
  tree->columns.next->prev = column;
  tree->columns.next = column;
  return 1;
}

int uif_tree_col_insert_end(uifTreeData* tree, TreeColumn* column) {
  if (column == &tree->columns || (column->flags & UIF_TC_HEAD)) {
    _uif_print_diagnostic(2, "uif_tree_col_insert_end: Inserting header");
    return 0;
  }
  column->prev = tree->columns.prev;
  column->next = &tree->columns;
  tree->columns.prev->next = column;
  tree->columns.prev = column;
  return 1;
}

int uif_tree_col_unlink(uifTreeData* tree, TreeColumn* column) {
  if (column == &tree->columns || (column->flags & UIF_TC_HEAD)) {
    _uif_print_diagnostic(2, "uif_tree_col_unlink: Unlinking header");
    return 0;
  }
  column->prev->next = column->next;
  column->next->prev = column->prev;
  // Linked to itself, the column can be unlinked a second time without disturbing the ring it
  // left.
  column->next = column->prev = column;
  return 1;
}

// Names are compared exactly, case included, and the head is never returned.
TreeColumn* _uif_tree_col_find(uifTreeData* tree, const char* name) {
  if (name == nullptr) return nullptr;
  for (TreeColumn* c = tree->columns.next; c != &tree->columns; c = c->next) {
    if (std::strcmp(c->name, name) == 0) return c;
  }
  return nullptr;
}

// Creating a name that exists fails, except for the default column, which is modified instead. A 0
// can also mean that the column was created but one of its attributes was rejected, so the column
// may be in the list after a failure. name must not be null.
int _uif_tree_col_create(uifTreeData* tree, const char* name, uifAttribute* attributes,
                         int32_t count) {
  TreeColumn* existing = _uif_tree_col_find(tree, name);
  if (existing != nullptr) {
    if (!(existing->flags & UIF_TC_DEFAULT)) {
      _uif_print_diagnostic(2, "_uif_tree_col_create: Column <%s> already exists", name);
      return 0;
    }
    _uif_print_diagnostic(1, "_uif_tree_col_create: Modifying default TreeColumn");
    return _uif_tree_col_modify_column(tree, existing, attributes, count);
  }
  auto* column = static_cast<TreeColumn*>(getmem_or_null(sizeof(TreeColumn)));
  char* copy = column != nullptr ? static_cast<char*>(getmem_or_null(
                                       static_cast<int32_t>(std::strlen(name)) + 1))
                                 : nullptr;
  // copy is null when either allocation failed, so this one test covers both.
  if (copy == nullptr) {
    if (column != nullptr) rlsmem(column);
    _uif_print_diagnostic(2, "_uif_tree_col_create: Failed to allocate memory");
    return 0;
  }
  std::strcpy(copy, name);
  *column = TreeColumn{column, column, copy, nullptr, 10, UIF_TJ_CENTRE, UIF_TC_VISIBLE};
  uif_tree_col_insert_end(tree, column);
  tree->column_count++;
  if (std::strcmp(name, "Default") == 0) {
    // The flags are replaced, not extended, which drops UIF_TC_VISIBLE. The default column
    // therefore adds nothing to column_extent, but it does count in column_count.
    column->flags = UIF_TC_DEFAULT;  // hidden
  } else {
    TreeColumn* def = nullptr;
    for (TreeColumn* c = tree->columns.next; c != &tree->columns; c = c->next) {
      if (c->flags & UIF_TC_DEFAULT) def = c;
    }
    if (def == nullptr) {
      _uif_print_diagnostic(2, "_uif_tree_col_create: Default column not found");
    } else {
      // Width and justification start from the default column's current values, so later changes
      // to the default do not reach columns that already exist. Without a default, 10 characters
      // and centred remain.
      column->width = def->width;
      column->justify = def->justify;
    }
    // The extent must include the starting width before the attributes are applied, since the
    // modify step only adds differences. At 8 pixels per character a start width of 10 adds 80,
    // and a width attribute of 15 then adds 40, giving 120.
    tree->column_extent += pixels(tree, column);
  }
  int result = _uif_tree_col_modify_column(tree, column, attributes, count);
  if (shown(column)) mark_all(tree);
  return result;
}

// Applies the attributes in order and goes on after a bad one, returning 0 at the end if one was
// rejected. It keeps column_extent equal to the visible columns' pixels, whatever the order:
// showing a hidden column and then widening it gives the same sum as the reverse.
int _uif_tree_col_modify_column(uifTreeData* tree, TreeColumn* column, uifAttribute* attributes,
                                int32_t count) {
  if (attributes == nullptr) count = 0;
  int result = 1;
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    int32_t v = static_cast<int32_t>(a.value);
    switch (a.id) {
      case UIF_TCA_VISIBLE: {
        bool on = v != 0;
        // Only a real change may pass, or showing a visible column again would add its width to
        // the extent twice.
        if (on == shown(column)) break;
        if (on) {
          column->flags |= UIF_TC_VISIBLE;
          tree->column_extent += pixels(tree, column);
        } else {
          column->flags &= ~UIF_TC_VISIBLE;
          tree->column_extent -= pixels(tree, column);
        }
        mark_all(tree);
        break;
      }
      case UIF_TCA_TITLE: {
        // The old title is released before the new one is copied, so the value must not point at
        // the column's current title, such as one obtained from an inquire.
        if (column->title != nullptr) rlsmem(column->title);
        auto* text = reinterpret_cast<const ZelWchar*>(a.value);
        column->title = text != nullptr ? _uif_dup_wstring(text) : nullptr;
        break;
      }
      case UIF_TCA_WIDTH:
        if (v < 1) {
          _uif_print_diagnostic(2, "modify_tree_col: Bad width (%d)", v);
          result = 0;
        } else if (v != column->width) {
          // The old pixel width has to be taken before the assignment, because the extent changes
          // by the difference. A hidden column is not part of the extent and just stores its new
          // width.
          int32_t old = pixels(tree, column);
          column->width = v;
          if (shown(column)) {
            tree->column_extent += pixels(tree, column) - old;
            mark_all(tree);
          }
        }
        break;
      case UIF_TCA_JUSTIFY:
        if (v < UIF_TJ_LEFT || v > UIF_TJ_RIGHT) {
          _uif_print_diagnostic(2, "modify_tree_col: Unsupported justification option %d\n", v);
          result = 0;
        } else if (v != column->justify) {
          column->justify = v;
          // Justification moves text within the column but leaves the extent alone, so only the
          // rows are marked.
          tree->flags |= UIF_TD_ALL_ROWS;
        }
        break;
      default:
        _uif_print_diagnostic(2, "modify_tree_col: Unsupported attribute %%x%x\n", a.id);
        result = 0;
        break;
    }
  }
  return result;
}

int _uif_tree_col_modify(uifTreeData* tree, const char* name, uifAttribute* attributes,
                         int32_t count) {
  TreeColumn* column = _uif_tree_col_find(tree, name);
  if (column == nullptr) {
    _uif_print_diagnostic(1, "_uif_tree_col_modify: Colunm <%s> not found", name);
    return 0;
  }
  return _uif_tree_col_modify_column(tree, column, attributes, count);
}

int _uif_tree_col_inquire(uifTreeData* tree, const char* name, uifAttribute* attributes,
                          int32_t count) {
  TreeColumn* column = _uif_tree_col_find(tree, name);
  if (column == nullptr) {
    _uif_print_diagnostic(1, "_uif_tree_col_inquire: Colunm <%s> not found", name);
    return 0;
  }
  if (attributes == nullptr) count = 0;
  for (int32_t i = 0; i < count; i++) {
    // Each value is the address of an intptr_t to fill; a null address is passed over.
    auto* out = reinterpret_cast<intptr_t*>(attributes[i].value);
    intptr_t value = 0;
    switch (attributes[i].id) {
      case UIF_TCA_VISIBLE:
        value = shown(column) ? 1 : 0;
        break;
      case UIF_TCA_TITLE:
        value = reinterpret_cast<intptr_t>(column->title);
        break;
      case UIF_TCA_WIDTH:
        value = column->width;
        break;
      case UIF_TCA_JUSTIFY:
        value = column->justify;
        break;
      default:
        _uif_print_diagnostic(2, "_uif_tree_col_inquire: Unsupported attribute %%x%x\n",
                              attributes[i].id);
        // Goes to the next attribute and leaves the caller's variable untouched. The call still
        // returns 1.
        continue;
    }
    if (out != nullptr) *out = value;
  }
  return 1;
}

// Checks the whole null-terminated list before moving anything, so a failed call leaves the order
// as it was. Columns that are not named end up behind the named ones.
int _uif_tree_col_order(uifTreeData* tree, const char* const* names) {
  if (names == nullptr) return 0;
  std::vector<TreeColumn*> order;
  bool failed = false;
  for (const char* const* n = names; *n != nullptr; n++) {
    TreeColumn* column = _uif_tree_col_find(tree, *n);
    if (column == nullptr) {
      _uif_print_diagnostic(2, "_uif_tree_col_order: Column name <%s> not found", *n);
      failed = true;
    }
    // A null entry can be stored here, but failed is then set and the moving loop is not reached.
    order.push_back(column);
  }
  if (static_cast<int32_t>(order.size()) > tree->column_count) {
    _uif_print_diagnostic(2, "More columns in order array than in database");
    failed = true;
  }
  if (failed) return 0;
  // Each column is moved to the front, so going backwards leaves the first name first. With A, B,
  // C and names C, B, moving B gives B, A, C and moving C gives C, B, A.
  for (size_t i = order.size(); i-- > 0;) {
    uif_tree_col_unlink(tree, order[i]);
    uif_tree_col_insert_start(tree, order[i]);
  }
  tree->flags |= UIF_TD_ALL_ROWS;
  return 1;
}

int _uif_tree_col_delete(uifTreeData* tree, const char* name) {
  TreeColumn* column = _uif_tree_col_find(tree, name);
  if (column == nullptr) {
    _uif_print_diagnostic(1, "_uif_tree_col_delete: Colunm <%s> not found", name);
    return 0;
  }
  uif_tree_col_unlink(tree, column);
  tree->column_count--;
  if (shown(column)) {
    // The width is still needed here, so the column is freed only afterwards.
    tree->column_extent -= pixels(tree, column);
    mark_all(tree);
  }
  free_column(column);
  return 1;
}

// Takes the first column until the head points to itself again, which leaves an empty list that
// can be filled anew.
void _uif_tree_free_columns(uifTreeData* tree) {
  while (tree->columns.next != &tree->columns) {
    TreeColumn* column = tree->columns.next;
    uif_tree_col_unlink(tree, column);
    free_column(column);
  }
  tree->column_count = 0;
  tree->column_extent = 0;
}

// The loop only reports attribute ids outside the known set; the memory is released in one call at
// the end.
void _uif_tree_free_column_list(uifTreeColumnList* list) {
  if (list == nullptr) return;
  int32_t n = XAR_COUNT(&list);
  for (int32_t i = 0; i < n; i++) {
    uifAttribute* d = list[i];
    int32_t size = d != nullptr ? XAR_COUNT(&d) : 0;
    for (int32_t j = 0; j < size; j++) {
      int32_t id = d[j].id;
      if (id != UIF_TCA_NAME && id != UIF_TCA_TITLE && id != UIF_TCA_WIDTH &&
          id != UIF_TCA_JUSTIFY) {
        _uif_print_diagnostic(2, "process_treecol_creation: Dont know how to free TreeColumn "
                                 "data type %d", id);
      }
    }
  }
  // The reader's own release frees names and titles with the xarrays.
  _uif_list_value_free(UIF_TA_TREE_COLUMN, list);
}

// Takes over the list and frees it even when no column is created. An entry is used only if its
// first attribute is a non-null name; others are skipped without a message.
void _uif_tree_process_columns(uifTreeData* tree, uifTreeColumnList* list) {
  if (list == nullptr) return;
  if (!has_window(tree)) {
    _uif_print_diagnostic(1, "No attribute window: TreeColumn creation ignored");
  } else {
    int32_t n = XAR_COUNT(&list);
    for (int32_t i = 0; i < n; i++) {
      uifAttribute* d = list[i];
      int32_t size = d != nullptr ? XAR_COUNT(&d) : 0;
      if (size > 0 && d[0].id == UIF_TCA_NAME && d[0].value != 0) {
        // The name is passed separately and left out of the attributes, because the modify step
        // would reject UIF_TCA_NAME as unsupported.
        _uif_tree_col_create(tree, reinterpret_cast<const char*>(d[0].value), d + 1, size - 1);
      }
    }
  }
  _uif_tree_free_column_list(list);
}

// ---- node texts -------------------------------------------------------------

int _uif_tree_attr_string_set(uifTreeData* tree, uifGraphNode* node, TreeColumn* column,
                              const ZelWchar* text) {
  uifTreeNode* tn = tree_node(node);
  if (tn == nullptr) return 0;
  static const ZelWchar kEmpty[1] = {0};
  ZelWchar* copy = _uif_dup_wstring(text != nullptr ? text : kEmpty);
  int32_t i = 0;
  while (i < tn->string_count && tn->strings[i].column != column) i++;
  // i is either the index of this column's entry or string_count when there is none. Entries are
  // matched by the column's address, so renaming or reordering plays no part.
  if (i < tn->string_count) {
    rlsmem(tn->strings[i].text);
    tn->strings[i].text = copy;
  } else {
    int32_t bytes = (tn->string_count + 1) * static_cast<int32_t>(sizeof(uifTreeAttrString));
    void* grown = tn->strings == nullptr ? getmem_or_null(bytes) : relocmem(tn->strings, bytes);
    if (grown == nullptr) {
      rlsmem(copy);
      _uif_print_diagnostic(2, "_uif_tree_attr_string_set: xar_extend FAILED");
      return 0;
    }
    // The grown array is stored only after the check, so a failed allocation leaves the node's
    // pointer and count unchanged.
    tn->strings = static_cast<uifTreeAttrString*>(grown);
    tn->strings[tn->string_count++] = uifTreeAttrString{column, copy};
  }
  _uif_tree_redraw_row(tree, tn);
  return 1;
}

// Returns the node's own text, which the next set for this column frees. Null means that no text
// was ever set, unlike an empty string.
const ZelWchar* _uif_tree_attr_string_get(uifTreeNode* node, TreeColumn* column) {
  if (node == nullptr) return nullptr;
  for (int32_t i = 0; i < node->string_count; i++) {
    if (node->strings[i].column == column) return node->strings[i].text;
  }
  return nullptr;
}

int _uif_tree_attr_string_read(uifTreeData*, uifGraphNode* node, TreeColumn* column,
                               ZelWchar* buffer, int32_t length, int32_t* text_length) {
  int32_t reported = 0;
  if (buffer != nullptr && length > 0) {
    const ZelWchar* text = _uif_tree_attr_string_get(tree_node(node), column);
    int32_t n = text != nullptr ? zel_wstrlen(text) : 0;
    // A text as long as the buffer is already too long, since the terminator needs a place: with
    // length 4, a text of 4 characters is cut to 3 and 3 is reported.
    if (n >= length) {
      _uif_print_diagnostic(1, "Buffer too short (%d) for entire attribute string and terminator (%d)",
                            length, n + 1);
      n = length - 1;
    }
    if (n > 0) std::memcpy(buffer, text, static_cast<size_t>(n) * sizeof(ZelWchar));
    buffer[n] = 0;
    reported = n;
  }
  // This is the number of characters written, without the terminator. A null buffer reports 0, so
  // the call cannot be used to ask for the needed size.
  if (text_length != nullptr) *text_length = reported;
  return 1;
}

// ---- attribute rows -----------------------------------------------------------

int _uif_tree_redraw_row(uifTreeData* tree, uifTreeNode* node) {
  if (!has_window(tree) || node == nullptr || node->node == nullptr) return 1;
  if (_uif_graph_held(tree->graph)) {
    // The flag keeps a node in the queue once. With a single next link, appending it again would
    // cut off or loop the chain.
    if (!(node->flags & UIF_TN_ON_ROW_QUEUE)) {
      // Appended, so that rows are redrawn in the order they were marked.
      node->next = nullptr;
      uifTreeNode** tail = &tree->row_queue;
      while (*tail != nullptr) tail = &(*tail)->next;
      *tail = node;
      node->flags |= UIF_TN_ON_ROW_QUEUE;
      tree->row_count++;
    }
    return 1;
  }
  // Whoever calls this for a queued node has to take it off the queue, as only the flag is cleared
  // here.
  node->flags &= ~UIF_TN_ON_ROW_QUEUE;
  if (!(node->node->flags & UIF_GN_VISIBLE)) return 1;
  const uifBackend* b = backend();
  if (b == nullptr) return 0;
  if (b->NtTreeEraseNodeAttributes != nullptr) b->NtTreeEraseNodeAttributes(tree, node);
  return b->NtTreeDrawNodeAttributes != nullptr ? b->NtTreeDrawNodeAttributes(tree, node) : 0;
}

int _uif_tree_redraw_all_rows(uifTreeData* tree) {
  if (!has_window(tree)) return 1;
  // While held, one flag stands for all rows instead of queueing each of them.
  if (_uif_graph_held(tree->graph)) {
    tree->flags |= UIF_TD_ALL_ROWS;
    return 1;
  }
  uifGraphTop* top = tree->graph;
  for (uifGraphNode* n = top->header.next; n != &top->header; n = n->next) {
    if ((n->flags & UIF_GN_VISIBLE) && n->tree_node != nullptr)
      _uif_tree_redraw_row(tree, tree_node(n));
  }
  return 1;
}

int _uif_tree_end_update(uifTreeData* tree) {
  uifGraphTop* top = tree->graph;
  // The graph's own update must end first: the hold may be nested, and only when it is fully
  // released are rows drawn. Otherwise flags and queue wait for the outer end.
  _uif_graph_end_update(top);
  if (_uif_graph_held(top) || !has_window(tree)) return 1;
  if (tree->flags & UIF_TD_ALL_ROWS) {
    _uif_tree_redraw_all_rows(tree);
    // The visible rows have just been drawn, so the queue is emptied without drawing. Flags are
    // cleared here too, because rows out of view kept theirs and could not be queued again.
    while (tree->row_queue != nullptr) {
      uifTreeNode* tn = tree->row_queue;
      tree->row_queue = tn->next;
      tn->next = nullptr;
      tn->flags &= ~UIF_TN_ON_ROW_QUEUE;
      tree->row_count--;
    }
    tree->flags &= ~UIF_TD_ALL_ROWS;
  } else {
    while (tree->row_queue != nullptr) {
      uifTreeNode* tn = tree->row_queue;
      // The node leaves the queue before it is drawn. The graph is not held at this point, so the
      // redraw draws at once and does not append it again.
      tree->row_queue = tn->next;
      tn->next = nullptr;
      tree->row_count--;
      _uif_tree_redraw_row(tree, tn);
    }
  }
  if (tree->flags & UIF_TD_EXTENT_CHANGED) {
    _uif_tree_update_attr_scroll_ranges(tree, 1);
    tree->flags &= ~UIF_TD_EXTENT_CHANGED;
  }
  return 1;
}

// Redraws the rows that touch y1 to y2. The update begun here makes each redraw only queue its
// row, and the end of update draws them together, or later if an outer update is still open.
int _uif_tree_attr_expose(uifTreeData* tree, int32_t y1, int32_t y2) {
  uifGraphTop* top = tree->graph;
  _uif_graph_begin_update(top);
  uifGraphNode* first = top->first_visible != nullptr ? top->first_visible(top) : nullptr;
  uifGraphNode* last = top->last_visible != nullptr ? top->last_visible(top) : nullptr;
  if (first != nullptr) {
    uifGraphNode* before = _uif_graph_prev_visible(first);
    // Starting one row early and stopping one row late takes in rows that are only partly in view.
    if (before != nullptr) first = before;
  }
  uifGraphNode* stop = last != nullptr ? _uif_graph_next_visible(last) : nullptr;
  int guard = top->node_count;
  for (uifGraphNode* n = first; n != nullptr && guard-- > 0; n = _uif_graph_next_visible(n)) {
    // The walk relies on y growing from row to row. With a row height of 20 and an exposed range
    // of 30 to 70, the row at 0 is skipped, those at 20, 40 and 60 are queued, and the one at 80
    // ends the loop.
    if (n->y > y2) break;
    if (n->y + top->node_height >= y1 && n->tree_node != nullptr) {
      _uif_tree_redraw_row(tree, tree_node(n));
    }
    if (n == stop) break;
  }
  return _uif_tree_end_update(tree);
}

// ---- attribute area scrolling -------------------------------------------------

int _uif_tree_attr_scroll(uifTreeData* tree, int32_t delta) {
  int32_t old = tree->attr_x_offset;
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires. With a
  // range of 100 and an offset of 80, a delta of 50 stops at 100 and the backend is asked to shift
  // by -20.
  tree->attr_x_offset = std::clamp(old + delta, 0, std::max(0, tree->attr_x_range));
  attr_request(tree, UIF_TSCROLL_H, old - tree->attr_x_offset);
  _uif_tree_update_attr_scroll_ranges(tree, 0);
  return 1;
}

int _uif_tree_update_attr_scroll_ranges(uifTreeData* tree, int repaint) {
  // A backend that comes back here from one of the requests below gets 0 instead of starting a
  // nested update.
  if (s_updating_ranges) return 0;
  s_updating_ranges = true;
  int32_t before = tree->attr_x_offset;
  if (tree->attr_view_width < tree->column_extent) {
    tree->attr_x_range = tree->column_extent - tree->attr_view_width;
    // When the view widens, the offset shrinks by the same amount, so the right edge stays put.
    // With an extent of 500, a view going from 200 to 250 and an offset of 120, the offset becomes
    // 70 and the contents shift by 50.
    int32_t grown = tree->attr_view_width - tree->last_attr_view_width;
    if (grown > 0 && grown < tree->attr_x_offset) {
      tree->attr_x_offset -= grown;
      attr_request(tree, UIF_TSCROLL_H, grown);
      // That shift has already been sent, so the comparison below must start from the new offset
      // or it would be sent twice.
      before = tree->attr_x_offset;
    }
    tree->last_attr_view_width = tree->attr_view_width;
    tree->attr_x_offset = std::clamp(tree->attr_x_offset, 0, tree->attr_x_range);
    attr_request(tree, UIF_TSCROLL_SHOW, tree->attr_x_range);
    // The offset also changes when the range shrinks below it: an offset of 250 with a new range
    // of 100 becomes 100 and needs a shift of 150. Callers that pass 0 for repaint get no such
    // shift.
    if (repaint && tree->attr_x_offset != before) {
      attr_request(tree, UIF_TSCROLL_H, before - tree->attr_x_offset);
    }
  } else {
    tree->attr_x_offset = 0;
    tree->attr_x_range = 0;
    tree->last_attr_view_width = tree->attr_view_width;
    attr_request(tree, UIF_TSCROLL_DISABLE, 0);
    attr_request(tree, UIF_TSCROLL_H, tree->attr_view_width);
  }
  s_updating_ranges = false;
  return 1;
}

// Passes a vertical scroll on to the attribute area without changing state in the tree. A tree
// without that area has nothing to follow and reports success.
int _uif_tree_attr_follow_v_scroll(void* tree_data, int32_t value) {
  auto* tree = static_cast<uifTreeData*>(tree_data);
  if (!has_window(tree)) return 1;
  return attr_request(tree, UIF_TSCROLL_V, value);
}
