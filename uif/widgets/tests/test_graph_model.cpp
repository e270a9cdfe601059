// Model check: seeded random sequences of graph changes run against a plain
// reference model; after each step the engine's counts, queues, hash
// chains, link lists, selection, positions and extent must match it, and
// its descendant walk must match a plain recursive post-order walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "uif/widgets/tests/graph_fixture.h"

namespace {

// id tells apart links that share a pair and stays the same while indexes into links shift.
// has_name separates a link without a name from its empty name text: key() gives "N1w>N2ww:x" or,
// unnamed, "N1w>N2ww:".
struct RefLink {
  std::string parent, child, name;  // name "" when none
  bool has_name;
  int id;
  std::string key() const { return parent + ">" + child + ":" + name; }
};

// Links sit in one vector in insertion order, and a node's expected list is the part of it that
// touches the node. That matches the engine only while new links are appended at the end, which
// holds here because the test sets no child order.
struct Reference {
  std::vector<std::string> order;  // creation order
  std::map<std::string, bool> visible, expanded;
  std::vector<std::string> selected;
  std::vector<RefLink> links;       // insertion order
  std::vector<int> selected_links;  // ids in selection order
  int next_id = 0;

  // The link a look-up by pair and name finds: the first of the parent's list.
  int find(const std::string& parent, const std::string& child, const char* name) const {
    for (size_t i = 0; i < links.size(); i++) {
      const RefLink& r = links[i];
      if (r.parent == parent && r.child == child &&
          (name == nullptr || (r.has_name && r.name == name))) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  void drop_link(size_t i) {
    int id = links[i].id;
    selected_links.erase(std::remove(selected_links.begin(), selected_links.end(), id),
                         selected_links.end());
    links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::vector<std::string> selected_link_keys() const {
    std::vector<std::string> keys;
    for (int id : selected_links) {
      for (const RefLink& l : links) {
        if (l.id == id) keys.push_back(l.key());
      }
    }
    return keys;
  }

  bool has(const std::string& n) const { return visible.count(n) != 0; }
  std::vector<RefLink> links_of(const std::string& n) const {
    std::vector<RefLink> out;
    // Both ends are tested in one condition, so a self-link is listed once, as in the engine's
    // list.
    for (const RefLink& l : links) {
      if (l.parent == n || l.child == n) out.push_back(l);
    }
    return out;
  }
  void remove(const std::string& n) {
    order.erase(std::find(order.begin(), order.end(), n));
    visible.erase(n);
    expanded.erase(n);
    selected.erase(std::remove(selected.begin(), selected.end(), n), selected.end());
    // Runs from the last index down, so erasing at i moves only links already looked at. Testing
    // i-- > 0 still reaches index 0 and stops at once for an empty vector, without wrapping.
    for (size_t i = links.size(); i-- > 0;) {
      if (links[i].parent == n || links[i].child == n) drop_link(i);
    }
  }
  // Post-order: n is marked on entry and written after its children. The early mark ends cycles:
  // with A>B and B>A, a walk from A enters B, finds A seen, and yields B, A. A self-link is
  // skipped the same way.
  void dfs(const std::string& n, std::set<std::string>* seen, std::vector<std::string>* out) const {
    seen->insert(n);
    for (const RefLink& l : links_of(n)) {
      if (l.parent == n && seen->count(l.child) == 0) dfs(l.child, seen, out);
    }
    out->push_back(n);
  }
};

std::vector<std::string>* s_walked = nullptr;
int walk_node(const char*, const char*, const char* node, intptr_t, intptr_t) {
  s_walked->emplace_back(node);
  return 1;
}

class GraphModelTest : public GraphTest {
 protected:
  // Must run while the graph is not held, since it expects finished positions and no pending
  // redraws. An ASSERT leaves only this method, so the caller has to look at HasFatalFailure()
  // afterwards.
  void check(const Reference& ref, int step) {
    uifGraphTop* t = top();
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_EQ(t->node_count, static_cast<int32_t>(ref.order.size()));
    ASSERT_EQ(t->link_count, static_cast<int32_t>(ref.links.size()));
    EXPECT_EQ(queue_names(), ref.order);
    // Hash chains hold exactly the nodes, each in its own bucket.
    int32_t in_buckets = 0;
    for (int32_t b = 0; b < UIF_GRAPH_BUCKETS; b++) {
      for (uifGraphNode* n = t->buckets[b]; n != nullptr; n = n->hash_next) {
        in_buckets++;
        EXPECT_EQ(_uif_graph_hash(n->name), static_cast<uint32_t>(b));
        EXPECT_TRUE(ref.has(n->name));
      }
    }
    EXPECT_EQ(in_buckets, t->node_count);
    // Each node's one list, forwards and backwards, against its links.
    for (const std::string& name : ref.order) {
      uifGraphNode* n = _uif_graph_find_node(t, name.c_str());
      ASSERT_NE(n, nullptr) << name;
      std::vector<std::string> forward, backward, expected;
      for (const RefLink& l : ref.links_of(name))
        expected.push_back(l.parent + ">" + l.child + ":" + l.name);
      // The list is a ring through the header n->links, so coming back to the header ends the
      // walk, at once if the node has no links.
      for (uifGraphLink* e = _uif_graph_next_link(n, &n->links); e != &n->links;
           e = _uif_graph_next_link(n, e)) {
        ASSERT_NE(e, nullptr);
        forward.push_back(std::string(e->parent->name) + ">" + e->child->name + ":" +
                          (e->name ? e->name : ""));
      }
      for (uifGraphLink* e = _uif_graph_prev_link(n, &n->links); e != &n->links;
           e = _uif_graph_prev_link(n, e)) {
        ASSERT_NE(e, nullptr);
        backward.insert(backward.begin(), std::string(e->parent->name) + ">" + e->child->name +
                                              ":" + (e->name ? e->name : ""));
      }
      // A link is on the screen exactly when both its ends are (self-links never).
      for (uifGraphLink* e = _uif_graph_next_link(n, &n->links); e != &n->links;
           e = _uif_graph_next_link(n, e)) {
        bool both = ref.visible.at(e->parent->name) && ref.visible.at(e->child->name);
        EXPECT_EQ((e->flags & UIF_GL_DRAWN) != 0, both && e->parent != e->child)
            << e->parent->name << ">" << e->child->name;
      }
      EXPECT_EQ(forward, expected) << name;
      EXPECT_EQ(backward, expected) << name;
      int32_t children = 0, parents = 0, self = 0;
      for (const RefLink& l : ref.links) {
        children += l.parent == name;
        parents += l.child == name;
        self += l.parent == name && l.child == name;
      }
      EXPECT_EQ(n->child_count, children) << name;
      EXPECT_EQ(n->parent_count, parents) << name;
      EXPECT_EQ(n->self_count, self) << name;
      EXPECT_EQ((n->flags & UIF_GN_VISIBLE) != 0, ref.visible.at(name)) << name;
      EXPECT_EQ((n->flags & UIF_GN_SELECTED) != 0,
                std::find(ref.selected.begin(), ref.selected.end(), name) != ref.selected.end())
          << name;
    }
    EXPECT_EQ(selected_names(), ref.selected);
    std::vector<std::string> links;
    for (uifGraphLink* l = t->selected_links; l != nullptr; l = l->select_next) {
      links.push_back(std::string(l->parent->name) + ">" + l->child->name + ":" +
                      (l->name ? l->name : ""));
    }
    EXPECT_EQ(links, ref.selected_link_keys());
    EXPECT_EQ(t->selected_link_count, static_cast<int32_t>(ref.selected_links.size()));
    EXPECT_EQ(t->selected_node_count, static_cast<int32_t>(ref.selected.size()));
    // Positions by an independent column layout, and the extent over them.
    int32_t x = 5, y = 5, column = 0, row = 0, ew = 0, eh = 0;
    for (const std::string& name : ref.order) {
      uifGraphNode* n = _uif_graph_find_node(t, name.c_str());
      // A hidden node has x at -1 and uses up no row, so the next visible node takes the place it
      // would have had.
      if (!ref.visible.at(name)) {
        EXPECT_EQ(n->x, -1) << name;
        continue;
      }
      int32_t w = 8 * static_cast<int32_t>(name.size()) + 6;
      EXPECT_EQ(n->x, x) << name;
      EXPECT_EQ(n->y, y) << name;
      EXPECT_EQ(n->width, w) << name;
      // The extent keeps a margin of 5 beyond the right and bottom edges. "N12ww" has five
      // characters and is 8 * 5 + 6 = 46 wide, so alone at 5, 5 it gives 5 + 46 + 5 = 56 by 5 + 22
      // + 5 = 32.
      ew = std::max(ew, x + w + 5);
      eh = std::max(eh, y + 22 + 5);
      column = std::max(column, w);
      // Rows 0 to 19 make a column of 20, the last at y = 5 + 19 * 27 = 518. The next column
      // starts 5 past the widest node of this one; the 45 possible names fill at most three
      // columns.
      if (row == 19) {
        y = 5;
        x += column + 5;
        row = column = 0;
      } else {
        y += 27;
        row++;
      }
    }
    int32_t w = 0, h = 0;
    _uif_graph_extent(t, &w, &h);
    EXPECT_EQ(w, ew);
    EXPECT_EQ(h, eh);
    EXPECT_EQ(t->node_redraw_count, 0);
    EXPECT_EQ(t->link_redraw_count, 0);
  }

  void check_walk(const Reference& ref, const std::string& from) {
    std::vector<std::string> walked, expected;
    std::set<std::string> seen;
    ref.dfs(from, &seen, &expected);
    s_walked = &walked;
    uifAttribute d[] = {{UIF_GA_DESCENDANTS, 1, 0}};
    ASSERT_EQ(uif_graph_enum_nodes("dlg", "g", from.c_str(), walk_node, 0, 0, d, 1), 0);
    EXPECT_EQ(walked, expected) << "descendants of " << from;
    s_walked = nullptr;
  }
};

TEST_F(GraphModelTest, RandomSequencesMatchTheReference) {
  for (uint32_t seed = 1; seed <= 20; seed++) {
    // gtest runs SetUp and TearDown once around the body, so the loop calls them itself to give
    // each seed a graph of its own.
    SetUp();
    fake_graph_settings().view_width = 200;
    // With these small sizes a fifth live node or a third live link already needs a second block,
    // so block growth comes up early in a run.
    make_graph({{UIF_GA_LINK_SELECT, 1, 0},
                {UIF_GA_INITIAL_NODES, 4, 0},
                {UIF_GA_INCREMENT_NODES, 3, 0},
                {UIF_GA_INITIAL_LINKS, 2, 0},
                {UIF_GA_INCREMENT_LINKS, 3, 0}});
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The standard fixes what mt19937 yields for a seed, so the seed and step in a failure trace
    // lead back to the same sequence. Adding or removing a draw changes the steps that follow it.
    std::mt19937 random(seed);
    Reference ref;
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    // Names of differing lengths, so that columns differ in width.
    auto any_name = [&] {
      int i = pick(45);
      return "N" + std::to_string(i) + std::string(static_cast<size_t>(i % 5), 'w');
    };
    bool held = false;
    uif_stderr_of([&] {
      for (int step = 0; step < 400; step++) {
        // The bands below are percentages, but one whose condition fails falls through to the
        // later ones. A 62 without any links becomes a selection if a exists, and a hold toggle if
        // not.
        int what = pick(100);
        // Three draws in four take an existing node, the rest any name, so both accepted and
        // refused calls occur. The empty test comes first because pick(0) would divide by zero.
        std::string a =
            ref.order.empty() || pick(4) == 0
                ? any_name()
                : ref.order[static_cast<size_t>(pick(static_cast<int>(ref.order.size())))];
        std::string b =
            ref.order.empty() || pick(4) == 0
                ? any_name()
                : ref.order[static_cast<size_t>(pick(static_cast<int>(ref.order.size())))];
        if (what < 25) {
          int r = uif_graph_node_add("dlg", "g", a.c_str(), nullptr, nullptr, nullptr, 0);
          ASSERT_EQ(r, ref.has(a) ? 4 : 0) << a;
          if (r == 0) {
            ref.order.push_back(a);
            ref.visible[a] = true;
            ref.expanded[a] = false;
          }
        } else if (what < 35) {
          int r = uif_graph_node_delete("dlg", "g", a.c_str(), nullptr, 0);
          ASSERT_EQ(r, ref.has(a) ? 0 : 4);
          if (r == 0) ref.remove(a);
        } else if (what < 60) {
          const char* names[] = {nullptr, "x", "y"};
          const char* name = names[pick(3)];
          int r = uif_graph_link_add("dlg", "g", name, nullptr, a.c_str(), b.c_str(), nullptr, 0);
          // An unnamed link is refused if the pair has any link, a named one only if that name is
          // taken. So "x" can follow an unnamed link, but not the other way round.
          bool exists = false;
          for (const RefLink& l : ref.links) {
            if (l.parent == a && l.child == b &&
                (name == nullptr || (l.has_name && l.name == name)))
              exists = true;
          }
          ASSERT_EQ(r, ref.has(a) && ref.has(b) && !exists ? 0 : 4);
          if (r == 0) ref.links.push_back({a, b, name ? name : "", name != nullptr, ref.next_id++});
        } else if (what < 68 && !ref.links.empty()) {
          RefLink l = ref.links[static_cast<size_t>(pick(static_cast<int>(ref.links.size())))];
          const char* name = l.has_name ? l.name.c_str() : nullptr;
          ASSERT_EQ(uif_graph_link_delete("dlg", "g", name, l.parent.c_str(), l.child.c_str(),
                                          nullptr, 0),
                    0);
          // The first link of the pair with that name (any, without one) goes.
          ref.drop_link(static_cast<size_t>(ref.find(l.parent, l.child, name)));
        } else if (what < 74 && !ref.links.empty()) {
          RefLink l = ref.links[static_cast<size_t>(pick(static_cast<int>(ref.links.size())))];
          const char* name = l.has_name ? l.name.c_str() : nullptr;
          bool on = pick(2) == 1;
          uifAttribute s[] = {{UIF_GA_LINK_STATE, on, 0}};
          ASSERT_EQ(
              uif_graph_link_modify("dlg", "g", name, l.parent.c_str(), l.child.c_str(), s, 1), 0);
          int id = ref.links[static_cast<size_t>(ref.find(l.parent, l.child, name))].id;
          auto at = std::find(ref.selected_links.begin(), ref.selected_links.end(), id);
          if (on && at == ref.selected_links.end()) ref.selected_links.push_back(id);
          if (!on && at != ref.selected_links.end()) ref.selected_links.erase(at);
        } else if (what < 80 && ref.has(a)) {
          bool on = pick(2) == 1;
          uifAttribute s[] = {{UIF_GA_SELECTED, on, 0}};
          ASSERT_EQ(uif_graph_node_modify("dlg", "g", a.c_str(), s, 1), 0);
          auto at = std::find(ref.selected.begin(), ref.selected.end(), a);
          if (on && at == ref.selected.end()) ref.selected.push_back(a);
          if (!on && at != ref.selected.end()) ref.selected.erase(at);
        } else if (what < 85 && ref.has(a)) {
          // expanded serves only to pick the opposite state. check() does not compare it, so this
          // step tests that expanding leaves the compared state as it was.
          uifAttribute e[] = {{UIF_GA_EXPAND, !ref.expanded[a], 0}};
          ASSERT_EQ(uif_graph_node_modify("dlg", "g", a.c_str(), e, 1), 0);
          ref.expanded[a] = !ref.expanded[a];
        } else if (what < 93 && ref.has(a)) {
          bool on = pick(3) != 0;
          uifAttribute v[] = {{UIF_GA_VISIBLE, on, 0}};
          ASSERT_EQ(uif_graph_node_modify("dlg", "g", a.c_str(), v, 1), 0);
          ref.visible[a] = on;
        } else {
          // While the graph is held the checks are skipped but the reference goes on changing. The
          // first check after release therefore sees the sum of the changes made under the hold.
          held = !held;
          uifAttribute h[] = {{UIF_GA_HOLD, held, 0}};
          ASSERT_EQ(uif_graph_modify("dlg", "g", h, 1), 0);
        }
        if (!held) {
          check(ref, step);
          if (!ref.order.empty() && step % 5 == 0) {
            check_walk(ref,
                       ref.order[static_cast<size_t>(pick(static_cast<int>(ref.order.size())))]);
          }
        }
        // Leaves the lambda after a failed ASSERT inside check() or check_walk(); TearDown still
        // runs, and the test after it ends the seed loop.
        if (HasFatalFailure()) return;
      }
    });
    TearDown();
    if (HasFatalFailure()) break;
  }
  // TearDown has already run for the last seed and gtest calls it once more, so the pointer must
  // not still name the old dialog.
  dialog_ = nullptr;
}

}  // namespace
