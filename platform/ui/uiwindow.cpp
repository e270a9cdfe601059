// Windows: creation and destruction, the window tree and z-order, window
// words, text, geometry from the system metrics, showing and enabling, and
// update regions.
#include "uiwindow.h"
#include "uimenu.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kExtentMax = 32767;       // widths and heights are kept within 16 bits
// The 17th rectangle added to a window's list makes ui_window_invalidate replace the whole list
// with one bounding box, which may cover places that were still valid. That costs extra painting
// but keeps the list short.
constexpr size_t kUpdateRectsMax = 16;  // more and the region becomes its bounding box
constexpr int kCoordinateMax = 1 << 20;

// The front of `tops` is the window on top of the z-order and the back is the lowest; the
// `children` list of a window is ordered the same way. `arrivals` counts up each time
// ui_note_arrival is called, as when new update area is added.
struct Windows {
  std::vector<UiWindow*> tops;
  uint64_t arrivals = 0;
  int default_count = 0;  // windows placed by CW_USEDEFAULT
};

// The record is made at the first call and is not deleted, so it stays usable while static objects
// are destroyed at exit.
Windows& windows() {
  static Windows* w = new Windows;
  return *w;
}

// Clamps a length to what a window may have.
LONG extent(int value) { return std::clamp(value, 0, kExtentMax); }

// Positions are kept within a range whose sums (a window's offset in each of
// its ancestors) cannot overflow.
LONG coordinate(int value) { return std::clamp(value, -kCoordinateMax, kCoordinateMax); }

// Right and bottom edges are exclusive, so {10, 10, 30, 20} is 20 wide and 10 high.
int width_of(const RECT& r) { return r.right - r.left; }
int height_of(const RECT& r) { return r.bottom - r.top; }

// The non-client widths a style gives: frame, caption, menu bar, scroll bars.
}  // namespace

// Gives the width taken on each side as a RECT of four lengths, not as a position. compute_client
// subtracts them from a window and AdjustWindowRectEx adds them to a client rectangle, so both
// directions agree as long as they pass the same styles.
RECT ui_window_nonclient(DWORD style, DWORD ex_style, bool menu) {
  int fx = 0;
  int fy = 0;
  if (style & WS_THICKFRAME) {
    fx = GetSystemMetrics(SM_CXFRAME);
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together. Comparing the masked value with
    // WS_DLGFRAME alone picks the dialog frame without a border, while a full caption falls
    // through to the WS_BORDER case unless the extended style asks for the dialog frame.
    fy = GetSystemMetrics(SM_CYFRAME);
  } else if ((style & WS_CAPTION) == WS_DLGFRAME || (ex_style & WS_EX_DLGMODALFRAME)) {
    fx = GetSystemMetrics(SM_CXDLGFRAME);
    fy = GetSystemMetrics(SM_CYDLGFRAME);
  } else if (style & WS_BORDER) {
    fx = GetSystemMetrics(SM_CXBORDER);
    fy = GetSystemMetrics(SM_CYBORDER);
  }
  RECT widths = {fx, fy, fx, fy};
  // Both caption bits must be set: a plain test for non-zero would give a title bar to a window
  // that has just a border.
  if ((style & WS_CAPTION) == WS_CAPTION) widths.top += GetSystemMetrics(SM_CYCAPTION);
  // A child cannot have a menu bar, since its menu argument is an identifier, so the height is
  // left out even when the caller passes true.
  if (menu && !(style & WS_CHILD)) widths.top += GetSystemMetrics(SM_CYMENU);
  if (style & WS_VSCROLL) widths.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) widths.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return widths;
}

namespace {

// The client rectangle (window coordinates) of a window of this size and style.
void compute_client(UiWindow* w) {
  const RECT widths = ui_window_nonclient(w->style, w->ex_style, w->menu != nullptr);
  const int width = width_of(w->rect);
  const int height = height_of(w->rect);
  w->client.left = std::min<LONG>(widths.left, width);
  w->client.top = std::min<LONG>(widths.top, height);
  w->client.right = std::max<LONG>(w->client.left, width - widths.right);
  w->client.bottom = std::max<LONG>(w->client.top, height - widths.bottom);
}

// A window whose frame must be drawn again is told so: WM_NCPAINT with the
// whole window (wParam 1). Frames are drawn from the window's state, so the
// default procedure has nothing more to do.
void send_ncpaint(UiWindow* w) {
  if (w->dead || !w->visible) return;
  const RECT widths = ui_window_nonclient(w->style, w->ex_style, w->menu != nullptr);
  if (widths.left == 0 && widths.top == 0 && widths.right == 0 && widths.bottom == 0) return;
  ui_send(w, WM_NCPAINT, 1, 0);
}

// The screen position of a window's client origin.
POINT client_origin(const UiWindow* w) {
  POINT origin = {w->rect.left + w->client.left, w->rect.top + w->client.top};
  for (const UiWindow* p = w->parent; p != nullptr; p = p->parent) {
    origin.x += p->rect.left + p->client.left;
    origin.y += p->rect.top + p->client.top;
  }
  return origin;
}

// A window counts as within itself. EnableWindow and SetParent rely on that; IsChild rules that
// case out on its own.
bool within(const UiWindow* w, const UiWindow* ancestor) {
  for (; w != nullptr; w = w->parent) {
    if (w == ancestor) return true;
  }
  return false;
}

// Does nothing when the window is not in the list, so the insert functions can use it both for a
// new window and for one that is being moved.
void remove_from(std::vector<UiWindow*>& list, UiWindow* w) {
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// Puts a window at the top of its siblings, below any topmost ones unless
// it is topmost itself.
void insert_top(UiWindow* w) {
  std::vector<UiWindow*>& list = ui_siblings(w);
  remove_from(list, w);
  auto at = list.begin();
  // With topmost windows T1 and T2 above A, inserting a plain window B gives T1, T2, B, A. Among
  // children the topmost style has no effect and the window goes straight to the front.
  if (w->parent == nullptr && !(w->ex_style & WS_EX_TOPMOST)) {
    while (at != list.end() && ((*at)->ex_style & WS_EX_TOPMOST)) ++at;
  }
  list.insert(at, w);
}

void insert_bottom(UiWindow* w) {
  std::vector<UiWindow*>& list = ui_siblings(w);
  remove_from(list, w);
  list.push_back(w);
}

void insert_after(UiWindow* w, UiWindow* after) {
  std::vector<UiWindow*>& list = ui_siblings(w);
  // If `after` were the window itself it would be gone from the list by the time it is looked up,
  // and the step past the end would be invalid. A window from another list of siblings has no
  // position here, so the order is left alone.
  if (after == w || &ui_siblings(after) != &list) return;
  remove_from(list, w);
  list.insert(std::find(list.begin(), list.end(), after) + 1, w);
}

// ---- Update regions ----

bool contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// UnionRect ignores an empty rectangle, so the starting zeros do not pull the bounds towards the
// origin. An empty list gives an empty rectangle.
RECT bounds_of(const std::vector<RECT>& rects) {
  RECT bounds = {0, 0, 0, 0};
  for (const RECT& r : rects) UnionRect(&bounds, &bounds, &r);
  return bounds;
}

// `r` less `cut`: up to four pieces appended to `out`.
void subtract(const RECT& r, const RECT& cut, std::vector<RECT>* out) {
  RECT common;
  if (!IntersectRect(&common, &r, &cut)) {
    out->push_back(r);
    return;
  }
  if (r.top < common.top) out->push_back({r.left, r.top, r.right, common.top});
  if (common.bottom < r.bottom) out->push_back({r.left, common.bottom, r.right, r.bottom});
  if (r.left < common.left) out->push_back({r.left, common.top, common.left, common.bottom});
  if (common.right < r.right) out->push_back({common.right, common.top, r.right, common.bottom});
}

RECT client_box(const UiWindow* w) { return {0, 0, width_of(w->client), height_of(w->client)}; }

// NULL validates the whole client area. The pending erase is dropped once no update area is left;
// after a partial validation it stays for the rest.
void validate(UiWindow* w, const RECT* rect) {
  if (rect == nullptr) {
    w->update.clear();
    w->erase = false;
    return;
  }
  std::vector<RECT> left;
  for (const RECT& r : w->update) subtract(r, *rect, &left);
  w->update = std::move(left);
  if (w->update.empty()) w->erase = false;
}

// ---- Creation ----

// Where CW_USEDEFAULT puts a top-level window: a cascade down the screen.
void default_place(DWORD style, bool parented, int* x, int* y, int* width, int* height) {
  const int screen_w = GetSystemMetrics(SM_CXSCREEN);
  const int screen_h = GetSystemMetrics(SM_CYSCREEN);
  if (*x == CW_USEDEFAULT) {
    if (parented && (style & WS_CHILD)) {
      *x = *y = 0;
    } else {
      const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
      // The counter wraps after eight windows: the first is placed at 0, the second one step down
      // and right, the eighth at seven steps, and the ninth at 0 again.
      const int n = windows().default_count++ % 8;
      *x = *y = n * step;
    }
  }
  if (*width == CW_USEDEFAULT) {
    if (parented && (style & WS_CHILD)) {
      *width = *height = 0;
    } else {
      *width = screen_w * 3 / 4;
      *height = screen_h * 3 / 4;
    }
  }
}

// Makes the record and its handle but does not link it into the tree; the caller sets the parent
// or owner, the rectangle and the z-order. The menu argument is the identifier for a child and the
// menu bar for other windows.
UiWindow* new_record(UiClass* cls, DWORD ex_style, const char* title, DWORD style, HMENU menu,
                     HINSTANCE instance) {
  auto* w = new UiWindow;
  w->cls = cls;
  w->style = style & ~(WS_VISIBLE | WS_DISABLED);  // set by the show and enable below
  w->ex_style = ex_style;
  w->proc = cls->proc;
  w->instance = instance;
  // One slot stands for four bytes of the class's extra space, so 8 bytes give two slots. Each
  // slot holds a full LONG_PTR, which is why extra_slot divides the offset by four.
  w->extra.assign(static_cast<size_t>(cls->window_extra / 4), 0);
  w->enabled = !(style & WS_DISABLED);
  if (style & WS_DISABLED) w->style |= WS_DISABLED;
  if (style & WS_CHILD) {
    w->id = reinterpret_cast<LONG_PTR>(menu);
  } else {
    w->menu = menu;
  }
  (void)title;
  w->hwnd = static_cast<HWND>(ui_handle_new(UiKind::window, w));
  if (w->hwnd == nullptr) {
    delete w;
    return nullptr;
  }
  // Counted after the handle has been made, so a failed creation leaves the class count as it was.
  // free_tree takes the count back.
  cls->windows++;
  return w;
}

void destroy(UiWindow* w);

// Sends the creation messages; false when the window refused or was
// destroyed on the way (it is gone then).
bool send_create_messages(UiWindow* w, CREATESTRUCTA* cs) {
  // Keeps the record readable through the messages. Without the hold, a window destroyed by its
  // own procedure could be freed before `dead` is tested.
  ui_window_hold(w);
  bool ok = ui_send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(cs)) != 0 && !w->dead;
  if (ok) ok = ui_send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(cs)) != -1 && !w->dead;
  if (ok) {
    const SIZE size = ui_window_client_size(w);
    ui_send(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(LOWORD(size.cx), LOWORD(size.cy)));
  }
  ok = ok && !w->dead;
  if (ok) {
    ui_send(w, WM_MOVE, 0,
            MAKELPARAM(LOWORD(static_cast<uintptr_t>(w->rect.left + w->client.left)),
                       LOWORD(static_cast<uintptr_t>(w->rect.top + w->client.top))));
  }
  ok = ok && !w->dead;
  if (ok && w->parent != nullptr && !(w->ex_style & WS_EX_NOPARENTNOTIFY)) {
    // Every ancestor hears of it, nearest first, as far as one is marked to
    // keep quiet.
    for (UiWindow* p = w->parent; p != nullptr && !p->dead && !w->dead; p = p->parent) {
      ui_window_hold(p);
      ui_send(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, LOWORD(static_cast<uintptr_t>(w->id))),
              reinterpret_cast<LPARAM>(w->hwnd));
      // Worked out before the release, because releasing a dead parent may free it. The walk also
      // ends at the first window that is not a child, after that window has been told.
      const bool last = p->dead || (p->ex_style & WS_EX_NOPARENTNOTIFY) || !(p->style & WS_CHILD);
      ui_window_release(p);
      if (last) break;
    }
  }
  ok = ok && !w->dead;
  if (!ok && !w->dead) destroy(w);
  ui_window_release(w);
  return ok;
}

// ---- Destruction ----

void send_destroy(UiWindow* w) {
  ui_send(w, WM_DESTROY, 0, 0);
  const std::vector<UiWindow*> children = w->children;
  for (UiWindow* c : children) ui_window_hold(c);
  for (UiWindow* c : children) {
    if (!c->dead) send_destroy(c);
  }
  for (UiWindow* c : children) ui_window_release(c);
}

// Second pass of the destruction, from the leaves up: WM_NCDESTROY reaches a window after its
// children are gone and while its own handle is still valid. The record itself is not deleted here
// but at the last release, so the caller must hold it.
void free_tree(UiWindow* w) {
  if (w->dead) return;
  while (!w->children.empty()) {
    UiWindow* c = w->children.front();
    ui_window_hold(c);
    free_tree(c);
    remove_from(w->children, c);  // in case the child's messages moved it
    ui_window_release(c);
  }
  ui_send(w, WM_NCDESTROY, 0, 0);
  // The procedure has just run and may have brought about the end of this window by itself; the
  // cleanup below must not be done twice.
  if (w->dead) return;
  ui_gdi_window_gone(w);
  ui_queue_forget_window(w);
  ui_unpublish_window(w);
  ui_handle_free(w->hwnd, UiKind::window);
  // Must come before `parent` is cleared, because ui_siblings uses the parent to choose the list.
  // In the other order a child would be searched for among the top-level windows and stay in its
  // parent's list as a dead pointer.
  remove_from(ui_siblings(w), w);
  w->cls->windows--;
  w->dead = true;
  w->visible = false;
  // A dead record points at nothing: its parent may be freed before it is.
  w->parent = nullptr;
  w->owner = nullptr;
  ui_focus_forget(w);
  // Windows the destroyed one owned and that outlived it have no owner now.
  for (UiWindow* t : windows().tops) {
    if (t->owner == w) t->owner = nullptr;
  }
}

// Runs the whole destruction: owned windows, the notice to the parent, focus, WM_DESTROY down the
// tree, then free_tree. The `destroying` mark makes a nested call from one of these messages
// return at once. Each stage tests `dead` again, as the messages before it may have changed the
// window.
void destroy(UiWindow* w) {
  if (w->destroying || w->dead) return;
  w->destroying = true;
  ui_window_hold(w);
  // Owned windows first.
  for (bool found = true; found && !w->dead;) {
    found = false;
    for (UiWindow* t : windows().tops) {
      if (t->owner == w && !t->destroying) {
        destroy(t);
        found = true;
        break;
      }
    }
  }
  // A child that goes down together with its parent sends no notice; the parent hears of it when
  // the child alone is destroyed.
  if (w->parent != nullptr && !w->parent->destroying && !(w->ex_style & WS_EX_NOPARENTNOTIFY)) {
    ui_send(w->parent, WM_PARENTNOTIFY,
            MAKEWPARAM(WM_DESTROY, LOWORD(static_cast<uintptr_t>(w->id))),
            reinterpret_cast<LPARAM>(w->hwnd));
  }
  if (!w->dead) ui_focus_window_going(w);
  if (!w->dead) send_destroy(w);
  if (!w->dead) free_tree(w);
  ui_window_release(w);
}

// ---- Window words ----

// The slot of an extra-word offset, or NULL (1413 set).
LONG_PTR* extra_slot(UiWindow* w, int index) {
  // With 10 extra bytes, offsets 0 and 4 are accepted. Offset 6 is not a multiple of four, and
  // offset 8 would need 12 bytes, so both are refused.
  if (index < 0 || index % 4 != 0 || index + 4 > w->cls->window_extra) {
    SetLastError(ERROR_INVALID_INDEX);
    return nullptr;
  }
  return &w->extra[static_cast<size_t>(index / 4)];
}

// Visibility is kept in `visible` and not in the stored style, so WS_VISIBLE is added when the
// style is read. An index that is not one of the named ones is taken as an offset into the extra
// words.
bool get_word(UiWindow* w, int index, LONG_PTR* value) {
  switch (index) {
    case GWL_STYLE:
      *value = static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0));
      return true;
    case GWL_EXSTYLE:
      *value = static_cast<LONG>(w->ex_style);
      return true;
    case GWLP_ID:
      *value = w->id;
      return true;
    case GWLP_USERDATA:
      *value = w->user_data;
      return true;
    case GWLP_WNDPROC:
      *value = reinterpret_cast<LONG_PTR>(w->proc);
      return true;
    case GWLP_HINSTANCE:
      *value = reinterpret_cast<LONG_PTR>(w->instance);
      return true;
    case GWLP_HWNDPARENT: {
      const UiWindow* p = w->parent != nullptr ? w->parent : w->owner;
      *value = p == nullptr ? 0 : reinterpret_cast<LONG_PTR>(p->hwnd);
      return true;
    }
    default: {
      const LONG_PTR* slot = extra_slot(w, index);
      if (slot == nullptr) return false;
      *value = *slot;
      return true;
    }
  }
}

// Returns the previous value. Zero can therefore mean a failure or a word that was zero. The old
// value is read first, which also checks the index before anything is changed.
LONG_PTR set_word(HWND hwnd, int index, LONG_PTR value) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return 0;
  LONG_PTR old = 0;
  if (!get_word(w, index, &old)) return 0;
  switch (index) {
    case GWL_STYLE: {
      const auto style = static_cast<DWORD>(value);
      // The style is split again as at creation: the visible bit goes to `visible`, and the
      // disabled bit is copied to `enabled`. No WM_SHOWWINDOW or WM_ENABLE is sent, and the client
      // rectangle is not computed again until a call such as SetWindowPos.
      w->style = style & ~WS_VISIBLE;
      w->enabled = !(style & WS_DISABLED);
      const bool show = (style & WS_VISIBLE) != 0;
      if (show != w->visible) {
        w->visible = show;
        if (show) ui_window_invalidate(w, nullptr, true);
        ui_publish_update(w);
      }
      break;
    }
    case GWL_EXSTYLE:
      w->ex_style = static_cast<DWORD>(value);
      break;
    case GWLP_ID:
      w->id = value;
      break;
    case GWLP_USERDATA:
      w->user_data = value;
      break;
    case GWLP_WNDPROC:
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE:
      w->instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT:
      // For a top-level window this word is the owner, and a child named as owner is replaced by
      // its top-level window. For a child the value is ignored, and SetParent is the call that
      // moves it.
      if (w->parent == nullptr) {
        UiWindow* owner = ui_window_peek(reinterpret_cast<HWND>(value));
        if (owner != nullptr) owner = ui_window_top(owner);
        // No window may come to own itself through a chain of owners.
        for (const UiWindow* o = owner; o != nullptr; o = o->owner) {
          if (o == w) owner = nullptr;
        }
        w->owner = owner;
      }
      break;
    default:
      *extra_slot(w, index) = value;
      break;
  }
  return old;
}

// ---- Showing ----

void set_shown(UiWindow* w, bool show) {
  if (w->visible == show) return;
  w->visible = show;
  if (show) {
    ui_window_invalidate(w, nullptr, true);
    ui_echo_shown(w);
  } else {
    ui_focus_window_hidden(w);
  }
  if (!w->dead) ui_publish_update(w);
}

void send_size(UiWindow* w, WPARAM kind) {
  const SIZE size = kind == SIZE_MINIMIZED ? SIZE{0, 0} : ui_window_client_size(w);
  ui_send(w, WM_SIZE, kind, MAKELPARAM(LOWORD(size.cx), LOWORD(size.cy)));
}

// The rectangle a maximized window takes: its parent's client area, or the
// screen with the frame outside it.
RECT maximized_rect(const UiWindow* w) {
  if (w->parent != nullptr) {
    const RECT widths =
        ui_window_nonclient(w->style & ~(WS_VSCROLL | WS_HSCROLL), w->ex_style, false);
    const SIZE area = ui_window_client_size(w->parent);
    return {-widths.left, -widths.top, area.cx + widths.right, area.cy + widths.bottom};
  }
  const int fx = w->style & WS_THICKFRAME ? GetSystemMetrics(SM_CXFRAME) : 0;
  const int fy = w->style & WS_THICKFRAME ? GetSystemMetrics(SM_CYFRAME) : 0;
  return {-fx, -fy, GetSystemMetrics(SM_CXSCREEN) + fx, GetSystemMetrics(SM_CYSCREEN) + fy};
}

// WM_SIZE is sent even when the client size is the same, since the kind of size (maximized or
// restored) may have changed. The client must be computed before the invalidation, which covers
// the new area.
void resize_to(UiWindow* w, const RECT& r, WPARAM kind) {
  const SIZE before = ui_window_client_size(w);
  w->rect = r;
  compute_client(w);
  const SIZE after = ui_window_client_size(w);
  if (before.cx != after.cx || before.cy != after.cy) {
    ui_gdi_window_resized(w);
    ui_window_invalidate(w, nullptr, true);
  }
  send_size(w, kind);
}

}  // namespace

// ---- Records ----

std::vector<UiWindow*>& ui_top_windows() { return windows().tops; }

std::vector<UiWindow*>& ui_siblings(UiWindow* window) {
  return window->parent != nullptr ? window->parent->children : windows().tops;
}

UiWindow* ui_window_from_handle(HWND hwnd) {
  return ui_handle_record<UiWindow>(hwnd, UiKind::window);
}

UiWindow* ui_window_peek(HWND hwnd) {
  return static_cast<UiWindow*>(ui_handle_peek(hwnd, UiKind::window));
}

void ui_window_hold(UiWindow* window) { window->holds++; }

// A record is deleted when it is dead and its last hold ends. A living window survives with no
// holds, so each hold needs exactly one release, and the pointer must not be used after it unless
// the caller knows of another hold.
void ui_window_release(UiWindow* window) {
  if (--window->holds == 0 && window->dead) delete window;
}

void ui_note_arrival() { windows().arrivals++; }
uint64_t ui_arrivals() { return windows().arrivals; }

// Calls the procedure directly, without the queue. The hold protects the record during this call,
// but a caller that reads the window afterwards needs a hold of its own, because the procedure may
// destroy it. A missing or dead window answers 0.
LRESULT ui_send(UiWindow* window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window == nullptr || window->dead || window->proc == nullptr) return 0;
  ui_window_hold(window);
  const LRESULT result = window->proc(window->hwnd, message, wparam, lparam);
  ui_window_release(window);
  return result;
}

UiWindow* ui_window_top(UiWindow* window) {
  while (window->parent != nullptr) window = window->parent;
  return window;
}

bool ui_window_is_enabled(const UiWindow* window) {
  for (; window != nullptr; window = window->parent) {
    if (!window->enabled) return false;
  }
  return true;
}

// Looks at the shown state alone, so a window inside a minimized one still counts.
// ui_window_is_visible also requires that no window on the way up is minimized or dead, and it
// decides whether UpdateWindow paints.
bool ui_window_style_visible(const UiWindow* window) {
  for (; window != nullptr; window = window->parent) {
    if (!window->visible) return false;
  }
  return true;
}

bool ui_window_is_visible(const UiWindow* window) {
  for (; window != nullptr; window = window->parent) {
    if (!window->visible || window->minimized || window->dead) return false;
  }
  return true;
}

SIZE ui_window_client_size(const UiWindow* window) {
  return {width_of(window->client), height_of(window->client)};
}

RECT ui_window_client_screen(const UiWindow* window) {
  const POINT origin = client_origin(window);
  const SIZE size = ui_window_client_size(window);
  return {origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
}

// The outer corner is found by stepping back from the client origin, so a client origin at 104
// with a client offset of 4 gives a left edge of 100.
RECT ui_window_screen_rect(const UiWindow* window) {
  const POINT origin = client_origin(window);
  const int x = origin.x - window->client.left;
  const int y = origin.y - window->client.top;
  return {x, y, x + width_of(window->rect), y + height_of(window->rect)};
}

void ui_window_raise(UiWindow* window) {
  insert_top(window);
  if (window->parent != nullptr) return;
  // Owned windows stay above their owner: raise them after it, keeping
  // their order among themselves.
  std::vector<UiWindow*> owned;
  for (UiWindow* t : windows().tops) {
    if (t->owner == window) owned.push_back(t);
  }
  // Going backwards keeps the order, since each raise puts its window in front of the last. With A
  // above B, B is raised first and A second, giving A, B, then the owner. The windows were copied
  // out first because raising reorders `tops`, and the recursion brings along what they own in
  // turn.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) ui_window_raise(*it);
}

// Sends no message: it records the area, clipped to the client, and notes an arrival. A part that
// lies outside the client, or an empty one, changes nothing.
void ui_window_invalidate(UiWindow* window, const RECT* rect, bool erase) {
  const RECT box = client_box(window);
  RECT r = box;
  if (rect != nullptr && !IntersectRect(&r, rect, &box)) return;
  if (IsRectEmpty(&r)) return;
  // Set before the test for areas already covered, so a request to erase still counts when the
  // rectangle itself adds nothing.
  if (erase) window->erase = true;
  for (const RECT& have : window->update) {
    if (contains(have, r)) return;
  }
  std::vector<RECT>& update = window->update;
  // Older rectangles that lie wholly inside the new one are dropped; those that merely overlap
  // stay, so the list may cover a place twice.
  update.erase(std::remove_if(update.begin(), update.end(),
                              [&](const RECT& have) { return contains(r, have); }),
               update.end());
  update.push_back(r);
  if (update.size() > kUpdateRectsMax) {
    const RECT bounds = bounds_of(update);
    update.assign(1, bounds);
  }
  ui_note_arrival();
}

// Hands over the pending area and clears it, so a second call in a row gives an empty rectangle
// and false. The bounds are clipped again because the client may have shrunk since the area was
// added.
bool ui_window_take_update(UiWindow* window, RECT* out) {
  RECT bounds = bounds_of(window->update);
  const RECT box = client_box(window);
  if (!IntersectRect(&bounds, &bounds, &box)) bounds = {0, 0, 0, 0};
  if (out != nullptr) *out = bounds;
  const bool erase = window->erase;
  validate(window, nullptr);
  return erase;
}

// Returns whether the window was visible before, not whether the call worked. WM_SHOWWINDOW goes
// out when the visibility is about to change and before it does, so the procedure still sees the
// old state. The hold lets each later step test `dead`.
BOOL ui_show(UiWindow* w, int command) {
  const BOOL was_visible = w->visible ? 1 : 0;
  ui_window_hold(w);
  const bool show = command != SW_HIDE;
  if (show != w->visible) ui_send(w, WM_SHOWWINDOW, show ? 1 : 0, 0);
  if (!w->dead) {
    switch (command) {
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
        if (!w->minimized) {
          // `restore` keeps the normal rectangle. Minimizing a maximized window must not overwrite
          // it with the maximized one, or SW_RESTORE would have no normal size to go back to.
          if (!w->maximized) w->restore = w->rect;
          w->minimized = true;
          set_shown(w, true);
          if (!w->dead) send_size(w, SIZE_MINIMIZED);
        } else {
          set_shown(w, true);
        }
        break;
      case SW_SHOWMAXIMIZED:
        if (!w->maximized) {
          if (!w->minimized) w->restore = w->rect;
          w->minimized = false;
          w->maximized = true;
          set_shown(w, true);
          if (!w->dead) resize_to(w, maximized_rect(w), SIZE_MAXIMIZED);
        } else {
          set_shown(w, true);
          // Maximising again places it anew and tells it its size: one moved
          // or sized while maximised (SetWindowPos keeps the state) fills its
          // area once more, and its children are laid out at that size.
          if (!w->dead) resize_to(w, maximized_rect(w), SIZE_MAXIMIZED);
        }
        break;
      case SW_RESTORE:
      case SW_SHOWNORMAL:
        if (w->minimized || w->maximized) {
          // The two states are cleared before the resize, so that the procedure sees an ordinary
          // window when WM_SIZE arrives.
          w->minimized = false;
          w->maximized = false;
          set_shown(w, true);
          if (!w->dead) resize_to(w, w->restore, SIZE_RESTORED);
        } else {
          set_shown(w, true);
        }
        break;
      default:
        set_shown(w, show);
        break;
    }
  }
  if (!w->dead && !was_visible && w->visible) send_ncpaint(w);
  // Activation is limited to these commands and to enabled top-level windows. The minimizing
  // commands and SW_SHOWNOACTIVATE, for example, show a window without taking the activation.
  const bool activates = command == SW_SHOW || command == SW_SHOWNORMAL ||
                         command == SW_SHOWMAXIMIZED || command == SW_RESTORE ||
                         command == SW_SHOWDEFAULT;
  if (!w->dead && activates && w->parent == nullptr && ui_window_is_enabled(w)) {
    ui_activate(w, WA_ACTIVE);
  }
  ui_window_release(w);
  return was_visible;
}

// ---- Classes of calls: creation and destruction ----

HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x,
                     int y, int width, int height, HWND parent_handle, HMENU menu,
                     HINSTANCE instance, void* param) {
  UiClass* cls = ui_class_find(class_name);
  if (cls == nullptr) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  UiWindow* parent = nullptr;
  if (parent_handle != nullptr) {
    parent = ui_window_from_handle(parent_handle);
    if (parent == nullptr || parent->destroying) return nullptr;
  } else if (style & WS_CHILD) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  default_place(style, parent != nullptr, &x, &y, &width, &height);
  UiWindow* w = new_record(cls, ex_style, title, style, menu, instance);
  if (w == nullptr) return nullptr;
  if (style & WS_CHILD) {
    w->parent = parent;
  } else if (parent != nullptr) {
    // A window without WS_CHILD is owned, not contained, by the one passed as parent, and the
    // owner is the top-level window above it.
    w->owner = ui_window_top(parent);
  }
  x = coordinate(x);
  y = coordinate(y);
  w->rect = {x, y, x + extent(width), y + extent(height)};
  w->restore = w->rect;
  compute_client(w);
  insert_top(w);
  if (w->parent == nullptr) ui_publish_window(w);

  const HWND hwnd = w->hwnd;
  // The fields follow the order of CREATESTRUCTA: height before width and y before x. The
  // procedure sees the resolved and clamped numbers, while `style` is as the caller gave it,
  // including WS_VISIBLE.
  CREATESTRUCTA cs = {param,
                      instance,
                      menu,
                      parent_handle,
                      extent(height),
                      extent(width),
                      y,
                      x,
                      static_cast<LONG>(style),
                      title,
                      class_name,
                      ex_style};
  if (!send_create_messages(w, &cs)) return nullptr;
  // The record is looked up again by handle, because the hold inside send_create_messages has
  // ended. The same test is made after showing, so a window that was destroyed meanwhile is
  // reported as NULL.
  UiWindow* made = ui_window_peek(hwnd);
  if (made == nullptr) return nullptr;
  if (style & WS_MAXIMIZE) {
    ui_show(made, SW_SHOWMAXIMIZED);
  } else if (style & WS_MINIMIZE) {
    ui_show(made, SW_SHOWMINIMIZED);
  } else if (style & WS_VISIBLE) {
    ui_show(made, SW_SHOW);
  }
  return ui_window_peek(hwnd) == nullptr ? nullptr : hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return 0;
  destroy(w);
  return 1;
}

// Tells of the window's own flag. A window in a disabled parent still answers 1 here, while
// ui_window_is_enabled, which the activation uses, looks at the ancestors too.
BOOL IsWindowEnabled(HWND hwnd) {
  const UiWindow* w = ui_window_from_handle(hwnd);
  return w != nullptr && w->enabled ? 1 : 0;
}

// Keeps `enabled` and WS_DISABLED in step. The result is the earlier state, 1 when the window was
// disabled, and an unchanged state sends no message.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return 0;
  const BOOL was_disabled = w->enabled ? 0 : 1;
  const bool on = enable != 0;
  if (w->enabled == on) return was_disabled;
  w->enabled = on;
  if (on) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
  }
  ui_window_hold(w);
  if (!on) {
    // A disabled window keeps neither the focus nor the capture.
    UiWindow* focus = ui_focus_window();
    // The test covers descendants as well, so the focus is also taken from an edit field inside a
    // dialog being disabled.
    if (focus != nullptr && within(focus, w)) SetFocus(nullptr);
    UiWindow* capture = ui_capture_window();
    if (capture != nullptr && within(capture, w)) ReleaseCapture();
  }
  if (!w->dead) ui_send(w, WM_ENABLE, on ? 1 : 0, 0);
  ui_window_release(w);
  return was_disabled;
}

BOOL IsChild(HWND parent_handle, HWND hwnd) {
  const UiWindow* parent = ui_window_peek(parent_handle);
  const UiWindow* w = ui_window_peek(hwnd);
  if (parent == nullptr || w == nullptr) return 0;
  return w != parent && within(w, parent) ? 1 : 0;
}

BOOL IsIconic(HWND hwnd) {
  const UiWindow* w = ui_window_peek(hwnd);
  return w != nullptr && w->minimized ? 1 : 0;
}

BOOL IsZoomed(HWND hwnd) {
  const UiWindow* w = ui_window_peek(hwnd);
  return w != nullptr && w->maximized ? 1 : 0;
}

HWND GetParent(HWND hwnd) {
  const UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return nullptr;
  if (w->parent != nullptr) return w->parent->hwnd;
  return w->owner != nullptr ? w->owner->hwnd : nullptr;
}

HWND SetParent(HWND hwnd, HWND parent_handle) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return nullptr;
  UiWindow* parent = nullptr;
  if (parent_handle != nullptr) {
    parent = ui_window_from_handle(parent_handle);
    // Moving a window under itself or one of its descendants would close the tree into a ring, and
    // the walks up through `parent` would not end.
    if (parent == nullptr || within(parent, w)) {
      if (parent != nullptr) SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  const HWND old = w->parent != nullptr ? w->parent->hwnd : nullptr;
  // Taken out of the old list while `parent` still names it; insert_top below then works on the
  // new list. The rectangle keeps its numbers, which from here on are relative to the new parent.
  remove_from(ui_siblings(w), w);
  w->parent = parent;
  if (parent != nullptr) {
    w->style |= WS_CHILD;
    w->owner = nullptr;
  } else {
    w->style &= ~WS_CHILD;
  }
  insert_top(w);
  if (w->visible) ui_window_invalidate(w, nullptr, true);
  return old;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->hwnd;
  if (relation == GW_OWNER) return w->owner != nullptr ? w->owner->hwnd : nullptr;
  const std::vector<UiWindow*>& list = ui_siblings(w);
  const auto at = std::find(list.begin(), list.end(), w);
  switch (relation) {
    case GW_HWNDFIRST:
      return list.front()->hwnd;
    case GW_HWNDLAST:
      return list.back()->hwnd;
    case GW_HWNDNEXT:
      // Next means lower in the z-order and previous means higher. The ends of the list give NULL;
      // the order does not wrap round.
      return at + 1 == list.end() ? nullptr : (*(at + 1))->hwnd;
    case GW_HWNDPREV:
      return at == list.begin() ? nullptr : (*(at - 1))->hwnd;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (hwnd == nullptr) return windows().tops.empty() ? nullptr : windows().tops.front()->hwnd;
  return GetWindow(hwnd, GW_CHILD);
}

// There is no window record for the desktop. NULL stands for the screen in MapWindowPoints and for
// the list of top-level windows in GetTopWindow.
HWND GetDesktopWindow() { return nullptr; }

BOOL EnumChildWindows(HWND parent_handle, WNDENUMPROC proc, LPARAM data) {
  UiWindow* parent = ui_window_from_handle(parent_handle);
  if (parent == nullptr || proc == nullptr) return 0;
  // Handles first: the procedure may destroy windows as it goes.
  std::vector<HWND> handles;
  // Children are pushed in reverse so that the topmost is popped first, and a window's own
  // children come right after it. With A holding B, and C below A, the handles are A, B, C.
  std::vector<UiWindow*> stack(parent->children.rbegin(), parent->children.rend());
  while (!stack.empty()) {
    UiWindow* w = stack.back();
    stack.pop_back();
    handles.push_back(w->hwnd);
    stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
  }
  for (const HWND hwnd : handles) {
    // A handle whose window has gone since the list was made is skipped. A zero from the procedure
    // stops the walk and becomes the result.
    if (ui_window_peek(hwnd) != nullptr && !proc(hwnd, data)) return 0;
  }
  return 1;
}

// ---- Window words ----

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  UiWindow* w = ui_window_from_handle(hwnd);
  LONG_PTR value = 0;
  return w != nullptr && get_word(w, index, &value) ? value : 0;
}

LONG GetWindowLongA(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  return set_word(hwnd, index, value);
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(set_word(hwnd, index, value));
}

// ---- Text ----

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return 0;
  const std::string before = ui_echo_before(w);
  ui_window_hold(w);
  const BOOL done = ui_send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? 1 : 0;
  ui_echo_text(w, before);
  ui_window_release(w);
  return done;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr || buffer == nullptr || size <= 0) return 0;
  // The buffer starts as an empty string, so a procedure that writes nothing does not leave old
  // bytes behind. The count is limited in the same spirit: with a size of 10, a claim of 50
  // characters is returned as 9.
  buffer[0] = '\0';
  const LRESULT copied =
      ui_send(w, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer));
  buffer[size - 1] = '\0';  // whatever the procedure did
  return static_cast<int>(std::clamp<LRESULT>(copied, 0, size - 1));
}

int GetWindowTextLengthA(HWND hwnd) {
  UiWindow* w = ui_window_from_handle(hwnd);
  return w == nullptr ? 0 : static_cast<int>(ui_send(w, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Geometry ----

BOOL GetWindowRect(HWND hwnd, RECT* out) {
  const UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr || out == nullptr) return 0;
  *out = ui_window_screen_rect(w);
  return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* out) {
  const UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr || out == nullptr) return 0;
  *out = client_box(w);
  return 1;
}

// Works in a fixed order: z-order, rectangle and client, update area, visibility, then the
// messages. The new geometry is in place before WM_MOVE and WM_SIZE go out, so a procedure that
// asks for its size gets the new one.
BOOL SetWindowPos(HWND hwnd, HWND insert_after_handle, int x, int y, int width, int height,
                  UINT flags) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return 0;
  ui_window_hold(w);
  if (!(flags & SWP_NOZORDER)) {
    if (insert_after_handle == HWND_TOP) {
      w->parent == nullptr ? ui_window_raise(w) : insert_top(w);
    } else if (insert_after_handle == HWND_BOTTOM) {
      insert_bottom(w);
    } else if (insert_after_handle == HWND_TOPMOST || insert_after_handle == HWND_NOTOPMOST) {
      if (w->parent == nullptr) {
        if (insert_after_handle == HWND_TOPMOST) {
          w->ex_style |= WS_EX_TOPMOST;
        } else {
          w->ex_style &= ~WS_EX_TOPMOST;
        }
        ui_window_raise(w);
      }
    } else if (UiWindow* after = ui_window_peek(insert_after_handle)) {
      insert_after(w, after);
    }
  }
  const RECT old = w->rect;
  RECT r = old;
  // The move shifts the whole rectangle and so keeps its size; the resize then starts from the new
  // left and top edges.
  if (!(flags & SWP_NOMOVE)) OffsetRect(&r, coordinate(x) - old.left, coordinate(y) - old.top);
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + extent(width);
    r.bottom = r.top + extent(height);
  }
  const SIZE before = ui_window_client_size(w);
  const RECT client_before = w->client;
  w->rect = r;
  compute_client(w);
  const SIZE after = ui_window_client_size(w);
  const bool sized = before.cx != after.cx || before.cy != after.cy;
  // Compares client origins, not window corners. A change of frame or menu alone can move the
  // client and bring a WM_MOVE even with SWP_NOMOVE.
  const bool moved = r.left + w->client.left != old.left + client_before.left ||
                     r.top + w->client.top != old.top + client_before.top;
  if (sized) {
    ui_gdi_window_resized(w);
    if (!(flags & SWP_NOREDRAW)) {
      const UINT cs = w->cls->style;
      // CS_HREDRAW and CS_VREDRAW ask for a full repaint when the width or the height changes.
      // Otherwise growing from 100 by 50 to 120 by 60 invalidates {100, 0, 120, 60} and {0, 50,
      // 120, 60}, and shrinking adds nothing.
      if (((cs & CS_HREDRAW) && before.cx != after.cx) ||
          ((cs & CS_VREDRAW) && before.cy != after.cy) || (flags & SWP_FRAMECHANGED)) {
        ui_window_invalidate(w, nullptr, true);
      } else {
        // Only what the new size uncovers.
        if (after.cx > before.cx) {
          const RECT strip = {before.cx, 0, after.cx, after.cy};
          ui_window_invalidate(w, &strip, true);
        }
        if (after.cy > before.cy) {
          const RECT strip = {0, before.cy, after.cx, after.cy};
          ui_window_invalidate(w, &strip, true);
        }
      }
    }
  }
  const bool was_shown = w->visible;
  if ((flags & SWP_SHOWWINDOW) && !w->visible) set_shown(w, true);
  if ((flags & SWP_HIDEWINDOW) && w->visible) set_shown(w, false);
  if (!(flags & SWP_NOREDRAW) && (sized || (flags & SWP_FRAMECHANGED) || (!was_shown && w->visible))) {
    send_ncpaint(w);
  }
  if (!w->dead && moved) {
    ui_send(w, WM_MOVE, 0,
            MAKELPARAM(LOWORD(static_cast<uintptr_t>(r.left + w->client.left)),
                       LOWORD(static_cast<uintptr_t>(r.top + w->client.top))));
  }
  if (!w->dead && sized) {
    send_size(w, w->maximized ? SIZE_MAXIMIZED : w->minimized ? SIZE_MINIMIZED : SIZE_RESTORED);
  }
  // Either SWP_NOACTIVATE or SWP_NOZORDER is enough to prevent activation.
  if (!w->dead && !(flags & (SWP_NOACTIVATE | SWP_NOZORDER)) && w->parent == nullptr &&
      w->visible && ui_window_is_enabled(w)) {
    ui_activate(w, WA_ACTIVE);
  }
  ui_window_release(w);
  return 1;
}

// Without `repaint` nothing is invalidated by the resize and no WM_NCPAINT goes out, but WM_MOVE
// and WM_SIZE are still sent.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Leaves SWP_NOACTIVATE out, so a visible, enabled top-level window is activated as well as
// raised.
BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  const UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr || point == nullptr) return 0;
  const POINT origin = client_origin(w);
  point->x = ui_add(point->x, origin.x);
  point->y = ui_add(point->y, origin.y);
  return 1;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  const UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr || point == nullptr) return 0;
  const POINT origin = client_origin(w);
  // The origin is widened before it is negated, so the negation cannot overflow.
  point->x = ui_add(point->x, -static_cast<int64_t>(origin.x));
  point->y = ui_add(point->y, -static_cast<int64_t>(origin.y));
  return 1;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT from_origin = {0, 0};
  POINT to_origin = {0, 0};
  if (from != nullptr) {
    const UiWindow* w = ui_window_from_handle(from);
    if (w == nullptr) return 0;
    from_origin = client_origin(w);
  }
  if (to != nullptr) {
    const UiWindow* w = ui_window_from_handle(to);
    if (w == nullptr) return 0;
    to_origin = client_origin(w);
  }
  // A NULL window leaves its origin at 0, 0, which means screen coordinates. From a client at
  // (100, 50) to one at (30, 20) the shift is (70, 30), so the point (5, 5) becomes (75, 35). The
  // result packs the same shift, with x in the low word and y in the high word.
  const int dx = from_origin.x - to_origin.x;
  const int dy = from_origin.y - to_origin.y;
  for (UINT i = 0; points != nullptr && i < count; i++) {
    points[i].x = ui_add(points[i].x, dx);
    points[i].y = ui_add(points[i].y, dy);
  }
  return static_cast<int>(
      MAKELONG(LOWORD(static_cast<uintptr_t>(dx)), LOWORD(static_cast<uintptr_t>(dy))));
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style) {
  if (rect == nullptr) return 0;
  // Scroll bars are left out, so a window that has them needs extra room added by the caller. With
  // widths {4, 23, 4, 4}, a client of {0, 0, 200, 100} becomes {-4, -23, 204, 104}.
  const RECT widths = ui_window_nonclient(style & ~(WS_VSCROLL | WS_HSCROLL), ex_style, menu != 0);
  rect->left -= widths.left;
  rect->top -= widths.top;
  rect->right += widths.right;
  rect->bottom += widths.bottom;
  return 1;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return 0;
  DWORD bits = 0;
  if (bar == SB_VERT || bar == SB_BOTH) bits |= WS_VSCROLL;
  if (bar == SB_HORZ || bar == SB_BOTH) bits |= WS_HSCROLL;
  // With SB_CTL the handle is that of a scroll bar control, so the window itself is shown or
  // hidden and no style bit changes.
  if (bar == SB_CTL) {
    ui_show(w, show ? SW_SHOW : SW_HIDE);
    return 1;
  }
  if (bits == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD style = show ? (w->style | bits) : (w->style & ~bits);
  if (style == w->style) return 1;
  w->style = style;
  // The position and size stay, but SetWindowPos computes the client again from the new style.
  // SWP_FRAMECHANGED has the frame painted anew and, if the client size changed, the whole client
  // invalidated.
  return SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

BOOL win_ui_set_menu_bar(HWND hwnd, HMENU menu) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr || (w->style & WS_CHILD)) {
    if (w != nullptr) SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool had = w->menu != nullptr;
  w->menu = menu;
  // Replacing one menu by another leaves the bar's height and thus the client as it was. The frame
  // is recomputed when a bar appears or goes away. The earlier menu is not destroyed here.
  if (had == (menu != nullptr)) return 1;
  return SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

HMENU GetMenu(HWND hwnd) {
  const UiWindow* w = ui_window_from_handle(hwnd);
  return w == nullptr || (w->style & WS_CHILD) ? nullptr : w->menu;
}

// ---- Update regions ----

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (hwnd == nullptr) {
    // Every window of the process.
    std::vector<UiWindow*> stack(windows().tops.begin(), windows().tops.end());
    while (!stack.empty()) {
      UiWindow* w = stack.back();
      stack.pop_back();
      // Runs no window procedure, so the pointers on the stack stay valid during the walk.
      ui_window_invalidate(w, nullptr, erase != 0);
      stack.insert(stack.end(), w->children.begin(), w->children.end());
    }
    return 1;
  }
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return 0;
  ui_window_invalidate(w, rect, erase != 0);
  return 1;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return 0;
  validate(w, rect);
  return 1;
}

// Reads the pending area without clearing it, unlike ui_window_take_update. The result is 1 when
// there is something to paint.
BOOL GetUpdateRect(HWND hwnd, RECT* out, BOOL) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return 0;
  RECT bounds = bounds_of(w->update);
  const RECT box = client_box(w);
  if (!IntersectRect(&bounds, &bounds, &box)) bounds = {0, 0, 0, 0};
  if (out != nullptr) *out = bounds;
  return IsRectEmpty(&bounds) ? 0 : 1;
}

BOOL UpdateWindow(HWND hwnd) {
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return 0;
  RECT bounds;
  // WM_PAINT goes straight to the procedure, ahead of whatever waits in the queue, and is left out
  // when the window or an ancestor is hidden or minimized, or when nothing needs painting.
  if (ui_window_is_visible(w) && GetUpdateRect(hwnd, &bounds, 0)) ui_send(w, WM_PAINT, 0, 0);
  return 1;
}

void win_ui_reset() {
  const std::vector<UiWindow*> tops = windows().tops;
  // Destroying one window may also destroy others in this copy, such as those it owns. The holds
  // keep their records readable, and destroy returns at once for those already dead.
  for (UiWindow* top : tops) ui_window_hold(top);
  for (UiWindow* top : tops) destroy(top);
  for (UiWindow* top : tops) ui_window_release(top);
  // The other parts are reset after the windows are gone, because the destruction still uses the
  // focus, the queue and the class records.
  ui_queue_reset();
  ui_focus_reset();
  ui_input_reset();
  ui_classes_reset();
  ui_publish_reset();
  ui_defproc_reset();
  ui_compose_reset();
  ui_menu_reset();
  ui_echo_reset();
  windows().default_count = 0;
}
