// Tests of the partial-order sort: orders with and without compares, cycles
// cut at their weakest edge, the cycle report, unbreakable loops, the
// relation calls, the pass limit and the debugging output.
#include "foundation/sortpartl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/pfa.h"
#include "foundation/diag.h"
#include "foundation/getmem.h"
#include "foundation/memdebug.h"
#include "foundation/tests/death_support.h"
#include "foundation/xarray.h"
#include "platform/tests/temp_root.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Short names keep the case tables below to one readable line per edge. Tests also pass plain
// numbers as fields, such as 3, which ranks above H when a cycle has to be cut.
constexpr int32_t S = SORTPARTL_SOFT;
constexpr int32_t H = SORTPARTL_HARD;
constexpr int32_t U = SORTPARTL_UNBREAKABLE;

// "from must precede to" with a strength (a whole 4-bit field).
struct Constraint {
  // A pair may appear in both directions as two entries, which is how the tests build two-node
  // cycles.
  int32_t from, to, field;
};

// One test graph, handed to the sort as its user data. The relation callback reads the constraints
// and updates the two counters, so a test can check afterwards how the sort asked its questions.
struct Graph {
  std::vector<Constraint> constraints;
  int calls = 0;
  bool pairs_ordered = true;  // every call had i < j
};

// Returns the strength of one direction only, or 0 when no constraint links the two nodes that
// way. There is no early exit, so if the same direction is listed twice the later entry wins.
int32_t field_of(const Graph& g, int32_t from, int32_t to) {
  int32_t field = 0;
  for (const Constraint& c : g.constraints) {
    if (c.from == from && c.to == to) field = c.field;
  }
  return field;
}

// Answers for both directions of a pair in one call: the first argument packed is "i before j",
// the second "j before i". Swapping them would reverse every constraint. Bad index order is
// recorded in the graph instead of failing here, which leaves the check to the test that cares.
int32_t relation(intptr_t, int32_t i, int32_t j, void* user_data) {
  Graph* g = static_cast<Graph*>(user_data);
  g->calls++;
  if (i >= j) g->pairs_ordered = false;
  return sortpartl_relation(field_of(*g, i, j), field_of(*g, j, i));
}

// Prefers higher indexes.
int prefer_high(intptr_t, int32_t a, int32_t b, void*) { return (b > a) - (b < a); }

// Cuts edges that leave node 0 before any other of the same strength.
int cut_from_zero(intptr_t, int32_t from1, int32_t, int32_t from2, int32_t, void*) {
  // A positive result marks the first edge as the one to cut, a negative one the second. In the
  // hard cycle 0 -> 1 -> 2 -> 0 this removes 0 -> 1 and leaves the order 1, 2, 0.
  if (from1 == 0 && from2 != 0) return 1;
  if (from2 == 0 && from1 != 0) return -1;
  // When both edges or neither leave node 0 the compare has no opinion, and the choice stays with
  // the sort's own rule.
  return 0;
}

using Cycles = std::vector<std::vector<int32_t>>;

// The reported cycles, released.
Cycles take_cycles(int32_t** report) {
  // The report is an xarray of xarrays, so each inner cycle is copied and freed before the outer
  // array goes. The caller's pointer dangles afterwards and must not be used again.
  Cycles cycles;
  for (int32_t k = 0; k < XAR_COUNT(&report); k++) {
    int32_t* cycle = report[k];
    cycles.emplace_back(cycle, cycle + XAR_COUNT(&cycle));
    XAR_FREE(&cycle);
  }
  XAR_FREE(&report);
  return cycles;
}

// A copy of what one sort returned, holding no memory of the sort itself, so tests can compare it
// freely.
struct Result {
  int code;
  std::vector<intptr_t> order;
  // Kept apart from the vector, because an empty vector alone cannot tell a null order from an
  // order with no items.
  bool order_null;
  Cycles cycles;
};

// Runs one sort over a graph and gathers the outcome. With the default base 0 and stride 1 the
// items are equal to their indexes, so the expected orders can be written as node numbers.
Result sort(Graph& g, int32_t count, SortpartlOrderCompare order_compare = nullptr,
            SortpartlEdgeCompare edge_compare = nullptr, intptr_t base = 0, int32_t stride = 1) {
  Result r;
  int32_t** report = nullptr;
  // Starting from a non-null address means that a null seen after the call was stored by the call,
  // on the failure path too.
  intptr_t* order = reinterpret_cast<intptr_t*>(&r);  // must be overwritten
  r.code = get_partial_order_with_circles(base, count, stride, relation, order_compare,
                                          edge_compare, &g, 0, &report, &order);
  r.order_null = order == nullptr;
  if (order != nullptr) {
    // The returned array carries no length; it holds one entry per item, so count is the size to
    // copy. The caller owns it and releases it with rlsmem.
    r.order.assign(order, order + count);
    rlsmem(order);
  }
  r.cycles = take_cycles(report);
  return r;
}

// Diagnostics on: the debug level for the info messages, the switch for the
// others, and a crash mode that continues.
class SortpartlOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    zel_set_debug_level(1);
    set_dbg_err_switch(1);
    dbg_set_crash_mode(0);
  }
  void TearDown() override {
    // These settings are not tied to the fixture object, so they are put back here to keep later
    // tests from running with the diagnostics on.
    zel_set_debug_level(0);
    set_dbg_err_switch(0);
    dbg_set_crash_mode(-1);
  }
};

}  // namespace

// Each row states a graph and the full outcome of sorting it. A cut changes only which constraints
// still count: in 0 -> 1 -> 2 -> 0 with a soft last edge, that edge is dropped and 0, 1, 2
// remains.
TEST(Sortpartl, OrdersAndCuts) {
  struct Case {
    const char* what;
    int32_t count;
    std::vector<Constraint> constraints;
    SortpartlOrderCompare order_compare;
    SortpartlEdgeCompare edge_compare;
    int code;
    // Node indexes in sorted order, empty when the sort fails. For 2 -> 0 and 3 -> 1, placing 2
    // frees 0, which goes in before the scan moves on to 3, giving 2, 0, 3, 1.
    std::vector<intptr_t> order;
    // Expected cycles in the order they are reported. Each starts at its smallest index and
    // repeats it at the end, so the loop 2 -> 1 -> 3 -> 2 is written 1, 3, 2, 1. Cycles resolved
    // at a soft edge can be absent even though they were cut.
    Cycles cycles;
  } cases[] = {
      {"soft chain", 3, {{0, 1, S}, {1, 2, S}}, nullptr, nullptr, 0, {0, 1, 2}, {}},
      {"soft chain, compare prefers c", 3, {{0, 1, S}, {1, 2, S}}, prefer_high, nullptr, 0,
       {0, 1, 2}, {}},
      {"no constraints", 4, {}, nullptr, nullptr, 0, {0, 1, 2, 3}, {}},
      {"no constraints, compare prefers high", 4, {}, prefer_high, nullptr, 0, {3, 2, 1, 0}, {}},
      {"free nodes behind the scan come first", 4, {{2, 0, H}, {3, 1, H}}, nullptr, nullptr, 0,
       {2, 0, 3, 1}, {}},
      {"cycle with a soft edge: cut there, not reported", 3,
       {{0, 1, H}, {1, 2, H}, {2, 0, S}}, nullptr, nullptr, 0, {0, 1, 2}, {}},
      {"hard cycle: cut leaving the highest index", 3, {{0, 1, H}, {1, 2, H}, {2, 0, H}},
       nullptr, nullptr, 0, {0, 1, 2}, {{0, 1, 2, 0}}},
      {"hard cycle entered at its middle: reported smallest first", 4,
       {{0, 2, H}, {2, 1, H}, {1, 3, H}, {3, 2, H}}, nullptr, nullptr, 0, {0, 2, 1, 3},
       {{1, 3, 2, 1}}},
      {"edge compare picks the cut", 3, {{0, 1, H}, {1, 2, H}, {2, 0, H}}, nullptr,
       cut_from_zero, 0, {1, 2, 0}, {{0, 1, 2, 0}}},
      {"unbreakable edges survive", 3, {{0, 1, U}, {1, 2, U}, {2, 0, H}}, nullptr, nullptr, 0,
       {0, 1, 2}, {{0, 1, 2, 0}}},
      {"strength 3 beats hard", 3, {{0, 1, H}, {1, 2, 3}, {2, 0, 3}}, nullptr, nullptr, 0,
       {1, 2, 0}, {{0, 1, 2, 0}}},
      {"two-node cycle keeps the stronger", 2, {{0, 1, H}, {1, 0, S}}, nullptr, nullptr, 0,
       {0, 1}, {{0, 1, 0}}},
      {"two-node cycle, weaker first: not reported", 2, {{0, 1, S}, {1, 0, H}}, nullptr,
       nullptr, 0, {1, 0}, {}},
      {"two-node cycle of equals keeps i before j", 2, {{0, 1, H}, {1, 0, H}}, nullptr, nullptr,
       0, {0, 1}, {{0, 1, 0}}},
      {"two-node cycle, edge compare cuts i before j", 2, {{0, 1, H}, {1, 0, H}}, nullptr,
       cut_from_zero, 0, {1, 0}, {{0, 1, 0}}},
      {"two unbreakable directions", 2, {{0, 1, U}, {1, 0, U}}, nullptr, nullptr,
       SORTPARTL_E_CIRCLES, {}, {{0, 1, 0}}},
      {"unbreakable three-cycle", 3, {{0, 1, U}, {1, 2, U}, {2, 0, U}}, nullptr, nullptr,
       SORTPARTL_E_CIRCLES, {}, {{0, 1, 2, 0}}},
      {"unbreakable loop beside a free node", 3, {{1, 2, U}, {2, 1, U}}, nullptr, nullptr,
       SORTPARTL_E_CIRCLES, {}, {{1, 2, 1}}},
      {"two cycles sharing a node", 4,
       {{0, 1, H}, {1, 0, S}, {1, 2, H}, {2, 3, H}, {3, 1, H}}, nullptr, nullptr, 0,
       {0, 1, 2, 3}, {{0, 1, 0}, {1, 2, 3, 1}}},
      // The first cycle's cut falls on the edge node 0 just followed: the
      // search goes on with node 0's next edge, so the cycle through it is
      // found before the walk reaches node 1's cycle.
      {"cut of the edge just followed: its node goes on with the next edge", 8,
       {{0, 2, H}, {2, 7, 3}, {7, 0, 3}, {0, 3, 3}, {3, 4, 3}, {4, 0, H}, {1, 5, 3}, {5, 6, 3},
        {6, 1, H}},
       nullptr, nullptr, 0, {1, 2, 5, 6, 7, 0, 3, 4}, {{0, 2, 7, 0}, {0, 3, 4, 0}, {1, 5, 6, 1}}},
  };
  for (const Case& c : cases) {
    // A fresh graph per row; the counters keep their defaults because only the constraints are
    // given.
    Graph g{c.constraints};
    const Result r = sort(g, c.count, c.order_compare, c.edge_compare);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.order, c.order) << c.what;
    // The order must be null exactly when the code is an error, so a failed sort leaves nothing to
    // release.
    EXPECT_EQ(r.order_null, c.code != 0) << c.what;
    EXPECT_EQ(r.cycles, c.cycles) << c.what;
  }
}

TEST(Sortpartl, ItemsAreBasePlusIndexTimesStride) {
  struct Item {
    int64_t payload[3];
  } items[4];
  // The payload is never set because only addresses matter: the relation works on indexes. An item
  // is 24 bytes, so index 2 must come back as base + 48. Node 0 waits for node 3 and therefore
  // ends up last.
  const intptr_t base = reinterpret_cast<intptr_t>(items);
  Graph g{{{3, 0, H}}};
  const Result r = sort(g, 4, nullptr, nullptr, base, sizeof(Item));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.order, (std::vector<intptr_t>{reinterpret_cast<intptr_t>(&items[1]),
                                            reinterpret_cast<intptr_t>(&items[2]),
                                            reinterpret_cast<intptr_t>(&items[3]),
                                            reinterpret_cast<intptr_t>(&items[0])}));
}

TEST(Sortpartl, SmallCounts) {
  struct Case {
    int32_t count;
    // An empty or negative count succeeds with a null order, so code 0 alone does not promise an
    // array. One item gives an array holding just the base, 77 here.
    bool order_null;
  } cases[] = {{1, false}, {0, true}, {-3, true}};
  for (const Case& c : cases) {
    Graph g;
    const Result r = sort(g, c.count, nullptr, nullptr, 77, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.order_null, c.order_null) << c.count;
    if (c.count == 1) {
      EXPECT_EQ(r.order, std::vector<intptr_t>{77});
    }
    EXPECT_EQ(g.calls, 0);
  }
}

TEST(Sortpartl, RelationIsAskedOncePerPair) {
  for (int32_t count : {2, 3, 10, 25}) {
    Graph g;
    sort(g, count);
    // One call covers both directions, so n items need n * (n - 1) / 2 calls: 45 for 10 items, 300
    // for 25.
    EXPECT_EQ(g.calls, count * (count - 1) / 2) << count;
    EXPECT_TRUE(g.pairs_ordered);
  }
}

TEST(Sortpartl, OrderWithoutCycleReportOrOut) {
  Graph g{{{1, 0, H}}};
  intptr_t* order = nullptr;
  // The null before the last argument says that no cycle report is wanted; the order must still
  // arrive.
  EXPECT_EQ(get_partial_order_with_circles(0, 2, 1, relation, nullptr, nullptr, &g, 0, nullptr,
                                           &order),
            0);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 0);
  rlsmem(order);
  // With no place for the order either, the call must still succeed.
  EXPECT_EQ(get_partial_order_with_circles(0, 2, 1, relation, nullptr, nullptr, &g, 0, nullptr,
                                           nullptr),
            0);
}

// The expected values equal n * (n - 1) / 2 + n + 2, so 3 items give 3 + 3 + 2 = 8. The last row
// exceeds what 32 bits can hold and fails if the limit is computed in int32_t.
TEST(Sortpartl, PassLimit) {
  struct Case {
    int32_t count;
    int64_t limit;
  } cases[] = {{0, 2}, {1, 3}, {2, 5}, {3, 8}, {100, 5052}, {70000, 2450035002LL}};
  for (const Case& c : cases) EXPECT_EQ(sortpartl_pass_limit(c.count), c.limit) << c.count;
}

// Dense random graphs: every pair constrained in one or both directions.
// Whatever cycles they hold, the cutting ends within its pass limit, every
// item is placed once and every unbreakable constraint holds.
TEST_F(SortpartlOutput, DenseGraphsResolveWithinThePassLimit) {
  // The fixed seed makes each run build the same graphs, so a failing round number can be
  // reproduced.
  std::mt19937 random(11);
  for (int round = 0; round < 30; round++) {
    const int32_t count = 2 + static_cast<int32_t>(random() % 14);
    Graph g;
    for (int32_t i = 0; i < count; i++) {
      for (int32_t j = i + 1; j < count; j++) {
        // Kind 0 gives only i -> j, kind 1 only j -> i, and kinds 2 and 3 give both, which makes a
        // two-node cycle at once.
        const int32_t kind = static_cast<int32_t>(random() % 4);
        const int32_t strength = 1 + static_cast<int32_t>(random() % 3);
        if (kind != 1) g.constraints.push_back({i, j, strength});
        if (kind != 0) g.constraints.push_back({j, i, 1 + static_cast<int32_t>(random() % 3)});
        // A few unbreakable constraints that agree with the index order.
        if (kind == 0 && random() % 5 == 0) g.constraints.back().field = U;
      }
    }
    testing::internal::CaptureStdout();
    const Result r = sort(g, count, (round % 2) != 0 ? prefer_high : nullptr);
    const std::string out = captured();
    // The fixture lets the sort carry on after a diagnostic, so trouble inside it has to be looked
    // for in the output.
    EXPECT_THAT(out, Not(HasSubstr("bug found")));
    EXPECT_THAT(out, Not(HasSubstr("dbg_err_crash")));
    ASSERT_EQ(r.code, 0) << round;
    std::vector<intptr_t> sorted = r.order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<intptr_t> all(count);
    std::iota(all.begin(), all.end(), 0);
    // Comparing the sorted result with 0 to count - 1 catches both a lost item and one placed
    // twice.
    EXPECT_EQ(sorted, all);
    std::vector<int32_t> position(count);
    // Inverts the order so that a constraint becomes a comparison of two places: the order 2, 0, 1
    // gives the positions 1, 2, 0.
    for (int32_t k = 0; k < count; k++) position[r.order[k]] = k;
    for (const Constraint& c : g.constraints) {
      // Weaker constraints are not checked, since any of them may have been cut to break a cycle.
      if (c.field == U) {
        EXPECT_LT(position[c.from], position[c.to]) << round;
      }
    }
  }
}

// Without cycles every constraint holds, whatever the order compare.
TEST(Sortpartl, AcyclicGraphsKeepEveryConstraint) {
  std::mt19937 random(5);
  for (int round = 0; round < 20; round++) {
    const int32_t count = 1 + static_cast<int32_t>(random() % 20);
    std::vector<int32_t> rank(count);
    std::iota(rank.begin(), rank.end(), 0);
    // The standard does not fix how shuffle uses the generator, so the graphs of this test can
    // differ between standard libraries despite the seed.
    std::shuffle(rank.begin(), rank.end(), random);
    Graph g;
    for (int32_t i = 0; i < count; i++) {
      for (int32_t j = 0; j < count; j++) {
        // Edges run only from lower to higher rank, so no cycle can arise, while the shuffled
        // ranks let them point either way between indexes.
        if (rank[i] < rank[j] && random() % 3 == 0) {
          g.constraints.push_back({i, j, 1 + static_cast<int32_t>(random() % 4)});
        }
      }
    }
    const Result r = sort(g, count, (round % 2) != 0 ? prefer_high : nullptr);
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.cycles.empty());
    std::vector<int32_t> position(count);
    for (int32_t k = 0; k < count; k++) position[r.order[k]] = k;
    for (const Constraint& c : g.constraints) {
      EXPECT_LT(position[c.from], position[c.to]) << round;
    }
  }
}

// A long chain must not exhaust the C stack: the search keeps its own stack.
TEST(Sortpartl, LongChainWithACycle) {
  // 0 -> 1 -> ... -> 2999 -> 0, all hard.
  static constexpr int32_t count = 3000;
  // Works the edges out from the indexes. The 3000 items make 4498500 pairs, and looking each one
  // up in a constraint list as long as the chain would be far too slow.
  struct Chain {
    static int32_t relation(intptr_t, int32_t i, int32_t j, void*) {
      if (j == i + 1) return sortpartl_relation(H, 0);
      // The closing edge 2999 -> 0 goes in the second argument because the sort asks with the
      // lower index first.
      if (i == 0 && j == count - 1) return sortpartl_relation(0, H);
      return 0;
    }
  };
  intptr_t* order = nullptr;
  int32_t** report = nullptr;
  ASSERT_EQ(get_partial_order_with_circles(0, count, 1, Chain::relation, nullptr, nullptr,
                                           nullptr, 0, &report, &order),
            0);
  // Of equal hard edges, the one leaving the highest index is cut. That is 2999 -> 0, so the items
  // stay in index order.
  for (int32_t k = 0; k < count; k++) EXPECT_EQ(order[k], k);
  rlsmem(order);
  const Cycles cycles = take_cycles(report);
  ASSERT_EQ(cycles.size(), 1u);
  // The start node is repeated at the end, hence 3001 entries for 3000 nodes.
  EXPECT_EQ(cycles[0].size(), static_cast<size_t>(count + 1));
}

// Neither direction may be cut, so the sort gives up. The output must name the pair, say why no
// edge could be cut and report the failure, all without entering the crash path.
TEST_F(SortpartlOutput, UnbreakableLoopIsNamed) {
  Graph g{{{0, 1, U}, {1, 0, U}}};
  testing::internal::CaptureStdout();
  const Result r = sort(g, 2);
  const std::string out = captured();
  EXPECT_EQ(r.code, SORTPARTL_E_CIRCLES);
  EXPECT_TRUE(r.order_null);
  EXPECT_THAT(out, HasSubstr("sortpartl_set_direct_refs:  unbreakable loop found -- between 0 "
                             "and 1 (INFO MESSAGE)\n"));
  EXPECT_THAT(out, HasSubstr("sortpartl_select_edge_to_cut:  unable to cut loop -- only "
                             "unbreakable edges found (INFO MESSAGE)\n"));
  EXPECT_THAT(out, HasSubstr("get_partial_order_with_circles:  unable to resolve all circles "
                             "(ORDER_DEBUG)\n"));
  EXPECT_THAT(out, Not(HasSubstr("dbg_err_crash")));
}

TEST_F(SortpartlOutput, PropagateFlagIsReportedAndIgnored) {
  // The flag is combined with the strength in one field. The order 1, 0 shows that the hard
  // constraint is still read correctly beside it.
  Graph g{{{1, 0, H | SORTPARTL_PROPAGATE}}};
  testing::internal::CaptureStdout();
  const Result r = sort(g, 2);
  const std::string out = captured();
  EXPECT_EQ(r.order, (std::vector<intptr_t>{1, 0}));
  // Compares the whole output, so a repeated message or any extra line fails the test.
  EXPECT_EQ(out,
            "get_partial_order_with_circles:  ORDER_PROPAGATE not implemented yet "
            "(ORDER_DEBUG)\n");
}

TEST_F(SortpartlOutput, QuietWithoutTroubles) {
  Graph g{{{0, 1, H}, {1, 2, H}, {2, 0, H}}};
  // Overrides the level set by the fixture but leaves the error switch on: cutting and reporting a
  // breakable cycle must not print anything then.
  zel_set_debug_level(0);
  testing::internal::CaptureStdout();
  sort(g, 3);
  EXPECT_EQ(captured(), "");
}

// ---- Debugging output ----

namespace {

// Nodes built by hand: 0 -> 1 (S), 1 -> 2 (H), 2 -> 0 (U), 2 -> 1 (field 3),
// and a cut edge of node 0.
struct HandGraph {
  // Zeroed nodes start with null edge arrays, which the first add for a node turns into real ones.
  SortpartlNode nodes[3] = {};
  HandGraph() {
    add(0, 1, S);
    // A target of -1 marks an edge as cut. It stays in the array, so the dump shows it as H-1
    // while the loop search has to pass over it.
    add(0, -1, H);
    add(1, 2, H);
    add(2, 0, U);
    add(2, 1, 3);
    // These values are set by hand, not derived from the edges; they only have to be recognisable
    // in the dump.
    nodes[0].depth = -1;
    nodes[1].depth = 2;
    nodes[2].n_unplaced_parents = 1;
  }
  ~HandGraph() {
    for (SortpartlNode& n : nodes) XAR_FREE(&n.edges);
  }
  void add(int32_t from, int32_t to, int32_t field) {
    SortpartlEdge edge = {to, field};
    // The array is passed by address because the call may have to create it or move it.
    xar_alloc_or_append(&nodes[from].edges, 1, sizeof edge, 1, &edge);
  }
};

// An edge is written as its strength letter, its target and a space. Field 3 has no letter, so the
// edge 2 -> 1 appears as a bare 1.
const char* const HAND_DUMP =
    "Node 0      : depth -1, n_u_p 0\n"
    "              S1 H-1 \n"
    "Node 1      : depth 2, n_u_p 0\n"
    "              H2 \n"
    "Node 2      : depth 0, n_u_p 1\n"
    "              U0 1 \n";

}  // namespace

TEST(SortpartlDump, WritesEveryNodeAndEdge) {
  HandGraph hand;
  testing::internal::CaptureStdout();
  sortpartl_dump_stdout(hand.nodes, 3);
  EXPECT_EQ(captured(), HAND_DUMP);
}

TEST(SortpartlDump, FileIsANewVersionOfNodelistDat) {
  namespace fs = std::filesystem;
  TempPlatformRoot root;
  pfa_refresh_current_dir(nullptr);
  HandGraph hand;
  sortpartl_dump_file(hand.nodes, 3);
  sortpartl_dump_file(hand.nodes, 3);
  // The second dump must not overwrite the first: both numbered files exist and hold the same
  // text.
  for (const char* name : {"nodelist.dat.1", "nodelist.dat.2"}) {
    std::ifstream in(fs::path(root.drive_c()) / name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), HAND_DUMP) << name;
  }
  // The directory is gone: the file cannot be made.
  fs::remove_all(root.drive_c());
  testing::internal::CaptureStdout();
  // Despite the wording of the message the call returns, otherwise the comparison after it would
  // not be reached.
  sortpartl_dump_file(hand.nodes, 3);
  EXPECT_EQ(captured(), "Can't open file, exiting\n");
}

// Only loops through the given start are printed, so 1 -> 2 -> 1 is missing for node 0. From node
// 1 the loop through 0 comes first because node 2 lists its edge to 0 before the one to 1. The
// length counts edges, so a length of 3 prints four nodes.
TEST(SortpartlDump, PrintLoopsThroughTheStartNode) {
  HandGraph hand;
  testing::internal::CaptureStdout();
  sortpartl_print_loops(hand.nodes, 3, 0);
  sortpartl_print_loops(hand.nodes, 3, 1);
  EXPECT_EQ(captured(),
            "Found a loop for 0!  Length = 3:\n   0\n   1\n   2\n   0\n\n"
            "Found a loop for 1!  Length = 3:\n   1\n   2\n   0\n   1\n\n"
            "Found a loop for 1!  Length = 2:\n   1\n   2\n   1\n\n");
}
