// Popup windows: create, manage, unmanage and modify, the stacking of
// blocking and non-blocking popups and the frame's minimised state.
#include "uif/nt/ntpopup.h"

#include <algorithm>
#include <vector>

#include <string>

#include "foundation/getmem.h"
#include "platform/wingdi.h"
#include "platform/winctl.h"
#include "platform/winuser.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntfocus.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntformsize.h"
#include "uif/nt/ntmain.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"

namespace {

// Makes popup windows that stay hidden until they are managed, and keeps track of which windows
// may take input. Managing places the row of standard buttons, shows the window and stacks it; a
// blocking popup disables what lies below it, and `unstack` gives the input back on unmanage or
// destroy. The list returned here holds the non-blocking popups in the order they were added,
// while the blocking ones are reached through NtTopBlockingPopup and its companions. Standard
// buttons and the close command end as dispatches by name to the popup's device.
std::vector<HWND>& non_blocking() {
  static std::vector<HWND> windows;
  return windows;
}

NtWidget* record_of(HWND window) {
  return reinterpret_cast<NtWidget*>(GetWindowLongPtr(window, GWL_USERDATA));
}

}  // namespace

void NtAddNonBlockingPopup(HWND window) { non_blocking().push_back(window); }

int NtRemoveNonBlockingPopup(HWND window) {
  std::vector<HWND>& v = non_blocking();
  auto it = std::find(v.begin(), v.end(), window);
  if (it == v.end()) return 0;
  v.erase(it);
  // A mark left behind would make NtRestoreNonBlockingPopups show the window once the popup had
  // been added again.
  if (NtWidget* w = record_of(window)) w->class_words[NT_CW_HIDDEN_BY_MINIMISE] = 0;
  return 1;
}

int32_t NtNonBlockingPopupCount() { return static_cast<int32_t>(non_blocking().size()); }

HWND NtNonBlockingPopupAt(int32_t index) {
  const std::vector<HWND>& v = non_blocking();
  return index >= 0 && index < static_cast<int32_t>(v.size()) ? v[index] : nullptr;
}

// Each record is marked as its window is put away. Restoring shows only marked windows and clears
// the mark, so a second restore does nothing.
void NtHideNonBlockingPopups() {
  for (HWND window : non_blocking()) {
    if (NtWidget* w = record_of(window)) w->class_words[NT_CW_HIDDEN_BY_MINIMISE] = 1;
    ShowWindow(window, SW_HIDE);
  }
}

void NtRestoreNonBlockingPopups() {
  for (HWND window : non_blocking()) {
    NtWidget* w = record_of(window);
    if (w == nullptr || w->class_words[NT_CW_HIDDEN_BY_MINIMISE] == 0) continue;
    w->class_words[NT_CW_HIDDEN_BY_MINIMISE] = 0;
    ShowWindow(window, SW_SHOW);
  }
}

// ---- the Popup class ----

namespace {

struct StdButton {
  int32_t flag, label;
  const char* text;
  const char* component;
};
// The order is fixed by its users: button b has child id b + 1 and its handle and width in class
// words offset by b, and NtWorkingCancelPressed takes index 2 as cancel.
const StdButton kStdButtons[4] = {
    {NT_ATTR_OK_BUTTON, NT_ATTR_OK_LABEL, "  OK  ", "ok"},
    {NT_ATTR_APPLY_BUTTON, NT_ATTR_APPLY_LABEL, " Apply", "apply"},
    {NT_ATTR_CANCEL_BUTTON, NT_ATTR_CANCEL_LABEL, "Cancel", "cancel"},
    {NT_ATTR_HELP_BUTTON, NT_ATTR_HELP_LABEL, " Help ", "help"},
};

// Reads class word `i` directly, so it agrees with the NT_CW_STD_BUTTON + b written by creation
// only while that constant is 0.
HWND std_button(NtWidget* w, int i) { return reinterpret_cast<HWND>(w->class_words[i]); }

struct PopupHandler {
  int32_t reason;
  NtCallbackFn fn;
};
// Adding and removing both walk this table, so a handler added here is also taken off again.
const PopupHandler kHandlers[7] = {
    {11, NtFormSize_CB},   {12, NtPopupSysCommand_CB}, {17, NtPopupOk_CB},
    {18, NtPopupApply_CB}, {19, NtPopupCancel_CB},     {20, NtPopupHelp_CB},
    {15, NtPopupSetFocus_CB},
};

std::string narrow_of(const ZelWchar* wide) {
  const char* s = wide != nullptr ? NtWsToStr(nullptr, wide) : nullptr;
  return s != nullptr ? s : "";
}

bool is_blocking(NtWidget* w) { return w->class_words[NT_CW_BLOCKING] != 0; }

void enable_non_blocking(BOOL on) {
  for (HWND window : non_blocking()) EnableWindow(window, on);
}

// The event goes out under the device's name, or under the component's own when it has no device.
// Without a name nothing is dispatched.
int32_t dispatch_std(NtWidget* w, const char* name) {
  uifComponent* device = w->component != nullptr && w->component->device != nullptr
                             ? w->component->device
                             : w->component;
  if (device != nullptr && device->name != nullptr)
    _uif_dispatch_by_name(device->name, name, UIF_REASON_ACTIVATE, nullptr);
  return 0;
}

int32_t text_height(HWND window) {
  HDC dc = GetDC(window);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(window, dc);
  return tm.tmHeight;
}

// Takes away what creation made when a later step fails.
void abandon(NtWidget* w) {
  for (const PopupHandler& h : kHandlers) NtRemoveCallbackQuiet(w, h.reason, h.fn, 0);
  // Cleared first so that NtPopupDestroy_CB does not run for a half-made popup.
  w->destroy_hook = nullptr;
  Nt_standard_destroy(w);
}

}  // namespace

// 15 pixels stand before, between and after the buttons. Two buttons of 60 need 165: a client
// width of 265 gives offset 50, while a width of 100 gives offset 0 and 65 to grow.
NtButtonRow NtButtonRowPlacement(const int32_t* widths, int n, int32_t client_width) {
  int32_t total = 15;
  for (int i = 0; i < n; ++i) total += widths[i] + 15;
  int32_t d = total - client_width;
  return d <= 0 ? NtButtonRow{-d / 2, 0} : NtButtonRow{0, d};
}

void* NtCreatePopup(void*, const char* name, uifComponent* component, uifAttribute* attributes,
                    int32_t count) {
  const ZelWchar* title = nullptr;
  bool blocking = true;
  bool wanted[4] = {false, false, false, false};
  const ZelWchar* labels[4] = {nullptr, nullptr, nullptr, nullptr};
  for (int32_t i = 0; i < count; ++i) {
    const uifAttribute& a = attributes[i];
    if (a.id == NT_ATTR_TITLE) title = reinterpret_cast<const ZelWchar*>(a.value);
    // Only the value 2 makes the popup non-blocking; without the attribute it blocks.
    if (a.id == NT_ATTR_BLOCKING) blocking = a.value != 2;
    for (int b = 0; b < 4; ++b) {
      // The attribute's presence is enough to ask for the button; its value is not looked at.
      if (a.id == kStdButtons[b].flag) wanted[b] = true;
      if (a.id == kStdButtons[b].label) labels[b] = reinterpret_cast<const ZelWchar*>(a.value);
    }
  }
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) return nullptr;
  NtSetShowSuppressed(w, 1);
  w->class_words[NT_CW_BLOCKING] = blocking ? 1 : 0;
  w->destroy_hook = NtPopupDestroy_CB;
  std::string caption = title != nullptr ? narrow_of(title) : (name != nullptr ? name : "");
  // A blocking popup is owned by the main window, so Windows keeps it above the frame. A
  // non-blocking one has no owner and can go behind it.
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | (blocking ? WS_POPUP : 0);
  w->window = CreateWindowExA(0, "UifPopupClass", caption.c_str(), style, CW_USEDEFAULT, 0, 10, 10,
                              blocking ? NtGetMainWindow() : nullptr, nullptr,
                              NtGetInstanceHandle(), nullptr);
  if (w->window == nullptr) {
    w->destroy_hook = nullptr;
    NtFreeWidget(w);
    return nullptr;
  }
  SetWindowLongPtr(w->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
  // All buttons share one width of at least 60: texts of 40 and 70 pixels ask for 50 and 80, so
  // both get 80. A non-blocking popup gets no buttons, even when they are asked for.
  int32_t widest = 60;
  for (int b = 0; blocking && b < 4; ++b) {
    if (!wanted[b]) continue;
    std::string text = labels[b] != nullptr ? narrow_of(labels[b]) : kStdButtons[b].text;
    HWND button = CreateWindowExA(0, "BUTTON", text.c_str(), WS_CHILD, 0, 0, 0, 0, w->window,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(b + 1)),
                                  NtGetInstanceHandle(), nullptr);
    if (button == nullptr) {
      abandon(w);
      return nullptr;
    }
    // The replaced procedure goes into the button's user data, where NtStdButtonWndProc looks for
    // it.
    LONG_PTR own = SetWindowLongPtr(button, GWL_WNDPROC,
                                    reinterpret_cast<LONG_PTR>(&NtStdButtonWndProc));
    SetWindowLongPtr(button, GWL_USERDATA, own);
    w->class_words[NT_CW_STD_BUTTON + b] = reinterpret_cast<intptr_t>(button);
    widest = std::max(widest, NtGetTextWidth(button, text.c_str()) + 10);
  }
  for (int b = 0; b < 4; ++b)
    if (std_button(w, b) != nullptr) w->class_words[NT_CW_STD_WIDTH + b] = widest;
  NtGetGeometry(w);
  w->geometry_hook = NtGetGeometry;
  for (const PopupHandler& h : kHandlers) NtAddCallback(w, h.reason, h.fn, 0);
  w->layout_hook = NtResizeForm;
  return w;
}

// Centres on `reference`, then pulls the window back onto the screen: one 600 wide over a
// reference from 900 to 1300 would start at 800, and on a screen of 1024 it moves to 424.
void NtCenterWindow(HWND window, HWND reference) {
  RECT r{}, ref{};
  GetWindowRect(window, &r);
  GetWindowRect(reference, &ref);
  int32_t ww = r.right - r.left, wh = r.bottom - r.top;
  int32_t x = ref.left + (ref.right - ref.left - ww) / 2;
  int32_t y = ref.top + (ref.bottom - ref.top - wh) / 2;
  HDC dc = GetDC(window);
  int32_t sw = GetDeviceCaps(dc, HORZRES), sh = GetDeviceCaps(dc, VERTRES);
  ReleaseDC(window, dc);
  if (x < 0) x = 0;
  else if (x + ww > sw) x = sw - ww;
  if (y < 0) y = 0;
  else if (y + wh > sh) y = sh - wh;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The standard buttons under the form, centred, the window grown to hold them.
static int32_t place_button_row(NtWidget* w, RECT* outer) {
  int32_t row = static_cast<int32_t>(w->class_words[NT_CW_ROW_HEIGHT]);
  int32_t height = outer->bottom - outer->top;
  if (row == 0) return height;
  RECT client{};
  GetClientRect(w->window, &client);
  int32_t y;
  // The first time the row goes below the client area and the window grows; afterwards the client
  // area already includes it. With a client height of 200 and a row of 26, y is 205 and the window
  // grows by 36; the next time 236 - 26 - 5 gives 205 again.
  if (!w->class_words[NT_CW_ROW_PLACED]) {
    w->class_words[NT_CW_ROW_PLACED] = 1;
    y = client.bottom + 5;
    height += row + 10;
  } else {
    y = client.bottom - row - 5;
    NtRehideChildren(w);
  }
  int32_t widths[4];
  int n = 0;
  for (int b = 0; b < 4; ++b)
    if (std_button(w, b) != nullptr) widths[n++] = static_cast<int32_t>(w->class_words[NT_CW_STD_WIDTH + b]);
  NtButtonRow placement = NtButtonRowPlacement(widths, n, client.right);
  outer->right += placement.grow;
  int32_t x = placement.offset + 15;
  for (int b = 0; b < 4; ++b) {
    HWND button = std_button(w, b);
    if (button == nullptr) continue;
    int32_t bw = static_cast<int32_t>(w->class_words[NT_CW_STD_WIDTH + b]);
    MoveWindow(button, x, y, bw, row, 0);
    ShowWindow(button, SW_SHOW);
    x += bw + 15;
  }
  return height;
}

int NtManagePopup(void* handle, uifComponent*) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr || w->window == nullptr) return 0;
  // Laid out again at its natural size: the first layout ran while the
  // window was smaller than its own frame, which measures the frame wrong.
  if (!w->class_words[NT_CW_ROW_PLACED]) NtLayoutForm(w);
  // Measured once, from the first button present, and used for the whole row. It stays 0 without
  // buttons, and place_button_row then does nothing.
  if (w->class_words[NT_CW_ROW_HEIGHT] == 0) {
    for (int b = 0; b < 4; ++b) {
      if (std_button(w, b) == nullptr) continue;
      w->class_words[NT_CW_ROW_HEIGHT] = text_height(std_button(w, b)) + 10;
      break;
    }
  }
  RECT outer{};
  GetWindowRect(w->window, &outer);
  int32_t height = place_button_row(w, &outer);
  MoveWindow(w->window, outer.left, outer.top, outer.right - outer.left, height, 1);
  bool blocking = is_blocking(w);
  if (blocking) {
    // The newest non-blocking popup is the one to centre over only while it is active; otherwise
    // it is the main window.
    HWND last = NtNonBlockingPopupCount() > 0 ? non_blocking().back() : nullptr;
    HWND over = last != nullptr && GetActiveWindow() == last ? last : NtGetMainWindow();
    if (over != nullptr) NtCenterWindow(w->window, over);
  } else {
    SetWindowPos(w->window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (w->geometry_hook != nullptr) w->geometry_hook(w);
  NtSetDefaultButton(w);
  NtBuildTabOrder(w);
  // Creation suppressed showing, so this has to be lifted before NtShowWindow.
  NtSetShowSuppressed(w, 0);
  NtShowWindow(w, w->window, w->show_state);
  NtInvalidateWindowTree(w->window);  // the row was moved without repaint
  if (blocking) {
    // The top is read before this popup is pushed, or the popup would disable itself. If A opens
    // over the frame and B over A, A disables the frame and the non-blocking popups, and B
    // disables only A.
    if (HWND top = NtTopBlockingPopup()) {
      EnableWindow(top, 0);
    } else {
      if (HWND frame = NtGetMainWindow()) EnableWindow(frame, 0);
      enable_non_blocking(0);
    }
    NtPushBlockingPopup(w->window);
    EnableWindow(w->window, 1);
  } else {
    NtAddNonBlockingPopup(w->window);
    // Opened while a blocking popup is up, it starts disabled; `unstack` enables it with the
    // others when the last blocking one goes.
    EnableWindow(w->window, NtTopBlockingPopup() == nullptr ? 1 : 0);
  }
  w->managed = 1;
  return 1;
}

// Takes the popup off its array and gives the input back to the windows
// below it: 1, or 0 with the error when it is not on its array.
static int unstack(NtWidget* w) {
  if (is_blocking(w)) {
    if (NtBlockingPopupCount() == 0) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "NtUnmanagePopup: Blocking array empty");
      return 0;
    }
    if (!NtRemoveBlockingPopup(w->window)) {
      _uif_print_diagnostic(UIF_DIAG_ERROR, "NtUnmanagePopup: Popup is not on blocking array");
      return 0;
    }
    // Undoes one step of NtManagePopup: with B over A, removing B enables A, and removing A
    // enables the frame and the non-blocking popups.
    if (HWND top = NtTopBlockingPopup()) {
      EnableWindow(top, 1);
    } else {
      if (HWND frame = NtGetMainWindow()) EnableWindow(frame, 1);
      enable_non_blocking(1);
    }
  } else if (!NtRemoveNonBlockingPopup(w->window)) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "NtUnmanagePopup: Popup not on non-blocking array");
    return 0;
  }
  return 1;
}

int NtUnmanagePopup(void* handle, uifComponent*) {
  auto* w = static_cast<NtWidget*>(handle);
  // Input is given back before the window is hidden; with the owner still disabled, Windows could
  // activate another program's window. A popup that is not on its stack is left as it is.
  if (w == nullptr || !unstack(w)) return 0;
  NtClearTabOrder(w);
  // Lifted just for the hiding, then set again so that the popup stays down until it is next
  // managed.
  NtSetShowSuppressed(w, 0);
  NtShowWindow(w, w->window, SW_HIDE);
  NtSetShowSuppressed(w, 1);
  NtMarkUnmanaged(w);
  w->managed = 0;
  return NtUnmanageWidget(w);
}

int NtModifyPopup(uifComponent* component, void* handle, uifAttribute* attributes,
                  int32_t count) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr) return 0;
  int answer = 1;
  // Each attribute overwrites `answer`, so the caller learns the outcome of the last one only, or
  // 1 when there are none.
  for (int32_t i = 0; i < count; ++i) {
    const uifAttribute& a = attributes[i];
    if (a.id == NT_ATTR_TITLE) {
      NtSetWindowText(w->window, narrow_of(reinterpret_cast<const ZelWchar*>(a.value)).c_str());
      answer = 1;
    } else if (a.id == NT_ATTR_VISIBLE) {
      _uif_print_diagnostic(UIF_DIAG_WARNING, "Popup: cannot make invisible");
      answer = 0;
    } else {
      answer = Nt_standard_modify(component, w, &attributes[i], 1);
    }
  }
  return answer;
}

int NtPopupDestroy_CB(NtWidget* w) {
  // The children's records may already be gone when the tree is destroyed
  // from below: only the stacking is undone, the window goes next.
  if (w->managed) {
    unstack(w);
    w->managed = 0;
  }
  for (const PopupHandler& h : kHandlers) NtRemoveCallbackQuiet(w, h.reason, h.fn, 0);
  return 1;
}

int32_t NtPopupOk_CB(NtWidget* w, intptr_t, NtEventData*) { return dispatch_std(w, "ok"); }
int32_t NtPopupApply_CB(NtWidget* w, intptr_t, NtEventData*) { return dispatch_std(w, "apply"); }
int32_t NtPopupCancel_CB(NtWidget* w, intptr_t, NtEventData*) {
  return dispatch_std(w, "cancel");
}
int32_t NtPopupHelp_CB(NtWidget* w, intptr_t, NtEventData*) { return dispatch_std(w, "help"); }

int32_t NtPopupSysCommand_CB(NtWidget* w, intptr_t, NtEventData* event) {
  // Windows uses the low four bits for itself, so they are masked off: 0xF012 becomes 0xF010,
  // which is SC_MOVE.
  switch (event->wparam & 0xFFF0) {
    // Closing is only reported as "cancel" and kept from DefWindowProc, which would go on to close
    // the window. Taking the popup down is left to whoever handles the event.
    case SC_CLOSE: dispatch_std(w, "cancel"); return 1;
    case SC_SIZE: case SC_MOVE: case SC_MINIMIZE: case SC_MAXIMIZE: case SC_NEXTWINDOW:
    case SC_PREVWINDOW: case SC_VSCROLL: case SC_HSCROLL: case SC_MOUSEMENU: case SC_KEYMENU:
    case SC_RESTORE: case SC_TASKLIST: case SC_SCREENSAVE: case SC_HOTKEY:
      return static_cast<int32_t>(
          DefWindowProc(w->window, event->message, event->wparam, event->lparam));
    default: return 1;
  }
}

// When a button gains the focus, the popup is told with the button's handle as `lparam`, the value
// NtPopupSetFocus_CB compares. The message then goes on to the button's own procedure.
LRESULT NtStdButtonWndProc(HWND button, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_SETFOCUS)
    NtDispatchEvent(GetParent(button), WM_SETFOCUS, wp, reinterpret_cast<LPARAM>(button));
  auto own = reinterpret_cast<WNDPROC>(GetWindowLongPtr(button, GWL_USERDATA));
  return own != nullptr ? CallWindowProc(own, button, m, wp, lp) : DefWindowProc(button, m, wp, lp);
}

int32_t NtPopupSetFocus_CB(NtWidget* w, intptr_t, NtEventData* event) {
  for (int b = 0; b < 4; ++b) {
    if (std_button(w, b) != nullptr &&
        reinterpret_cast<LPARAM>(std_button(w, b)) == event->lparam) {
      NtSetFocusIndex(w, b);
      return 0;
    }
  }
  NtFocusCurrent(w);
  return 0;
}

int NtWorkingCancelPressed() {
  HWND top = NtTopBlockingPopup();
  if (top == nullptr) return 0;
  // Comes before the search for a cancel button, so the cursor and the windows are brought up to
  // date even for a popup without one.
  NtSetBusyCursor(0);
  NtUpdateAllWindows();
  NtWidget* w = record_of(top);
  HWND cancel = w != nullptr ? std_button(w, 2) : nullptr;
  if (cancel == nullptr) return 0;
  // Takes only left-button presses meant for the cancel button and leaves other messages queued.
  // All such presses are removed, so several count as one and the button does not act on them
  // later.
  int found = 0;
  MSG msg;
  while (PeekMessage(&msg, cancel, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) found = 1;
  return found;
}
