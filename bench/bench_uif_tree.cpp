// The Tree against a plain tree (vectors of children) laid out in the same
// pre-order of its expanded part: a 5,000-node directory-like tree built
// the setup's way (children added under a collapsed node, then the node
// expanded), the same tree built under expanded nodes, expanding all of a
// collapsed tree, and collapsing the root. Prints the time ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/widgets/uiftree.h"
#include "uif/widgets/uiftreeapi.h"
#include "uif/widgets/uifwidgets.h"

namespace {

// Both trees are built from one shared Shape, whose node numbers give the order of adding. Ours
// drives the tree component through its public calls, with a backend of small stub functions in
// place of real drawing; Peer computes rows itself. Both count drawing in s_draws, which is zeroed
// before the measured work and reported as the "draws" counter, so the amount of drawing can be
// compared along with the time. main pairs each tree benchmark with its plain counterpart and
// prints one ratio per pair.
constexpr int32_t kUnit = 22;
// The 8 and the 5 are the character width from win_metrics and the horizontal gap from win_gaps;
// kRow likewise adds the vertical gap of 10 to the node height. Change them together, or the plain
// tree no longer uses the same measures.
constexpr int32_t kIndent = 3 * 8 + 5;
constexpr int32_t kRow = kUnit + 10;

// Raised by the stub backend and by Peer alike, so it has to be zeroed before each measurement.
int64_t s_draws = 0;

// The handle behind the backend's void pointers: allocated in win_create, freed in win_destroy,
// and used to get back to the component.
struct Window {
  uifComponent* component;
};
void* win_create(void*, const char*, uifComponent* component, uifAttribute*, int32_t) {
  // class_data must already point to a uifGraphTop when create is called. The view is 16,777,216
  // units each way, while 5,000 rows of 32 need 160,000, so the rows fit without scrolling.
  auto* top = static_cast<uifGraphTop*>(component->class_data);
  top->view_width = 1 << 24;
  top->view_height = 1 << 24;
  return new Window{component};
}
int win_destroy(void* handle, uifComponent*) {
  delete static_cast<Window*>(handle);
  return 1;
}
uifComponent* win_component(void* w) { return static_cast<Window*>(w)->component; }
int win_metrics(void*, uifGraphTop* top) {
  top->char_width = 8;
  top->char_height = 16;
  top->unit_width = kUnit;
  top->node_height = kUnit;
  return 1;
}
int win_gaps(void*, int32_t* h, int32_t* v) {
  *h = 5;
  *v = 10;
  return 1;
}
int32_t win_measure(void*, uifGraphNode* node) {
  // The root's name "C:\" has three characters and measures 8 * 3 + 6 = 30.
  return 8 * static_cast<int32_t>(std::strlen(node->name)) + 6;
}
// Entered in the backend table for both drawing and erasing a node, so an erasure counts as a draw
// too; win_line does the same for links.
int win_node(uifGraphTop*, uifGraphNode*) {
  s_draws++;
  return 1;
}
int win_line(uifGraphTop*, uifGraphLink*, const int32_t* points, int32_t) {
  benchmark::DoNotOptimize(points[0]);
  s_draws++;
  return 1;
}
int win_scroll(uifGraphTop*, int32_t, int32_t) { return 1; }

// Runs its body once per process, although each Ours calls it. Backend entries not assigned here
// stay null.
void install() {
  static bool done = false;
  if (done) return;
  done = true;
  uifBackend table{};
  table.Nt_standard_destroy = win_destroy;
  table.NtGraphCreate = win_create;
  table.NtGraphGetComponent = win_component;
  table.SysDepTreeGetComponent = win_component;
  table.NtTreeSetNodeGaps = win_gaps;
  table.NtGraphSetMetrics = win_metrics;
  table.NtGraphGetNodeWidth = win_measure;
  table.SysDepGraphDrawNode = win_node;
  table.SysDepGraphEraseNode = win_node;
  table.NtGraphDrawLinkAsLine = win_line;
  table.NtGraphEraseLinkAsLine = win_line;
  table.NtGraphScroll = win_scroll;
  _uif_set_backend(&table);
  _uif_register_classes();
  uif_widgets_register();
}

// A directory-like shape: node i's parent, breadth first, up to 8 children
// each; names are full paths, as the setup names directories.
struct Shape {
  std::vector<int> parent;
  std::vector<std::string> name;
  std::vector<std::vector<int>> kids;
  explicit Shape(int n) : parent(n, -1), name(n), kids(n) {
    name[0] = "C:\\";
    for (int i = 1; i < n; i++) {
      // Nodes 1 to 8 get parent 0, 9 to 16 get parent 1, and the last, 4999, gets 624. A parent's
      // number is always lower than its child's, so its name is complete when the child's is
      // built: node 9 is "C:\dir1\dir9\".
      parent[i] = (i - 1) / 8;
      name[i] = name[parent[i]] + "dir" + std::to_string(i) + "\\";
      kids[parent[i]].push_back(i);
    }
  }
};

// Built on the first call and kept, so both sides work on the same 5,000 nodes.
const Shape& shape() {
  static Shape s(5000);
  return s;
}

// A live dialog with one tree child, found by the names "dlg" and "t". The constructor resets the
// database, so only one instance should exist at a time.
struct Ours {
  uifComponent* dialog = nullptr;
  uifComponent* tree = nullptr;
  Ours() {
    install();
    _uif_db_reset();
    dialog = _uif_component_new("dlg", UIF_POPUP);
    dialog->device = dialog;
    tree = _uif_component_new("t", UIF_TREE);
    tree->parent = dialog;
    tree->device = dialog;
    // The record is stored first because the next statement calls create through it.
    tree->widget = _uif_new_widget_record(UIF_TREE);
    tree->widget->handle = tree->widget->create(nullptr, "t", tree, nullptr, 0);
    _uif_add_children(dialog, &tree, 1);
    _uif_db_register(UIF_SPACE_LIVE, dialog);
  }
  ~Ours() {
    if (dialog != nullptr) _uif_destroy_device(dialog, UIF_SPACE_LIVE);
  }
  void add(int i) {
    const Shape& s = shape();
    // Nodes are addressed by their full path, which is unique; the root, with parent -1, passes
    // null as its parent.
    uif_tree_node_add("dlg", "t", s.name[i].c_str(), nullptr,
                      s.parent[i] < 0 ? nullptr : s.name[s.parent[i]].c_str(), nullptr, nullptr, 0);
  }
  void expand(int i, int all) { uif_tree_node_expand("dlg", "t", shape().name[i].c_str(), all); }
  void build_setup_way() {
    add(0);
    // Going up by number works because node i was added while its parent was handled: step 0 adds
    // 1 to 8 and expands the root, step 1 adds 9 to 16 and expands node 1. Leaves are expanded
    // too, with no children.
    for (int i = 0; i < static_cast<int>(shape().kids.size()); i++) {
      for (int k : shape().kids[i]) add(k);
      expand(i, 0);
    }
  }
  // A parent has a lower number than its children, so it is already expanded when they arrive and
  // each new node is visible at once.
  void build_expanded() {
    for (int i = 0; i < static_cast<int>(shape().kids.size()); i++) {
      add(i);
      expand(i, 0);
    }
  }
  void build_collapsed() {
    for (int i = 0; i < static_cast<int>(shape().kids.size()); i++) add(i);
  }
};

// The plain tree: vectors of children, laid out in pre-order of the
// expanded part, one draw per moved node and per moved node's link.
struct Peer {
  struct Node {
    std::string name;
    int parent = -1;
    std::vector<int> kids;
    bool expanded = false;
    // -1 means not placed. Real positions start at 5, so a node placed for the first time always
    // counts as moved.
    int32_t x = -1, y = -1;
  };
  std::vector<Node> nodes;
  // y is a cursor shared by the whole recursion and moves down one row per visible node, while x
  // is passed by value and grows per level. The root is at 5, 5, its first child at 34, 37. Only a
  // changed position costs draws: two for a node with a link to its parent, one for the root.
  void place(int i, int32_t x, int32_t* y) {
    Node& n = nodes[i];
    if (n.x != x || n.y != *y) {
      s_draws += n.parent >= 0 ? 2 : 1;
      n.x = x;
      n.y = *y;
    }
    *y += kRow;
    if (!n.expanded) return;
    for (int k : n.kids) place(k, x + kIndent, y);
  }
  // Clears the positions of all descendants, expanded or not, but not that of node i itself. Those
  // that were placed count two draws, for the node and its link.
  void hide(int i) {
    for (int k : nodes[i].kids) {
      if (nodes[k].x != -1) s_draws += 2;
      nodes[k].x = nodes[k].y = -1;
      hide(k);
    }
  }
  // Walks the whole expanded part from the root each time, so a call costs time in proportion to
  // the visible nodes even when few of them move.
  void layout() {
    int32_t y = kUnit / 4;
    if (!nodes.empty()) place(0, kUnit / 4, &y);
  }
  void add(int i) {
    const Shape& s = shape();
    // The new node's index is its place in the vector, so nodes must be added in the order 0, 1, 2
    // and so on, as the three build methods do.
    nodes.push_back({s.name[i], s.parent[i], {}, false, -1, -1});
    if (s.parent[i] >= 0) {
      nodes[s.parent[i]].kids.push_back(i);
      if (nodes[s.parent[i]].expanded) layout();  // a visible child moves rows
    } else {
      layout();
    }
  }
  void expand(int i) {
    nodes[i].expanded = true;
    layout();
  }
  void build_setup_way() {
    add(0);
    for (int i = 0; i < static_cast<int>(shape().kids.size()); i++) {
      for (int k : shape().kids[i]) add(k);
      expand(i);
    }
  }
  void build_expanded() {
    for (int i = 0; i < static_cast<int>(shape().kids.size()); i++) {
      add(i);
      expand(i);
    }
  }
  void build_collapsed() {
    for (int i = 0; i < static_cast<int>(shape().kids.size()); i++) add(i);
  }
  void expand_all() {
    // The flags are all set before a single layout; calling expand per node would lay the tree out
    // 5,000 times.
    for (Node& n : nodes) n.expanded = true;
    layout();
  }
  void collapse_root() {
    for (Node& n : nodes) n.expanded = false;
    // hide must see the old positions to count them. From a fully expanded tree it counts 2 * 4999
    // = 9998 draws, and the layout after it adds none, because the root has not moved.
    hide(0);
    layout();
  }
};

// The object is created and destroyed inside build, so both are timed. The counter reports the
// draws of the last iteration, not a sum.
template <typename Build>
void run_build(benchmark::State& state, Build build) {
  int64_t draws = 0;
  for (auto _ : state) {
    s_draws = 0;
    build();
    draws = s_draws;
  }
  state.counters["draws"] = static_cast<double>(draws);
}

void BM_tree_build_setup_way(benchmark::State& state) {
  run_build(state, [] {
    Ours ours;
    ours.build_setup_way();
  });
}
void BM_plain_build_setup_way(benchmark::State& state) {
  run_build(state, [] {
    Peer peer;
    peer.build_setup_way();
  });
}
void BM_tree_build_expanded(benchmark::State& state) {
  run_build(state, [] {
    Ours ours;
    ours.build_expanded();
  });
}
void BM_plain_build_expanded(benchmark::State& state) {
  run_build(state, [] {
    Peer peer;
    peer.build_expanded();
  });
}

void BM_tree_expand_all(benchmark::State& state) {
  int64_t draws = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Allocated with new so that building and deleting both fall in the paused parts, leaving one
    // expansion in the timed part.
    auto* ours = new Ours;
    ours->build_collapsed();
    s_draws = 0;
    state.ResumeTiming();
    ours->expand(0, 1);
    state.PauseTiming();
    // Taken before the delete, so that drawing done while the tree is destroyed would not be
    // counted.
    draws = s_draws;
    delete ours;
    state.ResumeTiming();
  }
  state.counters["draws"] = static_cast<double>(draws);
}
void BM_plain_expand_all(benchmark::State& state) {
  int64_t draws = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* peer = new Peer;
    peer->build_collapsed();
    s_draws = 0;
    state.ResumeTiming();
    peer->expand_all();
    state.PauseTiming();
    draws = s_draws;
    delete peer;
    state.ResumeTiming();
  }
  state.counters["draws"] = static_cast<double>(draws);
}

void BM_tree_collapse_root(benchmark::State& state) {
  int64_t draws = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* ours = new Ours;
    ours->build_collapsed();
    // The collapse needs a fully expanded tree, prepared anew while the clock is stopped; the
    // draws of this step are dropped by the zeroing below.
    ours->expand(0, 1);
    s_draws = 0;
    state.ResumeTiming();
    uif_tree_node_collapse("dlg", "t", shape().name[0].c_str());
    state.PauseTiming();
    draws = s_draws;
    delete ours;
    state.ResumeTiming();
  }
  state.counters["draws"] = static_cast<double>(draws);
}
void BM_plain_collapse_root(benchmark::State& state) {
  int64_t draws = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* peer = new Peer;
    peer->build_collapsed();
    peer->expand_all();
    s_draws = 0;
    state.ResumeTiming();
    peer->collapse_root();
    state.PauseTiming();
    draws = s_draws;
    delete peer;
    state.ResumeTiming();
  }
  state.counters["draws"] = static_cast<double>(draws);
}

}  // namespace

int main(int argc, char** argv) {
  // The names serve both for registering and for finding the results afterwards, so a new pair
  // needs just one more row in the table.
  struct Pair {
    const char* ours;
    void (*ours_fn)(benchmark::State&);
    const char* peer;
    void (*peer_fn)(benchmark::State&);
  } const pairs[] = {
      {"BM_tree_build_setup_way", BM_tree_build_setup_way, "BM_plain_build_setup_way",
       BM_plain_build_setup_way},
      {"BM_tree_build_expanded", BM_tree_build_expanded, "BM_plain_build_expanded",
       BM_plain_build_expanded},
      {"BM_tree_expand_all", BM_tree_expand_all, "BM_plain_expand_all", BM_plain_expand_all},
      {"BM_tree_collapse_root", BM_tree_collapse_root, "BM_plain_collapse_root",
       BM_plain_collapse_root},
  };
  for (const Pair& p : pairs) {
    benchmark::RegisterBenchmark(p.ours, p.ours_fn)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(p.peer, p.peer_fn)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / plain tree (below 1 is faster), 5,000 nodes:\n");
  for (const Pair& p : pairs) print_ratio(reporter, p.ours, p.peer);
  return 0;
}
