// zelboot_recorder: stands in for zelsetup in the stub's tests. It writes
// its arguments (argv[0..], one line each, behind "arg: ") and the values of
// zelsetup_directory and zel_directory (names regardless of case) to the
// native file named by ZELBOOT_TEST_RECORD, whole or not at all.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base.h"

namespace {

std::string value_line(const char* name) {
  const char* value = win_getenv(name);
  return std::string(name) + (value != nullptr ? std::string("=") + value : std::string(" unset")) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const char* record = getenv("ZELBOOT_TEST_RECORD");
  if (record == nullptr) return 2;
  std::string text;
  for (int i = 0; i < argc; ++i) text += std::string("arg: ") + argv[i] + "\n";
  text += value_line("zelsetup_directory");
  text += value_line("zel_directory");
  const std::string partial = std::string(record) + ".part";
  FILE* out = fopen(partial.c_str(), "w");
  if (out == nullptr) return 1;
  const bool written = fwrite(text.data(), 1, text.size(), out) == text.size();
  if (fclose(out) != 0 || !written) return 1;
  return rename(partial.c_str(), record) == 0 ? 0 : 1;
}
