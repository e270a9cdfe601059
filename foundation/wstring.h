// The wide string library: the operations on ZelWchar strings that the
// system uses in place of the C library's wide-character functions.
#pragma once
#include <cstdint>
#include "foundation/wtext.h"

int32_t zel_wstrlen(const ZelWchar* text);
ZelWchar* zel_wstrcpy(ZelWchar* destination, const ZelWchar* source);
ZelWchar* zel_wstrcat(ZelWchar* destination, const ZelWchar* source);
ZelWchar* zel_wstrncpy(ZelWchar* destination, const ZelWchar* source, int32_t n);
ZelWchar* zel_wstrncat(ZelWchar* destination, const ZelWchar* source, int32_t n);
int zel_wstrcmp(const ZelWchar* a, const ZelWchar* b);
int zel_wstrncmp(const ZelWchar* a, const ZelWchar* b, int32_t n);
int zel_wstricmp(const ZelWchar* a, const ZelWchar* b);
int zel_wstrnicmp(const ZelWchar* a, const ZelWchar* b, int32_t n);
ZelWchar* zel_wstrchr(const ZelWchar* text, ZelWchar c);
ZelWchar* zel_wstrrchr(const ZelWchar* text, ZelWchar c);
int32_t zel_wstr_find(const ZelWchar* text, const ZelWchar* part);
int32_t zel_wstr_index(const ZelWchar* text, const ZelWchar* part);
ZelWchar* zel_wstrtok(ZelWchar* text, const ZelWchar* delimiters);
ZelWchar zel_wtoupper(ZelWchar c);
ZelWchar zel_wtolower(ZelWchar c);
ZelWchar* zel_wstr_toupper(const ZelWchar* source, ZelWchar* destination);
ZelWchar* zel_wstr_tolower(const ZelWchar* source, ZelWchar* destination);
ZelWchar* zel_wstr_capitalize(const ZelWchar* source, ZelWchar* destination);
ZelWchar* zel_wstr_replace_char(const ZelWchar* source, ZelWchar* destination, ZelWchar old_c,
                                ZelWchar new_c);
ZelWchar* zel_wstr_replace_first(ZelWchar* output, const ZelWchar* text, const ZelWchar* part,
                                 const ZelWchar* replacement);
ZelWchar* zel_wstr_replace_all(ZelWchar* output, const ZelWchar* text, const ZelWchar* part,
                               const ZelWchar* replacement);
double zel_wtof(const ZelWchar* text);
long zel_wtol(const ZelWchar* text);
int zel_wtoi(const ZelWchar* text);
int zel_wstr_is_integer(const ZelWchar* text);
int zel_wstr_is_real(const ZelWchar* text);
int zel_wchar_is_byte(ZelWchar c, char byte);

// Rotating static results: four buffers of ZEL_WSTR_STATIC_UNITS units; a
// longer text is cut to 255 characters.
constexpr int32_t ZEL_WSTR_STATIC_UNITS = 256;
ZelWchar* strtows_static(const char* text);
// One static buffer, overwritten by the next call.
char* wstostr_static(const ZelWchar* text);

ZelWchar* zel_wstrcat_str(ZelWchar* destination, const char* text);
ZelWchar* zel_wstrncat_str(ZelWchar* destination, const char* text, int32_t n);
int zel_wstrcmp_str(const ZelWchar* wide, const char* text);
int zel_wstrncmp_str(const ZelWchar* wide, const char* text, int32_t n);
int zel_wstricmp_str(const ZelWchar* wide, const char* text);
