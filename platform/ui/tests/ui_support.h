// A small fixture for the windowing tests: a private platform root, the
// virtual clock, a fresh window manager, and a class whose procedure logs
// every message it gets (and may be told to act on one).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/winuser.h"
#include "temp_root.h"

struct Logged {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

inline std::vector<Logged>& ui_log() {
  static std::vector<Logged> log;
  return log;
}

// What the logging procedure does beyond logging and DefWindowProc: a test
// sets it to answer or act on a message; an empty result means "pass on".
using UiReaction = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
inline UiReaction& ui_reaction() {
  static UiReaction reaction;
  return reaction;
}

inline LRESULT ui_logging_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ui_log().push_back({hwnd, message, wparam, lparam});
  LRESULT answer = 0;
  if (ui_reaction() && ui_reaction()(hwnd, message, wparam, lparam, &answer)) return answer;
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// The messages of the log, in order, that are in `wanted` (all when empty).
inline std::vector<UINT> ui_messages(std::initializer_list<UINT> wanted = {}) {
  std::vector<UINT> out;
  for (const Logged& l : ui_log()) {
    bool keep = wanted.size() == 0;
    for (UINT w : wanted) keep = keep || l.message == w;
    if (keep) out.push_back(l.message);
  }
  return out;
}

class UiTest : public ::testing::Test {
 protected:
  static constexpr const char* kClass = "ZelLogClass";
  static constexpr const char* kDoubleClass = "ZelDoubleClass";
  static constexpr int kExtraBytes = 8;

  void SetUp() override {
    win_clock_set_virtual(1, 1000);
    win_ui_reset();
    win_ui_settings_reset();
    win_ui_beep_reset();
    ui_log().clear();
    ui_reaction() = nullptr;
    register_class(kClass, CS_OWNDC | CS_HREDRAW | CS_VREDRAW);
    register_class(kDoubleClass, CS_DBLCLKS);
  }

  void TearDown() override {
    ui_reaction() = nullptr;
    win_ui_reset();
    win_clock_set_virtual(0, 0);
  }

  static void register_class(const char* name, UINT style) {
    WNDCLASSA wc = {};
    wc.style = style;
    wc.lpfnWndProc = ui_logging_proc;
    wc.cbWndExtra = kExtraBytes;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = name;
    ASSERT_NE(RegisterClassA(&wc), 0);
  }

  static HWND top(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT r = {100, 100, 500, 400},
                  const char* title = "Top", HWND owner = nullptr, const char* cls = kClass) {
    return CreateWindowExA(0, cls, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           owner, nullptr, nullptr, nullptr);
  }

  static HWND child(HWND parent, RECT r, int id = 1, DWORD style = WS_CHILD | WS_VISIBLE,
                    const char* cls = kClass) {
    return CreateWindowExA(0, cls, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                           nullptr);
  }

  // Dispatches everything queued, with WM_PAINT and due timers, without
  // waiting; answers how many messages were taken.
  static int pump() {
    int count = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      count++;
    }
    return count;
  }

  TempPlatformRoot root_;
};
