// The attribute window of a Tree: rows of column texts beside the node rows,
// their scroll bar, the sash between graph and columns and its drag.
#include "uif/nt/nttreeattr.h"

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "platform/base.h"
#include "platform/winctl.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/widgets/uifgraph.h"
#include "uif/widgets/uiftree.h"

namespace {

// Runs the column pane that shares a tree control's width with its graph. The engine hooks at the
// end find the control window of a tree and send it a message. The handlers draw or erase one row
// in the kept DC, or scroll the pane, while the scroll bar goes the other way and asks the engine
// to scroll. The layout splits the client width by the tree's sash_percent. A drag goes through
// arm, move and disarm in that order, shares g_drag, changes sash_percent and ends in a new
// layout.
constexpr int32_t kVsbLeft = 1;
constexpr int32_t kVsbRight = 2;
constexpr int32_t kVsbCentre = 3;

// The one drag of the program: the line drawn and the cursor before it.
struct SashDrag {
  // Set by nt_sash_arm and cleared by nt_sash_disarm; a move or release that finds it 0 is
  // reported and refused.
  int dragging;
  // The ends of the stroke last drawn. hide_line must repeat exactly these, since only an
  // identical inverted stroke removes the line.
  int32_t x0, x1, top, bottom;
  int32_t pen_width;
  HCURSOR cursor;
};
SashDrag g_drag{};

int last_error() { return static_cast<int>(GetLastError()); }

HMENU child_id(int id) { return reinterpret_cast<HMENU>(static_cast<intptr_t>(id)); }

// The drawing area, attribute window and sash are direct children of the control, so one step up
// reaches the window that owns the NtGraphControl.
NtGraphControl* control_of_child(HWND window) {
  return window != nullptr ? NtGraphGetControl(GetParent(window)) : nullptr;
}

// Goes from the tree through its graph and the graph's widget record to the control's HWND, and
// gives null while the tree has no graph or the graph has no widget.
HWND control_of_tree(uifTreeData* tree) {
  if (tree == nullptr || tree->graph == nullptr || tree->graph->window == nullptr) return nullptr;
  return static_cast<HWND>(static_cast<NtWidget*>(tree->graph->window)->control);
}

// The drag line: a black pen as wide as x1 - x0 mixed with R2_NOT, so that
// the same stroke again restores what was there.
void drag_line(NtGraphControl* c, int32_t x0, int32_t x1, int32_t top, int32_t bottom) {
  HDC dc = GetDC(c->own);
  if (dc == nullptr) return;
  HPEN pen = CreatePen(PS_SOLID, x1 - x0, RGB(0, 0, 0));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  int old_mix = SetROP2(dc, R2_NOT);
  // The stroke is centred between the two edges: x0 = 101 and x1 = 107 give a pen 6 wide at x =
  // 105.
  int32_t x = (x0 + x1) / 2 + 1;
  POINT p[2] = {{x, top}, {x, bottom}};
  Polyline(dc, p, 2);
  SetROP2(dc, old_mix);
  // The pen must be out of the DC before DeleteObject, because GDI does not delete a selected pen
  // properly.
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  ReleaseDC(c->own, dc);
}

// Records the stroke before drawing it, so that a later hide_line can undo it. Any line still on
// screen has to be hidden first, as its coordinates are overwritten here.
void show_line(NtGraphControl* c, int32_t x0, int32_t x1) {
  g_drag.x0 = x0;
  g_drag.x1 = x1;
  g_drag.top = 0;
  g_drag.bottom = c->sash.height;
  g_drag.pen_width = x1 - x0;
  drag_line(c, x0, x1, g_drag.top, g_drag.bottom);
}

// Works only while a line is showing; with none on screen the same stroke would paint one.
void hide_line(NtGraphControl* c) { drag_line(c, g_drag.x0, g_drag.x1, g_drag.top, g_drag.bottom); }

// Cuts toward zero on both sides: 2.7 gives 2 and -2.7 gives -2.
int32_t truncate(double value) { return static_cast<int32_t>(value); }

}  // namespace

// ---- the control's messages ----

LRESULT NtTreeAttrCreate(NtGraphControl* c, uifTreeData* tree) {
  // Scrolling, layout and the sash drag take the tree from the control, so it is stored before the
  // first layout below.
  c->tree = tree;
  HINSTANCE instance = c->instance;
  c->attr.window = CreateWindowExA(0, "ntGraphDrawArea", "", WS_CHILD | WS_VISIBLE | WS_BORDER,
                                   c->attr.x, c->attr.y, 0, 0, c->own, child_id(NT_GRAPH_ID_ATTR),
                                   instance, nullptr);
  if (c->attr.window == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Failed to create attribute window (Extended error %d)",
                          last_error());
    return 0;
  }
  // This DC is kept for the row drawing and erasing, which do nothing while it is null. The text
  // colours are set once here and not again by the drawing.
  c->attr.dc = GetDC(c->attr.window);
  const NtGraphObjects& o = NtGraphGetObjects();
  SetTextColor(c->attr.dc, o.text);
  SetBkColor(c->attr.dc, o.background);
  c->attr_sb.window = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ,
                                      c->attr_sb.x, c->attr_sb.y, c->attr_sb.width,
                                      c->attr_sb.height, c->own, child_id(NT_GRAPH_ID_ATTR_SB),
                                      instance, nullptr);
  if (c->attr_sb.window == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "Failed to create attribute window horizontal scrollbar (Extended error %d)",
                          last_error());
    return 0;
  }
  EnableWindow(c->attr_sb.window, 1);
  int32_t char_width = tree != nullptr && tree->graph != nullptr ? tree->graph->char_width : 0;
  // Half a character wide but at least 1: a char_width of 9 gives 4, and 0 or 1 gives 1.
  c->sash.width = char_width / 2 < 1 ? 1 : char_width / 2;
  c->sash.window = CreateWindowExA(0, "ntGraphDrawArea", "", WS_CHILD | WS_VISIBLE | WS_BORDER,
                                   c->sash.x, c->sash.y, c->sash.width, c->sash.height, c->own,
                                   child_id(NT_GRAPH_ID_SASH), instance, nullptr);
  if (c->sash.window == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Failed to create sash window (Extended error %d)",
                          last_error());
    return 0;
  }
  EnableWindow(c->sash.window, 1);
  // Laid out now at the control's present size: a later move to the same
  // size sends no WM_SIZE, and the new windows would stay empty.
  RECT client{};
  GetClientRect(c->own, &client);
  f_resize_graph_control(c->own, client.right, client.bottom);
  return 1;
}

LRESULT NtTreeDrawAttributes(NtGraphControl* c, uifTreeData* tree, uifTreeNode* tnode) {
  // Having nothing to draw on or from counts as success, not as an error.
  if (tree == nullptr || tnode == nullptr || tnode->node == nullptr || c->attr.dc == nullptr)
    return 1;
  uifGraphTop* top = tree->graph;
  uifGraphNode* node = tnode->node;
  // A margin of a quarter unit, moved left by the scroll offset: unit_width 40 and offset 25 give
  // -15, so the first column starts outside the pane.
  int32_t left = top->unit_width / 4 - tree->attr_x_offset;
  int32_t row_top = node->y - top->y_offset + 3;
  int32_t row_bottom = row_top + top->node_height;
  LRESULT result = 1;
  // The columns form a ring whose head, tree->columns, is only an anchor and holds no column to
  // draw; coming back to it ends the walk.
  for (TreeColumn* col = tree->columns.next; col != nullptr && col != &tree->columns;
       col = col->next) {
    // Skipped columns do not advance left, so they leave no gap between their neighbours.
    if (!(col->flags & UIF_TC_VISIBLE) || (col->flags & UIF_TC_DEFAULT)) continue;
    int32_t width = top->char_width * col->width;
    int32_t right = left + width;
    // Columns run left to right, so once one starts past the right edge the rest do too. One that
    // ends left of the pane is not drawn, but its width still counts.
    if (left > tree->attr_view_width) break;
    if (right >= 0) {
      const ZelWchar* wide = _uif_tree_attr_string_get(tnode, col);
      int32_t n = wide != nullptr ? zel_wstrlen(wide) : 0;
      // Room for up to 4 bytes a wide unit and the terminator.
      char* text = static_cast<char*>(getmem(4 * n + 1));
      if (text != nullptr) {
        if (wide != nullptr) wstostr(text, wide);
        RECT r{left, row_top, right, row_bottom};
        result = DrawTextA(c->attr.dc, text, -1, &r, dep_to_indep_alignment(col->justify));
        rlsmem(text);
      }
    }
    left += width;
  }
  // The answer is DrawTextA's for the last column drawn, or 1 when no column was in view.
  return result;
}

LRESULT NtTreeEraseAttributes(NtGraphControl* c, uifTreeData* tree, uifTreeNode* tnode) {
  if (tree == nullptr || tnode == nullptr || tnode->node == nullptr || c->attr.dc == nullptr)
    return 1;
  uifGraphTop* top = tree->graph;
  int32_t y = tnode->node->y - top->y_offset;
  // Covers the full pane width whichever columns are visible. With node y 100, y_offset 60 and
  // node_height 20 the strip runs from 40 to 61, the bottom edge excluded as FillRect does.
  RECT r{0, y, tree->attr_view_width, y + top->node_height + 1};
  if (!FillRect(c->attr.dc, &r, NtGraphGetObjects().attr_brush)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "f_attribute_erase: FillRect FAILED (Extended error %d)",
                          last_error());
    return 0;
  }
  return 1;
}

LRESULT NtTreeAttrScrollRequest(NtGraphControl* c, uifGraphTop* top, int32_t request,
                                int32_t value) {
  uifTreeData* tree = c->tree;
  if (tree == nullptr || c->attr.window == nullptr) return 0;
  // Refuses a request that arrives while another is being handled, or while the graph is in an
  // update or on hold.
  if (c->attr_scrolling || top->update_depth != 0 || (top->flags & UIF_GT_HOLD)) return 0;
  c->attr_scrolling = 1;
  switch (request) {
    case UIF_TSCROLL_SHOW: {
      c->attr_scale = 1.0;
      // Thumb positions arrive in 16 bits, so a wider range is squeezed into 65535 steps. A range
      // of 131070 gives a scale of 2.0, and an offset of 1000 then shows as position 500.
      int32_t extent = tree->attr_x_range;
      if (extent > 65535) {
        c->attr_scale = extent / 65535.0;
        extent = 65535;
      }
      EnableWindow(c->attr_sb.window, 1);
      // The range is set without a redraw because the position call after it repaints the bar once
      // for both.
      SetScrollRange(c->attr_sb.window, SB_CTL, 0, extent, 0);
      SetScrollPos(c->attr_sb.window, SB_CTL, truncate(tree->attr_x_offset / c->attr_scale), 1);
      break;
    }
    case UIF_TSCROLL_DISABLE:
      c->attr_scale = 1.0;
      EnableWindow(c->attr_sb.window, 0);
      break;
    case UIF_TSCROLL_H:
      // Cleared before the shift rather than after it, so that a request arriving while the pane
      // moves is not refused.
      c->attr_scrolling = 0;
      NtGraphShiftPane(c->attr.window, value, 0, top->view_width);
      break;
    case UIF_TSCROLL_V:
      c->attr_scrolling = 0;
      NtGraphShiftPane(c->attr.window, 0, value, top->view_height);
      break;
    default: break;
  }
  c->attr_scrolling = 0;
  return 1;
}

void NtTreeAttrScrollBar(NtGraphControl* c, uifGraphTop*, WPARAM wp) {
  uifTreeData* tree = c->tree;
  if (tree == nullptr) return;
  int32_t amount = 0;
  switch (LOWORD(wp)) {
    case SB_LINEUP: amount = truncate(-c->x_scale); break;
    case SB_LINEDOWN: amount = truncate(c->x_scale); break;
    case SB_PAGEUP: amount = -tree->attr_view_width; break;
    case SB_PAGEDOWN: amount = tree->attr_view_width; break;
    case SB_THUMBTRACK:
      // Undoes the scale set by UIF_TSCROLL_SHOW and turns the position into a distance: scale
      // 2.0, thumb 500 and offset 900 give 100.
      amount = truncate(c->attr_scale * HIWORD(wp) - tree->attr_x_offset);
      break;
    // Other codes, such as SB_THUMBPOSITION and SB_ENDSCROLL, need no step since the tracking has
    // already moved the pane.
    default: return;
  }
  _uif_tree_attr_scroll(tree, amount);
}

void NtGraphLayoutChildren(NtGraphControl* c, uifGraphTop* top, int32_t a, int32_t b) {
  uifTreeData* tree = c->tree;
  int32_t v = c->vsb.width;
  int32_t s = c->sash.width;
  int32_t p = tree->sash_percent;
  // Read before the switch below assigns draw.x, so the sash is placed from the value of the
  // previous layout.
  int32_t d = c->draw.x;
  int32_t position = tree->scrollbar_pos;
  int32_t f = 0;
  if (position == kVsbLeft || position == kVsbRight) {
    f = a - v - 5;
  } else if (position == kVsbCentre) {
    f = a - 4;
  } else {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Unknown vsb posn. code %d", position);
    f = a - s - v - 7;
  }
  // The percent applies to f, the width left after the fixed parts. With the bar on the right, a =
  // 500, v = 16, s = 4, p = 60 and d = 2, f is 479 and sash.x is 287 + 2 - 2 = 287.
  c->sash.x = f * p / 100 + d - s / 2;
  // In each known case the two view widths, the sash, the vertical bar and 7 pixels of gaps add up
  // to a; nt_sash_disarm relies on that sum. The example above gives 284 + 189 + 4 + 16 + 7 = 500.
  switch (position) {
    case kVsbLeft:
      c->vsb.x = 2;
      c->draw.x = v + 3;
      top->view_width = c->sash.x - v - 4;
      c->attr.x = c->attr_sb.x = c->sash.x + s + 1;
      tree->attr_view_width = a - c->attr.x - 2;
      break;
    case kVsbRight:
      c->draw.x = 2;
      top->view_width = c->sash.x - 3;
      c->attr.x = c->attr_sb.x = c->sash.x + s + 1;
      c->vsb.x = a - v - 2;
      tree->attr_view_width = (a - v - 2) - c->attr.x - 1;
      break;
    case kVsbCentre:
      c->draw.x = 2;
      c->vsb.x = c->sash.x - v - 1;
      top->view_width = c->sash.x - v - 4;
      c->attr.x = c->attr_sb.x = c->sash.x + s + 1;
      tree->attr_view_width = a - c->attr.x - 2;
      break;
    default: _uif_print_diagnostic(UIF_DIAG_ERROR, "Unknown vsb posn. code %d", position); break;
  }
  // Each horizontal bar takes its place and width from the pane it scrolls, so this has to follow
  // the switch.
  c->hsb.x = c->draw.x;
  c->hsb.width = top->view_width;
  c->sash.height = b;
  c->attr_sb.y = c->hsb.y;
  c->attr_sb.width = tree->attr_view_width;
}

// ---- the sash drag ----

int32_t NtSashPercent(NtGraphControl* c, uint32_t x, int32_t* snapped) {
  uifTreeData* tree = c->tree;
  // For the three known bar positions this equals f in NtGraphLayoutChildren, so the percent found
  // here means the same there: 292 + 189 - 2 = 479 in that example.
  int32_t span = c->attr.x + (tree != nullptr ? tree->attr_view_width : 0) - c->draw.x;
  if (tree == nullptr || span <= 0) {
    // Without a tree or a usable width the sash stays where it is.
    if (snapped != nullptr) *snapped = c->sash.x;
    return tree != nullptr ? tree->sash_percent : 0;
  }
  double p = x * 100.0 / span;
  double minimum = 5.0;
  // The bar stands just left of the sash here, so the graph's minimum grows by its width: 16
  // pixels in a span of 400 add 4.25 and make it 9.25.
  if (tree->scrollbar_pos == kVsbCentre) minimum += (c->vsb.width + 1) * 100.0 / span;
  // A pointer left of the window wraps to a large 16-bit x.
  double percent = p < minimum || x > 32768 ? minimum : (p < 95.0 ? p : 95.0);
  // Uses the percent before rounding, so the line follows the pointer by pixels, and adds draw.x
  // to go from drawing-area to control coordinates. With span 479 and draw.x 2, x = 240 snaps to
  // 242 while the stored percent is 50.
  if (snapped != nullptr) *snapped = truncate(span * percent * 0.01 + 0.5) + c->draw.x;
  return truncate(percent + 0.5);
}

int NtSashDragging() { return g_drag.dragging; }

void NtSashRestoreCursor() { SetCursor(g_drag.cursor); }

int nt_sash_arm(HWND window) {
  HWND control = window != nullptr ? GetParent(window) : nullptr;
  NtWidget* w = control != nullptr
                    ? reinterpret_cast<NtWidget*>(GetWindowLongPtr(control, GWL_USERDATA))
                    : nullptr;
  // A control without a graph is turned away quietly; the failures below are reported.
  if (w == nullptr || w->class_words[NT_CW_GRAPH_TOP] == 0) return 0;
  NtGraphControl* c = NtGraphGetControl(control);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "nt_sash_arm: No Graph control");
    return 0;
  }
  if (window != c->sash.window) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "nt_sash_arm: in function but not in sash window");
    return 0;
  }
  // The drawing area takes the moves and the release, wherever they go.
  SetCapture(c->draw.window);
  g_drag.dragging = 1;
  // The line lies one pixel inside the sash on both sides: sash.x 287 and width 4 give 288 to 290.
  show_line(c, c->sash.x + 1, c->sash.x + c->sash.width - 1);
  // SetCursor answers the cursor it replaces, which NtSashRestoreCursor puts back.
  g_drag.cursor = SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
  return 1;
}

int nt_sash_move(HWND window, LPARAM lp) {
  NtGraphControl* c = control_of_child(window);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "nt_sash_move: No Graph control");
    return 0;
  }
  if (!g_drag.dragging) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "nt_sash_move: in nt_sash_move but dragging = FALSE");
    return 0;
  }
  int32_t snapped = 0;
  int32_t percent = NtSashPercent(c, LOWORD(lp), &snapped);
  // Only the number changes during the drag; the panes keep their sizes until the release.
  if (c->tree != nullptr) c->tree->sash_percent = percent;
  // The old line has to go before show_line overwrites the coordinates needed to remove it.
  hide_line(c);
  int32_t s = c->sash.width;
  show_line(c, snapped - s / 2 + 1, snapped + s / 2 - 1);
  return 1;
}

int nt_sash_disarm(HWND window, LPARAM lp) {
  // Done before any check, so that the error returns below do not leave the mouse captured.
  ReleaseCapture();
  NtGraphControl* c = control_of_child(window);
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "nt_sash_disarm: No Graph control");
    return 0;
  }
  if (!g_drag.dragging) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "nt_sash_disarm: in function but not dragging sash");
    return 0;
  }
  g_drag.dragging = 0;
  hide_line(c);
  int32_t percent = NtSashPercent(c, LOWORD(lp), nullptr);
  uifGraphTop* top = NtGraphGetTop(c->own);
  if (c->tree == nullptr || top == nullptr) return 0;
  c->tree->sash_percent = percent;
  // Rebuilds the present client size from its parts, reversing the sums of the layout. The size
  // stays the same; the new percent is what moves the panes.
  return f_resize_graph_control(
      c->own, c->tree->attr_view_width + c->sash.width + top->view_width + c->vsb.width + 7,
      c->hsb.height + top->view_height + 5);
}

// ---- hooks of the tree engine ----

uifComponent* SysDepTreeGetComponent(void* widget) {
  return widget != nullptr ? static_cast<NtWidget*>(widget)->component : nullptr;
}

int NtTreeSetNodeGaps(void*, int32_t* h_gap, int32_t* v_gap) {
  // Both are above the engine's floor of 2.
  if (h_gap != nullptr) *h_gap = 5;
  if (v_gap != nullptr) *v_gap = 10;
  return 1;
}

// Passes on the answer of the window procedure, and gives 0 when the widget has no control window
// yet.
int NtTreeCreateAttributeWindow(void* widget, uifTreeData* tree) {
  HWND control = widget != nullptr ? static_cast<HWND>(static_cast<NtWidget*>(widget)->control)
                                   : nullptr;
  return control != nullptr
             ? static_cast<int>(SendMessage(control, NT_GRAPH_CREATE_ATTR,
                                            reinterpret_cast<WPARAM>(tree), 0))
             : 0;
}

int NtTreeDrawNodeAttributes(uifTreeData* tree, uifTreeNode* node) {
  HWND control = control_of_tree(tree);
  return control != nullptr
             ? static_cast<int>(SendMessage(control, NT_GRAPH_DRAW_ATTR,
                                            reinterpret_cast<WPARAM>(tree),
                                            reinterpret_cast<LPARAM>(node)))
             : 0;
}

int NtTreeEraseNodeAttributes(uifTreeData* tree, uifTreeNode* node) {
  HWND control = control_of_tree(tree);
  return control != nullptr
             ? static_cast<int>(SendMessage(control, NT_GRAPH_ERASE_ATTR,
                                            reinterpret_cast<WPARAM>(tree),
                                            reinterpret_cast<LPARAM>(node)))
             : 0;
}

int NtTreeScrollAttributeWindow(uifTreeData* tree, int32_t request, int32_t value) {
  if (tree == nullptr || tree->graph == nullptr) return 0;
  uifGraphTop* top = tree->graph;
  // A scroll during an update or hold is dropped and answered as success; the handler itself would
  // answer 0 for the same state.
  if (top->update_depth != 0 || (top->flags & UIF_GT_HOLD)) return 1;
  HWND control = control_of_tree(tree);
  // The amount travels in LPARAM, which is signed, so negative shifts arrive intact.
  return control != nullptr ? static_cast<int>(SendMessage(control, NT_GRAPH_ATTR_SCROLL,
                                                           static_cast<WPARAM>(request), value))
                            : 0;
}
