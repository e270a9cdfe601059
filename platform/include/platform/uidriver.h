// The test driver of the windowing layer: finds windows, gives them input
// as a person would, runs the queue until it is idle, writes the window tree
// as stable text and saves pictures. Tests of the back end and the setup,
// and trail playback, drive windows through it.
#pragma once
#include <string>

#include "platform/winuser.h"

// The first window, depth first from the top of the z-order, under `parent`
// (every window of the process when NULL) whose class name equals
// `class_name` ignoring case and whose text equals `text`; NULL for either
// matches any. NULL when none matches.
HWND win_driver_find(HWND parent, const char* class_name, const char* text);

// A click of the left button at a client point. Under the virtual clock the
// clock first moves past the double-click time, so two clicks stay two
// clicks; win_driver_double_click gives two clicks inside it.
BOOL win_driver_click(HWND window, int x, int y);
BOOL win_driver_double_click(HWND window, int x, int y);
// A click with Shift and/or Ctrl held down: the keys go down before the
// click and up after it, so the window reads them at the click.
BOOL win_driver_click_with_keys(HWND window, int x, int y, BOOL shift, BOOL control);
// The left button pressed at one client point, moved to another and let go.
BOOL win_driver_drag(HWND window, int from_x, int from_y, int to_x, int to_y);
// A virtual key down and up (with no character).
BOOL win_driver_key(BYTE key);
// Each character of `text` as a key down and up with that character.
BOOL win_driver_type(const char* text);
// Chooses a menu item by its path of item texts, as "&File/&Open", through
// the menu loop as a person would, then pumps so the command is delivered.
// 0 with ERROR_INVALID_PARAMETER (and the reason on stderr) when a step is
// missing, greyed or the window has no menu bar.
BOOL win_driver_choose_menu(HWND window, const char* path);

// Dispatches everything there is to take now (posted messages, input,
// paints, due timers) without moving the clock; answers how many messages
// were dispatched. A WM_QUIT taken stays posted for the caller's loop.
int win_driver_pump();

// The tree of windows under `root` (every top-level window when NULL), one
// line per window, children indented under their parent in z-order:
//   Class "text" id=3 style=WS_CHILD|WS_VISIBLE|0x0001 rect=(10,10,90,30) visible enabled focus
// The rectangle is in the parent's client coordinates (the screen's for a
// top-level window); no handle values appear, so the text is stable.
std::string win_driver_dump(HWND root);

// win_ui_save_png: the screen (`window` NULL) or one window as a PNG.
BOOL win_driver_save_png(const char* path, HWND window);
