// The public Tree calls as the setup's directory tree uses them, their
// refusals, and the attribute columns with their node texts.
#include <functional>
#include <string>
#include <vector>

#include "uif/uifsrc/uifextreg.h"
#include "uif/widgets/tests/tree_fixture.h"

namespace {

// An attribute's value field carries the address for the answer. The pointer starts as neither
// null nor usable, so a null afterwards was written by the inquiry and is not just the start
// value. A null name stands for a tree without a root.
std::string root_name() {
  char* name = reinterpret_cast<char*>(-1);
  uifAttribute ask{UIF_TA_ROOT_NODE, reinterpret_cast<intptr_t>(&name), 0};
  EXPECT_EQ(uif_tree_inquire("dlg", "t", &ask, 1), 0);
  return name != nullptr ? name : "(null)";
}

// The last part of a directory path.
std::string last_part(const std::string& path) {
  // The search starts one character before the last, to skip a closing backslash. "C:\Users\" has
  // 9 characters, so it starts at index 7, finds the backslash at 2 and gives "Users\". "C:\" has
  // none before its end and is returned whole.
  size_t cut = path.find_last_of('\\', path.size() > 1 ? path.size() - 2 : 0);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

class TreeApiTest : public TreeTest {
 protected:
  // Expands a directory the setup's way: the children are added under the
  // collapsed node, then the node is expanded.
  void open_directory(const std::string& path, std::vector<std::string> children) {
    uif_stderr_of([&] {
      for (const std::string& child : children) {
        std::string full = path + child;
        // Nodes are named by their full path, which keeps equal directory names in different
        // places apart; the label shows just the last part. The ASSERT leaves the lambda, so after
        // a failed add the node is not expanded.
        ASSERT_EQ(add_node(full.c_str(), path.c_str(), {}, last_part(full).c_str()), 0) << full;
      }
      ASSERT_EQ(uif_tree_node_expand("dlg", "t", path.c_str(), 0), 0);
    });
  }
  void close_directory(const std::string& path) {
    uif_stderr_of([&] {
      ASSERT_EQ(uif_tree_node_collapse("dlg", "t", path.c_str()), 0);
      // The first child is asked for again after each deletion, because a link read from a deleted
      // node would be stale. A failed deletion returns through the ASSERT, which keeps the loop
      // from running forever.
      for (uifGraphNode* c; (c = _uif_graph_first_child(tnode(path.c_str()))) != nullptr;) {
        // The name is copied because the node that owns it goes away in the deletion.
        std::string name = c->name;
        ASSERT_EQ(uif_tree_node_delete("dlg", "t", name.c_str()), 0);
      }
    });
  }
  // Asks for the number and the list of children in one inquiry and checks them against each
  // other. The list ends with a null entry, and a null list counts as no children.
  std::vector<std::string> children_of(const char* node) {
    intptr_t count = -1;  // answers are pointer-sized
    char** names = nullptr;
    uifAttribute ask[] = {{UIF_TA_NODE_NUM_CHILDREN, reinterpret_cast<intptr_t>(&count), 0},
                          {UIF_TA_NODE_CHILDREN, reinterpret_cast<intptr_t>(&names), 0}};
    EXPECT_EQ(uif_tree_node_inquire("dlg", "t", node, ask, 2), 0);
    std::vector<std::string> out;
    for (char** p = names; p != nullptr && *p != nullptr; p++) out.emplace_back(*p);
    EXPECT_EQ(count, static_cast<intptr_t>(out.size()));
    return out;
  }
};

// Walks through the life of the directory tree: a root, opened directories, a closed root and then
// another drive. The steps build on each other and share one tree, so their order cannot be
// changed.
TEST_F(TreeApiTest, TheSetupsDirectoryTree) {
  uif_stderr_of([&] { make_tree(); });
  EXPECT_EQ(root_name(), "(null)");
  // A null parent makes the node the root.
  uif_stderr_of([&] { ASSERT_EQ(add_node("C:\\", nullptr, {}, "C:"), 0); });
  EXPECT_EQ(root_name(), "C:\\");

  open_directory("C:\\", {"Program Files\\", "Users\\"});
  EXPECT_EQ(rows(), (std::vector<std::string>{"C:\\", "C:\\Program Files\\", "C:\\Users\\"}));
  EXPECT_EQ(narrow(tnode("C:\\Users\\")->label), "Users\\");
  EXPECT_EQ(children_of("C:\\"),
            (std::vector<std::string>{"C:\\Program Files\\", "C:\\Users\\"}));
  intptr_t open = -1;
  uifAttribute ask{UIF_TA_NODE_EXPANDED, reinterpret_cast<intptr_t>(&open), 0};
  EXPECT_EQ(uif_tree_node_inquire("dlg", "t", "C:\\", &ask, 1), 0);
  EXPECT_EQ(open, 1);

  // Full paths as names: nothing limits their length.
  std::string deep = "C:\\Users\\" + std::string(300, 'd') + "\\";
  open_directory("C:\\Users\\", {std::string(300, 'd') + "\\"});
  ASSERT_NE(tnode(deep.c_str()), nullptr);
  char* parent = nullptr;
  uifAttribute up{UIF_TA_NODE_PARENT, reinterpret_cast<intptr_t>(&parent), 0};
  EXPECT_EQ(uif_tree_node_inquire("dlg", "t", deep.c_str(), &up, 1), 0);
  EXPECT_STREQ(parent, "C:\\Users\\");

  // "C:\Users\" still has its deep child when the root is closed. The node count of 1 shows that
  // deleting a child also removes the nodes below it.
  close_directory("C:\\");
  EXPECT_EQ(rows(), (std::vector<std::string>{"C:\\"}));
  EXPECT_EQ(gtop()->node_count, 1);
  EXPECT_EQ(data()->active, 1);

  // A drive change replaces the root.
  uif_stderr_of([&] {
    // The old root has to go first, since a tree refuses a second one.
    ASSERT_EQ(uif_tree_node_delete("dlg", "t", "C:\\"), 0);
    ASSERT_EQ(add_node("D:\\", nullptr), 0);
  });
  EXPECT_EQ(root_name(), "D:\\");
  EXPECT_EQ(data()->active, 1);

  uifAttribute select{UIF_TA_NODE_SELECTED, 1, 0};
  uif_stderr_of([&] { EXPECT_EQ(uif_tree_node_modify("dlg", "t", "D:\\", &select, 1), 0); });
  char** names = nullptr;
  int32_t count = 0;
  EXPECT_EQ(uif_tree_get_selections("dlg", "t", &names, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(names[0], "D:\\");
  // Selecting through the attribute also makes the node the current one.
  EXPECT_EQ(gtop()->current, tnode("D:\\"));
}

// Checks how the policy numbers map to the graph's policies, then what a policy does to later
// selections. An unsuccessful selection is not reported in the return value, so the tests look at
// the selected nodes.
TEST_F(TreeApiTest, SelectionPoliciesOfTheFramework) {
  uif_stderr_of([&] { make_tree(); });
  uif_stderr_of([&] {
    ASSERT_EQ(add_node("r", nullptr), 0);
    ASSERT_EQ(add_node("a", "r"), 0);
    ASSERT_EQ(add_node("b", "r"), 0);
    ASSERT_EQ(uif_tree_node_expand("dlg", "t", "r", 0), 0);
  });
  // Values 1 and 4 both lead to multiple selection. The unknown value 7 draws a warning, yet the
  // call answers 0 and finds NONE in force afterwards, as after the row before it.
  struct {
    int32_t value;
    int32_t policy;
    const char* warning;
  } const cases[] = {
      {0, UIF_GSEL_SINGLE, nullptr},   {1, UIF_GSEL_MULTIPLE, nullptr},
      {4, UIF_GSEL_MULTIPLE, nullptr}, {2, UIF_GSEL_NONE, nullptr},
      {7, UIF_GSEL_NONE, "Unrecognised UIFselnPolicy option 7"},
  };
  for (const auto& c : cases) {
    uifAttribute set{UIF_TA_SELN_POLICY, c.value, 0};
    std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_tree_modify("dlg", "t", &set, 1), 0); });
    EXPECT_EQ(gtop()->policy, c.policy) << c.value;
    if (c.warning != nullptr) {
      EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    }
  }
  // Single: the next selection replaces the last.
  uifAttribute single{UIF_TA_SELN_POLICY, 0, 0};
  uifAttribute select{UIF_TA_NODE_SELECTED, 1, 0};
  uif_stderr_of([&] {
    ASSERT_EQ(uif_tree_modify("dlg", "t", &single, 1), 0);
    EXPECT_EQ(uif_tree_node_modify("dlg", "t", "a", &select, 1), 0);
    EXPECT_EQ(uif_tree_node_modify("dlg", "t", "b", &select, 1), 0);
  });
  EXPECT_EQ(tree_selected(), (std::vector<std::string>{"b"}));
  // None refuses, and the call still answers 0.
  uifAttribute none{UIF_TA_SELN_POLICY, 2, 0};
  uif_stderr_of([&] {
    ASSERT_EQ(uif_tree_modify("dlg", "t", &none, 1), 0);
    // "b" was selected under the single policy. It is cleared first so that an empty result below
    // shows that "a" was refused.
    ASSERT_EQ(_uif_graph_unselect_all_nodes(gtop()), 1);
    EXPECT_EQ(uif_tree_node_modify("dlg", "t", "a", &select, 1), 0);
  });
  EXPECT_TRUE(tree_selected().empty());
  // A call without attributes answers 1, which differs from both success (0) and refusal (4).
  EXPECT_EQ(uif_tree_modify("dlg", "t", nullptr, 0), 1);
}

// Visibility rules run through this test: a node is shown when its parent is shown and expanded,
// and a hidden node cannot be selected. The tree is kept from step to step, so each expected row
// list depends on the calls before it.
TEST_F(TreeApiTest, EdgeCasesOfTheNodeCalls) {
  uif_stderr_of([&] { make_tree(); });
  uifAttribute select{UIF_TA_NODE_SELECTED, 1, 0};
  std::string err = uif_stderr_of([&] {
    ASSERT_EQ(add_node("r", nullptr), 0);
    EXPECT_EQ(add_node("r2", nullptr), 4);
    // A hidden child cannot be selected.
    ASSERT_EQ(add_node("hidden", "r", {select}), 0);
  });
  EXPECT_NE(err.find("uif_tree_node_add: Root Node already exists"), std::string::npos);
  EXPECT_EQ(tnode("hidden")->flags & (UIF_GN_VISIBLE | UIF_GN_SELECTED), 0);
  uif_stderr_of([&] {
    ASSERT_EQ(uif_tree_node_expand("dlg", "t", "r", 0), 0);
    // The parent is expanded by now, so the new node is visible at once and the same attribute
    // takes effect.
    ASSERT_EQ(add_node("shown", "r", {select}), 0);
    ASSERT_EQ(add_node("g", "hidden"), 0);
    ASSERT_EQ(add_node("gg", "g"), 0);
  });
  EXPECT_NE(tnode("shown")->flags & UIF_GN_SELECTED, 0);
  EXPECT_EQ(rows(), (std::vector<std::string>{"r", "hidden", "shown"}));

  // Expand with "all" 0 shows only children; a second call does nothing.
  uif_stderr_of([&] {
    EXPECT_EQ(uif_tree_node_expand("dlg", "t", "hidden", 0), 0);
    EXPECT_EQ(uif_tree_node_expand("dlg", "t", "hidden", 0), 0);
  });
  EXPECT_EQ(rows(), (std::vector<std::string>{"r", "hidden", "g", "shown"}));
  // With "all" set, the nodes below are expanded too, which brings up "gg" under the so far
  // collapsed "g".
  uif_stderr_of([&] { EXPECT_EQ(uif_tree_node_expand("dlg", "t", "r", 1), 0); });
  EXPECT_EQ(rows(), (std::vector<std::string>{"r", "hidden", "g", "gg", "shown"}));
  // Collapse hides the subtree and collapses every descendant.
  uif_stderr_of([&] { EXPECT_EQ(uif_tree_node_collapse("dlg", "t", "hidden"), 0); });
  EXPECT_EQ(rows(), (std::vector<std::string>{"r", "hidden", "shown"}));
  EXPECT_EQ(tnode("g")->flags & UIF_GN_EXPANDED, 0);
  // "g" lost its expanded state in the collapse, so expanding "hidden" again shows "g" but not
  // "gg".
  uif_stderr_of([&] { EXPECT_EQ(uif_tree_node_expand("dlg", "t", "hidden", 0), 0); });
  EXPECT_EQ(rows(), (std::vector<std::string>{"r", "hidden", "g", "shown"}));

  // Moves.
  struct {
    const char* node;
    const char* parent;
    int result;
    const char* message;
  } const moves[] = {
      {"hidden", "g", 4, "uif_tree_node_move: New parent <g> is descendant of Node <hidden>"},
      {"hidden", "hidden", 4, "is descendant of Node <hidden>"},
      {"r", "g", 4, "uif_tree_node_move: Node <r> is the root Node"},
      {"nope", "g", 4, "uif_tree_node_move: Node <nope> not found"},
      {"g", nullptr, 4, "uif_tree_node_move: Parent is NULL"},
      {"g", "nope", 4, "uif_tree_node_move: New parent <nope> not found"},
      {"shown", "g", 0, nullptr},  // g is collapsed: shown is hidden
  };
  for (const auto& m : moves) {
    err = uif_stderr_of([&] { EXPECT_EQ(uif_tree_node_move("dlg", "t", m.node, m.parent), m.result); });
    if (m.message != nullptr) {
      EXPECT_NE(err.find(m.message), std::string::npos) << err;
    }
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"r", "hidden", "g"}));
  EXPECT_EQ(_uif_graph_first_parent(tnode("shown")), tnode("g"));
  uif_stderr_of([&] { EXPECT_EQ(uif_tree_node_expand("dlg", "t", "g", 0), 0); });
  // "shown" turns up behind "gg": a moved node is placed after the children its new parent already
  // has.
  EXPECT_EQ(rows(), (std::vector<std::string>{"r", "hidden", "g", "gg", "shown"}));

  // Deleting the root deletes every node; the next root may follow.
  uif_stderr_of([&] { EXPECT_EQ(uif_tree_node_delete("dlg", "t", "r"), 0); });
  EXPECT_EQ(gtop()->node_count, 0);
  EXPECT_EQ(data()->active, 0);
  uif_stderr_of([&] { EXPECT_EQ(add_node("n", nullptr), 0); });
}

// Each refusal answers 4 and names the call and the component or node in its message. The tree has
// no nodes during the table of cases, so the illegal selection flag is refused even where there
// would be nothing to select.
TEST_F(TreeApiTest, MissingComponentsAndNodes) {
  uif_stderr_of([&] { make_tree(); });
  struct {
    const char* message;
    std::function<int()> call;
  } const cases[] = {
      {"uif_tree_node_add on wrong/missing component (dlg,g)",
       [] { return uif_tree_node_add("dlg", "g", "x", nullptr, nullptr, nullptr, nullptr, 0); }},
      {"uif_tree_get_nodes_of_type: on wrong/missing component (dlg,none)",
       [] { return uif_tree_get_nodes_of_type("dlg", "none", "t", nullptr, nullptr); }},
      {"uif_tree_set_selected: on wrong/missing component (x,t)",
       [] { return uif_tree_set_selected("x", "t", nullptr, 3, 0, 1); }},
      {"uif_tree_node_delete: Node <x> not found", [] { return uif_tree_node_delete("dlg", "t", "x"); }},
      {"uif_tree_node_expand: Node <x> not found",
       [] { return uif_tree_node_expand("dlg", "t", "x", 0); }},
      {"uif_tree_enum_nodes: Node <x> not found",
       [] { return uif_tree_enum_nodes("dlg", "t", "x", nullptr, 0, 0); }},
      {"uif_tree_set_selected: Illegal flag identifying nodes for selection",
       [] { return uif_tree_set_selected("dlg", "t", nullptr, 9, 0, 1); }},
      {"uif_tree_get_nodes_of_type: No node types with name zz",
       [] { return uif_tree_get_nodes_of_type("dlg", "t", "zz", nullptr, nullptr); }},
  };
  for (const auto& c : cases) {
    std::string err = uif_stderr_of([&] { EXPECT_EQ(c.call(), 4) << c.message; });
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  // An empty tree is no refusal: the call reports the null root and still answers 0.
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_tree_set_selected("dlg", "t", nullptr, 3, 0, 1), 0); });
  EXPECT_NE(err.find("uif_tree_set_tree_selected: tree has null root"), std::string::npos);
  const char* missing[] = {"x"};
  uif_stderr_of([&] { ASSERT_EQ(add_node("r", nullptr), 0); });
  // A name list is different again: one unknown name makes the call fail with 4. The root was
  // added first, so the missing node is the sole cause.
  err = uif_stderr_of([&] { EXPECT_EQ(uif_tree_set_selected("dlg", "t", missing, 1, 1, 1), 4); });
  EXPECT_NE(err.find("uif_tree_set_array_selected: Node <x> not found"), std::string::npos);
}

// The generic hooks reach the tree through its class entry and hand nodes around as void pointers.
// The pointer found is the graph node itself, and an unknown name gives null, so a caller must
// check before selecting.
TEST_F(TreeApiTest, TrailHooksFindAndSelectNodesOfTheTree) {
  uif_stderr_of([&] { make_tree(); });
  uif_stderr_of([&] {
    ASSERT_EQ(add_node("r", nullptr), 0);
    ASSERT_EQ(add_node("a", "r"), 0);
    // Without this "a" would be hidden, and the select hook could not select it.
    ASSERT_EQ(uif_tree_node_expand("dlg", "t", "r", 0), 0);
  });
  EXPECT_EQ(_uif_ext_class(UIF_TREE)->destroy, &_uifTreeDestroy);
  void* a = _uif_ext_find_node(tree_, "a");
  ASSERT_EQ(a, tnode("a"));
  EXPECT_EQ(_uif_ext_find_node(tree_, "zz"), nullptr);
  uif_stderr_of([&] { EXPECT_EQ(_uif_ext_select_node(tree_, a), 1); });
  EXPECT_EQ(tree_selected(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(_uif_ext_clear_node_selection(tree_), 1);
  EXPECT_TRUE(tree_selected().empty());
}

// A callback that deletes the node it is given.
int delete_visited(const char* device, const char* component, const char* node, intptr_t seen,
                   intptr_t) {
  // The name is stored before the deletion, because the string passed in may belong to the node.
  // The vector travels through the integer argument as an address.
  reinterpret_cast<std::vector<std::string>*>(seen)->emplace_back(node);
  uif_tree_node_delete(device, component, node);
  // The value 1 lets the enumeration continue, as the two visits in the test show.
  return 1;
}

// Children are visited before their parent: starting at "a" gives "b", then "a". That order lets
// the callback delete as it goes, because a node deleted first would take its children with it.
TEST_F(TreeApiTest, EnumerationMayDeleteTheVisitedNodes) {
  uif_stderr_of([&] { make_tree(); });
  uif_stderr_of([&] {
    ASSERT_EQ(add_node("r", nullptr), 0);
    ASSERT_EQ(add_node("a", "r"), 0);
    ASSERT_EQ(add_node("b", "a"), 0);
    ASSERT_EQ(add_node("c", "r"), 0);
  });
  std::vector<std::string> seen;
  uif_stderr_of([&] {
    EXPECT_EQ(uif_tree_enum_nodes("dlg", "t", "a", delete_visited,
                                  reinterpret_cast<intptr_t>(&seen), 0), 0);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));
  seen.clear();
  uif_stderr_of([&] {
    // A null start node means the whole tree, so nothing is left afterwards, not even the root.
    EXPECT_EQ(uif_tree_enum_nodes("dlg", "t", nullptr, delete_visited,
                                  reinterpret_cast<intptr_t>(&seen), 0), 0);
  });
  EXPECT_EQ(gtop()->node_count, 0);
  EXPECT_EQ(data()->active, 0);
}

TEST_F(TreeApiTest, TwelveAttributesAreAllTranslated) {
  uif_stderr_of([&] { make_tree(); });
  intptr_t outs[12] = {};
  std::vector<uifAttribute> twelve;
  // The same attribute is given twelve times with the values 1 to 12. They are applied in order
  // and the last wins, so the stored 12 proves that the list was not cut short.
  for (int i = 0; i < 12; i++) twelve.push_back({UIF_TA_NODE_USER_DATA, i + 1, 0});
  uif_stderr_of([&] {
    ASSERT_EQ(add_node("r", nullptr, twelve), 0);
    EXPECT_EQ(uif_tree_node_modify("dlg", "t", "r", twelve.data(), 12), 0);
  });
  EXPECT_EQ(tnode("r")->user_data, 12);
  std::vector<uifAttribute> asks;
  // Even places ask for the user data and odd places for the number of children. outs[10] is the
  // last user data answer and must hold 12.
  for (int i = 0; i < 12; i++) {
    asks.push_back({i % 2 ? UIF_TA_NODE_NUM_CHILDREN : UIF_TA_NODE_USER_DATA,
                    reinterpret_cast<intptr_t>(&outs[i]), 0});
  }
  uif_stderr_of([&] { EXPECT_EQ(uif_tree_node_inquire("dlg", "t", "r", asks.data(), 12), 0); });
  EXPECT_EQ(outs[10], 12);
  EXPECT_EQ(outs[11], 0);
  std::vector<uifAttribute> tree_asks(12, uifAttribute{UIF_TA_SASH_PERCENT, 40, 0});
  uif_stderr_of([&] { EXPECT_EQ(uif_tree_modify("dlg", "t", tree_asks.data(), 12), 0); });
  EXPECT_EQ(data()->sash_percent, 40);
}

}  // namespace
