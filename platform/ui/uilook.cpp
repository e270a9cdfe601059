// What the controls' looks draw alike: edges, fills, the focus
// rectangle and greyed text, all from the system colours.
#include "uilook.h"

#include <string>

#include "textdraw.h"

// Draws the pieces of a control's look on a device context, in system colours. The raised and
// sunken edges are two nested one-pixel frames, each built from four thin fills that end in this
// function. The focus dots and the text set their ink from GetSysColor instead.
void ui_look_fill(HDC dc, const RECT& r, int colour) { FillRect(dc, &r, GetSysColorBrush(colour)); }

void ui_look_frame(HDC dc, const RECT& r, int top_left, int bottom_right) {
  // A rectangle without pixels draws nothing, which also covers the inner frame of an edge two
  // pixels wide or less.
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
  // The bottom and right strips are filled last, so the top-right and bottom-left corner pixels
  // take `bottom_right`.
  ui_look_fill(dc, {r.left, r.top, r.right, r.top + 1}, top_left);
  ui_look_fill(dc, {r.left, r.top, r.left + 1, r.bottom}, top_left);
  ui_look_fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
  ui_look_fill(dc, {r.right - 1, r.top, r.right, r.bottom}, bottom_right);
}

void ui_look_raised(HDC dc, const RECT& r) {
  ui_look_frame(dc, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
  ui_look_frame(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_3DLIGHT,
                COLOR_BTNSHADOW);
}

void ui_look_sunken(HDC dc, const RECT& r) {
  ui_look_frame(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  ui_look_frame(dc, {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_3DDKSHADOW,
                COLOR_3DLIGHT);
}

void ui_look_focus(HDC dc, const RECT& r) {
  const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
  for (int x = r.left; x < r.right; x += 2) {
    SetPixelV(dc, x, r.top, ink);
    SetPixelV(dc, x, r.bottom - 1, ink);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    SetPixelV(dc, r.left, y, ink);
    SetPixelV(dc, r.right - 1, y, ink);
  }
}

int ui_look_text(HWND hwnd, HDC dc, RECT r, UINT format, int colour) {
  const int length = GetWindowTextLengthA(hwnd);
  if (length <= 0) return 0;
  // One byte more than the text, because the limit given to GetWindowTextA counts the terminating
  // NUL.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(hwnd, text.data(), length + 1);
  if (got <= 0) return 0;
  if (!IsWindowEnabled(hwnd)) return ui_draw_text_disabled(dc, text.data(), got, &r, format);
  const COLORREF old_colour = SetTextColor(dc, GetSysColor(colour));
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const int height = DrawTextA(dc, text.data(), got, &r, format);
  SetTextColor(dc, old_colour);
  SetBkMode(dc, old_mode);
  return height;
}
