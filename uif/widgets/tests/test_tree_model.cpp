// Seeded random trees built, expanded, collapsed and pruned through the
// public calls, checked after each step against a plain recursive model:
// the rows are the pre-order of the expanded part, and the descendant walk
// is the post-order of the subtree.
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "uif/widgets/tests/tree_fixture.h"

namespace {

// Runs the same random adds, expands, collapses and deletes on a Tree and on a simple model, and
// compares the two after each step. The model keeps each node's children in order and the set of
// expanded nodes; check() turns it into rows and expects matching counts, positions and flags.
// kids has an entry for every node, leaves included, because the walks read it with at(), which
// throws for an unknown name, and its size serves as the node count. The root has no entry in
// parent.
struct Model {
  std::string root;
  std::map<std::string, std::vector<std::string>> kids;
  std::map<std::string, std::string> parent;
  std::set<std::string> expanded;

  bool visible(const std::string& n) const {
    // Ends the climb and keeps parent.at() from throwing for the root. Below it, a node shows only
    // if every ancestor is expanded.
    if (n == root) return true;
    const std::string& p = parent.at(n);
    return expanded.count(p) != 0 && visible(p);
  }
  void preorder(const std::string& n, int depth,
                std::vector<std::pair<std::string, int>>* out) const {
    out->emplace_back(n, depth);
    if (expanded.count(n) == 0) return;
    for (const std::string& c : kids.at(n)) preorder(c, depth + 1, out);
  }
  void postorder(const std::string& n, std::vector<std::string>* out) const {
    for (const std::string& c : kids.at(n)) postorder(c, out);
    out->push_back(n);
  }
  void expand_all(const std::string& n) {
    expanded.insert(n);
    for (const std::string& c : kids.at(n)) expand_all(c);
  }
  void collapse_all(const std::string& n) {
    expanded.erase(n);
    for (const std::string& c : kids.at(n)) collapse_all(c);
  }
  void remove(const std::string& n) {
    // Walks a copy, since each call erases its node from this very list. The copy also keeps the
    // string behind n alive: erasing from the siblings shifts their strings, and n is still needed
    // for parent.erase() at the end.
    for (const std::string& c : std::vector<std::string>(kids.at(n))) remove(c);
    kids.erase(n);
    expanded.erase(n);
    if (n == root) {
      root.clear();
    } else {
      auto& siblings = kids.at(parent.at(n));
      siblings.erase(std::find(siblings.begin(), siblings.end(), n));
    }
    parent.erase(n);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // The map yields the names sorted, so a seed makes the same picks on each run with the same
    // standard library.
    for (const auto& [name, list] : kids) out.push_back(name);
    return out;
  }
};

int collect(const char*, const char*, const char* node, intptr_t out, intptr_t) {
  reinterpret_cast<std::vector<std::string>*>(out)->emplace_back(node);
  // A 0 here would end the walk after the first node.
  return 1;
}

class TreeModelTest : public TreeTest {
 protected:
  size_t most_rows = 0;
  void check(const Model& m, int step) {
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_EQ(gtop()->node_count, static_cast<int32_t>(m.kids.size()));
    ASSERT_EQ(data()->active, static_cast<int32_t>(m.kids.size()));
    if (m.root.empty()) return;
    std::vector<std::pair<std::string, int>> rows;
    m.preorder(m.root, 0, &rows);
    most_rows = std::max(most_rows, rows.size());
    const int32_t h = gtop()->node_height, v = data()->v_gap, w = gtop()->unit_width;
    // child_indent is in pixels here. With 24 and a gap of 5, a node at depth 2 is expected at 5 +
    // 2 * 29 = 63.
    const int32_t indent = data()->child_indent + data()->h_gap;
    for (size_t k = 0; k < rows.size(); k++) {
      uifGraphNode* n = tnode(rows[k].first.c_str());
      ASSERT_NE(n, nullptr);
      ASSERT_NE(n->flags & UIF_GN_VISIBLE, 0) << n->name;
      EXPECT_EQ(n->y, h / 4 + static_cast<int32_t>(k) * (h + v)) << n->name;
      EXPECT_EQ(n->x, w / 4 + rows[k].second * indent) << n->name;
    }
    // The loop above only looks up nodes that the model shows, so this count is what finds a node
    // left visible by mistake.
    int32_t shown = 0;
    for (uifGraphNode* n = gtop()->header.next; n != &gtop()->header; n = n->next) {
      shown += (n->flags & UIF_GN_VISIBLE) != 0;
      EXPECT_EQ((n->flags & UIF_GN_EXPANDED) != 0, m.expanded.count(n->name) != 0) << n->name;
    }
    EXPECT_EQ(shown, static_cast<int32_t>(rows.size()));
  }
};

TEST_F(TreeModelTest, RandomTreesAgainstARecursiveModel) {
  for (uint32_t seed = 1; seed <= 12; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    reset();
    uif_stderr_of([&] { make_tree(); });
    std::mt19937 random(seed);
    auto pick = [&](const std::vector<std::string>& from) {
      // The list must not be empty, or size() - 1 wraps to the largest size_t. The callers ensure
      // it by handling an empty tree first; the root is in both lists.
      return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    Model m;
    int next_id = 0;
    most_rows = 0;
    for (int step = 0; step < 120; step++) {
      std::vector<std::string> all = m.names();
      std::vector<std::string> visible;
      for (const std::string& n : all)
        if (m.visible(n)) visible.push_back(n);
      int op = std::uniform_int_distribution<int>(0, 9)(random);
      uif_stderr_of([&] {
        if (m.root.empty()) {
          std::string name = "n" + std::to_string(next_id++);
          ASSERT_EQ(add_node(name.c_str(), nullptr), 0);
          m.root = name;
          m.kids[name];
        } else if (op < 5) {
          std::string p = pick(all);
          std::string name = "n" + std::to_string(next_id++);
          ASSERT_EQ(add_node(name.c_str(), p.c_str()), 0);
          m.kids[p].push_back(name);
          m.kids[name];
          m.parent[name] = p;
        } else if (op < 7) {
          // Expand and collapse work on visible nodes only, and collapse clears the whole subtree,
          // so in the model an expanded node is always a visible one too.
          std::string n = pick(visible);
          int all_levels = op == 6;
          ASSERT_EQ(uif_tree_node_expand("dlg", "t", n.c_str(), all_levels), 0);
          if (all_levels) {
            m.expand_all(n);
          } else {
            m.expanded.insert(n);
          }
        } else if (op < 9) {
          std::string n = pick(visible);
          ASSERT_EQ(uif_tree_node_collapse("dlg", "t", n.c_str()), 0);
          m.collapse_all(n);
        } else {
          std::string n = pick(all);
          // Spares the root while more than 3 nodes exist, so that trees get a chance to grow. The
          // return leaves just the lambda; check() still runs for this step.
          if (n == m.root && all.size() > 3) return;
          ASSERT_EQ(uif_tree_node_delete("dlg", "t", n.c_str()), 0);
          m.remove(n);
        }
      });
      check(m, step);
      // A fatal assertion leaves only the lambda or check(). Without this stop, later steps would
      // compare a model that no longer matches the Tree.
      if (HasFailure()) return;
      if (!m.root.empty() && step % 10 == 0) {
        std::string n = pick(m.names());
        std::vector<std::string> walked, expected;
        EXPECT_EQ(uif_tree_enum_nodes("dlg", "t", n.c_str(), collect,
                                      reinterpret_cast<intptr_t>(&walked), 0), 0);
        m.postorder(n, &expected);
        EXPECT_EQ(walked, expected) << n;
      }
    }
    EXPECT_GE(most_rows, 8u);  // the seed reached a deep enough tree
  }
}

}  // namespace
