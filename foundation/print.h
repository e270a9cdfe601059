// Formatted printing and scanning: one engine for every formatted text of
// the system, with the conversions "ws" (wide string) and "pd"/"pf" (path
// names with backslash separators) beside the usual ones.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include "foundation/wtext.h"

// Formats of at most ZEL_PRINT_FORMAT_MAX characters print.
constexpr int32_t ZEL_PRINT_FORMAT_MAX = 500;
constexpr int32_t ZEL_SCAN_FORMAT_MAX = 512;

// Formats into `buffer`, which the caller makes large enough, and returns it.
// With a NULL buffer the result is the engine's OWN buffer: never free it;
// it stays valid only until the next formatted print of any kind (including
// zel_wsprintf, zel_printf and zel_fprintf). NULL on failure (a format over
// the limit or an unknown conversion).
char* zel_vsprintf(char* buffer, const char* format, va_list arguments);
char* zel_sprintf(char* buffer, const char* format, ...);
int32_t zel_vwsprintf(ZelWchar* buffer, const char* format, va_list arguments);
int32_t zel_wsprintf(ZelWchar* buffer, const char* format, ...);
int32_t zel_vprintf(const char* format, va_list arguments);
int32_t zel_printf(const char* format, ...);
int32_t zel_vfprintf(FILE* stream, const char* format, va_list arguments);
int32_t zel_fprintf(FILE* stream, const char* format, ...);
int32_t zel_fputs(const char* text, FILE* stream);
void zel_sprintf_set_xar_funcs(void* allocate, void* resize, void* append);

// Scanning: the number of items assigned, as the C library counts them.
// The engine: `arguments` holds the pointers the format's items fill.
int zel_scanf(const char* input, const char* format, va_list arguments);
int zel_sscanf(const char* input, const char* format, ...);
int zel_wsscanf(const ZelWchar* input, const char* format, ...);
int zel_scanf_stdin(const char* format, ...);
int zel_fscanf(FILE* stream, const char* format, ...);

void zel_cut_to_precision(const char* specification, char* text);
