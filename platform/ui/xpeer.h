// The Xlib side of the painting benchmark: draws the same fills, frames and
// text runs as a repaint of labelled controls into a pixmap on an X server,
// ended by XSync. Only the benchmark links it; no X types cross this header.
#pragma once
#include <cstdint>

struct UiXpeerBox {
  int32_t left, top, right, bottom;
  uint32_t fill;   // 0x00RRGGBB
  uint32_t frame;  // 0x00RRGGBB
  const char* text;
};

// Opens `display` and makes a `width` x `height` pixmap; false when the
// display does not open.
bool ui_xpeer_open(const char* display, int width, int height);
// Fills the pixmap with `desktop`, then each box: its fill, its frame and
// its text centred; waits for the server with XSync.
void ui_xpeer_draw(uint32_t desktop, const UiXpeerBox* boxes, int count);
void ui_xpeer_close();
