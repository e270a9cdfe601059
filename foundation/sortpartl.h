// Partial-order sort: puts items in an order that respects graded pairwise
// precedence constraints, cutting the weakest edge of every cycle.
#pragma once
#include <cstdint>
#include <cstdio>

// Result of the sort when cycles of unbreakable edges remain.
constexpr int SORTPARTL_E_CIRCLES = 106;

// A relation result holds two constraint fields: bits 5-8 "i before j",
// bits 10-13 "j before i". In a field the low 3 bits are the strength, bit 3
// the propagate flag (not supported).
constexpr int SORTPARTL_BEFORE_SHIFT = 5;
constexpr int SORTPARTL_AFTER_SHIFT = 10;
constexpr int32_t SORTPARTL_FIELD_MASK = 0xF;
constexpr int32_t SORTPARTL_STRENGTH_MASK = 0x7;
constexpr int32_t SORTPARTL_PROPAGATE = 0x8;
constexpr int32_t SORTPARTL_SOFT = 1;
constexpr int32_t SORTPARTL_HARD = 2;
constexpr int32_t SORTPARTL_UNBREAKABLE = 4;

// Builds a relation result from the two fields.
constexpr int32_t sortpartl_relation(int32_t before, int32_t after) {
  return (before << SORTPARTL_BEFORE_SHIFT) | (after << SORTPARTL_AFTER_SHIFT);
}

// The callbacks get item indexes (item i is base + i x stride).
// How strongly i must precede j and j precede i, for i < j.
using SortpartlRelation = int32_t (*)(intptr_t base, int32_t i, int32_t j, void* user_data);
// Three-way order among items that are free at the same time.
using SortpartlOrderCompare = int (*)(intptr_t base, int32_t a, int32_t b, void* user_data);
// Between equally strong edges from1->to1 and from2->to2: positive makes the
// first the one to cut, negative the second, 0 leaves it to the indexes.
using SortpartlEdgeCompare = int (*)(intptr_t base, int32_t from1, int32_t to1, int32_t from2,
                                     int32_t to2, void* user_data);

struct SortpartlEdge {
  int32_t target;  // node index, -1 once the edge is cut
  int32_t field;   // the 4-bit constraint field
};

struct SortpartlNode {
  SortpartlEdge* edges;        // xarray
  intptr_t item;
  int32_t n_unplaced_parents;  // SORTPARTL_PLACED once placed
  int32_t depth;               // on the search stack, -1 when not on it
  int32_t state;               // SORTPARTL_UNSEARCHED ... SORTPARTL_LIST_HEAD
  SortpartlNode* prev;         // list of unsearched nodes
  SortpartlNode* next;
};

constexpr int32_t SORTPARTL_PLACED = -10;
constexpr int32_t SORTPARTL_UNSEARCHED = 0;
constexpr int32_t SORTPARTL_ON_STACK = 1;
constexpr int32_t SORTPARTL_SEARCHED = 2;
constexpr int32_t SORTPARTL_LIST_HEAD = 3;

// Answers 0 or SORTPARTL_E_CIRCLES. On 0 *order (from getmem, released by the
// caller with rlsmem) holds the items in order, NULL for a count of 0 or less;
// on SORTPARTL_E_CIRCLES it is NULL. With a cycle report (the address of an
// xarray handle of int32_t xarray handles), every cycle without a soft edge
// is appended to it as node indexes, smallest first and closed by repeating it.
int get_partial_order_with_circles(intptr_t base, int32_t count, int32_t stride,
                                   SortpartlRelation relation,
                                   SortpartlOrderCompare order_compare,
                                   SortpartlEdgeCompare edge_compare, void* user_data,
                                   intptr_t unused, int32_t*** cycle_report, intptr_t** order);

void sortpartl_dump(const SortpartlNode* nodes, int32_t count, FILE* stream);
void sortpartl_dump_file(const SortpartlNode* nodes, int32_t count);
void sortpartl_dump_stdout(const SortpartlNode* nodes, int32_t count);
void sortpartl_print_loops(const SortpartlNode* nodes, int32_t count, int32_t start);

// The number of passes over the unsearched nodes after which the cycle
// cutting gives up: count x (count + 1) / 2 + 2. Every pass but the last cuts
// an edge, so a sound graph never reaches it.
int64_t sortpartl_pass_limit(int32_t count);
