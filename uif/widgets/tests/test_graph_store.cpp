// Graph storage: node blocks and slot reuse, the name hash, child orders,
// link look-up, self-links, node types and the refusals.
#include <gtest/gtest.h>

#include "uif/uifsrc/uifcallback.h"
#include "uif/widgets/tests/graph_fixture.h"

namespace {

class GraphStoreTest : public GraphTest {};

TEST_F(GraphStoreTest, FiftyFirstNodeOpensSecondBlockAndFreedSlotsComeFirst) {
  uifGraphTop* t = make_graph();
  uif_stderr_of([&] {
    // n0 to n49 take exactly the 50 slots of the first block, so the free list is empty and the
    // next add has to open a block.
    for (int i = 0; i < 50; i++) add({("n" + std::to_string(i)).c_str()});
  });
  EXPECT_EQ(t->node_block_count, 1);
  EXPECT_EQ(t->node_slots, 50);
  EXPECT_EQ(t->free_nodes, nullptr);
  add({"n50"});
  ASSERT_EQ(t->node_block_count, 2);
  EXPECT_EQ(t->node_slots, 100);
  EXPECT_EQ(t->node_blocks->next->number, 2);
  EXPECT_EQ(t->node_blocks->next->slot_count, 50);
  EXPECT_EQ(t->node_blocks->next->kind, UIF_GBLOCK_NODE);
  EXPECT_EQ(t->node_count, 51);
  uifGraphNode* freed = node("n7");
  ASSERT_EQ(uif_graph_node_delete("dlg", "g", "n7", nullptr, 0), 0);
  add({"again"});
  // The same address shows that the freed slot is used again instead of one of the 49 untouched
  // ones in the second block.
  EXPECT_EQ(node("again"), freed);
  EXPECT_EQ(t->node_block_count, 2);
}

// The fourth node opens a block of 2 after the 3 initial slots, giving 5. The second link goes
// past the single initial slot, and as no link increment is given, the default of 50 applies.
TEST_F(GraphStoreTest, BlockSizesFollowTheCreateAttributes) {
  uifGraphTop* t = make_graph(
      {{UIF_GA_INITIAL_NODES, 3, 0}, {UIF_GA_INCREMENT_NODES, 2, 0}, {UIF_GA_INITIAL_LINKS, 1, 0}});
  add({"a", "b", "c", "d"});
  EXPECT_EQ(t->node_block_count, 2);
  EXPECT_EQ(t->node_slots, 5);
  link("a", "b");
  link("a", "c");
  EXPECT_EQ(t->link_block_count, 2);
  EXPECT_EQ(t->link_slots, 1 + 50);
}

// The hash carries a remainder: "A" gives 65 % 31 = 3, then "B" gives (3 * 64 + 66) % 31 = 10.
// Byte 0xff counts as -1, which as uint32_t is 4294967295 and leaves 3; taken as 255 it would
// leave 7. An empty name goes to bucket 0.
TEST(GraphHash, BytesCountSigned) {
  struct Case {
    const char* name;
    uint32_t bucket;
  } cases[] = {{"A", 65 % 31}, {"AB", (3 * 64 + 66) % 31}, {"\xff", 3}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(_uif_graph_hash(c.name), c.bucket) << c.name;
}

// The children of p in list order after adding them in the given order.
std::vector<std::string> children_in_order(uifGraphTop* t) {
  std::vector<std::string> names;
  uifGraphNode* p = _uif_graph_find_node(t, "p");
  // p is the parent in the links read here, so the first one is the header's parent_next. The walk
  // ends when it comes back to the header, at once if p has no links.
  for (uifGraphLink* e = p->links.parent_next; e != &p->links; e = _uif_graph_next_link(p, e)) {
    names.emplace_back(e->child->name);
  }
  return names;
}

// Alphabetical order ignores case at first: "abc" precedes "ABD" because c comes before d, while
// by byte value A (65) precedes a (97). Names equal but for case put the capital first, whichever
// was added first.
TEST_F(GraphStoreTest, ChildOrders) {
  struct Case {
    int32_t order;
    std::vector<const char*> added;
    std::vector<std::string> listed;
  } cases[] = {
      {UIF_GORDER_ALPHA, {"ABD", "abc"}, {"abc", "ABD"}},
      {UIF_GORDER_ASCII, {"abc", "ABD"}, {"ABD", "abc"}},
      {UIF_GORDER_ALPHA, {"a", "A"}, {"A", "a"}},
      {UIF_GORDER_ALPHA, {"A", "a"}, {"A", "a"}},
      {UIF_GORDER_END, {"z", "b", "m"}, {"z", "b", "m"}},
      {UIF_GORDER_START, {"z", "b", "m"}, {"m", "b", "z"}},
  };
  for (const Case& c : cases) {
    SetUp();
    uifGraphTop* t = make_graph({{UIF_GA_CHILD_ORDER, c.order, 0}});
    add({"p"});
    for (const char* name : c.added) {
      add({name});
      link("p", name);
    }
    EXPECT_EQ(children_in_order(t), c.listed) << "order " << c.order;
    TearDown();
  }
  dialog_ = nullptr;
}

// Sorting goes by the name at the other end of the link, whichever side that is. c's list starts
// as b, x, and the child d then goes between the two parents.
TEST_F(GraphStoreTest, ParentSideOfAlphabeticalOrder) {
  make_graph({{UIF_GA_CHILD_ORDER, UIF_GORDER_ALPHA, 0}});
  add({"c", "x", "b"});
  link("x", "c");
  link("b", "c");
  uifGraphNode* c = node("c");
  std::vector<std::string> parents;
  for (uifGraphLink* e = _uif_graph_next_link(c, &c->links); e != &c->links;
       e = _uif_graph_next_link(c, e)) {
    parents.emplace_back(e->parent->name);
  }
  EXPECT_EQ(parents, (std::vector<std::string>{"b", "x"}));
  // Child and parent links share the one list and its order.
  add({"d"});
  link("c", "d");
  std::vector<std::string> others;
  for (uifGraphLink* e = _uif_graph_next_link(c, &c->links); e != &c->links;
       e = _uif_graph_next_link(c, e)) {
    others.emplace_back(e->parent == c ? e->child->name : e->parent->name);
  }
  EXPECT_EQ(others, (std::vector<std::string>{"b", "d", "x"}));
}

// Refusal is a return of 0, and the insertion hook keeps its default, which appends. A new order
// over existing nodes could leave lists partly sorted by the old one.
TEST_F(GraphStoreTest, ChildOrderCannotChangeWithNodes) {
  uifGraphTop* t = make_graph();
  add({"a"});
  std::string err = uif_stderr_of([&] { EXPECT_EQ(_uif_graph_set_childorder(t, 1), 0); });
  EXPECT_NE(err.find("_uif_graph_set_childorder: Cannot change, there are active nodes"),
            std::string::npos);
  EXPECT_EQ(t->insert_link, &_uif_graph_link_link_end);
}

TEST_F(GraphStoreTest, UnknownChildOrderKeepsTheHook) {
  uifGraphTop* t = make_graph();
  std::string err = uif_stderr_of([&] { EXPECT_EQ(_uif_graph_set_childorder(t, 7), 0); });
  EXPECT_NE(err.find("_uif_graph_set_childorder: Unknown child order flag 7"), std::string::npos);
  EXPECT_EQ(t->insert_link, &_uif_graph_link_link_end);
}

TEST_F(GraphStoreTest, LinkLookupByPairAndName) {
  uifGraphTop* t = make_graph();
  add({"a", "b"});
  link("a", "b");
  link("a", "b", "named");  // a named one besides an unnamed one is accepted
  uifGraphNode* a = node("a");
  uifGraphNode* b = node("b");
  uifGraphLink* named = _uif_graph_find_link(t, a, b, "named");
  ASSERT_NE(named, nullptr);
  EXPECT_STREQ(named->name, "named");
  uifGraphLink* first = _uif_graph_find_link(t, a, b, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, nullptr);  // the first of the pair in the parent's list
  EXPECT_NE(first, named);
  EXPECT_EQ(_uif_graph_find_link(t, a, b, "other"), nullptr);
  // Look-up has a direction: a>b is no link from b to a.
  EXPECT_EQ(_uif_graph_find_link(t, b, a, nullptr), nullptr);
  // The unnamed add clashes with either link of the pair, the named one with its namesake. Neither
  // attempt may leave a trace in the counts checked below.
  std::string err = uif_stderr_of([&] {
    EXPECT_EQ(uif_graph_link_add("dlg", "g", nullptr, nullptr, "a", "b", nullptr, 0), 4);
    EXPECT_EQ(uif_graph_link_add("dlg", "g", "named", nullptr, "a", "b", nullptr, 0), 4);
  });
  EXPECT_NE(
      err.find(
          "_uif_graph_add_link: Link <Null> (Or one with no name) exists between nodes <a> & <b>"),
      std::string::npos);
  EXPECT_EQ(t->link_count, 2);
  EXPECT_EQ(a->child_count, 2);
  EXPECT_EQ(b->parent_count, 2);
}

// The link counts as one child and one parent, yet the node reports a single link: 1 + 1 less the
// self_count of 1.
TEST_F(GraphStoreTest, SelfLinkCountsOnceEach) {
  make_graph();
  add({"s"});
  uif_stderr_of([&] { link("s", "s"); });
  uifGraphNode* s = node("s");
  EXPECT_EQ(s->child_count, 1);
  EXPECT_EQ(s->parent_count, 1);
  EXPECT_EQ(s->self_count, 1);
  intptr_t links = 0;
  uifAttribute ask[] = {{UIF_GA_NUM_LINKS, reinterpret_cast<intptr_t>(&links), 0}};
  EXPECT_EQ(uif_graph_node_inquire("dlg", "g", "s", ask, 1), 0);
  EXPECT_EQ(links, 1);
  uifGraphLink* self = s->links.parent_next;
  // A self-link hangs in its node's list by the parent side alone. Joined by the child side as
  // well, it would be met twice in one walk.
  EXPECT_EQ(self->child_next, nullptr);
  EXPECT_EQ(self->child_prev, nullptr);
  ASSERT_EQ(uif_graph_link_delete("dlg", "g", nullptr, "s", "s", nullptr, 0), 0);
  EXPECT_EQ(s->child_count + s->parent_count + s->self_count, 0);
  // An empty list is a header that points to itself.
  EXPECT_EQ(s->links.parent_next, &s->links);
}

TEST_F(GraphStoreTest, Refusals) {
  uifGraphTop* t = make_graph();
  add({"a", "b"});
  link("a", "b");
  uifGraphNode* a = node("a");
  struct Case {
    const char* what;
    std::function<int()> call;
    int result;
    const char* message;
  } cases[] = {
      {"release linked node", [&] { return _uif_graph_release_node(t, a); }, 0,
       "_uif_graph_release_node: Link db not empty (<a> - p=0 c=1)"},
      {"release default type", [&] { return _uif_graph_release_node_type(t->types, 0); }, 0,
       "Cannot delete default Node Type: Nodes are in use"},
      {"delete default type", [&] { return _uif_graph_delete_node_type(t->types, 1); }, 0,
       "_uif_graph_delete_node_type: May not delete default"},
      {"null node name",
       [&] { return _uif_graph_add_node(t, nullptr, nullptr, nullptr, nullptr, 0) != nullptr; }, 0,
       "_uif_graph_add_node: No name given for Node"},
      {"empty node name",
       [&] { return _uif_graph_add_node(t, "", nullptr, nullptr, nullptr, 0) != nullptr; }, 0,
       "_uif_graph_add_node: Node name of zero length"},
      {"existing node",
       [&] { return _uif_graph_add_node(t, "a", nullptr, nullptr, nullptr, 0) != nullptr; }, 0,
       "_uif_graph_add_node: Node named <a> already exists"},
      {"unknown node type",
       [&] { return _uif_graph_add_node(t, "c", nullptr, "Nope", nullptr, 0) != nullptr; }, 0,
       "_uif_graph_alloc_node: NodeType <Nope> unknown"},
      {"null type name",
       [&] { return _uif_graph_add_node_type(t, nullptr, nullptr, 0) != nullptr; }, 0,
       "_uif_graph_add_node_type: No name for node type"},
      {"unknown selection policy", [&] { return _uif_graph_set_selpol(t, 9); }, 0,
       "_uif_graph_set_selpol: Unknown policy flag 9"},
      {"unlink header link", [&] { return _uif_graph_unlink_link(&a->links); }, 0,
       "_uif_graph_unlink_link: Unlinking header"},
      {"offspring kind",
       [&] {
         char** place = nullptr;
         return make_offspring_array(a, &place, 4) != nullptr;
       },
       0, "make_offspring_array: Bad flag"},
      {"link walk selector",
       [&] { return _uif_graph_process_links_of_node(t, a, 379, "dlg", "g", nullptr, 0, 0); }, 0,
       "_uif_graph_process_links_of_node: illegal flag 379"},
      {"add existing type",
       [&] {
         // The first add must succeed for the second to run, so the message in this row proves
         // that the second was refused.
         return _uif_graph_add_node_type(t, "T", nullptr, 0) != nullptr &&
                _uif_graph_add_node_type(t, "T", nullptr, 0) != nullptr;
       },
       0, "_uif_graph_add_node_type: Node type of name <T> already exists"},
  };
  // The rows share one graph, so the counts are taken afresh before each call and a row must not
  // change them. The last row is exempt for types, because its first add stays.
  for (const Case& c : cases) {
    int32_t nodes = t->node_count, links = t->link_count, types = t->type_count;
    std::string err = uif_stderr_of([&] { EXPECT_EQ(c.call(), c.result) << c.what; });
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(t->node_count, nodes) << c.what;
    EXPECT_EQ(t->link_count, links) << c.what;
    if (std::string(c.what) != "add existing type") {
      EXPECT_EQ(t->type_count, types) << c.what;
    }
  }
  EXPECT_EQ(a->child_count, 1);
  EXPECT_EQ(t->policy, UIF_GSEL_MULTIPLE);
}

TEST_F(GraphStoreTest, ReleasingATypeMovesItsNodesToTheDefault) {
  uifGraphTop* t = make_graph();
  ZelWchar prefix[] = u"<";
  uifAttribute texts[] = {{UIF_GA_PREFIX, reinterpret_cast<intptr_t>(prefix), 0}};
  uifGraphNodeType* folder = _uif_graph_add_node_type(t, "Folder", texts, 1);
  ASSERT_NE(folder, nullptr);
  ASSERT_EQ(uif_graph_node_add("dlg", "g", "f", nullptr, "Folder", nullptr, 0), 0);
  EXPECT_EQ(node("f")->type, folder);
  EXPECT_EQ(std::u16string(_uif_graph_get_node_prefix(node("f"))), u"<");
  // Deleting is refused with 0 while a node uses the type; releasing moves f to the default type
  // and returns 1. folder is not to be used after that.
  std::string err = uif_stderr_of([&] { EXPECT_EQ(_uif_graph_delete_node_type(folder, 0), 0); });
  EXPECT_NE(
      err.find(
          "_uif_graph_delete_node_type: There are node on Node type queue - Node type not deleted"),
      std::string::npos);
  err = uif_stderr_of([&] { EXPECT_EQ(_uif_graph_release_node_type(folder, 0), 1); });
  EXPECT_NE(err.find("_uif_graph_release_node_type: node queue not empty. Moving to default"),
            std::string::npos);
  EXPECT_EQ(node("f")->type, t->types);
  EXPECT_EQ(t->types->count, 1);
  EXPECT_EQ(t->type_count, 1);
  // The prefix belonged to the type, so f loses it with the move, and the default type has none.
  EXPECT_EQ(_uif_graph_get_node_prefix(node("f")), nullptr);
}

TEST_F(GraphStoreTest, DestroyWarnsOfTheDefaultTypeAndFreesEverything) {
  make_graph();
  add({"a", "b", "c"});
  link("a", "b");
  link("b", "c");
  // Destroying the dialog takes the graph with it. The message about the default type is expected
  // here, since that type stays in place until the graph goes.
  std::string err = uif_stderr_of([&] { _uif_destroy_device(dialog_, UIF_SPACE_LIVE); });
  dialog_ = nullptr;
  EXPECT_NE(err.find("unlink_node_type: Unlinking default node type"), std::string::npos);
  EXPECT_EQ(graph_log_count("destroy g"), 1);
  EXPECT_EQ(fake_graph_windows(), 0);
}

TEST_F(GraphStoreTest, UserDataIsReleasedWithNamesOfTheNode) {
  // Static, so the lambda can reach it without a capture; a lambda with captures could not be
  // turned into the function pointer by the + below. It outlives the test body, hence the clear().
  static std::vector<std::string> released;
  released.clear();
  auto release = [](char* device, char* component, char* node, intptr_t data) {
    released.push_back(std::string(device) + "/" + component + "/" + node + "=" +
                       std::to_string(data));
  };
  make_graph({{UIF_GA_USER_DATA_FUNC, reinterpret_cast<intptr_t>(+release), 0}});
  uifAttribute data[] = {{UIF_GA_USER_DATA, 42, 0}};
  ASSERT_EQ(uif_graph_node_add("dlg", "g", "a", nullptr, nullptr, data, 1), 0);
  // Replacing the value releases the old one, 42; deleting the node then releases 7. Each value is
  // thus handed back once, along with the names.
  uifAttribute replace[] = {{UIF_GA_USER_DATA, 7, 0}};
  ASSERT_EQ(uif_graph_node_modify("dlg", "g", "a", replace, 1), 0);
  ASSERT_EQ(uif_graph_node_delete("dlg", "g", "a", nullptr, 0), 0);
  EXPECT_EQ(released, (std::vector<std::string>{"dlg/g/a=42", "dlg/g/a=7"}));
}

// Without a release function the engine cannot free the value, so it reports it and still deletes
// the node with 0.
TEST_F(GraphStoreTest, UserDataWithoutAReleaseFunctionIsReported) {
  make_graph();
  uifAttribute data[] = {{UIF_GA_USER_DATA, 42, 0}};
  ASSERT_EQ(uif_graph_node_add("dlg", "g", "a", nullptr, nullptr, data, 1), 0);
  std::string err =
      uif_stderr_of([&] { EXPECT_EQ(uif_graph_node_delete("dlg", "g", "a", nullptr, 0), 0); });
  EXPECT_NE(err.find("Possible memory leak: Node <a> has user data at destroy time"),
            std::string::npos);
  EXPECT_EQ(node("a"), nullptr);
}

TEST_F(GraphStoreTest, RegistrationFillsTheGraphRowAndItsHooks) {
  EXPECT_EQ(_uif_class_create(UIF_GRAPH), &_uifGraphCreate);
  EXPECT_EQ(_uif_class_destroy(UIF_GRAPH), &_uifGraphDestroy);
  EXPECT_TRUE(_uif_class_has_reason(UIF_GRAPH, UIF_REASON_ACTIVATE));
  EXPECT_TRUE(_uif_class_has_reason(UIF_GRAPH, UIF_REASON_SELECT));
  make_graph({{UIF_GA_SELECTION_POLICY, UIF_GSEL_SINGLE, 0}});
  // Adding a selects it under Single, so the selection of b below has something to replace.
  add({"a", "b"});
  EXPECT_EQ(_uif_ext_find_node(graph_, "b"), node("b"));
  EXPECT_EQ(_uif_ext_find_node(graph_, "zz"), nullptr);
  EXPECT_EQ(_uif_ext_select_node(graph_, node("b")), 1);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"b"}));  // under Single, alone
  // Clearing through this hook empties the selection even under Single, where the modify call
  // refuses to unselect the current node.
  EXPECT_EQ(_uif_ext_clear_node_selection(graph_), 1);
  EXPECT_TRUE(selected_names().empty());
  // Drops the entries made so far, so the two calls below stand alone.
  graph_log_clear();
  EXPECT_EQ(graph_->widget->manage(graph_->widget->handle, graph_), 1);
  EXPECT_EQ(graph_->widget->unmanage(graph_->widget->handle, graph_), 1);
  EXPECT_EQ(graph_log(), (std::vector<std::string>{"manage", "unmanage"}));
}

TEST_F(GraphStoreTest, OtherGraphAttributesGoToTheWindow) {
  uifGraphTop* t = make_graph();
  // The graph keeps the increment itself and passes 65 on; the log shows the second entry alone
  // reaching the window.
  uifAttribute set[] = {{UIF_GA_INCREMENT_NODES, 7, 0}, {65, 120, 0}};
  EXPECT_EQ(uif_graph_modify("dlg", "g", set, 2), 0);
  EXPECT_EQ(t->node_increment, 7);
  EXPECT_EQ(graph_log(), (std::vector<std::string>{"standard modify 65"}));
  // held starts at -1, so the 0 at the end shows that an answer was written.
  intptr_t focus = 0, increment = 0, held = -1;
  uifAttribute ask[] = {{UIF_GA_FOCUS, reinterpret_cast<intptr_t>(&focus), 0},
                        {UIF_GA_INCREMENT_NODES, reinterpret_cast<intptr_t>(&increment), 0},
                        {UIF_GA_HOLD, reinterpret_cast<intptr_t>(&held), 0}};
  EXPECT_EQ(uif_graph_inquire("dlg", "g", ask, 3), 0);
  EXPECT_EQ(reinterpret_cast<void*>(focus), t->window);
  EXPECT_EQ(increment, 7);
  EXPECT_EQ(held, 0);
}

}  // namespace
