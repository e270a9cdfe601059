// A table control inside a parent window that logs the control's
// notifications, on the virtual clock in a private platform root, with the
// component chain the painter reads justification from.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tests/temp_root.h"
#include "platform/uidriver.h"
#include "platform/winctl.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "uif/nt/nttablebox.h"
#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/uif.h"
#include "uif/widgets/tablebox.h"
#include "uif/widgets/uiftabledata.h"

// The window procedure is a free function with no access to the fixture's members, so both share
// this one log. SetUp empties it between tests.
inline std::vector<int>& tb_notices() {
  static std::vector<int> log;
  return log;
}

inline LRESULT tb_parent_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The low word is the control's id, equal to kId, and the high word the notification code.
  if (msg == WM_COMMAND && LOWORD(wp) == 55) tb_notices().push_back(HIWORD(wp));
  return DefWindowProcA(hwnd, msg, wp, lp);
}

class TableTest : public ::testing::Test {
 protected:
  static constexpr int kId = 55;

  void SetUp() override {
    win_clock_set_virtual(1, 1000);
    win_ui_reset();
    win_ui_settings_reset();
    win_ui_beep_reset();
    win_ui_input_reset();
    tb_notices().clear();
    ASSERT_TRUE(NtRegisterTableClasses(nullptr));
    WNDCLASSA wc{};
    wc.lpfnWndProc = tb_parent_proc;
    wc.lpszClassName = "TbTestParent";
    // A class brush may be a system colour index plus one; the one keeps index 0 apart from a null
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    RegisterClassA(&wc);
    parent_ = CreateWindowExA(0, "TbTestParent", "Table", WS_POPUP | WS_VISIBLE, 20, 20, 600, 400,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
  }

  void TearDown() override {
    win_ui_reset();
    win_ui_input_reset();
    win_clock_set_virtual(0, 0);
  }

  // Creates the control and makes it the target of the helpers below. A second call redirects them
  // to the new window, and both windows then share the same widget, component and data.
  HWND make(DWORD style, int w = 400, int h = 300) {
    table_ = CreateWindowExA(0, TB_CLASS_TABLEBOX, "", WS_CHILD | WS_VISIBLE | style, 10, 10, w, h,
                             parent_, reinterpret_cast<HMENU>(static_cast<intptr_t>(kId)), nullptr,
                             nullptr);
    if (table_ != nullptr) {
      widget_.component = &component_;
      component_.class_data = &data_;
      // Set only once the window exists, so messages handled during CreateWindowExA find no widget
      // here.
      SetWindowLongPtrA(table_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&widget_));
    }
    win_driver_pump();
    return table_;
  }

  LRESULT send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(table_, msg, wp, lp); }

  // Appends nothing to the columns: it writes columns 0 to 4 of rows 0 to rows - 1, so row 2,
  // column 3 reads "r2c3".
  void fill(int rows) {
    send(TB_INSERTROWS, static_cast<WPARAM>(-1), rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 5; ++c) {
        std::string t = "r" + std::to_string(r) + "c" + std::to_string(c);
        send(TB_SETCELLTEXT, reinterpret_cast<WPARAM>(t.c_str()), tb_cell(r, c));
      }
    win_driver_pump();
  }

  // Searches direct children only and gives null when none has the id.
  HWND child(int id) {
    for (HWND w = GetWindow(table_, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
      if (GetWindowLongPtrA(w, GWLP_ID) == id) return w;
    return nullptr;
  }
  HWND cells() { return child(7); }

  // A child's rectangle in the control's client coordinates.
  RECT rect_of(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    // ScreenToClient converts one point at a time, so the two corners go through it separately.
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(table_, &a);
    ScreenToClient(table_, &b);
    return RECT{a.x, a.y, b.x, b.y};
  }

  // Selects no font, so this is the height of the font already in the control's DC.
  int line_height() {
    HDC dc = GetDC(table_);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(table_, dc);
    return tm.tmHeight;
  }

  // A point of a cell in the window's client coordinates, one pixel in.
  POINT in_cell(int row, int column, HWND window = nullptr) {
    // Adds no scroll offset, so the point fits an unscrolled table.
    if (window == nullptr) window = cells();
    int x = 0, y = 0;
    for (int c = 0; c < column; ++c) x += static_cast<int>(send(TB_GETCOLWIDTH, 0, c));
    // The cells window starts after the locked columns. With widths 50, 60, 70 and one locked,
    // column 2 starts at 110 - 50 = 60, giving x = 63. For a locked column pass its own window, or
    // x turns negative.
    if (static_cast<int>(send(TB_GETLOCKEDCOLS)) > 0 && window == cells())
      for (int c = 0; c < send(TB_GETLOCKEDCOLS); ++c)
        x -= static_cast<int>(send(TB_GETCOLWIDTH, 0, c));
    for (int r = 0; r < row; ++r) y += static_cast<int>(send(TB_GETROWHEIGHT, 0, r));
    return POINT{x + 3, y + 3};
  }

  void click(int row, int column, HWND window = nullptr) {
    if (window == nullptr) window = cells();
    POINT p = in_cell(row, column, window);
    win_driver_click(window, p.x, p.y);
    win_driver_pump();
  }

  // Press and release are separate calls, so a test can press on one cell and release on another.
  // Injected input takes screen coordinates.
  void button(int which, bool down, int row, int column) {
    POINT p = in_cell(row, column);
    ClientToScreen(cells(), &p);
    win_ui_inject_button(which, down, p.x, p.y);
    win_driver_pump();
  }

  // A key stays down until released, so a modifier can be held around press().
  void key(BYTE vk, bool down) {
    win_ui_inject_key(vk, down, 0);
    win_driver_pump();
  }
  void press(BYTE vk) {
    key(vk, true);
    key(vk, false);
  }

  // Swapping empties the log, so the next call returns only later notifications.
  std::vector<int> take_notices() {
    std::vector<int> out;
    out.swap(tb_notices());
    return out;
  }

  // Declared first, so it is destroyed after the other members. The structures the control points
  // to also outlive TearDown, which resets the windows before any member goes.
  TempPlatformRoot root_;
  HWND parent_ = nullptr;
  HWND table_ = nullptr;
  NtWidget widget_{};
  uifComponent component_{};
  Table_data data_{};
};
