// The links from the main loop and the accelerator table to the
// framework's macro, trail, command and shortcut modules.
#pragma once

// Installs them (the entry calls it before the application starts).
void NtInstallFrameworkLinks();
