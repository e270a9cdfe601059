// Injected mouse and key input: hit-testing as the input is injected, modal
// blocking, double clicks, and the key state as of the message in hand.
#include <cstdlib>
#include <cstring>

#include "uiwindow.h"

namespace {

constexpr BYTE kDown = 0x80;
constexpr BYTE kToggled = 0x01;

struct Input {
  BYTE async[256] = {};  // as injected so far
  BYTE sync[256] = {};   // as of the message last taken
  POINT cursor = {0, 0};
  // The last button press, for double clicks.
  HWND press_window = nullptr;
  int press_button = -1;
  uint64_t press_time = 0;
  POINT press_point = {0, 0};
  bool press_was_double = false;
};

Input& input() {
  static Input i;
  return i;
}

constexpr BYTE kButtonKeys[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
constexpr UINT kClientDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
constexpr UINT kNonClientDown[3] = {WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, WM_NCMBUTTONDOWN};

void apply_key(BYTE* state, BYTE key, bool down) {
  if (down) {
    if (!(state[key] & kDown)) state[key] ^= kToggled;
    state[key] |= kDown;
  } else {
    state[key] &= static_cast<BYTE>(~kDown);
  }
}

WPARAM mouse_flags(const BYTE* state) {
  WPARAM flags = 0;
  if (state[VK_LBUTTON] & kDown) flags |= MK_LBUTTON;
  if (state[VK_RBUTTON] & kDown) flags |= MK_RBUTTON;
  if (state[VK_MBUTTON] & kDown) flags |= MK_MBUTTON;
  if (state[VK_SHIFT] & kDown) flags |= MK_SHIFT;
  if (state[VK_CONTROL] & kDown) flags |= MK_CONTROL;
  return flags;
}

LPARAM pack(int x, int y) {
  return MAKELPARAM(LOWORD(static_cast<uintptr_t>(x)), LOWORD(static_cast<uintptr_t>(y)));
}

struct Hit {
  UiWindow* window = nullptr;
  LRESULT code = HTNOWHERE;
};

bool shows(const UiWindow* w, POINT pt) {
  if (!w->visible || w->minimized || w->dead) return false;
  const RECT r = ui_window_screen_rect(w);
  return PtInRect(&r, pt) != 0;
}

// The deepest window under the point inside `w` (whose hit code is `code`):
// a disabled child leaves the click to its parent; HTTRANSPARENT passes it
// to the windows below. The caller holds `w`; a window that a hit-test
// message destroyed ends the search with nothing.
Hit descend(UiWindow* w, LRESULT code, POINT pt) {
  if (code != HTCLIENT) return {w, code};
  const std::vector<UiWindow*> children = w->children;
  for (UiWindow* c : children) ui_window_hold(c);
  Hit hit = {w, HTCLIENT};
  for (UiWindow* c : children) {
    if (c->dead || !shows(c, pt)) continue;
    if (!c->enabled) break;
    const LRESULT child_code = ui_send(c, WM_NCHITTEST, 0, pack(pt.x, pt.y));
    if (c->dead || w->dead) {
      hit = {};
      break;
    }
    if (child_code == HTTRANSPARENT) continue;
    hit = descend(c, child_code, pt);
    break;
  }
  // Whatever was found is checked while it is still held.
  if (hit.window != nullptr && hit.window->dead) hit = {};
  for (UiWindow* c : children) ui_window_release(c);
  return hit;
}

Hit hit_test(POINT pt) {
  const std::vector<UiWindow*> tops = ui_top_windows();
  for (UiWindow* t : tops) ui_window_hold(t);
  Hit hit;
  for (UiWindow* t : tops) {
    if (!shows(t, pt)) continue;
    if (!t->enabled) {
      hit = {t, HTERROR};
      break;
    }
    const LRESULT code = ui_send(t, WM_NCHITTEST, 0, pack(pt.x, pt.y));
    if (t->dead) break;
    if (code == HTTRANSPARENT) continue;
    hit = descend(t, code, pt);
    break;
  }
  if (hit.window != nullptr && hit.window->dead) hit = {};
  for (UiWindow* t : tops) ui_window_release(t);
  return hit;
}

bool owned_by(const UiWindow* w, const UiWindow* owner) {
  for (const UiWindow* o = w->owner; o != nullptr; o = o->owner) {
    if (o == owner) return true;
  }
  return false;
}

// A press on a window that a modal popup disables: dropped, with a beep,
// and the enabled popup of the same owner chain comes forward (the newest
// in the z-order), as Windows brings up the last active popup.
void blocked_press(UiWindow* top) {
  MessageBeep(MB_OK);
  UiWindow* root = top;
  while (root->owner != nullptr) root = root->owner;
  for (UiWindow* t : ui_top_windows()) {
    if (t->visible && t->enabled && owned_by(t, root)) {
      ui_activate(t, WA_ACTIVE);
      return;
    }
  }
}

UiWindow* key_target() {
  UiWindow* focus = ui_focus_window();
  return focus != nullptr ? focus : ui_active_window();
}

void queue_message(UiWindow* w, UINT message, WPARAM wparam, LPARAM lparam, char character) {
  const MSG msg = {w->hwnd, message, wparam, lparam, GetTickCount(), input().cursor};
  // Keys behind a queued click find their window when taken: the click may
  // move the focus first. Otherwise the focus they were typed into holds.
  const bool key = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
                   message == WM_SYSKEYUP || message == WM_CHAR;
  ui_queue_input(msg, character, key && ui_queue_press_pending());
}

// A double click: the same button on the same window of a CS_DBLCLKS class,
// within the time and the distance, and not the third press of a pair.
bool is_double(Input& in, UiWindow* w, int button, POINT pt) {
  const uint64_t now = win_clock_now();
  const bool doubled =
      (w->cls->style & CS_DBLCLKS) && in.press_window == w->hwnd && in.press_button == button &&
      !in.press_was_double && now - in.press_time <= GetDoubleClickTime() &&
      std::abs(int64_t{pt.x} - in.press_point.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
      std::abs(int64_t{pt.y} - in.press_point.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  in.press_window = w->hwnd;
  in.press_button = button;
  in.press_time = now;
  in.press_point = pt;
  in.press_was_double = doubled;
  return doubled;
}

// Queues a mouse message for the point: `button` -1 for a move.
BOOL mouse_event(int button, bool down, int x, int y) {
  Input& in = input();
  in.cursor = {x, y};
  const POINT pt = {x, y};
  if (button >= 0) apply_key(in.async, kButtonKeys[button], down);
  Hit hit;
  if (UiWindow* capture = ui_capture_window()) {
    hit = {capture, HTCLIENT};  // all of it, in client coordinates, wherever it is
  } else {
    hit = hit_test(pt);
  }
  if (hit.window == nullptr) return 0;
  if (hit.code == HTERROR) {
    if (button >= 0 && down) blocked_press(hit.window);
    return 0;
  }
  UiWindow* w = hit.window;
  if (hit.code != HTCLIENT) {
    UINT message = WM_NCMOUSEMOVE;
    if (button >= 0) message = kNonClientDown[button] + (down ? 0 : 1);
    queue_message(w, message, static_cast<WPARAM>(hit.code), pack(x, y), 0);
    return 1;
  }
  const RECT client = ui_window_client_screen(w);
  const LPARAM where = pack(ui_add(x, -static_cast<int64_t>(client.left)),
                            ui_add(y, -static_cast<int64_t>(client.top)));
  UINT message = WM_MOUSEMOVE;
  if (button >= 0) {
    message = kClientDown[button] + (down ? 0 : 1);
    if (down && is_double(in, w, button, pt)) message = kClientDown[button] + 2;
  }
  queue_message(w, message, mouse_flags(in.async), where, 0);
  return 1;
}

bool is_press(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
         m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK ||
         m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN;
}

// The key a character is typed with, and whether Shift is needed.
BYTE key_of(char character, bool* shift) {
  *shift = false;
  if (character >= 'a' && character <= 'z') return static_cast<BYTE>(character - 'a' + 'A');
  if (character >= 'A' && character <= 'Z') {
    *shift = true;
    return static_cast<BYTE>(character);
  }
  if (character >= '0' && character <= '9') return static_cast<BYTE>(character);
  switch (character) {
    case ' ':
      return VK_SPACE;
    case '\r':
      return VK_RETURN;
    case '\t':
      return VK_TAB;
    case '\b':
      return VK_BACK;
    case 27:
      return VK_ESCAPE;
    default:
      return 0;
  }
}

// Before a mouse message is handled, the window under the cursor chooses
// the cursor (WM_SETCURSOR with the hit code and the message); not while a
// window holds the capture.
void set_cursor_for(const MSG& msg) {
  const UINT m = msg.message;
  const bool client = m >= WM_MOUSEFIRST && m <= WM_MBUTTONDBLCLK;
  const bool frame = m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK;
  if ((!client && !frame) || ui_capture_window() != nullptr) return;
  UiWindow* w = ui_window_peek(msg.hwnd);
  if (w == nullptr || w->dead) return;
  const LRESULT hit = client ? HTCLIENT : static_cast<LRESULT>(msg.wParam);
  ui_window_hold(w);
  ui_send(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w->hwnd),
          MAKELPARAM(LOWORD(static_cast<uintptr_t>(hit)), LOWORD(m)));
  ui_window_release(w);
}

// A press activates the window's top-level window unless it says not to.
void activate_on_press(const MSG& msg) {
  const UINT m = msg.message;
  UiWindow* w = ui_window_peek(msg.hwnd);
  if (w == nullptr) return;
  UiWindow* top = ui_window_top(w);
  if (top == ui_active_window() || !top->enabled) return;
  ui_window_hold(top);
  const LRESULT code = m >= WM_MOUSEFIRST ? HTCLIENT : static_cast<LRESULT>(msg.wParam);
  const LRESULT answer = ui_send(w, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->hwnd),
                                 MAKELPARAM(LOWORD(static_cast<uintptr_t>(code)), LOWORD(m)));
  if (!top->dead && answer != MA_NOACTIVATE) ui_activate(top, WA_CLICKACTIVE);
  ui_window_release(top);
}

}  // namespace

void ui_input_message_taken(const MSG& msg) {
  Input& in = input();
  const UINT m = msg.message;
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP) {
    apply_key(in.sync, static_cast<BYTE>(msg.wParam), m == WM_KEYDOWN || m == WM_SYSKEYDOWN);
    return;
  }
  for (int b = 0; b < 3; b++) {
    const UINT down = kClientDown[b];
    if (m == down || m == down + 2 || m == kNonClientDown[b])
      apply_key(in.sync, kButtonKeys[b], true);
    if (m == down + 1 || m == kNonClientDown[b] + 1) apply_key(in.sync, kButtonKeys[b], false);
  }
  if (is_press(m)) activate_on_press(msg);
  set_cursor_for(msg);
}

bool ui_input_is_press(UINT message) { return is_press(message); }

void ui_input_route_key(MSG* msg) {
  const UINT m = msg->message;
  const bool key = m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
  if (!key && m != WM_CHAR) return;
  UiWindow* target = key_target();
  if (target == nullptr) return;
  msg->hwnd = target->hwnd;
  if (!key) return;
  // Without a focus window every key is a system key; bit 29 holds Alt.
  const bool down = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  const bool sys = (msg->lParam & (LPARAM{1} << 29)) != 0 || msg->wParam == VK_F10 ||
                   ui_focus_window() == nullptr;
  msg->message = sys ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
}

char ui_input_key_character(BYTE key) {
  const Input& in = input();
  const bool shift = (in.sync[VK_SHIFT] & kDown) != 0;
  const bool control = (in.sync[VK_CONTROL] & kDown) != 0;
  const bool caps = (in.sync[VK_CAPITAL] & kToggled) != 0;
  if (key >= 'A' && key <= 'Z') {
    if (control) return static_cast<char>(key - 'A' + 1);
    return shift != caps ? static_cast<char>(key) : static_cast<char>(key - 'A' + 'a');
  }
  if (control) return 0;
  if (key >= '0' && key <= '9') return shift ? ")!@#$%^&*("[key - '0'] : static_cast<char>(key);
  switch (key) {
    case VK_SPACE:
      return ' ';
    case VK_RETURN:
      return '\r';
    case VK_TAB:
      return '\t';
    case VK_BACK:
      return '\b';
    case VK_ESCAPE:
      return 27;
    default:
      return 0;
  }
}

void ui_input_reset() { input() = Input(); }
void win_ui_input_reset() { ui_input_reset(); }

SHORT GetKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  const BYTE state = input().sync[key];
  return static_cast<SHORT>(((state & kDown) ? 0xFF80 : 0) | (state & kToggled));
}

SHORT GetAsyncKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  return static_cast<SHORT>((input().async[key] & kDown) ? 0x8000 : 0);
}

BOOL GetCursorPos(POINT* out) {
  if (out == nullptr) return 0;
  *out = input().cursor;
  return 1;
}

BOOL win_ui_inject_mouse_move(int x, int y) { return mouse_event(-1, false, x, y); }

BOOL win_ui_inject_button(int button, BOOL down, int x, int y) {
  if (button < 0 || button > 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return mouse_event(button, down != 0, x, y);
}

BOOL win_ui_inject_click(HWND hwnd, int x, int y) {
  POINT pt = {x, y};
  if (!ClientToScreen(hwnd, &pt)) return 0;
  const BOOL pressed = mouse_event(0, true, pt.x, pt.y);
  const BOOL released = mouse_event(0, false, pt.x, pt.y);
  return pressed && released ? 1 : 0;
}

BOOL win_ui_inject_key(BYTE key, BOOL down, char character) {
  Input& in = input();
  const bool was_down = (in.async[key] & kDown) != 0;
  apply_key(in.async, key, down != 0);
  UiWindow* target = key_target();
  if (target == nullptr) return 0;
  const bool alt = (in.async[VK_MENU] & kDown) != 0 || (key == VK_MENU && !down);
  const bool control = (in.async[VK_CONTROL] & kDown) != 0;
  const bool sys = (alt && !control) || key == VK_F10 || ui_focus_window() == nullptr;
  UINT message = down ? WM_KEYDOWN : WM_KEYUP;
  if (sys) message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  LPARAM lparam = 1 | (static_cast<LPARAM>(key) << 16);
  if (alt && !control) lparam |= LPARAM{1} << 29;
  if (was_down) lparam |= LPARAM{1} << 30;
  if (!down) lparam |= LPARAM{1} << 31;
  queue_message(target, message, key, lparam, down ? character : 0);
  return 1;
}

BOOL win_ui_inject_char(char character) {
  bool shift = false;
  const BYTE key = key_of(character, &shift);
  if (key == 0) {
    UiWindow* target = key_target();
    if (target == nullptr) return 0;
    queue_message(target, WM_CHAR, static_cast<unsigned char>(character), 1, 0);
    return 1;
  }
  const bool press_shift = shift && !(input().async[VK_SHIFT] & kDown);
  if (press_shift && !win_ui_inject_key(VK_SHIFT, 1, 0)) return 0;
  const BOOL typed = win_ui_inject_key(key, 1, character) && win_ui_inject_key(key, 0, 0);
  if (press_shift) win_ui_inject_key(VK_SHIFT, 0, 0);
  return typed;
}
