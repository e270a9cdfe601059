// ui_demo: a small desktop program for the end-to-end test under Xvfb. A
// captioned frame holds a push area (id 1) and a text field; a click on the
// push area prints "command 1", typed characters go to the field, and
// Return prints "text <field>", then, once the queue is idle and the X view
// shows it, saves the screen as the PNG named by the argument and prints
// "saved". Every line is flushed at once.
#include <cstdio>
#include <string>

#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {

std::string g_field;
bool g_save = false;
const char* g_path = nullptr;
HWND g_push = nullptr;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void paint_text(HWND hwnd, const std::string& text, UINT format) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r;
  GetClientRect(hwnd, &r);
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, text.data(), static_cast<int>(text.size()), &r, format);
  EndPaint(hwnd, &ps);
}

LRESULT push_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    paint_text(hwnd, "&Push", DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return 0;
  }
  if (message == WM_LBUTTONUP) {
    SendMessageA(GetParent(hwnd), WM_COMMAND, 1, reinterpret_cast<LPARAM>(hwnd));
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT field_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    paint_text(hwnd, g_field, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    return 0;
  }
  if (message == WM_CHAR) {
    if (wparam == '\r') {
      say("text " + g_field);
      g_save = true;
    } else if (wparam >= 0x20) {
      g_field += static_cast<char>(wparam);
      InvalidateRect(hwnd, nullptr, 1);
    }
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT frame_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND) {
    say("command " + std::to_string(LOWORD(wparam)));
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

bool register_class(const char* name, WNDPROC proc, int background) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = proc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(background + 1));
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_demo <picture.png>\n");
    return 2;
  }
  g_path = argv[1];
  if (!register_class("DemoFrame", frame_proc, COLOR_BTNFACE) ||
      !register_class("DemoPush", push_proc, COLOR_BTNFACE) ||
      !register_class("DemoField", field_proc, COLOR_WINDOW)) {
    return 3;
  }
  HWND frame = CreateWindowExA(0, "DemoFrame", "Demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                               400, 300, nullptr, nullptr, nullptr, nullptr);
  g_push = CreateWindowExA(0, "DemoPush", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 100, 30,
                           frame, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  HWND field = CreateWindowExA(0, "DemoField", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 70, 300,
                               24, frame, reinterpret_cast<HMENU>(2), nullptr, nullptr);
  if (frame == nullptr || g_push == nullptr || field == nullptr) return 3;
  SetFocus(field);
  win_ui_set_idle_hook(on_idle, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
