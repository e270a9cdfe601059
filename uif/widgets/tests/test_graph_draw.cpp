// Graph drawing through the recording window: one layout per bracket in
// columns of 20, link end points, the extent, scroll ranges, scrolling a
// node into view, the vertical scroll kinds and navigation in a Graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "uif/widgets/tests/graph_fixture.h"

namespace {

int s_layouts = 0;
int counting_layout(uifGraphTop* top) {
  s_layouts++;
  return _uif_graph_default_layout(top);
}

class GraphDrawTest : public GraphTest {
 protected:
  void hold(int on) {
    uifAttribute a[] = {{UIF_GA_HOLD, on, 0}};
    ASSERT_EQ(uif_graph_modify("dlg", "g", a, 1), 0);
  }
  void add_many(int n) {
    for (int i = 0; i < n; i++) {
      char name[16];
      std::snprintf(name, sizeof name, "n%02d", i);
      add({name});
    }
  }
  bool logged(const std::string& line) {
    return std::find(graph_log().begin(), graph_log().end(), line) != graph_log().end();
  }
};

TEST_F(GraphDrawTest, HundredNodesInOneBracketLayOutOnceInFiveColumns) {
  fake_graph_settings().view_width = 10000;
  fake_graph_settings().view_height = 10000;
  uifGraphTop* t = make_graph();
  _uif_graph_set_layout_hook(t, counting_layout);
  s_layouts = 0;
  hold(1);
  add_many(100);
  EXPECT_EQ(s_layouts, 0);
  EXPECT_EQ(graph_log_count("draw "), 0);
  hold(0);
  EXPECT_EQ(s_layouts, 1);
  std::map<int32_t, int> columns;
  for (uifGraphNode* n = t->header.next; n != &t->header; n = n->next) columns[n->x]++;
  ASSERT_EQ(columns.size(), 5u);
  for (auto& [x, count] : columns) EXPECT_EQ(count, 20) << "column at " << x;
  // W = H = 22: columns start a quarter unit in, rows a quarter height apart.
  EXPECT_EQ(node("n00")->x, 5);
  EXPECT_EQ(node("n00")->y, 5);
  EXPECT_EQ(node("n01")->y, 5 + 5 + 22);
  EXPECT_EQ(node("n20")->x, 5 + 30 + 5);
  EXPECT_EQ(node("n20")->y, 5);
  EXPECT_EQ(graph_log_count("draw "), 100);
  std::set<std::string> drawn;
  for (const std::string& line : graph_log()) {
    if (line.rfind("draw ", 0) == 0) drawn.insert(line);
  }
  EXPECT_EQ(drawn.size(), 100u);
  EXPECT_EQ(graph_log_count("measure "), 100);
}

TEST_F(GraphDrawTest, AddingOutsideABracketLaysOutEachTime) {
  uifGraphTop* t = make_graph();
  _uif_graph_set_layout_hook(t, counting_layout);
  s_layouts = 0;
  add_many(3);
  EXPECT_EQ(s_layouts, 3);
}

TEST_F(GraphDrawTest, LinkPoints) {
  fake_graph_settings().view_width = 10000;
  fake_graph_settings().view_height = 10000;
  make_graph();
  hold(1);
  add_many(21);
  hold(0);
  struct Case {
    const char* parent;
    const char* child;
    const char* line;
  } cases[] = {
      // Same column: bottom middle of the upper node to top middle of the lower.
      {"n00", "n01", "line 20,27 20,32"},
      {"n01", "n00", "line 20,27 20,32"},
      // Across columns: right middle of the left node to left middle of the right.
      {"n00", "n20", "line 35,16 40,16"},
      {"n20", "n01", "line 35,43 40,16"},
  };
  for (const Case& c : cases) {
    graph_log_clear();
    link(c.parent, c.child);
    EXPECT_EQ(graph_log(), (std::vector<std::string>{c.line})) << c.parent << ">" << c.child;
  }
  graph_log_clear();
  ASSERT_EQ(uif_graph_link_delete("dlg", "g", nullptr, "n00", "n20", nullptr, 0), 0);
  EXPECT_EQ(graph_log(), (std::vector<std::string>{"unline 35,16 40,16"}));
  // Overlapping boxes draw nothing, with a warning.
  std::string err = uif_stderr_of([&] { link("n00", "n00"); });
  EXPECT_NE(err.find("_uif_graph_default_link_redraw: Parent & child are same Node (n00)"),
            std::string::npos);
}

TEST_F(GraphDrawTest, LinkPointsFollowTheScrollOffsets) {
  make_graph();
  add({"a", "b"});
  top()->x_offset = 3;
  top()->y_offset = 2;
  graph_log_clear();
  link("a", "b");
  EXPECT_EQ(graph_log(), (std::vector<std::string>{"line 9,25 9,30"}));
}

TEST_F(GraphDrawTest, ViewLargerThanTheExtentDisablesBothBars) {
  make_graph();
  add({"a"});
  graph_log_clear();
  ASSERT_EQ(_uif_graph_update_scroll_ranges(top(), 1), 1);
  EXPECT_EQ(graph_log(), (std::vector<std::string>{"scroll 7 8", "scroll 7 9", "scroll 8 88"}));
  EXPECT_EQ(top()->x_range, 0);
  EXPECT_EQ(top()->y_range, 0);
}

TEST_F(GraphDrawTest, ScrollNodeIntoViewAndRanges) {
  uifGraphTop* t = make_graph();
  hold(1);
  add_many(30);
  graph_log_clear();
  hold(0);
  // 20 rows of 27 pixels: the extent runs to 5 + 19 * 27 + 22 + 5.
  EXPECT_EQ(t->extent_height, 545);
  EXPECT_EQ(t->extent_width, 40 + 30 + 5);
  EXPECT_EQ(t->y_range, 545 - 176);
  // 75 pixels wide in a view of 88: no horizontal bar; a vertical one.
  EXPECT_TRUE(logged("scroll 7 8"));
  EXPECT_TRUE(logged("scroll 6 9"));
  EXPECT_FALSE(logged("scroll 6 8"));
  graph_log_clear();
  uifAttribute current[] = {{UIF_GA_CURRENT, reinterpret_cast<intptr_t>("n19"), 0}};
  ASSERT_EQ(uif_graph_modify("dlg", "g", current, 1), 0);
  // Bottom 540 below the view: scrolled by 518 + 22 + 5 - 176.
  EXPECT_EQ(t->y_offset, 369);
  EXPECT_TRUE(logged("scroll 9 -369"));
  graph_log_clear();
  current[0].value = reinterpret_cast<intptr_t>("n01");
  ASSERT_EQ(uif_graph_modify("dlg", "g", current, 1), 0);
  // Top 32 above the offset: scrolled by 32 - 369 - 5 + 1.
  EXPECT_EQ(t->y_offset, 369 + (32 - 369 - 5 + 1));
}

TEST_F(GraphDrawTest, VerticalScrollKinds) {
  uifGraphTop* t = make_graph();
  hold(1);
  add_many(30);
  hold(0);
  struct Case {
    int32_t kind;
    int32_t delta;
    int result;
    int32_t offset;
    const char* request;
  } cases[] = {
      {1, 10, 1, 10, "scroll 9 -10"},  // a plain Graph moves by the delta
      {2, 15, 1, 25, "scroll 9 -15"},
      {3, -40, 1, 0, "scroll 9 25"},       // clamped at 0
      {5, 1000, 1, 369, "scroll 9 -369"},  // clamped at the range
      {6, 1, 0, 369, nullptr},
      {0, 1, 0, 369, nullptr},
  };
  for (const Case& c : cases) {
    graph_log_clear();
    std::string err = uif_stderr_of(
        [&] { EXPECT_EQ(_uif_graph_process_v_scroll(t, c.kind, c.delta), c.result); });
    EXPECT_EQ(t->y_offset, c.offset) << "kind " << c.kind;
    if (c.request != nullptr) {
      EXPECT_EQ(graph_log().front(), c.request) << "kind " << c.kind;
    } else {
      EXPECT_NE(err.find("_uif_graph_process_v_scroll: unknown type"), std::string::npos);
      EXPECT_TRUE(graph_log().empty());
    }
  }
}

TEST_F(GraphDrawTest, HorizontalScrollIsClampedToItsRange) {
  uifGraphTop* t = make_graph();
  add({"a"});
  graph_log_clear();
  ASSERT_EQ(_uif_graph_process_h_scroll(t, 50), 1);
  EXPECT_EQ(t->x_offset, 0);
  EXPECT_EQ(graph_log().front(), "scroll 8 0");
}

TEST_F(GraphDrawTest, NavigationDoesNothingInAGraph) {
  uifGraphTop* t = make_graph();
  add({"a", "b"});
  link("a", "b");
  graph_log_clear();
  for (int32_t code = 1; code <= 8; code++) {
    EXPECT_EQ(_uif_graph_process_navigate_action(t, code, 0), 0);
    EXPECT_STREQ(t->current->name, "a");
  }
  EXPECT_TRUE(graph_log().empty());
}

// Navigation as a Tree with its root at the top left enables it.
TEST_F(GraphDrawTest, NavigationSteps) {
  uifGraphTop* t = make_graph();
  t->flags |= UIF_GT_NAVIGATE;
  add({"r", "a", "b", "c"});
  link("r", "a");
  link("a", "b");
  link("r", "c");
  struct Case {
    const char* from;
    int32_t code;
    int32_t modifiers;
    const char* to;
  } cases[] = {
      {"r", 2, 0, "a"}, {"a", 2, 0, "b"}, {"b", 2, 0, "c"}, {"c", 2, 0, "c"}, {"c", 1, 0, "b"},
      {"b", 1, 0, "a"}, {"a", 1, 0, "r"}, {"a", 3, 0, "r"}, {"r", 4, 0, "a"}, {"b", 7, 0, "r"},
      {"r", 8, 0, "c"}, {"b", 3, 1, "r"}, {"a", 4, 1, "c"}, {"a", 9, 0, "a"},
  };
  for (const Case& c : cases) {
    uifAttribute current[] = {{UIF_GA_CURRENT, reinterpret_cast<intptr_t>(c.from), 0}};
    ASSERT_EQ(uif_graph_modify("dlg", "g", current, 1), 0);
    EXPECT_EQ(_uif_graph_process_navigate_action(t, c.code, c.modifiers), 1);
    EXPECT_STREQ(t->current->name, c.to) << c.from << " code " << c.code;
  }
}

TEST_F(GraphDrawTest, PageDownStopsOneViewBelowAndScrollsItIn) {
  uifGraphTop* t = make_graph();
  t->flags |= UIF_GT_NAVIGATE;
  hold(1);
  add_many(15);
  for (int i = 1; i < 15; i++) {
    char parent[16], child[16];
    std::snprintf(parent, sizeof parent, "n%02d", i - 1);
    std::snprintf(child, sizeof child, "n%02d", i);
    link(parent, child);
  }
  hold(0);
  ASSERT_STREQ(t->current->name, "n00");
  // View 176 high, nodes 22 high: the first node at least 154 below is n06.
  EXPECT_EQ(_uif_graph_process_navigate_action(t, 6, 0), 1);
  EXPECT_STREQ(t->current->name, "n06");
  EXPECT_EQ(t->y_offset, 167 - 5);
  EXPECT_EQ(_uif_graph_process_navigate_action(t, 5, 0), 1);
  EXPECT_STREQ(t->current->name, "n00");
  EXPECT_EQ(t->y_offset, 162 + (5 - 162 - 5 + 1));  // its top brought in, less a quarter
}

TEST_F(GraphDrawTest, HidingTheEdgeNodeShrinksTheExtent) {
  uifGraphTop* t = make_graph();
  hold(1);
  add_many(21);
  hold(0);
  EXPECT_EQ(t->extent_width, 40 + 30 + 5);
  uifAttribute hide[] = {{UIF_GA_VISIBLE, 0, 0}};
  ASSERT_EQ(uif_graph_node_modify("dlg", "g", "n20", hide, 1), 0);
  int32_t w = 0, h = 0;
  _uif_graph_extent(t, &w, &h);
  EXPECT_EQ(w, 5 + 30 + 5);
  EXPECT_EQ(h, 545);
  EXPECT_EQ(node("n20")->x, -1);
}

TEST_F(GraphDrawTest, ALinkOfAMovedParentIsDrawnAgain) {
  make_graph();
  add({"a", "b", "c"});
  link("c", "a");  // a stays where it is; c moves up when b is hidden
  graph_log_clear();
  uifAttribute hide[] = {{UIF_GA_VISIBLE, 0, 0}};
  ASSERT_EQ(uif_graph_node_modify("dlg", "g", "b", hide, 1), 0);
  EXPECT_TRUE(logged("unline 12,27 12,59"));
  EXPECT_TRUE(logged("line 12,27 12,32"));
  EXPECT_TRUE(node("c")->links.parent_next->flags & UIF_GL_DRAWN);
}

TEST_F(GraphDrawTest, ANodeShownAgainDrawsItsLinksToChildrenThatStayed) {
  make_graph();
  add({"c", "p", "x"});
  link("p", "c");  // c comes first and keeps its place
  uifAttribute hide[] = {{UIF_GA_VISIBLE, 0, 0}};
  ASSERT_EQ(uif_graph_node_modify("dlg", "g", "p", hide, 1), 0);
  EXPECT_FALSE(node("p")->links.parent_next->flags & UIF_GL_DRAWN);
  graph_log_clear();
  uifAttribute show[] = {{UIF_GA_VISIBLE, 1, 0}};
  ASSERT_EQ(uif_graph_node_modify("dlg", "g", "p", show, 1), 0);
  EXPECT_TRUE(logged("line 12,27 12,32"));
  EXPECT_TRUE(node("p")->links.parent_next->flags & UIF_GL_DRAWN);
}

TEST_F(GraphDrawTest, ExposeRedrawsWhatMeetsTheArea) {
  uifGraphTop* t = make_graph();
  add({"a", "b", "c"});
  link("a", "b");
  graph_log_clear();
  ASSERT_EQ(_uif_graph_process_expose(t, 0, 0, 30, 30), 1);
  // b's box starts below the area; the link's box meets it. Held drawing
  // empties the node queue before the link queue.
  ASSERT_GE(graph_log().size(), 2u);
  EXPECT_EQ(graph_log()[0], "draw a");
  EXPECT_EQ(graph_log()[1], "line 12,27 12,32");
  EXPECT_EQ(graph_log_count("draw b"), 0);
}

TEST_F(GraphDrawTest, LinkSelectionAndActivation) {
  uifGraphTop* t = make_graph({{UIF_GA_LINK_SELECT, 1, 0}});
  add({"a", "b"});
  link("a", "b");
  uifGraphLink* l = node("a")->links.parent_next;
  std::string err = uif_stderr_of(
      [&] { EXPECT_EQ(_uif_graph_process_select_action(t, nullptr, l, 0, 0, 0), 1); });
  EXPECT_NE(err.find("process_link_selection: NO CALLBACK"), std::string::npos);
  EXPECT_EQ(t->selected_link_count, 1);
  EXPECT_TRUE(graph_events().empty());
  err = uif_stderr_of(
      [&] { EXPECT_EQ(_uif_graph_process_activate_action(t, nullptr, l, 0, 0, 0), 0); });
  EXPECT_NE(err.find("process_link_activate: DUMMY"), std::string::npos);
  // A click on no node, with link selection on, asks the link hit test.
  err = uif_stderr_of(
      [&] { EXPECT_EQ(_uif_graph_process_select_action(t, nullptr, nullptr, 500, 500, 0), 0); });
  EXPECT_NE(err.find("_uif_graph_default_link_loc: DUMMY"), std::string::npos);
  // A click inside a node's box selects it.
  EXPECT_EQ(_uif_graph_process_select_action(t, nullptr, nullptr, 6, 6, 0), 1);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"a"}));
}

}  // namespace
