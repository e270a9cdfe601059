// Fuzzes the Program Manager stand-in's command parser: any input is read
// or refused without a fault, and every command read back in the quoted
// form parses again to the same commands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../standins/progman_cmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ProgmanCommand> commands;
  if (!progman_parse(text, &commands)) return 0;
  std::string again;
  for (const ProgmanCommand& command : commands) {
    again += "[" + command.name + "(";
    for (size_t i = 0; i < command.args.size(); i++) {
      again += (i > 0 ? ",\"" : "\"") + command.args[i] + "\"";
    }
    again += ")]";
  }
  std::vector<ProgmanCommand> reread;
  if (!progman_parse(again, &reread) || reread.size() != commands.size()) abort();
  for (size_t i = 0; i < commands.size(); i++) {
    if (reread[i].name != commands[i].name) abort();
    if (reread[i].args != commands[i].args) abort();
  }
  // Every argument may name a group: its file name stays one component.
  for (const ProgmanCommand& command : commands) {
    for (const std::string& arg : command.args) {
      const std::string name = progman_encode_name(arg);
      if (name.find('/') != std::string::npos || name == "." || name == "..") abort();
    }
  }
  return 0;
}
