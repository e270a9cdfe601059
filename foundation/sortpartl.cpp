// Partial-order sort: builds precedence edges from the caller's relation,
// cuts the weakest edge of every cycle in depth-first passes, then places
// the items in order through a priority queue.
#include "foundation/sortpartl.h"

#include "files/vqd.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/pqueue.h"
#include "foundation/xarray.h"

namespace {

constexpr int32_t EDGES_RELOC = 1;
constexpr int32_t CYCLES_RELOC = 4;

// Search results.
constexpr int NOTHING_CUT = 0;
constexpr int EDGE_CUT = 1;
constexpr int CANNOT_CUT = 2;

struct StackEntry {
  int32_t node;  // -1 when free
  int32_t edge;  // the edge being followed, -1 before the first
};

struct Sorter {
  intptr_t base;
  int32_t count;
  SortpartlRelation relation;
  SortpartlOrderCompare order_compare;
  SortpartlEdgeCompare edge_compare;
  void* user_data;
  int32_t*** cycles;        // the caller's cycle report, or NULL
  SortpartlNode* nodes;     // count nodes
  SortpartlNode head;       // of the circular list of unsearched nodes
  SortpartlNode* walk_next; // the successor the walk goes on with
  StackEntry* stack;        // count + 1 entries
  PQueue* queue;
  int32_t scan;             // scan position of the ordering
  bool queue_filled;        // the first call with an order compare is done
};

int32_t strength(int32_t field) { return field & SORTPARTL_STRENGTH_MASK; }

int32_t index_of(const Sorter* s, const SortpartlNode* node) {
  return static_cast<int32_t>(node - s->nodes);
}

int three_way(intptr_t a, intptr_t b) { return (a > b) - (a < b); }

// ---- Cycle report ----

// Appends a cycle rotated to start at its smallest node and closed by
// repeating that node.
void report_cycle(Sorter* s, const int32_t* cycle_nodes, int32_t n) {
  int32_t smallest = 0;
  for (int32_t k = 1; k < n; k++) {
    if (cycle_nodes[k] < cycle_nodes[smallest]) smallest = k;
  }
  int32_t* cycle = static_cast<int32_t*>(xar_alloc(0, sizeof(int32_t), n + 1));
  for (int32_t k = 0; k <= n; k++) {
    XAR_APPEND(&cycle, 1, &cycle_nodes[(smallest + k) % n]);
  }
  xar_alloc_or_append(s->cycles, 1, sizeof(int32_t*), CYCLES_RELOC, &cycle);
}

// ---- Edges ----

void decr_n_unplaced_parents(Sorter* s, int32_t node) {
  if (s->nodes[node].n_unplaced_parents <= 0) {
    dbg_err_crash("sortpartl_decr_n_unplaced_parents", "Inconsistency in parent count");
    return;
  }
  s->nodes[node].n_unplaced_parents--;
}

void add_edge(Sorter* s, int32_t from, int32_t to, int32_t field) {
  const SortpartlEdge edge = {to, field};
  xar_alloc_or_append(&s->nodes[from].edges, 1, sizeof(SortpartlEdge), EDGES_RELOC, &edge);
  s->nodes[to].n_unplaced_parents++;
}

// Edge 1 (a to b, strength sa) against edge 2 (c to d, strength sc):
// positive when edge 1 compares higher (is kept), negative when lower (is
// cut first), 0 when they are the same edge.
int which_edge_to_cut(const Sorter* s, int32_t a, int32_t b, int32_t sa, int32_t c, int32_t d,
                      int32_t sc) {
  if (a < 0 || b < 0 || c < 0 || d < 0) {
    dbg_err_crash("sortpartl_which_edge_to_cut", "invalid_input");
    return 0;
  }
  if (sa != sc) return sa > sc ? 1 : -1;
  if (s->edge_compare != nullptr) {
    const int result = s->edge_compare(s->base, a, b, c, d, s->user_data);
    if (result > 0) return -1;
    if (result < 0) return 1;
  }
  // Among equals the edge leaving the highest node is cut.
  if (a != c) return c >= a ? 1 : -1;
  if (d > b) return 1;
  if (d < b) return -1;
  return 0;
}

void set_direct_refs(Sorter* s) {
  bool propagate = false;
  for (int32_t i = 0; i < s->count; i++) {
    for (int32_t j = i + 1; j < s->count; j++) {
      const int32_t relation = s->relation(s->base, i, j, s->user_data);
      const int32_t f1 = (relation >> SORTPARTL_BEFORE_SHIFT) & SORTPARTL_FIELD_MASK;
      const int32_t f2 = (relation >> SORTPARTL_AFTER_SHIFT) & SORTPARTL_FIELD_MASK;
      const int32_t s1 = strength(f1);
      const int32_t s2 = strength(f2);
      if ((f1 | f2) & SORTPARTL_PROPAGATE) propagate = true;
      if (s1 == SORTPARTL_UNBREAKABLE && s2 == SORTPARTL_UNBREAKABLE) {
        dbg_info_msg("sortpartl_set_direct_refs", "unbreakable loop found -- between %d and %d",
                     i, j);
        add_edge(s, i, j, f1);
        add_edge(s, j, i, f2);
      } else if (s1 <= 0 || s2 <= 0) {
        if (s2 < s1) add_edge(s, i, j, f1);
        if (s1 < s2) add_edge(s, j, i, f2);
      } else {
        // A two-node cycle: only the winning direction is kept.
        if (s1 > 1 && s->cycles != nullptr) {
          const int32_t pair[2] = {i, j};
          report_cycle(s, pair, 2);
        }
        if (which_edge_to_cut(s, i, j, s1, j, i, s2) > 0) {
          add_edge(s, i, j, f1);
        } else {
          add_edge(s, j, i, f2);
        }
      }
    }
  }
  if (propagate) {
    dbg_err_msg("get_partial_order_with_circles", "ORDER_PROPAGATE not implemented yet");
  }
}

// ---- The list of unsearched nodes and the node states ----

void unlink_node(Sorter* s, SortpartlNode* node) {
  if (node->prev == nullptr || node->next == nullptr) {
    dbg_err_crash("sortpartl_set_state", "invalid NULL list");
    return;
  }
  if (s->walk_next == node) s->walk_next = node->next;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->prev = nullptr;
  node->next = nullptr;
}

void set_state(Sorter* s, SortpartlNode* node, int32_t state) {
  switch (state) {
    case SORTPARTL_UNSEARCHED:
      break;
    case SORTPARTL_ON_STACK:
      if (node->next == nullptr) {
        dbg_err_crash("sortpartl_set_state", "trying to visit an unlinked node");
        return;
      }
      break;
    case SORTPARTL_SEARCHED:
      unlink_node(s, node);
      break;
    default:
      dbg_err_crash("sortpartl_set_state", "unknown state %d", state);
      return;
  }
  node->state = state;
}

// ---- Cutting cycles ----

// The cycle on the stack from `first` to `last`: cuts its lowest edge.
int select_edge_to_cut(Sorter* s, int32_t first, int32_t last) {
  auto edge_at = [s](int32_t k) -> SortpartlEdge& {
    return s->nodes[s->stack[k].node].edges[s->stack[k].edge];
  };
  int32_t candidate = first;
  for (int32_t k = first + 1; k <= last; k++) {
    const SortpartlEdge& kept = edge_at(candidate);
    const SortpartlEdge& other = edge_at(k);
    if (which_edge_to_cut(s, s->stack[candidate].node, kept.target, strength(kept.field),
                          s->stack[k].node, other.target, strength(other.field)) > 0) {
      candidate = k;
    }
  }
  SortpartlEdge& cut = edge_at(candidate);
  if (strength(cut.field) == SORTPARTL_UNBREAKABLE) {
    dbg_info_msg("sortpartl_select_edge_to_cut",
                 "unable to cut loop -- only unbreakable edges found");
    return CANNOT_CUT;
  }
  const int32_t target = cut.target;
  cut.target = -1;
  decr_n_unplaced_parents(s, target);
  return EDGE_CUT;
}

// A cycle closed at `node` from the stack top at depth - 1: report it
// (unless it has a soft edge) and cut it.
int close_stack_loop(Sorter* s, int32_t node, int32_t depth) {
  const int32_t first = s->nodes[node].depth;
  const int32_t n = depth - first;
  if (n < 2) {
    dbg_err_crash("sortpartl_find_cut_loop_recur", "X- invalid %d-node circle!", n);
    return NOTHING_CUT;
  }
  if (first < 0 || s->stack[first].node != node) {
    dbg_err_crash("sortpartl_close_stack_loop", "internal error");
    return NOTHING_CUT;
  }
  if (s->cycles != nullptr) {
    bool soft = false;
    for (int32_t k = first; k < depth; k++) {
      const SortpartlNode& at = s->nodes[s->stack[k].node];
      if (strength(at.edges[s->stack[k].edge].field) == SORTPARTL_SOFT) soft = true;
    }
    if (!soft) {
      int32_t* cycle_nodes = static_cast<int32_t*>(getmem(n * sizeof(int32_t)));
      for (int32_t k = 0; k < n; k++) cycle_nodes[k] = s->stack[first + k].node;
      report_cycle(s, cycle_nodes, n);
      rlsmem(cycle_nodes);
    }
  }
  return select_edge_to_cut(s, first, depth - 1);
}

// Puts an unsearched node on the stack at a depth.
bool enter_node(Sorter* s, int32_t node, int32_t depth) {
  if (depth > s->count || s->stack[depth].node != -1) {
    dbg_err_crash("sortpartl_find_cut_loop_recur", "stack handling error");
    return false;
  }
  SortpartlNode* record = &s->nodes[node];
  set_state(s, record, SORTPARTL_ON_STACK);
  record->depth = depth;
  s->stack[depth] = {node, -1};
  return true;
}

// Takes the node at a depth off the stack. After a cut it is unsearched
// again, to be searched in the changed graph; otherwise it is done.
void leave_node(Sorter* s, int32_t depth, int result) {
  SortpartlNode* record = &s->nodes[s->stack[depth].node];
  s->stack[depth] = {-1, -1};
  if (result == EDGE_CUT && record->depth == depth) {
    set_state(s, record, SORTPARTL_UNSEARCHED);
  } else {
    set_state(s, record, SORTPARTL_SEARCHED);
  }
  record->depth = -1;
}

// Follows an edge to `target` from the stack top at depth - 1. True when the
// target was entered as a new stack entry; otherwise *result is its answer.
bool visit(Sorter* s, int32_t target, int32_t depth, int* result) {
  switch (s->nodes[target].state) {
    case SORTPARTL_UNSEARCHED:
      if (enter_node(s, target, depth)) return true;
      *result = NOTHING_CUT;
      return false;
    case SORTPARTL_ON_STACK:
      *result = close_stack_loop(s, target, depth);
      return false;
    case SORTPARTL_SEARCHED:
      *result = NOTHING_CUT;
      return false;
    default:
      dbg_err_crash("sortpartl_find_cut_loop_recur", "unknown state");
      *result = NOTHING_CUT;
      return false;
  }
}

// The depth-first search from an unsearched node, kept on the search stack
// rather than the C stack so that long chains cannot overflow it. Each stack
// entry goes through its edges in order while nothing has been cut.
int find_cut_loop(Sorter* s, int32_t start) {
  if (!enter_node(s, start, 0)) return NOTHING_CUT;
  int32_t top = 0;
  int answer = NOTHING_CUT;  // the answer of the entry just left or visited
  bool answered = false;
  for (;;) {
    StackEntry* entry = &s->stack[top];
    SortpartlNode* node = &s->nodes[entry->node];
    int result = NOTHING_CUT;
    bool done = false;
    if (answered) {
      // A cut of the edge just followed ends nothing here: go on with the next.
      if (answer == EDGE_CUT && node->edges[entry->edge].target < 0) answer = NOTHING_CUT;
      if (answer != NOTHING_CUT) {
        result = answer;
        done = true;
      }
    }
    if (!done) {
      const int32_t edges = XAR_COUNT(&node->edges);
      int32_t k = entry->edge + 1;
      while (k < edges && node->edges[k].target < 0) k++;
      if (k < edges) {
        entry->edge = k;
        answered = !visit(s, node->edges[k].target, top + 1, &answer);
        if (!answered) top++;
        continue;
      }
    }
    leave_node(s, top, result);
    if (top == 0) return result;
    top--;
    answer = result;
    answered = true;
  }
}

void resolve_circular_refs(Sorter* s) {
  SortpartlNode* head = &s->head;
  head->state = SORTPARTL_LIST_HEAD;
  head->prev = head;
  head->next = head;
  for (int32_t i = 0; i < s->count; i++) {
    SortpartlNode* node = &s->nodes[i];
    node->state = SORTPARTL_UNSEARCHED;
    node->depth = -1;
    node->prev = head->prev;
    node->next = head;
    head->prev->next = node;
    head->prev = node;
  }
  const int64_t limit = sortpartl_pass_limit(s->count);
  int64_t passes = 0;
  SortpartlNode* at = head->next;
  while (head->next != head) {
    s->walk_next = at->next;
    if (at == head) {
      if (++passes >= limit) {
        dbg_err_crash("sortpartl_resolve_circular_refs", "bug found");
        return;
      }
    } else if (at->state == SORTPARTL_UNSEARCHED) {
      find_cut_loop(s, index_of(s, at));
    } else {
      dbg_err_crash("sortpartl_resolve_circular_refs", "invalid list of unsearched nodes");
      return;
    }
    at = s->walk_next;
  }
}

// ---- Ordering ----

int queue_compare(void* user_data, intptr_t a, intptr_t b) {
  const Sorter* s = static_cast<const Sorter*>(user_data);
  if (s->order_compare != nullptr) {
    const int result = s->order_compare(s->base, static_cast<int32_t>(a),
                                        static_cast<int32_t>(b), s->user_data);
    if (result != 0) return result;
  }
  return three_way(a, b);
}

// The next node to place, -1 when none remains.
int32_t get_next_unplaced_node(Sorter* s) {
  if (s->order_compare != nullptr && !s->queue_filled) {
    s->queue_filled = true;
    for (int32_t i = 0; i < s->count; i++) {
      if (s->nodes[i].n_unplaced_parents == 0) pqueue_push(s->queue, i);
    }
    s->scan = s->count;
  }
  if (pqueue_is_empty(s->queue)) {
    for (int32_t i = s->scan; i < s->count; i++) {
      if (s->nodes[i].n_unplaced_parents == 0) {
        s->scan = i;
        return i;
      }
    }
    s->scan = s->count;
    return -1;
  }
  const intptr_t next = pqueue_pop(s->queue);
  if (next < 0 || next >= s->count) {
    dbg_err_crash("sortpartl_get_next_unplaced_node", "priority queue looks bad");
    return -1;
  }
  return static_cast<int32_t>(next);
}

// The placed items; the number placed.
int32_t order_items(Sorter* s, intptr_t* order) {
  s->queue = pqueue_new(queue_compare, s, s->count / 3 + 1, 0);
  s->scan = 0;
  s->queue_filled = false;
  int32_t placed = 0;
  for (int32_t next; (next = get_next_unplaced_node(s)) >= 0;) {
    SortpartlNode* node = &s->nodes[next];
    if (node->n_unplaced_parents != 0) {
      dbg_err_crash("sortpartl_order_items", "unvalid next node");
      continue;
    }
    order[placed++] = node->item;
    node->n_unplaced_parents = SORTPARTL_PLACED;
    const int32_t edges = XAR_COUNT(&node->edges);
    for (int32_t k = 0; k < edges; k++) {
      const int32_t target = node->edges[k].target;
      if (target < 0) continue;
      decr_n_unplaced_parents(s, target);
      if (s->nodes[target].n_unplaced_parents == 0 && target < s->scan) {
        pqueue_push(s->queue, target);
      }
    }
  }
  pqueue_free(&s->queue);
  return placed;
}

void release_nodes(Sorter* s) {
  for (int32_t i = 0; i < s->count; i++) XAR_FREE(&s->nodes[i].edges);
  rlsmem(s->nodes);
  rlsmem(s->stack);
}

// ---- Debugging output ----

const char* strength_letter(int32_t field) {
  switch (strength(field)) {
    case SORTPARTL_SOFT: return "S";
    case SORTPARTL_HARD: return "H";
    case SORTPARTL_UNBREAKABLE: return "U";
    default: return "";
  }
}

void print_loop(const int32_t* path, int32_t length, int32_t start) {
  printf("Found a loop for %d!  Length = %d:\n", start, length);
  for (int32_t m = 0; m < length; m++) printf("   %d\n", path[m]);
  printf("   %d\n", start);
  printf("\n");
}

}  // namespace

int64_t sortpartl_pass_limit(int32_t count) {
  return static_cast<int64_t>(count) * (count + 1) / 2 + 2;
}

int get_partial_order_with_circles(intptr_t base, int32_t count, int32_t stride,
                                   SortpartlRelation relation,
                                   SortpartlOrderCompare order_compare,
                                   SortpartlEdgeCompare edge_compare, void* user_data,
                                   intptr_t /*unused*/, int32_t*** cycle_report,
                                   intptr_t** order) {
  if (order != nullptr) *order = nullptr;
  if (count <= 0) return 0;
  Sorter s = {};
  s.base = base;
  s.count = count;
  s.relation = relation;
  s.order_compare = order_compare;
  s.edge_compare = edge_compare;
  s.user_data = user_data;
  s.cycles = cycle_report;
  s.nodes = static_cast<SortpartlNode*>(getmem(count * static_cast<int32_t>(sizeof(SortpartlNode))));
  s.stack = static_cast<StackEntry*>(getmem((count + 1) * static_cast<int32_t>(sizeof(StackEntry))));
  for (int32_t i = 0; i < count; i++) {
    // Items are addresses or numbers: step in unsigned words, which wrap.
    s.nodes[i].item = static_cast<intptr_t>(static_cast<uintptr_t>(base) +
                                            static_cast<uintptr_t>(static_cast<intptr_t>(i)) *
                                                static_cast<uintptr_t>(static_cast<intptr_t>(stride)));
    s.nodes[i].depth = -1;
  }
  for (int32_t i = 0; i <= count; i++) s.stack[i] = {-1, -1};

  set_direct_refs(&s);
  if (count >= 2) resolve_circular_refs(&s);
  intptr_t* placed_items = static_cast<intptr_t*>(getmem(count * static_cast<int32_t>(sizeof(intptr_t))));
  const int32_t placed = order_items(&s, placed_items);
  release_nodes(&s);
  if (placed < count) {
    dbg_err_msg("get_partial_order_with_circles", "unable to resolve all circles");
    rlsmem(placed_items);
    return SORTPARTL_E_CIRCLES;
  }
  if (order != nullptr) {
    *order = placed_items;
  } else {
    rlsmem(placed_items);
  }
  return 0;
}

void sortpartl_dump(const SortpartlNode* nodes, int32_t count, FILE* stream) {
  for (int32_t i = 0; i < count; i++) {
    const SortpartlNode& node = nodes[i];
    fprintf(stream, "Node %-7d: depth %d, n_u_p %d\n", i, node.depth, node.n_unplaced_parents);
    fprintf(stream, "     %-7s  ", " ");
    SortpartlEdge* edges = node.edges;
    const int32_t n = XAR_COUNT(&edges);
    for (int32_t k = 0; k < n; k++) {
      fprintf(stream, "%s%d ", strength_letter(edges[k].field), edges[k].target);
    }
    fprintf(stream, "\n");
  }
}

void sortpartl_dump_file(const SortpartlNode* nodes, int32_t count) {
  FILE* stream = zel_vqd_fopen(u"nodelist.dat", ZEL_VQD_AUTO_VERSION, "w");
  if (stream == nullptr) {
    printf("Can't open file, exiting\n");
    return;
  }
  sortpartl_dump(nodes, count, stream);
  fclose(stream);
}

void sortpartl_dump_stdout(const SortpartlNode* nodes, int32_t count) {
  sortpartl_dump(nodes, count, stdout);
}

void sortpartl_print_loops(const SortpartlNode* nodes, int32_t count, int32_t start) {
  if (start < 0 || start >= count) return;
  char* expanded = static_cast<char*>(getmem(count));
  int32_t* path = static_cast<int32_t*>(getmem(count * static_cast<int32_t>(sizeof(int32_t))));
  int32_t* edge_at = static_cast<int32_t*>(getmem(count * static_cast<int32_t>(sizeof(int32_t))));
  int32_t depth = 0;
  path[0] = start;
  edge_at[0] = -1;
  expanded[start] = 1;
  while (depth >= 0) {
    SortpartlEdge* edges = nodes[path[depth]].edges;
    const int32_t k = ++edge_at[depth];
    if (k >= XAR_COUNT(&edges)) {
      depth--;
      continue;
    }
    const int32_t target = edges[k].target;
    if (target < 0 || target >= count) continue;
    if (target == start) {
      print_loop(path, depth + 1, start);
    } else if (!expanded[target]) {
      expanded[target] = 1;
      depth++;
      path[depth] = target;
      edge_at[depth] = -1;
    }
  }
  rlsmem(edge_at);
  rlsmem(path);
  rlsmem(expanded);
}
