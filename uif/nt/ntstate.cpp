// Shared back-end state with its accessors, and the loop's links.
#include "uif/nt/ntstate.h"

#include <algorithm>
#include <vector>

#include "platform/winctl.h"

namespace {
NtWidget* g_main = nullptr;
HWND g_mdi_client = nullptr;
HMENU g_window_menu = nullptr;
// In order of opening, newest at the back. Windows are kept rather than records, so a lookup reads
// the window's user data at the moment it is asked.
std::vector<HWND> g_blocking;
int g_redraw = 0;
// Static storage starts zeroed, so the text is empty until someone writes through the pointer
// NtStatusText hands out; writers must keep the terminating NUL inside the 513 bytes.
char g_status[513];
HWND g_status_window = nullptr;
HWND g_saved_focus = nullptr;

int no_macro() { return 0; }
void nothing() {}
uifComponent* no_commands() { return nullptr; }
int no_shortcut(uifComponent*, const char**, int32_t*, int32_t*, int32_t*) { return 0; }
const char* no_text(uifComponent*) { return nullptr; }
int no_app_function() { return 0; }

// Initialised by position, so the order must match the fields of NtLoopLinks: the three entries of
// nothing stand for macro_run_step, trail_play_step and trail_flush_pending.
const NtLoopLinks kInactive{no_macro, nothing, nothing, nothing, no_commands, no_shortcut,
                            no_text,      no_app_function};
NtLoopLinks g_links = kInactive;
}  // namespace

NtWidget* NtGetMainWidget() { return g_main; }
void NtSetMainWidget(NtWidget* widget) { g_main = widget; }
HWND NtGetMainWindow() { return g_main != nullptr ? g_main->window : nullptr; }
HWND NtGetMdiClient() { return g_mdi_client; }
void NtSetMdiClient(HWND client) { g_mdi_client = client; }
HMENU NtGetWindowMenu() { return g_window_menu; }
void NtSetWindowMenu(HMENU menu) { g_window_menu = menu; }

uifComponent* NtGetBlockingPopupComponent() {
  if (g_blocking.empty()) return nullptr;
  auto* w = reinterpret_cast<NtWidget*>(GetWindowLongPtr(g_blocking.back(), GWL_USERDATA));
  return w != nullptr ? w->component : nullptr;
}
void NtPushBlockingPopup(HWND window) { g_blocking.push_back(window); }
// Searches the whole array, so a popup can leave while a newer one is still open; the others keep
// their order and the back stays the newest.
int NtRemoveBlockingPopup(HWND window) {
  auto it = std::find(g_blocking.begin(), g_blocking.end(), window);
  if (it == g_blocking.end()) return 0;
  g_blocking.erase(it);
  return 1;
}
int32_t NtBlockingPopupCount() { return static_cast<int32_t>(g_blocking.size()); }
HWND NtTopBlockingPopup() { return g_blocking.empty() ? nullptr : g_blocking.back(); }

int NtGetRedrawFlag() { return g_redraw; }
int NtDrawMenuBar(HWND window) {
  g_redraw = 1;
  int result = DrawMenuBar(window);
  g_redraw = 0;
  return result;
}

char* NtStatusText() { return g_status; }
void NtSetStatusWindow(HWND window) { g_status_window = window; }
HWND NtGetStatusWindow() { return g_status_window; }
HWND NtGetSavedFocus() { return g_saved_focus; }
void NtSetSavedFocus(HWND window) { g_saved_focus = window; }


const NtLoopLinks* NtGetLoopLinks() { return &g_links; }

// Starts from the inactive set and overwrites entry by entry, so g_links holds no null pointer and
// its users can call through it untested. The argument must not be the pointer from
// NtGetLoopLinks: the reset would wipe it before it is read.
void NtSetLoopLinks(const NtLoopLinks* links) {
  g_links = kInactive;
  if (links == nullptr) return;
  if (links->macro_step_pending) g_links.macro_step_pending = links->macro_step_pending;
  if (links->macro_run_step) g_links.macro_run_step = links->macro_run_step;
  if (links->trail_play_step) g_links.trail_play_step = links->trail_play_step;
  if (links->trail_flush_pending) g_links.trail_flush_pending = links->trail_flush_pending;
  if (links->commands_device) g_links.commands_device = links->commands_device;
  if (links->command_shortcut) g_links.command_shortcut = links->command_shortcut;
  if (links->item_shortcut_text) g_links.item_shortcut_text = links->item_shortcut_text;
  if (links->app_function_set) g_links.app_function_set = links->app_function_set;
}
