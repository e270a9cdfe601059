// The trail's input: whole lines of any length from the open trail stream,
// counted, with one pushed-back line; and the tokens of a value line.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "uif/uifsrc/uif.h"

// Takes the stream (closing one still open) with the number of the line
// read next.
void _uif_trail_in_attach(FILE* stream, int32_t next_line);
FILE* _uif_trail_in_stream();
// Closes the stream; the line counter becomes -1.
void _uif_trail_in_close();
// The number of the last line read, -1 when no trail is open.
int32_t _uif_trail_in_line();
// The next line without its line end (a CR before it is dropped too): 1,
// 0 at the end of the trail, -1 on a read error. A pushed-back line comes
// first.
int _uif_trail_in_read(std::string* line);
// The line comes back at the next read.
void _uif_trail_in_push(const std::string& line);

// One token of a value line.
struct uifTrailToken {
  bool string;        // a quoted string (escapes removed), else a word
  std::u16string text;
};
// The tokens of a line: 1, or 0 when a string has no closing quote or a
// word is longer than 39 characters.
int _uif_trail_tokens(const ZelWchar* line, std::vector<uifTrailToken>* tokens);
// A word that is a decimal integer (optionally signed) as a whole: 1 and the value.
int _uif_trail_token_int(const uifTrailToken& token, int32_t* value);
int _uif_trail_token_float(const uifTrailToken& token, double* value);

// Multibyte and wide forms of the current language.
std::u16string _uif_trail_wide(const std::string& text);
std::string _uif_trail_narrow(const std::u16string& text);
