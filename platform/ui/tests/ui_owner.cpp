// ui_owner: a program with a window, for the published-window tests. It
// makes a captioned frame of class "ZelOwnerFrame", titled by its argument,
// and runs its message loop on the real clock until another process hides
// the frame. Exit codes: 0 hidden and no longer visible here, 2 the 10 s
// safety timer fired first, 3 the frame could not be made, 4 still visible.
#include <cstdlib>

#include "platform/winuser.h"

namespace {

LRESULT frame_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SHOWWINDOW && wparam == 0) {
    // The window is hidden after this message: look once the loop has it.
    PostMessageA(hwnd, WM_USER, 0, 0);
  } else if (message == WM_USER) {
    exit(IsWindowVisible(hwnd) ? 4 : 0);
  } else if (message == WM_TIMER) {
    exit(2);
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = frame_proc;
  wc.lpszClassName = "ZelOwnerFrame";
  if (argc != 2 || !RegisterClassA(&wc)) return 3;
  const HWND frame = CreateWindowExA(0, "ZelOwnerFrame", argv[1], WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  if (frame == nullptr) return 3;
  SetTimer(frame, 1, 10000, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
