// The test driver: finding windows by class, text and parent, clicks,
// drags, keys and typing through injected input, pumping the queue until it
// is idle, the window tree as stable text, and pictures.
#include "platform/uidriver.h"

#include <strings.h>

#include <cstdio>

#include "platform/base.h"
#include "platform/winctl.h"
#include "uiwindow.h"

namespace {

// Drives windows for tests the way a user would. Windows are found by walking the tree, client
// points are turned into screen points, and mouse and key events are injected as input. Clicks,
// drags and typing do not pump the queue, so a test calls win_driver_pump before it looks at the
// outcome; choosing from a menu pumps by itself. The dump writes the same tree as indented text
// for comparing. Here a null class name or text matches anything, and dead windows match nothing.
bool matches(const UiWindow* w, const char* class_name, const char* text) {
  if (w->dead) return false;
  if (class_name != nullptr && strcasecmp(w->cls->name.c_str(), class_name) != 0) return false;
  return text == nullptr || w->text == text;
}

// Searches depth first: a window is tested before its children, and its whole subtree before its
// next sibling, so the first match in that order wins.
UiWindow* find_in(const std::vector<UiWindow*>& list, const char* class_name, const char* text,
                  int depth) {
  // Bounds the recursion; windows nested deeper are not found.
  if (depth > 256) return nullptr;
  for (UiWindow* w : list) {
    if (matches(w, class_name, text)) return w;
    if (UiWindow* found = find_in(w->children, class_name, text, depth + 1)) return found;
  }
  return nullptr;
}

bool to_screen(HWND window, int x, int y, POINT* out) {
  *out = POINT{x, y};
  return ClientToScreen(window, out) != 0;
}

// Moves a virtual clock one tick beyond the double-click time, so two separate clicks at one spot
// are not joined into a double click. With a time of 500 it advances 501. A real clock is left
// alone.
void move_past_double_click() {
  if (win_clock_is_virtual()) win_clock_advance(GetDoubleClickTime() + 1);
}

struct StyleName {
  DWORD bits;
  const char* name;
};

// Window style names, largest combinations first; the bits shared by the
// group and tab stop of controls and the boxes of captions are named by
// whether the window is a child.
std::string style_names(DWORD style) {
  static const StyleName common[] = {
      {WS_POPUP, "WS_POPUP"},           {WS_CHILD, "WS_CHILD"},
      {WS_MINIMIZE, "WS_MINIMIZE"},     {WS_VISIBLE, "WS_VISIBLE"},
      {WS_DISABLED, "WS_DISABLED"},     {WS_CLIPSIBLINGS, "WS_CLIPSIBLINGS"},
      {WS_CLIPCHILDREN, "WS_CLIPCHILDREN"}, {WS_MAXIMIZE, "WS_MAXIMIZE"},
      {WS_CAPTION, "WS_CAPTION"},       {WS_BORDER, "WS_BORDER"},
      {WS_DLGFRAME, "WS_DLGFRAME"},     {WS_VSCROLL, "WS_VSCROLL"},
      {WS_HSCROLL, "WS_HSCROLL"},       {WS_SYSMENU, "WS_SYSMENU"},
      {WS_THICKFRAME, "WS_THICKFRAME"},
  };
  // The two bits in boxes mean different things on a child and on a top window, so the names are
  // picked from the style itself.
  const bool child = (style & WS_CHILD) != 0;
  const StyleName boxes[] = {{0x00020000, child ? "WS_GROUP" : "WS_MINIMIZEBOX"},
                             {0x00010000, child ? "WS_TABSTOP" : "WS_MAXIMIZEBOX"}};
  std::string out;
  // Bits not named yet. Each match removes its bits, so a full WS_CAPTION is not listed again as
  // WS_BORDER and WS_DLGFRAME.
  DWORD left = style;
  auto take = [&](const StyleName& s) {
    // All bits of a name must still be there, not just one of them.
    if ((left & s.bits) != s.bits) return;
    out += out.empty() ? "" : "|";
    out += s.name;
    left &= ~s.bits;
  };
  for (const StyleName& s : common) take(s);
  for (const StyleName& s : boxes) take(s);
  // Unnamed bits end up as one hex number: a visible child with the tab stop and low bits 3 gives
  // WS_CHILD|WS_VISIBLE|WS_TABSTOP|0x0003. A style of 0 gives 0x0000, so the field is never blank.
  if (left != 0 || out.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04lX", static_cast<unsigned long>(left));
    out += out.empty() ? "" : "|";
    out += hex;
  }
  return out;
}

// The text with quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned, so bytes from 0x80 up are copied as they are instead of being taken for
  // negative control characters. A tab becomes \x09.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes one line for the window, indented two spaces per level, then its children in list order.
void dump(const UiWindow* w, int depth, std::string* out) {
  if (w->dead || depth > 256) return;
  // Holds only the numeric pieces; names and texts have no fixed length and are appended to the
  // string directly.
  char line[160];
  out->append(static_cast<size_t>(depth) * 2, ' ');
  *out += w->cls->name + " " + quoted(w->text);
  std::snprintf(line, sizeof line, " id=%lld style=", static_cast<long long>(w->id));
  *out += line;
  // The style as GetWindowLong answers it (visibility and the disabled bit
  // are kept apart in the record).
  *out += style_names(static_cast<DWORD>(GetWindowLongA(w->hwnd, GWL_STYLE)));
  std::snprintf(line, sizeof line, " rect=(%ld,%ld,%ld,%ld)", static_cast<long>(w->rect.left),
                static_cast<long>(w->rect.top), static_cast<long>(w->rect.right),
                static_cast<long>(w->rect.bottom));
  *out += line;
  *out += ui_window_is_visible(w) ? " visible" : " hidden";
  *out += ui_window_is_enabled(w) ? " enabled" : " disabled";
  if (GetFocus() == w->hwnd) *out += " focus";
  *out += "\n";
  for (const UiWindow* c : w->children) dump(c, depth + 1, out);
}

}  // namespace

// Searches below the parent, which is itself never the answer; a null parent searches all top
// windows and their descendants.
HWND win_driver_find(HWND parent, const char* class_name, const char* text) {
  if (parent == nullptr) {
    UiWindow* w = find_in(ui_top_windows(), class_name, text, 0);
    return w != nullptr ? w->hwnd : nullptr;
  }
  UiWindow* p = ui_window_from_handle(parent);
  if (p == nullptr) return nullptr;
  UiWindow* w = find_in(p->children, class_name, text, 0);
  return w != nullptr ? w->hwnd : nullptr;
}

BOOL win_driver_click(HWND window, int x, int y) {
  POINT p;
  if (!to_screen(window, x, y, &p)) return 0;
  move_past_double_click();
  win_ui_inject_mouse_move(p.x, p.y);
  // If the press cannot be injected, the release is not tried.
  return win_ui_inject_button(0, 1, p.x, p.y) && win_ui_inject_button(0, 0, p.x, p.y);
}

BOOL win_driver_double_click(HWND window, int x, int y) {
  POINT p;
  if (!to_screen(window, x, y, &p)) return 0;
  // The first click moves the clock on before it presses, which keeps it apart from earlier
  // clicks. The second press follows at the same screen point without moving the clock, so the two
  // can count as a double click.
  if (!win_driver_click(window, x, y)) return 0;
  return win_ui_inject_button(0, 1, p.x, p.y) && win_ui_inject_button(0, 0, p.x, p.y);
}

// The keys go down before the click and come up in reverse order, even when the click fails, so no
// modifier stays held for the next step.
BOOL win_driver_click_with_keys(HWND window, int x, int y, BOOL shift, BOOL control) {
  if (shift) win_ui_inject_key(VK_SHIFT, 1, 0);
  if (control) win_ui_inject_key(VK_CONTROL, 1, 0);
  BOOL clicked = win_driver_click(window, x, y);
  if (control) win_ui_inject_key(VK_CONTROL, 0, 0);
  if (shift) win_ui_inject_key(VK_SHIFT, 0, 0);
  return clicked;
}

BOOL win_driver_drag(HWND window, int from_x, int from_y, int to_x, int to_y) {
  POINT a, b;
  // Both ends are converted before anything is pressed, so a bad window leaves no button down.
  if (!to_screen(window, from_x, from_y, &a) || !to_screen(window, to_x, to_y, &b)) return 0;
  move_past_double_click();
  win_ui_inject_mouse_move(a.x, a.y);
  if (!win_ui_inject_button(0, 1, a.x, a.y)) return 0;
  // A stop halfway gives the window a move between the two ends: from (10, 10) to (50, 30) it
  // passes (30, 20).
  win_ui_inject_mouse_move((a.x + b.x) / 2, (a.y + b.y) / 2);
  win_ui_inject_mouse_move(b.x, b.y);
  return win_ui_inject_button(0, 0, b.x, b.y);
}

BOOL win_driver_key(BYTE key) { return win_ui_inject_key(key, 1, 0) && win_ui_inject_key(key, 0, 0); }

BOOL win_driver_type(const char* text) {
  if (text == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const char* c = text; *c != '\0'; c++) {
    // Stops at the first character that cannot be injected; those before it have already been
    // sent.
    if (!win_ui_inject_char(*c)) return 0;
  }
  return 1;
}

BOOL win_driver_choose_menu(HWND window, const char* path) {
  char error[256];
  if (win_ui_menu_choose(window, path, error, sizeof error)) {
    win_driver_pump();  // the command and the repaints of the closed menu
    return 1;
  }
  // The reason goes to the log so a failing test shows which step missed.
  std::fprintf(stderr, "win_driver_choose_menu: %s\n", error);
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

// Handles messages until the queue is empty and answers how many were dispatched. Handlers that
// keep posting new messages keep it running.
int win_driver_pump() {
  int count = 0;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Taking WM_QUIT removed it from the queue, so it is posted again with its exit code for the
      // program's own loop to find. It is not counted.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    count++;
  }
  return count;
}

std::string win_driver_dump(HWND root) {
  std::string out;
  if (root == nullptr) {
    for (const UiWindow* w : ui_top_windows()) dump(w, 0, &out);
    return out;
  }
  // A handle that names no window gives an empty string.
  if (const UiWindow* w = ui_window_from_handle(root)) dump(w, 0, &out);
  return out;
}

BOOL win_driver_save_png(const char* path, HWND window) { return win_ui_save_png(path, window); }
