// zel_test_winmain: a WinMain program the start-up tests run. It prints the
// whole command line and lpCmdLine, each on a line of its own, then acts on
// its first word:
//   fault      writes through a null pointer
//   throw      throws a C++ exception
//   exit N     ends with N
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/winstart.h"

namespace {

volatile int* volatile g_nowhere = nullptr;

__attribute__((noinline, no_sanitize("address", "undefined"))) void write_null() {
  *g_nowhere = 1;
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, char* command_line, int show) {
  printf("whole=[%s]\nwords=[%s]\nshow=%d instance=%d previous=%d\n", GetCommandLineA(), command_line,
         show, instance != nullptr, previous != nullptr);
  fflush(stdout);
  if (strncmp(command_line, "fault", 5) == 0) write_null();
  if (strncmp(command_line, "throw", 5) == 0) throw std::runtime_error("thrown on purpose");
  if (strncmp(command_line, "exit ", 5) == 0) return atoi(command_line + 5);
  return 0;
}
