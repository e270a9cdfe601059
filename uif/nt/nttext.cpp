// Text measuring, window texts, cursors, repainting, menu shortcut texts
// and the locale and display tests.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/base.h"
#include "platform/wingdi.h"
#include "platform/winctl.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifdiag.h"

// Answers measuring and display questions and performs small window actions through direct Win32
// calls. Each measurement borrows a device context and gives it back before returning, and a
// missing window or text measures 0. The functions mostly stand alone: the busy-cursor pair shares
// a permission flag, and the palette answer is kept until it is reset. Window text and menu
// changes return 1 whether or not the system accepted them.
int32_t NtGetTextWidth(HWND window, const char* text) {
  if (window == nullptr || text == nullptr) return 0;
  HDC dc = GetDC(window);
  SIZE size{};
  GetTextExtentPointA(dc, text, static_cast<int>(std::strlen(text)), &size);
  ReleaseDC(window, dc);
  return size.cx;
}

// Takes the width of a capital M for every character, so ordinary proportional text usually fits
// with room to spare. With an M of 12 pixels, n = 10 gives 120.
int32_t NtGetWidthOfChars(NtWidget* record, int32_t n) {
  if (record == nullptr || record->window == nullptr) return 0;
  HDC dc = GetDC(record->window);
  int width = 0;
  GetCharWidthA(dc, 'M', 'M', &width);
  ReleaseDC(record->window, dc);
  return n * width;
}

// Each line gets 6 pixels on top of the font height: at a height of 16, three lines need 3 * 22 =
// 66.
int32_t NtGetHeightOfLines(NtWidget* record, int32_t n) {
  if (record == nullptr || record->window == nullptr) return 0;
  HDC dc = GetDC(record->window);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(record->window, dc);
  return n * (tm.tmHeight + 6);
}

int NtGetClientAreaSize(int32_t* width, int32_t* height) {
  // A client rectangle starts at 0,0, so right and bottom are the width and height. The zeroed
  // rectangle makes both 0 when there is no MDI client.
  RECT r{};
  if (HWND client = NtGetMdiClient()) GetClientRect(client, &r);
  if (width != nullptr) *width = r.right;
  if (height != nullptr) *height = r.bottom;
  return 1;
}

int NtGetScreenSize(int32_t* width, int32_t* height) {
  if (width != nullptr) *width = GetSystemMetrics(SM_CXSCREEN);
  if (height != nullptr) *height = GetSystemMetrics(SM_CYSCREEN);
  return 1;
}

// A static control has its area filled with its class background brush before the new text is set.
// The class name is compared without regard to case, as Windows itself does.
int NtSetWindowText(HWND window, const char* text) {
  char cls[256];
  if (GetClassNameA(window, cls, sizeof cls) > 0 && strcasecmp(cls, "Static") == 0) {
    HDC dc = GetDC(window);
    RECT r{};
    GetClientRect(window, &r);
    FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetClassLongPtr(window, GCL_HBRBACKGROUND)));
    ReleaseDC(window, dc);
  }
  SetWindowTextA(window, text != nullptr ? text : "");
  return 1;
}

namespace {
int g_busy_allowed = 1;
HCURSOR g_wait = nullptr;
HCURSOR g_arrow = nullptr;
int g_palette = -1;
}  // namespace

int NtSetBusyCursor(int on) {
  if (!g_busy_allowed) return 1;
  if (g_wait == nullptr) g_wait = LoadCursorA(nullptr, IDC_WAIT);
  if (g_arrow == nullptr) g_arrow = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(on == 1 ? g_wait : g_arrow);
  return 1;
}

// Returns the old setting so that a caller can put it back. While it is 0, NtSetBusyCursor leaves
// the cursor alone.
int NtSetBusyCursorAllowed(int allowed) {
  int previous = g_busy_allowed;
  g_busy_allowed = allowed;
  return previous;
}

static BOOL update_one(HWND window, LPARAM) {
  UpdateWindow(window);
  return 1;
}

static BOOL update_owned(HWND window, intptr_t frame) {
  // For an owned top-level window GetParent gives the owner, which is how popups and dialogs of
  // the frame are picked out of the whole desktop. Returning 1 keeps the enumeration going.
  if (GetParent(window) == reinterpret_cast<HWND>(frame)) {
    UpdateWindow(window);
    EnumChildWindows(window, update_one, 0);
  }
  return 1;
}

int NtUpdateAllWindows() {
  HWND frame = NtGetMainWindow();
  if (frame == nullptr) return 1;
  EnumChildWindows(frame, update_one, 0);
  EnumWindows(update_owned, reinterpret_cast<intptr_t>(frame));
  return 1;
}

int NtBeep() {
  MessageBeep(0);
  return 1;
}

int NtAppendMenuShortcut(NtWidget* record, const char* shortcut) {
  NtWidget* parent = NtParentRecord(record);
  if (record == nullptr || parent == nullptr || shortcut == nullptr) return 1;
  HMENU menu = static_cast<HMENU>(parent->control);
  char label[256];
  int n = GetMenuString(menu, static_cast<UINT>(record->id), label, sizeof label, MF_BYCOMMAND);
  if (n <= 0) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Bad return from GetMenuString");
    return 1;
  }
  // The label stays whole; the shortcut takes what room is left of 255.
  size_t used = std::strlen(label);
  if (used < 255) {
    label[used++] = '\t';
    // One byte stays reserved for the terminator. A label of 250 characters puts the tab at 250
    // and leaves room for 4 characters, so the terminator lands at 255 at the latest.
    size_t room = 255 - used;
    size_t take = std::min(room, std::strlen(shortcut));
    std::memcpy(label + used, shortcut, take);
    label[used + take] = '\0';
  }
  if (!ModifyMenu(menu, static_cast<UINT>(record->id), MF_BYCOMMAND,
                  static_cast<UINT_PTR>(record->id), label)) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Bad return from ModifyMenu");
    return 1;
  }
  if (HWND frame = NtGetMainWindow()) NtDrawMenuBar(frame);
  return 1;
}

// The low ten bits of a locale id are the primary language: 0x411 masked gives 0x11, whatever the
// sublanguage.
int NtIsJapaneseLocale() { return (GetSystemDefaultLCID() & 0x3FF) == 0x11 ? 1 : 0; }

int NtIsPaletteDisplay() {
  if (g_palette < 0) {
    HDC dc = GetDC(nullptr);
    g_palette = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0 ? 1 : 0;
    ReleaseDC(nullptr, dc);
  }
  return g_palette;
}

void NtPaletteDisplayReset() { g_palette = -1; }
