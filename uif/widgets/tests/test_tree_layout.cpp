// Tree layout, link drawing, hit test, area redraw and the visible-node
// hooks, on the recording drawing window.
#include <string>
#include <vector>

#include "uif/widgets/tests/tree_fixture.h"
#include "uif/widgets/uifgraphwin.h"

namespace {

// Checks where a Tree places its nodes and what it draws, against coordinates worked out by hand.
// three() builds a root with two children, and build() a root with thirty, for what depends on
// scrolling. The drawing cases then expose, scroll or navigate and look for lines in the recorded
// log, which they clear first so that drawing done while the tree was built can't match. Tables
// whose cases each need their own Tree call reset() in between.
class TreeLayoutTest : public TreeTest {
 protected:
  // reset() runs this again, so the height holds for every case. It is set before a Tree is made
  // because the expected y values rest on it: 16 / 4 = 4 for the root, then 16 + 10 = 26 per row.
  void SetUp() override {
    TreeTest::SetUp();
    fake_graph_settings().node_height = 16;
  }
  // r with the children a and bbbb, expanded; the create's messages.
  std::string three(std::vector<uifAttribute> create = {}) {
    // Captured apart from the node calls, so that the returned text holds only what create wrote.
    // The assertions below sit in a lambda because a fatal one needs a function returning void; it
    // leaves just the lambda, and the test goes on with a half-built tree.
    std::string err = uif_stderr_of([&] { make_tree(create); });
    uif_stderr_of([&] {
      ASSERT_EQ(add_node("r", nullptr), 0);
      ASSERT_EQ(add_node("a", "r"), 0);
      ASSERT_EQ(add_node("bbbb", "r"), 0);
      ASSERT_EQ(uif_tree_node_expand("dlg", "t", "r", 0), 0);
    });
    return err;
  }
};

struct IndentCase {
  const char* what;
  std::vector<uifAttribute> create;
  int32_t a_x;     // x of the children of r
  int32_t c_x;     // x of c, the child of bbbb
  // Null means that the messages of create aren't looked at, not that there must be none.
  const char* diagnostic;
};

TEST_F(TreeLayoutTest, ChildIndentPlacesChildrenRightOfTheirParent) {
  const IndentCase cases[] = {
      // 3 characters of 8 pixels plus the gap of 5.
      {"indent 3", {}, 5 + 24 + 5, 34 + 24 + 5, nullptr},
      {"indent 3 given", {{UIF_TA_CHILD_INDENT, 3, 0}}, 34, 63, nullptr},
      // The widest label among the parent and its siblings (r: 1 char, 14
      // pixels; a and bbbb: 38 pixels) plus the gap.
      {"indent -1", {{UIF_TA_CHILD_INDENT, -1, 0}}, 5 + 14 + 5, 24 + 38 + 5, nullptr},
      {"indent -5 keeps 3", {{UIF_TA_CHILD_INDENT, -5, 0}}, 34, 63, "Illegal ChildIndent value -5"},
  };
  for (const IndentCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string err = three(c.create);
    uif_stderr_of([&] {
      ASSERT_EQ(add_node("c", "bbbb"), 0);
      ASSERT_EQ(uif_tree_node_expand("dlg", "t", "bbbb", 0), 0);
    });
    if (c.diagnostic != nullptr) {
      EXPECT_NE(err.find(c.diagnostic), std::string::npos) << err;
    }
    EXPECT_EQ(tnode("r")->x, 5);
    EXPECT_EQ(tnode("a")->x, c.a_x);
    EXPECT_EQ(tnode("bbbb")->x, c.a_x);
    EXPECT_EQ(tnode("c")->x, c.c_x);
    // Rows 16 + 10 apart, the root at 16 / 4.
    EXPECT_EQ(tnode("r")->y, 4);
    EXPECT_EQ(tnode("a")->y, 30);
    EXPECT_EQ(tnode("bbbb")->y, 56);
    EXPECT_EQ(tnode("c")->y, 82);
    reset();
  }
}

struct LinkCase {
  const char* what;
  int32_t style;
  const char* first;   // a, without a previous sibling
  const char* second;  // bbbb, below a
};

// For "line", a's link starts at the middle of its row, 30 + 8 = 38, runs left to x 13, one
// character right of r's 5, and up to r's lower edge, 4 + 16 = 20. The link of bbbb starts at 56 +
// 8 = 64 and stops at 37, where it meets a's. For "box", the square reaches d to each side of (13,
// 38), so 10 to 16 and 35 to 41, and the link of bbbb stops at its lower edge, 41.
TEST_F(TreeLayoutTest, LinkStylesDrawTheirPointLists) {
  // r at (5, 4), a at (34, 30), bbbb at (34, 56); character 8 x 16, d = 3.
  const LinkCase cases[] = {
      {"line", 2, "line 34,38 13,38 13,20", "line 34,64 13,64 13,37"},
      {"box", 3, "line 34,38 16,38 16,41 10,41 10,35 16,35 16,38 16,35 13,35 13,20",
       "line 34,64 16,64 16,67 10,67 10,61 16,61 16,64 16,61 13,61 13,41"},
      {"arrow", 4, "line 33,38 30,35 33,38 30,41 33,38 13,38 13,20",
       "line 33,64 30,61 33,64 30,67 33,64 13,64 13,37"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    graph_log_clear();
    three({{UIF_TA_LINK_STYLE, c.style, 0}});
    std::string err = uif_stderr_of([&] {
      ASSERT_EQ(add_node("x", "r"), 0);  // redraws below bbbb only
    });
    graph_log_clear();
    _uif_graph_process_expose(gtop(), 0, 0, 400, 400);
    EXPECT_TRUE(logged(c.first)) << ::testing::PrintToString(graph_log());
    EXPECT_TRUE(logged(c.second)) << ::testing::PrintToString(graph_log());
    reset();
  }
}

TEST_F(TreeLayoutTest, WithoutLinkStyleTheGraphsStraightLinesStay) {
  three();
  graph_log_clear();
  _uif_graph_process_expose(gtop(), 0, 0, 400, 400);
  int lines = 0;
  for (const std::string& line : graph_log()) {
    if (line.rfind("line ", 0) != 0) continue;
    lines++;
    // Each point is logged as "x,y", so two commas mean one straight segment. The shortest styled
    // list, "line", has three points and would count three.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 2) << line;  // two points
  }
  EXPECT_EQ(lines, 2);
}

TEST_F(TreeLayoutTest, CreateWarningsAndRootPosition) {
  std::string err = uif_stderr_of([&] {
    make_tree({{UIF_TA_CHILD_INDENT, 0, 0}, {UIF_TA_LINK_STYLE, 2, 0}});
  });
  EXPECT_NE(err.find("UIFtreeChildIndent = 0 incompatible with given UIFtreeLinkStyleAttr"),
            std::string::npos);
  uif_stderr_of([&] { ASSERT_EQ(add_node("r", nullptr), 0); });
  err = uif_stderr_of([&] { EXPECT_EQ(_uif_tree_set_root_position(data(), 1), 0); });
  EXPECT_NE(err.find("Cannot set root position, Tree contains Nodes"), std::string::npos);
  reset();

  // With None there is nothing to warn about.
  err = uif_stderr_of([&] {
    make_tree({{UIF_TA_CHILD_INDENT, 0, 0}, {UIF_TA_LINK_STYLE, 1, 0}});
  });
  EXPECT_EQ(err.find("incompatible"), std::string::npos);
  reset();

  err = uif_stderr_of([&] { make_tree({{UIF_TA_ROOT_POSITION, 2, 0}}); });
  EXPECT_NE(err.find("_uif_tree_set_root_position: MiddleLeft unsupported"), std::string::npos);
  // Position 2 is reported as unsupported, yet create goes on: the Tree's layout stays in place,
  // while its hit test and area redraw hooks are not installed and navigation is off. Code working
  // on a Tree can't take those two hooks for granted.
  EXPECT_EQ(gtop()->layout, _uif_tree_layout);
  EXPECT_NE(gtop()->node_at, _uif_tree_node_at);
  EXPECT_NE(gtop()->redraw_area, _uif_tree_redraw_area);
  EXPECT_EQ(gtop()->flags & UIF_GT_NAVIGATE, 0);
  uif_stderr_of([&] {
    ASSERT_EQ(add_node("r", nullptr), 0);
    ASSERT_EQ(add_node("a", "r"), 0);
    ASSERT_EQ(uif_tree_node_expand("dlg", "t", "r", 0), 0);
  });
  EXPECT_EQ(tnode("a")->y, 30);
  EXPECT_EQ(_uif_graph_process_navigate_action(gtop(), 2, 0), 0);
}

// The box of r covers x 5 to 19 and y 4 to 20, that of a 34 to 48 and 30 to 46. So (47, 45) is
// just inside a and (49, 45) just past it, while x 20 and 200 lie in a's row but beside its box,
// which must give no node.
TEST_F(TreeLayoutTest, NodeAtPoint) {
  three();
  struct {
    int32_t x, y;
    const char* expected;
  } const cases[] = {
      {6, 5, "r"},       {5, 4, nullptr},  // the box edge is not inside
      {35, 31, "a"},     {47, 45, "a"},    {49, 45, nullptr},    {35, 57, "bbbb"},
      {200, 31, nullptr}, {35, 200, nullptr}, {20, 31, nullptr},
  };
  for (const auto& c : cases) {
    uifGraphNode* n = gtop()->node_at(gtop(), c.x, c.y);
    EXPECT_EQ(n != nullptr ? std::string(n->name) : "-",
              c.expected != nullptr ? c.expected : "-")
        << c.x << "," << c.y;
  }
}

TEST_F(TreeLayoutTest, ExposedStripRedrawsTheNodesInIt) {
  three({{UIF_TA_LINK_STYLE, 2, 0}});
  struct {
    int32_t y1, y2;
    std::vector<std::string> drawn;
  } const cases[] = {
      {28, 50, {"draw a"}},
      {0, 25, {"draw r"}},
      {0, 60, {"draw r", "draw a", "draw bbbb"}},
      {100, 200, {}},
  };
  for (const auto& c : cases) {
    graph_log_clear();
    // The strip is passed as top and bottom edge, not as a height: 28 to 50 falls between r, which
    // ends at 20, and bbbb, which starts at 56, so only a may be drawn.
    _uif_graph_process_expose(gtop(), 0, c.y1, 400, c.y2);
    std::vector<std::string> drawn;
    for (const std::string& line : graph_log())
      if (line.rfind("draw ", 0) == 0) drawn.push_back(line);
    std::sort(drawn.begin(), drawn.end());
    std::vector<std::string> expected = c.drawn;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected) << c.y1 << ".." << c.y2;
  }
}

class LongTreeTest : public TreeLayoutTest {
 protected:
  void build(std::vector<uifAttribute> create = {}) {
    make_tree(create);
    uif_stderr_of([&] {
      ASSERT_EQ(add_node("root", nullptr), 0);
      for (int i = 0; i < 30; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "c%02d", i);
        ASSERT_EQ(add_node(name, "root"), 0);
      }
      ASSERT_EQ(uif_tree_node_expand("dlg", "t", "root", 0), 0);
    });
  }
  std::string name_of(uifGraphNode* n) { return n != nullptr ? n->name : "-"; }
};

// A row counts as last only when it ends before the lower edge: at offset 0, c04 ends at 150, but
// c05 would end at 176, on the edge. At offset 100 the view covers 100 to 276, so c02, ending at
// 98, is out, c03 starts at 108, and c09 would end at 280.
TEST_F(LongTreeTest, FirstAndLastVisibleNodes) {
  build();
  // Rows 26 apart from y 4: child k at 30 + 26 k; the view is 176 high.
  struct {
    int32_t offset;
    const char* first;
    const char* last;
  } const cases[] = {
      {0, "root", "c04"},
      {100, "c03", "c08"},
  };
  for (const auto& c : cases) {
    gtop()->y_offset = c.offset;
    EXPECT_EQ(name_of(gtop()->first_visible(gtop())), c.first) << c.offset;
    EXPECT_EQ(name_of(gtop()->last_visible(gtop())), c.last) << c.offset;
  }
  gtop()->y_offset = 0;
  EXPECT_EQ(name_of(_uif_graph_prev_visible(tnode("c00"))), "root");
  EXPECT_EQ(name_of(_uif_graph_next_visible(tnode("c00"))), "c01");
  EXPECT_EQ(name_of(_uif_graph_next_visible(tnode("c29"))), "-");
}

TEST_F(LongTreeTest, PageDownFromTheRootScrollsNodeAndAttributeRows) {
  build({{UIF_TA_ATTR_WINDOW, 1, 0}});
  ASSERT_EQ(name_of(gtop()->current), "root");
  graph_log_clear();
  EXPECT_EQ(_uif_graph_process_navigate_action(gtop(), 6, 0), 1);
  // The first row at least a view (less a row) below: c06 at 186.
  EXPECT_EQ(name_of(gtop()->current), "c06");
  EXPECT_GT(gtop()->y_offset, 0);
  // The expected line is built from the offset reached. logged() compares whole lines, so the node
  // rows and the attribute rows must each have moved by exactly that amount.
  std::string moved = "scroll 9 " + std::to_string(-gtop()->y_offset);
  EXPECT_TRUE(logged(moved)) << ::testing::PrintToString(graph_log());
  EXPECT_TRUE(logged("attr " + moved)) << ::testing::PrintToString(graph_log());
}

TEST_F(LongTreeTest, VerticalScrollIsForwardedToTheAttributeWindow) {
  build({{UIF_TA_ATTR_WINDOW, 1, 0}});
  graph_log_clear();
  _uif_graph_process_v_scroll(gtop(), 5, 26);
  EXPECT_TRUE(logged("scroll 9 -26"));
  EXPECT_TRUE(logged("attr scroll 9 -26"));
  // Without an attribute window nothing goes to one.
  reset();
  build();
  graph_log_clear();
  _uif_graph_process_v_scroll(gtop(), 5, 26);
  EXPECT_TRUE(logged("scroll 9 -26"));
  EXPECT_EQ(graph_log_count("attr scroll"), 0);
}

TEST_F(TreeLayoutTest, CollapsingOverTheCurrentNodeMakesTheCollapsedNodeCurrent) {
  three();
  uif_stderr_of([&] {
    ASSERT_EQ(add_node("g", "a"), 0);
    ASSERT_EQ(uif_tree_node_expand("dlg", "t", "a", 0), 0);
  });
  uifAttribute select{UIF_TA_NODE_SELECTED, 1, 0};
  uif_stderr_of([&] { ASSERT_EQ(uif_tree_node_modify("dlg", "t", "g", &select, 1), 0); });
  ASSERT_EQ(gtop()->current, tnode("g"));
  uif_stderr_of([&] { ASSERT_EQ(uif_tree_node_collapse("dlg", "t", "r"), 0); });
  EXPECT_EQ(gtop()->current, tnode("r"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"r"}));
  // The collapse reaches the whole subtree: a loses its own expanded state too, so expanding r by
  // one level would not bring g back.
  EXPECT_EQ(tnode("a")->flags & UIF_GN_EXPANDED, 0);
}

}  // namespace
