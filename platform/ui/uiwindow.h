// The window and window-class records of the windowing layer and the
// helpers other modules of platform/ui call on them. Internal to platform/ui.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/winuser.h"
#include "uihandles.h"

struct UiClass {
  std::string name;  // as registered; look-up ignores case
  UINT style = 0;    // CS_*
  WNDPROC proc = nullptr;
  int class_extra = 0;
  int window_extra = 0;  // bytes as registered: 4-byte words, each a pointer-sized slot
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menu_name;
  std::vector<LONG_PTR> extra;  // class extra words
  ATOM atom = 0;
  bool system = false;  // a class of the layer's own controls
  int windows = 0;      // live windows of the class (UnregisterClass refuses while any)
  void* handle = nullptr;
};

struct UiWindow {
  HWND hwnd = nullptr;
  UiClass* cls = nullptr;
  DWORD style = 0;  // WS_*
  DWORD ex_style = 0;
  LONG_PTR id = 0;  // GWL_ID (a child's control id)
  LONG_PTR user_data = 0;
  std::vector<LONG_PTR> extra;  // one slot per 4-byte word of cbWndExtra
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;  // a top-level window's menu bar
  std::string text;

  // The window rectangle in its parent's client coordinates (screen
  // coordinates for a top-level window), and the client rectangle in the
  // window's own coordinates (left/top are the non-client widths).
  RECT rect = {0, 0, 0, 0};
  RECT client = {0, 0, 0, 0};

  UiWindow* parent = nullptr;       // WS_CHILD windows only
  UiWindow* owner = nullptr;        // top-level windows only
  std::vector<UiWindow*> children;  // top of the z-order first

  bool visible = false;  // WS_VISIBLE of the window itself
  bool enabled = true;
  bool minimized = false;
  bool maximized = false;
  bool dead = false;        // destroyed: the handle is gone, the record waits for its holds
  bool destroying = false;  // DestroyWindow is under way
  int holds = 0;            // calls in progress on the record

  // The update region as rectangles in client coordinates, and whether the
  // background is to be erased when it is painted.
  std::vector<RECT> update;
  bool erase = false;

  HWND published = nullptr;     // the published handle (then also hwnd), or NULL
  int shows_seen = 0;           // show commands from other processes already applied
  RECT restore = {0, 0, 0, 0};  // the rectangle before minimizing or maximizing
  void* gdi = nullptr;          // owned by the GDI module
};

// A coordinate sum that saturates instead of overflowing.
inline LONG ui_add(LONG a, int64_t b) {
  const int64_t sum = a + b;
  return static_cast<LONG>(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
}

// The window behind `hwnd`, or NULL with 1400 set.
UiWindow* ui_window_from_handle(HWND hwnd);
// As ui_window_from_handle without touching the last error.
UiWindow* ui_window_peek(HWND hwnd);

// Keeps the record in memory while a call that may destroy the window is in
// progress; release frees a destroyed record once no hold is left. After a
// call, check `dead` before touching the window again.
void ui_window_hold(UiWindow* window);
void ui_window_release(UiWindow* window);

// Adds `rect` (client coordinates; NULL for the whole client area) to the
// window's update region; `erase` asks for the background to be erased.
void ui_window_invalidate(UiWindow* window, const RECT* rect, bool erase);
// For BeginPaint: the bounding rectangle of the update region (empty when
// there is none) into `out`, then clears the region; answers whether the
// background was to be erased.
bool ui_window_take_update(UiWindow* window, RECT* out);

// The client area's size, and its rectangle in screen coordinates.
SIZE ui_window_client_size(const UiWindow* window);
RECT ui_window_client_screen(const UiWindow* window);
// The window rectangle in screen coordinates.
RECT ui_window_screen_rect(const UiWindow* window);
// Visible on the screen: this window and every ancestor visible, none
// minimized.
bool ui_window_is_visible(const UiWindow* window);

// ---- Between the modules of the windowing layer ----

// The top-level windows of the process, top of the z-order first.
std::vector<UiWindow*>& ui_top_windows();
// The siblings list a window is in (its parent's children or the top-level
// list).
std::vector<UiWindow*>& ui_siblings(UiWindow* window);
// Calls the window's procedure with the record held; 0 for a dead window.
LRESULT ui_send(UiWindow* window, UINT message, WPARAM wparam, LPARAM lparam);
// The top-level window a window belongs to (itself for a top-level one).
UiWindow* ui_window_top(UiWindow* window);
// Enabled, and every ancestor enabled.
bool ui_window_is_enabled(const UiWindow* window);
// The non-client widths a style gives (frame, caption, menu bar, scroll
// bars) from the system metrics.
RECT ui_window_nonclient(DWORD style, DWORD ex_style, bool menu);
// Forgets a caption box held down (uidefproc.cpp).
void ui_defproc_reset();
// The non-client hit-test of DefWindowProc for a screen point.
LRESULT ui_window_hit_code(UiWindow* window, POINT screen);
// ShowWindow for a window of this process.
BOOL ui_show(UiWindow* window, int command);
// WS_VISIBLE on the window and every ancestor (IsWindowVisible).
bool ui_window_style_visible(const UiWindow* window);
// Moves a top-level window (and the windows it owns) to the top of the
// z-order.
void ui_window_raise(UiWindow* window);
// Counts things that may let a waiting GetMessage return (posts, input,
// invalidation, timers): the idle policy compares it around its hook.
void ui_note_arrival();
uint64_t ui_arrivals();

// Classes (uiclass.cpp): look-up ignoring case; NULL when none.
UiClass* ui_class_find(const char* name);
void ui_classes_reset();

// The queue (uiqueue.cpp): a destroyed window's queued messages and timers go.
void ui_queue_forget_window(UiWindow* window);
// Enters an input message (already hit-tested) at the end of the queue;
// `route_when_taken` marks a key whose window is chosen when it is taken.
void ui_queue_input(const MSG& msg, char character, bool route_when_taken = false);
// Whether a mouse press is queued and not yet taken.
bool ui_queue_press_pending();
void ui_queue_reset();

// Focus, activation and capture (uifocus.cpp).
void ui_focus_window_going(UiWindow* window);
void ui_focus_window_hidden(UiWindow* window);
// Forgets a window that is gone, silently.
void ui_focus_forget(UiWindow* window);
void ui_activate(UiWindow* top, WORD how);
UiWindow* ui_focus_window();
UiWindow* ui_capture_window();
UiWindow* ui_active_window();
void ui_focus_reset();

// Injected input (uiinput.cpp).
void ui_input_reset();
// Key state as of the message in hand: updated when an input message is taken.
void ui_input_message_taken(const MSG& msg);
// A keyboard message injected while a mouse press was still queued goes to
// the window that has the focus when it is taken (else the active window):
// the click ahead of it may move the focus, as a person's click into a field
// does before the keys typed there.
void ui_input_route_key(MSG* msg);
// A mouse button press, in the client area or not.
bool ui_input_is_press(UINT message);
// The character a key down without one of its own gives, by the key and the
// state of Shift and Ctrl as of the message in hand (0: none).
char ui_input_key_character(BYTE key);

// Published windows (uipublish.cpp): a captioned top-level window is
// published when it is made; its visibility and title are kept up to date.
void ui_publish_window(UiWindow* window);
void ui_publish_update(UiWindow* window);
void ui_unpublish_window(UiWindow* window);
// Applies show commands that other processes gave our windows.
void ui_publish_poll();
// The descriptor that a show command from another process wakes (-1: none).
int ui_publish_wake_fd();
void ui_publish_install_hook();
void ui_publish_reset();

// Called by the window module for the GDI module: the client size changed;
// the window is being destroyed (its handle is still live).
void ui_gdi_window_resized(UiWindow* window);
void ui_gdi_window_gone(UiWindow* window);
// For the compositor (compose.cpp): the queue went idle (snapshots are
// taken); the layer is reset.
void ui_compose_idle();
void ui_compose_reset();

// The progress echo (uiecho.cpp), called by the window module while the
// echo setting is on: a window became shown; SetWindowText changed a
// window's text from `before` (what ui_echo_before read: "" while the echo is
// off); the layer is reset.
std::string ui_echo_before(UiWindow* window);
void ui_echo_shown(UiWindow* window);
void ui_echo_text(UiWindow* window, const std::string& before);
void ui_echo_reset();
