// String lists: xarrays of pointers to getmem texts, in a multibyte and a
// wide form, and the small text utilities the streams and the print engine
// share (copies, bounded copies and conversions, trimming, wildcards).
#pragma once
#include <cstdint>
#include "foundation/wtext.h"

// Formatting into a new text keeps at most this many bytes, terminator
// included; a new wide text from a format at most ZEL_WIDE_PRINTF_UNITS.
constexpr int32_t ZEL_STRDUP_PRINTF_BYTES = 10000;
constexpr int32_t ZEL_WIDE_PRINTF_UNITS = 4000;
// Growth step of a new text list.
constexpr int32_t ZEL_STRLIST_RELOC = 10;

// Text utilities. The copies are getmem memory; NULL gives NULL.
char* zel_strdup(const char* text);
ZelWchar* zel_wstrdup(const ZelWchar* text);
// NULL when the format fails.
char* zel_strdup_printf(const char* format, ...);
ZelWchar* zel_wstrdup_printf(const char* format, ...);
// Appends the formatted text; the destination must have room for it.
char* zel_strcat_printf(char* destination, const char* format, ...);
// 0 when the source fits in n units with its terminator and was copied;
// otherwise 1 and an empty destination.
int zel_strcpy_bounded(const char* source, int32_t n, char* destination);
int zel_wstrcpy_bounded(const ZelWchar* source, int32_t n, ZelWchar* destination);
int zel_wstostr_bounded(const ZelWchar* source, int32_t n, char* destination);
int zel_strtows_bounded(const char* source, int32_t n, ZelWchar* destination);
// 0 when all of the source was appended within n units; else 1, with what
// fits appended and the text ended at index n - 1.
int zel_wstrcat_bounded(ZelWchar* destination, const ZelWchar* source, int32_t n);
char* zel_str_trim(char* text);
char* zel_str_cut_newline(char* text);
ZelWchar* zel_wstr_cut_newline(ZelWchar* text);
int zel_wstr_contains(const ZelWchar* text, const ZelWchar* part);
int pfu_has_wildcard(const char* text);
int pfu_wildcard_match(const char* name, const char* pattern);
// Copies the text at *position without a terminator and advances the
// position; returns where the copy began.
char* zel_str_cursor_append(char** position, const char* text);
ZelWchar* zel_wstr_cursor_append(ZelWchar** position, const ZelWchar* text);

// Lists. `list` is the list (the xarray handle); `holder` the address of the
// caller's handle. Free a list with xar_ptr_free_mem.
int32_t zel_strlist_find(char* const* list, const char* text);
int32_t zel_wstrlist_find(ZelWchar* const* list, const ZelWchar* text);
int zel_strlist_bsearch(char* const* list, const char* text, int32_t* index);
int zel_wstrlist_bsearch(ZelWchar* const* list, const ZelWchar* text, int32_t* index);
// Index -1 appends.
void zel_strlist_insert(char*** holder, int32_t index, const char* text);
void zel_wstrlist_insert(ZelWchar*** holder, int32_t index, const ZelWchar* text);
int zel_strlist_add_sorted(char*** holder, const char* text);
int zel_wstrlist_add_sorted(ZelWchar*** holder, const ZelWchar* text);
void zel_strlist_sort(char** list);
void zel_wstrlist_sort(ZelWchar** list);
char** zel_strlist_copy(char* const* list);
ZelWchar** zel_wstrlist_copy(ZelWchar* const* list);
void zel_strlist_print(char* const* list);
void zel_wstrlist_print(ZelWchar* const* list);
char** zel_strlist_from_words(const char* text);
ZelWchar** zel_wstrlist_from_words(const char* text);
int32_t zel_wstrlist_from_strlist(char* const* list, ZelWchar*** holder);
int zel_strlist_join(char* const* list, int32_t start, const char* separator, int32_t n,
                     char* output, int32_t* last);
