// libFuzzer target of zelcmd's batch reader: each input is a batch file
// whose first line gives the file's arguments (cut at 0x01; a 0x02 marks
// where a grouping quote stood, as "%1" gives it back). Every further
// line is read as the interpreter reads it (labels, "@", replacements of
// variables and arguments, operators, redirections, words), and nothing is
// ever run. Each argument is also written into a command line the way the
// system quotes outside text, which must read back as that one word. The
// safety rule is checked on every line: the line read with the input's
// arguments and variable value has the same operators and redirections as
// the line read with plain stand-ins for them, so no text from an argument
// or a variable ever acts as an operator or a redirection.
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/shell/batch.h"

namespace {

constexpr size_t kInputLimit = 1u << 15;  // longer inputs add time, not paths
constexpr size_t kArgumentLimit = 12;

void fail_hard(const char* why) {
  fprintf(stderr, "fuzz_zelcmd_batch: %s\n", why);
  __builtin_trap();
}

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == at) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

// A word quoted for this interpreter reads back as itself, alone.
void check_round_trip(const BatShell* shell, const std::string& word) {
  if (word.find('\0') != std::string::npos) return;  // no C text holds it
  std::string line = "run";
  bat_append_word(&line, word, false);
  std::vector<BatReadCommand> commands;
  if (!bat_read_line(shell, line, &commands)) fail_hard("a quoted word makes a syntax error");
  if (commands.size() != 1 || commands[0].redirects != 0 || commands[0].words.size() != 2 ||
      commands[0].words[1] != word) {
    fail_hard("a quoted word does not read back as itself");
  }
}

// The operators of a line read, and how many redirections each command had.
std::vector<std::string> shape_of(const std::vector<BatReadCommand>& commands) {
  std::vector<std::string> shape;
  for (const BatReadCommand& command : commands) {
    shape.push_back(command.op + "/" + std::to_string(command.redirects));
  }
  return shape;
}

// An argument as a batch file holds it: 0x02 marks a grouping quote (they
// pair up, as the interpreter keeps them).
BatArg argument_of(const std::string& given) {
  BatArg arg;
  for (char c : given) {
    if (c == '\x02') {
      arg.quotes.push_back(arg.text.size());
    } else {
      arg.text.push_back(c);
    }
  }
  if (arg.quotes.size() % 2 == 1) arg.quotes.push_back(arg.text.size());
  return arg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kInputLimit) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = split(input, '\n');
  BatFrame frame;
  frame.args.push_back("fuzz.bat");
  for (const std::string& given : split(lines[0], '\x01')) {
    if (frame.args.size() > kArgumentLimit) break;
    frame.args.push_back(argument_of(given));
  }
  BatShell shell;
  BatShell command_line;  // no batch file: a command line's reading
  shell.frame = &frame;
  BatFrame plain_frame = frame;
  for (size_t i = 1; i < plain_frame.args.size(); i++) {
    if (!plain_frame.args[i].text.empty()) plain_frame.args[i] = "x";
  }
  BatShell plain;
  plain.frame = &plain_frame;
  // The first argument is also the value of a variable the lines may use.
  const std::string value = frame.args.size() > 1 ? frame.args[1].text : std::string();
  const bool settable = !value.empty() && value.find('\0') == std::string::npos;
  std::vector<BatReadCommand> commands;
  for (size_t i = 1; i < lines.size(); i++) {
    bat_read_line(&shell, lines[i], &commands);
    bat_read_line(&command_line, lines[i], &commands);
    if (settable) SetEnvironmentVariableA("ZELFUZZ", value.c_str());
    std::vector<BatReadCommand> with_input;
    const bool read_input = bat_read_line(&shell, lines[i], &with_input);
    SetEnvironmentVariableA("ZELFUZZ", settable ? "x" : nullptr);
    std::vector<BatReadCommand> with_plain;
    if (read_input && bat_read_line(&plain, lines[i], &with_plain) &&
        shape_of(with_input) != shape_of(with_plain)) {
      fail_hard("text of an argument or a variable acted as an operator or a redirection");
    }
  }
  SetEnvironmentVariableA("ZELFUZZ", nullptr);
  for (size_t i = 1; i < frame.args.size(); i++) check_round_trip(&command_line, frame.args[i].text);
  return 0;
}
