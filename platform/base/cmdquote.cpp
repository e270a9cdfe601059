// The interpreter's quoting of one literal word on a command line.
#include "platform/cmdquote.h"

bool bat_is_operator_token(const std::string& word) {
  static const char* const tokens[] = {"&", "&&", "||", "|", ">", ">>", "<", "2>", "2>>", "2>&1"};
  for (const char* token : tokens) {
    if (word == token) return true;
  }
  return false;
}

void bat_append_word(std::string* line, const std::string& word, bool keep_operators) {
  // Line ends are quoted too: the end of a line would drop them.
  bool plain = !word.empty() && word.find_first_of(" \t\r\n\"&|<>^%(),;=") == std::string::npos;
  if (plain || (keep_operators && bat_is_operator_token(word))) {
    if (!line->empty()) line->push_back(' ');
    *line += word;
    return;
  }
  if (!line->empty()) line->push_back(' ');
  line->push_back('"');
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      backslashes++;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    line->append(backslashes, '\\');
    backslashes = 0;
    line->push_back(c);
    if (c == '%') line->push_back('%');  // "%%" is read back as one '%'
  }
  line->append(backslashes * 2, '\\');
  line->push_back('"');
}
