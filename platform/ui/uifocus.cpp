// Activation of top-level windows, the keyboard focus and the mouse capture.
#include "uiwindow.h"

namespace {

// Raw pointers, each NULL when no window has that role. ui_send can run a handler that changes
// them, so functions here test them again after sending.
struct Focus {
  UiWindow* focus = nullptr;
  UiWindow* capture = nullptr;
  UiWindow* active = nullptr;
};

// There is one instance for the process. ui_focus_reset assigns into it, so a reference taken
// before a nested call still sees the current values.
Focus& state() {
  static Focus f;
  return f;
}

// A window counts as within itself. Only parent links are followed, so an owned popup is not
// within its owner.
bool within(const UiWindow* w, const UiWindow* ancestor) {
  for (; w != nullptr; w = w->parent) {
    if (w == ancestor) return true;
  }
  return false;
}

HWND handle_of(const UiWindow* w) { return w == nullptr ? nullptr : w->hwnd; }

// The window to activate when `going` stops being active: its owner when it
// can take it, else the first visible, enabled top-level window.
UiWindow* next_active(UiWindow* going) {
  UiWindow* owner = going->owner;
  if (owner != nullptr && !owner->dead && !owner->destroying && owner->visible && owner->enabled) {
    return owner;
  }
  for (UiWindow* t : ui_top_windows()) {
    if (t != going && !t->destroying && t->visible && t->enabled && !t->minimized) return t;
  }
  return nullptr;
}

// With a successor, ui_activate sends `going` its deactivation messages; without one they are sent
// from here.
void deactivate_to(UiWindow* going) {
  Focus& f = state();
  UiWindow* next = next_active(going);
  if (next != nullptr) {
    ui_activate(next, WA_ACTIVE);
  } else {
    f.active = nullptr;
    ui_send(going, WM_NCACTIVATE, 0, 0);
    if (!going->dead) ui_send(going, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
  }
  // A handler may have made `going` active again; it must not stay so.
  if (f.active == going) f.active = nullptr;
}

}  // namespace

UiWindow* ui_focus_window() { return state().focus; }
UiWindow* ui_capture_window() { return state().capture; }
UiWindow* ui_active_window() { return state().active; }

// The new state is stored before any message goes out, so a nested call for the same window
// returns at once. If a handler activates another window, the `f.active == top` tests drop the
// remaining messages for this one.
void ui_activate(UiWindow* top, WORD how) {
  Focus& f = state();
  if (top == nullptr || top->dead || top == f.active) return;
  UiWindow* old = f.active;
  f.active = top;
  ui_window_raise(top);
  ui_window_hold(top);
  if (old != nullptr) {
    ui_window_hold(old);
    ui_send(old, WM_NCACTIVATE, 0, 0);
    if (!old->dead) {
      ui_send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->minimized ? 1 : 0),
              reinterpret_cast<LPARAM>(handle_of(top)));
    }
  }
  if (!top->dead && f.active == top && win_ui_palette_display()) {
    // On a palette display the window may realise its palette first.
    ui_send(top, WM_QUERYNEWPALETTE, 0, 0);
  }
  if (!top->dead && f.active == top) {
    ui_send(top, WM_NCACTIVATE, 1, 0);
    if (!top->dead && f.active == top) {
      ui_send(top, WM_ACTIVATE, MAKEWPARAM(how, top->minimized ? 1 : 0),
              reinterpret_cast<LPARAM>(old == nullptr || old->dead ? nullptr : old->hwnd));
    }
  }
  if (old != nullptr) ui_window_release(old);
  ui_window_release(top);
}

// Each role is cleared before its message is sent, so a handler that asks already finds the window
// without it.
void ui_focus_window_going(UiWindow* w) {
  Focus& f = state();
  if (f.capture != nullptr && within(f.capture, w)) {
    UiWindow* losing = f.capture;
    f.capture = nullptr;
    ui_send(losing, WM_CAPTURECHANGED, 0, 0);
  }
  if (f.focus != nullptr && within(f.focus, w)) {
    UiWindow* losing = f.focus;
    f.focus = nullptr;
    ui_send(losing, WM_KILLFOCUS, 0, 0);
  }
  if (f.active == w) deactivate_to(w);
}

void ui_focus_window_hidden(UiWindow* w) {
  Focus& f = state();
  if (w->parent != nullptr) {
    if (f.focus != nullptr && within(f.focus, w)) SetFocus(w->parent->hwnd);
    return;
  }
  // Activating the successor can move the focus, so the focus is tested only afterwards.
  if (f.active == w) deactivate_to(w);
  if (f.focus != nullptr && within(f.focus, w)) SetFocus(nullptr);
}

// Sends no messages and matches only `w` itself, not its descendants.
void ui_focus_forget(UiWindow* w) {
  Focus& f = state();
  if (f.focus == w) f.focus = nullptr;
  if (f.capture == w) f.capture = nullptr;
  if (f.active == w) f.active = nullptr;
}

void ui_focus_reset() { state() = Focus(); }

HWND SetFocus(HWND hwnd) {
  Focus& f = state();
  const HWND previous = handle_of(f.focus);
  if (hwnd == nullptr) {
    UiWindow* losing = f.focus;
    f.focus = nullptr;
    if (losing != nullptr) ui_send(losing, WM_KILLFOCUS, 0, 0);
    return previous;
  }
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return nullptr;
  if (!ui_window_is_enabled(w)) return nullptr;  // a disabled window takes no focus
  if (w == f.focus) return previous;
  ui_window_hold(w);
  UiWindow* top = ui_window_top(w);
  // Activation comes first, and its handlers may set the focus themselves. Say A has the focus and
  // B in another top-level window is asked for, but activation focuses C: C then gets
  // WM_KILLFOCUS, B gets WM_SETFOCUS naming C, and A is returned.
  if (top != f.active) ui_activate(top, WA_ACTIVE);
  if (!w->dead && f.focus != w) {
    UiWindow* losing = f.focus;
    // Copied before WM_KILLFOCUS, whose handler may destroy the losing window.
    const HWND losing_handle = handle_of(losing);
    f.focus = w;
    if (losing != nullptr) ui_send(losing, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (!w->dead && f.focus == w) {
      ui_send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(losing_handle), 0);
    }
  }
  ui_window_release(w);
  // The window that had the focus when the call began, or, when the focus
  // was already inside it through activation, that one.
  return previous;
}

HWND GetFocus() { return handle_of(state().focus); }

HWND SetActiveWindow(HWND hwnd) {
  Focus& f = state();
  const HWND previous = handle_of(f.active);
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return nullptr;
  // A child's handle activates its top-level window, and only that window's enabled state counts.
  w = ui_window_top(w);
  if (!w->enabled) return nullptr;
  ui_activate(w, WA_ACTIVE);
  return previous;
}

HWND GetActiveWindow() { return handle_of(state().active); }
HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND hwnd) {
  // SetActiveWindow also returns NULL on success when nothing was active before, so the second
  // test recognises that case.
  return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd;
}

HWND SetCapture(HWND hwnd) {
  Focus& f = state();
  const HWND previous = handle_of(f.capture);
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return nullptr;
  if (w == f.capture) return previous;
  UiWindow* losing = f.capture;
  // Stored before the loser is told, so GetCapture in its handler gives the new window.
  f.capture = w;
  if (losing != nullptr) ui_send(losing, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return previous;
}

// Succeeds even when no window holds the capture.
BOOL ReleaseCapture() {
  Focus& f = state();
  UiWindow* losing = f.capture;
  f.capture = nullptr;
  if (losing != nullptr) ui_send(losing, WM_CAPTURECHANGED, 0, 0);
  return 1;
}

HWND GetCapture() { return handle_of(state().capture); }
