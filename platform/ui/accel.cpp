// Accelerator tables: key and character entries matched with their exact
// modifiers; the first entry that matches sends its command.
#include <vector>

#include "uictl.h"
#include "uiwindow.h"

namespace {

// Keeps a private copy of an accelerator list behind a handle and turns a matching key message
// into WM_COMMAND. Creation registers the Table under its handle; translation and destruction find
// it again by handle and kind, and return 0 when that lookup fails.
struct Table {
  std::vector<ACCEL> entries;
  HACCEL handle = nullptr;
};

bool down(int key) { return GetKeyState(key) < 0; }

bool matches(const ACCEL& a, const MSG& msg) {
  // Bit 29 of lParam is the message's own Alt flag; either it or the key state counts as Alt held.
  const bool alt_now = (msg.lParam & (LPARAM{1} << 29)) != 0 || down(VK_MENU);
  const bool shift = down(VK_SHIFT);
  const bool control = down(VK_CONTROL);
  if (a.fVirt & FVIRTKEY) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    if (msg.wParam != a.key) return false;
    // Equality, not a subset test: a Ctrl+S entry ignores Ctrl+Shift+S, since shift is true while
    // FSHIFT is absent.
    return ((a.fVirt & FSHIFT) != 0) == shift && ((a.fVirt & FCONTROL) != 0) == control &&
           ((a.fVirt & FALT) != 0) == alt_now;
  }
  // A character entry: the character exactly, case counting; Alt as asked.
  if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
  if ((msg.wParam & 0xFF) != a.key) return false;
  return ((a.fVirt & FALT) != 0) == (msg.message == WM_SYSCHAR || alt_now);
}

}  // namespace

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
  if (entries == nullptr || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* t = new Table;
  t->entries.assign(entries, entries + count);
  t->handle = static_cast<HACCEL>(ui_handle_new(UiKind::accel, t));
  if (t->handle == nullptr) {
    delete t;
    return nullptr;
  }
  return t->handle;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  Table* t = ui_handle_record<Table>(table, UiKind::accel);
  if (t == nullptr) return 0;
  ui_handle_free(table, UiKind::accel);
  delete t;
  return 1;
}

int TranslateAcceleratorA(HWND hwnd, HACCEL table, MSG* msg) {
  const Table* t = ui_handle_record<Table>(table, UiKind::accel);
  if (t == nullptr || msg == nullptr) return 0;
  UiWindow* w = ui_window_from_handle(hwnd);
  if (w == nullptr) return 0;
  for (const ACCEL& a : t->entries) {
    if (!matches(a, *msg)) continue;
    // High word 1 marks the command as coming from an accelerator. The handler may destroy this
    // table, so the loop must not continue afterwards.
    ui_send(w, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}
