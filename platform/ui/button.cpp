// The Button control: push, default push, check box and radio button. The
// marks change only when the owner sets them.
#include "uictl.h"
#include "uilook.h"

namespace {

// Runs the button window procedure on one Button record per window, made at WM_NCCREATE and
// dropped at WM_NCDESTROY; without a record, messages go to DefWindowProcA. Mouse and Space input
// set the pressed state, and a completed press ends in BN_CLICKED to the owner. State changes only
// invalidate the window; WM_PAINT later draws from the record and the current style. Calls that
// move focus or notify the owner can run code that destroys the button, so a record pointer must
// not be used after them without a new lookup.
struct Button {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;   // drawn pressed
  bool tracking = false; // the mouse is held on it
  bool space = false;    // Space is held on it
  bool focus = false;
};

// Allocated on first use and never freed, so windows destroyed late in process exit still find it.
UiCtlStates<Button>& states() {
  static auto* s = new UiCtlStates<Button>;
  return *s;
}

// Read from the window style on each call, so a BM_SETSTYLE change takes effect without a copy to
// update.
DWORD kind(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

// The coordinates are signed because a captured mouse can be left of or above the window. The
// right and bottom edges are outside: in a client area 80 wide, x = 79 is in and x = 80 is not.
bool inside(HWND hwnd, LPARAM lparam) {
  RECT r;
  GetClientRect(hwnd, &r);
  return PtInRect(&r, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}) != 0;
}

void set_pushed(HWND hwnd, Button* b, bool pushed) {
  // Repeated calls, such as from Space auto-repeat or mouse moves, cause no repaint unless the
  // look changes.
  if (b->pushed == pushed) return;
  b->pushed = pushed;
  InvalidateRect(hwnd, nullptr, 1);
}

void press(HWND hwnd, Button* b) {
  SetFocus(hwnd);
  b = states().find(hwnd);  // the focus change may have destroyed it
  if (b == nullptr) return;
  SetCapture(hwnd);
  b->tracking = true;
  set_pushed(hwnd, b, true);
}

LRESULT release(HWND hwnd, Button* b, LPARAM lparam) {
  if (!b->tracking) return 0;
  // Cleared before ReleaseCapture, so the WM_CAPTURECHANGED it causes finds no press left to
  // cancel.
  b->tracking = false;
  const bool click = inside(hwnd, lparam);
  set_pushed(hwnd, b, false);
  if (GetCapture() == hwnd) ReleaseCapture();
  // Last, because the owner may destroy the button while handling the click.
  if (click) ui_ctl_notify(hwnd, BN_CLICKED);
  return 0;
}

// The mark of a check box or radio button: a square box (kMark pixels)
// at the left, vertically centred.
constexpr int kMark = 13;

void check_mark(HDC dc, const RECT& box, WPARAM check) {
  ui_look_sunken(dc, box);
  const RECT inside = {box.left + 2, box.top + 2, box.right - 2, box.bottom - 2};
  ui_look_fill(dc, inside, check == BST_INDETERMINATE ? COLOR_BTNFACE : COLOR_WINDOW);
  if (check == BST_UNCHECKED) return;
  // A tick three pixels thick: down from the left, then up to the right.
  const COLORREF ink = GetSysColor(check == BST_INDETERMINATE ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT);
  // With the 13 pixel box the inside is 9 by 9. The stroke tops run 3, 4, 5, then 4, 3, 2, 1, and
  // three pixels of thickness reach row 7, leaving a one pixel margin.
  for (int i = 0; i < 7; i++) {
    const int x = inside.left + 1 + i;
    const int y = i < 3 ? inside.top + 3 + i : inside.top + 5 - (i - 2);
    for (int t = 0; t < 3; t++) SetPixelV(dc, x, y + t, ink);
  }
}

void radio_mark(HDC dc, const RECT& box, WPARAM check) {
  // A round mark from distances to the centre: a shadowed ring, a window
  // coloured inside and, when checked, a dot.
  const int size = box.right - box.left;
  // Doubled coordinates keep the centre an integer for even sizes too: size 13 gives 12, size 12
  // gives 11 for a centre at 5.5.
  const int twice_centre = size - 1;
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      const int dx = 2 * x - twice_centre, dy = 2 * y - twice_centre;
      const int d2 = dx * dx + dy * dy;  // four times the squared distance
      int colour = -1;
      // The dot has a radius of about two pixels: an offset of (2, 0) gives 16 and is drawn, (2,
      // 1) gives 20 and is not. It is tested first because the larger circles below contain it.
      if (d2 <= 4 * 2 * 2 + 2 && check == BST_CHECKED) {
        colour = COLOR_WINDOWTEXT;
      } else if (d2 <= (size - 4) * (size - 4)) {
        colour = COLOR_WINDOW;
      } else if (d2 <= size * size) {
        // The upper left half is dark and the lower right half light, which makes the ring look
        // sunken.
        colour = dx + dy < 0 ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT;
      }
      if (colour >= 0) SetPixelV(dc, box.left + x, box.top + y, GetSysColor(colour));
    }
  }
}

void push_look(HWND hwnd, HDC dc, RECT r, const Button& b) {
  ui_look_fill(dc, r, COLOR_BTNFACE);
  if (kind(hwnd) == BS_DEFPUSHBUTTON) {
    ui_look_frame(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    // The default button's extra frame takes one pixel on each side, so the edge, text and focus
    // mark all move inward.
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  if (b.pushed) {
    ui_look_frame(dc, r, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
  } else {
    ui_look_raised(dc, r);
  }
  RECT text = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  if (b.pushed) OffsetRect(&text, 1, 1);  // the face sinks under the press
  ui_look_text(hwnd, dc, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, COLOR_BTNTEXT);
  if (b.focus) ui_look_focus(dc, {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
}

void group_look(HWND hwnd, HDC dc, const RECT& r) {
  // An etched frame whose top runs through the middle of the title line.
  const int half = ui_ctl_line_height() / 2;
  ui_look_frame(dc, {r.left, r.top + half, r.right - 1, r.bottom - 1}, COLOR_BTNSHADOW,
                COLOR_BTNSHADOW);
  // The light frame lies one pixel right of and below the dark one; the pair reads as a groove.
  ui_look_frame(dc, {r.left + 1, r.top + half + 1, r.right, r.bottom}, COLOR_BTNHIGHLIGHT,
                COLOR_BTNHIGHLIGHT);
  char title[256];
  const int bytes = GetWindowTextA(hwnd, title, sizeof title);
  if (bytes <= 0) return;
  const int width = ui_ctl_text_width(title, bytes);
  // Covers both top lines of the groove behind the title, with two pixels spare on each side of
  // the text. For a line height of 16, the lines are at offsets 8 and 9 and the strip ends before
  // 17.
  const RECT behind = {r.left + 6, r.top, r.left + 10 + width, r.top + 2 * half + 1};
  ui_look_fill(dc, behind, COLOR_BTNFACE);
  ui_look_text(hwnd, dc, {behind.left + 2, r.top, behind.right, behind.bottom},
               DT_LEFT | DT_SINGLELINE, COLOR_BTNTEXT);
}

void button_look(HWND hwnd, HDC dc, const RECT& r) {
  Button* b = states().find(hwnd);
  if (b == nullptr) return;
  const DWORD k = kind(hwnd);
  if (k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON) return push_look(hwnd, dc, r, *b);
  if (k == BS_GROUPBOX) return group_look(hwnd, dc, r);
  // Check boxes and radio buttons: the mark, then the text to its right on
  // the parent's brush.
  const int top = r.top + (r.bottom - r.top - kMark) / 2;
  const RECT box = {r.left, top, r.left + kMark, top + kMark};
  if (k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON) {
    radio_mark(dc, box, b->check);
  } else {
    // A held unchecked box borrows the grey look; the stored check value stays as it was.
    check_mark(dc, box, b->pushed && b->check == BST_UNCHECKED ? BST_INDETERMINATE : b->check);
  }
  RECT text = {r.left + kMark + 4, r.top, r.right, r.bottom};
  const int height =
      ui_look_text(hwnd, dc, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, COLOR_BTNTEXT);
  if (b->focus && height > 0) {
    char label[256];
    const int bytes = GetWindowTextA(hwnd, label, sizeof label);
    const int width = ui_ctl_text_width(label, bytes > 0 ? bytes : 0);
    // Repeats the vertical centring of the text so the focus mark surrounds it: height 20 with
    // text 16 high gives an offset of 2.
    const int y = r.top + (r.bottom - r.top - height) / 2;
    ui_look_focus(dc, {text.left - 1, y - 1, text.left + width + 1, y + height + 1});
  }
}

}  // namespace

LRESULT ui_button_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) states().make(hwnd);
  Button* b = states().find(hwnd);
  if (b == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_NCDESTROY:
      states().drop(hwnd);
      return DefWindowProcA(hwnd, message, wparam, lparam);
    case WM_LBUTTONDBLCLK:
      if (kind(hwnd) == BS_RADIOBUTTON || kind(hwnd) == BS_AUTORADIOBUTTON) {
        ui_ctl_notify(hwnd, BN_DBLCLK);
        return 0;
      }
      press(hwnd, b);  // a quick second click on a push button clicks again
      return 0;
    case WM_LBUTTONDOWN:
      press(hwnd, b);
      return 0;
    case WM_MOUSEMOVE:
      // Dragging off the button raises it and dragging back presses it again, while tracking stays
      // on until release or loss of capture.
      if (b->tracking) set_pushed(hwnd, b, inside(hwnd, lparam));
      return 0;
    case WM_LBUTTONUP:
      return release(hwnd, b, lparam);
    case WM_CAPTURECHANGED:
      // Capture lost in mid-press cancels it without a click.
      if (b->tracking) {
        b->tracking = false;
        set_pushed(hwnd, b, false);
      }
      return 0;
    case WM_KEYDOWN:
      // Space is ignored while the mouse holds the button, so one press cannot start inside
      // another.
      if (wparam == VK_SPACE && !b->tracking) {
        b->space = true;
        set_pushed(hwnd, b, true);
      }
      return 0;
    case WM_KEYUP:
      if (wparam == VK_SPACE && b->space) {
        b->space = false;
        set_pushed(hwnd, b, false);
        ui_ctl_notify(hwnd, BN_CLICKED);
      }
      return 0;
    case WM_CHAR:
      return 0;
    case WM_SETFOCUS:
      b->focus = true;
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case WM_KILLFOCUS:
      b->focus = false;
      // Forgetting Space here means its later key-up does not click. A press held by the mouse
      // keeps its look.
      b->space = false;
      set_pushed(hwnd, b, b->tracking && b->pushed);
      InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case BM_GETCHECK:
      return static_cast<LRESULT>(b->check);
    case BM_SETCHECK:
      if (b->check != wparam) {
        b->check = wparam;
        InvalidateRect(hwnd, nullptr, 1);
      }
      return 0;
    case BM_GETSTATE:
      // The check value sits in the low two bits, below the flags: checked, pushed and focused
      // gives 1 + 4 + 8 = 13.
      return static_cast<LRESULT>(b->check) | (b->pushed ? BST_PUSHED : 0) |
             (b->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
      set_pushed(hwnd, b, wparam != 0);
      return 0;
    case BM_SETSTYLE:
      // Only the type bits are replaced; the other style bits, such as visibility, must survive.
      SetWindowLongA(hwnd, GWL_STYLE,
                     static_cast<LONG>((static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) &
                                        ~BS_TYPEMASK) |
                                       (static_cast<DWORD>(wparam) & BS_TYPEMASK)));
      if (lparam != 0) InvalidateRect(hwnd, nullptr, 1);
      return 0;
    case BM_CLICK:
      ui_ctl_notify(hwnd, BN_CLICKED);
      return 0;
    case WM_PAINT:
      ui_ctl_paint(hwnd, WM_CTLCOLORBTN, button_look);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills with the parent's brush
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}
