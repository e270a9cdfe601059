// Text drawn into DCs, for the looks of controls as well as DrawText and
// TextOut: greyed text as disabled controls show it.
#pragma once
#include <cstdint>

#include "platform/winuser.h"
#include "raster.h"

// DrawText of disabled text: the text in COLOR_BTNHIGHLIGHT one pixel down
// and right, then in COLOR_GRAYTEXT over it, both transparent; the DC's
// text colour and mode are left as they were.
int ui_draw_text_disabled(HDC dc, const char* text, int bytes, RECT* rect, UINT format);

// One line of ANSI text straight onto a surface, top-left corner at (x, y),
// in pixel value `value`, cut to `clip` (for the frames the compositor
// draws). The text's width, 0 when the font is missing.
int64_t ui_draw_text_on_surface(UiSurface* surface, const UiBox& clip, int64_t x, int64_t y,
                                const char* text, int bytes, uint32_t value);
