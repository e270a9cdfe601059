// The command strings that the Program Manager stand-in runs: one or more
// "[Command(arg,arg...)]" in a row, each argument bare or in double quotes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct ProgmanCommand {
  std::string name;               // as written ("CreateGroup")
  std::vector<std::string> args;  // without their quotes
};

// Reads every command of `text`; blanks may stand between the commands and
// around the arguments. A bare argument ends at ',' or ')' and holds no
// '"'; a quoted one runs to the next '"' (a quote cannot be written inside
// one). False, with `out` empty, for anything else: a missing bracket or
// parenthesis, an empty or non-alphabetic name, a control character, or
// text outside the brackets.
bool progman_parse(std::string_view text, std::vector<ProgmanCommand>* out);

// `name` as one file name: letters, digits, '-', '_', ' ' and '.' (but not
// a leading '.') stay; every other byte becomes "%XX".
std::string progman_encode_name(std::string_view name);
