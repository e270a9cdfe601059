// Published windows: each captioned top-level window is published under the
// platform root so that other processes find, show and hide it; their show
// commands reach it at the next idle, woken through inotify.
#include <strings.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/paths.h"
#include "uiwindow.h"

namespace {

// Ties windows of this process to records other processes can see. Publishing swaps a window's
// handle for the published one and starts an inotify watch; the poll drains that watch and, if
// anything arrived, compares each published window's show count with the one last seen. A separate
// hook answers find, show, visibility and enumeration calls for this process's own windows. The
// watch is kept with the pid that made it, since descriptors survive a fork.
struct Watch {
  int fd = -1;
  pid_t pid = 0;  // a forked child watches anew
};

Watch& watch() {
  static Watch w;
  return w;
}

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a window with just a
// border does not count.
bool publishable(const UiWindow* w) {
  return w->parent == nullptr && (w->style & WS_CAPTION) == WS_CAPTION;
}

void start_watch() {
  Watch& w = watch();
  // After a fork the pid differs, so the child makes its own watch; reading the inherited one
  // would take events from the parent's queue.
  if (w.fd >= 0 && w.pid == getpid()) return;
  const char* root = win_platform_root();
  if (root == nullptr) return;
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  const std::string dir = std::string(root) + "/windows";
  if (inotify_add_watch(fd, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    close(fd);
    return;
  }
  w.fd = fd;
  w.pid = getpid();
}

// True when something under the windows directory changed since last asked.
bool drain_events() {
  Watch& w = watch();
  if (w.fd < 0 || w.pid != getpid()) return false;
  bool any = false;
  alignas(inotify_event) char buffer[4096];
  while (read(w.fd, buffer, sizeof buffer) > 0) any = true;
  return any;
}

// ---- The hook ----

UiWindow* ours(HWND hwnd) {
  UiWindow* w = ui_window_peek(hwnd);
  return w == nullptr || w->dead ? nullptr : w;
}

BOOL hook_owns(HWND hwnd) { return ours(hwnd) != nullptr ? 1 : 0; }

HWND hook_find(const char* class_name, const char* title) {
  for (const UiWindow* w : ui_top_windows()) {
    if (w->destroying) continue;
    if (class_name != nullptr && strcasecmp(w->cls->name.c_str(), class_name) != 0) continue;
    if (title != nullptr && w->text != title) continue;
    return w->hwnd;
  }
  return nullptr;
}

BOOL hook_show(HWND hwnd, int command) {
  UiWindow* w = ours(hwnd);
  return w == nullptr ? 0 : ui_show(w, command);
}

BOOL hook_visible(HWND hwnd) {
  const UiWindow* w = ours(hwnd);
  return w != nullptr && ui_window_style_visible(w) ? 1 : 0;
}

BOOL hook_enumerate(BOOL (*callback)(HWND, intptr_t), intptr_t data) {
  // Handles are copied first because a callback may destroy windows or change the list; each is
  // looked up again before its turn.
  std::vector<HWND> handles;
  for (const UiWindow* w : ui_top_windows()) handles.push_back(w->hwnd);
  for (const HWND hwnd : handles) {
    if (ours(hwnd) != nullptr && !callback(hwnd, data)) return 0;
  }
  return 1;
}

constexpr WinWindowHook kHook = {hook_owns, hook_find, hook_show, hook_visible, hook_enumerate};

}  // namespace

void ui_publish_install_hook() { win_set_window_hook(&kHook); }

void ui_publish_window(UiWindow* w) {
  ui_publish_install_hook();
  if (!publishable(w)) return;
  // A record that cannot be written (a full disk, a bad title) leaves the
  // window working, unpublished.
  const HWND published = win_publish_window(w->cls->name.c_str(), "", 0);
  if (published == nullptr) return;
  // This needs the old handle, so it must run before `w->hwnd` is replaced below.
  if (!ui_handle_set_alias(w->hwnd, published)) {
    win_unpublish_window(published);
    return;
  }
  w->hwnd = published;
  w->published = published;
  // Takes the present count as the starting point, so that the first poll reacts just to commands
  // given after this.
  win_window_last_show(published, &w->shows_seen);
  start_watch();
}

void ui_publish_update(UiWindow* w) {
  if (w->published == nullptr || w->dead) return;
  win_publish_set_state(w->published, w->text.c_str(), ui_window_style_visible(w) ? 1 : 0);
}

void ui_unpublish_window(UiWindow* w) {
  if (w->published == nullptr) return;
  win_unpublish_window(w->published);
  w->published = nullptr;
}

void ui_publish_poll() {
  if (!drain_events()) return;
  std::vector<HWND> handles;
  for (const UiWindow* w : ui_top_windows()) {
    if (w->published != nullptr) handles.push_back(w->published);
  }
  for (const HWND hwnd : handles) {
    UiWindow* w = ours(hwnd);
    if (w == nullptr) continue;
    int count = 0;
    // Only the latest command is applied: a count going from 3 to 5 gives one ui_show, not two.
    const int command = win_window_last_show(hwnd, &count);
    if (command < 0 || count == w->shows_seen) continue;
    // Stored before ui_show, which may run window code that polls again or destroys the window.
    w->shows_seen = count;
    ui_show(w, command);
  }
}

int ui_publish_wake_fd() {
  const Watch& w = watch();
  return w.pid == getpid() ? w.fd : -1;
}

void ui_publish_reset() {
  Watch& w = watch();
  if (w.fd >= 0 && w.pid == getpid()) close(w.fd);
  w = Watch();
}
