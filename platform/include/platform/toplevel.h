// Top-level windows as other processes see them: a program of the platform
// publishes its main windows (class and title) under the platform root, and
// any process can find them, show or hide them and wait for their owner to
// be ready for input. Programs without a window system (the stand-ins for
// outside programs) use this to answer the look-ups that callers make.
//
// A published window is the file "<root>/windows/<pid>.<n>" holding its
// class, title, visibility, last show command and its owner's identity (boot
// and start time, so that a reused pid is not taken for the owner); the
// owner's readiness for input is the file "<root>/windows/<pid>.idle", which
// holds that identity too. Records of a process that has ended are ignored
// and removed by the look-ups.
#pragma once
#include <cstdint>

#include "platform/base.h"

struct HWND__;
using HWND = HWND__*;

// Show commands (the values of Win32).
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
// SW_HIDE, SW_SHOWNORMAL and SW_SHOWMINNOACTIVE are in process.h.

// The first window whose class (ignoring case) and title (exactly) match; a
// NULL class or title matches any. The calling process's own top-level
// windows come first (through the window hook below), then the published
// windows of other live processes. NULL when there is none.
HWND FindWindowA(const char* class_name, const char* title);
// Sets the window's visibility from the show command (SW_HIDE hides, every
// other command shows) and records the command. Answers nonzero when the
// window was visible before, 0 when it was hidden or is no window of a live
// process.
BOOL ShowWindow(HWND window, int command);
// 1 when the window belongs to a live process and is visible.
BOOL IsWindowVisible(HWND window);
BOOL IsWindow(HWND window);
// The id of the process that owns the window; 0 when there is none.
DWORD GetWindowThreadProcessId(HWND window, DWORD* process_id);

// Waits at most `milliseconds` until the process has said it is ready for
// input (win_set_input_idle). 0 when it has, WAIT_TIMEOUT when the time ran
// out, WAIT_FAILED when the handle is no process or the process ended first.
DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);

// For the owning program: publishes a window of the calling process and
// returns its handle (NULL when the record cannot be written); visible is 1
// or 0.
HWND win_publish_window(const char* class_name, const char* title, BOOL visible);
// Removes a published window of the calling process.
BOOL win_unpublish_window(HWND window);
// Marks the calling process ready for input.
BOOL win_set_input_idle();
// Rewrites a published window's title (NULL keeps it) and visibility
// without counting a show command (the owner's own changes).
BOOL win_publish_set_state(HWND window, const char* title, BOOL visible);

// Top-level windows in z-order: the calling process's own first (through
// the window hook), then other live processes' published ones. The callback
// answers 0 to stop, and then so does EnumWindows.
BOOL EnumWindows(BOOL (*callback)(HWND window, intptr_t data), intptr_t data);

// How the windowing layer answers these calls for the windows of the calling
// process. Without a hook only published windows are known.
struct WinWindowHook {
  BOOL (*owns)(HWND window);  // a live window of this process
  HWND (*find)(const char* class_name, const char* title);
  BOOL (*show)(HWND window, int command);
  BOOL (*visible)(HWND window);
  // Calls `callback` for each top-level window in z-order; 0 when it stopped.
  BOOL (*enumerate)(BOOL (*callback)(HWND window, intptr_t data), intptr_t data);
};
void win_set_window_hook(const WinWindowHook* hook);
// The last show command recorded for the window (-1 when none was given or
// there is no such window) and the count of show commands received.
int win_window_last_show(HWND window, int* count);
