// The standard controls' classes and what they share: notifications to the
// parent, painting with the parent's brush, text measures.
#include "uictl.h"

#include "uiwindow.h"

namespace {

// Registers the built-in control classes from a table and gives their procedures the helpers they
// share. Registration runs once, at the first class look-up, and marks each class as belonging to
// the layer. The notify and paint helpers call into the parent's code, which may destroy the
// control, so they look the window up again by handle afterwards. The measuring helpers borrow a
// screen DC for each call.
struct SystemClass {
  const char* name;
  WNDPROC proc;
  UINT style;
};

// Registered once and kept across win_ui_reset.
const SystemClass kClasses[] = {
    {"Button", ui_button_proc, CS_DBLCLKS},
    {"Edit", ui_edit_proc, CS_DBLCLKS},
    {"Static", ui_static_proc, 0},
    {"ListBox", ui_listbox_proc, CS_DBLCLKS},
    {"ComboBox", ui_combobox_proc, CS_DBLCLKS},
    {"ComboLBox", ui_combolbox_proc, CS_DBLCLKS | CS_SAVEBITS},
    {"ScrollBar", ui_scrollbar_proc, CS_DBLCLKS},
    {"MDIClient", ui_mdiclient_proc, 0},
};

}  // namespace

// Re-entered from its own loop, because RegisterClassA calls ui_class_find, which calls this
// again; the flag makes the inner call return at once.
void ui_controls_register() {
  static bool done = false;
  if (done) return;
  done = true;  // before registering: RegisterClassA looks classes up
  for (const SystemClass& c : kClasses) {
    WNDCLASSA wc = {};
    wc.style = c.style;
    wc.lpfnWndProc = c.proc;
    wc.lpszClassName = c.name;
    if (c.proc == ui_mdiclient_proc) {
      // A system colour stands in for a brush handle as its index plus one, so that colour 0 is
      // not mistaken for no brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
    }
    if (RegisterClassA(&wc) == 0) continue;
    UiClass* cls = ui_class_find(c.name);
    // The mark keeps the class through ui_classes_reset. Without it the class would be lost for
    // good, as the flag above prevents a second registration.
    if (cls != nullptr) cls->system = true;
  }
}

bool ui_ctl_notify(HWND hwnd, WORD code) {
  UiWindow* w = ui_window_peek(hwnd);
  if (w == nullptr) return false;
  if (w->parent != nullptr) {
    ui_send(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code),
            reinterpret_cast<LPARAM>(hwnd));
  }
  // Asks by handle and does not touch w again, since the parent's WM_COMMAND handler may have
  // destroyed the control.
  return ui_window_peek(hwnd) != nullptr;
}

HBRUSH ui_ctl_brush(HWND hwnd, HWND parent, UINT ctlcolor, HDC dc) {
  LRESULT brush = 0;
  if (parent != nullptr) {
    brush = SendMessageA(parent, ctlcolor, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(hwnd));
  }
  if (brush != 0) return reinterpret_cast<HBRUSH>(brush);
  // Edit and list box kinds fall back to the window colour, all others to the button face.
  const int colour = ctlcolor == WM_CTLCOLOREDIT || ctlcolor == WM_CTLCOLORLISTBOX ? COLOR_WINDOW
                                                                                     : COLOR_BTNFACE;
  return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(colour + 1));
}

void ui_ctl_paint(HWND hwnd, UINT ctlcolor, UiCtlLook look) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc == nullptr) return;
  UiWindow* w = ui_window_peek(hwnd);
  HWND parent = w != nullptr && w->parent != nullptr ? w->parent->hwnd : nullptr;
  HBRUSH brush = ui_ctl_brush(hwnd, parent, ctlcolor, dc);
  if (ui_window_peek(hwnd) == nullptr) return;  // gone inside the parent's answer
  RECT r;
  GetClientRect(hwnd, &r);
  FillRect(dc, &r, brush);
  if (look != nullptr) look(hwnd, dc, r);
  EndPaint(hwnd, &ps);
}

int ui_ctl_line_height() {
  HDC dc = GetDC(nullptr);
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(nullptr, dc);
  // tm starts zeroed, so a failed query leaves height 0 and callers get 16, never a zero line
  // height to divide by.
  return tm.tmHeight > 0 ? tm.tmHeight : 16;
}

int ui_ctl_text_width(const char* text, int bytes) {
  HDC dc = GetDC(nullptr);
  // Stays zero when the measurement fails, so the width is then 0.
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, text, bytes, &size);
  ReleaseDC(nullptr, dc);
  return size.cx;
}
