// Writing literal words into command lines of the system's command
// interpreter (zelcmd): the quoting it reads back as the same single word.
#pragma once
#include <string>

// Appends `word` to `line` (a blank first when not empty) so that the
// interpreter reads it back as the same single literal word: quoted when it
// holds blanks, quotes, operators or "%" (each '%' written as "%%"), bare
// when it is plain, or an operator token ("&", "&&", "||", "|", ">" ...)
// and `keep_operators` is set.
void bat_append_word(std::string* line, const std::string& word, bool keep_operators = true);
// True when `word` is an operator token of a command line.
bool bat_is_operator_token(const std::string& word);
