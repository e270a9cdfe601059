// The graph drawing window with the engine: its private messages, scroll
// requests and scroll bars, keys and mouse through the test driver, and the
// nodes as they are drawn on the drawing area's surface.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "foundation/getmem.h"
#include "uif/nt/tests/nt_graph_fixture.h"

namespace {

const char* kGraph = "g G Graph BoxNodes NodeType ( Name t PrefixString \"[\" AppendString \"]\" )\n";
const char* kTree = "t T Tree SelectionPolicy Single\n";

}  // namespace

TEST_F(NtGraphTest, MetricsAndSizesFollowTheMeasuredFont) {
  make(kGraph, "g");
  TEXTMETRICA tm = metrics();
  uifGraphTop* t = top();
  EXPECT_EQ(t->char_width, tm.tmMaxCharWidth);
  EXPECT_EQ(t->char_height, tm.tmHeight);
  EXPECT_EQ(t->node_height, tm.tmHeight + 6);
  EXPECT_EQ(t->unit_width, std::max<int32_t>(2 * tm.tmMaxCharWidth + 6, 20));
  int32_t v = control_->vsb.width;
  int32_t h = control_->hsb.height;
  EXPECT_EQ(v, 2 * GetSystemMetrics(SM_CXBORDER) + GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(h, 2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYHSCROLL));

  // A font 8 wide and 16 high: nodes of 22 x 22 and a view of 88 x 176.
  t->char_width = 8;
  t->char_height = 16;
  t->unit_width = 22;
  t->node_height = 22;
  struct Case {
    UINT message;
    WPARAM n;
    LRESULT expected;
  };
  const Case cases[] = {
      {NT_GRAPH_NODE_WIDTH, 0, 22},
      {NT_GRAPH_NODE_HEIGHT, 0, 22},
      {NT_GRAPH_PREF_WIDTH, 4, 88 + v + 5},
      {NT_GRAPH_PREF_HEIGHT, 8, 176 + h + 5},
      {NT_GRAPH_PREF_WIDTH, 0, t->view_width + v + 5},
      {NT_GRAPH_PREF_HEIGHT, 0, t->view_height + h + 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessage(graph_, c.message, c.n, 0), c.expected) << c.message << " " << c.n;
  }
}

TEST_F(NtGraphTest, ResourceFlagsReachTheGraph) {
  make("g G Graph BoxNodes LinkSelect IndicateChildren ShowAllLinks\n", "g");
  for (int32_t flag : {UIF_GT_BOX_NODES, UIF_GT_LINK_SELECT, UIF_GT_INDICATE_CHILDREN,
                       UIF_GT_SHOW_ALL_LINKS})
    EXPECT_NE(top()->flags & flag, 0) << flag;
}

TEST_F(NtGraphTest, ANewGraphsViewIsFourNodesByEight) {
  make(kGraph, "g");
  // Before any layout the control asks for four default node widths and
  // eight default node heights of view.
  TEXTMETRICA tm = metrics();
  int32_t w = 2 * tm.tmMaxCharWidth + 6, h = tm.tmHeight + 6;
  EXPECT_EQ(widget_->control_width, 4 * w + control_->vsb.width + 5);
  EXPECT_EQ(widget_->control_height, 8 * h + control_->hsb.height + 5);
}

TEST_F(NtGraphTest, MeasureDrawAndEraseNodes) {
  make(kGraph, "g");
  ASSERT_EQ(graph_add("alpha", "t"), 0);
  box_nodes();
  uifGraphNode* n = node("alpha");
  ASSERT_NE(n, nullptr);
  // The width is that of the text with its prefix and append text.
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_MEASURE_NODE, reinterpret_cast<WPARAM>(n), 0),
            text_width("[alpha]") + 6);
  EXPECT_EQ(n->width, text_width("[alpha]") + 6);
  char* text = NtGraphNodeText(top(), n);
  EXPECT_STREQ(text, "[alpha]");
  rlsmem(text);

  // Drawn: the box outline in the box pen's colour.
  POINT p = window_point(n->x, n->y);
  COLORREF box = GetSysColor(COLOR_INACTIVEBORDER);
  COLORREF background = GetSysColor(COLOR_WINDOW);
  EXPECT_EQ(GetPixel(area_dc(), p.x + 2, p.y), box);
  EXPECT_EQ(GetPixel(area_dc(), p.x, p.y + 2), box);
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_DRAW_NODE, reinterpret_cast<WPARAM>(n), 0), 1);

  // Erased: invalidated, and the next paint draws it again.
  RECT all{0, 0, top()->view_width, top()->view_height};
  HBRUSH white = CreateSolidBrush(background);
  FillRect(area_dc(), &all, white);
  DeleteObject(white);
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_ERASE_NODE, reinterpret_cast<WPARAM>(n), 0), 1);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(area(), &update, 0));
  EXPECT_LE(update.left, p.x);
  EXPECT_GE(update.right, p.x + n->width + 1);
  win_driver_pump();
  EXPECT_EQ(GetPixel(area_dc(), p.x + 2, p.y), box);
}

TEST_F(NtGraphTest, LinksAndArcsReportTheirErrors) {
  make(kGraph, "g");
  const int32_t one[2] = {3, 4};
  const int32_t two[4] = {3, 4, 30, 4};
  struct Case {
    int (*entry)(uifGraphTop*, uifGraphLink*, const int32_t*, int32_t);
    const int32_t* points;
    int32_t count;
    int result;
    const char* error;
  };
  const Case cases[] = {
      {NtGraphDrawLinkAsLine, one, 1, 0, "NtGraphDrawLinkAsLine: too few points to draw a link"},
      {NtGraphEraseLinkAsLine, one, 1, 0, "NtGraphEraseLinkAsLine: too few points to draw a link"},
      {NtGraphDrawLinkAsLine, two, 2, 1, nullptr},
      {NtGraphEraseLinkAsLine, two, 2, 1, nullptr},
  };
  for (const Case& c : cases) {
    int result = -1;
    std::string err = errors_of([&] { result = c.entry(top(), nullptr, c.points, c.count); });
    EXPECT_EQ(result, c.result);
    if (c.error != nullptr) EXPECT_NE(err.find(c.error), std::string::npos) << err;
    else EXPECT_EQ(err, "");
  }
  // The drawn line in the link pen, the erased one in the background.
  EXPECT_EQ(NtGraphDrawLinkAsLine(top(), nullptr, two, 2), 1);
  EXPECT_EQ(GetPixel(area_dc(), 15, 4), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(NtGraphEraseLinkAsLine(top(), nullptr, two, 2), 1);
  EXPECT_EQ(GetPixel(area_dc(), 15, 4), GetSysColor(COLOR_WINDOW));
  int result = -1;
  std::string err = errors_of([&] { result = NtGraphDrawLinkAsArc(top(), nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(err.find("NtGraphDrawLinkAsArc: DUMMY"), std::string::npos);
  err = errors_of([&] { result = NtGraphEraseLinkAsArc(top(), nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(err.find("NtGraphEraseLinkAsArc: DUMMY"), std::string::npos);
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_DRAW_ARC, 0, 0), 1);
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_ERASE_ARC, 0, 0), 1);
}

TEST_F(NtGraphTest, SetRangeScalesLargeRangesToSixteenBits) {
  make(kGraph, "g");
  HWND hsb = control_->hsb.window, vsb = control_->vsb.window;
  struct Case {
    int32_t axis;
    int32_t range;
    int expected_max;
    double scale;
  };
  const Case cases[] = {
      {UIF_GSCROLL_H, 100000, 65535, 100000 / 65535.0},
      {UIF_GSCROLL_H, 200000, 65535, 200000 / 65535.0},
      {UIF_GSCROLL_V, 300, 300, 1.0},
      {UIF_GSCROLL_V, 100000, 65535, 100000 / 65535.0},
  };
  for (const Case& c : cases) {
    bool h = c.axis == UIF_GSCROLL_H;
    (h ? top()->x_range : top()->y_range) = c.range;
    (h ? top()->x_offset : top()->y_offset) = 0;
    EXPECT_EQ(NtGraphScroll(top(), UIF_GSCROLL_SHOW, c.axis), 1);
    int lo = -1, hi = -1;
    GetScrollRange(h ? hsb : vsb, SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, c.expected_max) << c.range;
    EXPECT_DOUBLE_EQ(h ? control_->x_scale : control_->y_scale, c.scale);
    EXPECT_TRUE(IsWindowEnabled(h ? hsb : vsb));
    EXPECT_EQ(NtGraphScroll(top(), UIF_GSCROLL_DISABLE, c.axis), 1);
    EXPECT_FALSE(IsWindowEnabled(h ? hsb : vsb));
    EXPECT_DOUBLE_EQ(h ? control_->x_scale : control_->y_scale, 1.0);
  }
  // The position is the offset in scroll-bar units.
  top()->x_range = 100000;
  top()->x_offset = 50000;
  EXPECT_EQ(NtGraphScroll(top(), UIF_GSCROLL_SHOW, UIF_GSCROLL_H), 1);
  EXPECT_EQ(GetScrollPos(hsb, SB_CTL), static_cast<int>(50000 / (100000 / 65535.0)));
}

TEST_F(NtGraphTest, ScrollRequestsAreRefusedWhileHeldOrRunning) {
  make(kGraph, "g");
  uifGraphTop* t = top();
  struct Case {
    const char* what;
    int32_t depth;
    int32_t flags;
    int32_t running;
  };
  const Case cases[] = {
      {"updates held", 1, 0, 0},
      {"drawing held", 0, UIF_GT_HOLD, 0},
      {"a request running", 0, 0, 1},
  };
  for (const Case& c : cases) {
    int32_t saved = t->flags;
    t->update_depth = c.depth;
    t->flags |= c.flags;
    control_->scrolling = c.running;
    EXPECT_EQ(NtGraphScroll(t, UIF_GSCROLL_H, 5), 0) << c.what;
    t->update_depth = 0;
    t->flags = saved;
    control_->scrolling = 0;
  }
  EXPECT_EQ(NtGraphScroll(t, UIF_GSCROLL_H, 5), 1);
}

TEST_F(NtGraphTest, ScrollingByLessShiftsTheSurfaceAndByMoreRepaintsIt) {
  make(kGraph, "g");
  ASSERT_EQ(graph_add("alpha"), 0);
  box_nodes();
  uifGraphNode* n = node("alpha");
  POINT p = window_point(n->x, n->y);
  COLORREF box = GetSysColor(COLOR_INACTIVEBORDER);
  ASSERT_EQ(GetPixel(area_dc(), p.x + 2, p.y), box);
  // By less than the view: the drawn pixels move with the content.
  EXPECT_EQ(NtGraphScroll(top(), UIF_GSCROLL_V, 7), 1);
  EXPECT_EQ(GetPixel(area_dc(), p.x + 2, p.y + 7), box);
  // By more than the view: the whole area is repainted from the engine,
  // which still has the node at its place.
  EXPECT_EQ(NtGraphScroll(top(), UIF_GSCROLL_V, top()->view_height + 10), 1);
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(area(), &update, 0));
  EXPECT_EQ(GetPixel(area_dc(), p.x + 2, p.y), box);
}

TEST_F(NtGraphTest, ScrollBarCodesBecomeActionsAndAmounts) {
  // One very wide node and enough rows to scroll both ways.
  make(kGraph, "g");
  std::string wide_label(10000, 'w');
  ASSERT_EQ(graph_add("wide", nullptr, wide_label.c_str()), 0);
  for (int i = 0; i < 19; i++) ASSERT_EQ(graph_add(("n" + std::to_string(i)).c_str()), 0);
  win_driver_pump();
  uifGraphTop* t = top();
  // Rows below the view count in the extent once placed; the ranges are
  // brought up to date with them.
  _uif_graph_update_scroll_ranges(t, 0);
  ASSERT_GT(t->x_range, 65535);
  ASSERT_GT(t->y_range, 2 * t->view_height);
  double xs = control_->x_scale;
  EXPECT_DOUBLE_EQ(xs, t->x_range / 65535.0);
  HWND hsb = control_->hsb.window, vsb = control_->vsb.window;
  struct Case {
    UINT message;
    WORD code;
    WORD position;
    int32_t start;
    int32_t expected;  // the offset afterwards
  };
  int32_t vw = t->view_width, vh = t->view_height;
  const Case cases[] = {
      {WM_HSCROLL, SB_LINEDOWN, 0, 100, 100 + static_cast<int32_t>(xs)},
      {WM_HSCROLL, SB_LINEUP, 0, 100, 100 - static_cast<int32_t>(xs)},
      {WM_HSCROLL, SB_PAGEDOWN, 0, 100, 100 + vw},
      {WM_HSCROLL, SB_PAGEUP, 0, 500, 500 - vw},
      {WM_HSCROLL, SB_THUMBTRACK, 32768, 0, static_cast<int32_t>(xs * 32768)},
      {WM_HSCROLL, SB_ENDSCROLL, 0, 100, 100},
      {WM_VSCROLL, SB_LINEDOWN, 0, 10, 11},
      {WM_VSCROLL, SB_LINEUP, 0, 10, 9},
      {WM_VSCROLL, SB_PAGEDOWN, 0, 10, 10 + vh},
      {WM_VSCROLL, SB_PAGEUP, 0, vh + 20, 20},
      {WM_VSCROLL, SB_THUMBTRACK, 40, 0, 40},
      {WM_VSCROLL, SB_THUMBPOSITION, 40, 5, 5},
  };
  for (const Case& c : cases) {
    bool h = c.message == WM_HSCROLL;
    (h ? t->x_offset : t->y_offset) = c.start;
    SendMessage(graph_, c.message, MAKEWPARAM(c.code, c.position),
                reinterpret_cast<LPARAM>(h ? hsb : vsb));
    EXPECT_EQ(h ? t->x_offset : t->y_offset, c.expected)
        << (h ? "h " : "v ") << c.code << " from " << c.start;
  }
  // The thumb at 32768 lands just over half the range.
  EXPECT_GT(static_cast<int32_t>(xs * 32768), t->x_range / 2);
}

TEST_F(NtGraphTest, KeysAndMouseThroughTheDriver) {
  make(kTree, "t", 300, 300);
  ASSERT_EQ(tree_add("root", nullptr), 0);
  for (int i = 0; i < 30; i++)
    ASSERT_EQ(tree_add(("c" + std::to_string(i)).c_str(), "root"), 0);
  ASSERT_EQ(expand("root"), 0);
  win_driver_pump();

  // Enter without a current node does nothing.
  SetFocus(area());
  top()->current = nullptr;
  win_driver_key(VK_RETURN);
  win_driver_pump();
  EXPECT_EQ(count_events(UIF_REASON_ACTIVATE), 0);

  // A click selects and takes the focus.
  SetFocus(nullptr);
  POINT p = inside(node("c2"));
  win_driver_click(area(), p.x, p.y);
  win_driver_pump();
  EXPECT_EQ(GetFocus(), area());
  EXPECT_EQ(last_names(UIF_REASON_SELECT), std::vector<std::string>{"c2"});
  EXPECT_EQ(top()->current, node("c2"));

  // Down moves to the next node. Shift passes 2, which leaves the arrow an
  // arrow; Control passes 1, which makes it page down.
  win_driver_key(VK_DOWN);
  win_driver_pump();
  EXPECT_EQ(top()->current, node("c3"));
  auto with = [](BYTE modifier, BYTE key) {
    win_ui_inject_key(modifier, 1, 0);
    win_ui_inject_key(key, 1, 0);
    win_ui_inject_key(key, 0, 0);
    win_ui_inject_key(modifier, 0, 0);
    win_driver_pump();
  };
  with(VK_SHIFT, VK_DOWN);
  EXPECT_EQ(top()->current, node("c4"));
  with(VK_CONTROL, VK_DOWN);
  ASSERT_NE(top()->current, nullptr);
  int32_t moved = top()->current->y - node("c4")->y;
  EXPECT_GE(moved, top()->view_height - top()->node_height);

  // Space selects the current node; Enter activates it.
  win_driver_key(VK_SPACE);
  win_driver_pump();
  EXPECT_EQ(last_names(UIF_REASON_SELECT), std::vector<std::string>{top()->current->name});
  win_driver_key(VK_RETURN);
  win_driver_pump();
  EXPECT_EQ(last_names(UIF_REASON_ACTIVATE), std::vector<std::string>{top()->current->name});

  // A double click activates the node under the pointer.
  p = inside(node("root"));
  top()->y_offset = 0;
  SendMessage(graph_, WM_SIZE, 0, MAKELPARAM(300, 300));
  InvalidateRect(area(), nullptr, 1);
  win_driver_pump();
  p = inside(node("root"));
  win_driver_double_click(area(), p.x, p.y);
  win_driver_pump();
  EXPECT_EQ(last_names(UIF_REASON_ACTIVATE), std::vector<std::string>{"root"});
}

TEST_F(NtGraphTest, NodeDrawingOnTheSurface) {
  make(kTree, "t", 300, 200);
  ASSERT_EQ(tree_add("root", nullptr, "Root"), 0);
  ASSERT_EQ(tree_add("a", "root", "Alpha"), 0);
  ASSERT_EQ(tree_add("b", "root", "Beta"), 0);
  ASSERT_EQ(expand("root"), 0);
  top()->current = nullptr;
  box_nodes();
  HDC dc = area_dc();
  COLORREF box = GetSysColor(COLOR_INACTIVEBORDER);
  COLORREF green = RGB(0, 255, 0);
  COLORREF background = GetSysColor(COLOR_WINDOW);
  auto corner = [&](const char* name) { return window_point(node(name)->x, node(name)->y); };

  // The box outline with BoxNodes, no focus outline yet.
  POINT a = corner("a");
  EXPECT_EQ(GetPixel(dc, a.x + 3, a.y), box);
  EXPECT_EQ(GetPixel(dc, a.x + 3, a.y + 1), background);

  // The current node gets the green outline inside its box; it goes when
  // another node becomes current.
  POINT p = inside(node("a"));
  win_driver_click(area(), p.x, p.y);
  win_driver_pump();
  EXPECT_EQ(GetPixel(dc, a.x + 3, a.y + 1), green);
  EXPECT_EQ(GetPixel(dc, a.x + 1, a.y + 3), green);
  p = inside(node("b"));
  win_driver_click(area(), p.x, p.y);
  win_driver_pump();
  POINT b = corner("b");
  EXPECT_EQ(GetPixel(dc, b.x + 3, b.y + 1), green);
  EXPECT_EQ(GetPixel(dc, a.x + 3, a.y + 1), background);

  // The selected node's text in the highlight colours, the other's not.
  uifGraphNode* nb = node("b");
  int32_t h = top()->node_height;
  RECT text_b{b.x + 3, b.y + 3, b.x + nb->width - 3, b.y + h - 3};
  RECT text_a{a.x + 3, a.y + 3, a.x + node("a")->width - 3, a.y + h - 3};
  EXPECT_TRUE(has_colour(dc, text_b, GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_FALSE(has_colour(dc, text_a, GetSysColor(COLOR_HIGHLIGHT)));
  EXPECT_TRUE(has_colour(dc, text_a, GetSysColor(COLOR_WINDOWTEXT)));

  // The label centred in its box.
  auto ink = ink_columns(dc, text_a, background);
  ASSERT_GE(ink.first, 0);
  int left_margin = ink.first - text_a.left;
  int right_margin = text_a.right - 1 - ink.second;
  EXPECT_LE(std::abs(left_margin - right_margin), 2) << left_margin << " " << right_margin;
}

TEST_F(NtGraphTest, ALongNameIsDrawnWhole) {
  make(kTree, "t", 300, 200);
  std::string name(1000, 'n');
  name[999] = 'Z';
  ASSERT_EQ(tree_add(name.c_str(), nullptr), 0);
  win_driver_pump();
  uifGraphNode* n = node(name.c_str());
  ASSERT_NE(n, nullptr);
  char* text = NtGraphNodeText(top(), n);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), name);
  rlsmem(text);
  EXPECT_EQ(n->width, text_width(name) + 6);
  // Its end, scrolled into view, is drawn: the text was not cut short.
  uifGraphTop* t = top();
  t->x_offset = n->x + n->width - 100;
  RECT all{0, 0, t->view_width, t->view_height};
  FillRect(area_dc(), &all, NtGraphGetObjects().background_brush);
  EXPECT_EQ(SysDepGraphDrawNode(t, n), 1);
  int32_t right = n->x + n->width - 3 - t->x_offset;
  int32_t y = n->y - t->y_offset;
  RECT end{right - text_width("Z"), y + 3, right, y + t->node_height - 3};
  EXPECT_GE(ink_columns(area_dc(), end, GetSysColor(COLOR_WINDOW)).first, 0);
  t->x_offset = 0;
}

TEST_F(NtGraphTest, SmallEntriesAndTheirErrors) {
  make(kGraph, "g");
  // The focus component of a graph is its own record.
  intptr_t focus = 0;
  uifAttribute a{UIF_GA_FOCUS, reinterpret_cast<intptr_t>(&focus), 0};
  EXPECT_EQ(NtGraphInquire(top(), &a, 1), 1);
  EXPECT_EQ(focus, reinterpret_cast<intptr_t>(widget_));
  EXPECT_EQ(NtGraphGetComponent(widget_), comp_);
  EXPECT_EQ(SysDepTreeGetComponent(widget_), comp_);
  EXPECT_EQ(SysDepTreeGetComponent(nullptr), nullptr);
  int32_t h = 0, v = 0;
  EXPECT_EQ(NtTreeSetNodeGaps(widget_, &h, &v), 1);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(v, 10);
  EXPECT_EQ(NtGraphScroll(nullptr, UIF_GSCROLL_H, 1), 0);

  struct Case {
    const char* what;
    std::function<void()> call;
    const char* error;
  };
  HWND bare = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 1, 1, graph_,
                              nullptr, nullptr, nullptr);
  const Case cases[] = {
      {"no component", [] { EXPECT_EQ(NtGraphGetComponent(nullptr), nullptr); },
       "NtGraphGetComponent: id is NULL"},
      {"no record", [&] { EXPECT_EQ(NtGraphGetNtWidget(bare), nullptr); },
       "NtGraphGetNtWidget: No NtWidget in GWL_USERDATA"},
      {"classes again", [] { EXPECT_EQ(RegisterGraphClass(), 0); },
       "RegisterGraphClass: RegisterClass(1) FAILED (Extended error = "},
      {"no control", [&] { SendMessage(bare, WM_NULL, 0, 0); }, nullptr},
  };
  for (const Case& c : cases) {
    std::string err = errors_of(c.call);
    if (c.error != nullptr) EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
    else EXPECT_EQ(err, "") << c.what;
  }
  DestroyWindow(bare);
  // A drawing-area window without a control reports it, but not its destroy.
  HWND orphan = CreateWindowExA(0, "ntGraphDrawArea", "", WS_CHILD, 0, 0, 1, 1, widget_->window,
                                nullptr, nullptr, nullptr);
  std::string err = errors_of([&] { SendMessage(orphan, WM_PAINT, 0, 0); });
  EXPECT_NE(err.find("NtGraphDrawWndProc: No Graph control"), std::string::npos) << err;
  err = errors_of([&] { SendMessage(orphan, WM_DESTROY, 0, 0); });
  EXPECT_EQ(err, "");
  uif_stderr_of([&] { DestroyWindow(orphan); });
}
