// The PDM server list's dialogs: the server menu (dialog type 0), the
// location step (type 1) and the editor (type 2), with their console pages.
#pragma once

// Each shows its form, or its console page, and leaves through the queue.
int zs_proc_servmenu();
int zs_proc_slloc();
int zs_proc_sledit();

// The server menu's acceptance test on the choices of a pass: 1 to accept,
// else 0 with message 704 in `message` (when given). It records the client
// choice for the next pass.
int zs_servmenu_accept(int server, int client, int* message);
// Starts the menu's run afresh (tests; a new run of the wizard).
void zs_servmenu_reset();
