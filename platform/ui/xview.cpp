// The X11 view: when DISPLAY is set and the clock is real (not under test),
// and ZEL_UI_VIEW is not "off", the screen image is shown in one X window
// of the screen's size. The rectangles that changed are sent with XPutImage
// each time the queue goes idle; while it waits, X events are taken one at
// a time and become injected input, so hit-testing sees what a person sees.
// A display that will not open gives one warning and the layer stays
// headless; a lost connection ends the program with a clear message.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compose.h"
#include "platform/base.h"

namespace {

struct View {
  bool tried = false;
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XImage* image = nullptr;  // over the screen image's pixels (not owned)
  const UiSurface* over = nullptr;
  Atom delete_window = 0;
  UiCursorShape cursor = UiCursorShape::arrow;
  Cursor cursors[3] = {0, 0, 0};  // arrow, wait, size west-east
};

View& view() {
  static View v;
  return v;
}

int lost_connection(Display*) {
  std::fprintf(stderr, "zel: the connection to the X display was lost; the program ends\n");
  std::_Exit(1);
}

// The virtual key of an X key symbol (0: none).
BYTE virtual_key(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<BYTE>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<BYTE>('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<BYTE>('0' + (sym - XK_0));
  if (sym >= XK_F1 && sym <= XK_F12) return static_cast<BYTE>(VK_F1 + (sym - XK_F1));
  struct Pair {
    KeySym sym;
    BYTE key;
  };
  static const Pair pairs[] = {
      {XK_BackSpace, VK_BACK}, {XK_Tab, VK_TAB},         {XK_Return, VK_RETURN},
      {XK_KP_Enter, VK_RETURN}, {XK_Escape, VK_ESCAPE},  {XK_space, VK_SPACE},
      {XK_Prior, VK_PRIOR},    {XK_Next, VK_NEXT},       {XK_End, VK_END},
      {XK_Home, VK_HOME},      {XK_Left, VK_LEFT},       {XK_Up, VK_UP},
      {XK_Right, VK_RIGHT},    {XK_Down, VK_DOWN},       {XK_Insert, VK_INSERT},
      {XK_Delete, VK_DELETE},  {XK_Shift_L, VK_SHIFT},   {XK_Shift_R, VK_SHIFT},
      {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},
      {XK_Alt_R, VK_MENU},     {XK_Pause, VK_PAUSE},     {XK_Caps_Lock, VK_CAPITAL},
  };
  for (const Pair& p : pairs) {
    if (p.sym == sym) return p.key;
  }
  return 0;
}

// Sends a box of the screen image; false when there was nothing to send.
bool put(View& v, const UiBox& box) {
  if (v.image == nullptr || box.right <= box.left || box.bottom <= box.top) return false;
  XPutImage(v.display, v.window, v.gc, v.image, box.left, box.top, box.left, box.top,
            static_cast<unsigned>(box.right - box.left), static_cast<unsigned>(box.bottom - box.top));
  return true;
}

// Shows the layer's cursor as the X cursor of the same meaning.
void follow_cursor(View& v) {
  const UiCursorShape shape = ui_cursor_shape();
  if (shape == v.cursor) return;
  v.cursor = shape;
  if (shape == UiCursorShape::none) {
    XUndefineCursor(v.display, v.window);
    return;
  }
  static const unsigned shapes[] = {XC_left_ptr, XC_watch, XC_sb_h_double_arrow};
  const int i = static_cast<int>(shape) - 1;
  if (v.cursors[i] == 0) v.cursors[i] = XCreateFontCursor(v.display, shapes[i]);
  XDefineCursor(v.display, v.window, v.cursors[i]);
  XFlush(v.display);
}

// Composes the screen and sends what changed (everything when `all`).
void refresh(View& v, bool all) {
  follow_cursor(v);
  UiBox changed;
  const UiSurface* s = ui_compose_screen(&changed);
  if (s == nullptr) return;
  if (s != v.over) {
    // The compositor swaps two images: point the X image at the current one.
    if (v.image == nullptr) {
      Visual* visual = DefaultVisual(v.display, DefaultScreen(v.display));
      v.image = XCreateImage(v.display, visual, 24, ZPixmap, 0, nullptr,
                             static_cast<unsigned>(s->width), static_cast<unsigned>(s->height), 32,
                             s->stride);
      if (v.image == nullptr) return;
    }
    v.image->data = reinterpret_cast<char*>(s->bits);
    v.over = s;
  }
  // A round trip: once idle, the X server shows what the screen image holds.
  if (put(v, all ? UiBox{0, 0, s->width, s->height} : changed)) XSync(v.display, False);
}

void take_event(View& v) {
  XEvent e;
  XNextEvent(v.display, &e);
  switch (e.type) {
    case Expose:
      if (e.xexpose.count == 0) refresh(v, true);
      break;
    case MotionNotify:
      win_ui_inject_mouse_move(e.xmotion.x, e.xmotion.y);
      break;
    case ButtonPress:
    case ButtonRelease: {
      // X numbers left, middle, right as 1, 2, 3.
      static const int buttons[] = {0, 0, 2, 1};
      if (e.xbutton.button < 1 || e.xbutton.button > 3) break;
      win_ui_inject_mouse_move(e.xbutton.x, e.xbutton.y);
      win_ui_inject_button(buttons[e.xbutton.button], e.type == ButtonPress, e.xbutton.x,
                           e.xbutton.y);
      break;
    }
    case KeyPress:
    case KeyRelease: {
      char text[8] = {};
      KeySym sym = 0;
      const int n = XLookupString(&e.xkey, text, sizeof text, &sym, nullptr);
      BYTE key = virtual_key(sym);
      const char character = (e.type == KeyPress && n == 1) ? text[0] : 0;
      if (key == 0 && character == 0) break;
      if (key == 0) {
        // A character without a key of its own (punctuation): typed whole.
        if (character != 0) win_ui_inject_char(character);
        break;
      }
      win_ui_inject_key(key, e.type == KeyPress, character);
      break;
    }
    case ClientMessage:
      if (static_cast<Atom>(e.xclient.data.l[0]) == v.delete_window) {
        HWND active = GetActiveWindow();
        if (active != nullptr) PostMessageA(active, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    default:
      break;
  }
}

// The idle policy's wait: the X connection with the next timer as time-out.
BOOL wait_for_x(DWORD milliseconds, void*) {
  View& v = view();
  refresh(v, false);
  if (XPending(v.display) == 0) {
    pollfd p = {ConnectionNumber(v.display), POLLIN, 0};
    poll(&p, 1, milliseconds == INFINITE ? -1 : static_cast<int>(milliseconds));
  }
  if (XPending(v.display) > 0) take_event(v);
  return 1;
}

bool wanted() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0' || win_clock_is_virtual()) return false;
  const char* setting = std::getenv("ZEL_UI_VIEW");
  return setting == nullptr || std::strcmp(setting, "off") != 0;
}

void open_view(View& v) {
  v.tried = true;
  if (!wanted()) return;
  v.display = XOpenDisplay(nullptr);
  if (v.display == nullptr) {
    std::fprintf(stderr, "zel: the X display %s does not open; running without a view\n",
                 std::getenv("DISPLAY"));
    return;
  }
  XSetIOErrorHandler(lost_connection);
  const int screen = DefaultScreen(v.display);
  if (DefaultDepth(v.display, screen) != 24) {
    std::fprintf(stderr, "zel: the X display %s is not 24 bits deep; running without a view\n",
                 std::getenv("DISPLAY"));
    XCloseDisplay(v.display);
    v.display = nullptr;
    return;
  }
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  v.window = XCreateSimpleWindow(v.display, RootWindow(v.display, screen), 0, 0,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                 BlackPixel(v.display, screen), BlackPixel(v.display, screen));
  XSelectInput(v.display, v.window,
               ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask);
  XStoreName(v.display, v.window, "zel");
  v.delete_window = XInternAtom(v.display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(v.display, v.window, &v.delete_window, 1);
  v.gc = XCreateGC(v.display, v.window, 0, nullptr);
  XMapWindow(v.display, v.window);
  XFlush(v.display);
  win_ui_set_view_wait(wait_for_x, nullptr);
}

}  // namespace

void ui_view_idle() {
  View& v = view();
  if (!v.tried) open_view(v);
  if (v.display != nullptr) refresh(v, false);
}
