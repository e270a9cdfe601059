// String helpers shared by the whole system: case-insensitive comparison,
// case conversion, blank handling, wildcard and glob matching, name checks,
// searches in arrays of texts, wildcard renames and path splitting.
#pragma once
#include <cstdint>
#include "foundation/wtext.h"

// Comparison and search.
int zel_stricmp(const char* a, const char* b);
int zel_strnicmp(const char* a, const char* b, int32_t n);
int32_t zel_str_index(const char* text, const char* part);
int32_t zel_str_array_find(const char* const* array, int32_t count, const char* text, int exact);
int32_t zel_wstr_array_find(const ZelWchar* const* array, int32_t count, const ZelWchar* text,
                            int exact);
int32_t zel_wstr_array_find_range(const ZelWchar* const* array, int32_t first, int32_t last,
                                  const ZelWchar* text, int exact);
// Without the exact flag the part and each element are upper-cased into
// copies of at most ZEL_WSTR_PART_UNITS - 1 units (longer texts are cut).
constexpr int32_t ZEL_WSTR_PART_UNITS = 512;
int32_t zel_wstr_array_find_part(const ZelWchar* const* array, int32_t count, int32_t start,
                                 const ZelWchar* part, int exact);
int zel_wstr_array_compare(const ZelWchar* const* a, const ZelWchar* const* b, int32_t n);

// Case, blank filling and cleaning.
int zel_toupper(int c);
int zel_tolower(int c);
char* zel_str_toupper(const char* source, char* destination);
char* zel_str_tolower(const char* source, char* destination);
char* zel_str_capitalize(const char* source, char* destination);
// Pads a non-empty text shorter than n with blanks to n - 1 characters.
int zel_str_pad(char* text, int32_t n);
int zel_wstr_is_blank(const ZelWchar* text);
ZelWchar* zel_wstr_trim(ZelWchar* text);
void zel_wstr_unquote(const ZelWchar* source, ZelWchar* destination);
int zel_is_quote(int c);
char* zel_wstr_to_ascii(char* output, const ZelWchar* text, char replacement);
ZelWchar* zel_wstr_end(const ZelWchar* text);
char* zel_str_strip_controls(const char* source, char* destination);

// Wildcards and names.
// "*" and "?" wildcards, case-sensitive; 1 when either text is NULL.
int zel_wildcard_match(const char* text, const char* pattern);
int zel_has_wildcard(const char* text);
int zel_is_match_all(const char* text, int flag);
// Glob patterns: "*", "?", sets "[...]" ("!" negates), "\" escapes and
// brace groups "{a,b}" (the first alternative that matches wins). With the
// dot flag a "." at the start of the text is matched only by a literal.
int zel_glob_match(const char* pattern, const char* text, int dot_flag);
int zel_glob_match_after_star(const char* pattern, const char* text);
int zel_wglob_match(const ZelWchar* pattern, const ZelWchar* text, int dot_flag);
int zel_wglob_match_after_star(const ZelWchar* pattern, const ZelWchar* text);
int zel_wglob_is_pattern(const ZelWchar* text);
// The name check: allow_special accepts "*?$" and a "<...>" suffix;
// forbid_special restores the strict check.
void zel_wname_allow_special();
void zel_wname_forbid_special();
int zel_wname_has_bad_char(const ZelWchar* name);
int32_t zel_wname_bad_index(const ZelWchar* name);
int zel_wname_char_ok(ZelWchar c);
int zel_wname_is_special(ZelWchar c);
int zel_name_char_ok(int c);
// Renames `name` matched by `source_pattern` after `target_pattern`; the
// output must hold the target pattern with its stars replaced.
int zel_wildcard_rename(const ZelWchar* source_pattern, const ZelWchar* target_pattern,
                        const ZelWchar* name, ZelWchar* output);

// The stars of a pattern: the pattern (cut to 127 units) and the indices of
// its "*" characters.
constexpr int32_t ZEL_STAR_PATTERN_UNITS = 128;
struct ZelStarPositions {
  ZelWchar pattern[ZEL_STAR_PATTERN_UNITS];
  int32_t stars[ZEL_STAR_PATTERN_UNITS];
};
int32_t zel_wstar_positions(const ZelWchar* pattern, ZelStarPositions* record);

// Path names. A path of more than ZEL_WPATH_UNITS - 1 units is refused (0).
constexpr int32_t ZEL_WPATH_UNITS = 256;
int zel_wpath_parent(const ZelWchar* path, ZelWchar* output);
// Splits a name into directory, name, type and version (static texts, valid
// until the next call); answers 11 for a name of more than
// ZEL_PARSE_FILE_MAX characters, else 0.
constexpr int32_t ZEL_PARSE_FILE_MAX = 256;
int parse_file_mb(const char* name, const char** directory, const char** base,
                  const char** type, const char** version);
