// The command-line split of the entry and the instance globals it stores.
#include "uif/nt/ntargs.h"

// Splits the command line behind a fixed program name, so a null line still counts one argument,
// and keeps the instance handles and show state in globals for the getters.
int NtSplitCommandLine(char* line, char** argv) {
  static char program[] = "zel";
  argv[0] = program;
  if (line == nullptr) return 1;
  return 1 + win_start_split(line, argv + 1, NT_MAX_ARGS - 1);
}

static HINSTANCE g_instance;
static HINSTANCE g_previous;
static int32_t g_show;

void NtStoreInstance(HINSTANCE instance, HINSTANCE previous, int32_t show) {
  g_instance = instance;
  g_previous = previous;
  g_show = show;
}
HINSTANCE NtGetInstanceHandle() { return g_instance; }
HINSTANCE NtGetPreviousInstance() { return g_previous; }
int32_t NtGetShowState() { return g_show; }
