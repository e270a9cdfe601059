// Graph operations: selection under each policy with the events it raises,
// the current node, descendant walks, node inquiry arrays and walks whose
// callbacks delete what they visit.
#include <gtest/gtest.h>

#include <functional>

#include "uif/uifsrc/uifdispatch.h"
#include "uif/widgets/tests/graph_fixture.h"

namespace {

class GraphOpsTest : public GraphTest {
 protected:
  // Returns the call's own code: 0 when done, 4 when the policy refuses the change. In the step
  // tables this path raises no event, unlike click().
  int select(const char* name, int on) {
    uifAttribute a[] = {{UIF_GA_SELECTED, on, 0}};
    return uif_graph_node_modify("dlg", "g", name, a, 1);
  }
  int click(const char* name) {
    return _uif_graph_process_select_action(top(), node(name), nullptr, 0, 0, 0);
  }
  int activate(const char* name) {
    return _uif_graph_process_activate_action(top(), node(name), nullptr, 0, 0, 0);
  }
  std::string current() { return top()->current != nullptr ? top()->current->name : ""; }
};

struct Step {
  const char* what;
  std::function<int()> act;
  int result;
  std::vector<std::string> selected;
  std::vector<GraphEvent> events;  // raised by this step
};

// The graph carries over from step to step, so a row's expected selection depends on the rows
// before it. The size is asserted before the loop, which could otherwise read past the recorded
// events.
void run_steps(std::vector<Step>& steps,
               const std::function<std::vector<std::string>()>& selected) {
  for (Step& step : steps) {
    graph_events().clear();
    uif_stderr_of([&] { EXPECT_EQ(step.act(), step.result) << step.what; });
    EXPECT_EQ(selected(), step.selected) << step.what;
    ASSERT_EQ(graph_events().size(), step.events.size()) << step.what;
    for (size_t i = 0; i < step.events.size(); i++) {
      EXPECT_EQ(graph_events()[i].reason, step.events[i].reason) << step.what;
      EXPECT_EQ(graph_events()[i].names, step.events[i].names) << step.what;
    }
  }
}

// A click toggles its node and the event carries the selection after the change, so the second
// click on b reports just c. Activating a adds it to the selection, while changes through the
// modify call raise no event.
TEST_F(GraphOpsTest, MultiplePolicy) {
  make_graph();
  add({"a", "b", "c"});
  std::vector<Step> steps = {
      {"click b", [&] { return click("b"); }, 1, {"b"}, {{3, {"b"}}}},
      {"click c", [&] { return click("c"); }, 1, {"b", "c"}, {{3, {"b", "c"}}}},
      {"click b again", [&] { return click("b"); }, 1, {"c"}, {{3, {"c"}}}},
      {"activate a", [&] { return activate("a"); }, 1, {"c", "a"}, {{1, {"c", "a"}}}},
      {"unselect c", [&] { return select("c", 0); }, 0, {"a"}, {}},
      {"select b", [&] { return select("b", 1); }, 0, {"a", "b"}, {}},
  };
  run_steps(steps, [&] { return selected_names(); });
  EXPECT_EQ(current(), "b");
}

// Clicking the selected b keeps it selected instead of toggling it, and the modify call refuses to
// unselect it. Activating c reports the unchanged selection, b; selecting c through the modify
// call replaces b without an event.
TEST_F(GraphOpsTest, SinglePolicy) {
  make_graph({{UIF_GA_SELECTION_POLICY, UIF_GSEL_SINGLE, 0}});
  graph_events().clear();
  add({"a"});
  // The first node becomes current and, under Single, selected with its event.
  ASSERT_EQ(graph_events().size(), 1u);
  EXPECT_EQ(graph_events()[0].reason, UIF_REASON_SELECT);
  EXPECT_EQ(graph_events()[0].names, (std::vector<std::string>{"a"}));
  add({"b", "c"});
  std::vector<Step> steps = {
      {"click b", [&] { return click("b"); }, 1, {"b"}, {{3, {"b"}}}},
      {"unselect b", [&] { return select("b", 0); }, 4, {"b"}, {}},
      {"activate c", [&] { return activate("c"); }, 1, {"b"}, {{1, {"b"}}}},
      {"click b again", [&] { return click("b"); }, 1, {"b"}, {{3, {"b"}}}},
      {"select c", [&] { return select("c", 1); }, 0, {"c"}, {}},
  };
  run_steps(steps, [&] { return selected_names(); });
  std::string err = uif_stderr_of([&] { select("c", 0); });
  EXPECT_NE(err.find("Cannot unselect current Node in single selection mode"), std::string::npos);
}

// Without selection a click or activation returns 0, and selecting is refused with 4. Unselecting
// b still succeeds, as that is already its state.
TEST_F(GraphOpsTest, NonePolicy) {
  make_graph({{UIF_GA_SELECTION_POLICY, UIF_GSEL_NONE, 0}});
  add({"a", "b"});
  std::vector<Step> steps = {
      {"click b", [&] { return click("b"); }, 0, {}, {}},
      {"activate b", [&] { return activate("b"); }, 0, {}, {}},
      {"select b", [&] { return select("b", 1); }, 4, {}, {}},
      {"unselect b", [&] { return select("b", 0); }, 0, {}, {}},
  };
  run_steps(steps, [&] { return selected_names(); });
  std::string err = uif_stderr_of([&] { activate("a"); });
  EXPECT_NE(err.find("Selection disabled"), std::string::npos);
}

// Runs inside the engine's own processing of a node. Its deletes may name nodes that are already
// gone, so the return codes are ignored.
void delete_everything(void*, intptr_t, uifCallbackInfo*) {
  for (const char* n : {"a", "b", "c"}) uif_graph_node_delete("dlg", "g", n, nullptr, 0);
}

TEST_F(GraphOpsTest, SelectCallbackMayDeleteEverythingWhileANodeIsDeleted) {
  make_graph({{UIF_GA_SELECTION_POLICY, UIF_GSEL_SINGLE, 0}});
  add({"a", "b", "c"});
  link("a", "b");
  uifAttribute current[] = {{UIF_GA_CURRENT, reinterpret_cast<intptr_t>("b"), 0}};
  ASSERT_EQ(uif_graph_modify("dlg", "g", current, 1), 0);
  // The new record becomes the head and holds the old head, so the callbacks already registered
  // are kept. It is added after the nodes: under Single, adding a raises its own select event,
  // which would empty the graph before the delete being tested.
  auto* node = static_cast<uifCallbackNode*>(getmem(sizeof(uifCallbackNode)));
  *node =
      uifCallbackNode{UIF_REASON_SELECT, delete_everything, nullptr, 0, graph_->callbacks, 1, 0};
  graph_->callbacks = node;
  // b goes; a becomes current and selected, and its callback deletes all.
  uif_stderr_of([&] { EXPECT_EQ(uif_graph_node_delete("dlg", "g", "b", nullptr, 0), 0); });
  // The nested deletes run to their end inside the outer one, which then goes on with an emptied
  // graph. A count of 0 also shows that b was not counted off twice.
  EXPECT_EQ(top()->node_count, 0);
  EXPECT_EQ(top()->current, nullptr);
  EXPECT_EQ(top()->selected_node_count, 0);
}

TEST_F(GraphOpsTest, SelectCallbackMayDeleteTheNodeBeingModified) {
  make_graph({{UIF_GA_SELECTION_POLICY, UIF_GSEL_SINGLE, 0}});
  add({"a", "c"});
  auto* node = static_cast<uifCallbackNode*>(getmem(sizeof(uifCallbackNode)));
  *node =
      uifCallbackNode{UIF_REASON_SELECT, delete_everything, nullptr, 0, graph_->callbacks, 1, 0};
  graph_->callbacks = node;
  // Unselecting the unselected c makes it current, which selects it under
  // Single; the callback deletes it before the label is reached.
  ZelWchar label[] = u"late";
  // The order of the entries matters: the selection change must come before the label, so that the
  // node is gone with an attribute still to be handled.
  uifAttribute change[] = {{UIF_GA_SELECTED, 0, 0},
                           {UIF_GA_LABEL, reinterpret_cast<intptr_t>(label), 0}};
  uif_stderr_of([&] { uif_graph_node_modify("dlg", "g", "c", change, 2); });
  EXPECT_EQ(top()->node_count, 0);
}

TEST_F(GraphOpsTest, MultipleToSingleWithThreeSelected) {
  make_graph();
  add({"a", "b", "c"});
  select("a", 1);
  select("b", 1);
  select("c", 1);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(current(), "c");
  graph_events().clear();
  // c is both the last selected and the current node, and the change to Single keeps it while
  // dropping a and b. No event tells of the change.
  uifAttribute policy[] = {{UIF_GA_SELECTION_POLICY, UIF_GSEL_SINGLE, 0}};
  ASSERT_EQ(uif_graph_modify("dlg", "g", policy, 1), 0);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"c"}));
  EXPECT_EQ(top()->selected_node_count, 1);
  EXPECT_TRUE(graph_events().empty());
}

TEST_F(GraphOpsTest, CurrentNodeOnAddAndDelete) {
  make_graph();
  add({"a"});
  EXPECT_EQ(current(), "a");
  add({"b", "c"});
  EXPECT_EQ(current(), "a");
  // b gets two parents, a first, so its deletion has a choice to make and must take the first in
  // b's list.
  link("a", "b");
  link("c", "b");
  uifAttribute make_current[] = {{UIF_GA_CURRENT, reinterpret_cast<intptr_t>("b"), 0}};
  ASSERT_EQ(uif_graph_modify("dlg", "g", make_current, 1), 0);
  EXPECT_EQ(current(), "b");
  ASSERT_EQ(uif_graph_node_delete("dlg", "g", "b", nullptr, 0), 0);
  EXPECT_EQ(current(), "a");  // its first parent
  // a has no parent to hand over to. c does not take over although it is still there; the next
  // node added, d, becomes current instead.
  ASSERT_EQ(uif_graph_node_delete("dlg", "g", "a", nullptr, 0), 0);
  EXPECT_EQ(current(), "");  // a root leaves none
  add({"d"});
  EXPECT_EQ(current(), "d");
  intptr_t name = 0;
  uifAttribute ask[] = {{UIF_GA_CURRENT, reinterpret_cast<intptr_t>(&name), 0}};
  ASSERT_EQ(uif_graph_inquire("dlg", "g", ask, 1), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(name), "d");
  uifAttribute missing[] = {{UIF_GA_CURRENT, reinterpret_cast<intptr_t>("zz"), 0}};
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_graph_modify("dlg", "g", missing, 1), 4); });
  EXPECT_NE(err.find("Node <zz> does not exist - cannot be current Node"), std::string::npos);
}

std::vector<std::string>& visited() {
  static std::vector<std::string> names;
  return names;
}

int record_node(const char*, const char*, const char* node, intptr_t, intptr_t) {
  visited().emplace_back(node);
  return 1;
}

// In the diamond, D is written while B is walked, so C finds it done and the order is D, B, C, A.
// In the cycle of A and B, B meets A already entered, which gives B, A.
TEST_F(GraphOpsTest, DescendantsInPostOrderEachOnce) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> links;
    const char* from;
    std::vector<std::string> order;
  } cases[] = {
      {{{"A", "B"}, {"B", "A"}}, "A", {"B", "A"}},
      {{{"A", "B"}, {"A", "C"}, {"B", "D"}, {"C", "D"}}, "A", {"D", "B", "C", "A"}},
      {{{"A", "B"}, {"B", "C"}}, "B", {"C", "B"}},
      {{{"A", "A"}}, "A", {"A"}},
  };
  for (const Case& c : cases) {
    SetUp();
    make_graph();
    add({"A", "B", "C", "D"});
    uif_stderr_of([&] {
      for (auto& l : c.links) link(l.first, l.second);
    });
    visited().clear();
    uifAttribute d[] = {{UIF_GA_DESCENDANTS, 1, 0}};
    EXPECT_EQ(uif_graph_enum_nodes("dlg", "g", c.from, record_node, 0, 0, d, 1), 0);
    EXPECT_EQ(visited(), c.order);
    // A mark left on a node could make a later walk treat it as already visited, so none may
    // remain.
    for (const char* n : {"A", "B", "C", "D"}) EXPECT_EQ(node(n)->flags & UIF_GN_VISITED, 0) << n;
    TearDown();
  }
  dialog_ = nullptr;
}

TEST_F(GraphOpsTest, NodeInquiryArraysAskedTwiceInOneCall) {
  make_graph();
  add({"p", "b", "c", "q"});
  link("p", "b");
  link("p", "c", "pc");
  link("q", "p");
  intptr_t first = 0, second = 0, parents = 0, links = 0, n = 0;
  uifAttribute ask[] = {{UIF_GA_CHILDREN, reinterpret_cast<intptr_t>(&first), 0},
                        {UIF_GA_CHILDREN, reinterpret_cast<intptr_t>(&second), 0},
                        {UIF_GA_PARENTS, reinterpret_cast<intptr_t>(&parents), 0},
                        {UIF_GA_LINKS, reinterpret_cast<intptr_t>(&links), 0},
                        {UIF_GA_NUM_CHILDREN, reinterpret_cast<intptr_t>(&n), 0}};
  ASSERT_EQ(uif_graph_node_inquire("dlg", "g", "p", ask, 5), 0);
  // A repeated request in one call hands out the same array, so the second one must not free or
  // rebuild what the first returned.
  EXPECT_EQ(first, second);
  auto* names = reinterpret_cast<char**>(first);
  EXPECT_STREQ(names[0], "b");
  EXPECT_STREQ(names[1], "c");
  EXPECT_EQ(names[2], nullptr);
  EXPECT_STREQ(reinterpret_cast<char**>(parents)[0], "q");
  auto* link_names = reinterpret_cast<char**>(links);
  // Parent and child links of p share one list, in the order added: p>b, p>c, q>p. A link without
  // a name shows as an empty string, not as null.
  EXPECT_STREQ(link_names[0], "");
  EXPECT_STREQ(link_names[1], "pc");
  EXPECT_STREQ(link_names[2], "");
  EXPECT_EQ(n, 2);
  // A second call replaces the first call's array.
  intptr_t again = 0;
  uifAttribute ask_again[] = {{UIF_GA_CHILDREN, reinterpret_cast<intptr_t>(&again), 0}};
  ASSERT_EQ(uif_graph_node_inquire("dlg", "g", "b", ask_again, 1), 0);
  // b has no children, and the answer is still an array, holding just the closing null. Pointers
  // from the first call must not be read any more.
  EXPECT_EQ(reinterpret_cast<char**>(again)[0], nullptr);
}

// Walks whose callbacks delete the visited item, the next one, or everything.
enum class Deletes { kVisited, kNext, kEverything };

struct WalkContext {
  Deletes deletes;
  std::vector<std::string> order;  // the walk's items in their order
  std::vector<std::string> seen;
};
WalkContext* s_walk = nullptr;

// "a>b" is split at the sign into parent a and child b; text without it is a node name. Links go
// by pair alone, which is enough while a pair has one link.
void delete_item(const std::string& item) {
  auto dash = item.find('>');
  if (dash == std::string::npos) {
    uif_graph_node_delete("dlg", "g", item.c_str(), nullptr, 0);
  } else {
    uif_graph_link_delete("dlg", "g", nullptr, item.substr(0, dash).c_str(),
                          item.substr(dash + 1).c_str(), nullptr, 0);
  }
}

// item is a string of its own, built by the walker before anything is deleted, so it stays valid
// when the node it was named after goes.
void on_item(const std::string& item) {
  s_walk->seen.push_back(item);
  switch (s_walk->deletes) {
    case Deletes::kVisited:
      delete_item(item);
      break;
    case Deletes::kNext:
      // The next item comes from the expected order, not from the engine. Writing i + 1 < size()
      // leaves the last item without a successor and lets an empty order delete nothing, where
      // size() - 1 would wrap.
      for (size_t i = 0; i + 1 < s_walk->order.size(); i++) {
        if (s_walk->order[i] == item) delete_item(s_walk->order[i + 1]);
      }
      break;
    case Deletes::kEverything:
      for (const char* n : {"a", "b", "c", "d"}) uif_graph_node_delete("dlg", "g", n, nullptr, 0);
      break;
  }
}

int node_walker(const char*, const char*, const char* node, intptr_t, intptr_t) {
  on_item(node);
  return 1;
}

int link_walker(const char*, const char*, const char*, uifGraphNode* parent, uifGraphNode* child,
                intptr_t, intptr_t) {
  on_item(std::string(parent->name) + ">" + child->name);
  return 1;
}

// With kNext a visited item removes its successor, so the walk sees every other one: a deletes b,
// c deletes d, leaving a, c. The descendant walk goes d, c, b, a, so d deletes c and b is still
// reached. Deleting all nodes takes their links too, which ends the link walks after a>b.
TEST_F(GraphOpsTest, WalksSurviveCallbacksThatDelete) {
  enum Walk { kAllNodes, kDescendants, kAllLinks, kLinksOfA };
  struct Case {
    Walk walk;
    Deletes deletes;
    std::vector<std::string> seen;
  } cases[] = {
      {kAllNodes, Deletes::kVisited, {"a", "b", "c", "d"}},
      {kAllNodes, Deletes::kNext, {"a", "c"}},
      {kAllNodes, Deletes::kEverything, {"a"}},
      {kDescendants, Deletes::kVisited, {"d", "c", "b", "a"}},
      {kDescendants, Deletes::kNext, {"d", "b"}},
      {kDescendants, Deletes::kEverything, {"d"}},
      {kAllLinks, Deletes::kVisited, {"a>b", "a>c", "b>c", "c>d"}},
      {kAllLinks, Deletes::kNext, {"a>b", "b>c"}},
      {kAllLinks, Deletes::kEverything, {"a>b"}},
      {kLinksOfA, Deletes::kVisited, {"a>b", "a>c"}},
      {kLinksOfA, Deletes::kNext, {"a>b"}},
      {kLinksOfA, Deletes::kEverything, {"a>b"}},
  };
  // Indexed by Walk, so the rows must keep the order of its enumerators.
  const std::vector<std::string> orders[] = {
      {"a", "b", "c", "d"}, {"d", "c", "b", "a"}, {"a>b", "a>c", "b>c", "c>d"}, {"a>b", "a>c"}};
  for (const Case& c : cases) {
    SetUp();
    make_graph();
    add({"a", "b", "c", "d"});
    link("a", "b");
    link("a", "c");
    link("b", "c");
    link("c", "d");
    WalkContext context{c.deletes, orders[c.walk], {}};
    s_walk = &context;
    uifAttribute d[] = {{UIF_GA_DESCENDANTS, 1, 0}};
    uif_stderr_of([&] {
      switch (c.walk) {
        case kAllNodes:
          uif_graph_enum_nodes("dlg", "g", nullptr, node_walker, 0, 0, nullptr, 0);
          break;
        case kDescendants:
          uif_graph_enum_nodes("dlg", "g", "a", node_walker, 0, 0, d, 1);
          break;
        case kAllLinks:
          uif_graph_enum_links("dlg", "g", nullptr, link_walker, 0, 0, nullptr, 0);
          break;
        case kLinksOfA:
          uif_graph_enum_links("dlg", "g", "a", link_walker, 0, 0, nullptr, 0);
          break;
      }
    });
    EXPECT_EQ(context.seen, c.seen)
        << "walk " << c.walk << " deletes " << static_cast<int>(c.deletes);
    // context ends with this pass, so the pointer is cleared.
    s_walk = nullptr;
    TearDown();
  }
  dialog_ = nullptr;
}

TEST_F(GraphOpsTest, LinkWalkSelectors) {
  make_graph();
  add({"p", "n", "c"});
  link("p", "n");
  link("n", "c");
  struct Case {
    std::vector<int32_t> ids;
    std::vector<std::string> seen;
  } cases[] = {
      {{UIF_GA_CHILD_LINKS}, {"n>c"}},
      {{UIF_GA_PARENT_LINKS}, {"p>n"}},
      {{}, {"p>n", "n>c"}},
      {{UIF_GA_CHILD_LINKS, UIF_GA_PARENT_LINKS}, {"p>n", "n>c"}},
  };
  for (const Case& c : cases) {
    // kNext with an empty order deletes nothing, so the same graph serves the four cases.
    WalkContext context{Deletes::kNext, {}, {}};
    s_walk = &context;
    std::vector<uifAttribute> attrs;
    for (int32_t id : c.ids) attrs.push_back({id, 1, 0});
    // No selector asks for both sides, the same as both selectors. The links come in n's list
    // order, p>n first, even when the child selector is given first.
    EXPECT_EQ(uif_graph_enum_links("dlg", "g", "n", link_walker, 0, 0, attrs.data(),
                                   static_cast<int32_t>(attrs.size())),
              0);
    EXPECT_EQ(context.seen, c.seen);
  }
  s_walk = nullptr;
}

TEST_F(GraphOpsTest, EllipsisFollowsChildrenUnlessExpanded) {
  make_graph({{UIF_GA_INDICATE_CHILDREN, 1, 0}});
  add({"p", "c"});
  EXPECT_FALSE(_uif_graph_node_has_ellipsis(node("p")));
  link("p", "c");
  EXPECT_TRUE(_uif_graph_node_has_ellipsis(node("p")));
  // The link makes p wider at once: one letter plus three dots at 8 each plus 6 is 38, where "p"
  // alone would take 14.
  EXPECT_EQ(node("p")->width, 8 * (1 + 3) + 6);  // measured again with "..."
  _uif_graph_expand_node(node("p"));
  EXPECT_FALSE(_uif_graph_node_has_ellipsis(node("p")));
  _uif_graph_collapse_node(node("p"));
  EXPECT_TRUE(_uif_graph_node_has_ellipsis(node("p")));
  // c has no children, so the flag alone brings out the ellipsis.
  uifAttribute may[] = {{UIF_GA_MAY_HAVE_CHILDREN, 1, 0}};
  ASSERT_EQ(uif_graph_node_modify("dlg", "g", "c", may, 1), 0);
  EXPECT_TRUE(_uif_graph_node_has_ellipsis(node("c")));
}

}  // namespace

namespace {

uifComponent* s_seen_dispatching = nullptr;

// Samples the dispatching component while the callback runs; the test compares it with the graph
// afterwards.
void note_dispatching(void*, intptr_t, uifCallbackInfo*) {
  s_seen_dispatching = _uif_dispatching_component();
}

TEST_F(GraphOpsTest, EventsGoThroughTheCentralDispatch) {
  make_graph();
  add({"a", "b"});
  auto* node = static_cast<uifCallbackNode*>(getmem(sizeof(uifCallbackNode)));
  *node = uifCallbackNode{UIF_REASON_SELECT, note_dispatching, nullptr, 0, graph_->callbacks, 1, 0};
  graph_->callbacks = node;
  s_seen_dispatching = nullptr;
  graph_events().clear();
  uif_stderr_of([&] { EXPECT_EQ(click("a"), 1); });
  EXPECT_EQ(s_seen_dispatching, graph_);
  ASSERT_EQ(graph_events().size(), 1u);
  EXPECT_EQ(graph_events()[0].names, (std::vector<std::string>{"a"}));
  // An insensitive graph's clicks still select, but reach no callback.
  graph_->sensitive = 0;
  graph_events().clear();
  std::string err = uif_stderr_of([&] { EXPECT_EQ(click("b"), 1); });
  EXPECT_TRUE(graph_events().empty());
  EXPECT_NE(err.find("Component is either not sensitive or not visible (g@dlg)"),
            std::string::npos)
      << err;
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
