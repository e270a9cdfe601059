// ui_demo: a small desktop program for the end-to-end test under Xvfb. A
// captioned frame with a "&File" menu holds a push button (id 1) and an
// edit. Each command prints "command <id>", each change of the edit prints
// "text <edit's text>", and "&File/&Save picture" (id 101), once the queue
// is idle and the X view shows the closed menu, saves the screen as the PNG
// named by the argument and prints "saved". Every line is flushed at once.
#include <cstdio>
#include <string>

#include "platform/winctl.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {

constexpr WORD kSave = 101;

bool g_save = false;
const char* g_path = nullptr;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

LRESULT frame_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && HIWORD(wparam) == EN_CHANGE) {
    char text[256];
    GetWindowTextA(reinterpret_cast<HWND>(lparam), text, sizeof text);
    say(std::string("text ") + text);
    return 0;
  }
  if (message == WM_COMMAND && HIWORD(wparam) <= 1) {  // a button, a menu or an accelerator
    say("command " + std::to_string(LOWORD(wparam)));
    if (LOWORD(wparam) == kSave) g_save = true;
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Once idle the view shows the screen image: save it then.
void on_idle(void*) {
  if (!g_save) return;
  g_save = false;
  say(win_ui_save_png(g_path, nullptr) ? "saved" : "not saved");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_demo <picture.png>\n");
    return 2;
  }
  g_path = argv[1];
  WNDCLASSA wc = {};
  wc.lpfnWndProc = frame_proc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = "DemoFrame";
  if (RegisterClassA(&wc) == 0) return 3;
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, kSave, "&Save picture\tCtrl+S");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING | MF_GRAYED, 102, "&Print");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  HWND frame = CreateWindowExA(0, "DemoFrame", "Demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                               400, 300, nullptr, bar, nullptr, nullptr);
  HWND push = CreateWindowExA(0, "Button", "&Push", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 20,
                              20, 100, 30, frame, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  HWND field = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                               20, 70, 300, 24, frame, reinterpret_cast<HMENU>(2), nullptr, nullptr);
  if (frame == nullptr || push == nullptr || field == nullptr) return 3;
  SetFocus(field);
  win_ui_set_idle_hook(on_idle, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
