// The fatal exit: prints one fixed line, runs the exit functions with 2 and
// ends the process with 2; in trap mode it raises signal 11 instead.
#include "files/fatal.h"

#include <csignal>
#include <cstdio>

#include "foundation/diag.h"

namespace {

constexpr int FATAL_SIGNAL = 11;  // the segmentation-fault signal, as on Windows
static_assert(SIGSEGV == FATAL_SIGNAL);
constexpr int FATAL_EXIT_CODE = 2;

int raise_with_c_library(int signal_number) { return raise(signal_number); }

int32_t s_fatal_trap = 0;
ZelFatalRaiseHook s_raise_hook = raise_with_c_library;

}  // namespace

void zel_set_fatal_trap(int32_t flag) { s_fatal_trap = flag; }
int32_t zel_get_fatal_trap() { return s_fatal_trap; }

ZelFatalRaiseHook zel_set_fatal_raise_hook(ZelFatalRaiseHook hook) {
  const ZelFatalRaiseHook previous = s_raise_hook;
  s_raise_hook = hook != nullptr ? hook : raise_with_c_library;
  return previous;
}

int zel_fatal_exit() {
  if (s_fatal_trap != 0) {
    // Surface the failure where it happened; the caller goes on if it returns.
    s_raise_hook(FATAL_SIGNAL);
    return 0;
  }
  printf("Serious internal error; cannot continue.\n");
  fflush(stdout);  // an exit function or kvx_exit_func may end the process abruptly
  run_exit_funcs(FATAL_EXIT_CODE);
  zel_exit(FATAL_EXIT_CODE);
}
