// A Tree's attribute window: the layout of the control with it, the sash
// dragged through the driver, the drag line, the attribute scroll requests
// and the attribute rows as drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "uif/nt/tests/nt_graph_fixture.h"

namespace {

// These tests build a Tree with three attribute columns in a real dialog and check the second
// window that shows the columns. Layout tests set fields such as sash_percent and scrollbar_pos,
// run f_resize_graph_control, and compare the stored geometry with where the windows went. Sash
// tests follow a drag through arm, move and disarm, which must come in that order; moves change
// only the percentage and the drag line, and the release lays the windows out again. The remaining
// tests send scroll requests, read pixels back from the attribute window's device context, and
// destroy the dialog.
const char* kTree =
    "t T Tree AttributeWindow SelectionPolicy Single TreeColumn ( Name size Width 12 Justify "
    "right Name kind Width 6 Justify left Name notes Width 100 )\n";

// Works in the parent's client coordinates, the same ones the control keeps in fields such as
// sash.x, so the two compare directly. With the parent's client origin at screen x 116, a window
// at screen x 310 gives left 194.
RECT child_rect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  POINT o{0, 0};
  ClientToScreen(GetParent(window), &o);
  OffsetRect(&r, -o.x, -o.y);
  return r;
}

}  // namespace

class NtTreeAttrTest : public NtGraphTest {
 protected:
  // The ASSERT_ macros return without a value, so this helper has to stay void.
  void make_tree(int32_t width = 400, int32_t height = 200) {
    make(kTree, "t", width, height);
    ASSERT_NE(control_->attr.window, nullptr);
    ASSERT_NE(control_->sash.window, nullptr);
    ASSERT_NE(control_->attr_sb.window, nullptr);
  }
  // The sash's x in the control for a percent, as the layout places it.
  [[maybe_unused]] int32_t sash_x_for(int32_t a, int32_t percent) {
    int32_t v = control_->vsb.width, s = control_->sash.width;
    return (a - v - 5) * percent / 100 + control_->draw.x - s / 2;
  }
};

TEST_F(NtTreeAttrTest, LayoutByScrollBarPosition) {
  make_tree();
  uifTreeData* t = tree();
  // In the first row the sash goes to (400 - 16 - 5) * 50 / 100 + 2 - 4 / 2 = 189, the division
  // dropping a half. The drawing area covers 2 to 188, the sash 189 to 193, the attribute window
  // 194 to 381 and the scroll bar 382 to 398, so one pixel separates neighbours. Position 1 puts
  // the scroll bar left of the drawing area, and position 3 puts it between the drawing area and
  // the sash.
  struct Case {
    int32_t position;
    int32_t sash_x, draw_x, view_width, vsb_x, attr_x, attr_width;
    int errors;
  };
  // P 50, V 16, S 4 and a width of 400.
  const Case cases[] = {
      {2, 189, 2, 186, 382, 194, 187, 0},
      {1, 189, 19, 169, 2, 194, 204, 0},
      {3, 198, 2, 178, 181, 203, 195, 0},
      {7, 186, 2, -1, -1, -1, -1, 2},
  };
  // Every case starts from the same input, since position 1 leaves draw.x at 19. The -1 values are
  // markers: for the unknown position 7 they must survive, which shows that the layout placed
  // neither the scroll bar nor the attribute window.
  for (const Case& c : cases) {
    control_->vsb.width = 16;
    control_->sash.width = 4;
    control_->draw.x = 2;
    control_->vsb.x = -1;
    control_->attr.x = -1;
    t->attr_view_width = -1;
    top()->view_width = -1;
    t->sash_percent = 50;
    t->scrollbar_pos = c.position;
    std::string err = errors_of([&] { f_resize_graph_control(graph_, 400, 200); });
    SCOPED_TRACE(c.position);
    EXPECT_EQ(control_->sash.x, c.sash_x);
    EXPECT_EQ(control_->draw.x, c.draw_x);
    EXPECT_EQ(control_->hsb.x, c.draw_x);
    EXPECT_EQ(top()->view_width, c.view_width);
    EXPECT_EQ(control_->vsb.x, c.vsb_x);
    EXPECT_EQ(control_->attr.x, c.attr_x);
    EXPECT_EQ(t->attr_view_width, c.attr_width);
    // Counts occurrences instead of testing for one, because an unknown position is expected to be
    // reported twice in a single layout.
    size_t n = 0;
    for (size_t at = err.find("Unknown vsb posn. code 7"); at != std::string::npos;
         at = err.find("Unknown vsb posn. code 7", at + 1))
      n++;
    EXPECT_EQ(static_cast<int>(n), c.errors) << err;
  }
  // The windows went where the Right layout puts them.
  control_->draw.x = 2;
  t->scrollbar_pos = 2;
  f_resize_graph_control(graph_, 400, 200);
  RECT sash = child_rect(control_->sash.window);
  EXPECT_EQ(sash.left, 189);
  EXPECT_EQ(sash.right - sash.left, 4);
  EXPECT_EQ(sash.bottom - sash.top, 200);
  RECT attr = child_rect(control_->attr.window);
  EXPECT_EQ(attr.left, 194);
  EXPECT_EQ(attr.right - attr.left, 187);
  RECT area = child_rect(control_->draw.window);
  EXPECT_EQ(area.left, 2);
  EXPECT_EQ(area.right - area.left, 186);
  RECT bar = child_rect(control_->attr_sb.window);
  EXPECT_EQ(bar.left, 194);
  EXPECT_EQ(bar.top, control_->hsb.y);
}

// The last argument of make differs from make_tree's call, so the sizes checked here come from
// creation and not from a later resize.
TEST_F(NtTreeAttrTest, TheNewWindowsAreLaidOutAtOnce) {
  make(kTree, "t", 400, 200, false);
  // Nothing has resized the control since the attribute window was made.
  RECT client{};
  GetClientRect(graph_, &client);
  RECT attr = child_rect(control_->attr.window);
  EXPECT_GT(attr.right - attr.left, 0);
  EXPECT_EQ(attr.right - attr.left, tree()->attr_view_width);
  RECT sash = child_rect(control_->sash.window);
  EXPECT_EQ(sash.bottom - sash.top, client.bottom);
  // A RECT's right edge is exclusive, so the sash may touch the drawing area but not overlap it.
  EXPECT_GT(sash.left, child_rect(control_->draw.window).right - 1);
}

TEST_F(NtTreeAttrTest, TheSashIsAFractionOfACharacter) {
  make_tree();
  // Integer halving would give 0 for a character one pixel wide, hence the minimum of 1; a width
  // of 7 gives 3.
  int32_t s = top()->char_width / 2;
  EXPECT_EQ(control_->sash.width, s < 1 ? 1 : s);
}

TEST_F(NtTreeAttrTest, DraggingTheSashThroughTheDriver) {
  make_tree();
  uifTreeData* t = tree();
  const int32_t a = 400;
  HWND sash = control_->sash.window;
  struct Case {
    const char* what;
    int32_t position;
    int to_x;  // in the sash's client coordinates
    int to_y;
    int32_t percent;  // -1: the Centre minimum
  };
  // Far left is a screen x of 2, left of the drawing area.
  POINT origin{0, 0};
  ClientToScreen(sash, &origin);
  // Turns screen x 2 into the sash's client coordinates. The result is negative when the sash lies
  // further right, which exercises the sign of the packed mouse x.
  const int left = 2 - origin.x;
  const Case cases[] = {
      {"far right", 2, 500, 10, 95},
      {"left of the window, x wraps", 2, left, 10, 5},
      {"released below the control", 2, 500, 300, 95},
      {"far left, bar in the centre", 3, left, 10, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t->scrollbar_pos = c.position;
    t->sash_percent = 50;
    control_->draw.x = 2;
    f_resize_graph_control(graph_, a, 200);
    // The percentage is measured over the distance from the drawing area's left edge to the
    // attribute window's right edge. It is read after the layout, because the bar position changes
    // it.
    int32_t span = control_->attr.x + t->attr_view_width - control_->draw.x;
    int32_t expected = c.percent;
    // With the bar in the centre the lower limit grows, so that the bar still fits beside the
    // sash. For a bar of 16 and a span of 396 this is 5 + 17 * 100 / 396 + 0.5 = 9.79, cut to 9.
    if (expected < 0)
      expected = static_cast<int32_t>(5 + (control_->vsb.width + 1) * 100.0 / span + 0.5);
    ASSERT_TRUE(drag(sash, 1, 10, c.to_x, c.to_y));
    win_driver_pump();
    EXPECT_EQ(t->sash_percent, expected);
    EXPECT_FALSE(NtSashDragging());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
    // The windows moved at the release.
    if (c.position == 2) {
      EXPECT_EQ(child_rect(sash).left, control_->sash.x);
    }
  }
  EXPECT_NE(child_rect(sash).left, 0);
}

TEST_F(NtTreeAttrTest, ADragShowsTheResizeCursorAndStoresThePercentAtEveryMove) {
  make_tree();
  uifTreeData* t = tree();
  t->scrollbar_pos = 2;
  t->sash_percent = 50;
  f_resize_graph_control(graph_, 400, 200);
  int32_t sash_before = control_->sash.x;
  // Arming gives the capture to the drawing area, not the sash, so the positions passed to move
  // and disarm are in the drawing area's client coordinates.
  EXPECT_EQ(nt_sash_arm(control_->sash.window), 1);
  EXPECT_EQ(GetCapture(), area());
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEWE));
  int32_t span = control_->attr.x + t->attr_view_width - control_->draw.x;
  int x = span / 4;
  EXPECT_EQ(nt_sash_move(area(), MAKELPARAM(x, 5)), 1);
  // Rounded to the nearest whole percent: a span of 379 gives x = 94, and 24.8 is stored as 25.
  EXPECT_EQ(t->sash_percent, static_cast<int32_t>(x * 100.0 / span + 0.5));
  // The windows stay until the release.
  EXPECT_EQ(control_->sash.x, sash_before);
  NtSashRestoreCursor();
  EXPECT_EQ(nt_sash_disarm(area(), MAKELPARAM(x, 5)), 1);
  EXPECT_LT(control_->sash.x, sash_before);
  EXPECT_EQ(GetCapture(), nullptr);
  // Out of order: each reports its error.
  struct Case {
    int (*call)();
    const char* error;
  };
  // The lambdas below must convert to plain function pointers and so cannot capture; statics let
  // them reach the window handles.
  static HWND s_area, s_draw;
  s_area = area();
  s_draw = control_->draw.window;
  const Case cases[] = {
      {[] { return nt_sash_move(s_area, 0); }, "nt_sash_move: in nt_sash_move but dragging = FALSE"},
      {[] { return nt_sash_disarm(s_area, 0); },
       "nt_sash_disarm: in function but not dragging sash"},
      {[] { return nt_sash_arm(s_draw); }, "nt_sash_arm: in function but not in sash window"},
  };
  for (const Case& c : cases) {
    // Starts at a value no case expects, so the 0 checked below has to come from the call.
    int result = -1;
    std::string err = errors_of([&] { result = c.call(); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
  }
}

TEST_F(NtTreeAttrTest, TheDragLineDrawnTwiceLeavesTheWindowAsItWas) {
  make_tree();
  HDC dc = GetDC(graph_);
  // A pattern under the line, so that inverting it shows.
  RECT r{0, 0, 400, 200};
  HBRUSH grey = CreateSolidBrush(RGB(90, 140, 200));
  FillRect(dc, &r, grey);
  DeleteObject(grey);
  // The line is looked for inside the sash: for a sash at 189 and 4 wide, x0 is 190, x1 is 192 and
  // line_x is 192.
  int32_t x0 = control_->sash.x + 1, x1 = control_->sash.x + control_->sash.width - 1;
  int32_t line_x = (x0 + x1) / 2 + 1;
  auto column = [&](int x) {
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 200; y += 7) pixels.push_back(GetPixel(dc, x, y));
    return pixels;
  };
  std::vector<COLORREF> before = column(line_x);
  ASSERT_EQ(nt_sash_arm(control_->sash.window), 1);
  std::vector<COLORREF> drawn = column(line_x);
  // Inversion turns (90, 140, 200) into (165, 115, 55). Index 3 is the sample at y = 21.
  EXPECT_EQ(drawn[3], RGB(255 - 90, 255 - 140, 255 - 200));
  // A move takes the line away from its old place and draws it at the new.
  int32_t away = control_->sash.x - control_->draw.x - 60;
  // The target is 60 pixels left of the sash. Comparing the old column with its first colours
  // shows that a second inversion there restored them.
  ASSERT_EQ(nt_sash_move(area(), MAKELPARAM(away, 0)), 1);
  EXPECT_EQ(column(line_x), before);
  int32_t span = control_->attr.x + tree()->attr_view_width - control_->draw.x;
  // The line follows the unrounded percentage. With sash.x 189, draw.x 2 and a span of 379, away
  // is 127 and snapped is 129; going through the stored 34 percent would give 131.
  int32_t snapped =
      static_cast<int32_t>(span * (away * 100.0 / span) * 0.01 + 0.5) + control_->draw.x;
  int32_t s = control_->sash.width;
  std::vector<COLORREF> elsewhere = column((snapped - s / 2 + 1 + snapped + s / 2 - 1) / 2 + 1);
  EXPECT_EQ(elsewhere[3], RGB(255 - 90, 255 - 140, 255 - 200));
  NtSashRestoreCursor();
  EXPECT_EQ(nt_sash_disarm(area(), MAKELPARAM(away, 0)), 1);
  ReleaseDC(graph_, dc);
}

TEST_F(NtTreeAttrTest, AttributeScrollRequests) {
  make_tree();
  uifTreeData* t = tree();
  HWND bar = control_->attr_sb.window;
  // Larger than the scroll bar's 65535 limit, so request 16 has to scale: 200000 / 65535 is about
  // 3.05 units for each bar step.
  t->attr_x_range = 200000;
  t->attr_x_offset = 0;
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_ATTR_SCROLL, 16, 0), 1);
  int lo = -1, hi = -1;
  GetScrollRange(bar, SB_CTL, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 65535);
  EXPECT_NEAR(control_->attr_scale, 3.05, 0.01);
  EXPECT_TRUE(IsWindowEnabled(bar));
  // Request 17 switches the bar off and puts the scale back to 1.
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_ATTR_SCROLL, 17, 0), 1);
  EXPECT_FALSE(IsWindowEnabled(bar));
  EXPECT_DOUBLE_EQ(control_->attr_scale, 1.0);

  // 18 and 9 move the rows; a move as large as the view repaints them.
  HDC dc = control_->attr.dc;
  // A single red pixel serves as a marker: 18 with -5 takes it from x 20 to 15, then 9 with 6
  // takes it from y 20 to 26.
  SetPixel(dc, 20, 20, RGB(255, 0, 0));
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_ATTR_SCROLL, 18, -5), 1);
  EXPECT_EQ(GetPixel(dc, 15, 20), RGB(255, 0, 0));
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_ATTR_SCROLL, 9, 6), 1);
  EXPECT_EQ(GetPixel(dc, 15, 26), RGB(255, 0, 0));
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_ATTR_SCROLL, 9, top()->view_height), 1);
  EXPECT_NE(GetPixel(dc, 15, 26), RGB(255, 0, 0));
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_ATTR_SCROLL, 99, 0), 1);

  // Held updates: the hook sends nothing and answers 1, the message 0.
  top()->update_depth = 1;
  // The hook and the message are checked separately because their answers differ while updates are
  // held.
  EXPECT_EQ(NtTreeScrollAttributeWindow(t, 16, 0), 1);
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_ATTR_SCROLL, 16, 0), 0);
  top()->update_depth = 0;
  top()->flags |= UIF_GT_HOLD;
  EXPECT_EQ(SendMessage(graph_, NT_GRAPH_ATTR_SCROLL, 16, 0), 0);
  top()->flags &= ~UIF_GT_HOLD;

  // The attribute scroll bar's codes reach the attribute area.
  _uif_tree_update_attr_scroll_ranges(t, 0);
  const int32_t range = t->attr_x_range;
  // Guards the page-down case: with a shorter range the offset could be clipped before reaching
  // 100 plus the view width. The 100-character notes column provides the room.
  ASSERT_GT(range, 100 + t->attr_view_width);
  struct Case {
    WORD code;
    WORD position;
    int32_t expected;
  };
  const Case cases[] = {
      {SB_LINEDOWN, 0, 101},
      {SB_LINEUP, 0, 99},
      {SB_PAGEDOWN, 0, 100 + t->attr_view_width},
      {SB_PAGEUP, 0, 0},
      {SB_THUMBTRACK, 40, 40},
      {SB_ENDSCROLL, 0, 100},
  };
  for (const Case& c : cases) {
    // Starting from 100 leaves room to move both ways. Page up still ends at 0, because a whole
    // view width back would pass the start, and the end-of-scroll code leaves the offset alone.
    t->attr_x_offset = 100;
    SendMessage(graph_, WM_HSCROLL, MAKEWPARAM(c.code, c.position),
                reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(t->attr_x_offset, c.expected) << c.code;
  }
}

TEST_F(NtTreeAttrTest, AttributeRowsUseTheColumnWidthsAndJustification) {
  make_tree(500, 200);
  ASSERT_EQ(tree_add("root", nullptr, "Root"), 0);
  ASSERT_EQ(set_text("root", "size", "42"), 0);
  ASSERT_EQ(set_text("root", "kind", "dir"), 0);
  win_driver_pump();
  InvalidateRect(control_->attr.window, nullptr, 1);
  win_driver_pump();
  uifGraphTop* g = top();
  HDC dc = control_->attr.dc;
  COLORREF background = GetSysColor(COLOR_WINDOW);
  int32_t cw = g->char_width;
  // Columns start a quarter unit in from the window's edge, shifted by the horizontal offset. Each
  // column's width is its character count times char_width, so kind begins 12 characters after
  // size.
  int32_t left = g->unit_width / 4 - tree()->attr_x_offset;
  int32_t row_top = node("root")->y - g->y_offset + 3;
  RECT size{left, row_top, left + 12 * cw, row_top + g->node_height};
  RECT kind{left + 12 * cw, row_top, left + 18 * cw, row_top + g->node_height};
  // The right-justified text ends at its column's right end.
  auto ink = ink_columns(dc, size, background);
  ASSERT_GE(ink.first, 0);
  EXPECT_GE(ink.second, size.right - 3);
  // Ink must begin in the right half of the 12-character column, which left-justified or centred
  // text would not satisfy.
  EXPECT_GT(ink.first, size.left + 6 * cw);
  EXPECT_LE(ink.second - ink.first + 1, text_width("42"));
  // The left-justified one starts at its column's left end.
  ink = ink_columns(dc, kind, background);
  ASSERT_GE(ink.first, 0);
  EXPECT_LE(ink.first, kind.left + 2);

  // Erasing the row fills it with the attribute brush.
  uifTreeNode* tn = static_cast<uifTreeNode*>(node("root")->tree_node);
  EXPECT_EQ(NtTreeEraseNodeAttributes(tree(), tn), 1);
  EXPECT_EQ(ink_columns(dc, size, background).first, -1);
  // Drawing answers with the height of the text, or 1 when there is no text width to draw.
  EXPECT_EQ(NtTreeDrawNodeAttributes(tree(), tn), text_width("42") > 0 ? metrics().tmHeight : 1);
}

TEST_F(NtTreeAttrTest, AlignmentCodes) {
  make_tree();
  struct Case {
    int32_t code;
    UINT expected;
    bool error;
  };
  const Case cases[] = {{101, DT_LEFT, false}, {102, DT_CENTER, false}, {103, DT_RIGHT, false},
                        {7, DT_LEFT, true}};
  for (const Case& c : cases) {
    // DT_LEFT is 0, so a nonzero start shows that the fallback for code 7 was really returned.
    UINT result = 99;
    std::string err = errors_of([&] { result = dep_to_indep_alignment(c.code); });
    EXPECT_EQ(result, c.expected);
    // Comparing two booleans checks both directions: code 7 must report the error, and the three
    // valid codes must not.
    EXPECT_EQ(err.find("dep_to_indep_alignment: unrecognised code 7") != std::string::npos,
              c.error);
  }
}

TEST_F(NtTreeAttrTest, DestroyingTheDialogLeavesTheWindowsQuiet) {
  make_tree();
  ASSERT_EQ(tree_add("root", nullptr, "Root"), 0);
  // With the focus in the drawing area, destroying the dialog also takes the focus away from a
  // window that is going down.
  SetFocus(area());
  std::string err = errors_of([&] {
    _uif_destroy_device(_uif_db_find(UIF_SPACE_LIVE, "dlg"), UIF_SPACE_LIVE);
  });
  // The children of the control go after its record: none complains.
  EXPECT_EQ(err.find("NtGraph"), std::string::npos) << err;
  EXPECT_EQ(err.find("nt_sash"), std::string::npos) << err;
  EXPECT_EQ(win_driver_find(nullptr, "ntGraphDrawArea", nullptr), nullptr);
}
