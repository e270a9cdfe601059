// What the GDI module does for the window module: when a window's client area
// changes size, when the window goes, and the default background erase.
#include <algorithm>

#include "gdi.h"
#include "uiwindow.h"

// The surface follows the client size, keeping the pixels both sizes share.
// A size the surfaces refuse keeps the old surface (drawing stays inside it).
void ui_gdi_window_resized(UiWindow* window) {
  if (window == nullptr || window->gdi == nullptr) return;
  auto* gw = static_cast<GdiWindow*>(window->gdi);
  const SIZE size = ui_window_client_size(window);
  const int32_t w = std::max(size.cx, 0), h = std::max(size.cy, 0);
  if (gw->surface == nullptr) {
    gw->surface = ui_surface_create(w, h, 32);
  } else {
    ui_surface_resize(gw->surface, w, h);
  }
}

// The window's DCs (its own, and those handed out and not released) go
// with it, so a DC kept past the window fails by its handle instead of
// reaching a freed record; then the surface.
void ui_gdi_window_gone(UiWindow* window) {
  if (window == nullptr || window->gdi == nullptr) return;
  auto* gw = static_cast<GdiWindow*>(window->gdi);
  while (!gw->handed_out.empty()) gdi_dc_free(gw->handed_out.back());
  if (gw->own != nullptr) gdi_dc_free(gw->own);
  ui_surface_free(gw->surface);
  window->gdi = nullptr;
  delete gw;
}

// The default erase of WM_ERASEBKGND: the class background brush (an object
// or a system colour + 1) over the whole client area, cut to the DC's clip.
// false when the class has no background (the window stays to be erased).
bool ui_gdi_erase_background(UiWindow* window, HDC dc) {
  if (window == nullptr || window->cls == nullptr || window->cls->background == nullptr) return false;
  const SIZE size = ui_window_client_size(window);
  const RECT client = {0, 0, size.cx, size.cy};
  return FillRect(dc, &client, window->cls->background) != 0;
}
