// The Xlib peer of the painting benchmark: core X drawing of rectangles,
// frames and strings into a pixmap, ended by a round trip.
#include "xpeer.h"

#include <X11/Xlib.h>

#include <cstring>

namespace {

// State of the single connection, shared by the three calls below: open fills it, draw uses it,
// and close frees it and puts the defaults back. A null display means not open; draw and close
// then return at once.
struct Peer {
  Display* display = nullptr;
  Pixmap pixmap = 0;
  GC gc = nullptr;
  XFontStruct* font = nullptr;
  int width = 0, height = 0;
};

Peer& peer() {
  static Peer p;
  return p;
}

}  // namespace

bool ui_xpeer_open(const char* display, int width, int height) {
  Peer& p = peer();
  p.display = XOpenDisplay(display);
  if (p.display == nullptr) return false;
  const int screen = DefaultScreen(p.display);
  p.pixmap = XCreatePixmap(p.display, RootWindow(p.display, screen), static_cast<unsigned>(width),
                           static_cast<unsigned>(height),
                           static_cast<unsigned>(DefaultDepth(p.display, screen)));
  p.gc = XCreateGC(p.display, p.pixmap, 0, nullptr);
  p.font = XLoadQueryFont(p.display, "fixed");
  if (p.font != nullptr) XSetFont(p.display, p.gc, p.font->fid);
  p.width = width;
  p.height = height;
  // Waits until the server has handled the setup requests, so their cost does not fall into the
  // first draw.
  XSync(p.display, False);
  return true;
}

void ui_xpeer_draw(uint32_t desktop, const UiXpeerBox* boxes, int count) {
  Peer& p = peer();
  if (p.display == nullptr) return;
  XSetForeground(p.display, p.gc, desktop);
  XFillRectangle(p.display, p.pixmap, p.gc, 0, 0, static_cast<unsigned>(p.width),
                 static_cast<unsigned>(p.height));
  for (int i = 0; i < count; i++) {
    const UiXpeerBox& b = boxes[i];
    const unsigned w = static_cast<unsigned>(b.right - b.left);
    const unsigned h = static_cast<unsigned>(b.bottom - b.top);
    XSetForeground(p.display, p.gc, b.fill);
    XFillRectangle(p.display, p.pixmap, p.gc, b.left, b.top, w, h);
    XSetForeground(p.display, p.gc, b.frame);
    // An X outline covers one pixel more than the width and height given. A box from 10 to 30 has
    // w 20, so w - 1 puts its right edge on column 29, inside the fill.
    XDrawRectangle(p.display, p.pixmap, p.gc, b.left, b.top, w - 1, h - 1);
    if (b.text != nullptr) {
      const int n = static_cast<int>(std::strlen(b.text));
      const int tw = p.font != nullptr ? XTextWidth(p.font, b.text, n) : 0;
      XSetForeground(p.display, p.gc, 0);
      // With left 10, w 100 and a text 40 wide, the string starts at 40. The y value is the
      // baseline, hence a little below the middle.
      XDrawString(p.display, p.pixmap, p.gc, b.left + (static_cast<int>(w) - tw) / 2,
                  b.top + static_cast<int>(h) / 2 + 4, b.text, n);
    }
  }
  // Xlib only buffers the requests; without this wait the call would return before they were
  // drawn.
  XSync(p.display, False);
}

void ui_xpeer_close() {
  Peer& p = peer();
  if (p.display == nullptr) return;
  if (p.font != nullptr) XFreeFont(p.display, p.font);
  XFreeGC(p.display, p.gc);
  XFreePixmap(p.display, p.pixmap);
  XCloseDisplay(p.display);
  p = Peer();
}
