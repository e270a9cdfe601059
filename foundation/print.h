// Formatted printing and scanning: one engine for every formatted text of
// the system, with the conversions "ws" (wide string) and "pd"/"pf" (path
// names with backslash separators) beside the usual ones.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "foundation/wtext.h"

// Formats of at most ZEL_PRINT_FORMAT_MAX characters print.
constexpr int32_t ZEL_PRINT_FORMAT_MAX = 500;
constexpr int32_t ZEL_SCAN_FORMAT_MAX = 512;
// One conversion directive, from '%' to the end of its letters.
constexpr int32_t ZEL_PRINT_DIRECTIVE_MAX = 23;
constexpr int32_t ZEL_SCAN_DIRECTIVE_MAX = 19;
// Conversions of one scan, and wide characters of one "ws" scan item.
constexpr int32_t ZEL_SCAN_ITEMS_MAX = 20;
constexpr int32_t ZEL_SCAN_WIDE_MAX = 511;
// A "pd"/"pf" path text longer than this is reported and printed cut.
constexpr int32_t ZEL_PRINT_PATH_MAX = 255;

// Print conversions: d i c (int), o u x X (unsigned), ld li (long), lo lu lx
// (unsigned long), f lf e E g G (double), s (char*), ws (const ZelWchar*),
// pd pf (char* path name). Flags "-+ #0", a width and a precision may come
// between '%' and the letters; "*" is not supported and fails the call, as
// do unknown conversions (%p, %hd, %lld...). A NULL text prints "(null)".
//
// Formats into `buffer`, which the caller makes large enough, and returns it.
// With a NULL buffer the result is the engine's OWN buffer: never free it;
// it stays valid until the next zel_sprintf/zel_vsprintf with a NULL buffer
// (prints into a caller's buffer or onto a stream leave it alone). NULL on
// failure (a format over the limit or an unknown conversion).
char* zel_vsprintf(char* buffer, const char* format, va_list arguments);
char* zel_sprintf(char* buffer, const char* format, ...);
// The bounded form: at most size - 1 characters and the terminator go into
// `buffer` (nothing when size is 0). Returns the length of the whole text,
// which may exceed size - 1; -1 on failure (with an empty buffer). Leaves
// the engine's NULL-buffer result alone.
int32_t zel_vsnprintf(char* buffer, size_t size, const char* format, va_list arguments);
// The text converted with strtows into `buffer` (one unit per byte of the
// multibyte text plus the terminator); its length in wide units, 0 on failure.
int32_t zel_vwsprintf(ZelWchar* buffer, const char* format, va_list arguments);
int32_t zel_wsprintf(ZelWchar* buffer, const char* format, ...);
// The text written unchanged on standard output or the stream: its length,
// 0 when formatting or writing failed.
int32_t zel_vprintf(const char* format, va_list arguments);
int32_t zel_printf(const char* format, ...);
int32_t zel_vfprintf(FILE* stream, const char* format, va_list arguments);
int32_t zel_fprintf(FILE* stream, const char* format, ...);
// The text's length, or -1 when the write failed.
int32_t zel_fputs(const char* text, FILE* stream);
// Accepted for the UI start; changes nothing.
void zel_sprintf_set_xar_funcs(void* allocate, void* resize, void* append);

// Scanning: the number of items assigned, as the C library counts them (-1
// when the input ends before the first conversion); 0 when the format is too
// long, has more than ZEL_SCAN_ITEMS_MAX conversions, an unknown or too long
// conversion, or a "*" (not supported): then nothing is assigned.
// Scan conversions: d i (int*), o u x (unsigned*), ld li lo lu lx (long*),
// f e g (float*), lf le lg (double*), s c [set] (char*), n (int*, not
// counted), ws (ZelWchar*: at most ZEL_SCAN_WIDE_MAX characters, or the
// width given, read and converted with strtows).
// The engine: `arguments` holds the pointers the format's items fill.
int zel_scanf(const char* input, const char* format, va_list arguments);
int zel_sscanf(const char* input, const char* format, ...);
int zel_wsscanf(const ZelWchar* input, const char* format, ...);
// One line of at most 511 characters from standard input or the stream,
// scanned; -1 at the end of the input.
int zel_scanf_stdin(const char* format, ...);
int zel_fscanf(FILE* stream, const char* format, ...);

// Cuts `text` for the precision of the first conversion of `directive`
// ("%-10.2s"), at a character boundary by the EUC length rule; a first
// character longer than the precision is kept whole.
void zel_cut_to_precision(const char* directive, char* text);
