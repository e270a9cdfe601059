// The compositor: one screen image of the desktop and every visible window
// drawn back to front (frames, captions and client surfaces), each window
// cut to its parent's client area. Internal to platform/ui.
#pragma once
#include <string>

#include "raster.h"
#include "uiwindow.h"

// Composes the screen anew and answers it (owned by the compositor, the
// screen's size); `changed` gets the box of pixels that differ from the
// image composed before (empty when none).
const UiSurface* ui_compose_screen(UiBox* changed);
// A new surface of one window as it looks alone: its frame, client area and
// children, the size of its window rectangle. Null for a bad window or a
// size surfaces refuse. The caller frees it.
UiSurface* ui_compose_window(UiWindow* window);
// What the compositor does when the queue goes idle: saves the snapshots
// that ZEL_UI_SNAPSHOTS asks for.
void ui_compose_idle();
// The X11 view's part of going idle (xview.cpp): opens the view at the
// first call when there is to be one, then sends what changed.
void ui_view_idle();
// The shape of the cursor shown now (cursors.cpp), for the view.
enum class UiCursorShape { none, arrow, wait, size_we };
UiCursorShape ui_cursor_shape();
// An icon's pixels onto a surface at (x, y), cut to `clip` (icons.cpp);
// false for a handle that is no icon.
bool ui_icon_draw_on_surface(UiSurface* surface, const UiBox& clip, int64_t x, int64_t y,
                             HICON icon);
// Forgets the screen image and the snapshots taken (win_ui_reset).
void ui_compose_reset();
// The file name a snapshot of a window titled `title` takes as the n-th:
// "<n>-<title>.png" with the title cut to 64 characters of
// [A-Za-z0-9._-] and any other character '_'.
std::string ui_snapshot_name(int n, const std::string& title);
// Encodes the pixels of a 32 bpp surface as an 8-bit RGB PNG with fixed
// settings and no time chunk, so the same pixels give the same bytes.
bool ui_png_encode(const UiSurface* surface, std::string* out);
