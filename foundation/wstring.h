// The wide string library: the operations on ZelWchar strings that the
// system uses in place of the C library's wide-character functions.
#pragma once
#include <cstdint>
#include "foundation/wtext.h"

int32_t zel_wstrlen(const ZelWchar* text);
ZelWchar* zel_wstrcpy(ZelWchar* destination, const ZelWchar* source);
ZelWchar* zel_wstrcat(ZelWchar* destination, const ZelWchar* source);
// Copies at most n units and fills the rest of the n with zeros; no
// terminator when the source holds n units or more.
ZelWchar* zel_wstrncpy(ZelWchar* destination, const ZelWchar* source, int32_t n);
// Appends at most n units, then a terminator; n <= 0 appends nothing.
ZelWchar* zel_wstrncat(ZelWchar* destination, const ZelWchar* source, int32_t n);
int zel_wstrcmp(const ZelWchar* a, const ZelWchar* b);
int zel_wstrncmp(const ZelWchar* a, const ZelWchar* b, int32_t n);
int zel_wstricmp(const ZelWchar* a, const ZelWchar* b);
int zel_wstrnicmp(const ZelWchar* a, const ZelWchar* b, int32_t n);
ZelWchar* zel_wstrchr(const ZelWchar* text, ZelWchar c);
ZelWchar* zel_wstrrchr(const ZelWchar* text, ZelWchar c);
// Index of the first occurrence, -1 when absent (also for an empty text).
int32_t zel_wstr_find(const ZelWchar* text, const ZelWchar* part);
// -1 for an empty part, the index of the first occurrence, -2 when absent.
int32_t zel_wstr_index(const ZelWchar* text, const ZelWchar* part);
// Next token; keeps its position in one process-wide pointer. Leading
// delimiters are not skipped: two delimiters in a row give an empty token.
ZelWchar* zel_wstrtok(ZelWchar* text, const ZelWchar* delimiters);
ZelWchar zel_wtoupper(ZelWchar c);
ZelWchar zel_wtolower(ZelWchar c);
ZelWchar* zel_wstr_toupper(const ZelWchar* source, ZelWchar* destination);
ZelWchar* zel_wstr_tolower(const ZelWchar* source, ZelWchar* destination);
// Capitalises each word (ASCII letters and digits form words); returns the
// position of the destination's terminator.
ZelWchar* zel_wstr_capitalize(const ZelWchar* source, ZelWchar* destination);
ZelWchar* zel_wstr_replace_char(const ZelWchar* source, ZelWchar* destination, ZelWchar old_c,
                                ZelWchar new_c);

// The replacements work in a copy of ZEL_WSTR_REPLACE_UNITS units: a text or
// a result of more than ZEL_WSTR_REPLACE_UNITS - 1 units is refused (NULL,
// output untouched). The output may be the text itself.
constexpr int32_t ZEL_WSTR_REPLACE_UNITS = 512;
ZelWchar* zel_wstr_replace_first(ZelWchar* output, const ZelWchar* text, const ZelWchar* part,
                                 const ZelWchar* replacement);
// An empty part has no occurrence here (NULL, output untouched).
ZelWchar* zel_wstr_replace_all(ZelWchar* output, const ZelWchar* text, const ZelWchar* part,
                               const ZelWchar* replacement);

// Number conversions read at most ZEL_WSTR_NUMBER_UNITS units of the text.
constexpr int32_t ZEL_WSTR_NUMBER_UNITS = 255;
double zel_wtof(const ZelWchar* text);
long zel_wtol(const ZelWchar* text);
int zel_wtoi(const ZelWchar* text);
int zel_wstr_is_integer(const ZelWchar* text);
int zel_wstr_is_real(const ZelWchar* text);
int zel_wchar_is_byte(ZelWchar c, char byte);

// Rotating static results: four buffers of ZEL_WSTR_STATIC_UNITS units; a
// longer text is cut to 255 characters (bytes).
constexpr int32_t ZEL_WSTR_STATIC_UNITS = 256;
ZelWchar* strtows_static(const char* text);
// One static buffer, overwritten by the next call; a text of more than
// ZEL_WSTOSTR_STATIC_UNITS units is cut to that many.
constexpr int32_t ZEL_WSTOSTR_STATIC_UNITS = 1024;
char* wstostr_static(const ZelWchar* text);

// Mixed operations: the multibyte operand is converted first. The appending
// forms convert at most 255 characters (bytes) of it; the comparisons
// convert the whole text.
ZelWchar* zel_wstrcat_str(ZelWchar* destination, const char* text);
ZelWchar* zel_wstrncat_str(ZelWchar* destination, const char* text, int32_t n);
int zel_wstrcmp_str(const ZelWchar* wide, const char* text);
int zel_wstrncmp_str(const ZelWchar* wide, const char* text, int32_t n);
int zel_wstricmp_str(const ZelWchar* wide, const char* text);
