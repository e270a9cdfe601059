// WinMain: stores the instance, splits the command line, installs the
// back end, registers the widget classes and runs zel_main inside the exception frame.
#include <cstdio>
#include <cstdlib>

#include "uif/nt/ntargs.h"
#include "uif/nt/ntbackend.h"
#include "uif/nt/ntlinks.h"
#include "uif/widgets/uifwidgets.h"

namespace {
struct MainArgs {
  int argc;
  char** argv;
};
}  // namespace

static void run_main(void* context) {
  MainArgs* args = static_cast<MainArgs*>(context);
  zel_main(args->argc, args->argv);
}

int WinMain(HINSTANCE instance, HINSTANCE previous, char* command_line, int show) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  NtStoreInstance(instance, previous, show);
  static char* argv[NT_MAX_ARGS + 1];
  MainArgs args{NtSplitCommandLine(command_line, argv), argv};
  argv[args.argc] = nullptr;
  _uif_set_backend(NtBackend());
  NtInstallFrameworkLinks();
  uif_widgets_register();
  DWORD code = win_call_guarded(run_main, &args);
  if (code != 0) {
    std::printf("Exception - code was %%X%x.\n", static_cast<unsigned>(code));
    std::exit(-1);
  }
  std::exit(0);
}
