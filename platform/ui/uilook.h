// Drawing the controls' looks share: 3-D edges from the system
// colours, the focus rectangle, and a control's own text. Internal to
// platform/ui.
#pragma once
#include "platform/wingdi.h"
#include "platform/winuser.h"

// A one-pixel frame just inside `r`: top and left in `top_left`, bottom and
// right in `bottom_right` (system colour indexes).
void ui_look_frame(HDC dc, const RECT& r, int top_left, int bottom_right);
// Two-pixel raised and sunken edges, as buttons and fields show them.
void ui_look_raised(HDC dc, const RECT& r);
void ui_look_sunken(HDC dc, const RECT& r);
// Fills `r` with a system colour.
void ui_look_fill(HDC dc, const RECT& r, int colour);
// The dotted focus rectangle just inside `r`, every other pixel.
void ui_look_focus(HDC dc, const RECT& r);
// The window's text in `r` by DrawText with `format`, in `colour` over a
// transparent background, greyed when the window is disabled. Answers the
// text's height.
int ui_look_text(HWND hwnd, HDC dc, RECT r, UINT format, int colour);
