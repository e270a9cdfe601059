// Window classes, their procedures, the toolkit start and the main loop.
#include "uif/nt/ntwndproc.h"

#include <cstring>

#include "foundation/getmem.h"
#include "platform/base.h"
#include "platform/wingdi.h"
#include "platform/winctl.h"
#include "uif/nt/ntaccel.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntfocus.h"
#include "uif/nt/ntgauge.h"
#include "uif/nt/ntgraph.h"
#include "uif/nt/ntloop.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/nttablebox.h"
#include "uif/nt/nttoolbar.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifmode.h"

namespace {

// Starts the toolkit, answers the messages of its six window classes and runs the event loop.
// NtInitToolkit has to register the classes before windows of them can be made; then NtMainLoop
// fetches messages and DispatchMessage brings them to the procedures. Four of the procedures offer
// events to NtDispatchEvent and fall back to a Windows default, while form and graphics windows
// pass selected messages to their parent. The window brush is shared between the generic and the
// frame procedure.
char* g_title = nullptr;
HBRUSH g_window_brush = nullptr;

struct ClassRow {
  const char* name;
  WNDPROC proc;
};
const ClassRow kClasses[6] = {
    {"UifGenericWindowClass", NtGenericWndProc}, {"UifFormClass", NtFormWndProc},
    {"UifGraphicsClass", NtGraphicsWndProc},     {"UifFrameClass", NtFrameWndProc},
    {"UifApplicationClass", NtApplicationWndProc}, {"UifPopupClass", NtPopupWndProc},
};

// Table control, tool button, gauge, graph window; filled by their modules.
NtClassRegistrar g_later[NT_LATER_CLASS_ROWS] = {NtRegisterTableClassRow, NtRegisterToolButtonClass,
                                                 NtRegisterGaugeClass, RegisterGraphClass};

// Null until a record has been stored in the window's user data, so callers test it: messages
// already arrive while a window is being created.
NtWidget* record_of(HWND hwnd) {
  return reinterpret_cast<NtWidget*>(GetWindowLongPtr(hwnd, GWL_USERDATA));
}

}  // namespace

// Takes effect at the next NtInitToolkit, which walks the rows; a row number outside 0 to 3 is
// ignored.
void NtSetLaterClassRow(int row, NtClassRegistrar registrar) {
  if (row >= 0 && row < NT_LATER_CLASS_ROWS) g_later[row] = registrar;
}

const char* NtApplicationTitle() { return g_title; }

int NtInitToolkit(int, char**, const char*, const char* title) {
  size_t n = title != nullptr ? std::strlen(title) : 0;
  // The new copy is made before the old title is released, so a failed allocation leaves the
  // earlier title in place. A null title is kept as an empty text.
  char* copy = static_cast<char*>(getmem(static_cast<int32_t>(n + 1)));
  if (copy == nullptr) return 0;
  if (n > 0) std::memcpy(copy, title, n);
  copy[n] = '\0';
  rlsmem(g_title);
  g_title = copy;
  if (NtGetPreviousInstance() == nullptr) {
    for (const ClassRow& row : kClasses) {
      WNDCLASSA wc{};
      wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
      wc.lpfnWndProc = row.proc;
      wc.hInstance = NtGetInstanceHandle();
      wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
      wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      // A class background is given as the colour index plus one, since index 0 would otherwise
      // read as no brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
      wc.lpszClassName = row.name;
      if (RegisterClassA(&wc) == 0) return 0;
    }
  }
  for (NtClassRegistrar registrar : g_later)
    if (registrar != nullptr) registrar();
  std::memset(NtStatusText(), ' ', 512);
  NtStatusText()[512] = '\0';
  return 1;
}

// ---- procedures ----

LRESULT NtGenericWndProc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  if (NtDispatchEvent(hwnd, m, wp, lp) > 0) return 0;
  if (m == WM_CTLCOLORBTN || m == WM_CTLCOLORSTATIC) {
    // Made on first need and kept for later calls; NtFrameWndProc deletes it when the system
    // colours change, and the next request here builds one in the new colour.
    if (g_window_brush == nullptr) g_window_brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    SetBkColor(reinterpret_cast<HDC>(wp), GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(g_window_brush);
  }
  return DefWindowProc(hwnd, m, wp, lp);
}

LRESULT NtFormWndProc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_SIZE) return 0;
  if (m == WM_COMMAND) {
    // Controls notify their direct parent, so the form hands the notice on to the window above it,
    // whose answer is dropped.
    SendMessage(GetParent(hwnd), m, wp, lp);
    return 0;
  }
  return DefWindowProc(hwnd, m, wp, lp);
}

LRESULT NtGraphicsWndProc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // SendMessage returns only after the parent has drawn, so the device context stays valid
      // while it is in use and EndPaint can follow.
      SendMessage(GetParent(hwnd), WM_USER + 5, reinterpret_cast<WPARAM>(dc), lp);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_MOUSEMOVE: SendMessage(GetParent(hwnd), WM_USER + 6, wp, lp); return 0;
    case WM_LBUTTONDOWN: SendMessage(GetParent(hwnd), WM_USER + 7, wp, lp); return 0;
    case WM_MBUTTONDOWN: SendMessage(GetParent(hwnd), WM_USER + 8, wp, lp); return 0;
    case WM_RBUTTONDOWN: SendMessage(GetParent(hwnd), WM_USER + 9, wp, lp); return 0;
    case WM_LBUTTONUP: SendMessage(GetParent(hwnd), WM_USER + 10, wp, lp); return 0;
    case WM_MBUTTONUP: SendMessage(GetParent(hwnd), WM_USER + 11, wp, lp); return 0;
    case WM_RBUTTONUP: SendMessage(GetParent(hwnd), WM_USER + 12, wp, lp); return 0;
    case WM_QUERYNEWPALETTE:
      if (NtIsPaletteDisplay()) SendMessage(GetParent(hwnd), WM_USER + 13, wp, lp);
      return 1;
    default:
      return DefWindowProc(hwnd, m, wp, lp);
  }
}

static LRESULT frame_default(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  HWND client = NtGetMdiClient();
  return client != nullptr ? DefFrameProc(hwnd, client, m, wp, lp) : DefWindowProc(hwnd, m, wp, lp);
}

LRESULT NtFrameWndProc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_SYSCOLORCHANGE && g_window_brush != nullptr) {
    BOOL done = DeleteObject(g_window_brush);
    g_window_brush = nullptr;
    return done;
  }
  if (m == WM_MENUSELECT) {
    if (HWND status = NtGetStatusWindow()) NtSetWindowText(status, NtStatusText());
    WORD flags = HIWORD(wp);
    // 0xFFFF with no menu handle means the menu was closed, and MF_POPUP marks an entry that opens
    // a submenu; neither names a command to dispatch.
    if ((flags == 0xFFFF && lp == 0) || (flags & MF_POPUP) != 0) return 0;
    if (NtDispatchEvent(hwnd, m, LOWORD(wp), lp) > 0) return 0;
    return frame_default(hwnd, m, wp, lp);
  }
  if (NtDispatchEvent(hwnd, m, wp, lp) == 0) return frame_default(hwnd, m, wp, lp);
  if (NtFramePassesHandled(m, wp)) return frame_default(hwnd, m, wp, lp);
  return 0;
}

static BOOL palette_child(HWND window, LPARAM) {
  SendMessage(window, WM_QUERYNEWPALETTE, 0, 0);
  return 1;
}

// The keyboard handling Popup and Client windows share: 1 with the
// procedure's answer in *result when the message is done.
static bool dialog_keys(HWND hwnd, UINT m, WPARAM wp, bool popup, LRESULT* result) {
  if (m == WM_QUERYNEWPALETTE) {
    if (NtIsPaletteDisplay()) EnumChildWindows(hwnd, palette_child, 0);
    *result = 1;
    return true;
  }
  NtWidget* form = record_of(hwnd);
  if (m != WM_CHAR || form == nullptr) return false;
  // Tab moves the focus but is not consumed: the answer is false, so the caller still dispatches
  // the character. Enter is consumed only when NtDialogEnter accepts it.
  if (wp == 9) {
    NtFocusNext(form);
    return false;
  }
  if (wp == 13 && NtDialogEnter(form, popup)) {
    *result = 0;
    return true;
  }
  return false;
}

LRESULT NtPopupWndProc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (dialog_keys(hwnd, m, wp, true, &result)) return result;
  // Button ids 1 to 4 become private messages to the popup itself, id 2 turning into WM_USER + 2.
  // Ids from NtNewWidget start at 1000, so they never land here.
  if (m == WM_COMMAND && HIWORD(wp) == 0 && LOWORD(wp) >= 1 && LOWORD(wp) <= 4) {
    SendMessage(hwnd, WM_USER + LOWORD(wp), 0, 0);
    return 0;
  }
  if (NtDispatchEvent(hwnd, m, wp, lp) > 0) return 0;
  return DefWindowProc(hwnd, m, wp, lp);
}

// The MDI handling of activation, sizing and menus depends on DefMDIChildProc seeing these
// messages, so they reach it even when NtDispatchEvent has handled them.
static bool child_default_always(UINT m) {
  switch (m) {
    case WM_MOVE: case WM_SETFOCUS: case WM_CLOSE: case WM_CHILDACTIVATE:
    case WM_GETMINMAXINFO: case WM_NCACTIVATE: case WM_SYSCOMMAND: case WM_MENUCHAR:
      return true;
    default:
      return false;
  }
}

LRESULT NtApplicationWndProc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (dialog_keys(hwnd, m, wp, false, &result)) return result;
  int handled = NtDispatchEvent(hwnd, m, wp, lp);
  // Only the core closes a Client: the close box asks its "cancel" and
  // the default procedure never destroys the window behind its back.
  if (m == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) {
    NtWidget* w = record_of(hwnd);
    if (w != nullptr && w->mdi_child) return 0;
  }
  if (handled == 0 || child_default_always(m)) return DefMDIChildProc(hwnd, m, wp, lp);
  if (m == WM_SIZE) {
    NtWidget* w = record_of(hwnd);
    if (w != nullptr && w->mdi_child) {
      if (wp == SIZE_MINIMIZED) w->class_words[21] = 1;
      if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) w->class_words[21] = 0;
    }
    return DefMDIChildProc(hwnd, m, wp, lp);
  }
  return 0;
}

// ---- the loop ----

// Paints and life-cycle messages of the windows awaiting their first paint
// while trail playback runs; input stays queued. 1 when a WM_QUIT was met
// (posted again for the loop).
static bool wait_for_first_paints() {
  MSG msg;
  while (NtPendingPaintCount() > 0 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // PeekMessage has taken the WM_QUIT out of the queue; posting it again lets GetMessage in
      // NtMainLoop end the loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return true;
    }
    if (NtDrainKeeps(msg.message)) DispatchMessage(&msg);
  }
  return false;
}

void NtMainLoop() {
  const NtLoopLinks* links = NtGetLoopLinks();
  HWND frame = NtGetMainWindow();
  if (links->app_function_set() && frame != nullptr) ShowWindow(frame, NtGetShowState());
  bool quit_waiting = false;  // a WM_QUIT was met and posted again
  for (;;) {
    // Pending macro steps go first, then trail playback, then ordinary messages. quit_waiting
    // shuts off the first two, so that GetMessage gets to the WM_QUIT that was posted again.
    if (!quit_waiting && links->macro_step_pending()) {
      links->macro_run_step();
      int32_t n = NtDrainEvents();
      if (n > 1000)
        _uif_print_diagnostic(UIF_DIAG_MESSAGE, "Processed %d events after doing macro event.", n);
      quit_waiting = NtDrainMetQuit();
      continue;
    }
    if (!quit_waiting && _uif_get_trail_mode()) {
      quit_waiting = wait_for_first_paints();
      if (quit_waiting) continue;
      links->trail_play_step();
      Sleep(2);
      continue;
    }
    MSG msg;
    if (GetMessage(&msg, nullptr, 0, 0) == 0) {
      links->trail_flush_pending();
      NtDestroyAcceleratorTable();
      return;
    }
    quit_waiting = false;
    HWND client = NtGetMdiClient();
    // Each translator may consume the message, and a consumed one goes no further.
    // TranslateMessage comes after them because it produces the WM_CHAR that dialog_keys works on.
    if (client != nullptr && TranslateMDISysAccel(client, &msg)) continue;
    HACCEL table = NtGetAcceleratorTable();
    if (table != nullptr && TranslateAccelerator(NtGetMainWindow(), table, &msg)) continue;
    if (NtForwardDialogKey(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}
