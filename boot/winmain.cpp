// The WinMain of zelboot: the stub splits its whole command line, whose
// first word is its own path, since its CD directory is that path's
// directory part.
#include "boot/zelboot.h"
#include "platform/winstart.h"

int WinMain(HINSTANCE, HINSTANCE, char*, int) { return zelboot_winmain(GetCommandLineA()); }
