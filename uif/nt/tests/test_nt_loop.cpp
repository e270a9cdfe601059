// The drain after a macro step: a click dropped, a paint handled, a WM_QUIT
// kept for the loop; pending paints of hidden or destroyed windows; TAB and
// Enter forwarded to the enclosing dialog window.
#include <gtest/gtest.h>

#include <vector>

#include "platform/toplevel.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/ntloop.h"

namespace {

std::vector<UINT> g_seen;

// BeginPaint validates the window's update region. Without it Windows would keep producing
// WM_PAINT, and the loop in flush_queue would never end.
LRESULT recording_proc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT || m == WM_LBUTTONDOWN || m == WM_CHAR) g_seen.push_back(m);
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, m, wp, lp);
}

// The static flag keeps later tests from registering the same class names again in one process.
// The three classes share the recording procedure, so a key reaching a popup is logged too.
void register_classes() {
  static bool done = false;
  if (done) return;
  for (const char* name : {"NtLoopTest", "UifPopupClass", "Edit"}) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = recording_proc;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  }
  done = true;
}

HWND make(const char* cls, DWORD style, HWND parent) {
  return CreateWindowExA(0, cls, "", style, 0, 0, 50, 50, parent, nullptr, nullptr, nullptr);
}

// Clears messages left by window creation or earlier tests, so that the drain counts start from an
// empty queue.
void flush_queue() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

TEST(NtDrain, ClickDroppedPaintHandled) {
  register_classes();
  HWND w = make("NtLoopTest", WS_POPUP | WS_VISIBLE, nullptr);
  flush_queue();
  g_seen.clear();
  PostMessageA(w, WM_LBUTTONDOWN, 0, 0);
  InvalidateRect(w, nullptr, 0);
  // The dropped click counts as well as the paint, hence at least 2, while g_seen below holds the
  // paint alone.
  EXPECT_GE(NtDrainEvents(), 2);
  EXPECT_EQ(g_seen, std::vector<UINT>{WM_PAINT});
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(w);
}

TEST(NtDrain, QuitIsPostedAgainWithItsCode) {
  register_classes();
  flush_queue();
  PostQuitMessage(7);
  EXPECT_EQ(NtDrainEvents(), 1);
  MSG msg;
  // GetMessage returns 0 for WM_QUIT and its wParam carries the exit code, so the 7 has survived
  // being taken out and posted again.
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
}

TEST(NtDrain, EmptyQueueEndsAtOnceEvenWithPendingPaints) {
  register_classes();
  HWND hidden = make("NtLoopTest", WS_POPUP, nullptr);
  HWND gone = make("NtLoopTest", WS_POPUP | WS_VISIBLE, nullptr);
  HWND shown = make("NtLoopTest", WS_POPUP | WS_VISIBLE, nullptr);
  NtAddPendingPaint(hidden);
  NtAddPendingPaint(gone);
  NtAddPendingPaint(shown);
  DestroyWindow(gone);
  // Three windows were added, but the hidden one and the destroyed one do not count, which leaves
  // the shown one.
  EXPECT_EQ(NtPendingPaintCount(), 1);
  NtRemovePendingPaint(shown);
  EXPECT_EQ(NtPendingPaintCount(), 0);
  flush_queue();
  EXPECT_EQ(NtDrainEvents(), 0);
  NtRemovePendingPaint(hidden);
  NtRemovePendingPaint(gone);
  DestroyWindow(hidden);
  DestroyWindow(shown);
}

TEST(NtDialogKeys, ForwardTable) {
  register_classes();
  HWND popup = make("UifPopupClass", WS_POPUP, nullptr);
  HWND box = make("NtLoopTest", WS_CHILD, popup);
  HWND edit = make("Edit", WS_CHILD, box);
  HWND other = make("NtLoopTest", WS_CHILD, box);
  HWND lone = make("NtLoopTest", WS_POPUP, nullptr);
  // Key 9 is TAB and 13 is Enter. The edit window gives up TAB but keeps Enter, its sibling gives
  // up Enter, and neither a letter nor a WM_KEYDOWN is forwarded. The lone window has no
  // UifPopupClass ancestor, so its TAB stays.
  const struct {
    HWND window;
    UINT message;
    WPARAM key;
    int forwarded;
  } cases[] = {
      {edit, WM_CHAR, 9, 1},      {edit, WM_CHAR, 13, 0},  {other, WM_CHAR, 13, 1},
      {other, WM_CHAR, 'a', 0},   {other, WM_KEYDOWN, 9, 0}, {lone, WM_CHAR, 9, 0},
  };
  for (const auto& c : cases) {
    g_seen.clear();
    // The message is never queued and nothing is pumped before g_seen is read, so a forwarded key
    // must arrive by a direct send.
    MSG msg{c.window, c.message, c.key, 0, 0, {0, 0}};
    EXPECT_EQ(NtForwardDialogKey(&msg), c.forwarded) << c.key;
    EXPECT_EQ(g_seen.size(), static_cast<size_t>(c.forwarded));
  }
  DestroyWindow(popup);
  DestroyWindow(lone);
}

}  // namespace

namespace {

TEST(NtFrame, HandledCloseNeverReachesTheDefaultProcedure) {
  // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so 0xF062 and 0xF06F must be
  // recognised as SC_CLOSE, 0xF060. Comparing the whole value would let those two through.
  const struct {
    UINT message;
    WPARAM wparam;
    bool passes;
  } cases[] = {
      {WM_SYSCOMMAND, SC_CLOSE, false},
      {WM_SYSCOMMAND, SC_CLOSE | 0x2, false},  // low bits set by the system menu
      {WM_SYSCOMMAND, SC_CLOSE | 0xF, false},
      {WM_SYSCOMMAND, 0xF020, true},           // minimize
      {WM_COMMAND, 100, true},
      {WM_SIZE, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NtFramePassesHandled(c.message, c.wparam), c.passes) << std::hex << c.wparam;
}

}  // namespace
