// The drain after a macro step, the pending-paint list and dialog keys.
#include "uif/nt/ntloop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/toplevel.h"

static std::vector<HWND>& pending() {
  static std::vector<HWND> list;
  return list;
}

void NtAddPendingPaint(HWND window) {
  // A window is listed once however often it is added, so NtPendingPaintCount counts it once.
  std::vector<HWND>& list = pending();
  if (std::find(list.begin(), list.end(), window) == list.end()) list.push_back(window);
}

void NtRemovePendingPaint(HWND window) {
  std::vector<HWND>& list = pending();
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

int32_t NtPendingPaintCount() {
  int32_t n = 0;
  for (HWND w : pending())
    if (IsWindow(w) && IsWindowVisible(w)) ++n;
  return n;
}

bool NtDrainKeeps(UINT m) {
  return m == WM_CREATE || m == WM_DESTROY || m == WM_MOVE || m == WM_SIZE || m == WM_ENABLE ||
         m == WM_PAINT || m == WM_CLOSE;
}

static bool g_drain_quit = false;

bool NtDrainMetQuit() { return g_drain_quit; }

int32_t NtDrainEvents() {
  int32_t count = 0;
  g_drain_quit = false;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ++count;
    if (msg.message == WM_QUIT) {
      // PM_REMOVE has taken the quit off the queue, so it is posted again for the main loop. The
      // drain must stop here, or it would meet its own quit again without end.
      PostQuitMessage(static_cast<int>(msg.wParam));
      g_drain_quit = true;
      break;
    }
    // Messages that are not kept are still removed and counted.
    if (NtDrainKeeps(msg.message)) DispatchMessage(&msg);
  }
  return count;
}

static bool class_is(HWND window, const char* name) {
  char buffer[256];
  int n = GetClassNameA(window, buffer, sizeof buffer);
  // The comparison is case-sensitive, and a longer name cut off at the buffer's size does not
  // match.
  return n > 0 && std::strcmp(buffer, name) == 0;
}

int NtForwardDialogKey(const MSG* message) {
  if (message == nullptr || message->message != WM_CHAR) return 0;
  if (message->wParam != 9 && message->wParam != 13) return 0;
  if (message->wParam == 13 && class_is(message->hwnd, "Edit")) return 0;
  // The walk begins with the window that got the key, so a key typed straight into the dialog
  // window also counts.
  for (HWND w = message->hwnd; w != nullptr; w = GetParent(w)) {
    if (class_is(w, "UifPopupClass") || class_is(w, "UifApplicationClass")) {
      SendMessage(w, WM_CHAR, message->wParam, message->lParam);
      return 1;
    }
  }
  return 0;
}

bool NtFramePassesHandled(UINT message, WPARAM wparam) {
  if (message == WM_COMMAND) return true;
  // The mask drops the low four bits: 0xF061 becomes 0xF060, which is SC_CLOSE.
  return message == WM_SYSCOMMAND && (wparam & 0xFFF0) != SC_CLOSE;
}
