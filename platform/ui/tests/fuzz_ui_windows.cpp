// libFuzzer target for the window manager: the input is a script of calls
// (create, destroy, move, show, enable, focus, capture, invalidate, post,
// inject, timers, reparent, owners, pump) over a few windows whose procedure may
// destroy windows from inside their own messages. Nothing may crash or be
// touched after it is freed, and a reset leaves no window handle behind.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/winuser.h"
#include "uihandles.h"

namespace {

constexpr int kPool = 6;
HWND g_windows[kPool];

struct Script {
  const uint8_t* data;
  size_t size;
  size_t at;
  uint8_t next() { return at < size ? data[at++] : 0; }
  int number(int range) { return range <= 0 ? 0 : next() % range; }
  int coordinate() { return static_cast<int8_t>(next()) * 8; }
};
Script g_script;
uint8_t g_destroy_on = 0;  // a message number (low byte) whose handler destroys a window

LRESULT fuzz_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_destroy_on != 0 && (message & 0xFF) == g_destroy_on) {
    g_destroy_on = 0;  // once, so that nothing recurses for ever
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_NCHITTEST && (lparam & 3) == 3) return HTTRANSPARENT;
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Each run starts from a reset, which also drops the class.
void register_class() {
  WNDCLASSA wc = {};
  wc.style = CS_DBLCLKS | CS_HREDRAW;
  wc.lpfnWndProc = fuzz_proc;
  wc.cbWndExtra = 8;
  wc.lpszClassName = "FuzzWindow";
  RegisterClassA(&wc);
}

HWND pick() { return g_windows[g_script.number(kPool)]; }

constexpr DWORD kStyles[] = {WS_POPUP,
                             WS_POPUP | WS_BORDER,
                             WS_POPUP | WS_DLGFRAME,
                             WS_OVERLAPPEDWINDOW,
                             WS_POPUP | WS_VSCROLL | WS_HSCROLL,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU};

void create(bool as_child) {
  const int slot = g_script.number(kPool);
  const HWND parent = pick();
  DWORD style = kStyles[g_script.number(6)];
  if (g_script.next() & 1) style |= WS_VISIBLE;
  if (g_script.next() & 1) style |= WS_DISABLED;
  if (as_child) style = (style & ~WS_POPUP) | WS_CHILD;
  // A captioned top-level window is published, which goes to files: seldom.
  if (!as_child && (style & WS_CAPTION) == WS_CAPTION && g_script.number(8) != 0) {
    style &= ~WS_DLGFRAME;
  }
  const int x = g_script.coordinate();
  const int y = g_script.coordinate();
  const int width = g_script.next();
  const int height = g_script.next();
  g_windows[slot] = CreateWindowExA(0, "FuzzWindow", "w", style, x, y, width, height,
                                    as_child || (g_script.next() & 1) ? parent : nullptr, nullptr,
                                    nullptr, nullptr);
}

void pump() {
  MSG msg;
  for (int n = 0; n < 64 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); n++) {
    if (msg.message == WM_QUIT) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void step() {
  switch (g_script.number(21)) {
    case 0:
      create(false);
      break;
    case 1:
      create(true);
      break;
    case 2:
      DestroyWindow(pick());
      break;
    case 3:
      MoveWindow(pick(), g_script.coordinate(), g_script.coordinate(), g_script.next(),
                 g_script.next(), g_script.next() & 1);
      break;
    case 4: {
      static const int kCommands[] = {SW_HIDE, SW_SHOW, SW_MINIMIZE, SW_SHOWMAXIMIZED,
                                      SW_RESTORE, SW_SHOWNA};
      ShowWindow(pick(), kCommands[g_script.number(6)]);
      break;
    }
    case 5:
      EnableWindow(pick(), g_script.next() & 1);
      break;
    case 6:
      SetFocus(pick());
      break;
    case 7:
      if (g_script.next() & 1) {
        SetCapture(pick());
      } else {
        ReleaseCapture();
      }
      break;
    case 8: {
      const RECT r = {g_script.coordinate(), g_script.coordinate(), g_script.coordinate(),
                      g_script.coordinate()};
      InvalidateRect(pick(), g_script.next() & 1 ? &r : nullptr, 1);
      break;
    }
    case 9:
      PostMessageA(pick(), WM_USER + g_script.next(), 0, 0);
      break;
    case 10:
      win_ui_inject_button(g_script.number(3), g_script.next() & 1, g_script.coordinate() + 512,
                           g_script.coordinate() + 384);
      break;
    case 11:
      win_ui_inject_key(g_script.next(), g_script.next() & 1, static_cast<char>(g_script.next()));
      break;
    case 12:
      SetTimer(pick(), g_script.number(4), g_script.next(), nullptr);
      break;
    case 13:
      KillTimer(pick(), g_script.number(4));
      break;
    case 14:
      win_clock_advance(g_script.next());
      break;
    case 15:
      SetParent(pick(), pick());
      break;
    case 16:
      SetWindowLongA(pick(), GWL_STYLE, static_cast<LONG>(kStyles[g_script.number(6)] |
                                                          (g_script.next() & 1 ? WS_VISIBLE : 0)));
      break;
    case 17:
      g_destroy_on = g_script.next();
      break;
    case 18:
      SendMessageA(pick(), WM_SYSCOMMAND, g_script.next() & 1 ? SC_CLOSE : SC_MAXIMIZE, 0);
      break;
    case 19:
      SetWindowLongPtrA(pick(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(pick()));
      break;
    default:
      pump();
      break;
  }
}

}  // namespace

std::string g_root;
void remove_root() {
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Captioned windows are published: under a root of this run's own, which
  // goes at the end.
  char pattern[] = "/tmp/zelfuzzui.XXXXXX";
  if (mkdtemp(pattern) != nullptr) {
    g_root = pattern;
    setenv("ZEL_PLATFORM_ROOT", pattern, 1);
    atexit(remove_root);
  }
  win_clock_set_virtual(1, 0xFFFFFF00u);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  register_class();
  g_script = {data, size, 0};
  g_destroy_on = 0;
  for (HWND& w : g_windows) w = nullptr;
  while (g_script.at < g_script.size) step();
  pump();
  g_destroy_on = 0;
  win_ui_reset();
  if (ui_handle_live(UiKind::window) != 0) abort();
  return 0;
}
