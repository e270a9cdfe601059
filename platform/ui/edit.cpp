// The Edit control: single- and multi-line text with a selection, a limit,
// a modify flag and a read-only mode. A line break is CR LF and moves as one
// character; the caret never stands between its two bytes. A multi-line
// edit without ES_AUTOHSCROLL wraps at words; its line messages, Home, End,
// Up, Down and clicks go by the lines as shown.
#include <algorithm>
#include <vector>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "textdraw.h"
#include "uictl.h"
#include "uilook.h"

namespace {

constexpr size_t kDefaultLimit = 30000;
constexpr size_t kLargestLimit = 0x7FFFFFFE;

struct Edit {
  std::string text;
  size_t anchor = 0;  // the fixed end of the selection
  size_t caret = 0;   // the moving end
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool mouse = false;  // a drag is selecting
  char lead = 0;       // the first byte of a double-byte character being typed
};

UiCtlStates<Edit>& states() {
  static auto* s = new UiCtlStates<Edit>;
  return *s;
}

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }
bool multiline(HWND hwnd) { return (style_of(hwnd) & ES_MULTILINE) != 0; }
bool read_only(HWND hwnd) { return (style_of(hwnd) & ES_READONLY) != 0; }

size_t sel_low(const Edit* e) { return std::min(e->anchor, e->caret); }
size_t sel_high(const Edit* e) { return std::max(e->anchor, e->caret); }

bool is_break_at(const std::string& t, size_t i) {
  return i + 1 < t.size() && t[i] == '\r' && t[i + 1] == '\n';
}

bool lead_at(const std::string& t, size_t i) {
  return i + 1 < t.size() && IsDBCSLeadByte(static_cast<BYTE>(t[i]));
}

// The length of the character at `i`: a CR LF and a double-byte character
// of the ANSI code page count as one.
size_t char_length(const std::string& t, size_t i) {
  return is_break_at(t, i) || lead_at(t, i) ? 2 : 1;
}

size_t line_start(const std::string& t, size_t pos);

// A position moved back onto a character boundary and into the text.
size_t fit(const std::string& t, size_t pos) {
  pos = std::min(pos, t.size());
  size_t at = line_start(t, pos);
  if (at > 0 && at == pos && is_break_at(t, at - 1)) return at - 1;  // between CR and LF
  while (at < pos) {
    const size_t next = at + char_length(t, at);
    if (next > pos) return at;
    at = next;
  }
  return at;
}

size_t step_back(const std::string& t, size_t pos) {
  if (pos == 0) return 0;
  if (pos >= 2 && is_break_at(t, pos - 2)) return pos - 2;
  return fit(t, pos - 1);
}

size_t step_forward(const std::string& t, size_t pos) {
  if (pos >= t.size()) return t.size();
  return std::min(t.size(), pos + char_length(t, pos));
}

size_t line_start(const std::string& t, size_t pos) {
  while (pos > 0 && t[pos - 1] != '\n') pos--;
  return pos;
}

size_t line_end(const std::string& t, size_t pos) {
  while (pos < t.size() && t[pos] != '\r' && t[pos] != '\n') pos++;
  return pos;
}

// A line as shown: its text [start, end), and where the line after it
// begins (past the CR LF, or past the blanks a wrap stopped at).
struct EditLine {
  size_t start, end, next;
};

// A multi-line edit without ES_AUTOHSCROLL wraps its lines at words to its
// client width; a word wider than the whole width is cut where it stops
// fitting.
bool wraps(HWND hwnd) { return multiline(hwnd) && (style_of(hwnd) & ES_AUTOHSCROLL) == 0; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The wrap of the hard line [start, hard) at `width` pixels into `out`.
void wrap_line(HDC dc, const std::string& t, size_t start, size_t hard, size_t after, int width,
               std::vector<EditLine>* out) {
  while (true) {
    int used = 0;
    size_t fits = start;  // the text [start, fits) fits
    while (fits < hard) {
      const size_t n = char_length(t, fits);
      SIZE size = {0, 0};
      GetTextExtentPoint32A(dc, t.data() + fits, static_cast<int>(n), &size);
      if (used + size.cx > width && !is_blank(t[fits])) break;  // blanks may hang past the edge
      used += size.cx;
      fits += n;
    }
    if (fits >= hard) {
      out->push_back({start, hard, after});
      return;
    }
    size_t blank = fits;  // the last blank before the character that did not fit
    while (blank > start && !is_blank(t[blank - 1])) blank--;
    if (blank > start) {
      size_t end = blank;
      while (end > start && is_blank(t[end - 1])) end--;
      out->push_back({start, end, blank});
      start = blank;
    } else {
      if (fits == start) fits = start + char_length(t, start);  // at least one character
      out->push_back({start, fits, fits});
      start = fits;
    }
  }
}

// The lines of `t` as the edit shows them.
std::vector<EditLine> layout(HWND hwnd, const std::string& t) {
  std::vector<EditLine> lines;
  const bool wrap = wraps(hwnd);
  RECT client = {0, 0, 0, 0};
  if (wrap) GetClientRect(hwnd, &client);
  HDC dc = wrap ? GetDC(nullptr) : nullptr;
  for (size_t start = 0;;) {
    const size_t end = line_end(t, start);
    const size_t after = end >= t.size() ? t.size() : end + (is_break_at(t, end) ? 2 : 1);
    if (wrap && end > start) {
      wrap_line(dc, t, start, end, after, std::max<int>(1, client.right - client.left), &lines);
    } else {
      lines.push_back({start, end, after});
    }
    if (end >= t.size()) break;
    start = after;
  }
  if (dc != nullptr) ReleaseDC(nullptr, dc);
  return lines;
}

// The line a position is on: the last one that starts at or before it.
size_t line_number(const std::vector<EditLine>& lines, size_t pos) {
  auto it = std::upper_bound(lines.begin(), lines.end(), pos,
                             [](size_t p, const EditLine& l) { return p < l.start; });
  return it == lines.begin() ? 0 : static_cast<size_t>(it - lines.begin()) - 1;
}

// ---- The look ----

// One line's bytes [from, to) at x, in the DC's colours; answers the x after.
int draw_run(HDC dc, const std::string& shown, size_t start, size_t from, size_t to, int y,
             bool selected) {
  const int x = ui_ctl_text_width(shown.data() + start, static_cast<int>(from - start));
  const int width = ui_ctl_text_width(shown.data() + from, static_cast<int>(to - from));
  if (to <= from) return x;
  if (selected) {
    const RECT r = {x, y, x + width, y + ui_ctl_line_height()};
    ui_look_fill(dc, r, COLOR_HIGHLIGHT);
    const COLORREF old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    TextOutA(dc, x, y, shown.data() + from, static_cast<int>(to - from));
    SetTextColor(dc, old);
  } else {
    TextOutA(dc, x, y, shown.data() + from, static_cast<int>(to - from));
  }
  return x + width;
}

// The text line by line at the same places position_at finds them, the
// selection in the highlight colours while focused (or ES_NOHIDESEL), and
// the caret as a steady bar while focused.
void edit_look(HWND hwnd, HDC dc, const RECT&) {
  const Edit* e = states().find(hwnd);
  if (e == nullptr) return;
  std::string shown = e->text;
  if ((style_of(hwnd) & ES_PASSWORD) && !multiline(hwnd)) shown.assign(shown.size(), '*');
  const bool focused = GetFocus() == hwnd;
  const bool enabled = IsWindowEnabled(hwnd) != 0;
  const bool show_sel = enabled && (focused || (style_of(hwnd) & ES_NOHIDESEL));
  const size_t low = sel_low(e), high = sel_high(e);
  const int height = ui_ctl_line_height();
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const std::vector<EditLine> lines = layout(hwnd, shown);
  const size_t caret_line = line_number(lines, e->caret);
  int y = 0;
  for (size_t i = 0; i < lines.size(); i++, y += height) {
    const size_t start = lines[i].start, end = lines[i].end;
    if (!enabled) {
      RECT r = {0, y, 0x7FFF, y + height};
      ui_draw_text_disabled(dc, shown.data() + start, static_cast<int>(end - start), &r,
                            DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    } else if (!show_sel || high <= start || low >= end || low == high) {
      draw_run(dc, shown, start, start, end, y, false);
    } else {
      const size_t a = std::max(low, start), b = std::min(high, end);
      draw_run(dc, shown, start, start, a, y, false);
      draw_run(dc, shown, start, a, b, y, true);
      draw_run(dc, shown, start, b, end, y, false);
    }
    if (focused && i == caret_line) {
      const size_t at = std::min(e->caret, end);
      const int x = ui_ctl_text_width(shown.data() + start, static_cast<int>(at - start));
      ui_look_fill(dc, {x, y, x + 1, y + height}, COLOR_WINDOWTEXT);
    }
  }
  SetBkMode(dc, old_mode);
}

// EN_UPDATE then EN_CHANGE; false when the control is gone.
bool changed(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, 1);
  return ui_ctl_notify(hwnd, EN_UPDATE) && ui_ctl_notify(hwnd, EN_CHANGE);
}

// Replaces the selection with `insert`, cut to the limit (EN_MAXTEXT when
// anything was cut); answers whether the text changed.
bool replace(HWND hwnd, Edit* e, std::string insert) {
  if (!multiline(hwnd)) {
    const size_t end = insert.find_first_of("\r\n");
    if (end != std::string::npos) insert.resize(end);  // one line only
  }
  const size_t low = sel_low(e);
  const size_t high = sel_high(e);
  const size_t kept = e->text.size() - (high - low);
  bool cut = false;
  if (kept + insert.size() > e->limit) {
    size_t room = e->limit > kept ? e->limit - kept : 0;
    if (room > 0 && room < insert.size() && insert[room - 1] == '\r' && insert[room] == '\n') room--;
    insert.resize(room);
    cut = true;
  }
  if (cut && insert.empty()) {
    ui_ctl_notify(hwnd, EN_MAXTEXT);
    return false;
  }
  e->text.replace(low, high - low, insert);
  e->caret = e->anchor = low + insert.size();
  e->modified = true;
  if (cut && !ui_ctl_notify(hwnd, EN_MAXTEXT)) return false;
  return true;
}

void move_caret(HWND hwnd, Edit* e, size_t pos, bool extend) {
  e->caret = fit(e->text, pos);
  if (!extend) e->anchor = e->caret;
  InvalidateRect(hwnd, nullptr, 1);
}

// The caret's place one line up or down, at the same column or the end of
// that line.
size_t vertical(HWND hwnd, const Edit* e, bool down) {
  const std::vector<EditLine> lines = layout(hwnd, e->text);
  const size_t line = line_number(lines, e->caret);
  if (down ? line + 1 >= lines.size() : line == 0) return e->caret;
  const EditLine& from = lines[line];
  const EditLine& to = lines[down ? line + 1 : line - 1];
  return std::min(to.start + (e->caret - from.start), to.end);
}

bool shift_down() { return GetKeyState(VK_SHIFT) < 0; }

LRESULT key_down(HWND hwnd, Edit* e, WPARAM key) {
  const bool extend = shift_down();
  const bool collapse = !extend && e->anchor != e->caret;
  const std::string& t = e->text;
  switch (key) {
    case VK_LEFT:
      move_caret(hwnd, e, collapse ? sel_low(e) : step_back(t, e->caret), extend);
      break;
    case VK_RIGHT:
      move_caret(hwnd, e, collapse ? sel_high(e) : step_forward(t, e->caret), extend);
      break;
    case VK_HOME:
    case VK_END: {
      const std::vector<EditLine> lines = layout(hwnd, t);
      const EditLine& line = lines[line_number(lines, e->caret)];
      move_caret(hwnd, e, key == VK_HOME ? line.start : line.end, extend);
      break;
    }
    case VK_UP:
    case VK_DOWN:
      if (multiline(hwnd)) move_caret(hwnd, e, vertical(hwnd, e, key == VK_DOWN), extend);
      break;
    case VK_DELETE:
      if (read_only(hwnd)) break;
      if (e->anchor == e->caret) {
        if (e->caret >= t.size()) break;
        e->anchor = step_forward(t, e->caret);
      }
      if (replace(hwnd, e, "")) changed(hwnd);
      break;
    default:
      break;
  }
  return 0;
}

LRESULT character(HWND hwnd, Edit* e, char c) {
  if (read_only(hwnd)) return 0;
  std::string insert;
  if (c == '\b') {
    if (e->anchor == e->caret) {
      if (e->caret == 0) return 0;
      e->anchor = step_back(e->text, e->caret);
    }
  } else if (c == '\r') {
    if (!multiline(hwnd)) return 0;
    insert = "\r\n";
  } else if (c == '\t') {
    if (!multiline(hwnd)) return 0;
    insert = "\t";
  } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
    return 0;
  } else if (e->lead != 0) {  // a double-byte character comes as two WM_CHARs
    insert = {e->lead, c};
    e->lead = 0;
  } else if (IsDBCSLeadByte(static_cast<BYTE>(c))) {
    e->lead = c;
    return 0;
  } else {
    insert.assign(1, c);
  }
  if (replace(hwnd, e, insert)) changed(hwnd);
  return 0;
}

// The text position nearest a client point.
size_t position_at(HWND hwnd, const Edit* e, LPARAM lparam) {
  const int x = GET_X_LPARAM(lparam);
  const int y = GET_Y_LPARAM(lparam);
  const std::string& t = e->text;
  const std::vector<EditLine> lines = layout(hwnd, t);
  const size_t row = static_cast<size_t>(std::max(0, y) / ui_ctl_line_height());
  const EditLine& line = lines[std::min(row, lines.size() - 1)];
  size_t pos = line.start;
  while (pos < line.end) {
    const size_t next = step_forward(t, pos);
    const int left = ui_ctl_text_width(t.data() + line.start, static_cast<int>(pos - line.start));
    const int right = ui_ctl_text_width(t.data() + line.start, static_cast<int>(next - line.start));
    if (x < (left + right) / 2) break;
    pos = next;
  }
  return pos;
}

LRESULT set_text(HWND hwnd, Edit* e, const char* text) {
  e->text = text != nullptr ? text : "";
  if (!multiline(hwnd)) {
    const size_t end = e->text.find_first_of("\r\n");
    if (end != std::string::npos) e->text.resize(end);
  }
  e->anchor = e->caret = 0;
  e->modified = false;
  InvalidateRect(hwnd, nullptr, 1);
  // A multi-line edit says nothing, as Win32 documents.
  if (!multiline(hwnd)) changed(hwnd);
  return 1;
}

LRESULT get_text(const Edit* e, WPARAM size, LPARAM buffer) {
  char* out = reinterpret_cast<char*>(buffer);
  if (out == nullptr || size == 0) return 0;
  const size_t n = std::min(e->text.size(), static_cast<size_t>(size) - 1);
  memcpy(out, e->text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT set_sel(Edit* e, WPARAM wparam, LPARAM lparam) {
  const auto start = static_cast<intptr_t>(static_cast<int32_t>(wparam));
  const auto end = static_cast<intptr_t>(static_cast<int32_t>(lparam));
  if (start < 0) {  // no selection: it collapses on the caret
    e->anchor = e->caret;
    return 0;
  }
  const size_t size = e->text.size();
  const size_t s = fit(e->text, static_cast<size_t>(start));
  const size_t f = end < 0 ? size : fit(e->text, static_cast<size_t>(end));
  e->anchor = s;
  e->caret = f;
  return 0;
}

LRESULT message_of(HWND hwnd, Edit* e, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      e->text.clear();
      if (cs != nullptr && cs->lpszName != nullptr) {
        e->text = cs->lpszName;
        if (!multiline(hwnd)) e->text = e->text.substr(0, e->text.find_first_of("\r\n"));
      }
      return 0;
    }
    case WM_SETTEXT:
      return set_text(hwnd, e, reinterpret_cast<const char*>(lparam));
    case WM_GETTEXT:
      return get_text(e, wparam, lparam);
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(e->text.size());
    case WM_CHAR:
      return character(hwnd, e, static_cast<char>(wparam));
    case WM_KEYDOWN:
      return key_down(hwnd, e, wparam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      e = states().find(hwnd);
      if (e == nullptr) return 0;
      move_caret(hwnd, e, position_at(hwnd, e, lparam), (wparam & MK_SHIFT) != 0);
      SetCapture(hwnd);
      e->mouse = true;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (e->mouse) move_caret(hwnd, e, position_at(hwnd, e, lparam), true);
      return 0;
    case WM_LBUTTONUP:
      if (e->mouse && GetCapture() == hwnd) ReleaseCapture();
      e->mouse = false;
      return 0;
    case WM_CAPTURECHANGED:
      e->mouse = false;
      return 0;
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, 1);
      ui_ctl_notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, 1);
      ui_ctl_notify(hwnd, EN_KILLFOCUS);
      return 0;
    case EM_GETSEL: {
      const size_t low = sel_low(e);
      const size_t high = sel_high(e);
      if (wparam != 0) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(low);
      if (lparam != 0) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(high);
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<size_t>(low, 0xFFFF)),
                                           static_cast<WORD>(std::min<size_t>(high, 0xFFFF))));
    }
    case EM_SETSEL:
      set_sel(e, wparam, lparam);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case EM_REPLACESEL: {
      const char* text = reinterpret_cast<const char*>(lparam);
      if (replace(hwnd, e, text != nullptr ? text : "")) changed(hwnd);
      return 0;
    }
    case EM_GETMODIFY:
      return e->modified ? 1 : 0;
    case EM_SETMODIFY:
      e->modified = wparam != 0;
      return 0;
    case EM_LIMITTEXT:
      e->limit = wparam == 0 ? kLargestLimit : static_cast<size_t>(wparam);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(e->limit);
    case EM_SETREADONLY: {
      const DWORD style = style_of(hwnd);
      SetWindowLongA(hwnd, GWL_STYLE,
                     static_cast<LONG>(wparam != 0 ? style | ES_READONLY : style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, 1);
      return 1;
    }
    case EM_LINEFROMCHAR: {
      const auto at = static_cast<intptr_t>(static_cast<int32_t>(wparam));
      const size_t pos = at < 0 ? sel_low(e) : std::min(static_cast<size_t>(at), e->text.size());
      return static_cast<LRESULT>(line_number(layout(hwnd, e->text), pos));
    }
    case EM_LINEINDEX: {
      const auto line = static_cast<intptr_t>(static_cast<int32_t>(wparam));
      const std::vector<EditLine> lines = layout(hwnd, e->text);
      if (line < 0) return static_cast<LRESULT>(lines[line_number(lines, e->caret)].start);
      if (static_cast<size_t>(line) >= lines.size()) return -1;
      return static_cast<LRESULT>(lines[static_cast<size_t>(line)].start);
    }
    case EM_LINELENGTH: {
      const auto at = static_cast<intptr_t>(static_cast<int32_t>(wparam));
      const size_t pos = at < 0 ? e->caret : std::min(static_cast<size_t>(at), e->text.size());
      const std::vector<EditLine> lines = layout(hwnd, e->text);
      const EditLine& line = lines[line_number(lines, pos)];
      return static_cast<LRESULT>(line.end - line.start);
    }
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(layout(hwnd, e->text).size());
    case WM_PAINT:
      ui_ctl_paint(hwnd, read_only(hwnd) || !IsWindowEnabled(hwnd) ? WM_CTLCOLORSTATIC
                                                                   : WM_CTLCOLOREDIT,
                   edit_look);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace

LRESULT ui_edit_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) states().make(hwnd);
  Edit* e = states().find(hwnd);
  if (e == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    states().drop(hwnd);
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  return message_of(hwnd, e, message, wparam, lparam);
}
