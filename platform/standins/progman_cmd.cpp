// Reading Program Manager command strings and naming their groups as files.
#include "progman_cmd.h"

#include <cctype>
#include <cstdio>

namespace {

void skip_blanks(std::string_view text, size_t* at) {
  while (*at < text.size() && (text[*at] == ' ' || text[*at] == '\t')) (*at)++;
}

// The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
// characters.
bool has_control(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// One argument at `at`; `at` moves to the ',' or ')' behind it.
bool parse_arg(std::string_view text, size_t* at, std::string* arg) {
  skip_blanks(text, at);
  // A quoted argument may hold commas, parentheses and brackets, and its blanks are kept; after
  // the closing quote only blanks may precede the separator.
  if (*at < text.size() && text[*at] == '"') {
    const size_t close = text.find('"', *at + 1);
    if (close == std::string_view::npos) return false;
    *arg = std::string(text.substr(*at + 1, close - *at - 1));
    *at = close + 1;
    skip_blanks(text, at);
    return *at < text.size() && (text[*at] == ',' || text[*at] == ')');
  }
  const size_t start = *at;
  while (*at < text.size() && text[*at] != ',' && text[*at] != ')') {
    // Refusing brackets here catches a forgotten ')': in "[A(b][C(d)]" the bare argument stops at
    // ']' and the parse fails instead of swallowing the next command.
    if (text[*at] == '"' || text[*at] == '(' || text[*at] == '[' || text[*at] == ']') return false;
    (*at)++;
  }
  if (*at >= text.size()) return false;
  // Trailing blanks are trimmed, and an empty argument is valid: "(a,,b)" gives "a", "" and "b".
  size_t end = *at;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) end--;
  *arg = std::string(text.substr(start, end - start));
  return true;
}

// One "[Name(args)]" or "[Name]" at `at`.
bool parse_command(std::string_view text, size_t* at, ProgmanCommand* command) {
  // The caller must pass an `at` inside the text, since it is read here unchecked.
  if (text[*at] != '[') return false;
  (*at)++;
  const size_t start = *at;
  while (*at < text.size() && isalpha(static_cast<unsigned char>(text[*at]))) (*at)++;
  if (*at == start) return false;
  command->name = std::string(text.substr(start, *at - start));
  if (*at < text.size() && text[*at] == '(') {
    (*at)++;
    skip_blanks(text, at);
    // "[Name()]" gives no arguments, just like "[Name]", rather than one empty argument.
    if (*at < text.size() && text[*at] == ')') {
      (*at)++;
    } else {
      while (true) {
        std::string arg;
        if (!parse_arg(text, at, &arg)) return false;
        command->args.push_back(std::move(arg));
        // Safe to index: parse_arg succeeds only when `at` stands on ',' or ')'.
        const char separator = text[(*at)++];
        if (separator == ')') break;
      }
    }
  }
  if (*at >= text.size() || text[*at] != ']') return false;
  (*at)++;
  return true;
}

}  // namespace

bool progman_parse(std::string_view text, std::vector<ProgmanCommand>* out) {
  out->clear();
  if (has_control(text)) return false;
  size_t at = 0;
  while (true) {
    skip_blanks(text, &at);
    if (at >= text.size()) break;
    ProgmanCommand command;
    if (!parse_command(text, &at, &command)) {
      // Drops the commands already read, so a caller never runs the first half of a malformed
      // string.
      out->clear();
      return false;
    }
    out->push_back(std::move(command));
  }
  // Empty or all-blank text holds no command and counts as a failure.
  return !out->empty();
}

std::string progman_encode_name(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // '%' is itself encoded, so different names cannot meet in one file name. Example: "../a"
    // becomes "%2E.%2Fa", which can neither climb out of the directory nor add a level.
    if (isalnum(c) || c == '-' || c == '_' || c == ' ' || (c == '.' && i > 0)) {
      out += static_cast<char>(c);
    } else {
      // Room for '%', two digits and the terminating NUL; `c` is unsigned, so it never needs more
      // than two digits.
      char hex[4];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}
