// The public Graph calls: name lengths, missing nodes and components, the
// parameter combinations of the walks, link calls and selection lists.
#include <gtest/gtest.h>

#include <functional>

#include "uif/uifsrc/uifconv.h"
#include "uif/widgets/tests/graph_fixture.h"

namespace {

// Drives the public Graph calls by dialog and component name and checks three things together: the
// return code, the text on stderr and the state left in the graph. Success is 0 and refusal is 4,
// while a warning can come with either. Tests build their graph with the base fixture's
// make_graph, add and link, then act inside uif_stderr_of when a diagnostic is expected. Attribute
// arrays carry values inward for modify calls, and addresses to be written through for inquire
// calls.
class GraphApiTest : public GraphTest {};

// Tests both sides of the limit: 255 bytes are accepted and 256 refused.
TEST_F(GraphApiTest, NodeNamesUpTo255Bytes) {
  make_graph();
  std::string longest(255, 'x');
  EXPECT_EQ(uif_graph_node_add("dlg", "g", longest.c_str(), nullptr, nullptr, nullptr, 0), 0);
  std::string too_long(256, 'y');
  std::string err = uif_stderr_of([&] {
    EXPECT_EQ(uif_graph_node_add("dlg", "g", too_long.c_str(), nullptr, nullptr, nullptr, 0), 4);
  });
  EXPECT_NE(err.find("uif_graph_node_add: Node name too long (Len=256, Max=255)"),
            std::string::npos);
  // Only the first name was added; the refused call leaves no partly made node behind.
  EXPECT_EQ(top()->node_count, 1);
}

// Each walk in these tests that is given this callback or count_link is expected to be refused, so
// the two serve as valid arguments and their results are not checked.
int count_node(const char*, const char*, const char*, intptr_t, intptr_t) { return 1; }
int count_link(const char*, const char*, const char*, uifGraphNode*, uifGraphNode*, intptr_t,
               intptr_t) {
  return 1;
}

// Runs one table of bad calls against a small graph. Each must return 4, print its message with
// the right severity and leave the graph as it was.
TEST_F(GraphApiTest, ErrorsOfTheCalls) {
  make_graph();
  add({"a", "b"});
  // The link is unnamed and runs from a to b. Looking for "l" between a and b fails on the name,
  // and looking for an unnamed link from b to a fails on the direction.
  link("a", "b");
  // Descendants need a starting node and a starting node needs descendants, so the node walk is
  // tried with each one alone. The link walk is refused for child or parent links without a node.
  uifAttribute desc[] = {{UIF_GA_DESCENDANTS, 1, 0}};
  uifAttribute child_links[] = {{UIF_GA_CHILD_LINKS, 1, 0}};
  uifAttribute parent_links[] = {{UIF_GA_PARENT_LINKS, 1, 0}};
  struct Case {
    // Stored as a function so that the call runs later, inside the stderr capture.
    std::function<int()> call;
    const char* message;
    int32_t kind;  // the diagnostic's kind: 1 warning, 2 error
  } cases[] = {
      {[&] { return uif_graph_enum_nodes("dlg", "g", nullptr, count_node, 0, 0, desc, 1); },
       "uif_graph_enum_nodes: unsupported combination of parameters: Node name NULL but "
       "UIFgraphProcessDescendants specified",
       2},
      {[&] { return uif_graph_enum_nodes("dlg", "g", "a", count_node, 0, 0, nullptr, 0); },
       "uif_graph_enum_nodes: unsupported combination of parameters: Node name not NULL but "
       "UIFgraphProcessDescendants not specified",
       2},
      {[&] { return uif_graph_enum_nodes("dlg", "g", "zz", count_node, 0, 0, desc, 1); },
       "uif_graph_enum_nodes: Node <zz> not found", 2},
      {[&] { return uif_graph_enum_links("dlg", "g", nullptr, count_link, 0, 0, child_links, 1); },
       "uif_graph_enum_links: unsupported combination of parameters: Node name NULL but "
       "UIFgraphProcessChildLinks specified",
       2},
      {[&] { return uif_graph_enum_links("dlg", "g", nullptr, count_link, 0, 0, parent_links, 1); },
       "uif_graph_enum_links: unsupported combination of parameters: Node name NULL but "
       "UIFgraphProcessParentLinks specified",
       2},
      {[&] { return uif_graph_enum_links("dlg", "g", "zz", count_link, 0, 0, nullptr, 0); },
       "uif_graph_enum_links: Node <zz> not found", 2},
      {[&] { return uif_graph_node_delete("dlg", "g", "zz", nullptr, 0); },
       "uif_graph_node_delete: Node <zz> not found", 1},
      {[&] { return uif_graph_node_modify("dlg", "g", "zz", nullptr, 0); },
       "uif_graph_node_modify: Node <zz> not found", 2},
      {[&] { return uif_graph_node_inquire("dlg", "g", "zz", nullptr, 0); },
       "uif_graph_node_inquire: Node <zz> not found", 2},
      {[&] { return uif_graph_link_add("dlg", "g", nullptr, nullptr, "zz", "b", nullptr, 0); },
       "uif_graph_link_add: Parent Node <zz> not found", 2},
      {[&] { return uif_graph_link_add("dlg", "g", nullptr, nullptr, "a", "zz", nullptr, 0); },
       "uif_graph_link_add: Child Node <zz> not found", 2},
      {[&] { return uif_graph_link_delete("dlg", "g", "l", "a", "b", nullptr, 0); },
       "uif_graph_link_delete: Link <l> not found between nodes <a> & <b>", 2},
      {[&] { return uif_graph_link_delete("dlg", "g", nullptr, "b", "a", nullptr, 0); },
       "uif_graph_link_delete: Link <Null> not found between nodes <b> & <a>", 2},
      {[&] { return uif_graph_link_modify("dlg", "g", nullptr, "zz", "a", nullptr, 0); },
       "uif_graph_link_modify: Parent Node <zz> not found", 2},
      {[&] { return uif_graph_link_inquire("dlg", "g", nullptr, "a", "zz", nullptr, 0); },
       "uif_graph_link_inquire: Child Node <zz> not found", 2},
      {[&] { return uif_graph_node_add("dlg", "nothere", "c", nullptr, nullptr, nullptr, 0); },
       "uif_graph_node_add on wrong/missing component (dlg,nothere)", 2},
      {[&] { return uif_graph_modify("nodlg", "g", nullptr, 0); },
       "uif_graph_modify on wrong/missing component (nodlg,g)", 2},
      {[&] { return uif_graph_inquire("dlg", "dlg", nullptr, 0); },
       "uif_graph_inquire on wrong/missing component (dlg,dlg)", 2},
  };
  // Counts are taken before the loop, so a case that adds or deletes something by mistake shows up
  // afterwards.
  int32_t nodes = top()->node_count, links = top()->link_count;
  for (const Case& c : cases) {
    std::string err = uif_stderr_of([&] { EXPECT_EQ(c.call(), 4) << c.message; });
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // Severity is separate from the return code: deleting a missing node prints only a warning but
    // still returns 4.
    EXPECT_NE(err.find(c.kind == 1 ? "UIF WARNING: " : "UIF *ERROR*: "), std::string::npos) << err;
  }
  EXPECT_EQ(top()->node_count, nodes);
  EXPECT_EQ(top()->link_count, links);
}

// A null array with a nonzero count, such as 3, must be treated as no attributes, not read and not
// refused. The node added first is the one modified and deleted later.
TEST_F(GraphApiTest, MissingAttributeArrayCountsAsNone) {
  make_graph();
  EXPECT_EQ(uif_graph_node_add("dlg", "g", "a", nullptr, nullptr, nullptr, 3), 0);
  EXPECT_EQ(uif_graph_node_modify("dlg", "g", "a", nullptr, 2), 0);
  EXPECT_EQ(uif_graph_modify("dlg", "g", nullptr, 1), 0);
  EXPECT_EQ(uif_graph_node_delete("dlg", "g", "a", nullptr, 5), 0);
}

// An attribute that is not supported is reported, but the rest of the call still takes effect and
// returns 0.
TEST_F(GraphApiTest, UnsupportedAttributesWarnButDoNotFail) {
  make_graph();
  add({"a", "b"});
  link("a", "b");
  uifAttribute offspring[] = {{UIF_GA_DELETE_OFFSPRING, 1, 0}};
  std::string err =
      uif_stderr_of([&] { EXPECT_EQ(uif_graph_node_delete("dlg", "g", "b", offspring, 1), 0); });
  EXPECT_NE(err.find("UIFgraphDeleteOffspring unsupported"), std::string::npos);
  // The delete itself was carried out in spite of the warning.
  EXPECT_EQ(node("b"), nullptr);
  EXPECT_NE(node("a"), nullptr);  // the children and parents stay
  // The message prints the attribute number in hexadecimal, so 999 appears as 3e7.
  uifAttribute odd[] = {{999, 1, 0}};
  err = uif_stderr_of([&] { EXPECT_EQ(uif_graph_node_modify("dlg", "g", "a", odd, 1), 0); });
  EXPECT_NE(err.find("_uif_graph_modify_node: Unsupported attribute %x3e7"), std::string::npos);
}

// Link selection has to be turned on when the graph is made; LinkSelectionDisabled shows the
// refusal without it.
TEST_F(GraphApiTest, LinkSelectionsGiveThreeNamesPerLink) {
  make_graph({{UIF_GA_LINK_SELECT, 1, 0}});
  add({"a", "b", "c"});
  link("a", "b", "ab");
  link("b", "c");
  uifAttribute on[] = {{UIF_GA_LINK_STATE, 1, 0}};
  // The links are selected in the reverse of the order they were added, so the result shows that
  // the list follows selection order.
  ASSERT_EQ(uif_graph_link_modify("dlg", "g", nullptr, "b", "c", on, 1), 0);
  ASSERT_EQ(uif_graph_link_modify("dlg", "g", "ab", "a", "b", on, 1), 0);
  char** names = nullptr;
  int32_t count = -1;
  ASSERT_EQ(uif_graph_get_link_selections("dlg", "g", &names, &count), 0);
  // The count is of links, not strings: 2 links give 6 strings, each link as its name, parent and
  // child. A link without a name gives an empty string, which keeps the groups of three aligned.
  EXPECT_EQ(count, 2);
  std::vector<std::string> got;
  // The array ends with a null pointer, which this loop relies on rather than on the count.
  for (char** p = names; *p != nullptr; p++) got.emplace_back(*p);
  EXPECT_EQ(got, (std::vector<std::string>{"", "b", "c", "ab", "a", "b"}));
  intptr_t state = -1;
  // For an inquiry the value holds the address of the result. The variable starts at -1 so that an
  // answer of 1 must have been written.
  uifAttribute ask[] = {{UIF_GA_LINK_STATE, reinterpret_cast<intptr_t>(&state), 0}};
  ASSERT_EQ(uif_graph_link_inquire("dlg", "g", "ab", "a", "b", ask, 1), 0);
  EXPECT_EQ(state, 1);
}

// Without link selection, both setting and asking for the link state are refused, though the link
// exists.
TEST_F(GraphApiTest, LinkSelectionDisabled) {
  make_graph();
  add({"a", "b"});
  link("a", "b");
  uifAttribute on[] = {{UIF_GA_LINK_STATE, 1, 0}};
  std::string err = uif_stderr_of(
      [&] { EXPECT_EQ(uif_graph_link_modify("dlg", "g", nullptr, "a", "b", on, 1), 4); });
  EXPECT_NE(err.find("uif_graph_link_modify: Link selection disabled"), std::string::npos);
  intptr_t state = -1, shown = -1;
  // The refused attribute is placed first on purpose: the call returns 4, yet must go on to answer
  // the one after it.
  uifAttribute ask[] = {{UIF_GA_LINK_STATE, reinterpret_cast<intptr_t>(&state), 0},
                        {UIF_GA_VISIBLE, reinterpret_cast<intptr_t>(&shown), 0}};
  err = uif_stderr_of(
      [&] { EXPECT_EQ(uif_graph_link_inquire("dlg", "g", nullptr, "a", "b", ask, 2), 4); });
  EXPECT_NE(err.find("uif_graph_link_inquire: Link selection disabled"), std::string::npos);
  EXPECT_EQ(shown, 1);  // the later attribute is still answered
}

TEST_F(GraphApiTest, LinkLabelAndShownFlag) {
  make_graph();
  add({"a", "b"});
  link("a", "b");
  ZelWchar label[] = u"uses";
  uifAttribute set[] = {{UIF_GA_LABEL, reinterpret_cast<intptr_t>(label), 0},
                        {UIF_GA_VISIBLE, 0, 0}};
  // Adding the nodes and the link may already have logged drawing, so the log is emptied to count
  // only what the modify call causes.
  graph_log_clear();
  ASSERT_EQ(uif_graph_link_modify("dlg", "g", nullptr, "a", "b", set, 2), 0);
  EXPECT_EQ(graph_log_count("unline "), 1);  // hidden: erased
  intptr_t text = 0, shown = -1;
  // The label comes back as a pointer to text, so the test compares the characters and not the
  // address.
  uifAttribute ask[] = {{UIF_GA_LABEL, reinterpret_cast<intptr_t>(&text), 0},
                        {UIF_GA_VISIBLE, reinterpret_cast<intptr_t>(&shown), 0}};
  ASSERT_EQ(uif_graph_link_inquire("dlg", "g", nullptr, "a", "b", ask, 2), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const ZelWchar*>(text)), u"uses");
  EXPECT_EQ(shown, 0);
}

// Both selection calls compare the stored count with the items found on the queue. On a mismatch
// they must return 4 and reset both outputs, so a caller cannot go on using an earlier list.
TEST_F(GraphApiTest, SelectionCountMismatchLeavesNoStaleOutput) {
  make_graph();
  add({"a", "b"});
  uifAttribute on[] = {{UIF_GA_SELECTED, 1, 0}};
  ASSERT_EQ(uif_graph_node_modify("dlg", "g", "a", on, 1), 0);
  char** names = nullptr;
  int32_t count = 0;
  ASSERT_EQ(uif_graph_get_node_selections("dlg", "g", &names, &count), 0);
  ASSERT_EQ(count, 1);
  // One node is selected but the count now says 2, giving "Found 1, expected 2". Here names and
  // count still hold the result of the good call above.
  top()->selected_node_count = 2;  // a damaged queue
  std::string err = uif_stderr_of(
      [&] { EXPECT_EQ(uif_graph_get_node_selections("dlg", "g", &names, &count), 4); });
  EXPECT_NE(err.find("_uif_graph_get_selected_nodes: bad number of items on selection queue (Found "
                     "1, expected 2)"),
            std::string::npos);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(count, 0);
  // The true node count is put back before the link count is upset, so that the two checks stay
  // apart.
  top()->selected_node_count = 1;
  top()->selected_link_count = 1;
  // Any non-null address will do as a stale value; it is never followed. With count at 5, both
  // outputs must visibly change.
  names = reinterpret_cast<char**>(&count);
  count = 5;
  err = uif_stderr_of(
      [&] { EXPECT_EQ(uif_graph_get_link_selections("dlg", "g", &names, &count), 4); });
  EXPECT_NE(err.find("uif_graph_get_link_selections: bad number of items on selection queue (Found "
                     "0, expected 1)"),
            std::string::npos);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(count, 0);
  // The count is restored to match the empty queue before the fixture tears the graph down.
  top()->selected_link_count = 0;
}

// The name lookup succeeds here because the tree is a child of the same dialog; the calls must
// refuse it for its class. The message is the same as for a missing component.
TEST_F(GraphApiTest, ATreeOrOtherClassIsRefused) {
  make_graph();
  uifComponent* tree = _uif_component_new("t", UIF_TREE);
  tree->parent = dialog_;
  tree->device = dialog_;
  _uif_add_children(dialog_, &tree, 1);
  std::string err = uif_stderr_of([&] {
    EXPECT_EQ(uif_graph_node_add("dlg", "t", "a", nullptr, nullptr, nullptr, 0), 4);
    EXPECT_EQ(uif_graph_enum_nodes("dlg", "t", nullptr, count_node, 0, 0, nullptr, 0), 4);
    // No result is checked for the dump, so its refusal is seen only in the stderr text.
    uif_graph_dump_all("dlg", "t");
  });
  EXPECT_NE(err.find("uif_graph_node_add on wrong/missing component (dlg,t)"), std::string::npos);
  EXPECT_NE(err.find("uif_graph_dump_all on wrong/missing component (dlg,t)"), std::string::npos);
}

// Covers who ends up with the node type list: a graph that is created takes it in, and a create
// that fails must dispose of it.
TEST_F(GraphApiTest, CreateWithNodeTypesAndFailingWindow) {
  // The list in the form the resource reader hands to create.
  intptr_t list = 0;
  ASSERT_EQ(_uif_cvt_node_types(u"Name File PrefixString [ AppendString ] HelpText \"a file\"",
                                UIF_GA_NODE_TYPES, &list),
            1);
  ASSERT_NE(list, 0);
  // The unsupported attribute at the end does not stop creation.
  uifGraphTop* t = make_graph({{UIF_GA_NODE_TYPES, list, 0},
                               {UIF_GA_BOX_NODES, 1, 0},
                               {999, 0, 0}});
  ASSERT_NE(t, nullptr);
  // The text defines one type, File, yet the graph counts 2, so it holds one besides those in the
  // list.
  EXPECT_EQ(t->type_count, 2);
  EXPECT_TRUE(t->flags & UIF_GT_BOX_NODES);
  ASSERT_EQ(uif_graph_node_add("dlg", "g", "f", nullptr, "File", nullptr, 0), 0);
  // The prefix and the appended bracket count towards the width: 3 characters of 8 plus 6 make 30.
  EXPECT_EQ(node("f")->width, 8 * 3 + 6);  // "[f]"
  intptr_t type = 0;
  uifAttribute ask[] = {{UIF_GA_NODE_TYPE, reinterpret_cast<intptr_t>(&type), 0}};
  ASSERT_EQ(uif_graph_node_inquire("dlg", "g", "f", ask, 1), 0);
  // The type is answered as a pointer to its name in narrow characters, although the list was
  // converted from wide text.
  EXPECT_STREQ(reinterpret_cast<const char*>(type), "File");
  uifAttribute retype[] = {{UIF_GA_NODE_TYPE, reinterpret_cast<intptr_t>("Nope"), 0}};
  std::string err =
      uif_stderr_of([&] { EXPECT_EQ(uif_graph_node_modify("dlg", "g", "f", retype, 1), 4); });
  EXPECT_NE(err.find("_uif_graph_modify_node: NodeType <Nope> unknown"), std::string::npos);

  // Set only now, since the first graph had to be created successfully.
  fake_graph_settings().fail_create = true;
  uifComponent* second = _uif_component_new("g2", UIF_GRAPH);
  // This component gets a device but is not added to the dialog's children, so the test has to
  // destroy it itself at the end.
  second->device = dialog_;
  second->widget = _uif_new_widget_record(UIF_GRAPH);
  // The list is freed and its attribute cleared when the window fails too.
  intptr_t dropped = 0;
  // A fresh list is needed, as the first one was handed to the graph made above.
  ASSERT_EQ(_uif_cvt_node_types(u"Name A PrefixString < Name B", UIF_GA_NODE_TYPES, &dropped), 1);
  uifAttribute failing[] = {{UIF_GA_NODE_TYPES, dropped, 0}};
  err = uif_stderr_of(
      [&] { EXPECT_EQ(second->widget->create(nullptr, "g2", second, failing, 1), nullptr); });
  EXPECT_NE(err.find("_uifGraphCreate: SysDepGraphCreate FAILED"), std::string::npos);
  // Clearing the value in the caller's array keeps the freed list from being used or freed again
  // through it.
  EXPECT_EQ(failing[0].value, 0);
  // A failed create must leave no graph data attached to the component, which is destroyed next.
  EXPECT_EQ(second->class_data, nullptr);
  _uif_destroy_tree(&second);
}

}  // namespace
