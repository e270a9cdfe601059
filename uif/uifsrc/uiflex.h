// The lexer every framework text file is read through: logical lines with
// continuations and comments, tokens with quoting, delimited scans, number
// pairs, owned copies, list building and the translation of visible texts.
#pragma once
#include <cstdint>
#include <cstdio>

#include "uif/uifsrc/uif.h"

// Every reader's logical-line buffer, terminator included.
constexpr int32_t UIF_RES_LINE_SIZE = 10000;

// Justification codes.
constexpr int32_t UIF_JUSTIFY_LEFT = 101;
constexpr int32_t UIF_JUSTIFY_CENTRE = 102;
constexpr int32_t UIF_JUSTIFY_RIGHT = 103;

// The count of physical lines ended so far in the file being read.
void _uif_res_line_reset();
void _uif_res_line_next();
int32_t _uif_res_line_number();
// Puts back a count saved before a nested file was read.
void _uif_res_line_restore(int32_t count);

// The next logical line (at most size - 1 characters): 1, or 0 at the end.
int _uif_res_read_line(FILE* stream, ZelWchar* buffer, int32_t size);
int _uif_res_is_comment(const ZelWchar* line);
ZelWchar* _uif_res_skip_blanks(ZelWchar* position);

// Tokens: cut in place, or an owned copy; none at the end or for an open quote.
ZelWchar* _uif_res_token(ZelWchar** cursor);
ZelWchar* _uif_res_token_copy(ZelWchar** cursor);
ZelWchar* _uif_res_scan_to(ZelWchar** cursor, ZelWchar delimiter, int quiet);
ZelWchar* _uif_res_scan_to_strict(ZelWchar** cursor, ZelWchar delimiter);
int _uif_res_number_pair(ZelWchar** cursor, int32_t* first, int32_t* second);
int _uif_res_number_justify(ZelWchar** cursor, int32_t* number, int32_t* justification);

// An owned copy of a visible text in the current language, or none.
ZelWchar* _uif_res_translate(const ZelWchar* text);

ZelWchar* copy_of_ws(const ZelWchar* text);
ZelWchar* _uif_copy_ws_n(const ZelWchar* text, int32_t n);
char* copy_of_s(const char* text);

// List building; each creates its list (growth 1) when it is none.
int _uif_attr_list_add(uifAttribute** list, int32_t code, intptr_t value);
int _uif_wstr_list_add(ZelWchar*** list, const ZelWchar* text);
int _uif_pair_list_add(int32_t** list, int32_t first, int32_t second);
int _uif_int_list_add(int32_t** list, int32_t value);
int _uif_list_add(intptr_t** list, intptr_t element);

// Whole-text conversions: 1 when every character was consumed.
int _uif_text_to_double(const ZelWchar* text, double* value);
int _uif_text_to_long(const ZelWchar* text, long* value);

int _uif_get_translation_mode();
int _uif_set_translation_mode(int mode);

// The word counter of resource lines: reset per line, one per token handed out.
void _uif_reset_word_count();
void _uif_count_word();
int32_t _uif_word_count();
