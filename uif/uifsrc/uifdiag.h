// The framework's one diagnostic printer under UIF_DEBUG_LEVEL, the colour
// database and the font cache.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "uif/uifsrc/uif.h"

// Diagnostic kinds.
constexpr int32_t UIF_DIAG_MESSAGE = 0;
constexpr int32_t UIF_DIAG_WARNING = 1;
constexpr int32_t UIF_DIAG_ERROR = 2;
constexpr int32_t UIF_DIAG_TRAIL_ERROR = 3;
constexpr int32_t UIF_DIAG_PLAIN = 4;

// Formats with the print engine and writes the kind's prefix and the text
// to standard error, as the level read on first use allows; at level 3 an
// error, at level 4 a warning or an error, then ends the program through
// the fatal exit. Errors and trail errors reach the playback's error mark
// whatever the level.
void _uif_print_diagnostic(int32_t kind, const char* format, ...);
void _uif_vprint_diagnostic(int32_t kind, const char* format, va_list arguments);
// UIF_DEBUG_LEVEL read afresh: 0 to 4, anything else 0.
int32_t _uif_debug_level();
// Makes the printer read the level again on its next use (tests).
void _uif_diag_reset_level();
// The playback's error mark, called for every kind-2 and kind-3 diagnostic;
// none by default. Answers the previous one.
using uifTrailErrorMark = void (*)();
uifTrailErrorMark _uif_set_trail_error_mark(uifTrailErrorMark mark);

// Colour kinds.
constexpr int32_t UIF_COLOR_NAMED = 3;
constexpr int32_t UIF_COLOR_RGB = 4;

void _uif_colors_init();
// Locks the database: later definitions are refused.
void _uif_colors_lock();
int32_t _uif_colors_count();
int32_t _uif_color_find(const ZelWchar* name);
intptr_t _uif_color_pixel(int32_t identifier);
// The kind of an identifier, 0 when out of range.
int32_t _uif_color_kind(int32_t identifier);
int32_t _uif_color_define(int32_t kind, const ZelWchar* name, const int32_t* rgb);
int _uif_parse_rgb(const ZelWchar* text, int32_t* rgb);
int _uif_color_resource(const ZelWchar* which, const ZelWchar* value, int32_t* pair);
int _uif_color_allocate(int32_t identifier);

// Fonts through the back end, cached by narrow name; 0 for "System" or none.
intptr_t _uif_load_font(const ZelWchar* name);
intptr_t _uif_font_from_attributes(int32_t attribute, const uifAttribute* array, int32_t count);
// Empties the font cache (tests).
void _uif_fonts_reset();
