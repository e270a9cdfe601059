// The graph drawing window: a control holding two scroll bars and a drawing
// area, drawing and erasing nodes and links for the engine and handing it
// paint, scroll, mouse and key events in graph coordinates.
#include "uif/nt/ntgraph.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/wstring.h"
#include "foundation/wtext.h"
#include "platform/base.h"
#include "platform/winctl.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/nttreeattr.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/widgets/uifgraph.h"
#include "uif/widgets/uiftree.h"

namespace {

// Runs the window side of a graph: it draws what the engine asks for and reports user input back
// to it. Engine calls become private messages to the component window, whose procedure finds the
// control record in its extra bytes and the graph top through the widget in its user data. The
// drawing area finds the same record through its parent and passes paint, mouse and key events on,
// with the scroll offsets added. Classes and shared drawing objects have to be registered before a
// graph is created. Drawing goes through one DC kept per control, which holds the link pen between
// operations.
constexpr const char* kComponentClass = "ntGraphComponent";
constexpr const char* kDrawClass = "ntGraphDrawArea";

// Shared by the graph controls, which borrow the handles. free_objects() is where they are
// deleted.
NtGraphObjects g_objects{};
HINSTANCE g_instance = nullptr;
// Set while an "ntGraphComponent" window is being made: its NtWidget is not
// in its user data yet, and the first look-up that misses is no error.
int g_creating = 0;

int last_error() { return static_cast<int>(GetLastError()); }

HPEN cosmetic_pen(COLORREF colour) {
  LOGBRUSH brush{BS_SOLID, colour, 0};
  // A cosmetic pen has to be 1 wide with a solid brush, and takes no style array.
  return ExtCreatePen(PS_COSMETIC | PS_SOLID, 1, &brush, 0, nullptr);
}

void free_objects() {
  HGDIOBJ objects[] = {g_objects.box_pen,        g_objects.link_pen,        g_objects.erase_pen,
                       g_objects.focus_pen,      g_objects.background_brush, g_objects.highlight_brush,
                       g_objects.attr_brush};
  for (HGDIOBJ o : objects)
    if (o != nullptr) DeleteObject(o);
  // Clearing the handles keeps a second call from deleting them again.
  g_objects = NtGraphObjects{};
}

void make_objects() {
  // Frees an earlier set first, so that building the objects again does not leak the old handles.
  free_objects();
  struct PenRow {
    HPEN* pen;
    COLORREF colour;
    const char* error;
  };
  const PenRow pens[] = {
      {&g_objects.box_pen, GetSysColor(COLOR_INACTIVEBORDER),
       "RegisterGraphClass: ExtCreatePen(1) FAILED"},
      {&g_objects.link_pen, GetSysColor(COLOR_WINDOWTEXT),
       "RegisterGraphClass: ExtCreatePen(2) FAILED"},
      {&g_objects.erase_pen, GetSysColor(COLOR_WINDOW),
       "RegisterGraphClass: ExtCreatePen(3) FAILED"},
      {&g_objects.focus_pen, RGB(0, 255, 0), "RegisterGraphClass: ExtCreatePen(4) FAILED"},
  };
  for (const PenRow& row : pens) {
    *row.pen = cosmetic_pen(row.colour);
    // A pen that fails is reported and stays null, and the registration still succeeds. This is
    // why control_create() tests the link pen before selecting it.
    if (*row.pen == nullptr) _uif_print_diagnostic(UIF_DIAG_ERROR, "%s", row.error);
  }
  struct BrushRow {
    HBRUSH* brush;
    int colour;
    const char* error;
  };
  const BrushRow brushes[] = {
      {&g_objects.background_brush, COLOR_WINDOW, "RegisterGraphClass: CreateSolidBrush(1) FAILED"},
      {&g_objects.highlight_brush, COLOR_HIGHLIGHT,
       "RegisterGraphClass: CreateSolidBrush(2) FAILED"},
      {&g_objects.attr_brush, COLOR_WINDOW, "RegisterGraphClass: CreateSolidBrush(3) FAILED"},
  };
  for (const BrushRow& row : brushes) {
    *row.brush = CreateSolidBrush(GetSysColor(row.colour));
    if (*row.brush == nullptr) _uif_print_diagnostic(UIF_DIAG_ERROR, "%s", row.error);
  }
  g_objects.text = GetSysColor(COLOR_WINDOWTEXT);
  g_objects.highlight_text = GetSysColor(COLOR_HIGHLIGHTTEXT);
  g_objects.background = GetSysColor(COLOR_WINDOW);
  g_objects.highlight = GetSysColor(COLOR_HIGHLIGHT);
}

int register_one(const char* name, UINT style, int extra, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  // The component class reserves one pointer for its control record. The drawing class reserves
  // nothing, since it reaches the record through its parent.
  wc.cbWndExtra = extra;
  wc.hInstance = g_instance;
  wc.hIcon = nullptr;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0 ? 1 : 0;
}

HMENU child_id(int id) { return reinterpret_cast<HMENU>(static_cast<intptr_t>(id)); }

// The normal or the highlight colours in the drawing DC, changed only when
// the DC holds the other pair.
void set_highlight(NtGraphControl* c, int32_t on) {
  if (c->highlight == on) return;
  SetTextColor(c->draw.dc, on ? g_objects.highlight_text : g_objects.text);
  SetBkColor(c->draw.dc, on ? g_objects.highlight : g_objects.background);
  c->highlight = on;
}

int32_t modifiers_of_mouse(WPARAM wp) {
  // Shift counts 2 and Control 1, so both together give 3. modifiers_of_keys() uses the same code,
  // and the engine gets one form from mouse and keyboard.
  return ((wp & MK_SHIFT) ? 2 : 0) + ((wp & MK_CONTROL) ? 1 : 0);
}

int32_t modifiers_of_keys() {
  // The high bit of GetKeyState tells that the key is down; the low bit is the toggle state and is
  // masked out.
  return ((GetKeyState(VK_SHIFT) & 0x8000) ? 2 : 0) + ((GetKeyState(VK_CONTROL) & 0x8000) ? 1 : 0);
}

// ---- WM_CREATE ----

int control_create(HWND window) {
  // Builds the record, then the two scroll bars, then the drawing area. A return of 0 becomes -1
  // from WM_CREATE, on which Windows destroys the window, and control_destroy() then releases what
  // was made so far.
  NtGraphControl* c = alloc_graph_control();
  if (c == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "alloc_graph_control: failed to allocate memory");
    return 0;
  }
  c->instance = g_instance;
  c->parent = GetParent(window);
  c->own = window;
  // Stored before the children are made, because the drawing area already looks the record up in
  // its parent while it is being created.
  SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(c));
  // The bars start with no length. f_resize_graph_control() gives them their place and size once
  // the widget is attached.
  c->hsb.window = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, c->hsb.x,
                                  c->hsb.y, c->hsb.width, c->hsb.height, window,
                                  child_id(NT_GRAPH_ID_HSB), g_instance, nullptr);
  if (c->hsb.window == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Failed to create horizontal scrollbar (Extended error %d)",
                          last_error());
    return 0;
  }
  EnableWindow(c->hsb.window, 1);
  c->vsb.window = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, c->vsb.x,
                                  c->vsb.y, c->vsb.width, c->vsb.height, window,
                                  child_id(NT_GRAPH_ID_VSB), g_instance, nullptr);
  if (c->vsb.window == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Failed to create vertical scrollbar (Extended error %d)",
                          last_error());
    return 0;
  }
  EnableWindow(c->vsb.window, 1);
  c->x_scale = 1.0;
  c->y_scale = 1.0;
  c->draw.window = CreateWindowExA(0, kDrawClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, c->draw.x,
                                   c->draw.y, 0, 0, window, child_id(NT_GRAPH_ID_DRAW), g_instance,
                                   nullptr);
  if (c->draw.window == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "Failed to create main graph window (Extended error %d)",
                          last_error());
    return 0;
  }
  // The drawing class has CS_OWNDC, so this DC can be held for the life of the window and keeps
  // its pen and text colours between calls.
  c->draw.dc = GetDC(c->draw.window);
  // Claims the highlight state first, since set_highlight() returns early when the state already
  // matches. Without this the normal colours would not be put into the new DC.
  c->highlight = 1;
  set_highlight(c, 0);
  // The drawing DC holds the link pen between operations.
  if (g_objects.link_pen != nullptr) SelectObject(c->draw.dc, g_objects.link_pen);
  return 1;
}

void control_destroy(HWND window) {
  NtGraphControl* c = NtGraphGetControl(window);
  if (c == nullptr) return;
  if (c->draw.dc != nullptr) ReleaseDC(c->draw.window, c->draw.dc);
  if (c->attr.dc != nullptr) ReleaseDC(c->attr.window, c->attr.dc);
  rlsmem(c);
  // Child windows are destroyed after their parent receives WM_DESTROY and still look the record
  // up. The cleared slot gives them null instead of released memory.
  SetWindowLongPtr(window, 0, 0);
}

// ---- scroll bars ----

int32_t truncate(double value) { return static_cast<int32_t>(value); }

void scroll_bar_message(HWND window, UINT m, WPARAM wp, LPARAM lp) {
  NtGraphControl* c = NtGraphGetControl(window);
  uifGraphTop* top = NtGraphGetTop(window);
  if (c == nullptr || top == nullptr) return;
  // The attribute pane's bar is horizontal as well and sends the same message, so the bar's window
  // handle in lp tells the two apart.
  if (m == WM_HSCROLL && c->attr_sb.window != nullptr &&
      reinterpret_cast<HWND>(lp) == c->attr_sb.window) {
    NtTreeAttrScrollBar(c, top, wp);
    return;
  }
  bool horizontal = m == WM_HSCROLL;
  double scale = horizontal ? c->x_scale : c->y_scale;
  int32_t view = horizontal ? top->view_width : top->view_height;
  int32_t offset = horizontal ? top->x_offset : top->y_offset;
  int32_t action = 0;
  int32_t amount = 0;
  switch (LOWORD(wp)) {
    // Truncation goes toward zero, so a line step has the same size both ways: at a scale of 2.5
    // it is -2 up and 2 down. The SB_LINEUP and SB_PAGEUP values also stand for left on a
    // horizontal bar.
    case SB_LINEUP: action = 1; amount = truncate(-scale); break;
    case SB_LINEDOWN: action = 2; amount = truncate(scale); break;
    case SB_PAGEUP: action = 3; amount = -view; break;
    case SB_PAGEDOWN: action = 4; amount = view; break;
    // The message carries a bar position of 16 bits, which the scale turns back into graph units.
    // At scale 2.0, position 30000 means 60000; with the offset at 50000 the amount is 10000.
    case SB_THUMBTRACK: action = 5; amount = truncate(scale * HIWORD(wp) - offset); break;
    // Other codes, such as the end of a scroll, need no work because tracking has already moved
    // the view.
    default: return;
  }
  // The engine's vertical entry also wants to know which kind of step it was; the horizontal one
  // takes the amount alone.
  if (horizontal) _uif_graph_process_h_scroll(top, amount);
  else _uif_graph_process_v_scroll(top, action, amount);
}

// Scroll request 6 (show with range) or 7 (disable) for axis 8 or 9.
void scroll_bar_state(NtGraphControl* c, uifGraphTop* top, int32_t request, int32_t axis) {
  if (axis != UIF_GSCROLL_H && axis != UIF_GSCROLL_V) return;
  bool horizontal = axis == UIF_GSCROLL_H;
  double& scale = horizontal ? c->x_scale : c->y_scale;
  HWND bar = horizontal ? c->hsb.window : c->vsb.window;
  // Reset on each request, so a graph that shrinks below the limit goes back to one bar step per
  // unit.
  scale = 1.0;
  if (request == UIF_GSCROLL_DISABLE) {
    EnableWindow(bar, 0);
    return;
  }
  int32_t extent = horizontal ? top->x_range : top->y_range;
  // Scroll messages carry 16-bit positions, so a longer range is scaled down. A range of 131070
  // gives scale 2.0 and a bar range of 65535, and an offset of 60000 is then shown at 30000.
  // scroll_bar_message() multiplies by the same scale on the way back.
  if (extent > 65535) {
    scale = extent / 65535.0;
    extent = 65535;
  }
  EnableWindow(bar, 1);
  // Leaves the redraw to SetScrollPos below, so the bar is drawn once with both values in place.
  SetScrollRange(bar, SB_CTL, 0, extent, 0);
  SetScrollPos(bar, SB_CTL, truncate((horizontal ? top->x_offset : top->y_offset) / scale), 1);
}

}  // namespace

// Moves one axis per call: a dx other than 0 decides, otherwise dy. view is the visible length
// along that axis.
void NtGraphShiftPane(HWND pane, int32_t dx, int32_t dy, int32_t view) {
  int32_t amount = dx != 0 ? dx : dy;
  // While part of the old picture stays in view its pixels are moved and the uncovered strip is
  // repainted. A shift of 250 in a view of 200 leaves nothing to reuse, so the whole pane is
  // invalidated.
  if (std::abs(amount) < view) {
    ScrollWindow(pane, dx, dy, nullptr, nullptr);
  } else {
    InvalidateRect(pane, nullptr, 1);
  }
  // Paints at once instead of waiting for the message loop. The expose handler adds the offsets
  // that the top holds at that moment.
  UpdateWindow(pane);
}

namespace {

LRESULT scroll_request(NtGraphControl* c, uifGraphTop* top, int32_t request, int32_t value) {
  // Returns 0 when another request is being carried out, an update is open or the graph is on
  // hold. Callers can tell from this that nothing was scrolled.
  if (c->scrolling || top->update_depth != 0 || (top->flags & UIF_GT_HOLD)) return 0;
  c->scrolling = 1;
  switch (request) {
    case UIF_GSCROLL_SHOW:
    case UIF_GSCROLL_DISABLE: scroll_bar_state(c, top, request, value); break;
    case UIF_GSCROLL_H:
      // The repaint may itself scroll.
      c->scrolling = 0;
      NtGraphShiftPane(c->draw.window, value, 0, top->view_width);
      break;
    case UIF_GSCROLL_V:
      c->scrolling = 0;
      NtGraphShiftPane(c->draw.window, 0, value, top->view_height);
      break;
    default: break;
  }
  c->scrolling = 0;
  return 1;
}

// ---- nodes and links ----

int32_t default_node_height(NtGraphControl* c, uifGraphTop* top) {
  // Uses the height stored by NtGraphSetMetrics() and measures the DC when that is still 0.
  int32_t h = top != nullptr && top->char_height != 0 ? top->char_height
                                                     : NtGraphGetMaxCharHeight(c);
  return h + 6;  // node icons have no size here
}

int32_t default_node_width(NtGraphControl* c, uifGraphTop* top) {
  int32_t w = top != nullptr && top->char_width != 0 ? top->char_width : NtGraphGetMaxCharWidth(c);
  // Room for two of the widest characters plus 3 pixels on each side, the inset draw_node() gives
  // its text. A character width of 14 gives 34.
  return 2 * w + 6;
}

void outline(HDC dc, HPEN pen, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  SelectObject(dc, pen);
  // Polyline does not close a figure, so the first corner is repeated. It also leaves the inside
  // unfilled, unlike Rectangle. The pen stays selected, and the caller has to put the link pen
  // back.
  POINT p[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
  Polyline(dc, p, 5);
}

// Turns graph coordinates into window coordinates by taking off the scroll offsets, then draws the
// outlines, the text and, for a tree node, its attributes. The width belongs to the node, while
// the height is shared by the whole graph.
LRESULT draw_node(NtGraphControl* c, uifGraphTop* top, uifGraphNode* node) {
  if (node == nullptr) return 0;
  HDC dc = c->draw.dc;
  int32_t wx = node->x - top->x_offset;
  int32_t wy = node->y - top->y_offset;
  int32_t w = node->width;
  int32_t h = top->node_height;
  if (top->flags & UIF_GT_BOX_NODES) outline(dc, g_objects.box_pen, wx, wy, wx + w, wy + h);
  // The inner outline marks the current node; the erase pen takes an
  // earlier mark away.
  outline(dc, node == top->current ? g_objects.focus_pen : g_objects.erase_pen, wx + 1, wy + 1,
          wx + w - 1, wy + h - 1);
  // Restores the pen the DC is expected to hold between operations, since outline() has left
  // another one selected.
  SelectObject(dc, g_objects.link_pen);
  set_highlight(c, (node->flags & UIF_GN_SELECTED) ? 1 : 0);
  char* text = NtGraphNodeText(top, node);
  // Keeps the text clear of the two outlines. A node at 10 with width 40 gets text from 13 to 47.
  RECT r{wx + 3, wy + 3, wx + w - 3, wy + h - 3};
  if (text != nullptr) DrawTextA(dc, text, -1, &r, DT_CENTER);
  // NtGraphNodeText() hands over a new buffer, which is released here.
  rlsmem(text);
  if (c->tree != nullptr && node->tree_node != nullptr)
    NtTreeDrawAttributes(c, c->tree, static_cast<uifTreeNode*>(node->tree_node));
  return 1;
}

// Marks the node's area for repaint instead of painting over it. The expose that follows lets the
// engine draw again whatever still belongs there.
LRESULT erase_node(NtGraphControl* c, uifGraphTop* top, uifGraphNode* node) {
  if (node == nullptr) return 0;
  int32_t wx = node->x - top->x_offset;
  int32_t wy = node->y - top->y_offset;
  // The outline includes its right and bottom edge while a RECT excludes them, hence the extra
  // pixel.
  RECT r{wx, wy, wx + node->width + 1, wy + top->node_height + 1};
  LRESULT result = 1;
  // A node wholly outside the view needs no repaint and counts as success. With an offset of 100,
  // a node at 20 with width 50 spans -80 to -29 and is skipped.
  if (r.left < top->view_width && r.right > 0 && r.top < top->view_height && r.bottom > 0) {
    if (!InvalidateRect(c->draw.window, &r, 1)) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "f_erase_node: InvalidateRect FAILED");
      result = 0;
    }
  }
  if (c->tree != nullptr && node->tree_node != nullptr)
    NtTreeEraseAttributes(c, c->tree, static_cast<uifTreeNode*>(node->tree_node));
  return result;
}

// Erasing draws the same line again in the window colour, so it needs the same points as the
// drawing did. They go to Polyline unchanged and must therefore be relative to the drawing area
// already.
LRESULT link_line(NtGraphControl* c, const POINT* points, int count, bool draw) {
  SelectObject(c->draw.dc, draw ? g_objects.link_pen : g_objects.erase_pen);
  BOOL ok = Polyline(c->draw.dc, points, count);
  // Put back before the result is tested, so the DC holds the link pen after a failure too.
  SelectObject(c->draw.dc, g_objects.link_pen);
  if (!ok) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, draw ? "f_draw_link_line: Polyline FAILED"
                                               : "f_erase_link_line: Polyline FAILED");
    return 0;
  }
  return 1;
}

LRESULT measure_node(NtGraphControl* c, uifGraphTop* top, uifGraphNode* node) {
  if (node == nullptr) return 0;
  char* text = NtGraphNodeText(top, node);
  int32_t width = text != nullptr ? NtGetTextWidth(c->draw.window, text) : 0;
  rlsmem(text);
  // Adds the 3 pixels that draw_node() leaves on either side: text 50 wide gives a node of 56. A
  // node without text still gets 6.
  return width + 6;
}

// The graph's control window of a window given to an entry: the widget's
// "ntGraphComponent" window.
HWND control_window(NtWidget* w) { return w != nullptr ? static_cast<HWND>(w->control) : nullptr; }

// The top's window member holds the widget record, not a window handle, so the component window is
// taken from that record.
HWND control_of_top(uifGraphTop* top) {
  return top != nullptr ? control_window(static_cast<NtWidget*>(top->window)) : nullptr;
}

// ---- the drawing area's messages ----

void paint_area(NtGraphControl* c, HWND window) {
  PAINTSTRUCT ps;
  // Runs even when no top is found, because BeginPaint validates the region. Otherwise Windows
  // would keep sending WM_PAINT.
  BeginPaint(window, &ps);
  uifGraphTop* top = NtGraphGetTop(c->own);
  if (top != nullptr) {
    if (window == c->draw.window) {
      // Adding the offsets turns the damaged rectangle into graph coordinates, with one unit more
      // at the right and bottom. With an x offset of 100, damage from 0 to 50 becomes 100 to 151.
      _uif_graph_process_expose(top, top->x_offset + ps.rcPaint.left, top->y_offset + ps.rcPaint.top,
                                top->x_offset + ps.rcPaint.right + 1,
                                top->y_offset + ps.rcPaint.bottom + 1);
    } else if (c->tree != nullptr) {
      // Takes the graph's vertical offset, so the attribute rows stay level with their tree nodes.
      _uif_tree_attr_expose(c->tree, top->y_offset + ps.rcPaint.top,
                            top->y_offset + ps.rcPaint.bottom + 1);
    }
  }
  EndPaint(window, &ps);
}

void key_down(NtGraphControl* c, WPARAM key) {
  uifGraphTop* top = NtGraphGetTop(c->own);
  if (top == nullptr) return;
  int32_t modifiers = modifiers_of_keys();
  switch (key) {
    case VK_RETURN:
      // The node is passed directly, so the coordinates can be 0. With no current node, Return and
      // Space do nothing.
      if (top->current != nullptr)
        _uif_graph_process_activate_action(top, top->current, nullptr, 0, 0, modifiers);
      return;
    case VK_SPACE:
      if (top->current != nullptr)
        _uif_graph_process_select_action(top, top->current, nullptr, 0, 0, modifiers);
      return;
    default: break;
  }
  // A key outside the list below still reaches the engine, as code 0.
  int32_t code = 0;
  switch (key) {
    case VK_UP: code = 1; break;
    case VK_DOWN: code = 2; break;
    case VK_LEFT: code = 3; break;
    case VK_RIGHT: code = 4; break;
    case VK_PRIOR: code = 5; break;
    case VK_NEXT: code = 6; break;
    case VK_HOME: code = 7; break;
    case VK_END: code = 8; break;
    default: break;
  }
  _uif_graph_process_navigate_action(top, code, modifiers);
}

}  // namespace

// ---- registration and records ----

const NtGraphObjects& NtGraphGetObjects() { return g_objects; }

int RegisterGraphClass() {
  // Set first, because register_one() and the later window creations use it.
  g_instance = NtGetInstanceHandle();
  // RegisterClassA refuses a name the module has already registered, so a second call ends here
  // with 0 and leaves the drawing objects as they are.
  if (!register_one(kComponentClass, CS_OWNDC | CS_HREDRAW | CS_VREDRAW,
                    static_cast<int>(sizeof(void*)), NtGraphComponentWndProc)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "RegisterGraphClass: RegisterClass(1) FAILED (Extended error = %d)",
                          last_error());
    return 0;
  }
  // CS_DBLCLKS is needed for the drawing area to receive the double clicks that activate a node.
  if (!register_one(kDrawClass, CS_OWNDC | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0,
                    NtGraphDrawWndProc)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "RegisterGraphClass: RegisterClass(2) FAILED (Extended error = %d)",
                          last_error());
    return 0;
  }
  make_objects();
  return 1;
}

// Sets the fixed measures: the 2 pixel inset and the thickness of the bars from the system
// metrics. With a border of 1 and a bar of 17, the thickness is 2 * 1 + 17 = 19. Lengths stay 0
// until the first layout. The caller owns the record.
NtGraphControl* alloc_graph_control() {
  auto* c = static_cast<NtGraphControl*>(getmem(sizeof(NtGraphControl)));
  if (c == nullptr) return nullptr;
  c->hsb = {nullptr, 2, 0, 0, 2 * GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYHSCROLL)};
  c->vsb = {nullptr, 0, 2, 2 * GetSystemMetrics(SM_CXBORDER) + GetSystemMetrics(SM_CXVSCROLL), 0};
  c->x_scale = 1.0;
  c->y_scale = 1.0;
  c->draw = {nullptr, nullptr, 2, 2};
  c->highlight = 1;
  c->attr = {nullptr, nullptr, 2, 2};
  c->attr_sb = {nullptr, 0, 0, 0, c->hsb.height};
  c->attr_scale = 1.0;
  return c;
}

NtGraphControl* NtGraphGetControl(HWND window) {
  // Reads the slot that control_create() fills. The window has to be the component window, so the
  // drawing area's procedure passes its parent.
  return window != nullptr ? reinterpret_cast<NtGraphControl*>(GetWindowLongPtr(window, 0))
                           : nullptr;
}

NtWidget* NtGraphGetNtWidget(HWND window) {
  auto* w = window != nullptr ? reinterpret_cast<NtWidget*>(GetWindowLongPtr(window, GWL_USERDATA))
                              : nullptr;
  if (w == nullptr) {
    // CreateWindowExA sends WM_SIZE before NtGraphCreate() can store the widget, so one miss is
    // expected then. It uses the flag up, and later misses are reported.
    if (g_creating) g_creating = 0;
    else _uif_print_diagnostic(UIF_DIAG_ERROR, "NtGraphGetNtWidget: No NtWidget in GWL_USERDATA");
  }
  return w;
}

// Gives null while the widget is not attached yet, so callers test the result before they use it.
uifGraphTop* NtGraphGetTop(HWND window) {
  NtWidget* w = NtGraphGetNtWidget(window);
  return w != nullptr ? reinterpret_cast<uifGraphTop*>(w->class_words[NT_CW_GRAPH_TOP]) : nullptr;
}

int32_t NtGraphGetMaxCharWidth(NtGraphControl* c) {
  TEXTMETRICA tm{};
  // Measures the DC the nodes are drawn with, so the metrics match the text on screen. A failure
  // is reported and gives 0.
  if (c == nullptr || !GetTextMetricsA(c->draw.dc, &tm)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "NtGraphGetMaxCharWidth: GetTextMetrics failed (Extended error %d)",
                          last_error());
    return 0;
  }
  return tm.tmMaxCharWidth;
}

int32_t NtGraphGetMaxCharHeight(NtGraphControl* c) {
  TEXTMETRICA tm{};
  if (c == nullptr || !GetTextMetricsA(c->draw.dc, &tm)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "NtGraphGetMaxCharHeight: GetTextMetrics failed (Extended error %d)",
                          last_error());
    return 0;
  }
  return tm.tmHeight;
}

UINT dep_to_indep_alignment(int32_t code) {
  switch (code) {
    case UIF_TJ_LEFT: return DT_LEFT;
    case UIF_TJ_CENTRE: return DT_CENTER;
    case UIF_TJ_RIGHT: return DT_RIGHT;
    default:
      _uif_print_diagnostic(UIF_DIAG_ERROR, "dep_to_indep_alignment: unrecognised code %d", code);
      return DT_LEFT;
  }
}

// Joins prefix, label or name, appended text and ellipsis into one narrow string. The result is a
// new buffer that the caller releases with rlsmem(), or null when there is no node or no memory.
char* NtGraphNodeText(uifGraphTop* top, uifGraphNode* node) {
  if (node == nullptr) return nullptr;
  // A name is converted whole, in a buffer sized for it: tree node names
  // have no length limit.
  ZelWchar* converted = nullptr;
  const ZelWchar* body = node->label;
  if (body == nullptr) {
    size_t n = node->name != nullptr ? std::strlen(node->name) : 0;
    // A multibyte string has at least one byte per character, so its byte count plus the
    // terminator is enough for the wide copy.
    converted = static_cast<ZelWchar*>(getmem(static_cast<int32_t>((n + 1) * sizeof(ZelWchar))));
    if (converted == nullptr) return nullptr;
    if (node->name != nullptr) strtows(converted, node->name);
    body = converted;
  }
  const ZelWchar* parts[4] = {_uif_graph_get_node_prefix(node), body,
                              _uif_graph_get_node_append(node),
                              _uif_graph_node_has_ellipsis(node) && top != nullptr
                                  ? top->ellipsis
                                  : nullptr};
  int32_t length = 0;
  for (const ZelWchar* p : parts)
    if (p != nullptr) length += zel_wstrlen(p);
  auto* wide = static_cast<ZelWchar*>(getmem((length + 1) * static_cast<int32_t>(sizeof(ZelWchar))));
  // Allows four bytes for each wide character and one for the terminator. Parts of 2, 10 and 3
  // characters make a length of 15, so 16 wide characters and 61 bytes.
  char* text = wide != nullptr ? static_cast<char*>(getmem(4 * length + 1)) : nullptr;
  if (text != nullptr) {
    wide[0] = 0;
    for (const ZelWchar* p : parts)
      if (p != nullptr) zel_wstrcat(wide, p);
    wstostr(text, wide);
  }
  rlsmem(wide);
  rlsmem(converted);
  return text;
}

// ---- window procedures ----

LRESULT NtGraphComponentWndProc(HWND window, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_CREATE:
      // Lets the first look-up without a widget pass quietly. NtGraphCreate() clears the flag when
      // it is still set after the creation.
      g_creating = 1;
      return control_create(window) ? 0 : -1;
    case WM_DESTROY: control_destroy(window); return 0;
    case WM_SIZE: f_resize_graph_control(window, LOWORD(lp), HIWORD(lp)); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: scroll_bar_message(window, m, wp, lp); return 0;
    default: break;
  }
  // The private messages are taken as one unbroken range, so a new one has to lie between these
  // two constants to reach the switch below.
  if (m < NT_GRAPH_PREF_WIDTH || m > NT_GRAPH_ATTR_SCROLL) return DefWindowProc(window, m, wp, lp);
  NtGraphControl* c = NtGraphGetControl(window);
  uifGraphTop* top = NtGraphGetTop(window);
  if (c == nullptr || top == nullptr) return 0;
  // This reading of wp holds for the node messages. Others take it as a count, an array of points,
  // a request or a tree.
  auto* node = reinterpret_cast<uifGraphNode*>(wp);
  switch (m) {
    case NT_GRAPH_PREF_WIDTH:
      // A wp of 0 asks for the current view, another value for that many units. The sum mirrors
      // the resize: a view of 200 with a bar of 19 gives 224, and a window 224 wide gives a view
      // of 200 again.
      return (wp != 0 ? static_cast<int32_t>(wp) * top->unit_width : top->view_width) +
             c->vsb.width + 5;
    case NT_GRAPH_PREF_HEIGHT:
      return (wp != 0 ? static_cast<int32_t>(wp) * top->node_height : top->view_height) +
             c->hsb.height + 5;
    case NT_GRAPH_NODE_HEIGHT: return default_node_height(c, top);
    case NT_GRAPH_NODE_WIDTH: return default_node_width(c, top);
    case NT_GRAPH_DRAW_NODE: return draw_node(c, top, node);
    case NT_GRAPH_ERASE_NODE: return erase_node(c, top, node);
    case NT_GRAPH_DRAW_LINE:
    case NT_GRAPH_ERASE_LINE:
      return link_line(c, reinterpret_cast<const POINT*>(wp), static_cast<int>(lp),
                       m == NT_GRAPH_DRAW_LINE);
    case NT_GRAPH_DRAW_ARC:
    case NT_GRAPH_ERASE_ARC: return 1;  // arcs are not drawn here
    case NT_GRAPH_MEASURE_NODE: return measure_node(c, top, node);
    case NT_GRAPH_SCROLL:
      return scroll_request(c, top, static_cast<int32_t>(wp), static_cast<int32_t>(lp));
    case NT_GRAPH_CREATE_ATTR:
      return NtTreeAttrCreate(c, reinterpret_cast<uifTreeData*>(wp));
    case NT_GRAPH_DRAW_ATTR:
      return NtTreeDrawAttributes(c, reinterpret_cast<uifTreeData*>(wp),
                                  reinterpret_cast<uifTreeNode*>(lp));
    case NT_GRAPH_ERASE_ATTR:
      return NtTreeEraseAttributes(c, reinterpret_cast<uifTreeData*>(wp),
                                   reinterpret_cast<uifTreeNode*>(lp));
    case NT_GRAPH_ATTR_SCROLL:
      return NtTreeAttrScrollRequest(c, top, static_cast<int32_t>(wp), static_cast<int32_t>(lp));
    default: return 0;
  }
}

LRESULT NtGraphDrawWndProc(HWND window, UINT m, WPARAM wp, LPARAM lp) {
  NtGraphControl* c = NtGraphGetControl(GetParent(window));
  if (c == nullptr) {
    // The record is gone by the time the children are destroyed, so its absence is no error for
    // these two messages.
    if (m != WM_DESTROY && m != WM_NCDESTROY)
      _uif_print_diagnostic(UIF_DIAG_ERROR, "NtGraphDrawWndProc: No Graph control");
    return DefWindowProc(window, m, wp, lp);
  }
  // The procedure serves more than one child window and tells them apart by handle. Clicks and
  // keys count in the drawing area, and a press on the sash starts a drag.
  bool area = window == c->draw.window;
  bool sash = c->sash.window != nullptr && window == c->sash.window;
  switch (m) {
    case WM_PAINT: paint_area(c, window); return 0;
    case WM_LBUTTONDOWN:
      if (area) {
        if (uifGraphTop* top = NtGraphGetTop(c->own)) {
          // Passes no node but the point in graph coordinates, from which the engine has to find
          // what was hit.
          _uif_graph_process_select_action(top, nullptr, nullptr, GET_X_LPARAM(lp) + top->x_offset,
                                           GET_Y_LPARAM(lp) + top->y_offset, modifiers_of_mouse(wp));
        }
        // Windows does not give a child the focus on a click, and without the focus the WM_KEYDOWN
        // messages would not arrive here.
        SetFocus(window);
      } else if (sash) {
        nt_sash_arm(window);
      }
      return 0;
    // Windows sends WM_LBUTTONDOWN for the first click of a pair, so the engine has seen a select
    // action before this activation.
    case WM_LBUTTONDBLCLK:
      if (area) {
        if (uifGraphTop* top = NtGraphGetTop(c->own)) {
          _uif_graph_process_activate_action(top, nullptr, nullptr,
                                             GET_X_LPARAM(lp) + top->x_offset,
                                             GET_Y_LPARAM(lp) + top->y_offset,
                                             modifiers_of_mouse(wp));
        }
      }
      return 0;
    case WM_KEYDOWN:
      if (area) key_down(c, wp);
      return 0;
    // Only the drawing area holding the capture takes part in a drag: a
    // drag whose tree went away leaves no other area dragging.
    case WM_MOUSEMOVE:
      if (NtSashDragging() && GetCapture() == window) nt_sash_move(window, lp);
      return 0;
    case WM_LBUTTONUP:
      if (NtSashDragging() && GetCapture() == window) {
        NtSashRestoreCursor();
        nt_sash_disarm(window, lp);
      }
      return 0;
    case WM_SIZE: return 0;
    default: return DefWindowProc(window, m, wp, lp);
  }
}

// Takes the new client width a and height b, works out the places of the children, moves them
// together and then tells the engine. It returns 0 when the control or its top is not attached
// yet, as during creation, or when a move could not be queued.
int f_resize_graph_control(HWND window, int32_t a, int32_t b) {
  NtGraphControl* c = NtGraphGetControl(window);
  uifGraphTop* top = NtGraphGetTop(window);
  if (c == nullptr || top == nullptr) return 0;
  // Kept before the new values are set, so the old and the new view size are both in the top when
  // the engine handles the resize.
  top->last_view_width = top->view_width;
  top->last_view_height = top->view_height;
  // The 5 pixels are the inset of 2 above, a gap of 1 before the bar and 2 below it. With b = 200
  // and a bar of 19, the view is 176 high, the bar starts at 179 and ends at 198.
  top->view_height = b - c->hsb.height - 5;
  c->hsb.y = top->view_height + 3;
  c->vsb.height = top->view_height;
  bool attrs = c->tree != nullptr && c->attr.window != nullptr;
  if (attrs) {
    // With an attribute pane the width is shared between two panes, and NtGraphLayoutChildren()
    // does that division. The list of moves copies the values, so it is built after this.
    NtGraphLayoutChildren(c, top, a, b);
  } else {
    top->view_width = a - c->vsb.width - 5;
    c->hsb.width = top->view_width;
    c->vsb.x = top->view_width + 3;
  }
  struct Move {
    HWND window;
    int32_t x, y, width, height;
  };
  std::vector<Move> moves = {
      {c->hsb.window, c->hsb.x, c->hsb.y, c->hsb.width, c->hsb.height},
      {c->vsb.window, c->vsb.x, c->vsb.y, c->vsb.width, c->vsb.height},
      {c->draw.window, c->draw.x, c->draw.y, top->view_width, top->view_height},
  };
  if (attrs) {
    uifTreeData* tree = c->tree;
    // The sash runs the full height of the control, while the panes stop above the scroll bars.
    moves.push_back({c->sash.window, c->sash.x, 0, c->sash.width, b});
    moves.push_back({c->attr.window, c->attr.x, 2, tree->attr_view_width, top->view_height});
    moves.push_back({c->attr_sb.window, c->attr_sb.x, c->attr_sb.y, tree->attr_view_width,
                     c->attr_sb.height});
  }
  int result = 1;
  HDWP batch = BeginDeferWindowPos(static_cast<int>(moves.size()));
  for (size_t i = 0; i < moves.size() && batch != nullptr; i++) {
    const Move& mv = moves[i];
    // The handle may change with each call, so the returned one is kept. After a null the batch is
    // lost and must not be ended. Sizes below 0 become 0: a width of 10 less a bar of 19 and 5
    // gives -14.
    batch = DeferWindowPos(batch, mv.window, nullptr, mv.x, mv.y, mv.width < 0 ? 0 : mv.width,
                           mv.height < 0 ? 0 : mv.height, SWP_NOZORDER);
    if (batch == nullptr) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "f_resize_graph_control: DeferWindowPos(%d) failed",
                            static_cast<int>(i + 1));
      result = 0;
    }
  }
  if (batch != nullptr && !EndDeferWindowPos(batch)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "EndDeferWindowPos failed, error = %d\n", last_error());
  }
  // Comes last, when the view sizes are set and the windows have been moved, and also runs when
  // moving them failed.
  _uif_graph_process_resize(top);
  return result;
}

// ---- class operations ----

void* NtGraphCreate(void* parent_handle, const char*, uifComponent* component,
                    uifAttribute* attributes, int32_t count) {
  auto* parent = static_cast<NtWidget*>(parent_handle);
  const ZelWchar* label = nullptr;
  int32_t position = NT_ATTR_LABEL_TO_LEFT;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    if (attributes[i].id == NT_ATTR_LABEL) label = reinterpret_cast<const ZelWchar*>(attributes[i].value);
    // The five label positions have consecutive identifiers, and the last one in the list wins.
    // Without one the label goes to the left.
    if (attributes[i].id >= NT_ATTR_LABEL_ABOVE && attributes[i].id <= NT_ATTR_NO_LABEL)
      position = attributes[i].id;
  }
  char* narrow = label != nullptr ? NtWsToStr(nullptr, label) : nullptr;
  std::string text = narrow != nullptr ? narrow : "";
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) return nullptr;
  // Has to be set before messages are sent to the graph, because its procedure finds the top
  // through this word and answers 0 without it.
  w->class_words[NT_CW_GRAPH_TOP] =
      reinterpret_cast<intptr_t>(component != nullptr ? component->class_data : nullptr);
  HWND parent_window = parent != nullptr ? parent->window : nullptr;
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 0, 0, parent_window,
                              nullptr, g_instance, nullptr);
  if (w->window == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "NtGraphCreate: CreateWindow for form FAILED (Extended error = %d)",
                          last_error());
    // No window exists yet, so freeing the record is enough. The later failures go through
    // Nt_standard_destroy() because the container is there by then.
    NtFreeWidget(w);
    return nullptr;
  }
  w->label = CreateWindowExA(0, "EDIT", text.c_str(),
                             WS_CHILD | ES_READONLY | ES_MULTILINE | ES_CENTER, 0, 0, 0, 0,
                             w->window, child_id(1), g_instance, nullptr);
  if (w->label == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "NtGraphCreate: CreateWindow for label FAILED (Extended error = %d)",
                          last_error());
    Nt_standard_destroy(w);
    return nullptr;
  }
  // Disabled, so the edit control serves as plain text and takes neither clicks nor the focus.
  EnableWindow(w->label, 0);
  HWND graph = CreateWindowExA(0, kComponentClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 100,
                               100, w->window, child_id(w->id), g_instance, nullptr);
  // A creation that found no record left the flag set: clear it.
  g_creating = 0;
  if (graph == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR,
                          "NtGraphCreate: CreateWindow for Graph FAILED (Extended error = %d)",
                          last_error());
    Nt_standard_destroy(w);
    return nullptr;
  }
  w->control = graph;
  // From here on the component window can reach its widget and top, which the size requests below
  // depend on.
  SetWindowLongPtr(graph, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
  if (auto* top = reinterpret_cast<uifGraphTop*>(w->class_words[NT_CW_GRAPH_TOP])) {
    // The starting view is 4 default nodes wide and 8 high. With characters 14 wide and 16 high,
    // that is 4 * 34 = 136 by 8 * 22 = 176.
    top->view_width = 4 * static_cast<int32_t>(SendMessage(graph, NT_GRAPH_NODE_WIDTH, 0, 0));
    top->view_height = 8 * static_cast<int32_t>(SendMessage(graph, NT_GRAPH_NODE_HEIGHT, 0, 0));
  }
  // Sent with 0, so the answer is the view just set plus bar and margins: 136 + 19 + 5 = 160 with
  // a bar of 19. Asking before the view is set would give the wrong size.
  w->control_width = static_cast<int32_t>(SendMessage(graph, NT_GRAPH_PREF_WIDTH, 0, 0));
  w->control_height = static_cast<int32_t>(SendMessage(graph, NT_GRAPH_PREF_HEIGHT, 0, 0));
  HDC dc = GetDC(w->label);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(w->label, dc);
  w->label_height = tm.tmHeight;
  w->label_width = NtGetTextWidth(w->label, text.c_str());
  w->label_position = position;
  // Needs the sizes of label and control and the label position, so these are stored first.
  NtPlaceLabelAndControl(w);
  w->layout_hook = NtResizeLabeledWidget;
  w->destroy_hook = NtGraphDestroyHook;
  if (component != nullptr && component->widget != nullptr) component->widget->handle = w;
  return w;
}

int NtGraphModify(uifGraphTop* top, uifAttribute* attributes, int32_t count) {
  auto* w = top != nullptr ? static_cast<NtWidget*>(top->window) : nullptr;
  if (w == nullptr) return 0;
  // Passes the attributes on one at a time, so one that is refused does not stop the rest. The
  // single results are not reported.
  for (int32_t i = 0; attributes != nullptr && i < count; i++)
    Nt_standard_modify(w->component, w, &attributes[i], 1);
  return 1;
}

int NtGraphInquire(uifGraphTop* top, uifAttribute* attributes, int32_t count) {
  auto* w = top != nullptr ? static_cast<NtWidget*>(top->window) : nullptr;
  if (w == nullptr) return 0;
  int result = 0;
  for (int32_t i = 0; attributes != nullptr && i < count; i++) {
    if (attributes[i].id == UIF_GA_FOCUS) {
      // The focus is answered with the widget record itself, not with a window handle.
      if (auto* out = reinterpret_cast<intptr_t*>(attributes[i].value))
        *out = reinterpret_cast<intptr_t>(w);
      result = 1;
    } else {
      result = Nt_standard_inquire(w->component, w, &attributes[i], 1);
    }
  }
  // Holds the result for the last attribute in the list, or 0 when there was none.
  return result;
}

int NtGraphManage(void* widget, uifComponent*) {
  return NtManageWidget(static_cast<NtWidget*>(widget));
}

int NtGraphUnmanage(void* widget, uifComponent*) {
  return NtUnmanageWidget(static_cast<NtWidget*>(widget));
}

// Has nothing to release: the control record and its DCs go when the component window receives
// WM_DESTROY.
int NtGraphDestroyHook(NtWidget*) { return 1; }

uifComponent* NtGraphGetComponent(void* widget) {
  if (widget == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "NtGraphGetComponent: id is NULL");
    return nullptr;
  }
  return static_cast<NtWidget*>(widget)->component;
}

int NtGraphSetMetrics(void* widget, uifGraphTop* top) {
  auto* w = static_cast<NtWidget*>(widget);
  HWND graph = control_window(w);
  NtGraphControl* c = NtGraphGetControl(graph);
  if (c == nullptr || top == nullptr) return 0;
  // Stored first, because the two default size functions below read them from the top.
  top->char_width = NtGraphGetMaxCharWidth(c);
  top->char_height = NtGraphGetMaxCharHeight(c);
  int32_t width = default_node_width(c, top);
  int32_t height = default_node_height(c, top);
  // Lower limits keep steps and nodes usable with small fonts: a character width of 6 gives 2 * 6
  // + 6 = 18, which is raised to 20.
  top->unit_width = width < 20 ? 20 : width;
  top->node_height = height < 5 ? 5 : height;
  return 1;
}

int32_t NtGraphGetNodeWidth(void* widget, uifGraphNode* node) {
  HWND graph = control_window(static_cast<NtWidget*>(widget));
  return graph != nullptr ? static_cast<int32_t>(SendMessage(graph, NT_GRAPH_MEASURE_NODE,
                                                             reinterpret_cast<WPARAM>(node), 0))
                          : 0;
}

int SysDepGraphDrawNode(uifGraphTop* top, uifGraphNode* node) {
  HWND graph = control_of_top(top);
  return graph != nullptr
             ? static_cast<int>(SendMessage(graph, NT_GRAPH_DRAW_NODE, reinterpret_cast<WPARAM>(node), 0))
             : 0;
}

int SysDepGraphEraseNode(uifGraphTop* top, uifGraphNode* node) {
  HWND graph = control_of_top(top);
  return graph != nullptr
             ? static_cast<int>(SendMessage(graph, NT_GRAPH_ERASE_NODE, reinterpret_cast<WPARAM>(node), 0))
             : 0;
}

static int send_line(uifGraphTop* top, const int32_t* points, int32_t count, UINT message,
                     const char* error) {
  // count is the number of points, not of integers, and a line needs two of them. Two points take
  // points[0] to points[3] as x, y pairs.
  if (count <= 1 || points == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "%s", error);
    return 0;
  }
  HWND graph = control_of_top(top);
  if (graph == nullptr) return 0;
  std::vector<POINT> p(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) p[static_cast<size_t>(i)] = {points[2 * i], points[2 * i + 1]};
  // SendMessage returns after the line has been drawn, so the local array lives long enough.
  return static_cast<int>(SendMessage(graph, message, reinterpret_cast<WPARAM>(p.data()), count));
}

int NtGraphDrawLinkAsLine(uifGraphTop* top, uifGraphLink*, const int32_t* points, int32_t count) {
  return send_line(top, points, count, NT_GRAPH_DRAW_LINE,
                   "NtGraphDrawLinkAsLine: too few points to draw a link");
}

int NtGraphEraseLinkAsLine(uifGraphTop* top, uifGraphLink*, const int32_t* points, int32_t count) {
  return send_line(top, points, count, NT_GRAPH_ERASE_LINE,
                   "NtGraphEraseLinkAsLine: too few points to draw a link");
}

int NtGraphDrawLinkAsArc(uifGraphTop*, uifGraphLink*) {
  _uif_print_diagnostic(UIF_DIAG_ERROR, "NtGraphDrawLinkAsArc: DUMMY");
  return 0;
}

int NtGraphEraseLinkAsArc(uifGraphTop*, uifGraphLink*) {
  _uif_print_diagnostic(UIF_DIAG_ERROR, "NtGraphEraseLinkAsArc: DUMMY");
  return 0;
}

// For the show and disable requests value names the axis; for the two scroll requests it is the
// signed shift in pixels. The result is 0 when there is no window or scroll_request() turned the
// request away.
int NtGraphScroll(uifGraphTop* top, int32_t request, int32_t value) {
  HWND graph = control_of_top(top);
  if (graph == nullptr) return 0;
  return static_cast<int>(SendMessage(graph, NT_GRAPH_SCROLL, static_cast<WPARAM>(request), value));
}
