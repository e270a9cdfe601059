// Fuzzes the command-line split: any bytes give at most the fixed number of
// entries, each a terminated string inside the line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "uif/nt/ntargs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> line(data, data + size);
  line.push_back('\0');
  // a NUL inside the input ends the line early, as it would in Win32
  const size_t length = std::strlen(line.data());
  char* argv[NT_MAX_ARGS];
  int n = NtSplitCommandLine(line.data(), argv);
  if (n < 1 || n > NT_MAX_ARGS || std::strcmp(argv[0], "zel") != 0) std::abort();
  for (int i = 1; i < n; ++i) {
    if (argv[i] < line.data() || argv[i] > line.data() + length) std::abort();
    if (argv[i] + std::strlen(argv[i]) > line.data() + length) std::abort();
  }
  return 0;
}
