// The application manager's menu step: the dialog that lists the "start"
// entries of config.apm as rows (menu command, path, type), and its console
// page; OK queues the configure action that rewrites the file.
#pragma once

// Dialog type 20: the dialog, or the console page without a display.
int zs_proc_appmgr();
// Queues the configure action (type 60) and goes on with the queue.
int zs_appmgrcfg_next();
