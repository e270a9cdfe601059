// End to end: a dialog read from a resource file with a Graph and a Tree
// with attribute columns, filled through the graph and tree calls, drawn,
// and driven through the test driver as a person would; and its picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "uif/nt/tests/nt_graph_fixture.h"
#include "uif/nt/tests/nt_picture.h"

namespace {

const char* kDialog =
    "g G Graph LinkStyle Line\n"
    "t T Tree AttributeWindow SelectionPolicy Single SashPercent 60 TreeColumn ( Name size "
    "Width 8 Justify right Name kind Width 6 Justify left ) PlaceBelow g\n";

RECT rect_in(HWND window, HWND ancestor) {
  RECT r{};
  GetWindowRect(window, &r);
  POINT o{0, 0};
  ClientToScreen(ancestor, &o);
  OffsetRect(&r, -o.x, -o.y);
  return r;
}

// The client rectangle of `window` in `ancestor`'s client coordinates.
RECT client_in(HWND window, HWND ancestor) {
  RECT c{};
  GetClientRect(window, &c);
  POINT o{0, 0};
  ClientToScreen(window, &o);
  POINT a{0, 0};
  ClientToScreen(ancestor, &a);
  OffsetRect(&c, o.x - a.x, o.y - a.y);
  return c;
}

}  // namespace

class NtGraphEndToEnd : public NtGraphTest {
 protected:
  void SetUp() override {
    NtGraphTest::SetUp();
    make(kDialog, "t", 360, 220);
    ASSERT_EQ(tree_add("root", nullptr, "C:"), 0);
    for (int i = 0; i < 30; i++) {
      std::string n = "d" + std::to_string(i);
      ASSERT_EQ(tree_add(n.c_str(), "root", ("dir" + std::to_string(i)).c_str()), 0);
      ASSERT_EQ(tree_add((n + "x").c_str(), n.c_str()), 0);
    }
    ASSERT_EQ(expand("root"), 0);
    ASSERT_EQ(set_text("d1", "size", "1234"), 0);
    ASSERT_EQ(set_text("d1", "kind", "dir"), 0);
    ASSERT_EQ(set_text("d7", "size", "77"), 0);
    win_driver_pump();
    InvalidateRect(graph_, nullptr, 1);
    win_driver_pump();
  }
  // The rows of the attribute window that hold ink.
  bool row_has_ink(uifGraphNode* n) {
    uifGraphTop* g = top();
    int32_t y = n->y - g->y_offset + 3;
    RECT r{0, y, tree()->attr_view_width, y + g->node_height - 6};
    return ink_columns(control_->attr.dc, r, GetSysColor(COLOR_WINDOW)).first >= 0;
  }
};

TEST_F(NtGraphEndToEnd, TheGraphDrawsItsNodesAndLinks) {
  uifComponent* g = _uif_find_component("dlg", "g", UIF_SPACE_LIVE);
  ASSERT_NE(g, nullptr);
  auto* w = static_cast<NtWidget*>(g->widget->handle);
  NtGraphControl* c = NtGraphGetControl(static_cast<HWND>(w->control));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(uif_graph_node_add("dlg", "g", "a", nullptr, nullptr, nullptr, 0), 0);
  ASSERT_EQ(uif_graph_node_add("dlg", "g", "b", nullptr, nullptr, nullptr, 0), 0);
  ASSERT_EQ(uif_graph_link_add("dlg", "g", nullptr, nullptr, "a", "b", nullptr, 0), 0);
  win_driver_pump();
  uifGraphTop* gt = NtGraphGetTop(static_cast<HWND>(w->control));
  uifGraphNode* a = _uif_graph_find_node(gt, "a");
  uifGraphNode* b = _uif_graph_find_node(gt, "b");
  // One column: the link runs down from a's bottom middle to b's top.
  int32_t x = a->x + a->width / 2 - gt->x_offset;
  int32_t y = (a->y + gt->node_height + b->y) / 2 - gt->y_offset;
  EXPECT_EQ(GetPixel(c->draw.dc, x, y), GetSysColor(COLOR_WINDOWTEXT))
;
  // Deleting the link takes its line away.
  ASSERT_EQ(uif_graph_link_delete("dlg", "g", nullptr, "a", "b", nullptr, 0), 0);
  win_driver_pump();
  EXPECT_EQ(GetPixel(c->draw.dc, x, y), GetSysColor(COLOR_WINDOW));
}

TEST_F(NtGraphEndToEnd, SelectActivateAndNavigate) {
  POINT p = inside(node("d3"));
  win_driver_click(area(), p.x, p.y);
  win_driver_pump();
  EXPECT_EQ(last_names(UIF_REASON_SELECT), std::vector<std::string>{"d3"});
  char** names = nullptr;
  int32_t count = 0;
  ASSERT_EQ(uif_tree_get_selections("dlg", "t", &names, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(names[0], "d3");

  win_driver_key(VK_DOWN);
  win_driver_pump();
  EXPECT_EQ(top()->current, node("d4"));
  win_driver_key(VK_UP);
  win_driver_key(VK_UP);
  win_driver_pump();
  EXPECT_EQ(top()->current, node("d2"));
  win_driver_key(VK_HOME);
  win_driver_pump();
  EXPECT_EQ(top()->current, node("root"));
  win_driver_key(VK_RIGHT);
  win_driver_pump();
  EXPECT_EQ(top()->current, node("d0"));

  p = inside(node("d2"));
  win_driver_double_click(area(), p.x, p.y);
  win_driver_pump();
  EXPECT_EQ(last_names(UIF_REASON_ACTIVATE), std::vector<std::string>{"d2"});
}

TEST_F(NtGraphEndToEnd, PagingWithTheScrollBarMovesNodesAndRowsTogether) {
  uifGraphTop* g = top();
  ASSERT_GT(g->y_range, 0);
  ASSERT_TRUE(row_has_ink(node("d1")));
  int32_t d1_row = node("d1")->y - g->y_offset;
  EXPECT_EQ(g->y_offset, 0);
  SendMessage(graph_, WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0),
              reinterpret_cast<LPARAM>(control_->vsb.window));
  win_driver_pump();
  EXPECT_EQ(g->y_offset, std::min(g->view_height, g->y_range));
  // d7's row is in view now and drawn at its new place; d1 has gone up.
  uifGraphNode* d12 = node("d7");
  ASSERT_LT(d12->y - g->y_offset, g->view_height);
  EXPECT_TRUE(row_has_ink(d12));
  EXPECT_LT(node("d1")->y - g->y_offset, d1_row);
  // Nodes drawn at their scrolled place: the label ink of d12 is where its
  // box is now.
  POINT p = inside(d12);
  RECT box{p.x - d12->width / 2 + 3, p.y - g->node_height / 2 + 3, p.x + d12->width / 2 - 3,
           p.y + g->node_height / 2 - 3};
  EXPECT_GE(ink_columns(area_dc(), box, GetSysColor(COLOR_WINDOW)).first, 0);
  // Back up with the scroll bar's line-up presses: the engine steps by rows.
  int32_t before = g->y_offset;
  SendMessage(graph_, WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0),
              reinterpret_cast<LPARAM>(control_->vsb.window));
  win_driver_pump();
  EXPECT_EQ(g->y_offset, std::max(0, before - g->view_height));
  EXPECT_TRUE(row_has_ink(node("d1")));
}

TEST_F(NtGraphEndToEnd, ExpandAndCollapseRedrawTheRows) {
  uifGraphNode* d0 = node("d0");
  POINT p = inside(d0);
  RECT box{p.x - d0->width / 2 + 3, p.y - 4, p.x + d0->width / 2 - 3, p.y + 4};
  COLORREF background = GetSysColor(COLOR_WINDOW);
  ASSERT_GE(ink_columns(area_dc(), box, background).first, 0);
  ASSERT_EQ(uif_tree_node_collapse("dlg", "t", "root"), 0);
  win_driver_pump();
  EXPECT_EQ(ink_columns(area_dc(), box, background).first, -1);
  EXPECT_FALSE(node("d1")->flags & UIF_GN_VISIBLE);
  ASSERT_EQ(expand("root"), 0);
  win_driver_pump();
  EXPECT_GE(ink_columns(area_dc(), box, background).first, 0);
  EXPECT_TRUE(row_has_ink(node("d1")));
  // A child's expansion shows its own child below it.
  ASSERT_EQ(expand("d0"), 0);
  win_driver_pump();
  EXPECT_TRUE(node("d0x")->flags & UIF_GN_VISIBLE);
  EXPECT_GT(node("d1")->y, node("d0x")->y);
}

TEST_F(NtGraphEndToEnd, TheSashSharesTheWidth) {
  RECT before = rect_in(control_->attr.window, graph_);
  int32_t view_before = top()->view_width;
  ASSERT_TRUE(drag(control_->sash.window, 1, 20, -60, 20));
  RECT after = rect_in(control_->attr.window, graph_);
  EXPECT_LT(after.left, before.left);
  EXPECT_LT(top()->view_width, view_before);
  EXPECT_LT(tree()->sash_percent, 60);
  EXPECT_EQ(after.right - after.left, tree()->attr_view_width);
  // The rows are drawn again in the wider attribute window.
  InvalidateRect(control_->attr.window, nullptr, 1);
  win_driver_pump();
  EXPECT_TRUE(row_has_ink(node("d1")));
}

TEST_F(NtGraphEndToEnd, ThePictureShowsBoxesColumnsAndTheSash) {
  // Elbow links (the Tree's own link style has no resource-file name, so
  // the dialog's tree is given them here).
  _uif_graph_set_redraw_link_hook(top(), _uif_tree_link_redraw);
  box_nodes();
  InvalidateRect(control_->attr.window, nullptr, 1);
  win_driver_pump();
  HWND popup = NtRecordOf(_uif_db_find(UIF_SPACE_LIVE, "dlg"))->window;
  std::string path = testing::TempDir() + "nt_graph_tree.png";
  ASSERT_TRUE(win_driver_save_png(path.c_str(), popup));
  Picture pic;
  ASSERT_TRUE(read_png(path, &pic));
  std::remove(path.c_str());
  // Where the drawing area and the attribute window sit in the picture: the
  // picture's client area starts at the frame's border.
  RECT frame{};
  GetWindowRect(popup, &frame);
  POINT origin{0, 0};
  ClientToScreen(popup, &origin);
  int fx = origin.x - frame.left, fy = origin.y - frame.top;
  RECT area_r = client_in(area(), popup);
  RECT attr_r = client_in(control_->attr.window, popup);
  RECT sash_r = rect_in(control_->sash.window, popup);
  OffsetRect(&area_r, fx, fy);
  OffsetRect(&attr_r, fx, fy);
  OffsetRect(&sash_r, fx, fy);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = pic.at(x, y);
    return RGB(p[0], p[1], p[2]);
  };
  COLORREF background = GetSysColor(COLOR_WINDOW);
  COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
  uifGraphTop* g = top();

  // The sash between the graph and the columns.
  EXPECT_GE(sash_r.left, area_r.right);
  EXPECT_LE(sash_r.right, attr_r.left);

  // Each node's label inside its box: no ink on the box's row outside it.
  for (const char* name : {"root", "d0", "d1", "d2"}) {
    uifGraphNode* n = node(name);
    int x0 = area_r.left + n->x - g->x_offset, y0 = area_r.top + n->y - g->y_offset;
    int mid = y0 + g->node_height / 2;
    EXPECT_EQ(pixel(x0 + 3, y0), GetSysColor(COLOR_INACTIVEBORDER)) << name;
    int first = -1, last = -1;
    for (int x = x0 + 2; x < x0 + n->width - 1; x++)
      for (int y = y0 + 2; y < y0 + g->node_height - 1; y++)
        if (pixel(x, y) != background) {
          if (first < 0) first = x;
          last = x;
        }
    ASSERT_GE(first, 0) << name;
    EXPECT_GT(first, x0 + 2) << name;
    EXPECT_LT(last, x0 + n->width - 2) << name;
    // Right of the box, the row is empty up to the drawing area's edge.
    for (int x = x0 + n->width + 2; x < area_r.right; x++)
      EXPECT_EQ(pixel(x, mid), background) << name << " at " << x;
  }
  // The elbow: a link ends just left of a child's box at its middle.
  uifGraphNode* d1 = node("d1");
  int cx = area_r.left + d1->x - g->x_offset - 2;
  int cy = area_r.top + d1->y - g->y_offset + g->node_height / 2;
  EXPECT_EQ(pixel(cx, cy), ink);
  // and its vertical part runs down from the row above, left of the box.
  int vx = area_r.left + node("root")->x + g->char_width - g->x_offset;
  EXPECT_EQ(pixel(vx, cy - g->node_height / 2), ink);

  // The columns in order, the right-justified one against its right end.
  int32_t cw = g->char_width;
  int left = attr_r.left + g->unit_width / 4 - tree()->attr_x_offset;
  int row = attr_r.top + d1->y - g->y_offset + 3;
  auto ink_span = [&](int from, int to) {
    std::pair<int, int> span{-1, -1};
    for (int x = from; x < to; x++)
      for (int y = row; y < row + g->node_height - 6; y++)
        if (pixel(x, y) != background) {
          if (span.first < 0) span.first = x;
          span.second = x;
          break;
        }
    return span;
  };
  auto size = ink_span(left, left + 8 * cw);
  auto kind = ink_span(left + 8 * cw, left + 14 * cw);
  ASSERT_GE(size.first, 0);
  ASSERT_GE(kind.first, 0);
  EXPECT_LT(size.second, kind.first);
  EXPECT_GE(size.second, left + 8 * cw - 3);
  EXPECT_LE(kind.first, left + 8 * cw + 2);
}

namespace {

// The setup's directory tree: activating a node fills and expands it, or
// collapses it and deletes its children, from inside the callback.
void toggle_directory(void*, intptr_t, uifCallbackInfo*) {
  char** names = nullptr;
  int32_t count = 0;
  if (uif_tree_get_selections("dirs", "dirtree", &names, &count) != 0 || count < 1) return;
  std::string node = names[0];
  intptr_t expanded = 0, children = 0;
  uifAttribute a[2] = {{UIF_TA_NODE_EXPANDED, reinterpret_cast<intptr_t>(&expanded), 0},
                       {UIF_TA_NODE_NUM_CHILDREN, reinterpret_cast<intptr_t>(&children), 0}};
  if (uif_tree_node_inquire("dirs", "dirtree", node.c_str(), a, 2) != 0) return;
  if (expanded) {
    intptr_t list = 0;
    uifAttribute b{UIF_TA_NODE_CHILDREN, reinterpret_cast<intptr_t>(&list), 0};
    uif_tree_node_inquire("dirs", "dirtree", node.c_str(), &b, 1);
    std::vector<std::string> kids;
    for (char** k = reinterpret_cast<char**>(list); k != nullptr && *k != nullptr; k++)
      kids.emplace_back(*k);
    uif_tree_node_collapse("dirs", "dirtree", node.c_str());
    for (const std::string& k : kids) uif_tree_node_delete("dirs", "dirtree", k.c_str());
    return;
  }
  if (children == 0) {
    for (const char* sub : {"bin", "lib", "etc"}) {
      std::string path = node + sub + "\\";
      std::vector<ZelWchar> label = nt_wide(sub);
      uif_tree_node_add("dirs", "dirtree", path.c_str(), label.data(), node.c_str(), nullptr,
                        nullptr, 0);
    }
  }
  uif_tree_node_expand("dirs", "dirtree", node.c_str(), 0);
}

}  // namespace

TEST_F(NtGraphTest, TheSetupsDirectoryTreePattern) {
  write("sys", "dirs.res",
        "Popup Title \"Directories\"\ndirtree Dirs Tree SelectionPolicy Single\n");
  ASSERT_EQ(uif_create_blocking_popup("dirs", "dirs", nullptr, 0), 0);
  _uif_process_create_list();
  uifComponent* t = _uif_find_component("dirs", "dirtree", UIF_SPACE_LIVE);
  ASSERT_NE(t, nullptr);
  _uif_add_callback(t, UIF_REASON_ACTIVATE, toggle_directory, nullptr, 0, 1);
  auto* w = static_cast<NtWidget*>(t->widget->handle);
  HWND control = static_cast<HWND>(w->control);
  NtGraphControl* c = NtGraphGetControl(control);
  HWND popup = NtRecordOf(_uif_db_find(UIF_SPACE_LIVE, "dirs"))->window;
  MoveWindow(popup, 10, 10, 400, 400, 1);
  ShowWindow(popup, SW_SHOW);
  ShowWindow(w->window, SW_SHOW);
  MoveWindow(control, 5, 5, 302, 302, 1);
  win_driver_pump();
  uifGraphTop* g = NtGraphGetTop(control);
  std::vector<ZelWchar> drive = nt_wide("C:\\");
  ASSERT_EQ(uif_tree_node_add("dirs", "dirtree", "C:\\", drive.data(), nullptr, nullptr, nullptr, 0),
            0);
  intptr_t on = 1;
  uifAttribute select{UIF_TA_NODE_SELECTED, on, 0};
  ASSERT_EQ(uif_tree_node_modify("dirs", "dirtree", "C:\\", &select, 1), 0);
  win_driver_pump();
  COLORREF background = GetSysColor(COLOR_WINDOW);
  auto drawn = [&](const char* name) {
    uifGraphNode* n = _uif_graph_find_node(g, name);
    if (n == nullptr || !(n->flags & UIF_GN_VISIBLE)) return false;
    RECT r{n->x - g->x_offset + 3, n->y - g->y_offset + 3, n->x - g->x_offset + n->width - 3,
           n->y - g->y_offset + g->node_height - 3};
    return ink_columns(c->draw.dc, r, background).first >= 0;
  };
  ASSERT_TRUE(drawn("C:\\"));
  uifGraphNode* root = _uif_graph_find_node(g, "C:\\");
  auto activate_root = [&] {
    POINT p{root->x - g->x_offset + root->width / 2,
            root->y - g->y_offset + g->node_height / 2};
    win_driver_double_click(c->draw.window, p.x, p.y);
    win_driver_pump();
  };
  activate_root();
  EXPECT_TRUE(drawn("C:\\bin\\"));
  EXPECT_TRUE(drawn("C:\\etc\\"));
  uifGraphNode* bin = _uif_graph_find_node(g, "C:\\bin\\");
  ASSERT_NE(bin, nullptr);
  RECT bin_box{bin->x - g->x_offset, bin->y - g->y_offset, bin->x - g->x_offset + bin->width,
               bin->y - g->y_offset + g->node_height};
  activate_root();
  EXPECT_EQ(_uif_graph_find_node(g, "C:\\bin\\"), nullptr);
  EXPECT_EQ(ink_columns(c->draw.dc, bin_box, background).first, -1);
  EXPECT_TRUE(drawn("C:\\"));

  // Another drive: the old root goes, the new one is drawn where it was.
  ASSERT_EQ(uif_tree_node_delete("dirs", "dirtree", "C:\\"), 0);
  std::vector<ZelWchar> d = nt_wide("D:\\");
  ASSERT_EQ(uif_tree_node_add("dirs", "dirtree", "D:\\", d.data(), nullptr, nullptr, nullptr, 0), 0);
  ASSERT_EQ(uif_tree_node_modify("dirs", "dirtree", "D:\\", &select, 1), 0);
  ASSERT_EQ(uif_tree_node_expand("dirs", "dirtree", "D:\\", 0), 0);
  win_driver_pump();
  EXPECT_TRUE(drawn("D:\\"));
  if (uifComponent* dev = _uif_db_find(UIF_SPACE_LIVE, "dirs"))
    uif_stderr_of([&] { _uif_destroy_device(dev, UIF_SPACE_LIVE); });
}
