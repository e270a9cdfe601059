// The graph engine against a plain std::unordered_map graph that computes
// the same column positions and makes the same number of draw calls:
// building 5,000 (and 10,000) nodes with 6,000 (12,000) links in one
// bracket, 5,000 look-ups by name, a relayout after hiding 500 nodes, and
// deleting everything. Prints the time ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/widgets/uifgraph.h"
#include "uif/widgets/uifgraphapi.h"
#include "uif/widgets/uifwidgets.h"

namespace {

// Ours drives the graph engine through its public calls, while Peer does the equivalent work with
// a map and vectors. The engine draws through the backend functions below, which only count
// requests in s_draws, and Peer adds to that same counter. Each benchmark therefore has to reset
// s_draws before the part it reports. Node names, link pairs and the width formula are shared, so
// both sides work on equal input, and the draws counters printed with the results show whether the
// two did comparable drawing.
constexpr int32_t kUnit = 22;  // node unit width and height of the window

int64_t s_draws = 0;  // draw and erase requests of either side

// A drawing window that only counts; a node measures 8 pixels a character plus 6.
struct Window {
  uifComponent* component;
};
void* win_create(void*, const char*, uifComponent* component, uifAttribute*, int32_t) {
  auto* top = static_cast<uifGraphTop*>(component->class_data);
  // 16,777,216 each way, far beyond the layout: 10,000 nodes fill 500 columns of at most 78 + 5
  // units, about 41,500.
  top->view_width = 1 << 24;
  top->view_height = 1 << 24;
  // Owned by the handle from here on; win_destroy deletes it.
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
int32_t win_measure(void*, uifGraphNode* node) {
  // "Node_7" has 6 characters and measures 54. Peer::add_node repeats this formula, and the
  // columns would differ if only one were changed.
  return 8 * static_cast<int32_t>(std::strlen(node->name)) + 6;
}
// Installed for both drawing and erasing, so a node that moves counts twice.
int win_node(uifGraphTop*, uifGraphNode*) {
  s_draws++;
  return 1;
}
int win_line(uifGraphTop*, uifGraphLink*, const int32_t* points, int32_t) {
  // Reading a coordinate keeps the computed positions from being optimised away. Peer::draw_link
  // calls this function too, so both sides pay for the same call.
  benchmark::DoNotOptimize(points[0]);
  s_draws++;
  return 1;
}
int win_scroll(uifGraphTop*, int32_t, int32_t) { return 1; }

void install() {
  // The backend and classes are set up once per process, though each Ours calls this.
  static bool done = false;
  if (done) return;
  // Value-initialised, so the entries not assigned below are null.
  done = true;
  uifBackend table{};
  table.Nt_standard_destroy = win_destroy;
  table.NtGraphCreate = win_create;
  table.NtGraphGetComponent = win_component;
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

std::string node_name(int i) { return "Node_" + std::to_string(i); }

// Links: a chain plus pseudo-random extra pairs, none repeated.
std::vector<std::pair<int, int>> link_pairs(int nodes, int links) {
  std::vector<std::pair<int, int>> pairs;
  // The chain gives nodes - 1 links: 4,999 of the 6,000 for 5,000 nodes, leaving 1,001 for the
  // loop below.
  for (int i = 1; i < nodes && static_cast<int>(pairs.size()) < links; i++)
    pairs.push_back({i - 1, i});
  // A fixed seed, so both sides and every iteration get the same pairs.
  uint32_t r = 12345;
  while (static_cast<int>(pairs.size()) < links) {
    r = r * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are shifted out. The
    // first step gives 3,554,416,254, which shifted is 13,884,438, or node 4438 of 5,000.
    int p = static_cast<int>((r >> 8) % static_cast<uint32_t>(nodes));
    r = r * 1103515245u + 12345u;
    int c = static_cast<int>((r >> 8) % static_cast<uint32_t>(nodes));
    // Leaves out self-links and the pairs p, p + 1 that the chain already has. A rejected draw is
    // simply repeated with new numbers.
    if (c != p + 1 && c != p) pairs.push_back({p, c});
  }
  return pairs;
}

// Ours: a dialog holding one Graph, made and destroyed through the class.
struct Ours {
  uifComponent* dialog = nullptr;
  uifComponent* graph = nullptr;
  Ours() {
    // The classes must be registered before the components and the widget record below are made
    // from them.
    install();
    _uif_db_reset();
    dialog = _uif_component_new("dlg", UIF_POPUP);
    dialog->device = dialog;
    graph = _uif_component_new("g", UIF_GRAPH);
    graph->parent = dialog;
    graph->device = dialog;
    graph->widget = _uif_new_widget_record(UIF_GRAPH);
    // Calls the class's create function by hand with the graph component, since no dialog is
    // opened here that would do it.
    graph->widget->handle = graph->widget->create(nullptr, "g", graph, nullptr, 0);
    _uif_add_children(dialog, &graph, 1);
    _uif_db_register(UIF_SPACE_LIVE, dialog);
  }
  ~Ours() {
    // Also takes the graph inside the dialog with it, which is what BM_graph_delete_all times.
    if (dialog != nullptr) _uif_destroy_device(dialog, UIF_SPACE_LIVE);
  }
  void hold(int on) {
    uifAttribute a[] = {{UIF_GA_HOLD, on, 0}};
    uif_graph_modify("dlg", "g", a, 1);
  }
  void build(int nodes, int links) {
    // All nodes and links are added between hold 1 and hold 0. Peer::build matches this by calling
    // layout once, after its last link.
    hold(1);
    for (int i = 0; i < nodes; i++)
      uif_graph_node_add("dlg", "g", node_name(i).c_str(), nullptr, nullptr, nullptr, 0);
    for (auto [p, c] : link_pairs(nodes, links)) {
      uif_graph_link_add("dlg", "g", nullptr, nullptr, node_name(p).c_str(), node_name(c).c_str(),
                         nullptr, 0);
    }
    hold(0);
  }
  void set_visible(int from, int count, int on) {
    uifAttribute v[] = {{UIF_GA_VISIBLE, on, 0}};
    // One hold covers the whole range, so the change counts as a single relayout, as in
    // Peer::set_visible.
    hold(1);
    for (int i = from; i < from + count; i++)
      uif_graph_node_modify("dlg", "g", node_name(i).c_str(), v, 1);
    hold(0);
  }
};

// The peer: nodes by name in an unordered_map, links in vectors.
struct PeerNode {
  std::string name;
  bool visible = true;
  // An x of -1 means the node has no place yet or is hidden. Layout starts at 5 and only grows, so
  // a real position never equals it.
  int32_t x = -1, y = -1, width = 0;
  std::vector<int> links;  // indexes into the link table
};
struct PeerLink {
  int parent, child;
  bool alive;
  bool drawn;
};
struct Peer {
  std::unordered_map<std::string, int> index;
  std::vector<PeerNode> nodes;
  std::vector<PeerLink> links;

  bool add_node(const std::string& name) {
    // A repeated name is refused and leaves the index and the node list unchanged.
    if (index.count(name) != 0) return false;
    index.emplace(name, static_cast<int>(nodes.size()));
    nodes.push_back({name, true, -1, -1, 8 * static_cast<int32_t>(name.size()) + 6, {}});
    return true;
  }
  bool add_link(const std::string& parent, const std::string& child) {
    auto p = index.find(parent), c = index.find(child);
    if (p == index.end() || c == index.end()) return false;
    // The list holds links arriving at the parent as well as those leaving it, so both ends are
    // compared. The opposite direction counts as a different link.
    for (int l : nodes[p->second].links) {
      if (links[l].parent == p->second && links[l].child == c->second) return false;
    }
    int id = static_cast<int>(links.size());
    links.push_back({p->second, c->second, true, false});
    nodes[p->second].links.push_back(id);
    // The link is filed under both ends, so hiding either node finds it; a self-link is filed
    // once.
    if (c->second != p->second) nodes[c->second].links.push_back(id);
    return true;
  }
  void erase_link(PeerLink& l) {
    // The flag lets callers pass a link twice: when both of its ends are hidden it appears in both
    // lists but is counted once.
    if (!l.drawn) return;
    s_draws++;
    l.drawn = false;
  }
  void draw_link(PeerLink& l) {
    const PeerNode& p = nodes[static_cast<size_t>(l.parent)];
    const PeerNode& c = nodes[static_cast<size_t>(l.child)];
    // A link with a hidden end is left undrawn, and its drawn flag stays as it was, which is false
    // after erase_link.
    if (!p.visible || !c.visible || l.parent == l.child) return;
    // From the middle of the parent's right edge to the middle of the child's left edge.
    int32_t pts[4] = {p.x + p.width, p.y + kUnit / 2, c.x, c.y + kUnit / 2};
    win_line(nullptr, nullptr, pts, 2);
    l.drawn = true;
  }
  // The same columns of 20; moved nodes are erased and drawn, with their links.
  void layout() {
    // Margins are 22 / 4 = 5 and rows are 27 apart, so a column runs from y 5 to 518. Nodes 0 to
    // 19 are at most 62 wide ("Node_10"), so the second column starts at 5 + 62 + 5 = 72.
    int32_t x = kUnit / 4, y = kUnit / 4, column = 0, row = 0;
    std::vector<char> moved(nodes.size(), 0);
    for (size_t i = 0; i < nodes.size(); i++) {
      PeerNode& n = nodes[i];
      // A hidden node takes no slot, so those after it move up. Hiding 500 nodes from 1000 on
      // therefore moves all later ones.
      if (!n.visible) continue;
      column = std::max(column, n.width);
      if (n.x != x || n.y != y) {
        // A node that had no place was not on the screen, so there is nothing to erase.
        if (n.x != -1) s_draws++;  // erase at the old place
        n.x = x;
        n.y = y;
        moved[i] = 1;
      }
      // Row 19 is the twentieth, so the next node opens a new column, and the width maximum starts
      // again for it.
      if (row == 19) {
        y = kUnit / 4;
        x += column + kUnit / 4;
        row = column = 0;
      } else {
        y += kUnit / 4 + kUnit;
        row++;
      }
    }
    // Drawn only once every position is final, and before the links, which need the places of both
    // ends.
    for (size_t i = 0; i < nodes.size(); i++) {
      if (moved[i]) s_draws++;
    }
    // Goes through the links rather than the nodes, so a link whose two ends both moved is redrawn
    // once.
    for (PeerLink& l : links) {
      if (l.alive &&
          (moved[static_cast<size_t>(l.parent)] || moved[static_cast<size_t>(l.child)])) {
        erase_link(l);
        draw_link(l);
      }
    }
  }
  void build(int count, int link_count) {
    for (int i = 0; i < count; i++) add_node(node_name(i));
    for (auto [p, c] : link_pairs(count, link_count)) add_link(node_name(p), node_name(c));
    layout();
  }
  void set_visible(int from, int count, bool on) {
    for (int i = from; i < from + count; i++) {
      PeerNode& n = nodes[index.at(node_name(i))];
      // Only a change from visible to hidden erases; hiding a hidden node again counts nothing.
      if (n.visible && !on) {
        for (int l : n.links) erase_link(links[static_cast<size_t>(l)]);
        s_draws++;  // erased
        // Clearing the place makes a later show look like a move in layout, which then draws the
        // node without first erasing it.
        n.x = n.y = -1;
      }
      n.visible = on;
    }
    layout();
  }
  void clear() {
    for (PeerNode& n : nodes) {
      // Links go before their node; the drawn flag again keeps each from being counted at both
      // ends.
      for (int l : n.links) erase_link(links[static_cast<size_t>(l)]);
      if (n.visible && n.x != -1) s_draws++;  // erased
    }
    index.clear();
    nodes.clear();
    links.clear();
  }
};

// Multiplied before dividing, which is exact here: 5,000 gives 6,000 and 10,000 gives 12,000.
int links_for(int nodes) { return nodes * 6 / 5; }

void BM_graph_build(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  int64_t draws = 0;
  for (auto _ : state) {
    // Construction and destruction of the graph run with the clock stopped, so only the build
    // itself is timed.
    state.PauseTiming();
    {
      Ours ours;
      s_draws = 0;
      state.ResumeTiming();
      ours.build(n, links_for(n));
      state.PauseTiming();
      // Read before the block ends, because destroying the graph erases and would add to the
      // counter.
      draws = s_draws;
    }
    state.ResumeTiming();
  }
  state.counters["draws"] = static_cast<double>(draws);
}

void BM_map_build(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  int64_t draws = 0;
  for (auto _ : state) {
    Peer peer;
    s_draws = 0;
    peer.build(n, links_for(n));
    draws = s_draws;
    state.PauseTiming();
    // Frees the containers while the clock is stopped, leaving the destructor almost nothing to do
    // in timed code.
    peer = Peer{};
    state.ResumeTiming();
  }
  state.counters["draws"] = static_cast<double>(draws);
}

void BM_graph_lookup(benchmark::State& state) {
  Ours ours;
  ours.build(5000, 6000);
  uifGraphTop* top = _uif_graph_top_of(ours.graph);
  std::vector<std::string> names;
  // 7919 and 5,000 share no factor, so each name is asked exactly once, in scattered order: 0,
  // 2919, 838 and so on. The names are built here to keep their cost out of the loop.
  for (int i = 0; i < 5000; i++) names.push_back(node_name((i * 7919) % 5000));
  for (auto _ : state) {
    for (const std::string& name : names)
      benchmark::DoNotOptimize(_uif_graph_find_node(top, name.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}

void BM_map_lookup(benchmark::State& state) {
  Peer peer;
  peer.build(5000, 6000);
  std::vector<std::string> names;
  for (int i = 0; i < 5000; i++) names.push_back(node_name((i * 7919) % 5000));
  for (auto _ : state) {
    for (const std::string& name : names) benchmark::DoNotOptimize(peer.index.find(name));
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}

// Hides 500 nodes and lays out, then shows them again and lays out.
void BM_graph_relayout(benchmark::State& state) {
  Ours ours;
  ours.build(5000, 6000);
  // Drops the requests made by the build, so the counter covers relayouts only.
  s_draws = 0;
  for (auto _ : state) {
    ours.set_visible(1000, 500, 0);
    ours.set_visible(1000, 500, 1);
  }
  // kAvgIterations divides the total by the number of iterations, giving the draws of one hide and
  // show together.
  state.counters["draws"] =
      benchmark::Counter(static_cast<double>(s_draws), benchmark::Counter::kAvgIterations);
}

void BM_map_relayout(benchmark::State& state) {
  Peer peer;
  peer.build(5000, 6000);
  s_draws = 0;
  for (auto _ : state) {
    peer.set_visible(1000, 500, false);
    peer.set_visible(1000, 500, true);
  }
  state.counters["draws"] =
      benchmark::Counter(static_cast<double>(s_draws), benchmark::Counter::kAvgIterations);
}

void BM_graph_delete_all(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto* ours = new Ours;
    ours->build(n, links_for(n));
    // Reset in every iteration, so the counter reported below is that of the last deletion alone.
    s_draws = 0;
    state.ResumeTiming();
    delete ours;  // the destroy deletes every node, then the graph
  }
  state.counters["draws"] = static_cast<double>(s_draws);
}

void BM_map_delete_all(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto* peer = new Peer;
    peer->build(n, links_for(n));
    s_draws = 0;
    state.ResumeTiming();
    peer->clear();
    // clear empties the vectors but keeps their storage, so its release here belongs to the timed
    // work too.
    delete peer;
  }
  state.counters["draws"] = static_cast<double>(s_draws);
}

// Builds the name Google Benchmark gives a run with an argument, such as "BM_map_build/5000".
std::string run(const char* name, int n) { return std::string(name) + "/" + std::to_string(n); }

}  // namespace

int main(int argc, char** argv) {
  // The names here and the sizes must match those asked for in the print_ratio calls below.
  for (int n : {5000, 10000}) {
    benchmark::RegisterBenchmark("BM_graph_build", BM_graph_build)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_map_build", BM_map_build)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_graph_delete_all", BM_graph_delete_all)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_map_delete_all", BM_map_delete_all)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_graph_lookup", BM_graph_lookup)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_map_lookup", BM_map_lookup)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_graph_relayout", BM_graph_relayout)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_map_relayout", BM_map_relayout)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nTime ratios, ours / unordered_map graph (below 1 is faster):\n");
  for (int n : {5000, 10000}) {
    std::string note =
        "(" + std::to_string(n) + " nodes, " + std::to_string(links_for(n)) + " links)";
    print_ratio(reporter, run("BM_graph_build", n), run("BM_map_build", n), note.c_str());
    print_ratio(reporter, run("BM_graph_delete_all", n), run("BM_map_delete_all", n), note.c_str());
  }
  print_ratio(reporter, "BM_graph_lookup", "BM_map_lookup", "(5,000 look-ups by name)");
  print_ratio(reporter, "BM_graph_relayout", "BM_map_relayout",
              "(hide 500 and lay out, show and lay out)");
  std::printf("\nScaling, 10,000 / 5,000 nodes (2 is linear):\n");
  // Each side is compared with itself here: both runs are the same function, the larger size over
  // the smaller, so a result well above 2 means the cost grows faster than the node count.
  print_ratio(reporter, run("BM_graph_build", 10000), run("BM_graph_build", 5000), "(ours, build)");
  print_ratio(reporter, run("BM_map_build", 10000), run("BM_map_build", 5000), "(peer, build)");
  print_ratio(reporter, run("BM_graph_delete_all", 10000), run("BM_graph_delete_all", 5000),
              "(ours, delete)");
  print_ratio(reporter, run("BM_map_delete_all", 10000), run("BM_map_delete_all", 5000),
              "(peer, delete)");
  benchmark::Shutdown();
  return 0;
}
