// The compositor: the desktop in COLOR_BACKGROUND, then each visible
// top-level window from the bottom of the z-order up, each drawn as its
// frame and caption (from its style, its activation and the system colours),
// its client surface and its children, every window cut to its parent's
// client area. Also the snapshots of captioned windows that ZEL_UI_SNAPSHOTS
// asks for.
#include "compose.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gdi.h"
#include "text.h"
#include "textdraw.h"
#include "uictl.h"
#include "uimenu.h"

namespace {

// Holds two screen-sized surfaces used in turn: `screen` is the last finished image, `next` the
// one being drawn. Keeping both lets ui_compose_screen tell which part changed. The snapshot
// fields belong to ui_compose_idle and have no part in drawing.
struct Compositor {
  UiSurface* screen = nullptr;
  UiSurface* next = nullptr;
  int snapshots = 0;                  // snapshots saved so far
  std::vector<HWND> snapped;          // visible windows already saved
};

Compositor& compositor() {
  static Compositor c;
  return c;
}

uint32_t sys_pixel(int index) { return ui_pixel_from_colorref(GetSysColor(index)); }


// Boxes that do not meet give an inverted result: columns 0 to 10 and 20 to 30 give left 20, right
// 10. box_empty counts that as empty, so callers must test before using the size.
UiBox box_and(const UiBox& a, const UiBox& b) {
  return UiBox{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}

bool box_empty(const UiBox& b) { return b.left >= b.right || b.top >= b.bottom; }

UiBox shifted(const RECT& r, POINT by) {
  return UiBox{ui_add(r.left, by.x), ui_add(r.top, by.y), ui_add(r.right, by.x),
               ui_add(r.bottom, by.y)};
}

// Drawing of one window tree into one surface: `origin` is where the
// screen's (0, 0) falls in the surface.
struct Canvas {
  // The origin is added to screen coordinates. For the whole screen it is (0, 0); for a window at
  // (100, 50) drawn on its own it is (-100, -50), which puts its corner at the surface's (0, 0).
  UiSurface* s = nullptr;
  POINT origin = {0, 0};
};

void fill(const Canvas& c, const UiBox& clip, UiBox box, uint32_t value) {
  // The box is cut down first and then serves as its own clip, so nothing outside `clip` is
  // touched however far the box reaches.
  box = box_and(box, clip);
  if (box_empty(box)) return;
  ui_raster_fill(c.s, UiClip{&box, 1}, box, value, UI_R2_COPYPEN);
}

// A raised edge: light top and left, dark bottom and right.
void edge(const Canvas& c, const UiBox& clip, const UiBox& b, uint32_t light, uint32_t dark) {
  fill(c, clip, UiBox{b.left, b.top, b.right, b.top + 1}, light);
  fill(c, clip, UiBox{b.left, b.top, b.left + 1, b.bottom}, light);
  // The dark sides come after the light ones and so own the top right and bottom left corners.
  fill(c, clip, UiBox{b.left, b.bottom - 1, b.right, b.bottom}, dark);
  fill(c, clip, UiBox{b.right - 1, b.top, b.right, b.bottom}, dark);
}

void raised(const Canvas& c, const UiBox& clip, UiBox b) {
  edge(c, clip, b, sys_pixel(COLOR_3DLIGHT), sys_pixel(COLOR_3DDKSHADOW));
  // The second edge lies one pixel inside the first, giving a border two pixels thick.
  b = UiBox{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
  edge(c, clip, b, sys_pixel(COLOR_BTNHIGHLIGHT), sys_pixel(COLOR_BTNSHADOW));
}

// One of the caption's boxes: a raised button with its mark.
enum class Mark { close, maximise, minimise };

void caption_button(const Canvas& c, const UiBox& clip, UiBox b, Mark mark) {
  // The margins leave a gap between neighbouring boxes and the bar's edges. A caption too small
  // for them gives an empty box and no button.
  b = UiBox{b.left + 1, b.top + 2, b.right - 1, b.bottom - 2};
  if (box_empty(b)) return;
  fill(c, clip, b, sys_pixel(COLOR_BTNFACE));
  raised(c, clip, b);
  const uint32_t ink = sys_pixel(COLOR_BTNTEXT);
  const int32_t w = b.right - b.left, h = b.bottom - b.top;
  // The mark takes a little under half of the shorter side. A button of 16 by 14 gives 14 / 2 - 1
  // = 6, centred at 5 across and 4 down. It never gets below 2, the thickness of the strokes.
  const int32_t side = std::max(2, std::min(w, h) / 2 - 1);
  const int32_t x = b.left + (w - side) / 2, y = b.top + (h - side) / 2;
  switch (mark) {
    case Mark::close:
      // Each row has two runs of two pixels, one moving right and one moving left. With a side of
      // 6 they start at columns 0 and 4 and meet at column 2 in row 2.
      for (int32_t i = 0; i < side; i++) {
        fill(c, clip, UiBox{x + i, y + i, x + i + 2, y + i + 1}, ink);
        fill(c, clip, UiBox{x + side - 2 - i, y + i, x + side - i, y + i + 1}, ink);
      }
      break;
    case Mark::maximise:
      fill(c, clip, UiBox{x, y, x + side, y + 2}, ink);
      fill(c, clip, UiBox{x, y, x + 1, y + side}, ink);
      fill(c, clip, UiBox{x + side - 1, y, x + side, y + side}, ink);
      fill(c, clip, UiBox{x, y + side - 1, x + side, y + side}, ink);
      break;
    case Mark::minimise:
      fill(c, clip, UiBox{x, y + side - 2, x + side, y + side}, ink);
      break;
  }
}

// Compares top-level windows, so a captioned child inside the active window is drawn as active
// too.
bool is_active(UiWindow* w) {
  UiWindow* active = ui_active_window();
  return active != nullptr && active == ui_window_top(w);
}

// The frame, caption, menu bar and scroll bar areas of a window whose
// rectangle is `r` in the canvas.
void draw_nonclient(const Canvas& c, const UiBox& clip, UiWindow* w, const UiBox& r) {
  // The scroll bar bits are masked off, so the widths describe the bare frame. The left width then
  // serves for all four sides, and the scroll bars are drawn further down from the client area.
  const RECT widths = ui_window_nonclient(w->style & ~(WS_VSCROLL | WS_HSCROLL), w->ex_style, false);
  const int32_t f = widths.left;
  if (f > 0) {
    // A one-pixel frame is a plain line; a thicker one gets the raised look. Both fill the whole
    // window rectangle, which caption, menu, surface and children then paint over, so this must
    // come first.
    if (f == 1) {
      fill(c, clip, r, sys_pixel(COLOR_WINDOWFRAME));
    } else {
      fill(c, clip, r, sys_pixel(COLOR_BTNFACE));
      raised(c, clip, r);
    }
  }
  const UiBox inner = {r.left + f, r.top + f, r.right - f, r.bottom - f};
  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    const bool active = is_active(w);
    const UiBox bar = {inner.left, inner.top, inner.right, inner.top + GetSystemMetrics(SM_CYCAPTION)};
    fill(c, clip, bar, sys_pixel(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    const int32_t box = GetSystemMetrics(SM_CXSIZE);
    int32_t text_left = bar.left + 2, text_right = bar.right - 2;
    if (w->style & WS_SYSMENU) {
      // The system box: a small window mark.
      const UiBox sys = {bar.left + 3, bar.top + 3, bar.left + box - 3, bar.bottom - 3};
      fill(c, clip, sys, sys_pixel(COLOR_WINDOW));
      edge(c, clip, sys, sys_pixel(COLOR_WINDOWFRAME), sys_pixel(COLOR_WINDOWFRAME));
      fill(c, clip, UiBox{sys.left, sys.top, sys.right, sys.top + 3}, sys_pixel(COLOR_HIGHLIGHT));
      text_left = bar.left + box + 2;
      // The boxes are laid out from the right, `right` being the edge of the next one. With a bar
      // ending at 200 and boxes of 18, close takes 182 to 200, maximise 164 to 182 and minimise
      // 146 to 164, and the title ends at 144. A missing maximise box lets minimise move up to its
      // place.
      int32_t right = bar.right;
      caption_button(c, clip, UiBox{right - box, bar.top, right, bar.bottom}, Mark::close);
      right -= box;
      if (w->style & WS_MAXIMIZEBOX) {
        caption_button(c, clip, UiBox{right - box, bar.top, right, bar.bottom}, Mark::maximise);
        right -= box;
      }
      if (w->style & WS_MINIMIZEBOX) {
        caption_button(c, clip, UiBox{right - box, bar.top, right, bar.bottom}, Mark::minimise);
        right -= box;
      }
      text_right = right - 2;
    }
    UiFontMetrics m;
    if (!w->text.empty() && ui_text_metrics(&m)) {
      // The title is cut to the room between the system box and the buttons, so a long one does
      // not run under them.
      const UiBox room = box_and(clip, UiBox{text_left, bar.top, text_right, bar.bottom});
      if (!box_empty(room)) {
        const int64_t y = bar.top + (int64_t{bar.bottom} - bar.top - m.height) / 2;
        ui_draw_text_on_surface(c.s, room, text_left, y, w->text.data(),
                                static_cast<int>(std::min<size_t>(w->text.size(), 4096)),
                                sys_pixel(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
      }
    }
  }
  const RECT client = ui_window_client_screen(w);
  const UiBox cl = shifted(client, c.origin);
  // For a WS_CHILD window the menu argument of creation is a control id and not a menu, so no bar
  // is drawn for it. The bar lies directly above the client area.
  if (w->menu != nullptr && !(w->style & WS_CHILD)) {
    const UiBox bar = {inner.left, cl.top - GetSystemMetrics(SM_CYMENU), inner.right, cl.top};
    fill(c, clip, bar, sys_pixel(COLOR_MENU));
    ui_menu_draw_bar(w, c.s, box_and(clip, bar), c.origin);
  }
  // The client rectangle already leaves out the scroll bars, so their strips start at its right
  // and bottom edges.
  if (w->style & WS_VSCROLL) {
    fill(c, clip, UiBox{cl.right, cl.top, cl.right + GetSystemMetrics(SM_CXVSCROLL), cl.bottom},
         sys_pixel(COLOR_SCROLLBAR));
  }
  if (w->style & WS_HSCROLL) {
    fill(c, clip, UiBox{cl.left, cl.bottom, cl.right, cl.bottom + GetSystemMetrics(SM_CYHSCROLL)},
         sys_pixel(COLOR_SCROLLBAR));
  }
}

// A minimised child window (an MDI child, say): its class icon (or the
// application's) centred at the top of an icon spacing cell at its
// position, its title under it on the caption colour.
void draw_minimized(const Canvas& c, UiBox clip, UiWindow* w) {
  const RECT sr = ui_window_screen_rect(w);
  const int32_t sx = GetSystemMetrics(SM_CXICONSPACING), sy = GetSystemMetrics(SM_CYICONSPACING);
  const int32_t side = GetSystemMetrics(SM_CXICON);
  const UiBox cell = shifted(RECT{sr.left, sr.top, sr.left + sx, sr.top + sy}, c.origin);
  // Icon and title are held to one cell, so neighbouring minimised windows do not paint over each
  // other.
  clip = box_and(clip, cell);
  if (box_empty(clip)) return;
  HICON icon = w->cls != nullptr && w->cls->icon != nullptr ? w->cls->icon
                                                            : LoadIconA(nullptr, IDI_APPLICATION);
  // With a spacing of 75 and an icon of 32, the icon starts 21 pixels into the cell.
  const int64_t icon_left = cell.left + (int64_t{sx} - side) / 2;
  ui_icon_draw_on_surface(c.s, clip, icon_left, cell.top + 2, icon);
  UiFontMetrics m;
  if (w->text.empty() || !ui_text_metrics(&m)) return;
  const bool active = is_active(w);
  const int bytes = static_cast<int>(std::min<size_t>(w->text.size(), 4096));
  // Two pixels of margin on each side of the text, but no wider than the cell: a text of 40 gives
  // a band of 44, while one of 100 is held to a spacing of 75 and loses its end.
  const int32_t width = static_cast<int32_t>(std::min<int64_t>(
      sx, int64_t{ui_ctl_text_width(w->text.data(), bytes)} + 4));
  const int32_t top = cell.top + 2 + side + 2;
  const UiBox band = {cell.left + (sx - width) / 2, top, cell.left + (sx - width) / 2 + width,
                      top + m.height + 2};
  fill(c, clip, band, sys_pixel(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  ui_draw_text_on_surface(c.s, box_and(clip, band), band.left + 2, band.top + 1, w->text.data(),
                          bytes, sys_pixel(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
}

// Draws a window and its children, cut to `clip` (its parent's visible
// client area in the canvas).
void draw_window(const Canvas& c, UiBox clip, UiWindow* w, int depth) {
  // A minimised window with a parent shows as an icon and its children are not drawn. One without
  // a parent falls through to the test below and is not drawn at all. The depth limit bounds the
  // recursion in both cases.
  if (!w->dead && w->visible && w->minimized && w->parent != nullptr && depth <= 64) {
    draw_minimized(c, clip, w);
    return;
  }
  if (w->dead || !w->visible || w->minimized || depth > 64) return;
  const UiBox r = shifted(ui_window_screen_rect(w), c.origin);
  clip = box_and(clip, r);
  if (box_empty(clip)) return;
  draw_nonclient(c, clip, w, r);
  const UiBox cl = shifted(ui_window_client_screen(w), c.origin);
  const UiBox inside = box_and(clip, cl);
  if (box_empty(inside)) return;
  const UiSurface* surface = ui_gdi_window_surface(w);
  // A window without a surface still has its children drawn, over whatever the frame or the
  // windows below left there.
  if (surface != nullptr) {
    ui_raster_blit(c.s, UiClip{&inside, 1}, cl.left, cl.top, surface->width, surface->height,
                   surface, 0, 0, 0x00CC0020, 0, UiBlitColors{});
  }
  // The list runs from the top of the z-order down, so it is walked backwards and higher siblings
  // cover lower ones. `inside` already carries the cuts of all ancestors, which keeps each child
  // within every client area above it.
  const std::vector<UiWindow*> children = w->children;  // top first
  for (auto it = children.rbegin(); it != children.rend(); ++it) draw_window(c, inside, *it, depth + 1);
}

// Keeps at most 64 characters of [A-Za-z0-9._-]; any other is '_'.
std::string safe_title(const std::string& title) {
  // Works byte by byte, so a character of several bytes becomes several underscores. "My App: v1"
  // gives "My_App__v1". Slashes are replaced as well, so a title cannot lead to another directory.
  std::string out;
  for (char ch : title) {
    if (out.size() == 64) break;
    const bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                      (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' || ch == '-';
    out.push_back(keep ? ch : '_');
  }
  return out;
}

// WS_CAPTION is made of two bits, one of them WS_BORDER. Testing for a nonzero result would also
// take windows with a plain border.
bool captioned(const UiWindow* w) { return (w->style & WS_CAPTION) == WS_CAPTION; }

}  // namespace

// Draws the whole desktop, compares it with the image before and returns the new one. The surface
// stays the compositor's and must not be freed by the caller. `changed` may be null; its right and
// bottom are exclusive, and it is all zeros when nothing differs.
const UiSurface* ui_compose_screen(UiBox* changed) {
  Compositor& k = compositor();
  const int32_t width = std::max(1, GetSystemMetrics(SM_CXSCREEN));
  const int32_t height = std::max(1, GetSystemMetrics(SM_CYSCREEN));
  // A new screen size replaces both surfaces, so the comparison below works on images of equal
  // size.
  for (UiSurface** s : {&k.screen, &k.next}) {
    if (*s != nullptr && ((*s)->width != width || (*s)->height != height)) {
      ui_surface_free(*s);
      *s = nullptr;
    }
    if (*s == nullptr) *s = ui_surface_create(width, height, 32);
  }
  // Without both surfaces nothing is drawn. The caller gets the earlier image or null, with no
  // change reported.
  if (k.screen == nullptr || k.next == nullptr) {
    if (changed != nullptr) *changed = UiBox{};
    return k.screen;
  }
  const Canvas c{k.next, {0, 0}};
  const UiBox all = {0, 0, width, height};
  // The surface still holds an older frame, so every pixel is painted over before the windows are
  // drawn.
  fill(c, all, all, sys_pixel(COLOR_BACKGROUND));
  const std::vector<UiWindow*> tops = ui_top_windows();  // top first
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) draw_window(c, all, *it, 0);
  // Open menus come last, so they lie above all windows.
  ui_menu_draw_open(c.s, all, c.origin);
  // The box of rows and columns that differ from the image before.
  UiBox diff = {width, height, 0, 0};
  // The box starts inverted, so the first differing row sets all its sides and none at all leaves
  // it empty. If row 10 differs in columns 5 to 7 and row 12 in column 20, the result is left 5,
  // top 10, right 21, bottom 13.
  for (int32_t y = 0; y < height; y++) {
    const auto* a = reinterpret_cast<const uint32_t*>(k.screen->bits + static_cast<size_t>(y) * k.screen->stride);
    const auto* b = reinterpret_cast<const uint32_t*>(k.next->bits + static_cast<size_t>(y) * k.next->stride);
    // Equal rows are skipped quickly. It also guards the two scans below, which have no bounds
    // check: they stop inside the row because at least one pixel is known to differ.
    if (std::memcmp(a, b, static_cast<size_t>(width) * 4) == 0) continue;
    int32_t l = 0, r = width;
    while (a[l] == b[l]) l++;
    while (a[r - 1] == b[r - 1]) r--;
    diff = UiBox{std::min(diff.left, l), std::min(diff.top, y), std::max(diff.right, r), y + 1};
  }
  if (changed != nullptr) *changed = box_empty(diff) ? UiBox{} : diff;
  // The finished image becomes `screen`, the one the next call compares with, and the old one is
  // reused for drawing.
  std::swap(k.screen, k.next);
  return k.screen;
}

// Draws one window with its frame and children into a new surface, which the caller must free.
// Null means a missing or dead window, a size that is empty or over the limit, or a surface that
// could not be made.
UiSurface* ui_compose_window(UiWindow* w) {
  if (w == nullptr || w->dead) return nullptr;
  const RECT r = ui_window_screen_rect(w);
  // Subtracted in 64 bits, so extreme coordinates cannot overflow before the limits are checked.
  const int64_t width = int64_t{r.right} - r.left, height = int64_t{r.bottom} - r.top;
  if (width <= 0 || height <= 0 || width > UI_SURFACE_MAX_SIDE || height > UI_SURFACE_MAX_SIDE) {
    return nullptr;
  }
  UiSurface* s = ui_surface_create(static_cast<int32_t>(width), static_cast<int32_t>(height), 32);
  if (s == nullptr) return nullptr;
  const Canvas c{s, {-r.left, -r.top}};
  const UiBox all = {0, 0, s->width, s->height};
  // Drawn as if shown, whatever its state, so a hidden window can be saved.
  const bool visible = w->visible, minimized = w->minimized;
  // The flags are set directly, so no messages are sent, and they must be put back after drawing
  // or the window would count as shown from then on. Children keep their own flags, so hidden ones
  // stay out of the picture.
  w->visible = true;
  w->minimized = false;
  draw_window(c, all, w, 0);
  w->visible = visible;
  w->minimized = minimized;
  return s;
}

// The number keeps names apart when titles are equal or shorten to the same text: 3 and "Note pad"
// give "3-Note_pad.png".
std::string ui_snapshot_name(int n, const std::string& title) {
  return std::to_string(n) + "-" + safe_title(title) + ".png";
}

// Saves each captioned window once per showing. ui_view_idle runs on every call, whether or not
// snapshots are asked for.
void ui_compose_idle() {
  ui_view_idle();
  const char* dir = std::getenv("ZEL_UI_SNAPSHOTS");
  if (dir == nullptr || *dir == '\0') return;
  Compositor& k = compositor();
  // Windows no longer shown may be saved again when next shown.
  std::vector<HWND> still;
  // Rebuilds the list with the windows still shown. Dropping destroyed ones also keeps stale
  // handles from piling up.
  for (HWND h : k.snapped) {
    UiWindow* w = ui_window_peek(h);
    if (w != nullptr && !w->dead && ui_window_is_visible(w)) still.push_back(h);
  }
  k.snapped = std::move(still);
  const std::vector<UiWindow*> tops = ui_top_windows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    UiWindow* w = *it;
    if (w->dead || !captioned(w) || !ui_window_is_visible(w)) continue;
    if (std::find(k.snapped.begin(), k.snapped.end(), w->hwnd) != k.snapped.end()) continue;
    // Recorded before the save is tried, so a failing one is reported once and not again at every
    // idle call while the window stays visible. The number is used up either way.
    k.snapped.push_back(w->hwnd);
    const std::string path = std::string(dir) + "/" + ui_snapshot_name(++k.snapshots, w->text);
    if (!win_ui_save_png(path.c_str(), w->hwnd)) {
      std::fprintf(stderr, "zel: the snapshot %s cannot be saved (error %lu)\n", path.c_str(),
                   static_cast<unsigned long>(GetLastError()));
    }
  }
}

// Frees both surfaces and starts afresh: pointers got from ui_compose_screen are no longer valid,
// snapshot numbers begin at 1 again, and windows already saved may be saved once more.
void ui_compose_reset() {
  Compositor& k = compositor();
  ui_surface_free(k.screen);
  ui_surface_free(k.next);
  k = Compositor();
}
