// Text drawn into DCs, for the looks of controls as well as DrawText and
// TextOut: greyed text as disabled controls show it.
#pragma once
#include "platform/winuser.h"

// DrawText of disabled text: the text in COLOR_BTNHIGHLIGHT one pixel down
// and right, then in COLOR_GRAYTEXT over it, both transparent; the DC's
// text colour and mode are left as they were.
int ui_draw_text_disabled(HDC dc, const char* text, int bytes, RECT* rect, UINT format);
